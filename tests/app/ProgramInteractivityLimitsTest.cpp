// The running program publishes the interactivity limits of a show's
// object on its web server: a picture object with an interactivity-settings
// command whose descriptions hold markup characters is prepared by the
// scene manager's frames, and the web server's object commands carry the
// limits under the object's ID with those characters escaped. The scene
// manager's frame asks the program's progress window and preset manager.

#include "control/KTR_WebServer.h"
#include "control/KTRWeb_Managers.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "support/ProgramFixture.h"
#include "ui/forms/Progress_Dlg.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace marlith {
namespace programinteractivitylimits {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

class TProgramInteractivityLimitsTest : public test::TProgramTest {
protected:
    // Once the program's renderer is up: a show of one picture object (a
    // plain picture of Color) at Address for 20 s, written in the show
    // folder Name and opened; Commands its command list.
    void OpenPictureShow(const QString& Name, int32_t Address, QRgb Color, TCommandListmanager*& Commands) {
        Manager = Harness.Program().QuovantaManager();
        ASSERT_NE(Manager, nullptr);
        Web = Harness.Program().WebServer();
        ASSERT_NE(Web, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Manager->Renderer()->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        const QString folder = ShowFolder(Name);
        const QString picture =
            TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), Color, QSize(64, 36));
        ASSERT_FALSE(picture.isEmpty());
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                         {TProgramHarness::PictureLoadCommand(picture, Address, 51, 0, 20 * Second)},
                                         Commands));
    }
    // Adds the object's interactivity-settings command from the start for
    // Duration, as Edit sets it up, switches the object on and sets the
    // show's clock to half a second.
    void AddInteractivitySettings(TCommandListmanager* Commands, int32_t Address, int64_t Duration,
                                  const std::function<void(TQuovantaInteractivitySettingsCommand&)>& Edit) {
        {
            TCommandListAccessGuard access(Commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            Edit(*AddCommand<TQuovantaInteractivitySettingsCommand>(Commands, Address, 0, Duration));
            CommandsEdited(Commands);
        }
        Manager->GetQuovanta_ObjectDevice(Address)->SetEnabled(true);
        Harness.Program().MediaManager()->SetPlayPosition(Second / 2);
    }

    TQuovantaManager* Manager = nullptr;
    TKTRWebServer* Web = nullptr;
};

TEST_F(TProgramInteractivityLimitsTest, TheWebServerListsAnObjectsLimitsEscaped) {
    constexpr int32_t Address = 12;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPictureShow(QStringLiteral("Limits"), Address, qRgba(200, 100, 50, 255), commands));
    ASSERT_NO_FATAL_FAILURE(AddInteractivitySettings(commands, Address, Second, [](auto& Settings) {
        TZRL_InteractivityCommandSettingsDataset* position = Settings.DataSetOfKind(ivct_Object_Position);
        position->SetDatasetDescription(QStringLiteral("Move <'&\">"));
        position->SetLimit_Min(1, -0.25f);
        position->SetLimit_Max(1, 0.5f);
        Settings.DataSetOfKind(ivct_Mask_Rotation)->SetLimit_Max(0, 0.25f);
    }));
    TQuovantaManager* manager = Manager;
    TKTRWebServer* web = Web;

    const QString limits = QStringLiteral("<Command Type='IA_Object_Position'>"
                                          "<Description='Move &lt;&#39;&amp;&quot;&gt;'>"
                                          "<Channel='1' Limit_Min='-0.25' Limit_Max='0.5'></Command>"
                                          "<Command Type='IA_Mask_Rotation'>"
                                          "<Channel='0' Limit_Min='0' Limit_Max='0.25'></Command>");
    const bool listed = TProgramHarness::RunUntil(
        [&] {
            const QString all = web->KTRWebCommands_Manager().GetWebCommands();
            return all.contains(QStringLiteral("<ID='D[12]'>")) && all.contains(limits);
        },
        30000);
    EXPECT_TRUE(listed) << web->KTRWebCommands_Manager().GetWebCommands().toStdString() << "\n"
                        << manager->PrepareFrameTimeStr().toStdString();

    // The frame's hooks answer from the program: no named heads means every
    // head; outside multi-head mode only head 0 is drawn; the progress
    // window gives its progress while it shows.
    ASSERT_TRUE(manager->IsHeadInList);
    EXPECT_TRUE(manager->IsHeadInList(0, {}));
    EXPECT_TRUE(manager->IsHeadInList(0, {0, 3}));
    EXPECT_FALSE(manager->IsHeadInList(0, {3}));
    ASSERT_TRUE(manager->ProgressWindowState);
    int64_t position = 0, maximum = 0;
    EXPECT_FALSE(manager->ProgressWindowState(position, maximum));
    TProgressDialog* progress = KTRProgressDialog();
    ASSERT_NE(progress, nullptr);
    progress->SetMaxProgress(8);
    progress->SetProgress(1);
    progress->Show();
    EXPECT_TRUE(manager->ProgressWindowState(position, maximum));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(maximum, 8);
    EXPECT_EQ(TQuovantaManager::NextBusyText(QString(), true, position, maximum).toStdString(), "loading (12.5%)...");
    progress->Hide(true);
}

