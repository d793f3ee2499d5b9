#include "platform/sound/SystemMasterVolume.h"

#include <gtest/gtest.h>

namespace marlith {
namespace {

// The tests never touch the machine's real volume: they point the routines
// at a mixer device that does not exist.
class MasterVolumeOnMissingDevice : public ::testing::Test {
protected:
    void SetUp() override { SetMasterMixerDevice(QStringLiteral("hw:CARD=marlith_no_such_card")); }
    void TearDown() override { SetMasterMixerDevice(QString()); }
};

TEST_F(MasterVolumeOnMissingDevice, EveryRoutineFailsAndLeavesNoMixerOpen)
{
    EXPECT_EQ(OpenMasterMixer(), nullptr);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(SetMasterVolume(1000));
        EXPECT_EQ(GetMasterVolume(), 0u);
        EXPECT_FALSE(SetMasterMute(true));
        EXPECT_FALSE(SetMasterMute(false));
        EXPECT_FALSE(GetMasterMute());
    }
    EXPECT_EQ(OpenMasterMixerCount(), 0);
}

TEST_F(MasterVolumeOnMissingDevice, ControlLookupsOnNoMixerReportAnError)
{
    TMasterMixerControl Control;
    EXPECT_LT(GetMasterVolumeControl(nullptr, Control), 0);
    EXPECT_LT(GetMasterMuteControl(nullptr, Control), 0);
    CloseMasterMixer(nullptr);
    EXPECT_EQ(OpenMasterMixerCount(), 0);
}

TEST(MasterMixerDevice, DefaultsToTheDefaultDeviceAndEmptyRestoresIt)
{
    EXPECT_EQ(MasterMixerDevice(), QStringLiteral("default"));
    SetMasterMixerDevice(QStringLiteral("hw:1"));
    EXPECT_EQ(MasterMixerDevice(), QStringLiteral("hw:1"));
    SetMasterMixerDevice(QString());
    EXPECT_EQ(MasterMixerDevice(), QStringLiteral("default"));
}

} // namespace
} // namespace marlith
