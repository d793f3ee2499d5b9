// The media manager's services that act at a moment in time: threads that
// wait for the play position or the program clock, the jump that waits for a
// looping video's end, and chasing the timecode of a LAN adapter device.

#include "model/clock/GlobalMedia_Manager.h"

#include "core/FloatText.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/ZRL_Sync.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/project/ProjektSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace marlith {

namespace {

// The key is the handle's address as decimal text, so requests with the same handle share a key,
// and requests without a handle all share "0".
QString SheduleEventKey(const TZRLEvent* Handle) {
    return QString::number(reinterpret_cast<quintptr>(Handle));
}

// Milliseconds of a position span, truncated toward zero.
int64_t SpanMS(int64_t Span) {
    // A position counts 10,000 units per millisecond: 25,000 gives 2 and -15,000 gives -1.
    return Span / 10000;
}

// Keeps the low 32 bits of a clock value, so large values wrap instead of saturating:
// 4,294,967,301 becomes 5.
int32_t Low32(int64_t V) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(V)));
}

// Four decimals with ".", trailing zeros dropped, at least one decimal.
QString ToleranceText(double MS) {
    QString t = FloatToStrFixed(MS, 4);
    // The point must stay at least two characters from the end, so "12.5000" becomes "12.5" and
    // "3.0000" stops at "3.0".
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) >= 0 && t.indexOf(QLatin1Char('.')) < t.size() - 2)
        t.chop(1);
    return t;
}

} // namespace

// TheID is fixed here from the handle, so the request can later be found in the list from the
// event alone. TheTime may still be moved while the request is waiting.
TTimeSheduleEvent::TTimeSheduleEvent(int64_t WakeUpTime, TZRLEvent* aEventHandle, std::function<void()> aEventProc)
    : TheID(SheduleEventKey(aEventHandle)),
      TheEvent(aEventHandle),
      TheTime(WakeUpTime),
      TheEventProc(std::move(aEventProc)) {}

TLiveClockStream* TGlobalMediaManager::LiveClockStream_Master() const {
    return FLiveClockStreamManager ? FLiveClockStreamManager->GetLiveClockStream(0) : nullptr;
}

// ---------------------------------------------------------------------------
// Play-position events

