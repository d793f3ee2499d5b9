// Two heads of a windowed multi-head preset in one output window under the
// X display: each head's picture, the letterbox bars around the preset, the
// ramp of a soft-edge mask and the head frames, probed in a window grab.

#include "core/Monitors.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

class TTwoHeadScreens final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        TMonitorInfo screen;
        screen.Bounds = screen.WorkArea = QRect(0, 0, 1920, 1080);
        screen.Name = QStringLiteral("screen");
        return {screen};
    }
};

// Two 4:3 heads side by side with a soft edge where they meet.
class TTwoHeadPreset final : public TZRL_RenderedPresetView {
public:
    bool Snapshot(TZRL_RenderedPresetValues& V) override {
        V = TZRL_RenderedPresetValues{};
        V.FNumHeads = 2;
        V.FNumLines = 1;
        V.FAspectratio_Head = 4.0f / 3.0f;
        V.FAspectratio_Preset = 8.0f / 3.0f;
        V.FDrawSoftedgeMasks = true;
        V.FResulting_SoftedgeOverlappingX = 0.25f;
        V.Name = QStringLiteral("Two");
        V.Heads.assign(2, TZRL_RenderedPresetHead{});
        for (int i = 0; i < 2; ++i) {
            V.Heads[size_t(i)].HeadID = i + 1;
            V.Heads[size_t(i)].ActuallyUsingSoftedgeArea[i == 0 ? vsaRight : vsaLeft] = true;
        }
        return true;
    }
};

// The mask of an edge: a ramp along v from black at the inner side (the
// picture keeps) to white at the outer side (blacked out).
class TRampMasks final : public TZRL_WarpAndMaskSource {
public:
    bool WarpEnabledForHead(int32_t) override { return false; }
    TZRL_WarpView* GetWarpByName(const QString&) override { return nullptr; }
    gl::TTextureHandle GetSoftedgeMaskTexture(int32_t, TZRL_ViewportSoftedgeArea) override {
        const auto device = Renderer->RenderDevice();
        if (!device)
            return {};
        if (Ramp.IsNil()) {
            gl::TTextureDesc desc;
            desc.Width = 1;
            desc.Height = 256;
            device->CreateTexture(desc, Ramp);
            std::vector<uint32_t> pixels(256);
            for (uint32_t v = 0; v < 256; ++v)
                pixels[v] = 0xFF000000u | (v << 16) | (v << 8) | v;
            device->UpdateSurface(gl::TSurfaceRef{Ramp, 0, 0}, gl::TRect{0, 0, 1, 256}, pixels.data(), 4);
        }
        return Ramp;
    }
    TZRL_D3D_Renderer* Renderer = nullptr;
    gl::TTextureHandle Ramp;
};

bool TwoHeadSettle(const std::function<bool()>& Done) {
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Done();
}

} // namespace

TEST(RendererTwoHeadWindow, HeadsBarsMaskRampAndFramesReachTheWindow) {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    SetMonitorProvider(std::make_shared<TTwoHeadScreens>());
    QWindow output;
    output.setGeometry(QRect(40, 40, 480, 360));
    output.show();
    ASSERT_TRUE(TwoHeadSettle([&] { return output.isExposed(); }));
    TTwoHeadPreset preset;
    TRampMasks masks;
    {
        auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
        masks.Renderer = renderer.get();
        renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&output));
        renderer->FNeedsTo_Initialize = false;
        // No start-up logo: a loop slowed by a busy machine would otherwise
        // draw it over the heads the test reads.
        renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
        renderer->RenderedPresetView = &preset;
        renderer->WarpAndMaskSource = &masks;
        renderer->PresetHeadsHook = [] { return 2; };
        renderer->FUseMultiheadMode = true;
        renderer->FWindowedMultihead = true;
        renderer->FShowMultiheadBordersInWindowedMode = true;
        renderer->FUseFullDesktopSizedBackbuffer = false;
        renderer->SetBackgroundColor(D3DCOLORVALUE{0, 0, 0, 1});
        std::atomic<int> frames{0};
        TZRL_D3D_Renderer* r = renderer.get();
        // Head 0 green, head 1 blue, over the whole content viewport.
        renderer->EvRenderScene = [r, &frames](void*) {
            r->RenderDevice()->Clear(D3DCLEAR_TARGET, r->FCurrentHead_Index == 0 ? 0xFF00C000u : 0xFF0000C0u, 1.0f, 0);
            ++frames;
        };
        ASSERT_TRUE(renderer->Renderer_Initialize());
        ASSERT_TRUE(renderer->SetRenderer_TimerEnabled(true));
        ASSERT_TRUE(TwoHeadSettle([&] { return frames.load() >= 10; })) << frames.load();
        ASSERT_TRUE(renderer->SetRenderer_TimerEnabled(false));
        // The window shows the last frame the loop drew.
        // The grab reads the display's pixels where the window lies: the
        // window goes on top of anything another process left there.
        QImage grab;
        const auto headsShown = [&] {
            output.raise();
            grab = QGuiApplication::primaryScreen()->grabWindow(output.winId()).toImage();
            return !grab.isNull() && (grab.pixel(60, 180) & 0xFFFFFF) == 0x00C000u &&
                   (grab.pixel(420, 180) & 0xFFFFFF) == 0x0000C0u;
        };
        ASSERT_TRUE(TwoHeadSettle(headsShown)) << std::hex << grab.pixel(60, 180) << " " << grab.pixel(420, 180);
        // The 8:3 preset in a 4:3 window: bars above and below.
        for (const QPoint bar : {QPoint(120, 40), QPoint(360, 40), QPoint(120, 320), QPoint(360, 320)})
            EXPECT_EQ(grab.pixel(bar) & 0xFFFFFF, 0u) << bar.x() << "," << bar.y();
        // The soft edges darken towards the seam, each on its own side.
        const auto green = [&](int X) { return qGreen(grab.pixel(X, 180)); };
        const auto blue = [&](int X) { return qBlue(grab.pixel(X, 180)); };
        EXPECT_EQ(green(170), 0xC0);
        EXPECT_GT(green(190), green(210));
        EXPECT_GT(green(210), green(230));
        EXPECT_LT(green(236), 0x30);
        EXPECT_EQ(blue(310), 0xC0);
        EXPECT_GT(blue(290), blue(270));
        EXPECT_GT(blue(270), blue(250));
        EXPECT_LT(blue(244), 0x30);
        // The head frames: a light line around each head's picture.
        const auto lightIn = [&](QRect Area) {
            for (int y = Area.top(); y <= Area.bottom(); ++y)
                for (int x = Area.left(); x <= Area.right(); ++x)
                    if (qRed(grab.pixel(x, y)) > 200 && qGreen(grab.pixel(x, y)) > 200 && qBlue(grab.pixel(x, y)) > 200)
                        return true;
            return false;
        };
        EXPECT_TRUE(lightIn(QRect(60, 86, 1, 10))) << "top of head 0";
        EXPECT_TRUE(lightIn(QRect(420, 265, 1, 10))) << "bottom of head 1";
        EXPECT_TRUE(lightIn(QRect(236, 130, 9, 1))) << "where the heads meet";
        EXPECT_FALSE(lightIn(QRect(100, 150, 40, 40))) << "inside head 0";
        renderer.reset();
    }
    SetMonitorProvider(nullptr);
    SetRendererHostHooks({});
}
