// The goto actions of the main window.

#include "editor/forms/mainwindow/MainActions_Goto.h"

#include "control/ZRL_RemoteCommands_Targets.h"
#include "editor/forms/mainwindow/MainActions.h"

namespace marlith {

// Moves the play position through hooks supplied by the owner, each tested before it is called.
// Simple jumps freeze the output and then set the position. Jumps to control commands first ask
// the control manager for a position and then go through JumpWithDeferral, which may hand the jump
// over or run the found command's text. The control manager remembers the result of its last
// search, so a search has to come directly before the jump that relies on it.
void TMainGoto::Freeze() {
    if (Hooks.CheckForFreezeScreen)
        Hooks.CheckForFreezeScreen();
}

int64_t TMainGoto::PlayPosition() const {
    return Hooks.PlayPosition ? Hooks.PlayPosition() : 0;
}

void TMainGoto::SetPlayPosition(int64_t Value) {
    if (Hooks.SetPlayPosition)
        Hooks.SetPlayPosition(Value);
}

void TMainGoto::Goto0() {
    Freeze();
    SetPlayPosition(0);
    if (Hooks.LocatorAnzeige)
        Hooks.LocatorAnzeige();
}

void TMainGoto::GotoAreaStart() {
    if (!Hooks.ProjectOpen || !Hooks.ProjectOpen() || !Hooks.AreaStart || !Hooks.AreaStop)
        return;
    const int64_t start = Hooks.AreaStart();
    // An empty or reversed area has no start to go to: with start 500 and stop 500 nothing moves
    // and the output is not frozen.
    if (start >= Hooks.AreaStop())
        return;
    Freeze();
    SetPlayPosition(start);
}

void TMainGoto::GotoAreaEnd() {
    if (!Hooks.ProjectOpen || !Hooks.ProjectOpen() || !Hooks.AreaStart || !Hooks.AreaStop)
        return;
    const int64_t stop = Hooks.AreaStop();
    if (Hooks.AreaStart() >= stop)
        return;
    Freeze();
    SetPlayPosition(stop);
}

void TMainGoto::JumpWithDeferral(int64_t Destination) {
    // Once the hook has taken the jump over, nothing more happens here: no freeze, no new position
    // and no on-jump text.
    if (Hooks.DeferJumpToVideoEnd && Hooks.DeferJumpToVideoEnd(Destination))
        return;
    Freeze();
    SetPlayPosition(Destination);
    TRemoteCommandsControlManager* cm = Hooks.ControlManager ? Hooks.ControlManager() : nullptr;
    if (!cm)
        return;
    // Belongs to the search the caller has just made, so another search in between would run a
    // different command's text.
    const QString text = cm->LastCommandFound_OnJumpHere();
    if (!text.isEmpty() && Hooks.RunRemoteText)
        Hooks.RunRemoteText(text);
}

// True only if the free camera is on, the left button is down and the action's own shortcut is
// held; an unset hook counts as no.
bool TMainGoto::CameraTakesKeys(const char* ActionName) const {
    return Hooks.FreeCameraMode && Hooks.FreeCameraMode() && Hooks.LeftButtonDown && Hooks.LeftButtonDown() &&
           Hooks.ShortcutHeld && Hooks.ShortcutHeld(QLatin1String(ActionName));
}

void TMainGoto::GotoControlCommand(bool Next) {
    if (CameraTakesKeys(Next ? "Action_Goto_NextControlCommand" : "Action_Goto_PrevControlCommand"))
        return;
    TRemoteCommandsControlManager* cm = Hooks.ControlManager ? Hooks.ControlManager() : nullptr;
    if (!cm)
        return;
    const int64_t now = PlayPosition();
    const int64_t d = Next ? cm->GetNextPosition(now, 0) : cm->GetPrevPosition(now, 0);
    // A result equal to the current position means there is nowhere to go, so the on-jump text is
    // not run again either.
    if (d == now)
        return;
    JumpWithDeferral(d);
}

void TMainGoto::GotoNextControlCommand() {
    GotoControlCommand(true);
}

void TMainGoto::GotoPrevControlCommand() {
    GotoControlCommand(false);
}

void TMainGoto::GotoID() {
    const QString id = Hooks.ParameterString ? Hooks.ParameterString() : QString();
    TRemoteCommandsControlManager* cm = Hooks.ControlManager ? Hooks.ControlManager() : nullptr;
    const int64_t d = cm ? cm->PositionOfCommandWithID(id) : PlayPosition();
    // Reports on the search one line above, so it must be read after it. Without a manager it is
    // false, and the fallback position in d is never used.
    const bool found = cm && cm->LastPositionFound();
    // The typed ID is cleared whether or not it was found, so the next digit starts a new one.
    if (Hooks.SetParameterString)
        Hooks.SetParameterString(QString());
    if (found)
        JumpWithDeferral(d);
}

void TMainGoto::AddIDDigit(int Digit) {
    if (Digit < 0 || Digit > 9 || !Hooks.SetParameterString)
        return;
    const QString now = Hooks.ParameterString ? Hooks.ParameterString() : QString();
    // Digits are appended as text: "1" followed by 7 gives "17", and leading zeros are kept.
    Hooks.SetParameterString(now + QChar(u'0' + Digit));
}

void BindGotoActions(TMainActionRegistry& Actions, TMainGoto& Goto) {
    Actions.Bind(QStringLiteral("Action_Goto_0"), [&Goto] { Goto.Goto0(); });
    Actions.Bind(QStringLiteral("Action_Goto_AreaStart"), [&Goto] { Goto.GotoAreaStart(); });
    Actions.Bind(QStringLiteral("Action_Goto_AreaEnd"), [&Goto] { Goto.GotoAreaEnd(); });
    Actions.Bind(QStringLiteral("Action_Goto_NextControlCommand"), [&Goto] { Goto.GotoNextControlCommand(); });
    Actions.Bind(QStringLiteral("Action_Goto_PrevControlCommand"), [&Goto] { Goto.GotoPrevControlCommand(); });
    Actions.Bind(QStringLiteral("Action_Goto_ID"), [&Goto] { Goto.GotoID(); });
    // The digit is captured by value, because the loop variable is gone when the action fires;
    // Goto is held by reference and must outlive the bindings.
    for (int d = 0; d <= 9; ++d)
        Actions.Bind(QStringLiteral("Action_ID_Add_%1").arg(d), [&Goto, d] { Goto.AddIDDigit(d); });
}

} // namespace marlith
