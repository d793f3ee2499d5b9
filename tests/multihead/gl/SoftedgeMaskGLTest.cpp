// A soft-edge mask's blend texture drawn over a white head by the renderer's
// soft-edge pass, read back from a memory-only 16 x 16 swap chain and
// compared with the picture the mask's curve gives.

#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include "support/WallClock.h"

#include <QDir>
#include <QImage>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace marlith {
namespace {

// The left edge of the head takes the texture of one mask.
class TOneMask final : public TZRL_WarpAndMaskSource {
public:
    // No head is warped, so the mask is the only thing that can change the picture.
    bool WarpEnabledForHead(int32_t) override { return false; }
    TZRL_WarpView* GetWarpByName(const QString&) override { return nullptr; }
    gl::TTextureHandle GetSoftedgeMaskTexture(int32_t, TZRL_ViewportSoftedgeArea Area) override {
        // The other three edges, and a source without mask or renderer, get an empty handle. The
        // mask makes its texture for the renderer it is given.
        return Area == vsaLeft && Mask && Renderer ? Mask->SoftedgeMaskTexture(*Renderer) : gl::TTextureHandle{};
    }
    TZRL_SoftedgeMaskConfiguration* Mask = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
};

TD3DTLVertex Corner(float X, float Y, float U, float V) {
    TD3DTLVertex v{};
    v.sx = X;
    v.sy = Y;
    // The same value at all four corners, so the texture runs evenly over the rectangle, without
    // perspective.
    v.rhw = 0.5f;
    v.diffuse = 0xFFFFFFFFu;
    v.tu = U;
    v.tv = V;
    return v;
}

class SoftedgeMaskGL : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(Path_SoftedgeMask());
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        // OpenGL calls need a current context, so this comes before the renderer and the swap
        // chain are set up.
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        Global.S.Background_Color = D3DCOLORVALUE{0, 0, 0, 1};
        Renderer = std::make_unique<TZRL_D3D_Renderer>(&Global, &Clock);
        Renderer->SetRenderDevice(Device);
        // The fixture sets the renderer's state field by field, as it would be once running, down
        // to the finished head layout and preset below.
        Renderer->FRenderer_Initialized = true;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        Renderer->FNeedsTo_Initialize = false;
        Renderer->FRenderAPI_IsD3D11 = false;
        Renderer->RenderTime_FrameBegin_MS = 100000;
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        // Screen and Reference count on these 16 x 16 pixels, as do the viewport and the corners
        // below.
        params.BackBufferWidth = params.BackBufferHeight = 16;
        ASSERT_EQ(output->CreateOffscreenSwapChains(1, params), D3D_OK);
        Renderer->SetOutputDevice(output);
        Source.Renderer = Renderer.get();
        // Source and Renderer point to each other, and Source is destroyed before Renderer by
        // member order. TearDown therefore resets Renderer while Source still exists.
        Renderer->WarpAndMaskSource = &Source;
        // The scene is nothing but white, so any darkening in the picture comes from the mask.
        Renderer->EvRenderScene = [this](void*) { Device->Clear(D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0); };

        // One head over the whole back buffer; its left edge is the whole
        // head, with the mask's rows running down it.
        auto& l = Renderer->FHeadLayout;
        TZRL_Renderer_Viewport vp;
        Renderer_Viewport_SetWidth(vp, 16);
        Renderer_Viewport_SetHeight(vp, 16);
        Renderer_Viewport_SetMaxZ(vp, 1);
        l.Used_Viewports = 1;
        // All viewports are the same rectangle, so a head pixel lands on the back buffer pixel
        // with the same coordinates.
        l.FViewPortDev = l.FViewPort = l.FViewPortHeadToBackbuffer = {vp};
        l.FViewPortBackBufferTexture = vp;
        // Each list needs one entry for the one head; apart from the left soft edge they stay at
        // their default values.
        l.FViewPortRectVertexes.assign(1, TZRL_ViewportVertexLineStripRect{});
        l.FViewPortDarknessVertexes.assign(1, TZRL_ViewportVertexTriangleStripRect{});
        l.FViewPortSoftedgeVertexes.assign(1, TZRL_ViewportSoftedgeRects{});
        auto& left = l.FViewPortSoftedgeVertexes[0].V[vsaLeft];
        // Strip order: top left, top right, bottom left, bottom right. The texture's v runs from 0
        // at the top to 1 at the bottom, which is the direction Reference follows.
        left[0] = Corner(0, 0, 0, 0);
        left[1] = Corner(16, 0, 1, 0);
        left[2] = Corner(0, 16, 0, 1);
        left[3] = Corner(16, 16, 1, 1);
        l.FViewPortSoftedgeMaskAdjusterLinesVertexes.assign(1, TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes{});

