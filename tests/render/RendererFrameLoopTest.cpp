// The frame loop on a recording device: pacing, heads, freeze, statistics
// and present results under a clock the test drives; the complete lock
// parking the real threads.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

class TFrameLoopWindow final : public TZRL_RenderWindow {
public:
    uintptr_t Handle() const override { return 0x2001; }
    QRect Bounds() const override { return {0, 0, 640, 360}; }
    QRect ClientRectOnScreen() const override { return {0, 0, 640, 360}; }
    bool Visible() const override { return true; }
    bool Minimized() const override { return false; }
    bool Borderless() const override { return false; }
    void SetBorderless(bool) override {}
    void SetBounds(const QRect&) override {}
    void SetVisible(bool) override {}
    void Repaint() override {}
};

// A renderer with a ready output of SwapChains windows on the recording
// device, the timer on and the show running.
struct TFrameLoopRig {
    explicit TFrameLoopRig(TZRLClock* UseClock, int SwapChains = 1) {
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        hooks.SyncAccess = [](bool, std::atomic<int32_t>&, bool, uint32_t) { return true; };
        SetRendererHostHooks(hooks);
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, UseClock);
        Renderer->SetRenderWindow(std::make_shared<TFrameLoopWindow>());
        Renderer->FrameMediaStateHook = [this] { return Media; };
        Renderer->EvRenderScene = [this](void*) { Heads.push_back(Renderer->FCurrentSwapChainNr.load()); };
        Renderer->SetRenderDevice(Device);
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 360;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        std::vector<uintptr_t> windows;
        for (int i = 0; i < SwapChains; ++i)
            windows.push_back(0x2001 + uintptr_t(i));
        EXPECT_EQ(output->CreateSwapChains(windows, params), S_OK);
        Renderer->SetOutputDevice(output);
        Renderer->FRenderer_Initialized = true;
        Renderer->FNeedsTo_Initialize = false;
        Renderer->FD3D9Ex_InUse = true;
        // Drawn straight into the swap chains, without back-buffer textures.
        Renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
        // The back-buffer rectangle belongs to the render thread once the
        // timer runs it: it is set before.
        Renderer->CheckBackbufferSize();
        Renderer->FNeedsTo_Initialize = false;
        Renderer->SetRenderer_TimerEnabled(true);
        Device->ClearCalls();
    }
    ~TFrameLoopRig() {
        Renderer.reset();
        SetRendererHostHooks({});
    }
    TZRL_D3D_RenderTimerThread& Loop() { return *Renderer->FRenderThread; }
    int Presents() const {
        int n = 0;
        for (const QString& call : Device->Calls())
            n += call.startsWith(QStringLiteral("PresentToWindow")) ? 1 : 0;
        return n;
    }

    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TZRL_D3D_Renderer::TZRL_FrameMediaState Media;
    std::vector<int32_t> Heads;
};

} // namespace

TEST(RendererFrameLoop, FrameRateLimitSleepsThenYieldsToTheDeadline) {
    TTestClock clock;
    clock.SetNowMS(1000);
    TFrameLoopRig rig(&clock);
    rig.Renderer->SetRenderFPS_Limit(50);
    rig.Renderer->SetRenderFPS_LimitEnabled(true);
    std::vector<int64_t> begins;
    for (int i = 0; i < 4; ++i) {
        rig.Loop().RunIteration();
        begins.push_back(rig.Renderer->RenderTime_FrameBegin);
    }
    for (size_t i = 1; i < begins.size(); ++i) {
        EXPECT_GE(begins[i] - begins[i - 1], 19999) << i;
        EXPECT_LT(begins[i] - begins[i - 1], 21000) << i;
    }
    // The wait slept for most of the period instead of spinning on it.
    EXPECT_GE(std::count(clock.Sleeps.begin(), clock.Sleeps.end(), 1), 3 * 17);
    EXPECT_EQ(rig.Presents(), 4);
    EXPECT_EQ(rig.Renderer->RenderFrameNr, 4);
}

