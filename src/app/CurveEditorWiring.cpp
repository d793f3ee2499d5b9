#include "app/CurveEditorWiring.h"

#include "devices/forms/ImportML1Curves_DLG.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_Manager.h"

#include <QPointer>

namespace marlith::app {

TFormCurveEditor* CreateCurveEditor(TFormMehrspurEditor& Main) {
    auto* editor = new TFormCurveEditor(&Main);
    // The other entries of the curve manager's hooks stay as they are.
    TCurveManagerHooks hooks = CurveManagerHooks();
    editor->InstallSheetHooks(hooks);
    SetCurveManagerHooks(std::move(hooks));
    InstallML1CurveImport(*editor);
    Main.SetWindowIdleAction(QStringLiteral("CurveEditor"),
                             [curves = QPointer<TFormCurveEditor>(editor)](int64_t IdleTime) {
                                 if (curves)
                                     curves->IdleAction(IdleTime);
                             });
    return editor;
}

void ReleaseCurveEditor() {
    TCurveManagerHooks hooks = CurveManagerHooks();
    hooks.IsSheet_Open = nullptr;
    hooks.Sheet_Open = nullptr;
    SetCurveManagerHooks(std::move(hooks));
}

} // namespace marlith::app
