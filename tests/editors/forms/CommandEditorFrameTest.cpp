// The command editor frame over a real project: opening one editor at a
// time, the basic page shown and written back through its fields, undo steps
// of an opening (and Cancel undoing all of them), several selected commands
// changed together, and the editor closing when its command goes.

#include "ProjektFakes.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/Undo_Manager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Times are whole numbers of 100 ns, so ten million make a second: "00:00:03.500" is 35 * Second /
// 10 = 35,000,000.
constexpr int64_t Second = 10000000;

// Gives each test a fresh project with three commands of 2 s each, starting at 0, 10 and 20 s, and
// an editor that is not open yet. An undo may put other command objects in place, so after Cancel
// the tests fetch commands again by their GUID or through the form's Command().
class CommandEditorFrameTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Edit.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TCustomCommandEditor>();
        for (int i = 0; i < 3; ++i)
            C[i] = AddCommand(i * 10 * Second, 2 * Second);
        M->UpdateLists(false, true);
    }
    void TearDown() override {
        // A test may end with its window still open on a command, so the editor goes before the
        // project that holds the command, and both go before the base class cleans up.
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    TCustomCommand* AddCommand(int64_t Start, int64_t Dauer) {
        auto* c = NewCommand<TFakeControlCommand>(M);
        // The window titles checked below contain this address.
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    // Returns null when Execute made no form, as happens while another editor is open; callers
    // check this before using the result.
    TForm_CustomCommandEditor* Open(TCustomCommand* Command) {
        Editor->Execute(Command);
        TForm_CustomCommandEditor* f = Editor->EditorForm;
        if (f) {
            f->Alles_Anzeigen();
            f->activateWindow();
            QApplication::processEvents();
            // A field gets the keyboard focus only in the active window, and the tests rely on
            // focused fields. Waits up to 500 ms; a failure is recorded but the form is still
            // returned, so the test runs on.
            if (!f->isActiveWindow() && !QTest::qWaitForWindowActive(f, 500))
                ADD_FAILURE() << "the editor window did not become active";
        }
        return f;
    }
    // Types Text into a field as the operator does: focus, text, Enter.
    static void Type(QLineEdit* Field, const QString& Text) {
        Field->setFocus();
        // setText emits textChanged but not textEdited. Callers look at the command right
        // afterwards without running the event loop, so the value has to reach the command within
        // this call.
        Field->setText(Text);
    }
    // The newest step comes first, so value(0) is the edit just made. With no steps value(0) is an
    // empty string, which fails the comparison instead of crashing. Captions are trimmed so that
    // endsWith is not upset by trailing blanks.
    QStringList UndoTexts() {
        QStringList texts;
        for (const TUndoMenuItem& item : Undo->UndoMenuItems())
            texts << item.Caption.trimmed();
        return texts;
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TCustomCommandEditor> Editor;
    TCustomCommand* C[3] = {};
};

} // namespace

TEST_F(CommandEditorFrameTest, ShowsTheCommandAndWritesEachFieldBack) {
    C[1]->SetComment(QStringLiteral("old"));
    // The middle command starts at 10 s, so start (10), duration (2) and end (12) all differ and a
    // mixed-up field would show.
    TForm_CustomCommandEditor* f = Open(C[1]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit [%1 #1 at address 0]").arg(C[1]->CommandName()));
    EXPECT_EQ(f->Edit_StartZeit->text(), TForm_CustomCommandEditor::PositionToStr(10 * Second));
    EXPECT_EQ(f->Edit_Dauer->text(), TForm_CustomCommandEditor::PositionToStr(2 * Second));
    EXPECT_EQ(f->MouseUpDownEdit_Endposition->text(), TForm_CustomCommandEditor::PositionToStr(12 * Second));
    EXPECT_EQ(f->Edit_Comment->toPlainText(), QStringLiteral("old"));
    EXPECT_EQ(f->Edit_CommandInfos->text(), QStringLiteral("GUID=%1").arg(C[1]->CommandGUID()));

    // The rows build on each other: Start and Dauer are the command's whole state after the row,
    // not just the edited value. A null UndoText means that no undo step may appear.
    struct {
        const char* Name;
        QLineEdit* Field;
        const char* Text;
        int64_t Start, Dauer;
        const char* UndoText;
    } const cases[] = {
        {"position", f->Edit_StartZeit, "00:00:11.000", 11 * Second, 2 * Second, "Position["},
        {"duration", f->Edit_Dauer, "00:00:03.500", 11 * Second, 35 * Second / 10, "Duration["},
        {"end position", f->MouseUpDownEdit_Endposition, "00:00:15.000", 11 * Second, 4 * Second, "Duration["},
        // A text without any digit reads as no value: nothing changes.
        {"no digits", f->Edit_Dauer, "abc", 11 * Second, 4 * Second, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Read before UndoRedo_DoneAction, so the count covers that call as well as the edit. The
        // row without digits shows that the call alone adds nothing.
        const int32_t steps = Undo->UndoCount();
        f->UndoRedo_DoneAction(); // a new control: a new undo step
        Type(c.Field, QLatin1String(c.Text));
        EXPECT_EQ(C[1]->StartZeit(), c.Start);
        EXPECT_EQ(C[1]->Dauer(), c.Dauer);
        if (c.UndoText) {
            EXPECT_EQ(Undo->UndoCount(), steps + 2);
            EXPECT_TRUE(UndoTexts().value(0).contains(f->windowTitle() + QStringLiteral(": ") + c.UndoText))
                << UndoTexts().value(0).toStdString();
        } else {
            EXPECT_EQ(Undo->UndoCount(), steps);
        }
    }
    // The comment goes over in the next pass (the auto-update tick).
    f->Edit_Comment->setFocus();
    f->Edit_Comment->setPlainText(QStringLiteral("new one"));
    // Called directly, so the test need not wait for the timer.
    f->Timer_UpdateValuesTimer();
    EXPECT_EQ(C[1]->Comment(), QStringLiteral("new one"));
}

// Ten characters appear whole; eleven are cut to the first seven plus three dots, which makes ten
// again.
TEST_F(CommandEditorFrameTest, CommentsAreCutInTheUndoTextAfterTenCharacters) {
    TForm_CustomCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    struct {
        const char* Comment;
        const char* Shown;
    } const cases[] = {{"0123456789", "Comment[0123456789]"}, {"0123456789A", "Comment[0123456...]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Comment);
        // Ends the previous step, so the second comment gets an undo text of its own at the top of
        // the list.
        f->UndoRedo_DoneAction();
        f->Edit_Comment->setFocus();
        f->Edit_Comment->setPlainText(QLatin1String(c.Comment));
        f->UpdateToProject();
        EXPECT_TRUE(UndoTexts().value(0).endsWith(QLatin1String(c.Shown))) << UndoTexts().value(0).toStdString();
    }
}

TEST_F(CommandEditorFrameTest, AnEditUndoesAndRedoesAndTheEditorFollows) {
    TForm_CustomCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    f->UndoRedo_DoneAction();
    Type(f->Edit_StartZeit, QStringLiteral("00:00:05.000"));
    ASSERT_EQ(C[0]->StartZeit(), 5 * Second);

    // The fields still show 5 s while the undo sets the command back to 0. Writing back is held
    // off meanwhile, so that the old field value does not overwrite the restored one.
    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Undo(1, true));
    f->SetDisableUpdateToProject(false);
    // The undo step restored the commands; the editor reloaded its command.
    TCustomCommand* edited = f->Command();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->StartZeit(), 0);
    // The form keeps its own copy of the start, so both the command and the form are checked.
    EXPECT_EQ(f->StartZeit, 0);
    EXPECT_TRUE(CommandEditor_IsOpen());

    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Redo(1));
    f->SetDisableUpdateToProject(false);
    ASSERT_NE(f->Command(), nullptr);
    EXPECT_EQ(f->Command()->StartZeit(), 5 * Second);
    EXPECT_EQ(f->StartZeit, 5 * Second);
}

// The opening collects three steps: start 1 s, start 2 s, duration 4 s. Undoing only the last
// would leave the start at 2 s, so the checks for 0 and 2 s prove that all were taken back.
TEST_F(CommandEditorFrameTest, CancelUndoesEveryStepOfTheOpeningAndOkKeepsThem) {
    TForm_CustomCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    for (const char* text : {"00:00:01.000", "00:00:02.000"}) {
        f->UndoRedo_DoneAction();
        Type(f->Edit_StartZeit, QLatin1String(text));
    }
    f->UndoRedo_DoneAction();
    Type(f->Edit_Dauer, QStringLiteral("00:00:04.000"));
    ASSERT_EQ(C[0]->StartZeit(), 2 * Second);
    f->Button_CancelClick();
    EXPECT_FALSE(CommandEditor_IsOpen());
    EXPECT_FALSE(f->isVisible());
    TCustomCommand* c = M->CommandByGUID(C[0]->CommandGUID());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->StartZeit(), 0);
    EXPECT_EQ(c->Dauer(), 2 * Second);

    // Reopened: OK keeps the edit, also a value still in the focused field.
    f = Open(c);
    ASSERT_TRUE(CommandEditor_IsOpen());
    f->UndoRedo_DoneAction();
    Type(f->Edit_StartZeit, QStringLiteral("00:00:03.000"));
    EXPECT_EQ(f->Command()->StartZeit(), 3 * Second);
    f->Button_OKClick();
    EXPECT_FALSE(CommandEditor_IsOpen());
    EXPECT_EQ(M->CommandByGUID(c->CommandGUID())->StartZeit(), 3 * Second);
}

TEST_F(CommandEditorFrameTest, OneEditorAtATimeAndClosingTheWindowIsCancel) {
    TForm_CustomCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    TCustomCommandEditor other;
    // Refused while the first editor is open: no form is made and the first keeps its command.
    other.Execute(C[1]);
    EXPECT_EQ(other.EditorForm, nullptr);
    EXPECT_EQ(f->Command(), C[0]);

    f->UndoRedo_DoneAction();
    Type(f->Edit_StartZeit, QStringLiteral("00:00:01.000"));
    f->close();
    EXPECT_FALSE(CommandEditor_IsOpen());
    EXPECT_EQ(M->CommandByGUID(C[0]->CommandGUID())->StartZeit(), 0);

    // The same object that was refused before can open now that the first window is closed.
    other.Execute(M->CommandByGUID(C[1]->CommandGUID()));
    ASSERT_NE(other.EditorForm, nullptr);
    EXPECT_TRUE(other.EditorForm->isVisible());
    // Returns true when it closed an editor and false when none was open.
    EXPECT_TRUE(CommandEditor_CloseOpen());
    EXPECT_FALSE(CommandEditor_IsOpen());
    EXPECT_FALSE(CommandEditor_CloseOpen());
}

TEST_F(CommandEditorFrameTest, SeveralSelectedCommandsChangeTogetherWhenTheirBoxIsTicked) {
    M->UnSelectAll();
    M->MultiSelect = true;
    for (TCustomCommand* c : C)
        c->SetSelected(true);
    M->MultiSelect = false;
    M->UpdateLists(false, true);
    TForm_CustomCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);

    // Without the box only the edited command changes.
    f->UndoRedo_DoneAction();
    // The durations 2, 3 and 5 s all differ, so no later check can pass on a value left from an
    // earlier step.
    Type(f->Edit_Dauer, QStringLiteral("00:00:03.000"));
    EXPECT_EQ(C[0]->Dauer(), 3 * Second);
    EXPECT_EQ(C[1]->Dauer(), 2 * Second);
    EXPECT_EQ(C[2]->Dauer(), 2 * Second);

    f->CheckBox_Selected_Duration->setChecked(true);
    f->UndoRedo_DoneAction();
    Type(f->Edit_Dauer, QStringLiteral("00:00:05.000"));
    for (TCustomCommand* c : C)
        EXPECT_EQ(c->Dauer(), 5 * Second);
    // The position box is not ticked: the others keep their place.
    EXPECT_EQ(C[1]->StartZeit(), 10 * Second);
    const QStringList texts = UndoTexts();
    EXPECT_TRUE(texts.value(0).endsWith(QStringLiteral(" [+selected]"))) << texts.value(0).toStdString();

    // Loading another command unticks every apply-to-selected box.
    f->Button_Select_NextClick();
    EXPECT_EQ(f->Command(), C[1]);
    EXPECT_FALSE(f->CheckBox_Selected_Duration->isChecked());
}

TEST_F(CommandEditorFrameTest, TheEditorClosesWhenItsCommandIsGone) {
    TForm_CustomCommandEditor* f = Open(C[2]);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->scButton_Goto_Next->isEnabled());
    EXPECT_TRUE(f->scButton_Goto_Prev->isEnabled());
    // Calls the handler directly, past the disabled button: with no command after the last one,
    // the editor closes.
    f->Button_Select_NextClick();
    EXPECT_FALSE(CommandEditor_IsOpen());
    EXPECT_FALSE(f->isVisible());

    f = Open(C[1]);
    ASSERT_TRUE(CommandEditor_IsOpen());
    // Here a previous command exists, so the window stays open and moves to it, title included.
    f->Button_Select_PrevClick();
    EXPECT_EQ(f->Command(), C[0]);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit [%1 #0 at address 0]").arg(C[0]->CommandName()));
    // Deleting commands closes the open editor (the model calls the hook).
    M->UnSelectAll();
    C[0]->SetSelected(true);
    M->DeleteAllSelected(false, true);
    CommandEditor_CloseOpen();
    EXPECT_FALSE(CommandEditor_IsOpen());
}
