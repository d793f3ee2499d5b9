// What the running program gives the loop players of its video engine: the
// sound of a loop follows the master volume and the colour fade of its
// object (recorded from the PipeWire null sink's monitor), Alt+Up and
// Alt+Down change the loop players' speed, and the media manager's schedule
// learns when a loop ends, so that a jump synced to the loop's end waits for
// it; a show server's triggers start and stop it on a display client, both
// from a scripted server and from the program's own executable serving on
// loopback, which hears the client's answers.

#include "audio/ZRL_AudioStreamReader.h"
#include "control/Control_Commands.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/ScriptedShowServer.h"
#include "ProgramShowNetFixture.h"
#include "support/ProgramFixture.h"
#include "support/ProgramProcess.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"

#include <QHostAddress>
#include <QKeySequence>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace marlith {
namespace programloopplayerhooks {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr double ToneHz = 441;       // whole periods in 50 ms windows
constexpr int32_t Address = 7;

// The median amplitude of a sine of ToneHz over the 50 ms windows of a
// recording (left channel), leaving out its first and last window.
double MedianToneAmplitude(const test::TStereoFrames& Frames) {
    constexpr size_t N = test::SinkRate / 20;
    const double w = 2 * M_PI * ToneHz / test::SinkRate;
    std::vector<double> amplitudes;
    for (size_t at = N; at + 2 * N <= Frames.size(); at += N) {
        double re = 0, im = 0;
        for (size_t n = 0; n < N; ++n) {
            re += Frames[at + n][0] * std::cos(w * double(n));
            im -= Frames[at + n][0] * std::sin(w * double(n));
        }
        amplitudes.push_back(2 * std::hypot(re, im) / double(N));
    }
    if (amplitudes.empty())
        return 0;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2, amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}

class TProgramLoopPlayerHooksTest : public test::TProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TProgramTest::SetUp());
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        Folder = ShowFolder(QStringLiteral("loophooks"));
        Scene = Harness.Program().QuovantaManager();
        ASSERT_NE(Scene, nullptr);
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        Engine = dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get());
        ASSERT_NE(Engine, nullptr);
        // The frame loop runs the loop players' update pass; stopped, at
        // the highest stopped-mode rate.
        Renderer->SetStoppedModeFPS(20);
    }
    void TearDown() override {
        if (Loop) {
            EXPECT_TRUE(Engine->Stop_AV_LoopAndPlaylist_Player(Loop, true, true));
        }
        TProgramTest::TearDown();
    }

    // An endless loop of a clip of LoopSeconds that sounds one tone, at
    // Address, started by a trigger once its players are ready.
    void StartLoop(int LoopSeconds, bool Trigger = true) {
        QString error;
        Clip = Folder + QStringLiteral("/tone%1.mkv").arg(LoopSeconds);
        test::TTwoPartClipRecipe recipe;
        recipe.Frames = 25 * LoopSeconds;
        recipe.FirstHz = recipe.SecondHz = ToneHz;
        ASSERT_TRUE(test::MakeTwoPartClip(Clip, recipe, &error)) << error.toStdString();
        Media.SetSourceName(Clip);
        Media.SetVideoSourceIndex(0);
        Media.SetAudioSourceIndex(0);
        Media.SetStartPos(0);
        Media.SetEndPos(600 * Second);
        Media.SetUnLoadPos(600 * Second);
        Media.UseLiveClock = true;
        Media.Loop_NumLoops = -1;
        Media.Loop_CrossfadeTime = 0;
        Media.Start_TriggeredByCommand = true;
        Media.VideoMultibufferEnginge_UseGlobalSettings = false;
        Media.VideoMultibufferEnginge_ON = false;
        Media.CheckForUpdate();
        Loop = Engine->Start_AV_LoopAndPlaylist_Player(&Media, {}, Address, nullptr, false, QString());
        ASSERT_NE(Loop, nullptr);
        ASSERT_NE(Reader(0), nullptr) << "the program gave the loop player no sound";
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return Loop->VideoPlayer(0) && Loop->VideoPlayer(1) && Loop->VideoPlayer(0)->Ready() &&
                       Loop->VideoPlayer(1)->Ready() && Reader(0)->Reader().Loaded() && Reader(1)->Reader().Loaded();
            },
            30000))
            << "the loop player's players did not get ready";
        if (!Trigger)
            return;
        ASSERT_TRUE(Engine->TriggerStartForPlayerAtAddress(Address, LiveClockNow(), 0, false));
    }
    int64_t LiveClockNow() const {
        TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
        EXPECT_NE(clock, nullptr);
        return clock ? clock->GetPosition() : 0;
    }
    TZRL_LoopAudioStreamReader* Reader(int I) const {
        return dynamic_cast<TZRL_LoopAudioStreamReader*>(Loop->FAudioPlayers[I].get());
    }
    // The volume of the reader that plays (the loop's active player's; the
    // other one waits at its start, at whatever volume it had).
    double ReaderVolume() const {
        return Reader(Loop->State().ActivePlayerIndex & 1)->Reader().GetManualControl_Volume();
    }
    // Waits until the readers play at Volume, then records the sink for
    // 1.5 s at a time until two recordings in a row hear the tone alike
    // (at most five): the tone's amplitude. A program whose cores other
    // processes keep busy (a loaded machine, right after the loop started)
    // delivers its sound late, and the sink plays silence in between; the
    // tone's level is the one it keeps once it plays steadily.
    double AmplitudeAt(double Volume, const char* What) {
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return std::abs(ReaderVolume() - Volume) < 0.01; }, 10000))
            << What << ": the loop plays at " << ReaderVolume() << ", not " << Volume;
        double last = -1;
        for (int i = 0; i < 5; ++i) {
            test::TSinkRecorder recorder;
            QString error;
            EXPECT_TRUE(recorder.Start(Folder + QStringLiteral("/played.wav"), error)) << error.toStdString();
            TProgramHarness::RunFor(1500);
            const test::TStereoFrames played = recorder.Stop(error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            const double amplitude = MedianToneAmplitude(played);
            if (last >= 0 && std::abs(amplitude - last) <= 0.02 * std::max(amplitude, last))
                return amplitude;
            last = amplitude;
        }
        ADD_FAILURE() << What << ": the tone was not heard at a steady level (last " << last << ")";
        return last;
    }

    QString Folder, Clip;
    TQuovantaManager* Scene = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobal_VideoObjectsManager* Engine = nullptr;
    TZRL_StreamingMediaDataObject Media;
    TZRL_AV_LoopAndPlaylist_Player* Loop = nullptr;
};