        Renderer->FUseMultiheadMode = true;
        Renderer->FWindowedMultihead = true;
        Renderer->FShowMultiheadBordersInWindowedMode = false;
        Renderer->FRenderedPreset.FNumHeads = 1;
        Renderer->FRenderedPreset.FDrawSoftedgeMasks = true;
        Renderer->FRenderedPreset.Heads.assign(1, TZRL_RenderedPresetHead{});
        Renderer->FRenderedPreset.Heads[0].ActuallyUsingSoftedgeArea[vsaLeft] = true;
        Renderer->FRenderedPresetValid = true;
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // renderer yet.
        if (Renderer) {
            // The back buffers are let go before the output device is detached, and both before
            // the renderer is destroyed.
            Renderer->Actual_Backbuffer.SetToNil(true);
            Renderer->Used_Backbuffer.SetToNil(true);
            Renderer->SetOutputDevice(nullptr);
            Renderer->FRenderer_Initialized = false;
        }
        Renderer.reset();
    }
    QImage Screen() {
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        QImage image(int(chain.Width), int(chain.Height), QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{chain.BackBuffer, 0, 0},
                                      gl::TRect{0, 0, int32_t(chain.Width), int32_t(chain.Height)}, image.bits(),
                                      uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }
    // The head as the mask's texels say it must look: white darkened by
    // each channel's mask value at the middle of every pixel row.
    static QImage Reference(TZRL_SoftedgeMaskConfiguration& Mask) {
        // The texels lie in 1024 rows of two; only the first of each row is read, so every column
        // of the picture is the same.
        const std::vector<uint32_t> texels = Mask.SoftedgeMaskTexels();
        QImage image(16, 16, QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y) {
            // The middle of a pixel row in texel rows, counted from texel centres as linear
            // filtering does. For y = 0 this is 0.5 / 16 * 1024 - 0.5 = 31.5: half of row 31 and
            // half of row 32.
            const double row = (y + 0.5) / 16.0 * 1024.0 - 0.5;
            const int r0 = int(std::floor(row));
            const double f = row - r0;
            const auto channel = [&](int Shift) {
                const double a = (texels[size_t(r0 * 2)] >> Shift) & 0xFF;
                // The clamp keeps the index inside the last row; with 16 pixel rows the largest
                // one needed is 992.
                const double b = (texels[size_t(std::min(r0 + 1, 1023) * 2)] >> Shift) & 0xFF;
                // The mask value is taken away from white: 0 leaves 255, and 255 gives black.
                return int(std::lround(255.0 - (a + (b - a) * f)));
            };
            for (int x = 0; x < 16; ++x)
                image.setPixel(x, y, qRgb(channel(16), channel(8), channel(0)));
        }
        return image;
    }

    test::TWallClock Clock;
    TQuovanta_CompleteGlobalDeviceStatus Global;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TOneMask Source;
};

TEST_F(SoftedgeMaskGL, MaskedHeadMatchesTheCurvesPicture) {
    TZRL_SoftedgeMaskConfiguration ramp(nullptr, QStringLiteral("GLRamp"));
    TZRL_SoftedgeMaskConfiguration channels(nullptr, QStringLiteral("GLChannels"));
    // Red stays, green falls half way, blue follows the ramp.
    channels.SetSoftedgeMaskEditorMode(smemR);
    // EndPoint answers for the channel chosen last, so the mode has to be set before each change.
    channels.EndPoint()->DestPosition.y = -0.5f;
    channels.SetSoftedgeMaskEditorMode(smemG);
    channels.EndPoint()->DestPosition.y = 0.0f;
    // Blue is chosen but not changed, so it keeps the default curve, the same as in the first
    // mask.
    channels.SetSoftedgeMaskEditorMode(smemB);
    for (TZRL_SoftedgeMaskConfiguration* mask : {&ramp, &channels}) {
        SCOPED_TRACE(mask->Name().toStdString());
        Source.Mask = mask;
        // Moves the frame time on, so that the second mask is not drawn at the time of the first.
        Renderer->RenderTime_FrameBegin_MS += 40;
        ASSERT_TRUE(Renderer->RenderScene());
        const QImage shown = Screen();
        const QImage expected = Reference(*mask);
        for (int y = 0; y < 16; ++y)
            for (int x : {0, 7, 15}) {
                const QRgb s = shown.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                // Two steps of 255 are allowed for rounding in the filtering and blending.
                EXPECT_NEAR(qRed(s), qRed(e), 2) << x << "," << y;
                EXPECT_NEAR(qGreen(s), qGreen(e), 2) << x << "," << y;
                EXPECT_NEAR(qBlue(s), qBlue(e), 2) << x << "," << y;
            }
        // Inner side kept, outer side darkened.
        EXPECT_GT(qBlue(shown.pixel(8, 0)), 240);
        EXPECT_LT(qBlue(shown.pixel(8, 15)), 15);
        // Released while the renderer and its device still exist, and before the next mask is
        // drawn.
        mask->ReleaseSoftedgeMaskTexture();
    }
}

} // namespace
} // namespace marlith
