// The status machine, the play position, delayed starts and the playback
// rate, against fakes of the owned managers on the test clock.

#include "core/CoreLogCapture.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/MediaManagerFakes.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

using MediaTransport = MediaManagerTest;

// ---------------------------------------------------------------------------
// The table of status transitions

struct TTransitionCase {
    // Identifies the row in a failure message through SCOPED_TRACE, since all rows share the same
    // assertions.
    const char* Name;
    // Prepares the fakes and the manager before the start status is reached.
    std::function<void(TGlobalMediaManager&, TMediaFakeFactory&)> Setup;
    // The loop can reach msStopped, msPaused and msPlaying as a start. With another value here,
    // the assertion before the request would fail.
    TMediaStatus Start;
    TMediaStatus Request;
    TMediaStatus Expected;
    // The calls to mixer and scene manager made by the request, in order.
    const char* Calls;
};

// Stands in for rows that need no preparation. The loop calls Setup unconditionally, and calling
// an empty std::function throws.
void NoSetup(TGlobalMediaManager&, TMediaFakeFactory&) {}

// Reduces the recorded calls to the status calls of mixer and scene manager, in their order and
// separated by single spaces as in the table. Position calls such as "mixer:at 0" are dropped,
// because they would clutter the expected text. The list "mixer:at 0", "mixer:Paused",
// "quovanta:Paused" becomes "mixer:Paused quovanta:Paused".
QString TransportCallsOf(const QStringList& Calls) {
    QStringList kept;
    for (const QString& c : Calls)
        if (c.startsWith(QLatin1String("mixer:")) && !c.startsWith(QLatin1String("mixer:at")))
            kept.append(c);
        else if (c.startsWith(QLatin1String("quovanta:")))
            kept.append(c);
    return kept.join(QLatin1Char(' '));
}

TEST_F(MediaTransport, StatusTransitionsFollowTheTable) {
    // The failed attempt is still recorded, so the rows using this expect "mixer:Playing" followed
    // by the scene manager being stopped again.
    auto failingMixer = [](TGlobalMediaManager&, TMediaFakeFactory& F) { F.Mixer->FFailStart = true; };
    // Has the same mixer failure as above and differs just in the sync mode, so the different
    // outcome of its row comes from the PC clock.
    auto pcClock = [](TGlobalMediaManager& M, TMediaFakeFactory& F) {
        F.Mixer->FFailStart = true;
        M.SetSyncMode(SyncTo_PCClock);
    };
    auto noAudio = [](TGlobalMediaManager& M, TMediaFakeFactory&) { M.SetSyncToPCClockNoAudio_SELF(true); };
    // Expected differs from Request where a start fails or the request is ignored. An empty call
    // text means that neither mixer nor scene manager got a status call. With audio, the scene
    // manager is set to playing before the mixer, while for pause and stop the mixer goes first.
    const TTransitionCase cases[] = {
        {"stopped to paused", NoSetup, msStopped, msPaused, msPaused, "mixer:Paused quovanta:Paused"},
        {"stopped to playing passes paused", NoSetup, msStopped, msPlaying, msPlaying,
         "mixer:Paused quovanta:Paused quovanta:Playing mixer:Playing"},
        {"a mixer that cannot start leaves the show stopped", failingMixer, msStopped, msPlaying, msStopped,
         "mixer:Paused quovanta:Paused quovanta:Playing mixer:Playing quovanta:Stopped"},
        {"on the PC clock a failing mixer does not stop the show", pcClock, msStopped, msPlaying, msPlaying,
         "mixer:Paused quovanta:Paused quovanta:Playing mixer:Playing"},
        {"without audio the mixer stays stopped", noAudio, msStopped, msPlaying, msPlaying,
         "mixer:Stopped quovanta:Paused mixer:Stopped quovanta:Playing"},
        {"paused to stopped", NoSetup, msPaused, msStopped, msStopped, "mixer:Stopped quovanta:Stopped"},
        {"paused to playing", NoSetup, msPaused, msPlaying, msPlaying, "quovanta:Playing mixer:Playing"},
        {"paused to playing with a failing mixer falls back to stopped", failingMixer, msPaused, msPlaying,
         msStopped, "quovanta:Playing mixer:Playing quovanta:Stopped"},
        {"playing to paused", NoSetup, msPlaying, msPaused, msPaused, "mixer:Paused quovanta:Paused"},
        {"playing to stopped", NoSetup, msPlaying, msStopped, msStopped, "mixer:Stopped quovanta:Stopped"},
        {"stopped to closed does nothing", NoSetup, msStopped, msClosed, msStopped, ""},
        {"stopped to recording does nothing", NoSetup, msStopped, msRecording, msStopped, ""},
        {"the same status again does nothing", NoSetup, msPlaying, msPlaying, msPlaying, ""},
    };
    for (const TTransitionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // gtest calls SetUp once before the body and TearDown once after it. Calling them here in
        // reverse order keeps the pairs balanced and sets the fixture up anew, so no status or
        // waiting start leaks from one row into the next.
        TearDown();
        SetUp();
        Mixer->FFailStart = false;
        // A stopped start needs no request, because the manager is expected to be stopped after
        // SetUp; the assertion below confirms it.
        if (c.Start == msPaused || c.Start == msPlaying)
            Manager->SetStatus(c.Start);
        ASSERT_EQ(Manager->Status(), c.Start);
        // Runs once the start status is reached, so a failing mixer affects the request under test
        // and not the way to the start status.
        c.Setup(*Manager, Factory);
        // Cleared after Setup, so that calls made on the way to the start status or by Setup are
        // not counted as calls of the request.
        Factory.Calls.clear();
        Manager->SetStatus(c.Request);
        EXPECT_EQ(Manager->Status(), c.Expected);
        EXPECT_EQ(TransportCallsOf(Factory.Calls), QString::fromLatin1(c.Calls));
    }
}

