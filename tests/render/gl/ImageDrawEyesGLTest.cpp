// Image objects drawn on the two heads of a stereo preset by the renderer's
// scene pass on llvmpipe: which eye's textures each head uses, the stereo
// offsets of the projection, the states recorded for one eye drawn on the
// other, and a VR headset's own eye projections and views taken from the
// stand-in VR helper library.

#include "ImageDrawGLFixture.h"
#include "render/devices/KTR_OpenVR.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

const TRgb White{1, 1, 1};

// Row-vector product A · B.
TD3DMatrix Product(const TD3DMatrix& A, const TD3DMatrix& B) {
    TD3DMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double v = 0;
            for (int k = 0; k < 4; ++k)
                v += double(A.m[r][k]) * B.m[k][c];
            out.m[r][c] = float(v);
        }
    return out;
}
std::array<float, 16> Flat(const TD3DMatrix& M) {
    std::array<float, 16> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[size_t(r * 4 + c)] = M.m[r][c];
    return out;
}

class ImageDrawEyesGL : public ImageDrawGL {
public:
    void SetUp() override {
        ImageDrawGL::SetUp();
        if (HasFatalFailure())
            return;
        // Two heads over the same 256 x 256 area: head 0 the left eye,
        // head 1 the right eye of a stereo preset.
        Renderer->FUseMultiheadMode = true;
        Renderer->FWindowedMultihead = true;
        auto& l = Renderer->FHeadLayout;
        l.Used_Viewports = 2;
        l.FViewPortDev.push_back(l.FViewPortDev[0]);
        l.FViewPort.push_back(l.FViewPort[0]);
        l.FViewPortHeadToBackbuffer.push_back(l.FViewPortHeadToBackbuffer[0]);
        TZRL_RenderedPresetValues p;
        p.FNumHeads = 2;
        p.FStereo3D_Enable = true;
        p.Heads.resize(2);
        p.Heads[0].EyeType = etStereo3DLeftEye;
        p.Heads[1].EyeType = etStereo3DRightEye;
        Renderer->FRenderedPreset = p;
        Renderer->FRenderedPresetValid = true;
        Drawer->GetPerHeadData(1) = Drawer->GetPerHeadData(0);
    }
    void TearDown() override {
        if (FVRControl)
            dlclose(FVRControl);
        ImageDrawGL::TearDown();
        KTR_OpenVR_Dll_Unload();
        SetKTR_OpenVR_LibraryPath(QString());
    }
    QImage Head(int Nr, bool Record = true) {
        Renderer->FCurrentViewportNr = Nr;
        return Frame(Record);
    }
    // Starts VR through the stand-in, whose eyes answer with the given
    // matrices.
    bool StartVR(const TD3DMatrix& LeftProjection, const TD3DMatrix& RightProjection, const TD3DMatrix& LeftView,
                 const TD3DMatrix& RightView) {
        SetKTR_OpenVR_LibraryPath(QStringLiteral(FAKE_OPENVR_PATH));
        FVRControl = dlopen(FAKE_OPENVR_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!FVRControl)
            return false;
        using TSet = void (*)(const float*, const float*, const float*, const float*);
        auto set = reinterpret_cast<TSet>(dlsym(FVRControl, "FakeVR_SetEyeMatrices"));
        auto reset = reinterpret_cast<void (*)(uint8_t, uint32_t)>(dlsym(FVRControl, "FakeVR_Reset"));
        if (!set || !reset)
            return false;
        reset(1, 0);
        const auto lp = Flat(LeftProjection), rp = Flat(RightProjection), lv = Flat(LeftView), rv = Flat(RightView);
        set(lp.data(), rp.data(), lv.data(), rv.data());
        TKTR_OpenVR_Manager* vr = Renderer->OpenVR_Manager();
        if (!vr || !vr->Init_VR())
            return false;
        vr->UpdateEyeViewMatrixes(true, nullptr);
        return vr->UpdateEyeViewMatrixes(false, nullptr);
    }
    static void ExpectAt(const QImage& Img, int X, int Y, const TRgb& Want, const std::string& What) {
        const QRgb got = Img.pixel(X, Y);
        const QRgb want = ToRgb(Want);
        EXPECT_LE(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                      std::abs(qBlue(got) - qBlue(want)),
                  4)
            << What << " at " << X << "," << Y << ": " << std::hex << (got & 0xFFFFFF) << " for " << (want & 0xFFFFFF);
    }

private:
    void* FVRControl = nullptr;
};

