// The renderer's waits, events and locks on a clock the test drives: every
// wait is bounded, and the waits wait exactly as long as they should.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

// Gives each test a renderer that reads its time from the test clock and draws on a fake device.
// Tests schedule changes with Clock.At, call the wait in question, then compare the waits the
// clock recorded with the ones they expect.
class RendererWaitsTest : public ::testing::Test {
protected:
    // The same fake serves as render device and as the base of the output device, so calls made
    // through either end up in one place. The two flags mark the renderer as initialised without
    // running its initialisation.
    RendererWaitsTest() : Renderer(nullptr, &Clock) {
        Device = std::make_shared<gl::TFakeRenderDevice>();
        Renderer.SetRenderDevice(Device);
        Renderer.SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
        Renderer.FRenderer_Initialized = true;
        Renderer.FNeedsTo_Initialize = false;
        // TakeWaits hands out the recorded waits and empties the record. Dropping those of the
        // set-up here lets each test compare against its own waits alone.
        Clock.TakeWaits();
    }

    // The clock is declared before the renderer because the renderer is constructed with its
    // address. Members are destroyed in reverse order, so the clock also outlives the renderer.
    TTestClock Clock;
    TZRL_D3D_Renderer Renderer;
    std::shared_ptr<gl::TFakeRenderDevice> Device;
};

// No second thread is needed: actions scheduled with At run while a wait moves the test clock
// forward, so the timings are exact.
TEST(RendererEvents, ManualAutomaticAndPulsedEvents) {
    TTestClock clock;
    // The first argument chooses a manual event, the second the initial state. The manual event
    // therefore starts reset and the automatic one starts signalled.
    TZRLEvent manual(true, false, &clock), automatic(false, true, &clock);
    EXPECT_FALSE(manual.WaitFor(0));
    manual.SetEvent();
    EXPECT_TRUE(manual.WaitFor(10));
    EXPECT_TRUE(manual.IsSet()) << "a manual event stays signalled";
    EXPECT_TRUE(automatic.WaitFor(10));
    EXPECT_FALSE(automatic.IsSet()) << "an automatic event is consumed by its wait";
    // Three waits were called so far, yet none reached the clock: two found their event signalled
    // and the one with time-out 0 only looked at the state.
    EXPECT_EQ(clock.TakeWaits(), std::vector<int64_t>{}) << "signalled events need no wait";
    // A pulse releases a waiter and leaves the event reset.
    clock.At(30, [&] { manual.ResetEvent(); });
    // The reset at 30 ms must not end the wait; the pulse at 40 ms must. The clock reading of 40
    // below tells the two apart.
    clock.At(40, [&] { manual.PulseEvent(); });
    // The event is still signalled from the first part. Without this reset the wait would return
    // at once and the pulse would never be tested.
    manual.ResetEvent();
    EXPECT_TRUE(manual.WaitFor(100));
    EXPECT_EQ(clock.NowMS(), 40);
    EXPECT_FALSE(manual.IsSet());
    // A wait that nothing ends takes its whole time-out.
    EXPECT_FALSE(automatic.WaitFor(250));
    // 40 ms from the pulse plus the full 250 ms gives 290.
    EXPECT_EQ(clock.NowMS(), 290);
}

TEST(RendererEvents, RenderingMutexIsRecursivePerThreadAndBounded) {
    TTestClock clock;
    TZRLMutex mutex(&clock);
    ASSERT_TRUE(mutex.Enter(0));
    ASSERT_TRUE(mutex.Enter(0));
    bool otherGot = true;
    // The second thread is essential, as the owning thread may enter again at will. otherGot
    // starts as true, so only a real refusal turns it false, and the join makes it safe to read.
    std::thread other([&] { otherGot = mutex.Enter(50); });
    other.join();
    EXPECT_FALSE(otherGot);
    EXPECT_EQ(clock.TakeWaits(), std::vector<int64_t>{50});
    // Two enters need two leaves. After the first one the mutex still belongs to this thread.
    EXPECT_TRUE(mutex.Leave());
    EXPECT_FALSE(mutex.IsFree());
    EXPECT_TRUE(mutex.Leave());
    EXPECT_TRUE(mutex.IsFree());
    EXPECT_FALSE(mutex.Leave()) << "a leave without enter is refused";
}