TEST_F(MediaTransport, WithoutMixerTheStatusIsClosedAndWithoutProjectNothingHappens) {
    // First half: the mixer exists but the project is gone. The request is ignored and the status
    // reads stopped, not closed.
    Manager->AssignMehrSpurControl(nullptr);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msStopped);

    TearDown();
    // Has to change between TearDown and SetUp, so that the manager is set up with a factory that
    // supplies no mixer.
    Factory.WithMixer = false;
    SetUp();
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msClosed);
}

TEST_F(MediaTransport, EveryChangeIsLoggedTwiceAndAnnouncedOnce) {
    TLogCapture log;
    int announced = 0;
    // Going from stopped to playing passes through paused, yet one announcement is expected for
    // the whole request. If the nested stop were carried out, the final status would be stopped
    // instead of playing.
    Manager->OnStatusChanged = [&](TGlobalMediaManager* Sender) {
        ++announced;
        // A request from inside the announcement is dropped.
        Sender->SetStatus(msStopped);
    };
    // Set to false first, so that the true found below must come from the status change.
    Manager->UseStartSyncOffsetTime.store(false);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(Manager->UseStartSyncOffsetTime.load());
    EXPECT_TRUE(log.Contains(QStringLiteral("KTR Global Media manager|Set playback status[Playing]...")));
    EXPECT_TRUE(log.Contains(QStringLiteral("KTR Global Media manager|Set playback status[Playing]...done")));
    // The callback holds a reference to the local counter, while the manager lives on until
    // TearDown. Without this line, a later status change could write to a variable that no longer
    // exists.
    Manager->OnStatusChanged = nullptr;
}

TEST_F(MediaTransport, RequestsDuringTerminationBecomeStop) {
    // Starts from paused, so that the stop caused by the first request is a visible change.
    Manager->SetStatus(msPaused);
    ApplicationTerminating.store(true);
    for (TMediaStatus request : {msPlaying, msPaused, msRecording})
        Manager->SetStatus(request);
    EXPECT_EQ(Manager->Status(), msStopped);
}

// ---------------------------------------------------------------------------
// Jumps and delayed changes

