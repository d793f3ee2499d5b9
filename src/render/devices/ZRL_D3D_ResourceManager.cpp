/*
 * Creates and frees textures, surfaces and vertex and index buffers, for the most part on a worker
 * thread that has its own GL context. The FindOrCreate methods fill in a request and hand it to
 * Request, which creates on the calling thread or queues the work and waits for an answer. The
 * worker creates, then prepares, then signals, and leaves a query that orders the two contexts on
 * the GPU. The Delete methods queue handles that RunPass frees once frames under way are done.
 * CS_Elements guards the queues and the giving up of late requests; a raised Complete_CS_Counter
 * parks the worker.
 */
#include "render/devices/ZRL_D3D_ResourceManager.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <algorithm>
#include <pthread.h>
#include <exception>

namespace marlith {

namespace zrl_resources {

const QString ManagerSource = QStringLiteral("KTR Renderer");
// Busy locks are retried this often (1 ms apart) before the step gives up.
constexpr int BusyLockRetries = 200;

// Text form of a flag inside the keys built by ElementKey: true reads -1, false reads 0.
QString BoolKey(bool Value) { return Value ? QStringLiteral("-1") : QStringLiteral("0"); }

// Rethrows the stored exception to find out its type, as an exception_ptr gives no direct access
// to it. The pointer must not be null; the callers here pass std::current_exception() from inside
// a catch block, where it is set.
QString ExceptionText(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// True for the depth formats that carry stencil bits. Depth-only formats such as D3DFMT_D16 or
// D3DFMT_D24X8 give false.
bool HasStencil(D3DFORMAT Format) {
    return Format == D3DFMT_D15S1 || Format == D3DFMT_D24S8 || Format == D3DFMT_D24X4S4 ||
           Format == D3DFMT_D24FS8;
}

} // namespace zrl_resources

using namespace zrl_resources;

// Frees whatever handles the element still holds and then clears them, so a second call on the
// same element finds nothing to free. Whoever takes a handle out of an element must clear the
// field, or it would be freed here as well.
void TZRL_D3D_ResoureManager_Element::ReleaseResources(gl::TRenderDevice& Device) {
    if (!Texture.IsNil())
        Device.ReleaseTexture(Texture);
    // A surface made by CreateSurface_Internal is a reference to a texture created just for it, so
    // freeing the surface means freeing that texture.
    if (!Surface.IsNil())
        Device.ReleaseTexture(Surface.Texture);
    if (!Vertexbuffer.IsNil())
        Device.ReleaseBuffer(Vertexbuffer);
    if (!Indexbuffer.IsNil())
        Device.ReleaseBuffer(Indexbuffer);
    Texture = {};
    Surface = {};
    Vertexbuffer = {};
    Indexbuffer = {};
}

// The renderer must not be null, since its clock is read here, and must outlive the manager.
// Members are initialised in the order of their declaration, not of this list, so an event that is
// given FClock has to be declared after it.
TZRL_D3D_ResourceManager::TZRL_D3D_ResourceManager(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer),
      InActive_Because_CriticalSection_Complete_Event(true, true, &AAssigned_Renderer->Clock()),
      FClock(&AAssigned_Renderer->Clock()),
      Element_InList_Event(true, false, FClock), AllElementsFreedEvent(true, true, FClock),
      FIsDoneWithCurrentElementEvent(true, true, FClock) {}

// The thread runs on this object's members, so it has to be joined before they are destroyed.
TZRL_D3D_ResourceManager::~TZRL_D3D_ResourceManager() { Stop(); }

// The renderer is asked anew on each call and may answer with another device or none. Code that
// makes several device calls keeps the returned pointer in a local, which also keeps the device
// alive for that long.
std::shared_ptr<gl::TRenderDevice> TZRL_D3D_ResourceManager::Device() const {
    return Assigned_Renderer->RenderDevice();
}

// ---------------------------------------------------------------------------
// Keys and level counts.

QString TZRL_D3D_ResourceManager::ElementKey(const TZRL_D3D_ResoureManager_Element& E) {
    // Each arg() call fills the lowest-numbered marker left, so the order of the calls must follow
    // the numbers in the pattern. A 256x128 render target texture of format 21 with one level and
    // both flags off gives "T256x128[F21T3 U1 P0 MT0 MQ0 L1L0]D0]".
    switch (E.ElementType) {
    case etTexture:
    case etSurface: {
        const D3DSURFACE_DESC& d = E.Descr;
        return QStringLiteral("%1%2x%3[F%4T%5 U%6 P%7 MT%8 MQ%9 L%10L%11]D%12]")
            .arg(E.ElementType == etTexture ? QStringLiteral("T") : QStringLiteral("S"))
            .arg(d.Width)
            .arg(d.Height)
            .arg(d.Format)
            .arg(d.Type)
            .arg(d.Usage)
            .arg(d.Pool)
            .arg(d.MultiSampleType)
            .arg(d.MultiSampleQuality)
            .arg(E.MipLevels)
            .arg(BoolKey(E.Lockable))
            .arg(BoolKey(E.Discard));
    }
    case etVertexbuffer:
        return QStringLiteral("VL%1U%2[F%3P%4 ")
            .arg(E.VertexBufferDesc.Size)
            .arg(E.VertexBufferDesc.Usage)
            .arg(E.VertexBufferDesc.FVF)
            .arg(E.VertexBufferDesc.Pool);
    case etIndexBuffer:
        return QStringLiteral("IL%1U%2[F%3P%4 ")
            .arg(E.IndexbufferDesc.Size)
            .arg(E.IndexbufferDesc.Usage)
            .arg(E.IndexbufferDesc.Format)
            .arg(E.IndexbufferDesc.Pool);
    case etNilInvalid:
        break;
    }
    return QStringLiteral("invalid");
}

// Turns a requested level count into the one passed to the device. A result of 0 leaves the chain
// to automatic mipmap generation; other results are 1 or more.
int32_t TZRL_D3D_ResourceManager::TextureLevelCount(uint32_t Width, uint32_t Height, int32_t MipLevels,
                                                    uint32_t Usage, bool AutoGenSupported) {
    int32_t levels = std::max(MipLevels, 0);
    // Zero or a negative request means "no fixed count": 0 is passed on if automatic generation is
    // both asked for and supported, otherwise the texture gets a single level.
    if (levels == 0)
        return (Usage & D3DUSAGE_AUTOGENMIPMAP) && AutoGenSupported ? 0 : 1;
    if (levels != 1) {
        // The limit comes from the shorter side. For 256x64 with 10 levels asked, 64 halves six
        // times down to 1, so chain is 7 and the result is 7; a request for 3 stays 3. A side of 0
        // is treated as 1, which gives one level.
        uint32_t side = std::max<uint32_t>(std::min(Width, Height), 1);
        int32_t chain = 1;
        while (side > 1) {
            side /= 2;
            ++chain;
        }
        levels = std::min(levels, chain);
    }
    return levels;
}

// ---------------------------------------------------------------------------
// Thread.

void TZRL_D3D_ResourceManager::Start() {
    // A second call while running changes nothing. The flags are set before the thread exists, so
    // Execute cannot see a Terminate_Signal left over from an earlier Stop.
    if (FRunning)
        return;
    Terminate_Signal = false;
    Finished = false;
    Execute_Finished = false;
    FRunning = true;
    FThread = std::thread([this] { Execute(); });
}

// Asks the thread to end and waits until it has. It may be called again, as a joined thread is no
// longer joinable, but not from the manager thread, which cannot join itself.
void TZRL_D3D_ResourceManager::Stop() {
    Terminate_Signal = true;
    // Set after the flag, so that the woken thread already reads Terminate_Signal as true and does
    // not sleep out its idle wait.
    Element_InList_Event.SetEvent();
    if (FThread.joinable())
        FThread.join();
    FRunning = false;
}

namespace {
// The thread's waits between passes (ms): while work is pending, and with
// nothing to do (new work and the complete lock wake it sooner).
constexpr int64_t ResourceManagerBusyWaitMS = 5;
constexpr int64_t ResourceManagerIdleWaitMS = 250;
} // namespace

void TZRL_D3D_ResourceManager::Execute() {
    // The system keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), "Resource-manage");
    RendererLog(QStringLiteral("KTR Renderer: Resource-manager started"));
    FThreadId = std::this_thread::get_id();
    FNextTime_AllowElementCreation = 0;
    // The context is detached from this thread before it is released. FContextDevice keeps the old
    // device alive until then, even when the renderer has already moved on to another one.
    const auto releaseContext = [this] {
        if (FContextDevice && !FContext.IsNil()) {
            FContextDevice->MakeCurrent({});
            FContextDevice->ReleaseContext(FContext);
        }
        FContext = {};
        FContextDevice.reset();
        FHoldsContext = false;
    };
    TZRLEvent& parked = InActive_Because_CriticalSection_Complete_Event;
    // While work is pending the thread looks every few milliseconds (an
    // element may wait for its preparation); with nothing to do it sleeps
    // until new work or the complete lock wakes it.
    bool pending = true;
    while (!Terminate_Signal) {
        // A timeout and a signal are treated alike: the lists decide what there is to do, the
        // event merely shortens the wait.
        Element_InList_Event.WaitFor(pending ? ResourceManagerBusyWaitMS : ResourceManagerIdleWaitMS);
        // Assumed until RunPass says otherwise, so a pass that is skipped or throws is followed by
        // the short wait and not the idle one.
        pending = true;
        // Parked for the complete lock: no context, no work. The event is
        // reset before the counter is read, so a holder never sees a stale
        // "parked" while a pass is under way.
        parked.ResetEvent();
        if (Assigned_Renderer->Complete_CS_Counter.load() > 0) {
            // The context goes before the event is set: whoever waits for "parked" may count on
            // this thread having no context current from then on.
            releaseContext();
            parked.SetEvent();
            while (Assigned_Renderer->Complete_CS_Counter.load() > 0 && !Terminate_Signal)
                FClock->Sleep(5);
            continue;
        }
        const auto device = Device();
        // A context belongs to one device, so a changed device means giving up the old context and
        // making a new one. If the device is gone, nothing is made and the check further down
        // skips the pass.
        if (device != FContextDevice) {
            releaseContext();
            if (device && SUCCEEDED(device->CreateContext(QStringLiteral("KTR Renderer: Resource-manager"), FContext)) &&
                SUCCEEDED(device->MakeCurrent(FContext))) {
                FContextDevice = device;
                FHoldsContext = true;
            } else if (device) {
                // CreateContext may have worked and MakeCurrent failed, in which case the new
                // context still has to be released.
                if (!FContext.IsNil())
                    device->ReleaseContext(FContext);
                FContext = {};
                RendererLogMessage(QStringLiteral("Texture-manager error: no GL context"), true, false, ManagerSource);
                // Spaces out the attempts, so that a device that gives no context is not asked,
                // and the error not logged, every few milliseconds.
                FClock->Sleep(100);
                continue;
            }
        }
        if (!FContextDevice)
            continue;
        try {
            // An exception costs one pass and not the thread, so requesters waiting on the queue
            // can still be served by the next pass.
            pending = RunPass();
        } catch (...) {
            RendererLogMessage(QStringLiteral("Texture-manager error: ") + ExceptionText(std::current_exception()),
                               true, false, ManagerSource);
        }
    }
    // What is still queued goes with the thread.
    if (FContextDevice) {
        // The list is taken over under the lock and worked off outside it. The frame fences are
        // not consulted here: what is left is freed at once, provided it belongs to the device
        // whose context is still current.
        std::vector<std::pair<QString, TZRL_ResourceElementPtr>> rest;
        {
            std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
            rest.swap(ElementsToRelease_List);
            FNumElementsToFree = 0;
        }
        for (auto& e : rest)
            if (e.second->Owner.lock() == FContextDevice)
                e.second->ReleaseResources(*FContextDevice);
        ReleaseHandOverQueries();
    }
    // Threads waiting for the releases or for the parked state would otherwise sit out their full
    // timeout, since nobody sets these events after the thread has ended.
    AllElementsFreedEvent.SetEvent();
    releaseContext();
    parked.SetEvent();
    Finished = true;
    RendererLog(QStringLiteral("KTR Renderer: Resource-manager ended"));
    FThreadId = std::thread::id{};
    Execute_Finished = true;
}

// Does one step of work and tells Execute whether to come back soon. A release that is due takes
// the whole pass, so creation waits until no due release is at the front. While the front element
// is still retiring, creation goes ahead.
bool TZRL_D3D_ResourceManager::RunPass() {
    TZRL_ResourceElementPtr toRelease;
    bool retiring = false;
    {
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        FNumElementsToFree = static_cast<int32_t>(ElementsToRelease_List.size());
        if (!ElementsToRelease_List.empty()) {
            AllElementsFreedEvent.ResetEvent();
            // In the order given back: the first waits until the frames
            // that were under way then are done on the GPU (they may still
            // read it), or for RetireTimeOutMS at most.
            const TZRL_ResourceElementPtr& first = ElementsToRelease_List.front().second;
            // The list is first in, first out, so an element that is not yet due also holds back
            // those behind it. The time limit keeps a fence that does not complete from blocking
            // the list for good.
            if (Assigned_Renderer->FrameFences.IsDone(first->ReleasedAtFrame) ||
                FClock->NowMS() - first->InsertionTime >= RetireTimeOutMS) {
                // Makes the next wait in Execute return at once, so a long list drains without a
                // pause of 5 ms between elements.
                Element_InList_Event.SetEvent();
                toRelease = std::move(ElementsToRelease_List.front().second);
                ElementsToRelease_List.erase(ElementsToRelease_List.begin());
            } else {
                retiring = true;
            }
        } else {
            // Reset under the lock that AddElementToCreate also holds when it sets the event. A
            // creation request signalled before this point is therefore already in its list, and
            // this pass takes it or reports it as pending.
            Element_InList_Event.ResetEvent();
        }
    }
    if (toRelease) {
        // Done outside CS_Elements, so other threads can queue work while the device call runs.
        ReleaseNow(*toRelease);
        return true;
    }
    // This point is reached either with an empty release list or with one still retiring; in the
    // second case the event stays reset and WaitForAllReleased and UnloadAll keep waiting.
    if (!retiring)
        AllElementsFreedEvent.SetEvent();
    ReleaseHandOverQueries();
    bool worked = false;
    if (FClock->NowMS() >= FNextTime_AllowElementCreation && CheckForCreateNextResource()) {
        FNextTime_AllowElementCreation = FClock->NowMS();
        worked = true;
    }
    // A request in its preparation delay raises no event when the delay is over, so a filled list
    // has to be reported as pending to get the short wait.
    std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
    return worked || retiring || !ElementsToPrepare_List.empty() || !ElementsToCreate_List.empty();
}

void TZRL_D3D_ResourceManager::ReleaseNow(TZRL_D3D_ResoureManager_Element& Element) {
    // Handles of a device that is gone went with it; those of another
    // device than the current one are not this device's to release.
    const auto owner = Element.Owner.lock();
    if (owner && owner == Device())
        Element.ReleaseResources(*owner);
}

// Decides whether the calling thread does the work itself. On the manager thread a wait would be a
// wait for itself; with the manager stopped or parked nobody would answer. The frame thread does
// its own work too and so does not wait for the queue.
bool TZRL_D3D_ResourceManager::ServeOnCaller() const {
    const bool frameThread = Assigned_Renderer->FRenderThread && Assigned_Renderer->FRenderThread->IsCurrentThread();
    return frameThread || IsCurrentThread() || !Running() || Assigned_Renderer->Complete_CS_Counter.load() > 0;
}

// Notes the current device as Owner without keeping it alive. ReleaseNow compares it later, so
// handles are not passed to a device that did not create them.
TZRL_ResourceElementPtr TZRL_D3D_ResourceManager::NewReleaseElement() {
    auto e = std::make_shared<TZRL_D3D_ResoureManager_Element>(FClock->NowMS());
    e->Owner = Device();
    return e;
}

// Frees the queries left by finished requests. They are collected in FQueriesToRelease and freed
// from here, after Request has used them or FinishRequest has found the requester gone.
void TZRL_D3D_ResourceManager::ReleaseHandOverQueries() {
    std::vector<gl::TQueryHandle> queries;
    {
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        // The swap keeps the lock short and gives each query to exactly one caller, so none is
        // released twice. Without a device the taken handles are simply dropped.
        queries.swap(FQueriesToRelease);
    }
    if (queries.empty())
        return;
    if (const auto device = Device())
        for (const auto q : queries)
            device->ReleaseQuery(q);
}

// ---------------------------------------------------------------------------
// Creation steps.

bool TZRL_D3D_ResourceManager::AddElementToCreate(const TZRL_ResourceRequestPtr& Element) {
    // A request without a type is refused before it gets into the list, with its ready event
    // reset; Request turns the false into E_UNEXPECTED and does not wait.
    if (Element->ElementType == etNilInvalid) {
        Element->IndexString = QStringLiteral("invalid");
        Element->IsReadyEvent.ResetEvent();
        return false;
    }
    // Listing the request and setting the event happen under one lock, so the reset in RunPass
    // cannot fall between them and leave the new request unnoticed until the idle wait ends.
    std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
    FIsDoneWithCurrentElementEvent.ResetEvent();
    Element->IndexString = ElementKey(*Element);
    ElementsToCreate_List.emplace_back(Element->IndexString, Element);
    FNumElementsToCreate = static_cast<int32_t>(ElementsToCreate_List.size());
    Element_InList_Event.SetEvent();
    return true;
}

// Moves at most one request from creation to preparation and then tries to prepare the one at the
// front. A request without a delay can pass through both in a single call. The result tells
// whether a new request was taken, not whether one was finished.
bool TZRL_D3D_ResourceManager::CheckForCreateNextResource() {
    TZRL_ResourceRequestPtr taken;
    {
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        if (!ElementsToCreate_List.empty()) {
            taken = ElementsToCreate_List.front().second;
            ElementsToCreate_List.erase(ElementsToCreate_List.begin());
            FNumElementsToCreate = static_cast<int32_t>(ElementsToCreate_List.size());
        }
    }
    if (taken) {
        // The lock is not held during creation, so other threads can go on queueing. The return
        // value is not needed: the request moves on even after a failure, and its requester gets
        // the answer after the preparation step.
        CreateNewResource(TPhase::Creation, *taken);
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        ElementsToPrepare_List.emplace_back(taken->IndexString, taken);
        FNumElementsToPrepare = static_cast<int32_t>(ElementsToPrepare_List.size());
        Element_InList_Event.SetEvent();
    }
    TZRL_ResourceRequestPtr first;
    {
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        if (!ElementsToPrepare_List.empty())
            first = ElementsToPrepare_List.front().second;
    }
    if (first && CreateNewResource(TPhase::Preparation, *first)) {
        {
            std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
            // The front is still the request just prepared. Elements are added and removed in this
            // method alone, which the manager thread runs, so nothing moved while the lock was
            // open.
            ElementsToPrepare_List.erase(ElementsToPrepare_List.begin());
            FNumElementsToPrepare = static_cast<int32_t>(ElementsToPrepare_List.size());
        }
        FinishRequest(first);
    }
    // Set at the end of each call, also when nothing was taken, so it marks the end of a step and
    // not an empty queue.
    FIsDoneWithCurrentElementEvent.SetEvent();
    return taken != nullptr;
}

// Hands a finished request back to the waiting thread, or cleans up after it if that thread has
// given up. It runs once per request, after it has left the prepare list.
void TZRL_D3D_ResourceManager::FinishRequest(const TZRL_ResourceRequestPtr& Element) {
    const auto device = Device();
    // The requester's context waits for this point before it uses the
    // resource.
    if (device && SUCCEEDED(Element->Result) && IsCurrentThread()) {
        gl::TQueryHandle query;
        if (SUCCEEDED(device->CreateQuery(gl::TQueryKind::Event, query))) {
            device->IssueQuery(query, false);
            // Without the flush the query could stay in this context's command queue while the
            // requester's context is already waiting for it.
            device->Flush();
            Element->HandOverQuery = query;
        }
    }
    // Request sets Abandoned under this same lock after checking the ready event. So exactly one
    // side wins: either the requester gets the resource, or it is freed here and its query goes to
    // the release list.
    std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
    if (Element->Abandoned) {
        if (device)
            Element->ReleaseResources(*device);
        if (!Element->HandOverQuery.IsNil()) {
            FQueriesToRelease.push_back(Element->HandOverQuery);
            Element_InList_Event.SetEvent();
        }
        Element->HandOverQuery = {};
        return;
    }
    Element->IsReadyEvent.SetEvent();
}

// Runs one phase of a queued request. False means "not yet, ask again"; true means the phase is
// over, whatever Result says, and also after an exception, so that a broken request cannot stay at
// the front of the prepare list.
bool TZRL_D3D_ResourceManager::CreateNewResource(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& E) {
    FIsDoneWithCurrentElementEvent.ResetEvent();
    try {
        if (E.CreationTime_Begin == 0)
            E.CreationTime_Begin = FClock->NowMS();
        // The delay counts from the end of creation and is capped at 100 ms. A 1920x1080 render
        // target has a delay of 2073600 / 100000 = 20, so it is prepared once more than 20 ms have
        // passed; 4096x4096 gives 167 and is held to 100.
        if (Phase == TPhase::Preparation && E.PreparationTime_Delay > 0 &&
            FClock->NowMS() - E.CreationTime_End <= std::min<int64_t>(E.PreparationTime_Delay, 100)) {
            FClock->Sleep(1);
            return false;
        }
        if (Phase == TPhase::Preparation && E.PreparationTime_Begin == 0)
            E.PreparationTime_Begin = FClock->NowMS();
        switch (E.ElementType) {
        case etTexture:
            E.Result = CreateTexture_Internal(Phase, E);
            break;
        case etSurface:
            E.Result = CreateSurface_Internal(Phase, E);
            break;
        case etVertexbuffer:
        case etIndexBuffer:
            E.Result = CreateBuffer_Internal(Phase, E);
            break;
        case etNilInvalid:
            E.IsReadyEvent.ResetEvent();
            E.Result = E_UNEXPECTED;
            break;
        }
        if (Phase == TPhase::Preparation && E.PreparationTime_End == 0)
            E.PreparationTime_End = FClock->NowMS();
        // Zero means "not stamped yet", so the time is set in the creation phase and the later
        // calls leave it alone. The preparation delay above is measured from it.
        if (E.CreationTime_End == 0)
            E.CreationTime_End = FClock->NowMS();
    } catch (...) {
        RendererLogMessage(QStringLiteral("CreateNewResource error: ") + ExceptionText(std::current_exception()),
                           true, false, ManagerSource);
    }
    return true;
}

// Called once per phase. Creation makes the texture; preparation clears it if it is a render
// target in the default pool. If the texture is still missing in preparation, because the first
// attempt failed, it is tried once more.
HRESULT TZRL_D3D_ResourceManager::CreateTexture_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& E) {
    const auto device = Device();
    if (!device)
        return E_FAIL;
    const D3DSURFACE_DESC& d = E.Descr;
    const bool renderTarget = d.Pool == D3DPOOL_DEFAULT && (d.Usage & D3DUSAGE_RENDERTARGET);
    HRESULT hr = S_FALSE;
    if (E.Texture.IsNil()) {
        // Integer division, so a render target below 100000 pixels, such as 256x256, gets a delay
        // of 0. Other textures have nothing to prepare and no delay.
        E.PreparationTime_Delay = renderTarget ? static_cast<int64_t>(d.Width) * d.Height / 100000 : 0;
        gl::TTextureDesc desc;
        desc.Width = d.Width;
        desc.Height = d.Height;
        desc.Levels = static_cast<uint32_t>(std::max(E.MipLevels, 0));
        desc.Format = d.Format;
        desc.Usage = d.Usage;
        desc.MultiSampleType = d.MultiSampleType;
        desc.MultiSampleQuality = d.MultiSampleQuality;
        hr = device->CreateTexture(desc, E.Texture);
        if (FAILED(hr)) {
            E.Texture = {};
            CheckDXResult(hr, false, false,
                          QStringLiteral("Texture-manager: CreateTexture(%1x%2@%3, U:%4, P:%5)")
                              .arg(d.Width)
                              .arg(d.Height)
                              .arg(D3DFormatToStr(d.Format))
                              .arg(d.Usage)
                              .arg(d.Pool));
            return hr;
        }
    }
    if (Phase == TPhase::Preparation && renderTarget && !E.Texture.IsNil()) {
        // A new render target is opaque black before anybody draws into it.
        Assigned_Renderer->EnterCriticalSection_DXResourceAccessSerialization(true, true);
        const gl::TSurfaceRef level0{E.Texture};
        TZRL_Renderer_Surface target;
        target.Surface9 = level0;
        Assigned_Renderer->ClearRenderTarget(target, 0xFF000000u, nullptr, 1.0f, false, device.get());
        Assigned_Renderer->LeaveCriticalSection_DXResourceAccessSerialization(true);
    }
    // S_FALSE is left over when the texture already existed. It counts as success and is turned
    // into D3D_OK.
    return SUCCEEDED(hr) ? D3D_OK : hr;
}

HRESULT TZRL_D3D_ResourceManager::CreateSurface_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& E) {
    const auto device = Device();
    if (!device)
        return E_FAIL;
    const D3DSURFACE_DESC& d = E.Descr;
    // An exact comparison: a usage with further bits beside depth-stencil is handled as a colour
    // surface.
    const bool depth = d.Usage == D3DUSAGE_DEPTHSTENCIL;
    if (E.Surface.IsNil()) {
        E.PreparationTime_Delay = depth ? static_cast<int64_t>(d.Width) * d.Height / 100000 : 0;
        gl::TTextureDesc desc;
        desc.Width = d.Width;
        desc.Height = d.Height;
        desc.Levels = 1;
        desc.Format = d.Format;
        // Three kinds come out of this: depth-stencil, a plain surface with usage 0 if it is
        // lockable or outside the default pool, and a render target for the rest. The Usage of the
        // request does not matter for the last two.
        desc.Usage = depth ? D3DUSAGE_DEPTHSTENCIL
                     : (d.Pool != D3DPOOL_DEFAULT || E.Lockable) ? 0u
                                                                 : uint32_t(D3DUSAGE_RENDERTARGET);
        const bool plain = desc.Usage == 0;
        // Plain surfaces are made with one sample per pixel, whatever the request asked for.
        desc.MultiSampleType = plain ? D3DMULTISAMPLE_NONE : d.MultiSampleType;
        desc.MultiSampleQuality = plain ? 0 : d.MultiSampleQuality;
        gl::TTextureHandle texture;
        const HRESULT hr = device->CreateTexture(desc, texture);
        if (FAILED(hr)) {
            CheckDXResult(hr, false, false,
                          QStringLiteral("Texture-manager: CreateSurface(%1x%2@%3, U:%4, P:%5)")
                              .arg(d.Width)
                              .arg(d.Height)
                              .arg(D3DFormatToStr(d.Format))
                              .arg(d.Usage)
                              .arg(d.Pool));
            return hr;
        }
        E.Surface = gl::TSurfaceRef{texture};
    }
    if (Phase == TPhase::Preparation && !E.Surface.IsNil()) {
        Assigned_Renderer->EnterCriticalSection_DXResourceAccessSerialization(true, true);
        // The same conditions as at creation pick the clear: depth surfaces go in with an empty
        // colour target, render targets by themselves, and plain surfaces are left as they are.
        if (depth) {
            TZRL_Renderer_DepthStencilSurface ds;
            ds.Surface9 = E.Surface;
            Assigned_Renderer->ClearRenderTarget(TZRL_Renderer_Surface{}, 0, &ds, 0.0f, false, device.get());
        } else if (d.Pool == D3DPOOL_DEFAULT && !E.Lockable) {
            TZRL_Renderer_Surface target;
            target.Surface9 = E.Surface;
            // Multisampled targets start as transparent black, the others as opaque black.
            Assigned_Renderer->ClearRenderTarget(target, d.MultiSampleType != D3DMULTISAMPLE_NONE ? 0u : 0xFF000000u,
                                                 nullptr, 1.0f, false, device.get());
        }
        Assigned_Renderer->LeaveCriticalSection_DXResourceAccessSerialization(true);
    }
    return D3D_OK;
}

