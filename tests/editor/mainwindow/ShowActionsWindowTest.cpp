// The main window's actions on an open project, offscreen: the grid key,
// the insert states with their repeat action, dropped files, and the audio
// clip split and the locked refusals on the real command list and undo
// manager.

#include "editor/EditorFixture.h"
#include "audio/WaveCommands.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Drops.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/Undo_Manager.h"
#include "ui/WindowFramework.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using namespace marlith::editortest;

namespace {

// Times here are written as a factor times this constant, so 1000 * WinMS is 10,000,000 units. A
// bare number, such as the play-from position 1000 set in Clip, is in the same units without the
// factor.
constexpr int64_t WinMS = 10000;

// The helpers look up the active project on each call instead of keeping a pointer, so Manager(),
// Clip() and Clips() may be used only after OpenProject() and not once the project is closed.
class ShowActionsWindowTest : public TMainWindowFixture {
protected:
    void RegisterMoreClasses() override { RegisterWaveCommandClasses(); }
    QAction* Action(const char* Name) { return Main->Actions().Action(QLatin1String(Name)); }
    TCommandListmanager* Manager() { return Main->ActiveProjekt()->CommandListManager(); }
    // Adds one audio clip with fixed play-from, fades and volume; only start and duration vary.
    // The closing UpdateLists brings the manager's lists up to date before a test selects or
    // counts the clip. The expected values in the split test (fade-out 300 * WinMS, play-from
    // 1000) come from here.
    TWaveReferenceCommand* Clip(int64_t Start, int64_t Dauer) {
        auto* c = NewCommand<TWaveReferenceCommand>(Manager());
        c->SetAddress(1);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        c->SetWaveDateiName(QStringLiteral("Song.wav"));
        c->StreamingMediaDataObject()->SetPlayFromPos(1000);
        c->SetFadeOut(300 * WinMS);
        c->SetFadeIn(200 * WinMS);
        c->SetVolumeL(40);
        Manager()->UpdateLists(false, true);
        return c;
    }
    // The clips of the project in start order: start, duration, fade-out and
    // the media position they play from.
    std::vector<std::array<int64_t, 4>> Clips(bool WithPlayFrom = true) {
        // Edits and undo steps may have changed the commands since the last update, so the lists
        // are refreshed before they are read.
        Manager()->UpdateLists(false, true);
        std::vector<std::array<int64_t, 4>> clips;
        TCustomCommand* last = nullptr;
        // The walk ends when Commands returns false. The last command is handed back in on each
        // call, so it must live outside the loop. Commands that are not audio clips fail the cast
        // and are skipped.
        for (int32_t i = 0; Manager()->Commands(i, last); ++i)
            if (auto* w = dynamic_cast<TWaveReferenceCommand*>(last))
                clips.push_back({w->StartZeit(), w->Dauer(), w->FadeOut(),
                                 WithPlayFrom ? w->StreamingMediaDataObject()->PlayFromPos() : 0});
        // Arrays compare element by element, so the order is by start, then duration, fade-out and
        // play-from. Comparisons between two results therefore don't depend on the order in the
        // command list.
        std::sort(clips.begin(), clips.end());
        return clips;
    }

};

} // namespace

