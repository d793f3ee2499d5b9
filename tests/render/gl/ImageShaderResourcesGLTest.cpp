// An image object drawn through its own effect gets, when it loads on a
// real GL device, the technique of its effect file with its pass
// annotations, one render target per pass that needs one (with their depth
// buffer), the shadow maps and the shader masks its values ask for; a
// second preparation with the same values keeps them, and unloading gives
// them back.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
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

#include <functional>
#include <memory>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Four passes of which the second keeps its result at a slot: two targets
// between the passes and one kept.
const char* PassesEffect = R"(float4x4 matWorldViewProj;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 PS(float2 Tex : TEXCOORD0) : COLOR0 { return float4(Tex, 0, 1); }
technique FourPasses {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
    pass P1 // KTR-KeepResultAtSlot[0]
    { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
    pass P2 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
    pass P3 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
}
technique OnePass {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
}
)";

// Fixture with a real GL device, a renderer on it and one object drawer whose image is the object
// under test. A test builds values with ShaderValues, loads them with Load and then reads the
// image's own slots. Effects are compiled up front in SetUp, on the test's thread, while loading
// runs on a loader thread, so a new technique for a test belongs in SetUp's list as well.
class ImageShaderResourcesGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        // Both hooks answer false, so the renderer is told that the program is ready and that no
        // shutdown is under way. They stay in force until TearDown replaces them.
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Device) << error.toStdString();
        Renderer = LoaderTestRenderer(Clock, Device);
        Renderer->FUsed_ZBufferFormat = D3DFMT_D24S8;
        Renderer->FShaderRendering_Effect_Manager = MakeRendererEffectManager(Renderer.get());
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), 9, &ObjectStatus, &SceneStatus);

        EffectFile = Dir.path() + QStringLiteral("/passes.fx");
        QFile f(EffectFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PassesEffect);
        f.close();
        // Effects compile on the main thread; the loader finds them ready.
        for (const char* technique : {"FourPasses", "OnePass"}) {
            auto* t = RendererEffectManager(Renderer.get())
                          ->GetEffectTechnique(EffectFile, QLatin1String(technique), 0, true);
            ASSERT_NE(t, nullptr) << technique;
            ASSERT_EQ(t->BaseEffect()->EffectResult(), D3D_OK) << t->BaseEffect()->EffectErrorMessage().toStdString();
        }

        QImage img(96, 48, QImage::Format_ARGB32);
        img.fill(qRgba(10, 200, 30, 255));
        const QString picture = Dir.path() + QStringLiteral("/picture.png");
        ASSERT_TRUE(img.save(picture, "PNG"));
        TZRL_BitmapProperties props;
        props.RGBFileName = picture;
        Source.AssignImage(props);
        ASSERT_TRUE(Source.Ready());
    }
    void TearDown() override {
        // The drawer goes first, while the renderer it points to and the Source its values point
        // to still exist. Members are destroyed in reverse order of declaration, so without this
        // reset Source would go before the drawer.
        Drawer.reset();
        if (Renderer) {
            // Resources handed over by the drawer are freed on the release manager's own thread,
            // so the wait lets that finish before the effect manager and the renderer go.
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FShaderRendering_Effect_Manager.reset();
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
    }
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }

    // Values for the Source picture drawn with the named technique of the fixture's effect file.
    // Pass targets are fixed at 64 x 32 and shadow maps at 128 x 128; the test that checks shadow
    // maps switches on the two load flags itself. The values point at Source, so they must not
    // outlive the fixture.
    TZRL_D3D_ImageValues ShaderValues(const QString& Technique) {
        TZRL_D3D_ImageValues v = test::StillPictureValues(&Source, 128, 1);
        v.ShaderRendering = true;
        v.ShaderFile = EffectFile;
        v.ShaderTechniqueToUse = Technique;
        v.ShaderRendertargetData.SizeType = rttstManual;
        v.ShaderRendertargetData.SizeX = 64;
        v.ShaderRendertargetData.SizeY = 32;
        v.ShaderRendertargetData.Format = D3DFMT_A8R8G8B8;
        v.ShaderLightShadowMap_Data.SizeType = rttstManual;
        v.ShaderLightShadowMap_Data.SizeX = v.ShaderLightShadowMap_Data.SizeY = 128;
        v.ShaderLightShadowMap_Data.Format = D3DFMT_A8R8G8B8;
        return v;
    }
    void OnLoaderThread(const std::function<void()>& Work) { RunOnLoaderThread(Device, Work); }
    // Sets the values as the image's next ones and runs LoadObject on a loader thread. The result
    // starts as false, so work that never ran counts as a failed load. Calling it again with
    // changed values reloads the same image, which lets a test see old resources replaced.
    bool Load(const TZRL_D3D_ImageValues& Values) {
        Image().SetNext_Values(Values);
        bool result = false;
        OnLoaderThread([&] { result = Image().LoadObject(); });
        return result;
    }
    // EXPECT is used because googletest's ASSERT macros need a function returning void. If the
    // lookup fails, the test is marked as failed and the caller still gets a default description.
    gl::TTextureDesc DescOf(gl::TTextureHandle Texture) {
        gl::TTextureDesc d;
        EXPECT_EQ(Device->GetTextureDesc(Texture, d), D3D_OK);
        return d;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    TWallClock Clock;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TQuovanta_CompleteObjectDeviceStatus ObjectStatus;
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
    TZRL_Bitmap Source;
    QString EffectFile;
};

