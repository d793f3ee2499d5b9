// Motion capture moving a scene object in the running program on the X
// display: the global device makes the capture-input list of the show's
// command in force current, and the program's own capture server, watching
// a generated moving ball, starts the list's command and drives the
// position value of object 12 that the program's value lookup finds.

#include "ProgramMotionCaptureFixture.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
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
    // position of object 12.
    const QString project = ShowFolder(QStringLiteral("capture-object")) + QStringLiteral("/Ball.KTR_Project_Quovanta_Veldt");
    const QStringList keys{
        QStringLiteral("nElements=1"),
        QStringLiteral("ExecuteString[0]=.TCPIP_SERVER_SEND=start {A}"),
        QStringLiteral("CommandAddress[0]=12"),
        QStringLiteral("Input_StartPosition_Min_x[0]=-0.5"),
        QStringLiteral("Input_StartPosition_Min_y[0]=-0.5"),
        QStringLiteral("Input_StartPosition_Max_x[0]=0.5"),
        QStringLiteral("Input_StartPosition_Max_y[0]=0.5"),
        QStringLiteral("MotionInputCommandType[0]=%1").arg(int(cmictPositionXY)),
        QStringLiteral("MotionOutputCommandType[0]=%1").arg(int(cmoctObject_PositionXY)),
        QStringLiteral("MotionFactorX[0]=1"),
        QStringLiteral("MotionFactorY[0]=1"),
    };
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 30 * Second, keys, command, list));
    ASSERT_EQ(list->Count(), 1);

    // Before the command no list is in force; at 2 s the global device's
    // frame pass makes the command's list current.
    gmm->SetPlayPosition(0);
    TProgramHarness::RunUntil([] { return false; }, 500);
    EXPECT_EQ(manager->CurrentCommandList(), nullptr);
    gmm->SetPlayPosition(2 * Second);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->CurrentCommandList() == list; }, 20000))
        << "the list in force is " << manager->CurrentCommandList();

    // The value the capture command moves is object 12's own.
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    ASSERT_NE(lookup, nullptr) << "the program installs its value lookup at start-up";
    TQuovanta_ObjectDevice* object = scene->GetQuovanta_ObjectDevice(12);
    ASSERT_NE(object, nullptr);
    TZRL_InteractivityValueClass* position = object->InteractivityValue(ivct_Object_Position);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(lookup->FindValueObject(ivct_Object_Position, 12), position);

    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    TFormCaptureServer* ball = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBallCapture(ball));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 30000))
        << "frames " << ball->CapturedFrameNr() << ", datagrams " << ball->DatagramsSent() << "\n"
        << Get_Log().right(3000).toStdString();

    // The ball moves: X and Y of the position take its centre, inside the
    // picture, and change with it; Z stays the show's. The value is laid
    // over a base of 0 as the object's frame pass does, with its limits
    // open as an interactivity settings command opens them.
    for (int32_t i = 0; i < position->Num_Limits(); ++i) {
        position->SetAValue(4 + 2 * i, -1.0f);
        position->SetAValue(5 + 2 * i, 1.0f);
    }
    std::set<std::pair<float, float>> seen;
    TProgramHarness::RunUntil(
        [&] {
            float xyz[3] = {0.0f, 0.0f, 0.0f};
            if (position->Calculate(xyz, 3, nullptr, true)) {
                EXPECT_LE(std::abs(xyz[0]), 0.5f);
                EXPECT_LE(std::abs(xyz[1]), 0.5f);
                EXPECT_EQ(xyz[2], 0.0f);
                seen.insert({xyz[0], xyz[1]});
            }
            return seen.size() >= 3;
        },
        20000);
    EXPECT_GE(seen.size(), 3u) << "the position of object 12 does not follow the ball";

    // Back before the command no list is in force any more.
    gmm->SetPlayPosition(0);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return manager->CurrentCommandList() == nullptr; }, 20000));

    ball->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !ball->PictureRunning(); }, 10000);
    StopServers();
}

} // namespace programcaptureobject
} // namespace marlith
