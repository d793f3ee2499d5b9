/*
 * Exercises the two-level index that files commands by class ID and then by address: how it grows
 * on demand, in which order it is walked and how it is rebuilt. The tests reach it through the
 * fixture's Manager, and rebuilds come either from an explicit Update inside an exclusive hold or
 * from the end of such a hold. The last test swaps the project's timeline for a recording one, to
 * count the repaint requests that a recalculation causes.
 */
#include "model/ModelFakes.h"

#include <map>
#include <mutex>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Gives a descriptor with an ID of the caller's choice, so that a test can pick the slot in the
// index. The facts are a copy of TPlainCommand's with the ID and MAXAddress replaced. Asking again
// for an ID gives the same pointer, which lets two lookups meet in one list.
TCommandClass ClassWithID(int32_t ID) {
    // One descriptor per ID, kept for the life of the test process.
    static std::map<int32_t, std::unique_ptr<TCommandClassInfo>> classes;
    auto& c = classes[ID];
    if (!c) {
        TCommandClassFacts f = TPlainCommand::Class()->Facts();
        f.CommandClass_GUID = ID;
        f.MAXAddress = 20;
        c = std::make_unique<TCommandClassInfo>("TIDCommand", TPlainCommand::Class(), f,
                                                &CommandFactoryOf<TPlainCommand>);
    }
    return c.get();
}

} // namespace

class KeepersTest : public TModelTest {};

TEST_F(KeepersTest, TablesGrowToTheIDAndAddressAskedFor) {
    TKeeperOfCommandListKeeper* k = Manager->KeeperOfCommandListKeeper();
    EXPECT_EQ(k->CommandList(ClassWithID(12), 5, false), nullptr);
    // A lookup without the create flag must leave the table as small as it was.
    EXPECT_EQ(k->KeeperCount(), 0);
    TCommandList* list = k->CommandList(ClassWithID(12), 5, true);
    ASSERT_NE(list, nullptr);
    // Slots are indexed directly by ID, so ID 12 needs entries 0..12, which makes 13. In the same
    // way address 5 needs 6 entries in that class's own table.
    EXPECT_EQ(k->KeeperCount(), 13);
    ASSERT_NE(k->KeeperAt(12), nullptr);
    EXPECT_EQ(k->KeeperAt(12)->CommandListCount(), 6);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(k->KeeperAt(i), nullptr);
    for (int32_t a = 0; a < 5; ++a)
        EXPECT_EQ(k->KeeperAt(12)->CommandListAt(a), nullptr);
    EXPECT_EQ(k->CommandList(ClassWithID(12), 5, false), list);
    EXPECT_EQ(k->CommandList(ClassWithID(12), 4, false), nullptr);
    EXPECT_EQ(k->CommandList(ClassWithID(12), -1, true), nullptr);
    // A class with ID -1 never gets a list.
    EXPECT_EQ(k->CommandList(TCustomCommand::Class(), 0, true), nullptr);
}

TEST_F(KeepersTest, WalkVisitsListsInClassThenAddressOrder) {
    TKeeperOfCommandListKeeper* k = Manager->KeeperOfCommandListKeeper();
    std::vector<TCommandList*> expected;
    // The pairs leave gaps on both levels, such as class 3 or addresses 1 to 6 of class 2, so the
    // walk has to step over empty slots.
    for (auto [id, address] :
         std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {2, 7}, {5, 1}, {9, 0}, {9, 3}})
        expected.push_back(k->CommandList(ClassWithID(id), address, true));
    std::vector<TCommandList*> walked;
    TCommandListSearchStruct s;
    for (TCommandList* l = Manager->FindFirstCommandList(s); l; l = Manager->FindNextCommandList(s))
        walked.push_back(l);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(Manager->FindNextCommandList(s), nullptr);
}

