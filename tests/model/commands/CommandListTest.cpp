/*
 * Checks how command lists order their commands, answer position searches and stay complete
 * through edits and rebuilds. Commands are made through the manager, which files them by class and
 * address into lists; the tests then read those lists directly. Two switches shape most cases: an
 * exclusive access guard, whose outermost leave rebuilds the lists, and the update mode, which
 * while off lets commands take equal starts and leaves their filing to a rebuild. Searches need a
 * sorted list and give a "none" answer until then.
 */
#include "model/ModelFakes.h"

#include <algorithm>
#include <vector>

using namespace marlith;
using namespace marlith::test;

class CommandListTest : public TModelTest {
protected:
    // Commands 0..500, 1000 (duration 200) and 1000 (duration 100).
    void AddThree() {
        // A covers 0 to 500 and leaves a gap up to 1000, which the position searches use.
        A = Add<TPlainCommand>(0, 500);
        B = Add<TPlainCommand>(1000, 200);
        {
            TCommandListAccessGuard access(Manager.get(), true);
            C = NewCommand<TPlainCommand>(Manager.get());
            C->SetAddress(0);
            // Put on the same start as B without the nudge an edit gives.
            Manager->SetUpdateCommands_Mode(false);
            C->SetStartZeit(1000);
            C->SetDauer(100);
            // Switched on again while the guard is still held, so the rebuild at its leave finds
            // updates enabled and files C.
            Manager->SetUpdateCommands_Mode(true);
        }
        List = ListOf(TPlainCommand::Class());
    }
    TPlainCommand* A = nullptr;
    TPlainCommand* B = nullptr;
    TPlainCommand* C = nullptr;
    TCommandList* List = nullptr;
};

TEST_F(CommandListTest, OrderIsStartThenChannelThenDuration) {
    AddThree();
    ASSERT_EQ(List->CommandCount(), 3);
    EXPECT_EQ(List->Commands(0), A);
    // B and C both start at 1000; C is made later but stands first because its duration of 100 is
    // below B's 200.
    EXPECT_EQ(List->Commands(1), C);
    EXPECT_EQ(List->Commands(2), B);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(List->Commands(i)->CommandList_Index(), i);
    EXPECT_EQ(List->NameDescription(), QStringLiteral("CommandList[Plain[0]]: "));
}

TEST_F(CommandListTest, PositionSearches) {
    AddThree();
    struct {
        int64_t Position;
        TCustomCommand* Last;  // in effect at the position
        TCustomCommand* First; // first one ending at or after it
    } const cases[] = {
        {-1, nullptr, A}, {0, A, A},    {500, A, A},  {600, A, C},        {999, A, C},
        {1000, B, C},     {1100, B, B}, {1200, B, B}, {1201, B, nullptr}, {MaxCommandPosition, B, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Position);
        // This search looks at starts only: at 600 A ended 100 earlier and is still the answer,
        // and at the highest position it is still B.
        EXPECT_EQ(List->LastCommandInPosition(k.Position), k.Last);
        // This one looks at ends: at 600 A is over, so C is next although it has not begun, and
        // from 1201 on nothing is left.
        EXPECT_EQ(List->FirstCommandInPosition(k.Position), k.First);
    }
    EXPECT_EQ(List->IndexOfLastCommandInPosition(999, -1), 0);
    // Beyond the last command the answer is the last index, not the -7 passed in. The passed value
    // comes back when the list cannot answer at all, as it does while waiting for a sort.
    EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(5000, -7, -1), 2);
    EXPECT_EQ(Manager->LastCommandOfClassAndAddressAtPosition(TPlainCommand::Class(), 0, 700), A);
    // No command stands at address 9, so the lookup answers nullptr rather than falling back to
    // another address.
    EXPECT_EQ(Manager->LastCommandOfClassAndAddressAtPosition(TPlainCommand::Class(), 9, 700), nullptr);
}

