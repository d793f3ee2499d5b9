/*
 * Lets the renderer drive Qt windows through its window interface and makes the windows for
 * further heads. FWindow is the surface drawn into and supplies the id, client area and repaints,
 * while position, visibility and window state go through Placed(). Without a window the getters
 * answer 0, an empty rectangle or false, and the setters do nothing.
 */
#include "render/devices/ZRL_RenderWindow_Qt.h"

#include "render/devices/ZRL_D3D_Renderer.h"

#include <QGuiApplication>
#include <QMouseEvent>

namespace marlith {

namespace {

// A further head of the fullscreen multi-head output, with the mouse rules
// of the output's own window: a left double-click leaves fullscreen;
// releasing the left button after pressing it here (or while a drag cursor
// is set) restores the cursor and resets the renderer's input controllers;
// a right click while the left button is held toggles playback.
class THeadWindow final : public QWindow {
public:
    explicit THeadWindow(TZRL_D3D_Renderer* Renderer) : FRenderer(Renderer) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton)
            FLeftDown = true;
        Event->accept();
    }
    // On a release Qt's buttons() no longer holds the released button, so the left bit in the
    // right-button branch means left is still down. With press left, click right, release left,
    // that last release resets the controllers only if an override cursor is set, because the
    // toggle has cleared FLeftDown.
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton) {
            if (FLeftDown || QGuiApplication::overrideCursor()) {
                FLeftDown = false;
                // Override cursors form a stack and each restore takes off one, so the loop runs
                // until none is left.
                while (QGuiApplication::overrideCursor())
                    QGuiApplication::restoreOverrideCursor();
                unsetCursor();
                if (FRenderer && FRenderer->ResetAllInputControllersHook)
                    FRenderer->ResetAllInputControllersHook();
            }
        } else if (Event->button() == Qt::RightButton && (Event->buttons() & Qt::LeftButton) && FRenderer &&
                   FRenderer->SetTransportPlayingHook) {
            // The drag ends with the toggle.
            FLeftDown = false;
            // A missing TransportPlayingHook counts as stopped, so the click then starts playback.
            const bool playing = FRenderer->TransportPlayingHook && FRenderer->TransportPlayingHook();
            FRenderer->SetTransportPlayingHook(!playing);
        }
        Event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && FRenderer)
            FRenderer->HelperWindowDblClick();
        Event->accept();
    }

private:
    TZRL_D3D_Renderer* FRenderer;
    bool FLeftDown = false;
};

} // namespace

TZRL_QtRenderWindow::TZRL_QtRenderWindow(QWindow* Window) : FWindow(Window) {}

// Neither window is owned through this constructor; FOwned is filled by CreateHeadWindow.
TZRL_QtRenderWindow::TZRL_QtRenderWindow(QWindow* Surface, QWindow* Frame) : FWindow(Surface), FFrame(Frame) {}

TZRL_QtRenderWindow::~TZRL_QtRenderWindow() = default;

std::unique_ptr<TZRL_QtRenderWindow> TZRL_QtRenderWindow::CreateHeadWindow(const QRect& Bounds,
                                                                          TZRL_D3D_Renderer* Renderer) {
    std::unique_ptr<QWindow> window = std::make_unique<THeadWindow>(Renderer);
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setTitle(QStringLiteral("Head"));
    window->setGeometry(Bounds);
    window->create();
    window->show();
    auto result = std::make_unique<TZRL_QtRenderWindow>(window.get());
    // Moving the unique_ptr leaves the QWindow where it is, so the pointer the wrapper took above
    // stays valid, and the window now belongs to the wrapper.
    result->FOwned = std::move(window);
    return result;
}

uintptr_t TZRL_QtRenderWindow::Handle() const {
    return FWindow ? static_cast<uintptr_t>(FWindow->winId()) : 0;
}

QRect TZRL_QtRenderWindow::Bounds() const {
    return Placed() ? Placed()->frameGeometry() : QRect();
}

QRect TZRL_QtRenderWindow::ClientRectOnScreen() const {
    if (!FWindow)
        return QRect();
    // A child's geometry is relative to its parent, so its origin is mapped to the desktop: a
    // child at (10, 20) in a parent whose client area starts at (100, 50) gives (110, 70). A
    // top-level window's geometry is already in desktop coordinates.
    return FWindow->parent() ? QRect(FWindow->mapToGlobal(QPoint(0, 0)), FWindow->size()) : FWindow->geometry();
}

bool TZRL_QtRenderWindow::Visible() const {
    return Placed() && Placed()->isVisible();
}

bool TZRL_QtRenderWindow::Minimized() const {
    return Placed() && (Placed()->windowStates() & Qt::WindowMinimized);
}

bool TZRL_QtRenderWindow::NormalState() const {
    // Fullscreen is not tested, so a fullscreen window counts as normal.
    return Placed() && !(Placed()->windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized));
}

void TZRL_QtRenderWindow::RestoreNormal() {
    if (Placed())
        Placed()->showNormal();
}

void TZRL_QtRenderWindow::BringToForeground() {
    if (!Placed())
        return;
    Placed()->raise();
    Placed()->requestActivate();
}

bool TZRL_QtRenderWindow::Borderless() const {
    return Placed() && (Placed()->flags() & Qt::FramelessWindowHint);
}

void TZRL_QtRenderWindow::SetBorderless(bool Value) {
    if (Placed())
        Placed()->setFlag(Qt::FramelessWindowHint, Value);
}

void TZRL_QtRenderWindow::SetBounds(const QRect& Bounds) {
    if (!Placed())
        return;
    // The minimised, maximised or fullscreen state is left first, so the new bounds apply to a
    // normal window.
    Placed()->setWindowStates(Qt::WindowNoState);
    if (FFrame && PlaceFrame)
        PlaceFrame(Bounds);
    else
        Placed()->setGeometry(Bounds);
}

void TZRL_QtRenderWindow::SetVisible(bool Value) {
    if (Placed())
        Placed()->setVisible(Value);
}

void TZRL_QtRenderWindow::Repaint() {
    if (FWindow)
        FWindow->requestUpdate();
}

TZRL_RenderWindowFactory QtHeadWindowFactory(TZRL_D3D_Renderer* Renderer) {
    // Renderer is captured as a plain pointer, so it must outlive the factory and the head windows
    // made by it.
    return [Renderer](const QRect& Bounds) -> std::unique_ptr<TZRL_RenderWindow> {
        return TZRL_QtRenderWindow::CreateHeadWindow(Bounds, Renderer);
    };
}

} // namespace marlith