TEST_F(KeepersTest, RecalcAllFreesDeletedCommandsAndRefilesTheRest) {
    auto* a = Add<TPlainCommand>(3000, 10, 1);
    auto* b = Add<TPlainCommand>(1000, 10, 1);
    auto* c = Add<TPlainCommand>(2000, 10, 2);
    TCommandListAccessGuard access(Manager.get(), true);
    Manager->SetUpdateCommands_Mode(false);
    c->DeleteCommand(); // stays in its list while updates are suspended
    EXPECT_EQ(c->CurrentCommandList(), ListOf(TPlainCommand::Class(), 2));
    Manager->SetUpdateCommands_Mode(true);
    TKeeperOfCommandListKeeper* k = Manager->KeeperOfCommandListKeeper();
    k->SetNeedsRecalcAll(true);
    EXPECT_TRUE(k->Update());
    EXPECT_FALSE(k->NeedsRecalcAll());
    EXPECT_EQ(Manager->CommandsCount(), 2);
    TCommandList* one = ListOf(TPlainCommand::Class(), 1);
    ASSERT_EQ(one->CommandCount(), 2);
    EXPECT_FALSE(one->ListNeedsSorting());
    // Sorted by start: b at 1000 comes before a at 3000, although a was added first.
    EXPECT_EQ(one->Commands(0), b);
    EXPECT_EQ(one->Commands(1), a);
    EXPECT_EQ(ListOf(TPlainCommand::Class(), 2)->CommandCount(), 0);
}

TEST_F(KeepersTest, DestroyedListAsksForAFullRebuild) {
    auto* a = Add<TPlainCommand>(0, 10, 3);
    TCommandList* list = a->CurrentCommandList();
    TKeeperOfCommandListKeeper* k = Manager->KeeperOfCommandListKeeper();
    {
        TCommandListAccessGuard access(Manager.get(), true);
        list->Destroy(true);
        // The command outlives its list and has none until the hold ends.
        EXPECT_EQ(a->CurrentCommandList(), nullptr);
        EXPECT_TRUE(k->NeedsRecalcAll());
    }
    // The rebuild at the leave filed the command in a new list.
    ASSERT_NE(a->CurrentCommandList(), nullptr);
    EXPECT_EQ(a->CurrentCommandList()->Commands(0), a);
}

// A list whose positions are recalculated asks its track to repaint once for
// all of its commands, on the thread that holds the timeline and from
// another one; a track whose commands were not touched is not asked.
TEST_F(KeepersTest, RecalculatedListsAskTheirTracksOnceForAllTheirCommands) {
    struct TRecordingTimeline : TFakeTimeline {
        // Needed because the second round notes its requests from another thread.
        std::mutex Lock;
        std::map<int32_t, int> Requests; // by address, every kind of repaint
        void Note(int32_t Address) {
            std::lock_guard guard(Lock);
            ++Requests[Address];
        }
        void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t A,
                                                    TCommandClass) override {
            Note(A);
        }
        void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t A) override { Note(A); }
        void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t A) override {
            Note(A);
        }
    } recording;
    constexpr int PerTrack = 40;
    std::vector<TCustomCommand*> touched;
    for (int32_t address : {0, 1, 2})
        for (int i = 0; i < PerTrack; ++i) {
            TCustomCommand* c = Add<TPlainCommand>(int64_t(i) * 1000, 10, address);
            if (address != 2)
                touched.push_back(c);
        }
    // Set only after the commands were added, so that repaints caused by adding them go to the
    // fixture's timeline.
    Project.Timeline = &recording;
    TKeeperOfCommandListKeeper* k = Manager->KeeperOfCommandListKeeper();
    const auto recalculate = [&] {
        TCommandListAccessGuard access(Manager.get(), true);
        ASSERT_TRUE(access.Granted());
        for (TCustomCommand* c : touched)
            c->NeedsRecalcCalulatedPositions();
        EXPECT_TRUE(k->Update());
    };
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "from another thread" : "on the test's thread");
        recording.Requests.clear();
        if (otherThread)
            std::thread(recalculate).join();
        else
            recalculate();
        for (const int32_t address : {0, 1}) {
            // Forty commands were touched at each of these addresses. If each asked for itself
            // there would be 40 requests, so an upper bound of 2 shows that they were gathered.
            EXPECT_GE(recording.Requests[address], 1) << address;
            EXPECT_LE(recording.Requests[address], 2) << address;
        }
        // Looked up with count, because operator[] would create the entry for address 2.
        EXPECT_EQ(recording.Requests.count(2), 0u);
    }
    // The recording timeline is a local and ends with this function, while the project lives on in
    // the fixture.
    Project.Timeline = &Timeline;
}
