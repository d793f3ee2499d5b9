// The multitrack control as the operator uses it: tracks added and removed,
// rows sized and scrolled, headers dragged, tracks searched, the edit lock,
// and mouse edits on real command lists.

#include "MehrSpurControlFixture.h"
#include "timeline/EditLock.h"

#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

namespace marlith::test {

using namespace mstest;

TEST_F(TMehrSpurControlTest, AddTrackPlacesAndAddressesByClass) {
    // Below the class's last address nothing more fits.
    Control->AddTrack(-1, TestTrackClass(), false, false)->SetAddress(7);
    // A refused track comes back as null and leaves the count alone, so callers have to check the
    // result.
    EXPECT_EQ(Control->AddTrack(-1, TestTrackClass(), false, false), nullptr);
    EXPECT_EQ(Control->GetTrackCount(), 1);

    // After the last track of the class, above the class's highest address.
    ASSERT_TRUE(Control->RemoveTrack(0));
    Control->AddTrack(-1, TestTrackClass(), false, false);
    Control->AddTrack(-1, TestTrackClass(), false, false);
    Control->AddTrack(-1, CustomSpurControlClass(), false, false);
    // Raising the first track to 5 makes the highest address differ from the last track's. The new
    // track gets 5 + 1 = 6 and index 2, behind the two tracks of its class, which pushes the
    // base-class track from 2 to 3.
    Control->Tracks(0)->SetAddress(5);
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TrackIndex(), 2);
    EXPECT_EQ(t->Address(), 6);
    EXPECT_EQ(Control->Tracks(3)->SpurControlClass(), CustomSpurControlClass());

    // A number beyond the list inserts after the last track.
    TCustomSpurControl* w = Control->AddTrack(9, WideTrackClass(), false, false);
    // There are four tracks at this point, so number 9 ends up as index 4.
    EXPECT_EQ(w->TrackIndex(), 4);
    EXPECT_EQ(Control->AddTrack(0, QStringLiteral("TNoSuchSpurControl"), false, false), nullptr);
    // Number 0 means directly behind track 0, hence index 1. The unknown name just before it gives
    // null.
    EXPECT_EQ(Control->AddTrack(0, QStringLiteral("TCustomSpurControl"), false, false)->TrackIndex(), 1);

    // A number outside the list removes nothing.
    const int32_t count = Control->GetTrackCount();
    EXPECT_FALSE(Control->RemoveTrack(count));
    EXPECT_FALSE(Control->RemoveTrack(-1));
    EXPECT_EQ(Control->GetTrackCount(), count);
    EXPECT_EQ(Control->TrackOfClassAndAddress(WideTrackClass(), 42, false), nullptr);
    // The last argument asks for a missing track to be created; the same lookup with false has
    // just returned null. The cast is needed because the call does not return a track pointer.
    auto* created =
        dynamic_cast<TCustomSpurControl*>(Control->TrackOfClassAndAddress(WideTrackClass(), 42, true));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Address(), 42);
    // 100 is one past the class's last address of 99, so even the creating lookup returns null.
    EXPECT_EQ(Control->TrackOfClassAndAddress(WideTrackClass(), 100, true), nullptr);
}

// The starting width of 150 lies below the limit of 180 that the setter applies. Setting 150
// therefore gives 180, so writing back the width just read can change it; 1000 is cut to 400, and
// 250 passes through.
TEST_F(TMehrSpurControlTest, HeaderWidthIsClampedOnceSet) {
    EXPECT_EQ(Control->HeaderPanelWidth(), 150);
    for (auto [in, out] : {std::pair{150, 180}, {1000, 400}, {250, 250}}) {
        Control->SetHeaderPanelWidth(in);
        EXPECT_EQ(Control->HeaderPanelWidth(), out) << in;
    }
}

