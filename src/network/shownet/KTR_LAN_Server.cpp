/*
 * Runs the server side of the show network on three TCP servers, for commands, file transfers and
 * the capture client, and on a UDP socket for capture reports. Socket events look up or create the
 * client's row in FDefinedClients, and the row then handles what its connection brings. Initialize
 * has to come before IdleAction, whose passes reopen closed listeners, follow the media state,
 * work off the NeedsUpdate flags and let the rows act. A socket error closes a listener and sets a
 * NextAllowed time, which ApplyListening waits for before it tries again.
 */
#include "network/shownet/KTR_LAN_Server.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/Network_TextHelpers.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"

#include <QFileInfo>
#include <QStringList>
#include <QHostAddress>
#include <QIODevice>
#include <QMetaObject>
#include <QLocale>
#include <QPointer>
#include <QTime>
#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// The fallback host is created on first use and lives until the program ends, so Host() can return
// a reference even before SetHost was called.
TKTRLANServerHost& KTRLANServerDefaultHost() {
    static TKTRLANServerHost host;
    return host;
}

// The socket exception carries its text as a QString, which is taken as it is. Other exceptions
// offer just bytes from what(), read as UTF-8.
QString KTRLANServerExceptionText(const std::exception& e) {
    if (const auto* s = dynamic_cast<const ESimpleTCPClientException*>(&e))
        return s->Message();
    return QString::fromUtf8(e.what());
}

// A warp or mask name as the presets compare it: the bare name without
// folder and extension.
QString PresetFileKey(const QString& Name) {
    // completeBaseName drops the folder and the last extension alone: "masks/left.v2.png" becomes
    // "left.v2".
    return QFileInfo(Name.trimmed()).completeBaseName();
}

// Key must already have gone through PresetFileKey, while Name is the raw preset entry. An empty
// side never matches, so a head without a mask or warp name is not taken for a user of the file.
bool SamePresetFile(const QString& Key, const QString& Name) {
    return !Key.isEmpty() && !Name.trimmed().isEmpty() &&
           PresetFileKey(Name).compare(Key, Qt::CaseInsensitive) == 0;
}

// True travels as "-1", the same form the device-status fields use.
QString SrvBoolText(bool Value) {
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

// The constructor creates and wires the sockets but opens none of them. Listening starts in
// ApplyListening, once Initialize has read the settings and the server is enabled. The ports 6000
// to 6002 set here are start values that SetPortText replaces.
TKTRLANServerEngine::TKTRLANServerEngine()
    : KTRLAN_TCPServer(std::make_unique<TSimpleTCPServer>()),
      KTRLAN_TCPServer_StreamTransfer(std::make_unique<TSimpleTCPServer>()),
      SimpleTCPServer_MotionCaptureConnect(std::make_unique<TSimpleTCPServer>()),
      FMotionCaptureSocket(std::make_unique<TSimpleTCPClient>()) {
    KTRLAN_TCPServer->SetAllowChangeHostAndPortOnConnection(true);
    KTRLAN_TCPServer_StreamTransfer->SetAllowChangeHostAndPortOnConnection(true);
    KTRLAN_TCPServer->SetPort(6000);
    KTRLAN_TCPServer_StreamTransfer->SetPort(6001);
    KTRLAN_TCPServer_StreamTransfer->SetSendBufferSize(KTRLANServerDefaultUploadBuffer);
    // Passing the member to its own setter hands its start value to the three servers and turns an
    // empty one into the default address.
    SetBindAddress(FBindAddress);

    TSimpleTCPServer* c = KTRLAN_TCPServer.get();
    c->SetOnAccept(
        [this](QObject*, TSimpleTCPClient* Client, bool& Accept) { CommandAccept(Client, Accept); });
    c->SetOnClientConnected([this](QObject*, TSimpleTCPClient* Client) { CommandConnected(Client); });
    c->SetOnClientDisconnected([this](QObject*, TSimpleTCPClient* Client) { CommandDisconnected(Client); });
    c->SetOnClientRead(
        [this](QObject*, TSimpleTCPClient* Client, QIODevice* Stream) { CommandRead(Client, Stream); });
    c->SetOnError(
        [this](QObject*, TSocket Socket, int Code, const QString& Msg) { CommandError(Socket, Code, Msg); });
    c->SetOnDestroy([this](QObject*, TSimpleTCPClient* Client) { ClientConnectionDestroyed(Client); });

    TSimpleTCPServer* m = SimpleTCPServer_MotionCaptureConnect.get();
    m->SetAllowChangeHostAndPortOnConnection(true);
    m->SetPort(6002);
    m->SetOnAccept([this](QObject*, TSimpleTCPClient* Client, bool& Accept) {
        // The capture port takes connections from the configured capture client alone. A refused
        // peer is logged with its address, so that a wrong setting can be found.
        Accept = Client && CaptureClientAllowed(Client->Host());
        if (!Accept && Client)
            Log(QStringLiteral("Interactivity client refused: [") + ClientAddressText(Client) +
                QStringLiteral("] is not the capture client (") + FCaptureClientAddress + QLatin1Char(')'));
    });
    m->SetOnClientConnected([this](QObject*, TSimpleTCPClient* Client) { CaptureConnected(Client); });
    m->SetOnClientDisconnected([this](QObject*, TSimpleTCPClient* Client) { CaptureDisconnected(Client); });
    m->SetOnClientRead(
        [this](QObject*, TSimpleTCPClient* Client, QIODevice* Stream) { CaptureRead(Client, Stream); });
    m->SetOnError([this](QObject*, TSocket Socket, int, const QString& Msg) { CaptureError(Socket, Msg); });
    // The unread text is kept under the connection's pointer. It has to go with the connection, or
    // a later connection created at the same memory address would continue the old text.
    m->SetOnDestroy([this](QObject*, TSimpleTCPClient* Client) { FCaptureInput.erase(Client); });
    // The socket has to be in UDP mode before OpenMotionCaptureSocket connects it.
    FMotionCaptureSocket->SetUDPSocket(true);
    // Each arrival drains what waits; the round is one capture frame.
    FMotionCaptureSocket->SetOnDataAvailable(
        [this](QObject*, int) { ReceiveAndProcessDataFromMotionCaptureSocket(++FMotionCaptureFrameNr); });
    FMotionCaptureSocket->SetOnError([this](QObject*, TSocket, int, const QString& Msg) {
        Log(QStringLiteral("Motion capture socket error: ") + Msg);
    });

    // The transfer server gets no accept handler. A peer for which no row can be made is therefore
    // turned away after the fact, in StreamConnected.
    TSimpleTCPServer* s = KTRLAN_TCPServer_StreamTransfer.get();
    s->SetOnClientConnected([this](QObject*, TSimpleTCPClient* Client) { StreamConnected(Client); });
    s->SetOnClientDisconnected([this](QObject*, TSimpleTCPClient* Client) { StreamDisconnected(Client); });
    // What a client sends on the file-transfer connection is read and
    // dropped.
    s->SetOnClientRead([](QObject*, TSimpleTCPClient*, QIODevice* Stream) {
        if (Stream)
            Stream->readAll();
    });
    s->SetOnWrite([](QObject*) {});
    s->SetOnError(
        [this](QObject*, TSocket Socket, int Code, const QString& Msg) { StreamError(Socket, Code, Msg); });
    // Both servers share this handler, because a row can hold a command connection and a transfer
    // connection, and ClientConnectionDestroyed clears whichever of the two is the destroyed one.
    s->SetOnDestroy([this](QObject*, TSimpleTCPClient* Client) { ClientConnectionDestroyed(Client); });
}

TKTRLANServerEngine::~TKTRLANServerEngine() {
    // The servers go first, without raising events into a half-destroyed
    // engine; then the items that pointed at their connections.
    for (TSimpleTCPServer* s : {KTRLAN_TCPServer.get(), KTRLAN_TCPServer_StreamTransfer.get(),
                                SimpleTCPServer_MotionCaptureConnect.get()}) {
        // These handlers capture this. Destroying a server closes its connections, and the events
        // from that would otherwise reach members that are already gone.
        s->SetOnAccept(nullptr);
        s->SetOnClientConnected(nullptr);
        s->SetOnClientDisconnected(nullptr);
        s->SetOnClientRead(nullptr);
        s->SetOnDestroy(nullptr);
        s->SetOnError([](QObject*, TSocket, int, const QString&) {});
    }
    // The rows keep plain pointers to connections. They are cleared while the servers still exist,
    // so no row is left with a pointer to a connection that went with its server.
    if (FDefinedClients) {
        for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i)
            if (TKTRLANServerClientsListItem* item = FDefinedClients->GetKTRLANServerClientsListItem(i)) {
                item->SetAssignedTCPClient(nullptr);
                item->SetAssignedStreamingTCPClient(nullptr);
            }
    }
    FMotionCaptureSocket->SetOnDataAvailable(nullptr);
    FMotionCaptureSocket->SetOnError([](QObject*, TSocket, int, const QString&) {});
    FMotionCaptureSocket.reset();
    SimpleTCPServer_MotionCaptureConnect.reset();
    KTRLAN_TCPServer_StreamTransfer.reset();
    KTRLAN_TCPServer.reset();
    // The private item and the list were created with a pointer to this engine. They go last, when
    // no socket can raise an event that would look for a row.
    FPrivateClient.reset();
    FDefinedClients.reset();
}

void TKTRLANServerEngine::SetHost(TKTRLANServerHost* Host) {
    // The engine keeps the plain pointer and does not delete it, so the host has to outlive its
    // use here. Passing null returns to the default host.
    FHost = Host;
}

TKTRLANServerHost& TKTRLANServerEngine::Host() const {
    return FHost ? *FHost : KTRLANServerDefaultHost();
}

void TKTRLANServerEngine::Log(const QString& Text) const {
    CallLogHook(Text, true, QString::fromLatin1(KTRLANServerLogSource), false);
}

QString TKTRLANServerEngine::StatusLine(const QString& Text) {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") + Text;
}

QString TKTRLANServerEngine::ClientAddressText(TSimpleTCPClient* Connection) {
    // Null gives an empty text, so log lines can be built without asking first.
    if (!Connection)
        return QString();
    return Connection->Host() + QLatin1Char(':') + QString::number(Connection->Port());
}

// ---------------------------------------------------------------------------
// Settings and lifecycle

