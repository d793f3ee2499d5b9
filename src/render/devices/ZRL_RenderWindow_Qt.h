#pragma once

// The render window on a Qt window of the running display: the output
// window's on-screen side, or a borderless, black, stay-on-top window of its
// own for a further head.

#include "render/devices/ZRL_RenderWindow.h"

#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_QtRenderWindow final : public TZRL_RenderWindow {
public:
    // Works on Window without owning it.
    explicit TZRL_QtRenderWindow(QWindow* Window);
    // Draws into Surface, a native child of the top-level Frame (an output
    // window with controls of its own): placement, borders and state are
    // those of Frame, the client rectangle is Surface's on the screen.
    TZRL_QtRenderWindow(QWindow* Surface, QWindow* Frame);
    // Makes and owns a head window covering Bounds; its mouse reaches
    // Renderer (none: the mouse does nothing).
    static std::unique_ptr<TZRL_QtRenderWindow> CreateHeadWindow(const QRect& Bounds,
                                                                TZRL_D3D_Renderer* Renderer = nullptr);
    ~TZRL_QtRenderWindow() override;

    QWindow* Window() const { return FWindow; }
    uintptr_t Handle() const override;
    QRect Bounds() const override;
    QRect ClientRectOnScreen() const override;
    bool Visible() const override;
    bool Minimized() const override;
    bool Borderless() const override;
    void SetBorderless(bool Value) override;
    void SetBounds(const QRect& Bounds) override;
    void SetVisible(bool Value) override;
    void Repaint() override;
    bool NormalState() const override;
    void RestoreNormal() override;
    void BringToForeground() override;
    // A frame of widgets places itself (its geometry is the widget's, not
    // its native window's); unset, the frame's native window is placed.
    std::function<void(const QRect& Bounds)> PlaceFrame;

private:
    // The placed window: Frame, or the surface itself.
    QWindow* Placed() const { return FFrame ? FFrame.data() : FWindow.data(); }
    QPointer<QWindow> FWindow;
    QPointer<QWindow> FFrame;
    std::unique_ptr<QWindow> FOwned;
};

// Head windows on the running display, their mouse reaching Renderer.
TZRL_RenderWindowFactory QtHeadWindowFactory(TZRL_D3D_Renderer* Renderer = nullptr);

} // namespace marlith
