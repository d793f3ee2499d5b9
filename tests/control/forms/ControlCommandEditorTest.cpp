// The control marker's editor over a real project: every parameter shown,
// written back with its undo text, applied to all selected markers when its
// box is ticked, undone and redone; the fade-time step from -1, the goto
// memos following their action, and commands taken from the command menu.

#include "ProjektFakes.h"
#include "control/Control_Commands.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// One second in the unit of start time and duration, which makes a unit 100 ns. Marker 2 starts at
// 2 * 10 * 10000000 = 200000000, that is 20 s.
constexpr int64_t Second = 10000000;

// Each test gets a fresh project with three control markers and an editor that is not yet open. A
// test sets up the markers directly, opens one with Open, changes the form's controls through
// Edit, and then reads the marker and the undo list to see what arrived.
class ControlCommandEditorTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The real control marker takes the class ID the fakes bound.
        RegisterCommandClasses();
        // Registered before the project is made and the markers are created from it. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(RegisterCommandClass(TControlCommand::Class()));
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Markers.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        Editor = std::make_unique<TControlCommandEditor>();
        // Markers at 0, 10 and 20 s, each one second long, so they do not overlap at address 0.
        // Parameters not set here keep their defaults, which the tests rely on, such as -1 for the
        // stand time.
        for (int i = 0; i < 3; ++i) {
            auto* c = NewCommand<TControlCommand>(M);
            c->SetAddress(0);
            c->SetStartZeit(i * 10 * Second);
            c->SetDauer(Second);
            C[i] = c;
        }
        // Runs once all three have their times, so that the lists are up to date before a marker
        // is opened; the number in the editor's caption is the marker's place in its channel.
        M->UpdateLists(false, true);
    }
    // The editor goes before the project whose marker it may still be showing, and the base class
    // comes last. M, Undo and C are plain pointers and are not freed here.
    void TearDown() override {
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    // Opens the editor on one marker and fills the form before the test reads it. Returns null if
    // there is no form, so callers check the result before use. The cast is unchecked and relies
    // on this editor's form being of that type.
    TForm_ControlCommandEditor* Open(TControlCommand* Command) {
        Editor->Execute(Command);
        auto* f = static_cast<TForm_ControlCommandEditor*>(Editor->EditorForm);
        if (f)
            f->Alles_Anzeigen();
        return f;
    }
    // One edit of the operator: a new undo step and one update pass.
    void Edit(TForm_ControlCommandEditor* F, const std::function<void()>& Change) {
        // Must come before the change: it closes the previous step, so that two edits in a row do
        // not share one undo entry.
        F->UndoRedo_DoneAction();
        Change();
        F->UpdateToProject();
    }
    // The front item is the latest step. With nothing to undo the result is an empty string, which
    // makes the callers' endsWith checks fail instead of reading from an empty list.
    QString LastUndoText() {
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    // M and Undo are borrowed from Projekt and are valid only as long as it lives.
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TControlCommandEditor> Editor;
    TControlCommand* C[3] = {};
};

} // namespace

