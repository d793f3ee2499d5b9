#pragma once

// The editor of the shader fade-all command: the 70 values an object's
// effect reads (30 float variables, 5 RGBA colours, 20 shader-light
// variables). Beside each variable it shows the description the object's
// effect file gives it, and it applies the effect's named value presets.
// Each group of values reaches the other selected commands where its box
// is ticked.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace marlith {

class TForm_QuovantaShaderFadeAllParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    static constexpr int32_t FloatCount = 30;
    static constexpr int32_t ColorCount = 5;
    static constexpr int32_t LightCount = 20;
    static constexpr int32_t ColorIndex = FloatCount;                 // 30
    static constexpr int32_t LightIndex = FloatCount + 4 * ColorCount; // 50
    static constexpr int32_t ValueCount = LightIndex + LightCount;    // 70

    explicit TForm_QuovantaShaderFadeAllParametersCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    // Handlers (public so that tests run them as the controls do).
    void ShaderVariableChange(int32_t Index);
    void ShaderColorChange(int32_t Color, int32_t Channel);
    void DefaultVariableClick(int32_t Index);
    void DefaultColorClick(int32_t Color);
    void ComboBox_ShaderValuePresetsSelect();

    QTabWidget* PageControl_ShaderVariables = nullptr;
    QComboBox* ComboBox_ShaderValuePresets = nullptr;
    // The float and light fields by value index (0..29, 50..69), the
    // colour channels by colour * 4 + channel.
    std::array<TMouseUpDownEdit*, ValueCount> ValueFields{};
    std::array<QLineEdit*, ValueCount> DescriptionBoxes{};
    std::array<QGroupBox*, ColorCount> ColorGroups{};
    std::array<QWidget*, ColorCount> ColorPanels{};
    // fShaderVariableA, B, C, ShaderColor_0..4, Shaderlights0, 1.
    std::array<QCheckBox*, 10> GroupBoxes{};

    std::array<float, ValueCount> Values{};
    TZRL_ShaderTechniqueParameterDescriptionList STPDL;
    TZRL_ShaderTechniqueParameterPresetList STPresetList;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TQuovantaShaderFadeAllParametersCommandEditor;
    void UpdateColorPanel(int32_t Color);
    // The texts of the effect of the command's object, read at each load;
    // an object without effect (or an unreadable file) leaves them empty.
    void ShowEffectDescriptions();
    bool FBusy = false;
};

class TQuovantaShaderFadeAllParametersCommandEditor : public TCustomSubTrackCommandEditor {
public:
    int32_t mTabPage_ShaderVars = 0;

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaShaderFadeAllParametersEditor_DLG();
void Finalize_QuovantaShaderFadeAllParametersEditor_DLG();

} // namespace marlith
