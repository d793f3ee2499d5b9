// The multi-head preset editors, offscreen: the head editor's write-back
// and black-head clicks, the head list's frames, the heads-to-show dialog,
// the settings page's aspect ratios and the preset editor bound to a
// manager of its own.

#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "multihead/PresetTestSupport.h"
#include "multihead/forms/Frame_RenderMultihead_SelectHeadToShow_Editor.h"
#include "multihead/forms/RenderMultiheadHeadsToShow_DLG.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_HeadConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"
#include "multihead/forms/ZRL_Multihead_Editor_Frame.h"
#include "support/BoxRecorder.h"
#include "support/FileSizeLimit.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <functional>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace marlith::test {
namespace {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using THead = TZRL_SingleAdapterPresentationConfiguration;

// Shows W and gives Target the keyboard focus.
void Focus(QWidget* W, QWidget* Target) {
    // Keyboard focus only lands in an active window, so the window is shown and activated before
    // the target gets it. The editors under test take text from an edit that has the focus, which
    // makes this the first step of the typing tests. A failed assertion here ends only this
    // helper, not the calling test.
    W->show();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W));
    Target->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Target->hasFocus());
}

// Replaces the text of a focused edit by typing.
void Type(QLineEdit* Edit, const QString& Text) {
    // With everything selected, the first key replaces the old text. The keys arrive one at a
    // time, so a change handler also sees the texts in between: "0.3" passes through "0" and "0.".
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

// Fixture for the editors that work on one preset: a preset of three heads whose HeadID equals the
// index, 0 to 2. The preset is built on the fixture's manager but is not the manager's current
// one.
class HeadEditors : public TWithPresetManager<> {
protected:
    // Owned by the fixture. The frames get plain pointers to it or to its head records, and as
    // locals of a test they are gone before TearDown frees it.
    std::unique_ptr<TPreset> Preset;

    void SetUp() override {
        TWithPresetManager<>::SetUp();
        Preset = std::make_unique<TPreset>(Manager.get());
        Preset->SetAdaptersCount(3);
        Preset->SetAutomatic_SoftedgeMaskCalculation(false);
        // A head's ID is separate from its index in the preset, so it is set here explicitly; the
        // first test changes one to 3 to tell the two apart.
        for (int32_t i = 0; i < 3; ++i)
            Preset->GetAdapterConfig(i)->HeadID = i;
    }
    void TearDown() override {
        // The preset was built with the manager's pointer, so it goes before the base class takes
        // the manager down.
        Preset.reset();
        TWithPresetManager<>::TearDown();
    }
};

// Assigning a record fills in the warp and mask names that are empty and nothing else. The names
// are built from HeadID, not from the index: the head at index 0 with ID 3 gets "Warp H3" and
// "Mask H3_Left". A name that is already there, such as "Kept", stays.
TEST_F(HeadEditors, AssignmentOnlyFillsInTheDefaultNames) {
    THead* h = Preset->GetAdapterConfig(0);
    h->HeadID = 3;
    h->HeadDescription = QStringLiteral("Stage left");
    h->Offset_ViewZoom = {1.5f, 0.75f};
    h->Resulting_SoftedgeArea[vsaRight] = true;
    h->WarpName.clear();
    h->SoftedgeMaskWarpName = {};
    h->SoftedgeMaskWarpName[vsaTop] = QStringLiteral("Kept");
    // The snapshot is taken while the names are still empty, apart from the top one. The test ends
    // by putting the names back into that state, so a difference between the two strings can only
    // come from another field.
    const QString before = Preset->AdapterConfigToString(0);

    TFrame_Multihead_HeadPreset_Editor frame;
    frame.SetAssigned_SingleAdapterPresentationConfiguration(h);
    // The filled-in names do not count as an edit: neither flag is raised, so merely opening a
    // head does not mark it as changed.
    EXPECT_FALSE(frame.Changed());
    EXPECT_FALSE(frame.ChangedDynamic());
    EXPECT_EQ(QStringLiteral("Warp H3"), h->WarpName);
    EXPECT_EQ(QStringLiteral("Mask H3_Left"), h->SoftedgeMaskWarpName[vsaLeft]);
    EXPECT_EQ(QStringLiteral("Mask H3_Right"), h->SoftedgeMaskWarpName[vsaRight]);
    EXPECT_EQ(QStringLiteral("Kept"), h->SoftedgeMaskWarpName[vsaTop]);
    EXPECT_EQ(QStringLiteral("Mask H3_Bottom"), h->SoftedgeMaskWarpName[vsaBottom]);
    // Numbers are shown with three leading digits and five decimals, so 1.5 reads "001.50000".
    EXPECT_EQ(QStringLiteral("001.50000"), frame.NumericEdit(QStringLiteral("MouseUpDownEdit_Offset_ViewZoom_X"))->text());
    EXPECT_EQ(QStringLiteral("Stage left"), frame.Edit_HeadNameDescription->text());

    // Everything else of the record is as it was.
    h->WarpName.clear();
    // Clears all the mask names, including those just filled in; the top name is then set again,
    // as it was in the snapshot.
    h->SoftedgeMaskWarpName = {};
    h->SoftedgeMaskWarpName[vsaTop] = QStringLiteral("Kept");
    EXPECT_EQ(before, Preset->AdapterConfigToString(0));
}

// The edit shows overlap plus manual offset, while the record stores the offset alone. With an
// overlap of 0.25 and no offset it shows 0.25; typing 0.3 stores 0.3 - 0.25 = 0.05. The left side
// takes the X part of the overlap, not the 0.1 of Y.
TEST_F(HeadEditors, ManualCorrectionShowsThePositionAndStoresTheOffset) {
    Preset->SetResulting_SoftedgeOverlapping({0.25f, 0.1f});
    THead* h = Preset->GetAdapterConfig(1);
    h->Resulting_SoftedgeArea[vsaLeft] = true;
    TFrame_Multihead_HeadPreset_Editor frame;
    frame.SetAssigned_SingleAdapterPresentationConfiguration(h);
    TMouseUpDownEdit* left = frame.MouseUpDownEdit_SoftedgeManualCorrection[vsaLeft];
    EXPECT_EQ(QStringLiteral("000.25000"), left->text());
    EXPECT_TRUE(left->toolTip().contains(QStringLiteral("Overlapping: 000.25000")));

    // Without the focus the typed text would only be shown and not stored.
    Focus(&frame, left);
    Type(left, QStringLiteral("0.3"));
    EXPECT_FLOAT_EQ(0.05f, h->SoftedgeManualOffset[vsaLeft]);
    EXPECT_TRUE(frame.Changed());

    // Texts that are no number leave the record alone.
    frame.SetChanged(false);
    // The edit still has the focus, so each of these texts could be written. "nan" and "inf" are
    // included because number parsers often accept them, and "1e999" because it is beyond the
    // range of a double; none of them may reach the offset.
    for (const char* text : {"abc", "", "nan", "inf", "1e999"}) {
        left->setText(QLatin1String(text));
        EXPECT_FLOAT_EQ(0.05f, h->SoftedgeManualOffset[vsaLeft]) << text;
        EXPECT_FALSE(frame.Changed()) << text;
    }
}

// Filling an edit by program and typing into it both change its text; the focus tells them apart.
// The frame is never shown here, so its edit has no focus and the record must keep its zoom.
TEST_F(HeadEditors, FillingTheControlsNeverWritesBack) {
    THead* h = Preset->GetAdapterConfig(0);
    TFrame_Multihead_HeadPreset_Editor frame;
    frame.SetAssigned_SingleAdapterPresentationConfiguration(h);
    TMouseUpDownEdit* zoom = frame.NumericEdit(QStringLiteral("MouseUpDownEdit_Offset_ViewZoom_X"));
    const float before = h->Offset_ViewZoom.X;
    // Without the focus a changed text is only shown.
    zoom->setText(QStringLiteral("2.5"));
    EXPECT_FLOAT_EQ(before, h->Offset_ViewZoom.X);
    EXPECT_FALSE(frame.Changed());
}

// A left click toggles only the frame's own head, here head 1. A right click toggles it too and
// gives the other heads the opposite state: from "-B-", head 1 turns off and heads 0 and 2 turn
// black, which gives "B-B".
TEST_F(HeadEditors, BlackHeadClicks) {
    TFrame_Multihead_HeadPreset_Editor frame;
    frame.SetAssigned_SingleAdapterPresentationConfiguration(Preset->GetAdapterConfig(1));
    Focus(&frame, frame.SpeedButton_BlackHead);
    // Draws the heads as a string with one letter for each, B for black, so that one comparison
    // covers the clicked head and its neighbours.
    auto black = [&] {
        QString s;
        for (int32_t i = 0; i < 3; ++i)
            s += Preset->GetAdapterConfig(i)->BlackHead ? QLatin1Char('B') : QLatin1Char('-');
        return s;
    };
    // The clicks build on each other: each expected string is the starting point of the next row,
    // so the rows cannot be reordered.
    const struct {
        Qt::MouseButton Button;
        const char* Expected;
    } clicks[] = {{Qt::RightButton, "-B-"}, {Qt::RightButton, "B-B"}, {Qt::LeftButton, "BBB"}, {Qt::LeftButton, "B-B"}};
    for (const auto& c : clicks) {
        // Cleared before every click, so each one has to raise the flag by itself.
        frame.SetChanged(false);
        QTest::mouseClick(frame.SpeedButton_BlackHead, c.Button);
        EXPECT_EQ(QLatin1String(c.Expected), black());
        // The button must follow its own head after a right click as well, not only after a left
        // one.
        EXPECT_EQ(Preset->GetAdapterConfig(1)->BlackHead, frame.SpeedButton_BlackHead->isChecked());
        EXPECT_TRUE(frame.Changed());
    }
}

// A name containing a semicolon is dropped when the box loses the focus: the record keeps the old
// name, the box shows it again and the frame is not marked as changed.
TEST_F(HeadEditors, NamesWithTheListSeparatorAreRefused) {
    THead* h = Preset->GetAdapterConfig(0);
    h->Resulting_SoftedgeArea[vsaLeft] = true;
    TFrame_Multihead_HeadPreset_Editor frame;
    frame.SetAssigned_SingleAdapterPresentationConfiguration(h);
    // Field points into the live head record, so the checks below read what the editor really left
    // there.
    const struct {
        QComboBox* Box;
        QString* Field;
    } boxes[] = {{frame.ComboBox_Warp_Name, &h->WarpName},
                 {frame.ComboBox_SoftedgeMask[vsaLeft], &h->SoftedgeMaskName[vsaLeft]}};
    for (const auto& b : boxes) {
        // Read after the frame was assigned, because the assignment may already have filled in a
        // default name.
        const QString old = *b.Field;
        Focus(&frame, b.Box);
        Type(b.Box->lineEdit(), QStringLiteral("Left;0"));
        // Moving the focus elsewhere is what ends the entry; the name is judged then.
        frame.Edit_HeadNameDescription->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(old, *b.Field) << b.Box->objectName().toStdString();
        EXPECT_EQ(old, b.Box->currentText());
        EXPECT_FALSE(frame.Changed());
    }
}

// The list is given the address of a variable that holds the preset, not the preset itself.
// Calling it again brings the number of frames in line with the head count and keeps the frames
// still needed, so pointers to those stay valid.
TEST_F(HeadEditors, HeadListMakesOrFreesOnlyTheDifference) {
    TFrame_Multihead_HeadList_Editor list;
    TPreset* preset = Preset.get();
    list.SetAssigned_SingleAdapterPresentationConfiguration(&preset);
    ASSERT_EQ(3u, list.HeadsList().size());
    const int h = list.HeadsList()[0]->height();
    for (size_t i = 0; i < 3; ++i) {
        TFrame_Multihead_HeadPreset_Editor* f = list.HeadsList()[i];
        EXPECT_EQ(QStringLiteral("Frame_Multihead_HeadPreset_Editor%1").arg(i), f->objectName());
        EXPECT_EQ(QStringLiteral("Head [%1]").arg(i), f->GroupBox_Preset->title());
        // The frames are stacked with a gap of one pixel: with a height of 100 they would start at
        // 0, 101 and 202, and the panel would be 303 high.
        EXPECT_EQ(int(i) * (h + 1), f->y());
        EXPECT_EQ(Preset->GetAdapterConfig(int32_t(i)), f->Assigned_SingleAdapterPresentationConfiguration());
    }
    EXPECT_EQ(3 * (h + 1), list.Panel_Heads->height());

    TFrame_Multihead_HeadPreset_Editor* first = list.HeadsList()[0];
    // The list reports the change of any of its frames. The flag is raised here so that the next
    // assignment has something to clear.
    first->SetChanged(true);
    EXPECT_TRUE(list.Changed());
    Preset->SetAdaptersCount(2);
    list.SetAssigned_SingleAdapterPresentationConfiguration(&preset);
    ASSERT_EQ(2u, list.HeadsList().size());
    // The same object as before: the first frame was reused and not built anew.
    EXPECT_EQ(first, list.HeadsList()[0]);
    EXPECT_FALSE(list.Changed());
    EXPECT_EQ(2 * (h + 1), list.Panel_Heads->height());
    // Counts the real child widgets, not just the list's own entries. No events are processed
    // after the assignment, so a frame whose deletion was merely postponed would still be counted.
    EXPECT_EQ(2, list.Panel_Heads->findChildren<TFrame_Multihead_HeadPreset_Editor*>().size());

    // No preset in the variable: the frames keep their records.
    TPreset* none = nullptr;
    // A variable holding null is not the same as fewer heads: neither frames nor assignments are
    // cleared. The frames therefore go on pointing into the former preset, which has to stay
    // alive.
    list.SetAssigned_SingleAdapterPresentationConfiguration(&none);
    EXPECT_EQ(Preset->GetAdapterConfig(1), list.HeadsList()[1]->Assigned_SingleAdapterPresentationConfiguration());
}

class HeadsToShow : public TWithPresetManager<> {};

TEST_F(HeadsToShow, TheDialogShowsAndStoresTheList) {
    // One run of the dialog: the list put into the manager, the count set in the dialog, the
    // selectors seen before OK and the list the manager holds afterwards.
    struct TCase {
        const char* Name;
        std::vector<int32_t> Stored;
        int Raise;                          // the number of heads set in the dialog (-1: unchanged)
        std::vector<int32_t> Shown;         // the selectors' heads before OK
        std::vector<int32_t> After;         // the manager's list after OK
    };
    // Raising the count keeps the stored heads and gives each new selector its own index: {3, 1}
    // raised to 4 becomes {3, 1, 2, 3}, duplicates included. Lowering it cuts from the end. A
    // stored head of 150 is shown as 100, and OK then writes that 100 back. An empty list stays
    // empty.
    const TCase cases[] = {
        {"all heads", {}, -1, {}, {}},
        {"raised", {3, 1}, 4, {3, 1, 2, 3}, {3, 1, 2, 3}},
        {"lowered", {3, 1, 0}, 1, {3}, {3}},
        {"limited", {150}, -1, {100}, {100}},
    };
    for (const TCase& c : cases) {
        // The manager is shared by all rows, so the count is set first and then every slot, which
        // replaces what the previous row left.
        Manager->SetCurrentHeadsToShowCount(int32_t(c.Stored.size()));
        for (size_t i = 0; i < c.Stored.size(); ++i)
            Manager->SetCurrentHeadToShow(int32_t(i), c.Stored[i]);
        // Taken after the list was set up, so that only StoreResult can account for a higher tag.
        // The tag has to rise even when the stored list comes out the same, as in the first row.
        const int32_t tag = Manager->LastChangeTAG();
        TForm_RenderMultihead_HeadsToShow form;
        form.Assign(Manager.get());
        if (c.Raise >= 0)
            form.SpinEdit_NumHeads->setValue(c.Raise);
        std::vector<int32_t> shown;
        for (size_t i = 0; i < form.HeadsToShow().size(); ++i) {
            shown.push_back(form.HeadsToShow()[i]->HeadIndex());
            EXPECT_EQ(QStringLiteral("Client-head [%1]").arg(i), form.HeadsToShow()[i]->GroupBox_Head->title());
        }
        EXPECT_EQ(c.Shown, shown) << c.Name;
        // Stores the list without a modal run, so the form need not be shown.
        form.StoreResult();
        std::vector<int32_t> after;
        for (int32_t i = 0; i < Manager->CurrentHeadsToShowCount(); ++i)
            after.push_back(Manager->GetCurrentHeadToShow(i));
        EXPECT_EQ(c.After, after) << c.Name;
        EXPECT_GT(Manager->LastChangeTAG(), tag) << c.Name;
    }
}

// Edits in the dialog stay in the dialog until OK. Here the count goes from 2 to 5 before the
// window is closed, yet the manager keeps its two heads and its change tag.
TEST_F(HeadsToShow, ClosingWithoutOkChangesNothing) {
    Manager->SetCurrentHeadsToShowCount(2);
    Manager->SetCurrentHeadToShow(0, 3);
    const int32_t tag = Manager->LastChangeTAG();
    // Execute blocks in its own event loop, so the work on the open dialog is queued beforehand
    // and runs once that loop turns. Hiding the form ends the modal run without OK.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm_RenderMultihead_HeadsToShow*>(w)) {
                f->SpinEdit_NumHeads->setValue(5);
                f->hide();
            }
    });
    TRenderMultihead_HeadsToShow_Dialog dialog;
    EXPECT_FALSE(dialog.Execute(Manager.get()));
    EXPECT_EQ(2, Manager->CurrentHeadsToShowCount());
    EXPECT_EQ(3, Manager->GetCurrentHeadToShow(0));
    EXPECT_EQ(tag, Manager->LastChangeTAG());
    // Without a manager no dialog may open: the timer above has already fired, so nothing would
    // close it and the test would hang.
    EXPECT_FALSE(dialog.Execute(nullptr));
}

