// The worker's pacing of the idle passes, the media part of the idle pass,
// the priority handling, device-update suspension, creation and shutdown.

#include "core/CoreLogCapture.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/ZRL_Sync.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

using MediaWorker = MediaManagerTest;

// Keeps the log lines of the media manager and cuts off their prefix, in the order they were
// logged. Lines from other sources are dropped, so tests can compare the result as a whole list.
QStringList MediaLogTexts(const TLogCapture& Log) {
    QStringList texts;
    for (const QString& line : Log.Lines())
        if (line.startsWith(QLatin1String("KTR Global Media manager|")))
            texts.append(line.mid(int(qstrlen("KTR Global Media manager|"))));
    return texts;
}

// ---------------------------------------------------------------------------
// Worker pacing on the test clock

TEST_F(MediaWorker, QueuesOnePassAfterTheLastWasDoneAndNoSoonerThanTheInterval) {
    // The clock here is the test's own and moves only by AdvanceMediaTestClock, so the interval
    // can be checked to the millisecond without sleeping.
    Manager->SetQueueIdleAction_FreqeqncyMS(20);
    AdvanceMediaTestClock(1);
    EXPECT_FALSE(Manager->Execute_WorkerPass()) << "nothing before the first pass was done";

    Manager->IdleActionDone();
    EXPECT_TRUE(Manager->ThreadRunning());
    // The interval counts from the moment the last pass was reported done. At 19 ms the worker
    // still refuses and at exactly 20 ms it queues, so the limit itself is included.
    const int64_t done = MediaTestClock();
    AdvanceMediaTestClock(19);
    EXPECT_FALSE(Manager->Execute_WorkerPass());
    AdvanceMediaTestClock(1);
    EXPECT_TRUE(Manager->Execute_WorkerPass());
    EXPECT_EQ(MediaTestClock() - done, 20);
    // One pass outstanding at most: nothing more until it is done.
    for (int i = 0; i < 100; ++i) {
        // These 100 steps of 5 ms make 500 ms, or 25 intervals of 20 ms, yet the pass queued above
        // has not run and so blocks any further one.
        AdvanceMediaTestClock(5);
        EXPECT_FALSE(Manager->Execute_WorkerPass());
    }
    // A true result from Execute_WorkerPass means that a pass was queued. It reaches the host when
    // this thread processes its events, hence the count after this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(Factory.Calls.count(QStringLiteral("host:pass")), 1);
}

// At rest (the show not playing) the passes keep the longer interval; a
// playing show gets them at the configured one.
TEST_F(MediaWorker, AtRestThePassesComeAtTheRestInterval) {
    Manager->SetQueueIdleAction_FreqeqncyMS(1);
    Manager->SetQueueIdleAction_AtRestMS(20);
    struct TCase {
        TMediaStatus Status;
        int64_t IntervalMS;
    };
    // Each round starts with IdleActionDone, which also settles the pass left queued by the round
    // before, as no events are processed here. For msPlaying the first advance is 1 - 1 = 0 ms, so
    // there is no earlier moment to check.
    for (const TCase c : {TCase{msStopped, 20}, TCase{msPaused, 20}, TCase{msPlaying, 1}}) {
        Manager->SetStatus(c.Status);
        ASSERT_EQ(Manager->Status(), c.Status);
        Manager->IdleActionDone();
        AdvanceMediaTestClock(c.IntervalMS - 1);
        if (c.IntervalMS > 1) {
            EXPECT_FALSE(Manager->Execute_WorkerPass()) << MediaStatusNames(c.Status).toStdString();
        }
        AdvanceMediaTestClock(1);
        EXPECT_TRUE(Manager->Execute_WorkerPass()) << MediaStatusNames(c.Status).toStdString();
    }
    Manager->SetStatus(msStopped);
    // Out of range values are clamped.
    Manager->SetQueueIdleAction_AtRestMS(5000);
    // The at-rest interval is held between 0 and 1000 ms: 5000 becomes 1000 and -3 becomes 0.
    EXPECT_EQ(Manager->QueueIdleAction_AtRestMS(), 1000);
    Manager->SetQueueIdleAction_AtRestMS(-3);
    EXPECT_EQ(Manager->QueueIdleAction_AtRestMS(), 0);
}

