// The object device's value passes on real command lists: links resolved
// from a set-parameters command, fades into the status record, parents that
// point at each other, the camera and the projected centre; and the scene
// manager's draw order and busy text.

#include "ObjectDeviceFixture.h"
#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Devices.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace devicefametest {

// Start times, durations and frame positions in these tests count 10000000 units to the second, so
// Second / 2 is half a second and Second / 25 a step of 40 ms.
constexpr int64_t Second = 10000000;

class DeviceFrameTest : public scenetest::TObjectDeviceFixture {
protected:
    // Row 3 of the matrix holds the translation, since the renderer's math puts a point as a row
    // vector on the left. Returning an array lets a test compare all three floats with one exact
    // ==.
    static std::array<float, 3> Translation(const TD3DMatrix& M) { return {M.m[3][0], M.m[3][1], M.m[3][2]}; }
};

// Each row writes one relative link through a command at address Own and reads back the absolute
// number the device stored beside it. The number is Own plus the link, valid from 0 to 299: 10 + 5
// gives 15, while 298 + 5 = 303 lies outside and gives -1.
TEST_F(DeviceFrameTest, SetParametersResolveLinksRelativeToTheOwnAddress) {
    struct TCase {
        const char* Name;
        int32_t Own;
        std::function<void(TZRL_SetParametersStatus&)> Set;
        std::function<int32_t(const TZRL_SetParametersStatus&)> Get;
        int32_t Expected;
    };
    using S = TZRL_SetParametersStatus;
    // Two kinds of row depart from the plain sum. QuovantaNotConnected must come through as it is,
    // without the address added, and a shader scene outside the range must yield the object's own
    // address (298) where the other links yield -1.
    const TCase cases[] = {
        {"parent object ahead", 10, [](S& s) { s.ConnectedToObject = 5; }, [](const S& s) { return s.ConnectedToObject_Nr; }, 15},
        {"no parent object", 10, [](S& s) { s.ConnectedToObject = QuovantaNotConnected; },
         [](const S& s) { return s.ConnectedToObject_Nr; }, QuovantaNotConnected},
        {"parent object past 299", 298, [](S& s) { s.ConnectedToObject = 5; },
         [](const S& s) { return s.ConnectedToObject_Nr; }, -1},
        {"scene below 0", 10, [](S& s) { s.ConnectedToScene = -11; }, [](const S& s) { return s.ConnectedToScene_Nr; }, -1},
        {"shader scene outside falls back to the own address", 298, [](S& s) { s.ConnectedShaderUsesScene = 5; },
         [](const S& s) { return s.ConnectedShaderUsesScene_Nr; }, 298},
        {"shader scene inside", 10, [](S& s) { s.ConnectedShaderUsesScene = -3; },
         [](const S& s) { return s.ConnectedShaderUsesScene_Nr; }, 7},
        {"mask slot without mask", 10, [](S& s) { s.UsedMaskCoords[1] = QuovantaNotConnected; },
         [](const S& s) { return s.UsedMaskCoords_Nr[1]; }, QuovantaNotConnected},
        {"mask slot below 0", 10, [](S& s) { s.UsedMaskCoords[2] = -11; }, [](const S& s) { return s.UsedMaskCoords_Nr[2]; }, -1},
        {"no fog", 10, [](S& s) { s.UsedFogDevice = QuovantaNotConnected; },
         [](const S& s) { return s.UsedFogDevice_Nr; }, QuovantaNotConnected},
        {"fog behind", 10, [](S& s) { s.UsedFogDevice = -10; }, [](const S& s) { return s.UsedFogDevice_Nr; }, 0},
        {"render target", 10, [](S& s) { s.Rendertarget_RelativeDevice = -3; },
         [](const S& s) { return s.Rendertarget_RelativeDevice_Nr; }, 7},
        {"second light", 10,
         [](S& s) {
             // Two lights are counted so that slot 1 belongs to the used ones; its link of 2 from
             // address 10 gives 12.
             s.UsedLights.LightsCount = 2;
             s.UsedLights.Lights[1].Address = 2;
         },
         [](const S& s) { return s.UsedLights.Lights[1].Nr; }, 12},
        {"modifier outside", 10,
         [](S& s) {
             // One modifier is counted so that slot 0 is in use; 10 - 20 = -10 is below 0 and
             // therefore becomes -1.
             s.UsedModifiers.ModifiersCount = 1;
             s.UsedModifiers.Modifiers[0].Address = -20;
         },
         [](const S& s) { return s.UsedModifiers.Modifiers[0].Nr; }, -1},
    };
    // Each case's command starts a second after the one before; the device
    // evaluates inside it.
    int64_t start = 0;
    // Most rows share address 10, so their commands pile up in the same list. Giving row k the
    // start k seconds and evaluating at k + 0.5 seconds makes its own command the current one, not
    // that of an earlier row.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* command = SetParameters(c.Own, c.Set);
        command->SetStartZeit(start);
        Refresh();
        TQuovanta_ObjectDevice& d = Object(c.Own);
        // The device at address 10 serves many rows, so its record is reset before each
        // evaluation. Otherwise a link or the changed flag left by the row before could satisfy
        // the checks below.
        d.Reset_Status(true);
        d.Update_SetParameters(start + Second / 2);
        start += Second;
        EXPECT_EQ(c.Get(d.Status.S.SetParametersStatus), c.Expected);
        EXPECT_TRUE(d.Status.S.SetParametersStatus.SetParametersStatusChanged);
    }
}

