#pragma once

// The show-network client: a display PC following one server. The engine
// owns the connection settings, the command, file-stream and interactivity
// sockets, the state of the connection and the outgoing queue, and runs the
// client's idle cycle on the main thread. The client frame and tool window
// show it; the rest of the program asks its getters (from any thread)
// whether this PC follows a server.
//
// Received text goes to the interpreter slot; the steps of file
// synchronisation and of the live-clock synchronisation are slots as well.

#include "network/shownet/KTR_LAN_ClientHost.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QIODevice;
class QObject;

namespace marlith {

class TSimpleTCPClient;

inline constexpr const char* KTRLANClientSettingsSection = "KTR_LAN_CLIENT_Settings";
inline constexpr const char* KTRLANClientLogSource = "KTR-NET Client";
// An outgoing buffer beyond this many bytes means the server does not take
// what the client sends: the connection is reset.
inline constexpr int64_t KTRLANClientMaxSendBufferBytes = 4LL * 1024 * 1024;
// The largest file a server may announce unless the settings say otherwise.
inline constexpr int64_t KTRLANClientDefaultMaxDownloadMB = 64 * 1024;

class TKTRLANClientEngine {
public:
    TKTRLANClientEngine();
    ~TKTRLANClientEngine();
    TKTRLANClientEngine(const TKTRLANClientEngine&) = delete;
    TKTRLANClientEngine& operator=(const TKTRLANClientEngine&) = delete;

    // The installed host (nullptr: safe defaults). Not owned.
    void SetHost(TKTRLANClientHost* Host);
    TKTRLANClientHost& Host() const;

    // ----- slots -----
    // Hands newly received text of the command socket to the interpreter,
    // which cuts messages off FCurrentInputStr. Default: the text waits in
    // FCurrentInputStr (dropped when it outgrows the pending-input limit).
    using TTextSlot = std::function<void(TKTRLANClientEngine& Client, const QString& NewText)>;
    void SetProcessNewData(TTextSlot Slot) { FProcessNewData = std::move(Slot); }
    // The interactivity socket's text (ANSI); true when recognised.
    using TTriggerSlot = std::function<bool(TKTRLANClientEngine& Client, QString& Buffer)>;
    void SetProcessTriggerAndInteractivityData(TTriggerSlot Slot) { FProcessTrigger = std::move(Slot); }
    // The download-completion and file-synchronisation steps of the idle
    // pass (run while the idle depth is at most 1).
    using TIdleSlot = std::function<void(TKTRLANClientEngine& Client, int64_t IdleTime)>;
    void SetFileSynchronisationStep(TIdleSlot Slot) { FFileSyncStep = std::move(Slot); }
    // The live-clock sync request text for the 2-second pass (empty: none).
    using TLiveClockSlot = std::function<QString(bool InSlaveModeAndNotDisabledByServer)>;
    void SetLiveClockSyncRequest(TLiveClockSlot Slot) { FLiveClockSyncRequest = std::move(Slot); }
    // A file the server sent inside the command stream: the server's name
    // and exactly the announced bytes (acknowledged already). Default: the
    // bytes are dropped.
    using TFileInPlaceSlot = std::function<void(TKTRLANClientEngine& Client, const QString& Name, const QByteArray& Bytes)>;
    void SetFileInPlace(TFileInPlaceSlot Slot) { FFileInPlace = std::move(Slot); }

    // ----- settings and controls (main thread) -----
    QString HostText() const { return FHostText; }
    void SetHostText(const QString& Value) { FHostText = Value; }
    QString PortText() const { return FPortText; }
    void SetPortText(const QString& Value) { FPortText = Value; }
    QString ClientName() const { return FClientName; }
    void SetClientName(const QString& Value) { FClientName = Value; }
    QString DownloadPath() const { return FDownloadPath; }
    bool Enabled() const { return FEnabled.load(); }
    // The Enabled check box: both retry states 0 and both retry times now.
    void SetEnabled(bool Value);
    // Applies the host text: disconnects both sockets and gives them the
    // upper-case host.
    void ApplyHost();
    // Applies the port text: the command port (kept when the text is no
    // number or no port in 1..65534) and the stream port one above it.
    void ApplyPort();
    QString GroupCaption() const;

    // ----- lifecycle -----
    void Initialize();
    void DeInitialize();
    bool Initialized() const { return FInitialized; }
    bool DeInitialized() const { return FIsDEInitialized; }
    // One idle pass; IdleTime is the caller's program clock in ms.
    void IdleAction(int64_t IdleTime);

