#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace marlith {

// Raised inside SyncAccess for an unbalanced call; it never reaches the caller.
class ESyncThreadAccessManager : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shared and exclusive access for the threads of the whole program. Any
// number of threads may hold shared access at once; exclusive access is held
// by one thread while no other thread holds shared access. Access nests per
// thread, and a thread that holds shared access may ask for exclusive access
// inside it (an upgrade: while it waits, its own shared access is suspended,
// so two upgrading threads never block each other for good).
//
// Several locks are built on one manager (the command-list lock and the
// playback lock share the process-wide instance): each lock keeps its own
// thread-index cell and passes it with every call; an exclusive holder of any
// of them excludes the shared holders of all.
//
// The manager keeps up to MaxThreads threads at once. The entry of a thread
// that ends is recycled; when every entry belongs to a running thread, an
// enter fails with a logged error.
// The calling thread's key in every manager (0 until its first request)
// and whether the managers' fences are asymmetric (see the .cpp); read by
// the inline reader paths below.
extern constinit thread_local uint64_t SyncAccessThreadKey;
extern constinit bool SyncAccessAsymmetricFences;

class TSyncThreadAccessManager {
public:
    // A time-out of Infinite waits as long as needed (a wait that takes longer
    // than LongWaitLogMS is logged once).
    static constexpr uint32_t Infinite = 0xFFFFFFFFu;
    static constexpr int MaxThreads = 256;
    static constexpr int LongWaitLogMS = 10'000;

    // Called when a thread leaves its outermost exclusive level, while it
    // still holds exclusive access and before waiting threads get in. Access
    // requests made from within it return true at once and change nothing.
    using TEvExclusiveAccessEnterLeave = std::function<void(TSyncThreadAccessManager& Sender)>;

    // Registers the creating thread (index 0 for the first).
    TSyncThreadAccessManager();
    ~TSyncThreadAccessManager();
    TSyncThreadAccessManager(const TSyncThreadAccessManager&) = delete;
    TSyncThreadAccessManager& operator=(const TSyncThreadAccessManager&) = delete;

    // Enters (TrueEnter_FalseLeave) or leaves shared or exclusive access for
    // the calling thread; true when granted (or left). Every enter that
    // returned true is matched by one leave with the same mode; an enter that
    // returned false is not left. A failed enter leaves the thread as it was.
    // Thread_Index caches the calling thread's entry: a value that does not
    // belong to the calling thread (-1 at first, or stale) is looked up again
    // and corrected. Use the atomic form for a cell several threads share.
    bool SyncAccess(bool TrueEnter_FalseLeave, int32_t& Thread_Index, bool ExclusiveAccessMode,
                    const TEvExclusiveAccessEnterLeave& EvExclusiveAccessEnterLeave = {},
                    uint32_t TimeOut = Infinite);
    bool SyncAccess(bool TrueEnter_FalseLeave, std::atomic<int32_t>& Thread_Index, bool ExclusiveAccessMode,
                    const TEvExclusiveAccessEnterLeave& EvExclusiveAccessEnterLeave = {},
                    uint32_t TimeOut = Infinite);

    // Registers the calling thread without taking access and returns its
    // index in Thread_Index (-1 when no entry is free). Worker threads call it
    // once at start.
    void AccessInit(int32_t& Thread_Index);

    // True while an exclusive request is being granted or held.
    bool ExclusiveAccessInUse() const;

    // Threads registered now (ended threads are no longer counted).
    int ThreadCount() const;
    // The calling thread's nesting depth (0 = no access); for diagnostics.
    int NestingDepthOfCallingThread() const;

    // The steady state of a reader, inline: a thread that names its own
    // entry enters or leaves a shared level without a lock, a system call
    // or a fence instruction. False when the request needs the full way
    // (another entry, a call from within the leave event, an exclusive
    // candidate, an unbalanced leave, the end of an exclusive level):
    // nothing has changed then, and SyncAccess is to be called.
    bool EnterSharedFast(int32_t Thread_Index);
    bool LeaveSharedFast(int32_t Thread_Index);

    struct TThreadEntry;
    // The same steady state for a scope that needs no index: the calling
    // thread's entry is the one it last used in any manager (remembered per
    // thread, with the manager's serial, by every full-way call), so the
    // enter reads no table and the leave is handed the entry the enter
    // returned. nullptr when the request needs the full way (also when the
    // thread last used another manager); nothing has changed then.
    TThreadEntry* EnterSharedFastOwn();
    // Leaves the level entered by EnterSharedFastOwn on the same thread;
    // false when the leave needs the full way (nothing has changed then).
    bool LeaveSharedFastOwn(TThreadEntry* Entry);

    // Unique among all managers of the process for its life (never 0).
    uint64_t Serial() const { return FSerial; }

