#pragma once

// The show-network server: the master side that display PCs follow. The
// engine owns the command server and the file-transfer server (command port
// + 1), the list of defined clients and the item of this computer's own
// screen; it accepts, matches and drops the clients' connections, hands
// their text to each client's reader, runs every client's regular pass from
// its idle action and tells the clients what the master does (the
// broadcasts). The server frame and tool window show it.
//
// Main thread only: the socket components deliver their events on the
// thread that created them.

#include "core/Global_StartupManager.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/LiveStreamBaseTime.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_ServerHost.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QString>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <vector>

namespace marlith {

class TKTRLANServerClientsList;
class TKTRLANServerClientsListItem;

// The address the servers listen on until the operator names another.
inline constexpr const char* KTRLANServerDefaultBindAddress = "127.0.0.1";
inline constexpr const char* KTRLANServerSettingsSection = "KTR_LAN_SERVER_Settings";
inline constexpr const char* KTRLANServerLogSource = "KTR-NET Server";
// The default chunk of a file upload and the file-transfer send buffer.
inline constexpr int KTRLANServerDefaultUploadBuffer = 524288;

class TKTRLANServerEngine {
public:
    TKTRLANServerEngine();
    ~TKTRLANServerEngine();
    TKTRLANServerEngine(const TKTRLANServerEngine&) = delete;
    TKTRLANServerEngine& operator=(const TKTRLANServerEngine&) = delete;

    // The installed host (nullptr: safe defaults). Not owned.
    void SetHost(TKTRLANServerHost* Host);
    TKTRLANServerHost& Host() const;

    // ----- lifecycle -----
    // Creates the client list and the own-screen item, reads the settings
    // and applies the port; listening follows the Enabled setting.
    void Initialize();
    // Stops listening and keeps the settings.
    void DeInitialize();
    bool Initialized() const { return FInitialized; }
    bool DeInitialized() const { return FIsDEInitialized; }
    // One idle pass; IdleTime is the program clock in ms.
    void IdleAction(int64_t IdleTime);

    // ----- settings -----
    bool Enabled() const { return FEnabled; }
    // The Enabled check box: the servers listen while it is checked.
    void SetEnabled(bool Value);
    // The port box: command port, file-transfer port one above it and the
    // capture server two above. A text that is no number, or a port outside
    // 1..65533 (the two above would be no ports), keeps the ports.
    QString PortText() const { return FPortText; }
    bool SetPortText(const QString& Value);
    uint16_t CommandPort() const;
    uint16_t StreamPort() const;
    // The local IPv4 address the servers listen on: 127.0.0.1 unless the
    // operator names another, "0.0.0.0" for every interface (as display PCs
    // elsewhere on the network need). An empty text gives 127.0.0.1.
    QString BindAddress() const { return FBindAddress; }
    void SetBindAddress(const QString& Value);
    // The own host as clients see it: the text set here, else the bind
    // address when the servers listen on one address, else this computer's
    // address. Broadcasts skip clients whose host equals it.
    QString HostText() const;
    void SetHostText(const QString& Value) { FHostText = Value; }
    int StartSyncOffsetTime() const { return FStartSyncOffsetTime; }
    void SetStartSyncOffsetTime(int Value);
    int Buffersize_DataUploads() const { return FBuffersize_DataUploads; }
    void SetBuffersize_DataUploads(int Value);
    // The upload buffer box (kilobytes): a number below 1 gives 1 KB, text
    // that is no number keeps the current value.
    void SetBuffersizeKBText(const QString& Text);
    // NET editing on the server ("NET Editing" check box).
    bool KTRNET_LiveEditing() const { return FLiveEditing; }
    void SetKTRNET_LiveEditing(bool Value) { FLiveEditing = Value; }
    // "Trust display PCs that join by themselves" (default off): files,
    // shared editing and media sync go to every client, not only to those
    // the operator enabled in their rows.
    bool TrustSelfJoinedClients() const { return FTrustSelfJoinedClients; }
    void SetTrustSelfJoinedClients(bool Value) { FTrustSelfJoinedClients = Value; }

