/*
 * Builds the renderer and tears it down, and holds the state that its threads and callers share.
 * The constructor makes the components through replaceable factories, publishes the renderer as
 * the program's instance and then starts the threads; the destructor stops the threads before it
 * takes the parts away in a fixed order. Other code reaches the renderer through counted
 * references, which teardown waits for. The rest coordinates: the complete lock parks the worker
 * threads, re-initialisation is filed as a request with an earliest time, and render objects are
 * kept in a sorted list from which one at a time can be held against destruction. The separate
 * locks guard separate state and are mostly held for short blocks, with waiting, logging and
 * freeing placed outside them.
 */
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"

#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/frame/ZRL_D3D_RendererPresentThread.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>

namespace marlith {

namespace {

// The living renderer. The lock also keeps it alive while a log line reads
// its fields on another thread.
std::mutex RendererInstanceLock;
// Does not own the renderer. Step 14 of CreateRenderer sets it, and teardown or a failed
// construction clears it again.
TZRL_D3D_Renderer* RendererInstancePtr = nullptr;
// Counted references handed out, and whether teardown refuses new ones.
std::condition_variable RendererInstanceReleased;
// One count for the whole program, not one per renderer. It changes only under
// RendererInstanceLock, which is what lets the wait in RendererInstanceCloseAndWait see each
// change.
int RendererInstanceRefs = 0;
// Stays true after a teardown until SetRendererInstance publishes the next renderer.
bool RendererInstanceClosing = false;

// Guards the installed set of factories. Readers get a copy, so no factory runs under this lock.
std::mutex RendererFactoriesLock;
TZRL_RendererComponentFactories RendererFactoriesInstalled = DefaultRendererComponentFactories();

// Clearing the closing flag here matters for a second renderer in the same run: without it the
// flag left by the previous teardown would refuse every new reference.
void SetRendererInstance(TZRL_D3D_Renderer* Renderer) {
    std::lock_guard<std::mutex> lock(RendererInstanceLock);
    RendererInstancePtr = Renderer;
    RendererInstanceClosing = false;
}

// Refuses new references and waits (bounded) until the holders of the
// existing ones are done; false when some still hold one.
bool RendererInstanceCloseAndWait(TZRL_D3D_Renderer* Renderer) {
    // A unique_lock is needed because the wait gives the mutex up while it sleeps; otherwise no
    // holder could get into reset() to lower the count.
    std::unique_lock<std::mutex> lock(RendererInstanceLock);
    // A renderer that is not the published one has no references to wait for, and must not close
    // the door on the one that is.
    if (RendererInstancePtr != Renderer)
        return true;
    // Set before the wait, so that lookups get an empty reference from now on. Copies of
    // references already held still count, and the wait covers them too.
    RendererInstanceClosing = true;
    // The predicate is tested first, so with no references out this returns true without sleeping.
    // The limit runs in real time, not on the renderer's own clock.
    return RendererInstanceReleased.wait_for(lock, std::chrono::milliseconds(ZRLLongWaitMS),
                                             [] { return RendererInstanceRefs == 0; });
}

// "Shutting down... (Releasing KTR-realtimeRenderer: " + Step + ")..."
QString RendererShutdownStep(const char* Step) {
    // For example, the step "releasing swapchains" gives "Shutting down... (Releasing
    // KTR-realtimeRenderer: releasing swapchains)...".
    return QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: ") + QLatin1String(Step) +
           QStringLiteral(")...");
}

// An empty factory leaves the slot as it is, which for a new renderer means null. That is why the
// component pointers are tested before use.
template <typename T>
void RendererMake(std::unique_ptr<T>& Slot,
                  const std::function<std::unique_ptr<T>(TZRL_D3D_Renderer*)>& Factory,
                  TZRL_D3D_Renderer* Renderer) {
    if (Factory)
        Slot = Factory(Renderer);
}

// Waits until ReadyFor (in the program clock) or Event; used by the waits
// that would otherwise have no limit.
inline constexpr int64_t RendererUnboundedWaitLimitMS = 600000;

} // namespace

// The pointer is compared, not followed, so an address whose renderer has gone meanwhile does no
// harm here. If it is null, not the published renderer, or teardown has begun, the reference stays
// empty and nothing is counted.
TZRL_RendererRef::TZRL_RendererRef(TZRL_D3D_Renderer* Renderer) {
    std::lock_guard<std::mutex> lock(RendererInstanceLock);
    if (Renderer && Renderer == RendererInstancePtr && !RendererInstanceClosing) {
        FRenderer = Renderer;
        ++RendererInstanceRefs;
    }
}

// The closing flag is not asked: the source already holds a count, so teardown is waiting in any
// case and the copy just adds one more to wait for.
TZRL_RendererRef::TZRL_RendererRef(const TZRL_RendererRef& Other) {
    std::lock_guard<std::mutex> lock(RendererInstanceLock);
    if (Other.FRenderer) {
        FRenderer = Other.FRenderer;
        ++RendererInstanceRefs;
    }
}

TZRL_RendererRef& TZRL_RendererRef::operator=(const TZRL_RendererRef& Other) {
    if (this != &Other) {
        // Comes before the lock because reset() takes the same mutex, which is not recursive. The
        // self-assignment test protects this step: without it reset() would empty the very
        // reference that is to be copied.
        reset();
        std::lock_guard<std::mutex> lock(RendererInstanceLock);
        if (Other.FRenderer) {
            FRenderer = Other.FRenderer;
            ++RendererInstanceRefs;
        }
    }
    return *this;
}

TZRL_RendererRef::~TZRL_RendererRef() {
    reset();
}

// Can be called repeatedly: once FRenderer is null a further call changes nothing, so an explicit
// reset followed by the destructor lowers the count once.
void TZRL_RendererRef::reset() {
    std::lock_guard<std::mutex> lock(RendererInstanceLock);
    if (!FRenderer)
        return;
    FRenderer = nullptr;
    // Teardown waits for exactly zero, so the other decrements need no wake-up.
    if (--RendererInstanceRefs == 0)
        RendererInstanceReleased.notify_all();
}

// The pointer is read in a block of its own because the reference's constructor locks the same
// mutex again. If the renderer changes or closes between the two locks, the constructor's check
// notices and the result is empty.
TZRL_RendererRef RendererInstance() {
    TZRL_D3D_Renderer* renderer;
    {
        std::lock_guard<std::mutex> lock(RendererInstanceLock);
        renderer = RendererInstancePtr;
    }
    return TZRL_RendererRef(renderer);
}

// Reads the fields under the instance lock instead of taking a reference, so it still works while
// teardown refuses references. When it returns false the three outputs are left untouched.
bool RendererLogTagValues(int64_t& PlayPositionMS, int64_t& FrameNr, float& MinFPS) {
    std::lock_guard<std::mutex> lock(RendererInstanceLock);
    if (!RendererInstancePtr)
        return false;
    PlayPositionMS = RendererInstancePtr->FActualPlayPositionMS.load();
    FrameNr = RendererInstancePtr->RenderFrameNr.load();
    MinFPS = RendererInstancePtr->RenderMinFPS.load();
    return true;
}

// The preset, warp and soft-edge managers and the video engine are not assigned here; their slots
// are filled when a caller installs a set of factories that supplies them.
TZRL_RendererComponentFactories DefaultRendererComponentFactories() {
    TZRL_RendererComponentFactories f;
    f.ResourceManager = [](TZRL_D3D_Renderer* R) { return std::make_unique<TZRL_D3D_ResourceManager>(R); };
    f.ObjectLoader = [](TZRL_D3D_Renderer* R) { return std::make_unique<TZRL_D3D_ObjectLoaderThread>(R); };
    f.RenderThread = [](TZRL_D3D_Renderer* R) { return std::make_unique<TZRL_D3D_RenderTimerThread>(R); };
    f.OpenVRManager = [](TZRL_D3D_Renderer* R) -> std::unique_ptr<TZRL_RendererComponent> {
        // The two hooks below capture the bare pointer. It stays valid when the unique_ptr is
        // moved into its slot, since the manager itself does not move, but the hooks must be
        // cleared before the manager is freed, as DestroyRenderer does.
        auto vr = std::make_unique<TKTR_OpenVR_Manager>(&R->Clock());
        TKTR_OpenVR_Manager* manager = vr.get();
        R->VRActiveHook = [manager] { return manager->Active(); };
        R->VRSubmitEyesHook = [manager](gl::TTextureHandle Left, gl::TTextureHandle Right) {
            return static_cast<int32_t>(manager->SubmitEyes(Left.Id, Right.Id));
        };
        return vr;
    };
    f.RendertargetsToClearList = [](TZRL_D3D_Renderer* R) -> std::unique_ptr<TZRL_RendererComponent> {
        return std::make_unique<TRendertargetsToClearList>(R);
    };
    // The effect manager with the three built-in effects.
    f.EffectManager = MakeRendererEffectManager;
    // The info font: a 2D surface font.
    f.OverlayFont = MakeRendererInfoFont;
    f.PermanentObjectsManager = [](TZRL_D3D_Renderer* R) {
        return std::make_unique<TZRL_PermanentObjectsManager>(R);
    };
    return f;
}

// Affects renderers built afterwards. One under construction works from the copy it took at the
// start of CreateRenderer.
void SetRendererComponentFactories(TZRL_RendererComponentFactories Factories) {
    std::lock_guard<std::mutex> lock(RendererFactoriesLock);
    RendererFactoriesInstalled = std::move(Factories);
}

TZRL_RendererComponentFactories RendererComponentFactories() {
    std::lock_guard<std::mutex> lock(RendererFactoriesLock);
    return RendererFactoriesInstalled;
}

// ---------------------------------------------------------------------------
// Construction and teardown.

TZRL_D3D_Renderer::TZRL_D3D_Renderer(PQuovanta_CompleteGlobalDeviceStatus aGlobal_Status, TZRLClock* Clock)
    : FClock(Clock ? Clock : &ZRLProgramClock()) {
    // When a constructor throws, the object's destructor does not run, so DestroyRenderer cannot
    // take back the published pointer; the catch block has to.
    try {
        CreateRenderer(aGlobal_Status);
        // With the program clock the threads run; a renderer on a clock of
        // its own is driven by its owner one step at a time.
        if (FClock == &ZRLProgramClock())
            StartThreads();
    } catch (...) {
        // The members built so far free themselves; the renderer must not
        // stay visible half built.
        std::lock_guard<std::mutex> lock(RendererInstanceLock);
        // The failure may have come before step 14, when the pointer is null or belongs to another
        // renderer, which must keep it.
        if (RendererInstancePtr == this)
            RendererInstancePtr = nullptr;
        throw;
    }
}

// The order of the steps carries dependencies. Factories receive a renderer that is only built up
// to their own step, so a component's constructor may use just what earlier steps made. The events
// exist before the components that may wait on them, and the threads are created here but started
// later by the constructor.
void TZRL_D3D_Renderer::CreateRenderer(PQuovanta_CompleteGlobalDeviceStatus aGlobal_Status) {
    const TZRL_RendererComponentFactories factories = RendererComponentFactories();
    // 1. Display mode, render stage, colour management.
    FCurrentDisplayMode = D3DDISPLAYMODE{1920, 1080, 0, D3DFMT_UNKNOWN};
    FRenderStage = rsRenderContent;
    FBackbuffer_ColormanagementShaderStatusPTR = nullptr;
    // 2. The thread that builds the renderer is the main thread.
    MainThreadHandle = std::this_thread::get_id();
    // 3. Options (start values of the field declarations).
    FSupportedFullscreenFormats.clear();
    FSupportedZBufferFormats.clear();
    // 4. Status record, pick address, adapter selection, scene hooks.
    FGlobal_Status = aGlobal_Status;
    SetPickActualAddress(-1);
    FAutoSelect_Adapter = true;
    FUsed_AdapterIndex_Soll = 0;
    FUsed_AdapterIndex = 0;
    EvPrepareScene = nullptr;
    EvRenderShadowMaps = nullptr;
    EvRenderScene = nullptr;
    // 5. Reference list and its locks exist with the object.
    References.clear();
    TexturesToFree.clear();
    // 6. Background, presenting events, aspect ratios, overlay texts.
    {
        std::lock_guard<std::mutex> lock(FSettingsLock);
        FBackgroundColor = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    }
    FPresenting = std::make_unique<TZRLEvent>(true, true, FClock);
    FIsNotCurrentlyPresenting = std::make_unique<TZRLEvent>(true, true, FClock);
    FAspectRatio_Screen = FAspectRatio_BackBuffer = FAspectRatio_Screen_Corrected = FAspectRatio_World =
        FAspectRatio_ObjectsDefault = 16.0f / 9.0f;
    SetLoadingTextureInfoStr(QString());
    QuerysAvailable = false;
    QueryWaitingTime = 0;
    QueryNum_Fail = 0;
    QueryNum_OK = 0;
    FVideo_AutoSyncToVideo_RenderTime = 10;
    FVideo_FPSLimiter_FPS = 30;
    FRenderFPS_VideoPlaybackMin = 22;
    // Integer division: 1000 / 22 gives 45, the interval in milliseconds that belongs to the 22
    // frames per second set in the line before.
    FVideo_FPSLimiter_RenderIntervallMSMin = 1000 / 22;
    FRenderIntervall_LimitFPSAfterInitializationTime = 40;
    // 7. Events and mutexes of the frame handshake.
    RendererUpdated_Event = std::make_unique<TZRLEvent>(true, false, FClock);
    RendererUpdatedAndWaiting_Event = std::make_unique<TZRLEvent>(true, false, FClock);
    AdapterReadyEvent = std::make_unique<TZRLEvent>(true, true, FClock);
    RendereringBlocked_Event = std::make_unique<TZRLEvent>(true, false, FClock);
    RendererIsIdle_Event = std::make_unique<TZRLEvent>(true, true, FClock);
    RendererRenderedNextFrame_Event = std::make_unique<TZRLEvent>(true, false, FClock);
    RendererPresentDone_Event = std::make_unique<TZRLEvent>(true, true, FClock);
    RendererInitDeInit_Event = std::make_unique<TZRLEvent>(true, false, FClock);
    Renderer_Rendering_Mutex = std::make_unique<TZRLMutex>(FClock);
    Renderer_IsFrameProcessing_Mutex = std::make_unique<TZRLMutex>(FClock);
    {
        std::lock_guard<std::mutex> lock(VideoPlaybackList_CS);
        VideoPlaybackList.clear();
    }
    Complete_CS_Counter = 0;
    FCriticalSectionCompleteAvailable_Event = std::make_unique<TZRLEvent>(true, true, FClock);
    BT_VertexFVF = 0x7C4;
    // 8. The overlay font.
    RendererMake(InfoStr_ZRLFont, factories.OverlayFont, this);
    // 9. Device objects empty; busy and occlusion events; old devices.
    for (auto* slots : {&ClearTexture_ARGB, &ClearTexture_RGB, &ClearTexture_ARGB_Compressed,
                        &ClearTexture_RGB_Compressed, &ClearTexture_Bump, &ClearTexture_BumpLuminance})
        slots->assign(11, gl::TTextureHandle{});
    Logo_Texture = {};
    CurrentRenderTargetSysMemCopySurface = {};
    FGlobalHWVertexBufferToDrawVBuff = {};
    FAdapterBusyWaitEvent = std::make_unique<TZRLEvent>(false, true, FClock);
    Query_Occlusion_InAvailable_Event = std::make_unique<TZRLEvent>(true, true, FClock);
    Query_Qcclusion = {};
    Query_AdapterBusy = {};
    FOldD3D_Devices.clear();
    FD3D9_DeviceLost = false;
    // 10. Resource manager, object loader, frame thread.
    RendererMake(FD3DResoureReleaseManagerThread, factories.ResourceManager, this);
    RendererMake(FObjectLoaderThread, factories.ObjectLoader, this);
    RendererMake(FRenderThread, factories.RenderThread, this);
    // 12. Settings through their setters; the first files the request that
    // makes the first idle pass build the device.
    SetWFG_WaitForGPU(true);
    SetRenderSleepTime_MaxWFG(-1);
    FUseQueryEvent = true;
    SetRenderFPS_Limit(30);
    SetRenderFPS_LimitEnabled(false);
    SetVideo_FPSLimiter_Enabled(false);
    SetVideo_FPSLimiter_FPS(30);
    // 13. Statistics, present parameters, pacing requests.
    RenderAverageIntervall = 100.0f;
    RenderFrameNr = 0;
    FUsed_Adapter = nullptr;
    // One entry has to exist before its address is taken in the next statement. Anything that
    // later resizes this vector can move the entries, and must then set
    // FFullscreenPresentParameters again.
    FAdaptersPresentParameters.assign(1, D3DPRESENT_PARAMETERS{});
    FFullscreenPresentParameters = &FAdaptersPresentParameters[0];
    FUsed_PresentParameters = &FWindowedPresentParameters;
    // Zero means that no pacing request is pending, so SlowDownRendering accepts the first caller
    // whatever the two start values of 1000 say, and overwrites them.
    NextContinueRenderingTime = 0;
    Current_ContinueRenderingEvent_FrameTimeDeltaSoll = 1000.0f;
    Current_ContinueRenderingEvent_FrameTimeDeltaAverage = 1000.0f;
    TimeForInfosToFadeOut = 0;
    // 14. From here on the renderer is the program's renderer.
    SetRendererInstance(this);
    // 15. Lift the hold-off of step 12; freeze values and events.
    FNextTimeAllowedToInitialize = 0;
    NextTimeToAllowFullSpeedRendering = 0;
    ReleaseDeviceTimeAfterMinimize = 0;
    FStoppedModeFPS = 1;
    FSyncToRasterStatus = false;
    FSyncToRasterStatusOffset = 0;
    FFreezeScreenRequested = false;
    FFreezeScreenInProgress = false;
    FFreezeScreenMode = rfmWaitUntilLoaded;
    FEndedFreezeScreenByEndFreezeCommand = true;
    FReadyForEndFreezeScreenCommand = false;
    FFreezeScreenInitiatedEvent = std::make_unique<TZRLEvent>(false, false, FClock);
    FSlowSpeedRendering_BreakEvent = std::make_unique<TZRLEvent>(false, false, FClock);
    FFreezeScreenTexture.clear();
    FFreezeScreenSurface.clear();
    // 16. Multi-head preset, warp and soft-edge managers.
    RendererMake(FAdapterConfigurator, factories.PresetManager, this);
    RendererMake(FWarpManager, factories.WarpManager, this);
    RendererMake(FSoftedgeMaskManager, factories.SoftedgeMaskManager, this);
    // 17. Effects and the list of render targets to clear.
    FShaderRenderingEffect_ObjectDraw_Default = nullptr;
    FShaderRenderingEffect_BTColorManagement = nullptr;
    FVideoSourceRenderer_Effect = nullptr;
    RendererMake(FShaderRendering_Effect_Manager, factories.EffectManager, this);
    RendererMake(FRendertargetsToClearAfterRenderScene_List, factories.RendertargetsToClearList, this);
    // The watchdog and the input ramps are the renderer's own.
    PresentationWatchdogHook = [this](const QString& Prefix) { PresentationWatchdog(Prefix); };
    ResetAllInputControllersHook = [this] { Reset_AllInputControllers(); };
    // 18. Render-target slots, video and transfer values, DXGI formats.
    FUseLayeredWindowPresent = true;
    Used_ZStencilSurface.Init();
    Warp_ZBufferSurface.Init();
    Used_Backbuffer.Init();
    Actual_Backbuffer.Init();
    FCurrentEffect = nullptr;
    FCurrentDrawnObject = nullptr;
    FDXGI_FormatList = {28, 29, 87, 91, 88, 93, 93, 10};
    FDXGI_FormatToUse = 0;
    TimeForSlowSpeedRendering = 0;
    // 19. VR, video engine, permanent objects.
    RendererMake(FKTR_OpenVR_Manager, factories.OpenVRManager, this);
    RendererMake(FVideoObjectsManager, factories.VideoEngine, this);
    RendererMake(FPermanentObjectsManager, factories.PermanentObjectsManager, this);
    // 20. No stereo driver: the stereo values stay at rest.
    FStereo3D_Convergence_Active = 0.0f;
    FStereo3D_Separation_Active = 0.0f;
    FVertexDeclaration_3DMesh = {};
    FVertexDeclaration_3DMesh_NTB = {};
}

// The threads must have stopped before the members go, since DestroyRenderer frees events, mutexes
// and components that those threads use.
TZRL_D3D_Renderer::~TZRL_D3D_Renderer() {
    StopThreads();
    DestroyRenderer();
}

// The resource manager starts first, because ReleaseSurface and ReleaseTexture hand over to it
// whatever the loader and the frame thread give back. The constructor calls this just for the
// program clock.
void TZRL_D3D_Renderer::StartThreads() {
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->Start();
    if (FObjectLoaderThread)
        FObjectLoaderThread->Start();
    if (FRenderThread)
        FRenderThread->Start();
}

// Reverse order of StartThreads, so the resource manager is still there to take what the other two
// release while they finish. It also runs for a renderer on a clock of its own, whose threads the
// constructor did not start.
void TZRL_D3D_Renderer::StopThreads() {
    // The frame thread first: it may wait for loading to finish.
    if (FRenderThread)
        FRenderThread->Stop();
    if (FObjectLoaderThread)
        FObjectLoaderThread->Stop();
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->Stop();
}

// Runs from the destructor after StopThreads. Objects are unloaded while the device still exists,
// then the devices go, then the components and the events. A new member that uses the device or an
// event has to be released before the step that takes it away.
void TZRL_D3D_Renderer::DestroyRenderer() {
    // 1. Nobody gets the renderer any more; those who have it finish first.
    RendererLogMessage(QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)..."));
    if (!RendererInstanceCloseAndWait(this))
        RendererLogMessage(QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: references still held after ") +
                           QString::number(ZRLLongWaitMS) + QStringLiteral(" ms)"));
    FDXGI_FormatList.clear();
    // 2.
    if (FRenderer_Initialized) {
        RendererLogMessage(RendererShutdownStep("unloading objects"));
        // Has to stay ahead of step 5: after it RenderDevice() answers null and nothing could be
        // handed back to the device.
        SetUnloadAll(true);
        Renderer_Reset(true, true, true, true);
    }
    // 3., 4.
    RendererLogMessage(RendererShutdownStep("Clearing old D3D-devices list"));
    // This code runs inside a destructor, where an exception that got out would end the program;
    // the error is logged and teardown goes on.
    try {
        FOldD3D_Devices.clear();
    } catch (const std::exception& e) {
        RendererLogMessage(
            QStringLiteral(
                "Shutting down... (Releasing KTR-realtimeRenderer: Clearing old D3D-devices list) ERROR: ") +
            QString::fromUtf8(e.what()));
    }
    RendererLogMessage(RendererShutdownStep("releasing old D3D-devices list"));
    FOldD3D_Devices.shrink_to_fit();
    // 5.
    RendererLogMessage(RendererShutdownStep("releasing swapchains"));
    // The output device holds a counted reference to the render device and releases its swap
    // chains in its destructor, so it goes first.
    SetOutputDevice(nullptr);
    FAdapterDeviceWindows.clear();
    // Needs InfoStr_ZRLFont to be alive still, because SetRenderDevice drops the font's letters
    // when the device changes. The font itself is freed in step 7.
    SetRenderDevice(nullptr);
    // 6.
    RendererLogMessage(RendererShutdownStep("releasing OpenVR-manager"));
    // Both hooks hold a bare pointer to the VR manager that is freed two lines further on.
    VRActiveHook = nullptr;
    VRSubmitEyesHook = nullptr;
    FKTR_OpenVR_Manager.reset();
    FDepthTexture.reset();
    RendererLogMessage(RendererShutdownStep("releasing render-thread"));
    FRenderThread.reset();
    RendererLogMessage(RendererShutdownStep("releasing objectloader"));
    FObjectLoaderThread.reset();
    RendererLogMessage(RendererShutdownStep("releasing resource-manager"));
    // With the manager and the render device both gone, ReleaseSurface and ReleaseTexture do
    // nothing from here on.
    FD3DResoureReleaseManagerThread.reset();
    RendererLogMessage(RendererShutdownStep("releasing video-engine"));
    FVideoObjectsManager.reset();
    RendererLogMessage(RendererShutdownStep("releasing PermanentObjects-manager"));
    FPermanentObjectsManager.reset();
    // 7.
    FPresenting.reset();
    FIsNotCurrentlyPresenting.reset();
    if (InfoStr_ZRLFont) {
        RendererLogMessage(RendererShutdownStep("releasing 2D-font"));
        InfoStr_ZRLFont.reset();
    }
    // 8.
    RendererLogMessage(RendererShutdownStep("releasing depth-texture"));
    RendererLogMessage(RendererShutdownStep("releasing warp-manager"));
    FWarpManager.reset();
    RendererLogMessage(RendererShutdownStep("releasing softedge-manager"));
    FSoftedgeMaskManager.reset();
    RendererLogMessage(RendererShutdownStep("releasing shaderEffects-manager"));
    FShaderRendering_Effect_Manager.reset();
    FRendertargetsToClearAfterRenderScene_List.reset();
    FAdapterPresentThread.clear();
    // 9.
    RendererLogMessage(RendererShutdownStep("releasing adapterConfigurator"));
    FAdapterConfigurator.reset();
    FAvailableRefreshRatesList.clear();
    // 10.
    RendererLogMessage(RendererShutdownStep("releasing reserved resources"));
    // 11.
    RendererLogMessage(RendererShutdownStep("releasing referenced objects"));
    LoadingObjects_NumTexturesUpdated = 0;
    LoadingObjects_BytesTransferred = 0;
    {
        // The list holds plain pointers, so clearing it drops the entries and frees no object.
        std::lock_guard<TZRLCriticalSection> lock(References_CS);
        References.clear();
    }
    TexturesToFree.clear();
    // 12. The last events go after the renderer stopped being the program's.
    RendererLogMessage(RendererShutdownStep("releasing rest"));
    FAdapterBusyWaitEvent.reset();
    Renderer_Rendering_Mutex.reset();
    Renderer_IsFrameProcessing_Mutex.reset();
    FCriticalSectionCompleteAvailable_Event.reset();
    AdapterReadyEvent.reset();
    RendereringBlocked_Event.reset();
    RendererIsIdle_Event.reset();
    RendererRenderedNextFrame_Event.reset();
    RendererPresentDone_Event.reset();
    RendererInitDeInit_Event.reset();
    RendererUpdated_Event.reset();
    RendererUpdatedAndWaiting_Event.reset();
    {
        // Until this block RendererLogTagValues can still read the renderer, which is why log
        // lines during teardown keep their values. It reads plain members and none of the events
        // freed above. New references have been refused since step 1.
        std::lock_guard<std::mutex> lock(RendererInstanceLock);
        if (RendererInstancePtr == this)
            RendererInstancePtr = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(VideoPlaybackList_CS);
        VideoPlaybackList.clear();
    }
    FFreezeScreenInitiatedEvent.reset();
    FSlowSpeedRendering_BreakEvent.reset();
    Query_Occlusion_InAvailable_Event.reset();
    // 13.
    RendererLogMessage(QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer)...OK"));
}

// Returns a counted copy, so a caller that keeps it in a local variable can finish its work even
// if the device is exchanged meanwhile.
std::shared_ptr<gl::TRenderDevice> TZRL_D3D_Renderer::RenderDevice() const {
    std::lock_guard<std::mutex> lock(FDeviceLock);
    return FRenderDevice;
}

void TZRL_D3D_Renderer::SetRenderDevice(std::shared_ptr<gl::TRenderDevice> Device) {
    // Declared outside the locked block so that the last reference is dropped after the unlock. A
    // device being destroyed may take time, and under the lock every RenderDevice() call would
    // wait for it. Setting the same device again leaves the font's letters alone.
    std::shared_ptr<gl::TRenderDevice> old;
    {
        std::lock_guard<std::mutex> lock(FDeviceLock);
        old = std::move(FRenderDevice);
        FRenderDevice = std::move(Device);
    }
    // The info font's letters belong to the old device.
    if (old && old != RenderDevice())
        if (auto* font = dynamic_cast<TZRL_SurfaceFont*>(InfoStr_ZRLFont.get()))
            font->DeleteDeviceObjects();
    // The old device goes here, outside the lock.
}

// ---------------------------------------------------------------------------
// Complete lock.

bool TZRL_D3D_Renderer::WaitForThreadParked(TZRLEvent& Parked, const char* ThreadName) {
    // A thread that does not park is logged and reported, not waited for any longer, so a stuck
    // thread cannot block the caller for good.
    if (Parked.WaitFor(ZRLLongWaitMS))
        return true;
    RendererLog(QStringLiteral("Renderer.Lock.Complete.Enter: ") + QLatin1String(ThreadName) +
                QStringLiteral(" did not park within ") + QString::number(ZRLLongWaitMS) +
                QStringLiteral(" ms"));
    return false;
}

// Raises the counter, wakes the worker threads and waits for each to park, then asks for access to
// the renderer. Every call needs a LeaveCriticalSection_Complete on the same thread, even after a
// false result, because the counter and the grant record are written in either case. Calls may be
// nested.
bool TZRL_D3D_Renderer::EnterCriticalSection_Complete() {
    RendererLog(QStringLiteral("Renderer.Lock.Complete.Enter..."));
    // fetch_add returns the old value, so the condition holds for the step from 0 to 1 alone; a
    // nested enter leaves the event as it is.
    if (Complete_CS_Counter.fetch_add(1) + 1 == 1)
        FCriticalSectionCompleteAvailable_Event->ResetEvent();
    bool parked = true;
    // A thread cannot wait for itself to park; it would only time out.
    if (FObjectLoaderThread && !FObjectLoaderThread->IsCurrentThread()) {
        // Set before the wait, so that a loader sleeping between two runs gets going and can reach
        // the point where it parks.
        FObjectLoaderThread->FForceARun_Event.SetEvent();
        parked = WaitForThreadParked(FObjectLoaderThread->InActive_Because_CriticalSection_Complete_Event,
                                     "object loader") &&
                 parked;
    }
    if (FRenderThread && !FRenderThread->IsCurrentThread()) {
        FRenderThread->FRenderTimerForceARun_Event.SetEvent();
        // The wait stands to the left of the && and therefore runs even if the loader did not
        // park. With the operands swapped, one failure would skip the remaining waits.
        parked = WaitForThreadParked(FRenderThread->InActive_Because_CriticalSection_Complete_Event,
                                     "frame thread") &&
                 parked;
    }
    // Unlike the other two, the manager is asked whether it is running; one that is not would
    // never report itself parked and would cost the full wait.
    if (FD3DResoureReleaseManagerThread && FD3DResoureReleaseManagerThread->Running() &&
        !FD3DResoureReleaseManagerThread->IsCurrentThread()) {
        FD3DResoureReleaseManagerThread->WakeUp();
        parked = WaitForThreadParked(FD3DResoureReleaseManagerThread->InActive_Because_CriticalSection_Complete_Event,
                                     "resource manager") &&
                 parked;
    }
    // Asked for even when a thread did not park. The two results are kept apart because Leave has
    // to give back the access if it was granted, whatever the parking did.
    const bool granted = Renderer_SyncAccess(true, ThreadIndex, true, static_cast<uint32_t>(ZRLLongWaitMS));
    {
        std::lock_guard<std::mutex> lock(FCompleteAccessLock);
        // A stack per thread, since nested enters on one thread can end differently.
        FCompleteAccessGranted[std::this_thread::get_id()].push_back(granted);
    }
    RendererLog(granted && parked ? QStringLiteral("Renderer.Lock.Complete.Enter...OK")
                                  : QStringLiteral("Renderer.Lock.Complete.Enter...FAILED"));
    return granted && parked;
}

void TZRL_D3D_Renderer::LeaveCriticalSection_Complete() {
    // Only access that was granted is given back.
    bool granted = false;
    {
        std::lock_guard<std::mutex> lock(FCompleteAccessLock);
        const auto it = FCompleteAccessGranted.find(std::this_thread::get_id());
        if (it != FCompleteAccessGranted.end() && !it->second.empty()) {
            granted = it->second.back();
            // The innermost enter is undone first. If the outer one was granted and the inner one
            // was not, the stack is {true, false}: the first leave gives nothing back, the second
            // returns the access.
            it->second.pop_back();
            // Without this, threads that have ended would leave empty entries behind in the map.
            if (it->second.empty())
                FCompleteAccessGranted.erase(it);
        }
    }
    // The access is given back before the counter falls, so whoever is released by the event finds
    // the renderer free of this caller.
    if (granted)
        Renderer_SyncAccess(false, ThreadIndex, true, static_cast<uint32_t>(ZRLLongWaitMS));
    // A leave without an enter must not turn the counter negative.
    int32_t count = Complete_CS_Counter.load();
    // On failure the exchange loads the current value into count, and the test for zero is made
    // anew. After success count holds the value before the decrement: with a counter of 2 it stays
    // 2 and the event is left alone, with 1 the counter has reached 0 and the event is set.
    while (count > 0 && !Complete_CS_Counter.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1)
        FCriticalSectionCompleteAvailable_Event->SetEvent();
    RendererLog(count > 0 ? QStringLiteral("Renderer.Lock.Complete.Leave")
                          : QStringLiteral("Renderer.Lock.Complete.Leave without Enter"));
}

// ---------------------------------------------------------------------------
// Pacing requests of video players.

bool TZRL_D3D_Renderer::SlowDownRendering(uint32_t& CheckTime, float FrameTimeDeltaAverage,
                                          float FrameTimeDeltaSoll) {
    // CheckTime is the caller's token as well as its result. An accepted request stores its expiry
    // time both there and in the renderer, so a player that passes the same value back is
    // recognised and may renew. Others must wait for the expiry or ask for a faster pace; a
    // refused caller gets false and its CheckTime unchanged.
    std::lock_guard<TZRLCriticalSection> lock(ContinueRendering_CS);
    const auto now = static_cast<uint32_t>(FClock->NowMS());
    const uint32_t pending = NextContinueRenderingTime.load();
    // With an expiry of 1070, another player asking at 1050 does not find the slot free, but at
    // 1071 it does.
    const bool free = pending == 0 || pending == CheckTime || now > pending;
    if (!free) {
        // Smaller frame times mean faster. Against a target of 40 and an average of 41, a request
        // for 33 averaging 34 wins through the first part. Against an average of 41.5, a request
        // for 40 wins through the second, as 40 is below 40.5. The margins keep players of equal
        // pace from taking the slot from each other.
        const bool faster =
            (FrameTimeDeltaSoll < Current_ContinueRenderingEvent_FrameTimeDeltaSoll - 0.01f &&
             FrameTimeDeltaAverage < Current_ContinueRenderingEvent_FrameTimeDeltaSoll - 0.01f) ||
            FrameTimeDeltaSoll < Current_ContinueRenderingEvent_FrameTimeDeltaAverage - 1.0f;
        if (!faster)
            return false;
    }
    Current_ContinueRenderingEvent_FrameTimeDeltaAverage = FrameTimeDeltaAverage;
    Current_ContinueRenderingEvent_FrameTimeDeltaSoll = FrameTimeDeltaSoll;
    // A player that stops asking loses the slot after 70 ms, so a closed player cannot hold the
    // pace.
    CheckTime = now + 70;
    NextContinueRenderingTime.exchange(CheckTime);
    return true;
}

// True means that SlowSpeedRendering_Break ended the wait, false that the time ran out. A negative
// time counts as 0 and merely looks at the event.
bool TZRL_D3D_Renderer::SlowSpeedRendering_WaitForBREAK(int64_t WaitingTimeMS) {
    return FSlowSpeedRendering_BreakEvent->WaitFor(std::max<int64_t>(WaitingTimeMS, 0));
}

void TZRL_D3D_Renderer::SlowSpeedRendering_Break() {
    FSlowSpeedRendering_BreakEvent->SetEvent();
}

// False means either no usable device or a loader that did not get idle in time; a renderer
// without a loader counts as idle.
bool TZRL_D3D_Renderer::WaitForObjectLoader_Idle(bool ResetAndStartLoader, uint32_t Time) {
    if (!FRenderer_Initialized || FNeedsTo_Initialize || !RenderDevice())
        return false;
    if (!FObjectLoaderThread)
        return true;
    TZRLEvent& idle = FObjectLoaderThread->ObjectLoaderIsIdle_Event;
    if (ResetAndStartLoader) {
        // The reset has to come first. After the enable, a quick loader could already have
        // reported itself idle, and the reset would wipe that out; with no reset at all, an old
        // idle state would end the wait at once.
        idle.ResetEvent();
        FObjectLoaderThread->FEnabled_Event.SetEvent();
    }
    // Up to 1000 ms is a single wait. Longer ones go in slices of 100 ms, and the deadline is
    // counted from the end of the first slice: a Time of 5000 gives up after roughly 5100 to 5200
    // ms.
    if (Time != ZRL_INFINITE && Time <= 1000)
        return idle.WaitFor(Time);
    if (idle.WaitFor(100))
        return true;
    // Waiting "for ever" is bounded too; a loader that never gets idle is
    // reported by the false answer.
    const int64_t deadline =
        FClock->NowMS() + (Time == ZRL_INFINITE ? RendererUnboundedWaitLimitMS : int64_t{Time});
    while (!idle.WaitFor(100))
        if (FClock->NowMS() > deadline)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Referenced render objects.

void TZRL_D3D_Renderer::AddReferencedObject(TZRL_D3D_Object* aObject) {
    if (!aObject)
        return;
    // The folded id is the sort key, so ids that differ only in case are the same entry. The id of
    // a listed object must not change, or the binary search would no longer find it.
    const QString key = aObject->ReferenceIDString().toCaseFolded();
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    const auto it = std::lower_bound(References.begin(), References.end(), key,
                                     [](const auto& Entry, const QString& Key) { return Entry.first < Key; });
    // An id that is already listed keeps its first object; the new one is not added.
    if (it != References.end() && it->first == key)
        return;
    // lower_bound gave the first entry not below the key, so inserting there keeps the list
    // sorted.
    References.insert(it, {key, aObject});
}

void TZRL_D3D_Renderer::RemoveReferencedObject(TZRL_D3D_Object* aObject) {
    if (!aObject)
        return;
    const QString key = aObject->ReferenceIDString().toCaseFolded();
    {
        std::lock_guard<TZRLCriticalSection> lock(References_CS);
        const auto it =
            std::lower_bound(References.begin(), References.end(), key,
                             [](const auto& Entry, const QString& Key) { return Entry.first < Key; });
        if (it != References.end() && it->first == key)
            References.erase(it);
    }
    // Done after the block above has released References_CS, so the permanent objects' manager is
    // not called under the list lock. It runs whether or not an entry was found.
    TZRL_Object_Keeper* keeper = aObject->FParent_Keeper;
    if (keeper && !keeper->FObject_Active && FPermanentObjectsManager)
        FPermanentObjectsManager->Remove_D3DObject(keeper->ReferenceIDString());
}

int32_t TZRL_D3D_Renderer::GetReferencedObjectCount() const {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    return static_cast<int32_t>(References.size());
}

// An index is good only until the next insertion or removal, since the entries behind it shift.
// The returned pointer is not protected against destruction; HoldReferencedObject is there for
// that.
TZRL_D3D_Object* TZRL_D3D_Renderer::GetReferencedObject(int32_t Index) const {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    if (Index < 0 || Index >= static_cast<int32_t>(References.size()))
        return nullptr;
    return References[static_cast<size_t>(Index)].second;
}

// Finds and holds the object under one lock, so that it cannot be withdrawn in between. There is a
// single place for a held object: a new hold replaces the old one. The caller ends it with
// LetGoOfHeldObject.
TZRL_D3D_Object* TZRL_D3D_Renderer::HoldReferencedObject(int32_t Index) {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    if (Index < 0 || Index >= static_cast<int32_t>(References.size()))
        return nullptr;
    FHeldObject = References[static_cast<size_t>(Index)].second;
    FHeldObjectThread = std::this_thread::get_id();
    return FHeldObject;
}

// For a caller that already has a pointer and must learn whether it is still good. After false it
// must not be followed, and an earlier hold stays as it was.
bool TZRL_D3D_Renderer::HoldReferencedObject(TZRL_D3D_Object* aObject) {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    // Compared as pointers only: an object no longer listed may be freed.
    const bool listed = aObject && std::any_of(References.begin(), References.end(),
                                               [aObject](const auto& Entry) { return Entry.second == aObject; });
    if (listed) {
        FHeldObject = aObject;
        FHeldObjectThread = std::this_thread::get_id();
    }
    return listed;
}

// Ends whatever hold there is, without asking which thread took it, and so lets a waiting
// WithdrawReferencedObjectAndWait go on.
void TZRL_D3D_Renderer::LetGoOfHeldObject() {
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    FHeldObject = nullptr;
    FHeldObjectThread = {};
}

// Takes an object out of the list ahead of its destruction. The hold check and the removal share
// one lock, so no thread can take a hold between them; after true the object can no longer be
// found here.
bool TZRL_D3D_Renderer::WithdrawReferencedObject(TZRL_D3D_Object* aObject) {
    if (!aObject)
        return true;
    std::lock_guard<TZRLCriticalSection> lock(References_CS);
    // A hold by the calling thread itself does not count, because a thread destroying an object in
    // the middle of its own load step would otherwise wait for itself for ever.
    if (FHeldObject == aObject && FHeldObjectThread != std::this_thread::get_id())
        return false;
    // The list is sorted by id and not by address, so it is searched from the front.
    const auto it = std::find_if(References.begin(), References.end(),
                                 [aObject](const auto& Entry) { return Entry.second == aObject; });
    if (it != References.end())
        References.erase(it);
    return true;
}

// Tries again every millisecond until the object is out of the list. The lock is free between the
// tries; the holder needs it for LetGoOfHeldObject. The time for the log line comes from
// steady_clock, as a renderer's own clock may be standing still.
void TZRL_D3D_Renderer::WithdrawReferencedObjectAndWait(TZRL_D3D_Object* aObject) {
    // The loader's hold ends when its load or unload step returns; each of
    // those waits bounded. A hold that lasts is logged once, and the object
    // is still not freed under the loader.
    const auto start = std::chrono::steady_clock::now();
    bool logged = false;
    while (!WithdrawReferencedObject(aObject)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!logged && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ZRLLongWaitMS)) {
            logged = true;
            RendererLog(QStringLiteral("KTR Renderer: an object being destroyed waits for the object loader (") +
                        aObject->ReferenceIDString() + QStringLiteral(")"));
        }
    }
}

