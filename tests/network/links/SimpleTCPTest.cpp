// Loopback tests of the socket components: 127.0.0.1 only, ports chosen by
// the system.

#include "network/links/SimpleTCP.h"

#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/NetworkTestLog.h"
#include "network/links/Network_TextHelpers.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace marlith;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

// Runs the event loop (as the program does, without pauses) until Condition
// holds or TimeOutMS passed.
bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS = 10000) {
    // The scaled limit replaces the parameter itself, so the check inside the timer lambda below
    // already works with it.
    TimeOutMS = marlith::test::ScaledTimeOutMS(TimeOutMS);
    // A condition that holds at the start returns without running the loop at all, so no pending
    // event is delivered. Tests that want to see surplus events run the loop themselves
    // afterwards.
    if (Condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is evaluated on each tick of the 1 ms timer, so it must bear being called many
    // times. A test can also use this to count polls.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Condition() || elapsed.elapsed() > TimeOutMS)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    // Evaluated once more after the loop has ended, so the result tells the state on return and
    // not whether time ran out.
    return Condition();
}

// Only compares addresses and never looks into the objects, so it can be called for a sender that
// is just being destroyed. Whatever is neither the server nor the client is taken for a connection
// the server accepted.
QString SenderName(QObject* Sender, TSimpleTCPServer* Server, TSimpleTCPClient* Client) {
    if (Sender == Server)
        return QStringLiteral("server");
    if (Sender == Client)
        return QStringLiteral("client");
    return QStringLiteral("connection");
}

// A server and a client on the loopback address, recording their events in
// the order they arrive.
struct TLoopback {
    // The records come first: the components raise events while they go.
    QStringList Events;
    // Collects the bytes of all connections of the server in one array. Tests that need them apart
    // install their own read handler.
    QByteArray ServerReceived;
    QByteArray ClientReceived;
    int ServerReads = 0;
    int ClientReads = 0;
    QString LastError;
    int LastErrorCode = 0;
    // Kept only to be compared with a known address; the object may be gone by the time a test
    // looks at it.
    QObject* LastErrorSender = nullptr;
    // Members are destroyed in reverse order: the client goes first, then the server, and the
    // records above last. Events raised by either destructor thus still find live records to write
    // to.
    std::unique_ptr<TSimpleTCPServer> Server;
    std::unique_ptr<TSimpleTCPClient> Client = std::make_unique<TSimpleTCPClient>();

    // Takes a ready-made server so that a test can pass a derived class that opens protected
    // members. The fixture owns it from then on.
    explicit TLoopback(std::unique_ptr<TSimpleTCPServer> S = std::make_unique<TSimpleTCPServer>())
        : Server(std::move(S)) {
        // Plain pointers for the destroy handler, which may run while the owning pointers are
        // being torn down. There they serve only as addresses to compare.
        TSimpleTCPServer* s = Server.get();
        TSimpleTCPClient* c = Client.get();
        s->SetBindAddress(Loopback);
        // The bool reference is left as it comes in, which lets the connection through. A test
        // that wants to refuse replaces this handler.
        s->SetOnAccept([this](QObject*, TSimpleTCPClient*, bool&) { Events << QStringLiteral("accept"); });
        s->SetOnClientConnected(
            [this](QObject*, TSimpleTCPClient*) { Events << QStringLiteral("clientconnected"); });
        s->SetOnClientDisconnected(
            [this](QObject*, TSimpleTCPClient*) { Events << QStringLiteral("clientdisconnected"); });
        s->SetOnClientRead([this](QObject*, TSimpleTCPClient*, QIODevice* Stream) {
            ServerReceived += Stream->readAll();
            ++ServerReads;
        });
        // Freeing one connection raises this twice, first with the server as sender and then with
        // the connection, so the tests expect "destroy:server" followed by "destroy:connection".
        s->SetOnDestroy([this, s, c](QObject* Sender, TSimpleTCPClient*) {
            Events << QStringLiteral("destroy:") + SenderName(Sender, s, c);
        });
        s->SetOnError([this](QObject* Sender, TSocket, int Code, const QString& Msg) {
            Events << QStringLiteral("servererror:") + QString::number(Code);
            LastError = Msg;
            LastErrorCode = Code;
            LastErrorSender = Sender;
        });
        // Only the host is set here. The port is known once the server listens, so the client gets
        // it later.
        c->SetHost(Loopback);
        c->SetOnConnected([this](QObject*) { Events << QStringLiteral("connected"); });
        c->SetOnDisconnected([this](QObject*) { Events << QStringLiteral("disconnected"); });
        c->SetOnRead([this](QObject*, QIODevice* Stream) {
            ClientReceived += Stream->readAll();
            ++ClientReads;
        });
        c->SetOnError([this](QObject* Sender, TSocket, int Code, const QString& Msg) {
            Events << QStringLiteral("error:") + QString::number(Code);
            LastError = Msg;
            LastErrorCode = Code;
            LastErrorSender = Sender;
        });
    }

    // The server must listen first, because its port is chosen by the system and handed to the
    // client from there. The wait relies on the handlers set in the constructor: a test that
    // replaces the connect handlers without recording the same events would run into the time
    // limit.
    bool ListenAndConnect() {
        Server->SetListen(true);
        if (!Server->Listen() || Server->Port() == 0)
            return false;
        Client->SetPort(Server->Port());
        Client->SetConnected(true);
        // Waits for both sides, so that on return the server's connection object exists and
        // neither event can turn up late in a list the test has cleared.
        return WaitFor([this] {
            return Events.contains(QStringLiteral("connected")) &&
                   Events.contains(QStringLiteral("clientconnected"));
        });
    }

    // Returns the oldest listed connection, or null if there is none. A closed connection can stay
    // in the list, so after a reconnect this may be one whose socket is already invalid.
    TSimpleTCPClient* Connection() const {
        return Server->Connections().isEmpty() ? nullptr : Server->Connections().first();
    }
};

// A port on which nothing listens.
uint16_t FreeLoopbackPort() {
    // Port 0 has the system pick a free port. It is held only until close(), so callers use the
    // number straight away.
    QTcpServer probe;
    probe.listen(QHostAddress(Loopback), 0);
    const uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

// The test clock behind the program clock.
std::atomic<int64_t> FakeClockNs{0};
// A plain function without context, since its address is what gets installed as counter source.
// The time therefore lives in the atomic above and not in the fixture.
int64_t FakeCounter() {
    return FakeClockNs.load();
}

// Puts the program clock under the control of a test for the lifetime of the object. Declared
// before the sockets in a test, it is also destroyed after them, so they see one clock throughout.
struct TFakeClock {
    TFakeClock() {
        // The program clock runs before the test takes it over, well past 0.
        EnsureProgramClock();
        // Set before the source is switched, and one second (1,000,000,000 ns) ahead of the real
        // counter, so that the program never sees time run backwards at the takeover.
        FakeClockNs = THighPerformanceTimer::ReadCounter() + 1'000'000'000LL;
        SetCounterSourceForTesting(&FakeCounter);
    }
    // Runs also when an ASSERT leaves the test early, so the fake time does not reach the next
    // test.
    ~TFakeClock() { SetCounterSourceForTesting(nullptr); }
    // The counter is in nanoseconds: 99 ms adds 99,000,000.
    void AdvanceMS(int64_t MS) { FakeClockNs += MS * 1'000'000; }
};

} // namespace

// Spells out the connecting steps instead of calling ListenAndConnect(), which would return only
// once connected. The first send has to fall into the time before that.
TEST(SimpleTCPLoopback, ExchangesAnsiAndUtf16Text) {
    TLoopback net;
    net.Server->SetListen(true);
    ASSERT_TRUE(net.Server->Listen());
    net.Client->SetPort(net.Server->Port());
    net.Client->SetConnected(true);
    // Sent while still connecting: the text waits and leaves once connected.
    const QString ansiText = QStringLiteral(u"^SendPING=1\u00B0||\u00B0 Gr\u00FC\u00DFe \u20AC");
    const QByteArray ansi = nethelp::TextToAnsi(ansiText);
    // The full length is returned although no connection exists yet: the client has taken the
    // bytes into its queue.
    EXPECT_EQ(net.Client->Send(ansi.constData(), int(ansi.size())), ansi.size());
    // Counts bytes and not reads, because TCP may hand over one send in several pieces.
    ASSERT_TRUE(WaitFor([&] { return net.ServerReceived.size() == ansi.size(); }));
    EXPECT_EQ(nethelp::AnsiToText(net.ServerReceived), ansiText);
    EXPECT_EQ(net.Events, (QStringList{QStringLiteral("accept"), QStringLiteral("clientconnected"),
                                       QStringLiteral("connected")}));

    ASSERT_NE(net.Connection(), nullptr);
    EXPECT_EQ(net.Connection()->Host(), Loopback);
    const QString wide =
        QStringLiteral(u"^DeliverCompleteStatus:CS3;0;\u00E4\u00F6\u00FC \u2603 \U0001F600\u00B0||\u00B0");
    // The length goes in as UTF-16 units and comes back as bytes, two per unit. The last symbol
    // lies outside the 16-bit range and is a surrogate pair, so it counts as two units and four
    // bytes.
    EXPECT_EQ(net.Server->SendWide(net.Connection(), wide.constData(), int(wide.size())), wide.size() * 2);
    ASSERT_TRUE(WaitFor([&] { return net.ClientReceived.size() == wide.size() * 2; }));
    nethelp::TUTF16LEStreamDecoder decoder;
    EXPECT_EQ(decoder.Decode(net.ClientReceived), wide);
    // Still the initial value, so the error handlers of both sides never ran with a real code.
    EXPECT_EQ(net.LastErrorCode, 0);
}

TEST(SimpleTCPLoopback, LargeMessageArrivesWholeInManyPieces) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    // Server side reader: UTF-16 decoding and message cutting across reads.
    nethelp::TUTF16LEStreamDecoder decoder;
    QString input;
    QStringList params;
    // Replaces the fixture's read handler, so ServerReceived stays empty here and the reads have
    // to be counted by hand.
    net.Server->SetOnClientRead([&](QObject*, TSimpleTCPClient*, QIODevice* Stream) {
        ++net.ServerReads;
        // The decoder and the text live outside the handler because a read can end anywhere, even
        // between the two bytes of a character. Fresh ones per read would lose that byte and shift
        // all that follows.
        input += decoder.Decode(Stream->readAll());
        QString param;
        // Loops because one read can complete more than one message. Each hit is taken out of the
        // input, and an unfinished message stays there for the next read.
        while (TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendFileData="), input, param,
                                                               true))
            params << param;
    });
    QString payload;
    payload.reserve(1 << 20);
    // The running number makes each piece of the text different, so a lost, doubled or swapped
    // block shows in the comparison. The result is at least 1,048,576 characters, about 2 MiB on
    // the wire.
    for (int i = 0; payload.size() < (1 << 20); ++i)
        payload += QString::number(i) + QStringLiteral(u";\u00E4\u20AC");
    const QString message = QStringLiteral("^SendFileData=") + payload + KTRNETEndTag();
    // Sent as three slices that cut a character in half.
    const QByteArray bytes = nethelp::TextToUTF16LE(message);
    // 12345 is odd: the first slice holds 6172 whole characters and the low byte of the next one.
    const int cut1 = 12345, cut2 = int(bytes.size() / 2) + 1;
    EXPECT_EQ(net.Client->Send(bytes.constData(), cut1), cut1);
    EXPECT_EQ(net.Client->Send(bytes.constData() + cut1, cut2 - cut1), cut2 - cut1);
    EXPECT_EQ(net.Client->Send(bytes.constData() + cut2, int(bytes.size()) - cut2), bytes.size() - cut2);
    // Everything is queued at once; the owner is told to hold back.
    EXPECT_TRUE(net.Client->SendingBLOCKED());
    // Closing at once still delivers all the data the sends accepted.
    net.Client->SetConnected(false);
    // The client has already been told to close, so whatever arrives from here on comes from data
    // that was still queued at that moment.
    ASSERT_TRUE(WaitFor([&] { return !params.isEmpty(); }, 20000));
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(params.first().size(), payload.size());
    EXPECT_EQ(params.first(), payload);
    // More than one read proves that the message really was put together from pieces.
    EXPECT_GT(net.ServerReads, 1);
    // Nothing may be left over: no text behind the end tag and no half character in the decoder.
    EXPECT_TRUE(input.isEmpty());
    EXPECT_FALSE(decoder.HasCarriedByte());
    ASSERT_TRUE(WaitFor([&] { return net.Events.contains(QStringLiteral("clientdisconnected")); }));
}

