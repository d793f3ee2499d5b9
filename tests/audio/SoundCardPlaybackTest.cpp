// The mixer on a real clocked sink: ALSA device "pipewire" into the PipeWire
// null sink that the test services start.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace marlith {
namespace {

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int64_t BlockMS = 100;

int64_t SteadyMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs Step every 5 ms until Done holds or TimeOutMS passed (the sink plays
// in real time); whether Done held.
bool RunUntil(const std::function<bool()>& Done, const std::function<void()>& Step, int64_t TimeOutMS) {
    const int64_t end = SteadyMS() + TimeOutMS;
    while (SteadyMS() < end) {
        Step();
        if (Done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
}

class SoundCardPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        Manager = std::make_unique<TDirectSoundManager>();
        Manager->SetOutputForm(&Form);
        Manager->CheckInitialization(-1, false);
        for (int32_t i = 0; i < Manager->DirectSoundDevicesCount(); ++i)
            if (Manager->GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") && Manager->GetDevIDisOK(i))
                Device = i;
        if (Device < 0)
            GTEST_SKIP() << "ALSA device \"pipewire\" is not usable";
        Mixer = std::make_unique<TWaveMixer>(Manager.get());
        Mixer->Hooks.MediaStatus = [this] { return Media; };
        Mixer->Hooks.SyncToPCClockNoAudio = [] { return false; };
        Mixer->SetBlockSizeMS(int32_t(BlockMS));
        Mixer->SetBlockAnzahl(4);
        Mixer->SetDevNAMEForWavePlayerNr(0, Manager->GetDirectSoundDeviceDescr(Device).Description);
        Player = static_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
    }
    void TearDown() override {
        if (Mixer)
            Mixer->SetStatus(msStopped);
        Mixer.reset();
        if (Manager)
            Manager->SetOutputForm(nullptr);
    }

    QObject Form;
    std::unique_ptr<TDirectSoundManager> Manager;
    std::unique_ptr<TWaveMixer> Mixer;
    TDirectSoundWavePlayer* Player = nullptr;
    int32_t Device = -1;
    TMediaStatus Media = msStopped;
};

TEST_F(SoundCardPlayback, ThePositionFollowsTheSinkAndGoesOnAfterAJump)
{
    Media = msPlaying;
    Mixer->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_EQ(Player->DevID(), Device);

    // Once it plays: the position grows with the steady clock, never back.
    ASSERT_TRUE(RunUntil([&] { return Mixer->UpdatePlayposition() > Second / 10; }, [] {}, 5000));
    const int64_t p0 = Mixer->UpdatePlayposition();
    const int64_t t0 = SteadyMS();
    int64_t last = p0;
    bool monotonic = true;
    int64_t worstGapFrames = 0;
    const int64_t blockFrames = 44100 * BlockMS / 1000;
    RunUntil([&] { return SteadyMS() - t0 >= 2000; },
             [&] {
                 const int64_t p = Mixer->UpdatePlayposition();
                 monotonic = monotonic && p >= last;
                 last = p;
                 // What the device reports played: written minus queued (a
                 // sample is taken only when no block was written meanwhile).
                 const int64_t before = Player->BytesPrepared();
                 const int64_t delay = Player->Output()->Delay();
                 const int64_t position = Player->PlayPosition();
                 if (delay >= 0 && Player->BytesPrepared() == before)
                     worstGapFrames = std::max(worstGapFrames, std::abs(position - (before / 4 - delay)));
             },
             5000);
    const double playedMS = double(last - p0) / 10000.0;
    const double elapsedMS = double(SteadyMS() - t0);
    EXPECT_TRUE(monotonic);
    EXPECT_LE(worstGapFrames, blockFrames) << "within one block of the frames played";
    // The sink's clock is PipeWire's timer; on a loaded machine it may lag a
    // little: the drift itself is measured in the benchmark.
    EXPECT_GT(playedMS / elapsedMS, 0.8);
    EXPECT_LT(playedMS / elapsedMS, 1.2);
    EXPECT_EQ(Player->NumErrors(), 0) << "no underrun";

    // A jump while playing: stopped, and the idle passes start it there.
    Mixer->SetPlayPosition(5 * Second);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msPlaying; }, [&] { Mixer->IdleAction(0); }, 5000));
    ASSERT_TRUE(RunUntil([&] { return Mixer->UpdatePlayposition() > 5 * Second + Second / 5; }, [] {}, 5000));
    const int64_t after = Mixer->UpdatePlayposition();
    EXPECT_GE(after, 5 * Second);
    EXPECT_LT(after, 7 * Second);
    EXPECT_EQ(Player->NumErrors(), 0);
}

} // namespace
} // namespace marlith
