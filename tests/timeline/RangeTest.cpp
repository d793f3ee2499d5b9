// The range models of the bars and of the timeline, and the viewer's
// arithmetic, without widgets.

#include "core/Globale_Definitionen.h"
#include "timeline/MehrSpurRange.h"
#include "timeline/ScrollZoomBar.h"
#include "timeline/ScrollZoomViewer_Math.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace marlith;

namespace {

// A bar range of a given client size that records its events and pointer
// moves.
struct TRecordingBar {
    // The size is set before the two hooks are attached, so sizing the bar is not recorded. Both
    // hooks capture this, so an object must stay where it was built: in a copy, the copied hooks
    // would still write into the vectors of the first one.
    explicit TRecordingBar(int32_t W = 1000, int32_t H = 20) {
        Bar.SetClientSize(W, H);
        Bar.OnPositionChanged = [this](void*, int64_t f, int64_t t) { Events.push_back({"position", f, t}); };
        Bar.OnMovePointer = [this](int32_t x) { PointerMoves.push_back(x); };
    }
    struct TEvent {
        std::string Name;
        int64_t From, To;
    };
    TScrollZoomBarRange Bar;
    std::vector<TEvent> Events;
    std::vector<int32_t> PointerMoves;
};

// Ctrl is off unless asked for. Release events are built with Left false and drags with Left true,
// the button state that goes with each event.
TScrollZoomMouse MouseAt(TScrollZoomMouse::Kind Kind, int32_t X, int32_t Y, bool Left, bool Ctrl = false) {
    TScrollZoomMouse m;
    m.Type = Kind;
    m.X = X;
    m.Y = Y;
    m.Left = Left;
    m.Ctrl = Ctrl;
    return m;
}

} // namespace

// Each case starts from a fresh bar, whose range is 0..100 with a window of width 100 at position
// 0; values a case does not touch are expected to keep these defaults. The range never becomes
// empty: a minimum of 500 stops at 99, one below the maximum, and takes the position with it while
// the width shrinks to 1.
TEST(ScrollZoomBarRange, LimitsTheWindowAndTheRange) {
    struct TCase {
        const char* Name;
        // A plain function pointer, so the lambdas in the table can capture nothing and work only
        // on the bar passed in.
        void (*Act)(TScrollZoomBarRange&);
        int64_t Min, Max, Position, Bereich;
    };
    const TCase cases[] = {
        {"width 0 becomes 1", [](TScrollZoomBarRange& b) { b.SetBereich(0); }, 0, 100, 0, 1},
        {"width beyond the range", [](TScrollZoomBarRange& b) { b.SetBereich(1000000000000); }, 0, 100, 0, 100},
        {"min beyond max", [](TScrollZoomBarRange& b) { b.SetMin(500); }, 99, 100, 99, 1},
        {"max below min", [](TScrollZoomBarRange& b) { b.SetMax(-5); }, 0, 1, 0, 1},
        {"min beyond the value limit",
         [](TScrollZoomBarRange& b) {
             // The expected limits are INT64_MAX / 1000 on both sides, so the extreme arguments
             // are cut rather than stored. The window stays at 0 with width 100, since it still
             // lies inside the widened range.
             b.SetMax(INT64_MAX);
             b.SetMin(INT64_MIN);
         },
         -9223372036854775, 9223372036854775, 0, 100},
    };
    for (const TCase& c : cases) {
        TScrollZoomBarRange bar;
        bar.SetClientSize(1000, 20);
        c.Act(bar);
        EXPECT_EQ(bar.Min(), c.Min) << c.Name;
        EXPECT_EQ(bar.Max(), c.Max) << c.Name;
        EXPECT_EQ(bar.Position(), c.Position) << c.Name;
        EXPECT_EQ(bar.Bereich(), c.Bereich) << c.Name;
    }
}

