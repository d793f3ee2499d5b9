#include "model/ModelFakes.h"
#include "support/SanitizerBuild.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <sys/mman.h>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

class CommandTest : public TModelTest {};

// ----- creation, identity, groups -----

TEST_F(CommandTest, FreeStandingCommandStaysOutsideEveryList) {
    std::unique_ptr<TCustomCommand> c(TPlainCommand::Class()->Create(nullptr));
    c->SetStartZeit(5000);
    c->SetDauer(3000);
    c->SetAddress(3);
    c->SetCommandGUID(7, true);
    c->DeleteCommand();
    EXPECT_EQ(c->StartZeit(), 0);
    EXPECT_EQ(c->Dauer(), 0);
    EXPECT_EQ(c->Address(), 3);
    EXPECT_EQ(c->CommandGUID(), -1);
    EXPECT_FALSE(c->CommandDeleted());
    EXPECT_EQ(c->ParentCommandList(), nullptr);
    EXPECT_EQ(c->CommandDescription(true), QStringLiteral("Plain #-1 @address[3]"));
    EXPECT_EQ(c->CommandDescription(false), QStringLiteral("Plain #-1 @address[3] GUID[-1]"));
}

TEST_F(CommandTest, NewCommandJoinsTheChainAndGetsItsList) {
    auto* a = Add<TPlainCommand>(1000, 500, 2);
    auto* b = Add<TPlainCommand>(0, 500, 2);
    EXPECT_EQ(Manager->BaseUniqueCommand(), b);
    EXPECT_EQ(b->NextUniqueCommandPtr(), a);
    EXPECT_EQ(a->PrevUniqueCommandPtr(), b);
    TCommandList* list = ListOf(TPlainCommand::Class(), 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CommandCount(), 2);
    EXPECT_EQ(list->Commands(0), b);
    EXPECT_EQ(b->CommandList_Index(), 0);
    EXPECT_EQ(a->CommandList_Index(), 1);
    // GUIDs come with the rebuild: one above the highest in use, 1 in an empty project.
    EXPECT_EQ(a->CommandGUID(), 1);
    EXPECT_EQ(b->CommandGUID(), 2);
    EXPECT_EQ(Manager->CommandsCount(), 2);
    EXPECT_EQ(Manager->CommandOfGUID(2), b);
    EXPECT_EQ(Manager->CommandByGUID(1), a);
    EXPECT_EQ(Manager->CommandOfGUID(3), nullptr);
}

TEST_F(CommandTest, TakenGUIDGivesTheNextFreeOne) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(100, 10);
    a->SetCommandGUID(40, true);
    TLogMark log;
    b->SetCommandGUID(40, true);
    EXPECT_EQ(a->CommandGUID(), 40);
    EXPECT_EQ(b->CommandGUID(), 41);
    EXPECT_EQ(Manager->CommandOfGUID(40), a);
    EXPECT_EQ(Manager->CommandOfGUID(41), b);
    EXPECT_TRUE(log.Since().contains(QStringLiteral("\u00B4s GUID to [40]")));
    // The same GUID again does not list the command twice.
    a->SetCommandGUID(40, false);
    EXPECT_EQ(Manager->CommandGUIDList()->Count(), 2);
}

TEST_F(CommandTest, GroupIDs) {
    auto* c = Add<TPlainCommand>(0, 10);
    auto* other = Add<TPlainCommand>(100, 10);
    EXPECT_EQ(c->TopGroupID(), -1);
    {
        // One edit: a group needs two members when the rebuild looks at it.
        TCommandListAccessGuard access(Manager.get(), true);
        for (int32_t id : {5, 7}) {
            c->AddGroupID(id);
            other->AddGroupID(id);
        }
        c->AddGroupID(5);
    }
    ASSERT_EQ(c->GroupIDCount(), 2);
    EXPECT_EQ(c->TopGroupID(), 7);
    EXPECT_EQ(Manager->GroupedCommandList()->Count(), 1);
    const int32_t tag = c->CurrentCommandList()->LastChangedTag();
    c->SetGroupID(0, 6);
    EXPECT_EQ(c->GroupIDs(0), 6);
    EXPECT_GT(c->CurrentCommandList()->LastChangedTag(), tag);
    EXPECT_EQ(c->GroupIDs(3), -1);
    // The other member goes: the rebuild after the deletion dissolves the
    // groups of one that are left, the top group first, then the outer one.
    other->DeleteCommand();
    EXPECT_EQ(c->GroupIDCount(), 0);
    EXPECT_EQ(Manager->GroupedCommandList()->Count(), 0);
}

