/*
 * Checks how the command manager selects, groups, ungroups and deletes commands, and which undo
 * steps it records on the way. The tests add fake commands, set mode flags on Services, Edit and
 * Manager, run a manager call and compare the selection, the group IDs or Project.UndoSteps with
 * literal values. A command's group IDs form a stack with the outermost group first and the top
 * group last, and a click works on the top group. UpdateLists is the rebuild that dissolves groups
 * of one, so setups build their groups under one exclusive access guard before it runs. Message
 * boxes are answered by a hook that talks to the test through file-level variables.
 */
#include "model/EditFakes.h"
#include "core/MessageBox.h"

#include <algorithm>

using namespace marlith;
using namespace marlith::test;

class SelectionTest : public TEditTest {
protected:
    // Gives each command the group IDs (outermost first) in one hold, so
    // that no group is a group of one while the IDs are added.
    void Group(std::initializer_list<std::pair<TCustomCommand*, std::vector<int32_t>>> Groups) {
        TCommandListAccessGuard access(Manager.get(), true);
        for (const auto& [c, ids] : Groups)
            for (int32_t id : ids)
                c->AddGroupID(id);
    }
    // Sorts by pointer value, which means nothing in itself but makes the result independent of
    // the order of selection. As a vector rather than a set it still shows a command that is
    // listed twice.
    std::vector<TCustomCommand*> Selected() {
        std::vector<TCustomCommand*> result;
        for (int32_t i = 0; i < Manager->SelectedCommandsCount(); ++i)
            result.push_back(Manager->SelectedCommands(i));
        std::sort(result.begin(), result.end());
        return result;
    }
    // Takes the list by value, so that a braced list or a const case entry can be passed and only
    // the copy is reordered.
    static std::vector<TCustomCommand*> Sorted(std::vector<TCustomCommand*> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

namespace {

// The hook is a plain function without captures, so its answer goes in and its call count and
// flags come out through these variables. They outlive a test; whoever uses the hook sets the
// answer and the counter before each call to be checked.
int SelectionAnswer = IDOK;
int SelectionQuestions = 0;
uint32_t SelectionFlags = 0;
int SelectionMessageBox(const QString&, const QString&, uint32_t Flags, int) {
    ++SelectionQuestions;
    SelectionFlags = Flags;
    return SelectionAnswer;
}

} // namespace

TEST_F(SelectionTest, ClickingAGroupMemberSelectsItsTopGroupUnlessSingleMode) {
    auto* a = Add<TEditCommand>(0, 100);
    auto* b = Add<TEditCommand>(1000, 100);
    auto* c = Add<TEditCommand>(2000, 100, 1);
    auto* d = Add<TEditCommand>(3000, 100);
    auto* e = Add<TEditCommand>(4000, 100);
    auto* f = Add<TEditCommand>(5000, 100);
    // a, b, c: group 4; d alone; e, f: outer 5 with top 7 (e) and top 8 (f)
    // under 5 with a spare member each.
    auto* e2 = Add<TEditCommand>(6000, 100);
    auto* f2 = Add<TEditCommand>(7000, 100);
    // The last ID of a stack is the top group: e and e2 share 7, f and f2 share 8, and the four
    // are held together by 5 below that.
    Group({{a, {4}}, {b, {4}}, {c, {4}}, {e, {5, 7}}, {e2, {5, 7}}, {f, {5, 8}}, {f2, {5, 8}}});

    struct {
        const char* Name;
        bool SingleMode;
        TCustomCommand* Clicked;
        std::vector<TCustomCommand*> Expected;
    } const cases[] = {
        {"member of group 4", false, b, {a, b, c}},
        {"member of group 4, single mode", true, b, {b}},
        {"ungrouped", false, d, {d}},
        {"nested: only the top group", false, e, {e, e2}},
        {"nested, single mode", true, f, {f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        // The previous case leaves its selection and single mode behind, so the state is set anew
        // before the click.
        Manager->MultiSelect = false;
        Services.SingleMode = k.SingleMode;
        Manager->UnSelectAll();
        k.Clicked->SetSelected(true);
        EXPECT_EQ(Selected(), Sorted(k.Expected));
        // The whole group gets selected, yet the command that was clicked stays the current one: a
        // click on b selects a, b and c, and SelectedCommand is b.
        EXPECT_EQ(Manager->SelectedCommand(), k.Clicked);
    }

    // A click without multi-select replaces the selection; unselecting a
    // member unselects its group.
    Services.SingleMode = false;
    a->SetSelected(true);
    // Selecting a has brought in b and c as well; without multi-select this second click drops the
    // three of them, not just a.
    d->SetSelected(true);
    EXPECT_EQ(Selected(), Sorted({d}));
    Manager->MultiSelect = true;
    a->SetSelected(true);
    EXPECT_EQ(Selected(), Sorted({a, b, c, d}));
    // c is not the command that was clicked to select the group, but any member takes group 4 out
    // again. d stays because it is in no group.
    c->SetSelected(false);
    EXPECT_EQ(Selected(), Sorted({d}));
    Manager->UnSelectAll();
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Manager->SelectedCommand(), nullptr);
}

TEST_F(SelectionTest, GroupStateOfTheSelection) {
    auto* a = Add<TEditCommand>(0, 100);
    auto* b = Add<TEditCommand>(1000, 100);
    auto* c = Add<TEditCommand>(2000, 100);
    auto* d = Add<TEditCommand>(3000, 100);
    Group({{a, {4}}, {b, {4}}, {c, {4}}});
    SelectOnly({a, b, c});
    // The selection is exactly group 4, so another group around the same members is refused.
    EXPECT_FALSE(Manager->CanGroup());
    EXPECT_TRUE(Manager->IsSelectedAGroup());
    EXPECT_TRUE(Manager->CanUnGroup());
    SelectOnly({a, b, c, d});
    // With d added the selection is no longer one group, so it can be grouped although three of
    // its members already are.
    EXPECT_TRUE(Manager->CanGroup());
    EXPECT_FALSE(Manager->IsSelectedAGroup());
    SelectOnly({d});
    // One command is too few for a group.
    EXPECT_FALSE(Manager->CanGroup());
    EXPECT_FALSE(Manager->IsSelectedAGroup());
}

TEST_F(SelectionTest, BuildGroupTakesTheSmallestFreeIdAndRecordsOneUndoPair) {
    // Gaps are filled before the range grows: {0, 1, 3} gives 2, {1, 2} gives 0, and only the
    // gapless {0, 1, 2} goes on to 3. The last case has the IDs unsorted and 3 twice, which must
    // not change the result.
    struct {
        std::vector<int32_t> InUse;
        int32_t Expected;
    } const cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 1, 2}, 3}, {{3, 0, 3, 1}, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.InUse));
        Fresh();
        Project.UndoSteps.clear();
        // Each ID in use by a pair of commands (a group of one would dissolve).
        {
            TCommandListAccessGuard access(Manager.get(), true);
            // The fillers start at 101000 and up, well away from x and y at 0 and 500.
            int64_t at = 100000;
            for (int32_t id : k.InUse)
                for (int i = 0; i < 2; ++i)
                    Add<TEditCommand>(at += 1000, 10)->AddGroupID(id);
        }
        auto* x = Add<TEditCommand>(0, 10);
        auto* y = Add<TEditCommand>(500, 10);
        // No drop running: no commands wait for their own step.
        Manager->CurrentUndoCommandsList()->Clear();
        SelectOnly({x, y});
        Manager->BuildGroup(true);
        EXPECT_EQ(x->TopGroupID(), k.Expected);
        EXPECT_EQ(y->TopGroupID(), k.Expected);
        EXPECT_TRUE(Manager->IsSelectedAGroup());
        EXPECT_EQ(Project.UndoSteps, QStringList({QStringLiteral("before: Grouped selected commands"),
                                                  QStringLiteral("after: Grouped selected commands")}));
    }
}

