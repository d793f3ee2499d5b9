#pragma once

// Paces device output against the play position: while the show plays the
// scheduler thread fires one output event per period on a fixed grid from
// the start position, each naming a slot of a ring of prepared buffers, and
// asks the preparation thread to refill that slot at once. The owner gives
// the output event (sends the buffer that is due) and the update procedure
// (prepares a buffer); the scheduler counts how late events fire and how
// many buffers were ready.

#include "core/Global_StartupManager.h"

#include <QString>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace marlith {

using TOutputEvent = std::function<void(int32_t EventNr, int32_t BufferNr)>;
using TOutputSchedulerUpdateProc = std::function<void(int32_t EventNr, int32_t BufferNr)>;

// The thread messages: a preparation request (event and buffer number) and
// the scheduler's wake-up.
inline constexpr uint32_t OutputSheduler_PrepareMessage = 1054;
inline constexpr uint32_t OutputSheduler_WakeUpMessage = 1055;

// A thread's message queue: post, wait with a time-out, and drop the
// messages of one kind.
class TOutputShedulerMessageQueue {
public:
    struct TMessage {
        uint32_t Msg = 0;
        int32_t WParam = 0;
        int32_t LParam = 0;
    };
    void Post(uint32_t Msg, int32_t WParam = 0, int32_t LParam = 0);
    // The next message within TimeOutMS; false without one.
    bool Wait(TMessage& M, int32_t TimeOutMS);
    void Discard(uint32_t Msg);
    size_t Count(uint32_t Msg) const;

private:
    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TMessage> FQueue;
};

class TOutputSheduler {
public:
    // The play position in ms the scheduler paces against; the default reads
    // the media manager's.
    using TPlayPositionMSProc = std::function<int64_t()>;

    explicit TOutputSheduler(TPlayPositionMSProc PlayPositionMS = {});
    ~TOutputSheduler();
    TOutputSheduler(const TOutputSheduler&) = delete;
    TOutputSheduler& operator=(const TOutputSheduler&) = delete;

    // For the owner, to keep the preparation thread out.
    void EnterCriticalSection_PreparingBuffers() { CS_PreparingBuffers.lock(); }
    void LeaveCriticalSection_PreparingBuffers() { CS_PreparingBuffers.unlock(); }
    // For the update procedure: one more buffer is ready.
    void IncPreparedBuffers() { ++FPreparedBuffers; }

    TMediaStatus Status() const { return FStatus.load(); }
    // Stopped, paused (prepared) or playing; whether the thread took it.
    bool SetStatus(TMediaStatus Value);
    int32_t PeriodMS() const { return FPeriodMS.load(); }
    void SetPeriodMS(int32_t Value);
    int32_t NumBuffers() const { return FNumBuffers.load(); }
    void SetNumBuffers(int32_t Value);
    // Set while stopped; the threads read them while playing.
    void SetOutputEvent(TOutputEvent Value);
    void SetUpdateProc(TOutputSchedulerUpdateProc Value);

    int32_t Errors() const { return FErrors.load(); }
    int32_t PreparedBuffers() const { return FPreparedBuffers.load(); }
    int32_t MinPreparedBuffers() const { return FMinPreparedBuffers.load(); }
    int32_t OutputDelay() const { return FOutputDelay.load(); }
    int32_t MaxOutputDelay() const { return FMaxOutputDelay.load(); }
    int32_t EventNr() const { return FEventNr.load(); }
    int32_t BufferNr() const { return FBufferNr.load(); }
    bool Execute_Finished() const { return FExecute_Finished.load(); }
    // Preparation requests still queued (for tests and diagnostics).
    size_t QueuedPreparationRequests() const { return FPrepareQueue.Count(OutputSheduler_PrepareMessage); }

private:
    bool Prepare();
    bool Start();
    bool Stop();
    // Waits until the thread saw the status set; false after 5000 ms.
    bool WaitForThreadStatus(bool RepostWakeUp);
    void Execute();
    void ExecutePrepare();
    int64_t PlayPositionMS() const;
    static void InternalError(const QString& Text);

    TPlayPositionMSProc FPlayPositionMS;
    std::atomic<bool> FExecute_Finished{false};
    std::atomic<bool> FPrepare_Finished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<int32_t> FBufferNr{0};
    std::atomic<int32_t> FEventNr{0};
    std::atomic<TMediaStatus> FThreadStatus{msStopped};
    std::atomic<int64_t> NextWakeUpTime{INT32_MAX};
    std::recursive_mutex CS_SetStatus;
    std::mutex CS_PreparingBuffers;
    std::atomic<int32_t> FOutputDelay{0};
    std::atomic<int32_t> FMaxOutputDelay{0};
    std::atomic<int32_t> FErrors{0};
    std::atomic<int32_t> FPreparedBuffers{0};
    std::atomic<int32_t> FMinPreparedBuffers{0};
    std::atomic<int32_t> FPeriodMS{50};
    std::atomic<int32_t> FNumBuffers{20};
    std::atomic<std::shared_ptr<const TOutputSchedulerUpdateProc>> FUpdateProc;
    std::atomic<std::shared_ptr<const TOutputEvent>> FOutputEvent;
    std::atomic<TMediaStatus> FStatus{msStopped};
    TOutputShedulerMessageQueue FQueue;
    TOutputShedulerMessageQueue FPrepareQueue;
    std::thread FPrepareThread;
    std::thread FThread;
};

} // namespace marlith
