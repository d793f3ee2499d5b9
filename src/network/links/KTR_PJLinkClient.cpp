#include "network/links/KTR_PJLinkClient.h"

#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "network/links/SimpleTCP.h"

#include <QBuffer>
#include <QIODevice>
#include <QRegularExpression>
#include <QTime>

#include <exception>

namespace marlith {

namespace {

constexpr int PJLinkStatusLineCount = 12;
constexpr int PJLinkHistoryLimit = 100;
constexpr int PJLinkValueLimit = 200;

struct TPJLinkReplyRow {
    const char* Begins;
    const char* Status; // nullptr: built from the value
    int Line;
    int PowerBold;
    int MuteBold;
};

// The reply table, first match in order. Rows without a status text take
// the value (from the block's eighth character on) after the caption.
const TPJLinkReplyRow PJLinkReplyRows[] = {
    {"POWR=OK", "Power on/off command execution successful", 6, -1, -1},
    {"POWR=ERR2", "Power on/off command execution error: Out of parameter", 6, -1, -1},
    {"POWR=ERR3", "Power on/off/query command execution error: Unavailable time", 6, -1, -1},
    {"POWR=ERR4", "Power on/off/query command execution error: Projector failure", 6, -1, -1},
    {"POWR=0", "Power status: Off (standby)", 6, 0, -1},
    {"POWR=1", "Power status: On (lamp-on)", 6, 1, -1},
    {"POWR=2", "Power status: Cooling...", 6, 0, -1},
    {"POWR=3", "Power status: Warm-up...", 6, 1, -1},
    {"INPT=OK", "Switch input command execution successful", 7, -1, -1},
    {"INPT=ERR2", "Switch input command: Nonexistent input source", 7, -1, -1},
    {"INPT=ERR3", "Switch input command: Unavailable time (standby, etc.)", 7, -1, -1},
    {"INPT=ERR4", "Switch input command: Projector failure", 7, -1, -1},
    {"INPT=1", "Input: RGB[", 7, -1, -1},
    {"INPT=2", "Input: VIDEO[", 7, -1, -1},
    {"INPT=3", "Input: DIGITAL[", 7, -1, -1},
    {"INPT=4", "Input: STORAGE[", 7, -1, -1},
    {"INPT=5", "Input: NETWORK[", 7, -1, -1},
    {"AVMT=OK", "Mute command execution successful", 8, -1, -1},
    {"AVMT=ERR2", "Mute command execution: Out-of-parameter", 8, -1, -1},
    {"AVMT=ERR3", "Mute command execution: Unavailable time (standby, etc.)", 8, -1, -1},
    {"AVMT=ERR4", "Mute command execution: Projector failure", 8, -1, -1},
    {"AVMT=11", "Video mute ON", 8, -1, PJLinkMuteBold_V},
    {"AVMT=21", "Audio mute ON", 8, -1, PJLinkMuteBold_A},
    {"AVMT=31", "Video and audio mute ON", 8, -1, PJLinkMuteBold_A | PJLinkMuteBold_V | PJLinkMuteBold_AV},
    {"AVMT=30", "Video and audio mute OFF", 8, -1, 0},
    {"ERST=ERR3", "Error status query: Unavailable time (lamp ignition underway, etc.)", 9, -1, -1},
    {"ERST=ERR4", "Error status query: Projector failure with no error status returned", 9, -1, -1},
    {"ERST=", nullptr, 9, -1, -1},
    {"LAMP=ERR3", "Lamp status query: Unavailable time for any reason", 10, -1, -1},
    {"LAMP=ERR4", "Lamp status query: Projector failure with no error status returned", 10, -1, -1},
    {"LAMP=", "Lamp status query: ", 10, -1, -1},
    {"INST=ERR3", "Input toggling list query: Unavailable time for any reason, such as being on standby", 11, -1, -1},
    {"INST=ERR4", "Input toggling list query: Projector failure with no error status returned", 11, -1, -1},
    {"INST=", "Input toggling list query: ", 11, -1, -1},
    {"NAME=ERR3", "Projector name query: Unavailable time for any reason", 0, -1, -1},
    {"NAME=ERR4", "Projector name query: Projector failure with no error status returned", 0, -1, -1},
    {"NAME=", "Projector name query: ", 0, -1, -1},
    {"INF1=ERR3", "Manufacture name information query: Unavailable time for any reason", 1, -1, -1},
    {"INF1=ERR4", "Manufacture name information query: Projector failure with no error status returned", 1, -1, -1},
    {"INF1=", "Manufacture name information query: ", 1, -1, -1},
    {"INF2=ERR3", "Product name information query: Unavailable time for any reason", 2, -1, -1},
    {"INF2=ERR4", "Product name information query: Projector failure with no error status returned", 2, -1, -1},
    {"INF2=", "Product name information query: ", 2, -1, -1},
    {"INFO=ERR3", "Other information query: Unavailable time for any reason", 3, -1, -1},
    {"INFO=ERR4", "Other information query: Projector failure with no error status returned", 3, -1, -1},
    {"INFO=", "Other information query: ", 3, -1, -1},
    {"CLSS=ERR3", "Class information query: Unavailable time for any reason", 4, -1, -1},
    {"CLSS=ERR4", "Class information query: Projector failure with no error status returned", 4, -1, -1},
    {"CLSS=", "Class information query: ", 4, -1, -1},
};

bool PJLinkEndsWithValue(const char* Begins)
{
    const QLatin1String B(Begins);
    return B.endsWith(QLatin1Char('=')) && B != QLatin1String("ERST=");
}

// The random number of a login greeting: exactly eight visible characters
// after the greeting's words and one blank, and nothing after them.
bool PJLinkRandomIsWhole(const QString& Text, int Start, const QByteArray& Random)
{
    if (Text.size() != Start + 8 || Text.at(Start - 1) != QLatin1Char(' ') || Random.size() != 8)
        return false;
    for (const char C : Random)
        if (static_cast<unsigned char>(C) <= 0x20 || static_cast<unsigned char>(C) == 0x7f)
            return false;
    return true;
}

QString PJLinkDefaultTimeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

QString PJLinkErrorStatusText(QChar Digit)
{
    switch (Digit.unicode()) {
    case '0':
        return QStringLiteral("[OK]");
    case '1':
        return QStringLiteral("[Warning]");
    case '2':
        return QStringLiteral("[ERROR]");
    default:
        return QStringLiteral("[?]");
    }
}

TPJLinkReply DecodePJLinkReply(const QString& Text)
{
    TPJLinkReply Result;
    const QString Reply = Text.mid(2);
    const QString Value = Text.mid(7, PJLinkValueLimit);
    // "XXXX=ERRn": an error the table may not name for this command; it is
    // never a value to show.
    static const QRegularExpression ErrorReply(QStringLiteral("^[0-9A-Z]{4}=ERR([1-4])$"));
    const QRegularExpressionMatch ErrorMatch = ErrorReply.match(Reply);
    for (const TPJLinkReplyRow& Row : PJLinkReplyRows) {
        if (!Reply.startsWith(QLatin1String(Row.Begins)))
            continue;
        if (ErrorMatch.hasMatch() && !QLatin1String(Row.Begins).contains(QLatin1String("=ERR")))
            continue;
        // A fixed reply is the whole reply, an input reply has one character
        // after the kind digit and an error status six digits: a reply cut
        // short or carrying more is no reply of that row.
        const QLatin1String Begins(Row.Begins);
        const bool InputRow = Begins.size() == 6 && Begins.startsWith(QLatin1String("INPT="));
        const bool FixedRow =
            !InputRow && !PJLinkEndsWithValue(Row.Begins) && Begins != QLatin1String("ERST=");
        if ((InputRow && Reply.size() != 7) || (FixedRow && Reply != Begins))
            continue;
        if (Begins == QLatin1String("ERST=")) {
            if (Reply.size() != 11)
                continue;
            const char* Words[] = {"Fan", " Lamp", " Temp", " Cover", " Filter", " Other"};
            QString S = QStringLiteral("Error status query: ");
            for (int i = 0; i < 6; ++i)
                S += QLatin1String(Words[i]) + PJLinkErrorStatusText(Text.at(7 + i));
            Result.Status = S;
        } else if (InputRow) {
            Result.Status = QLatin1String(Row.Status) + QString(Text.at(8)) + QStringLiteral("]");
        } else if (PJLinkEndsWithValue(Row.Begins)) {
            Result.Status = QLatin1String(Row.Status) + Value;
        } else {
            Result.Status = QLatin1String(Row.Status);
        }
        Result.Line = Row.Line;
        Result.PowerBold = Row.PowerBold;
        Result.MuteBold = Row.MuteBold;
        Result.Known = true;
        Result.Error = ErrorMatch.hasMatch();
        return Result;
    }
    if (ErrorMatch.hasMatch()) {
        const char* Reasons[] = {"Undefined command", "Out of parameter", "Unavailable time", "Projector failure"};
        const QString Command = Reply.left(4);
        Result.Status = Command + QStringLiteral(" command execution error: ")
                        + QLatin1String(Reasons[ErrorMatch.captured(1).toInt() - 1]) + QStringLiteral(" (")
                        + Reply.mid(5) + QStringLiteral(")");
        // The status line of the command, where it has one.
        for (const TPJLinkReplyRow& Row : PJLinkReplyRows)
            if (QLatin1String(Row.Begins).startsWith(Command + QLatin1Char('='))) {
                Result.Line = Row.Line;
                Result.Known = true;
                break;
            }
        Result.Error = true;
        return Result;
    }
    Result.Status = QStringLiteral("Unknown command (") + Text + QStringLiteral(")");
    return Result;
}

const QStringList& PJLinkQueryCommands()
{
    static const QStringList Queries{
        QStringLiteral("%1POWR ?"), QStringLiteral("%1AVMT ?"), QStringLiteral("%1INPT ?"), QStringLiteral("%1ERST ?"),
        QStringLiteral("%1LAMP ?"), QStringLiteral("%1INST ?"), QStringLiteral("%1NAME ?"), QStringLiteral("%1INF1 ?"),
        QStringLiteral("%1INF2 ?"), QStringLiteral("%1INFO ?"), QStringLiteral("%1CLSS ?")};
    return Queries;
}

QStringList PJLinkCommandListLines()
{
    QStringList L{QStringLiteral("PJLink commands:"),
                  QString(),
                  QStringLiteral("Power status query: %1POWR ?"),
                  QStringLiteral(" OFF: %1POWR 0"),
                  QStringLiteral(" ON: %1POWR 1"),
                  QStringLiteral("Mute status query: %1AVMT ?"),
                  QStringLiteral(" Video OFF: %1AVMT 10"),
                  QStringLiteral(" Video ON: %1AVMT 11"),
                  QStringLiteral(" Audio OFF: %1AVMT 20"),
                  QStringLiteral(" Audio ON: %1AVMT 21"),
                  QStringLiteral(" Audio+Video OFF: %1AVMT 30"),
                  QStringLiteral(" Audio+Video ON: %1AVMT 31"),
                  QStringLiteral("Input switch query: %1INPT ?")};
    const char* Kinds[] = {"RGB", "VIDEO", "DIGITAL", "STORAGE", "NETWORK"};
    for (int k = 0; k < 5; ++k)
        for (int n = 1; n <= 9; ++n)
            L << QStringLiteral(" ") + QLatin1String(Kinds[k]) + QStringLiteral("[") + QString::number(n)
                     + QStringLiteral("]: %1INPT ") + QString::number(k + 1) + QString::number(n);
    L << QStringLiteral("Error status query: %1ERST ?") << QStringLiteral("Lamp status query: %1LAMP ?")
      << QStringLiteral("Input toggling list query: %1INST ?") << QStringLiteral("Projector name query: %1NAME ?")
      << QStringLiteral("Manufacture name query: %1INF1 ?") << QStringLiteral("Product name query: %1INF2 ?")
      << QStringLiteral("Other information query: %1INFO ?") << QStringLiteral("Class information query: %1CLSS ?");
    return L;
}

QString PJLinkAppendChars(int Index)
{
    switch (Index) {
    case 1:
        return QStringLiteral("\r");
    case 2:
        return QStringLiteral("\n");
    case 3:
        return QStringLiteral("\r\n");
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------

TKTR_PJLinkClientCore::TKTR_PJLinkClientCore(TClock Clock)
    : FClock(Clock ? std::move(Clock) : TClock([] { return ProgramClockMS(); }))
    , FSocket(std::make_unique<TSimpleTCPClient>())
{
    for (int i = 0; i < PJLinkStatusLineCount; ++i)
        FStatusLines << QString();
    mNextReconnectionTime = FClock();
    FSocket->SetPort(4352);
    FSocket->SetTCPNoDelay(true);
    FSocket->SetOnConnected([this](QObject*) {
        FPJLink_Connected = false;
        FPartial.clear();
        if (OnMessage)
            OnMessage(QStringLiteral("Connected (") + Host() + QStringLiteral(":") + QString::number(Port())
                      + QStringLiteral(")"));
    });
    FSocket->SetOnDisconnected([this](QObject*) {
        FPJLink_Connected = false;
        FPartial.clear();
        // No answer comes on a closed connection: the next command waits
        // for the next greeting, not for the answer time-out.
        if (FPJLink_WaitingForAnswerFromProjector) {
            FPJLink_WaitingForAnswerFromProjector = false;
            AddLogLine(Now() + QStringLiteral(" Message: The projector closed the connection before it answered"));
        }
        if (OnMessage)
            OnMessage(QStringLiteral("Disconnected (") + Host() + QStringLiteral(":") + QString::number(Port())
                      + QStringLiteral(")"));
    });
    FSocket->SetOnError([this](QObject*, TSocket Socket, int ErrorCode, const QString& ErrorMsg) {
        // No connection to the projector (switched off, unplugged): the
        // commands that waited for it are told and dropped, never sent
        // minutes later when it comes back.
        if (!FPJLink_Connected && !FPJLink_CommandsToSendNext.isEmpty()) {
            AddLogLine(Now() + QStringLiteral(" Message: ") + QString::number(FPJLink_CommandsToSendNext.size())
                       + QStringLiteral(" command(s) not sent, no connection to the projector (")
                       + FPJLink_CommandsToSendNext.join(QStringLiteral(", ")) + QStringLiteral(")"));
            FPJLink_CommandsToSendNext.clear();
        }
        if (OnMessage)
            OnMessage(QStringLiteral("Error (Socket ") + QString::number(Socket) + QStringLiteral("): ") + ErrorMsg
                      + QStringLiteral(" (Code: ") + QString::number(ErrorCode) + QStringLiteral(")"));
    });
    FSocket->SetOnRead([this](QObject*, QIODevice* Stream) { ReceiveBytes(Stream->readAll()); });
}

TKTR_PJLinkClientCore::~TKTR_PJLinkClientCore()
{
    FSocket->SetOnConnected(nullptr);
    FSocket->SetOnDisconnected(nullptr);
    FSocket->SetOnError(nullptr);
    FSocket->SetOnRead(nullptr);
}

QString TKTR_PJLinkClientCore::Host() const
{
    return FSocket->Host();
}

void TKTR_PJLinkClientCore::SetHost(const QString& Host)
{
    FSocket->SetConnected(false);
    FSocket->SetHost(Host);
}

uint16_t TKTR_PJLinkClientCore::Port() const
{
    return FSocket->Port();
}

void TKTR_PJLinkClientCore::SetPort(uint16_t Port)
{
    FSocket->SetConnected(false);
    FSocket->SetPort(Port);
}

bool TKTR_PJLinkClientCore::Enabled() const
{
    return FSocket->AutoTryReconnect();
}

void TKTR_PJLinkClientCore::SetEnabled(bool Value)
{
    if (Value == FSocket->AutoTryReconnect())
        return;
    FSocket->SetAutoTryReconnect(Value);
    mNextReconnectionTime = FClock() + ReconnectIntervalMS;
    if (Value && Host().trimmed().isEmpty()) {
        // No host: nothing to connect to; said once, not on every retry.
        if (OnMessage)
            OnMessage(QStringLiteral("Can not connect: No host set"));
        return;
    }
    FSocket->SetConnected(Value);
}

bool TKTR_PJLinkClientCore::Active() const
{
    return FSocket->Connected();
}

QString TKTR_PJLinkClientCore::Now() const
{
    return TimeOfDay ? TimeOfDay() : PJLinkDefaultTimeOfDay();
}

void TKTR_PJLinkClientCore::AddLogLine(const QString& Text)
{
    if (OnLogLine)
        OnLogLine(Text);
}

void TKTR_PJLinkClientCore::SetStatusLine(int Line, const QString& Text)
{
    if (Line < 0 || Line >= FStatusLines.size())
        return;
    FStatusLines[Line] = Text;
    if (OnStatusLine)
        OnStatusLine(Line, Text);
}

void TKTR_PJLinkClientCore::SendData(const QString& Data)
{
    if (Data.isEmpty())
        return;
    if (!FSocket->Connected() || !FPJLink_Connected) {
        // The projector has not greeted yet (a projector closes the
        // connection after a while and the client opens it again), or the
        // connection is closed: the command waits for the greeting, and a
        // closed connection is opened again at once.
        if (!FSocket->AutoTryReconnect()) {
            AddLogLine(Now() + QStringLiteral(" Message: Command not sent, the client is not enabled (") + Data
                       + QStringLiteral(")"));
            return;
        }
        if (FPJLink_CommandsToSendNext.size() >= MaxWaitingCommands) {
            AddLogLine(Now() + QStringLiteral(" Message: Command refused, ") + QString::number(MaxWaitingCommands)
                       + QStringLiteral(" commands are waiting already (") + Data + QStringLiteral(")"));
            return;
        }
        if (FPJLink_CommandsToSendNext.isEmpty())
            FGreetingWaitSince = FClock();
        FPJLink_CommandsToSendNext << Data;
        if (!FSocket->Connected() && !Host().trimmed().isEmpty()) {
            mNextReconnectionTime = FClock() + ReconnectIntervalMS;
            FSocket->SetConnected(true);
        }
        return;
    }
    if (FPJLink_WaitingForAnswerFromProjector) {
        if (FPJLink_CommandsToSendNext.size() >= MaxWaitingCommands) {
            AddLogLine(Now() + QStringLiteral(" Message: Command refused, ") + QString::number(MaxWaitingCommands)
                       + QStringLiteral(" commands are waiting already (") + Data + QStringLiteral(")"));
            return;
        }
        FPJLink_CommandsToSendNext << Data;
        return;
    }
    // A projector answers only a frame that ends in CR: "append nothing"
    // (the text pages' first choice) still ends the frame in CR.
    QString Out = StripLineBreaks(Data, true) + PJLinkAppendChars(FAppendIndex >= 1 ? FAppendIndex : 1);
    if (FAppendIndex >= 1 && !FPJLinkCommandPrefix.isEmpty() && Out.startsWith(QLatin1String("%1")))
        Out = FPJLinkCommandPrefix + Out.mid(2);
    const QByteArray Bytes = EncodeWindows1252(Out);
    FSocket->Send(Bytes.constData(), static_cast<int>(Bytes.size()));
    // The authentication command carries the digest: history and log show
    // it masked.
    QString Shown = Data;
    static const QRegularExpression Digest(QStringLiteral("^[0-9a-f]{32}(?=%1INFO \\?)"));
    Shown.replace(Digest, QString(32, QLatin1Char('*')));
    while (FSentHistory.size() > PJLinkHistoryLimit)
        FSentHistory.removeLast();
    FSentHistory.prepend(Now() + QStringLiteral("  ") + Shown);
    if (OnSentHistory)
        OnSentHistory(FSentHistory.front());
    AddLogLine(Now() + QStringLiteral(" Out: ") + Shown);
    FPJLink_WaitingForAnswerFromProjector = true;
    FWaitingSince = FClock();
}

void TKTR_PJLinkClientCore::RefreshStatus()
{
    FPJLink_QueryAll = true;
    FPJLink_QueryCommands_Index = 0;
    FPJLink_TimeForNextRefreshQuery = 0;
}

void TKTR_PJLinkClientCore::IdleAction(int64_t IdleTime)
{
    try {
        if (FSocket->AutoTryReconnect() != FSocket->Connected() && IdleTime > mNextReconnectionTime) {
            mNextReconnectionTime = IdleTime + ReconnectIntervalMS;
            if (!FSocket->AutoTryReconnect() || !Host().trimmed().isEmpty())
                FSocket->SetConnected(FSocket->AutoTryReconnect());
        }
        if (FPJLink_WaitingForAnswerFromProjector && FClock() - FWaitingSince >= AnswerTimeoutMS) {
            FPJLink_WaitingForAnswerFromProjector = false;
            AddLogLine(Now() + QStringLiteral(" Message: No answer from the projector within ")
                       + QString::number(AnswerTimeoutMS) + QStringLiteral(" ms"));
        }
        if (!FPJLink_Connected && !FPJLink_CommandsToSendNext.isEmpty()
            && FClock() - FGreetingWaitSince >= AnswerTimeoutMS) {
            // Connected to something that does not greet (no projector), or
            // not connected at all: the commands are told and dropped.
            AddLogLine(Now() + QStringLiteral(" Message: ") + QString::number(FPJLink_CommandsToSendNext.size())
                       + QStringLiteral(" command(s) not sent, no greeting from the projector within ")
                       + QString::number(AnswerTimeoutMS) + QStringLiteral(" ms (")
                       + FPJLink_CommandsToSendNext.join(QStringLiteral(", ")) + QStringLiteral(")"));
            FPJLink_CommandsToSendNext.clear();
        }
        if (FPJLink_Connected && !FPJLink_WaitingForAnswerFromProjector && FSocket->Connected()) {
            if (!FPJLink_CommandsToSendNext.isEmpty()) {
                SendData(FPJLink_CommandsToSendNext.takeFirst());
            } else if (FClock() > FPJLink_TimeForNextRefreshQuery) {
                if (FPJLink_QueryCommands_Index >= PJLinkQueryCommands().size()) {
                    FPJLink_QueryCommands_Index = 0;
                    FPJLink_QueryAll = false;
                }
                SendData(PJLinkQueryCommands().at(FPJLink_QueryCommands_Index));
                ++FPJLink_QueryCommands_Index;
                FPJLink_TimeForNextRefreshQuery = FClock() + (FPJLink_QueryAll ? 10 : 10000);
            }
        }
    } catch (const std::exception& E) {
        AddLogLine(Now() + QStringLiteral(" Message: .IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
}

void TKTR_PJLinkClientCore::ReceiveBytes(const QByteArray& Bytes)
{
    FPartial += Bytes;
    // Complete answers end with CR; the rest waits for its end.
    for (;;) {
        const qsizetype End = FPartial.indexOf('\r');
        if (End < 0)
            break;
        qsizetype Next = End + 1;
        if (Next < FPartial.size() && FPartial.at(Next) == '\n')
            ++Next;
        const QByteArray Block = FPartial.left(Next);
        FPartial.remove(0, Next);
        HandleBlock(Block);
    }
    if (FPartial.size() > MaxPartialBlockBytes) {
        AddLogLine(Now() + QStringLiteral(" Message: ") + QString::number(FPartial.size())
                   + QStringLiteral(" bytes without CR dropped"));
        FPartial.clear();
    }
}

void TKTR_PJLinkClientCore::HandleBlock(const QByteArray& Raw)
{
    const QString RawText = DecodeWindows1252(Raw.constData(), Raw.size());
    const QString Text = StripLineBreaks(RawText, true);
    QString Message;
    bool Failed = false;
    const bool Decoded = ProcessPJLinkAnswer(Raw, Text, Message, &Failed);
    const bool Matched = OnInputBlock ? OnInputBlock(Text) : false;
    QString Log = (Failed                ? QStringLiteral("(ERROR) [")
                   : Matched || Decoded ? QStringLiteral("(OK) [")
                                        : QStringLiteral("(unknown) ["))
                  + Text + QStringLiteral("]");
    if (!Message.isEmpty())
        Log += QStringLiteral(" ") + Message;
    ++FSocketReadNr;
    AddLogLine(Now() + QStringLiteral(" In#") + QString::number(FSocketReadNr) + QStringLiteral(": ") + Log);
}

bool TKTR_PJLinkClientCore::ProcessPJLinkAnswer(const QByteArray& Raw, const QString& Text, QString& Message,
                                                bool* Failed)
{
    Message.clear();
    if (Failed)
        *Failed = false;
    if (!FSocket->Connected())
        return false;
    Q_UNUSED(Raw);
    // A greeting that opens no session: told as an error, the connection
    // closed and tried again after the reconnection interval.
    const auto refuse = [&](const QString& Why) {
        Message = Why + QStringLiteral(" (") + Text + QStringLiteral(")");
        if (Failed)
            *Failed = true;
        FPJLink_Connected = false;
        FPJLink_WaitingForAnswerFromProjector = false;
        mNextReconnectionTime = FClock() + ReconnectIntervalMS;
        FSocket->SetConnected(false);
        return true;
    };
    const bool PJLinkAuth = Text.startsWith(QLatin1String("PJLINK 1"));
    const bool NTAuth = Text.startsWith(QLatin1String("NTCONTROL 1"));
    if (PJLinkAuth || NTAuth) {
        // The random number: the eight characters after "PJLINK 1 " or
        // after "NTCONTROL 1 ", taken from the text so that a line end left
        // over from the block before does not shift it.
        const int Start = PJLinkAuth ? 9 : 12;
        const QByteArray Random = EncodeWindows1252(Text.mid(Start, 8));
        if (!PJLinkRandomIsWhole(Text, Start, Random)) {
            // A greeting cut short or carrying more is no login to answer:
            // no digest of the password goes out for it.
            return refuse(QStringLiteral("Connection refused, the projector's greeting carries no random number"));
        }
        const QByteArray Digest = MD5DigestHex(Random + FPJLinkPassword);
        const QString Command = QString::fromLatin1(Digest) + QStringLiteral("%1INFO ?");
        Message = QStringLiteral("Connecting to projector, sending authentication (") + QString(32, QLatin1Char('*'))
                  + QStringLiteral("%1INFO ?)");
        FPJLink_Connected = true;
        FPJLink_WaitingForAnswerFromProjector = false;
        FPJLink_QueryCommands_Index = 0;
        FPJLink_QueryAll = true;
        FPJLinkCommandPrefix = NTAuth ? QStringLiteral("00") : QString();
        SendData(Command);
        return true;
    }
    if (Text.startsWith(QLatin1String("PJLINK 0")) || Text.startsWith(QLatin1String("NTCONTROL 0"))) {
        Message = QStringLiteral("Connecting to projector without authentication");
        FPJLink_Connected = true;
        FPJLink_WaitingForAnswerFromProjector = false;
        FPJLink_QueryCommands_Index = 0;
        FPJLink_QueryAll = true;
        return true;
    }
    if (Text.startsWith(QLatin1String("PJLINK ERRA")) || Text.startsWith(QLatin1String("NTCONTROL ERRA"))
        || Text.startsWith(QLatin1String("ERRA"))) {
        return refuse(QStringLiteral("Connection denied, authentication failed, invalid password"));
    }
    if (Text.startsWith(QLatin1String("%1"))
        || (!FPJLinkCommandPrefix.isEmpty() && Text.startsWith(FPJLinkCommandPrefix))) {
        const TPJLinkReply Reply = DecodePJLinkReply(Text);
        Message = Reply.Status;
        // An answer is a command of four characters, "=" and its value;
        // anything else after the prefix answers nothing, and the command
        // on the wire goes on waiting for its answer.
        static const QRegularExpression AnswerHead(QStringLiteral("^[0-9A-Za-z]{4}="));
        if (!AnswerHead.match(QStringView(Text).mid(2)).hasMatch())
            return false;
        FPJLink_WaitingForAnswerFromProjector = false;
        if (Failed)
            *Failed = Reply.Error;
        if (Reply.Known && Reply.Line >= 0)
            SetStatusLine(Reply.Line, Reply.Status);
        if (QStringView(Text).mid(2).startsWith(QLatin1String("NAME=")) && Reply.Line == 0
            && !Text.mid(2).startsWith(QLatin1String("NAME=ERR")))
            FPJLinkName = Text.mid(7, PJLinkValueLimit);
        if (OnButtons && (Reply.PowerBold >= 0 || Reply.MuteBold >= 0))
            OnButtons(Reply.PowerBold, Reply.MuteBold);
        if (OnHintOutput)
            OnHintOutput(QStringLiteral("PJLink: ") + Reply.Status);
        // A reply neither the table nor the error rule knows is logged as
        // unknown, never as taken.
        return Reply.Known || Reply.Error;
    }
    return false;
}

} // namespace marlith