// ---------------------------------------------------------------------------
// Format and display-mode checks.

bool TZRL_D3D_Renderer::FormatCheck(D3DFORMAT aFormat, D3DRESOURCETYPE aResourceType, uint32_t aUsage) const {
    // The local copy keeps the device alive during the query. Without a device no format counts as
    // supported.
    const auto device = RenderDevice();
    return device && device->CheckDeviceFormat(aUsage, aResourceType, aFormat) == D3D_OK;
}

// Tries the wanted format, then the alternatives in their given order, so the list should start
// with the preferred one. If none passes, or there is no device, the wanted format comes back
// unchanged; the result alone does not prove support.
D3DFORMAT TZRL_D3D_Renderer::FindSupportedFormat(D3DFORMAT aFormat, uint32_t aUsage,
                                                 D3DRESOURCETYPE aResourceType,
                                                 const TZRL_D3DFORMAT_ARRAY& Alternatives) const {
    if (FormatCheck(aFormat, aResourceType, aUsage))
        return aFormat;
    for (const D3DFORMAT f : Alternatives)
        if (FormatCheck(f, aResourceType, aUsage))
            return f;
    return aFormat;
}

bool TZRL_D3D_Renderer::FormatSupported(D3DFORMAT aFormat, const TZRL_D3DFORMAT_ARRAY& SuppportedFormats) {
    return std::find(SuppportedFormats.begin(), SuppportedFormats.end(), aFormat) != SuppportedFormats.end();
}

