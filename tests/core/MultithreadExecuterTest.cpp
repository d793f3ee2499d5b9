#include "core/Global_StartupManager.h"
#include "core/ZRL_MultithreadExecuter_Manager.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace marlith;

TEST(MultithreadExecuter, AtLeastThreeThreads) {
    for (int n : {0, 1, 2, 3, 5}) {
        TZRL_MultithreadExecuter_ThreadManager pool(n);
        EXPECT_EQ(pool.ThreadCount(), std::max(n, 3)) << n;
        EXPECT_EQ(pool.ThreadCount_Used(), pool.ThreadCount());
    }
}

TEST(MultithreadExecuter, EveryItemIsTakenOnceWhateverTheThreads) {
    constexpr int Items = 10'000;
    for (int n = 3; n <= 8; ++n) {
        TZRL_MultithreadExecuter_ThreadManager pool(n);
        std::vector<std::atomic<int>> taken(Items);
        std::atomic<int> next{0};
        std::atomic<int> inits{0};
        std::mutex lock;
        std::set<std::thread::id> workers;
        auto work = [&] {
            {
                std::lock_guard guard(lock);
                workers.insert(std::this_thread::get_id());
            }
            for (int i = next.fetch_add(1); i < Items; i = next.fetch_add(1))
                taken[size_t(i)].fetch_add(1);
        };
        ASSERT_TRUE(pool.Execute_Multithreaded(work, [&] { inits.fetch_add(1); }, true, false, false, 30'000)) << n;
        for (int i = 0; i < Items; ++i)
            ASSERT_EQ(taken[size_t(i)].load(), 1) << "item " << i << " with " << n << " threads";
        EXPECT_EQ(inits.load(), 1);
        EXPECT_FALSE(workers.count(std::this_thread::get_id()));
    }
}

TEST(MultithreadExecuter, StartOneRunsOnceOnAPoolThread) {
    TZRL_MultithreadExecuter_ThreadManager pool(3);
    std::atomic<int> runs{0};
    std::atomic<bool> onCaller{false};
    const auto caller = std::this_thread::get_id();
    ASSERT_TRUE(pool.Start_One(
        [&] {
            runs.fetch_add(1);
            onCaller.store(std::this_thread::get_id() == caller);
        },
        true));
    ASSERT_TRUE(pool.Wait_ForAllStarted_Ones(30'000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(onCaller.load());
}

TEST(MultithreadExecuter, TerminatingRunsOnTheCaller) {
    TZRL_MultithreadExecuter_ThreadManager pool(3);
    ApplicationTerminating.store(true);
    std::vector<std::thread::id> calls;
    const bool done = pool.Execute_Multithreaded([&] { calls.push_back(std::this_thread::get_id()); },
                                                 [&] { calls.push_back(std::this_thread::get_id()); }, true, false,
                                                 false, 1000);
    ApplicationTerminating.store(false);
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
}

TEST(MultithreadExecuter, AnswerTellsWhetherTheWorkEndedInTime) {
    TZRL_MultithreadExecuter_ThreadManager pool(3);
    TZRLEvent release(true, false);
    std::atomic<int> finished{0};
    auto work = [&] {
        release.WaitFor(30'000);
        finished.fetch_add(1);
    };
    EXPECT_FALSE(pool.Execute_Multithreaded(work, [] {}, true, false, false, 0));
    release.SetEvent();
    EXPECT_TRUE(pool.Wait_ForAllStarted_Ones(30'000));
    EXPECT_GE(finished.load(), 1);
}