// The two ratios are stored at different moments: the screen ratio when its edit loses the focus,
// the head ratio with each valid text while typing. Text that is no number leaves the last valid
// ratio in place.
TEST_F(HeadEditors, SettingsPageAppliesTheAspectRatios) {
    TFrame_Multihead_MainConfigurator_Editor page;
    TPreset* preset = Preset.get();
    page.SetAssigned_PresentationConfiguration(&preset);
    EXPECT_FALSE(page.Changed());
    // The ratio before typing, to show below that the typed 2.5 has not been stored yet.
    const float screen = Preset->Aspectratio_Preset();

    // The screen ratio waits for the edit to be left; the head ratio does not.
    Focus(&page, page.MouseUpDownEdit_AR_Screen);
    Type(page.MouseUpDownEdit_AR_Screen, QStringLiteral("2.5"));
    EXPECT_FLOAT_EQ(screen, Preset->Aspectratio_Preset());
    // This one step does two things: it leaves the screen edit, which stores 2.5, and it gives the
    // head edit the focus it needs for the typing that follows.
    page.MouseUpDownEdit_AR_Head->setFocus();
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(2.5f, Preset->Aspectratio_Preset());
    EXPECT_TRUE(page.Changed());
    Type(page.MouseUpDownEdit_AR_Head, QStringLiteral("1.25"));
    EXPECT_FLOAT_EQ(1.25f, Preset->Aspectratio_Head());
    Type(page.MouseUpDownEdit_AR_Head, QStringLiteral("abc"));
    EXPECT_FLOAT_EQ(1.25f, Preset->Aspectratio_Head());

    // A picked ratio goes through the edit; "= current project" disables both.
    page.ComboBox_AR_Head_Presets->setCurrentIndex(5);
    Q_EMIT page.ComboBox_AR_Head_Presets->activated(5);
    EXPECT_FLOAT_EQ(float(16.0 / 9.0), Preset->Aspectratio_Head());
    page.CheckBox_AR_Head_From_Project->click();
    EXPECT_TRUE(Preset->Aspectratio_Head_From_Project());
    EXPECT_FALSE(page.MouseUpDownEdit_AR_Head->isEnabled());
    EXPECT_FALSE(page.ComboBox_AR_Head_Presets->isEnabled());
    EXPECT_TRUE(page.Changed());
}

