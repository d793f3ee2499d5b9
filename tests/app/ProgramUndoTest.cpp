// Undo in the program started in this process, worked as the operator works
// it: Cancel in a command editor takes back the editor's own steps and
// leaves what was done meanwhile on the timeline; undo and redo refuse while
// the project is locked, however soon after the lock the key comes. Judged
// from the saved project.

#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/Control_Commands.h"
#include "control/Control_Manager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/Datei_Stream.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "audio/forms/WaveReferenceCommandEditor_DLG.h"
#include "editor/forms/tools/Form_HintText.h"
#include "support/ProgramFixture.h"
#include "support/WavFile.h"
#include "support/XTestInput.h"

#include "ProgramSavedProject.h"

#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <map>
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
    // No command selected and none actual: an edit's step then holds every
    // command.
    void SelectNothing() {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        for (int32_t i = Commands->SelectedCommandsCount() - 1; i >= 0; --i)
            Commands->UnSelect(Commands->SelectedCommands(i));
        Commands->SetActualCommand(nullptr);
    }
    // The saved command of GUID (its lines), from the file saved from the
    // menu.
    TSavedProject SaveFromMenu() {
        return test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(),
                                         Project);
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

    // The editor of the first clip, opened by a double-click on the clip,
    // the mouse having come to it.
    void OpenFirstClipsEditor(TForm_WaveReferenceCommandEditor*& Editor) {
        const QPoint at(Track->PositionToPixel(Second / 2, false), Track->height() / 2);
        QTest::mouseMove(Track, at);
        TProgramHarness::RunFor(200);
        QTest::mouseDClick(Track, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return (Editor = OpenWindow<TForm_WaveReferenceCommandEditor>()) != nullptr; }, 10000))
            << "no clip editor opened";
        ASSERT_EQ(Editor->Command(), Clip(31));
    }
    // Text typed at the end of the editor's comment; the first clip's
    // comment is then Comment.
    void TypeComment(TForm_WaveReferenceCommandEditor* Editor, const QString& Text, const QString& Comment) {
        Editor->PageControl_Editor->setCurrentWidget(Editor->TabSheet_Basics);
        Editor->activateWindow();
        Editor->Edit_Comment->setFocus();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Editor->Edit_Comment->hasFocus(); }, 5000));
        Editor->Edit_Comment->moveCursor(QTextCursor::End);
        QTest::keyClicks(Editor->Edit_Comment, Text);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Clip(31)->GetComment() == Comment; }, 5000))
            << "the comment did not reach the clip: " << Clip(31)->GetComment().toStdString();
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
    TForm_WaveReferenceCommandEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFirstClipsEditor(editor));
    auto type = [&](const QString& Text, const QString& Comment) { TypeComment(editor, Text, Comment); };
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

// Between the editor's two goes the operator drags the third clip along
// the timeline with the mouse. Cancel takes the clip's comment back and
// leaves the third clip where the drag put it.
TEST_F(TProgramUndoTest, CancelInAnEditorLeavesAClipMovedOnTheTimelineMeanwhile) {
    test::TXDisplayInput X;
    if (!X.Usable())
        GTEST_SKIP() << "no X display with XTEST";
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("editorcancelmove")));
    TForm_WaveReferenceCommandEditor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFirstClipsEditor(editor));
    ASSERT_NO_FATAL_FAILURE(TypeComment(editor, QStringLiteral("first"), QStringLiteral("first")));

    // The third clip (6 s to 7 s) taken in its middle and dragged 2 s on,
    // the main window in front of the editor.
    Main->raise();
    Main->activateWindow();
    const int32_t y = Track->height() / 2;
    const QPoint from = Track->mapToGlobal(QPoint(Track->PositionToPixel(6 * Second + Second / 2, false), y));
    const QPoint to = Track->mapToGlobal(QPoint(Track->PositionToPixel(8 * Second + Second / 2, false), y));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return QApplication::widgetAt(from) == Track; }, 5000))
        << "the third clip is covered";
    const auto pointerTo = [&](const QPoint& At) {
        X.MoveTo(At.x(), At.y());
        return TProgramHarness::RunUntil([&] { return QCursor::pos() == At; }, 5000);
    };
    const size_t stepsBefore = Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size();
    // The track reads the held button as the application in front reads it.
    struct TActive {
        bool Was = ApplicationActive.exchange(true);
        ~TActive() { ApplicationActive.store(Was); }
    } active;
    ASSERT_TRUE(pointerTo(from));
    X.LeftButton(true);
    // A failure while the button is down lets it go.
    struct TRelease {
        test::TXDisplayInput& Input;
        bool Held = true;
        ~TRelease() {
            if (Held)
                Input.LeftButton(false);
        }
    } button{X};
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Track->GetMehrSpurModus() == msmMoveCommand; }, 5000))
        << "the press took the clip in mode " << int(Track->GetMehrSpurModus());
    // The track takes no moves in the first 200 ms after a press, and the
    // first move it takes holds where the pointer holds the clip; the clip
    // follows the moves after it. Each move is taken before the next comes
    // (moves in a row would be merged into one).
    TProgramHarness::RunFor(300);
    for (int step = 1; step <= 4; ++step) {
        const int64_t was = Clip(33)->StartZeit();
        const QPoint at = from + (to - from) * step / 4;
        ASSERT_TRUE(pointerTo(at));
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return Track->MausPosScreenBased == at &&
                       (step == 1 ? Track->CalcDeltaX_MausToAnkerOffset != INT64_MAX : Clip(33)->StartZeit() > was);
            },
            5000))
            << "the clip did not follow the pointer to step " << step;
    }
    X.LeftButton(false);
    button.Held = false;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Track->GetMehrSpurModus() == msmIdle &&
                   Main->ActiveProjekt()->UndoManager()->UndoMenuItems().size() > stepsBefore;
        },
        5000))
        << "the drag left no step";
    const int64_t moved = Clip(33)->StartZeit();
    ASSERT_GT(moved, 7 * Second) << "the drag did not move the third clip";

    ASSERT_NO_FATAL_FAILURE(TypeComment(editor, QStringLiteral(" and more"), QStringLiteral("first and more")));
    editor->scButton_Cancel->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !OpenWindow<TForm_WaveReferenceCommandEditor>(); }, 5000));
    EXPECT_EQ(Clip(31)->GetComment(), QString()) << "the editor's comment stayed";
    EXPECT_EQ(Clip(33)->StartZeit(), moved) << "the move on the timeline was taken back";

    const TSavedProject saved = SaveFromMenu();
    EXPECT_TRUE(SavedCommand(saved, 31).filter(QStringLiteral("Comment=")).isEmpty())
        << SavedCommand(saved, 31).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(SavedCommand(saved, 33).contains(QStringLiteral("StartTime=%1").arg(moved)))
        << SavedCommand(saved, 33).join(QLatin1Char(' ')).toStdString();
}

