/*
 * Calls an output handler at a fixed period measured against the play position, and has buffers
 * updated on a second thread so that this work does not hold up the output. Both threads live as
 * long as the object. The public calls change the wanted status under one lock; the output thread
 * copies it into its own status on each turn, and preparing and stopping wait for the two to
 * agree. After each output the event and buffer numbers go through a message queue to the
 * preparation thread, which calls the update procedure. Going from stopped to playing passes
 * through paused, where the buffers are first filled.
 */
#include "devices/Output_Sheduler.h"

#include "core/Global_Log.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "model/commands/CommandList_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/os/ThreadUtils.h"

#include <algorithm>
#include <chrono>

namespace marlith {

// The lock is released before the notification, so the woken thread does not at once block on it.
void TOutputShedulerMessageQueue::Post(uint32_t Msg, int32_t WParam, int32_t LParam) {
    {
        std::lock_guard g(FLock);
        FQueue.push_back({Msg, WParam, LParam});
    }
    FCond.notify_one();
}

// Messages come out in the order they were posted. On a timeout the answer is false and M is
// unchanged; a negative timeout counts as 0. The condition tests the queue itself, so a message
// posted before the wait began is not missed.
bool TOutputShedulerMessageQueue::Wait(TMessage& M, int32_t TimeOutMS) {
    std::unique_lock g(FLock);
    if (!FCond.wait_for(g, std::chrono::milliseconds(std::max(0, TimeOutMS)),
                        [this] { return !FQueue.empty(); }))
        return false;
    M = FQueue.front();
    FQueue.pop_front();
    return true;
}

void TOutputShedulerMessageQueue::Discard(uint32_t Msg) {
    std::lock_guard g(FLock);
    std::erase_if(FQueue, [Msg](const TMessage& M) { return M.Msg == Msg; });
}

size_t TOutputShedulerMessageQueue::Count(uint32_t Msg) const {
    std::lock_guard g(FLock);
    return size_t(
        std::count_if(FQueue.begin(), FQueue.end(), [Msg](const TMessage& M) { return M.Msg == Msg; }));
}

// ---------------------------------------------------------------------------

namespace outsched {

// The message that ends a thread's wait loop.
constexpr uint32_t QuitMessage = 0x12;

void SleepMS(int64_t MS) {
    std::this_thread::sleep_for(std::chrono::milliseconds(MS));
}

} // namespace outsched

using namespace outsched;

// The threads start in the body, when all members are already constructed, because both loops use
// them immediately.
TOutputSheduler::TOutputSheduler(TPlayPositionMSProc PlayPositionMS)
    : FPlayPositionMS(std::move(PlayPositionMS)) {
    FPrepareThread = std::thread([this] { ExecutePrepare(); });
    FThread = std::thread([this] { Execute(); });
}

TOutputSheduler::~TOutputSheduler() {
    FTerminated = true;
    // The preparation thread first, as its owner frees it; both threads look
    // at the termination at least every 100 ms besides their messages.
    FPrepareQueue.Post(QuitMessage);
    if (FPrepareThread.joinable())
        FPrepareThread.join();
    NextWakeUpTime = 0;
    FQueue.Post(OutputSheduler_WakeUpMessage);
    if (FThread.joinable())
        FThread.join();
}

// A procedure given at construction takes precedence over the global media manager; with neither,
// the position is 0.
int64_t TOutputSheduler::PlayPositionMS() const {
    if (FPlayPositionMS)
        return FPlayPositionMS();
    TGlobalMediaManager* media = GlobalMediaManager();
    return media ? media->GetPlayPositionMS() : 0;
}

void TOutputSheduler::InternalError(const QString& Text) {
    KTRMessageBox(Text, QStringLiteral("Output sheduler internal error"), MB_OK, DefaultMessageBoxTimeOutMS);
}

void TOutputSheduler::SetPeriodMS(int32_t Value) {
    FPeriodMS = std::max(10, Value);
}

// The count is kept within 2..200, so 1 becomes 2 and 300 becomes 200. Output is stopped first
// because the buffer of an event is its number modulo this count, and a change in mid-run would
// shift that assignment. It is not started again here.
void TOutputSheduler::SetNumBuffers(int32_t Value) {
    std::lock_guard g(CS_SetStatus);
    Value = std::max(2, Value);
    if (FStatus.load() != msStopped)
        Stop();
    FNumBuffers = std::min(200, Value);
}

// The handler is swapped as a shared pointer: the output thread holds its own reference during a
// call, so a handler replaced meanwhile lives until that call returns. An empty function is stored
// as null, which the thread skips.
void TOutputSheduler::SetOutputEvent(TOutputEvent Value) {
    FOutputEvent.store(Value ? std::make_shared<const TOutputEvent>(std::move(Value)) : nullptr);
}

void TOutputSheduler::SetUpdateProc(TOutputSchedulerUpdateProc Value) {
    FUpdateProc.store(Value ? std::make_shared<const TOutputSchedulerUpdateProc>(std::move(Value)) : nullptr);
}

bool TOutputSheduler::SetStatus(TMediaStatus Value) {
    // Stop, Prepare and Start lock the same mutex again, so it has to be a recursive one.
    std::lock_guard g(CS_SetStatus);
    switch (Value) {
    case msStopped:
        return Stop();
    case msPaused:
        return Prepare();
    case msPlaying:
        return Start();
    default:
        return false;
    }
}

// Gives the output thread up to five seconds to take over the wanted status. The caller holds
// CS_SetStatus meanwhile, so other status changes wait as well.
bool TOutputSheduler::WaitForThreadStatus(bool RepostWakeUp) {
    const int64_t end = ProgramClockMS() + 5000;
    while (FThreadStatus.load() != FStatus.load()) {
        if (ProgramClockMS() >= end)
            return false;
        if (RepostWakeUp) {
            FQueue.Post(OutputSheduler_WakeUpMessage);
            SleepMS(100);
        } else
            SleepMS(1);
    }
    return true;
}

bool TOutputSheduler::Prepare() {
    std::lock_guard g(CS_SetStatus);
    if (FStatus.load() == msPlaying)
        Stop();
    bool confirmed = false;
    if (FStatus.load() == msStopped) {
        // Leftover requests from an earlier run would otherwise be handled among the new ones.
        FPrepareQueue.Discard(OutputSheduler_PrepareMessage);
        FStatus = msPaused;
        FMaxOutputDelay = 0;
        FEventNr = 0;
        FBufferNr = 0;
        FPreparedBuffers = 0;
        FErrors = 0;
        FMinPreparedBuffers = FNumBuffers.load();
        // The first fill runs on the calling thread, event i into buffer i, so it is complete
        // before playing can begin.
        if (auto update = FUpdateProc.load())
            for (int32_t i = 0; i < FNumBuffers.load(); ++i)
                (*update)(i, i);
        FQueue.Post(OutputSheduler_WakeUpMessage);
        confirmed = WaitForThreadStatus(false);
    }
    if (!confirmed)
        InternalError(QStringLiteral("Could not start Event-Sheduler-Thread"));
    return confirmed;
}

bool TOutputSheduler::Start() {
    std::lock_guard g(CS_SetStatus);
    if (FStatus.load() == msStopped)
        Prepare();
    if (FStatus.load() == msPaused) {
        // Set before the status: once the thread sees msPlaying it reads this time, and an old
        // value would put the first event at the wrong moment. The present position makes that
        // event due at once.
        NextWakeUpTime = PlayPositionMS();
        FStatus = msPlaying;
        FQueue.Post(OutputSheduler_WakeUpMessage);
    }
    return FStatus.load() == msPlaying;
}

bool TOutputSheduler::Stop() {
    std::lock_guard g(CS_SetStatus);
    if (FStatus.load() == msStopped)
        return true;
    FPrepareQueue.Discard(OutputSheduler_PrepareMessage);
    FStatus = msStopped;
    const bool confirmed = WaitForThreadStatus(true);
    // Discarded a second time because the output thread may have posted another request before it
    // noticed the stop.
    FPrepareQueue.Discard(OutputSheduler_PrepareMessage);
    if (!confirmed)
        InternalError(QStringLiteral("Could not stop Event-Sheduler-Thread"));
    return confirmed;
}

void TOutputSheduler::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR TOutputSheduler"));
    // A refused priority is only logged; the loop then runs at the normal one.
    if (QString refused; !os::SetCurrentThreadRealtime(90, &refused))
        GlobalLog(QStringLiteral("KTR TOutputSheduler: time-critical priority refused: ") + refused);
    FExecute_Finished = false;
    // The try encloses the whole loop, so an exception is logged and ends the thread; leaving the
    // thread function it would end the program.
    try {
        while (!FTerminated.load()) {
            const TMediaStatus status = FStatus.load();
            // This copy is the confirmation WaitForThreadStatus waits for.
            FThreadStatus = status;
            if (status != msPlaying) {
                TOutputShedulerMessageQueue::TMessage m;
                // Bounded, so that termination is seen without a message too.
                if (FQueue.Wait(m, 100) && m.Msg == QuitMessage)
                    break;
                continue;
            }
            const int64_t p = PlayPositionMS();
            const int64_t due = NextWakeUpTime.load();
            if (p < due) {
                const int64_t w = due - p - 1;
                // Sleeps in pieces of at most 100 ms, so a stop or a jump in the play position is
                // noticed soon. With an event due at 1000, position 700 sleeps 100 ms and position
                // 960 sleeps 39.
                SleepMS(w > 10 ? std::min<int64_t>(w, 100) : 10);
                continue;
            }
            const int32_t n = std::max(2, FNumBuffers.load());
            const int32_t eventNr = FEventNr.load();
            // Buffers are used in a ring: with 4 buffers, event 5 takes buffer 1.
            const int32_t bufferNr = eventNr % n;
            FBufferNr = bufferNr;
            if (auto output = FOutputEvent.load())
                (*output)(eventNr, bufferNr);
            FPrepareQueue.Post(OutputSheduler_PrepareMessage, eventNr, bufferNr);
            FOutputDelay = int32_t(p - due);
            FMaxOutputDelay = std::max(FMaxOutputDelay.load(), FOutputDelay.load());
            const int32_t prepared = --FPreparedBuffers;
            FMinPreparedBuffers = std::min(FMinPreparedBuffers.load(), prepared);
            if (prepared < 0)
                ++FErrors;
            // Counted last: whoever sees the event's number sees its
            // statistics too.
            FEventNr = eventNr + 1;
            // Counted from the due time, not from the actual one, so delays do not add up. Due at
            // 1000 with period 40 and put out at 1007, the delay is 7 and the next event is still
            // due at 1040.
            NextWakeUpTime = due + FPeriodMS.load();
            const int64_t d = NextWakeUpTime.load() - PlayPositionMS();
            SleepMS(d > 10 ? std::min<int64_t>(d, 50) : 10);
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TOutputSheduler.Execute exception: ") + QString::fromUtf8(e.what()));
    }
    // Copied once more after the loop, so that a status wait under way can end.
    FThreadStatus = FStatus.load();
    FExecute_Finished = true;
}

void TOutputSheduler::ExecutePrepare() {
    os::SetCurrentThreadName(QStringLiteral("KTR TPrepareEventThread"));
    os::SetCurrentThreadNice(-5);
    int32_t threadIndex = -1;
    TSyncThreadAccessManager* access = CommandListAccessManager();
    if (access)
        access->AccessInit(threadIndex);
    FPrepare_Finished = false;
    // Tells the code after the catch whether an update was interrupted while the command list
    // access was held, which must then be given back there.
    bool shared = false;
    try {
        while (!FTerminated.load()) {
            TOutputShedulerMessageQueue::TMessage m;
            if (!FPrepareQueue.Wait(m, 100))
                continue;
            if (m.Msg == QuitMessage)
                break;
            if (m.Msg != OutputSheduler_PrepareMessage)
                continue;
            auto update = FUpdateProc.load();
            if (!update)
                continue;
            access = CommandListAccessManager();
            if (access) {
                // Without access to the command list the request is dropped and the loop goes on
                // to the next message.
                if (!access->SyncAccess(true, threadIndex, false))
                    continue;
                shared = true;
            }
            {
                // Taken after the command list access and released before it, and held for the
                // update alone.
                std::lock_guard g(CS_PreparingBuffers);
                (*update)(m.WParam, m.LParam);
            }
            if (shared) {
                access->SyncAccess(false, threadIndex, false);
                shared = false;
            }
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TPrepareEventThread.Execute exception: ") + QString::fromUtf8(e.what()));
    }
    if (shared && access)
        access->SyncAccess(false, threadIndex, false);
    FPrepare_Finished = true;
}

} // namespace marlith
