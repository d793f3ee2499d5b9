#pragma once

// The web server: serves the web application in the folder of its main page
// over HTTP, accepts WebSocket connections on the same port that speak the
// JSON-RPC 2.0 channel protocol (docs/web-channels.md), publishes the show's
// state on named channels, runs the texts browsers send through the
// remote-command interpreter (origin WebServer) and keeps a log of
// everything that happens.
//
// Access: the server listens on 127.0.0.1 unless "ListenAddress" names
// another address; then a password (stored only as its salted hash) is
// required and every request and WebSocket upgrade needs the login cookie
// the server's login page sets. The login follows the address actually
// bound; a change of address, port or password restarts the listener. A
// WebSocket upgrade whose Origin names another site is refused with 403, a
// request whose Host is not the bound address, "localhost" or a configured
// name with 403 (a web page cannot reach the server by a name of its own).
// Header size, body size before the login, frame size and connections are
// capped; passwords are checked on worker threads, at most a few at once,
// and failed logins back off per address.
//
// Everything runs on the thread that owns the server (the main thread); the
// log lock guards only the pending log lines and the adapter lock the data of
// the show-network adapters, which may arrive from other threads.

#include "control/KTRWeb_Managers.h"
#include "core/Global_StartupManager.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QFile;
class QHttpServerRequest;
class QThreadPool;
class QTcpSocket;
class QWebSocket;

namespace marlith {

class TControlManager;
class TGlobalMediaManager;
class TZRL_RemoteCommands_Manager;
class TKTRWebHttpServer;
class TKTRWebTcpServer;
class TKTRWebRequestGuard;

// The settings section and the log source.
inline constexpr const char* KTRWebServerSection = "HTTP Server";
inline constexpr const char* KTRWebServerLogSource = "KTR-Web Server";
// The login cookie's name.
inline constexpr const char* KTRWebLoginCookie = "KTRWebLogin";

struct TKTRWebServerSettings {
    QString Port = QStringLiteral("8080");
    QString Page;
    QString GlobalWebCommands;
    bool Logging = false;
    bool Channels_LogOutput = false;
    bool Enabled = false;
    // 127.0.0.1 unless the operator enables remote access.
    QString ListenAddress = QStringLiteral("127.0.0.1");
    // The salted hash of the remote-access password (empty: none).
    QString PasswordHash;
    // Further names browsers may use for the server in "Host" (comma-
    // separated), besides the bound address and "localhost".
    QString HostNames;
    // Limits: request header bytes, body bytes (the server takes no large
    // bodies: its only form is the login), WebSocket frame bytes, open
    // connections.
    int MaxHeaderBytes = 16 * 1024;
    int MaxBodyBytes = 64 * 1024;
    int MaxFrameBytes = 1 << 20;
    int MaxConnections = 64;
    // Of those: WebSocket connections at most (the rest stay for the pages)
    // and HTTP connections from one address at most.
    int MaxWebSockets = 32;
    int MaxConnectionsPerAddress = 16;
    // A request's head and body must be complete this long after its first
    // byte; an HTTP connection without traffic either way is closed after
    // the idle time-out.
    int HeaderTimeOutMS = 10000;
    int IdleTimeOutMS = 30000;
};
// The most of its log one ".Get_Log" answer carries (its end, in characters).
inline constexpr qsizetype KTRWebLogTailChars = 128 * 1024;
// A connection whose unsent answers grow beyond this is closed: a browser
// that does not read cannot make the program keep what it is sent.
inline constexpr qint64 KTRWebMaxPendingSendBytes = 8 * 1024 * 1024;
// The transport page that comes with the program (over the channels of the
// WebSocket protocol), unpacked into "Web" of the configuration folder when
// it is not there; its path, or empty when it cannot be written.
QString KTRWebDefaultPage();
// Reads the section; each key defaults to the value in Defaults, an empty
// page to the program's own page.
TKTRWebServerSettings ReadKTRWebServerSettings(const TKTRWebServerSettings& Defaults = {});
void WriteKTRWebServerSettings(const TKTRWebServerSettings& Settings);

// Values that have no model source in this layer; each may be missing.
struct TKTRWebServerHooks {
    std::function<double()> ScreenFPS;                 // the scene renderer's frames per second
    std::function<QString()> IdleFPSText;              // the main window's idle-frequency text
    std::function<int32_t()> VolumeAppPosition;        // system master volume control: position
    std::function<int32_t()> VolumeAppMaximum;         // ... and its maximum
    std::function<bool()> VolumeMuteApp;               // system mute state
    // Writes the live players' text into Text; true when it changed.
    std::function<bool(QString& Text)> LivePlayers;
    std::function<int64_t()> ProjectLength;            // the open project's length (0: none)
    std::function<bool()> ApplicationNotReady;         // start-up not finished or closing
    TKTRWebObjectDevicesSource ObjectDevices;          // the object devices' web data
};

// The texts and helpers of the protocol, shared with the tests.
namespace ktrweb {
// The content type of a file name's extension from the server's own table
// (exact letters); empty when the table does not list it.
QString MimeTypeFromTable(const QString& FileName);
// Decodes, normalises and resolves a requested path (links too) inside Root.
// False, with a reason, for anything that leaves the folder, is no file or
// does not exist.
bool ResolveDocument(const QString& Root, const QString& EncodedPath, QString& File, QString& Reason);
// "Closed" ... "Recording".
QString StatusText(TMediaStatus Status);
// "001.0000 000.5000 002.0000".
QString PlaybackSpeedText(double Rate, double Min, double Max);
// The web-commands channel text: quotes become single quotes, LF is
// removed, CR becomes "<br>".
QString WebCommandsChannelText(const QString& Global, const QString& Dynamic);
// The help text of ".Help".
QString HelpText();
// The message envelope whose beginning marks a JSON message.
QString MessageEnvelope();
// The command of a received text: a text that begins with the envelope is
// parsed as JSON (its params.message); when that fails the envelope and
// everything from the first quote before a closing brace are cut off.
QString CommandOfMessage(const QString& Text);
} // namespace ktrweb

class TKTRWebServer : public QObject, public TKTRWebManagersOwner {
    Q_OBJECT
public:
    // The channels of a publish pass, in order.
    static const QStringList& ChannelNames();

