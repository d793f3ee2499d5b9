#pragma once

// The engine of one projector client: a TCP connection to a projector
// speaking PJLink class 1 (or NTCONTROL, which uses "00" in place of "%1"),
// the greeting and its MD5 authentication, one command on the wire at a
// time with a first-in-first-out list for the rest, the status poll cycle,
// and the decoding of the answers into status lines. No widgets: the frame
// shows what it reports through its handlers. Main thread only; the socket
// reports through the event loop and the idle pass drives the rest.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TSimpleTCPClient;

// One reply of the reply table: its status text, the status line it
// replaces (-1: none) and the bold state of the power and mute buttons.
struct TPJLinkReply {
    QString Status;
    int Line = -1;
    // -1 unchanged, 0 OFF bold, 1 ON bold.
    int PowerBold = -1;
    // -1 unchanged, else bits of the bold mute buttons.
    int MuteBold = -1;
    bool Known = false;
    // The projector refused or failed the command ("=ERR1" .. "=ERR4").
    bool Error = false;
};
inline constexpr int PJLinkMuteBold_A = 1;
inline constexpr int PJLinkMuteBold_V = 2;
inline constexpr int PJLinkMuteBold_AV = 4;

// Decodes Text (an answer with its two prefix characters, CR and LF removed).
TPJLinkReply DecodePJLinkReply(const QString& Text);
// "[OK]" for '0', "[Warning]" for '1', "[ERROR]" for '2', "[?]" otherwise.
QString PJLinkErrorStatusText(QChar Digit);

// The status queries of the poll cycle, in order.
const QStringList& PJLinkQueryCommands();
// The command list of the frame (headings, queries, set commands, the 45
// input lines).
QStringList PJLinkCommandListLines();
// The characters the "append:" choice adds (0 nothing, 1 CR, 2 LF, 3 CR LF).
QString PJLinkAppendChars(int Index);

class TKTR_PJLinkClientCore {
public:
    using TClock = std::function<int64_t()>;
    // Clock: the program clock in milliseconds unless given.
    explicit TKTR_PJLinkClientCore(TClock Clock = nullptr);
    ~TKTR_PJLinkClientCore();
    TKTR_PJLinkClientCore(const TKTR_PJLinkClientCore&) = delete;
    TKTR_PJLinkClientCore& operator=(const TKTR_PJLinkClientCore&) = delete;

    TSimpleTCPClient& Socket() const { return *FSocket; }
    QString Host() const;
    void SetHost(const QString& Host);
    uint16_t Port() const;
    void SetPort(uint16_t Port);
    // Keeps the client connected (the idle pass retries every 5,000 ms).
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Active() const;

    // The password is held only here: never logged, never shown in the
    // sent-data history.
    void SetPassword(const QByteArray& Password) { FPJLinkPassword = Password; }
    QByteArray Password() const { return FPJLinkPassword; }
    int AppendIndex() const { return FAppendIndex; }
    void SetAppendIndex(int Index) { FAppendIndex = Index; }
    QString AddressStr() const { return FAddressStr; }
    void SetAddressStr(const QString& Value) { FAddressStr = Value; }
    QString PJLinkName() const { return FPJLinkName; }
    void SetPJLinkName(const QString& Value) { FPJLinkName = Value; }

    // Sends one command, or queues it while an answer is awaited or the
    // projector is not connected and greeted yet (a projector closes the
    // connection after a while: the queued command reconnects at once).
    void SendData(const QString& Data);
    // The idle pass: reconnection, the answer time-out, waiting commands
    // and the poll cycle. IdleTime: the program clock at the pass's start.
    void IdleAction(int64_t IdleTime);
    // "Refresh status": the fast cycle from the first query at once.
    void RefreshStatus();

    // What the socket received (tests call it directly): complete answers
    // end with CR; a block without CR waits for the rest, up to 4 KiB.
    void ReceiveBytes(const QByteArray& Bytes);
    // Decodes one block: true for a greeting, a rejection or an answer;
    // Message receives the status text, Failed whether the projector
    // refused the password or the command.
    bool ProcessPJLinkAnswer(const QByteArray& Raw, const QString& Text, QString& Message, bool* Failed = nullptr);

    bool PJLinkConnected() const { return FPJLink_Connected; }
    bool WaitingForAnswer() const { return FPJLink_WaitingForAnswerFromProjector; }
    QString CommandPrefix() const { return FPJLinkCommandPrefix; }
    bool QueryAll() const { return FPJLink_QueryAll; }
    int QueryIndex() const { return FPJLink_QueryCommands_Index; }
    const QStringList& CommandsToSendNext() const { return FPJLink_CommandsToSendNext; }
    // The twelve status lines (0 name ... 11 input list).
    const QStringList& StatusLines() const { return FStatusLines; }
    // The sent-data history, newest first, at most 101 lines.
    const QStringList& SentHistory() const { return FSentHistory; }
    int SocketReadNr() const { return FSocketReadNr; }

    // Limits against a projector that never answers or floods the client.
    static constexpr int64_t AnswerTimeoutMS = 5000;
    static constexpr int MaxWaitingCommands = 64;
    static constexpr int MaxPartialBlockBytes = 4096;
    static constexpr int64_t ReconnectIntervalMS = 5000;

    // Handlers of the frame.
    // A log line (the frame's log memo and the program log).
    std::function<void(const QString& Line)> OnLogLine;
    // A status line changed.
    std::function<void(int Line, const QString& Text)> OnStatusLine;
    // The bold state of the buttons changed.
    std::function<void(int PowerBold, int MuteBold)> OnButtons;
    // A received block (CR and LF removed) for the inputs preset: true when
    // it matched an input and ran its command.
    std::function<bool(const QString& Text)> OnInputBlock;
    // A line went into the sent-data history (newest first).
    std::function<void(const QString& Line)> OnSentHistory;
    // A line for the program log only.
    std::function<void(const QString& Text)> OnHintOutput;
    // Connection changes and socket errors, as message texts.
    std::function<void(const QString& Message)> OnMessage;
    // Time of day for log lines; "hh:mm:ss.zzz" of the system clock unless set.
    std::function<QString()> TimeOfDay;

private:
    void HandleBlock(const QByteArray& Raw);
    void AddLogLine(const QString& Text);
    void SetStatusLine(int Line, const QString& Text);
    QString Now() const;

    TClock FClock;
    std::unique_ptr<TSimpleTCPClient> FSocket;
    QByteArray FPJLinkPassword;
    QString FPJLinkName;
    QString FAddressStr = QStringLiteral("0");
    bool FPJLink_Connected = false;
    QString FPJLinkCommandPrefix;
    bool FPJLink_WaitingForAnswerFromProjector = false;
    int64_t FWaitingSince = 0;
    // When the first command began to wait for a greeting.
    int64_t FGreetingWaitSince = 0;
    int64_t FPJLink_TimeForNextRefreshQuery = 0;
    bool FPJLink_QueryAll = false;
    QStringList FPJLink_CommandsToSendNext;
    int FPJLink_QueryCommands_Index = 0;
    int64_t mNextReconnectionTime = 0;
    int FAppendIndex = 1;
    int FSocketReadNr = 0;
    QByteArray FPartial;
    QStringList FStatusLines;
    QStringList FSentHistory;
};

} // namespace marlith
