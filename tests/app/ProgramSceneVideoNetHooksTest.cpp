// What the running program gives its renderer, video engine, scene and
// show-network client through their hooks: the video engine draws with the
// renderer's device and the renderer resets its players' in-sync marks (as
// a freeze of the screen does) until they draw their next frames; the scene
// pass names the camera the operator steers; the object devices take the
// open show's commands and the media manager's live clock; and an undo-step
// file the client downloaded sets the client's replay of the server's edits
// going.

#include "app/ProgramForms.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "core/ColorValues.h"
#include "ProgramVideoTextureFixture.h"

#include <cstddef>
#include <memory>
#include <gtest/gtest.h>

namespace marlith {
namespace programscenevideonethooks {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int W = 320, H = 240;

class TProgramSceneVideoNetHooksTest : public test::TProgramVideoTextureTest {};

TEST_F(TProgramSceneVideoNetHooksTest, TheVideoEngineDrawsWithTheRenderersDeviceAndAFreezeResetsItsInSyncMarks) {
    const QString clip = ShowFolder(QStringLiteral("videohooks")) + QStringLiteral("/bars.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 100, W, H, &error)) << error.toStdString();
    ASSERT_NE(Renderer->RenderDevice(), nullptr);
    EXPECT_EQ(Engine->RenderDevice(), Renderer->RenderDevice())
        << "the video engine's helper thread joins another device than the renderer's";

    TZRL_StreamingMediaDataObject media;
    DescribePicture(media, clip, 4 * Second, false);
    TQuovanta_CompleteObjectDeviceStatus status;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 24, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    image.SetNext_Values(VideoValues(&media));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded(); }, 30000))
        << "the program's object loader did not load the video object";
    ASSERT_EQ(image.FTextures[0].size(), 1u);
    const gl::TTextureHandle texture = image.FTextures[0][0];
    IZRL_PooledVideoPlayer* player = image.AssignedVideoOnTexture_Player();
    ASSERT_NE(player, nullptr);

    // The clip plays into the texture on the renderer's device.
    TGlobalMediaManager& show = *Harness.Program().MediaManager();
    show.SetPlayPosition(Second);
    int shown = -1;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (shown = ShownFrame(texture, W, H)) == 25; }, 30000))
        << "shows " << shown;

    // In sync once shown. A reset of the rendered marks, as a freeze of the
    // screen makes, puts the player out of sync until it has drawn its next
    // frame.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return player->FilterIsInSyncEventSet(0); }, 30000))
        << "the shown video does not come in sync";
    ASSERT_TRUE(Renderer->ResetVideoRenderedMarksHook) << "the renderer cannot reset the video engine's marks";
    Renderer->ResetVideoRenderedMarksHook();
    EXPECT_FALSE(player->FilterIsInSyncEventSet(0)) << "the reset did not reach the player";
    show.SetPlayPosition(2 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return (shown = ShownFrame(texture, W, H)) == 50 && player->FilterIsInSyncEventSet(0); }, 30000))
        << "shows " << shown << ", in sync " << player->FilterIsInSyncEventSet(0);

    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

TEST_F(TProgramSceneVideoNetHooksTest, TheScenePassNamesTheCameraTheOperatorSteers) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    const auto& address = Renderer->ScenePassHooks.UserCameraAddress;
    ASSERT_TRUE(address) << "the scene pass cannot ask for the user camera";
    TQuovanta_SceneDevice* camera = manager->GetQuovanta_SceneDevice(5);
    ASSERT_NE(camera, nullptr);
    manager->SetQuovanta_ActiveSceneDevice(camera);
    ASSERT_EQ(manager->Quovanta_ActiveSceneDevice(), camera);

    struct TCase {
        bool UserControl;
        bool Free;
        int32_t Expected;
    };
    for (const TCase& c : {TCase{false, false, -1}, TCase{false, true, -1}, TCase{true, true, 5}, TCase{true, false, -1}}) {
        manager->SetUserCameraControlActive(c.UserControl);
        camera->SetFreeCameraMode(c.Free);
        EXPECT_EQ(address(), c.Expected) << "user control " << c.UserControl << ", free " << c.Free;
    }
    // A free camera that is not the active one is not the steered one.
    TQuovanta_SceneDevice* first = manager->GetQuovanta_SceneDevice(0);
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->FreeCameraMode());
    manager->SetUserCameraControlActive(true);
    camera->SetFreeCameraMode(true);
    ASSERT_EQ(address(), 5);
    manager->SetQuovanta_ActiveSceneDevice(first);
    EXPECT_EQ(address(), -1);
    manager->SetUserCameraControlActive(false);
    camera->SetFreeCameraMode(false);
}

