#pragma once

// TZRL_D3D_Renderer: the real-time renderer. One object owns the render
// device of the output, the threads that draw and load, the managers around
// them and the locks and events through which the rest of the program talks
// to it. The scene manager creates exactly one at start-up; RendererInstance
// names it for code without a renderer at hand.
//
// The renderer is split over several files by feature: this object with its
// construction, teardown and complete lock (ZRL_D3D_Renderer.cpp), the
// settings (…_Settings.cpp), the waits, events and locks (…_Waits.cpp).

#include "core/ProgramHooks.h"
#include "core/PublishedHook.h"
#include "platform/gl/RenderDevice.h"
#include "render/frame/ZRL_RenderPrepareHelperPool.h"
#include "render/devices/ZRL_D3D_OutputDevice.h"
#include "render/devices/ZRL_D3D_Renderer_Adapters.h"
#include "render/devices/ZRL_D3D_Renderer_FormatChoice.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RenderWindow.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"
#include "render/frame/ZRL_FrameFences.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_D3D_RenderTimerThread;
class TZRL_D3D_ObjectLoaderThread;
class TZRL_PermanentObjectsManager;
class TZRL_TransferImageSource;
class TZRL_D3D_Object;
class TKTR_OpenVR_Manager;
class TZRLDepthTextureHackObject;

// A counted reference to the living renderer: while one is held, the
// renderer's teardown waits (bounded) before it frees anything. Empty before
// the renderer is made and once its teardown has begun.
class TZRL_RendererRef {
public:
    TZRL_RendererRef() = default;
    explicit TZRL_RendererRef(TZRL_D3D_Renderer* Renderer);
    TZRL_RendererRef(const TZRL_RendererRef& Other);
    TZRL_RendererRef& operator=(const TZRL_RendererRef& Other);
    ~TZRL_RendererRef();
    TZRL_D3D_Renderer* get() const { return FRenderer; }
    TZRL_D3D_Renderer* operator->() const { return FRenderer; }
    TZRL_D3D_Renderer& operator*() const { return *FRenderer; }
    explicit operator bool() const { return FRenderer != nullptr; }
    void reset();

private:
    TZRL_D3D_Renderer* FRenderer = nullptr;
};

// The living renderer. Read it through RendererInstance(); the renderer sets
// it itself.
TZRL_RendererRef RendererInstance();
// Reads the renderer's play position, frame number and lowest frame rate
// for a log line; false when no renderer lives. Safe while the renderer is
// being freed on another thread.
bool RendererLogTagValues(int64_t& PlayPositionMS, int64_t& FrameNr, float& MinFPS);

// Base of the owned objects of other subsystems (preset, warp and soft-edge
// managers, effects, overlay font, VR, video engine): the renderer only
// creates and frees them.
class TZRL_RendererComponent {
public:
    virtual ~TZRL_RendererComponent() = default;
};

// How the renderer makes the objects it owns. The subsystems that provide
// them install their factories at start-up; an empty factory leaves the
// object out (and the renderer goes on without it). The threads, the
// resource manager and the permanent objects manager default to the
// renderer's own classes.
struct TZRL_RendererComponentFactories {
    using TComponentFactory = std::function<std::unique_ptr<TZRL_RendererComponent>(TZRL_D3D_Renderer*)>;
    std::function<std::unique_ptr<TZRL_D3D_ResourceManager>(TZRL_D3D_Renderer*)> ResourceManager;
    std::function<std::unique_ptr<TZRL_D3D_ObjectLoaderThread>(TZRL_D3D_Renderer*)> ObjectLoader;
    std::function<std::unique_ptr<TZRL_D3D_RenderTimerThread>(TZRL_D3D_Renderer*)> RenderThread;
    TComponentFactory OverlayFont;
    TComponentFactory PresetManager;
    TComponentFactory WarpManager;
    TComponentFactory SoftedgeMaskManager;
    TComponentFactory EffectManager;
    TComponentFactory RendertargetsToClearList;
    TComponentFactory OpenVRManager;
    TComponentFactory VideoEngine;
    std::function<std::unique_ptr<TZRL_PermanentObjectsManager>(TZRL_D3D_Renderer*)> PermanentObjectsManager;
};
void SetRendererComponentFactories(TZRL_RendererComponentFactories Factories);
TZRL_RendererComponentFactories RendererComponentFactories();
// The defaults of the renderer's own objects.
TZRL_RendererComponentFactories DefaultRendererComponentFactories();

// A video player that paces the renderer. The renderer only lists the
// players; the video engine's player derives from this base.
class TZRL_VideoPlayer {
public:
    virtual ~TZRL_VideoPlayer() = default;
};
class TZRL_D3D_RendererPresentThread;

// A speed ramp of the interactive camera input: the speed V follows the
// target VDestination (limited to +-VMax) within the ramp times (ms); the
// target falls back to 0 after ZeitBisZurDeAktivierung ms (0 or less: never).
struct TZRLInputController {
    float VDestination = 0.0f;
    float VMax = 0.0f;
    float V = 0.0f;
    int32_t AnpassungsDauerBeschleunigung = 1;
    int32_t AnpassungsDauerVerzoegerung = 1;
    int32_t BisherigeDauer_Aktion = 0;
    int32_t ZeitBisZurDeAktivierung = 0;
};

class TZRL_ShaderRendering_EffectTechnique;

// What a warp draws with: the head texture lies on stage 0 and the colour
// pass is active; DrawMesh draws pre-transformed vertices (pixels of the
// bound target, texture coordinates into the head texture) through it.
class TZRL_WarpDrawContext {
public:
    virtual ~TZRL_WarpDrawContext() = default;
    virtual HRESULT DrawMesh(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const TD3DTLVertex* Vertices) = 0;
    // The head's place in the back buffer.
    virtual gl::TViewport HeadViewport() const = 0;
    // The head's information layer (nil when it holds nothing): grey 0x7F
    // with alpha 0 where empty, for the warp to add over its picture.
    virtual gl::TTextureHandle InformationLayer() const = 0;
    // The head texture holds the head's picture enlarged by this many pixels
    // on every side; its size in pixels. A warp widens its mesh by the same
    // margin so that its picture matches the plain quad's.
    virtual int32_t ViewportOffsetPixels() const { return 0; }
    virtual QSize ViewportTextureSize() const { return {}; }
};

// One warp configuration as the post-processing uses it.
class TZRL_WarpView {
public:
    virtual ~TZRL_WarpView() = default;
    virtual bool UseDepthBuffer() const = 0;
    virtual HRESULT Render(TZRL_WarpDrawContext& Context, int32_t HeadIndex, int32_t Flag) = 0;
};

// The warp and soft-edge mask managers of the multi-head presentation as
// the post-processing reads them.
class TZRL_WarpAndMaskSource {
public:
    virtual ~TZRL_WarpAndMaskSource() = default;
    virtual bool WarpEnabledForHead(int32_t HeadIndex) = 0;
    virtual bool GlobalWarpEnabled() { return false; }
    virtual QString GlobalWarpName() { return {}; }
    // Nil when no warp has that name.
    virtual TZRL_WarpView* GetWarpByName(const QString& Name) = 0;
    // The mask texture of one edge of a head (nil: none).
    virtual gl::TTextureHandle GetSoftedgeMaskTexture(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) = 0;
    // Frees the mask textures (the renderer releases all its device
    // resources); the next read makes them again.
    virtual void ResetSoftedgeMasks() {}
};
struct TQuovanta_CompleteObjectDeviceStatus;

class TZRL_D3D_Renderer {
public:
    static constexpr const char* HookOwner = "TZRL_D3D_Renderer";
    // Builds the renderer in its fixed order; Clock (optional) replaces the
    // program clock for every time and wait of the renderer.
    explicit TZRL_D3D_Renderer(PQuovanta_CompleteGlobalDeviceStatus aGlobal_Status,
                               TZRLClock* Clock = nullptr);
    // Tears everything down in its fixed order, logging each step.
    ~TZRL_D3D_Renderer();
    TZRL_D3D_Renderer(const TZRL_D3D_Renderer&) = delete;
    TZRL_D3D_Renderer& operator=(const TZRL_D3D_Renderer&) = delete;

    TZRLClock& Clock() { return *FClock; }
    // Starts the frame and loader threads (the constructor does when the
    // renderer runs on the program clock); stops and joins them.
    void StartThreads();
    void StopThreads();

    // The render device in use (nil until device initialisation made one).
    std::shared_ptr<gl::TRenderDevice> RenderDevice() const;
    // Hands the renderer the device that initialisation made (or nil).
    void SetRenderDevice(std::shared_ptr<gl::TRenderDevice> Device);

    // Hook of the scene manager when its own start-up is complete.
    void Finished_Initialization() {}

    // ---- Complete lock ------------------------------------------------------
    // True when both threads parked and the program's exclusive access was
    // granted; every enter is left again, also a refused one.
    bool EnterCriticalSection_Complete();
    void LeaveCriticalSection_Complete();

    // ---- Device initialisation (ZRL_D3D_Renderer_Initialize.cpp) ------------------
    // Brings the output from no device, or a device with outdated settings,
    // to a device ready for the frame loop (main thread). In enumeration
    // mode it only fills the adapter, mode and format lists.
    bool Renderer_Initialize();
    // The main thread's idle pass (IdleTime 4294967295: take the clock).
    void IdleAction(uint32_t IdleTime = 4294967295u);
    // Drops parked devices nobody else holds (or that waited long enough);
    // true when the list is empty or the wait ended.
    bool WaitForOldDevicesToRelease(uint32_t WaitTime);
    // The window the output is drawn into, and the maker of head windows.
    void SetRenderWindow(std::shared_ptr<TZRL_RenderWindow> Window);
    std::shared_ptr<TZRL_RenderWindow> RenderWindow() const;
    TZRL_RenderWindowFactory HelperWindowFactory;
    // Makes the render device (the output's main object); the default makes
    // an OpenGL 4.5 core device.
    using TRenderDeviceFactory = std::function<std::shared_ptr<gl::TRenderDevice>(QString& ErrorText)>;
    TRenderDeviceFactory RenderDeviceFactory;
    // The output device in use (counted; nil without one), and handing one
    // over (initialisation does; nil drops the renderer's reference).
    std::shared_ptr<TZRL_OutputDevice> OutputDevice() const;
    void SetOutputDevice(std::shared_ptr<TZRL_OutputDevice> Device);
    int32_t OldDevicesCount() const { return static_cast<int32_t>(FOldD3D_Devices.size()); }
    // The render window's client size changed (stored then); recomputes the
    // back-buffer rectangle and asks for what the change needs.
    bool CheckBackbufferSize();
    // Sets the back-buffer viewport and publishes its size (render thread).
    void SetBackbufferViewport(const gl::TViewport& Viewport) {
        FViewPortBackBuffer = Viewport;
        FBackbufferViewportSize.store((uint64_t(Viewport.Width) << 32) | uint64_t(Viewport.Height));
    }
    // The back-buffer viewport's size as SetBackbufferViewport last published
    // it, for other threads (the loader, the editors): FViewPortBackBuffer
    // itself belongs to the render thread.
    QSize BackbufferViewportSize() const {
        const uint64_t packed = FBackbufferViewportSize.load();
        return QSize(static_cast<int>(static_cast<uint32_t>(packed >> 32)),
                     static_cast<int>(static_cast<uint32_t>(packed)));
    }