// True means that the search chose a mode and copied its size, format and index into the settings.
// False covers an invalid adapter index, an empty mode list, a current index that already fits
// exactly, and a list with no mode of the wanted format.
bool TZRL_D3D_Renderer::SelectNearestFullscreenMode() {
    const int32_t adapter = FUsed_AdapterIndex.load();
    if (adapter < 0 || adapter >= static_cast<int32_t>(FSupportedAdapters.size()))
        return false;
    const auto& modes = FSupportedAdapters[static_cast<size_t>(adapter)].DisplayModes;
    // Without modes there is nothing to copy: the wanted mode stays.
    if (modes.empty())
        return false;
    const uint32_t width = FUsed_FullscreenMode_Width, height = FUsed_FullscreenMode_Height;
    const D3DFORMAT format = FUsed_FullscreenMode_Format;
    const int32_t index = FUsed_FullscreenModeIndex;
    if (index >= 0 && index < static_cast<int32_t>(modes.size())) {
        const D3DDISPLAYMODE& m = modes[static_cast<size_t>(index)];
        if (m.Width == width && m.Height == height && m.Format == format)
            return false;
    }
    FUsed_FullscreenModeIndex = 0;
    int64_t bestWidth = 2147483647, bestHeight = 2147483647;
    bool taken = false;
    for (size_t i = 0; i < modes.size(); ++i) {
        const D3DDISPLAYMODE& m = modes[i];
        if (m.Format != format)
            continue;
        // Widened to 64 bits before subtracting, because unsigned values would wrap: for 1280
        // against a wanted 1920 the distance is 640.
        const int64_t dw = std::llabs(static_cast<int64_t>(m.Width) - width);
        const int64_t dh = std::llabs(static_cast<int64_t>(m.Height) - height);
        // A mode replaces the best one so far if it is no farther off in either direction. For
        // 1900 x 1060, a mode of 1280 x 720 gives 620 and 340, and 1920 x 1080 then wins with 20
        // and 20. One that is nearer in width but farther in height is passed over. Equal
        // distances pass, so the last of several modes of the same size is taken.
        if (dw > bestWidth || dh > bestHeight)
            continue;
        FUsed_FullscreenModeIndex = static_cast<int32_t>(i);
        bestWidth = dw;
        bestHeight = dh;
        taken = true;
    }
    const D3DDISPLAYMODE& chosen = modes[static_cast<size_t>(FUsed_FullscreenModeIndex.load())];
    FUsed_FullscreenMode_Width = chosen.Width;
    FUsed_FullscreenMode_Height = chosen.Height;
    FUsed_FullscreenMode_Format = chosen.Format;
    return taken;
}

