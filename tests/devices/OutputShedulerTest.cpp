// The output scheduler against a play position the test moves: the events
// on their grid, the buffer ring, the statistics and the status changes.

#include "devices/Output_Sheduler.h"
#include "support/TestEnv.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace marlith::test {

namespace schedtest {

// Waits (bounded) until Done holds.
template <class F> bool WaitUntil(F Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::ScaledTimeOutMS(5000));
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace schedtest
using namespace schedtest;

class OutputShedulerTest : public ::testing::Test {
protected:
    std::atomic<int64_t> Position{1000};
    TOutputSheduler Sheduler{[this] { return Position.load(); }};
    std::mutex Lock;
    std::vector<std::pair<int32_t, int32_t>> Outputs, Updates;
};

TEST_F(OutputShedulerTest, PeriodAndRingSizeKeepTheirLimits) {
    struct Case {
        int32_t Set, Period, Buffers;
    };
    for (const Case c : {Case{5, 10, 5}, Case{1, 10, 2}, Case{500, 500, 200}, Case{50, 50, 50}}) {
        Sheduler.SetPeriodMS(c.Set);
        Sheduler.SetNumBuffers(c.Set);
        EXPECT_EQ(Sheduler.PeriodMS(), c.Period) << c.Set;
        EXPECT_EQ(Sheduler.NumBuffers(), c.Buffers) << c.Set;
    }
}

TEST_F(OutputShedulerTest, PreparingFillsEveryBufferOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    Sheduler.SetUpdateProc([&](int32_t E, int32_t B) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        Updates.emplace_back(E, B);
    });
    EXPECT_TRUE(Sheduler.SetStatus(msPaused));
    EXPECT_EQ(Sheduler.Status(), msPaused);
    ASSERT_EQ(Updates.size(), 20u);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(Updates[size_t(i)], std::make_pair(i, i));
    EXPECT_EQ(Sheduler.MinPreparedBuffers(), 20);
    EXPECT_EQ(Sheduler.PreparedBuffers(), 0);
}

TEST_F(OutputShedulerTest, EventsFollowTheGridAndCountTheMissingBuffers) {
    Sheduler.SetOutputEvent([&](int32_t E, int32_t B) {
        std::lock_guard g(Lock);
        Outputs.emplace_back(E, B);
    });
    std::atomic<int> prepared{0};
    Sheduler.SetUpdateProc([&](int32_t, int32_t) { ++prepared; });
    // Starting from stopped prepares first.
    ASSERT_TRUE(Sheduler.SetStatus(msPlaying));
    // The first event may be out (and its buffer refilled) already.
    ASSERT_GE(prepared.load(), 20);
    ASSERT_TRUE(WaitUntil([&] { return Sheduler.EventNr() == 1; }));
    EXPECT_EQ(Sheduler.PreparedBuffers(), -1);
    EXPECT_EQ(Sheduler.Errors(), 1);
    // A jump forward: the events due meanwhile fire back to back, one per
    // pass, until the grid (1000 + n * 50) catches up; none fires early.
    Position = 1000 + 21 * 50 + 10;
    ASSERT_TRUE(WaitUntil([&] { return Sheduler.EventNr() == 22; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Sheduler.EventNr(), 22);
    EXPECT_EQ(Sheduler.PreparedBuffers(), -22);
    EXPECT_EQ(Sheduler.Errors(), 22);
    EXPECT_EQ(Sheduler.MinPreparedBuffers(), -22);
    ASSERT_TRUE(WaitUntil([&] { return prepared.load() == 20 + 22; }));
    {
        std::lock_guard g(Lock);
        ASSERT_EQ(Outputs.size(), 22u);
        for (int32_t i = 0; i < 22; ++i)
            EXPECT_EQ(Outputs[size_t(i)], std::make_pair(i, i % 20));
    }
    // The second event, due at 1050, came at the jump.
    EXPECT_EQ(Sheduler.MaxOutputDelay(), 20 * 50 + 10);
    EXPECT_TRUE(Sheduler.SetStatus(msStopped));
    EXPECT_EQ(Sheduler.QueuedPreparationRequests(), 0u);
    // Prepared again: the statistics start over.
    ASSERT_TRUE(Sheduler.SetStatus(msPaused));
    EXPECT_EQ(Sheduler.EventNr(), 0);
    EXPECT_EQ(Sheduler.Errors(), 0);
    EXPECT_EQ(Sheduler.MaxOutputDelay(), 0);
}

TEST_F(OutputShedulerTest, StoppingFromStoppedDoesNothingAndAPlayingShedulerEndsOnDestruction) {
    EXPECT_TRUE(Sheduler.SetStatus(msStopped));
    EXPECT_EQ(Sheduler.Status(), msStopped);
    auto playing = std::make_unique<TOutputSheduler>([] { return int64_t(0); });
    ASSERT_TRUE(playing->SetStatus(msPlaying));
    // Both threads end on their own waits; the destruction returns.
    playing.reset();
}

} // namespace marlith::test
