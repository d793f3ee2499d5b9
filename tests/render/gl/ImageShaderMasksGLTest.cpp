// The shader masks of an image object drawn through its own effect, made by
// a full load on a real GL device: a cube map from one picture laid out as
// a 4:3 cross or a 6:1 strip gets each face from its square of the picture;
// a picture of another shape gets no cube map while the masks after it are
// made and the load succeeds; a render-target mask waits for its clear.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_ShaderMasks.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/PictureObjects.h"
#include "support/WallClock.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace marlith;
using namespace marlith::test;

namespace {

// The shader never samples a mask: it returns the texture coordinates as colour. The tests
// therefore read the mask textures back from the device instead of judging a drawn image. The
// technique name must stay in step with the "OnePass" strings in SetUp and Load.
const char* OnePassEffect = R"(float4x4 matWorldViewProj;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 PS(float2 Tex : TEXCOORD0) : COLOR0 { return float4(Tex, 0, 1); }
technique OnePass {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
}
)";

// Every pixel of the picture its own colour.
QRgb PixelAt(int X, int Y) { return qRgb(X & 255, Y & 255, ((X >> 8) << 4) | (Y >> 8)); }

// Fixture that owns a GL device, a renderer and one drawer whose screen image each test loads.
// Tests build pictures with Bitmap, wrap them with Mask, pass them to Load and then inspect the
// textures held by Image().
class ImageShaderMasksGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = LoaderTestRenderer(Clock, Device);
        Renderer->FShaderRendering_Effect_Manager = MakeRendererEffectManager(Renderer.get());
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), 9, &ObjectStatus, &SceneStatus);
        EffectFile = Dir.path() + QStringLiteral("/onepass.fx");
        QFile f(EffectFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OnePassEffect);
        // Closing flushes the text to disk, which has to happen before the effect manager opens
        // the file by its path.
        f.close();
        // The technique is fetched here so that a shader which does not compile stops the test
        // with the compiler's message, rather than showing up later as an unexplained failed load.
        auto* t = RendererEffectManager(Renderer.get())->GetEffectTechnique(EffectFile, QStringLiteral("OnePass"), 0, true);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->BaseEffect()->EffectResult(), D3D_OK) << t->BaseEffect()->EffectErrorMessage().toStdString();
        Picture = Bitmap(96, 48, Pattern);
    }
    void TearDown() override {
        // The drawer was built with a raw pointer to the renderer, so it goes first.
        Drawer.reset();
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the renderer may
        // not exist yet.
        if (Renderer) {
            // The wait comes while the renderer and its release thread still exist; the effect
            // manager and the renderer are destroyed after it.
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FShaderRendering_Effect_Manager.reset();
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
    }
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }

    // A picture of W x H with the pixel pattern, as an image source.
    std::unique_ptr<TZRL_Bitmap> Bitmap(int W, int H, QImage& Keep) {
        // Keep hands the caller the exact source pixels to compare with later. The pattern is
        // unique up to 4096 x 4096: pixel (600, 300) gets red 600 & 255 = 88, green 300 & 255 = 44
        // and blue (2 << 4) | 1 = 33, so a face cut from the wrong place shows.
        Keep = QImage(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Keep.setPixel(x, y, PixelAt(x, y));
        const QString file = Dir.path() + QStringLiteral("/picture%1x%2.png").arg(W).arg(H);
        // PNG is lossless, so the loaded picture can be compared exactly. EXPECT is used because
        // ASSERT only compiles in functions returning void.
        EXPECT_TRUE(Keep.save(file, "PNG"));
        TZRL_BitmapProperties props;
        props.RGBFileName = file;
        auto bitmap = std::make_unique<TZRL_Bitmap>();
        bitmap->AssignImage(props);
        EXPECT_TRUE(bitmap->Ready());
        return bitmap;
    }
    static TZRL_ShaderMaskData Mask(TZRL_Bitmap* Image, bool Cube) {
        TZRL_ShaderMaskData m;
        // Only the raw pointer is stored, so the caller keeps the bitmap alive for as long as the
        // image object may use it.
        m.Image = Image;
        m.ImageMipmapCount = 1;
        m.Cubemap = Cube;
        return m;
    }
    // Loads the image object with the small fixture picture as its own content and the given masks
    // beside it. Calling it again reuses the same object with new values.
    bool Load(const std::vector<TZRL_ShaderMaskData>& Masks) {
        TZRL_D3D_ImageValues v = test::StillPictureValues(Picture.get(), 128, 1);
        v.ShaderRendering = true;
        v.ShaderFile = EffectFile;
        v.ShaderTechniqueToUse = QStringLiteral("OnePass");
        v.ShaderMasks = Masks;
        Image().SetNext_Values(v);
        bool result = false;
        // The lambda writes to a local by reference and the value is returned straight after, so
        // this relies on RunOnLoaderThread finishing the work before it returns.
        RunOnLoaderThread(Device, [&] { result = Image().LoadObject(); });
        return result;
    }
    // Face F of a cube map read back.
    QImage Face(gl::TTextureHandle Cube, uint32_t F, int Edge) {
        QImage face(Edge, Edge, QImage::Format_ARGB32);
        RunOnLoaderThread(Device, [&] {
            EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Cube, 0, F}, gl::TRect{0, 0, Edge, Edge}, face.bits(),
                                          uint32_t(face.bytesPerLine())),
                      D3D_OK);
        });
        return face;
    }

    // Members are destroyed in reverse order, so the directory goes last, after everything that
    // may use files in it.
    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    // The drawer keeps the addresses of both status objects, so they are declared before it and
    // outlive it.
    TQuovanta_CompleteObjectDeviceStatus ObjectStatus;
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
    QImage Pattern;
    std::unique_ptr<TZRL_Bitmap> Picture;
    QString EffectFile;
};

