#pragma once

// The editors of the Quovanta commands with few parameters: the modifier
// image load command (image file, target, source data, X and Y addressing),
// the light and fog set-mode commands, and the shader set-parameters
// command. Each window keeps its values in working fields; the update pass
// writes them into the edited command and, where an apply-to-selected box
// is ticked, into the other selected commands of the same class.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace marlith {

// ----- modifier image load command -----

class TForm_QuovantaModifierLoadObjectCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaModifierLoadObjectCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void Button_BrowseModifierImagefile0Click();
    // A text that is empty or names an existing image file becomes the
    // working file name; any other text is put back.
    void Edit_ModifierImagefileExit();

    QWidget* TabSheet_ModifierParameters = nullptr;
    QLineEdit* Edit_ModifierImagefile = nullptr;
    QPushButton* Button_BrowseModifierImagefile0 = nullptr;
    QCheckBox* CheckBox_Selected_ModifierImagefile = nullptr;
    QComboBox* ComboBox_ModifierImage_Target = nullptr;
    QComboBox* ComboBox_ModifierImage_SourceData = nullptr;
    QCheckBox* CheckBox_Selected_Target = nullptr;
    QComboBox* ComboBox_ModifierImageAddressingX = nullptr;
    QComboBox* ComboBox_ModifierImageAddressingY = nullptr;
    QCheckBox* CheckBox_Selected_Addressing = nullptr;
    QString FileNameModifierImage;
};

class TQuovantaModifierLoadObjectCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

// ----- light set-mode command -----

class TForm_QuovantaLightSetModeCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaLightSetModeCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void CheckBox_LightConnectedClick();
    void SpinEdit_ConnectedToObjectChange();

    QCheckBox* CheckBox_CastsShadows = nullptr;
    QCheckBox* CheckBox_Selected_CastsShadows = nullptr;
    QCheckBox* CheckBox_LightConnected = nullptr;
    QSpinBox* SpinEdit_ConnectedToObject = nullptr;
    QLabel* Label_LightConnectionInfo = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToObject_Relative = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToObject_Absolute = nullptr;
    QListWidget* ListBox_LightType = nullptr;
    QCheckBox* CheckBox_Selected_LightType = nullptr;
    // The connection as an offset from the light's own address;
    // QuovantaNotConnected when not connected.
    int32_t ConnectedToObject = QuovantaNotConnected;

private:
    bool FShowing = false;
};

class TQuovantaLightSetModeCommandEditor : public TCustomSubTrackCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

// ----- fog set-mode command -----

class TForm_QuovantaFogSetModeCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaFogSetModeCommandEditor(QWidget* Owner = nullptr);

    QGroupBox* GroupBox_RangeFog = nullptr;
    QCheckBox* CheckBox_RangeFog = nullptr;
    QCheckBox* CheckBox_Selected_RangeFog = nullptr;
    QListWidget* ListBox_FogType = nullptr;
    QCheckBox* CheckBox_Selected_FogType = nullptr;
};

class TQuovantaFogSetModeCommandEditor : public TCustomSubTrackCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

// ----- shader set-parameters command -----

// The command keeps no sub-track assignments of its own (the object load
// command carries them): the page shows the assignments of the window's
// record and writes nothing; a change of the sub-track fields flags the
// object device.
class TForm_QuovantaShaderSetParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    static constexpr int32_t SubtrackCount = 10;
    explicit TForm_QuovantaShaderSetParametersCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    std::array<QComboBox*, SubtrackCount> ComboBox_ShaderSubtrack_Type{};
    std::array<QComboBox*, SubtrackCount> ComboBox_ShaderSubtrack_nDims{};
    std::array<QComboBox*, SubtrackCount> ComboBox_ShaderSubtrack_CalcType{};
    std::array<QCheckBox*, SubtrackCount> CheckBox_Selected_ShaderSubtrack{};
    TZRL_ShaderSetParametersStatus ShaderSetParametersStatus;
};

class TQuovantaShaderSetParametersCommandEditor : public TCustomSubTrackCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaSmallCommandEditors_DLG();
void Finalize_QuovantaSmallCommandEditors_DLG();

} // namespace marlith