    // ---- Adapter, mode and device queries (ZRL_D3D_Renderer_Queries.cpp) ------------
    int32_t SupportedAdaptersCount() const { return static_cast<int32_t>(FSupportedAdapters.size()); }
    // A copy of adapter Index; Result stays as it was outside the list.
    void GetSupportedAdapters(int32_t Index, TZRL_DirectX_AdapterDescription& Result) const;
    D3DDISPLAYMODE GetSupportedFullscreenModes(int32_t Index) const;
    int32_t FullscreenModesCount() const;
    D3DFORMAT GetSupportedFullscreenFormats(int32_t Index) const;
    D3DFORMAT GetSupportedZBufferFormats(int32_t Index) const;
    TZRL_D3DMultiSamplingType GetSupportedMultiSamplingTypes(int32_t Index) const;
    const TZRL_DXGIAdapterInfos* GetDXGI_AdapterInfos(int32_t Index) const;
    int32_t GetDXGI_AdapterCount() const { return static_cast<int32_t>(FDXGI_AdapterInfos.size()); }
    int32_t GetDXGI_FormatCount() const { return static_cast<int32_t>(FDXGI_FormatList.size()); }
    uint32_t GetDXGI_FormatList(int32_t Index) const;
    bool D3D9_DeviceIfReady() const;
    bool D3D11_DeviceIfReady() const { return false; }
    bool ActuallyUsingMultiheadMode() const;
    bool ActuallyUsingD3DMultiheadMode() const;
    QRect RenderingScreenDesktopRect() const;
    float Actual_RefreshIntervall_Display() const { return FCurrentRefreshIntervall.load(); }
    bool MouseInRenderScreen(const QPoint& MausPos) const;
    bool ShowMouseCursor() { return false; }
    void DeviceInfos() {}
    bool SetFullscreenModeFromDescription(const QString& Descr);
    static bool Multibuffer_PresetIndexToValues(int32_t Index, int64_t& TotalLength, int64_t& PositionOffset);
    static void Multibuffer_PresetListToStrings(QStringList& List);
    // Stereo through the driver's stereo layer (none on this platform).
    void NvAPI_Check3DVision_Status();
    void Stereo3D_UpdateActiveValues();
    void Stereo3D_ForceUpdate_ActiveValues() { FStereo3D_ForceUpdate_ActiveValues = true; }
    // Display texts of adapters and modes.
    QString GetAdaptersDescription(int32_t Index) const;
    QString GetFullscreenModesDescription(int32_t Index, bool ShowIndex, bool ShowFormat, bool ShowHz,
                                          int32_t HeadIndex) const;
    void Apply_FullscreenWidthHeight_FromIndex(int32_t Index);
    float GetAspectRatio_Monitor() const;
    bool GetFreezeScreenActuallyIsON() const;
    // Format checks on the used adapter.
    bool IsSupportedFormatCheck(D3DFORMAT aFormat, uint32_t aUsage, D3DRESOURCETYPE aResourceType) const;
    bool IsConvertableTextureFormat(D3DFORMAT aSourceTextureFormat, D3DFORMAT aDestTextureFormat) const;

    // ---- Pacing requests of video players -----------------------------------
    bool SlowDownRendering(uint32_t& CheckTime, float FrameTimeDeltaAverage, float FrameTimeDeltaSoll);
    bool SlowSpeedRendering_WaitForBREAK(int64_t WaitingTimeMS);
    void SlowSpeedRendering_Break();
    bool WaitForObjectLoader_Idle(bool ResetAndStartLoader, uint32_t Time);

    // ---- Referenced render objects --------------------------------------------
    void AddReferencedObject(TZRL_D3D_Object* aObject);
    void RemoveReferencedObject(TZRL_D3D_Object* aObject);
    int32_t GetReferencedObjectCount() const;
    TZRL_D3D_Object* GetReferencedObject(int32_t Index) const;
    // The object loader works on one listed object at a time outside the
    // list's lock; the object it holds is not freed by another thread until
    // it lets go. Hold by index, or a pointer taken earlier if it is still
    // listed (nullptr / false: not listed).
    TZRL_D3D_Object* HoldReferencedObject(int32_t Index);
    bool HoldReferencedObject(TZRL_D3D_Object* aObject);
    void LetGoOfHeldObject();
    // Takes the object off the list so that the loader cannot pick it up
    // again; false (and still listed) while the loader holds it on another
    // thread. An owner that may skip the object for now asks this.
    bool WithdrawReferencedObject(TZRL_D3D_Object* aObject);
    // The same for an object being destroyed: waits until the loader lets go.
    void WithdrawReferencedObjectAndWait(TZRL_D3D_Object* aObject);

    // ---- Format and display-mode checks -----------------------------------------
    bool FormatCheck(D3DFORMAT aFormat, D3DRESOURCETYPE aResourceType, uint32_t aUsage) const;
    D3DFORMAT FindSupportedFormat(D3DFORMAT aFormat, uint32_t aUsage, D3DRESOURCETYPE aResourceType,
                                  const TZRL_D3DFORMAT_ARRAY& Alternatives) const;
    static bool FormatSupported(D3DFORMAT aFormat, const TZRL_D3DFORMAT_ARRAY& SuppportedFormats);
    bool SelectNearestFullscreenMode();
    HRESULT FlushAndWaitForGPU_Begin() { return S_FALSE; }
    HRESULT FlushAndWaitForGPU_End(int64_t MaxWaitingTime) {
        (void)MaxWaitingTime;
        return S_FALSE;
    }

