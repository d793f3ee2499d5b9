// The running program's object loader makes an image object from a
// block-compressed picture whose prepared form ends in partial blocks, and
// a render target at the size of the program's viewport.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ProgramFixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace marlith {
namespace programimagetargets {

using test::TestHome;
using test::TProgramHarness;

class TProgramImageTargetsTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
    }
    // Hands the values over and runs the program until its loader has
    // loaded them.
    bool LoadedByTheProgram(TZRL_D3D_Image& Image, const TZRL_D3D_ImageValues& Values) {
        Image.SetNext_Values(Values);
        return TProgramHarness::RunUntil([&] { return Image.ObjectLoaded() && Image.IDsEqual(); }, 30000);
    }

    TZRL_D3D_Renderer* Renderer = nullptr;
};

TEST_F(TProgramImageTargetsTest, BlockCompressedTilesAndARenderTargetAtTheViewportsSize) {
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 21, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();

    // 1024 x 768, prepared as 1026 x 770: its last block row and column are
    // partial and kept whole; tiles of 512 texels cover 504 pixels.
    QImage picture(1024, 768, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 160, 120, 255));
    const QString file = TestHome() + QStringLiteral("/dxt-edge.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TZRL_BitmapProperties props;
    props.RGBFileName = file;
    props.Format = D3DFMT_DXT1;
    TZRL_Bitmap source;
    source.AssignImage(props);
    ASSERT_TRUE(source.Ready());
    EXPECT_EQ(source.StreamData().OriginalLines, 193);
    EXPECT_EQ(source.StreamData().OriginalBytesPerLine, 257 * 8);

    TZRL_D3D_ImageValues values = Image_Nil_Values;
    values.LayoutType = qvltImage;
    values.Image[0] = &source;
    values.TextureFormat[0] = D3DFMT_DXT1;
    values.ImageTextureSize_Square[0] = 512;
    values.ImageMipmapCount[0] = 1;
    values.NumSubQuadersPerTextureX = values.NumSubQuadersPerTextureY = 1;
    ASSERT_TRUE(LoadedByTheProgram(image, values)) << "the program's object loader did not load the picture";
    EXPECT_EQ(image.FNumTexturesX, 3);
    EXPECT_EQ(image.FNumTexturesY, 2);
    EXPECT_EQ(image.FTextureUsedSizeX, 504);
    ASSERT_EQ(image.FTextures[0].size(), 6u);
    for (const gl::TTextureHandle texture : image.FTextures[0]) {
        gl::TTextureDesc desc;
        ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(texture, desc), D3D_OK);
        EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    }

    // A render target that follows the backbuffer takes the viewport's
    // size, with a depth buffer of that size.
    // (The size the render thread publishes: the viewport itself is its own.)
    const QSize viewport = Renderer->BackbufferViewportSize();
    ASSERT_GT(viewport.width(), 0);
    TZRL_D3D_ImageValues target = Image_Nil_Values;
    target.LayoutType = qvltImage;
    target.RenderTarget[0] = true;
    target.ImageRenderTarget_BackbufferSize = true;
    target.ImageMipmapCount[0] = 1;
    target.RenderTarget_DepthBufferFormat[0] = D3DFMT_D24S8;
    ASSERT_TRUE(LoadedByTheProgram(image, target)) << "the program's object loader did not load the render target";
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    gl::TTextureDesc desc;
    ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(image.FTextures[0][0], desc), D3D_OK);
    EXPECT_EQ(desc.Width, uint32_t(viewport.width()));
    EXPECT_EQ(desc.Height, uint32_t(viewport.height()));
    EXPECT_TRUE(desc.Usage & D3DUSAGE_RENDERTARGET);
    ASSERT_FALSE(image.FRendertargetDepthBufferSurface[0][0].IsNil());
    ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(image.FRendertargetDepthBufferSurface[0][0].Texture, desc),
              D3D_OK);
    EXPECT_EQ(desc.Width, uint32_t(viewport.width()));

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    EXPECT_TRUE(image.FRendertargetSurface[0][0].IsNil());
    drawer.reset();
    EXPECT_EQ(source.ThreadsInside(), 0);
}

} // namespace programimagetargets
} // namespace marlith