// The worker sleeps until its next pass is due instead of ticking each
// millisecond; only a playing show and threads that wait for the play
// position keep it at one millisecond.
TEST_F(MediaWorker, TheWorkerWaitsUntilItsNextPassIsDue) {
    Manager->SetQueueIdleAction_FreqeqncyMS(1);
    Manager->SetQueueIdleAction_AtRestMS(20);
    EXPECT_EQ(Manager->WorkerWaitMS(), TGlobalMediaManager::WorkerRestWaitMS)
        << "no pass done yet: nothing is due until one is";
    Manager->IdleActionDone();
    // The advances add up over the cases, because IdleActionDone is not called between them. The
    // clock stands 0, 5, 10, 10 and 40 ms after the last pass, so with the 20 ms interval the
    // waits at rest are 20, 15 and 10. The last case is 20 ms overdue and gives 1, not a negative
    // number or zero.
    struct TCase {
        const char* Name;
        TMediaStatus Status;
        int64_t Advance;
        int64_t WaitMS;
    } cases[] = {
        {"at rest, just done", msStopped, 0, 20},
        {"at rest, part of the interval gone", msStopped, 5, 15},
        {"paused waits like stopped", msPaused, 5, 10},
        {"playing", msPlaying, 0, 1},
        {"overdue", msStopped, 30, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Manager->SetStatus(c.Status);
        ASSERT_EQ(Manager->Status(), c.Status);
        AdvanceMediaTestClock(c.Advance);
        EXPECT_EQ(Manager->WorkerWaitMS(), c.WaitMS);
    }
    Manager->SetStatus(msStopped);
    // Starts a new interval. With 1 ms gone, 19 of the 20 ms remain, which is the base for the
    // waits expected below.
    Manager->IdleActionDone();
    AdvanceMediaTestClock(1);

    // A thread that waits for the play position: each millisecond.
    TZRLEvent positionEvent(false, false);
    PTimeSheduleEvent given;
    // The position asked for is far ahead, so the call returns false and leaves its request
    // registered in `given`. That open request alone brings the wait down to 1 ms. Once it is
    // removed the wait is 19 again, as the clock has not moved.
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(Manager->GetPlayPosition() + 10'000'000, 0, -1,
                                                              &positionEvent, nullptr, given, true));
    EXPECT_EQ(Manager->WorkerWaitMS(), 1);
    Manager->RemoveAndFreePlayPositionSheduleEvent(given);
    EXPECT_EQ(Manager->WorkerWaitMS(), 19);

    // A thread that waits for a clock time: until that time.
    TZRLEvent timeEvent(false, false);
    // The call blocks, so it needs a thread of its own. That thread reads the clock itself, so the
    // clock must stand still until the request is registered.
    std::thread waiter(
        [&] { Manager->WaitFor_SystemTimeForSheduleEvent(MediaTestClock() + 7, 10000, &timeEvent); });
    // A wait of 7 shows that the request has arrived, because without it the wait would be 19.
    // Advancing the clock before this point could shift the time the waiter asks for.
    EXPECT_TRUE(WaitFor([&] { return Manager->WorkerWaitMS() == 7; }, 5000));
    AdvanceMediaTestClock(7);
    // This pass releases the waiter, whose time has now come, and join returns after that. The
    // idle pass is not due yet: 19 - 7 = 12 ms are left.
    Manager->Execute_WorkerPass();
    waiter.join();
    EXPECT_EQ(Manager->WorkerWaitMS(), 12) << "the waiter was served; the idle pass is next";
}

// Two conditions hold a pass back even with an interval of 0: the program's start must be
// finished, and the clock must have moved since the last pass.
TEST_F(MediaWorker, WaitsForTheStartAndForTheClockToAdvance) {
    Manager->SetQueueIdleAction_FreqeqncyMS(0);
    Manager->IdleActionDone();
    StartupFinished.store(false);
    AdvanceMediaTestClock(10);
    EXPECT_FALSE(Manager->Execute_WorkerPass());
    StartupFinished.store(true);
    // The clock did not move between the refusal and this call. The pass was already due after the
    // 10 ms, and the start flag was all that held it back.
    EXPECT_TRUE(Manager->Execute_WorkerPass());
    Manager->IdleActionDone();
    EXPECT_FALSE(Manager->Execute_WorkerPass()) << "the clock has not moved since the last pass";
    AdvanceMediaTestClock(1);
    EXPECT_TRUE(Manager->Execute_WorkerPass());
}

// QueuedIdleAction is the part that runs on the receiving side of the queue. It is called directly
// first, then through the worker and the event loop.
TEST_F(MediaWorker, TheQueuedPassUpdatesThePositionAndRunsTheHostsPass) {
    int passes = 0;
    Host.FOnIdleActionSynchronized = [&] {
        ++passes;
        Manager->IdleActionDone();
    };
    Manager->QueuedIdleAction();
    EXPECT_EQ(passes, 1);
    // A host pass that never reports done does not stop the passes for good.
    Host.FOnIdleActionSynchronized = [&] { ++passes; };
    // With the interval at 0 and the clock moved by 1 ms, a refusal below could not be blamed on
    // pacing. It would mean that the pass before still counts as outstanding.
    Manager->SetQueueIdleAction_FreqeqncyMS(0);
    AdvanceMediaTestClock(1);
    ASSERT_TRUE(Manager->Execute_WorkerPass());
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 2);
    AdvanceMediaTestClock(1);
    // The host's hook no longer calls IdleActionDone, yet the next pass is queued. The end of the
    // queued pass is therefore enough to let the worker go on.
    EXPECT_TRUE(Manager->Execute_WorkerPass());
}

