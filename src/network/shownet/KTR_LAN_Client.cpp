/*
 * Runs the client end of a show server connection that carries text commands and small files.
 * Socket events only record what happened: state flags, retry states and received bytes.
 * IdleAction then does the timed work: it initialises the engine, opens and resets the command and
 * stream sockets, requests status and finally flushes the outgoing queue. Received bytes pass from
 * CommandSocketRead through ConsumeCommandBytes, which separates text from in-place files, to the
 * handlers. FSocketUp gates sending, so text offered while it is false is dropped. Label texts are
 * stored under a lock until a Take method collects them.
 */
#include "network/shownet/KTR_LAN_Client.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QIODevice>
#include <QTime>
#include <algorithm>
#include <exception>

namespace marlith {

namespace {

TKTRLANClientHost& KTRLANClientDefaultHost() {
    static TKTRLANClientHost host;
    return host;
}

// The socket exception already holds its text as a QString, so that is used directly; what() of
// other exceptions is read as UTF-8.
QString KTRLANClientExceptionText(const std::exception& e) {
    if (const auto* s = dynamic_cast<const ESimpleTCPClientException*>(&e))
        return s->Message();
    return QString::fromUtf8(e.what());
}

// The byte becomes the character with the same code, so 0x41 gives "A". It serves the log lines
// about odd-length reads.
QString KTRLANClientByteAsChar(uint8_t Byte) {
    return QString(QChar(char16_t(Byte)));
}

// Lowers the idle depth however the pass ends.
struct TKTRLANClientDepth {
    // The depth is 1 in an outermost idle pass and 2 in one nested inside it; RunIdlePass keeps
    // the file steps out of nested passes by it. Copying is deleted because a copy would lower the
    // count twice for one increment.
    explicit TKTRLANClientDepth(std::atomic<int>& Depth) : FDepth(Depth) { ++FDepth; }
    ~TKTRLANClientDepth() { --FDepth; }
    TKTRLANClientDepth(const TKTRLANClientDepth&) = delete;
    TKTRLANClientDepth& operator=(const TKTRLANClientDepth&) = delete;
    std::atomic<int>& FDepth;
};

} // namespace

namespace {
// The engine is not owned here, and its destructor leaves this pointer alone, so whoever sets it
// has to reset it before the engine goes away.
std::atomic<TKTRLANClientEngine*> KTRLANClientCurrent{nullptr};
}

TKTRLANClientEngine* KTRLANClientInstance() {
    return KTRLANClientCurrent.load();
}

void SetKTRLANClientInstance(TKTRLANClientEngine* Client) {
    KTRLANClientCurrent = Client;
}

bool KTRLANClientIdentified() {
    // The pointer is loaded once, so the null test and the call concern the same engine even if
    // another thread replaces it in between. Without an engine the answer is false.
    const TKTRLANClientEngine* c = KTRLANClientCurrent.load();
    return c && c->Identified();
}

bool KTRLANClientEnabled() {
    const TKTRLANClientEngine* c = KTRLANClientCurrent.load();
    return c && c->Enabled();
}

// Creates and wires the sockets but connects none; connecting is left to the idle pass. The
// handlers capture this, so they must not outlive the engine. The stream port is the command port
// plus one, a relation ApplyPort keeps.
TKTRLANClientEngine::TKTRLANClientEngine()
    : KTRLAN_TCPClient(std::make_unique<TSimpleTCPClient>()),
      KTRLAN_TCPClient_StreamTransfer(std::make_unique<TSimpleTCPClient>()),
      KTRLAN_MulticastClient(std::make_unique<TSimpleTCPClient>()) {
    for (TSimpleTCPClient* s :
         {KTRLAN_TCPClient.get(), KTRLAN_TCPClient_StreamTransfer.get(), KTRLAN_MulticastClient.get()})
        s->SetAllowChangeHostAndPortOnConnection(true);
    KTRLAN_TCPClient->SetPort(6000);
    KTRLAN_TCPClient_StreamTransfer->SetPort(6001);
    KTRLAN_TCPClient_StreamTransfer->SetRecvBufferSize(0xFFFFFF);
    KTRLAN_MulticastClient->SetPort(6001);

    KTRLAN_TCPClient->SetOnConnected([this](QObject*) { CommandSocketConnected(); });
    KTRLAN_TCPClient->SetOnDisconnected([this](QObject*) { CommandSocketDisconnected(); });
    KTRLAN_TCPClient->SetOnRead([this](QObject*, QIODevice* Stream) { CommandSocketRead(Stream); });
    // An error is only logged here. Reconnecting follows from the disconnect event or from the
    // socket being found down in RetryCommandSocket.
    KTRLAN_TCPClient->SetOnError([this](QObject*, TSocket, int, const QString& Msg) {
        if (!Host().ProgramNotRunning())
            Log(QStringLiteral("Client error: ") + Msg);
    });
    // This raises a count and sets no state flag; RetryStreamSocket asks the socket itself whether
    // it is connected.
    KTRLAN_TCPClient_StreamTransfer->SetOnConnected([this](QObject*) { ++FDownloadSocket_ConnectedCount; });
    KTRLAN_TCPClient_StreamTransfer->SetOnError([this](QObject*, TSocket, int, const QString& Msg) {
        if (!Host().ProgramNotRunning())
            Log(QStringLiteral("Streaming client error: ") + Msg);
    });
    // The interactivity socket is never opened here (the server's messages
    // reach the client over the command connection); its handlers stand.
    KTRLAN_MulticastClient->SetOnConnected(
        [this](QObject*) { Log(QStringLiteral("Interactivity client connected")); });
    KTRLAN_MulticastClient->SetOnDisconnected(
        [this](QObject*) { Log(QStringLiteral("Interactivity client disconnected")); });
    KTRLAN_MulticastClient->SetOnError([this](QObject*, TSocket, int, const QString& Msg) {
        Log(QStringLiteral("Interactivity client error: ") + Msg);
    });
    KTRLAN_MulticastClient->SetOnDataAvailable(
        [this](QObject*, int DataSize) { InteractivityDataAvailable(DataSize); });
}

TKTRLANClientEngine::~TKTRLANClientEngine() {
    // The sockets go first, without raising events into a half-destroyed
    // engine.
    for (TSimpleTCPClient* s :
         {KTRLAN_TCPClient.get(), KTRLAN_TCPClient_StreamTransfer.get(), KTRLAN_MulticastClient.get()}) {
        s->SetOnConnected(nullptr);
        s->SetOnDisconnected(nullptr);
        s->SetOnRead(nullptr);
        s->SetOnDataAvailable(nullptr);
        // An empty handler rather than none: an error raised while the sockets close still finds a
        // handler, which drops it.
        s->SetOnError([](QObject*, TSocket, int, const QString&) {});
    }
    // Explicit resets close the sockets while the other members, such as the locks and strings,
    // still exist.
    KTRLAN_MulticastClient.reset();
    KTRLAN_TCPClient_StreamTransfer.reset();
    KTRLAN_TCPClient.reset();
}

// The host is not owned and must stay alive while it is set. nullptr brings back the shared
// default host.
void TKTRLANClientEngine::SetHost(TKTRLANClientHost* Host) {
    FHost = Host;
}

TKTRLANClientHost& TKTRLANClientEngine::Host() const {
    return FHost ? *FHost : KTRLANClientDefaultHost();
}

void TKTRLANClientHost::ReturnLiveClockStreamRates(int64_t IdleTime) {
    KTRNETReturnLiveClockStreamRates(IdleTime);
}

void TKTRLANClientEngine::Log(const QString& Text) const {
    CallLogHook(Text, true, QString::fromLatin1(KTRLANClientLogSource), false);
}

QString TKTRLANClientEngine::StatusLine(const QString& Text) {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") + Text;
}

// ---------------------------------------------------------------------------
// Deferred label texts

void TKTRLANClientEngine::SetStatusCaption(const QString& Text) {
    {
        // Text and tag change under one lock, so a taker cannot see the tag set with the previous
        // text. The log call stays outside, because a log hook that took a caption would block on
        // this non-recursive mutex.
        const std::lock_guard<std::mutex> lock(FCaptionLock);
        FLabel_Status_Caption = StatusLine(Text);
        FStatusTag = true;
    }
    Log(Text);
}

void TKTRLANClientEngine::SetServerToLocalTimeDiffCaption(const QString& Text) {
    const std::lock_guard<std::mutex> lock(FCaptionLock);
    FLabel_ServerToLocalTimeDiffMS_Caption = Text;
    FTimeDiffTag = true;
}

void TKTRLANClientEngine::SetDownloadInformationCaption(const QString& Text) {
    const std::lock_guard<std::mutex> lock(FCaptionLock);
    FLabel_DownloadInformation_Caption = Text;
    FDownloadInfoTag = true;
}

void TKTRLANClientEngine::SetDownloadStatus(const QString& Text) {
    {
        const std::lock_guard<std::mutex> lock(FCaptionLock);
        FLabel_DownloadStatus_Caption = StatusLine(Text);
        FDownloadStatusTag = true;
    }
    Log(Text);
}

namespace {
// Hands a text out once: the tag is cleared with the copy, and a further call returns false and
// leaves Text as it was. Only the latest text survives between two calls, so "Connected" followed
// by "Disconnected" yields just the second. Source is a reference and is read only while the lock
// is held.
bool KTRLANClientTake(std::mutex& Lock, bool& Tag, const QString& Source, QString& Text) {
    const std::lock_guard<std::mutex> lock(Lock);
    if (!Tag)
        return false;
    Tag = false;
    Text = Source;
    return true;
}
} // namespace

bool TKTRLANClientEngine::TakeStatusCaption(QString& Text) {
    return KTRLANClientTake(FCaptionLock, FStatusTag, FLabel_Status_Caption, Text);
}
bool TKTRLANClientEngine::TakeServerToLocalTimeDiffCaption(QString& Text) {
    return KTRLANClientTake(FCaptionLock, FTimeDiffTag, FLabel_ServerToLocalTimeDiffMS_Caption, Text);
}
bool TKTRLANClientEngine::TakeDownloadInformationCaption(QString& Text) {
    return KTRLANClientTake(FCaptionLock, FDownloadInfoTag, FLabel_DownloadInformation_Caption, Text);
}
bool TKTRLANClientEngine::TakeDownloadStatus(QString& Text) {
    return KTRLANClientTake(FCaptionLock, FDownloadStatusTag, FLabel_DownloadStatus_Caption, Text);
}

// ---------------------------------------------------------------------------
// Settings and controls

QString TKTRLANClientEngine::GroupCaption() const {
    // A disabled client returns here, before the connection manager is asked for name and address.
    if (!FEnabled.load())
        return QStringLiteral("KTR-NET Client");
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    return QStringLiteral("KTR-NET Client (") + m->GetComputerName() + QStringLiteral(" @ ") +
           m->ComputerIP() + QStringLiteral(")");
}

// Enabling prepares path, name and host but opens no connection. Both retry times are set to now,
// so the next idle pass may act at once. Calling it with true on a running client drops its
// connections through ApplyHost.
void TKTRLANClientEngine::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value) {
        FDownloadPath = CheckClientProjectsPath(FDownloadPath);
        SetKTRNET_ClientProjectsPath(FDownloadPath);
        if (FClientName.isEmpty())
            FClientName = GetLANConnectionManager()->GetComputerName();
        // This has to precede the resets below: a disconnect event raised inside it sets the main
        // retry state to 1. With state 0 and the socket down, the next pass connects directly
        // instead of spending a reset round first.
        ApplyHost();
    }
    // Unchecking does not disconnect here; the idle pass does.
    FMainSocketRetryConnection = 0;
    FDownloadFileSocketRetryConnection = 0;
    NextMainSocketRetryConnectionTime = ProgramClockMS();
    NextStreamingSocketRetryConnectionTime = NextMainSocketRetryConnectionTime;
}