TEST_F(MediaTransport, AJumpWhilePlayingStopsAndPlaysAgain500msAfterIt) {
    Manager->SetStatus(msPlaying);
    // Positions count in units of 100 ns: 50'000'000 is 5 s, and one millisecond is 10'000. The
    // show stops and all followers get the new position at once; just the restart is delayed.
    Manager->SetPlayPosition(50'000'000);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Mixer->FPosition, 50'000'000);
    EXPECT_EQ(Quovanta->FPosition, 50'000'000);
    EXPECT_EQ(Factory.DVex->FPosition, 50'000'000);
    EXPECT_EQ(Factory.DMX->FPosition, 50'000'000);
    EXPECT_EQ(Timeline.FLocator, 50'000'000);
    EXPECT_EQ(Host.FRememberedPosition, 50'000'000);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), MediaTestClock() + 500);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msPlaying);

    // A second jump within the 500 ms keeps the mode and restarts the wait.
    AdvanceMediaTestClock(300);
    // The show is already stopped by the first jump, so the mode to return to has to come from the
    // waiting change and not from the current status. With the first jump at T, the restart moves
    // from T+500 to T+800.
    Manager->SetPlayPosition(60'000'000);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), MediaTestClock() + 500);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msPlaying);
    EXPECT_EQ(Manager->NextStartPlaybackTime_TimeUntil(), 500);

    // The clock now stands exactly at the due time. The idle pass acts when the time is exceeded,
    // so the start comes at T+801.
    AdvanceMediaTestClock(500);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped) << "not yet 1 ms past the time";
    AdvanceMediaTestClock(1);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying);
    // Time 0 together with mode msStopped is the state in which nothing waits.
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
    EXPECT_EQ(Manager->NextStartPlaybackTime_Mode(), msStopped);
}

TEST_F(MediaTransport, AJumpWhilePausedReturnsToPaused) {
    Manager->SetStatus(msPaused);
    Manager->SetPlayPosition(10'000'000);
    EXPECT_EQ(Manager->Status(), msStopped);
    // 501 ms is the first millisecond at which the delayed change is past its due time of 500 ms.
    AdvanceMediaTestClock(501);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPaused);
}

TEST_F(MediaTransport, AJumpWhileStoppedStartsNothing) {
    Manager->SetPlayPosition(10'000'000);
    // A stopped show has no status to return to, so no due time is set, and the idle pass a second
    // later finds nothing to do.
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
    AdvanceMediaTestClock(1000);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST_F(MediaTransport, NegativePositionsBecomeZero) {
    // Moves away from zero first; otherwise the zero expected below could simply be the initial
    // position.
    Manager->SetPlayPosition(20'000'000);
    Manager->SetPlayPosition(-5);
    EXPECT_EQ(Manager->GetPlayPosition(), 0);
    EXPECT_EQ(Mixer->FPosition, 0);
}

TEST_F(MediaTransport, PlayWhileADelayedChangeWaitsStartsAtOnce) {
    Manager->SetStatus(msPaused);
    Manager->SetPlayPosition(10'000'000);
    ASSERT_GE(Manager->NextStartPlaybackTime(), 1);
    // The waiting change would return to paused. The explicit request wins over it and also clears
    // the due time, so that a later idle pass cannot put the playing show back to paused.
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
}

TEST_F(MediaTransport, AStopCancelsTheDelayedRestartOfAJump) {
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(10'000'000);
    // The status does not change here, but the request must still clear the waiting restart.
    // Returning early for an equal status before doing so would let the show start again at the
    // next idle pass after the delay.
    Manager->SetStatus(msStopped); // already stopped by the jump
    AdvanceMediaTestClock(1000);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
}

TEST_F(MediaTransport, AnEmergencyStopCancelsTheDelayedRestart) {
    // Checked before use: the hook has to be connected for the call below to reach the manager.
    ASSERT_TRUE(Factory.DVex->FOnEmergencyStop);
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(10'000'000);
    Factory.DVex->FOnEmergencyStop();
    AdvanceMediaTestClock(1000);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST_F(MediaTransport, TheDelayedChangeWaitsForABusyRenderer) {
    Manager->SetStatus(msPlaying);
    Manager->SetPlayPosition(10'000'000);
    Quovanta->FBusy = true;
    // Well past the 500 ms delay, so the busy renderer is the one thing that still holds the start
    // back.
    AdvanceMediaTestClock(1000);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
    // A disabled scene manager is not asked.
    Quovanta->FEnabled = false;
    // The renderer is still busy here. The start also shows that the waiting change was kept
    // during the earlier pass, as no new request is made.
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying);
}

TEST_F(MediaTransport, AnIdentifiedNetworkClientNeverDelays) {
    Manager->SetStatus(msPlaying);
    Host.FNetIdentified = true;
    Manager->SetPlayPosition(10'000'000);
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
    // Sets a due time by hand that already lies 100 ms in the past. For an identified client the
    // idle pass must clear it too, not merely avoid creating new ones.
    Manager->SetNextStartPlaybackTime(MediaTestClock() - 100);
    IdlePass();
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
}

TEST_F(MediaTransport, ResetClearsTheDelayAndTheDeferredJump) {
    // The values 123, 5 and 6 are arbitrary; they just have to differ from the cleared state. For
    // the deferred jump that state is -1, because 0 is a valid position.
    Manager->SetNextStartPlaybackTime(123);
    Manager->FNextGotoPosition_PlaybackPosition_From.store(5);
    Manager->FNextGotoPosition_PlaybackPosition_To.store(6);
    Manager->NextStartPlaybackTime_Reset();
    EXPECT_EQ(Manager->NextStartPlaybackTime(), 0);
    EXPECT_EQ(Manager->FNextGotoPosition_PlaybackPosition_From.load(), -1);
    EXPECT_EQ(Manager->FNextGotoPosition_PlaybackPosition_To.load(), -1);
    EXPECT_EQ(Manager->NextStartPlaybackTime_TimeUntil(), 0);
}

// ---------------------------------------------------------------------------
// Waiting for the renderer and for a loop video's end

TEST_F(MediaTransport, AStartWaitsForTheRendererAndTheIdlePassRetriesIt) {
    // Two flags work together: this one asks starts to wait for a ready renderer, and the TryStart
    // flag says that such a start is now pending. The pending start is what the idle pass retries.
    Manager->SetOnContinue_WaitForReady(true);
    Quovanta->FBusy = true;
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_TRUE(Manager->OnContinue_WaitForReady_TryStart());

    // While it waits, the pass skips the fade and the device idle actions.
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(0.5, 100, 0));
    // The fade lasts 100 ms, so at 200 ms a pass that handled it would have finished it. That it
    // is still in progress proves that the passes skipped it.
    AdvanceMediaTestClock(200);
    Factory.Calls.clear();
    IdlePass();
    IdlePass();
    EXPECT_FALSE(Factory.Calls.contains(QStringLiteral("mixer:idle")));
    EXPECT_TRUE(Manager->PlaybackRate_FadeInProgress());
    EXPECT_EQ(Manager->Status(), msStopped);

    Quovanta->FBusy = false;
    // The successful retry clears both flags, so the waiting applies to one start and must be
    // requested again for another.
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Manager->OnContinue_WaitForReady());
    EXPECT_FALSE(Manager->OnContinue_WaitForReady_TryStart());
    // The device idle actions are checked after a further pass, which no longer has a pending
    // start to deal with.
    IdlePass();
    EXPECT_TRUE(Factory.Calls.contains(QStringLiteral("mixer:idle")));
}