// The same value goes to both setters, which have different ranges: 0 to 1000 for queueing passes
// and 10 to 500 for updating the playback. So 5 stays 5 for the first and becomes 10 for the
// second, while 250 lies within both.
TEST_F(MediaWorker, IntervalsAreClamped) {
    struct Case {
        int32_t Asked;
        int32_t Queue;
        int32_t Update;
    } cases[] = {{2000, 1000, 500}, {5, 5, 10}, {-3, 0, 10}, {250, 250, 250}};
    for (const Case& c : cases) {
        Manager->SetQueueIdleAction_FreqeqncyMS(c.Asked);
        Manager->SetUpdatePlayback_FreqeqncyMS(c.Asked);
        EXPECT_EQ(Manager->QueueIdleAction_FreqeqncyMS(), c.Queue) << c.Asked;
        EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), c.Update) << c.Asked;
    }
}

// ---------------------------------------------------------------------------
// The idle pass

TEST_F(MediaWorker, TheFirstPassCompletesTheStart) {
    // The fixture's manager is replaced by one built by hand, so that the flags can say "not
    // started" and "inactive" before the first pass. No worker thread is started, so no pass comes
    // in between the calls below.
    TearDown();
    Flags = std::make_unique<TMediaFlagsScope>();
    ApplicationTerminating.store(false);
    ApplicationInactive.store(true);
    StartupFinished.store(false);
    SetMediaManagerHost(&Host);
    TGlobalMediaManagerOptions options;
    options.Factory = &Factory;
    options.Clock = &MediaTestClock;
    options.StartWorkerThread = false;
    Manager = std::make_unique<TGlobalMediaManager>(false, options);
    // The capture begins after the manager was built, which keeps the creation messages out of the
    // list. As the list is compared whole, it also shows that the pass made while inactive logged
    // nothing.
    TLogCapture log;
    IdlePass();
    EXPECT_FALSE(StartupFinished.load()) << "not while the program is inactive";
    EXPECT_FALSE(Manager->HasFinished_Initialization());

    // Activity is the one thing that changes between the two passes. The first must leave the
    // start undone without spoiling it, so that this one can still complete it.
    ApplicationInactive.store(false);
    IdlePass();
    EXPECT_TRUE(StartupFinished.load());
    EXPECT_TRUE(Manager->HasFinished_Initialization());
    EXPECT_EQ(Factory.Quovanta->FFinished, 1);
    EXPECT_EQ(MediaLogTexts(log),
              QStringList({QStringLiteral("Starting global mediamanager..."),
                           QStringLiteral("Finish initializing GlobalMediaManager..."),
                           QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to "
                                          "DirectSoundManager]..."),
                           QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to "
                                          "DirectSoundManager]... DONE"),
                           QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to "
                                          "QuovantaManager]..."),
                           QStringLiteral("Finish initializing GlobalMediaManager... [Signal ready to "
                                          "QuovantaManager]... DONE"),
                           QStringLiteral("Finish initializing GlobalMediaManager... DONE"),
                           QStringLiteral("Starting global mediamanager... DONE")}));
    // Finishing again must not signal the Quovanta manager a second time, so the call has to be
    // harmless after the first pass has done the work.
    Manager->Finished_Initialization();
    EXPECT_EQ(Factory.Quovanta->FFinished, 1) << "once";
}

// The list is compared whole, so a device added to the idle pass, left out or moved to another
// place fails this test.
TEST_F(MediaWorker, DeviceIdleActionsRunInOrderAndNotWhileBusy) {
    IdlePass();
    EXPECT_EQ(Factory.Calls,
              QStringList({QStringLiteral("video:idle"), QStringLiteral("mixer:idle"),
                           QStringLiteral("directsound:idle"), QStringLiteral("quovanta:idle"),
                           QStringLiteral("dvex:idle"), QStringLiteral("dmx:idle")}));
    // Without this the calls of the first pass would still be in the list and the check for an
    // empty one could not tell what the busy pass did.
    Factory.Calls.clear();
    {
        TBusyScope busy;
        IdlePass();
    }
    EXPECT_TRUE(Factory.Calls.isEmpty());
}

TEST_F(MediaWorker, MissingTimecodePausesAndTheResyncTimeOutRestoresTheRate) {
    Manager->SetStatus(msPlaying);
    Manager->FTimeCodeReadingActive.store(true);
    // The deadline is an absolute time on the manager's clock, not a duration. The pass before it
    // leaves the status alone, and the pass at exactly +100 ms pauses the show and ends the
    // timecode reading.
    Manager->FTimeCodeTolerancyTime.store(static_cast<int32_t>(MediaTestClock() + 100));
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPlaying);
    AdvanceMediaTestClock(100);
    IdlePass();
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_FALSE(Manager->FTimeCodeReadingActive.load());

    Manager->SetSyncMode(SyncTo_PCClock);
    Manager->SetPlaybackRate(1.5);
    // This deadline works in the same way: 1.5 holds until the clock reaches +50 ms, then the rate
    // goes back to 1.0. The deadline is set to 0 afterwards, so that later passes do not reset the
    // rate again.
    Manager->FTimeCodeResynctoNormalSpeedTimeOut.store(MediaTestClock() + 50);
    IdlePass();
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 1.5);
    AdvanceMediaTestClock(50);
    IdlePass();
    EXPECT_DOUBLE_EQ(Manager->GetPlaybackRate(), 1.0);
    EXPECT_EQ(Manager->FTimeCodeResynctoNormalSpeedTimeOut.load(), 0);
}

