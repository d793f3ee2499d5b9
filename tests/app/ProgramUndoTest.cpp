// Undo in the program started in this process, worked as the operator works
// it: Cancel in a command editor takes back the editor's own steps and
// leaves what was done meanwhile on the timeline; undo and redo refuse while
// the project is locked, however soon after the lock the key comes. Judged
// from the saved project.

#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/Control_Manager.h"
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "editor/forms/tools/Form_HintText.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"

#include "ProgramSavedProject.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <gtest/gtest.h>

namespace marlith {
namespace programundo {

using test::TProgramHarness;
using test::TSavedProject;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramUndoTest : public test::TProgramTest {
protected:
    // A show of one wave track with three clips of one tone at 0, 3 and 6 s
    // (command numbers 31, 32, 33) and a control track, opened and unlocked.
    void OpenThreeClips(const QString& Name) {
        Folder = ShowFolder(Name);
        const QString clip = Folder + QStringLiteral("/tone.wav");
        std::vector<double> tone(44100);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.2 * std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0);
        ASSERT_TRUE(test::WriteStereoToneWav(clip, tone, 44100));
        Project = Folder + QStringLiteral("/Undo.KTR_Project_Quovanta_Veldt");
        std::vector<QStringList> clips;
        for (int k = 0; k < 3; ++k) {
            QStringList lines = TProgramHarness::WaveClipCommand(clip, 3 * k * Second, Second);
            lines.replaceInStrings(QStringLiteral("CommandGUID=31"), QStringLiteral("CommandGUID=%1").arg(31 + k));
            clips.push_back(lines);
        }
        // A control command at 2 s whose comment the control manager edits.
        clips.push_back({QStringLiteral("Type=9"), QStringLiteral("CommandGUID=40"), QStringLiteral("Address=0"),
                         QStringLiteral("StartTime=%1").arg(2 * Second), QStringLiteral("Duration=%1").arg(Second)});
        OpenShow(Project, {{QStringLiteral("TWaveSpurControl"), 80}, {QStringLiteral("TControlSpurControl"), 50}}, clips,
                 Commands);
        ASSERT_NE(Commands, nullptr);
        Track = UnlockedTrack<TWaveSpurControl>();
        ASSERT_NE(Track, nullptr);
    }
    TCustomCommand* Clip(int32_t GUID) { return Commands ? Commands->CommandOfGUID(GUID) : nullptr; }
    // The saved command of GUID (its lines), from the file saved from the
    // menu.
    TSavedProject SaveFromMenu() {
        TGlobalMediaManager* gmm = Harness.Program().MediaManager();
        const QDateTime before = QFileInfo(Project).lastModified();
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QDateTime::currentDateTime() > before; }, 2000));
        Entry("Action_Project_Saveproject")->trigger();
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return !gmm->GetIsBusyLoadingOrSaving() && QFileInfo(Project).lastModified() != before; }, 20000))
            << "the project was not saved";
        return TSavedProject::Read(Project);
    }
    static QStringList SavedCommand(const TSavedProject& P, int32_t GUID) {
        for (const QStringList& c : P.Commands)
            if (c.contains(QStringLiteral("CommandGUID=%1").arg(GUID)))
                return c;
        return {};
    }
    // The program's control manager writes a comment into the control
    // command under 2 s, as one step of its own (what a change made beside
    // the editor records). The step holds the selected commands: the
    // control command is selected meanwhile, beside what else is.
    void CommentControlCommand(const QString& Text) {
        auto* control = dynamic_cast<TControlManager*>(Harness.Program().MediaManager()->ControlManager());
        ASSERT_NE(control, nullptr);
        const bool multi = Commands->MultiSelect;
        Commands->MultiSelect = true;
        Clip(40)->SetSelected(true);
        control->SetCommentAtPos(2 * Second + Second / 2, Text);
        Clip(40)->SetSelected(false);
        Commands->MultiSelect = multi;
        ASSERT_EQ(Clip(40)->GetComment(), Text);
    }
    // The menu entry of Name once the window's update pass has it enabled.
    QAction* Enabled(const char* Name) {
        QAction* a = Entry(Name);
        EXPECT_NE(a, nullptr) << Name;
        EXPECT_TRUE(a && TProgramHarness::RunUntil([&] { return a->isEnabled(); }, 5000)) << Name << " stays disabled";
        return a;
    }

    QString Folder, Project;
    TCommandListmanager* Commands = nullptr;
    TWaveSpurControl* Track = nullptr;
};

