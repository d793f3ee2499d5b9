/*
 * Checks the command-list manager from outside: nested shared and exclusive access, the rebuild
 * when the outermost exclusive hold ends, GUIDs, walks, selection, hint texts, track creation and
 * watches on single commands. Most tests add commands through the fixture and read the manager's
 * state back. Where a second party is needed, THolderThread keeps access on another thread for as
 * long as the object lives. The busy counter belongs to the whole program, so tests compare it
 * with the value read at their start and not with zero.
 */
#include "model/ModelFakes.h"
#include "core/Globale_Definitionen_Texts.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

class ManagerTest : public TModelTest {};

namespace {

// The program-wide busy counter (its change answers the value before).
int32_t ProgramBusyCount() {
    // Raising and lowering cancel out, so asking leaves the counter unchanged, and the value
    // before the raise is the one wanted.
    const int32_t value = ChangeBusyCount(true);
    ChangeBusyCount(false);
    return value;
}

// Holds the command-list lock on another thread until released.
class THolderThread {
public:
    // Returns only after the other thread has made its attempt to enter, so a test can rely on the
    // hold without sleeping. The constructor and the thread meet through fHolding, the destructor
    // and the thread through fRelease.
    THolderThread(TCommandListmanager* M, bool Exclusive) {
        // Started in the body and not in the initializer list: fThread is declared before the
        // mutex, the condition variable and the flags that the thread uses, and by now they all
        // exist.
        fThread = std::thread([this, M, Exclusive] {
            const bool granted = M->Enter_CS_CommandListManager(Exclusive);
            {
                std::lock_guard l(fLock);
                // Set whether or not access was granted; otherwise a refusal would leave the
                // constructor waiting forever.
                fHolding = true;
            }
            fChanged.notify_all();
            std::unique_lock l(fLock);
            fChanged.wait(l, [this] { return fRelease; });
            // fLock is given up first, so that it is not held during the work that leaving the
            // manager can bring, such as a rebuild.
            l.unlock();
            if (granted)
                M->Leave_CS_CommandListManager(Exclusive);
        });
        std::unique_lock l(fLock);
        fChanged.wait(l, [this] { return fHolding; });
    }
    ~THolderThread() {
        {
            // The flag changes under the lock, so the waiting thread cannot miss it between
            // testing it and going to sleep. The join then makes sure that access is given back
            // before the destructor returns.
            std::lock_guard l(fLock);
            fRelease = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

private:
    std::thread fThread;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fHolding = false;
    bool fRelease = false;
};

} // namespace

TEST_F(ManagerTest, NestedExclusiveHoldsRaiseTheBusyCounterOnceAndRebuildOnce) {
    const int32_t busy = ProgramBusyCount();
    TLogMark log;
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
    EXPECT_EQ(ProgramBusyCount(), busy + 1);
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
    // A nested hold on the same thread is granted but does not raise the counter a second time.
    EXPECT_EQ(ProgramBusyCount(), busy + 1);
    auto* c = NewCommand<TPlainCommand>(Manager.get());
    c->SetAddress(0);
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(ProgramBusyCount(), busy + 1);
    EXPECT_FALSE(log.Since().contains(QStringLiteral("CommandlistManager: Updatelists...")));
    // A new command has GUID -1 until a rebuild files it, and the inner leave must not start one.
    EXPECT_EQ(c->CommandGUID(), -1);
    // The inner bracket's end leaves the outer hold in force for other threads.
    bool otherGotIn = true;
    // The time-out of 0 makes the attempt give up at once. Joining before the result is read means
    // otherGotIn needs no lock.
    std::thread([&] { otherGotIn = Manager->Enter_CS_CommandListManager(false, nullptr, 0); }).join();
    EXPECT_FALSE(otherGotIn);
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(ProgramBusyCount(), busy);
    // Exactly one rebuild for two leaves. It hands out the first GUID, which is 1 in this manager.
    EXPECT_EQ(log.Since().count(QStringLiteral("CommandlistManager: Updatelists...OK")), 1);
    EXPECT_EQ(c->CommandGUID(), 1);
}

// Brackets on a second manager inside one on the first (and the reverse)
// count on each manager: each is within its exclusive area exactly while a
// bracket on it is open, however the brackets nest.
TEST_F(ManagerTest, NestedExclusiveHoldsOnTwoManagersEachCountTheirOwn) {
    TFakeProject otherProject;
    otherProject.Timeline = &Timeline;
    TCommandListmanager other(&otherProject);
    const int32_t busy = ProgramBusyCount();
    // The pair holds the fixture's manager first and the second manager behind it.
    const auto within = [&] {
        return std::make_pair(Manager->WithinExclusiveAccessAreaCounter(), other.WithinExclusiveAccessAreaCounter());
    };
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
    // Two brackets are open on the first manager, yet its counter shows 1: it tells whether an
    // exclusive hold is open, not how deep the nesting is.
    EXPECT_EQ(within(), std::make_pair(1, 0));
    ASSERT_TRUE(other.Enter_CS_CommandListManager(true));
    EXPECT_EQ(within(), std::make_pair(1, 1));
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
    ASSERT_TRUE(other.Enter_CS_CommandListManager(true));
    other.Leave_CS_CommandListManager(true);
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(within(), std::make_pair(1, 1));
    other.Leave_CS_CommandListManager(true);
    EXPECT_EQ(within(), std::make_pair(1, 0));
    Manager->Leave_CS_CommandListManager(true);
    // The first manager was entered three times. This is after its second leave, so one bracket is
    // still open and the value stays 1.
    EXPECT_EQ(within(), std::make_pair(1, 0));
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(within(), std::make_pair(0, 0));
    EXPECT_EQ(ProgramBusyCount(), busy);
    // The other way round, and each again on its own.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(other.Enter_CS_CommandListManager(true));
        ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true));
        ASSERT_TRUE(other.Enter_CS_CommandListManager(true));
        EXPECT_EQ(within(), std::make_pair(1, 1));
        other.Leave_CS_CommandListManager(true);
        Manager->Leave_CS_CommandListManager(true);
        // The first manager's only bracket is closed here, while one of the two on the other is
        // still open.
        EXPECT_EQ(within(), std::make_pair(0, 1));
        other.Leave_CS_CommandListManager(true);
        EXPECT_EQ(within(), std::make_pair(0, 0));
        EXPECT_EQ(ProgramBusyCount(), busy);
    }
}