TEST(SimpleTCPLoopback, OddByteOfAUtf16ReadWaitsForItsPartner) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    nethelp::TUTF16LEStreamDecoder decoder;
    QString text;
    net.Server->SetOnClientRead([&](QObject*, TSimpleTCPClient*, QIODevice* Stream) {
        ++net.ServerReads;
        text += decoder.Decode(Stream->readAll());
    });
    // The 13 characters make 26 bytes. The first send carries 5 of them and the second the other
    // 21.
    const QByteArray bytes = nethelp::TextToUTF16LE(QStringLiteral(u"^RequestPING\u00B0"));
    // Five bytes: "^", "R" and the low byte of "e".
    ASSERT_EQ(net.Client->Send(bytes.constData(), 5), 5);
    // The second part is sent only after the first has been read. Otherwise both could arrive in
    // one read and the split character would never reach the decoder.
    ASSERT_TRUE(WaitFor([&] { return net.ServerReads == 1; }));
    // Only the two complete characters come out; the fifth byte is kept in the decoder until its
    // partner arrives.
    EXPECT_EQ(text, QStringLiteral("^R"));
    EXPECT_TRUE(decoder.HasCarriedByte());
    ASSERT_EQ(net.Client->Send(bytes.constData() + 5, int(bytes.size()) - 5), bytes.size() - 5);
    ASSERT_TRUE(WaitFor([&] { return text.size() == bytes.size() / 2; }));
    EXPECT_EQ(text, QStringLiteral(u"^RequestPING\u00B0"));
    EXPECT_FALSE(decoder.HasCarriedByte());
}