TEST_F(MediaTransport, AStopDropsAStartThatWaitsForTheRenderer) {
    Manager->SetOnContinue_WaitForReady(true);
    Quovanta->FBusy = true;
    Manager->SetStatus(msPlaying);
    // The show is already stopped, as the start is still waiting. As with a delayed restart, the
    // stop has to cancel the pending start although the status stays the same.
    Manager->SetStatus(msStopped);
    Quovanta->FBusy = false;
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_FALSE(Manager->OnContinue_WaitForReady_TryStart());
}

TEST_F(MediaTransport, AWaitingStartWithoutProjectStopsWaiting) {
    Manager->SetOnContinue_WaitForReady(true);
    Quovanta->FBusy = true;
    Manager->SetStatus(msPlaying);
    // Removes the project while the start is pending. A start without project cannot succeed, so
    // waiting on would block the device idle actions for good. The first pass gives up the start
    // and the second runs those actions again.
    Manager->AssignMehrSpurControl(nullptr);
    Factory.Calls.clear();
    IdlePass();
    EXPECT_FALSE(Manager->OnContinue_WaitForReady_TryStart());
    IdlePass();
    EXPECT_TRUE(Factory.Calls.contains(QStringLiteral("mixer:idle")));
}

TEST_F(MediaTransport, AStartInStepWithALoopVideoPausesAndPlaysAtItsEnd) {
    Host.FLoopVideoEnd = MediaTestClock() + 2000;
    Manager->SetOnContinue_SyncToVideoEnd(true);
    // Chooses the player whose loop video is asked for its end. The address is passed on to the
    // host and falls back to -1 once the request is used.
    Manager->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(4);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Host.FLoopVideoAskedAddress, 4);
    EXPECT_EQ(Manager->Status(), msPaused);
    // The wait uses the same due time as a jump, here the end of the video instead of 500 ms. The
    // show waits in paused and not in stopped.
    EXPECT_EQ(Manager->NextStartPlaybackTime(), Host.FLoopVideoEnd);
    EXPECT_FALSE(Manager->OnContinue_SyncToVideoEnd());
    EXPECT_EQ(Manager->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), -1);

    AdvanceMediaTestClock(1999);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPaused);
    // 1999 ms is just before the end and 2001 ms is 1 ms after it, the first moment at which the
    // due time counts as exceeded.
    AdvanceMediaTestClock(2);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying) << "the loop video's end starts the show";
}

