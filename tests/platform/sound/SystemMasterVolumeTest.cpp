#include "platform/sound/SystemMasterVolume.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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

// The default device under the test services is the slot's own sound
// server (never the machine's): the routines keep one mixer open on it, see
// what another client changes, and close it when the device setting
// changes or the program releases it.
TEST(MasterVolumeKeptMixer, OneMixerServesEveryCallAndFollowsOtherClients)
{
    if (qEnvironmentVariableIsEmpty("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "changes the default device's volume: run under the test services (test.sh)";
    ReleaseMasterMixer();
    ASSERT_EQ(OpenMasterMixerCount(), 0);
    for (int i = 0; i < 10; ++i) {
        GetMasterVolume();
        GetMasterMute();
    }
    ASSERT_EQ(OpenMasterMixerCount(), 1) << "the default device's mixer, opened once";

    // Another client sets the volume; the kept mixer reads the new value.
    TMasterMixer* Other = OpenMasterMixer();
    ASSERT_NE(Other, nullptr);
    TMasterMixerControl Control;
    ASSERT_EQ(GetMasterVolumeControl(Other, Control), 0);
    const uint32_t Before = GetMasterVolume();
    const long Wanted = Control.Minimum + (Control.Maximum - Control.Minimum) / 3;
    ASSERT_NE(uint32_t(Wanted), Before);
    CloseMasterMixer(Other);
    ASSERT_EQ(std::system(("amixer -q set " + Control.ElementName.toStdString() + " " + std::to_string(Wanted)).c_str()),
              0);
    uint32_t Seen = Before;
    for (int i = 0; i < 100 && Seen != uint32_t(Wanted); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Seen = GetMasterVolume();
    }
    EXPECT_EQ(Seen, uint32_t(Wanted));
    EXPECT_TRUE(SetMasterVolume(Before));
    EXPECT_EQ(GetMasterVolume(), Before);
    EXPECT_EQ(OpenMasterMixerCount(), 1);

    // Another device closes it; back on the default one it opens again.
    SetMasterMixerDevice(QStringLiteral("hw:CARD=marlith_no_such_card"));
    EXPECT_EQ(GetMasterVolume(), 0u);
    EXPECT_EQ(OpenMasterMixerCount(), 0);
    SetMasterMixerDevice(QString());
    EXPECT_EQ(GetMasterVolume(), Before);
    EXPECT_EQ(OpenMasterMixerCount(), 1);
    ReleaseMasterMixer();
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