TEST(SimpleTCPLoopback, DataLeftByAnOwnerThatReadsInPiecesIsAnnouncedAgain) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    // The owner reads the data itself, ten bytes per announcement.
    QList<int> announced;
    QByteArray taken;
    // With this handler set, the server leaves the data to the owner. The handler takes less than
    // what is there, so the test depends on the rest being announced again without new data from
    // the peer.
    net.Server->SetOnClientDataAvailable([&](QObject*, TSimpleTCPClient* Conn, int DataSize) {
        announced << DataSize;
        char buffer[10];
        const int n = net.Server->Receive(Conn, buffer, int(sizeof buffer), false);
        // Only a positive count is appended, so a call that yields nothing leaves the collected
        // data as it is.
        if (n > 0)
            taken.append(buffer, n);
    });
    const QByteArray data("0123456789abcdefghijklmnopqrstuvwxyz");
    ASSERT_EQ(net.Client->Send(data.constData(), int(data.size())), data.size());
    ASSERT_TRUE(WaitFor([&] { return taken.size() == data.size(); }));
    EXPECT_EQ(taken, data);
    EXPECT_EQ(net.ServerReads, 0); // the server did not read for the owner
    // If the 36 bytes arrive together, the announcements are 36, 26, 16 and 6. Delivery in pieces
    // can only add to them, hence at least four.
    ASSERT_GE(announced.size(), 4);
    EXPECT_EQ(announced.last(), 6);
}

TEST(SimpleTCPLoopback, RefusedConnectionReportsDisconnectThenError) {
    TLoopback net;
    net.Client->SetPort(FreeLoopbackPort());
    net.Client->SetConnected(true);
    // An attempt under way already counts as connected, although the refusal is still to come.
    EXPECT_TRUE(net.Client->Connected());
    ASSERT_TRUE(WaitFor([&] { return net.Events.size() >= 2; }));
    // Runs on after the two expected events, so that a surplus one would show up in the exact
    // comparison below.
    marlith::test::RunEventsFor(100);
    // 10061 is the WinSock number for a refused connection. The components report WinSock numbers
    // whatever the platform's own error values are.
    EXPECT_EQ(net.Events, (QStringList{QStringLiteral("disconnected"), QStringLiteral("error:10061")}));
    EXPECT_EQ(net.LastError, QStringLiteral("[Host: 127.0.0.1  @IP: 127.0.0.1]: Connection refused"));
    EXPECT_EQ(net.LastErrorSender, net.Client.get());
    EXPECT_EQ(net.Client->LastSocketErrorCode(), 10061);
    EXPECT_FALSE(net.Client->Connected());
    // The attempt is cleaned up completely: the socket is gone, while the last error code stays
    // readable.
    EXPECT_EQ(net.Client->Socket(), INVALID_SOCKET);
}

TEST(SimpleTCPLoopback, PeerCloseGivesTwoDisconnectsAndOneReconnectAttempt) {
    TLoopback net;
    net.Client->SetAutoTryReconnect(true);
    ASSERT_TRUE(net.ListenAndConnect());
    net.Events.clear();
    // The server goes away: its connection is closed, the client tries once
    // more, is refused and gives up.
    net.Server->SetListen(false);
    // Compared without running the event loop: the server raises all its closing events before
    // SetListen(false) returns.
    EXPECT_EQ(net.Events, (QStringList{QStringLiteral("clientdisconnected"), QStringLiteral("destroy:server"),
                                       QStringLiteral("destroy:connection")}));
    // Cleared so that the next list holds only what the client reports once the loop runs again.
    net.Events.clear();
    ASSERT_TRUE(WaitFor([&] { return net.Events.contains(QStringLiteral("error:10061")); }));
    marlith::test::RunEventsFor(200);
    // The first two disconnects belong to the close by the peer. The third and the error belong to
    // the one reconnect attempt, which ends like any refused connection. A second attempt would
    // add another such pair.
    EXPECT_EQ(net.Events, (QStringList{QStringLiteral("disconnected"), QStringLiteral("disconnected"),
                                       QStringLiteral("disconnected"), QStringLiteral("error:10061")}));
    EXPECT_FALSE(net.Client->Connected());
}

