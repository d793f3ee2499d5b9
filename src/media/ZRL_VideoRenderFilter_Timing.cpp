// The streaming-thread side of the video render filter: the stream times of
// each frame, its announcement to the render thread and the wait that holds
// the decoder until the player's stream position reaches the frame, and the
// in-sync state the player and the video objects manager read.

#include "media/ZRL_VideoRenderFilter.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace videorenderfilter_timing {

// The frame deltas and the lateness limit count in units of 100 ns, like the stream times they are
// compared with; only the pass limit at the end is in milliseconds.
constexpr int64_t MinFrameDelta = 100000;       // 10 ms
constexpr int64_t MaxFrameDelta = 100000000;    // 10 s
constexpr int64_t MaxLiveFrameDelta = 1000000;  // 100 ms
constexpr int64_t LateForSync = 500000;         // 50 ms
constexpr int64_t MaxPassMS = 1000;

} // namespace videorenderfilter_timing

using namespace videorenderfilter_timing;

bool TZRL_VideoRenderFilter::IsRunning() {
    std::lock_guard lock(FWaitCS);
    return FRunning;
}

// Answers S_OK for a frame timed by its stream time, S_FALSE for a live one timed by the clock,
// and E_FAIL for a negative stream time. After E_FAIL the actual start and end keep their former
// values, but the averages at the end are still updated.
HRESULT TZRL_VideoRenderFilter::UpdateSampleTimes(const gst::TVideoFrameView& Frame) {
    // Kept before the new start overwrites it, because the frame delta below is the distance
    // between the two.
    FLastStartTime = FActualStartTime.load();
    IZRL_VideoRenderFilterPlayer* player = Player();
    const bool running = IsRunning();
    HRESULT result = S_OK;
    if (!player || !player->IsClockless()) {
        FIsLiveDevice = false;
        if (Frame.StreamTime < 0) {
            result = E_FAIL;
        } else {
            const int64_t seek = std::max<int64_t>(0, player ? player->SeekedActualPosition() : 0);
            FActualSeekedPosition = seek;
            // The stream time of a frame is its place in the source: the seek
            // position is already in it.
            const int64_t start = Frame.StreamTime;
            int64_t end = Frame.Duration > 0 ? start + Frame.Duration : start + 1;
            FActualStartTime = start;
            // Taken once, from the first frame that arrives without a seek; WaitForRenderTime uses
            // it as the lower bound of its multibuffer window.
            if (FFirstFramePosition.load() < 0 && seek == 0)
                FFirstFramePosition = start;
            // While the buffers fill, the recorded start position only moves down, to the earliest
            // frame seen.
            if (player && player->Multibuffer_IsFillingStartToEndPosition() &&
                player->Multibuffer_ActualStartPosition() > start)
                player->SetMultibuffer_ActualStartPosition(start);
            if (end < start)
                end = start + 1;
            FActualEndTime = end;
            if (running) {
                double delta = double(start - FLastStartTime.load());
                if (!FUseMultibufferEngine && player) {
                    const double rate = std::fabs(player->CurrentPlaybackRate());
                    const double media = std::fabs(FDevice ? FDevice->MediaPlaybackRate() : 1.0);
                    if (rate > 0.00001 && media > 0.00001)
                        delta = std::round(delta / rate / media);
                }
                // Starts 400000 apart at playback rate 2 and media rate 1 give 200000, which is 20
                // ms. A jump backwards makes the delta negative, and the clamp turns it into 10
                // ms.
                FFrameTimeDeltaSoll = std::clamp<int64_t>(int64_t(delta), MinFrameDelta, MaxFrameDelta);
            }
            ++FNumFramesRenderedSinceLastRun;
        }
    } else {
        // A live source: timed by the program clock.
        FIsLiveDevice = true;
        FLastTimestamp = FCurrentTimestamp;
        FCurrentTimestamp = FClock->NowMS();
        int64_t delta;
        // A delta given by the player is used directly. Otherwise the measured gap enters with a
        // weight of one twentieth, so a single late frame hardly moves the value: a 40 ms gap
        // after 200000 gives (400000 + 3800000) / 20 = 210000.
        if (FFrameTimeDeltaFromPlayerMS > 1.0f)
            delta = int64_t(std::trunc(double(FFrameTimeDeltaFromPlayerMS) * 10000.0));
        else
            delta = std::llround((double(FCurrentTimestamp - FLastTimestamp) * 10000.0 + 19.0 * double(FFrameTimeDeltaSoll)) / 20.0);
        FFrameTimeDeltaSoll = std::clamp<int64_t>(delta, MinFrameDelta, MaxLiveFrameDelta);
        int64_t start = FClock->NowMicroseconds() * 10;
        // With multibuffers the frame is dated ahead of the clock, by the whole milliseconds of
        // the player's delta (16.7 gives 160000) or by 50 ms when there is none above 1.
        if (FUseMultibufferEngine)
            start += FFrameTimeDeltaFromPlayerMS > 1.0f ? int64_t(std::trunc(FFrameTimeDeltaFromPlayerMS)) * 10000 : 500000;
        FActualStartTime = start;
        FActualEndTime = start + FFrameTimeDeltaSoll;
        ++FNumFramesRenderedSinceLastRun;
        result = S_FALSE;
    }
    // Always: the smoothed frame times and the renderer's throttle.
    float continueMS = running ? (9.0f * ContinueRendering_FrameTimeDeltaMS + FFrameTimeDeltaMS) / 10.0f
                               : float(FFrameTimeDeltaSoll) / 10000.0f;
    // While running, a new value counts for one tenth: an average of 20 and a frame of 30 give 21.
    // When not running, the average restarts from the current delta, so old timing does not carry
    // over into the next run.
    ContinueRendering_FrameTimeDeltaMS = std::clamp(continueMS, 1.0f, 100.0f);
    FFrameTimeDeltaSollAvarage = running ? (9.0f * FFrameTimeDeltaSollAvarage + float(FFrameTimeDeltaSoll)) / 10.0f
                                         : float(FFrameTimeDeltaSoll) + 3.0f;
    // The running test stands last, so the device's throttle check is also made while the filter
    // is stopped; only its effect on the player is held back.
    if (!FUseMultibufferEngine && player && FDevice &&
        FDevice->SlowDownRendering(ContinueRenderingCheckTime, FFrameTimeDeltaSollAvarage / 10000.0f,
                                   float(FFrameTimeDeltaSoll) / 10000.0f, 0) &&
        running)
        player->SetCurrentlySyncedPlayer();
    return result;
}