// A remote ".IA_MaskPos=" input moves the mask coordinates of the object's
// address in the program's frames, blended into their fade; the object's
// own position stays where its commands hold it.
TEST_F(TProgramInteractivityLimitsTest, AMaskFollowsARemoteValueInput) {
    constexpr int32_t Address = 12;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPictureShow(QStringLiteral("Mask"), Address, qRgba(200, 100, 50, 255), commands));
    // The object's interactivity settings keep an input of the mask kinds
    // for an hour, within wide limits.
    ASSERT_NO_FATAL_FAILURE(AddInteractivitySettings(commands, Address, 20 * Second, [](auto& Settings) {
        for (const auto kind : {ivct_Mask_Position, ivct_Mask_Rotation, ivct_Mask_Scaling}) {
            TZRL_InteractivityCommandSettingsDataset* d = Settings.DataSetOfKind(kind);
            d->SetTime_FadeIn(0);
            d->SetTime_StayOn(3600);
            if (kind != ivct_Mask_Scaling)
                for (int32_t i = 0; i < 2; ++i) {
                    d->SetLimit_Min(i, -10.0f);
                    d->SetLimit_Max(i, 10.0f);
                }
        }
    }));
    TQuovantaManager* manager = Manager;
    TQuovanta_MaskCoordsDevice* mask = manager->GetQuovanta_MaskCoordsDevice(Address);
    ASSERT_NE(mask, nullptr);
    mask->SetEnabled(true);

    // What the frame left in the mask coordinates and the object's position.
    struct TSeen {
        TQuovanta_MaskCoordsDeviceStatus Mask;
        TD3DVector Object;
    };
    const auto seen = [&] {
        TSeen s{};
        if (manager->HoldFrameUpdates(std::chrono::milliseconds(5000))) {
            s.Mask = mask->Status;
            s.Object = manager->GetQuovanta_ObjectDevice(Address)->PublishedStatus().Pos;
            manager->LetFrameUpdatesGo();
        }
        return s;
    };
    // The frame hands the settings' times to the mask's inputs.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (TZRL_InteractivityValueClass* v : {mask->InteractivityValue_Position(), mask->InteractivityValue_Rotation(),
                                                    mask->InteractivityValue_Scaling()})
                if (v->GetAValue(1) <= 0)
                    return false;
            return true;
        },
        20000))
        << "the object's interactivity settings did not reach its mask";
    // Each kind moves its own coordinate of the mask, the others keep theirs.
    TSeen now{};
    const struct {
        const char* Command;
        float U, V, Rotation, ScaleU, ScaleV;
    } steps[] = {
        {".IA_MaskPos=12;0.2;-0.1", 0.2f, -0.1f, 0.0f, 1.0f, 1.0f},
        {".IA_MaskRotation=12;0.125", 0.2f, -0.1f, 0.125f, 1.0f, 1.0f},
        {".IA_MaskScaling=12;0.5;0.75", 0.2f, -0.1f, 0.125f, 0.5f, 0.75f},
    };
    const auto near = [](float A, float B) { return std::abs(A - B) < 1e-4f; };
    for (const auto& step : steps) {
        ASSERT_TRUE(Harness.Program().RemoteCommands()->ExecuteCommand(QLatin1String(step.Command),
                                                                        TRemoteCommandOrigin::TCPIPServer))
            << step.Command;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                now = seen();
                const TQuovanta_MaskCoordsDeviceStatus& m = now.Mask;
                return near(m.Pos.u, step.U) && near(m.Pos.v, step.V) && near(m.Rotation, step.Rotation) &&
                       near(m.Scale.u, step.ScaleU) && near(m.Scale.v, step.ScaleV);
            },
            20000))
            << step.Command << ": the mask stands at " << now.Mask.Pos.u << ", " << now.Mask.Pos.v << ", turned "
            << now.Mask.Rotation << ", scaled " << now.Mask.Scale.u << ", " << now.Mask.Scale.v;
    }
    EXPECT_EQ(now.Object.x, 0.0f);
    EXPECT_EQ(now.Object.y, 0.0f);

    // The live clock jumps on by two hours, then back by one (as a show
    // client's clock does when it takes its server's): the input after the
    // jump back moves the mask at once, not when the clock is back where it
    // was an hour later.
    TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
    ASSERT_NE(clock, nullptr);
    constexpr int64_t Hour = 3600 * Second;
    const struct {
        int64_t Jump;
        const char* Command;
        float U, V;
    } jumps[] = {
        {2 * Hour, ".IA_MaskPos=12;0.15;0.2", 0.15f, 0.2f},
        {-Hour, ".IA_MaskPos=12;-0.2;0.1", -0.2f, 0.1f},
    };
    for (const auto& j : jumps) {
        clock->SetPosition(clock->GetPosition() + j.Jump);
        ASSERT_TRUE(Harness.Program().RemoteCommands()->ExecuteCommand(QLatin1String(j.Command),
                                                                        TRemoteCommandOrigin::TCPIPServer))
            << j.Command;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                now = seen();
                return near(now.Mask.Pos.u, j.U) && near(now.Mask.Pos.v, j.V);
            },
            20000))
            << j.Command << " after a jump of " << j.Jump << ": the mask stands at " << now.Mask.Pos.u << ", "
            << now.Mask.Pos.v;
    }
}