bool TGlobalMediaManager::WaitFor_PlayPositionForSheduleEvent(int64_t WakeUpTime, int32_t WaitingTime,
                                                              int32_t MinSleepTime, TZRLEvent* aEventHandle,
                                                              std::function<void()> aEventProc,
                                                              PTimeSheduleEvent& GivenEvent,
                                                              bool ClearEventIfWaitedSuccessfully) {
    // A request the worker has already fired counts as success at once. GivenEvent stays set on
    // this path, so further calls with it also return true until the caller resets it.
    if (GivenEvent && GivenEvent->EventRemovedFromList.load())
        return true;
    // Before the wake-up position, a request is listed for CheckPlayPositionForSheduleEvents and
    // the caller waits. At or past it, the call finishes in the caller's own thread: the handle is
    // set and true returned, but aEventProc is not run.
    if (GetPlayPosition() < WakeUpTime) {
        TZRLEvent* handle = nullptr;
        {
            std::lock_guard lock(FPlaypositionSheduleEventList_CS);
            if (GivenEvent) {
                // A repeated call moves the listed request to the new time and ignores the handle
                // and procedure passed with it. The lock is needed because the worker compares and
                // sorts by TheTime.
                GivenEvent->TheTime = WakeUpTime;
            } else {
                auto event = std::make_shared<TTimeSheduleEvent>(WakeUpTime, aEventHandle, std::move(aEventProc));
                // The rising number settles the order of requests that have the same time.
                event->TheOrder = ++FPlaypositionSheduleEventOrder;
                // One request per handle: a second one would never be told
                // apart from the first.
                if (!FPlaypositionSheduleEventList.emplace(event->TheID, event).second) {
                    Log(QStringLiteral("WaitFor_PlayPositionForSheduleEvent: the event ") + event->TheID +
                        QStringLiteral(" is waited for already; the second wait is refused"));
                    // GivenEvent is still null here, which tells this refusal from a wait that
                    // timed out. The first request remains listed unchanged.
                    return false;
                }
                GivenEvent = event;
            }
            // The handle is copied under the lock and waited on outside it. The worker needs the
            // same lock to signal, so waiting inside would block it.
            handle = GivenEvent->TheEvent;
        }
        // The worker now checks the position each millisecond.
        WakeWorker();
        // With a negative WaitingTime or a null handle, the call only lists the request and
        // returns false. After a timeout the request also stays listed, and GivenEvent lets the
        // next call resume it.
        const bool signalled = handle != nullptr && WaitingTime >= 0 && handle->WaitFor(WaitingTime);
        // The handle may have been set by someone else, so the pointer is dropped only once the
        // worker has really taken the request off. Otherwise it is still needed to find and remove
        // the entry.
        if (signalled && ClearEventIfWaitedSuccessfully && GivenEvent->EventRemovedFromList.load())
            GivenEvent.reset();
        return signalled;
    }
    {
        std::lock_guard lock(FPlaypositionSheduleEventList_CS);
        if (GivenEvent) {
            // A request still in the list is withdrawn, or the worker would fire it later although
            // this call has already reported success. The erase precedes the reset because the key
            // is stored in the request itself.
            if (!GivenEvent->EventRemovedFromList.load()) {
                FPlaypositionSheduleEventList.erase(GivenEvent->TheID);
                GivenEvent.reset();
            } else if (ClearEventIfWaitedSuccessfully) {
                GivenEvent.reset();
            }
        }
        if (aEventHandle != nullptr)
            aEventHandle->SetEvent();
    }
    // This pause applies only when the position was already reached. It lies outside the lock, and
    // a negative MinSleepTime skips it.
    if (MinSleepTime >= 0)
        FWaitClock->Sleep(MinSleepTime);
    return true;
}

void TGlobalMediaManager::CheckPlayPositionForSheduleEvents(int64_t aPlayPosition) {
    {
        std::lock_guard lock(FPlaypositionSheduleEventList_CS);
        // A check that overlaps another, or is called from one of its procedures, leaves at once.
        // Requests due by then remain listed for a later pass.
        if (FWithinCheckPlayPositionForSheduleEvents)
            return;
        FWithinCheckPlayPositionForSheduleEvents = true;
        // Each check starts without a look-ahead, and one nonzero offset can then be set until it
        // ends.
        FPlaypositionSheduleEventDynamicRunAheadOffset = 0;
    }
    // Due requests are taken off under the lock and their handles signalled
    // there; their procedures run after the lock is left, so a procedure may
    // wait for a thread that removes a request. A look-ahead that a procedure
    // starts fires the requests it reaches in the same pass.
    for (;;) {
        // The shared pointers keep fired requests alive while their procedures run, even if the
        // waiter drops its own pointer meanwhile.
        std::vector<PTimeSheduleEvent> fired;
        {
            std::lock_guard lock(FPlaypositionSheduleEventList_CS);
            // Cleared before the requests are collected, so that a look-ahead started by a
            // procedure of this pass leads to another pass.
            FPlaypositionSheduleEventRestart = false;
            // With a position of 50,000,000 and an offset of 200,000, the repeated pass also takes
            // a request for 50,150,000.
            const int64_t reach = aPlayPosition + FPlaypositionSheduleEventDynamicRunAheadOffset;
            // The walk runs backwards. Erasing returns the element after the removed one, so the
            // next decrement lands on the element before it and none is skipped.
            for (auto it = FPlaypositionSheduleEventList.end(); it != FPlaypositionSheduleEventList.begin();) {
                --it;
                PTimeSheduleEvent event = it->second;
                if (reach < event->TheTime)
                    continue;
                it = FPlaypositionSheduleEventList.erase(it);
                // The flag is set before the handle is signalled, so a waiter that wakes up
                // already finds its request marked as removed. The exchange also keeps a request
                // from firing twice.
                if (event->EventRemovedFromList.exchange(true))
                    continue;
                fired.push_back(std::move(event));
            }
            // The list is keyed by the handles, not by time: the requests due
            // in this pass are signalled and run in the order of their times,
            // and those of one time in the order they were asked for.
            std::sort(fired.begin(), fired.end(), [](const PTimeSheduleEvent& A, const PTimeSheduleEvent& B) {
                return A->TheTime != B->TheTime ? A->TheTime < B->TheTime : A->TheOrder < B->TheOrder;
            });
            // All waiters of the pass are signalled before the first procedure runs, so a slow
            // procedure does not delay them.
            for (const PTimeSheduleEvent& event : fired)
                if (event->TheEvent != nullptr)
                    event->TheEvent->SetEvent();
        }
        for (const PTimeSheduleEvent& event : fired) {
            // Each procedure has its own catch. An exception that escaped would skip the remaining
            // procedures and leave the running flag set, which would block every later check.
            try {
                if (event->TheEventProc)
                    event->TheEventProc();
            } catch (...) {
                Log(QStringLiteral("CheckPlayPositionForSheduleEvents exception: ") + CurrentExceptionText());
            }
        }
        std::lock_guard lock(FPlaypositionSheduleEventList_CS);
        // The restart test and the clearing of the running flag share one lock. A look-ahead
        // request therefore either gets its extra pass or finds no check running and does nothing.
        if (!FPlaypositionSheduleEventRestart) {
            FWithinCheckPlayPositionForSheduleEvents = false;
            return;
        }
    }
}