// Ctrl+Z (and Ctrl+Shift+Z) pressed at once after "Lock: Playback only",
// before the window's update pass disables the entries: refused, said in
// the status bar and the hint window as other refused edits are, and the
// project stays as it was.
// An edit of every clip at once (nothing selected: its two steps hold every
// command of the show), then a clip lengthened without a step of its own.
// Undo from the menu gives back every clip as before the edit, the one
// lengthened meanwhile too, and redo every clip as the edit left it; each of
// them restores only the second of the edit's steps, since it sets every
// command anew.
TEST_F(TProgramUndoTest, UndoAndRedoOfAnEditOfEveryClipGiveBackEveryClip) {
    ASSERT_NO_FATAL_FAILURE(OpenThreeClips(QStringLiteral("undoall")));
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    TUndo_Manager* steps = show->UndoManager();
    ASSERT_NE(steps, nullptr);
    const auto starts = [&] {
        std::vector<int64_t> s;
        for (int32_t guid : {31, 32, 33, 40})
            s.push_back(Clip(guid) ? Clip(guid)->RequestedStartZeit() : -1);
        return s;
    };
    const std::vector<int64_t> before = starts();
    const int64_t duration = Clip(33)->RequestedDauer();
    ASSERT_NO_FATAL_FAILURE(SelectNothing());
    steps->Merken(QStringLiteral("Shift all"), true, false, false);
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        for (int32_t guid : {31, 32, 33, 40})
            Clip(guid)->SetStartZeit(Clip(guid)->RequestedStartZeit() + Second);
    }
    steps->Merken(QStringLiteral("Shift all"), false, true, false);
    const std::vector<int64_t> after = starts();
    ASSERT_NE(after, before);
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        Clip(33)->SetDauer(duration + Second);
    }
    int restores = 0;
    const auto restore = steps->OnRestoreIt;
    steps->OnRestoreIt = [&](TUndo_Manager* Sender, TZRLFileStream& Datei, const QString& Info) {
        ++restores;
        return restore(Sender, Datei, Info);
    };
    Enabled("Action_Edit_Undo")->trigger();
    EXPECT_EQ(starts(), before);
    EXPECT_EQ(Clip(33)->RequestedDauer(), duration) << "the clip lengthened after the edit kept its length";
    EXPECT_EQ(restores, 1);
    Enabled("Action_Edit_Redo")->trigger();
    EXPECT_EQ(starts(), after);
    EXPECT_EQ(restores, 2);
    steps->OnRestoreIt = restore;
    const TSavedProject saved = SaveFromMenu();
    EXPECT_TRUE(SavedCommand(saved, 33).contains(QStringLiteral("StartTime=%1").arg(after[2])))
        << SavedCommand(saved, 33).join(QLatin1Char(' ')).toStdString();
}

