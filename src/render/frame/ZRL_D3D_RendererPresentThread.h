#pragma once

// The extra presenter: a thread that presents one swap chain (a window
// surface) on request with its own context and reports when the present
// has finished; and the list of render targets the frame loop clears once
// the current scene is rendered.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

class TZRLEvent;

// What an extra presenter shows.
class TZRL_PresentSwapChain {
public:
    virtual ~TZRL_PresentSwapChain() = default;
    // Shows the current back buffer on the calling thread's context.
    virtual HRESULT Present() = 0;
};

// A window surface of the renderer's device showing a source surface.
class TZRL_WindowSurfaceSwapChain final : public TZRL_PresentSwapChain {
public:
    TZRL_WindowSurfaceSwapChain(std::shared_ptr<gl::TRenderDevice> Device, gl::TWindowSurfaceHandle Surface,
                                gl::TSurfaceRef Source, gl::TRect SourceRect, uint32_t Width, uint32_t Height);
    HRESULT Present() override;

private:
    std::shared_ptr<gl::TRenderDevice> FDevice;
    gl::TWindowSurfaceHandle FSurface;
    gl::TSurfaceRef FSource;
    gl::TRect FSourceRect;
    uint32_t FWidth, FHeight;
};

class TZRL_D3D_RendererPresentThread {
public:
    // Starts the thread; with a renderer that has a device the thread makes
    // a context of its own on it.
    explicit TZRL_D3D_RendererPresentThread(TZRL_D3D_Renderer* AAssigned_Renderer, int32_t AThreadIndex = 0);
    // Ends the thread (within one schedule wait) and drops the assignment.
    ~TZRL_D3D_RendererPresentThread();
    TZRL_D3D_RendererPresentThread(const TZRL_D3D_RendererPresentThread&) = delete;
    TZRL_D3D_RendererPresentThread& operator=(const TZRL_D3D_RendererPresentThread&) = delete;

    // Assigns the swap chain to present next and the caller's event set when
    // it is done; wakes the thread when a swap chain was given.
    void ShedulePresent(std::shared_ptr<TZRL_PresentSwapChain> AssignedSwapChain, TZRLEvent* FinishedEvent);
    // E_FAIL at once when nothing is scheduled; otherwise waits up to
    // WaitTime ms for the present of the request and answers its result
    // (E_FAIL when it did not finish in time). The request ends either way.
    HRESULT WaitForPresentDone(int64_t WaitTime);

    std::atomic<bool> Terminate_Signal{false};
    std::atomic<bool> Finished{false};
    int32_t ThreadIndex = 0;
    std::atomic<HRESULT> PresentResult{E_FAIL};

private:
    void Execute();

    TZRL_D3D_Renderer* FAssigned_Renderer;
    std::mutex FAccessCS;
    std::unique_ptr<TZRLEvent> FShedulePresent_Event;
    // The request: the swap chain until the thread presented it (the thread
    // releases it, or WaitForPresentDone when it never came to it), the
    // caller's event, and whether the present of this request is done.
    std::shared_ptr<TZRL_PresentSwapChain> FAssignedSwapChain;
    TZRLEvent* FFinishedEvent = nullptr;
    bool FRequestOpen = false;
    bool FRequestDone = false;
    HRESULT FRequestResult = E_FAIL;
    std::unique_ptr<TZRLEvent> FRequestDoneEvent;
    std::thread FThread;
};

// Render targets cleared after the scene: filled and drained on the frame
// thread, no lock.
class TRendertargetsToClearList final : public TZRL_RendererComponent {
public:
    struct TEntry {
        TZRL_Renderer_Surface RTSurface;
        TZRL_Renderer_DepthStencilSurface RTSurfaceDepth;
        D3DCOLOR RTClearColor = 0;
        float RTDepthClearColor = 1.0f;
    };
    using TClearProc = std::function<HRESULT(const TZRL_Renderer_Surface& Surface, D3DCOLOR Colour,
                                             const TZRL_Renderer_DepthStencilSurface* Depth, float Z)>;
    using TReleaseProc = std::function<void(TEntry& Entry)>;

    // Clears through the renderer's ClearRenderTarget and hands the surfaces
    // back to its resource cache.
    explicit TRendertargetsToClearList(TZRL_D3D_Renderer* Assigned_Renderer);
    // The clearing and releasing given (without a renderer).
    TRendertargetsToClearList(TClearProc Clear, TReleaseProc Release);
    ~TRendertargetsToClearList() override;

    // Keeps counted references of the surfaces; RTSurfaceDepth may be nil.
    void Add(const TZRL_Renderer_Surface& RTSurface, D3DCOLOR RTClearColor,
             const TZRL_Renderer_DepthStencilSurface* RTSurfaceDepth, float RTDepthClearColor);
    // Clears every entry in the order added, releases them and empties the
    // list; false without a renderer.
    bool DoClearing();
    // Releases every entry without clearing.
    void Clear();
    size_t Count() const { return FRendertargetsToClear.size(); }

private:
    TZRL_D3D_Renderer* FAssigned_Renderer = nullptr;
    TClearProc FClear;
    TReleaseProc FRelease;
    std::vector<TEntry> FRendertargetsToClear;
};

} // namespace marlith
