// Positions of the Quovanta commands: the load command's load-ahead time
// between its neighbours, its auto-select times fitted into its duration,
// its snap points, and the search for the load command a command belongs
// to.

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace qpostest {

// Positions and lengths count in units of 100 ns, so 10000000 make a second and 10000 a
// millisecond. Expectations that differ by a single unit are therefore exact integer checks, not
// tolerances.
constexpr int64_t Second = 10000000;
constexpr int64_t MS = 10000;

class QuovantaPositionsTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
    }
    void TearDown() override {
        TModelTest::TearDown();
        RegisterCommandClasses();
    }
    // Takes the address first, whereas Add takes it last. The image name is what makes the command
    // count as having something to show; tests of empty load commands pass false for it.
    TQuovantaObjectLoadObjectCommand* Load(int32_t Address, int64_t Start, int64_t Dauer,
                                           bool WithImage = true) {
        auto* c = Add<TQuovantaObjectLoadObjectCommand>(Start, Dauer, Address);
        if (WithImage)
            c->EditSettings().ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/media/a.png");
        return c;
    }
    TQuovantaObjectFadeColorRGBCommand* Fade(int32_t Address, int64_t Start, int64_t Dauer) {
        return Add<TQuovantaObjectFadeColorRGBCommand>(Start, Dauer, Address);
    }
    // Fitted auto-select times, load-ahead times and the positions built on them are derived
    // values. Run this after adding or changing commands and before reading any of them, or the
    // expectations compare stale results.
    void Update() {
        Manager->UpdateLists(true, true);
        Manager->ForceRecalcAllCommandPositions();
        Manager->UpdateLists(true, true);
    }
    // A SearchAddress of -1 stands for the command's own address. CheckForHasData comes last here
    // but before the address difference in the call below, so keep the two orders apart when
    // changing either.
    TQuovantaObjectLoadObjectCommand* Reference(TQuovantaCustomFadeValuesCommand* C, int32_t SearchAddress,
                                                bool AllowSearch = false, int32_t AddressDiff = 0,
                                                bool CheckForHasData = false) {
        TQuovantaObjectLoadObjectCommand* found = nullptr;
        const bool result = C->FindReferenceLoadObjectCommand(found, SearchAddress, AllowSearch,
                                                              CheckForHasData, AddressDiff, 0, nullptr);
        // The returned flag and the pointer must agree, which lets the tests look at the pointer
        // alone.
        EXPECT_EQ(result, found != nullptr);
        return found;
    }
};

} // namespace qpostest

using namespace qpostest;

// When start time and move time together exceed the duration, both shrink in proportion: 3 s + 3 s
// in 4 s gives 4 * 3/6 = 2 s each. At 6 s they fit exactly and stay. In the 20 minute case the
// ratios 0.6 and 0.4 are rounded to float, which adds the odd 286 and 71 units to 7200000000 and
// 4800000000.
TEST_F(QuovantaPositionsTest, AutoSelectTimesAreFittedIntoTheDuration) {
    struct Case {
        int64_t Dauer, MoveStart, MoveDauer, FittedStart, FittedDauer;
    };
    for (const Case& k : std::vector<Case>{
             {4 * Second, 3 * Second, 3 * Second, 2 * Second, 2 * Second},
             {6 * Second, 3 * Second, 3 * Second, 3 * Second, 3 * Second},
             {60 * Second, 3 * Second, 3 * Second, 3 * Second, 3 * Second},
             // 20 minutes with 15 and 10: 12 and 8 minutes within the
             // single-precision ratios, not wrapped.
             {12000000000LL, 9000000000LL, 6000000000LL, 7200000286LL, 4800000071LL},
         }) {
        auto* c = Load(0, 10 * Second, k.Dauer);
        c->SetASCTime_MoveStartZeit(k.MoveStart);
        c->SetASCTime_MoveDauer(k.MoveDauer);
        Update();
        EXPECT_EQ(c->ASCTime_MoveStartZeit(), k.FittedStart) << k.Dauer;
        EXPECT_EQ(c->ASCTime_MoveDauer(), k.FittedDauer) << k.Dauer;
        // The first position counts from the command's start, the second back from its end. For
        // the 4 s case both fall on 12 s; for the 60 s case they are 13 s and 67 s.
        EXPECT_EQ(c->ASC_Position_MoveStartZeit(), 10 * Second + k.FittedStart);
        EXPECT_EQ(c->ASC_Position_MoveDauer(), 10 * Second + k.Dauer - k.FittedDauer);
        // Every case uses address 0 and starts at 10 s, so the command has to go before the next
        // one is added.
        c->DeleteCommand();
        Manager->UpdateLists(true, true);
    }
}

