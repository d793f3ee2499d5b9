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
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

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
        DescribeVideo(FCommand, FClip, MS(3000), MS(60000));
        FCommand.CheckForUpdate();
        FManager = std::make_unique<TGlobal_VideoObjectsManager>(
            nullptr,
            [this](TGlobal_VideoObjectsManager* M, int32_t ID) {
                return std::make_unique<TZRL_VideoOnTexture_Player>(M, &FScene, &FRenderer, ID);
            },
            std::make_shared<TFakeMediaEnvironment>(), Services());
    }
    // The render-helper thread joins the test device's share group.
    // The clip's video stream, without sound and without the multibuffer.
    static void DescribeVideo(TZRL_StreamingMediaDataObject& D, const QString& Clip, int64_t EndPos, int64_t UnLoadPos) {
        D.SetSourceName(Clip);
        D.SetVideoSourceIndex(0);
        D.SetAudioSourceIndex(-1);
        D.SetEndPos(EndPos);
        D.SetUnLoadPos(UnLoadPos);
        D.VideoMultibufferEnginge_UseGlobalSettings = false;
        D.VideoMultibufferEnginge_ON = false;
    }
    // The loop players run on a live clock the test sets.
    TZRL_VideoEngineServices Services() {
        TZRL_VideoEngineServices s;
        s.RenderDevice = [this] { return FRenderer.Device; };
        s.LiveClockNow = [this] { return FLiveClock.load(); };
        s.PlayPosition = [this] { return FScene.Position.load(); };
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

    // What the texture's centre shows: red, blue, both or neither.
    enum class TSeen : char { Red = 'R', Blue = 'B', Both = 'M', Other = '.' };
    TSeen ReadColour() {
        std::vector<uint8_t> raw(size_t(W) * H * 4);
        if (FRenderer.Device->ReadSurface({FDestination}, {0, 0, W, H}, raw.data(), W * 4) != D3D_OK)
            return TSeen::Other;
        const uint8_t* centre = raw.data() + (size_t(H / 2) * W + W / 2) * 4; // B G R A
        const int r = centre[2], b = centre[0];
        FLastColour = QStringLiteral("R %1 G %2 B %3").arg(r).arg(centre[1]).arg(b);
        return r > 150 && b < 70 ? TSeen::Red : b > 150 && r < 70 ? TSeen::Blue : r >= 50 && b >= 50 ? TSeen::Both : TSeen::Other;
    }

    QString FLastColour;
    std::atomic<int64_t> FLiveClock{0};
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

// A loop player on two real players of the pool, on a live clock the test
// sets: a 6 s clip (red, then blue) loops with a 1 s crossfade; the update
// pass and the frame pass (on the render-helper thread) show player A's blue
// before the loop's end, both during the crossfade and player B's red after.
TEST_F(VideoEngineGL, ALoopPlayerCrossfadesPlayerAIntoPlayerB) {
    const QString clip = MediaTestFile(QStringLiteral("halves/clip.mkv"));
    QString error;
    if (!QFileInfo::exists(clip)) {
        ASSERT_TRUE(MakeTwoPartClip(clip, {}, &error)) << error.toStdString();
    }
    TZRL_StreamingMediaDataObject media;
    DescribeVideo(media, clip, MS(600000), MS(600000));
    media.UseLiveClock = true;
    media.Loop_NumLoops = -1;
    media.Loop_CrossfadeTime = MS(1000);
    media.Start_TriggeredByCommand = true;
    media.CheckForUpdate();
    TZRL_AV_LoopAndPlaylist_Player* loop =
        FManager->Start_AV_LoopAndPlaylist_Player(&media, FDestination, 4, nullptr, false, QString());
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(Eventually([&] {
        return loop->VideoPlayer(0) && loop->VideoPlayer(1) && loop->VideoPlayer(0)->Ready() &&
               loop->VideoPlayer(1)->Ready();
    }));
    FLiveClock = MS(100000);
    ASSERT_TRUE(FManager->TriggerStartForPlayerAtAddress(4, FLiveClock, 0, false));

    const struct {
        int64_t AfterStartMS;
        TSeen Expected;
    } cases[] = {
        {4000, TSeen::Blue}, // A alone, in its second half
        {5500, TSeen::Both}, // halfway through the crossfade
        {6500, TSeen::Red},  // B alone, in its first half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AfterStartMS);
        FLiveClock = MS(100000 + c.AfterStartMS);
        TSeen seen = TSeen::Other;
        EXPECT_TRUE(Eventually([&] {
            FManager->UpdatePlayPosition(false);
            if (!FManager->Async_RenderNewVideoFrames_Begin(20, false))
                return false;
            FManager->Async_RenderNewVideoFrames_End();
            return (seen = ReadColour()) == c.Expected;
        })) << "shows " << char(seen) << " (" << FLastColour.toStdString() << ")";
    }
    EXPECT_TRUE(FManager->Stop_AV_LoopAndPlaylist_Player(loop, true, true));
}

// A loop player's sound readers follow the player's own copy of its
// description (their threads read it on every update): freeing the player
// ends them while that copy is still there.
TEST_F(VideoEngineGL, ALoopPlayersSoundReadersEndBeforeItsDescription) {
    std::vector<QString> seen;
    struct TReader final : IZRL_LoopAudioReader {
        TZRL_StreamingMediaDataObject* Description = nullptr;
        std::vector<QString>* Seen = nullptr;
        ~TReader() override { Seen->push_back(Description->SourceName()); }
        bool ManualControl() const override { return true; }
        void ManualControl_GotoStartPosition(int64_t) override {}
        void ManualControl_Pause(int64_t) override {}
        void ManualControl_StartAndSyncToClockTime(int64_t) override {}
        void SetManualControl_Volume(double) override {}
    };
    TZRL_VideoEngineServices services = Services();
    services.AudioReaderFactory = [&seen](int32_t, int32_t, TZRL_StreamingMediaDataObject* Description) {
        auto reader = std::make_unique<TReader>();
        reader->Description = Description;
        reader->Seen = &seen;
        return std::unique_ptr<IZRL_LoopAudioReader>(std::move(reader));
    };
    TGlobal_VideoObjectsManager manager(
        nullptr,
        [this](TGlobal_VideoObjectsManager* M, int32_t ID) {
            return std::make_unique<TZRL_VideoOnTexture_Player>(M, &FScene, &FRenderer, ID);
        },
        std::make_shared<TFakeMediaEnvironment>(), services);
    TZRL_StreamingMediaDataObject media;
    DescribeVideo(media, FClip, MS(3000), MS(60000));
    media.SetAudioSourceIndex(0);
    media.CheckForUpdate();
    TZRL_AV_LoopAndPlaylist_Player* loop =
        manager.Start_AV_LoopAndPlaylist_Player(&media, FDestination, 5, nullptr, false, QString());
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(loop->FAudioPlayers[0] && loop->FAudioPlayers[1]);
    EXPECT_TRUE(manager.Stop_AV_LoopAndPlaylist_Player(loop, true, true));
    EXPECT_EQ(seen, std::vector<QString>(2, FClip));
}

} // namespace videoenginegltest
