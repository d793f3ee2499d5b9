// The scene, light, fog, mask-coordinate and modifier devices on real
// command lists, and the scene manager's display helpers that need no
// output: relative link texts, picking, draw orders, screenshot names and
// the camera's rotation math.

#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "platform/os/ScreenSaver.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image_Prepare.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ModifierImages.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace scenelighttest {

// Positions and durations count in units of 100 ns, ten million to the second.
constexpr int64_t Second = 10000000;

// Fixture that puts real commands on the model's lists and lets devices read them. A test adds its
// commands, calls Refresh, builds a device and then updates it at a position; a device updated
// before Refresh could read lists that are out of date.
class SceneLightDevicesTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClasses();
        // Follows the plain registration, so that the scene commands created by Add are the real
        // Quovanta classes.
        RegisterQuovantaCommandClasses();
    }
    void TearDown() override {
        TModelTest::TearDown();
        RegisterCommandClasses();
    }
    // Call this after the last Add and before a device or the manager reads the lists. The lists
    // are updated, the command positions recalculated, and the lists updated again on the new
    // positions.
    void Refresh() {
        Manager->UpdateLists(true, true);
        Manager->ForceRecalcAllCommandPositions();
        Manager->UpdateLists(true, true);
    }
    // The values go to indices 0, 1, 2 and on, in the order given. With Dauer 0 they hold from
    // Start at once; with 2 s the fade is halfway after 1 s.
    template <class T> T* Fade(int32_t Address, int64_t Start, int64_t Dauer, std::initializer_list<float> Values) {
        T* c = Add<T>(Start, Dauer, Address);
        int32_t i = 0;
        for (float v : Values)
            c->SetValue(i++, v);
        return c;
    }
    // A device of kind T at Address on this test's command lists, with a
    // frame counter of its own (as each kind has in the manager).
    template <class T> std::unique_ptr<T> Device(int32_t Address) {
        // The device keeps a raw pointer to its counter. Holding each counter in a unique_ptr
        // gives it a fixed address even when the vector grows, and the fixture keeps it alive
        // longer than the test's local devices.
        OwnCounters.push_back(std::make_unique<std::atomic<int32_t>>(0));
        auto d = std::make_unique<T>(Address, &Settings[size_t(Address)], OwnCounters.back().get());
        // The device asks for the lists through this callback. It captures the fixture, so a
        // device must not be used after the test body.
        d->CommandListManager = [this] { return Manager.get(); };
        return d;
    }
    // One entry for each address from 0 to 299. Devices are given a pointer to the entry of their
    // address, so a test address has to stay below 300.
    std::array<TDevice_CustomSettings, 300> Settings{};
    // For the mask and modifier devices, which the tests build directly because their constructors
    // also take a changed flag that Device does not pass.
    std::array<std::atomic<int32_t>, 300> Counters{};
    std::vector<std::unique_ptr<std::atomic<int32_t>>> OwnCounters;
};

// ---------------------------------------------------------------------------
// Light and fog

TEST_F(SceneLightDevicesTest, TheLightModeCommandGivesTypeShadowsAndItsConnection) {
    // Own is the light's address, Connected the relative link in the command, and ExpectedNr the
    // absolute device number the light should work out.
    struct TCase {
        const char* Name;
        int32_t Own;
        bool Command;
        int32_t Connected;
        int32_t ExpectedNr;
    };
    // The number is own address plus link as long as it lies in 0 to 299: 22 + 3 = 25. 298 + 5 =
    // 303 is too high and 2 - 3 is below 0, so both give -1. The not-connected value is passed
    // through and not added.
    const TCase cases[] = {
        {"no mode command: the default connection", 20, false, 0, QuovantaNotConnected},
        {"not connected", 21, true, QuovantaNotConnected, QuovantaNotConnected},
        {"connected ahead", 22, true, 3, 25},
        {"connected past 299", 298, true, 5, -1},
        {"connected below 0", 2, true, -3, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Command) {
            auto* mode = Add<TQuovantaLightSetParametersCommand>(0, Second, c.Own);
            mode->SetLightType(ltSpot);
            mode->SetCastsShadows(true);
            mode->SetConnectedToObject(c.Connected);
        }
        Refresh();
        // A new device for each row, so no status is left over from the row before.
        auto light = Device<TQuovanta_LightDevice>(c.Own);
        // Half a second lies inside the one-second mode command. The update reports true even in
        // the row without a command.
        EXPECT_TRUE(light->Update_Device(Second / 2));
        EXPECT_EQ(light->Status.ConnectedToObject_Nr, c.ExpectedNr);
        // Without a mode command the light keeps the type of the initial status.
        EXPECT_EQ(light->Status.LightType, c.Command ? ltSpot : InitialLightDeviceStatus.LightType);
        EXPECT_EQ(light->Status.CastsShadows, c.Command);
    }
}

TEST_F(SceneLightDevicesTest, SpecularFollowsTheFadedDiffuseAndAmbientIsBlack) {
    // The fade starts from the initial colour and ends at 2 s, so the update at 1 s sees the mean
    // of the two; for green that is (initial + 0.5) / 2.
    Fade<TQuovantaLightFadeColorCommand>(4, 0, 2 * Second, {1.0f, 0.5f, 0.0f});
    Fade<TQuovantaLightFadePositionCommand>(4, 0, 0, {1.0f, 2.0f, 3.0f});
    auto* parameters = Add<TQuovantaLightFadeParametersCommand>(0, 0, 4);
    parameters->SetValue(0, 7.0f);  // range
    parameters->SetValue(26, 0.25f); // the last shader-light value
    Refresh();
    auto light = Device<TQuovanta_LightDevice>(4);
    // Set to a grey first, so that the zeros expected below show the update writing the ambient
    // colour and not just leaving it.
    light->Status.AmbientColor = {0.3f, 0.3f, 0.3f, 0.3f};
    light->Update_Device(Second);
    const TQuovanta_LightDeviceStatus& S = light->Status;
    EXPECT_NEAR(S.DiffuseColor.g, (InitialLightDeviceStatus.DiffuseColor.g + 0.5f) / 2, 1e-6f); // halfway
    EXPECT_EQ(S.SpecularColor.r, S.DiffuseColor.r);
    EXPECT_EQ(S.SpecularColor.g, S.DiffuseColor.g);
    EXPECT_EQ(S.SpecularColor.b, S.DiffuseColor.b);
    EXPECT_EQ(S.SpecularColor.a, S.DiffuseColor.a);
    EXPECT_EQ(S.AmbientColor.r, 0.0f);
    EXPECT_EQ(S.AmbientColor.a, 0.0f);
    EXPECT_EQ(S.Position.z, 3.0f);
    EXPECT_EQ(S.Range, 7.0f);
    // Value 26 of the command arrives at index 19, an offset of 7 between the command's values and
    // this array.
    EXPECT_EQ(S.ShaderlightVar[19], 0.25f);
    // The parameters command was given just the range and one shader value, so an angle it was not
    // given stays at its initial value.
    EXPECT_EQ(S.Theta, InitialLightDeviceStatus.Theta);
}