    // ----- the local screen -----
    // "Multihead:" (the server's preset on this screen), "ALL heads",
    // "Simulate" and "Preview mode"; they act while the server is enabled
    // and are applied by the idle pass.
    bool LocalMultihead() const { return FLocalMultihead; }
    void SetLocalMultihead(bool Value);
    bool LocalAllHeads() const { return FLocalAllHeads; }
    void SetLocalAllHeads(bool Value);
    bool LocalSimulate() const { return FLocalSimulate; }
    void SetLocalSimulate(bool Value);
    bool LocalPreviewMode() const { return FLocalPreviewMode; }
    void SetLocalPreviewMode(bool Value);
    // Enabled and "Multihead:" checked.
    bool LocalScreen_SimulateMode() const { return FEnabled && FLocalMultihead; }
    // Enabled and "Preview mode" checked.
    bool LocalScreen_PreviewMode() const { return FEnabled && FLocalPreviewMode; }
    // What this screen is to show now (the own-screen heads from the
    // private item).
    TKTRLANServerLocalScreen LocalScreen() const;
    const TKTRLANServerLocalScreen& AppliedLocalScreen() const { return FAppliedLocalScreen; }

    // ----- clients -----
    TKTRLANServerClientsList* DefinedClients() const { return FDefinedClients.get(); }
    TKTRLANServerClientsListItem* PrivateClient() const { return FPrivateClient.get(); }
    // The list item of a connection (StreamServer: of the file-transfer
    // server); a connection that matches none makes the list add one, and
    // the result is false.
    bool FindListItemForClient(TKTRLANServerClientsListItem*& Item, TSimpleTCPClient* Connection,
                               bool StreamServer);
    void ResetClientRowDisplay(TKTRLANServerClientsListItem* Item, const QString& InfoText = QString());
    // Recomputes the counters.
    void UpdateClientsStatus();
    int ClientsConnected() const { return FClientsConnected; }
    int ClientsIdentified() const { return FClientsIdentified; }
    bool IsAnyClientConnected() const { return FEnabled && FClientsConnected > 0; }
    void Button_Client_Add();
    void DeleteSelectedClients();
    // Switches listening off on both servers (the idle pass resumes it).
    void ForceSocketReset();

    // ----- status line -----
    void SetStatusText(const QString& Text) { FStatusText = Text; }
    QString GetStatusText() const { return FStatusText; }
    // "host:port" of a connection.
    static QString ClientAddressText(TSimpleTCPClient* Connection);

    // ----- broadcasts -----
    void Send_PlayPosition(int64_t PlayPosition);
    void Send_NewPlaybackStatus(TMediaStatus Status, bool UseStartSyncOffsetTime);
    void Send_PlaybackRate(float PlaybackRate);
    void Send_BlackScreenMode(bool BlackScreenOn, int64_t ActualFadeTime);
    void Send_CloseProject(const QString& ProjectName);
    bool Send_CommandStrToClients(const QString& CommandStr);
    bool Send_SurfaceFont_TextData(int Address, const QString& TextData);
    void SendGlobalColorManagementStatus();
    void Send_ExitProgram();
    void Send_SystemPowerOFF();
    void SendCommandStringToOtherClients(const QString& CommandStr, TSimpleTCPClient* ExceptConnection);
    // The state of a loop player of this computer, so that the clients'
    // players of the same address follow it.
    void Send_LiveStreamBaseTime(const TKTRNETLiveStreamBaseTime& State);
    // An input of a value object of this computer, and the object's fade
    // state after it, for the clients' objects of the same destination and
    // address (passed on to every client).
    void Send_Interactivity_InputData(int32_t ProcessingDestination, int32_t DestAddress, int64_t StartPos,
                                      int64_t Offset, const std::vector<float>& Values,
                                      const std::vector<bool>& ValuesInUse,
                                      TZRL_InteractivityValueCalcType ValueCalcType, float AddToValuesMultiplicator,
                                      int64_t FadeInTime, int64_t ExistsTime, int64_t FadeOutTime,
                                      bool CompleteOverride);
    void Send_Interactivity_InputLiveCorrectionData(int32_t ProcessingDestination, int32_t DestAddress,
                                                    int64_t StartPos, int64_t Offset,
                                                    const std::vector<TZRL_InteractivityValueData>& ValueData);
    // One client at a time broadcasts the live stream of a player address:
    // another is refused until the first has been silent for 6000 ms. An
    // address no loop player has (outside 0..299) is refused.
    bool LiveStreamSenderAccepted(int Address, const QString& ClientHost, int64_t Now);

    // ----- freeze screen and shared editing -----
    // An identified client has not reported a ready screen (false while the
    // server does not listen).
    bool AnyClientScreenBusy() const;
    void BeginFreezeScreen(int TimeOutMS, int FadeDurationMS);
    void EndFreezeScreen(int FadeDurationMS);
    // An editing step's undo file goes to the clients that share editing.
    void Undo_Merken(const QString& AFileName, bool IsBeforeAction, bool ExecuteOnClientsIfBehindAction);
    void Undo_RestoreState();
    // The clients step their project to the server's undo state.
    void Undo_Execute(int NewUndoCount, int NewEndungsIndex, int NrEditings,
                      bool ForceClientToDownloadLastFile);

