// The volume and speed controls of the top bar against a fake mixer and a
// fake media manager with an injected clock and key state.

#include "editor/forms/mainwindow/MainActions_Volume.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace marlith;

namespace {

// The hooks capture this, so a rig must stay where it was built; in a copy they would still point
// at the first one. The clock stands at 5000 unless a test moves Now, which makes time results
// exact.
struct TVolumeRig {
    TVolumeRig() {
        auto& h = V.Hooks;
        h.Clock = [this] { return Now; };
        h.KeyDown = [this](int Key) { return Keys.count(Key) > 0; };
        h.GetMasterVolume = [this] { return MixerVolume; };
        h.SetMasterVolume = [this](uint32_t Value) {
            MixerVolume = Value;
            // Volume and mute writes share this counter, so a test can tell a call that wrote
            // nothing from one that wrote the same value again.
            ++MixerWrites;
        };
        h.GetMasterMute = [this] { return MixerMute; };
        h.SetMasterMute = [this](bool Value) {
            MixerMute = Value;
            ++MixerWrites;
        };
        h.MasterFaderDragging = [this] { return Dragging; };
        h.GetVolume = [this] { return Volume; };
        h.SetVolume = [this](int32_t Value) { Volume = Value; };
        h.GetPlaybackRate = [this] { return Rate; };
        h.SetPlaybackRate = [this](double Value) { Rate = Value; };
        h.PlaybackRateMin = [] { return -2.0; };
        h.PlaybackRateMax = [] { return 100.0; };
        h.DelayedStart = [this](TMediaStatus& Mode, int64_t& Left) {
            Mode = PendingMode;
            Left = PendingLeft;
            return Pending;
        };
        h.DisplayPlayStatus = [this] { return ScreenTexts; };
        // The fader gets the mixer's range, so values pass between the two unscaled.
        V.ApplicationVolume.Max = 65535;
    }
    TMainVolumeSpeed V;
    int64_t Now = 5000;
    std::set<int> Keys;
    uint32_t MixerVolume = 0;
    bool MixerMute = false;
    int MixerWrites = 0;
    bool Dragging = false;
    int32_t Volume = 100;
    double Rate = 1.0;
    bool Pending = false;
    TMediaStatus PendingMode = msPlaying;
    int64_t PendingLeft = 0;
    bool ScreenTexts = false;
};

} // namespace

// One step is 65535 / 100 cut to 655: 64500 becomes 65155, and the next step would reach 65810 and
// is held at 65535. Going down, 300 - 655 is negative and must stop at 0 rather than wrap in the
// unsigned mixer value. 50 percent of 65535 is 32767.5, rounded up to 32768.
TEST(VolumeSpeedTest, MasterVolumeStepsByOneHundredthAndStopsAtTheTop) {
    TVolumeRig r;
    r.MixerVolume = 64500;
    r.V.MasterVolumeUp();
    EXPECT_EQ(r.MixerVolume, 65155u);
    EXPECT_EQ(r.V.ApplicationVolume.Value, 65155);
    r.V.MasterVolumeUp();
    EXPECT_EQ(r.MixerVolume, 65535u);
    EXPECT_EQ(r.V.MasterVolLabel, QStringLiteral("App-Vol: 100%"));
    EXPECT_EQ(r.V.NextTime_NeedsRepaint_ControlBar_Oben, 0);
    r.MixerVolume = 300;
    r.V.MasterVolumeDown();
    EXPECT_EQ(r.MixerVolume, 0u);
    r.V.ChangeApplicationVolume(50, true);
    EXPECT_EQ(r.MixerVolume, 32768u);
    EXPECT_EQ(r.V.MasterVolLabel, QStringLiteral("App-Vol: 50%"));
}

TEST(VolumeSpeedTest, MuteOnWhileMutedChangesNothingAndTheToggleAlwaysDoes) {
    TVolumeRig r;
    r.MixerVolume = 1000;
    r.V.MuteOn();
    EXPECT_TRUE(r.MixerMute);
    EXPECT_TRUE(r.V.MuteChecked);
    EXPECT_EQ(r.V.MasterVolLabel, QStringLiteral("App-Vol: Mute"));
    // From this count on, the second MuteOn adds no write, the toggle adds one, and MuteOff while
    // already unmuted adds none, which gives writes + 1.
    const int writes = r.MixerWrites;
    r.V.MuteOn();
    EXPECT_EQ(r.MixerWrites, writes);
    r.V.MuteToggle();
    EXPECT_FALSE(r.MixerMute);
    EXPECT_FALSE(r.V.MuteChecked);
    r.V.MuteOff();
    EXPECT_EQ(r.MixerWrites, writes + 1);
    r.V.MuteToggle();
    EXPECT_TRUE(r.MixerMute);
    EXPECT_TRUE(r.V.GetVolumeInfoStr().endsWith(QStringLiteral("App-Vol: Mute")));
}

