// The object device's frame passes on real command lists, beyond the fades:
// the interactivity settings in force faded into the device's values and
// their limits published as the object's web commands, the status other
// devices read, the autoscroller's clock and the operator's world scaling.

#include "ObjectDeviceFixture.h"
#include "model/ModelFakes.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace interactivitylimitstest {

constexpr int64_t Second = 10000000;

// What reached the web server's list, and whether its lock was held.
class TRecordingPublisher final : public TQuovantaWebCommandsPublisher {
public:
    struct TEntry {
        QString ID, Commands, Comment;
        int Depth;
    };
    void Access_Enter() override {
        FCS.lock();
        ++FDepth;
    }
    void Access_Leave() override {
        --FDepth;
        FCS.unlock();
    }
    int32_t AddOrUpdateCommandsForObjectByID(const QString& ID, const QString& Commands,
                                             const QString& Comment) override {
        std::lock_guard lock(FCS);
        Entries.push_back({ID, Commands, Comment, FDepth});
        return int32_t(Entries.size()) + 100;
    }
    std::vector<TEntry> Entries;

private:
    std::recursive_mutex FCS;
    int FDepth = 0;
};

class ObjectPassesTest : public scenetest::TObjectDeviceFixture {
protected:
    void SetUp() override {
        TObjectDeviceFixture::SetUp();
        SetQuovantaWebCommandsPublisher(&Publisher);
    }
    void TearDown() override {
        SetQuovantaWebCommandsPublisher(nullptr);
        Lights.fill(nullptr);
        TObjectDeviceFixture::TearDown();
    }
    // A frame's status pass with the status forced to be computed.
    void StatusPass(TQuovanta_ObjectDevice& D, int64_t Position) {
        D.Reset_Status(true);
        D.Update_Status(Position);
    }
    TQuovantaInteractivitySettingsCommand* Settings12(int64_t Start, int64_t Dauer) {
        return Add<TQuovantaInteractivitySettingsCommand>(Start, Dauer, 12);
    }

    TRecordingPublisher Publisher;
};

TEST_F(ObjectPassesTest, TheLimitsInForceArePublishedOnceEscapedAndAgainOnlyWhenWhatTheyBelongToChanges) {
    auto* command = Settings12(Second, Second);
    command->SetComment(QStringLiteral("the visitors' knob"));
    TZRL_InteractivityCommandSettingsDataset* colour = command->DataSetOfKind(ivct_Object_RGB);
    colour->SetDatasetDescription(QStringLiteral("Colour <'&\">"));
    colour->SetLimit_Max(0, 0.5f);
    colour->SetLimit_Description(0, QStringLiteral("red's"));
    // Equal minimum and maximum: not in force.
    colour->SetLimit_Min(1, 0.2f);
    colour->SetLimit_Max(1, 0.2f);
    command->DataSetOfKind(ivct_Object_A)->SetLimit_Max(0, 0.1f);
    // A shader dataset with no limit in force adds nothing.
    command->DataSetOfKind(ivct_Shader)->SetSpeed(3.0f);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(12);

    // Before the command: nothing in force, nothing changed, nothing sent.
    StatusPass(d, Second / 2);
    EXPECT_TRUE(Publisher.Entries.empty());

    StatusPass(d, Second + Second / 2);
    const QString expected =
        QStringLiteral("<Command Type='IA_Object_RGB'><Description='Colour &lt;&#39;&amp;&quot;&gt;'>"
                       "<Channel='0' Description='red&#39;s' Limit_Min='0' Limit_Max='0.5'></Command>"
                       "<Command Type='IA_Object_A'><Channel='0' Limit_Min='0' Limit_Max='0.100000001490116'>"
                       "</Command>");
    ASSERT_EQ(Publisher.Entries.size(), 1u);
    EXPECT_EQ(Publisher.Entries[0].ID.toStdString(), "D[12]");
    EXPECT_EQ(Publisher.Entries[0].Commands.toStdString(), expected.toStdString());
    EXPECT_EQ(Publisher.Entries[0].Comment.toStdString(), "the visitors' knob");
    // Sent while the computation holds the list's lock.
    EXPECT_EQ(Publisher.Entries[0].Depth, 1);
    EXPECT_EQ(d.InteractivityLimitsState().WebCommandsLastChangedTag, 101);
    EXPECT_EQ(d.InteractivityLimitsState().Command, command);
    bool inList = false;
    QString id, mediaType, commands, comment;
    d.KTR_WEB_Server_GetData(inList, id, mediaType, commands, comment);
    EXPECT_EQ(commands, expected);

    // The same command, load command and side of its start: not again,
    // even when a limit inside changed.
    colour->SetLimit_Max(0, 0.75f);
    StatusPass(d, Second + Second / 2 + 1000);
    StatusPass(d, 3 * Second);
    EXPECT_EQ(Publisher.Entries.size(), 1u);

    // Back before the command: an empty text and comment once.
    StatusPass(d, Second / 2);
    StatusPass(d, Second / 3);
    ASSERT_EQ(Publisher.Entries.size(), 2u);
    EXPECT_TRUE(Publisher.Entries[1].Commands.isEmpty());
    EXPECT_TRUE(Publisher.Entries[1].Comment.isEmpty());

    // A reset forgets what was published.
    d.Reset_Actuals(false);
    EXPECT_EQ(d.InteractivityLimitsState().Command, nullptr);
}