// Each disconnect has its own try block, so a failure of one socket neither keeps the other open
// nor stops the host from being set. Only the sockets get the upper-case form; FHostText keeps its
// spelling and is what DeInitialize stores.
void TKTRLANClientEngine::ApplyHost() {
    try {
        KTRLAN_TCPClient->SetConnected(false);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Exception disconnecting client: ") + KTRLANClientExceptionText(e));
    }
    try {
        KTRLAN_TCPClient_StreamTransfer->SetConnected(false);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Exception disconnecting streaming client: ") + KTRLANClientExceptionText(e));
    }
    KTRLAN_TCPClient->SetHost(FHostText.toUpper());
    KTRLAN_TCPClient_StreamTransfer->SetHost(FHostText.toUpper());
}

void TKTRLANClientEngine::ApplyPort() {
    // An empty text leaves both ports alone. " 7000 " gives 7000 and 7001, while "abc" or "65535"
    // keeps the current command port and derives the stream port from that again.
    if (FPortText.isEmpty())
        return;
    bool ok = false;
    const int value = FPortText.trimmed().toInt(&ok);
    // A port whose stream port (one above) would be no port keeps the ports,
    // as a text that is no number does.
    const uint16_t port = ok && value >= 1 && value <= 65534 ? uint16_t(value) : KTRLAN_TCPClient->Port();
    KTRLAN_TCPClient->SetPort(port);
    KTRLAN_TCPClient_StreamTransfer->SetPort(uint16_t(port + 1));
}

