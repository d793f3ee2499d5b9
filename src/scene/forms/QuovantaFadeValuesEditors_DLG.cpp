/*
 * Supplies the command editors that open for the fade-value commands of the scene tracks. Both
 * editors are created and registered by name in the initialize function, and taken out again in
 * the finalize function, so those two calls bracket their whole life. The overrides steer the
 * inherited editor: which commands count as a common selection, which get colour treatment, and
 * what captions the values carry. For light fades the captions come from the shader file of the
 * object that the fade refers to.
 */
#include "scene/forms/QuovantaFadeValuesEditors_DLG.h"

#include "core/Global_StartupManager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "scene/Quovanta_Commands.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <memory>

namespace marlith {

namespace fadevalueseditors {

// These pointers own the editors, while CommandEditor_Register receives only the bare addresses.
// An editor must therefore be unregistered before its pointer is reset.
std::unique_ptr<TQuovantaFadeValuesCommandEditor> FadeValuesEditor;
std::unique_ptr<TQuovantaSceneFadeParametersCommandEditor> SceneFadeEditor;
// The scene tracks' editor takes the place of the plain fade-values editor
// for every set-value command.
const QString FadeValuesEditorName = QStringLiteral("TCustomSubtrackFadeValuesCommandEditor");
const QString SceneFadeEditorName = QStringLiteral("TQuovantaSceneFadeParametersCommandEditor");

// Adds no widgets and no behaviour to the inherited form; only the object name and the window
// title differ.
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

// A null command is answered with false before its class is asked for.
bool TQuovantaFadeValuesCommandEditor::IsColorFadeCommand(TCustomCommand* C) const {
    return C && C->CommandClass()->InheritsFrom(TQuovantaCustomFadeColorValueCommand::Class());
}

void TQuovantaFadeValuesCommandEditor::ValueCaptions(TCustomSubTrackFadeValuesCommand* C, int32_t Index,
                                                     QString& ValueCaption, QString& ViewerCaption) const {
    // The inherited captions are filled in first, so each early return below leaves a complete
    // pair of captions behind.
    TCustomSubtrackFadeValuesCommandEditor::ValueCaptions(C, Index, ValueCaption, ViewerCaption);
    if (!C || !C->CommandClass()->InheritsFrom(TQuovantaLightFadeParametersCommand::Class()))
        return;
    TQuovantaObjectLoadObjectCommand* load = nullptr;
    auto* fade = static_cast<TQuovantaCustomFadeValuesCommand*>(C);
    // The shader's captions apply only when the fade leads to a load command that renders with a
    // shader. The result and the pointer are both tested before the settings are read.
    if (!fade->FindReferenceLoadObjectCommand(load, -1, false, false, 0, 0, nullptr) || !load ||
        !load->Settings().ShaderRendering)
        return;
    TZRL_ShaderTechniqueParameterDescriptionList list;
    if (!ReadShaderTechniqueParameterDescriptions(load->Settings().ShaderFile, load->Settings().ShaderTechniqueToUse,
                                                  list))
        return;
    // From here on both captions are replaced. If the name is found in the list, the viewer
    // caption is its description; if not, the viewer caption becomes empty and the inherited one
    // is not kept.
    const QString name = C->Used_Value_Names(Index);
    TZRL_ShaderTechniqueParameterDescription d;
    ValueCaption = name;
    ViewerCaption = ShaderTechniqueParameterDescriptionList_Find(name, list, d) ? d.Description : QString();
}

TForm_CustomCommandEditor* TQuovantaSceneFadeParametersCommandEditor::CreateEditorForm(QWidget* Owner) {
    return new TForm_QuovantaSceneFadeParametersCommandEditor(Owner);
}

void Initialize_QuovantaFadeValuesEditors_DLG() {
    // When the startup manager refuses entry, nothing is created or registered.
    if (!StartupManager_Enter(QStringLiteral("QuovantaFadeValuesEditors_DLG")))
        return;
    FadeValuesEditor = std::make_unique<TQuovantaFadeValuesCommandEditor>();
    SceneFadeEditor = std::make_unique<TQuovantaSceneFadeParametersCommandEditor>();
    CommandEditor_Register(FadeValuesEditorName, FadeValuesEditor.get());
    CommandEditor_Register(SceneFadeEditorName, SceneFadeEditor.get());
}

void Finalize_QuovantaFadeValuesEditors_DLG() {
    // Unregistering comes before the resets, in the reverse order of registration, so the
    // registered names don't refer to destroyed editors.
    CommandEditor_Unregister(SceneFadeEditorName);
    CommandEditor_Unregister(FadeValuesEditorName);
    SceneFadeEditor.reset();
    FadeValuesEditor.reset();
    StartupManager_Leave(QStringLiteral("QuovantaFadeValuesEditors_DLG"));
}

} // namespace marlith