TEST_F(TProgramLoopPlayerHooksTest, LoopSoundFollowsMasterVolumeAndObjectFade) {
    // The object at the loop's address shows a picture; its colour is full.
    const QString picture = TProgramHarness::PlainPicture(Folder + QStringLiteral("/p.png"), qRgba(90, 90, 90, 255));
    ASSERT_FALSE(picture.isEmpty());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(Folder + QStringLiteral("/Loop.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(picture, Address, 61, 0, 60 * Second)},
                                     commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetVolume(100);
    gmm->SetPlayPosition(Second);
    ASSERT_NO_FATAL_FAILURE(StartLoop(20));

    const double full = AmplitudeAt(1.0, "full volume");
    ASSERT_GT(full, 0.05) << "the loop was not heard";

    gmm->SetVolume(50);
    EXPECT_NEAR(AmplitudeAt(0.5, "half master volume") / full, 0.5, 0.08);
    gmm->SetVolume(100);

    // A colour fade of the object to a quarter (its brightest channel)
    // takes the loop's sound down with it.
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TQuovantaObjectFadeColorRGBCommand>(commands, Address, 0, 0, {0.1f, 0.25f, 0.2f});
        CommandsEdited(commands);
    }
    EXPECT_NEAR(AmplitudeAt(0.25, "object faded to a quarter") / full, 0.25, 0.06);
}

TEST_F(TProgramLoopPlayerHooksTest, SpeedKeysAndLoopEndReachTheLoopPlayers) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(Folder + QStringLiteral("/Jump.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {}, commands));
    ASSERT_NO_FATAL_FAILURE(StartLoop(4));

    // Alt+Up and Alt+Down, as the main window binds them, change the loop's
    // rate by a tenth.
    struct TKey {
        const char* Action;
        const char* Keys;
        double Rate;
    };
    for (const TKey& k : {TKey{"Action_SpeedINC_AV_LoopePlayer", "Alt+Up", 1.1},
                          TKey{"Action_SpeedINC_AV_LoopePlayer", "Alt+Up", 1.2},
                          TKey{"Action_SpeedDEC_AV_LoopePlayer", "Alt+Down", 1.1}}) {
        QAction* action = Main->Actions().Action(QLatin1String(k.Action));
        ASSERT_NE(action, nullptr) << k.Action;
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(k.Keys))) << k.Action;
        action->trigger();
        EXPECT_NEAR(Loop->PlaybackRate(), k.Rate, 1e-9) << k.Action;
    }
    Main->Actions().Action(QStringLiteral("Action_SpeedDEC_AV_LoopePlayer"))->trigger();
    ASSERT_NEAR(Loop->PlaybackRate(), 1.0, 1e-9);

    // The media manager's host knows the loop's next end at its address and
    // none elsewhere.
    TMediaManagerHost& host = MediaManagerHost();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return host.CalcTimeUntilNextLoopVideoEndsMS(Address) > 0; }, 10000))
        << "no loop end in view";
    const int64_t now = ProgramClockMS();
    const int64_t end = host.CalcTimeUntilNextLoopVideoEndsMS(Address);
    EXPECT_GT(end, now);
    EXPECT_LE(end, now + 4000);
    EXPECT_EQ(host.LoopVideoStreamEndPosition(Address), Media.EndPos());
    EXPECT_EQ(host.CalcTimeUntilNextLoopVideoEndsMS(Address + 1), 0);
    EXPECT_EQ(host.LoopVideoStreamEndPosition(Address + 1), -1);

    // A jump of the playing show synced to the loop's end waits for it,
    // then lands and plays on.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm->MehrSpurProjekt(), nullptr);
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    gmm->SetOnGotoFrom_SyncToVideoEnd(true);
    gmm->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(Address);
    const int64_t target = 30 * Second;
    const int64_t asked = ProgramClockMS();
    ASSERT_TRUE(gmm->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(target)) << "the jump did not wait for the loop";
    const int64_t due = gmm->NextStartPlaybackTime();
    EXPECT_GT(due, asked);
    EXPECT_LE(due, asked + 4000);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return gmm->Status() == msPlaying && gmm->GetPlayPosition() >= target; }, 10000))
        << "the show did not jump at the loop's end";
    EXPECT_GE(ProgramClockMS(), due);
    gmm->SetStatus(msStopped);
}