void TKTRLANServerEngine::Initialize() {
    // The list and the private item are created just once, so a repeated call keeps the rows that
    // exist. The private item has to be there before the own-screen heads are read into it further
    // down.
    if (!FDefinedClients)
        FDefinedClients = std::make_unique<TKTRLANServerClientsList>(this);
    if (!FPrivateClient)
        FPrivateClient = std::make_unique<TKTRLANServerClientsListItem>(nullptr, this);
    const QString section = QString::fromLatin1(KTRLANServerSettingsSection);
    // The stored text replaces FPortText first. If SetPortText then refuses it, as it does with
    // "abc" or "65534", the default command port takes its place.
    FPortText = GlobalSettings_ReadString(section, QStringLiteral("Port"), FPortText);
    if (!SetPortText(FPortText))
        SetPortText(QString::number(KTRNETDefaultCommandPort));
    SetBindAddress(GlobalSettings_ReadString(section, QStringLiteral("BindAddress"), FBindAddress).trimmed());
    SetBuffersize_DataUploads(
        GlobalSettings_ReadInteger(section, QStringLiteral("BufferSize"), FBuffersize_DataUploads));
    SetStartSyncOffsetTime(
        GlobalSettings_ReadInteger(section, QStringLiteral("SyncOffset"), FStartSyncOffsetTime));
    FLiveEditing = GlobalSettings_ReadBool(section, QStringLiteral("NETEditing"), FLiveEditing);
    // From here on several entries fall back to fixed values instead of the member's present
    // value: without a stored entry, trust in self-joined clients and the capture server are off.
    FTrustSelfJoinedClients = GlobalSettings_ReadBool(section, QStringLiteral("TrustSelfJoinedClients"), false);
    FCaptureServerEnabled = GlobalSettings_ReadBool(section, QStringLiteral("CaptureServerEnabled"), false);
    SetCaptureClientAddress(
        GlobalSettings_ReadString(section, QStringLiteral("CaptureClientAddress"), FCaptureClientAddress));
    FCaptureServerTime_TimeOut_Exec =
        GlobalSettings_ReadInteger(section, QStringLiteral("CaptureInputTimeOut"), 0);
    FCaptureInputTimeOut_Enabled =
        GlobalSettings_ReadBool(section, QStringLiteral("CaptureInputTimeOutEnabled"), false);
    FExecuteOnInputTimeOut =
        GlobalSettings_ReadString(section, QStringLiteral("ExecuteOnInputTimeOut"), QString());
    FLocalMultihead = GlobalSettings_ReadBool(section, QStringLiteral("LocalMultihead"), false);
    FLocalAllHeads = GlobalSettings_ReadBool(section, QStringLiteral("LocalAllHeads"), false);
    FLocalSimulate = GlobalSettings_ReadBool(section, QStringLiteral("LocalSimulate"), false);
    FLocalPreviewMode = GlobalSettings_ReadBool(section, QStringLiteral("LocalPreviewMode"), false);
    {
        // The own-screen heads: numbers of preset heads joined by ",".
        const QStringList heads =
            GlobalSettings_ReadString(section, QStringLiteral("LocalHeads"), QString())
                .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The text "1,,3" gives two heads with the numbers 1 and 3, since empty parts are skipped.
        // A part that is no number becomes 0, and 150 is cut to 99.
        FPrivateClient->SetHeadsCount(int(heads.size()));
        for (int i = 0; i < FPrivateClient->GetHeadsCount(); ++i)
            FPrivateClient->SetHeadsNr(i, std::clamp(heads[i].trimmed().toInt(), 0, 99));
    }
    // Makes the first idle pass apply the local screen even if it equals the default state.
    NeedsUpdateLocalMultiheadConfiguration = true;
    // This has to be set before SetEnabled, which otherwise just stores the value and returns
    // without opening a socket.
    FInitialized = true;
    SetEnabled(GlobalSettings_ReadBool(section, QStringLiteral("Enabled"), false));
}

void TKTRLANServerEngine::DeInitialize() {
    // A second call does nothing. The flag also ends IdleAction and ApplyListening, so nothing
    // opens the listeners again after they are closed below.
    if (FIsDEInitialized)
        return;
    FIsDEInitialized = true;
    const QString section = QString::fromLatin1(KTRLANServerSettingsSection);
    // Settings that were never read are not overwritten with defaults.
    if (FInitialized) {
        GlobalSettings_WriteBool(section, QStringLiteral("Enabled"), FEnabled);
        GlobalSettings_WriteString(section, QStringLiteral("Port"), FPortText);
        GlobalSettings_WriteString(section, QStringLiteral("BindAddress"), FBindAddress);
        GlobalSettings_WriteInteger(section, QStringLiteral("BufferSize"), FBuffersize_DataUploads);
        GlobalSettings_WriteInteger(section, QStringLiteral("SyncOffset"), FStartSyncOffsetTime);
        GlobalSettings_WriteBool(section, QStringLiteral("NETEditing"), FLiveEditing);
        GlobalSettings_WriteBool(section, QStringLiteral("TrustSelfJoinedClients"), FTrustSelfJoinedClients);
        GlobalSettings_WriteBool(section, QStringLiteral("CaptureServerEnabled"), FCaptureServerEnabled);
        GlobalSettings_WriteString(section, QStringLiteral("CaptureClientAddress"), FCaptureClientAddress);
        GlobalSettings_WriteInteger(section, QStringLiteral("CaptureInputTimeOut"),
                                    int(FCaptureServerTime_TimeOut_Exec));
        GlobalSettings_WriteBool(section, QStringLiteral("CaptureInputTimeOutEnabled"),
                                 FCaptureInputTimeOut_Enabled);
        GlobalSettings_WriteString(section, QStringLiteral("ExecuteOnInputTimeOut"), FExecuteOnInputTimeOut);
        GlobalSettings_WriteBool(section, QStringLiteral("LocalMultihead"), FLocalMultihead);
        GlobalSettings_WriteBool(section, QStringLiteral("LocalAllHeads"), FLocalAllHeads);
        GlobalSettings_WriteBool(section, QStringLiteral("LocalSimulate"), FLocalSimulate);
        GlobalSettings_WriteBool(section, QStringLiteral("LocalPreviewMode"), FLocalPreviewMode);
        // The head numbers are joined in the form Initialize splits again: heads 1 and 3 are
        // stored as "1,3".
        QStringList heads;
        for (int i = 0; FPrivateClient && i < FPrivateClient->GetHeadsCount(); ++i)
            heads << QString::number(FPrivateClient->GetHeadsNr(i));
        GlobalSettings_WriteString(section, QStringLiteral("LocalHeads"), heads.join(QLatin1Char(',')));
    }
    // The sockets are closed but not destroyed here, so other methods may still ask them for their
    // state until the destructor runs. An exception is logged and does not reach the caller.
    try {
        SimpleTCPServer_MotionCaptureConnect->SetListen(false);
        KTRLAN_TCPServer_StreamTransfer->SetListen(false);
        KTRLAN_TCPServer->SetListen(false);
        FMotionCaptureSocket->SetConnected(false);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Exception stopping the server: ") + KTRLANServerExceptionText(e));
    }
}

void TKTRLANServerEngine::SetEnabled(bool Value) {
    // The value is stored even before Initialize, but Initialize then replaces it with the stored
    // setting.
    FEnabled = Value;
    if (!FInitialized)
        return;
    if (Value) {
        // Clearing the waiting times lets a switch-on try all sockets at once, even if an earlier
        // error had put them on hold.
        NextAllowedEnableListenTime = 0;
        NextAllowedEnableListenTimeStreamTransfer = 0;
        NextAllowedEnableListenTimeMotionCapture = 0;
        NextAllowedOpenMotionCaptureSocket = 0;
        ApplyListening(ProgramClockMS());
    } else {
        try {
            SimpleTCPServer_MotionCaptureConnect->SetListen(false);
            KTRLAN_TCPServer_StreamTransfer->SetListen(false);
            KTRLAN_TCPServer->SetListen(false);
            FMotionCaptureSocket->SetConnected(false);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Exception stopping the server: ") + KTRLANServerExceptionText(e));
        }
    }
    // Zero makes the next idle pass recount the clients instead of waiting out the running second.
    NextUpdateClientsStatusTime = 0;
}

bool TKTRLANServerEngine::SetPortText(const QString& Value) {
    bool ok = false;
    // A refused text returns false and changes neither FPortText nor a port. The text "6000" gives
    // 6000 for commands, 6001 for transfers and 6002 for the capture client. The highest accepted
    // value, 65533, puts the last of them at 65535.
    const int port = Value.trimmed().toInt(&ok);
    // The two ports above the command port must be ports too: 65534 and
    // 65535 would put them at 0 and 1.
    if (!ok || port < 1 || port > 65533)
        return false;
    FPortText = Value.trimmed();
    KTRLAN_TCPServer->SetPort(uint16_t(port));
    KTRLAN_TCPServer_StreamTransfer->SetPort(uint16_t(port + 1));
    // The capture server connects to the command port + 2.
    SimpleTCPServer_MotionCaptureConnect->SetPort(uint16_t(port + 2));
    return true;
}

uint16_t TKTRLANServerEngine::CommandPort() const {
    return KTRLAN_TCPServer->Port();
}

uint16_t TKTRLANServerEngine::StreamPort() const {
    return KTRLAN_TCPServer_StreamTransfer->Port();
}

QString TKTRLANServerEngine::HostText() const {
    // A host text that was set wins over anything derived from the bind address.
    if (!FHostText.isEmpty())
        return FHostText;
    // Bound to one address, the server is reached only there: that address
    // is its host as clients see it. A client on this computer that comes
    // from another local address (a second loopback address, another
    // adapter) is then a client like any other.
    const QHostAddress bound(FBindAddress);
    // A bind address that is not written as a numeric address, such as a host name, parses to
    // null. It is then treated like a server bound to all interfaces and gives the computer's own
    // address.
    if (bound.isNull() || bound == QHostAddress(QHostAddress::AnyIPv4) || bound == QHostAddress(QHostAddress::AnyIPv6))
        return GetLANConnectionManager()->ComputerIP();
    return FBindAddress;
}

void TKTRLANServerEngine::SetBindAddress(const QString& Value) {
    // Every interface only when it is asked for by name.
    FBindAddress = Value.trimmed().isEmpty() ? QString::fromLatin1(KTRLANServerDefaultBindAddress) : Value.trimmed();
    // The three servers share one address. The UDP socket takes it over from FBindAddress the next
    // time OpenMotionCaptureSocket runs.
    KTRLAN_TCPServer->SetBindAddress(FBindAddress);
    KTRLAN_TCPServer_StreamTransfer->SetBindAddress(FBindAddress);
    SimpleTCPServer_MotionCaptureConnect->SetBindAddress(FBindAddress);
}

void TKTRLANServerEngine::SetStartSyncOffsetTime(int Value) {
    // Values outside 0 to 1000 are moved to the nearer end instead of being refused.
    FStartSyncOffsetTime = std::clamp(Value, 0, 1000);
}

