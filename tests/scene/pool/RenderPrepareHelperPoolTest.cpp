// The render-prepare worker pool with real threads: elements shared by an
// atomic index, nested calls from a worker, callers that leave early, a
// resize while work is queued and callers on several threads at once. The
// cases are written to be run under the thread sanitizer as well.

#include "scene/ZRL_RenderPrepareHelperThreadManager.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace marlith;
using namespace std::chrono_literals;

namespace {

// Spins until Flag holds or about 10 s passed; whether it came.
bool WaitForFlag(const std::atomic<bool>& Flag) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!Flag.load()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// A pool over Cores cores that uses every worker (the caller is the extra
// participant), as the scene manager sets it by default.
std::unique_ptr<TZRL_RenderPrepareHelperThreadManager> MakePool(int32_t Cores) {
    auto pool = std::make_unique<TZRL_RenderPrepareHelperThreadManager>(nullptr, Cores);
    pool->SetRenderPrepareHelperThreadCount_Used(pool->RenderPrepareHelperThreadCount());
    return pool;
}

// Elements shared by an atomic index; every element counts its visits and
// the participants inside the work at the moment are counted.
struct TIndexedWork {
    explicit TIndexedWork(int32_t Count) : Hits(size_t(Count)), Count(Count) {
        for (auto& h : Hits)
            h.store(0);
    }
    void Run() {
        Inside.fetch_add(1);
        for (int32_t i = Next.fetch_add(1); i < Count; i = Next.fetch_add(1)) {
            Hits[size_t(i)].fetch_add(1);
            // A little arithmetic per element, so that the workers get
            // their share before the caller has emptied the list alone.
            volatile uint32_t x = uint32_t(i);
            for (int k = 0; k < 20; ++k)
                x = x * 1664525u + 1013904223u;
        }
        Inside.fetch_sub(1);
    }
    bool EachOnce() const {
        return std::all_of(Hits.begin(), Hits.end(), [](const std::atomic<int32_t>& h) { return h.load() == 1; });
    }
    std::vector<std::atomic<int32_t>> Hits;
    const int32_t Count;
    std::atomic<int32_t> Next{0};
    std::atomic<int32_t> Inside{0};
};

TEST(RenderPrepareHelperPool, EveryIndexIsHandledOnceOverOneTwoAndEightCores) {
    struct TCase {
        int32_t Cores;
        int32_t Workers;
        bool Parallel;
    };
    for (const TCase c : {TCase{1, 0, false}, TCase{2, 1, true}, TCase{8, 7, true}}) {
        SCOPED_TRACE(c.Cores);
        auto pool = MakePool(c.Cores);
        EXPECT_EQ(pool->RenderPrepareHelperThreadCount(), c.Workers);
        for (int call = 0; call < 10; ++call) {
            TIndexedWork work(100'000);
            std::atomic<int32_t> inits{0};
            const bool waited = pool->Execute_Multithreaded([&] { work.Run(); }, [&] { inits.fetch_add(1); }, true,
                                                            false, false, nullptr, ZRL_RenderPrepare_Infinite);
            // Without workers the call runs on the caller and says so.
            EXPECT_EQ(waited, c.Parallel);
            EXPECT_EQ(inits.load(), 1);
            EXPECT_TRUE(work.EachOnce());
            // The call returned after every participant left the work.
            EXPECT_EQ(work.Inside.load(), 0);
        }
        if (c.Parallel)
            EXPECT_GT(pool->Info_NumThreadLoops(), 0) << "the workers never took part";
        else
            EXPECT_EQ(pool->Info_NumThreadLoops(), 0);
    }
}

TEST(RenderPrepareHelperPool, APassOfFewItemsWakesOnlyTheWorkersItsItemsFill) {
    auto pool = MakePool(8);
    struct TCase {
        size_t Items;
        int32_t PerParticipant;
        int32_t Workers;
    };
    // The caller takes one share; a minimum below 1 counts as 1.
    for (const TCase c : {TCase{0, 32, 0}, TCase{63, 32, 0}, TCase{64, 32, 1}, TCase{100, 32, 2},
                          TCase{300, 32, 7}, TCase{5, 0, 4}, TCase{5, -3, 4}}) {
        SCOPED_TRACE(c.Items);
        EXPECT_EQ(pool->WorkersForItems(c.Items, c.PerParticipant), c.Workers);
    }
    pool->SetRenderPrepareHelperThreadCount_Used(3);
    EXPECT_EQ(pool->WorkersForItems(1000, 32), 3);

    // The threads that took part: never more than the woken workers and the
    // caller; a pass too small to share runs on the caller alone.
    pool->SetRenderPrepareHelperThreadCount_Used(7);
    for (const TCase c : {TCase{40, 32, 0}, TCase{100, 32, 2}, TCase{3000, 32, 7}}) {
        SCOPED_TRACE(c.Items);
        TIndexedWork work(int32_t(c.Items));
        std::mutex idsLock;
        std::set<std::thread::id> ids;
        std::atomic<int32_t> inits{0};
        const auto run = [&] {
            {
                std::lock_guard lock(idsLock);
                ids.insert(std::this_thread::get_id());
            }
            work.Run();
        };
        pool->Execute_MultithreadedItems(run, [&] { inits.fetch_add(1); }, c.Items, c.PerParticipant, true, false,
                                         nullptr, ZRL_RenderPrepare_Infinite);
        EXPECT_EQ(inits.load(), 1);
        EXPECT_TRUE(work.EachOnce());
        EXPECT_EQ(work.Inside.load(), 0);
        EXPECT_LE(ids.size(), size_t(c.Workers) + 1);
        // The caller works along, but the woken workers may take every item
        // before it comes to one: only a pass it runs alone is sure to see it.
        if (c.Workers == 0) {
            EXPECT_EQ(ids.size(), 1u);
            EXPECT_TRUE(ids.count(std::this_thread::get_id()));
        }
    }
}

TEST(RenderPrepareHelperPool, DefaultCountsAndTheSingleThreadedPath) {
    // Cores - 1 workers, of which all but one are used until the owner
    // sets the used count.
    TZRL_RenderPrepareHelperThreadManager pool(nullptr, 4);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount(), 3);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount_Used(), 2);
    pool.SetRenderPrepareHelperThreadCount_Used(99);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount_Used(), 3);
    pool.SetRenderPrepareHelperThreadCount_Used(-4);
    EXPECT_EQ(pool.RenderPrepareHelperThreadCount_Used(), 0);

    // No used workers, or multithreading not asked for: both functions run
    // on the caller, in order.
    for (const bool used : {false, true}) {
        pool.SetRenderPrepareHelperThreadCount_Used(used ? 3 : 0);
        std::vector<std::thread::id> order;
        std::vector<char> steps;
        pool.Execute_Multithreaded([&] { steps.push_back('w'), order.push_back(std::this_thread::get_id()); },
                                   [&] { steps.push_back('i'); }, /*DoMultithreading*/ !used, false, false,
                                   nullptr, 1000);
        EXPECT_EQ(steps, (std::vector<char>{'i', 'w'}));
        EXPECT_EQ(order, std::vector<std::thread::id>{std::this_thread::get_id()});
    }

    // An empty function: nothing runs.
    bool ran = false;
    EXPECT_FALSE(pool.Execute_Multithreaded({}, [&] { ran = true; }, true, false, false, nullptr, 1000));
    EXPECT_FALSE(pool.Execute_Multithreaded([&] { ran = true; }, {}, true, false, false, nullptr, 1000));
    EXPECT_FALSE(ran);
}