// ---------------------------------------------------------------------------
// Re-initialisation requests and reset.

void TZRL_D3D_Renderer::MarkNeedsTo_Initialize(bool Value) {
    // False does not withdraw a request, so setters can pass the result of a comparison straight
    // in.
    if (!Value)
        return;
    std::lock_guard<std::mutex> lock(FReInitLock);
    const int64_t earliest = FClock->NowMS() + 1000;
    // Moves the time later, never earlier: at 5000 the earliest time is 6000, and a stored 9000
    // stays. The exchange is repeated because the value is also written without FReInitLock; a
    // failed try loads the new value into next and compares again.
    int64_t next = FNextTimeAllowedToInitialize.load();
    while (next < earliest && !FNextTimeAllowedToInitialize.compare_exchange_weak(next, earliest)) {
    }
    FNeedsTo_Initialize = true;
}

// Returns true if this call filed the request. While one is pending, a further call leaves the
// release flags alone and returns false, but its waiting time can still push the start back.
bool TZRL_D3D_Renderer::ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice,
                                          bool DoReleaseObject, bool DoUnloadLibs,
                                          uint32_t TimeToWaitUntilReInit) {
    bool registered = false;
    {
        // The check and the marking are one step, so two threads never both
        // register (or both skip) a request.
        std::lock_guard<std::mutex> lock(FReInitLock);
        const int64_t now = FClock->NowMS();
        if (!FNeedsTo_Initialize) {
            FNeedsTo_ReleaseDevice = FNeedsTo_ReleaseDevice || DoReleaseDevice;
            FNeedsTo_ReleaseObject = FNeedsTo_ReleaseObject || DoReleaseObject;
            FNeedsTo_UnloadLibs = FNeedsTo_UnloadLibs || DoUnloadLibs;
            // Even without a waiting time there is a pause of 1000 ms, and max keeps a later time
            // that is already set.
            FNextTimeAllowedToInitialize = std::max(FNextTimeAllowedToInitialize.load(), now + 1000);
            FNeedsTo_Initialize = true;
            registered = true;
        }
        // At 5000 with a wait of 3000, the time goes to 6000 above and to 8000 here; a wait of 500
        // leaves it at 6000.
        if (TimeToWaitUntilReInit > 0)
            FNextTimeAllowedToInitialize = std::max(FNextTimeAllowedToInitialize.load(),
                                                    now + static_cast<int64_t>(TimeToWaitUntilReInit));
    }
    // Logged after the lock is released, so the other threads filing or reading requests do not
    // wait for the log.
    if (registered)
        RendererLog(QStringLiteral("Force Re-Init (") + ReasonDescriptionString + QLatin1Char(')'));
    return registered;
}