// What one object made of a frame: its published status and its place in
// the drawn list.
struct TObjectFrame {
    TQuovanta_ObjectDeviceStatus Status;
    int32_t DrawingIndex;
};

TEST_F(TProgramInteractivityLimitsTest, ThreeHundredObjectsComeOutTheSameWithAndWithoutTheWorkers) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    TZRL_D3D_Renderer* renderer = manager->Renderer();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    constexpr int32_t Count = TMediaQuovantaManager::DeviceCount;
    const QString folder = ShowFolder(QStringLiteral("many"));
    const QString picture = TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"),
                                                          qRgba(90, 160, 220, 255), QSize(8, 8));
    ASSERT_FALSE(picture.isEmpty());
    std::vector<QStringList> loads;
    for (int32_t a = 0; a < Count; ++a)
        loads.push_back(TProgramHarness::PictureLoadCommand(picture, a, 1000 + a, 0, 20 * Second));
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Many.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, loads, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    {
        // Every object fades somewhere of its own, some hang on another and
        // the draw orders repeat, so that equal keys meet in the sort.
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        for (int32_t a = 0; a < Count; ++a) {
            const float f = float(a) / float(Count);
            AddCommand<TQuovantaObjectFadePositionCommand>(commands, a, 0, 2 * Second,
                                                           {f - 0.5f, 0.5f - f, f});
            AddCommand<TQuovantaObjectFadeColorACommand>(commands, a, 0, 2 * Second, {0.2f + 0.5f * f});
            AddCommand<TQuovantaObjectFadeColorRGBCommand>(commands, a, 0, Second, {1.0f, f, 1.0f - f});
            AddCommand<TQuovantaObjectFadeScaleCommand>(commands, a, 0, 0, {0.05f, 0.05f, 1.0f});
            auto* sp = AddCommand<TQuovantaObjectSetParametersCommand>(commands, a, 0, Second);
            sp->SetParametersStatus.DrawOrder = a % 7;
            if (a % 10 == 5)
                sp->SetParametersStatus.ConnectedToObject = -3;
        }
        CommandsEdited(commands);
    }
    for (int32_t a = 0; a < Count; ++a)
        manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    gmm->SetPlayPosition(Second / 2);
    const QString prepared = QStringLiteral("Prepared %1 of %1 objects").arg(Count);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (int32_t a = 0; a < Count; ++a)
                if (!manager->GetQuovanta_ObjectDevice(a)->QuovantaDrawer()->ScreenImage()->ObjectLoaded())
                    return false;
            return manager->PrepareFrameTimeStr().contains(prepared);
        },
        120000))
        << manager->PrepareFrameTimeStr().toStdString();

    // A few frames in one mode, then the objects as the last frame left them.
    const auto framesIn = [&](bool Pool) {
        manager->SetUseMultithreading(Pool);
        for (int i = 0; i < 4; ++i) {
            const QString before = manager->PrepareFrameTimeStr();
            EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->PrepareFrameTimeStr() != before; }, 20000));
        }
        std::vector<TObjectFrame> frame;
        for (int32_t a = 0; a < Count; ++a) {
            TQuovanta_ObjectDevice* d = manager->GetQuovanta_ObjectDevice(a);
            frame.push_back({d->PublishedStatus(), d->Actual_DrawingIndex.load()});
        }
        return frame;
    };
    const std::vector<TObjectFrame> pooled = framesIn(true);
    const std::vector<TObjectFrame> alone = framesIn(false);
    for (int32_t a = 0; a < Count; ++a) {
        SCOPED_TRACE(a);
        const TQuovanta_ObjectDeviceStatus& p = pooled[size_t(a)].Status;
        const TQuovanta_ObjectDeviceStatus& s = alone[size_t(a)].Status;
        EXPECT_EQ(pooled[size_t(a)].DrawingIndex, alone[size_t(a)].DrawingIndex);
        EXPECT_GE(pooled[size_t(a)].DrawingIndex, 0);
        EXPECT_EQ(std::memcmp(&p.Pos, &s.Pos, sizeof p.Pos), 0);
        EXPECT_EQ(std::memcmp(&p.AmbientColor, &s.AmbientColor, sizeof p.AmbientColor), 0);
        EXPECT_EQ(p.Alpha, s.Alpha);
        EXPECT_EQ(std::memcmp(&p.Scale, &s.Scale, sizeof p.Scale), 0);
        EXPECT_EQ(p.SetParametersStatus.ConnectedToObject_Nr, s.SetParametersStatus.ConnectedToObject_Nr);
        EXPECT_EQ(std::memcmp(&p.Center, &s.Center, sizeof p.Center), 0);
    }
    // The frame's own statuses: halfway through the fades.
    EXPECT_NEAR(alone[150].Status.Pos.x, 0.5f * (0.5f - 0.5f), 1e-6f);
    EXPECT_NEAR(alone[150].Status.AmbientColor.a, 1.0f + (0.45f - 1.0f) * 0.25f, 1e-5f);
    EXPECT_EQ(alone[15].Status.SetParametersStatus.ConnectedToObject_Nr, 12);
}