    // One thread's entry. One cache line per entry: each thread changes its
    // own entry on every entry and leave, which must not invalidate the line
    // of another thread doing the same.
    struct alignas(64) TThreadEntry {
        // A key unique to the owning thread for the life of the process; 0 =
        // free. Read by any thread, written under the manager's lock.
        std::atomic<uint64_t> ThreadKey{0};
        // The fields below belong to the owning thread; registration and
        // release hand them over under the lock.
        int64_t SystemThreadId = 0;
        int32_t NumberOfCalls = 0;
        int32_t ExclusiveAccessAtCallNr = -1;
        bool Inside = false;
        // The thread holds shared access outside an exclusive hold. Changed
        // by the owning thread (with or without the lock), read by a thread
        // that waits for the readers to leave. A shared request that meets
        // no exclusive candidate sets it and goes on without the lock; a
        // thread becoming the candidate (under the lock) sets the candidate
        // first and then waits for every entry's flag to clear, so one of
        // the two always sees the other. One flag per thread instead of one
        // shared count: readers on several cores never write the same line.
        std::atomic<bool> HoldsShared{false};
    };

    // The reader's side of the fences between announcing and looking.
    static void ReaderFence() {
        if (SyncAccessAsymmetricFences)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
    }

    struct TState;

private:
    bool OwnEntry(int32_t Thread_Index, TThreadEntry*& Entry) const {
        if (Thread_Index < 0 || Thread_Index >= MaxThreads)
            return false;
        Entry = &FEntries[Thread_Index];
        const uint64_t key = SyncAccessThreadKey;
        return key != 0 && Entry->ThreadKey.load(std::memory_order_relaxed) == key && !Entry->Inside;
    }
    bool EnterSharedOn(TThreadEntry& E);
    bool LeaveSharedOn(TThreadEntry& E);
    // Out of line: the flag set by a reader that then met a candidate is
    // cleared and the candidate told; a reader that left while a candidate
    // waits tells it.
    void SharedStepBack(TThreadEntry& E);
    void ReadersLeft();

    std::shared_ptr<TState> FState;
    TThreadEntry* FEntries;
    const std::atomic<int>* FExclusiveCandidate;
    uint64_t FSerial;
};

// The entry the calling thread last used, and its manager's serial (0: none).
// Set by every full-way call and by AccessInit, cleared when the thread ends.
struct TSyncAccessReaderSlot {
    uint64_t Serial;
    TSyncThreadAccessManager::TThreadEntry* Entry;
};
extern constinit thread_local TSyncAccessReaderSlot SyncAccessReaderSlot;

inline bool TSyncThreadAccessManager::EnterSharedOn(TThreadEntry& E) {
    const int32_t depth = E.NumberOfCalls;
    if (depth != 0) {
        if (depth < 0)
            return false;
        E.NumberOfCalls = depth + 1;
        return true;
    }
    E.HoldsShared.store(true, std::memory_order_relaxed);
    ReaderFence();
    if (FExclusiveCandidate->load(std::memory_order_acquire) < 0) {
        E.NumberOfCalls = 1;
        return true;
    }
    SharedStepBack(E);
    return false;
}

inline bool TSyncThreadAccessManager::LeaveSharedOn(TThreadEntry& E) {
    const int32_t depth = E.NumberOfCalls;
    if (depth <= 0 || (E.ExclusiveAccessAtCallNr >= 0 && depth - 1 == E.ExclusiveAccessAtCallNr))
        return false;
    E.NumberOfCalls = depth - 1;
    if (depth == 1 && E.HoldsShared.load(std::memory_order_relaxed)) {
        E.HoldsShared.store(false, std::memory_order_release);
        ReaderFence();
        if (FExclusiveCandidate->load(std::memory_order_relaxed) >= 0)
            ReadersLeft();
    }
    return true;
}

inline bool TSyncThreadAccessManager::EnterSharedFast(int32_t Thread_Index) {
    TThreadEntry* e = nullptr;
    return OwnEntry(Thread_Index, e) && EnterSharedOn(*e);
}

inline bool TSyncThreadAccessManager::LeaveSharedFast(int32_t Thread_Index) {
    TThreadEntry* e = nullptr;
    return OwnEntry(Thread_Index, e) && LeaveSharedOn(*e);
}

inline TSyncThreadAccessManager::TThreadEntry* TSyncThreadAccessManager::EnterSharedFastOwn() {
    const TSyncAccessReaderSlot& slot = SyncAccessReaderSlot;
    if (slot.Serial != FSerial)
        return nullptr;
    TThreadEntry* e = slot.Entry;
    return !e->Inside && EnterSharedOn(*e) ? e : nullptr;
}

// A scope entered inline is left on the same thread, outside any full-way
// call of it (a scope opened within the leave event is not entered inline),
// so the entry is neither another thread's nor inside one.
inline bool TSyncThreadAccessManager::LeaveSharedFastOwn(TThreadEntry* Entry) {
    return LeaveSharedOn(*Entry);
}

// The process-wide instance; nullptr in a second instance and after the final
// shutdown freed it.
extern constinit std::atomic<TSyncThreadAccessManager*> GlobalSyncThreadAccessManagerInstance;
inline TSyncThreadAccessManager* GlobalSyncThreadAccessManager() {
    return GlobalSyncThreadAccessManagerInstance.load(std::memory_order_acquire);
}

// The unit gate: creates the process-wide instance in the first instance and
// has the start-up manager's final shutdown free it. The first unit of the
// program.
// The access the calling thread holds in any manager now, as the modal
// check names it ("exclusive program access" when an exclusive level is
// among its levels, else "shared program access"); nullptr for none.
const char* SyncAccessHeldByCallingThread();

void Initialize_Global_SyncThreadAccessManager();
void Finalize_Global_SyncThreadAccessManager();

} // namespace marlith