// The frame thread waits a bounded time for the rendering lock while the
// operator's editor takes it for a series of short holds: the holder that
// leaves and enters again at once queues behind the waiter, so the waiter
// gets the lock between two holds however long the series runs.
TEST(RendererEvents, RenderingMutexGoesToTheWaitersInTurn) {
    // This mutex gets no test clock, because real threads compete for it here. Their order is
    // fixed by the Waiting counts and the asked flag, not by delays.
    TZRLMutex mutex;
    ASSERT_TRUE(mutex.Enter(0));
    std::vector<int> order;
    std::mutex orderLock;
    const auto took = [&](int Who) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(Who);
    };
    // The first waiter keeps the lock until the holder asked for it again.
    std::atomic<bool> asked{false};
    // Holding on until asked is set keeps the lock busy while the main thread tries for it, so the
    // outcome does not depend on which thread is scheduled first.
    std::thread first([&] {
        if (mutex.Enter(10000)) {
            took(1);
            while (!asked.load())
                std::this_thread::yield();
            mutex.Leave();
        }
    });
    // Only when the first thread is counted as waiting is the second one started. Starting both at
    // once would leave their places in the queue to chance.
    while (mutex.Waiting() < 1)
        std::this_thread::yield();
    std::thread second([&] {
        if (mutex.Enter(10000)) {
            took(2);
            mutex.Leave();
        }
    });
    // Both must be queued before the release, or the main thread could get the lock back without
    // overtaking anyone.
    while (mutex.Waiting() < 2)
        std::this_thread::yield();
    // Released and asked for again at once: a try fails while others wait,
    // and a wait comes after theirs.
    EXPECT_TRUE(mutex.Leave());
    // Fails in either case: the first waiter already has the lock and keeps it until asked is set,
    // or it has not yet woken and its place in the queue comes first.
    EXPECT_FALSE(mutex.Enter(0));
    // This has to come before the long Enter. The first thread releases the lock only once the
    // flag is set, so the other order would leave both waiting for each other until the time-out.
    asked.store(true);
    if (mutex.Enter(10000)) {
        took(0);
        EXPECT_TRUE(mutex.Leave());
    }
    first.join();
    second.join();
    // Both threads are joined by now, so order can be read without its lock. The second thread was
    // queued before the main thread asked, hence 1, 2, 0.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));

    // A waiter that gives up leaves its place to the next.
    ASSERT_TRUE(mutex.Enter(0));
    bool late = true;
    // late becomes false only when both Enter and Leave succeed; a time-out or a refused leave
    // keeps it true.
    std::thread patient([&] { late = !mutex.Enter(10000) || !mutex.Leave(); });
    while (mutex.Waiting() < 1)
        std::this_thread::yield();
    // This thread queues behind the patient one and gives up after 20 ms while the main thread
    // still holds the lock.
    std::thread hasty([&] { EXPECT_FALSE(mutex.Enter(20)); });
    hasty.join();
    // One waiter is left, so the time-out took the hasty thread out of the queue. An abandoned
    // place would stand in the way of later waiters.
    EXPECT_EQ(mutex.Waiting(), 1);
    EXPECT_TRUE(mutex.Leave());
    patient.join();
    EXPECT_FALSE(late);
    EXPECT_TRUE(mutex.IsFree());
    EXPECT_EQ(mutex.Waiting(), 0);
}

