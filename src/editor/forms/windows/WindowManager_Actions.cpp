// The main window's actions of the window manager: the standard and the
// user arrangements, "Screen only" and the keys that bring windows forward.

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/WindowManager.h"
#include "editor/forms/mainwindow/MainMenus_WindowsThemes.h"

#include <QAction>

namespace marlith {

namespace {

// One row ties an activation key to a window. Action is the registry name, Caption the text shown,
// and Keys is handed on as one string, as in "F5;Esc". Window must equal what TWmWindow::Name()
// returns, which for a widget entry is its object name, or the key finds no window.
struct TActivateKey {
    const char* Action;
    const char* Caption;
    const char* Keys;
    const char* Window;
};

// The window a key toggles, by its name in the window list.
constexpr TActivateKey ActivateKeys[] = {
    {"Action_ShortCut_ActivateQuovantaOutputwindow", "Activate screen", "F4", "FormQuovantaOutput"},
    {"Action_ShortCut_ActivateMultitrackEditor", "Activate MultitrackEditor", "F5;Esc", "FormMehrspurEditor"},
    {"Action_ShortCut_ActivateExplorer", "Activate Explorer", "F6", "FormExplorer"},
    {"Action_ShortCut_ActivateControlCenter", "Activate Control-center", "Ctrl+F6", "FormComments"},
    {"Action_ShortCut_ActivateWaveEditor", "Activate WaveEditor", "F7", "FormWaveEditor"},
    {"Action_ShortCut_ActivateCurveEditor", "Activate CurveEditor", "Ctrl+F7", "FormCurveEditor"},
    {"Action_ShortCut_ActivateToolsWindow", "Activate ToolsWindow", "F8", "FormKTRToolsContainer"},
};

} // namespace

// Searches the table for an exact, case-sensitive match, so "FormExplorer" gives
// "Action_ShortCut_ActivateExplorer". A window without an activation key gives an empty string.
QString ActivateActionOfWindow(const QString& WindowName) {
    for (const TActivateKey& key : ActivateKeys)
        if (WindowName == QLatin1String(key.Window))
            return QLatin1String(key.Action);
    return {};
}

// The handlers keep a reference to Wm, so the manager must live as long as the bindings can fire.
void BindWindowManagerActions(TMainActionRegistry& Actions, TWindowManager& Wm) {
    Actions.Bind(QStringLiteral("Action_WindowManagerStandard"), [&Wm] { Wm.ArrangeWindowsStandard(); });
    for (int n = 1; n <= 5; ++n) {
        // n is captured by value, so each handler keeps its own slot number after the loop has
        // moved on. The numbers 1 to 5 are the tags that ActivateUser and SaveUserWindows accept.
        Actions.Bind(QStringLiteral("Action_WindowManager_Activate_User") + QString::number(n),
                     [&Wm, n] { Wm.ActivateUser(n); });
        Actions.Bind(QStringLiteral("Action_WindowManager_Save_User") + QString::number(n),
                     [&Wm, n] { Wm.SaveUserWindows(n); });
    }
    Actions.Bind(QStringLiteral("Action_ScreenOnly"), [&Wm] { Wm.ScreenOnlyExecute(); });
    for (const TActivateKey& key : ActivateKeys) {
        const QString name = QLatin1String(key.Action);
        if (QAction* action = Actions.Action(name))
            action->setText(QLatin1String(key.Caption));
        Actions.SetShortCutText(name, QLatin1String(key.Keys));
        const QString window = QLatin1String(key.Window);
        // The window is looked up by name at each trigger rather than here, so it may join or
        // leave the manager's list after binding. AllowHide is true, which lets the same key hide
        // the window again.
        Actions.Bind(name, [&Wm, window] { Wm.Activate_AForm(Wm.FindByName(window), true, false); });
    }
}

} // namespace marlith
