/*
 * Checks where positions snap to, how far a selection may move in time and across tracks, which
 * commands lie in an area, and how requested lengths are fitted to effective ones. Most of it is
 * table-driven: a case sets up commands and mode flags, makes one manager call and compares the
 * result. The move calls take their distance by reference and write back what was really applied,
 * so the tests check that value together with the new positions. UpdateLists runs before the snap
 * and area searches so that they see the commands just added.
 */
#include "model/EditFakes.h"

using namespace marlith;
using namespace marlith::test;

// Adds tracks at addresses 1 and 2, so that the active track at address 1 has a neighbour on
// either side.
class SnapMoveTest : public TEditTest {
protected:
    void SetUp() override {
        TEditTest::SetUp();
        Track1 = Edit.Add(FakeEditTrackClass(), 1, {TEditCommand::Class()});
        Track2 = Edit.Add(FakeEditTrackClass(), 2, {TEditCommand::Class()});
    }
    TEditTrack* Track1 = nullptr;
    TEditTrack* Track2 = nullptr;
};

namespace {

constexpr int64_t SnapSecond = 10000000;

} // namespace

TEST_F(SnapMoveTest, SnapPosFindsTheNearestCandidateInOrder) {
    struct TCmd {
        int32_t Address;
        int64_t Start;
        int64_t Dauer;
        bool Selected = false;
        bool InProgress = false;
    };
    // An expected 100000 means that nothing was found and the position comes back unchanged.
    // Otherwise the result is the edge or locator that won.
    struct {
        const char* Name;
        // Both edges of a command are targets. On equal distance the lower index wins: 98000, the
        // end of {90000, 8000}, beats the start at 102000. Within one command the start wins:
        // {96000, 8000} gives 96000 and not 104000, both 4000 away.
        std::vector<TCmd> Commands;
        // The tracks next to the active one count as well. From address 1, 101000 on address 2
        // beats 102000 on address 0, but when both are 2000 away the lower address wins.
        int ActiveTrack = 0;
        // The default lies far outside the window. Inside it, the locator wins while a command is
        // dragged even if an edge is nearer: 103000 beats 101000. At 106000 it is past the
        // window's end at 105000 and the edge wins.
        int64_t Locator = 50000000;
        // The dragged command's own edges are no targets, so a lone command at 101000 does not
        // attract itself.
        int DraggedCommand = -1; // index into Commands, -1: none
        // Lifts that exclusion, and also the one for selected commands: the last case has its
        // command selected and ExcludeSelected on, and still snaps to 101000.
        bool SnapsToItself = false;
        bool ExcludeSelected = false;
        bool ExcludeInProgress = false;
        // Makes selected commands targets again although ExcludeSelected is on.
        bool SingleMode = false;
        bool SnapOn = true;
        // Turns the pixel range into a distance: 5 pixels of 1000 give the 5000 on each side. With
        // 0 there is no distance to work with and the position stays.
        float SamplesPerPixel = 1000.0f;
        // Anything below one pixel is raised to one. With 0 the window is 1000 wide on each side
        // with its edge included, so 101000 is still reached and 101500 is not.
        int32_t Range = 5;
        int64_t Expected = 0;
    } const cases[] = {
        // The window is 100000 +- 5000.
        {"a command edge",
         {{0, 101000, 50000}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         101000},
        {"the locator before a nearer edge",
         {{0, 101000, 50000}, {0, 500000, 1000}},
         0,
         103000,
         1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         103000},
        {"the locator only for a dragged command",
         {{0, 101000, 50000}},
         0,
         103000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         101000},
        {"the locator outside the window",
         {{0, 101000, 50000}, {0, 500000, 1000}},
         0,
         106000,
         1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         101000},
        {"equal distance: the lower index",
         {{0, 90000, 8000}, {0, 102000, 8000}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         98000},
        {"equal distance: the start before the end",
         {{0, 96000, 8000}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         96000},
        {"an edge on the position: the neighbours cannot win",
         {{0, 100000, 20000}, {1, 100500, 0}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         100000},
        {"nothing on the active track: the nearer neighbour",
         {{0, 102000, 0}, {2, 101000, 0}},
         1,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         101000},
        {"equal in both neighbours: the track above",
         {{0, 102000, 0}, {2, 98000, 0}},
         1,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         102000},
        {"snapping off",
         {{0, 101000, 0}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         false,
         1000,
         5,
         100000},
        {"no zoom", {{0, 101000, 0}}, 0, 50000000, -1, false, false, false, false, true, 0, 5, 100000},
        {"a range below one pixel counts as one",
         {{0, 101000, 0}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         0,
         101000},
        {"a range below one pixel, edge outside",
         {{0, 101500, 0}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         0,
         100000},
        {"selected commands left out",
         {{0, 101000, 0, true}},
         0,
         50000000,
         -1,
         false,
         true,
         false,
         false,
         true,
         1000,
         5,
         100000},
        {"selected commands are targets in single mode",
         {{0, 101000, 0, true}},
         0,
         50000000,
         -1,
         false,
         true,
         false,
         true,
         true,
         1000,
         5,
         101000},
        {"commands in progress left out",
         {{0, 101000, 0, false, true}},
         0,
         50000000,
         -1,
         false,
         false,
         true,
         false,
         true,
         1000,
         5,
         100000},
        {"commands in progress as targets",
         {{0, 101000, 0, false, true}},
         0,
         50000000,
         -1,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         101000},
        {"not to the dragged command itself",
         {{0, 101000, 0}},
         0,
         50000000,
         0,
         false,
         false,
         false,
         false,
         true,
         1000,
         5,
         100000},
        {"to itself when its class allows it",
         {{0, 101000, 0, true}},
         0,
         50000000,
         0,
         true,
         true,
         false,
         false,
         true,
         1000,
         5,
         101000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        std::vector<TEditCommand*> commands;
        for (const TCmd& c : k.Commands)
            commands.push_back(Add<TEditCommand>(c.Start, c.Dauer, c.Address));
        Manager->UpdateLists(true, true);
        Manager->UnSelectAll();
        // Lets a case mark more than one command as selected without the later one replacing the
        // earlier.
        Manager->MultiSelect = true;
        for (size_t i = 0; i < commands.size(); ++i) {
            if (k.Commands[i].Selected)
                commands[i]->SetSelected(true);
            if (k.Commands[i].InProgress) {
                Manager->ClearCommandsInProgress(commands[i]);
                Manager->AddCommandInProgress(commands[i], cipaMoveCommand, false);
            }
        }
        TEditCommand* dragged =
            k.DraggedCommand >= 0 ? commands[static_cast<size_t>(k.DraggedCommand)] : nullptr;
        if (dragged)
            dragged->SnapsToItself = k.SnapsToItself;
        // Set after Fresh, together with the locator and the modes, so that a case does not run
        // with the values of the one before.
        Edit.ActualTrack = Edit.Tracks[static_cast<size_t>(k.ActiveTrack)].get();
        Edit.FLocator = k.Locator;
        Services.SnapMode = k.SnapOn;
        Services.SingleMode = k.SingleMode;
        EXPECT_EQ(Manager->SnapPos(dragged, 100000, 0, k.SamplesPerPixel, k.ExcludeSelected,
                                   k.ExcludeInProgress, k.Range),
                  k.Expected);
        // The next case calls Fresh and adds its commands before it sets the mode itself, so
        // single mode must not be left on until then.
        Services.SingleMode = false;
    }
}

TEST_F(SnapMoveTest, SnapPosTakesTheScaleAreasInitialEdges) {
    Services.SnapMode = true;
    // At 300000 this command is far outside both windows below, which leaves the edges of the
    // scale area as the only targets.
    Add<TEditCommand>(300000, 1000);
    Manager->Scaler_Init(smMoveOutside, false);
    Manager->Scaler_SetData(98000, 104000, false, -1, 200000);
    // Both edges lie in the window of 95000 to 105000; 98000 is 2000 away and 104000 is 4000 away.
    // From 102000 the distances are swapped and the right edge wins.
    EXPECT_EQ(Manager->SnapPos(nullptr, 100000, 0, 1000, false, false, 5), 98000);
    EXPECT_EQ(Manager->SnapPos(nullptr, 102000, 0, 1000, false, false, 5), 104000);
    // A command edge strictly nearer wins over the area.
    Add<TEditCommand>(99000, 0);
    Manager->UpdateLists(true, true);
    // The command is 1000 away, the area's left edge 2000.
    EXPECT_EQ(Manager->SnapPos(nullptr, 100000, 0, 1000, false, false, 5), 99000);
    // Areas that are not shown are no targets.
    Manager->Scaler_Init(smMoveOutside, true);
    Manager->Scaler_SetData(100500, 104000, false, -1, -1);
    // The hidden area starts only 100 from the position, yet the command edge 1400 away is taken.
    EXPECT_EQ(Manager->SnapPos(nullptr, 100400, 0, 1000, false, false, 5), 99000);
}

TEST_F(SnapMoveTest, MovingTheSelectionInTime) {
    struct {
        const char* Name;
        // As the case names tell, the second flag is Ctrl and the third is Alt.
        TModifierKeys Keys;
        bool MacroLoading;
        int64_t Diff;
        // The distance is cut for the selection as a whole: a starts at 2 seconds, so -5 becomes
        // -2 and the gap of 8 seconds to b is kept. With Alt the distance stays -5, a stops at 0
        // alone and b goes on to 5, so the gap shrinks. Ctrl alone turns the distance into 0, but
        // not together with Alt or while a macro loads.
        int64_t ExpectedDiff;
        int64_t FirstStart;
        int64_t SecondStart;
    } const cases[] = {
        {"not before 0", {}, false, -5 * SnapSecond, -2 * SnapSecond, 0, 8 * SnapSecond},
        {"Alt: before 0", {false, false, true}, false, -5 * SnapSecond, -5 * SnapSecond, 0, 5 * SnapSecond},
        {"forward", {}, false, 3 * SnapSecond, 3 * SnapSecond, 5 * SnapSecond, 13 * SnapSecond},
        {"Ctrl: only the track changes",
         {false, true, false},
         false,
         3 * SnapSecond,
         0,
         2 * SnapSecond,
         10 * SnapSecond},
        {"Ctrl and Alt",
         {false, true, true},
         false,
         3 * SnapSecond,
         3 * SnapSecond,
         5 * SnapSecond,
         13 * SnapSecond},
        {"Ctrl while a macro loads",
         {false, true, false},
         true,
         3 * SnapSecond,
         3 * SnapSecond,
         5 * SnapSecond,
         13 * SnapSecond},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        // The probe command notes in UpdatesRunning whether updates were running, which is read
        // after the move.
        auto* a = Add<TEditProbeCommand>(2 * SnapSecond, SnapSecond);
        auto* b = Add<TEditCommand>(10 * SnapSecond, SnapSecond);
        auto* c = Add<TEditCommand>(20 * SnapSecond, SnapSecond);
        SelectOnly({a, b});
        Services.Keys = k.Keys;
        Services.MacroLoading = k.MacroLoading;
        // The call changes its argument, so it gets a copy and the table entry stays as it is.
        int64_t diff = k.Diff;
        Manager->Selected_MoveStartZeit(diff);
        // Keys and macro state are put back right after the call, so that neither the checks nor
        // the setup of the next case run under them.
        Services.Keys = {};
        Services.MacroLoading = false;
        EXPECT_EQ(diff, k.ExpectedDiff);
        EXPECT_EQ(a->StartZeit(), k.FirstStart);
        EXPECT_EQ(b->StartZeit(), k.SecondStart);
        // c is not selected and must not be pushed along, whatever the distance.
        EXPECT_EQ(c->StartZeit(), 20 * SnapSecond);
        // Two commands: the updates are suspended while they move.
        for (bool running : a->UpdatesRunning)
            EXPECT_FALSE(running);
    }
}

TEST_F(SnapMoveTest, MovingTheSelectionAcrossTracks) {
    struct {
        const char* Name;
        int32_t Diff;
        bool ActualIsOther;
        bool WithTrack;
        // The distance is cut so that the outermost command still fits, and the offset of 4
        // between a and b survives. From 2 and 6, +3 becomes +1 because b may go no higher than 7,
        // and -5 becomes -2 because a may go no lower than 0.
        int32_t ExpectedDiff;
        int32_t A;
        int32_t B;
        int32_t O;
    } const cases[] = {
        {"limited by the highest address", 3, false, true, 1, 3, 7, 0},
        {"limited by the lowest address", -5, false, true, -2, 0, 4, 0},
        {"no diff", 0, false, true, 0, 2, 6, 0},
        {"the actual command's track class", 2, true, true, 2, 2, 6, 2},
        {"no base track", 2, false, false, 0, 2, 6, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        auto* a = Add<TEditCommand>(0, 100, 2);
        auto* b = Add<TEditCommand>(1000, 100, 6);
        auto* o = Add<TEditOtherCommand>(0, 100, 0);
        SelectOnly({a, b, o});
        // The class of the actual command decides who moves: with o as the actual command a and b
        // stay, even though Track0 is passed in, and the other way round o stays at 0.
        Manager->SetActualCommand(k.ActualIsOther ? static_cast<TCustomCommand*>(o) : a);
        int32_t diff = k.Diff;
        // Without a base track nothing moves and the distance comes back as 0.
        Manager->Selected_MoveAddress(diff, k.WithTrack ? Track0 : nullptr, true);
        EXPECT_EQ(diff, k.ExpectedDiff);
        EXPECT_EQ(a->Address(), k.A);
        EXPECT_EQ(b->Address(), k.B);
        EXPECT_EQ(o->Address(), k.O);
        // The moved commands are in the lists of their new addresses.
        EXPECT_EQ(Manager->GetCommandList(TEditCommand::Class(), k.B, false)->GetCommand(0), b);
    }
    // o reached address 2 in the fourth case, so a track of its class has to be there.
    EXPECT_NE(Edit.TrackOfClassAndAddress(FakeOtherTrackClass(), 2, false), nullptr);
}

TEST_F(SnapMoveTest, AreaSearches) {
    auto* a = Add<TEditCommand>(1000, 1000); // 1000..2000
    auto* b = Add<TEditCommand>(5000, 1000); // 5000..6000
    Manager->UpdateLists(true, true);
    struct {
        const char* Name;
        // Both edges of the area are exclusive: 2000 to 5000 is free although b starts at 5000,
        // and 999 to 5001 is not.
        int64_t Min;
        int64_t Max;
        // By default only starts count, so a, running from 1000 to 2000, does not disturb the area
        // from 1500 to 4000. With this flag its end at 2000 does, unless the end falls exactly on
        // the edge.
        bool IncludingDauer;
        TCustomCommand* Ignore;
        // No command was added at address 3; an address without a list counts as free.
        int32_t Address;
        bool Expected;
    } const cases[] = {
        {"starts on both edges are outside", 2000, 5000, false, nullptr, 0, true},
        {"a start inside", 999, 5001, false, nullptr, 0, false},
        {"a command over the area starts before it", 1500, 4000, false, nullptr, 0, true},
        {"its end inside", 1500, 4000, true, nullptr, 0, false},
        {"its end on the edge", 1000, 2000, true, nullptr, 0, true},
        {"b starts inside", 2000, 5500, false, nullptr, 0, false},
        {"b ignored", 2000, 5500, false, b, 0, true},
        {"no list", 0, 100000, true, nullptr, 3, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Manager->NoCommandsInAreaFor(TEditCommand::Class(), k.Address, k.Min, k.Max,
                                               k.IncludingDauer, k.Ignore),
                  k.Expected);
    }
    TCustomCommand* found = nullptr;
    // Unlike the area check above, this search includes the position itself: 999 finds nothing,
    // but 1000 finds a, which starts right there.
    EXPECT_FALSE(Manager->GetLastCommandBeforeAreaFor(TEditCommand::Class(), 0, 999, found));
    EXPECT_TRUE(Manager->GetLastCommandBeforeAreaFor(TEditCommand::Class(), 0, 1000, found));
    EXPECT_EQ(found, a);
    // Only the start matters, so b is found at 5500 although it runs on to 6000.
    EXPECT_TRUE(Manager->GetLastCommandBeforeAreaFor(TEditCommand::Class(), 0, 5500, found));
    EXPECT_EQ(found, b);
    EXPECT_FALSE(Manager->GetLastCommandBeforeAreaFor(TEditCommand::Class(), 4, 5500, found));
}

TEST_F(SnapMoveTest, FittingRequestedToEffectivePositions) {
    auto* a = Add<TEditCommand>(0, 10000); // stopped by b: effective 4999
    auto* b = Add<TEditCommand>(5000, 1000);
    Manager->UpdateLists(true, true);
    a->CheckDauer(true);
    // a is cut to the last position before b starts, 5000 - 1, while the requested length keeps
    // its 10000. The fitting below needs this difference to have something to do.
    ASSERT_EQ(a->Dauer(), 4999);
    ASSERT_EQ(a->RequestedDauer(), 10000);
    // Only b is selected, yet it is a whose requested length gets fitted: the call also reaches
    // the command that the selected one cuts short.
    SelectOnly({b});
    EXPECT_TRUE(Manager->FitPositionsToPossiblePositions_Selected());
    EXPECT_EQ(a->RequestedDauer(), 4999);
    // The result tells whether anything was changed. Requested and effective length now agree, so
    // a second run has nothing to do, and neither has the run over the whole chain.
    EXPECT_FALSE(Manager->FitPositionsToPossiblePositions_Selected());
    EXPECT_EQ(Manager->FitPositionsToPossiblePositions_All(), 0);
}
