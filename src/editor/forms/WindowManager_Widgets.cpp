/*
 * Adapts a QWidget to the window interface that the window manager works with, translating its
 * state, style and show constants into Qt calls and back. Methods check that the widget still
 * exists: without one, queries return neutral values such as an empty name or wsNormal, and
 * changes to the widget do nothing. Most state is read live from the widget; only the hidden mark
 * is also stored here. WmWindowOf leads back from a widget to its entry in the manager's list.
 */
#include "editor/forms/WindowManager_Widgets.h"

#include "ui/forms/Form_KTR.h"

#include <QApplication>

namespace marlith {

TWmWidgetWindow::TWmWidgetWindow(QWidget* Widget, TWmKind Kind, int Tag, int BorderStyle)
    : FWidget(Widget), FKind(Kind), FTag(Tag), FBorderStyle(BorderStyle) {}

QString TWmWidgetWindow::Name() const {
    return FWidget ? FWidget->objectName() : QString();
}

QString TWmWidgetWindow::Caption() const {
    return FWidget ? FWidget->windowTitle() : QString();
}

bool TWmWidgetWindow::IsKTR() const {
    return qobject_cast<TFormKTR*>(FWidget.data()) != nullptr;
}

bool TWmWidgetWindow::Visible() const {
    return FWidget && FWidget->isVisible();
}

void TWmWidgetWindow::SetVisible(bool Value) {
    if (FWidget && FWidget->isVisible() != Value)
        FWidget->setVisible(Value);
}

// Minimised is tested first, because Qt can report both flags for a maximised window that was then
// minimised; such a window counts as wsMinimized.
int TWmWidgetWindow::WindowState() const {
    if (!FWidget)
        return wsNormal;
    if (FWidget->windowState() & Qt::WindowMinimized)
        return wsMinimized;
    if (FWidget->windowState() & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TWmWidgetWindow::SetWindowState(int State) {
    if (!FWidget)
        return;
    // Only these two bits are replaced; others, such as full screen, stay as they are.
    Qt::WindowStates s = FWidget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (State == wsMinimized)
        s |= Qt::WindowMinimized;
    else if (State == wsMaximized)
        s |= Qt::WindowMaximized;
    FWidget->setWindowState(s);
}

int TWmWidgetWindow::FormStyle() const {
    return FWidget && (FWidget->windowFlags() & Qt::WindowStaysOnTopHint) ? fsStayOnTop : fsNormal;
}

void TWmWidgetWindow::SetFormStyle(int Style) {
    if (!FWidget || FormStyle() == Style)
        return;
    // Must be read before the flag changes, since isVisible() is false afterwards.
    const bool visible = FWidget->isVisible();
    FWidget->setWindowFlag(Qt::WindowStaysOnTopHint, Style == fsStayOnTop);
    // Changing a window flag hides the window.
    if (visible)
        FWidget->show();
}

QRect TWmWidgetWindow::NormalRect() const {
    if (!FWidget)
        return {};
    const QRect n = FWidget->normalGeometry();
    // Without a valid normal geometry the current one is used.
    return n.isValid() ? n : FWidget->geometry();
}

void TWmWidgetWindow::SetPlacement(const QRect& Normal, int ShowCommand) {
    if (!FWidget)
        return;
    // The window leaves the minimised or maximised state first, so that Normal becomes the
    // geometry it later restores to.
    if (FWidget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        FWidget->setWindowState(FWidget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    FWidget->setGeometry(Normal);
    switch (ShowCommand) {
    case swHide:
        FWidget->hide();
        break;
    case swShowMaximized:
        FWidget->showMaximized();
        break;
    case swMinimize:
        FWidget->showMinimized();
        break;
    default:
        // A hidden window gets its geometry but stays hidden.
        if (FWidget->isVisible())
            FWidget->showNormal();
        break;
    }
}

QRect TWmWidgetWindow::Bounds() const {
    return FWidget ? FWidget->geometry() : QRect();
}

void TWmWidgetWindow::SetBounds(const QRect& Rect) {
    if (FWidget)
        FWidget->setGeometry(Rect);
}

QString TWmWidgetWindow::DockedTo() const {
    if (!FWidget || FWidget->isWindow())
        return QString();
    QWidget* parent = FWidget->parentWidget();
    if (!parent)
        return QString();
    // An unnamed parent is skipped once: with an unnamed container inside "PanelLeft" the result
    // is "PanelLeft". The search climbs no further.
    if (!parent->objectName().isEmpty() || !parent->parentWidget())
        return parent->objectName();
    return parent->parentWidget()->objectName();
}

void TWmWidgetWindow::Float(const QRect& Rect) {
    if (!FWidget)
        return;
    // The widget keeps its Qt parent as owner, but as a window it makes DockedTo return an empty
    // name.
    if (!FWidget->isWindow())
        FWidget->setWindowFlag(Qt::Window, true);
    FWidget->setGeometry(Rect);
}

bool TWmWidgetWindow::Active() const {
    return FWidget && FWidget->isActiveWindow();
}

void TWmWidgetWindow::Raise(bool, bool ShowIt) {
    if (!FWidget)
        return;
    if (ShowIt)
        FWidget->show();
    FWidget->raise();
    FWidget->activateWindow();
}

void TWmWidgetWindow::Focus() {
    // Unlike Raise, this never shows a hidden window.
    if (FWidget && FWidget->isVisible())
        FWidget->activateWindow();
}

void TWmWidgetWindow::Repaint() {
    if (FWidget)
        FWidget->update();
}

bool TWmWidgetWindow::HiddenByWindowManager() const {
    if (auto* ktr = qobject_cast<TFormKTR*>(FWidget.data()))
        return ktr->IsHiddenByWindowManager();
    return FHidden;
}

void TWmWidgetWindow::SetHiddenByWindowManager(bool Value) {
    if (auto* ktr = qobject_cast<TFormKTR*>(FWidget.data()))
        ktr->SetIsHiddenByWindowManager(Value);
    // Stored for KTR windows too, so the last value set here still answers once the widget is gone
    // and the cast fails.
    FHidden = Value;
}

TWmWindow* WmWindowOf(const TWindowManager& Manager, const QWidget* Widget) {
    // Entries of other window classes fail the cast and are passed over.
    for (TWmWindow* w : Manager.ApplicationFormsList())
        if (auto* ww = dynamic_cast<TWmWidgetWindow*>(w); ww && ww->Widget() == Widget)
            return w;
    return nullptr;
}

} // namespace marlith
