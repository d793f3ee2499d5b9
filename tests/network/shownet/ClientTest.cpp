// The show-network client on the loopback address: its connection cycle on
// an injected clock, its reader, its outgoing queue and its settings.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

const QString ClientLoopback = QStringLiteral("127.0.0.1");

// Nanoseconds of the injected counter. SetUp sets it and Advance moves it; otherwise it stands
// still, so a time-out of the client comes when a test steps the clock and not while it waits for
// a socket.
std::atomic<int64_t> ClientClockNs{0};
int64_t ClientClockCounter() {
    return ClientClockNs.load();
}

// The client's log lines with the program clock when they came.
struct TClientLogLine {
    int64_t Time;
    QString Text;
};
std::mutex ClientLogLock;
std::vector<TClientLogLine> ClientLogLines;
// Keeps the lines of the client's own source and drops the rest. The stamp is taken on the
// injected clock as the line arrives, so the gaps between lines can be compared exactly.
void ClientLogHook(const QString& Text, bool, const QString& Source, bool) {
    if (Source != QLatin1String(KTRLANClientLogSource))
        return;
    const std::lock_guard<std::mutex> lock(ClientLogLock);
    ClientLogLines.push_back({ProgramClockMS(), Text});
}

// A client on a hand-driven clock with a recording host.
class KTRLANClient : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        // Read before the swap below. The injected counter starts 1 s (1'000'000'000 ns) later, so
        // the program clock does not step back.
        ClientClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&ClientClockCounter);
        FOldHook = GetLogHook();
        {
            const std::lock_guard<std::mutex> lock(ClientLogLock);
            ClientLogLines.clear();
        }
        SetLogHook(&ClientLogHook);
        Client = std::make_unique<TKTRLANClientEngine>();
        Client->SetHost(&HostFake);
    }
    void TearDown() override {
        // The client goes first, while the hook and the injected counter are still there for what
        // it does on its way out.
        Client.reset();
        SetLogHook(FOldHook);
        SetCounterSourceForTesting(nullptr);
    }

    // One idle pass after the socket events that arrived.
    void Pass() {
        // Events come first, so IdleAction already sees the connections and bytes they delivered.
        QCoreApplication::processEvents();
        Client->IdleAction(ProgramClockMS());
    }
    void Advance(int64_t MS) { ClientClockNs += MS * 1'000'000; }
    // Runs passes until Condition holds (real time bound for the sockets).
    bool PassUntil(const std::function<bool()>& Condition, int TimeOutMS = 10000) {
        QElapsedTimer t;
        t.start();
        while (!Condition()) {
            if (t.elapsed() > TimeOutMS)
                return false;
            Pass();
        }
        return true;
    }
    // Initialised and enabled towards Port.
    void StartClient(uint16_t Port) {
        Client->SetHostText(ClientLoopback);
        Client->SetPortText(QString::number(Port));
        for (int i = 0; i < 6; ++i)
            Pass();
        ASSERT_TRUE(Client->Initialized());
        // Host and port are given again because the passes above read the stored settings, which
        // can replace the texts set before. ApplyPort then carries the port to the sockets, and
        // enabling comes last so that the client starts with this address.
        Client->SetHostText(ClientLoopback);
        Client->SetPortText(QString::number(Port));
        Client->ApplyPort();
        Client->SetClientName(QStringLiteral("Display 1"));
        Client->SetEnabled(true);
    }
    static std::vector<TClientLogLine> Lines(const QStringList& Texts) {
        const std::lock_guard<std::mutex> lock(ClientLogLock);
        std::vector<TClientLogLine> out;
        for (const TClientLogLine& l : ClientLogLines)
            if (Texts.contains(l.Text))
                out.push_back(l);
        return out;
    }
    static bool Logged(const QString& Text) { return !Lines({Text}).empty(); }

    test::TKTRLANClientHostFake HostFake;
    std::unique_ptr<TKTRLANClientEngine> Client;
    TLogHookProc FOldHook = nullptr;
};

