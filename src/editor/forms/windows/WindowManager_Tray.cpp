// The menu of the notification-area icon.

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/WindowManager.h"

#include <QAction>
#include <QMenu>

namespace marlith {

// Mixes the registry's own actions with entries that exist only in this menu. The handlers use the
// menu as context object, so they are disconnected when it is destroyed; Wm is held by reference
// and must outlive it.
QMenu* BuildTaskbarIconMenu(TMainActionRegistry& Actions, TWindowManager& Wm, QWidget* Parent) {
    auto* menu = new QMenu(Parent);
    menu->setObjectName(QStringLiteral("PopupMenu_TaskbarIcon"));
    // Adds the registry's action itself, not a copy, so text, enabled state and check mark match
    // wherever else it appears. A name without an action is skipped.
    auto add = [&](const char* Name) {
        if (QAction* a = Actions.Action(QLatin1String(Name)))
            menu->addAction(a);
    };
    add("Action_Playback_Start");
    add("Action_Playback_Pause");
    add("Action_Playback_Stop");
    menu->addSeparator();
    add("Action_ScreenOnly");
    menu->addSeparator();
    QAction* show = menu->addAction(QStringLiteral("Show main window"));
    show->setObjectName(QStringLiteral("MI_TaskbarIcon_Showmainwindow"));
    show->setCheckable(true);
    QAction* hide = menu->addAction(QStringLiteral("Hide main window"));
    hide->setObjectName(QStringLiteral("MI_TaskbarIcon_Hidemainwindow"));
    hide->setCheckable(true);
    menu->addSeparator();
    QAction* restore = menu->addAction(QStringLiteral("Restore / Activate"));
    restore->setObjectName(QStringLiteral("Activate1"));
    restore->setToolTip(QStringLiteral("Brings application to top (same as left-click on icon)"));
    QAction* minimize = menu->addAction(QStringLiteral("Minimize / Hide"));
    minimize->setObjectName(QStringLiteral("Minimize1"));
    menu->addSeparator();
    // A separate entry carries its own short text and passes the click on to the exit action.
    // Without that action the menu has no exit entry.
    if (QAction* exit = Actions.Action(QStringLiteral("Action_Project_Exit"))) {
        QAction* entry = menu->addAction(QStringLiteral("Exit"));
        QObject::connect(entry, &QAction::triggered, exit, &QAction::trigger);
    }
    menu->addSeparator();
    // Needs no handler, because choosing an entry closes the menu anyway.
    menu->addAction(QStringLiteral("Close this menu"));

    // AllowHide is false here, so choosing this for a window already in front cannot hide it; the
    // hide entry below passes true.
    QObject::connect(show, &QAction::triggered, menu, [&Wm] {
        if (TWmWindow* main = Wm.Find(TWmKind::Main)) {
            Wm.Activate_AForm(main, false, true);
            main->Focus();
        }
    });
    QObject::connect(hide, &QAction::triggered, menu, [&Wm] { Wm.Activate_AForm(Wm.Find(TWmKind::Main), true, true); });
    QObject::connect(restore, &QAction::triggered, menu, [&Wm] { Wm.ActivateMainFormIfAllWindowsHidden(); });
    QObject::connect(minimize, &QAction::triggered, menu, [&Wm] {
        TWmWindow* main = Wm.Find(TWmKind::Main);
        if (main && !main->Iconic()) {
            Wm.ActivateMainFormIfAllWindowsHidden();
            // The state must be remembered before minimising. A maximised main window stores
            // wsMaximized (2) and then becomes wsMinimized (1); in the reverse order 1 would be
            // stored and the maximised state lost.
            main->SetMerkerWindowState(main->WindowState());
            main->SetWindowState(wsMinimized);
            return;
        }
        // Reached when the main window is missing or already minimised: the first active window
        // that is not minimised is minimised instead.
        for (TWmWindow* w : Wm.ApplicationFormsList())
            if (w->Active() && !w->Iconic()) {
                w->SetWindowState(wsMinimized);
                break;
            }
    });
    // A click toggles a checkable entry by itself, so both marks are worked out again before each
    // showing. A main window that is visible but minimised counts as hidden, which checks "Hide
    // main window" and clears the other.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&Wm, show, hide] {
        Wm.ScreenOnlyUpdate();
        TWmWindow* main = Wm.Find(TWmKind::Main);
        hide->setChecked(!main || !main->Visible() || main->Iconic());
        show->setChecked(!hide->isChecked());
    });
    return menu;
}

} // namespace marlith
