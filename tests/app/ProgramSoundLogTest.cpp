// The program started in this process playing a show for 30 s into a sound
// output that cannot be used to play (the discard device: it takes every
// block at once, keeps no time and always reports itself empty): the log
// says so, but a condition that repeats with every block is written once
// with a count, not once per block.

#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <gtest/gtest.h>

namespace marlith {
namespace programsoundlog {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

QStringList LogLines() { return test::SplitCrLfLines(test::ReadUtf16File(TProgramHarness::LogFile())); }

TEST(TProgramSoundLogTest, ThirtySecondsOnAnUnusableOutputWriteFewerThanFiftyLines) {
    const QString folder = TestHome() + QStringLiteral("/shows/unusable");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString clip = folder + QStringLiteral("/tone.wav");
    std::vector<double> tone(size_t(44100) * 4);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25 * std::sin(2.0 * M_PI * 441.0 * double(i) / 44100.0);
    ASSERT_TRUE(test::WriteStereoToneWav(clip, tone, 44100));
    const QString project = folder + QStringLiteral("/Unusable.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 3600 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                                                  {TProgramHarness::WaveClipCommand(clip, 0, 4 * Second)}));

    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TGlobalMediaManager* gmm = harness.Program().MediaManager();
    TWaveMixer* mixer = harness.Program().WaveMixer();
    ASSERT_NE(gmm, nullptr);
    ASSERT_NE(mixer, nullptr);
    auto* sound = dynamic_cast<TDirectSoundManager*>(gmm->DirectSoundManager());
    ASSERT_NE(sound, nullptr);
    QString device;
    for (int32_t i = 0; i < sound->DirectSoundDevicesCount(); ++i)
        if (sound->GetDirectSoundDeviceDescr(i).Name == QLatin1String("null"))
            device = sound->GetDirectSoundDeviceDescr(i).Description;
    ASSERT_FALSE(device.isEmpty()) << "no ALSA device \"null\" listed";
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    // Player A set to it, as the program sets it when no other output opens.
    mixer->SetDevNAMEForWavePlayerNr(0, device);

    const int before = LogLines().size();
    ASSERT_GT(before, 0) << "no log read at " << TProgramHarness::LogFile().toStdString();
    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    QElapsedTimer played;
    played.start();
    int64_t furthest = 0;
    TProgramHarness::RunUntil(
        [&] {
            furthest = std::max(furthest, gmm->GetPlayPosition());
            return played.elapsed() >= 30000;
        },
        40000);
    // The show played on the device (it takes every block at once; the
    // position still follows the clock).
    EXPECT_GT(furthest, 10 * Second);
    gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(500);

    const QStringList lines = LogLines().mid(before);
    EXPECT_LT(lines.size(), 50) << lines.mid(0, 60).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programsoundlog
} // namespace marlith
