/*
 * Provides the fixture for tests that draw a picture object through the renderer and compare the
 * pixels. SetUp builds a GL device, a renderer with one offscreen head, a drawer and a directory
 * through which objects are looked up, then loads the picture. A test changes the object status,
 * the values or the renderer, calls Load or PrepareAgain where the change needs it, and calls
 * Frame to draw and get the head as an image. The renderer's scene callback leads back to the
 * fixture's drawer. TearDown takes everything apart in a fixed order.
 */
#pragma once

// An image object drawn by the renderer's scene pass on llvmpipe into a
// 256 x 256 head: a generated picture of four coloured quarters, loaded and
// prepared as the object loader does it, drawn with the states its object
// device status asks for; the head is read back for comparison with colours
// computed by hand.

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

namespace marlith::test::imagedraw {

constexpr int Size = 256;
using TRgb = std::array<float, 3>;

// The four quarters of the picture: top left, top right, bottom left,
// bottom right.
inline const std::array<TRgb, 4> Quarters{{{0.8f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.2f}, {0.2f, 0.2f, 0.8f}, {0.9f, 0.9f, 0.3f}}};
inline const TRgb Background{0.2f, 0.4f, 0.6f};

// Rounds to the nearest 8-bit step, so 0.8 becomes 204 and 0.2 becomes 51; alpha is 255.
inline QRgb ToRgb(const TRgb& C) {
    return qRgb(int(std::lround(C[0] * 255)), int(std::lround(C[1] * 255)), int(std::lround(C[2] * 255)));
}
// Gives the colour as it survives 8-bit storage: 0.3 turns into 77 / 255, about 0.302. Expected
// values should start from this, since the picture is saved with 8 bits per channel.
inline TRgb Quantised(const TRgb& C) {
    return {std::round(C[0] * 255) / 255, std::round(C[1] * 255) / 255, std::round(C[2] * 255) / 255};
}

// Answers the lookups from plain maps that a test fills. A number without an entry counts as
// absent or disabled, and there are no modifiers at all. The maps hold pointers without owning
// them, so an entry for a test's local object has to be erased before that object goes away.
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
    TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t Nr) override {
        const auto it = Lights.find(Nr);
        return it == Lights.end() ? nullptr : it->second;
    }
    bool LightDeviceEnabled(int32_t Nr) override { return Lights.count(Nr) > 0; }
    bool NetworkClientConnectedSlave() override { return false; }
    const TQuovanta_FogDeviceStatus* FogDevice(int32_t Nr) override {
        const auto it = Fogs.find(Nr);
        return it == Fogs.end() ? nullptr : &it->second->S;
    }
    bool FogDeviceEnabled(int32_t Nr) override { return Fogs.count(Nr) > 0; }
    // The check for a negative number keeps the default of -1 from matching a scene number of -1.
    bool ActiveScene(int32_t Nr) override { return Nr >= 0 && Nr == ActiveSceneNr; }

    std::map<int32_t, TZRL_ImageObjectDeviceRef> Objects;
    std::map<int32_t, TQuovanta_CompleteFogDeviceStatus*> Fogs;
    std::map<int32_t, TQuovanta_CompleteLightDeviceStatus*> Lights;
    int32_t ActiveSceneNr = -1;
};

class ImageDrawGL : public ::testing::Test {
public:
    static constexpr int32_t Address = 3;

