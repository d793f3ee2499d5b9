#include "platform/os/ThreadUtils.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace marlith {
namespace {

int PolicyOf(pid_t Tid) { return sched_getscheduler(Tid) & ~SCHED_RESET_ON_FORK; }

// The real-time class goes to the calling thread alone, and only a request
// the system granted reports success.
TEST(ThreadUtils, RealtimeClassForTheCallingThreadOnly)
{
    const int mainBefore = PolicyOf(0);
    bool granted = false;
    int policy = -1, priority = -1;
    std::thread worker([&] {
        granted = os::SetCurrentThreadRealtime(20);
        policy = PolicyOf(0);
        sched_param p{};
        sched_getparam(0, &p);
        priority = p.sched_priority;
    });
    worker.join();
    EXPECT_EQ(granted, policy == SCHED_RR);
    if (granted) {
        EXPECT_GE(priority, 1);
        EXPECT_LE(priority, 20);
    }
    EXPECT_EQ(PolicyOf(0), mainBefore);
}

// The holder enters again; another thread gets it only after the last leave.
TEST(ThreadUtils, PriorityInheritanceMutexIsRecursiveAndExclusive)
{
    os::TPriorityInheritanceMutex m;
    auto otherGetsIt = [&] {
        bool got = false;
        std::thread([&] {
            got = m.try_lock();
            if (got)
                m.unlock();
        }).join();
        return got;
    };
    {
        std::lock_guard outer(m);
        std::lock_guard inner(m);
        EXPECT_FALSE(otherGetsIt());
    }
    m.lock();
    ASSERT_TRUE(m.try_lock());
    m.unlock();
    EXPECT_FALSE(otherGetsIt()) << "one leave of two";
    m.unlock();
    EXPECT_TRUE(otherGetsIt());
}

// A wake reaches every thread waiting on the word, and one that came
// before the wait (the word moved on since it was read) is not lost.
TEST(ThreadUtils, WakeWordWakesItsWaitersAndKeepsAnEarlierWake)
{
    os::TWakeWord word;
    const uint32_t seen = word.Sequence();
    EXPECT_FALSE(word.WaitFor(seen, 1)) << "nothing woke it";
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            const uint32_t before = word.Sequence();
            for (;;) {
                if (word.WaitFor(before, 10000)) {
                    woken.fetch_add(1);
                    return;
                }
            }
        });
    // The waiters read the word before the wake or after it; either way
    // they return.
    word.WakeAll();
    for (int i = 0; i < 100 && woken.load() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        word.WakeAll();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(word.WaitFor(seen, 10000)) << "the word moved on before this wait";
}

} // namespace
} // namespace marlith
