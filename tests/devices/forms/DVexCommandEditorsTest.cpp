// The D-VEX command editors over a real project: what each page shows of its
// command, the limits of the window's values, and what is written back with
// which undo text; the RS-232 data grid's three forms of a byte.

#include "ProjektFakes.h"
#include "devices/forms/DVex_CommandEditors.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// Positions and durations count in units of 100 ns, so this is one second.
constexpr int64_t Second = 10000000;

// A test builds a command with New, shows it with Open, changes the form inside Edit and then
// looks at the command and at LastUndoText.
class DVexCommandEditorsTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The command classes are registered before the project is made and before New creates
        // commands of these classes.
        RegisterCommandClasses();
        RegisterDVEXCommandClasses();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/DVex.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
    }
    void TearDown() override {
        // The editor is closed before it is destroyed, and both happen while the project that owns
        // the edited command is still there. Editor is null when a test opened none.
        if (Editor)
            Editor->CloseEditor();
        Editor.reset();
        Projekt.reset();
        TProjektTest::TearDown();
    }
    template <class T> T* New(int64_t Start, int64_t Dauer) {
        T* c = NewCommand<T>(M);
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    template <class F> F* Open(std::unique_ptr<TCustomCommandEditor> E, TCustomCommand* C) {
        // A command just made by New is not in the lists yet, so they are updated before the
        // editor looks at it.
        M->UpdateLists(false, true);
        Editor = std::move(E);
        Editor->Execute(C);
        // The form exists after Execute. If it is of another type than F the result is null, which
        // the tests check before using it.
        auto* f = dynamic_cast<F*>(Editor->EditorForm);
        // The idle pass shows the values.
        if (f)
            f->IdleAction(0);
        return f;
    }
    void Edit(TForm_CustomCommandEditor* F, const std::function<void()>& Change) {
        // Change works on the form alone. Its values reach the command in UpdateToProject, so
        // checks on the command belong after Edit.
        F->UndoRedo_DoneAction();
        Change();
        F->UpdateToProject();
    }
    QString LastUndoText() {
        // The first menu item is the newest step. With no steps the text is empty, so a missing
        // undo step fails the comparison instead of crashing.
        const auto items = Undo->UndoMenuItems();
        return items.empty() ? QString() : items.front().Caption.trimmed();
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
    std::unique_ptr<TCustomCommandEditor> Editor;
};

class TFadeEditor : public TDVEXFadeCommandEditor {};
class TFlashEditor : public TDVEXFlashCommandEditor {};
class TTransportEditor : public TDVEXTransportCommandEditor {};
class TRS232Editor : public TDVEXRS232CommandEditor {};
class TIREditor : public TDVEXIRCommandEditor {};

} // namespace

TEST_F(DVexCommandEditorsTest, TheFadePageClampsTheBrightnessAndWritesItBack) {
    auto* c = New<TDVEXLampCommand>(0, Second);
    c->SetEndHelligkeit(30);
    auto* f = Open<TForm_DVEXFadeCommandEditor>(std::make_unique<TFadeEditor>(), c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Edit_Brightness->text(), QStringLiteral("30%"));
    // The value is put into the form directly, past the edit box. The limit therefore has to be
    // applied when the values are shown: 120 becomes 100%.
    f->EndHelligkeit = 120;
    f->Alles_Anzeigen();
    EXPECT_EQ(f->Edit_Brightness->text(), QStringLiteral("100%"));

    Edit(f, [f] {
        f->Edit_Brightness->setText(QStringLiteral("55 %"));
        // No focus moves in the test, so the exit handler that reads the text is called by hand.
        // It accepts the blank before the percent sign.
        f->Edit_BrightnessExit();
    });
    EXPECT_EQ(c->EndHelligkeit(), 55);
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral("Brightness[55]"))) << LastUndoText().toStdString();

    // A curve that is no file is not taken.
    f->Edit_Curve->setText(QStringLiteral("/no/such/curve.crv"));
    f->Edit_CurveExit();
    EXPECT_EQ(f->Edit_Curve->text(), QString());
}

TEST_F(DVexCommandEditorsTest, TheFlashPageShowsItsTimesWithinTheDuration) {
    auto* c = New<TDVEXFlashCommand>(0, 2 * Second);
    c->SetPeriod(Second / 2);
    auto* f = Open<TForm_DVEXFlashCommandEditor>(std::make_unique<TFlashEditor>(), c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Period, Second / 2);
    // A period of 5 s cannot fit into a command of 2 s. Showing the values cuts the field itself
    // to 2 s, not just its text.
    f->Period = 5 * Second;
    f->Alles_Anzeigen();
    EXPECT_EQ(f->Period, 2 * Second);
    EXPECT_EQ(f->Edit_Period->text(), TForm_CustomCommandEditor::PositionToStr(2 * Second));

    // One second lies within the duration of 2 s, so it arrives in the command unchanged.
    Edit(f, [f] { f->Period = Second; });
    EXPECT_EQ(c->PossiblePeriod(), Second);
    EXPECT_TRUE(LastUndoText().contains(QStringLiteral("Period["))) << LastUndoText().toStdString();
}