// A present that does not wait for the display (a virtual screen, a
// software rasteriser) must not let the loop draw as fast as it can: with
// vertical sync on and "Synchronize to refreshrate" set, frames begin one
// refresh period plus the offset apart, sleeping for most of it.
TEST(RendererFrameLoop, FramesKeepToTheRefreshPeriodWhenSynchronised) {
    struct TCase {
        bool VSync, SyncOn;
        int32_t OffsetUS;
        int64_t MinGapUS, MaxGapUS; // between frame begins; the frame itself takes no time
    };
    const TCase cases[] = {
        {true, true, -1, 16665, 16700},      // 60 Hz
        {true, true, -2500, 14166, 14200},   // the offset shortens the period
        {true, true, -20000, 0, 100},        // an offset beyond the period: no wait
        {true, false, -1, 0, 100},           // switched off
        {false, true, -1, 0, 100},           // an immediate present keeps no period
    };
    for (const TCase& c : cases) {
        TTestClock clock;
        clock.SetNowMS(1000);
        TFrameLoopRig rig(&clock);
        rig.Renderer->FVSync = c.VSync;
        rig.Renderer->FCurrentRefreshIntervall = 1000.0f / 60.0f;
        rig.Media.RenderSleepTime_Always_ON = c.SyncOn;
        rig.Media.RenderSleepTime_Always = c.OffsetUS;
        std::vector<int64_t> begins;
        for (int i = 0; i < 4; ++i) {
            rig.Loop().RunIteration();
            begins.push_back(rig.Renderer->RenderTime_FrameBegin);
        }
        for (size_t i = 1; i < begins.size(); ++i) {
            EXPECT_GE(begins[i] - begins[i - 1], c.MinGapUS) << c.OffsetUS << " frame " << i;
            EXPECT_LE(begins[i] - begins[i - 1], c.MaxGapUS) << c.OffsetUS << " frame " << i;
        }
        if (c.MinGapUS > 0) {
            EXPECT_GE(std::count(clock.Sleeps.begin(), clock.Sleeps.end(), 1), 3 * (c.MinGapUS / 1000 - 3));
        }
        EXPECT_EQ(rig.Presents(), 4);
    }
}

TEST(RendererFrameLoop, StoppedShowSlowsToItsRateAfterTwoSecondsAndABreakRearms) {
    TTestClock clock;
    clock.SetNowMS(1000);
    TFrameLoopRig rig(&clock);
    rig.Media.Stopped = true;
    rig.Renderer->SetStoppedModeFPS(0);
    struct TStep {
        int64_t AdvanceMS;      // time passing before the iteration
        int64_t WantedFrameGap; // ms from the previous frame's begin
    };
    // Full speed for 2 s, then one frame a second.
    int64_t last = -1;
    // The slow wait comes before the frame begins: 995 ms after the last
    // frame the 2 s have passed, and the frame waits one more second.
    const TStep steps[] = {{0, -1}, {10, 10}, {1000, 1000}, {995, 1995}, {10, 1010}, {0, 1000}};
    for (const TStep& step : steps) {
        clock.SetNowMS(clock.NowMS() + step.AdvanceMS);
        rig.Loop().RunIteration();
        const int64_t begin = rig.Renderer->RenderTime_FrameBegin / 1000;
        if (step.WantedFrameGap >= 0) {
            EXPECT_EQ(begin - last, step.WantedFrameGap) << begin;
        }
        last = begin;
    }
    // A break ends the slow wait and gives full speed again for 2 s.
    const int64_t now = clock.NowMS();
    clock.At(now + 300, [&] { rig.Renderer->SlowSpeedRendering_Break(); });
    rig.Loop().RunIteration();
    EXPECT_EQ(rig.Renderer->RenderTime_FrameBegin / 1000, now + 300);
    EXPECT_EQ(rig.Renderer->TimeForSlowSpeedRendering, 0);
    rig.Loop().RunIteration();
    EXPECT_EQ(rig.Renderer->TimeForSlowSpeedRendering, now + 300 + 2000);
}

TEST(RendererFrameLoop, AFreezeFrameIsNotPresentedAndTheNextOneIs) {
    TTestClock clock;
    TFrameLoopRig rig(&clock);
    rig.Renderer->FFreezeScreenRequested = true;
    rig.Loop().RunIteration();
    EXPECT_EQ(rig.Presents(), 0);
    EXPECT_TRUE(rig.Renderer->FFreezeScreenInitiatedEvent->IsSet());
    rig.Loop().RunIteration();
    EXPECT_EQ(rig.Presents(), 1);
}

