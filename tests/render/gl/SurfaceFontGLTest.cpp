// The surface font on llvmpipe (EGL surfaceless) with the fixture font:
// screen text lights its letter with a darker outline around it, and 3D
// text drawn through the fixed-function effect covers the area its
// letters' boxes give.

#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/fonts/ZRL_SurfaceFont.h"

#include <QImage>
#include "support/WallClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace marlith {
namespace {

// The macro has to expand to a plain string literal, since it is joined to the path at compile
// time.
const QString FixtureFont = QStringLiteral(MARLITH_FIXTURES_DIR "/render/DejaVuSans.ttf");

using TFontWallClock = test::TWallClock;

// Answers both readiness questions with true whatever the state of Device, so Device has to be set
// before the effect manager asks for an effect.
class TFontEffectHost : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<gl::TRenderDevice> Device;
    std::shared_ptr<gl::TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

// Each test starts with a device of its own whose main context is current, calls MakeTarget before
// drawing and Read afterwards. The device is shared, so a test that lends it to a renderer takes
// it back before it ends.
class SurfaceFontGL : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed and Device is null. Target is still nil in that
        // case, so the device is not touched.
        if (!Target.IsNil())
            Device->ReleaseTexture(Target);
    }
    // Binds the new texture as the only colour target, without a depth surface, and clears it.
    // Meant to be called once per test, because TearDown releases just the handle held last. Read
    // takes its size from the Width and Height stored here.
    void MakeTarget(uint32_t W, uint32_t H, D3DCOLOR Clear) {
        gl::TTextureDesc desc;
        desc.Width = W;
        desc.Height = H;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        ASSERT_EQ(Device->CreateTexture(desc, Target), D3D_OK);
        const gl::TSurfaceRef colour{Target, 0, 0};
        ASSERT_EQ(Device->SetRenderTargets(&colour, 1, {}), D3D_OK);
        Device->SetViewport(gl::TViewport{0, 0, W, H, 0, 1});
        Device->Clear(D3DCLEAR_TARGET, Clear, 1.0f, 0);
        Width = W;
        Height = H;
    }
    QImage Read() {
        QImage image(int(Width), int(Height), QImage::Format_ARGB32);
        // The image's own row length is passed as the pitch, so each row lands where QImage looks
        // for it.
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Target, 0, 0}, gl::TRect{0, 0, int32_t(Width), int32_t(Height)},
                                      image.bits(), uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }
    std::shared_ptr<gl::TRenderDevice> Device;
    gl::TTextureHandle Target;
    uint32_t Width = 0, Height = 0;
};

TEST_F(SurfaceFontGL, ScreenTextLightsItsLetterWithADarkerOutline) {
    // The mid-grey ground lies between the two limits tested below, so white letter pixels and
    // dark outline pixels both stand out from it. On black the outline could not be seen.
    MakeTarget(48, 40, 0xFF808080u);
    TZRL_SurfaceFont font(FixtureFont, 16, fsBold, sft2DTexture, 0.1f, 0.001f, false, nullptr);
    ASSERT_EQ(font.InitDeviceObjects(Device, false, QStringLiteral("H")), S_OK);
    ASSERT_EQ(font.DrawText(8, 6, 0xFFFFFFFFu, QStringLiteral("H"), 0), S_OK);
    const QImage image = Read();
    const PZRL_SurfaceFontLetterData h = font.Letters().GetLetterData(u'H');
    ASSERT_NE(h, nullptr);
    // The coordinates are left, top, right and bottom as fractions of the font texture. Multiplied
    // by its size they give the cell in texels: 0.25 to 0.5 of a texture 64 wide is a cell of 16.
    const float* tc = h->F2DLetterTexCoords;
    const int cellW = int((tc[2] - tc[0]) * font.TextureWidth()), cellH = int((tc[3] - tc[1]) * font.TextureHeight());
    int white = 0, dark = 0, outsideChanged = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGreen(image.pixel(x, y));
            const bool inCell = x >= 8 && x < 8 + cellW && y >= 6 && y < 6 + cellH;
            if (!inCell) {
                outsideChanged += g != 0x80;
                continue;
            }
            // Blended edge pixels from 0x60 to 0xF0 count as neither letter nor outline, so
            // smoothing does not disturb the two totals.
            white += g > 0xF0;
            dark += g < 0x60;
        }
    EXPECT_GT(white, 20);       // the stems of the H
    EXPECT_GT(dark, 20);        // the outline around them
    EXPECT_EQ(outsideChanged, 0); // nothing outside the cell
}

TEST_F(SurfaceFontGL, TheRenderersInfoFontWritesTextLines) {
    MakeTarget(160, 60, 0xFF000000u);
    TFontWallClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.SetRenderDevice(Device);
    ASSERT_EQ(renderer.ASCII_TextOut(QStringLiteral("x"), true, 0, 0, 0, 0), E_NOINTERFACE); // no letters yet
    // The text call that was just refused succeeds once this has run.
    renderer.Check_and_Initialize_Helper_Surfaces();
    EXPECT_EQ(renderer.ASCII_TextOut(QStringLiteral("Frame 123\n"), true, 4, 4, 0xFFFFFFFFu, 0), S_OK);
    EXPECT_GT(renderer.InfoStr_TextOutPos.y(), 4 + 8); // moved down by one line
    EXPECT_EQ(renderer.ASCII_TextOut(QStringLiteral("second\n"), true, -1, -1, 0xFFFFFFFFu, 0), S_OK);
    const QImage image = Read();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGreen(image.pixel(x, y)) > 0xC0;
    EXPECT_GT(lit, 60);
    renderer.SetRenderDevice(nullptr);
}