// Covers both forms of the wait: 500 ms is waited in one piece, 5000 ms in steps of 100 ms.
TEST_F(RendererWaitsTest, WaitForObjectLoaderIdleWaitsOnceUpToASecondElseInSteps) {
    TZRLEvent& idle = Renderer.FObjectLoaderThread->ObjectLoaderIsIdle_Event;
    idle.ResetEvent();
    EXPECT_FALSE(Renderer.WaitForObjectLoader_Idle(false, 500));
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{500});

    const int64_t start = Clock.NowMS();
    EXPECT_FALSE(Renderer.WaitForObjectLoader_Idle(false, 5000));
    const auto waits = Clock.TakeWaits();
    // 5000 ms in steps of 100 ms needs at least 50 waits. The upper bound of 5300 ms leaves room
    // for three extra steps and no more.
    EXPECT_GE(waits.size(), 50u);
    for (const int64_t w : waits)
        EXPECT_EQ(w, 100);
    EXPECT_GE(Clock.NowMS() - start, 5000);
    EXPECT_LE(Clock.NowMS() - start, 5300);

    // Restarting the loader resets its idle event; it reports idle at 2 s.
    idle.SetEvent();
    // At takes an absolute time and the clock has already run through the waits above, so the 2 s
    // are counted from now.
    Clock.At(Clock.NowMS() + 2000, [&] { idle.SetEvent(); });
    EXPECT_TRUE(Renderer.WaitForObjectLoader_Idle(true, 5000));
    // Passing true restarts the loader, which shows in its enabled event being set.
    EXPECT_TRUE(Renderer.FObjectLoaderThread->FEnabled_Event.IsSet());
}

TEST_F(RendererWaitsTest, WaitForObjectLoaderIdleAnswersFalseAtOnceWithoutADevice) {
    // The idle event is reset so that a call which ignored the lost device would have to wait, and
    // that wait would be recorded. Both time-outs are tried, since short and long waits take
    // different routes.
    Renderer.FObjectLoaderThread->ObjectLoaderIsIdle_Event.ResetEvent();
    Renderer.SetRenderDevice(nullptr);
    EXPECT_FALSE(Renderer.WaitForObjectLoader_Idle(false, 500));
    EXPECT_FALSE(Renderer.WaitForObjectLoader_Idle(false, 5000));
    EXPECT_TRUE(Clock.TakeWaits().empty());
}

TEST_F(RendererWaitsTest, ResourceSerialisationWaitsAsTheTransferSettingsSay) {
    Renderer.QuerysAvailable = true;
    // With the event reset, a wait for the idle renderer has to run its whole time and so appears
    // in the record.
    Renderer.RendererIsIdle_Event->ResetEvent();
    // The main thread draws a frame meanwhile (holds the rendering mutex).
    ASSERT_TRUE(Renderer.EnterCriticalSection_Rendering(0));
    // The first two members are the transfer settings, the other two the sleeps and waits they
    // must lead to.
    struct TCase {
        int32_t Sleep, IdleWait;
        std::vector<int64_t> Sleeps, Waits;
    };
    // A setting of -1 switches its step off, which leaves only the 100 ms wait that ends both
    // cases. With 7 and 5 there is one sleep of 7 ms, and a wait of 5 ms comes before the 100 ms
    // one.
    for (const TCase& c : {TCase{-1, -1, {}, {100}}, TCase{7, 5, {7}, {5, 100}}}) {
        Renderer.FTransferTexture_SleepAfterTransferTime = c.Sleep;
        Renderer.FTransferTexture_WaitForIdleTime = c.IdleWait;
        Clock.Sleeps.clear();
        // The work runs on another thread because the rendering mutex lets its owner in again: on
        // the main thread there would be nothing to wait for. Enter and leave are paired on the
        // same thread, and the join comes before the records are read.
        std::thread worker([&] {
            Renderer.EnterCriticalSection_DXResourceAccessSerialization(false, true);
            Renderer.LeaveCriticalSection_DXResourceAccessSerialization(false);
        });
        worker.join();
        EXPECT_EQ(Clock.Sleeps, c.Sleeps);
        EXPECT_EQ(Clock.TakeWaits(), c.Waits);
    }
    Renderer.LeaveCriticalSection_Rendering();
}

