// Reset and release of the output device, and the wait for parked devices.

#include "render/devices/ZRL_D3D_Renderer.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"

#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Releases the renderer's re-entry flag on every way out.
struct TResetFlagScope {
    // The flag is held by reference, so it must outlive the scope; here it is a member of the
    // renderer and the scope is a local of Renderer_Reset.
    bool& Flag;
    explicit TResetFlagScope(bool& F) : Flag(F) { Flag = true; }
    ~TResetFlagScope() { Flag = false; }
};

// Rethrows the stored exception, because only a catch clause can tell what type it has. The
// pointer must not be null; the caller passes std::current_exception() from inside a catch block,
// where it is set.
QString ResetExceptionText(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Anything not derived from std::exception carries no text that could be read here.
        return QStringLiteral("unknown exception");
    }
}

} // namespace

// Runs in a fixed order: stop the frame timer, lock out the drawing threads, reset or park the
// output device, drop what depends on it, unlock, then wait for parked devices. Returns S_OK for a
// nested call, E_PENDING when the lock was not obtained, E_UNEXPECTED when a step threw after
// success so far, and otherwise the result of ResetOrReleaseDevice.
HRESULT TZRL_D3D_Renderer::Renderer_Reset(bool Release3DDevice, bool Release3DObject, bool UnloadLibrary,
                                          bool ResetDevice) {
    // A call made while a reset is already running does nothing and reports S_OK, so S_OK alone
    // does not prove that this call reset anything.
    if (FRendererResetRunning)
        return S_OK;
    TResetFlagScope running(FRendererResetRunning);
    // Must be balanced by ChangeBusyCount(false) on each return below, including the early one
    // with E_PENDING; a new return needs the same.
    ChangeBusyCount(true);
    bool releaseDevice, releaseObject, unloadLibs;
    {
        // Arguments are merged with requests filed earlier, for example by SetRenderAPI on another
        // thread. The flags are read here but cleared near the end, so a reset that stops at the
        // lock leaves them in place for the next try.
        std::lock_guard<std::mutex> lock(FReInitLock);
        releaseDevice = Release3DDevice || FNeedsTo_ReleaseDevice;
        releaseObject = Release3DObject || FNeedsTo_ReleaseObject;
        unloadLibs = UnloadLibrary || FNeedsTo_UnloadLibs;
    }
    // Taken before the member is cleared further down; it decides both the log text and whether
    // the next initialisation is held back.
    const bool wasInitialized = FRenderer_Initialized;
    QString opening = QStringLiteral("Renderer_Reset (");
    if (EnumerationMode)
        opening += QStringLiteral(" EnumerationMode ");
    if (releaseDevice)
        opening += QStringLiteral(" Release3DDevice ");
    if (releaseObject)
        opening += QStringLiteral(" Release3DObject ");
    if (unloadLibs)
        opening += QStringLiteral(" UnloadD3DLibrary ");
    if (wasInitialized)
        opening += QStringLiteral(" [IsInitialized] ");
    if (FD3D9_DeviceLost)
        opening += QStringLiteral(" [IsLost] ");
    opening += QStringLiteral(")... ");
    RendererLog(opening);
    FPresentResult = 0;
    FPresentResult_Last = 0;
    FRenderer_Initialized = false;
    FDontLoadObjectsTime.exchange(-1);
    // Turning the timer off waits for the frame thread to answer, up to 10000 ms. The answer is
    // not used here: the complete lock taken next decides whether the reset may go on.
    SetRenderer_TimerEnabled(false);

    HRESULT result = S_OK;
    bool loaderUnloadSet = false;
    // The matching leave is called on failure as well, so enter and leave stay paired on both
    // paths.
    if (!EnterCriticalSection_Complete()) {
        // Threads that did not park may still draw: nothing is touched, and
        // the main thread's idle pass tries again.
        LeaveCriticalSection_Complete();
        ChangeBusyCount(false);
        ForceReInitialize(QStringLiteral("Renderer_Reset: Renderer could not be locked"), false, false, false,
                          2000);
        RendererLog(opening + QStringLiteral("FAILED"));
        // The device has not been touched at this point, but FRenderer_Initialized is already
        // false and the frame timer has been told to stop.
        return E_PENDING;
    }
    // Nothing thrown in this block may skip the unlock after it, or the drawing threads would stay
    // shut out. The catch therefore records the error and lets control run on through the normal
    // ending.
    try {
        // Without an output device there is nothing to reset, and result stays S_OK; the objects
        // below can still be released.
        if (OutputDevice())
            result = ResetOrReleaseDevice(Release3DDevice, ResetDevice, loaderUnloadSet);
        // VR submits from the device that goes: the session ends here,
        // without the quit mark, so the head layout after the next device
        // set-up starts it again. The frame thread is parked, so no submit
        // overlaps the unload.
        if (TKTR_OpenVR_Manager* vr = OpenVR_Manager(); vr && vr->Active()) {
            RendererLog(QStringLiteral("Renderer_Reset: Unloading KTR_OpenVR..."));
            vr->Release_VR(false);
        }
        // The objects go: every video player gives up its pipeline first,
        // and the effects their programs, which belong to the device that
        // goes (the next device compiles them again).
        if (releaseObject) {
            if (CheckVideoGraphsHook)
                CheckVideoGraphsHook(true, true);
            if (TZRL_ShaderRendering_Effect_Manager* effects = RendererEffectManager(this))
                effects->UnloadEffects();
        }
        // The render device goes for either request, since the library cannot be given up while
        // the object made from it is still set.
        if (releaseObject || unloadLibs) {
            if (RenderDevice()) {
                RendererLog(QStringLiteral("Renderer_Reset: Releasing D3D_Object..."));
                // Parked devices keep their own reference to the render
                // device, so their objects go with them later.
                SetRenderDevice(nullptr);
            }
            // In enumeration mode the loaded mark stays set even when unloading was asked for.
            if (unloadLibs && !EnumerationMode && FRenderLibraryLoaded) {
                RendererLog(QStringLiteral("Renderer_Reset: Unloading Direct3D9..."));
                FRenderLibraryLoaded = false;
            }
        }
        // The head windows go with the output (switched off or ended).
        if (!OutputDevice() && (releaseObject || unloadLibs))
            ReleaseHeadWindows();
    } catch (...) {
        RendererLog(QStringLiteral("Renderer_Reset exception: ") + ResetExceptionText(std::current_exception()));
        // A failure code that is already known says more than E_UNEXPECTED, so only a success is
        // replaced.
        if (SUCCEEDED(result))
            result = E_UNEXPECTED;
    }
    // Left before the wait for old devices below, so the threads that were held can run on and
    // drop references during that wait.
    LeaveCriticalSection_Complete();
    // Undoes the SetUnloadAll(true) of UnloadAndReleaseAllResources, and only if it was made
    // during this reset. During shutdown the mark stays, so nothing is loaded again.
    if (loaderUnloadSet && !Renderer_ShutdownInProgress())
        SetUnloadAll(false);
    {
        // The requests count as served once the locked part has run, also when it ended in an
        // exception.
        std::lock_guard<std::mutex> lock(FReInitLock);
        FNeedsTo_ReleaseDevice = false;
        FNeedsTo_ReleaseObject = false;
        FNeedsTo_UnloadLibs = false;
    }
    // With no output device left, full-screen state and loading counters have nothing to describe.
    // A device that was reset in place keeps them.
    if (!OutputDevice()) {
        FRenderer_Initialized = false;
        FActuallyFullScreen = false;
        LoadingObjects_NumTexturesUpdated = 0;
        LoadingObjects_BytesTransferred = 0;
    }
    // Shutdown skips the wait, so closing the program is not held up here by other holders of a
    // device.
    if (!Renderer_ShutdownInProgress() && !WaitForOldDevicesToRelease(10000))
        RendererLog(QStringLiteral("Renderer_Reset: Waiting for old device(s) to release not finished..."));
    ChangeBusyCount(false);
    if (wasInitialized) {
        // Holds the next initialisation back by at least one second, and never shortens a longer
        // delay. At 50000 ms the earliest time is 51000: a stored 50500 becomes 51000, while a
        // stored 52000 stays.
        const int64_t earliest = FClock->NowMS() + 1000;
        std::lock_guard<std::mutex> lock(FReInitLock);
        FNextTimeAllowedToInitialize = std::max(FNextTimeAllowedToInitialize.load(), earliest);
    }
    RendererLog(opening + QStringLiteral("DONE"));
    return result;
}

