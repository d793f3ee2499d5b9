/*
 * Tests the set of commands that are dragged together: who may drag, how neighbours outside the
 * set limit it, and what moving, scaling and deleting do to it. A drag starts by clearing the set
 * with an owner, then adds commands with their actions, and then passes deltas to
 * ProcessCommandsInProgress. Those deltas are in-out parameters: they come back as what was really
 * applied, and the tests check them along with the resulting places. Most rules are laid out as
 * tables whose cases build their commands anew.
 */
#include "model/EditFakes.h"

using namespace marlith;
using namespace marlith::test;

class InProgressTest : public TEditTest {
protected:
    // Starts a drag owned by Owner with the commands and their actions.
    void StartDrag(TCustomCommand* Owner,
                   std::initializer_list<std::pair<TCustomCommand*, TCommandsInProgressAction>> Commands) {
        // The order matters: clearing with an owner opens an empty set, and without an owner
        // AddCommandInProgress refuses commands.
        Manager->UpdateLists(true, true);
        Manager->ClearCommandsInProgress(Owner);
        for (const auto& [c, action] : Commands)
            Manager->AddCommandInProgress(c, action, false);
    }
};

TEST_F(InProgressTest, ADraggedCommandStopsAtOrJumpsOverAStayingNeighbour) {
    // The dragged command lies at 50000..60000. By -30000 it lands on 20000..30000, exactly
    // between 19999 and 30001, and jumps; by -31000 it would start at 19000 inside the first
    // command, so it stops at 45000, the end of its neighbour. By 32000 it lands on 82000..92000,
    // free between 80000 and 100000.
    struct {
        const char* Name;
        int64_t DeltaX;
        TModifierKeys Keys;
        int64_t ExpectedDelta;
        int64_t ExpectedStart;
        int64_t ExpectedDauer;
    } const cases[] = {
        {"into the neighbour: stops at its end", -8000, {}, -5000, 45000, 10000},
        {"still overlapping it: stops", -25000, {}, -5000, 45000, 10000},
        {"fits into the gap before it: jumps", -30000, {}, -30000, 20000, 10000},
        {"the gap is too small: stops", -31000, {}, -5000, 45000, 10000},
        // Stopped at the next command's start, its duration ends one before it.
        {"into the next neighbour: stops at its start", 15000, {}, 10000, 60000, 9999},
        {"past the next neighbour into the free place: jumps", 32000, {}, 32000, 82000, 10000},
        {"Shift: no limits", -31000, {true, false, false}, -31000, 19000, 10000},
        {"Ctrl: only the track changes", -8000, {false, true, false}, 0, 50000, 10000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        // The drag moves the command, so each case lays out all five again.
        Fresh();
        Add<TEditCommand>(0, 19999);               // p: 0..19999
        Add<TEditCommand>(30001, 14999);           // n: 30001..45000
        auto* a = Add<TEditCommand>(50000, 10000); // dragged: 50000..60000
        Add<TEditCommand>(70000, 10000);           // m: 70000..80000
        Add<TEditCommand>(100000, 10000);          // q: 100000..110000
        StartDrag(a, {{a, cipaMoveCommand}});
        // The keys are held only during the call, so that the next case is set up without them.
        Services.Keys = k.Keys;
        int64_t dx = k.DeltaX;
        int32_t dy = 0;
        EXPECT_TRUE(Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy));
        Services.Keys = {};
        EXPECT_EQ(dx, k.ExpectedDelta);
        EXPECT_EQ(a->StartZeit(), k.ExpectedStart);
        EXPECT_EQ(a->Dauer(), k.ExpectedDauer);
    }
    // Alone on its track, and with a second command dragged along (with
    // Shift too): not before 0, and the set moves by one delta.
    for (const TModifierKeys keys : {TModifierKeys{}, TModifierKeys{true, false, false}}) {
        SCOPED_TRACE(keys.Shift ? "Shift" : "no keys");
        Fresh();
        auto* a = Add<TEditCommand>(5000, 1000);
        StartDrag(a, {{a, cipaMoveCommand}});
        Services.Keys = keys;
        // 8000 back from 5000 would end at -3000, so the delta is cut to -5000, and Shift does not
        // lift this limit.
        int64_t dx = -8000;
        int32_t dy = 0;
        Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy);
        EXPECT_EQ(dx, -5000);
        EXPECT_EQ(a->StartZeit(), 0);

        Fresh();
        auto* b = Add<TEditCommand>(20000, 1000);
        auto* c = Add<TEditCommand>(5000, 1000);
        // The owner at 20000 has room for the full delta, but c at 5000 has not. The smallest room
        // counts for the whole set, which keeps the distance of 15000 between the two.
        StartDrag(b, {{b, cipaMoveCommand}, {c, cipaMoveCommand}});
        Services.Keys = keys;
        // Has to be set again, because the call before wrote the applied -5000 into it.
        dx = -8000;
        Manager->ProcessCommandsInProgress(b, msmMoveCommand, dx, dy);
        Services.Keys = {};
        EXPECT_EQ(dx, -5000);
        EXPECT_EQ(c->StartZeit(), 0);
        EXPECT_EQ(b->StartZeit(), 15000);
    }
}