TEST_F(ImageShaderResourcesGL, PassesGetTheirRenderTargetsAndDepthBuffer) {
    const struct {
        const char* Technique;
        int32_t Passes;
        size_t Targets;
    } cases[] = {
        {"FourPasses", 4, 3}, // two between the passes, one kept at a slot
        {"OnePass", 1, 0},    // drawn straight: no target, no depth buffer
    };
    // Both techniques load into the same image, one after the other. The second round therefore
    // also shows that the three targets and the depth buffer of the first are dropped when a
    // single pass needs none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Technique);
        ASSERT_TRUE(Load(ShaderValues(QLatin1String(c.Technique))));
        TZRL_D3D_Image& image = Image();
        ASSERT_NE(image.UsedEffect, nullptr);
        EXPECT_EQ(image.UsedEffect, image.FShaderRendering_Effect);
        EXPECT_EQ(image.UsedTechnique, QLatin1String(c.Technique));
        EXPECT_EQ(image.FShaderPassInfos.NumPasses, c.Passes);
        // The sizes are asserted, not just expected, because the loop below indexes both lists up
        // to this count.
        ASSERT_EQ(image.FShaderRendertarget_Texture.size(), c.Targets);
        ASSERT_EQ(image.FShaderRendertarget_Surface.size(), c.Targets);
        for (size_t i = 0; i < c.Targets; ++i) {
            const gl::TTextureDesc d = DescOf(image.FShaderRendertarget_Texture[i]);
            EXPECT_EQ(d.Width, 64u);
            EXPECT_EQ(d.Height, 32u);
            EXPECT_NE(d.Usage & D3DUSAGE_RENDERTARGET, 0u);
            EXPECT_EQ(image.FShaderRendertarget_Surface[i].Texture, image.FShaderRendertarget_Texture[i]);
        }
        EXPECT_EQ(image.FShaderRendertarget_DepthStencilSurface.IsNil(), c.Targets == 0);
        // 64 / 32 = 2.0, and the ratio is set even for the single pass, which has no target.
        EXPECT_FLOAT_EQ(image.FShaderRendertarget_AspectRatio, 2.0f);
    }
}