// Volume points and control markers through an undo and redo of an edit of
// every command: each command that still holds its step record's values
// beside start and length takes the base fields only, and one changed
// after the step was recorded is read again, so every value comes back.
TEST_F(TProgramUndoTest, UndoAndRedoOfAnEditOfEveryPointAndMarkerGiveBackEachValue) {
    Folder = ShowFolder(QStringLiteral("undovalues"));
    Project = Folder + QStringLiteral("/Values.KTR_Project_Quovanta_Veldt");
    std::vector<QStringList> lines;
    for (int32_t k = 0; k < 6; ++k) {
        lines.push_back({QStringLiteral("Type=3"), QStringLiteral("CommandGUID=%1").arg(50 + k),
                         QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(k * Second),
                         QStringLiteral("VolumeL=%1").arg(100 * (k + 1)), QStringLiteral("VolumeR=%1").arg(50 * k),
                         QStringLiteral("Value_0=0.%1").arg(k + 1)});
        lines.push_back({QStringLiteral("Type=9"), QStringLiteral("CommandGUID=%1").arg(60 + k),
                         QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(k * Second + Second / 4),
                         QStringLiteral("ID=Cue %1").arg(k)});
    }
    OpenShow(Project, {{QStringLiteral("TWaveSpurControl"), 80}, {QStringLiteral("TControlSpurControl"), 50}}, lines,
             Commands);
    ASSERT_NE(Commands, nullptr);
    Track = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(Track, nullptr);
    TMehrSpurProjekt* show = Main->ActiveProjekt();
    ASSERT_NE(show, nullptr);
    TUndo_Manager* steps = show->UndoManager();
    ASSERT_NE(steps, nullptr);
    const auto point = [&](int32_t GUID) { return dynamic_cast<TWaveVolumeCommand*>(Clip(GUID)); };
    const auto marker = [&](int32_t GUID) { return dynamic_cast<TControlCommand*>(Clip(GUID)); };
    for (int32_t k = 0; k < 6; ++k) {
        ASSERT_NE(point(50 + k), nullptr) << k;
        ASSERT_NE(marker(60 + k), nullptr) << k;
    }
    const auto commandsOf = [](const TSavedProject& P) {
        std::map<QString, QStringList> byGUID;
        for (const QStringList& c : P.Commands)
            for (const QString& line : c)
                if (line.startsWith(QStringLiteral("CommandGUID=")))
                    byGUID[line] = c;
        return byGUID;
    };
    const auto original = commandsOf(SaveFromMenu());
    ASSERT_EQ(original.size(), 12u);
    ASSERT_NO_FATAL_FAILURE(SelectNothing());
    // Every command moves; some also change their own values.
    steps->Merken(QStringLiteral("Edit all"), true, false, false);
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        for (int32_t k = 0; k < 6; ++k) {
            point(50 + k)->SetStartZeit(point(50 + k)->RequestedStartZeit() + Second / 2);
            marker(60 + k)->SetStartZeit(marker(60 + k)->RequestedStartZeit() + Second / 2);
        }
        point(51)->SetVolumeL(1000);
        point(52)->SetValue(2, 0.95f);
        point(53)->SetValue_Tangent_Next(0, 0.25f);
        marker(61)->SetID(QStringLiteral("Moved cue"));
        marker(62)->SetOnContinue_WaitForReady(true);
        marker(63)->SetStretchToNext(true);
    }
    steps->Merken(QStringLiteral("Edit all"), false, true, false);
    const auto edited = commandsOf(SaveFromMenu());
    ASSERT_NE(edited, original);
    // Changed after the step was recorded: the undo reads these records
    // again.
    {
        TCommandListAccessGuard access(Commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        point(54)->SetVolumeR(7);
        marker(64)->SetID(QStringLiteral("Changed later"));
    }
    // The lines of each command that differ from those wanted.
    const auto difference = [](const std::map<QString, QStringList>& Want, const std::map<QString, QStringList>& Got) {
        QString text;
        for (const auto& [guid, want] : Want) {
            const auto it = Got.find(guid);
            if (it == Got.end()) {
                text += guid + QStringLiteral(" missing\n");
                continue;
            }
            for (qsizetype i = 0; i < std::max(want.size(), it->second.size()); ++i)
                if (want.value(i) != it->second.value(i))
                    text += guid + QStringLiteral(": ") + it->second.value(i) + QStringLiteral(" instead of ") +
                            want.value(i) + QLatin1Char('\n');
        }
        if (Got.size() != Want.size())
            text += QStringLiteral("%1 commands instead of %2").arg(Got.size()).arg(Want.size());
        return text.toStdString();
    };
    Enabled("Action_Edit_Undo")->trigger();
    EXPECT_EQ(difference(original, commandsOf(SaveFromMenu())), "");
    Enabled("Action_Edit_Redo")->trigger();
    EXPECT_EQ(difference(edited, commandsOf(SaveFromMenu())), "");
}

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