TEST_F(QuovantaPositionsTest, TheLoadAheadTimeGivesWayToTheNeighboursAndComesBack) {
    auto* first = Load(4, 10 * Second, 5 * Second);
    auto* second = Load(4, 16 * Second, 4 * Second);
    Update();
    // The first cuts the second's load-ahead to the gap; the second's own
    // pass leaves one unit less than that.
    EXPECT_EQ(second->PreloadTime(), Second);
    second->RecalcCalulatedPositions(true, false);
    EXPECT_EQ(first->PreloadTime(), 3 * Second);
    EXPECT_EQ(first->MinPosition(), 7 * Second);
    // The wanted time survives the cut unchanged; the effective time is kept apart from it, so it
    // can grow back once there is room.
    EXPECT_EQ(second->WantedPreloadTime(), 3 * Second);
    EXPECT_EQ(second->PreloadTime(), Second - 1);
    // 16 s minus (1 s - 1 unit) is one unit after the first command's end at 15 s.
    EXPECT_EQ(second->MinPosition(), 15 * Second + 1);

    // Shortened, the first leaves the second its wanted time again.
    first->SetDauer(2 * Second);
    Update();
    // The first command now ends at 12 s, leaving a gap of 4 s, enough for the full 3 s.
    EXPECT_EQ(second->PreloadTime(), 3 * Second);
    EXPECT_EQ(second->MinPosition(), 13 * Second);

    // A new command starts with 3 s everywhere and draws its object.
    auto* fresh = Load(5, 0, 10 * Second, false);
    EXPECT_EQ(fresh->WantedPreloadTime(), 3 * Second);
    EXPECT_EQ(fresh->ASCTime_MoveStartZeit(), 3 * Second);
    EXPECT_EQ(fresh->ASCTime_MoveDauer(), 3 * Second);
    EXPECT_TRUE(fresh->Settings().DrawObject);
    EXPECT_EQ(fresh->Settings().CommentColor, 0x1FFFFFFFu);
    // Without an image there is nothing to draw, although DrawObject is set; the text layout alone
    // changes that.
    EXPECT_FALSE(fresh->HasVisibleDataToDraw());
    fresh->EditSettings().LayoutType = qvltText;
    EXPECT_TRUE(fresh->HasVisibleDataToDraw());
    // The load-ahead cannot reach before the timeline's start.
    Update();
    // The command starts at 0, so none of its wanted 3 s fits.
    EXPECT_EQ(fresh->PreloadTime(), 0);
}

TEST_F(QuovantaPositionsTest, SnapPointsIncludeTheLoadAheadAndAutoSelectPositions) {
    auto* c = Load(0, 20 * Second, 10 * Second);
    Update();
    // Each probe starts with a fresh best value, so no call is influenced by the one before.
    const auto snap = [&](int64_t Reference) {
        int64_t best = INT64_MAX;
        return c->GetSnapPosition(Reference, -1, 0, INT64_MAX, best);
    };
    // The command runs from 20 s to 30 s. 19.6 s snaps to 19.5 s, half a second ahead of the
    // start, and not to the start. The other probes hit the auto-select positions at 23 s and 27 s
    // and the load-ahead position at 17 s.
    EXPECT_EQ(snap(20 * Second - 400 * MS), 20 * Second - 500 * MS);
    EXPECT_EQ(snap(23 * Second + 1), 23 * Second);
    EXPECT_EQ(snap(27 * Second - 1), 27 * Second);
    EXPECT_EQ(snap(17 * Second + 2), 17 * Second);
}

