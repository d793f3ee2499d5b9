// Readers walk the lists under shared access while an editor adds, moves and
// deletes commands under exclusive access. Run under the thread sanitizer:
//   MARLITH_PRESET=tsan ./test.sh -R Concurrency
#include "model/ModelFakes.h"
#include "model/ProjektFakes.h"
#include "core/CoreLogCapture.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Checks one list as a reader sees it; returns the number of commands or -1
// with a message when the list is torn.
int32_t CheckList(TCommandList* List, std::string& Problem) {
    // The count is read once and used by both loops, which holds only while the caller keeps its
    // access for the whole check.
    const int32_t n = List->CommandCount();
    if (List->ListNeedsSorting()) {
        Problem = "list left waiting for a sort";
        return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
        // The null test comes first because the other tests call through the pointer. A command
        // must know its own slot and its list, so a move that updated only one side shows up here.
        const TCustomCommand* c = List->Commands(i);
        if (!c || c->CommandDeleted() || c->CommandList_Index() != i || c->CurrentCommandList() != List ||
            c->Address() != List->CommandAddress() || c->CommandClass() != List->CommandClass()) {
            Problem = "command out of place at " + std::to_string(i);
            return -1;
        }
        // Ordered by start (and channel): what the searches rely on. Equal
        // commands may differ in their effective duration, which follows the
        // next command after the sort.
        const TCustomCommand* before = i > 0 ? List->Commands(i - 1) : nullptr;
        // Starts 100 then 100 with channels 2 then 1 fail; with channels 1 then 1 they pass, since
        // equal keys are allowed.
        if (before && (before->StartZeit() > c->StartZeit() ||
                       (before->StartZeit() == c->StartZeit() && before->ChannelNr() > c->ChannelNr()))) {
            const TCustomCommand* b = before;
            Problem = "list out of order at " + std::to_string(i) + ": " + std::to_string(b->StartZeit()) +
                      "/" + std::to_string(b->ChannelNr()) + "/" + std::to_string(b->Dauer()) + " before " +
                      std::to_string(c->StartZeit()) + "/" + std::to_string(c->ChannelNr()) + "/" +
                      std::to_string(c->Dauer());
            return -1;
        }
        // The end is a stored or derived value that must follow each change: start 1000 with
        // duration 500 has to give 1500.
        if (c->MaxPosition() != c->StartZeit() + c->Dauer()) {
            Problem = "end not recalculated at " + std::to_string(i);
            return -1;
        }
    }
    // The command in effect at each command's start is that command or a
    // later one with the same start.
    for (int32_t i = 0; i < n; ++i) {
        // The result is compared by start and not by pointer. With starts 0, 100, 100, the search
        // made for index 1 may return index 2.
        const TCustomCommand* found = List->LastCommandInPosition(List->Commands(i)->StartZeit());
        if (!found || found->StartZeit() != List->Commands(i)->StartZeit()) {
            Problem = "position search missed at " + std::to_string(i);
            return -1;
        }
    }
    // An empty list passes both loops and gives 0, so a caller must test for a negative result and
    // not for zero.
    return n;
}

} // namespace

class ConcurrencyTest : public TModelTest {};