TEST(SimpleTCPLoopback, ReconnectAfterPeerCloseReachesTheServerAgain) {
    TLoopback net;
    net.Client->SetAutoTryReconnect(true);
    ASSERT_TRUE(net.ListenAndConnect());
    net.Events.clear();
    TSimpleTCPClient* conn = net.Connection();
    ASSERT_NE(conn, nullptr);
    // Closes only the accepted end. The server goes on listening, so this time the client's
    // reconnect attempt gets through.
    conn->SetConnected(false);
    // The list was cleared after the first connect, so a count of one means the second connection.
    ASSERT_TRUE(WaitFor([&] { return net.Events.count(QStringLiteral("connected")) == 1; }));
    // Both disconnects must come before anything of the new connection. That closing its own end
    // adds no server event in front of them is checked as well.
    EXPECT_EQ(net.Events.mid(0, 2),
              (QStringList{QStringLiteral("disconnected"), QStringLiteral("disconnected")}));
    EXPECT_TRUE(net.Events.contains(QStringLiteral("clientconnected")));
    // The closed connection object stays listed until listening ends.
    EXPECT_EQ(net.Server->Connections().size(), 2);
    // The old connection keeps its place at the front, so code that goes through the list has to
    // tell closed entries by their invalid socket.
    EXPECT_EQ(net.Server->Connections().first()->Socket(), INVALID_SOCKET);
}

TEST(SimpleTCPLoopback, RefusedAcceptFreesTheConnection) {
    TLoopback net;
    // Replaces the fixture's handler, so it has to record "accept" itself for the order check at
    // the end.
    net.Server->SetOnAccept([&](QObject*, TSimpleTCPClient*, bool& Accept) {
        net.Events << QStringLiteral("accept");
        Accept = false;
    });
    net.Server->SetListen(true);
    // ListenAndConnect() cannot be used here: it waits for "clientconnected", which a refused
    // connection never raises.
    net.Client->SetPort(net.Server->Port());
    net.Client->SetConnected(true);
    // To the client a refused accept looks like a peer that closes, and so gives two disconnects.
    ASSERT_TRUE(WaitFor([&] { return net.Events.count(QStringLiteral("disconnected")) == 2; }));
    EXPECT_TRUE(net.Server->Connections().isEmpty());
    // Only the first three events are compared, since the client's own events follow them. The
    // object is freed right after the handler said no and never appears in the list.
    EXPECT_EQ(net.Events.mid(0, 3), (QStringList{QStringLiteral("accept"), QStringLiteral("destroy:server"),
                                                 QStringLiteral("destroy:connection")}));
    EXPECT_FALSE(net.Events.contains(QStringLiteral("clientconnected")));
}

TEST(SimpleTCPLoopback, ErrorOnAServerConnectionFreesIt) {
    // The using-declaration makes the message handler callable from the test, which can then
    // report a socket event without a real reset.
    struct TTestServer : TSimpleTCPServer {
        using TSimpleTCPServer::SocketMessage;
    };
    // The plain pointer keeps the derived type at hand. Ownership passes to the fixture in the
    // next statement, so it must not be deleted here.
    auto* server = new TTestServer;
    TLoopback net{std::unique_ptr<TSimpleTCPServer>(server)};
    ASSERT_TRUE(net.ListenAndConnect());
    TSimpleTCPClient* conn = net.Connection();
    ASSERT_NE(conn, nullptr);
    net.Events.clear();
    // The socket reports a reset on the connection.
    server->SocketMessage(conn->Socket(), SimpleTCP_FD_CLOSE, 10054);
    // From here on conn is only an address to compare with, because the error has already freed
    // the object.
    EXPECT_EQ(net.LastErrorSender, conn);
    // An accepted connection has no looked-up host, so both fields of the text are empty.
    EXPECT_EQ(net.LastError, QStringLiteral("Errorcode 10054: [Host:   @IP: ]: Connection reset by peer"));
    EXPECT_TRUE(server->Connections().isEmpty());
    // An error takes the place of the usual close report: there is no "clientdisconnected" in the
    // list.
    EXPECT_EQ(net.Events, (QStringList{QStringLiteral("servererror:10054"), QStringLiteral("destroy:server"),
                                       QStringLiteral("destroy:connection")}));
    // Freeing the connection closes its real socket, which the client at the other end sees as a
    // close by the peer.
    ASSERT_TRUE(WaitFor([&] { return net.Events.count(QStringLiteral("disconnected")) == 2; }));
}

// A send on an accepted connection that fails (its peer went before the
// server saw the close) reports the error with the connection's socket and
// has the server end the connection: a closed socket kept in the list would
// find no later notice and stay there for good.
TEST(SimpleTCPLoopback, FailedSendOnAServerConnectionHasTheServerEndIt) {
    struct TTestConnection : TSimpleTCPClient {
        using TSimpleTCPClient::SocketError;
    };
    // The handler a failing send calls, reached through a member pointer.
    void (TSimpleTCPClient::*sendFailed)(TSocket, int, bool) = &TTestConnection::SocketError;
    TLoopback net;
    QList<TSocket> errorSockets;
    net.Server->SetOnError([&](QObject*, TSocket Socket, int Code, const QString&) {
        errorSockets << Socket;
        net.Events << QStringLiteral("servererror:") + QString::number(Code);
    });
    ASSERT_TRUE(net.ListenAndConnect());
    TSimpleTCPClient* conn = net.Connection();
    ASSERT_NE(conn, nullptr);
    // Read before the failures, since the reported socket is compared with it after the connection
    // has been ended.
    const TSocket socket = conn->Socket();
    net.Events.clear();
    (conn->*sendFailed)(socket, SimpleTCP_WSAENOTCONN, true);
    (conn->*sendFailed)(socket, SimpleTCP_WSAENOTCONN, true); // a second send of the same pass
    // One entry for two failures: the second one on the same socket is not reported again.
    EXPECT_EQ(errorSockets, QList<TSocket>{socket});
    // The connection object is freed along the way, so conn must not be used after this wait.
    ASSERT_TRUE(WaitFor([&] { return net.Server->Connections().isEmpty(); }));
    // Here the close is reported as well, between the error and the two destroy events. An error
    // that arrives as a socket message goes without it.
    EXPECT_EQ(net.Events.mid(0, 4),
              (QStringList{QStringLiteral("servererror:10057"), QStringLiteral("clientdisconnected"),
                           QStringLiteral("destroy:server"), QStringLiteral("destroy:connection")}));
    ASSERT_TRUE(WaitFor([&] { return net.Events.contains(QStringLiteral("disconnected")); }));
}

