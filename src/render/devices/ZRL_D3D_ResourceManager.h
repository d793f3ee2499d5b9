#pragma once

// The renderer's resource manager, "KTR Renderer: Resource-manager": a thread
// with its own GL context of the device's share group. It creates textures,
// surfaces and buffers for threads other than the frame thread (one at a
// time, in two phases: creation, then after a delay the preparation that
// clears new render targets) and releases resources given back to it, one
// per pass, so that no other thread waits inside a release.
//
// A resource made on the manager's context is handed over with an event
// query issued after its commands: the requester makes its own context wait
// for it before it uses the resource.
//
// Without a running manager thread (a renderer driven step by step, or
// before the thread started) requests are created and releases done
// directly on the calling thread, which then needs a current context.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;

// Memory pools of a resource description.
using D3DPOOL = uint32_t;
enum : D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

// Description of a texture's first level or of a surface.
struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = 0;
    uint32_t Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32_t MultiSampleQuality = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    friend bool operator==(const D3DSURFACE_DESC&, const D3DSURFACE_DESC&) = default;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = 0;
    uint32_t Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    uint32_t Size = 0;
    uint32_t FVF = 0;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = 0;
    uint32_t Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    uint32_t Size = 0;
};

enum TZRL_D3D_ResoureManager_ElementType { etNilInvalid, etTexture, etSurface, etVertexbuffer, etIndexBuffer };

// One resource in one of the manager's lists.
class TZRL_D3D_ResoureManager_Element {
public:
    explicit TZRL_D3D_ResoureManager_Element(int64_t Now) : InsertionTime(Now) {}
    virtual ~TZRL_D3D_ResoureManager_Element() = default;
    // Releases every resource the element holds (needs a current context).
    void ReleaseResources(gl::TRenderDevice& Device);

    int64_t InsertionTime = 0;
    // The renderer's frames begun when the resource was given back: it is
    // freed once they are done on the GPU.
    int64_t ReleasedAtFrame = 0;
    // The device the resources belong to (released only on it).
    std::weak_ptr<gl::TRenderDevice> Owner;
    int64_t CreationTime_Begin = 0, CreationTime_End = 0;
    int64_t PreparationTime_Delay = 0;
    int64_t PreparationTime_Begin = 0, PreparationTime_End = 0;
    QString IndexString;
    TZRL_D3D_ResoureManager_ElementType ElementType = etNilInvalid;
    gl::TTextureHandle Texture;
    gl::TSurfaceRef Surface;
    D3DSURFACE_DESC Descr;
    int32_t MipLevels = 0;
    bool Lockable = false;
    bool Discard = false;
    gl::TBufferHandle Vertexbuffer;
    D3DVERTEXBUFFER_DESC VertexBufferDesc;
    gl::TBufferHandle Indexbuffer;
    D3DINDEXBUFFER_DESC IndexbufferDesc;
};

// A creation request; the requester waits on IsReadyEvent.
class TZRL_D3D_ResoureManager_ElementToCreate : public TZRL_D3D_ResoureManager_Element {
public:
    TZRL_D3D_ResoureManager_ElementToCreate(int64_t Now, TZRLClock* Clock)
        : TZRL_D3D_ResoureManager_Element(Now), IsReadyEvent(true, false, Clock) {}
    TZRLEvent IsReadyEvent;
    HRESULT Result = E_PENDING;
    // The event query the requester's context waits for before it uses the
    // resource (nil when it was created on the requester's own context).
    gl::TQueryHandle HandOverQuery;
    // The requester stopped waiting: whatever gets created is released.
    bool Abandoned = false;
};

using TZRL_ResourceElementPtr = std::shared_ptr<TZRL_D3D_ResoureManager_Element>;
using TZRL_ResourceRequestPtr = std::shared_ptr<TZRL_D3D_ResoureManager_ElementToCreate>;

class TZRL_D3D_ResourceManager {
public:
    // How long a requester waits for its resource before it gives up.
    static constexpr int64_t RequestTimeOutMS = 10000;
    // How long a resource given back waits at most for the frames that may
    // still read it (a frame loop that stopped fencing).
    static constexpr int64_t RetireTimeOutMS = 1000;

    explicit TZRL_D3D_ResourceManager(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_ResourceManager();
    TZRL_D3D_ResourceManager(const TZRL_D3D_ResourceManager&) = delete;
    TZRL_D3D_ResourceManager& operator=(const TZRL_D3D_ResourceManager&) = delete;

    // Starts the thread (the renderer does with its other threads) and ends
    // it (releasing what is still queued).
    void Start();
    void Stop();
    bool Running() const { return FRunning.load(); }
    bool IsCurrentThread() const { return FThreadId.load() == std::this_thread::get_id(); }

    // ---- Requests (any thread) ---------------------------------------------------
    // Each releases what the out argument held first. E_FAIL without a
    // device, when the manager does not answer in time, or when asked while
    // the caller holds the resource-access lock (the manager needs it).
    HRESULT FindOrCreateTexture(gl::TTextureHandle& aTexture, const D3DSURFACE_DESC& Descr, int32_t _MipLevels,
                                bool SearchReserved);
    HRESULT FindOrCreateSurface(gl::TSurfaceRef& aSurface, const D3DSURFACE_DESC& Descr, bool Lockable,
                                bool Discard);
    HRESULT FindOrCreateVertexBuffer(uint32_t Length, uint32_t Usage, uint32_t FVF, D3DPOOL Pool,
                                     gl::TBufferHandle& ppVertexBuffer);
    HRESULT FindOrCreateIndexBuffer(uint32_t Length, uint32_t Usage, D3DFORMAT Format, D3DPOOL Pool,
                                    gl::TBufferHandle& ppIndexBuffer);
    // Keeps a surface that already has the wanted description.
    HRESULT FindOrCreateDepthStencilSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                            D3DMULTISAMPLE_TYPE MultiSample, uint32_t MultisampleQuality,
                                            bool Discard, gl::TSurfaceRef& ppSurface);