// Announces the frame last timed by UpdateSampleTimes. Further calls do nothing while the
// signalled flag is set, so one frame is neither counted nor announced twice.
void TZRL_VideoRenderFilter::SignalSampleReadyToRender() {
    {
        std::lock_guard lock(FSignalSampleReadyToRender_CS);
        if (FSignaledSampleReadyToRender)
            return;
        FSignaledSampleReadyToRender = true;
    }
    if (IsRunning()) {
        // The previous frame was never drawn.
        if (!FUseMultibufferEngine && !FSampleRenderedEvent.IsSet())
            ++FDroppedFrames;
        FIsActuallyStreaming = true;
    } else {
        FIsActuallyStreaming = false;
    }
    FSampleAvailable = true;
    ++FActualFrameNr;
    FNextFrameDistanceMS.exchange(0);
    // The render thread gets its own copy of the times, since UpdateSampleTimes overwrites the
    // originals for the next frame.
    FActualStartTimeForCurrentFrameToRender = FActualStartTime.load();
    FActualEndTimeForCurrentFrameToRender = FActualEndTime.load();
    FFrameTimeDeltaSollForCurrentFrameToRender = FFrameTimeDeltaSoll.load();
    if (!FIgnoreFramesMode) {
        // The rendered event must be cleared before the ready event is set. In the other order a
        // render thread that draws at once could have its answer wiped out.
        FSampleRenderedEvent.ResetEvent();
        FSamplePreparedEvent.SetEvent();
        FSampleReadyToRenderEvent.SetEvent();
    }
}

void TZRL_VideoRenderFilter::SetSampleRendered() {
    // Cleared first, so that a thread released by the rendered event can announce the next frame
    // without losing that signal here.
    FSampleReadyToRenderEvent.ResetEvent();
    FSampleRenderedEvent.SetEvent();
}

gst::IVideoSinkClient::TWaitResult TZRL_VideoRenderFilter::SinkWaitForRenderTime() {
    // Brackets the whole wait, because WaitForReceiveToComplete polls this flag to learn when the
    // decoder thread has left.
    FInReceive = true;
    const TWaitResult r = WaitForRenderTime();
    FInReceive = false;
    return r;
}

