// A two-head stereo preset on a machine without a stereo driver: the
// renderer initialises, reports the driver missing and draws both heads as
// plain (mono) output.

#include "core/Monitors.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class TOneScreen final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        TMonitorInfo screen;
        screen.Bounds = screen.WorkArea = QRect(0, 0, 1920, 1080);
        screen.Name = QStringLiteral("screen");
        return {screen};
    }
};

// Two heads side by side, the left and the right eye.
class TStereoPreset final : public TZRL_RenderedPresetView {
public:
    bool Snapshot(TZRL_RenderedPresetValues& V) override {
        // Starts from default values on each call, so nothing the caller left in V survives into
        // the snapshot.
        V = TZRL_RenderedPresetValues{};
        V.FNumHeads = 2;
        V.FNumLines = 1;
        V.FAspectratio_Head = 4.0f / 3.0f;
        // Two heads of 4:3 side by side make 2 * 4/3 = 8/3.
        V.FAspectratio_Preset = 8.0f / 3.0f;
        V.FStereo3D_Enable = true;
        V.Name = QStringLiteral("Stereo");
        V.Heads.assign(2, TZRL_RenderedPresetHead{});
        for (int i = 0; i < 2; ++i) {
            // Head IDs count from 1 while the list counts from 0: entry 0 is head 1 with the left
            // eye, entry 1 is head 2 with the right.
            V.Heads[size_t(i)].HeadID = i + 1;
            V.Heads[size_t(i)].EyeType = i == 0 ? etStereo3DLeftEye : etStereo3DRightEye;
        }
        return true;
    }
};

// Keeps Qt's events running until Done holds or 8 seconds have passed. Done is asked once more at
// the end, so it has to bear repeated calls and a condition met at the last moment still counts.
bool Settle(const std::function<bool()>& Done) {
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Done();
}

} // namespace

TEST(RendererStereoStart, ATwoHeadStereoPresetStartsMonoWithoutAStereoDriver) {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    // The hooks and the monitor provider are set for the whole process, which is why the end of
    // the test puts both back.
    SetRendererHostHooks(hooks);
    SetMonitorProvider(std::make_shared<TOneScreen>());
    QWindow output;
    output.setGeometry(QRect(40, 40, 480, 360));
    output.show();
    ASSERT_TRUE(Settle([&] { return output.isExposed(); }));
    TStereoPreset preset;
    {
        auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
        renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&output));
        renderer->FNeedsTo_Initialize = false;
        renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
        renderer->RenderedPresetView = &preset;
        // Has to agree with the FNumHeads that the preset's snapshot reports.
        renderer->PresetHeadsHook = [] { return 2; };
        renderer->FUseMultiheadMode = true;
        renderer->FWindowedMultihead = true;
        renderer->FUseFullDesktopSizedBackbuffer = false;
        // Atomic because the scene callback may count from the frame loop while the test reads the
        // totals.
        std::atomic<int> headDraws[2] = {0, 0};
        TZRL_D3D_Renderer* r = renderer.get();
        renderer->EvRenderScene = [r, &headDraws](void*) {
            // A draw with a head index outside 0 and 1 is not counted, as it would write past the
            // array.
            if (r->FCurrentHead_Index >= 0 && r->FCurrentHead_Index < 2)
                ++headDraws[r->FCurrentHead_Index];
        };
        ASSERT_TRUE(renderer->Renderer_Initialize());
        // The missing driver shows up in the result and the info text, while Renderer_Initialize
        // has still returned true.
        EXPECT_EQ(renderer->NvAPI_Result, -2);
        EXPECT_EQ(renderer->NvAPI_InfoString, QStringLiteral("no stereo support"));
        EXPECT_FALSE(renderer->NvAPI_Initialized);
        EXPECT_FALSE(renderer->NvAPI_3DVision_DirectMode);
        EXPECT_FALSE(renderer->NvAPI_3DVision_ON);
        EXPECT_EQ(renderer->NvAPI_StereoHandle, nullptr);

        ASSERT_TRUE(renderer->SetRenderer_TimerEnabled(true));
        // Both heads have to reach five draws, so one head drawing alone does not pass.
        EXPECT_TRUE(Settle([&] { return headDraws[0].load() >= 5 && headDraws[1].load() >= 5; }))
            << headDraws[0].load() << " " << headDraws[1].load();
        ASSERT_TRUE(renderer->SetRenderer_TimerEnabled(false));
        // The idle pass's stereo check keeps it off.
        renderer->NvAPI_Check3DVision_Status();
        EXPECT_FALSE(renderer->NvAPI_3DVision_ON);
        // The scene callback refers to headDraws, which is declared after the renderer and would
        // be destroyed first. Ending the renderer here keeps the counters alive for as long as it
        // can call back.
        renderer.reset();
    }
    SetMonitorProvider(nullptr);
    SetRendererHostHooks({});
}
