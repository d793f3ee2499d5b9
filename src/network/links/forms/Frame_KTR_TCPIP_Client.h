#pragma once

// One TCP/IP client connection of the "TCP/IP Client" window: its settings,
// log, send history and inputs preset. An enabled client keeps trying to
// reach its host every 5 s; each line it receives runs as in the server
// window.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace marlith {

class TKTR_TCPIP_TextPages;
class TSimpleTCPClient;
class TTextLineCollector;
class TZRL_RemoteCommand_InputsPreset;
class TZRL_RemoteCommands_Manager;

class TFrame_KTR_TCPIPClient : public QWidget {
    Q_OBJECT
public:
    TFrame_KTR_TCPIPClient(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager,
                           const QString& FrameName = QStringLiteral("Frame_KTR_TCPIPClient"));
    ~TFrame_KTR_TCPIPClient() override;

    // Also names the settings section (name + "_Settings") and the column file.
    void SetFrameName(const QString& Name);
    QString SettingsSection() const { return STR_SECTION_KTR_TCPIP_Client; }
    QString ColumnsFile() const { return ColumnsFileName; }
    QString AddressStr() const { return FAddressStr; }
    void SetAddressStr(const QString& Value) { FAddressStr = Value; }

    // The client's AutoTryReconnect; setting a different value connects or
    // disconnects (throws without host).
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Active() const;
    QString InputPresetName();
    void SetInputPresetName(const QString& Name);
    TZRL_RemoteCommand_InputsPreset* Local_InputsPreset();

    void IdleAction(int64_t IdleTime);
    void FormWillBeClosed();
    void SendData(const QString& Data);
    void AddMessage(const QString& Message);
    void HintOutput(const QString& Text);
    void UpdateInputs();

    TSimpleTCPClient* Client() const { return SimpleTCPClient; }
    TKTR_TCPIP_TextPages* Pages() const { return Pages_Content; }

    QGroupBox* GroupBox_Client_Settings = nullptr;
    QComboBox* ComboBox_Host = nullptr;
    QLineEdit* Edit_Port = nullptr;
    QCheckBox* CheckBox_ClientEnabled = nullptr;
    QCheckBox* CheckBox_ClientConnected = nullptr;
    QCheckBox* CheckBox_UDP = nullptr;
    QWidget* Panel_BaseContent = nullptr;

    // Handlers of the controls.
    void CheckBox_ClientEnabledClick();
    void CheckBox_UDPClick();
    void ComboBox_HostExit();
    void Edit_PortExit();

private:
    void Initialize();
    void ClientRead(const QByteArray& Data);
    void RunLine(const QString& Line);

    TKTR_TCPIP_TextPages* Pages_Content = nullptr;
    TSimpleTCPClient* SimpleTCPClient = nullptr;
    std::unique_ptr<TTextLineCollector> FLineBuffer;
    bool Initialized = false;
    bool FDestroying = false;
    // The peer accepted the connection (OnConnected came).
    bool FEstablished = false;
    // "Enabled" was stored but no host: kept as stored when closing.
    bool FEnabledWithoutHost = false;
    QString mHostName;
    int64_t mNextReconnectionTime = 0;
    int FSocketReadNr = 0;
    int FShownPort = -1;
    int FShownUDP = -1;
    QString ColumnsFileName;
    QString STR_SECTION_KTR_TCPIP_Client;
    QString FAddressStr = QStringLiteral("0");
};

} // namespace marlith
