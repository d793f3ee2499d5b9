// Image objects drawn by the renderer's scene pass on llvmpipe into a
// 256 x 256 head: a generated picture of four coloured quarters, loaded and
// prepared as the object loader does it, drawn through the fixed-function
// effect with the states its object device status asks for; the head is
// read back and compared with colours computed by hand.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_OutputDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ImageObjectCamera.h"
#include "support/PictureObjects.h"
#include "support/WallClock.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

constexpr int Size = 256;
using TRgb = std::array<float, 3>;

// The four quarters of the picture: top left, top right, bottom left,
// bottom right.
const std::array<TRgb, 4> Quarters{{{0.8f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.2f}, {0.2f, 0.2f, 0.8f}, {0.9f, 0.9f, 0.3f}}};
const TRgb Background{0.2f, 0.4f, 0.6f};

QRgb ToRgb(const TRgb& C) {
    return qRgb(int(std::lround(C[0] * 255)), int(std::lround(C[1] * 255)), int(std::lround(C[2] * 255)));
}
TRgb Quantised(const TRgb& C) {
    return {std::round(C[0] * 255) / 255, std::round(C[1] * 255) / 255, std::round(C[2] * 255) / 255};
}

class TDrawDevices final : public IZRL_ImageDeviceDirectory {
public:
    bool ObjectDevice(int32_t Nr, TZRL_ImageObjectDeviceRef& Device) override {
        const auto it = Objects.find(Nr);
        if (it == Objects.end())
            return false;
        Device = it->second;
        return true;
    }
    void InteractivityValue_Reset(int32_t) override {}
    bool ModifierDevice(int32_t, TQuovanta_CompleteModifierDeviceStatus*&, TZRL_D3D_ImageServer_ModifierImage*&) override {
        return false;
    }
    TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t) override { return nullptr; }
    bool LightDeviceEnabled(int32_t) override { return false; }
    bool NetworkClientConnectedSlave() override { return false; }
    TQuovanta_CompleteFogDeviceStatus* FogDevice(int32_t Nr) override {
        const auto it = Fogs.find(Nr);
        return it == Fogs.end() ? nullptr : it->second;
    }
    bool FogDeviceEnabled(int32_t Nr) override { return Fogs.count(Nr) > 0; }

    std::map<int32_t, TZRL_ImageObjectDeviceRef> Objects;
    std::map<int32_t, TQuovanta_CompleteFogDeviceStatus*> Fogs;
};

