// The renderer's 2D drawing on a real GL device: an outline and the logo
// land on the pixels they name, with no half-pixel shift.

#include "../../support/PictureCompare.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include "support/WallClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

namespace marlith {
namespace {

using T2DWallClock = test::TWallClock;

// Each test works on a GL device and renderer of its own. The usual path is MakeTarget, which
// creates, binds and clears a render target, then drawing through the renderer, then Read, which
// copies the target back for pixel checks. Target, Width and Height are the state the two helpers
// share, so Read needs a successful MakeTarget before it. A test that makes its own textures
// leaves Target nil, and TearDown then has nothing to release on the device.
class Renderer2DGL : public ::testing::Test {
protected:
    // When no device can be made, the assertion ends SetUp and gtest skips the test body but still
    // runs TearDown. TearDown therefore has to cope with a null Device, which it does because
    // Target is still nil then.
    void SetUp() override {
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderAPI_IsD3D11 = false;
    }
    void TearDown() override {
        if (!Target.IsNil())
            Device->ReleaseTexture(Target);
        Renderer.reset();
    }
    // Call it once per test: Target holds a single handle, and TearDown releases just that one.
    // Width and Height are set last, so they describe a target that was really created and bound.
    void MakeTarget(uint32_t W, uint32_t H) {
        gl::TTextureDesc desc;
        desc.Width = W;
        desc.Height = H;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        ASSERT_EQ(Device->CreateTexture(desc, Target), D3D_OK);
        const gl::TSurfaceRef colour{Target, 0, 0};
        ASSERT_EQ(Device->SetRenderTargets(&colour, 1, {}), D3D_OK);
        Device->SetViewport(gl::TViewport{0, 0, W, H, 0, 1});
        Device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Width = W;
        Height = H;
    }
    QImage Read() {
        // The image uses QImage's 32-bit 0xAARRGGBB layout, so its pixels compare directly with
        // D3DCOLOR constants. The result of the read is checked with EXPECT because gtest's ASSERT
        // can't be used in a function that returns a value.
        QImage image(static_cast<int>(Width), static_cast<int>(Height), QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Target, 0, 0},
                                      gl::TRect{0, 0, static_cast<int32_t>(Width), static_cast<int32_t>(Height)},
                                      image.bits(), static_cast<uint32_t>(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }

    // The renderer is given the address of the clock. Members are destroyed in reverse order, so
    // declaring the clock first keeps that address valid until the renderer is gone.
    T2DWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    gl::TTextureHandle Target;
    uint32_t Width = 0, Height = 0;
};

TEST_F(Renderer2DGL, OutlineLightsExactlyItsPixels) {
    MakeTarget(64, 48);
    Renderer->FHeadLayout.FViewPortRectVertexes.assign(1, TZRL_ViewportVertexLineStripRect{});
    // Left 10 and width 20 make 29 the last column (10 + 20 - 1); top 10 and height 15 make 24 the
    // last row (10 + 15 - 1).
    ZRL_OutlineVertexes(10, 10, 20, 15, 1, Renderer->FHeadLayout.FViewPortRectVertexes[0]);
    Renderer->FCurrentViewport_Index = 0;
    Renderer->DrawViewPortRect(0, 0);
    const QImage image = Read();
    struct TPixel {
        int X, Y;
        bool Lit;
    };
    // The outline runs over columns 10 and 29 and rows 10 and 24.
    const TPixel pixels[] = {{10, 10, true},  {29, 10, true},  {10, 24, true}, {29, 24, true}, {20, 10, true},
                             {20, 24, true},  {10, 17, true},  {29, 17, true}, {9, 17, false}, {30, 17, false},
                             {20, 9, false},  {20, 25, false}, {20, 11, false}, {11, 17, false}};
    // Besides the line itself the probes take its direct neighbours outside (columns 9 and 30,
    // rows 9 and 25) and inside (column 11, row 11), where a displaced outline would show.
    for (const auto& p : pixels)
        EXPECT_EQ(qRed(image.pixel(p.X, p.Y)) > 128, p.Lit) << p.X << "," << p.Y;

    // A fill of white factor 0.5 and alpha 0.25 over black: grey 128.
    Device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The expected 128 is 0.5 x 255 = 127.5 rounded, so alpha must not scale the colour;
    // multiplied by 0.25 as well it would be about 32. The three probes lie off the outline.
    Renderer->DrawViewPortRect(0.5f, 0.25f);
    const QImage filled = Read();
    for (const auto& p : {QPoint(0, 0), QPoint(63, 47), QPoint(20, 20)})
        EXPECT_NEAR(qGreen(filled.pixel(p)), 128, 1) << p.x() << "," << p.y();
}

TEST_F(Renderer2DGL, FillColourAndLogoLandOnTheirPixels) {
    MakeTarget(320, 300);
    Renderer->Check_and_Initialize_Helper_Surfaces();
    ASSERT_FALSE(Renderer->LogoBitmap.isNull());
    ASSERT_FALSE(Renderer->Logo_Texture.IsNil());
    TZRL_Renderer_Viewport head;
    Renderer_Viewport_SetWidth(head, 320);
    Renderer_Viewport_SetHeight(head, 300);
    Renderer->FHeadLayout.FViewPort.assign(1, head);
    Renderer->FCurrentViewport_Index = 0;
    // The head's size and the current index have to be in place before this call. Across, the logo
    // is centred: (320 - 256) / 2 = 32. Down, centring would give 22, but the expected top is 39,
    // which leaves 300 - 295 = 5 rows below the logo.
    Renderer->UpdateLogoVertexes();
    EXPECT_EQ(Renderer->Logo_DestRect, (gl::TRect{32, 39, 288, 295}));
    Renderer->DrawLogoInfos();
    const QImage image = Read();
    // The logo over black is its colours multiplied by its alpha.
    QImage expected(256, 256, QImage::Format_ARGB32);
    expected.fill(0xFF000000u);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb l = Renderer->LogoBitmap.pixel(x, y);
            expected.setPixel(x, y, qRgb(qRed(l), qGreen(l), qBlue(l)));
        }
    QString report;
    // Cutting the image at the logo's corner (32, 39) puts both pictures in the same coordinates,
    // so a shifted logo shows up as a difference.
    EXPECT_TRUE(test::PicturesMatch(image.copy(32, 39, 256, 256), expected, QStringLiteral("renderer_logo"), &report))
        << report.toStdString();
    // Nothing outside the logo rectangle.
    EXPECT_EQ(image.pixel(31, 100), 0xFF000000u);
    // Row 38 and, above, column 31 lie directly next to the logo, so a spill of a single pixel
    // upwards or to the left is seen.
    EXPECT_EQ(image.pixel(100, 38), 0xFF000000u);
}

// Depths cleared into the two halves of a depth buffer come back from the
// depth texture when it is sampled.
TEST_F(Renderer2DGL, SampledDepthTextureReturnsTheDepths) {
    MakeTarget(64, 32);
    gl::TTextureDesc depthDesc;
    depthDesc.Width = 64;
    depthDesc.Height = 32;
    depthDesc.Format = D3DFMT_D24S8;
    depthDesc.Usage = D3DUSAGE_DEPTHSTENCIL;
    gl::TTextureHandle depth;
    ASSERT_EQ(Device->CreateTexture(depthDesc, depth), D3D_OK);
    TZRL_Renderer_Surface colour;
    // The extra reference is for the surface wrapper, which is set to nil at the end of the test.
    // The fixture's own reference stays for TearDown to release.
    Device->AddRefTexture(Target);
    colour.Surface9 = gl::TSurfaceRef{Target, 0, 0};
    TZRL_Renderer_DepthStencilSurface depthSurface;
    depthSurface.Surface9 = gl::TSurfaceRef{depth, 0, 0};
    // The clears below act on the bound buffers, so the depth buffer has to be bound before them.
    ASSERT_EQ(Renderer->SetRendertargetAndDepthStencilBuffer(colour, &depthSurface, QStringLiteral("test")), D3D_OK);
    const gl::TRect left{0, 0, 32, 32}, right{32, 0, 64, 32};
    Device->Clear(D3DCLEAR_ZBUFFER, 0, 0.25f, 0, &left, 1);
    Device->Clear(D3DCLEAR_ZBUFFER, 0, 0.75f, 0, &right, 1);
    Renderer->FFormats.DepthTextures = {D3DFMT_D24S8};
    TZRLDepthTextureHackObject& depthTexture = Renderer->DepthTexture();
    // Stage -1 copies without binding; the bound depth buffer is the source.
    ASSERT_EQ(depthTexture.GetSetDepthTexture(-1, nullptr), D3D_OK);
    const gl::TTextureHandle made = depthTexture.m_pTexture;
    ASSERT_FALSE(made.IsNil());
    ASSERT_EQ(depthTexture.GetSetDepthTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(depthTexture.m_pTexture, made) << "the same depth buffer keeps its texture";

    // Draw the depth texture over the colour target without a depth buffer.
    TZRL_Renderer_Surface plain;
    Device->AddRefTexture(Target);
    plain.Surface9 = gl::TSurfaceRef{Target, 0, 0};
    ASSERT_EQ(Renderer->SetRendertargetAndDepthStencilBuffer(plain, nullptr, QStringLiteral("test")), D3D_OK);
    Device->SetViewport(gl::TViewport{0, 0, 64, 32, 0, 1});
    Renderer->F2DStage0Texture = depthTexture.m_pTexture;
    ASSERT_EQ(Renderer->DrawFullTextureRect(), D3D_OK);
    const QImage image = Read();
    // Depth comes back as brightness: 0.25 x 255 = 63.75 and 0.75 x 255 = 191.25. Columns 10 and
    // 50 lie well away from the seam at column 32.
    EXPECT_NEAR(qRed(image.pixel(10, 16)), 64, 2);
    EXPECT_NEAR(qRed(image.pixel(50, 16)), 191, 2);
    // The 2D texture slot is emptied before the depth texture is unloaded, so the renderer doesn't
    // keep naming a texture that is gone.
    Renderer->F2DStage0Texture = {};
    depthTexture.Unload();
    EXPECT_TRUE(depthTexture.m_pTexture.IsNil());
    colour.SetToNil(true);
    plain.SetToNil(true);
    depthSurface.SetToNil(false, true);
    Device->ReleaseTexture(depth);
}

// A capture of a cleared head texture returns its colour over the whole
// captured picture, scaled from the texture's picture rectangle only, through
// the render-target path or the read-back path as the formats ask, and makes
// its copy surface once for two captures.
TEST_F(Renderer2DGL, CaptureOfAHeadTextureReturnsItsColour) {
    // This output device gets no swap chains, so the head entry filled in below is the one place a
    // capture can read from. The two flags after it are set by hand because the test runs no
    // initialisation of the renderer.
    Renderer->SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
    Renderer->FRenderer_Initialized = true;
    Renderer->FNeedsTo_Initialize = false;
    struct TCase {
        D3DFORMAT Source, Asked;
        bool RenderTargetPath;
        uint32_t Expected;
    };
    // Expected is the 32-bit word as it lies in memory on a little-endian machine. The clear
    // colour has alpha 0x80, which survives in the first row and reads as 0xFF from the formats
    // without alpha. The YUY2 word holds the bytes 5F 9E 5F 67: Y 95, U 158, Y 95, V 103.
    const TCase cases[] = {
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, true, 0x80336699u},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false, 0xFF336699u},
        {D3DFMT_X8R8G8B8, D3DFMT_YUY2, false, 0x675F9E5Fu}, // Y U Y V
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(D3DFormatToStr(c.Asked).toStdString());
        gl::TTextureDesc desc;
        desc.Width = 64;
        desc.Height = 32;
        desc.Format = c.Source;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        gl::TTextureHandle head;
        ASSERT_EQ(Device->CreateTexture(desc, head), D3D_OK);
        const gl::TSurfaceRef surface{head, 0, 0};
        Device->SetRenderTargets(&surface, 1, {});
        Device->SetViewport(gl::TViewport{0, 0, 64, 32, 0, 1});
        Device->Clear(D3DCLEAR_TARGET, 0x80336699u, 1.0f, 0);
        // The picture takes the left 48 columns of the texture; the rest
        // is black and stays out of the capture.
        ASSERT_EQ(Device->ClearSurfaceRect(surface, gl::TRect{48, 0, 64, 32}), D3D_OK);
        Renderer->FBackbuffer_RenderTargetData.resize(1);
        // The entry borrows the surface without a reference of its own, so the entries are cleared
        // before the texture is released at the end of the round.
        Renderer->FBackbuffer_RenderTargetData[0].RenderTargetSurface.Surface9 = surface;
        // The 48 x 32 picture shrinks to 32 x 16, 1.5 texels to a column. Were all 64 columns
        // read, each capture column would take 2 texels, columns 24 to 31 would be black, and the
        // probe at column 30 would fail.
        Renderer->FHeadLayout.FBackBufferTextureTargetRect = gl::TRect{0, 0, 48, 32};

        TZRL_D3D_Renderer::TZRL_CaptureImage image;
        ASSERT_TRUE(Renderer->GetCurrentRenderTargetData(image, QSize(32, 16), c.Asked, true, false, false));
        const gl::TSurfaceRef copy = Renderer->CurrentRenderTargetSysMemCopySurface;
        EXPECT_EQ(Renderer->CurrentRenderTargetSysMemCopySurface_Desc.Usage != 0, c.RenderTargetPath);
        ASSERT_EQ(image.Width, 32u);
        const int bytesPerPixel = c.Asked == D3DFMT_YUY2 ? 2 : 4;
        // Both columns are even because two YUY2 pixels share one 4-byte group: at 2 bytes per
        // pixel, column 30 starts at byte 60 and the read ends with the row's 64 bytes.
        for (const QPoint at : {QPoint(6, 5), QPoint(30, 15)}) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, image.Data.data() + at.y() * image.Pitch + at.x() * bytesPerPixel, 4);
            EXPECT_EQ(pixel, c.Expected) << "at " << at.x() << ", " << at.y();
        }
        ASSERT_TRUE(Renderer->GetCurrentRenderTargetData(image, QSize(32, 16), c.Asked, true, false, false));
        EXPECT_EQ(Renderer->CurrentRenderTargetSysMemCopySurface, copy) << "the copy surface is made once";
        Renderer->FBackbuffer_RenderTargetData.clear();
        Device->ReleaseTexture(head);
    }
    // No head texture and no swap chain: nothing to read.
    TZRL_D3D_Renderer::TZRL_CaptureImage none;
    EXPECT_FALSE(Renderer->GetCurrentRenderTargetData(none, QSize(8, 8), D3DFMT_A8R8G8B8, true, true, true));
    // The failed capture leaves no copy surface behind, although the last row of the table had
    // made one.
    EXPECT_TRUE(Renderer->CurrentRenderTargetSysMemCopySurface.IsNil());
}

} // namespace
} // namespace marlith