// Each case runs four idle passes: stopped, playing, playing again and stopped. The host records
// the priorities it is asked for and can refuse them or quietly ignore them. When the raise did
// not take effect, stopping asks for nothing either, so High stays the single request.
TEST_F(MediaWorker, PriorityFollowsTheStatus) {
    struct Case {
        const char* Name;
        TProcessPriorityClass Initial;
        bool Refuse;
        bool Ignore;
        // The requests of: first pass (stopped), playing, stopped.
        QList<TProcessPriorityClass> Requests;
        // Null means that the log is not looked at for this case, not that it has to be silent.
        const char* Logged;
    } cases[] = {
        {"normal start: high while playing, idle when stopped again",
         TProcessPriorityClass::Normal,
         false,
         false,
         {TProcessPriorityClass::High, TProcessPriorityClass::Idle},
         nullptr},
        {"no right to raise, silently",
         TProcessPriorityClass::Normal,
         false,
         true,
         {TProcessPriorityClass::High},
         "PLAYBACK: Switching priority-class to [HIGH] resulted in [NORMAL] (missing admin-rights)..."},
        {"refused",
         TProcessPriorityClass::Normal,
         true,
         false,
         {TProcessPriorityClass::High},
         "PLAYBACK: Switching to REALTIME priority FAILED..."},
        {"a program started at high priority is left alone",
         TProcessPriorityClass::High,
         false,
         false,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh manager for each case, so that the status and priority handling of the case
        // before do not carry over into the expected requests.
        TearDown();
        SetUp();
        Host.FPriority = c.Initial;
        Host.FRefusePriority = c.Refuse;
        Host.FIgnorePriority = c.Ignore;
        // Drops anything that was asked for while setting up, so that the list holds the requests
        // of the passes below.
        Host.FPriorityRequests.clear();
        TLogCapture log;
        IdlePass();
        Manager->SetStatus(msPlaying);
        IdlePass();
        IdlePass(); // no change of status: no request
        Manager->SetStatus(msStopped);
        IdlePass();
        EXPECT_EQ(Host.FPriorityRequests, c.Requests);
        if (c.Logged) {
            EXPECT_TRUE(MediaLogTexts(log).contains(QString::fromLatin1(c.Logged)));
        }
    }
    // The main thread's priority is handled apart from that of the process. The last case left the
    // process at High, where no process priority is requested, and the thread's priority still
    // changes between these two passes.
    Manager->SetPresentationMode(false);
    Manager->SetStatus(msPaused);
    IdlePass();
    EXPECT_EQ(Host.FThreadPriority, TMainThreadPriority::Highest);
    Manager->SetPresentationMode(true);
    Manager->SetStatus(msStopped);
    IdlePass();
    EXPECT_EQ(Host.FThreadPriority, TMainThreadPriority::Normal);
}

// From epm4 a step with 4 leads to epm5, and from epm5 a step with 2 starts again at epm1. For the
// output devices the getter stays false even right after the setter was given true.
TEST_F(MediaWorker, EditParametersModeWrapsAndOutputDevicesReadFalse) {
    Manager->SetEditParametersMode(epm4_W_Alpha);
    Manager->SwitchToNext_EditParametersMode(4);
    EXPECT_EQ(Manager->GetEditParametersMode(), epm5_XYZW_RGBA);
    Manager->SwitchToNext_EditParametersMode(2);
    EXPECT_EQ(Manager->GetEditParametersMode(), epm1_X_Red);
    Manager->SetOutputDevicesEnabled(true);
    EXPECT_FALSE(Manager->GetOutputDevicesEnabled());
}

// Loading is counted, not just flagged: after two starts the first end still leaves the manager
// loading, which lets loads nest. The project's own loading flag counts as well, while saving
// makes the manager busy without making it load.
TEST_F(MediaWorker, LoadingAndSavingFlags) {
    EXPECT_FALSE(Manager->GetIsBusyLoadingOrSaving());
    Manager->SetIsProjectLoading(true);
    Manager->SetIsProjectLoading(true);
    Manager->SetIsProjectLoading(false);
    EXPECT_TRUE(Manager->GetIsLoading());
    Manager->SetIsProjectLoading(false);
    EXPECT_FALSE(Manager->GetIsLoading());
    Timeline.FProjekt.FLoading = true;
    EXPECT_TRUE(Manager->GetIsLoading());
    Timeline.FProjekt.FLoading = false;
    Manager->SetIsProjectSaving(true);
    EXPECT_FALSE(Manager->GetIsLoading());
    EXPECT_TRUE(Manager->GetIsBusyLoadingOrSaving());
}

// ---------------------------------------------------------------------------
// Device updates

class MediaDeviceUpdates : public MediaManagerTest {
protected:
    // Installs an access manager that belongs to the test, so that taking and leaving the playback
    // lock can be observed here.
    void SetUp() override {
        MediaManagerTest::SetUp();
        SetPlaybackAccessManagerForTesting(&Access);
    }
    // The base goes first, so that the media manager closes while the access manager is still
    // installed. The pointer is then cleared before Access is destroyed with the fixture.
    void TearDown() override {
        MediaManagerTest::TearDown();
        SetPlaybackAccessManagerForTesting(nullptr);
    }
    // Tries the lock from a new thread, since success on the test's own thread, which may hold it
    // already, would say nothing about others. The same thread leaves the lock again, and the join
    // makes `got` safe to read.
    bool OtherThreadGetsSharedPlaybackAccess() {
        bool got = false;
        std::thread([&] {
            got = TGlobalMediaManager::EnterCriticalSection_Playback(false, 20);
            if (got)
                TGlobalMediaManager::LeaveCriticalSection_Playback(false);
        }).join();
        return got;
    }
    TSyncThreadAccessManager Access;
};

// Suspensions are counted: two calls with false need two with true. The lock, the busy state and
// the device update belong to the outermost pair, which is why the log shows one OFF and one ON
// sequence for four calls.
TEST_F(MediaDeviceUpdates, NestedSuspensionsHoldThePlaybackLockUntilTheLastResume) {
    TLogCapture log;
    // The mixer may have updated its streams before this point, so the test compares with the
    // count taken here and expects exactly one more.
    const int streamsUpdates = Mixer->FStreamsUpdates;
    Manager->SetUpdateDevices(false);
    Manager->SetUpdateDevices(false);
    EXPECT_FALSE(Manager->GetUpdateDevices());
    EXPECT_TRUE(IsBusy());
    EXPECT_FALSE(OtherThreadGetsSharedPlaybackAccess());
    Manager->SetUpdateDevices(true);
    EXPECT_FALSE(Manager->GetUpdateDevices());
    EXPECT_FALSE(OtherThreadGetsSharedPlaybackAccess());
    EXPECT_FALSE(MediaLogTexts(log).contains(QStringLiteral("UpdateDevices(ON)...OK")));
    Manager->SetUpdateDevices(true);
    EXPECT_TRUE(Manager->GetUpdateDevices());
    EXPECT_FALSE(IsBusy());
    EXPECT_TRUE(OtherThreadGetsSharedPlaybackAccess());
    EXPECT_EQ(MediaLogTexts(log),
              QStringList({QStringLiteral("UpdateDevices(OFF)..."), QStringLiteral("UpdateDevices(OFF)...OK"),
                           QStringLiteral("UpdateDevices(ON)..."),
                           QStringLiteral("UpdateDevices(ON)...updating devices..."),
                           QStringLiteral("UpdateDevices(ON)...images..."),
                           QStringLiteral("UpdateDevices(ON)...modifiers..."),
                           QStringLiteral("UpdateDevices(ON)...streamingMEDIA..."),
                           QStringLiteral("UpdateDevices(ON)...OK")}));
    EXPECT_EQ(Mixer->FStreamsUpdates, streamsUpdates + 1);
}

// A resume without a suspension must not be counted. If it took the counter below its start, the
// next suspension would merely bring it back and would not take the lock.
TEST_F(MediaDeviceUpdates, AnUnmatchedResumeIsRefused) {
    Manager->SetUpdateDevices(true);
    EXPECT_TRUE(Manager->GetUpdateDevices());
    // The next suspension is a first one again and takes the lock.
    Manager->SetUpdateDevices(false);
    EXPECT_FALSE(OtherThreadGetsSharedPlaybackAccess());
    Manager->SetUpdateDevices(true);
    EXPECT_TRUE(OtherThreadGetsSharedPlaybackAccess());
}

TEST_F(MediaDeviceUpdates, TheLastResumeUpdatesEveryDeviceAtThePlayPosition) {
    // The position comes from the mixer, and 777 is easy to find again in the recorded calls as
    // "@777". A device updated at another position would show a different number.
    Mixer->FPosition = 777;
    Quovanta->FObjects[2] = std::make_unique<TMediaFakeDevice>(QStringLiteral("object2"), &Factory.Calls);
    Quovanta->FScenes[2] = std::make_unique<TMediaFakeDevice>(QStringLiteral("scene2"), &Factory.Calls);
    Quovanta->FModifiers[5] = std::make_unique<TMediaFakeDevice>(QStringLiteral("modifier5"), &Factory.Calls);
    Manager->SetUpdateDevices(false);
    // Removes the calls made up to the suspension, so that what follows belongs to the last
    // resume.
    Factory.Calls.clear();
    Manager->SetUpdateDevices(true);
    // The order matters as much as the calls. The object is reset and updated first, then the
    // scene, then the object's basics and the object once more, then the modifier. The images
    // follow after all of these, the object's before the modifier's. The text is split at blanks,
    // so no entry may contain one.
    const QStringList expected =
        QStringLiteral(
            "object2:resetStatus object2:resetActuals object2:mark object2:nObj object2:nDev object2:nPar "
            "object2:nAll object2:obj@777 object2:dev@777 scene2:mark scene2:nDev scene2:dev@777 "
            "object2:basics@777 "
            "object2:dev@777 modifier5:mark modifier5:nDev modifier5:dev@777 object2:nObj object2:nDev "
            "object2:mark object2:image@777 object2:nObj modifier5:nObj modifier5:nDev modifier5:mark "
            "modifier5:modimage@777 modifier5:nObj")
            .split(QLatin1Char(' '));
    QStringList devices;
    // Other devices write to the same list, so only the entries of the three devices placed above
    // are kept for the comparison.
    for (const QString& c : Factory.Calls)
        if (c.contains(QLatin1String("object")) || c.contains(QLatin1String("scene")) ||
            c.contains(QLatin1String("modifier")))
            devices.append(c);
    EXPECT_EQ(devices, expected);
}

// ---------------------------------------------------------------------------
// Updated files reach the load commands in force

class TMediaFakeLoadCommand : public TFakeLoadObjectCommand {
public:
    using TFakeLoadObjectCommand::TFakeLoadObjectCommand;
    // Describes this class as derived from the fake load command's class, so that a check by class
    // still finds it to be a load command. The description is static: it is built on the first
    // call, and every call returns the same address.
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TMediaFakeLoadCommand>(
            "TMediaFakeLoadCommand", TFakeLoadObjectCommand::Class(), [](TCommandClassFacts&) {});
        return &Info;
    }
    bool IsFileUsed(const QString& FileName) const override {
        return FileName == QLatin1String("/img/a.png");
    }
    // Counts the notices instead of loading anything, so a test can tell "not told" from "told
    // once" and from "told twice".
    void UsedFilesWereUpdated() override { ++Updates; }
    int Updates = 0;
};