TEST_F(ManagerTest, EnterWithTimeOutZeroFailsWhileAnotherThreadHoldsExclusiveAccess) {
    const int32_t busy = ProgramBusyCount();
    THolderThread holder(Manager.get(), true);
    EXPECT_EQ(ProgramBusyCount(), busy + 1);
    EXPECT_FALSE(Manager->Enter_CS_CommandListManager(false, nullptr, 0));
    EXPECT_FALSE(Manager->Enter_CS_CommandListManager(true, nullptr, 0));
    EXPECT_EQ(ProgramBusyCount(), busy + 1);
    // Read from a thread that holds nothing itself: the value describes the manager, not the
    // calling thread.
    EXPECT_EQ(Manager->WithinExclusiveAccessAreaCounter(), 1);
}

TEST_F(ManagerTest, UpgradeFromSharedAccessIsBoundedAndLogged) {
    // Lowers the limit on the wait, so that the refused upgrade below ends soon.
    SetCommandListAccessMaxWaitForTesting(150);
    auto* c = Add<TPlainCommand>(0, 10);
    THolderThread reader(Manager.get(), false);
    TLogMark log;
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false));
    // An edit asks for exclusive access while this thread holds shared access
    // and another reader holds on: it gives up instead of waiting for good.
    c->SetStartZeit(5000);
    Manager->Leave_CS_CommandListManager(false);
    // The edit was dropped as a whole, so the start is still the 0 given when the command was
    // added.
    EXPECT_EQ(c->StartZeit(), 0);
    EXPECT_TRUE(log.Since().contains(QStringLiteral("asked for while holding shared access")));
}

