// The running program brings the load command of an opened project to its
// object: past the command's start the object device of its address hands
// the picture from the image cache to its drawer and the program's object
// loader loads it; closing the project lets the object and the picture go.

#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "support/MediaClips.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_ImageCache.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramFixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace marlith {
namespace programobjectdevice {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000;
constexpr int32_t ObjectAddress = 7;

class TProgramObjectDeviceTest : public test::TProgramTest {};

TEST_F(TProgramObjectDeviceTest, PlayingPastTheStartLoadsTheObjectAndClosingLetsItGo) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Renderer()->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    const QString folder = ShowFolder(QStringLiteral("objects"));
    const QString file = TProgramHarness::PlainPicture(folder + QStringLiteral("/backdrop.png"),
                                                       qRgba(30, 160, 90, 255), QSize(320, 180));
    ASSERT_FALSE(file.isEmpty());
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(
        folder + QStringLiteral("/Objects.KTR_Project_Quovanta_Veldt"),
        {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
        {TProgramHarness::PictureLoadCommand(file, ObjectAddress, 41, Second, 20 * Second)}, lists));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);

    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(ObjectAddress);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->QuovantaDrawer(), nullptr);
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    // Before the command nothing is handed over.
    ASSERT_NE(GlobalImageDateiManager(), nullptr);
    EXPECT_EQ(GlobalImageDateiManager()->ImageDateiCount(), 1) << "the project's reading takes the picture";
    EXPECT_FALSE(image->Has_AssignedData());

    // The transport stands past the command's start.
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << "the object device did not bring the command's picture to its object; command in force: "
        << (device->Actual_LoadObjectCommand_AtLocator() != nullptr) << ", handed over: " << image->Has_AssignedData()
        << ", play position: " << manager->PlayPosition() << "\n"
        << Get_Log().right(4000).toStdString();
    EXPECT_NE(device->Actual_LoadObjectCommand(), nullptr);
    // The loader writes its text once the object is loaded.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().contains(QStringLiteral("Loading OK")); }, 10000))
        << "the loader's text of the load";
    // Objects are drawn on addresses whose track is switched on.
    EXPECT_FALSE(device->QuovantaDrawer()->DrawObject.load());
    device->SetEnabled(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return device->QuovantaDrawer()->DrawObject.load(); }, 10000))
        << "the loaded object inside its command is drawn";
    // The object's web entry as the web server asks for it.
    bool listed = false;
    QString id, type, commands, comment;
    device->KTR_WEB_Server_GetData(listed, id, type, commands, comment);
    EXPECT_TRUE(listed);
    EXPECT_EQ(id, QStringLiteral("D[7]"));
    EXPECT_EQ(type, QStringLiteral("[Image]"));
    gmm->SetStatus(msStopped);

    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->CommandListManager() == nullptr; }, 30000));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return !image->ObjectLoaded() && GlobalImageDateiManager()->ImageDateiCount() == 0; }, 30000))
        << "closing the project lets the object and its picture go: loaded " << image->ObjectLoaded() << ", images "
        << GlobalImageDateiManager()->ImageDateiCount() << ", references "
        << (GlobalImageDateiManager()->ImageDateiCount() > 0 ? GlobalImageDateiManager()->ImageDatei(0)->ReferenceCount() : -1)
        << ", assigned " << image->Has_AssignedData() << "\n" << Get_Log().right(3000).toStdString();
    EXPECT_EQ(device->Actual_LoadObjectCommand(), nullptr);
}

// A show opened while the output is off, so that no frame runs: the end of
// the opening brings every device to the play position all the same, and
// the object device holds the load command in force there.
TEST_F(TProgramObjectDeviceTest, AShowOpenedWithTheOutputOffHasItsDevicesAtThePlayPosition) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Renderer()->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    manager->SetEnabled(false);
    ASSERT_FALSE(manager->Enabled());
    ASSERT_FALSE(manager->Renderer()->Renderer_Initialized()) << "the output still draws frames";
    const QString folder = ShowFolder(QStringLiteral("outputoff"));
    const QString file = TProgramHarness::PlainPicture(folder + QStringLiteral("/backdrop.png"),
                                                       qRgba(30, 160, 90, 255), QSize(320, 180));
    ASSERT_FALSE(file.isEmpty());
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Off.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(file, ObjectAddress, 41, 0, 20 * Second)},
                                     lists));
    TCommandList* list = lists->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), ObjectAddress, false);
    ASSERT_NE(list, nullptr);
    TCustomCommand* command = list->GetCommand(0);
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(Harness.Program().MediaManager()->GetPlayPosition(), 0);
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(ObjectAddress);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Actual_LoadObjectCommand_AtLocator(), command);
    EXPECT_EQ(device->Actual_LoadObjectCommand(), command);
    // The other addresses have no command in force.
    EXPECT_EQ(manager->GetQuovanta_ObjectDevice(ObjectAddress + 1)->Actual_LoadObjectCommand(), nullptr);
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("UpdateDevices(ON)...OK")));
}

// The reader follows the command's description until the project closes
// and frees the command: the reader must let go first (its thread once read
// the freed description, crashing or hanging the program at shutdown).
TEST_F(TProgramObjectDeviceTest, TheMixersStreamPassLoadsTheSoundOfAClipObject) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    const QString clip = ShowFolder(QStringLiteral("objectsound")) + QStringLiteral("/tone.wav");
    QString error;
    test::TAudioClipRecipe recipe;
    recipe.Seconds = 4;
    ASSERT_TRUE(test::MakeAudioClip(clip, recipe, &error)) << error.toStdString();
    const QStringList load = TProgramHarness::PictureLoadCommand(QString(), 9, 43, Second, 3 * Second);
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("objectsound")) +
                                         QStringLiteral("/Sound.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    TCommandList* list = gmm->CommandListManager()->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), 9, false);
    ASSERT_NE(list, nullptr);
    auto* command = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0));
    ASSERT_NE(command, nullptr);
    // The clip becomes the object's medium, as the load command's editor
    // sets it, on an address whose track is switched on.
    command->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
    command->StreamingMediaDataObject()->SetSourceName(clip);
    command->SetStreamAudio(true);
    manager->GetQuovanta_ObjectDevice(9)->SetEnabled(true);
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    const auto reader = [&] {
        TZRL_AudioStreamReaderManager* readers = mixer->AudioStreamReaderManager();
        if (!readers)
            return false;
        for (int32_t i = 0; i < readers->GetStreamCount(); ++i)
            if (TZRL_AudioStreamReader* r = readers->GetStream(i); r && r->AssignedGUID() == command->CommandGUID())
                return r->AssignedAddress() == 9;
        return false;
    };
    gmm->SetPlayPosition(Second + Second / 2);
    mixer->ForceStreamsUpdate();
    EXPECT_TRUE(TProgramHarness::RunUntil(reader, 20000)) << "the stream-update pass loads the clip's reader";
}

} // namespace programobjectdevice
} // namespace marlith
