// The program started in this process with its sound device changing under
// the show: the device stored in the settings is not there at the start, and
// the operator picks another device on the sound page of the global settings
// while the show plays. The show plays on the PipeWire null sink of the test
// services.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramHarness.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programsounddevice {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
const QString Unplugged = QStringLiteral("Marlith test interface (unplugged)");

QString SettingsFile() { return Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI"); }
QString StoredDeviceOfPlayerA() {
    return TZRLIniFile(SettingsFile()).ReadString(QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"),
                                                  QString());
}
QString LogText() { return test::ReadUtf16File(TProgramHarness::LogFile()); }

// A 20 s tone on a wave track of a one-hour show.
QString WriteToneProject(const QString& Name) {
    const QString folder = TestHome() + QStringLiteral("/shows/") + Name;
    if (!QDir().mkpath(folder))
        return {};
    const QString clip = folder + QStringLiteral("/tone.wav");
    std::vector<double> tone(size_t(44100) * 20);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25 * std::sin(2.0 * M_PI * 441.0 * double(i) / 44100.0);
    if (!test::WriteStereoToneWav(clip, tone, 44100))
        return {};
    const QString project = folder + QStringLiteral("/") + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    if (!TProgramHarness::WriteProjectFile(project, 3600 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                           {TProgramHarness::WaveClipCommand(clip, 0, 20 * Second)}))
        return {};
    return project;
}

class TProgramSoundDeviceTest : public ::testing::Test {
protected:
    // Stores Device as player A's device and starts the program on a show.
    void StartWithStoredDevice(const QString& Device) {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            FAIL() << "no PipeWire null sink: the test services did not start it";
        ASSERT_TRUE(QDir().mkpath(Path_Configuration()));
        {
            TZRLIniFile ini(SettingsFile());
            ini.WriteString(QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"), Device);
            ASSERT_TRUE(ini.UpdateFile());
        }
        const QString project = WriteToneProject(QStringLiteral("Devices"));
        ASSERT_FALSE(project.isEmpty());
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Gmm = Harness.Program().MediaManager();
        Mixer = Harness.Program().WaveMixer();
        ASSERT_NE(Gmm, nullptr);
        ASSERT_NE(Mixer, nullptr);
        Sound = dynamic_cast<TDirectSoundManager*>(Gmm->DirectSoundManager());
        ASSERT_NE(Sound, nullptr);
        PlayerA = dynamic_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
        ASSERT_NE(PlayerA, nullptr);
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    void TearDown() override {
        if (Gmm)
            Gmm->SetStatus(msStopped);
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // The ALSA name of the device player A plays on.
    QString DeviceOfPlayerA() const { return Sound->GetDirectSoundDeviceDescr(PlayerA->DevID()).Name; }
    QString DeviceListedAs(const QString& Name) const {
        for (int32_t i = 0; i < Sound->DirectSoundDevicesCount(); ++i)
            if (Sound->GetDirectSoundDeviceDescr(i).Name == Name)
                return Sound->GetDirectSoundDeviceDescr(i).Description;
        return {};
    }
    // Plays on for Milliseconds of the clock; whether the position ever
    // went back.
    bool PlayOn(int Milliseconds) {
        bool wentBack = false;
        int64_t last = Gmm->GetPlayPosition();
        QElapsedTimer played;
        played.start();
        TProgramHarness::RunUntil(
            [&] {
                const int64_t p = Gmm->GetPlayPosition();
                wentBack = wentBack || p < last;
                last = p;
                return played.elapsed() >= Milliseconds;
            },
            Milliseconds + 10000);
        return wentBack;
    }

    TProgramHarness Harness;
    TGlobalMediaManager* Gmm = nullptr;
    TWaveMixer* Mixer = nullptr;
    TDirectSoundManager* Sound = nullptr;
    TDirectSoundWavePlayer* PlayerA = nullptr;
};

// The stored device is not there at the start (unplugged since the last run):
// the main output plays on the system's default output (the sound server),
// not into the discard device listed first, and the log says so. The stored
// choice is the operator's and stays in the settings.
TEST_F(TProgramSoundDeviceTest, AStoredDeviceThatIsGoneAtTheStartGivesTheDefaultOutputAndIsTold) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(Unplugged));
    EXPECT_EQ(PlayerA->DevName(), Unplugged);
    EXPECT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("[") + Unplugged + QStringLiteral("] not found")));

    Gmm->SetPlayPosition(0);
    Gmm->SetStatus(msPlaying);
    EXPECT_FALSE(PlayOn(2000));
    EXPECT_EQ(Gmm->Status(), msPlaying);
    EXPECT_GT(Gmm->GetPlayPosition(), Second);
    EXPECT_FALSE(PlayerA->DeviceLost());
    EXPECT_GT(PlayerA->DeviceFramesPlayed(), 44100) << "the sink took the show";
    Gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(300);
    EXPECT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire"));

    QString error;
    ASSERT_TRUE(Harness.Stop(error)) << error.toStdString();
    Gmm = nullptr;
    EXPECT_EQ(StoredDeviceOfPlayerA(), Unplugged);
}

