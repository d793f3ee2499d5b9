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
#include "support/WallClock.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// A video engine whose video player cannot be stopped.
class TFailingVideoEngine final : public TZRL_RendererComponent, public TZRL_ImageObjectMediaServices {
public:
    // Raises without touching the player reference, so a player slot that is null after the unload
    // was cleared by the unload itself.
    void StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& /*Player*/) override {
        throw std::runtime_error("player gone");
    }
    // Empties the slot and counts the call, which shows that this step still ran although the one
    // for the video player raised.
    void Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) override {
        Player = nullptr;
        ++LoopPlayersStopped;
    }
    // Static because the renderer gets its engine from a factory and the test holds no pointer to
    // it. The count runs for the whole process.
    static inline int LoopPlayersStopped = 0;
};

// The renderer on a real GL device with its resource manager running, the
// video engine above standing in for the program's.
class RenderObjectUnloadGL : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from the factories in force and changes only the video engine. They have to be in
        // place before the renderer is built, since it gets its components from them.
        TZRL_RendererComponentFactories factories = RendererComponentFactories();
        factories.VideoEngine = [](TZRL_D3D_Renderer*) { return std::make_unique<TFailingVideoEngine>(); };
        scope = std::make_unique<TFactoriesScope>(factories);
        TZRL_RendererHostHooks hooks;
        hooks.ProgramNotReady = [] { return false; };
        hooks.ShutdownInProgress = [] { return false; };
        SetRendererHostHooks(hooks);
        QString error;
        device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(device) << error.toStdString();
        // The renderer is put together by hand: device first, then the initialized flag, then the
        // release manager's thread, which has to run because the tests wait for it to free what an
        // unload hands over.
        renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &clock);
        renderer->SetRenderDevice(device);
        renderer->FRenderer_Initialized = true;
        renderer->FD3DResoureReleaseManagerThread->Start();
    }
    void TearDown() override {
        // Null when SetUp stopped early, for instance without a GL device. The renderer goes
        // before the hooks and the factories it was built with are taken back.
        if (renderer) {
            renderer->FRenderer_Initialized = false;
            renderer.reset();
        }
        SetRendererHostHooks({});
        scope.reset();
    }
    TZRL_D3D_ResourceManager& Manager() { return *renderer->FD3DResoureReleaseManagerThread; }
    // Runs Work on a thread of its own with a context of the device current,
    // as the object loader makes resources.
    void OnContext(const std::function<void()>& Work) {
        // A GL context is current for one thread only, so the work gets a thread and a context of
        // its own. A failed ASSERT inside this lambda ends only the lambda: Work is then skipped
        // and the test goes on, so callers should check what Work was to produce. The join keeps
        // the captured references valid.
        std::thread loader([&] {
            gl::TContextHandle context;
            ASSERT_EQ(device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
            ASSERT_EQ(device->MakeCurrent(context), D3D_OK);
            Work();
            device->Flush();
            device->MakeCurrent({});
            device->ReleaseContext(context);
        });
        loader.join();
    }
    // A 64 x 64 texture with one level, made through the renderer. Call it with a context current,
    // that is, inside OnContext.
    gl::TTextureHandle NewTexture() {
        const D3DSURFACE_DESC plain{
            D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE, 0, 64, 64};
        gl::TTextureHandle t;
        EXPECT_EQ(renderer->CreateNewTexture(t, plain, 1, false), D3D_OK);
        return t;
    }
    gl::TBufferHandle NewBuffer() {
        gl::TBufferHandle b;
        EXPECT_EQ(renderer->CreateNewVertexBuffer(4800, 0, 0, D3DPOOL_DEFAULT, b), D3D_OK);
        return b;
    }
    bool TextureLives(gl::TTextureHandle T) {
        gl::TTextureDesc desc;
        return device->GetTextureDesc(T, desc) == D3D_OK;
    }

    std::unique_ptr<TFactoriesScope> scope;
    std::shared_ptr<gl::TRenderDevice> device;
    TWallClock clock;
    std::unique_ptr<TZRL_D3D_Renderer> renderer;
};

} // namespace