TEST_F(ObjectPassesTest, TheMaskKindsFadeIntoTheAddresssMaskCoordinatesAndListTheirLimitsInKindOrder) {
    Masks[12] = std::make_unique<TQuovanta_MaskCoordsDevice>(12, &Settings[12], nullptr, nullptr);
    TQuovanta_MaskCoordsDevice& mask = *Masks[12];
    auto* command = Settings12(0, Second);
    command->DataSetOfKind(ivct_Shader)->SetLimit_Max(0, 2.0f);
    command->DataSetOfKind(ivct_Mask_Scaling)->SetLimit_Max(1, 4.0f);
    command->DataSetOfKind(ivct_Mask_Position)->SetLimit_Min(0, -0.5f);
    command->DataSetOfKind(ivct_Mask_Position)->SetCalculationType(ivcalcType_Linear);
    command->DataSetOfKind(ivct_Object_A)->SetLimit_Max(0, 0.5f);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(12);
    const TZRL_InteractivityValueCalculationType maskType = mask.InteractivityValue_Position()->CalculationType();
    mask.Reset_Status();
    // Past the command's fade: its values in full.
    StatusPass(d, 2 * Second);

    // The text follows the kinds' order: object, mask, shader.
    ASSERT_EQ(Publisher.Entries.size(), 1u);
    EXPECT_EQ(Publisher.Entries[0].Commands.toStdString(),
              "<Command Type='IA_Object_A'><Channel='0' Limit_Min='0' Limit_Max='0.5'></Command>"
              "<Command Type='IA_Mask_Position'><Channel='0' Limit_Min='-0.5' Limit_Max='0'></Command>"
              "<Command Type='IA_Mask_Scaling'><Channel='1' Limit_Min='0' Limit_Max='4'></Command>"
              "<Command Type='IA_Shader'><Channel='0' Limit_Min='0' Limit_Max='2'></Command>");
    // The mask values hold their datasets and mark the mask coordinates
    // changed; they keep their own calculation type.
    EXPECT_EQ(mask.InteractivityValue_Position()->GetAValue(4), -0.5f);
    EXPECT_EQ(mask.InteractivityValue_Scaling()->GetAValue(4 + 3), 4.0f);
    EXPECT_TRUE(mask.Status.StatusChanged_MaskCoordsDevice);
    EXPECT_EQ(mask.InteractivityValue_Position()->CalculationType(), maskType);
    // The object's own values are not the mask's.
    EXPECT_EQ(d.InteractivityValue(ivct_Mask_Position), nullptr);
}

