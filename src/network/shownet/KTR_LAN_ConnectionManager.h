#pragma once

// The show network's message grammar and its program-wide connection
// manager.
//
// A KTR-NET message is text that begins with "^" and a keyword. Keywords
// ending in "=", ":" or "[" carry a parameter text closed by the end tag
// "°||°"; keywords ending in "°" are the whole message (except two, which
// carry parameters like the first kind). Messages follow one another without
// separators; parameters are fields separated by ";".
//
// The manager cuts messages out of received text, knows this computer's name
// and address, the network neighbourhood and the mapping of a server's file
// names into the client's download folder, and builds the complete-status
// string. It holds no connection of its own.

#include "core/Global_StartupManager.h"
#include "model/clock/LiveStreamBaseTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace marlith {

class TNetworkNeighborhood;
class TLiveClockStreamManager;
class TSimpleTCPClient;
class TKTRLANClientHost;
class TKTRLANServerCustomClientsListItem;
class TZRL_MultiAdapterPresentationConfiguration_Preset;
struct TKTRNETFullscreenModes;

// The number of fields of the device-status text.
inline constexpr int KTRNETDeviceStatusFieldCount = 310;

// The live clocks the show network keeps in step (the media manager's);
// nullptr: none (requests are answered with no clocks).
void SetKTRNETLiveClocks(TLiveClockStreamManager* Clocks);
TLiveClockStreamManager* KTRNETLiveClocks();
// Every live clock whose correction time-out (program clock, ms) is set and
// reached returns to the server's speed rate.
void KTRNETReturnLiveClockStreamRates(int64_t IdleTime);

// The video objects manager applies a base time to the loop player at its
// address; true when it did. Default: nothing applies it (false).
using TKTRNETLiveStreamBaseTimeProc = std::function<bool(const TKTRNETLiveStreamBaseTime&)>;
void SetKTRNETLiveStreamBaseTimeProc(TKTRNETLiveStreamBaseTimeProc Proc);

// The protocol number every KTR-NET peer announces in its identification.
inline constexpr int KTRNETProtocolVersion = 505;
// The command port's default; the file-transfer connection uses the next.
inline constexpr int KTRNETDefaultCommandPort = 47001;
// The most text a reader keeps while it waits for the rest of a message;
// more means the peer sends something that is not the protocol.
inline constexpr qsizetype KTRNETMaxPendingInputChars = 16 * 1024 * 1024;

// "^" and the end tag "°||°".
QString KTRNETStartTag();
QString KTRNETEndTag();

// "Version mismatch [Self: 5.30  Server: " + the peer's number / 100 with one
// decimal + "] disconnecting..." (the caller puts the time in front).
QString KTRNETVersionMismatchText(int PeerProtocolVersion);

// Checks a reader's text that still waits for the rest of a message. False,
// with the reason for the log, when it has grown beyond
// KTRNETMaxPendingInputChars: the connection is then to be closed.
bool CheckKTRNETPendingInput(const QString& InputStr, QString& Reason);

// The media manager's state that the complete-status string reports. Until
// the media manager installs its source the state is closed, position 0,
// rate 1.
struct TKTRNETMediaState {
    TMediaStatus Status = msClosed;
    int64_t PlayPosition = 0; // 100-ns units
    double PlaybackRate = 1.0;
};
using TKTRNETMediaStateProc = std::function<TKTRNETMediaState()>;
void SetKTRNETMediaStateProc(TKTRNETMediaStateProc Proc);

// The folder that files received over the show network go to (the client
// projects folder of the global settings); by default "KTR-NET Projects" in
// the documents folder. Any thread may read it.
QString KTRNET_ClientProjectsPath();
void SetKTRNET_ClientProjectsPath(const QString& Path);

// The undo folder of the open project, empty while no project with an undo
// manager is open; installed by the project side.
using TKTRNETUndoFolderProc = std::function<QString()>;
void SetKTRNETUndoFolderProc(TKTRNETUndoFolderProc Proc);
QString KTRNETCurrentUndoFolder();

