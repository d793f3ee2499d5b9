// The periodic action update: predicates from the program state, the enable
// and check rules over them, the caches that keep hints from being rebuilt,
// and the main window running it once per 200 ms.

#include "core/Global_StartupManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QAction>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace marlith;

namespace actionupdatetest {

// Members are constructed in declaration order and each later one is handed an earlier one:
// Registry takes the addresses of Owner and Us, and Updater takes Registry. Keep that order when
// adding members. Destruction runs in reverse, so Updater goes before the registry it works on.
class ActionUpdateTest : public ::testing::Test {
protected:
    ActionUpdateTest() : Registry(&Owner, &Us), Updater(Registry) {}
    QAction* A(const char* Name) { return Registry.Action(QLatin1String(Name)); }
    // Moves the clock by a full interval before the run, so the 200 ms gate is open whatever ran
    // before; the first call in a test runs at 10'200. ASSERT_TRUE leaves only this helper when it
    // fails, so the calling test still goes on to its own checks.
    void RunWith(const TActionStateInput& In) {
        Now += 200;
        ASSERT_TRUE(Updater.Run(Now, In));
    }
    QObject Owner;
    TNamedKeyboardLayout Us{QStringLiteral("us")};
    TMainActionRegistry Registry;
    TMainActionUpdater Updater;
    int64_t Now = 10'000;
};

// Sets only the two flags that most rules ask for first and leaves the rest at the defaults. A
// test then switches on just what it is about, so a changed action can be traced to that one
// input.
TActionStateInput OpenProject() {
    TActionStateInput in;
    in.ProjectOpen = true;
    in.StartupFinished = true;
    return in;
}

} // namespace actionupdatetest
using namespace actionupdatetest;

// Compares the whole predicate set for each row, so a rule that wrongly spills over into another
// predicate fails here too, not only the one the row is named after.
TEST_F(ActionUpdateTest, PredicateStates) {
    struct TCase {
        const char* What;
        std::function<void(TActionStateInput&)> Set;
        TActionPredicates Expected;
    };
    // The twelve flags go into TActionPredicates by position. Swapping two arguments still
    // compiles, so a new predicate has to be added at the same place here, in the struct and in
    // every row below.
    auto p = [](bool Open, bool Locked, bool Edit, bool Sel, bool Group, bool Ungroup, bool Undo, bool Redo,
                bool Copy, bool Paste, bool Area, bool Screen) {
        return TActionPredicates{Open, Locked, Edit, Sel, Group, Ungroup, Undo, Redo, Copy, Paste, Area, Screen};
    };
    // Makes each possibility true and leaves EditMode, NETClient and BusyLoadingOrSaving alone. A
    // false in a row that starts from this can therefore come only from the one restriction the
    // row adds.
    auto all = [](TActionStateInput& In) {
        In.HasSelection = In.SelectionGroupable = In.SelectionUngroupable = true;
        In.UndoPossible = In.RedoPossible = In.CopyPossible = In.PastePossible = true;
        In.AreaDiffers = In.QuovantaEnabled = true;
    };
    // The rows differ in more than the edit flags. A locked edit mode and a network client both
    // report Locked, while loading or saving blocks the same eight edit predicates without it.
    // Area and Screen survive all three and fall only with the project. The last row shows the
    // reverse: with UndoPossible alone, Undo is true but Redo, Copy and Paste stay false.
    const TCase cases[] = {
        {"no project, everything else true",
         [&](TActionStateInput& In) { all(In); In.ProjectOpen = false; },
         p(false, false, false, false, false, false, false, false, false, false, false, false)},
        {"open, everything possible", all, p(true, false, true, true, true, true, true, true, true, true, true, true)},
        {"edit mode locked", [&](TActionStateInput& In) { all(In); In.EditMode = SBM_Locked; },
         p(true, true, false, false, false, false, false, false, false, false, true, true)},
        {"show-network client", [&](TActionStateInput& In) { all(In); In.NETClient = true; },
         p(true, true, false, false, false, false, false, false, false, false, true, true)},
        {"loading or saving", [&](TActionStateInput& In) { all(In); In.BusyLoadingOrSaving = true; },
         p(true, false, false, false, false, false, false, false, false, false, true, true)},
        {"nothing selected, empty area", [](TActionStateInput& In) { In.UndoPossible = true; },
         p(true, false, true, false, false, false, true, false, false, false, false, false)},
    };
    // Each row starts from a fresh input, so no flag leaks from one into the next. The first row
    // has to take ProjectOpen away again because OpenProject has already set it.
    for (const TCase& c : cases) {
        TActionStateInput in = OpenProject();
        c.Set(in);
        EXPECT_EQ(ComputeActionPredicates(in), c.Expected) << c.What;
    }
}