// A window of width 10 at 95 would end at 105, past the maximum of 100. Without a hook the
// position stops at 100 - 10 = 90; with OnPositionReachesMAX answering true the range grows
// instead.
TEST(ScrollZoomBarRange, PositionPastTheEndStopsOrGrowsTheRange) {
    TRecordingBar plain;
    plain.Bar.SetBereich(10);
    // Drops whatever setting the width reported, so that the count below covers SetPosition alone.
    plain.Events.clear();
    plain.Bar.SetPosition(95);
    EXPECT_EQ(plain.Bar.Position(), 90);
    ASSERT_EQ(plain.Events.size(), 1u);
    // The stopped move is reported with -1 as its From value, so a listener can't take From as the
    // earlier position here.
    EXPECT_EQ(plain.Events[0].From, -1);
    EXPECT_EQ(plain.Events[0].To, 90);

    TRecordingBar growing;
    growing.Bar.SetBereich(10);
    int64_t asked = 0;
    // The hook gets the end the window needs, 95 + 10 = 105, by reference. Returning true with the
    // value unchanged makes that the new maximum, and the position then fits unlimited.
    growing.Bar.OnPositionReachesMAX = [&](void*, int64_t, int64_t& ToValue) {
        asked = ToValue;
        return true;
    };
    growing.Bar.SetPosition(95);
    EXPECT_EQ(asked, 105);
    EXPECT_EQ(growing.Bar.Max(), 105);
    EXPECT_EQ(growing.Bar.Position(), 95);
}

// One unit of a thousand million on 800 pixels is far less than a pixel, so the thumb is widened
// to 4. At the end of the range the widened thumb must be pushed back to 796..800 instead of
// hanging over the edge; right is exclusive, as the bar's last pixel is 799.
TEST(ScrollZoomBarRange, ThumbIsAtLeastFourPixelsAndStaysInside) {
    TScrollZoomBarRange bar;
    bar.SetClientSize(800, 20);
    bar.SetMax(1000000000);
    bar.SetBereich(1);
    bar.SetPosition(500000000);
    EXPECT_EQ(bar.Balken().right() - bar.Balken().left(), 4);
    bar.SetPosition(bar.Max() - 1);
    EXPECT_EQ(bar.Balken().left(), 796);
    EXPECT_EQ(bar.Balken().right(), 800);
}

TEST(ScrollZoomBarRange, CaptionShowsTheShareOrTheTime) {
    TScrollZoomBarRange bar;
    bar.SetClientSize(400, 20);
    // 25 of the default range of 100 gives the share of 25.0%.
    bar.SetBereich(25);
    EXPECT_EQ(bar.StrBereich(), QStringLiteral("25.0%"));
    // TimeFormat is shared by the whole process, so it is set back at the end of the test;
    // otherwise the tests that run after this one would see milliseconds. The checks in between
    // are EXPECTs, which don't leave the test early, so that last line is reached even when one
    // fails.
    TimeFormat.store(ZeitFormatMS);
    bar.SampleRate = 1000;
    bar.SetBereich(50);
    EXPECT_EQ(bar.StrBereich(), SamplesToZeitFormatStr(50, 1000, ZeitFormatMS, false));
    TimeFormat.store(ZeitFormatHMSHS);
}

// Each conversion relates pixels to the client width, so width 0 needs an answer of its own
// instead of a division by zero.
TEST(ScrollZoomBarRange, ConversionsAtWidthZeroAnswerZero) {
    TScrollZoomBarRange bar;
    bar.SetClientSize(0, 20);
    bar.SetPosition(10);
    EXPECT_EQ(bar.ValueToPixel(50), 0);
    EXPECT_EQ(bar.ValueToBereichsPixel(50), 0);
    EXPECT_EQ(bar.PixelToValue(5), 0);
    EXPECT_EQ(bar.PixelToValue_Bereich(5), 0.0);
    EXPECT_EQ(bar.ScrollRelativePixels(3), 0);
    // A drag on a bar without width changes nothing and does not fail.
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Press, 0, 5, true));
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 30, 5, true));
    EXPECT_EQ(bar.Bereich(), 100);
}

