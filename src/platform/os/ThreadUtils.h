#pragma once

#include <cstdint>
#include <pthread.h>

class QString;

namespace marlith::os {

// Names the calling thread for debuggers and tools. The kernel keeps 15
// characters; callers log the full name themselves where it matters.
void SetCurrentThreadName(const QString& Name);

// The kernel's id of the calling thread (what ps, top and gdb show).
int64_t CurrentThreadId();

// Lowers or raises the calling thread's scheduling priority as far as the
// system allows (nice value -20..19). Returns false when the system refused;
// the caller decides whether that is worth a log line.
bool SetCurrentThreadNice(int Nice);

// Puts the calling thread in the real-time round-robin class at Priority
// (1..99, lowered to the process's real-time limit where one is set), so
// that ordinary work never holds it back; children it forks start in the
// ordinary class. Returns false when the system refused: the thread keeps
// its class and the caller falls back to a nice value.
bool SetCurrentThreadRealtime(int Priority);

// A recursive mutex that lends its holder the priority of the highest thread
// waiting for it (priority inheritance): a real-time thread never waits
// behind an ordinary one that was preempted while holding it. Works with
// std::lock_guard and std::unique_lock.
class TPriorityInheritanceMutex {
public:
    TPriorityInheritanceMutex();
    ~TPriorityInheritanceMutex();
    TPriorityInheritanceMutex(const TPriorityInheritanceMutex&) = delete;
    TPriorityInheritanceMutex& operator=(const TPriorityInheritanceMutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t FMutex;
};

} // namespace marlith::os
