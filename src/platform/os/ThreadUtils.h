#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <pthread.h>

class QString;

namespace marlith::os {

// Names the calling thread for debuggers and tools. The kernel keeps 15
// characters; callers log the full name themselves where it matters.
void SetCurrentThreadName(const QString& Name);

// The kernel's id of the calling thread (what ps, top and gdb show).
int64_t CurrentThreadId();

// Lowers or raises the calling thread's scheduling priority as far as the
// system allows (nice value -20..19). Returns false when the system refused;
// the caller decides whether that is worth a log line.
bool SetCurrentThreadNice(int Nice);

// Puts the calling thread in the real-time round-robin class at Priority
// (1..99, lowered to the process's real-time limit where one is set), so
// that ordinary work never holds it back; children it forks start in the
// ordinary class. Returns false when the system refused: the thread keeps
// its class and the caller falls back to a nice value; Reason, when given,
// then says why (the system's answer and the user's real-time limit).
bool SetCurrentThreadRealtime(int Priority, QString* Reason = nullptr);

// A recursive mutex that lends its holder the priority of the highest thread
// waiting for it (priority inheritance): a real-time thread never waits
// behind an ordinary one that was preempted while holding it. Works with
// std::lock_guard and std::unique_lock.
class TPriorityInheritanceMutex {
public:
    TPriorityInheritanceMutex();
    ~TPriorityInheritanceMutex();
    TPriorityInheritanceMutex(const TPriorityInheritanceMutex&) = delete;
    TPriorityInheritanceMutex& operator=(const TPriorityInheritanceMutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t FMutex;
};

// A word that threads wait on until another thread moves it on. Waking
// takes no lock and never waits for the threads it wakes, so a real-time
// thread can wake threads of ordinary priority without being held back by
// them (a condition variable's notify may wait for waiters that were woken
// before and have not run yet). A waiter reads Sequence() before it looks
// at what it waits for, so that a wake in between is not lost.
class TWakeWord {
public:
    uint32_t Sequence() const { return FSequence.load(std::memory_order_acquire); }
    // Moves the word on and wakes every thread waiting on it.
    void WakeAll();
    // Waits at most TimeOutMS while the word still holds Seen; true when it
    // moved on (a spurious return is possible, so callers look again).
    bool WaitFor(uint32_t Seen, int64_t TimeOutMS) const { return WaitForMicroseconds(Seen, TimeOutMS * 1000); }
    bool WaitForMicroseconds(uint32_t Seen, int64_t TimeOutUS) const;
    // Waits at most TimeOutMS until Done() holds; true when it did. Done is
    // asked again after every wake, so a wake between its answer and the
    // wait is not lost.
    template <class TDone> bool WaitUntil(TDone Done, int64_t TimeOutMS) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
        for (;;) {
            const uint32_t seen = Sequence();
            if (Done())
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            WaitForMicroseconds(seen, left);
        }
    }

private:
    std::atomic<uint32_t> FSequence{0};
};

} // namespace marlith::os