// At 1000 pixels for 10000 units a pixel is 10 units, so every expected position is a pointer x
// times 10. Pressing at x 200 takes hold of the left edge, which changes position and width
// together while the right edge rests.
TEST(ScrollZoomBarRange, LeftEdgeDragIsLimitedPerEventAndSymmetricWithCtrl) {
    TRecordingBar r(1000);
    TScrollZoomBarRange& bar = r.Bar;
    bar.SetMax(10000);
    bar.SetBereich(5000);
    bar.SetPosition(2000); // thumb 200..700
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Press, 200, 5, true));
    ASSERT_EQ(bar.ScrollZoomModus(), Position_absolut);
    // A pointer 200 pixels away in one event is pulled back to 50 (W / 20).
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 400, 5, true));
    // Must be fatal: back() on an empty vector is undefined.
    ASSERT_FALSE(r.PointerMoves.empty());
    EXPECT_EQ(r.PointerMoves.back(), 250);
    EXPECT_EQ(bar.Position(), 2500);
    EXPECT_EQ(bar.Position() + bar.Bereich(), 7000); // the right edge stays
    // With Ctrl the right edge moves by the same amount the other way.
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 220, 5, true, true));
    EXPECT_EQ(bar.Position(), 2200);
    EXPECT_EQ(bar.Position() + bar.Bereich(), 7300);
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Release, 220, 5, false));
    EXPECT_EQ(bar.ScrollZoomModus(), Idle);
}

TEST(ScrollZoomBarRange, WholeRangeAndSmallRelativeScroll) {
    TScrollZoomBarRange bar;
    bar.SetClientSize(1000, 20);
    bar.SetMax(100000);
    // 400 units over 1000 pixels make 0.4 units per pixel, which comes out as 0 whole units.
    bar.SetPositionBereich(300, 400);
    // Less than one unit per bar pixel: nothing moves.
    EXPECT_EQ(bar.ScrollRelativePixels(1), 0);
    EXPECT_EQ(bar.Position(), 300);
    bar.ShowWholeRange();
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Bereich(), 100000);
}

// Setting the start past the stop drags the stop along. The stop's change is reported first, so a
// listener following the reports never has a start of 500 with a stop of 200.
TEST(ScrollZoomBereichBarRange, AreaPushesItsOtherEndAndReportsInOrder) {
    TScrollZoomBereichBarRange bar;
    bar.SetMax(1000);
    bar.SetAreaStop(200);
    bar.SetAreaStart(100);
    // The hooks come after the first area is set, so order holds only what the push causes.
    std::vector<std::string> order;
    bar.OnAreaStartChanged = [&](void*, int64_t f, int64_t t) {
        order.push_back("start " + std::to_string(f) + ">" + std::to_string(t));
    };
    bar.OnAreaStopChanged = [&](void*, int64_t f, int64_t t) {
        order.push_back("stop " + std::to_string(f) + ">" + std::to_string(t));
    };
    bar.SetAreaStart(500);
    EXPECT_EQ(bar.AreaStop(), 500);
    EXPECT_EQ(order, (std::vector<std::string>{"stop 200>500", "start 100>500"}));
    bar.SetAreaStart(5000);
    EXPECT_EQ(bar.AreaStart(), 1000); // limited to the range
}

// Two signals differ here: OnLocatorChanged follows the value, OnInvalidate the pixel. 50000 and
// 50100 both fall on pixel 50, so the second call reports a change without a repaint, and setting
// an equal value does neither.
TEST(ScrollZoomBereichBarRange, LocatorRepaintsOnlyOnANewPixel) {
    TScrollZoomBereichBarRange bar;
    bar.SetClientSize(100, 33);
    EXPECT_EQ(bar.Locator(), -1); // outside every range: not drawn
    bar.SetMax(100000);
    int invalidations = 0;
    int changes = 0;
    bar.OnInvalidate = [&] { ++invalidations; };
    bar.OnLocatorChanged = [&](void*, int64_t, int64_t) { ++changes; };
    bar.SetLocator(50000);
    EXPECT_EQ(invalidations, 1);
    bar.SetLocator(50100); // the same pixel of 1000 units
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(invalidations, 1);
    bar.SetLocator(50100);
    EXPECT_EQ(changes, 2);
}