void TGlobalMediaManager::StartDynamicOffsetForActualPlayPositionSheduleEvent(int32_t OffsetTime) {
    std::lock_guard lock(FPlaypositionSheduleEventList_CS);
    // Has an effect only during a check, in practice when called from a request's procedure. Once
    // a nonzero offset is set, later calls in the same check are ignored, so look-aheads do not
    // add up.
    if (!FWithinCheckPlayPositionForSheduleEvents || FPlaypositionSheduleEventDynamicRunAheadOffset != 0)
        return;
    // The offset is added directly to the play position, so it is in position units: 10,000 is one
    // millisecond.
    FPlaypositionSheduleEventDynamicRunAheadOffset = OffsetTime;
    FPlaypositionSheduleEventRestart = true;
}

void TGlobalMediaManager::RemoveAndFreePlayPositionSheduleEvent(PTimeSheduleEvent& GivenEvent) {
    if (!GivenEvent)
        return;
    {
        std::lock_guard lock(FPlaypositionSheduleEventList_CS);
        auto it = FPlaypositionSheduleEventList.find(GivenEvent->TheID);
        // Another request may have been listed for the same handle after this one fired. Comparing
        // the pointers keeps that newer entry in the list.
        if (it != FPlaypositionSheduleEventList.end() && it->second == GivenEvent)
            FPlaypositionSheduleEventList.erase(it);
    }
    // If the worker has already taken the request off, only the caller's pointer goes; its
    // procedure may still run after this returns.
    GivenEvent.reset();
}

int32_t TGlobalMediaManager::PlaypositionSheduleEventCount() const {
    std::lock_guard lock(FPlaypositionSheduleEventList_CS);
    return static_cast<int32_t>(FPlaypositionSheduleEventList.size());
}

// ---------------------------------------------------------------------------
// System-time event