TEST(SimpleTCPLoopback, ServerConnectionReportsWriteReadyAfterItsQueueDrained) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    TSimpleTCPClient* conn = net.Connection();
    ASSERT_NE(conn, nullptr);
    QList<QObject*> writeSenders;
    conn->SetOnWrite([&](QObject* Sender) { writeSenders << Sender; });
    marlith::test::RunEventsFor(50); // the write-ready of the accept has passed
    // Drops the write-ready that follows the accept, so that an entry found later can only come
    // from the drained queue.
    writeSenders.clear();
    const QByteArray big(3 * 1024 * 1024, 'x');
    // All 3,145,728 bytes are accepted at once. Blocked afterwards means that part of them still
    // waits in the queue, not that something was turned away.
    EXPECT_EQ(net.Server->Send(conn, big.constData(), int(big.size())), big.size());
    EXPECT_TRUE(conn->SendingBLOCKED());
    ASSERT_TRUE(WaitFor([&] { return net.ClientReceived.size() == big.size(); }, 20000));
    // A wait of its own, because the client having all the data does not mean that the server side
    // has raised its write-ready yet.
    ASSERT_TRUE(WaitFor([&] { return !writeSenders.isEmpty(); }));
    EXPECT_EQ(writeSenders.first(), conn);
    EXPECT_FALSE(conn->SendingBLOCKED());
}

TEST(SimpleTCPLoopback, SendingBlockedEndsAfter100msOfTheProgramClock) {
    // Comes before the sockets so that the time of the blocking send and the later queries are
    // read from the same fake clock.
    TFakeClock clock;
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    EXPECT_FALSE(net.Client->SendingBLOCKED());
    const QByteArray big(2 * 1024 * 1024, 'y');
    EXPECT_EQ(net.Client->Send(big.constData(), int(big.size())), big.size());
    EXPECT_TRUE(net.Client->SendingBLOCKED());
    // 10035 is the WinSock number for "would block". It is kept as the last code although Send
    // returned the full length.
    EXPECT_EQ(net.Client->LastSocketErrorCode(), 10035);
    EXPECT_EQ(net.LastErrorCode, 0); // would-block is no error to the owner
    // The event loop does not run between these checks, so nothing can drain the queue and only
    // the clock can change the answer: 99 ms after the send it is still blocked, at 100 ms no
    // longer.
    clock.AdvanceMS(99);
    EXPECT_TRUE(net.Client->SendingBLOCKED());
    clock.AdvanceMS(1);
    EXPECT_FALSE(net.Client->SendingBLOCKED());
    // The end of the blocked state only concerns the sender's flag; the queued data is still
    // delivered in full.
    ASSERT_TRUE(WaitFor([&] { return net.ServerReceived.size() == big.size(); }, 20000));
}

TEST(SimpleTCPLoopback, TcpBroadcastReachesEveryConnection) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    TSimpleTCPClient second;
    QByteArray secondReceived;
    second.SetHost(Loopback);
    second.SetPort(net.Server->Port());
    second.SetOnRead([&](QObject*, QIODevice* Stream) { secondReceived += Stream->readAll(); });
    second.SetConnected(true);
    // Waits until the server lists both connections, because a broadcast goes to those it has at
    // that moment.
    ASSERT_TRUE(WaitFor([&] { return net.Server->Connections().size() == 2; }));
    const QString text = QStringLiteral(u"^SendStatus=3\u00B0||\u00B0");
    net.Server->BroadcastWide(text.constData(), int(text.size()));
    // The text has 17 characters, so each client has to receive 34 bytes.
    ASSERT_TRUE(WaitFor([&] {
        return net.ClientReceived.size() == text.size() * 2 && secondReceived.size() == text.size() * 2;
    }));
    EXPECT_EQ(nethelp::TUTF16LEStreamDecoder().Decode(secondReceived), text);
}

TEST(SimpleTCPLoopback, UdpBroadcastReachesAListener) {
    // The listener receives the broadcasts of the loopback network on its
    // own port; the server sends to that port.
    TSimpleTCPClient listener;
    // Set before connecting, since the kind of socket cannot be changed while a component is in
    // use.
    listener.SetUDPSocket(true);
    listener.SetHost(Loopback);
    listener.SetBindAddress(QStringLiteral("127.255.255.255"));
    QByteArray received;
    QStringList events;
    listener.SetOnRead([&](QObject*, QIODevice* Stream) { received += Stream->readAll(); });
    listener.SetOnError([&](QObject*, TSocket, int Code, const QString& Msg) {
        events << QString::number(Code) + QLatin1Char(' ') + Msg;
    });
    listener.SetConnected(true);
    // UDP has no handshake: the socket is bound within the call, so the state and the port can be
    // read without running the loop. The errors collected so far go into the failure text.
    ASSERT_TRUE(listener.Connected()) << events.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(listener.Port(), 0);

    TSimpleTCPServer server;
    server.SetUDPSocket(true);
    server.SetBindAddress(Loopback);
    server.SetUDPBroadcastAddress(QStringLiteral("127.255.255.255"));
    // Both sockets use the same port number but are bound to different addresses. The listener has
    // to come first, because its port is the one the system chose.
    server.SetPort(listener.Port());
    server.SetOnError([&](QObject*, TSocket, int Code, const QString& Msg) {
        events << QString::number(Code) + QLatin1Char(' ') + Msg;
    });
    server.SetListen(true);
    ASSERT_TRUE(server.Listen()) << events.join(QLatin1Char('\n')).toStdString();

    const QByteArray datagram =
        nethelp::TextToAnsi(QStringLiteral(u"^CaptureMotionData=1;2;3\u00B0||\u00B0"));
    server.Broadcast(datagram.constData(), int(datagram.size()));
    ASSERT_TRUE(WaitFor([&] { return received.size() == datagram.size(); }))
        << events.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(received, datagram);
    EXPECT_EQ(listener.UDPRemoteAddress(), Loopback);
    // The datagram leaves from the server's own bound port, so the receiver can tell its origin by
    // address and port.
    EXPECT_EQ(listener.UDPRemotePort(), server.Port());
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char('\n')).toStdString();
}