// Pure arithmetic, so no fixture or device is needed. A cross is 4 x 3 squares: 1200 / 4 = 900 / 3
// = 300, with +X in column 2 and -Z in column 3 of row 1. A strip is six squares: 3072 / 6 = 512,
// and 3075 / 6 is also 512 in whole numbers.
TEST(CubeMapLayout, StripsCrossesAndOtherShapes) {
    const struct {
        int W, H;
        bool Valid, Strip;
        int Edge;
        QPoint PlusX, MinusZ;
    } cases[] = {
        {1200, 900, true, false, 300, {600, 300}, {900, 300}},
        {3072, 512, true, true, 512, {0, 0}, {2560, 0}},
        {3075, 512, true, true, 512, {0, 0}, {2560, 0}}, // a remainder passes
        {1000, 1000, false, false, 0, {}, {}},
        {0, 0, false, false, 0, {}, {}},
    };
    for (const auto& c : cases) {
        const TZRL_CubeMapLayout l = ZRL_CubeMapLayoutOf(c.W, c.H);
        EXPECT_EQ(l.Valid, c.Valid) << c.W << "x" << c.H;
        // For a refused shape only Valid is checked. The 0 x 0 case matters because zero sides
        // would satisfy a bare 4:3 ratio test.
        if (!c.Valid)
            continue;
        EXPECT_EQ(l.Strip, c.Strip) << c.W << "x" << c.H;
        EXPECT_EQ(l.Edge, c.Edge) << c.W << "x" << c.H;
        EXPECT_EQ(l.Origins[0], c.PlusX) << c.W << "x" << c.H;
        EXPECT_EQ(l.Origins[5], c.MinusZ) << c.W << "x" << c.H;
    }
}