TEST_F(ManagerTest, UpdateListsFollowsTheSuspension) {
    Manager->SetUpdateCommands_Mode(false);
    EXPECT_FALSE(Manager->UpdateCommands_Mode());
    auto* c = NewCommand<TPlainCommand>(Manager.get());
    c->SetAddress(0);
    // With both flags false a suspended manager does nothing, and the new command keeps GUID -1.
    // One flag set, either the first or the second, is enough to make the call work in spite of
    // the suspension.
    EXPECT_FALSE(Manager->UpdateLists(false, false));
    EXPECT_EQ(c->CommandGUID(), -1);
    EXPECT_TRUE(Manager->UpdateLists(false, true));
    EXPECT_EQ(c->CommandGUID(), 1);
    EXPECT_TRUE(Manager->UpdateLists(true, false));
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_TRUE(Manager->UpdateCommands_Mode());
    // Clears whatever the calls before left over, so that the next one really finds no work.
    Manager->UpdateLists(false, false);
    EXPECT_FALSE(Manager->UpdateLists(false, false)); // nothing left to do
}

TEST_F(ManagerTest, GUIDsOfAddedCommands) {
    auto* a = Add<TPlainCommand>(0, 10);
    EXPECT_EQ(a->CommandGUID(), 1);
    a->SetCommandGUID(41, true);
    auto* b = Add<TPlainCommand>(100, 10);
    // Numbering goes on from the GUID set by hand: after 41 comes 42 for this command, and 43 is
    // the next one offered.
    EXPECT_EQ(b->CommandGUID(), 42);
    EXPECT_EQ(Manager->NewCommandGUID(), 43);
}

TEST_F(ManagerTest, MaxPositionInProject) {
    EXPECT_EQ(Manager->MaxPositionInProjekt(false), 0);
    Add<TPlainCommand>(1000, 500, 1);
    // The end counts and not the start: 1000 + 500 = 1500. The volume point added next has no
    // duration, so its start of 7000 is also its end.
    EXPECT_EQ(Manager->MaxPositionInProjekt(false), 1500);
    Add<TFakeVolumeCommand>(7000, 0, 2);
    EXPECT_EQ(Manager->MaxPositionInProjekt(false), 7000);
    EXPECT_EQ(Manager->MaxPositionInProjekt(true), 7000);
}

TEST_F(ManagerTest, WalksOverListsAndChain) {
    auto* a = Add<TPlainCommand>(0, 10, 1);
    auto* b = Add<TPlainCommand>(100, 10, 0);
    auto* v = Add<TFakeVolumeCommand>(0, 0, 0);
    TCommandsSearchStruct s;
    // Access opened here must be closed with the same second argument once the walk is over.
    ASSERT_TRUE(Manager->InitCommandsAccess(s, false));
    std::vector<TCustomCommand*> walked;
    for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s))
        walked.push_back(c);
    Manager->ReleaseCommandsAccess(s, false);
    // Keeper order: class ID 3 before 501, then by address.
    EXPECT_EQ(walked, (std::vector<TCustomCommand*>{v, b, a}));
    // The search struct has counted the three commands that the walk delivered.
    EXPECT_EQ(s.SearchedIndex, 3);
    a->DeleteCommand();
    std::vector<TCustomCommand*> chain;
    TCustomCommand* last = nullptr;
    // The command found last is passed back in with the next index, and the loop ends when no
    // command is left. The chain holds the newest command first, so v comes before b.
    for (int32_t i = 0; Manager->Commands(i, last); ++i)
        chain.push_back(last);
    EXPECT_EQ(chain, (std::vector<TCustomCommand*>{v, b}));
}