    // The order counts: the device and its main context come before the renderer, the status
    // before the drawer that points to it, and the drawer and the directory before Load. A failed
    // ASSERT leaves this method early, so a derived SetUp must test HasFatalFailure before it uses
    // the members.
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
        // These flags are set directly because SetUp runs no initialisation of the renderer
        // itself.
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
        // The three viewport lists get the same full-size entry, so head and back buffer
        // coordinates agree. A test that adds heads has to extend all three.
        l.FViewPortDev = l.FViewPort = l.FViewPortHeadToBackbuffer = {vp};
        l.FViewPortBackBufferTexture = vp;
        ResetStatus();
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), Address, &ObjectStatus, &SceneStatus);
        Devices.Objects[Address] = {&ObjectStatus, Drawer.get(), nullptr, {}, false};
        SetImageDeviceDirectory(&Devices);
        // RenderScene reaches the object through this callback. Scenes counts the calls, so a test
        // can tell whether the scene was drawn.
        Renderer->EvRenderScene = [this](void*) {
            ++Scenes;
            Drawer->Draw();
        };
        Load();
    }
    // The directory is unset first, so that nothing finds the drawer any more, and the drawer goes
    // before the renderer it points to. The back buffers and the output device are let go before
    // the wait for pending releases. The check for a renderer is needed because SetUp may have
    // stopped before making one.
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
        ObjectStatus = test::PictureObjectStatus(Address);
    }
    // The picture as a 256 x 256 image object with a 2 x 2 grid on one
    // texture (and Mask, when given, on level 1), loaded on a loader context
    // and prepared.
    void Load(const QImage* Mask = nullptr) {
        QImage img(Size, Size, QImage::Format_ARGB32);
        // The index adds 2 for the lower half and 1 for the right half: the pixel at x 200, y 10
        // gives 0 + 1, the top right quarter.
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
            // Only the width is taken, so a mask is expected to be square.
            v.ImageTextureSize_Square[1] = Mask->width();
            v.ImageMipmapCount[1] = 1;
        }
        // Runs after the picture and the mask are filled in, so a test can override any of these
        // values.
        if (AdjustValues)
            AdjustValues(v);
        Image().SetNext_Values(v);
        ASSERT_TRUE(LoadOnLoaderContext(Image()));
        Image().FNeedsFullPrepare = true;
        Image().PrepareDrawing(false);
        ASSERT_TRUE(Image().FPreparedForDrawing);
        // The camera: the picture's grid over the whole head.
        if (Image().FLayoutType == qvltImage) {
            // Clip space runs from -1 to 1, so a corner at -1, -1 with an extent of 2 by 2 covers
            // the head.
            ASSERT_TRUE(FitImageGridToClipRect(*Drawer, -1.0f, -1.0f, 2.0f, 2.0f));
        }
    }
    // Technique "T" of an effect written from Source into the test's folder.
    void EffectTechnique(const QString& FileName, const char* Source, TZRL_ShaderRendering_EffectTechnique*& Technique) {
        const QString path = Dir.path() + QLatin1Char('/') + FileName;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Source);
        file.close();
        Technique = RendererEffectManager(Renderer.get())->GetEffectTechnique(path, QStringLiteral("T"), 0, true);
        ASSERT_TRUE(Technique && Technique->GetEffect(false))
            << (Technique ? Technique->BaseEffect()->EffectErrorMessage().toStdString() : "");
    }
    // Target's LoadObject on a context of its own, as the object loader
    // runs it; its result.
    bool LoadOnLoaderContext(TZRL_D3D_Image& Target) {
        bool loaded = false;
        std::thread loader([&] {
            gl::TContextHandle context;
            if (FAILED(Device->CreateContext(QStringLiteral("Loader"), context)))
                return;
            if (SUCCEEDED(Device->MakeCurrent(context))) {
                loaded = Target.LoadObject();
                // Waits until the GL work of the load is complete, so the main context does not
                // use half-finished textures. The context is then unbound before it is released.
                Device->Finish();
                Device->MakeCurrent({});
            }
            Device->ReleaseContext(context);
        });
        loader.join();
        return loaded;
    }
    // Prepares the object again, as the frame after a change of its status
    // does, with the test camera over the whole head.
    void PrepareAgain() {
        ASSERT_TRUE(Drawer->ObjectAccessArea_Enter(5000));
        Image().FNeedsFullPrepare = true;
        Image().PrepareDrawing(false);
        // The result is kept and asserted only after the access area is left; an ASSERT here would
        // return with the area still entered.
        const bool fitted = FitImageGridToClipRect(*Drawer, -1.0f, -1.0f, 2.0f, 2.0f);
        Drawer->ObjectAccessArea_Leave();
        ASSERT_TRUE(fitted);
    }
    // One frame of the scene pass; the head read back. Record: the object
    // records its states anew.
    QImage Frame(bool Record = true) {
        if (Record)
            Image().FRenderStateBlock_Modified = true;
        // Each frame moves the time on by 40 ms, so the first one after SetUp runs at 100040.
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
    // The image values hold raw pointers to these bitmaps, so the fixture keeps them alive after
    // Load returns.
    std::unique_ptr<TZRL_Bitmap> Picture, MaskPicture;
    TDrawDevices Devices;
    int Scenes = 0;
    // Changes to the picture's values before a load (an effect, say).
    std::function<void(TZRL_D3D_ImageValues&)> AdjustValues;
};

} // namespace marlith::test::imagedraw
