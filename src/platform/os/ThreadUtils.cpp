#include "platform/os/ThreadUtils.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace marlith::os {

void SetCurrentThreadName(const QString& Name) {
    QByteArray utf8 = Name.toUtf8();
    // pthread_setname_np refuses names longer than 15 bytes: keep the start.
    if (utf8.size() > 15)
        utf8.truncate(15);
    pthread_setname_np(pthread_self(), utf8.constData());
}

// A thread's kernel id never changes, so it is asked for once per thread:
// log lines carry it and a system call per line is a measurable cost.
int64_t CurrentThreadId() {
    thread_local const int64_t Id = static_cast<int64_t>(::syscall(SYS_gettid));
    return Id;
}

bool SetCurrentThreadNice(int Nice) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), Nice) == 0;
}

bool SetCurrentThreadRealtime(int Priority, QString* Reason) {
    const pid_t tid = static_cast<pid_t>(CurrentThreadId());
    int error = 0;
    auto tryPriority = [tid, &error](int P) {
        sched_param param{};
        param.sched_priority = std::clamp(P, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
        if (::sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
            return true;
        error = errno;
        return false;
    };
    if (tryPriority(Priority))
        return true;
    // Without the right to any priority, the limit the administrator gave
    // the user (the "rtprio" of the login limits) may still allow a lower one.
    rlimit limit{};
    const bool haveLimit = ::getrlimit(RLIMIT_RTPRIO, &limit) == 0;
    if (haveLimit && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 && int(limit.rlim_cur) < Priority &&
        tryPriority(int(limit.rlim_cur)))
        return true;
    if (Reason) {
        *Reason = QStringLiteral("real-time priority %1 refused: %2").arg(Priority).arg(QString::fromLocal8Bit(std::strerror(error)));
        if (haveLimit)
            *Reason += limit.rlim_cur == RLIM_INFINITY
                           ? QStringLiteral(" (real-time limit: unlimited)")
                           : QStringLiteral(" (real-time limit of the user: %1)").arg(qulonglong(limit.rlim_cur));
    }
    return false;
}

TPriorityInheritanceMutex::TPriorityInheritanceMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // Where the system has no priority inheritance the mutex is a plain
    // recursive one.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&FMutex, &attr) != 0) {
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
        pthread_mutex_init(&FMutex, &attr);
    }
    pthread_mutexattr_destroy(&attr);
}

TPriorityInheritanceMutex::~TPriorityInheritanceMutex() { pthread_mutex_destroy(&FMutex); }

void TPriorityInheritanceMutex::lock() { pthread_mutex_lock(&FMutex); }

bool TPriorityInheritanceMutex::try_lock() { return pthread_mutex_trylock(&FMutex) == 0; }

void TPriorityInheritanceMutex::unlock() { pthread_mutex_unlock(&FMutex); }

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the wake word is waited on as a plain 32-bit word");

void TWakeWord::WakeAll() {
    FSequence.fetch_add(1, std::memory_order_acq_rel);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&FSequence), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool TWakeWord::WaitForMicroseconds(uint32_t Seen, int64_t TimeOutUS) const {
    if (Sequence() != Seen)
        return true;
    if (TimeOutUS <= 0)
        return false;
    timespec relative{};
    relative.tv_sec = time_t(TimeOutUS / 1000000);
    relative.tv_nsec = long(TimeOutUS % 1000000) * 1000L;
    // The word is only read: the kernel compares it with Seen and sleeps
    // while they match.
    ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&FSequence), FUTEX_WAIT_PRIVATE, Seen, &relative, nullptr,
              0);
    return Sequence() != Seen;
}

} // namespace marlith::os
