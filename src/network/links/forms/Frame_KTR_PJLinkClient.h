#pragma once

// One projector client of the "PJLink Client" window: the connection
// settings, the PJLink page (status lines, command list, power and mute
// buttons), the sent data and log, and the inputs preset that turns
// received answers into remote commands. The protocol itself runs in the
// engine (TKTR_PJLinkClientCore). The password lives in the credentials
// file, never in the global settings.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace marlith {

class TKTR_PJLinkClientCore;
class TKTR_TCPIP_TextPages;
class TProjectorCredentials;
class TZRL_RemoteCommands_Manager;

class TFrame_KTR_PJLinkClient : public QWidget {
    Q_OBJECT
public:
    TFrame_KTR_PJLinkClient(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager,
                            const QString& FrameName = QStringLiteral("Frame_KTR_PJLinkClient"));
    ~TFrame_KTR_PJLinkClient() override;

    // Also names the settings section (name + "_Settings") and the column file.
    void SetFrameName(const QString& Name);
    QString SettingsSection() const { return STR_SECTION_KTR_PJLink_Client; }
    QString AddressStr() const;
    void SetAddressStr(const QString& Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Active() const;
    QString PJLinkName() const;
    bool PJlink() const { return FPJlink; }
    TKTR_PJLinkClientCore& Core() const { return *FCore; }
    // The credentials file used (tests point it into a temporary folder).
    void SetCredentials(std::unique_ptr<TProjectorCredentials> Credentials);

    void SendData(const QString& Data);
    void IdleAction(int64_t IdleTime);
    void FormWillBeClosed();
    void LoadSettings();
    void AddMessage(const QString& Message);
    void HintOutput(const QString& Text);
    // Puts the command of the selected list line into the send field and,
    // with Execute, sends it.
    void TakeCommandFromList(bool Execute);
    void SetPassword(const QString& Password);

    QPlainTextEdit* Memo_PJLink_Status = nullptr;
    QListWidget* ListBox_PJLink_Commands = nullptr;
    QPushButton* Button_PJLink_Power_ON = nullptr;
    QPushButton* Button_PJLink_Power_OFF = nullptr;
    QPushButton* Button_PJLink_Mute_A = nullptr;
    QPushButton* Button_PJLink_Mute_V = nullptr;
    QPushButton* Button_PJLink_Mute_AV = nullptr;
    QPushButton* Button_PJLink_unMute_A = nullptr;
    QPushButton* Button_PJLink_unMute_V = nullptr;
    QPushButton* Button_PJLink_UnMute_AV = nullptr;
    QPushButton* Button_RefreshStatus = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QLineEdit* Edit_PJLinkPassword = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    TKTR_TCPIP_TextPages* Pages_Content = nullptr;

private:
    void SendPair(const QString& Command, const QString& Query);
    void ApplyButtons(int PowerBold, int MuteBold);
    bool RunPresetInput(const QString& Text);

    std::unique_ptr<TKTR_PJLinkClientCore> FCore;
    std::unique_ptr<TProjectorCredentials> FCredentials;
    bool Initialized = false;
    bool FPJlink = true;
    QString STR_SECTION_KTR_PJLink_Client;
    QString ColumnsFileName;
    QString FLastProcessedInputString;
    QString FCurrentInputString;
};

} // namespace marlith