TEST_F(MediaDeviceUpdates, AnUpdatedFileReachesTheLoadCommandsThatUseIt) {
    std::unique_ptr<TMediaFakeLoadCommand> command(NewCommand<TMediaFakeLoadCommand>(nullptr));
    // A command that is not a load command sits in a second object. The search for users of a file
    // has to pass over it.
    std::unique_ptr<TPlainCommand> other(NewCommand<TPlainCommand>(nullptr));
    Quovanta->FObjects[1] = std::make_unique<TMediaFakeDevice>(QStringLiteral("object1"), nullptr);
    Quovanta->FObjects[1]->FCommand = command.get();
    Quovanta->FObjects[2] = std::make_unique<TMediaFakeDevice>(QStringLiteral("object2"), nullptr);
    Quovanta->FObjects[2]->FCommand = other.get();
    Manager->FileWasUpdated(QStringLiteral("/img/b.png"));
    EXPECT_EQ(command->Updates, 0);
    Manager->FileWasUpdated(QStringLiteral("/img/a.png"));
    EXPECT_EQ(command->Updates, 1);
    // An empty name reaches no command, so the count stays at 1.
    Manager->FileWasUpdated(QString());
    EXPECT_EQ(command->Updates, 1);
    // The devices hold plain pointers to the commands, which are freed when this test returns. The
    // devices must go first, as the fixture closes the manager only after that.
    Quovanta->FObjects.clear();
}

