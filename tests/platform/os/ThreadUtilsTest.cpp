#include "platform/os/ThreadUtils.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

namespace marlith {
namespace {

int PolicyOf(pid_t Tid) { return sched_getscheduler(Tid) & ~SCHED_RESET_ON_FORK; }

// The real-time class goes to the calling thread alone, and only a request
// the system granted reports success.
TEST(ThreadUtils, RealtimeClassForTheCallingThreadOnly)
{
    const int mainBefore = PolicyOf(0);
    bool granted = false;
    int policy = -1, priority = -1;
    std::thread worker([&] {
        granted = os::SetCurrentThreadRealtime(20);
        policy = PolicyOf(0);
        sched_param p{};
        sched_getparam(0, &p);
        priority = p.sched_priority;
    });
    worker.join();
    EXPECT_EQ(granted, policy == SCHED_RR);
    if (granted) {
        EXPECT_GE(priority, 1);
        EXPECT_LE(priority, 20);
    }
    EXPECT_EQ(PolicyOf(0), mainBefore);
}

} // namespace
} // namespace marlith