TEST_F(CommandTest, DeletingTheActualAndSelectedCommandClearsBoth) {
    auto* c = Add<TPlainCommand>(0, 10);
    Manager->SetActualCommand(c);
    c->SetSelected(true);
    EXPECT_EQ(Manager->SelectedCommand(), c);
    EXPECT_EQ(Manager->ActualCommand(), c);
    {
        // Held: the rebuild at the leave frees the deleted command.
        TCommandListAccessGuard access(Manager.get(), true);
        c->DeleteCommand();
        EXPECT_TRUE(c->CommandDeleted());
        EXPECT_FALSE(c->Selected());
        EXPECT_EQ(Manager->SelectedCommand(), nullptr);
        EXPECT_EQ(Manager->ActualCommand(), nullptr);
    }
    EXPECT_EQ(Manager->CommandsCount(), 0);
}

TEST_F(CommandTest, DeletedCommandLeavesListAndIsFreedByTheRebuild) {
    auto* a = Add<TPlainCommand>(0, 10);
    Add<TPlainCommand>(100, 10);
    TCommandList* list = ListOf(TPlainCommand::Class());
    TLogMark log;
    {
        TCommandListAccessGuard access(Manager.get(), true);
        a->DeleteCommand();
        EXPECT_EQ(list->CommandCount(), 1);
        EXPECT_EQ(a->CurrentCommandList(), nullptr);
    }
    // The outermost exclusive leave rebuilt the lists: the command is gone.
    EXPECT_TRUE(log.Since().contains(QStringLiteral("CommandlistManager: Updatelists...Removing: Plain")));
    EXPECT_EQ(Manager->CommandsCount(), 1);
    EXPECT_EQ(list->CommandCount(), 1);
    EXPECT_EQ(list->Commands(0)->CommandList_Index(), 0);
}

TEST_F(CommandTest, RefreshRepaintsItsAreaOrDefersWhileUpdatesAreSuspended) {
    auto* c = Add<TPlainCommand>(0, 10);
    const int areas = Timeline.AreaRepaints;
    c->Refresh();
    EXPECT_EQ(Timeline.AreaRepaints, areas + 1);
    Manager->SetUpdateCommands_Mode(false);
    const int deferred = Timeline.DeferredRepaints;
    c->Refresh();
    EXPECT_EQ(Timeline.DeferredRepaints, deferred + 1);
    Manager->SetUpdateCommands_Mode(true);
}

// A thread's repaint request reaches the timeline until the project closing
// ends such requests; the end waits for a request that is being handed over.
TEST_F(CommandTest, RepaintRequestsOfOtherThreadsEndBeforeTheProjectGoes) {
    struct TSlowTimeline : TFakeTimeline {
        std::promise<void> Entered;
        std::shared_future<void> Release;
        void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass C, int32_t A) override {
            Entered.set_value();
            Release.wait();
            TFakeTimeline::ForceInvalidateInIdleAction_TracksOfClassAndAddress(C, A);
        }
    } slow;
    std::promise<void> release;
    slow.Release = release.get_future().share();
    auto* c = Add<TPlainCommand>(0, 10);
    Project.Timeline = &slow;

    std::thread requester([c] { c->RefreshFromThread(); });
    slow.Entered.get_future().wait();
    std::atomic<bool> ended{false};
    std::thread closer([&] {
        Manager->EndRepaintRequestsFromThreads();
        ended.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended.load()) << "the end did not wait for the request being handed over";
    release.set_value();
    requester.join();
    closer.join();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(slow.DeferredRepaints, 1);

    // Ended: a later request does not reach the timeline.
    std::thread([c] { c->RefreshFromThread(); }).join();
    EXPECT_EQ(slow.DeferredRepaints, 1);
    Project.Timeline = &Timeline;
}