// The two kinds of device treat being disabled differently. Both fade to the halfway point first,
// so that a device that stops can be told from one that goes on.
TEST_F(SceneLightDevicesTest, ADisabledFogKeepsItsValuesAndADisabledLightFollows) {
    Fade<TQuovantaFogFadeColorCommand>(6, 0, 2 * Second, {1.0f, 1.0f, 1.0f});
    Fade<TQuovantaLightFadeColorCommand>(6, 0, 2 * Second, {1.0f, 1.0f, 1.0f});
    Refresh();
    auto fog = Device<TQuovanta_FogDevice>(6);
    auto light = Device<TQuovanta_LightDevice>(6);
    fog->SetEnabled(true);
    fog->Update_Device(Second);
    light->Update_Device(Second);
    const float fogHalf = (InitialFogDeviceStatus.Color.r + 1.0f) / 2;
    EXPECT_NEAR(fog->Status.Color.r, fogHalf, 1e-6f);
    const float lightHalf = light->Status.DiffuseColor.r;
    // Next frame, switched off, later in the fades.
    fog->SetEnabled(false);
    light->SetEnabled(false);
    // A pending request would force an update whether or not the device is enabled. Clearing it
    // leaves the enabled state alone to decide.
    for (TCustom_Device* d : std::initializer_list<TCustom_Device*>{fog.get(), light.get()})
        d->NeedsUpdate_Device.store(false);
    // Reset_Status opens the next frame; a second update without it would be skipped as already
    // done in this frame.
    fog->Reset_Status();
    light->Reset_Status();
    // False means nothing was updated, and the colour stays where the fade was at 1 s although the
    // position is now 2 s.
    EXPECT_FALSE(fog->Update_Device(2 * Second));
    EXPECT_NEAR(fog->Status.Color.r, fogHalf, 1e-6f);
    EXPECT_TRUE(light->Update_Device(2 * Second));
    EXPECT_GT(light->Status.DiffuseColor.r, lightHalf);
    // At 2 s the fade is complete, so the disabled light has reached the full end value.
    EXPECT_EQ(light->Status.DiffuseColor.r, 1.0f);
}

// A device remembers which mode command it last took and copies the mode again only for a
// different command or on request.
TEST_F(SceneLightDevicesTest, TheSameModeCommandNextFrameLeavesTheModeAlone) {
    auto* mode = Add<TQuovantaFogSetParametersCommand>(0, Second, 8);
    mode->SetFogType(ftLINEAR);
    mode->SetRangeFog(true);
    Refresh();
    auto fog = Device<TQuovanta_FogDevice>(8);
    fog->SetEnabled(true);
    fog->Update_Device(0);
    EXPECT_EQ(fog->Status.FogType, ftLINEAR);
    EXPECT_TRUE(fog->Status.RangeFog);
    // This remembered command is what the next frame's command is compared with.
    EXPECT_EQ(fog->Actual_SetModeCommand(), mode);
    // Changed behind the device's back: the same command does not rewrite it.
    fog->Status.FogType = ftEXP;
    // The command runs to 1 s, so at half a second the device meets the same one in a new frame.
    fog->Reset_Status();
    fog->Update_Device(Second / 2);
    EXPECT_EQ(fog->Status.FogType, ftEXP);
    // Nothing was copied, so the frame must not be marked as changed either.
    EXPECT_FALSE(fog->Status.StatusChanged_FogDevice);
    // Asked to update, it takes the command again.
    fog->Reset_Status();
    // The request overrides the comparison with the remembered command, and the value altered by
    // hand is replaced by ftLINEAR.
    fog->NeedsUpdate_Device.store(true);
    fog->Update_Device(Second / 2);
    EXPECT_EQ(fog->Status.FogType, ftLINEAR);
}

// ---------------------------------------------------------------------------
// Mask coordinates

TEST_F(SceneLightDevicesTest, MaskCoordinatesFadeAndAreNeverTheActiveMask) {
    Fade<TQuovantaMaskCoordsFadePositionCommand>(9, 0, 0, {0.25f, -0.5f});
    Fade<TQuovantaMaskCoordsFadeScaleCommand>(9, 0, 0, {2.0f, 3.0f});
    Fade<TQuovantaMaskCoordsFadeRotationCommand>(9, 0, 0, {45.0f});
    Refresh();
    // The device reports through this flag, which must outlive it; declared first, it is destroyed
    // last.
    std::atomic<bool> changed{false};
    TQuovanta_MaskCoordsDevice mask(9, &Settings[9], &Counters[9], &changed);
    mask.CommandListManager = [this] { return Manager.get(); };
    mask.SetEnabled(true);
    // The fades have a duration of 0 and start at 0, so at 1 s the end values hold in full.
    EXPECT_TRUE(mask.Update_Device(Second));
    EXPECT_EQ(mask.Status.Pos.u, 0.25f);
    EXPECT_EQ(mask.Status.Pos.v, -0.5f);
    EXPECT_EQ(mask.Status.Scale.v, 3.0f);
    EXPECT_EQ(mask.Status.Rotation, 45.0f);
    EXPECT_TRUE(changed.load());
    EXPECT_FALSE(mask.IsActiveMaskCoords());
    ASSERT_NE(mask.InteractivityValue_Position(), nullptr);
    // Once per frame.
    mask.Status.Rotation = 1.0f;
    // No Reset_Status came before this call, so it counts as the same frame. Had the device read
    // its commands again, the rotation would be back at 45.
    mask.Update_Device(Second);
    EXPECT_EQ(mask.Status.Rotation, 1.0f);
}

// ---------------------------------------------------------------------------
// Modifier

// The commands' modifier images come from this test's image store.
class TStoredModifierImages final : public TQuovantaCommandHooks {
public:
    // Answers yes without touching the disk and gives the file name back as the loaded name, so a
    // command has an image although no such file exists.
    bool AcquireModifierImage(TCustomCommand*, int32_t, const QString& FileName, QString& LoadedName) override {
        LoadedName = FileName;
        return true;
    }
};