// Port 0 lets the system choose a free port. The probe stops listening when it goes out of scope,
// so this program has no server at the number returned.
uint16_t ClientFreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(ClientLoopback), 0);
    return probe.serverPort();
}

const QString Reconnecting = QStringLiteral("Reconnecting client...");
const QString Resetting = QStringLiteral("Resetting client for reconnection...");

// A server that records the UTF-16 text its one connection sends.
struct TScriptedServer {
    TScriptedServer() {
        Server.listen(QHostAddress(ClientLoopback), 0);
        // Peer stays null until the first connection is taken here, so tests wait for it before
        // they call Send. A later connection replaces Peer, while Received and Decoder run on.
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            Peer = Server.nextPendingConnection();
            QObject::connect(Peer, &QTcpSocket::readyRead,
                             [this] { Received += Decoder.Decode(Peer->readAll()); });
        });
    }
    void Send(const QByteArray& Bytes) {
        Peer->write(Bytes);
        Peer->flush();
    }
    QTcpServer Server;
    QTcpSocket* Peer = nullptr;
    nethelp::TUTF16LEStreamDecoder Decoder;
    QString Received;
};

// The identification part of the interpreter.
void ClientStubInterpreter(TKTRLANClientEngine& C, const QString& NewText) {
    // An unfinished message stays in FCurrentInputStr and is joined with the next read.
    // ExtractCommandString takes each complete one out, which is what ends the loop.
    C.FCurrentInputStr += NewText;
    QString param;
    while (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^Authentification:"),
                                                           C.FCurrentInputStr, param, true))
        C.IdentificationReceived(TKTR_LANConnectionManager::ExtractToNextSpacer(param).toInt());
}

} // namespace

TEST_F(KTRLANClient, ClosedPortAlternatesReconnectAndReset) {
    StartClient(ClientFreePort());
    for (int i = 0; i < 300; ++i) { // 30 s in steps of 100 ms
        Pass();
        Advance(100);
    }
    const auto lines = Lines({Reconnecting, Resetting});
    // One cycle is 5 s to the reset and 2 s to the next attempt. The sixth line comes 19 s after
    // the first (5+2+5+2+5), well inside the 30 s.
    ASSERT_GE(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Text, i % 2 == 0 ? Reconnecting : Resetting) << i;
        if (i > 0) {
            const int64_t gap = lines[i].Time - lines[i - 1].Time;
            // An odd index is a reset, 5000 ms after its attempt; an even one is the next attempt,
            // 2000 ms after the reset. Both are multiples of the 100 ms step, so no tolerance is
            // needed.
            EXPECT_EQ(gap, i % 2 == 1 ? 5000 : 2000) << i;
        }
    }
    EXPECT_FALSE(Client->SocketConnected());
    EXPECT_FALSE(Client->IsConnectedAndInSlaveMode());
}

TEST_F(KTRLANClient, SilentServerIsResetAfterThirtySeconds) {
    TScriptedServer server;
    StartClient(server.Server.serverPort());
    ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected(); }));
    const int64_t connectedAt = ProgramClockMS();
    EXPECT_TRUE(Client->IsConnectedAndInSlaveMode());
    EXPECT_FALSE(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer());
    // The waiting above left the clock still, so this is 3001 ms after the connection: just past 3
    // s without a word from the server, the client no longer counts as disabled by it.
    Advance(3001);
    EXPECT_TRUE(Client->IsConnectedAndInSlaveModeAndNotDisabledByServer());
    while (!Logged(Resetting) && ProgramClockMS() - connectedAt < 40000) {
        Pass();
        Advance(100);
    }
    const auto resets = Lines({Resetting});
    ASSERT_EQ(resets.size(), 1u);
    // The passes see 3001, 3101 and so on, so the first one at or past 30 s is at 30001 ms. The
    // upper limit leaves room for one more step.
    EXPECT_GE(resets[0].Time - connectedAt, 30000);
    EXPECT_LT(resets[0].Time - connectedAt, 30200);
    EXPECT_FALSE(Client->SocketConnected());
}

