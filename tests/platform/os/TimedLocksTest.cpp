// The standard library's timed mutexes as the program's threads use them:
// a lock taken with a time-out guards what it guards (under the thread
// sanitizer this build must see those locks, or the counters below are
// reported as races), and a wait for a held lock ends at its time-out or
// when the lock is let go.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace marlith {
namespace {

using namespace std::chrono_literals;

constexpr int Rounds = 2000;

// Two threads add Rounds each to one counter, each addition under Lock
// (taken with a time-out), and read it under Read.
int64_t CountUnder(const std::function<bool()>& Lock, const std::function<void()>& Unlock,
                   const std::function<bool()>& ReadLock, const std::function<void()>& ReadUnlock) {
    int64_t counter = 0;
    std::atomic<int64_t> seen{0};
    auto work = [&] {
        for (int i = 0; i < Rounds; ++i) {
            while (!Lock()) {
            }
            ++counter;
            Unlock();
            while (!ReadLock()) {
            }
            seen.store(counter);
            ReadUnlock();
        }
    };
    std::thread other(work);
    work();
    other.join();
    return counter;
}

TEST(TimedLocks, ATimedLockGuardsWhatItGuards) {
    std::timed_mutex timed;
    std::recursive_timed_mutex recursive;
    std::shared_timed_mutex shared;
    EXPECT_EQ(CountUnder([&] { return timed.try_lock_for(1s); }, [&] { timed.unlock(); },
                         [&] { return timed.try_lock_for(1s); }, [&] { timed.unlock(); }),
              2 * Rounds);
    EXPECT_EQ(CountUnder(
                  [&] {
                      // Taken twice by its owner, as the access areas are.
                      if (!recursive.try_lock_for(1s))
                          return false;
                      if (recursive.try_lock_for(1s))
                          return true;
                      recursive.unlock();
                      return false;
                  },
                  [&] {
                      recursive.unlock();
                      recursive.unlock();
                  },
                  [&] { return recursive.try_lock_for(1s); }, [&] { recursive.unlock(); }),
              2 * Rounds);
    EXPECT_EQ(CountUnder([&] { return shared.try_lock_for(1s); }, [&] { shared.unlock(); },
                         [&] { return shared.try_lock_shared_for(1s); }, [&] { shared.unlock_shared(); }),
              2 * Rounds);
}

// A wait for a lock another thread holds gives up after its time-out (not
// before), and gets the lock as soon as it is let go within it.
TEST(TimedLocks, AWaitForAHeldLockEndsAtItsTimeOutOrWhenTheLockIsLetGo) {
    std::timed_mutex timed;
    std::shared_timed_mutex shared;
    struct TCase {
        const char* Name;
        std::function<bool(std::chrono::milliseconds)> TryFor;
        std::function<void()> Release;
    };
    const TCase cases[] = {
        {"timed", [&](std::chrono::milliseconds T) { return timed.try_lock_for(T); },
         [&] { timed.unlock(); }},
        {"shared, read", [&](std::chrono::milliseconds T) { return shared.try_lock_shared_for(T); },
         [&] { shared.unlock_shared(); }},
        {"shared, write", [&](std::chrono::milliseconds T) { return shared.try_lock_for(T); },
         [&] { shared.unlock(); }},
    };
    for (const TCase& c : cases) {
        timed.lock();
        shared.lock();
        bool got = true;
        std::chrono::steady_clock::duration waited{};
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            got = c.TryFor(100ms);
            waited = std::chrono::steady_clock::now() - start;
            if (got)
                c.Release();
        });
        waiter.join();
        EXPECT_FALSE(got) << c.Name;
        EXPECT_GE(waited, 95ms) << c.Name;

        // Let go while the other thread waits (its wait made long enough for
        // any machine): it gets the lock.
        std::atomic<bool> waiting{false};
        bool later = false;
        std::thread second([&] {
            waiting.store(true);
            later = c.TryFor(60000ms);
            if (later)
                c.Release();
        });
        while (!waiting.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(20ms);
        timed.unlock();
        shared.unlock();
        second.join();
        EXPECT_TRUE(later) << c.Name;
    }
}

} // namespace
} // namespace marlith
