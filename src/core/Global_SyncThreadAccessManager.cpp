#include "core/Global_SyncThreadAccessManager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "platform/os/ThreadUtils.h"

#include <QString>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace marlith {

// The shared state of one manager. Held through a shared pointer so that the
// thread-exit hook of a thread can tell whether its manager still exists.
struct TSyncThreadAccessManager::TState {
    using TEntry = TSyncThreadAccessManager::TThreadEntry;

    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::mutex AccessInitLock;
    std::array<TEntry, MaxThreads> Entries;
    int LiveThreads = 0;
    // Entries below this index have been used at some time (written under
    // Lock): the waiting writer looks at no more of them.
    int UsedEntries = 0;
    // The thread that is taking or holds exclusive access (-1: none); while
    // set, new shared requests wait. Written under Lock.
    alignas(64) std::atomic<int> ExclusiveCandidate{-1};
    bool ExclusiveGranted = false;
    int PendingExclusive = 0;
    // Shared requests waiting for an exclusive hold to end (under Lock). A new
    // exclusive request lets them in first, so that a thread taking exclusive
    // access over and over cannot keep a reader (the mixer's refill) out.
    int WaitingShared = 0;
    std::atomic<bool> ExclusiveInUse{false};

    void UpdateInUse() { ExclusiveInUse.store(ExclusiveCandidate >= 0 || PendingExclusive > 0); }

    // True when no thread holds shared access outside an exclusive hold.
    // Called under Lock.
    bool NoSharedHolders() const {
        for (int i = 0; i < UsedEntries; ++i)
            if (Entries[i].HoldsShared.load())
                return false;
        return true;
    }
};

// Constant-initialised, so that reading them needs no initialisation check.
constinit thread_local uint64_t SyncAccessThreadKey = 0;
constinit bool SyncAccessAsymmetricFences = false;
constinit std::atomic<TSyncThreadAccessManager*> GlobalSyncThreadAccessManagerInstance{nullptr};
constinit thread_local TSyncAccessReaderSlot SyncAccessReaderSlot{0, nullptr};

