/*
 * Translates the window manager's numbers for state, form style and placement into Qt calls, once
 * for widgets and once for native windows. Widget entries hold a guarded pointer and native
 * entries ask a callback at each call, so a window that is gone yields defaults such as wsNormal
 * or an empty rectangle, and calls that would act on it do nothing. Qt keeps the restored
 * rectangle of a widget, but the native entry has to record it itself through NoteNormal before
 * state or visibility changes. Border style and the remembered window state live in the entries
 * alone and do not alter the window.
 */
#include "editor/forms/windows/WindowManager_Widgets.h"

#include "ui/forms/Form_KTR.h"

#include <QApplication>
#include <QWindow>

namespace marlith {

// The entry does not own Widget. FWidget is a QPointer that turns null when the widget is
// destroyed, and the methods test for that.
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

int TWmWidgetWindow::WindowState() const {
    if (!FWidget)
        return wsNormal;
    // Minimised is tested first because Qt can hold both flags at once: a maximised window that is
    // then minimised reports wsMinimized.
    if (FWidget->windowState() & Qt::WindowMinimized)
        return wsMinimized;
    if (FWidget->windowState() & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TWmWidgetWindow::SetWindowState(int State) {
    if (!FWidget)
        return;
    // Only these two flags are replaced; others, such as fullscreen, are kept.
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
    // Visibility has to be read before the flag changes, since afterwards the widget is hidden and
    // would not be shown again.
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
    // normalGeometry is only meaningful for top-level widgets, so a docked widget falls back to
    // its current geometry.
    return n.isValid() ? n : FWidget->geometry();
}

void TWmWidgetWindow::SetPlacement(const QRect& Normal, int ShowCommand) {
    if (!FWidget)
        return;
    // The window returns to the normal state first, so that the geometry set next becomes its
    // restored rectangle. A later showMaximized or showMinimized then keeps Normal as the place to
    // return to.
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
    // swShowNoActivate (4) ends here. A hidden window is only positioned and stays hidden.
    default:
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

// Gives the object name of the parent, or of the grandparent when the parent has no name. A widget
// on an unnamed page inside "PageControl_ToolsWindow" therefore reports that page control.
// Top-level widgets give an empty string, which Floating() relies on.
QString TWmWidgetWindow::DockedTo() const {
    if (!FWidget || FWidget->isWindow())
        return QString();
    QWidget* parent = FWidget->parentWidget();
    if (!parent)
        return QString();
    if (!parent->objectName().isEmpty() || !parent->parentWidget())
        return parent->objectName();
    return parent->parentWidget()->objectName();
}

void TWmWidgetWindow::Float(const QRect& Rect) {
    if (!FWidget)
        return;
    // Setting Qt::Window takes the widget out of its parent's area. The geometry must follow,
    // because it is then read in screen coordinates instead of the parent's.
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
    // raise() does not make a hidden window visible, so showing comes first when it is wanted.
    if (ShowIt)
        FWidget->show();
    FWidget->raise();
    FWidget->activateWindow();
}

void TWmWidgetWindow::Focus() {
    if (FWidget && FWidget->isVisible())
        FWidget->activateWindow();
}

void TWmWidgetWindow::Repaint() {
    if (FWidget)
        FWidget->update();
}

bool TWmWidgetWindow::HiddenByWindowManager() const {
    // A TFormKTR keeps this flag itself, and its value takes precedence over FHidden.
    if (auto* ktr = qobject_cast<TFormKTR*>(FWidget.data()))
        return ktr->IsHiddenByWindowManager();
    return FHidden;
}

void TWmWidgetWindow::SetHiddenByWindowManager(bool Value) {
    if (auto* ktr = qobject_cast<TFormKTR*>(FWidget.data()))
        ktr->SetIsHiddenByWindowManager(Value);
    // Stored for a TFormKTR too, so the last value set here still answers once the widget is gone.
    FHidden = Value;
}

// Window is a callback that may return null while the native window does not exist. The name is
// passed in so that the entry can be found by name even then.
TWmNativeWindow::TWmNativeWindow(std::function<QWindow*()> Window, QString Name, TWmKind Kind, int Tag, int BorderStyle)
    : FWindow(std::move(Window)), FName(std::move(Name)), FKind(Kind), FTag(Tag), FBorderStyle(BorderStyle) {}

namespace {
// Fullscreen is included so that a rectangle filling the screen is not recorded as the restored
// one.
constexpr Qt::WindowStates NativeNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
}

QString TWmNativeWindow::Caption() const {
    QWindow* w = Window();
    return w ? w->title() : QString();
}

bool TWmNativeWindow::Visible() const {
    QWindow* w = Window();
    return w && w->isVisible();
}

void TWmNativeWindow::SetVisible(bool Value) {
    QWindow* w = Window();
    if (!w || w->isVisible() == Value)
        return;
    // Must run before the window is hidden, because NoteNormal ignores invisible windows.
    NoteNormal();
    w->setVisible(Value);
}

// Records the geometry only while the window is visible and in the normal state. A window of 800
// by 600 that is then maximised keeps 800 by 600 in FNormal. FNormal is mutable so that the const
// NormalRect can refresh it.
void TWmNativeWindow::NoteNormal() const {
    QWindow* w = Window();
    if (w && w->isVisible() && !(w->windowStates() & NativeNotNormal))
        FNormal = w->geometry();
}

int TWmNativeWindow::WindowState() const {
    QWindow* w = Window();
    if (!w)
        return wsNormal;
    if (w->windowStates() & Qt::WindowMinimized)
        return wsMinimized;
    // The manager has no fullscreen state, so a fullscreen window counts as wsMaximized.
    if (w->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TWmNativeWindow::SetWindowState(int State) {
    QWindow* w = Window();
    if (!w)
        return;
    NoteNormal();
    // A fullscreen output stays as the renderer made it.
    if (w->windowStates() & Qt::WindowFullScreen)
        return;
    w->setWindowStates(State == wsMinimized   ? Qt::WindowStates(Qt::WindowMinimized)
                       : State == wsMaximized ? Qt::WindowStates(Qt::WindowMaximized)
                                              : Qt::WindowStates(Qt::WindowNoState));
}

int TWmNativeWindow::FormStyle() const {
    QWindow* w = Window();
    return w && (w->flags() & Qt::WindowStaysOnTopHint) ? fsStayOnTop : fsNormal;
}

void TWmNativeWindow::SetFormStyle(int Style) {
    QWindow* w = Window();
    if (!w || FormStyle() == Style)
        return;
    w->setFlag(Qt::WindowStaysOnTopHint, Style == fsStayOnTop);
}

QRect TWmNativeWindow::NormalRect() const {
    QWindow* w = Window();
    if (!w)
        return FNormal;
    NoteNormal();
    // The current geometry serves only while no normal rectangle has been recorded or set.
    return FNormal.isValid() ? FNormal : w->geometry();
}

void TWmNativeWindow::SetPlacement(const QRect& Normal, int ShowCommand) {
    QWindow* w = Window();
    if (!w)
        return;
    // Stored before the fullscreen test, so the requested rectangle is remembered even when the
    // window itself is left untouched.
    FNormal = Normal;
    if (w->windowStates() & Qt::WindowFullScreen)
        return;
    if (w->windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized))
        w->setWindowStates(Qt::WindowNoState);
    w->setGeometry(Normal);
    switch (ShowCommand) {
    case swHide:
        w->hide();
        break;
    case swShowMaximized:
        w->showMaximized();
        break;
    case swMinimize:
        w->showMinimized();
        break;
    default:
        if (w->isVisible())
            w->showNormal();
        break;
    }
}

QRect TWmNativeWindow::Bounds() const {
    QWindow* w = Window();
    return w ? w->geometry() : QRect();
}

void TWmNativeWindow::SetBounds(const QRect& Rect) {
    QWindow* w = Window();
    // A fullscreen window is not moved, and FNormal keeps its earlier value.
    if (!w || (w->windowStates() & Qt::WindowFullScreen))
        return;
    w->setGeometry(Rect);
    NoteNormal();
}

bool TWmNativeWindow::Active() const {
    QWindow* w = Window();
    return w && w->isActive();
}

void TWmNativeWindow::Raise(bool, bool ShowIt) {
    QWindow* w = Window();
    if (!w)
        return;
    if (ShowIt)
        w->show();
    w->raise();
    w->requestActivate();
}

void TWmNativeWindow::Focus() {
    if (QWindow* w = Window(); w && w->isVisible())
        w->requestActivate();
}

void TWmNativeWindow::Repaint() {
    if (QWindow* w = Window())
        w->requestUpdate();
}

// Compares widget pointers, so a child of a listed window is not matched. The dynamic_cast passes
// over entries of other types, such as TWmNativeWindow.
TWmWindow* WmWindowOf(const TWindowManager& Manager, const QWidget* Widget) {
    for (TWmWindow* w : Manager.ApplicationFormsList())
        if (auto* ww = dynamic_cast<TWmWidgetWindow*>(w); ww && ww->Widget() == Widget)
            return w;
    return nullptr;
}

} // namespace marlith
