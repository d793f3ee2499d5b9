#include "scene/forms/QuovantaFadeValuesEditors_DLG.h"

#include "core/Global_StartupManager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "scene/Quovanta_Commands.h"

#include <memory>

namespace marlith {

namespace fadevalueseditors {

std::unique_ptr<TQuovantaFadeValuesCommandEditor> FadeValuesEditor;
std::unique_ptr<TQuovantaSceneFadeParametersCommandEditor> SceneFadeEditor;
// The scene tracks' editor takes the place of the plain fade-values editor
// for every set-value command.
const QString FadeValuesEditorName = QStringLiteral("TCustomSubtrackFadeValuesCommandEditor");
const QString SceneFadeEditorName = QStringLiteral("TQuovantaSceneFadeParametersCommandEditor");

class TForm_QuovantaSceneFadeParametersCommandEditor : public TForm_CustomSubtrackFadeValuesCommandEditor {
public:
    explicit TForm_QuovantaSceneFadeParametersCommandEditor(QWidget* Owner)
        : TForm_CustomSubtrackFadeValuesCommandEditor(Owner) {
        setObjectName(QStringLiteral("Form_QuovantaSceneFadeParametersCommandEditor"));
        setWindowTitle(QStringLiteral("Edit Fade-parameters command"));
    }
};

} // namespace fadevalueseditors

using namespace fadevalueseditors;

TCommandClass TQuovantaFadeValuesCommandEditor::SelectedFadeValuesClass() const {
    return TQuovantaCustomFadeValuesCommand::Class();
}

bool TQuovantaFadeValuesCommandEditor::IsColorFadeCommand(TCustomCommand* C) const {
    return C && C->CommandClass()->InheritsFrom(TQuovantaCustomFadeColorValueCommand::Class());
}

TForm_CustomCommandEditor* TQuovantaSceneFadeParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaSceneFadeParametersCommandEditor(Owner);
}

void Initialize_QuovantaFadeValuesEditors_DLG() {
    if (!StartupManager_Enter(QStringLiteral("QuovantaFadeValuesEditors_DLG")))
        return;
    FadeValuesEditor = std::make_unique<TQuovantaFadeValuesCommandEditor>();
    SceneFadeEditor = std::make_unique<TQuovantaSceneFadeParametersCommandEditor>();
    CommandEditor_Register(FadeValuesEditorName, FadeValuesEditor.get());
    CommandEditor_Register(SceneFadeEditorName, SceneFadeEditor.get());
}

void Finalize_QuovantaFadeValuesEditors_DLG() {
    CommandEditor_Unregister(SceneFadeEditorName);
    CommandEditor_Unregister(FadeValuesEditorName);
    SceneFadeEditor.reset();
    FadeValuesEditor.reset();
    StartupManager_Leave(QStringLiteral("QuovantaFadeValuesEditors_DLG"));
}

} // namespace marlith
