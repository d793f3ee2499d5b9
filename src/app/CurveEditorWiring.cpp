#include "app/CurveEditorWiring.h"

#include "core/FileNotFound_DLG.h"
#include "core/MessageBox.h"
#include "devices/forms/ImportML1Curves_DLG.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QFileDialog>
#include <QPointer>

namespace marlith::app {

TFormCurveEditor* CreateCurveEditor(TFormMehrspurEditor& Main) {
    auto* editor = new TFormCurveEditor(&Main);
    // The other entries of the curve manager's hooks stay as they are.
    TCurveManagerHooks hooks = CurveManagerHooks();
    editor->InstallSheetHooks(hooks);
    // A file that is no curve is told. The curve may be opened while a
    // project is read under the program's locks: the message comes once
    // control is back in the event loop.
    hooks.ShowMessage = [](const QString& Text, const QString& Caption, int TimeOutMS) {
        KTRMessageBoxWithoutLocks(Text, Caption, MB_OK | MB_ICONERROR, TimeOutMS, true);
    };
    SetCurveManagerHooks(std::move(hooks));
    InstallML1CurveImport(*editor);
    // An edited curve repaints the timeline's tracks that draw it.
    editor->OnInvalidateCurveTracks = [main = QPointer<TFormMehrspurEditor>(&Main)] {
        TMehrSpurControlView* view = nullptr;
        if (main && main->AssignedMehrSpurControl(view) && view)
            view->Invalidate_Tracks();
    };
    Main.SetWindowIdleAction(QStringLiteral("CurveEditor"),
                             [curves = QPointer<TFormCurveEditor>(editor)](int64_t IdleTime) {
                                 if (curves)
                                     curves->IdleAction(IdleTime);
                             });
    return editor;
}

void InstallCurveFileNotFound(TFormCurveEditor& Editor) {
    TCurveManagerHooks hooks = CurveManagerHooks();
    hooks.FileNotFound = [curves = QPointer<TFormCurveEditor>(&Editor)](QString& Name) {
        TFileNotFoundDLG* dlg = FileNotFoundDialog();
        if (!dlg)
            return false;
        const TFileNotFoundOpenDialog open = [curves](QString& FileName) {
            QString chosen;
            if (curves && curves->OpenDialogProc)
                chosen = curves->OpenDialogProc(FileName);
            else
                chosen = QFileDialog::getOpenFileName(curves, QStringLiteral("Open a curve..."), FileName,
                                                      QStringLiteral("Curve files (*.CRV)"));
            if (chosen.isEmpty())
                return false;
            FileName = chosen;
            return true;
        };
        return dlg->Execute(Name, open, true, true, true, true, true);
    };
    SetCurveManagerHooks(std::move(hooks));
}

void ReleaseCurveEditor() {
    TCurveManagerHooks hooks = CurveManagerHooks();
    hooks.ShowMessage = nullptr;
    hooks.IsSheet_Open = nullptr;
    hooks.Sheet_Open = nullptr;
    SetCurveManagerHooks(std::move(hooks));
}

} // namespace marlith::app
