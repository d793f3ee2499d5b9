#include "core/Global_SyncThreadAccessManager.h"
#include "core/Globale_Definitionen_AccessSection.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace marlith;
using marlith::test::TestHome;
using marlith::test::WaitFor;

namespace {

constexpr uint32_t Infinite = TSyncThreadAccessManager::Infinite;

bool Enter(TSyncThreadAccessManager& M, int32_t& Index, bool Exclusive, uint32_t TimeOut = Infinite) {
    return M.SyncAccess(true, Index, Exclusive, {}, TimeOut);
}

bool Leave(TSyncThreadAccessManager& M, int32_t& Index, bool Exclusive,
           const TSyncThreadAccessManager::TEvExclusiveAccessEnterLeave& Event = {}) {
    return M.SyncAccess(false, Index, Exclusive, Event, Infinite);
}

// Whether another thread could get the given access right now.
bool OtherThreadGets(TSyncThreadAccessManager& M, bool Exclusive) {
    bool granted = false;
    std::thread t([&] {
        int32_t index = -1;
        granted = Enter(M, index, Exclusive, 0);
        if (granted)
            Leave(M, index, Exclusive);
    });
    t.join();
    return granted;
}

// A reader as the command-list access guard reads: inline through the
// thread's own entry where it can, else the full way; each level is left the
// way it was entered.
struct TOwnEntryReader {
    TSyncThreadAccessManager& M;
    int32_t Index = -1;
    std::vector<TSyncThreadAccessManager::TThreadEntry*> Levels{};
    int Inline = 0;

    bool EnterShared() {
        if (TSyncThreadAccessManager::TThreadEntry* e = M.EnterSharedFastOwn()) {
            Levels.push_back(e);
            ++Inline;
            return true;
        }
        if (!Enter(M, Index, false))
            return false;
        Levels.push_back(nullptr);
        return true;
    }
    bool LeaveShared() {
        TSyncThreadAccessManager::TThreadEntry* e = Levels.back();
        Levels.pop_back();
        return (e && M.LeaveSharedFastOwn(e)) || Leave(M, Index, false);
    }
};

} // namespace

TEST(SyncThreadAccessManager, ExclusiveRequestTimesOutWhileOthersShareAndLeavesNoTrace) {
    TSyncThreadAccessManager m;
    std::latch entered(2);
    std::latch release(1);
    auto reader = [&] {
        int32_t index = -1;
        EXPECT_TRUE(Enter(m, index, false, 1000));
        entered.count_down();
        release.wait();
        EXPECT_TRUE(Leave(m, index, false));
    };
    std::thread r1(reader), r2(reader);
    entered.wait();

    int32_t index = -1;
    EXPECT_FALSE(Enter(m, index, true, 100));
    EXPECT_EQ(index, 0); // the creating thread has the first entry
    EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
    EXPECT_FALSE(m.ExclusiveAccessInUse());
    EXPECT_TRUE(OtherThreadGets(m, false)); // new readers are not held back
    EXPECT_FALSE(Leave(m, index, true));    // nothing to leave

    release.count_down();
    r1.join();
    r2.join();
    EXPECT_TRUE(Enter(m, index, true, 0));
    EXPECT_TRUE(m.ExclusiveAccessInUse());
    EXPECT_FALSE(OtherThreadGets(m, false));
    EXPECT_FALSE(OtherThreadGets(m, true));
    EXPECT_TRUE(Leave(m, index, true));
    EXPECT_FALSE(m.ExclusiveAccessInUse());
}