TEST_F(InProgressTest, AJumpNeverLandsOnACommand) {
    // The command before the gap ends exactly where the jump would land; a
    // short command lies inside the place.
    Add<TEditCommand>(0, 20000);               // 0..20000
    auto* k = Add<TEditCommand>(25000, 1000);  // 25000..26000
    Add<TEditCommand>(30000, 15000);           // 30000..45000
    auto* a = Add<TEditCommand>(50000, 10000); // 50000..60000
    StartDrag(a, {{a, cipaMoveCommand}});
    int64_t dx = -30000; // would land on 20000..30000, over k
    int32_t dy = 0;
    Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy);
    // With the landing place taken, the drag falls back to stopping at the end of the nearest
    // neighbour, 45000.
    EXPECT_EQ(dx, -5000);
    EXPECT_EQ(a->StartZeit(), 45000);
    EXPECT_EQ(PlaceOf(k), (TPlace{25000, 1000, 0}));
}

TEST_F(InProgressTest, EdgesStopAtStayingNeighbours) {
    struct {
        const char* Name;
        TCommandsInProgressAction Action;
        int64_t DeltaX;
        TPlace Expected;
    } const cases[] = {
        {"start into the previous command", cipaMoveStartZeit, -15000, {45000, 15000, 0}},
        {"start later", cipaMoveStartZeit, 4000, {54000, 6000, 0}},
        // The start cannot pass the end.
        {"start beyond the end", cipaMoveStartZeit, 30000, {60000, 0, 0}},
        {"end into the next command", cipaMoveDauer, 15000, {50000, 19999, 0}},
        {"end before the start", cipaMoveDauer, -20000, {50000, 0, 0}},
    };
    // An edge leaves the opposite edge in place. A start dragged to 35000 stops at 45000, and the
    // duration grows to 15000 so that the end stays at 60000. An end dragged to 75000 stops one
    // before the next command: 50000 + 19999 = 69999. An edge dragged past the other one gives the
    // duration 0, never a negative one.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        Add<TEditCommand>(30000, 15000);           // 30000..45000
        auto* a = Add<TEditCommand>(50000, 10000); // 50000..60000
        Add<TEditCommand>(70000, 10000);           // 70000..80000
        StartDrag(a, {{a, k.Action}});
        int64_t dx = k.DeltaX;
        int32_t dy = 0;
        // The mode has to match the action with which the command was added.
        Manager->ProcessCommandsInProgress(a, k.Action == cipaMoveDauer ? msmMoveDauer : msmMoveStartZeit, dx,
                                           dy);
        EXPECT_EQ(PlaceOf(a), k.Expected);
    }
}

TEST_F(InProgressTest, NeighboursInProgressMoveAlong) {
    auto* a = Add<TEditProbeCommand>(10000, 10000);
    auto* b = Add<TEditProbeCommand>(25000, 10000);
    // b is part of the set and therefore no obstacle: both move by the full 30000 and keep their
    // distance.
    StartDrag(a, {{a, cipaMoveCommand}, {b, cipaMoveCommand}});
    int64_t dx = 30000;
    int32_t dy = 0;
    Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy);
    EXPECT_EQ(dx, 30000);
    EXPECT_EQ(a->StartZeit(), 40000);
    EXPECT_EQ(b->StartZeit(), 55000);
    // Two commands: moved with the updates suspended.
    ASSERT_EQ(a->UpdatesRunning.size(), 1u);
    EXPECT_FALSE(a->UpdatesRunning[0]);

    // A set of one is moved with the updates running.
    Manager->ClearCommandsInProgress(a);
    Manager->AddCommandInProgress(a, cipaMoveCommand, false);
    dx = -1000;
    Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy);
    ASSERT_EQ(a->UpdatesRunning.size(), 2u);
    EXPECT_TRUE(a->UpdatesRunning[1]);
}

