// The program started in this process plays a show into the PipeWire null
// sink on the sound card's clock (the default sync mode) while the playback
// rate changes as the speed display sets it. Across each change the show's
// position stays on the sound card's own sample count: it is continuous,
// runs on at the old rate for the sound converted at the old rate that was
// queued at the change, and at the new rate from there, never at a rate of
// its own.

#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ProgramToneShow.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QAction>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace marlith {
namespace programplaybackrate {

using test::TProgramHarness;
using test::ToneShow;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = test::SinkRate;

// The show's position and the frames the sound card played, read together.
struct TSample {
    int64_t Position = 0;
    int64_t Frames = 0;
};

TEST(ProgramPlaybackRate, ThePositionStaysOnTheSoundCardsSampleCountAcrossARateChange) {
    if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "no PipeWire sink (started by the test services)";
    const QString project = ToneShow(QStringLiteral("playbackrate"), 100);
    ASSERT_FALSE(project.isEmpty());

    TProgramHarness harness;
    TGlobalMediaManager* gmm = nullptr;
    TWaveMixer* mixer = nullptr;
    TDirectSoundWavePlayer* player = nullptr;
    TFormMehrspurEditor* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(test::StartToneShowOnPipeWireSink(harness, project, gmm, mixer, player, main));
    QString error;
    TVolumeSpeedHooks& speed = main->VolumeSpeed().Hooks;
    ASSERT_TRUE(speed.SetPlaybackRate);
    TProgramHarness::RunFor(1000);
    ASSERT_EQ(player->SampleRate(), Rate);

    // The show's position and the sound card's count, read within a
    // millisecond of the card's time of each other (a read the test's thread
    // was held up in is left out).
    auto read = [&](TSample& S) {
        const int64_t before = player->DeviceFramesPlayed();
        S.Position = gmm->GetPlayPosition();
        S.Frames = player->DeviceFramesPlayed();
        return before >= 0 && S.Frames - before <= Rate / 1000;
    };
    // The show's time the card plays in Frames at Speed.
    auto showTime = [](double Frames, double Speed) { return Frames * Speed * double(Second) / Rate; };
    // The ring the output keeps queued, in the card's time (ms) at the old
    // rate, with a block more for the frames converted and not yet queued.
    const int32_t ringMS = (player->BlockAnzahl() + 1) * player->BlockSizeMS();

    struct TCase {
        double From, To;
    };
    for (const TCase c : {TCase{0.5, 1.0}, TCase{1.0, 1.5}, TCase{1.0, 2.0}, TCase{2.0, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.From << " -> " << c.To);
        speed.SetPlaybackRate(c.From);
        ASSERT_DOUBLE_EQ(gmm->GetPlaybackRate(), c.From);
        gmm->SetPlayPosition(0);
        main->Actions().Action(QStringLiteral("Action_Playback_Start"))->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
            << "play did not start";
        // The whole ring is converted at the old rate first.
        TProgramHarness::RunFor(ringMS / c.From + 500);
        TSample before, after;
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return read(before); }, 5000));
        speed.SetPlaybackRate(c.To);
        ASSERT_DOUBLE_EQ(gmm->GetPlaybackRate(), c.To);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return read(after); }, 5000));
        std::vector<TSample> samples{after};
        // Until the queued sound has played and the new rate ran a while.
        TProgramHarness::RunFor(ringMS + 1500, [&] {
            if (TSample s; read(s))
                samples.push_back(s);
        });
        main->Actions().Action(QStringLiteral("Action_Playback_Stop"))->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msStopped; }, 5000));
        ASSERT_GT(samples.size(), 50u) << "too few reads";

        // The position rounds the card's count to the program's millisecond
        // between two reads of the card, and the card takes frames a block of
        // its period at a time: five milliseconds of the card at the faster
        // rate (the jumps were of seven to twenty-seven).
        const double tolerance = showTime(5.0 * Rate / 1000, std::max(c.From, c.To));
        // No jump at the change: what the card played meanwhile, at the old rate.
        EXPECT_NEAR(double(after.Position - before.Position), showTime(double(after.Frames - before.Frames), c.From),
                    tolerance)
            << "the position jumped at the change";
        // From the change on: the old rate for the frames queued at the change
        // (Queued, fitted), the new rate after them; no read lies off that.
        int64_t bestQueued = 0;
        double bestOff = std::numeric_limits<double>::max();
        size_t worst = 0, bestWorst = 0;
        const int64_t span = samples.back().Frames - before.Frames;
        for (int64_t queued = 0; queued <= span; queued += Rate / 1000) {
            double off = 0.0;
            for (size_t i = 0; i < samples.size(); ++i) {
                const double played = double(samples[i].Frames - before.Frames);
                const double expected = double(before.Position) + showTime(std::min<double>(played, queued), c.From) +
                                        showTime(std::max<double>(0.0, played - double(queued)), c.To);
                const double d = std::abs(double(samples[i].Position) - expected);
                if (d > off) {
                    off = d;
                    worst = i;
                }
            }
            if (off < bestOff) {
                bestOff = off;
                bestQueued = queued;
                bestWorst = worst;
            }
        }
        EXPECT_LE(bestOff, tolerance) << "the position ran at neither rate: off by " << bestOff / 10000.0
                                      << " ms at read " << bestWorst << " of " << samples.size()
                                      << " (old rate for " << bestQueued * 1000 / Rate << " ms of the card)";
        EXPECT_LE(bestQueued * 1000 / Rate, ringMS / std::min(1.0, c.From)) << "the old rate ran on past the ring";
        EXPECT_LE(bestQueued + Rate, span) << "the new rate was not reached";
    }
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programplaybackrate
} // namespace marlith
