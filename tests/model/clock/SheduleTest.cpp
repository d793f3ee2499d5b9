/*
 * Tests the media manager's schedule waits, deferred jumps and timecode chasing by moving a fake
 * clock and a fake mixer position by hand. The fixture replaces the base's manager with one that
 * has no worker thread, so a listed request fires when a test calls the matching check or pass
 * itself. Waiting goes through a clock that blocks in real time but is bounded, while the time it
 * reports moves when a test sets or advances it. Tests that need a blocked caller start a thread,
 * wait until its request shows, then move position or time, run the pass and join. The timecode
 * tests put clock, mixer and timecode in a chosen relation and read the resulting rate, position
 * and info text.
 */
#include "model/MediaManagerFakes.h"

#include "core/CoreLogCapture.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ZRL_Sync.h"
#include "model/project/ProjektSettings.h"

#include <chrono>
#include <thread>

namespace marlith::test {

namespace {

// The media test clock for the schedule waits: waits on events really wait
// (bounded) because another thread signals them; sleeps are only recorded.
class TSheduleTestClock final : public TZRLClock {
public:
    // Both readings come from the one media test clock, which counts milliseconds, so they cannot
    // drift apart.
    int64_t NowMS() override { return MediaTestClock(); }
    int64_t NowMicroseconds() override { return MediaTestClock() * 1000; }
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        // Without a time-out the condition is looked at once and nothing blocks; a caller that
        // asks for 0 ms gets the present state.
        if (TimeOutMS <= 0)
            return Ready();
        // This wait runs in real time, not in test time: advancing the test clock does not end it.
        // The cap of 10000 ms keeps a missed signal from hanging the run, and a time-out returns
        // what Ready says at that moment.
        return Cond.wait_for(Lock, std::chrono::milliseconds(std::min<int64_t>(TimeOutMS, 10000)), Ready);
    }
    void Sleep(int64_t MS) override {
        std::lock_guard lock(FLock);
        // Recorded instead of slept, so a test can check the requested length without losing time.
        // The lock covers writers only; read Sleeps once no other thread can still be sleeping on
        // this clock.
        Sleeps.push_back(MS);
    }
    void Yield() override {}
    std::vector<int64_t> Sleeps;

private:
    std::mutex FLock;
};

// A LAN adapter device as timecode chasing sees it.
class TSheduleTimeCodeDevice final : public TMediaTimeCodeDevice {
public:
    int32_t TimeCodeOffsetTime() const override { return 0; }
    int32_t TimeCodeTolerancyTime() const override { return 500; }
    int32_t TimeCodePrerollTime() const override { return 0; }
    float FreeTimeCodeMultiplicator() const override { return 1.0f; }
    int64_t FreeTimeCodePreOffset() const override { return 0; }
    int64_t FreeTimeCodeOffset() const override { return 0; }
    int32_t FreeTimeCodeAbsorbabilityValue() const override { return 0; }
    void SetTimeCodeInfoStr(const QString& Text) override {
        // Needed because two adapter threads feed the same device in the last test and both may
        // write the text. Tests read Info and FreeInfo without the lock, so they must do so when
        // no feeding thread is running.
        std::lock_guard lock(FLock);
        Info = Text;
    }
    void SetFreeTimeCodeInfoStr(const QString& Text) override {
        std::lock_guard lock(FLock);
        FreeInfo = Text;
    }
    QString Info, FreeInfo;

private:
    std::mutex FLock;
};

constexpr int64_t ShedMS = 10000; // positions per millisecond

// Waits (bounded) until Condition holds.
template <class F> bool ShedEventually(F&& Condition) {
    // At least 1 ms per round gives the other thread 5 s or more to get there.
    for (int i = 0; i < 5000 && !Condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Condition is evaluated once more after the loop, so it must be repeatable and free of side
    // effects.
    return Condition();
}

} // namespace

class SheduleTest : public MediaManagerTest {
protected:
    void SetUp() override {
        MediaManagerTest::SetUp();
        // The base's manager is destroyed before its successor is built, because both work with
        // the same Factory.
        Manager.reset();
        TGlobalMediaManagerOptions options;
        options.Factory = &Factory;
        options.Clock = &MediaTestClock;
        // No pass may run behind a test's back: the checks on counts and on events not yet set
        // depend on it.
        options.StartWorkerThread = false;
        // The events in the tests are built on this same clock, so manager and events wait in the
        // same way.
        options.WaitClock = &Clock;
        Manager = std::make_unique<TGlobalMediaManager>(true, options);
        Mixer = Factory.Mixer;
        Quovanta = Factory.Quovanta;
        AssignTimeline();
        // One hour: 3600 * 1000 * 10000 = 36,000,000,000 positions, which needs the 64-bit type of
        // ShedMS.
        Manager->OwnProjectSettings()->ProjectLength = 3600 * 1000 * ShedMS;
    }
    // One timecode event at the clock's time MS carrying MS as its time.
    bool TimeCodeAt(int64_t MS, int64_t ShowAheadMS = 0) {
        SetMediaTestClock(MS);
        // A negative ShowAheadMS puts the show behind the timecode. TimeCodeAt(10'040, -7000) sets
        // the mixer to 3040 ms, position 30,400,000, and then feeds timecode 100,400,000. The
        // position must be set before the call, which compares the two.
        Mixer->FPosition = MS * ShedMS + ShowAheadMS * ShedMS;
        return Manager->ProcessTimeCode(MS * ShedMS, Device, false);
    }

