// The program started in this process playing a show with player A on an
// output that cannot keep time: the discard device (it takes every block at
// once and reports it played) and a sound server that cannot be reached.
// In both the show's position follows the clock, as on any device, and never
// runs ahead of it or stops.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>

#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programdiscardoutput {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// The description the program lists the ALSA device of that name under.
QString DeviceListedAs(TDirectSoundManager& Sound, const QString& Name) {
    for (int32_t i = 0; i < Sound.DirectSoundDevicesCount(); ++i)
        if (Sound.GetDirectSoundDeviceDescr(i).Name == Name)
            return Sound.GetDirectSoundDeviceDescr(i).Description;
    return {};
}

struct TPlayed {
    int64_t Position = 0;   // where the show is after the time played
    int64_t PlayedMS = 0;   // the wall-clock time played when it was read
    bool WentBack = false;  // a reading lower than the one before
    TMediaStatus Status = msStopped;
};

// Plays from the start for at least the given wall-clock time, reading the
// show's position on every pass of the event loop. A pass the program holds
// up (a sanitizer build, a busy machine) ends it later: the time played is
// taken with the last reading.
TPlayed PlayFor(TGlobalMediaManager& Gmm, int Milliseconds) {
    TPlayed r;
    Gmm.SetPlayPosition(0);
    Gmm.SetStatus(msPlaying);
    QElapsedTimer played;
    played.start();
    int64_t last = 0;
    TProgramHarness::RunUntil(
        [&] {
            const int64_t p = Gmm.GetPlayPosition();
            r.WentBack = r.WentBack || p < last;
            last = p;
            return played.elapsed() >= Milliseconds;
        },
        Milliseconds + 10000);
    r.Position = Gmm.GetPlayPosition();
    r.PlayedMS = played.elapsed();
    r.Status = Gmm.Status();
    Gmm.SetStatus(msStopped);
    TProgramHarness::RunFor(300);
    return r;
}

// The time played moved the show on by as much, never more than half a
// second ahead of the clock, never back, and behind it by no more than half
// a second (as long as the sanitizer build needs for the start of play).
void ExpectPositionOnTheClock(const TPlayed& Played) {
    EXPECT_EQ(Played.Status, msPlaying);
    EXPECT_FALSE(Played.WentBack);
    const int64_t clock = Played.PlayedMS * (Second / 1000);
    EXPECT_GE(Played.Position, clock - int64_t(test::SanitizerScaledMS(500)) * (Second / 1000))
        << "after " << Played.PlayedMS << " ms of play";
    EXPECT_LE(Played.Position, clock + Second / 2) << "after " << Played.PlayedMS << " ms of play";
}

class TProgramDiscardOutputTest : public ::testing::Test {
protected:
    // Starts the program, opens the show and sets player A to the ALSA
    // device of that name.
    void StartOn(const QString& ProjectName, const QString& DeviceName) {
        const QString project = TProgramHarness::WriteToneProject(ProjectName, 4);
        ASSERT_FALSE(project.isEmpty());
        QString error;
        ASSERT_TRUE(FHarness.Start(error)) << error.toStdString();
        FGmm = FHarness.Program().MediaManager();
        FMixer = FHarness.Program().WaveMixer();
        ASSERT_NE(FGmm, nullptr);
        ASSERT_NE(FMixer, nullptr);
        FSound = dynamic_cast<TDirectSoundManager*>(FGmm->DirectSoundManager());
        ASSERT_NE(FSound, nullptr);
        const QString device = DeviceListedAs(*FSound, DeviceName);
        ASSERT_FALSE(device.isEmpty()) << "no ALSA device \"" << DeviceName.toStdString() << "\" listed";
        ASSERT_TRUE(FHarness.OpenProjectFromMenu(project, error)) << error.toStdString();
        FMixer->SetDevNAMEForWavePlayerNr(0, device);
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(FHarness.Stop(error)) << error.toStdString();
    }

    TProgramHarness FHarness;
    TGlobalMediaManager* FGmm = nullptr;
    TWaveMixer* FMixer = nullptr;
    TDirectSoundManager* FSound = nullptr;
};

// The discard device reports every block played the moment it is written;
// the show still moves at the pace of the clock.
TEST_F(TProgramDiscardOutputTest, OnTheDiscardDeviceThePositionFollowsTheClock) {
    ASSERT_NO_FATAL_FAILURE(StartOn(QStringLiteral("Discard"), QStringLiteral("null")));
    ExpectPositionOnTheClock(PlayFor(*FGmm, 3000));
}

// A sound server that cannot be reached: the device is listed but neither
// its check nor its opening succeeds. Play keeps playing on the clock, and
// the player stays ready to take the device up again.
TEST_F(TProgramDiscardOutputTest, WithTheSoundServerUnreachableThePositionRunsOnTheClock) {
    // Points the ALSA plug-in of the sound server at a server that is not
    // there, for this test's process only.
    const QByteArray before = qgetenv("PIPEWIRE_REMOTE");
    const bool had = qEnvironmentVariableIsSet("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_REMOTE", "marlith-no-such-sound-server");
    struct TRestore {
        QByteArray Value;
        bool Had;
        ~TRestore() {
            if (Had)
                qputenv("PIPEWIRE_REMOTE", Value);
            else
                qunsetenv("PIPEWIRE_REMOTE");
        }
    } restore{before, had};

    ASSERT_NO_FATAL_FAILURE(StartOn(QStringLiteral("Unreachable"), QStringLiteral("pipewire")));
    ExpectPositionOnTheClock(PlayFor(*FGmm, 3000));
    // Counted as a lost device, once, however long it stays away.
    auto* a = dynamic_cast<TDirectSoundWavePlayer*>(FMixer->GetWavePlayer(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->DeviceLosses(), 1);
}

} // namespace programdiscardoutput
} // namespace marlith