// Releases the device where a reset in place will not do, and otherwise tries Reset twice. Each
// release clears OutputDevice(), so later steps ask for it again and fall through when it is gone.
// A plain release returns S_OK; after two failed resets the device is released and the last error
// is returned.
HRESULT TZRL_D3D_Renderer::ResetOrReleaseDevice(bool Release3DDevice, bool ResetDevice, bool& LoaderUnloadSet) {
    RendererLog(QStringLiteral("Renderer_Reset.ResetOrReleaseDevice..."));
    // The back-buffer render targets of the heads hang on the swap chains.
    FBackbuffer_RenderTargetTextureSurfaceVR.SetToNil(true);
    FBackbuffer_RenderTargetTextureSurfaceLayer2.SetToNil(true);
    FBackbuffer_RenderTargetMultiSampleSurface.SetToNil(true);
    // The caller hands over its own argument, not the merged value, so a filed request is asked
    // for again here.
    if (Release3DDevice || NeedsTo_ReleaseDevice()) {
        ReleaseDevice(QStringLiteral("Renderer_Reset: Releasing D3D_Device (Forced)..."), LoaderUnloadSet);
    } else if (!FOldD3D_Devices.empty()) {
        ReleaseDevice(QStringLiteral("Renderer_Reset: Releasing D3D_Device (Old device(s) exist: %1)...")
                          .arg(FOldD3D_Devices.size()),
                      LoaderUnloadSet);
    }
    // OutputDevice() is tested again because one of the releases above may just have cleared it.
    if (FAutoSelect_Adapter && OutputDevice()) {
        const int32_t monitor = MonitorOfRenderWindow();
        // A negative monitor number gives no answer to compare with, so the device stays.
        if (monitor >= 0 && monitor != FRenderWindowMonitorHandle)
            ReleaseDevice(QStringLiteral("Renderer_Reset: Releasing D3D_Device because window-handle changed..."),
                          LoaderUnloadSet);
    }
    // Legacy Direct3D 9 refuses Reset while default-pool resources still exist, so they go first.
    // The Ex variant can reset with them in place.
    if (OutputDevice() && FRenderAPI == rAPI_Direct3D9_Legacy)
        UnloadAndReleaseAllResources(LoaderUnloadSet);
    HRESULT result = S_OK;
    if (ResetDevice) {
        // The second pass is reached only after a failed first one; a success leaves the loop at
        // once.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const auto device = OutputDevice();
            if (!device)
                break;
            if (const auto window = RenderWindow())
                window->Repaint();
            // Stays set for the duration of Reset. The catch below returns control to the line
            // that clears it, so a std::exception does not leave it standing.
            FRenderer_Initializing = true;
            try {
                // A copy is passed, so Reset does not work on the stored parameters. Without
                // stored ones it gets a structure of zeros.
                const D3DPRESENT_PARAMETERS params =
                    FUsed_PresentParameters ? *FUsed_PresentParameters : D3DPRESENT_PARAMETERS{};
                result = device->Reset(SwapChainWindows(), params);
                RendererLog(QStringLiteral("Renderer_Reset: Reset: ") + DXErrorToStr(result));
            } catch (const std::exception& e) {
                // When Reset throws, result was not assigned in this pass: it holds S_OK or the
                // error of the first pass. A success must be replaced, or the loop would take the
                // exception for a good reset.
                if (SUCCEEDED(result))
                    result = E_UNEXPECTED;
                RendererLog(QStringLiteral("Renderer_Reset: Reset Exception: ") + QString::fromUtf8(e.what()));
            }
            FRenderer_Initializing = false;
            if (SUCCEEDED(result))
                break;
            if (attempt == 1) {
                RendererLog(QStringLiteral("Renderer_Reset: First try failed (") + DXErrorToStr(result) +
                            QStringLiteral(") - > Retry..."));
            } else {
                RendererLog(QStringLiteral("Renderer_Reset: Second try failed (") + DXErrorToStr(result) +
                            QStringLiteral(") - > Releasing device..."));
                // Clears OutputDevice() while result keeps the error, so Renderer_Reset sees both
                // the failure and the missing device.
                ReleaseDevice(QStringLiteral("Renderer_Reset: Releasing D3D_Device because second Reset failed..."),
                              LoaderUnloadSet);
            }
        }
    }
    RendererLog(QStringLiteral("Renderer_Reset.ResetOrReleaseDevice: ") + DXErrorToStr(result));
    return result;
}