TEST_F(ShowActionsWindowTest, CtrlDCyclesTheGridAndIsInertWhileAMenuIsOpen) {
    // A key shortcut fires only in the active window, so the test stops here if activation fails
    // instead of reporting wrong grid modes later.
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    Action("Action_Modes_Grid")->setEnabled(true);
    Action("Action_ShortCut_Modes_Grid_SwapGridMode")->setEnabled(true);
    Main->Settings.GridMode = 0;
    std::vector<int> seen;
    // The key goes to the widget with the focus, as real typing would, or to the main window when
    // nothing has it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Main.get();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(target, Qt::Key_D, Qt::ControlModifier);
        seen.push_back(Main->Settings.GridMode);
    }
    // From mode 0 the four presses give 1, 2, 0, 1: three modes, with the wrap after 2. The test
    // goes on from mode 1.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_TRUE(Action("Action_Modes_Grid_ShowOnly")->isChecked());
    EXPECT_EQ(Main->Actions().Tag(QStringLiteral("Action_Modes_Grid")), -1);

    // popup() returns at once, unlike exec(), so the menu stays open while the test continues.
    QMenu menu;
    menu.addAction(QStringLiteral("Entry"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Triggering the action directly bypasses the key handling, which an open popup would take
    // over. What is tested is therefore the action's own refusal: the mode stays 1, and moves to 2
    // only after the menu has closed.
    Action("Action_ShortCut_Modes_Grid_SwapGridMode")->trigger();
    EXPECT_EQ(Main->Settings.GridMode, 1);
    menu.close();
    Action("Action_ShortCut_Modes_Grid_SwapGridMode")->trigger();
    EXPECT_EQ(Main->Settings.GridMode, 2);
}

// The same action both enters and leaves its insert state, while the repeat action remembers it
// after the return to normal.
TEST_F(ShowActionsWindowTest, AnInsertStateTwiceReturnsToNormalAndKeepsTheRepeatAction) {
    TFakeTimeline* t = OpenProject();
    ASSERT_NE(t, nullptr);
    QAction* fade = Action("Action_EditMode_DVEX_InsertFadeCommands");
    fade->trigger();
    EXPECT_EQ(t->FMode, SBM_InsertDVEXFadeCommands);
    fade->trigger();
    EXPECT_EQ(t->FMode, SBM_Normal);
    // The repeat action offers the fade state again.
    Action("Action_Edit_Commands_Insert_DoLastInsert")->trigger();
    EXPECT_EQ(t->FMode, SBM_InsertDVEXFadeCommands);
    EXPECT_TRUE(Action("Action_Edit_Commands_Insert_DoLastInsert")->toolTip().contains(fade->statusTip()));
    // Neither the insert action nor its repeat may leave the locked state, although the repeat
    // action still has a state to offer.
    t->FMode = SBM_Locked;
    fade->trigger();
    Action("Action_Edit_Commands_Insert_DoLastInsert")->trigger();
    EXPECT_EQ(t->FMode, SBM_Locked);
}

TEST_F(ShowActionsWindowTest, DroppedFilesOpenAsDocumentsOrGoToTheTrack) {
    TFakeTimeline* t = OpenProject();
    ASSERT_NE(t, nullptr);
    QStringList opened, dropped;
    // The hooks record the names instead of opening files, so the paths need not exist. They
    // capture local lists by reference and are valid only within this test.
    TDropHooks& h = Main->Drops().Hooks;
    h.OpenProject = [&](const QString& N) { opened << N; };
    h.OpenWave = [&](const QString& N) { opened << N; };
    h.DropOnTrack = [&](const QStringList& N, QPoint) { dropped << N; };
    struct TCase {
        QStringList Names;
        bool Locked;
        QStringList Opened;
        QStringList Dropped;
    };
    const QString project = QStringLiteral("/show/Other.KTR_Project_Quovanta_Veldt");
    // A project among the files sends the whole drop to opening, even when locked. A single audio
    // file is both opened and dropped on the track, and its upper-case extension counts too. A mix
    // without a project goes only to the track, and a locked timeline takes nothing there.
    const TCase cases[] = {
        {{project, QStringLiteral("/a/Song.wav")}, false, {project, QStringLiteral("/a/Song.wav")}, {}},
        {{QStringLiteral("/a/Song.WAV")}, false, {QStringLiteral("/a/Song.WAV")}, {QStringLiteral("/a/Song.WAV")}},
        {{QStringLiteral("/a/Image.png"), QStringLiteral("/a/Song.wav")},
         false,
         {},
         {QStringLiteral("/a/Image.png"), QStringLiteral("/a/Song.wav")}},
        {{QStringLiteral("/a/Image.png")}, true, {}, {}},
        {{project}, true, {project}, {}},
    };
    for (const TCase& c : cases) {
        // Both lists and the mode are set anew for each case, so no case sees the result of the
        // one before.
        opened.clear();
        dropped.clear();
        t->FMode = c.Locked ? SBM_Locked : SBM_Normal;
        Main->ProcessDroppedFiles(c.Names, QPoint(50, 50));
        EXPECT_EQ(opened, c.Opened) << c.Names.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(dropped, c.Dropped) << c.Names.join(QLatin1Char(' ')).toStdString();
    }
    // One project file is enough for the tabs to accept the drop, wherever it stands in the list;
    // an image alone is refused.
    EXPECT_TRUE(Main->Drops().AcceptOnTabs({QStringLiteral("/a/x.png"), project}));
    EXPECT_FALSE(Main->Drops().AcceptOnTabs({QStringLiteral("/a/x.png")}));
}

// The clip runs from 1000 to 5000 (times WinMS) and is cut at 2000.
TEST_F(ShowActionsWindowTest, TheSplitMakesTwoClipsAndTwoUndosRestoreTheOne) {
    TFakeTimeline* t = OpenProject();
    ASSERT_NE(t, nullptr);
    TUndo_Manager* undo = Main->ActiveProjekt()->UndoManager();
    ASSERT_NE(undo, nullptr);
    TWaveReferenceCommand* clip = Clip(1000 * WinMS, 4000 * WinMS);
    // The split works on the actual command, so the clip must be made current first.
    Manager()->SetActualCommand(clip);
    // A restored clip checks its play-from against its source once that is
    // analysed; the undo steps restore the places and fades.
    const auto before = Clips(false);
    TMainEditActions& e = Main->EditActions();

    // On the clip's start or end the split is not offered and does nothing.
    for (int64_t at : {int64_t(1000), int64_t(5000)}) {
        t->FLocator = at * WinMS;
        EXPECT_FALSE(e.CanSplitActual_Command());
        EXPECT_FALSE(e.SplitWaveReferenceAtLocator());
    }
    t->FLocator = 2000 * WinMS;
    ASSERT_TRUE(e.SplitWaveReferenceAtLocator());
    const auto split = Clips();
    ASSERT_EQ(split.size(), 2u);
    // The left half keeps its start and play-from, is shortened to 2000 - 1000 = 1000, and loses
    // its fade-out, which moves to the right half with the clip's old end.
    EXPECT_EQ(split[0], (std::array<int64_t, 4>{1000 * WinMS, 1000 * WinMS, 0, 1000}));
    EXPECT_EQ(split[1][0], 2000 * WinMS);
    EXPECT_EQ(split[1][1], 3000 * WinMS);
    EXPECT_EQ(split[1][2], 300 * WinMS);
    EXPECT_EQ(split[1][3], 1000 + 1000 * WinMS) << "the right half plays on from the locator's media position";

    // The split takes two undo steps. After the first a single clip is left, and only after the
    // second do start, duration and fade-out match the state before the split.
    ASSERT_TRUE(undo->Undo(1, true));
    EXPECT_EQ(Clips().size(), 1u) << "the first undo removes the new clip";
    ASSERT_TRUE(undo->Undo(1, true));
    EXPECT_EQ(Clips(false), before);
}

TEST_F(ShowActionsWindowTest, LockedEditingRefusesEveryChange) {
    TFakeTimeline* t = OpenProject();
    ASSERT_NE(t, nullptr);
    TWaveReferenceCommand* a = Clip(1000 * WinMS, 1000 * WinMS);
    TWaveReferenceCommand* b = Clip(3000 * WinMS, 1000 * WinMS);
    // MultiSelect is on while both clips are selected so that the second joins the first, then off
    // again for the calls under test.
    Manager()->MultiSelect = true;
    a->SetSelected(true);
    b->SetSelected(true);
    Manager()->MultiSelect = false;
    Manager()->SetActualCommand(a);
    Manager()->UpdateLists(false, true);
    // Grouping must be possible before the lock is set; otherwise the refusals below would prove
    // nothing.
    ASSERT_TRUE(Manager()->CanGroup());
    // 1500 lies inside the first clip, which runs from 1000 to 2000, so the position is no reason
    // to refuse the split.
    t->FLocator = 1500 * WinMS;
    t->FMode = SBM_Locked;
    const auto before = Clips();
    TMainEditActions& e = Main->EditActions();
    EXPECT_FALSE(e.Edit_GroupUnGroup());
    EXPECT_FALSE(e.Edit_TotalUngroup());
    EXPECT_FALSE(e.Edit_Delete());
    EXPECT_FALSE(e.Edit_Paste());
    EXPECT_FALSE(e.SplitWaveReferenceAtLocator());
    EXPECT_FALSE(e.AutoFadeDown());
    // Clips() does not report groups, so the group count is checked separately.
    EXPECT_EQ(a->GroupIDCount(), 0);
    EXPECT_EQ(Clips(), before);
    EXPECT_EQ(t->FMode, SBM_Locked);
    // The counter-check: with the same selection and only the mode changed, the grouping now
    // succeeds.
    t->FMode = SBM_Normal;
    EXPECT_TRUE(e.Edit_GroupUnGroup());
    EXPECT_GT(a->GroupIDCount(), 0);
}

TEST_F(ShowActionsWindowTest, SaveAsMacroWritesEverySelectedCommand) {
    ASSERT_NE(OpenProject(), nullptr);
    TMainEditActions& e = Main->EditActions();
    const QString file = Temp.path() + QStringLiteral("/Three.KTR_Macro");
    // Stands in for the save dialog and checks that it counts as one open modal dialog while the
    // name is asked. After the save the count must be back at 0.
    Main->SaveDialogHook = [&](const QString&, const QString&, int&) {
        EXPECT_EQ(ModalDialogCount.load(), 1);
        return file;
    };
    EXPECT_FALSE(e.SaveSelectedAsMacro()) << "nothing selected";
    std::vector<TWaveReferenceCommand*> clips{Clip(0, 1000 * WinMS), Clip(2000 * WinMS, 1000 * WinMS),
                                             Clip(4000 * WinMS, 1000 * WinMS)};
    Manager()->MultiSelect = true;
    for (TWaveReferenceCommand* c : clips)
        c->SetSelected(true);
    Manager()->MultiSelect = false;
    Manager()->UpdateLists(false, true);
    ASSERT_TRUE(e.SaveSelectedAsMacro());
    EXPECT_EQ(ModalDialogCount.load(), 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file counts the commands and has one section for each.
    QByteArray bytes = written.readAll();
    // Text stored with two bytes per character has a zero byte beside each ASCII one. Without the
    // zeros the plain searches below match it.
    bytes.replace('\0', QByteArray());
    EXPECT_TRUE(bytes.contains("CommandCount=3"));
    // Sections are numbered from 0, so three commands end at 2 and a section 3 would be one too
    // many.
    EXPECT_TRUE(bytes.contains("[CmdNr_2]"));
    EXPECT_FALSE(bytes.contains("[CmdNr_3]"));
    // An empty name is the cancelled dialog; the clips are still selected, so the selection is not
    // what makes the save fail.
    Main->SaveDialogHook = [](const QString&, const QString&, int&) { return QString(); };
    EXPECT_FALSE(e.SaveSelectedAsMacro()) << "cancelled";
}

// The file dialog runs the event loop, where a remote command may close the
// project: the name chosen afterwards saves nothing, and says so.
TEST_F(ShowActionsWindowTest, SaveAsMacroOfAProjectClosedWhileTheFileIsAskedSavesNothing) {
    ASSERT_NE(OpenProject(), nullptr);
    TMainEditActions& e = Main->EditActions();
    Clip(0, 1000 * WinMS)->SetSelected(true);
    Manager()->UpdateLists(false, true);
    const QString file = Temp.path() + QStringLiteral("/Closed.KTR_Macro");
    bool closed = false;
    // Closes the project from inside the save call, between the check of the selection and the
    // writing. The clip and its manager must not be used after this point.
    Main->SaveDialogHook = [&](const QString&, const QString&, int&) {
        closed = Main->Close_ActiveSheet();
        return file;
    };
    EXPECT_FALSE(e.SaveSelectedAsMacro());
    // Shows that the dialog was reached and the close succeeded, so the false result does not come
    // from an earlier refusal.
    EXPECT_TRUE(closed);
    EXPECT_FALSE(QFileInfo::exists(file));
}