// Each pass reads the state afresh and either finds the frame due or chooses a time to sleep.
// Sleeping ends early on an unlock, a stop or a forced check, and then the next pass decides
// again, so a changed position or rate takes effect without waiting out the old time.
gst::IVideoSinkClient::TWaitResult TZRL_VideoRenderFilter::WaitForRenderTime() {
    IZRL_VideoRenderFilterPlayer* player = Player();
    uint64_t unlocks;
    {
        std::lock_guard lock(FWaitCS);
        // The count catches an unlock that SinkUnlockStop has already taken back before this
        // thread wakes: the signal is false again, but a count of 3 at entry has become 4.
        unlocks = FUnlockCount;
    }
    int32_t passes = 0;
    bool endSignalled = false;
    for (;;) {
        int64_t timeOut = 0;
        bool due = false;
        bool running;
        {
            std::lock_guard lock(FWaitCS);
            if (FThreadSignal || FUnlockCount != unlocks) {
                FCheckWaitForRenderTimeDoneEvent.SetEvent();
                return TWaitResult::Unlocked;
            }
            running = FRunning;
        }
        if (!running) {
            // The sink goes back to paused: it completes the pause (waiting
            // in the sink, idle for commands) and asks again once it plays.
            FCheckWaitForRenderTimeDoneEvent.SetEvent();
            SetIdle(true);
            return TWaitResult::Paused;
        }
        // A video player that is not playing is polled every 10 ms, and the frame stays held.
        if (player && player->IsVideoPlayer() && !player->StatusIsPlaying()) {
            timeOut = 10;
            ++passes;
        } else {
            if (passes > 0)
                SetIdle(true);
            ++passes;
            // Without a video player, or with a live source, there is no stream position to wait
            // for, so the frame passes at once.
            if (!player || !player->IsVideoPlayer() || FIsLiveDevice) {
                due = true;
                FIsInSyncEvent.SetEvent();
            } else {
                const int64_t position = player->CalcActualStreamPosition(true);
                const int64_t start = FActualStartTime.load();
                if (FUseMultibufferEngine && player->Multibuffer_IsFillingStartToEndPosition()) {
                    if (start < player->Multibuffer_ActualEndPosition()) {
                        due = true;
                    } else {
                        // The end is reported once per held frame; after that the frame is
                        // rechecked every 100 ms until the end position moves or filling stops.
                        if (!endSignalled) {
                            endSignalled = true;
                            player->Multibuffer_RendererSignalsEndPositionReached();
                        }
                        timeOut = 100;
                    }
                } else if (FUseMultibufferEngine) {
                    // Frames pass up to a fixed offset ahead of the position. With a first frame
                    // at 0, a position of 2000000 and an offset of 5000000, every start below
                    // 7000000 is due.
                    const int64_t c = std::max(FFirstFramePosition.load(), position);
                    if (start < c + player->Multibuffer_PositionOffset_Ist()) {
                        due = true;
                    } else {
                        // About one frame time, shortened by fast play but not lengthened by slow
                        // play: 400000 at speed 2 waits 20 ms.
                        const double speed = std::max(std::fabs(player->CachedActualStreamSpeed()), 1.0);
                        timeOut = std::max<int64_t>(1, int64_t(std::trunc(double(FFrameTimeDeltaFromPlayer) / speed)) / 10000);
                    }
                } else if (start < position) {
                    due = true;
                    // A frame less than 50 ms late passes without touching the in-sync state, so
                    // small delays do not make it flicker.
                    if ((FDevice && FDevice->WaitForUpdatedAndWaiting()) || position > start + LateForSync)
                        FIsInSyncEvent.ResetEvent();
                } else {
                    FIsInSyncEvent.SetEvent();
                    // A pass ends when the frame falls due at the player's
                    // rate, at the latest after a second.
                    const double rate = std::fabs(player->CurrentPlaybackRate()) *
                                        std::fabs(FDevice ? FDevice->MediaPlaybackRate() : 1.0);
                    timeOut = MaxPassMS;
                    // A frame 333333 ahead waits 34 + 1 = 35 ms at rate 1 and 17 + 1 = 18 ms at
                    // rate 2. The extra millisecond lets the position move past the start, as an
                    // equal position is not yet due. At a rate near zero the division is skipped
                    // and the full second stays.
                    if (rate > 0.00001)
                        timeOut = std::clamp<int64_t>(
                            int64_t(std::ceil(double(start - position) / 10000.0 / rate)) + 1, 1, MaxPassMS);
                }
            }
        }
        FCheckWaitForRenderTimeDoneEvent.SetEvent();
        if (due)
            break;
        std::unique_lock lock(FWaitCS);
        // The forced check is a flag tested under the lock, not just a notification, so a request
        // made between the decision above and this sleep still ends it.
        FClock->WaitUntil(FWaitCond, lock, timeOut, [&] {
            return FThreadSignal || FUnlockCount != unlocks || FCheckWaitForRenderTime || !FRunning;
        });
        // Used up by one wake-up; left set, it would turn the following waits into a busy loop.
        FCheckWaitForRenderTime = false;
    }
    FCheckWaitForRenderTimeDoneEvent.SetEvent();
    SetIdle(true);
    return TWaitResult::Done;
}