TEST_F(SelectionTest, BuildGroupClosesTheDropEditFirstAndGroupsOverExistingGroups) {
    auto* a = Add<TEditCommand>(0, 10);
    auto* b = Add<TEditCommand>(100, 10);
    auto* c = Add<TEditCommand>(200, 10);
    Group({{a, {0}}, {b, {0}}});
    // The commands were created by this test: the current-undo list holds them.
    ASSERT_GT(Manager->CurrentUndoCommandsList()->Count(), 0);
    // ID 0 is taken by a and b, so the smallest free ID for the new group is 1. c has no group yet
    // and ends up with a single ID, while a and b end up with two.
    SelectOnly({a, b, c});
    Manager->BuildGroup(true, QStringLiteral("Dropped and grouped"));
    // The waiting new commands get their own closing step first, under the same text with a
    // suffix. Only then comes the before and after pair of the grouping, so undo can take back the
    // grouping without the drop.
    EXPECT_EQ(Project.UndoSteps,
              QStringList({QStringLiteral("after: Dropped and grouped [Save new commands]"),
                           QStringLiteral("before: Dropped and grouped"),
                           QStringLiteral("after: Dropped and grouped")}));
    EXPECT_EQ(Manager->CurrentUndoCommandsList()->Count(), 0);
    // a and b keep group 0 below the new top group 1.
    EXPECT_EQ(a->GroupIDCount(), 2);
    EXPECT_EQ(a->TopGroupID(), 1);
    EXPECT_EQ(c->TopGroupID(), 1);
    EXPECT_EQ(c->GroupIDCount(), 1);

    // Without Merken nothing is recorded; nothing happens when the selection
    // is a group already.
    Project.UndoSteps.clear();
    Manager->BuildGroup(false);
    EXPECT_TRUE(Project.UndoSteps.isEmpty());
    EXPECT_EQ(a->GroupIDCount(), 2);
}