TEST(RendererFrameLoop, FourHeadsOnTwoSwapChains) {
    TTestClock clock;
    TFrameLoopRig rig(&clock, 2);
    rig.Renderer->FUseMultiheadMode = true;
    rig.Renderer->FWindowedMultihead = true;
    rig.Renderer->PresetHeadsHook = [] { return 4; };
    const int32_t swappings = rig.Renderer->FNumSwapChainSwappings;
    rig.Loop().RunIteration();
    EXPECT_EQ(rig.Heads, (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(rig.Renderer->FViewportsPerSwapChain, 2);
    EXPECT_EQ(rig.Renderer->FCurrentSwapChainNr, 0);
    EXPECT_EQ(rig.Renderer->FNumSwapChainSwappings - swappings, 2);
    // One present per frame swaps both chains.
    EXPECT_EQ(rig.Presents(), 2);
}

TEST(RendererFrameLoop, MinAndMaxFrameRatesFollowTwoSecondWindows) {
    TTestClock clock;
    clock.SetNowMS(10000);
    TFrameLoopRig rig(&clock);
    struct TRow {
        int64_t GapMS;
        float Min, Max;
    };
    // The first frame (10 s after time 0) sets both; a window restarts
    // 2 s after its last new value.
    const TRow rows[] = {{0, 0.1f, 0.1f},   {20, 0.1f, 50},         {10, 0.1f, 100},      {40, 0.1f, 100},
                         {2100, 1000.0f / 2100, 1000.0f / 2100}, {20, 1000.0f / 2100, 50}, {10, 1000.0f / 2100, 100}};
    for (const TRow& row : rows) {
        clock.SetNowMS(clock.NowMS() + row.GapMS);
        rig.Loop().RunIteration();
        EXPECT_NEAR(rig.Renderer->RenderMinFPS, row.Min, 0.001f + row.Min / 1000) << row.GapMS;
        EXPECT_NEAR(rig.Renderer->RenderMaxFPS, row.Max, 0.001f + row.Max / 1000) << row.GapMS;
    }
}

TEST(RendererFrameLoop, PresentResultsBecomeLogsOrRequests) {
    struct TRow {
        HRESULT Result;
        const char* Logged; // or the reason of the one request
        bool Request;
    };
    const TRow rows[] = {
        {HRESULT(0x88760868), "Renderthread: PresentEx error: D3DERR_DEVICELOST (Device lost)", true},
        {HRESULT(0x08760877), "Renderthread: PresentEx Result: S_PRESENT_MODE_CHANGED", true},
        {HRESULT(0x08760878), "Renderthread: PresentEx Result: S_PRESENT_OCCLUDED", false},
    };
    for (const TRow& row : rows) {
        TTestClock clock;
        TFrameLoopRig rig(&clock);
        TLogCapture log;
        rig.Device->ScriptResult(QStringLiteral("PresentToWindow"), row.Result);
        rig.Loop().RunIteration();
        const QString text = QString::fromLatin1(row.Logged);
        EXPECT_TRUE(log.Contains(row.Request ? QStringLiteral("Force Re-Init (") + text + ')' : text)) << row.Logged;
        EXPECT_EQ(rig.Renderer->NeedsTo_Initialize(), row.Request) << row.Logged;
    }
}

TEST(RendererFrameLoop, ALostContextFilesOneRequestUntilReinitialisation) {
    TTestClock clock;
    TFrameLoopRig rig(&clock);
    TLogCapture log;
    const QString request = QStringLiteral("Force Re-Init (Renderthread: PresentEx error: D3DERR_DEVICELOST (Device lost))");
    rig.Device->ScriptResult(QStringLiteral("PresentToWindow"), D3DERR_DEVICELOST, 3);
    for (int i = 0; i < 3; ++i) {
        rig.Loop().RunIteration();
        rig.Renderer->FNeedsTo_Initialize = false; // only device initialisation clears the lost flag
    }
    EXPECT_EQ(log.Count(request), 1);
    rig.Renderer->FD3D9_DeviceLost = false;
    rig.Device->ScriptResult(QStringLiteral("PresentToWindow"), D3DERR_DEVICELOST);
    rig.Loop().RunIteration();
    EXPECT_EQ(log.Count(request), 2);
}

TEST(RendererFrameLoop, WithoutTheRenderingLockTheFrameIsNotDrawn) {
    TTestClock clock;
    TFrameLoopRig rig(&clock);
    std::thread holder([&] { ASSERT_TRUE(rig.Renderer->EnterCriticalSection_Rendering(100)); });
    holder.join(); // the lock stays with the finished thread's id
    rig.Loop().RunIteration();
    EXPECT_TRUE(rig.Heads.empty());
}

namespace {

// Polls (bounded) until the renderer has drawn more than Frames frames.
bool DrawnBeyond(TZRL_D3D_Renderer& Renderer, int64_t Frames, int64_t WithinMS) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WithinMS);
    while (Renderer.RenderFrameNr <= Frames) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

TEST(RendererFrameLoop, TheCompleteLockParksTheRunningThreadsAndResumesThem) {
    TFrameLoopRig rig(nullptr);
    ASSERT_TRUE(rig.Loop().Running());
    ASSERT_TRUE(DrawnBeyond(*rig.Renderer, 2, 5000));
    ASSERT_TRUE(rig.Renderer->EnterCriticalSection_Complete());
    EXPECT_TRUE(rig.Loop().InActive_Because_CriticalSection_Complete_Event.IsSet());
    EXPECT_TRUE(rig.Renderer->FObjectLoaderThread->InActive_Because_CriticalSection_Complete_Event.IsSet());
    const int64_t parkedAt = rig.Renderer->RenderFrameNr;
    EXPECT_FALSE(DrawnBeyond(*rig.Renderer, parkedAt, 200));
    rig.Renderer->LeaveCriticalSection_Complete();
    EXPECT_TRUE(DrawnBeyond(*rig.Renderer, parkedAt, 5000));
    // Switching the timer off is answered by the running thread.
    EXPECT_TRUE(rig.Renderer->SetRenderer_TimerEnabled(false));
}
