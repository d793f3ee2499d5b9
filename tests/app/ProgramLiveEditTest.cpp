// The program started in this process plays a show into the PipeWire null
// sink while the operator edits it: volume points dragged and the clip's
// gains and channel matrix changed from four threads, with a jump of the
// locator in between (a full preparation of the output). No block of the
// show is a drop-out. And when the output's thread is held up past its
// ring, the lost sound is one counted drop-out and the show plays on.

#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_List.h"
#include "ProgramToneShow.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace marlith {
namespace programliveedit {

using test::TProgramHarness;
using test::ToneShow;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = test::SinkRate;

TEST(ProgramLiveEdit, EditsWhilePlayingCauseNoDropOut) {
    if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "no PipeWire sink (started by the test services)";
    const QString project = ToneShow(QStringLiteral("liveedit"), 10, true);
    ASSERT_FALSE(project.isEmpty());

    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    app::TProgram& program = harness.Program();
    TGlobalMediaManager* gmm = program.MediaManager();
    TWaveMixer* mixer = program.WaveMixer();
    ASSERT_NE(gmm, nullptr);
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(harness.PlayOnPipeWireSink(error)) << error.toStdString();
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();

    // Two volume points on the clip's track, made as the timeline makes them.
    TCommandListmanager* commands = gmm->CommandListManager();
    ASSERT_NE(commands, nullptr);
    TWaveVolumeCommand* points[2] = {};
    ASSERT_TRUE(commands->Enter_CS_CommandListManager(true, nullptr, 5000));
    for (int i = 0; i < 2; ++i) {
        points[i] = NewCommand<TWaveVolumeCommand>(commands);
        points[i]->SetAddress(0);
        points[i]->SetStartZeit((i + 1) * Second);
        for (int32_t c = 0; c < 2; ++c)
            points[i]->SetValue(c, 1.0f);
    }
    TCommandList* clips = commands->GetCommandList(TWaveReferenceCommand::Class(), 0, false);
    auto* wave = clips && clips->GetCommandCount() > 0 ? dynamic_cast<TWaveReferenceCommand*>(clips->GetCommand(0))
                                                       : nullptr;
    auto* again = clips && clips->GetCommandCount() > 1 ? dynamic_cast<TWaveReferenceCommand*>(clips->GetCommand(1))
                                                        : nullptr;
    commands->Leave_CS_CommandListManager(true, nullptr);
    ASSERT_NE(wave, nullptr) << "the project's clip";
    ASSERT_NE(again, nullptr) << "the project's second clip";
    TZRL_StreamingMediaDataObject* data = wave->StreamingMediaDataObject();

    TFormMehrspurEditor* main = program.MainWindow();
    ASSERT_NE(main, nullptr);
    // The program settles on the opened project (its idle passes) first.
    TProgramHarness::RunFor(1000);
    gmm->SetPlayPosition(0);
    const int64_t dropsBefore = mixer->DropOuts();
    main->Actions().Action(QStringLiteral("Action_Playback_Start"))->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
        << "play did not start";

    std::atomic<bool> stop{false};
    std::vector<std::thread> editors;
    for (int i = 0; i < 2; ++i)
        editors.emplace_back([&, i] {
            for (int step = 0; !stop.load(); ++step) {
                if (commands->Enter_CS_CommandListManager(true, nullptr, 1000)) {
                    points[i]->SetStartZeit((i + 1) * Second + (step % 50) * Second / 100);
                    points[i]->SetValue(0, float(step % 10) / 10.0f);
                    points[i]->SetValue(1, float(step % 7) / 7.0f);
                    commands->Leave_CS_CommandListManager(true, nullptr);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a drag's mouse moves
            }
        });
    editors.emplace_back([&] {
        for (int step = 0; !stop.load(); ++step) {
            data->SetAudioMasterVolumeForWavePlayerNr(0, float(step % 100) / 100.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    editors.emplace_back([&] {
        for (int step = 0; !stop.load(); ++step) {
            data->SetAudioChannelMixer_Factor(step % 2, (step / 2) % 2, float(step % 5) / 5.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    TProgramHarness::RunFor(1500);
    gmm->SetPlayPosition(Second / 2); // a jump: the output prepares its whole ring again
    TProgramHarness::RunFor(2000);
    stop.store(true);
    for (std::thread& t : editors)
        t.join();
    // The second clip deleted while the first plays: the lists are rebuilt
    // and the used files with them.
    again->DeleteCommand();
    TProgramHarness::RunFor(1000);
    EXPECT_EQ(gmm->Status(), msPlaying);
    main->Actions().Action(QStringLiteral("Action_Playback_Stop"))->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));

    EXPECT_EQ(mixer->DropOuts() - dropsBefore, 0) << "a block of the show was a drop-out";

    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// The output's lines of the program log about lost sound.
std::string LostSoundLines() {
    QStringList lines = test::ReadUtf16File(TProgramHarness::LogFile()).split(QLatin1Char('\n'));
    lines = lines.filter(QRegularExpression(QStringLiteral("DROP-OUT|Soundbuffer")));
    return lines.join(QLatin1Char('\n')).toStdString();
}

TEST(ProgramLiveEdit, AnOutputThreadHeldUpPastItsRingIsOneCountedDropOut) {
    if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "no PipeWire sink (started by the test services)";
    const QString project = ToneShow(QStringLiteral("heldup"), 20);
    ASSERT_FALSE(project.isEmpty());

    TProgramHarness harness;
    TGlobalMediaManager* gmm = nullptr;
    TWaveMixer* mixer = nullptr;
    TDirectSoundWavePlayer* player = nullptr;
    TFormMehrspurEditor* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(test::StartToneShowOnPipeWireSink(harness, project, gmm, mixer, player, main));
    QString error;
    TProgramHarness::RunFor(1000);
    gmm->SetPlayPosition(0);
    main->Actions().Action(QStringLiteral("Action_Playback_Start"))->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
        << "play did not start";
    int64_t last = 0;
    bool backwards = false;
    auto watch = [&] {
        const int64_t p = gmm->GetPlayPosition();
        backwards = backwards || p < last;
        last = std::max(last, p);
    };
    TProgramHarness::RunFor(1500, watch);
    const int64_t drops = mixer->DropOuts();
    const int32_t deviceDrops = player->DeviceDropOuts();
    EXPECT_EQ(drops, 0) << "the show played in step before the hold-up";

    // The thread sleeps past everything its ring holds: the sink runs dry.
    const int32_t ringMS = player->BlockAnzahl() * player->BlockSizeMS();
    player->StallThreadOnceForTest(ringMS + 1000);
    TProgramHarness::RunFor(ringMS + 3000, watch);
    EXPECT_EQ(mixer->DropOuts() - drops, 1) << "the lost sound is one drop-out:\n" << LostSoundLines();
    EXPECT_EQ(player->DeviceDropOuts() - deviceDrops, 1);
    EXPECT_FALSE(backwards) << "the position went back";
    EXPECT_EQ(gmm->Status(), msPlaying) << "the show stopped";
    const int64_t before = gmm->GetPlayPosition();
    TProgramHarness::RunFor(1000, watch);
    EXPECT_GT(gmm->GetPlayPosition(), before + Second / 2) << "the show does not play on";
    EXPECT_EQ(mixer->DropOuts() - drops, 1);

    main->Actions().Action(QStringLiteral("Action_Playback_Stop"))->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programliveedit
} // namespace marlith
