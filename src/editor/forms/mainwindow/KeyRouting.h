#pragma once

// Where a key goes, from every window of the program: Delete and Esc as
// "step back", the presenter remote's keys, the text-input context in
// which keys stay with the field, and the shortcut routing (the active
// window's menus, then the main window's actions and menu). The decision is
// a plain function of the situation; TMainKeyRouter reads the situation
// from the real widgets, carries the decision out and is installed as the
// application's event filter. Qt's own shortcut map no longer fires the
// main window's actions, so a key runs one action once.

#include "core/ProgramHooks.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace marlith {

class TKeyboardLayoutSource;

// ----- the shortcut search of the program core -----
// Runs the first enabled leaf item (depth-first, in order) whose shortcut
// is Key; true when one ran. A key held down (AutoRepeat) runs only items
// that repeat: one that does not (QAction::autoRepeat) takes the key and
// runs nothing, as Qt's own shortcuts do.
bool ExecuteMenuShortCut(const QList<QAction*>& Items, const QKeySequence& Key, bool AutoRepeat = false);
// Runs the first action naming Key among its shortcuts; nothing while AltGr
// is held. True when it ran (a disabled first match runs nothing); a held
// key takes a non-repeating action's key as in ExecuteMenuShortCut.
bool ExecuteActionShortCut(const QList<QAction*>& Actions, const QKeySequence& Key, bool AltGr = false,
                           bool AutoRepeat = false);

// ----- the decision -----
enum class TKeyRoute : uint8_t {
    PassOn,                // not handled here
    ClearParameterString,  // Delete: the typed remote parameter text is cleared
    PresenterToggle,       // Esc/F5 toggle start and pause
    PresenterPause,        // Esc
    PresenterStart,        // F5
    EscClearParameterString,
    EscLeaveFullscreen,
    EscOutputWindowNormal,
    EscDropFocus,
    EscRestoreWindows,
    EscActivateMainForm,
    EscNormalMode,
    EscNothing,
    TextLeftToShortCuts,   // Tab, F4..F24, Ctrl+1..5, Ctrl+OEM 5 in a field
    TextToControl,         // any other key typed in a field goes only there
    PresenterKey,          // see PresenterKeyIndex
    ShortCutRouting,
};

struct TKeyRouteInput {
    int Key = 0;
    bool Shift = false, Ctrl = false, Alt = false;
    bool ParameterStringEmpty = true;
    bool PresenterMode = false;
    bool PresenterAlwaysToggle = false;
    bool OutputEnabled = false;          // the scene manager is enabled
    bool OutputFullscreen = false;       // ... and in fullscreen
    bool OutputWindowMaximizedActive = false;
    bool ActiveFormHasFocusedControl = false;
    bool ScreenOnlyChecked = false;
    bool ActiveFormIsOtherPlainWindow = false; // not main, not stay-on-top, not modal
    bool HasProject = false;
    bool ModeIsLockedOrNormal = true;
    bool TextInputContext = false;
    // The key is a window-arrangement entry's shortcut: Ctrl+1..5 and the
    // standard arrangement's Ctrl+OEM key, whose key the layout decides
    // (Ctrl+OEM 3 on a German keyboard, OEM 5 elsewhere).
    bool WindowArrangementKey = false;
};

struct TKeyRouteDecision {
    TKeyRoute Route = TKeyRoute::PassOn;
    // Whether the key is consumed by the routing.
    bool Handled = false;
    // For PresenterKey: 0 full stop, 1 left, 2 right, 3 page up, 4 page down.
    int PresenterKeyIndex = -1;
};

TKeyRouteDecision RouteKeyDown(const TKeyRouteInput& In);

// The key code used for the OEM 5 key (backslash on most layouts).
inline constexpr int KeyOem5 = Qt::Key_Backslash;

// ----- the media keys -----
enum class TMediaKeyReaction : uint8_t { None, VolumeDisplay, NextCommand, PrevCommand, Stop, Start, Pause, Toggle };
TMediaKeyReaction MediaKeyReaction(int Key, bool Shift, bool Ctrl);