// A command told of its updated file may ask the operator for another of its
// files (a modal question): it is told with no playback lock held, so that
// a project's opening or the devices' update need not wait for the answer.
class TMediaAskingLoadCommand final : public TMediaFakeLoadCommand {
public:
    using TMediaFakeLoadCommand::TMediaFakeLoadCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TMediaAskingLoadCommand>(
            "TMediaAskingLoadCommand", TMediaFakeLoadCommand::Class(), [](TCommandClassFacts&) {});
        return &Info;
    }
    // Tries to take the playback lock exclusively while the notice is still being handled. It does
    // so from another thread, because the thread giving the notice might hold the lock itself and
    // get in anyway. The join keeps the notice open until the answer is known.
    void UsedFilesWereUpdated() override {
        TMediaFakeLoadCommand::UsedFilesWereUpdated();
        std::thread([this] {
            PlaybackFree = TGlobalMediaManager::EnterCriticalSection_Playback(true, 20);
            if (PlaybackFree)
                TGlobalMediaManager::LeaveCriticalSection_Playback(true);
        }).join();
    }
    bool PlaybackFree = false;
};

TEST_F(MediaDeviceUpdates, AnUpdatedFileIsTakenWithThePlaybackLockFree) {
    std::unique_ptr<TMediaAskingLoadCommand> command(NewCommand<TMediaAskingLoadCommand>(nullptr));
    Quovanta->FObjects[3] = std::make_unique<TMediaFakeDevice>(QStringLiteral("object3"), nullptr);
    Quovanta->FObjects[3]->FCommand = command.get();
    Manager->FileWasUpdated(QStringLiteral("/img/a.png"));
    // PlaybackFree starts as false, so it would also be false if the command had not been told at
    // all. This check keeps the two failures apart.
    EXPECT_EQ(command->Updates, 1);
    EXPECT_TRUE(command->PlaybackFree) << "the command was told while the playback lock was held";
    Quovanta->FObjects.clear();
}

