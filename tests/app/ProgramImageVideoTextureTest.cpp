// The running program's object loader gives an image object a video
// texture: a generated bar-code clip plays into it through a player of the
// program's video engine, and the frame the texture shows (read back from
// the program's GL device) follows the show's play position. A media
// description on the live clock takes a loop player in its place.

#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "support/MediaClips.h"
#include "ProgramVideoTextureFixture.h"
#include "support/ProgramFixture.h"

#include <algorithm>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace marlith {
namespace programimagevideotexture {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int W = 320, H = 240;

class TProgramImageVideoTextureTest : public test::TProgramVideoTextureTest {
protected:
    void SetUp() override {
        TProgramVideoTextureTest::SetUp();
        if (HasFatalFailure())
            return;
        Clip = ShowFolder(QStringLiteral("videotexture")) + QStringLiteral("/bars.mkv");
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(Clip, 100, W, H, &error)) << error.toStdString();
    }
    // The clip's picture alone, without the multibuffer.
    void Describe(TZRL_StreamingMediaDataObject& Media, bool LiveClock) const {
        DescribePicture(Media, Clip, 4 * Second, LiveClock);
    }
    static TZRL_D3D_ImageValues VideoValues(TZRL_StreamingMediaDataObject* Media) {
        return TProgramVideoTextureTest::VideoValues(Media, 2);
    }
    int ShownFrame(gl::TTextureHandle Texture) { return TProgramVideoTextureTest::ShownFrame(Texture, W, H); }

    QString Clip;
};

TEST_F(TProgramImageVideoTextureTest, TheVideoTextureShowsTheFrameAtTheShowsPlayPosition) {
    TZRL_StreamingMediaDataObject media;
    Describe(media, false);
    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 22, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    image.SetNext_Values(VideoValues(&media));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded(); }, 30000))
        << "the program's object loader did not load the video object";

    // One texture of the clip's own size under the grid, with a pool player
    // drawing into it.
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    const gl::TTextureHandle texture = image.FTextures[0][0];
    gl::TTextureDesc desc;
    ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(texture, desc), D3D_OK);
    EXPECT_EQ(desc.Width, uint32_t(W));
    EXPECT_EQ(desc.Height, uint32_t(H));
    EXPECT_EQ(image.FTriangleListCount, 8);
    IZRL_PooledVideoPlayer* player = image.AssignedVideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(image.AssignedAV_LoopAndPlaylist_Player(), nullptr);
    EXPECT_EQ(player->AssignedAddress(), 22);

    // The frame follows the show's play position: 1.00 s shows frame 25,
    // 2.00 s frame 50.
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    for (const auto& [position, frame] : {std::pair{Second, 25}, std::pair{2 * Second, 50}}) {
        show.SetPlayPosition(position);
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture)) == frame; }, 30000))
            << "at " << position << " shows " << shown << " (player ready " << player->Ready()
            << ", video effect compiled "
            << (RendererEffectManager(Renderer) && RendererEffectManager(Renderer)->VideoSourceRenderer() &&
                RendererEffectManager(Renderer)->VideoSourceRenderer()->GetEffect(false))
            << ")";
    }

    // The same object on the live clock: its pool player goes back to the
    // pool and a loop player draws into the new texture.
    TZRL_StreamingMediaDataObject live;
    Describe(live, true);
    image.SetNext_Values(VideoValues(&live));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return image.ObjectLoaded() && image.IDsEqual() && image.AssignedAV_LoopAndPlaylist_Player(); }, 30000))
        << "the live-clock description did not get a loop player";
    EXPECT_EQ(image.AssignedVideoOnTexture_Player(), nullptr);
    const std::vector<IZRL_PooledVideoPlayer*> unused = Engine->UnusedPlayers();
    EXPECT_NE(std::find(unused.begin(), unused.end(), player), unused.end());

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    EXPECT_EQ(image.AssignedAV_LoopAndPlaylist_Player(), nullptr);
    EXPECT_EQ(Engine->LoopPlayers().Count(), 0);
    drawer.reset();
}