TEST_F(TMehrSpurControlTest, PanelGeometry) {
    ShowSheet();
    TMehrSpurPanel* panel = Control->MehrSpurPanel();
    Control->resize(Control->width(), 200);
    // With 200 pixels of client height and a panel of 500, the top may lie between 200 - 500 =
    // -300 and 0. The checks below test both ends of that range.
    panel->Setze_Height(500, false, false);
    panel->Setze_Top(-300, false);
    // The second argument of Setze_Top turns on the skipping of small moves. With it, 60 pixels
    // are ignored and 150 are carried out; with false the position is just clamped, so 50 becomes
    // 0 and -400 becomes -300.
    panel->Setze_Top(panel->y() + 60, true);
    EXPECT_EQ(panel->y(), -300) << "a small move of a tall panel is skipped";
    panel->Setze_Top(panel->y() + 150, true);
    EXPECT_EQ(panel->y(), -150);
    panel->Setze_Top(50, false);
    EXPECT_EQ(panel->y(), 0);
    panel->Setze_Top(-400, false);
    EXPECT_EQ(panel->y(), -300);
    // The height is held between 1 and 32767.
    for (auto [in, out] : {std::pair{0, 1}, {40000, 32767}}) {
        panel->Setze_Height(in, false, false);
        EXPECT_EQ(panel->height(), out);
    }
    panel->Setze_Height(100, false, false);
    EXPECT_EQ(panel->y(), 0) << "a panel lower than the client area stays at the top";

    Control->resize(Control->width(), 400);
    panel->Setze_Height(1000, false, false);
    panel->Setze_Top(-500, false);
    // Zoom scales height and top together: 1000 becomes 1200 and -500 becomes -600. The lowest top
    // allowed is now 400 - 1200 = -800, so the clamp does not disturb the result. A factor of 1
    // changes nothing.
    panel->Zoom(1.2);
    EXPECT_EQ(panel->height(), 1200);
    EXPECT_EQ(panel->y(), -600);
    panel->Zoom(1);
    EXPECT_EQ(panel->height(), 1200);
}

TEST_F(TMehrSpurControlTest, RowsKeepTheirMinimumAndSelectedRowsSizeTogether) {
    ShowSheet();
    for (int i = 0; i < 3; ++i)
        Control->AddTrack(-1, WideTrackClass(), false, false);
    TSpurPanel* row = Control->TrackPanels(0);
    // A plain widget resize is enough to meet the minimum: asking for 10 gives 18.
    row->resize(row->width(), 10);
    EXPECT_EQ(row->height(), 18);
    Control->Tracks(0)->SetTrackSelected(true);
    Control->Tracks(2)->SetTrackSelected(true);
    // Called on one row, this sizes the selected rows 0 and 2; the unselected row between them
    // keeps its 50.
    row->SetHeightOfSelectedTracks(40);
    EXPECT_EQ(Control->TrackPanels(0)->height(), 40);
    EXPECT_EQ(Control->TrackPanels(1)->height(), 50);
    EXPECT_EQ(Control->TrackPanels(2)->height(), 40);
    // The rows are stacked without gaps in list order.
    EXPECT_EQ(Control->TrackPanels(1)->y(), 40);
    EXPECT_EQ(Control->TrackPanels(2)->y(), 90);
    // Row 2 starts at 40 + 50 = 90 and is 40 high, so y 95 falls inside it.
    EXPECT_EQ(Control->NumberOfTrackAtYPos(95), 2);
}

