/*
 * Runs the dock drag of a tool window from the mouse events of its grip: press starts it, moves
 * steer it, release ends it. FDragObject exists only while a drag runs, and the move and end steps
 * do nothing without it. The drop then docks the window, undocks it or moves it, while a lock time
 * shared through ToolWindowDragLockedUntil spaces out the starts.
 */
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include "core/HighPerformanceTimer.h"
#include "ui/WindowFramework.h"

#include <QCursor>
#include <QMouseEvent>

namespace marlith {

TFormKTRToolsWindow::TFormKTRToolsWindow(const QString& Name, QWidget* Owner)
    : TFormKTR(Name, Owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("FormKTRToolsWindow"));
}

TFormKTRToolsWindow::~TFormKTRToolsWindow() = default;

QWidget* TFormKTRToolsWindow::DragFrame() const {
    return FDragObject ? FDragObject->Frame() : nullptr;
}

bool TFormKTRToolsWindow::FormStartDock() {
    return FormStartDock(QCursor::pos());
}

bool TFormKTRToolsWindow::FormStartDock(const QPoint& Cursor) {
    const int64_t now = ProgramClockMS();
    // The lock ends exactly on its value: set at 5000 it holds to 6000, so a start at 5999 is
    // refused and one at 6000 goes ahead.
    if (now < ToolWindowDragLockedUntil.load())
        return false;
    ToolWindowDragLockedUntil.store(now + 1000);
    FDragObject = TDragDockObjectEx_AlphaBlend::StartFormDock(this, Cursor);
    if (FDragObject)
        FDragObject->DrawDragDockImage(Cursor);
    // Counts the second anew from the end of the start-up, however long that took; it also applies
    // when no drag object came back.
    ToolWindowDragLockedUntil.store(ProgramClockMS() + 1000);
    return FDragObject != nullptr;
}

void TFormKTRToolsWindow::FormDockMove(const QPoint& Cursor) {
    if (FDragObject)
        FDragObject->DragMove(Cursor);
}

void TFormKTRToolsWindow::FormEndDock() {
    if (!FDragObject)
        return;
    // Floating state and target are read before EndDrag, and the object is dropped before any
    // docking, so code called from there finds no drag running.
    const bool floating = FDragObject->Floating();
    QObject* target = FDragObject->DragTarget();
    const QRect landing = FDragObject->EndDrag();
    FDragObject.reset();
    // Docking itself belongs to the dock site; a floating drop moves the
    // window, and first takes a docked one out of its site.
    if (floating) {
        if (!landing.isValid())
            return;
        if (!isWindow()) {
            // Only the corner comes from the landing rectangle; the window keeps its own size.
            if (TToolWindowDockSite* site = DockSiteOf(this))
                site->UndockToolWindow(this, QRect(landing.topLeft(), size()));
            return;
        }
        move(landing.topLeft());
    } else if (auto* site = dynamic_cast<TToolWindowDockSite*>(target)) {
        if (DockSiteOf(this) != site)
            site->DockToolWindow(this);
    }
}

TToolWindowDockSite* TFormKTRToolsWindow::DockSiteOf(QWidget* Form) {
    // The search begins at the parent, so a form that is itself a site is not its own answer.
    for (QWidget* w = Form ? Form->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* site = dynamic_cast<TToolWindowDockSite*>(w))
            return site;
    return nullptr;
}

void TFormKTRToolsWindow::InstallDockGrip(QWidget* Grip) {
    if (FDockGrip)
        FDockGrip->removeEventFilter(this);
    FDockGrip = Grip;
    if (Grip)
        Grip->installEventFilter(this);
}

bool TFormKTRToolsWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FDockGrip && FDockGrip) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
                FormStartDock(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
                // The press is consumed even when the lock refused the drag.
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (FDragObject) {
                FormDockMove(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (FDragObject) {
                FormEndDock();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TFormKTR::eventFilter(Watched, Event);
}

} // namespace marlith

#include "moc_Form_KTR_ToolsWindow.cpp"