HRESULT TZRL_D3D_ResourceManager::CreateBuffer_Internal(TPhase Phase, TZRL_D3D_ResoureManager_ElementToCreate& E) {
    const auto device = Device();
    if (!device)
        return E_FAIL;
    const bool vertex = E.ElementType == etVertexbuffer;
    // A reference into the request, so the handle made below is at once the request's result for
    // the matching buffer kind.
    gl::TBufferHandle& buffer = vertex ? E.Vertexbuffer : E.Indexbuffer;
    const uint32_t size = vertex ? E.VertexBufferDesc.Size : E.IndexbufferDesc.Size;
    const uint32_t usage = vertex ? E.VertexBufferDesc.Usage : E.IndexbufferDesc.Usage;
    const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    if (buffer.IsNil()) {
        // Static buffers have no delay. A dynamic vertex buffer of 500000 bytes gets 50 ms, an
        // index buffer of the same size 5 ms.
        E.PreparationTime_Delay = dynamic ? size / (vertex ? 10000 : 100000) : 0;
        const HRESULT hr = device->CreateBuffer(
            gl::TBufferDesc{vertex ? gl::TBufferKind::Vertex : gl::TBufferKind::Index, size, dynamic}, nullptr,
            buffer);
        if (FAILED(hr)) {
            buffer = {};
            CheckDXResult(hr, false, false,
                          vertex ? QStringLiteral("FindOrCreateVertexBuffer_Internal")
                                 : QStringLiteral("FindOrCreateIndexBuffer_Internal"));
            return hr;
        }
    }
    if (Phase == TPhase::Preparation && !vertex && dynamic && E.IndexbufferDesc.Pool == D3DPOOL_DEFAULT) {
        // Touch the whole buffer once so its memory is there before use.
        const bool frameThread = Assigned_Renderer->FRenderThread && Assigned_Renderer->FRenderThread->IsCurrentThread();
        Assigned_Renderer->EnterCriticalSection_DXResourceAccessSerialization(true, true);
        void* data = nullptr;
        HRESULT hr = device->LockBuffer(buffer, 0, size, D3DLOCK_DISCARD, &data);
        // After the first attempt a busy buffer is tried up to BusyLockRetries more times. The
        // frame thread does not wait: it takes the first answer.
        for (int retry = 0; hr == D3DERR_WASSTILLDRAWING && !frameThread && retry < BusyLockRetries; ++retry) {
            FClock->Sleep(1);
            hr = device->LockBuffer(buffer, 0, size, D3DLOCK_DISCARD, &data);
        }
        // The lock is just a warm-up. If it fails this is logged, but the buffer exists and the
        // request still succeeds.
        if (SUCCEEDED(hr))
            device->UnlockBuffer(buffer);
        else
            CheckDXResult(hr, false, false, QStringLiteral("FindOrCreateIndexBuffer_Internal.ppIndexBuffer.Lock"));
        Assigned_Renderer->LeaveCriticalSection_DXResourceAccessSerialization(true);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Requests.

HRESULT TZRL_D3D_ResourceManager::CreateDirect(const TZRL_ResourceRequestPtr& E) {
    E->IndexString = ElementKey(*E);
    HRESULT hr = E_UNEXPECTED;
    // Both phases run back to back without the preparation delay. No ready event or query is
    // needed, because the creating thread is the one that uses the result. A failure in the first
    // phase skips the second.
    for (const TPhase phase : {TPhase::Creation, TPhase::Preparation}) {
        switch (E->ElementType) {
        case etTexture:
            hr = CreateTexture_Internal(phase, *E);
            break;
        case etSurface:
            hr = CreateSurface_Internal(phase, *E);
            break;
        case etVertexbuffer:
        case etIndexBuffer:
            hr = CreateBuffer_Internal(phase, *E);
            break;
        case etNilInvalid:
            return E_UNEXPECTED;
        }
        if (FAILED(hr))
            break;
    }
    E->Result = hr;
    return hr;
}

// Gets the resource for one request, on this thread or through the queue, and blocks until it is
// there, has failed or has timed out. On success the handle is in the request and the caller has
// to take it out.
HRESULT TZRL_D3D_ResourceManager::Request(const TZRL_ResourceRequestPtr& E) {
    const auto device = Device();
    if (!device)
        return E_FAIL;
    // Surfaces outside the default pool are created by the caller even while the manager is
    // running.
    const bool surfaceOutsideDefault = E->ElementType == etSurface && E->Descr.Pool != D3DPOOL_DEFAULT;
    if (surfaceOutsideDefault || ServeOnCaller())
        return CreateDirect(E);
    // The manager's preparation takes the resource-access lock: a requester
    // holding it would wait for ever.
    if (Assigned_Renderer->HoldsResourceAccessLock()) {
        RendererLogMessage(QStringLiteral("Texture-manager: request refused while the resource-access lock is held"),
                           true, false, ManagerSource);
        return E_FAIL;
    }
    if (!AddElementToCreate(E))
        return E_UNEXPECTED;
    if (!E->IsReadyEvent.WaitFor(RequestTimeOutMS)) {
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        // The manager may have finished between the timeout and this lock. The second look then
        // takes the finished resource; otherwise Abandoned tells FinishRequest to free it.
        if (!E->IsReadyEvent.IsSet()) {
            E->Abandoned = true;
            RendererLogMessage(QStringLiteral("Texture-manager: request ") + E->IndexString +
                                   QStringLiteral(" not answered within ") + QString::number(RequestTimeOutMS) +
                                   QStringLiteral(" ms"),
                               true, false, ManagerSource);
            return E_FAIL;
        }
    }
    if (!E->HandOverQuery.IsNil()) {
        // The GPU, not this thread, waits for the manager's commands before it runs later ones of
        // this context. Without a current context there is nothing to order, so the wait is left
        // out.
        if (!device->CurrentContext().IsNil())
            device->WaitQueryOnGPU(E->HandOverQuery);
        // The query is queued after the wait was issued, not before, as the manager may release it
        // as soon as it is in the list.
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        FQueriesToRelease.push_back(E->HandOverQuery);
        E->HandOverQuery = {};
        Element_InList_Event.SetEvent();
    }
    return E->Result;
}

// A texture passed in is given back first and a new one requested, whether or not the old one
// would have fitted. After a failure the caller is left with an empty handle if a device was there
// or not, since DeleteTexture clears it.
HRESULT TZRL_D3D_ResourceManager::FindOrCreateTexture(gl::TTextureHandle& aTexture, const D3DSURFACE_DESC& Descr,
                                                      int32_t _MipLevels, bool SearchReserved) {
    (void)SearchReserved;
    if (!aTexture.IsNil())
        DeleteTexture(aTexture, 0);
    const auto device = Device();
    if (!device)
        return E_FAIL;
    auto e = std::make_shared<TZRL_D3D_ResoureManager_ElementToCreate>(FClock->NowMS(), FClock);
    e->ElementType = etTexture;
    e->Descr = Descr;
    e->Descr.Type = D3DRTYPE_TEXTURE;
    // Support depends on the format, so it is asked for here; it matters to TextureLevelCount when
    // no fixed level count is requested.
    const bool autoGen = Assigned_Renderer->IsSupportedFormatCheck(Descr.Format, D3DUSAGE_AUTOGENMIPMAP,
                                                                   D3DRTYPE_TEXTURE);
    e->MipLevels = TextureLevelCount(Descr.Width, Descr.Height, _MipLevels, Descr.Usage, autoGen);
    const HRESULT hr = Request(e);
    if (SUCCEEDED(hr)) {
        // The handle changes hands: clearing the request's copy leaves the caller as its one
        // holder.
        aTexture = e->Texture;
        e->Texture = {};
    }
    return hr;
}

// Works like FindOrCreateTexture: the old surface goes first, and aSurface is filled after a
// successful request. Lockable also decides the kind of surface, since a lockable one is created
// plain and not as a render target.
HRESULT TZRL_D3D_ResourceManager::FindOrCreateSurface(gl::TSurfaceRef& aSurface, const D3DSURFACE_DESC& Descr,
                                                      bool Lockable, bool Discard) {
    if (!aSurface.IsNil())
        DeleteSurface(aSurface, Lockable, Discard, 0);
    if (!Device())
        return E_FAIL;
    auto e = std::make_shared<TZRL_D3D_ResoureManager_ElementToCreate>(FClock->NowMS(), FClock);
    e->ElementType = etSurface;
    e->Descr = Descr;
    e->Descr.Type = D3DRTYPE_SURFACE;
    e->Lockable = Lockable;
    e->Discard = Discard;
    const HRESULT hr = Request(e);
    if (SUCCEEDED(hr)) {
        aSurface = e->Surface;
        e->Surface = {};
    }
    return hr;
}

HRESULT TZRL_D3D_ResourceManager::FindOrCreateVertexBuffer(uint32_t Length, uint32_t Usage, uint32_t FVF,
                                                           D3DPOOL Pool, gl::TBufferHandle& ppVertexBuffer) {
    if (!ppVertexBuffer.IsNil())
        DeleteVertexBuffer(ppVertexBuffer, 0);
    if (!Device())
        return E_FAIL;
    auto e = std::make_shared<TZRL_D3D_ResoureManager_ElementToCreate>(FClock->NowMS(), FClock);
    e->ElementType = etVertexbuffer;
    // Filled by position: Length lands in Size and FVF comes last. The type is fixed here, as the
    // caller gives just the usage, pool, length and FVF.
    e->VertexBufferDesc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage, Pool, Length, FVF};
    const HRESULT hr = Request(e);
    if (SUCCEEDED(hr)) {
        ppVertexBuffer = e->Vertexbuffer;
        e->Vertexbuffer = {};
    }
    return hr;
}

// The counterpart for indices. Format takes the place of the FVF, and a dynamic buffer in the
// default pool is also locked once during preparation.
HRESULT TZRL_D3D_ResourceManager::FindOrCreateIndexBuffer(uint32_t Length, uint32_t Usage, D3DFORMAT Format,
                                                          D3DPOOL Pool, gl::TBufferHandle& ppIndexBuffer) {
    if (!ppIndexBuffer.IsNil())
        DeleteIndexBuffer(ppIndexBuffer, 0);
    if (!Device())
        return E_FAIL;
    auto e = std::make_shared<TZRL_D3D_ResoureManager_ElementToCreate>(FClock->NowMS(), FClock);
    e->ElementType = etIndexBuffer;
    e->IndexbufferDesc = D3DINDEXBUFFER_DESC{Format, D3DRTYPE_INDEXBUFFER, Usage, Pool, Length};
    const HRESULT hr = Request(e);
    if (SUCCEEDED(hr)) {
        ppIndexBuffer = e->Indexbuffer;
        e->Indexbuffer = {};
    }
    return hr;
}

// Unlike the other FindOrCreate methods this one keeps a surface that already fits, so it can be
// called again and again with the same size at little cost.
HRESULT TZRL_D3D_ResourceManager::FindOrCreateDepthStencilSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                                                  D3DMULTISAMPLE_TYPE MultiSample,
                                                                  uint32_t MultisampleQuality, bool Discard,
                                                                  gl::TSurfaceRef& ppSurface) {
    // Filled by position; D3DSURFACE_DESC has its Width and Height at the end, after the
    // multisample fields.
    const D3DSURFACE_DESC wanted{Format,      D3DRTYPE_SURFACE,   D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                 MultiSample, MultisampleQuality, Width,                 Height};
    if (!ppSurface.IsNil()) {
        const auto device = Device();
        gl::TTextureDesc have;
        // All six properties must match. Going from 1920x1080 to 1280x720 replaces the surface, as
        // does another sample count; a changed Discard alone does not. If the description cannot
        // be read, the surface is replaced too.
        const bool same = device && SUCCEEDED(device->GetTextureDesc(ppSurface.Texture, have)) &&
                          have.Format == Format && have.Usage == D3DUSAGE_DEPTHSTENCIL &&
                          have.MultiSampleType == MultiSample && have.MultiSampleQuality == MultisampleQuality &&
                          have.Width == Width && have.Height == Height;
        if (same)
            return S_OK;
        DeleteSurface(ppSurface, false, Discard, 0);
    }
    return FindOrCreateSurface(ppSurface, wanted, false, Discard);
}