TEST_F(RenderObjectUnloadGL, AFailingPlayerStepStillGivesEverythingBack) {
    TZRL_D3D_ResourceManager& manager = Manager();

    TQuovanta_CompleteObjectDeviceStatus objectStatus;
    TQuovanta_CompleteSceneDeviceStatus sceneStatus;
    TZRL_Object_Drawer drawer(renderer.get(), 3, &objectStatus, &sceneStatus);
    TZRL_D3D_Image& image = *drawer.ScreenImage();

    // What a load leaves: textures of both eyes, a mask, a vertex buffer.
    std::vector<gl::TTextureHandle> made;
    gl::TBufferHandle buffer;
    OnContext([&] {
        for (int i = 0; i < 3; ++i)
            made.push_back(NewTexture());
        buffer = NewBuffer();
    });
    // Also catches a loader thread that got no context, in which case nothing was made.
    ASSERT_EQ(made.size(), 3u);
    // The slots are filled by hand, so no picture or real load is needed. The object takes the
    // handles over; the test keeps copies only to ask the device about them later.
    image.FTextures[0] = {made[0]};
    image.FTextures[1] = {made[1]};
    image.FMaskTexture[0][0] = made[2];
    image.FHWVertexBufferToDrawVBuff_Static = buffer;
    int playerStandIn = 0, loopStandIn = 0;
    // The players are addresses of local ints cast to the player types. That is enough because the
    // engine above only receives the pointers and never reads through them.
    image.FVideoOnTexture_Player = reinterpret_cast<IZRL_PooledVideoPlayer*>(&playerStandIn);
    image.FAV_LoopAndPlaylist_Player = reinterpret_cast<TZRL_AV_LoopAndPlaylist_Player*>(&loopStandIn);
    // Nil next values, the loaded flag and a fresh forced ID together present a loaded object
    // whose IDs no longer agree. UnloadObject must then do its work and leave the IDs equal again.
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
    // The time differs from run to run, so a pattern matches it, for example 0.412ms. Exactly one
    // such line means that the unload reached its end in spite of the exception.
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^Unloading Dev\\[3\\] OK in \\d+\\.\\d{3}ms$"))).size(),
              1)
        << texts.join(QLatin1Char('\n')).toStdString();

    // The resource manager frees them on its thread.
    EXPECT_EQ(manager.WaitForAllReleased(5000), 0);
    gl::TTextureDesc desc;
    for (gl::TTextureHandle t : made)
        EXPECT_NE(device->GetTextureDesc(t, desc), D3D_OK);
}