TEST_F(ManagerTest, MinStartAndAddressForATrackType) {
    Add<TPlainCommand>(700, 10, 1);
    auto* v3 = Add<TFakeVolumeCommand>(5000, 0, 3);
    auto* v2 = Add<TFakeVolumeCommand>(9000, 0, 2);
    int64_t minStart = 0;
    int32_t minAddress = 0;
    Manager->SetActualCommand(v3);
    ASSERT_TRUE(
        Manager->GetMinStartZeitAndAddressForTrackType(minStart, minAddress, FakeWaveTrackClass(), false));
    // The start of 700 comes from the plain command at address 1, yet the address given is 2. The
    // start is taken over all commands, the address only from the volume points.
    EXPECT_EQ(minStart, 700);
    EXPECT_EQ(minAddress, 2);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    // Only the selection: without one the outputs stay as they were.
    minStart = -5;
    minAddress = -5;
    // Set again because the call before cleared the current command, and the next check must see
    // it cleared once more.
    Manager->SetActualCommand(v3);
    EXPECT_FALSE(
        Manager->GetMinStartZeitAndAddressForTrackType(minStart, minAddress, FakeWaveTrackClass(), true));
    EXPECT_EQ(minStart, -5);
    EXPECT_EQ(minAddress, -5);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    Manager->MultiSelect = true;
    v3->SetSelected(true);
    v2->SetSelected(true);
    ASSERT_TRUE(
        Manager->GetMinStartZeitAndAddressForTrackType(minStart, minAddress, FakeWaveTrackClass(), true));
    EXPECT_EQ(minAddress, 2);
    // The start belongs to the command with the lowest address, v2 at address 2. It is not the
    // smallest start in the selection, which would be 5000 from v3.
    EXPECT_EQ(minStart, 9000);
    EXPECT_EQ(Manager->ActualCommand(), v2);
    // A load-object command wins over all others.
    auto* lo = Add<TFakeLoadObjectCommand>(20000, 0, 9);
    auto* other = Add<TFakeLoadObjectCommand>(100, 0, 4);
    Manager->UnSelect(v3);
    Manager->UnSelect(v2);
    lo->SetSelected(true);
    other->SetSelected(true);
    ASSERT_TRUE(
        Manager->GetMinStartZeitAndAddressForTrackType(minStart, minAddress, FakeObjectTrackClass(), true));
    EXPECT_EQ(Manager->ActualCommand(), other);
    EXPECT_EQ(minAddress, 4);
}

TEST_F(ManagerTest, HintTextAboutTheSelection) {
    struct {
        int Selected;
        bool Grouped;
        QString Caption;
        // In the rows without a group this is 261 plus the count, with the count capped at 5, so
        // six commands give 266 and not 267. For a group it is 293 plus the count under the same
        // cap: two give 295, seven give 298.
        int Image;
        QString Tail;
    } const cases[] = {
        {0, false, QStringLiteral(" nothing selected..."), 261,
         QStringLiteral(" Not enough commands selected to build a group...")},
        {1, false, QStringLiteral("1 commands selected"), 262,
         QStringLiteral(" Not enough commands selected to build a group...")},
        {3, false, QStringLiteral("3 commands selected"), 264,
         QStringLiteral(" Click to build a group of selected commands [G]")},
        {6, false, QStringLiteral("6 commands selected"), 266,
         QStringLiteral(" Click to build a group of selected commands [G]")},
        {2, true, QStringLiteral("Group of 2 commands selected"), 295,
         QStringLiteral(" Click to ungroup selected group [G]")},
        {7, true, QStringLiteral("Group of 7 commands selected"), 298,
         QStringLiteral(" Click to ungroup selected group [G]")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Caption.toStdString());
        // Freed before its successor is built, so that two managers do not share the project and
        // each row starts without commands.
        Manager.reset();
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Manager->MultiSelect = true;
        std::vector<TPlainCommand*> cs;
        for (int i = 0; i < k.Selected; ++i)
            cs.push_back(Add<TPlainCommand>(i * 100, 10));
        {
            TCommandListAccessGuard access(Manager.get(), true);
            // The whole group first: a group of one is dissolved when the
            // group list is rebuilt.
            if (k.Grouped)
                for (auto* c : cs)
                    c->AddGroupID(4);
            for (auto* c : cs)
                c->SetSelected(true);
        }
        // Set by hand so that the call below works out the text afresh.
        Manager->NeedsUpdate_HinweisText = true;
        Manager->Ausgabe_Hinweistext();
        EXPECT_EQ(Services.GroupCaption, k.Caption);
        EXPECT_EQ(Services.GroupImage, k.Image);
        EXPECT_EQ(Services.GroupHint, k.Caption + QStringLiteral("\r\n") + k.Tail);
    }
    // Commands with groups among a selection that is no group.
    auto* extra = Add<TPlainCommand>(50000, 10);
    // The manager still holds the last row's group of seven, all selected. One command outside the
    // group makes eight, so the selection as a whole is no longer one group.
    extra->SetSelected(true);
    Manager->NeedsUpdate_HinweisText = true;
    Manager->Ausgabe_Hinweistext();
    EXPECT_EQ(Services.GroupCaption, QStringLiteral("8 commands selected  (Groups inside)"));
}