TEST(SyncThreadAccessManager, UpgradeWaitsForTheOtherReadersAndKeepsSharedAccessAfterwards) {
    TSyncThreadAccessManager m;
    std::latch bShares(1), bMayLeave(1), aShares(1), aMayLeave(1);
    std::atomic<bool> upgraded{false}, downgraded{false};
    int events = 0;

    std::thread b([&] {
        int32_t index = -1;
        EXPECT_TRUE(Enter(m, index, false));
        bShares.count_down();
        bMayLeave.wait();
        EXPECT_TRUE(Leave(m, index, false));
    });
    bShares.wait();
    std::thread a([&] {
        int32_t index = -1;
        EXPECT_TRUE(Enter(m, index, false));
        aShares.count_down();
        EXPECT_TRUE(Enter(m, index, true, Infinite)); // upgrade
        upgraded = true;
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 2);
        EXPECT_TRUE(Leave(m, index, true, [&](TSyncThreadAccessManager&) { ++events; }));
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 1);
        downgraded = true;
        aMayLeave.wait();
        EXPECT_TRUE(Leave(m, index, false));
    });
    aShares.wait();

    ASSERT_TRUE(WaitFor([&] { return m.ExclusiveAccessInUse(); }));
    EXPECT_FALSE(upgraded.load()); // B still reads
    bMayLeave.count_down();
    ASSERT_TRUE(WaitFor([&] { return downgraded.load(); }));
    EXPECT_EQ(events, 1);

    // A still reads: exclusive access waits for it.
    int32_t index = -1;
    EXPECT_FALSE(Enter(m, index, true, 50));
    EXPECT_TRUE(OtherThreadGets(m, false));
    aMayLeave.count_down();
    a.join();
    b.join();
    EXPECT_TRUE(Enter(m, index, true, 0));
    EXPECT_TRUE(Leave(m, index, true));
}

TEST(SyncThreadAccessManager, TwoUpgradingThreadsBothGetTheirTurn) {
    TSyncThreadAccessManager m;
    std::latch bothShare(2);
    std::atomic<int> writers{0};
    std::atomic<int> maxWriters{0};
    auto upgrader = [&] {
        int32_t index = -1;
        EXPECT_TRUE(Enter(m, index, false));
        bothShare.arrive_and_wait();
        EXPECT_TRUE(Enter(m, index, true, Infinite));
        const int w = ++writers;
        maxWriters = std::max(maxWriters.load(), w);
        --writers;
        EXPECT_TRUE(Leave(m, index, true));
        EXPECT_TRUE(Leave(m, index, false));
    };
    std::thread a(upgrader), b(upgrader);
    a.join();
    b.join();
    EXPECT_EQ(maxWriters.load(), 1);
}

// Writers that take exclusive access again at once after leaving it (an
// editing loop) must not keep a waiting reader out: a new exclusive request
// lets the readers already waiting in first.
TEST(SyncThreadAccessManager, WritersTakingTurnsDoNotKeepAWaitingReaderOut) {
    TSyncThreadAccessManager m;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&] {
            int32_t index = -1;
            while (!stop.load()) {
                if (!Enter(m, index, true, 1000))
                    continue;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                Leave(m, index, true);
            }
        });
    int32_t index = -1;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        if (Enter(m, index, false, 100))
            Leave(m, index, false);
        else
            ++refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(refused, 0);
}

TEST(SyncThreadAccessManager, LeaveEventRunsOnceAtTheOutermostExclusiveLevel) {
    TSyncThreadAccessManager m;
    int32_t index = -1;
    int events = 0;
    const TSyncThreadAccessManager::TEvExclusiveAccessEnterLeave event =
        [&](TSyncThreadAccessManager& Sender) {
            ++events;
            EXPECT_EQ(&Sender, &m);
            // Still exclusive while the event runs.
            EXPECT_FALSE(OtherThreadGets(m, false));
            // Calls from within return at once and change nothing.
            int32_t inner = -1;
            EXPECT_TRUE(Sender.SyncAccess(true, inner, true, {}, 0));
            EXPECT_TRUE(Sender.SyncAccess(false, inner, false, {}, 0));
            EXPECT_TRUE(Sender.SyncAccess(false, inner, false, {}, 0));
            EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
        };

    EXPECT_TRUE(Enter(m, index, true, 0));
    EXPECT_TRUE(Enter(m, index, true, 0)); // nested: granted at once
    EXPECT_TRUE(Enter(m, index, false, 0));
    EXPECT_EQ(m.NestingDepthOfCallingThread(), 3);
    EXPECT_TRUE(Leave(m, index, false, event));
    EXPECT_TRUE(Leave(m, index, true, event));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(Leave(m, index, true, event));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
    EXPECT_TRUE(OtherThreadGets(m, true));

    // An event that throws does not keep the access held.
    EXPECT_TRUE(Enter(m, index, true, 0));
    EXPECT_TRUE(Leave(m, index, true, [](TSyncThreadAccessManager&) { throw std::runtime_error("failed"); }));
    EXPECT_TRUE(OtherThreadGets(m, true));
}

