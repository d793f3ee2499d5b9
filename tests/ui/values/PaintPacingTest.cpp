// The pace of a window's repaints: one a screen refresh, a repaint asked for
// sooner waiting until the refresh is due, and a repaint that must not wait.

#include "ui/PaintPacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marlith;

namespace {

TEST(TPaintPacingTest, TheIntervalIsTheRefreshRoundedDownAndSixtyHertzWhereTheScreenSaysNothingUsable) {
    const struct {
        double Rate;
        int64_t Interval;
    } cases[] = {{60.0, 16}, {59.94, 16}, {50.0, 20}, {144.0, 6}, {240.0, 4}, {24.0, 41},
                 {0.0, 16},  {-1.0, 16},  {1000.0, 16}, {std::numeric_limits<double>::quiet_NaN(), 16}};
    for (const auto& c : cases)
        EXPECT_EQ(TPaintPacing::IntervalForRefreshRate(c.Rate), c.Interval) << c.Rate;
}

TEST(TPaintPacingTest, ARepaintSoonerThanTheIntervalWaitsForTheRestOfIt) {
    TPaintPacing pace(16);
    int64_t delay = -1;
    // The first repaint never waits.
    EXPECT_TRUE(pace.Due(1000, delay));
    EXPECT_EQ(delay, 0);
    pace.Painted(1000);
    EXPECT_FALSE(pace.Due(1000, delay));
    EXPECT_EQ(delay, 16);
    EXPECT_FALSE(pace.Due(1011, delay));
    EXPECT_EQ(delay, 5);
    EXPECT_TRUE(pace.Due(1016, delay));
    EXPECT_EQ(delay, 0);
}

TEST(TPaintPacingTest, ImmediatePaintsAreDueAtOnceAndPaintWhatWaitsOnceWhenTheFirstIsMade) {
    TPaintPacing pace(16);
    pace.Painted(1000);
    int waiting = 0;
    TImmediatePaints::SetPaintWaiting([&] { ++waiting; });
    int64_t delay = -1;
    {
        TImmediatePaints now;
        EXPECT_EQ(waiting, 1);
        EXPECT_TRUE(pace.Due(1001, delay));
        EXPECT_EQ(delay, 0);
        // Nested: what waited is painted already.
        TImmediatePaints again;
        EXPECT_EQ(waiting, 1);
        EXPECT_TRUE(TImmediatePaints::Active());
    }
    EXPECT_FALSE(TImmediatePaints::Active());
    EXPECT_FALSE(pace.Due(1001, delay));
    TImmediatePaints::SetPaintWaiting(nullptr);
    {
        TImmediatePaints now;
    }
    EXPECT_EQ(waiting, 1);
}

} // namespace