void TKTRLANServerEngine::SetBuffersize_DataUploads(int Value) {
    // A changed value is raised to at least 1024 bytes: a stored 100 becomes 1024.
    if (Value != FBuffersize_DataUploads)
        FBuffersize_DataUploads = std::max(Value, 1024);
    // An upload step sends at most the file-transfer connection's send
    // buffer (connections accepted from now on).
    KTRLAN_TCPServer_StreamTransfer->SetSendBufferSize(FBuffersize_DataUploads);
}

void TKTRLANServerEngine::SetBuffersizeKBText(const QString& Text) {
    bool ok = false;
    int kb = Text.trimmed().toInt(&ok);
    // A text that is no number keeps the present size, rounded down to whole kilobytes.
    if (!ok)
        kb = FBuffersize_DataUploads / 1024;
    // The upper end keeps the multiplication below within an int: 1048576 KB times 1024 is
    // 1073741824 bytes, half of what would overflow. The text "0" becomes 1 KB.
    kb = std::clamp(kb, 1, 1024 * 1024);
    SetBuffersize_DataUploads(kb * 1024);
}

// Both servers listen while the server is enabled, each once its waiting
// time after an error has passed.
void TKTRLANServerEngine::ApplyListening(int64_t Now) {
    // RunIdlePass calls this on each pass, so it must be cheap when everything is open: a
    // listening server costs one question.
    if (!FEnabled || FIsDEInitialized)
        return;
    // A server that could not listen (its port taken, its address gone) is
    // tried again after its waiting time, not on every pass.
    const auto listen = [&](TSimpleTCPServer& Server, int64_t& NextAllowed, int64_t Wait, const char* What) {
        // The waiting time is tested as a difference. With Now at 10000 and NextAllowed at 12000
        // the result is -2000, and the server is left alone until the clock reaches 12000.
        if (Server.Listen() || Now - NextAllowed < 0)
            return;
        try {
            Server.SetListen(true);
        } catch (const std::exception& e) {
            Log(QString::fromLatin1(What) + QStringLiteral(" listen exception: ") +
                KTRLANServerExceptionText(e));
        }
        // The state is asked again instead of relying on an exception, so a failure that raises
        // none also starts the waiting time.
        if (!Server.Listen())
            NextAllowed = Now + Wait;
    };
    // The command server waits 5 seconds after a failure and the others 2: a failure at 20000 is
    // tried again from 25000 on.
    listen(*KTRLAN_TCPServer, NextAllowedEnableListenTime, 5000, "Server");
    listen(*KTRLAN_TCPServer_StreamTransfer, NextAllowedEnableListenTimeStreamTransfer, 2000,
           "Streaming server");
    listen(*SimpleTCPServer_MotionCaptureConnect, NextAllowedEnableListenTimeMotionCapture, 2000,
           "Capture connection");
    // The UDP socket is connected rather than listening, so it cannot use the lambda above, but it
    // follows the same rule with its own waiting time.
    if (!FMotionCaptureSocket->Connected() && Now - NextAllowedOpenMotionCaptureSocket >= 0) {
        OpenMotionCaptureSocket();
        if (!FMotionCaptureSocket->Connected())
            NextAllowedOpenMotionCaptureSocket = Now + 2000;
    }
}

void TKTRLANServerEngine::ForceSocketReset() {
    // The listeners are just closed here. While the server is enabled, ApplyListening opens them
    // again on the next idle pass, or later if a waiting time is still running. The UDP socket is
    // left as it is.
    Log(QStringLiteral("Forcing server sockets to reset..."));
    for (TSimpleTCPServer* s : {KTRLAN_TCPServer.get(), KTRLAN_TCPServer_StreamTransfer.get(),
                                SimpleTCPServer_MotionCaptureConnect.get()})
        if (s->Listen())
            s->SetListen(false);
}

// ---------------------------------------------------------------------------
// Clients

void TKTRLANServerEngine::UpdateClientsStatus() {
    // The counts are a snapshot. SendOrderToEveryone and the colour-management step of the idle
    // pass decide by FClientsConnected, so they see the clients as of the last recount, not of
    // this moment.
    int connected = 0, identified = 0, enabled = 0;
    if (FDefinedClients) {
        for (int i = 0; i < FDefinedClients->ClientsCount(); ++i) {
            const TKTRLANServerClientsListItem* item = FDefinedClients->GetKTRLANServerClientsListItem(i);
            if (!item)
                continue;
            connected += item->Connected() ? 1 : 0;
            identified += item->Identified() ? 1 : 0;
            enabled += item->Enabled() ? 1 : 0;
        }
    }
    FClientsConnected = connected;
    FClientsIdentified = identified;
    FClientsEnabled = enabled;
}

void TKTRLANServerEngine::Button_Client_Add() {
    if (FDefinedClients)
        FDefinedClients->UpdateOrAddClient(nullptr, false, UpdateStatusCounter);
}

void TKTRLANServerEngine::DeleteSelectedClients() {
    if (!FDefinedClients)
        return;
    // The loop runs backwards because Delete moves the later rows down by one. Selected rows that
    // are still connected stay.
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TKTRLANServerClientsListItem* item = FDefinedClients->GetKTRLANServerClientsListItem(i);
        if (item && item->Selected() && !item->Connected())
            FDefinedClients->Delete(i);
    }
}

bool TKTRLANServerEngine::FindListItemForClient(TKTRLANServerClientsListItem*& Item,
                                                TSimpleTCPClient* Connection, bool StreamServer) {
    // True means that an existing row was found and now holds the connection. False has two
    // meanings: a new row was just added, or, with FRowRefused set, none could be made. In both
    // cases Item is null, so a caller that wants a new row has to ask TagOf.
    Item = nullptr;
    FRowRefused = false;
    if (!Connection || Connection->Host().isEmpty() || !FDefinedClients)
        return false;
    const auto assign = [&](TKTRLANServerClientsListItem* It) {
        if (StreamServer)
            It->SetAssignedStreamingTCPClient(Connection);
        else
            It->SetAssignedTCPClient(Connection);
    };
    // A connection that already has a row is answered from its tag, without a search. This also
    // works while the program is shutting down, when no new match is made.
    if (TKTRLANServerClientsListItem* tagged = FDefinedClients->TagOf(Connection)) {
        Item = tagged;
        assign(tagged);
        return true;
    }
    if (Host().ProgramNotRunning() || !Connection->Connected())
        return false;
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    // The rows are searched from the last to the first, so when several rows would fit, the one
    // furthest down takes the connection.
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
        if (!it)
            continue;
        // Each row has one place for a command connection and one for a transfer connection, and
        // just the place that matters here is looked at. A transfer connection thus finds the row
        // whose command connection comes from the same host, while a second command connection
        // from that host passes it by and needs another row.
        TSimpleTCPClient* held = StreamServer ? it->AssignedStreamingTCPClient() : it->AssignedTCPClient();
        bool match = held == Connection;
        bool blankRow = false;
        if (!match && !held) {
            // A row with neither host nor name fits any peer. Otherwise the row's host, which may
            // be a computer name, is resolved and compared with the address of the peer.
            blankRow = it->Host().isEmpty() && it->Name().isEmpty();
            match = blankRow ||
                    (!it->Host().isEmpty() &&
                     m->HostNameToHostIP(it->Host(), false).compare(Connection->Host(), Qt::CaseInsensitive) == 0);
        }
        if (match) {
            // A row that names no display PC is taken by whichever peer comes
            // first: that peer joined by itself, so the operator's enabling
            // of the empty row does not pass to it.
            if (blankRow && it->Approved()) {
                it->SetApproved(false);
                Log(QStringLiteral("Client [") + ClientAddressText(Connection) +
                    QStringLiteral("] took a row added by the operator: files, paths, shared editing and media sync "
                                   "only once its row is enabled"));
            }
            Item = it;
            assign(it);
            // The tag makes the next call for this connection take the short way above. It has to
            // be removed when the connection ends, which the disconnect and destroy handlers do.
            FDefinedClients->SetTag(Connection, it);
            return true;
        }
    }
    // A peer the server knows nothing of gets a row of its own, while rows
    // of peers that never spoke the show network's language stay few.
    if (FDefinedClients->UnheardRows() >= KTRLANServerMaxUnheardRows &&
        FDefinedClients->DropUnheardRows(ProgramClockMS(), 0) == 0) {
        // The flag keeps the log to one line per run of refusals. It is cleared as soon as a peer
        // gets past this limit again.
        if (!FRefusingUnheard)
            Log(QStringLiteral("Client connection refused: more than ") +
                QString::number(KTRLANServerMaxUnheardRows) +
                QStringLiteral(" clients that sent nothing yet [") + ClientAddressText(Connection) +
                QLatin1Char(']'));
        FRefusingUnheard = true;
        // Tells the caller that false means refusal here, so that CommandAccept and
        // StreamConnected turn the connection away.
        FRowRefused = true;
        return false;
    }
    FRefusingUnheard = false;
    // Peers that spoke the show network keep their rows after they left,
    // but not without bound: at the bound, the row gone silent longest (for
    // at least the time a lost connection is given) makes room, else the
    // peer is refused. A row the operator set anything on is never dropped.
    const int selfJoined = FDefinedClients->SelfJoinedRows();
    // The number to drop leaves room for exactly one more row. If the limit were 50 and 52 rows
    // were listed, 52 - 50 + 1 = 3 would go, leaving 49 and the new one.
    if (selfJoined >= KTRLANServerMaxSelfJoinedRows) {
        const int dropped = FDefinedClients->DropSelfJoinedRows(ProgramClockMS(), KTRLANServerSilentClientMS,
                                                                selfJoined - KTRLANServerMaxSelfJoinedRows + 1);
        if (dropped > 0) {
            Log(QString::number(dropped) + (dropped == 1 ? QStringLiteral(" row") : QStringLiteral(" rows")) +
                QStringLiteral(" of clients that joined by themselves dropped: ") +
                QString::number(KTRLANServerMaxSelfJoinedRows) +
                QStringLiteral(" are listed, and the one gone longest had been gone for at least ") +
                QString::number(KTRLANServerSilentClientMS / 1000) +
                QStringLiteral(" s (rows with the operator's settings are kept)"));
        } else {
            // The refusal is reported once per run, as with the unheard rows, and the count of
            // rows holding the operator's settings shows how much room deleting or enabling could
            // make.
            if (!FRefusingSelfJoined) {
                const int kept = FDefinedClients->SelfJoinedRowsSetByOperator();
                const QString text =
                    QStringLiteral("Client connection refused: ") + QString::number(KTRLANServerMaxSelfJoinedRows) +
                    QStringLiteral(" clients that joined by themselves are listed [") +
                    ClientAddressText(Connection) + QStringLiteral("]: ") + QString::number(kept) +
                    QStringLiteral(" of them hold the operator's settings and stay, the others were in use within "
                                   "the last ") +
                    QString::number(KTRLANServerSilentClientMS / 1000) +
                    QStringLiteral(" s (enable or delete rows to make room)");
                Log(text);
                SetStatusText(StatusLine(text));
            }
            FRefusingSelfJoined = true;
            FRowRefused = true;
            return false;
        }
    }
    FRefusingSelfJoined = false;
    // The row is added here, yet the result is false and Item stays null, because the caller asked
    // for a row that was there before.
    FDefinedClients->UpdateOrAddClient(Connection, StreamServer, UpdateStatusCounter);
    return false;
}

