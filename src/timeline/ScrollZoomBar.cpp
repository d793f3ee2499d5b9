/*
 * Keeps a visible window (FPosition, FBereich) inside FMin..FMax and turns mouse drags into
 * changes of it. SetPosition and SetBereich are the hub: they clamp, recompute the thumb with
 * CalcBalken, fire their event and push the result to the linked view. The range setters, the drag
 * steps and the ruler's locator drag go through them. HandleMouse first picks a mode from the zone
 * under the pointer, a press latches it, and later messages run that mode relative to BasisXPos.
 * The area bar calls the base handler first and then adds locator dragging, and it derives its
 * ruler ticks from the same window.
 */
#include "timeline/ScrollZoomBar.h"

#include "core/Globale_Definitionen.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// A thousandth of the 64-bit range, so that a value up to this limit can still be multiplied by
// 1000 when samples are converted to milliseconds.
constexpr int64_t BarValueLimit = INT64_MAX / 1000;

// A stored byte above ZeitFormatMS falls back to ZeitFormatHMSHS instead of being cast to a value
// outside the enum.
TZeitFormat GlobalZeitFormat() {
    const uint8_t f = TimeFormat.load();
    return f <= ZeitFormatMS ? TZeitFormat(f) : ZeitFormatHMSHS;
}

// Pulls far coordinates to one bar width left of the bar or two widths from its start, so they
// stay off the bar yet fit a pixel value: with W 100, 5000 becomes 200 and -5000 becomes -100.
int32_t LimitPixel(double Pixel, int32_t W) {
    return int32_t(std::clamp<double>(Pixel, -double(W), 2.0 * W));
}

// Clears a flag on every way out.
struct TFlagGuard {
    explicit TFlagGuard(bool& AFlag) : Flag(AFlag) { Flag = true; }
    // The flag goes to false, not back to an earlier value, which is why HandleMouse tests its
    // flag before it builds a guard.
    ~TFlagGuard() { Flag = false; }
    bool& Flag;
};

} // namespace

