#pragma once

// The operator's jumps of the play position: to zero, to the marked area's
// start or end, to the next or previous control command and to the control
// command whose ID was typed digit by digit. Every jump first lets the
// output freeze; jumps to control commands may wait for a looping video to
// reach its end when the project asks for it. Main thread only.

#include <QString>
#include <cstdint>
#include <functional>

namespace marlith {

class TMainActionRegistry;
class TRemoteCommandsControlManager;

struct TGotoHooks {
    // A project is open; its area start and stop (positions).
    std::function<bool()> ProjectOpen;
    std::function<int64_t()> AreaStart;
    std::function<int64_t()> AreaStop;
    std::function<int64_t()> PlayPosition;
    std::function<void(int64_t)> SetPlayPosition;
    std::function<void()> LocatorAnzeige;
    // The output's global freeze, when enabled.
    std::function<void()> CheckForFreezeScreen;
    // The media manager postpones the jump to Destination until a looping
    // video ends; true when it took the jump over.
    std::function<bool(int64_t Destination)> DeferJumpToVideoEnd;
    // The control track's searches (nullptr: no control manager).
    std::function<TRemoteCommandsControlManager*()> ControlManager;
    // Runs the found command's on-jump-here text as a remote command.
    std::function<void(const QString& Text)> RunRemoteText;
    // The remote-command interpreter's parameter string.
    std::function<QString()> ParameterString;
    std::function<void(const QString&)> SetParameterString;
    // The active scene's camera steers freely, and the keys that steer it.
    std::function<bool()> FreeCameraMode;
    std::function<bool()> LeftButtonDown;
    std::function<bool(const QString& ActionName)> ShortcutHeld;
};

class TMainGoto {
public:
    TGotoHooks Hooks;

    void Goto0();
    void GotoAreaStart();
    void GotoAreaEnd();
    void GotoNextControlCommand();
    void GotoPrevControlCommand();
    void GotoID();
    // Appends one digit to the typed ID.
    void AddIDDigit(int Digit);
    // The jump to a control command, postponed while a loop video plays
    // to its end when the project asks for that.
    void JumpWithDeferral(int64_t Destination);

private:
    void Freeze();
    int64_t PlayPosition() const;
    void SetPlayPosition(int64_t Value);
    bool CameraTakesKeys(const char* ActionName) const;
    void GotoControlCommand(bool Next);
};

void BindGotoActions(TMainActionRegistry& Actions, TMainGoto& Goto);

} // namespace marlith