TEST_F(CommandListTest, EmptyListAnswersNone) {
    TCommandList* list = Manager->GetCommandList(TPlainCommand::Class(), 3, true);
    // Each search returns its own "none" value, so callers need not test for an empty list first.
    EXPECT_EQ(list->IndexOfLastCommandInPosition(0, -1), -1);
    EXPECT_EQ(list->IndexOfFirstCommandBehindPosition(0, -1, -1), -1);
    EXPECT_EQ(list->LastCommandInPosition(0), nullptr);
    EXPECT_EQ(list->FirstCommandInPosition(0), nullptr);
}

TEST_F(CommandListTest, SequentialSearchesUseTheCachedIndex) {
    std::vector<TCountingCommand*> cs;
    {
        TCommandListAccessGuard access(Manager.get(), true);
        for (int i = 0; i < 1000; ++i)
            cs.push_back(Add<TCountingCommand>(i * 1000, 500));
    }
    TCommandList* list = ListOf(TCountingCommand::Class());
    ASSERT_EQ(list->CommandCount(), 1000);
    // This search leaves index 500 cached, which the first step below starts from.
    EXPECT_EQ(list->LastCommandInPosition(500100), cs[500]);
    struct {
        int64_t Position;
        int32_t Index;
    } const steps[] = {{500200, 500}, {500999, 500}, {501000, 501}, {501500, 501}, {502100, 502}};
    // The steps move forward by at most one command each. Command 501 starts at 501000, so 500999
    // still belongs to 500 and 501000 is the first position of 501.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Position);
        // Reset before each search, so the limit applies to one search and not to their sum.
        TCountingCommand::StartReads = 0;
        EXPECT_EQ(list->IndexOfLastCommandInPosition(s.Position, -1), s.Index);
        // The first command, the cached one and the one or two behind it.
        EXPECT_LE(TCountingCommand::StartReads.load(), 4);
    }
    TCountingCommand::StartReads = 0;
    EXPECT_EQ(list->IndexOfLastCommandInPosition(100, -1), 0);
    EXPECT_GT(TCountingCommand::StartReads.load(), 4); // a jump: the bisection
}

TEST_F(CommandListTest, ListWaitingForSortAnswersNone) {
    AddThree();
    auto* v = Add<TFakeVolumeCommand>(0, 0, 1);
    TCommandList* vl = v->CurrentCommandList();
    {
        TCommandListAccessGuard access(Manager.get(), true);
        // The searches must run inside the guard, because its leave sorts the lists and ends the
        // state under test.
        List->NeedsSorting();
        vl->NeedsSorting();
        EXPECT_EQ(List->IndexOfLastCommandInPosition(100, -1), -1);
        EXPECT_EQ(List->LastCommandInPosition(100), nullptr);
        // The caller's own default of -5 comes back, which tells "cannot answer" from a real
        // index.
        EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(100, -5, -1), -5);
        EXPECT_EQ(vl->GetCommandsByChannel(0, 0), nullptr);
        EXPECT_EQ(vl->GetCommandsByChannelCountForChannel(0), 0);
    }
    // The rebuild at the leave sorted them again.
    EXPECT_EQ(List->LastCommandInPosition(100), A);
    EXPECT_EQ(vl->GetCommandsByChannel(0, 0), v);
}

TEST_F(CommandListTest, AddAndRemoveAreIdempotent) {
    AddThree();
    const int32_t tag = List->LastChangedTag();
    // Adding a command already listed returns its present index and leaves the change tag alone,
    // so whoever watches the tag sees no change.
    EXPECT_EQ(List->Add(B), 2);
    EXPECT_EQ(List->CommandCount(), 3);
    EXPECT_EQ(List->LastChangedTag(), tag);
    auto* stranger = Add<TPlainCommand>(700, 10, 4);
    // The stranger lives at address 4, in another list; removing it here must not touch either
    // list.
    EXPECT_EQ(List->Remove(stranger), -1);
    EXPECT_EQ(List->CommandCount(), 3);
    int32_t index = 0;
    EXPECT_TRUE(List->Find(C, index, true));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(List->Find(stranger, index, true));
}