    // Null arguments: the program's media manager, control manager and
    // interpreter.
    explicit TKTRWebServer(TGlobalMediaManager* Media = nullptr, TControlManager* Control = nullptr,
                           TZRL_RemoteCommands_Manager* Interpreter = nullptr, QObject* Parent = nullptr);
    ~TKTRWebServer() override;

    void SetHooks(TKTRWebServerHooks Hooks);
    // The clock of the login expiry (default: the program clock, ms).
    void SetClockForTesting(std::function<int64_t()> Clock);
    // The wait after a failed login (default 1000 ms).
    void SetLoginFailureDelayForTesting(int MS) { FLoginFailureDelayMS = MS; }

    const TKTRWebServerSettings& Settings() const { return FSettings; }
    // Takes settings (the running server follows at the next idle pass).
    void SetSettings(const TKTRWebServerSettings& Value);
    void LoadSettings();
    void SaveSettings();
    // Stores the hash of a new remote-access password (empty: none).
    void SetPassword(const QString& Password);
    // Whether requests need the login: from the address bound while the
    // server runs, else from the setting.
    bool RemoteAccess() const;
    // Password checks under way (for the tests).
    int LoginChecksRunning() const { return FLoginChecksRunning; }
    // Open HTTP and WebSocket connections.
    int OpenSockets() const;

    // Starts or stops the server when the state differs; false with a
    // reason when it cannot listen.
    bool SetEnabled(bool Enabled, QString* Error = nullptr);
    bool Active() const;
    uint16_t ServerPort() const;
    // The idle pass: follows "Enabled" every 5 s (a failure to listen is
    // logged once, then again when its reason changes) and publishes at
    // most every 50 ms.
    void IdleAction(int64_t IdleTime);
    // One publish pass now.
    void PublishPass();

    // Sends Text on Channel to its subscribers; Broadcast to every
    // connection. Answer the number of connections reached.
    int Publish(const QString& Text, const QString& Channel);
    int Broadcast(const QString& Text, const QString& Channel = QString());