TEST_F(MediaTransport, AStopWhileWaitingForALoopVideoStaysStopped) {
    Host.FLoopVideoEnd = MediaTestClock() + 2000;
    Manager->SetOnContinue_SyncToVideoEnd(true);
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Manager->Status(), msPaused);
    // Unlike a stop after a jump, this one leaves the paused status and must also clear the due
    // time, or the video's end would start the show.
    Manager->SetStatus(msStopped);
    AdvanceMediaTestClock(3000);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST_F(MediaTransport, WithoutALoopVideoTheStartIsImmediate) {
    // An end time of 0 means that there is no loop video to wait for. The request is used up all
    // the same, so it does not affect a later start.
    Host.FLoopVideoEnd = 0;
    Manager->SetOnContinue_SyncToVideoEnd(true);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Manager->OnContinue_SyncToVideoEnd());
}

// ---------------------------------------------------------------------------
// Play position

TEST_F(MediaTransport, ThePositionFollowsTheSoundCard) {
    Manager->SetStatus(msPlaying);
    // In the default sync mode the mixer supplies the position, so changing the fake's value is
    // enough to move the show.
    Mixer->FPosition = 12'345'678;
    EXPECT_EQ(Manager->GetPlayPosition(), 12'345'678);
    // While the program is inactive the last known position is kept.
    ApplicationInactive.store(true);
    Mixer->FPosition = 99;
    EXPECT_EQ(Manager->GetPlayPosition(), 12'345'678);
}

TEST_F(MediaTransport, WithoutAudioThePositionFollowsThePCClockAtTheRate) {
    Manager->SetSyncToPCClockNoAudio_SELF(true);
    // Jumps before the start, as a jump during playback would stop the show and delay it. From
    // here 1000 ms at rate 1 give 20'000'000, 1000 ms at 0.5 give 25'000'000, and 500 ms at -1
    // lead back to 20'000'000.
    Manager->SetPlayPosition(10'000'000);
    Manager->SetStatus(msPlaying);
    EXPECT_EQ(Mixer->FActual, msStopped);
    AdvanceMediaTestClock(1000);
    EXPECT_EQ(Manager->GetPlayPosition(), 20'000'000);
    // A new rate goes on from where the clock is now.
    Manager->SetPlaybackRate(0.5);
    AdvanceMediaTestClock(1000);
    EXPECT_EQ(Manager->GetPlayPosition(), 25'000'000);
    Manager->SetPlaybackRate(-1.0);
    AdvanceMediaTestClock(500);
    EXPECT_EQ(Manager->GetPlayPosition(), 20'000'000);
}

TEST_F(MediaTransport, ARateChangeDoesNotJumpWhenThePositionWasNotReadForAWhile) {
    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetStatus(msPlaying);
    const int64_t start = Manager->GetPlayPosition();
    AdvanceMediaTestClock(400); // nobody reads the position meanwhile
    // The 400 ms before this call still belong to rate 1.0 and give 4'000'000. Applying the new
    // rate to them as well would give 8'000'000, a jump forward.
    Manager->SetPlaybackRate(2.0);
    EXPECT_EQ(Manager->GetPlayPosition(), start + 4'000'000);
}