TEST_F(RendererWaitsTest, ResourceSerialisationLeaveWithoutEnterIsIgnored) {
    // The capture has to exist before the call, as it is the only sign of the ignored leave.
    TLogCapture log;
    Renderer.LeaveCriticalSection_DXResourceAccessSerialization(false);
    EXPECT_TRUE(log.Contains(QStringLiteral("Renderer.Lock.ResourceAccess.Leave without Enter")));
}

TEST_F(RendererWaitsTest, WaitForIdleEventNeverBlocksTheMainThread) {
    Renderer.QuerysAvailable = true;
    Renderer.RendererIsIdle_Event->ResetEvent();
    // On the main thread the answer is true although the event is reset and 5000 ms were allowed.
    // A true result there means that the caller may go on, not that the renderer is idle.
    EXPECT_TRUE(Renderer.WaitForIdleEvent(5000, true));
    EXPECT_TRUE(Clock.TakeWaits().empty());
    bool idle = true;
    // The same question from a worker waits the default 100 ms and then reports that the renderer
    // is still busy.
    std::thread worker([&] { idle = Renderer.WaitForIdleEvent(); });
    worker.join();
    EXPECT_FALSE(idle);
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{100});
}

TEST_F(RendererWaitsTest, FrameByFrameModeEndsWithTheLastCaller) {
    // Signalled beforehand so that the end of the mode can be seen to clear it.
    Renderer.RendererUpdated_Event->SetEvent();
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(true);
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(true);
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(false);
    // Two callers switched the mode on and one switched it off, so it is still active and the wait
    // reports true.
    EXPECT_TRUE(Renderer.WaitFor_UpdatedAndWaiting_Event());
    EXPECT_FALSE(Renderer.RendererUpdatedAndWaiting_Event->IsSet());
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(false);
    EXPECT_FALSE(Renderer.WaitFor_UpdatedAndWaiting_Event());
    EXPECT_TRUE(Renderer.RendererUpdatedAndWaiting_Event->IsSet()) << "a waiting frame loop is released";
    EXPECT_FALSE(Renderer.RendererUpdated_Event->IsSet());
    // One call too many must leave the count at 0. At -1, the next caller to switch the mode on
    // would only bring it back to 0 and the mode would stay off.
    Renderer.SetWaitFor_UpdatedAndWaiting_Event(false);
    EXPECT_EQ(Renderer.FWaitFor_UpdatedAndWaiting_Event.load(), 0);
}

TEST_F(RendererWaitsTest, WaitForRendererUpdatedPollsInHalfSecondsAndStopsAtItsTimeOut) {
    int refreshes = 0;
    Renderer.RefreshWindowsIfDueHook = [&] { ++refreshes; };
    Clock.At(1200, [&] { Renderer.RendererUpdated_Event->SetEvent(); });
    EXPECT_TRUE(Renderer.WaitForRendererUpdated(10000, false));
    EXPECT_EQ(Clock.NowMS(), 1200);
    // The record holds the requested lengths, not the time spent: the third wait asked for 500 ms
    // and was ended after 200, at 1200 ms. Windows are refreshed after each wait that runs out,
    // which makes two refreshes.
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int64_t>{500, 500, 500}));
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(Renderer.RendererUpdated_Event->IsSet()) << "the event is consumed";
    // The first call consumed the event, so this one runs through its whole second in two halves.
    EXPECT_FALSE(Renderer.WaitForRendererUpdated(1000, false));
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int64_t>{500, 500}));
    // The operator's Escape ends the wait.
    Renderer.EscapeHeldHook = [] { return true; };
    // Escape is looked at between the waits. Even when held from the start it costs one wait of
    // 500 ms, but not the full minute.
    EXPECT_FALSE(Renderer.WaitForRendererUpdated(60000, false));
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{500});
}