    void AddDataToChannel_KTR_NET_Adapter(int32_t Address, const QString& Data);
    void KTRWebCommands_LastChangedTag_INC() override;
    int32_t KTRWebCommands_LastChangedTag() const { return FKTRWebCommands_LastChangedTag.load(); }
    void ForceUpdate();
    void WebServerLog(const QString& Text) override;
    bool KTRWebClosing() const override { return FClosing.load(); }
    void SetClosing(bool Value) { FClosing.store(Value); }

    // Handles a text a browser sent; Sender: its connection (nullptr: none).
    bool ProcessReceivedMessage(const QString& Text, QWebSocket* Sender, const QString& Origin);

    TKTRWebCommands_Manager& KTRWebCommands_Manager() { return *FWebCommands; }
    TKTRWebControlStates_Manager& KTRWebControlStates_Manager() { return *FControlStates; }

    // For the window: connection texts in order of arrival; the channel
    // list's lines; the pending log lines (taken).
    QStringList ConnectionTexts() const;
    QStringList ChannelLines() const;
    QStringList TakePendingLogLines();
    int ConnectionCount() const { return static_cast<int>(FConnections.size()); }
    bool AvailableChannel(const QString& Name) const;
    // The traffic log file "<log folder>/<base>_KTR-WebServerLog.txt".
    static QString TrafficLogFileName();

Q_SIGNALS:
    // Connections or subscriptions changed.
    void ListsChanged();
    void LogLinesPending();

private:
    friend class TKTRWebHttpServer;
    friend class TKTRWebTcpServer;
    friend class TKTRWebRequestGuard;
    struct TConnection {
        std::unique_ptr<QWebSocket> Socket;
        QString Text;
        std::set<QString> Channels; // lower-case names
        QString LastReceived; // as the log shows it (cut)
        QString LastError;
        // ".Get_Log" asked again while the last answer was still leaving.
        int LogRequestsRefused = 0;
        // Too slow a reader: closed at the next turn of the event loop.
        bool Dropping = false;
    };
    struct TLastSent {
        QString ProjectName;
        int64_t ProjectLength = 0;
        int64_t PlayPosition = 0;
        double ControlTag = 0;
        double CPU = 0;
        double FPS = 0;
        QString IdleFPS;
        int32_t VolumeApp = 0;
        int32_t VolumeSys = 0;
        bool MuteApp = false;
        TMediaStatus Status = msClosed;
        double Rate = 0, RateMin = 0, RateMax = 0;
        QString StartsIn;
        QString LivePlayers;
        bool IgnoreNextRun = false;
        int32_t WebCommandsTag = 0;
    };

    // HTTP side (called by the HTTP server).
    bool HandleRequest(const QHttpServerRequest& Request, QTcpSocket* Socket);
    void ServeGet(const QHttpServerRequest& Request, QTcpSocket* Socket, const QString& Client);
    bool LoggedIn(const QByteArray& Cookies);
    void HandleLogin(const QHttpServerRequest& Request, QTcpSocket* Socket, const QString& Client);
    bool SameSiteOrigin(const QByteArray& Origin, const QByteArray& Host) const;
    // Whether a Host header names this server (the bound or local address,
    // "localhost" or a configured name).
    bool AllowedHost(const QByteArray& Host, const QHostAddress& Local) const;
    // The check of a request's head before its body is read: 0 lets it
    // through, else the status it is refused with (logged). BodyBytes: the
    // body's announced length; PassThrough: the socket leaves HTTP.
    int ScreenHead(const QByteArray& Head, QTcpSocket* Socket, qint64& BodyBytes, bool& PassThrough);
    void FinishLogin(const QPointer<QTcpSocket>& Socket, const QString& Client, const QString& Address, bool OK,
                     const QString& HashUsed);
    // Answers the password checks the pool finished (on the main thread).
    Q_INVOKABLE void FinishLoginChecks();
    // Stops and starts the listener with the current settings.
    bool Restart(QString* Error);
    void NewWebSockets();
    void OnText(QWebSocket* Socket, const QString& Text);
    void OnClosed(QWebSocket* Socket);
    void Subscribe(TConnection& C, const QString& Channel, const QJsonValue& Id);
    void Unsubscribe(TConnection& C, const QString& Channel, const QJsonValue& Id);
    TConnection* ConnectionOf(QWebSocket* Socket);
    void SendTo(QWebSocket* Socket, const QString& Method, const QString& Text, const QString& Channel);
    // False (and the connection on its way out) when its unsent answers
    // passed KTRWebMaxPendingSendBytes.
    bool CanSendTo(QWebSocket* Socket);
    // The WebSocket connections open or being opened, and the HTTP
    // connections of an address.
    int OpenWebSockets() const;
    int OpenHttpConnectionsFrom(const QHostAddress& Address) const;
    void DeliverLog(TConnection& C);
    void RebuildChannelsInUse();
    bool ChannelInUse(const QString& Name) const;
    void PublishStep(const QString& Name, bool Run, const std::function<QString()>& Text);
    void FlushAdapters();
    void LogListenFailure(const QString& Reason);
    void WriteTrafficLog(const QString& Line);