TEST_F(TMehrSpurControlTest, NearestFirstSearchOrder) {
    ShowSheet();
    for (int i = 0; i < 10; ++i)
        Control->AddTrack(-1, WideTrackClass(), false, false);
    // Carries the state of a search from FindFirstTrack to FindNextTrack. FindTrackClose ends the
    // pass, after which the same object serves the next one.
    TFindTrackData d;
    std::vector<int32_t> order;
    for (bool found =
             Control->FindFirstTrack(Control->Tracks(5), WideTrackClass(), d, false, false, true, false);
         found; found = Control->FindNextTrack(d, false))
        order.push_back(d.ActualTrack->TrackIndex());
    Control->FindTrackClose(d);
    // From track 5 the search alternates between below and above: 6, 4, 7, 3 and so on. After 9
    // there is nothing left below, so 1 and 0 follow directly. The base track itself is not
    // returned.
    EXPECT_EQ(order, (std::vector<int32_t>{6, 4, 7, 3, 8, 2, 9, 1, 0}));

    // Cyclic, selected only, from an unselected base: below first, then
    // from the top.
    for (int i : {2, 7, 8})
        Control->Tracks(i)->SetTrackSelected(true);
    // For this pass the flag for selected tracks is on and the nearest-first flag is off. From
    // base 5 the search meets 7 and 8, then wraps round to 2.
    order.clear();
    for (bool found =
             Control->FindFirstTrack(Control->Tracks(5), WideTrackClass(), d, false, true, false, false);
         found; found = Control->FindNextTrack(d, false))
        order.push_back(d.ActualTrack->TrackIndex());
    Control->FindTrackClose(d);
    EXPECT_EQ(order, (std::vector<int32_t>{7, 8, 2}));

    // The same class and address is found once per pass.
    Control->Tracks(8)->SetAddress(7);
    order.clear();
    for (bool found =
             Control->FindFirstTrack(Control->Tracks(5), WideTrackClass(), d, false, true, false, false);
         found; found = Control->FindNextTrack(d, false))
        order.push_back(d.ActualTrack->TrackIndex());
    Control->FindTrackClose(d);
    EXPECT_EQ(order, (std::vector<int32_t>{7, 2}));

    // Over a header the whole row counts; outside the control nothing.
    TCustomSpurControl* t = nullptr;
    QWidget* header = Control->Tracks(1)->HeaderPanel();
    EXPECT_TRUE(Control->FindTrackAtPoint(header->mapToGlobal(QPoint(5, 5)), t));
    EXPECT_EQ(t, Control->Tracks(1));
    // t still holds the track from the call before, so the null check below shows that a miss
    // clears the output argument and does not merely leave it alone.
    EXPECT_FALSE(Control->FindTrackAtPoint(Control->mapToGlobal(QPoint(-5, 5)), t));
    EXPECT_EQ(t, nullptr);
}

TEST_F(TMehrSpurControlTest, HeaderDragMovesOrSelectsTracks) {
    // Eight rows of 50 pixels need 400, so the sheet is made taller than the fixture's 400 to keep
    // all the headers in view.
    Sheet->resize(900, 700);
    ShowSheet();
    for (int i = 0; i < 8; ++i)
        Control->AddTrack(-1, WideTrackClass(), false, false);
    auto header = [this](int I) { return Control->Tracks(I)->HeaderPanel(); };
    auto dragHeader = [&](int From, std::vector<int> Over, Qt::KeyboardModifiers Mods) {
        QWidget* h = header(From);
        Mouse(h, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton, Mods);
        for (int o : Over) {
            // The events keep going to the header that was pressed, as they do while Qt holds the
            // mouse for it. The point over the other header is therefore converted into the
            // pressed header's own coordinates.
            const QPoint target = h->mapFromGlobal(header(o)->mapToGlobal(QPoint(12, 20)));
            Mouse(h, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, Mods);
        }
        Mouse(h, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton, Mods);
    };
    TCustomSpurControl* moved = Control->Tracks(2);
    TCustomSpurControl* third = Control->Tracks(3);
    // With Ctrl the drag moves the track. Track 2 lands at 5 and the tracks it passes move up by
    // one, so the former track 3 is now 2.
    dragHeader(2, {5}, Qt::ControlModifier);
    EXPECT_EQ(moved->TrackIndex(), 5);
    EXPECT_EQ(third->TrackIndex(), 2);
    // The action is still readable after the release; it is not reset to an idle value.
    EXPECT_EQ(Control->HeaderPanelAktion, HPA_MoveTracks);
    EXPECT_EQ(Control->TrackPanels(5)->y(), 5 * 50);

    // Without Ctrl the drag selects. It runs from 1 down to 4 and back to 2, and the release comes
    // over the first header again, yet 1 to 4 stay selected: going back does not shrink the range.
    dragHeader(1, {4, 2}, Qt::NoModifier);
    std::vector<int> selected;
    for (int i = 0; i < Control->GetTrackCount(); ++i)
        if (Control->Tracks(i)->TrackSelected())
            selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Control->SelectedTrackCount(), 4);
}

