/*
 * Keeps the timeline's window, locator and marked area in step with the area bar and scrolls the
 * view when the locator leaves it. The setters for position, width and area hand their value to
 * the bar, read back what it kept and fire their callback only if the stored value changed. Drags
 * on the bar arrive through the SBC_ handlers, which call those setters in turn, so a setter can
 * be entered again while it is still running. Locator changes only raise a flag, and their
 * callback waits for FireDeferredLocatorChanged. Hit testing and painting convert with either the
 * current window or the last painted one.
 */
#include "timeline/MehrSpurRange.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Containers.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Positions computed in floating point are held within this bound, far inside the int64_t range,
// so that turning them back into integers cannot overflow.
constexpr double PixelPositionLimit = 9223372036854776.0;

// The lowest byte is red, the reverse of Qt's own packed order: 0x00FFFF gives red 255, green 255
// and blue 0, which is yellow.
QColor BgrColor(uint32_t Color) {
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

} // namespace

TMehrSpurRange::TMehrSpurRange(TMehrSpurRangeHost* AHost) : Host(AHost) {}

// The bar's handlers capture this object, so they have to be cleared before it goes. The bar must
// still exist at this point, because they are cleared through the stored pointer.
TMehrSpurRange::~TMehrSpurRange() {
    SetScrollBar(nullptr);
}

// Unhooks the previous bar, then hooks the new one and takes over its values. The fields are
// written directly instead of through the setters, so none of the range's own change callbacks is
// fired from here. Passing the same bar again renews hooks and values; nullptr only detaches and
// leaves the last values in place.
void TMehrSpurRange::SetScrollBar(TScrollZoomBereichBarRange* Bar) {
    if (FScrollBar && FScrollBar != Bar) {
        FScrollBar->OnAreaStartChanged = nullptr;
        FScrollBar->OnAreaStopChanged = nullptr;
        FScrollBar->OnLocatorChanged = nullptr;
        FScrollBar->OnPositionChanged = nullptr;
        FScrollBar->OnBereichChanged = nullptr;
        FScrollBar->OnMinChanged = nullptr;
        FScrollBar->OnMaxChanged = nullptr;
        FScrollBar->OnMausChangedLocator = nullptr;
        FScrollBar->OnOwnPositionToPixelFunction = nullptr;
        FScrollBar->OnOwnPainting = nullptr;
    }
    FScrollBar = Bar;
    if (!Bar)
        return;
    Bar->OnAreaStartChanged = [this](void*, int64_t f, int64_t t) { SBC_Area(f, t); };
    Bar->OnAreaStopChanged = [this](void*, int64_t f, int64_t t) { SBC_Area(f, t); };
    Bar->OnLocatorChanged = [this](void*, int64_t f, int64_t t) { SBC_Locator(f, t); };
    Bar->OnPositionChanged = [this](void*, int64_t f, int64_t t) { SBC_Position(f, t); };
    Bar->OnBereichChanged = [this](void*, int64_t f, int64_t t) { SBC_BereichMinMax(f, t); };
    // Limits and width share one handler, which rereads them all together with the position.
    Bar->OnMinChanged = Bar->OnBereichChanged;
    Bar->OnMaxChanged = Bar->OnBereichChanged;
    Bar->OnMausChangedLocator = OnMausChangedLocator;
    Bar->OnOwnPositionToPixelFunction = [this](int64_t p) { return OwnPositionToPixelFunctionForScrollBar(p); };
    Bar->OnOwnPainting = [this](QPainter& Canvas, const QRect& Clip) { ScrollBarOwnPainting(Canvas, Clip); };
    FMaxPosition = Bar->Max();
    FMinPosition = Bar->Min();
    FBereich = Bar->Bereich();
    FPosition = Bar->Position();
    FAreaStop = Bar->AreaStop();
    FAreaStart = Bar->AreaStart();
    FLocator = Bar->Locator();
    // The last-paint values start at the bar's window, so conversions that ask for them have a
    // base before the first scroll step.
    LastScroll_Position = FPosition;
    Scroll_LastCall_Bereich = FBereich;
    NeedsCalcSamplesPerPixel = true;
    CalcSamplesPerPixel();
}

// ---------------------------------------------------------------------------
// Setters

void TMehrSpurRange::SetMaxPosition(int64_t Value) {
    if (Value == FMaxPosition)
        return;
    // Taken before the bar is called, because its notification can update FMaxPosition through
    // SBC_BereichMinMax; a comparison made only with the field afterwards would miss that change.
    const int64_t old = FMaxPosition;
    if (FScrollBar) {
        FScrollBar->SetMax(Value);
        FMaxPosition = FScrollBar->Max();
    } else {
        FMaxPosition = Value;
    }
    if (FMaxPosition != old)
        InvalidateAllTracks();
}