// During a drag the fader keeps 1234 although the mixer has moved; setting it would pull it from
// under the mouse. The label follows at once: 6554 of 65535 is 10 percent. The show time 6000 lies
// 1000 past the clock's 5000.
TEST(VolumeSpeedTest, TheUpkeepLeavesADraggedFaderAloneButUpdatesTheTexts) {
    TVolumeRig r;
    r.ScreenTexts = true;
    r.V.ApplicationVolume.Value = 1234;
    r.Dragging = true;
    r.MixerVolume = 6554;
    r.V.AudioMixer_SystemControlChange();
    EXPECT_EQ(r.V.ApplicationVolume.Value, 1234);
    EXPECT_EQ(r.V.MasterVolLabel, QStringLiteral("App-Vol: 10%"));
    EXPECT_EQ(r.V.TimeUntilShowVolumeInfoStrOnScreen(), 6000);
    r.Dragging = false;
    r.V.AudioMixer_SystemControlChange();
    EXPECT_EQ(r.V.ApplicationVolume.Value, 6554);
}

TEST(VolumeSpeedTest, FasterAndSlowerRoundToTheirStepAndStopAtTheCaps) {
    const struct {
        double From;
        bool Ctrl;
        bool Faster;
        double To;
    } cases[] = {
        {1.0, false, true, 1.01},   {1.0, true, true, 1.001},   {99.995, false, true, 100.0},
        {1.004, false, true, 1.01}, {1.0, false, false, 0.99},  {1.0, true, false, 0.999},
        {-99.995, false, false, -100.0},
    };
    for (const auto& c : cases) {
        TVolumeRig r;
        r.Rate = c.From;
        if (c.Ctrl)
            r.Keys.insert(0x11);
        c.Faster ? r.V.Faster() : r.V.Slower();
        EXPECT_DOUBLE_EQ(r.Rate, c.To) << c.From << (c.Ctrl ? " ctrl" : "") << (c.Faster ? " faster" : " slower");
    }
    // The mouse steers a free camera: the keys leave the rate alone.
    TVolumeRig r;
    r.V.Hooks.FreeCameraMode = [] { return true; };
    r.Keys.insert(0x01);
    r.V.Faster();
    EXPECT_DOUBLE_EQ(r.Rate, 1.0);
}

// A double-click at 100 goes to 0, and one at 40 goes to 100, so it does not return to an earlier
// volume. The step up may pass 100 and gives 101.
TEST(VolumeSpeedTest, PlaybackVolumeLabelDoubleClickAndDisplay) {
    TVolumeRig r;
    r.V.PlaybackVolumeLabelDoubleClick();
    EXPECT_EQ(r.Volume, 0);
    EXPECT_EQ(r.V.PlaybackVolumeLabel, QStringLiteral("Volume: 0%"));
    r.Volume = 40;
    r.V.PlaybackVolumeLabelDoubleClick();
    EXPECT_EQ(r.Volume, 100);
    EXPECT_EQ(r.V.PlaybackVolume.Value, 100);
    r.V.PlaybackVolumeUp();
    EXPECT_EQ(r.Volume, 101);
    EXPECT_TRUE(r.V.PlaybackVolume.Hint.startsWith(QStringLiteral("Playback Volume: 101%\r\nUse [")));
    EXPECT_TRUE(r.V.GetVolumeInfoStr().startsWith(QStringLiteral("Volume: 101%\r\n")));
}

// The speed fader holds the rate times 1000, so 1.25 shows as 1250 and the limits -2 and 100 as
// -2000 and 100000. A pending start shows its remaining time in hundreds: 2345 becomes 2300. Once
// it ends, the rate text has to return even though the rate is still 1.25.
TEST(VolumeSpeedTest, SpeedLabelShowsTheRateOrTheDelayedStart) {
    TVolumeRig r;
    r.Rate = 1.25;
    r.V.UpdateSpeedDisplay();
    EXPECT_EQ(r.V.Speed.Min, -2000);
    EXPECT_EQ(r.V.Speed.Max, 100000);
    EXPECT_EQ(r.V.Speed.Value, 1250);
    EXPECT_EQ(r.V.SpeedLabel, QStringLiteral("Speed: 1.25"));
    EXPECT_TRUE(r.V.SpeedLabelHint.endsWith(QStringLiteral("\r\nDouble-click to reset to 1")));
    r.Pending = true;
    r.PendingLeft = 2345;
    r.V.UpdateSpeedDisplay();
    EXPECT_EQ(r.V.SpeedLabel, QStringLiteral("Play in 2300ms"));
    EXPECT_EQ(r.V.Speed.Tag, 2147483647);
    r.Pending = false;
    r.V.UpdateSpeedDisplay();
    EXPECT_EQ(r.V.SpeedLabel, QStringLiteral("Speed: 1.25"));
}

TEST(VolumeSpeedTest, ContinueToggleFollowsTheFlagAndTextsAreSafeFromOtherThreads) {
    TVolumeRig r;
    bool flag = false;
    r.V.Hooks.ContinueFlag = [&] { return flag; };
    r.V.Hooks.SetContinueFlag = [&](bool V) { flag = V; };
    r.V.ContinueToggle();
    EXPECT_TRUE(flag);
    r.V.ContinueToggle();
    EXPECT_FALSE(flag);
    r.V.ContinueOn();
    EXPECT_TRUE(flag);

    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            r.V.SetInfoStr_Usage(QString::number(i), QStringLiteral("c"), QStringLiteral("d"));
    });
    for (int i = 0; i < 200; ++i) {
        r.V.ChangePlaybackVolume(i);
        (void)r.V.GetInfoStr_CPUUsage();
    }
    // The join has to come before the last read: 199 is certain only then, and the thread uses r
    // by reference and must end before r does.
    writer.join();
    EXPECT_EQ(r.V.GetInfoStr_CPUUsage(), QStringLiteral("199"));
}