void TKTRLANServerEngine::ClientConnectionDestroyed(TSimpleTCPClient* Client) {
    if (!Client || !FDefinedClients)
        return;
    // The tag goes first, then the pointers in both places of all rows. Without this a row would
    // keep the address of freed memory. The row itself stays in the list, so the client finds it
    // when it comes back.
    FDefinedClients->SetTag(Client, nullptr);
    for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
        TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
        if (!it)
            continue;
        if (it->AssignedTCPClient() == Client) {
            it->SetAssignedTCPClient(nullptr);
            ResetClientRowDisplay(it);
        }
        if (it->AssignedStreamingTCPClient() == Client)
            it->SetAssignedStreamingTCPClient(nullptr);
    }
}

void TKTRLANServerEngine::ResetClientRowDisplay(TKTRLANServerClientsListItem* Item, const QString& InfoText) {
    if (!Item || Host().ProgramNotRunning())
        return;
    Item->ResetRow(InfoText);
}

// Closes a connection once the event that runs now has ended (a read handler
// must not free the connection it reads from).
void TKTRLANServerEngine::CloseConnectionLater(TSimpleTCPServer* Server, TSocket Socket) {
    // The call is queued with the server as its context, so Qt drops it if the server is destroyed
    // before it runs.
    QMetaObject::invokeMethod(
        Server,
        [Server, Socket] {
            // The connection is looked up by its socket number at the time the call runs. It may
            // have ended meanwhile, and then no connection matches and nothing happens. The loop
            // ends right after the removal, since the connection pointer is no longer usable.
            const QList<TSimpleTCPClient*> list = Server->Connections();
            for (TSimpleTCPClient* c : list)
                if (c->Socket() == Socket) {
                    Server->RemoveConnection(c);
                    return;
                }
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Command connections

void TKTRLANServerEngine::CommandAccept(TSimpleTCPClient* Client, bool& Accept) {
    Accept = true;
    if (!Client) {
        Accept = false;
        Log(QStringLiteral("Client connection refused: no client [nil]"));
        return;
    }
    const QString address = ClientAddressText(Client);
    if (Host().ProgramShuttingDown()) {
        Accept = false;
        Log(QStringLiteral("Client connection refused: Shutdown  [") + address + QLatin1Char(']'));
        return;
    }
    const QList<TSimpleTCPClient*> connections = KTRLAN_TCPServer->Connections();
    // An address and port of a peer can belong to just one live TCP connection. A second one with
    // the same pair means that the old one is dead but was never reported as closed, so it is
    // removed to free its place.
    for (qsizetype i = connections.size() - 1; i >= 0; --i) {
        TSimpleTCPClient* c = connections[i];
        if (c == Client || !c->Connected())
            continue;
        if (c->Port() == Client->Port() && c->Host().compare(Client->Host(), Qt::CaseInsensitive) == 0) {
            Log(QStringLiteral("Client connection already/still in use [") + address +
                QStringLiteral("] -> Closing old (broken) connection..."));
            KTRLAN_TCPServer->RemoveConnection(c);
            return;
        }
    }
    UpdateClientsStatus();
    TKTRLANServerClientsListItem* item = nullptr;
    // The lookup does more than search: it already puts the connection into a matching row, or
    // adds a row for it. That is why a refusal further down has to take the assignment back.
    const bool found = FindListItemForClient(item, Client, false);
    if (!found && FRowRefused) {
        // No row could be made for it (logged there).
        Accept = false;
        return;
    }
    // A peer whose row was added just now has found at false and stays accepted. The enabled state
    // is tested for rows that were there before.
    if (found && item) {
        if (item->Enabled()) {
            Log(QStringLiteral("Client connection established [") + address + QLatin1Char(']'));
        } else {
            // A disabled row refuses its client but stays in the list, so that the operator can
            // enable it and the client gets in on a later attempt.
            Log(QStringLiteral("Client connection refused: Client DISABLED [") + address + QLatin1Char(']'));
            // The refused connection no longer counts for its item.
            item->SetAssignedTCPClient(nullptr);
            FDefinedClients->SetTag(Client, nullptr);
            Accept = false;
        }
    }
}

void TKTRLANServerEngine::CommandConnected(TSimpleTCPClient* Client) {
    if (Host().ProgramNotRunning() || !Client)
        return;
    const int64_t now = ProgramClockMS();
    // The recount in 100 ms, instead of within the usual second, brings the counts up to date soon
    // after the change.
    NextUpdateClientsStatusTime = now + 100;
    const QString text = QStringLiteral("Client connected [") + ClientAddressText(Client) + QLatin1Char(']');
    SetStatusText(StatusLine(text));
    Log(text);
    TKTRLANServerClientsListItem* item = nullptr;
    FindListItemForClient(item, Client, false);
    // For a row that was just added the lookup may have returned nothing, so the tag is asked as
    // well.
    if (!item)
        item = FDefinedClients ? FDefinedClients->TagOf(Client) : nullptr;
    if (item) {
        ErrorCode = 0;
        // A row outlives its connections, so values left from an earlier one are reset here. The
        // times are set to zero or to now, which makes them due at once, and the clock-speed
        // measurement starts over.
        item->FNextSendMultiheadConfigurationTime = 0;
        item->ForceRequestClientFullscreenResolutionsNextTime = 0;
        item->FNeedsClientComputerName = true;
        item->FClientNeedsAllWarpFiles = true;
        item->FNextPingAtTime = now;
        item->FPCClockSpeedrateMeasurement_Speedrate_Tag = 1;
        item->PCClockSpeedrateMeasurement_Speedrate_Reset();
    }
    UpdateClientsStatus();
}

void TKTRLANServerEngine::CommandDisconnected(TSimpleTCPClient* Client) {
    if (!Client)
        return;
    const QString text =
        QStringLiteral("Client disconnected [") + ClientAddressText(Client) + QLatin1Char(']');
    Log(text);
    if (FDefinedClients) {
        TKTRLANServerClientsListItem* item = FDefinedClients->TagOf(Client);
        if (item) {
            ErrorCode = 0;
            // The row is changed just when it still holds this connection. If the client has
            // already reconnected, the row holds the new connection, and a late event of the old
            // one must not clear it.
            if (item->AssignedTCPClient() == Client) {
                item->SetAssignedTCPClient(nullptr);
                item->FIdentifiedAsKTRLANClient = false;
            }
            ResetClientRowDisplay(item, StatusLine(text));
        }
        FDefinedClients->SetTag(Client, nullptr);
    }
    // The rows are cleaned up in any case. The display, the capture data and the recount follow
    // only while the program is running normally.
    if (!Host().ProgramNotRunning()) {
        SetStatusText(StatusLine(text));
        Host().ResetCaptureClientData();
        NextUpdateClientsStatusTime = ProgramClockMS() + 100;
    }
}

void TKTRLANServerEngine::CommandRead(TSimpleTCPClient* Client, QIODevice* Stream) {
    if (Host().ProgramNotRunning() || !Stream)
        return;
    if (!Client) {
        Log(QStringLiteral("ClientRead error: Client = nil"));
        return;
    }
    TKTRLANServerClientsListItem* item = nullptr;
    // Without a row nobody can handle the data. It is still read, so that it does not pile up in
    // the connection.
    if (!FindListItemForClient(item, Client, false) || !item) {
        Stream->readAll();
        return;
    }
    item->FLastReceivedTime = ProgramClockMS();
    // TCP may cut a message anywhere, even inside a character. The decoder and the text not yet
    // used therefore belong to the row and are carried from one read to the next.
    item->ProcessNewData(item->FInputDecoder.Decode(Stream->readAll()));
    // A reader that waits for the rest of a message beyond any message's
    // size is no show-network client: that connection alone is closed.
    QString reason;
    // The check comes after the complete messages were handled, so it judges just the rest that is
    // still waiting for its end.
    if (!CheckKTRNETPendingInput(item->FCurrentInputStr, reason)) {
        Log(QStringLiteral("Client[") + item->Name() + QLatin1Char('@') + item->Host() +
            QStringLiteral("]: ") + reason);
        // The rest is dropped at once, because the connection itself lives on until this handler
        // has returned and the queued call runs.
        item->FCurrentInputStr.clear();
        CloseConnectionLater(KTRLAN_TCPServer.get(), Client->Socket());
    }
}

void TKTRLANServerEngine::CommandError(TSocket Socket, int Code, const QString& Message) {
    if (Host().ProgramNotRunning())
        return;
    const int64_t now = ProgramClockMS();
    NextUpdateClientsStatusTime = now + 100;
    if (FDefinedClients) {
        for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
            TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
            // The row is found by the socket number it remembered. INVALID_SOCKET is left out, as
            // it names no connection and could fit any row without one.
            if (it && it->FMerkerMainSocket == Socket && Socket != INVALID_SOCKET) {
                it->SetAssignedTCPClient(nullptr);
                const QString text = QStringLiteral(" Client socket[") + it->Host() +
                                     (Code == SimpleTCP_WSAEWOULDBLOCK ? QStringLiteral("] message: ")
                                                                       : QStringLiteral("] ERROR: ")) +
                                     Message;
                SetStatusText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text);
                Log(text);
                ResetClientRowDisplay(it, FStatusText);
                return;
            }
        }
    }
    // An error of the listening socket closes the server and sets its waiting time. ApplyListening
    // opens it again after 5 seconds if the server is still enabled.
    if (Socket == KTRLAN_TCPServer->Socket()) {
        const QString text =
            QStringLiteral(" Server socket ERROR (-> Reset, disconnecting for 5s): ") + Message;
        SetStatusText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text);
        Log(text);
        KTRLAN_TCPServer->SetListen(false);
        NextAllowedEnableListenTime = now + 5000;
        return;
    }
    // A socket that belongs to neither a row nor the server is logged and nothing is closed.
    // StreamError deals with this case differently.
    const QString text = QStringLiteral(" Ignoring socket ERROR [unknown socket(") + QString::number(Socket) +
                         QStringLiteral(")]: ") + Message;
    SetStatusText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text);
    Log(text);
}