TEST_F(ImageShaderResourcesGL, SameValuesKeepTheResourcesAndUnloadGivesThemBack) {
    TZRL_D3D_ImageValues values = ShaderValues(QStringLiteral("FourPasses"));
    values.ShaderLightShadowMap_Load2DMap = true;
    values.ShaderLightShadowMap_LoadCubeMap = true;
    ASSERT_TRUE(Load(values));
    TZRL_D3D_Image& image = Image();
    ASSERT_EQ(image.FShaderRendertarget_Texture.size(), 3u);
    const std::vector<gl::TTextureHandle> targets = image.FShaderRendertarget_Texture;
    const gl::TSurfaceRef depth = image.FShaderRendertarget_DepthStencilSurface;

    // Shadow maps: the 2D map, then the cube's six faces over the slots.
    ASSERT_FALSE(image.FShaderLightShadowMap_Texture.IsNil());
    EXPECT_EQ(DescOf(image.FShaderLightShadowMap_Texture).Width, 128u);
    ASSERT_FALSE(image.FShaderLightShadowMap_CubeTexture.IsNil());
    const gl::TTextureDesc cube = DescOf(image.FShaderLightShadowMap_CubeTexture);
    EXPECT_EQ(cube.Kind, gl::TTextureKind::TextureCube);
    EXPECT_EQ(cube.Width, 128u);
    // Each of the six surface slots must refer to the cube texture with its own face as layer,
    // although a 2D map was loaded as well.
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(image.FShaderLightShadowMap_Surface[f].Texture, image.FShaderLightShadowMap_CubeTexture) << f;
        EXPECT_EQ(image.FShaderLightShadowMap_Surface[f].Layer, f);
    }
    EXPECT_FALSE(image.FShaderLightShadowMap_DepthSurface.IsNil());

    // Prepared again with the same values: nothing new is made.
    HRESULT again = E_FAIL;
    // PrepareShaderResources is called directly, without new values and without LoadObject, so
    // equal handles afterwards mean that the preparation itself kept them. Starting from E_FAIL
    // makes sure that the D3D_OK comes from this call.
    OnLoaderThread([&] { again = image.PrepareShaderResources(); });
    EXPECT_EQ(again, D3D_OK);
    EXPECT_EQ(image.FShaderRendertarget_Texture, targets);
    EXPECT_EQ(image.FShaderRendertarget_DepthStencilSurface, depth);

    // Another target size: new targets in place of the old.
    values.ShaderRendertargetData.SizeX = 32;
    ASSERT_TRUE(Load(values));
    ASSERT_EQ(image.FShaderRendertarget_Texture.size(), 3u);
    EXPECT_EQ(DescOf(image.FShaderRendertarget_Texture[0]).Width, 32u);

    image.Assign_Nil();
    OnLoaderThread([&] { image.UnloadObject(true); });
    EXPECT_TRUE(image.FShaderRendertarget_Texture.empty());
    EXPECT_TRUE(image.FShaderRendertarget_Surface.empty());
    EXPECT_TRUE(image.FShaderRendertarget_DepthStencilSurface.IsNil());
    EXPECT_TRUE(image.FShaderLightShadowMap_Texture.IsNil());
    EXPECT_TRUE(image.FShaderLightShadowMap_CubeTexture.IsNil());
    EXPECT_EQ(image.UsedEffect, nullptr);
}

TEST_F(ImageShaderResourcesGL, AMissingTechniqueFallsBackToTheDefaultWhenShadersAreUsed) {
    // Set before the load, because this switch decides what happens when the file lacks the
    // technique: with it the default effect steps in, without it no effect is used.
    Renderer->FUseShaders = true;
    ASSERT_TRUE(Load(ShaderValues(QStringLiteral("NoSuchTechnique"))));
    TZRL_D3D_Image& image = Image();
    EXPECT_EQ(image.FShaderRendering_Effect, nullptr);
    ASSERT_NE(image.UsedEffect, nullptr);
    EXPECT_EQ(image.UsedEffect, Renderer->FShaderRenderingEffect_ObjectDraw_Default);
    EXPECT_EQ(image.UsedTechnique, image.UsedEffect->TechniqueToUse());

    // Without shaders in use the object draws without effect.
    Renderer->FUseShaders = false;
    TZRL_D3D_ImageValues values = ShaderValues(QStringLiteral("NoSuchTechnique"));
    values.ShaderRendertargetData.SizeX = 16; // a change: loaded again
    ASSERT_TRUE(Load(values));
    EXPECT_EQ(image.UsedEffect, nullptr);
    EXPECT_TRUE(image.FShaderRendertarget_Texture.empty());
}

