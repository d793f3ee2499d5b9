/*
 * Runs the program as a child process inside a home folder of its own and watches what it
 * publishes over a WebSocket. The constructor makes the home's folders, settings are written into
 * it before the start, and Start points HOME and the XDG variables there, so settings and log are
 * read back from the same tree. The channel watch sends JSON-RPC calls and files each incoming
 * publication under its channel with the time it came. Its messages arrive through the event loop,
 * so nothing new is recorded while the caller does not run it.
 */
#include "support/ProgramProcess.h"

#include "core/ZRLIniFile.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QUrl>
#include <csignal>
#include <sys/prctl.h>

namespace marlith::test {

namespace {

// Nanoseconds since the first call, which starts the static clock. The values order and space
// events within this process but mean nothing outside it.
int64_t MonotonicNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

} // namespace

bool ConnectToProgramServer(QTcpSocket& Peer, uint16_t Port, int TimeOutMS) {
    return WaitFor(
        [&] {
            // A failed or timed-out attempt can leave the socket still connecting, and QTcpSocket
            // accepts a new connectToHost only when unconnected.
            if (Peer.state() != QAbstractSocket::UnconnectedState)
                Peer.abort();
            Peer.connectToHost(QHostAddress::LocalHost, Port);
            return Peer.waitForConnected(1000);
        },
        TimeOutMS);
}

// Finds Count consecutive ports: the system picks the first, and the following ones are tested by
// listening on them. The listeners close on return, which leaves the ports for the caller to bind.
// 0 means that Address cannot be listened on or that 100 attempts found no such run.
uint16_t FreeTcpPorts(const QHostAddress& Address, int Count) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer first;
        if (!first.listen(Address, 0))
            return 0;
        const uint16_t port = first.serverPort();
        // Keeps port + i within 16 bits: with Count 3, port 65533 gives 65536 and is passed over
        // for another pick.
        if (int(port) + Count > 65535)
            continue;
        std::vector<std::unique_ptr<QTcpServer>> rest;
        bool free = true;
        for (int i = 1; i < Count && free; ++i) {
            rest.push_back(std::make_unique<QTcpServer>());
            free = rest.back()->listen(Address, uint16_t(port + i));
        }
        if (free)
            return port;
    }
    return 0;
}

// ---------------------------------------------------------------------------

TProgramProcess::TProgramProcess(QString Executable, QString Home)
    : FExecutable(std::move(Executable)), FHome(std::move(Home)) {
    for (const char* sub : {"/config", "/data", "/state", "/runtime", "/cache", "/Documents"})
        QDir().mkpath(FHome + QLatin1String(sub));
    // The XDG runtime directory has to belong to its user alone (mode 0700); libraries that use it
    // may complain or refuse otherwise.
    QFile::setPermissions(FHome + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TProgramProcess::~TProgramProcess() { Stop(); }

// completeBaseName drops only the last suffix: an executable demo.v2.bin has its settings in
// demo.v2.INI.
QString TProgramProcess::SettingsFile() const {
    // The program keeps its settings under Documents, named after its
    // executable.
    return FHome + QStringLiteral("/Documents/KTR/Marlith2/Configuration/") +
           QFileInfo(FExecutable).completeBaseName() + QStringLiteral(".INI");
}

// Every failure ends as false with Error, including an exception from the ini file, so none
// reaches the calling test.
bool TProgramProcess::WriteSettings(const std::vector<TSetting>& Settings, QString& Error) {
    const QString file = SettingsFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        Error = QStringLiteral("cannot make the folder of ") + file;
        return false;
    }
    try {
        TZRLIniFile ini(file);
        for (const TSetting& s : Settings)
            ini.WriteString(s.Section, s.Key, s.Value);
        if (!ini.UpdateFile()) {
            Error = QStringLiteral("cannot write ") + file;
            return false;
        }
    } catch (const std::exception& e) {
        Error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Adds the home's variables to the environment FProcess already holds, so variables set there
// earlier stay unless named here. True means only that the process was launched, not that the
// program is ready to answer.
bool TProgramProcess::Start(const QStringList& Args, QString& Error) {
    QProcessEnvironment env = FProcess.processEnvironment();
    env.insert(QStringLiteral("HOME"), FHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), FHome + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), FHome + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FHome + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), FHome + QStringLiteral("/Documents"));
    FProcess.setProcessEnvironment(env);
    SeedFilterScan(FHome + QStringLiteral("/Documents/KTR/Marlith2/Configuration"));
    FProcess.setProgram(FExecutable);
    FProcess.setArguments(Args);
    FProcess.setWorkingDirectory(FHome);
    // A test process that dies (an abort, a crash) runs no destructor: the
    // program it started would live on and keep the test runner's output
    // pipe open until the test's time-out. The kernel ends it with us.
    FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The death signal set above survives the exec, but Linux ties it to the thread that forked:
    // when that thread ends, the program is killed, so call Start from one that outlives it.
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        Error = FExecutable + QStringLiteral(": ") + FProcess.errorString();
        return false;
    }
    return true;
}

bool TProgramProcess::Stop(int TimeOutMS) {
    // (A sanitizer build shuts down that many times slower: the wait grows.)
    return FProcess.CheckEnd(TimeOutMS);
}

