// The video engine's frame pass on real players: a generated bar-code clip
// plays through a player the manager hands out, and the pass (on this
// thread and on the render-helper thread) brings the frame at the play
// position into the texture, read back from the GL device.

#include "MediaTestSupport.h"
#include "VideoGLFakes.h"
#include "support/MediaClips.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_VideoOnTexture_Player.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace videoenginegltest {

constexpr int64_t MS(int64_t V) { return V * ZRL_RefTimePerMS; }
constexpr int W = 320, H = 240;

using TScene = TGLScene;
using TRenderer = TGLRenderer;

class VideoEngineGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        if (!gst::ElementFactoryExists(QStringLiteral("x264enc")) || !gst::ElementFactoryExists(QStringLiteral("avdec_h264")))
            GTEST_SKIP() << "x264enc or avdec_h264 missing";
        SetEmptyMediaStreamInfos(&FEmpty);
        QString error;
        FRenderer.Device = gl::CreateGLRenderDevice({}, error);
        ASSERT_TRUE(FRenderer.Device) << error.toStdString();
        FEffects = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&FRenderer);
        FRenderer.Effect = FEffects->VideoSourceRenderer();
        ASSERT_EQ(D3D_OK, FRenderer.Device->CreateTexture({gl::TTextureKind::Texture2D, uint32_t(W), uint32_t(H), 1, 1,
                                                               D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET},
                                                              FDestination));
        FClip = MediaTestFile(QStringLiteral("bars/clip.mkv"));
        if (!QFileInfo::exists(FClip)) {
            ASSERT_TRUE(MakeBarCodeClip(FClip, 75, W, H, &error)) << error.toStdString();
        }
        FCommand.SetSourceName(FClip);
        FCommand.SetVideoSourceIndex(0);
        FCommand.SetAudioSourceIndex(-1);
        FCommand.SetEndPos(MS(3000));
        FCommand.SetUnLoadPos(MS(60000));
        FCommand.VideoMultibufferEnginge_UseGlobalSettings = false;
        FCommand.VideoMultibufferEnginge_ON = false;
        FCommand.CheckForUpdate();
        FManager = std::make_unique<TGlobal_VideoObjectsManager>(
            nullptr,
            [this](TGlobal_VideoObjectsManager* M, int32_t ID) {
                return std::make_unique<TZRL_VideoOnTexture_Player>(M, &FScene, &FRenderer, ID);
            },
            std::make_shared<TFakeMediaEnvironment>(), Services());
    }
    // The render-helper thread joins the test device's share group.
    TZRL_VideoEngineServices Services() {
        TZRL_VideoEngineServices s;
        s.RenderDevice = [this] { return FRenderer.Device; };
        return s;
    }
    void TearDown() override {
        FManager.reset();
        FEffects.reset();
        if (FRenderer.Device)
            FRenderer.Device->ReleaseTexture(FDestination);
        SetEmptyMediaStreamInfos(nullptr);
    }
    int ReadTexture() {
        std::vector<uint8_t> raw(size_t(W) * H * 4);
        if (FRenderer.Device->ReadSurface({FDestination}, {0, 0, W, H}, raw.data(), W * 4) != D3D_OK)
            return -2;
        return ReadBarCode(raw.data() + size_t(H / 2) * W * 4 + 1, W, 4);
    }

    TZRL_MediaStreamInfos FEmpty{-1};
    TGlobal_streamingMEDIAObjectsManager FMedia{CreateGStreamerFilterCatalogue(nullptr),
                                                std::make_shared<TFakeMediaEnvironment>()};
    TScene FScene;
    TRenderer FRenderer;
    std::unique_ptr<TZRL_ShaderRendering_Effect_Manager> FEffects;
    gl::TTextureHandle FDestination;
    QString FClip;
    TZRL_StreamingMediaDataObject FCommand;
    std::unique_ptr<TGlobal_VideoObjectsManager> FManager;
};

// The pass brings the frame at 1.00 s (frame 25) into the texture, run on
// the calling thread and on the render-helper thread, which uploads through
// its own context of the device's share group.
TEST_F(VideoEngineGL, APoolPlayerShowsTheFrameAtThePlayPosition) {
    const struct {
        const char* Way;
        std::function<void(TGlobal_VideoObjectsManager&)> Pass;
    } ways[] = {
        {"render-helper thread",
         [](TGlobal_VideoObjectsManager& M) {
             ASSERT_TRUE(M.Async_RenderNewVideoFrames_Begin(20, false));
             M.Async_RenderNewVideoFrames_End();
         }},
        {"this thread", [](TGlobal_VideoObjectsManager& M) { M.RenderNewVideoFrames(20, false); }},
    };
    FScene.Position = MS(1000);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        ASSERT_EQ(D3D_OK, FRenderer.Device->ClearSurfaceRect({FDestination}, {0, 0, W, H}));
        IZRL_PooledVideoPlayer* p = FManager->StartVideoOnTexturePlayer(&FCommand, FDestination, 3, nullptr, false, QString());
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Eventually([&] { return p->Ready(); }));
        int shown = -1;
        EXPECT_TRUE(Eventually([&] {
            way.Pass(*FManager);
            return (shown = ReadTexture()) == 25;
        })) << "shows " << shown;
        EXPECT_TRUE(FManager->StopVideoOnTexturePlayer(p, false, true));
    }
}

} // namespace videoenginegltest