// "Goto next control command" while the jumps wait for the loop's end: the
// jump lands at the loop's end, and the marker it went to runs its
// on-jump-here text then, as it does on a jump that does not wait.
TEST_F(TProgramLoopPlayerHooksTest, AJumpThatWaitedForTheLoopsEndRunsTheMarkersJumpHereText) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(Folder + QStringLiteral("/JumpHere.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 40},
                                      {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {}, commands));
    const int64_t target = 30 * Second;
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        auto* marker = NewCommand<TControlCommand>(commands);
        marker->SetAddress(0);
        marker->SetStartZeit(target);
        marker->SetOnJumpHereExecuteCommand(QStringLiteral(".VOLUME_SET=37"));
    }
    CommandsEdited(commands);
    ASSERT_NO_FATAL_FAILURE(StartLoop(4));
    TMediaManagerHost& host = MediaManagerHost();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return host.CalcTimeUntilNextLoopVideoEndsMS(Address) > 0; }, 10000))
        << "no loop end in view";

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetVolume(80);
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    gmm->SetOnGotoFrom_SyncToVideoEnd(true);
    gmm->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(Address);
    QAction* next = Main->Actions().Action(QStringLiteral("Action_Goto_NextControlCommand"));
    ASSERT_NE(next, nullptr);
    next->trigger();
    ASSERT_GT(gmm->NextStartPlaybackTime(), 0) << "the jump did not wait for the loop's end";
    EXPECT_EQ(gmm->GetVolume(), 80) << "the text ran before the jump landed";
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return gmm->Status() == msPlaying && gmm->GetPlayPosition() >= target; }, 10000))
        << "the show did not jump at the loop's end";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetVolume() == 37; }, 5000))
        << "the marker's on-jump-here text did not run after the jump";
    gmm->SetStatus(msStopped);
    gmm->SetVolume(100);
}