class ImageDrawGL : public ::testing::Test {
public:
    static constexpr int32_t Address = 3;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Cache = std::make_unique<TTextureCacheScope>(Dir.path() + QStringLiteral("/cache"));
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        Device = std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
        ASSERT_TRUE(Device) << error.toStdString();
        ASSERT_EQ(Device->MakeCurrent(Device->MainContext()), D3D_OK);
        Global.S.Background_Color = D3DCOLORVALUE{Background[0], Background[1], Background[2], 1};
        Renderer = std::make_unique<TZRL_D3D_Renderer>(&Global, &Clock);
        Renderer->SetRenderDevice(Device);
        Renderer->FRenderer_Initialized = true;
        Renderer->FNeedsTo_Initialize = false;
        Renderer->FRenderAPI_IsD3D11 = false;
        Renderer->FUseMultithreading = false;
        Renderer->TimeForInfosToFadeOut = ZRL_LogoFadeIdle;
        Renderer->RenderTime_FrameBegin_MS = 100000;
        Renderer->FD3DResoureReleaseManagerThread->Start();
        Renderer->FShaderRendering_Effect_Manager = MakeRendererEffectManager(Renderer.get());
        auto* ff = ZRL_Technique();
        ASSERT_TRUE(ff && ff->GetEffect(false)) << "the fixed-function effect did not compile";
        auto output = std::make_shared<TZRL_OutputDevice>(Device);
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = params.BackBufferHeight = Size;
        ASSERT_EQ(output->CreateOffscreenSwapChains(1, params), D3D_OK);
        Renderer->SetOutputDevice(output);
        auto& l = Renderer->FHeadLayout;
        TZRL_Renderer_Viewport vp;
        Renderer_Viewport_SetWidth(vp, Size);
        Renderer_Viewport_SetHeight(vp, Size);
        Renderer_Viewport_SetMaxZ(vp, 1);
        l.Used_Viewports = 1;
        l.FViewPortDev = l.FViewPort = l.FViewPortHeadToBackbuffer = {vp};
        l.FViewPortBackBufferTexture = vp;
        ResetStatus();
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), Address, &ObjectStatus, &SceneStatus);
        Devices.Objects[Address] = {&ObjectStatus, Drawer.get(), nullptr, {}, false};
        SetImageDeviceDirectory(&Devices);
        Renderer->EvRenderScene = [this](void*) {
            ++Scenes;
            Drawer->Draw();
        };
        Load();
    }
    void TearDown() override {
        SetImageDeviceDirectory(nullptr);
        Drawer.reset();
        if (Renderer) {
            Renderer->Actual_Backbuffer.SetToNil(true);
            Renderer->Used_Backbuffer.SetToNil(true);
            Renderer->SetOutputDevice(nullptr);
            Renderer->FD3DResoureReleaseManagerThread->WaitForAllReleased(5000);
            Renderer->FShaderRendering_Effect_Manager.reset();
            Renderer->FRenderer_Initialized = false;
            Renderer.reset();
        }
        SetRendererHostHooks({});
        Cache.reset();
    }
    TZRL_ShaderRendering_EffectTechnique* ZRL_Technique() {
        return static_cast<TZRL_ShaderRendering_EffectTechnique*>(Renderer->FShaderRenderingEffect_ObjectDraw_Default);
    }
    TZRL_D3D_Image& Image() { return *Drawer->ScreenImage(); }
    TZRL_SetParametersStatus& Params() { return ObjectStatus.S.SetParametersStatus; }

    void ResetStatus() {
        ObjectStatus = TQuovanta_CompleteObjectDeviceStatus{};
        ObjectStatus.Address = Address;
        ObjectStatus.S = MakeInitialObjectDeviceStatus();
        ObjectStatus.S.AmbientColor = D3DCOLORVALUE{1, 1, 1, 1};
        ObjectStatus.S.Scale = {1.0f, 1.0f, 1.0f};
        ObjectStatus.Actual_UserWorldScaling = 1.0f;
        D3DMatrixIdentity(ObjectStatus.Actual_WorldMatrix);
        for (auto& m : ObjectStatus.Actual_MaskCoordsDeviceStatus)
            m.Scale = {1.0f, 1.0f};
    }
    // The picture as a 256 x 256 image object with a 2 x 2 grid on one
    // texture (and Mask, when given, on level 1), loaded on a loader context
    // and prepared.
    void Load(const QImage* Mask = nullptr) {
        QImage img(Size, Size, QImage::Format_ARGB32);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                img.setPixel(x, y, ToRgb(Quarters[size_t((y >= Size / 2 ? 2 : 0) + (x >= Size / 2 ? 1 : 0))]));
        const QString path = Dir.path() + QStringLiteral("/quarters.png");
        ASSERT_TRUE(img.save(path, "PNG"));
        TZRL_BitmapProperties props;
        props.RGBFileName = path;
        Picture = std::make_unique<TZRL_Bitmap>();
        Picture->AssignImage(props);
        ASSERT_TRUE(Picture->Ready());
        TZRL_D3D_ImageValues v = test::StillPictureValues(Picture.get(), Size, 2);
        if (Mask) {
            const QString maskPath = Dir.path() + QStringLiteral("/mask.png");
            ASSERT_TRUE(Mask->save(maskPath, "PNG"));
            TZRL_BitmapProperties maskProps;
            maskProps.RGBFileName = maskPath;
            MaskPicture = std::make_unique<TZRL_Bitmap>();
            MaskPicture->AssignImage(maskProps);
            ASSERT_TRUE(MaskPicture->Ready());
            v.Image[1] = MaskPicture.get();
            v.ImageTextureSize_Square[1] = Mask->width();
            v.ImageMipmapCount[1] = 1;
        }
        Image().SetNext_Values(v);
        bool loaded = false;
        std::thread loader([&] {
            gl::TContextHandle context;
            ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
            ASSERT_EQ(Device->MakeCurrent(context), D3D_OK);
            loaded = Image().LoadObject();
            Device->Finish();
            Device->MakeCurrent({});
            Device->ReleaseContext(context);
        });
        loader.join();
        ASSERT_TRUE(loaded);
        Image().FNeedsFullPrepare = true;
        Image().PrepareDrawing(false);
        ASSERT_TRUE(Image().FPreparedForDrawing);
        // The camera: the picture's grid over the whole head.
        ASSERT_TRUE(FitImageGridToClipRect(*Drawer, -1.0f, -1.0f, 2.0f, 2.0f));
    }
    // One frame of the scene pass; the head read back.
    QImage Frame() {
        Image().FRenderStateBlock_Modified = true;
        Renderer->RenderTime_FrameBegin_MS += 40;
        Drawer->PreparePerFrameData();
        EXPECT_TRUE(Renderer->RenderScene());
        const auto& chain = Renderer->OutputDevice()->SwapChains()[0];
        QImage image(Size, Size, QImage::Format_ARGB32);
        EXPECT_EQ(Device->ReadSurface(gl::TSurfaceRef{chain.BackBuffer, 0, 0}, gl::TRect{0, 0, Size, Size},
                                      image.bits(), uint32_t(image.bytesPerLine())),
                  D3D_OK);
        return image;
    }
    // The centre of each quarter against Expected(quarter colour).
    static void ExpectQuarters(const QImage& Img, const std::function<TRgb(const TRgb&)>& Expected,
                               const std::string& What, float Tolerance = 1.01f / 255.0f) {
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * Size / 2 + Size / 4, y = (q / 2) * Size / 2 + Size / 4;
            const QRgb got = Img.pixel(x, y);
            const TRgb want = Expected(Quantised(Quarters[size_t(q)]));
            EXPECT_NEAR(qRed(got) / 255.0f, want[0], Tolerance) << What << ", quarter " << q;
            EXPECT_NEAR(qGreen(got) / 255.0f, want[1], Tolerance) << What << ", quarter " << q;
            EXPECT_NEAR(qBlue(got) / 255.0f, want[2], Tolerance) << What << ", quarter " << q;
        }
    }

    QTemporaryDir Dir;
    std::unique_ptr<TTextureCacheScope> Cache;
    test::TWallClock Clock;
    TQuovanta_CompleteGlobalDeviceStatus Global;
    std::shared_ptr<gl::TRenderDevice> Device;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TQuovanta_CompleteObjectDeviceStatus ObjectStatus;
    TQuovanta_CompleteSceneDeviceStatus SceneStatus;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
    std::unique_ptr<TZRL_Bitmap> Picture, MaskPicture;
    TDrawDevices Devices;
    int Scenes = 0;
};