// Three runs on one input that is opened up step by step: start unfinished, start finished, then a
// history with entries. No project is opened at any point, so whatever becomes enabled on the way
// does not depend on one.
TEST_F(ActionUpdateTest, WithoutAProjectOnlyProgramActionsStayEnabled) {
    TActionStateInput in;
    in.StartupFinished = false;
    RunWith(in);
    for (const char* name : {"Action_Project_Saveproject", "Action_CloseProject", "Action_Playback_Start",
                             "Action_Edit_Paste", "Action_Edit_Undo", "Action_View_Zoom_All", "Action_Goto_AreaStart",
                             "Action_Modes_Grid", "Action_Tracks_Size_Big", "Action_Project_Openproject",
                             "Action_Project_ProjectHistory"})
        EXPECT_FALSE(A(name)->isEnabled()) << name;
    for (const char* name : {"Action_Main_Windows", "Action_Main_ApplicationStyle", "Action_Main_ApplicationTheme",
                             "Action_Main_Help", "Action_Project_GlobalSettings", "Action_ID_Add_5"})
        EXPECT_TRUE(A(name)->isEnabled()) << name;
    // Opening needs a finished start; the history also needs entries.
    in.StartupFinished = true;
    RunWith(in);
    EXPECT_TRUE(A("Action_Project_Openproject")->isEnabled());
    EXPECT_FALSE(A("Action_Project_ProjectHistory")->isEnabled());
    // StartupFinished stays true from the step before, so the history action now has both things
    // it needs; the check just above shows that a finished start alone is not enough.
    in.HistoryNotEmpty = true;
    RunWith(in);
    EXPECT_TRUE(A("Action_Project_ProjectHistory")->isEnabled());
}

// Copy, paste and selection are all offered by the input, so the disabled state can only come from
// NETClient. Playback is checked as the counterpart: a client may not edit but can still start it.
TEST_F(ActionUpdateTest, NetworkClientLeavesEveryEditActionDisabled) {
    TActionStateInput in = OpenProject();
    in.NETClient = true;
    in.CopyPossible = in.PastePossible = in.HasSelection = true;
    RunWith(in);
    for (const char* name : {"Action_Main_Edit", "Action_Edit_Copy", "Action_Edit_Paste", "Action_Edit_SaveAsMacro",
                             "Action_Modes_Grid", "Action_Area_EntireProject", "Action_Edit_Group"})
        EXPECT_FALSE(A(name)->isEnabled()) << name;
    EXPECT_TRUE(A("Action_Playback_Start")->isEnabled());
    // The lock mark follows the effective state, not the input's EditMode, which this test never
    // sets. The action is disabled as well, so a client sees the lock but cannot lift it.
    EXPECT_TRUE(A("Action_EditMode_Lock")->isChecked());
    EXPECT_FALSE(A("Action_EditMode_Lock")->isEnabled());
}

// The two modes get opposite values on purpose. With equal values, a rule that read the X flag for
// the Y actions would still pass.
TEST_F(ActionUpdateTest, FineModePanelsFollowTheirOwnMode) {
    TActionStateInput in = OpenProject();
    in.XFineMode = false;
    in.YFineMode = true;
    RunWith(in);
    for (const char* name : {"Action_Modes_YFine_Increment", "Action_Modes_YFine_Decrement", "Action_Modes_YFine_Reset"})
        EXPECT_TRUE(A(name)->isEnabled()) << name;
    for (const char* name : {"Action_Modes_XFine_Increment", "Action_Modes_XFine_Decrement", "Action_Modes_XFine_Reset"})
        EXPECT_FALSE(A(name)->isEnabled()) << name;
}