// ---------------------------------------------------------------------------
// Releases.

bool TZRL_D3D_ResourceManager::ReleaseDirectly() const {
    // Queueing makes sense only with caching on, an initialised renderer that is not shutting
    // down, and a running thread to empty the list. If one of these is missing, the caller frees
    // the handle at once.
    return !Assigned_Renderer->FUseTextureCaching.load() || !Assigned_Renderer->Renderer_Initialized() ||
           Renderer_ShutdownInProgress() || !Running();
}

void TZRL_D3D_ResourceManager::QueueRelease(TZRL_ResourceElementPtr Element) {
    Element->IndexString = ElementKey(*Element);
    // Remembers how many frames had begun by now, as those may still read the resource. RunPass
    // keeps the element until FrameFences reports this point as done or the time limit is over.
    Element->ReleasedAtFrame = Assigned_Renderer->FrameFences.Begun();
    std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
    // Reset under the same lock that adds the element, so "all freed" no longer holds from the
    // moment the list is filled.
    AllElementsFreedEvent.ResetEvent();
    ElementsToRelease_List.emplace_back(Element->IndexString, std::move(Element));
    FNumElementsToFree = static_cast<int32_t>(ElementsToRelease_List.size());
    Element_InList_Event.SetEvent();
}

// Takes the texture from the caller: on each path the handle is freed, handed on or queued, and
// aTexture ends up empty. An empty handle is accepted and ignored.
void TZRL_D3D_ResourceManager::DeleteTexture(gl::TTextureHandle& aTexture, uint32_t FreeDelay) {
    (void)FreeDelay;
    if (aTexture.IsNil())
        return;
    const auto device = Device();
    if (ReleaseDirectly()) {
        if (device)
            device->ReleaseTexture(aTexture);
        aTexture = {};
        return;
    }
    auto e = NewReleaseElement();
    e->ElementType = etTexture;
    e->Texture = aTexture;
    gl::TTextureDesc desc;
    // The description serves the key and the size test below. If it cannot be read, the texture is
    // queued all the same, with the element's own defaults.
    if (device && SUCCEEDED(device->GetTextureDesc(aTexture, desc))) {
        e->Descr = D3DSURFACE_DESC{desc.Format,          D3DRTYPE_TEXTURE, desc.Usage, D3DPOOL_DEFAULT,
                                   desc.MultiSampleType, desc.MultiSampleQuality, desc.Width, desc.Height};
        e->MipLevels = static_cast<int32_t>(desc.Levels);
    }
    // Reserved resources are switched off: the offer never takes it.
    if (e->Descr.Width >= 512 && (e->Descr.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) &&
        Assigned_Renderer->ReleaseReservedTexture(aTexture, false)) {
        aTexture = {};
        return;
    }
    QueueRelease(std::move(e));
    aTexture = {};
}