// The raw step is the units that Distance pixels cover, brought down to a round number. In the
// second row, 1000 units over 100 pixels make 10 a pixel, so 150 pixels cover 1500 units and the
// step is 1000. The time formats round in time and convert back with the sample rate, so 1000 ms
// at 44100 is a step of 44100.
TEST(ScrollZoomBereichBarRange, TickSteps) {
    struct TCase {
        int64_t Bereich;
        int32_t Width, Distance;
        TZeitFormat Format;
        int32_t SampleRate;
        int64_t Step;
    };
    const TCase cases[] = {
        {441000, 1000, 150, ZeitFormatHMSHS, 44100, 44100}, // a = 66150, m = 1500 -> 1000 ms
        {1000, 100, 150, ZeitFormatSamples, 44100, 1000},
        {10, 1000, 150, ZeitFormatSamples, 44100, 1},       // never below 1
        {10, 1000, 150, ZeitFormatHMSHS, 0, 1},             // a rate below 1 counts as 1
        {100000000, 1000, 150, ZeitFormatHMSHS, 10000000, 10000000},
        // Milliseconds too step by whole milliseconds: a = 15000 units, 1.5 ms.
        {100000, 1000, 150, ZeitFormatMS, 10000000, 10000},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TScrollZoomBereichBarRange::TickStep(c.Bereich, c.Width, c.Distance, c.Format, c.SampleRate), c.Step)
            << c.Bereich << " at " << c.Width;
}

TEST(ScrollZoomBereichBarRange, RulerScalesWithThePixelDensity) {
    TScrollZoomBereichBarRange bar(144);
    EXPECT_EQ(bar.Hoehe_ZeitLeiste(), 19);
    // 144 dpi is one and a half times 96, and 225 is 150 x 1.5.
    EXPECT_EQ(bar.ZeitleisteTextDistance(), 225);
}

// A pixel is 10 units, and the window 0..10000 has its right tenth from pixel 900 on. At 550 the
// locator just follows to 5500. At 950 it goes to 9500 and the window moves to 500, which puts the
// locator on pixel 900; the pointer is moved there as well, so it stays on the locator.
TEST(ScrollZoomBereichBarRange, LocatorDragScrollsAtTheRightTenth) {
    TScrollZoomBereichBarRange bar;
    bar.SetClientSize(1000, 33);
    bar.SetMax(100000);
    bar.SetBereich(10000);
    bar.SetPosition(0);
    std::vector<int32_t> moves;
    bar.OnMovePointer = [&](int32_t x) { moves.push_back(x); };
    int dragged = 0;
    bar.OnMausChangedLocator = [&] { ++dragged; };
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Press, 500, 30, true));
    ASSERT_EQ(bar.ScrollZoomModus(), Locator_absolut);
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 550, 30, true));
    EXPECT_EQ(bar.Locator(), 5500);
    EXPECT_EQ(bar.Position(), 0);
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 760, 30, true));
    bar.HandleMouse(MouseAt(TScrollZoomMouse::Move, 950, 30, true));
    EXPECT_EQ(bar.Locator(), 9500);
    EXPECT_EQ(bar.Position(), 500); // the locator keeps a tenth from the edge
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), 900);
    // The press and the three moves together make three calls.
    EXPECT_EQ(dragged, 3);
}

// ---------------------------------------------------------------------------
// The timeline's range

namespace {

// Stands in for the timeline: the range asks it for the scroll mode, which a test may change at
// any time through Mode, and its repaint requests are only counted.
struct TRangeHost : TMehrSpurRangeHost {
    TScrollMode ScrollMode() const override { return Mode; }
    void InvalidateAllTracks() override { ++Invalidations; }
    TScrollMode Mode = smPages;
    int Invalidations = 0;
};

// A window of 1000 units on 1000 pixels, so at the default width a pixel is one unit and positions
// in the tests can be read as pixels. The maximum is set before the width, because a width beyond
// the range is cut to it.
struct TRangeFixture {
    explicit TRangeFixture(int32_t W = 1000) : Range(&Host) {
        Bar.SetClientSize(W, 33);
        Range.SetScrollBar(&Bar);
        Range.SetMaxPosition(100000);
        Range.SetBereich(1000);
        Range.SetPosition(0);
    }
    // The order of these members matters: Range points to Host and Bar, so it is declared last,
    // built after them and destroyed before them.
    TRangeHost Host;
    TScrollZoomBereichBarRange Bar;
    TMehrSpurRange Range;
};

} // namespace