// A UDP client tells whether a datagram came from the host it sends to; a
// broadcast target takes the hosts of the networks it reaches.
TEST(SimpleTCPLoopback, UdpClientTellsItsHostsDatagramsFromOthers) {
    struct TCase {
        const char* Host;
        const char* From;
        bool FromHost;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"255.255.255.255", "127.0.0.2", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + " <- " + c.From);
        TSimpleTCPClient client;
        client.SetUDPSocket(true);
        client.SetHost(QLatin1String(c.Host));
        // Port 0 has the system choose, and the sender below reads the chosen port back from the
        // client.
        client.SetPort(0);
        QByteArray received;
        client.SetOnRead([&](QObject*, QIODevice* Stream) { received += Stream->readAll(); });
        client.SetConnected(true);
        ASSERT_TRUE(client.Connected());
        ASSERT_NE(client.Port(), 0);
        QUdpSocket sender;
        // Binding fixes the source address that the client sees; without it the system would pick
        // one and the rows could not differ.
        ASSERT_TRUE(sender.bind(QHostAddress(QLatin1String(c.From)), 0));
        ASSERT_EQ(sender.writeDatagram("x", QHostAddress(Loopback), client.Port()), 1);
        ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
        // The remote address describes the datagram read last, so it is checked before anything
        // else can arrive.
        EXPECT_EQ(client.UDPRemoteAddress(), QLatin1String(c.From));
        EXPECT_EQ(client.UDPDatagramFromHost(), c.FromHost);
        client.SetConnected(false);
    }
}

TEST(SimpleTCPLoopback, UdpServerHandsDatagramsToOnClientReadWithoutClient) {
    TSimpleTCPServer server;
    server.SetUDPSocket(true);
    server.SetBindAddress(Loopback);
    QList<TSimpleTCPClient*> clients;
    QList<QByteArray> datagrams;
    // Stores the connection argument together with the data, so that the check at the end covers
    // both datagrams.
    server.SetOnClientRead([&](QObject*, TSimpleTCPClient* Client, QIODevice* Stream) {
        clients << Client;
        datagrams << Stream->readAll();
    });
    server.SetListen(true);
    ASSERT_TRUE(server.Listen());

    TSimpleTCPClient sender;
    sender.SetUDPSocket(true);
    sender.SetHost(Loopback);
    sender.SetBindAddress(QStringLiteral("127.255.255.255"));
    sender.SetPort(server.Port());
    QStringList errors;
    sender.SetOnError([&](QObject*, TSocket, int Code, const QString&) { errors << QString::number(Code); });
    sender.SetConnected(true);
    ASSERT_TRUE(sender.Connected()) << errors.join(QLatin1Char(' ')).toStdString();
    // A hex escape takes in all hex digits that follow it, so it matters that a bar or the closing
    // quote comes after each \xB0.
    const QByteArray one("^One\xB0||\xB0"), two("^Two\xB0||\xB0");
    EXPECT_EQ(sender.Send(one.constData(), int(one.size())), one.size());
    EXPECT_EQ(sender.Send(two.constData(), int(two.size())), two.size());
    ASSERT_TRUE(WaitFor([&] { return datagrams.size() == 2; }))
        << errors.join(QLatin1Char(' ')).toStdString();
    // One read per datagram, each whole.
    EXPECT_EQ(datagrams, (QList<QByteArray>{one, two}));
    // UDP has no accepted connections, so handlers shared with TCP must cope with a null client.
    EXPECT_EQ(clients, (QList<TSimpleTCPClient*>{nullptr, nullptr}));
}

TEST(SimpleTCPComponents, ConnectingNeedsAHostAndAnAddress) {
    TSimpleTCPClient client;
    // Caught by hand because the text is checked too. A missing host raises an exception, while a
    // bad address goes to the error handler if there is one.
    try {
        client.SetConnected(true);
        FAIL() << "no exception";
    } catch (const ESimpleTCPClientException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not connect: No host set"));
    }
    // A host that begins with a digit is never looked up.
    client.SetHost(QStringLiteral("1abc"));
    client.SetPort(5000);
    QStringList errors;
    client.SetOnError([&](QObject*, TSocket Socket, int Code, const QString& Msg) {
        errors << QString::number(Code) + QLatin1Char(' ') + Msg;
        EXPECT_EQ(Socket, INVALID_SOCKET);
    });
    // An address that needs no look-up is judged within the call, so the result can be checked
    // without running the event loop.
    client.SetConnected(true);
    EXPECT_FALSE(client.Connected());
    // The host text also fills the address field, as there is no resolved address to show.
    EXPECT_EQ(errors, QStringList{QStringLiteral("10014 [Host: 1abc  @IP: 1abc]: Bad address")});
    // Without an error handler the report is raised.
    TSimpleTCPClient bare;
    bare.SetHost(QStringLiteral("1abc"));
    EXPECT_THROW(bare.SetConnected(true), ESimpleTCPClientException);
}

// A host name is looked up while the event loop runs on: the attempt is
// under way (counted as connected, no socket yet) when SetConnected returns.
// A name that resolves connects; one that does not is reported as an
// address that is not one, as before; an attempt ended while its look-up
// runs leaves no trace when the answer comes.
TEST(SimpleTCPLoopback, AHostNameIsLookedUpWithoutHoldingTheCaller) {
    {
        // Each part has its own fixture in its own block, so late events of one cannot reach the
        // records of the other.
        TLoopback net;
        net.Client->SetHost(QStringLiteral("localhost"));
        net.Server->SetListen(true);
        ASSERT_TRUE(net.Server->Listen());
        net.Client->SetPort(net.Server->Port());
        net.Client->SetConnected(true);
        EXPECT_TRUE(net.Client->Connected());
        EXPECT_EQ(net.Client->Socket(), INVALID_SOCKET) << "the name was looked up before the call returned";
        ASSERT_TRUE(WaitFor([&] {
            return net.Events.contains(QStringLiteral("connected")) &&
                   net.Events.contains(QStringLiteral("clientconnected"));
        }));
        // The resolved address is kept apart from the host name and is available once connected.
        EXPECT_EQ(net.Client->ConnectionIP_resolved(), Loopback);
        EXPECT_GT(net.Client->Send("hello", 5), 0);
        ASSERT_TRUE(WaitFor([&] { return net.ServerReceived == "hello"; }));
    }
    {
        TLoopback net;
        net.Client->SetHost(QStringLiteral("name.invalid"));
        net.Client->SetPort(FreeLoopbackPort());
        net.Client->SetConnected(true);
        EXPECT_TRUE(net.Client->Connected());
        // Nothing may be reported yet: the answer can only come in through the event loop, which
        // has not run since the call.
        EXPECT_TRUE(net.Events.isEmpty()) << net.Events.join(QLatin1Char(',')).toStdString();
        ASSERT_TRUE(WaitFor([&] { return !net.Events.isEmpty(); }));
        marlith::test::RunEventsFor(100);
        // Just the error without a "disconnected" in front of it, unlike a refused connection,
        // since no socket was ever opened.
        EXPECT_EQ(net.Events, QStringList{QStringLiteral("error:10014")});
        EXPECT_EQ(net.LastError, QStringLiteral("[Host: name.invalid  @IP: name.invalid]: Bad address"));
        EXPECT_FALSE(net.Client->Connected());
        // Tried again, it is looked up and reported again.
        net.Events.clear();
        net.Client->SetConnected(true);
        EXPECT_TRUE(net.Client->Connected());
        ASSERT_TRUE(WaitFor([&] { return !net.Events.isEmpty(); }));
        EXPECT_EQ(net.Events, QStringList{QStringLiteral("error:10014")});
        // Ended while the look-up runs: no report comes.
        net.Events.clear();
        net.Client->SetConnected(true);
        net.Client->SetConnected(false);
        EXPECT_FALSE(net.Client->Connected());
        // Long enough for a late answer to the cancelled look-up to come in, which must then be
        // dropped.
        marlith::test::RunEventsFor(500);
        EXPECT_TRUE(net.Events.isEmpty()) << net.Events.join(QLatin1Char(',')).toStdString();
    }
}