TEST_F(SelectionTest, UngroupAndTotalUngroup) {
    auto* a = Add<TEditCommand>(0, 10);
    auto* b = Add<TEditCommand>(100, 10);
    auto* c = Add<TEditCommand>(200, 10);
    Group({{a, {5, 7}}, {b, {5, 7}}, {c, {5}}});
    Services.SingleMode = false;
    Manager->MultiSelect = false;
    // The click selects top group 7, which is a and b; c shares only the outer group 5 and stays
    // out. UnGroup then removes 7 alone and leaves 5 as the new top.
    a->SetSelected(true);
    ASSERT_EQ(Selected(), Sorted({a, b}));
    Manager->UnGroup();
    EXPECT_EQ(a->TopGroupID(), 5);
    EXPECT_EQ(b->TopGroupID(), 5);
    EXPECT_EQ(Project.UndoSteps, QStringList({QStringLiteral("before: Ungrouped selected commands"),
                                              QStringLiteral("after: Ungrouped selected commands")}));
    // Nothing to ungroup: no step.
    Project.UndoSteps.clear();
    // Only one of the three members of group 5 is selected, and that does not make a group to
    // dissolve.
    SelectOnly({a});
    Manager->UnGroup();
    EXPECT_TRUE(Project.UndoSteps.isEmpty());
    EXPECT_EQ(a->TopGroupID(), 5);

    SelectOnly({a, b, c});
    // a and b lost 7 above, so 5 is the one ID left on the three commands, and it goes too. The
    // recorded text differs from that of a plain UnGroup.
    Manager->TotalUnGroup();
    for (auto* x : {a, b, c})
        EXPECT_EQ(x->GroupIDCount(), 0);
    const QString text = QStringLiteral("Total-ungrouped selected commands (with subgroups)");
    EXPECT_EQ(Project.UndoSteps,
              QStringList({QStringLiteral("before: ") + text, QStringLiteral("after: ") + text}));
}