TEST(MehrSpurRange, SettersGoThroughTheBarAndFireTheirEvents) {
    TRangeFixture f;
    std::vector<std::string> events;
    f.Range.OnAreaStartChanged = [&] { events.push_back("area start"); };
    f.Range.OnTempAreaStartChanged = [&] { events.push_back("temp area start"); };
    f.Range.OnPositionChanged = [&] { events.push_back("position"); };
    // Every call fires the area event and then the temporary area event; -1 is limited to 0.
    f.Range.SetAreaStart(300);
    f.Range.SetAreaStart(-1);
    EXPECT_EQ(f.Range.AreaStart(), 0);
    EXPECT_EQ(f.Bar.AreaStart(), 0);
    f.Range.SetPosition(200);
    EXPECT_EQ(f.Bar.Position(), 200);
    EXPECT_EQ(events, (std::vector<std::string>{"area start", "temp area start", "area start", "temp area start",
                                                "position"}));
    f.Range.SetLocator(-5);
    EXPECT_EQ(f.Range.Locator(), 0);
    // Cleared by hand to show that setting the locator to the 0 it already has does not raise the
    // flag, while a real change does.
    f.Range.FNeedsOnLocatorChanged = false;
    f.Range.SetLocator(0);
    EXPECT_FALSE(f.Range.FNeedsOnLocatorChanged);
    f.Range.SetLocator(400);
    EXPECT_TRUE(f.Range.FNeedsOnLocatorChanged);
    int locatorEvents = 0;
    f.Range.OnLocatorChanged = [&] { ++locatorEvents; };
    // A locator change only marks the event as due. FireDeferredLocatorChanged delivers it once
    // and takes the mark away, so the changes to 400 and 450 give one event and the second call
    // gives none.
    f.Range.SetLocator(450);
    f.Range.FireDeferredLocatorChanged();
    f.Range.FireDeferredLocatorChanged();
    EXPECT_EQ(locatorEvents, 1);
    // The bar's own drags arrive through its notifications.
    f.Bar.SetPosition(700);
    EXPECT_EQ(f.Range.Position(), 700);
    EXPECT_TRUE(f.Range.FNeedsPaintScrolltrack);
}

TEST(MehrSpurRange, ScrollFaktorAndZoomToArea) {
    TRangeFixture f;
    // The factor is the share of the window left free on each side of a zoomed area, limited to
    // 0..0.4; at 0.4 a fifth of the window still remains for the area.
    f.Range.SetScrollFaktor(0.7f);
    EXPECT_FLOAT_EQ(f.Range.ScrollFaktor(), 0.4f);
    f.Range.SetScrollFaktor(-1);
    EXPECT_FLOAT_EQ(f.Range.ScrollFaktor(), 0.0f);
    f.Range.SetScrollFaktor(0.1f);
    const int before = f.Host.Invalidations;
    // With a tenth free on both sides, 800 units fill eight tenths of the window: the width is 800
    // / 0.8 = 1000 and the start 10000 - 100 = 9900.
    f.Range.ZoomToPositionBereich(10000, 800);
    EXPECT_EQ(f.Range.Bereich(), 1000);
    EXPECT_EQ(f.Range.Position(), 9900);
    EXPECT_GT(f.Host.Invalidations, before);
}

TEST(MehrSpurRange, PositionToPixelIsLimitedAndSafeAtWidthZero) {
    TRangeFixture f;
    f.Range.SetPosition(50000);
    // The values of the last paint equal the current window here, so both settings of the flag
    // argument count from 50000. Results are limited to ten window widths either way: twenty
    // windows to the right still give 10000, not 20000.
    f.Range.SetLastPaintValues(50000, 1000, 0);
    EXPECT_EQ(f.Range.PositionToPixel(50000 + 10 * 1000, false), 10000);
    EXPECT_EQ(f.Range.PositionToPixel(50000 - 10 * 1000, false), -10000);
    EXPECT_EQ(f.Range.PositionToPixel(50000 + 20 * 1000, true), 10000);
    EXPECT_EQ(f.Range.PositionToPixel(50500, true), 500);
    EXPECT_EQ(f.Range.PixelToPosition(500, true), 50500);

    TRangeFixture narrow(0);
    EXPECT_EQ(narrow.Range.PositionToPixel(500, false), 0);
    EXPECT_EQ(narrow.Range.PixelToPosition(5, false), 0);
}