// Walks modes 0 to 5 through the same updater, so the check mark has to go off at 1 and come back
// at 2, not merely start out right.
TEST_F(ActionUpdateTest, InterpolationActionIsUncheckedExactlyInLinearMode) {
    TActionStateInput in = OpenProject();
    for (int mode = 0; mode < 6; ++mode) {
        in.InterpolationMode = mode;
        RunWith(in);
        EXPECT_EQ(A("Action_Modes_InsertValuesInterpolationMode")->isChecked(), mode != 1) << mode;
    }
    // An unknown value-insert mode shows the default and is handed back.
    in.InsertValuesMode = 7;
    RunWith(in);
    EXPECT_TRUE(Updater.InsertValuesModeWasReset);
    EXPECT_FALSE(A("Action_Modes_InsertValuesMode")->isChecked());
}

// Two caches with different keys are at work here: the hint depends on the grid's values, the
// image on its mode. Counting rebuilds and repaints separately shows that neither triggers the
// other.
TEST_F(ActionUpdateTest, GridHintOnlyOnValueChangesImageOnEveryModeChange) {
    int repaints = 0;
    Updater.OnGridChanged = [&] { ++repaints; };
    TActionStateInput in = OpenProject();
    in.GridMode = 1;
    in.GridLength = 1000;
    in.GridLengthText = QStringLiteral("00:01");
    in.GridOffsetText = QStringLiteral("00:00");
    RunWith(in);
    // The counters are read after the first run, because that run fills the caches and may itself
    // rebuild and repaint. Later checks compare against these baselines instead of absolute
    // numbers.
    const int64_t rebuilds = Updater.GridHintRebuilds;
    EXPECT_TRUE(A("Action_Modes_Grid")->statusTip().contains(QStringLiteral(" = 00:01 (+ 00:00 offset)")));
    EXPECT_TRUE(A("Action_Modes_Grid")->isChecked());
    EXPECT_TRUE(A("Action_Modes_Grid_ShowOnly")->isChecked());
    const int shown = repaints;
    // Only the mode changes here, from 1 to 0: the hint stays as built, one repaint is reported
    // and the action takes over the image of its Off twin.
    in.GridMode = 0;
    RunWith(in);
    EXPECT_EQ(Updater.GridHintRebuilds, rebuilds);
    EXPECT_EQ(repaints, shown + 1);
    EXPECT_FALSE(A("Action_Modes_Grid")->isChecked());
    EXPECT_EQ(Registry.ImageIndex(QStringLiteral("Action_Modes_Grid")),
              Registry.ImageIndex(QStringLiteral("Action_Modes_Grid_Off")));
    // The same input again must cost nothing. Without this check, a repaint on every run would go
    // unnoticed.
    RunWith(in);
    EXPECT_EQ(repaints, shown + 1);
    // The offset number changes while GridOffsetText stays the same, and the hint is still
    // rebuilt. The cache is therefore keyed on the values, not on the formatted text.
    in.GridOffset = 10;
    RunWith(in);
    EXPECT_EQ(Updater.GridHintRebuilds, rebuilds + 1);
}

// The hint halves the count and rounds down, so 4 and 5 both show 2 steps and 6 shows 3. The tag
// keeps the raw count, which is why 5 is in the list: there the tag changes although the text does
// not.
TEST_F(ActionUpdateTest, UndoHintShowsHalfTheStoredCount) {
    TActionStateInput in = OpenProject();
    in.UndoPossible = true;
    for (auto [count, steps] : {std::pair{4, 2}, std::pair{5, 2}, std::pair{6, 3}}) {
        in.UndoCount = count;
        RunWith(in);
        EXPECT_EQ(A("Action_Edit_Undo")->statusTip(),
                  QStringLiteral("Undo the last editing\r\n%1 steps stored").arg(steps));
        EXPECT_EQ(Registry.Tag(QStringLiteral("Action_Edit_Undo")), count);
    }
}