// The operator picks another device for the main output on the sound page
// while the show plays, then the same one once more: the show stops for the
// switch and plays on where the clock is, on the new device; the same device
// again changes nothing. The choice is stored for the next start.
TEST_F(TProgramSoundDeviceTest, ADeviceChosenOnTheSoundPageWhileTheShowPlaysTakesOverInStepWithTheClock) {
    ASSERT_NO_FATAL_FAILURE(StartWithStoredDevice(QStringLiteral("PipeWire Sound Server")));
    ASSERT_EQ(DeviceOfPlayerA(), QStringLiteral("pipewire")) << PlayerA->Actual_DevDescr().toStdString();
    // The ALSA default routes to the same sound server.
    const QString other = DeviceListedAs(QStringLiteral("default"));
    ASSERT_FALSE(other.isEmpty()) << "no ALSA device \"default\" listed";
    Gmm->SetPlayPosition(0);
    Gmm->SetStatus(msPlaying);
    EXPECT_FALSE(PlayOn(1500));
    TForm_GlobalSettingsDLG* dialog = test::OpenGlobalSettings(Harness);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->SelectMainPage(QStringLiteral("TabSheet_Sound")));
    QComboBox* box = dialog->ComboBox_WaveDevices[0];
    const int entry = box->findText(other);
    ASSERT_GE(entry, 0) << "the sound page does not list " << other.toStdString();

    const struct {
        const char* What;
        QString Device;
    } choices[] = {{"another device", QStringLiteral("default")}, {"the same device again", QStringLiteral("default")}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.What);
        const int32_t losses = PlayerA->DeviceLosses();
        const int64_t from = Gmm->GetPlayPosition();
        QElapsedTimer clock;
        clock.start();
        box->setCurrentIndex(entry);
        Q_EMIT box->activated(entry);
        EXPECT_EQ(Gmm->Status(), msPlaying);
        EXPECT_EQ(DeviceOfPlayerA(), c.Device);
        EXPECT_FALSE(PlayOn(2000)) << "the position went back";
        const int64_t moved = Gmm->GetPlayPosition() - from;
        const int64_t elapsed = clock.elapsed() * (Second / 1000);
        EXPECT_GE(moved, elapsed - int64_t(test::SanitizerScaledMS(500)) * (Second / 1000));
        EXPECT_LE(moved, elapsed + Second / 2);
        EXPECT_EQ(PlayerA->DeviceLosses(), losses);
        EXPECT_FALSE(PlayerA->DeviceLost());
    }
    EXPECT_TRUE(test::ClickAndAnswer(dialog->Button_OK).isEmpty());
    Gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(300);

    QString error;
    ASSERT_TRUE(Harness.Stop(error)) << error.toStdString();
    Gmm = nullptr;
    EXPECT_EQ(StoredDeviceOfPlayerA(), other);
}

} // namespace programsounddevice
} // namespace marlith