TEST_F(KTRLANClient, PortTextAndSettingsRoundTrip) {
    Client->SetPortText(QStringLiteral("47001"));
    Client->ApplyPort();
    EXPECT_EQ(Client->CommandSocket()->Port(), 47001);
    EXPECT_EQ(Client->StreamSocket()->Port(), 47002);
    // No number, or a port whose stream port would be none: both kept.
    for (const char* text : {"abc", "65535", "70000", "0", "-5"}) {
        // Text 65535 is refused although it is a valid port itself: the stream port, one above,
        // would be 65536 and beyond 16 bits. A refused text leaves both sockets at the last good
        // pair.
        Client->SetPortText(QString::fromLatin1(text));
        Client->ApplyPort();
        EXPECT_EQ(Client->CommandSocket()->Port(), 47001) << text;
        EXPECT_EQ(Client->StreamSocket()->Port(), 47002) << text;
    }
    Client->SetPortText(QStringLiteral("65534"));
    Client->ApplyPort();
    EXPECT_EQ(Client->CommandSocket()->Port(), 65534);
    EXPECT_EQ(Client->StreamSocket()->Port(), 65535);
    Client->SetPortText(QStringLiteral("47001"));
    Client->ApplyPort();

    for (int i = 0; i < 6; ++i)
        Pass();
    ASSERT_TRUE(Client->Initialized());
    // Set after initialising, so that reading the stored settings cannot overwrite them. ApplyPort
    // is not called for 48123: the second client gets it onto its sockets from the stored text.
    Client->SetHostText(QStringLiteral("stage-pc"));
    Client->SetPortText(QStringLiteral("48123"));
    Client->SetClientName(QStringLiteral("Left wall"));
    Client->SetEnabled(true);
    Client->DeInitialize();
    Client->DeInitialize(); // once only

    TKTRLANClientEngine second;
    second.SetHost(&HostFake);
    for (int i = 0; i < 6; ++i)
        second.IdleAction(ProgramClockMS());
    ASSERT_TRUE(second.Initialized());
    EXPECT_EQ(second.HostText(), QStringLiteral("stage-pc"));
    EXPECT_EQ(second.CommandSocket()->Host(), QStringLiteral("STAGE-PC"));
    EXPECT_EQ(second.CommandSocket()->Port(), 48123);
    EXPECT_EQ(second.StreamSocket()->Port(), 48124);
    EXPECT_EQ(second.ClientName(), QStringLiteral("Left wall"));
    EXPECT_TRUE(second.Enabled());
    second.DeInitialize();

    // A client shut down before it read its settings leaves them alone.
    TKTRLANClientEngine early;
    // It never had an idle pass, so it has not read the stored values. Had it written its own, the
    // third client would not find stage-pc and 48123.
    early.DeInitialize();
    TKTRLANClientEngine third;
    for (int i = 0; i < 6; ++i)
        third.IdleAction(ProgramClockMS());
    EXPECT_EQ(third.HostText(), QStringLiteral("stage-pc"));
    EXPECT_EQ(third.PortText(), QStringLiteral("48123"));
    EXPECT_TRUE(third.Enabled());
    // Stored settings outlast the engine, so the enabled state is switched off before the last
    // write; the next client to read them does not find it on.
    third.SetEnabled(false);
    third.DeInitialize();
}

TEST_F(KTRLANClient, OddByteOfAReadIsJoinedWithTheNextRead) {
    TScriptedServer server;
    QString received;
    Client->SetProcessNewData([&](TKTRLANClientEngine&, const QString& Text) { received += Text; });
    StartClient(server.Server.serverPort());
    ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected() && server.Peer; }));
    // Six bytes: 5E 00, C4 00, 42 00. The cut after three leaves C4 alone, and the second read
    // starts with the 00 that completes it.
    const QByteArray bytes = nethelp::TextToUTF16LE(QStringLiteral(u"^\u00C4B"));
    server.Send(bytes.left(3)); // "^" and the low byte of "Ä"
    ASSERT_TRUE(
        PassUntil([&] { return Client->FCurrentInputStr.isEmpty() && received == QStringLiteral("^"); }));
    ASSERT_TRUE(
        Logged(QStringLiteral("Read data has odd length(3bytes) -> Storing \"\u00C4\" for next read...")));
    server.Send(bytes.mid(3));
    ASSERT_TRUE(PassUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, QStringLiteral(u"^\u00C4B"));
    // QStringLiteral keeps its full length, so the text compared does not end at the null
    // character, which is the first byte of the second read.
    EXPECT_TRUE(
        Logged(QStringLiteral("Read data previously had odd length -> Restoring \"\u0000\" to \"\u00C4\"")));
}

