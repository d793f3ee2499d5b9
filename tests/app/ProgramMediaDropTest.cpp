// Files dropped on a wave track in the program started in this process: a
// file without sound the track could play is refused, and the status bar and
// the hint window say why; a playable WAV file lands without an error in the
// log, and the status bar says what the drop did in the operator's words, not
// as a log line. What a drop asks (a wave file the waveform cannot be read
// from, a project file without its header, a macro that cannot be loaded)
// is asked once the drop has given back the program's locks: the program
// suite fails a question that comes under one.

#include "audio/WaveCommands.h"
#include "core/Global_Log.h"
#include "audio/forms/WaveSpurControl.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "ui/forms/KTRDialogMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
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

using test::TBoxAnswers;
using test::TShownBox;

class TProgramMediaDropTest : public test::TProgramTest {
protected:
    // A show with one wave track, open with editing unlocked; the track.
    TWaveSpurControl* OpenWaveShow(const QString& Folder) {
        const QString project = Folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        EXPECT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                      {{QStringLiteral("TWaveSpurControl"), 80}}, {}));
        QString error;
        EXPECT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
        return UnlockedTrack<TWaveSpurControl>();
    }
    static QPoint Inside(QWidget* Track) { return QPoint(Track->width() / 4, Track->height() / 2); }
};

// A WAV file of 24 bits: the track plays it, but its waveform cannot be
// read, which the wave files say in two boxes. They come once the drop has
// let go of the locks, and the clip lands all the same.
TEST_F(TProgramMediaDropTest, AWavTheWaveformCannotReadIsToldWithoutLocksAndStillLands) {
    const QString folder = ShowFolder(QStringLiteral("mediadrop24"));
    const QString wide = folder + QStringLiteral("/wide.wav");
    QByteArray samples(44100 * 2 * 3, '\0');
    ASSERT_TRUE(test::WriteWavFile(wide, samples, 2, 44100, 24));
    TWaveSpurControl* track = OpenWaveShow(folder);
    ASSERT_NE(track, nullptr);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    ASSERT_TRUE(TProgramHarness::DropFileOn(track, Inside(track), wide));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return WaveClipCount(gmm) == 1; }, 10000))
        << "the drop did not land; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(answers.Saw(QStringLiteral("Only 16bit wave files")))
        << answers.ShownText().toStdString();
}

// A project file dropped on a track opens once the drop has given back its
// locks; the question of a file without the project header comes then, and
// Yes opens the file in a tab of its own.
TEST_F(TProgramMediaDropTest, AProjectFileDroppedOnATrackOpensAskingWithoutLocks) {
    const QString folder = ShowFolder(QStringLiteral("mediadropproject"));
    TWaveSpurControl* track = OpenWaveShow(folder);
    ASSERT_NE(track, nullptr);
    const QString notes = folder + QStringLiteral("/notes.KTR_Project_Quovanta_Veldt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Running order\r\nCommand_0\r\nopening\r\n");
    }
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    ASSERT_TRUE(TProgramHarness::DropFileOn(track, Inside(track), notes));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Main->ActiveProjekt() && Main->ActiveProjekt()->ProjektDateiName() == notes; }, 20000))
        << "the dropped project did not open; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(answers.Saw(QStringLiteral("Confirm action"))) << answers.ShownText().toStdString();
    EXPECT_EQ(Main->ProjektSheetCount(), 2);
}

// A macro dragged onto a track is loaded at the first contact; one that
// holds an entry of no known kind inserts nothing, and why is shown once the
// drag has given back its locks.
TEST_F(TProgramMediaDropTest, AMacroThatCannotLoadIsToldWithoutLocksAndInsertsNothing) {
    const QString folder = ShowFolder(QStringLiteral("mediadropmacro"));
    TWaveSpurControl* track = OpenWaveShow(folder);
    ASSERT_NE(track, nullptr);
    const QString macro = folder + QStringLiteral("/Broken.KTR_Macro");
    {
        QFile f(macro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[KTR Marlith 2 Multitrack Project]\r\nVersion=5.30\r\nFiletype=Macro\r\n[Macro_Globals]\r\n"
                "CommandCount=1\r\n[CmdNr_0]\r\nType=99999\r\nAddress=0\r\nStartTime=0\r\n");
    }
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TBoxAnswers answers([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    TProgramHarness::DropFileOn(track, Inside(track), macro);
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return answers.Saw(QStringLiteral("Macro load error")); }, 10000))
        << "the operator was not told; boxes: " << answers.ShownText().toStdString();
    EXPECT_EQ(gmm->CommandListManager()->CommandsCount(), 0);
    EXPECT_FALSE(gmm->IsMacroLoading());
}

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