bool TGlobalMediaManager::WaitFor_SystemTimeForSheduleEvent(int64_t WakeUpTime, int32_t WaitingTime,
                                                            TZRLEvent* aEventHandle) {
    if (WaitingTime < 0 || aEventHandle == nullptr)
        return false;
    // A time already reached needs no worker: the handle is set and the call returns without
    // touching the shared slot.
    if (WakeUpTime <= FClock()) {
        aEventHandle->SetEvent();
        return true;
    }
    {
        std::lock_guard lock(Quovanta_NextFrame_CS);
        // There is a single slot, not a list, so a later call replaces the handle and time of an
        // earlier waiter, which then gets no signal from the worker.
        Quovanta_NextFrameEvent = aEventHandle;
        Quovanta_NextFrameTime = WakeUpTime;
        // The reset happens under the lock the worker needs for signalling. Done after the lock
        // was left, it could wipe out a signal just given.
        aEventHandle->ResetEvent();
    }
    WakeWorker();
    const bool signalled = aEventHandle->WaitFor(WaitingTime);
    // A waiter that gives up leaves no handle behind for the worker.
    std::lock_guard lock(Quovanta_NextFrame_CS);
    // The slot is emptied only if it still holds this caller's handle, since another waiter may
    // have taken it over. After a signal from the worker it is already empty.
    if (Quovanta_NextFrameEvent == aEventHandle) {
        Quovanta_NextFrameEvent = nullptr;
        Quovanta_NextFrameTime = 0;
    }
    return signalled;
}

void TGlobalMediaManager::CheckSystemTimeForSheduleEvents() {
    std::lock_guard lock(Quovanta_NextFrame_CS);
    if (Quovanta_NextFrameEvent == nullptr)
        return;
    if (FClock() >= Quovanta_NextFrameTime) {
        // Signalling under the lock keeps a waiter that is giving up from returning while its
        // handle is in use here. Emptying the slot makes the signal a single one.
        Quovanta_NextFrameEvent->SetEvent();
        Quovanta_NextFrameEvent = nullptr;
        Quovanta_NextFrameTime = 0;
    }
}

// ---------------------------------------------------------------------------
// Deferred jump to the end of a looping video

bool TGlobalMediaManager::CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(int64_t Dest_PlaybackPosition) {
    bool deferred = false;
    const TMediaStatus current = FStatus.load();
    // A jump is deferred only if one was requested, the show is not stopped and no deferred start
    // is pending, which a start time below 1 shows.
    if (FOnGotoFrom_SyncToVideoEnd.load() && current != msStopped && FNextStartPlaybackTime.load() < 1) {
        const int32_t address = FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.load();
        const int64_t when = Host().CalcTimeUntilNextLoopVideoEndsMS(address);
        FNextGotoPosition_PlaybackPosition_From.store(Host().LoopVideoStreamEndPosition(address));
        if (when >= 1) {
            // The show waits for the loop's end; then it jumps and goes on as
            // it was.
            if (current == msPlaying)
                DoSetStatus(msStopped, false);
            FNextGotoPosition_PlaybackPosition_To.store(Dest_PlaybackPosition);
            // The status read at entry is stored, not the present one: a playing show has just
            // been stopped, yet must resume as playing. The time is stored last, after the target
            // and the status that belong to it.
            FNextStartPlaybackTime_Mode.store(current);
            FNextStartPlaybackTime.store(when);
            deferred = true;
        } else {
            // No time is left to wait, so the start mark is withdrawn and the caller jumps at
            // once.
            FNextGotoPosition_PlaybackPosition_From.store(-1);
        }
    }
    // The request is used up by every call, deferred or not, so it cannot affect a later jump. A
    // true result tells the caller that the jump is postponed.
    FOnGotoFrom_SyncToVideoEnd.store(false);
    return deferred;
}

void TGlobalMediaManager::ExecDeferredJump() {
    // The target is read before the position is set and the pending start is reset. The host's
    // jump command comes last, when the new position has been set.
    const int64_t to = FNextGotoPosition_PlaybackPosition_To.load();
    if (FQuovantaManager && FQuovantaManager->Enabled())
        FQuovantaManager->BeginGlobalFreezeScreenIfEnabled();
    SetPlayPosition(to);
    NextStartPlaybackTime_Reset();
    Host().ExecuteOnJumpHereOfLastFoundControlCommand();
}