// As a display client of a show server, the program starts its loop player
// on the server's trigger and answers that it did, and stops it on the
// server's stop, telling the server that the triggered entry ended.
TEST_F(TProgramLoopPlayerHooksTest, AServersTriggersStartAndStopTheLoopAndAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(StartLoop(4, false));
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);
    ASSERT_FALSE(Loop->State().IsPlaying);

    server.SendText(QStringLiteral("^SendLiveStreamTriggerStart=%1;%2;0;5;2").arg(Address).arg(LiveClockNow()) +
                    KTRNETEndTag());
    const QString begun = QStringLiteral("^ClientTriggered_Begin=5;2") + KTRNETEndTag();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Loop->State().IsPlaying && server.Requests.contains(begun); },
                                          10000))
        << "playing " << Loop->State().IsPlaying << ", the server got: "
        << server.Requests.join(QStringLiteral(" | ")).toStdString();

    server.SendText(QStringLiteral("^SendLiveStreamTriggerStop=%1;%2;0").arg(Address).arg(LiveClockNow()) +
                    KTRNETEndTag());
    const QString ended = QStringLiteral("^ClientTriggered_End=5;2") + KTRNETEndTag();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !Loop->State().IsPlaying && server.Requests.contains(ended); },
                                          10000))
        << "playing " << Loop->State().IsPlaying << ", the server got: "
        << server.Requests.join(QStringLiteral(" | ")).toStdString();
}