void TZRL_D3D_ResourceManager::DeleteSurface(gl::TSurfaceRef& aSurface, bool Lockable, bool Discard,
                                             uint32_t FreeDelay) {
    (void)FreeDelay;
    if (aSurface.IsNil())
        return;
    const auto device = Device();
    if (ReleaseDirectly()) {
        if (device)
            device->ReleaseTexture(aSurface.Texture);
        aSurface = {};
        return;
    }
    auto e = NewReleaseElement();
    e->ElementType = etSurface;
    e->Surface = aSurface;
    e->Lockable = Lockable;
    e->Discard = Discard;
    gl::TTextureDesc desc;
    if (device && SUCCEEDED(device->GetTextureDesc(aSurface.Texture, desc)))
        e->Descr = D3DSURFACE_DESC{desc.Format,          D3DRTYPE_SURFACE, desc.Usage, D3DPOOL_DEFAULT,
                                   desc.MultiSampleType, desc.MultiSampleQuality, desc.Width, desc.Height};
    // As with textures, width alone is tested: a 640x360 render target is offered to the renderer,
    // a 256x1024 one is not. If the renderer takes it, it must not be queued as well, or it would
    // be freed while in use.
    if (e->Descr.Width >= 512 && (e->Descr.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) &&
        Assigned_Renderer->ReleaseReservedSurface(aSurface, false)) {
        aSurface = {};
        return;
    }
    QueueRelease(std::move(e));
    aSurface = {};
}