// ----- positions and durations -----

TEST_F(CommandTest, GridPutsTheEffectiveStartOnTheNearestStep) {
    struct {
        int64_t Requested;
        int64_t Effective;
    } const cases[] = {{1499, 1000}, {1500, 2000}, {499, 0}, {500, 1000}, {-7, 0}, {999999, 1000000}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Requested);
        auto* c = Add<TFakeVolumeCommand>(123456789, 0, 1);
        c->SetStartZeit(k.Requested);
        EXPECT_EQ(c->StartZeit(), k.Effective);
        EXPECT_EQ(c->RequestedStartZeit(), std::max<int64_t>(k.Requested, 0));
        c->DeleteCommand();
    }
}

TEST_F(CommandTest, StartsAreClampedToThePositionLimit) {
    auto* c = Add<TPlainCommand>(MaxCommandPosition + 5, 0);
    EXPECT_EQ(c->StartZeit(), 9223372036854775LL);
    c->SetDauer(INT64_MAX);
    EXPECT_EQ(c->RequestedDauer(), 9223372036854775LL);
}

TEST_F(CommandTest, EqualStartOfTheNeighbourIsNudgedAndTheListStaysInOrder) {
    auto* a = Add<TPlainCommand>(1000, 100);
    auto* b = Add<TPlainCommand>(5000, 100);
    b->SetStartZeit(1000);
    EXPECT_EQ(b->StartZeit(), 1001);
    EXPECT_EQ(b->RequestedStartZeit(), 1000);
    TCommandList* list = ListOf(TPlainCommand::Class());
    EXPECT_EQ(list->Commands(0), a);
    EXPECT_EQ(list->Commands(1), b);
}

TEST_F(CommandTest, MovingPastANeighbourSortsAtOnce) {
    auto* a = Add<TPlainCommand>(1000, 100);
    auto* b = Add<TPlainCommand>(2000, 100);
    a->Setze_StartZeit(3000);
    TCommandList* list = ListOf(TPlainCommand::Class());
    EXPECT_FALSE(list->ListNeedsSorting());
    EXPECT_EQ(list->Commands(0), b);
    EXPECT_EQ(list->Commands(1), a);
    EXPECT_EQ(a->CommandList_Index(), 1);
}

TEST_F(CommandTest, SettingTheSameStartChangesNothing) {
    auto* c = Add<TFakeVolumeCommand>(1400, 0);
    ASSERT_EQ(c->StartZeit(), 1000);
    TCommandList* list = c->CurrentCommandList();
    const int32_t tag = list->LastChangedTag();
    c->SetStartZeit(1400); // the requested start
    c->SetStartZeit(1000); // the effective start
    EXPECT_EQ(list->LastChangedTag(), tag);
    EXPECT_EQ(c->RequestedStartZeit(), 1400);
}

TEST_F(CommandTest, Durations) {
    auto* c = Add<TPlainCommand>(0, 100);
    c->SetDauer(-5);
    EXPECT_EQ(c->Dauer(), 0);
    auto* f = Add<TFixedDurationCommand>(0, 700);
    EXPECT_EQ(f->Dauer(), 0);
    EXPECT_FALSE(f->Setze_Dauer(800));
    EXPECT_EQ(f->Dauer(), 0);
    EXPECT_TRUE(c->Setze_Dauer(250));
    EXPECT_EQ(c->Dauer(), 250);
    EXPECT_EQ(c->MaxPosition(), 250);
}

TEST_F(CommandTest, DurationIsCutWhereTheNextCommandBegins) {
    auto* a = Add<TPlainCommand>(0, 50000);
    Add<TPlainCommand>(10000, 100);
    EXPECT_EQ(a->Dauer(), 9999);
    EXPECT_EQ(a->RequestedDauer(), 50000);
}

