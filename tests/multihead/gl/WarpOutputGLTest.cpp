// The warp output pass on a real GL device: a 16 x 16 head whose picture is
// red on the left half and blue on the right, drawn through the warp that
// the warp manager loaded, read back from a memory-only swap chain. The
// editor views of the warp and of a soft-edge mask drawn by the renderer
// into a 256 x 256 target and read back.

#include "../WarpPickingSupport.h"
#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include "support/WallClock.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace marlith {
namespace {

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

    test::TWallClock Clock;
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

// A head of Width x Height pixels inside a head texture with a frame of
// Offset pixels on every side (as the renderer lays it out for the warp),
// its picture a pattern in which every pixel differs from its neighbours:
// red steps along x, green along y. The frame is white.
class WarpPixelsGL : public WarpOutputGL {
protected:
    void Resize(int Width, int Height, int Offset) {
        Renderer->SetOutputDevice(nullptr);
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = uint32_t(Width);
        params.BackBufferHeight = uint32_t(Height);
        ASSERT_EQ(output->CreateOffscreenSwapChains(1, params), D3D_OK);
        Renderer->SetOutputDevice(output);
        const int tw = Width + 2 * Offset, th = Height + 2 * Offset;
        auto& l = Renderer->FHeadLayout;
        TZRL_Renderer_Viewport head, texture;
        Renderer_Viewport_SetWidth(head, uint32_t(Width));
        Renderer_Viewport_SetHeight(head, uint32_t(Height));
        Renderer_Viewport_SetMaxZ(head, 1);
        Renderer_Viewport_SetWidth(texture, uint32_t(tw));
        Renderer_Viewport_SetHeight(texture, uint32_t(th));
        Renderer_Viewport_SetMaxZ(texture, 1);
        // As the layout lays it: the scene draws the head inside the frame,
        // the head's place on the screen stays at the origin.
        l.FViewPortHeadToBackbuffer = {head};
        Renderer_Viewport_SetX(head, uint32_t(Offset));
        Renderer_Viewport_SetY(head, uint32_t(Offset));
        l.FViewPortDev = l.FViewPort = {head};
        l.FViewPortBackBufferTexture = texture;
        l.ViewportOffsetPixels = Offset;
        const auto entry = [&](TZRL_D3D_Renderer::TDrawBackbuffer_RenderTargetData& D) {
            Device->ReleaseTexture(D.RenderTargetTexture.Texture9);
            gl::TTextureDesc desc;
            desc.Width = uint32_t(tw);
            desc.Height = uint32_t(th);
            desc.Usage = D3DUSAGE_RENDERTARGET;
            gl::TTextureHandle t;
            EXPECT_EQ(Device->CreateTexture(desc, t), D3D_OK);
            D.RenderTargetTexture.Texture9 = t;
            D.RenderTargetSurface.Surface9 = gl::TSurfaceRef{t, 0, 0};
            D.Vertexes.clear();
        };
        entry(Renderer->FBackbuffer_RenderTargetData[0]);
        entry(Renderer->FBackbuffer_RenderTargetTextureData);
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Width = uint32_t(tw);
        Renderer->FBackbuffer_RenderTargetTexture_Desc.Height = uint32_t(th);
        Renderer->EvRenderScene = [this, Width, Height, Offset](void*) {
            const gl::TRect all{0, 0, Width + 2 * Offset, Height + 2 * Offset};
            Device->SetViewport(gl::TViewport{0, 0, uint32_t(all.Right), uint32_t(all.Bottom), 0, 1});
            Device->Clear(D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0, &all, 1);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x) {
                    const gl::TRect pixel{x + Offset, y + Offset, x + Offset + 1, y + Offset + 1};
                    Device->Clear(D3DCLEAR_TARGET, Expected(x, y), 1.0f, 0, &pixel, 1);
                }
        };
    }
    static D3DCOLOR Expected(int X, int Y) {
        return 0xFF000000u | (uint32_t((X * 97) & 0xFF) << 16) | (uint32_t((Y * 59) & 0xFF) << 8) | 0x40u;
    }
};