TEST_F(ManagerTest, ActualCommandForgetsADeletedCommand) {
    auto* a = Add<TPlainCommand>(0, 10);
    int changed = 0;
    Manager->OnActualCommandChanged = [&changed](TCommandListmanager*) { ++changed; };
    Manager->SetActualCommand(a);
    EXPECT_EQ(changed, 1);
    Manager->SetActualCommand(a);
    // Setting the same command again is no change and does not call the handler.
    EXPECT_EQ(changed, 1);
    {
        TCommandListAccessGuard access(Manager.get(), true);
        Manager->SetUpdateCommands_Mode(false);
        // Marked deleted behind the manager's back (as a binary reader does).
        Manager->SetActualCommand(nullptr);
        a->DeleteCommand();
        Manager->SetUpdateCommands_Mode(true);
    }
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    EXPECT_EQ(Manager->SelectedCommand(), nullptr);
}

TEST_F(ManagerTest, DeleteAllCommands) {
    for (int i = 0; i < 5; ++i)
        Add<TPlainCommand>(i * 100, 10, i % 2);
    // The current command is one of those about to be deleted, so the manager also has to let go
    // of it.
    Manager->SetActualCommand(Manager->BaseUniqueCommand());
    TLogMark log;
    Manager->DeleteAllCommands(true);
    EXPECT_EQ(Manager->CommandsCount(), 0);
    EXPECT_EQ(Manager->BaseUniqueCommand(), nullptr);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    // The list itself stays in the index and is only emptied.
    EXPECT_EQ(ListOf(TPlainCommand::Class(), 0)->CommandCount(), 0);
    EXPECT_TRUE(log.Since().contains(QStringLiteral("DeleteAllCommands...OK")));
}

TEST_F(ManagerTest, AutoCreateTracksForSelectedCommands) {
    auto* v = Add<TFakeVolumeCommand>(0, 0, 2);
    v->SetSelected(true);
    Manager->AutoCreateAndEnableTracks(true, false);
    // Tracks 0..2 were appended, then one spare track follows.
    EXPECT_NE(Timeline.TrackOfClassAndAddress(FakeWaveTrackClass(), 2, false), nullptr);
    Manager->AutoCreateAndEnableTracks(true, false);
    EXPECT_NE(Timeline.TrackOfClassAndAddress(FakeWaveTrackClass(), 3, false), nullptr);
    EXPECT_TRUE(Timeline.Visible());
    EXPECT_EQ(Timeline.Relayouts, 2);
}

TEST_F(ManagerTest, AddressesChangedFlag) {
    Add<TPlainCommand>(0, 10); // the rebuild reports the lists as changed
    // The call answers the flag's value and clears it in one step, as the next check shows.
    EXPECT_TRUE(Manager->CommandsAddressesChanged_Reset());
    EXPECT_FALSE(Manager->CommandsAddressesChanged());
    Manager->SetCommandsAddressesChanged(true);
    EXPECT_TRUE(Manager->CommandsAddressesChanged());
}

