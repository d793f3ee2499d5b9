// Two projects open in the program started in this process, one of them in
// a background tab: only the active project's clips sound in the PipeWire
// null sink and go into its exports (the audio/video export's WAV and the
// WAVE export), judged from the sink's recording and the written files.

#include "audio/WaveMixer.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "export/forms/TrackbounceToWave_DLG.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/FfmpegTools.h"
#include "support/ProgramFixture.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"
#include "support/WaveExportDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programbackgroundproject {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int Rate = test::SinkRate;

class TProgramBackgroundProjectTest : public test::TProgramTest {
protected:
    using TTestStereoFrames = test::TStereoFrames;
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        test::TProgramTest::SetUp();
    }

    // A project of one wave track holding Tone from 0 on, opened from the
    // menu; it becomes the active tab.
    void OpenToneProject(const QString& Name, const std::vector<double>& Tone) {
        const QString folder = ShowFolder(QStringLiteral("background"));
        const QString clip = folder + QLatin1Char('/') + Name + QStringLiteral(".wav");
        ASSERT_TRUE(test::WriteStereoToneWav(clip, Tone, Rate));
        const QString project = folder + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
        TCommandListmanager* commands = nullptr;
        OpenShow(project, {{QStringLiteral("TWaveSpurControl"), 80}},
                 {TProgramHarness::WaveClipCommand(clip, 0, int64_t(Tone.size()) * Second / Rate)}, commands);
        ASSERT_NE(commands, nullptr);
        ASSERT_NE(Main->ActiveProjekt(), nullptr);
        EXPECT_EQ(QFileInfo(Main->ActiveProjekt()->ProjektDateiName()).fileName(), QFileInfo(project).fileName());
    }

    // What the active project should sound like over [0, Length): its clip,
    // then silence.
    TTestStereoFrames Expected(size_t Frames) const {
        TTestStereoFrames mix(Frames, {0.0f, 0.0f});
        for (size_t f = 0; f < Frames && f < ActiveTone.size(); ++f)
            mix[f] = {float(ActiveTone[f]), float(ActiveTone[f])};
        return mix;
    }

    // The background project's clip runs on after the active one's ends.
    std::vector<double> BackgroundTone = test::WanderingTone(2.0, 330.0, 40.0, 0.25, 3);
    std::vector<double> ActiveTone = test::WanderingTone(1.0, 660.0, 60.0, 0.25, 7);
};

TEST_F(TProgramBackgroundProjectTest, OnlyTheActiveProjectsClipsSoundAndExport) {
    // Both clips carry the same command number, as the first clips of two
    // projects do.
    ASSERT_NO_FATAL_FAILURE(OpenToneProject(QStringLiteral("Background"), BackgroundTone));
    ASSERT_NO_FATAL_FAILURE(OpenToneProject(QStringLiteral("Active"), ActiveTone));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    const QString folder = ShowFolder(QStringLiteral("background"));
    // What the exports and the sink should hold over 0 .. 2 s.
    const TTestStereoFrames want = Expected(size_t(2 * Rate));
    auto judge = [&](const TTestStereoFrames& Got) {
        ASSERT_GE(Got.size(), want.size() - 1);
        EXPECT_LT(test::RmsDifference(Got, want, 0.0, 0, size_t(Rate)), 0.001) << "the active project's clip";
        EXPECT_LT(test::Loudness(Got, size_t(Rate) + 100, want.size() - 1), 0.001) << "after its end";
    };

    {
        SCOPED_TRACE("played into the sink");
        QString error;
        ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
        test::TSinkRecorder recorder;
        ASSERT_TRUE(recorder.Start(folder + QStringLiteral("/played.wav"), error)) << error.toStdString();
        gmm->SetPlayPosition(0);
        gmm->SetStatus(msPlaying);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > 2 * Second + Second / 2; },
                                              20000))
            << "the show did not play";
        gmm->SetStatus(msStopped);
        const TTestStereoFrames played = recorder.Stop(error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const test::TSinkAlignment at = test::AlignRecording(played, want, size_t(Rate) * 3 / 10,
                                                             size_t(Rate) * 18 / 10, recorder.ServerGaps(),
                                                             recorder.Witness());
        EXPECT_TRUE(at.Covered) << "the recording does not hold the active project's clip";
        EXPECT_LT(at.Rms, 0.01);
        EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the active project's sound from frame "
                                    << at.FirstMismatch;
    }

    timeline->SetAreaStart(0);
    timeline->SetAreaStop(2 * Second);
    {
        SCOPED_TRACE("audio/video export");
        QAction* entry = Entry("Action_Project_Export_ProjectAsAVIfile");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([] { return TTrackbounceToAVIDialog::Form() != nullptr; }, 10000));
        TForm_TrackbounceToAVI_DLG* form = TTrackbounceToAVIDialog::Form();
        form->SetTechnique(TExportTechnique::DS_WAV);
        form->CheckBox_IncludeAudio->setChecked(true);
        const QString file = folder + QStringLiteral("/export.wav");
        form->Edit_AVI_Filename->setText(file);
        form->Button_OK->click();
        ASSERT_EQ(form->LastResult(), TAVExportResult::Finished);
        form->close();
        const std::vector<int16_t> sound = test::FfmpegDecodedSound(file, Rate);
        judge(test::FramesFrom16Bit(reinterpret_cast<const char*>(sound.data()), qsizetype(sound.size() * 2)));
    }
    {
        SCOPED_TRACE("WAVE export");
        const QString file = folder + QStringLiteral("/bounce.wav");
        QAction* entry = Entry("Action_Project_Export_WavetracksAsWaveFile");
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        ASSERT_TRUE(test::RunWaveExportFromMenu(entry, file, {}, 30000)) << "the WAVE export did not run";
        judge(test::ReadWav16(file));
    }
}

} // namespace programbackgroundproject
} // namespace marlith
