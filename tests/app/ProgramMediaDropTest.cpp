// Files dropped on a wave track in the program started in this process: a
// file without sound the track could play is refused, and the status bar and
// the hint window say why; a playable WAV file lands without an error in the
// log, and the status bar says what the drop did in the operator's words, not
// as a log line.

#include "audio/WaveCommands.h"
#include "core/Global_Log.h"
#include "audio/forms/WaveSpurControl.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace marlith {
namespace programmediadrop {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

int WaveClipCount(TGlobalMediaManager* Gmm) {
    int count = 0;
    TCommandListmanager* m = Gmm ? Gmm->CommandListManager() : nullptr;
    if (!m)
        return 0;
    TCommandsSearchStruct s;
    for (TCustomCommand* c = m->FindFirstCommand(s); c; c = m->FindNextCommand(s))
        if (dynamic_cast<TWaveReferenceCommand*>(c) && !c->CommandDeleted())
            ++count;
    return count;
}

class TProgramMediaDropTest : public test::TProgramTest {};

TEST_F(TProgramMediaDropTest, AFileWithoutPlayableSoundIsRefusedWithAReason) {
    const QString folder = ShowFolder(QStringLiteral("mediadrop"));
    // Not media at all, though named as a sound file.
    const QString notMedia = folder + QStringLiteral("/notes.wav");
    {
        QFile f(notMedia);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("These are the notes of the show, not its sound.\n");
    }
    // A clip of pictures only.
    const QString picturesOnly = folder + QStringLiteral("/pictures.mkv");
    test::TClipRecipe recipe;
    recipe.Audio = false;
    QString error;
    ASSERT_TRUE(test::MakeMediaClip(picturesOnly, recipe, &error)) << error.toStdString();

    const QString project = folder + QStringLiteral("/Drops.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}}, {}));
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TWaveSpurControl* track = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(track, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    for (const QString& file : {notMedia, picturesOnly}) {
        SCOPED_TRACE(file.toStdString());
        TProgramHarness::DropFileOn(track, QPoint(track->width() / 4, track->height() / 2), file);
        EXPECT_EQ(WaveClipCount(gmm), 0) << "a clip was inserted";
        const QString said = QStringLiteral("holds no audio stream");
        EXPECT_TRUE(Main->StatusPanel_Hint()->text().contains(said) &&
                    Main->StatusPanel_Hint()->text().contains(QFileInfo(file).fileName()))
            << "status bar: " << Main->StatusPanel_Hint()->text().toStdString();
        ASSERT_NE(Main->HintWindow(), nullptr);
        EXPECT_TRUE(Main->HintWindow()->NextHintText().contains(said) ||
                    Main->HintWindow()->ActualHintText().contains(said))
            << "hint window: " << Main->HintWindow()->NextHintText().toStdString();
    }
}

TEST_F(TProgramMediaDropTest, APlayableWavLandsWithoutAnErrorAndTheStatusBarSpeaksToTheOperator) {
    const QString folder = ShowFolder(QStringLiteral("mediadropwav"));
    const QString tone = folder + QStringLiteral("/tone.wav");
    std::vector<double> samples(size_t(44100) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25 * std::sin(2.0 * M_PI * 441.0 * double(i) / 44100.0);
    ASSERT_TRUE(test::WriteStereoToneWav(tone, samples, 44100));
    const QString project = folder + QStringLiteral("/WavDrop.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TWaveSpurControl* track = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(track, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    // The program's own log file (named after the running executable).
    auto logLines = [] { return test::SplitCrLfLines(test::ReadUtf16File(LogFileName())); };
    const int before = int(logLines().size());
    ASSERT_GT(before, 0) << "no log at " << LogFileName().toStdString();
    ASSERT_TRUE(TProgramHarness::DropFileOn(track, QPoint(track->width() / 4, track->height() / 2), tone));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return WaveClipCount(gmm) == 1; }, 10000)) << "the drop did not land";
    // The players the clip starts run their builds on their own time: the
    // log is read once the status bar has settled on what the drop said.
    const QString said = QStringLiteral("tone.wav");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Main->StatusPanel_Hint()->text().contains(said); }, 10000))
        << "status bar: " << Main->StatusPanel_Hint()->text().toStdString();
    TProgramHarness::RunFor(1000);

    // The clip's stream builds ran (a sound file: nothing for the video
    // output), and as nothing failed, nothing in the log says so.
    const QStringList lines = logLines().mid(before);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& L) {
        return L.contains(QLatin1String("[BuildRenderGraph(AV)]: ")) && L.contains(QLatin1String("tone.wav")) &&
               L.contains(QLatin1String("No video stream"));
    })) << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QLatin1String("ERROR ("))) << line.toStdString();

    // The status bar still carries the operator's message, not a log line
    // that came after it: no source tag in brackets, no thread, no result
    // code.
    const QString bar = Main->StatusPanel_Hint()->text();
    EXPECT_TRUE(bar.contains(said)) << bar.toStdString();
    for (const char* raw : {"]: ", "ThreadID", "OK (", "BuildRenderGraph"})
        EXPECT_FALSE(bar.contains(QLatin1String(raw))) << "status bar: " << bar.toStdString();
}

} // namespace programmediadrop
} // namespace marlith
