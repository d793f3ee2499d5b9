#pragma once

// The renderer's frame thread, "KTR Renderer: Renderer". It carries the
// events through which the renderer's locks and waits talk to it; the frame
// loop itself runs on it once the frame loop is built, and until then no
// thread runs and the thread counts as parked.

#include "render/devices/ZRL_D3D_Renderer_Sync.h"

#include <atomic>
#include <cstdint>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_D3D_RenderTimerThread {
public:
    explicit TZRL_D3D_RenderTimerThread(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_RenderTimerThread();
    TZRL_D3D_RenderTimerThread(const TZRL_D3D_RenderTimerThread&) = delete;
    TZRL_D3D_RenderTimerThread& operator=(const TZRL_D3D_RenderTimerThread&) = delete;

    // Whether the calling thread is this frame thread.
    bool IsCurrentThread() const;
    // The thread is ending or has ended.
    bool Terminating() const { return Terminate_Signal.load() || Execute_Finished.load(); }

    std::atomic<bool> Execute_Finished{true};
    std::atomic<bool> Terminate_Signal{false};
    TZRL_D3D_Renderer* Assigned_Renderer;
    // Signalled while the thread is parked for the renderer's complete lock.
    TZRLEvent InActive_Because_CriticalSection_Complete_Event;
    // Wakes the loop at once.
    TZRLEvent FRenderTimerForceARun_Event;
    // Rendering is switched on while it is signalled.
    TZRLEvent FRenderTimerEnabled_Event;
    // Signalled while the loop is not drawing.
    TZRLEvent FRenderTimerIsInactive_Event;
    std::atomic<bool> Finished{false};
    int32_t ThreadIndex = 0;

protected:
    std::atomic<std::thread::id> FThreadId{};
};

} // namespace marlith