// Two readers check and walk without pause while one editor works through its rounds. Each reader
// keeps one access over both the list check and the walk, so the two totals describe the same
// state.
TEST_F(ConcurrencyTest, ReadersNeverSeeATornList) {
    constexpr int Rounds = 300;
    std::atomic<bool> editing{true};
    std::atomic<int> walks{0};
    std::atomic<int> torn{0};
    std::string problem;
    std::mutex problemLock;

    auto reader = [&] {
        while (editing.load()) {
            TCommandsSearchStruct s;
            // A refused access is neither released nor counted as a walk. The reader goes back to
            // the loop condition, so it still ends when editing stops.
            if (!Manager->InitCommandsAccess(s, false))
                continue;
            int32_t total = 0;
            std::string p;
            TCommandListSearchStruct ls;
            for (TCommandList* l = Manager->FindFirstCommandList(ls); l;
                 l = Manager->FindNextCommandList(ls)) {
                const int32_t n = CheckList(l, p);
                // The total is incomplete after this break, which does no harm because the
                // comparison below is skipped once p holds a message.
                if (n < 0)
                    break;
                total += n;
            }
            int32_t walked = 0;
            for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s))
                ++walked;
            // Lists of 4 and 3 commands must give a walk of 7; the walk goes through the search,
            // the total through the lists.
            if (p.empty() && walked != total)
                p = "walk count differs from the lists";
            // Released before the result is looked at, so a torn list also gives its access back
            // and the editor is not held up by the message lock.
            Manager->ReleaseCommandsAccess(s, false);
            if (!p.empty()) {
                torn.fetch_add(1);
                std::lock_guard l(problemLock);
                problem = p;
            }
            walks.fetch_add(1);
        }
    };

    auto editor = [&] {
        // The fixed seed repeats the editor's sequence of draws on each run; how the threads
        // interleave still varies.
        std::mt19937 random(12345);
        std::vector<TCustomCommand*> live;
        for (int round = 0; round < Rounds; ++round) {
            // The guard lives for one round, so readers can get in between rounds but should never
            // see the additions, changes and deletion of a round half done.
            TCommandListAccessGuard access(Manager.get(), true);
            ASSERT_TRUE(access.Granted());
            for (int k = 0; k < 3; ++k) {
                TCustomCommand* c =
                    (random() % 2) ? static_cast<TCustomCommand*>(NewCommand<TPlainCommand>(Manager.get()))
                                   : NewCommand<TFakeVolumeCommand>(Manager.get());
                c->SetAddress(static_cast<int32_t>(random() % 4));
                c->SetStartZeit(static_cast<int64_t>(random() % 100000));
                c->SetDauer(static_cast<int64_t>(random() % 5000));
                if (c->UsesChannels())
                    c->SetChannelNr(static_cast<int32_t>(random() % 3));
                live.push_back(c);
            }
            for (int k = 0; k < 3 && !live.empty(); ++k) {
                // The loop condition keeps the size above zero for the modulo. The same command
                // may be drawn more than once in a round.
                TCustomCommand* c = live[random() % live.size()];
                switch (random() % 3) {
                case 0:
                    c->Setze_StartZeit(static_cast<int64_t>(random() % 100000));
                    break;
                case 1:
                    c->Setze_Address(static_cast<int32_t>(random() % 4));
                    break;
                default:
                    c->Setze_Dauer(static_cast<int64_t>(random() % 5000));
                    break;
                }
            }
            // A round adds three commands and removes at most one. The seventh reaches 21 and
            // drops to 20, and from there the lists grow by two a round, to 606 after 300 rounds.
            if (live.size() > 20) {
                const size_t i = random() % live.size();
                live[i]->DeleteCommand();
                // The pointer leaves live in the same round as the command is deleted, otherwise a
                // later round could draw it again.
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        editing.store(false);
    };

    std::thread r1(reader);
    std::thread r2(reader);
    std::thread e(editor);
    // The editor is joined first because its last act clears the flag that the readers loop on.
    e.join();
    r1.join();
    r2.join();
    // All threads are joined by now, so problem can be read without its lock.
    EXPECT_EQ(torn.load(), 0) << problem;
    // Without this, a run in which no reader was ever let in would pass with zero torn lists.
    EXPECT_GT(walks.load(), 0);
    // Everything the editor left is in its lists.
    TCommandsSearchStruct s;
    ASSERT_TRUE(Manager->InitCommandsAccess(s, false));
    int32_t walked = 0;
    for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s))
        ++walked;
    Manager->ReleaseCommandsAccess(s, false);
    EXPECT_EQ(walked, Manager->CommandsCount());
}

