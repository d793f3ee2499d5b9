// The wave track's geometry: the volume a click sets, the volume-point
// factors per column, a clip's envelope and handle zones, the vertical drag
// steps and the automatic volume reduction.

#include "audio/WaveTrackGeometry.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace {

// 1 pixel = 1 ms (10,000 positions), pixel 0 at position 0, limited as the
// track limits its pixels.
int32_t Px(int64_t P) {
    return int32_t(std::clamp<int64_t>(P / 10000, -WavePixelLimit, WavePixelLimit));
}
int64_t Pos(int32_t X) { return int64_t(X) * 10000; }

TWaveClipGeometryInput Clip(int64_t StartMs, int64_t LengthMs, int64_t InMs, int64_t OutMs, int32_t L = 1024,
                            int32_t R = 1024, int32_t Height = 100, int32_t Width = 800) {
    TWaveClipGeometryInput in;
    in.Height = Height;
    in.ClientWidth = Width;
    in.Start = StartMs * 10000;
    in.Length = LengthMs * 10000;
    in.FadeIn = InMs * 10000;
    in.FadeOut = OutMs * 10000;
    in.VolumeL = L;
    in.VolumeR = R;
    in.ToPixel = Px;
    in.ToPosition = Pos;
    return in;
}

} // namespace

TEST(WaveTrackGeometryTest, AClickSetsTheVolumeOfItsHeight) {
    struct Case {
        int32_t Y;
        bool Shift;
        int32_t L, R;
        TMehrSpurmodus Mode;
    } const cases[] = {
        {25, false, 512, 512, msmWVMoveLPoints},  {25, true, 512, 1024, msmWVMoveLPoints},
        {75, false, 512, 512, msmWVMoveRPoints},  {75, true, 1024, 512, msmWVMoveRPoints},
        {0, false, 1024, 1024, msmWVMoveLPoints}, {50, false, 0, 0, msmWVMoveRPoints},
        {99, false, 1003, 1003, msmWVMoveRPoints},
    };
    for (const Case& c : cases) {
        const TWaveInsertedVolume v = WaveVolumeForInsertAtY(100, c.Y, c.Shift);
        EXPECT_EQ(v.VolumeL, c.L) << c.Y << " shift " << c.Shift;
        EXPECT_EQ(v.VolumeR, c.R) << c.Y << " shift " << c.Shift;
        EXPECT_EQ(v.Mode, c.Mode) << c.Y;
    }
    EXPECT_EQ(WaveLevelYL(100, 512), 25);
    EXPECT_EQ(WaveLevelYR(100, 512), 75);
    EXPECT_EQ(WaveLevelYL(101, 1024), 0);
}