TEST_F(ImageShaderMasksGL, CubeFacesAreTheSquaresOfTheCrossAndTheStrip) {
    // Both pictures stay while the object loads them in turn.
    std::vector<std::unique_ptr<TZRL_Bitmap>> kept;
    for (const QSize size : {QSize(1200, 900), QSize(3072, 512)}) {
        SCOPED_TRACE(size.width());
        QImage source;
        kept.push_back(Bitmap(size.width(), size.height(), source));
        ASSERT_TRUE(Load({Mask(kept.back().get(), true)}));
        // Still one on the second pass: the strip's cube map replaces the cross's instead of
        // joining it.
        ASSERT_EQ(Image().FShaderMask_Cubemap.size(), 1u);
        const gl::TTextureHandle cube = Image().FShaderMask_Cubemap[0];
        ASSERT_TRUE(cube);
        EXPECT_EQ(Image().ShaderMaskTexture(0), cube) << "drawing binds the cube map";
        gl::TTextureDesc desc;
        ASSERT_EQ(Device->GetTextureDesc(cube, desc), D3D_OK);
        EXPECT_EQ(desc.Kind, gl::TTextureKind::TextureCube);
        const TZRL_CubeMapLayout layout = ZRL_CubeMapLayoutOf(size.width(), size.height());
        // Fatal, because the loop below reads squares of this edge from each face.
        ASSERT_EQ(int(desc.Width), layout.Edge);
        for (uint32_t f = 0; f < 6; ++f) {
            const QImage face = Face(cube, f, layout.Edge);
            // The expected square comes from the same layout function, so this checks the copying
            // into faces; the fixed origins are checked in CubeMapLayout. Face 5 of the strip
            // starts at (2560, 0), whose colour is red 0, green 0, blue 10 << 4 = 160.
            const QImage want = source.copy(QRect(layout.Origins[f], QSize(layout.Edge, layout.Edge)));
            // Differences are counted so that a bad face gives one message, not up to 512 x 512 of
            // them. Alpha is masked off.
            int wrong = 0;
            for (int y = 0; y < layout.Edge; ++y)
                for (int x = 0; x < layout.Edge; ++x)
                    wrong += (face.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
            EXPECT_EQ(wrong, 0) << "face " << f << ": first pixel " << std::hex << face.pixel(0, 0) << " wanted "
                                << want.pixel(0, 0);
        }
    }
}

TEST_F(ImageShaderMasksGL, AWronglyShapedCubeMapIsSkippedAndTheOtherMasksAreMade) {
    QImage square, small;
    std::unique_ptr<TZRL_Bitmap> wrong = Bitmap(1000, 1000, square);
    std::unique_ptr<TZRL_Bitmap> plain = Bitmap(64, 64, small);
    // This mask has no picture, so its size and format come from the description alone.
    TZRL_ShaderMaskData target;
    target.RenderTarget = true;
    target.ImageTextureSizeX = 32;
    target.ImageTextureSizeY = 16;
    target.ImageMipmapCount = 1;
    target.Format = D3DFMT_A8R8G8B8;
    // The refused mask stands first on purpose: the two after it show that the load carries on.
    ASSERT_TRUE(Load({Mask(wrong.get(), true), Mask(plain.get(), false), target}))
        << "a cube map of the wrong shape does not fail the load";
    TZRL_D3D_Image& image = Image();
    // A refused mask still keeps its slot, so the indices match the order of the masks passed in.
    ASSERT_EQ(image.FShaderMask_Texture.size(), 3u);
    EXPECT_FALSE(image.FShaderMask_Cubemap[0]);
    EXPECT_FALSE(image.ShaderMaskTexture(0));
    ASSERT_TRUE(image.FShaderMask_Texture[1]) << "the mask after the refused one is made";
    ASSERT_TRUE(image.FShaderMask_Texture[2]);
    gl::TTextureDesc desc;
    ASSERT_EQ(Device->GetTextureDesc(image.FShaderMask_Texture[2], desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    // Only the render target is still waiting for a clear. The refused mask counts as cleared
    // although it has no texture.
    EXPECT_EQ(image.FShaderMask_Surface_Cleared, (std::vector<bool>{true, true, false}));
    // The picture mask holds the picture.
    QImage got(64, 64, QImage::Format_ARGB32);
    RunOnLoaderThread(Device, [&] {
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{image.FShaderMask_Texture[1], 0, 0}, gl::TRect{0, 0, 64, 64},
                                      got.bits(), uint32_t(got.bytesPerLine())),
                  D3D_OK);
    });
    // The coordinates differ on purpose: (10, 20) is red 10, green 20, so swapped rows and columns
    // would be noticed.
    EXPECT_EQ(got.pixel(10, 20) & 0xFFFFFF, small.pixel(10, 20) & 0xFFFFFF);
    // Unloading gives every mask back.
    RunOnLoaderThread(Device, [&] { image.UnloadObject(true); });
    EXPECT_TRUE(image.FShaderMask_Texture.empty());
    EXPECT_TRUE(image.FShaderMask_Cubemap.empty());
}

} // namespace