bool TGlobalMediaManager::CheckExec_OnGotoFrom_SyncToVideoEnd(int64_t OldLocator, int64_t NewLocator) {
    const int64_t from = FNextGotoPosition_PlaybackPosition_From.load();
    const int64_t to = FNextGotoPosition_PlaybackPosition_To.load();
    // The mark must lie after the old position and at or before the new one. For a mark at 1000,
    // the step 990 to 1000 jumps, while 1000 to 1010 does not, so one crossing counts once.
    // Negative marks mean that nothing is pending.
    if (from < 0 || to < 0 || FStatus.load() != msPlaying || !(OldLocator < from && from <= NewLocator))
        return false;
    ExecDeferredJump();
    return true;
}

// ---------------------------------------------------------------------------
// Timecode

namespace {

// Ends the processing of one timecode event on every way out.
struct TTimeCodeEventScope {
    // Create this only after EnterTimeCodeEvent returned tceTaken. A refused call that created it
    // would clear the flag of the event still being processed.
    std::atomic<bool>& Flag;
    ~TTimeCodeEventScope() { Flag.store(false); }
};

} // namespace

TGlobalMediaManager::TTimeCodeEntry TGlobalMediaManager::EnterTimeCodeEvent() {
    // The busy test comes before the flag is touched, so a busy result leaves nothing to release.
    if (ApplicationInactive.load() || GetIsProjectLoading() || IsBusy())
        return tceBusy;
    // One event at a time: the flag is tested and set in one step.
    return FTimeCodeProcessTimeCodeRekursion.exchange(true) ? tceRecursion : tceTaken;
}

TMediaTimeCodeState TGlobalMediaManager::TimeCodeState() const {
    // Returns a copy made under the lock, so its fields belong together even while events arrive.
    std::lock_guard lock(FTimeCode_CS);
    return FTimeCode;
}