// The server goes away in the middle of a message: the text of the next
// connection is read from its own start, so its identification counts.
TEST_F(KTRLANClient, AMessageBrokenOffByTheLastConnectionDoesNotSwallowTheNextOnesText) {
    TScriptedServer server;
    Client->SetProcessNewData(&ClientStubInterpreter);
    StartClient(server.Server.serverPort());
    // The fourth tail is 7 bytes: ^, S, e and the low byte of n. If that byte outlived its
    // connection, the next one's characters would be joined from halves of two.
    struct TCase {
        const char* Name;
        QByteArray Tail; // the last bytes the old connection brought
    } cases[] = {
        {"cut in its parameter", nethelp::TextToUTF16LE(QStringLiteral("^SendProjectName=0;0;Show"))},
        {"cut in its keyword", nethelp::TextToUTF16LE(QStringLiteral("^Authentifi"))},
        {"cut in its end tag", nethelp::TextToUTF16LE(QStringLiteral(u"^SendPlayPosition=5\u00B0|"))},
        {"cut in a character", nethelp::TextToUTF16LE(QStringLiteral("^SendStatus=3")).left(7)},
    };
    ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected() && server.Peer; }));
    server.Send(nethelp::TextToUTF16LE(QStringLiteral("^Authentification:505\u00B0||\u00B0")));
    ASSERT_TRUE(PassUntil([&] { return Client->Identified(); }));
    // Each case begins identified on a connection of its own.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Send(c.Tail);
        for (int i = 0; i < 5; ++i)
            Pass();
        // Makes sure the tail has arrived and is waiting for its end; without it the case would
        // prove nothing.
        ASSERT_FALSE(Client->FCurrentInputStr.isEmpty());
        // Kept to tell the new connection from the old, since Peer points to the old socket until
        // the next one is taken. Qt makes both children of the server, so the old address is not
        // used again meanwhile.
        QTcpSocket* const cut = server.Peer;
        cut->abort();
        ASSERT_TRUE(PassUntil([&] { return !Client->SocketConnected(); }));
        EXPECT_FALSE(Client->Identified());
        // The reconnection cycle of the client's clock.
        for (int i = 0; i < 100 && !(Client->SocketConnected() && server.Peer != cut); ++i) {
            Pass();
            // At most 100 steps make 10 s, enough for the 5 s and 2 s of one full cycle.
            Advance(100);
        }
        ASSERT_TRUE(Client->SocketConnected());
        ASSERT_NE(server.Peer, cut);
        server.Send(nethelp::TextToUTF16LE(QStringLiteral("^Authentification:505\u00B0||\u00B0")));
        ASSERT_TRUE(PassUntil([&] { return Client->Identified(); }, 3000))
            << "pending: " << Client->FCurrentInputStr.toStdString();
        EXPECT_TRUE(Client->FCurrentInputStr.isEmpty()) << Client->FCurrentInputStr.toStdString();
    }
}