TEST_F(TMehrSpurControlTest, EditModesAndTheEditLock) {
    int changes = 0;
    Control->OnSpurBearbeitungsModusChanged = [&](TMehrSpurControl*) { ++changes; };
    TCustomCommand* actual = Add(0, 10000000);
    Manager->SetActualCommand(actual);

    // Answers is the script for the host and Questions the number of prompts the request should
    // raise. A prompt nobody expected would show up as a wrong count.
    struct Step {
        TSBMModus Request;
        std::vector<std::pair<bool, QString>> Answers;
        TSBMModus Expected;
        int Questions;
    };
    // The steps form a chain: each starts in the mode the one before it left, so they cannot be
    // reordered. The refused requests, for example, count as refused because the control is in
    // SBM_InsertDVEXFadeCommands by then and stays there.
    const Step steps[] = {
        {SBM_Locked, {{true, QString()}}, SBM_Locked, 1},  // lock, no password
        {SBM_Normal, {}, SBM_Normal, 0},                   // nothing to ask
        {SBM_Locked, {{false, QString()}}, SBM_Normal, 1}, // cancelled: stays unlocked
        {SBM_InsertDVEXFadeCommands, {}, SBM_InsertDVEXFadeCommands, 0},
        {SBM_AutoFadeDown, {}, SBM_InsertDVEXFadeCommands, 0}, // refused
        {SBM_StretchSelectedCommands, {}, SBM_InsertDVEXFadeCommands, 0},
        {SBM_Normal, {}, SBM_Normal, 0},
    };
    for (const Step& s : steps) {
        Host.Answers = s.Answers;
        Host.Asked.clear();
        const int before = changes;
        Control->SetSpurBearbeitungsModus(s.Request);
        EXPECT_EQ(Control->SpurBearbeitungsModus(), s.Expected) << int(s.Request);
        EXPECT_EQ(Host.Asked.size(), size_t(s.Questions)) << int(s.Request);
        EXPECT_EQ(changes, before + 1) << "the event fires also on refusal";
    }
    EXPECT_EQ(Manager->ActualCommand(), actual) << "the projector mode keeps the actual command";
    // Unlike the modes in the table, entering this one drops the actual command.
    Control->SetSpurBearbeitungsModus(SBM_InsertWaveSample);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    // Here no event is expected, in contrast to a refused request, which does raise one. Listeners
    // can thus be called without a change of mode, but not for a request that names the current
    // one.
    const int before = changes;
    Control->SetSpurBearbeitungsModus(SBM_InsertWaveSample);
    EXPECT_EQ(changes, before) << "the current mode again changes nothing";
    // The time comes from the control's Clock. Now has not moved in this test, so the values must
    // match exactly.
    EXPECT_NEAR(double(Control->SpurBearbeitungsModus_LastChangedTime()), double(Now), 0);
}

