#pragma once

// The program's clock, events and mutexes for threads that wait on each
// other (the renderer's threads, players waiting on the show's clock). Every
// wait goes through a clock object, so tests drive time by hand instead of
// sleeping, and every wait has a time-out.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace marlith {

// A wait "without time limit" of the renderer: long enough for any frame or
// load step, bounded so that a thread that never answers is logged instead
// of hanging the program.
inline constexpr int64_t ZRLLongWaitMS = 30000;
// INFINITE as a time-out argument: wait without a caller-set limit.
inline constexpr uint32_t ZRL_INFINITE = 0xFFFFFFFFu;

class TZRLClock {
public:
    virtual ~TZRLClock() = default;
    // Program clock in milliseconds and microseconds.
    virtual int64_t NowMS() = 0;
    virtual int64_t NowMicroseconds() = 0;
    // Waits on Cond (Lock held on entry and exit) until Ready() holds or
    // TimeOutMS passed; answers Ready().
    virtual bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock,
                           int64_t TimeOutMS, const std::function<bool()>& Ready) = 0;
    virtual void Sleep(int64_t MS) = 0;
    // Gives up the rest of the time slice.
    virtual void Yield() = 0;
};

// The program clock and real waits.
TZRLClock& ZRLProgramClock();

// An operating-system style event: manual-reset ones stay signalled until
// reset; automatic ones are consumed by the one wait they release.
class TZRLEvent {
public:
    TZRLEvent(bool ManualReset, bool InitialState, TZRLClock* Clock = nullptr);
    TZRLEvent(const TZRLEvent&) = delete;
    TZRLEvent& operator=(const TZRLEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Releases the threads that wait at this moment and leaves the event
    // reset.
    void PulseEvent();
    // Whether the event is signalled now (consumes nothing).
    bool IsSet() const;
    // Waits up to TimeOutMS (0: a look without waiting); true when the event
    // came. An automatic event is consumed by the wait that sees it.
    bool WaitFor(int64_t TimeOutMS);
    bool ManualReset() const { return FManualReset; }

private:
    TZRLClock* FClock;
    const bool FManualReset;
    mutable std::mutex FLock;
    std::condition_variable FCond;
    bool FState;
    uint64_t FPulses = 0;
};

// A recursive mutex with time-outs: the thread that holds it may enter again
// (each enter needs its own leave). A released mutex goes to the threads
// already waiting for it, in the order they came: a thread that leaves and
// enters again at once (a series of short holds) queues behind them instead
// of taking it back before a waiter wakes, so no waiter is starved by it.
class TZRLMutex {
public:
    explicit TZRLMutex(TZRLClock* Clock = nullptr);
    TZRLMutex(const TZRLMutex&) = delete;
    TZRLMutex& operator=(const TZRLMutex&) = delete;

    // True when the calling thread holds the mutex within TimeOutMS.
    bool Enter(int64_t TimeOutMS);
    // Leaves one level; false when the calling thread does not hold it.
    bool Leave();
    bool HeldByCurrentThread() const;
    bool IsFree() const;
    // How many threads wait to enter.
    int Waiting() const;

private:
    TZRLClock* FClock;
    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::thread::id FOwner;
    int FDepth = 0;
    // The tickets of the waiting threads in the order they came; the first
    // enters next.
    std::deque<uint64_t> FWaiting;
    uint64_t FNextTicket = 0;
};

// A short lock guarding a few fields (short critical sections).
using TZRLCriticalSection = std::recursive_mutex;

} // namespace marlith