// ----- what the router asks of the program -----
struct TKeyRouterHooks {
    static constexpr const char* HookOwner = "TKeyRouterHooks";
    THook<bool()> ProgramReady{HookOwner, "ProgramReady"};
    THook<QString()> ParameterString{HookOwner, "ParameterString"};
    THook<void()> ClearParameterString{HookOwner, "ClearParameterString"};
    THook<bool()> PresenterMode{HookOwner, "PresenterMode"};
    THook<bool()> PresenterAlwaysToggle{HookOwner, "PresenterAlwaysToggle"};
    // The presenter key's command text (index as PresenterKeyIndex).
    THook<QString(int)> PresenterCommandText{HookOwner, "PresenterCommandText"};
    THook<void(const QString&)> ExecuteRemoteCommand{HookOwner, "ExecuteRemoteCommand"};
    THook<void()> ToggleBlendOutScreen{HookOwner, "ToggleBlendOutScreen"};
    THook<bool()> OutputEnabled{HookOwner, "OutputEnabled"};
    THook<bool()> OutputFullscreen{HookOwner, "OutputFullscreen"};
    THook<void()> EscapeFullscreen{HookOwner, "EscapeFullscreen"};
    // The output window when it exists.
    THook<QWidget*()> OutputWindow{HookOwner, "OutputWindow"};
    THook<bool()> ScreenOnlyChecked{HookOwner, "ScreenOnlyChecked"};
    THook<void()> Activate_MainForm{HookOwner, "Activate_MainForm"};
    THook<bool()> HasProject{HookOwner, "HasProject"};
    THook<bool()> ModeIsLockedOrNormal{HookOwner, "ModeIsLockedOrNormal"};
    THook<void()> SetNormalMode{HookOwner, "SetNormalMode"};
    THook<void()> StartPause{HookOwner, "StartPause"};
    THook<void()> Global_StartPlaying{HookOwner, "Global_StartPlaying"};
    THook<void()> Global_PausePlaying{HookOwner, "Global_PausePlaying"};
    THook<void()> Global_StopPlaying{HookOwner, "Global_StopPlaying"};
    THook<void()> GotoNextControlCommand{HookOwner, "GotoNextControlCommand"};
    THook<void()> GotoPrevControlCommand{HookOwner, "GotoPrevControlCommand"};
    THook<void()> SystemVolumeChanged{HookOwner, "SystemVolumeChanged"};
    // The about box when it shows; closed by Enter, Esc and Space.
    THook<QWidget*()> AboutBoxShowing{HookOwner, "AboutBoxShowing"};
    // A form's pop-up menu (nullptr without).
    THook<QMenu*(QWidget* Form)> PopupMenuOf{HookOwner, "PopupMenuOf"};
    // Dialog windows of other subsystems that count as text input (command
    // editors).
    THook<bool(QWidget* Window)> IsTextInputWindow{HookOwner, "IsTextInputWindow"};
};

class TMainKeyRouter : public QObject {
    Q_OBJECT
public:
    // MainWindow: the main window; MainActions: its actions in registry
    // order; MainMenu: its menu items.
    TMainKeyRouter(QWidget* MainWindow, std::function<QList<QAction*>()> MainActions,
                   std::function<QList<QAction*>()> MainMenu, QObject* Parent = nullptr);
    ~TMainKeyRouter() override;

    TKeyRouterHooks Hooks;
    // True while an action runs because its shortcut was pressed.
    bool ExecutingbyShortCut = false;
    // The code of the last key-down that passed the router.
    int FLastKeyCode = 0;
    // The keyboard layout the shortcuts were resolved for (the system's
    // when unset).
    std::function<const TKeyboardLayoutSource*()> KeyboardLayout;

    // The text-input context of the focused widget and the active window.
    static bool IsTextInputContext(QWidget* Focus, QWidget* ActiveWindow,
                                   const std::function<bool(QWidget*)>& IsTextInputWindow = {});
    // The key press handling; true when the key was consumed.
    bool HandleKeyPress(QKeyEvent* Event);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TKeyRouteInput GatherInput(const QKeyEvent* Event) const;
    // The shortcuts a key press names: its key as reported, then the key
    // the shortcut texts name by that key on the layout where it is
    // another (Ctrl+Shift+1 for the Ctrl+Shift+! that Qt reports).
    QList<QKeySequence> ShortCutsOfPress(const QKeyEvent* Event) const;
    bool IsWindowArrangementShortCut(const QKeySequence& K) const;
    bool RunShortCutRouting(const QList<QKeySequence>& Keys, QKeyEvent* Event);
    bool RunShortCutRouting(const QKeySequence& K, QKeyEvent* Event);
    bool OwnsShortCut(const QKeySequence& K) const;
    void HandleMediaKey(int Key, Qt::KeyboardModifiers Mods, bool Held);
    QWidget* FMainWindow;
    std::function<QList<QAction*>()> FMainActions;
    std::function<QList<QAction*>()> FMainMenu;
};

// Text of an exception that reached the application: "<class> exception
// (<message>)".
QString ApplicationExceptionText(const char* ClassName, const QString& Message);

} // namespace marlith