// A command kept across the event loop is looked for again among its
// manager's own: found while it is there, never once it was deleted, freed
// or its manager went (the command itself is not read to find out).
TEST_F(ManagerTest, AWatchFindsItsCommandOnlyWhileItsManagerHoldsIt) {
    struct Case {
        const char* Name;
        // Runs between the making of the watch and the question put to it.
        std::function<void(TCommandListmanager& M, TCustomCommand* C)> Meanwhile;
        bool Found;
    };
    const Case cases[] = {
        {"nothing happened", [](TCommandListmanager&, TCustomCommand*) {}, true},
        {"another command deleted",
         [](TCommandListmanager& M, TCustomCommand* C) {
             // (Each delete frees at once: the others are gathered first.)
             std::vector<TCustomCommand*> others;
             for (TCustomCommand* c = M.BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
                 if (c != C)
                     others.push_back(c);
             for (TCustomCommand* c : others)
                 c->DeleteCommand();
             M.UpdateLists(true, true);
         },
         true},
        {"deleted (and freed)", [](TCommandListmanager&, TCustomCommand* C) { C->DeleteCommand(); }, false},
        {"every command freed", [](TCommandListmanager& M, TCustomCommand*) { M.DeleteAllCommands(true); }, false},
    };
    for (const Case& k : cases) {
        // One neighbour is created before the watched command and one after it, so the chain has
        // commands on both sides of it.
        Add<TPlainCommand>(0, 10);
        auto* c = Add<TPlainCommand>(100, 10);
        Add<TPlainCommand>(200, 10);
        Manager->UpdateLists(true, true);
        const TCommandWatch watch(c);
        ASSERT_EQ(watch.Command(), c) << k.Name;
        k.Meanwhile(*Manager, c);
        // In the last two cases c points to a freed command. Only the pointer values are compared,
        // and c must not be read here.
        EXPECT_EQ(watch.Command(), k.Found ? c : nullptr) << k.Name;
        EXPECT_EQ(watch.Manager(), Manager.get()) << k.Name;
        // Empties the manager so that the next case does not meet commands of this one.
        Manager->DeleteAllCommands(true);
    }
    EXPECT_EQ(TCommandWatch(nullptr).Command(), nullptr);

    // Deleted while the lists are not rebuilt: still in the chain, not found.
    auto* d = Add<TPlainCommand>(0, 10);
    Manager->UpdateLists(true, true);
    const TCommandWatch watch(d);
    TCommandListAccessGuard access(Manager.get(), true);
    Manager->SetUpdateCommands_Mode(false);
    d->DeleteCommand();
    bool inChain = false;
    // Shows that being linked in the chain is not enough for a watch: d is still there but marked
    // as deleted.
    for (TCustomCommand* c = Manager->BaseUniqueCommand(); c; c = c->NextUniqueCommandPtr())
        inChain = inChain || c == d;
    EXPECT_TRUE(inChain);
    EXPECT_EQ(watch.Command(), nullptr);
    Manager->SetUpdateCommands_Mode(true);
}

// The project closed: the manager freed with its commands.
TEST_F(ManagerTest, AWatchFindsNothingOnceItsManagerIsFreed) {
    // Declared before the manager that points to it, so that it is destroyed after that manager.
    TFakeProject otherProject;
    otherProject.Timeline = &Timeline;
    auto other = std::make_unique<TCommandListmanager>(&otherProject);
    auto* c = NewCommand<TPlainCommand>(other.get());
    other->UpdateLists(true, true);
    const TCommandWatch watch(c);
    ASSERT_EQ(watch.Command(), c);
    ASSERT_EQ(watch.Manager(), other.get());
    other.reset();
    // The watch outlives both objects and has to answer null for each, although it was made with
    // pointers to them.
    EXPECT_EQ(watch.Manager(), nullptr);
    EXPECT_EQ(watch.Command(), nullptr);
}
