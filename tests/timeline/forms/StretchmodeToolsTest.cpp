// The command scaler over a real timeline and command lists: opened by its
// edit mode, the ranges it starts with, the factor, the clamps, and what
// "Execute" does to the commands and the undo list.

#include "timeline/forms/StretchmodeTools.h"

#include "MehrSpurControlFixture.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QCheckBox>
#include <QPushButton>

namespace marlith::test {

using namespace mstest;

// Three selected commands on one track are scaled through the tool window that opens with the
// stretch mode. SetUp builds the timeline and the selection, Open switches the mode and returns
// the window, and the tests then work its fields and buttons directly. Source and destination
// ranges start out equal; the factor moves the destination end, and ScaleIt applies the result to
// the commands.
class TStretchmodeToolsTest : public TMehrSpurControlTest {
protected:
    static constexpr int64_t S = 10000000; // one second
    void SetUp() override {
        TMehrSpurControlTest::SetUp();
        ShowSheet();
        Control->AddTrack(-1, TestTrackClass(), false, false);
        QApplication::processEvents();
        // The commands lie at 10 to 12 s, 14 to 16 s and 18 to 20 s, so the selection spans 10 to
        // 20 s. The expected ranges in the tests are worked out from these numbers.
        Commands = {Add(10 * S, 2 * S), Add(14 * S, 2 * S), Add(18 * S, 2 * S)};
        // MultiSelect is on only while the three are selected, so that the selections add up, and
        // is put back before the tool is opened.
        Manager->MultiSelect = true;
        for (TTestPaintCommand* c : Commands)
            c->SetSelected(true);
        Manager->MultiSelect = false;
    }
    void TearDown() override {
        // The tool works on the control and its commands, so it is ended, and its pending events
        // are handled, before the base class takes those down.
        Stretcher().Finished();
        QApplication::processEvents();
        TMehrSpurControlTest::TearDown();
    }
    // Returns null when the mode change opened no tool, so callers check the result before they
    // use it.
    TForm_StretchmodeTools* Open() {
        Control->SetSpurBearbeitungsModus(SBM_StretchSelectedCommands);
        QApplication::processEvents();
        return Stretcher().Form_StretchmodeTools.data();
    }
    std::vector<TTestPaintCommand*> Commands;
};

TEST_F(TStretchmodeToolsTest, OpensOnTheSelectionAndTheFactorMovesTheDestinationEnd) {
    TForm_StretchmodeTools* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_StretchSelectedCommands);
    EXPECT_TRUE(Project.Steps.empty()) << "opening the tool records nothing";
    EXPECT_EQ(f->SourceLeft(), 10 * S);
    EXPECT_EQ(f->SourceRight(), 20 * S);
    EXPECT_EQ(f->DestLeft(), 10 * S);
    EXPECT_EQ(f->DestRight(), 20 * S);
    EXPECT_EQ(f->MouseUpDownEdit_Factor->GetText(), QStringLiteral("1"));
    EXPECT_EQ(Control->AreaStart(), 10 * S);
    EXPECT_EQ(Control->AreaStop(), 20 * S);

    f->MouseUpDownEdit_Factor->SetText(QStringLiteral("2"));
    // The exit handler is called directly in place of a focus change, and its result tells whether
    // the text was accepted. The left end stays fixed: 10 s + 2 * 10 s = 30 s.
    EXPECT_TRUE(f->MouseUpDownEdit_FactorExit());
    EXPECT_EQ(f->DestRight(), 30 * S);
    EXPECT_EQ(Control->AreaStop(), 30 * S) << "the area shows the destination";

    // Not a number: refused, the old factor shown, nothing moved.
    f->MouseUpDownEdit_Factor->SetText(QStringLiteral("two"));
    EXPECT_FALSE(f->MouseUpDownEdit_FactorExit());
    EXPECT_EQ(f->MouseUpDownEdit_Factor->GetText(), QStringLiteral("2"));
    EXPECT_EQ(f->DestRight(), 30 * S);
}

TEST_F(TStretchmodeToolsTest, ExecuteScalesAndRecordsOnePair) {
    TForm_StretchmodeTools* f = Open();
    ASSERT_NE(f, nullptr);
    f->MouseUpDownEdit_Factor->SetText(QStringLiteral("2"));
    ASSERT_TRUE(f->MouseUpDownEdit_FactorExit());
    f->ScaleIt();
    const QString caption = QStringLiteral("Scaler: Scaling 3 commands");
    ASSERT_EQ(Project.Steps.size(), 2u);
    EXPECT_EQ(Project.Steps[0], std::make_pair(caption, true));
    EXPECT_EQ(Project.Steps[1], std::make_pair(caption, false));
    // Distances from the left end at 10 s are doubled: 14 s becomes 10 + 2 * 4 = 18 s, and 18 s
    // becomes 10 + 2 * 8 = 26 s. The lengths double too, so the last command ends at 30 s.
    const int64_t starts[] = {10 * S, 18 * S, 26 * S};
    for (size_t i = 0; i < Commands.size(); ++i) {
        EXPECT_EQ(Commands[i]->StartZeit(), starts[i]) << i;
        EXPECT_EQ(Commands[i]->Dauer(), 4 * S) << i;
    }
    // The tool stays open with the ranges of the scaled commands.
    EXPECT_EQ(f->SourceRight(), 30 * S);
    EXPECT_EQ(f->DestRight(), 30 * S);

    // Exit closes the tool and returns to the normal mode.
    f->Button_Exit->click();
    QApplication::processEvents();
    EXPECT_EQ(Stretcher().Form_StretchmodeTools, nullptr);
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
}

TEST_F(TStretchmodeToolsTest, RangesKeepLeftBelowRight) {
    TForm_StretchmodeTools* f = Open();
    ASSERT_NE(f, nullptr);
    // An empty range is not accepted: the right end stops one unit above the left one.
    f->SetDestRight(f->DestLeft());
    EXPECT_EQ(f->DestRight(), 10 * S + 1);
    // 25 s would pass the source end at 20 s, so the left end stops one unit before it.
    f->SetSourceLeft(25 * S);
    EXPECT_EQ(f->SourceLeft(), 20 * S - 1);
}

TEST_F(TStretchmodeToolsTest, NoSelectionNoTool) {
    Manager->UnSelectAll();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
}

TEST_F(TStretchmodeToolsTest, StartOnlyIsKeptBetweenOpenings) {
    TForm_StretchmodeTools* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->CheckBox_StretchStartZeitOnly->isChecked());
    f->CheckBox_StretchStartZeitOnly->setChecked(true);
    f->ResetValues();
    // With only the starts scaled, the range runs from the first start to the last one, 10 s to 18
    // s, and the length of the last command no longer counts.
    EXPECT_EQ(f->SourceRight(), 18 * S) << "the last start, not the last end";
    Control->SetSpurBearbeitungsModus(SBM_Normal);
    QApplication::processEvents();
    EXPECT_EQ(Stretcher().Form_StretchmodeTools, nullptr);
    EXPECT_FALSE(Manager->Scaler_Active()) << "leaving the mode ends the scaling";
    // The old pointer is stale once the form has closed, so f is taken again from the new opening.
    f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->CheckBox_StretchStartZeitOnly->isChecked());
    // The setting outlives the form, so it is switched off again; otherwise later tests in the
    // same run would start with it on.
    f->CheckBox_StretchStartZeitOnly->setChecked(false);
}

} // namespace marlith::test
