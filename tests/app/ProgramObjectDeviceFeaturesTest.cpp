// The running program's load commands beyond the plain picture: a picture
// dropped on a command goes where its drop menu says (the menu asked before
// the show is locked), a clip object holds its waveform overview and a
// picture of its video, a show closed while its clip's overview is read lets
// the overview go, and a permanent object stays loaded after its command
// has ended.

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <future>

#include <gtest/gtest.h>

namespace marlith {
namespace programobjectdevicefeatures {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

class TProgramObjectDeviceFeaturesTest : public test::TProgramTest {
protected:
    void TearDown() override {
        SetFileDroppingMenuScript(nullptr);
        test::TProgramTest::TearDown();
    }
    TQuovantaManager* SceneManager() {
        TQuovantaManager* manager = Harness.Program().QuovantaManager();
        EXPECT_NE(manager, nullptr);
        if (manager) {
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->Renderer()->Renderer_Initialized(); }, 30000))
                << "the program's renderer did not initialise";
        }
        return manager;
    }
    QString Picture(const QString& Folder, const QString& Name, QRgb Colour) {
        return TProgramHarness::PlainPicture(ShowFolder(Folder) + QLatin1Char('/') + Name, Colour,
                                             QSize(320, 180));
    }
    // A load command of the object track at address 0.
    static QStringList LoadCommand(int32_t GUID, int64_t Start, int64_t Duration, const QString& Picture,
                                   const QStringList& More = {}) {
        return TProgramHarness::PictureLoadCommand(Picture, 0, GUID, Start, Duration) + More;
    }
    // The show of Commands on an object track, in its own folder, opened
    // from the menu.
    void OpenObjectShow(const QString& Folder, const std::vector<QStringList>& Commands) {
        TCommandListmanager* lists = nullptr;
        OpenShow(ShowFolder(Folder) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt"),
                 {{QStringLiteral("TQuovantaObjectSpurControl"), 120}}, Commands, lists);
    }
    // The show of Folder with one load command (GUID) whose medium is a
    // generated clip of Frames frames (Clip), set as the load command's
    // editor sets it, with the clip's sound streamed; the command, or
    // nullptr with a failure noted.
    TQuovantaObjectLoadObjectCommand* OpenClipShow(const QString& Folder, int32_t GUID, int32_t Frames, QString& Clip) {
        Clip = MakeShowClip(Folder, Frames);
        if (Clip.isEmpty())
            return nullptr;
        OpenObjectShow(Folder, {LoadCommand(GUID, Second, 10 * Second, QString())});
        TQuovantaObjectLoadObjectCommand* command = Command(0);
        if (!command) {
            ADD_FAILURE() << "the show's load command was not read";
            return nullptr;
        }
        command->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        command->StreamingMediaDataObject()->SetSourceName(Clip);
        command->SetStreamAudio(true);
        return command;
    }
    TQuovantaObjectLoadObjectCommand* Command(int32_t Index) {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        TCommandList* list = gmm && gmm->CommandListManager()
                                 ? gmm->CommandListManager()->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(),
                                                                             0, false)
                                 : nullptr;
        return list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(Index)) : nullptr;
    }
};