// ---------------------------------------------------------------------------
// File-transfer connections

void TKTRLANServerEngine::StreamConnected(TSimpleTCPClient* Client) {
    if (Host().ProgramNotRunning() || !Client)
        return;
    NextUpdateClientsStatusTime = ProgramClockMS() + 100;
    const QString text =
        QStringLiteral("Streaming client connected [") + ClientAddressText(Client) + QLatin1Char(']');
    SetStatusText(StatusLine(text));
    Log(text);
    TKTRLANServerClientsListItem* item = nullptr;
    // False alone is no refusal: a new row also gives false, and FRowRefused tells the two apart.
    if (!FindListItemForClient(item, Client, true) && FRowRefused) {
        // No row could be made for it (logged there): the connection goes.
        QPointer<TSimpleTCPServer> server(KTRLAN_TCPServer_StreamTransfer.get());
        // The removal is queued because this code runs inside an event of that very connection.
        // The lambda compares the pointer with the list before using it, as the connection may
        // have gone by itself in the meantime, and the QPointer covers the end of the server.
        QMetaObject::invokeMethod(
            server.data(), [server, Client] {
                if (server && server->Connections().contains(Client))
                    server->RemoveConnection(Client);
            },
            Qt::QueuedConnection);
        return;
    }
    if (item) {
        ErrorCode = 0;
        // The next project update of this row is set 5 seconds ahead, counted from the new
        // connection.
        item->NextTimeForUpdateProject = ProgramClockMS() + 5000;
    }
}

void TKTRLANServerEngine::StreamDisconnected(TSimpleTCPClient* Client) {
    if (!Client)
        return;
    if (FDefinedClients) {
        TKTRLANServerClientsListItem* item = FDefinedClients->TagOf(Client);
        // As with the command connection, a late event must not clear a newer transfer connection
        // that the row already holds.
        if (item && item->AssignedStreamingTCPClient() == Client) {
            item->SetAssignedStreamingTCPClient(nullptr);
            // An open file here means that the connection broke during an upload. The file is
            // closed, and the flag asks for a new transfer, since the client has received just a
            // part of it.
            if (item->StreamingDateiStream) {
                item->StreamingDateiStream.reset();
                item->NeedsNewStreamTransferRequest = true;
            }
        }
        FDefinedClients->SetTag(Client, nullptr);
    }
    if (!Host().ProgramNotRunning()) {
        NextUpdateClientsStatusTime = ProgramClockMS() + 100;
        const QString text =
            QStringLiteral("Streaming client disconnected [") + ClientAddressText(Client) + QLatin1Char(']');
        SetStatusText(StatusLine(text));
        Log(text);
    }
}

void TKTRLANServerEngine::StreamError(TSocket Socket, int Code, const QString& Message) {
    if (Host().ProgramNotRunning())
        return;
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // This code means that a non-blocking socket has to wait, which is no failure. It is reported,
    // and no connection or upload is touched.
    if (Code == SimpleTCP_WSAEWOULDBLOCK) {
        const QString text = QStringLiteral(" Streaming-message: ") + Message;
        SetStatusText(time + text);
        Log(text);
        return;
    }
    const int64_t now = ProgramClockMS();
    NextUpdateClientsStatusTime = now + 100;
    if (FDefinedClients) {
        for (int i = FDefinedClients->ClientsCount() - 1; i >= 0; --i) {
            TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
            // An error on one client's connection is settled in its row: the connection is given
            // up, the client is to connect again, and an interrupted upload is marked for a new
            // request. The server keeps listening for the others.
            if (it && it->FMerkerStreamingSocket == Socket && Socket != INVALID_SOCKET) {
                it->SetAssignedStreamingTCPClient(nullptr);
                it->ForceStreamingTCPClientReconnectOnClientSide = true;
                if (it->StreamingDateiStream) {
                    it->StreamingDateiStream.reset();
                    it->NeedsNewStreamTransferRequest = true;
                    it->FClient_ReadyForDataStreaming = false;
                }
                const QString text =
                    QStringLiteral(" Streaming-ERROR [") + it->Host() + QStringLiteral("]: ") + Message;
                SetStatusText(time + text);
                Log(text);
                return;
            }
        }
    }
    // The two cases differ in their text alone. Either way the transfer server is closed, and
    // ApplyListening tries it again after 2 seconds.
    const QString text = Socket == KTRLAN_TCPServer_StreamTransfer->Socket()
                             ? QStringLiteral(" Streaming-ERROR [Streaming-Server]: ") + Message
                             : QStringLiteral(" Streaming-ERROR [Socket not in list]: ") + Message;
    SetStatusText(time + text);
    Log(text);
    KTRLAN_TCPServer_StreamTransfer->SetListen(false);
    NextAllowedEnableListenTimeStreamTransfer = now + 2000;
}

// ---------------------------------------------------------------------------
// Idle pass

void TKTRLANServerEngine::IdleAction(int64_t IdleTime) {
    // Nothing runs before Initialize or after DeInitialize. The last condition stops a call that
    // comes in while a pass is still at work, for example through a row or host that handles
    // events.
    if (Host().ProgramNotRunning() || FIsDEInitialized || !FInitialized || IdleAction_Rekursion)
        return;
    IdleAction_Rekursion = true;
    try {
        RunIdlePass(IdleTime);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TFrame_KTRLANServer.IdleAction exception: ") + KTRLANServerExceptionText(e));
    }
    // The exception is caught above, so this line is reached after a failed pass as well.
    // Otherwise a single error would leave the flag set and stop all later passes.
    IdleAction_Rekursion = false;
}

void TKTRLANServerEngine::RunIdlePass(int64_t IdleTime) {
    // IdleTime is a point in time on the program clock, not a duration. It is compared with the
    // NextAllowed and Next times, which are set from the same clock.
    ApplyListening(IdleTime);
    TKTRNETMediaState media;
    // When the host has no media state to report, nothing is followed and the last followed state
    // is kept.
    if (Host().MediaState(media))
        FollowMediaState(media);
    if (IdleTime - NextUpdateClientsStatusTime >= 0) {
        // The recount runs once a second. Connection events move this time closer, to 100 ms after
        // the event.
        NextUpdateClientsStatusTime = IdleTime + 1000;
        // Rows of peers that never sent a message go some time after their
        // connections ended.
        if (FDefinedClients)
            FDefinedClients->DropUnheardRows(IdleTime, KTRLANServerUnheardRowExpiryMS);
        UpdateClientsStatus();
    }
    CaptureIdleStep(IdleTime);
    ApplyLocalScreen();
    if (NeedsUpdateMultiheadConfiguration) {
        // The flag is cleared before the rows are asked, so a request raised while they work is
        // kept for the next pass.
        NeedsUpdateMultiheadConfiguration = false;
        for (int i = 0; FDefinedClients && i < FDefinedClients->ClientsCount(); ++i)
            if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
                it->ForceSendMultiheadConfiguration(false);
    }
    // The request waits as long as no client is connected, so the status goes out after the first
    // one has been counted. The flag stays set until then.
    if (NeedsUpdateGlobalColorManagementStatus && FClientsConnected > 0) {
        NeedsUpdateGlobalColorManagementStatus = false;
        SendGlobalColorManagementStatus();
    }
    if (IdleTime - NextClientIdleActionTime >= 0 && FDefinedClients) {
        // The rows get their turn at most once in 10 ms, however often idle passes come.
        NextClientIdleActionTime = IdleTime + 10;
        for (int i = 0; i < FDefinedClients->ClientsCount(); ++i)
            if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
                it->IdleAction(IdleTime);
    }
}

// ---------------------------------------------------------------------------
// The local screen

void TKTRLANServerEngine::SetLocalMultihead(bool Value) {
    // The setters of the local screen store the value and raise the flag. ApplyLocalScreen does
    // the work on the next idle pass, so several changes in a row lead to one update of the
    // screen.
    FLocalMultihead = Value;
    NeedsUpdateLocalMultiheadConfiguration = true;
}

void TKTRLANServerEngine::SetLocalAllHeads(bool Value) {
    FLocalAllHeads = Value;
    NeedsUpdateLocalMultiheadConfiguration = true;
}

void TKTRLANServerEngine::SetLocalSimulate(bool Value) {
    FLocalSimulate = Value;
    NeedsUpdateLocalMultiheadConfiguration = true;
}

void TKTRLANServerEngine::SetLocalPreviewMode(bool Value) {
    FLocalPreviewMode = Value;
    NeedsUpdateLocalMultiheadConfiguration = true;
}

TKTRLANServerLocalScreen TKTRLANServerEngine::LocalScreen() const {
    TKTRLANServerLocalScreen s;
    s.Multihead = LocalScreen_SimulateMode();
    s.PreviewMode = LocalScreen_PreviewMode();
    // While the local multihead mode is off, the other fields keep their defaults. Two such states
    // then compare as equal even if the operator changes the heads in the meantime.
    if (!s.Multihead)
        return s;
    s.AllHeads = FLocalAllHeads;
    s.Simulate = FLocalSimulate;
    // The list of heads is filled just when single heads are chosen. With AllHeads set it stays
    // empty.
    if (!FLocalAllHeads && FPrivateClient)
        for (int i = 0; i < FPrivateClient->GetHeadsCount(); ++i)
            s.Heads.push_back(FPrivateClient->GetHeadsNr(i));
    return s;
}

// The screen follows the group when it changed or was asked to (a new
// preset, new own-screen heads).
void TKTRLANServerEngine::ApplyLocalScreen() {
    const TKTRLANServerLocalScreen now = LocalScreen();
    // The present state is built anew on each pass and compared with the applied one, so a change
    // that comes from elsewhere than the setters is noticed too.
    if (!NeedsUpdateLocalMultiheadConfiguration && now == FAppliedLocalScreen)
        return;
    NeedsUpdateLocalMultiheadConfiguration = false;
    const TKTRLANServerLocalScreen before = FAppliedLocalScreen;
    // The new state is stored before the host is called. If the host reaches this method again
    // from there, it finds nothing left to apply. The former state is passed along so that the
    // host can see what changed.
    FAppliedLocalScreen = now;
    Host().ApplyLocalScreen(now, before);
}

// ---------------------------------------------------------------------------
// Broadcasts

template <typename F> void TKTRLANServerEngine::ForEachReceiver(F&& Each) {
    if (!FDefinedClients)
        return;
    // A receiver is a row that is enabled and identified and whose host is not this server's own:
    // a client on the same computer gets no broadcasts, as its screen is this program's.
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i) {
        TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
        if (it && it->Enabled() && it->Identified() &&
            it->Host().compare(HostText(), Qt::CaseInsensitive) != 0)
            Each(*it);
    }
}

