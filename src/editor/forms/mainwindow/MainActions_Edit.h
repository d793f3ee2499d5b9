#pragma once

// The operator's edits of the commands of the open project: delete, cut,
// copy and paste through the commands clipboard, grouping, clearing, the
// command editors, the view items on one command and splitting an audio
// clip at the locator. Every edit that changes commands is refused while
// editing is locked.

#include "model/commands/CommandList_Manager_Class.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace marlith {

class TCommandListmanager;
class TCustomCommand;
class TMainActionRegistry;
class TMehrSpurControlView;

// The name of the editor that opens for a command of Class: the first
// entry of the editor table whose class is Class or one of its ancestors;
// the base editor for any other.
QString CommandEditorFor(TCommandClass Class);

struct TEditHooks {
    std::function<TMehrSpurControlView*()> Timeline;
    // Empty: the core's busy counter.
    std::function<bool()> Busy;
    // The project-file manager's clipboard (stand-ins until it lands).
    std::function<void(TMehrSpurControlView*)> CutToClipboard;
    std::function<void(TMehrSpurControlView*)> CopyToClipboard;
    std::function<void()> ClearClipboard;
    std::function<void(TMehrSpurControlView*)> ResetUndo;
    // Opens the named command editor on a command; may throw.
    std::function<void(const QString& Editor, TCustomCommand*)> OpenEditor;
    // The mouse steers a free camera (the Del key is then the camera's).
    std::function<bool()> FreeCameraSteering;
    std::function<void(const QString&)> Log;
    // The macro file to save the selection to; empty: cancelled.
    std::function<QString()> ChooseMacroFile;
    // Single mode: whether it is active, and the check mark of its action
    // (copying a load-object command copies its companions in single mode).
    std::function<bool()> SingleModeActive;
    std::function<void(bool)> SetSingleModeChecked;
    // Loads a load-object or modifier command's image again (Rebuild: from
    // the original file); the scene tracks answer it.
    std::function<void(TCustomCommand*, bool Rebuild)> ReloadCommand;
    // An edit was refused because the open project's editing is locked:
    // the operator is told why and how to unlock.
    std::function<void()> EditLockedRefused;
};

class TMainEditActions {
public:
    TEditHooks Hooks;

    bool Edit_Delete();
    bool Edit_Cut();
    bool Edit_Copy();
    bool Edit_Paste();
    bool Edit_GroupUnGroup();
    bool Edit_TotalUngroup();
    bool Edit_ClearUndoRedo();
    void Edit_Clearclipboard();
    bool EditActualCommand();
    bool MenuItem_UnmarkCommand();
    // Saves every selected command as a macro file; true when written.
    bool SaveSelectedAsMacro();
    bool AutoFadeDown();
    // Reloads (or rebuilds) the images of the selected load-object and
    // modifier commands; the number of commands asked.
    int32_t Reload_SelectedCommands(bool Rebuild);

    // The view items on the current command.
    bool ZoomCommandToWindow();
    bool ScrollToCommand(bool End);

    // The locator lies strictly inside the current command.
    bool CanSplitActual_Command();
    // Splits the current audio clip at the locator in two undo steps.
    bool SplitWaveReferenceAtLocator();

    // The project's command-list manager; nullptr without a project.
    TCommandListmanager* Manager() const;

private:
    TMehrSpurControlView* Timeline() const { return Hooks.Timeline ? Hooks.Timeline() : nullptr; }
    bool Busy() const;
    bool Locked() const;
};

void BindEditActions(TMainActionRegistry& Actions, TMainEditActions& Edit);

} // namespace marlith
