// The main window's screen actions on the program's own scene manager and
// renderer (offscreen: the renderer lives, but has no window to draw into).

#include "app/OutputRenderer.h"
#include "app/ProgramScreenTarget.h"
#include "app/QuovantaManagerSeed.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Screen.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::app;

namespace {

class ProgramScreenTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Actions = std::make_unique<TMainActionRegistry>(&Owner);
        Screen.Target = &Target;
        BindScreenActions(*Actions, Screen);
    }
    // Runs the action as the menu does (the idle pass enables them).
    void Run(const char* Name) {
        QAction* a = Actions->Action(QLatin1String(Name));
        ASSERT_NE(a, nullptr) << Name;
        a->setEnabled(true);
        a->trigger();
    }
    TZRL_RendererRef Renderer() const { return RendererInstance(); }

    // The program's renderer parts (multi-head presets, warps) before the
    // scene manager makes its renderer.
    bool ComponentsInstalled = (app::InstallProgramRendererComponents(), true);
    TQuovantaManager SceneManager;
    TProgramScreenTarget Target{[this] { return &SceneManager; }};
    QWidget Owner;
    std::unique_ptr<TMainActionRegistry> Actions;
    TMainScreen Screen;
};

TEST_F(ProgramScreenTargetTest, TheActionsReachTheRenderer) {
    const TZRL_RendererRef r = Renderer();
    ASSERT_TRUE(r);
    // "Fullscreen" only while the output is on; the hidden toggle needs an
    // output window to lay over the screen, and there is none offscreen.
    Run("Action_quovanta_Fullscreen");
    EXPECT_FALSE(r->FullScreen());
    Run("Action_quovanta_ToggleFullscreen");
    EXPECT_FALSE(r->FullScreen());
    EXPECT_FALSE(Target.FullScreen());

    // Brightness: the default leaves the picture unchanged, steps of one,
    // the renderer's range kept.
    Run("Action_quovanta_BrightnessFullscreen_Default");
    EXPECT_EQ(r->FBrightness_FullScreen.load(), 255);
    Run("Action_quovanta_BrightnessFullscreen_Increase");
    EXPECT_EQ(r->FBrightness_FullScreen.load(), 256);
    Run("Action_quovanta_BrightnessFullscreen_Decrease");
    Run("Action_quovanta_BrightnessFullscreen_Decrease");
    EXPECT_EQ(r->FBrightness_FullScreen.load(), 254);
    Target.BrightnessFullscreen_Change(10000);
    EXPECT_EQ(r->FBrightness_FullScreen.load(), 512);

    Run("Action_quovanta_ReInitialize");
    EXPECT_TRUE(r->NeedsTo_Initialize());

    // The fade fields set the renderer's blend-out and the scene manager's
    // freeze fade; out-of-range values are held at the limits.
    Screen.BlackScreenFadeChanged(QStringLiteral("750"));
    EXPECT_EQ(r->FBlendOutDurationDefault.load(), 750);
    Screen.BlackScreenFadeChanged(QStringLiteral("99999999999"));
    EXPECT_EQ(r->FBlendOutDurationDefault.load(), 60000);
    Screen.FreezeScreenFadeChanged(QStringLiteral("1200"));
    EXPECT_EQ(SceneManager.GlobalFreezeScreenFadeDurationMS(), 1200);
    EXPECT_EQ(Target.GlobalFreezeScreenFadeDurationMS(), 1200);
    Screen.FreezeScreenFadeChanged(QStringLiteral("99999999999"));
    EXPECT_EQ(SceneManager.GlobalFreezeScreenFadeDurationMS(), 2147483647);
}

TEST_F(ProgramScreenTargetTest, WithoutWindowsTheOutputStaysOffAndNothingFreezes) {
    EXPECT_FALSE(Target.Enabled());
    Run("Action_quovanta_EnableDisable");
    EXPECT_FALSE(SceneManager.Enabled());
    EXPECT_FALSE(Target.Enabled());
    Run("Action_quovanta_Toggle_FreezeScreen");
    EXPECT_FALSE(Target.FreezeScreenInProgress());
    EXPECT_FALSE(Renderer()->FFreezeScreenInProgress.load());
}

TEST(ProgramScreenTargetNoOutput, WithoutASceneManagerEveryAnswerIsNothing) {
    TProgramScreenTarget target{[] { return static_cast<TQuovantaManager*>(nullptr); }};
    TMainScreen screen;
    screen.Target = &target;
    screen.ToggleEnabled();
    screen.FreezeScreenFadeChanged(QStringLiteral("500"));
    EXPECT_FALSE(target.Enabled());
    EXPECT_EQ(target.GlobalFreezeScreenFadeDurationMS(), 0);
}

TEST_F(ProgramScreenTargetTest, TheGlobalWarpActionsReachTheRenderersWarpManager) {
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(Renderer().get());
    ASSERT_NE(warps, nullptr);
    TZRL_WarpConfiguration_Manager& m = warps->Manager();
    const bool was = m.GlobalWarpEnabled();
    Run("Action_Screen_GlobalWarp_Enabled");
    EXPECT_NE(m.GlobalWarpEnabled(), was);
    EXPECT_EQ(Target.GlobalWarpEnabled(), m.GlobalWarpEnabled());
    Run("Action_Screen_GlobalWarp_Enabled");
    EXPECT_EQ(m.GlobalWarpEnabled(), was);

    ASSERT_NE(m.GetWarpByName(QStringLiteral("Stage")), nullptr); // writes its file
    Target.SetGlobalWarpName(QStringLiteral("Stage"));
    EXPECT_EQ(m.GlobalWarpName(), QStringLiteral("Stage"));
    EXPECT_TRUE(Target.WarpNames().contains(QStringLiteral("Stage")));

    // The warp's "Edit..." opens the warp editor on the global warp; its
    // "Exit" closes it and the warp stays the global one.
    QString opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Warp editor"))
                if (auto* exit = w->findChild<QPushButton*>(QStringLiteral("Button_Exit"))) {
                    opened = w->windowTitle();
                    exit->click();
                }
    });
    closer.start(50);
    Run("Action_Screen_GlobalWarp_Edit");
    closer.stop();
    EXPECT_EQ(opened, QStringLiteral("Warp editor"));
    EXPECT_EQ(m.GlobalWarpName(), QStringLiteral("Stage"));
}

} // namespace
