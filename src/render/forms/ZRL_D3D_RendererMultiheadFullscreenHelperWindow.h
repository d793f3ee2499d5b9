#pragma once

// The borderless window of every further head of a fullscreen multi-head
// output. Mouse actions on it become operator commands: a double-click
// leaves fullscreen; releasing the right button while the primary button is
// held toggles play and pause.

#include <QWidget>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_D3D_RendererMultiheadFullscreenHelperWindow : public QWidget {
    Q_OBJECT
public:
    explicit TZRL_D3D_RendererMultiheadFullscreenHelperWindow(TZRL_D3D_Renderer* Assigned_Renderer,
                                                              QWidget* Parent = nullptr);
    bool LeftMouseButtonDown = false;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TZRL_D3D_Renderer* FAssigned_Renderer;
};

} // namespace marlith