void TKTRLANServerEngine::Send_PlayPosition(int64_t PlayPosition) {
    if (!BroadcastGateOpen())
        return;
    const QString text =
        QStringLiteral("^SendPlayPosition=") + QString::number(PlayPosition) + KTRNETEndTag();
    // The message is built once and given to all receivers. The position counts 10000 units per
    // millisecond, so 15000000 is shown in the row as 1.5 seconds.
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        It.SendCommandString(text);
        It.SetRowInfos(QStringLiteral("Sended playposition: ") + MSToTimeStr_HMSZ(PlayPosition / 10000));
    });
}

void TKTRLANServerEngine::Send_NewPlaybackStatus(TMediaStatus Status, bool) {
    if (!BroadcastGateOpen())
        return;
    // The status travels as the number of its enum value, so changing the order of TMediaStatus
    // would change what clients understand. The position of live clock stream 0 goes along with
    // it.
    const QString text = QStringLiteral("^SendStatus=") + QString::number(int(Status)) + QLatin1Char(';') +
                         QString::number(Host().LiveClockStream0Position()) + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        It.SendCommandString(text);
        It.SetRowInfos(QStringLiteral("Sended status: ") + MediaStatusNames(Status));
    });
}

void TKTRLANServerEngine::Send_PlaybackRate(float PlaybackRate) {
    if (!BroadcastGateOpen())
        return;
    const QString text =
        QStringLiteral("^SendPlaybackRate=") + nethelp::FloatToStrFixed(PlaybackRate, 7) + KTRNETEndTag();
    // FollowMediaState calls this on each pass. The last rate is kept per row, so a row gets a
    // rate just when it differs from what that row was sent before, and rows that join later are
    // not passed over because others already have it.
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        // A NaN never equals the last rate, so it counts as a change.
        if (It.FLastSendedPlaybackrate == PlaybackRate)
            return;
        It.FLastSendedPlaybackrate = PlaybackRate;
        It.SendCommandString(text);
        // The flush asks for the rate to leave without waiting for further commands.
        It.SendCommandString_Flush(false);
    });
}

void TKTRLANServerEngine::Send_BlackScreenMode(bool BlackScreenOn, int64_t ActualFadeTime) {
    if (!BroadcastGateOpen())
        return;
    // The mode is noted in all rows, also in those that are disabled or not identified yet and get
    // no message now.
    for (int i = 0; FDefinedClients && i < FDefinedClients->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
            it->FBlackScreenMode = BlackScreenOn;
    const QString text = QStringLiteral("^SendBlackScreenMode=") + SrvBoolText(BlackScreenOn) +
                         QLatin1Char(';') + QString::number(ActualFadeTime) + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) { It.SendCommandString(text); });
}

void TKTRLANServerEngine::Send_CloseProject(const QString& ProjectName) {
    if (!BroadcastGateOpen())
        return;
    const QString text = QStringLiteral("^CloseProjectName=") + ProjectName + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) { It.SendCommandString(text); });
}

bool TKTRLANServerEngine::Send_CommandStrToClients(const QString& CommandStr) {
    if (!BroadcastGateOpen())
        return false;
    // The result tells whether at least one receiver was given the command. A closed gate and an
    // empty list of receivers both give false.
    bool any = false;
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        It.SendCommandString(CommandStr);
        any = true;
    });
    return any;
}

bool TKTRLANServerEngine::Send_SurfaceFont_TextData(int Address, const QString& TextData) {
    if (!BroadcastGateOpen())
        return false;
    const QString text = QStringLiteral("^Deliver_SurfaceFont_TextData=") + QString::number(Address) +
                         QLatin1Char(';') + TextData + KTRNETEndTag();
    bool any = false;
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        It.SendCommandString(text);
        any = true;
    });
    return any;
}

void TKTRLANServerEngine::SendGlobalColorManagementStatus() {
    if (!BroadcastGateOpen())
        return;
    const QString status = Host().ColorManagementStatusText();
    // An empty text means that the host has no status to offer, and then no message is sent.
    if (status.isEmpty())
        return;
    const QString text = QStringLiteral("^SendGlobalColorManagementStatus\u00B0") + status + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) { It.SendCommandString(text); });
}

void TKTRLANServerEngine::Send_ExitProgram() {
    SendOrderToEveryone(QStringLiteral("Exit"), QStringLiteral("^SendExitProgram\u00B0"));
}

void TKTRLANServerEngine::Send_SystemPowerOFF() {
    SendOrderToEveryone(QStringLiteral("Shutdown"), QStringLiteral("^SendSystemPowerOFF\u00B0"));
}

// An order to every client and to the capture client, flushed at once; the
// log names who it went to.
void TKTRLANServerEngine::SendOrderToEveryone(const QString& What, const QString& Order) {
    // This asks FEnabled directly instead of using the gate of the other broadcasts, and a server
    // that is off leaves a line in the log, so that a missing shutdown can be explained.
    if (!FEnabled) {
        Log(QStringLiteral("Sending NO ") + What + QStringLiteral("-command: Server is OFF"));
        return;
    }
    QString report = QStringLiteral("Sending ") + What + QStringLiteral("-command to [");
    if (FClientsConnected > 0)
        ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
            // The order is flushed for each client at once, because this program may be about to
            // end and might not get to another idle pass.
            It.SendCommandString(Order);
            It.SendCommandString_Flush(true);
            report += QLatin1Char(' ') + It.Name() + QLatin1Char(' ');
        });
    // The capture client has no row, so it is reached through its own server, and it gets the
    // order even when no display client is connected. The length is given in UTF-16 characters,
    // not in bytes.
    if (SimpleTCPServer_MotionCaptureConnect->Listen()) {
        SimpleTCPServer_MotionCaptureConnect->BroadcastWide(Order.constData(), int(Order.size()));
        report += QStringLiteral(" Capture-client ");
    }
    Log(report + QLatin1Char(']'));
}

void TKTRLANServerEngine::SendCommandStringToOtherClients(const QString& CommandStr,
                                                          TSimpleTCPClient* ExceptConnection) {
    // The filter is that of ForEachReceiver plus the excluded connection. With null as the
    // exception, rows without a command connection are passed over, because their pointer is null
    // too. BroadcastGateOpen is not asked here, so callers that depend on it check it themselves.
    for (int i = 0; FDefinedClients && i < FDefinedClients->ClientsCount(); ++i) {
        TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
        if (it && it->Enabled() && it->AssignedTCPClient() != ExceptConnection && it->Identified() &&
            it->Host().compare(HostText(), Qt::CaseInsensitive) != 0)
            it->SendCommandString(CommandStr);
    }
}

void TKTRLANServerEngine::Send_LiveStreamBaseTime(const TKTRNETLiveStreamBaseTime& State) {
    if (!BroadcastGateOpen())
        return;
    const QString text = KTRNETLiveStreamBaseTimeMessage(State);
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) { It.SendCommandString(text); });
}

void TKTRLANServerEngine::Send_Interactivity_InputData(int32_t ProcessingDestination, int32_t DestAddress,
                                                       int64_t StartPos, int64_t Offset,
                                                       const std::vector<float>& Values,
                                                       const std::vector<bool>& ValuesInUse,
                                                       TZRL_InteractivityValueCalcType ValueCalcType,
                                                       float AddToValuesMultiplicator, int64_t FadeInTime,
                                                       int64_t ExistsTime, int64_t FadeOutTime,
                                                       bool CompleteOverride) {
    if (!BroadcastGateOpen())
        return;
    // Null excludes no sender: the data comes from this server, so all connected receivers get it.
    SendCommandStringToOtherClients(
        Build_InteractivityInputDataString(ProcessingDestination, DestAddress, StartPos, Offset, Values, ValuesInUse,
                                           ValueCalcType, AddToValuesMultiplicator, FadeInTime, ExistsTime,
                                           FadeOutTime, CompleteOverride),
        nullptr);
}

void TKTRLANServerEngine::Send_Interactivity_InputLiveCorrectionData(
    int32_t ProcessingDestination, int32_t DestAddress, int64_t StartPos, int64_t Offset,
    const std::vector<TZRL_InteractivityValueData>& ValueData) {
    if (!BroadcastGateOpen())
        return;
    SendCommandStringToOtherClients(
        Build_InteractivityInputLiveCorrectionDataString(ProcessingDestination, DestAddress, StartPos, Offset,
                                                         ValueData),
        nullptr);
}

bool TKTRLANServerEngine::LiveStreamSenderAccepted(int Address, const QString& ClientHost, int64_t Now) {
    // Loop players have the object addresses 0..299: a client naming any
    // other would only grow the list of senders.
    if (Address < 0 || Address > 299)
        return false;
    // A new entry has an empty host, so the first client to name an address becomes its sender.
    TLiveStreamSender& s = FLiveStreamSenders[Address];
    // Another client can take over after more than 6000 ms of silence. If the sender was last
    // heard at 10000, a rival is refused at 16000 and accepted at 16001. A refused attempt leaves
    // LastTime alone, so it does not extend the hold of the present sender.
    if (!s.Host.isEmpty() && s.Host.compare(ClientHost, Qt::CaseInsensitive) != 0 && Now - s.LastTime <= 6000)
        return false;
    s.Host = ClientHost;
    s.LastTime = Now;
    return true;
}

// ---------------------------------------------------------------------------
// The capture server

void TKTRLANServerEngine::OpenMotionCaptureSocket() {
    // The blob reports come to a free UDP port of the server's address.
    const QString address = FBindAddress.isEmpty() ? HostText() : FBindAddress;
    try {
        FMotionCaptureSocket->SetHost(address.isEmpty() ? QStringLiteral("127.0.0.1") : address);
        FMotionCaptureSocket->SetBindAddress(FBindAddress);
        // Port 0 lets the system choose a free port. The number is known once the socket is open
        // and is read back below.
        FMotionCaptureSocket->SetPort(0);
        FMotionCaptureSocket->SetConnected(true);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Motion capture socket exception: ") + KTRLANServerExceptionText(e));
    }
    // The address and port are noted after success alone. CaptureRead passes them on when the
    // capture client asks where to send its reports.
    if (FMotionCaptureSocket->Connected()) {
        FUsedMotionCaptureIP = address;
        FUsedMotionCapturePort = QString::number(FMotionCaptureSocket->Port());
    }
}

bool TKTRLANServerEngine::CaptureServerConnected() const {
    // A listening server is not enough here: at least one capture client has to be connected at
    // this moment.
    for (TSimpleTCPClient* c : SimpleTCPServer_MotionCaptureConnect->Connections())
        if (c->Connected())
            return true;
    return false;
}