// Does nothing without an output device, so several callers in a row are harmless. Resources are
// unloaded while the device is still in place; after that it moves to the parked list.
void TZRL_D3D_Renderer::ReleaseDevice(const QString& Reason, bool& LoaderUnloadSet) {
    const auto device = OutputDevice();
    if (!device)
        return;
    RendererLog(Reason);
    UnloadAndReleaseAllResources(LoaderUnloadSet);
    // Other holders may still use the device: it is parked until they are
    // done, and its swap chains go with its last reference.
    FOldD3D_Devices.push_back(device);
    SetOutputDevice(nullptr);
    if (const auto renderDevice = RenderDevice()) {
        // Vertex layouts belong to the render device, which can outlive the output device, so they
        // have to be given back one by one.
        if (!FVertexDeclaration_3DMesh.IsNil())
            renderDevice->ReleaseVertexLayout(FVertexDeclaration_3DMesh);
        if (!FVertexDeclaration_3DMesh_NTB.IsNil())
            renderDevice->ReleaseVertexLayout(FVertexDeclaration_3DMesh_NTB);
    }
    // Emptied even when there was no render device, so no stale handle passes the IsNil test
    // later.
    FVertexDeclaration_3DMesh = {};
    FVertexDeclaration_3DMesh_NTB = {};
    NvAPI_StereoHandle = nullptr;
    FRenderer_Initialized = false;
}