void TMehrSpurRange::SetMinPosition(int64_t Value) {
    if (Value == FMinPosition)
        return;
    const int64_t old = FMinPosition;
    if (FScrollBar) {
        FScrollBar->SetMin(Value);
        FMinPosition = FScrollBar->Min();
    } else {
        FMinPosition = Value;
    }
    if (FMinPosition != old)
        InvalidateAllTracks();
}

void TMehrSpurRange::SetPosition(int64_t Value) {
    if (Value == FPosition)
        return;
    // Without a bar the value is stored unchecked. With one, a value the bar limits back to the
    // old position ends here without a callback.
    int64_t v = Value;
    if (FScrollBar) {
        FScrollBar->SetPosition(Value);
        v = FScrollBar->Position();
    }
    // The bar's notification may have taken the value already.
    if (v == FPosition)
        return;
    FPosition = v;
    if (OnPositionChanged)
        OnPositionChanged();
}

void TMehrSpurRange::SetBereich(int64_t Value) {
    if (Value == FBereich)
        return;
    // Both flags go up before the bar is asked, so even a width that the bar refuses leads to a
    // repaint and a recalculation of the scale.
    FNeedsPaintScrolltrack = true;
    NeedsCalcSamplesPerPixel = true;
    int64_t v = Value;
    if (FScrollBar) {
        FScrollBar->SetBereich(Value);
        v = FScrollBar->Bereich();
    }
    if (v == FBereich)
        return;
    FBereich = v;
    if (OnBereichChanged)
        OnBereichChanged();
}

void TMehrSpurRange::SetPositionBereich(int64_t APosition, int64_t ABereich) {
    if (FScrollBar)
        FScrollBar->SetPositionBereich(APosition, ABereich);
    else {
        // With a bar, nothing is copied back in this method; the fields follow through the bar's
        // notifications. Without one, the width is set before the position and each fires its own
        // callback.
        SetBereich(ABereich);
        SetPosition(APosition);
    }
}

// Shows the given span with the scroll margin free on both sides. With a factor of 0.1, a span of
// 800 needs 800 / 0.8 = 1000 units, and the window starts 100 units before APosition.
void TMehrSpurRange::ZoomToPositionBereich(int64_t APosition, int64_t ABereich) {
    const double width = std::nearbyint(double(ABereich) / (1.0 - 2.0 * double(FScrollFaktor)));
    // A width that cannot be set becomes 1.
    const int64_t newWidth = std::isfinite(width) && width >= 1 && width < PixelPositionLimit ? int64_t(width) : 1;
    SetBereich(newWidth);
    // The margin is taken from FBereich, not from newWidth, because the bar may have limited the
    // width.
    SetPosition(APosition - RoundEvenClamped(double(FBereich) * double(FScrollFaktor)));
    InvalidateAllTracks();
}

// The upper limit keeps the divisor 1 - 2 * factor in ZoomToPositionBereich at about 0.2 or more;
// a factor of 0.5 would make it zero.
void TMehrSpurRange::SetScrollFaktor(float Value) {
    FScrollFaktor = std::clamp(Value, 0.0f, 0.4f);
}

// Negative values become 0. The guard drops calls that come back in while the bar is being told,
// for example from a position callback fired by the scrolling in SBC_Locator.
void TMehrSpurRange::SetLocator(int64_t Value) {
    if (SetLocatorRekursion)
        return;
    SetLocatorRekursion = true;
    const int64_t v = std::max<int64_t>(0, Value);
    if (v != FLocator) {
        // Must be stored before the bar is called: SBC_Locator runs inside that call and, in
        // smSoft mode, scrolls by the distance from this value.
        FOldLocator = FLocator;
        if (FScrollBar) {
            FScrollBar->SetLocator(v);
            FLocator = FScrollBar->Locator();
        } else {
            FLocator = v;
        }
        FNeedsOnLocatorChanged = true;
    }
    SetLocatorRekursion = false;
}

void TMehrSpurRange::FireDeferredLocatorChanged() {
    if (!FNeedsOnLocatorChanged)
        return;
    // Cleared before the handler runs, so a locator change made by the handler stays pending for
    // the next call. Several changes between two calls result in one callback.
    FNeedsOnLocatorChanged = false;
    if (OnLocatorChanged)
        OnLocatorChanged();
}

