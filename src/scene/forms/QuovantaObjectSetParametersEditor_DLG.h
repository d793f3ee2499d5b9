#pragma once

// The editor of the object set-parameters command: the render states of one
// object (drawing, depth, alpha, blending, rotation order, the three texture
// stages) and its links to other devices (object, scenes, render target,
// mask coordinates, modifiers, lights, fog). The window keeps a working copy
// of the command's whole record; each group goes to the other selected
// set-parameters commands where its apply-to-selected box says so. Links are
// offsets from a command's own address: a "relative" box copies the offset,
// an "absolute" box makes the selected command point at the same device.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace marlith {

namespace gl {
struct TRenderDeviceInfo;
}

// What the editor shows of the render device: the largest anisotropy and
// the number of texture stages one pass may use.
struct TSetParametersDeviceLimits {
    int32_t MaxAnisotropy = 1;
    int32_t MaxSimultaneousTextures = 8;
};
TSetParametersDeviceLimits SetParametersDeviceLimitsOf(const gl::TRenderDeviceInfo& Info);
// The limits of the renderer's device (or of the device set for tests).
TSetParametersDeviceLimits SetParametersCurrentDeviceLimits();

class TForm_QuovantaObjectSetParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaObjectSetParametersCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void AfterUpdateToCommands() override;

    // ----- handlers (public so that tests run them as the controls do) -----
    void SpinEdit_DrawOrderChange();
    void ComboBox_MaskNumberChange();
    void UpdateImageSection(QObject* Sender);
    void BitBtn_CSRS_Click(const QString& Tag);
    void MoveListRow(QListWidget* List, int Direction);
    void UseSelected(QListWidget* Available, QListWidget* Used);
    void UnUseSelected(QListWidget* Used);

    // Connections
    QCheckBox* CheckBox_ConnectToObject_Used = nullptr;
    QSpinBox* SpinEdit_ConnectToObject = nullptr;
    QLabel* Label_ConnectToObjectInfo = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToTrack_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToTrack_Relative = nullptr;
    QSpinBox* SpinEdit_ConnectToScene = nullptr;
    QLabel* Label_ConnectToSceneInfo = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToScene_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToScene_Relative = nullptr;
    QSpinBox* SpinEdit_ConnectedShaderUsesScene = nullptr;
    QLabel* Label_ConnectedShaderUsesSceneInfo = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedShaderUsesScene_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedShaderUsesScene_Relative = nullptr;
    QSpinBox* SpinEdit_Rendertarget_Object = nullptr;
    QSpinBox* SpinEdit_Rendertarget_TexLevel = nullptr;
    QLabel* Label_ConnectToRendertargetInfo = nullptr;
    QCheckBox* CheckBox_Selected_Rendertarget_Object_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Rendertarget_Object_Relative = nullptr;
    QCheckBox* CheckBox_Rendertarget_FitBaseAspectRatio = nullptr;
    // Drawing
    QSpinBox* SpinEdit_DrawOrder = nullptr;
    QCheckBox* CheckBox_Selected_DrawOrder_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_DrawOrder_Relative = nullptr;
    QGroupBox* RadioGroup_DrawingMethod = nullptr;
    QButtonGroup* RadioGroup_DrawingMethod_Items = nullptr;
    QCheckBox* CheckBox_Selected_DrawMethod = nullptr;
    QGroupBox* RadioGroup_DrawingFillMode = nullptr;
    QButtonGroup* RadioGroup_DrawingFillMode_Items = nullptr;
    QCheckBox* CheckBox_Selected_DrawingFillMode = nullptr;
    QCheckBox* CheckBox_ClearRendertargetEnabled = nullptr;
    QCheckBox* CheckBox_Selected_ClearRendertargetEnabled = nullptr;
    // Rotation order
    QListWidget* ListBox_RotationOrder = nullptr;
    QCheckBox* CheckBox_Selected_RotationOrder = nullptr;
    // Depth
    QCheckBox* CheckBox_DepthTesting = nullptr;
    QCheckBox* CheckBox_Selected_Depth = nullptr;
    QListWidget* ListBox_DepthFunction = nullptr;
    QCheckBox* CheckBox_ZBufferReadOnly = nullptr;
    QCheckBox* CheckBox_ZBufferClearBefore = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ZBufferClearValue = nullptr;
    // Alpha
    QCheckBox* CheckBox_AlphaTesting = nullptr;
    QCheckBox* CheckBox_AutoAlphaTesting = nullptr;
    QCheckBox* CheckBox_Selected_AlphaTesting = nullptr;
    QListWidget* ListBox_AlphaFunction = nullptr;
    // Texture stages: [0] the image page, [1] the mask page.
    struct TStageControls {
        QComboBox* FilterMIN = nullptr;
        QComboBox* FilterMAG = nullptr;
        QComboBox* FilterMIP = nullptr;
        QSpinBox* MaxAnisotropy = nullptr;
        QCheckBox* Selected_TexFilter = nullptr;
        QComboBox* AddressingU = nullptr;
        QComboBox* AddressingV = nullptr;
        QCheckBox* Selected_TexAddressing = nullptr;
        QComboBox* ColorOp = nullptr;
        QComboBox* ColorArg1 = nullptr;
        QComboBox* ColorArg2 = nullptr;
        QComboBox* AlphaOp = nullptr;
        QComboBox* AlphaArg1 = nullptr;
        QComboBox* AlphaArg2 = nullptr;
        QCheckBox* Selected_TexOperation = nullptr;
        QComboBox* AutoTexCoordGen = nullptr;
        QCheckBox* Selected_AutoTexCoordGen = nullptr;
        QCheckBox* CoordinateDevice = nullptr;
        QSpinBox* CoordinateDeviceToUse = nullptr;
        QLabel* CoordinateDeviceInfo = nullptr;
        QCheckBox* Selected_CoordinateDeviceToUse_Absolute = nullptr;
        QCheckBox* Selected_CoordinateDeviceToUse_Relative = nullptr;
    };
    TStageControls Image, Mask;
    QComboBox* ComboBox_MaskNumber = nullptr;
    // Blending
    QCheckBox* CheckBox_Blending = nullptr;
    QCheckBox* CheckBox_Selected_Blending = nullptr;
    QListWidget* ListBox_BlendFuncSource = nullptr;
    QListWidget* ListBox_BlendFuncDest = nullptr;
    // Modifiers
    QListWidget* ListBox_AvailableModifiers = nullptr;
    QListWidget* ListBox_UsedModifiers = nullptr;
    QLabel* Label_UsedModifiersInfo = nullptr;
    QCheckBox* CheckBox_Selected_Modifiers_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Modifiers_Relative = nullptr;
    // Lights
    QListWidget* ListBox_AvailableLights = nullptr;
    QListWidget* ListBox_UsedLights = nullptr;
    QLabel* Label_UsedLightsInfo = nullptr;
    QCheckBox* CheckBox_Selected_Lights_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Lights_Relative = nullptr;
    QCheckBox* CheckBox_FlatLights = nullptr;
    QCheckBox* CheckBox_Selected_FlatLights = nullptr;
    QCheckBox* CheckBox_CalcNormalVectorType = nullptr;
    QCheckBox* CheckBox_Selected_CalcNormalVectorsType = nullptr;
    // Fog
    QCheckBox* CheckBox_FogDevice_Used = nullptr;
    QSpinBox* SpinEdit_UsedFogDevice = nullptr;
    QLabel* Label_FogDeviceInfo = nullptr;
    QCheckBox* CheckBox_Selected_Fog_Absolute = nullptr;
    QCheckBox* CheckBox_Selected_Fog_Relative = nullptr;

    // The mask stage shown on the mask page (1 or 2) and the working copy.
    int32_t MaskStage = 1;
    TZRL_SetParametersStatus NewSetParametersStatus;
    // The draw-order change typed since the last pass while the relative box
    // is ticked; added once to every selected command.
    int32_t DrawOrderRelativeChange = 0;

private:
    friend class TQuovantaObjectSetParametersCommandEditor;
    void FillLists(const TSetParametersDeviceLimits& Limits);
    void ShowStage(const TStageControls& C, int32_t Stage);
    void ReadStage(const TStageControls& C, int32_t Stage);
    bool Showing() const { return FShowing; }
    bool FShowing = false;
};

class TQuovantaObjectSetParametersCommandEditor : public TCustomSubTrackCommandEditor {
public:
    // The mask stage shown last (0 or 1), kept between openings.
    int32_t mMaskTextureStage = 0;
    // The device the limits are read from in place of the renderer's (set
    // by tests that show the editor on a device of their own).
    static void SetDeviceInfoOverride(std::optional<TSetParametersDeviceLimits> Limits);

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaObjectSetParametersEditor_DLG();
void Finalize_QuovantaObjectSetParametersEditor_DLG();

} // namespace marlith