TEST_F(ImageDrawEyesGL, EachHeadDrawsTheTexturesOfItsEyeWithItsStereoOffset) {
    const TRgb bg = Quantised(Background);
    // A still picture has textures for the left (mono) eye only: the right
    // eye draws the object without a texture on level 0.
    QImage left = Head(0), right = Head(1);
    ExpectAt(left, 64, 64, Quarters[0], "left eye");
    ExpectAt(left, 192, 192, Quarters[3], "left eye");
    ExpectAt(right, 64, 64, White, "right eye without right-eye textures");

    // The states recorded on the left head and applied on the right one
    // bind the right eye's (missing) texture, not the recorded one.
    Head(0);
    right = Head(1, false);
    ExpectAt(right, 64, 64, White, "right eye after a left-eye recording");

    // The convergence moves the left eye's picture right and the right
    // eye's left, by the same amount of clip space (0.5: 64 pixels).
    Renderer->FStereo3D_Convergence_Active = 0.5f;
    left = Head(0);
    right = Head(1);
    Renderer->FStereo3D_Convergence_Active = 0.0f;
    ExpectAt(left, 32, 64, bg, "left eye moved right");
    ExpectAt(left, 96, 64, Quarters[0], "left eye moved right");
    ExpectAt(left, 224, 64, Quarters[1], "left eye moved right");
    ExpectAt(right, 224, 64, bg, "right eye moved left");
    ExpectAt(right, 160, 64, White, "right eye moved left");
}

TEST_F(ImageDrawEyesGL, SwappedEyesOfTheImageLevelTradeTheTextureLists) {
    // Reloaded with level 0's eyes swapped: the right head shows the
    // picture, the left one the (empty) right-eye list.
    AdjustValues = [](TZRL_D3D_ImageValues& V) { V.Stereo3DSwappedEyes[0] = true; };
    Load();
    Drawer->GetPerHeadData(1) = Drawer->GetPerHeadData(0);
    const QImage left = Head(0), right = Head(1);
    ExpectAt(right, 64, 64, Quarters[0], "right eye, swapped");
    ExpectAt(right, 192, 192, Quarters[3], "right eye, swapped");
    ExpectAt(left, 64, 64, White, "left eye, swapped");
}

TEST_F(ImageDrawEyesGL, ARightEyeWithoutAMaskOfItsOwnUsesTheLeftOne) {
    QImage mask(64, 64, QImage::Format_ARGB32);
    mask.fill(qRgb(128, 128, 128));
    Load(&mask);
    Drawer->GetPerHeadData(1) = Drawer->GetPerHeadData(0);
    ASSERT_TRUE(Image().FMaskTexture[0][0]);
    ASSERT_FALSE(Image().FMaskTexture[1][0]);
    // No picture on the right eye, the left eye's grey mask over it.
    const float grey = 128.0f / 255.0f;
    ExpectAt(Head(1), 64, 64, TRgb{grey, grey, grey}, "right eye with the left mask");
    EXPECT_EQ(Image().Used_Stereo3DEyeBoolIndexForTexLevel[1], 0);
}

