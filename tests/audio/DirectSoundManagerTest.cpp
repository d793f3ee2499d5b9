/*
 * Checks which devices the sound manager lists, its stereo downmix matrix and its release of idle
 * devices, all on a null sound system. The manager tests set or clear an output form, run the
 * initialization check and read back what was listed. The idle tests share a fixture with one
 * initialized player and pass time values to the manager by hand, so nothing waits in real time.
 */
#include "audio/SoundOutputFakes.h"

#include <gtest/gtest.h>

namespace marlith {
namespace {

TEST(DirectSoundManager, WithoutAnOutputWindowNothingIsListed)
{
    TNullSoundRig rig(2);
    // The rig has two devices, so index 0 would exist; without a form both it and -1 are refused.
    rig.Manager->SetOutputForm(nullptr);
    EXPECT_FALSE(rig.Manager->CheckInitialization(-1, true));
    EXPECT_FALSE(rig.Manager->CheckInitialization(0, true));
    EXPECT_EQ(rig.Manager->DirectSoundDevicesCount(), 0);
}

TEST(DirectSoundManager, ChecksEachDeviceForSixteenBitsAndARateRange)
{
    TManualSoundDeviceClock clock;
    auto system = std::make_unique<TNullSoundSystem>(&clock);
    system->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("good")));
    auto fixedRate = TNullSoundSystem::NullDevice(QStringLiteral("fixed"));
    fixedRate.Caps.ContinuousRate = false;
    system->AddDevice(fixedRate);
    auto surround = TNullSoundSystem::NullDevice(QStringLiteral("surround"));
    surround.Caps.SpeakerConfig = ssc5Point1Surround;
    system->AddDevice(surround);
    auto broken = TNullSoundSystem::NullDevice(QStringLiteral("broken"));
    broken.FailsCheck = true;
    system->AddDevice(broken);
    TDirectSoundManager manager(std::move(system), &clock);
    QObject form;
    manager.SetOutputForm(&form);
    // With -1 the check succeeds although devices 1 and 3 are not OK; index 4, one past the last,
    // fails below.
    EXPECT_TRUE(manager.CheckInitialization(-1, false));
    ASSERT_EQ(manager.DirectSoundDevicesCount(), 4);
    EXPECT_TRUE(manager.GetDevIDisOK(0));
    EXPECT_FALSE(manager.GetDevIDisOK(1)) << "listed, never OK";
    EXPECT_EQ(manager.GetDirectSoundSpeakerConfigInfoStr(2), QStringLiteral("[5POINT1_SURROUND]"));
    EXPECT_FALSE(manager.GetDevIDisOK(3));
    EXPECT_FALSE(manager.CheckInitialization(4, false));
    EXPECT_EQ(manager.GetDirectSoundSpeakerConfigInfoStr(9), QStringLiteral("[null]"));
    EXPECT_EQ(manager.GetDirectSoundCaps(-1).MaxSecondarySampleRate, 0);
    // The form is declared after the manager and so destroyed before it; the manager has to let go
    // of it first.
    manager.SetOutputForm(nullptr);
}

TEST(DirectSoundManager, TheStereoDownmixSendsCentreAndLfeToBothSides)
{
    TZRL_AudioChannelMixerFactors m;
    TDirectSoundManager::AudioChannelMixerFactors_Make_Downmix_Stereo(&m);
    for (int i = 0; i < 11; ++i) {
        // Apart from inputs 2 and 3, even inputs go left and odd ones right: 4 gives (1, 0), 5
        // gives (0, 1).
        const float left = (i == 2 || i == 3) ? 0.8f : (i % 2 == 0 ? 1.0f : 0.0f);
        const float right = (i == 2 || i == 3) ? 0.8f : (i % 2 == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(m.Factor[i][0], left) << i;
        EXPECT_EQ(m.Factor[i][1], right) << i;
        for (int o = 2; o < 11; ++o)
            EXPECT_EQ(m.Factor[i][o], 0.0f);
    }
    // The matrix still holds the downmix, so the 0 expected at [2][0] shows that the old 0.8 is
    // overwritten.
    TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(&m);
    EXPECT_EQ(m.Factor[10][10], 1.0f);
    EXPECT_EQ(m.Factor[2][0], 0.0f);
    TDirectSoundManager::AudioChannelMixerFactors_Make_OneToOne(nullptr); // nothing without a matrix
}

class IdleRelease : public ::testing::Test {
protected:
    void SetUp() override {
        Player = std::make_unique<TDirectSoundWavePlayer>(Rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
        Player->SetHost(&Host);
        ASSERT_TRUE(Player->Initialize(0, QString(), 0, 2, 44100));
    }
    void TearDown() override { Player.reset(); }
    // Idle passes every 100 ms up to Until; the number of releases seen.
    int IdleUntil(int64_t Until) {
        int releases = 0;
        // Now outlives the call: after IdleUntil(2900) it stands at 3000, where the next call goes
        // on.
        for (; Now <= Until; Now += 100) {
            const bool before = Rig.Manager->Initialized();
            Rig.Manager->IdleAction(nullptr, Now);
            releases += before && !Rig.Manager->Initialized();
        }
        return releases;
    }
    TNullSoundRig Rig;
    TFakePlayerHost Host;
    std::unique_ptr<TDirectSoundWavePlayer> Player;
    int64_t Now = 1000;
};

TEST_F(IdleRelease, TwoSecondsStoppedInAWindowReleaseTheDevicesOnce)
{
    // The passes run from 1000 to 2900, 1900 ms apart and just short of two seconds.
    EXPECT_EQ(IdleUntil(2900), 0);
    EXPECT_EQ(IdleUntil(4000), 1);
    EXPECT_FALSE(Player->Initialized()) << "the players first";
    EXPECT_EQ(Rig.Manager->DirectSoundDevicesCount(), 0);
    EXPECT_EQ(IdleUntil(8000), 0);
    EXPECT_TRUE(Player->Initialize(0, QString(), 0, 2, 44100)) << "the next start lists them again";
    EXPECT_EQ(Rig.Manager->DirectSoundDevicesCount(), 2);
}

TEST_F(IdleRelease, NeverWhilePlayingOrInFullScreen)
{
    Player->SetStatus(msPaused);
    Player->ExecutePass();
    // A paused player keeps the devices, though 5000 ms go by.
    EXPECT_EQ(IdleUntil(6000), 0);
    Player->SetStatus(msStopped);
    bool fullScreen = true;
    // Captured by reference, so clearing the flag below reaches the next idle pass.
    Rig.Manager->Hooks.OutputEnabledAndFullScreen = [&] { return fullScreen; };
    EXPECT_EQ(IdleUntil(12000), 0);
    fullScreen = false;
    // Passes from 12100 to 15000 leave room for two full seconds counted from the end of full
    // screen.
    EXPECT_EQ(IdleUntil(15000), 1);
}

} // namespace
} // namespace marlith
