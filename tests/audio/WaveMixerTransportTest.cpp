/*
 * Drives a TWaveMixer over two stub players and checks how its status, position and playback rate
 * react to requests, idle passes and failures. The mixer reads its clock and the media status
 * through hooks bound to fixture members, so a test changes those members, calls the mixer or runs
 * idle passes, then reads the outcome from the mixer and the stubs. Time moves only when a test
 * adds to the clock, which makes the deadlines and delays exact. The stubs' play positions count
 * frames at 44100 a second from the latest start, while the mixer's positions are in 100-ns units.
 */
#include "audio/WaveMixer.h"

#include "core/CoreLogCapture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace marlith {
namespace {

// Counts device releases, so a test can tell that a failed start gave the devices back. It reports
// two devices, and the fixture assigns device 1 to the second player.
class TCountingSoundManager : public TMediaDirectSoundManager {
public:
    void DeInitializeDirectSound() override { ++Releases; }
    int32_t DirectSoundDevicesCount() const override { return 2; }
    int32_t WavePlayerDevID(int32_t) const override { return 0; }
    int Releases = 0;
};

constexpr int64_t Second = 10000000; // 100-ns units

// A mixer on stub players (A and B used) with the program clock and the
// media manager's status in the test's hands.
class WaveMixerTransport : public ::testing::Test {
protected:
    void SetUp() override { Mixer = MakeMixer(); }
    std::unique_ptr<TWaveMixer> MakeMixer() {
        auto m = std::make_unique<TWaveMixer>(&Manager);
        // The hooks capture the fixture, not copies of its values, so a change to a member shows
        // at the mixer's next call. A mixer made here must not outlive the fixture.
        m->Hooks.NowMS = [this] { return Now.load(); };
        m->Hooks.MediaStatus = [this] { return Media; };
        m->Hooks.SyncToPCClockNoAudio = [this] { return NoAudio; };
        m->Hooks.ApplicationNotReady = [] { return false; };
        m->SetDevIDForWavePlayerNr(1, 1);
        // The factor above zero brings the second player into use; the test of a player alone sets
        // it to 0.0 to leave that player out.
        m->SetVolumeFactorForWavePlayerNr(1, 1.0);
        return m;
    }
    // Looks the player up on each call, so it stays valid after a test replaces Mixer; a pointer
    // kept across that replacement would dangle. The cast is unchecked and relies on the players
    // being stubs.
    TWavePlayerStub* Stub(int n) const { return static_cast<TWavePlayerStub*>(Mixer->GetWavePlayer(n)); }
    // Each pass sees the time before its own 100 ms are added: Idle(3) from time t runs passes at
    // t, t+100 and t+200 and leaves the clock at t+300.
    void Idle(int Passes) {
        for (int i = 0; i < Passes; ++i) {
            Mixer->IdleAction(Now);
            Now += 100;
        }
    }

