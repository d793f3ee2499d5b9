// The main window's lock, unlock, undo and redo actions.

#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/Form_MehrspurEditor.h"
#include "editor/forms/MainActions.h"
#include "editor/forms/MainLocks.h"
#include "timeline/EditLock.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace marlith {

namespace {

// Value also prefills the input field. It is overwritten only when the dialog is accepted, so
// after Cancel the caller still holds its old text and gets false.
bool AskToolPassword(QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
    bool ok = false;
    const QString text = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Password, Value, &ok);
    if (ok)
        Value = text;
    return ok;
}

} // namespace

void BindLockAndUndoActions(TFormMehrspurEditor& Main) {
    TMainActionRegistry& actions = Main.Actions();
    // The handlers outlive this call, so they capture a guarded pointer that turns null once the
    // window is destroyed.
    QPointer<TFormMehrspurEditor> main(&Main);
    // Looked up again at each action because the active tab can change; null when the window is
    // gone or the active tab has no multitrack control.
    auto timeline = [main]() -> TMehrSpurControlView* {
        TMehrSpurControlView* c = nullptr;
        return main && main->AssignedMehrSpurControl(c) ? c : nullptr;
    };
    TLockInputQuery input = [main](const QString& Caption, const QString& Prompt, QString& Value) {
        return AskToolPassword(main, Caption, Prompt, Value);
    };
    actions.Bind(QStringLiteral("Action_EditMode_Lock"), [timeline] {
        if (TMehrSpurControlView* c = timeline())
            LockPlaybackOnly(*c);
    });
    actions.Bind(QStringLiteral("Action_EditMode_UnLock"), [timeline] {
        // The mode is set only when it differs, so repeating the action does not call the setter
        // again.
        if (TMehrSpurControlView* c = timeline(); c && c->SpurBearbeitungsModus() != SBM_Normal)
            c->SetSpurBearbeitungsModus(SBM_Normal);
    });
    actions.Bind(QStringLiteral("Action_EditMode_LockChangingPassword"), [timeline] {
        if (TMehrSpurControlView* c = timeline(); c && c->SpurBearbeitungsModus() != SBM_Locked)
            c->SetSpurBearbeitungsModus(SBM_Locked);
    });
    actions.Bind(QStringLiteral("Action_Global_Tools_Lock"), [input] { Tools_Lock(input); });
    actions.Bind(QStringLiteral("Action_Global_Tools_UnLock"), [input] { Tools_UnLock(input); });
    // The first round (false) binds Undo, the second Redo; each handler keeps its own copy of
    // redo.
    for (const bool redo : {false, true})
        actions.Bind(redo ? QStringLiteral("Action_Edit_Redo") : QStringLiteral("Action_Edit_Undo"), [main, timeline, redo] {
            // The timeline serves only as a check here; the step itself runs on the active
            // project.
            if (main && timeline())
                Edit_UndoRedo(main->ActiveProjekt(), redo);
        });
}

} // namespace marlith