TEST_F(ImageDrawGL, StatusSettingsGiveTheColoursOfTheFixedPipeline) {
    TQuovanta_CompleteFogDeviceStatus fog;
    fog.S.FogType = ftLINEAR;
    fog.S.Color = D3DCOLORVALUE{1, 0, 0, 1};
    fog.S.StartPos = -1.0f; // the picture lies at view depth 0: half fog
    fog.S.EndPos = 1.0f;
    Devices.Fogs[5] = &fog;
    const TRgb bg = Quantised(Background);
    struct TCase {
        const char* Name;
        std::function<void(ImageDrawGL&)> Set;
        std::function<TRgb(const TRgb&)> Expected;
    };
    const std::vector<TCase> cases = {
        {"default states show the picture", [](ImageDrawGL&) {}, [](const TRgb& T) { return T; }},
        {"half transparent over the background",
         [](ImageDrawGL& F) {
             F.ObjectStatus.S.AmbientColor.a = 0.5f;
             F.Params().BlendSourceFunc = 4; // SRC_ALPHA
         },
         [&](const TRgb& T) {
             return TRgb{T[0] * 0.5f + bg[0] * 0.5f, T[1] * 0.5f + bg[1] * 0.5f, T[2] * 0.5f + bg[2] * 0.5f};
         }},
        {"ambient colour modulates",
         [](ImageDrawGL& F) { F.ObjectStatus.S.AmbientColor = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1.0f}; },
         [](const TRgb& T) { return TRgb{T[0], T[1] * 0.5f, T[2] * 0.25f}; }},
        {"texture transform moves the picture by half its width",
         [](ImageDrawGL& F) {
             F.Params().TexCoordOp[0] = 1; // the device transforms the coordinates
             F.Params().TexAddressU[0] = 0; // WRAP
             F.Params().TexFilterMIN[0] = F.Params().TexFilterMAG[0] = 0; // POINT
         },
         [](const TRgb& T) { return T; }},
        {"linear fog halfway", [](ImageDrawGL& F) { F.Params().UsedFogDevice = 2, F.Params().UsedFogDevice_Nr = 5; },
         [](const TRgb& T) { return TRgb{(T[0] + 1.0f) / 2, T[1] / 2, T[2] / 2}; }},
        {"fog device 300 is no fog device",
         [](ImageDrawGL& F) { F.Params().UsedFogDevice = 2, F.Params().UsedFogDevice_Nr = 300; },
         [](const TRgb& T) { return T; }},
        {"alpha test discards what fails the reference",
         [](ImageDrawGL& F) {
             F.ObjectStatus.S.AmbientColor.a = 0.4f;
             F.Params().AlphaTestEnabled = true;
             F.Params().AlphaFunc = 3; // GREATER
             F.ObjectStatus.S.FadeParametersStatus.AlphaRefValue = 128;
         },
         [&](const TRgb&) { return bg; }},
        {"sorted drawing shows the same picture", [](ImageDrawGL& F) { F.Params().DrawMethod = dmSorted; },
         [](const TRgb& T) { return T; }},
    };
    for (const TCase& c : cases) {
        ResetStatus();
        c.Set(*this);
        if (std::string(c.Name).find("texture transform") != std::string::npos) {
            // The stage's transform adds half a texture to u (third row of a
            // two-coordinate transform); the right half shows the left.
            D3DMatrixIdentity(Drawer->TextureTransformMatrix[0]);
            Drawer->TextureTransformMatrix[0].m[2][0] = 0.5f;
            const QImage img = Frame();
            for (int q = 0; q < 4; ++q) {
                const int x = (q % 2) * Size / 2 + Size / 4, y = (q / 2) * Size / 2 + Size / 4;
                EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, ToRgb(Quarters[size_t(q ^ 1)]) & 0xFFFFFF) << c.Name << " " << q;
            }
            D3DMatrixIdentity(Drawer->TextureTransformMatrix[0]);
            continue;
        }
        ExpectQuarters(Frame(), c.Expected, c.Name);
    }
    EXPECT_EQ(Scenes, int(cases.size()));
}

