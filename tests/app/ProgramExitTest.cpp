// The program's own executable ended while it works: its show playing (a
// wave clip on the mixer, a video clip on the output), or connected to a show
// server as its display client. Each way the system, a terminal or a peer
// ends it runs the ordered shutdown to its last line, and the program ends
// by itself with exit code 0: no crash, no hang, no sanitizer report (the
// started process's end is checked when it goes).

#include "control/ZRL_RemoteCommands_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/ScriptedShowServer.h"
#include "support/MediaClips.h"
#include "support/ProgramHarness.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace marlith {
namespace programexit {

using test::TProgramHarness;
using test::TProgramProcess;
using test::WaitFor;

constexpr int64_t Second = 10000000; // 100-ns units

// How the program is ended.
enum class TEnd { Sigterm, Sigint, PeersShutdownCommand };

struct TExitCase {
    const char* Name;
    TEnd End;
    // What the log says first when the program takes the end.
    const char* Taken;
};

class TProgramExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = test::TestHome() + QStringLiteral("/shows/exit");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }

    // A show of a wave clip on address 0 and a video clip with its sound on
    // the object at address 1, both from the start for a minute.
    QString WriteShow() {
        const int rate = 44100;
        QByteArray tone(rate * 4 * 20, Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(tone.data());
        for (int f = 0; f < rate * 20; ++f)
            s[2 * f] = s[2 * f + 1] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440.0 * f / rate)));
        const QString wave = Folder + QStringLiteral("/tone.wav");
        EXPECT_TRUE(test::WriteWavFile(wave, tone, 2, rate, 16));
        const QString clip = Folder + QStringLiteral("/clip.mkv");
        test::TClipRecipe recipe;
        recipe.Frames = 20 * 25;
        QString error;
        EXPECT_TRUE(test::MakeMediaClip(clip, recipe, &error)) << error.toStdString();
        const QString project = Folder + QStringLiteral("/Exit.KTR_Project_Quovanta_Veldt");
        const QStringList video = {QStringLiteral("Type=13"),
                                   QStringLiteral("CommandGUID=41"),
                                   QStringLiteral("Address=1"),
                                   QStringLiteral("StartTime=0"),
                                   QStringLiteral("Duration=%1").arg(60 * Second),
                                   QStringLiteral("PreloadTime=0"),
                                   QStringLiteral("StreamVideo=1"),
                                   QStringLiteral("StreamAudio=1"),
                                   QStringLiteral("VideoPlayback_0=1"),
                                   QStringLiteral("SMOD_SourceType=0"),
                                   QStringLiteral("SMOD_SourceFile=") + clip,
                                   // The object's device, as a project stores it: on.
                                   QStringLiteral("[Quovanta_ObjectDevice_1]"),
                                   QStringLiteral("Enabled=1")};
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(
            project, 120 * Second,
            {{QStringLiteral("TWaveSpurControl"), 60, 0}, {QStringLiteral("TQuovantaObjectSpurControl"), 80, 1}},
            {TProgramHarness::WaveClipCommand(wave, 0, 60 * Second, 0), video}));
        return project;
    }

    // Waits until the program ended by itself: true when it did within the
    // time and with exit code 0.
    static bool EndedCleanly(TProgramProcess& Program) {
        if (!WaitFor([&] { return !Program.Running(); }, 90000))
            return false;
        return Program.ExitCode() == 0;
    }

    // The ordered shutdown ran to its last line.
    static void ExpectOrderedShutdown(const QString& Log, const char* Taken) {
        const qsizetype taken = Log.indexOf(QLatin1String(Taken));
        ASSERT_GE(taken, 0) << "missing: " << Taken << "\n" << Log.right(4000).toStdString();
        const qsizetype closed = Log.indexOf(QStringLiteral("Shutting down... (Closing opened projects)...DONE"), taken);
        EXPECT_GE(closed, 0) << Log.right(4000).toStdString();
        EXPECT_GE(Log.indexOf(QStringLiteral("Last entry - EXIT!!!"), closed), 0) << Log.right(4000).toStdString();
    }

    static void End(TProgramProcess& Program, TEnd How, QTcpSocket& Peer) {
        switch (How) {
        case TEnd::Sigterm:
            ASSERT_EQ(::kill(pid_t(Program.ProcessId()), SIGTERM), 0);
            break;
        case TEnd::Sigint:
            ASSERT_EQ(::kill(pid_t(Program.ProcessId()), SIGINT), 0);
            break;
        case TEnd::PeersShutdownCommand:
            Peer.write(".FORCED_SHUTDOWN_PROGRAM\n");
            ASSERT_TRUE(Peer.waitForBytesWritten(5000));
            break;
        }
    }

    QString Folder;
};