TEST_F(SelectionTest, GroupsOfOneDissolveOnTheRebuild) {
    auto* a = Add<TEditCommand>(0, 10);
    auto* b = Add<TEditCommand>(100, 10);
    auto* c = Add<TEditCommand>(200, 10);
    auto* d = Add<TEditCommand>(300, 10);
    // a: 5 (outer), 7 (top); b: 7; c, d: 9.
    Group({{a, {5, 7}}, {b, {7}}, {c, {9}}, {d, {9}}});
    // 7 survives this rebuild because a and b share it.
    Manager->UpdateLists(true, true);
    EXPECT_EQ(a->TopGroupID(), 7);
    // b goes: 7 is a group of one, and so is 5 then.
    {
        // Deleting needs the exclusive access. The block ends before the rebuild, and b must not
        // be touched after it.
        TCommandListAccessGuard access(Manager.get(), true);
        b->DeleteCommand();
    }
    Manager->UpdateLists(true, true);
    // Without b no other command carries 5 or 7, so a loses its whole stack in one rebuild, while
    // c and d keep 9.
    EXPECT_EQ(a->GroupIDCount(), 0);
    EXPECT_EQ(c->TopGroupID(), 9);
    // Both start at -1, a value that is no result here, so reading 9 twice shows that both were
    // written. Group 9 is the only one left and is minimum and maximum at once.
    int32_t lo = -1;
    int32_t hi = -1;
    EXPECT_TRUE(Manager->GetMinMaxGroupIDs(lo, hi, false));
    EXPECT_EQ(lo, 9);
    EXPECT_EQ(hi, 9);
    // Only the selection, and nothing selected: the inputs stay.
    Manager->UnSelectAll();
    lo = 1;
    hi = 2;
    EXPECT_FALSE(Manager->GetMinMaxGroupIDs(lo, hi, true));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    // c and d both carry 9, yet index 1 already gives null: a group takes up one index here, not
    // one per member.
    ASSERT_NE(Manager->GroupedCommand(0), nullptr);
    EXPECT_EQ(Manager->GroupedCommand(0)->TopGroupID(), 9);
    EXPECT_EQ(Manager->GroupedCommand(1), nullptr);
}