TEST_F(CommandTest, StretchToNext) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(10000, 10);
    a->SetStretchToNext(true);
    EXPECT_TRUE(a->CheckDauer(true));
    EXPECT_EQ(a->Dauer(), 9999);
    b->SetStretchToNext(true);
    b->CheckDauer(true);
    EXPECT_EQ(b->Dauer(), MaxCommandPosition);
    // The previous command stretches into the room a deleted command leaves.
    auto* c = Add<TPlainCommand>(20000, 10);
    EXPECT_EQ(b->Dauer(), 9999);
    c->DeleteCommand();
    EXPECT_EQ(b->Dauer(), MaxCommandPosition);
}

TEST_F(CommandTest, AddressWrapsIntoTheClassRange) {
    struct {
        int32_t Value;
        int32_t Address;
    } const cases[] = {{-1, 15}, {17, 1}, {16, 0}, {15, 15}, {-17, 15}, {INT32_MIN, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Value);
        auto* c = Add<TPlainCommand>(0, 10, 4);
        c->SetAddress(k.Value);
        EXPECT_EQ(c->Address(), k.Address);
        EXPECT_EQ(c->CurrentCommandList(), ListOf(TPlainCommand::Class(), k.Address));
        c->DeleteCommand();
    }
}

TEST_F(CommandTest, AddressMoveWhileUpdatesAreSuspendedWaitsForTheRebuild) {
    auto* a = Add<TPlainCommand>(0, 10, 1);
    auto* b = Add<TPlainCommand>(100, 10, 1);
    Manager->SetUpdateCommands_Mode(false);
    a->SetAddress(2);
    EXPECT_EQ(a->CurrentCommandList(), nullptr);
    EXPECT_TRUE(ListOf(TPlainCommand::Class(), 1)->InBulkAddMode());
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_TRUE(Manager->UpdateLists(false, false));
    EXPECT_EQ(ListOf(TPlainCommand::Class(), 1)->CommandCount(), 1);
    EXPECT_EQ(ListOf(TPlainCommand::Class(), 1)->Commands(0), b);
    EXPECT_EQ(ListOf(TPlainCommand::Class(), 2)->Commands(0), a);
}

TEST_F(CommandTest, ChannelNumbers) {
    auto* v = Add<TFakeVolumeCommand>(0, 0);
    struct {
        int32_t Value;
        int32_t Channel;
    } const cases[] = {{3, 3}, {-2, 0}, {9, 7}};
    for (const auto& k : cases) {
        v->SetChannelNr(k.Value);
        EXPECT_EQ(v->ChannelNr(), k.Channel);
    }
    auto* p = Add<TPlainCommand>(0, 10);
    EXPECT_EQ(p->ChannelNr(), -1);
    p->SetChannelNr(4);
    EXPECT_EQ(p->ChannelNr(), -1);
}

TEST_F(CommandTest, MoveLimits) {
    auto* first = Add<TPlainCommand>(2000, 3000);
    auto* second = Add<TPlainCommand>(9000, 1000);
    auto* fixedA = Add<TFixedDurationCommand>(1000, 0);
    auto* fixedB = Add<TFixedDurationCommand>(4000, 0);
    struct {
        TCustomCommand* Command;
        int64_t Delta;
        int64_t Result;
    } const cases[] = {
        {first, +5000, +3000},  // stops at its own end
        {first, -5000, -2000},  // stops at 0
        {second, -9000, -7000}, // stops at the previous command's start
        {second, -100, -100},   {first, 0, 0},
        {fixedA, +5000, +3000}, // fixed duration: stops at the next start
        {fixedB, +5000, +5000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Delta);
        EXPECT_EQ(k.Command->CheckMoveStartZeitAndFitDauer(k.Delta), k.Result);
    }
    int64_t d = -2500;
    first->CheckStartZeitDelta(d);
    EXPECT_EQ(d, -2000);
    d = -5000;
    first->CheckDauerDelta(d);
    EXPECT_EQ(d, -3000);
    int32_t dy = -5;
    first->CheckMoveAddressDeltaY(dy, false);
    EXPECT_EQ(dy, 0);
    dy = 40;
    first->CheckMoveAddressDeltaY(dy, false);
    EXPECT_EQ(dy, 15);
    EXPECT_TRUE(first->PositionInCommandArea(8999));
    EXPECT_FALSE(first->PositionInCommandArea(9000));
    EXPECT_FALSE(first->PositionInCommandArea(1999));
    EXPECT_TRUE(second->PositionInCommandArea(INT64_MAX));
}

