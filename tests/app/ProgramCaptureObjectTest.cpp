// Motion capture moving a scene object in the running program on the X
// display: the global device makes the capture-input list of the show's
// command in force current, and the program's own capture server, watching
// a generated moving ball, starts the list's command and drives the
// position value of object 12 that the program's value lookup finds: a
// picture whose interactivity settings command, faded by the object's own
// frame pass, opens the limits the ball's position is held in.

#include "ProgramMotionCaptureFixture.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_Manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace marlith {
namespace programcaptureobject {

using test::TProgramHarness;
using test::TProgramMotionCaptureTest;

constexpr int64_t Second = 10000000;

TEST_F(TProgramMotionCaptureTest, TheBallMovesObject12ThroughTheListInForce) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    auto* manager = dynamic_cast<TZRL_CaptureInputCommandsManager*>(gmm->CaptureInputCommandsManager());
    ASSERT_NE(manager, nullptr);
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);

    // A show whose global track holds, from 1 s on, one capture command:
    // a blob anywhere in the picture starts it, and its X and Y move the
    // position of object 12. Object 12 is a picture whose interactivity
    // settings open the limits of X and Y to -1 .. 1.
    const QString folder = ShowFolder(QStringLiteral("capture-object"));
    const QString project = folder + QStringLiteral("/Ball.KTR_Project_Quovanta_Veldt");
    constexpr int32_t Address = 12;
    const QStringList keys{
        QStringLiteral("nElements=1"),
        QStringLiteral("ExecuteString[0]=.TCPIP_SERVER_SEND=start {A}"),
        QStringLiteral("CommandAddress[0]=%1").arg(Address),
        QStringLiteral("Input_StartPosition_Min_x[0]=-0.5"),
        QStringLiteral("Input_StartPosition_Min_y[0]=-0.5"),
        QStringLiteral("Input_StartPosition_Max_x[0]=0.5"),
        QStringLiteral("Input_StartPosition_Max_y[0]=0.5"),
        QStringLiteral("MotionInputCommandType[0]=%1").arg(int(cmictPositionXY)),
        QStringLiteral("MotionOutputCommandType[0]=%1").arg(int(cmoctObject_PositionXY)),
        QStringLiteral("MotionFactorX[0]=1"),
        QStringLiteral("MotionFactorY[0]=1"),
    };
    const QStringList picture = TProgramHarness::PictureLoadCommand(
        TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgba(200, 100, 50, 255)), Address,
        52, 0, 30 * Second);
    // The settings take effect at once (no fade from the defaults); the
    // command's datasets are sections of their own behind the command's (it
    // is the show's third command). Each input stays on for a second, until
    // the next report replaces it (by default an input stays on for 1 ms,
    // which frames 20 ms apart see only now and then).
    const QStringList settings{
        QStringLiteral("Type=190"),
        QStringLiteral("CommandGUID=53"),
        QStringLiteral("Address=%1").arg(Address),
        QStringLiteral("StartTime=0"),
        QStringLiteral("Duration=0"),
        QStringLiteral("[Command_2InteractivityDataset[Object_Position]]"),
        QStringLiteral("Time_Exists=1"),
        QStringLiteral("Limit_Min0=-1"),
        QStringLiteral("Limit_Max0=1"),
        QStringLiteral("Limit_Min1=-1"),
        QStringLiteral("Limit_Max1=1"),
    };
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 30 * Second, keys, command, list, {picture, settings}));
    ASSERT_EQ(list->Count(), 1);

    // Before the command no list is in force; at 2 s the global device's
    // frame pass makes the command's list current.
    gmm->SetPlayPosition(0);
    TProgramHarness::RunFor(500);
    EXPECT_EQ(manager->CurrentCommandList(), nullptr);
    gmm->SetPlayPosition(2 * Second);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->CurrentCommandList() == list; }, 20000))
        << "the list in force is " << manager->CurrentCommandList();

    // The value the capture command moves is object 12's own.
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    ASSERT_NE(lookup, nullptr) << "the program installs its value lookup at start-up";
    TQuovanta_ObjectDevice* object = scene->GetQuovanta_ObjectDevice(Address);
    ASSERT_NE(object, nullptr);
    TZRL_InteractivityValueClass* position = object->InteractivityValue(ivct_Object_Position);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(lookup->FindValueObject(ivct_Object_Position, Address), position);

    // The picture object shows, and its frame pass runs, before the ball
    // is watched.
    object->SetEnabled(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return scene->Renderer()->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return object->QuovantaDrawer()->ScreenImage()->ObjectLoaded(); }, 30000))
        << "object 12 did not load its picture";
    const float showZ = object->PublishedStatus().Pos.z;

    // The object's frame pass fades the settings into the value: inputs
    // stay on for a second, the limits of X and Y stand open, Z's stay
    // closed.
    const float opened[] = {-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 0.0f};
    const auto limitsOpen = [&] {
        for (int32_t i = 0; i < 6; ++i)
            if (position->GetAValue(4 + i) != opened[i])
                return false;
        return true;
    };
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return limitsOpen() && position->GetAValue(1) == 1.0f; }, 20000))
        << "stay-on time " << position->GetAValue(1) << ", "
        << "limits " << position->GetAValue(4) << " .. " << position->GetAValue(5) << ", "
        << position->GetAValue(6) << " .. " << position->GetAValue(7);

    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    TFormCaptureServer* ball = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBallCapture(ball));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 30000))
        << "frames " << ball->CapturedFrameNr() << ", datagrams " << ball->DatagramsSent() << "\n"
        << Get_Log().right(3000).toStdString();

    // The ball moves while the show plays: X and Y of the object's position
    // take its centre, inside the picture, and change with it; Z stays the
    // show's.
    gmm->SetStatus(msPlaying);
    std::set<std::pair<float, float>> seen;
    TProgramHarness::RunUntil(
        [&] {
            const TD3DVector pos = object->PublishedStatus().Pos;
            EXPECT_LE(std::abs(pos.x), 0.5f);
            EXPECT_LE(std::abs(pos.y), 0.5f);
            EXPECT_EQ(pos.z, showZ);
            if (pos.x != 0.0f || pos.y != 0.0f)
                seen.insert({pos.x, pos.y});
            return seen.size() >= 3;
        },
        20000);
    EXPECT_GE(seen.size(), 3u) << "the position of object 12 does not follow the ball: value active "
                               << position->Active() << ", values " << position->GetAValue(0) << " "
                               << position->GetAValue(1) << " " << position->GetAValue(2) << ", frames "
                               << ball->CapturedFrameNr() << ", datagrams " << ball->DatagramsSent()
                               << ", received " << Received.toStdString() << "\n"
                               << Get_Log().right(4000).toStdString();

    // Back before the command no list is in force any more.
    gmm->SetStatus(msStopped);
    gmm->SetPlayPosition(0);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->CurrentCommandList() == nullptr; }, 20000));

    ball->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !ball->PictureRunning(); }, 10000);
    StopServers();
}

} // namespace programcaptureobject
} // namespace marlith
