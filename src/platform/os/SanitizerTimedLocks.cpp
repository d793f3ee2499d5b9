// The thread sanitizer of GCC 12 does not intercept the clock-based lock
// calls that the standard library's timed mutexes use for a wait with a
// time-out (std::timed_mutex, std::recursive_timed_mutex and
// std::shared_timed_mutex call pthread_mutex_clocklock and
// pthread_rwlock_clockrdlock/clockwrlock with the steady clock). A lock taken
// through them is invisible to it: what the lock guards looks unguarded, and
// the lock's unlock looks like the unlock of a mutex nobody holds.
//
// In thread-sanitizer builds the program defines those three calls itself
// and takes the lock through the real-time calls the sanitizer does see,
// with the same deadline moved to the real-time clock. Other builds compile
// nothing here.

#if defined(__SANITIZE_THREAD__)
#define MARLITH_TIMED_LOCKS_FOR_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MARLITH_TIMED_LOCKS_FOR_SANITIZER 1
#endif
#endif

#if defined(MARLITH_TIMED_LOCKS_FOR_SANITIZER)

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <time.h>

namespace {

constexpr int64_t NanosPerSecond = 1000000000;

// The real-time deadline as far ahead as Deadline on Clock (at once when it
// has passed). False for a clock the calls do not accept.
bool SanitizerRealtimeDeadline(clockid_t Clock, const timespec* Deadline, timespec& Result) {
    if (Clock == CLOCK_REALTIME) {
        Result = *Deadline;
        return true;
    }
    if (Clock != CLOCK_MONOTONIC)
        return false;
    timespec now{}, real{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    // Seconds and nanoseconds apart, so that a far deadline cannot overflow.
    int64_t seconds = int64_t(Deadline->tv_sec) - int64_t(now.tv_sec);
    int64_t nanos = int64_t(Deadline->tv_nsec) - int64_t(now.tv_nsec);
    if (nanos < 0) {
        nanos += NanosPerSecond;
        --seconds;
    }
    if (seconds < 0)
        seconds = nanos = 0;
    nanos += int64_t(real.tv_nsec);
    if (nanos >= NanosPerSecond) {
        nanos -= NanosPerSecond;
        ++seconds;
    }
    constexpr int64_t Farthest = int64_t(1) << 40;
    Result.tv_sec = real.tv_sec + time_t(seconds < Farthest ? seconds : Farthest);
    Result.tv_nsec = long(nanos);
    return true;
}

} // namespace

extern "C" {

int pthread_mutex_clocklock(pthread_mutex_t* __restrict Mutex, clockid_t Clock,
                            const timespec* __restrict Deadline) noexcept {
    timespec real{};
    if (!SanitizerRealtimeDeadline(Clock, Deadline, real))
        return EINVAL;
    return pthread_mutex_timedlock(Mutex, &real);
}

int pthread_rwlock_clockrdlock(pthread_rwlock_t* __restrict Lock, clockid_t Clock,
                               const timespec* __restrict Deadline) noexcept {
    timespec real{};
    if (!SanitizerRealtimeDeadline(Clock, Deadline, real))
        return EINVAL;
    return pthread_rwlock_timedrdlock(Lock, &real);
}

int pthread_rwlock_clockwrlock(pthread_rwlock_t* __restrict Lock, clockid_t Clock,
                               const timespec* __restrict Deadline) noexcept {
    timespec real{};
    if (!SanitizerRealtimeDeadline(Clock, Deadline, real))
        return EINVAL;
    return pthread_rwlock_timedwrlock(Lock, &real);
}

} // extern "C"

#endif