TEST(SimpleTCPComponents, PropertiesBehaveAsDocumented) {
    TSimpleTCPServer server;
    // Odd sizes are brought to the next even number toward zero: 8193 gives 8192 and -3 gives -2.
    // Clearing the lowest bit instead would turn -3 into -4.
    server.SetSendBufferSize(8193);
    EXPECT_EQ(server.SendBufferSize(), 8192);
    server.SetRecvBufferSize(-3);
    EXPECT_EQ(server.RecvBufferSize(), -2);
    EXPECT_EQ(server.Socket(), INVALID_SOCKET);
    EXPECT_TRUE(server.TCPNoDelay());
    EXPECT_EQ(server.SendTimeout(), 45000);
    // Broadcast without connections and an empty send do nothing.
    server.Broadcast("x", 1);
    EXPECT_EQ(server.Send(nullptr, "x", 1), 0);
    TSimpleTCPClient client;
    EXPECT_EQ(client.Send("x", 0), 0);
    // A client that was never told to connect takes no data, while one that is still connecting
    // queues it.
    EXPECT_EQ(client.Send("x", 1), 0);

    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    // Changing the kind of socket on a listening server is ignored without a report, whereas
    // changing the port or host raises an exception. Callers have to read the property back to
    // notice the first case.
    net.Server->SetUDPSocket(true);
    EXPECT_FALSE(net.Server->UDPSocket());
    EXPECT_THROW(net.Server->SetPort(net.Server->Port() + 1), ESimpleTCPClientException);
    EXPECT_THROW(net.Client->SetPort(1), ESimpleTCPClientException);
    EXPECT_THROW(net.Client->SetHost(QStringLiteral("localhost")), ESimpleTCPClientException);
}

TEST(SimpleTCPComponents, ServerMayMoveToAnotherPortWhileListeningWhenAllowed) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    net.Server->SetAllowChangeHostAndPortOnConnection(true);
    const uint16_t other = FreeLoopbackPort();
    // With the change allowed, the server stops and listens again on the new port within this
    // call. The connections of the old port are gone afterwards.
    net.Server->SetPort(other);
    EXPECT_TRUE(net.Server->Listen());
    EXPECT_EQ(net.Server->Port(), other);
    EXPECT_TRUE(net.Server->Connections().isEmpty());
}

TEST(SimpleTCPComponents, ListeningOnAPortInUseReportsTheError) {
    TLoopback net;
    net.Server->SetListen(true);
    ASSERT_TRUE(net.Server->Listen());
    TSimpleTCPServer second;
    second.SetBindAddress(Loopback);
    // Same address and same port as the listening server, so the bind has to fail.
    second.SetPort(net.Server->Port());
    QStringList errors;
    second.SetOnError([&](QObject*, TSocket, int Code, const QString& Msg) {
        errors << QString::number(Code) + QLatin1Char(' ') + Msg;
    });
    // The error handler is set, so the failure arrives there before the call returns and nothing
    // is thrown.
    second.SetListen(true);
    EXPECT_FALSE(second.Listen());
    EXPECT_EQ(second.Socket(), INVALID_SOCKET);
    EXPECT_EQ(errors, QStringList{QStringLiteral("10048 [Host:   @IP: ]: Address already in use")});
}

