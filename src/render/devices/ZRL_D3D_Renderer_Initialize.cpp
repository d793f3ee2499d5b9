// Device initialisation, the main thread's idle action and the back-buffer
// size check.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/Monitors.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace marlith {

namespace {

// Holds the flag true for the length of a scope and clears it on every way out, a thrown exception
// included. The destructor writes false rather than the earlier value, so two scopes on the same
// flag must not be nested: the inner one would clear it while the outer one still runs.
struct TInitFlagScope {
    std::atomic<bool>& Flag;
    explicit TInitFlagScope(std::atomic<bool>& F) : Flag(F) { Flag = true; }
    ~TInitFlagScope() { Flag = false; }
};

// Rethrows the stored exception to get at its type. Error must hold an exception, since rethrowing
// a null pointer is undefined; the callers pass one they have just caught. Anything not derived
// from std::exception gives the fixed text.
QString InitExceptionText(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// The stereo layer: there is no stereo driver on this platform.
constexpr int32_t InitNoStereoDriver = -2;

} // namespace

// Wraps the render device as the rule that the format choice asks. Without a device the result has
// two empty functions, which the choosing functions treat as nothing supported.
// FUsed_Adapter_Format must be set before the call, because it is copied here.
TZRL_FormatChecker TZRL_D3D_Renderer::FormatChecker() const {
    TZRL_FormatChecker c;
    const auto device = RenderDevice();
    if (!device)
        return c;
    // The lambda holds the device by value, so the render device lives at least as long as the
    // checker. The display format argument is dropped because the device's own check takes no such
    // parameter.
    c.CheckFormat = [device](D3DFORMAT, uint32_t Usage, D3DRESOURCETYPE Type, D3DFORMAT Format) {
        return device->CheckDeviceFormat(Usage, Type, Format);
    };
    c.CheckMultiSample = [device](D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type, uint32_t* Levels) {
        return device->CheckDeviceMultiSampleType(Format, Type, Levels);
    };
    c.AdapterFormat = FUsed_Adapter_Format;
    return c;
}

// Goes by the centre of the window, not by its corner or largest overlap. With two screens 1920
// wide side by side, a window from x 1800 to 2200 has its centre near 2000 and counts for the
// right-hand one. Without a window the result is -1, which callers must not use as an index.
int32_t TZRL_D3D_Renderer::MonitorOfRenderWindow() const {
    const auto window = RenderWindow();
    if (!window)
        return -1;
    const QRect b = window->Bounds();
    return MonitorIndexNearest(CurrentMonitors(), b.center());
}

// Collects the window handles for which CreateSwapChains makes chains: the render window first,
// then the further heads in the order of FAdapterDeviceWindows. The list stays empty when the
// render window has no handle, even if head windows exist, so a head never takes the first place.
std::vector<uintptr_t> TZRL_D3D_Renderer::SwapChainWindows() const {
    std::vector<uintptr_t> windows;
    const auto window = RenderWindow();
    if (!window || window->Handle() == 0)
        return windows;
    windows.push_back(window->Handle());
    for (const auto& head : FAdapterDeviceWindows)
        if (head && head->Handle() != 0)
            windows.push_back(head->Handle());
    return windows;
}

// Wraps InitializeSteps with what has to happen however the run ends: the busy count, the lock,
// the paused transport, the closing log line and the turning of an exception into a new request.
// The result is true when an output device stands or, in enumeration mode, when the steps ran
// through without one.
bool TZRL_D3D_Renderer::Renderer_Initialize() {
    // 1. Shutdown guard.
    if (Renderer_ShutdownInProgress()) {
        RendererLog(QStringLiteral("Renderer_Initialize: Ignored[application shutdown]..."));
        return false;
    }
    // 2. Re-entry guard; devices are only ever built on the main thread.
    if (!EnumerationMode && (FInitializeRunning || FRendererResetRunning || Renderer_ProgramNotReady() ||
                             std::this_thread::get_id() != MainThreadHandle)) {
        // A refused call is not lost: it is filed as a request that IdleAction picks up later on
        // the main thread. Enumeration mode passes this guard, as it builds no output device.
        ForceReInitialize(QStringLiteral("Initialization left, caused by wrong software-condition..."));
        return false;
    }
    // 3. Start.
    FGlobal_InitializationsCount.fetch_add(1);
    // Raised only after both guards, so a refused call never clears the flag of the run that is
    // still going on. While it is set, IdleAction returns at once and CheckBackbufferSize files no
    // request for a changed window size.
    FInitializeRunning = true;
    ChangeBusyCount(true);
    SetRenderer_TimerEnabled(false);
    // Without a hook to ask, the transport counts as not playing, and it is then neither paused
    // here nor started again at the end.
    const bool wasPlaying = TransportPlayingHook && TransportPlayingHook();
    if (wasPlaying && SetTransportPlayingHook)
        SetTransportPlayingHook(false);
    QString opening = QStringLiteral("Renderer_Initialize:");
    HRESULT running = S_OK;
    bool result = false;
    bool reachedEnd = false;
    std::exception_ptr error;
    // The steps run only with the lock held. If it can't be had, the run ends with a request to
    // try again after a hold-off of 2000.
    const bool locked = EnterCriticalSection_Complete();
    try {
        if (locked)
            result = InitializeSteps(opening, running, reachedEnd);
        else
            ForceReInitialize(QStringLiteral("Renderer_Initialize: Renderer could not be locked"), false, false,
                              false, 2000);
    } catch (...) {
        // The exception is stored instead of handled here, so that the lock is left and the busy
        // count given back before the error is dealt with below.
        error = std::current_exception();
    }
    // 24. Finishing, on every way out.
    LeaveCriticalSection_Complete();
    // The flag is cleared before the hook is called, so one request leads to one restore, even if
    // the hook leads back into this method.
    if (FNeedsWindowManagerRestore && !EnumerationMode) {
        FNeedsWindowManagerRestore = false;
        if (RequestWindowManagerRestoreHook)
            RequestWindowManagerRestoreHook();
    }
    // InitializeSteps has added the output mode to the text by now, so a windowed run closes with
    // "Renderer_Initialize: Windowed... " followed by the result code in words.
    RendererLog(opening + DXErrorToStr(running));
    ChangeBusyCount(false);
    // A paused transport is given back however the run ended.
    if (wasPlaying && SetTransportPlayingHook && !(TransportPlayingHook && TransportPlayingHook()))
        SetTransportPlayingHook(true);
    if (error) {
        const QString text = QStringLiteral("Renderer_Initialize: FAILED with Exception: ") + InitExceptionText(error);
        RendererLog(text);
        // The retry after an exception starts from windowed output, and the device is marked for
        // release because the steps may have stopped with it half set up.
        FRenderFullscreen = false;
        FUsingFullscreenMultiheadMode = false;
        FRenderer_Initialized = false;
        {
            std::lock_guard<std::mutex> lock(FReInitLock);
            FNeedsTo_ReleaseDevice = true;
        }
        // Cleared before the call below, which files the new request. The other way round, this
        // line could wipe that request and no further attempt would follow.
        FNeedsTo_Initialize = false;
        // Someone must try again: the request is filed here.
        ForceReInitialize(text, false, false, false, 2000);
        result = false;
    }
    (void)reachedEnd;
    FInitializeRunning = false;
    return result;
}

// Carries out the numbered steps in a fixed order, each relying on the ones before: the render
// device answers the format checks, the adapter supplies modes and limits, and the chosen
// parameters shape the swap chains. Opening and Running go back to the caller for its log line.
// Must be called with the renderer's lock held.
bool TZRL_D3D_Renderer::InitializeSteps(QString& Opening, HRESULT& Running, bool& ReachedEnd) {
    // Files the retry and gives back false, so a step can leave with a single return statement.
    // Such a return skips the reset of step 23 and leaves ReachedEnd false.
    const auto fail = [this](const QString& Reason, bool Device, bool Objects, uint32_t HoldOff) {
        ForceReInitialize(Reason, Device, Objects, false, HoldOff);
        return false;
    };
    // 3. (cont.) Pending release wishes.
    {
        bool device, objects;
        {
            // The wishes are copied under the lock and the reset runs after it is released, so a
            // thread that wants to file a wish doesn't have to wait for a whole reset.
            std::lock_guard<std::mutex> lock(FReInitLock);
            device = FNeedsTo_ReleaseDevice;
            objects = FNeedsTo_ReleaseObject;
        }
        Renderer_Reset(device, objects, false, false);
        std::lock_guard<std::mutex> lock(FReInitLock);
        FNeedsTo_ReleaseDevice = false;
        FNeedsTo_ReleaseObject = false;
    }
    // Back to hardware processing as the starting point; ChooseDeviceParameters decides it anew
    // from the forced setting and the adapter's capabilities.
    FUseSoftwareVerexProcessing = false;
    // 4. Back-buffer render-target texture.
    FBackbuffer_RenderTargetTexture_Enabled = FBackbuffer_PostProcessing_Enabled ||
                                              FUsed_MultisamplingType != D3DMULTISAMPLE_NONE ||
                                              (WarpEnabledForHeadHook && WarpEnabledForHeadHook(-1));
    // 5. Escape falls back to windowed output.
    if (FRenderFullscreen && EscapeHeldHook && EscapeHeldHook()) {
        // Taken before the mode is logged and before any adapter, window or parameter is chosen,
        // so the rest of the run sees windowed output throughout. Holding Escape is thus a way out
        // of a fullscreen mode that can't be used.
        RendererLog(QStringLiteral("Renderer_Initialize: ESC pressed -> Fallback from fullscreen to windowed mode..."));
        FRenderFullscreen = false;
    }
    // 6. Opening log.
    if (EnumerationMode)
        Opening += QStringLiteral(" Enumeration-mode ");
    if (FRenderFullscreen && FUseMultiheadMode && FUseD3DMultiheadMode)
        Opening += QStringLiteral(" Fullscreen-D3D-multihead... ");
    else if (FRenderFullscreen && FUseMultiheadMode)
        Opening += QStringLiteral(" Fullscreen-multihead... ");
    else if (FRenderFullscreen)
        Opening += QStringLiteral(" Fullscreen... ");
    else
        Opening += QStringLiteral(" Windowed... ");
    RendererLog(Opening);
    // 7. The graphics library.
    if (!FRenderLibraryLoaded) {
        RendererLog(QStringLiteral("Renderer_Initialize: Loading Direct3D9..."));
        bool loaded = false;
        try {
            // Without a hook the library counts as loaded. The flag set on success makes later
            // runs skip this step.
            loaded = LoadRenderLibraryHook ? LoadRenderLibraryHook() : true;
        } catch (...) {
            return fail(QStringLiteral("Renderer_Initialize: Error loading Direct3D9: ") +
                            InitExceptionText(std::current_exception()),
                        true, true, 2000);
        }
        if (!loaded)
            return fail(QStringLiteral("Renderer_Initialize: Loading Direct3D9 FAILED!!!"), false, false, 2000);
        FRenderLibraryLoaded = true;
        RendererLog(QStringLiteral("Renderer_Initialize: Loading Direct3D9...OK"));
    }
    // 9. Per-run reset.
    FAllowedTo_Initialize = false;
    // State left by an earlier run is put back first, so that an early return doesn't leave values
    // that belong to the old device.
    FUsingFullscreenMultiheadMode = false;
    Running = S_OK;
    NvAPI_Result = -4;
    // 10. Stereo before any device exists.
    try {
        // Only a result of 0 counts as a working stereo driver. Without a hook the constant -2 is
        // taken, so NvAPI_Initialized becomes false and the info string says that there is no
        // stereo support.
        NvAPI_Result = StereoDriverInitializeHook ? StereoDriverInitializeHook() : InitNoStereoDriver;
        NvAPI_Initialized = NvAPI_Result == 0;
        NvAPI_InfoString = NvAPI_Initialized ? QString() : QStringLiteral("no stereo support");
        if (NvAPI_Initialized && !D3D_DeviceIfAny()) {
            NvAPI_3DVision_DirectMode = false;
            NvAPI_3DVision_ON = false;
        }
    } catch (...) {
        return fail(QStringLiteral("Renderer_Initialize: Exception loading nvAPI: ") +
                        InitExceptionText(std::current_exception()),
                    false, false, 2000);
    }
    // 11. Graphics-interface lists, from the screens.
    FDXGI_AdapterInfos.clear();
    // The list is emptied for every run but filled only for enumeration or the Direct3D 11
    // setting. With no render device yet, a default-constructed device info is passed in.
    if (EnumerationMode || FRenderAPI == rAPI_Direct3D11) {
        try {
            const auto device = RenderDevice();
            FDXGI_AdapterInfos = DXGIAdaptersFromMonitors(CurrentMonitors(),
                                                          device ? device->Info() : gl::TRenderDeviceInfo{},
                                                          FDXGI_FormatList);
        } catch (...) {
            return fail(QStringLiteral("Renderer_Initialize: Exception setting up Direct3D11: ") +
                            InitExceptionText(std::current_exception()),
                        true, false, 2000);
        }
    }
    // 12. The render device.
    if (!RenderDevice()) {
        std::shared_ptr<gl::TRenderDevice> device;
        QString errorText;
        try {
            // A factory, when set, takes the place of the OpenGL device, which lets the whole
            // initialisation run on another implementation. An existing render device is kept and
            // this step skipped.
            if (RenderDeviceFactory) {
                device = RenderDeviceFactory(errorText);
            } else {
                gl::TGLRenderDeviceOptions options;
                device = gl::CreateGLRenderDevice(options, errorText);
            }
        } catch (...) {
            return fail(QStringLiteral("Renderer_Initialize: Exception creating Direct3D9 main object: ") +
                            InitExceptionText(std::current_exception()),
                        true, true, 2000);
        }
        if (!device) {
            if (!errorText.isEmpty())
                RendererLog(QStringLiteral("Renderer_Initialize: ") + errorText);
            return fail(QStringLiteral("Renderer_Initialize: Failed to create Direct3D main object"), true, false,
                        2000);
        }
        // Stored before anything asks for formats: FormatChecker fetches the device through
        // RenderDevice() and would otherwise hand out an empty checker.
        SetRenderDevice(device);
    }
    const gl::TRenderDeviceInfo deviceInfo = RenderDevice()->Info();
    // 13. Adapters: the screens.
    FUsed_Adapter = nullptr;
    FUsed_Adapter_Format = D3DFMT_UNKNOWN;
    try {
        // FUsed_Adapter points into this vector, so it was set to null just before: the assignment
        // can free or overwrite the entry it pointed to. It is aimed at the new list once the
        // adapter is chosen.
        FSupportedAdapters = AdaptersFromMonitors(CurrentMonitors(), deviceInfo);
    } catch (...) {
        FSupportedAdapters.clear();
        return fail(QStringLiteral("Renderer_Initialize: Exception in D3D_Object.GetAdapterCount(): ") +
                        InitExceptionText(std::current_exception()),
                    true, true, 2000);
    }
    if (FSupportedAdapters.empty())
        return fail(QStringLiteral("Renderer_Initialize: There are NO adapters available (D3D_Object.GetAdapterCount "
                                   "= 0) -> Initialization FAILED"),
                    true, true, 5000);
    // 14. Adapter choice.
    const int32_t indexOnEntry = FUsed_AdapterIndex;
    try {
        // The choice gets a snapshot of the settings. A missing head hook counts as one head, and
        // without a render window WindowBounds keeps its default.
        TZRL_AdapterChoiceInput in;
        in.AutoSelect = FAutoSelect_Adapter;
        in.EnumerationMode = EnumerationMode;
        in.FullscreenD3DMultihead = FRenderFullscreen && FUseMultiheadMode && FUseD3DMultiheadMode;
        in.PresetHeads = PresetHeadsHook ? PresetHeadsHook() : 1;
        in.Wanted = FUsed_AdapterIndex_Soll;
        if (const auto window = RenderWindow())
            in.WindowBounds = window->Bounds();
        FUsed_AdapterIndex = ChooseAdapter(FSupportedAdapters, in).Index;
    } catch (...) {
        return fail(QStringLiteral("Renderer_Initialize: Exception assigning Direct3D9 adapter: ") +
                        InitExceptionText(std::current_exception()),
                    true, true, 2000);
    }
    // The cast turns a negative index into a very large number, so the single comparison below
    // rejects both -1 and an index past the end. FUsed_Adapter then stays null and the run is
    // given up.
    const auto used = static_cast<size_t>(FUsed_AdapterIndex.load());
    if (used < FSupportedAdapters.size()) {
        RendererLog(QStringLiteral("Renderer_Initialize: Using Adapter[%1]").arg(used));
        FUsed_Adapter = &FSupportedAdapters[used];
    }
    if (!FUsed_Adapter) {
        RendererLog(QStringLiteral("Renderer_Initialize: Used_Adapter = nil -> Release all..."));
        Renderer_Reset(true, true, false, true);
        return fail(QStringLiteral("Used_Adapter = nil"), true, true, 2000);
    }
    FUsed_Adapter_3DDevice_Description = FUsed_Adapter->DevCaps;
    CheckAvailableParamStrings();
    // The display format must be known before ChooseDeviceParameters, whose checker copies it.
    FUsed_Adapter_Format = FUsed_Adapter->DisplayMode_Normal.Format;
    FCurrentDisplayMode = FUsed_Adapter->DisplayMode_Normal;
    // Of the display formats only A2R10G10B10 counts as 10 bits per channel; every other one is
    // reported as 8, so the description ends in "[10bpc]" or "[8bpc]".
    FCurrentDisplayModeBPC = FUsed_Adapter_Format == D3DFMT_A2R10G10B10 ? 10 : 8;
    FCurrentDisplayModeDescription = D3DFormatToStr(FUsed_Adapter_Format) + QLatin1Char('[') +
                                     QString::number(FCurrentDisplayModeBPC) + QStringLiteral("bpc]");
    FAvailableRefreshRatesList = AvailableRefreshRates(*FUsed_Adapter, FCurrentDisplayMode.RefreshRate);
    // With automatic selection the adapter found becomes the wanted one as well, so both agree
    // after the run. Enumeration leaves the setting untouched.
    if (FAutoSelect_Adapter && !EnumerationMode)
        FUsed_AdapterIndex_Soll = FUsed_AdapterIndex.load();
    // 15. Back-buffer size.
    CheckBackbufferSize();
    // 16. The program's forms leave the screens of a fullscreen output.
    if (FRenderFullscreen && HideFormsOnRenderedScreensHook)
        HideFormsOnRenderedScreensHook();
    // 17. Formats, mode, windows, flags and present parameters.
    ChooseDeviceParameters();
    // 18.
    FUsed_Monitor = MonitorOfRenderWindow();
    // 19. Device stage.
    if (!EnumerationMode) {
        // Creation flags and adapter are fixed when a device is made, so a change in either means
        // that the existing one can't be reused. The wish to release is filed under the lock and
        // carried out by the reset that follows.
        if (OutputDevice() &&
            (FUsed_DeviceCreationFlags != FLast_DeviceCreationFlags || FUsed_AdapterIndex != indexOnEntry)) {
            {
                std::lock_guard<std::mutex> lock(FReInitLock);
                FNeedsTo_ReleaseDevice = true;
            }
            RendererLog(QStringLiteral("Renderer_Initialize: Used adapter or device settings changed -> Release device..."));
            Renderer_Reset(true, false, false, true);
        }
        FLast_DeviceCreationFlags = FUsed_DeviceCreationFlags;
        // No new device is made while an old one is still waiting to be released. E_PENDING makes
        // the check in step 20 treat the run as failed, and the request filed there brings another
        // attempt.
        if (!WaitForOldDevicesToRelease(0)) {
            Running = E_PENDING;
            RendererLog(QStringLiteral("Renderer_Initialize FAILED: Old device pending..."));
        } else {
            // Marks only the stretch in which the device is reset or built. IdleAction tests this
            // flag and does nothing while it is set.
            TInitFlagScope initializing(FRenderer_Initializing);
            if (const auto window = RenderWindow())
                window->Repaint();
            // An existing device is reset first, which is the cheaper way. If that fails or there
            // is none, everything of the old device is released and a new one is made.
            Running = Renderer_Reset(false, false, false, true);
            if (FAILED(Running) || !OutputDevice()) {
                Renderer_Reset(true, false, false, true);
                auto device = std::make_shared<TZRL_OutputDevice>(RenderDevice());
                Running = device->CreateSwapChains(SwapChainWindows(), *FUsed_PresentParameters);
                RendererLog(QStringLiteral("Renderer_Initialize: D3D9.CreateDevice: ") + DXErrorToStr(Running));
                if (SUCCEEDED(Running)) {
                    device->CreationFlags = FUsed_DeviceCreationFlags;
                    device->AdapterIndex = FUsed_AdapterIndex;
                    // The device is handed over only after its swap chains were made. On failure
                    // the local pointer drops it, and OutputDevice() stays empty for the check in
                    // step 20.
                    SetOutputDevice(std::move(device));
                }
            }
            if (OutputDevice()) {
                const QString description = deviceInfo.Renderer.toLower();
                const QString driver = deviceInfo.Vendor.toLower();
                FIsMatrox = description.contains(QStringLiteral("matrox"));
                FIsNVidia = description.contains(QStringLiteral("nvidia"));
                FIsATI = description.contains(QStringLiteral("readeon")) || driver.contains(QStringLiteral("ati"));
                FPreferSurfaceTransfer = FIsMatrox;
            }
        }
        // 20. Device check.
        if (Running != S_OK || !OutputDevice()) {
            Renderer_Reset(true, true, false, true);
            ForceReInitialize(QStringLiteral("Renderer_Initialize FAILED (Device = nil) ") + DXErrorToStr(Running));
            // Covers the case where no call reported an error but there is still no device, so
            // that the closing log line doesn't claim success.
            if (Running == S_OK)
                Running = E_FAIL;
        }
    }
    // 21. Set-up of what hangs on the device.
    const auto device = OutputDevice();
    const auto renderDevice = RenderDevice();
    const auto window = RenderWindow();
    if (!EnumerationMode && device && renderDevice) {
        if (window)
            window->Repaint();
        // A display may report a rate of 0. The rate of the fullscreen mode stands in for it, or
        // 60 when that is 0 too, so the division below never has a zero divisor.
        if (FCurrentDisplayMode.RefreshRate == 0)
            FCurrentDisplayMode.RefreshRate =
                FUsed_FullscreenMode_RefreshRate > 0 ? FUsed_FullscreenMode_RefreshRate.load() : 60;
        // Milliseconds per refresh: 60 Hz gives about 16.67, and 100 Hz gives 10.
        FCurrentRefreshIntervall = 1000.0f / static_cast<float>(FCurrentDisplayMode.RefreshRate);
        if (FRenderFullscreen)
            FCurrentDisplayMode.Format = FUsed_FullscreenMode_Format;
        FRenderingScreenDesktopRect = window ? window->ClientRectOnScreen() : QRect();
        // Layouts left from an earlier run are given back before the handles are overwritten;
        // otherwise each initialisation would leave one behind.
        if (!FVertexDeclaration_3DMesh.IsNil())
            renderDevice->ReleaseVertexLayout(FVertexDeclaration_3DMesh);
        if (!FVertexDeclaration_3DMesh_NTB.IsNil())
            renderDevice->ReleaseVertexLayout(FVertexDeclaration_3DMesh_NTB);
        using E = gl::TVertexElement;
        // Each element names stream, byte offset, type, usage and usage index. Three floats take
        // 12 bytes and two take 8, so the offsets run 0, 12, 24, 32, 40 and one vertex is 48 bytes
        // long. The mesh data must follow exactly this layout.
        renderDevice->CreateVertexLayout({E{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                          E{0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                          E{0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                                          E{0, 32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
                                          E{0, 40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2}},
                                         FVertexDeclaration_3DMesh);
        // The same layout with tangent and binormal put in after the normal. Those two add 24
        // bytes, so the texture coordinates start at 48 instead of 24 and one vertex takes 72
        // bytes.
        renderDevice->CreateVertexLayout({E{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                          E{0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                          E{0, 24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
                                          E{0, 36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
                                          E{0, 48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                                          E{0, 56, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
                                          E{0, 64, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2}},
                                         FVertexDeclaration_3DMesh_NTB);
        FCurrentSwapChainNr = 0;
        FCurrentViewportNr = 0;
        FCurrentHead_Index = 0;
        FCurrentViewport_Index = 0;
        FMaxRenderedViewports = 1;
        Actual_Backbuffer.SetToNil(true);
        Used_Backbuffer.SetToNil(true);
        // IdleAction compares the window and its monitor with the values stored here. They must
        // belong to the window the device was built for, or it would ask for a new initialisation
        // or miss one that is needed.
        FRenderWindowHandle = window ? window->Handle() : 0;
        FRenderWindowMonitorHandle = MonitorOfRenderWindow();
        if (window) {
            // A minimised window can have a client area of 0 by 0; the lower limit of 1 keeps
            // later sizes and ratios usable.
            FRenderWindowClientWidth = std::max(window->ClientSize().width(), 1);
            FRenderWindowClientHeight = std::max(window->ClientSize().height(), 1);
        }
        Query_AdapterBusy_Valid = false;
        // The event query exists only when waiting for the GPU is wanted and the API isn't the
        // legacy one. A failure to create it doesn't end the run: the handle stays nil and
        // QuerysAvailable becomes false.
        if (FWFG_WaitForGPU && FRenderAPI != rAPI_Direct3D9_Legacy) {
            if (Query_AdapterBusy.IsNil() && FAILED(renderDevice->CreateQuery(gl::TQueryKind::Event, Query_AdapterBusy)))
                Query_AdapterBusy = {};
        } else if (!Query_AdapterBusy.IsNil()) {
            renderDevice->ReleaseQuery(Query_AdapterBusy);
            Query_AdapterBusy = {};
        }
        QuerysAvailable = !Query_AdapterBusy.IsNil();
        FAlphaOffset = static_cast<float>(
            GlobalSettings_ReadFloat(QStringLiteral("Quovanta_Manager"), QStringLiteral("Alpha_Offset"), 0.007));
        // Writing the value straight back puts the default into the settings when there was no
        // entry before, where it can then be found and changed.
        GlobalSettings_WriteFloat(QStringLiteral("Quovanta_Manager"), QStringLiteral("Alpha_Offset"), FAlphaOffset);
        m_isRESZ = false;
        m_isINTZ = FormatSupported(FOURCC_INTZ, FFormats.DepthTextures);
        for (const QString& line : DepthTextureSupportLines(m_isRESZ, FFormats.DepthTextures))
            RendererLog(line);
        FRenderer_Initialized = true;
        {
            // The device now answers every request filed so far, so all three are cleared together
            // under the lock that guards them.
            std::lock_guard<std::mutex> lock(FReInitLock);
            FNeedsTo_ReleaseDevice = false;
            FNeedsTo_ReleaseObject = false;
            FNeedsTo_Initialize = false;
        }
        FD3D9_DeviceLost = false;
        FNeedsUpdate_Brightness_FullScreen = true;
        FActuallyFullScreen = FRenderFullscreen.load();
        FLastlyRenderFullscreen = FRenderFullscreen.load();
        if (DeviceSetupHook)
            DeviceSetupHook();
        // The effects on the new device, built-in ones included (the video
        // frames are drawn through one): the ones not compiled yet are
        // compiled here, on the main thread.
        if (TZRL_ShaderRendering_Effect_Manager* effects = RendererEffectManager(this)) {
            effects->OnRendererReset();
            effects->LoadEffects(false);
        }
        // The 2D helpers of this device: vertex buffer, logo and the info
        // font's letters; without them no text reaches the output.
        ResetGlobalHWVertexBuffer();
        Check_and_Initialize_Helper_Surfaces();
        // A quit of the VR runtime keeps the head layout from starting VR
        // again; a new device is the user's restart of the output, so the
        // layout below may start it once more.
        if (TKTR_OpenVR_Manager* vr = OpenVR_Manager())
            vr->SetOpenVRQuited(false);
        if (AdjustGlobalViewPortHook)
            AdjustGlobalViewPortHook();
        else
            SetNeedsAdjustGlobalViewPort(true);
        // Made only when a depth format was chosen, no surface exists yet and no new
        // initialisation has been asked for since the flags were cleared above.
        if (!FNeedsTo_Initialize && FUsed_ZBufferFormat != D3DFMT_UNKNOWN && Used_ZStencilSurface.IsNil()) {
            gl::TTextureDesc depth;
            depth.Width = std::max<uint32_t>(FUsed_PresentParameters->BackBufferWidth, 1);
            depth.Height = std::max<uint32_t>(FUsed_PresentParameters->BackBufferHeight, 1);
            depth.Format = FUsed_ZBufferFormat;
            depth.Usage = D3DUSAGE_DEPTHSTENCIL;
            // A depth surface must have the same multisampling as the colour surface it is used
            // with, so it takes the type and quality really used, as the present parameters do,
            // and not the ones wished for.
            depth.MultiSampleType = FReallyUsed_MultisamplingType;
            depth.MultiSampleQuality = FReallyUsed_MultisamplingQuality;
            FZStencilBuffer_Width = depth.Width;
            FZStencilBuffer_Height = depth.Height;
            gl::TTextureHandle texture;
            // A failure here is thrown rather than returned. Renderer_Initialize catches it, marks
            // the renderer as not initialised, asks for the release of the device and files the
            // retry.
            const HRESULT hr = renderDevice->CreateTexture(depth, texture);
            if (FAILED(hr))
                throw std::runtime_error(
                    (QStringLiteral("Renderer_Initialize: CreateDepthStencilSurface: ") + DXErrorToStr(hr))
                        .toStdString());
            Used_ZStencilSurface.Surface9 = gl::TSurfaceRef{texture, 0, 0};
        }
        SetUseShaders(FUseShaders);
    }
    // 22. Result.
    const bool result = device != nullptr || EnumerationMode;
    if (device) {
        AvailableTextureMemory = 0;
        if (!EnumerationMode) {
            // The wish to go without multisampling is used up only by a run that succeeds. After a
            // failed run it still holds, so the retry leaves multisampling out as well.
            FForceNoMultisamplingNextTime = false;
            FRenderer_Initialized = true;
            {
                std::lock_guard<std::mutex> lock(FReInitLock);
                FNeedsTo_ReleaseDevice = false;
                FNeedsTo_ReleaseObject = false;
                FNeedsTo_Initialize = false;
            }
            Running = S_OK;
            FNeedsCheck_ScreenWindowPositioning = true;
            if (PresentationWatchdogHook)
                PresentationWatchdogHook(QStringLiteral("Renderer_Initialize: "));
            if (window)
                window->Repaint();
            Stereo3D_UpdateActiveValues();
            // The video players build their pipelines again (released by a
            // reset before) and resync to the new device.
            if (CheckVideoGraphsHook)
                CheckVideoGraphsHook(false, false);
            const int64_t now = FClock->NowMS();
            if (FDoDrawBackBufferRect)
                FDrawBackBufferRect_UntilTime = static_cast<uint32_t>(now + 3000);
            // Both times are counted from the same clock reading: objects are held back for 500
            // ms, while rendering may go on at once because its time is set to 0.
            FDontLoadObjectsTime.exchange(static_cast<int32_t>(now + 500));
            NextContinueRenderingTime.exchange(0);
            // Renderer_Initialize stopped this timer at its start. It is turned on only now, when
            // device, effects and helper surfaces are in place, so that no timer tick meets a
            // half-built renderer.
            SetRenderer_TimerEnabled(true);
            if (FObjectLoaderThread)
                FObjectLoaderThread->FEnabled_Event.SetEvent();
        }
        if (FAILED(Running))
            Running = S_OK;
    } else if (!EnumerationMode && SUCCEEDED(Running)) {
        // Replaces a success code when no device came of the run, so that the failure log below
        // names an error.
        Running = E_UNEXPECTED;
    }
    // 23. Failed run.
    if (!result) {
        RendererLog(QStringLiteral("Renderer_Initialize: FAILED[") + DXErrorToStr(Running) +
                    QStringLiteral("] -> Reset with unloading D3D-library..."));
        // Releases everything after a failed run, so that the next one starts from nothing. With a
        // device, or in enumeration mode, this block is never entered.
        Renderer_Reset(true, true, true, true);
        if (!EnumerationMode) {
            // Overlay mode is a possible cause of the failure, so it is given up before the retry
            // is filed; otherwise the next attempt would ask for the same parameters again.
            if (FDirect3DEx_UseOverlay && FRenderAPI == rAPI_Direct3D9_Ex) {
                FDirect3DEx_UseOverlay = false;
                RendererLog(QStringLiteral("Renderer_Initialize: FAILED -> Switching off overlay mode"));
            }
            ForceReInitialize(QStringLiteral("Renderer_Initialize: FAILED -> Retry"));
        }
        const int64_t earliest = FClock->NowMS() + 2000;
        std::lock_guard<std::mutex> lock(FReInitLock);
        // Taking the later of the two times keeps a longer hold-off that is already set. At clock
        // time 10000 the earliest is 12000: a stored 10500 is raised to 12000, while a stored
        // 15000 stays.
        FNextTimeAllowedToInitialize = std::max(FNextTimeAllowedToInitialize.load(), earliest);
    }
    ReachedEnd = true;
    return result;
}

// Turns settings and adapter capabilities into what the device is built from. The order matters:
// the fullscreen and depth formats feed the multisampling choice, and that feeds the present
// parameters. Most results are written back over the settings they came from, so the next run
// starts from values known to be supported. Returns false only without an adapter.
bool TZRL_D3D_Renderer::ChooseDeviceParameters() {
    if (!FUsed_Adapter)
        return false;
    const TZRL_FormatChecker checker = FormatChecker();
    // Fullscreen formats and depth-stencil format.
    FSupportedFullscreenFormats = FullscreenFormatsOf(FUsed_Adapter->DisplayModes);
    FSupportedFullscreenFormatsCount = static_cast<int32_t>(FSupportedFullscreenFormats.size());
    // A format that isn't offered is replaced by the first one of the adapter's modes. If the
    // adapter lists no modes at all, the setting stays as it is.
    if (!FormatSupported(FUsed_FullscreenMode_Format, FSupportedFullscreenFormats) &&
        !FSupportedFullscreenFormats.empty())
        FUsed_FullscreenMode_Format = FSupportedFullscreenFormats.front();
    // The format in use goes in as the wish and is then overwritten by the answer. The clear flags
    // must come from the same choice, because clearing stencil is only valid for a format that has
    // stencil bits.
    const TZRL_DepthStencilChoice depth = ChooseDepthStencilFormat(checker, FUsed_ZBufferFormat);
    FSupportedZBufferFormats = depth.Supported;
    FSupportedZBufferFormatsCount = static_cast<int32_t>(depth.Supported.size());
    FUsed_ZBufferFormat = depth.Format;
    FZBufferClearFlag = depth.ClearFlags;
    // The fullscreen mode.
    if (FUsed_FullscreenMode_Width == 0 || FUsed_FullscreenMode_Height == 0) {
        FUsed_FullscreenMode_Width = FUsed_Adapter->DisplayMode_Normal.Width;
        FUsed_FullscreenMode_Height = FUsed_Adapter->DisplayMode_Normal.Height;
        FUsed_FullscreenMode_Format = FUsed_Adapter->DisplayMode_Normal.Format;
    }
    FSupportedFullscreenModesCount = FUsed_Adapter->DisplayModesCount;
    SelectNearestFullscreenMode();
    // Multisampling and texture formats.
    const TZRL_MultiSamplingChoice ms =
        ChooseMultiSampling(checker, FUsed_FullscreenMode_Format, FUsed_ZBufferFormat, FUsed_MultisamplingType,
                            FUsed_MultisamplingQuality, FForceNoMultisamplingNextTime);
    FSupportedMultiSamplingTypes.clear();
    for (const auto& t : ms.Supported)
        FSupportedMultiSamplingTypes.emplace_back(t.MultiSamplingType, t.QualityLevels);
    FUsed_MultisamplingType = ms.Type;
    FUsed_MultisamplingQuality = ms.Quality;
    FUsed_MultisamplingMaxQuality = ms.MaxQuality;
    FReallyUsed_MultisamplingType = ms.ReallyUsedType;
    FReallyUsed_MultisamplingQuality = ms.ReallyUsedQuality;
    // The wishes go out of the settings and come back adjusted: an unsupported one is replaced by
    // the first supported candidate, or by 0 when there is none. The depth-texture wish has no
    // setting here and is carried over from the previous choice.
    TZRL_TextureFormatWishes wishes;
    wishes.RenderTargets = FTextureFormat_Wanted_RenderTargets;
    wishes.RGB = FTextureFormat_Wanted_RGB;
    wishes.ARGB = FTextureFormat_Wanted_ARGB;
    wishes.RGB_Compressed = FTextureFormat_Wanted_RGB_Compressed;
    wishes.ARGB_Compressed = FTextureFormat_Wanted_ARGB_Compressed;
    wishes.BumpMapping = FTextureFormat_Wanted_BumpMapping;
    wishes.BumpMappingLuminance = FTextureFormat_Wanted_BumpMappingLuminance;
    wishes.Video = FTextureFormat_Wanted_Video;
    wishes.SurfaceVideo = FSurfaceFormat_Wanted_Video;
    wishes.Shader1D = FTextureFormat_Wanted_Shader1D;
    wishes.DepthTextures = FFormats.Wishes.DepthTextures;
    // FFormats is both the previous choice and the target. This works because the function returns
    // a new object and the assignment happens only after Previous has been read for the LastlyUsed
    // fields.
    FFormats = ChooseTextureFormats(checker, wishes, FFormats, FUsed_FullscreenMode_Format);
    FTextureFormat_Wanted_RenderTargets = FFormats.Wishes.RenderTargets;
    FTextureFormat_Wanted_RGB = FFormats.Wishes.RGB;
    FTextureFormat_Wanted_ARGB = FFormats.Wishes.ARGB;
    FTextureFormat_Wanted_RGB_Compressed = FFormats.Wishes.RGB_Compressed;
    FTextureFormat_Wanted_ARGB_Compressed = FFormats.Wishes.ARGB_Compressed;
    FTextureFormat_Wanted_BumpMapping = FFormats.Wishes.BumpMapping;
    FTextureFormat_Wanted_BumpMappingLuminance = FFormats.Wishes.BumpMappingLuminance;
    FTextureFormat_Wanted_Video = FFormats.Wishes.Video;
    FSurfaceFormat_Wanted_Video = FFormats.Wishes.SurfaceVideo;
    FTextureFormat_Wanted_Shader1D = FFormats.Wishes.Shader1D;
    FUsed_DrawBackbufferTextureBufferFormat = FFormats.DrawBackbufferTextureBufferFormat;

    // The render window: fullscreen is a borderless window over the screen.
    const bool fullscreen = FRenderFullscreen;
    const auto window = RenderWindow();
    // Border and bounds are corrected before the swap chains are made, since these take their
    // windows as they are then. Enumeration must not touch the user's window.
    if (fullscreen && window && !EnumerationMode) {
        window->SetVisible(true);
        if (!window->Borderless()) {
            RendererLog(QStringLiteral("Renderer_Initialize: Adjusting fullscreen window borderstyle"));
            window->SetBorderless(true);
        }
        if (window->Bounds() != FUsed_Adapter->MonitorBounds) {
            RendererLog(QStringLiteral("Renderer_Initialize: Adjusting fullscreen window to correct monitor before init"));
            window->SetBounds(FUsed_Adapter->MonitorBounds);
        }
        window->Repaint();
    }
    // Behaviour flags.
    const int32_t heads = PresetHeadsHook ? PresetHeadsHook() : 1;
    const uint32_t group = FUsed_Adapter->DevCaps.NumberOfAdaptersInGroup;
    // One device for the whole adapter group is used only if the preset fills every screen of it.
    // With a group of 2, a preset of 2 heads qualifies; with a group of 3 it doesn't, and a single
    // set of present parameters is made.
    const bool adapterGroup = fullscreen && FUseMultiheadMode && FUseD3DMultiheadMode && heads > 1 && group > 1 &&
                              static_cast<uint32_t>(heads) >= group;
    // The assignment may move the vector's storage, so the pointer to the first entry must be
    // taken again right after it.
    FAdaptersPresentParameters.assign(adapterGroup ? group : 1, D3DPRESENT_PARAMETERS{});
    FFullscreenPresentParameters = &FAdaptersPresentParameters[0];
    FUsedVertexbufferLockFlags = 0x800;
    FUseSoftwareVerexProcessing =
        FForceSoftwareVertexProcessing || !FUsed_Adapter->DevCaps.HWTransformAndLight;
    FUsableMultiheads = static_cast<int32_t>(std::max<uint32_t>(group, 1));
    FUsed_DeviceCreationFlags = DeviceBehaviourFlags(fullscreen, adapterGroup, FUseSoftwareVerexProcessing,
                                                     FUseDisableDriverManagementEx);
    // Present parameters.
    TZRL_PresentParametersInput in;
    in.Fullscreen = fullscreen;
    in.IndependentSize = FUseIndependantBackbufferSize;
    in.IndependentWidth = FIndependantBackbufferWidth;
    in.IndependentHeight = FIndependantBackbufferHeight;
    const int32_t modeIndex = FUsed_FullscreenModeIndex;
    // An index outside the mode list, such as -1 for no selection, falls back to the size of the
    // desktop mode.
    if (modeIndex >= 0 && modeIndex < static_cast<int32_t>(FUsed_Adapter->DisplayModes.size())) {
        in.ModeWidth = FUsed_Adapter->DisplayModes[static_cast<size_t>(modeIndex)].Width;
        in.ModeHeight = FUsed_Adapter->DisplayModes[static_cast<size_t>(modeIndex)].Height;
    } else {
        in.ModeWidth = FUsed_Adapter->DisplayMode_Normal.Width;
        in.ModeHeight = FUsed_Adapter->DisplayMode_Normal.Height;
    }
    in.FullscreenFormat = FUsed_FullscreenMode_Format;
    in.FullscreenRefreshRate = FUsed_FullscreenMode_RefreshRate;
    in.ChangeFullscreenRefreshRate = FChangeFullscreenRefreshRate;
    in.FullDesktopSizedBackbuffer = FUseFullDesktopSizedBackbuffer;
    in.ScreenMaximizesToDesktop = FScreenMaximizesToDesktop;
    // These come from CheckBackbufferSize, which InitializeSteps calls first; in the reverse order
    // the buffers would be built for the old window size.
    in.ClientWidth = FRenderWindowClientWidth;
    in.ClientHeight = FRenderWindowClientHeight;
    in.DesktopModeWidth = FCurrentDisplayMode.Width;
    in.DesktopModeHeight = FCurrentDisplayMode.Height;
    // The union of all screens, starting from an empty rectangle. Two screens of 1920 by 1080 side
    // by side give 3840 by 1080.
    QRect desktop;
    for (const auto& a : FSupportedAdapters)
        desktop |= a.MonitorBounds;
    in.WholeDesktop = desktop;
    in.Triplebuffering = FTriplebuffering;
    in.BackbufferRenderTargetTexture = FBackbuffer_RenderTargetTexture_Enabled;
    in.MultiSampleType = FReallyUsed_MultisamplingType;
    in.MultiSampleQuality = FReallyUsed_MultisamplingQuality;
    in.OverlayWanted = FDirect3DEx_UseOverlay;
    in.OverlayPossible = FUsed_Adapter->DevCaps.OverlayCapable;
    in.ClipOutputToDevice = FClipOutputToDevice;
    in.VSync = FVSync;
    in.FrameByFrame = WaitFor_UpdatedAndWaiting_Event();
    bool overlay = false;
    if (fullscreen) {
        // Must be set before CreateHeadWindows is called below, which makes further windows only
        // for more than one viewport.
        FMaxRenderedViewports = heads;
        *FFullscreenPresentParameters = BuildPresentParameters(in, overlay);
        FUsed_PresentParameters = FFullscreenPresentParameters;
    } else {
        FWindowedPresentParameters = BuildPresentParameters(in, overlay);
        FUsed_PresentParameters = &FWindowedPresentParameters;
    }
    // BuildPresentParameters reports whether overlay could be used. If not, the setting is
    // switched off as well, so that it matches the parameters in use.
    if (!overlay)
        FDirect3DEx_UseOverlay = false;
    // Leaving fullscreen also ends here: in windowed output and in enumeration mode the windows of
    // the further heads are released.
    if (fullscreen && !EnumerationMode)
        CreateHeadWindows();
    else
        ReleaseHeadWindows();
    return true;
}

void TZRL_D3D_Renderer::CreateHeadWindows() {
    // Fullscreen over several screens: one borderless window per further
    // screen of the group, each with a window surface of its own.
    const int32_t heads = PresetHeadsHook ? PresetHeadsHook() : 1;
    if (!(FUseMultiheadMode && FUseD3DMultiheadMode && !NvAPI_3DVision_ON && FMaxRenderedViewports > 1 &&
          heads > 1 && FUsed_Adapter)) {
        ReleaseHeadWindows();
        return;
    }
    const uint32_t master = FUsed_Adapter->DevCaps.MasterAdapterOrdinal;
    std::vector<QRect> wanted;
    // In Direct3D 9 the master of a group reports the group's size and the other members report 0,
    // so the first test leaves the master out: it already has the render window. The limit is one
    // less than the heads, so a preset of 3 takes at most 2 further screens.
    for (const auto& a : FSupportedAdapters)
        if (a.DevCaps.NumberOfAdaptersInGroup == 0 && a.DevCaps.MasterAdapterOrdinal == master &&
            static_cast<int32_t>(wanted.size()) < heads - 1)
            wanted.push_back(a.MonitorBounds);
    // Compares number, order and bounds with the windows that exist. If nothing has changed they
    // are kept, and their handles stay valid for the swap chains.
    bool same = wanted.size() == FAdapterDeviceWindows.size();
    for (size_t i = 0; same && i < wanted.size(); ++i)
        same = FAdapterDeviceWindows[i] && FAdapterDeviceWindows[i]->Bounds() == wanted[i];
    if (same)
        return;
    ReleaseHeadWindows();
    if (!HelperWindowFactory)
        return;
    for (const QRect& bounds : wanted)
        if (auto w = HelperWindowFactory(bounds))
            FAdapterDeviceWindows.push_back(std::move(w));
    if (FAdapterDeviceWindows.size() + 1 > 1)
        FAdaptersPresentParameters.resize(FAdapterDeviceWindows.size() + 1, *FFullscreenPresentParameters);
    // The resize above may have moved the entries, so both pointers are taken afresh. A pointer
    // kept from before would refer to freed memory.
    FFullscreenPresentParameters = &FAdaptersPresentParameters[0];
    FUsed_PresentParameters = FFullscreenPresentParameters;
}

// Works out the back-buffer size from the settings, the fullscreen parameters or the window, in
// that order of precedence, and updates viewport, rectangle and aspect ratio. The result tells
// whether the window's client size has changed, not whether the back buffer has; with an
// independent size the two differ.
bool TZRL_D3D_Renderer::CheckBackbufferSize() {
    const auto window = RenderWindow();
    const QSize client = window ? window->ClientSize() : QSize(1, 1);
    const int32_t cw = std::max(client.width(), 1), ch = std::max(client.height(), 1);
    const bool changed = cw != FRenderWindowClientWidth || ch != FRenderWindowClientHeight;
    if (changed) {
        FRenderWindowClientWidth = cw;
        FRenderWindowClientHeight = ch;
    }
    int32_t w, h;
    if (FUseIndependantBackbufferSize) {
        w = std::max<int32_t>(FIndependantBackbufferWidth, 1);
        h = std::max<int32_t>(FIndependantBackbufferHeight, 1);
    } else if (FRenderFullscreen) {
        w = std::max<int32_t>(static_cast<int32_t>(FFullscreenPresentParameters->BackBufferWidth), 1);
        h = std::max<int32_t>(static_cast<int32_t>(FFullscreenPresentParameters->BackBufferHeight), 1);
    } else {
        w = cw;
        h = ch;
    }
    if (FUsed_Adapter_3DDevice_Description) {
        const auto& caps = *FUsed_Adapter_3DDevice_Description;
        // A limit of 0 means that the adapter reports none. With a limit of 16384, a wanted width
        // of 20000 becomes 16384; width and height are cut separately, so the aspect ratio can
        // change.
        if (caps.MaxTextureWidth > 0 && static_cast<uint32_t>(w) > caps.MaxTextureWidth) {
            RendererLog(QStringLiteral("Backbuffersize check: Width[%1] limited to max-possible: %2")
                            .arg(w)
                            .arg(caps.MaxTextureWidth));
            w = static_cast<int32_t>(caps.MaxTextureWidth);
        }
        if (caps.MaxTextureHeight > 0 && static_cast<uint32_t>(h) > caps.MaxTextureHeight) {
            RendererLog(QStringLiteral("Backbuffersize check: Height[%1] limited to max-possible: %2")
                            .arg(h)
                            .arg(caps.MaxTextureHeight));
            h = static_cast<int32_t>(caps.MaxTextureHeight);
        }
    }
    SetBackbufferViewport(gl::TViewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0.0f, 1.0f});
    FUsedBackbufferRect = gl::TRect{0, 0, w, h};
    // Both sides are at least 1 by now, so the division is valid. 1920 by 1080 gives about 1.78.
    FAspectRatio_BackBuffer = static_cast<float>(w) / static_cast<float>(h);
    // The exchange stores the new size and returns the old one in a single step, so the global
    // viewport is marked for adjustment only when the size really differs.
    const int32_t oldW = FVirtualHead_Width.exchange(w), oldH = FVirtualHead_Height.exchange(h);
    if (oldW != w || oldH != h)
        SetNeedsAdjustGlobalViewPort(true);
    // While initialisation runs, the present parameters are about to be
    // built for the new size anyway.
    if (changed && FUseFullDesktopSizedBackbuffer && !FRenderFullscreen && !FInitializeRunning) {
        // A buffer as large as the desktop lets the window grow without a new device. Only a
        // window larger than the buffer in either direction needs one: a 1920 by 1080 buffer
        // serves a 1600 by 900 window, but not one 2000 wide.
        const D3DPRESENT_PARAMETERS* p = FUsed_PresentParameters;
        if (p && (static_cast<int32_t>(p->BackBufferWidth) < w || static_cast<int32_t>(p->BackBufferHeight) < h))
            ForceReInitialize(QStringLiteral("Renderwindow size > Current backbuffer size"));
        else
            SetNeedsAdjustGlobalViewPort(true);
    }
    return changed;
}

// Regular upkeep on the main thread, and the place where requests filed by ForceReInitialize are
// carried out. The work is spread over time gates, with quick checks on every call and device
// checks about once a second. It returns at once while an initialisation, a reset or another idle
// pass is running.
void TZRL_D3D_Renderer::IdleAction(uint32_t IdleTime) {
    if (FIdleActionRunning || FInitializeRunning || FRendererResetRunning)
        return;
    if ((MainWindowClosedHook && MainWindowClosedHook()) || EnumerationMode || FRenderer_Initializing)
        return;
    FIdleActionRunning = true;
    try {
        // 1.
        RendererTime_LastPass_IdleAction = static_cast<uint32_t>(FClock->NowMS());
        // The largest 32-bit value stands for no time given; the clock reading is used instead, so
        // the comparisons with the gates below still work.
        if (IdleTime == 4294967295u)
            IdleTime = RendererTime_LastPass_IdleAction;
        // 2. A freeze that has held its picture until its time-out waits for
        // its end command: the idle pass gives it, so that the picture fades
        // back to the live scene (a freeze begun when a project opens or the
        // position jumps would otherwise stay on the screen for good). A
        // show-network client that follows a server waits for the server's.
        if (FReadyForEndFreezeScreenCommand && FFreezeScreenInProgress && !FEndedFreezeScreenByEndFreezeCommand &&
            D3D_DeviceIfReady()) {
            // For a client that follows a server, the flag is dropped without ending the freeze.
            // Otherwise it is dropped only once EndFreezeScreen succeeds, so a refused command is
            // tried again on the next pass.
            if (FollowsShowNetServerHook && FollowsShowNetServerHook())
                FReadyForEndFreezeScreenCommand = false;
            else if (EndFreezeScreen(FFreezeScreenFadeDurationMS, rfmWaitUntilLoaded))
                FReadyForEndFreezeScreenCommand = false;
        }
        // 3., 4.
        if (NeedsMultihead_ForceCheckForRenderSettingsAdjustments.exchange(false) && ActuallyUsingMultiheadMode() &&
            Preset_UpdateHook)
            Preset_UpdateHook();
        if (FStereo3D_ForceUpdate_ActiveValues) {
            // Cleared before the update, so that a request arriving while the update runs stays
            // for the next pass.
            FStereo3D_ForceUpdate_ActiveValues = false;
            Stereo3D_UpdateActiveValues();
        }
        // 5.
        if (IdleTime > TimeNextCheckFor_MainthreadThings) {
            // The gate opens only after its time has passed: after a pass at 1000 the next one to
            // do this work is at 1051 or later.
            TimeNextCheckFor_MainthreadThings = IdleTime + 50;
            NvAPI_Check3DVision_Status();
            OpenVR_PollEvents();
            // Effects compile on this (the main) thread for the device in use,
            // and so do those other threads asked for (the video frames'
            // effect among them).
            if (TZRL_ShaderRendering_Effect_Manager* effects = RendererEffectManager(this))
                effects->IdleAction(IdleTime);
        }
        // 6.
        const bool outputEnabled = OutputEnabledHook ? OutputEnabledHook() : true;
        if (IdleTime > TimeNextCheckFor_WaitForOldDevicesToRelease) {
            TimeNextCheckFor_WaitForOldDevicesToRelease = IdleTime + 1000;
            // Nothing about the device is touched before the hold-off has ended, while output is
            // off or blocked, or while an old device is still waiting for release. The next look
            // comes a second later.
            if (static_cast<int64_t>(RendererTime_LastPass_IdleAction) >= FNextTimeAllowedToInitialize &&
                outputEnabled && !FRenderingBlocked && WaitForOldDevicesToRelease(0)) {
                const bool buttonHeld = PrimaryMouseButtonHeldHook && PrimaryMouseButtonHeldHook();
                const bool appMinimized = ApplicationMinimizedHook && ApplicationMinimizedHook();
                const auto window = RenderWindow();
                const bool windowMinimized = window && window->Minimized();
                // a. A pending request.
                if (FNeedsTo_Initialize) {
                    // While the window manager is still to restore the window, its place and size
                    // may yet change, so the initialisation waits. When a project is loading, this
                    // wait is dropped.
                    const bool restorePending = WindowManagerRestorePendingHook && WindowManagerRestorePendingHook() &&
                                                !(IsProjectLoadingHook && IsProjectLoadingHook());
                    // The request stays pending until the window is visible, not minimised and no
                    // mouse button is held; it isn't thrown away.
                    if (!restorePending && !buttonHeld && window && window->Visible() && !appMinimized &&
                        !windowMinimized) {
                        Renderer_Initialize();
                        // Keeps a hold-off set during the run and adds a short one only if none is
                        // in force. For a pass at 10000, a stored 12000 stays, while an old 9000
                        // becomes 10250.
                        if (static_cast<int64_t>(RendererTime_LastPass_IdleAction) >= FNextTimeAllowedToInitialize) {
                            std::lock_guard<std::mutex> lock(FReInitLock);
                            FNextTimeAllowedToInitialize =
                                static_cast<int64_t>(RendererTime_LastPass_IdleAction) + 250;
                        }
                    }
                }
                // b.
                if (PresentationWatchdogHook)
                    PresentationWatchdogHook(QStringLiteral("IdleAction: "));
                // c.
                if (D3D_DeviceIfReady()) {
                    const auto now = static_cast<uint32_t>(FClock->NowMS());
                    const uint32_t releaseAt = ReleaseDeviceTimeAfterMinimize;
                    if (appMinimized || windowMinimized) {
                        // A time of 0 means that no release is planned. The time is set to 0
                        // before the request is filed, so one spell of being minimised leads to
                        // one release.
                        if (releaseAt != 0 && now >= releaseAt && ActuallyUsingD3DMultiheadMode()) {
                            ReleaseDeviceTimeAfterMinimize = 0;
                            ForceReInitialize(QStringLiteral(
                                "IdleAction: Releasing device after renderwindow was minimized..."));
                        }
                    } else {
                        // Only a device that cannot outlive a minimised window
                        // is let go after a while.
                        ReleaseDeviceTimeAfterMinimize = FRenderAPI == rAPI_Direct3D9_Ex ? 0u : now + 5000;
                        // Size and monitor are watched only in windowed output and only for the
                        // window the device was built with.
                        if (!FNeedsTo_Initialize && !FRenderFullscreen && window &&
                            window->Handle() == FRenderWindowHandle) {
                            // A held button usually means that the window is being dragged to a
                            // new size, and rebuilding at each step would be wasteful. With a
                            // desktop-sized buffer the check runs even then, since a window that
                            // fits needs only a new viewport.
                            if (!FUseIndependantBackbufferSize && (!buttonHeld || FUseFullDesktopSizedBackbuffer)) {
                                const QSize client = window->ClientSize();
                                if (client.width() != FRenderWindowClientWidth ||
                                    client.height() != FRenderWindowClientHeight) {
                                    const D3DPRESENT_PARAMETERS* p = FUsed_PresentParameters;
                                    if (FUseFullDesktopSizedBackbuffer && p &&
                                        client.width() <= static_cast<int32_t>(p->BackBufferWidth) &&
                                        client.height() <= static_cast<int32_t>(p->BackBufferHeight)) {
                                        SetNeedsAdjustGlobalViewPort(true);
                                    } else {
                                        ForceReInitialize(QStringLiteral("IdleAction: Windowsize changed"));
                                    }
                                }
                            }
                            if (!FNeedsTo_Initialize && FAutoSelect_Adapter && !buttonHeld) {
                                const int32_t monitor = MonitorOfRenderWindow();
                                // A result of -1 means that there is no window and doesn't count
                                // as a change. The stored value was set by the last
                                // initialisation, so the request is made only when the window's
                                // centre has moved to another screen.
                                if (monitor >= 0 && monitor != FRenderWindowMonitorHandle)
                                    ForceReInitialize(QStringLiteral("IdleAction: Monitor (handle) changed"));
                            }
                        }
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_D3D_Renderer.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
    FIdleActionRunning = false;
}

} // namespace marlith
