// An image object unloads on a real GL device: its textures and buffers go
// back to the renderer's resource manager, and a player step that raises
// leaves the rest of the unload to run.

#include "../RenderTestSupport.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <QRegularExpression>
#include "support/WallClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {


// A video engine whose video player cannot be stopped.
class TFailingVideoEngine final : public TZRL_RendererComponent, public TZRL_ImageObjectMediaServices {
public:
    void StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& /*Player*/) override {
        throw std::runtime_error("player gone");
    }
    void Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) override {
        Player = nullptr;
        ++LoopPlayersStopped;
    }
    static inline int LoopPlayersStopped = 0;
};

} // namespace

TEST(RenderObjectUnloadGL, AFailingPlayerStepStillGivesEverythingBack) {
    TZRL_RendererComponentFactories factories = RendererComponentFactories();
    factories.VideoEngine = [](TZRL_D3D_Renderer*) { return std::make_unique<TFailingVideoEngine>(); };
    TFactoriesScope scope(factories);
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    QString error;
    std::shared_ptr<gl::TRenderDevice> device(gl::CreateGLRenderDevice({}, error));
    ASSERT_TRUE(device) << error.toStdString();
    TWallClock clock;
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &clock);
    renderer->SetRenderDevice(device);
    renderer->FRenderer_Initialized = true;
    TZRL_D3D_ResourceManager& manager = *renderer->FD3DResoureReleaseManagerThread;
    manager.Start();

    TQuovanta_CompleteObjectDeviceStatus objectStatus;
    TQuovanta_CompleteSceneDeviceStatus sceneStatus;
    TZRL_Object_Drawer drawer(renderer.get(), 3, &objectStatus, &sceneStatus);
    TZRL_D3D_Image& image = *drawer.ScreenImage();

    // What a load leaves: textures of both eyes, a mask, a vertex buffer.
    std::vector<gl::TTextureHandle> made;
    gl::TBufferHandle buffer;
    std::thread loader([&] {
        gl::TContextHandle context;
        ASSERT_EQ(device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
        ASSERT_EQ(device->MakeCurrent(context), D3D_OK);
        const D3DSURFACE_DESC plain{D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE,
                                    0, 64, 64};
        for (int i = 0; i < 3; ++i) {
            gl::TTextureHandle t;
            ASSERT_EQ(renderer->CreateNewTexture(t, plain, 1, false), D3D_OK);
            made.push_back(t);
        }
        ASSERT_EQ(renderer->CreateNewVertexBuffer(4800, 0, 0, D3DPOOL_DEFAULT, buffer), D3D_OK);
        device->Flush();
        device->MakeCurrent({});
        device->ReleaseContext(context);
    });
    loader.join();
    ASSERT_EQ(made.size(), 3u);
    image.FTextures[0] = {made[0]};
    image.FTextures[1] = {made[1]};
    image.FMaskTexture[0][0] = made[2];
    image.FHWVertexBufferToDrawVBuff_Static = buffer;
    int playerStandIn = 0, loopStandIn = 0;
    image.FVideoOnTexture_Player = reinterpret_cast<IZRL_PooledVideoPlayer*>(&playerStandIn);
    image.FAV_LoopAndPlaylist_Player = reinterpret_cast<TZRL_AV_LoopAndPlaylist_Player*>(&loopStandIn);
    image.SetNext_Values(Image_Nil_Values);
    image.FObjectLoaded = true;
    image.FForcedObjectID = NewObjectID();

    TLogCapture log;
    image.UnloadObject(false);

    EXPECT_FALSE(image.ObjectLoaded());
    EXPECT_TRUE(image.IDsEqual());
    EXPECT_EQ(image.FVideoOnTexture_Player, nullptr);
    EXPECT_EQ(image.FAV_LoopAndPlaylist_Player, nullptr);
    EXPECT_EQ(TFailingVideoEngine::LoopPlayersStopped, 1);
    EXPECT_TRUE(image.FTextures[0].empty() && image.FTextures[1].empty());
    EXPECT_FALSE(image.IsTextureThereForTexLevel(1));
    EXPECT_TRUE(image.FHWVertexBufferToDrawVBuff_Static.IsNil());
    const QStringList texts = log.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Unloading Dev[3]...")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("TZRL_D3D_Image.UnLoadObject(Address[3]).StopVideoOnTexturePlayer() exception: player gone")));
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^Unloading Dev\\[3\\] OK in \\d+\\.\\d{3}ms$"))).size(),
              1)
        << texts.join(QLatin1Char('\n')).toStdString();

    // The resource manager frees them on its thread.
    EXPECT_EQ(manager.WaitForAllReleased(5000), 0);
    gl::TTextureDesc desc;
    for (gl::TTextureHandle t : made)
        EXPECT_NE(device->GetTextureDesc(t, desc), D3D_OK);
    renderer->FRenderer_Initialized = false;
    renderer.reset();
    SetRendererHostHooks({});
}
