// The warp output pass on a real GL device: a 16 x 16 head whose picture is
// red on the left half and blue on the right, drawn through the warp that
// the warp manager loaded, read back from a memory-only swap chain.

#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <QDir>
#include <QImage>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace marlith {
namespace {

class TWallClock final : public TZRLClock {
public:
    int64_t NowMS() override { return ZRLProgramClock().NowMS(); }
    int64_t NowMicroseconds() override { return ZRLProgramClock().NowMicroseconds(); }
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        return ZRLProgramClock().WaitUntil(Cond, Lock, TimeOutMS, Ready);
    }
    void Sleep(int64_t MS) override { ZRLProgramClock().Sleep(MS); }
    void Yield() override { ZRLProgramClock().Yield(); }
};

constexpr D3DCOLOR Red = 0xFFFF0000u, Blue = 0xFF0000FFu, Black = 0xFF000000u;

class WarpOutputGL : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(Path_Warp()).removeRecursively();
        QDir().mkpath(Path_Warp());
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        Global.S.Background_Color = D3DCOLORVALUE{0, 0, 0, 1};
        Renderer = std::make_unique<TZRL_D3D_Renderer>(&Global, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderer_Initialized = true;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        Renderer->FNeedsTo_Initialize = false;
        Renderer->FRenderAPI_IsD3D11 = false;
        Renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
        Renderer->RenderTime_FrameBegin_MS = 100000;
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = params.BackBufferHeight = 16;
        ASSERT_EQ(output->CreateOffscreenSwapChains(1, params), D3D_OK);
        Renderer->SetOutputDevice(output);
        Layout();
        EnablePostProcessing();
        Manager.SetGlobalWarpName(QStringLiteral("Test"));
        Renderer->WarpAndMaskSource = &Source;
        Renderer->EvRenderScene = [this](void*) {
            Device->Clear(D3DCLEAR_TARGET, Red, 1.0f, 0);
            const gl::TRect right{8, 0, 16, 16};
            Device->Clear(D3DCLEAR_TARGET, Blue, 1.0f, 0, &right, 1);
        };
    }
    void TearDown() override {
        if (Renderer) {
            Renderer->WarpAndMaskSource = nullptr;
            Renderer->Actual_Backbuffer.SetToNil(true);
            Renderer->Used_Backbuffer.SetToNil(true);
            Renderer->Warp_ZBufferSurface.SetToNil(false, true);
            Renderer->SetOutputDevice(nullptr);
            Renderer->FRenderer_Initialized = false;
        }
        Renderer.reset();
    }
    void Layout() {
        auto& l = Renderer->FHeadLayout;
        TZRL_Renderer_Viewport vp;
        Renderer_Viewport_SetWidth(vp, 16);
        Renderer_Viewport_SetHeight(vp, 16);
        Renderer_Viewport_SetMaxZ(vp, 1);
        l.Used_Viewports = 1;
        l.FViewPortDev = l.FViewPort = l.FViewPortHeadToBackbuffer = {vp};
        l.FViewPortBackBufferTexture = vp;
        l.FViewPortRectVertexes.assign(1, TZRL_ViewportVertexLineStripRect{});
        l.FViewPortDarknessVertexes.assign(1, TZRL_ViewportVertexTriangleStripRect{});
        l.FViewPortSoftedgeVertexes.assign(1, TZRL_ViewportSoftedgeRects{});
        l.FViewPortSoftedgeMaskAdjusterLinesVertexes.assign(1, TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes{});
    }
    gl::TTextureHandle MakeTexture() {
        gl::TTextureDesc desc;
        desc.Width = desc.Height = 16;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        gl::TTextureHandle t;
        EXPECT_EQ(Device->CreateTexture(desc, t), D3D_OK);
        return t;
    }
    void EnablePostProcessing() {
        const auto entry = [this](TZRL_D3D_Renderer::TDrawBackbuffer_RenderTargetData& D) {
            D.RenderTargetTexture.Texture9 = MakeTexture();
            D.RenderTargetSurface.Surface9 = gl::TSurfaceRef{D.RenderTargetTexture.Texture9, 0, 0};
        };
        Renderer->FBackbuffer_RenderTargetData.resize(1);
        entry(Renderer->FBackbuffer_RenderTargetData[0]);
        entry(Renderer->FBackbuffer_RenderTargetTextureData);
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Width = 16;
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Height = 16;
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Format = D3DFMT_A8R8G8B8;
        Renderer->FBackbuffer_RenderTargetTexture_Enabled = true;
        Renderer->FBackbuffer_PostProcessing_Enabled = true;
    }
    QImage Frame() {
        Renderer->RenderTime_FrameBegin_MS += 40;
        EXPECT_TRUE(Renderer->RenderScene());
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        QImage image(int(chain.Width), int(chain.Height), QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{chain.BackBuffer, 0, 0},
                                      gl::TRect{0, 0, int32_t(chain.Width), int32_t(chain.Height)}, image.bits(),
                                      uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }
    TZRL_WarpConfiguration& Warp() { return *Manager.GetWarpByName(QStringLiteral("Test")); }

    TWallClock Clock;
    TQuovanta_CompleteGlobalDeviceStatus Global;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TZRL_WarpConfiguration_Manager Manager{nullptr};
    TZRL_Multihead_WarpSource Source{Manager};
};