TEST_F(ObjectPassesTest, EachKindFadesItsOwnDatasetWhateverKindAnotherThreadSelects) {
    const auto settings = [&](int64_t Start, float AlphaMax, TZRL_InteractivityValueCalculationType Type) {
        auto* c = Settings12(Start, Second);
        TZRL_InteractivityCommandSettingsDataset* alpha = c->DataSetOfKind(ivct_Object_A);
        alpha->SetLimit_Max(0, AlphaMax);
        alpha->SetTime_FadeIn(AlphaMax * 10.0f);
        alpha->SetCalculationType(Type);
        c->DataSetOfKind(ivct_Shader)->SetLimit_Max(49, AlphaMax * 4.0f);
        return c;
    };
    settings(0, 0.5f, ivcalcType_Hermite);
    settings(2 * Second, 1.0f, ivcalcType_Linear);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(12);
    TZRL_InteractivityValueClass* alpha = d.InteractivityValue(ivct_Object_A);
    TZRL_InteractivityValueClass* colour = d.InteractivityValue(ivct_Object_RGB);
    TZRL_InteractivityValueClass* shader = d.InteractivityValue(ivct_Shader);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(d.InteractivityValue(ivct_Mask_Position), nullptr);

    // Another thread reads the commands with a kind of its own meanwhile.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load())
            TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(ivct_Shader);
    });
    bool allRight = true;
    for (int frame = 0; frame < 200 && allRight; ++frame) {
        // Halfway into the second command's fade.
        StatusPass(d, 2 * Second + Second / 2);
        allRight = alpha->GetAValue(4 + 1) == 0.75f && alpha->GetAValue(0) == 7.5f &&
                   colour->GetAValue(4 + 1) == 0.0f && shader->GetAValue(4 + 2 * 49 + 1) == 3.0f;
    }
    stop.store(true);
    other.join();
    EXPECT_TRUE(allRight) << "alpha " << alpha->GetAValue(5) << ", fade-in " << alpha->GetAValue(0) << ", colour "
                          << colour->GetAValue(5) << ", shader " << shader->GetAValue(103);
    // The command in force gives the object values their calculation type.
    EXPECT_EQ(alpha->CalculationType(), ivcalcType_Linear);
    // A thread's own selection is its own.
    TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(ivct_Object_A);
    EXPECT_EQ(TQuovantaInteractivitySettingsCommand::ActualDataSetKind(), ivct_Object_A);
    TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(0);
}

TEST_F(ObjectPassesTest, AnotherObjectIsReadInTheStatusItPublished) {
    TDevice_CustomSettings lightSettings{};
    TQuovanta_LightDevice light(6, &lightSettings, nullptr);
    light.SetEnabled(true);
    Lights[6] = &light;
    auto* sp = Add<TQuovantaObjectSetParametersCommand>(0, Second, 5);
    sp->SetParametersStatus.UsedLights.LightsCount = 1;
    sp->SetParametersStatus.UsedLights.Lights[0].Address = 1;
    Refresh();
    TQuovanta_ObjectDevice& lit = Object(5);
    TQuovanta_ObjectDevice& other = Object(6);
    lit.Update_SetParameters(0);
    ASSERT_EQ(lit.Status.S.SetParametersStatus.UsedLights.Lights[0].Nr, 6);

    const auto lightChangedSeenBy = [&](TQuovanta_ObjectDevice& D) {
        D.Reset_Status(false);
        D.Update_Device(0);
        return D.Status.Actual_LightStatusChanged;
    };
    // The other object published a frame without changes, then moves in
    // its working record only.
    other.Reset_Status(false);
    other.PublishStatus();
    EXPECT_FALSE(lightChangedSeenBy(lit));
    other.Status.S.StatusChanged_ObjectDevice = true;
    other.Status.S.Pos.x = 4.0f;
    EXPECT_FALSE(lightChangedSeenBy(lit));
    EXPECT_EQ(other.PublishedStatus().Pos.x, 0.0f);
    // Published, the whole record is seen.
    other.PublishStatus();
    EXPECT_TRUE(lightChangedSeenBy(lit));
    EXPECT_EQ(other.PublishedStatus().Pos.x, 4.0f);
}