bool TGlobalMediaManager::ProcessTimeCode(int64_t TimeCodeTime, TMediaTimeCodeDevice& Device, bool SetPositionOnly) {
    // False means the event was not taken at all. Events that are taken but then ignored, such as
    // those without a project, still update the timing state and return true.
    const TTimeCodeEntry entry = EnterTimeCodeEvent();
    if (entry != tceTaken) {
        Device.SetTimeCodeInfoStr(entry == tceBusy ? QStringLiteral("ignored > system busy...")
                                                   : QStringLiteral("ignored > recursion..."));
        return false;
    }
    TTimeCodeEventScope scope{FTimeCodeProcessTimeCodeRekursion};

    // A unique_lock is used because it must be released before the position, rate or status is
    // set. Values needed afterwards are copied into locals first.
    std::unique_lock lock(FTimeCode_CS);
    TMediaTimeCodeState& tc = FTimeCode;
    tc.EventNr += 1;
    FTimeCodeReadingActive.store(true);
    tc.LastEventTime = tc.ThisEventTime;
    tc.ThisEventTime = FClock();
    tc.EventInterval = Low32(tc.ThisEventTime) - Low32(tc.LastEventTime);
    tc.PlaypositionOld = tc.Playposition;
    tc.Playposition = TimeCodeTime + MSToPosition(int64_t(Device.TimeCodeOffsetTime()));
    FTimeCodeTolerancyTime.store(Low32(tc.ThisEventTime + Device.TimeCodeTolerancyTime()));
    // Compares the real time between two events with the timecode's own advance. Events 45 ms
    // apart whose timecode moved 40 ms give 5.
    tc.EventAccuracy = tc.EventInterval - static_cast<int32_t>(SpanMS(tc.Playposition - tc.PlaypositionOld));
    tc.EventAccuracyValueStr = QString::number(tc.EventAccuracy) + QStringLiteral("ms");
    tc.EventAccuracyInfoStr =
        std::abs(tc.EventAccuracy) > 10 ? QStringLiteral("Accuracy (LOW):") : QStringLiteral("Accuracy (OK):");
    const int64_t preroll = MSToPosition(int64_t(Device.TimeCodePrerollTime()));
    const int64_t position = tc.Playposition;
    const int64_t thisEvent = tc.ThisEventTime;

    TProjektSettingsClass* settings = FMehrSpurProjekt.load() ? GetProjectSettingsOfActiveProject() : nullptr;
    if (settings == nullptr) {
        Device.SetTimeCodeInfoStr(QStringLiteral("ignored > no project to sync to..."));
        return true;
    }
    if (position >= settings->ProjectLength) {
        Device.SetTimeCodeInfoStr(QStringLiteral("ignored > timecode behind project..."));
        return true;
    }
    // The position is set before the status, so playback begins at the new place. After a start,
    // resyncing is held off for 10 seconds, after an adjustment for 50 ms.
    if (SetPositionOnly || FStatus.load() != msPlaying) {
        const bool adjust = SetPositionOnly;
        tc.PlaybackRate = 1.0;
        tc.NextChangeStatusTime = thisEvent + (adjust ? 50 : 10000);
        lock.unlock();
        Device.SetTimeCodeInfoStr(adjust ? QStringLiteral("Adjusting position...") : QStringLiteral("Starting..."));
        SetPlayPosition(position + preroll);
        SetPlaybackRate(1.0);
        SetStatus(adjust ? msPaused : msPlaying);
        return true;
    }
    // A jump in the timecode lands here once: 40 ms between events and an advance of 10,000 ms
    // give -9,960. The next regular event passes and can then trigger the resync below.
    if (tc.EventAccuracy < -99 || tc.EventAccuracy > 99) {
        tc.EventAccuracyInfoStr = QStringLiteral("Accuracy (TOO LOW):");
        Device.SetTimeCodeInfoStr(QStringLiteral("ignored > timecode frequency out of range (") +
                                  QString::number(tc.EventInterval) + QStringLiteral("ms)..."));
        return true;
    }
    tc.PlaybackRate = 1.0;
    // Positive means the show is ahead of the timecode, negative that it is behind. Preroll is
    // left out here and added only to jump targets.
    const int64_t e = SpanMS(GetPlayPosition() - position);
    tc.PlaypositionDiffMS = static_cast<int32_t>(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX));
    const int64_t accuracy2 = 2 * int64_t(tc.EventAccuracy);
    // Beyond five seconds of difference a jump replaces the rate change, at most once in five
    // seconds.
    if (std::llabs(e) > 5000 && thisEvent - tc.NextChangeStatusTime >= 0) {
        tc.NextChangeStatusTime = thisEvent + 5000;
        lock.unlock();
        Device.SetTimeCodeInfoStr(QStringLiteral("Resyncing..."));
        SetPlayPosition(position + preroll);
        return true;
    }
    struct TRateRow {
        int64_t Beyond;
        double Factor;
        const char* Percent;
    };
    // The first matching row wins, so the thresholds in ms must fall from row to row. The last
    // row, with -1, takes whatever is left.
    static constexpr TRateRow rows[] = {{1000, 2.0, "100%"}, {500, 1.5, "50%"}, {100, 1.2, "20%"},
                                        {50, 1.1, "10%"},     {10, 1.01, "1%"},  {-1, 1.0025, "0.25%"}};
    double rate = 1.0;
    QString text = QStringLiteral("In sync.");
    int64_t resync = 0;
    // The difference must exceed both 5 ms and twice the event accuracy, sign included. With an
    // accuracy of 5 the limit is 10, and a show 200 ms behind matches the 100 row and plays at
    // 1.2.
    if (e < accuracy2 && e < -5) {
        for (const TRateRow& r : rows)
            if (r.Beyond < 0 || e < -r.Beyond) {
                rate = 1.0 * r.Factor;
                text = QStringLiteral("Catching up with ") + QLatin1String(r.Percent);
                break;
            }
        resync = FClock() + 1000;
    } else if (e > accuracy2 && e > 5) {
        for (const TRateRow& r : rows)
            if (r.Beyond < 0 || e > r.Beyond) {
                // Slowing down divides by the factor: 600 ms ahead matches the 500 row and gives 1
                // / 1.5, about 0.67.
                rate = 1.0 / r.Factor;
                text = QStringLiteral("Slowing down with ") + QLatin1String(r.Percent);
                break;
            }
        resync = FClock() + 1000;
    }
    lock.unlock();
    // Holds a clock time one second ahead while the rate is corrected, and 0 when in sync.
    FTimeCodeResynctoNormalSpeedTimeOut.store(resync);
    Device.SetTimeCodeInfoStr(text);
    SetPlaybackRate(rate);
    return true;
}