    TSheduleTestClock Clock;
    TSheduleTimeCodeDevice Device;
};

TEST_F(SheduleTest, APassedTimeSignalsSleepsAndListsNothing) {
    Manager->SetPlayPosition(1000);
    TZRLEvent event(true, false, &Clock);
    PTimeSheduleEvent given;
    // The play position 1000 is already past 500, so the call succeeds at once: the event is set,
    // the 7 ms go to the clock as a sleep, and no request is created for the caller to free.
    EXPECT_TRUE(Manager->WaitFor_PlayPositionForSheduleEvent(500, 100, 7, &event, {}, given, true));
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(Clock.Sleeps, std::vector<int64_t>{7});
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 0);
    EXPECT_FALSE(given);
}

TEST_F(SheduleTest, AWaitWakesOnTheWorkersPass) {
    TZRLEvent event(false, false, &Clock);
    std::atomic<int> procCalls{0};
    std::atomic<bool> result{false};
    PTimeSheduleEvent given;
    std::thread waiter([&] {
        // The time-out of 8000 ms lies below the clock's cap of 10000, so it is not shortened.
        result = Manager->WaitFor_PlayPositionForSheduleEvent(5000, 8000, -1, &event, [&] { ++procCalls; }, given,
                                                              true);
    });
    // The position may move only after the request is listed. Moved earlier, it would already be
    // past 5000 when the waiter asks, and the worker's pass would not be what wakes it.
    ASSERT_TRUE(ShedEventually([&] { return Manager->PlaypositionSheduleEventCount() == 1; }));
    Manager->SetPlayPosition(6000);
    AdvanceMediaTestClock(1);
    Manager->Execute_WorkerPass();
    // The waiter thread writes result and given, so both are read after the join.
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(procCalls, 1);
    EXPECT_FALSE(given); // fired and waited for: freed
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 0);
}

TEST_F(SheduleTest, ASecondWaitOnAListedHandleIsRefused) {
    TLogCapture log;
    TZRLEvent event(false, false, &Clock);
    PTimeSheduleEvent first, second;
    // With a time-out of 0 the call returns false at once but leaves the request listed and hands
    // it out in first, which the caller then has to remove.
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(5000, 0, -1, &event, {}, first, true));
    ASSERT_TRUE(first);
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(7000, 0, -1, &event, {}, second, true));
    EXPECT_FALSE(second);
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("the second wait is refused")));
    Manager->RemoveAndFreePlayPositionSheduleEvent(first);
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 0);
}

