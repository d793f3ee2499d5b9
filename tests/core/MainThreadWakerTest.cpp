#include "core/MainThreadWaker.h"

#include "core/MainThread.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlith;
using marlith::test::WaitFor;

// Workers hand numbers over in a queue under a mutex and wake the main
// thread; the procedure runs only on the main thread and every number
// arrives once, in each worker's order.
TEST(MainThreadWaker, WorkersHandOverUnderTheirLockAndTheProcedureRunsOnTheMainThread) {
    std::mutex lock;
    std::deque<int> queue;
    std::vector<int> received;
    std::atomic<bool> offMain{false};
    TMainThreadWaker waker([&] {
        offMain = offMain || !IsMainThread();
        std::lock_guard guard(lock);
        while (!queue.empty()) {
            received.push_back(queue.front());
            queue.pop_front();
        }
    });
    constexpr int Workers = 4, PerWorker = 500;
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < PerWorker; ++i) {
                {
                    std::lock_guard guard(lock);
                    queue.push_back(w * PerWorker + i);
                }
                waker.Wake();
            }
        });
    for (std::thread& t : threads)
        t.join();
    waker.Wake(); // from the main thread itself: runs later, not now
    EXPECT_TRUE(WaitFor([&] { return received.size() == size_t(Workers * PerWorker); }));
    EXPECT_FALSE(offMain.load());
    std::vector<int> last(Workers, -1);
    for (int n : received) {
        EXPECT_GT(n, last[size_t(n / PerWorker)]);
        last[size_t(n / PerWorker)] = n;
    }
}

// A wake still waiting when the waker goes is dropped, not run on freed state.
TEST(MainThreadWaker, AWakeWaitingWhenTheWakerIsDestroyedIsDropped) {
    int runs = 0;
    auto waker = std::make_unique<TMainThreadWaker>([&] { ++runs; });
    std::thread([&] { waker->Wake(); }).join();
    waker.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
}

// Procedures handed over by several workers run on the main thread, each
// once, in each worker's order, and a procedure may hand over another.
TEST(RunOnMainThread, WorkersProceduresRunOnTheMainThreadInTheirOrder) {
    std::vector<int> ran;
    std::atomic<bool> offMain{false};
    constexpr int Workers = 3, PerWorker = 300;
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < PerWorker; ++i)
                RunOnMainThread([&, n = w * PerWorker + i] {
                    offMain = offMain || !IsMainThread();
                    ran.push_back(n);
                });
        });
    for (std::thread& t : threads)
        t.join();
    bool nestedRan = false;
    RunOnMainThread([&] { RunOnMainThread([&] { nestedRan = true; }); });
    EXPECT_TRUE(WaitFor([&] { return nestedRan; }));
    EXPECT_FALSE(offMain.load());
    ASSERT_EQ(ran.size(), size_t(Workers * PerWorker));
    std::vector<int> last(Workers, -1);
    for (int n : ran) {
        EXPECT_GT(n, last[size_t(n / PerWorker)]);
        last[size_t(n / PerWorker)] = n;
    }
}
