// The main window's lock, unlock, undo and redo actions.

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainLocks.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "timeline/EditLock.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace marlith {

namespace {

// Value is both the starting text and the result, and a cancel leaves it unchanged. OK on an empty
// field answers true, which is how Tools_Lock can tell "no password" from a cancel.
bool AskToolPassword(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
    bool ok = false;
    const QString text = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Password, Value, &ok);
    if (ok)
        Value = text;
    return ok;
}

// The open command editor as undo and redo see it: nothing while none is
// open.
class TOpenCommandEditorFace final : public TOpenCommandEditor {
public:
    void SetDisableUpdateToProject(bool Value) override {
        // The form is looked up anew in each method and never stored, so an editor that closes
        // between two calls is simply skipped.
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            f->SetDisableUpdateToProject(Value);
    }
    void SavePages() override {
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            f->SavePages();
    }
    void ClearActiveControl() override {
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            if (QWidget* w = f->focusWidget())
                w->clearFocus();
    }
    void RestorePages() override {
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            f->RestorePages();
    }
    void Alles_Anzeigen() override {
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            f->Alles_Anzeigen();
    }
    void UndoRedo_DoneAction() override {
        if (TForm_CustomCommandEditor* f = CommandEditor_OpenForm())
            f->UndoRedo_DoneAction();
    }
};

// SetOpenCommandEditor keeps the address of this object, so it has to last as long as the program.
// It stays installed even while no editor is open, and its methods then do nothing.
TOpenCommandEditorFace OpenCommandEditorFace;

} // namespace

void BindLockAndUndoActions(TFormMehrspurEditor& Main) {
    SetOpenCommandEditor(&OpenCommandEditorFace);
    TMainActionRegistry& actions = Main.Actions();
    // Becomes null when the window is destroyed, which turns the handlers that go through it into
    // no-ops instead of leaving them a dangling reference.
    QPointer<TFormMehrspurEditor> main(&Main);
    // Asked at each press rather than once at binding, so the handlers act on the control that is
    // assigned at that moment. Null means that the window is gone or has no control.
    auto timeline = [main]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return main && main->AssignedMehrSpurControl(c) ? c : nullptr;
    };
    // Each binding below receives its own copy, so the function outlives this call.
    TLockInputQuery input = [main](const QString& Caption, const QString& Prompt, QString& Value) {
        return AskToolPassword(main, Caption, Prompt, Value);
    };
    actions.Bind(QStringLiteral("Action_EditMode_Lock"), [timeline] {
        if (TMehrSpurControlView* c = timeline())
            LockPlaybackOnly(*c);
    });
    actions.Bind(QStringLiteral("Action_EditMode_UnLock"), [timeline] {
        // This ends any special edit mode, not just the locked one: a timeline in an insert mode
        // goes back to SBM_Normal as well.
        if (TMehrSpurControlView* c = timeline(); c && c->SpurBearbeitungsModus() != SBM_Normal)
            c->SetSpurBearbeitungsModus(SBM_Normal);
    });
    actions.Bind(QStringLiteral("Action_EditMode_LockChangingPassword"), [timeline] {
        // A timeline that is already locked is not set again.
        if (TMehrSpurControlView* c = timeline(); c && c->SpurBearbeitungsModus() != SBM_Locked)
            c->SetSpurBearbeitungsModus(SBM_Locked);
    });
    // The answers of Tools_Lock and Tools_UnLock are dropped here; the state is carried by the
    // global flag they set.
    actions.Bind(QStringLiteral("Action_Global_Tools_Lock"), [input] { Tools_Lock(input); });
    actions.Bind(QStringLiteral("Action_Global_Tools_UnLock"), [input] { Tools_UnLock(input); });
    // The direction is captured by value, so each of the two bindings keeps its own.
    for (const bool redo : {false, true})
        actions.Bind(redo ? QStringLiteral("Action_Edit_Redo") : QStringLiteral("Action_Edit_Undo"), [main, timeline, redo] {
            // Without a timeline the press does nothing. The project is fetched at the press, and
            // Edit_UndoRedo itself copes with a null one.
            if (main && timeline())
                Edit_UndoRedo(main->ActiveProjekt(), redo);
        });
}

} // namespace marlith