TEST_F(RendererWaitsTest, RenderingBlockedWaitsForTheFrameLoopToPark) {
    Renderer.SetRenderer_TimerEnabled(true);
    Clock.At(300, [&] { Renderer.RendereringBlocked_Event->SetEvent(); });
    // The call itself waits for the frame loop, up to 60000 ms. The event set at 300 ms ends that
    // wait early, so the clock shows 300 while the record shows the limit.
    Renderer.SetRenderingBlocked(true);
    EXPECT_TRUE(Renderer.RenderingBlocked());
    EXPECT_EQ(Clock.NowMS(), 300);
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{60000});
    // Under a complete lock the frame loop is parked already.
    Renderer.SetRenderingBlocked(false);
    Renderer.EnterCriticalSection_Complete();
    EXPECT_TRUE(Renderer.WaitForBlockedEvent(1000, true));
    Renderer.LeaveCriticalSection_Complete();
    // The record was emptied above, so this also shows that unblocking and taking the complete
    // lock did not wait.
    EXPECT_TRUE(Clock.TakeWaits().empty());
}

TEST_F(RendererWaitsTest, UnloadAllIsCountedAndTheLastFalseRestoresLoading) {
    Renderer.SetUnloadAll(true);
    Renderer.SetUnloadAll(true);
    EXPECT_TRUE(Renderer.UnloadAll());
    Renderer.SetUnloadAll(false);
    EXPECT_TRUE(Renderer.UnloadAll());
    // Reset by hand so that the check after the last false proves that this very call enables the
    // loader again.
    Renderer.FObjectLoaderThread->FEnabled_Event.ResetEvent();
    Renderer.SetUnloadAll(false);
    EXPECT_FALSE(Renderer.UnloadAll());
    EXPECT_TRUE(Renderer.FObjectLoaderThread->FEnabled_Event.IsSet());
    // A false without a matching true leaves the count at 0, so the next true still takes effect.
    Renderer.SetUnloadAll(false);
    EXPECT_EQ(Renderer.FUnloadAllSetCounter.load(), 0);
}

TEST_F(RendererWaitsTest, UnloadAllWaitsInStepsForTheLoaderToUnload) {
    TZRLEvent& unloaded = Renderer.FObjectLoaderThread->NoObjectsLoaded_Event;
    unloaded.ResetEvent();
    Clock.At(450, [&] { unloaded.SetEvent(); });
    Renderer.SetUnloadAll(true);
    EXPECT_EQ(Clock.NowMS(), 450);
    // Four full steps reach 400 ms; the fifth asks for 100 ms and is ended after 50 by the event.
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int64_t>{100, 100, 100, 100, 100}));
    EXPECT_EQ(Renderer.ObjectLoaderUnloadObjects.load(), 2);
}