// The object at 10 links its first mask slot to 10 + 4 = 14. When the resolved number differs from
// the one held before, the object device raises the mask device's update flag, so the mask is
// evaluated for its new user.
TEST_F(DeviceFrameTest, ANewMaskNumberAsksItsMaskDeviceForAnUpdate) {
    Masks[14] = std::make_unique<TQuovanta_MaskCoordsDevice>(14, &Settings[14], nullptr, nullptr);
    SetParameters(10, [](TZRL_SetParametersStatus& s) { s.UsedMaskCoords[0] = 4; });
    Refresh();
    TQuovanta_ObjectDevice& d = Object(10);
    d.Update_SetParameters(0);
    EXPECT_EQ(d.Status.S.SetParametersStatus.UsedMaskCoords_Nr[0], 14);
    EXPECT_TRUE(Masks[14]->NeedsUpdate_Device.load());
    // The same number in the next frame asks nothing.
    Masks[14]->NeedsUpdate_Device.store(false);
    // This opens a second frame but keeps the resolved mask number, which is what the new one is
    // compared with. The update flag is then raised by hand so that the command really is
    // evaluated again; without it, a skipped pass could leave the mask's flag down just as well.
    d.Reset_Status(false);
    d.NeedsUpdate_SetParameters.store(true);
    d.Update_SetParameters(0);
    EXPECT_FALSE(Masks[14]->NeedsUpdate_Device.load());
}

TEST_F(DeviceFrameTest, FadesFillTheStatusAndTheAlphaKeepsItsValueAsADouble) {
    // The arguments are the address, the start, the duration and the target values. A duration of
    // 0 puts the target in force at once; the position needs two seconds from 0, so after one
    // second x is 0.4 / 2 = 0.2.
    Fade<TQuovantaObjectFadePositionCommand>(3, 0, 2 * Second, {0.4f, -0.2f, 1.0f});
    Fade<TQuovantaObjectFadeColorRGBCommand>(3, 0, 0, {1.0f, 0.5f, 0.25f});
    Fade<TQuovantaObjectFadeColorACommand>(3, 0, 2 * Second, {0.3f});
    Fade<TQuovantaObjectFadeScaleCommand>(3, 0, 0, {2.0f, 3.0f, 1.0f});
    Refresh();
    TQuovanta_ObjectDevice& d = Object(3);
    d.Update_Status(Second); // halfway through the position and alpha fades
    const auto& S = d.Status.S;
    EXPECT_NEAR(S.Pos.x, 0.2f, 1e-6f);
    EXPECT_NEAR(S.Pos.y, -0.1f, 1e-6f);
    EXPECT_NEAR(S.Pos.z, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(S.AmbientColor.g, 0.5f);
    EXPECT_FLOAT_EQ(S.AmbientColor.b, 0.25f);
    // The faded alpha starts at 1, so halfway it is 1 + (0.3 - 1) / 2 = 0.65. S.Alpha, checked
    // next, already holds the target 0.3 at this moment; the two fields are not interchangeable.
    EXPECT_NEAR(S.AmbientColor.a, 0.65f, 1e-6f); // from full alpha toward 0.3
    // The record's double holds the fade's target as a number, not the bits
    // of a single.
    EXPECT_EQ(S.Alpha, double(0.3f));
    EXPECT_FLOAT_EQ(S.Scale.y, 3.0f);
    EXPECT_TRUE(S.StatusChanged_ObjectDevice);
    // Once per frame: a second call in the frame changes nothing.
    d.Status.S.Pos.x = 9.0f;
    // 9.0 lies off the fade's path from 0 to 0.4, so it can only survive if this call leaves the
    // record alone. Reset_Status is what opens the next frame.
    d.Update_Status(Second);
    EXPECT_EQ(d.Status.S.Pos.x, 9.0f);
}

// A live input on the device's position value replaces the faded X and
// leaves Y and Z to the fade; a new load command's reset gives the fade back.
TEST_F(DeviceFrameTest, TheLivePositionInputLiesOverTheFade) {
    Fade<TQuovantaObjectFadePositionCommand>(3, 0, 0, {0.4f, -0.2f, 1.0f});
    Refresh();
    TQuovanta_ObjectDevice& d = Object(3);
    // A device hands out value objects only for the kinds it owns and null for others, so a caller
    // has to check the result before using it. Each value carries the address of its device.
    TZRL_InteractivityValueClass* position = d.InteractivityValue(ivct_Object_Position);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->Address(), 3);
    EXPECT_EQ(d.InteractivityValue(ivct_Mask_Position), nullptr) << "a mask kind is not the object device's";
    ASSERT_NE(d.InteractivityValue(ivct_Shader), nullptr);
    EXPECT_EQ(d.InteractivityValue(ivct_Shader)->Num_Limits(), InteractivityMaxValues);

    // Limits wide open (a value object's limits start closed at 0..0, which
    // keeps the faded value).
    for (int32_t i = 0; i < position->Num_Limits(); ++i) {
        // The limits lie in pairs from value 4 on: component 0 has its lower bound in 4 and its
        // upper in 5, component 1 in 6 and 7, and so on. With -10 to 10 the input of 0.7 passes
        // unclipped.
        position->SetAValue(4 + 2 * i, -10.0f);
        position->SetAValue(5 + 2 * i, 10.0f);
    }
    // Only the first of the three flags is set, so 0.7 replaces x while the two zeros are not
    // taken as input; y and z must stay at the faded -0.2 and 1.0. The input carries the live
    // clock's time, not the frame position given to Update_Status.
    position->UpdateInput(InteractivityLiveClockPosition(), 0, {0.7f, 0.0f, 0.0f}, {true, false, false}, ivctAbs,
                          0.0f, 0, -1, 0, false);
    d.Update_Status(Second);
    EXPECT_NEAR(d.Status.S.Pos.x, 0.7f, 1e-5f);
    EXPECT_NEAR(d.Status.S.Pos.y, -0.2f, 1e-6f);
    EXPECT_NEAR(d.Status.S.Pos.z, 1.0f, 1e-6f);

    // All three steps are needed to see the fade again at the same position: the live input is
    // dropped, the record is reset so that the frame may be evaluated anew, and the flag asks for
    // the complete status. X then returns from 0.7 to 0.4.
    d.InteractivityValue_Reset();
    d.Reset_Status(true);
    d.NeedsUpdate_CompleteStatus.store(true);
    d.Update_Status(Second);
    EXPECT_NEAR(d.Status.S.Pos.x, 0.4f, 1e-6f);
}