    // ----- following the media manager -----
    // The master's state of this pass: a changed status or rate is
    // broadcast, and so is the position with a changed status or while not
    // playing.
    void FollowMediaState(const TKTRNETMediaState& State);

    // ----- uploads and forced updates -----
    // One step of the upload of DateiName to Client; true when it ended
    // (completed or the file was not found).
    bool Send_FileToClient(TKTRLANServerClientsListItem* Client, const QString& DateiName);
    bool Send_FileToClient_InProgress() const { return FSend_FileToClient_InProgress; }
    void ForceReloadObjectsToAllClients();
    void ForceUpdateCurrentProjectFilesToClients();
    void ForceUpdateDevicesONOFFStatus();
    void ForceUpdateFileToClients(const QString& aFileName);
    void ForceUpdateGlobalColorManagementStatus();
    void ForceUpdateMultiheadPreset();
    // A warp or soft-edge mask file that changed goes, in place on the
    // command connection, to each identified client one of whose heads in
    // the current preset uses it (names compared without folder and
    // extension, case-insensitive); once per client. Nothing while the
    // server does not listen.
    void ForceUpdateWarpFileToClientsUsingIt(const QString& aFileName);
    void ForceUpdateSoftedgeMaskFileToClientsUsingIt(const QString& aFileName);

    // ----- capture server -----
    // The capture server's connection (command port + 2) and its UDP blob
    // reports: processed only while enabled and a capture client is
    // connected.
    bool CaptureServerEnabled() const { return FCaptureServerEnabled; }
    // The address of the capture client (default 127.0.0.1): the capture
    // port accepts only its connections and the UDP socket only its data.
    QString CaptureClientAddress() const { return FCaptureClientAddress; }
    void SetCaptureClientAddress(const QString& Value) { FCaptureClientAddress = Value.trimmed(); }
    bool CaptureClientAllowed(const QString& Host) const;
    void SetCaptureServerEnabled(bool Value) { FCaptureServerEnabled = Value; }
    bool CaptureServerConnected() const;
    // Receives the waiting datagrams and applies their capture frames
    // (main thread), at most FMotionCaptureDatagramsPerRound of them: the
    // rest get a notification of their own, so a flood of datagrams (from
    // any sender) cannot hold the main thread. Always false.
    bool ReceiveAndProcessDataFromMotionCaptureSocket(int FrameNr);
    // Several frames of the capture server's most blobs (64 a frame).
    int FMotionCaptureDatagramsPerRound = 256;
    // The input time-out: after this many ms without capture input (0 or
    // less: never) the commands run once, when enabled.
    int64_t FCaptureServerTime_TimeOut_Exec = 0;
    bool FCaptureInputTimeOut_Enabled = false;
    QString FExecuteOnInputTimeOut;
    int64_t FCaptureServerTime_LastInput = 0;
    int64_t FCaptureServerTime_TimeOut_Actual = 0;
    int64_t FCaptureServerTime_TimeOut_Last = 0;
    QString FCaptureServerInputStr;
    QString FUsedMotionCaptureIP;
    QString FUsedMotionCapturePort;
    int64_t NextAllowedEnableListenTimeMotionCapture = 0;

    // ----- sockets -----
    TSimpleTCPServer* CommandServer() const { return KTRLAN_TCPServer.get(); }
    TSimpleTCPServer* StreamServer() const { return KTRLAN_TCPServer_StreamTransfer.get(); }
    TSimpleTCPServer* CaptureConnectServer() const { return SimpleTCPServer_MotionCaptureConnect.get(); }
    TSimpleTCPClient* MotionCaptureSocket() const { return FMotionCaptureSocket.get(); }

    // ----- state the clients' passes share -----
    int64_t NextUpdateClientsStatusTime = 0;
    int64_t NextClientIdleActionTime = 0;
    int64_t NextAllowedEnableListenTime = 0;
    int64_t NextAllowedEnableListenTimeStreamTransfer = 0;
    uint32_t UpdateStatusCounter = 0;
    bool NeedsUpdateMultiheadConfiguration = true;
    bool NeedsUpdateLocalMultiheadConfiguration = false;
    // Told of each client item just before it is freed (its row in the
    // window must not outlive it).
    std::function<void(const TKTRLANServerClientsListItem*)> OnClientItemGoing;
    bool NeedsUpdateGlobalColorManagementStatus = true;
    QString FUsedMulticastIP;
    QString FUsedMulticastPort;
    int ErrorCode = 0;
    QString ErrorMsg;