TEST_F(TProgramObjectDeviceFeaturesTest, APictureDroppedOnALoadCommandGoesWhereItsMenuSays) {
    TQuovantaManager* manager = SceneManager();
    ASSERT_NE(manager, nullptr);
    const QString backdrop = Picture(QStringLiteral("drop"), QStringLiteral("backdrop.png"), qRgba(30, 160, 90, 255));
    const QString sunset = Picture(QStringLiteral("drop"), QStringLiteral("sunset.png"), qRgba(220, 120, 40, 255));
    ASSERT_NO_FATAL_FAILURE(
        OpenObjectShow(QStringLiteral("drop"), {LoadCommand(51, Second, 40 * Second, backdrop)}));
    TQuovantaObjectSpurControl* track = UnlockedTrack<TQuovantaObjectSpurControl>();
    ASSERT_NE(track, nullptr);
    TQuovantaObjectLoadObjectCommand* command = Command(0);
    ASSERT_NE(command, nullptr);
    // A point of the track over the command, as the operator aims at it.
    QPoint over(-1, -1);
    for (int y = 2; y < track->height() && over.x() < 0; y += 3)
        for (int x = 2; x < track->width() && over.x() < 0; x += 6)
            if (track->FindAnyCommandAtPos(QPoint(x, y)) == command)
                over = QPoint(x, y);
    ASSERT_GE(over.x(), 0) << "the command is not shown on its track";
    // A command that draws its drop area asks only there; elsewhere over it
    // the picture replaces its image at once.
    if (const QRect target = command->Rect_DropTarget(track); !target.isEmpty())
        over = target.center();

    // The operator picks "Replace image" of the menu; meanwhile nobody waits
    // for the show.
    QStringList entries;
    bool lockFree = false;
    SetFileDroppingMenuScript([&](QMenu& Menu) -> QAction* {
        TCommandListmanager* m = Harness.Program().MediaManager()->CommandListManager();
        lockFree = std::async(std::launch::async, [m] {
                       TCommandListAccessGuard access(m, true, 2000);
                       return access.Granted();
                   }).get();
        QAction* chosen = nullptr;
        for (QAction* entry : Menu.actions()) {
            entries << entry->text();
            if (entry->text().startsWith(QStringLiteral("Replace image ")))
                chosen = entry;
        }
        return chosen;
    });
    ASSERT_TRUE(TProgramHarness::DropFileOn(track, over, sunset)) << "the track takes the picture";
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return command->Settings().ImageData[0].ImageInfos.RGBFileName == sunset; }, 10000))
        << "the dropped picture did not replace the image; menu: " << entries.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.value(0), QStringLiteral("Replace image backdrop.png"));
    EXPECT_TRUE(lockFree) << "the menu was shown while the show was locked";
    ASSERT_NE(command->Image(0), nullptr);
    EXPECT_EQ(command->Image(0)->Image()->Properties().RGBFileName, sunset);

    // Played, the object loads the new picture.
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(0);
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << Get_Log().right(3000).toStdString();
    EXPECT_EQ(device->Actual_ImageValues().Image[0], command->Image(0)->Image());
    gmm->SetStatus(msStopped);
}

TEST_F(TProgramObjectDeviceFeaturesTest, AClipObjectHoldsItsWaveformOverviewAndAPictureOfItsVideo) {
    ASSERT_NE(SceneManager(), nullptr);
    // The clip becomes the object's medium, as the load command's editor
    // sets it, then the command takes it again.
    QString clip;
    TQuovantaObjectLoadObjectCommand* command = OpenClipShow(QStringLiteral("clip"), 52, 25, clip);
    ASSERT_NE(command, nullptr);
    command->SetVideoPlayback(0, true);
    command->Reload(false, true);
    EXPECT_NE(command->AudioGraphicDataStreamReader(), nullptr) << "the clip's sound has its waveform overview";

    const QImage& picture = command->GetStreamingMediaThumbnailBitmap();
    ASSERT_FALSE(picture.isNull()) << "no picture of the clip";
    EXPECT_EQ(picture.size(), QSize(256, 256));
    // The middle of the letterboxed picture shows the video, not the bars.
    EXPECT_GT(qAlpha(picture.pixel(128, 128)), 0);

    // Played, the object loads its video.
    TQuovanta_ObjectDevice* device = Harness.Program().QuovantaManager()->GetQuovanta_ObjectDevice(0);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << "the clip object was not loaded\n" << Get_Log().right(3000).toStdString();
    // (The loader logs it once it has left the object.)
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return Get_Log().contains(QStringLiteral("Loading OK")); }, 5000));
    gmm->SetStatus(msStopped);
    // The object's entry for the web server names what the medium holds.
    QString type;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            bool listed = false;
            QString id, commands, comment;
            device->KTR_WEB_Server_GetData(listed, id, type, commands, comment);
            return listed && type.startsWith(QStringLiteral("[Audio][Video][Length="));
        },
        10000))
        << "web entry: " << type.toStdString();

    // Streaming no sound, the command lets the overview go.
    command->SetStreamAudio(false);
    command->Reload(false, false);
    EXPECT_EQ(command->AudioGraphicDataStreamReader(), nullptr);
}