// Which factors can be typed depends on the mode, the automatic setting, the number of lines and
// the two ratios. In automatic mode one line leaves neither factor free. With several lines it is
// X if the screen is at least as wide as a head, otherwise Y: 1.0 against 16:9 frees Y.
TEST_F(HeadEditors, SettingsPageEnablesTheFactorsByModeLinesAndAspectRatios) {
    // X and Y are the expected states of the two factor edits, AutoBox that of both automatic
    // check boxes, and Limit that of the box that fits the aspect ratio.
    struct TCase {
        const char* Name;
        TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Mode;
        bool Auto;
        int32_t Lines;
        float Screen, Head;
        bool X, Y, AutoBox, Limit;
    };
    // The first row switches the automatic on, and still everything is off, because the mode
    // decides first. In the last row the screen is narrower than the head by only 0.0000005, which
    // is treated as equal, so X is free and not Y.
    const TCase cases[] = {
        // Heads placed by hand have no automatic positioning at all.
        {"manual arrangement", pmDirect, true, 2, 3.0f, 4.0f / 3.0f, false, false, false, false},
        {"typed factors", pmRightToLeft, false, 1, 3.0f, 4.0f / 3.0f, true, true, true, false},
        {"automatic, one line", pmLeftToRight, true, 1, 3.0f, 4.0f / 3.0f, false, false, true, true},
        {"automatic, wide screen", pmLeftToRight, true, 2, 4.0f / 3.0f, 4.0f / 3.0f, true, false, true, true},
        {"automatic, narrow screen", pmLeftToRight, true, 2, 1.0f, 16.0f / 9.0f, false, true, true, true},
        // Within the tolerance the screen still counts as wide.
        {"automatic, nearly as wide", pmRightToLeft, true, 3, 1.4999995f, 1.5f, true, false, true, true},
    };
    for (const TCase& c : cases) {
        // All rows work on the same preset, so each one sets everything that has a say in the
        // result. The ratios are taken off the project first, so that the row's own numbers apply.
        Preset->SetAspectratio_Preset_From_Project(false);
        Preset->SetAspectratio_Head_From_Project(false);
        Preset->SetMode(c.Mode);
        Preset->SetAutomatic_ViewPlanePosition(c.Auto);
        Preset->SetNumLines(c.Lines);
        Preset->SetAspectratio_Preset(c.Screen);
        Preset->SetAspectratio_Head(c.Head);
        Preset->SetDrawSoftedgeMasks(true);
        // Taken after the setters and before the page exists, so a write from filling the controls
        // would show up as a different tag.
        const int32_t tag = Preset->LastChangeTAG();
        TFrame_Multihead_MainConfigurator_Editor page;
        TPreset* preset = Preset.get();
        page.SetAssigned_PresentationConfiguration(&preset);
        EXPECT_EQ(c.X, page.MouseUpDownEdit_OverlappingFactorX->isEnabled()) << c.Name;
        EXPECT_EQ(c.Y, page.MouseUpDownEdit_OverlappingFactorY->isEnabled()) << c.Name;
        EXPECT_EQ(c.AutoBox, page.CheckBox_Autocalc_Overlapping->isEnabled()) << c.Name;
        EXPECT_EQ(c.AutoBox, page.CheckBox_Autocalc_Softedge_Overlapping->isEnabled()) << c.Name;
        EXPECT_EQ(c.Limit, page.CheckBox_FitAspectratio->isEnabled()) << c.Name;
        // Filling some sixty controls wrote nothing back.
        EXPECT_EQ(tag, Preset->LastChangeTAG()) << c.Name;
        EXPECT_FALSE(page.Changed()) << c.Name;
    }
}

