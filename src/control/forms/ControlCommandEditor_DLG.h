#pragma once

// The editor of a control marker: channel, ID and its colour, the web
// client command, the freeze-screen settings, the actions when the locator
// passes the marker either way, the commands run on a jump here, and the
// start and jump-away settings. The controls themselves are the working
// copy: each update pass compares them with every command to update.

#include "editors/forms/CustomCommandEditor_DLG.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QSpinBox;

namespace marlith {

class TFrame_KTR_ColorBox;

class TForm_ControlCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT
public:
    explicit TForm_ControlCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;

    // Appends the chosen remote command's base text to a memo on a new line
    // (or replaces an empty or single-blank text).
    void InsertRemoteCommandToEditText(QPlainTextEdit* Memo);
    // Asks the operator for a remote command; its base text, empty when
    // none was chosen. The interpreter's command menu by default.
    std::function<QString()> ChooseRemoteCommand;
    // A time spin stepped up from -1 lands on 0.
    void SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* Sender, int OldValue);

    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_Channel = nullptr;
    QCheckBox* CheckBox_Selected_ID = nullptr;
    QLineEdit* Edit_ID = nullptr;
    TFrame_KTR_ColorBox* Frame_KTR_ColorBox_ID_Color = nullptr;
    QCheckBox* CheckBox_Selected_WebClientCommand = nullptr;
    QPlainTextEdit* scMemo_WebClientCommand = nullptr;
    QComboBox* ComboBox_FreezeScreen_Enabled = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_Enabled = nullptr;
    QComboBox* ComboBox_FreezeScreen_Mode = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_Mode = nullptr;
    QSpinBox* SpinEdit_FreezeScreen_FadeTime = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_FadeTime = nullptr;
    QSpinBox* SpinEdit_FreezeScreen_StandTime = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_StandTime = nullptr;
    QComboBox* ComboBox_Action_Vorwards = nullptr;
    QCheckBox* CheckBox_Selected_Action_Vorwards = nullptr;
    QGroupBox* GroupBox_GotoID_Vorwards = nullptr;
    QCheckBox* CheckBox_Selected_GotoID_Vorwards = nullptr;
    QPlainTextEdit* scMemo_GotoID_Vorwards = nullptr;
    QComboBox* ComboBox_Action_Backwards = nullptr;
    QCheckBox* CheckBox_Selected_Action_Backwards = nullptr;
    QGroupBox* GroupBox_GotoID_Backwards = nullptr;
    QCheckBox* CheckBox_Selected_GotoID_Backwards = nullptr;
    QPlainTextEdit* scMemo_GotoID_Backwards = nullptr;
    QCheckBox* CheckBox_Selected_OnJumpHereExecuteCommand = nullptr;
    QPlainTextEdit* scMemo_OnJumpHereExecuteCommand = nullptr;
    QCheckBox* CheckBox_Selected_OnContinueFromHere = nullptr;
    QCheckBox* CheckBox_OnContinue_SyncToVideoEnd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address = nullptr;
    QCheckBox* CheckBox_OnContinue_WaitUntilReady = nullptr;
    QCheckBox* CheckBox_Selected_OnJumpFromHere = nullptr;
    QCheckBox* CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address = nullptr;
    // The ID and its colour as loaded from the edited command: the other
    // selected commands take only what the operator changed of them.
    QString LoadedID;
    uint32_t LoadedIDColor = 0;
    // The continue and jump-away settings as loaded, likewise.
    struct TLoadedJumps {
        bool WaitReady = false;
        bool SyncContinue = false;
        int32_t ContinueAddress = -1;
        bool SyncGoto = false;
        int32_t GotoAddress = -1;
    } LoadedJumps;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

class TControlCommandEditor : public TCustomCommandEditor {
public:
    int32_t mPageIndex_PageControl_Action = 0;

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

// A colour as the undo texts write it: "$" and eight hexadecimal digits.
QString ControlEditorColorText(uint32_t Color);

void Initialize_ControlCommandEditor_DLG();
void Finalize_ControlCommandEditor_DLG();

} // namespace marlith