TEST_F(SelectionTest, TheRebuildGivesTheSameGroupsInEveryOrder) {
    // Start time, stored stack (outermost first), stack after the rebuild.
    struct Member {
        // Serves as the key that leads from a command back to its table row, so the start times
        // must differ from each other.
        int64_t Start;
        std::vector<int32_t> Stored;
        std::vector<int32_t> Rebuilt;
    };
    const std::vector<Member> members = {
        {0, {5, 7}, {5, 7}},   // 5 holds a, b and c; 7 nests a and b
        {100, {5, 7}, {5, 7}},
        {200, {5}, {5}},       // not a group of one: a and b are in 5 too
        {300, {9}, {9}},
        {400, {9, 11}, {9}},   // 11 is a group of one
        {500, {3, 4}, {}},     // both groups of one
    };
    // next_permutation returns false once it wraps round to the sorted order, so starting sorted
    // makes it visit each of the 720 orders of six members.
    std::vector<size_t> order(members.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The commands are made anew in each order, since creation order is what the result must not
    // depend on. The loop ends at the first order with a failure, which keeps the output to one
    // order.
    do {
        std::vector<TCustomCommand*> made;
        {
            // The guard covers the whole creation, so the rebuild below sees complete groups and
            // not, say, 5 with its first member only.
            TCommandListAccessGuard access(Manager.get(), true);
            for (size_t i : order) {
                TCustomCommand* c = Add<TEditCommand>(members[i].Start, 10);
                for (int32_t id : members[i].Stored)
                    c->AddGroupID(id);
                made.push_back(c);
            }
        }
        Manager->UpdateLists(true, true);
        std::string orderText;
        for (size_t i : order)
            orderText += std::to_string(i);
        for (TCustomCommand* c : made) {
            // made follows the creation order and not the table, hence the search by start time.
            // It finds a row for each command because the commands were created from these rows.
            const Member& m = *std::find_if(members.begin(), members.end(),
                                            [&](const Member& x) { return x.Start == c->StartZeit(); });
            std::vector<int32_t> ids;
            for (int32_t k = 0; k < c->GroupIDCount(); ++k)
                ids.push_back(c->GroupIDs(k));
            EXPECT_EQ(ids, m.Rebuilt) << "order " << orderText << ", command at " << m.Start;
        }
        // The next order adds six commands at the same start times, so those of this order have to
        // be gone first.
        for (TCustomCommand* c : made)
            delete c;
    } while (std::next_permutation(order.begin(), order.end()) && !HasFailure());
}

TEST_F(SelectionTest, SelectAllInAreaAndSelectAll) {
    auto* a = Add<TEditCommand>(1000, 100);
    auto* b = Add<TEditCommand>(2000, 100);
    auto* c = Add<TEditCommand>(3000, 100);
    auto* d = Add<TEditCommand>(2500, 100, 1);
    auto* o = Add<TEditOtherCommand>(2200, 100, 0);
    Manager->UpdateLists(true, true);

    // The area excludes its left edge and includes its right one: 1000 to 3000 leaves out a at
    // 1000 but takes c at 3000, and with 2999 as the right edge c is out.
    struct {
        const char* Name;
        int64_t Left;
        int64_t Right;
        // A track is a pair of control class and address. An empty set puts no limit on the
        // tracks, while {edit class, 1} lets only d through.
        std::set<std::pair<TSpurControlClass, int32_t>> Tracks;
        std::vector<TCustomCommand*> Expected;
    } const cases[] = {
        // A command starting at APosLeft is the one in effect there: not selected.
        {"left edge on a start", 1000, 3000, {}, {b, c, d, o}},
        {"inside", 1500, 2999, {}, {b, d, o}},
        {"before everything", 0, 999, {}, {}},
        {"selected track only", 0, 5000, {{FakeEditTrackClass(), 1}}, {d}},
        {"two selected tracks",
         0,
         5000,
         {{FakeEditTrackClass(), 0}, {FakeOtherTrackClass(), 0}},
         {a, b, c, o}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Edit.SelectedTracks = k.Tracks;
        Manager->SelectAllInArea(k.Left, k.Right);
        EXPECT_EQ(Selected(), Sorted(k.Expected));
        EXPECT_TRUE(Manager->MultiSelect);
    }

    Manager->UnSelectAll();
    Edit.SelectedTracks = {{FakeEditTrackClass(), 0}, {FakeOtherTrackClass(), 0}};
    // With tracks selected the class narrows the result to o; nullptr then takes commands of both
    // classes on those tracks, but not d on address 1.
    Manager->SelectAll(TEditOtherCommand::Class());
    EXPECT_EQ(Selected(), Sorted({o}));
    Manager->SelectAll(nullptr);
    EXPECT_EQ(Selected(), Sorted({a, b, c, o}));
    // With no track selected the class given does not narrow anything: commands of both classes on
    // both addresses are selected.
    Edit.SelectedTracks.clear();
    Manager->UnSelectAll();
    Manager->SelectAll(TEditOtherCommand::Class());
    EXPECT_EQ(Selected(), Sorted({a, b, c, d, o}));
}

TEST_F(SelectionTest, DeleteAllSelectedAsksAndRecordsOneUndoPair) {
    SetMessageBoxHook(&SelectionMessageBox);
    auto* a = Add<TEditCommand>(1000, 100);
    auto* b = Add<TEditCommand>(2000, 100);
    auto* c = Add<TEditCommand>(3000, 100);
    const QString text = QStringLiteral("Delete all selected commands");
    // The deleting case must stay last, because the earlier ones need a and b alive for the next
    // round.
    struct {
        const char* Name;
        TSBMModus Mode;
        bool Ask;
        int Answer;
        bool Deletes;
    } const cases[] = {
        {"locked, with question", SBM_Locked, true, IDOK, false},
        {"locked, without question", SBM_Locked, false, IDOK, false},
        {"cancelled", SBM_Normal, true, IDCANCEL, false},
        {"confirmed", SBM_Normal, true, IDOK, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        SelectionQuestions = 0;
        SelectionAnswer = k.Answer;
        Project.UndoSteps.clear();
        Edit.Mode = k.Mode;
        SelectOnly({a, b});
        // Deleted commands are freed when the exclusive access ends, so
        // they are looked for by GUID afterwards.
        const int32_t guidA = a->CommandGUID();
        const int32_t guidB = b->CommandGUID();
        Manager->DeleteAllSelected(k.Ask, true);
        // The lock is decided before the question: a locked edit neither asks nor deletes, even
        // with IDOK waiting as the answer.
        EXPECT_EQ(SelectionQuestions, k.Ask && k.Mode != SBM_Locked ? 1 : 0);
        EXPECT_EQ(Manager->CommandOfGUID(guidA) == nullptr, k.Deletes);
        EXPECT_EQ(Manager->CommandOfGUID(guidB) == nullptr, k.Deletes);
        EXPECT_FALSE(c->CommandDeleted());
        // The closing step has its own prefix, "after deleted: ", unlike the "after: " of the
        // grouping calls. A refused or cancelled deletion records no step at all.
        const QStringList steps =
            k.Deletes
                ? QStringList({QStringLiteral("before: ") + text, QStringLiteral("after deleted: ") + text})
                : QStringList();
        EXPECT_EQ(Project.UndoSteps, steps);
    }
    // A question nobody answers keeps the commands.
    EXPECT_EQ(MessageBoxUnattendedResult(SelectionFlags), IDCANCEL);
    EXPECT_EQ(Manager->SelectedCommandsCount(), 0);
    // After the rebuild only c, which was never selected, is left in the count.
    Manager->UpdateLists(true, true);
    EXPECT_EQ(Manager->CommandsCount(), 1);
    // The hook is set outside the fixture, so it is taken out again for the tests that follow.
    SetMessageBoxHook(nullptr);
}

TEST_F(SelectionTest, SelectedCommandsWalksAndExtents) {
    auto* a = Add<TEditCommand>(1000, 100);
    auto* b = Add<TEditDerivedCommand>(2000, 300);
    auto* c = Add<TEditOtherCommand>(500, 100);
    SelectOnly({a, b, c});
    // Carries the position of the walk and its class from the first call to the next ones;
    // starting a new walk with it below drops the old one.
    TSelCommandSearchStruct s;
    std::vector<TCustomCommand*> found;
    for (TCustomCommand* x = Manager->FindFirstSelectedCommand(TEditCommand::Class(), s); x;
         x = Manager->FindNextSelectedCommand(s))
        found.push_back(x);
    // Searching for a class also finds classes derived from it, so b is found and c, of another
    // class, is not.
    EXPECT_EQ(Sorted(found), Sorted({a, b}));
    EXPECT_EQ(Manager->FindFirstSelectedCommand(TEditDerivedCommand::Class(), s), b);
    EXPECT_EQ(Manager->FindNextSelectedCommand(s), nullptr);

    // The argument is a lower bound for the result: b ends at 2000 + 300 = 2300, which beats 0 but
    // not 9000.
    EXPECT_EQ(Manager->SelectedCommands_MaxPosition(0), 2300);
    EXPECT_EQ(Manager->SelectedCommands_MaxPosition(9000), 9000);
    // For the minimum the argument is an upper bound, so MaxCommandPosition lets the real minimum
    // through: c at 500. With 100 passed in, 100 stays.
    EXPECT_EQ(Manager->SelectedCommands_MinPosition(MaxCommandPosition), 500);
    EXPECT_EQ(Manager->SelectedCommands_MinStartZeit(100), 100);
    EXPECT_EQ(Manager->SelectedCommands_MinStartZeit(MaxCommandPosition), 500);
}

TEST_F(SelectionTest, SavedSelectionComesBackByChainPosition) {
    auto* a = Add<TEditCommand>(1000, 100);
    auto* b = Add<TEditCommand>(2000, 100);
    auto* c = Add<TEditCommand>(3000, 100);
    SelectOnly({a, c});
    std::vector<int32_t> saved;
    Manager->SaveSelectedState(saved);
    EXPECT_EQ(saved.size(), 2u);
    Manager->UnSelectAll();
    // Neither -1 nor 99 is a position in a chain of three commands; such entries are skipped and
    // the valid ones still restored.
    saved.push_back(-1);
    saved.push_back(99);
    // Without multi-select a newly selected command replaces the one before, and here two have to
    // come back together.
    Manager->MultiSelect = true;
    Manager->RestoreSelectedState(saved);
    EXPECT_EQ(Selected(), Sorted({a, c}));
    EXPECT_FALSE(b->Selected());
}