// Walks through the page's override fields in one go; each step starts from the values the one
// before it left. An edit of one component must leave the other component of the same pair as it
// was.
TEST_F(HeadEditors, SettingsPageWritesTheOverrides) {
    Preset->SetEnable_UserViewportZoomFactor(true);
    Preset->SetUserViewportZoomFactor({1, 1});
    Preset->SetEnable_UserPerHeadZoomFactor(false);
    Preset->SetUserPerHeadZoomFactor({1, 1});
    Preset->SetEnable_UserViewportPositionOffset(true);
    Preset->SetUserViewportPositionOffset({0, 0.25f});
    // This mode with the automatic off is the combination in which both overlapping factors can be
    // typed. Otherwise the factor edit used further down would be disabled and could not take the
    // focus.
    Preset->SetMode(pmLeftToRight);
    Preset->SetAutomatic_ViewPlanePosition(false);
    TFrame_Multihead_MainConfigurator_Editor page;
    TPreset* preset = Preset.get();
    page.SetAssigned_PresentationConfiguration(&preset);
    EXPECT_EQ(QStringLiteral("000.2500000"), page.MouseUpDownEdit_UserViewportPositionOffsetY->text());
    // The box is not stored by this test: it shows as checked because X and Y of the zoom are
    // equal, 1 and 1, and Y is locked as a result.
    EXPECT_TRUE(page.CheckBox_UserZoomYsameAsX->isChecked());
    EXPECT_FALSE(page.MouseUpDownEdit_UserZoomFactorY->isEnabled());

    // Linear: X typed into the zoom goes to Y as well.
    Focus(&page, page.MouseUpDownEdit_UserZoomFactorX);
    Type(page.MouseUpDownEdit_UserZoomFactorX, QStringLiteral("2"));
    EXPECT_EQ((TZRL_PointSingle{2, 2}), Preset->UserViewportZoomFactor());
    EXPECT_TRUE(page.Changed());
    // Unchecked (the box keeps the focus, so the refill leaves it), Y is free.
    QTest::mouseClick(page.CheckBox_UserZoomYsameAsX, Qt::LeftButton);
    EXPECT_FALSE(page.CheckBox_UserZoomYsameAsX->isChecked());
    EXPECT_TRUE(page.MouseUpDownEdit_UserZoomFactorY->isEnabled());
    // Y has to get the focus before typing, or the 3 would only be shown and not written.
    page.MouseUpDownEdit_UserZoomFactorY->setFocus();
    Type(page.MouseUpDownEdit_UserZoomFactorY, QStringLiteral("3"));
    EXPECT_EQ((TZRL_PointSingle{2, 3}), Preset->UserViewportZoomFactor());
    // Checking it again copies X into Y.
    QTest::mouseClick(page.CheckBox_UserZoomYsameAsX, Qt::LeftButton);
    EXPECT_EQ((TZRL_PointSingle{2, 2}), Preset->UserViewportZoomFactor());
    EXPECT_TRUE(page.Changed());

    // The per-head linear box does nothing while its zoom is off.
    page.SetChanged(false);
    // Set behind the page's back, so the page is assigned again to show it. X and Y now differ,
    // which means that a working box would copy 1.5 into Y when clicked.
    Preset->SetUserPerHeadZoomFactor({1.5f, 1});
    page.SetAssigned_PresentationConfiguration(&preset);
    // A disabled check box ignores clicks. It is enabled by force so that the click arrives and
    // the check covers the handler, not just the locked control.
    page.CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX->setEnabled(true);
    QTest::mouseClick(page.CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX, Qt::LeftButton);
    EXPECT_EQ((TZRL_PointSingle{1.5f, 1}), Preset->UserPerHeadZoomFactor());
    EXPECT_FALSE(page.Changed());

    // Position and head positioning keep the other component.
    page.MouseUpDownEdit_UserViewportPositionOffsetX->setFocus();
    // Only X is typed; the Y of 0.25 from the setup must survive, which gives {0.5, 0.25}.
    Type(page.MouseUpDownEdit_UserViewportPositionOffsetX, QStringLiteral("0.5"));
    EXPECT_EQ((TZRL_PointSingle{0.5f, 0.25f}), Preset->UserViewportPositionOffset());
    // Whatever X is at this point, it must be the same after Y has been typed.
    const float x = Preset->AutoOffset_ViewPlanePosition().X;
    page.MouseUpDownEdit_OverlappingFactorY->setFocus();
    Type(page.MouseUpDownEdit_OverlappingFactorY, QStringLiteral("0.125"));
    EXPECT_FLOAT_EQ(x, Preset->AutoOffset_ViewPlanePosition().X);
    EXPECT_FLOAT_EQ(0.125f, Preset->AutoOffset_ViewPlanePosition().Y);

    // Texts that are no number leave the preset alone.
    page.SetChanged(false);
    // One edit each for a zoom, a head position and the world scaling. The scaling was not set in
    // this test, so the 1.0 expected below is the value it had from the start.
    for (TMouseUpDownEdit* edit : {page.MouseUpDownEdit_UserZoomFactorX, page.MouseUpDownEdit_OverlappingFactorY,
                                   page.MouseUpDownEdit_UserWorldScaling}) {
        edit->setFocus();
        Type(edit, QStringLiteral("abc"));
    }
    EXPECT_EQ((TZRL_PointSingle{2, 2}), Preset->UserViewportZoomFactor());
    EXPECT_FLOAT_EQ(0.125f, Preset->AutoOffset_ViewPlanePosition().Y);
    EXPECT_FLOAT_EQ(1.0f, Preset->UserWorldScaling());
    EXPECT_FALSE(page.Changed());
}