TEST_F(SceneLightDevicesTest, AModifierKeepsItsImageFiveSecondsAndAZeroFactorKeepsTheValues) {
    TStoredModifierImages images;
    // Installed before the file name is set, because setting the name is what asks the hook for
    // the image.
    SetQuovantaCommandHooks(&images);
    auto* command = Add<TQuovantaModifierLoadObjectCommand>(10 * Second, 10 * Second, 11);
    command->SetModifierImageFile(QStringLiteral("ripple.png"));
    // Differs from the default target, so the return to the default at the end of the test can be
    // seen.
    command->SetModifierTarget(1);
    ASSERT_TRUE(command->HasModifierImage());
    // The effect factor fades to 1 and back to 0; the offset moves on.
    Fade<TQuovantaModifierFadeEffectFactorCommand>(11, 10 * Second, 0, {1.0f});
    Fade<TQuovantaModifierFadeEffectOffsetCommand>(11, 10 * Second, 0, {0.5f});
    Fade<TQuovantaModifierFadeEffectFactorCommand>(11, 12 * Second, 0, {0.0f});
    Fade<TQuovantaModifierFadeEffectOffsetCommand>(11, 13 * Second, 0, {0.9f});
    Refresh();
    TZRL_Bitmap bitmap;
    std::atomic<bool> changed{false};
    TQuovanta_ModifierDevice modifier(11, &Settings[11], &Counters[11], &changed);
    modifier.CommandListManager = [this] { return Manager.get(); };
    // Only the command made above has a bitmap; for another one the device gets null and shows no
    // image.
    modifier.CommandBitmap = [&](TCustomCommand* C) { return C == command ? &bitmap : nullptr; };
    modifier.SetEnabled(true);
    // Runs one frame at a position. The request makes the device read its commands again, so a
    // check does not depend on what the previous frame left.
    const auto frame = [&](int64_t Position) {
        modifier.Reset_Status();
        modifier.NeedsUpdate_Device.store(true);
        return modifier.Update_Device(Position);
    };
    // At 11 s the factor is 1 and the offset 0.5, both set at 10 s; the later pair has not started
    // yet.
    frame(11 * Second);
    EXPECT_EQ(modifier.Actual_ModifierImage(), &bitmap);
    EXPECT_EQ(modifier.Status.Target, TModifierImageTarget(1));
    EXPECT_EQ(modifier.Status.EffectFactor, 1.0f);
    EXPECT_EQ(modifier.Status.EffectOffset, 0.5f);
    // Factor 0: the offset of 13 s is not taken.
    frame(14 * Second);
    EXPECT_EQ(modifier.Status.EffectFactor, 0.0f);
    EXPECT_EQ(modifier.Status.EffectOffset, 0.5f);
    // The command ends at 20 s; its image stays to 25 s.
    const struct {
        int64_t Position;
        bool Kept;
    } keep[] = {{10 * Second - 1, false}, {20 * Second, true}, {25 * Second, true}, {25 * Second + 1, false}};
    for (const auto& k : keep) {
        SCOPED_TRACE(k.Position);
        frame(k.Position);
        // Command and bitmap have to appear and vanish together.
        EXPECT_EQ(modifier.Actual_ModifierLoadImageCommand(), k.Kept ? command : nullptr);
        EXPECT_EQ(modifier.Actual_ModifierImage(), k.Kept ? &bitmap : nullptr);
    }
    // Without its image the device's target goes back to the default.
    EXPECT_EQ(modifier.Status.Target, InitialModifierDeviceStatus.Target);
    // The hook object is a local of this test, so it has to be taken out before it goes out of
    // scope.
    SetQuovantaCommandHooks(nullptr);
}

// A disabled modifier has no image to compare with, yet an update on request still answers true in
// frame after frame and does not fall silent after the first.
TEST_F(SceneLightDevicesTest, ADisabledModifierReportsAChangeEveryTimeItIsUpdated) {
    std::atomic<bool> changed{false};
    TQuovanta_ModifierDevice modifier(12, &Settings[12], &Counters[12], &changed);
    modifier.CommandListManager = [this] { return Manager.get(); };
    modifier.SetEnabled(false);
    for (int frame = 0; frame < 3; ++frame) {
        modifier.Reset_Status();
        // At the start of a frame, after the reset, the shared flag has to read false.
        EXPECT_FALSE(changed.load());
        modifier.NeedsUpdate_Device.store(true);
        EXPECT_TRUE(modifier.Update_Device(frame * Second));
    }
}

TEST_F(SceneLightDevicesTest, ModifierIdentitiesOfCommandsFarApartStayApart) {
    // Two commands at one address, the second 2^32 units later: each keeps
    // an identity of its own, and no address borrows another's.
    auto* first = Add<TQuovantaModifierLoadObjectCommand>(0, Second, 7);
    // A start of 2^32 has the same low 32 bits as the first start of 0. An identity cut down to 32
    // bits of the start time would mix up these two commands.
    auto* second = Add<TQuovantaModifierLoadObjectCommand>(int64_t(1) << 32, Second, 7);
    Refresh();
    ASSERT_NE(first->CommandGUID(), second->CommandGUID());
    const int64_t a = TQuovanta_ModifierDevice::ModifierIdentity(first->CommandGUID(), 7);
    const int64_t b = TQuovanta_ModifierDevice::ModifierIdentity(second->CommandGUID(), 7);
    EXPECT_NE(a, b);
    // The same command at a neighbouring address must differ too, so the address is part of the
    // identity.
    EXPECT_NE(TQuovanta_ModifierDevice::ModifierIdentity(first->CommandGUID(), 8), a);
    // The greatest GUID and address stay distinct from their neighbours
    // (computed without signed overflow).
    EXPECT_NE(TQuovanta_ModifierDevice::ModifierIdentity(std::numeric_limits<int32_t>::max(), 299),
              TQuovanta_ModifierDevice::ModifierIdentity(std::numeric_limits<int32_t>::min(), 299));
}

// ---------------------------------------------------------------------------
// Scene