TEST_F(ImageDrawGL, RecordingCorrectsOutOfTableSettingsInTheStatus) {
    auto& sp = Params();
    sp.BlendDestFunc = 9;
    sp.BlendSourceFunc = -1;
    sp.DepthFunc = 12;
    sp.MaxAnisotropy[0] = 1000;
    sp.TexFilterMIN[0] = 2; // ANISOTROPIC
    const bool anisotropic = MinFilterParams[2].Supported;
    MinFilterParams[2].Supported = false;
    Frame();
    MinFilterParams[2].Supported = anisotropic;
    const TZRL_ImageStateRecord& rec = Image().FStateRecord;
    EXPECT_EQ(rec.Blend.Dest, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(sp.BlendDestFunc, 5);
    EXPECT_EQ(rec.Blend.Src, D3DBLEND_ONE);
    EXPECT_EQ(sp.BlendSourceFunc, 1);
    EXPECT_EQ(sp.DepthFunc, 7);
    EXPECT_EQ(rec.DepthStencil.DepthFunc, D3DCMP_NOTEQUAL);
    // An unsupported filter steps down to the next supported one.
    EXPECT_EQ(rec.Stages[0].Sampler.MinFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(sp.TexFilterMIN[0], 1u);
    // Anisotropy above the adapter's limit is lowered to it and stays there.
    const uint32_t limit = uint32_t(std::max(Device->Info().MaxAnisotropy, 1.0f));
    EXPECT_EQ(sp.MaxAnisotropy[0], limit);
    EXPECT_EQ(rec.Stages[0].Sampler.MaxAnisotropy, limit);
    // Only level 0 has a texture: stage 0 in use, stages 1..7 off.
    EXPECT_EQ(Image().Used_DrawnTexStages, 1);
    for (size_t s = 1; s < 8; ++s) {
        EXPECT_EQ(rec.Stages[s].ColorOp, ZRL_TOP_DISABLE) << s;
        EXPECT_EQ(rec.Stages[s].TransformFlags, 0u) << s;
    }
}

TEST_F(ImageDrawGL, StreamingInSmallChunksThatWrapDrawsTheWholePicture) {
    // Chunks of three vertices in a buffer of two chunks: the write
    // position wraps inside each texture and every chunk is written again.
    Image().FHWVertexBufferNumVertices = 3;
    Image().FHWVertexBufferToDrawDataSize = 2 * 3 * 48;
    const int32_t before = Renderer->TotalVertexbuffersUpdated;
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "wrapped chunks");
    EXPECT_EQ(Renderer->TotalVertexbuffersUpdated - before, Image().FVertexListCount / 3);
}

TEST_F(ImageDrawGL, SortedDrawingSkipsTrianglesAtOrBeforeTheNearPlane) {
    Params().DrawMethod = dmSorted;
    for (auto& p : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
        p.m[3][2] = 0.0f; // screen depth 0
    const int32_t sortedBefore = Renderer->TotalSortedTriangles;
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "depth 0");
    EXPECT_EQ(Renderer->TotalSortedTriangles - sortedBefore, Image().FTriangleListCount);
    for (const auto& info : Image().FObjectTriangleList_AdditionalInfos)
        EXPECT_FALSE(info.IsVisible);
}

TEST_F(ImageDrawGL, FirstDrawIsLoggedOnceAndStatisticsCountEachDraw) {
    TLogCapture log;
    Renderer->TotalObjectsDrawn = 0;
    Frame();
    Frame();
    int firstDrawLines = 0;
    for (const QString& line : log.Texts())
        if (line.startsWith(QStringLiteral("First draw of object[3] (in ")) && line.endsWith(QStringLiteral("ms)")))
            ++firstDrawLines;
    EXPECT_EQ(firstDrawLines, 1);
    EXPECT_EQ(Renderer->TotalObjectsDrawn, 2);
}

TEST_F(ImageDrawGL, ARecompiledEffectEndsTheDrawAndAsksForAReload) {
    // The object draws with an effect of its own (here the fixed-function
    // one); a recompile changes the effect's state tag.
    TZRL_ShaderRendering_EffectTechnique* t = ZRL_Technique();
    Image().UsedEffect = t;
    Image().FShaderChangedTAG = t->BaseEffect()->EffectStateChangedTAG();
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "own effect");
    t->BaseEffect()->IncEffectStateChangedTAG();
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "after the recompile");
    EXPECT_EQ(Image().UsedEffect, nullptr);
    EXPECT_TRUE(Image().FForceFullReload.load());
    EXPECT_NE(Image().ForcedObjectID(), Image().ActualObjectID());
}

