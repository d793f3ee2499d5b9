// The program's executable with its web, TCP/IP and show-network servers on
// 127.0.0.1, flooded by peers on loopback. During each flood the program's
// memory stays within 100 MB of where it was, its log grows by less than a
// megabyte, and its main thread answers an HTTP request of another peer in
// time throughout (a probe on a thread of its own asks every 100 ms).

#include "support/ProgramProcess.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace marlith {
namespace programflood {

using test::ScaledTimeOutMS;
using test::TestHome;
using test::WaitFor;

constexpr int64_t MemoryBoundKiB = 100 * 1024;
constexpr qint64 LogGrowthBoundBytes = 1024 * 1024;

// ---------------------------------------------------------------------------
// What the floods are measured with

// Asks for the web server's page every 100 ms on a thread of its own and
// keeps the longest wait for an answer's first line (an answer that does
// not come within 10 s counts as that long).
class THttpProbe {
public:
    explicit THttpProbe(uint16_t Port) : FPort(Port) {
        FThread = std::thread([this] { Run(); });
    }
    ~THttpProbe() { Stop(); }
    void Stop() {
        FStop.store(true);
        if (FThread.joinable())
            FThread.join();
    }
    int64_t LongestMS() const { return FLongest.load(); }
    int Answers() const { return FAnswers.load(); }
    int Unanswered() const { return FUnanswered.load(); }

private:
    void Run() {
        while (!FStop.load()) {
            const auto start = std::chrono::steady_clock::now();
            const bool answered = AskOnce();
            const int64_t ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            FLongest.store(std::max(FLongest.load(), ms));
            (answered ? FAnswers : FUnanswered).fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool AskOnce() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(FPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) +
                                    "\r\nConnection: close\r\n\r\n";
        ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
        std::string in;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ok && in.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            in.append(buffer, size_t(n));
        }
        ::close(fd);
        return in.rfind("HTTP/1.1 200", 0) == 0;
    }