namespace {

// These two overloads give both kinds of log the same call, so the waiting template below works
// with either.
bool ConcurrencyLogHas(const TLogMark& Mark, const QString& Text) {
    return Mark.Since().contains(Text);
}
bool ConcurrencyLogHas(const TLogCapture& Log, const QString& Text) {
    return Log.Contains(Text);
}

// Waits (bounded) until the log since Mark holds Text.
template <class TLog> bool ConcurrencyLogShows(const TLog& Log, const QString& Text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ConcurrencyLogHas(Log, Text)) {
        // The text is looked for before the clock, so a message that is already there succeeds at
        // once. The steady clock keeps the limit independent of changes to the system time.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds shared access on a thread of its own until Release; Walk then counts
// the commands under that same access.
class TConcurrencyReader {
public:
    // Enter, walk and leave all run on the reader's own thread, so the access is given back by the
    // thread that took it. The callables are copied into the thread, but whatever they capture by
    // reference must outlive it.
    template <class Enter, class Walk, class Leave>
    TConcurrencyReader(Enter&& AEnter, Walk&& AWalk, Leave&& ALeave)
        : fThread([this, AEnter, AWalk, ALeave] {
              fGranted.store(AEnter());
              // Set after fGranted, so Granted() is final once the constructor returns. It is also
              // set when access was refused, or the constructor would spin forever.
              fHolding.store(true);
              while (!fRelease.load())
                  std::this_thread::yield();
              if (fGranted.load()) {
                  fWalked.store(AWalk());
                  ALeave();
              }
          }) {
        while (!fHolding.load())
            std::this_thread::yield();
    }
    // Ends the thread when a failed assertion leaves the test early; destroying a std::thread that
    // is still joinable would terminate the program.
    ~TConcurrencyReader() { Release(); }
    bool Granted() const { return fGranted.load(); }
    // Lets the reader walk and leave; returns what it walked.
    int Release() {
        fRelease.store(true);
        // A second call, such as the destructor's after an explicit Release, skips the join and
        // returns the same count.
        if (fThread.joinable())
            fThread.join();
        return fWalked.load();
    }

private:
    std::atomic<bool> fGranted{false};
    std::atomic<bool> fHolding{false};
    std::atomic<bool> fRelease{false};
    // Stays -1 when access was refused, which sets that case apart from a walk that found 0
    // commands.
    std::atomic<int> fWalked{-1};
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // uses the flags as soon as it starts.
    std::thread fThread;
};

} // namespace

TEST_F(ConcurrencyTest, FreeingWaitsForTheLastReaderOfTheCommandLists) {
    SetCommandListAccessMaxWaitForTesting(5);
    for (int i = 0; i < 10; ++i)
        Add<TPlainCommand>(i * 1000, 500, i % 3);
    // The reader needs a plain pointer of its own, because the freeing thread changes Manager
    // itself while the reader is still using the object.
    TCommandListmanager* manager = Manager.get();
    TCommandsSearchStruct search;
    TConcurrencyReader reader([&] { return manager->InitCommandsAccess(search, false); },
                              [&] {
                                  int n = 0;
                                  // Reading the start touches each command's memory. All starts
                                  // are 0 or above, so the result is the full ten.
                                  for (TCustomCommand* c = manager->FindFirstCommand(search); c;
                                       c = manager->FindNextCommand(search))
                                      n += c->StartZeit() >= 0 ? 1 : 0;
                                  return n;
                              },
                              [&] { manager->ReleaseCommandsAccess(search, false); });
    ASSERT_TRUE(reader.Granted());

    // Taken before the freeing thread starts, so its message cannot be missed.
    TLogMark mark;
    std::atomic<bool> freed{false};
    std::thread freeing([&] {
        Manager.reset();
        freed.store(true);
    });
    // Well past the longest wait, the manager is still there for the reader.
    EXPECT_TRUE(ConcurrencyLogShows(
        mark, QStringLiteral("Releasing CommandListManager: still waiting for the readers of the command lists")));
    EXPECT_FALSE(freed.load());
    // The walk happens only now, while the other thread is waiting inside reset, and must still
    // find all ten commands.
    EXPECT_EQ(reader.Release(), 10);
    freeing.join();
    EXPECT_TRUE(freed.load());
}

TEST_F(ConcurrencyTest, CommandsFreedWhileReadersWalkAreNeverFreedUnderThem) {
    SetCommandListAccessMaxWaitForTesting(1); // time-outs happen all the time
    std::vector<TCustomCommand*> commands;
    for (int i = 0; i < 150; ++i)
        commands.push_back(Add<TPlainCommand>(i * 100, 50, i % 4));
    // What a walk may see: the positions of the commands as they were made.
    // A command read after it was freed shows other values (or trips the
    // address sanitizer).
    std::set<std::pair<int64_t, int64_t>> made;
    // The set is filled before the readers start and only read afterwards, so it needs no lock.
    for (const TCustomCommand* c : commands)
        made.emplace(c->StartZeit(), c->Dauer());
    std::atomic<bool> running{true};
    std::atomic<int64_t> walks{0};
    std::atomic<int64_t> seen{0};
    std::atomic<int64_t> wrong{0};
    auto reader = [&] {
        while (running.load()) {
            TCommandsSearchStruct s;
            if (!Manager->InitCommandsAccess(s, false))
                continue;
            for (TCustomCommand* c = Manager->FindFirstCommand(s); c; c = Manager->FindNextCommand(s)) {
                seen.fetch_add(1);
                if (!made.count({c->StartZeit(), c->Dauer()}))
                    wrong.fetch_add(1);
            }
            Manager->ReleaseCommandsAccess(s, false);
            walks.fetch_add(1);
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    std::thread r3(reader);
    // The freeing starts once the readers walk the full lists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait is bounded: if no reader gets in, the test goes on and fails on seen below instead
    // of hanging.
    while (seen.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // No access is taken around the delete, so the test relies on the deletion itself to keep
    // readers out.
    for (TCustomCommand* c : commands)
        delete c;
    // Cleared after the last delete, so that the readers keep walking through the whole of the
    // freeing.
    running.store(false);
    r1.join();
    r2.join();
    r3.join();
    EXPECT_EQ(Manager->CommandsCount(), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

class ProjektConcurrencyTest : public TProjektTest {
protected:
    void TearDown() override {
        // TearDown also runs after a failed assertion, so the short patience set by the test does
        // not reach the next one.
        SetPlaybackLockPatienceForTesting(0);
        TProjektTest::TearDown();
    }
};

TEST_F(ProjektConcurrencyTest, ReleasingAProjectAndSuspendingDeviceUpdatesWaitForThePlaybackLock) {
    SetPlaybackLockPatienceForTesting(5);
    auto enterShared = [] { return TGlobalMediaManager::EnterCriticalSection_Playback(false, 5000); };
    auto leaveShared = [] { TGlobalMediaManager::LeaveCriticalSection_Playback(false); };
    // Tries the lock from a fresh thread, so what the caller itself holds does not count, and
    // gives it back at once if granted.
    auto othersGetIn = [&] {
        bool got = false;
        std::thread other([&] {
            got = TGlobalMediaManager::EnterCriticalSection_Playback(false, 0);
            if (got)
                leaveShared();
        });
        other.join();
        return got;
    };

    auto projekt = NewProjekt(Folder(QStringLiteral("Wait.mp")), Timeline);
    {
        TConcurrencyReader reader(enterShared, [] { return 1; }, leaveShared);
        ASSERT_TRUE(reader.Granted());
        TLogCapture mark;
        std::atomic<bool> freed{false};
        std::thread freeing([&] {
            projekt.reset();
            freed.store(true);
        });
        EXPECT_TRUE(ConcurrencyLogShows(mark, QStringLiteral("Releasing project: still waiting for the playback lock")));
        EXPECT_FALSE(freed.load());
        // The reader must leave before the join. Left to its destructor, the release would come
        // after a join that waits for it.
        reader.Release();
        freeing.join();
        EXPECT_TRUE(freed.load());
        Timeline.FProjekt = nullptr;
    }
    {
        TConcurrencyReader reader(enterShared, [] { return 1; }, leaveShared);
        ASSERT_TRUE(reader.Granted());
        TLogCapture mark;
        std::atomic<bool> suspended{false};
        std::atomic<bool> resume{false};
        bool heldWhileSuspended = false;
        std::thread suspending([&] {
            Media->SetUpdateDevices(false);
            suspended.store(true);
            // Probed between the two calls: the lock must stay held after SetUpdateDevices(false)
            // has returned, until the same thread switches updates on again.
            heldWhileSuspended = !othersGetIn();
            while (!resume.load())
                std::this_thread::yield();
            Media->SetUpdateDevices(true);
        });
        EXPECT_TRUE(ConcurrencyLogShows(mark, QStringLiteral("UpdateDevices(OFF): still waiting for the playback lock")));
        EXPECT_FALSE(suspended.load());
        reader.Release();
        resume.store(true);
        suspending.join();
        EXPECT_TRUE(heldWhileSuspended);
    }
    // Shows that neither part left the playback lock held exclusively.
    EXPECT_TRUE(othersGetIn());
}