void TZRL_D3D_ResourceManager::DeleteVertexBuffer(gl::TBufferHandle& aVertexBuffer, uint32_t FreeDelay) {
    (void)FreeDelay;
    if (aVertexBuffer.IsNil())
        return;
    if (ReleaseDirectly()) {
        if (const auto device = Device())
            device->ReleaseBuffer(aVertexBuffer);
        aVertexBuffer = {};
        return;
    }
    auto e = NewReleaseElement();
    e->ElementType = etVertexbuffer;
    e->Vertexbuffer = aVertexBuffer;
    // No size or usage is read back from the device for buffers, so beyond the type the key is
    // made from the element's defaults. Freeing needs just the handle.
    e->VertexBufferDesc.Type = D3DRTYPE_VERTEXBUFFER;
    QueueRelease(std::move(e));
    aVertexBuffer = {};
}

// Follows DeleteVertexBuffer step by step; ReleaseNow later frees the handle through the
// Indexbuffer field.
void TZRL_D3D_ResourceManager::DeleteIndexBuffer(gl::TBufferHandle& aIndexBuffer, uint32_t FreeDelay) {
    (void)FreeDelay;
    if (aIndexBuffer.IsNil())
        return;
    if (ReleaseDirectly()) {
        if (const auto device = Device())
            device->ReleaseBuffer(aIndexBuffer);
        aIndexBuffer = {};
        return;
    }
    auto e = NewReleaseElement();
    e->ElementType = etIndexBuffer;
    e->Indexbuffer = aIndexBuffer;
    e->IndexbufferDesc.Type = D3DRTYPE_INDEXBUFFER;
    QueueRelease(std::move(e));
    aIndexBuffer = {};
}

