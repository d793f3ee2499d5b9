// The program's executable with its web, TCP/IP and show-network servers on
// 127.0.0.1, flooded by peers on loopback. During each flood the program's
// memory stays within 100 MB of where it was, its log grows by less than a
// megabyte, and its main thread answers an HTTP request of another peer in
// time throughout (a probe on a thread of its own asks every 100 ms).

#include "support/FloodPeers.h"
#include "support/ProgramProcess.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace marlith {
namespace programflood {

using test::ConnectFrom;
using test::ProcStatusKiB;
using test::ResetResidentPeak;
using test::ScaledTimeOutMS;
using test::TStubbornBrowser;
using test::TestHome;
using test::THttpPageProbe;
using test::WaitFor;

constexpr int64_t MemoryBoundKiB = 100 * 1024;
constexpr qint64 LogGrowthBoundBytes = 1024 * 1024;

// One flood's bounds, measured from its beginning to its end.
class TFloodWatch {
public:
    TFloodWatch(test::TProgramProcess& Program, uint16_t WebPort) : FProgram(Program), FProbe(WebPort) {
        ResetResidentPeak(Program.ProcessId());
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
        // A stall is what this catches (the floods stalled the main thread
        // for tens of seconds), not the page's speed: the bound is a second,
        // grown with the sanitizer build and the machine's load.
        EXPECT_LT(FProbe.LongestMS(), ScaledTimeOutMS(1000)) << "the main thread did not answer in time";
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
    THttpPageProbe FProbe;
    int64_t FResidentStart = 0;
    qint64 FLogStart = 0;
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
// address of its own. Each peer stays until the program has dealt with it:
// a peer given a row is greeted (the server asks it to identify itself), a
// peer refused one is closed; a peer gone before the program took it up
// would cost no row and prove nothing.
TEST_F(ProgramFloodTest, SilentShowNetworkPeersLeaveNoRowsBehind) {
    TFloodWatch watch(*Program, WebPort);
    int greeted = 0, closed = 0;
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < 50; ++i)
            peers.push_back(ConnectFrom(QStringLiteral("127.0.%1.%2").arg(10 + batch).arg(10 + i), ShowNetPort));
        const auto dealtWith = [](QTcpSocket& P) {
            return P.bytesAvailable() > 0 || P.state() == QAbstractSocket::UnconnectedState;
        };
        EXPECT_TRUE(WaitFor(
            [&] {
                for (auto& p : peers)
                    if (!dealtWith(*p))
                        return false;
                return true;
            },
            20000))
            << "the program neither greeted nor closed every peer of batch " << batch;
        for (auto& p : peers)
            (p->bytesAvailable() > 0 ? greeted : closed) += 1;
        peers.clear();
    }
    // Some were given rows, the rest refused them.
    EXPECT_GT(greeted, 0);
    EXPECT_GT(closed, 0) << "every silent peer was given a row";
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