TEST_F(CommandListTest, ChannelSubLists) {
    auto* a = Add<TFakeVolumeCommand>(0, 0, 2);
    auto* b = Add<TFakeVolumeCommand>(3000, 0, 2);
    auto* c = Add<TFakeVolumeCommand>(5000, 0, 2);
    // Moving b to channel 3 leaves a and c on channel 0 and stretches the channel lists to four,
    // with 1 and 2 empty.
    b->SetChannelNr(3);
    TCommandList* list = a->CurrentCommandList();
    EXPECT_TRUE(list->CommandsByChannelInUse());
    EXPECT_EQ(list->CommandsByChannelChannelCount(), 4);
    const int32_t counts[] = {2, 0, 0, 1};
    for (int32_t ch = 0; ch < 4; ++ch)
        EXPECT_EQ(list->GetCommandsByChannelCountForChannel(ch), counts[ch]);
    EXPECT_EQ(list->GetCommandsByChannel(0, 1), c);
    EXPECT_EQ(list->GetCommandsByChannel(3, 0), b);
    EXPECT_EQ(list->GetCommandsByChannel(-1, 0), nullptr);
    EXPECT_EQ(list->GetCommandsByChannel(9, 0), nullptr);
    // Two indexes exist for one command: c is third in the whole list but second, index 1, within
    // channel 0.
    EXPECT_EQ(c->ChannelbasedCommandList_Index(), 1);
    // Searches within one channel.
    EXPECT_EQ(list->IndexOfLastCommandInPosition(4000, 0), 0);
    // The index counts within the channel: b is 0 here although it stands at 1 in the whole list.
    EXPECT_EQ(list->IndexOfLastCommandInPosition(4000, 3), 0);
    EXPECT_EQ(list->IndexOfLastCommandInPosition(2000, 3), -1);
    EXPECT_EQ(list->IndexOfLastCommandInPosition(4000, 2), -1);
    // Behind position 1 on channel 0 comes c at 5000, index 1 there; b at 3000 is skipped as it is
    // on another channel.
    EXPECT_EQ(list->IndexOfFirstCommandBehindPosition(1, -1, 0), 1);
    // A class without channels keeps channel-list index -1.
    auto* p = Add<TPlainCommand>(0, 10);
    EXPECT_EQ(p->ChannelbasedCommandList_Index(), -1);
    EXPECT_EQ(p->CurrentCommandList()->GetCommandsByChannel(0, 0), nullptr);
}

TEST_F(CommandListTest, EqualCommandsKeepTheirOrder) {
    TCommandListAccessGuard access(Manager.get(), true);
    // With updates off the five commands keep the same start of 100; edits with updates on would
    // nudge them apart.
    Manager->SetUpdateCommands_Mode(false);
    std::vector<TPlainCommand*> cs;
    for (int i = 0; i < 5; ++i) {
        cs.push_back(NewCommand<TPlainCommand>(Manager.get()));
        cs.back()->SetAddress(0);
        cs.back()->SetStartZeit(100);
    }
    Manager->SetUpdateCommands_Mode(true);
    Manager->UpdateLists(false, true);
    TCommandList* list = ListOf(TPlainCommand::Class());
    ASSERT_EQ(list->CommandCount(), 5);
    std::vector<TCustomCommand*> before;
    for (int i = 0; i < 5; ++i)
        before.push_back(list->Commands(i));
    // Marks the list so that Sort has work to do even though the order is already right.
    list->NeedsSorting();
    list->Sort();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->Commands(i), before[static_cast<size_t>(i)]);
    // Two different commands never compare as equal, even with the same start, channel and
    // duration. That fixes one order for them, so sorting again cannot swap them; 0 is left for a
    // command compared with itself.
    EXPECT_EQ(CompareCommandsByStartTime(before[0], before[1]), -1);
    EXPECT_EQ(CompareCommandsByStartTime(before[1], before[0]), 1);
    EXPECT_EQ(CompareCommandsByStartTime(before[1], before[1]), 0);
}