// Each row: how the warp is set up, then the expected picture as four
// columns (x = 1, 6, 9, 14) along the middle row and the corner (1, 1).
TEST_F(WarpOutputGL, TheOutputShowsTheHeadThroughTheWarp) {
    struct Case {
        const char* Name;
        std::function<void(TZRL_WarpConfiguration&)> Setup;
        D3DCOLOR Expected[5];
    };
    const Case cases[] = {
        {"default warp: the picture as it is", [](TZRL_WarpConfiguration&) {}, {Red, Red, Blue, Blue, Red}},
        {"texture corners swapped left and right: mirrored",
         [](TZRL_WarpConfiguration& W) {
             auto& s = W.WarpBezierScreen();
             std::swap(s.TexTopLeft.DestPosition, s.TexTopRight.DestPosition);
             std::swap(s.TexBottomLeft.DestPosition, s.TexBottomRight.DestPosition);
             W.ForceRecalcAll(true);
         },
         {Blue, Blue, Red, Red, Blue}},
        {"half zoom: the picture in the middle half, black around",
         [](TZRL_WarpConfiguration& W) { W.SetWarpView_Zoom(0.5f); },
         {Black, Red, Blue, Black, Black}},
        {"panned right by a quarter: the left quarter is black",
         [](TZRL_WarpConfiguration& W) { W.SetWarpView_PanX(-0.25f); },
         {Black, Red, Red, Blue, Black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Manager.UnloadWarps();
        Source.ForgetWarps();
        QDir(Path_Warp()).removeRecursively();
        QDir().mkpath(Path_Warp());
        Manager.SetGlobalWarpEnabled(false);
        c.Setup(Warp());
        Manager.SetGlobalWarpEnabled(true);
        const QImage s = Frame();
        const int xs[4] = {1, 6, 9, 14};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.pixel(xs[i], 8), c.Expected[i]) << "x " << xs[i];
        EXPECT_EQ(s.pixel(1, 1), c.Expected[4]);
    }
}

TEST_F(WarpOutputGL, TheMeshIsBuiltOnceUntilTheWarpChanges) {
    Manager.SetGlobalWarpEnabled(true);
    TZRL_WarpView* view = Source.GetWarpByName(QStringLiteral("Test"));
    ASSERT_NE(view, nullptr);
    auto* output = static_cast<TZRL_WarpOutputView*>(view);
    Frame();
    Frame();
    const TZRL_WarpRenderMesh* mesh = output->Prepare(0, 0, 16, 16);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Builds, 1);
    EXPECT_EQ(mesh->Vertices.size(), 1681u);
    EXPECT_EQ(mesh->Indices.size(), 3200u * 3);
    Warp().SetGridResolutionX(4);
    mesh = output->Prepare(0, 0, 16, 16);
    EXPECT_EQ(mesh->Builds, 2);
    EXPECT_EQ(mesh->Vertices.size(), 5u * 41);
    // A view change does not rebuild the grid.
    Warp().SetWarpView_Zoom(2);
    EXPECT_EQ(output->Prepare(0, 0, 16, 16)->Builds, 2);
}

} // namespace
} // namespace marlith