    uint16_t FPort;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FLongest{0};
    std::atomic<int> FAnswers{0};
    std::atomic<int> FUnanswered{0};
};

// A value of /proc/<pid>/status in KiB; -1 when unreadable.
int64_t ProcStatusKiB(qint64 Pid, const char* Key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(qsizetype(strlen(Key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// One flood's bounds, measured from its beginning to its end.
class TFloodWatch {
public:
    TFloodWatch(test::TProgramProcess& Program, uint16_t WebPort) : FProgram(Program), FProbe(WebPort) {
        // The peak of resident memory is set back to what is resident now,
        // so that what follows is measured, not an earlier peak.
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(Program.ProcessId()));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        FResidentStart = ProcStatusKiB(Program.ProcessId(), "VmRSS:");
        FLogStart = QFileInfo(LogFile()).size();
    }
    QString LogFile() const {
        return FProgram.Home() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
    }
    // Stops the probe and checks the three bounds.
    void Check(const char* Flood) {
        FProbe.Stop();
        SCOPED_TRACE(Flood);
        EXPECT_TRUE(FProgram.Running()) << "the program ended during the flood";
        EXPECT_GT(FProbe.Answers(), 0) << "the page was never answered";
        EXPECT_EQ(FProbe.Unanswered(), 0) << "requests for the page went unanswered";
        // The bound grows with the sanitizer build and the machine's load.
        EXPECT_LT(FProbe.LongestMS(), ScaledTimeOutMS(200)) << "the main thread did not answer in time";
        const qint64 logGrowth = QFileInfo(LogFile()).size() - FLogStart;
        EXPECT_LT(logGrowth, LogGrowthBoundBytes) << "the log grew by " << logGrowth << " bytes";
#if defined(MARLITH_TEST_ADDRESS_SANITIZER) || defined(MARLITH_TEST_THREAD_SANITIZER)
        // A sanitizer's quarantine and shadow memory make resident memory
        // say nothing of the program's own.
#else
        const int64_t peak = ProcStatusKiB(FProgram.ProcessId(), "VmHWM:");
        EXPECT_LT(peak - FResidentStart, MemoryBoundKiB) << "resident memory grew by " << (peak - FResidentStart)
                                                         << " KiB";
#endif
    }

private:
    test::TProgramProcess& FProgram;
    THttpProbe FProbe;
    int64_t FResidentStart = 0;
    qint64 FLogStart = 0;
};

// ---------------------------------------------------------------------------
// Peers

// A TCP connection from a loopback address of its own (127.x.y.z).
std::unique_ptr<QTcpSocket> ConnectFrom(const QString& From, uint16_t Port) {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(From));
    s->connectToHost(QHostAddress::LocalHost, Port);
    return s;
}

// A browser that opens a WebSocket by hand and then never reads what it is
// sent (its socket takes one byte at a time).
class TStubbornBrowser {
public:
    bool Open(uint16_t Port, const QString& From = QStringLiteral("127.0.0.1")) {
        FSocket = ConnectFrom(From, Port);
        if (!FSocket->waitForConnected(5000))
            return false;
        FSocket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        QByteArray in;
        const bool upgraded = WaitFor(
            [&] {
                in += FSocket->readAll();
                return in.contains("\r\n\r\n") || FSocket->state() != QAbstractSocket::ConnectedState;
            },
            5000);
        FSocket->setReadBufferSize(1);
        return upgraded && in.startsWith("HTTP/1.1 101");
    }
    bool Refused() const { return !FSocket || FSocket->state() != QAbstractSocket::ConnectedState; }
    // One masked text frame (a zero mask keeps the bytes as they are).
    void SendText(const QByteArray& Text) {
        QByteArray frame(1, char(0x81));
        const qint64 n = Text.size();
        if (n < 126) {
            frame += char(0x80 | n);
        } else if (n < 65536) {
            frame += char(0x80 | 126);
            frame += char(n >> 8);
            frame += char(n & 0xFF);
        } else {
            frame += char(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                frame += char((n >> (8 * i)) & 0xFF);
        }
        frame += QByteArray(4, '\0');
        FSocket->write(frame + Text);
    }
    QTcpSocket& Socket() { return *FSocket; }

private:
    std::unique_ptr<QTcpSocket> FSocket;
};

// ---------------------------------------------------------------------------
// The program, once for the suite

class ProgramFloodTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString home = TestHome() + QStringLiteral("/flood");
        QDir(home).removeRecursively();
        Program = new test::TProgramProcess(QStringLiteral(MARLITH2_EXE), home);
        QDir().mkpath(home + QStringLiteral("/web"));
        QFile page(home + QStringLiteral("/web/index.html"));
        if (page.open(QIODevice::WriteOnly))
            page.write("<html><body>show</body></html>");
        page.close();
        WebPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        TcpPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        ShowNetPort = test::FreeTcpPorts(QHostAddress::LocalHost, 3);
        QString error;
        const bool ok =
            WebPort && TcpPort && ShowNetPort &&
            Program->WriteSettings(
                {{QStringLiteral("HTTP Server"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("HTTP Server"), QStringLiteral("Port"), QString::number(WebPort)},
                 {QStringLiteral("HTTP Server"), QStringLiteral("Page"), home + QStringLiteral("/web/index.html")},
                 {QStringLiteral("HTTP Server"), QStringLiteral("HeaderTimeOutMS"), QStringLiteral("2000")},
                 {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), QString::number(TcpPort)},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("Enabled"), QStringLiteral("1")},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("Port"), QString::number(ShowNetPort)},
                 {QStringLiteral("KTR_LAN_SERVER_Settings"), QStringLiteral("BindAddress"),
                  QStringLiteral("127.0.0.1")}},
                error) &&
            Program->Start({}, error);
        StartError = ok ? QString() : error + QStringLiteral(" (no free ports?)");
    }
    static void TearDownTestSuite() {
        if (Program && Program->Running()) {
            EXPECT_TRUE(Program->Stop()) << "the program did not end when asked";
            EXPECT_EQ(Program->ExitCode(), 0);
        }
        delete Program;
        Program = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(StartError.isEmpty()) << StartError.toStdString();
        ASSERT_TRUE(Program->Running());
        // Every server listens (the web server after its first idle passes).
        for (const uint16_t port : {WebPort, TcpPort, ShowNetPort})
            ASSERT_TRUE(WaitFor(
                [&] {
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, port);
                    return s.waitForConnected(500);
                },
                60000))
                << "nothing listens on port " << port << "\n"
                << Program->LogText().right(3000).toStdString();
    }
    // Sends Lines to the TCP/IP server as a peer and waits until they left.
    static void SendOverTcpIp(const QByteArray& Lines) {
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, TcpPort);
        ASSERT_TRUE(peer.waitForConnected(5000));
        peer.write(Lines);
        ASSERT_TRUE(WaitFor([&] { return peer.bytesToWrite() == 0; }, 10000));
        // The connection stays until the program has read what it sent.
        WaitFor([&] { return peer.state() != QAbstractSocket::ConnectedState; }, 500);
    }
    static int LogCount(const QString& Text) { return int(Program->LogText().count(Text)); }

    static test::TProgramProcess* Program;
    static QString StartError;
    static uint16_t WebPort, TcpPort, ShowNetPort;
};

