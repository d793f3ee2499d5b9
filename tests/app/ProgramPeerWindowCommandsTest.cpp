// The program's executable on the X display with its TCP/IP server on: a peer
// on 127.0.0.1 moves, sizes, fills the screen with and hides the output
// window by remote commands, read back from the X server as the window's
// geometry and mapping; a peer's request to end the program is refused and
// logged while the program goes on.

#include "support/ProgramProcess.h"
#include "support/TestEnv.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTcpSocket>

#include <functional>
#include <gtest/gtest.h>

namespace marlith {
namespace programpeerwindow {

using test::TestHome;
using test::WaitFor;

// The output window's title; in fullscreen it names the screen mode.
const QString OutputTitle = QStringLiteral("Screen");
const QString FullscreenOutputTitle = QStringLiteral("quovanta fullscreen ");

QString Describe(const QRect& R) {
    return R.isEmpty() ? QStringLiteral("not mapped")
                       : QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

class TProgramPeerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(X.Usable()) << "no X display";
        Port = test::FreeTcpPorts(QHostAddress::LocalHost);
        ASSERT_NE(Port, 0);
        QString error;
        ASSERT_TRUE(Program.WriteSettings(
            {{QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), QString::number(Port)},
             {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), QStringLiteral("1")}},
            error))
            << error.toStdString();
        ASSERT_TRUE(Program.Start({}, error)) << error.toStdString();
        ASSERT_TRUE(WaitFor([&] { return (Window = X.FindWindow(OutputTitle, nullptr)) != 0; }, 60000))
            << "the program shows no output window\n"
            << Program.LogText().toStdString();
        ASSERT_TRUE(WaitFor(
            [&] {
                if (Peer.state() != QAbstractSocket::UnconnectedState)
                    Peer.abort();
                Peer.connectToHost(QHostAddress::LocalHost, Port);
                return Peer.waitForConnected(1000);
            },
            30000))
            << "the program's TCP/IP server does not listen on port " << Port;
    }
    void TearDown() override {
        Peer.abort();
        if (Program.Running()) {
            EXPECT_TRUE(Program.Stop()) << "the program did not end when asked";
        }
    }
    void Send(const char* Command) {
        Peer.write(QByteArray(Command) + '\n');
        ASSERT_TRUE(Peer.waitForBytesWritten(5000)) << Command;
    }
    // The output window's rectangle on the X server; empty while it is not
    // mapped. Looked up by its title again: a window made anew has a new id.
    QRect OutputOnX() {
        QRect r;
        for (const QString& title : {OutputTitle, FullscreenOutputTitle})
            if (const uint32_t w = X.FindWindow(title, &r); w != 0) {
                Window = w;
                return r;
            }
        return {};
    }

    test::TXDisplayInput X;
    test::TProgramProcess Program{QStringLiteral(MARLITH2_EXE), TestHome() + QStringLiteral("/peer-window")};
    QTcpSocket Peer;
    uint16_t Port = 0;
    uint32_t Window = 0;
};

// Each command in order with what the X server then shows of the output
// window; the state one row leaves is where the next one starts.
TEST_F(TProgramPeerWindowTest, APeersScreenCommandsShowInTheOutputWindowsGeometryOnX) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect placed(100, 50, 320, 200);
    const struct {
        const char* Command;
        const char* Expected;
        std::function<bool(const QRect&)> Holds;
    } rows[] = {
        {".SCREEN_SETSIZE=320x200", "320x200", [](const QRect& R) { return R.size() == QSize(320, 200); }},
        {".SCREEN_SETPOSITION=100,50", "at 100,50 320x200", [&](const QRect& R) { return R == placed; }},
        {".FULLSCREEN_ON", "over the whole screen", [&](const QRect& R) { return R == screen; }},
        {".FULLSCREEN_OFF", "back at 100,50 320x200", [&](const QRect& R) { return R == placed; }},
        // One output, no heads of a preset: the window stays as it is.
        {".MULTIHEAD=OFF", "still at 100,50 320x200", [&](const QRect& R) { return R == placed; }},
        {".SCREEN_HIDE=1", "not mapped", [](const QRect& R) { return R.isEmpty(); }},
        {".SCREEN_HIDE=0", "mapped at 100,50 320x200", [&](const QRect& R) { return R == placed; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Command);
        Send(row.Command);
        QRect seen;
        EXPECT_TRUE(WaitFor([&] { return row.Holds(seen = OutputOnX()); }, 10000))
            << "expected " << row.Expected << ", the X server shows " << Describe(seen).toStdString();
    }
    EXPECT_EQ(X.FindWindow(QStringLiteral("Head"), nullptr), 0u)
        << "a head window of a preset is on the screen";
}

// A peer may not end the program: the command is refused with the peer named
// in the log, and the program keeps serving its peers.
TEST_F(TProgramPeerWindowTest, APeersRequestToEndTheProgramIsRefusedAndLogged) {
    Send(".FORCED_SHUTDOWN_PROGRAM");
    EXPECT_TRUE(WaitFor(
        [&] { return Program.LogText().contains(QStringLiteral("Refused system command from")); }, 10000))
        << Program.LogText().right(2000).toStdString();
    // Still there afterwards, and still doing what a peer asks.
    Send(".SCREEN_SETPOSITION=120,70");
    EXPECT_TRUE(WaitFor([&] { return OutputOnX().topLeft() == QPoint(120, 70); }, 10000))
        << "the X server shows " << Describe(OutputOnX()).toStdString();
    EXPECT_TRUE(Program.Running());
}

} // namespace programpeerwindow
} // namespace marlith
