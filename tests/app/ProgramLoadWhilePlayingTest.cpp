// The output of a playing show draws on while its objects load: a clip
// loading into one object and a clip whose medium went missing, which the
// loader tries again and again, in another. The frames are counted from the
// renderer's frame counter while the program plays on its output window on
// the X display; the loader's thread runs below the frame loop's priority.

#include "core/Global_Log.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "platform/os/ProcessPriority.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/StartLogo.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace marlith {
namespace programloadwhileplaying {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t ClipAddress = 1, MissingAddress = 2;

class TProgramLoadWhilePlayingTest : public test::TProgramTest {
protected:
    TZRL_D3D_Image* Image(int32_t Address) const {
        return Manager->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
    }
    // The image has values it has not loaded (yet).
    bool Loading(int32_t Address) const {
        const TZRL_D3D_Image* image = Image(Address);
        return image->Has_AssignedData() && (!image->ObjectLoaded() || !image->IDsEqual());
    }
    // The renderer's frames drawn while Condition holds, counted from the
    // moment it first holds to the moment it last held (within TimeOutMS);
    // the run ends early once Enough frames were counted, or once Condition
    // no longer holds after it held.
    int64_t FramesWhile(const std::function<bool()>& Condition, int64_t Enough, int TimeOutMS) {
        int64_t first = -1, last = -1;
        TProgramHarness::RunUntil(
            [&] {
                const int64_t frames = Renderer->RenderFrameNr.load();
                if (!Condition())
                    return first >= 0;
                if (first < 0)
                    first = frames;
                last = frames;
                return last - first >= Enough;
            },
            TimeOutMS);
        return first < 0 ? 0 : last - first;
    }
    QStringList LoadCommand(int32_t Address, int32_t GUID, int64_t Start, int64_t Duration) const {
        return {QStringLiteral("Type=13"),
                QStringLiteral("CommandGUID=%1").arg(GUID),
                QStringLiteral("Address=%1").arg(Address),
                QStringLiteral("StartTime=%1").arg(Start),
                QStringLiteral("Duration=%1").arg(Duration),
                QStringLiteral("PreloadTime=0")};
    }

    // Opens a show whose clip at ClipAddress plays from the start and waits
    // until the clip is loaded.
    void PlayLoadedClip(const QString& Name, int32_t GUID) {
        Manager = Harness.Program().QuovantaManager();
        ASSERT_NE(Manager, nullptr);
        Renderer = Manager->Renderer();
        ASSERT_NE(Manager->OutputWindow(), nullptr) << "no output window on this display";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000));
        const QString folder = ShowFolder(Name);
        const QString clip = folder + QStringLiteral("/bars.mkv");
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(clip, 50, 320, 180, &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Holds.KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80},
                                          {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                         {LoadCommand(ClipAddress, GUID, 0, 60 * Second)}, Commands, 100 * Second));
        ClipList = Commands->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), ClipAddress, false);
        ClipLoad = ClipList ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(ClipList->GetCommand(0)) : nullptr;
        ASSERT_NE(ClipLoad, nullptr);
        ClipLoad->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        ClipLoad->StreamingMediaDataObject()->SetSourceName(clip);
        ClipLoad->SetVideoPlayback(0, true);
        ClipLoad->Reload(false, true);
        Manager->GetQuovanta_ObjectDevice(ClipAddress)->SetEnabled(true);
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        gmm->SetPlayPosition(Second);
        gmm->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Image(ClipAddress)->ObjectLoaded(); }, 30000))
            << "the clip was not loaded\n" << Get_Log().right(3000).toStdString();
    }
    // The frames go on: Count more are drawn within ten seconds.
    bool FramesGoOn(int64_t Count) const {
        const int64_t from = Renderer->RenderFrameNr.load();
        return TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() - from >= Count; }, 10000);
    }
    bool UsedDevicesUpdatedSince(qsizetype Before) const {
        return TProgramHarness::RunUntil(
            [&] { return Get_Log().count(QStringLiteral("Updating used devices OK")) > Before; }, 10000);
    }

    TQuovantaManager* Manager = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TCommandListmanager* Commands = nullptr;
    TCommandList* ClipList = nullptr;
    TQuovantaObjectLoadObjectCommand* ClipLoad = nullptr;
};