// Every resource a load can leave in the object, each in its own slot: after
// the unload each slot is empty, every texture, surface and buffer went back
// to the resource manager, which frees them on the device, and the counts,
// text, statistics and effect of the loaded content are gone with them.
TEST_F(RenderObjectUnloadGL, EveryStepEmptiesItsSlotsAndHandsTheResourcesBack) {
    TQuovanta_CompleteObjectDeviceStatus objectStatus;
    TQuovanta_CompleteSceneDeviceStatus sceneStatus;
    TZRL_Object_Drawer drawer(renderer.get(), 5, &objectStatus, &sceneStatus);
    TZRL_D3D_Image& image = *drawer.ScreenImage();

    // A texture slot is filled with a texture of its own; a surface slot
    // with a texture it alone holds.
    struct TTextureRow {
        const char* Name;
        // A function returning a reference, because these slots include array elements, which a
        // pointer to member cannot name. The buffers below are plain members, so a pointer to
        // member is enough for them.
        std::function<gl::TTextureHandle&(TZRL_D3D_Image&)> Slot;
    };
    const std::vector<TTextureRow> textures = {
        {"mask level 1, left eye",
         [](TZRL_D3D_Image& I) -> gl::TTextureHandle& { return I.FMaskTexture[0][0]; }},
        {"mask level 2, right eye",
         [](TZRL_D3D_Image& I) -> gl::TTextureHandle& { return I.FMaskTexture[1][1]; }},
        {"motion blur texture",
         [](TZRL_D3D_Image& I) -> gl::TTextureHandle& { return I.FRendertargetMotionBlurTexture[1][2]; }},
        {"shader light shadow map",
         [](TZRL_D3D_Image& I) -> gl::TTextureHandle& { return I.FShaderLightShadowMap_Texture; }},
    };
    struct TSurfaceRow {
        const char* Name;
        std::function<gl::TSurfaceRef&(TZRL_D3D_Image&)> Slot;
    };
    const std::vector<TSurfaceRow> surfaces = {
        {"render target", [](TZRL_D3D_Image& I) -> gl::TSurfaceRef& { return I.FRendertargetSurface[0][0]; }},
        {"multisampled render target",
         [](TZRL_D3D_Image& I) -> gl::TSurfaceRef& { return I.FRendertargetSurfaceMultiSampled[1][1]; }},
        {"motion blur surface",
         [](TZRL_D3D_Image& I) -> gl::TSurfaceRef& { return I.FRendertargetMotionBlurSurface[0][2]; }},
        {"depth buffer",
         [](TZRL_D3D_Image& I) -> gl::TSurfaceRef& { return I.FRendertargetDepthBufferSurface[1][0]; }},
    };
    struct TBufferRow {
        const char* Name;
        gl::TBufferHandle TZRL_D3D_Image::*Slot;
    };
    const std::vector<TBufferRow> buffers = {
        {"software vertex buffer", &TZRL_D3D_Image::FObjectTriangleListSWVertexBuffer},
        {"transformed vertex buffer", &TZRL_D3D_Image::FTransformedVertexBufferVBuff},
        {"hardware buffer in use", &TZRL_D3D_Image::FHWVertexBufferToDrawVBuff_InUse},
        {"dynamic hardware buffer", &TZRL_D3D_Image::FHWVertexBufferToDrawVBuff_Dynamic},
        {"static hardware buffer", &TZRL_D3D_Image::FHWVertexBufferToDrawVBuff_Static},
    };

    std::vector<gl::TTextureHandle> madeTextures;
    std::vector<gl::TBufferHandle> madeBuffers;
    OnContext([&] {
        // Records each new texture and returns a copy of the handle, not a reference into the
        // vector, which moves its elements as it grows.
        auto made = [&] { return madeTextures.emplace_back(NewTexture()); };
        image.FTextures[0] = {made(), made()};
        image.FTextures[1] = {made()};
        image.FShaderMask_Texture = {made(), made()};
        image.FShaderRendertarget_Texture = {made()};
        for (const TTextureRow& row : textures)
            row.Slot(image) = made();
        for (const TSurfaceRow& row : surfaces)
            row.Slot(image) = gl::TSurfaceRef{made(), 0, 0};
        for (const TBufferRow& row : buffers)
            image.*row.Slot = madeBuffers.emplace_back(NewBuffer());
    });
    // Six textures come from the lists above (2 + 1 + 2 + 1) and four each from the texture and
    // surface rows, 14 in all.
    ASSERT_EQ(madeTextures.size(), 6 + textures.size() + surfaces.size());
    for (gl::TTextureHandle t : madeTextures)
        ASSERT_TRUE(TextureLives(t));
    // A second handle to a texture already counted, not a new one. The unload has to clear it too,
    // or the object would be left with a handle to a freed texture.
    image.UsedTextureForTexLevel[0] = image.FTextures[0][0];

    // What the loaded content computed and what drawing recorded for it.
    image.FObjectTriangleList.resize(8);
    image.FObjectTriangleList_AdditionalInfos.resize(8);
    image.FObjectTriangleList_YXSortedIndexes.assign(8, nullptr);
    image.FTextureCount = image.FNumTexturesX = image.FNumTexturesY = 3;
    image.FTriangleListCount = image.FVertexListCount = 8;
    image.FHWVertexBufferNumVertices = image.FHWVertexBufferToDrawDataSize = 24;
    image.FUsed_NumMipMaps = {4, 3, 2};
    image.FRendertargetMotionBlurFormat[1] = D3DFMT_A16B16G16R16F;
    image.FRendertargetDepthBufferFormat[0] = D3DFMT_D24S8;
    image.SetSurfaceFont_TextData(QStringLiteral("Welcome"));
    int effectStandIn = 0;
    // Only the pointer value matters. The checks compare it with null, and the memory behind it is
    // no effect, so the unload must not read through it.
    auto* effect = reinterpret_cast<TZRL_ShaderRendering_EffectTechnique*>(&effectStandIn);
    image.UsedEffect = effect;
    image.Lights_ShaderEffect = effect;
    image.Lights_ShaderZRL_Object_Drawer = &drawer;
    image.FRenderStateBlock = 7;
    TLoadObjectStatistics statistics;
    TZRL_D3D_ImageValues withStatistics = Image_Nil_Values;
    // The same local statistics object is set in the next and the assigned values. Both pointers
    // must be gone afterwards, or the image would point at it beyond its lifetime.
    withStatistics.Statistics_Pointer = &statistics;
    image.SetNext_Values(withStatistics);
    image.SetAssigned_Values(withStatistics);
    image.FObjectLoaded = true;
    image.FForcedObjectID = NewObjectID();

    TLogCapture log;
    image.UnloadObject(false);

    for (const TTextureRow& row : textures)
        EXPECT_TRUE(row.Slot(image).IsNil()) << row.Name;
    for (const TSurfaceRow& row : surfaces)
        EXPECT_TRUE(row.Slot(image).IsNil()) << row.Name;
    for (const TBufferRow& row : buffers)
        EXPECT_TRUE((image.*row.Slot).IsNil()) << row.Name;
    EXPECT_TRUE(image.FTextures[0].empty() && image.FTextures[1].empty());
    EXPECT_TRUE(image.FShaderMask_Texture.empty());
    EXPECT_TRUE(image.FShaderRendertarget_Texture.empty());
    EXPECT_TRUE(image.UsedTextureForTexLevel[0].IsNil());
    EXPECT_TRUE(image.FObjectTriangleList.empty());
    EXPECT_TRUE(image.FObjectTriangleList_AdditionalInfos.empty());
    EXPECT_TRUE(image.FObjectTriangleList_YXSortedIndexes.empty());
    EXPECT_EQ(image.FTextureCount + image.FNumTexturesX + image.FNumTexturesY + image.FTriangleListCount +
                  image.FVertexListCount,
              0);
    EXPECT_EQ(image.FHWVertexBufferNumVertices + image.FHWVertexBufferToDrawDataSize, 0u);
    EXPECT_EQ(image.FUsed_NumMipMaps, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(image.FRendertargetMotionBlurFormat[1], D3DFMT_UNKNOWN);
    EXPECT_EQ(image.FRendertargetDepthBufferFormat[0], D3DFMT_UNKNOWN);
    EXPECT_TRUE(image.SurfaceFont_TextData().isEmpty());
    // A later lights pass or preparation starts from nothing.
    EXPECT_EQ(image.UsedEffect, nullptr);
    EXPECT_EQ(image.Lights_ShaderEffect, nullptr);
    EXPECT_EQ(image.Lights_ShaderZRL_Object_Drawer, nullptr);
    EXPECT_EQ(image.FRenderStateBlock, 0u);
    EXPECT_EQ(image.Assigned_Values()->Statistics_Pointer, nullptr);
    EXPECT_EQ(image.Next_Values()->Statistics_Pointer, nullptr);
    EXPECT_FALSE(image.ObjectLoaded());
    EXPECT_TRUE(image.IDsEqual());
    const QStringList texts = log.Texts();
    // Two messages, the start and the end: a step that raised would have added a third.
    EXPECT_EQ(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Unloading Dev[5]...")));

    // The access area was left: another thread gets in at once.
    bool entered = false;
    // Tried from another thread, because the thread that ran the unload might be let in again even
    // if it still held the area.
    std::thread other([&] {
        entered = drawer.ObjectAccessArea_Enter(0);
        if (entered)
            drawer.ObjectAccessArea_Leave();
    });
    other.join();
    EXPECT_TRUE(entered);

    EXPECT_EQ(Manager().WaitForAllReleased(5000), 0);
    for (size_t i = 0; i < madeTextures.size(); ++i)
        EXPECT_FALSE(TextureLives(madeTextures[i])) << "texture " << i;
    // Buffers are tested by writing, which needs a context: updating four bytes of a freed buffer
    // has to fail.
    OnContext([&] {
        const uint32_t word = 0;
        for (size_t i = 0; i < madeBuffers.size(); ++i)
            EXPECT_NE(device->UpdateBuffer(madeBuffers[i], 0, sizeof word, &word), D3D_OK) << buffers[i].Name;
    });
}

// An object that was never loaded and whose IDs agree has nothing to unload
// unless it holds an effect from drawing; that alone is given up.
TEST_F(RenderObjectUnloadGL, AnUnloadedObjectUnloadsOnlyForWhatItStillHolds) {
    TQuovanta_CompleteObjectDeviceStatus objectStatus;
    TQuovanta_CompleteSceneDeviceStatus sceneStatus;
    TZRL_Object_Drawer drawer(renderer.get(), 6, &objectStatus, &sceneStatus);
    TZRL_D3D_Image& image = *drawer.ScreenImage();
    ASSERT_FALSE(image.ObjectLoaded());
    ASSERT_TRUE(image.IDsEqual());
    {
        // The missing start message is how the test sees that this unload did nothing. The capture
        // ends with the block, so the second one below starts empty.
        TLogCapture log;
        image.UnloadObject(false);
        EXPECT_FALSE(log.Contains(QStringLiteral("Unloading Dev[6]...")));
    }
    int effectStandIn = 0;
    // The object is still not loaded and its IDs still agree, so this effect pointer is the only
    // reason for the second unload to run.
    image.UsedEffect = reinterpret_cast<TZRL_ShaderRendering_EffectTechnique*>(&effectStandIn);
    TLogCapture log;
    image.UnloadObject(false);
    EXPECT_TRUE(log.Contains(QStringLiteral("Unloading Dev[6]...")));
    EXPECT_EQ(image.UsedEffect, nullptr);
}
