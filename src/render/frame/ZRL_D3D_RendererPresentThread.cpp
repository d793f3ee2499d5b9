/*
 * Two helpers of the frame loop share this unit: a worker thread that presents a swap chain on
 * request, and a list that clears render targets later. A request travels through fields guarded
 * by one lock: ShedulePresent fills them and wakes the thread, Execute presents and stores the
 * result, and WaitForPresentDone collects that result and closes the request. The lock also
 * decides which side drops the swap chain. The clearing list has no thread of its own; its entries
 * wait until DoClearing clears and releases them, or Clear releases them undrawn.
 */
#include "render/frame/ZRL_D3D_RendererPresentThread.h"

#include "core/ZRL_Sync.h"
#include "platform/os/ThreadUtils.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QString>
#include <chrono>
#include <exception>

namespace marlith {

// The shared pointer keeps the device alive for as long as a pending request holds this swap
// chain, even after the renderer has let go of the device.
TZRL_WindowSurfaceSwapChain::TZRL_WindowSurfaceSwapChain(std::shared_ptr<gl::TRenderDevice> Device,
                                                         gl::TWindowSurfaceHandle Surface, gl::TSurfaceRef Source,
                                                         gl::TRect SourceRect, uint32_t Width, uint32_t Height)
    : FDevice(std::move(Device)), FSurface(Surface), FSource(Source), FSourceRect(SourceRect), FWidth(Width),
      FHeight(Height) {}

HRESULT TZRL_WindowSurfaceSwapChain::Present() {
    if (!FDevice || FSurface.IsNil())
        return E_FAIL;
    return FDevice->PresentToWindow(FSurface, FSource, FSourceRect, FWidth, FHeight, 0);
}

// ---------------------------------------------------------------------------

TZRL_D3D_RendererPresentThread::TZRL_D3D_RendererPresentThread(TZRL_D3D_Renderer* AAssigned_Renderer,
                                                               int32_t AThreadIndex)
    : ThreadIndex(AThreadIndex), FAssigned_Renderer(AAssigned_Renderer),
      FShedulePresent_Event(std::make_unique<TZRLEvent>(false, false)),
      FRequestDoneEvent(std::make_unique<TZRLEvent>(true, false)) {
    // Started in the body, not in the initialiser list, so both events exist before Execute waits
    // on them.
    FThread = std::thread([this] { Execute(); });
}

TZRL_D3D_RendererPresentThread::~TZRL_D3D_RendererPresentThread() {
    Terminate_Signal = true;
    // The thread looks at the signal after each schedule wait (200 ms).
    constexpr int MaxSteps = 100;
    // 100 steps of 100 ms give the thread about ten seconds before the log line is written. The
    // limit only decides about that message, since the join afterwards waits without one.
    int steps = 0;
    while (!Finished && steps++ < MaxSteps)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!Finished)
        RendererLogMessage(QStringLiteral("TZRL_D3D_RendererPresentThread.Destroy(): thread did not end in time"));
    // A present still running (a driver that holds it) uses this object until
    // it returns and the thread looks at the signal again: the object is
    // never freed under it, however long that takes.
    if (FThread.joinable())
        FThread.join();
    std::lock_guard lock(FAccessCS);
    FAssignedSwapChain.reset();
    FFinishedEvent = nullptr;
}

// A new call replaces a request the thread has not taken yet: the earlier swap chain is dropped
// and its finished event is not set. A null swap chain closes the request without waking the
// thread, and WaitForPresentDone then answers E_FAIL at once.
void TZRL_D3D_RendererPresentThread::ShedulePresent(std::shared_ptr<TZRL_PresentSwapChain> AssignedSwapChain,
                                                    TZRLEvent* FinishedEvent) {
    std::lock_guard lock(FAccessCS);
    const bool wake = AssignedSwapChain != nullptr;
    FAssignedSwapChain = std::move(AssignedSwapChain);
    FFinishedEvent = FinishedEvent;
    FRequestOpen = wake;
    FRequestDone = false;
    FRequestResult = E_FAIL;
    // An earlier present may have left this event signalled; without the reset the next wait would
    // return before its own present ran.
    FRequestDoneEvent->ResetEvent();
    if (wake)
        FShedulePresent_Event->SetEvent();
}

HRESULT TZRL_D3D_RendererPresentThread::WaitForPresentDone(int64_t WaitTime) {
    {
        std::lock_guard lock(FAccessCS);
        if (!FRequestOpen)
            return E_FAIL;
    }
    FRequestDoneEvent->WaitFor(WaitTime);
    std::lock_guard lock(FAccessCS);
    // The flag decides, not the outcome of the wait, so a present that finishes between the
    // timeout and the taking of the lock still delivers its real result.
    const HRESULT result = FRequestDone ? FRequestResult : E_FAIL;
    // The request ends here; a swap chain the thread never came to is
    // released now, under the lock, so exactly one side releases it.
    FAssignedSwapChain.reset();
    // Forgetting the caller's event here means that a thread waking late for this request can no
    // longer signal it.
    FFinishedEvent = nullptr;
    FRequestOpen = false;
    FRequestDone = false;
    return result;
}

