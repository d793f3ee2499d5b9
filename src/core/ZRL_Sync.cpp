/*
 * Implements the program clock and, on top of a standard mutex and condition variable, an event
 * and a fair recursive mutex. State changes happen under the object's own FLock and are followed
 * by a notification where they can release a waiter. Waiters sleep through the clock object and
 * check their condition again on each wake-up.
 */
#include "core/ZRL_Sync.h"

#include "core/HighPerformanceTimer.h"

#include <algorithm>
#include <chrono>

namespace marlith {

namespace {

class TZRLProgramClock final : public TZRLClock {
public:
    int64_t NowMS() override { return ProgramClockMS(); }
    int64_t NowMicroseconds() override { return ProgramClockMicroseconds(); }
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        if (TimeOutMS <= 0)
            return Ready();
        return Cond.wait_for(Lock, std::chrono::milliseconds(TimeOutMS), Ready);
    }
    void Sleep(int64_t MS) override {
        if (MS > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(MS));
    }
    void Yield() override { std::this_thread::yield(); }
};

} // namespace

// The clock is created on first use, so objects built during static initialisation can already
// rely on it.
TZRLClock& ZRLProgramClock() {
    static TZRLProgramClock clock;
    return clock;
}

TZRLEvent::TZRLEvent(bool ManualReset, bool InitialState, TZRLClock* Clock)
    : FClock(Clock ? Clock : &ZRLProgramClock()), FManualReset(ManualReset), FState(InitialState) {}

// The state changes under the lock, so a waiter cannot miss it between checking and falling
// asleep. With an automatic event all waiters wake, but the first to get the lock consumes the
// state and the others sleep on.
void TZRLEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FState = true;
    }
    FCond.notify_all();
}

void TZRLEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FLock);
    FState = false;
}

// Waiters compare the pulse count with the one they saw on entry: a thread that came at 4 leaves
// when it reads 5, though the state is reset. A thread arriving later starts from 5 and keeps
// waiting.
void TZRLEvent::PulseEvent() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FState = false;
        ++FPulses;
    }
    FCond.notify_all();
}

bool TZRLEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FState;
}

bool TZRLEvent::WaitFor(int64_t TimeOutMS) {
    std::unique_lock<std::mutex> lock(FLock);
    const uint64_t pulses = FPulses;
    // A time-out of 0 only looks.
    const bool came = FState || (TimeOutMS > 0 && FClock->WaitUntil(FCond, lock, TimeOutMS, [&] {
                          return FState || FPulses != pulses;
                      }));
    if (came && !FManualReset)
        FState = false;
    return came;
}

TZRLMutex::TZRLMutex(TZRLClock* Clock) : FClock(Clock ? Clock : &ZRLProgramClock()) {}

bool TZRLMutex::Enter(int64_t TimeOutMS) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(FLock);
    if (FDepth > 0 && FOwner == self) {
        ++FDepth;
        return true;
    }
    // A free mutex with waiters is not taken here; the caller has to queue behind them.
    if (FDepth == 0 && FWaiting.empty()) {
        FOwner = self;
        FDepth = 1;
        return true;
    }
    if (TimeOutMS <= 0)
        return false;
    const uint64_t ticket = FNextTicket++;
    FWaiting.push_back(ticket);
    // With tickets 7 and 8 waiting, only 7 passes once the mutex is free, whichever thread wakes
    // first.
    const bool turn =
        FClock->WaitUntil(FCond, lock, TimeOutMS, [&] { return FDepth == 0 && FWaiting.front() == ticket; });
    if (!turn) {
        // The next waiter may be free to enter now that this one gives up.
        FWaiting.erase(std::find(FWaiting.begin(), FWaiting.end(), ticket));
        lock.unlock();
        FCond.notify_all();
        return false;
    }
    FWaiting.pop_front();
    FOwner = self;
    FDepth = 1;
    return true;
}

bool TZRLMutex::Leave() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FDepth == 0 || FOwner != std::this_thread::get_id())
            return false;
        if (--FDepth > 0)
            return true;
        FOwner = {};
    }
    // Everyone is woken because only the holder of the front ticket may enter, and a single
    // notification could reach another thread.
    FCond.notify_all();
    return true;
}

bool TZRLMutex::HeldByCurrentThread() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FDepth > 0 && FOwner == std::this_thread::get_id();
}

bool TZRLMutex::IsFree() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FDepth == 0;
}

int TZRLMutex::Waiting() const {
    std::lock_guard<std::mutex> lock(FLock);
    return int(FWaiting.size());
}

} // namespace marlith