test::TProgramProcess* ProgramFloodTest::Program = nullptr;
QString ProgramFloodTest::StartError;
uint16_t ProgramFloodTest::WebPort = 0;
uint16_t ProgramFloodTest::TcpPort = 0;
uint16_t ProgramFloodTest::ShowNetPort = 0;

// A browser that sends big texts and then asks for the log again and again
// without reading: each text is logged once and cut, each answer is the
// log's end, and a new one waits until the last has left.
TEST_F(ProgramFloodTest, ABrowserAskingForTheLogOverAndOverGetsItsEndOneAnswerAtATime) {
    TStubbornBrowser browser;
    ASSERT_TRUE(browser.Open(WebPort)) << "no WebSocket";
    TFloodWatch watch(*Program, WebPort);
    const QByteArray big = ".NO_SUCH_COMMAND_" + QByteArray(512 * 1024, 'x');
    for (int i = 0; i < 20; ++i)
        browser.SendText("{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(i) +
                         ",\"method\":\"message\",\"params\":{\"message\":\"" + big + "\"}}");
    for (int i = 0; i < 300; ++i)
        browser.SendText("{\"jsonrpc\":\"2.0\",\"method\":\"message\",\"params\":{\"message\":\".Get_Log\"}}");
    ASSERT_TRUE(WaitFor([&] { return browser.Socket().bytesToWrite() == 0; }, 60000));
    // The last of them has been read once the log says so.
    EXPECT_TRUE(WaitFor([&] { return LogCount(QStringLiteral("Command refused[.Get_Log]")) > 0; }, 30000))
        << Program->LogText().right(3000).toStdString();
    test::RunEventsFor(2000);
    watch.Check(".Get_Log flood");
    EXPECT_GE(LogCount(QStringLiteral("characters)")), 20) << "the big texts were not cut in the log";
}