// With the last paint's values a pixel and the position it shows convert
// into each other exactly, whatever pixel fraction the smooth scroll
// carried; a width not painted yet converts with the window being painted.
TEST(MehrSpurRange, LastPaintConversionsAreEachOthersInverse) {
    struct TCase {
        const char* Name;
        int64_t PaintedPosition, PaintedBereich;
        double Fraction;
        int64_t Bereich;
    };
    // 1000 pixels; a pixel is 7 units wide, so that fractions of it show.
    const TCase cases[] = {
        {"no fraction", 70000, 7000, 0, 7000},
        {"half a pixel", 70000, 7000, 0.5, 7000},
        {"three quarters back", 70000, 7000, -0.75, 7000},
        {"a quarter", 70003, 7000, 0.25, 7000},
        {"a new width still to paint", 70000, 7000, 0.5, 3500},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRangeFixture f;
        f.Range.SetBereich(c.Bereich);
        // Differs from the painted positions on purpose, so a conversion that mixes the current
        // window with the painted one gives a wrong result.
        f.Range.SetPosition(71000);
        f.Range.SetLastPaintValues(c.PaintedPosition, c.PaintedBereich, c.Fraction);
        // The painted values hold only for the width they were painted with. In the last case 7000
        // was painted but 3500 is set, so the expected origin is the current 71000 and the
        // fraction is 0.
        const bool painted = c.PaintedBereich == c.Bereich;
        const double origin = painted ? double(c.PaintedPosition) : double(f.Range.Position());
        const double fraction = painted ? c.Fraction : 0.0;
        for (int32_t x = 0; x < 1000; ++x) {
            const int64_t p = f.Range.PixelToPosition(x, true);
            // Fatal checks, so a wrong conversion stops the test at its first pixel instead of
            // reporting up to a thousand.
            ASSERT_EQ(f.Range.PositionToPixel(p, true), x) << "pixel " << x;
            // Half a unit is allowed because positions are whole numbers. With half a pixel
            // carried, pixel 1 shows 70000 + 0.5 x 7 = 70003.5, and either neighbour will do.
            ASSERT_NEAR(double(p), origin + (x - fraction) * double(c.Bereich) / 1000.0, 0.5) << "pixel " << x;
        }
    }
}

// The margins are a tenth of the window, 100 units. In page mode 950 lies past 900, so the window
// turns until the locator stands a tenth from its left: 950 - 100 = 850. In soft mode the window
// moves by the locator's own step, 20 from 500 to 520, but from 880 to 950 it moves only 50, just
// enough to put the locator back on the right margin.
TEST(MehrSpurRange, LocatorFollowing) {
    struct TCase {
        const char* Name;
        TScrollMode Mode;
        int64_t StartLocator, Locator, Position;
    };
    const TCase cases[] = {
        {"page turns near the right edge", smPages, 0, 950, 850},
        {"page stays inside the margins", smPages, 0, 500, 0},
        {"soft moves with the locator", smSoft, 500, 520, 20},
        {"soft pulls at the right margin", smSoft, 880, 950, 50},
        {"soft does nothing in the first tenth", smSoft, 0, 60, 0},
        {"none never scrolls", smNone, 0, 2000, 0},
    };
    for (const TCase& c : cases) {
        TRangeFixture f;
        f.Host.Mode = c.Mode;
        f.Range.SetLocator(c.StartLocator);
        // Placing the start locator may itself have scrolled, so the window is put back to 0
        // before the move under test.
        f.Range.SetPosition(0);
        f.Range.SetLocator(c.Locator);
        EXPECT_EQ(f.Range.Position(), c.Position) << c.Name;
    }
}