TEST_F(ImageDrawEyesGL, AnObjectDrawsIntoAnotherObjectsTargetOncePerFrameOverFourHeads) {
    // Object 50 keeps a render target on its image level; this test's
    // object draws into it.
    TQuovanta_CompleteObjectDeviceStatus targetStatus = PictureObjectStatus(50);
    TZRL_Object_Drawer targetDrawer(Renderer.get(), 50, &targetStatus, &SceneStatus);
    Devices.Objects[50] = {&targetStatus, &targetDrawer, nullptr, {}, false};
    TZRL_D3D_ImageValues v = Image_Nil_Values;
    v.LayoutType = qvltImage;
    v.RenderTarget[0] = true;
    v.ImageRendertargetNonSquare_Width = v.ImageRendertargetNonSquare_Height = 64;
    v.ImageTextureSize_Square[0] = 64;
    v.ImageMipmapCount[0] = 1;
    v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
    TZRL_D3D_Image& target = *targetDrawer.ScreenImage();
    target.SetNext_Values(v);
    ASSERT_TRUE(LoadOnLoaderContext(target));
    ASSERT_FALSE(target.FRendertargetSurface[0][0].IsNil());
    Params().Rendertarget_RelativeDevice = 47;
    Params().Rendertarget_RelativeDevice_Nr = 50;
    Params().Rendertarget_TextureLevel = 0;
    // Four mono heads (render targets have one eye on this platform).
    auto& l = Renderer->FHeadLayout;
    l.Used_Viewports = 4;
    for (auto* list : {&l.FViewPortDev, &l.FViewPort, &l.FViewPortHeadToBackbuffer})
        list->assign(4, list->front());
    Renderer->FRenderedPreset.FNumHeads = 4;
    Renderer->FRenderedPreset.FStereo3D_Enable = false;
    Renderer->FRenderedPreset.Heads.assign(4, {});
    // The frame's preparation takes the target's viewport for the object.
    PrepareAgain();
    for (int32_t h = 1; h < 4; ++h)
        Drawer->GetPerHeadData(h) = Drawer->GetPerHeadData(0);
    const auto frameOfFourHeads = [&] {
        const int32_t before = Renderer->TotalObjectsDrawn;
        Drawer->PreparePerFrameData();
        for (int32_t h = 0; h < 4; ++h) {
            Renderer->FCurrentViewportNr = h;
            EXPECT_TRUE(Renderer->RenderScene());
        }
        return Renderer->TotalObjectsDrawn - before;
    };
    Image().FRenderStateBlock_Modified = true;
    EXPECT_EQ(frameOfFourHeads(), 1) << "once in a frame";
    EXPECT_EQ(frameOfFourHeads(), 1) << "and again in the next frame";
    // The target shows the picture (its top left quarter at its top left),
    // once its multisampled twin is resolved as the target object's next
    // draw does it.
    if (!target.FRendertargetSurfaceMultiSampled[0][0].IsNil()) {
        ASSERT_EQ(Device->StretchRect(target.FRendertargetSurfaceMultiSampled[0][0], nullptr,
                                      target.FRendertargetSurface[0][0], nullptr, D3DTEXF_NONE),
                  D3D_OK);
    }
    std::vector<uint32_t> texels(64 * 64);
    ASSERT_EQ(Device->ReadSurface(target.FRendertargetSurface[0][0], gl::TRect{0, 0, 64, 64}, texels.data(), 64 * 4),
              D3D_OK);
    const QRgb corner = texels[size_t(8 * 64 + 8)];
    const QRgb want = ToRgb(Quarters[0]);
    EXPECT_LE(std::abs(qRed(corner) - qRed(want)) + std::abs(qGreen(corner) - qGreen(want)) +
                  std::abs(qBlue(corner) - qBlue(want)),
              6)
        << std::hex << corner;

    // The target object unloaded: nothing is drawn, nothing counted.
    target.Assign_Nil();
    LoadOnLoaderContext(target);
    ASSERT_FALSE(target.ObjectLoaded());
    EXPECT_EQ(frameOfFourHeads(), 0);
    Devices.Objects.erase(50);
}

TEST_F(ImageDrawEyesGL, AHeadsetsEyesProjectAndViewTheActiveScene) {
    // The eyes' projections squeeze the head's picture into the left and
    // the right half; the right eye's view lifts it by half the head.
    float y0 = 1e9f, y1 = -1e9f;
    for (const auto& t : Image().FObjectTriangleList)
        for (const auto& v : t.V)
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    const TD3DMatrix& head = Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix[0];
    TD3DMatrix toLeft, toRight, identity, lift;
    D3DMatrixIdentity(identity);
    D3DMatrixIdentity(toLeft);
    toLeft.m[0][0] = 0.5f;
    toLeft.m[3][0] = -0.5f;
    toRight = toLeft;
    toRight.m[3][0] = 0.5f;
    D3DMatrixIdentity(lift);
    lift.m[3][1] = (y1 - y0) / 2;
    ASSERT_TRUE(StartVR(Product(head, toLeft), Product(head, toRight), identity, lift)) << "the stand-in VR did not start";
    Renderer->FRenderedPreset.FVR_Enabled = true;
    const TRgb bg = Quantised(Background);

    // The object's scene is not the active one: the heads keep their own
    // camera.
    Devices.ActiveSceneNr = Drawer->Used_Scene_Address + 1;
    QImage left = Head(0);
    ExpectAt(left, 64, 64, Quarters[0], "another scene");
    ExpectAt(left, 192, 64, Quarters[1], "another scene");

    Devices.ActiveSceneNr = Drawer->Used_Scene_Address;
    left = Head(0);
    const QImage right = Head(1);
    ExpectAt(left, 32, 64, Quarters[0], "left eye");
    ExpectAt(left, 96, 192, Quarters[3], "left eye");
    ExpectAt(left, 192, 128, bg, "left eye");
    ExpectAt(right, 160, 64, White, "right eye, lifted");
    ExpectAt(right, 224, 64, White, "right eye, lifted");
    ExpectAt(right, 160, 192, bg, "right eye, lifted");
    ExpectAt(right, 64, 64, bg, "right eye");
    // The drawn projection is the eye's.
    EXPECT_FLOAT_EQ(ObjectStatus.Actual_ProjectionMatrix.m[3][0], Product(head, toRight).m[3][0]);

    // A preset that keeps its own projections: the heads' cameras with the
    // eye's view.
    Renderer->FRenderedPreset.FVR_UseEyeProjectionFromHMD = false;
    left = Head(0);
    ExpectAt(left, 64, 64, Quarters[0], "own projection");
    ExpectAt(left, 192, 192, Quarters[3], "own projection");
}

} // namespace