    // ----- getters (any thread) -----
    bool SocketConnected() const { return FSocketUp.load(); }
    bool Identified() const { return FSocketUp.load() && FIdentifiedA.load(); }
    bool IsConnectedAndInSlaveMode() const { return FEnabled.load() && FSocketUp.load(); }
    // Connected for more than 3000 ms of the program clock.
    bool IsConnectedAndInSlaveModeAndNotDisabledByServer() const;
    int PingTimeMS() const { return FPingTimeMS.load(); }
    int ServerToLocalPlaypositionDiff() const { return FServerToLocalPlaypositionDiffMS.load(); }
    int64_t ClientDelay() const { return FClientDelay.load(); }

    // ----- outgoing queue -----
    // Any thread: appends a message while connected, drops it otherwise.
    void SendCommandString(const QString& aCommandStr);
    // Main thread: hands the buffer to the socket (held while the socket
    // reports sending blocked); an oversized buffer resets the connection.
    void SendCommandString_Flush();
    // Any thread: queues a message for the next identified idle pass.
    void AddCommandToSendFromOtherThread(const QString& aCommandStr);
    void Send_ClientTrigger_End(int32_t Interactivity_ListID, int32_t Interactivity_ListIndex);
    void Request_SurfaceFont_TextData(int32_t Address);
    void Request_DevicesONOFFStatus();
    bool SendClientStatusInfoMessage(const QString& aMessage);

    // ----- identification (for the interpreter) -----
    // The server's identification answer carried PeerProtocolVersion.
    void IdentificationReceived(int PeerProtocolVersion);

    // ----- deferred label texts -----
    // The time of day, ": " and the text; logged with the client's source.
    void SetStatusCaption(const QString& Text);
    void SetServerToLocalTimeDiffCaption(const QString& Text);
    void SetDownloadInformationCaption(const QString& Text);
    void SetDownloadStatus(const QString& Text);
    // The pending text of a label when its tag is set (and clears the tag).
    bool TakeStatusCaption(QString& Text);
    bool TakeServerToLocalTimeDiffCaption(QString& Text);
    bool TakeDownloadInformationCaption(QString& Text);
    bool TakeDownloadStatus(QString& Text);

    // ----- sockets -----
    TSimpleTCPClient* CommandSocket() const { return KTRLAN_TCPClient.get(); }
    TSimpleTCPClient* StreamSocket() const { return KTRLAN_TCPClient_StreamTransfer.get(); }
    TSimpleTCPClient* InteractivitySocket() const { return KTRLAN_MulticastClient.get(); }

    // ----- state the interpreter and the other client steps share -----
    int FIdleCountUntilInitialisation = 5;
    std::atomic<int> IdleAction_Rekursion{0};
    int64_t NextIdleActionTime_UpdateStatus = 0;
    int64_t NextRestoreFullscreenTime = 0;
    int64_t NextUpdateCompleteStatusTime = 0;
    bool UpdateCompleteStatusTimeInProgress = false;
    int64_t FRequestCompleteStatusBaseTime = 0;
    int64_t ResynctoNormalSpeedTimeOut = 0;
    int64_t FTimeLastCommandReceivedOK = 0;
    int FMainSocketRetryConnection = 0;
    int64_t NextMainSocketRetryConnectionTime = 0;
    int64_t FMainSocketNextTimeOut = 0;
    int FDownloadFileSocketRetryConnection = 0;
    int64_t NextStreamingSocketRetryConnectionTime = 0;
    int64_t FStreamingSocketLastRead = 0;
    int FDownloadSocket_ConnectedCount = 0;
    // When to ask for the project name after a stream-socket connect.
    int64_t ForceRequestProjectNameTime = 0;
    int64_t FIdentifiedAtTime = 0;
    bool FSession_DataRequest_Needed = false;
    QString FSession_CurrentServer_SoftwareStartupTime;
    double FServerPlaybackRate = 1.0;
    QString FCurrentInputStr;
    QString FCurrentMulticastInputStr;
    bool FForceSendIsScreenReady = true;
    bool FIsScreenReady = false;
    std::atomic<bool> FNeeds_Request_DevicesONOFFStatus{false};
    int Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = 0;
    QString Actual_MultiheadConfigurationString;
    bool ChangeMultiheadConfig = false;
    QString FUsedMulticastIP;
    QString FUsedMulticastPort;
    QString ClientFilesUpdate_CurrentFileName;
    QStringList ClientFilesUpdate_FileList;
    // A blocking download is running (the identification watchdog waits).
    bool ReceiveFileFromServer_InProgress = false;
    std::atomic<int> FPingTimeMS{-1};
    std::atomic<int> FServerToLocalPlaypositionDiffMS{0};
    std::atomic<int64_t> FClientDelay{0};
    // The setting "AllowSetSystemClock": the client may set this computer's
    // clock to its server's (off unless the operator enables it).
    bool FAllowSetSystemClock = false;
    // The setting "MaxDownloadMB": a file the server announces above it is
    // refused, as is one above the download folder's free space.
    int64_t FMaxDownloadBytes = KTRLANClientDefaultMaxDownloadMB * 1024 * 1024;

private:
    void CommandSocketConnected();
    void CommandSocketDisconnected();
    void CommandSocketRead(QIODevice* Stream);
    void ConsumeCommandBytes(const QByteArray& Bytes);
    void ConsumeCommandBytesText(const QString& All, const QByteArray& Bytes, qsizetype Pos, bool Restored,
                                 qsizetype TextStart);
    void FinishFileInPlace();
    void DeliverCommandText(const QString& Text);
    void ResetCommandByteState();
    void InteractivityDataAvailable(int DataSize);
    void RunIdlePass(int64_t IdleTime);
    void RetryCommandSocket(int64_t IdleTime);
    void RetryStreamSocket(int64_t IdleTime);
    void DrainOtherThreadCommands();
    void Log(const QString& Text) const;
    static QString StatusLine(const QString& Text);