// An edit of the comment of an object's load command reaches the object's
// entry the web server serves while the command stays in force, as the
// command's other changes do: each comment in turn, markup escaped, and a
// cleared one.
TEST_F(TProgramInteractivityLimitsTest, AnEditedObjectCommentReachesTheWebServersEntry) {
    constexpr int32_t Address = 14;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPictureShow(QStringLiteral("Comment"), Address, qRgba(60, 100, 200, 255), commands));
    TCustomCommand* load = nullptr;
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        TCustomCommand* c = nullptr;
        for (int32_t i = 0; commands->Commands(i, c); ++i)
            if (dynamic_cast<TQuovantaObjectLoadObjectCommand*>(c))
                load = c;
    }
    ASSERT_NE(load, nullptr);
    // The interactivity settings give the object's entry its commands: an
    // entry without them is not served.
    ASSERT_NO_FATAL_FAILURE(AddInteractivitySettings(commands, Address, 20 * Second, [](auto& Settings) {
        Settings.DataSetOfKind(ivct_Object_Position)->SetLimit_Max(0, 0.5f);
    }));
    TKTRWebServer* web = Web;
    const auto served = [&] { return web->KTRWebCommands_Manager().GetWebCommands(); };
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return served().contains(QStringLiteral("<ID='D[14]'>")); }, 30000))
        << served().toStdString();

    const struct Case {
        const char* Name;
        QString Comment;
        QString Shown;
    } cases[] = {
        {"a first comment", QStringLiteral("Stage left"), QStringLiteral("<Comment_Object='Stage left'>")},
        {"markup in it", QStringLiteral("Cue <B> & 'C'"),
         QStringLiteral("<Comment_Object='Cue &lt;B&gt; &amp; &#39;C&#39;'>")},
        {"cleared", QString(), QStringLiteral("<Comment_Object=''>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        load->SetComment(c.Comment);
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return served().contains(c.Shown); }, 10000))
            << served().toStdString();
    }
    // Nothing changes now: the list is not sent to browsers again. Each send
    // reads every listed object afresh, and that alone is no change.
    const int32_t tag = web->KTRWebCommands_LastChangedTag();
    for (int i = 0; i < 3; ++i) {
        served();
        TProgramHarness::RunFor(200);
    }
    EXPECT_EQ(web->KTRWebCommands_LastChangedTag(), tag);
}

} // namespace programinteractivitylimits
} // namespace marlith
