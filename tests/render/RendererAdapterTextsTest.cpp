// Adapters from screens, the adapter choice, present parameters and the
// display texts of adapters, modes and outputs.

#include "render/devices/ZRL_D3D_Renderer_Adapters.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace {

// The second screen starts at x = 1920, directly right of the first, so an x coordinate alone
// tells which one a point lies on. The first screen keeps the default refresh rate.
TMonitorList TwoScreens() {
    TMonitorInfo a, b;
    a.Bounds = QRect(0, 0, 1920, 1080);
    a.WorkArea = QRect(0, 0, 1920, 1040);
    a.Name = QStringLiteral("DP-1");
    b.Bounds = QRect(1920, 0, 1280, 1024);
    b.WorkArea = b.Bounds;
    b.Name = QStringLiteral("DP-2");
    b.RefreshRate = 75;
    return {a, b};
}

} // namespace

TEST(AdapterChoice, ScreensFormOneGroupAndTheWindowCentrePicks) {
    gl::TRenderDeviceInfo info;
    info.Renderer = QStringLiteral("llvmpipe");
    info.Version = QStringLiteral("4.5 Mesa");
    const auto adapters = AdaptersFromMonitors(TwoScreens(), info);
    ASSERT_EQ(adapters.size(), 2u);
    // The first adapter carries the size of the whole group and the other one 0, which is also the
    // "Heads: 0" in the text below.
    EXPECT_EQ(adapters[0].DevCaps.NumberOfAdaptersInGroup, 2u);
    EXPECT_EQ(adapters[1].DevCaps.NumberOfAdaptersInGroup, 0u);
    EXPECT_EQ(adapters[1].DisplayModes, (std::vector<D3DDISPLAYMODE>{{1280, 1024, 75, D3DFMT_X8R8G8B8}}));
    EXPECT_EQ(AdapterDescriptionText(adapters, 1),
              QStringLiteral("1: DP-2  [Heads: 0, Master: 0, Group-ID: 1]  llvmpipe  (4.5 Mesa)"));
    // Index -1 is the one negative value with a meaning of its own; -2 and 2, one past the end,
    // are both refused.
    EXPECT_EQ(AdapterDescriptionText(adapters, -1), QStringLiteral("Autoselect device"));
    EXPECT_EQ(AdapterDescriptionText(adapters, -2), QStringLiteral("Invalid index"));
    EXPECT_EQ(AdapterDescriptionText(adapters, 2), QStringLiteral("Invalid index"));

    struct Row {
        const char* Name;
        bool Auto;
        int32_t Wanted;
        QRect Window;
        int32_t Expected;
    };
    // The centre of the window decides, not its corner: x = 2000 with width 800 has its centre at
    // 2400, inside 1920 to 3200, so adapter 1. In the second row the centre at 500 overrules the
    // wanted 1. The last row has its window on the second screen, yet gets 0 because
    // auto-selection is off and 5 is out of range.
    const Row rows[] = {
        {"centre on the second screen", true, 0, QRect(2000, 100, 800, 600), 1},
        {"centre on the first screen", true, 1, QRect(100, 100, 800, 600), 0},
        {"off every screen keeps the wanted one", true, 1, QRect(-5000, 0, 100, 100), 1},
        {"without auto-selection the wanted one", false, 1, QRect(100, 100, 800, 600), 1},
        {"wanted out of range gives 0", false, 5, QRect(2000, 100, 800, 600), 0},
    };
    for (const Row& r : rows) {
        TZRL_AdapterChoiceInput in;
        in.AutoSelect = r.Auto;
        in.Wanted = r.Wanted;
        in.WindowBounds = r.Window;
        EXPECT_EQ(ChooseAdapter(adapters, in).Index, r.Expected) << r.Name;
    }
}