// The editor of the first clip gets a comment typed in two goes; between
// them the control manager comments the control command, as a remote
// command does. Cancel takes the clip's comment back and leaves the
// control command's.
TEST_F(TProgramUndoTest, CancelInAnEditorTakesBackOnlyItsOwnSteps) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("editorcancel")));
    // A double-click on the first clip, the mouse having come to it.
    const QPoint at(Track->PositionToPixel(Second / 2, false), Track->height() / 2);
    QTest::mouseMove(Track, at);
    TProgramHarness::RunUntil([] { return false; }, 200);
    QTest::mouseDClick(Track, Qt::LeftButton, Qt::NoModifier, at);
    TForm_WaveReferenceCommandEditor* editor = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (editor = OpenWindow<TForm_WaveReferenceCommandEditor>()) != nullptr; }, 10000))
        << "no clip editor opened";
    ASSERT_EQ(editor->Command(), Clip(31));
    auto type = [&](const QString& Text, const QString& Comment) {
        editor->PageControl_Editor->setCurrentWidget(editor->TabSheet_Basics);
        editor->activateWindow();
        editor->Edit_Comment->setFocus();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_Comment->hasFocus(); }, 5000));
        editor->Edit_Comment->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->Edit_Comment, Text);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Clip(31)->GetComment() == Comment; }, 5000))
            << "the comment did not reach the clip: " << Clip(31)->GetComment().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral("first"), QStringLiteral("first")));

    // Meanwhile, beside the editor: the control command gets a comment.
    ASSERT_NO_FATAL_FAILURE(CommentControlCommand(QStringLiteral("cue note")));
    ASSERT_NO_FATAL_FAILURE(type(QStringLiteral(" and more"), QStringLiteral("first and more")));

    editor->scButton_Cancel->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !OpenWindow<TForm_WaveReferenceCommandEditor>(); }, 5000));
    EXPECT_EQ(Clip(31)->GetComment(), QString()) << "the editor's comment stayed";
    EXPECT_EQ(Clip(40)->GetComment(), QStringLiteral("cue note")) << "the change beside the editor was taken back";

    const TSavedProject saved = SaveFromMenu();
    const QStringList first = SavedCommand(saved, 31);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.filter(QStringLiteral("Comment=")).isEmpty()) << first.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(SavedCommand(saved, 40).contains(QStringLiteral("Comment=cue note")))
        << SavedCommand(saved, 40).join(QLatin1Char(' ')).toStdString();

    // The Cancel is a step of its own: undone, the editor's comment is back
    // and the other stays.
    Enabled("Action_Edit_Undo")->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Clip(31)->GetComment() == QLatin1String("first and more"); },
                                          5000))
        << Clip(31)->GetComment().toStdString();
    EXPECT_EQ(Clip(40)->GetComment(), QStringLiteral("cue note"));
}

// Ctrl+Z (and Ctrl+Shift+Z) pressed at once after "Lock: Playback only",
// before the window's update pass disables the entries: refused, said in
// the status bar and the hint window as other refused edits are, and the
// project stays as it was.
TEST_F(TProgramUndoTest, UndoAndRedoRefuseWhileLocked) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("undolock")));
    // One edit to undo and, once undone, one to redo: a comment.
    ASSERT_NO_FATAL_FAILURE(CommentControlCommand(QStringLiteral("cue note")));
    Enabled("Action_Edit_Undo")->trigger();
    ASSERT_EQ(Clip(40)->GetComment(), QString());
    ASSERT_NE(Enabled("Action_Edit_Redo"), nullptr);

    struct TCase {
        const char* What;
        QKeySequence Key;
        const char* Comment; // as the project stands when the key comes
    };
    for (const TCase& k : {TCase{"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), ""},
                           TCase{"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "cue note"}}) {
        SCOPED_TRACE(k.What);
        const QString comment = QString::fromLatin1(k.Comment);
        if (!comment.isEmpty()) {
            Enabled("Action_EditMode_UnLock")->trigger();
            Enabled("Action_Edit_Redo")->trigger();
            ASSERT_EQ(Clip(40)->GetComment(), comment);
        }
        QAction* entry = Enabled(k.What == std::string_view("Undo") ? "Action_Edit_Undo" : "Action_Edit_Redo");
        Main->activateWindow();
        QApplication::setActiveWindow(Main);
        // Locked, and the key in the same turn of the event loop: the
        // entry is still enabled.
        Enabled("Action_EditMode_Lock")->trigger();
        ASSERT_EQ(Timeline()->SpurBearbeitungsModus(), SBM_Locked);
        ASSERT_TRUE(entry->isEnabled());
        QTest::keySequence(Main->windowHandle(), k.Key);
        EXPECT_EQ(Clip(40)->GetComment(), comment) << "the locked project changed";
        const QString said = QString::fromLatin1(k.What) + QStringLiteral(" refused: the project is locked");
        EXPECT_TRUE(Main->StatusPanel_Hint()->text().contains(said))
            << "status bar: " << Main->StatusPanel_Hint()->text().toStdString();
        ASSERT_NE(Main->HintWindow(), nullptr);
        EXPECT_TRUE(Main->HintWindow()->NextHintText().contains(said) ||
                    Main->HintWindow()->ActualHintText().contains(said))
            << "hint window: " << Main->HintWindow()->NextHintText().toStdString();
        const TSavedProject saved = SaveFromMenu();
        EXPECT_EQ(SavedCommand(saved, 40).filter(QStringLiteral("Comment=")),
                  comment.isEmpty() ? QStringList() : QStringList{QStringLiteral("Comment=") + comment});
    }
}

} // namespace programundo
} // namespace marlith