TEST_F(SheduleTest, ProceduresRunOutsideTheListAndMayReachAhead) {
    TZRLEvent a(true, false, &Clock), b(true, false, &Clock), c(true, false, &Clock), d(true, false, &Clock);
    PTimeSheduleEvent ga, gb, gc, gd;
    // a's procedure waits for a thread that removes d, then asks for a
    // look-ahead of 500 that reaches b but not c.
    auto procA = [&] {
        // Joining here would never end if the pass held the list's lock while it runs a procedure,
        // since the remover needs the list too.
        std::thread remover([&] { Manager->RemoveAndFreePlayPositionSheduleEvent(gd); });
        remover.join();
        Manager->StartDynamicOffsetForActualPlayPositionSheduleEvent(500);
    };
    Manager->WaitFor_PlayPositionForSheduleEvent(1000, 0, -1, &a, procA, ga, false);
    Manager->WaitFor_PlayPositionForSheduleEvent(1400, 0, -1, &b, {}, gb, false);
    Manager->WaitFor_PlayPositionForSheduleEvent(2000, 0, -1, &c, {}, gc, false);
    Manager->WaitFor_PlayPositionForSheduleEvent(9000, 0, -1, &d, {}, gd, false);
    ASSERT_EQ(Manager->PlaypositionSheduleEventCount(), 4);
    // At 1000 only a is due. Its procedure removes d and extends the reach to 1000 + 500 = 1500,
    // which takes in b at 1400 but not c at 2000. Of four requests, one stays listed.
    Manager->CheckPlayPositionForSheduleEvents(1000);
    EXPECT_TRUE(a.IsSet());
    EXPECT_TRUE(b.IsSet());
    EXPECT_FALSE(c.IsSet());
    EXPECT_FALSE(d.IsSet());
    EXPECT_TRUE(ga->EventRemovedFromList.load());
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 1);
    // The look-ahead lasts only its pass.
    Manager->CheckPlayPositionForSheduleEvents(1500);
    // Had the 500 carried over, this pass would have reached 1500 + 500 = 2000 and fired c.
    EXPECT_FALSE(c.IsSet());
    // The request refers to the local event c, so it has to leave the list before c goes out of
    // scope.
    Manager->RemoveAndFreePlayPositionSheduleEvent(gc);
}

// Requests due in one pass run by their times, those of one time in the
// order they were asked for, each once; one not yet due stays listed.
TEST_F(SheduleTest, RequestsDueInOnePassRunInTheOrderOfTheirTimesEachOnce) {
    struct TCase {
        int64_t Time;
        int Expected; // place in the run order; -1: not due
    };
    // Sorted by time, and by request order for the two at 1000, the run order is indexes 1, 3, 2,
    // 4, 0. The time 3000 equals the checked position and is due; 3001 is not.
    const TCase cases[] = {{3000, 4}, {1000, 0}, {2000, 2}, {1000, 1}, {2500, 3}, {3001, -1}};
    constexpr size_t Count = std::size(cases);
    std::vector<std::unique_ptr<TZRLEvent>> events;
    std::vector<PTimeSheduleEvent> given(Count);
    std::vector<int> ran;
    for (size_t i = 0; i < Count; ++i) {
        // Held by pointer, so the address handed to the manager stays valid while the vector
        // grows. The vector given has its full size from the start for the same reason.
        events.push_back(std::make_unique<TZRLEvent>(true, false, &Clock));
        Manager->WaitFor_PlayPositionForSheduleEvent(cases[i].Time, 0, -1, events[i].get(),
                                                     [&ran, i] { ran.push_back(int(i)); }, given[i], false);
    }
    ASSERT_EQ(Manager->PlaypositionSheduleEventCount(), int32_t(Count));
    Manager->CheckPlayPositionForSheduleEvents(3000);
    // A second pass at the same position must run nothing again; a repeat would lengthen ran and
    // break the comparison.
    Manager->CheckPlayPositionForSheduleEvents(3000);
    std::vector<int> expected(5);
    for (size_t i = 0; i < Count; ++i) {
        EXPECT_EQ(events[i]->IsSet(), cases[i].Expected >= 0) << i;
        if (cases[i].Expected >= 0)
            expected[size_t(cases[i].Expected)] = int(i);
    }
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 1);
    Manager->RemoveAndFreePlayPositionSheduleEvent(given[Count - 1]);
}

TEST_F(SheduleTest, TheSystemTimeSlot) {
    TZRLEvent event(true, false, &Clock);
    // A time still ahead and no waiting: the call answers false and comes back at once.
    EXPECT_FALSE(Manager->WaitFor_SystemTimeForSheduleEvent(MediaTestClock() + 10, -1, &event));
    EXPECT_TRUE(Manager->WaitFor_SystemTimeForSheduleEvent(MediaTestClock(), 100, &event));
    EXPECT_TRUE(event.IsSet());

    std::atomic<bool> result{false};
    std::thread waiter([&] { result = Manager->WaitFor_SystemTimeForSheduleEvent(MediaTestClock() + 50, 8000, &event); });
    // The event is still set from the call above, so its clearing shows that the waiter has begun
    // its wait. Advancing the clock sooner could shift the target, which the thread computes from
    // the clock.
    ASSERT_TRUE(ShedEventually([&] { return !event.IsSet(); }));
    Manager->CheckSystemTimeForSheduleEvents(); // not yet
    // Exactly 50 ms reach the target, so a time equal to the clock counts as due.
    AdvanceMediaTestClock(50);
    Manager->CheckSystemTimeForSheduleEvents();
    waiter.join();
    EXPECT_TRUE(result);
}