// A thread of the test holds an object's access area as a load does, for
// as long as the test wants; it lets go at the latest when it goes.
class THeldArea {
public:
    explicit THeldArea(TZRL_Object_Drawer* Drawer)
        : FHolder([this, Drawer] {
              FHeld.store(Drawer->ObjectAccessArea_Enter(ZRL_WaitInfinite));
              while (!FRelease.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (FHeld.load())
                  Drawer->ObjectAccessArea_Leave();
          }) {}
    ~THeldArea() { Release(); }
    THeldArea(const THeldArea&) = delete;
    THeldArea& operator=(const THeldArea&) = delete;
    bool Held() const { return FHeld.load(); }
    void Release() {
        FRelease.store(true);
        if (FHolder.joinable())
            FHolder.join();
    }

private:
    std::atomic<bool> FHeld{false}, FRelease{false};
    std::thread FHolder;
};

// Each load of a clip waits a second for its player's media (the video
// loader's pause after a pipeline is built, set to its longest), and a
// missing medium is tried again after each such wait: the frame neither
// waits for the one nor for the other.
TEST_F(TProgramLoadWhilePlayingTest, TheOutputDrawsWhileAClipLoadsAndWhileAMediumIsMissing) {
    Manager = Harness.Program().QuovantaManager();
    ASSERT_NE(Manager, nullptr);
    Renderer = Manager->Renderer();
    ASSERT_NE(Manager->OutputWindow(), nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000));
    // The loader yields the processors to the frame loop: its thread runs
    // below the program's priority, the render thread at it.
    const int program = os::ProcessNice();
    int loaders = 0, renderers = 0;
    for (const auto& [thread, name] : TProgramHarness::ProcessThreads()) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(thread));
        ASSERT_EQ(errno, 0) << name.toStdString();
        if (name == QLatin1String("Object-loader")) {
            ++loaders;
            EXPECT_EQ(nice, std::min(19, program + ObjectLoaderNiceStep));
            EXPECT_TRUE(program == 19 || nice > program) << "the loader runs at " << nice << ", the program at " << program;
        } else if (name == QLatin1String("Renderer")) {
            ++renderers;
            EXPECT_EQ(nice, program);
        }
    }
    EXPECT_EQ(loaders, 1);
    EXPECT_EQ(renderers, 1);
    auto* videos = dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get());
    ASSERT_NE(videos, nullptr);
    videos->SetSleepTime_VideoLoaderSerializer(1000);

    const QString folder = ShowFolder(QStringLiteral("loadwhileplaying"));
    const QString clip = folder + QStringLiteral("/bars.mkv"), missing = folder + QStringLiteral("/gone.mkv");
    QString error;
    ASSERT_TRUE(test::MakeBarCodeClip(clip, 50, 320, 180, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::copy(clip, missing));
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Loads.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80},
                                      {QStringLiteral("TQuovantaObjectSpurControl"), 80},
                                      {QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {LoadCommand(ClipAddress, 61, Second, 60 * Second),
                                      LoadCommand(MissingAddress, 62, 3 * Second, 60 * Second)},
                                     commands, 100 * Second));
    TZRL_StreamingMediaDataObject* vanishing = nullptr;
    for (const int32_t address : {ClipAddress, MissingAddress}) {
        TCommandList* list = commands->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), address, false);
        auto* load = list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
        ASSERT_NE(load, nullptr);
        load->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        load->StreamingMediaDataObject()->SetSourceName(address == ClipAddress ? clip : missing);
        load->SetVideoPlayback(0, true);
        load->Reload(false, true);
        if (address == MissingAddress)
            vanishing = load->StreamingMediaDataObject();
        Manager->GetQuovanta_ObjectDevice(address)->SetEnabled(true);
    }
    // The medium goes missing once its command knows its streams.
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return vanishing->MediaInformator()->VideoStreamCount() > 0; }, 30000));
    ASSERT_TRUE(QFile::remove(missing));
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 40000));

    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
    // The clip's load takes more than a second: the output draws on.
    const int64_t whileLoading = FramesWhile([&] { return Loading(ClipAddress); }, 3, 20000);
    EXPECT_GE(whileLoading, 3) << "frames drawn while the clip loaded\n" << Get_Log().right(3000).toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Image(ClipAddress)->ObjectLoaded(); }, 20000))
        << "the clip was not loaded";
    // The missing medium is tried for as long as its command is in force;
    // each try takes more than a second, and the frames go on meanwhile.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() >= 3 * Second; }, 20000));
    const qsizetype triesBefore = Get_Log().count(QStringLiteral("Loading Dev[%1]").arg(MissingAddress));
    const int64_t whileMissing = FramesWhile([&] { return Loading(MissingAddress); }, 30, 30000);
    const qsizetype tries = Get_Log().count(QStringLiteral("Loading Dev[%1]").arg(MissingAddress)) - triesBefore;
    EXPECT_GE(whileMissing, 30) << "frames drawn while the medium was missing";
    EXPECT_GE(whileMissing, 3 * std::max<qsizetype>(1, tries))
        << tries << " tries to load the missing medium\n" << Get_Log().right(3000).toStdString();
    gmm->SetStatus(msStopped);
}

