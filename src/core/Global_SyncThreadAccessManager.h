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

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

// The process-wide instance; nullptr in a second instance and after the final
// shutdown freed it.
TSyncThreadAccessManager* GlobalSyncThreadAccessManager();

// The unit gate: creates the process-wide instance in the first instance and
// has the start-up manager's final shutdown free it. The first unit of the
// program.
void Initialize_Global_SyncThreadAccessManager();
void Finalize_Global_SyncThreadAccessManager();

} // namespace marlith
