#pragma once

// The main window's tool-window lock, its undo and redo beside an open
// command editor, and the test whether a file is one the program opens.

#include <QString>
#include <functional>

namespace marlith {

class TMehrSpurProjekt;

// ----- the tool-window lock -----
// A text input; false when cancelled.
using TLockInputQuery = std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)>;
// Locks all tool windows; the operator may give a password (empty: none).
bool Tools_Lock(const TLockInputQuery& Input);
// Unlocks them: with a password it is asked for until it is right, the
// operator cancels, or the retry question is refused (an unanswered retry
// question asks again); without one an OK is needed (an unanswered
// question keeps the lock). True when unlocked.
bool Tools_UnLock(const TLockInputQuery& Input);

// ----- undo and redo -----
// The command editor that is open while undo or redo runs (a small face of
// the editor dialog, which installs itself while open).
class TOpenCommandEditor {
public:
    virtual ~TOpenCommandEditor() = default;
    virtual void SetDisableUpdateToProject(bool Value) = 0;
    virtual void SavePages() = 0;
    virtual void ClearActiveControl() = 0;
    virtual void RestorePages() = 0;
    virtual void Alles_Anzeigen() = 0;
    // The editor's next change starts a new undo step.
    virtual void UndoRedo_DoneAction() = 0;
};
void SetOpenCommandEditor(TOpenCommandEditor* Editor);
TOpenCommandEditor* OpenCommandEditor();

// One undo (or redo) step of Projekt; nothing while a project or macro
// loads or without a project, and refused (the operator told why) while
// its editing is locked. The open command editor writes none of its
// values back during the step and shows the restored ones afterwards.
bool Edit_UndoRedo(TMehrSpurProjekt* Projekt, bool Redo);

class TFormMehrspurEditor;
// Binds the main window's lock, unlock, undo and redo actions.
void BindLockAndUndoActions(TFormMehrspurEditor& Main);

// An existing (links followed) project, backup, sound or curve file.
bool IsOpenableFile(const QString& FileName);

} // namespace marlith