bool TGlobalMediaManager::ProcessFreeTimeCode(int64_t TimeCodeTime, TMediaTimeCodeDevice& Device,
                                              bool SetPositionOnly) {
    // Unlike ProcessTimeCode, a refused event leaves the device's info text as it was.
    if (EnterTimeCodeEvent() != tceTaken)
        return false;
    TTimeCodeEventScope scope{FTimeCodeProcessTimeCodeRekursion};

    std::unique_lock lock(FTimeCode_CS);
    TMediaTimeCodeState& tc = FTimeCode;
    tc.EventNr += 1;
    FTimeCodeReadingActive.store(true);
    const double multiplicator = Device.FreeTimeCodeMultiplicator();
    const int64_t now = FClock();
    // Events within 20 ms of the last accepted one are only counted. That time is not moved, so
    // with events every 10 ms every third one is used. The negated comparison also rejects a
    // multiplier that is not a number.
    if (now - tc.ThisEventTime <= 20 || !(std::fabs(multiplicator) > 1e-6))
        return true;
    tc.LastEventTime = tc.ThisEventTime;
    tc.ThisEventTime = now;
    tc.EventInterval = Low32(tc.ThisEventTime) - Low32(tc.LastEventTime);
    tc.PlaypositionOld = tc.Playposition;
    const double raw = static_cast<double>(TimeCodeTime - Device.FreeTimeCodePreOffset()) * multiplicator +
                       static_cast<double>(Device.FreeTimeCodeOffset());
    const int32_t v = Device.FreeTimeCodeAbsorbabilityValue();
    // Weighted mean with the previous position; values below 2 switch it off. With v = 4, an old
    // position of 1000 and a raw value of 2000, the result is (2000 + 3 * 1000) / 4 = 1250.
    const double smoothed = v < 2 ? raw : (raw + double(v - 1) * static_cast<double>(tc.PlaypositionOld)) / v;
    // The limit lies just below the int64_t range, because rounding a larger or non-finite value
    // has no defined result. Such values become 0.
    tc.Playposition = std::isfinite(smoothed) && std::fabs(smoothed) < 9.2e18 ? std::llround(smoothed) : 0;
    FTimeCodeTolerancyTime.store(Low32(tc.ThisEventTime + Device.TimeCodeTolerancyTime()));
    const int64_t playPosition = GetPlayPosition();
    tc.EventAccuracy = static_cast<int32_t>((SpanMS(tc.Playposition - playPosition) -
                                             SpanMS(tc.Playposition - tc.PlaypositionOld)) *
                                            int64_t(tc.EventInterval));
    tc.EventAccuracyValueStr = QString::number(tc.EventAccuracy) + QStringLiteral("ms");
    tc.EventAccuracyInfoStr =
        std::abs(tc.EventAccuracy) > 100 ? QStringLiteral("Accuracy (LOW):") : QStringLiteral("Accuracy (OK):");

    TProjektSettingsClass* settings = FMehrSpurProjekt.load() ? GetProjectSettingsOfActiveProject() : nullptr;
    if (settings == nullptr) {
        Device.SetFreeTimeCodeInfoStr(QStringLiteral("ignored > no project to sync to..."));
        return true;
    }
    const int64_t position = tc.Playposition;
    if (position < 0 || position > settings->ProjectLength) {
        Device.SetFreeTimeCodeInfoStr(QStringLiteral("ignored > timecode outside project..."));
        return true;
    }
    // In position units, with the opposite sign to the difference used in ProcessTimeCode.
    const int64_t o = position - playPosition;
    const int64_t elapsedPositions = MSToPosition(int64_t(tc.ThisEventTime - tc.LastEventTime));
    // Speed is timecode advance per elapsed time: 200,000 units in 40 ms, or 400,000 units, gives
    // 0.5.
    const double speed =
        elapsedPositions > 0 ? static_cast<double>(position - tc.PlaypositionOld) / double(elapsedPositions) : 1.0;
    tc.PlaybackRate = speed;
    tc.PlaypositionDiffMS = static_cast<int32_t>(std::clamp<int64_t>(SpanMS(o), INT32_MIN, INT32_MAX));
    // The tolerance is twice the last timecode step, so it grows with speed: a step of 400,000
    // allows 800,000, or 80 ms.
    const int64_t m = 2 * std::llabs(position - tc.PlaypositionOld);
    const int64_t preroll = MSToPosition(int64_t(Device.TimeCodePrerollTime()));
    const int64_t thisEvent = tc.ThisEventTime;

    // More than ten seconds apart, the show is moved and paused. If the next event is close
    // enough, it starts playback through the branch below, which adds no preroll.
    if (SetPositionOnly || std::llabs(o) > 100'000'000) {
        tc.NextChangeStatusTime = thisEvent + 50;
        lock.unlock();
        Device.SetFreeTimeCodeInfoStr(QStringLiteral("Adjusting position..."));
        SetPlayPosition(position + preroll);
        SetPlaybackRate(speed);
        SetStatus(msPaused);
        return true;
    }
    if (FStatus.load() != msPlaying) {
        tc.NextChangeStatusTime = thisEvent + 10000;
        lock.unlock();
        Device.SetFreeTimeCodeInfoStr(QStringLiteral("Starting..."));
        SetPlayPosition(position);
        SetPlaybackRate(speed);
        SetStatus(msPlaying);
        return true;
    }
    // o > 0: the timecode is ahead of the show, which catches up; o < 0:
    // the show is ahead and slows down. The rate never runs backwards.
    struct TFreeRow {
        int64_t Beyond;
        double Step;
        const char* Percent;
    };
    // Thresholds are position units on top of the tolerance, largest first. With a tolerance of
    // 800,000 and the timecode 1,400,000 ahead, the first row needs 1,800,000 and fails; the
    // second needs 1,300,000 and adds 1.0 to the speed.
    static constexpr TFreeRow rows[] = {{1'000'000, 2.0, "200%"}, {500'000, 1.0, "100%"},  {50'000, 0.1, "10%"},
                                        {5'000, 0.01, "1%"},       {400, 0.0001, "0.01%"}, {30, 0.00001, "0.001%"}};
    double rate = speed;
    QString suffix = QStringLiteral("ms - In sync...");
    for (const TFreeRow& r : rows) {
        if (o > m + r.Beyond) {
            rate = speed + r.Step;
            suffix = QStringLiteral("ms - Catching up (") + QLatin1String(r.Percent) + QStringLiteral(")...");
            break;
        }
        if (o < -(m + r.Beyond)) {
            // The step is subtracted, not used as a divisor, so a speed of 0.5 less 1.0 is held at
            // 0.
            rate = std::max(0.0, speed - r.Step);
            suffix = QStringLiteral("ms - Slowing down (") + QLatin1String(r.Percent) + QStringLiteral(")...");
            break;
        }
    }
    tc.NextChangeStatusTime = thisEvent + 10000;
    lock.unlock();
    // A tolerance of 800,000 units shows as "80.0", followed by the suffix that starts with "ms".
    Device.SetFreeTimeCodeInfoStr(QStringLiteral("Tolerancy: ") + ToleranceText(double(m) / 10000.0) + suffix);
    SetPlaybackRate(rate);
    return true;
}

} // namespace marlith