TEST_F(SceneLightDevicesTest, SceneParametersAndCameraFadeAndADisabledSceneIsTheDefault) {
    // The first value is the viewing angle and the third the far plane, as the checks after the
    // update show.
    Fade<TQuovantaSceneFadeParametersCommand>(3, 0, 0, {40.0f, 0.5f, 50.0f});
    Fade<TQuovantaSceneCameraFadePositionCommand>(3, 0, 0, {1.0f, 2.0f, -5.0f});
    Fade<TQuovantaSceneCameraFadeRotationCommand>(3, 0, 0, {0.0f, 30.0f, 0.0f});
    Refresh();
    auto scene = Device<TQuovanta_SceneDevice>(3);
    scene->SetEnabled(true);
    // The second argument is the status the scene was drawn with. It matters for a free camera, so
    // null will do while the scene follows its commands.
    EXPECT_TRUE(scene->Update_Device(Second, nullptr));
    EXPECT_EQ(scene->Status.S.FadeParametersStatus.ViewingAngle, 40.0f);
    EXPECT_EQ(scene->Status.S.FadeParametersStatus.FarPlane, 50.0f);
    EXPECT_EQ(scene->Status.S.Camera.Camera.Pos.z, -5.0f);
    EXPECT_EQ(scene->Status.S.Camera.Camera.Rotation.y, 30.0f);
    EXPECT_FALSE(scene->CameraHasInitialStatus());
    // Switched off and asked to update: the default status, which counts as
    // the initial camera.
    scene->SetEnabled(false);
    scene->Reset_Status();
    // Without the request a scene that is switched off might skip the update and keep the faded
    // values.
    scene->NeedsUpdate_Device.store(true);
    scene->Update_Device(Second, nullptr);
    EXPECT_TRUE(scene->CameraHasInitialStatus());
    EXPECT_EQ(scene->Status.S.FadeParametersStatus.ViewingAngle,
              InitialCompleteSceneDeviceStatus.S.FadeParametersStatus.ViewingAngle);
    // Falling back to the default is a change as well, and the renderer has to learn of it.
    EXPECT_TRUE(scene->Status.S.StatusChanged_SceneDevice);
}

// Resetting treats the two parts of a scene apart: the camera belongs to the user in free mode,
// while the viewing angle comes from the show in either case.
TEST_F(SceneLightDevicesTest, ResettingAFreeCameraKeepsTheCameraAndResetsTheView) {
    auto scene = Device<TQuovanta_SceneDevice>(2);
    scene->SetFreeCameraMode(true);
    scene->Status.S.Camera.Camera.Pos = {4.0f, 5.0f, 6.0f};
    scene->Status.S.FadeParametersStatus.ViewingAngle = 70.0f;
    scene->Reset_Actuals(false);
    EXPECT_EQ(scene->Status.S.Camera.Camera.Pos.y, 5.0f);
    // The angle of 70 set above goes back to the default of 28, although the camera position
    // stays.
    EXPECT_EQ(scene->Status.S.FadeParametersStatus.ViewingAngle, 28.0f);
    // Back at the initial position: free mode, the default camera.
    scene->CameraToInitialPosition();
    EXPECT_TRUE(scene->FreeCameraMode());
    EXPECT_TRUE(scene->CameraHasInitialStatus());
    // Outside free mode everything goes back.
    scene->SetFreeCameraMode(false);
    // The position is moved off again; otherwise the reset would have nothing to undo and the
    // check would pass by itself.
    scene->Status.S.Camera.Camera.Pos = {4.0f, 5.0f, 6.0f};
    scene->Reset_Actuals(false);
    EXPECT_TRUE(scene->CameraHasInitialStatus());
}

// ---------------------------------------------------------------------------
// Rotation math