// ---------------------------------------------------------------------------
// Lifecycle

void TKTRLANClientEngine::Initialize() {
    // Times of 0 count as already due, so the first pass after initialisation does the periodic
    // work without waiting.
    NextIdleActionTime_UpdateStatus = 0;
    NextUpdateCompleteStatusTime = 0;
    ResynctoNormalSpeedTimeOut = 0;
    FTimeLastCommandReceivedOK = 0;
    UpdateCompleteStatusTimeInProgress = false;
    FCurrentInputStr.clear();
    FCurrentMulticastInputStr.clear();
    // -1 means that no round trip is known; the idle pass returns to it while the command socket
    // is down.
    FPingTimeMS = -1;
    FServerPlaybackRate = 1.0;
    FServerToLocalPlaypositionDiffMS = 0;
    FClientDelay = 0;
    FIdentifiedA = false;
    NextMainSocketRetryConnectionTime = 0;
    NextStreamingSocketRetryConnectionTime = 0;
    FMainSocketRetryConnection = 0;
    FStreamingSocketLastRead = 0;
    NextRestoreFullscreenTime = 0;
    FConnectedAtTime = 0;
    FIdentifiedAtTime = 0;

    const QString section = QString::fromLatin1(KTRLANClientSettingsSection);
    // The present text is the default, so a missing setting keeps the host. The port below works
    // the same way.
    FHostText = GlobalSettings_ReadString(section, QStringLiteral("Host"), FHostText);
    ApplyHost();
    FPortText = GlobalSettings_ReadString(section, QStringLiteral("Port"), FPortText);
    ApplyPort();
    FClientName = GlobalSettings_ReadString(section, QStringLiteral("ClientName"), QString());
    FAllowSetSystemClock = GlobalSettings_ReadBool(section, QStringLiteral("AllowSetSystemClock"), false);
    // The setting is in MB and at least 1, so 0 or a negative value gives 1048576 bytes. The
    // int64_t maximum makes the multiplication 64-bit: 4096 MB is 4294967296 bytes, which a 32-bit
    // int could not hold.
    FMaxDownloadBytes = std::max<int64_t>(1, GlobalSettings_ReadInteger(section, QStringLiteral("MaxDownloadMB"),
                                                                        int(KTRLANClientDefaultMaxDownloadMB))) *
                        1024 * 1024;
    FDownloadPath = CheckClientProjectsPath(GlobalSettings_ReadString(
        QString::fromLatin1(GlobalSettingsSection), QStringLiteral("Path_ClientProjects"), QString()));
    SetKTRNET_ClientProjectsPath(FDownloadPath);
    // Enabling comes last because SetEnabled uses the host, path and client name read above and
    // fills in an empty name.
    const bool enabled = GlobalSettings_ReadBool(section, QStringLiteral("Enabled"), false);
    if (enabled)
        SetEnabled(true);
    else
        FEnabled = false;
    // From here on the idle pass runs the connection steps, and DeInitialize may write the
    // settings back.
    FInitialized = true;
}

void TKTRLANClientEngine::DeInitialize() {
    if (FIsDEInitialized)
        return;
    // Set before the sockets are closed, so that IdleAction and CommandSocketRead ignore calls
    // that arrive during the shutdown. It also makes a second call do nothing.
    FIsDEInitialized = true;
    const QString section = QString::fromLatin1(KTRLANClientSettingsSection);
    // Settings that were never read are not overwritten with defaults.
    if (FInitialized) {
        GlobalSettings_WriteBool(section, QStringLiteral("Enabled"), FEnabled.load());
        GlobalSettings_WriteString(section, QStringLiteral("Host"), FHostText);
        GlobalSettings_WriteString(section, QStringLiteral("Port"), FPortText);
        GlobalSettings_WriteString(section, QStringLiteral("ClientName"), FClientName);
        GlobalSettings_WriteBool(section, QStringLiteral("AllowSetSystemClock"), FAllowSetSystemClock);
        // Converts the bytes back to the MB that Initialize reads, capped at INT32_MAX because the
        // value is written as an int.
        GlobalSettings_WriteInteger(section, QStringLiteral("MaxDownloadMB"),
                                    int(std::min<int64_t>(FMaxDownloadBytes / (1024 * 1024), INT32_MAX)));
    }
    try {
        KTRLAN_TCPClient_StreamTransfer->SetConnected(false);
        KTRLAN_TCPClient->SetConnected(false);
    } catch (const std::exception& e) {
        Log(QStringLiteral("Exception disconnecting client: ") + KTRLANClientExceptionText(e));
    }
    // Cleared here as well, so that sends are refused even if closing raised an exception.
    FSocketUp = false;
}

bool TKTRLANClientEngine::IsConnectedAndInSlaveModeAndNotDisabledByServer() const {
    // The time is read once, since a disconnect may set it to 0 between the test and the
    // subtraction. The connection must be more than 3 seconds old: 3000 ms is still false, 3001 ms
    // is true.
    const int64_t at = FConnectedAtTime.load();
    return IsConnectedAndInSlaveMode() && at != 0 && ProgramClockMS() - at > 3000;
}

// ---------------------------------------------------------------------------
// Command socket events

