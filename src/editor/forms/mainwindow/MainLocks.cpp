/*
 * Guards the tool windows with a global flag and a stored password hash, and runs single undo and
 * redo steps around the open command editor. Edit_UndoRedo first goes through its refusals, then
 * lets a scoped helper quiet the editor, takes the step and has the helper bring the editor back.
 * The editor is reached through one pointer that SetOpenCommandEditor installs.
 */
#include "editor/forms/mainwindow/MainLocks.h"

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/Undo_Manager.h"
#include "timeline/EditLock.h"

namespace marlith {

bool Tools_Lock(const TLockInputQuery& Input) {
    // The stored password is a hash: the box starts empty and its answer
    // becomes the new password.
    QString password;
    // Cancelling leaves both the lock and the stored password as they were.
    if (!Input || !Input(QStringLiteral("Enter a password"), QStringLiteral("Lock Tools windows protected with a password?"),
                         password))
        return false;
    // The password is stored before the flag goes up, so an unlock that sees the flag already
    // meets the new password.
    SetToolWindowLockPassword(password);
    ToolWindowsLocked.store(true);
    return true;
}

bool Tools_UnLock(const TLockInputQuery& Input) {
    // False is also the answer when nothing was locked, so it does not mean that the lock is still
    // on.
    if (!ToolWindowsLocked.load())
        return false;
    const QString question =
        QStringLiteral("Do you really want to unlock tools windows?\r\nThis allows editing/changing all those settings...");
    if (ToolWindowLockPasswordHash().isEmpty()) {
        // Cancel is the default button, so a stray Enter key keeps the lock.
        if (KTRMessageBox(question, QStringLiteral("Unlock tools windows"), MB_OKCANCEL | MB_DEFBUTTON2, 20000) != IDOK)
            return false;
        ToolWindowsLocked.store(false);
        return true;
    }
    // Declared outside the loop, so a wrong entry is handed back to Input as the starting text of
    // the next try.
    QString typed;
    for (;;) {
        if (!Input || !Input(QStringLiteral("Enter the password"), question, typed))
            return false;
        if (VerifyToolWindowLockPassword(typed)) {
            ToolWindowsLocked.store(false);
            return true;
        }
        if (KTRMessageBox(QStringLiteral("Password was not correct, retry?"), QStringLiteral("Unlocking tools windows failed"),
                          MB_RETRYCANCEL, 20000) != IDRETRY)
            return false;
    }
}

namespace {
// Not owned. While it is null, undo and redo run without touching an editor.
TOpenCommandEditor* CurrentCommandEditor = nullptr;

// The editor is put back whatever the step does.
class TEditorDuringUndo {
public:
    explicit TEditorDuringUndo(TOpenCommandEditor* Editor) : FEditor(Editor) {
        if (!FEditor)
            return;
        // Updates go off first, so that whatever saving the pages or losing the focus sets off in
        // the editor already finds them disabled.
        FEditor->SetDisableUpdateToProject(true);
        FEditor->SavePages();
        FEditor->ClearActiveControl();
    }
    ~TEditorDuringUndo() {
        if (!FEditor)
            return;
        // Updates stay off until the pages and values are shown again, so refilling the fields is
        // not taken for an edit by the operator.
        FEditor->RestorePages();
        FEditor->Alles_Anzeigen();
        FEditor->SetDisableUpdateToProject(false);
        FEditor->UndoRedo_DoneAction();
    }
    // A copy would restore the editor a second time.
    TEditorDuringUndo(const TEditorDuringUndo&) = delete;
    TEditorDuringUndo& operator=(const TEditorDuringUndo&) = delete;

private:
    TOpenCommandEditor* FEditor;
};
} // namespace

void SetOpenCommandEditor(TOpenCommandEditor* Editor) {
    CurrentCommandEditor = Editor;
}

TOpenCommandEditor* OpenCommandEditor() {
    return CurrentCommandEditor;
}

bool Edit_UndoRedo(TMehrSpurProjekt* Projekt, bool Redo) {
    if (const TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && (gmm->GetIsLoading() || gmm->IsMacroLoading()))
        return false;
    if (!Projekt || !Projekt->UndoManager())
        return false;
    // Locked editing refuses undo and redo as it refuses every other change,
    // whatever state the menu entries are in yet.
    if (EditingLockedRefuses(Projekt, Redo ? QStringLiteral("Redo") : QStringLiteral("Undo")))
        return false;
    // Created after the last refusal, so a refused step leaves the editor alone. The return
    // expression below is evaluated before the destructor runs, so the editor is refilled from the
    // project as it is after the step.
    TEditorDuringUndo editor(CurrentCommandEditor);
    return Redo ? Projekt->UndoManager()->Redo(1) : Projekt->UndoManager()->Undo(1, true);
}

bool IsOpenableFile(const QString& FileName) {
    return FileExistsFollowLink(FileName) &&
           (IsProjectFile(FileName, true) || IsSoundFile(FileName) || IsCurveFile(FileName));
}

} // namespace marlith