// The page moves its contents by a sixth of the wheel's turn: 120 gives 20. A positive turn lowers
// the scroll position, a negative one raises it, and Shift applies the turn to the horizontal bar.
// The return value tells the owner whether the turn was used.
TEST_F(HeadEditors, SettingsPageScrollsASixthOfTheWheel) {
    TFrame_Multihead_MainConfigurator_Editor page;
    TPreset* preset = Preset.get();
    page.SetAssigned_PresentationConfiguration(&preset);
    // Small enough for the contents to overflow both ways; the test needs both scroll bars.
    page.resize(300, 200);
    page.show();
    page.IdleAction(0);
    // A focused numeric edit would keep the wheel for itself.
    page.SpinEdit_NumberOfHeads->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.ScrollBox_Contents->verticalScrollBar()->isVisible(); }));
    QScrollBar* vertical = page.ScrollBox_Contents->verticalScrollBar();
    QScrollBar* horizontal = page.ScrollBox_Contents->horizontalScrollBar();
    ASSERT_TRUE(horizontal->isVisible());

    // A real wheel event over the contents: 120 moves 20, not the scroll area's own step.
    vertical->setValue(50);
    const QPointF at(10, 10);
    // The event carries only an angle of 120 and no pixel distance. It goes to the viewport, where
    // a scroll area receives its wheel events, so the whole path is covered: 50 - 20 = 30.
    QWheelEvent down(at, page.ScrollBox_Contents->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.ScrollBox_Contents->viewport(), &down);
    EXPECT_EQ(30, vertical->value());

    // These rows call the page's handler directly, each starting from 30 vertically and 40
    // horizontally. Turning back by 120 gives 30 + 20 = 50; with Shift the horizontal bar goes to
    // 40 - 20 = 20. With Control nothing moves and the turn is reported as not handled.
    const struct {
        const char* Name;
        Qt::KeyboardModifiers Keys;
        int Delta;
        bool Handled;
        int Vertical, Horizontal;
    } turns[] = {
        {"back", Qt::NoModifier, -120, true, 50, 40},
        {"shift: sideways", Qt::ShiftModifier, 120, true, 30, 20},
        {"control: nothing", Qt::ControlModifier, 120, false, 30, 40},
    };
    for (const auto& t : turns) {
        // Both bars are put back for each row, so the rows do not depend on one another.
        vertical->setValue(30);
        horizontal->setValue(40);
        EXPECT_EQ(t.Handled, page.FrameMouseWheel(t.Keys, Qt::NoButton, t.Delta)) << t.Name;
        EXPECT_EQ(t.Vertical, vertical->value()) << t.Name;
        EXPECT_EQ(t.Horizontal, horizontal->value()) << t.Name;
    }
    // A turn that cannot move the contents is left to the owner.
    vertical->setValue(0);
    EXPECT_FALSE(page.FrameMouseWheel(Qt::NoModifier, Qt::NoButton, 120));
}