TEST(CameraRotationMathTest, YawPitchRollMatchesHandComputedMatrices) {
    // A quarter turn in radians, as this function takes radians and not degrees.
    const double h = std::numbers::pi / 2;
    struct TCase {
        const char* Name;
        float Yaw, Pitch, Roll;
        float M[3][3];
    };
    // Row i of a matrix is where axis i goes, as vectors are multiplied from the left. Under the
    // yaw, row 0 is (0, 0, -1): x goes to -z. In the last row of the table y goes to -x by the
    // roll and stays there under the pitch, which gives (-1, 0, 0).
    const TCase cases[] = {
        {"none", 0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"yaw 90 (about y)", float(h), 0, 0, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
        {"pitch 90 (about x)", 0, float(h), 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
        {"roll 90 (about z)", 0, 0, float(h), {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
        // Roll first, then pitch, then yaw: x goes to y by the roll, y to z
        // by the pitch, and z stays under a yaw of 0.
        {"roll then pitch", 0, float(h), float(h), {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TD3DMatrix m;
        D3DXMatrixRotationYawPitchRoll(m, c.Yaw, c.Pitch, c.Roll);
        // Compared with a tolerance, because the cosine of a quarter turn in float is close to 0
        // but not exactly 0.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.m[i][j], c.M[i][j], 1e-6f) << i << "," << j;
        // A pure rotation has 1 in the corner and no translation in the last row.
        EXPECT_EQ(m.m[3][3], 1.0f);
        EXPECT_EQ(m.m[3][0], 0.0f);
    }
}

// Goes from angles to a matrix, back to angles and to a matrix again, and compares the two
// matrices. Angles themselves are a poor measure, since different triples can describe the same
// rotation.
TEST(CameraRotationMathTest, TheCameraMatrixGivesItsAnglesBack) {
    const TD3DVector rotations[] = {{10, 20, 30}, {-45, 60, 5}, {0, 0, 90}, {170, -30, -120}};
    for (const TD3DVector& r : rotations) {
        SCOPED_TRACE(::testing::Message() << r.x << " " << r.y << " " << r.z);
        const TD3DMatrix m = TQuovanta_SceneDevice::CameraRotationMatrix(r);
        // The three angles are passed in as well as out, so they start at the known angles in
        // radians: 170 degrees becomes about 2.967.
        float x = float(r.x * std::numbers::pi / 180), y = float(r.y * std::numbers::pi / 180),
              z = float(r.z * std::numbers::pi / 180);
        ASSERT_TRUE(D3DMatrixToRotationAngles(x, y, z, m));
        // The angles found are in radians while CameraRotationMatrix takes degrees, so they are
        // turned back before the call.
        const TD3DMatrix back = TQuovanta_SceneDevice::CameraRotationMatrix(
            {float(x * 180 / std::numbers::pi), float(y * 180 / std::numbers::pi), float(z * 180 / std::numbers::pi)});
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(back.m[i][j], m.m[i][j], 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Display helpers

TEST(QuovantaDisplayTextTest, RelativeDeviceLinksInEveryForm) {
    struct TCase {
        int32_t Own, Relative, Form;
        const char* Text;
    };
    // The device number is own plus relative: 10 - 5 = 5. Form picks the wording from 0 to 4, and
    // 7, which has none, gives an empty text. A link of 0 and the not-connected value have texts
    // of their own. A number outside 0 to 299, such as 298 + 5 = 303 or 3 - 4 = -1, is still shown
    // but marked with an exclamation mark.
    const TCase cases[] = {
        {10, 5, 0, "device[15] (relative: 5)"},
        {10, 5, 1, "[15] (relative: 5)"},
        {10, -5, 2, "-5= device[5]"},
        {10, 5, 3, "= device[15]"},
        {10, 5, 4, "[15]"},
        {10, 5, 7, ""},
        {10, 0, 0, "Self"},
        {10, QuovantaNotConnected, 0, "No connection"},
        {298, 5, 0, "device[303] (relative: 5) !"},
        {3, -4, 4, "[-1] !"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RelativeDeviceAddressToString(c.Own, c.Relative, c.Form), QString::fromLatin1(c.Text))
            << c.Own << " " << c.Relative << " " << c.Form;
}

TEST(QuovantaDisplayTextTest, TheDefaultScreenshotNameHasNoSeparatorsInItsDate) {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The date keeps its hyphens; it is the time that is written with underscores, since a colon
    // is not allowed in a Windows file name. The show's name is used without folder and ending.
    EXPECT_EQ(TQuovantaManager::DefaultScreenShotFileName(QStringLiteral("/shots"), QStringLiteral("/shows/Gala.ktr"), when),
              QStringLiteral("/shots/Screenshot Gala 2026-03-04 05_06_07.bmp"));
    // Without a show the name part drops out together with its space, so no double space is left.
    EXPECT_EQ(TQuovantaManager::DefaultScreenShotFileName(QStringLiteral("/shots"), QString(), when),
              QStringLiteral("/shots/Screenshot 2026-03-04 05_06_07.bmp"));
}

TEST_F(SceneLightDevicesTest, PickingStepsFromNearToFarAndSkipsBlackObjects) {
    // Four objects: their projected centres and colours.
    std::array<std::unique_ptr<TQuovanta_ObjectDevice>, 4> objects;
    // Seen from the centre, the order by distance is 40, then 42 at 0.1, then 41 at 0.5, and 43
    // last near a corner. The black object lies second on purpose, so that failing to skip it
    // would show at once.
    const struct {
        int32_t Address;
        float X, Y;
        bool Black;
    } placed[] = {{40, 0.0f, 0.0f, false}, {41, 0.5f, 0.0f, false}, {42, 0.1f, 0.0f, true}, {43, -0.9f, 0.9f, false}};
    std::vector<TQuovanta_ObjectDevice*> drawList;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The three null pointers leave out the links to shared state, which picking does not need
        // here.
        objects[i] = std::make_unique<TQuovanta_ObjectDevice>(placed[i].Address, &Settings[size_t(placed[i].Address)],
                                                              nullptr, nullptr, nullptr);
        objects[i]->Status.S.Center = {placed[i].X, placed[i].Y, 1.0f};
        objects[i]->Status.S.AmbientColor =
            placed[i].Black ? D3DCOLORVALUE{0, 0, 0, 0} : D3DCOLORVALUE{1, 1, 1, 1};
        drawList.push_back(objects[i].get());
    }
    // A copy of the order as drawn. Picking sorts by distance, and doing that in the caller's list
    // would spoil the draw order.
    const std::vector<TQuovanta_ObjectDevice*> drawn = drawList;
    const QSize size(200, 100);
    const QPoint centre(100, 50); // (0, 0) in output coordinates
    struct TCase {
        int32_t Actual;
        int32_t Expected;
    };
    // Nearest first, then on in distance order, back to the nearest after
    // the farthest; the black object never.
    const TCase cases[] = {{-1, 40}, {40, 41}, {41, 43}, {43, 40}, {42, 40}, {300, 40}};
    for (const TCase& c : cases)
        EXPECT_EQ(TQuovantaManager::PickSearchIn(drawList, size, centre, c.Actual), c.Expected) << c.Actual;
    EXPECT_EQ(drawList, drawn); // the frame's list stays as drawn
    // An output of one pixel has no usable area and an empty list no candidates; both answer -1
    // for nothing picked.
    EXPECT_EQ(TQuovantaManager::PickSearchIn(drawList, QSize(1, 1), centre, -1), -1);
    EXPECT_EQ(TQuovantaManager::PickSearchIn({}, size, centre, -1), -1);
}

TEST_F(SceneLightDevicesTest, SelectedDrawOrdersMoveAboveTheUnselected) {
    // A draw order of 0 means that the command sets none, so such commands must neither count nor
    // be moved.
    const auto setParameters = [&](int32_t Address, int32_t DrawOrder, bool Selected) {
        auto* c = Add<TQuovantaObjectSetParametersCommand>(0, Second, Address);
        c->SetParametersStatus.DrawOrder = DrawOrder;
        c->SetSelected(Selected);
        return c;
    };
    // Turned on before the commands are selected, since the test needs several of them selected at
    // the same time.
    Manager->MultiSelect = true;
    auto* a = setParameters(1, 3, true);
    auto* b = setParameters(2, 5, true);
    setParameters(3, 8, false);
    setParameters(4, 0, true); // no draw order: left alone
    auto* none = setParameters(5, 0, false);
    Refresh();
    int32_t minSelected = 0, maxUnselected = 0, maxTotal = 0;
    ASSERT_TRUE(TQuovantaManager::MaxDrawOrderIn(*Manager, minSelected, maxUnselected, maxTotal));
    // Address 4 is selected with order 0. Had it been counted, the smallest selected order would
    // be 0 and not 3.
    EXPECT_EQ(minSelected, 3);
    EXPECT_EQ(maxUnselected, 8);
    EXPECT_EQ(maxTotal, 8);
    TQuovantaManager::AutoAdjustDrawOrderIn(*Manager);
    // The selected orders move together by 15, which is 8 - 3 + 10: the lowest of them lands 10
    // above the highest unselected one. So 3 becomes 18 and 5 becomes 20, and their distance of 2
    // is kept.
    EXPECT_EQ(a->SetParametersStatus.DrawOrder, 18);
    EXPECT_EQ(b->SetParametersStatus.DrawOrder, 20);
    EXPECT_EQ(none->SetParametersStatus.DrawOrder, 0);
    // Nothing unselected with an order: false and both 0.
    for (int32_t address = 1; address <= 5; ++address)
        if (TCommandList* list = ListOf(TQuovantaObjectSetParametersCommand::Class(), address))
            for (int32_t i = 0; i < list->CommandCount(); ++i)
                list->GetCommand(i)->SetSelected(true);
    // The return value tells whether there is anything to move above. With no unselected order
    // left, the first two results are 0, but the total still gives the highest order, now 20 after
    // the shift.
    EXPECT_FALSE(TQuovantaManager::MaxDrawOrderIn(*Manager, minSelected, maxUnselected, maxTotal));
    EXPECT_EQ(minSelected, 0);
    EXPECT_EQ(maxUnselected, 0);
    EXPECT_EQ(maxTotal, 20);
}


// ---------------------------------------------------------------------------
// Through the scene manager (its renderer stays off)

namespace {

// Reports success without asking the system, so a manager in a test does not touch the screen
// saver of the machine it runs on.
class TQuietScreenSaver final : public os::IScreenSaverInhibitor {
public:
    bool Inhibit(const QString&, QString&) override { return true; }
    bool UnInhibit(QString&) override { return true; }
    bool Inhibited() const override { return false; }
};

} // namespace

// Adds a real scene manager to the fixture, whose scene devices read this test's command lists.
// Its renderer is not started; tests fill in the renderer's input and timing fields by hand and
// then update the devices directly.
class SceneManagerCameraTest : public SceneLightDevicesTest {
protected:
    void SetUp() override {
        SceneLightDevicesTest::SetUp();
        TQuovantaManagerOptions options;
        options.NumCores = 2;
        options.ScreenSaver = std::make_shared<TQuietScreenSaver>();
        Scenes = std::make_unique<TQuovantaManager>(std::move(options));
        // Just the first three scenes are tied to the test's lists. A test that updates a scene
        // with a higher address has to bind it here first.
        for (int32_t a = 0; a < 3; ++a)
            Scenes->GetQuovanta_SceneDevice(a)->CommandListManager = [this] { return Manager.get(); };
    }
    void TearDown() override {
        // The scenes' callbacks reach into the fixture's command lists, so the manager has to go
        // before the base class takes those lists down.
        Scenes.reset();
        SceneLightDevicesTest::TearDown();
    }
    // Input of Speed units (or degrees) a second on a controller, for one
    // frame of a second.
    void Input(TZRLInputController& Controller, float Speed) {
        // The speed equals its target from the start, so the controller does not ramp up and the
        // distance can be worked out exactly.
        Controller.VDestination = Controller.V = Speed;
        Controller.BisherigeDauer_Aktion = 1000000;
        Controller.ZeitBisZurDeAktivierung = 0;
        // With a frame of 1000 ms the movement equals the speed: 1 unit a second moves the camera
        // by 1 unit, and 30 degrees a second turns it by 30.
        Scenes->Renderer()->RenderTime_Intervall_MS_Int = 1000;
    }
    // Opens a new frame and requests the update; without the reset a second update in a test would
    // count as the same frame and do nothing.
    void NextFrame(TQuovanta_SceneDevice& Scene) {
        Scene.Reset_Status();
        Scene.NeedsUpdate_Device.store(true);
    }
    std::unique_ptr<TQuovantaManager> Scenes;
};

TEST_F(SceneManagerCameraTest, AFreeCameraTakesOverTheDrawnViewAndMovesAlongIt) {
    TQuovanta_SceneDevice& active = *Scenes->GetQuovanta_SceneDevice(0);
    TQuovanta_SceneDevice& other = *Scenes->GetQuovanta_SceneDevice(1);
    ASSERT_TRUE(active.IsActiveScene());
    ASSERT_FALSE(other.IsActiveScene());
    // The camera the object was drawn with: turned 90 degrees about y.
    TQuovanta_SceneDeviceStatus drawn = InitialCompleteSceneDeviceStatus.S;
    drawn.Camera.Camera.Pos = {1.0f, 2.0f, 3.0f};
    drawn.Camera.Camera.Rotation = {0.0f, 90.0f, 0.0f};
    // Switching a camera's mode raises this tag, which lets others notice the change. Two scenes
    // are switched, hence the + 2 below.
    const int32_t tag = Scenes->CameraModeChangedTag();
    for (TQuovanta_SceneDevice* s : {&active, &other}) {
        s->SetEnabled(true);
        s->SetFreeCameraMode(true);
    }
    EXPECT_EQ(Scenes->CamerasInFreeMode(), 2);
    EXPECT_EQ(Scenes->CameraModeChangedTag(), tag + 2);
    // Forward one unit: along the drawn camera's view, which looks to -x.
    Input(Scenes->Renderer()->PositionZ_Input, 1.0f);
    // On entering free mode the camera starts from the drawn status and not from the scene's own
    // camera, then the input is applied. The x position goes from 1 to 1 - 1 = 0; y and z stay at
    // 2 and 3.
    EXPECT_TRUE(active.Update_Device(0, &drawn));
    // A reference on purpose: cam shows the camera after each later update of the active scene.
    // Where an earlier state is needed, a copy is made.
    const TCameraStatus& cam = active.Status.S.Camera.Camera;
    EXPECT_NEAR(cam.Pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(cam.Pos.y, 2.0f, 1e-5f);
    EXPECT_NEAR(cam.Pos.z, 3.0f, 1e-5f);
    EXPECT_NEAR(cam.Rotation.y, 90.0f, 1e-4f);
    // Only the active scene follows the input.
    NextFrame(other);
    const TCameraStatus before = other.Status.S.Camera.Camera;
    // The input is still set at this point, so an unchanged position shows that the other scene
    // ignores it.
    other.Update_Device(0, &drawn);
    EXPECT_EQ(other.Status.S.Camera.Camera.Pos.x, before.Pos.x);
    EXPECT_EQ(other.Status.S.Camera.Camera.Pos.z, before.Pos.z);
    // Turning keeps the matrix and the angles in step.
    Input(Scenes->Renderer()->PositionZ_Input, 0.0f);
    Input(Scenes->Renderer()->RotationX_Input, 30.0f);
    NextFrame(active);
    EXPECT_TRUE(active.Update_Device(0, &drawn));
    // The camera is kept both as angles and as an input matrix. If the two drift apart, the view
    // would jump when one is rebuilt from the other.
    const TD3DMatrix fromAngles = TQuovanta_SceneDevice::CameraRotationMatrix(cam.Rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(fromAngles.m[i][j], active.Status.S.Camera.Camera_InputRotationMatrix.m[i][j], 1e-4f);
    // A turn about the camera's own axis can spread over the three angles, so the sum of their
    // changes is checked and not a particular one.
    EXPECT_GT(std::fabs(cam.Rotation.y - 90.0f) + std::fabs(cam.Rotation.x) + std::fabs(cam.Rotation.z), 1.0f);
    // A reset keeps the flown camera.
    const TCameraStatus flown = cam;
    active.Reset_Actuals(false);
    EXPECT_EQ(active.Status.S.Camera.Camera.Pos.y, flown.Pos.y);
    EXPECT_EQ(active.Status.S.Camera.Camera.Rotation.x, flown.Rotation.x);
    // Back to the show: the camera commands (none here) fade it again.
    Input(Scenes->Renderer()->RotationX_Input, 0.0f);
    active.SetFreeCameraMode(false);
    NextFrame(active);
    // Free mode is off, so the drawn status is no longer taken over and the camera falls back to
    // its initial state.
    active.Update_Device(0, &drawn);
    EXPECT_TRUE(active.CameraHasInitialStatus());
    // The second scene was not switched back and still counts.
    EXPECT_EQ(Scenes->CamerasInFreeMode(), 1);
}

TEST_F(SceneManagerCameraTest, ImageObjectsReadTheFogDevicesAndTheActiveSceneOfTheManager) {
    // Image objects reach the scene's devices through this directory, which is there while a
    // manager exists.
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    ASSERT_NE(devices, nullptr);
    // A fog device's status reaches the objects, and whether it is on.
    TQuovanta_FogDevice& fog = *Scenes->GetQuovanta_FogDevice(7);
    fog.Status.FogType = ftLINEAR;
    fog.Status.EndPos = 12.0f;
    fog.SetEnabled(true);
    // The directory hands out the device's own status and not a copy, so later changes to the
    // device are seen without asking again.
    ASSERT_EQ(devices->FogDevice(7), &fog.Status);
    EXPECT_EQ(devices->FogDevice(7)->EndPos, 12.0f);
    EXPECT_TRUE(devices->FogDeviceEnabled(7));
    fog.SetEnabled(false);
    EXPECT_FALSE(devices->FogDeviceEnabled(7));
    // The numbers just outside 0 to 299 give null, so a caller has to check the pointer before
    // using it.
    for (int32_t outside : {-1, 300})
        EXPECT_EQ(devices->FogDevice(outside), nullptr) << outside;
    // Only the active scene is the active one.
    EXPECT_TRUE(devices->ActiveScene(0));
    EXPECT_FALSE(devices->ActiveScene(1));
    // Making another scene active takes the role from the first; the two answers below must change
    // together.
    Scenes->SetQuovanta_ActiveSceneDevice(Scenes->GetQuovanta_SceneDevice(1));
    EXPECT_FALSE(devices->ActiveScene(0));
    EXPECT_TRUE(devices->ActiveScene(1));
    EXPECT_FALSE(devices->ActiveScene(-1));
}

// Three things decide whether a freeze begins: the global switch, the role of a show-network
// client, and the enable mode handed in with a single call.
TEST_F(SceneManagerCameraTest, TheGlobalFreezeKeepsItsModeAndFollowsTheEnableModes) {
    TQuovantaManager& m = *Scenes;
    m.SetGlobalFreezeScreenMode(frmFreezeUntilManualOFF);
    m.SetGlobalFreezeScreenEnabled(true);
    EXPECT_TRUE(m.BeginGlobalFreezeScreenIfEnabled());
    // Beginning a freeze must not replace the mode the user chose.
    EXPECT_EQ(m.GlobalFreezeScreenMode(), frmFreezeUntilManualOFF);
    m.SetGlobalFreezeScreenEnabled(false);
    EXPECT_FALSE(m.BeginGlobalFreezeScreenIfEnabled());
    // A show-network client that follows its server freezes anyway.
    m.ShowNetClientFollowsServer = [] { return true; };
    EXPECT_TRUE(m.BeginGlobalFreezeScreenIfEnabled());
    struct TCase {
        int32_t EnableMode;
        bool GlobalEnabled;
        bool Begins;
    };
    // Enable mode 0 follows the global switch, 1 and 2 begin although it is off, and 3 does not
    // begin although it is on. The client callback is still set, yet the first row expects no
    // freeze: it does not override mode 0.
    const TCase cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {2, false, true}, {3, true, false}};
    for (const TCase& c : cases) {
        m.SetGlobalFreezeScreenEnabled(c.GlobalEnabled);
        EXPECT_EQ(m.BeginGlobalFreezeScreenWith(rfmImmediate, -1, -1, c.EnableMode), c.Begins)
            << c.EnableMode << " " << c.GlobalEnabled;
    }
}

TEST_F(SceneManagerCameraTest, TheDisplayMenusListTheRenderersModes) {
    TZRL_D3D_Renderer& r = *Scenes->Renderer();
    // The list runs from the unchanged entry upwards, while the menu shows it the other way round,
    // with 60Hz first and the unchanged entry last.
    r.FAvailableRefreshRatesList = {QStringLiteral("unchanged (Desktop: 60Hz)"), QStringLiteral("50Hz"),
                                    QStringLiteral("60Hz")};
    // The rate in use decides which entry is checked and what the parent entry's caption says.
    r.FUsed_FullscreenMode_RefreshRate.store(50);
    TQuovantaManager::TMenuInfo info;
    const auto rates = Scenes->Build_FullscreenRefreshratesSubMenu(&info);
    ASSERT_EQ(rates.size(), 3u);
    EXPECT_EQ(rates[0].Caption, QStringLiteral("60Hz"));
    EXPECT_EQ(rates[0].Name, QStringLiteral("MI_ScreenRefreshrate1"));
    EXPECT_EQ(rates[1].Tag, 50);
    EXPECT_TRUE(rates[1].Checked);
    // The tag of an entry is its rate in Hz, with 0 standing for unchanged, so a click can hand
    // the tag on as it is.
    EXPECT_EQ(rates[2].Tag, 0);
    EXPECT_EQ(info.Caption, QStringLiteral("Fullscreen refresh rate: 50Hz"));
    Scenes->FullscreenRefreshrateMenuClick(60);
    EXPECT_EQ(r.FUsed_FullscreenMode_RefreshRate.load(), 60u);

    // The second number is the highest quality of a type. No antialiasing gives one entry, and 4
    // samples with 2 gives three, for the qualities 0, 1 and 2.
    r.FSupportedMultiSamplingTypes = {{D3DMULTISAMPLE_NONE, 0}, {D3DMULTISAMPLE_4_SAMPLES, 2}};
    const QString four = MultiSampleTypeToStr(D3DMULTISAMPLE_4_SAMPLES, false);
    // The caption puts the quality right behind the type, the hint puts it in brackets. A quality
    // of 0 is left out in both, and without antialiasing the hint says OFF.
    const struct {
        uint32_t Type, Quality;
        QString Caption, Hint;
    } captions[] = {
        {D3DMULTISAMPLE_4_SAMPLES, 2, QStringLiteral("Antialiasing: ") + four + QStringLiteral("2"),
         QStringLiteral("Antialiasing: ") + four + QStringLiteral("(2)")},
        {D3DMULTISAMPLE_4_SAMPLES, 0, QStringLiteral("Antialiasing: ") + four, QStringLiteral("Antialiasing: ") + four},
        {D3DMULTISAMPLE_NONE, 0, QStringLiteral("Antialiasing: ") + MultiSampleTypeToStr(0, false),
         QStringLiteral("Antialiasing: OFF")},
    };
    // The menu is rebuilt for each setting: its caption changes with the mode in use, but its four
    // entries do not.
    for (const auto& c : captions) {
        r.FUsed_MultisamplingType.store(D3DMULTISAMPLE_TYPE(c.Type));
        r.FUsed_MultisamplingQuality.store(c.Quality);
        TQuovantaManager::TMenuInfo aa;
        const auto modes = Scenes->Build_AntiAliasingModesSubMenu(&aa);
        EXPECT_EQ(aa.Caption, c.Caption);
        EXPECT_EQ(aa.Hint, c.Hint);
        ASSERT_EQ(modes.size(), 4u); // none, then 4 samples in three qualities
        EXPECT_EQ(modes[3].Caption, four + QStringLiteral("(2)"));
        // Here the tag is the entry's place in the list, unlike the refresh rates, whose tag is
        // the rate itself.
        EXPECT_EQ(modes[3].Tag, 3);
    }
    // Entry 0 is no antialiasing and the 4-sample qualities 0, 1 and 2 follow at 1, 2 and 3, so a
    // click on 2 stores quality 1.
    Scenes->AntiAliasingMenuClick(2);
    EXPECT_EQ(r.FUsed_MultisamplingType.load(), D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(r.FUsed_MultisamplingQuality.load(), 1u);
}

// Picture files read to prepare a source, by name.
QStringList PicturesRead;
// The hook is a plain function pointer and cannot capture anything, so the names go to a list at
// namespace scope. The folder is cut off because the temporary one differs from run to run.
void SeePictureRead(const QString& Name) {
    PicturesRead << QFileInfo(Name).fileName();
}

// A modifier image reads its picture again only when its file changed or a
// rebuild is asked. While the picture is in use (held in its access area)
// the bitmap its holder reads is left as it is: the changed file is read
// into an image of the command's own, which the command gives from then
// on, once.
TEST_F(SceneManagerCameraTest, AModifierImageReadsItsPictureAgainOnlyWhenItsFileChangedIntoAnImageOfItsOwnWhileInUse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ripple.png"));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    ASSERT_TRUE(picture.save(file, "PNG"));
    auto* command = Add<TQuovantaModifierLoadObjectCommand>(0, Second, 5);
    TQuovantaModifierImages& images = Scenes->ModifierImages();
    QString loaded;
    // The first acquisition happens before the hook is installed, so its read is not among those
    // counted below.
    ASSERT_TRUE(images.Acquire(command, file, loaded));
    TZRL_Bitmap* bitmap = images.Bitmap(command);
    ASSERT_NE(bitmap, nullptr);
    // The program makes the cache folder at start.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(TZRL_Bitmap::CacheFileNameFor(bitmap->Properties())).path()));
    PicturesRead.clear();
    // The hook is global and stays until it is cleared at the end of the test; reads are counted
    // from here on.
    SetPictureFileReadHook(&SeePictureRead);
    const QStringList once = {QStringLiteral("ripple.png")};
    // A forced rebuild reads the picture.
    EXPECT_TRUE(images.Reload(command, true, loaded));
    EXPECT_EQ(PicturesRead, once);
    // Unchanged: nothing is read.
    EXPECT_FALSE(images.Reload(command, false, loaded));
    EXPECT_EQ(PicturesRead, once);
    // A newer file, of another colour, while the picture is in use.
    ASSERT_TRUE(bitmap->EnterImageAccessArea(nullptr));
    const uint32_t shown = bitmap->ImagePixelColorAt(4, 4);
    // Alpha first, then red, green and blue: 10, 20, 30 are 0A, 14, 1E.
    EXPECT_EQ(shown, 0xFF0A141Eu);
    picture.fill(qRgba(200, 100, 50, 255));
    ASSERT_TRUE(picture.save(file, "PNG"));
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The new file may be written within the same tick of the file clock as the old one. A time 60
    // s ahead makes the change certain to be seen.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_TRUE(images.Reload(command, false, loaded));
    // Two reads in all: the forced one and this one for the changed file.
    EXPECT_EQ(PicturesRead, once + once);
    TZRL_Bitmap* fresh = images.Bitmap(command);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, bitmap) << "the picture in use was not read into an image of its own";
    // Whoever holds the old bitmap must go on seeing the old colour until it leaves the access
    // area.
    EXPECT_EQ(bitmap->ImagePixelColorAt(4, 4), shown) << "the picture in use changed under its holder";
    // The new image has an access area of its own, which can be entered while the old one is still
    // held.
    ASSERT_TRUE(fresh->EnterImageAccessArea(nullptr));
    EXPECT_EQ(fresh->ImagePixelColorAt(4, 4), 0xFFC86432u) << "the new image does not show the changed file";
    fresh->LeaveImageAccessArea();
    bitmap->LeaveImageAccessArea();
    // Read once: the next request reads nothing and the command keeps the
    // new image.
    EXPECT_FALSE(images.Reload(command, false, loaded));
    EXPECT_EQ(PicturesRead, once + once);
    EXPECT_EQ(images.Bitmap(command), fresh);
    SetPictureFileReadHook(nullptr);
    // After the release the store no longer gives a bitmap for the command, so a pointer fetched
    // earlier should not be used past this point.
    images.Release(command);
    EXPECT_EQ(images.Bitmap(command), nullptr);
}

} // namespace scenelighttest