// ---------------------------------------------------------------------------
// Creation and shutdown

TEST(MediaManagerLifecycle, CreationAndShutdownLogTheirSteps) {
    TMediaFlagsScope flags;
    TMediaFakeFactory factory;
    TMediaFakeHost host;
    SetMediaManagerHost(&host);
    // Capturing starts before the manager exists, so that the creation messages are included. The
    // block below ends the manager's life while the capture, the factory and the host are still
    // there.
    TLogCapture log;
    QStringList order;
    {
        TGlobalMediaManagerOptions options;
        options.Factory = &factory;
        options.Clock = &MediaTestClock;
        auto manager = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(manager.get());
        factory.Mixer->FShutdownOrder = &order;
        factory.Quovanta->FShutdownOrder = &order;
        // Waits for the worker to run, so that the shutdown has a live thread to end rather than
        // one that has not started yet.
        EXPECT_TRUE(WaitFor([&] { return manager->WorkerThreadActive(); }, 5000));
        manager->Before_ShutDown();
        // The second call has to do nothing: the Quovanta manager is shut down once, and the
        // expected log below holds the shutdown messages once.
        manager->Before_ShutDown();
        EXPECT_EQ(factory.Quovanta->FShutDowns, 1);
        EXPECT_TRUE(WaitFor([&] { return !manager->WorkerThreadActive(); }, 5000)) << "the worker ends";
    }
    // The test does not clear the global pointer itself, so the manager has to do that while it
    // closes.
    EXPECT_EQ(GlobalMediaManager(), nullptr);
    SetMediaManagerHost(nullptr);
    // The sound threads' hooks read the scene manager: they end first.
    EXPECT_EQ(order, QStringList({QStringLiteral("mixer threads end"), QStringLiteral("scene manager freed")}));
    QStringList texts = MediaLogTexts(log);
    // The lines about the worker thread, the timer thread and the playback status are taken out of
    // the ordered comparison. Two of the timer thread's lines are looked for at the end, wherever
    // they stand in the log.
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [](const QString& t) {
                                   return t.startsWith(
                                              QLatin1String("KTR GlobalMediaManager: WorkerThread[")) ||
                                          t.startsWith(QLatin1String("Set playback status")) ||
                                          t.startsWith(QLatin1String("Timer-thread"));
                               }),
                texts.end());
    // The closing messages name the Quovanta manager before the audio mixer, although the mixer's
    // threads end before the scene manager is freed. The messages therefore do not prove the order
    // of the release, which `order` checks separately.
    EXPECT_EQ(texts,
              QStringList({
                  QStringLiteral("Initializing GlobalMediaManager..."),
                  QStringLiteral("Initializing GlobalMediaManager... (Globale timer resolution: 1ms)"),
                  QStringLiteral("Initializing GlobalMediaManager [DirectSound manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [WaveMixer]..."),
                  QStringLiteral("Initializing GlobalMediaManager [DVEX manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [Control manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [DMX manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [Quovanta manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [LiveClockStream manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [CaptureInput commands  manager]..."),
                  QStringLiteral("Initializing GlobalMediaManager [Loading settings]..."),
                  QStringLiteral("Initializing GlobalMediaManager OK"),
                  QStringLiteral("Shutting down... (Prepare Quovanta manager)..."),
                  QStringLiteral("Shutting down... (Prepare Quovanta manager DONE)..."),
                  QStringLiteral("Shutting down... (Closing global media manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - CaptureInput commands "
                                 "manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - DMX manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - Quovanta manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - Control manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - DVEX manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - Audio mixer)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - Sound manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - releasing "
                                 "streamingMEDIA objects)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - LiveClockStream "
                                 "manager)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - cleaning up)..."),
                  QStringLiteral("Shutting down... (Closing global media manager - inherited)..."),
                  QStringLiteral("Shutting down... (Closing global media manager)... DONE"),
              }));
    EXPECT_TRUE(log.Contains(QStringLiteral("Timer-thread nearly FINISHED...")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Timer-thread FINISHED...")));
}

// Other threads (the remote-command readers) ask for the play status while
// the manager is closed and freed: they read it or learn that there is no
// manager, never a freed one.
TEST(MediaManagerLifecycle, StatusIsReadSafelyWhileTheManagerCloses) {
    TMediaFlagsScope flags;
    TMediaFakeFactory factory;
    TMediaFakeHost host;
    SetMediaManagerHost(&host);
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Starts with a value the manager does not have here. A read that reports success
                // without filling in the status would then fail the check for msStopped.
                TMediaStatus status = msPlaying;
                if (GlobalMediaManager_ReadStatus(status)) {
                    EXPECT_EQ(status, msStopped);
                    seen.fetch_add(1);
                } else {
                    missing.fetch_add(1);
                }
            }
        });
    // One factory and one host serve four managers in a row, while both readers keep asking
    // through creation, closing and the gaps between.
    for (int round = 0; round < 4; ++round) {
        TGlobalMediaManagerOptions options;
        options.Factory = &factory;
        options.Clock = &MediaTestClock;
        auto manager = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(manager.get());
        const int before = seen.load();
        // Waits for a successful read of this round's manager, so that the closing below happens
        // while the readers are really using it. The count is compared with `before` because
        // earlier rounds have already raised it.
        EXPECT_TRUE(WaitFor([&] { return seen.load() > before; }, 5000)) << round;
        manager->Before_ShutDown();
        manager.reset();
        TMediaStatus status = msPlaying;
        EXPECT_FALSE(GlobalMediaManager_ReadStatus(status));
    }
    stop.store(true);
    // The readers use the counters and the stop flag by reference, so they must have ended before
    // these go out of scope.
    for (std::thread& t : readers)
        t.join();
    EXPECT_GT(missing.load(), 0);
    SetMediaManagerHost(nullptr);
}

