// The running program and the network: an image object whose video is a
// stream address on a local HTTP server plays the stream into its texture
// through the program's own stream source; as a display client of a
// scripted show server on loopback, a loop player offers its state to the
// server and takes over the stream base time the server offers.

#include "media/ZRL_DSWMFStreamingSource.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Player.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "ProgramShowNetFixture.h"
#include "ProgramVideoTextureFixture.h"
#include "support/ClipServer.h"
#include "support/MediaClips.h"

#include <memory>
#include <vector>
#include <gtest/gtest.h>

namespace marlith {
namespace programnetworkstreams {

using test::TProgramHarness;

constexpr int64_t Ms = 10000; // 100-ns units
constexpr int64_t Second = 1000 * Ms;
constexpr int W = 320, H = 240;

class TProgramNetworkStreamsTest : public test::TProgramVideoTextureTest {
protected:
    // An image object at Address of the program's renderer showing Media.
    std::unique_ptr<TZRL_Object_Drawer> Show(int32_t Address, TZRL_StreamingMediaDataObject& Media) {
        auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, Address, &Status, &Scene);
        drawer->ScreenImage()->SetNext_Values(VideoValues(&Media));
        return drawer;
    }

    TQuovanta_CompleteObjectDeviceStatus Status;
    TQuovanta_CompleteSceneDeviceStatus Scene;
};

// The fields of the last "^SendLiveStreamBaseTime=" message the server got
// for Address (empty: none).
QStringList LastOfferedState(const test::TScriptedShowServer& Server, int32_t Address) {
    const QString head = QStringLiteral("^SendLiveStreamBaseTime=") + QString::number(Address) + QLatin1Char(';');
    for (qsizetype i = Server.Requests.size() - 1; i >= 0; --i)
        if (Server.Requests[i].startsWith(head)) {
            QString body = Server.Requests[i].mid(QStringLiteral("^SendLiveStreamBaseTime=").size());
            body.chop(KTRNETEndTag().size());
            return body.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    return {};
}

TEST_F(TProgramNetworkStreamsTest, AStreamAddressPlaysIntoAnObjectsTexture) {
    const QString folder = ShowFolder(QStringLiteral("urlstream"));
    const QString clip = folder + QStringLiteral("/bars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 250, W, H, &error, 440)) << error.toStdString();

    test::TClipServer server(clip);
    TZRL_StreamingMediaDataObject media;
    DescribePicture(media, server.Url("live.nsv/1"), 60 * Second, false);
    auto drawer = Show(22, media);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded(); }, 30000))
        << "the program's object loader did not load the stream object";
    IZRL_PooledVideoPlayer* player = image.AssignedVideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return player->Ready(); }, 30000)) << "the stream's player did not get ready";
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    const gl::TTextureHandle texture = image.FTextures[0][0];

    // The texture shows the stream's frame at the show's play position:
    // 1.00 s frame 25, 2.00 s frame 50; the player's information tells the
    // buffer state. While the show stands, so does the stream: no frame
    // comes any more (the clip's sound, which nobody plays, runs ahead of
    // the picture and must not make the player seek again and again).
    auto* own = dynamic_cast<TZRL_VideoOnTexture_Player*>(player);
    ASSERT_NE(own, nullptr);
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    for (const auto& [position, frame] : {std::pair{Second, 25}, std::pair{2 * Second, 50}}) {
        show.SetPlayPosition(position);
        int shown = -1;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture, W, H)) == frame; }, 30000))
            << "at " << position << " the texture shows frame " << shown;
        const uint32_t delivered = own->FramesDelivered();
        TProgramHarness::RunFor(1000);
        EXPECT_EQ(own->FramesDelivered(), delivered) << "at " << position << " the stream went on";
        EXPECT_EQ(ShownFrame(texture, W, H), frame) << "at " << position;
    }
    EXPECT_TRUE(player->GetVideoInfoStr().contains(QStringLiteral(" Buffer"))) << player->GetVideoInfoStr().toStdString();

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

TEST_F(TProgramNetworkStreamsTest, AClientsLoopPlayerOffersItsStateAndTakesOverTheServersBaseTime) {
    constexpr int32_t Address = 3;
    test::TScriptedShowServer server;
    ASSERT_TRUE(server.Command.isListening());
    ASSERT_NE(test::ConnectToScriptedShowServer(Harness, server), nullptr);

    // A live-clock video at the address: the program gives it a loop player
    // that starts its run at once.
    const QString clip = ShowFolder(QStringLiteral("livesync")) + QStringLiteral("/bars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 100, W, H, &error)) << error.toStdString();
    TZRL_StreamingMediaDataObject media;
    DescribePicture(media, clip, 600 * Second, true);
    auto drawer = Show(Address, media);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_AV_LoopAndPlaylist_Player* loop = nullptr;
    // (The loader assigns and hands back players inside the object's access
    // area.)
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            if (!drawer->ObjectAccessArea_Enter(1000))
                return false;
            loop = image.AssignedAV_LoopAndPlaylist_Player();
            const bool playing = loop && loop->State().IsPlaying;
            drawer->ObjectAccessArea_Leave();
            return playing;
        },
        30000))
        << "the live-clock video got no running loop player";

    // The program offers the player's state to its server about a second
    // after the run began, with the base time the player runs on.
    QStringList offered;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(offered = LastOfferedState(server, Address)).isEmpty(); },
                                          15000))
        << "the client offered no state; the server got: " << server.Requests.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(offered.size(), 16) << offered.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(offered[0].toInt(), Address);
    const int64_t runningBase = loop->State().GetTickCountSubtract;
    EXPECT_EQ(offered[2].toLongLong(), runningBase);
    EXPECT_EQ(offered[10], QStringLiteral("1")) << "a run in progress";

    // The server passes on another display's state, taken 400 ms ahead of
    // the live clock: the player keeps it until its moment, then runs on
    // the server's base time, two seconds further into the stream. Like a
    // server, the test sends again while a state arrived too late.
    const int64_t serverBase = runningBase - 2 * Second;
    int64_t stamp = 0;
    bool takenOver = false;
    for (int attempt = 0; attempt < 5 && !takenOver; ++attempt) {
        stamp = Engine->Services().LiveClockNow() + 400 * Ms;
        server.SendText(QStringLiteral("^SendLiveStreamBaseTime=%1;%2;%3;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;-1;")
                            .arg(Address)
                            .arg(stamp)
                            .arg(serverBase) +
                        KTRNETEndTag());
        takenOver =
            TProgramHarness::RunUntil([&] { return loop->State().GetTickCountSubtract == serverBase; }, 2000);
    }
    ASSERT_TRUE(takenOver) << "the loop player runs on " << loop->State().GetTickCountSubtract
                           << ", the server offered " << serverBase;
    EXPECT_EQ(loop->ReceivedState().LiveClockPosition, 0) << "the state taken over is consumed";
    EXPECT_GE(Engine->Services().LiveClockNow(), stamp) << "taken over before its moment";

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programnetworkstreams
} // namespace marlith