bool TKTRLANServerEngine::CaptureClientAllowed(const QString& Host) const {
    // The parameter Host hides the method of the same name in this function.
    const QHostAddress allowed(FCaptureClientAddress);
    const QHostAddress peer(Host.trimmed());
    // When both sides are numeric addresses they are compared as such, so different spellings of
    // one address are equal, and so is an IPv4 address in its IPv6-mapped form.
    if (!allowed.isNull() && !peer.isNull())
        return allowed.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4);
    // Otherwise the texts are compared without regard to case. An empty setting allows nobody.
    return !FCaptureClientAddress.isEmpty() && Host.trimmed().compare(FCaptureClientAddress, Qt::CaseInsensitive) == 0;
}

void TKTRLANServerEngine::CaptureConnected(TSimpleTCPClient* Client) {
    if (Host().ProgramNotRunning() || !Client)
        return;
    CaptureConnectionChanged(Client, QStringLiteral("connected"));
    // The colour-management status is sent again from a later idle pass, once clients are
    // connected.
    ForceUpdateGlobalColorManagementStatus();
    const QString answer =
        QStringLiteral("^Authentification:") + QString::number(KTRNETProtocolVersion) + KTRNETEndTag();
    // The protocol version is sent without being asked for. It goes straight to the connection,
    // since a capture client has no row to queue it.
    Client->SendWide(answer.constData(), int(answer.size()));
}

void TKTRLANServerEngine::CaptureDisconnected(TSimpleTCPClient* Client) {
    // The buffer is removed before the test below, so this also happens while the program is
    // shutting down.
    FCaptureInput.erase(Client);
    if (Host().ProgramNotRunning() || !Client)
        return;
    CaptureConnectionChanged(Client, QStringLiteral("disconnected"));
}

// The capture client came or went: shown, logged, and its input time-out
// starts afresh.
void TKTRLANServerEngine::CaptureConnectionChanged(TSimpleTCPClient* Client, const QString& What) {
    const QString text = QStringLiteral("Interactivity Client: ") + What + QStringLiteral(" [") +
                         ClientAddressText(Client) + QLatin1Char(']');
    SetStatusText(StatusLine(text));
    Log(text);
    // Zero means that no input has come yet. CaptureIdleStep then runs no time-out, so a capture
    // client that has just connected, or one that left, does not trigger the commands before data
    // has arrived.
    FCaptureServerTime_LastInput = 0;
    FCaptureServerTime_TimeOut_Actual = 0;
    FCaptureServerTime_TimeOut_Last = 0xFFFFFFFFLL;
}

void TKTRLANServerEngine::CaptureRead(TSimpleTCPClient* Client, QIODevice* Stream) {
    if (Host().ProgramNotRunning() || !Client || !Stream)
        return;
    const QByteArray bytes = Stream->readAll();
    if (bytes.isEmpty())
        return;
    // The entry is created with the first data of a connection. The references input and in point
    // into it, so it has to stay in the map until this method ends. This is one more reason to
    // queue the closing at the end.
    TCaptureInput& input = FCaptureInput[Client];
    QString& in = input.Text;
    in += input.Decoder.Decode(bytes);
    const auto send = [Client](const QString& Text) { Client->SendWide(Text.constData(), int(Text.size())); };
    QString p;
    // Each round takes a command from the text, leaves the loop or clears the text, so the loop
    // ends. Several requests that came in one read are answered in their order.
    while (!in.isEmpty()) {
        if (TKTR_LANConnectionManager::ExtractCommandString(
                QStringLiteral("^RequestMotionCaptureServerConnectionData\u00B0"), in, p, false)) {
            // The capture client learns here where to send its reports: the UDP address and port
            // that OpenMotionCaptureSocket noted.
            send(QStringLiteral("^DeliverMotionCaptureServerConnectionData=") + FUsedMotionCaptureIP +
                 QLatin1Char(';') + FUsedMotionCapturePort + KTRNETEndTag());
        } else if (TKTR_LANConnectionManager::ExtractCommandString(
                       QStringLiteral("^RequestInteractivityServerConnectionData\u00B0"), in, p, false)) {
            send(QStringLiteral("^DeliverInteractivityServerConnectionData=") + FUsedMulticastIP +
                 QLatin1Char(';') + FUsedMulticastPort + KTRNETEndTag());
        } else if (TKTR_LANConnectionManager::ExtractCommandString(
                       QStringLiteral("^Request_LiveClockStreamTimes="), in, p, true)) {
            // The connection is passed along so that the answer can go to the client that asked.
            GetLANConnectionManager()->LiveClockStreams_SendSyncString(p, Client);
        } else if (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestPING\u00B0"), in,
                                                                   p, false)) {
            send(QStringLiteral("^SendPING=1") + KTRNETEndTag());
        } else if (in.startsWith(QStringLiteral("^Request_LiveClockStreamTimes=")) &&
                   !in.contains(KTRNETEndTag())) {
            // A request that carries a parameter may arrive in pieces. Without this branch its
            // first half would count as unknown and be thrown away.
            break; // its end tag comes with the next read
        } else {
            QString text = in;
            // Long texts are cut for the log: beyond 100 characters, the first 99 and three dots
            // remain.
            if (text.size() > 100)
                text = text.left(99) + QStringLiteral("...");
            Log(QStringLiteral("Interactivity client: Received unknown command: [") + text +
                QLatin1Char(']'));
            // The whole rest is dropped. If it stayed, the next round would find the same text
            // again and the loop would not end.
            in.clear();
        }
    }
    QString reason;
    // What remains is an unfinished request. It may wait for its end, but not grow beyond the
    // allowed size.
    if (!CheckKTRNETPendingInput(in, reason)) {
        Log(QStringLiteral("Interactivity client: ") + reason);
        in.clear();
        CloseConnectionLater(SimpleTCPServer_MotionCaptureConnect.get(), Client->Socket());
    }
}

void TKTRLANServerEngine::CaptureError(TSocket Socket, const QString& Message) {
    const QString text = QStringLiteral("Interactivitiy client: ERROR @ connection socket[") +
                         QString::number(Socket) + QStringLiteral("]: ") + Message;
    SetStatusText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + text);
    Log(text);
    // Any error reported here closes the capture server, whichever socket it came from.
    // ApplyListening opens it again after 2 seconds.
    SimpleTCPServer_MotionCaptureConnect->SetListen(false);
    NextAllowedEnableListenTimeMotionCapture = ProgramClockMS() + 2000;
}

bool TKTRLANServerEngine::ReceiveAndProcessDataFromMotionCaptureSocket(int FrameNr) {
    // Reports are taken just while the capture server is switched on and a capture client is
    // connected by TCP, not from a sender that uses the UDP port alone.
    if (Host().ProgramNotRunning() || !FCaptureServerEnabled || !CaptureServerConnected() ||
        !FMotionCaptureSocket->Connected())
        return false;
    const QString tag = QStringLiteral("^CaptureMotionData=");
    try {
        Host().ProcessCaptureMotionData_Begin();
        // The length field of UDP has 16 bits, so 65536 bytes hold any datagram. The buffer stays
        // unfilled, because just the n bytes received are read from it.
        QByteArray datagram(65536, Qt::Uninitialized);
        // Datagrams that arrive faster than they are read would keep this
        // loop (and the main thread) busy for good: the round ends after its
        // share, refused senders' datagrams counted too, and the socket
        // announces what is left once the round is over.
        for (int received = 0; received < std::max(FMotionCaptureDatagramsPerRound, 1); ++received) {
            // Zero or less means that nothing is waiting, and the round ends early.
            const int n = FMotionCaptureSocket->Receive(datagram.data(), int(datagram.size()), false);
            if (n <= 0)
                break;
            // Capture data counts only from the capture client.
            if (!CaptureClientAllowed(FMotionCaptureSocket->UDPRemoteAddress()))
                continue;
            // Every datagram is read by itself: the capture server sends
            // whole messages, so a rest that matches nothing is dropped at
            // once and never holds up the reports of later datagrams.
            FCaptureServerInputStr = nethelp::AnsiToText(datagram.constData(), n);
            QString p;
            // One datagram may carry several reports, and each is handed on by itself with the
            // number of the same frame.
            while (TKTR_LANConnectionManager::ExtractCommandString(tag, FCaptureServerInputStr, p, true)) {
                // The time of the last input moves with recognised reports alone. Datagrams with
                // other content do not hold off the input time-out.
                FCaptureServerTime_LastInput = ProgramClockMS();
                Host().ProcessCaptureMotionData(p, FrameNr);
            }
            if (!FCaptureServerInputStr.isEmpty()) {
                QString rest = FCaptureServerInputStr;
                if (rest.size() > 100)
                    rest = rest.left(99) + QStringLiteral("...");
                Log(QStringLiteral("Received unknown motion capture command(s): [") + rest + QLatin1Char(']'));
                FCaptureServerInputStr.clear();
            }
        }
        Host().ProcessCaptureMotionData_End();
    } catch (const std::exception& e) {
        Log(KTRLANServerExceptionText(e));
    }
    return false;
}

// The input lag and the time-out commands: they run once per silence that
// outlasts the time-out.
void TKTRLANServerEngine::CaptureIdleStep(int64_t IdleTime) {
    // Without any input so far there is no silence to measure, so the shown lag is zero and no
    // commands run.
    if (FCaptureServerTime_LastInput <= 0) {
        FCaptureServerTime_TimeOut_Actual = 0;
        return;
    }
    // The lag is kept up to date even when the time-out itself is switched off.
    FCaptureServerTime_TimeOut_Actual = IdleTime - FCaptureServerTime_LastInput;
    if (FCaptureInputTimeOut_Enabled && FCaptureServerTime_TimeOut_Exec > 0 &&
        FCaptureServerTime_TimeOut_Actual >= FCaptureServerTime_TimeOut_Exec &&
        FCaptureServerTime_TimeOut_Last != FCaptureServerTime_LastInput) {
        // The time of the last input marks the silence that was dealt with. With a time-out of
        // 5000 and the last input at 20000, the commands run at 25000 and not again until new
        // input arrives; input at 30000 arms them for 35000. The mark is set before the commands
        // run, so an error in them does not repeat them on each pass.
        FCaptureServerTime_TimeOut_Last = FCaptureServerTime_LastInput;
        Log(QStringLiteral("Capture input time-out: ") + FExecuteOnInputTimeOut);
        if (!FExecuteOnInputTimeOut.trimmed().isEmpty())
            Host().ExecuteInputTimeOutCommands(FExecuteOnInputTimeOut);
    }
}

// ---------------------------------------------------------------------------
// Freeze screen and shared editing