    // ---- Releases (any thread; the caller's reference is cleared) ----------------
    virtual void DeleteTexture(gl::TTextureHandle& aTexture, uint32_t FreeDelay);
    virtual void DeleteSurface(gl::TSurfaceRef& aSurface, bool Lockable, bool Discard, uint32_t FreeDelay);
    virtual void DeleteVertexBuffer(gl::TBufferHandle& aVertexBuffer, uint32_t FreeDelay);
    virtual void DeleteIndexBuffer(gl::TBufferHandle& aIndexBuffer, uint32_t FreeDelay);
    // The renderer's hand-back of one texture reference or surface.
    virtual void ReleaseSurface(const gl::TSurfaceRef& Surface, bool Lockable, bool Discard);
    virtual void ReleaseTexture(gl::TTextureHandle Texture, uint32_t FreeDelayMS);

    // ---- Control -------------------------------------------------------------------
    // Has every queued release done (bounded); the number still queued.
    virtual int32_t UnloadAll();
    int32_t WaitForAllReleased(uint32_t TimeOut);
    bool WaitFor_DoneWithCurrentElementEvent(uint32_t TimeOut);
    // One creation step of the manager thread; true when a request was taken.
    bool CheckForCreateNextResource();
    // One pass of the thread's loop (the thread runs them; a renderer driven
    // step by step runs them itself). False when the pass did nothing.
    bool RunPass();

    // The key that names a resource in the lists ("invalid" for nothing).
    static QString ElementKey(const TZRL_D3D_ResoureManager_Element& Element);
    // The level count a texture request gets (AutoGenSupported: the device
    // generates the chain for the format).
    static int32_t TextureLevelCount(uint32_t Width, uint32_t Height, int32_t MipLevels, uint32_t Usage,
                                     bool AutoGenSupported);

    int32_t NumElementsToCreate() const { return FNumElementsToCreate.load(); }
    int32_t NumElementsToPrepare() const { return FNumElementsToPrepare.load(); }
    int32_t NumElementsToFree() const { return FNumElementsToFree.load(); }

    // Wakes the thread for its next pass at once.
    void WakeUp() { Element_InList_Event.SetEvent(); }
    // Whether the thread holds its context (false while parked or stopped).
    bool HoldsContext() const { return FHoldsContext.load(); }

    TZRL_D3D_Renderer* Assigned_Renderer;
    // Signalled while the thread is parked for the renderer's complete lock
    // (and while it does not run): it then has no context and does no work.
    TZRLEvent InActive_Because_CriticalSection_Complete_Event;
    std::atomic<bool> Execute_Finished{true};
    std::atomic<bool> Terminate_Signal{false};
    std::atomic<bool> Finished{false};

private:
    enum class TPhase { Creation, Preparation };
    void Execute();
    // Both phases at once on the calling thread's context.
    HRESULT CreateDirect(const TZRL_ResourceRequestPtr& Element);
    HRESULT Request(const TZRL_ResourceRequestPtr& Element);
    bool AddElementToCreate(const TZRL_ResourceRequestPtr& Element);
    bool CreateNewResource(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& Element);
    HRESULT CreateTexture_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& Element);
    HRESULT CreateSurface_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& Element);
    HRESULT CreateBuffer_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& Element);
    void FinishRequest(const TZRL_ResourceRequestPtr& Element);
    void QueueRelease(TZRL_ResourceElementPtr Element);
    bool ReleaseDirectly() const;
    // The manager cannot serve the caller now: it is the frame thread, the
    // manager itself, or the manager is stopped or parked for the complete
    // lock (whose holder must not wait for it).
    bool ServeOnCaller() const;
    TZRL_ResourceElementPtr NewReleaseElement();
    void ReleaseNow(TZRL_D3D_ResoureManager_Element& Element);
    void ReleaseHandOverQueries();
    std::shared_ptr<gl::TRenderDevice> Device() const;

    TZRLClock* FClock;
    mutable TZRLCriticalSection CS_Elements;
    std::vector<std::pair<QString, TZRL_ResourceRequestPtr>> ElementsToCreate_List, ElementsToPrepare_List;
    std::vector<std::pair<QString, TZRL_ResourceElementPtr>> ElementsToRelease_List;
    // Hand-over queries the requesters have waited for (released on the
    // manager's context, which made them).
    std::vector<gl::TQueryHandle> FQueriesToRelease;
    TZRLEvent Element_InList_Event;
    TZRLEvent AllElementsFreedEvent;
    TZRLEvent FIsDoneWithCurrentElementEvent;
    int64_t FNextTime_AllowElementCreation = 0;
    std::atomic<int32_t> FNumElementsToCreate{0}, FNumElementsToPrepare{0}, FNumElementsToFree{0};
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<std::thread::id> FThreadId{};
    // The device the manager's context belongs to.
    std::shared_ptr<gl::TRenderDevice> FContextDevice;
    gl::TContextHandle FContext;
    std::atomic<bool> FHoldsContext{false};
};

} // namespace marlith
