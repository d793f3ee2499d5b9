// The head layout on a fake rendered preset: placements, the aspect fit and
// its one-pixel rule, soft-edge values, the scaling factor and the texts.

#include "RenderTestSupport.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

struct TRectCase {
    const char* Name;
    int32_t X, Y, W, H;
};

uint32_t X(const TZRL_Renderer_Viewport& V) { return V.Viewport9.X; }
uint32_t Y(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Y; }
uint32_t W(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Width; }
uint32_t H(const TZRL_Renderer_Viewport& V) { return V.Viewport9.Height; }

TZRL_HeadLayoutInput SingleHead(int32_t Width, int32_t Height, float Corrected) {
    TZRL_HeadLayoutInput in;
    in.RenderAPI_IsD3D9 = false;
    in.VirtualScreenWidth = in.VirtualHeadWidth = Width;
    in.VirtualScreenHeight = in.VirtualHeadHeight = Height;
    in.UsedBackbufferRect = gl::TRect{0, 0, Width, Height};
    in.AspectRatio_BackBuffer = static_cast<float>(Width) / static_cast<float>(Height);
    in.AspectRatio_Screen = Corrected;
    in.RenderWindowClientWidth = Width;
    in.RenderWindowClientHeight = Height;
    return in;
}

TZRL_RenderedPresetValues Preset(int32_t Heads, int32_t Lines, float HeadAspect = 16.0f / 9.0f) {
    TZRL_RenderedPresetValues p;
    p.FNumHeads = Heads;
    p.FNumLines = Lines;
    p.FAspectratio_Head = HeadAspect;
    p.FAspectratio_Preset = HeadAspect * static_cast<float>(Heads);
    p.Heads.resize(static_cast<size_t>(Heads));
    return p;
}

TEST(HeadLayout, SingleHeadFitAndLogLine) {
    TZRL_HeadLayout out;
    ZRL_CalcHeadLayout(SingleHead(1920, 1080, 2.0f), TZRL_RenderedPresetValues{}, out);
    ASSERT_EQ(out.FViewPort.size(), 1u);
    EXPECT_EQ(X(out.FViewPort[0]), 0u);
    EXPECT_EQ(Y(out.FViewPort[0]), 60u);
    EXPECT_EQ(W(out.FViewPort[0]), 1920u);
    EXPECT_EQ(H(out.FViewPort[0]), 960u);
    EXPECT_TRUE(out.FRenderBorders);
    ASSERT_GE(out.LogLines.size(), 2);
    EXPECT_EQ(out.LogLines[1], "ViewPort.Final.Head[0]: X=0, Y=60, W=1920, H=960, ");
    EXPECT_EQ(out.FUsedViewPortHeight, 960);
    // The darkness frame grows the outline by one pixel on every side.
    const auto& d = out.FViewPortDarknessVertexes[0].V;
    EXPECT_FLOAT_EQ(d[0].sx, -1.0f);
    EXPECT_FLOAT_EQ(d[0].sy, 1021.0f);
    EXPECT_FLOAT_EQ(d[1].sy, 59.0f);
    EXPECT_FLOAT_EQ(d[3].sx, 1921.0f);
}