bool TKTRLANServerEngine::AnyClientScreenBusy() const {
    // Without a listening command server no client is waited for, so the answer is false.
    if (!FInitialized || !KTRLAN_TCPServer->Listen() || !FDefinedClients)
        return false;
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i) {
        const TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i);
        // Identified rows count here even when they are disabled, unlike in the broadcasts.
        if (it && it->Identified() && !it->ScreenReady())
            return true;
    }
    return false;
}

void TKTRLANServerEngine::BeginFreezeScreen(int TimeOutMS, int FadeDurationMS) {
    if (!BroadcastGateOpen())
        return;
    const QString text = QStringLiteral("^SendFreezeScreenModeBegin=") + QString::number(TimeOutMS) +
                         QLatin1Char(';') + QString::number(FadeDurationMS) + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        // The client counts as not ready from the moment the order is given. Rows that get no
        // order keep their state.
        It.FIsScreenReady = false;
        It.SendCommandString(text);
    });
}

void TKTRLANServerEngine::EndFreezeScreen(int FadeDurationMS) {
    if (!BroadcastGateOpen())
        return;
    const QString text =
        QStringLiteral("^SendFreezeScreenModeEnd=") + QString::number(FadeDurationMS) + KTRNETEndTag();
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) { It.SendCommandString(text); });
}

template <typename F> void TKTRLANServerEngine::ForEachEditingReceiver(F&& Each) {
    TKTRLANServerProjectInfo project;
    // Shared editing needs an open gate, the editing switch and a project at the host. The project
    // data is fetched once, so all clients of one call get the same values.
    if (!BroadcastGateOpen() || !FLiveEditing || !Host().ProjectInfo(project))
        return;
    ForEachReceiver([&](TKTRLANServerClientsListItem& It) {
        // On top of being a receiver, the row has to be trusted, have the same project open as the
        // server and have editing switched on.
        if (It.Trusted() && It.SameProjectAsServer() && It.KTRNetEditing())
            Each(It, project);
    });
}

void TKTRLANServerEngine::Undo_Merken(const QString& AFileName, bool, bool) {
    ForEachEditingReceiver([&](TKTRLANServerClientsListItem& It, const TKTRLANServerProjectInfo&) {
        // The file is put on the row's upload list, and the row gets its turn at once instead of
        // waiting for the next idle pass.
        It.AddFileToUpload(AFileName);
        It.IdleAction(ProgramClockMS());
    });
}

void TKTRLANServerEngine::Undo_RestoreState() {
    ForEachEditingReceiver([&](TKTRLANServerClientsListItem& It, const TKTRLANServerProjectInfo&) {
        // Nothing is sent here. Just rows that were marked as needing it go back to undo index 0,
        // and the mark is taken away so that the reset happens once.
        if (It.FNETEditing_NeedsRestoreState) {
            It.FNETEditing_NeedsRestoreState = false;
            It.FNetEditing_CurrentUndoIndex = 0;
        }
    });
}

void TKTRLANServerEngine::Undo_Execute(int NewUndoCount, int NewEndungsIndex, int NrEditings,
                                       bool ForceClientToDownloadLastFile) {
    ForEachEditingReceiver([&](TKTRLANServerClientsListItem& It, const TKTRLANServerProjectInfo& Project) {
        // The project is named by its bare file name, since its folder on the client differs from
        // the one here. The time of the last save goes along with it. The final flag is written as
        // "1" or "0", not in the "-1" form of the other messages.
        It.SendCommandString(
            QStringLiteral("^SendNETEditExecute=") + QFileInfo(Project.FileName).fileName() +
            QLatin1Char(';') + QString::number(Project.LastSaveTime) + QLatin1Char(';') +
            QString::number(NewUndoCount) + QLatin1Char(';') + QString::number(NewEndungsIndex) +
            QLatin1Char(';') + QString::number(NrEditings) + QLatin1Char(';') +
            (ForceClientToDownloadLastFile ? QStringLiteral("1") : QStringLiteral("0")) + KTRNETEndTag());
    });
}

void TKTRLANServerEngine::FollowMediaState(const TKTRNETMediaState& State) {
    // The first state counts as a change of status, so clients get a full picture even if it
    // equals the default values.
    const bool first = !FHasFollowedState;
    const TKTRNETMediaState last = FFollowedState;
    FHasFollowedState = true;
    // The state is noted before the gate is tested. What changes while the gate is closed is
    // therefore not sent afterwards as a change.
    FFollowedState = State;
    if (!BroadcastGateOpen())
        return;
    // During playback the position moves on each pass and is not sent, as clients run on by
    // themselves. In another state a changed position is a seek and goes out. A change of status
    // always brings the position with it, ahead of the status.
    const bool statusChanged = first || State.Status != last.Status;
    if (statusChanged || (State.Status != msPlaying && State.PlayPosition != last.PlayPosition))
        Send_PlayPosition(State.PlayPosition);
    if (statusChanged)
        Send_NewPlaybackStatus(State.Status, false);
    // This runs on each pass. Send_PlaybackRate itself leaves out the rows that already have the
    // rate.
    Send_PlaybackRate(float(State.PlaybackRate));
}

// ---------------------------------------------------------------------------
// Forced updates

void TKTRLANServerEngine::ForceReloadObjectsToAllClients() {
    // This and the following methods just mark the rows. The work is left to the rows' own turns,
    // so a call from the user interface returns quickly and repeated calls before that turn add up
    // to one mark.
    if (!KTRLAN_TCPServer->Listen() || !FDefinedClients)
        return;
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
            if (it->Identified())
                it->FForceClientReloadObjectsNextTime = true;
}

void TKTRLANServerEngine::ForceUpdateCurrentProjectFilesToClients() {
    if (!KTRLAN_TCPServer->Listen() || !FDefinedClients)
        return;
    // Project files go to rows that are trusted and have media sync switched on. Being identified
    // is not enough for files.
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
            if (it->Identified() && it->MediaSync() && it->Trusted())
                it->FForceClientFilesUpdate = true;
}

void TKTRLANServerEngine::ForceUpdateDevicesONOFFStatus() {
    if (!KTRLAN_TCPServer->Listen() || !FDefinedClients)
        return;
    // The device status is no file, so neither trust nor media sync is asked for here.
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
            if (it->Identified())
                it->FNeedsToSendDevicesONOFFStatusString = true;
}

void TKTRLANServerEngine::ForceUpdateFileToClients(const QString& aFileName) {
    // A file that does not exist is passed over without a message.
    if (!KTRLAN_TCPServer->Listen() || !FDefinedClients || !QFileInfo::exists(aFileName))
        return;
    for (int i = 0; i < FDefinedClients->ClientsCount(); ++i)
        if (TKTRLANServerClientsListItem* it = FDefinedClients->GetKTRLANServerClientsListItem(i))
            if (it->Identified() && it->MediaSync() && it->Trusted())
                it->AddFileToUpload(aFileName);
}

void TKTRLANServerEngine::ForceUpdateGlobalColorManagementStatus() {
    if (Host().ProgramNotRunning())
        return;
    // While the server is off no request is kept.
    if (FEnabled)
        NeedsUpdateGlobalColorManagementStatus = true;
}

void TKTRLANServerEngine::ForceUpdateMultiheadPreset() {
    if (Host().ProgramNotRunning())
        return;
    // The flags are worked off in the next idle pass: one sends the new configuration to the
    // clients, the other applies it to this computer's screen when that shows heads of its own.
    if (FEnabled) {
        NeedsUpdateMultiheadConfiguration = true;
        // This screen shows the new preset with its own heads.
        if (FLocalMultihead)
            NeedsUpdateLocalMultiheadConfiguration = true;
    }
}

// Each identified client whose heads (as the current preset defines them)
// use the file gets it once; Uses tells whether one head uses it.
template <typename F>
static void UploadToClientsUsing(TKTRLANServerEngine& Server, TKTRLANServerClientsList* Clients,
                                 const QString& aFileName, F&& Uses) {
    // The host may have no preset, and then nobody can be using the file. The file has to exist as
    // a plain file; a folder of that name does not count.
    const TZRL_MultiAdapterPresentationConfiguration_Preset* preset = Server.Host().MultiheadPreset();
    if (!preset || !Clients || !Server.CommandServer()->Listen() || !QFileInfo(aFileName).isFile())
        return;
    const QString key = PresetFileKey(aFileName);
    const int heads = preset->AdaptersCount();
    for (int i = 0; i < Clients->ClientsCount(); ++i) {
        TKTRLANServerClientsListItem* it = Clients->GetKTRLANServerClientsListItem(i);
        if (!it || !it->Identified())
            continue;
        for (int h = 0; h < it->GetHeadsCount(); ++h) {
            const int nr = it->GetHeadsNr(h);
            // A head number the preset does not define is passed over: with 4 adapters, the
            // numbers 0 to 3 are looked up and 4 is not.
            if (nr < 0 || nr >= heads)
                continue;
            if (Uses(preset->AdapterConfigCopy(nr), key)) {
                it->UploadStringFileOnPrimarySocket(aFileName);
                // One head that uses the file is enough. Leaving the loop here keeps a client with
                // several such heads from getting it more than once.
                break;
            }
        }
    }
}

void TKTRLANServerEngine::ForceUpdateSoftedgeMaskFileToClientsUsingIt(const QString& aFileName) {
    UploadToClientsUsing(*this, FDefinedClients.get(), aFileName,
                         [](const TZRL_MultiAdapterPresentationConfiguration_Preset::THead& Head, const QString& Key) {
                             // An area counts just when its soft edge is in effect. A mask name
                             // left over in an area that is switched off does not cause an upload.
                             for (int a = 0; a < ZRL_ViewportSoftedgeAreaCount; ++a)
                                 if (Head.Resulting_SoftedgeArea[a] && SamePresetFile(Key, Head.SoftedgeMaskName[a]))
                                     return true;
                             return false;
                         });
}

void TKTRLANServerEngine::ForceUpdateWarpFileToClientsUsingIt(const QString& aFileName) {
    UploadToClientsUsing(*this, FDefinedClients.get(), aFileName,
                         [](const TZRL_MultiAdapterPresentationConfiguration_Preset::THead& Head, const QString& Key) {
                             // A head can use a warp file in two ways, as its own warp or as the
                             // warp of a soft-edge mask, and in both cases the matching switch has
                             // to be on.
                             if (Head.WarpEnabled && SamePresetFile(Key, Head.WarpName))
                                 return true;
                             // The soft-edge warps of the four sides (the centre has none).
                             for (int a = vsaLeft; a <= vsaBottom; ++a)
                                 if (Head.SoftedgeMaskWarpEnabled[a] && SamePresetFile(Key, Head.SoftedgeMaskWarpName[a]))
                                     return true;
                             return false;
                         });
}

} // namespace marlith