TEST_F(CommandTest, MoveStartAndFitDurationKeepsTheEnd) {
    auto* c = Add<TPlainCommand>(2000, 3000);
    c->MoveStartZeitAndFitDauer(1000);
    EXPECT_EQ(c->StartZeit(), 3000);
    EXPECT_EQ(c->Dauer(), 2000);
    EXPECT_EQ(c->MaxPosition(), 5000);
}

TEST_F(CommandTest, SnapCandidates) {
    struct {
        int64_t Reference, Candidate, Current, MinPos, MaxPos, Best;
        int64_t Result, BestAfter;
    } const cases[] = {
        {100, 110, -1, 0, 1000, 50, 110, 10},     // nearer: taken
        {100, 150, -1, 0, 1000, 50, -1, 50},      // equal distance: not taken
        {100, 90, -1, 95, 1000, 50, -1, 50},      // below MinPos
        {100, 1001, -1, 0, 1000, 5000, -1, 5000}, // above MaxPos
        {100, 100, 7, 0, 1000, 1, 100, 0},
    };
    for (const auto& k : cases) {
        int64_t best = k.Best;
        EXPECT_EQ(
            TCustomCommand::CheckSnapPosition(k.Reference, k.Candidate, k.Current, k.MinPos, k.MaxPos, best),
            k.Result);
        EXPECT_EQ(best, k.BestAfter);
    }
    auto* point = Add<TPlainCommand>(1000, 0);
    int64_t best = INT64_MAX;
    EXPECT_EQ(point->GetSnapPosition(1003, -1, 0, MaxCommandPosition, best), 1000);
    auto* span = Add<TPlainCommand>(5000, 1000, 1);
    best = INT64_MAX;
    EXPECT_EQ(span->GetSnapPosition(5900, -1, 0, MaxCommandPosition, best), 6000);
    EXPECT_EQ(best, 100);
    // The end is offered only for a duration of at least 1.
    best = INT64_MAX;
    EXPECT_EQ(point->GetSnapPosition(999, -1, 0, MaxCommandPosition, best), 1000);
}

TEST_F(CommandTest, NeighboursAndFirstLast) {
    auto* a = Add<TFakeVolumeCommand>(0, 0);
    auto* b = Add<TFakeVolumeCommand>(1000, 0);
    auto* c = Add<TFakeVolumeCommand>(2000, 0);
    b->SetChannelNr(2);
    EXPECT_EQ(a->CommandAtRelativePos(1, true), b);
    EXPECT_EQ(a->CommandAtRelativePos(1, false), c); // the next one on channel 0
    EXPECT_EQ(b->CommandAtRelativePos(-1, false), nullptr);
    EXPECT_TRUE(b->IsFirstCommandOfAddressAndChannel());
    EXPECT_TRUE(b->IsLastCommandOfAddressAndChannel());
    EXPECT_TRUE(a->IsFirstCommandOfAddressAndChannel());
    EXPECT_FALSE(a->IsLastCommandOfAddressAndChannel());
    TCommandCheckPositionData d;
    c->CalcCheckPositionData(d);
    EXPECT_EQ(d.PrevCommand, a);
    EXPECT_EQ(d.NextCommand, nullptr);
    EXPECT_EQ(d.NextCommandMinPos, INT64_MAX);
}

// ----- memory -----