TEST_F(QuovantaPositionsTest, ACommandBelongsToTheLoadCommandItLiesIn) {
    Load(2, 10 * Second, 10 * Second);
    auto* next = Load(2, 30 * Second, 10 * Second);
    Update();
    struct Case {
        const char* Name;
        int64_t Start, Dauer;
        bool Found;
    };
    // The load commands cover 10 to 20 s and 30 to 40 s. A fade from 18 to 33 s runs into the
    // second one and belongs to neither. Past the end, a gap of up to and including 10 ms is still
    // accepted.
    for (const Case& k : std::vector<Case>{
             {"inside", 12 * Second, 2 * Second, true},
             {"reaching into the next load command", 18 * Second, 15 * Second, false},
             {"starting 10 ms after the end", 20 * Second + 10 * MS, Second, true},
             {"starting 11 ms after the end", 20 * Second + 11 * MS, Second, false},
             {"inside the second", 31 * Second, Second, true},
         }) {
        auto* f = Fade(2, k.Start, k.Dauer);
        Update();
        EXPECT_EQ(Reference(f, -1) != nullptr, k.Found) << k.Name;
        f->DeleteCommand();
        Manager->UpdateLists(true, true);
    }
    auto* f = Fade(2, 32 * Second, Second);
    Update();
    // The loop only asks whether something was found; this checks that it is the right one of the
    // two.
    EXPECT_EQ(Reference(f, -1), next);
    // The own address given explicitly is never searched.
    EXPECT_EQ(Reference(f, 2), nullptr);
}

TEST_F(QuovantaPositionsTest, TheSearchGoesOutwardsOrOnlyToTheMovedAddress) {
    auto* at3 = Load(3, 10 * Second, 10 * Second);
    auto* at7 = Load(7, 10 * Second, 10 * Second, false);
    auto* f = Fade(0, 12 * Second, Second);
    Update();
    EXPECT_EQ(Reference(f, -1), nullptr);
    // Address 0 has no load command of its own, so the search widens and meets address 3 before
    // address 7.
    EXPECT_EQ(Reference(f, -1, true), at3);
    // With an address difference only the origin and origin + difference.
    EXPECT_EQ(Reference(f, -1, false, 3), nullptr);
    EXPECT_EQ(Reference(f, -1, true, 3), at3);
    // 0 + 2 is an empty address, and the load command right beside it at 3 is not taken instead.
    EXPECT_EQ(Reference(f, -1, true, 2), nullptr);
    // A load command with nothing to show does not count when asked.
    EXPECT_EQ(Reference(f, 7), at7);
    EXPECT_EQ(Reference(f, 7, false, 0, true), nullptr);

    // Moving a fade command onto an address whose load command covers it is
    // refused unless that load command moves along.
    int32_t delta = 3;
    // The delta is passed in and corrected in place. Address 0 + 3 holds a load command from 10 to
    // 20 s, which covers the fade at 12 s, so the move is reduced to 0.
    f->CheckMoveAddressDeltaY(delta, false);
    EXPECT_EQ(delta, 0);
    Manager->Select(at3);
    Manager->UpdateLists(false, true);
    // The refused call left 0 behind, so the wanted move has to be set again.
    delta = 3;
    f->CheckMoveAddressDeltaY(delta, false);
    EXPECT_EQ(delta, 3);
}

// The connection is stored as a distance between addresses: 5 + 3 reaches the object at 8, and
// after its move to 10 the distance becomes 5. UpdateConnections has to run while the object is
// still at its old address, CheckConnections after the move.
TEST_F(QuovantaPositionsTest, ALightFollowsTheObjectItIsConnectedTo) {
    auto* target = Load(8, 10 * Second, 10 * Second);
    auto* light = Add<TQuovantaLightSetParametersCommand>(12 * Second, 0, 5);
    light->SetConnectedToObject(3);
    Update();
    light->UpdateConnections();
    target->SetAddress(10);
    light->CheckConnections(2);
    EXPECT_EQ(light->ConnectedToObject(), 5);
}