    TKTRLANClientHost* FHost = nullptr;
    TTextSlot FProcessNewData;
    TTriggerSlot FProcessTrigger;
    TIdleSlot FFileSyncStep;
    TLiveClockSlot FLiveClockSyncRequest;
    TFileInPlaceSlot FFileInPlace;

    std::unique_ptr<TSimpleTCPClient> KTRLAN_TCPClient;
    std::unique_ptr<TSimpleTCPClient> KTRLAN_TCPClient_StreamTransfer;
    std::unique_ptr<TSimpleTCPClient> KTRLAN_MulticastClient;

    QString FHostText;
    QString FPortText = QStringLiteral("47001");
    QString FClientName;
    QString FDownloadPath;
    std::atomic<bool> FEnabled{false};
    bool FInitialized = false;
    bool FIsDEInitialized = false;

    std::atomic<bool> FSocketUp{false};
    std::atomic<bool> FIdentifiedA{false};
    std::atomic<int64_t> FConnectedAtTime{0};
    // The odd byte of a read waits for its partner.
    bool FHasSingleReceivedByte = false;
    uint8_t FSingleReceivedAnsiChar = 0;
    // A file sent in place: the file's name, byte count, bytes still to
    // come (with the pad byte) and bytes got; then its end tag is due (the
    // start of an end tag cut by a read's end waits in FInPlaceCarry).
    QString FInPlaceName;
    int64_t FInPlaceCount = 0;
    int64_t FInPlaceRemaining = 0;
    QByteArray FInPlaceBytes;
    bool FInPlaceEndTagPending = false;
    QString FInPlaceCarry;

    // Outgoing text; lock order: the cross-thread list, then the buffer.
    std::recursive_mutex FCommandsFromOtherThreadsToSend_CS;
    QStringList FCommandsFromOtherThreadsToSend;
    std::recursive_mutex FSendCommandStr_CS;
    QString FSendCommandStr;

    // Deferred label texts.
    mutable std::mutex FCaptionLock;
    QString FLabel_Status_Caption, FLabel_ServerToLocalTimeDiffMS_Caption, FLabel_DownloadInformation_Caption,
        FLabel_DownloadStatus_Caption;
    bool FStatusTag = false, FTimeDiffTag = false, FDownloadInfoTag = false, FDownloadStatusTag = false;
};

// The client of this process (set by its window), nullptr when there is
// none; any thread may ask it. The main window answers the media manager's
// and the show model's client questions from it.
TKTRLANClientEngine* KTRLANClientInstance();
void SetKTRLANClientInstance(TKTRLANClientEngine* Client);
bool KTRLANClientIdentified();
bool KTRLANClientEnabled();

} // namespace marlith
