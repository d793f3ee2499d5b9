#pragma once

// The window the output is drawn into, as the renderer sees it: the output
// window hands its on-screen side to the renderer, which presents into it
// and moves it to the screen it renders on. Further heads get borderless
// windows of their own through the factory.

#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TZRL_RenderWindow {
public:
    virtual ~TZRL_RenderWindow() = default;
    // The window system's id of the window (0 before it exists).
    virtual uintptr_t Handle() const = 0;
    // The window's frame and its client area in desktop coordinates.
    virtual QRect Bounds() const = 0;
    virtual QRect ClientRectOnScreen() const = 0;
    virtual QSize ClientSize() const { return ClientRectOnScreen().size(); }
    virtual bool Visible() const = 0;
    virtual bool Minimized() const = 0;
    virtual bool Borderless() const = 0;
    virtual void SetBorderless(bool Value) = 0;
    virtual void SetBounds(const QRect& Bounds) = 0;
    virtual void SetVisible(bool Value) = 0;
    // Repaints at once (window contents outside the rendered area).
    virtual void Repaint() = 0;
    // For the presentation watchdog: whether the window is a form of the
    // program; whether it is in its normal state (neither minimised nor
    // maximised); restores it to the normal state; tells it the application
    // was activated; raises and activates it.
    virtual bool IsForm() const { return true; }
    virtual bool NormalState() const { return !Minimized(); }
    virtual void RestoreNormal() {}
    virtual void NotifyApplicationActivated() {}
    virtual void BringToForeground() {}
};

// Makes a borderless, black, stay-on-top window for a further head on the
// screen with Bounds.
using TZRL_RenderWindowFactory = std::function<std::unique_ptr<TZRL_RenderWindow>(const QRect& Bounds)>;

} // namespace marlith
