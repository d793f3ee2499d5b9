#pragma once

// The program's clock, events and mutexes for threads that wait on each
// other (the renderer's threads, players waiting on the show's clock). Every
// wait goes through a clock object, so tests drive time by hand instead of
// sleeping, and every wait has a time-out.

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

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
// (each enter needs its own leave).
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

private:
    TZRLClock* FClock;
    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::thread::id FOwner;
    int FDepth = 0;
};

// A short lock guarding a few fields (short critical sections).
using TZRLCriticalSection = std::recursive_mutex;

// A record that writers publish and real-time threads read without ever
// waiting for a lock (a sequence lock): a reader copies the record and copies
// again when a write came in between. The record is kept as atomic words, so
// no reader sees a torn word and none reads memory another thread writes.
template <class T> class TSeqPublished {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint32_t) == 0,
                  "published records are copied as 32-bit words");
    static constexpr size_t Words = sizeof(T) / sizeof(uint32_t);

public:
    TSeqPublished() = default;
    explicit TSeqPublished(const T& Value) { Store(Value); }
    void Store(const T& Value) {
        std::lock_guard writers(FWriteLock);
        uint32_t w[Words];
        std::memcpy(w, &Value, sizeof(T));
        FSequence.fetch_add(1, std::memory_order_acq_rel); // odd: a write is under way
        for (size_t i = 0; i < Words; ++i)
            FWords[i].store(w[i], std::memory_order_relaxed);
        FSequence.fetch_add(1, std::memory_order_release);
    }
    T Load() const {
        uint32_t w[Words];
        for (;;) {
            const uint32_t before = FSequence.load(std::memory_order_acquire);
            if (before & 1u) {
                std::this_thread::yield();
                continue;
            }
            for (size_t i = 0; i < Words; ++i)
                w[i] = FWords[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, w, sizeof(T));
        return value;
    }

private:
    std::atomic<uint32_t> FSequence{0};
    std::array<std::atomic<uint32_t>, Words> FWords{};
    std::mutex FWriteLock;
};

} // namespace marlith