void TKTRLANClientEngine::CommandSocketConnected() {
    Host().CloseAboutBoxIfSplash();
    Log(QStringLiteral("Client Connected"));
    SetStatusCaption(QStringLiteral("Connected"));
    const int64_t now = ProgramClockMS();
    // RetryCommandSocket left the state at 1 before connecting. Without this reset its next due
    // pass would tear the fresh connection down again.
    FMainSocketRetryConnection = 0;
    FConnectedAtTime = now;
    FIdentifiedAtTime = now;
    NextMainSocketRetryConnectionTime = now + 3000;
    FMainSocketNextTimeOut = now + 30000;
    UpdateCompleteStatusTimeInProgress = false;
    FIdentifiedA = false;
    // The new connection has not been told the screen state, so it is sent once even if it did not
    // change.
    FForceSendIsScreenReady = true;
    FNeeds_Request_DevicesONOFFStatus = false;
    Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = 0;
    Actual_MultiheadConfigurationString.clear();
    ChangeMultiheadConfig = false;
    FSession_DataRequest_Needed = true;
    // A message the last connection broke off never ends: the new
    // connection's text starts afresh, not inside it.
    ResetCommandByteState();
    FCurrentInputStr.clear();
    // A file that was in progress when the last connection ended goes back into the list, unless
    // it is already there under any letter case.
    if (!ClientFilesUpdate_CurrentFileName.isEmpty()) {
        if (!ClientFilesUpdate_FileList.contains(ClientFilesUpdate_CurrentFileName, Qt::CaseInsensitive))
            ClientFilesUpdate_FileList.append(ClientFilesUpdate_CurrentFileName);
        ClientFilesUpdate_CurrentFileName.clear();
    }
    FUsedMulticastIP.clear();
    FUsedMulticastPort.clear();
    // Set last: until then SendCommandString drops its text, so no command is queued while the
    // state above still belongs to the old connection.
    FSocketUp = true;
}

void TKTRLANClientEngine::CommandSocketDisconnected() {
    // The flags fall before the program state is checked, so sending also stops during shutdown;
    // only the log, the caption and the retry are skipped then.
    FIdentifiedA = false;
    FSocketUp = false;
    FConnectedAtTime = 0;
    if (Host().ProgramNotRunning())
        return;
    Log(QStringLiteral("Client Disconnected"));
    SetStatusCaption(QStringLiteral("Disconnected"));
    // State 1 asks the idle pass for a reset followed by a new connection. A disabled client asks
    // for none and stays down.
    if (FEnabled.load())
        FMainSocketRetryConnection = 1;
}

void TKTRLANClientEngine::CommandSocketRead(QIODevice* Stream) {
    if (Host().ProgramNotRunning() || FIsDEInitialized || !Stream)
        return;
    // Taken before readAll empties the stream, because the error text needs it afterwards.
    const qint64 size = Stream->size();
    if (size <= 0)
        return;
    // Any received data moves the silence limit to 30 seconds from now; RetryCommandSocket resets
    // a connection that passes it.
    FMainSocketNextTimeOut = ProgramClockMS() + 30000;
    try {
        ConsumeCommandBytes(Stream->readAll());
    } catch (const std::exception& e) {
        Log(QStringLiteral("Read data prepare(") + QString::number(size) + QStringLiteral("bytes) error: ") +
            QString::fromUtf8(e.what()));
    }
}

namespace {
const QString& InPlaceKeyword() {
    static const QString k = QStringLiteral("^SendStringFileInPlace=");
    return k;
}
// Files sent inside the command stream are small; a larger count is no
// such file.
constexpr int64_t MaxInPlaceFileBytes = 64LL * 1024 * 1024;
} // namespace

void TKTRLANClientEngine::ResetCommandByteState() {
    // A byte left from an older connection would shift every following two-byte character by one.
    // FCurrentInputStr is not touched here; callers that drop the stream clear it themselves.
    FHasSingleReceivedByte = false;
    FInPlaceCarry.clear();
    FInPlaceName.clear();
    FInPlaceCount = 0;
    FInPlaceRemaining = 0;
    FInPlaceBytes.clear();
    FInPlaceEndTagPending = false;
}