    TCountingSoundManager Manager;
    // Atomic because the last test advances it through Idle while a second thread is calling into
    // the mixer.
    std::atomic<int64_t> Now{100000};
    TMediaStatus Media = msStopped;
    bool NoAudio = false;
    // Declared last so that it is destroyed first, while the manager and the members its hooks
    // read still exist.
    std::unique_ptr<TWaveMixer> Mixer;
};

TEST_F(WaveMixerTransport, PlayingTwiceDoesNothingTheSecondTime)
{
    int waits = 0;
    Stub(0)->WaitHook = [&](int32_t) { ++waits; };
    Mixer->SetStatus(msPlaying);
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_EQ(Stub(0)->Status(), msPlaying);
    EXPECT_EQ(Stub(1)->Status(), msPlaying);
    EXPECT_EQ(waits, 1);
    Mixer->SetStatus(msPlaying);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
}

TEST_F(WaveMixerTransport, AllPlayersShareOneFiveSecondDeadline)
{
    std::vector<int32_t> timeOuts;
    for (int n : {0, 1})
        Stub(n)->WaitHook = [&](int32_t TimeOut) {
            timeOuts.push_back(TimeOut);
            Now += 3000; // this player took three seconds
        };
    Mixer->SetStatus(msPlaying);
    ASSERT_EQ(timeOuts.size(), 2u);
    EXPECT_EQ(timeOuts[0], 5000);
    // The second wait gets what the first left over: 5000 - 3000 = 2000 ms.
    EXPECT_EQ(timeOuts[1], 2000);
}

TEST_F(WaveMixerTransport, AJumpWhilePlayingStopsAndTheIdlePassesRestartThere)
{
    // The idle passes follow this status, so without it they would not start the mixer again after
    // the jump.
    Media = msPlaying;
    Mixer->SetStatus(msPlaying);
    Stub(0)->FakePlayPosition = 44100;
    EXPECT_EQ(Mixer->GetPlayPosition(), Second);
    Mixer->SetPlayPosition(5 * Second);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    EXPECT_EQ(Stub(0)->Status(), msStopped);
    EXPECT_EQ(Stub(0)->FullPreparations, 1);
    Idle(3);
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_EQ(Mixer->GetPlayPosition(), 5 * Second);
    Stub(0)->FakePlayPosition = 22050;
    // The 22050 frames since the restart add half a second to the new start: 50000000 + 5000000 =
    // 55000000.
    EXPECT_EQ(Mixer->UpdatePlayposition(), 5 * Second + Second / 2);
}

// A paused player holds blocks mixed ahead, which play sounds first: a
// track muted or unmuted meanwhile has them mixed again; while playing the
// next blocks follow the change on their own.
TEST_F(WaveMixerTransport, AMuteChangedWhilePausedHasTheBlocksAheadMixedAgain)
{
    Media = msPaused;
    Mixer->SetStatus(msPaused);
    ASSERT_EQ(Stub(0)->Status(), msPaused);
    ASSERT_TRUE(Stub(0)->Initialized());
    // The test toggles relative to the state it finds, so it does not depend on a new mixer's
    // default.
    const bool muted = Mixer->GetMutedForAddress(2);
    const int32_t before = Stub(0)->FullPreparations;
    Mixer->SetMutedForAddress(2, !muted);
    EXPECT_EQ(Stub(0)->FullPreparations, before + 1);
    Mixer->SetMutedForAddress(2, !muted); // no change
    EXPECT_EQ(Stub(0)->FullPreparations, before + 1);
    Mixer->SetMutedForAddress(2, muted);
    EXPECT_EQ(Stub(0)->FullPreparations, before + 2);

    Media = msPlaying;
    Mixer->SetStatus(msPlaying);
    // Taken after the start, so any preparation the start itself does is not counted against the
    // mute.
    const int32_t playing = Stub(0)->FullPreparations;
    Mixer->SetMutedForAddress(2, !muted);
    EXPECT_EQ(Stub(0)->FullPreparations, playing);
    EXPECT_EQ(Mixer->GetMutedForAddress(2), !muted);
}

TEST_F(WaveMixerTransport, ANegativeRateRestartsBackwardsFromTheCurrentPosition)
{
    Mixer->SetStatus(msPlaying);
    Stub(0)->FakePlayPosition = 2 * 44100;
    Mixer->SetPlaybackRate(-1.0);
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_DOUBLE_EQ(Stub(0)->PlaybackRate(), -1.0);
    EXPECT_EQ(Mixer->GetPlayPosition(), 2 * Second);
    Stub(0)->FakePlayPosition = 44100 / 2;
    // Backwards, the frames played are subtracted from the restart position: 22050 frames are half
    // a second, so 20000000 - 5000000 = 15000000.
    EXPECT_EQ(Mixer->GetPlayPosition(), 2 * Second - Second / 2);
    Mixer->SetPlaybackRate(-2.0); // same direction: no restart
    // A restart would have set the stub's count back to zero, so the unchanged count shows that
    // the player ran on.
    EXPECT_EQ(Stub(0)->FakePlayPosition.load(), 44100 / 2);
}

TEST_F(WaveMixerTransport, AnUnmeetableRateKeepsItStoppedUntilAMeetableOne)
{
    Mixer->SetStatus(msPlaying);
    Mixer->SetPlaybackRate(10.0); // 441 kHz: beyond the devices
    EXPECT_FALSE(Mixer->PlaybackRate_Set_OK());
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    EXPECT_EQ(Mixer->RequestedStatus(), msPlaying);
    Mixer->SetStatus(msPaused);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped) << "only the wanted status changes";
    // The mixer takes up the status requested last, paused, and not the playing it had when the
    // rate was refused.
    Mixer->SetPlaybackRate(2.0);
    EXPECT_TRUE(Mixer->PlaybackRate_Set_OK());
    EXPECT_EQ(Mixer->ActualStatus(), msPaused);
    EXPECT_DOUBLE_EQ(Stub(1)->PlaybackRate(), 2.0);
}

TEST_F(WaveMixerTransport, AFailedStartStopsAndReleasesTheDevices)
{
    test::TLogCapture log;
    Stub(1)->InitializeSucceeds = false;
    Mixer->SetStatus(msPlaying);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    EXPECT_EQ(Stub(0)->Status(), msStopped);
    // Only a lower bound, as the exact number of releases is not part of the rule.
    EXPECT_GE(Manager.Releases, 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("Playback preparation FAILED -> STOP and release sound-devices...")));
    Stub(1)->InitializeSucceeds = true;
    Stub(1)->PlaySucceeds = false;
    // Pausing first gets the preparation done, so that the request to play then fails at the start
    // itself, which logs a different message.
    Mixer->SetStatus(msPaused);
    Mixer->SetStatus(msPlaying);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    EXPECT_TRUE(log.Contains(QStringLiteral("Starting playback failed -> Stop and release devices...")));
}