// Fixture for the whole preset editor, bound to the test's own manager. Its helpers look at the
// preset files on disk and choose entries of the selector.
class PresetEditor : public TWithPresetManager<> {
protected:
    void SetUp() override {
        TWithPresetManager<>::SetUp();
        // The hook is global state, so one left by an earlier test is removed before the editor
        // can raise a message.
        SetMessageBoxHook(nullptr);
    }
    QStringList PresetFiles() const {
        // Bare file names without the folder, and only those with the preset ending; other files
        // in the folder do not disturb the comparisons.
        return QDir(Path_Multihead()).entryList({QStringLiteral("*") + MultiHeadPresetFileType().Ending},
                                                QDir::Files);
    }
    // Picks the selector entry of that name as the operator does.
    static void Pick(TFrame_MultiheadEditor& F, const QString& Name) {
        // The text has to match exactly; an unknown name gives -1 and is reported. The assertion
        // ends only this helper, so the test itself goes on.
        const int i = F.ComboBox_Multihead_PresetSelector->findText(Name);
        ASSERT_GE(i, 0) << Name.toStdString();
        F.ComboBox_Multihead_PresetSelector->setCurrentIndex(i);
        // Setting the index does not count as a choice by the user, so the selection handler is
        // called explicitly.
        F.ComboBox_Multihead_PresetSelectorSelect(F.ComboBox_Multihead_PresetSelector);
    }
};