// Can run twice in one reset, for example before a legacy Reset and again when both tries fail.
// LoaderUnloadSet is shared by these calls, so loading is switched off once and Renderer_Reset
// switches it on again once.
void TZRL_D3D_Renderer::UnloadAndReleaseAllResources(bool& LoaderUnloadSet) {
    RendererLog(QStringLiteral("Renderer_Reset: UnloadAndReleaseAllResources..."));
    try {
        if (!LoaderUnloadSet) {
            SetUnloadAll(true);
            LoaderUnloadSet = true;
        }
        // A frame that does not end in time is left alone: its resources
        // are not pulled away under it.
        if (EnterCriticalSection_Rendering(ZRLLongWaitMS)) {
            // Every video player is taken back: none draws into a texture
            // of the device that goes.
            if (CheckVideoGraphsHook)
                CheckVideoGraphsHook(true, false);
            FRenderer_Initialized = false;
            FNumSwapChainSwappings = 0;
            FCurrentViewport_Index = 0;
            FCurrentHead_Index = 0;
            FCurrentSwapChainNr = 0;
            FCurrentViewportNr = 0;
            FMaxRenderedViewports = 1;
            Actual_Backbuffer.SetToNil(true);
            Used_Backbuffer.SetToNil(true);
            Warp_ZBufferSurface.SetToNil(false, false);
            Used_ZStencilSurface.SetToNil(false, false);
            Query_AdapterBusy_Valid = false;
            // Queries are freed through the device; the handles are emptied afterwards whether or
            // not a device was there.
            if (const auto device = RenderDevice()) {
                if (!Query_AdapterBusy.IsNil())
                    device->ReleaseQuery(Query_AdapterBusy);
                if (!Query_Qcclusion.IsNil())
                    device->ReleaseQuery(Query_Qcclusion);
            }
            Query_AdapterBusy = {};
            Query_Qcclusion = {};
            QueryWaitingTime = 0;
            QueryNum_Fail = 0;
            QueryNum_OK = 0;
            FFreezeScreenRequested = false;
            FFreezeScreenInProgress = false;
            // The textures must be released before the list is cleared, because the list holds the
            // handles needed for it.
            for (const gl::TTextureHandle t : FFreezeScreenTexture)
                ReleaseTexture(t, 0);
            FFreezeScreenTexture.clear();
            FFreezeScreenSurface.clear();
            if (WarpAndMaskSource)
                WarpAndMaskSource->ResetSoftedgeMasks();
            LeaveCriticalSection_Rendering();
        } else {
            RendererLog(QStringLiteral("Renderer_Reset: UnloadAndReleaseAllResources: rendering lock not available"));
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("Renderer_Reset.UnloadAndReleaseAllResources() Exception: ") +
                    QString::fromUtf8(e.what()));
    }
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->UnloadAll();
    RendererLog(QStringLiteral("Renderer_Reset: UnloadAndReleaseAllResources...OK"));
}