// The fraction is cut off, not rounded, so 12.9 gives 12, and values outside 0 to 255 stop at the
// nearer end. The limits have to be applied before the conversion: in C++ converting a float that
// is NaN or out of range to an unsigned integer is undefined. NaN is mapped to 0.
TEST_F(DeviceFrameTest, AlphaReferenceIsTruncatedAndHeldWithinAByte) {
    const std::pair<float, uint32_t> cases[] = {
        {300.7f, 255}, {-3.0f, 0}, {12.9f, 12}, {0.0f, 0}, {255.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TQuovanta_ObjectDevice::AlphaRefValueOf(in), out) << in;
    // Through the fade-parameters command (value 13 is the reference).
    auto* c = Add<TQuovantaObjectFadeParametersCommand>(0, 0, 5);
    // 100.6 tells the two ways of converting apart: cutting off gives 100, rounding would give
    // 101.
    c->SetValue(13, 100.6f);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(5);
    d.Update_FadeParameters(Second);
    EXPECT_EQ(d.Status.S.FadeParametersStatus.AlphaRefValue, 100u);
}

// An assignment holds the variable number, the operation and the number of components. Operation 0
// adds the channel to the variable and 1 multiplies it in; any other tested here, such as 2,
// leaves the variable unchanged. The number also selects the array: 4 goes to fShaderVariable[4],
// 31 to ShaderColor[1] and 36 to fShaderlightVariable[1].
TEST_F(DeviceFrameTest, ShaderChannelsAddOrMultiplyIntoTheirVariable) {
    struct TCase {
        const char* Name;
        TZRL_ShaderSetParameter Assignment;
        std::function<void(const TZRL_ShaderFadeParametersStatus&)> Check;
    };
    // Four different components show which one landed where. From a variable of 0.5, adding the
    // first gives 2.5, and multiplying the first three gives 1.0, 1.5 and 2.0.
    const float work[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    const TCase cases[] = {
        {"colour multiplied, three components", {31, 1, 3},
         [](const TZRL_ShaderFadeParametersStatus& s) {
             EXPECT_FLOAT_EQ(s.ShaderColor[1].r, 1.0f);
             EXPECT_FLOAT_EQ(s.ShaderColor[1].g, 1.5f);
             EXPECT_FLOAT_EQ(s.ShaderColor[1].b, 2.0f);
             EXPECT_FLOAT_EQ(s.ShaderColor[1].a, 0.5f); // the fourth stays
         }},
        {"float added", {4, 0, 1}, [](const TZRL_ShaderFadeParametersStatus& s) { EXPECT_FLOAT_EQ(s.fShaderVariable[4], 2.5f); }},
        {"one-float variable takes one component", {36, 0, 4},
         [](const TZRL_ShaderFadeParametersStatus& s) {
             // Four components are offered, yet only the first is used. The neighbour at index 2
             // must keep 0.5, which shows that the rest did not spill over into the following
             // variables.
             EXPECT_FLOAT_EQ(s.fShaderlightVariable[1], 2.5f);
             EXPECT_FLOAT_EQ(s.fShaderlightVariable[2], 0.5f);
         }},
        {"other operation", {4, 2, 1}, [](const TZRL_ShaderFadeParametersStatus& s) { EXPECT_FLOAT_EQ(s.fShaderVariable[4], 0.5f); }},
        {"variable 55 and above", {55, 0, 4},
         [](const TZRL_ShaderFadeParametersStatus& s) {
             // Number 55 belongs to no light variable, so the combination must write nothing into
             // this array, not even at its end.
             EXPECT_TRUE(std::all_of(s.fShaderlightVariable.begin(), s.fShaderlightVariable.end(),
                                     [](float v) { return v == 0.5f; }));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZRL_ShaderFadeParametersStatus s;
        // 0.5 is neutral neither for adding nor for multiplying, so either operation becomes
        // visible, and an untouched variable can be told by its 0.5.
        s.fShaderVariable.fill(0.5f);
        s.fShaderlightVariable.fill(0.5f);
        s.ShaderColor.fill(D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 0.5f});
        TQuovanta_ObjectDevice::CombineShaderChannel(c.Assignment, work, s);
        c.Check(s);
    }
}

// The links resolve to 10 + 2 = 12 and 12 - 2 = 10, a closed loop. Each device updates its parent
// before itself, and a device already being updated is not entered again but gives the matrix it
// holds, which ends the recursion. The results therefore depend on which device is asked first.
TEST_F(DeviceFrameTest, ObjectsThatAreEachOthersParentTakeTheOthersMatrixOfTheMoment) {
    SetParameters(10, [](TZRL_SetParametersStatus& s) { s.ConnectedToObject = 2; });
    SetParameters(12, [](TZRL_SetParametersStatus& s) { s.ConnectedToObject = -2; });
    Fade<TQuovantaObjectFadePositionCommand>(10, 0, 0, {1.0f, 0.0f, 0.0f});
    Fade<TQuovantaObjectFadePositionCommand>(12, 0, 0, {0.0f, 2.0f, 0.0f});
    Refresh();
    TQuovanta_ObjectDevice& a = Object(10);
    TQuovanta_ObjectDevice& b = Object(12);
    a.Update_WorldMatrix(Second / 2);
    // a asked b first; b found a busy and took a's matrix as it was.
    EXPECT_EQ(Translation(b.Status.Actual_WorldMatrix_Basic), (std::array<float, 3>{0.0f, 2.0f, 0.0f}));
    // a adds its own x of 1 to the (0, 2, 0) that b has just computed, giving (1, 2, 0).
    EXPECT_EQ(Translation(a.Status.Actual_WorldMatrix_Basic), (std::array<float, 3>{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(a.Status.Actual_WorldMatrix, a.Status.Actual_WorldMatrix_Basic);
    EXPECT_EQ(a.Status.Actual_UserWorldScaling, 1.0f);
    // b again: a is recomputed on b's matrix of the moment, b on a's.
    b.Update_WorldMatrix(Second / 2);
    // a is first rebuilt as (1, 2, 0) on b's old matrix; b then adds its own y of 2, giving (1, 4,
    // 0). Further calls would go on adding, since neither object has a fixed root.
    EXPECT_EQ(Translation(b.Status.Actual_WorldMatrix_Basic), (std::array<float, 3>{1.0f, 4.0f, 0.0f}));
}

// ComputeCamera takes position and rotation in degrees and derives a direction of length 2, an up
// vector of length 1 and a target that is position plus direction. At (1, 2, 3) without rotation
// the target is (1, 2, 5); a turn of 90 about y swings the direction from +z to -x.
TEST_F(DeviceFrameTest, TheCameraLooksTwoUnitsAlongItsRotation) {
    struct TCase {
        const char* Name;
        TD3DVector Rotation;
        TD3DVector Direction, Up;
    };
    // Positive angles turn as the renderer's rotation matrices do (and as
    // its own camera turns).
    const TCase cases[] = {
        {"unrotated", {0, 0, 0}, {0, 0, 2}, {0, 1, 0}},
        {"turned about y", {0, 90, 0}, {-2, 0, 0}, {0, 1, 0}},
        {"turned about x", {90, 0, 0}, {0, 2, 0}, {0, 0, -1}},
        {"rolled about z", {0, 0, 90}, {0, 0, 2}, {1, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCameraCompleteStatus cam;
        // Three different non-zero coordinates reveal a swapped axis, or a target computed without
        // the position. The turned vectors are compared with a tolerance because the sine and
        // cosine of 90 degrees are not exact in floating point.
        cam.Camera.Pos = {1.0f, 2.0f, 3.0f};
        cam.Camera.Rotation = c.Rotation;
        TQuovanta_ObjectDevice::ComputeCamera(cam);
        EXPECT_NEAR(cam.Camera_DirectionVector.x, c.Direction.x, 1e-6f);
        EXPECT_NEAR(cam.Camera_DirectionVector.y, c.Direction.y, 1e-6f);
        EXPECT_NEAR(cam.Camera_DirectionVector.z, c.Direction.z, 1e-6f);
        EXPECT_NEAR(cam.Camera_UpVector.x, c.Up.x, 1e-6f);
        EXPECT_NEAR(cam.Camera_UpVector.y, c.Up.y, 1e-6f);
        EXPECT_NEAR(cam.Camera_UpVector.z, c.Up.z, 1e-6f);
        EXPECT_NEAR(cam.Camera_TargetVector.x, 1.0f + c.Direction.x, 1e-6f);
        EXPECT_NEAR(cam.Camera_TargetVector.y, 2.0f + c.Direction.y, 1e-6f);
        EXPECT_NEAR(cam.Camera_TargetVector.z, 3.0f + c.Direction.z, 1e-6f);
        EXPECT_EQ(cam.Camera_PositionVector.z, 3.0f);
    }
}

TEST_F(DeviceFrameTest, TheCentreIsProjectedAndIsZeroBehindTheCamera) {
    // The default camera: a plane one unit high at z = 0 fills the view of
    // 28 degrees, 16:9, near 0.1, far 100.
    const double eyeZ = -(0.5 / std::tan(14.0 * std::numbers::pi / 180.0));
    // The vertical scale is the cotangent of half the viewing angle, about 4.011, and the
    // horizontal one is that divided by the aspect, about 2.256. The eye stands about 2.005 in
    // front of z = 0.
    const double n = 0.1, f = 100.0, yScale = 1.0 / std::tan(14.0 * std::numbers::pi / 180.0), xScale = yScale / (16.0 / 9.0);
    struct TCase {
        const char* Name;
        float X, Y, Z;
    };
    const TCase cases[] = {{"ahead, right and up", 0.25f, 0.1f, 0.0f}, {"far", -0.5f, 0.0f, 20.0f}, {"behind", 0.3f, 0.2f, -10.0f}};
    // Each row takes a fresh address, 20 to 22, so the position fade of an earlier row cannot
    // affect it.
    int32_t address = 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fade<TQuovantaObjectFadePositionCommand>(address, 0, 0, {c.X, c.Y, c.Z});
        Refresh();
        TQuovanta_ObjectDevice& d = Object(address++);
        // The world matrix has to be current before the scene pass, because the centre is the
        // object's position seen through the camera.
        d.Update_WorldMatrix(Second);
        d.Update_Scene(Second, true, false);
        const double depth = double(c.Z) - eyeZ;
        // This is z after the projection matrix but before any division: 0 at the near plane and
        // 100 at the far one. Both x and y are divided by it, not by the plain depth. In the first
        // row the depth 2.005 gives 1.907, so x is 0.25 * 2.256 / 1.907 = 0.296.
        const double projectedZ = depth * f / (f - n) - n * f / (f - n);
        if (projectedZ > 0.01) {
            EXPECT_NEAR(d.Status.S.Center.x, c.X * xScale / projectedZ, 1e-5);
            EXPECT_NEAR(d.Status.S.Center.y, c.Y * yScale / projectedZ, 1e-5);
        } else {
            // In the last row the depth is about -7.99 and the projected z about -8.10. Dividing
            // by it would mirror the point, so x and y are set to 0, while z keeps its negative
            // value.
            EXPECT_EQ(d.Status.S.Center.x, 0.0f);
            EXPECT_EQ(d.Status.S.Center.y, 0.0f);
        }
        EXPECT_NEAR(d.Status.S.Center.z, projectedZ, 1e-4);
        EXPECT_TRUE(d.SceneStatus.StatusChanged_CompleteSceneDevice) << "the first frame takes the camera";
    }
}

TEST_F(DeviceFrameTest, TheCameraAndCentreOfEachFrameAreThoseComputedAfresh) {
    // The object's scene moves its camera at 2 s and changes its planes at
    // 4 s; the output's aspect changes between frames of the same position.
    constexpr int32_t A = 5;
    // The fades have no duration and thus act as switches: the camera stands at z = -3 until 2 s
    // and at (1, 2, -4) after it, and the viewing angle goes from 28 to 40 at 4 s.
    Fade<TQuovantaSceneCameraFadePositionCommand>(A, 0, 0, {0.0f, 0.0f, -3.0f});
    Fade<TQuovantaSceneCameraFadePositionCommand>(A, 2 * Second, 0, {1.0f, 2.0f, -4.0f});
    Fade<TQuovantaSceneCameraFadeRotationCommand>(A, 0, 0, {0.0f, 0.0f, 0.0f});
    Fade<TQuovantaSceneCameraFadeRotationCommand>(A, 2 * Second, 0, {10.0f, 20.0f, 30.0f});
    Fade<TQuovantaSceneFadeParametersCommand>(A, 0, 0, {28.0f, 0.1f, 100.0f});
    Fade<TQuovantaSceneFadeParametersCommand>(A, 4 * Second, 0, {40.0f, 0.5f, 50.0f});
    Fade<TQuovantaObjectFadePositionCommand>(A, 0, 0, {0.25f, 0.1f, 0.5f});
    Refresh();
    // The scene device is given pointers to this counter and to the settings, so both are declared
    // before it and are destroyed after it.
    std::atomic<int32_t> scenePrepared{0};
    TDevice_CustomSettings sceneSettings{};
    TQuovanta_SceneDevice scene(A, &sceneSettings, &scenePrepared);
    scene.CommandListManager = [this] { return Manager.get(); };
    scene.SetEnabled(true);
    float aspect = 16.0f / 9.0f;
    TQuovanta_ObjectDevice& d = Object(A);
    TQuovanta_ObjectDevice::TEnvironment environment;
    environment.CommandListManager = [this] { return Manager.get(); };
    // Only address A resolves, to the object and to its scene; any other address gives null.
    environment.ObjectDevice = [&](int32_t Address) { return Address == A ? &d : nullptr; };
    environment.SceneDevice = [&](int32_t Address) { return Address == A ? &scene : nullptr; };
    // The aspect is captured by reference, so the assignment at the top of each frame below
    // reaches the device without setting the environment again.
    environment.ScreenAspectRatio = [&] { return aspect; };
    d.SetEnvironment(std::move(environment));
    struct TFrame {
        const char* Name;
        int64_t Position;
        float Aspect;
    };
    // Each step changes one thing, so a value wrongly kept from the frame before shows up where it
    // arises. The repeated frames cover the case where nothing changed, the fourth changes the
    // aspect alone, and the last jumps back in time, so that results of 5 s must not linger at 1
    // s.
    const TFrame frames[] = {
        {"first", Second, 16.0f / 9.0f},          {"unchanged", Second, 16.0f / 9.0f},
        {"camera moved", 3 * Second, 16.0f / 9.0f}, {"aspect changed", 3 * Second, 4.0f / 3.0f},
        {"planes changed", 5 * Second, 4.0f / 3.0f}, {"unchanged again", 5 * Second, 4.0f / 3.0f},
        {"back to the first", Second, 16.0f / 9.0f},
    };
    for (const TFrame& f : frames) {
        SCOPED_TRACE(f.Name);
        aspect = f.Aspect;
        // The device evaluates a frame once until it is reset; without this line the passes below
        // could keep the results of the frame before.
        d.Reset_Status(false);
        d.Update_WorldMatrix(f.Position);
        d.Update_Scene(f.Position, true, false);
        const TCameraCompleteStatus& cam = d.SceneStatus.S.Camera;
        TCameraCompleteStatus fresh;
        // Only the inputs, position and rotation, are copied. Everything derived is computed anew,
        // so a stale matrix or vector in the device cannot slip into the expected side.
        fresh.Camera = cam.Camera;
        TQuovanta_ObjectDevice::ComputeCamera(fresh);
        // Exact equality is right here: the same function on the same inputs gives the same bits,
        // so even the smallest difference means that the device worked from other inputs.
        EXPECT_EQ(cam.Camera_crX, fresh.Camera_crX);
        EXPECT_EQ(cam.Camera_crY, fresh.Camera_crY);
        EXPECT_EQ(cam.Camera_crZ, fresh.Camera_crZ);
        EXPECT_EQ(cam.Camera_Matrix, fresh.Camera_Matrix);
        for (const auto& [got, want] : {std::pair{cam.Camera_DirectionVector, fresh.Camera_DirectionVector},
                                        std::pair{cam.Camera_UpVector, fresh.Camera_UpVector},
                                        std::pair{cam.Camera_PositionVector, fresh.Camera_PositionVector},
                                        std::pair{cam.Camera_TargetVector, fresh.Camera_TargetVector}}) {
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.z, want.z);
        }
        const TQuovanta_SceneFadeParameters& planes = d.SceneStatus.S.FadeParametersStatus;
        TD3DMatrix view, projection, worldView;
        // The expected centre is rebuilt from the fresh camera, this frame's planes and this
        // frame's aspect. The viewing angle is kept in degrees and the projection wants radians:
        // 28 becomes about 0.489.
        D3DMatrixLookAt(view, fresh.Camera_PositionVector, fresh.Camera_TargetVector, fresh.Camera_UpVector, 0.0f);
        D3DMatrixPerspectiveFovLH(projection, planes.NearPlane, planes.FarPlane,
                                  double(planes.ViewingAngle) * std::numbers::pi / 180.0, f.Aspect);
        D3DMatrixMultiply(worldView, view, d.Status.Actual_WorldMatrix);
        const TD3DVector centre = TQuovanta_ObjectDevice::ProjectedCenter(worldView, projection);
        EXPECT_EQ(d.Status.S.Center.x, centre.x);
        EXPECT_EQ(d.Status.S.Center.y, centre.y);
        EXPECT_EQ(d.Status.S.Center.z, centre.z);
    }
    // The frames did see the camera and planes their commands give.
    EXPECT_EQ(d.SceneStatus.S.Camera.Camera.Pos.z, -3.0f);
    EXPECT_EQ(d.SceneStatus.S.FadeParametersStatus.ViewingAngle, 28.0f);
}

// ---------------------------------------------------------------------------
// The manager's draw order and busy text

class DrawOrderTest : public ::testing::Test {
public:
    // Writes the sort keys straight into the status record, so no command list is needed.
    // RenderTarget is relative, with 0 for none: address 3 with 4 resolves to 7, while 0 stores -1
    // as the number.
    TQuovanta_ObjectDevice& Device(int32_t Address, int32_t DrawOrder = 0, float Depth = 0.5f, double Alpha = 1.0,
                                   float ColourAlpha = 1.0f, int32_t RenderTarget = 0) {
        auto d = std::make_unique<TQuovanta_ObjectDevice>(Address, &Settings[size_t(Address)], nullptr, nullptr, nullptr);
        auto& S = d->Status.S;
        S.SetParametersStatus.DrawOrder = DrawOrder;
        S.SetParametersStatus.Rendertarget_RelativeDevice = RenderTarget;
        S.SetParametersStatus.Rendertarget_RelativeDevice_Nr = RenderTarget != 0 ? Address + RenderTarget : -1;
        S.Center.z = Depth;
        S.Alpha = Alpha;
        S.AmbientColor.a = ColourAlpha;
        Devices.push_back(std::move(d));
        // The reference is to the device itself, not to its slot in the vector, so it stays valid
        // when later calls make the vector grow.
        return *Devices.back();
    }
    // Every order of the list sorts to the same addresses.
    std::vector<int32_t> SortedFromEveryOrder() {
        std::vector<TQuovanta_ObjectDevice*> list;
        for (auto& d : Devices)
            list.push_back(d.get());
        // next_permutation visits every order only when it starts from the sorted one, and it ends
        // when it comes round to it again. Four devices give 24 orders.
        std::sort(list.begin(), list.end());
        std::vector<int32_t> first;
        do {
            // The copy is sorted, not the list: next_permutation steps from the order it finds, so
            // sorting the list itself would keep it from advancing.
            std::vector<TQuovanta_ObjectDevice*> work = list;
            TQuovantaManager::SortDrawList(work);
            std::vector<int32_t> addresses;
            for (auto* d : work)
                addresses.push_back(d->Address());
            if (first.empty())
                first = addresses;
            EXPECT_EQ(addresses, first);
        } while (std::next_permutation(list.begin(), list.end()));
        return first;
    }
    // One entry for each address from 0 to 299. The devices are built with pointers into this
    // array, so it is declared before them and outlives them.
    std::array<TDevice_CustomSettings, 300> Settings{};
    std::vector<std::unique_ptr<TQuovanta_ObjectDevice>> Devices;
};

TEST_F(DrawOrderTest, TheOrderIsTheSameFromEveryStartingOrder) {
    struct TCase {
        const char* Name;
        std::function<void(DrawOrderTest&)> Make;
        std::vector<int32_t> Expected;
    };
    const TCase cases[] = {
        {"equal keys go by address",
         [](DrawOrderTest& T) {
             T.Device(9);
             T.Device(2);
             T.Device(5);
         },
         {2, 5, 9}},
        {"lower draw order first", [](DrawOrderTest& T) { T.Device(1, 3), T.Device(2, -1), T.Device(3, 0); }, {2, 3, 1}},
        {"far before near", [](DrawOrderTest& T) { T.Device(1, 0, 0.2f), T.Device(2, 0, 0.9f), T.Device(3, 0, 0.5f); }, {2, 3, 1}},
        {"lower alpha first, then lower colour alpha",
         [](DrawOrderTest& T) {
             T.Device(1, 0, 0.5f, 0.9);
             T.Device(2, 0, 0.5f, 0.4);
             T.Device(3, 0, 0.5f, 0.9, 0.2f);
         },
         {2, 3, 1}},
        {"a producer before target 7 whatever the draw orders",
         [](DrawOrderTest& T) {
             // Device 3 draws into 3 + 4 = 7 and must come before it, though its draw order of 9
             // is far above -5. Device 1, with order 0, still follows 7.
             T.Device(7, -5, 0.5f, 1.0, 1.0f, 0);
             T.Device(3, 9, 0.5f, 1.0, 1.0f, 4); // draws into 7
             T.Device(1);
         },
         {3, 7, 1}},
        {"a chain of render targets",
         [](DrawOrderTest& T) {
             // The draw orders run against the chain on purpose: 12 has the lowest with -9 and yet
             // must come last, since 11 and 4 draw into it, and 10 has to precede 11.
             T.Device(10, 0, 0.5f, 1.0, 1.0f, 1);  // into 11
             T.Device(11, -3, 0.5f, 1.0, 1.0f, 1); // into 12
             T.Device(4, 0, 0.5f, 1.0, 1.0f, 8);   // into 12
             T.Device(12, -9);
         },
         {4, 10, 11, 12}},
        {"a cycle of render targets ends",
         [](DrawOrderTest& T) {
             // Each of the two would have to come before the other, which no order can satisfy.
             // The sort must still finish and give one fixed result, here by address.
             T.Device(20, 0, 0.5f, 1.0, 1.0f, 1);  // into 21
             T.Device(21, 0, 0.5f, 1.0, 1.0f, -1); // into 20
             T.Device(22);
         },
         {20, 21, 22}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The devices are a member and outlast a row, so those of the row before have to go first.
        Devices.clear();
        c.Make(*this);
        EXPECT_EQ(SortedFromEveryOrder(), c.Expected);
    }
}

// Devices with equal keys are told apart by address, so two different ones never compare as equal
// here. Swapping the arguments must turn the sign, because a sort needs a consistent order.
TEST_F(DrawOrderTest, CompareIsZeroOnlyForTheSameDevice) {
    TQuovanta_ObjectDevice& a = Device(4);
    TQuovanta_ObjectDevice& b = Device(6);
    TQuovanta_ObjectDevice& producer = Device(2, 0, 0.5f, 1.0, 1.0f, 4);
    EXPECT_EQ(TQuovantaManager::CompareDrawOrder(&a, &a), 0);
    EXPECT_LT(TQuovantaManager::CompareDrawOrder(&a, &b), 0);
    EXPECT_GT(TQuovantaManager::CompareDrawOrder(&b, &a), 0);
    EXPECT_LT(TQuovantaManager::CompareDrawOrder(&producer, &a), 0);
    EXPECT_GT(TQuovantaManager::CompareDrawOrder(&a, &producer), 0);
}

// Without progress the text gains one dot per call up to a limit and then starts again at the bare
// word; a null text or another busy message also leads back there. With progress the current text
// is ignored and the share is shown with at most two decimals: 25 of 200 is 12.5, 1 of 3 is 33.33.
TEST(BusyTextTest, GrowsDotsOrShowsTheProgress) {
    struct TCase {
        QString Current;
        bool Progress;
        int64_t Position, Maximum;
        QString Expected;
    };
    const TCase cases[] = {
        {QString(), false, 0, 0, QStringLiteral("busy")},
        {QStringLiteral("busy"), false, 0, 0, QStringLiteral("busy.")},
        {QStringLiteral("busy................"), false, 0, 0, QStringLiteral("busy.................")},
        {QStringLiteral("busy................."), false, 0, 0, QStringLiteral("busy")},
        {QStringLiteral("busy updating devices..."), false, 0, 0, QStringLiteral("busy")},
        {QStringLiteral("busy"), true, 25, 200, QStringLiteral("loading (12.5%)...")},
        {QString(), true, 1, 3, QStringLiteral("loading (33.33%)...")},
        {QString(), true, 200, 200, QStringLiteral("loading (100%)...")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TQuovantaManager::NextBusyText(c.Current, c.Progress, c.Position, c.Maximum), c.Expected)
            << c.Current.toStdString() << " " << c.Position << "/" << c.Maximum;
}

// A reload asks the object's frame to compute the vertex data again (what
// the picture's preparation reads from the status record): the request
// waits for the next object pass, also when it comes after a frame's
// preparation and before that frame's end, whose reset would drop a mark
// set in the record itself; that pass keeps it for its preparation, and
// the frame after is not asked again. A reload that keeps the object asks
// nothing of the vertex data.
TEST_F(DeviceFrameTest, AVertexRecalculationAskedByAReloadReachesTheNextFrame) {
    constexpr int32_t A = 12;
    TQuovanta_ObjectDevice& d = Object(A);
    // The hooks find the device through the first callback. The second supplies the renderer, and
    // null stands for having none.
    TQuovantaObjectDeviceHooks hooks([&](int32_t Address) { return Address == A ? &d : nullptr; },
                                     []() -> TZRL_D3D_Renderer* { return nullptr; });
    struct TCase {
        const char* Name;
        bool ForceReload;
        bool Recalculated;
    };
    const TCase cases[] = {{"object reloaded", true, true}, {"object kept", false, false}};
    int64_t position = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        d.Reset_Status(false);
        d.Update_Object(position += Second);
        EXPECT_FALSE(d.Status.NeedsRecalcVertexData);
        // Lowered by hand, so that finding it raised after the hook can only be the hook's doing.
        d.NeedsUpdate_Object.store(false);
        // After this frame's preparation, before its end.
        hooks.ForceUpdateToDevice(A, c.ForceReload);
        // Both kinds of reload ask for an object pass; only the forced one also asks for the
        // vertex data.
        EXPECT_TRUE(d.NeedsUpdate_Object.load());
        // This ends the frame in which the request came. The request is held outside the record
        // until an object pass takes it, so the reset cannot lose it.
        d.Reset_Status(false);
        d.Update_Object(position += Second);
        EXPECT_EQ(d.Status.NeedsRecalcVertexData, c.Recalculated);
        // The preparation took the mark (as it does after computing).
        d.Status.NeedsRecalcVertexData = false;
        d.Reset_Status(false);
        // No new request came in between, so a mark found after this pass would mean that the old
        // one had been handed out twice.
        d.Update_Object(position += Second);
        EXPECT_FALSE(d.Status.NeedsRecalcVertexData);
    }
}

// The requests come from the main thread while the frame thread runs its
// passes, with no lock between them: each is taken by exactly one object
// pass, which hands it to that frame's preparation.
TEST_F(DeviceFrameTest, VertexRecalculationsAskedWhileTheFrameRunsAreEachTakenOnce) {
    constexpr int32_t A = 14;
    constexpr int Requests = 200;
    TQuovanta_ObjectDevice& d = Object(A);
    TQuovantaObjectDeviceHooks hooks([&](int32_t Address) { return Address == A ? &d : nullptr; },
                                     []() -> TZRL_D3D_Renderer* { return nullptr; });
    std::atomic<bool> done{false};
    // A plain int is enough: only the frame thread counts, and the main thread reads it after
    // join, which makes the writes visible to it.
    int seen = 0;
    std::thread frame([&] {
        for (int64_t position = 0; !done.load();) {
            d.Update_Object(position += Second / 25);
            // The mark is read between the pass and the reset, in the place of a frame's
            // preparation; after the reset it would be gone and the count too low.
            if (d.Status.NeedsRecalcVertexData) {
                ++seen;
                d.Status.NeedsRecalcVertexData = false;
            }
            d.Reset_Status(false);
        }
    });
    for (int i = 0; i < Requests; ++i) {
        hooks.ForceUpdateToDevice(A, true);
        // The next request waits until a pass has taken this one. Two requests made before the
        // same pass would merge into one mark, and fewer than 200 would be seen.
        while (d.VertexDataRecalcRequested())
            std::this_thread::yield();
    }
    // The last request has been taken by now, and the frame thread finishes its round, including
    // the count, before it tests this flag again. So no request is missing from the total.
    done.store(true);
    frame.join();
    EXPECT_EQ(seen, Requests);
}

} // namespace devicefametest