TEST(SimpleTCPComponents, ErrorNumbersAndAddressText) {
    struct TRow {
        int Code;
        const char* Text;
    };
    // Known codes have their own text; 0 and numbers outside the table share one fallback text.
    for (const TRow& row :
         {TRow{10014, "Bad address"}, TRow{10035, "Operation would block"},
          TRow{10054, "Connection reset by peer"}, TRow{10061, "Connection refused"}, TRow{11004, "No Data"},
          TRow{0, "Not a WinSock error ?"}, TRow{12345, "Not a WinSock error ?"}})
        EXPECT_EQ(SimpleTCP_ErrorText(row.Code), QLatin1String(row.Text)) << row.Code;
    EXPECT_EQ(SimpleTCP_IPToString(192u | (168u << 8) | (0u << 16) | (10u << 24)),
              QStringLiteral("192.168.0.10"));
    EXPECT_EQ(SimpleTCP_IPToString(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(SimpleTCP_ErrorCodeFromQt(QAbstractSocket::ConnectionRefusedError), 10061);
    EXPECT_EQ(SimpleTCP_ErrorCodeFromQt(QAbstractSocket::AddressInUseError), 10048);
    // A close by the peer maps to 0, which means no error; it is reported as a disconnect instead.
    EXPECT_EQ(SimpleTCP_ErrorCodeFromQt(QAbstractSocket::RemoteHostClosedError), 0);
    // This Qt error covers several causes, so the error text decides the number: "Connection timed
    // out" gives 10060.
    EXPECT_EQ(
        SimpleTCP_ErrorCodeFromQt(QAbstractSocket::NetworkError, QStringLiteral("Connection timed out")),
        10060);
}

TEST(SimpleTCPLoopback, OversizedPendingInputClosesThatConnectionWithALoggedReason) {
    TLoopback net;
    ASSERT_TRUE(net.ListenAndConnect());
    TSimpleTCPClient other;
    other.SetHost(Loopback);
    other.SetPort(net.Server->Port());
    other.SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return net.Server->Connections().size() == 2; }));
    // A reader that keeps the text of each connection until its message is
    // complete, and drops a connection whose text outgrows the limit.
    QHash<TSimpleTCPClient*, QString> pending;
    // One decoder and one text per connection: reads of different connections can alternate, and a
    // shared decoder would join half characters of two senders.
    QHash<TSimpleTCPClient*, nethelp::TUTF16LEStreamDecoder> decoders;
    QStringList reasons;
    net.Server->SetOnClientRead([&](QObject*, TSimpleTCPClient* Conn, QIODevice* Stream) {
        QString& text = pending[Conn];
        text += decoders[Conn].Decode(Stream->readAll());
        QString reason;
        if (!CheckKTRNETPendingInput(text, reason)) {
            reasons << reason;
            // Emptied before the connection is closed, which frees the large text and keeps it
            // from being judged a second time.
            text.clear();
            Conn->SetConnected(false);
        }
    });
    // "^" and text without an end tag, a little more than the limit.
    const QByteArray flood =
        nethelp::TextToUTF16LE(QStringLiteral("^SendFileData=") + QString(KTRNETMaxPendingInputChars, u'a'));
    EXPECT_EQ(net.Client->Send(flood.constData(), int(flood.size())), flood.size());
    // Only the fixture's client records events, so the two disconnects are those of the flooding
    // side. The time limit is longer because of the amount of data.
    ASSERT_TRUE(WaitFor([&] { return net.Events.count(QStringLiteral("disconnected")) == 2; }, 60000));
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons.first().startsWith(QStringLiteral("Input-data ERROR: ")))
        << reasons.first().toStdString();
    // The other connection carries on.
    EXPECT_TRUE(other.Connected());
    const QString ping = QStringLiteral(u"^RequestPING\u00B0");
    other.SendWide(ping.constData(), int(ping.size()));
    TSimpleTCPClient* otherConn = nullptr;
    // The dropped connection may still be listed with an invalid socket, so the live one is found
    // by its socket and not by its position.
    for (TSimpleTCPClient* c : net.Server->Connections())
        if (c->Socket() != INVALID_SOCKET)
            otherConn = c;
    ASSERT_NE(otherConn, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pending.value(otherConn) == ping; }));
}

TEST(SimpleTCPLoopback, ConnectionsBeyondTheCapAreClosedWithoutEventsAndOneLogLine) {
    // Set up before the server, so that the capture covers everything the server logs.
    test::TCapturedLog log;
    TLoopback net;
    net.Server->SetMaxConnections(64);
    net.Server->SetListen(true);
    ASSERT_TRUE(net.Server->Listen());
    std::vector<std::unique_ptr<TSimpleTCPClient>> clients;
    int disconnected = 0;
    // 70 clients against a limit of 64 leaves six that must be turned away.
    for (int i = 0; i < 70; ++i) {
        auto c = std::make_unique<TSimpleTCPClient>();
        c->SetHost(Loopback);
        c->SetPort(net.Server->Port());
        c->SetOnDisconnected([&disconnected](QObject*) { ++disconnected; });
        // An empty handler is needed: without one, a reported error would be raised as an
        // exception.
        c->SetOnError([](QObject*, TSocket, int, const QString&) {});
        c->SetConnected(true);
        clients.push_back(std::move(c));
    }
    // At least six and not exactly six, because one client can report more than one disconnect for
    // a single close.
    ASSERT_TRUE(WaitFor([&] { return net.Server->Connections().size() == 64 && disconnected >= 6; }));
    EXPECT_EQ(net.Server->Connections().size(), 64);
    // The six surplus connections are closed before the accept handler is asked, so they appear in
    // none of the owner's events.
    EXPECT_EQ(net.Events.count(QStringLiteral("accept")), 64);
    EXPECT_EQ(net.Events.count(QStringLiteral("clientconnected")), 64);
    EXPECT_EQ(net.Events.filter(QStringLiteral("destroy")).size(), 0);
    // One line stands for all six refusals, which keeps a rush of connections from filling the
    // log.
    EXPECT_EQ(log.Lines.filter(QStringLiteral("Connection refused")).size(), 1) << log.Lines.join('\n').toStdString();
}

TEST(SimpleTCPLoopback, FloodIntoAnOwnerThatDoesNotReadStaysWithinTheReadLimit) {
    TLoopback net;
    // The owner takes the notification but never reads.
    net.Server->SetOnClientDataAvailable([](QObject*, TSimpleTCPClient*, int) {});
    ASSERT_TRUE(net.ListenAndConnect());
    const QByteArray block(1 << 20, 'x');
    // 32 blocks of 1 MiB, and each send must be accepted whole: the surplus waits on the sending
    // side and not in the server's read buffer.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(net.Client->Send(block.constData(), int(block.size())), block.size());
    TSimpleTCPClient* conn = net.Connection();
    ASSERT_NE(conn, nullptr);
    // The larger of the two values applies, so a small configured buffer still gets the minimum
    // limit.
    const int limit = std::max(net.Server->RecvBufferSize(), SimpleTCP_MinReadBufferLimit);
    // Run the loop until the receiving side is full, then some more.
    ASSERT_TRUE(WaitFor([&] { return conn->BytesAvailable() >= limit; }));
    int stalled = 0;
    int last = -1;
    // Used here only to run the loop, so the result is ignored. It ends once the number of waiting
    // bytes has stayed the same for more than 200 polls in a row.
    WaitFor([&] {
        const int now = conn->BytesAvailable();
        // Starts over whenever the number changes. As last begins at -1, the first poll never
        // counts as a repeat.
        stalled = now == last ? stalled + 1 : 0;
        last = now;
        return stalled > 200;
    });
    // Checked after the standstill, when any growth past the limit would already have happened.
    EXPECT_LE(conn->BytesAvailable(), limit);
}