void TMehrSpurRange::SetAreaStart(int64_t Value) {
    // Area edges are floored at 0 here; further limits are left to the bar. The temporary handler
    // runs after the regular one.
    const int64_t v = std::max<int64_t>(0, Value);
    if (v == FAreaStart)
        return;
    int64_t n = v;
    if (FScrollBar) {
        FScrollBar->SetAreaStart(v);
        n = FScrollBar->AreaStart();
    }
    // The bar's notification may have taken the value already.
    if (n == FAreaStart)
        return;
    FAreaStart = n;
    if (OnAreaStartChanged)
        OnAreaStartChanged();
    if (OnTempAreaStartChanged)
        OnTempAreaStartChanged();
}

void TMehrSpurRange::SetAreaStop(int64_t Value) {
    const int64_t v = std::max<int64_t>(0, Value);
    if (v == FAreaStop)
        return;
    int64_t n = v;
    if (FScrollBar) {
        FScrollBar->SetAreaStop(v);
        n = FScrollBar->AreaStop();
    }
    if (n == FAreaStop)
        return;
    FAreaStop = n;
    if (OnAreaStopChanged)
        OnAreaStopChanged();
    if (OnTempAreaStopChanged)
        OnTempAreaStopChanged();
}

// The bar holds its own copy of the handler, so assigning the public member directly would not
// reach a bar that is already hooked. The stored copy serves bars installed later.
void TMehrSpurRange::SetOnMausChangedLocator(std::function<void()> Handler) {
    OnMausChangedLocator = std::move(Handler);
    if (FScrollBar)
        FScrollBar->OnMausChangedLocator = OnMausChangedLocator;
}

void TMehrSpurRange::AdjustScrollBar() {
    if (!FScrollBar || !Host)
        return;
    // FMaxPosition is not written here; it follows when the bar reports its new maximum.
    FScrollBar->SetMax(Host->ProjectLength());
    FScrollBar->SampleRate = Host->PositionUnitsPerSecond();
}

// ---------------------------------------------------------------------------
// Bar notifications

void TMehrSpurRange::SBC_BereichMinMax(int64_t /*FromVal*/, int64_t /*ToVal*/) {
    if (!FScrollBar)
        return;
    // Locator window updates are off while the values change one by one. The guard object switches
    // them on again on every way out, and only then asks the host for a single update, so that the
    // host sees the finished state.
    FUpdateLocatorWindow_Enabled = false;
    struct TAfter {
        TMehrSpurRange* R;
        ~TAfter() {
            R->FUpdateLocatorWindow_Enabled = true;
            if (R->Host)
                R->Host->UpdateLocatorWindow(1);
        }
    } after{this};
    SetMinPosition(FScrollBar->Min());
    SetMaxPosition(FScrollBar->Max());
    SetBereich(FScrollBar->Bereich());
    SetPosition(FScrollBar->Position());
    FNeedsPaintScrolltrack = true;
    NeedsCalcSamplesPerPixel = true;
    CalcSamplesPerPixel();
}

void TMehrSpurRange::SBC_Position(int64_t FromVal, int64_t ToVal) {
    if (FromVal == ToVal || !FScrollBar)
        return;
    SetPosition(FScrollBar->Position());
    // The new left edge is expressed in the coordinates of the last paint: with 1000 units on 500
    // pixels, last painted at 0, a move to 100 gives pixel 50.
    FSBC_Position_PixelPos = PositionToPixel(FPosition, true);
    FNeedsPaintScrolltrack = true;
}

void TMehrSpurRange::SBC_Area(int64_t FromVal, int64_t ToVal) {
    if (!FScrollBar)
        return;
    // Both edges are read because start and stop changes share this handler; the one that did not
    // move returns early from its setter.
    SetAreaStart(FScrollBar->AreaStart());
    SetAreaStop(FScrollBar->AreaStop());
    // Only the strip between the old and the new edge changes its look. An edge can move either
    // way, hence the ordering of the two values.
    if (FromVal != ToVal && Host)
        Host->RepaintTracksRange(std::min(FromVal, ToVal), std::max(FromVal, ToVal));
}