TEST_F(ControlCommandEditorTest, ShowsEachParameterAndWritesItBackWithItsUndoText) {
    // Set on the marker itself before the form opens, so the checks below test the way from
    // project to form only.
    C[1]->SetID(QStringLiteral("intro"));
    C[1]->SetAction_Vorwards(SSE_GotoIDAndStop);
    C[1]->SetGotoID_Vorwards(QStringLiteral("end"));
    C[1]->SetFreezeScreenTimeOutMS(1500);
    C[1]->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(4);
    TForm_ControlCommandEditor* f = Open(C[1]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit [Control-command #1 at address 0, Channel 0]"));
    EXPECT_EQ(f->Edit_ID->text(), QStringLiteral("intro"));
    EXPECT_EQ(f->ComboBox_Action_Vorwards->count(), ControlEventCount);
    EXPECT_EQ(f->ComboBox_Action_Vorwards->currentIndex(), int(SSE_GotoIDAndStop));
    EXPECT_EQ(f->scMemo_GotoID_Vorwards->toPlainText(), QStringLiteral("end"));
    EXPECT_EQ(f->SpinEdit_FreezeScreen_StandTime->value(), 1500);
    EXPECT_EQ(f->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address->text(), QStringLiteral("4"));
    EXPECT_EQ(f->ComboBox_FreezeScreen_Mode->itemText(2), QStringLiteral("Manually"));
    // The edited marker's channel changes its caption and its list.
    Edit(f, [f] { f->SpinEdit_ChannelNr->setValue(3); });
    // The number drops from #1 to #0 because the marker is now the only one in channel 3; in
    // channel 0 it was the second, counted from zero.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit [Control-command #0 at address 0, Channel 3]"));
    EXPECT_EQ(f->Command(), C[1]);

    TControlCommand* c = C[1];
    // The cases run in order on the same marker and build on each other. The letter-case case
    // leaves "INTRO" in the ID box without writing it; the colour case after it writes ID and
    // colour together, so the marker's ID then becomes "INTRO". Moving or removing a case can
    // change what later ones must expect.
    struct {
        const char* Name;
        // Change touches only the form's controls; Written looks at the marker after the update
        // pass.
        std::function<void()> Change;
        std::function<bool()> Written;
        // Holds the part after the caption. A long text is cut to seven characters and three dots,
        // so the 20 characters of the web client command appear as "page=1;...". Colours have
        // eight hex digits: 0x0000FF becomes $000000FF.
        QString UndoText; // empty: nothing is written
    } const cases[] = {
        {"channel", [f] { f->SpinEdit_ChannelNr->setValue(5); }, [c] { return c->ChannelNr() == 5; },
         QStringLiteral("Channel[5]")},
        {"ID only in letter case", [f] { f->Edit_ID->setText(QStringLiteral("INTRO")); },
         [c] { return c->ID() == QLatin1String("intro"); }, QString()},
        {"ID colour",
         [f] { f->Frame_KTR_ColorBox_ID_Color->SetSelectedColor(0x0000FF); },
         [c] { return c->IDColor() == 0x0000FFu && c->ID() == QLatin1String("INTRO"); },
         QStringLiteral("ID, Color[INTRO, $000000FF]")},
        {"web client command of 20 characters",
         [f] { f->scMemo_WebClientCommand->setPlainText(QStringLiteral("page=1;show=all;x=12")); },
         [c] { return c->WebClientCommand() == QLatin1String("page=1;show=all;x=12"); },
         QStringLiteral("WebClientCommand[page=1;...]")},
        {"forward action", [f] { f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_Pause); },
         [c] { return c->Action_Vorwards() == SSE_Pause; }, QStringLiteral("Action_Vorwards[1]")},
        {"backward goto", [f] { f->scMemo_GotoID_Backwards->setPlainText(QStringLiteral("start")); },
         [c] { return c->GotoID_Backwards() == QLatin1String("start"); }, QStringLiteral("GotoID_Backwards[start]")},
        {"stand time", [f] { f->SpinEdit_FreezeScreen_StandTime->setValue(2000); },
         [c] { return c->FreezeScreenTimeOutMS() == 2000; }, QStringLiteral("FreezeScreenTimeOut")},
        {"freeze mode", [f] { f->ComboBox_FreezeScreen_Mode->setCurrentIndex(cfmImmediate); },
         [c] { return c->FreezeScreenMode() == cfmImmediate; },
         QStringLiteral("FreezeScreenMode[") + FreezeScreenModeText(cfmImmediate) + QLatin1Char(']')},
        // An address that is no number is taken as -1.
        {"continue address without a number",
         [f] { f->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address->setText(QStringLiteral("x")); },
         [c] { return c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress() == -1; },
         QStringLiteral("OnContinue[settings]")},
        {"jump-away sync", [f] { f->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setChecked(true); },
         [c] { return c->OnGotoFrom_SyncToVideoEnd(); }, QStringLiteral("OnGotoFrom_SyncToVideoEnd[settings]")},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        const int32_t steps = Undo->UndoCount();
        // Read before the edit, because the undo text carries the caption from before the change.
        // The first case moves the marker from channel 3 to 5, and its text ends in "Channel 3]:
        // Channel[5]".
        const QString caption = f->windowTitle();
        Edit(f, t.Change);
        EXPECT_TRUE(t.Written());
        if (t.UndoText.isEmpty()) {
            // Starting a step in Edit adds nothing by itself; the count moves only when a value is
            // written.
            EXPECT_EQ(Undo->UndoCount(), steps);
        } else {
            // A written change raises UndoCount by two, not by one.
            EXPECT_EQ(Undo->UndoCount(), steps + 2);
            EXPECT_TRUE(LastUndoText().endsWith(caption + QStringLiteral(": ") + t.UndoText))
                << LastUndoText().toStdString();
        }
    }
}

TEST_F(ControlCommandEditorTest, TheStandTimeGoesToEverySelectedMarkerWithItsBoxTicked) {
    // Gives the third marker a value of its own, so the later check also covers overwriting a set
    // value and not just the default -1.
    C[2]->SetFreezeScreenTimeOutMS(3000);
    M->UnSelectAll();
    // Multiple selection is on only while the three markers are being selected. The selection
    // outlasts it, as the last edit of this test shows by reaching all of them.
    M->MultiSelect = true;
    for (TControlCommand* c : C)
        c->SetSelected(true);
    M->MultiSelect = false;
    M->UpdateLists(false, true);
    TForm_ControlCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    // The box is not ticked yet: although all three markers are selected, only the edited one
    // takes 1000 and the second stays at -1.
    Edit(f, [f] { f->SpinEdit_FreezeScreen_StandTime->setValue(1000); });
    EXPECT_EQ(C[0]->FreezeScreenTimeOutMS(), 1000);
    EXPECT_EQ(C[1]->FreezeScreenTimeOutMS(), -1);

    // Box and value change within one edit, so the same update pass sees both. The stand times
    // 1000, -1 and 3000 all become 2500.
    Edit(f, [f] {
        f->CheckBox_Selected_FreezeScreen_StandTime->setChecked(true);
        f->SpinEdit_FreezeScreen_StandTime->setValue(2500);
    });
    for (TControlCommand* c : C)
        EXPECT_EQ(c->FreezeScreenTimeOutMS(), 2500);
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral(" [+selected]"))) << LastUndoText().toStdString();
    // Other parameters stayed with the edited marker.
    EXPECT_EQ(C[1]->FreezeScreenFadeDurationMS(), -1);
}