TEST_F(DVexCommandEditorsTest, ANewTrayTransportStaysAbsolute) {
    auto* c = New<TDVEXTransportCommand>(0, Second);
    // Slide number 255 marks the change to a new tray. The form then checks that button and locks
    // the slide number, the steps and the duration, as none of them applies.
    c->SetDirectReadWrite_SlideNr(255);
    auto* f = Open<TForm_DVEXTransportCommandEditor>(std::make_unique<TTransportEditor>(), c);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Button_NewTray->isChecked());
    EXPECT_FALSE(f->SpinEdit_SlideNr->isEnabled());
    EXPECT_FALSE(f->SpinEdit_SlideSteps->isEnabled());
    EXPECT_FALSE(f->Edit_Dauer->isEnabled()) << "the device gives the duration";

    // A new tray has no relative form, so the flag set here must be dropped on the way to the
    // command.
    Edit(f, [f] { f->IsRelativeTransport = true; });
    EXPECT_FALSE(c->IsRelativeTransport());

    Edit(f, [f] {
        // This click leaves the new tray mode. It comes first, so that the slide number typed next
        // counts.
        f->Button_AbsoluteClick();
        f->SpinEdit_SlideNr->setValue(12);
        f->SpinEdit_SlideNrExit();
    });
    EXPECT_EQ(c->SlideNr(), 12);
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral("SlideNr[12]"))) << LastUndoText().toStdString();
}

TEST_F(DVexCommandEditorsTest, TheRS232GridKeepsItsThreeFormsOfEachByteInStep) {
    auto* c = New<TDVEXRS232Command>(0, 0);
    auto* f = Open<TForm_DVEXRS232CommandEditor>(std::make_unique<TRS232Editor>(), c);
    ASSERT_NE(f, nullptr);
    QTableWidget* g = f->StringGrid_RS2332Data;
    // A table cell that was never filled has no item, and this reads it as empty text.
    const auto cell = [g](int Row, int Column) { return g->item(Row, Column) ? g->item(Row, Column)->text() : QString(); };
    struct Case {
        int Row;
        const char* Typed;
        const char* Str;
        const char* Int;
        const char* Hex;
    } cases[] = {
        {TForm_DVEXRS232CommandEditor::rowStr, "A", "A", "65", "41"},
        {TForm_DVEXRS232CommandEditor::rowInt, "300", "\xC3\xBF", "255", "FF"},
        {TForm_DVEXRS232CommandEditor::rowHex, "zz", "", "0", "0"},
        {TForm_DVEXRS232CommandEditor::rowStr, "Bc", "B", "66", "42"},
    };
    // The cases overwrite the same column one after another. "A" is 65 or hex 41; 300 is cut to
    // 255, hex FF, whose character takes two bytes in UTF-8; "zz" is no hex number and gives 0; of
    // "Bc" the first character stays, 66.
    for (const Case& k : cases) {
        f->StringGrid_RS2332DataSetEditText(k.Row, 1, QString::fromUtf8(k.Typed));
        // The text form of a zero byte is left unchecked, while its number and hex forms are still
        // compared.
        if (k.Row != TForm_DVEXRS232CommandEditor::rowHex || QByteArray(k.Typed) != "zz") {
            EXPECT_EQ(cell(1, 1), QString::fromUtf8(k.Str)) << k.Typed;
        }
        EXPECT_EQ(cell(2, 1), QString::fromLatin1(k.Int)) << k.Typed;
        EXPECT_EQ(cell(3, 1), QString::fromLatin1(k.Hex)) << k.Typed;
    }
    EXPECT_EQ(g->columnCount(), 3) << "typing into the last column adds one";

    // Column n holds byte n - 1. Column 1 still has 66 from the last case and column 2 gets 7,
    // which makes the data 66, 7.
    Edit(f, [f] { f->StringGrid_RS2332DataSetEditText(TForm_DVEXRS232CommandEditor::rowInt, 2, QStringLiteral("7")); });
    EXPECT_EQ(c->RS232Data, (TDynByteArray{66, 7}));
    // The duration of this command is not free but follows from its data, so it must be worked out
    // again after the change.
    EXPECT_EQ(c->Dauer(), c->CalcDauer());

    // This is 40 bytes of value 1, more than the grid has columns for. The column count stops at
    // its limit.
    TDynByteArray many(40, 1);
    f->SetUpGrid(many);
    EXPECT_EQ(g->columnCount(), TForm_DVEXRS232CommandEditor::MaxColumns);
}

TEST_F(DVexCommandEditorsTest, TheIRPageListsSixtyFourCommands) {
    auto* c = New<TDVEXIRCommand>(0, 0);
    c->IR_Command_ID = 5;
    auto* f = Open<TForm_DVEXIRCommandEditor>(std::make_unique<TIREditor>(), c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ListBox_IR_Command_IDs->count(), 64);
    EXPECT_EQ(f->ListBox_IR_Command_IDs->item(63)->text(), QStringLiteral("63  ( ? )"));
    // Row and command number are the same, with rows from 0 to 63: number 5 marks row 5, and
    // choosing row 9 stores 9.
    EXPECT_EQ(f->ListBox_IR_Command_IDs->currentRow(), 5);
    Edit(f, [f] { f->ListBox_IR_Command_IDs->setCurrentRow(9); });
    EXPECT_EQ(c->IR_Command_ID, 9);
    EXPECT_TRUE(LastUndoText().endsWith(QStringLiteral("IR-Data[9]"))) << LastUndoText().toStdString();
}