TEST_F(TProgramSceneVideoNetHooksTest, ObjectDevicesFollowTheOpenShowsCommandsOnTheLiveClock) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    const QString folder = ShowFolder(QStringLiteral("objecthooks"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgba(40, 120, 200, 255));
    ASSERT_FALSE(picture.isEmpty());
    constexpr int32_t Address = 9;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Hooks.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(picture, Address, 71, Second, 20 * Second)},
                                     commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(Address);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(gmm->LiveClockStream_Master(), nullptr);

    // Past its start the open show's load command is the device's.
    gmm->SetPlayPosition(2 * Second);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return device->Actual_LoadObjectCommand() && device->Actual_LoadObjectCommand()->CommandGUID() == 71; },
        30000))
        << "the object device did not find the open show's command";

    // A scrolling object runs its autoscroller clock as a slave of the
    // media manager's live clock 0.
    constexpr int32_t speedIndex = int32_t((offsetof(TQuovanta_FadeParametersStatus, Autoscroller_Speed) -
                                            offsetof(TQuovanta_FadeParametersStatus, DiffuseColor)) /
                                           sizeof(float));
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TQuovantaObjectFadeParametersCommand>(commands, Address, 0, 0)->SetValue(speedIndex, 2.5f);
        CommandsEdited(commands);
    }
    std::shared_ptr<TLiveClockStream_Slave> slave;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return device->SlaveLiveClockStream() &&
                   gmm->LiveClockStream_Master()->SlaveClockStream_Get(QStringLiteral("AS9"), slave) &&
                   slave == device->SlaveLiveClockStream();
        },
        30000))
        << "the scrolling object's clock is not on the live clock";
    if (slave) {
        EXPECT_EQ(slave->SpeedRate(), 2.5);
    }

    // Before its start there is none.
    gmm->SetPlayPosition(0);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return device->Actual_LoadObjectCommand() == nullptr; }, 30000));
}

// The timeline's vertical bar marks an object track while its object
// device has a load command: in the command's colour, or narrow and teal
// when the command has none; before the command starts there is no mark.
TEST_F(TProgramSceneVideoNetHooksTest, TheVerticalBarMarksAnObjectTrackInItsLoadCommandsColour) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    const QString folder = ShowFolder(QStringLiteral("overviewmark"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgba(40, 120, 200, 255));
    ASSERT_FALSE(picture.isEmpty());
    constexpr int32_t Address = 3;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Mark.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 200, Address}},
                                     {TProgramHarness::PictureLoadCommand(picture, Address, 72, Second, 20 * Second)},
                                     commands));
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->GetTrackCount(), 1);
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(Address);
    ASSERT_NE(device, nullptr);
    auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(commands->CommandByGUID(72));
    ASSERT_NE(load, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TVerticalWindowBar* bar = timeline->VTrackBar();
    ASSERT_NE(bar, nullptr);
    const QColor teal(0, 0x80, 0x80);
    struct TCase {
        const char* Name;
        int64_t Position;
        uint32_t Colour;
        QColor At5, At7; // the bar's pixels in the track's middle; invalid: no mark there
    };
    const TCase cases[] = {
        {"red command", 2 * Second, 0x0000FF, QColor(Qt::red), QColor(Qt::red)},
        {"command without colour", 2 * Second, clNone, teal, QColor()},
        {"before the command", 0, 0x0000FF, QColor(), QColor()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TCommandListAccessGuard access(commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            load->SetCommentColor(c.Colour);
        }
        gmm->SetPlayPosition(c.Position);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return (device->Actual_LoadObjectCommand() == static_cast<TCustomCommand*>(load)) == (c.Position > Second); },
            30000));
        bar->update();
        TProgramHarness::RunFor(50);
        const QImage image = bar->grab().toImage();
        QWidget* panel = timeline->TrackPanels(0);
        const int32_t middle = int32_t(std::lround((panel->y() + panel->height() / 2) * double(bar->height()) /
                                                   double(timeline->MehrSpurPanel()->height())));
        if (c.At5.isValid()) {
            EXPECT_EQ(image.pixelColor(5, middle), c.At5);
        } else {
            EXPECT_NE(image.pixelColor(5, middle), teal) << "a mark without a command";
            EXPECT_NE(image.pixelColor(5, middle), QColor(Qt::red)) << "a mark without a command";
        }
        if (c.At7.isValid()) {
            EXPECT_EQ(image.pixelColor(7, middle), c.At7);
        } else {
            EXPECT_NE(image.pixelColor(7, middle), teal);
        }
    }
}

TEST_F(TProgramSceneVideoNetHooksTest, ADownloadedUndoStepFileSetsTheClientsReplayGoing) {
    TKTRLANClientDownload* download = app::ProgramShowNetClientDownload();
    ASSERT_NE(download, nullptr) << "the program made no show-network client download";
    const QString folder = ShowFolder(QStringLiteral("undostep"));
    const QString step = folder + QStringLiteral("/Shared_KTR_Project_Quovanta_Veldt.U01");

    // What the replay does next after the download path applied the step
    // file: {a project open, base level still to be asked for} -> {replay,
    // base level asked for}.
    struct TCase {
        bool BaseLevelPending;
        bool Replay;
        bool BaseLevel;
    };
    const auto apply = [&](const TCase& c, bool ProjectOpen) {
        download->FNETEditNeedsExecute = false;
        download->FNETEditNeedsRestoreBaseLevelIndex = c.BaseLevelPending;
        download->FDownloadFileName = step;
        EXPECT_TRUE(download->ApplyDownloadedFile()) << "a step file is a kind the client knows";
        EXPECT_EQ(download->FNETEditNeedsExecute, c.Replay)
            << "project open " << ProjectOpen << ", base level pending " << c.BaseLevelPending;
        EXPECT_EQ(download->FNETEditNeedsRestoreBaseLevelIndex, c.BaseLevel)
            << "project open " << ProjectOpen << ", base level pending " << c.BaseLevelPending;
    };

    // Without a project there is nothing to replay into.
    apply({false, false, false}, false);

    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Shared.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {}, commands));
    for (const TCase& c : {TCase{false, true, false}, TCase{true, false, true}})
        apply(c, true);
    download->FNETEditNeedsExecute = false;
}

} // namespace programscenevideonethooks
} // namespace marlith
