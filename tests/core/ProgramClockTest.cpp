#include "core/HighPerformanceTimer.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

std::atomic<int64_t> FakeNanoseconds{0};
int64_t FakeCounter() { return FakeNanoseconds.load(); }

class ProgramClock : public ::testing::Test {
protected:
    void SetUp() override {
        FakeNanoseconds = 5'000'000'000; // the counter does not start at 0
        SetCounterSourceForTesting(&FakeCounter);
    }
    void TearDown() override { SetCounterSourceForTesting(nullptr); }
    static void AdvanceMS(int64_t ms) { FakeNanoseconds += ms * 1'000'000; }
};

} // namespace

TEST_F(ProgramClock, RateChangesNeverJump) {
    EnsureProgramClock();
    EXPECT_EQ(ProgramClockMS(), 0);
    AdvanceMS(10'000);
    EXPECT_EQ(ProgramClockMS(), 10'000);
    // The fine form is the same clock in 100-ns units.
    EXPECT_EQ(ProgramClockFine(), 10'000 * 10'000LL);

    SetMasterClockSpeedRate(2.0);
    EXPECT_EQ(ProgramClockMS(), 10'000);
    EXPECT_EQ(ProgramClockFine(), 10'000 * 10'000LL);
    AdvanceMS(1'000);
    EXPECT_EQ(ProgramClockMS(), 12'000);
    EXPECT_EQ(ProgramClockFine(), 12'000 * 10'000LL);

    SetMasterClockSpeedRate(1.0);
    EXPECT_EQ(ProgramClockMS(), 12'000);
    AdvanceMS(500);
    EXPECT_EQ(ProgramClockMS(), 12'500);
    EXPECT_EQ(ProgramTickCount(), 12'500);
    EXPECT_EQ(ProgramClockFine(), 12'500 * 10'000LL);

    // The unscaled forms ignore the rate: 11.5 s of real time.
    EXPECT_EQ(ProgramClockMicroseconds(), 11'500'000);
    EXPECT_EQ(ProgramClock100ns(), 115'000'000);
    // Between two milliseconds the fine clock moves on: 0.3 ms later.
    FakeNanoseconds += 300'000;
    EXPECT_EQ(ProgramClockMS(), 12'500);
    EXPECT_EQ(ProgramClockFine(), 12'500 * 10'000LL + 3'000);

    // A difference within single precision changes nothing.
    SetMasterClockSpeedRate(1.0 + 1e-8);
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0);
}

TEST_F(ProgramClock, StopwatchTexts) {
    THighPerformanceTimer sw(true);
    struct Case {
        int64_t ElapsedUs;
        int Digits;
        const char* Expected;
    } cases[] = {
        {12'345, 1, "12.3"}, {123, 3, "000.123"}, {123, 1, "0.1"}, {123, 0, "0."}, {5'000'000, 2, "5000.00"},
    };
    const int64_t start = FakeNanoseconds.load();
    for (const Case& c : cases) {
        FakeNanoseconds = start + c.ElapsedUs * 1000;
        EXPECT_EQ(sw.ElapsedStrMillisecondsPlus(0, c.Digits), QString::fromLatin1(c.Expected)) << c.ElapsedUs;
    }
    FakeNanoseconds = start + (86'400'000LL + 3'723'004) * 1'000'000;
    EXPECT_EQ(sw.ElapsedStrMilliseconds(), QStringLiteral("1 days, 01:02:03.4"));
}

TEST_F(ProgramClock, NoOverflowAfterLongUptime) {
    THighPerformanceTimer sw(true);
    // 200 days of nanosecond ticks: ticks * 10^9 is far beyond 64 bits.
    const int64_t days200 = 200LL * 86'400'000'000'000LL;
    FakeNanoseconds += days200;
    EXPECT_EQ(sw.ElapsedNanoseconds(), days200);
    EXPECT_EQ(sw.ElapsedMilliseconds(), days200 / 1'000'000);
    EXPECT_EQ(sw.ElapsedMillisecondsPlus1(), days200 / 100'000);
}

TEST(RefTime, ConversionsTruncateTowardZero) {
    struct Case {
        int64_t RefTime, MS;
    } cases[] = {{-15'000, -1}, {19'999, 1}, {0, 0}, {10'000, 1}, {-9'999, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RefTimeToMS(c.RefTime), c.MS) << c.RefTime;
    EXPECT_EQ(MSToRefTime(-3), -30'000);
}