// The overview builder asks the commands that use an overview for a repaint
// once it has built or loaded it, from its own thread. A show closed at once
// after it opened (its clip's overview still queued, being read, or just
// read) stops those requests before its timeline and its commands go; its
// overview leaves with its last user and the builder goes on with the next.
TEST_F(TProgramObjectDeviceFeaturesTest, AShowClosedWhileItsClipsOverviewIsReadLetsTheOverviewGo) {
    ASSERT_NE(SceneManager(), nullptr);
    // The show is saved with the clip as its command's medium, so that every
    // opening asks for the overview as it reads the command.
    QString clip, error;
    TQuovantaObjectLoadObjectCommand* command = OpenClipShow(QStringLiteral("closing"), 53, 50, clip);
    ASSERT_NE(command, nullptr);
    command->Reload(false, true);
    const QString project = ShowFolder(QStringLiteral("closing")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TZRL_AudioGraphicDataStreamReaderManager* builder = PublishedAudioGraphicDataStreamReaderManager();
    ASSERT_NE(builder, nullptr);
    const auto overview = command->AudioGraphicDataStreamReader();
    ASSERT_NE(overview, nullptr);
    overview->ForceCreateAudioGraphicData(false);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return overview->DataAvailable(); }, 60000))
        << "the clip's overview was not built";
    ASSERT_NE(Entry("Action_Project_Saveproject"), nullptr);
    Entry("Action_Project_Saveproject")->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Main->ActiveProjekt()->FileDirty(); }, 30000))
        << "the show was not saved";

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    const auto close = [&](int Round) {
        QAction* entry = Entry("Action_CloseProject");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->CommandListManager() == nullptr; }, 30000))
            << "round " << Round << ": the show did not close";
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return builder->StreamCount() == 0; }, 30000))
            << "round " << Round << ": the closed show's overview is still listed";
    };
    ASSERT_NO_FATAL_FAILURE(close(0));
    // Closed at once, or as soon as the builder has read the overview from
    // its cache file (its repaint request follows right after).
    for (int round = 1; round <= 4; ++round) {
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        if (round % 2 == 0) {
            TQuovantaObjectLoadObjectCommand* c = Command(0);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(TProgramHarness::RunUntil(
                [&] { return c->AudioGraphicDataStreamReader() && c->AudioGraphicDataStreamReader()->DataReady(); },
                30000))
                << "round " << round << ": the saved show's overview was not read";
        }
        ASSERT_NO_FATAL_FAILURE(close(round));
    }
    EXPECT_FALSE(Get_Log().contains(QStringLiteral("PrepareAudioGraphicData exception")));

    // The builder still serves the show opened again.
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TQuovantaObjectLoadObjectCommand* again = Command(0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return again->AudioGraphicDataStreamReader() && again->AudioGraphicDataStreamReader()->DataAvailable(); },
        30000))
        << "the overview of the show opened again was not read";
}

TEST_F(TProgramObjectDeviceFeaturesTest, APermanentObjectStaysLoadedAfterItsCommandEnds) {
    TQuovantaManager* manager = SceneManager();
    ASSERT_NE(manager, nullptr);
    const QString backdrop = Picture(QStringLiteral("permanent"), QStringLiteral("stage.png"), qRgba(90, 30, 160, 255));
    const QStringList permanent{QStringLiteral("Permanent=1"), QStringLiteral("MasterReferenceName=Stage")};
    ASSERT_NO_FATAL_FAILURE(OpenObjectShow(QStringLiteral("permanent"),
                                           {LoadCommand(53, Second, 4 * Second, backdrop, permanent)}));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(0);
    ASSERT_NE(device, nullptr);
    TZRL_Object_Drawer* drawer = device->QuovantaDrawer();
    TZRL_PermanentObjectsManager* kept = manager->Renderer()->FPermanentObjectsManager.get();
    ASSERT_NE(kept, nullptr);

    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    TZRL_Object_Drawer* keeper = nullptr;
    // The object is kept under the project's ID and the command's reference.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (const QString& id : kept->IDs())
                if (id.endsWith(QStringLiteral("mrStage")))
                    keeper = kept->Keeper(id);
            return keeper && keeper->LocalImage()->ObjectLoaded();
        },
        30000))
        << "the permanent object was not loaded; kept: " << kept->IDs().join(' ').toStdString() << "\n"
        << Get_Log().right(3000).toStdString();
    EXPECT_FALSE(drawer->ScreenImageIsLocal()) << "the object shows the kept image";
    gmm->SetStatus(msStopped);

    // Past the command's end the object shows its own image again; the kept
    // one stays loaded.
    gmm->SetPlayPosition(20 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return drawer->ScreenImageIsLocal(); }, 10000));
    TProgramHarness::RunFor(500);
    EXPECT_TRUE(keeper->LocalImage()->ObjectLoaded());
    EXPECT_EQ(device->Actual_LoadObjectCommand(), nullptr);
}

} // namespace programobjectdevicefeatures
} // namespace marlith