void TMehrSpurRange::SBC_Locator(int64_t FromVal, int64_t ToVal) {
    if (FromVal == ToVal || !FScrollBar)
        return;
    // Has to come before FLocator is updated: it keeps the column where the old locator was
    // painted.
    FSBC_Locator_PixelPos = PositionToPixel(FLocator, true);
    FLocator = FScrollBar->Locator();
    FNeedsPaintScrolltrack = true;
    // A mouse edit holds the view still, so that the tracks do not scroll away under the pointer.
    // During playback the view follows again as soon as no button is held.
    if (Host && Host->MouseOperationInProgress() && !(Host->IsPlaying() && !Host->MouseButtonHeld()))
        return;
    const TScrollMode mode = Host ? Host->ScrollMode() : smPages;
    // The margin the locator keeps from the window's edges, 100 units for a width of 1000 and a
    // factor of 0.1.
    const int64_t c = RoundEvenClamped(double(FBereich) * double(FScrollFaktor));
    const int64_t l = FLocator;
    const int64_t p = FPosition;
    const int64_t b = FBereich;
    switch (mode) {
    case smNone:
        break;
    case smPages:
        // Turns the page once the locator enters a margin. With the window at 0..1000 and a margin
        // of 100, a locator at 900 changes nothing, while 901 moves the window to 801 and leaves
        // the locator 100 units from the left.
        if (l < p + c || l > p + b - c)
            SetPosition(l - c);
        break;
    case smSoft:
        // Near the start there is nothing to scroll. Otherwise a locator beyond a margin is
        // brought back to that margin, and one between them moves the window by its own step, so
        // it stays on the same column while the tracks slide past.
        if (l <= c)
            break;
        if (l > p + b - c)
            SetPosition(l + c - b);
        else if (l < p + c)
            SetPosition(l - c);
        else
            SetPosition(p + l - FOldLocator);
        break;
    }
}

// ---------------------------------------------------------------------------
// Conversions

bool TMehrSpurRange::LastPaintValuesApply(bool UseLastPaintValues) const {
    // A new width repaints every track at the current window (the smooth
    // scroll starts over there): until then that window is the one shown.
    return UseLastPaintValues && Scroll_LastCall_Bereich == FBereich;
}

// Returns 0 without a bar or with no width. For 1000 units on 500 pixels from position 2000, pixel
// 50 gives 2100; with last-paint values and a pixel fraction of 0.5 it gives 2099.
int64_t TMehrSpurRange::PixelToPosition(int32_t Pixel, bool UseLastPaintValues) const {
    const int32_t w = FScrollBar ? FScrollBar->ClientWidth() : 0;
    if (w <= 0)
        return 0;
    // The tracks were painted shifted by the scroll's pixel fraction: the
    // inverse of PositionToPixel takes it off again.
    const double v = LastPaintValuesApply(UseLastPaintValues)
                         ? double(LastScroll_Position) + (double(Pixel) - ScrollPixelsExactError) / w * double(FBereich)
                         : double(FPosition) + double(Pixel) / w * double(FBereich);
    return RoundEvenClamped(std::clamp(v, -PixelPositionLimit, PixelPositionLimit));
}

int32_t TMehrSpurRange::PositionToPixel(int64_t Position, bool UseLastPaintValues) const {
    if (FBereich <= 0 || !FScrollBar)
        return 0;
    const int32_t w = FScrollBar->ClientWidth();
    const bool last = LastPaintValuesApply(UseLastPaintValues);
    const double base = last ? double(LastScroll_Position) : double(FPosition);
    // Limits the ratio before it is multiplied by the width, so extreme positions stay in a
    // harmless range.
    const double r = std::clamp((double(Position) - base) / double(FBereich), -32767.0, 32767.0);
    const double pixel = (last ? ScrollPixelsExactError : 0.0) + double(w) * r;
    // Positions far outside the window end at -10000 or 10000, so the result there tells the side
    // but not the distance.
    return int32_t(std::clamp<int64_t>(RoundEvenClamped(pixel), -10000, 10000));
}

void TMehrSpurRange::CalcSamplesPerPixel() {
    if (!NeedsCalcSamplesPerPixel)
        return;
    NeedsCalcSamplesPerPixel = false;
    // A negative width means there are no tracks and the bar's width is used instead. A track
    // width of 0 is taken as it is and sets both factors to 0.
    int32_t w = Host ? Host->FirstTrackClientWidth() : -1;
    if (w < 0)
        w = FScrollBar ? FScrollBar->ClientWidth() : 0;
    if (w <= 0) {
        FSamplesPerPixel = 0;
        FPixelsPerSample = 0;
        return;
    }
    // Samples are position units here: 1000 units on 500 pixels give 2 per pixel and 0.5 pixels
    // per unit. The second factor's divisor is at least 1, so an empty window cannot divide by
    // zero.
    FSamplesPerPixel = float(double(FBereich) / w);
    FPixelsPerSample = float(double(w) / double(std::max<int64_t>(FBereich, 1)));
}

float TMehrSpurRange::GetSamplesPerPixel() {
    CalcSamplesPerPixel();
    return FSamplesPerPixel;
}

float TMehrSpurRange::GetPixelsPerSample() {
    CalcSamplesPerPixel();
    return FPixelsPerSample;
}