// A pause or stop keeps the position the clock had at that moment, also
// when nobody read it since the last pass; playing on goes on from there.
TEST_F(MediaTransport, APauseOrStopKeepsThePositionOfItsMomentAndPlayGoesOnFromThere) {
    for (const TMediaStatus halt : {msPaused, msStopped}) {
        SCOPED_TRACE(MediaStatusNames(halt).toStdString());
        Manager->SetSyncMode(SyncTo_PCClock);
        // Stops before the jump, so that the jump in either round meets a stopped show and leaves
        // no delayed restart behind.
        Manager->SetStatus(msStopped);
        Manager->SetPlayPosition(10'000'000);
        Manager->SetStatus(msPlaying);
        ASSERT_EQ(Manager->Status(), msPlaying);
        AdvanceMediaTestClock(400); // nobody reads the position meanwhile
        // The position has to be brought up to date before the clock stops counting: 400 ms after
        // 10'000'000 is 14'000'000. The 1000 ms spent halted add nothing, and the next 100 ms of
        // playing lead to 15'000'000.
        Manager->SetStatus(halt);
        ASSERT_EQ(Manager->Status(), halt);
        EXPECT_EQ(Manager->GetPlayPosition(), 14'000'000);
        AdvanceMediaTestClock(1000);
        EXPECT_EQ(Manager->GetPlayPosition(), 14'000'000);
        Manager->SetStatus(msPlaying);
        AdvanceMediaTestClock(100);
        EXPECT_EQ(Manager->GetPlayPosition(), 15'000'000);
        Manager->SetStatus(msStopped);
        EXPECT_EQ(Manager->GetPlayPosition(), 15'000'000);
    }
}

TEST_F(MediaTransport, PeriodicRebaseKeepsThePositionContinuous) {
    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetStatus(msPlaying);
    const int64_t start = Manager->GetPlayPosition();
    // Each update may take a new base for the calculation. Ten steps of 7 ms must add up to
    // exactly 70 ms, or 700'000 units, so no step may lose or double a part.
    for (int i = 0; i < 10; ++i) {
        AdvanceMediaTestClock(7);
        Manager->UpdatePlayPosition(false);
    }
    EXPECT_EQ(Manager->GetPlayPosition(), start + 700'000);
}

// A clock finer than milliseconds: the position moves between two of them,
// through rate changes and the periodic rebase, and never jumps.
std::atomic<int64_t> TransportFineClock{0};
// Both clocks read the same counter of 100 ns units, so they cannot drift apart. The division cuts
// off the fraction: an advance of 3'000 leaves the milliseconds unchanged and shows just in the
// fine clock.
int64_t TransportFineClockMS() { return TransportFineClock.load() / 10'000; }
int64_t TransportFineClockNow() { return TransportFineClock.load(); }

TEST_F(MediaTransport, AFineClockMovesThePositionBetweenMilliseconds) {
    TransportFineClock = 1'000'000'000;
    TGlobalMediaManagerOptions options;
    options.Factory = &Factory;
    options.Clock = &TransportFineClockMS;
    options.FineClock = &TransportFineClockNow;
    options.StartWorkerThread = false;
    // Destroys the old manager first. In a plain assignment the new one would be built while the
    // old one still exists, and both would use the same factory.
    Manager.reset();
    Manager = std::make_unique<TGlobalMediaManager>(true, options);
    // The new manager starts without a project, and without one a status request has no effect.
    AssignTimeline();
    Manager->SetSyncToPCClockNoAudio_SELF(true);
    Manager->SetPlayPosition(10'000'000);
    Manager->SetStatus(msPlaying);
    TransportFineClock += 3'000; // 0.3 ms
    EXPECT_EQ(Manager->GetPlayPosition(), 10'003'000);
    Manager->SetPlaybackRate(0.5);
    TransportFineClock += 5'000;
    EXPECT_EQ(Manager->GetPlayPosition(), 10'005'500);
    // An odd number at rate 0.5 leaves half a unit at the moment of the rebase. Together with the
    // 7 units that follow, 50'008 units give 25'004, which added to 10'005'500 is 10'030'504.
    // Cutting off the half both at the rebase and at the reading would give 10'030'503.
    TransportFineClock += 50'001; // the rebase takes the fine clock too
    Manager->UpdatePlayPosition(true);
    TransportFineClock += 7;
    EXPECT_EQ(Manager->GetPlayPosition(), 10'030'504);
}

TEST_F(MediaTransport, SoundSystemComingOnlineMakesEveryFollowerReadThePosition) {
    Manager->SetPlayPosition(30'000'000);
    // Goes offline first, so that the next call is a real change to online. The mixer is then
    // expected to get 0 and after it the true position, two separate calls.
    Manager->SetIsOnline_SoundSystem(false);
    Factory.Calls.clear();
    Manager->SetIsOnline_SoundSystem(true);
    EXPECT_EQ(Factory.Calls.filter(QStringLiteral("mixer:at")),
              QStringList({QStringLiteral("mixer:at 0"), QStringLiteral("mixer:at 30000000")}));
}

// ---------------------------------------------------------------------------
// Playback rate

TEST_F(MediaTransport, RateIsClampedAndTinyChangesAreIgnored) {
    // With the PC clock the manager's own rate is returned. Following the sound card, the fake
    // mixer's rate would be read instead and the limits of -1.0 and 2.0 would not be tested here.
    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetPlaybackRate(5.0);
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 2.0);
    Manager->SetPlaybackRate(-7.0);
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), -1.0);
    Manager->SetPlaybackRate(1.0);
    // Marks the fake's rate with a value that the next call would overwrite if it reached the
    // mixer.
    Mixer->FRate = 0.0;
    Manager->SetPlaybackRate(1.0000001);
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 1.0);
    EXPECT_DOUBLE_EQ(Mixer->FRate, 0.0) << "an ignored change does not reach the mixer";
    // Following the sound card, the mixer's rate is the rate.
    Manager->SetSyncMode(SyncTo_SoundCard);
    Mixer->FRate = 0.75;
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 0.75);
}

