// A show played to its end by the program started in this process, into the
// PipeWire null sink: in normal mode the show pauses at the project's end,
// in loop mode it plays on from the start, and either way the length saved
// with the project is the length it was opened with.

#include "audio/WaveMixer.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include "ProgramSavedProject.h"

#include <QAction>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programshowend {

using test::TProgramHarness;
using test::TSavedProject;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramShowEndTest : public test::TProgramTest {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        test::TProgramTest::SetUp();
    }
};

// Each show's clip ends 0.2 s before the show does, as a show whose sound
// ends just before its last second does: one shorter than the minute the
// edit rule keeps past the last command, and the 1:00 show that grew to
// 1:59.8. Each is played over its last two seconds, in either mode, and
// saved.
TEST_F(TProgramShowEndTest, PlayingToTheEndStopsOrLoopsThereAndKeepsTheStoredLength) {
    constexpr int Rate = 44100;
    QString error;
    bool onSink = false;
    struct TShow {
        const char* Name;
        int64_t Length;
    };
    for (const TShow& show : {TShow{"showend6s", 6 * Second}, TShow{"showend60s", 60 * Second}}) {
        SCOPED_TRACE(show.Name);
        const int64_t Length = show.Length;
        const QString folder = ShowFolder(QLatin1String(show.Name));
        const QString clip = folder + QStringLiteral("/tone.wav");
        std::vector<double> tone(size_t((Length - Second / 5) * Rate / Second));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.2 * std::sin(2.0 * M_PI * 330.0 * double(i) / Rate);
        ASSERT_TRUE(test::WriteStereoToneWav(clip, tone, Rate));
        const QString project = folder + QStringLiteral("/End.KTR_Project_Quovanta_Veldt");
        TCommandListmanager* commands = nullptr;
        OpenShow(project, {{QStringLiteral("TWaveSpurControl"), 80}},
                 {TProgramHarness::WaveClipCommand(clip, 0, int64_t(tone.size()) * Second / Rate)}, commands,
                 Length);
        ASSERT_NE(commands, nullptr);
        TMehrSpurProjekt* projekt = Main->ActiveProjekt();
        ASSERT_NE(projekt, nullptr);
        ASSERT_EQ(projekt->ProjektDateiName(), project);
        EXPECT_EQ(projekt->ProjektLength(), Length) << "opening changed the length";
        if (!onSink) {
            ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
            onSink = true;
        }
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();

        struct TCase {
            const char* Mode;
            TPlayMode PlayMode;
        };
        for (const TCase& k : {TCase{"Action_Playback_Playmode_Normal", pmNormal},
                               TCase{"Action_Playback_Playmode_Looparea", pmLoopBereich}}) {
            SCOPED_TRACE(k.Mode);
            QAction* mode = Entry(k.Mode);
            ASSERT_NE(mode, nullptr);
            mode->trigger();
            ASSERT_EQ(Main->FPlaymode, k.PlayMode);
            gmm->SetPlayPosition(Length - 2 * Second);
            ASSERT_TRUE(PlayFromMenu()) << "the show did not start";
            int64_t furthest = 0;
            if (k.PlayMode == pmNormal) {
                EXPECT_TRUE(TProgramHarness::RunUntil(
                    [&] {
                        furthest = std::max(furthest, gmm->GetPlayPosition());
                        return gmm->Status() != msPlaying;
                    },
                    15000))
                    << "still playing at " << gmm->GetPlayPosition();
                // Paused at the end (after the jump to it, which stops for a
                // moment).
                EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPaused; }, 5000))
                    << "status " << int(gmm->Status());
                EXPECT_EQ(gmm->GetPlayPosition(), Length);
                gmm->SetStatus(msStopped);
            } else {
                // Past the end the show goes on from its start.
                bool reachedEnd = false;
                EXPECT_TRUE(TProgramHarness::RunUntil(
                    [&] {
                        const int64_t p = gmm->GetPlayPosition();
                        furthest = std::max(furthest, p);
                        reachedEnd = reachedEnd || p > Length - Second;
                        return reachedEnd && p < Second && gmm->Status() == msPlaying;
                    },
                    15000))
                    << "at " << gmm->GetPlayPosition() << ", status " << int(gmm->Status());
                gmm->SetStatus(msStopped);
            }
            // The position never ran far beyond the end (a pass of the idle
            // loop may see it a moment after).
            EXPECT_LT(furthest, Length + Second / 2);
            EXPECT_EQ(projekt->ProjektLength(), Length);
        }

        // Saved: the length it was opened with.
        const QDateTime before = QFileInfo(project).lastModified();
        Entry("Action_Project_Saveproject")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(project).lastModified() != before; },
            20000));
        EXPECT_EQ(TSavedProject::Read(project).Value(QStringLiteral("Global_Settings"), QStringLiteral("Length")),
                  QString::number(Length));
    }
}

} // namespace programshowend
} // namespace marlith