// Half-sent requests and WebSockets by the dozen: each peer address gets
// only its share of the connections, WebSockets theirs, a request must
// come whole within the header time-out, and the page stays reachable for
// others all the while.
TEST_F(ProgramFloodTest, HalfSentRequestsAndFullWebSocketSlotsLeaveThePageReachable) {
    TFloodWatch watch(*Program, WebPort);
    std::vector<std::unique_ptr<QTcpSocket>> halfSent;
    for (int i = 0; i < 64; ++i) {
        halfSent.push_back(ConnectFrom(QStringLiteral("127.0.0.2"), WebPort));
        halfSent.back()->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(WebPort) + "\r\nX-Wait: ");
    }
    std::vector<std::unique_ptr<TStubbornBrowser>> sockets;
    int upgraded = 0;
    for (int i = 0; i < 64; ++i) {
        sockets.push_back(std::make_unique<TStubbornBrowser>());
        upgraded += sockets.back()->Open(WebPort, QStringLiteral("127.0.0.3")) ? 1 : 0;
    }
    EXPECT_LT(upgraded, 64) << "every WebSocket was taken: nothing is left for the pages";
    EXPECT_GT(upgraded, 0);
    // The page, asked by a browser that wants the connection closed after
    // it, comes and the connection ends.
    QTcpSocket page;
    page.connectToHost(QHostAddress::LocalHost, WebPort);
    ASSERT_TRUE(page.waitForConnected(5000));
    page.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(WebPort) + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    EXPECT_TRUE(WaitFor(
        [&] {
            answer += page.readAll();
            return page.state() == QAbstractSocket::UnconnectedState;
        },
        10000))
        << "the connection stayed open after \"Connection: close\"";
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
    // The half-sent requests are closed after the header time-out.
    EXPECT_TRUE(WaitFor(
        [&] {
            for (auto& s : halfSent)
                if (s->state() == QAbstractSocket::ConnectedState)
                    return false;
            return true;
        },
        20000))
        << "half-sent requests still hold their connections";
    watch.Check("half-sent requests and WebSockets");
}

// A show-network peer that connects and never says a word leaves no row
// behind for long, and such rows never pile up: 300 of them, each from an
// address of its own.
TEST_F(ProgramFloodTest, SilentShowNetworkPeersLeaveNoRowsBehind) {
    TFloodWatch watch(*Program, WebPort);
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 50; ++i)
            peers.push_back(ConnectFrom(QStringLiteral("127.0.%1.%2").arg(10 + batch).arg(10 + i), ShowNetPort));
        WaitFor(
            [&] {
                for (auto& p : peers)
                    if (p->state() == QAbstractSocket::ConnectingState || p->state() == QAbstractSocket::HostLookupState)
                        return false;
                return true;
            },
            10000);
        test::RunEventsFor(300);
        peers.clear();
    }
    EXPECT_TRUE(WaitFor(
        [&] { return LogCount(QStringLiteral("clients that sent nothing yet")) > 0; }, 10000))
        << "the rows of silent peers were not bounded";
    test::RunEventsFor(1000);
    watch.Check("silent show-network peers");
}

// Remote commands that open files which are not there: a project in the
// root folder (whose tree is not searched) and a sound file (whose dialog
// is not shown): neither stalls the program nor holds the commands after
// them, which the web channel of the playback volume shows.
TEST_F(ProgramFloodTest, RemoteOpensOfMissingFilesNeitherStallNorHoldTheNextCommands) {
    test::TWebChannelWatch browser;
    QString error;
    ASSERT_TRUE(WaitFor([&] { return browser.Open(QStringLiteral("127.0.0.1"), WebPort, {"Vol_Out"}, error); },
                        30000))
        << error.toStdString();
    TFloodWatch watch(*Program, WebPort);
    SendOverTcpIp("/missing_show.KTR_Project_Quovanta_Veldt\r\n"
                  "/nowhere/missing_sound.wav\r\n"
                  ".VOLUME_SET=37\r\n");
    EXPECT_TRUE(WaitFor([&] { return browser.Received(QStringLiteral("Vol_Out"), QStringLiteral("37")); }, 20000))
        << "the command after the missing files did not run\n"
        << Program->LogText().right(3000).toStdString();
    test::RunEventsFor(1000);
    watch.Check("missing files");
    EXPECT_FALSE(Program->LogText().contains(QStringLiteral("Updating searchpath [/proc")));
}

} // namespace programflood
} // namespace marlith
