#pragma once

// The renderer's frame thread, "KTR Renderer: Renderer": paces, draws and
// presents the frames of the output. The thread runs when the renderer uses
// the program clock; with a clock of its own (tests) no thread starts and
// the owner drives the loop one iteration at a time with RunIteration.
//
// The thread keeps a GL context of the device's share group current while
// it draws. It lets go of it whenever it parks for the renderer's complete
// lock and makes a new one when it wakes to a changed device.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace marlith {

class TZRL_D3D_Renderer;

// A GL context of one renderer thread on the device it was made for.
class TZRL_ThreadContext {
public:
    ~TZRL_ThreadContext() { Release(); }
    // Makes sure a context of Device is current on the calling thread;
    // false when none could be made.
    bool Acquire(const std::shared_ptr<gl::TRenderDevice>& Device, const QString& Name);
    // Lets go of the context (nothing current on the calling thread).
    void Release();
    bool Holds() const { return !FContext.IsNil(); }
    const std::shared_ptr<gl::TRenderDevice>& Device() const { return FDevice; }

private:
    std::shared_ptr<gl::TRenderDevice> FDevice;
    gl::TContextHandle FContext;
};

class TZRL_D3D_RenderTimerThread {
public:
    explicit TZRL_D3D_RenderTimerThread(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_RenderTimerThread();
    TZRL_D3D_RenderTimerThread(const TZRL_D3D_RenderTimerThread&) = delete;
    TZRL_D3D_RenderTimerThread& operator=(const TZRL_D3D_RenderTimerThread&) = delete;

    // Starts the thread (the renderer does, once it is complete).
    void Start();
    // Ends the loop and waits for the thread.
    void Stop();
    // Whether the calling thread is this frame thread.
    bool IsCurrentThread() const;
    // The thread is ending or has ended.
    bool Terminating() const { return Terminate_Signal.load() || Execute_Finished.load(); }
    bool Running() const { return FRunning; }

    // One pass of the frame loop on the calling thread.
    void RunIteration();
    // Hands the finished frame to every swap chain once per frame; the
    // result goes to the renderer's FPresentResult.
    void Internal_Present();
    // Acts on a device-state result (logs or files a re-initialisation).
    void HandleDeviceStateResult(HRESULT Result);
    // Gives the thread its priority for the show's state (best effort on
    // this platform: the wanted priority is recorded and logged).
    void CheckPriority();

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

private:
    void Execute();
    void IdlePath();
    void EndOfDrawnIteration();
    bool ParkIfCompleteLockPending();
    void DrawFrame(bool FrameByFrame);
    void HeadPasses();
    bool DrawHead(const char* FailText, bool Guarded);
    void PresentStage(bool FrameByFrame);
    void Statistics();
    void SyncToRefreshRate(bool FrameByFrame);
    void FrameRateLimit(bool FrameByFrameFrame);
    void CallHook(const std::function<void(void*)>& Hook, const char* Name);
    // Lets go of the context once the frames drawn with it are done.
    void ReleaseContext();

    std::thread FThread;
    bool FRunning = false;
    TZRL_ThreadContext FContext;
    // State of the loop kept across iterations.
    bool FHoldsRenderingLock = false;
    bool FSceneBegun = false;
    bool FPresentedThisFrame = false;
    bool FFreezeStarted = false;
    bool FWindowVisible = false;
    HRESULT FLastResult = 0;
    int64_t FMinFPSResetTime = 0;
    int64_t FMaxFPSResetTime = 0;
};

} // namespace marlith