// Raised by AdjustFileNameToKTRNETPath when it must create a folder and
// cannot.
class EKTRNETPathException : public std::runtime_error {
public:
    explicit EKTRNETPathException(const QString& Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

class TKTR_LANConnectionManager {
public:
    TKTR_LANConnectionManager();
    ~TKTR_LANConnectionManager();
    TKTR_LANConnectionManager(const TKTR_LANConnectionManager&) = delete;
    TKTR_LANConnectionManager& operator=(const TKTR_LANConnectionManager&) = delete;

    // ---- Wire format (no state; any thread) ----

    // When InputStr begins with the keyword CommandStr: cuts the message off
    // the front of InputStr, gives its parameter text in ParamStr and
    // returns true. A message with an end tag whose end tag has not arrived
    // yet returns false and leaves InputStr for the next read.
    static bool ExtractCommandString(const QString& CommandStr, QString& InputStr, QString& ParamStr,
                                     bool HasEndTag);
    // Whether messages of a keyword carry parameters and the end tag: the
    // keywords ending in "=", ":" or "[" and "^SendGlobalColorManagementStatus°"
    // and "^SendLiveClockSlaveStatus°".
    static bool KeywordHasEndTag(const QString& CommandStr);
    // The next field up to ";". A last field without ";" is returned and
    // stays in InputStr (ExtractToNextSpacer_A with AllowCompleteDelete
    // clears it).
    static QString ExtractToNextSpacer(QString& InputStr);
    static QString ExtractToNextSpacer_A(QString& InputStr, bool AllowCompleteDelete);
    static QString ExtractToNextSpacer_Ext(QString& InputStr, const QString& Spacer,
                                           bool AllowCompleteDelete);
    // Drops the text in front of the first "^"; a text without "^" stays.
    static void DeleteForeigenCharsFromInputStr(QString& InputStr);

    // "CS" and eight fields, each followed by ";": status, play position,
    // ClientDelayMS in 100-ns units, playback rate with seven decimals, date
    // and time ("dd.MM.yyyy hh:mm:ss"), the two flags as "-1"/"0" and the
    // sync mode.
    QString CompleteStatusString(int ClientDelayMS, bool aStretchOutputToScreen, bool aSyncToPCClockNoAudio,
                                 int aSyncMode_NETClient);
    static QString CompleteStatusStringAt(const TKTRNETMediaState& Media, const QDateTime& Now,
                                          int ClientDelayMS, bool aStretchOutputToScreen,
                                          bool aSyncToPCClockNoAudio, int aSyncMode_NETClient);

    // ---- Names and addresses (main thread) ----

    // This computer's name, read once and kept.
    QString GetComputerName();
    // This computer's IPv4 address (its name resolved), kept once found.
    QString ComputerIP();
    bool ResolveHostAddress(const QString& HostName, QString& IP);
    // A host name's IPv4 address; an address or an empty text comes back
    // unchanged, and so does a name that cannot be resolved or whose lookup
    // (on the worker) has not answered yet.
    QString HostNameToHostIP(const QString& HostName, bool TryUpdateNetworkNeighbourhoodIfFailed);
    // An address's host name ("broadcast" for 255.255.255.255); a name
    // comes back unchanged.
    QString IPToHostName(const QString& HostIP, bool TryUpdateNetworkNeighbourhoodIfFailed);
    // Upper case; "Office PC (WS-07)" gives "WS-07"; a domain suffix after a
    // letter goes ("PC-A.example" gives "PC-A").
    static QString RemoveComputerDescription(const QString& HostNameWithDescription);
    // Reads the neighbourhood (again when forced).
    void UpdateStatus(bool ForceGetNetwork);
    const QStringList& GetAvailableComputers();
    const QStringList& GetAvailableComputerIPs();
    bool GetNetworkAvailable() const;
    // A host the server's client list (or a client) met; recorded in the
    // neighbourhood. True when it was new.
    bool AddListedComputer(const QString& HostName);
    bool RemoveListedComputer(const QString& HostName);
    // The address of every name: an address as it is, a name from the
    // lookup cache, and a name without an answer yet as itself while its
    // lookup runs on a worker (the getters take the answer when it came).
    // False at once while another run is in progress.
    bool ResolveNeighbourhoodAddresses(TNetworkNeighborhood* Neighbourhood, const QStringList& Names,
                                       QStringList& IPs);

    // ---- KTR-NET paths (any thread) ----

    // Where a file of the server belongs on this client. Absolute names
    // (a POSIX path or a drive path) are mapped: projects into the download
    // folder, warp files into the warp folder, soft-edge masks into the mask
    // folder, undo-step files into the open project's undo folder, and any
    // other file below the download folder under "[_" + drive + "_]" (the
    // POSIX root counts as the drive "ROOT") followed by its folders. Other
    // names (URLs, bare names) stay. A name that would lead out of its folder
    // ("..", an empty file name, a climbing relative name) is refused: the
    // result is empty and the refusal is logged. With CreateFolderIfNotExist
    // a missing target folder is created; when that fails an
    // EKTRNETPathException "Could not create directory: " + line break +
    // folder is raised.
    static QString AdjustFileNameToKTRNETPath(const QString& aFileName, bool AdjustAnyway,
                                              bool CreateFolderIfNotExist);
    // The server's name of a mapped file: "<folder>/[_D_]/Show/a.png" gives
    // "D:/Show/a.png", "<folder>/[_ROOT_]/Show/a.png" gives "/Show/a.png".
    // Names without "[_" ... "_]" stay.
    static QString AdjustFileNameFromKTRNETPath(const QString& aFileName);

    // ---- Status strings (main thread) ----

    // Reads the client's fullscreen-resolution list ("^DeliverFullscreenResolutions="
    // parameters) into Items; ItemIndex is the entry whose leading index
    // equals the announced one (an index into the client's full mode list),
    // -1 when none. A first field that is no number leaves Items empty.
    static void EvaluateFullscreenResolutionString(QString ParamStr2, QStringList& Items, int& ItemIndex);
    // Both fullscreen messages of a client: "^DeliverFullscreenResolutions="
    // with the used mode's index and every mode in the used format, then
    // "^DeliverFullscreenRefreshrate=" with the refresh rate.
    static QString BuildFullscreenResolutionString(const TKTRNETFullscreenModes& Modes);
    // Applies a head configuration of the server ("^SendHeadConfig=["
    // parameters, "#Name:(...)#NumHeads:n#" + the preset's main form + n
    // head forms + "]") to the host's renderer through its preset manager.
    // n = 0 (or below) switches multi-head off. The warp, soft-edge warp and
    // mask files the heads use are mapped into their local folders and each
    // name is searched once (missing files come from the server). False,
    // with the preset unchanged, for a malformed text, without a renderer,
    // while the program is not running and while another configuration is
    // being applied (the search may run events that deliver one).
    bool EvaluateMultiheadConfigurationString(QString ParamStr2, bool UpdateGlobalRendererARSettings,
                                              bool CalledFromClient, TKTRLANClientHost& Host);
    // Sets the devices and mixer mutes from the server's 310 fields; a
    // field that is missing or no Boolean keeps the current state.
    static void EvaluateSendDevicesONOFFStatusString(QString ParamStr2, TKTRLANClientHost& Host);
    // The head configuration for one client: "^SendHeadConfig=[#Name:(" +
    // the client's heads description + ") of " + the preset's name +
    // "#NumHeads:" + n + "#", the preset's main form, then for each of the
    // client's first n head numbers that head's form, "]" and the end tag.
    // n is the client's head count, at most the preset's. Empty without a
    // preset.
    static QString BuildMultiheadConfigurationString(const TZRL_MultiAdapterPresentationConfiguration_Preset* Preset,
                                                     const TKTRLANServerCustomClientsListItem& Client);
    // The 310 device-status fields, each "-1" or "0" followed by ";" (Field
    // answers field 0..309 as the client host numbers them).
    static QString BuildDevicesONOFFStatusFields(const std::function<bool(int Field)>& Field);
    // "^DeliverDeviceEnabledStatus=" + the fields + the end tag.
    static QString BuildSendDevicesONOFFStatusString(const std::function<bool(int Field)>& Field);

    // ---- Live clocks (main thread) ----

    // The request text for the client's idle pass: at most one outstanding,
    // one a second, given up after 10 s. Empty when nothing is to be sent.
    QString LiveClockStreams_CheckRequestSync(bool SocketIsConnected, TSimpleTCPClient* Socket);
    // Builds the answer to a request (ParamStr2: its request number) in
    // ParamStr2 and sends it on Socket.
    void LiveClockStreams_SendSyncString(QString& ParamStr2, TSimpleTCPClient* Socket);
    // The answer text without its keyword: steers every local clock towards
    // the server's. True when at least one clock was handled. An unreadable
    // field ends the request (logged) and raises nothing.
    bool LiveClockStreams_EvaluateSyncString(QString& ParamStr2);
    // A live-stream base-time text to the video objects manager.
    bool LiveStreamPlayers_EvaluateStreamBaseTime(QString& InputStr);

private:
    void TakeResolvedAddresses();
    static void LogNameAnswer(const QString& Name, const QString& Address, const QString& Error);

public:

    // ---- State ----
    // Names of FAvailableComputers whose lookup has not answered yet.
    std::set<QString> FUnresolvedNames;
    std::unique_ptr<TNetworkNeighborhood> N;
    QStringList FAvailableComputers;   // sorted, duplicates ignored (any case)
    QStringList FAvailableComputerIPs; // the address of the name at the same index
    int64_t NextAllowedTime_UpdateNetworkNeighbourhood = 0;
    QString FComputerName;
    QString FComputerIP;
    bool EvaluateMultiheadConfigurationString_Rekursion = false;
    int32_t FLiveClocksSync_PingRequestID = 0;
    bool FLiveClocksSync_PingRequestOutstanding = false;
    int64_t FLiveClocksSync_PingRequestTime = 0;
    int32_t FLiveClocksSync_Ping = -1;
};

// The one check every file a peer makes this client create, move or delete
// passes: true when the file's canonical path (links resolved) lies in the
// download, warp, soft-edge mask or undo folder. A refusal is logged with
// Action ("create", "move", "delete").
bool KTRNETPeerFileAllowed(const QString& FileName, const QString& Action);

// The name lookup of the manager (first IPv4 address of a name, empty with
// the reason in ErrorText when there is none). Tests replace it so that they
// never ask a name server; nullptr restores the system's lookup.
using TKTRNETNameLookup = std::function<QString(const QString& HostName, QString* ErrorText)>;
// The lookups run on a worker with a 2 s time-out and their answers are
// cached; replacing the lookup forgets the cache.
void SetKTRNETNameLookupForTesting(TKTRNETNameLookup Lookup);
// Waits until the worker has answered every queued name.
bool WaitForKTRNETNameLookupsForTesting(int TimeOutMS);

// The singleton, created on the first call (and at start-up).
TKTR_LANConnectionManager* GetLANConnectionManager();

// The unit gate: creates the singleton at start-up in the first instance and
// frees it at the end.
void Initialize_KTR_LAN_ConnectionManager();
void Finalize_KTR_LAN_ConnectionManager();

} // namespace marlith