TEST_F(InProgressTest, OnlyTheOwnerDragsAndOnlyInDragModes) {
    auto* a = Add<TEditCommand>(10000, 10000);
    auto* b = Add<TEditCommand>(30000, 10000);
    int64_t dx = 1000;
    int32_t dy = 0;
    // No set yet.
    EXPECT_FALSE(Manager->AddCommandInProgress(a, cipaMoveCommand, false));
    EXPECT_FALSE(Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy));
    StartDrag(a, {{a, cipaMoveCommand}});
    // b does not own the set, and the mode in the following call is no drag mode. Both calls are
    // refused, and a stays at 10000.
    EXPECT_FALSE(Manager->ProcessCommandsInProgress(b, msmMoveCommand, dx, dy));
    EXPECT_FALSE(Manager->ProcessCommandsInProgress(a, msmWRMoveFadeIn, dx, dy));
    EXPECT_EQ(a->StartZeit(), 10000);
    // Both deltas 0: taken, nothing to do.
    dx = 0;
    EXPECT_TRUE(Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy));
    EXPECT_TRUE(Manager->IsCommandsInProgressOwner(a));
    EXPECT_FALSE(Manager->IsCommandsInProgressOwner(b));
}

TEST_F(InProgressTest, AddingCommandsAndTheirActions) {
    auto* a = Add<TEditCommand>(10000, 10000);
    auto* b = Add<TEditCommand>(30000, 10000);
    Manager->ClearCommandsInProgress(a);
    struct {
        TCustomCommand* Command;
        TCommandsInProgressAction Action;
        bool AddArea;
        bool Result;
        TCommandsInProgressAction Stored;
    } const steps[] = {
        {a, cipaMoveStartZeit, true, true, cipaMoveStartZeit},
        {a, cipaMoveStartZeit, false, false, cipaMoveStartZeit},
        // Moving both edges is moving the command.
        {a, cipaMoveDauer, true, true, cipaMoveCommand},
        {a, cipaMoveDauer, false, false, cipaMoveCommand},
        {b, cipaIsDropTarget, false, true, cipaIsDropTarget},
        {b, cipaMoveCommand, false, true, cipaMoveCommand},
        {b, cipaIsDropTarget, false, false, cipaIsDropTarget},
    };
    // The steps build on each other, so their order is part of the test: the duration action
    // merges with the start action stored before it, and the drop target state of b replaces its
    // move.
    for (const auto& s : steps) {
        EXPECT_EQ(Manager->AddCommandInProgress(s.Command, s.Action, s.AddArea), s.Result);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(s.Command->CommandInProgressObject(), nullptr);
        EXPECT_EQ(s.Command->CommandInProgressObject()->Action, s.Stored);
    }
    // Seven calls for two commands leave two entries: adding a command again changes its entry and
    // makes no second one.
    EXPECT_EQ(Manager->CommandsInProgressCount(), 2);
    // Only calls with AddArea extend the list, and they append the action as stored after merging.
    // The duration call therefore adds cipaMoveCommand.
    EXPECT_EQ(a->CommandInProgressObject()->SearchArea,
              (std::vector<TCommandsInProgressAction>{cipaMoveStartZeit, cipaMoveCommand}));
    EXPECT_TRUE(Manager->IsCommandInProgress(a));
    EXPECT_FALSE(a->CommandInProgressContinue());
    EXPECT_TRUE(b->CommandInProgressContinue());
    // Index accessors: neutral values outside.
    EXPECT_EQ(Manager->CommandsInProgress(2), nullptr);
    EXPECT_EQ(Manager->CommandsInProgressAction(-1), cipaNull);
    EXPECT_FALSE(Manager->CommandsInProgressMoveAddressAllowed(5));
    // A write outside the set is tolerated just as a read is; the check below sees only the write
    // to index 0.
    Manager->SetCommandsInProgressMoveAddressAllowed(5, true);
    Manager->SetCommandsInProgressMoveAddressAllowed(0, true);
    EXPECT_TRUE(Manager->CommandsInProgressMoveAddressAllowed(0));

    // Emptied with a new owner: the scaler stays; without: it is reset.
    Manager->Scaler_Init(smMoveOutside, true);
    // Passing an owner empties the set for a new drag, passing null ends dragging altogether.
    Manager->ClearCommandsInProgress(b);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    EXPECT_EQ(a->CommandInProgressObject(), nullptr);
    EXPECT_TRUE(Manager->Scaler_Active());
    EXPECT_EQ(Manager->CommandsInProgressOwner(), b);
    Manager->AddCommandInProgress(a, cipaMoveCommand, false);
    Manager->ClearCommandsInProgress(nullptr);
    EXPECT_FALSE(Manager->Scaler_Active());
    EXPECT_EQ(Manager->CommandsInProgressOwner(), nullptr);
}

