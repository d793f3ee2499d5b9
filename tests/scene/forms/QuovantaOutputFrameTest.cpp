// The output window's frame rules: the sizing rectangle that keeps the
// show's aspect ratio inside the work area, the correction of a window whose
// height does not follow its width, the borderless sizing zones and their
// cursors, and the hiding of the mouse cursor on a clock given by the test.

#include "scene/forms/Form_QuovantaOutput.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marlith {
namespace {

constexpr double Wide = 16.0 / 9.0;
const TOutputFrameMetrics Frame{8, 31}; // a frame with borders and a caption
const QRect WorkArea(0, 0, 1920, 1050);

struct TSizingCase {
    const char* What;
    QRect Start;
    TOutputSizingZone Zone;
    QPoint Cursor;
    QRect Want;
};

TEST(QuovantaOutputFrame, SizingKeepsTheAspectRatioInsideTheWorkArea) {
    // A 16:9 client of 640 x 360 in a window of 648 x 391 at (100, 100).
    const QRect start(100, 100, 648, 391);
    const TSizingCase cases[] = {
        // The right edge 160 px further: the height follows by 90 px.
        {"right edge +160", QRect(100, 100, 808, 391), {false, true, false, false}, QPoint(908, 300),
         QRect(100, 100, 808, 481)},
        // The left edge dragged with the pointer above the centre: the top
        // moves up instead of the bottom down.
        {"left edge, pointer high", QRect(20, 100, 728, 391), {true, false, false, false}, QPoint(20, 120),
         QRect(20, 55, 728, 436)},
        // The bottom edge 90 px lower: the width follows by 160 px.
        {"bottom edge +90", QRect(100, 100, 648, 481), {false, false, false, true}, QPoint(700, 581),
         QRect(100, 100, 808, 481)},
        // Wider than the work area allows: capped by its height, the width
        // follows the cap and the window is shifted back inside.
        {"capped by the work area", QRect(0, 100, 1920, 391), {false, true, false, false}, QPoint(1919, 300),
         QRect(0, 0, 1820, 1050)},
    };
    for (const TSizingCase& c : cases) {
        const QRect got = AspectSizingRect(c.Start, WorkArea, Wide, Frame, c.Zone, c.Cursor);
        EXPECT_EQ(got, c.Want) << c.What << ": got " << got.x() << "," << got.y() << " " << got.width() << "x"
                               << got.height();
        // The client keeps 16:9 to a pixel.
        EXPECT_NEAR(double(got.width() - Frame.BorderWidth) / Wide, got.height() - Frame.BorderHeight, 1.0) << c.What;
    }
    EXPECT_EQ(AspectSizingRect(start, WorkArea, Wide, Frame, {}, QPoint()), start) << "no edge dragged";
}

TEST(QuovantaOutputFrame, NoRatioLeavesTheWindowAsItIs) {
    // A screen without a ratio yet (0) or a broken one must not divide by it.
    const QRect start(100, 100, 808, 391);
    for (const double ratio : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(AspectSizingRect(start, WorkArea, ratio, Frame, {false, true, false, false}, QPoint(908, 300)), start);
        EXPECT_EQ(AspectCorrectedBounds(start, QSize(800, 360), ratio, Frame, WorkArea), start);
    }
}

TEST(QuovantaOutputFrame, TheIdlePassCorrectsAHeightThatDoesNotFollowTheWidth) {
    struct TCase {
        const char* What;
        QRect Bounds;
        QSize Client;
        QRect Want;
    } cases[] = {
        {"a pixel off is kept", QRect(10, 20, 648, 392), QSize(640, 361), QRect(10, 20, 648, 392)},
        {"too low becomes 16:9", QRect(10, 20, 648, 300), QSize(640, 269), QRect(10, 20, 648, 391)},
        {"taller than the work area: its height, the width follows", QRect(0, 0, 2600, 400), QSize(2592, 369),
         QRect(0, 0, 1867, 1050)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AspectCorrectedBounds(c.Bounds, c.Client, Wide, Frame, WorkArea), c.Want) << c.What;
}

TEST(QuovantaOutputFrame, BorderlessSizingZonesAreTenPixelsWide) {
    const QRect window(100, 100, 640, 360);
    struct TCase {
        QPoint At;
        TOutputSizingZone Zone;
        Qt::CursorShape Cursor;
    } cases[] = {
        {{109, 280}, {true, false, false, false}, Qt::SizeHorCursor}, // 9 px from the left edge
        {{110, 280}, {}, Qt::ArrowCursor},                            // 10 px: inside
        {{735, 280}, {false, true, false, false}, Qt::SizeHorCursor},
        {{400, 105}, {false, false, true, false}, Qt::SizeVerCursor},
        {{400, 455}, {false, false, false, true}, Qt::SizeVerCursor},
        {{102, 102}, {true, false, true, false}, Qt::SizeFDiagCursor},
        {{738, 458}, {false, true, false, true}, Qt::SizeFDiagCursor},
        {{102, 458}, {true, false, false, true}, Qt::SizeBDiagCursor},
        {{738, 102}, {false, true, true, false}, Qt::SizeBDiagCursor},
    };
    for (const TCase& c : cases) {
        const TOutputSizingZone z = SizingZoneAt(window, c.At);
        EXPECT_EQ(z, c.Zone) << c.At.x() << "," << c.At.y();
        EXPECT_EQ(SizingCursor(z), c.Cursor) << c.At.x() << "," << c.At.y();
    }
}

TEST(QuovantaOutputFrame, TheCursorHidesAtRestAndComesBackOnAMove) {
    constexpr int64_t Delay = 3000;
    TOutputCursorHiding h;
    const QPoint p(300, 200);
    h.MouseMoved(p, 1000, Delay);
    EXPECT_FALSE(h.Check(3999, Delay, true, true, p)) << "before the delay";
    // Moves of 2 px do not restart the delay.
    h.MouseMoved(p + QPoint(2, -2), 3500, Delay);
    EXPECT_TRUE(h.Check(4001, Delay, true, true, p + QPoint(2, -2))) << "after 3000 ms at rest";
    EXPECT_FALSE(h.Check(4001, Delay, false, true, p)) << "the renderer does not hide the cursor";
    EXPECT_FALSE(h.Check(4001, Delay, true, false, p)) << "not over the output";
    EXPECT_TRUE(h.Check(4100, Delay, true, true, p));
    // A move of 3 px brings it back and restarts the delay.
    EXPECT_FALSE(h.Check(4200, Delay, true, true, p + QPoint(3, 0)));
    EXPECT_FALSE(h.Check(7100, Delay, true, true, p + QPoint(3, 0)));
    EXPECT_TRUE(h.Check(7201, Delay, true, true, p + QPoint(3, 0)));
}

// Shown anew while the pointer rests somewhere the window saw no move to
// (it was resized under the pointer, or the pointer came over another
// window): hidden once the delay has passed, not a second delay later.
TEST(QuovantaOutputFrame, TheCursorShownAnewHidesAfterOneDelayWhereItRests) {
    constexpr int64_t Delay = 3000;
    TOutputCursorHiding h;
    const QPoint seen(300, 200), rest(340, 240);
    h.MouseMoved(seen, 1000, Delay);
    h.Restart(10000, Delay, rest);
    EXPECT_FALSE(h.Check(12999, Delay, true, true, rest));
    EXPECT_TRUE(h.Check(13001, Delay, true, true, rest)) << "at rest for the delay";
    // Moves from the rest point still count from there.
    EXPECT_TRUE(h.Check(13100, Delay, true, true, rest + QPoint(2, 2)));
    EXPECT_FALSE(h.Check(13200, Delay, true, true, rest + QPoint(3, 0)));
}

} // namespace
} // namespace marlith
