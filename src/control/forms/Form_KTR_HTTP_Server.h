#pragma once

// The tool window "KTR-Web Server": the web server's settings, its client
// and channel lists, the last 100 log lines and manual publishing.

#include "control/KTR_WebServer.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace marlith {

class TFormKTR_HTTP_Server : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    // Server: the engine (nullptr: one of its own on the program's managers).
    explicit TFormKTR_HTTP_Server(QWidget* Owner = nullptr, std::unique_ptr<TKTRWebServer> Server = nullptr);
    ~TFormKTR_HTTP_Server() override;

    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;

    bool IsInitialized() const { return FormIsInitialized; }
    TKTRWebServer& Server() { return *FServer; }
    TKTRWebCommands_Manager& KTRWebCommands_Manager() { return FServer->KTRWebCommands_Manager(); }
    TKTRWebControlStates_Manager& KTRWebControlStates_Manager() { return FServer->KTRWebControlStates_Manager(); }
    void KTRWebCommands_LastChangedTag_INC() { FServer->KTRWebCommands_LastChangedTag_INC(); }
    void ForceUpdate() { FServer->ForceUpdate(); }
    void AddDataToChannel_KTR_NET_Adapter(int32_t Address, const QString& Data) {
        FServer->AddDataToChannel_KTR_NET_Adapter(Address, Data);
    }

    void SpeedButton_SendMessage_PublishClick();
    void SpeedButton_SendMessage_BroadcastClick();
    // "Set password": stores the hash of the password edit's text and clears it.
    void Button_SetPasswordClick();

    QLineEdit* Edit_Port = nullptr;
    QLineEdit* Edit_Page = nullptr;
    QPushButton* Button_BrowsePage = nullptr;
    QLineEdit* Edit_ListenAddress = nullptr;
    QLineEdit* Edit_Password = nullptr;
    QPushButton* Button_SetPassword = nullptr;
    QCheckBox* CheckBox_Enabled = nullptr;
    QCheckBox* CheckBox_Active = nullptr;
    QCheckBox* CheckBox_Logging = nullptr;
    QCheckBox* CheckBox_Channels_LogOutput = nullptr;
    QTabWidget* PageControl = nullptr;
    QPlainTextEdit* scMemo_Log = nullptr;
    QPlainTextEdit* Memo_GlobalWebCommands = nullptr;
    QLineEdit* Edit_MessageText = nullptr;
    QLineEdit* Edit_Channel = nullptr;
    QPushButton* SpeedButton_SendMessage_Publish = nullptr;
    QPushButton* SpeedButton_SendMessage_Broadcast = nullptr;
    QListWidget* ListBox_ClientList = nullptr;
    QListWidget* ListBox_Channels = nullptr;

private:
    TKTRWebServerSettings SettingsFromControls() const;
    void ControlsFromSettings(const TKTRWebServerSettings& S);
    void RefreshListsAndCaption();

    std::unique_ptr<TKTRWebServer> FServer;
    bool FormIsInitialized = false;
    bool FListsDirty = true;
    int64_t FLastFlush = 0;
    QStringList FPendingLines;
};

} // namespace marlith