// Works on a copy, so the caller's own reference is not cleared and must not be used afterwards.
void TZRL_D3D_ResourceManager::ReleaseSurface(const gl::TSurfaceRef& Surface, bool Lockable, bool Discard) {
    gl::TSurfaceRef s = Surface;
    DeleteSurface(s, Lockable, Discard, 500);
}

// The handle comes by value: DeleteTexture empties the local copy, and the caller has to forget
// its own.
void TZRL_D3D_ResourceManager::ReleaseTexture(gl::TTextureHandle Texture, uint32_t FreeDelayMS) {
    DeleteTexture(Texture, FreeDelayMS);
}

// ---------------------------------------------------------------------------
// Control.

int32_t TZRL_D3D_ResourceManager::UnloadAll() {
    RendererLogMessage(QStringLiteral("Releasing cached D3DResources..."), true);
    // With the manager unable to serve, this thread empties the list itself and does not wait for
    // the frame fences. Otherwise it wakes the manager and waits for it to work through the list
    // in its own order.
    if (ServeOnCaller()) {
        for (;;) {
            TZRL_ResourceElementPtr e;
            {
                std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
                Element_InList_Event.ResetEvent();
                if (ElementsToRelease_List.empty()) {
                    FNumElementsToFree = 0;
                    break;
                }
                // One element is taken per lock and freed outside it, so elements queued in the
                // meantime are picked up before the loop ends.
                e = std::move(ElementsToRelease_List.front().second);
                ElementsToRelease_List.erase(ElementsToRelease_List.begin());
            }
            ReleaseNow(*e);
        }
        AllElementsFreedEvent.SetEvent();
    } else {
        {
            std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
            // Makes sure the wait below does not end on a signal from before the list was filled.
            if (!ElementsToRelease_List.empty())
                AllElementsFreedEvent.ResetEvent();
            Element_InList_Event.SetEvent();
        }
        if (!AllElementsFreedEvent.WaitFor(ZRLLongWaitMS))
            RendererLogMessage(QStringLiteral("Releasing cached D3DResources: not done within ") +
                                   QString::number(ZRLLongWaitMS) + QStringLiteral(" ms"),
                               true);
        std::lock_guard<TZRLCriticalSection> lock(CS_Elements);
        FNumElementsToFree = static_cast<int32_t>(ElementsToRelease_List.size());
    }
    RendererLogMessage(QStringLiteral("Releasing cached D3DResources done: ") + QString::number(FNumElementsToFree) +
                           QStringLiteral(" elements released"),
                       true);
    // The number of elements still queued, so 0 means that all of them are gone; after a timeout
    // it is what is left.
    return FNumElementsToFree;
}

// Wakes the manager and waits up to TimeOut for an empty release list. Where ServeOnCaller holds,
// it returns the current count without waiting and, unlike UnloadAll, frees nothing itself.
int32_t TZRL_D3D_ResourceManager::WaitForAllReleased(uint32_t TimeOut) {
    Element_InList_Event.SetEvent();
    if (!ServeOnCaller())
        AllElementsFreedEvent.WaitFor(TimeOut);
    return FNumElementsToFree;
}

// Waits for the end of the creation step under way, not for an empty queue. AddElementToCreate and
// CreateNewResource reset the event, and CheckForCreateNextResource sets it again.
bool TZRL_D3D_ResourceManager::WaitFor_DoneWithCurrentElementEvent(uint32_t TimeOut) {
    return FIsDoneWithCurrentElementEvent.WaitFor(TimeOut);
}

} // namespace marlith