// ---------------------------------------------------------------------------
// Shader masks: a cube map from one picture laid out as a 4:3 cross or a 6:1
// strip gets each face from its square of the picture; a picture of another
// shape gets no cube map while the masks after it are made and the load
// succeeds; a render-target mask waits for its clear.

// Every pixel of a mask picture its own colour.
QRgb MaskPixelAt(int X, int Y) { return qRgb(X & 255, Y & 255, ((X >> 8) << 4) | (Y >> 8)); }

// Adds picture sources for shader masks to the fixture. Masks owns them, while the mask data and
// the image's values hold plain pointers to them, so they have to live until the drawer is gone.
class ImageShaderMasksGL : public ImageShaderResourcesGL {
protected:
    // A W x H picture of the pixel pattern as an image source (kept by the
    // fixture while the object may load it); Keep gets the picture.
    TZRL_Bitmap* MaskPicture(int W, int H, QImage& Keep) {
        // The pattern puts the low eight bits of X and Y in red and green and their higher bits in
        // the two halves of blue, so each pixel is unique up to 4096 x 4096; the widest picture
        // here is 3072. A pixel copied from the wrong place therefore shows.
        Keep = QImage(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Keep.setPixel(x, y, MaskPixelAt(x, y));
        const QString file = Dir.path() + QStringLiteral("/mask%1x%2.png").arg(W).arg(H);
        EXPECT_TRUE(Keep.save(file, "PNG"));
        TZRL_BitmapProperties props;
        props.RGBFileName = file;
        // Held by unique_ptr so that the address returned for one picture stays valid when the
        // vector grows for the next.
        Masks.push_back(std::make_unique<TZRL_Bitmap>());
        Masks.back()->AssignImage(props);
        EXPECT_TRUE(Masks.back()->Ready());
        return Masks.back().get();
    }
    static TZRL_ShaderMaskData Mask(TZRL_Bitmap* Image, bool Cube) {
        TZRL_ShaderMaskData m;
        m.Image = Image;
        m.ImageMipmapCount = 1;
        m.Cubemap = Cube;
        return m;
    }
    bool LoadMasks(const std::vector<TZRL_ShaderMaskData>& List) {
        TZRL_D3D_ImageValues v = ShaderValues(QStringLiteral("OnePass"));
        v.ShaderMasks = List;
        return Load(v);
    }
    // Level 0 of image Layer of Texture read back.
    QImage ReadBack(gl::TTextureHandle Texture, uint32_t Layer, int W, int H) {
        QImage img(W, H, QImage::Format_ARGB32);
        // Reading needs a context of the device, so it runs on a loader thread. The rows are
        // written straight into the image, whose bytesPerLine is passed as the stride. Layer picks
        // the cube face and is 0 for a plain texture.
        OnLoaderThread([&] {
            EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{Texture, 0, Layer}, gl::TRect{0, 0, W, H}, img.bits(),
                                          uint32_t(img.bytesPerLine())),
                      D3D_OK);
        });
        return img;
    }
    void TearDown() override {
        // The base class first lets go of the drawer, whose image may still point at the mask
        // bitmaps; only then are they destroyed.
        ImageShaderResourcesGL::TearDown();
        Masks.clear();
    }
    std::vector<std::unique_ptr<TZRL_Bitmap>> Masks;
};

// Plain arithmetic, no device needed. For the cross, 1200 / 4 and 900 / 3 both give an edge of
// 300; counted from 0, +X is in column 2 of row 1 at (600, 300) and -Z in column 3 at (900, 300).
// For the strip, 3072 / 6 = 512 and -Z, the sixth face, starts at 5 * 512 = 2560. With 3075 the
// integer division still gives 512 and leaves 3 pixels over.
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
        if (!c.Valid)
            continue;
        EXPECT_EQ(l.Strip, c.Strip) << c.W << "x" << c.H;
        EXPECT_EQ(l.Edge, c.Edge) << c.W << "x" << c.H;
        EXPECT_EQ(l.Origins[0], c.PlusX) << c.W << "x" << c.H;
        EXPECT_EQ(l.Origins[5], c.MinusZ) << c.W << "x" << c.H;
    }
}

