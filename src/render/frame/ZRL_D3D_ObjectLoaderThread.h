#pragma once

// The renderer's object loader thread, "KTR Renderer: Object-loader": loads
// the referenced render objects that need it, oldest load request first,
// one object per pass, and unloads them all when the renderer asks. Like the
// frame thread it runs when the renderer uses the program clock; otherwise
// the owner drives it one pass at a time with RunPass.

#include "render/devices/ZRL_D3D_Renderer_Sync.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_D3D_Object;

// How many nice steps the loader thread runs below the process: its
// decoding and uploads yield the processors to the frame loop.
inline constexpr int ObjectLoaderNiceStep = 4;

class TZRL_D3D_ObjectLoaderThread {
public:
    explicit TZRL_D3D_ObjectLoaderThread(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_ObjectLoaderThread();
    TZRL_D3D_ObjectLoaderThread(const TZRL_D3D_ObjectLoaderThread&) = delete;
    TZRL_D3D_ObjectLoaderThread& operator=(const TZRL_D3D_ObjectLoaderThread&) = delete;

    void Start();
    void Stop();
    bool Running() const { return FRunning; }
    bool IsCurrentThread() const;

    // One pass of the loader on the calling thread (waits up to WaitMS for
    // work first).
    void RunPass(int64_t WaitMS = 10000);
    // Unloads every referenced object on the calling thread (the loader
    // thread no longer runs).
    void UnloadAllDirect();
    void CheckPriority();
    // The load order: objects first, then older time stamps, then lower
    // addresses.
    static int CompareLoadOrder(TZRL_D3D_Object* A, TZRL_D3D_Object* B);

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
    std::atomic<int32_t> FNumObjectsToLoad{0};
    int32_t ThreadIndex = 0;
    std::atomic<TThreadPriority> FActualPriority{TThreadPriority::tpHigher};

protected:
    std::atomic<std::thread::id> FThreadId{};

private:
    void Execute();
    bool CompleteLockPending() const;
    bool LoadAllowed() const;
    void LoadPass();
    void UnloadOrWait();
    void IdleWait();
    void EndUnloadPass();

    std::thread FThread;
    bool FRunning = false;
    TZRL_ThreadContext FContext;
    std::vector<TZRL_D3D_Object*> FPending;
};

} // namespace marlith