TEST_F(SurfaceFontGL, TextInSpaceCoversItsLettersArea) {
    MakeTarget(128, 128, 0xFF000000u);
    TFontWallClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.SetRenderDevice(Device);
    TFontEffectHost host;
    host.Device = Device;
    TZRL_ShaderRendering_Effect_Manager manager(&host);
    TZRL_ShaderRendering_EffectTechnique* technique = manager.ObjectDrawDefault();
    // Stops here without an effect, because BaseEffect() is dereferenced further down.
    ASSERT_TRUE(technique && technique->GetEffect(true));

    TZRL_SurfaceFont font(FixtureFont, 16, 0, sft3DMesh, 0.1f, 0.001f, false, nullptr);
    font.SetRenderer(&renderer);
    // Both letters have to be in this string: their metrics are read below through GetLetterData
    // without a null check.
    ASSERT_EQ(font.InitDeviceObjects(Device, false, QStringLiteral("AB")), S_OK);
    font.SetScalingType(0); // the whole text is one unit high
    // In front of the identity camera: clip space is the object space.
    D3DMatrixTranslation(renderer.FDeviceWorldMatrix, 0, 0, 0.5f);
    // With identity view and projection w stays 1 and x and y reach clip space unchanged. The
    // shift of 0.5 in z just moves the text into the 0 to 1 depth range.
    D3DMatrixIdentity(renderer.FDeviceViewMatrix);
    D3DMatrixIdentity(renderer.FDeviceProjectionMatrix);
    renderer.FCurrentEffect = technique;

    gl::TRasterizerState raster;
    // Without culling, the winding of the letters' triangles cannot decide whether they show up.
    // Depth testing is off as well, since the target has no depth surface.
    raster.Cull = D3DCULL_NONE;
    Device->SetRasterizerState(raster);
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    Device->SetDepthStencilState(depth);
    Device->SetBlendState({});
    TZRL_ShaderRendering_Effect& fx = *technique->BaseEffect();
    const D3DCOLORVALUE white{1, 1, 1, 1};
    // The calls nest: the colour is set under the lock and before Begin, the text is drawn inside
    // the pass, and EndPass, End and Unlock close in reverse order.
    fx.Lock();
    fx.SetValue(fx.GetParameterByName(QStringLiteral("vAmbientColor")), &white, sizeof white);
    uint32_t passes = 0;
    ASSERT_EQ(fx.Begin(&passes), D3D_OK);
    ASSERT_EQ(fx.BeginPass(0), D3D_OK);
    EXPECT_EQ(font.Render3DText(QStringLiteral("AB"), 0, nullptr, false, 1.0f), S_OK);
    fx.EndPass();
    fx.End();
    fx.Unlock();
    // The manager is declared after the renderer and so is destroyed before it. The renderer's raw
    // pointer to the technique is dropped here so that it does not outlive the manager.
    renderer.FCurrentEffect = nullptr;
    EXPECT_GT(font.LastDraw_NumFaces(), 0u);

    // The letters' boxes in clip space (a single line has no height, so
    // the layout keeps em units).
    const auto& letters = font.Letters();
    const TZRL_GlyphMetricsFloat& a = letters.GetLetterData(u'A')->F3DLetterMeshMetrics;
    const TZRL_GlyphMetricsFloat& b = letters.GetLetterData(u'B')->F3DLetterMeshMetrics;
    // The line is centred on x = 0 by its advance widths. With advances of 0.7 and 0.6, A starts
    // at -0.65 and B at 0.05.
    const float xa = -(a.gmfCellIncX + b.gmfCellIncX) / 2, xb = xa + a.gmfCellIncX;
    const float y = -font.FontBaseLine_Y() * 0.5f;
    // The outer edges come from the black boxes, not the advances, because the space beside a
    // letter lights no pixels.
    const float left = xa + a.gmfptGlyphOrigin.x, right = xb + b.gmfptGlyphOrigin.x + b.gmfBlackBoxX;
    const float top = y + std::max(a.gmfptGlyphOrigin.y, b.gmfptGlyphOrigin.y);
    // The glyph origin is the top of the black box, so the bottom is the origin less the box
    // height: 0.7 with a height of 0.9 reaches down to -0.2.
    const float bottom = y + std::min(a.gmfptGlyphOrigin.y - a.gmfBlackBoxY, b.gmfptGlyphOrigin.y - b.gmfBlackBoxY);
    auto px = [&](float X) { return (X + 1) / 2 * float(Width); };
    // Clip space points up and image rows run down, so y is flipped: on 128 rows, Y = 0.5 falls on
    // row 32 and Y = 0 on row 64.
    auto py = [&](float Y) { return (1 - Y) / 2 * float(Height); };

    const QImage image = Read();
    // The start values lie beyond the image on either side, so the first lit pixel sets all four
    // limits.
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1, lit = 0;
    for (int yy = 0; yy < image.height(); ++yy)
        for (int xx = 0; xx < image.width(); ++xx)
            if (qGreen(image.pixel(xx, yy)) > 0x80) {
                ++lit;
                minX = std::min(minX, xx), maxX = std::max(maxX, xx);
                minY = std::min(minY, yy), maxY = std::max(maxY, yy);
            }
    ASSERT_GT(lit, 200);
    EXPECT_NEAR(minX, px(left), 1.5);
    // maxX is the index of the last lit pixel and its right edge lies one further: a box that ends
    // at 100 lights pixel 99 last.
    EXPECT_NEAR(maxX + 1, px(right), 1.5);
    EXPECT_NEAR(minY, py(top), 1.5);
    EXPECT_NEAR(maxY + 1, py(bottom), 1.5);
    font.DeleteDeviceObjects();
    renderer.SetRenderDevice(nullptr);
}

} // namespace
} // namespace marlith