// The limits are tested before the cast because converting an out-of-range double to int64_t is
// undefined. NaN gives 0. In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
int64_t RoundEvenClamped(double Value) {
    if (std::isnan(Value))
        return 0;
    if (Value >= 9.2233720368547748e18)
        return INT64_MAX;
    if (Value <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(std::nearbyint(Value));
}

TScrollZoomBarRange::TScrollZoomBarRange() = default;
TScrollZoomBarRange::~TScrollZoomBarRange() = default;

// ---------------------------------------------------------------------------
// Range

void TScrollZoomBarRange::SetMin(int64_t Value) {
    int64_t a = std::clamp(Value, -BarValueLimit, BarValueLimit);
    // Min stays at least one unit below Max, so the span that the conversions divide by cannot
    // become zero here.
    a = std::min(a, FMax - 1);
    if (a == FMin)
        return;
    const int64_t old = FMin;
    // While the flag is up, SetPosition and SetBereich clamp without asking the OnPositionReaches
    // handlers, so a change of one end cannot make them extend the range.
    TFlagGuard guard(FWithin_SetMinOrSetMax);
    FMin = a;
    // Both setters run again to fit the old window into the new range. With 0..100 fully visible,
    // SetMin(20) first moves the position to 20, then cuts the width from 100 to 80.
    SetPosition(FPosition);
    SetBereich(FBereich);
    Repaint();
    UpdateWaveView();
    if (OnMinChanged)
        OnMinChanged(Sender, old, a);
}

void TScrollZoomBarRange::SetMax(int64_t Value) {
    int64_t a = std::clamp(Value, -BarValueLimit, BarValueLimit);
    a = std::max(a, FMin + 1);
    if (a == FMax)
        return;
    const int64_t old = FMax;
    // Same order as in SetMin: flag up, new end stored, window refitted, then the view and the
    // handler are told.
    TFlagGuard guard(FWithin_SetMinOrSetMax);
    FMax = a;
    SetPosition(FPosition);
    SetBereich(FBereich);
    Repaint();
    UpdateWaveView();
    if (OnMaxChanged)
        OnMaxChanged(Sender, old, a);
}

// The upper end is treated first and the lower end second, so FMin wins when the window does not
// fit. OldPosition and FPosition are both set before OnPositionChanged runs, so a handler can read
// either.
void TScrollZoomBarRange::SetPosition(int64_t Value) {
    int64_t a = Value;
    if (a > FMax - FBereich) {
        int64_t requestedEnd = a + FBereich;
        // The handler may alter requestedEnd. With Max 100 and Bereich 40, position 70 requests
        // 110: accepted it stays 70, accepted but lowered to 105 it becomes 65, refused it becomes
        // 60.
        if (!FWithin_SetMinOrSetMax && OnPositionReachesMAX && OnPositionReachesMAX(Sender, FMax, requestedEnd)) {
            FMax = requestedEnd;
            a = std::min(a, FMax - FBereich);
        } else {
            a = FMax - FBereich;
        }
        // The marker lets a clamped value other than -1 pass the equality test below even when it
        // equals the old position, so thumb, event and view are renewed. The event then carries -1
        // as the earlier value.
        FPosition = -1;
    }
    if (a < FMin) {
        // The position itself is passed by reference, so what the handler leaves in it becomes
        // both the new Min and the new position.
        if (!FWithin_SetMinOrSetMax && OnPositionReachesMIN && OnPositionReachesMIN(Sender, FMin, a))
            FMin = a;
        else
            a = FMin;
        FPosition = -1;
    }
    if (a == FPosition)
        return;
    OldPosition = FPosition;
    FPosition = a;
    CalcBalken();
    if (OnPositionChanged)
        OnPositionChanged(Sender, OldPosition, a);
    if (IsPlainBar)
        Repaint();
    // HandleMouse lowers this flag at its start, so after a mouse message it tells whether
    // position or width changed.
    UpdateEventNeeded = true;
    UpdateWaveView();
}

// The width is limited to the whole range, not to what is left after the position; the closing
// SetPosition then shifts the window back. With 0..100, position 60 and no handler, a width of 70
// is kept and the position moves to 30. Values of 0 or less become 1.
void TScrollZoomBarRange::SetBereich(int64_t Value) {
    int64_t a = Value <= 0 ? 1 : Value;
    if (a > FMax - FPosition && !FWithin_SetMinOrSetMax && OnPositionReachesMAX) {
        int64_t requestedEnd = FPosition + a;
        if (OnPositionReachesMAX(Sender, FMax, requestedEnd)) {
            FMax = requestedEnd;
            // Max has moved, so the thumb and the percentage are stale even if the width stays the
            // same; the marker gets past the equality test below.
            FBereich = -1;
        }
    }
    a = std::min(a, FMax - FMin);
    if (a == FBereich)
        return;
    // Remembers which time format the caption is built with, for the comparison in
    // CheckCaptionFormat.
    mGlobalZeitFormat = GlobalZeitFormat();
    OldBereich = FBereich;
    FBereich = a;
    BuildCaption();
    CalcBalken();
    if (OnBereichChanged)
        OnBereichChanged(Sender, OldBereich, FBereich);
    Repaint();
    UpdateEventNeeded = true;
    UpdateWaveView();
    SetPosition(FPosition);
}

void TScrollZoomBarRange::SetPositionBereich(int64_t NewPosition, int64_t NewBereich) {
    // The width goes first because SetPosition clamps against it. From 0..100 fully visible to
    // position 50, width 20: the other order would clamp 50 to 0 while the width is still 100.
    SetBereich(NewBereich);
    SetPosition(NewPosition);
}

void TScrollZoomBarRange::ShowWholeRange() {
    SetPosition(FMin);
    SetBereich(FMax);
}

// ---------------------------------------------------------------------------
// Geometry and conversions

void TScrollZoomBarRange::SetClientSize(int32_t Width, int32_t Height) {
    FWidth = std::max(0, Width);
    FHeight = std::max(0, Height);
    CalcBalken();
}

// Must run after each change of range, window, size or strip heights, since drawing, hit tests and
// drag steps read FBalken. It asks for no repaint itself.
void TScrollZoomBarRange::CalcBalken() {
    const int32_t w = FWidth;
    const double span = double(FMax) - double(FMin);
    FBalken.setTop(0);
    FBalken.setBottom(FHeight - FHoehe_Overview - FHoehe_ZeitLeiste - 1);
    FPositionPixelFaktor = span > 0 ? (double(FPosition) - double(FMin)) / span : 0;
    int32_t left = int32_t(RoundEvenClamped(w * FPositionPixelFaktor));
    int32_t right =
        int32_t(RoundEvenClamped(span > 0 ? (double(FPosition) + double(FBereich) - double(FMin)) / span * w : 0));
    // Keeps the thumb at least 4 pixels wide, and inside the right end. With w 100 and 0..1000,
    // position 990 and width 10 give 99..100; that grows to 99..103, passes the end and becomes
    // 96..100.
    if (right - left <= 3) {
        right = left + 4;
        if (w < left + 4) {
            right = w;
            left = w - 4;
        }
    }
    // QRect's right is inclusive; the thumb keeps the exclusive value.
    FBalken.setLeft(left);
    FBalken.setRight(right);
}

// Maps onto the whole range, as the thumb does: with 0..100 on 200 pixels, 25 lies at 50.
// ValueToBereichsPixel maps onto the visible window instead.
int32_t TScrollZoomBarRange::ValueToPixel(int64_t Value) const {
    if (FBereich < 1 || FWidth <= 0)
        return 0;
    double r = (double(Value) - double(FMin)) / (double(FMax) - double(FMin));
    r = std::clamp(r, -2147483647.0, 2147483647.0);
    return LimitPixel(double(RoundEvenClamped(FWidth * r)), FWidth);
}

// With position 20, width 40 and 200 pixels, 30 lies at 50. Values before the window give 0 and
// values after it give the full bar width.
int32_t TScrollZoomBarRange::ValueToBereichsPixel(int64_t Value) const {
    if (FBereich <= 0 || Value < FPosition || FWidth <= 0)
        return 0;
    if (Value > FPosition + FBereich)
        return FWidth;
    return LimitPixel(double(RoundEvenClamped(double(FWidth) * (double(Value) - double(FPosition)) / double(FBereich))),
                      FWidth);
}

// Pixels outside the bar are not clamped and give values beyond Min or Max; SetPosition limits
// them afterwards.
int64_t TScrollZoomBarRange::PixelToValue(int32_t Pixel) const {
    if (FWidth <= 0)
        return 0;
    return RoundEvenClamped(double(FMin) + (double(FMax) - double(FMin)) * Pixel / FWidth);
}

// Gives a distance, not a position, and leaves it unrounded: 10 of 200 pixels with Bereich 50 are
// 2.5 units.
double TScrollZoomBarRange::PixelToValue_Bereich(int32_t Pixel) const {
    if (FWidth <= 0)
        return 0;
    return double(FBereich) * Pixel / FWidth;
}

// ---------------------------------------------------------------------------
// Caption

void TScrollZoomBarRange::BuildCaption() {
    if (SampleRate != 0)
        FStrBereich = SamplesToZeitFormatStr(FBereich, SampleRate, GlobalZeitFormat(), false);
    else
        FStrBereich = QString::asprintf("%3.1f%%", double(FBereich) / (double(FMax) - double(FMin)) * 100.0);
    FXLengthStrBereich = (TextWidth ? TextWidth(FStrBereich) : 0) + 10;
}

void TScrollZoomBarRange::CheckCaptionFormat() {
    if (mGlobalZeitFormat != GlobalZeitFormat()) {
        BuildCaption();
        mGlobalZeitFormat = GlobalZeitFormat();
    }
}

int32_t TScrollZoomBarRange::CaptionX() const {
    const int32_t l = FBalken.left();
    const int32_t r = FBalken.right();
    const int32_t c = FXLengthStrBereich;
    // The 5 is half of the padding. For a thumb at 20..120 and a length of 60 the text starts at
    // 45, is 50 wide and so is centred on 70.
    if (c < r - l)
        return l + (r - l) / 2 - c / 2 + 5;
    if (r < FWidth - c)
        return r + 10;
    // Left of the thumb, but never cut by the bar's left end.
    return std::max(0, l - c);
}

// ---------------------------------------------------------------------------
// Linked view

void TScrollZoomBarRange::SetWaveViewControl(TWaveViewLink* Value) {
    if (!Value) {
        FWaveViewControl = nullptr;
    } else if (Value != FWaveViewControl) {
        // Stored before the call, so that setters the view runs on the bar while attaching already
        // find the link.
        FWaveViewControl = Value;
        Value->ScrollZoomBarAttached();
    }
    Repaint();
}

void TScrollZoomBarRange::UpdateWaveView() {
    if (Aktualisiere_WaveView && FWaveViewControl)
        FWaveViewControl->ScrollZoomBarChanged();
}

// ---------------------------------------------------------------------------
// Mouse

void TScrollZoomBarRange::SetHint(TScrollZoomCursor Cursor, const char* Hint) {
    FCursor = Cursor;
    FHint = QString::fromLatin1(Hint);
}

void TScrollZoomBarRange::MoveMouseToX(int32_t Px) {
    // The drag base moves even when no handler is installed, so the next distance counts from the
    // requested place.
    BasisXPos = Px;
    if (OnMovePointer)
        OnMovePointer(Px);
}

// Without a latched button a message picks zone, cursor, hint and, with a button held, the mode.
// Once a press is latched, messages go to the drag part below.
void TScrollZoomBarRange::HandleMouse(const TScrollZoomMouse& Mouse) {
    UpdateEventNeeded = false;
    // Moving the pointer from inside a drag step can deliver another mouse message before this one
    // is done; the recursion flag drops it.
    if (!Active || MouseMoveRekursion)
        return;
    TFlagGuard guard(MouseMoveRekursion);
    const int32_t w = FWidth;
    int32_t x = Mouse.X;
    const int32_t y = Mouse.Y;
    // Tests the held buttons rather than the message type, so a drag also ends when no release
    // arrived. The same message then goes on to the hover zones.
    if (!Mouse.Left && !Mouse.Right) {
        if (OnCapture)
            OnCapture(false);
        FButtonDown = false;
        FScrollZoomModus = Idle;
    }
    if (!FButtonDown) {
        int32_t l = FBalken.left();
        int32_t r = FBalken.right();
        // Widens a narrow thumb for the hit test alone: 50..54 gives a growth of 3 and is tested
        // as 47..57, while FBalken stays as drawn.
        if (r - l < 10) {
            const int32_t grow = std::max(1, (l - r + 10) / 2);
            l -= grow;
            r += grow;
        }
        // With the whole range visible the thumb fills the bar; pulling both edges in by 2 leaves
        // some pixels inside the bar where each edge can be grabbed.
        l = std::max(l, 2);
        r = std::min(r, w - 2);
        static constexpr const char* ScrollHint = "Scroll...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)";
        if (y > FHeight - FHoehe_ZeitLeiste) {
            if (Mouse.Left) {
                FScrollZoomModus = Locator_absolut;
                SetHint(TScrollZoomCursor::SizeHorizontal, "Moving locator...");
            } else {
                SetHint(TScrollZoomCursor::Default, "Move locator...");
            }
        } else if (x < l - 5 || x > r + 5) {
            if (Mouse.Left) {
                FScrollZoomModus = Scrollen_absolut;
                SetHint(TScrollZoomCursor::SizeHorizontal, "Scrolling absolute...");
                // Centres the window on the clicked value: on 100 pixels for 0..1000 with Bereich
                // 200, a click at 50 gives position 400 and the window 400..600.
                SetPosition(PixelToValue(x) - FBereich / 2);
            } else if (Mouse.Right) {
                FScrollZoomModus = Scrollen_relativ;
                SetHint(TScrollZoomCursor::SizeHorizontal, "Scrolling relative...");
                MausPosInScrollBar = (FBalken.right() - FBalken.left()) / 2;
                // x is replaced as well as the pointer, because BasisXPos and XPixelPosOld are
                // taken from it below; otherwise the first drag step would measure the jump onto
                // the thumb.
                x = FBalken.left() + MausPosInScrollBar;
                MoveMouseToX(x);
            } else {
                SetHint(TScrollZoomCursor::SizeHorizontal, ScrollHint);
            }
        } else if (x < l + 3) {
            if (Mouse.Left) {
                FScrollZoomModus = Position_absolut;
                SetHint(TScrollZoomCursor::SplitHorizontal, "Zooming position absolute...");
            } else if (Mouse.Right) {
                FScrollZoomModus = Position_relativ;
                SetHint(TScrollZoomCursor::SplitHorizontal, "Zooming position relative...");
            } else {
                SetHint(TScrollZoomCursor::SplitHorizontal,
                        "Zoom position...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)");
            }
        } else if (x > r - 3) {
            if (Mouse.Left) {
                FScrollZoomModus = Bereich_absolut;
                SetHint(TScrollZoomCursor::SplitHorizontal, "Zooming area absolute...");
            } else if (Mouse.Right) {
                FScrollZoomModus = Bereich_relativ;
                SetHint(TScrollZoomCursor::SplitHorizontal, "Zooming area relative...");
            } else {
                SetHint(TScrollZoomCursor::SplitHorizontal,
                        "Zoom area...\r\n  (Left: absolut mode)\r\n  (Right: relative mode)");
            }
        } else {
            if (Mouse.Left) {
                FScrollZoomModus = Scrollen_absolut;
                SetHint(TScrollZoomCursor::SizeHorizontal, "Scrolling position relative...");
                MausPosInScrollBar = x - FBalken.left();
            } else if (Mouse.Right) {
                FScrollZoomModus = Scrollen_relativ;
                SetHint(TScrollZoomCursor::SizeHorizontal, "Scrolling relative...");
                MausPosInScrollBar = x - FBalken.left();
            } else {
                SetHint(TScrollZoomCursor::SizeHorizontal, ScrollHint);
            }
        }
        // A press alone latches the drag. A mode set by a move with a button already held is
        // chosen again at the next message.
        if (Mouse.Type == TScrollZoomMouse::Press && (Mouse.Left || Mouse.Right)) {
            if (OnCapture)
                OnCapture(true);
            FButtonDown = true;
            BasisXPos = x;
            XPixelPosOld = x;
        }
        return;
    }

    // Dragging.
    const bool absoluteEdge = FScrollZoomModus == Position_absolut || FScrollZoomModus == Bereich_absolut;
    // Limits how far one message can drag: with w 400, 20 pixels for the absolute edge modes and
    // 100 for the others. A jump from 100 to 180 on an edge counts as 120, and the pointer is
    // pulled back there.
    const int32_t s = absoluteEdge ? w / 20 : w / 4;
    const int32_t p = std::clamp(x, XPixelPosOld - s, XPixelPosOld + s);
    // Must be computed before MoveMouseToX, which overwrites BasisXPos.
    const int32_t d = p - BasisXPos;
    if (p != x)
        MoveMouseToX(p);
    const int32_t fifth = w / 5;
    // At least one unit, so a window narrower than the bar has pixels can still be dragged:
    // Bereich 50 on 200 pixels would otherwise round to 0.
    const int64_t unitsPerPixel = w > 0 ? std::max<int64_t>(1, RoundEvenClamped(double(FBereich) / w)) : 1;
    switch (FScrollZoomModus) {
    case Position_absolut:
        // Below a fifth of the bar one pixel changes the window too coarsely in proportion, so the
        // drag goes on in the relative mode, whose step follows the visible width.
        if (ValueToPixel(FBereich) - d < fifth) {
            FScrollZoomModus = Position_relativ;
            BasisXPos = p;
        } else {
            const int64_t oldPosition = FPosition;
            SetLeftEdgeToPixel(p);
            // Ctrl moves the opposite edge inwards or outwards by the same amount. Window 20..60
            // with its left edge dragged to 30 has width 30; 30 + 20 - 30 makes it 20, so 30..50
            // keeps the centre 40.
            if (Mouse.Ctrl)
                SetBereich(FBereich + oldPosition - FPosition);
            Repaint(true);
        }
        break;
    case Position_relativ: {
        // The left edge stops one unit before the end, so the width passed on stays at least 1.
        const int64_t g = std::min(FPosition + d * unitsPerPixel, FPosition + FBereich - 1);
        BasisXPos = p;
        if (g != FPosition) {
            const int64_t oldPosition = FPosition;
            const int64_t oldEnd = FPosition + FBereich;
            // The width shrinks before the position rises. For a window 60..100 at Max 100, moving
            // the position to 70 first would run past the end and be clamped or extend the range.
            SetBereich(oldEnd - g);
            SetPosition(g);
            if (Mouse.Ctrl)
                SetBereich(FBereich + oldPosition - g);
            Repaint(true);
            // The pointer returns to the edge after each step, so the drag is not stopped by the
            // end of the bar or the screen.
            MoveMouseToX(FBalken.left() - 2);
        }
        // Without the right button the drag began in the absolute mode and returns to it once the
        // thumb is wide enough; a right-button drag stays relative.
        if (!Mouse.Right && ValueToPixel(FBereich) > fifth)
            FScrollZoomModus = Position_absolut;
        break;
    }
    case Bereich_absolut:
        if (d + ValueToPixel(FBereich) < fifth) {
            FScrollZoomModus = Bereich_relativ;
            BasisXPos = p;
        } else {
            const int64_t oldBereich = FBereich;
            SetRightEdgeToPixel(p, 0);
            // The mirrored form for the right edge: 20..60 dragged to 70 gives delta 10, then
            // position 10 and width 60, so 10..70.
            if (Mouse.Ctrl) {
                const int64_t delta = FBereich - oldBereich;
                SetPosition(FPosition - delta);
                SetBereich(FBereich + delta);
            }
            Repaint(true);
        }
        break;
    case Bereich_relativ: {
        BasisXPos = p;
        const int64_t e = d * unitsPerPixel;
        if (e != 0) {
            SetBereich(FBereich + e);
            if (Mouse.Ctrl) {
                const int64_t oldPosition = FPosition;
                const int64_t widened = FBereich;
                SetPosition(FPosition - e);
                // Computed from the position really reached, so the end stays put when SetPosition
                // clamps. Position 5, width 40 and e 10 give 5..55; -5 is clamped to 0, and the
                // width becomes 55.
                SetBereich(oldPosition + widened - FPosition);
            }
            Repaint(true);
            MoveMouseToX(FBalken.right() + 2);
        }
        if (!Mouse.Right && ValueToPixel(FBereich) > fifth)
            FScrollZoomModus = Bereich_absolut;
        break;
    }
    case Scrollen_relativ: {
        const int32_t moved = ScrollRelativePixels(d);
        Repaint(true);
        // When nothing moved, BasisXPos is left alone, so small movements add up until they amount
        // to a step.
        if (moved != 0)
            MoveMouseToX(FBalken.left() + MausPosInScrollBar);
        break;
    }
    case Scrollen_absolut: {
        const int32_t moved = ScrollAbsolutePixels(d);
        Repaint(true);
        // The pointer is left free in this mode, so the base follows it instead, again after a
        // real movement.
        if (moved != 0)
            BasisXPos = p;
        break;
    }
    case Idle:
    // The locator itself is moved by the area bar's HandleMouse after this method returns.
    case Locator_absolut:
        break;
    }
    XPixelPosOld = p;
}

// Moves the left edge and keeps the window's end, leaving at least one unit of width.
void TScrollZoomBarRange::SetLeftEdgeToPixel(int32_t Px) {
    if (FWidth <= 0)
        return;
    const int32_t px = std::clamp(Px, 0, std::max(0, FBalken.right()));
    // An edge already on that pixel keeps its exact value instead of snapping to the pixel grid:
    // 123 of 0..1000 on 100 pixels is drawn at 12 and would otherwise become 120.
    if (px == FBalken.left())
        return;
    const int64_t c = std::min(RoundEvenClamped(double(FMin) + (double(FMax) - double(FMin)) * px / FWidth),
                               FPosition + FBereich - 1);
    if (c != FPosition) {
        SetBereich(FBereich + FPosition - c);
        SetPosition(c);
    }
}

void TScrollZoomBarRange::SetRightEdgeToPixel(int32_t Px, int64_t MinBereich) {
    if (FWidth <= 0)
        return;
    // The lower bound is capped at FWidth because std::clamp requires it not to exceed the upper
    // one.
    const int32_t px = std::clamp(Px, std::min(FBalken.left(), FWidth), FWidth);
    if (px == FBalken.right())
        return;
    const int64_t b = std::max(
        RoundEvenClamped(double(FMin) + (double(FMax) - double(FMin)) * px / FWidth) - FPosition, MinBereich);
    if (b != FBereich)
        SetBereich(b);
}

void TScrollZoomBarRange::SetThumbLeftToPixel(int32_t Px) {
    if (FWidth <= 0 || Px == FBalken.left())
        return;
    const int64_t v = RoundEvenClamped(double(FMin) + (double(FMax) - double(FMin)) * Px / FWidth);
    if (v != FPosition)
        SetPosition(v);
}

// With a view, bar pixels are scaled by range over visible width: at 0..1000 with Bereich 100, 3
// bar pixels become 30 view pixels. Without one the thumb is shifted, and D is returned if the
// position changed.
int32_t TScrollZoomBarRange::ScrollAbsolutePixels(int32_t D) {
    if (D == 0)
        return 0;
    if (FWaveViewControl)
        return FWaveViewControl->ScrollAbsolute(
            int32_t(RoundEvenClamped(double(D) * (double(FMax) - double(FMin)) / double(std::max<int64_t>(FBereich, 1)))));
    const int64_t before = FPosition;
    SetThumbLeftToPixel(FBalken.left() + D);
    return FPosition != before ? D : 0;
}

int32_t TScrollZoomBarRange::ScrollRelativePixels(int32_t D) {
    if (FWaveViewControl)
        return FWaveViewControl->ScrollRelative(D);
    if (FWidth <= 0)
        return 0;
    // Here a pixel counts as a share of the visible window, not of the range. With Bereich 50 on
    // 200 pixels, 1 pixel is 0.25 units and does nothing, while 3 pixels round to 1.
    const int64_t u = RoundEvenClamped(double(D) * double(FBereich) / FWidth);
    if (u == 0)
        return 0;
    SetPosition(FPosition + u);
    return D;
}

// ---------------------------------------------------------------------------
// Area bar

TScrollZoomBereichBarRange::TScrollZoomBereichBarRange(int32_t PixelsPerInch) {
    IsPlainBar = false;
    FPixelsPerInch = PixelsPerInch > 0 ? PixelsPerInch : 96;
    FHeight = 33;
    FWidth = 100;
    SetHoehen(2, FPixelsPerInch * 13 / 96);
    FHoehe_ZeitLeiste_SET = 13;
    FZeitleisteTextDistance = FPixelsPerInch * 150 / 96;
    // Set before BuildCaption, which chooses between time and percentage by it.
    SampleRate = 44100;
    BuildCaption();
    CalcBalken();
}

int32_t TScrollZoomBereichBarRange::Top_Overview() const {
    return std::max(1, FHeight) - FHoehe_Overview - FHoehe_ZeitLeiste;
}

int32_t TScrollZoomBereichBarRange::Top_ZeitLeiste() const {
    return std::max(1, FHeight) - FHoehe_ZeitLeiste;
}

void TScrollZoomBereichBarRange::SetHoehe_Overview(int32_t Value) {
    SetHoehen(std::clamp(Value, 0, std::max(0, FHeight - 8)), FHoehe_ZeitLeiste);
    CalcBalken();
    Repaint();
}

void TScrollZoomBereichBarRange::SetHoehe_ZeitLeiste(int32_t Value) {
    // The unscaled height is kept, so each change of density scales from it and rounding does not
    // build up: 13 at 120 pixels per inch gives 16.
    FHoehe_ZeitLeiste_SET = std::clamp(Value, 0, std::max(0, FHeight - 8));
    SetHoehen(FHoehe_Overview, FPixelsPerInch * FHoehe_ZeitLeiste_SET / 96);
    CalcBalken();
    Repaint();
}

void TScrollZoomBereichBarRange::ScaleForDpi(int32_t NewPPI) {
    if (NewPPI <= 0)
        return;
    FPixelsPerInch = NewPPI;
    SetHoehen(FHoehe_Overview, NewPPI * FHoehe_ZeitLeiste_SET / 96);
    FZeitleisteTextDistance = NewPPI * 150 / 96;
    CalcBalken();
}

void TScrollZoomBereichBarRange::SetAreaStart(int64_t Value) {
    const int64_t a = std::clamp(Value, FMin, FMax);
    if (a == FAreaStart)
        return;
    const int64_t old = FAreaStart;
    // Stored before the stop is dragged along, so a stop handler already sees a consistent area.
    // For 10..20, a start of 30 sets the stop to 30, and the nested call finds nothing left to
    // correct.
    FAreaStart = a;
    if (FAreaStop < a)
        SetAreaStop(a);
    Repaint();
    UpdateWaveView();
    if (OnAreaStartChanged)
        OnAreaStartChanged(Sender, old, a);
}

void TScrollZoomBereichBarRange::SetAreaStop(int64_t Value) {
    const int64_t a = std::clamp(Value, FMin, FMax);
    if (a == FAreaStop)
        return;
    const int64_t old = FAreaStop;
    FAreaStop = a;
    if (a < FAreaStart)
        SetAreaStart(a);
    Repaint();
    UpdateWaveView();
    if (OnAreaStopChanged)
        OnAreaStopChanged(Sender, old, a);
}

void TScrollZoomBereichBarRange::SetLocator(int64_t Value) {
    const int64_t v = std::clamp(Value, FMin, FMax);
    if (v == FLocator)
        return;
    const int64_t old = FLocator;
    FLocator = v;
    const int32_t px = ValueToPixel(v);
    // Repaint and view update happen when the locator reaches another pixel; OnLocatorChanged
    // below fires for each change of value.
    if (px != FLocatorPixelPos) {
        FLocatorPixelPos = px;
        if (OnInvalidate)
            OnInvalidate();
        UpdateWaveView();
    }
    if (OnLocatorChanged)
        OnLocatorChanged(Sender, old, v);
}

int32_t TScrollZoomBereichBarRange::PositionToPixel(int64_t Position) const {
    if (OnOwnPositionToPixelFunction)
        return OnOwnPositionToPixelFunction(Position);
    if (FBereich <= 0)
        return 0;
    // Positions left of the window give negative pixels; the clamp keeps far ones within int32_t
    // before the cast.
    return int32_t(std::clamp<int64_t>(
        RoundEvenClamped((double(Position) - double(FPosition)) / double(FBereich) * FWidth), INT32_MIN, INT32_MAX));
}

double TScrollZoomBereichBarRange::RulerOrigin() const {
    // A view scrolled by a fraction of a sample supplies its exact origin, so the ticks move along
    // with its contents instead of jumping by whole samples.
    double exact = 0;
    if (FWaveViewControl && FWaveViewControl->ExactFirstVisibleSample(exact))
        return exact;
    return double(FPosition);
}

// Converts the label distance to units and keeps the leading digit. For 441000 samples on 1000
// pixels, distance 150 and rate 44100 this is 66150 units, or 1500 ms, cut to 1000 ms: a step of
// 44100. In the other formats 66150 becomes 60000. The result is at least 1, since RulerLabels
// divides by it.
int64_t TScrollZoomBereichBarRange::TickStep(int64_t Bereich, int32_t Width, int32_t TextDistance,
                                             TZeitFormat Format, int32_t SampleRate) {
    const int32_t w = std::max(1, Width);
    const int64_t span = std::min<int64_t>(Bereich, BarValueLimit);
    const double units = std::clamp(double(TextDistance) / w * double(span), -9223372036854776.0, 9223372036854776.0);
    const int64_t a = int64_t(units); // truncated
    auto leadingDigitOnly = [](int64_t v) {
        if (v <= 0)
            return v;
        int64_t scale = 1;
        while (v / scale >= 10)
            scale *= 10;
        return (v / scale) * scale;
    };
    // Labels in milliseconds (both clock formats) step by whole
    // milliseconds: a finer step would repeat a label.
    if (Format == ZeitFormatHMSHS || Format == ZeitFormatMS) {
        const int64_t rate = std::max<int32_t>(1, SampleRate);
        const int64_t m = leadingDigitOnly(a * 1000 / rate);
        return std::max<int64_t>({m * rate / 1000, rate / 1000, 1});
    }
    return std::max<int64_t>(leadingDigitOnly(a), 1);
}

// Raises the leading digit by one: 44100 at rate 44100 is 1000 ms, then 2000 ms, so 88200. A
// leading 9 carries over, 9000 to 10000. The result exceeds Step by at least 1, so the caller's
// loop moves on.
int64_t TScrollZoomBereichBarRange::CoarserTickStep(int64_t Step, TZeitFormat Format, int32_t SampleRate) {
    auto nextLeadingDigit = [](int64_t v) {
        if (v <= 0)
            return int64_t(1);
        int64_t scale = 1;
        while (v / scale >= 10)
            scale *= 10;
        if (scale > BarValueLimit / 10)
            return BarValueLimit;
        return (v / scale + 1) * scale;
    };
    if (Format == ZeitFormatHMSHS || Format == ZeitFormatMS) {
        const int64_t rate = std::max<int32_t>(1, SampleRate);
        const int64_t ms = std::max<int64_t>(1, Step * 1000 / rate);
        const int64_t next = nextLeadingDigit(ms);
        // The comparison divides instead of multiplying, so next * rate is not formed when it
        // would exceed the limit.
        const int64_t b = next > BarValueLimit / rate ? BarValueLimit : next * rate / 1000;
        return std::max(b, Step + 1);
    }
    return std::max(nextLeadingDigit(Step), Step + 1);
}

int32_t TScrollZoomBereichBarRange::RulerPixel(int64_t Position) const {
    if (OnOwnPositionToPixelFunction)
        return OnOwnPositionToPixelFunction(Position);
    const double w = std::max(1, FWidth);
    // Halved limits leave room to add the text offset to the pixel without overflow.
    return int32_t(std::clamp<int64_t>(
        RoundEvenClamped((double(Position) - RulerOrigin()) / double(std::max<int64_t>(1, FBereich)) * w),
        INT32_MIN / 2, INT32_MAX / 2));
}

std::vector<TRulerLabel> TScrollZoomBereichBarRange::RulerLabels(
    TZeitFormat Format, const std::function<int32_t(const QString&)>& LabelWidth, int32_t TextTop,
    int32_t TextHeight) const {
    std::vector<TRulerLabel> labels;
    const int32_t w = std::max(1, FWidth);
    const int64_t bereich = std::max<int64_t>(1, FBereich);
    const int64_t end = FPosition + bereich;
    auto text = [&](int64_t t) { return SamplesToZeitFormatStr(t, SampleRate, Format, false); };
    auto measure = [&](int64_t t) { return LabelWidth ? LabelWidth(text(t)) : 0; };
    // The widest label of the window is one of its ends (the texts grow
    // with the time, the sign adds a character before zero).
    const int32_t widest = std::max({measure(FPosition), measure(end), measure(std::max<int64_t>(0, FPosition))});
    const int32_t needed = RulerTextOffset + widest + RulerLabelGap;
    int64_t step = TickStep(bereich, w, FZeitleisteTextDistance, Format, SampleRate);
    // With 1000 pixels for 441000 samples, a step of 44100 is 100 pixels; a 95 pixel label needs
    // 106, so the step becomes 88200, or 200 pixels. The count of 64 bounds the loop.
    for (int i = 0; i < 64 && double(step) / double(bereich) * w < needed && step < BarValueLimit; ++i)
        step = CoarserTickStep(step, Format, SampleRate);
    // Ticks sit on multiples of the step, so they keep their values while the window scrolls.
    // Position 100000 with step 44100 starts at 88200, left of the window; for a negative position
    // the remainder is negative and the start lies at or after it.
    const int64_t t0 = FPosition - FPosition % step;
    for (int64_t t = t0; t < end; t += step) {
        TRulerLabel l;
        l.Position = t;
        l.TickX = RulerPixel(t);
        if (l.TickX > w)
            break;
        l.Text = text(t);
        const QRect r(l.TickX + RulerTextOffset, TextTop, LabelWidth ? LabelWidth(l.Text) : 0, TextHeight);
        // A step of whole milliseconds in samples (44.1 per millisecond)
        // can round two ticks to one text: the second is left out.
        const bool repeated = !labels.empty() && labels.back().Text == l.Text;
        if (r.left() >= 0 && r.left() + r.width() <= w && !repeated)
            l.TextRect = r;
        labels.push_back(std::move(l));
        if (t > end - step)
            break; // the next tick would overflow past the end
    }
    return labels;
}

void TScrollZoomBereichBarRange::SetWaveViewControl(TWaveViewLink* Value) {
    TScrollZoomBarRange::SetWaveViewControl(Value);
    if (Value && Value->IsWaveEditView()) {
        // The fields are written directly, so taking over the view's marks fires no change events
        // and sends nothing back to the view.
        FAreaStop = Value->MarkedSampleStop();
        FAreaStart = Value->MarkedSampleStart();
        FLocator = Value->LocatorSample();
        Repaint();
    }
}

void TScrollZoomBereichBarRange::UpdateWaveView() {
    // The range goes to the view before the marks; a view that is not a wave edit view receives
    // the range alone.
    TScrollZoomBarRange::UpdateWaveView();
    if (Aktualisiere_WaveView && FWaveViewControl && FWaveViewControl->IsWaveEditView())
        FWaveViewControl->SetMarksFromBar(int32_t(FLocator), int32_t(FAreaStart), int32_t(FAreaStop));
}

void TScrollZoomBereichBarRange::HandleMouse(const TScrollZoomMouse& Mouse) {
    // The base call comes first because it sets or ends the mode and FButtonDown, which the test
    // below reads.
    TScrollZoomBarRange::HandleMouse(Mouse);
    // The locator follows from the first move after the press.
    if (Mouse.Type != TScrollZoomMouse::Move || !FButtonDown || !Mouse.Left || ScrollZoomModus() != Locator_absolut ||
        FWidth <= 0)
        return;
    const int32_t w = FWidth;
    const int64_t p0 = FPosition;
    // The pointer is read against the visible window, although the thumb above the ruler is laid
    // out over the whole range.
    SetLocator(RoundEvenClamped(double(FPosition) + double(Mouse.X) / w * double(FBereich)));
    const double a = double(FBereich) / 10.0;
    // Scrolls so the locator keeps a tenth of the window as margin. At position 1000 with Bereich
    // 500 the free zone is 1050..1450; a locator at 1480 moves the position to 1030.
    if (double(FPosition) + a > double(FLocator)) {
        SetPosition(RoundEvenClamped(double(FLocator) - a));
        if (FPosition != p0)
            MoveMouseToX(w / 10);
    } else if (double(FLocator) > double(FPosition) + (double(FBereich) - a)) {
        SetPosition(RoundEvenClamped(double(FLocator) - (double(FBereich) - a)));
        // The pointer follows to the margin if the window really moved; at the end of the range it
        // stays free, so the locator can reach the last values.
        if (FPosition != p0)
            MoveMouseToX(w - w / 10);
    }
    if (OnMausChangedLocator)
        OnMausChangedLocator();
}

} // namespace marlith