TEST_F(SheduleTest, ADeferredJumpLandsAtTheLoopEndAndTheShowGoesOn) {
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Manager->Status(), msPlaying);
    Host.FLoopVideoEnd = MediaTestClock() + 500;
    Manager->SetOnGotoFrom_SyncToVideoEnd(true);
    // The loop still has 500 ms to run, so the jump is taken over: the flag is used up and the
    // show stands stopped until an idle pass after the loop's end sets position 770,000 and plays
    // on.
    ASSERT_TRUE(Manager->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(77 * ShedMS));
    EXPECT_FALSE(Manager->OnGotoFrom_SyncToVideoEnd());
    EXPECT_EQ(Manager->Status(), msStopped);
    AdvanceMediaTestClock(501);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(Mixer->FPosition, 77 * ShedMS);
    // -1 marks that no jump is pending.
    EXPECT_EQ(Manager->FNextGotoPosition_PlaybackPosition_To.load(), -1);

    // Without a loop video the jump is the caller's.
    Manager->SetOnGotoFrom_SyncToVideoEnd(true);
    Host.FLoopVideoEnd = 0;
    EXPECT_FALSE(Manager->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(5));
}

TEST_F(SheduleTest, APlayingShowJumpsWhenTheLocatorPassesTheMark) {
    Manager->SetStatus(msPlaying);
    struct Row {
        int64_t Old, New;
        bool Jumps;
    };
    // The mark at 1000 counts as passed when Old < 1000 <= New. Stopping at 999 is too early, and
    // starting on the mark does not jump again.
    for (const Row& r : {Row{500, 999, false}, Row{1000, 2000, false}, Row{500, 1000, true}}) {
        // Set anew for each row, so that no row depends on what the one before left behind.
        Manager->FNextGotoPosition_PlaybackPosition_From.store(1000);
        Manager->FNextGotoPosition_PlaybackPosition_To.store(9000);
        Mixer->FPosition = 0;
        EXPECT_EQ(Manager->CheckExec_OnGotoFrom_SyncToVideoEnd(r.Old, r.New), r.Jumps) << r.Old << ".." << r.New;
        EXPECT_EQ(Mixer->FPosition, r.Jumps ? 9000 : 0);
    }
}

