// An image object that draws another object's content, on llvmpipe: it
// shares the other object's textures and copies its grid, shows the same
// picture through the scene pass, and keeps its geometry and its references
// to the picture when the other object unloads. An object whose content is not loaded fails the
// load and is asked to load again.

#include "ImageDrawGLFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

class ImageDrawOtherObjectGL : public ImageDrawGL {
public:
    static constexpr int32_t OtherAddress = 4;

    void TearDown() override {
        Other.reset();
        ImageDrawGL::TearDown();
    }
    // A second object at OtherAddress whose values draw the fixture's
    // object; true when its load succeeded.
    bool LoadOther() {
        if (!Other) {
            OtherStatus = test::PictureObjectStatus(OtherAddress);
            Other = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), OtherAddress, &OtherStatus, &SceneStatus);
            Devices.Objects[OtherAddress] = {&OtherStatus, Other.get(), nullptr, {}, false};
        }
        TZRL_D3D_ImageValues v = test::StillPictureValues(Picture.get(), Size, 2);
        v.ImageToDraw = &Image();
        OtherImage().SetNext_Values(v);
        bool loaded = false;
        RunOnLoaderThread(Device, [&] { loaded = OtherImage().LoadObject(); });
        return loaded;
    }
    TZRL_D3D_Image& OtherImage() { return *Other->ScreenImage(); }
    // One frame of the scene pass drawing the second object.
    QImage OtherFrame() {
        Renderer->EvRenderScene = [this](void*) { Other->Draw(); };
        OtherImage().FRenderStateBlock_Modified = true;
        Other->PreparePerFrameData();
        return Frame();
    }

    TQuovanta_CompleteObjectDeviceStatus OtherStatus;
    std::unique_ptr<TZRL_Object_Drawer> Other;
};

TEST_F(ImageDrawOtherObjectGL, TheContentIsSharedAndCopiedAndOutlivesTheOthersUnload) {
    ASSERT_TRUE(LoadOther()) << "the other object's content is taken over";
    TZRL_D3D_Image& o = OtherImage();
    ASSERT_EQ(o.FTextures[0].size(), Image().FTextures[0].size());
    EXPECT_EQ(o.FTextures[0][0], Image().FTextures[0][0]) << "textures are shared";
    ASSERT_EQ(o.FObjectTriangleList.size(), Image().FObjectTriangleList.size());
    ASSERT_FALSE(o.FObjectTriangleList.empty());
    EXPECT_NE(o.FObjectTriangleList.data(), Image().FObjectTriangleList.data()) << "the geometry is copied";
    ASSERT_EQ(o.FObjectTriangleList_YXSortedIndexes.size(), o.FObjectTriangleList_AdditionalInfos.size());
    for (size_t k = 0; k < o.FObjectTriangleList_YXSortedIndexes.size(); ++k)
        EXPECT_EQ(o.FObjectTriangleList_YXSortedIndexes[k] - o.FObjectTriangleList_AdditionalInfos.data(),
                  Image().FObjectTriangleList_YXSortedIndexes[k] - Image().FObjectTriangleList_AdditionalInfos.data())
            << "the sorted list keeps the other's order over its own records";
    const TZRL_D3D_TriangleListArray kept = o.FObjectTriangleList;

    ASSERT_TRUE(FitImageGridToClipRect(*Other, -1.0f, -1.0f, 2.0f, 2.0f));
    ExpectQuarters(OtherFrame(), [](const TRgb& C) { return C; }, "drawn from the taken-over content");

    // The other object goes; this one keeps its geometry and its picture.
    RunOnLoaderThread(Device, [&] { Image().UnloadObject(true); });
    ASSERT_FALSE(Image().ObjectLoaded());
    ASSERT_EQ(o.FObjectTriangleList.size(), kept.size());
    for (size_t t = 0; t < kept.size(); ++t)
        for (size_t m = 0; m < 3; ++m)
            ASSERT_EQ(std::memcmp(&o.FObjectTriangleList[t].V[m], &kept[t].V[m], sizeof(TZRL_D3D_Vertex)), 0);
    // The shared picture lives on with this object's reference.
    Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
    gl::TTextureDesc desc;
    RunOnLoaderThread(Device, [&] { EXPECT_EQ(Device->GetTextureDesc(o.FTextures[0][0], desc), D3D_OK); });
}

TEST_F(ImageDrawOtherObjectGL, AnOtherObjectThatIsNotLoadedFailsTheLoadAndAsksForAnother) {
    RunOnLoaderThread(Device, [&] { Image().UnloadObject(true); });
    ASSERT_FALSE(Image().ObjectLoaded());
    EXPECT_FALSE(LoadOther());
    EXPECT_FALSE(OtherImage().ObjectLoaded());
    EXPECT_TRUE(OtherImage().NeedsToLoadObject()) << "the loader tries again later";
}

} // namespace