TEST_F(PresetEditor, AnyOtherManagerIsEditedAsACopy) {
    // Held by pointer so that the frame can be destroyed in the middle of the test, while the
    // manager lives on.
    auto frame = std::make_unique<TFrame_MultiheadEditor>();
    frame->SetAssignedAdapterConfigurator(Manager.get());
    EXPECT_TRUE(frame->IsOwnPreset());
    TPreset* edited = frame->EditorMultiAdapterPresentationConfiguration_Preset();
    ASSERT_NE(nullptr, edited);
    // The same data in a different object: edits do not touch the manager's preset until they are
    // handed over.
    EXPECT_NE(Manager->CurrentPreset(), edited);
    EXPECT_EQ(Manager->CurrentPreset()->AdaptersCount(), edited->AdaptersCount());
    EXPECT_EQ(Manager->PresetsCount(), frame->ComboBox_Multihead_PresetSelector->count());
    // The selector shows the current preset, letter case aside.
    EXPECT_TRUE(frame->ComboBox_Multihead_PresetSelector->currentText().endsWith(Manager->CurrentPreset()->Name()));

    // Unbinding frees the copy and leaves the sub-pages without it.
    frame->SetAssignedAdapterConfigurator(nullptr);
    EXPECT_EQ(nullptr, frame->EditorMultiAdapterPresentationConfiguration_Preset());
    EXPECT_EQ(0, frame->ComboBox_Multihead_PresetSelector->count());
    // The frame goes first, and the manager must still have its current preset: only the copy
    // belonged to the frame.
    frame.reset();
    EXPECT_NE(nullptr, Manager->CurrentPreset());
}

// Changes travel upwards in idle steps: a head frame raises its flag, the head list reports it,
// and IdleAction passes the data to the manager, clears the list's flag and raises the one of the
// whole editor. Dynamic changes skip the layout, settings changes go through it.
TEST_F(PresetEditor, IdleStepsHandTheChangesToTheManager) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    // With this switch on, the edited copy is passed on to the manager, which the checks on the
    // manager's preset below rely on.
    frame.UpdateToCurrentPresetOfAssignedConfigurator = true;
    frame.IdleAction(0);
    Pick(frame, QStringLiteral("KTR 3-heads: Hardedge left, center, right"));
    EXPECT_EQ(3, Manager->CurrentPreset()->AdaptersCount());
    ASSERT_EQ(3u, frame.Frame_Multihead_HeadList_Editor1->HeadsList().size());
    TPreset* edited = frame.EditorMultiAdapterPresentationConfiguration_Preset();

    // A dynamic change is handed over as it is: no layout run.
    TFrame_Multihead_HeadPreset_Editor* head = frame.Frame_Multihead_HeadList_Editor1->HeadsList()[1];
    edited->GetAdapterConfig(1)->ShowHeadDescription = true;
    edited->GetAdapterConfig(1)->Offset_ViewZoom = {7.0f, 7.0f}; // a layout run would recompute it
    // The record was changed directly and not through a control, so the flag is raised by hand.
    head->SetChangedDynamic(true);
    frame.IdleAction(0);
    EXPECT_TRUE(frame.ChangedDynamic);
    EXPECT_FALSE(frame.Frame_Multihead_HeadList_Editor1->ChangedDynamic());
    EXPECT_TRUE(Manager->CurrentPreset()->GetAdapterConfig(1)->ShowHeadDescription);
    EXPECT_FLOAT_EQ(7.0f, Manager->CurrentPreset()->GetAdapterConfig(1)->Offset_ViewZoom.X);

    // A settings change is laid out and handed over.
    head->SetChanged(true);
    frame.IdleAction(0);
    EXPECT_TRUE(frame.Changed);
    EXPECT_FALSE(frame.Frame_Multihead_HeadList_Editor1->Changed());
    // Compares the whole data, since the layout may have changed more than the one field set
    // above, the zoom of 7 among them.
    EXPECT_TRUE(Manager->CurrentPreset()->SameDataAs(edited));
}