TEST(RenderPrepareHelperPool, WorkersCarryTheirNameCutToTheSystemsLength) {
    auto pool = MakePool(2);
    std::atomic<bool> workerIn{false};
    char name[32] = {};
    const std::thread::id caller = std::this_thread::get_id();
    pool->Execute_Multithreaded(
        [&] {
            if (std::this_thread::get_id() == caller) {
                WaitForFlag(workerIn);
                return;
            }
            pthread_getname_np(pthread_self(), name, sizeof name);
            workerIn.store(true);
        },
        [] {}, true, false, false, nullptr, ZRL_RenderPrepare_Infinite);
    ASSERT_TRUE(workerIn.load());
    EXPECT_STREQ(name, "KTR quovanta_Ma");
}

TEST(RenderPrepareHelperPool, ANestedCallOnAWorkerQueuesNothingForThatWorker) {
    // One worker: the outer call gives it one item; its work calls the pool
    // again, which must not queue a second item for the same worker.
    auto pool = MakePool(2);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerIn{false};
    std::atomic<int32_t> queuedInNested{-1};
    std::vector<std::thread::id> nestedRunners;
    TIndexedWork nested(5'000);
    pool->Execute_Multithreaded(
        [&] {
            if (std::this_thread::get_id() == caller) {
                // The caller keeps the call open until the worker is in.
                WaitForFlag(workerIn);
                return;
            }
            workerIn.store(true);
            pool->Execute_Multithreaded(
                [&] {
                    nested.Run();
                    nestedRunners.push_back(std::this_thread::get_id());
                },
                [] {}, true, false, false, nullptr, ZRL_RenderPrepare_Infinite);
            queuedInNested.store(pool->QueuedItems());
        },
        [] {}, true, false, false, nullptr, ZRL_RenderPrepare_Infinite);
    ASSERT_TRUE(workerIn.load());
    // Only the outer call's item of the worker was queued.
    EXPECT_EQ(queuedInNested.load(), 1);
    EXPECT_TRUE(nested.EachOnce());
    ASSERT_EQ(nestedRunners.size(), 1u);
    EXPECT_NE(nestedRunners[0], caller);
    EXPECT_TRUE(pool->Wait_ForAllStarted_Ones(5000));
    EXPECT_EQ(pool->QueuedItems(), 0);
}

// A call whose worker is held inside the work until Release is set, while
// the caller's own share ends at once.
struct THeldWorkerCall {
    std::thread::id Caller = std::this_thread::get_id();
    std::atomic<bool> WorkerIn{false};
    std::atomic<bool> Release{false};
    std::atomic<bool> WorkerLeft{false};
    TZRL_RenderPrepareHelperThreadFunction Work() {
        return [this] {
            if (std::this_thread::get_id() == Caller) {
                WaitForFlag(WorkerIn);
                return;
            }
            WorkerIn.store(true);
            WaitForFlag(Release);
            WorkerLeft.store(true);
        };
    }
};

TEST(RenderPrepareHelperPool, ACallerThatLeavesEarlyWaitsForTheRestThroughItsHandle) {
    auto pool = MakePool(2);
    THeldWorkerCall call;
    TZRL_RenderPrepareHelperPerTaskData* handle = nullptr;
    EXPECT_FALSE(pool->Execute_Multithreaded(call.Work(), [] {}, true, false, /*FullAsync_Leave*/ true, &handle,
                                             ZRL_RenderPrepare_Infinite));
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(call.WorkerIn.load());
    EXPECT_FALSE(call.WorkerLeft.load());
    EXPECT_FALSE(pool->Wait_ForEventTaskData(&handle, 30));
    EXPECT_NE(handle, nullptr);

    call.Release.store(true);
    EXPECT_TRUE(pool->Wait_ForEventTaskData(&handle, 10'000));
    EXPECT_TRUE(call.WorkerLeft.load());
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(pool->Wait_ForEventTaskData(&handle, 10));
    EXPECT_FALSE(pool->Wait_ForEventTaskData(nullptr, 10));

    // Without a handle the caller leaves as well; the bookkeeping goes back
    // when the worker has finished, and the next call works as before.
    THeldWorkerCall second;
    EXPECT_FALSE(pool->Execute_Multithreaded(second.Work(), [] {}, true, false, true, nullptr,
                                             ZRL_RenderPrepare_Infinite));
    EXPECT_FALSE(second.WorkerLeft.load());
    EXPECT_FALSE(pool->Wait_ForAllStarted_Ones(20));
    second.Release.store(true);
    EXPECT_TRUE(pool->Wait_ForAllStarted_Ones(10'000));
    TIndexedWork after(10'000);
    EXPECT_TRUE(pool->Execute_Multithreaded([&] { after.Run(); }, [] {}, true, false, false, nullptr,
                                            ZRL_RenderPrepare_Infinite));
    EXPECT_TRUE(after.EachOnce());
}

TEST(RenderPrepareHelperPool, AWaitThatTimesOutReturnsFalseAndTheCallsDataOutlivesIt) {
    auto pool = MakePool(2);
    THeldWorkerCall call;
    EXPECT_FALSE(pool->Execute_Multithreaded(call.Work(), [] {}, true, false, false, nullptr, 50));
    EXPECT_FALSE(call.WorkerLeft.load());
    call.Release.store(true);
    EXPECT_TRUE(pool->Wait_ForAllStarted_Ones(10'000));
    // The worker's late leave touched only its own call's bookkeeping: the
    // next calls find theirs untouched.
    for (int i = 0; i < 20; ++i) {
        TIndexedWork work(20'000);
        EXPECT_TRUE(pool->Execute_Multithreaded([&] { work.Run(); }, [] {}, true, false, false, nullptr,
                                                ZRL_RenderPrepare_Infinite));
        EXPECT_TRUE(work.EachOnce());
        EXPECT_EQ(work.Inside.load(), 0);
    }
}

TEST(RenderPrepareHelperPool, ChangingTheWorkerCountWaitsForQueuedWork) {
    auto pool = MakePool(3);
    THeldWorkerCall call;
    pool->Execute_Multithreaded(call.Work(), [] {}, true, false, true, nullptr, ZRL_RenderPrepare_Infinite);
    ASSERT_TRUE(call.WorkerIn.load());

    std::atomic<bool> resized{false};
    std::thread resizer([&] {
        pool->SetRenderPrepareHelperThreadCount(1);
        resized.store(true);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(resized.load()) << "the workers changed under queued work";
    call.Release.store(true);
    resizer.join();
    EXPECT_TRUE(call.WorkerLeft.load());
    EXPECT_EQ(pool->RenderPrepareHelperThreadCount(), 1);
    EXPECT_EQ(pool->RenderPrepareHelperThreadCount_Used(), 1);
    EXPECT_EQ(pool->WorkerThreadIDs().size(), 1u);

    TIndexedWork work(10'000);
    EXPECT_TRUE(pool->Execute_Multithreaded([&] { work.Run(); }, [] {}, true, false, false, nullptr,
                                            ZRL_RenderPrepare_Infinite));
    EXPECT_TRUE(work.EachOnce());
}

TEST(RenderPrepareHelperPool, TwoCallersAtOnceEachReturnOnlyAfterTheirOwnCall) {
    auto pool = MakePool(4);
    std::atomic<int32_t> failures{0};
    auto caller = [&] {
        for (int i = 0; i < 100; ++i) {
            TIndexedWork work(3'000);
            pool->Execute_Multithreaded([&] { work.Run(); }, [] {}, true, false, false, nullptr,
                                        ZRL_RenderPrepare_Infinite);
            // A participant still inside would go on touching the caller's
            // data after the call returned.
            if (work.Inside.load() != 0 || !work.EachOnce())
                failures.fetch_add(1);
        }
    };
    std::thread a(caller);
    std::thread b(caller);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(pool->Wait_ForAllStarted_Ones(10'000));
}

TEST(RenderPrepareHelperPool, StartOneRunsTheFunctionOnceOnAWorker) {
    auto pool = MakePool(4);
    std::atomic<int32_t> runs{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_FALSE(pool->Start_One(
        [&] {
            runs.fetch_add(1);
            if (std::this_thread::get_id() == caller)
                onCaller.store(true);
        },
        true));
    EXPECT_TRUE(pool->Wait_ForAllStarted_Ones(10'000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(onCaller.load());
}

// A child process restricted to Allowed of the cores this process may use
// (as taskset starts a program) reports the cores the pool plans for and the
// workers a pool with the default count makes: Cores * 10 + Workers as its
// exit status, or -1 when the child could not be run.
int ChildCoresAndWorkers(int Allowed) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0)
        return -1;
    cpu_set_t restricted;
    CPU_ZERO(&restricted);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < Allowed; ++cpu)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &restricted);
            ++taken;
        }
    const pid_t child = fork();
    if (child == 0) {
        if (sched_setaffinity(0, sizeof restricted, &restricted) != 0)
            _exit(255);
        const int32_t cores = TZRL_RenderPrepareHelperThreadManager::MachineCores();
        int32_t workers = 0;
        {
            TZRL_RenderPrepareHelperThreadManager pool(nullptr);
            workers = pool.RenderPrepareHelperThreadCount();
        }
        _exit(int(std::min(cores, 20)) * 10 + int(std::min(workers, 9)));
    }
    if (child < 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(RenderPrepareHelperPool, TheDefaultSizeFollowsTheCoresTheProcessMayRunOn) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(TZRL_RenderPrepareHelperThreadManager::MachineCores(), CPU_COUNT(&own));
    // One core: no worker at all; two: one worker beside the caller.
    EXPECT_EQ(ChildCoresAndWorkers(1), 10);
    if (CPU_COUNT(&own) >= 2) {
        EXPECT_EQ(ChildCoresAndWorkers(2), 21);
    }
}

} // namespace