TEST_F(ImageDrawGL, AnObjectToDrawWithAnotherTextureCountIsNotDrawn) {
    TLogCapture log;
    TQuovanta_CompleteObjectDeviceStatus otherStatus = ObjectStatus;
    TZRL_Object_Drawer other(Renderer.get(), 4, &otherStatus, &SceneStatus);
    TZRL_D3D_ImageValues v = *Image().Assigned_Values();
    v.ImageToDraw = other.ScreenImage();
    Image().SetAssigned_Values(v);
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "not ready");
    EXPECT_FALSE(Drawer->DrawObject.load());
    EXPECT_EQ(log.Count(QStringLiteral("Not drawing object[3], because object-to-draw[4] is not ready")), 1);
    // The other object is not loaded: no update is asked for.
    EXPECT_EQ(log.Count(QStringLiteral("Forcing update of object[3], because object-to-draw[4] has changed data")), 0);
}

// An effect of the object's own that declares two viewport sizes as floats,
// one as an integer, and the additional camera.
const char* SizesEffect = R"(
float fViewport_Width;
int fViewport_Height;
float fViewport_X;
float fViewport_AspectRatio;
float4 vWorldCameraPosition_Additional;
float4x4 matWorldViewProj;
float4 VS(float3 Pos : POSITION) : POSITION { return mul(float4(Pos, 1.0), matWorldViewProj); }
float4 PS() : COLOR0 {
    return float4(fViewport_Width + fViewport_X, float(fViewport_Height), fViewport_AspectRatio,
                  vWorldCameraPosition_Additional.x);
}
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