// The show plays (the TCP/IP peer's start) when the program is ended.
TEST_F(TProgramExitTest, EndedWhileTheShowPlaysItShutsDownAndExitsWithZero) {
    const TExitCase cases[] = {
        {"SIGTERM", TEnd::Sigterm, "SIGTERM received -> Initiating shutdown sequence..."},
        {"SIGINT", TEnd::Sigint, "SIGINT received -> Initiating shutdown sequence..."},
        {"the peer's forced exit command", TEnd::PeersShutdownCommand, "Shutting down... (Closing opened dialogs)..."},
    };
    const QString project = WriteShow();
    for (const TExitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint16_t port = test::FreeTcpPorts(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
        TProgramProcess program(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/exit-playing"));
        QFile::remove(program.Home() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"));
        QString error;
        // The TCP/IP peer may send system commands (the exit among them).
        ASSERT_TRUE(program.WriteSettings({{QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), QString::number(port)},
                                           {QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), QStringLiteral("1")},
                                           {QLatin1String(RemoteCommandsSettingsSection),
                                            QLatin1String(RemoteCommandsAllowSystemKeyPrefix) +
                                                RemoteCommandOriginName(TRemoteCommandOrigin::TCPIPServer),
                                            QStringLiteral("1")}},
                                          error))
            << error.toStdString();
        ASSERT_TRUE(program.Start({project}, error)) << error.toStdString();
        const QString activated = QStringLiteral("Activating project [") + project + QStringLiteral("]...OK");
        ASSERT_TRUE(WaitFor([&] { return program.LogText().contains(activated); }, 90000))
            << program.LogText().right(4000).toStdString();
        QTcpSocket peer;
        ASSERT_TRUE(test::ConnectToProgramServer(peer, port))
            << "the program's TCP/IP server does not listen on port " << port;
        const qsizetype before = program.LogText().size();
        peer.write(".START\n");
        ASSERT_TRUE(peer.waitForBytesWritten(5000));
        ASSERT_TRUE(WaitFor([&] { return program.LogText().mid(before).contains(QStringLiteral("Set playback status[Playing]")); },
                            30000))
            << program.LogText().right(4000).toStdString();
        // A second of the show, its players running.
        const qsizetype playing = program.LogText().size();
        WaitFor([&] { return false; }, 1000);
        ASSERT_NO_FATAL_FAILURE(End(program, c.End, peer));
        EXPECT_TRUE(EndedCleanly(program)) << "exit code " << program.ExitCode() << "\n"
                                           << program.LogText().right(4000).toStdString();
        ExpectOrderedShutdown(program.LogText().mid(playing), c.Taken);
    }
}

// A display client connected to its show server is ended by the system.
TEST_F(TProgramExitTest, EndedWhileConnectedToAShowServerItShutsDownAndExitsWithZero) {
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    server.KeepIdentifying();
    for (const TExitCase& c : {TExitCase{"SIGTERM", TEnd::Sigterm, "SIGTERM received -> Initiating shutdown sequence..."},
                               TExitCase{"SIGINT", TEnd::Sigint, "SIGINT received -> Initiating shutdown sequence..."}}) {
        SCOPED_TRACE(c.Name);
        TProgramProcess program(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/exit-client"));
        QFile::remove(program.Home() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"));
        const QString section = QString::fromLatin1(KTRLANClientSettingsSection);
        QString error;
        ASSERT_TRUE(program.WriteSettings({{section, QStringLiteral("Enabled"), QStringLiteral("1")},
                                           {section, QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                                           {section, QStringLiteral("Port"), QString::number(server.Command.serverPort())},
                                           {section, QStringLiteral("ClientName"), QStringLiteral("Display 1")}},
                                          error))
            << error.toStdString();
        server.Peer = nullptr;
        ASSERT_TRUE(program.Start({}, error)) << error.toStdString();
        ASSERT_TRUE(WaitFor([&] { return server.Peer != nullptr; }, 90000))
            << "the program did not connect\n" << program.LogText().right(4000).toStdString();
        ASSERT_TRUE(WaitFor([&] { return program.LogText().contains(QStringLiteral("Initialize_AfterStartup...OK")); },
                            90000));
        const qsizetype connected = program.LogText().size();
        QTcpSocket unused;
        ASSERT_NO_FATAL_FAILURE(End(program, c.End, unused));
        EXPECT_TRUE(EndedCleanly(program)) << "exit code " << program.ExitCode() << "\n"
                                           << program.LogText().right(4000).toStdString();
        ExpectOrderedShutdown(program.LogText().mid(connected), c.Taken);
    }
}

} // namespace programexit
} // namespace marlith