TEST(SyncThreadAccessManager, UnbalancedLeaveAndTimeOutsChangeNothing) {
    TSyncThreadAccessManager m;
    int32_t index = -1;
    EXPECT_FALSE(Leave(m, index, false));
    EXPECT_FALSE(Leave(m, index, true));
    EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);

    std::latch held(1), release(1);
    std::thread writer([&] {
        int32_t i = -1;
        EXPECT_TRUE(Enter(m, i, true));
        held.count_down();
        release.wait();
        EXPECT_TRUE(Leave(m, i, true));
    });
    held.wait();
    for (uint32_t timeOut : {0u, 20u}) {
        EXPECT_FALSE(Enter(m, index, false, timeOut));
        EXPECT_FALSE(Enter(m, index, true, timeOut));
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
    }
    release.count_down();
    writer.join();
    EXPECT_TRUE(Enter(m, index, false, 0));
    EXPECT_TRUE(Leave(m, index, false));
}

TEST(SyncThreadAccessManager, StaleAndSharedIndexCellsAreCorrected) {
    TSyncThreadAccessManager m;
    int32_t mainIndex = -1;
    m.AccessInit(mainIndex);
    EXPECT_EQ(mainIndex, 0);
    std::thread t([&] {
        int32_t index = mainIndex; // another thread's index
        EXPECT_TRUE(Enter(m, index, true, 0));
        EXPECT_NE(index, mainIndex);
        EXPECT_TRUE(Leave(m, index, true));
        int32_t viaInit = -1;
        m.AccessInit(viaInit);
        EXPECT_EQ(viaInit, index);
    });
    t.join();

    // One cell used by several threads, as a lock's default cell is.
    std::atomic<int32_t> cell{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                ASSERT_TRUE(m.SyncAccess(true, cell, k % 5 == 0, {}, Infinite));
                EXPECT_EQ(m.NestingDepthOfCallingThread(), 1);
                ASSERT_TRUE(m.SyncAccess(false, cell, k % 5 == 0, {}, Infinite));
            }
        });
    for (std::thread& th : threads)
        th.join();
}

TEST(SyncThreadAccessManager, EndedThreadsGiveTheirEntriesBack) {
    TSyncThreadAccessManager m;
    for (int i = 0; i < 300; ++i) {
        std::thread t([&m, i] {
            int32_t index = -1;
            EXPECT_TRUE(Enter(m, index, i % 2 == 0, 1000)) << i;
            EXPECT_TRUE(Leave(m, index, i % 2 == 0));
        });
        t.join();
    }
    EXPECT_EQ(m.ThreadCount(), 1);

    // A thread that ends while holding access gives it back.
    std::thread careless([&] {
        int32_t index = -1;
        EXPECT_TRUE(Enter(m, index, false));
    });
    careless.join();
    int32_t index = -1;
    EXPECT_TRUE(Enter(m, index, true, 0));
    EXPECT_TRUE(Leave(m, index, true));
}