TEST_F(ImageDrawGL, AMaskLevelModulatesThePicture) {
    QImage mask(64, 64, QImage::Format_ARGB32);
    mask.fill(qRgb(128, 128, 128));
    Load(&mask);
    ASSERT_TRUE(Image().FMaskTexture[0][0]);
    ExpectQuarters(Frame(), [](const TRgb& T) { return TRgb{T[0] * 128 / 255, T[1] * 128 / 255, T[2] * 128 / 255}; },
                   "grey mask", 2.01f / 255.0f);
    EXPECT_EQ(Image().Used_DrawnTexStages, 2);
}

TEST_F(ImageDrawGL, ViewportSizesFollowTheParametersTypesAndAnUnknownSceneDeviceTakesTheOwnCamera) {
    const QString path = Dir.path() + QStringLiteral("/Sizes.fx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SizesEffect);
    file.close();
    TZRL_ShaderRendering_EffectTechnique* t =
        RendererEffectManager(Renderer.get())->GetEffectTechnique(path, QStringLiteral("T"), 0, true);
    ASSERT_TRUE(t && t->GetEffect(false)) << (t ? t->BaseEffect()->EffectErrorMessage().toStdString() : "");
    ASSERT_EQ(Device->SetViewport(gl::TViewport{8, 0, 1920, 1080, 0.0f, 1.0f}), D3D_OK);
    SceneStatus.S.Camera.Camera_PositionVector = {1.0f, 2.0f, 3.0f};
    TZRL_ShaderRendering_Effect& fx = *t->BaseEffect();
    for (const int32_t nr : {-1, 300, Address}) {
        SCOPED_TRACE(nr);
        Params().ConnectedShaderUsesScene_Nr = nr;
        const float zero[4] = {};
        fx.SetValue(fx.GetParameterByName(QStringLiteral("vWorldCameraPosition_Additional")), zero, 16);
        Image().SetCameraAndViewportParameters(t, true);
        float width = 0, x = 0, aspect = 0, camera[4] = {};
        int32_t height = 0;
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_Width")), &width, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_X")), &x, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_Height")), &height, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_AspectRatio")), &aspect, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("vWorldCameraPosition_Additional")), camera, 16);
        EXPECT_EQ(width, 1920.0f);
        EXPECT_EQ(x, 8.0f);
        EXPECT_EQ(height, 1080);
        EXPECT_EQ(aspect, 1.7777778f);
        EXPECT_EQ(camera[0], 1.0f);
        EXPECT_EQ(camera[1], 2.0f);
        EXPECT_EQ(camera[2], 3.0f);
        EXPECT_EQ(camera[3], 1.0f);
    }
    EXPECT_EQ(Image().SetCameraAndViewportParameters(nullptr, false), 1);
}

} // namespace