// A change of the show's addresses resets the devices of every used address
// on the frame thread. While a load holds an object's access area (here a
// thread of the test holds it as a load does, for as long as the test
// wants) the frames go on and the object's reset waits for a later frame;
// once the area is free the reset is made and the object loads and draws
// again.
TEST_F(TProgramLoadWhilePlayingTest, TheOutputDrawsWhileALoadHoldsAnObjectTheAddressesChangeResets) {
    ASSERT_NO_FATAL_FAILURE(PlayLoadedClip(QStringLiteral("loadholdsarea"), 71));
    THeldArea area(Manager->GetQuovanta_ObjectDevice(ClipAddress)->QuovantaDrawer());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return area.Held(); }, 5000));

    const qsizetype updatesBefore = Get_Log().count(QStringLiteral("Updating used devices OK"));
    Commands->SetCommandsAddressesChanged(true);
    ASSERT_TRUE(UsedDevicesUpdatedSince(updatesBefore))
        << "the frame did not get past the used devices while the object's area was held\n"
        << Get_Log().right(3000).toStdString();
    // The frames keep coming while the area is held.
    ASSERT_TRUE(FramesGoOn(10)) << "frames stopped while a load held the object's area";

    // Once let go the object is reset and loaded again, and the frames go on.
    area.Release();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Image(ClipAddress)->ObjectLoaded() && !Loading(ClipAddress); },
                                          30000))
        << "the clip was not loaded after its area was let go\n" << Get_Log().right(3000).toStdString();
    EXPECT_TRUE(FramesGoOn(10));
    Harness.Program().MediaManager()->SetStatus(msStopped);
}