TEST(SyncThreadAccessManager, AFullTableRefusesWithoutHarm) {
    TSyncThreadAccessManager m; // the creating thread holds one entry
    constexpr int Others = TSyncThreadAccessManager::MaxThreads - 1;
    std::latch ready(Others), done(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < Others; ++i)
        threads.emplace_back([&] {
            int32_t index = -1;
            EXPECT_TRUE(Enter(m, index, false));
            ready.count_down();
            done.wait();
            EXPECT_TRUE(Leave(m, index, false));
        });
    ready.wait();
    EXPECT_EQ(m.ThreadCount(), TSyncThreadAccessManager::MaxThreads);
    std::thread extra([&] {
        int32_t index = -1;
        EXPECT_FALSE(Enter(m, index, false, 0));
        m.AccessInit(index);
        EXPECT_EQ(index, -1);
    });
    extra.join();
    done.count_down();
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(OtherThreadGets(m, false));
}

TEST(SyncThreadAccessManager, StressSharedExclusiveNestedAndUpgraded) {
    TSyncThreadAccessManager m;
    constexpr int Threads = 6;
    constexpr int Rounds = 250;
    std::atomic<int> exclusiveHolders{0}, sharedHolders{0}, grants{0}, events{0};
    std::atomic<int32_t> sharedCell{-1};
    // Plain data: written only under exclusive access, read under shared
    // access. A gap in the lock shows as a data race or a broken pair.
    int64_t valueA = 0, valueB = 0;

    const TSyncThreadAccessManager::TEvExclusiveAccessEnterLeave event = [&](TSyncThreadAccessManager&) {
        ++events;
        EXPECT_EQ(exclusiveHolders.load(), 1);
        --exclusiveHolders;
    };
    auto readCheck = [&] {
        EXPECT_EQ(exclusiveHolders.load(), 0);
        EXPECT_EQ(valueB, 2 * valueA);
    };
    auto writeWork = [&] {
        EXPECT_EQ(++exclusiveHolders, 1);
        EXPECT_EQ(sharedHolders.load(), 0);
        ++grants;
        ++valueA;
        valueB = 2 * valueA;
    };

    auto worker = [&](unsigned Seed) {
        std::mt19937 rng(Seed);
        int32_t index = -1;
        for (int r = 0; r < Rounds; ++r) {
            const uint32_t timeOut = rng() % 3 == 0 ? Infinite : rng() % 3;
            switch (rng() % 4) {
            case 0: // shared, nested, through a cell all threads share
                if (m.SyncAccess(true, sharedCell, false, {}, timeOut)) {
                    ++sharedHolders;
                    readCheck();
                    EXPECT_TRUE(m.SyncAccess(true, sharedCell, false, {}, 0));
                    readCheck();
                    EXPECT_TRUE(m.SyncAccess(false, sharedCell, false, event, Infinite));
                    --sharedHolders;
                    EXPECT_TRUE(m.SyncAccess(false, sharedCell, false, event, Infinite));
                }
                break;
            case 1: // exclusive with nested exclusive and shared levels
                if (Enter(m, index, true, timeOut)) {
                    writeWork();
                    EXPECT_TRUE(Enter(m, index, true, 0));
                    EXPECT_TRUE(Enter(m, index, false, 0));
                    EXPECT_TRUE(Leave(m, index, false, event));
                    EXPECT_TRUE(Leave(m, index, true, event));
                    EXPECT_EQ(exclusiveHolders.load(), 1);
                    EXPECT_TRUE(Leave(m, index, true, event));
                }
                break;
            case 2: // shared, upgraded to exclusive, shared again
                if (Enter(m, index, false, timeOut)) {
                    ++sharedHolders;
                    readCheck();
                    --sharedHolders; // suspended while the upgrade waits
                    if (Enter(m, index, true, timeOut)) {
                        writeWork();
                        EXPECT_TRUE(Leave(m, index, true, event));
                    }
                    ++sharedHolders;
                    readCheck();
                    --sharedHolders;
                    EXPECT_TRUE(Leave(m, index, false, event));
                }
                break;
            default: { // a try without waiting
                const bool exclusive = rng() % 2 == 0;
                if (Enter(m, index, exclusive, 0)) {
                    if (exclusive)
                        writeWork();
                    else
                        readCheck();
                    EXPECT_TRUE(Leave(m, index, exclusive, event));
                }
                break;
            }
            }
            EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(worker, 1000u + t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(events.load(), grants.load());
    EXPECT_EQ(valueA, grants.load());
    EXPECT_EQ(exclusiveHolders.load(), 0);
    EXPECT_FALSE(m.ExclusiveAccessInUse());
}

TEST(SyncThreadAccessManager, ReadersOnSeveralThreadsSeeEveryWriteWhole) {
    TSyncThreadAccessManager m;
    constexpr int Readers = 4;
    constexpr int Writes = 1000;
    constexpr int Words = 16;
    // Plain data: a write fills every word with its number, so a reader that
    // overlaps a write sees mixed words (and the sanitizer a race).
    int64_t record[Words] = {};
    std::atomic<bool> written{false};
    std::latch start(Readers + 1);

    // Every other reader enters as the command-list guard does, through its
    // own entry inline.
    auto reader = [&](bool OwnEntry) {
        int32_t index = -1;
        TOwnEntryReader own{m};
        auto enter = [&] { return OwnEntry ? own.EnterShared() : Enter(m, index, false); };
        auto leave = [&] { return OwnEntry ? own.LeaveShared() : Leave(m, index, false); };
        int64_t last = 0;
        start.arrive_and_wait();
        for (bool done = false; !done;) {
            done = written.load(); // one more look after the final write
            ASSERT_TRUE(enter());
            const bool nested = last % 7 == 0; // a nested level on the way
            if (nested) {
                EXPECT_TRUE(OwnEntry ? own.EnterShared() : Enter(m, index, false, 0));
            }
            // Several passes: nothing changes while the reader holds access.
            const int64_t seen = record[0];
            for (int pass = 0; pass < 4; ++pass)
                for (int w = 0; w < Words; ++w)
                    ASSERT_EQ(record[w], seen) << "word " << w;
            EXPECT_GE(seen, last); // writes never go back
            if (nested) {
                EXPECT_TRUE(leave());
            }
            last = seen;
            ASSERT_TRUE(leave());
        }
        EXPECT_EQ(last, Writes);
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
        if (OwnEntry) {
            EXPECT_GT(own.Inline, 0); // the inline path was taken
        }
    };
    std::vector<std::thread> threads;
    for (int r = 0; r < Readers; ++r)
        threads.emplace_back(reader, r % 2 == 1);

    int32_t index = -1;
    start.arrive_and_wait();
    for (int64_t n = 1; n <= Writes; ++n) {
        // Unbounded and bounded waits both find the readers gone.
        ASSERT_TRUE(Enter(m, index, true, n % 2 ? Infinite : 5000)) << n;
        for (int w = 0; w < Words; ++w) {
            record[w] = n;
            if (w == Words / 2)
                std::this_thread::yield(); // a reader let in now would see half a write
        }
        EXPECT_TRUE(Leave(m, index, true));
        if (n % 16 == 0)
            std::this_thread::yield();
    }
    written = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(m.ExclusiveAccessInUse());
}

TEST(ZRLMultiReadSingleWriteAccessSection, NestingUpgradeAndBoundedWaits) {
    TZRLMultiReadSingleWriteAccessSection s;
    EXPECT_TRUE(s.Enter(10000));
    EXPECT_TRUE(s.Enter(0));              // nested
    EXPECT_TRUE(s.EnterForWriting(1000)); // upgrade of the only reader
    EXPECT_TRUE(s.EnterForWriting(0));
    EXPECT_TRUE(s.Enter(0)); // a read inside the write
    s.Leave();
    s.LeaveFromWriting();
    s.LeaveFromWriting();
    s.Leave();
    s.Leave();
    s.Leave(); // unbalanced: logged, no harm

    auto otherThread = [&s](bool Write, uint32_t WaitingTime) {
        bool granted = false;
        std::thread t([&] {
            granted = Write ? s.EnterForWriting(WaitingTime) : s.Enter(WaitingTime);
            if (granted)
                Write ? s.LeaveFromWriting() : s.Leave();
        });
        t.join();
        return granted;
    };
    EXPECT_TRUE(otherThread(true, 0));

    // A writer keeps everybody else out for as long as the waiting time.
    EXPECT_TRUE(s.EnterForWriting(0));
    EXPECT_FALSE(otherThread(false, 20));
    EXPECT_FALSE(otherThread(true, 20));
    s.LeaveFromWriting();

    // A reader keeps writers out; the failed writer holds back nobody.
    EXPECT_TRUE(s.Enter(0));
    EXPECT_FALSE(otherThread(true, 20));
    EXPECT_TRUE(otherThread(false, 0));
    s.Leave();
    EXPECT_TRUE(otherThread(true, 0));
}

TEST(ZRLMultiReadSingleWriteAccessSection, StressReadersWritersAndUpgraders) {
    TZRLMultiReadSingleWriteAccessSection s;
    std::atomic<int> writers{0};
    int64_t valueA = 0, valueB = 0;
    std::latch start(4);
    auto worker = [&](unsigned Seed) {
        std::mt19937 rng(Seed);
        start.arrive_and_wait();
        for (int r = 0; r < 300; ++r) {
            const uint32_t wait = rng() % 2 ? TZRLMultiReadSingleWriteAccessSection::Infinite : rng() % 3;
            const auto write = [&] {
                EXPECT_EQ(++writers, 1);
                ++valueA;
                valueB = valueA * 3;
                --writers;
            };
            switch (rng() % 3) {
            case 0:
                if (s.Enter(wait)) {
                    EXPECT_EQ(writers.load(), 0);
                    EXPECT_EQ(valueB, valueA * 3);
                    s.Leave();
                }
                break;
            case 1:
                if (s.EnterForWriting(wait)) {
                    write();
                    EXPECT_TRUE(s.Enter(0));
                    s.Leave();
                    s.LeaveFromWriting();
                }
                break;
            default:
                if (s.Enter(wait)) {
                    if (s.EnterForWriting(wait)) {
                        write();
                        s.LeaveFromWriting();
                    }
                    EXPECT_EQ(valueB, valueA * 3);
                    s.Leave();
                }
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(worker, 7u + t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(valueB, valueA * 3);
}

namespace {
QStringList ModalHits;
void RecordModalHit(const QString& Text) {
    ModalHits << Text;
}
} // namespace

// The access a thread holds counts as one program lock however it nests,
// shared or exclusive, upgrades included, and whether it went the inline
// reader path or not; a message box opened on the main thread while it is
// held is logged and reported (named by the strongest level held), one
// opened without it or on another thread is not.
TEST(SyncThreadAccessManager, HeldAccessIsCountedAndAQuestionUnderItIsReported) {
    TSyncThreadAccessManager m;
    int32_t index = -1;
    ModalHits.clear();
    SetProgramLockAtModalHook(&RecordModalHit);
    const int before = ProgramLocksHeldByThisThread();
    ASSERT_TRUE(Enter(m, index, false));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before + 1);
    ASSERT_TRUE(Enter(m, index, true));  // upgrade
    ASSERT_TRUE(Enter(m, index, false)); // nested
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before + 1);
    // A program a test started adds the hit to the file the test names.
    const QString report = TestHome() + QStringLiteral("/modal-locks.txt");
    QFile::remove(report);
    qputenv("MARLITH_MODAL_LOCK_REPORT", report.toLocal8Bit());
    KTRMessageBox(QStringLiteral("Really?"), QStringLiteral("Question"), MB_YESNO, 0);
    qunsetenv("MARLITH_MODAL_LOCK_REPORT");
    ASSERT_EQ(ModalHits.size(), 1);
    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), ModalHits[0] + QLatin1Char('\n'));
    }
    EXPECT_TRUE(ModalHits[0].contains(QStringLiteral("exclusive program access"))) << ModalHits[0].toStdString();
    EXPECT_TRUE(ModalHits[0].contains(QStringLiteral("Question - Really?"))) << ModalHits[0].toStdString();
    ASSERT_TRUE(Leave(m, index, false));
    ASSERT_TRUE(Leave(m, index, true));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before + 1);
    ASSERT_TRUE(Leave(m, index, false));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before);
    // The inline reader path.
    ASSERT_TRUE(m.EnterSharedFast(index));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before + 1);
    ASSERT_TRUE(m.LeaveSharedFast(index));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before);

    ASSERT_TRUE(Enter(m, index, true));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before + 1);
    ASSERT_TRUE(Leave(m, index, true));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before);
    // A failed enter counts nothing.
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        int32_t i = -1;
        Enter(m, i, false);
        held = true;
        // Another thread's question is not the main thread's.
        KTRMessageBox(QStringLiteral("Other"), QStringLiteral("Thread"), MB_OK, 0);
        while (!release)
            std::this_thread::yield();
        Leave(m, i, false);
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    EXPECT_FALSE(Enter(m, index, true, 50));
    EXPECT_EQ(ProgramLocksHeldByThisThread(), before);
    release = true;
    other.join();
    KTRMessageBox(QStringLiteral("Free"), QStringLiteral("Question"), MB_OK, 0);
    EXPECT_EQ(ModalHits.size(), 1);
    SetProgramLockAtModalHook(nullptr);
}

