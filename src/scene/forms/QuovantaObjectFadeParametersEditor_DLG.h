#pragma once

// The editor of the object fade-parameters command: the 43 material and
// texture values of an object (diffuse, emissive and specular colours, the
// specular power, the alpha reference, the rotation centre, the LOD bias and
// bump-environment values of the three texture stages, the autoscroller).
// The window keeps the values in a working copy; each group goes to the
// other selected fade-parameters commands where its box is ticked.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"

#include <array>

class QComboBox;
class QSpinBox;

namespace marlith {

class TForm_QuovantaObjectFadeParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    static constexpr int32_t ValueCount = 43;
    explicit TForm_QuovantaObjectFadeParametersCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    // Colour Index (0 diffuse, 1 emissive, 2 specular): channel Channel's
    // field changed; only that channel is taken over, as its byte / 255.
    void ColorChanged(int32_t Color, int32_t Channel);
    void TextureStageSettings_Change();
    void ComboBox_TexStageNrChange();
    // The default of value Index; for a texture value of the shown stage.
    void DefaultValue(int32_t Index);

    std::array<TMouseUpDownEdit*, 12> ColorFields{};   // diffuse, emissive, specular: R, G, B, A
    std::array<QWidget*, 3> ColorPanels{};
    std::array<QCheckBox*, 3> ColorBoxes{};             // diffuse, emissive, specular
    TMouseUpDownEdit* MouseUpDownEdit_Specular_Power = nullptr;
    QCheckBox* CheckBox_Selected_SpecularPower = nullptr;
    QComboBox* ComboBox_TexStageNr = nullptr;
    // LOD bias, then the six bump-environment values.
    std::array<TMouseUpDownEdit*, 7> StageFields{};
    QCheckBox* CheckBox_Selected_MipmapLODBias = nullptr;
    QCheckBox* CheckBox_Selected_Bumpmapping = nullptr;
    std::array<TMouseUpDownEdit*, 3> CenterFields{};
    QCheckBox* CheckBox_Selected_Centerpoint = nullptr;
    QSpinBox* SpinEdit_AlphaReferenceValue = nullptr;
    QCheckBox* CheckBox_Selected_AlphaReference = nullptr;
    std::array<TMouseUpDownEdit*, 5> AutoscrollerFields{};
    std::array<QCheckBox*, 5> AutoscrollerBoxes{};

    std::array<float, ValueCount> Values{};
    int32_t TexStage = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TQuovantaObjectFadeParametersCommandEditor;
    void ShowColors();
    void UpdateColorPanel(int32_t Color);
    // Set while texts are written by the window itself: the change
    // handlers then take nothing over.
    bool FBusy = false;
};

class TQuovantaObjectFadeParametersCommandEditor : public TCustomSubTrackCommandEditor {
public:
    int32_t mTexStage = 0;

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaObjectFadeParametersEditor_DLG();
void Finalize_QuovantaObjectFadeParametersEditor_DLG();

} // namespace marlith