// The command stream is UTF-16LE text, except the bytes of a file sent in
// place: after the header "^SendStringFileInPlace=" count ";" name ";" come
// exactly count bytes (and one pad byte when count is odd), then the end
// tag. Those bytes are taken as bytes, never decoded.
void TKTRLANClientEngine::ConsumeCommandBytes(const QByteArray& Bytes) {
    // Each turn is in one of two modes. While file bytes are outstanding they are copied and the
    // loop goes on; otherwise the whole rest is decoded as text once and the method returns. If
    // that text contains a complete file header, ConsumeCommandBytesText calls back here with the
    // bytes behind it.
    qsizetype pos = 0;
    while (pos < Bytes.size()) {
        if (FInPlaceRemaining > 0) {
            // With 10 bytes outstanding, a read of 4 is taken whole and 6 remain for later reads.
            // A read of 20 gives its first 10 to the file, and the loop treats the other 10 as
            // text.
            const qsizetype take = qsizetype(std::min<int64_t>(FInPlaceRemaining, Bytes.size() - pos));
            FInPlaceBytes.append(Bytes.constData() + pos, take);
            pos += take;
            FInPlaceRemaining -= take;
            if (FInPlaceRemaining == 0)
                FinishFileInPlace();
            continue;
        }
        // Text from pos on; an odd byte of the previous read comes first.
        QString text;
        const bool restored = FHasSingleReceivedByte;
        qsizetype p = pos;
        if (FHasSingleReceivedByte) {
            // The stored byte is the low half and this one the high half: 0x41 followed by 0x00
            // gives 0x0041, "A". The loop condition guarantees that this byte exists.
            const uint8_t high = uint8_t(Bytes.at(p));
            const QChar restoredChar(char16_t(FSingleReceivedAnsiChar | (uint16_t(high) << 8)));
            Log(QStringLiteral("Read data previously had odd length -> Restoring \"") + KTRLANClientByteAsChar(high) +
                QStringLiteral("\" to \"") + QString(restoredChar) + QStringLiteral("\""));
            text += restoredChar;
            FHasSingleReceivedByte = false;
            p += 1;
        }
        const qsizetype remaining = Bytes.size() - p;
        // Only whole characters are decoded. Of 5 remaining bytes, 4 become two characters and the
        // fifth is stored below for the next read.
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + p), remaining / 2);
        if (remaining % 2) {
            FSingleReceivedAnsiChar = uint8_t(Bytes.at(Bytes.size() - 1));
            FHasSingleReceivedByte = true;
            Log(QStringLiteral("Read data has odd length(") + QString::number(remaining) +
                QStringLiteral("bytes) -> Storing \"") + KTRLANClientByteAsChar(FSingleReceivedAnsiChar) +
                QStringLiteral("\" for next read..."));
        }
        // A file header cut by the end of the last read waits at the end of
        // the unread input: it is taken back and read with this text.
        QString pending = FInPlaceCarry;
        FInPlaceCarry.clear();
        if (pending.isEmpty()) {
            const QString& kw = InPlaceKeyword();
            // A keyword found here belongs to a header that is still incomplete, since
            // ConsumeCommandBytesText delivers only the text before a complete one.
            qsizetype k = FCurrentInputStr.lastIndexOf(kw);
            if (k < 0) {
                // Without a whole keyword, the longest end of the unread input that could begin
                // one is sought. The keyword has 23 characters, so the search starts at 22 at most
                // and counts down; input ending in "^Send" stops at 5. With no match keep is 0 and
                // nothing is taken back.
                qsizetype keep = std::min<qsizetype>(FCurrentInputStr.size(), kw.size() - 1);
                while (keep > 0 && !kw.startsWith(QStringView(FCurrentInputStr).right(keep)))
                    --keep;
                k = FCurrentInputStr.size() - keep;
            }
            pending = FCurrentInputStr.mid(k);
            // The part taken back is removed here because it is delivered again with the new text
            // and would otherwise appear twice.
            FCurrentInputStr.truncate(k);
        }
        QString all = pending + text;
        // Index in all of the first character that came from this read; what lies before it was
        // received earlier and has no bytes in this buffer.
        qsizetype textStart = pending.size();
        if (FInPlaceEndTagPending) {
            // The end tag after a file's bytes closes that message.
            const QString tag = KTRNETEndTag();
            // Too little has come to tell whether this is the end tag, so it waits in the carry
            // and the flag stays set. This also covers a read of one byte, which yields no
            // character at all.
            if (all.size() < tag.size() && tag.startsWith(all)) {
                FInPlaceCarry = all;
                return;
            }
            // The flag falls whether or not the tag follows; any other text is then handled as
            // ordinary command text.
            FInPlaceEndTagPending = false;
            if (all.startsWith(tag)) {
                all.remove(0, tag.size());
                // Keeps the index in step with the removal. It may become negative: a tag of n
                // characters with nothing pending gives -n, and subtracting that later adds the n
                // characters back to the byte position.
                textStart -= tag.size();
            }
        }
        ConsumeCommandBytesText(all, Bytes, pos, restored, textStart);
        return;
    }
}

// All: text of which character i is character i - TextStart of the text
// decoded from Bytes at Pos (Restored: its first character took only one
// byte of Bytes). Delivers the text before a file header and continues with
// the file's bytes, or keeps a possible header's start for the next read.
void TKTRLANClientEngine::ConsumeCommandBytesText(const QString& All, const QByteArray& Bytes, qsizetype Pos,
                                                  bool Restored, qsizetype TextStart) {
    const QString& kw = InPlaceKeyword();
    // Each search depends on the one before, so a negative nameEnd covers every incomplete case.
    // For "^SendStringFileInPlace=5;a.txt;" k is 0, countEnd 24 and nameEnd 30, which gives the
    // count 5 and the name "a.txt".
    const qsizetype k = All.indexOf(kw);
    const qsizetype countEnd = k < 0 ? -1 : All.indexOf(QLatin1Char(';'), k + kw.size());
    const qsizetype nameEnd = countEnd < 0 ? -1 : All.indexOf(QLatin1Char(';'), countEnd + 1);
    if (nameEnd < 0) {
        // No header, or one whose rest has not come yet: it waits with the
        // unread input and is taken back at the next read.
        DeliverCommandText(All);
        return;
    }
    bool ok = false;
    const int64_t count = All.mid(k + kw.size(), countEnd - k - kw.size()).trimmed().toLongLong(&ok);
    const QString name = All.mid(countEnd + 1, nameEnd - countEnd - 1);
    // Text in front of the header is delivered before the file, so the handlers see both in stream
    // order.
    DeliverCommandText(All.left(k));
    if (!ok || count < 0 || count > MaxInPlaceFileBytes) {
        // No byte count this side can take: the stream cannot be followed
        // any more, the connection starts again.
        Log(QStringLiteral("Input-data ERROR: refused file in the command stream (") +
            All.mid(k + kw.size(), countEnd - k - kw.size()) + QStringLiteral(" bytes): ") + name);
        ResetCommandByteState();
        FCurrentInputStr.clear();
        // State 1 together with a retry time of 0 makes the next idle pass of an enabled client
        // reset the socket without waiting; the other places that give up a connection use the
        // same pair.
        FMainSocketRetryConnection = 1;
        NextMainSocketRetryConnectionTime = 0;
        return;
    }
    // This confirms the header, not the file, whose bytes may still be on their way. It is flushed
    // at once instead of waiting for the end of an idle pass.
    SendCommandString(QStringLiteral("^ReceivedStringFileInPlaceOK°"));
    SendCommandString_Flush();
    Log(QStringLiteral("Q-Receiving file (") + QString::number(count) + QStringLiteral(" bytes): ") + name);
    SetDownloadInformationCaption(QStringLiteral("Q-Receiving file (") + QString::number(count) +
                                  QStringLiteral(" bytes): ") + name);
    FInPlaceName = name;
    FInPlaceCount = count;
    // The pad byte is counted too: a file of 5 bytes takes 6 from the stream, which keeps the text
    // after it on two-byte steps.
    FInPlaceRemaining = count + (count % 2);
    FInPlaceBytes.clear();
    // The header's last character is character J of this read's text.
    const qsizetype j = nameEnd - TextStart;
    // Turns the character position into a byte position behind the header. With j = 30 and Pos = 0
    // this is 62; if the first character was restored it used only one byte of this read, so it is
    // 61.
    const qsizetype next = Pos + 2 * (j + 1) - (Restored ? 1 : 0);
    // The whole read was decoded as text, so a stored odd byte really lies behind the header. It
    // is read again from next on and would otherwise count twice.
    FHasSingleReceivedByte = false;
    // An empty file has no bytes to wait for, and the loop in ConsumeCommandBytes finishes a file
    // only after taking some, so it is completed here.
    if (FInPlaceRemaining == 0)
        FinishFileInPlace();
    if (next < Bytes.size())
        ConsumeCommandBytes(Bytes.mid(next));
}