void TZRL_VideoRenderFilter::ForceCheckWaitForRenderTime() {
    {
        std::lock_guard lock(FWaitCS);
        FCheckWaitForRenderTime = true;
    }
    // The done event is cleared only while frames are streaming, when a pass can be expected to
    // set it again.
    if (FIsActuallyStreaming && !FEndOfStream && !FIsInPreloadArea)
        FCheckWaitForRenderTimeDoneEvent.ResetEvent();
    FWaitCond.notify_all();
}

// Gives up silently after 5 seconds, so returning does not prove that the decoder thread has left.
// The check is requested anew in each round because WaitForRenderTime clears it.
void TZRL_VideoRenderFilter::WaitForReceiveToComplete() {
    const int64_t begin = FClock->NowMS();
    while (FInReceive) {
        {
            std::lock_guard lock(FWaitCS);
            FCheckWaitForRenderTime = true;
        }
        FWaitCond.notify_all();
        // The event may still be set from an earlier pass; the short sleep then keeps this loop
        // from spinning.
        if (FCheckWaitForRenderTimeDoneEvent.WaitFor(10) && FInReceive)
            FClock->Sleep(1);
        if (FClock->NowMS() - begin > 5000)
            break;
    }
}

void TZRL_VideoRenderFilter::ResetIsInSync(bool Reset) {
    bool connected;
    {
        std::lock_guard lock(FFilterLock);
        connected = FConnected;
    }
    // A filter that is not connected is put in sync even when a reset is asked for, so nobody
    // waits for frames that cannot come.
    if (Reset && connected)
        FIsInSyncEvent.ResetEvent();
    else
        FIsInSyncEvent.SetEvent();
}

// Not a plain query: its answers maintain the remembered frame and the deadline of the grace time.
bool TZRL_VideoRenderFilter::GetIsInSync() {
    if (FIgnoreFramesMode)
        return false;
    if (!FUseMultibufferEngine && (FEndOfStream || FIsLiveDevice))
        return true;
    std::lock_guard lock(FGetIsInSyncCS);
    const int64_t position = FLastRenderedPosition.load(), end = FLastRenderedEndPosition.load();
    const bool unchanged = position == FGetIsInSync_LastRenderedPosition && end == FGetIsInSync_LastRenderedEndPosition;
    bool inSync = FIsInSyncEvent.IsSet();
    // Rendering has stood still with the same frame for the whole grace
    // time: the stream counts as in sync rather than waiting for ever.
    if (!inSync && FClock->NowMS() > FGetIsInSyncFailedCounter && unchanged)
        inSync = true;
    if (!inSync) {
        FGetIsInSync_LastRenderedPosition = position;
        FGetIsInSync_LastRenderedEndPosition = end;
        return false;
    }
    // An in-sync answer with a changed frame moves the deadline: at 20000 ms it becomes 50000 ms.
    // Answers that are out of sync do not extend it.
    if (!unchanged)
        FGetIsInSyncFailedCounter = FClock->NowMS() + 30000;
    return true;
}

void TZRL_VideoRenderFilter::SinkRunning(bool Running) {
    {
        std::lock_guard lock(FWaitCS);
        // Changed under the lock that the wait holds while testing it, so the stop cannot slip
        // between test and sleep. A held frame then returns as Paused.
        FRunning = Running;
    }
    if (Running) {
        FNumFramesRenderedSinceLastRun = 0;
    } else {
        FIsActuallyStreaming = false;
    }
    FWaitCond.notify_all();
}

void TZRL_VideoRenderFilter::SinkUnlock() {
    {
        std::lock_guard lock(FWaitCS);
        FThreadSignal = true;
        ++FUnlockCount;
    }
    FWaitCond.notify_all();
}

void TZRL_VideoRenderFilter::SinkUnlockStop() {
    std::lock_guard lock(FWaitCS);
    // Only the signal is taken back. The count stays raised, so a wait that began before the
    // unlock still ends.
    FThreadSignal = false;
}

} // namespace marlith