// The reader's own steady state goes inline; everything else is refused
// untouched, so that the caller takes the full way.
TEST(SyncThreadAccessManager, TheInlineReaderPathTakesOnlyAThreadsOwnSteadyState) {
    TSyncThreadAccessManager m;
    int32_t mine = -1;
    std::thread([&] {
        int32_t other = -1;
        m.AccessInit(other);
        ASSERT_GE(other, 0);
        EXPECT_FALSE(m.EnterSharedFast(-1));
        EXPECT_FALSE(m.EnterSharedFast(0)); // the creating thread's entry
        EXPECT_FALSE(m.LeaveSharedFast(other)); // nothing to leave
        EXPECT_TRUE(m.EnterSharedFast(other));
        EXPECT_TRUE(m.EnterSharedFast(other));
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 2);
        EXPECT_FALSE(OtherThreadGets(m, true));
        EXPECT_TRUE(m.LeaveSharedFast(other));
        EXPECT_TRUE(m.LeaveSharedFast(other));
        EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
        EXPECT_TRUE(OtherThreadGets(m, true));

        // Inside an exclusive hold a nested shared level counts inline; the
        // end of the exclusive level is not the inline path's.
        ASSERT_TRUE(Enter(m, other, true));
        EXPECT_TRUE(m.EnterSharedFast(other));
        EXPECT_TRUE(m.LeaveSharedFast(other));
        EXPECT_FALSE(m.LeaveSharedFast(other));
        EXPECT_TRUE(m.ExclusiveAccessInUse());
        EXPECT_TRUE(Leave(m, other, true));
        EXPECT_FALSE(m.ExclusiveAccessInUse());
    }).join();

    // While another thread holds exclusive access a new reader is refused
    // inline and waits on the full way.
    m.AccessInit(mine);
    std::latch held(1), release(1);
    std::thread writer([&] {
        int32_t index = -1;
        ASSERT_TRUE(Enter(m, index, true));
        held.count_down();
        release.wait();
        EXPECT_TRUE(Leave(m, index, true));
    });
    held.wait();
    EXPECT_FALSE(m.EnterSharedFast(mine));
    EXPECT_EQ(m.NestingDepthOfCallingThread(), 0);
    EXPECT_FALSE(Enter(m, mine, false, 0));
    release.count_down();
    writer.join();
    EXPECT_TRUE(m.EnterSharedFast(mine));
    EXPECT_TRUE(m.LeaveSharedFast(mine));
}