    // ---- Re-initialisation requests and reset ----------------------------------
    // Files a request for the main thread's idle pass to rebuild the device;
    // true when this call registered it (false while one is pending).
    bool ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice = false,
                           bool DoReleaseObject = false, bool DoUnloadLibs = false,
                           uint32_t TimeToWaitUntilReInit = 0);
    void MarkNeedsTo_Initialize(bool Value);
    // Releases the device and what hangs on it (main thread).
    HRESULT Renderer_Reset(bool Release3DDevice, bool Release3DObject, bool UnloadLibrary, bool ResetDevice);

    // ---- Device access ----------------------------------------------------------
    bool D3D_DeviceIfReady() const;
    bool D3D_DeviceIfAny() const;
    bool Renderer_Initialized() const { return FRenderer_Initialized.load(); }
    bool NeedsTo_Initialize() const { return FNeedsTo_Initialize.load(); }
    bool NeedsTo_ReleaseDevice() const;
    bool NeedsTo_ReleaseObject() const;
    bool NeedsTo_UnloadLibs() const;
    int64_t NextTimeAllowedToInitialize() const { return FNextTimeAllowedToInitialize.load(); }
    void SetNextTimeAllowedToInitialize(int64_t Value) { FNextTimeAllowedToInitialize.store(Value); }

    // ---- Resource hand-back (resource manager) ----------------------------------
    void ReleaseSurface(const gl::TSurfaceRef& Surface, bool Lockable, bool Discard);
    void ReleaseTexture(gl::TTextureHandle Texture, uint32_t FreeDelayMS);

    // ---- Resource wrappers and clears (ZRL_D3D_Renderer_Resources.cpp) -------------
    // Creation through the resource manager: its result, the resource nil on
    // failure.
    HRESULT CreateNewRenderTarget(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                  TZRL_Renderer_Surface& NewSurface, bool Lockable,
                                  D3DMULTISAMPLE_TYPE Multisampletype, uint32_t MultisampleQuality);
    HRESULT CreateNewOffscreenPlainSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format, D3DPOOL Pool,
                                           TZRL_Renderer_Surface& NewSurface);
    HRESULT CreateNewDepthStencilSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                         D3DMULTISAMPLE_TYPE MultiSample, uint32_t MultisampleQuality, bool Discard,
                                         TZRL_Renderer_DepthStencilSurface& ppSurface);
    HRESULT CreateNewTexture(gl::TTextureHandle& aTexture, const D3DSURFACE_DESC& Descr, int32_t MipLevels,
                             bool SearchReserved);
    HRESULT CreateNewVertexBuffer(uint32_t Length, uint32_t Usage, uint32_t FVF, D3DPOOL Pool,
                                  gl::TBufferHandle& ppVertexBuffer);
    HRESULT CreateNewIndexBuffer(uint32_t Length, uint32_t Usage, D3DFORMAT Format, D3DPOOL Pool,
                                 gl::TBufferHandle& ppIndexBuffer);
    // Releases: the caller's reference is cleared in every case.
    void ReleaseVertexbuffer(gl::TBufferHandle& ppVertexBuffer, uint32_t FreeDelay);
    void ReleaseIndexbuffer(gl::TBufferHandle& ppIndexBuffer, uint32_t FreeDelay);
    // Has every queued release done now; how many were still queued after.
    int32_t ReleaseAllToReleaseNOW();
    HRESULT LockVertexBuffer(gl::TBufferHandle AVertexBuffer, void** lplpData, uint32_t LockFlags,
                             uint32_t OffsetToLock_Bytes, uint32_t SizeToLock_Bytes);
    // Binds the target and depth buffer on the calling thread's context and
    // notes SourceText in the frame's info strings.
    HRESULT SetRendertargetAndDepthStencilBuffer(const TZRL_Renderer_Surface& NewRendertarget,
                                                 const TZRL_Renderer_DepthStencilSurface* NewDepthStencilBuffer,
                                                 const QString& SourceText, gl::TRenderDevice* DeviceToUse = nullptr);
    // Clears the target (Color) and the depth buffer (Z; stencil 0 for
    // formats with stencil).
    HRESULT ClearRenderTarget(const TZRL_Renderer_Surface& NewRendertarget, D3DCOLOR Color,
                              const TZRL_Renderer_DepthStencilSurface* NewDepthStencilBuffer, float Z,
                              bool SaveAndRestore, gl::TRenderDevice* DeviceToUse = nullptr);
    // The viewport outline of the other API's branch; E_FAIL here.
    HRESULT ClearViewportRect(const D3DCOLORVALUE& ClearColor);
    // Whether the calling thread holds the resource-access lock.
    bool HoldsResourceAccessLock() const;
    // The texture format of an image source with that alpha computation:
    // the bump formats for the two bump methods, the RGB format for RGB
    // without alpha, the ARGB format otherwise (the compressed ones when
    // UseTextureCompression); 0 before initialisation chose them.
    D3DFORMAT AlphaCalcMethodToD3DFormat(TAlphaCalcMethod AlphaCalcMethod, bool UseTextureCompression) const;
    // Reserved textures and surfaces are switched off: every resource comes
    // from the resource manager.
    int32_t AddReservedTextureOrSurfaceDesc(const D3DSURFACE_DESC&) { return 0; }
    gl::TSurfaceRef GetReservedSurface(const D3DSURFACE_DESC&) { return {}; }
    gl::TTextureHandle GetReservedTexture(const D3DSURFACE_DESC&) { return {}; }
    bool ReleaseReservedSurface(gl::TSurfaceRef&, bool) { return false; }
    bool ReleaseReservedTexture(gl::TTextureHandle&, bool) { return false; }
    bool AllocateAllReservedTextureOrSurfaces() { return true; }

    // ---- Surface data transfer (ZRL_D3D_Renderer_Transfer.cpp) ----------------------
    // Copies the image area from (XPosSource, YPosSource) into the surface
    // from (XPosDest, YPosDest) in blocks, then clears the margins the image
    // does not cover; the destination record is released and empty after.
    bool TransferSurfaceData(TZRL_Renderer_Surface& DestSurface, const TZRL_TransferImageSource* SourceBM,
                             int32_t XPosSource, int32_t YPosSource, int32_t MipLevel, int32_t XPosDest,
                             int32_t YPosDest, bool AllowClearing);
    // The level MipLevel + 1 of the texture, and with TransferMipMaps the
    // levels after it.
    bool TransferSurfaceData(gl::TTextureHandle DestTexture, const TZRL_TransferImageSource* SourceBM,
                             bool TransferMipMaps, int32_t XPosSource, int32_t YPosSource, int32_t MipLevel,
                             int32_t XPosDest, int32_t YPosDest, bool AllowClearing);
    // Sets a rectangle of the target (nil: all of it) to zero in place.
    void ClearSurfaceRect(const TZRL_Renderer_Surface& Target, const gl::TRect* Rect, const D3DSURFACE_DESC* Desc,
                          gl::TRenderDevice* DeviceToUse = nullptr);
    void CopyMemoryToVRAM(void* Destination, const void* Source, uint32_t Length);
    HRESULT CopyVertexbufferToVRAM(gl::TBufferHandle Destination, gl::TBufferHandle Source, uint32_t Length,
                                   bool AddToLogOnSucceeded_LoadObject);
    // A busy destination lock is retried this often, 100 ms apart.
    static constexpr int CopyVertexbufferBusyRetries = 50;

    // ---- Settings (ZRL_D3D_Renderer_Settings.cpp) ----------------------------------
    TZRL_RenderAPI RenderAPI() const { return FRenderAPI.load(); }
    void SetRenderAPI(int Value);
    bool RenderAPI_IsD3D9() const { return FRenderAPI_IsD3D9.load(); }
    bool RenderAPI_IsD3D11() const { return FRenderAPI_IsD3D11.load(); }
    int32_t Used_AdapterIndex() const { return FUsed_AdapterIndex_Soll.load(); }
    int32_t Actual_AdapterIndex() const { return FUsed_AdapterIndex.load(); }
    void SetUsed_AdapterIndex(int32_t Value);
    void SetUsed_FullscreenMode_Width(uint32_t Value);
    void SetUsed_FullscreenMode_Height(uint32_t Value);
    void SetUsed_FullscreenMode_RefreshRate(uint32_t Value);
    void SetUsed_FullscreenMode_Format(D3DFORMAT Value);
    void SetChangeFullscreenRefreshRate(bool Value);
    void SetUsed_ZBufferFormat(D3DFORMAT Value);
    void SetUsed_MultisamplingType(D3DMULTISAMPLE_TYPE Value);
    void SetUsed_MultisamplingQuality(uint32_t Value);
    void SetVSync(bool Value);
    void SetTriplebuffering(bool Value);
    void SetWFG_WaitForGPU(bool Value);
    void SetUseD3DMultiheadMode(bool Value);
    void SetUseMultiheadMode(bool Value);
    void SetWindowedMultihead(bool Value);
    void SetDirect3DEx_UseOverlay(bool Value);
    void SetUseDisableDriverManagementEx(bool Value);
    void SetForceSoftwareVertexProcessing(bool Value);
    void SetClipOutputToDevice(bool Value);
    void SetDXGI_AdapterToUse(int32_t Value);
    void SetDXGI_AdapterOuputToUse(int32_t Value);
    void SetDXGI_AdapterOuputFormatModeToUse(int32_t Value);
    void SetDXGI_FormatToUse(int32_t Value);
    void SetTextureFormat_Wanted_ARGB(D3DFORMAT Value);
    void SetTextureFormat_Wanted_ARGB_Compressed(D3DFORMAT Value);
    void SetTextureFormat_Wanted_RGB(D3DFORMAT Value);
    void SetTextureFormat_Wanted_RGB_Compressed(D3DFORMAT Value);
    void SetTextureFormat_Wanted_BumpMapping(D3DFORMAT Value);
    void SetTextureFormat_Wanted_BumpMappingLuminance(D3DFORMAT Value);
    void SetTextureFormat_Wanted_RenderTargets(D3DFORMAT Value);
    void SetTransferTexture_BlockSize(int32_t Value);
    void SetUseFullDesktopSizedBackbuffer(bool Value);
    bool GetUseIndependantBackbufferSize() const { return FUseIndependantBackbufferSize.load(); }
    void SetUseIndependantBackbufferSize(bool Value);
    void SetIndependantBackbufferWidth(int32_t Value);
    void SetIndependantBackbufferHeight(int32_t Value);
    void SetBackbuffer_PostProcessing_Enabled(bool Value);
    void SetUsed_DrawBackbufferTextureBufferFormat(D3DFORMAT Value);
    float AspectRatio_Screen() const { return FAspectRatio_Screen.load(); }
    float AspectRatio_World() const { return FAspectRatio_World.load(); }
    bool AutoCalcAspectRatio() const { return FAutoCalcAspectRatio.load(); }
    bool ExpandView() const { return FExpandView.load(); }
    void SetAspectRatio_Screen(float Value);
    void SetAspectRatio_World(float Value);
    void SetAutoCalcAspectRatio(bool Value);
    void SetStretchOutput(bool Value);
    void SetExpandView(bool Value);
    void SetNeedsCameraAndViewUpdate(bool Value);
    void SetUseShaders(bool Value);
    void SetFullScreen(bool Value);
    bool FullScreen() const { return FRenderFullscreen.load(); }
    void SetNeedsAdjustGlobalViewPort(bool Value) { FNeedsAdjustGlobalViewPort.store(Value); }
    bool NeedsAdjustGlobalViewPort() const { return FNeedsAdjustGlobalViewPort.load(); }
    void SetRenderFPS_Limit(int32_t Value);
    int32_t RenderFPS_LimitIntervall() const { return FRenderFPS_LimitIntervall.load(); }
    void SetRenderFPS_LimitEnabled(bool Value) { FRenderFPSLimitEnabled.store(Value); }
    void SetStoppedModeFPS(int32_t Value);
    void SetRenderSleepTime_MaxWFG(int32_t Value);
    void SetSyncToRasterStatus(bool Value) { FSyncToRasterStatus.store(Value); }
    void SetRenderPriority(TThreadPriority Value);
    void SetObjectLoaderPriority(TThreadPriority Value) { FObjectLoaderPriority.store(Value); }
    void SetVideo_FPSLimiter_Enabled(bool Value) { FVideo_FPSLimiter_Enabled.store(Value); }
    void SetVideo_FPSLimiter_FPS(int32_t Value);
    void SetVideo_AutoSyncToVideo_RenderTime(int32_t Value);
    void SetVideo_AutoSyncToVideo_CPUUsagePercent(int32_t Value);
    void SetVideo_AutoSyncToVideo_NumVideos(int32_t Value);
    void SetUseTextureCaching(bool Value) { FUseTextureCaching.store(Value); }
    void SetHideCursor(bool Value) { FHideCursor.store(Value); }
    void SetPickActualAddress(int32_t Value) { FPickActualAddress.store(Value); }
    void SetBrightness_FullScreen(int32_t Value);
    void SetNeedsUpdate_Brightness_FullScreen(bool Value);
    // The gamma ramp the fullscreen brightness gives (red, green, blue).
    std::array<std::array<uint16_t, 256>, 3> FullscreenGammaRamp() const;
    void SetBlendOutScreen(bool Value);
    // A show server's preview of its own screen: the black and the freeze
    // screen still run (the clients show them), this output does not.
    void SetLocalScreenPreviewMode(bool Value) {
        // A black screen that holds fades to what this output now shows.
        if (FLocalScreenPreviewMode.exchange(Value) != Value)
            FBlendOutScreenToggled = true;
    }
    void SetBlendOutDurationDefault(int32_t Value);
    void SetBlendOutDurationActual(int32_t Value);
    bool Renderer_TimerEnabled() const;
    // Switching off waits up to 10 s for the frame thread to stop drawing;
    // false when it did not.
    bool SetRenderer_TimerEnabled(bool Value);
    void SetBackgroundColor(const D3DCOLORVALUE& Value);
    D3DCOLORVALUE BackgroundColor() const;
    // Recomputes whether a re-initialisation or only a viewport adjustment is
    // needed after a change of the independent back-buffer settings.
    bool CheckForReInitOrAdjust();

    // ---- Waits, events and locks (ZRL_D3D_Renderer_Waits.cpp) ---------------------
    bool EnterCriticalSection_Rendering(int64_t TimeOut);
    void LeaveCriticalSection_Rendering();
    bool EnterCriticalSection_IsFrameProcessing(int64_t TimeOut);
    void LeaveCriticalSection_IsFrameProcessing();
    void EnterCriticalSection_DXResourceAccessSerialization(bool KeepCS, bool DoWaits);
    void LeaveCriticalSection_DXResourceAccessSerialization(bool KeepCS);
    bool WaitForIdleEvent() { return WaitForIdleEvent(100, false); }
    bool WaitForIdleEvent(int64_t TimeOut, bool WaitForPresentDone);
    bool WaitForAdapterIdleEvent(int64_t TimeOut);
    bool WaitForBlockedEvent(int64_t TimeOut, bool ResetBefore);
    bool RenderingBlocked() const { return FRenderingBlocked.load(); }
    void SetRenderingBlocked(bool Value);
    bool WaitForNextFrameEvent(int64_t TimeOut);
    void WaitForNextFrameEvent_SetEv();
    bool Presenting() const;
    void SetPresenting(bool Value);
    bool WaitForPresenting(int64_t TimeOut);
    bool WaitForFinishedPresenting(int64_t TimeOut);
    bool WaitFor_UpdatedAndWaiting_Event() const { return FWaitFor_UpdatedAndWaiting_Event.load() > 0; }
    void SetWaitFor_UpdatedAndWaiting_Event(bool Value);
    void RendererUpdated();
    void WaitForRendererUpdated_Reset();
    bool WaitForRendererUpdated(int64_t TimeOut, bool DisableRenderTimerWhenReady);
    void IssueAdapterBusyQuery();
    bool PollAdapterBusyQuery(int64_t MaxWaitingTime, bool Flush);
    bool AnyObjectLoadingOrBusy(uint32_t WaitForLoaderTime, bool TrueAnyFalseOnlyIfFrameIncomplete);
    bool IsActuallyObjectLoading() const;
    void IncObjectsToDrawWhichAreNotLoadedYet() { FObjectsToDrawWhichAreNotLoadedYet.fetch_add(1); }
    bool UnloadAll() const { return ObjectLoaderUnloadObjects.load() != 0; }
    // Has the object loader unload every object once.
    void UnloadObjects();
    // Queues every loaded image with content for a full reload.
    void ReloadObjects();
    // The lock of the referenced-object list.
    TZRLCriticalSection& References_Lock() const { return References_CS; }
    void SetUnloadAll(bool Value);
    void VideoPlayerAdd(TZRL_VideoPlayer* aVideoPlayer);
    void VideoPlayerRemove(TZRL_VideoPlayer* aVideoPlayer);
    int32_t VideoPlaybackActive() const;
    QString CommandParameterString() const;
    void SetCommandParameterString(const QString& Value);
    QString LoadingTextureInfoStr() const;
    void SetLoadingTextureInfoStr(const QString& Value);
    void AddTextToFreeCameraInfos(const QString& TextToAdd);
    QString FreeCameraInfos() const;
    static void AddTextToInfoString(QString& aInfoString, const QString& TextToAdd);

    // ---- Frame support ---------------------------------------------------------------
    // Keeps the output window in front and on its monitor; true when it
    // moved the window. Every log line starts with LogPrefix.
    bool PresentationWatchdog(const QString& LogPrefix);
    // Sets the standard matrices (or their "_Additional" set) on the
    // technique's effect from the object's status, else from the device's
    // current transforms; with DoCommitChanges commits them.
    HRESULT CheckEffectTransformations(TZRL_ShaderRendering_EffectTechnique* UsedEffect, bool DoCommitChanges,
                                       const TQuovanta_CompleteObjectDeviceStatus* Used_Status,
                                       bool UseAdditionalSet);
    // AvailableTextureMemory and TexMemInfoDescr; false (0 and empty)
    // without an initialised renderer and device.
    bool UpdateTexMemInfos();
    // Marks the option tables' rows by the used adapter's capabilities.
    void CheckAvailableParamStrings();
    static void Init_InputController(TZRLInputController& Controller, float aVDestination, float aVMax,
                                     int32_t aAnpassungsDauerBeschleunigung, int32_t aAnpassungsDauerVerzoegerung,
                                     int32_t aZeitBisZurDeAktivierung);
    static void Init_InputController(TZRLInputController& Controller, float aVDestination);
    void Reset_AllInputControllers();
    // The movement for a step of TimeStep ms (0 for a step of 0).
    static float Update_InputController(TZRLInputController& Controller, int32_t TimeStep);
    // Calls aEvent with aSender on the calling thread when it is assigned.
    static void CallEvent_SyncronizedToRenderer(const std::function<void(void* Sender)>& aEvent, void* aSender);

    TZRLInputController PositionX_Input, PositionY_Input, PositionZ_Input, RotationX_Input, RotationY_Input,
        RotationZ_Input;
    QString TexMemInfoDescr;
    // The device's current transforms (used when no object status is given).
    TD3DMatrix FDeviceWorldMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        FDeviceViewMatrix{FDeviceWorldMatrix}, FDeviceProjectionMatrix{FDeviceWorldMatrix};
    // How long the watchdog's device-state check waits for the rendering
    // lock before it leaves the check to the next pass.
    int64_t FWatchdogLockWaitMS = 500;

    // The program around the output for the watchdog: a key held while the
    // program is active (Qt::Key values of Shift, Control, Alt, Escape);
    // the application is active; restores and activates the application;
    // the show is locked or this instance is a client of a show-network
    // server; a modal dialog is showing; the foreground window belongs to
    // the main thread; hides the mouse cursor over the output.
    THook<bool(int Key)> GetAsyncKeyStateIfActiveHook{HookOwner, "GetAsyncKeyStateIfActiveHook"};
    THook<bool()> ApplicationActiveHook{HookOwner, "ApplicationActiveHook"};
    THook<void()> RestoreApplicationHook{HookOwner, "RestoreApplicationHook"};
    THook<bool()> ShowLockedOrNetworkClientHook{HookOwner, "ShowLockedOrNetworkClientHook"};
    // Whether this computer is a show-network client that follows a server:
    // its freezes end on the server's command, not in the idle pass.
    THook<bool()> FollowsShowNetServerHook{HookOwner, "FollowsShowNetServerHook"};
    THook<bool()> ModalDialogShowingHook{HookOwner, "ModalDialogShowingHook"};
    THook<bool()> ForegroundWindowOfMainThreadHook{HookOwner, "ForegroundWindowOfMainThreadHook"};
    THook<void()> HideMouseCursorHook{HookOwner, "HideMouseCursorHook"};

    // ---- Hooks for what lies above the renderer ------------------------------------
    // The main thread's window-message pump used by the long waits (repaints
    // the windows when due); nothing by default.
    THook<void()> RefreshWindowsIfDueHook{HookOwner, "RefreshWindowsIfDueHook"};
    // Whether the operator holds Escape in the active program.
    THook<bool()> EscapeHeldHook{HookOwner, "EscapeHeldHook"};
    // Whether the media manager is loading a project; whether any video is
    // busy (recompute = true asks for a fresh answer).
    THook<bool()> IsProjectLoadingHook{HookOwner, "IsProjectLoadingHook"};
    THook<bool(bool Recompute)> AnyVideoBusyHook{HookOwner, "AnyVideoBusyHook"};
    // Replaces the device initialisation that the waits run while a request
    // is pending (empty: the renderer's own Renderer_Initialize).
    THook<void()> Renderer_InitializeHook{HookOwner, "Renderer_InitializeHook"};
    // The multi-head preset manager and warp manager: count a change of the
    // layout; whether head Index (-1: any) draws through a warp; recompute
    // the rendered preset.
    THook<void()> PresetManager_IncLastChangeTAGHook{HookOwner, "PresetManager_IncLastChangeTAGHook"};
    THook<bool(int32_t Index)> WarpEnabledForHeadHook{HookOwner, "WarpEnabledForHeadHook"};
    THook<void()> Preset_UpdateHook{HookOwner, "Preset_UpdateHook"};
    // The scene manager's reload of its objects (argument: update only).
    THook<void(bool ForceUpdateOnly)> ForceReloadObjectsHook{HookOwner, "ForceReloadObjectsHook"};
    // The owner of the output (the scene manager): whether its output is
    // on; whether the transport plays, and setting it to play (true) or to
    // pause (false).
    THook<bool()> OutputEnabledHook{HookOwner, "OutputEnabledHook"};
    THook<bool()> TransportPlayingHook{HookOwner, "TransportPlayingHook"};
    THook<void(bool Play)> SetTransportPlayingHook{HookOwner, "SetTransportPlayingHook"};
    // The program around the output: its main window has closed; the
    // application is minimised; the primary mouse button is held in the
    // active program; the window manager waits to restore the window
    // arrangement (and asking it to); the program's forms on the screens
    // the output covers are hidden for fullscreen output.
    THook<bool()> MainWindowClosedHook{HookOwner, "MainWindowClosedHook"};
    THook<bool()> ApplicationMinimizedHook{HookOwner, "ApplicationMinimizedHook"};
    THook<bool()> PrimaryMouseButtonHeldHook{HookOwner, "PrimaryMouseButtonHeldHook"};
    THook<bool()> WindowManagerRestorePendingHook{HookOwner, "WindowManagerRestorePendingHook"};
    THook<void()> RequestWindowManagerRestoreHook{HookOwner, "RequestWindowManagerRestoreHook"};
    THook<void()> HideFormsOnRenderedScreensHook{HookOwner, "HideFormsOnRenderedScreensHook"};
    // The stereo driver's start (status 0: ready; the default reports that
    // there is no stereo support).
    THook<int32_t()> StereoDriverInitializeHook{HookOwner, "StereoDriverInitializeHook"};
    // Loads the graphics library (true when loaded; the library is linked,
    // so the default answers true).
    THook<bool()> LoadRenderLibraryHook{HookOwner, "LoadRenderLibraryHook"};
    // The heads of the rendered multi-head preset (1 without one).
    THook<int32_t()> PresetHeadsHook{HookOwner, "PresetHeadsHook"};
    // Later stages of the set-up: a step of its own once the device is
    // ready, before the renderer sets up the effects and helper surfaces
    // (empty: none; the scene pass sets the fixed render states each
    // frame); a replacement of the head-viewport computation at the end of
    // the set-up and in the frame loop (empty: the renderer's own, which the
    // set-up leaves to the next frame); the presentation watchdog (prefix of
    // its log lines).
    THook<void()> DeviceSetupHook{HookOwner, "DeviceSetupHook"};
    THook<void()> AdjustGlobalViewPortHook{HookOwner, "AdjustGlobalViewPortHook"};
    THook<void(const QString& Prefix)> PresentationWatchdogHook{HookOwner, "PresentationWatchdogHook"};

    // ---- Frame loop (render/frame/ZRL_D3D_RenderTimerThread.cpp) -------------------
    // What the frame loop reads of the show: whether the media manager
    // exists, whether it is stopped, its play position (100 ns) and the
    // position of live clock 0 (100 ns). Without a hook: a running show at 0.
    // The object loader reads it from the renderer's construction on while
    // the owner installs it: it is published whole, and read through
    // FrameMediaState(), which calls the one it loaded.
    struct TZRL_FrameMediaState {
        bool Exists = true;
        bool Stopped = false;
        int64_t PlayPosition = 0;
        // How much later the show is when this frame is on screen (100-ns
        // units: the frame loop's latency at the playing rate; 0 while the
        // show stands): video frames are chosen for PlayPosition plus this.
        int64_t PresentationLead = 0;
        int64_t LiveClockPosition = 0;
        // "Synchronize to refreshrate": each frame begins one refresh period
        // plus this offset (µs) after the one before.
        bool RenderSleepTime_Always_ON = true;
        int32_t RenderSleepTime_Always = -1;
    };
    TPublishedHook<TZRL_FrameMediaState()> FrameMediaStateHook;
    TZRL_FrameMediaState FrameMediaState() const {
        const auto hook = FrameMediaStateHook.Load();
        return hook ? (*hook)() : TZRL_FrameMediaState{};
    }
    // While frames are rendered one by one for a file: the play position
    // they show, which the media state then reports instead of the show's
    // own (that one stays where it is, so the offline sound mix is not
    // moved); -1 when frames show the show's position.
    std::atomic<int64_t> FrameByFramePlayPosition{-1};
    // The video engine's per-frame work: render newly arrived frames (true
    // when done), clear its in-sync marks, recompute its busy flag.
    THook<bool(bool RepaintAll)> RenderNewVideoFramesHook{HookOwner, "RenderNewVideoFramesHook"};
    // Once for each device, on the frame thread just before a frame's video
    // work: the video engine draws its conversion programs once, hidden, so
    // that a driver building a program's code at its first draw (a
    // software rasteriser takes a tenth of a second and more for each)
    // does so while the program starts or a project opens, not at the first
    // frames of the first clip a show plays. True when done for this device;
    // false asks again at the next frame (the programs are not made yet).
    THook<bool()> RehearseFirstDrawsHook{HookOwner, "RehearseFirstDrawsHook"};
    // The device RehearseFirstDrawsHook was done for (frame thread only),
    // and how many devices it was done for (read by any thread).
    std::weak_ptr<gl::TRenderDevice> FFirstDrawsRehearsedDevice;
    std::atomic<int32_t> FFirstDrawsRehearsals{0};
    THook<void()> ResetVideoFramesAreRenderedHook{HookOwner, "ResetVideoFramesAreRenderedHook"};
    // Frame by frame: whether every video playing at the position has drawn
    // its frame for it (a frame without it is not complete). Empty: true.
    THook<bool(int64_t Position)> AreAvailableVideoFramesRenderedHook{HookOwner,
                                                                      "AreAvailableVideoFramesRenderedHook"};
    // The video engine's players around the device's life: with
    // ForceRelease every player gives up its pipeline (waited for), else
    // with ForceUnload every player is taken back from its object, else
    // every player may build its pipeline again and resyncs. The reset
    // takes them back and releases them as the device and the objects go;
    // an initialisation and an unload of all objects let them resync.
    THook<void(bool ForceUnload, bool ForceRelease)> CheckVideoGraphsHook{HookOwner, "CheckVideoGraphsHook"};

    // The render-prepare worker pool the scene manager owns; render objects
    // run their per-vertex work on it. Without one set, the work runs on the
    // calling thread.
    void SetRenderPrepareHelperPool(IZRL_RenderPrepareHelperPool* APool) { FRenderPrepareHelperPool.store(APool); }
    IZRL_RenderPrepareHelperPool& RenderPrepareHelperPool() {
        IZRL_RenderPrepareHelperPool* Pool = FRenderPrepareHelperPool.load();
        return Pool != nullptr ? *Pool : FInlineRenderPrepareHelperPool;
    }
    THook<void()> UpdateIsAnyVideoBusyHook{HookOwner, "UpdateIsAnyVideoBusyHook"};
    // VR output: whether it is active; submission of the eye textures
    // (left, right) with the compositor's result (0: done).
    THook<bool()> VRActiveHook{HookOwner, "VRActiveHook"};
    THook<int32_t(gl::TTextureHandle Left, gl::TTextureHandle Right)> VRSubmitEyesHook{HookOwner, "VRSubmitEyesHook"};
    // Draws one head (FCurrentSwapChainNr / FCurrentViewportNr) of the
    // current frame: picks and clears its target, lets the scene manager draw
    // (EvRenderScene), lays the freeze, soft-edge, darkening, logo and
    // information overlays over it and post-processes it into its swap chain
    // (render/frame/ZRL_D3D_Renderer_ScenePass.cpp). Always true: failures
    // are logged or become re-initialisation requests.
    bool RenderScene();
    void ResetVideoFramesAreRendered();
    bool VRActive() const { return VRActiveHook && VRActiveHook(); }
    // The renderer's VR manager (nil without one; KTR_OpenVR.cpp), and the
    // idle action's pass over its events: logs each event, follows the
    // wanted eye size and, on a quit, releases VR under the rendering lock
    // and stops playback (StopPlaybackHook).
    TKTR_OpenVR_Manager* OpenVR_Manager() const;
    void OpenVR_PollEvents();
    // A new full path of the VR helper library: a running VR connection is
    // released under the rendering lock, an earlier quit is forgotten and
    // the heads are laid out again, which starts VR from the new library
    // when the rendered preset asks for it.
    void ChangeOpenVR_LibraryPath(const QString& FullPath);
    THook<void()> StopPlaybackHook{HookOwner, "StopPlaybackHook"};
    // The head windows of a fullscreen multi-head output: a double-click
    // leaves fullscreen through the output's owner; releasing the mouse
    // resets the renderer's input controllers.
    void HelperWindowDblClick() {
        if (OutputSetFullScreenHook)
            OutputSetFullScreenHook(false);
    }
    THook<void(bool FullScreen)> OutputSetFullScreenHook{HookOwner, "OutputSetFullScreenHook"};
    THook<void()> ResetAllInputControllersHook{HookOwner, "ResetAllInputControllersHook"};

    // ---- Head layout (render/frame/ZRL_D3D_Renderer_HeadLayout.cpp) ---------------
    // Recomputes every head's rectangles and vertices under the rendering
    // lock (bounded; false and the request kept when it is not free); Flag
    // goes on to the rebuild of the back-buffer render-target textures.
    bool AdjustGlobalViewPort(bool Flag);
    // Whether the screen with that monitor index shows renderer output: the
    // output window's screen, the used adapter's, or in fullscreen
    // multi-head one of the adapters of its group that carry a swap chain.
    bool MonitorIsRendered(int32_t MonitorHandle) const;
    static constexpr int64_t AdjustGlobalViewPortLockTimeOutMS = 1000;
    TZRL_HeadLayout FHeadLayout;
    std::atomic<float> FViewPortScalingFactor{1.0f};
    // The rendered multi-head preset, installed by the multi-head
    // presentation (nil: one head).
    TZRL_RenderedPresetView* RenderedPresetView = nullptr;
    // What lies above or beside the layout: the output window is maximised;
    // a project is open; the warp of a head is to be recalculated;
    // replacements of the renderer's own placing of the logo quads and
    // rebuild of the back-buffer render-target textures and freeze textures
    // after a new layout (empty: the renderer's own).
    THook<bool()> OutputWindowMaximizedHook{HookOwner, "OutputWindowMaximizedHook"};
    THook<bool()> ProjectOpenHook{HookOwner, "ProjectOpenHook"};
    THook<void(int32_t Head)> WarpForceRecalcHook{HookOwner, "WarpForceRecalcHook"};
    THook<void()> UpdateLogoVertexesHook{HookOwner, "UpdateLogoVertexesHook"};
    THook<void(bool Flag)> InitBackbufferRenderTargetTexturesHook{HookOwner,
                                                                  "InitBackbufferRenderTargetTexturesHook"};
    THook<void(bool Force)> PrepareFreezeScreenTexturesHook{HookOwner, "PrepareFreezeScreenTexturesHook"};

    // ---- Back-buffer render-target textures and freeze (…_Backbuffer.cpp) -------
    // One head's render target and what the frame loop draws it with.
    struct TDrawBackbuffer_RenderTargetData {
        TZRL_Renderer_Texture RenderTargetTexture;
        uintptr_t RenderTargetTextureHandle = 0;
        TZRL_Renderer_Surface RenderTargetSurface;
        gl::TBufferHandle RenderTargetVertexBuffer;
        TZRL_Renderer_Viewport RenderTargetViewport;
        std::vector<TD3DTLVertex> Vertexes;
    };
    // Whether the output needs the textures: a warped head, post-processing
    // or multisampling.
    bool BackbufferRenderTargetTexturesNeeded() const;
    // Sizes the textures and rebuilds them when needed; a failure falls back
    // one setting and asks for a re-initialisation.
    void InitBackbufferRenderTargetTextures(bool CheckUsage);
    // Index < 0: every head entry.
    void ReleaseBackbufferRenderTargetData(int32_t Index);
    bool PrepareFreezeScreenTextures(bool Rebuild);
    void BeginFreezeScreen(uint32_t TimeOutMS, uint32_t FadeDurationMS, TZRL_RendererFreezeScreenMode Mode);
    bool EndFreezeScreen(int32_t FadeDurationMS, TZRL_RendererFreezeScreenMode Mode);
    // " BS" while blacked out, then " FS" while a freeze is on.
    QString BlackFreezeScreenToStr() const;
    gl::TRect FBackbuffer_RenderTargetTexture_Rect;
    D3DSURFACE_DESC FBackbuffer_RenderTargetTexture_Desc;
    std::vector<TDrawBackbuffer_RenderTargetData> FBackbuffer_RenderTargetData;
    TDrawBackbuffer_RenderTargetData FBackbuffer_RenderTargetTextureData;
    D3DTEXTUREFILTERTYPE FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption = D3DTEXF_NONE;
    bool FTextOutInAbsolutePositions = false;
    D3DSURFACE_DESC FFreezeScreenTextureDesc;
    // The video engine's reset of its players' rendered-frame marks.
    THook<void()> ResetVideoRenderedMarksHook{HookOwner, "ResetVideoRenderedMarksHook"};

    // ---- Back-buffer post-processing (render/frame/ZRL_D3D_Renderer_PostProcessing.cpp)
    // Turns the current head's render-target texture into its picture in
    // the swap chain's back buffer: multisample resolve, motion blur, colour
    // management, warp, soft-edge masks and the information layer. The
    // last device result (E_UNEXPECTED when there was nothing to do).
    HRESULT DrawBackbuffer_RenderTargetTexture();
    // Multiplies the current head's soft-edge mask textures into the bound
    // target (a white texel blacks out, a black one keeps), unless
    // InfoLinesOnly; with InfoMode also draws the masks' adjuster lines.
    void DrawSoftedgeMasks(bool InfoLinesOnly);
    // Adds the centre-brightness lift of the current head.
    void DrawSoftedgeCenterBrightness();
    // Darkens the current head's viewport: target x (1 - Factor).
    void DrawViewportDarkness(float Factor);
    // Draws Texture over the whole Surface: texture x (1 - BlendFactor) +
    // target x BlendFactor, tinted by Color; the target's alpha stays.
    void BlendTextureIntoRenderTarget(const TZRL_Renderer_Surface& Surface, const D3DSURFACE_DESC& SurfaceDesc,
                                      float BlendFactor, const D3DCOLORVALUE& Color, gl::TTextureHandle Texture,
                                      bool ClearFirst, bool RestoreTarget, const QString& InfoString);
    // Starts and ends the colour-management pass around a draw of the head
    // texture; Begin answers whether the pass is active (an off status or a
    // missing program draws without correction).
    bool ColorManagementShader_Begin();
    void ColorManagementShader_End();
    // The colour-management status in force for a head: the global one, the
    // head's own, or their combination (mode cmssMixed).
    static TZRL_ColormanagementShaderStatus ZRL_CombinedColormanagementStatus(
        const TZRL_ColormanagementShaderStatus& Global, const TZRL_ColormanagementShaderStatus& Head);
    // Hands the fullscreen brightness ramp to the present blit (applied in
    // fullscreen only; windowed output is presented unchanged).
    void ApplyFullscreenGammaRamp();
    // The ramp the present blit applies (empty: none): 256 values of red,
    // then of green, then of blue.
    std::vector<uint8_t> PresentGammaLookup() const;
    // What the present blit shows of swap chain Index: its back buffer, or
    // with a ramp in force a copy of it through the ramp (frame thread).
    gl::TSurfaceRef PresentSource(const std::shared_ptr<gl::TRenderDevice>& Device, size_t Index,
                                  const gl::TSurfaceRef& BackBuffer, uint32_t Width, uint32_t Height);
    // Whether head HeadIndex draws through a warp (-1: any head).
    bool WarpEnabledForHead(int32_t HeadIndex) const;
    // Whether the adapter blends with a constant factor (both blend
    // capabilities carry it).
    bool BlendFactorBlending() const;
    // The warp and soft-edge managers of the multi-head presentation (nil:
    // no warps and no masks).
    TZRL_WarpAndMaskSource* WarpAndMaskSource = nullptr;
    // The global colour-management status of the scene manager (nil: none).
    THook<const TZRL_ColormanagementShaderStatus*()> GlobalColormanagementStatusHook{HookOwner, "GlobalColormanagementStatusHook"};
    // The global device's default status (background and blur in force
    // without an active command; nil: black and no blur).
    const TQuovanta_GlobalDeviceStatus* QuovantaDefaultGlobalDeviceStatus = nullptr;
    TQuovanta_GlobalDeviceStatus DefaultGlobalStatus() const;
    // What the scene pass reads of its neighbours; empty hooks answer empty
    // texts, false and 0.
    struct TZRL_ScenePassHooks {
        static constexpr const char* HookOwner = "TZRL_ScenePassHooks";
        THook<QString(int64_t PositionMS)> PositionToTimeStr{HookOwner, "PositionToTimeStr"};
        THook<double()> PlaybackRate{HookOwner, "PlaybackRate"};
        THook<bool()> MediaPlaying{HookOwner, "MediaPlaying"};
        THook<QString()> VolumeInfoStr{HookOwner, "VolumeInfoStr"};
        THook<QString()> IdleFrequencyStr{HookOwner, "IdleFrequencyStr"};
        THook<QString()> ActiveVideosInfoStr{HookOwner, "ActiveVideosInfoStr"};
        THook<int64_t()> TimeUntilShowVolumeInfo{HookOwner, "TimeUntilShowVolumeInfo"};
        THook<int64_t()> TimeUntilShowSpeedInfo{HookOwner, "TimeUntilShowSpeedInfo"};
        THook<int64_t()> LastIdlePassTimeMS{HookOwner, "LastIdlePassTimeMS"};
        THook<bool()> NetworkClientEnabled{HookOwner, "NetworkClientEnabled"};
        // Asks the show-network server for the current text of the text
        // object at an address (0..299).
        THook<void(int32_t Address)> RequestSurfaceFontText{HookOwner, "RequestSurfaceFontText"};
        // The address of the user-controlled free camera (-1: none).
        THook<int32_t()> UserCameraAddress{HookOwner, "UserCameraAddress"};
        // Objects to load, to release, to create, to prepare.
        THook<std::array<int32_t, 4>()> LoaderCounts{HookOwner, "LoaderCounts"};
        THook<bool()> OutputWindowMaximized{HookOwner, "OutputWindowMaximized"};
    } ScenePassHooks;
    // The rendered preset as the last head layout read it.
    TZRL_RenderedPresetValues FRenderedPreset;
    bool FRenderedPresetValid = false;
    // Counts the head layouts made: raised after a new layout and the values
    // the objects' cameras are made of (the rendered preset, the corrected
    // screen aspect, the scaling factor) are all written, so that an object
    // whose camera was made before it makes its camera again.
    std::atomic<uint32_t> FHeadLayoutCount{0};
    // Scene pass state.
    std::atomic<bool> FDraw_RenderTargetTextureLayer2{false};
    // The part of the information layer texture FLayer2UsedOf that may hold
    // anything but transparent black (in its pixels); the rest is known
    // clear, so neither clearing nor laying the layer over a head needs it.
    gl::TRect FLayer2UsedRect;
    gl::TTextureHandle FLayer2UsedOf;
    // Sets the layer flag; Area (nil: all of it) may now hold drawing.
    void MarkInformationLayerDrawn(const gl::TRect* Area = nullptr);
    bool DrawnSoftedgeMasksThisFrame = false;
    int64_t TimeForInfosToFadeIn = 0, TimeForNextInfoUpdate = 0;
    std::atomic<int64_t> FBlendStartTime{0};
    std::atomic<float> FBlendOutAlpha{0.0f};
    int32_t FCurrentHead_ID = 0;
    int32_t NvAPI_StereoEye = 3;
    QString InfoStr, InfoStrLoading, FInfos_StringHelper, PrepareFrameTimeStr;
    // The source text of the target the current pass binds ("BT(MS)",
    // "Screen", "BT(MB)", "BT").
    QString FScenePassTargetText;

    // ---- Render-target capture (…_Capture.cpp) ---------------------------------------
    // A picture in memory: rows of Pitch bytes in Format.
    struct TZRL_CaptureImage {
        D3DFORMAT Format = D3DFMT_UNKNOWN;
        uint32_t Width = 0, Height = 0, Pitch = 0;
        std::vector<uint8_t> Data;
        bool IsNil() const { return Data.empty(); }
    };
    // Copies what the output shows into SurfaceToUse (made at DestSurfaceSize
    // in SurfaceFormat when empty); true when the picture was copied. The
    // intermediate copy surface is kept between calls of the same size and
    // format unless ReleaseCacheSurfaces.
    bool GetCurrentRenderTargetData(TZRL_CaptureImage& SurfaceToUse, const QSize& DestSurfaceSize,
                                    D3DFORMAT SurfaceFormat, bool ContentOnly, bool PreferBackbuffer,
                                    bool ReleaseCacheSurfaces);
    // The last frame's head picture went from the multisampled target
    // straight to the screen (rendering lock): the head texture does not
    // hold it, and the screen holds the scene's alpha in HeadPlaceOnScreen
    // where the head pass writes it opaque. A capture resolves the samples
    // into the head texture first and makes that place opaque.
    std::atomic<bool> FHeadPictureOnlyOnScreen{false};
    gl::TRect FHeadPlaceOnScreen;
    D3DSURFACE_DESC CurrentRenderTargetSysMemCopySurface_Desc;

    // ---- Depth buffer as texture (…_DepthTexture.cpp) ---------------------------------
    // The renderer's depth texture object (made on first use).
    TZRLDepthTextureHackObject& DepthTexture();
    std::unique_ptr<TZRLDepthTextureHackObject> FDepthTexture;
    // The target and depth buffer bound through the renderer on the calling
    // thread.
    gl::TSurfaceRef CurrentRenderTarget() const;
    gl::TSurfaceRef CurrentDepthStencilSurface() const;

    // ---- 2D drawing (render/frame/ZRL_D3D_Renderer_2D.cpp) --------------------------
    // The fixed render states of every frame; the shared dynamic vertex
    // buffer's settings; the helper surfaces made once per device (clear
    // textures, logo, coordinate cross, info font).
    void Update_GlobalRenderStates();
    void ResetGlobalHWVertexBuffer();
    void Check_and_Initialize_Helper_Surfaces();
    HRESULT ASCII_TextOut(const QString& AText, bool AbsolutePositions, int32_t X, int32_t Y, D3DCOLOR Color,
                          uint32_t dwFlags);
    void UpdateLogoVertexes();
    void DrawLogoInfos();
    void DrawBackBufferRect();
    void DrawViewPortRect(float WhiteFactor, float AlphaFactor);
    HRESULT DrawFullTextureRect();
    // Draws pre-transformed vertices (Stride 32: TD3DTLVertex; 48: three
    // texture pairs) with Texture on stage 0 (nil: diffuse only).
    HRESULT Draw2DPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices, uint32_t Stride,
                              gl::TTextureHandle Texture);
    // The same with its blending and stage 0's colour operation (0: colour
    // and alpha = texture x diffuse; 1: colour = complement of the texture,
    // alpha = texture; 2: colour = texture x diffuse, alpha = diffuse; 3:
    // colour = texture x diffuse, alpha = 1). While
    // the colour-management pass is active its program draws instead.
    // A Scissor limits the drawing to that rectangle of the target.
    HRESULT Draw2DPrimitiveUPEx(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                                uint32_t Stride, gl::TTextureHandle Texture, const gl::TBlendState& Blend,
                                int32_t ColorOp, const gl::TRect* Scissor = nullptr);
    // Makes the 2D and colour-management programs on a new device.
    HRESULT Prepare2DPrograms(const std::shared_ptr<gl::TRenderDevice>& Device);
    // The texture on stage 0 of 2D drawing (DrawFullTextureRect reads it).
    gl::TTextureHandle F2DStage0Texture;
    gl::TRect Logo_SourceRect, Logo_DestRect;
    std::vector<std::array<TD3DTLVertex, 4>> Logo_Vertexes;
    QImage LogoBitmap;
    std::vector<TD3DTLVertex> CoordCrossVertexes, LightRangeAndDirectionVertexes;
    QPoint InfoStr_TextOutPos;
    uint32_t FGlobalHWVertexBufferUsage = 0;
    D3DPOOL FGlobalHWVertexBufferPool = D3DPOOL_DEFAULT;
    uint32_t FGlobalHWVertexBufferToDrawDataPos = 0, FGlobalHWVertexBufferToDrawDataIndex = 0,
             FGlobalHWVertexBufferNumVertices = 0, FVertexBufferNumVertices = 0;
    gl::TBufferHandle FGlobalHWVertexBufferToDraw;
    // The 2D program set of the device it was made on.
    gl::TDeviceRef F2DDevice;
    gl::TProgramHandle F2DProgram;
    gl::TVertexLayoutHandle F2DLayout32, F2DLayout48;
    gl::TSamplerHandle F2DSampler;
    // Frame-loop statistics and per-frame state.
    // Set by the render thread at each frame's begin; the main thread reads
    // it when it ends a freeze (to time the fade from the current frame).
    std::atomic<int64_t> RenderTime_FrameBegin_MS{0};
    int64_t RenderTime_FrameEndOld = 0, RenderTime_FrameEndBeforePresent = 0, RenderTime_FrameEndBehindPresent = 0,
            RenderTime_FrameEndBehindVideo = 0;
    int32_t RenderTime_Present = 0, RenderTime_sPosition = 0, RenderTime_DrawingSceneTotal = 0;
    float RenderTimeAverage_DrawingSceneAfterPresent = 10.0f, RenderTime_IntervallOld = 100000.0f;
    std::atomic<float> RenderAverageFPS{0.0f}, RenderTime_LastFPS{0.0f}, RenderMaxFPS{0.0f};
    std::atomic<int64_t> TimeToWaitForNextFrame{-1};
    int64_t FOldPlayPosition = 0, FOldPlayPositionMS = 0, FActualPlayPosition = 0;
    float FLiveClockPositionS_ForCurrentFrame = 0, FLiveClockPositionS_ForCurrentFrame_ZeroToOne = 0,
          FLiveClockPositionS_ForCurrentFrame_Sin = 0, FLiveClockPositionS_ForCurrentFrame_Cos = 1;
    int32_t TotalObjectsDrawn = 0, TotalTrianglesCount = 0, TotalTextureCount = 0, TotalModificationsCount = 0,
            TotalMaskCalculationsCount = 0, TotalNormalCalculationsCount = 0, TotalSortedTriangles = 0,
            TotalLitTriangles = 0, TotalLights = 0, TotalStatebuffersUpdated = 0, TotalVertexbuffersUpdated = 0,
            TotalCamerasOrViewsUpdated = 0;
    QString InfoStr_FreeCameras, STR_DrawOrderList, STR_Rendertargets_Set, STR_Rendertargets_Blurred,
        STR_Rendertargets_UnCleared, STR_Rendertargets_Unfilled;
    std::atomic<int32_t> FCurrentHeadCountNrOnAdapter{0}, FViewportsPerSwapChain{1};
    std::atomic<bool> FrameWillBeComplete{false};
    std::atomic<bool> FNeedsRepaintAllVideoTextures{false};
    std::atomic<HRESULT> FCheckDeviceStateResult{0};
    std::atomic<TThreadPriority> FActualPriority{TThreadPriority::tpNormal};
    uint32_t FFreezeScreenTimeOut_Internal = 0;
    // Head rows of the head layout (set by the head layout; 1 by default).
    std::atomic<int32_t> Used_HeadsY{1};
    // Swap chains of the output device in use (0 without one).
    int32_t Used_SwapChains() const;

    // =================================================================================
    // Fields. Names and start values follow the renderer's field groups.

    // Lifecycle and re-initialisation state.
    std::atomic<bool> FNeedsTo_Initialize{false};
    std::atomic<bool> FAllowedTo_Initialize{false};
    std::atomic<bool> FRenderer_Initializing{false};
    std::atomic<bool> FRenderer_Initialized{false};
    std::atomic<int32_t> FGlobal_InitializationsCount{0};
    std::atomic<bool> EnumerationMode{false};
    std::atomic<bool> FD3D9_DeviceLost{false};
    std::atomic<bool> FRenderingBlocked{false};
    std::atomic<TZRL_D3D_RenderStage> FRenderStage{rsRenderContent};
    std::atomic<TZRL_RenderAPI> FRenderAPI{rAPI_Direct3D9_Ex};
    std::atomic<bool> FRenderAPI_IsD3D9{true};
    std::atomic<bool> FRenderAPI_IsD3D11{false};
    std::atomic<int32_t> FUnloadAllSetCounter{0};
    std::atomic<int32_t> FDontLoadObjectsTime{0};
    std::atomic<int32_t> ObjectLoaderUnloadObjects{0};
    std::atomic<int64_t> FReleaseOldD3D_DevicesTimeOut{0};
    std::atomic<int64_t> FNextTimeAllowedToInitialize{0};
    std::atomic<int64_t> NextTimeToAllowFullSpeedRendering{0};
    uint32_t RendererTime_LastPass_IdleAction = 0;
    uint32_t TimeNextCheckFor_WaitForOldDevicesToRelease = 0;
    uint32_t TimeNextCheckFor_MainthreadThings = 0;
    std::atomic<uint32_t> ReleaseDeviceTimeAfterMinimize{0};
    // The thread that built the renderer (the main thread).
    std::thread::id MainThreadHandle;
    // The renderer's slot in the thread access manager (a cache it refreshes).
    std::atomic<int32_t> ThreadIndex{0};
    PQuovanta_CompleteGlobalDeviceStatus FGlobal_Status = nullptr;

    // Device objects (all empty after construction).
    TZRL_D3D_TextureArray ClearTexture_ARGB, ClearTexture_RGB, ClearTexture_ARGB_Compressed,
        ClearTexture_RGB_Compressed, ClearTexture_Bump, ClearTexture_BumpLuminance;
    gl::TTextureHandle Logo_Texture;
    gl::TSurfaceRef CurrentRenderTargetSysMemCopySurface;
    gl::TBufferHandle FGlobalHWVertexBufferToDrawVBuff;
    gl::TVertexLayoutHandle FVertexDeclaration_3DMesh, FVertexDeclaration_3DMesh_NTB;
    gl::TQueryHandle Query_Qcclusion, Query_AdapterBusy;
    std::atomic<bool> Query_AdapterBusy_Valid{false};
    TZRL_Renderer_DepthStencilSurface Used_ZStencilSurface, Warp_ZBufferSurface;
    TZRL_Renderer_Surface Used_Backbuffer, Actual_Backbuffer, FBackbuffer_RenderTargetTextureSurfaceVR,
        FBackbuffer_RenderTargetTextureSurfaceLayer2, FBackbuffer_RenderTargetMultiSampleSurface;
    gl::TTextureHandle FBackbuffer_RenderTargetTextureVR, FBackbuffer_RenderTargetTextureLayer2;
    // Devices released while others still used them (emptied by the reset).
    std::vector<std::shared_ptr<TZRL_OutputDevice>> FOldD3D_Devices;
    std::vector<TZRL_DXGIAdapterInfos> FDXGI_AdapterInfos;
    bool FRenderLibraryLoaded = false;
    int32_t NvAPI_Result = -4;
    uint32_t FUsed_DeviceCreationFlags = 0, FLast_DeviceCreationFlags = 0, FUsedVertexbufferLockFlags = 0;
    bool FUseSoftwareVerexProcessing = false;
    bool FUsingFullscreenMultiheadMode = false;
    std::atomic<int32_t> FMaxRenderedViewports{1};
    std::atomic<int32_t> FCurrentSwapChainNr{0}, FCurrentViewportNr{0}, FCurrentHead_Index{0},
        FCurrentViewport_Index{0};
    std::atomic<float> FCurrentRefreshIntervall{1000.0f / 60.0f};
    int32_t FCurrentDisplayModeBPC = 8;
    QString FCurrentDisplayModeDescription;
    QRect FRenderingScreenDesktopRect;
    int32_t FUsed_Monitor = -1;
    uintptr_t FRenderWindowHandle = 0;
    int32_t FRenderWindowMonitorHandle = -1;
    std::vector<std::unique_ptr<TZRL_RenderWindow>> FAdapterDeviceWindows;
    TZRL_TextureFormatChoice FFormats;
    std::atomic<HRESULT> FPresentResult{0}, FPresentResult_Last{0};
    std::atomic<int32_t> FNumSwapChainSwappings{0};
    std::atomic<D3DMULTISAMPLE_TYPE> FReallyUsed_MultisamplingType{D3DMULTISAMPLE_NONE};
    std::atomic<uint32_t> FReallyUsed_MultisamplingQuality{0};
    uint32_t FZBufferClearFlag = 2;
    bool m_isRESZ = false, m_isINTZ = false;
    int32_t FSupportedFullscreenModesCount = 0;
    bool FIsMatrox = false, FIsNVidia = false, FIsATI = false, FPreferSurfaceTransfer = false;
    float FAlphaOffset = 0.007f;
    uint32_t FZStencilBuffer_Width = 0, FZStencilBuffer_Height = 0;
    bool FNeedsCheck_ScreenWindowPositioning = false;
    std::atomic<bool> FDoDrawBackBufferRect{false};
    std::atomic<bool> FUsed_FullscreenStateChangePending{false};
    gl::TViewport FViewPortBackBuffer;
    // Width in the high, height in the low half (both zero before the first check).
    std::atomic<uint64_t> FBackbufferViewportSize{0};
    std::atomic<int32_t> FVirtualHead_Width{1}, FVirtualHead_Height{1};
    std::vector<uint32_t> FDXGI_FormatList;
    std::atomic<int32_t> FDXGI_FormatToUse{0};

    // Adapter, window and display-mode defaults.
    D3DDISPLAYMODE FCurrentDisplayMode;
    std::atomic<bool> FAutoSelect_Adapter{true};
    std::atomic<int32_t> FUsed_AdapterIndex_Soll{0};
    std::atomic<int32_t> FUsed_AdapterIndex{0};
    std::vector<TZRL_DirectX_AdapterDescription> FSupportedAdapters;
    PZRL_DirectX_AdapterDescription FUsed_Adapter = nullptr;
    // The capabilities of the device in use (none until initialisation).
    std::optional<TZRL_DeviceCaps> FUsed_Adapter_3DDevice_Description;
    D3DFORMAT FUsed_Adapter_Format = D3DFMT_UNKNOWN;
    std::atomic<int32_t> FUsableMultiheads{-1};
    std::atomic<bool> FUseMultiheadMode{false};
    std::atomic<bool> FUseD3DMultiheadMode{false};
    std::atomic<bool> FWindowedMultihead{false};
    TZRL_D3DFORMAT_ARRAY FSupportedFullscreenFormats;
    int32_t FSupportedFullscreenFormatsCount = 0;
    std::atomic<int32_t> FUsed_FullscreenModeIndex{0};
    std::atomic<uint32_t> FUsed_FullscreenMode_Width{0};
    std::atomic<uint32_t> FUsed_FullscreenMode_Height{0};
    std::atomic<uint32_t> FUsed_FullscreenMode_RefreshRate{0};
    std::atomic<D3DFORMAT> FUsed_FullscreenMode_Format{D3DFMT_UNKNOWN};
    std::atomic<bool> FChangeFullscreenRefreshRate{true};
    TZRL_D3DFORMAT_ARRAY FSupportedZBufferFormats;
    int32_t FSupportedZBufferFormatsCount = 0;
    std::atomic<D3DFORMAT> FUsed_ZBufferFormat{D3DFMT_UNKNOWN};
    // Supported multisampling: pairs of type and highest quality index.
    std::vector<std::pair<D3DMULTISAMPLE_TYPE, uint32_t>> FSupportedMultiSamplingTypes;
    std::atomic<D3DMULTISAMPLE_TYPE> FUsed_MultisamplingType{D3DMULTISAMPLE_4_SAMPLES};
    std::atomic<uint32_t> FUsed_MultisamplingQuality{0};
    std::atomic<uint32_t> FUsed_MultisamplingMaxQuality{0};
    std::atomic<bool> FForceNoMultisamplingNextTime{false};
    std::atomic<D3DFORMAT> FTextureFormat_Wanted_RGB{0}, FTextureFormat_Wanted_ARGB{0},
        FTextureFormat_Wanted_RGB_Compressed{0}, FTextureFormat_Wanted_ARGB_Compressed{0},
        FTextureFormat_Wanted_BumpMapping{0}, FTextureFormat_Wanted_BumpMappingLuminance{0},
        FTextureFormat_Wanted_Video{0}, FSurfaceFormat_Wanted_Video{0}, FTextureFormat_Wanted_Shader1D{0};
    std::atomic<D3DFORMAT> FTextureFormat_Wanted_RenderTargets{D3DFMT_A8R8G8B8};
    std::atomic<D3DFORMAT> FUsed_DrawBackbufferTextureBufferFormat{0};
    std::vector<D3DPRESENT_PARAMETERS> FAdaptersPresentParameters;
    D3DPRESENT_PARAMETERS FWindowedPresentParameters;
    D3DPRESENT_PARAMETERS* FFullscreenPresentParameters = nullptr;
    D3DPRESENT_PARAMETERS* FUsed_PresentParameters = nullptr;
    std::atomic<bool> FLastlyRenderFullscreen{false};
    std::atomic<bool> FRenderFullscreen{false};
    std::atomic<bool> FRenderFullscreen_NextTime{false};
    std::atomic<bool> FActuallyFullScreen{false};
    std::atomic<bool> FNeedsWindowManagerRestore{false};
    std::atomic<bool> FDirect3DEx_UseOverlay{false};
    std::atomic<bool> FD3D9Ex_InUse{false};
    std::atomic<bool> FForceSoftwareVertexProcessing{false};
    std::atomic<bool> FUseMultithreading{false};
    std::atomic<bool> FTriplebuffering{true};
    std::atomic<bool> FVSync{false};
    std::atomic<bool> FUseFullDesktopSizedBackbuffer{true};
    std::atomic<bool> FUseIndependantBackbufferSize{false};
    std::atomic<int32_t> FIndependantBackbufferWidth{0};
    std::atomic<int32_t> FIndependantBackbufferHeight{0};
    gl::TRect FUsedBackbufferRect;
    std::atomic<int32_t> FRenderWindowClientWidth{1};
    std::atomic<int32_t> FRenderWindowClientHeight{1};
    std::atomic<bool> FShowMultiheadBordersInWindowedMode{true};
    std::atomic<bool> FNoMultiheadBordersIfMaximized{true};
    std::atomic<bool> FScreenMaximizesToDesktop{false};
    std::atomic<bool> FClipOutputToDevice{false};
    std::atomic<bool> FUseDisableDriverManagementEx{true};
    std::atomic<bool> FUseTextureCaching{true};
    std::atomic<bool> FUseLayeredWindowPresent{true};
    std::atomic<int32_t> FDXGI_AdapterToUse{0};
    std::atomic<int32_t> FDXGI_AdapterOuputToUse{0};
    std::atomic<int32_t> FDXGI_AdapterOuputFormatModeToUse{0};
    uint32_t ClearSurfaceTransferQuaderSize = 512;
    uint32_t BT_VertexFVF = 0x7C4;
    std::atomic<float> FAspectRatio_Screen{16.0f / 9.0f};
    std::atomic<float> FAspectRatio_BackBuffer{16.0f / 9.0f};
    std::atomic<float> FAspectRatio_Screen_Corrected{16.0f / 9.0f};
    std::atomic<float> FAspectRatio_World{16.0f / 9.0f};
    std::atomic<float> FAspectRatio_ObjectsDefault{16.0f / 9.0f};
    std::atomic<bool> FAutoCalcAspectRatio{false};
    std::atomic<bool> FStretchOutput{false};
    std::atomic<bool> FExpandView{false};
    std::atomic<bool> FNeedsAdjustGlobalViewPort{false};
    std::atomic<bool> NeedsMultihead_ForceCheckForRenderSettingsAdjustments{false};
    std::atomic<bool> FBackbuffer_PostProcessing_Enabled{false};
    std::atomic<bool> FBackbuffer_RenderTargetTexture_Enabled{false};
    PZRL_ColormanagementShaderStatus FBackbuffer_ColormanagementShaderStatusPTR = nullptr;

    // Frame pacing and statistics.
    std::atomic<TThreadPriority> FRendererPriority{TThreadPriority::tpHighest};
    std::atomic<TThreadPriority> FObjectLoaderPriority{TThreadPriority::tpHigher};
    std::atomic<int32_t> FRenderFPS_Limit{30};
    std::atomic<int32_t> FRenderFPS_LimitIntervall{33};
    std::atomic<bool> FRenderFPSLimitEnabled{false};
    std::atomic<bool> FVideo_FPSLimiter_Enabled{false};
    std::atomic<int32_t> FVideo_FPSLimiter_FPS{30};
    std::atomic<int32_t> FRenderFPS_VideoPlaybackMin{22};
    std::atomic<int32_t> FVideo_FPSLimiter_RenderIntervallMSMin{45};
    std::atomic<int32_t> FRenderIntervall_LimitFPSAfterInitializationTime{40};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_RenderTime{10};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_CPUUsagePercent{0};
    std::atomic<int32_t> FVideo_AutoSyncToVideo_NumVideos{1};
    std::atomic<int32_t> FStoppedModeFPS{1};
    std::atomic<bool> FSyncToRasterStatus{false};
    std::atomic<int32_t> FSyncToRasterStatusOffset{0};
    std::atomic<bool> FWFG_WaitForGPU{false};
    std::atomic<int32_t> FRenderSleepTime_MaxWFG{-1};
    std::atomic<bool> FUseQueryEvent{true};
    std::atomic<bool> FUseShaders{false};
    // The project's curvilinear projection (its display settings), for the
    // objects that leave the choice to the project.
    std::atomic<bool> FCurvilinearProjection{false};
    std::atomic<bool> FHideCursor{false};
    std::atomic<int32_t> FPickActualAddress{-1};
    float RenderAverageIntervall = 100.0f;
    std::atomic<int64_t> RenderFrameNr{0};
    // When each presented frame's present ended (µs of the renderer's clock),
    // the last FramePresentTimesSize of them by their count: what a frame
    // rate over seconds hides (one long gap among fast frames) shows here.
    // Written by the frame thread only; any thread reads.
    static constexpr int64_t FramePresentTimesSize = 8192;
    std::array<std::atomic<int64_t>, FramePresentTimesSize> FramePresentTimes{};
    std::atomic<int64_t> FramePresentCount{0};
    // From a frame's begin (where it takes the show's position) to the end
    // of its present, smoothed (µs): how much later than the position it
    // was drawn for the frame is on screen.
    std::atomic<int64_t> FPresentLatencyUS{0};
    // Tests: the frame thread stands MS once before its next frame, as a
    // loop held up by its device would.
    void StallFrameLoopOnceForTesting(int32_t MS) { FTestFrameStallMS.store(MS); }
    std::atomic<int32_t> FTestFrameStallMS{0};
    std::atomic<int64_t> FActualPlayPositionMS{0};
    std::atomic<float> RenderMinFPS{0.0f};
    int64_t RenderTime_FramePresent = 0, RenderTime_FrameBeginOld = 0, RenderTime_FrameBegin = 0,
            RenderTime_FrameEnd = 0, RenderTime_FrameBehindPrepareScene = 0,
            RenderTime_FrameBeginRendering = 0;
    int32_t RenderTime_DrawingScene = 0;
    float RenderTimeAverage_DrawingScene = 10.0f;
    float RenderTime_Intervall = 100000.0f;
    float RenderTime_Intervall_MS = 100.0f;
    int32_t RenderTime_Intervall_MS_Int = 100;
    std::atomic<uint32_t> NextContinueRenderingTime{0};
    float Current_ContinueRenderingEvent_FrameTimeDeltaSoll = 1000.0f;
    float Current_ContinueRenderingEvent_FrameTimeDeltaAverage = 1000.0f;
    std::atomic<int32_t> ThrottleRendererCount{0};
    std::atomic<int32_t> AsyncRenderingInProgress_Count{-1};
    std::atomic<bool> QuerysAvailable{false};
    std::atomic<int64_t> QueryWaitingTime{0};
    std::atomic<int32_t> QueryNum_Fail{0};
    std::atomic<int32_t> QueryNum_OK{0};
    std::atomic<int64_t> TimeForSlowSpeedRendering{0};
    std::atomic<int64_t> TimeForInfosToFadeOut{0};
    std::atomic<int32_t> FWaitFor_UpdatedAndWaiting_Event{0};
    std::atomic<bool> FWaitFor_UpdatedAndWaiting_Event_AllowInclompleteFrame{false};
    std::atomic<int32_t> FObjectsToDrawWhichAreNotLoadedYet{0};

    // Video playback and texture transfer.
    std::atomic<bool> FVideo_UseMultibufferVideoEngineByDefault{true};
    std::atomic<int64_t> FVideo_Multibuffer_TotalLength{1000000};
    std::atomic<int64_t> FVideo_Multibuffer_PositionOffset{300000};
    std::atomic<TZRL_FrameBlendingTechnique> FVideo_Multibuffer_FrameBlendingTechnique{fbtShiftedLinearBlend};
    std::atomic<int32_t> FVideo_Multibuffer_KeepRAMFreeMB{500};
    std::atomic<int32_t> FTransferTexture_BlockSize{1024};
    std::atomic<bool> FTransferTexture_EnterCriticalSection_Rendering{true};
    std::atomic<int32_t> FTransferTexture_WaitForIdleTime{2};
    std::atomic<int32_t> FTransferTexture_SleepAfterTransferTime{1};

    // Screen freeze and blend-out.
    std::atomic<bool> FFreezeScreenRequested{false};
    std::atomic<bool> FFreezeScreenInProgress{false};
    std::atomic<int32_t> FFreezeScreenTimeOutMS{0};
    std::atomic<int32_t> FFreezeScreenFadeDurationMS{0};
    std::atomic<TZRL_RendererFreezeScreenMode> FFreezeScreenMode{rfmWaitUntilLoaded};
    std::atomic<float> FFreezeScreenFactor{0.0f};
    std::atomic<bool> FEndedFreezeScreenByEndFreezeCommand{true};
    std::atomic<bool> FReadyForEndFreezeScreenCommand{false};
    std::vector<gl::TTextureHandle> FFreezeScreenTexture;
    std::vector<gl::TSurfaceRef> FFreezeScreenSurface;
    std::atomic<int32_t> FBlendOutDurationDefault{1000};
    std::atomic<int32_t> FBlendOutDurationActual{0};
    std::atomic<bool> FBlendOutScreen{false};
    std::atomic<bool> FLocalScreenPreviewMode{false};
    std::atomic<bool> FBlendOutScreenToggled{false};
    std::atomic<uint32_t> FDrawBackBufferRect_UntilTime{0};
    std::atomic<int32_t> FBrightness_FullScreen{0};
    std::atomic<bool> FNeedsUpdate_Brightness_FullScreen{false};

    // Stereo output (no stereo driver on this platform; the values stay).
    bool NvAPI_Initialized = false;
    bool NvAPI_3DVision_ON = false;
    bool NvAPI_3DVision_DirectMode = false;
    void* NvAPI_StereoHandle = nullptr;
    QString NvAPI_InfoString;
    int64_t FNvAPI_Check3DVision_Status_NextCheckTime = 0;
    bool FStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck = false;
    bool FStereo3D_ForceUpdate_ActiveValues = false;
    bool FStereo3D_EyeBoolIndex = false;
    float FStereo3D_Convergence_Active = 0.0f;
    float FStereo3D_Separation_Active = 0.0f;

    // Information overlay and loading status.
    std::atomic<bool> InfoMode{false};
    QString InfoStr_TimeForNextFrame;
    // The status line and the busy-loading text, written by other threads
    // while the frame thread draws them: read and written under a lock.
    QString StatusStr() const;
    void SetStatusStr(const QString& Value);
    QString BusyLoadingStr() const;
    void SetBusyLoadingStr(const QString& Value);
    std::atomic<uint32_t> AvailableTextureMemory{0};
    std::atomic<uint32_t> LoadingObjects_NumTexturesUpdated{0};
    std::atomic<uint32_t> LoadingObjects_BytesTransferred{0};
    TZRL_D3D_Object* FCurrentDrawnObject = nullptr;
    void* FCurrentEffect = nullptr;
    void* FShaderRenderingEffect_ObjectDraw_Default = nullptr;
    void* FShaderRenderingEffect_BTColorManagement = nullptr;
    void* FVideoSourceRenderer_Effect = nullptr;
    // The scene manager's hooks, called on the frame thread.
    std::function<void(void*Sender)> EvPrepareScene, EvRenderShadowMaps, EvRenderScene, EvFinishedRendering;

    // Owned objects, in the order of construction.
    QStringList FAvailableRefreshRatesList;
    std::vector<gl::TTextureHandle> TexturesToFree;
    std::unique_ptr<TZRLEvent> FPresenting, FIsNotCurrentlyPresenting;
    std::unique_ptr<TZRLEvent> RendererUpdated_Event, RendererUpdatedAndWaiting_Event;
    std::unique_ptr<TZRLEvent> AdapterReadyEvent;
    std::unique_ptr<TZRLEvent> RendereringBlocked_Event, RendererIsIdle_Event,
        RendererRenderedNextFrame_Event, RendererPresentDone_Event, RendererInitDeInit_Event;
    std::unique_ptr<TZRLMutex> Renderer_Rendering_Mutex, Renderer_IsFrameProcessing_Mutex;
    std::unique_ptr<TZRLEvent> FCriticalSectionCompleteAvailable_Event;
    std::unique_ptr<TZRLEvent> FAdapterBusyWaitEvent, Query_Occlusion_InAvailable_Event;
    // The frames the GPU has done (before the threads that read it).
    TZRL_FrameFences FrameFences;
    std::unique_ptr<TZRL_D3D_ResourceManager> FD3DResoureReleaseManagerThread;
    std::unique_ptr<TZRL_D3D_ObjectLoaderThread> FObjectLoaderThread;
    std::unique_ptr<TZRL_D3D_RenderTimerThread> FRenderThread;
    std::unique_ptr<TZRLEvent> FFreezeScreenInitiatedEvent, FSlowSpeedRendering_BreakEvent;
    std::unique_ptr<TZRL_RendererComponent> InfoStr_ZRLFont;
    std::unique_ptr<TZRL_RendererComponent> FAdapterConfigurator, FWarpManager, FSoftedgeMaskManager;
    std::unique_ptr<TZRL_RendererComponent> FShaderRendering_Effect_Manager,
        FRendertargetsToClearAfterRenderScene_List;
    // Extra presenters, one per adapter that needs one (none at start).
    std::vector<std::unique_ptr<TZRL_D3D_RendererPresentThread>> FAdapterPresentThread;
    std::unique_ptr<TZRL_RendererComponent> FKTR_OpenVR_Manager, FVideoObjectsManager;
    std::unique_ptr<TZRL_PermanentObjectsManager> FPermanentObjectsManager;
    std::atomic<int32_t> Complete_CS_Counter{0};
    std::atomic<IZRL_RenderPrepareHelperPool*> FRenderPrepareHelperPool{nullptr};
    TZRL_InlineRenderPrepareHelperPool FInlineRenderPrepareHelperPool;