void TKTRLANClientEngine::FinishFileInPlace() {
    // Cuts off the pad byte that an odd count brought along.
    const QByteArray bytes = FInPlaceBytes.left(qsizetype(FInPlaceCount));
    const QString name = FInPlaceName;
    FInPlaceBytes.clear();
    FInPlaceName.clear();
    FInPlaceCount = 0;
    FInPlaceRemaining = 0;
    // All file state is settled before the handler runs, so the handler finds the engine already
    // waiting for the end tag. With no handler set the bytes are discarded.
    FInPlaceEndTagPending = true;
    if (FFileInPlace)
        FFileInPlace(*this, name, bytes);
}

void TKTRLANClientEngine::DeliverCommandText(const QString& Text) {
    if (Text.isEmpty())
        return;
    // A handler gets the text and this method stores nothing. ConsumeCommandBytes looks for a cut
    // header in FCurrentInputStr, so the handler has to leave its unread text there.
    if (FProcessNewData) {
        FProcessNewData(*this, Text);
        return;
    }
    FCurrentInputStr += Text;
    QString reason;
    // Without a handler the text piles up, so it is checked after each addition; a refusal drops
    // it and asks for a new connection.
    if (!CheckKTRNETPendingInput(FCurrentInputStr, reason)) {
        Log(reason);
        FCurrentInputStr.clear();
        FMainSocketRetryConnection = 1;
        NextMainSocketRetryConnectionTime = 0;
    }
}

void TKTRLANClientEngine::InteractivityDataAvailable(int DataSize) {
    if (Host().ProgramNotRunning() || DataSize <= 0)
        return;
    QByteArray bytes(DataSize, Qt::Uninitialized);
    // The buffer is uninitialised and Receive may fill less than DataSize, so only the first n
    // bytes are used.
    const int n = KTRLAN_MulticastClient->Receive(bytes.data(), DataSize, false);
    if (n <= 0)
        return;
    FCurrentMulticastInputStr += nethelp::AnsiToText(bytes.constData(), n);
    // The handler gets the collected text, not just this read. With no handler set, the text is
    // reported as unknown.
    const bool known = FProcessTrigger && FProcessTrigger(*this, FCurrentMulticastInputStr);
    if (!known)
        Log(QStringLiteral("Interactivity client: received unknown command \"") + FCurrentMulticastInputStr +
            QStringLiteral("\""));
}

void TKTRLANClientEngine::IdentificationReceived(int PeerProtocolVersion) {
    // Renewed by each identification, not only the first: the idle pass resets a connection whose
    // last one is 30 seconds old.
    FIdentifiedAtTime = ProgramClockMS();
    if (PeerProtocolVersion == KTRNETProtocolVersion) {
        // exchange returns the previous value, so repeated identifications do not set the caption
        // again.
        const bool was = FIdentifiedA.exchange(true);
        if (!was)
            SetStatusCaption(QStringLiteral("Connection to server established"));
        return;
    }
    FIdentifiedA = false;
    const QString text = KTRNETVersionMismatchText(PeerProtocolVersion);
    SetStatusCaption(text);
    if (FSocketUp.load()) {
        // The reason is queued and flushed before the disconnect, because a flush with the socket
        // down clears the queue instead of sending it.
        SendCommandString(QStringLiteral("^Information=") + StatusLine(text) + KTRNETEndTag());
        SendCommandString_Flush();
        try {
            KTRLAN_TCPClient->SetConnected(false);
        } catch (const std::exception& e) {
            Log(QStringLiteral("Exception disconnecting client: ") + KTRLANClientExceptionText(e));
        }
    }
    FMainSocketRetryConnection = 1;
    NextIdleActionTime_UpdateStatus = 0;
}

// ---------------------------------------------------------------------------
// Outgoing queue

void TKTRLANClientEngine::SendCommandString(const QString& aCommandStr) {
    // Text offered while the socket is down is dropped without notice to the caller. Otherwise it
    // is only queued, and a flush sends it.
    if (aCommandStr.isEmpty() || !FSocketUp.load())
        return;
    const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
    FSendCommandStr += aCommandStr;
}

void TKTRLANClientEngine::SendCommandString_Flush() {
    const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
    if (!FSocketUp.load()) {
        // Commands meant for the lost connection must not go out on the next one.
        FSendCommandStr.clear();
        return;
    }
    // A QString character takes two bytes, so 1000000 queued characters count as 2000000. The size
    // is widened to 64 bits before doubling.
    if (int64_t(FSendCommandStr.size()) * 2 > KTRLANClientMaxSendBufferBytes) {
        Log(QStringLiteral("Outgoing buffer over ") +
            QString::number(KTRLANClientMaxSendBufferBytes / (1024 * 1024)) + QStringLiteral(" MiB (") +
            QString::number(int64_t(FSendCommandStr.size()) * 2) +
            QStringLiteral(" bytes): resetting the connection"));
        FSendCommandStr.clear();
        FMainSocketRetryConnection = 1;
        NextMainSocketRetryConnectionTime = 0;
        return;
    }
    // While the socket is blocked the text stays queued, and a later flush tries again.
    if (FSendCommandStr.isEmpty() || KTRLAN_TCPClient->SendingBLOCKED())
        return;
    int n = 0;
    try {
        n = KTRLAN_TCPClient->SendWide(FSendCommandStr.constData(), int(FSendCommandStr.size()));
    } catch (const std::exception& e) {
        Log(QStringLiteral("Send exception: ") + KTRLANClientExceptionText(e));
        n = 0;
    }
    // n counts bytes and the queue holds characters. If 12 bytes of 20 queued characters went out,
    // 6 are removed and 14 stay. After an exception n is 0 and the queue is unchanged.
    if (n > 0)
        FSendCommandStr.remove(0, n / 2);
}

void TKTRLANClientEngine::AddCommandToSendFromOtherThread(const QString& aCommandStr) {
    // These commands wait in a list with its own lock, and the idle pass moves them to the send
    // queue once the client is identified. Nothing is added while the socket is down.
    const std::lock_guard<std::recursive_mutex> lock(FCommandsFromOtherThreadsToSend_CS);
    if (FSocketUp.load())
        FCommandsFromOtherThreadsToSend.append(aCommandStr);
}