// Sends SIGKILL without waiting; Running can stay true until QProcess has noticed the end.
void TProgramProcess::Kill() {
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.kill();
}

bool TProgramProcess::Running() const { return FProcess.state() == QProcess::Running; }

// -1 while the process is starting or running and when a signal ended it, as after Kill.
int TProgramProcess::ExitCode() const {
    if (FProcess.state() != QProcess::NotRunning || FProcess.exitStatus() != QProcess::NormalExit)
        return -1;
    return FProcess.exitCode();
}

QString TProgramProcess::LogText() const {
    return ReadUtf16File(FHome + QStringLiteral("/Documents/KTR/Logs/") + QFileInfo(FExecutable).completeBaseName() +
                         QStringLiteral("_log.txt"));
}

// ---------------------------------------------------------------------------

bool TWebChannelWatch::Open(const QString& Host, uint16_t Port, const QStringList& Channels, QString& Error,
                            int TimeOutMS) {
    // A second Open replaces the connection but keeps the recorded values, the answer count and
    // the running ids.
    Close();
    FSocket = std::make_unique<QWebSocket>();
    QObject::connect(FSocket.get(), &QWebSocket::textMessageReceived, [this](const QString& Text) {
        const int64_t now = MonotonicNs();
        const QJsonObject o = QJsonDocument::fromJson(Text.toUtf8()).object();
        if (o.contains(QLatin1String("id"))) {
            // Counts every answer, refusals and replies to SendMessage included, since Open waits
            // for answers and sorts out the refused ones afterwards.
            ++FAnswers;
            if (o.contains(QLatin1String("error")))
                FRefused[o.value(QLatin1String("id")).toInt()] =
                    o.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
        }
        if (o.value(QLatin1String("method")).toString() != QLatin1String("publish"))
            return;
        const QJsonObject p = o.value(QLatin1String("params")).toObject();
        FValues[p.value(QLatin1String("channel")).toString()].push_back(
            {p.value(QLatin1String("message")).toString(), now});
    });
    FSocket->open(QUrl(QStringLiteral("ws://%1:%2/").arg(Host).arg(Port)));
    if (!WaitFor([&] { return FSocket->state() == QAbstractSocket::ConnectedState; }, TimeOutMS)) {
        Error = QStringLiteral("no WebSocket connection to ") + Host + QLatin1Char(':') + QString::number(Port) +
                QStringLiteral(": ") + FSocket->errorString();
        return false;
    }
    // The count runs on across connections, so the target is relative: with 2 answers so far and 3
    // channels, Open waits for 5. The old socket is gone by now, so no late answer of its can add
    // to it.
    const int wanted = FAnswers + int(Channels.size());
    // Ids are handed out in channel order, which lets a refusal be traced back: with firstId 7, a
    // refused id 8 is Channels[1].
    const int firstId = FNextId;
    for (const QString& channel : Channels) {
        const QJsonObject call{{"jsonrpc", "2.0"},
                               {"id", FNextId++},
                               {"method", "subscribe"},
                               {"params", QJsonObject{{"channel", channel}}}};
        FSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    }
    if (!WaitFor([&] { return FAnswers >= wanted; }, TimeOutMS)) {
        Error = QStringLiteral("subscriptions not answered: ") + Channels.join(QLatin1Char(','));
        return false;
    }
    QStringList refused;
    for (qsizetype i = 0; i < Channels.size(); ++i)
        if (const auto it = FRefused.find(firstId + int(i)); it != FRefused.end())
            refused << Channels[i] + QStringLiteral(" (") + it->second + QLatin1Char(')');
    if (!refused.isEmpty()) {
        Error = QStringLiteral("subscriptions refused: ") + refused.join(QStringLiteral(", "));
        return false;
    }
    return true;
}

void TWebChannelWatch::Close() {
    if (FSocket) {
        FSocket->close();
        FSocket.reset();
    }
}

// Does not wait for the answer, and does nothing without a socket.
void TWebChannelWatch::SendMessage(const QString& Text) {
    if (!FSocket)
        return;
    const QJsonObject call{
        {"jsonrpc", "2.0"}, {"id", FNextId++}, {"method", "message"}, {"params", QJsonObject{{"message", Text}}}};
    FSocket->sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
}

// An unknown channel gives a shared empty list. The reference is to the live list: a publication
// that arrives while the event loop runs can move its elements, so don't hold iterators across a
// wait.
const std::vector<TWebChannelWatch::TValue>& TWebChannelWatch::Values(const QString& Channel) const {
    static const std::vector<TValue> none;
    const auto it = FValues.find(Channel);
    return it == FValues.end() ? none : it->second;
}

// Empty both when nothing came and when the last message was itself empty; Values tells the two
// apart.
QString TWebChannelWatch::Last(const QString& Channel) const {
    const std::vector<TValue>& v = Values(Channel);
    return v.empty() ? QString() : v.back().Text;
}

// Looks through everything recorded on the channel, earlier connections included, for an exact
// match of the whole text.
bool TWebChannelWatch::Received(const QString& Channel, const QString& Text) const {
    for (const TValue& v : Values(Channel))
        if (v.Text == Text)
            return true;
    return false;
}

} // namespace marlith::test