TEST_F(InProgressTest, ADeletedCommandLeavesTheDrag) {
    auto* a = Add<TEditCommand>(10000, 10000);
    auto* b = Add<TEditCommand>(30000, 10000);
    StartDrag(a, {{a, cipaMoveCommand}, {b, cipaMoveCommand}});
    {
        TCommandListAccessGuard access(Manager.get(), true);
        b->DeleteCommand();
    }
    // Checked without updating the lists first: the deleted command has already left the set.
    EXPECT_EQ(Manager->CommandsInProgressCount(), 1);
    EXPECT_EQ(Manager->CommandsInProgress(0), a);
    // The owner itself goes: the set has no owner any more.
    {
        TCommandListAccessGuard access(Manager.get(), true);
        a->DeleteCommand();
    }
    Manager->UpdateLists(true, true);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    EXPECT_EQ(Manager->CommandsInProgressOwner(), nullptr);
}

TEST_F(InProgressTest, MovingTheSetAcrossTracks) {
    // a starts at address 1, b at 4, and o belongs to another class. A delta of 5 is cut to 3,
    // where b reaches 7. The permission of the base decides for all: without it, nothing moves
    // although the delta of 2 comes back unchanged. Without its own permission b stays at 4 and no
    // longer limits, so a gets the full 5 and reaches 6.
    struct {
        const char* Name;
        bool BaseAllowed;
        bool OtherAllowed;
        int32_t DeltaY;
        int32_t ExpectedDelta;
        int32_t A, B, O;
    } const cases[] = {
        {"both allowed", true, true, 2, 2, 3, 6, 0},
        {"limited by the address range", true, true, 5, 3, 4, 7, 0},
        {"the base may not change tracks", false, true, 2, 2, 1, 4, 0},
        {"one may not change tracks: it does not limit", true, false, 5, 5, 6, 4, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        auto* a = Add<TEditCommand>(10000, 10000, 1);
        auto* b = Add<TEditCommand>(10000, 10000, 4);
        auto* o = Add<TEditOtherCommand>(10000, 10000, 0);
        StartDrag(a, {{a, cipaMoveCommand}, {b, cipaMoveCommand}, {o, cipaMoveCommand}});
        // The permissions belong to the entries of the set, so they can only be given after the
        // drag has started. The command is looked up by index, so the order of the set does not
        // matter.
        for (int32_t i = 0; i < Manager->CommandsInProgressCount(); ++i) {
            TCustomCommand* c = Manager->CommandsInProgress(i);
            Manager->SetCommandsInProgressMoveAddressAllowed(i, c == a ? k.BaseAllowed
                                                                       : (c == b ? k.OtherAllowed : true));
        }
        int64_t dx = 0;
        int32_t dy = k.DeltaY;
        Manager->ProcessCommandsInProgress(a, msmMoveCommand, dx, dy);
        EXPECT_EQ(dy, k.ExpectedDelta);
        EXPECT_EQ(a->Address(), k.A);
        EXPECT_EQ(b->Address(), k.B);
        EXPECT_EQ(o->Address(), k.O);
    }
    // The tracks of the new addresses exist.
    EXPECT_NE(Edit.TrackOfClassAndAddress(FakeEditTrackClass(), 6, false), nullptr);
}

TEST_F(InProgressTest, ScalingTheSetChecksStayingNeighbours) {
    struct {
        const char* Name;
        TModifierKeys Keys;
        int64_t End;
        TPlace A;
        TPlace B;
    } const cases[] = {
        // The area 10000..30000; its end dragged to 50000 (factor 2): b's end
        // would pass n's start at 45000, so the area ends there (factor 1.75).
        {"limited by the staying neighbour", {}, 50000, {10000, 17500, 0}, {36250, 8749, 0}},
        // Not limited: b runs into n and its duration ends before n.
        {"Shift: not limited", {true, false, false}, 50000, {10000, 20000, 0}, {40000, 4999, 0}},
        {"within the room", {}, 40000, {10000, 15000, 0}, {32500, 7500, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        auto* a = Add<TEditCommand>(10000, 10000); // 10000..20000
        auto* b = Add<TEditCommand>(25000, 5000);  // 25000..30000
        auto* n = Add<TEditCommand>(45000, 5000);  // 45000..50000, stays
        // The scaler is set up before the drag starts. That works because clearing the set with an
        // owner keeps the scaler; clearing it with null would reset it.
        Manager->Scaler_Init(smScaleAll, true);
        Manager->Scaler_SetData(10000, 30000, false, -1, -1);
        StartDrag(a, {{a, cipaMoveCommand}, {b, cipaMoveCommand}});
        // The end of the area starts at 30000, so the delta is its distance to the wanted end. For
        // 40000 the factor is 30000 / 20000 = 1.5: a lasts 15000, and b starts at 10000 + 15000 *
        // 1.5 = 32500.
        int64_t dx = k.End - 30000;
        int32_t dy = 0;
        Manager->Scaler_SetDeltaX(dx);
        Services.Keys = k.Keys;
        EXPECT_TRUE(Manager->ProcessCommandsInProgress(a, msmScaleCommand, dx, dy));
        Services.Keys = {};
        // The drag itself switches the mode, since the scaler was started with smScaleAll.
        EXPECT_EQ(Manager->Scaler_Mode(), smMoveOutside);
        EXPECT_EQ(PlaceOf(a), k.A);
        // With the area ending at 45000, b starts at 10000 + 15000 * 1.75 = 36250. Its duration of
        // 8750 loses one, so that it ends at 44999, before n.
        EXPECT_EQ(PlaceOf(b), k.B);
        EXPECT_EQ(PlaceOf(n), (TPlace{45000, 5000, 0}));
    }
}

TEST_F(InProgressTest, SelectingTheSetAndEndingADrop) {
    auto* a = Add<TEditCommand>(10000, 10000);
    auto* b = Add<TEditCommand>(30000, 10000);
    auto* c = Add<TEditCommand>(50000, 10000);
    {
        TCommandListAccessGuard access(Manager.get(), true);
        a->AddGroupID(3);
        c->AddGroupID(3);
    }
    StartDrag(a, {{a, cipaMoveCommand}, {b, cipaMoveCommand}});
    Manager->MultiSelect = false;
    // Zeroed here so that only the changes made by the selection are counted: the mode is switched
    // once and switched back once.
    Services.SingleModeChanges = 0;
    Manager->SelectAllCommandsInProgress();
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    // Not its group member.
    EXPECT_FALSE(c->Selected());
    EXPECT_FALSE(Manager->MultiSelect);
    EXPECT_FALSE(Services.SingleMode);
    EXPECT_EQ(Services.SingleModeChanges, 2);

    // A drop in progress: the commands it created are remembered until it
    // ends; while a file is dragged onto the timeline the set stays.
    ASSERT_GT(Manager->CurrentUndoCommandsList()->Count(), 0);
    Edit.DragDropFileName = QStringLiteral("clip.wav");
    Manager->SetDragDropProcessing(true);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 2);
    Manager->SetDragDropProcessing(false);
    EXPECT_EQ(Manager->CurrentUndoCommandsList()->Count(), 0);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 2);
    Edit.DragDropFileName.clear();
    // Without a file name the drag comes from elsewhere, and starting it drops both the set and
    // the actual command.
    Manager->SetDragDropProcessing(true);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    Manager->SetDragDropDropping(true);
    EXPECT_TRUE(Manager->DragDropDropping());
}

TEST_F(InProgressTest, MarkersAndScaleSidesFollowTheAction) {
    auto* a = Add<TEditCommand>(10000, 10000);
    auto* b = Add<TEditCommand>(30000, 10000);
    const QRect rect(10, 0, 10, 40);
    // Outside a drag no marker is painted.
    a->PaintAfterPaint(Track0, rect, nullptr);
    EXPECT_TRUE(Track0->Markers.empty());
    StartDrag(a, {{a, cipaMoveDauer}, {b, cipaIsDropTarget}});
    a->PaintAfterPaint(Track0, rect, nullptr);
    b->PaintAfterPaint(Track0, rect, nullptr);
    ASSERT_EQ(Track0->Markers.size(), 2u);
    EXPECT_EQ(Track0->Markers[0].first, cipaMoveDauer);
    EXPECT_EQ(Track0->Markers[0].second, rect);
    EXPECT_EQ(Track0->Markers[1].first, cipaIsDropTarget);
    bool start = false;
    bool end = false;
    // Dragging the duration moves only the end, so only the end takes part in scaling.
    a->GetScaleStartAndEnd(start, end);
    EXPECT_FALSE(start);
    EXPECT_TRUE(end);
    // The flags still hold the answer for a, so the call has to set start itself. A command
    // without an edge action reports both sides.
    b->GetScaleStartAndEnd(start, end);
    EXPECT_TRUE(start);
    EXPECT_TRUE(end);
}