// The reader path without an index finds the calling thread's entry as the
// thread's last full-way call left it: only for that manager, never for a
// manager made after another was freed, never within the leave event, and
// never while another thread holds exclusive access. A refusal changes
// nothing.
TEST(SyncThreadAccessManager, TheOwnEntryReaderPathServesOnlyTheManagerLastUsed) {
    auto a = std::make_unique<TSyncThreadAccessManager>();
    auto b = std::make_unique<TSyncThreadAccessManager>();
    std::thread([&] {
        // Not yet registered with either.
        EXPECT_EQ(a->EnterSharedFastOwn(), nullptr);
        int32_t ia = -1, ib = -1;
        ASSERT_TRUE(Enter(*a, ia, false));
        ASSERT_TRUE(Leave(*a, ia, false));
        TSyncThreadAccessManager::TThreadEntry* e = a->EnterSharedFastOwn();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(a->EnterSharedFastOwn(), e); // nested
        EXPECT_EQ(a->NestingDepthOfCallingThread(), 2);
        EXPECT_FALSE(OtherThreadGets(*a, true));
        EXPECT_TRUE(OtherThreadGets(*b, true)); // another manager is not held
        EXPECT_TRUE(a->LeaveSharedFastOwn(e));
        EXPECT_TRUE(a->LeaveSharedFastOwn(e));
        EXPECT_EQ(a->NestingDepthOfCallingThread(), 0);
        EXPECT_TRUE(OtherThreadGets(*a, true));

        // The last full-way call was in b: a takes the full way again.
        ASSERT_TRUE(Enter(*b, ib, false));
        EXPECT_EQ(a->EnterSharedFastOwn(), nullptr);
        EXPECT_EQ(a->NestingDepthOfCallingThread(), 0);
        ASSERT_TRUE(Leave(*b, ib, false));

        // A manager made after b was freed (perhaps at its place) is not
        // entered through b's entry. (It is made on another thread: the
        // making thread is registered with it.)
        b.reset();
        std::thread([&] { b = std::make_unique<TSyncThreadAccessManager>(); }).join();
        EXPECT_EQ(b->EnterSharedFastOwn(), nullptr);
        EXPECT_EQ(b->NestingDepthOfCallingThread(), 0);

        // Within the leave event the request returns at once on the full
        // way, so the inline path refuses it.
        ASSERT_TRUE(Enter(*a, ia, true));
        bool refusedInEvent = false;
        ASSERT_TRUE(Leave(*a, ia, true, [&](TSyncThreadAccessManager& M) {
            refusedInEvent = M.EnterSharedFastOwn() == nullptr;
        }));
        EXPECT_TRUE(refusedInEvent);
        EXPECT_EQ(a->NestingDepthOfCallingThread(), 0);
        EXPECT_TRUE(OtherThreadGets(*a, true));
    }).join();

    // While another thread holds exclusive access a reader is refused
    // inline and the writer's hold stays whole.
    int32_t mine = -1;
    a->AccessInit(mine);
    std::latch held(1), release(1);
    std::thread writer([&] {
        int32_t index = -1;
        ASSERT_TRUE(Enter(*a, index, true));
        held.count_down();
        release.wait();
        EXPECT_TRUE(Leave(*a, index, true));
    });
    held.wait();
    EXPECT_EQ(a->EnterSharedFastOwn(), nullptr);
    EXPECT_EQ(a->NestingDepthOfCallingThread(), 0);
    EXPECT_TRUE(a->ExclusiveAccessInUse());
    EXPECT_FALSE(Enter(*a, mine, false, 0));
    release.count_down();
    writer.join();
    TSyncThreadAccessManager::TThreadEntry* e = a->EnterSharedFastOwn();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(OtherThreadGets(*a, true));
    EXPECT_TRUE(a->LeaveSharedFastOwn(e));
}
