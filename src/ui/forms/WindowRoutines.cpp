#include "ui/forms/WindowRoutines.h"

#include "core/HeldProgramLocks.h"
#include "core/Monitors.h"
#include "core/forms/MouseUpDownEdit_Base.h"
#include "ui/WindowPlacement.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace marlith {

std::atomic<bool> MenuLoopActive{false};
std::atomic<bool> ComboBoxDropDownOpen{false};

namespace {

// Tracks the menus of the application: shown menus count, the last one
// hiding ends the loop and tells the active window.
class TMenuLoopWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && qobject_cast<QMenu*>(Watched)) {
            auto* menu = static_cast<QMenu*>(Watched);
            if (type == QEvent::Show) {
                FOpen.insert(menu);
                MenuLoopActive.store(true);
            } else if (FOpen.remove(menu) && FOpen.isEmpty()) {
                MenuLoopActive.store(false);
                if (QWidget* active = QApplication::activeWindow())
                    QCoreApplication::postEvent(active, new QEvent(MenuClosedEventType));
            }
        }
        return false;
    }

private:
    QSet<QObject*> FOpen;
};

QPointer<TMenuLoopWatcher> MenuLoopWatcherInstance;

// A modal window's loop, and a menu's, keeps what the main thread holds for
// as long as the operator takes to answer; the program's dialogs and message
// box check before their loop, every other modal window and every menu as
// it shows (a menu of the menu bar opens with no program lock held).
class TModalLockWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Show || !Watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(Watched);
        if (window->isWindow() && window->isModal() && !qobject_cast<TFormKTRDialog*>(window))
            CheckNoProgramLockAtModal(QStringLiteral("dialog [") + window->windowTitle() + QLatin1Char(']'));
        else if (auto* menu = qobject_cast<QMenu*>(window))
            CheckNoProgramLockAtModal(QStringLiteral("menu [") + menu->title() + QLatin1Char(']'));
        return false;
    }
};

QPointer<TModalLockWatcher> ModalLockWatcherInstance;

// Marks the drop-down list of a prepared combo box open while it shows.
class TComboDropDownWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Show)
            ComboBoxDropDownOpen.store(true);
        else if (Event->type() == QEvent::Hide)
            ComboBoxDropDownOpen.store(false);
        return false;
    }
};

constexpr const char* ComboHookedProperty = "marlithStyleHooked";

} // namespace

void InstallMenuLoopWatcher() {
    if (MenuLoopWatcherInstance || !QCoreApplication::instance())
        return;
    MenuLoopWatcherInstance = new TMenuLoopWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(MenuLoopWatcherInstance);
}

void InstallModalLockWatcher() {
    if (ModalLockWatcherInstance || !QCoreApplication::instance())
        return;
    ModalLockWatcherInstance = new TModalLockWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(ModalLockWatcherInstance);
}

bool ForceForegroundWindow(QWidget* Window) {
    if (!Window)
        return false;
    QWidget* top = Window->window();
    if (top->isMinimized())
        top->setWindowState((top->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (QApplication::activeWindow() == top)
        return true;
    if (!top->isVisible())
        top->show();
    top->raise();
    top->activateWindow();
    return QApplication::activeWindow() == top;
}

void FitFormToMonitorWorkArea(QWidget* Form, bool AtCursor) {
    if (!Form)
        return;
    const TMonitorList monitors = CurrentMonitors();
    if (monitors.empty())
        return;
    const QRect fitted = marlith::FitFormToMonitorWorkArea(monitors, Form->geometry(), AtCursor, QCursor::pos());
    Form->setGeometry(fitted);
}

int ListBox_UpdateHorizontalExtent(QListWidget* ListBox) {
    if (!ListBox)
        return 0;
    const QFontMetrics metrics(ListBox->font());
    int widest = 0;
    for (int i = 0; i < ListBox->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(ListBox->item(i)->text()));
    const int extent = widest + 10;
    // The list view scrolls over its widest item by itself; the extent is
    // kept as the minimum content width for callers that size to it.
    ListBox->setProperty("marlithHorizontalExtent", extent);
    return extent;
}

bool ActiveControlTakesMouseWheel() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    return qobject_cast<QGroupBox*>(focused) || qobject_cast<QAbstractItemView*>(focused) ||
           qobject_cast<TMouseUpDownEdit_Base*>(focused);
}

int HookComboBoxesForStyles(QObject* Component) {
    if (!Component)
        return 0;
    int hooked = 0;
    for (QObject* child : Component->children()) {
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            if (combo->property(ComboHookedProperty).toBool())
                continue;
            combo->setProperty(ComboHookedProperty, true);
            if (combo->isEditable())
                combo->setCompleter(nullptr);
            // The list shows and hides with its popup container.
            if (QAbstractItemView* view = combo->view())
                view->installEventFilter(new TComboDropDownWatcher(combo));
            ++hooked;
            continue;
        }
        hooked += HookComboBoxesForStyles(child);
    }
    return hooked;
}

} // namespace marlith