TEST_F(WaveMixerTransport, TheIdlePassFollowsTheMediaManager)
{
    Media = msPaused;
    Mixer->SetStatus(msStopped);
    Idle(1);
    EXPECT_EQ(Mixer->ActualStatus(), msPaused);
    // A change of the audio while paused: stopped for one second, then paused again.
    Mixer->ForceStreamsUpdate();
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    // These passes run 0 to 800 ms after the change; the next three, at 900, 1000 and 1100 ms,
    // cross the one-second mark.
    Idle(9);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    Idle(3);
    EXPECT_EQ(Mixer->ActualStatus(), msPaused);
    Mixer->ForceStatus_msStopped();
    Idle(1);
    // The first pass after a forced stop leaves it in place; the second follows the media status
    // again.
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    Idle(1);
    EXPECT_EQ(Mixer->ActualStatus(), msPaused);
    NoAudio = true;
    Idle(1);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
}

// Player B against the reference A on two successive comparisons.
TEST_F(WaveMixerTransport, TheSecondPlayerIsKeptInStep)
{
    struct Case {
        // The lead of player B over A in frames at each comparison, negative when B lags. Second
        // is an offset here, not the time constant.
        int64_t First, Second;
        double Rate;
    };
    // A lead seen twice slows B and a lag seen twice speeds it up, by more for larger offsets.
    // Nothing is corrected when the sign flips (15, -15), when the offset is small (5, 5) or when
    // it shows only once (0, 700).
    for (const Case& c : {Case{15, 15, 1.0 / 1.000001}, Case{15, -15, 1.0}, Case{-15, -15, 1.000001},
                          Case{600, 600, 1.0 / 1.05}, Case{-6000, -6000, 1.1}, Case{35, 35, 1.0 / 1.00003},
                          Case{5, 5, 1.0}, Case{0, 700, 1.0}}) {
        // A new mixer for each case, so no corrected rate or earlier comparison carries over.
        Mixer = MakeMixer();
        Mixer->SetStatus(msPlaying);
        Now += 2000;
        Stub(0)->FakePlayPosition = 100000;
        Stub(1)->FakePlayPosition = 100000 + c.First;
        Mixer->UpdatePlayposition();
        Now += 10;
        Stub(1)->FakePlayPosition = 100000 + c.Second;
        Mixer->UpdatePlayposition();
        EXPECT_DOUBLE_EQ(Stub(1)->PlaybackRate(), c.Rate) << c.First << " then " << c.Second;
        EXPECT_DOUBLE_EQ(Stub(0)->PlaybackRate(), 1.0);
    }
}

TEST_F(WaveMixerTransport, APlayerAloneIsNeverCorrectedAndNothingBeforeTwoSeconds)
{
    Mixer->SetStatus(msPlaying);
    Now += 1990;
    Stub(1)->FakePlayPosition = 9000;
    Mixer->UpdatePlayposition();
    // Still only 1995 ms after the start, so even a lead of 9000 frames must have no effect.
    Now += 5;
    Mixer->UpdatePlayposition();
    EXPECT_DOUBLE_EQ(Stub(1)->PlaybackRate(), 1.0) << "the first comparison comes 2 s after a start";

    Mixer = MakeMixer();
    Mixer->SetVolumeFactorForWavePlayerNr(1, 0.0);
    Mixer->SetStatus(msPlaying);
    Stub(0)->SetPlaybackRate(1.0);
    for (int i = 0; i < 5; ++i) {
        Now += 2000;
        // Far fewer than the 88200 frames that two seconds hold at 44.1 kHz: a player alone is not
        // corrected against the clock either.
        Stub(0)->FakePlayPosition += 9000;
        Mixer->UpdatePlayposition();
    }
    EXPECT_DOUBLE_EQ(Stub(0)->PlaybackRate(), 1.0);
}

// Position reads of another thread while the transport changes status,
// position and rate (what the thread sanitizer checks).
TEST_F(WaveMixerTransport, PositionReadsFromAnotherThreadDuringTransportChanges)
{
    Media = msPlaying;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            Mixer->UpdatePlayposition();
            Mixer->GetPlayPosition();
            Mixer->MixPosition();
        }
    });
    for (int i = 0; i < 50; ++i) {
        Mixer->SetStatus(msPlaying);
        Stub(0)->FakePlayPosition += 441;
        Mixer->SetPlayPosition(int64_t(i) * Second);
        Idle(3);
        // The direction flips on every round, starting with backwards at i = 0, so each round also
        // takes the restart path.
        Mixer->SetPlaybackRate(i % 2 ? 1.0 : -1.0);
        Mixer->SetStatus(msPaused);
    }
    stop.store(true);
    // The reader uses Mixer and the local flag by reference, so it has to end before either goes
    // away.
    reader.join();
    // No idle pass follows the last pause, so the playing media status cannot start the mixer
    // again.
    EXPECT_EQ(Mixer->ActualStatus(), msPaused);
}

} // namespace
} // namespace marlith