// Exactly one of the three playback marks may be set per status, so each pass also checks that the
// mark of the previous status is gone. The NoIcon action is the copy that must follow Start.
TEST_F(ActionUpdateTest, StatusMarksAndTheirTrayCopies) {
    TActionStateInput in = OpenProject();
    for (TMediaStatus status : {msStopped, msPaused, msPlaying}) {
        in.PlayerStatus = status;
        RunWith(in);
        EXPECT_EQ(A("Action_Playback_Stop")->isChecked(), status == msStopped);
        EXPECT_EQ(A("Action_Playback_Pause")->isChecked(), status == msPaused);
        EXPECT_EQ(A("Action_Playback_Start")->isChecked(), status == msPlaying);
        EXPECT_EQ(A("Action_Playback_Start_NoIcon")->isChecked(), status == msPlaying);
    }
    // Lock and unlock work as a pair: the one that would change nothing is disabled, and the other
    // is the way back.
    in.ToolsLocked = true;
    RunWith(in);
    EXPECT_TRUE(A("Action_Global_Tools_Lock")->isChecked());
    EXPECT_FALSE(A("Action_Global_Tools_Lock")->isEnabled());
    EXPECT_TRUE(A("Action_Global_Tools_UnLock")->isEnabled());
}

// Calls Run directly, because RunWith would always step far enough. 199 ms after the run at 1000
// is refused and exactly 200 ms is accepted, so the limit itself counts as due.
TEST_F(ActionUpdateTest, OneRunPer200Milliseconds) {
    TActionStateInput in = OpenProject();
    EXPECT_TRUE(Updater.Run(1000, in));
    EXPECT_FALSE(Updater.Run(1199, in));
    EXPECT_TRUE(Updater.Run(1200, in));
    EXPECT_EQ(Updater.FinishedRuns, 2);
    // A busy program moves the gate without a run.
    EXPECT_TRUE(Updater.Run(1400, in, true));
    EXPECT_EQ(Updater.FinishedRuns, 2);
    // Only 100 ms after the busy call at 1400. Had that call left the gate at 1200, 300 ms would
    // have passed and this one would run.
    EXPECT_FALSE(Updater.Run(1500, in));
}