TEST_F(MediaTransport, AFadeRunsOnTheIdlePassesAndEndsAtItsDestination) {
    Manager->SetSyncMode(SyncTo_PCClock);
    // Arguments are destination, duration and delay in milliseconds. The rate moves linearly from
    // 1.0 to 0.0, so it is 0.5 at half time. Reaching the destination ends the fade in the same
    // pass.
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(0.0, 1000, 0));
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate_FadeBegin(), 1.0);
    EXPECT_EQ(Manager->PlaybackRate_FadeDurationMS(), 1000);
    AdvanceMediaTestClock(500);
    IdlePass();
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 0.5);
    EXPECT_TRUE(Manager->PlaybackRate_FadeInProgress());
    AdvanceMediaTestClock(500);
    IdlePass();
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 0.0);
    EXPECT_FALSE(Manager->PlaybackRate_FadeInProgress());
    EXPECT_FALSE(Manager->PlaybackRate_FadeRESET());
}

TEST_F(MediaTransport, AFadeToALimitedRateEndsAfterItsTime) {
    Manager->SetSyncMode(SyncTo_PCClock);
    // The destination 3.0 lies above the limit of 2.0, so the rate can never reach it and the fade
    // has to end by time. It runs from 50 to 150 ms; at 150 ms it is still in progress, at 151 ms
    // it ends.
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(3.0, 100, 50));
    AdvanceMediaTestClock(50);
    IdlePass(); // not after its start yet
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 1.0);
    AdvanceMediaTestClock(100);
    IdlePass();
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 2.0);
    EXPECT_TRUE(Manager->PlaybackRate_FadeInProgress());
    AdvanceMediaTestClock(1);
    IdlePass();
    EXPECT_FALSE(Manager->PlaybackRate_FadeInProgress());
}

TEST_F(MediaTransport, AFadeStartAtTheRunningFadesDestinationOnlyCancelsIt) {
    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetPlaybackRate(0.5);
    // Fades from 0.5 to 0.5, so the rate is at the destination while the fade counts as running.
    // In that state the next start cancels the fade, ignores its own 0.8 and returns false.
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(0.5, 1000, 0));
    EXPECT_FALSE(Manager->PlaybackRate_FadeStart(0.8, 1000, 0));
    EXPECT_FALSE(Manager->PlaybackRate_FadeInProgress());
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate_FadeDest(), 0.0);
    // A duration of 0 becomes 1 ms.
    ASSERT_TRUE(Manager->PlaybackRate_FadeStart(1.0, 0, 0));
    EXPECT_EQ(Manager->PlaybackRate_FadeDurationMS(), 1);
}

// Modes 0 to 3 have names. Values on both sides of that range must give an error text containing
// the number, not an access outside the range.
TEST_F(MediaTransport, NetworkSyncModeTexts) {
    struct Case {
        int32_t Mode;
        const char* Text;
    } cases[] = {{0, "FullSync(def)"},
                 {1, "No Sync"},
                 {2, "State only"},
                 {3, "State changes only"},
                 {7, "Error: SyncMode_NETClient value out of bounds(7)!!!"},
                 {-1, "Error: SyncMode_NETClient value out of bounds(-1)!!!"}};
    for (const Case& c : cases)
        EXPECT_EQ(TGlobalMediaManager::SyncMode_NETClientToStr(c.Mode), QString::fromLatin1(c.Text));
}