    void Log(const QString& Text) const;
    // Time of day, ": " and the text.
    static QString StatusLine(const QString& Text);

private:
    void CommandAccept(TSimpleTCPClient* Client, bool& Accept);
    void CommandConnected(TSimpleTCPClient* Client);
    void CommandDisconnected(TSimpleTCPClient* Client);
    void CommandRead(TSimpleTCPClient* Client, QIODevice* Stream);
    void CommandError(TSocket Socket, int Code, const QString& Message);
    void StreamConnected(TSimpleTCPClient* Client);
    void StreamDisconnected(TSimpleTCPClient* Client);
    void StreamError(TSocket Socket, int Code, const QString& Message);
    void ClientConnectionDestroyed(TSimpleTCPClient* Client);
    void CaptureConnected(TSimpleTCPClient* Client);
    void CaptureDisconnected(TSimpleTCPClient* Client);
    void CaptureRead(TSimpleTCPClient* Client, QIODevice* Stream);
    void CaptureError(TSocket Socket, const QString& Message);
    void CaptureIdleStep(int64_t IdleTime);
    void CaptureConnectionChanged(TSimpleTCPClient* Client, const QString& What);
    void OpenMotionCaptureSocket();
    void ApplyListening(int64_t Now);
    static void CloseConnectionLater(TSimpleTCPServer* Server, TSocket Socket);
    void RunIdlePass(int64_t IdleTime);
    // The clients that get a broadcast.
    template <typename F> void ForEachReceiver(F&& Each);
    void SendOrderToEveryone(const QString& What, const QString& Order);
    // The receivers of shared editing (same project, NET editing).
    template <typename F> void ForEachEditingReceiver(F&& Each);
    bool BroadcastGateOpen() const { return FClientsConnected > 0 && FEnabled; }

    TKTRLANServerHost* FHost = nullptr;
    std::unique_ptr<TSimpleTCPServer> KTRLAN_TCPServer;
    std::unique_ptr<TSimpleTCPServer> KTRLAN_TCPServer_StreamTransfer;
    std::unique_ptr<TSimpleTCPServer> SimpleTCPServer_MotionCaptureConnect;
    std::unique_ptr<TSimpleTCPClient> FMotionCaptureSocket;
    struct TCaptureInput {
        nethelp::TUTF16LEStreamDecoder Decoder;
        QString Text;
    };
    std::map<TSimpleTCPClient*, TCaptureInput> FCaptureInput;
    int64_t NextAllowedOpenMotionCaptureSocket = 0;
    int FMotionCaptureFrameNr = 0;
    bool FCaptureServerEnabled = false;
    QString FCaptureClientAddress = QStringLiteral("127.0.0.1");
    std::unique_ptr<TKTRLANServerClientsList> FDefinedClients;
    std::unique_ptr<TKTRLANServerClientsListItem> FPrivateClient;

    bool FLocalMultihead = false;
    bool FLocalAllHeads = false;
    bool FLocalSimulate = false;
    bool FLocalPreviewMode = false;
    TKTRLANServerLocalScreen FAppliedLocalScreen;
    void ApplyLocalScreen();

    bool FInitialized = false;
    bool FIsDEInitialized = false;
    bool FEnabled = false;
    bool FLiveEditing = false;
    bool FTrustSelfJoinedClients = false;
    bool IdleAction_Rekursion = false;
    bool FSend_FileToClient_InProgress = false;
    // Refusing peers beyond the unheard rows (logged once until one is taken).
    bool FRefusingUnheard = false;
    // The same for peers beyond the bound of rows that joined by themselves.
    bool FRefusingSelfJoined = false;
    // The last FindListItemForClient made no row because of that bound.
    bool FRowRefused = false;
    QString FPortText = QStringLiteral("47001");
    QString FBindAddress = QString::fromLatin1(KTRLANServerDefaultBindAddress);
    QString FHostText;
    QString FStatusText = QStringLiteral("OK");
    int FStartSyncOffsetTime = 0;
    int FBuffersize_DataUploads = KTRLANServerDefaultUploadBuffer;
    int FClientsConnected = 0;
    int FClientsIdentified = 0;
    int FClientsEnabled = 0;
    struct TLiveStreamSender {
        QString Host;
        int64_t LastTime = 0;
    };
    std::map<int, TLiveStreamSender> FLiveStreamSenders;
    bool FHasFollowedState = false;
    TKTRNETMediaState FFollowedState;
};

} // namespace marlith