// The program's own executable as the show server on 127.0.0.2 and the
// program in this process as its display client: a live-stream sender (a
// third peer of the server) triggers the loop's start and stop, the server
// passes both on to the client, the client's loop player follows them, and
// the server logs the client's answers for the triggered entry.
TEST_F(TProgramLoopPlayerHooksTest, ARunningServerPassesOnTriggersAndHearsTheClientsAnswers) {
    ASSERT_NO_FATAL_FAILURE(StartLoop(4, false));
    const QHostAddress address(QStringLiteral("127.0.0.2"));
    const uint16_t port = test::FreeTcpPorts(address, 3);
    ASSERT_NE(port, 0);
    test::TProgramProcess server(QStringLiteral(MARLITH2_EXE),
                                 test::TestHome() + QStringLiteral("/trigger-server"));
    const QString section = QString::fromLatin1(KTRLANServerSettingsSection);
    QString error;
    ASSERT_TRUE(
        server.WriteSettings({{section, QStringLiteral("Enabled"), QStringLiteral("1")},
                              {section, QStringLiteral("BindAddress"), address.toString()},
                              {section, QStringLiteral("Port"), QString::number(port)},
                              {section, QStringLiteral("TrustSelfJoinedClients"), QStringLiteral("1")}},
                             error))
        << error.toStdString();
    ASSERT_TRUE(server.Start({}, error)) << error.toStdString();
    // The show-network lines of both logs, for failure messages.
    const auto netLines = [](const QString& Log) {
        QStringList lines;
        for (const QString& line : test::SplitCrLfLines(Log))
            if (line.contains(QLatin1String("KTR-NET")) || line.contains(QLatin1String("Interactivity")))
                lines << line;
        return lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n'));
    };
    const auto serverLog = [&] {
        return (QStringLiteral("the server's log:\n") + netLines(server.LogText()) +
                QStringLiteral("\nthe client's log:\n") + netLines(test::ReadUtf16File(TProgramHarness::LogFile())))
            .toStdString();
    };

    TKTRLANClientEngine* client = Harness.Program().ShowNetClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->Initialized(); }, 30000));
    client->SetHostText(address.toString());
    client->SetPortText(QString::number(port));
    client->SetClientName(QStringLiteral("Display 1"));
    client->ApplyPort();
    client->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return client->Identified(); }, 90000))
        << "the server did not identify the program\n"
        << serverLog();
    ASSERT_FALSE(Loop->State().IsPlaying);

    // The sender: a peer of the server from a computer of its own
    // (127.0.0.3): the server keeps one row per computer, and a second
    // connection from the client's address would take over the client's
    // row. It times its triggers on the server's live clock, as the client's
    // clock follows that one.
    QTcpSocket sender;
    QByteArray received;
    QObject::connect(&sender, &QTcpSocket::readyRead, [&] { received += sender.readAll(); });
    ASSERT_TRUE(sender.bind(QHostAddress(QStringLiteral("127.0.0.3"))));
    sender.connectToHost(address, port);
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return sender.state() == QAbstractSocket::ConnectedState; }, 10000));
    const auto send = [&](const QString& Text) {
        sender.write(nethelp::TextToUTF16LE(Text + KTRNETEndTag()));
        sender.flush();
    };
    int request = 0;
    // The position of the server's live clock 0 as it answers the sender;
    // -1 when no answer came.
    const auto serverClock = [&]() -> int64_t {
        const QString asked = QStringLiteral("^Deliver_LiveClockStreamTimes=%1;").arg(++request);
        received.clear();
        send(QStringLiteral("^Request_LiveClockStreamTimes=%1").arg(request));
        QString fields;
        TProgramHarness::RunUntil(
            [&] {
                const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(received.constData()),
                                                        received.size() / 2);
                const qsizetype at = text.indexOf(asked);
                const qsizetype end = at >= 0 ? text.indexOf(KTRNETEndTag(), at) : -1;
                if (end > at)
                    fields = text.mid(at + asked.size(), end - at - asked.size());
                return !fields.isEmpty();
            },
            5000);
        // The clocks' count, then position and rate of each.
        const QStringList f = fields.split(QLatin1Char(';'));
        bool ok = false;
        const int64_t position = f.size() >= 3 && f[0].toInt() >= 1 ? f[1].toLongLong(&ok) : -1;
        return ok ? position : -1;
    };
    // The client takes over the server's clock (the programs started at
    // different times, so their clocks stood apart).
    bool synced = false;
    int64_t apart = 0;
    for (int attempt = 0; attempt < 60 && !synced; ++attempt) {
        const int64_t at = serverClock();
        ASSERT_GE(at, 0) << "the server did not tell its live clock; the sender got: "
                         << QString::fromUtf16(reinterpret_cast<const char16_t*>(received.constData()),
                                               received.size() / 2)
                                .left(600)
                                .toStdString()
                         << "\n"
                         << serverLog();
        apart = LiveClockNow() - at;
        synced = std::llabs(apart) < Second / 2;
        if (!synced)
            TProgramHarness::RunFor(500);
    }
    ASSERT_TRUE(synced) << "the client's live clock stays " << apart / 10000 << " ms off the server's\n"
                        << serverLog();

    // The server names the client in capitals.
    send(QStringLiteral("^SendLiveStreamTriggerStart=%1;%2;0;5;2").arg(Address).arg(serverClock()));
    const QString begun = QStringLiteral("Client[Display 1]: triggered entry began [5;2]");
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return Loop->State().IsPlaying && server.LogText().contains(begun, Qt::CaseInsensitive); }, 20000))
        << "playing " << Loop->State().IsPlaying << "\n"
        << serverLog();

    send(QStringLiteral("^SendLiveStreamTriggerStop=%1;%2;0").arg(Address).arg(serverClock()));
    const QString ended = QStringLiteral("Client[Display 1]: triggered entry ended [5;2]");
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return !Loop->State().IsPlaying && server.LogText().contains(ended, Qt::CaseInsensitive); }, 20000))
        << "playing " << Loop->State().IsPlaying << "\n"
        << serverLog();
    // Each answer came once.
    EXPECT_EQ(server.LogText().count(begun, Qt::CaseInsensitive), 1) << serverLog();
    EXPECT_EQ(server.LogText().count(ended, Qt::CaseInsensitive), 1) << serverLog();

    sender.disconnectFromHost();
    client->SetEnabled(false);
    EXPECT_TRUE(server.Stop()) << "the server did not end by itself\n" << serverLog();
}

} // namespace programloopplayerhooks
} // namespace marlith
