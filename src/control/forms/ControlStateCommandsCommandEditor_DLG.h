#pragma once

// The editor of the control track's control-state command: its channel, its
// identification (ID text and colour) and the command text it carries to
// the web clients.

#include "editors/forms/CustomCommandEditor_DLG.h"

class QPlainTextEdit;
class QSpinBox;

namespace marlith {

class TFrame_KTR_ColorBox;

class TForm_ControlStateCommandsCommandEditor_DLG : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_ControlStateCommandsCommandEditor_DLG(QWidget* Owner = nullptr);

    QWidget* TabSheet_KTRWevCommands = nullptr;
    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Channel = nullptr;
    QLineEdit* Edit_ControlState_ID = nullptr;
    TFrame_KTR_ColorBox* Frame_KTR_ColorBox_ControlState_Color = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Identification = nullptr;
    QPlainTextEdit* Memo_ControlState_Command = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Command = nullptr;
    // The identification as loaded from the edited command: the other
    // selected commands take only what the operator changed of it.
    QString LoadedID;
    uint32_t LoadedColor = 0;
};

namespace controlstate {

// Registered under the editor table's name for control-state commands.
class TQuovantaGlobalWebCommandsCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

} // namespace controlstate

void Initialize_ControlStateCommandsCommandEditor_DLG();
void Finalize_ControlStateCommandsCommandEditor_DLG();

} // namespace marlith