bool TZRL_D3D_Renderer::NeedsTo_ReleaseDevice() const {
    std::lock_guard<std::mutex> lock(FReInitLock);
    return FNeedsTo_ReleaseDevice;
}

bool TZRL_D3D_Renderer::NeedsTo_ReleaseObject() const {
    std::lock_guard<std::mutex> lock(FReInitLock);
    return FNeedsTo_ReleaseObject;
}

bool TZRL_D3D_Renderer::NeedsTo_UnloadLibs() const {
    std::lock_guard<std::mutex> lock(FReInitLock);
    return FNeedsTo_UnloadLibs;
}

// A snapshot: the device can be exchanged right after the answer. Code that goes on to use it
// should take its own copy from OutputDevice() and test that.
bool TZRL_D3D_Renderer::D3D_DeviceIfReady() const {
    return FRenderer_Initialized && !FNeedsTo_Initialize && !Renderer_ShutdownInProgress() && OutputDevice();
}

bool TZRL_D3D_Renderer::D3D_DeviceIfAny() const {
    return OutputDevice() != nullptr;
}

std::shared_ptr<TZRL_OutputDevice> TZRL_D3D_Renderer::OutputDevice() const {
    std::lock_guard<std::mutex> lock(FDeviceLock);
    return FOutputDevice;
}