TEST(WaveTrackGeometryTest, TheFactorTableRampsBetweenPointsAndStaysInsideTheTrack) {
    TWaveVolumeFactorTable t;
    t.Reset(100);
    ASSERT_EQ(t.Columns(), 100);
    EXPECT_EQ(t.At(50), std::make_pair(1.0, 1.0));
    // From (0: 1024, 0) to (10: 0, 1024).
    t.Ramp(0, 1024, 0, 10, 0, 1024, 0, 100);
    EXPECT_DOUBLE_EQ(t.At(0).first, 1.0);
    EXPECT_DOUBLE_EQ(t.At(5).first, 0.5);
    EXPECT_DOUBLE_EQ(t.At(5).second, 0.5);
    EXPECT_DOUBLE_EQ(t.At(9).second, 0.9);
    EXPECT_DOUBLE_EQ(t.At(10).first, 1.0); // the point's own column is the next ramp's
    // A point at or left of its predecessor ramps over one column.
    t.Ramp(30, 0, 0, 30, 512, 512, 0, 100);
    EXPECT_DOUBLE_EQ(t.At(29).first, 0.0);
    // A wide track, points far outside: nothing is written outside the table.
    t.Ramp(-20000, 0, 0, 20000, 1024, 1024, -5, 20000);
    t.Fill(90, 20000, 0.25, 0.75);
    EXPECT_DOUBLE_EQ(t.At(99).second, 0.75);
    EXPECT_EQ(t.At(100), std::make_pair(1.0, 1.0));
    EXPECT_EQ(t.At(-1), std::make_pair(1.0, 1.0));
    // The table follows the track's width, beyond the old fixed 10,000.
    t.Reset(12000);
    t.Fill(11990, 11999, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(t.At(11995).first, 0.5);
}

TEST(WaveTrackGeometryTest, TheEnvelopeFollowsTheFadesAndKeepsTheSlopeOfCutFades) {
    // No fades: two rectangles.
    TWaveClipGeometry g = WaveClipGeometry(Clip(100, 200, 0, 0));
    EXPECT_EQ(g.Mid, 50);
    EXPECT_EQ(g.HL, 50);
    EXPECT_EQ(g.HR, 49);
    const std::array<QPoint, 8> rect{QPoint(100, 50), QPoint(100, 0),  QPoint(300, 0),  QPoint(300, 50),
                                     QPoint(100, 50), QPoint(100, 99), QPoint(300, 99), QPoint(300, 50)};
    EXPECT_EQ(g.Envelope, rect);
    // Fades and half volume left.
    g = WaveClipGeometry(Clip(100, 200, 50, 20, 512, 1024));
    EXPECT_EQ(g.FadeInEndPx, 150);
    EXPECT_EQ(g.FadeOutStartPx, 280);
    EXPECT_EQ(g.Envelope[1], QPoint(150, 25));
    EXPECT_EQ(g.Envelope[0], QPoint(100, 50));
    // A clip that starts far left of the pixel limit: its start corner and
    // the visible part of its fade-in keep the fade's slope.
    g = WaveClipGeometry(Clip(-20000, 60000, 40000, 0));
    EXPECT_EQ(g.StartPx, -WavePixelLimit);
    // At pixel -10,001 the fade is a quarter in: 25 % of 50 pixels.
    EXPECT_EQ(g.Envelope[0].y(), 50 - 12);
    // The fade-in ends at 20,000 ms, right of the track: its level there.
    g = WaveClipGeometry(Clip(0, 60000, 30000, 0));
    EXPECT_EQ(g.FadeInEndPx, WavePixelLimit);
    EXPECT_EQ(g.Envelope[1].y(), 50 - 17);
    // Volume 0 still draws one pixel.
    EXPECT_EQ(WaveClipGeometry(Clip(0, 10, 0, 0, 0, 0)).HL, 1);
}

TEST(WaveTrackGeometryTest, TheHandleTableAnswersInItsOrder) {
    // Clip from 100 to 300 px, fade-in to 150, fade-out from 260, volumes
    // 512 / 512: level lines at 25 and 75, middle 50, height 100.
    const TWaveClipGeometry g = WaveClipGeometry(Clip(100, 200, 50, 40, 512, 512));
    struct Case {
        QPoint Mouse;
        TMehrSpurmodus Mode;
        int32_t Cursor;
        TWaveHandleBase Base;
    } const cases[] = {
        {{104, 97}, msmWRMovePlayFromPosition, 134, TWaveHandleBase::Start},
        {{147, 27}, msmWRMoveFadeIn, 135, TWaveHandleBase::FadeInEnd},
        {{150, 73}, msmWRMoveFadeIn, 135, TWaveHandleBase::FadeInEnd},
        {{263, 25}, msmWRMoveFadeOut, 136, TWaveHandleBase::FadeOutStart},
        {{200, 24}, msmWRMoveVolumeL, 122, TWaveHandleBase::None},
        {{200, 77}, msmWRMoveVolumeR, 122, TWaveHandleBase::None},
        {{296, 51}, msmMoveDauer, 124, TWaveHandleBase::End},
        {{103, 49}, msmMoveStartZeit, 123, TWaveHandleBase::Start},
        {{200, 50}, msmIdle, 0, TWaveHandleBase::None},
        {{200, 40}, msmIdle, 0, TWaveHandleBase::None},
        {{140, 27}, msmIdle, 0, TWaveHandleBase::None}, // inside the fade-in, below the band's reach
    };
    for (const Case& c : cases) {
        const TWaveHandleHit h = WaveClipHandleAt(g, 100, 512, 512, 99, 301, c.Mouse);
        EXPECT_EQ(h.Mode, c.Mode) << c.Mouse.x() << "," << c.Mouse.y();
        EXPECT_EQ(h.Cursor, c.Cursor) << c.Mouse.x() << "," << c.Mouse.y();
        EXPECT_EQ(h.Base, c.Base) << c.Mouse.x() << "," << c.Mouse.y();
    }
    // The play-from row wins over the start row where both apply (a low
    // track whose bottom band reaches the middle).
    const TWaveClipGeometry low = WaveClipGeometry(Clip(100, 200, 0, 0, 1024, 1024, 8));
    EXPECT_EQ(WaveClipHandleAt(low, 8, 1024, 1024, 99, 301, {101, 4}).Row, 1);

    struct Offer {
        bool Selected;
        TScanCommandMode Scan;
        int32_t Width;
        bool Shift;
        bool Offered;
    } const offers[] = {
        {true, ScanAllModi, 16, false, true},      {true, ScanAllModi, 15, false, false},
        {true, ScanAllModi, 15, true, true},       {true, ScanBaseModi, 100, false, false},
        {true, ScanExtendedmodi, 100, false, true}, {false, ScanAllModi, 100, true, false},
    };
    for (const Offer& o : offers)
        EXPECT_EQ(WaveClipHandlesOffered(o.Selected, o.Scan, o.Width, o.Shift), o.Offered) << o.Width << o.Shift;
}

TEST(WaveTrackGeometryTest, AVolumePointIsGrabbedOnItsLevelLines) {
    struct Case {
        QPoint Mouse;
        TMehrSpurmodus Mode;
    } const cases[] = {
        {{50, 25}, msmWVMoveLPoints}, {{53, 27}, msmWVMoveLPoints}, {{54, 25}, msmIdle},
        {{47, 75}, msmWVMoveRPoints}, {{50, 72}, msmIdle},          {{50, 50}, msmIdle},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaveVolumePointModeAt(100, 50, 512, 512, c.Mouse), c.Mode) << c.Mouse.x() << "," << c.Mouse.y();
}

TEST(WaveTrackGeometryTest, VerticalDragsStepFineOrJumpToTheMouse) {
    struct Case {
        bool Fine, Left;
        int32_t LastY, Y, L, R, Delta;
    } const cases[] = {
        {false, true, 25, 0, 512, 512, 512},   // absolute: to the top is 1024
        {false, false, 75, 50, 512, 512, -512}, // absolute: to the middle is 0
        {true, true, 25, 15, 512, 512, 10},     // fine: one step per pixel up
        {true, false, 75, 85, 512, 512, 10},    // fine: one step per pixel down
        {true, true, 25, -75, 1000, 500, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaveVerticalDragDelta(c.Fine, c.Left, 100, c.LastY, c.Y, c.L, c.R), c.Delta) << c.Y;
    EXPECT_EQ(WaveLimitVolumeDelta(100, 1000), 24);
    EXPECT_EQ(WaveLimitVolumeDelta(-600, 500), -500);
}

TEST(WaveTrackGeometryTest, TheAutoFadeDownPointsSurroundTheCommand) {
    const TWaveAutoFadeSettings s{256, -2000, 0, 0, 2000};
    const auto pts =
        WaveAutoFadeDownPoints(100000000, 200000000, s, [](int64_t Ms) { return Ms * 10000; });
    const std::array<std::pair<int64_t, int32_t>, 4> expected{
        {{80000000, 1024}, {100000000, 256}, {200000000, 256}, {220000000, 1024}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].Position, expected[i].first) << i;
        EXPECT_EQ(pts[i].Volume, expected[i].second) << i;
    }
}

TEST(WaveTrackGeometryTest, WaveformColumnsAndSourceRanges) {
    // Full scale up and down at full factors fill the envelope's height.
    TWaveColumnLine l = WaveColumnLine(50, 32767, 32767, 1.0, 1.0, 1.0, 32767 / 50, 32767 / 49);
    EXPECT_EQ(l.Top, 0);
    EXPECT_EQ(l.Bottom, 50 + 49 + 1);
    // Half the fade and a factor of 0.5 on the right.
    l = WaveColumnLine(50, 32767, 32767, 1.0, 0.5, 0.5, 655, 668);
    EXPECT_EQ(l.Top, 50 - 25);
    EXPECT_EQ(l.Bottom, 50 + 12 + 1);
    // Forward: the visible span from the play-from position.
    TWaveSourceRange r = WaveSourceRange(150, 250, 100, 200, 1000, 1.0, 0, 5000);
    EXPECT_EQ(r.S0, 1050);
    EXPECT_EQ(r.S1, 1150);
    // The whole clip at double rate.
    r = WaveSourceRange(50, 400, 100, 200, 1000, 2.0, 0, 5000);
    EXPECT_EQ(r.S0, 1000);
    EXPECT_EQ(r.S1, 1400);
    // Backwards: mirrored inside the media description's range 0..1000.
    r = WaveSourceRange(50, 400, 100, 200, 0, -1.0, 0, 1000);
    EXPECT_EQ(r.S0, 800);
    EXPECT_EQ(r.S1, 1000);
}