TEST_F(ControlCommandEditorTest, AnEditUndoesAndRedoes) {
    TForm_ControlCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    Edit(f, [f] { f->scMemo_OnJumpHereExecuteCommand->setPlainText(QStringLiteral("PLAY")); });
    ASSERT_EQ(C[0]->OnJumpHereExecuteCommand(), QStringLiteral("PLAY"));
    // Writing back is held off while undo changes the project, so the text still in the memo
    // cannot overwrite the restored state. It is switched on again before the form is checked, and
    // redo is wrapped the same way.
    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Undo(1, true));
    f->SetDisableUpdateToProject(false);
    // Asks the form for its marker again instead of using C[0], so the check does not depend on
    // undo keeping the same object.
    auto* edited = static_cast<TControlCommand*>(f->Command());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->OnJumpHereExecuteCommand(), QString());
    EXPECT_EQ(f->scMemo_OnJumpHereExecuteCommand->toPlainText(), QString());
    f->SetDisableUpdateToProject(true);
    ASSERT_TRUE(Undo->Redo(1));
    f->SetDisableUpdateToProject(false);
    edited = static_cast<TControlCommand*>(f->Command());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->OnJumpHereExecuteCommand(), QStringLiteral("PLAY"));
}

TEST_F(ControlCommandEditorTest, FadeTimeStepGotoMemosAndTheCommandMenu) {
    TForm_ControlCommandEditor* f = Open(C[0]);
    ASSERT_NE(f, nullptr);
    // Stepping up from -1 gives 0, the next step 500.
    ASSERT_EQ(f->SpinEdit_FreezeScreen_FadeTime->value(), -1);
    // A plain step of 500 from -1 would give 499; the stop at 0 keeps the values after it on
    // multiples of 500.
    f->SpinEdit_FreezeScreen_FadeTime->stepUp();
    EXPECT_EQ(f->SpinEdit_FreezeScreen_FadeTime->value(), 0);
    f->SpinEdit_FreezeScreen_FadeTime->stepUp();
    EXPECT_EQ(f->SpinEdit_FreezeScreen_FadeTime->value(), 500);

    // The goto memo follows its action.
    struct {
        int Action;
        const char* Caption;
        // Whether the memo's text has the form's normal text colour. For an action that takes no
        // destination, such as SSE_Pause, it must differ.
        bool Readable;
    } const actions[] = {{SSE_Pause, "Destination ID", false},
                         {SSE_GotoIDAndStop, "Destination ID", true},
                         {SSE_ExecRemoteCommand, "Command(s)", true}};
    for (const auto& a : actions) {
        SCOPED_TRACE(a.Action);
        f->ComboBox_Action_Vorwards->setCurrentIndex(a.Action);
        // Called by hand after each choice, so that title and colours are read after a full
        // display pass.
        f->Alles_Anzeigen();
        EXPECT_EQ(f->GroupBox_GotoID_Vorwards->title(), QLatin1String(a.Caption));
        const QColor text = f->scMemo_GotoID_Vorwards->palette().color(QPalette::Text);
        // Compares both ways: equal colours when Readable is true, different ones when it is
        // false. The form's colour is taken from the active group by name, so the comparison does
        // not hang on whether the test window has the focus.
        EXPECT_EQ(text == f->palette().color(QPalette::Active, QPalette::WindowText), a.Readable);
    }

    // A command from the menu: alone in an empty memo, on a new line after
    // text; a double click asks only for "Execute command".
    int asked = 0;
    // Stands in for the command menu, so no menu waits for input, and counts how often a command
    // was asked for.
    f->ChooseRemoteCommand = [&asked] {
        ++asked;
        return QStringLiteral("PLAY");
    };
    QPlainTextEdit* memo = f->scMemo_GotoID_Vorwards;
    // The last round of the loop left the action at SSE_ExecRemoteCommand, the one for which a
    // double click asks. The click goes to the viewport, the part of a QPlainTextEdit that
    // receives mouse events.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("PLAY"));
    memo->setPlainText(QStringLiteral("STOP"));
    f->InsertRemoteCommandToEditText(memo);
    // toPlainText separates lines with a bare line feed, so the expected text is "STOP\nPLAY" once
    // the replacement is done.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("STOP\r\nPLAY").replace(QLatin1String("\r\n"), QLatin1String("\n")));
    f->ComboBox_Action_Vorwards->setCurrentIndex(SSE_GotoIDAndPause);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    // One request came from the first double click and one from the direct insert. The double
    // click under SSE_GotoIDAndPause added none.
    EXPECT_EQ(asked, 2);
}
