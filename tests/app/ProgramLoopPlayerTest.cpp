// A loop player of the running program's video engine on the master live
// clock: a generated clip whose first half sounds a low tone and whose
// second half a high one loops with a crossfade. The program gives the loop
// player its two audio readers and its frame loop drives the loop player's
// update pass; what the readers play into the PipeWire null sink is recorded
// from its monitor: at the loop's end player A's high tone fades into player
// B's low tone.

#include "audio/ZRL_AudioStreamReader.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "support/MediaClips.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace marlith {
namespace programloopplayer {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr double LowHz = 440, HighHz = 1320;
constexpr int32_t Address = 7;

// The amplitude of a sine of Hz in Frames [From, From + N) (left channel).
double ToneAmplitude(const test::TStereoFrames& Frames, size_t From, size_t N, double Hz) {
    const double w = 2 * M_PI * Hz / test::SinkRate;
    double re = 0, im = 0;
    for (size_t n = 0; n < N; ++n) {
        re += Frames[From + n][0] * std::cos(w * double(n));
        im -= Frames[From + n][0] * std::sin(w * double(n));
    }
    return 2 * std::hypot(re, im) / double(N);
}

// The windows of a recording as letters: L low tone alone, H high tone
// alone, M both, '.' neither.
std::string HeardTones(const test::TStereoFrames& Frames) {
    constexpr size_t N = test::SinkRate / 20; // 50 ms, a whole number of periods of both tones
    std::string heard;
    for (size_t at = 0; at + N <= Frames.size(); at += N) {
        const bool low = ToneAmplitude(Frames, at, N, LowHz) > 0.04;
        const bool high = ToneAmplitude(Frames, at, N, HighHz) > 0.04;
        heard += low && high ? 'M' : low ? 'L' : high ? 'H' : '.';
    }
    return heard;
}

// Whether Text holds a run of Between (at least three in a row) with Before
// somewhere ahead of it and After somewhere behind it: a crossfade, not the
// single window that straddles a cut.
bool InOrder(const std::string& Text, char Before, char Between, char After) {
    const size_t run = Text.find(std::string(3, Between));
    return run != std::string::npos && run > 0 && Text.rfind(Before, run - 1) != std::string::npos &&
           Text.find(After, run) != std::string::npos;
}

class TProgramLoopPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        Folder = test::TestHome() + QStringLiteral("/shows/loop");
        ASSERT_TRUE(QDir().mkpath(Folder));
        QString error;
        Clip = Folder + QStringLiteral("/halves.mkv");
        ASSERT_TRUE(test::MakeTwoPartClip(Clip, {}, &error)) << error.toStdString();
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        Engine = dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get());
        ASSERT_NE(Engine, nullptr);
        // The show stays stopped: the frame loop (which runs the loop
        // players' update pass) draws at the stopped-mode rate of the
        // performance settings, here their highest, so that player B starts
        // within a frame of the crossfade.
        Renderer->SetStoppedModeFPS(20);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }

    TProgramHarness Harness;
    QString Folder, Clip;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobal_VideoObjectsManager* Engine = nullptr;
};

TEST_F(TProgramLoopPlayerTest, PlayerAFadesIntoPlayerBInSound) {
    // A 6 s loop with a 1 s crossfade (its pictures go to no texture),
    // started by a trigger once both video players and both audio readers
    // are ready.
    TZRL_StreamingMediaDataObject media;
    media.SetSourceName(Clip);
    media.SetVideoSourceIndex(0);
    media.SetAudioSourceIndex(0);
    media.SetStartPos(0);
    media.SetEndPos(600 * Second);
    media.SetUnLoadPos(600 * Second);
    media.UseLiveClock = true;
    media.Loop_NumLoops = -1;
    media.Loop_CrossfadeTime = Second;
    media.Start_TriggeredByCommand = true;
    media.VideoMultibufferEnginge_UseGlobalSettings = false;
    media.VideoMultibufferEnginge_ON = false;
    media.CheckForUpdate();
    TZRL_AV_LoopAndPlaylist_Player* loop =
        Engine->Start_AV_LoopAndPlaylist_Player(&media, {}, Address, nullptr, false, QString());
    ASSERT_NE(loop, nullptr);
    auto reader = [loop](int I) { return dynamic_cast<TZRL_LoopAudioStreamReader*>(loop->FAudioPlayers[I].get()); };
    ASSERT_NE(reader(0), nullptr) << "the program gave the loop player no sound";
    ASSERT_NE(reader(1), nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return loop->VideoPlayer(0) && loop->VideoPlayer(1) && loop->VideoPlayer(0)->Ready() &&
                   loop->VideoPlayer(1)->Ready() && reader(0)->Reader().Loaded() && reader(1)->Reader().Loaded();
        },
        30000))
        << "the loop player's players did not get ready";

    test::TSinkRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.Start(Folder + QStringLiteral("/played.wav"), error)) << error.toStdString();
    TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(Engine->TriggerStartForPlayerAtAddress(Address, clock->GetPosition(), 0, false));
    TProgramHarness::RunFor(8200);
    const test::TStereoFrames played = recorder.Stop(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(Engine->Stop_AV_LoopAndPlaylist_Player(loop, true, true));

    // Sound: the high tone alone, both tones during the crossfade, then the
    // low tone alone.
    const std::string heard = HeardTones(played);
    EXPECT_TRUE(InOrder(heard, 'H', 'M', 'L')) << "tones over time: " << heard;
}

} // namespace programloopplayer
} // namespace marlith