TEST(HeadLayout, FitNeedsMoreThanOnePixelAndNeverDividesByZero) {
    struct TCase {
        const char* Name;
        int32_t Width, Height;
        float Aspect;
        uint32_t ExpectedH;
        bool Borders;
    };
    const TCase cases[] = {
        {"one pixel", 1920, 1080, 1920.0f / 1079.0f, 1080, false},
        {"two pixels", 1920, 1080, 1920.0f / 1078.0f, 1078, true},
        {"aspect zero", 1920, 1080, 0.0f, 1080, false},
        {"zero-sized head", 1920, 0, 2.0f, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_HeadLayoutInput in = SingleHead(c.Width, c.Height, c.Aspect);
        in.VirtualScreenHeight = c.Height;
        TZRL_HeadLayout out;
        ZRL_CalcHeadLayout(in, TZRL_RenderedPresetValues{}, out);
        EXPECT_EQ(H(out.FViewPort[0]), c.ExpectedH);
        EXPECT_EQ(out.FRenderBorders, c.Borders);
    }
}

TEST(HeadLayout, MultiheadPlacements) {
    struct TCase {
        const char* Name;
        int32_t Heads, Lines, ScreenW, ScreenH;
        bool Windowed;
        int32_t HeadsX, HeadsY;
        std::vector<TRectCase> Expected;
    };
    const TCase cases[] = {
        {"three in a row", 3, 1, 3840, 720, false, 3, 1,
         {{"0", 0, 0, 1280, 720}, {"1", 1280, 0, 1280, 720}, {"2", 2560, 0, 1280, 720}}},
        {"five in two lines", 5, 2, 1920, 1080, true, 3, 2,
         {{"0", 0, 0, 640, 540},
          {"1", 640, 0, 640, 540},
          {"2", 1280, 0, 640, 540},
          {"3", 0, 540, 640, 540},
          {"4", 640, 540, 640, 540}}},
        {"four lines, square back buffer", 4, 4, 1000, 1000, false, 1, 4,
         {{"0", 0, 0, 1000, 250}, {"3", 0, 750, 1000, 250}}},
        {"four lines, wide back buffer", 4, 4, 2500, 1000, false, 4, 1,
         {{"0", 0, 0, 625, 1000}, {"3", 1875, 0, 625, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_HeadLayoutInput in = SingleHead(c.ScreenW, c.ScreenH, 1.0f);
        in.Multihead = in.ActuallyUsingMultiheadMode = true;
        in.Windowed = c.Windowed;
        in.StretchOutput = true;
        TZRL_HeadLayout out;
        ZRL_CalcHeadLayout(in, Preset(c.Heads, c.Lines), out);
        EXPECT_EQ(out.Used_HeadsX, c.HeadsX);
        EXPECT_EQ(out.Used_HeadsY, c.HeadsY);
        ASSERT_EQ(out.Used_Viewports, c.Heads);
        for (const auto& e : c.Expected) {
            SCOPED_TRACE(e.Name);
            const auto& v = out.FViewPortDev[static_cast<size_t>(std::atoi(e.Name))];
            EXPECT_EQ(X(v), static_cast<uint32_t>(e.X));
            EXPECT_EQ(Y(v), static_cast<uint32_t>(e.Y));
            EXPECT_EQ(W(v), static_cast<uint32_t>(e.W));
            EXPECT_EQ(H(v), static_cast<uint32_t>(e.H));
        }
    }
}

TEST(HeadLayout, SoftedgeValues) {
    struct TCase {
        int32_t CenterBrightness;
        D3DCOLOR Expected;
    };
    for (const TCase c : {TCase{-10, 0u}, TCase{300, 0xFFFFFFFFu}, TCase{128, 0x80808080u}})
        EXPECT_EQ(ZRL_SoftedgeCenterColor(c.CenterBrightness, 0.0f, true), c.Expected) << c.CenterBrightness;
    EXPECT_EQ(ZRL_SoftedgeCenterColor(128, 0.0f, false), 0u);
    float brighter = 9, darker = 9;
    ZRL_SoftedgeCorrectionOffsets(0.0f, 0.25f, brighter, darker);
    EXPECT_FLOAT_EQ(brighter, 0.0f);
    EXPECT_FLOAT_EQ(darker, 1.25f);
    ZRL_SoftedgeCorrectionOffsets(0.0f, -0.25f, brighter, darker);
    EXPECT_FLOAT_EQ(brighter, -0.25f);
    EXPECT_FLOAT_EQ(darker, 1.0f);

    // Through the layout: two heads with a left and right overlap.
    TZRL_HeadLayoutInput in = SingleHead(2000, 500, 2.0f);
    in.Multihead = in.ActuallyUsingMultiheadMode = true;
    in.Windowed = false;
    auto p = Preset(2, 1, 2.0f);
    p.FDrawSoftedgeMasks = true;
    p.FResulting_SoftedgeOverlappingX = 0.1f;
    p.FSoftedgeCorrectionOffsetCenterBrightness = 300;
    p.Heads[0].ActuallyUsingSoftedgeArea = {true, false, true, false, false};
    p.Heads[0].SoftedgeCorrection[2] = 0.25f;
    p.Heads[1].ActuallyUsingSoftedgeArea = {true, true, false, false, false};
    TZRL_HeadLayout out;
    ZRL_CalcHeadLayout(in, p, out);
    EXPECT_FLOAT_EQ(out.SoftedgeCorrectionOffset_Darker[0][vsaRight], 1.25f);
    EXPECT_EQ(out.FViewPortSoftedgeVertexes[0].V[vsaCenter][0].diffuse, 0xFFFFFFFFu);
    // Head 0 overlaps on its right: the centre ends inside the picture.
    const auto& c0 = out.FViewPortSoftedgeVertexes[0].V[vsaCenter];
    EXPECT_FLOAT_EQ(c0[0].sx, 0.0f);
    EXPECT_LT(c0[2].sx, 1000.0f);
    EXPECT_FLOAT_EQ(out.FViewPortSoftedgeVertexes[0].V[vsaRight][2].tv, 1.25f);
}

// Two heads that overlap by a fifth of a head (100 pixels), side by side or
// one above the other: each head's ramp lies exactly on its overlapping
// part of the head, outer side darkest (texture row 1), inner side
// clear (row 0), whatever the render API and with or without the head
// texture's frame.
TEST(HeadLayout, SoftedgeRampsLieExactlyOnTheOverlap) {
    struct Case {
        const char* Name;
        bool D3D9, RenderTexture, Column;
    };
    const Case cases[] = {{"row", false, false, false},         {"row, D3D9", true, false, false},
                          {"row, D3D9, framed", true, true, false}, {"column", false, false, true},
                          {"column, D3D9", true, false, true},     {"column, D3D9, framed", true, true, true}};
    struct Ramp {
        size_t Head;
        TZRL_ViewportSoftedgeArea Area;
        float Left, Top, Right, Bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_HeadLayoutInput in = c.Column ? SingleHead(500, 1000, 1.0f) : SingleHead(2000, 500, 2.0f);
        in.RenderAPI_IsD3D9 = c.D3D9;
        in.Backbuffer_RenderTargetTexture_Enabled = c.RenderTexture;
        in.Multihead = in.ActuallyUsingMultiheadMode = true;
        in.Windowed = false;
        auto p = c.Column ? Preset(2, 2, 1.0f) : Preset(2, 1, 2.0f);
        p.FDrawSoftedgeMasks = true;
        if (c.Column) {
            p.FResulting_SoftedgeOverlappingY = 0.2f;
            p.Heads[0].ActuallyUsingSoftedgeArea[vsaBottom] = true;
            p.Heads[1].ActuallyUsingSoftedgeArea[vsaTop] = true;
        } else {
            p.FResulting_SoftedgeOverlappingX = 0.1f;
            p.Heads[0].ActuallyUsingSoftedgeArea[vsaRight] = true;
            p.Heads[1].ActuallyUsingSoftedgeArea[vsaLeft] = true;
        }
        TZRL_HeadLayout out;
        ZRL_CalcHeadLayout(in, p, out);
        ASSERT_EQ(out.FViewPortSoftedgeVertexes.size(), 2u);
        const Ramp ramps[2] = {c.Column ? Ramp{0, vsaBottom, 0, 400, 500, 500} : Ramp{0, vsaRight, 900, 0, 1000, 500},
                               c.Column ? Ramp{1, vsaTop, 0, 500, 500, 600} : Ramp{1, vsaLeft, 1000, 0, 1100, 500}};
        for (const Ramp& r : ramps) {
            SCOPED_TRACE(::testing::Message() << "head " << r.Head << ", area " << int(r.Area));
            const TD3DTLVertex* v = out.FViewPortSoftedgeVertexes[r.Head].V[r.Area];
            float l = v[0].sx, t = v[0].sy, rt = v[0].sx, b = v[0].sy;
            for (int k = 1; k < 4; ++k) {
                l = std::min(l, v[k].sx);
                t = std::min(t, v[k].sy);
                rt = std::max(rt, v[k].sx);
                b = std::max(b, v[k].sy);
            }
            EXPECT_FLOAT_EQ(l, r.Left);
            EXPECT_FLOAT_EQ(t, r.Top);
            EXPECT_FLOAT_EQ(rt, r.Right);
            EXPECT_FLOAT_EQ(b, r.Bottom);
            for (int k = 0; k < 4; ++k) {
                // The side of the ramp at the head's edge is the dark one.
                const bool outer = r.Area == vsaRight    ? v[k].sx == r.Right
                                   : r.Area == vsaLeft   ? v[k].sx == r.Left
                                   : r.Area == vsaBottom ? v[k].sy == r.Bottom
                                                         : v[k].sy == r.Top;
                EXPECT_FLOAT_EQ(v[k].tv, outer ? 1.0f : 0.0f) << "vertex " << k;
            }
        }
    }
}

TEST(HeadLayout, ScalingFactorAndTexts) {
    auto p = Preset(2, 1, 1.5f);
    p.FAspectratio_Preset = 3.0f;
    EXPECT_FLOAT_EQ(CalcViewportScalingFactorForMultiheadPreset(p, false, 1.78f, 1.78f), 0.5f * 3.0f / 1.78f);
    p.FViewportZoomCorrectionFactor = 2.0f;
    // P > S and Hd < P: the zoom correction applies without expand view.
    EXPECT_FLOAT_EQ(CalcViewportScalingFactorForMultiheadPreset(p, false, 1.78f, 1.78f), 2.0f * 0.5f * 3.0f / 1.78f);
    EXPECT_FLOAT_EQ(CalcViewportScalingFactorForMultiheadPreset(p, true, 1.78f, 1.78f), 0.5f);

    // Preset ratio 1.7778 in a window of 1.5.
    TZRL_HeadLayoutInput in = SingleHead(1500, 1000, 1.0f);
    in.Multihead = in.ActuallyUsingMultiheadMode = true;
    auto one = Preset(1, 1);
    one.FAspectratio_Preset = 16.0f / 9.0f;
    TZRL_HeadLayout out;
    ZRL_CalcHeadLayout(in, one, out);
    EXPECT_EQ(out.FAspectRatio_InfoStr, "Screen: 1.7778:1  Dev: 1.5000:1");
    EXPECT_EQ(out.FViewPortAspectInfoStr[0], "  Head: 1.7773:1"); // 1500 x 844 after the fit

    // Single head: equal ratios give the short text; a screen wider than
    // the world scales the scene.
    TZRL_HeadLayout single;
    TZRL_HeadLayoutInput s = SingleHead(1920, 1080, 16.0f / 9.0f);
    s.ProjectOpen = true;
    s.AspectRatio_World = 4.0f / 3.0f;
    ZRL_CalcHeadLayout(s, TZRL_RenderedPresetValues{}, single);
    EXPECT_EQ(single.FAspectRatio_InfoStr, "1.7778:1");
    EXPECT_FLOAT_EQ(single.FViewPortScalingFactor, (16.0f / 9.0f) / (4.0f / 3.0f));
}

TEST(HeadLayout, OnePixelFrameInsideTheBackbufferTexture) {
    TZRL_HeadLayoutInput in = SingleHead(1920, 1080, 16.0f / 9.0f);
    in.RenderAPI_IsD3D9 = true;
    in.Backbuffer_RenderTargetTexture_Enabled = true;
    TZRL_HeadLayout out;
    ZRL_CalcHeadLayout(in, TZRL_RenderedPresetValues{}, out);
    EXPECT_EQ(out.ViewportOffsetPixels, 1);
    EXPECT_EQ(X(out.FViewPort[0]), 1u);
    EXPECT_EQ(W(out.FViewPortBackBufferTexture), 1922u);
    // The outline sits one pixel inside its rectangle on the right and bottom.
    EXPECT_FLOAT_EQ(out.FViewPortRectVertexes[0].V[3].sx, 1.0f + 1920.0f - 1.0f);
}

// The renderer's run: a lock held elsewhere keeps the request; the end of
// the run (lock left, back-buffer textures rebuilt) happens on every path.
TEST(HeadLayout, RendererRunIsBoundedAndAlwaysFinishes) {
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    std::vector<bool> rebuilds;
    renderer.InitBackbufferRenderTargetTexturesHook = [&](bool Flag) { rebuilds.push_back(Flag); };

    // Held by another thread: no layout, the request stays for the next frame.
    TZRLEvent taken(true, false), release(true, false);
    std::thread holder([&] {
        renderer.EnterCriticalSection_Rendering(0);
        taken.SetEvent();
        release.WaitFor(10000);
        renderer.LeaveCriticalSection_Rendering();
    });
    ASSERT_TRUE(taken.WaitFor(10000));
    renderer.SetNeedsAdjustGlobalViewPort(false);
    EXPECT_FALSE(renderer.AdjustGlobalViewPort(true));
    EXPECT_TRUE(renderer.NeedsAdjustGlobalViewPort());
    EXPECT_TRUE(rebuilds.empty());
    release.SetEvent();
    holder.join();

    EXPECT_TRUE(renderer.AdjustGlobalViewPort(true));
    EXPECT_FALSE(renderer.NeedsAdjustGlobalViewPort());
    EXPECT_EQ(rebuilds, std::vector<bool>{true});

    // An exception inside the layout still leaves the lock and rebuilds.
    renderer.WarpEnabledForHeadHook = [](int32_t) -> bool { throw std::runtime_error("warp"); };
    EXPECT_THROW(renderer.AdjustGlobalViewPort(false), std::runtime_error);
    EXPECT_EQ(rebuilds, (std::vector<bool>{true, false}));
    bool freeElsewhere = false;
    std::thread([&] {
        freeElsewhere = renderer.EnterCriticalSection_Rendering(0);
        if (freeElsewhere)
            renderer.LeaveCriticalSection_Rendering();
    }).join();
    EXPECT_TRUE(freeElsewhere);
}

// A screen ratio set while a layout runs (the project settings' preview on
// the main thread) is not overwritten by the ratio the layout started from;
// a layout that ran alone puts its ratio in force (the back buffer's when no
// project is open).
TEST(HeadLayout, AScreenRatioSetWhileTheLayoutRunsStays) {
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.SetAutoCalcAspectRatio(false);
    renderer.SetAspectRatio_Screen(16.0f / 9.0f);
    bool setMeanwhile = true;
    // Asked after the layout has read the ratio.
    renderer.ProjectOpenHook = [&] {
        if (setMeanwhile)
            renderer.SetAspectRatio_Screen(1.0f);
        return true;
    };
    ASSERT_TRUE(renderer.AdjustGlobalViewPort(true));
    EXPECT_FLOAT_EQ(renderer.AspectRatio_Screen(), 1.0f);

    setMeanwhile = false;
    renderer.SetAspectRatio_Screen(4.0f / 3.0f);
    ASSERT_TRUE(renderer.AdjustGlobalViewPort(true));
    EXPECT_FLOAT_EQ(renderer.AspectRatio_Screen(), 4.0f / 3.0f);

    renderer.ProjectOpenHook = [] { return false; };
    const float backBuffer = renderer.FAspectRatio_BackBuffer.load();
    ASSERT_NE(backBuffer, 4.0f / 3.0f);
    ASSERT_TRUE(renderer.AdjustGlobalViewPort(true));
    EXPECT_FLOAT_EQ(renderer.AspectRatio_Screen(), backBuffer);
}

// Screens that show output: the used adapter's, and in fullscreen
// multi-head the adapters of its group that carry a swap chain.
TEST(HeadLayout, MonitorIsRenderedOverTheScreenAdapters) {
    class TWindow final : public TZRL_RenderWindow {
    public:
        uintptr_t Handle() const override { return 1; }
        QRect Bounds() const override { return QRect(-100000, -100000, 10, 10); }
        QRect ClientRectOnScreen() const override { return Bounds(); }
        bool Visible() const override { return true; }
        bool Minimized() const override { return false; }
        bool Borderless() const override { return true; }
        void SetBorderless(bool) override {}
        void SetBounds(const QRect&) override {}
        void SetVisible(bool) override {}
        void Repaint() override {}
    };
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    EXPECT_FALSE(renderer.MonitorIsRendered(7)) << "no adapter in use";
    renderer.FSupportedAdapters.resize(3);
    for (int i = 0; i < 3; ++i) {
        renderer.FSupportedAdapters[size_t(i)].Monitor = 7 + i;
        renderer.FSupportedAdapters[size_t(i)].DevCaps.AdapterOrdinalInGroup = uint32_t(i);
    }
    renderer.FUsed_Adapter = &renderer.FSupportedAdapters[0];
    renderer.SetRenderWindow(std::make_shared<TWindow>());
    EXPECT_TRUE(renderer.MonitorIsRendered(7));
    EXPECT_FALSE(renderer.MonitorIsRendered(8));
    renderer.FRenderFullscreen = true;
    renderer.FUseMultiheadMode = true;
    renderer.FUsingFullscreenMultiheadMode = true;
    auto output = std::make_shared<TZRL_OutputDevice>(nullptr);
    renderer.SetOutputDevice(output);
    // One swap chain only: the group's other screens stay dark.
    EXPECT_FALSE(renderer.MonitorIsRendered(8));
    renderer.SetOutputDevice(nullptr);
}

} // namespace