TEST_F(ImageShaderMasksGL, CubeFacesAreTheSquaresOfTheCrossAndTheStrip) {
    for (const QSize size : {QSize(1200, 900), QSize(3072, 512)}) {
        SCOPED_TRACE(size.width());
        QImage source;
        ASSERT_TRUE(LoadMasks({Mask(MaskPicture(size.width(), size.height(), source), true)}));
        ASSERT_EQ(Image().FShaderMask_Cubemap.size(), 1u);
        const gl::TTextureHandle cube = Image().FShaderMask_Cubemap[0];
        ASSERT_TRUE(cube);
        EXPECT_EQ(Image().ShaderMaskTexture(0), cube) << "drawing binds the cube map";
        const gl::TTextureDesc desc = DescOf(cube);
        EXPECT_EQ(desc.Kind, gl::TTextureKind::TextureCube);
        const TZRL_CubeMapLayout layout = ZRL_CubeMapLayoutOf(size.width(), size.height());
        ASSERT_EQ(int(desc.Width), layout.Edge);
        for (uint32_t f = 0; f < 6; ++f) {
            const QImage face = ReadBack(cube, f, layout.Edge, layout.Edge);
            // What face f should hold is cut from the source picture at its origin. For face 0 of
            // the cross that is (600, 300), where the pattern gives red 600 - 512 = 88, green 300
            // - 256 = 44 and blue 2 * 16 + 1 = 33.
            const QImage want = source.copy(QRect(layout.Origins[f], QSize(layout.Edge, layout.Edge)));
            // Mismatches are counted and reported once per face; an expectation per pixel could
            // print 90000 failures for a 300 x 300 face. Alpha is masked off and not compared.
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
    TZRL_ShaderMaskData target;
    target.RenderTarget = true;
    target.ImageTextureSizeX = 32;
    target.ImageTextureSizeY = 16;
    target.ImageMipmapCount = 1;
    target.Format = D3DFMT_A8R8G8B8;
    // 1000 x 1000 is neither 4:3 nor 6:1. It stands first in the list so that the two valid masks
    // have to be made after the refusal.
    ASSERT_TRUE(LoadMasks({Mask(MaskPicture(1000, 1000, square), true), Mask(MaskPicture(64, 64, small), false),
                           target}))
        << "a cube map of the wrong shape does not fail the load";
    TZRL_D3D_Image& image = Image();
    // The refused mask keeps its place with an empty handle, so index i in these lists still
    // belongs to mask i of the values.
    ASSERT_EQ(image.FShaderMask_Texture.size(), 3u);
    EXPECT_FALSE(image.FShaderMask_Cubemap[0]);
    EXPECT_FALSE(image.ShaderMaskTexture(0));
    ASSERT_TRUE(image.FShaderMask_Texture[1]) << "the mask after the refused one is made";
    ASSERT_TRUE(image.FShaderMask_Texture[2]);
    const gl::TTextureDesc desc = DescOf(image.FShaderMask_Texture[2]);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    // Only the render target is still waiting; the picture mask and even the refused one count as
    // cleared.
    EXPECT_EQ(image.FShaderMask_Surface_Cleared, (std::vector<bool>{true, true, false}));
    // The picture mask holds the picture.
    EXPECT_EQ(ReadBack(image.FShaderMask_Texture[1], 0, 64, 64).pixel(10, 20) & 0xFFFFFF,
              small.pixel(10, 20) & 0xFFFFFF);
    // Unloading gives every mask back.
    OnLoaderThread([&] { image.UnloadObject(true); });
    EXPECT_TRUE(image.FShaderMask_Texture.empty());
    EXPECT_TRUE(image.FShaderMask_Cubemap.empty());
}

} // namespace