TEST_F(SheduleTest, TimeCodeRatesFollowTheDifference) {
    ASSERT_TRUE(TimeCodeAt(10'000));
    EXPECT_EQ(Device.Info, QStringLiteral("Starting..."));
    ASSERT_EQ(Manager->Status(), msPlaying);
    struct Row {
        int64_t ShowAheadMS;
        double Rate;
        const char* Text;
    };
    // The percentage names the factor, not the loss of speed: slowing down with 100% is the
    // reciprocal of 2.0, so half speed.
    const Row rows[] = {
        {-3000, 2.0, "Catching up with 100%"},       {-700, 1.5, "Catching up with 50%"},
        {-200, 1.2, "Catching up with 20%"},         {-70, 1.1, "Catching up with 10%"},
        {-20, 1.01, "Catching up with 1%"},          {-7, 1.0025, "Catching up with 0.25%"},
        {3000, 1.0 / 2.0, "Slowing down with 100%"}, {7, 1.0 / 1.0025, "Slowing down with 0.25%"},
        {0, 1.0, "In sync."},
    };
    int64_t t = 10'000;
    for (const Row& r : rows) {
        // Nine steps of 40 ms end at 10'360, close enough to the start that large differences
        // still change only the rate.
        t += 40;
        ASSERT_TRUE(TimeCodeAt(t, r.ShowAheadMS));
        EXPECT_EQ(Device.Info, QLatin1String(r.Text)) << r.ShowAheadMS;
        EXPECT_DOUBLE_EQ(Mixer->FRate, r.Rate) << r.ShowAheadMS;
        EXPECT_EQ(Manager->TimeCodeState().EventAccuracy, 0);
    }
}

TEST_F(SheduleTest, TimeCodeResyncsAfterTheHoldOffAndNotAgainFor5s) {
    ASSERT_TRUE(TimeCodeAt(10'000));
    // Within the 10 s after the start a large difference only changes the rate.
    ASSERT_TRUE(TimeCodeAt(10'040, -7000));
    EXPECT_EQ(Device.Info, QStringLiteral("Catching up with 100%"));
    // 7 s behind after the hold-off: the show is located.
    ASSERT_TRUE(TimeCodeAt(20'040, -7000));
    EXPECT_EQ(Device.Info, QStringLiteral("Resyncing..."));
    EXPECT_EQ(Mixer->FPosition, 20'040 * ShedMS);
    // The jump passes through stop; the show plays on.
    Manager->SetStatus(msPlaying);
    // And not again for 5 s.
    int64_t t = 20'080;
    // Checks 20'080 to 24'080 in steps of 1000 and leaves t at 25'080, which is 5040 ms after the
    // resync and so the first event allowed to locate again.
    for (; t < 25'040; t += 1000) {
        ASSERT_TRUE(TimeCodeAt(t, -7000));
        EXPECT_EQ(Device.Info, QStringLiteral("Catching up with 100%")) << t;
    }
    ASSERT_TRUE(TimeCodeAt(t, -7000));
    EXPECT_EQ(Device.Info, QStringLiteral("Resyncing...")) << t;
}

TEST_F(SheduleTest, TimeCodeIsIgnoredWhileBusy) {
    Manager->SetIsProjectLoading(true);
    EXPECT_FALSE(TimeCodeAt(10'000));
    EXPECT_EQ(Device.Info, QStringLiteral("ignored > system busy..."));
    EXPECT_FALSE(Manager->ProcessFreeTimeCode(1, Device, false));
    Manager->SetIsProjectLoading(false);
    Manager->AssignMehrSpurControl(nullptr);
    // Without a project the event still counts as taken and returns true, unlike the false given
    // while loading.
    EXPECT_TRUE(TimeCodeAt(10'000));
    EXPECT_EQ(Device.Info, QStringLiteral("ignored > no project to sync to..."));
}

TEST_F(SheduleTest, FreeRunningTimeCodeLocatesAndNeverRunsBackwards) {
    SetMediaTestClock(10'000);
    Mixer->FPosition = 0;
    ASSERT_TRUE(Manager->ProcessFreeTimeCode(12'000 * ShedMS, Device, false));
    EXPECT_EQ(Device.FreeInfo, QStringLiteral("Adjusting position..."));
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Mixer->FPosition, 12'000 * ShedMS);

    // Running, the show 1 s ahead of the timecode: it slows down, it does not
    // run backwards.
    Manager->SetStatus(msPlaying);
    // Clock and timecode both move on by 100 ms, so the timecode itself runs at normal speed and
    // the difference comes from the mixer position alone.
    SetMediaTestClock(10'100);
    Mixer->FPosition = (12'100 + 1000) * ShedMS;
    ASSERT_TRUE(Manager->ProcessFreeTimeCode(12'100 * ShedMS, Device, false));
    // The text carries a measured number in the middle, so only its two ends are compared.
    EXPECT_TRUE(Device.FreeInfo.startsWith(QStringLiteral("Tolerancy: "))) << Device.FreeInfo.toStdString();
    EXPECT_TRUE(Device.FreeInfo.endsWith(QStringLiteral("ms - Slowing down (200%)..."))) << Device.FreeInfo.toStdString();
    EXPECT_GE(Mixer->FRate, 0.0);

    // Behind: it catches up.
    SetMediaTestClock(10'200);
    Mixer->FPosition = (12'200 - 1000) * ShedMS;
    ASSERT_TRUE(Manager->ProcessFreeTimeCode(12'200 * ShedMS, Device, false));
    EXPECT_TRUE(Device.FreeInfo.endsWith(QStringLiteral("ms - Catching up (200%)..."))) << Device.FreeInfo.toStdString();
    EXPECT_GT(Mixer->FRate, 1.0);
}

TEST_F(SheduleTest, TwoAdapterThreadsFeedTimeCode) {
    ASSERT_TRUE(TimeCodeAt(10'000));
    std::atomic<int> taken{0};
    auto feed = [&] {
        for (int i = 0; i < 300; ++i)
            if (Manager->ProcessTimeCode((10'000 + i) * ShedMS, Device, false))
                ++taken;
    };
    std::thread a(feed), b(feed);
    a.join();
    b.join();
    EXPECT_GT(taken.load(), 0);
    // Whichever thread leaves last, the flag must be clear again once both have finished.
    EXPECT_FALSE(Manager->TimeCodeProcessTimeCodeRekursion());
}

} // namespace marlith::test