void TZRL_D3D_Renderer::SetOutputDevice(std::shared_ptr<TZRL_OutputDevice> Device) {
    // Receives the old device so that it is let go after the unlock. If this was the last
    // reference, its destructor releases the swap chains, which should not happen while other
    // threads wait for FDeviceLock.
    std::shared_ptr<TZRL_OutputDevice> old;
    {
        std::lock_guard<std::mutex> lock(FDeviceLock);
        old = std::move(FOutputDevice);
        FOutputDevice = std::move(Device);
    }
}

void TZRL_D3D_Renderer::SetRenderWindow(std::shared_ptr<TZRL_RenderWindow> Window) {
    std::lock_guard<std::mutex> lock(FDeviceLock);
    FRenderWindow = std::move(Window);
}

std::shared_ptr<TZRL_RenderWindow> TZRL_D3D_Renderer::RenderWindow() const {
    std::lock_guard<std::mutex> lock(FDeviceLock);
    return FRenderWindow;
}

// ---------------------------------------------------------------------------
// Resource hand-back.

void TZRL_D3D_Renderer::ReleaseSurface(const gl::TSurfaceRef& Surface, bool Lockable, bool Discard) {
    // The resource manager takes the surface along with both flags. Without a manager the texture
    // behind it goes straight to the device and the flags have no effect; with no device either,
    // nothing happens.
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->ReleaseSurface(Surface, Lockable, Discard);
    else if (const auto device = RenderDevice(); device && !Surface.IsNil())
        device->ReleaseTexture(Surface.Texture);
}

// The delay applies on the way through the resource manager. The direct way ignores FreeDelayMS,
// so the caller must be finished with the texture by then.
void TZRL_D3D_Renderer::ReleaseTexture(gl::TTextureHandle Texture, uint32_t FreeDelayMS) {
    if (FD3DResoureReleaseManagerThread)
        FD3DResoureReleaseManagerThread->ReleaseTexture(Texture, FreeDelayMS);
    else if (const auto device = RenderDevice(); device && !Texture.IsNil())
        device->ReleaseTexture(Texture);
}

} // namespace marlith
