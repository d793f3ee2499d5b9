// The running program's object loader loads an image object from a
// generated picture into textures of the program's renderer.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace marlith {
namespace programimageload {

using test::TestHome;
using test::TProgramHarness;

class TProgramImageLoadTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
    }

    TZRL_D3D_Renderer* Renderer = nullptr;
};

TEST_F(TProgramImageLoadTest, TheLoaderMakesThePicturesTexture) {
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    QImage picture(600, 200, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 128, 255, 255));
    const QString file = TestHome() + QStringLiteral("/backdrop.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));

    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 20, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 512, 2);
    image.SetNext_Values(values);

    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded(); }, 30000))
        << "the program's object loader did not load the image object";
    // Tiles of 512 texels cover 510 pixels each: two tiles side by side,
    // each under a grid of 2 x 2 cells.
    ASSERT_EQ(image.FTextures[0].size(), 2u);
    EXPECT_EQ(image.FTextureUsedSizeX, 510);
    for (const gl::TTextureHandle texture : image.FTextures[0]) {
        gl::TTextureDesc desc;
        ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(texture, desc), D3D_OK);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 512u);
    }
    EXPECT_EQ(image.FTriangleListCount, 16);

    // Emptied: the loader unloads it and gives the picture back.
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    EXPECT_TRUE(image.FTextures[0].empty());
    drawer.reset();
    EXPECT_EQ(source.ThreadsInside(), 0);
}

} // namespace programimageload
} // namespace marlith