namespace {

using TSyncAccessClock = std::chrono::steady_clock;
using TSyncState = TSyncThreadAccessManager::TState;

int GlobalSyncAccessUnitCount = 0;
bool GlobalSyncAccessShutdownStepAdded = false;

std::atomic<uint64_t> SyncAccessNextThreadKey{1};
std::atomic<uint64_t> SyncAccessNextManagerSerial{1};

// A reader announces itself (its own flag) and then looks for an exclusive
// candidate; a writer announces itself (the candidate) and then looks at
// the readers' flags. Each side needs a full fence between its store and
// its load, or both could miss the other. Readers come every frame on
// every device, writers a few times a second at most, so the fence is made
// asymmetric where the kernel can: the writer has the kernel run a full
// fence on every core that runs a thread of this process (membarrier), and
// the reader's side is then an ordering of its own instructions only, with
// no fence instruction (which costs a reader more than its whole look-up).
// Where membarrier is missing, and under the thread sanitizer (which cannot
// see it), both sides take a full fence as before.
// Decided once, by the first manager (made at start-up, before the threads
// that use it): the flag never changes afterwards.
void SyncAccessSetUpFences() {
#if !defined(__SANITIZE_THREAD__)
    [[maybe_unused]] static const bool decided = [] {
        const long commands = ::syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        SyncAccessAsymmetricFences =
            commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
            ::syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
        return true;
    }();
#endif
}

inline void SyncAccessReaderFence() {
    TSyncThreadAccessManager::ReaderFence();
}

// The writer's fence between setting the candidate and looking at the
// readers' flags.
void SyncAccessWriterFence() {
    if (!SyncAccessAsymmetricFences ||
        ::syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

uint64_t SyncAccessCurrentThreadKey() {
    uint64_t key = SyncAccessThreadKey;
    if (key == 0)
        key = SyncAccessThreadKey = SyncAccessNextThreadKey.fetch_add(1);
    return key;
}

void ReleaseThreadEntry(TSyncState& St, int Slot, uint64_t Key);

// The managers the calling thread is registered with; its destructor (thread
// exit) gives the entries back so that ended threads never use up the table.
struct TSyncAccessThreadLinks {
    struct TLink {
        std::weak_ptr<TSyncState> State;
        const TSyncState* Raw;
        int Slot;
    };
    std::vector<TLink> Links;

    ~TSyncAccessThreadLinks() {
        // The entries go back below; a request made later in the thread's
        // end takes the full way.
        SyncAccessReaderSlot = {0, nullptr};
        const uint64_t key = SyncAccessCurrentThreadKey();
        for (const TLink& link : Links)
            if (std::shared_ptr<TSyncState> st = link.State.lock())
                ReleaseThreadEntry(*st, link.Slot, key);
    }

    // The calling thread's entry in St, or -1.
    int Find(const TSyncState& St) {
        for (auto it = Links.begin(); it != Links.end();) {
            std::shared_ptr<TSyncState> st = it->State.lock();
            if (!st) {
                it = Links.erase(it);
                continue;
            }
            if (st.get() == &St)
                return it->Slot;
            ++it;
        }
        return -1;
    }
};

TSyncAccessThreadLinks& SyncAccessThreadLinks() {
    thread_local TSyncAccessThreadLinks Links;
    return Links;
}

QString SyncAccessThreadText(int64_t SystemThreadId) {
    return QStringLiteral("@ID[") + QString::number(SystemThreadId) + QLatin1Char(']');
}

void ReleaseThreadEntry(TSyncState& St, int Slot, uint64_t Key) {
    int depth = 0;
    int64_t id = 0;
    {
        std::lock_guard guard(St.Lock);
        TSyncState::TEntry& e = St.Entries[Slot];
        if (e.ThreadKey.load() != Key)
            return;
        depth = e.NumberOfCalls;
        id = e.SystemThreadId;
        e.HoldsShared.store(false);
        if (St.ExclusiveCandidate == Slot) {
            St.ExclusiveCandidate = -1;
            St.ExclusiveGranted = false;
        }
        e.NumberOfCalls = 0;
        e.ExclusiveAccessAtCallNr = -1;
        e.Inside = false;
        e.SystemThreadId = 0;
        e.ThreadKey.store(0);
        --St.LiveThreads;
        St.UpdateInUse();
    }
    St.Changed.notify_all();
    if (depth > 0)
        GlobalLog(QStringLiteral("KTR SyncThreadAccessManager: thread ") + SyncAccessThreadText(id) +
                  QStringLiteral(" ended while holding access at Index[") + QString::number(Slot) +
                  QStringLiteral("]; its access was released"));
}

// How long a request may wait. Infinite requests wait in slices and log once
// when they take unusually long, so a stuck lock shows in the log.
struct TSyncAccessWaitLimit {
    bool Infinite;
    TSyncAccessClock::time_point Start;
    TSyncAccessClock::time_point Deadline;
    bool LongWaitLogged = false;

    explicit TSyncAccessWaitLimit(uint32_t TimeOut)
        : Infinite(TimeOut == TSyncThreadAccessManager::Infinite), Start(TSyncAccessClock::now()),
          Deadline(Start + std::chrono::milliseconds(Infinite ? 0 : TimeOut)) {}
};

template <class TPred>
bool SyncAccessWait(TSyncState& St, std::unique_lock<std::mutex>& Lock, TSyncAccessWaitLimit& Limit,
                    int64_t SystemThreadId, const char* What, TPred Pred) {
    if (!Limit.Infinite)
        return St.Changed.wait_until(Lock, Limit.Deadline, Pred);
    while (!Pred()) {
        St.Changed.wait_for(Lock, std::chrono::seconds(1));
        if (!Limit.LongWaitLogged && TSyncAccessClock::now() - Limit.Start >=
                                         std::chrono::milliseconds(TSyncThreadAccessManager::LongWaitLogMS)) {
            Limit.LongWaitLogged = true;
            Lock.unlock();
            GlobalLog(QStringLiteral("KTR SyncThreadAccessManager: thread ") +
                      SyncAccessThreadText(SystemThreadId) + QStringLiteral(" still waiting for ") +
                      QLatin1String(What) + QStringLiteral(" after ") +
                      QString::number(TSyncThreadAccessManager::LongWaitLogMS) + QStringLiteral(" ms..."));
            Lock.lock();
        }
    }
    return true;
}

void SyncAccessAddShared(TSyncState::TEntry& E) {
    E.HoldsShared.store(true);
}

// Returns true when an exclusive request waits for the readers and must be
// woken to look again.
bool SyncAccessRemoveShared(TSyncState& St, TSyncState::TEntry& E) {
    if (!E.HoldsShared.load(std::memory_order_relaxed))
        return false;
    E.HoldsShared.store(false, std::memory_order_release);
    SyncAccessReaderFence();
    return St.ExclusiveCandidate.load(std::memory_order_relaxed) >= 0;
}

// Wakes the waiting threads after a change made without Lock: taking Lock
// once orders the change before any waiter's next look.
void SyncAccessNotifyUnlocked(TSyncState& St) {
    { std::lock_guard guard(St.Lock); }
    St.Changed.notify_all();
}

// Finds the calling thread's entry, correcting Hint, or registers the
// thread. -1 when the table is full.
int SyncAccessFindOrRegister(const std::shared_ptr<TSyncState>& State, int32_t Hint) {
    TSyncState& St = *State;
    const uint64_t key = SyncAccessCurrentThreadKey();
    if (Hint >= 0 && Hint < TSyncThreadAccessManager::MaxThreads && St.Entries[Hint].ThreadKey.load() == key)
        return Hint;
    TSyncAccessThreadLinks& links = SyncAccessThreadLinks();
    const int found = links.Find(St);
    if (found >= 0)
        return found;

    const int64_t id = os::CurrentThreadId();
    int slot = -1;
    int live = 0;
    {
        std::lock_guard guard(St.Lock);
        for (int i = 0; i < TSyncThreadAccessManager::MaxThreads; ++i) {
            if (St.Entries[i].ThreadKey.load() == 0) {
                slot = i;
                break;
            }
        }
        if (slot >= 0) {
            TSyncState::TEntry& e = St.Entries[slot];
            e.SystemThreadId = id;
            e.NumberOfCalls = 0;
            e.ExclusiveAccessAtCallNr = -1;
            e.Inside = false;
            e.HoldsShared.store(false);
            e.ThreadKey.store(key);
            ++St.LiveThreads;
            St.UsedEntries = std::max(St.UsedEntries, slot + 1);
        }
        live = St.LiveThreads;
    }
    if (slot < 0) {
        GlobalLog(QStringLiteral("KTR SyncThreadAccessManager: no free entry for thread ") +
                  SyncAccessThreadText(id) + QStringLiteral(" (") + QString::number(live) +
                  QStringLiteral(" threads registered); access refused"));
        return -1;
    }
    // The entry must exist before the thread's exit hook can release it.
    links.Links.push_back({State, &St, slot});
    if (StartupFinished.load())
        GlobalLog(QStringLiteral("KTR SyncThreadAccessManager: First SyncAccess for thread @ID[") +
                  QString::number(id) + QStringLiteral("] receiving Index[") + QString::number(slot) +
                  QStringLiteral("]..."));
    return slot;
}

// The outermost shared level without waiting: the thread's own flag is set,
// and while no exclusive candidate is seen the level is taken. A candidate
// waits for the readers to leave, so the flag is cleared again and it is
// told to look again; false then.
bool SyncAccessTryShared(TSyncState& St, TSyncState::TEntry& E) {
    E.HoldsShared.store(true, std::memory_order_relaxed);
    SyncAccessReaderFence();
    if (St.ExclusiveCandidate.load(std::memory_order_acquire) < 0) {
        ++E.NumberOfCalls;
        return true;
    }
    E.HoldsShared.store(false);
    SyncAccessNotifyUnlocked(St);
    return false;
}

bool SyncAccessEnter(TSyncState& St, int Slot, bool Exclusive, uint32_t TimeOut) {
    TSyncState::TEntry& e = St.Entries[Slot];
    int32_t& depth = e.NumberOfCalls;
    int32_t& exclusiveAt = e.ExclusiveAccessAtCallNr;
    if (depth < 0)
        throw ESyncThreadAccessManager("Enter SyncAccess_ThreadNumberOfCalls[Index] < 0");
    // Nested: shared inside any access, or anything inside exclusive access.
    if (depth > 0 && (!Exclusive || exclusiveAt >= 0)) {
        ++depth;
        return true;
    }

    // Uncontended: one atomic step on the thread's own entry, no lock and
    // no clock.
    if (!Exclusive && SyncAccessTryShared(St, e))
        return true;

    TSyncAccessWaitLimit limit(TimeOut);
    std::unique_lock lock(St.Lock);
    if (!Exclusive) {
        ++St.WaitingShared;
        const bool entered = SyncAccessWait(St, lock, limit, e.SystemThreadId, "shared access",
                                            [&St] { return St.ExclusiveCandidate < 0; });
        if (--St.WaitingShared == 0)
            St.Changed.notify_all();
        if (!entered)
            return false;
        SyncAccessAddShared(e);
        ++depth;
        return true;
    }

    // Exclusive, possibly an upgrade from shared access: the thread's own
    // shared access is suspended while it waits.
    const bool upgrade = depth > 0;
    ++St.PendingExclusive;
    St.UpdateInUse();
    if (upgrade && SyncAccessRemoveShared(St, e))
        St.Changed.notify_all();
    bool granted = SyncAccessWait(St, lock, limit, e.SystemThreadId, "exclusive access",
                                  [&St] { return St.ExclusiveCandidate < 0 && St.WaitingShared == 0; });
    if (granted) {
        // From here on new shared requests wait; the threads that hold shared
        // access finish their work.
        St.ExclusiveCandidate = Slot;
        // Every reader that announced itself before this point is seen
        // below; every later one sees the candidate and steps back.
        SyncAccessWriterFence();
        granted = SyncAccessWait(St, lock, limit, e.SystemThreadId, "the threads holding shared access",
                                 [&St] { return St.NoSharedHolders(); });
        if (!granted)
            St.ExclusiveCandidate = -1;
    }
    --St.PendingExclusive;
    if (granted) {
        St.ExclusiveGranted = true;
        exclusiveAt = depth;
        ++depth;
    } else if (upgrade) {
        // The thread had shared access before the call and has it again
        // after; only another thread's exclusive hold can delay that.
        TSyncAccessWaitLimit forever(TSyncThreadAccessManager::Infinite);
        SyncAccessWait(St, lock, forever, e.SystemThreadId, "its shared access back",
                       [&St] { return !St.ExclusiveGranted; });
        SyncAccessAddShared(e);
    }
    St.UpdateInUse();
    if (!granted)
        St.Changed.notify_all();
    return granted;
}

bool SyncAccessLeave(TSyncThreadAccessManager& Self, TSyncState& St, int Slot,
                     const TSyncThreadAccessManager::TEvExclusiveAccessEnterLeave& Event) {
    TSyncState::TEntry& e = St.Entries[Slot];
    int32_t& depth = e.NumberOfCalls;
    int32_t& exclusiveAt = e.ExclusiveAccessAtCallNr;
    if (depth <= 0)
        throw ESyncThreadAccessManager("Leave SyncAccess_ThreadNumberOfCalls[Index] <= 0");
    --depth;
    if (exclusiveAt >= 0 && depth == exclusiveAt) {
        // The outermost exclusive level ends: the event runs while the
        // thread still holds exclusive access. A failing event must not keep
        // the access held.
        if (Event) {
            try {
                Event(Self);
            } catch (const std::exception& ex) {
                GlobalLog(QStringLiteral("TSyncThreadAccessManager.EvExclusiveAccessEnterLeave exception: ") +
                          QString::fromUtf8(ex.what()));
            } catch (...) {
                GlobalLog(QStringLiteral(
                    "TSyncThreadAccessManager.EvExclusiveAccessEnterLeave exception: unknown"));
            }
        }
        exclusiveAt = -1;
        {
            std::lock_guard guard(St.Lock);
            St.ExclusiveCandidate = -1;
            St.ExclusiveGranted = false;
            // After an upgrade the thread goes on holding shared access,
            // without a gap in which another thread could get exclusive access.
            if (depth > 0)
                SyncAccessAddShared(e);
            St.UpdateInUse();
        }
        St.Changed.notify_all();
    } else if (depth == 0) {
        // Without a lock; only a waiting exclusive candidate needs waking.
        if (SyncAccessRemoveShared(St, e))
            SyncAccessNotifyUnlocked(St);
    }
    return true;
}

// The common part of both SyncAccess forms: finds the calling thread's entry
// and keeps errors inside the call.
bool SyncAccessCall(TSyncThreadAccessManager& Self, const std::shared_ptr<TSyncState>& State, bool Enter,
                    int32_t& Index, bool Exclusive,
                    const TSyncThreadAccessManager::TEvExclusiveAccessEnterLeave& Event, uint32_t TimeOut) {
    bool result = false;
    try {
        if (!Exclusive && (Enter ? Self.EnterSharedFast(Index) : Self.LeaveSharedFast(Index)))
            return true;
        const int slot = SyncAccessFindOrRegister(State, Index);
        if (slot < 0)
            return false;
        TSyncState::TEntry& e = State->Entries[slot];
        SyncAccessReaderSlot = {Self.Serial(), &e};
        // A call from within the thread's own exclusive-leave event.
        if (e.Inside)
            return true;
        e.Inside = true;
        struct TInsideReset {
            bool& Flag;
            ~TInsideReset() { Flag = false; }
        } insideReset{e.Inside};
        Index = slot;
        result = Enter ? SyncAccessEnter(*State, slot, Exclusive, TimeOut)
                       : SyncAccessLeave(Self, *State, slot, Event);
    } catch (const std::exception& ex) {
        GlobalLog(QStringLiteral("TSyncThreadAccessManager.SyncAccess exception: ") +
                  QString::fromUtf8(ex.what()));
    }
    return result;
}

void FreeGlobalSyncThreadAccessManager() {
    delete GlobalSyncThreadAccessManagerInstance.exchange(nullptr);
}

} // namespace

TSyncThreadAccessManager::TSyncThreadAccessManager()
    : FState(std::make_shared<TState>()), FEntries(FState->Entries.data()),
      FExclusiveCandidate(&FState->ExclusiveCandidate), FSerial(SyncAccessNextManagerSerial.fetch_add(1)) {
    SyncAccessSetUpFences();
    int32_t index = -1;
    AccessInit(index);
}

TSyncThreadAccessManager::~TSyncThreadAccessManager() = default;

void TSyncThreadAccessManager::SharedStepBack(TThreadEntry& E) {
    E.HoldsShared.store(false, std::memory_order_relaxed);
    SyncAccessNotifyUnlocked(*FState);
}

void TSyncThreadAccessManager::ReadersLeft() {
    SyncAccessNotifyUnlocked(*FState);
}

bool TSyncThreadAccessManager::SyncAccess(bool TrueEnter_FalseLeave, int32_t& Thread_Index,
                                          bool ExclusiveAccessMode,
                                          const TEvExclusiveAccessEnterLeave& EvExclusiveAccessEnterLeave,
                                          uint32_t TimeOut) {
    return SyncAccessCall(*this, FState, TrueEnter_FalseLeave, Thread_Index, ExclusiveAccessMode,
                          EvExclusiveAccessEnterLeave, TimeOut);
}

bool TSyncThreadAccessManager::SyncAccess(bool TrueEnter_FalseLeave, std::atomic<int32_t>& Thread_Index,
                                          bool ExclusiveAccessMode,
                                          const TEvExclusiveAccessEnterLeave& EvExclusiveAccessEnterLeave,
                                          uint32_t TimeOut) {
    const int32_t before = Thread_Index.load(std::memory_order_relaxed);
    int32_t index = before;
    const bool result = SyncAccessCall(*this, FState, TrueEnter_FalseLeave, index, ExclusiveAccessMode,
                                       EvExclusiveAccessEnterLeave, TimeOut);
    if (index != before)
        Thread_Index.store(index, std::memory_order_relaxed);
    return result;
}

void TSyncThreadAccessManager::AccessInit(int32_t& Thread_Index) {
    std::lock_guard guard(FState->AccessInitLock);
    Thread_Index = SyncAccessFindOrRegister(FState, Thread_Index);
    if (Thread_Index >= 0)
        SyncAccessReaderSlot = {FSerial, &FState->Entries[Thread_Index]};
}

bool TSyncThreadAccessManager::ExclusiveAccessInUse() const {
    return FState->ExclusiveInUse.load();
}

int TSyncThreadAccessManager::ThreadCount() const {
    std::lock_guard guard(FState->Lock);
    return FState->LiveThreads;
}

int TSyncThreadAccessManager::NestingDepthOfCallingThread() const {
    const int slot = SyncAccessThreadLinks().Find(*FState);
    if (slot < 0 || FState->Entries[slot].ThreadKey.load() != SyncAccessCurrentThreadKey())
        return 0;
    return FState->Entries[slot].NumberOfCalls;
}

const char* SyncAccessHeldByCallingThread() {
    const uint64_t key = SyncAccessThreadKey;
    if (key == 0)
        return nullptr;
    const char* held = nullptr;
    for (const TSyncAccessThreadLinks::TLink& link : SyncAccessThreadLinks().Links) {
        const std::shared_ptr<TSyncState> st = link.State.lock();
        if (!st || link.Slot < 0 || link.Slot >= TSyncThreadAccessManager::MaxThreads)
            continue;
        const TSyncState::TEntry& e = st->Entries[link.Slot];
        if (e.ThreadKey.load() != key || e.NumberOfCalls <= 0)
            continue;
        if (e.ExclusiveAccessAtCallNr >= 0)
            return "exclusive program access";
        held = "shared program access";
    }
    return held;
}

void Initialize_Global_SyncThreadAccessManager() {
    if (++GlobalSyncAccessUnitCount != 1)
        return;
    if (!StartupManager_Enter(QStringLiteral("GlobalSyncThreadAccessManager")))
        return;
    if (!GlobalSyncThreadAccessManagerInstance.load())
        GlobalSyncThreadAccessManagerInstance.store(new TSyncThreadAccessManager());
    // The manager lives until the start-up manager's final shutdown, after
    // every other unit has finished with it.
    if (!GlobalSyncAccessShutdownStepAdded) {
        GlobalSyncAccessShutdownStepAdded = true;
        StartupManager_AddFinalShutdownStep(&FreeGlobalSyncThreadAccessManager);
    }
}

void Finalize_Global_SyncThreadAccessManager() {
    if (--GlobalSyncAccessUnitCount != 0)
        return;
    StartupManager_Leave(QStringLiteral("GlobalSyncThreadAccessManager"));
}

} // namespace marlith