void TKTRLANClientEngine::DrainOtherThreadCommands() {
    // SendCommandString takes the send lock while this one is held. Code that needs both must take
    // them in this order, or two threads can block each other.
    const std::lock_guard<std::recursive_mutex> lock(FCommandsFromOtherThreadsToSend_CS);
    if (FCommandsFromOtherThreadsToSend.isEmpty())
        return;
    for (const QString& c : std::as_const(FCommandsFromOtherThreadsToSend))
        SendCommandString(c);
    FCommandsFromOtherThreadsToSend.clear();
}

void TKTRLANClientEngine::Send_ClientTrigger_End(int32_t Interactivity_ListID,
                                                 int32_t Interactivity_ListIndex) {
    // This check only saves building the text; AddCommandToSendFromOtherThread repeats it under
    // its lock. The values 7 and 2 give "^ClientTriggered_End=7;2" and the end tag.
    if (FSocketUp.load())
        AddCommandToSendFromOtherThread(QStringLiteral("^ClientTriggered_End=") +
                                        QString::number(Interactivity_ListID) + QLatin1Char(';') +
                                        QString::number(Interactivity_ListIndex) + KTRNETEndTag());
}

void TKTRLANClientEngine::Request_SurfaceFont_TextData(int32_t Address) {
    if (FSocketUp.load())
        AddCommandToSendFromOtherThread(QStringLiteral("^Request_SurfaceFont_TextData=") +
                                        QString::number(Address) + KTRNETEndTag());
}

void TKTRLANClientEngine::Request_DevicesONOFFStatus() {
    // Only a flag is set, so several requests before the next identified pass lead to a single
    // message.
    if (FSocketUp.load())
        FNeeds_Request_DevicesONOFFStatus = true;
}

bool TKTRLANClientEngine::SendClientStatusInfoMessage(const QString& aMessage) {
    if (!FSocketUp.load())
        return false;
    // Goes straight into the send queue, past the list for other threads. The result true means
    // that the text was passed on for sending, not that it was sent.
    SendCommandString(QStringLiteral("^SendClientStatusInfos=") + aMessage + KTRNETEndTag());
    return true;
}

// ---------------------------------------------------------------------------
// Idle cycle

void TKTRLANClientEngine::IdleAction(int64_t IdleTime) {
    TKTRLANClientHost& host = Host();
    if (!host.MediaManagerStarted() || host.ProgramNotRunning() || FIsDEInitialized)
        return;
    // It needs a name: an unnamed temporary would end at this statement and lower the depth before
    // the pass runs.
    const TKTRLANClientDepth depth(IdleAction_Rekursion);
    try {
        RunIdlePass(IdleTime);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TFrame_KTRLANClient.IdleAction exception: ") + KTRLANClientExceptionText(e));
    }
}

// IdleTime has to be on the clock of ProgramClockMS, since it is compared with times taken from
// there. The flush at the end picks up what the steps before it queued, so a new step that sends
// belongs above it.
void TKTRLANClientEngine::RunIdlePass(int64_t IdleTime) {
    TKTRLANClientHost& host = Host();
    // 1. A temporary catch-up or slow-down rate returns to the server's.
    if (ResynctoNormalSpeedTimeOut != 0 && IdleTime >= ResynctoNormalSpeedTimeOut) {
        ResynctoNormalSpeedTimeOut = 0;
        host.SetPlaybackRate(FServerPlaybackRate);
    }
    host.ReturnLiveClockStreamRates(IdleTime);

    // 3. Initialisation on the sixth pass.
    if (!FInitialized) {
        // The pass that initialises skips the connection steps; they begin with the following
        // pass.
        if (FIdleCountUntilInitialisation < 1)
            Initialize();
        else
            --FIdleCountUntilInitialisation;
    } else {
        if (FEnabled.load()) {
            // 4. Connection cycles.
            RetryCommandSocket(IdleTime);
            RetryStreamSocket(IdleTime);
        } else {
            // 5. Disabled.
            if (FSocketUp.load() || KTRLAN_TCPClient->Connected()) {
                // A socket that is open without having reported its connection is closed as well,
                // but only an established one changes the caption.
                if (FSocketUp.load())
                    SetStatusCaption(QStringLiteral("Client disabled"));
                KTRLAN_TCPClient->SetConnected(false);
                FSocketUp = false;
            }
            if (KTRLAN_TCPClient_StreamTransfer->Connected()) {
                SetDownloadStatus(QStringLiteral("Streaming client disabled"));
                KTRLAN_TCPClient_StreamTransfer->SetConnected(false);
            }
            if (host.MultiheadPresetInClientMode())
                host.ReloadMultiheadPresetLeavingClientMode();
        }

        // 6. Session request, else the file steps.
        if (FSession_DataRequest_Needed) {
            // The flag stays set until the request is handed over with the socket up, and the file
            // steps wait for that.
            if (FSocketUp.load()) {
                SendCommandString(QStringLiteral("^Request_Server_SessionData°"));
                FSession_DataRequest_Needed = false;
            }
        } else if (FFileSyncStep && IdleAction_Rekursion.load() <= 1) {
            // Only the outermost pass gets here, so a step that lets another idle pass run is not
            // entered a second time.
            FFileSyncStep(*this, IdleTime);
        }

        // 7. While identified.
        if (Identified()) {
            // While a file is being received, both the 30-second identification limit and the
            // status requests are suspended.
            if (!ReceiveFileFromServer_InProgress) {
                if (IdleTime - FIdentifiedAtTime >= 30000) {
                    FMainSocketRetryConnection = 1;
                    NextIdleActionTime_UpdateStatus = 0;
                } else if (IdleTime >= NextUpdateCompleteStatusTime) {
                    if (!UpdateCompleteStatusTimeInProgress) {
                        UpdateCompleteStatusTimeInProgress = true;
                        // A request at 10000 sets this to 12000. If its in-progress flag is still
                        // set at 17000 it counts as lost, and the next pass sends another because
                        // the time is long due.
                        NextUpdateCompleteStatusTime = IdleTime + 2000;
                        if (FSocketUp.load()) {
                            // The request leaves at once, so the round trip
                            // measured from here is the network's, not this
                            // pass's wait for its end.
                            SendCommandString(QStringLiteral("^RequestCompleteStatus°"));
                            SendCommandString_Flush();
                            KTRLAN_TCPClient->SendQueuedNow();
                            FRequestCompleteStatusBaseTime = ProgramClockMS();
                        } else {
                            FPingTimeMS = -1;
                        }
                    } else if (IdleTime - NextUpdateCompleteStatusTime >= 5000) {
                        UpdateCompleteStatusTimeInProgress = false; // the request is lost
                    }
                }
            }
            const bool ready = host.RendererScreenReady();
            // Sent when the state changes, or once when a new connection forces it.
            if (FForceSendIsScreenReady || ready != FIsScreenReady) {
                FIsScreenReady = ready;
                FForceSendIsScreenReady = false;
                SendCommandString(QStringLiteral("^SendScreenReady=") +
                                  (ready ? QStringLiteral("-1") : QStringLiteral("0")) + KTRNETEndTag());
            }
            // Reads and clears in one step, so a request made by another thread in between is not
            // wiped out unsent.
            if (FNeeds_Request_DevicesONOFFStatus.exchange(false))
                SendCommandString(QStringLiteral("^RequestDevicesEnabledStatus°"));
            DrainOtherThreadCommands();
        }

        // 8. The 2-second pass.
        if (IdleTime >= NextIdleActionTime_UpdateStatus) {
            NextIdleActionTime_UpdateStatus = IdleTime + 2000;
            if (!FSocketUp.load())
                FPingTimeMS = -1;
            // The hook, if set, replaces the connection manager's check. Either may return an
            // empty text, which SendCommandString ignores.
            if (FLiveClockSyncRequest)
                SendCommandString(FLiveClockSyncRequest(IsConnectedAndInSlaveModeAndNotDisabledByServer()));
            else
                SendCommandString(GetLANConnectionManager()->LiveClockStreams_CheckRequestSync(
                    IsConnectedAndInSlaveModeAndNotDisabledByServer(), KTRLAN_TCPClient.get()));
            // All conditions must hold before the output is brought back, and the time below keeps
            // at least 20 seconds between two attempts.
            if (!host.ProgramBusy() && FEnabled.load() && host.QuovantaEnabled() &&
                host.QuovantaFullscreen() && host.QuovantaOutputMinimized() && !host.ProjectLoading() &&
                NextRestoreFullscreenTime < IdleTime) {
                NextRestoreFullscreenTime = IdleTime + 20000;
                host.BringApplicationToFront();
                host.RestoreQuovantaOutput();
            }
            const int tag = host.MultiheadPresetChangeTag();
            // Any difference counts, not just a higher value. A new connection sets the remembered
            // tag to 0, so a tag other than 0 clears the string again.
            if (tag != Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG) {
                Merker_Global_Renderer_AdapterConfigurator_LastChangeTAG = tag;
                Actual_MultiheadConfigurationString.clear();
            }
        }
    }
    // 9. Send what is queued.
    SendCommandString_Flush();
}