// The three values must belong to the same paint. If ABereich differs from the current width,
// LastPaintValuesApply turns them down and the conversions use the current window.
void TMehrSpurRange::SetLastPaintValues(int64_t APosition, int64_t ABereich, double AExactError) {
    LastScroll_Position = APosition;
    Scroll_LastCall_Bereich = ABereich;
    ScrollPixelsExactError = AExactError;
    NeedsCalcSamplesPerPixel = true;
}

// ---------------------------------------------------------------------------
// Selected areas on the bar

void TMehrSpurRange::ScrollBarOwnPainting(QPainter& Canvas, const QRect& Clip) {
    TCommandListmanager* manager = Host ? Host->CommandListManager() : nullptr;
    if (!FScrollBar || !manager)
        return;
    // When access to the commands is not possible now, painting is skipped and the flag records
    // that the marks are still due; the same happens below when the guard is refused.
    if (!manager->AllowCommandsAccess_Mode()) {
        FNeedsUpdateHorizontalScrollZoomBar = true;
        return;
    }
    const int32_t w = FScrollBar->ClientWidth();
    const int64_t barMax = FScrollBar->Max();
    if (w <= 0 || barMax == 0)
        return;
    // One entry per pixel column of the bar, whatever its width.
    FPixelColorArray_Oben.resize(size_t(w), 0);
    FPixelColorArray_Unten.resize(size_t(w), 0);
    const QColor color = BgrColor(Host->SelectedCommandColor());
    const int32_t top = FScrollBar->Top_Overview();
    const int32_t bottom = FScrollBar->ClientHeight() - 1;
    // Clips the span to the bar before writing and reports whether any column was left, so areas
    // outside the bar touch no memory beyond the arrays.
    auto markColumns = [w](std::vector<uint8_t>& Columns, int32_t From, int32_t To) {
        From = std::max(0, From);
        To = std::min(w - 1, To);
        for (int32_t x = From; x <= To; ++x)
            Columns[size_t(x)] = 1;
        return From <= To;
    };
    {
        // The area list is used only while this guard lives, which is why both rows are painted
        // inside the block.
        TCommandListAccessGuard access(manager, false, 0);
        if (!access.Granted()) {
            FNeedsUpdateHorizontalScrollZoomBar = true;
            return;
        }
        TInt64AreasSortedList* areas = manager->SelectedAreasList();
        // The upper row is kept between paints and refilled only on request, so a change of the
        // selection has to be announced through NeedsUpdateHorizontalScrollZoomBar_PrivateData.
        if (FNeedsUpdateHorizontalScrollZoomBar_PrivateData) {
            FNeedsUpdateHorizontalScrollZoomBar_PrivateData = false;
            std::fill(FPixelColorArray_Oben.begin(), FPixelColorArray_Oben.end(), 0);
            for (int32_t i = 0; areas && i < areas->AreaCount(); ++i) {
                const auto area = areas->GetArea(i);
                // Scaled over the whole bar and widened by one column on each side, so a very
                // short area stays visible. With a maximum of 1000 on 500 pixels, an area of
                // 100..200 marks columns 49 to 101.
                const int32_t from = int32_t(RoundEvenClamped(double(area.MinPos) / double(barMax) * w)) - 1;
                const int32_t to = int32_t(RoundEvenClamped(double(area.MaxPos) / double(barMax) * w)) + 1;
                if (markColumns(FPixelColorArray_Oben, from, to)) {
                    FNeedsDrawUpperSelected = true;
                    FNeedsDrawLowerSelected = true;
                }
            }
        }
        Canvas.setPen(color);
        for (int32_t x = std::max(0, Clip.left()); x <= std::min(w - 1, Clip.right()); ++x)
            if (FPixelColorArray_Oben[size_t(x)])
                Canvas.drawLine(x, top, x, top + 2);
        if (FNeedsDrawLowerSelected) {
            // The lower row is not kept: it is refilled at each paint through the bar's own
            // mapping.
            std::fill(FPixelColorArray_Unten.begin(), FPixelColorArray_Unten.end(), 0);
            for (int32_t i = 0; areas && i < areas->AreaCount(); ++i) {
                const auto area = areas->GetArea(i);
                markColumns(FPixelColorArray_Unten, FScrollBar->ValueToBereichsPixel(area.MinPos) - 1,
                            FScrollBar->ValueToBereichsPixel(area.MaxPos) + 1);
            }
            for (int32_t x = 0; x < w; ++x)
                if (FPixelColorArray_Unten[size_t(x)])
                    Canvas.drawPoint(x, bottom);
        }
    }
}

} // namespace marlith