TEST_F(KTRLANClient, MessagesOfOtherThreadsFollowTheMainThreadsOnlyWhileIdentified) {
    TScriptedServer server;
    Client->SetProcessNewData(&ClientStubInterpreter);
    constexpr int Threads = 4, PerThread = 200;
    const auto addFromThreads = [&](const QString& Tag) {
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < PerThread; ++i)
                    Client->AddCommandToSendFromOtherThread(
                        QStringLiteral("^T%1_%2_%3°").arg(Tag).arg(t).arg(i));
            });
        return threads;
    };
    // Disconnected: dropped.
    for (std::thread& t : addFromThreads(QStringLiteral("off")))
        t.join();
    StartClient(server.Server.serverPort());
    ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected() && server.Peer; }));
    // Connected, not identified: they wait, while the main thread's leave.
    for (std::thread& t : addFromThreads(QStringLiteral("on")))
        t.join();
    Client->SendCommandString(QStringLiteral("^Main°"));
    ASSERT_TRUE(PassUntil([&] { return server.Received.contains(QStringLiteral("^Main°")); }));
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_FALSE(server.Received.contains(QStringLiteral("^Ton")));
    // Identified: the list follows, and threads keep adding while passes run.
    server.Send(nethelp::TextToUTF16LE(QStringLiteral("^Authentification:505°||°")));
    ASSERT_TRUE(PassUntil([&] { return Client->Identified(); }));
    std::vector<std::thread> late = addFromThreads(QStringLiteral("id"));
    std::atomic<bool> done{false};
    // Joined on a thread of its own, because the main thread has to go on running passes while the
    // others add.
    std::thread joiner([&] {
        for (std::thread& t : late)
            t.join();
        done = true;
    });
    ASSERT_TRUE(PassUntil([&] { return done.load(); }));
    joiner.join();
    ASSERT_TRUE(
        PassUntil([&] { return server.Received.count(QStringLiteral("^Tid")) == Threads * PerThread; }));
    const QString& r = server.Received;
    EXPECT_FALSE(r.contains(QStringLiteral("^Toff")));
    // 4 threads with 200 messages each give 800, so a lost or doubled message of the waiting list
    // changes the count.
    EXPECT_EQ(r.count(QStringLiteral("^Ton")), Threads * PerThread);
    EXPECT_LT(r.indexOf(QStringLiteral("^Main°")), r.indexOf(QStringLiteral("^Ton")));
    for (const QString& tag : {QStringLiteral("on"), QStringLiteral("id")})
        for (int t = 0; t < Threads; ++t) {
            // Order is checked within one thread, not between threads. With -1 as the start,
            // position 0 passes and a missing message, found at -1, fails.
            qsizetype last = -1;
            for (int i = 0; i < PerThread; ++i) {
                // The closing ° belongs to the search: without it the text for message 1 would
                // also match message 10 or 100.
                const qsizetype at = r.indexOf(QStringLiteral("^T%1_%2_%3°").arg(tag).arg(t).arg(i));
                ASSERT_GT(at, last) << tag.toStdString() << t << " " << i;
                last = at;
            }
        }
}

TEST_F(KTRLANClient, OversizedOutgoingBufferResetsTheConnection) {
    TScriptedServer server;
    StartClient(server.Server.serverPort());
    ASSERT_TRUE(PassUntil([&] { return Client->SocketConnected() && server.Peer; }));
    EXPECT_TRUE(Client->SendClientStatusInfoMessage(QStringLiteral("up")));
    // A character has 2 bytes, so half the limit plus one is 2097153 characters or 4194306 bytes,
    // 2 over 4 MiB. The other 58 bytes of the logged 4194364 are further text in the same buffer,
    // so a change to what is sent before this line can change the number.
    Client->SendCommandString(QString(int(KTRLANClientMaxSendBufferBytes / 2) + 1, QLatin1Char('x')));
    Pass();
    EXPECT_TRUE(
        Logged(QStringLiteral("Outgoing buffer over 4 MiB (4194364 bytes): resetting the connection")));
    EXPECT_FALSE(server.Received.contains(QStringLiteral("xxxx")));
    // No Advance: this reset comes without waiting for the 5 s or 30 s of the other cases.
    Pass();
    EXPECT_TRUE(Logged(Resetting));
    EXPECT_FALSE(Client->SocketConnected());
    EXPECT_FALSE(Client->SendClientStatusInfoMessage(QStringLiteral("x")));
}