TEST_F(ObjectPassesTest, AScrollingObjectRunsItsClockAtItsSpeedUntilTheDeviceGoes) {
    // The autoscroller's speed and repeats among the fade parameters.
    constexpr int32_t speedIndex = int32_t((offsetof(TQuovanta_FadeParametersStatus, Autoscroller_Speed) -
                                            offsetof(TQuovanta_FadeParametersStatus, DiffuseColor)) /
                                           sizeof(float));
    auto* fade = Add<TQuovantaObjectFadeParametersCommand>(0, 0, 7);
    fade->SetValue(speedIndex, 2.5f);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(7);
    EXPECT_EQ(d.SlaveLiveClockStream(), nullptr);
    d.Update_FadeParameters(0);
    ASSERT_EQ(d.Status.S.FadeParametersStatus.Autoscroller_Speed, 2.5f);
    std::shared_ptr<TLiveClockStream_Slave> slave = d.SlaveLiveClockStream();
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(slave->ID().toStdString(), "AS7");
    EXPECT_EQ(slave->Status(), msPlaying);
    EXPECT_EQ(slave->SpeedRate(), 2.5);
    EXPECT_EQ(Clock.SlaveCount(), 1);
    // The next frame keeps the same clock.
    d.Reset_Status(false);
    d.Update_FadeParameters(0);
    EXPECT_EQ(d.SlaveLiveClockStream(), slave);
    EXPECT_EQ(Clock.SlaveCount(), 1);
    // An object that does not scroll makes no clock.
    Add<TQuovantaObjectFadeParametersCommand>(0, 0, 8);
    Refresh();
    Object(8).Update_FadeParameters(0);
    EXPECT_EQ(Object(8).SlaveLiveClockStream(), nullptr);
    slave.reset();
    Objects[7].reset();
    EXPECT_EQ(Clock.SlaveCount(), 0);
}

TEST_F(ObjectPassesTest, TheOperatorsWorldScalingScalesObjectsDrawnIntoTheOutput) {
    Add<TQuovantaObjectFadePositionCommand>(0, 0, 9)->SetValue(0, 0.5f);
    Refresh();
    TQuovanta_ObjectDevice& d = Object(9);
    // Each frame computes the status afresh (no load command keeps it).
    d.Reset_Status(true);
    d.Update_WorldMatrix(0);
    const TD3DMatrix plain = d.Status.Actual_WorldMatrix;
    struct TCase {
        const char* Name;
        std::optional<float> Scaling;
        int32_t RenderTargetRelative;
        float Expected;
    };
    const TCase cases[] = {
        {"scaling on", 2.0f, 0, 2.0f},
        {"scaling off", std::nullopt, 0, 1.0f},
        {"drawing into another object's target", 2.0f, 3, 1.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WorldScaling = c.Scaling;
        d.Status.S.SetParametersStatus.Rendertarget_RelativeDevice = c.RenderTargetRelative;
        d.Reset_Status(true);
        d.Update_WorldMatrix(0);
        EXPECT_EQ(d.Status.Actual_UserWorldScaling, c.Expected);
        // The world grows about its origin: axes and position alike.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_FLOAT_EQ(d.Status.Actual_WorldMatrix.m[row][col], plain.m[row][col] * c.Expected);
        EXPECT_FLOAT_EQ(d.Status.Actual_WorldMatrix.m[3][0], 0.5f * c.Expected);
    }
}

} // namespace interactivitylimitstest