TEST(AdapterChoice, PresentParametersAndBehaviourFlags) {
    TZRL_PresentParametersInput in;
    in.ClientWidth = 800;
    in.ClientHeight = 600;
    in.DesktopModeWidth = 1920;
    in.DesktopModeHeight = 1080;
    in.MultiSampleType = 4;
    in.MultiSampleQuality = 1;
    // Starts as true so that the false expected below proves the call writes it.
    bool overlay = true;
    auto p = BuildPresentParameters(in, overlay);
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.MultiSampleType, 4u);
    EXPECT_EQ(p.PresentationInterval, uint32_t{D3DPRESENT_INTERVAL_IMMEDIATE});
    EXPECT_FALSE(overlay);

    // The same input is carried on from step to step, so earlier settings stay on. The back buffer
    // takes the larger value per side: 2500 beats the desktop's 1920, while the desktop's 1080
    // beats the client's 600.
    in.FullDesktopSizedBackbuffer = true;
    in.ClientWidth = 2500;
    in.BackbufferRenderTargetTexture = true;
    in.VSync = true;
    p = BuildPresentParameters(in, overlay);
    EXPECT_EQ(p.BackBufferWidth, 2500u);
    EXPECT_EQ(p.BackBufferHeight, 1080u);
    EXPECT_EQ(p.MultiSampleType, 0u) << "a back-buffer texture never multisamples the back buffer";
    EXPECT_EQ(p.PresentationInterval, uint32_t{D3DPRESENT_INTERVAL_ONE});

    // In fullscreen the mode size 1280 replaces both the client width and the desktop width,
    // although FullDesktopSizedBackbuffer is still set. Triple buffering counts as 2 back buffers.
    in.Fullscreen = true;
    in.ModeWidth = 1280;
    in.ModeHeight = 1024;
    in.FullscreenRefreshRate = 75;
    in.Triplebuffering = true;
    in.OverlayWanted = true;
    p = BuildPresentParameters(in, overlay);
    EXPECT_EQ(p.BackBufferWidth, 1280u);
    EXPECT_EQ(p.BackBufferCount, 2u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u) << "the refresh rate only changes when asked";
    EXPECT_FALSE(overlay) << "an overlay the screen cannot give is dropped";
    EXPECT_EQ(p.SwapEffect, uint32_t{D3DSWAPEFFECT_DISCARD});

    EXPECT_EQ(DeviceBehaviourFlags(false, false, true, false), 0x86u) << "never pure software processing";
    EXPECT_EQ(DeviceBehaviourFlags(true, true, false, true), 0x200u | 0x6u | 0x50u | 0x400u);
}

TEST(AdapterTexts, ModesOutputsAndPresets) {
    const std::vector<D3DDISPLAYMODE> modes{{1920, 1080, 60, D3DFMT_X8R8G8B8}};
    TZRL_FullscreenModeTextInput in;
    in.Modes = &modes;
    in.Current = {1920, 1080, 59, D3DFMT_X8R8G8B8};
    in.UsedRefreshRate = 60;
    // Index -1 describes the current mode. The used rate of 60 differs from the reported 59, so
    // both appear.
    EXPECT_TRUE(FullscreenModeDescriptionText(in, -1, false, true, true, 0).endsWith(QStringLiteral("@60Hz -> 59Hz")));
    EXPECT_EQ(FullscreenModeDescriptionText(in, 0, true, false, true, 0), QStringLiteral("0: 1920x1080@60Hz"));
    // The list holds one mode, so index 1 is already outside.
    EXPECT_EQ(FullscreenModeDescriptionText(in, 1, true, false, true, 0), QStringLiteral("Invalid index"));
    // A rate for the head's window takes the place of the 59 and 60 used above.
    in.HeadWindowRates = {75};
    EXPECT_EQ(FullscreenModeDescriptionText(in, -1, false, false, true, 1), QStringLiteral("1920x1080@75Hz"));

    TZRL_DXGIAdapterOutputModeListForFormat list;
    // Five entries, so that 3 and 4 exist and their index can be checked as the number in front of
    // the text.
    list.ModeList.resize(5);
    list.ModeList[3] = {1920, 1080, 60, 1, 28, 1, 0, false};
    // The rate is a fraction: 5994 / 100 = 59.94, shown with three digits before the point and one
    // after it as 059.9. The closing true adds "3D".
    list.ModeList[4] = {1280, 720, 5994, 100, 28, 1, 0, true};
    EXPECT_EQ(DXGIModeListItemDescription(list, 3), QStringLiteral("3: 1920x1080 060.0Hz O1 S0"));
    EXPECT_EQ(DXGIModeListItemDescription(list, 4), QStringLiteral("4: 1280x720 059.9Hz O1 S0 3D"));
    // Index 9 is beyond the five entries and yields the number without a mode, not an error text.
    EXPECT_EQ(DXGIModeListItemDescription(list, 9), QStringLiteral("9: "));
    EXPECT_EQ(DXGIOutputDescriptionStr({}), QStringLiteral("no description"));

    uint32_t w = 0, h = 0, rate = 0;
    // The minus counts as a separator and not as a sign, so the height is 1080.
    EXPECT_TRUE(ParseFullscreenModeDescription(QStringLiteral("Mode: 1920 x-1080 @ 60Hz"), w, h, rate));
    EXPECT_EQ((std::array<uint32_t, 3>{w, h, rate}), (std::array<uint32_t, 3>{1920, 1080, 60}));
    EXPECT_FALSE(ParseFullscreenModeDescription(QStringLiteral("no digits"), w, h, rate));

    // The -1 shows that a refused preset leaves the total alone. Nine texts mean presets 0 to 8,
    // so 8 is the last valid one and 9 the first refused.
    int64_t total = -1, offset = -1;
    EXPECT_FALSE(MultibufferPresetValues(9, total, offset));
    EXPECT_EQ(total, -1);
    EXPECT_TRUE(MultibufferPresetValues(8, total, offset));
    EXPECT_EQ(total, 60000);
    EXPECT_EQ(offset, 20000);
    EXPECT_EQ(MultibufferPresetTexts().size(), 9);
}