private:
    void CreateRenderer(PQuovanta_CompleteGlobalDeviceStatus aGlobal_Status);
    // Pieces of the reset (ZRL_D3D_Renderer_Reset.cpp).
    bool TransferSurfaceData_Internal(const gl::TSurfaceRef& Dest, const TZRL_TransferImageSource& Source,
                                      int32_t XPosSource, int32_t YPosSource, int32_t MipLevel, int32_t XPosDest,
                                      int32_t YPosDest, bool AllowClearing);
    HRESULT ResetOrReleaseDevice(bool Release3DDevice, bool ResetDevice, bool& LoaderUnloadSet);
    void ReleaseDevice(const QString& Reason, bool& LoaderUnloadSet);
    void UnloadAndReleaseAllResources(bool& LoaderUnloadSet);
    void ReleaseHeadWindows();
    // Pieces of the initialisation.
    bool InitializeSteps(QString& Opening, HRESULT& Running, bool& ReachedEnd);
    bool ChooseDeviceParameters();
    void CreateHeadWindows();
    std::vector<uintptr_t> SwapChainWindows() const;
    TZRL_FormatChecker FormatChecker() const;
    int32_t MonitorOfRenderWindow() const;
    // Teardown waits for the counted references of RendererInstance.
    friend class TZRL_RendererRef;
    std::shared_ptr<TZRL_OutputDevice> FOutputDevice;
    std::shared_ptr<TZRL_RenderWindow> FRenderWindow;
    // Re-entry flags of the idle action, initialisation and reset.
    bool FIdleActionRunning = false;
    bool FInitializeRunning = false;
    void DestroyRenderer();
    // Waits for one of the renderer's threads to park, bounded and logged.
    bool WaitForThreadParked(TZRLEvent& Parked, const char* ThreadName);

    TZRLClock* FClock;
    // Per thread, whether each of its complete-lock enters got the program's
    // exclusive access (only those are left again).
    std::mutex FCompleteAccessLock;
    std::map<std::thread::id, std::vector<bool>> FCompleteAccessGranted;
    mutable std::mutex FDeviceLock;
    std::shared_ptr<gl::TRenderDevice> FRenderDevice;
    // Guards the re-initialisation request and its release wishes.
    mutable std::mutex FReInitLock;
    bool FNeedsTo_ReleaseObject = false;
    bool FNeedsTo_ReleaseDevice = false;
    bool FNeedsTo_UnloadLibs = false;
    // Guards the compound settings (colour, gamma ramp).
    mutable std::mutex FSettingsLock;
    D3DCOLORVALUE FBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<std::array<uint16_t, 256>, 3> FGammaRamp{};
    bool FGammaRampSet = false;
    // Referenced render objects, sorted by reference ID without regard to
    // case (the key is the case-folded ID).
    mutable TZRLCriticalSection References_CS;
    std::vector<std::pair<QString, TZRL_D3D_Object*>> References;
    // The object the loader holds and the thread holding it (References_CS).
    TZRL_D3D_Object* FHeldObject = nullptr;
    std::thread::id FHeldObjectThread;
    TZRLCriticalSection ContinueRendering_CS;
    mutable TZRLCriticalSection FLoadingTextureInfoStr_CS, FAddTextToInfoString_CS,
        FCommandParameterString_CS;
    QString FLoadingTextureInfoStr, FCommandParameterString, FFreeCameraInfoStr;
    gl::TProgramHandle FGammaProgram;
    gl::TTextureHandle FGammaLookupTexture;
    std::vector<uint8_t> FGammaLookupInTexture;
    std::vector<gl::TTextureHandle> FGammaTargets;
    mutable std::mutex FPresentGammaLock;
    std::vector<uint8_t> FPresentGammaLookup;
    mutable std::mutex FStatusTextsLock;
    QString FStatusStr, FBusyLoadingStr;
    // The scene pass's parts (ZRL_D3D_Renderer_ScenePass.cpp).
    void ScenePass(gl::TRenderDevice& Device);
    void ScenePassInformation(gl::TRenderDevice& Device, bool Multihead, bool HeadInPreset);
    // The post-processing's GL objects (ZRL_D3D_Renderer_PostProcessing.cpp).
    // Cleared: the head's area of the target holds opaque black already;
    // otherwise an unwarped picture is written opaque over whatever is there.
    HRESULT DrawHeadPicture(gl::TRenderDevice& Device, TDrawBackbuffer_RenderTargetData& Head, bool Warped,
                            bool Cleared = true);
    bool MakeHeadQuadReady(TDrawBackbuffer_RenderTargetData& Head, int32_t HeadIndex);
    // Whether the head's picture this frame would be its multisampled
    // target copied pixel for pixel and opaque, with nothing else reading
    // the head texture (one head, no warp, colour management, motion blur,
    // VR or information layer, 8 bits a channel throughout): then the
    // samples in From may resolve straight into Place of Screen.
    bool HeadPictureStraightFromSamples(gl::TRenderDevice& Device, int32_t HeadIndex, bool Warped,
                                        const gl::TSurfaceRef& Screen, gl::TRect& From,
                                        gl::TRect& Place) const;
    gl::TRenderDevice* FPPDevice = nullptr;
    gl::TProgramHandle FCMProgram;
    std::vector<gl::TProgramUniform> FCMUniforms;
    bool FColorManagementPassActive = false;
    TZRLCriticalSection CreateTexture_CS;
    bool FRendererResetRunning = false;
    TZRLCriticalSection FReservedVideoTexturesAndSurfaces_CS;
    mutable std::mutex VideoPlaybackList_CS;
    std::vector<TZRL_VideoPlayer*> VideoPlaybackList;
};

// Leaves the rendering lock the caller has taken when the scope ends, on
// every path (exceptions included); Release() ends the hold earlier.
class TZRL_RenderingLockGuard {
public:
    explicit TZRL_RenderingLockGuard(TZRL_D3D_Renderer& Renderer) : FRenderer(&Renderer) {}
    ~TZRL_RenderingLockGuard() { Release(); }
    // Keeps the lock held past the scope (its holder leaves it later).
    void Dismiss() { FRenderer = nullptr; }
    TZRL_RenderingLockGuard(const TZRL_RenderingLockGuard&) = delete;
    TZRL_RenderingLockGuard& operator=(const TZRL_RenderingLockGuard&) = delete;
    void Release() {
        if (FRenderer)
            FRenderer->LeaveCriticalSection_Rendering();
        FRenderer = nullptr;
    }

private:
    TZRL_D3D_Renderer* FRenderer;
};

} // namespace marlith
