#pragma once

// The tool window "TCP/IP Server": listens for peers (TCP or UDP) and turns
// each line they send into remote commands, first through its inputs preset,
// else as remote-command text; sends text typed by the operator or by the
// remote commands to every peer and keeps a log.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace marlith {

class TKTR_TCPIP_TextPages;
class TSimpleTCPClient;
class TSimpleTCPServer;
class TTextLineCollector;
class TZRL_RemoteCommand_InputsPreset;

// The settings section and the log source of the window.
inline constexpr const char* KTRTCPIPServerSection = "KTR_TCPIP_Server";
inline constexpr const char* KTRTCPIPServerLogSource = "KTR-TCP/IP Server";

class TFormKTRTCPIPServer : public TFormKTRToolsWindow, public TRemoteCommandsTextSink {
    Q_OBJECT
public:
    // Manager: the remote commands it runs and whose presets it uses
    // (nullptr: the program's).
    explicit TFormKTRTCPIPServer(QWidget* Owner = nullptr, TZRL_RemoteCommands_Manager* Manager = nullptr);
    ~TFormKTRTCPIPServer() override;

    // Sends a text to every peer (a leading "[..]" list is read and ignored).
    void SendData(const QString& Data) override;
    void AddMessage(const QString& Message);
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    QString InputPresetName() const;
    void SetInputPresetName(const QString& Name);
    TZRL_RemoteCommand_InputsPreset* Local_InputsPreset() const;

    TSimpleTCPServer* Server() const { return SimpleTCPServer1; }
    TKTR_TCPIP_TextPages* Pages() const { return Pages_Content; }
    QWidget* BaseContent() const { return Panel_BaseContent; }

    QGroupBox* GroupBox_Server_Settings = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_ServerEnabled = nullptr;
    QCheckBox* CheckBox_ServerConnected = nullptr;
    QCheckBox* CheckBox_UDP = nullptr;
    // The listen address and the allowed peers (comma-separated; empty:
    // every peer), each applied when its edit is confirmed.
    QLineEdit* Edit_ListenAddress = nullptr;
    QLineEdit* Edit_AllowedPeers = nullptr;

    // Handlers of the controls (public for the window's tests).
    void Edit_PortExit();
    void CheckBox_UDPClick();
    void Edit_ListenAddressExit();
    void Edit_AllowedPeersExit();

private:
    void Initialize();
    void Refresh();
    void ClientRead(TSimpleTCPClient* Client, QIODevice* Stream);
    void RunLine(TSimpleTCPClient* Client, const QString& Line);
    bool PeerAllowed(const QString& Host) const;
    // Connections still open (one closed by this window stays listed until
    // the server stops listening).
    int LiveConnections() const;
    void LogError(const QString& Text);

    TZRL_RemoteCommands_Manager* FManager;
    QWidget* Panel_BaseContent = nullptr;
    TKTR_TCPIP_TextPages* Pages_Content = nullptr;
    TSimpleTCPServer* SimpleTCPServer1 = nullptr;
    bool FInitialized = false;
    int64_t NextIdleTime = 0;
    int64_t FLastIdleTime = 0;
    QString mLocalHostName;
    QString mLocalIP;
    int FSocketReadNr = 0;
    int FShownPort = -1;
    int FShownUDP = -1;
    int FShownConnections = -1;
    int FCaptionTag = 255;
    QString ColumnsFileName;
    QStringList FAllowedPeers;
    int FMaxConnections = 64;
    // The line buffer of each connection (key nullptr unused: datagrams
    // stand alone).
    QHash<TSimpleTCPClient*, std::shared_ptr<TTextLineCollector>> FLineBuffers;
};

} // namespace marlith
