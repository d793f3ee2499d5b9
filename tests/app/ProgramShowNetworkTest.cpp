// Two programs on one show network: the program started in this process as
// the show server (its server bound to 127.0.0.2, shared editing on) and the
// program's own executable as a display client with an empty download
// folder. The client is watched from outside only: through its web
// server's channels, its log and its download folder.

#include "app/Program.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/KTR_WebServer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "support/ProgramHarness.h"
#include "support/ProgramProcess.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "ui/forms/KTRDialogMessage.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QFileInfo>

#include <cstdlib>

#include <gtest/gtest.h>

namespace marlith {
namespace programshownetwork {

using test::TestHome;
using test::TProgramHarness;
using test::TProgramProcess;
using test::TWebChannelWatch;

constexpr int64_t Second = 10000000; // 100-ns units

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 16-bit stereo tone of Seconds at 44.1 kHz whose samples follow Step.
bool WriteTone(const QString& File, int Seconds, int Step) {
    QByteArray samples(44100 * 4 * Seconds, '\0');
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = char((i * Step) & 0x3F);
    return test::WriteWavFile(File, samples, 2, 44100, 16);
}

// The files below Folder named Name (any depth).
QStringList FilesNamed(const QString& Folder, const QString& Name) {
    QStringList found;
    QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName() == Name)
            found << f;
    }
    return found;
}

class TProgramShowNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = TestHome() + QStringLiteral("/shows/server");
        ASSERT_TRUE(QDir().mkpath(Folder));
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        Media = Harness.Program().MediaManager();
        Server = Harness.Program().ShowNetServer();
        ASSERT_NE(Main, nullptr);
        ASSERT_NE(Media, nullptr);
        ASSERT_NE(Server, nullptr);
    }
    void TearDown() override {
        ClientWeb.Close();
        if (Client) {
            EXPECT_TRUE(Client->Stop()) << "the display client did not end by itself";
        }
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    // The server's settings as the operator sets them in its window.
    void StartServer() {
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->Initialized(); }, 30000));
        const QHostAddress address(QStringLiteral("127.0.0.2"));
        const uint16_t port = test::FreeTcpPorts(address, 3);
        ASSERT_NE(port, 0);
        Server->SetBindAddress(address.toString());
        ASSERT_TRUE(Server->SetPortText(QString::number(port)));
        Server->SetKTRNET_LiveEditing(true);
        Server->SetTrustSelfJoinedClients(true);
        Server->SetEnabled(true);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->CommandPort() == port; }, 1000));
    }

    // The display client: the program's executable in its own home, set to
    // follow the server, with its web server on loopback.
    void StartClient() {
        Client = std::make_unique<TProgramProcess>(QStringLiteral(MARLITH2_EXE), TestHome() + QStringLiteral("/display"));
        Downloads = Client->Home() + QStringLiteral("/downloads");
        ASSERT_TRUE(QDir().mkpath(Downloads));
        ASSERT_TRUE(QDir(Downloads).isEmpty());
        const uint16_t webPort = test::FreeTcpPorts(QHostAddress::LocalHost);
        ASSERT_NE(webPort, 0);
        const QString client = QString::fromLatin1(KTRLANClientSettingsSection);
        const QString web = QString::fromLatin1(KTRWebServerSection);
        QString error;
        ASSERT_TRUE(Client->WriteSettings({{client, QStringLiteral("Enabled"), QStringLiteral("1")},
                                           {client, QStringLiteral("Host"), QStringLiteral("127.0.0.2")},
                                           {client, QStringLiteral("Port"), QString::number(Server->CommandPort())},
                                           {client, QStringLiteral("ClientName"), QStringLiteral("Display 1")},
                                           {QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"),
                                            Downloads},
                                           {web, QStringLiteral("Enabled"), QStringLiteral("1")},
                                           {web, QStringLiteral("Port"), QString::number(webPort)},
                                           {web, QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1")}},
                                          error))
            << error.toStdString();
        ASSERT_TRUE(Client->Start({}, error)) << error.toStdString();
        // Its web server comes up with its first idle passes.
        const QStringList channels{QStringLiteral("ProjectName"), QStringLiteral("ProjectLength"),
                                   QStringLiteral("PlaybackStatus"), QStringLiteral("Playposition_long")};
        bool open = false;
        for (int attempt = 0; attempt < 60 && !open && Client->Running(); ++attempt) {
            open = ClientWeb.Open(QStringLiteral("127.0.0.1"), webPort, channels, error, 2000);
            if (!open)
                TProgramHarness::RunFor(500);
        }
        ASSERT_TRUE(open) << error.toStdString();
    }

    // The operator unlocks the timeline and drops File on the server's wave
    // track at Position.
    void DropClipAt(const QString& File, int64_t Position) {
        TMehrSpurControlView* view = nullptr;
        ASSERT_TRUE(Main->AssignedMehrSpurControl(view));
        auto* timeline = dynamic_cast<TMehrSpurControl*>(view);
        ASSERT_NE(timeline, nullptr);
        if (timeline->SpurBearbeitungsModus() == SBM_Locked) {
            QAction* unlock = Main->Actions().Action(QStringLiteral("Action_EditMode_UnLock"));
            ASSERT_NE(unlock, nullptr);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return unlock->isEnabled(); }, 5000));
            unlock->trigger();
            ASSERT_TRUE(
                TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() != SBM_Locked; }, 5000));
        }
        const QList<TWaveSpurControl*> tracks = Main->findChildren<TWaveSpurControl*>();
        ASSERT_FALSE(tracks.isEmpty());
        TWaveSpurControl* track = tracks.front();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return track->isVisible() && track->width() > 100; }, 10000));
        const int x = track->PositionToPixel(Position, false);
        ASSERT_TRUE(x > 0 && x < track->width()) << x << " outside 0.." << track->width();
        ASSERT_TRUE(TProgramHarness::DropFileOn(track, QPoint(x, track->height() / 2), File));
    }

    bool ClientLogged(const QString& Text) const { return Client && Client->LogText().contains(Text); }
    // The client's log around the show network, for failure messages.
    std::string ClientLogTail() const {
        if (!Client)
            return {};
        // The players' retries of a missing file would hide the rest.
        QStringList lines;
        for (const QString& line : test::SplitCrLfLines(Client->LogText()))
            if (!line.contains(QLatin1String("AudioStreamReader")))
                lines << line;
        if (lines.size() > 80)
            lines = lines.mid(lines.size() - 80);
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    QString Folder, Downloads;
    TProgramHarness Harness;
    TFormMehrspurEditor* Main = nullptr;
    TGlobalMediaManager* Media = nullptr;
    TKTRLANServerEngine* Server = nullptr;
    std::unique_ptr<TProgramProcess> Client;
    TWebChannelWatch ClientWeb;
};