TEST_F(MediaTransport, SwitchingToAudiolessPlaybackRestoresStatusAndPosition) {
    Manager->SetPlayPosition(10'000'000);
    Manager->SetStatus(msPaused);
    // The switch changes who supplies the position and must bring back both the paused status and
    // the place in the show without a new request.
    Manager->SetSyncToPCClockNoAudio_SELF(true);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_TRUE(Manager->GetSyncToPCClockNoAudio());
    EXPECT_EQ(Manager->GetPlayPosition(), 10'000'000);
    // The network flag restores the status unless the client is identified.
    Host.FNetWindowEnabled = true;
    Manager->SetSyncToPCClockNoAudio_NETClient(true);
    EXPECT_EQ(Manager->Status(), msPaused);
    // From here on the same kind of switch ends in stopped, because for an identified client the
    // manager does not restore the earlier status.
    Host.FNetIdentified = true;
    Manager->SetSyncToPCClockNoAudio_NETClient(false);
    EXPECT_EQ(Manager->Status(), msStopped);
}

// ---------------------------------------------------------------------------
// Sound devices and the playback lock

TEST_F(MediaTransport, ABlockedOutputDeviceStopsAPausedShow) {
    // Devices 1 and 3 are in use by the fake output. Asking about 5 therefore changes nothing,
    // while 3 stops the paused show and closes the output once.
    Factory.DirectSound->FDevIDs = {1, 3};
    Manager->SetStatus(msPaused);
    Manager->Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(5);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Factory.DirectSound->FDeinits, 0);
    Manager->Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(3);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Factory.DirectSound->FDeinits, 1);

    Manager->SetStatus(msPlaying);
    Manager->Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(-1);
    EXPECT_EQ(Manager->Status(), msPlaying) << "only a paused show is stopped";
}

TEST_F(MediaTransport, ThePlaybackLockExcludesSharedHoldersOfTheSameManager) {
    TSyncThreadAccessManager access;
    SetPlaybackAccessManagerForTesting(&access);
    // The first argument selects exclusive (true) or shared (false) access. Leaving has to use the
    // same value as entering.
    ASSERT_TRUE(TGlobalMediaManager::EnterCriticalSection_Playback(true, 1000));
    bool otherGot = true;
    // The attempt runs on a second thread and is joined while this thread still holds the lock.
    // The flag starts as true, so the false expected afterwards can only come from a refused
    // entry.
    std::thread([&] {
        otherGot = TGlobalMediaManager::EnterCriticalSection_Playback(false, 20);
        if (otherGot)
            TGlobalMediaManager::LeaveCriticalSection_Playback(false);
    }).join();
    EXPECT_FALSE(otherGot);
    TGlobalMediaManager::LeaveCriticalSection_Playback(true);
    // After the release the same shared request must succeed, which shows that the refusal came
    // from the exclusive holder.
    std::thread([&] {
        otherGot = TGlobalMediaManager::EnterCriticalSection_Playback(false, 1000);
        if (otherGot)
            TGlobalMediaManager::LeaveCriticalSection_Playback(false);
    }).join();
    EXPECT_TRUE(otherGot);
    // The replacement is a local object, so it must be withdrawn before the test ends; later users
    // of the lock would otherwise reach a destroyed object.
    SetPlaybackAccessManagerForTesting(nullptr);
}

TEST_F(MediaTransport, PositionReadersOnOtherThreadsSeeWholeValues) {
    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetStatus(msPlaying);
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::thread reader([&] {
        int64_t last = Manager->GetPlayPosition();
        while (!stop.load()) {
            const int64_t p = Manager->GetPlayPosition();
            // The clock moves forward and the rates used are 1.0 and 1.5, so a smaller position
            // can only come from mixing old and new parts of the calculation.
            if (p < last)
                ++backwards;
            last = p;
        }
    });
    // Mixes clock steps, both kinds of update and a rate change at every hundredth step, so that
    // the reader meets as many changes of the calculation's base as possible.
    for (int i = 0; i < 2000; ++i) {
        AdvanceMediaTestClock(1);
        Manager->UpdatePlayPosition(i % 3 == 0);
        if (i % 100 == 0)
            Manager->SetPlaybackRate(i % 200 == 0 ? 1.5 : 1.0);
    }
    stop.store(true);
    // Joined before the counter is checked and before TearDown, since the thread uses the manager
    // and local variables. An early return between its start and this line would end the program,
    // as a running std::thread must not be destroyed.
    reader.join();
    EXPECT_EQ(backwards.load(), 0);
}

} // namespace