void TZRL_D3D_RendererPresentThread::Execute() {
    os::SetCurrentThreadName(QStringLiteral("KTR Renderer: Extra-presenter"));
    os::SetCurrentThreadNice(-20); // as far as the system allows
    Renderer_MaskFPUExceptions();
    // A context of its own on the renderer's device.
    std::shared_ptr<gl::TRenderDevice> device = FAssigned_Renderer ? FAssigned_Renderer->RenderDevice() : nullptr;
    gl::TContextHandle context;
    // If no context can be made the thread still serves requests, just with none made current
    // here.
    if (device && SUCCEEDED(device->CreateContext(QStringLiteral("Extra-presenter"), context)))
        device->MakeCurrent(context);
    while (!Terminate_Signal) {
        try {
            if (!FShedulePresent_Event->WaitFor(200) || Finished)
                continue;
            // The lock stays held during Present, so neither a new request nor the end of a wait
            // can swap or release the chain while it is in use.
            std::lock_guard lock(FAccessCS);
            HRESULT result = E_FAIL;
            try {
                // The chain is null when WaitForPresentDone ended the request before the thread
                // came to it. Nothing is presented then and PresentResult becomes E_FAIL.
                if (FAssignedSwapChain)
                    result = FAssignedSwapChain->Present();
            } catch (...) {
                // A present that throws is reported as a finished, failed one before the exception
                // goes on to the outer handler for logging. Otherwise the waiting caller would sit
                // out its whole timeout.
                PresentResult = E_FAIL;
                if (FRequestOpen) {
                    FRequestDone = true;
                    FRequestResult = E_FAIL;
                    FRequestDoneEvent->SetEvent();
                }
                if (FFinishedEvent)
                    FFinishedEvent->SetEvent();
                FAssignedSwapChain.reset();
                throw;
            }
            PresentResult = result;
            if (FRequestOpen) {
                FRequestDone = true;
                FRequestResult = result;
                FRequestDoneEvent->SetEvent();
            }
            if (FFinishedEvent)
                FFinishedEvent->SetEvent();
            FAssignedSwapChain.reset();
        } catch (const std::exception& e) {
            RendererLogMessage(QStringLiteral("TZRL_D3D_RendererPresentThread.Execute() error: ") +
                               QString::fromUtf8(e.what()));
            Finished = false;
        } catch (...) {
            RendererLogMessage(QStringLiteral("TZRL_D3D_RendererPresentThread.Execute() error: unknown"));
            Finished = false;
        }
    }
    if (device && !context.IsNil()) {
        // The context is unbound before it is released, on the thread that made it current. The
        // local shared pointer keeps the device alive up to this point.
        device->MakeCurrent({});
        device->ReleaseContext(context);
    }
    Finished = true;
}

// ---------------------------------------------------------------------------

TRendertargetsToClearList::TRendertargetsToClearList(TZRL_D3D_Renderer* Assigned_Renderer)
    : FAssigned_Renderer(Assigned_Renderer) {
    // Without a renderer both callables stay empty, so DoClearing answers false and Clear just
    // drops the entries.
    if (!Assigned_Renderer)
        return;
    // The callable keeps the bare renderer pointer, so the renderer must still exist whenever
    // DoClearing runs.
    FClear = [Assigned_Renderer](const TZRL_Renderer_Surface& Surface, D3DCOLOR Colour,
                                 const TZRL_Renderer_DepthStencilSurface* Depth, float Z) {
        return Assigned_Renderer->ClearRenderTarget(Surface, Colour, Depth, Z, true);
    };
    FRelease = [](TEntry& Entry) {
        Entry.RTSurface.SetToNil();
        Entry.RTSurfaceDepth.SetToNil();
    };
}

TRendertargetsToClearList::TRendertargetsToClearList(TClearProc Clear, TReleaseProc Release)
    : FClear(std::move(Clear)), FRelease(std::move(Release)) {}

TRendertargetsToClearList::~TRendertargetsToClearList() {
    Clear();
    FAssigned_Renderer = nullptr;
}

void TRendertargetsToClearList::Add(const TZRL_Renderer_Surface& RTSurface, D3DCOLOR RTClearColor,
                                    const TZRL_Renderer_DepthStencilSurface* RTSurfaceDepth, float RTDepthClearColor) {
    TEntry e;
    e.RTSurface = RTSurface;
    if (RTSurfaceDepth)
        e.RTSurfaceDepth = *RTSurfaceDepth;
    e.RTClearColor = RTClearColor;
    e.RTDepthClearColor = RTDepthClearColor;
    // The entry holds its own references until it is released.
    if (FAssigned_Renderer)
        if (const auto device = FAssigned_Renderer->RenderDevice()) {
            // Nil surfaces, such as an omitted depth surface, are skipped. A list built from given
            // callables has no renderer and adds no references here.
            for (const gl::TSurfaceRef* s : {&e.RTSurface.Surface9, &e.RTSurfaceDepth.Surface9})
                if (!s->IsNil())
                    device->AddRefTexture(s->Texture);
        }
    FRendertargetsToClear.push_back(std::move(e));
}

bool TRendertargetsToClearList::DoClearing() {
    if (!FClear)
        return false;
    // The result of a clear is not looked at, so one failed target does not keep the later ones
    // from being cleared and released.
    for (TEntry& e : FRendertargetsToClear) {
        FClear(e.RTSurface, e.RTClearColor, e.RTSurfaceDepth.IsNil() ? nullptr : &e.RTSurfaceDepth,
               e.RTDepthClearColor);
        if (FRelease)
            FRelease(e);
    }
    FRendertargetsToClear.clear();
    return true;
}

void TRendertargetsToClearList::Clear() {
    for (TEntry& e : FRendertargetsToClear)
        if (FRelease)
            FRelease(e);
    FRendertargetsToClear.clear();
}

} // namespace marlith