// Commands of several sizes (one beyond the blocks, from the heap) made and
// freed in a mixed order: no two overlap, freed places are taken again, and
// the blocks emptied go back but for the one of each size still cut from.
// Under a sanitizer commands come from the heap (so that the sanitizer sees
// each one): there are no blocks to count, only the pieces to check.
TEST(CommandMemoryTest, PiecesStayApartAndEmptiedBlocksGoBack) {
#if defined(MARLITH_TEST_ADDRESS_SANITIZER) || defined(MARLITH_TEST_THREAD_SANITIZER)
    constexpr bool blocksCounted = false;
#else
    constexpr bool blocksCounted = true;
#endif
    const int64_t before = CommandMemoryBlockBytes();
    struct TPiece {
        unsigned char* Memory;
        size_t Size;
        unsigned char Tag;
    };
    const size_t sizes[] = {200, 216, 8000};
    std::vector<TPiece> pieces;
    auto make = [&](size_t Size) {
        auto* p = static_cast<unsigned char*>(TCustomCommand::operator new(Size));
        const auto tag = static_cast<unsigned char>(pieces.size() * 7 + 1);
        std::memset(p, tag, Size);
        pieces.push_back({p, Size, tag});
    };
    auto intact = [&] {
        for (const TPiece& p : pieces)
            for (size_t i = 0; i < p.Size; i += 61)
                if (p.Memory[i] != p.Tag)
                    return false;
        return true;
    };
    for (int i = 0; i < 30000; ++i)
        make(sizes[i % 2]);
    for (int i = 0; i < 20; ++i)
        make(sizes[2]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pieces[0].Memory) % 16, 0u);
    ASSERT_TRUE(intact());
    const int64_t full = CommandMemoryBlockBytes();
    if (blocksCounted) {
        EXPECT_GE(full - before, int64_t(15000 * (200 + 216)));
    }

    // Every other pair freed and made anew: the places are taken again.
    std::vector<size_t> freed;
    std::vector<TPiece> kept;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % 4 < 2) {
            freed.push_back(pieces[i].Size);
            TCustomCommand::operator delete(pieces[i].Memory);
        } else {
            kept.push_back(pieces[i]);
        }
    }
    pieces = std::move(kept);
    for (const size_t size : freed)
        make(size);
    EXPECT_TRUE(intact());
    EXPECT_LE(CommandMemoryBlockBytes(), full);

    for (const TPiece& p : pieces)
        TCustomCommand::operator delete(p.Memory);
    TCustomCommand::operator delete(nullptr);
    EXPECT_LE(CommandMemoryBlockBytes() - before, int64_t(2) * (2 << 20));
    if (!blocksCounted) {
        EXPECT_EQ(full, before);
    }
}

// Large arrays (the staged records of a binary block) are mapped whole from
// 1 MB on and given back whole: around the size where the mapping starts and
// where it takes another large page, every byte is there, and no page of the
// whole large pages it took is still mapped once the array is given back.
TEST(CommandMemoryTest, LargeArraysAreMappedAndGivenBackWhole) {
    const size_t largePage = size_t(2) << 20;
    // mincore fails with ENOMEM where any page of the range is not mapped.
    const auto mapped = [](const void* p, size_t bytes) {
        std::vector<unsigned char> pages((bytes + 4095) / 4096);
        return ::mincore(const_cast<void*>(p), bytes, pages.data()) == 0;
    };
    const size_t mb = size_t(1) << 20;
    const size_t sizes[] = {64, mb - 1, mb, 2 * mb, 2 * mb + 1, 5 * mb + 3};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* p = static_cast<unsigned char*>(ModelLargeArrayTake(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, 7, size);
        EXPECT_EQ(p[size - 1], 7);
        const size_t whole = (size + largePage - 1) / largePage * largePage;
        if (size >= mb) {
            EXPECT_TRUE(mapped(p, whole));
        }
        ModelLargeArrayGive(p, size);
        if (size >= mb) {
            size_t stillMapped = 0;
            for (size_t at = 0; at < whole; at += 4096)
                stillMapped += mapped(p + at, 4096) ? 1 : 0;
            EXPECT_EQ(stillMapped, 0u) << "pages still mapped";
        }
    }
    // A staging array keeps its records while it grows past the mapped size
    // and shrinks below it.
    TBinaryStagedRecords records(10);
    records[3].GUID = 33;
    records.resize(50000);
    records.back().GUID = 7;
    EXPECT_EQ(records[3].GUID, 33);
    records.resize(5);
    records.shrink_to_fit();
    EXPECT_EQ(records[3].GUID, 33);
}