// The clip's command leaves its address while a load holds the object's
// access area: the address leaves the used devices, the frames go on, and
// the object keeps its image untouched until the area is free. Then the
// device lets its command go and empties its image; with the command back
// the clip loads and shows again.
TEST_F(TProgramLoadWhilePlayingTest, AnAddressWhoseCommandsLeaveWhileALoadHoldsItsObjectIsLetGoOnceTheLoadIsDone) {
    ASSERT_NO_FATAL_FAILURE(PlayLoadedClip(QStringLiteral("leaveswhileheld"), 81));
    TQuovanta_ObjectDevice* device = Manager->GetQuovanta_ObjectDevice(ClipAddress);
    ASSERT_EQ(device->Actual_LoadObjectCommand(), ClipLoad);
    THeldArea area(device->QuovantaDrawer());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return area.Held(); }, 5000));

    // The command goes out of its track (kept, to be put back), in one step
    // with the note that the show's addresses changed.
    const qsizetype updatesBefore = Get_Log().count(QStringLiteral("Updating used devices OK"));
    const auto changeTrack = [&](bool Remove) {
        TCommandListAccessGuard access(Commands, true);
        ASSERT_TRUE(access.Granted());
        ASSERT_GE(Remove ? ClipList->Remove(ClipLoad) : ClipList->Add(ClipLoad), 0);
        Commands->SetCommandsAddressesChanged(true);
    };
    ASSERT_NO_FATAL_FAILURE(changeTrack(true));
    ASSERT_TRUE(UsedDevicesUpdatedSince(updatesBefore))
        << "the frame did not get past the used devices while the object's area was held\n"
        << Get_Log().right(3000).toStdString();
    ASSERT_TRUE(FramesGoOn(10)) << "frames stopped while a load held the object's area";
    const std::vector<int32_t> used = Manager->UsedDeviceAddresses();
    EXPECT_EQ(std::find(used.begin(), used.end(), ClipAddress), used.end());
    // Nothing of the object was changed under the load.
    EXPECT_TRUE(Image(ClipAddress)->Has_AssignedData());
    EXPECT_EQ(device->Actual_LoadObjectCommand(), ClipLoad);

    area.Release();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return !Image(ClipAddress)->Has_AssignedData() && !device->Actual_LoadObjectCommand(); }, 10000))
        << "the device did not let its command and image go after the area was let go\n"
        << Get_Log().right(3000).toStdString();
    EXPECT_TRUE(FramesGoOn(10));

    ASSERT_NO_FATAL_FAILURE(changeTrack(false));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return device->Actual_LoadObjectCommand() == ClipLoad && Image(ClipAddress)->ObjectLoaded() &&
                   !Loading(ClipAddress) && device->QuovantaDrawer()->DrawObject.load();
        },
        30000))
        << "the clip did not show again with its command back\n" << Get_Log().right(3000).toStdString();
    Harness.Program().MediaManager()->SetStatus(msStopped);
}

// The project is closed from the menu while its clip plays on the output,
// the clip's sound overview is being built and a load holds the clip's
// object: the players, the loader and the overview builder let go of the
// closed project's commands and media, and the output draws on.
TEST_F(TProgramLoadWhilePlayingTest, AProjectClosedWhileItsClipPlaysAndLoadsLeavesTheOutputDrawing) {
    ASSERT_NO_FATAL_FAILURE(PlayLoadedClip(QStringLiteral("closedwhileplaying"), 91));
    ClipLoad->AudioGraphicData_ForceCreation(true);
    TQuovanta_ObjectDevice* device = Manager->GetQuovanta_ObjectDevice(ClipAddress);
    auto area = std::make_unique<THeldArea>(device->QuovantaDrawer());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return area->Held(); }, 5000));
    // A reload waits for the held area.
    ClipLoad->Reload(false, true);
    QAction* close = TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_CloseProject")));
    ASSERT_NE(close, nullptr);
    // The edits made here are not saved.
    test::TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_NoCancel; });
    // The load lets go a moment into the close, whatever the main thread is
    // doing then.
    std::thread loadEnds([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        area->Release();
    });
    close->trigger();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->ActiveProjekt() == nullptr; }, 30000))
        << Get_Log().right(3000).toStdString();
    loadEnds.join();
    ClipList = nullptr;
    ClipLoad = nullptr;
    area.reset();
    EXPECT_NE(gmm->Status(), msPlaying);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return device->Actual_LoadObjectCommand() == nullptr; }, 10000));
    EXPECT_TRUE(FramesGoOn(10)) << "the output stopped after the project closed";
}

} // namespace programloadwhileplaying
} // namespace marlith
