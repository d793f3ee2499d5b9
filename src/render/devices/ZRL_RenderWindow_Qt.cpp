#include "render/devices/ZRL_RenderWindow_Qt.h"

#include <QGuiApplication>

namespace marlith {

TZRL_QtRenderWindow::TZRL_QtRenderWindow(QWindow* Window) : FWindow(Window) {}

TZRL_QtRenderWindow::TZRL_QtRenderWindow(QWindow* Surface, QWindow* Frame) : FWindow(Surface), FFrame(Frame) {}

TZRL_QtRenderWindow::~TZRL_QtRenderWindow() = default;

std::unique_ptr<TZRL_QtRenderWindow> TZRL_QtRenderWindow::CreateHeadWindow(const QRect& Bounds) {
    auto window = std::make_unique<QWindow>();
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setTitle(QStringLiteral("Head"));
    window->setGeometry(Bounds);
    window->create();
    window->show();
    auto result = std::make_unique<TZRL_QtRenderWindow>(window.get());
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
    return FWindow->parent() ? QRect(FWindow->mapToGlobal(QPoint(0, 0)), FWindow->size()) : FWindow->geometry();
}

bool TZRL_QtRenderWindow::Visible() const {
    return Placed() && Placed()->isVisible();
}

bool TZRL_QtRenderWindow::Minimized() const {
    return Placed() && (Placed()->windowStates() & Qt::WindowMinimized);
}

bool TZRL_QtRenderWindow::NormalState() const {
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

TZRL_RenderWindowFactory QtHeadWindowFactory() {
    return [](const QRect& Bounds) -> std::unique_ptr<TZRL_RenderWindow> {
        return TZRL_QtRenderWindow::CreateHeadWindow(Bounds);
    };
}

} // namespace marlith