TEST_F(RendererWaitsTest, AdapterBusyQueryPollsOnceWithoutWaitingTime) {
    Renderer.QuerysAvailable = true;
    ASSERT_EQ(Device->CreateQuery(gl::TQueryKind::Event, Renderer.Query_AdapterBusy), D3D_OK);
    // The fake answers S_FALSE once, which for a Direct3D query means that the GPU has not got
    // there yet.
    Device->ScriptResult(QStringLiteral("GetQueryData"), S_FALSE, 1);
    Device->ClearCalls();
    // With no waiting time the query is issued and read one single time, and a busy answer counts
    // as a failure.
    EXPECT_FALSE(Renderer.PollAdapterBusyQuery(0, true));
    EXPECT_EQ(Device->CallCount(QStringLiteral("IssueQuery")), 1);
    EXPECT_EQ(Device->CallCount(QStringLiteral("GetQueryData")), 1);
    EXPECT_EQ(Renderer.QueryNum_Fail.load(), 1);
    // With time it polls until the GPU is done, flushing only the first time.
    Device->ScriptResult(QStringLiteral("GetQueryData"), S_FALSE, 3);
    Device->ClearCalls();
    EXPECT_TRUE(Renderer.PollAdapterBusyQuery(1000, true));
    const QStringList calls = Device->Calls();
    // Three busy answers and the final success make four reads. That leaves no room for a new
    // issue: the query left open by the failed poll is picked up again.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls[0].endsWith(QStringLiteral(",flush)")));
    // One flush is enough to send the pending commands to the GPU; the later reads only ask.
    EXPECT_FALSE(calls[1].endsWith(QStringLiteral(",flush)")));
    EXPECT_EQ(Renderer.QueryNum_OK.load(), 1);
    // A finished query is used up, so the flag drops and the next poll has to issue a new one.
    EXPECT_FALSE(Renderer.Query_AdapterBusy_Valid.load());
    // A GPU that never finishes ends the poll at the waiting time.
    Device->ScriptResult(QStringLiteral("GetQueryData"), S_FALSE, 1000);
    EXPECT_FALSE(Renderer.PollAdapterBusyQuery(200, false));
    EXPECT_GE(Renderer.QueryWaitingTime.load(), 200);
}

TEST_F(RendererWaitsTest, AnyObjectLoadingOrBusyAnswersAtOnceWithoutWaitingTime) {
    Renderer.FObjectLoaderThread->NoObjectToLoad_Event.ResetEvent();
    // The loader has work in both calls. The second argument decides whether that counts, so the
    // same state answers true here and false in the next line.
    EXPECT_TRUE(Renderer.AnyObjectLoadingOrBusy(0, true));
    EXPECT_FALSE(Renderer.AnyObjectLoadingOrBusy(0, false));
    EXPECT_TRUE(Clock.TakeWaits().empty());
    // With waiting time: the loader finishes at 70 ms, nothing else is busy.
    Clock.At(70, [&] { Renderer.FObjectLoaderThread->NoObjectToLoad_Event.SetEvent(); });
    EXPECT_FALSE(Renderer.AnyObjectLoadingOrBusy(1000, true));
    // One wait with the full limit is recorded, though the loader's event ended it after 70 ms.
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{1000});
    Renderer.IsProjectLoadingHook = [] { return true; };
    // A project being loaded counts as busy even when loading objects are left out of the
    // question.
    EXPECT_TRUE(Renderer.AnyObjectLoadingOrBusy(0, false));
}

// Each player keeps the time stamp of its own request in the variable it passes in. A later call
// is accepted as a renewal when it comes from the player whose request is pending.
TEST_F(RendererWaitsTest, SlowDownRenderingAcceptsOwnRenewalsAndFasterRequests) {
    uint32_t playerA = 0, playerB = 0;
    Clock.SetNowMS(1000);
    EXPECT_TRUE(Renderer.SlowDownRendering(playerA, 33.0f, 33.0f));
    // The stamp lies 70 ms ahead, so the request is still pending when the clock is set to 1030.
    EXPECT_EQ(playerA, 1070u);
    Clock.SetNowMS(1030);
    EXPECT_TRUE(Renderer.SlowDownRendering(playerA, 33.0f, 33.0f)) << "the pending request is A's own";
    EXPECT_FALSE(Renderer.SlowDownRendering(playerB, 40.0f, 40.0f)) << "slower than the pending one";
    // A refused player's stamp stays 0, so it cannot later pass for the owner of the pending
    // request.
    EXPECT_EQ(playerB, 0u);
    EXPECT_TRUE(Renderer.SlowDownRendering(playerB, 20.0f, 20.0f)) << "faster replaces it";
    // Once a request has expired anyone may pace.
    uint32_t playerC = 0;
    // 170 ms after the last request nothing is pending any more, so 50 is accepted although it is
    // slower than the 20 before it.
    Clock.SetNowMS(1200);
    EXPECT_TRUE(Renderer.SlowDownRendering(playerC, 50.0f, 50.0f));
}