// Picking another preset first writes the pending edits to the file of the current one. The file
// is checked twice: its bytes must differ from those of the first save, and a fresh preset loaded
// from it must have the two lines.
TEST_F(PresetEditor, LoadingAnotherPresetFirstSavesTheEditedOne) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    frame.UpdateToCurrentPresetOfAssignedConfigurator = true;
    // Takes the place of the file dialog, so the test can supply the chosen path without a window.
    frame.AskSaveFileName = [](const QString&) { return QStringLiteral("/elsewhere/Stage wall.KTR_MultiHeadPreset"); };
    frame.Button_MultiheadPreset_SaveAsClick();
    // Only the name counts: the file lies in the preset folder.
    EXPECT_EQ(QStringList{QStringLiteral("Stage wall") + MultiHeadPresetFileType().Ending}, PresetFiles());
    TPreset* edited = frame.EditorMultiAdapterPresentationConfiguration_Preset();
    EXPECT_EQ(QStringLiteral("Stage wall"), edited->Name());
    // Name and contents are kept as copies, because after the pick the editor holds another
    // preset.
    const QString file = edited->Filename();
    const QByteArray saved = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    edited->SetNumLines(2);
    // The line count was set on the preset directly, so the page is marked as changed by hand; the
    // idle step then takes the change up.
    frame.Frame_Multihead_MainConfigurator_Editor1->SetChanged(true);
    frame.IdleAction(0);
    Pick(frame, QStringLiteral("KTR 2-heads: Clone"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(saved, f.readAll());
    // A separate object, so the values come from the file and not from the editor's memory.
    TPreset reread(Manager.get());
    ASSERT_TRUE(reread.Load(file, true));
    EXPECT_EQ(2, reread.NumLines());
}

// A preset that cannot be written (a full disk), saved as a new one or
// before another preset is loaded: the operator is told, the edited preset
// keeps its name, its edits and its place in the selector.
TEST_F(PresetEditor, APresetThatCannotBeWrittenIsToldAndKeepsItsEdits) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    frame.UpdateToCurrentPresetOfAssignedConfigurator = true;
    frame.AskSaveFileName = [](const QString&) { return QStringLiteral("Stage wall.KTR_MultiHeadPreset"); };
    frame.Button_MultiheadPreset_SaveAsClick();
    const QString saved = QStringLiteral("Stage wall") + MultiHeadPresetFileType().Ending;
    ASSERT_EQ(QStringList{saved}, PresetFiles());
    TPreset* edited = frame.EditorMultiAdapterPresentationConfiguration_Preset();
    edited->SetNumLines(2);
    // Makes the two lines a pending edit that has not been saved. Both steps below have to keep
    // it.
    frame.Frame_Multihead_MainConfigurator_Editor1->SetChanged(true);
    frame.IdleAction(0);
    const QString selected = frame.ComboBox_Multihead_PresetSelector->currentText();

    // Collects the captions of the message boxes, so a failed save can be recognised by exactly
    // one error.
    TBoxRecorder boxes;
    // Two ways into the same failure: the save that precedes loading another preset, and a save
    // under a new name. They run on the same editor, so the first must leave it intact for the
    // second.
    const struct {
        const char* Step;
        std::function<void()> Act;
    } steps[] = {
        {"load another", [&] { Pick(frame, QStringLiteral("KTR 2-heads: Clone")); }},
        {"save as", [&] {
             frame.AskSaveFileName = [](const QString&) {
                 return QStringLiteral("Rehearsal.KTR_MultiHeadPreset");
             };
             frame.Button_MultiheadPreset_SaveAsClick();
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        boxes.Clear();
        {
            // The limit ends with this block, so only the step itself meets the full disk and not
            // the checks after it.
            TFileSizeLimit limit(64);
            step.Act();
        }
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Error saving preset")});
        EXPECT_EQ(QStringLiteral("Stage wall"), edited->Name());
        EXPECT_EQ(2, edited->NumLines());
        EXPECT_EQ(selected, frame.ComboBox_Multihead_PresetSelector->currentText());
        // The earlier file is still there, and the failed save under the new name left no file
        // behind.
        EXPECT_EQ(QStringList{saved}, PresetFiles());
    }
    // With room on the disk the edits are saved before the other preset
    // is loaded (the preset of the name it kept is overwritten, as asked).
    Pick(frame, QStringLiteral("KTR 2-heads: Clone"));
    TPreset reread(Manager.get());
    ASSERT_TRUE(reread.Load(Path_Multihead() + QLatin1Char('/') + saved, true));
    EXPECT_EQ(2, reread.NumLines());
}

TEST_F(PresetEditor, SaveAsWithoutANameWritesNothing) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    const QString name = frame.EditorMultiAdapterPresentationConfiguration_Preset()->Name();
    // Three answers without a usable name: none at all, as after a cancel, the bare ending, and a
    // folder followed by the bare ending. None may create a file or rename the preset.
    for (const QString& chosen : {QString(), MultiHeadPresetFileType().Ending,
                                  QStringLiteral("/tmp/") + MultiHeadPresetFileType().Ending}) {
        frame.AskSaveFileName = [chosen](const QString&) { return chosen; };
        frame.Button_MultiheadPreset_SaveAsClick();
        EXPECT_TRUE(PresetFiles().isEmpty()) << chosen.toStdString();
        EXPECT_EQ(name, frame.EditorMultiAdapterPresentationConfiguration_Preset()->Name());
    }
}

// The double-click handler is called directly on the edit. It writes its default of 0.035 into the
// edited preset and marks the stereo page as changed, although the field cannot be typed into.
TEST_F(PresetEditor, StereoEditsMarkThePage) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    TPreset* edited = frame.EditorMultiAdapterPresentationConfiguration_Preset();
    TMouseUpDownEdit* convergence = frame.StereoEdits[2];
    EXPECT_EQ(QStringLiteral("000.0000000"), convergence->text());
    EXPECT_FALSE(frame.StereoChanged());
    // The stereo edits need the renderer; the read-only 3D Vision edit
    // still takes its default on a double-click.
    frame.StereoEdits[3]->OnDblClick(frame.StereoEdits[3]);
    EXPECT_FLOAT_EQ(0.035f, edited->Stereo3D_EyeSeparation_NvAPI());
    EXPECT_TRUE(frame.StereoChanged());
}

TEST_F(PresetEditor, AStereoSwitchClickWritesThePreset) {
    TFrame_MultiheadEditor frame;
    frame.SetAssignedAdapterConfigurator(Manager.get());
    frame.show();
    TPreset* edited = frame.EditorMultiAdapterPresentationConfiguration_Preset();
    // Compared with its opposite after the click, so the test does not depend on the preset's
    // default.
    const bool vr = edited->VR_Enabled();
    EXPECT_FALSE(frame.StereoChanged());
    frame.StereoCheckBoxes[3]->click();
    EXPECT_EQ(!vr, edited->VR_Enabled());
    EXPECT_TRUE(frame.StereoChanged());
}

} // namespace
} // namespace marlith::test