// Each row: the head's size, the frame around its texture and the grid.
TEST_F(WarpPixelsGL, TheDefaultWarpShowsTheHeadPixelForPixel) {
    struct Case {
        int Width, Height, Offset, GridX, GridY;
    };
    const Case cases[] = {{16, 16, 0, 40, 40}, {16, 16, 1, 40, 40}, {640, 4, 1, 40, 40},
                          {640, 4, 0, 7, 3},   {24, 96, 1, 5, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height << ", frame " << c.Offset << ", grid "
                                          << c.GridX << " x " << c.GridY);
        Manager.UnloadWarps();
        Source.ForgetWarps();
        QDir(Path_Warp()).removeRecursively();
        QDir().mkpath(Path_Warp());
        Resize(c.Width, c.Height, c.Offset);
        Manager.SetGlobalWarpEnabled(false);
        Warp().SetGridResolutionX(c.GridX);
        Warp().SetGridResolutionY(c.GridY);
        Manager.SetGlobalWarpEnabled(true);
        const QImage s = Frame();
        int wrong = 0;
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x) {
                const QRgb got = s.pixel(x, y), want = Expected(x, y);
                if (std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1 ||
                    std::abs(qBlue(got) - qBlue(want)) > 1) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of "
                                      << want;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

// ---- Editor views ---------------------------------------------------------------

// The editor view drawn into a 256 x 256 target of the renderer's device and
// read back; the picture is also written beside the test for a look.
class WarpEditorGL : public WarpOutputGL {
protected:
    void SetUp() override {
        WarpOutputGL::SetUp();
        gl::TTextureDesc desc;
        desc.Width = desc.Height = 256;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        ASSERT_EQ(Device->CreateTexture(desc, Target), D3D_OK);
    }
    void TearDown() override {
        Device->ReleaseTexture(Target);
        WarpOutputGL::TearDown();
    }
    template <class TDraw> QImage Draw(const char* Name, TDraw DrawView) {
        const gl::TSurfaceRef target{Target, 0, 0};
        Device->SetRenderTargets(&target, 1, {});
        Device->SetViewport(gl::TViewport{0, 0, 256, 256, 0, 1});
        Device->Clear(D3DCLEAR_TARGET, Black, 1.0f, 0);
        EXPECT_EQ(DrawView(), S_OK);
        QImage image(256, 256, QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(target, gl::TRect{0, 0, 256, 256}, image.bits(), uint32_t(image.bytesPerLine())),
                  D3D_OK);
        image.save(QStringLiteral("WarpEditorGL_%1.png").arg(QLatin1String(Name)));
        return image;
    }
    QImage DrawWarp(const char* Name) {
        return Draw(Name, [this] { return View().RenderEditor(*Renderer, *Device, 0); });
    }
    TZRL_WarpOutputView& View() { return Source.ViewOf(Warp()); }
    QPoint Pixel(const TD3DVector& P) {
        TD3DVector px{};
        EXPECT_TRUE(ProjectToViewportPixel(P, Warp_EditorMatrices(Warp()).WorldViewProj(),
                                           gl::TViewport{0, 0, 256, 256, 0, 1}, px));
        return QPoint(int(std::floor(px.x)), int(std::floor(px.y)));
    }
    // Pixels of a colour class in a rectangle.
    template <class TIs> static int Count(const QImage& I, const QRect& R, TIs Is) {
        int n = 0;
        for (int y = std::max(R.top(), 0); y <= std::min(R.bottom(), I.height() - 1); ++y)
            for (int x = std::max(R.left(), 0); x <= std::min(R.right(), I.width() - 1); ++x)
                n += Is(QColor(I.pixel(x, y))) ? 1 : 0;
        return n;
    }
    static bool IsWhite(const QColor& C) { return C.red() > 200 && C.green() > 200 && C.blue() > 200; }
    static bool IsGreen(const QColor& C) { return C.green() > 200 && C.red() < 80 && C.blue() < 80; }
    static bool IsLightRed(const QColor& C) { return C.red() > 200 && C.green() > 100 && C.green() < 160; }
    static bool IsOrange(const QColor& C) { return C.red() > 200 && C.green() > 100 && C.green() < 160 && C.blue() < 60; }
    // The width of the run of Is pixels through the row of P.
    template <class TIs> static int RunWidth(const QImage& I, QPoint P, TIs Is) {
        int l = P.x(), r = P.x();
        while (l > 0 && Is(QColor(I.pixel(l - 1, P.y()))))
            --l;
        while (r < I.width() - 1 && Is(QColor(I.pixel(r + 1, P.y()))))
            ++r;
        return Is(QColor(I.pixel(P))) ? r - l + 1 : 0;
    }

    gl::TTextureHandle Target;
};

TEST_F(WarpEditorGL, TheHeadIsShownBentByTheWarpWithGridAndHandles) {
    Manager.SetGlobalWarpEnabled(true);
    TZRL_WarpConfiguration& w = Warp();
    // An inner point that pushes the middle of the picture to the right.
    TZRL_WarpBezierPoint* inner = w.AddAdditionalPointAtCentre();
    inner->DestPosition = {0.65f, 0.5f, 0};
    w.ForceRecalcAll(true);
    Frame(); // the head's picture: red left, blue right
    w.Editor_ContentUpdateRequested = true;
    w.Editor_ScreenBrightness = 1;
    w.Editor_GridBrightness = 0.8f;
    const QImage bent = DrawWarp("bent");

    // The red half reaches past the middle in the middle row, not near the top.
    const QPoint middle = Pixel({0.08f, 0, 0}), top = Pixel({0.08f, 0.45f, 0});
    const QColor m(bent.pixel(middle)), t(bent.pixel(top));
    EXPECT_GT(m.red(), m.blue()) << "pushed right by the inner point";
    EXPECT_GT(t.blue(), t.red()) << "the top edge stays in place";

    // The inner point's destination handle (an upright cross, 16 pixels at
    // scale 1, its arms 14 wide) sits where the editor view projects it.
    w.CalculateWarpPoints();
    const QPoint dest = Pixel(inner->MouseControlVectorDest);
    EXPECT_NEAR(RunWidth(bent, dest, IsWhite), 14, 1);
    // A control vector's round handle at scale 0.75.
    const QPoint cv = Pixel(w.TopLine()->MouseControlVectorNext);
    EXPECT_NEAR(RunWidth(bent, cv, IsWhite), 8, 1);

    // Under the mouse: green; selected and edited: light red.
    inner->MouseOver[wptDestPosition] = true;
    EXPECT_TRUE(IsGreen(QColor(DrawWarp("mouseover").pixel(dest))));
    inner->MouseOver[wptDestPosition] = false;
    w.SetSelected_WarpPoint(inner);
    w.SetEdited_WarpPointType(wptDestPosition);
    EXPECT_TRUE(IsLightRed(QColor(DrawWarp("selected").pixel(dest))));
    // The selected point's anchor box is drawn through the warp: the
    // overlay's blue lines run by its left anchor (seen without content).
    w.Editor_ScreenBrightness = 0;
    w.Editor_GridBrightness = 0;
    const QImage overlay = DrawWarp("overlay");
    const QPoint leftAnchor = Pixel(inner->MouseControlVectorLeftAncor);
    EXPECT_GT(Count(overlay, QRect(leftAnchor - QPoint(3, 40), QSize(7, 80)),
                    [](const QColor& C) { return C.blue() > C.red() + 40 && C.blue() > C.green() + 40; }),
              10);
}

TEST_F(WarpEditorGL, GridOutlineAndSoftedgeSideFollowTheirSettings) {
    TZRL_WarpConfiguration& w = Warp();
    w.Editor_ScreenBrightness = 0; // no content
    const QRect inside(Pixel({-0.4f, 0.4f, 0}), Pixel({-0.1f, 0.1f, 0}));
    auto lit = [](const QColor& C) { return C.red() + C.green() + C.blue() > 30; };

    w.Editor_GridBrightness = 0.8f;
    EXPECT_GT(Count(DrawWarp("grid"), inside, lit), 200);
    w.Editor_GridBrightness = 0;
    const QImage plain = DrawWarp("nogrid");
    EXPECT_EQ(Count(plain, inside, lit), 0) << "no grid at brightness 0";
    EXPECT_EQ(Count(plain, plain.rect(), IsOrange), 0) << "texture corners at their defaults: no outline";

    // A texture corner off its default: the orange texture outline.
    w.WarpBezierScreen().TexTopLeft.DestPosition.x += 0.1f;
    w.ForceRecalcAll(true);
    EXPECT_GT(Count(DrawWarp("texoutline"), QRect(0, 0, 256, 256), IsOrange), 50);
    w.WarpBezierScreen().TexTopLeft.DestPosition.x -= 0.1f;
    w.ForceRecalcAll(true);

    // A soft-edge warp of the left side: that side blue on the white outline.
    w.Editor_Mode = weemSoftedgeWarp_Left;
    const QImage side = DrawWarp("leftside");
    const QPoint left = Pixel({-0.5f, 0.2f, 0}), right = Pixel({0.5f, 0.2f, 0});
    auto blue = [](const QColor& C) { return C.blue() > 200 && C.red() < 120; };
    EXPECT_GT(Count(side, QRect(left - QPoint(1, 1), QSize(3, 3)), blue), 0);
    EXPECT_EQ(Count(side, QRect(right - QPoint(1, 1), QSize(3, 3)), blue), 0);
}

// The editor's preview is drawn from a context of its own (the window's
// thread) between the renderer's frames, which draw with the same 2D
// programs from the renderer's context, and takes the size of its window:
// the outline and the grid are drawn at every size, wide, narrow or tall,
// after any frame, as the handles are. (A context kept its own copy of the
// program's values: a value the renderer's context had set meanwhile to the
// one the preview wanted was skipped as unchanged, and the preview's lines
// were drawn as if textured, black.)
TEST_F(WarpEditorGL, OutlineAndGridShowAtEveryPreviewSizeBetweenTheRenderersFrames) {
    TZRL_WarpConfiguration& w = Warp();
    w.Editor_ScreenBrightness = 0;
    gl::TContextHandle preview;
    ASSERT_EQ(Device->CreateContext(QStringLiteral("Preview"), preview), D3D_OK);
    auto lit = [](const QColor& C) { return C.red() + C.green() + C.blue() > 30; };
    // One frame of the renderer: a picture drawn textured, then its outline.
    auto rendererFrame = [&] {
        EXPECT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        const gl::TSurfaceRef surface{Target, 0, 0};
        Device->SetRenderTargets(&surface, 1, {});
        Device->SetViewport(gl::TViewport{0, 0, 256, 256, 0, 1});
        const TD3DTLVertex quad[4] = {ZRL_ScreenVertex(0, 0, 0, 0, 0xFFFFFFFFu),
                                      ZRL_ScreenVertex(16, 0, 1, 0, 0xFFFFFFFFu),
                                      ZRL_ScreenVertex(0, 16, 0, 1, 0xFFFFFFFFu),
                                      ZRL_ScreenVertex(16, 16, 1, 1, 0xFFFFFFFFu)};
        EXPECT_EQ(Renderer->Draw2DPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 32,
                                              Renderer->FBackbuffer_RenderTargetTextureData.RenderTargetTexture.Texture9),
                  S_OK);
        const TD3DTLVertex line[2] = {ZRL_ScreenVertex(0, 20, 0, 0, 0xFFFFFFFFu),
                                      ZRL_ScreenVertex(16, 20, 0, 0, 0xFFFFFFFFu)};
        EXPECT_EQ(Renderer->Draw2DPrimitiveUP(D3DPT_LINESTRIP, 1, line, 32, {}), S_OK);
    };
    const QSize sizes[] = {{256, 256}, {314, 572}, {345, 572}, {452, 572}, {314, 314}, {200, 700}, {700, 200}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        ASSERT_EQ(Device->MakeCurrent(preview), D3D_OK);
        gl::TTextureDesc desc;
        desc.Width = uint32_t(size.width());
        desc.Height = uint32_t(size.height());
        desc.Usage = D3DUSAGE_RENDERTARGET;
        gl::TTextureHandle target;
        ASSERT_EQ(Device->CreateTexture(desc, target), D3D_OK);
        const gl::TViewport viewport{0, 0, desc.Width, desc.Height, 0, 1};
        auto draw = [&] {
            rendererFrame();
            EXPECT_EQ(Device->MakeCurrent(preview), D3D_OK);
            const gl::TSurfaceRef surface{target, 0, 0};
            Device->SetRenderTargets(&surface, 1, {});
            Device->SetViewport(viewport);
            Device->Clear(D3DCLEAR_TARGET, Black, 1.0f, 0);
            EXPECT_EQ(View().RenderEditor(*Renderer, *Device, 0), S_OK);
            QImage image(size, QImage::Format_ARGB32);
            EXPECT_EQ(Device->ReadSurface(surface, gl::TRect{0, 0, size.width(), size.height()}, image.bits(),
                                          uint32_t(image.bytesPerLine())),
                      D3D_OK);
            return image;
        };
        auto pixel = [&](const TD3DVector& P) {
            TD3DVector px{};
            EXPECT_TRUE(ProjectToViewportPixel(P, Warp_EditorMatrices(w).WorldViewProj(), viewport, px));
            return QPoint(int(std::floor(px.x)), int(std::floor(px.y)));
        };
        // The outline alone: lit in the middle of each side, between the
        // side's handles; the handles too (a corner's).
        w.Editor_GridBrightness = 0;
        const QImage outline = draw();
        for (const TD3DVector& side : {TD3DVector{-0.5f, 0, 0}, TD3DVector{0.5f, 0, 0}, TD3DVector{0, 0.5f, 0},
                                       TD3DVector{0, -0.5f, 0}})
            EXPECT_GT(Count(outline, QRect(pixel(side) - QPoint(1, 1), QSize(3, 3)), lit), 0)
                << "outline at " << side.x << ", " << side.y;
        EXPECT_GT(Count(outline, QRect(pixel({-0.5f, 0.5f, 0}) - QPoint(8, 8), QSize(16, 16)), IsWhite), 20)
            << "the top left corner's handle";
        // With the grid: its lines cross the inside of the screen, about
        // one pixel in eight lit.
        const QRect inside(pixel({-0.4f, 0.4f, 0}), pixel({-0.1f, 0.1f, 0}));
        EXPECT_EQ(Count(outline, inside, lit), 0) << "no grid at brightness 0";
        w.Editor_GridBrightness = 0.8f;
        EXPECT_GT(Count(draw(), inside, lit), inside.width() * inside.height() / 8) << "the grid";
        Device->ReleaseTexture(target);
    }
    ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
    Device->ReleaseContext(preview);
}

// Each handle kind, found by its colour in the read-back where the mouse
// hovers it, dragged 5 pixels on an axis it may move on (keystone X 10
// degrees, editor zoom 2, panned), is drawn under the mouse afterwards.
TEST_F(WarpEditorGL, AHandleIsDrawnWhereItIsPicked) {
    // The middle of the box around the green pixels (the pictures' marks
    // are centred in their 16 pixels).
    auto greenCentre = [](const QImage& I) {
        QRect box;
        for (int j = 0; j < I.height(); ++j)
            for (int i = 0; i < I.width(); ++i)
                if (IsGreen(QColor(I.pixel(i, j))))
                    box |= QRect(i, j, 1, 1);
        return box.isEmpty() ? QPointF(-100, -100) : QRectF(box).center();
    };
    for (const test::TPickCase& c : test::PickCases()) {
        SCOPED_TRACE(c.Name);
        TZRL_WarpConfiguration& w = Warp();
        w.Editor_ScreenBrightness = 0;
        w.Editor_GridBrightness = 0;
        TZRL_WarpBezierPoint* inner = test::SetUpPickingWarp(w);
        // Panned onto the handle, so that it is in the 256 pixels at zoom 2.
        const TD3DVector h = c.Handle(w, *inner);
        w.SetEditorView_PanX(h.x);
        w.SetEditorView_PanY(-h.y);
        const QSize client(256, 256);
        const QPoint from = Pixel(c.Handle(w, *inner)), to = from + c.Move;
        TZRL_EditorMouseInput in;
        in.ClientSize = client;
        in.Pos = from;
        w.ProccessMouseEditing(in, WM_MOUSEMOVE);
        const QPointF hovered = greenCentre(DrawWarp("pick"));
        EXPECT_NEAR(hovered.x(), from.x() + 0.5, 1.0);
        EXPECT_NEAR(hovered.y(), from.y() + 0.5, 1.0);
        test::DragHandle(w, client, from, c.Move);
        const QPointF dragged = greenCentre(DrawWarp("dragged"));
        EXPECT_NEAR(dragged.x(), to.x() + 0.5, 1.0);
        EXPECT_NEAR(dragged.y(), to.y() + 0.5, 1.0);
    }
}

// The overlay's head outline needs the head's viewport and a back-buffer
// texture with a size: a head beyond the list, or an empty texture, draws
// the rest of the view without it.
// The handle pictures hold their device weakly: a device that went (the
// renderer made a new one, or released its own first) is not touched again,
// and the next device gets pictures of its own.
TEST(EditorHandlePicturesGL, ANewDeviceGetsItsOwnPicturesAndTheOldOneIsNotTouched) {
    QString error;
    auto first = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
    ASSERT_TRUE(first) << error.toStdString();
    ASSERT_EQ(first->MakeCurrent(first->MainContext()), D3D_OK);
    TZRL_EditorHandlePictures pictures;
    pictures.Prepare(first);
    EXPECT_FALSE(pictures[hpKreuz1].IsNil());
    first.reset();

    auto second = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
    ASSERT_TRUE(second) << error.toStdString();
    ASSERT_EQ(second->MakeCurrent(second->MainContext()), D3D_OK);
    pictures.Prepare(second);
    for (int k = 0; k < hpCount; ++k)
        EXPECT_FALSE(pictures[TZRL_EditorHandlePicture(k)].IsNil()) << k;
    second.reset();
    pictures.Release(); // the second device went too: only forgotten
    EXPECT_TRUE(pictures[hpKreuz1].IsNil());
}

TEST_F(WarpEditorGL, AHeadWithoutViewportOrTextureSizeHasNoOutline) {
    TZRL_WarpConfiguration& w = Warp();
    w.Editor_ScreenBrightness = 0;
    w.Editor_GridBrightness = 0;
    // The outline's left side lies half a texel inside the unit screen's,
    // between the corner and control-vector handles of that side.
    auto lit = [](const QColor& C) { return C.red() > 100 && C.red() == C.blue(); };
    const QPoint top = Pixel({-0.5f + 0.5f / 16, 0.15f, 0}), bottom = Pixel({-0.5f + 0.5f / 16, -0.15f, 0});
    const QRect side(QPoint(top.x() - 1, top.y()), QPoint(bottom.x() + 1, bottom.y()));
    EXPECT_GT(Count(DrawWarp("outline"), side, lit), 20) << "head 0's viewport outline";
    EXPECT_EQ(Count(Draw("head7", [&] { return View().RenderEditor(*Renderer, *Device, 7); }), side, lit), 0);
    Renderer->FHeadLayout.FViewPortBackBufferTexture = TZRL_Renderer_Viewport{};
    EXPECT_EQ(Count(DrawWarp("notexture"), side, lit), 0);
}

TEST_F(WarpEditorGL, TheMaskCurveLiesOnItsProjectedPoints) {
    QDir().mkpath(Path_SoftedgeMask());
    TZRL_SoftedgeMaskConfiguration mask(nullptr, Path_SoftedgeMask() + QStringLiteral("/Editor.KTR_Softedge_mask"));
    TZRL_EditorHandlePictures pictures;
    const QImage image =
        Draw("mask", [&] { return ZRL_SoftedgeMask_RenderEditor(mask, pictures, *Renderer, *Device); });
    const TD3DMatrix m = ZRL_EditorOnlyMatrices(false, 1, 0, 0).WorldViewProj();
    for (float f = 0.2f; f < 0.85f; f += 0.1f) {
        TD3DVector px{};
        ASSERT_TRUE(ProjectToViewportPixel(mask.CalcSoftedgeMaskVertexFor(f), m, gl::TViewport{0, 0, 256, 256, 0, 1},
                                           px));
        const QPoint p(int(std::floor(px.x)), int(std::floor(px.y)));
        EXPECT_GT(Count(image, QRect(p - QPoint(1, 1), QSize(3, 3)),
                        [](const QColor& C) { return C.red() > 100 && C.green() > 100 && C.blue() > 100; }),
                  0)
            << "factor " << f;
    }
}

} // namespace
} // namespace marlith