TEST_F(RendererWaitsTest, SlowSpeedBreakWakesTheWaitOnce) {
    EXPECT_FALSE(Renderer.SlowSpeedRendering_WaitForBREAK(40));
    // The break comes before the wait and is not lost: it is kept until the next wait takes it.
    Renderer.SlowSpeedRendering_Break();
    EXPECT_TRUE(Renderer.SlowSpeedRendering_WaitForBREAK(40));
    EXPECT_FALSE(Renderer.SlowSpeedRendering_WaitForBREAK(40)) << "the break is consumed";
    // Three calls, two recorded waits: the one that found the break returned without waiting.
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int64_t>{40, 40}));
}

TEST_F(RendererWaitsTest, RenderTimerSwitchLogsAndWaitsForTheLoopToStop) {
    TLogCapture log;
    Renderer.SetRenderer_TimerEnabled(true);
    EXPECT_TRUE(Renderer.Renderer_TimerEnabled());
    Renderer.FRenderThread->Execute_Finished = false; // the loop runs
    // No real loop is running, so the clock plays its part and reports the stop after 40 ms. The
    // switch-off waits once for that, with a limit of 10000 ms.
    Clock.At(Clock.NowMS() + 40, [&] { Renderer.FRenderThread->FRenderTimerIsInactive_Event.SetEvent(); });
    Renderer.SetRenderer_TimerEnabled(false);
    EXPECT_FALSE(Renderer.Renderer_TimerEnabled());
    EXPECT_EQ(log.Texts(),
              (QStringList{QStringLiteral("RenderTimer[ON]"), QStringLiteral("RenderTimer[OFF]..."),
                           QStringLiteral("RenderTimer[OFF]...DONE")}));
    EXPECT_EQ(Clock.TakeWaits(), std::vector<int64_t>{10000});
    // Put back before the fixture is torn down, since no loop is there to do it.
    Renderer.FRenderThread->Execute_Finished = true;
}

TEST_F(RendererWaitsTest, GuardedStringsAndVideoPlayers) {
    Renderer.SetCommandParameterString(QStringLiteral("12"));
    EXPECT_EQ(Renderer.CommandParameterString(), QStringLiteral("12"));
    Renderer.AddTextToFreeCameraInfos(QStringLiteral("B"));
    Renderer.AddTextToFreeCameraInfos(QStringLiteral("A"));
    // Each text is followed by a space, the last one too, and the order is not the order of
    // adding.
    EXPECT_EQ(Renderer.FreeCameraInfos(), QStringLiteral("A B "));
    QString info;
    TZRL_D3D_Renderer::AddTextToInfoString(info, QString());
    // The empty text added nothing, so RT1 comes first without a separator. The comma is written
    // only between texts.
    TZRL_D3D_Renderer::AddTextToInfoString(info, QStringLiteral("RT1"));
    TZRL_D3D_Renderer::AddTextToInfoString(info, QStringLiteral("RT2"));
    EXPECT_EQ(info, QStringLiteral("RT1, RT2"));
    // These addresses point to no object. They serve as identities alone, so adding, counting and
    // removing players must not look inside them.
    auto* p1 = reinterpret_cast<TZRL_VideoPlayer*>(0x10);
    auto* p2 = reinterpret_cast<TZRL_VideoPlayer*>(0x20);
    Renderer.VideoPlayerAdd(p1);
    Renderer.VideoPlayerAdd(p1);
    Renderer.VideoPlayerAdd(p2);
    // The first player was added twice and counts once. A single remove then takes it out
    // completely.
    EXPECT_EQ(Renderer.VideoPlaybackActive(), 2);
    Renderer.VideoPlayerRemove(p1);
    EXPECT_EQ(Renderer.VideoPlaybackActive(), 1);
}

} // namespace
