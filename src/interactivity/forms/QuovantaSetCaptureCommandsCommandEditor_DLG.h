#pragma once

// The editor of the global track's capture-input command: the list's number
// of variables and its zero-on-activation switch, and one element frame per
// capture-input command, one below the other. Element frames mark
// themselves changed when a box is left, a box clicked or a choice made;
// only marked frames are written back, and frames marked for deletion are
// removed from the list on the next write-back.

#include "editors/forms/CustomCommandEditor_DLG.h"

#include <QStringList>

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;

namespace marlith {

class TZRL_CaptureInputCommand;
class TZRL_CaptureInputCommandList;
class TQuovantaSetCaptureCommandsCommandEditor;

inline constexpr const char* QuovantaSetCaptureCommandsEditorName = "TQuovantaSetCaptureCommandsCommandEditor";

class TFrame_QuovantaSetCaptureCommands_ElementEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_QuovantaSetCaptureCommands_ElementEditor(QWidget* Owner);

    void AssignElement(int32_t Number, TZRL_CaptureInputCommand* Element);
    // Reads the boxes into the assigned command in the stored order. Each
    // box is read by itself: a text that is no number leaves its own field
    // as it was, the box shows that value again and the refusal is noted in
    // Refused(); the other boxes are taken. False when a text was refused.
    bool Element_DoUpdate();
    // The refusals of the last Element_DoUpdate, one line each.
    const QStringList& Refused() const { return FRefused; }
    void Element_SetNeedsUpdate() { FContentChanged = true; }
    // Reading clears the mark.
    bool ContentChanged();
    bool MarkedForDeletion() const { return FMarkedForDeletion; }
    void MI_DeletethiselementClick() { FMarkedForDeletion = true; }
    TZRL_CaptureInputCommand* Assigned_Element() const { return FAssigned_Element; }
    QString Caption() const;

    QGroupBox* GroupBox_ElementContent = nullptr;
    QLineEdit* MouseUpDownEdit_ID = nullptr;
    QLineEdit* MouseUpDownEdit_MinPixels = nullptr;
    QLineEdit* MouseUpDownEdit_MaxPixels = nullptr;
    QLineEdit* MouseUpDownEdit_Position_X = nullptr;
    QLineEdit* MouseUpDownEdit_Position_Y = nullptr;
    QLineEdit* MouseUpDownEdit_Position_Radius_X = nullptr;
    QLineEdit* MouseUpDownEdit_Position_Radius_Y = nullptr;
    QLineEdit* MouseUpDownEdit_MinSize_X = nullptr;
    QLineEdit* MouseUpDownEdit_MinSize_Y = nullptr;
    QLineEdit* MouseUpDownEdit_MaxSize_X = nullptr;
    QLineEdit* MouseUpDownEdit_MaxSize_Y = nullptr;
    QLineEdit* MouseUpDownEdit_Lifetime = nullptr;
    QLineEdit* MouseUpDownEdit_Input_AreaMin_x = nullptr;
    QLineEdit* MouseUpDownEdit_Input_AreaMin_y = nullptr;
    QLineEdit* MouseUpDownEdit_Input_AreaMax_x = nullptr;
    QLineEdit* MouseUpDownEdit_Input_AreaMax_y = nullptr;
    QCheckBox* CheckBox_Reassignable = nullptr;
    QCheckBox* CheckBox_IgnoreInputAge = nullptr;
    QLineEdit* MouseUpDownEdit_Command_Address = nullptr;
    QLineEdit* MouseUpDownEdit_Command_InputVarToAdd = nullptr;
    QLineEdit* MouseUpDownEdit_Command_InputVarMax = nullptr;
    QComboBox* ComboBox_Command_InputVarOp = nullptr;
    QLineEdit* MouseUpDownEdit_Command_ResultVar = nullptr;
    QLineEdit* MouseUpDownEdit_Command_ResultVarToAdd = nullptr;
    QLineEdit* Edit_Trigger_ExecuteCommands = nullptr;
    QLineEdit* Edit_Trigger_ExecuteCommandsAtLifeEnd = nullptr;
    QCheckBox* CheckBox_Trigger = nullptr;
    QLineEdit* MouseUpDownEdit_Trigger_Offset = nullptr;
    QLineEdit* MouseUpDownEdit_Trigger_ReTriggerDelay = nullptr;
    QCheckBox* CheckBox_StopTrigger = nullptr;
    QLineEdit* MouseUpDownEdit_StopTrigger_Delay = nullptr;
    QLineEdit* MouseUpDownEdit_StopTrigger_FadeOut = nullptr;
    QComboBox* ComboBox_MotionInputCommandType = nullptr;
    QComboBox* ComboBox_MotionOutputCommandType = nullptr;
    QComboBox* ComboBox_InteractivityValueCalcType = nullptr;
    QLineEdit* MouseUpDownEdit_MotionCommandOffsetMS = nullptr;
    QLineEdit* MouseUpDownEdit_MotionOffsetX = nullptr;
    QLineEdit* MouseUpDownEdit_MotionOffsetY = nullptr;
    QLineEdit* MouseUpDownEdit_MotionFactorX = nullptr;
    QLineEdit* MouseUpDownEdit_MotionFactorY = nullptr;
    QLineEdit* MouseUpDownEdit_MotionFactorOffsetX = nullptr;
    QLineEdit* MouseUpDownEdit_MotionFactorOffsetY = nullptr;
    QCheckBox* CheckBox_Selected_Element = nullptr;

private:
    bool FContentChanged = false;
    bool FMarkedForDeletion = false;
    TZRL_CaptureInputCommand* FAssigned_Element = nullptr;
    QStringList FRefused;
};

class TForm_QuovantaSetCaptureCommandsCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_QuovantaSetCaptureCommandsCommandEditor(QWidget* Owner = nullptr);
    ~TForm_QuovantaSetCaptureCommandsCommandEditor() override;
    void AfterUpdateToCommands() override;

    void RebuildElementFrames();
    void AddElementFrame(int32_t Index);
    void Button_Add_ElementClick() { AddElementCommandTriggered = true; }
    void Button_ResetDynamicDataClick();
    void Button_ZeroClick();
    void MouseUpDownEdit_NumVariablesExit();
    void CheckBox_ZEROVarsOnActivationClick();

    QLineEdit* MouseUpDownEdit_NumVariables = nullptr;
    QPushButton* Button_Add_Element = nullptr;
    QPushButton* Button_ResetDynamicData = nullptr;
    QCheckBox* CheckBox_ZEROVarsOnActivation = nullptr;
    QPushButton* Button_Zero = nullptr;
    QScrollArea* ZRL_TransparentScrollBox_CaptureCommandsList = nullptr;
    QWidget* ZRL_TransparentPanel_SetCaptureCommandsList_FramesParent = nullptr;

    TQuovantaSetCaptureCommandsCommandEditor* Assigned_Editor = nullptr;
    TZRL_CaptureInputCommandList* Assigned_CaptureInputCommandList = nullptr;
    int32_t NextInteractivityFrameNameNr = 0;
    std::vector<TFrame_QuovantaSetCaptureCommands_ElementEditor*> CaptureInputCommandsFrames;
    bool AddElementCommandTriggered = false;
    int32_t mInteractivityCommandsFrames_Height = 100;
    // The pending values the write-back compares with the list.
    int32_t NumVariables_Tag = 0;
    bool ZeroVars_Tag = false;
};

class TQuovantaSetCaptureCommandsCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaSetCaptureCommandsCommandEditor_DLG();
void Finalize_QuovantaSetCaptureCommandsCommandEditor_DLG();

} // namespace marlith