// New values whose description is another record, alike in everything a
// reload depends on, load in place: the pool player plays on into the same
// texture, now from the new record (its start offset moves the frame shown)
// and no longer reads the old one, which goes with its command.
TEST_F(TProgramImageVideoTextureTest, AnUpdateInPlaceHandsTheNewDescriptionToThePoolPlayer) {
    auto first = std::make_unique<TZRL_StreamingMediaDataObject>();
    Describe(*first, false);
    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 23, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    image.SetNext_Values(VideoValues(first.get()));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    const gl::TTextureHandle texture = image.FTextures[0][0];
    IZRL_PooledVideoPlayer* player = image.AssignedVideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    show.SetPlayPosition(2 * Second);
    int shown = -1;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture)) == 50; }, 30000))
        << "shows " << shown;

    // The same clip starting one second later in the show.
    TZRL_StreamingMediaDataObject second;
    Describe(second, false);
    second.SetStartOffsetTime(Second);
    second.CheckForUpdate();
    image.SetNext_Values(VideoValues(&second));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    EXPECT_EQ(image.FTextures[0][0], texture) << "the update made new textures";
    EXPECT_EQ(image.AssignedVideoOnTexture_Player(), player);
    auto* own = dynamic_cast<TZRL_streamingMEDIA_Player_BaseClass*>(player);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->AssignedStreamingMediaDataObject(), &second);
    first.reset();
    show.SetPlayPosition(2 * Second + Second / 25);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture)) == 26; }, 30000))
        << "shows " << shown << " at 2.04 s with a start offset of 1 s";

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

// The video offset of the program's object device at an address (what the
// offset commands fade) moves the frame a video on that address shows: one
// second on shows the frame of one second later; an address without an
// offset shows the frame at the play position.
TEST_F(TProgramImageVideoTextureTest, AnObjectsVideoOffsetMovesTheFrameItsVideoShows) {
    constexpr int32_t Offset = 24, Plain = 25;
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TQuovanta_ObjectDevice* device = scene->GetQuovanta_ObjectDevice(Offset);
    ASSERT_NE(device, nullptr);
    device->Status.S.streamingMEDIA_VideoOffset = 1.0f;
    device->PublishStatus();
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    show.SetPlayPosition(Second);

    struct TCase {
        int32_t Address;
        int Frame; // shown at 1 s
    };
    for (const TCase& c : {TCase{Offset, 50}, TCase{Plain, 25}}) {
        SCOPED_TRACE(c.Address);
        TZRL_StreamingMediaDataObject media;
        Describe(media, false);
        TQuovanta_CompleteObjectDeviceStatus status;
        TQuovanta_CompleteSceneDeviceStatus sceneStatus;
        auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, c.Address, &status, &sceneStatus);
        TZRL_D3D_Image& image = *drawer->ScreenImage();
        image.SetNext_Values(VideoValues(&media));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }, 30000));
        ASSERT_EQ(image.FTextures[0].size(), 1u);
        const gl::TTextureHandle texture = image.FTextures[0][0];
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture)) == c.Frame; }, 30000))
            << "shows " << shown;
        image.Assign_Nil();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
        drawer.reset();
    }
}

// The Screen menu switches the output off: with the device and the objects
// every video player of the engine gives up its pipeline. Switched on again,
// the new device lets them build pipelines again and the reloaded object's
// video plays into its new texture at the show's position.
TEST_F(TProgramImageVideoTextureTest, TheScreenOffReleasesEveryVideoPipelineAndOnAgainTheVideoPlays) {
    TZRL_StreamingMediaDataObject media;
    Describe(media, false);
    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 24, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    image.SetNext_Values(VideoValues(&media));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    show.SetPlayPosition(Second);
    int shown = -1;
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return (shown = ShownFrame(image.FTextures[0][0])) == 25; }, 30000))
        << "shows " << shown;
    // The read-back's context would hold the old device past its release.
    FReadContext.Release();

    QAction* screen = Entry("Action_quovanta_EnableDisable");
    ASSERT_NE(screen, nullptr);
    TQuovantaManager* output = Harness.Program().QuovantaManager();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->Enabled());
    screen->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !output->Enabled(); }, 30000))
        << "the screen stays on";
    EXPECT_FALSE(image.ObjectLoaded());
    ASSERT_GE(Engine->PlayersCount(), 1);
    QStringList holding;
    for (int32_t id = 0; id < Engine->PlayersCount(); ++id)
        if (IZRL_PooledVideoPlayer* p = Engine->Player(id); p && p->HasGraph())
            holding << QString::number(id);
    EXPECT_TRUE(holding.isEmpty()) << "players still holding a pipeline: "
                                   << holding.join(QStringLiteral(", ")).toStdString();

    screen->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return output->Enabled() && Renderer->Renderer_Initialized(); }, 30000))
        << "the screen did not come back";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.IDsEqual(); }, 30000))
        << "the object did not load again";
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    show.SetPlayPosition(2 * Second);
    IZRL_PooledVideoPlayer* player = image.AssignedVideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(
        TProgramHarness::RunUntil([&] { return (shown = ShownFrame(image.FTextures[0][0])) == 50; }, 30000))
        << "the video does not play again: shows " << shown << " (player ready " << player->Ready()
        << ", graph " << player->HasGraph() << ")\n"
        << Get_Log().right(6000).toStdString();

    FReadContext.Release();
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programimagevideotexture
} // namespace marlith