void TZRL_D3D_Renderer::ReleaseHeadWindows() {
    if (FAdapterDeviceWindows.empty())
        return;
    RendererLog(QStringLiteral("Releasing Multihead helper windows..."));
    FAdapterDeviceWindows.clear();
    RendererLog(QStringLiteral("Releasing Multihead helper windows... DONE"));
}

// Polls the parked devices about every 100 ms and drops the list's reference once nobody else
// holds one, the time-out has passed or the program shuts down. FReleaseOldD3D_DevicesTimeOut is a
// member, so a device's waiting time carries over from one call to the next.
bool TZRL_D3D_Renderer::WaitForOldDevicesToRelease(uint32_t WaitTime) {
    const int64_t start = FClock->NowMS();
    // An empty list moves the time-out ahead, so a device parked later gets up to ten seconds from
    // the last such call.
    if (FOldD3D_Devices.empty()) {
        FReleaseOldD3D_DevicesTimeOut = start + 10000;
        return true;
    }
    const int64_t deadline = start + WaitTime;
    try {
        for (;;) {
            // Walks backwards, so erasing entry i does not move the entries still to be visited.
            for (size_t i = FOldD3D_Devices.size(); i-- > 0;) {
                const int64_t now = FClock->NowMS();
                int64_t holders;
                {
                    // The list and this local reference hold it; "R" of the
                    // log counts one more, as a fresh reference would.
                    const std::shared_ptr<TZRL_OutputDevice> local = FOldD3D_Devices[i];
                    // With no outside holder use_count is 2, the list and local, which gives 3.
                    // One outside holder gives 4, which is above the limit of 3 tested below and
                    // is logged as 2.
                    holders = local.use_count() + 1;
                }
                // Held at zero, so the log shows no negative time once the time-out has passed.
                const QString remaining = MSToTimeStr_HMSZ(std::max<int64_t>(FReleaseOldD3D_DevicesTimeOut - now, 0));
                if (!Renderer_ShutdownInProgress() && holders > 3 && now <= FReleaseOldD3D_DevicesTimeOut) {
                    RendererLog(QStringLiteral("Waiting for old D3D9-device(s) to release (%1 to do, First: %2, "
                                               "Release in %3)...")
                                    .arg(FOldD3D_Devices.size())
                                    .arg(holders - 2)
                                    .arg(remaining));
                    continue;
                }
                // Each released device gives the next one ten more seconds.
                FReleaseOldD3D_DevicesTimeOut = now + 10000;
                RendererLog(QStringLiteral("Releasing old D3D9-device[%1] (%2 to do, First: %3, Release in %4)...")
                                .arg(i)
                                .arg(FOldD3D_Devices.size())
                                .arg(holders - 2)
                                .arg(remaining));
                try {
                    // Drops the list's reference only. After a time-out another holder may still
                    // keep the device alive, and it is then destroyed with that holder's
                    // reference.
                    FOldD3D_Devices[i].reset();
                } catch (const std::exception& e) {
                    RendererLog(QStringLiteral("Releasing old D3D9-device exception: ") + QString::fromUtf8(e.what()));
                }
                // Erased after a caught exception too, so a failing device is not tried again.
                FOldD3D_Devices.erase(FOldD3D_Devices.begin() + static_cast<std::ptrdiff_t>(i));
                RendererLog(QStringLiteral("Released old D3D9-device(%1)").arg(holders - 2) +
                            (FOldD3D_Devices.empty() ? QStringLiteral(" OK")
                                                     : QStringLiteral(" %1 to do...").arg(FOldD3D_Devices.size())));
            }
            if (FOldD3D_Devices.empty())
                return true;
            // Tested after a full pass, so even a WaitTime of 0 looks at each parked device once.
            if (FClock->NowMS() >= deadline)
                return true;
            FClock->Sleep(100);
            if (RefreshWindowsIfDueHook)
                RefreshWindowsIfDueHook();
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("WaitForOldDevicesToRelease() exception: ") + QString::fromUtf8(e.what()));
    }
    return FOldD3D_Devices.empty();
}

} // namespace marlith