// ---------------------------------------------------------------------------
// The real worker thread with the Qt event loop

TEST(MediaManagerWorkerThread, IdlePassesArriveOnTheMainThreadAtTheIntervalAndNeverOverlap) {
    TMediaFlagsScope flags;
    ApplicationTerminating.store(false);
    ApplicationInactive.store(false);
    StartupFinished.store(true);
    EnsureProgramClock();
    TMediaFakeFactory factory;
    TMediaFakeHost host;
    SetMediaManagerHost(&host);
    // No clock is set in the options, unlike in the tests above, so this one runs in real time and
    // measures with ProgramClockMS.
    TGlobalMediaManagerOptions options;
    options.Factory = &factory;
    auto manager = std::make_unique<TGlobalMediaManager>(true, options);
    constexpr int32_t Interval = 15;
    manager->SetQueueIdleAction_FreqeqncyMS(Interval);

    struct TPass {
        int64_t Start;
        int64_t End;
        bool MainThread;
    };
    std::vector<TPass> passes;
    bool inPass = false;
    int overlaps = 0;
    // Plays the part of the application: it runs the manager's idle action and reports it done at
    // the end. `inPass` stays true for the whole pass, so a second pass entering from a nested
    // event loop is counted as an overlap.
    host.FOnIdleActionSynchronized = [&] {
        if (inPass)
            ++overlaps;
        inPass = true;
        TPass pass{ProgramClockMS(), 0, IsMainThread()};
        manager->IdleAction(nullptr, pass.Start);
        // A pass that runs the event loop itself (as a dialog does) must not
        // let another pass in.
        if (passes.size() == 3) {
            // The fourth pass processes events for 3 * 15 = 45 ms. That is time enough for the
            // worker to queue more passes if it did not wait for the report that this one is done.
            const int64_t until = ProgramClockMS() + 3 * Interval;
            while (ProgramClockMS() < until)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // The end is taken before IdleActionDone, from which the worker counts the interval. The
        // gap measured from here to the next start can therefore not be shorter than the interval
        // the worker kept.
        pass.End = ProgramClockMS();
        passes.push_back(pass);
        inPass = false;
        manager->IdleActionDone();
    };
    // The first pass comes from the application's idle event.
    manager->IdleActionDone();
    // Twelve passes need at least 11 * 15 ms plus the 45 ms of the long one, or 210 ms. The
    // generous limit leaves room for a slow machine and does not slow down a normal run.
    EXPECT_TRUE(WaitFor([&] { return passes.size() >= 12; }, 20000));
    // The manager is closed and freed before the results are read, and before the host and the
    // variables its hook refers to go out of scope.
    manager->Before_ShutDown();
    manager.reset();
    SetMediaManagerHost(nullptr);

    ASSERT_GE(passes.size(), 12u);
    EXPECT_EQ(overlaps, 0);
    for (size_t i = 0; i < passes.size(); ++i) {
        EXPECT_TRUE(passes[i].MainThread) << i;
        // The first pass has no predecessor to measure from. Only a lower limit is checked, since
        // a loaded machine may deliver a pass late but must not deliver it early.
        if (i > 0) {
            EXPECT_GE(passes[i].Start - passes[i - 1].End, Interval) << "pass " << i << " came too soon";
        }
    }
}

} // namespace