// The window runs the update from its idle pass.
TEST(MainWindowActionUpdate, PassesUpdateTheWindowEvery200Milliseconds) {
    // The media manager takes its clock as a plain function, which cannot capture a variable. The
    // time is static so that the local struct's static function can reach it.
    static int64_t now = 5'000'000;
    struct TClock {
        static int64_t Now() { return now; }
    };
    InstallWindowFramework();
    TGlobalMediaManagerOptions options;
    options.Clock = &TClock::Now;
    options.StartWorkerThread = false;
    auto media = std::make_unique<TGlobalMediaManager>(false, options);
    // The global only points at the manager, which this test owns. It has to be set before the
    // window is built and stay set until the window is gone, hence the inner block.
    SetGlobalMediaManager(media.get());
    StartupFinished.store(true);
    ApplicationInactive.store(false);
    {
        TFormMehrspurEditor main;
        TNamedKeyboardLayout de(QStringLiteral("de"));
        main.SetKeyboardLayoutSource(&de);
        // One action, two keyboards: Shift with the Ö key on the German layout and Shift with the
        // backslash key on the US one. Setting another source must replace the old shortcut, not
        // add to it, since the whole list is compared.
        EXPECT_EQ(main.Actions().ShortCuts(QStringLiteral("Action_Modes_ActualEditMode")),
                  QList<QKeySequence>{QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Odiaeresis))});
        TNamedKeyboardLayout us(QStringLiteral("us"));
        main.SetKeyboardLayoutSource(&us);
        EXPECT_EQ(main.Actions().ShortCuts(QStringLiteral("Action_Modes_ActualEditMode")),
                  QList<QKeySequence>{QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Backslash))});
        EXPECT_EQ(main.Actions().ShortCutOwner(QKeySequence(QStringLiteral("Ctrl+Space"))),
                  main.Actions().Action(QStringLiteral("Action_Playback_Start")));

        int hookRuns = 0;
        // The hook gets the gathered state before the rules are applied. Switching
        // ClipboardClearable on here and finding the clear action enabled below proves that a
        // change made in the hook reaches the actions.
        main.ActionStateHook = [&](TActionStateInput& In) {
            ++hookRuns;
            In.ClipboardClearable = true;
        };
        bool done = false;
        // A first run on the first pass gives runs at +50, +250 and +450 ms, so three; a first run
        // at +200 leaves only +400 after it, so two. The bounds below allow for either phase of
        // the gate.
        for (int step = 0; step < 10; ++step) {
            now += 50;
            main.Application_UpdateMainProcessing(done);
        }
        // 500 ms of passes: two or three runs, never one per pass.
        EXPECT_GE(hookRuns, 2);
        EXPECT_LE(hookRuns, 3);
        // The window's own counter must agree with the hook, so passes stopped by the gate are not
        // counted as finished.
        EXPECT_EQ(main.FinishedIdleActions, hookRuns);
        EXPECT_TRUE(main.Actions().Action(QStringLiteral("Action_Project_Clearclipboard"))->isEnabled());
        EXPECT_FALSE(main.Actions().Action(QStringLiteral("Action_Project_Saveproject"))->isEnabled());
        QWidget* noProject = main.findChild<QWidget*>(QStringLiteral("TabSheet_NoProjectLoaded"));
        ASSERT_NE(noProject, nullptr);
        EXPECT_TRUE(main.PageControl_Dateien->isTabVisible(main.PageControl_Dateien->indexOf(noProject)));
        EXPECT_TRUE(main.Panel_LocatorAndAreaInfo->isHidden());
        EXPECT_TRUE(main.Panel_Unten_Grid->isHidden());
    }
    // The global pointer is cleared before the manager is destroyed, so nothing can reach a dead
    // object through it. StartupFinished is global as well and is put back for the tests that
    // follow.
    SetGlobalMediaManager(nullptr);
    media.reset();
    StartupFinished.store(false);
}

// Uses two windows one after the other: the first is changed, saved and destroyed, and the second
// must come up as the first was left.
TEST(MainWindowActionUpdate, ToolPanelsStartAsTheyWereLeftAndHintsNameTheKeys) {
    InstallWindowFramework();
    TNamedKeyboardLayout us(QStringLiteral("us"));
    {
        TFormMehrspurEditor main;
        main.SetKeyboardLayoutSource(&us);
        QAction* on = main.Actions().Action(QStringLiteral("Action_Playback_Continue_ON"));
        // The hint of the ON action lists the keys of its OFF counterpart too, one per line at the
        // end.
        EXPECT_TRUE(on->statusTip().endsWith(QStringLiteral("\r\n[Backspace = ON]\r\n[Shift+Backspace = OFF]")))
            << on->statusTip().toStdString();
        EXPECT_TRUE(main.Actions()
                        .Action(QStringLiteral("Action_Modes_SwapSnapMode"))
                        ->statusTip()
                        .startsWith(QStringLiteral("Snap mode  [A]")));
        auto* header = main.findChild<QToolButton*>(QStringLiteral("scExPanel_Edit_Header"));
        ASSERT_NE(header, nullptr);
        header->setChecked(false); // rolled up
        // The panel state reaches the next window through the saved settings alone, so it has to
        // be written while the first window still exists.
        main.WriteMainSettings();
    }
    TFormMehrspurEditor again;
    auto* edit = again.findChild<QToolButton*>(QStringLiteral("scExPanel_Edit_Header"));
    auto* playback = again.findChild<QToolButton*>(QStringLiteral("scExPanel_Playback_Header"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(playback, nullptr);
    // Only the edit panel was rolled up. The playback panel is checked as well, to show that each
    // panel keeps a state of its own.
    EXPECT_FALSE(edit->isChecked());
    EXPECT_TRUE(playback->isChecked());
}
