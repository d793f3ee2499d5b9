// The renderer's waits, events and locks: the frame mutexes, the
// serialisation of resource transfers against the frame, the waits for
// frame-loop states, frame-by-frame operation, the GPU busy query, the
// object-loading state and the small guarded strings.

#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <algorithm>

namespace marlith {

namespace {

// How deep the calling thread is inside the resource-access serialisation
// (a leave without an enter must not unlock a lock it does not hold).
thread_local int RendererSerializationDepth = 0;

// INFINITE and negative time-outs become the renderer's long
// bound; a wait that runs out is logged.
int64_t RendererBoundedTimeOut(int64_t TimeOut) {
    // A time-out of 0 passes unchanged and only polls. Since no wait here is passed on as endless,
    // callers must be ready for a false result even after asking for an infinite wait.
    return (TimeOut < 0 || TimeOut >= static_cast<int64_t>(ZRL_INFINITE)) ? ZRLLongWaitMS : TimeOut;
}

// Must test the same condition as RendererBoundedTimeOut. The lock functions use it to log only
// when an unlimited request ran out; for a finite time-out, running out is an ordinary result.
bool RendererTimeOutIsUnbounded(int64_t TimeOut) {
    return TimeOut < 0 || TimeOut >= static_cast<int64_t>(ZRL_INFINITE);
}

// Bound of the waits that run "until done" (unloading, frame by
// frame): ten minutes.
inline constexpr int64_t RendererUntilDoneLimitMS = 600000;

} // namespace

// ---------------------------------------------------------------------------
// Frame mutexes.

bool TZRL_D3D_Renderer::EnterCriticalSection_Rendering(int64_t TimeOut) {
    // On false the lock is not held, and the caller must not call LeaveCriticalSection_Rendering.
    const bool taken = Renderer_Rendering_Mutex->Enter(RendererBoundedTimeOut(TimeOut));
    // Noted only once the lock is really taken, and cleared only after a successful Leave, so that
    // the record of held locks matches the mutex.
    if (taken)
        NoteProgramLockHeld("rendering lock", true);
    if (!taken && RendererTimeOutIsUnbounded(TimeOut))
        RendererLog(QStringLiteral("Renderer.Lock.Rendering.Enter: not free within ") +
                    QString::number(ZRLLongWaitMS) + QStringLiteral(" ms"));
    return taken;
}

void TZRL_D3D_Renderer::LeaveCriticalSection_Rendering() {
    if (!Renderer_Rendering_Mutex->Leave())
        RendererLog(QStringLiteral("Renderer.Lock.Rendering.Leave without Enter"));
    else
        NoteProgramLockHeld("rendering lock", false);
}

bool TZRL_D3D_Renderer::EnterCriticalSection_IsFrameProcessing(int64_t TimeOut) {
    // Same pattern as the rendering lock, but this mutex is not entered in the record of held
    // program locks.
    const bool taken = Renderer_IsFrameProcessing_Mutex->Enter(RendererBoundedTimeOut(TimeOut));
    if (!taken && RendererTimeOutIsUnbounded(TimeOut))
        RendererLog(QStringLiteral("Renderer.Lock.FrameProcessing.Enter: not free within ") +
                    QString::number(ZRLLongWaitMS) + QStringLiteral(" ms"));
    return taken;
}

void TZRL_D3D_Renderer::LeaveCriticalSection_IsFrameProcessing() {
    if (!Renderer_IsFrameProcessing_Mutex->Leave())
        RendererLog(QStringLiteral("Renderer.Lock.FrameProcessing.Leave without Enter"));
}

// ---------------------------------------------------------------------------
// Resource-access serialisation.

void TZRL_D3D_Renderer::EnterCriticalSection_DXResourceAccessSerialization(bool KeepCS, bool DoWaits) {
    (void)KeepCS;
    // The render thread takes no part in the serialisation. The leave function makes the same
    // test, so the pair stays balanced on that thread.
    if (FRenderThread && FRenderThread->IsCurrentThread())
        return;
    // Taken before the waits below, so other threads' transfers are held up during them too.
    CreateTexture_CS.lock();
    ++RendererSerializationDepth;
    const bool waits = DoWaits && !Renderer_ShutdownInProgress() && QuerysAvailable;
    // A negative time switches the wait off, while 0 still makes the call. Both waits are also
    // skipped during shutdown or without GPU queries.
    if (waits && FTransferTexture_SleepAfterTransferTime >= 0)
        FClock->Sleep(FTransferTexture_SleepAfterTransferTime);
    // The result is ignored: the transfer goes ahead even if the GPU did not become idle in time.
    if (waits && FTransferTexture_WaitForIdleTime >= 0)
        WaitForIdleEvent(FTransferTexture_WaitForIdleTime, false);
    // Let a frame that is being drawn finish first, without holding the
    // rendering lock during the transfer.
    if (Renderer_Rendering_Mutex->Enter(100))
        Renderer_Rendering_Mutex->Leave();
}

void TZRL_D3D_Renderer::LeaveCriticalSection_DXResourceAccessSerialization(bool KeepCS) {
    (void)KeepCS;
    if (FRenderThread && FRenderThread->IsCurrentThread())
        return;
    // The depth is kept per thread, so a leave on a thread that never entered is logged and leaves
    // another thread's lock alone.
    if (RendererSerializationDepth <= 0) {
        RendererLog(QStringLiteral("Renderer.Lock.ResourceAccess.Leave without Enter"));
        return;
    }
    --RendererSerializationDepth;
    CreateTexture_CS.unlock();
}

// ---------------------------------------------------------------------------
// Waits for frame-loop states.

bool TZRL_D3D_Renderer::WaitForIdleEvent(int64_t TimeOut, bool WaitForPresentDone) {
    (void)WaitForPresentDone;
    // True here means "no need to wait", not that the GPU is idle. The render thread and the main
    // thread do not wait here, nor does any thread in frame-by-frame mode, during shutdown or
    // without a ready device.
    if (Renderer_ShutdownInProgress() || !QuerysAvailable || !D3D_DeviceIfReady() ||
        FWaitFor_UpdatedAndWaiting_Event > 0 || (FRenderThread && FRenderThread->IsCurrentThread()) ||
        IsMainThread())
        return true;
    return RendererIsIdle_Event->WaitFor(RendererBoundedTimeOut(TimeOut));
}

bool TZRL_D3D_Renderer::WaitForAdapterIdleEvent(int64_t TimeOut) {
    return AdapterReadyEvent->WaitFor(RendererBoundedTimeOut(TimeOut));
}

bool TZRL_D3D_Renderer::WaitForBlockedEvent(int64_t TimeOut, bool ResetBefore) {
    // With no running frame loop there is nothing to wait for, so the answer is true at once.
    if (!FRenderer_Initialized || FNeedsTo_Initialize || !RenderDevice() || !Renderer_TimerEnabled() ||
        !FCriticalSectionCompleteAvailable_Event->IsSet())
        return true;
    // Clears a signal left from an earlier block; otherwise the wait would end before the loop had
    // stopped this time.
    if (ResetBefore)
        RendereringBlocked_Event->ResetEvent();
    return RendereringBlocked_Event->WaitFor(RendererBoundedTimeOut(TimeOut));
}

void TZRL_D3D_Renderer::SetRenderingBlocked(bool Value) {
    // The exchange lets only the caller that really changes the state go on, so a repeated true
    // does not wait a second time.
    if (FRenderingBlocked.exchange(Value) == Value)
        return;
    // Waits up to a minute for the frame loop to report that it stands still, and returns either
    // way. Unblocking does not wait.
    if (Value)
        WaitForBlockedEvent(60000, true);
}

bool TZRL_D3D_Renderer::WaitForNextFrameEvent(int64_t TimeOut) {
    // Without a ready device no frame can come, so the result is false at once, unlike the waits
    // above that answer true when they cannot wait.
    return D3D_DeviceIfReady() && RendererRenderedNextFrame_Event->WaitFor(RendererBoundedTimeOut(TimeOut));
}

void TZRL_D3D_Renderer::WaitForNextFrameEvent_SetEv() {
    RendererRenderedNextFrame_Event->PulseEvent();
}

bool TZRL_D3D_Renderer::Presenting() const {
    return FPresenting->IsSet();
}

void TZRL_D3D_Renderer::SetPresenting(bool Value) {
    // Changes FPresenting only. WaitForFinishedPresenting waits on a separate event, which this
    // setter does not touch.
    if (Value)
        FPresenting->SetEvent();
    else
        FPresenting->ResetEvent();
}

bool TZRL_D3D_Renderer::WaitForPresenting(int64_t TimeOut) {
    return FPresenting->WaitFor(RendererBoundedTimeOut(TimeOut));
}

bool TZRL_D3D_Renderer::WaitForFinishedPresenting(int64_t TimeOut) {
    return FIsNotCurrentlyPresenting->WaitFor(RendererBoundedTimeOut(TimeOut));
}

// ---------------------------------------------------------------------------
// Frame-by-frame mode.

void TZRL_D3D_Renderer::SetWaitFor_UpdatedAndWaiting_Event(bool Value) {
    // Requests are counted, so nested users can each switch the mode on and off; it ends with the
    // last false. While the count is above 0, WaitForIdleEvent returns at once.
    if (Value) {
        FWaitFor_UpdatedAndWaiting_Event.fetch_add(1);
        return;
    }
    // A false without a matching true changes nothing.
    int32_t count = FWaitFor_UpdatedAndWaiting_Event.load();
    // A failed exchange reloads count, so the loop retries with the current value and never goes
    // below 0. After success count still holds the value before the decrement.
    while (count > 0 && !FWaitFor_UpdatedAndWaiting_Event.compare_exchange_weak(count, count - 1)) {
    }
    // An old value of 1 means that this call ended the mode. Going from 2 to 1 does nothing more,
    // and neither does a surplus false, where count is 0.
    if (count == 1) {
        // The old signal is cleared before the waiting side is released, so that it cannot be
        // taken for an update made afterwards.
        WaitForRendererUpdated_Reset();
        RendererUpdated();
    }
}

void TZRL_D3D_Renderer::RendererUpdated() {
    // Sets a different event from the one WaitForRendererUpdated waits on; the two are easily
    // confused.
    RendererUpdatedAndWaiting_Event->SetEvent();
}

void TZRL_D3D_Renderer::WaitForRendererUpdated_Reset() {
    RendererUpdated_Event->ResetEvent();
}

bool TZRL_D3D_Renderer::WaitForRendererUpdated(int64_t TimeOut, bool DisableRenderTimerWhenReady) {
    // An unlimited request gets ten minutes here, not the long bound of the other waits.
    const int64_t limit = RendererTimeOutIsUnbounded(TimeOut) ? RendererUntilDoneLimitMS : TimeOut;
    const int64_t start = FClock->NowMS();
    for (;;) {
        // Devices are built on the main thread only; another thread's wait
        // leaves the pending request to the main thread's idle pass.
        if (FNeedsTo_Initialize && std::this_thread::get_id() == MainThreadHandle) {
            if (Renderer_InitializeHook)
                Renderer_InitializeHook();
            else
                Renderer_Initialize();
        }
        // Waits in slices of half a second, so that a pending initialisation, the window refresh
        // and the Escape key get their turn in between. The limit is tested only after a slice: a
        // time-out of 1200 ends after about 1500 ms, and even 0 may wait 500 ms.
        if (RendererUpdated_Event->WaitFor(500)) {
            // Uses up the signal, so the next call waits for a new update.
            RendererUpdated_Event->ResetEvent();
            if (DisableRenderTimerWhenReady)
                SetRenderer_TimerEnabled(false);
            return true;
        }
        if (RefreshWindowsIfDueHook)
            RefreshWindowsIfDueHook();
        if (FClock->NowMS() - start >= limit || (EscapeHeldHook && EscapeHeldHook()))
            return false;
    }
}

// ---------------------------------------------------------------------------
// GPU busy query (frame thread).

void TZRL_D3D_Renderer::IssueAdapterBusyQuery() {
    const auto device = RenderDevice();
    // Without a device or query object nothing can be pending, so the flag is cleared as well.
    if (!device || Query_AdapterBusy.IsNil()) {
        Query_AdapterBusy_Valid = false;
        return;
    }
    // A query still pending is kept, so later polls go on asking about the same point in the GPU's
    // work. The counters therefore span all polls of one query.
    if (Query_AdapterBusy_Valid)
        return;
    QueryNum_OK = 0;
    QueryNum_Fail = 0;
    Query_AdapterBusy_Valid = SUCCEEDED(device->IssueQuery(Query_AdapterBusy, false));
}

bool TZRL_D3D_Renderer::PollAdapterBusyQuery(int64_t MaxWaitingTime, bool Flush) {
    QueryWaitingTime = 0;
    const auto device = RenderDevice();
    // Dereferences FRenderThread, so it may be called only after the check below has ruled out
    // null.
    const auto timerActive = [&] { return !FRenderThread->FRenderTimerIsInactive_Event.IsSet(); };
    // When the GPU cannot be asked, the answer is true, so a caller is not held up by a missing
    // query. A query that could not be issued is treated the same way.
    if (!QuerysAvailable || Query_AdapterBusy.IsNil() || !device || Renderer_ShutdownInProgress() ||
        !FRenderThread || !FCriticalSectionCompleteAvailable_Event->IsSet() || !D3D_DeviceIfReady())
        return true;
    IssueAdapterBusyQuery();
    if (!Query_AdapterBusy_Valid)
        return true;
    // A limit below 1 means a single poll without waiting. On false the query stays pending, and
    // the next call carries on with it.
    if (MaxWaitingTime < 1) {
        if (device->GetQueryData(Query_AdapterBusy, Flush, nullptr) == S_OK) {
            QueryNum_OK.fetch_add(1);
            Query_AdapterBusy_Valid = false;
            return true;
        }
        QueryNum_Fail.fetch_add(1);
        return false;
    }
    const int64_t start = FClock->NowMicroseconds();
    bool first = true;
    bool done = false;
    for (;;) {
        // Only the first poll asks for a flush; after that the commands are already on their way
        // and repeating it would only cost time.
        const HRESULT hr = device->GetQueryData(Query_AdapterBusy, Flush && first, nullptr);
        first = false;
        if (hr == S_OK) {
            QueryNum_OK.fetch_add(1);
            done = true;
            break;
        }
        QueryNum_Fail.fetch_add(1);
        // S_FALSE means that the GPU has not got there yet; any other code is an error that more
        // polling would not cure.
        if (hr != S_FALSE)
            break;
        FClock->Yield();
        // MaxWaitingTime is in microseconds, so 2000 allows about 2 ms. The loop also ends when
        // queries or device go away or the render timer stops.
        if (!QuerysAvailable || !D3D_DeviceIfReady() || FClock->NowMicroseconds() - start >= MaxWaitingTime ||
            !timerActive())
            break;
    }
    QueryWaitingTime = FClock->NowMicroseconds() - start;
    if (done)
        Query_AdapterBusy_Valid = false;
    return done;
}

// ---------------------------------------------------------------------------
// Object-loading state.

bool TZRL_D3D_Renderer::AnyObjectLoadingOrBusy(uint32_t WaitForLoaderTime,
                                               bool TrueAnyFalseOnlyIfFrameIncomplete) {
    const auto projectLoading = [&] { return IsProjectLoadingHook && IsProjectLoadingHook(); };
    const auto videoBusy = [&](bool Recompute) { return AnyVideoBusyHook && AnyVideoBusyHook(Recompute); };
    // Without a loader thread nothing can be waiting to load.
    const bool nothingToLoad = !FObjectLoaderThread || FObjectLoaderThread->NoObjectToLoad_Event.IsSet();
    // With TrueAnyFalseOnlyIfFrameIncomplete any pending load counts as busy; without it only
    // objects that the frame should draw and that are not loaded yet.
    bool busy =
        FDontLoadObjectsTime != 0 || projectLoading() ||
        (TrueAnyFalseOnlyIfFrameIncomplete ? !nothingToLoad : FObjectsToDrawWhichAreNotLoadedYet > 0) ||
        videoBusy(false);
    if (!busy || WaitForLoaderTime == 0)
        return busy;
    // Waits until the loader has nothing left at all, even if only the incomplete frame was asked
    // about.
    const bool came =
        !FObjectLoaderThread || FObjectLoaderThread->NoObjectToLoad_Event.WaitFor(
                                    RendererBoundedTimeOut(static_cast<int64_t>(WaitForLoaderTime)));
    if (!came || FDontLoadObjectsTime != 0)
        return true;
    // The loader has just reported that it is done, so only project and video are asked again, the
    // videos with a fresh computation.
    return projectLoading() || videoBusy(true);
}

bool TZRL_D3D_Renderer::IsActuallyObjectLoading() const {
    return FRenderer_Initialized && FObjectLoaderThread &&
           !FObjectLoaderThread->ObjectLoaderIsIdle_Event.IsSet();
}

void TZRL_D3D_Renderer::SetUnloadAll(bool Value) {
    // During shutdown a false is handled like a true, so loading is not switched on again.
    if (Value || Renderer_ShutdownInProgress()) {
        // Only the first request unloads. A nested one just raises the count and returns, without
        // waiting for an unload still in progress.
        if (FUnloadAllSetCounter.fetch_add(1) > 0)
            return;
        FDontLoadObjectsTime.exchange(0);
        ObjectLoaderUnloadObjects.exchange(2);
        if (FObjectLoaderThread) {
            // Reset so that nobody takes an earlier "nothing to load" for the state after the
            // unload.
            FObjectLoaderThread->NoObjectToLoad_Event.ResetEvent();
            TZRLEvent& unloaded = FObjectLoaderThread->NoObjectsLoaded_Event;
            if (!FObjectLoaderThread->IsCurrentThread() && !unloaded.IsSet() && FObjectLoaderThread->Running() &&
                FObjectLoaderThread->Execute_Finished) {
                // The loader thread has ended (the threads stop before the
                // renderer is destroyed) and can no longer do the unload
                // pass: unload here instead of waiting for it.
                FObjectLoaderThread->UnloadAllDirect();
            } else if (!FObjectLoaderThread->IsCurrentThread() && !unloaded.IsSet()) {
                // The loader may be disabled or resting, so it is enabled and made to run before
                // the wait. On the loader thread itself neither branch is taken, as it would be
                // waiting for itself.
                FObjectLoaderThread->FEnabled_Event.SetEvent();
                FObjectLoaderThread->FForceARun_Event.SetEvent();
                const int64_t start = FClock->NowMS();
                // Short slices keep the windows refreshed. After ten minutes the failure is logged
                // and the function carries on.
                while (!unloaded.WaitFor(100)) {
                    if (RefreshWindowsIfDueHook)
                        RefreshWindowsIfDueHook();
                    if (FClock->NowMS() - start >= RendererUntilDoneLimitMS) {
                        RendererLog(QStringLiteral("UnloadAll: the object loader did not unload within ") +
                                    QString::number(RendererUntilDoneLimitMS) + QStringLiteral(" ms"));
                        break;
                    }
                }
            }
        }
        // Comes after the loader's pass, so that the release manager can also deal with what that
        // pass gave up.
        if (FD3DResoureReleaseManagerThread)
            FD3DResoureReleaseManagerThread->UnloadAll();
        return;
    }
    // Takes back one request, as in SetWaitFor_UpdatedAndWaiting_Event: after two trues the first
    // false only lowers the count to 1, and the second resumes loading.
    int32_t count = FUnloadAllSetCounter.load();
    while (count > 0 && !FUnloadAllSetCounter.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1) {
        // Cleared before the loader is enabled, so that it does not begin with another unload.
        ObjectLoaderUnloadObjects = 0;
        if (FObjectLoaderThread) {
            FObjectLoaderThread->NoObjectToLoad_Event.ResetEvent();
            FObjectLoaderThread->FEnabled_Event.SetEvent();
        }
    }
}

// ---------------------------------------------------------------------------
// Video players and guarded strings.

void TZRL_D3D_Renderer::VideoPlayerAdd(TZRL_VideoPlayer* aVideoPlayer) {
    std::lock_guard<std::mutex> lock(VideoPlaybackList_CS);
    // Null and players already in the list are ignored, so one VideoPlayerRemove is enough after
    // repeated adds. The list holds plain pointers and does not own the players.
    if (aVideoPlayer && std::find(VideoPlaybackList.begin(), VideoPlaybackList.end(), aVideoPlayer) ==
                            VideoPlaybackList.end())
        VideoPlaybackList.push_back(aVideoPlayer);
}

void TZRL_D3D_Renderer::VideoPlayerRemove(TZRL_VideoPlayer* aVideoPlayer) {
    std::lock_guard<std::mutex> lock(VideoPlaybackList_CS);
    // Removing a player that is not in the list changes nothing.
    VideoPlaybackList.erase(std::remove(VideoPlaybackList.begin(), VideoPlaybackList.end(), aVideoPlayer),
                            VideoPlaybackList.end());
}

int32_t TZRL_D3D_Renderer::VideoPlaybackActive() const {
    std::lock_guard<std::mutex> lock(VideoPlaybackList_CS);
    return static_cast<int32_t>(VideoPlaybackList.size());
}

QString TZRL_D3D_Renderer::CommandParameterString() const {
    std::lock_guard<TZRLCriticalSection> lock(FCommandParameterString_CS);
    // The copy is made while the lock is held, so the caller's string is unaffected by a later
    // set.
    return FCommandParameterString;
}

void TZRL_D3D_Renderer::SetCommandParameterString(const QString& Value) {
    std::lock_guard<TZRLCriticalSection> lock(FCommandParameterString_CS);
    FCommandParameterString = Value;
}

QString TZRL_D3D_Renderer::LoadingTextureInfoStr() const {
    std::lock_guard<TZRLCriticalSection> lock(FLoadingTextureInfoStr_CS);
    return FLoadingTextureInfoStr;
}

void TZRL_D3D_Renderer::SetLoadingTextureInfoStr(const QString& Value) {
    std::lock_guard<TZRLCriticalSection> lock(FLoadingTextureInfoStr_CS);
    FLoadingTextureInfoStr = Value;
}

void TZRL_D3D_Renderer::AddTextToFreeCameraInfos(const QString& TextToAdd) {
    std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
    // The newest text goes in front, each followed by a space: "A" and then "B" give "B A ".
    FFreeCameraInfoStr = TextToAdd + QLatin1Char(' ') + FFreeCameraInfoStr;
}

QString TZRL_D3D_Renderer::FreeCameraInfos() const {
    std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
    return FFreeCameraInfoStr;
}

void TZRL_D3D_Renderer::AddTextToInfoString(QString& aInfoString, const QString& TextToAdd) {
    if (TextToAdd.isEmpty())
        return;
    // The separator goes only between entries: "A" and then "B" give "A, B". No lock is taken, so
    // a string shared between threads needs one from the caller.
    if (aInfoString.isEmpty())
        aInfoString = TextToAdd;
    else
        aInfoString += QStringLiteral(", ") + TextToAdd;
}

} // namespace marlith

namespace marlith {

// Answers for the calling thread only. The depth is shared by all renderer instances on a thread,
// and on the render thread it is not raised, as that thread skips the lock.
bool TZRL_D3D_Renderer::HoldsResourceAccessLock() const { return RendererSerializationDepth > 0; }

} // namespace marlith