    TGlobalMediaManager* Media() const;
    TControlManager* Control() const;
    TZRL_RemoteCommands_Manager* Interpreter() const;

    TGlobalMediaManager* FMedia;
    TControlManager* FControl;
    TZRL_RemoteCommands_Manager* FInterpreter;
    TKTRWebServerHooks FHooks;
    TKTRWebServerSettings FSettings;
    std::function<int64_t()> FClock;
    int FLoginFailureDelayMS = 1000;
    // The address, port and hash the running listener was started with.
    QHostAddress FBoundAddress;
    QString FBoundPasswordHash;
    QString FBoundPort;
    // Password checks run here, a few at once.
    std::unique_ptr<QThreadPool> FLoginPool;
    int FLoginChecksRunning = 0;
    // A check goes to the pool and comes back through these queues under
    // their own lock, never inside a task's or an event's captures: Qt's
    // hand-over between threads is not seen by the thread sanitizer.
    struct TLoginCheck {
        QPointer<QTcpSocket> Socket;
        QString Client, Address, Password, Hash;
        bool OK = false;
    };
    std::mutex FLoginChecksCS;
    std::vector<TLoginCheck> FLoginChecksWaiting, FLoginChecksDone;
    struct TLoginBackoff {
        int Failures = 0;
        int64_t NextTry = 0;
        bool Checking = false;
    };
    QHash<QString, TLoginBackoff> FLoginBackoff;
    // When the addresses whose wait ended long ago were last forgotten.
    int64_t FLoginBackoffPrunedAt = 0;
    // The connections the listener took, each until it is closed or gone
    // (a socket that became a WebSocket keeps no signal of ours: the HTTP
    // server disconnects them all when it hands the socket on).
    mutable std::vector<QPointer<QTcpSocket>> FSockets;
    std::atomic<bool> FClosing{false};
    // "Logging" as the log routine reads it from any thread.
    std::atomic<bool> FLoggingTag{false};

    std::unique_ptr<TKTRWebHttpServer> FServer;
    bool FActive = false;
    uint16_t FPort = 0;
    QString FLastListenFailure;
    int64_t FNextSetEnabled_IdleTime = 0;
    bool FSetEnabledTimeKnown = false;
    int64_t FLastPublish = 0;

    std::vector<std::unique_ptr<TConnection>> FConnections;
    std::map<QString, int> FChannelsInUse;        // lower-case name -> subscribers
    std::map<QString, QString> FAvailableChannels; // lower-case name -> name
    bool FBuildAvailableChannelsList = true;
    bool FForceCompleteUpdate = false;
    TLastSent FLast;
    std::atomic<int32_t> FKTRWebCommands_LastChangedTag{0};

    // Login cookies and the program-clock time each was last used.
    QHash<QString, int64_t> FLogins;

    std::unique_ptr<TKTRWebCommands_Manager> FWebCommands;
    std::unique_ptr<TKTRWebControlStates_Manager> FControlStates;

    std::mutex FLogLock;
    QStringList FPendingLogLines;
    int64_t FLogEntryNumber = 0;
    std::unique_ptr<QFile> FTrafficLog;
    bool FTrafficLogWanted = false;

    std::mutex FAdapterLock;
    std::vector<QString> FAdapterData;
    std::atomic<bool> FAdapterFlushQueued{false};
};

} // namespace marlith
