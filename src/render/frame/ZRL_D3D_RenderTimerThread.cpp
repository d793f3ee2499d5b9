/*
 * Draws and presents the renderer's frames in a loop on a separate thread. Execute calls
 * RunIteration, which decides between idling, a blocked wait and a frame; DrawFrame then paces the
 * frame, draws the heads through HeadPasses, hands the picture over in frame-by-frame mode and
 * ends in PresentStage. The rendering lock and the thread's device context are the shared state
 * that matters: both must be given up before the thread reports itself parked, because the owner
 * of the complete lock may then replace the device. Present results are kept and make the next
 * frame check the device first.
 */
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/frame/ZRL_D3D_RendererPresentThread.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <exception>
#include <pthread.h>

namespace marlith {

namespace {

// The top bit tells failure from success. The codes starting with 0x8876 are negative and FAILED
// catches them, whereas the two starting with 0x0876 are success codes that FAILED lets through,
// so they have to be compared by value.
constexpr HRESULT FrameLoop_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT FrameLoop_DEVICEHUNG = static_cast<HRESULT>(0x88760874);
constexpr HRESULT FrameLoop_DEVICEREMOVED = static_cast<HRESULT>(0x88760870);
constexpr HRESULT FrameLoop_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C);
constexpr HRESULT FrameLoop_IGNOREDPRESENT = static_cast<HRESULT>(0x88760872);
constexpr HRESULT FrameLoop_MODECHANGED = static_cast<HRESULT>(0x08760877);
constexpr HRESULT FrameLoop_OCCLUDED = static_cast<HRESULT>(0x08760878);

// Microseconds to milliseconds with two decimals: 16667 becomes "16.67".
QString FrameLoopMS(int64_t Microseconds) {
    return QString::number(static_cast<double>(Microseconds) / 1000.0, 'f', 2);
}

void FrameLoopNameThread(const char* Name) {
    // The system keeps 15 characters; the log has the full name.
    char shortName[16] = {};
    const QByteArray full(Name);
    // Keeps what follows the colon and the blank: in "KTR Renderer: Renderer" the colon is at 12,
    // so the name starts at 14 and is "Renderer". A name without a colon gives -1 + 2 = 1 and
    // loses its first character.
    const QByteArray tail = full.mid(full.indexOf(':') + 2).left(15);
    qstrncpy(shortName, tail.constData(), sizeof shortName);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace

// ---------------------------------------------------------------------------
// Thread context.

bool TZRL_ThreadContext::Acquire(const std::shared_ptr<gl::TRenderDevice>& Device, const QString& Name) {
    // After a true result the context is current on the calling thread, so this has to run on the
    // thread that will draw or load with it. A null device counts as a request to let go.
    if (!Device) {
        Release();
        return false;
    }
    // The usual case for each frame: the context already belongs to this device and is kept as it
    // is.
    if (FDevice == Device && !FContext.IsNil())
        return true;
    Release();
    gl::TContextHandle context;
    const HRESULT hr = Device->CreateContext(Name, context);
    if (FAILED(hr) || context.IsNil()) {
        // A call that reports S_OK but delivers a nil context is passed on as E_FAIL, so that it
        // is not reported as a success.
        CheckDXResult(hr == S_OK ? E_FAIL : hr, false, false, Name + QStringLiteral(".CreateContext()"));
        return false;
    }
    // The members are filled only after this step. A context that cannot be made current is given
    // back here and leaves the object empty.
    if (FAILED(Device->MakeCurrent(context))) {
        Device->ReleaseContext(context);
        return false;
    }
    FDevice = Device;
    FContext = context;
    return true;
}

// The context is unbound from the thread first and then released, and the device reference is
// dropped last because both calls need it. A second call finds nothing to release and only clears
// the members.
void TZRL_ThreadContext::Release() {
    if (FDevice && !FContext.IsNil()) {
        FDevice->MakeCurrent({});
        FDevice->ReleaseContext(FContext);
    }
    FContext = {};
    FDevice.reset();
}

// ---------------------------------------------------------------------------
// Thread object.

TZRL_D3D_RenderTimerThread::TZRL_D3D_RenderTimerThread(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer),
      InActive_Because_CriticalSection_Complete_Event(true, true, &AAssigned_Renderer->Clock()),
      FRenderTimerForceARun_Event(false, false, &AAssigned_Renderer->Clock()),
      FRenderTimerEnabled_Event(true, false, &AAssigned_Renderer->Clock()),
      FRenderTimerIsInactive_Event(true, false, &AAssigned_Renderer->Clock()) {
    Assigned_Renderer->FActualPriority = TThreadPriority::tpNormal;
}

TZRL_D3D_RenderTimerThread::~TZRL_D3D_RenderTimerThread() {
    Stop();
}

// The flag is raised before the event, so a thread woken from its wait in RunIteration already
// sees it. FRunning is not cleared, so Start does nothing after a Stop.
void TZRL_D3D_RenderTimerThread::Stop() {
    Terminate_Signal = true;
    FRenderTimerForceARun_Event.SetEvent();
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TZRL_D3D_RenderTimerThread::Start() {
    if (FRunning)
        return;
    FRunning = true;
    Execute_Finished = false;
    FThread = std::thread([this] { Execute(); });
}

bool TZRL_D3D_RenderTimerThread::IsCurrentThread() const {
    return FThreadId.load() == std::this_thread::get_id();
}

void TZRL_D3D_RenderTimerThread::Execute() {
    FThreadId = std::this_thread::get_id();
    FrameLoopNameThread("KTR Renderer: Renderer");
    RendererLog(QStringLiteral("KTR Renderer: Renderer started"));
    std::fenv_t fenv;
    std::feholdexcept(&fenv); // no floating-point traps on this thread
    while (!Terminate_Signal) {
        try {
            RunIteration();
        } catch (const std::exception& e) {
            RendererLog(QStringLiteral("TZRL_D3D_RenderTimerThread.Execute exception: ") +
                        QString::fromUtf8(e.what()));
            // The pause keeps an error that repeats in each iteration from flooding the log and
            // taking a whole processor.
            Assigned_Renderer->Clock().Sleep(1000);
        }
    }
    auto& r = *Assigned_Renderer;
    // An exception can leave the loop with the lock still held. Lock and context go first and the
    // events follow, since a thread waiting for them may start on the device at once.
    if (FHoldsRenderingLock) {
        r.LeaveCriticalSection_Rendering();
        FHoldsRenderingLock = false;
    }
    ReleaseContext();
    InActive_Because_CriticalSection_Complete_Event.SetEvent();
    FRenderTimerIsInactive_Event.SetEvent();
    RendererLog(QStringLiteral("KTR Renderer: Renderer ended"));
    // Last of all, once the thread has let go of the lock and the context and has written its
    // final log line.
    Execute_Finished = true;
}

// ---------------------------------------------------------------------------
// One iteration.

void TZRL_D3D_RenderTimerThread::CallHook(const std::function<void(void*)>& Hook, const char* Name) {
    if (!Hook)
        return;
    // A failing hook costs only its own work and the frame goes on. Anything not derived from
    // std::exception still passes through to the caller.
    try {
        Hook(this);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_RenderTimerThread.") + QLatin1String(Name) +
                    QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
    }
}

void TZRL_D3D_RenderTimerThread::CheckPriority() {
    auto& r = *Assigned_Renderer;
    try {
        // The configured priority applies while the transport plays. It gives way to tpLower while
        // the program is not ready, while frames are taken one by one and while existing media are
        // stopped.
        TThreadPriority wanted = r.FRendererPriority.load();
        const auto media = r.FrameMediaState();
        if (Renderer_ProgramNotReady() || r.WaitFor_UpdatedAndWaiting_Event() || (media.Exists && media.Stopped))
            wanted = TThreadPriority::tpLower;
        if (r.FActualPriority.load() != wanted) {
            // Threads of an ordinary user cannot raise their priority here:
            // the wish is recorded for the statistics and the log only.
            r.FActualPriority = wanted;
            RendererLog(QStringLiteral("KTR Renderer: Renderer priority ") +
                        QString::number(static_cast<int>(wanted)));
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_RenderTimerThread.CheckPriority exception: ") +
                    QString::fromUtf8(e.what()));
        r.Clock().Sleep(1000);
    }
}

bool TZRL_D3D_RenderTimerThread::ParkIfCompleteLockPending() {
    auto& r = *Assigned_Renderer;
    if (r.FCriticalSectionCompleteAvailable_Event->IsSet())
        return false;
    // Parked threads hold neither the rendering lock nor a context: the
    // lock's owner may replace the device meanwhile.
    if (FHoldsRenderingLock) {
        r.LeaveCriticalSection_Rendering();
        FHoldsRenderingLock = false;
    }
    ReleaseContext();
    // Set only after lock and context are gone, because the event promises exactly that.
    // RunIteration takes it back before it draws again.
    InActive_Because_CriticalSection_Complete_Event.SetEvent();
    return true;
}

// The way out of an iteration that must not draw: it leaves the lock, reports the renderer idle,
// parks if a complete lock is pending and sleeps 1 ms so the loop does not spin. The context is
// kept unless the thread has to park.
void TZRL_D3D_RenderTimerThread::IdlePath() {
    auto& r = *Assigned_Renderer;
    if (FHoldsRenderingLock) {
        r.LeaveCriticalSection_Rendering();
        FHoldsRenderingLock = false;
    }
    r.RendererIsIdle_Event->SetEvent();
    FRenderTimerIsInactive_Event.SetEvent();
    ParkIfCompleteLockPending();
    r.QuerysAvailable = false;
    r.RendererIsIdle_Event->SetEvent();
    r.Clock().Sleep(1);
}

// Ends each iteration that got as far as the device set-up, with or without a frame. DrawFrame can
// return with the rendering lock still held, for instance when a freeze starts or an exception is
// on its way, so the lock is left here.
void TZRL_D3D_RenderTimerThread::EndOfDrawnIteration() {
    auto& r = *Assigned_Renderer;
    if (FHoldsRenderingLock) {
        r.LeaveCriticalSection_Rendering();
        FHoldsRenderingLock = false;
    }
    r.RenderTime_FrameEndBehindVideo = r.Clock().NowMicroseconds();
    r.AdapterReadyEvent->SetEvent();
}

// Takes one turn of the loop. The checks go from cheap to expensive: events, window, program and
// media state, slow-speed pause, device and context; each failed check leaves through its own
// short path. Only behind all of them does DrawFrame run, and its frame is fenced afterwards.
void TZRL_D3D_RenderTimerThread::RunIteration() {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    // The frames drawn before are counted done as the GPU gets through them.
    if (FContext.Holds())
        r.FrameFences.Check(*FContext.Device());
    // 1, 2.
    if (FHoldsRenderingLock) {
        r.LeaveCriticalSection_Rendering();
        FHoldsRenderingLock = false;
    }
    if (!FRenderTimerEnabled_Event.IsSet())
        r.RendererIsIdle_Event->SetEvent();
    r.AdapterReadyEvent->SetEvent();
    CheckPriority();
    // 3. Only the enabled event leads to drawing.
    bool enabled = FRenderTimerEnabled_Event.IsSet();
    // The force-run event only cuts the wait short. Unless the enabled event is seen as well, the
    // iteration still ends in IdlePath, which gives the thread the chance to park or to notice a
    // stop early.
    if (!enabled && !FRenderTimerForceARun_Event.WaitFor(0)) {
        // Wait for either event; the force-run event is consumed by its wait.
        const int64_t until = clock.NowMS() + 1000;
        while (!Terminate_Signal && clock.NowMS() < until) {
            if (FRenderTimerEnabled_Event.IsSet()) {
                enabled = true;
                break;
            }
            // Slices of at most 20 ms, so an enabled event set without a force run is noticed
            // within that time; the whole wait is limited to one second.
            if (FRenderTimerForceARun_Event.WaitFor(std::min<int64_t>(20, until - clock.NowMS())))
                break;
        }
    }
    if (!enabled || Terminate_Signal || Renderer_ShutdownInProgress() ||
        !r.FCriticalSectionCompleteAvailable_Event->IsSet()) {
        IdlePath();
        return;
    }
    // When a caller takes the frames one by one, the window's state does not matter: it counts as
    // visible, so drawing goes on behind a minimised window.
    const bool frameByFrame = r.WaitFor_UpdatedAndWaiting_Event();
    if (!frameByFrame) {
        const auto window = r.RenderWindow();
        FWindowVisible = window && window->Visible() && !window->Minimized();
        const bool appMinimised = r.ApplicationMinimizedHook && r.ApplicationMinimizedHook();
        // An invisible window stops the drawing unless VR is active, since the headset shows the
        // picture then. A minimised application stops it in either case.
        if (appMinimised || (!FWindowVisible && !r.VRActive())) {
            IdlePath();
            return;
        }
    } else {
        FWindowVisible = true;
    }
    // 4. Blocked path.
    const auto media = r.FrameMediaState();
    // RendereringBlocked_Event tells waiting threads that no drawing is under way; DrawFrame
    // resets it when it starts on a frame.
    if (Renderer_ProgramNotReady() || r.FRenderingBlocked || !media.Exists) {
        r.RendereringBlocked_Event->SetEvent();
        r.RendererIsIdle_Event->SetEvent();
        FRenderTimerIsInactive_Event.SetEvent();
        r.QuerysAvailable = false;
        clock.Sleep(1);
        return;
    }
    // 5. Leaving the park: a complete lock that began after the check above
    // must still find this thread parked, so look once more.
    InActive_Because_CriticalSection_Complete_Event.ResetEvent();
    if (!r.FCriticalSectionCompleteAvailable_Event->IsSet()) {
        IdlePath();
        return;
    }
    FRenderTimerIsInactive_Event.ResetEvent();
    if (media.Stopped) {
        // While the transport is stopped, full speed lasts for two seconds after the last change
        // of position or the last loading. Later frames are followed by a pause of 1000 /
        // FStoppedModeFPS ms: 100 ms for 10, and 1000 ms for 0 or less, which count as 1.
        const bool loading = r.AnyObjectLoadingOrBusy(0, true);
        if (r.TimeForSlowSpeedRendering == 0 || media.PlayPosition != r.FOldPlayPosition || loading) {
            r.TimeForSlowSpeedRendering = clock.NowMS() + 2000;
        } else if (clock.NowMS() > r.TimeForSlowSpeedRendering) {
            // Before the pause the last frames are seen through, so that
            // what was given back meanwhile need not wait for the next one.
            if (FContext.Holds())
                r.FrameFences.Check(*FContext.Device(), 50);
            // A pause that was broken off sets the time to 0, so the next iteration starts a new
            // two seconds at full speed.
            if (r.SlowSpeedRendering_WaitForBREAK(1000 / std::max(1, r.FStoppedModeFPS.load())))
                r.TimeForSlowSpeedRendering = 0;
        }
        r.RendererIsIdle_Event->SetEvent();
    } else {
        r.TimeForSlowSpeedRendering = 0;
    }
    // 6. Device and frame set-up.
    FSceneBegun = false;
    const auto device = r.D3D_DeviceIfReady() ? r.RenderDevice() : nullptr;
    // Acquire would let go of the old context too, but without draining the fences of the device
    // being left; ReleaseContext does both.
    if (FContext.Holds() && FContext.Device() != device)
        ReleaseContext();
    if (!device || !FContext.Acquire(device, QStringLiteral("KTR Renderer: Renderer"))) {
        EndOfDrawnIteration();
        return;
    }
    // A frame begun is fenced after its last command, also when it failed.
    const int64_t begun = r.FrameFences.Begun();
    const auto fence = [&] {
        if (r.FrameFences.Begun() != begun)
            r.FrameFences.FrameEnded(*device);
    };
    try {
        DrawFrame(frameByFrame);
    } catch (...) {
        // Fence and lock are dealt with before the exception travels on, because Execute sleeps a
        // second after it and the lock must not be held that long.
        fence();
        EndOfDrawnIteration();
        throw;
    }
    fence();
    EndOfDrawnIteration();
}

void TZRL_D3D_RenderTimerThread::ReleaseContext() {
    // The drain needs the device while this thread's context still exists, so it comes before the
    // release.
    if (FContext.Holds() && FContext.Device())
        Assigned_Renderer->FrameFences.Drain(*FContext.Device());
    FContext.Release();
}

// Builds one frame: reset the counters, check the device after a bad present, wait for the refresh
// time, draw, then hand over and present. A failure while drawing does not skip the closing steps:
// it is kept in pending and thrown only at the end, so that a thread waiting for this frame still
// gets its events.
void TZRL_D3D_RenderTimerThread::DrawFrame(bool FrameByFrame) {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    const auto device = r.RenderDevice();
    for (int32_t* counter :
         {&r.TotalObjectsDrawn, &r.TotalTrianglesCount, &r.TotalTextureCount, &r.TotalModificationsCount,
          &r.TotalMaskCalculationsCount, &r.TotalNormalCalculationsCount, &r.TotalSortedTriangles,
          &r.TotalLitTriangles, &r.TotalLights, &r.TotalStatebuffersUpdated, &r.TotalVertexbuffersUpdated,
          &r.TotalCamerasOrViewsUpdated})
        // The loaders raise these from their own threads (ZRL_AtomicAdd).
        std::atomic_ref<int32_t>(*counter).store(0, std::memory_order_relaxed);
    for (QString* text : {&r.InfoStr_FreeCameras, &r.STR_DrawOrderList, &r.STR_Rendertargets_Set,
                          &r.STR_Rendertargets_Blurred, &r.STR_Rendertargets_UnCleared, &r.STR_Rendertargets_Unfilled})
        text->clear();
    r.FCurrentHead_Index = 0;
    r.FCurrentSwapChainNr = 0;
    r.FCurrentViewportNr = 0;
    r.FCurrentViewport_Index = 0;
    r.FCurrentHeadCountNrOnAdapter = 0;
    r.FrameWillBeComplete = false;
    r.RendereringBlocked_Event->ResetEvent();
    r.RendererPresentDone_Event->ResetEvent();
    r.AdapterReadyEvent->ResetEvent();
    FFreezeStarted = false;
    r.FCheckDeviceStateResult = 0;
    // Device state, only once a present did not succeed.
    if (FWindowVisible && r.FPresentResult != 0) {
        r.FCheckDeviceStateResult = device->ResetStatus();
        if (r.FCheckDeviceStateResult != 0) {
            // No frame is begun in this case, so the frame number, the play position and the
            // fences stay as they are. The second of sleep spaces out the attempts.
            HandleDeviceStateResult(r.FCheckDeviceStateResult);
            if (!r.FNeedsTo_Initialize)
                RendererLog(QStringLiteral("Renderthread: Could not render frame #") +
                            QString::number(r.RenderFrameNr.load()));
            r.RendererIsIdle_Event->SetEvent();
            clock.Sleep(1000);
            return;
        }
    }
    // 7.
    FLastResult = 0;
    r.QuerysAvailable = true;
    std::exception_ptr pending;
    try {
        if (r.CheckBackbufferSize() || r.FNeedsAdjustGlobalViewPort) {
            device->SetRenderTargets(nullptr, 0, {});
            if (r.AdjustGlobalViewPortHook) {
                // Cleared before the call, so that a request raised while the hook runs is kept
                // for the next frame.
                r.FNeedsAdjustGlobalViewPort = false;
                r.AdjustGlobalViewPortHook();
            } else {
                // Keeps the request when the layout could not take its lock.
                r.AdjustGlobalViewPort(true);
            }
        }
        // Statistics subtracts this value from the new begin to get the frame interval.
        r.RenderTime_FrameBeginOld = r.RenderTime_FrameBegin;
        // Must come before the new RenderTime_FrameBegin is taken, because its deadline is counted
        // from the begin of the previous frame.
        SyncToRefreshRate(FrameByFrame);
        if (const int32_t stall = r.FTestFrameStallMS.exchange(0); stall > 0)
            clock.Sleep(stall);
        // 8. Frame begin.
        r.RendererIsIdle_Event->ResetEvent();
        r.RenderTime_FrameBegin = clock.NowMicroseconds();
        r.RenderTime_FrameBegin_MS = r.RenderTime_FrameBegin / 1000;
        r.FOldPlayPosition = r.FActualPlayPosition;
        r.FOldPlayPositionMS = r.FActualPlayPositionMS;
        r.FObjectsToDrawWhichAreNotLoadedYet.exchange(0);
        r.RenderFrameNr.fetch_add(1);
        r.FrameFences.FrameBegun();
        const auto media = r.FrameMediaState();
        r.FActualPlayPosition = media.PlayPosition;
        // 10000 units of the position make one millisecond: 25000000 becomes 2500.
        r.FActualPlayPositionMS = media.PlayPosition / 10000;
        CallHook(r.EvPrepareScene, "EvPrepareScene");
        // 9. Without the rendering lock the frame is not drawn: another
        // thread works on the device.
        if (!FHoldsRenderingLock)
            FHoldsRenderingLock = r.EnterCriticalSection_Rendering(100);
        // There is no scene to open on the device; having the rendering lock takes its place, and
        // the steps below test this result.
        const HRESULT beginScene = FHoldsRenderingLock ? S_OK : E_FAIL;
        if (!FHoldsRenderingLock)
            RendererLog(QStringLiteral("Renderthread: frame #") + QString::number(r.RenderFrameNr.load()) +
                        QStringLiteral(" skipped, rendering lock busy"));
        FLastResult = beginScene;
        FSceneBegun = beginScene >= 0;
        // 10. Video, once on each device after its first draws' rehearsal.
        if (beginScene == 0 && r.RehearseFirstDrawsHook) {
            const std::shared_ptr<gl::TRenderDevice> device = r.RenderDevice();
            // The remembered device is a weak pointer, so a replaced device does not match and
            // gets its own rehearsal. When the hook returns false nothing is remembered and the
            // next frame tries again.
            if (device && r.FFirstDrawsRehearsedDevice.lock() != device && r.RehearseFirstDrawsHook()) {
                r.FFirstDrawsRehearsedDevice = device;
                r.FFirstDrawsRehearsals.fetch_add(1);
            }
        }
        // The repaint request is cleared only once the hook reports success; until then each frame
        // passes it on again.
        if (r.VideoPlaybackActive() > 0 && r.RenderNewVideoFramesHook &&
            r.RenderNewVideoFramesHook(r.FNeedsRepaintAllVideoTextures))
            r.FNeedsRepaintAllVideoTextures = false;
        // A frame rendered frame by frame is complete once nothing loads
        // and every video playing at its position shows the frame of that
        // position: a video still seeking or decoding makes the caller ask
        // for the frame again.
        if (FrameByFrame && !r.AnyObjectLoadingOrBusy(100, false)) {
            r.FrameWillBeComplete = !r.AreAvailableVideoFramesRenderedHook ||
                                    r.AreAvailableVideoFramesRenderedHook(media.PlayPosition);
            r.ResetVideoFramesAreRendered();
        }
        if (r.UpdateIsAnyVideoBusyHook)
            r.UpdateIsAnyVideoBusyHook();
        // 11. Scene passes.
        if (beginScene == 0) {
            // The division drops what lies below a millisecond: 12345678 becomes 1234 ms and then
            // 1.234 s, with 0.234 as the part from zero to one. Sine and cosine take the seconds
            // times pi, so they repeat every two seconds.
            const double seconds = static_cast<double>(media.LiveClockPosition / 10000) / 1000.0;
            r.FLiveClockPositionS_ForCurrentFrame = static_cast<float>(seconds);
            r.FLiveClockPositionS_ForCurrentFrame_ZeroToOne = static_cast<float>(seconds - std::floor(seconds));
            r.FLiveClockPositionS_ForCurrentFrame_Sin = static_cast<float>(std::sin(seconds * M_PI));
            r.FLiveClockPositionS_ForCurrentFrame_Cos = static_cast<float>(std::cos(seconds * M_PI));
            r.RenderTime_FrameBeginRendering = clock.NowMicroseconds();
            // Cleared only when a scene is drawn. When a frame is skipped for the busy lock, the
            // mark left by the last present still stands and Internal_Present does nothing.
            FPresentedThisFrame = false;
            // Targets the last scene asked to clear, before the shadow maps.
            if (auto* toClear = dynamic_cast<TRendertargetsToClearList*>(
                    r.FRendertargetsToClearAfterRenderScene_List.get()))
                toClear->DoClearing();
            r.FRenderStage = rsPrepareShadowMaps;
            CallHook(r.EvRenderShadowMaps, "EvRenderShadowMaps");
            r.FRenderStage = rsRenderContent;
            HeadPasses();
        }
    } catch (...) {
        pending = std::current_exception();
    }
    // 12. Scene end, also after a failure above.
    if (FSceneBegun)
        FLastResult = S_OK;
    CallHook(r.EvFinishedRendering, "EvFinishedRendering");
    r.SetNeedsCameraAndViewUpdate(false);
    r.InfoStr_TimeForNextFrame.clear();
    // 13. Freeze start: the frame that starts a freeze is not presented.
    if (r.FFreezeScreenRequested.exchange(false)) {
        r.FFreezeScreenTimeOut_Internal =
            static_cast<uint32_t>(r.RenderTime_FrameBegin_MS) + static_cast<uint32_t>(r.FFreezeScreenTimeOutMS.load());
        FFreezeStarted = true;
        r.FFreezeScreenInitiatedEvent->SetEvent();
    }
    // 14.
    r.RenderTime_FrameEndOld = r.RenderTime_FrameEnd;
    r.RenderTime_FrameEnd = clock.NowMicroseconds();
    // Skipping both the hand-over and the present leaves the previous picture standing. The
    // rendering lock is then left by EndOfDrawnIteration.
    if (!FFreezeStarted) {
        // 15. Frame-by-frame hand-over.
        if (FHoldsRenderingLock) {
            r.LeaveCriticalSection_Rendering();
            FHoldsRenderingLock = false;
        }
        bool frameByFrameFrame = false;
        if (r.WaitFor_UpdatedAndWaiting_Event()) {
            frameByFrameFrame = true;
            // An incomplete frame is not announced unless the caller allows it, so the caller goes
            // on waiting and a later iteration draws the position again.
            if (r.FrameWillBeComplete || r.FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame) {
                r.RendererUpdated_Event->SetEvent();
                // The receiver answers with RendererUpdatedAndWaiting_Event. Every 100 ms without
                // an answer the loop looks whether the mode has ended, a complete lock is pending
                // or the thread should stop; without these ways out it would block here for good.
                // Otherwise the announcement is repeated.
                while (!r.RendererUpdatedAndWaiting_Event->WaitFor(100)) {
                    if (!r.WaitFor_UpdatedAndWaiting_Event() || !r.FCriticalSectionCompleteAvailable_Event->IsSet() ||
                        Terminate_Signal)
                        break;
                    r.RendererUpdated_Event->SetEvent();
                }
                r.RendererUpdatedAndWaiting_Event->ResetEvent();
            }
            r.RendererUpdated_Event->ResetEvent();
        }
        // 16. Present stage.
        if (r.Presenting())
            PresentStage(frameByFrameFrame);
    }
    // Only now does the failure reach RunIteration, which fences the frame, and then Execute,
    // which logs it.
    if (pending)
        std::rethrow_exception(pending);
}

// ---------------------------------------------------------------------------
// Synchronising to the refresh rate.

void TZRL_D3D_RenderTimerThread::SyncToRefreshRate(bool FrameByFrame) {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    // Only a present that waits for the display has a refresh period to keep
    // to; a display that does not make it wait (a software rasteriser, a
    // virtual screen) would otherwise have the loop draw as fast as it can.
    if (FrameByFrame || r.VRActive() || !FWindowVisible || !r.FVSync)
        return;
    const auto media = r.FrameMediaState();
    const double period = double(r.FCurrentRefreshIntervall.load()) * 1000.0;
    // An offset that takes away the whole period leaves nothing to wait for.
    if (!media.RenderSleepTime_Always_ON || double(media.RenderSleepTime_Always) <= -period)
        return;
    // One refresh period after the last begin, moved by the offset: with an interval of 16.667 ms
    // and an offset of -3000 the next frame begins 13667 microseconds after the last one. If
    // drawing took longer than that, the loop below does not wait at all.
    const int64_t deadline = r.RenderTime_FrameBegin + int64_t(period + double(media.RenderSleepTime_Always));
    const int64_t start = clock.NowMicroseconds();
    for (int64_t now = start; now < deadline && !Terminate_Signal; now = clock.NowMicroseconds()) {
        // Sleeping may overshoot, so the last 2 ms are spent giving the time slice away, which
        // meets the deadline more closely.
        if (deadline - now > 2000) {
            clock.Sleep(1);
        } else {
            r.RendererIsIdle_Event->ResetEvent();
            clock.Yield();
        }
    }
    r.RenderTime_sPosition = int32_t(clock.NowMicroseconds() - start);
    if (r.InfoMode)
        TZRL_D3D_Renderer::AddTextToInfoString(r.InfoStr_TimeForNextFrame,
                                               QStringLiteral(" sPo: ") + FrameLoopMS(r.RenderTime_sPosition) +
                                                   QStringLiteral("ms"));
}

// ---------------------------------------------------------------------------
// Head passes.

bool TZRL_D3D_RenderTimerThread::DrawHead(const char* FailText, bool Guarded) {
    // With Guarded an exception costs only this head and the caller goes on with the next one.
    // Without it the exception leaves HeadPasses and ends up in DrawFrame's pending. A plain false
    // from RenderScene asks for a re-initialisation in both cases.
    auto& r = *Assigned_Renderer;
    // Restarted for each head, so after a frame with several heads these three do not hold the sum
    // over all of them.
    r.TotalObjectsDrawn = 0;
    r.TotalTrianglesCount = 0;
    r.TotalTextureCount = 0;
    if (!r.FRenderer_Initialized || r.FNeedsTo_Initialize)
        return false;
    bool ok = false;
    if (Guarded) {
        try {
            ok = r.RenderScene();
        } catch (const std::exception& e) {
            RendererLog(QStringLiteral("TZRL_D3D_RenderTimerThread.RenderScene exception: ") +
                        QString::fromUtf8(e.what()));
            return false;
        }
    } else {
        ok = r.RenderScene();
    }
    if (!ok)
        r.ForceReInitialize(QLatin1String(FailText), false, false, false, 0);
    return ok;
}

// Picks one of three layouts: all heads as viewports of a single swap chain, heads spread over
// several chains, or one view in the first chain. RenderScene is not told which head it draws; it
// depends on the FCurrent values, so they have to be advanced after each head.
void TZRL_D3D_RenderTimerThread::HeadPasses() {
    auto& r = *Assigned_Renderer;
    const int32_t chains = r.Used_SwapChains();
    const bool multihead = r.FUseMultiheadMode && (r.FWindowedMultihead || r.FRenderFullscreen);
    if (multihead && chains >= 1) {
        const int32_t heads = r.PresetHeadsHook ? std::max(1, r.PresetHeadsHook()) : 1;
        r.FMaxRenderedViewports = heads;
        // The chain number stays at the 0 set by DrawFrame; only the viewport number moves on.
        if (chains == 1) {
            r.FViewportsPerSwapChain = heads;
            while (r.FCurrentViewportNr < r.FMaxRenderedViewports) {
                DrawHead("RenderScene failed", false);
                ++r.FCurrentViewportNr;
                ++r.FCurrentHeadCountNrOnAdapter;
            }
            return;
        }
        // Heads next to each other on one chain, per row: 8 heads on 2 chains with 2 rows give (8
        // / 2) / 2 = 2. The outer max keeps it at 1 or more when there are fewer heads than
        // chains, as the integer division would give 0.
        r.FViewportsPerSwapChain = std::max(1, (heads / chains) / std::max(1, r.Used_HeadsY.load()));
        while (r.FCurrentViewportNr < r.FMaxRenderedViewports) {
            DrawHead("RenderScene failed", true);
            ++r.FCurrentViewportNr;
            ++r.FCurrentHeadCountNrOnAdapter;
            if (r.FCurrentHeadCountNrOnAdapter >= r.FViewportsPerSwapChain) {
                // The modulo returns to the first chain for the next row. In the example of 8
                // heads the chains are visited in the order 0, 0, 1, 1, 0, 0, 1, 1.
                r.FCurrentSwapChainNr = (r.FCurrentSwapChainNr + 1) % chains;
                r.FCurrentHeadCountNrOnAdapter = 0;
                ++r.FNumSwapChainSwappings;
            }
        }
        return;
    }
    r.FViewportsPerSwapChain = 1;
    r.FMaxRenderedViewports = 1;
    if (chains >= 1 && r.FRenderer_Initialized && !r.FNeedsTo_Initialize) {
        r.FCurrentSwapChainNr = 0;
        r.FCurrentViewportNr = 0;
        DrawHead("Renderthread: RenderScene failed", true);
    } else {
        r.ForceReInitialize(QStringLiteral("Renderthread: Renderer not initialized or error"), false, false, false, 0);
    }
}

// ---------------------------------------------------------------------------
// Present stage, statistics and pacing.

void TZRL_D3D_RenderTimerThread::PresentStage(bool FrameByFrameFrame) {
    // Presents the finished picture, waits for the GPU within limits, and then updates the
    // statistics before waking the threads that wait for a frame. The frame rate limit comes after
    // these events, so that nobody else has to sit through its pause.
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    const bool vr = r.VRActive();
    const bool info = r.InfoMode;
    r.RenderTime_FramePresent = clock.NowMicroseconds();
    // With vertical sync the picture goes out before the GPU wait, and the second call further
    // down returns at once. Without it, or in VR, this call is left out and the picture goes out
    // after the wait.
    if (r.FVSync && !vr)
        Internal_Present();
    if (info)
        TZRL_D3D_Renderer::AddTextToInfoString(
            r.InfoStr_TimeForNextFrame,
            QStringLiteral(" P: ") + FrameLoopMS(clock.NowMicroseconds() - r.RenderTime_FramePresent) + QStringLiteral("ms"));
    // GPU wait through the adapter-busy query.
    bool gpuDone = true;
    if (!r.Query_AdapterBusy.IsNil()) {
        const int64_t start = clock.NowMicroseconds();
        if (vr) {
            gpuDone = r.PollAdapterBusyQuery(r.FWFG_WaitForGPU ? 100000000 : 0, true);
        } else if (r.FWFG_WaitForGPU && !FrameByFrameFrame) {
            const int64_t period = static_cast<int64_t>(r.FCurrentRefreshIntervall.load() * 1000.0f);
            // What is left of the refresh period plus the allowed extra, held between 0 and one
            // period. With a period of 16667 and 2000 extra, a frame begun 12000 microseconds ago
            // may wait 6667, one begun 1000 ago is cut from 17667 to 16667, and one begun 20000
            // ago does not wait.
            int64_t limit = std::max<int64_t>(0, period + r.FRenderSleepTime_MaxWFG.load() + r.RenderTime_FrameBegin -
                                                     clock.NowMicroseconds());
            limit = std::min(period, limit);
            gpuDone = r.PollAdapterBusyQuery(limit, true);
        } else {
            // Without a wish to wait, the limit of 0 only looks at the query.
            gpuDone = r.PollAdapterBusyQuery(0, true);
        }
        if (info && (r.FWFG_WaitForGPU || vr))
            TZRL_D3D_Renderer::AddTextToInfoString(
                r.InfoStr_TimeForNextFrame, (vr ? QStringLiteral(" WFG(VR): ") : QStringLiteral(" WFG: ")) +
                                                FrameLoopMS(clock.NowMicroseconds() - start) + QStringLiteral("ms OK: ") +
                                                QString::number(r.QueryNum_OK.load()) + QStringLiteral(")"));
    }
    if (info)
        TZRL_D3D_Renderer::AddTextToInfoString(r.InfoStr_TimeForNextFrame,
                                               QStringLiteral(" i") + QString::number(gpuDone ? 1 : 0));
    // There is no raster beam to wait for on this platform.
    if (r.FSyncToRasterStatus && !vr && !FrameByFrameFrame) {
        // Shared by all calls, and exchange lets only the first one write the message, which would
        // otherwise come with each frame.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            RendererLog(QStringLiteral("Renderthread: no raster status on this platform, sync to raster ignored"));
    }
    Internal_Present();
    r.RendererIsIdle_Event->SetEvent();
    {
        // The times form a ring indexed by a count that keeps growing. The slot is written before
        // the count is raised with release order, so a reader that loads the count with acquire
        // order also sees the time stored for it.
        const int64_t n = r.FramePresentCount.load(std::memory_order_relaxed);
        r.FramePresentTimes[size_t(n % TZRL_D3D_Renderer::FramePresentTimesSize)].store(
            r.RenderTime_FrameEndBehindPresent, std::memory_order_relaxed);
        r.FramePresentCount.store(n + 1, std::memory_order_release);
        // The picture is drawn for the position the frame took at its begin
        // and seen once presented: smoothed over about ten frames.
        const int64_t latency = std::max<int64_t>(0, r.RenderTime_FrameEndBehindPresent - r.RenderTime_FrameBegin);
        const int64_t before = r.FPresentLatencyUS.load(std::memory_order_relaxed);
        // Nine parts old and one part new: 20000 followed by 30000 gives (180000 + 30000) / 10 =
        // 21000. While there is no earlier value the new one is taken whole.
        r.FPresentLatencyUS.store(before > 0 ? (before * 9 + latency) / 10 : latency, std::memory_order_relaxed);
    }
    // Comes after the present because the total drawing time runs up to
    // RenderTime_FrameEndBehindPresent.
    Statistics();
    r.AdapterReadyEvent->SetEvent();
    r.RendererRenderedNextFrame_Event->SetEvent();
    FrameRateLimit(FrameByFrameFrame);
    r.FIsNotCurrentlyPresenting->ResetEvent();
}

void TZRL_D3D_RenderTimerThread::Statistics() {
    auto& r = *Assigned_Renderer;
    r.RenderTime_DrawingScene = std::max<int32_t>(1, static_cast<int32_t>(r.RenderTime_FrameEnd - r.RenderTime_FrameBeginRendering));
    // Ten parts old and one part new: an average of 10000 and a frame of 21000 give 121000 / 11 =
    // 11000. The averages below use the same weights.
    r.RenderTimeAverage_DrawingScene = (r.RenderTimeAverage_DrawingScene * 10.0f + r.RenderTime_DrawingScene) / 11.0f;
    r.RenderTime_DrawingSceneTotal =
        std::max<int32_t>(1, static_cast<int32_t>(r.RenderTime_FrameEndBehindPresent - r.RenderTime_FrameBegin));
    r.RenderTimeAverage_DrawingSceneAfterPresent =
        (r.RenderTimeAverage_DrawingSceneAfterPresent * 10.0f + r.RenderTime_DrawingSceneTotal) / 11.0f;
    r.RenderTime_IntervallOld = r.RenderTime_Intervall;
    // At least 1 microsecond, since the frame rate is found by dividing by this value: 20000 gives
    // 50 frames per second.
    r.RenderTime_Intervall = std::max(1.0f, static_cast<float>(r.RenderTime_FrameBegin - r.RenderTime_FrameBeginOld));
    r.RenderTime_Intervall_MS = std::max(1.0f, r.RenderTime_Intervall / 1000.0f);
    r.RenderTime_Intervall_MS_Int = static_cast<int32_t>(r.RenderTime_Intervall_MS);
    r.RenderAverageIntervall = (r.RenderAverageIntervall * 10.0f + r.RenderTime_Intervall) / 11.0f;
    const float last = 1000000.0f / r.RenderTime_Intervall;
    r.RenderTime_LastFPS = last;
    r.RenderAverageFPS = r.RenderAverageIntervall > 0 ? 1000000.0f / r.RenderAverageIntervall : 0.0f;
    // The minimum is replaced by a lower rate or, once two seconds have passed since it was last
    // set, by the current rate. A single slow frame therefore disappears from the display after a
    // while; the maximum works the same way.
    if (r.RenderMinFPS > last || r.RenderTime_FrameEnd > FMinFPSResetTime) {
        r.RenderMinFPS = last;
        FMinFPSResetTime = r.RenderTime_FrameEnd + 2000000;
    }
    if (r.RenderMaxFPS < last || r.RenderTime_FrameEnd > FMaxFPSResetTime) {
        r.RenderMaxFPS = last;
        FMaxFPSResetTime = r.RenderTime_FrameEnd + 2000000;
    }
}

void TZRL_D3D_RenderTimerThread::FrameRateLimit(bool FrameByFrameFrame) {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    // -1 says that no limit is waited for; otherwise the field holds the deadline in clock
    // microseconds.
    r.TimeToWaitForNextFrame = -1;
    if (FrameByFrameFrame || !r.FRenderFPSLimitEnabled)
        return;
    // Counted from the begin of the frame, so the time spent on drawing and presenting is part of
    // the interval. An interval of 20 ms puts the deadline 19999 microseconds after the begin.
    const int64_t deadline = r.RenderTime_FrameBegin + int64_t(r.FRenderFPS_LimitIntervall.load()) * 1000 - 1;
    r.TimeToWaitForNextFrame = deadline;
    const int64_t start = clock.NowMicroseconds();
    // Sleep while more than 2 ms remain, then give the time slice away: a
    // pure spin would starve a software rasteriser sharing the cores.
    for (int64_t now = start; now < deadline && !Terminate_Signal; now = clock.NowMicroseconds()) {
        if (deadline - now > 2000)
            clock.Sleep(1);
        else
            clock.Yield();
    }
    if (r.InfoMode)
        TZRL_D3D_Renderer::AddTextToInfoString(
            r.InfoStr_TimeForNextFrame, QStringLiteral(" ST: ") + FrameLoopMS(clock.NowMicroseconds() - start) + QStringLiteral("ms"));
}

// ---------------------------------------------------------------------------
// Present and device-state results.

void TZRL_D3D_RenderTimerThread::Internal_Present() {
    auto& r = *Assigned_Renderer;
    auto& clock = r.Clock();
    // PresentStage may call this twice for one frame; the flag makes the second call a no-op. It
    // is set before the work, so a present that throws is not repeated either.
    if (FPresentedThisFrame)
        return;
    FPresentedThisFrame = true;
    try {
        r.RenderTime_FrameEndBeforePresent = clock.NowMicroseconds();
        // Stays when there is no device or the window is not visible. As it is not 0, DrawFrame
        // checks the device state before its next frame for a visible window.
        HRESULT result = S_FALSE;
        const auto output = r.OutputDevice();
        const auto device = output ? output->RenderDevice() : nullptr;
        if (device && FWindowVisible) {
            result = S_OK;
            const auto& chains = output->SwapChains();
            const bool wholeBackBuffer = r.FActuallyFullScreen || !r.FUseFullDesktopSizedBackbuffer;
            // Frames taken one by one are presented without waiting for the display, because the
            // caller sets the pace.
            const uint32_t sync = r.FVSync && !r.WaitFor_UpdatedAndWaiting_Event() ? 1 : 0;
            for (size_t i = 0; i < chains.size(); ++i) {
                const auto& chain = chains[i];
                if (chain.Surface.IsNil() || chain.BackBuffer.IsNil())
                    continue;
                gl::TRect source{0, 0, int32_t(chain.Width), int32_t(chain.Height)};
                uint32_t width = chain.Width, height = chain.Height;
                // In a window the first chain is shown at the size of the client area, and at
                // least 1 by 1, since a window can shrink to nothing. The other chains keep their
                // own size.
                if (!r.FActuallyFullScreen && i == 0) {
                    width = uint32_t(std::max(1, r.FRenderWindowClientWidth.load()));
                    height = uint32_t(std::max(1, r.FRenderWindowClientHeight.load()));
                }
                if (!wholeBackBuffer)
                    source = r.FUsedBackbufferRect;
                // Only the last swap waits for the display, so several
                // windows cost one refresh period, not one each.
                // In fullscreen the brightness ramp goes through the blit.
                const gl::TSurfaceRef shown =
                    r.PresentSource(device, i, gl::TSurfaceRef{chain.BackBuffer, 0, 0}, chain.Width, chain.Height);
                const HRESULT hr = device->PresentToWindow(chain.Surface, shown, source, width, height,
                                                           i + 1 == chains.size() ? sync : 0);
                // The first result other than S_OK is kept, but the remaining windows still get
                // their picture.
                if (hr != S_OK && result == S_OK)
                    result = hr;
            }
            // The device is asked only when all presents went well, so that an error from a
            // present is not covered by a more general one.
            if (result == S_OK && device->ResetStatus() != S_OK)
                result = device->ResetStatus();
            if (r.VRActive() && r.VRSubmitEyesHook && !r.FBackbuffer_RenderTargetTextureVR.IsNil()) {
                // Without a second texture the first one is handed over for both arguments.
                const int32_t vr = r.VRSubmitEyesHook(r.FBackbuffer_RenderTargetTextureVR,
                                                      r.FBackbuffer_RenderTargetTextureLayer2.IsNil()
                                                          ? r.FBackbuffer_RenderTargetTextureVR
                                                          : r.FBackbuffer_RenderTargetTextureLayer2);
                static const char* const vrTexts[] = {"IncompatibleVersion", "DoNotHaveFocus", "InvalidTexture",
                                                      "IsNotSceneApplication", "TextureIsOnWrongDevice",
                                                      "TextureUsesUnsupportedFormat", "SharedTexturesNotSupported",
                                                      "IndexOutOfRange"};
                // The codes 100 to 107 index the table directly: 102 gives "InvalidTexture". Other
                // values are not logged.
                if (vr >= 100 && vr <= 107)
                    RendererLogMessage(QStringLiteral("KTR_OpenVR_CompositorSubmitEyes: VRCompositor Error ") +
                                           QLatin1String(vrTexts[vr - 100]),
                                       true);
            }
        }
        // Stored before the events below are raised, so a thread woken by them reads the result of
        // this frame.
        r.FPresentResult = result;
        r.RendererPresentDone_Event->PulseEvent();
        r.FIsNotCurrentlyPresenting->SetEvent();
        r.WaitForNextFrameEvent_SetEv();
        r.RenderTime_FrameEndBehindPresent = clock.NowMicroseconds();
        r.RenderTime_Present = static_cast<int32_t>(r.RenderTime_FrameEndBehindPresent - r.RenderTime_FrameEndBeforePresent);
        // The order of the tests matters. A lost device and an ignored present are failures too
        // and must be singled out before FAILED; the success codes with a meaning of their own
        // come after it, and the last branch takes whatever else is neither S_OK nor S_FALSE.
        if (device) {
            const bool ex = r.FD3D9Ex_InUse;
            const QString name = ex ? QStringLiteral("PresentEx") : QStringLiteral("Present");
            if (result == FrameLoop_DEVICELOST) {
                // A lost device shows up at each present. exchange lets only the first of them log
                // and ask for the re-initialisation, for as long as the flag stays set.
                if (!r.FD3D9_DeviceLost.exchange(true)) {
                    RendererLog(QStringLiteral("Renderthread: Present Result: ") + DXErrorToStr(result));
                    r.ForceReInitialize(QStringLiteral("Renderthread: ") + name +
                                        QStringLiteral(" error: D3DERR_DEVICELOST (Device lost)"));
                }
            } else if (result == FrameLoop_IGNOREDPRESENT) {
                RendererLog(QStringLiteral("Renderthread: Ignored Present(Ex) error:") + DXErrorToStr(result));
            } else if (FAILED(result)) {
                r.ForceReInitialize(QStringLiteral("Renderthread: ") + name + QStringLiteral(" error:") + DXErrorToStr(result));
            } else if (result == FrameLoop_MODECHANGED) {
                r.ForceReInitialize(QStringLiteral("Renderthread: PresentEx Result: S_PRESENT_MODE_CHANGED"), false,
                                    false, false, 1000);
            } else if (result == FrameLoop_OCCLUDED) {
                RendererLog(QStringLiteral("Renderthread: PresentEx Result: S_PRESENT_OCCLUDED"));
            } else if (result != S_OK && result != S_FALSE) {
                r.ForceReInitialize(QStringLiteral("Renderthread: ") + name + QStringLiteral(" Result: ") +
                                        DXErrorToStr(result),
                                    false, false, false, 1000);
            }
        }
        if (r.FPresentResult_Last != r.FPresentResult)
            r.FPresentResult_Last = r.FPresentResult.load();
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_RenderTimerThread.Internal_Present exception: ") + QString::fromUtf8(e.what()));
        clock.Sleep(1000);
    }
}

// Called by DrawFrame when the device state is not 0; the frame is given up in any case, so this
// only decides between logging and asking for a re-initialisation.
void TZRL_D3D_RenderTimerThread::HandleDeviceStateResult(HRESULT Result) {
    auto& r = *Assigned_Renderer;
    if (Result == 0)
        return;
    const QString prefix = QStringLiteral("Renderthread.CheckDeviceState = ");
    // Without the extended device, success codes such as an occluded window are passed over and
    // each failure leads to a re-initialisation.
    if (!r.FD3D9Ex_InUse) {
        if (FAILED(Result))
            r.ForceReInitialize(prefix + DXErrorToStr(Result));
        return;
    }
    // With the extended device the four failures named first are only written to the log, and
    // DrawFrame asks again a second later. A changed display mode and any failure not listed ask
    // for a re-initialisation.
    switch (Result) {
    case FrameLoop_DEVICELOST: RendererLog(prefix + QStringLiteral("D3DERR_DEVICELOST")); break;
    case FrameLoop_DEVICEHUNG: RendererLog(prefix + QStringLiteral("D3DERR_DEVICEHUNG")); break;
    case FrameLoop_DEVICEREMOVED: RendererLog(prefix + QStringLiteral("D3DERR_DEVICEREMOVED")); break;
    case FrameLoop_OUTOFVIDEOMEMORY: RendererLog(prefix + QStringLiteral("D3DERR_OUTOFVIDEOMEMORY")); break;
    case FrameLoop_MODECHANGED: r.ForceReInitialize(prefix + QStringLiteral("S_PRESENT_MODE_CHANGED")); break;
    case FrameLoop_OCCLUDED:
        RendererLog(prefix + QStringLiteral("S_PRESENT_OCCLUDED"));
        // An occluded window may have been moved or covered, so its position is to be checked, but
        // not while the program is starting up or otherwise not ready.
        r.FNeedsCheck_ScreenWindowPositioning = !Renderer_ProgramNotReady();
        break;
    default:
        if (FAILED(Result))
            r.ForceReInitialize(prefix + DXErrorToStr(Result));
        break;
    }
}

// ---------------------------------------------------------------------------
// Renderer side of the frame loop.

int32_t TZRL_D3D_Renderer::Used_SwapChains() const {
    const auto output = OutputDevice();
    // Without an output device the count is 0, which sends HeadPasses to its last branch and a
    // re-initialisation.
    return output ? static_cast<int32_t>(output->SwapChains().size()) : 0;
}

void TZRL_D3D_Renderer::ResetVideoFramesAreRendered() {
    // DrawFrame calls this after it has read whether the video frames are complete, so the next
    // frame is judged afresh.
    if (ResetVideoFramesAreRenderedHook)
        ResetVideoFramesAreRenderedHook();
}

} // namespace marlith