// Commands made while updates are suspended are filed by the rebuild from
// the chain of all commands: after commands were only added since the last
// rebuild, and after some were deleted and freed in between, every live
// command stands in its list, in the list's order, and no freed one does.
TEST_F(CommandListTest, RebuildFilesEveryCommandMadeSinceTheLast) {
    // Held for the whole test, so the lists are rebuilt by the UpdateLists calls below and not by
    // a guard's leave in between.
    TCommandListAccessGuard access(Manager.get(), true);
    std::vector<TCustomCommand*> live;
    auto addSuspended = [&](int Count, int64_t From) {
        Manager->SetUpdateCommands_Mode(false);
        for (int i = 0; i < Count; ++i) {
            auto* c = NewCommand<TPlainCommand>(Manager.get());
            // Alternates between addresses 0 and 1, so each rebuild has two lists to fill.
            c->SetAddress(i % 2);
            // Later commands start earlier: the lists are filled out of order.
            c->SetStartZeit(From - i * 10);
            c->SetDauer(5);
            live.push_back(c);
        }
        Manager->SetUpdateCommands_Mode(true);
        Manager->UpdateLists(false, true);
    };
    auto expectFiled = [&](const char* Step) {
        SCOPED_TRACE(Step);
        std::vector<TCustomCommand*> filed;
        for (int32_t address = 0; address < 2; ++address) {
            TCommandList* list = ListOf(TPlainCommand::Class(), address);
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < list->CommandCount(); ++i) {
                TCustomCommand* c = list->Commands(i);
                EXPECT_EQ(c->CommandList_Index(), i);
                if (i > 0) {
                    // Strictly less, so a command filed twice in a row fails here as well as one
                    // out of order.
                    EXPECT_LT(CompareCommandsByStartTime(list->Commands(i - 1), c), 0);
                }
                filed.push_back(c);
            }
        }
        std::vector<TCustomCommand*> want = live;
        std::sort(want.begin(), want.end());
        std::sort(filed.begin(), filed.end());
        // Both sides are sorted by pointer, so this compares membership alone: a missing command,
        // a double one or one already freed makes the two differ.
        EXPECT_EQ(filed, want);
        EXPECT_EQ(Manager->CommandsCount(), int32_t(live.size()));
    };
    addSuspended(6, 1000);
    expectFiled("first rebuild");
    addSuspended(5, 2000);
    expectFiled("only added since");
    // One from the first batch (0 to 5) and one from the second (6 to 10), so the chain loses
    // links in both parts.
    for (TCustomCommand* c : {live[1], live[7]})
        c->DeleteCommand();
    // The higher index goes first; erasing 1 first would move the command at 7 down to 6.
    live.erase(live.begin() + 7);
    live.erase(live.begin() + 1);
    // This rebuild frees the two deleted commands before new ones are made. The last check then
    // expects 6 + 5 - 2 + 4 = 13.
    Manager->UpdateLists(false, true);
    addSuspended(4, 3000);
    expectFiled("deleted and freed, then added");
}

TEST_F(CommandListTest, SingleStartTimeSortedList) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(100, 10);
    auto* c = Add<TPlainCommand>(200, 10);
    TSingleStartTimeSortedCommandList l(QStringLiteral("t: "));
    // Add returns the place taken: c gets 0 in the empty list, a goes before it to 0, and b lands
    // between them at 1. Adding b again returns 1 and the count stays 3.
    EXPECT_EQ(l.Add(c), 0);
    EXPECT_EQ(l.Add(a), 0);
    EXPECT_EQ(l.Add(b), 1);
    EXPECT_EQ(l.Add(b), 1);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.IndexOf(b, true), 1);
    EXPECT_EQ(l.Remove(a), 0);
    // A command no longer listed gives -1, and an index past the end gives nullptr, so neither
    // needs a check beforehand.
    EXPECT_EQ(l.Remove(a), -1);
    EXPECT_EQ(l.GetCommand(5), nullptr);
}
