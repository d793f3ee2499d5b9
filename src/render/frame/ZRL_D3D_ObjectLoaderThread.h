#pragma once

// The renderer's object loader thread, "KTR Renderer: Object-loader". It
// carries the events through which the renderer's locks and waits talk to
// it; the loading loop runs on it once the loader is built, and until then
// no thread runs and the loader counts as parked and idle.

#include "render/devices/ZRL_D3D_Renderer_Sync.h"

#include <atomic>
#include <cstdint>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_D3D_ObjectLoaderThread {
public:
    explicit TZRL_D3D_ObjectLoaderThread(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_ObjectLoaderThread();
    TZRL_D3D_ObjectLoaderThread(const TZRL_D3D_ObjectLoaderThread&) = delete;
    TZRL_D3D_ObjectLoaderThread& operator=(const TZRL_D3D_ObjectLoaderThread&) = delete;

    bool IsCurrentThread() const;

    std::atomic<bool> Execute_Finished{true};
    std::atomic<bool> Terminate_Signal{false};
    TZRL_D3D_Renderer* Assigned_Renderer;
    // Signalled while the loader is parked for the renderer's complete lock.
    TZRLEvent InActive_Because_CriticalSection_Complete_Event;
    // Signalled while the loader has nothing to do.
    TZRLEvent ObjectLoaderIsIdle_Event;
    // Signalled while no object waits to be loaded.
    TZRLEvent NoObjectToLoad_Event;
    // Signalled while no object is loaded.
    TZRLEvent NoObjectsLoaded_Event;
    // Wakes the loader at once.
    TZRLEvent FForceARun_Event;
    // Work is pending while it is signalled.
    TZRLEvent FEnabled_Event;
    std::atomic<bool> Finished{false};
    int32_t FNumObjectsToLoad = 0;
    int32_t ThreadIndex = 0;

protected:
    std::atomic<std::thread::id> FThreadId{};
};

} // namespace marlith