TEST_F(TProgramShowNetworkTest, DisplayClientFetchesAndOpensTheServersShowWithItsClips) {
    // The server's show: two generated clips on a wave track; the project
    // ends a minute after its last clip.
    const QString toneA = Folder + QStringLiteral("/tone A.wav");
    const QString toneB = Folder + QStringLiteral("/tone B.wav");
    ASSERT_TRUE(WriteTone(toneA, 3, 37));
    ASSERT_TRUE(WriteTone(toneB, 2, 11));
    const QString project = Folder + QStringLiteral("/Server Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 63 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(toneA, 0, Second),
                                                   TProgramHarness::WaveClipCommand(toneB, 2 * Second, Second)}));
    QString error;
    ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurProjekt* served = Main->ActiveProjekt();
    ASSERT_NE(served, nullptr);
    // The server gives a client only the files its show uses.
    ASSERT_NE(Media->CommandListManager(), nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QStringList used = Media->CommandListManager()->UsedFilesList();
            return used.contains(toneA) && used.contains(toneB);
        },
        10000))
        << Media->CommandListManager()->UsedFilesList().join(QLatin1Char('|')).toStdString();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartClient());

    // The client fetches the project and its clips into its download
    // folder and opens it.
    const QString bare = QFileInfo(project).completeBaseName();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return ClientWeb.Last(QStringLiteral("ProjectName")).contains(bare); },
                                          90000))
        << ClientWeb.Last(QStringLiteral("ProjectName")).toStdString() << "\n" << ClientLogTail();
    for (const QString& file : {project, toneA, toneB}) {
        const QString name = QFileInfo(file).fileName();
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                const QStringList copies = FilesNamed(Downloads, name);
                return copies.size() == 1 && ReadAll(copies.front()) == ReadAll(file) &&
                       ClientLogged(QStringLiteral(" KB, ") + name);
            },
            30000))
            << name.toStdString() << "\n" << ClientLogTail();
    }
    EXPECT_TRUE(ClientLogged(QStringLiteral("Received OK")));
    EXPECT_TRUE(ClientLogged(QStringLiteral("]...OK")) && !ClientLogged(QStringLiteral("]...FAILED")))
        << ClientLogTail();
    const QString length = Media->PositionToTimeStr(served->ProjektLength(), true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return ClientWeb.Last(QStringLiteral("ProjectLength")) == length; }, 30000))
        << ClientWeb.Last(QStringLiteral("ProjectLength")).toStdString() << " != " << length.toStdString();

    // ".START" on the server starts the client's play, and its position
    // runs on with the server's; ".STOP" stops both.
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    const QString playing = MediaStatusNames(msPlaying);
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msPlaying; }, 10000));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return ClientWeb.Last(QStringLiteral("PlaybackStatus")) == playing; }, 20000))
        << ClientWeb.Last(QStringLiteral("PlaybackStatus")).toStdString() << "\n" << ClientLogTail();
    const size_t positions = ClientWeb.Values(QStringLiteral("Playposition_long")).size();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return ClientWeb.Values(QStringLiteral("Playposition_long")).size() >= positions + 3; }, 10000))
        << ClientWeb.Last(QStringLiteral("Playposition_long")).toStdString();
    // Once it has caught up with the server, the client plays at the
    // server's speed: over ten seconds its position moves on as far as the
    // time its values arrive in, it stays near the server's position and it
    // keeps playing.
    struct TSample {
        int64_t ClientMS = 0, ServerMS = 0, ReceivedNs = 0;
    };
    auto sample = [&](TSample& S) {
        const std::vector<TWebChannelWatch::TValue>& values = ClientWeb.Values(QStringLiteral("Playposition_long"));
        const size_t before = values.size();
        if (!TProgramHarness::RunUntil([&] { return values.size() > before; }, 3000))
            return false;
        S.ServerMS = Media->GetPlayPosition() / 10000;
        S.ReceivedNs = values.back().ReceivedNs;
        return TimeTextToValue(S.ClientMS, 1000, values.back().Text, false);
    };
    TSample first, last;
    bool caughtUp = false;
    for (int attempt = 0; attempt < 100 && !caughtUp; ++attempt) {
        ASSERT_TRUE(sample(first)) << ClientWeb.Last(QStringLiteral("Playposition_long")).toStdString();
        caughtUp = std::llabs(first.ClientMS - first.ServerMS) < 100;
    }
    ASSERT_TRUE(caughtUp) << first.ClientMS << " ms against the server's " << first.ServerMS << " ms\n"
                          << ClientLogTail();
    TProgramHarness::RunFor(10000);
    ASSERT_TRUE(sample(last)) << ClientWeb.Last(QStringLiteral("Playposition_long")).toStdString();
    const double wallMS = double(last.ReceivedNs - first.ReceivedNs) / 1e6;
    ASSERT_GT(wallMS, 9000.0);
    EXPECT_NEAR(double(last.ClientMS - first.ClientMS) / wallMS, 1.0, 0.03)
        << first.ClientMS << " ms .. " << last.ClientMS << " ms in " << wallMS << " ms\n" << ClientLogTail();
    EXPECT_NEAR(double(last.ClientMS), double(last.ServerMS), 200.0) << ClientLogTail();
    EXPECT_EQ(ClientWeb.Last(QStringLiteral("PlaybackStatus")), playing) << ClientLogTail();
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".STOP"), TRemoteCommandOrigin::TCPIPServer));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() != msPlaying; }, 10000));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QString status = ClientWeb.Last(QStringLiteral("PlaybackStatus"));
            return !status.isEmpty() && status != playing;
        },
        20000))
        << ClientWeb.Last(QStringLiteral("PlaybackStatus")).toStdString() << "\n" << ClientLogTail();

    // An edit on the server, a clip dropped at 20 s, reaches the client as
    // its step files: its project grows as the server's does, and the
    // project itself is not fetched again.
    ASSERT_NO_FATAL_FAILURE(DropClipAt(toneB, 20 * Second));
    // The clip lands once the drop has given back the playback lock.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return served->ProjektLength() > 63 * Second; }, 10000))
        << "the dropped clip did not land: the project is " << served->ProjektLength() << " long";
    const QString edited = Media->PositionToTimeStr(served->ProjektLength(), true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return ClientWeb.Last(QStringLiteral("ProjectLength")) == edited; }, 30000))
        << ClientWeb.Last(QStringLiteral("ProjectLength")).toStdString() << " != " << edited.toStdString() << "\n"
        << ClientLogTail();
    EXPECT_EQ(Client->LogText().count(QStringLiteral(" KB, ") + QFileInfo(project).fileName()), 1) << ClientLogTail();

    // Closing the project on the server (its edit not saved) closes it on
    // the client; both programs go on running.
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TFormKTRDialogWithTimeOut*>(QApplication::activeModalWidget())) {
            asked << box->Label_MessageText->text();
            box->Button_NoCancel->click();
        }
    });
    answer.start(50);
    ASSERT_TRUE(Main->Sheet_Close(project));
    answer.stop();
    EXPECT_EQ(asked.size(), 1) << asked.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Main->ActiveProjekt(), nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return ClientLogged(QStringLiteral("Closing project OK [")) &&
                   !ClientWeb.Last(QStringLiteral("ProjectName")).contains(bare);
        },
        30000))
        << ClientWeb.Last(QStringLiteral("ProjectName")).toStdString() << "\n" << ClientLogTail();
    EXPECT_TRUE(Client->Running());
}

} // namespace programshownetwork
} // namespace marlith