TEST(MehrSpurRange, EqualBarNotificationsDoNothing) {
    TRangeFixture f;
    // Cleared first because building the fixture may have raised it. A notification whose old and
    // new values are equal must leave both the flag and the remembered pixel as they were.
    f.Range.FNeedsPaintScrolltrack = false;
    f.Range.SBC_Position(300, 300);
    f.Range.SBC_Locator(300, 300);
    EXPECT_FALSE(f.Range.FNeedsPaintScrolltrack);
    EXPECT_EQ(f.Range.FSBC_Position_PixelPos, -1);
}

// ---------------------------------------------------------------------------
// Viewer arithmetic and the vertical bar's thumb

TEST(ViewerMath, ConversionsKeepSixtyFourBitsAndTheirLimits) {
    TViewerRange r;
    r.Position = 3000000000; // beyond 2^31
    r.Bereich = 1000;
    r.Min = 0;
    r.Max = 4000000000;
    // 200 pixels for 1000 units make 0.2 pixels a unit, so 500 units are 100 pixels. Three windows
    // away would be 600 or -600; the results are limited to two widths on the right and one on the
    // left.
    EXPECT_EQ(ViewerXPositionToPixel(r.Position + 500, 200, r), 100);
    EXPECT_EQ(ViewerXPositionToPixel(r.Position + 3 * r.Bereich, 200, r), 400);
    EXPECT_EQ(ViewerXPositionToPixel(r.Position - 3 * r.Bereich, 200, r), -200);
    EXPECT_EQ(ViewerXPixelToPosition(100, 200, r), r.Position + 500);
    EXPECT_EQ(ViewerXPixelToPosition(100, 0, r), 0);
    EXPECT_EQ(ViewerXPixelToFaktor(100, 0, r), 0.0);
    EXPECT_EQ(ViewerYPixelToFaktor(10, 0), 0.0);
    // The vertical factor counts from the bottom up: 1 at pixel 0, and 0.75 at a quarter of the
    // height.
    EXPECT_DOUBLE_EQ(ViewerYPixelToFaktor(25, 100), 0.75);
    EXPECT_EQ(ViewerYFaktorToPixel(1.0, 100), 0);
}

TEST(ViewerMath, VerticalThumbFollowsTheWindow) {
    const TVerticalThumb same = CalcVerticalThumb(200, 22, 0, 200, true);
    EXPECT_DOUBLE_EQ(same.Faktor, 1.0);
    EXPECT_EQ(same.Balken.top(), 0);
    EXPECT_EQ(same.Balken.bottom(), 200);
    // The bar shows 200 of the window's 400 pixels, a factor of 0.5. The window's top at -200 puts
    // the thumb's top at 200 x 0.5 = 100, and its height of 400 x 0.5 takes it to the bottom.
    const TVerticalThumb twice = CalcVerticalThumb(200, 22, -200, 400, true);
    EXPECT_DOUBLE_EQ(twice.Faktor, 0.5);
    EXPECT_EQ(twice.Balken.top(), 100);
    EXPECT_EQ(twice.Balken.bottom(), 200);
    // With the last argument false the thumb fills the whole bar, whatever the window's position
    // and height.
    const TVerticalThumb none = CalcVerticalThumb(200, 22, -50, 400, false);
    EXPECT_EQ(none.Balken.top(), 0);
    EXPECT_EQ(none.Balken.bottom(), 200);
    // The top end dragged to the top gives the whole space above the bottom
    // end; the height never exceeds 32767.
    const TVerticalZoomBase base = CalcVerticalZoomBase(200, -200, 400, 0.5);
    // A thumb as tall as the bar means a window as tall as the bar, hence 200.
    EXPECT_EQ(ZoomTopEnd(200, -50, base).Height, 200);
    const TVerticalZoomBase tiny = CalcVerticalZoomBase(200, 0, 200, 1.0);
    // The bottom end dragged up to 0 leaves a thumb of no height, which would call for an endless
    // window; the limit takes the place of that division.
    EXPECT_EQ(ZoomBottomEnd(200, 0, tiny).Height, 32767);
}