TEST_F(TMehrSpurControlTest, ClickMovesTheLocatorSnappedToACommand) {
    ShowSheet();
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    QApplication::processEvents();
    Add(20000000, 10000000); // 2 s .. 3 s
    Services.Snap = true;
    // The click goes five pixels to the left of the command's start, onto empty track. The exact
    // 20000000 expected below can therefore come from snapping alone, as the clicked pixel stands
    // for an earlier position.
    const int32_t x = Px(t, 20000000) - 5;
    Mouse(t, QEvent::MouseMove, QPoint(x - 40, 10), Qt::NoButton, Qt::NoButton);
    Mouse(t, QEvent::MouseButtonPress, QPoint(x, 10), Qt::LeftButton, Qt::LeftButton);
    // The locator mode begins with the press and ends with the release; both must be checked,
    // since a mode left behind would affect the next gesture.
    EXPECT_EQ(Control->MehrSpurModus(), msmMoveLocator);
    Mouse(t, QEvent::MouseButtonRelease, QPoint(x, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Control->MehrSpurModus(), msmIdle);
    EXPECT_EQ(Control->Locator(), 20000000);
    EXPECT_TRUE(Project.Steps.empty());
}

TEST_F(TMehrSpurControlTest, AreaStartDraggedPastItsEndBecomesTheEnd) {
    ShowSheet();
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    QApplication::processEvents();
    Control->SetAreaStart(10000000);
    Control->SetAreaStop(20000000);
    // The start is grabbed one pixel beside its line at 1 s and taken to 5 s, past the end at 2 s.
    // The two then trade roles: the old end becomes the start, and the dragged edge becomes the
    // end.
    Drag(t, QPoint(Px(t, 10000000) + 1, 10), QPoint(Px(t, 50000000), 10));
    EXPECT_EQ(Control->AreaStart(), 20000000);
    // Ten seconds are spread over roughly 720 pixels, about 139000 units per pixel. The tolerance
    // of 200000 thus allows a little more than one pixel of rounding.
    EXPECT_NEAR(double(Control->AreaStop()), 50000000.0, 200000.0);
    EXPECT_TRUE(Project.Steps.empty()) << "area drags record no undo step";
}

TEST_F(TMehrSpurControlTest, CommandDragsRecordOneUndoPair) {
    ShowSheet();
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    QApplication::processEvents();
    TTestPaintCommand* c = Add(20000000, 10000000);
    // 2.5 s is the centre of a command from 2 s to 3 s, well away from its edges, so the press
    // takes hold of the whole command.
    const QPoint middle(Px(t, 25000000), t->height() / 2);

    // A click selects and records nothing.
    Mouse(t, QEvent::MouseMove, middle - QPoint(30, 0), Qt::NoButton, Qt::NoButton);
    Mouse(t, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    Mouse(t, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(c->Selected());
    EXPECT_TRUE(Project.Steps.empty());
    EXPECT_EQ(c->StartZeit(), 20000000);

    // X-fine: three pixels do not move it.
    Now += 300;
    Services.XFine = true;
    // The drag ends three pixels on, and the start must be exactly unchanged, not just close.
    Drag(t, middle, middle + QPoint(3, 0));
    EXPECT_EQ(c->StartZeit(), 20000000);
    Services.XFine = false;
    // Emptied so that the count below covers the next drag alone, whatever the short one recorded.
    Project.Steps.clear();

    // Grid and snap: the start lands on the grid; one pair of steps.
    Host.Grid = true;
    Services.Snap = true;
    // The distance is the pixel width of 2.1 s, which would put the start near 4.1 s. Being off
    // the grid on purpose, it lets the remainder check tell a snapped start from a freely dragged
    // one.
    Drag(t, middle, middle + QPoint(Px(t, 41000000) - Px(t, 20000000), 0));
    EXPECT_EQ(c->StartZeit() % 10000000, 0);
    // Rules out a drag that did nothing, since the old start also lies on the grid.
    EXPECT_GT(c->StartZeit(), 20000000);
    ASSERT_EQ(Project.Steps.size(), 2u);
    EXPECT_EQ(Project.Steps[0], std::make_pair(QStringLiteral("Move command(s)"), true));
    EXPECT_EQ(Project.Steps[1], std::make_pair(QStringLiteral("Move command(s)"), false));

    // A Ctrl-click on the selected command deselects it.
    Now += 300;
    // The command has moved, so its middle is worked out anew from the current start.
    const QPoint now(Px(t, c->StartZeit() + 5000000), t->height() / 2);
    Mouse(t, QEvent::MouseMove, now, Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    Mouse(t, QEvent::MouseButtonPress, now, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Control->MehrSpurModus(), msmMoveCommand);
    EXPECT_EQ(Manager->ActualCommand(), c);
    // The press may still turn into a drag, so the command stays selected and the mode is already
    // msmMoveCommand. The deselection follows with the release.
    EXPECT_TRUE(c->Selected());
    Mouse(t, QEvent::MouseButtonRelease, now, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_FALSE(c->Selected());
    EXPECT_EQ(Control->MehrSpurModus(), msmIdle);
}

} // namespace marlith::test

namespace marlith::test {

TEST_F(TMehrSpurControlTest, IdlePassCarriesOutDeferredWork) {
    ShowSheet();
    Control->AddTrack(-1, TestTrackClass(), false, false);
    TCustomSpurControl* wide = Control->AddTrack(-1, WideTrackClass(), false, false);
    // A request from another thread waits for the idle pass.
    std::thread([this] {
        Control->ForceInvalidateInIdleAction_TracksOfClassAndAddress(WideTrackClass(), -1);
    }).join();
    EXPECT_FALSE(wide->NeedsInvalidateTrack());
    Now += 1000;
    // One pass uses up the request: afterwards neither the track nor the control's flag has
    // anything pending, so the next pass does not repeat the work.
    Control->IdleAction(Now);
    EXPECT_FALSE(wide->NeedsInvalidateTrack());
    EXPECT_FALSE(Control->FForceInvalidateInIdleAction.load());

    // A rebuild request drops the shared resources until the next paint.
    BuildTimelinePaintResources();
    Control->Invalidate_Tracks(false, true, nullptr, false);
    EXPECT_FALSE(SpurPaintResourcesBuilt());
}

TEST_F(TMehrSpurControlTest, AbortedFileDragDeletesOnlyWhatItInserted) {
    ShowSheet();
    Control->AddTrack(-1, TestTrackClass(), false, false);
    TTestPaintCommand* mine = Add(10000000, 10000000);
    TTestPaintCommand* preview = Add(40000000, 10000000);
    // Multi-selection is on just long enough to have both commands selected together. The clean-up
    // must then tell them apart by the list of inserted commands and not by selection.
    Manager->MultiSelect = true;
    mine->SetSelected(true);
    preview->SetSelected(true);
    Manager->MultiSelect = false;
    Control->DragInsertedCommands = {preview};
    // A file name with no drag running is the state an aborted drag leaves behind. The idle pass
    // finds it, removes the listed commands and clears the name. The preview pointer must not be
    // used after that.
    Control->FActual_DragDropFileName = QStringLiteral("/media/clip.wav");
    Now += 1000;
    Control->IdleAction(Now);
    TCommandList* list = Manager->GetCommandList(TTestPaintCommand::Class(), 0, false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCommandCount(), 1);
    EXPECT_EQ(list->GetCommand(0), mine);
    EXPECT_TRUE(mine->Selected());
    EXPECT_TRUE(Control->Actual_DragDropFileName().isEmpty());
}

} // namespace marlith::test

// ---------------------------------------------------------------------------
// The edit lock over a real project

namespace marlith::test {

// Adds a project and a media manager to the control, since the password is kept in the project and
// presentation mode in the media manager.
class TEditLockTest : public TMehrSpurControlTest {
protected:
    void SetUp() override {
        TMehrSpurControlTest::SetUp();
        SetPlaybackAccessManagerForTesting(&AccessManager);
        TGlobalMediaManagerOptions options;
        // No worker thread and a plain factory keep the media manager passive; the tests just read
        // its presentation mode.
        options.StartWorkerThread = false;
        options.Factory = &NoDevices;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(TestHome() + QStringLiteral("/lock/show.mp"));
        QDir().mkpath(TestHome() + QStringLiteral("/lock"));
        Control->SetMehrSpurProjekt(Projekt.get());
        Projekt->ConnectToMehrSpurControl(Control);
    }
    void TearDown() override {
        // The control outlives the project here, so it has to let go of it first. The global media
        // pointer is likewise cleared before its object is destroyed, and the base TearDown comes
        // last.
        Control->SetMehrSpurProjekt(nullptr);
        Projekt.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        TMehrSpurControlTest::TearDown();
    }
    // Requests a mode with scripted answers; the questions asked.
    QStringList Request(TSBMModus Mode, std::vector<std::pair<bool, QString>> Answers) {
        Host.Answers = std::move(Answers);
        Host.Asked.clear();
        Host.Defaults.clear();
        Control->SetSpurBearbeitungsModus(Mode);
        return Host.Asked;
    }

    // Declared before Media, which was given its address, so that it is destroyed after it.
    TMediaManagerFactory NoDevices;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
};

TEST_F(TEditLockTest, PasswordTransitions) {
    const QString lockQ = QStringLiteral("Lock editing with a password?");
    const QString checkQ = QStringLiteral("Password check");
    EXPECT_EQ(Request(SBM_Locked, {{true, QStringLiteral("secret")}}), QStringList{lockQ});
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    // Presentation mode goes on with the lock and off again with the unlock checked below.
    EXPECT_TRUE(Media->PresentationMode());
    EXPECT_NE(Projekt->EnableEditPassword(), QStringLiteral("secret")) << "kept as a hash";

    // A wrong password and a cancelled prompt end alike: one question, no second try, and the lock
    // stays.
    for (auto answer : {std::pair{true, QStringLiteral("wrong")}, std::pair{false, QString()}}) {
        EXPECT_EQ(Request(SBM_Normal, {answer}), QStringList{checkQ});
        EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    }
    EXPECT_EQ(Request(SBM_Normal, {{true, QStringLiteral("secret")}}), QStringList{checkQ});
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_FALSE(Media->PresentationMode());

    // Locking again offers a placeholder that keeps the stored password.
    Request(SBM_Locked, {{true, TMehrSpurControl::StoredPasswordPlaceholder()}});
    // Defaults holds the text the prompt was filled with. Returning it unchanged must leave the
    // old password valid, which the next line proves by verifying "secret", and not store the
    // placeholder as a new one.
    EXPECT_EQ(Host.Defaults, QStringList{TMehrSpurControl::StoredPasswordPlaceholder()});
    EXPECT_TRUE(Projekt->VerifyEnableEditPassword(QStringLiteral("secret")));
    // Back to normal mode, because the next request has to be a real change to raise the lock
    // question.
    Request(SBM_Normal, {{true, QStringLiteral("secret")}});
    // An empty answer removes it: unlocking then asks nothing.
    Request(SBM_Locked, {{true, QString()}});
    EXPECT_TRUE(Projekt->EnableEditPassword().isEmpty());
    EXPECT_TRUE(Request(SBM_Normal, {}).isEmpty());
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);

    // The silent-lock marker locks and unlocks without a question.
    Projekt->SetEnableEditPasswordHash(QLatin1String(EditLockSentinel));
    EXPECT_TRUE(Request(SBM_Locked, {}).isEmpty());
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    // The marker is used up by the locking, so it has to be set a second time to try the silent
    // unlock.
    EXPECT_TRUE(Projekt->EnableEditPassword().isEmpty());
    Projekt->SetEnableEditPasswordHash(QLatin1String(EditLockSentinel));
    EXPECT_TRUE(Request(SBM_Normal, {}).isEmpty());
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
}

TEST_F(TEditLockTest, ClientForcedLockKeepsTheStoredPassword) {
    Projekt->SetEnableEditPassword(QStringLiteral("secret"));
    const QString stored = Projekt->EnableEditPassword();
    Services.NetClient = true;
    // The request is for normal mode, but a client ends up locked and is not asked anything. The
    // stored password must come through untouched, both in memory and in the saved file.
    EXPECT_TRUE(Request(SBM_Normal, {}).isEmpty());
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(Projekt->EnableEditPassword(), stored);
    ASSERT_TRUE(Projekt->SaveProjekt(Control));
    QFile f(Projekt->ProjektDateiName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The project file is UTF-16.
    const QByteArray data = f.readAll();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("EnableEditPassword=") + stored));
}

TEST_F(TEditLockTest, TheQuickLockAsksNothingAndKeepsThePassword) {
    Projekt->SetEnableEditPassword(QStringLiteral("secret"));
    const QString stored = Projekt->EnableEditPassword();
    Host.Answers.clear();
    Host.Asked.clear();
    // True means that this call set the lock; called again on a locked control, it returns false.
    EXPECT_TRUE(LockPlaybackOnly(*Control));
    EXPECT_TRUE(Host.Asked.isEmpty());
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(Projekt->EnableEditPassword(), stored);
    EXPECT_FALSE(LockPlaybackOnly(*Control));
    // Unlocking asks for the kept password; a wrong one keeps the lock.
    EXPECT_EQ(Request(SBM_Normal, {{true, QStringLiteral("guess")}}), QStringList{QStringLiteral("Password check")});
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    // The password set before the quick lock is the one that opens it.
    Request(SBM_Normal, {{true, QStringLiteral("secret")}});
    EXPECT_EQ(Control->SpurBearbeitungsModus(), SBM_Normal);
    // Without a password the quick lock leaves none behind.
    Projekt->SetEnableEditPasswordHash(QString());
    EXPECT_TRUE(LockPlaybackOnly(*Control));
    EXPECT_TRUE(Projekt->EnableEditPassword().isEmpty());
    EXPECT_TRUE(Request(SBM_Normal, {}).isEmpty());
}

} // namespace marlith::test

namespace marlith::test {

namespace mstest {

// A command the project's step files can store: it takes a class ID of the
// program's table (the table holds no test classes).
class TUndoDragCommand : public TTestPaintCommand {
public:
    using TTestPaintCommand::TTestPaintCommand;
    // Derives its facts from the test paint command and changes the ID, the name and the track
    // class. A fixture that registers this class has to register the program's own again
    // afterwards, as TMehrSpurUndoTest does in TearDown.
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TUndoDragCommand>(
            "TControlCommand", TTestPaintCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 9;
                F.CommandName = "Undo drag";
                F.SpurControlClass = WideTrackClass();
            });
        return &Info;
    }
};

class TUndoDragTrack : public TMSTestTrack {
public:
    using TMSTestTrack::TMSTestTrack;
    // Lists are looked up by command class and address. Without this override the track would ask
    // for the base test command's list and miss the commands added here.
    TCommandList* UsedCommandList(int32_t, int32_t Address) const override {
        TCommandListmanager* m = CommandListManager();
        return m ? m->GetCommandList(TUndoDragCommand::Class(), Address, false) : nullptr;
    }
    void PaintContents(QPainter&) override {}
};

} // namespace mstest

// The control over a real project: its undo manager writes and restores
// the steps of the mouse edits.
class TMehrSpurUndoTest : public TMehrSpurControlTest {
protected:
    void SetUp() override {
        TMehrSpurControlTest::SetUp();
        // The order matters: the program's table is filled first, then the test class takes its
        // entry. The other way round, the table would overwrite it.
        RegisterCommandClasses();
        ASSERT_TRUE(RegisterCommandClass(TUndoDragCommand::Class()));
        // Takes the place of the creator the base fixture registered for this class, so it must
        // run before a track is added.
        RegisterSpurControlCreator(WideTrackClass(), [](TMehrSpurControl* T, QWidget* P) {
            return new TUndoDragTrack(T, P, WideTrackClass());
        });
        const QString folder = TestHome() + QStringLiteral("/undo_drag");
        // Files left by an earlier run are removed, so that the undo manager starts from an empty
        // folder.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(folder + QStringLiteral("/Drag.mp"));
        Control->SetMehrSpurProjekt(Projekt.get());
        Projekt->ConnectToMehrSpurControl(Control);
    }
    void TearDown() override {
        // The control and its tracks use the project's command lists, so they are destroyed before
        // the project. The base TearDown resets Sheet again, which then does nothing.
        Sheet.reset();
        Projekt.reset();
        RegisterCommandClasses();
        TMehrSpurControlTest::TearDown();
    }
    std::unique_ptr<TMehrSpurProjekt> Projekt;
};

TEST_F(TMehrSpurUndoTest, GridAndSnapDragUndoesAndRedoesExactly) {
    ShowSheet();
    TCommandListmanager* m = Projekt->CommandListManager();
    // The control now works on the project's manager. The fixture's Add would put commands into
    // the other one, which is why this test has its own helper.
    ASSERT_EQ(Control->CommandListManager(), m);
    TCustomSpurControl* t = Control->AddTrack(-1, WideTrackClass(), false, false);
    QApplication::processEvents();
    auto add = [&](int64_t Start) {
        auto* c = NewCommand<TUndoDragCommand>(m);
        c->SetAddress(0);
        c->SetStartZeit(Start);
        c->SetDauer(10000000);
        return c;
    };
    TUndoDragCommand* c = add(20000000);
    // A bystander at 6 s: undo and redo must bring it back unmoved, along with the dragged
    // command.
    add(60000000);
    m->UpdateLists(true, true);
    // Nothing was dropped: no new commands wait for a step of their own.
    m->CurrentUndoCommandsList()->Clear();
    TUndo_Manager* undo = Projekt->UndoManager();
    const int32_t steps = undo->UndoCount();

    Host.Grid = true;
    Services.Snap = true;
    const QPoint middle(Px(t, 25000000), t->height() / 2);
    Drag(t, middle, middle + QPoint(Px(t, 41000000) - Px(t, 20000000), 0));
    // Kept as a number, because c must not be used once the undo has replaced the objects.
    const int64_t moved = c->StartZeit();
    EXPECT_EQ(moved % 10000000, 0);
    EXPECT_GT(moved, 20000000);
    // Counted from the level before the drag: one step before the move and one after it.
    EXPECT_EQ(undo->UndoCount(), steps + 2);

    ASSERT_TRUE(undo->Undo(1, true));
    m->UpdateLists(false, true);
    // The restore gives new objects: find the commands by their places.
    auto starts = [&] {
        std::vector<int64_t> s;
        TCommandList* list = m->GetCommandList(TUndoDragCommand::Class(), 0, false);
        for (int32_t i = 0; list && i < list->GetCommandCount(); ++i)
            s.push_back(list->GetCommand(i)->StartZeit());
        return s;
    };
    EXPECT_EQ(starts(), (std::vector<int64_t>{20000000, 60000000}));
    ASSERT_TRUE(undo->Redo(1));
    m->UpdateLists(false, true);
    // Redo has to reach the very position the drag produced, not just one on the grid.
    EXPECT_EQ(starts(), (std::vector<int64_t>{moved, 60000000}));
}

} // namespace marlith::test