void TKTRLANClientEngine::RetryCommandSocket(int64_t IdleTime) {
    if (IdleTime < NextMainSocketRetryConnectionTime)
        return;
    const bool up = FSocketUp.load();
    // There is work when a retry was asked for, the socket is down, or nothing has been received
    // until the silence limit.
    if (!(FMainSocketRetryConnection != 0 || !up || ProgramClockMS() - FMainSocketNextTimeOut >= 0))
        return;
    try {
        // Reconnecting takes two passes. State 1, or a socket still up, leads to a reset and state
        // 2; 2 seconds later the other branch connects and allows 5 seconds for it. From a reset
        // at 10000 the attempt comes at 12000 and, if it fails, the next reset at 17000.
        if (FMainSocketRetryConnection == 1 || up) {
            NextMainSocketRetryConnectionTime = IdleTime + 2000;
            SetStatusCaption(QStringLiteral("Resetting client for reconnection..."));
            KTRLAN_TCPClient->SetConnected(false);
            FSocketUp = false;
            FIdentifiedA = false;
            FMainSocketRetryConnection = 2;
        } else {
            NextMainSocketRetryConnectionTime = IdleTime + 5000;
            SetStatusCaption(QStringLiteral("Reconnecting client..."));
            // Set before connecting, because the connected event puts it back to 0 and may come
            // during the call. If no connection results, the 1 leads to a reset. The retry time is
            // also set first, so an exception does not cause an attempt in every pass.
            FMainSocketRetryConnection = 1;
            KTRLAN_TCPClient->SetConnected(true);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("Reconnect/Reset client socket exception: ") + KTRLANClientExceptionText(e));
    }
}

void TKTRLANClientEngine::RetryStreamSocket(int64_t IdleTime) {
    if (IdleTime < NextStreamingSocketRetryConnectionTime)
        return;
    const bool commandUp = FSocketUp.load();
    const bool streamUp = KTRLAN_TCPClient_StreamTransfer->Connected();
    // The stream socket depends on the command socket: while that one is down, this stays due even
    // if the stream itself is connected.
    if (!(FDownloadFileSocketRetryConnection > 0 || !commandUp || !streamUp))
        return;
    try {
        // Connecting needs the command socket up and normally state 2 from an earlier reset. With
        // state 0 and the stream down a reset therefore comes first, unlike in RetryCommandSocket,
        // and the attempt follows 2 seconds later. While the command socket is down the reset
        // repeats every 2 seconds.
        if (FDownloadFileSocketRetryConnection == 1 || !commandUp ||
            (!streamUp && FDownloadFileSocketRetryConnection != 2)) {
            NextStreamingSocketRetryConnectionTime = IdleTime + 2000;
            SetDownloadStatus(QStringLiteral("Resetting streaming client for reconnection..."));
            KTRLAN_TCPClient_StreamTransfer->SetConnected(false);
            FDownloadFileSocketRetryConnection = 2;
        } else {
            NextStreamingSocketRetryConnectionTime = IdleTime + 5000;
            SetDownloadStatus(QStringLiteral("Reconnecting streaming client..."));
            FDownloadFileSocketRetryConnection = 1;
            KTRLAN_TCPClient_StreamTransfer->SetConnected(true);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("Reconnect/Reset streaming client socket exception: ") +
            KTRLANClientExceptionText(e));
    }
}

} // namespace marlith
