/*
 * Converts between x pixels, 64-bit positions and factors of the whole range, and between y pixels
 * and factors, then works out the vertical thumb and the zoom a dragged thumb end gives. Nothing
 * is stored between calls. CalcVerticalThumb yields the Faktor that CalcVerticalZoomBase takes,
 * and that base feeds ZoomTopEnd or ZoomBottomEnd.
 */
#include "timeline/ScrollZoomViewer_Math.h"

#include "timeline/ScrollZoomBar.h"

#include <algorithm>
#include <cmath>

namespace marlith {

int64_t ViewerXPixelToPosition(int32_t APixel, int32_t W, const TViewerRange& R) {
    if (W <= 0)
        return 0;
    return RoundEvenClamped(double(R.Position) + double(APixel) / W * double(R.Bereich));
}

double ViewerXPixelToFaktor(int32_t APixel, int32_t W, const TViewerRange& R) {
    const double span = double(R.Max) - double(R.Min);
    if (W <= 0 || span == 0)
        return 0;
    return (double(R.Position) + double(APixel) / W * double(R.Bereich)) / span;
}

int32_t ViewerXPositionToPixel(int64_t APosition, int32_t W, const TViewerRange& R) {
    if (R.Bereich == 0)
        return 0;
    // The ratio is limited before it is multiplied by W, so a far position cannot overflow the
    // 32-bit result. With Position 0, Bereich 100 and W 200, position 50 gives 100 and position
    // 1000 stops at 400.
    const double r = std::clamp((double(APosition) - double(R.Position)) / double(R.Bereich), -1.0, 2.0);
    return int32_t(RoundEvenClamped(r * W));
}

int32_t ViewerXFaktorToPixel(double AFaktor, int32_t W, const TViewerRange& R) {
    return ViewerXPositionToPixel(RoundEvenClamped(AFaktor * (double(R.Max) - double(R.Min))), W, R);
}

int32_t ViewerYFaktorToPixel(double AFaktor, int32_t H) {
    // The y axis is flipped: with H 100, factor 0.25 lands on pixel 75.
    return int32_t(RoundEvenClamped(H - AFaktor * H));
}

double ViewerYPixelToFaktor(int32_t APixel, int32_t H) {
    if (H == 0)
        return 0;
    return double(H - APixel) / H;
}

TVerticalThumb CalcVerticalThumb(int32_t H, int32_t W, int32_t T, int32_t WindowH, bool HasWindow) {
    TVerticalThumb t;
    t.Balken.setLeft(0);
    t.Balken.setRight(W);
    if (!HasWindow) {
        t.Faktor = 1;
        t.Balken.setTop(0);
        t.Balken.setBottom(H);
        return t;
    }
    const int32_t h = std::max(1, WindowH);
    // H 200, WindowH 600 and T -150 give 0.3333, so the thumb runs from 50 to 117.
    t.Faktor = std::nearbyint(double(H) / h * 10000.0) / 10000.0;
    t.Balken.setTop(std::max<int32_t>(0, int32_t(RoundEvenClamped(-double(T) * t.Faktor))));
    t.Balken.setBottom(std::min<int32_t>(H, int32_t(RoundEvenClamped((double(H) - T) * t.Faktor))));
    return t;
}

TVerticalZoomBase CalcVerticalZoomBase(int32_t H, int32_t T, int32_t WindowH, double Faktor) {
    const double h = std::max(1, WindowH);
    TVerticalZoomBase b;
    b.cTop = -double(T) / h;
    b.cBottom = (double(H) - T) / h;
    b.fTop = -double(T) * Faktor;
    b.fBottom = (double(H) - T) * Faktor;
    return b;
}

namespace {
int32_t ZoomHeightFor(int32_t H, double L) {
    return int32_t(RoundEvenClamped(std::min(double(H) / L * H, 32767.0)));
}
} // namespace

TVerticalZoomResult ZoomTopEnd(int32_t H, int32_t Y, const TVerticalZoomBase& Base) {
    // A Y above the bar counts as 0, and the floor of 1 keeps the later division valid.
    double l = std::min(Base.fBottom - Y, Base.fBottom);
    l = std::max(l, 1.0);
    TVerticalZoomResult r;
    r.Height = std::clamp(ZoomHeightFor(H, l), 1, 32767);
    // Solves Top + Height * cBottom = H, so the window fraction at the view's bottom stays put.
    r.Top = std::min<int32_t>(0, int32_t(RoundEvenClamped(H - double(r.Height) * Base.cBottom)));
    return r;
}

TVerticalZoomResult ZoomBottomEnd(int32_t H, int32_t Y, const TVerticalZoomBase& Base) {
    double l = std::max(Y - Base.fTop, 1.0);
    l = std::min(l, double(H) - Base.fTop);
    l = std::max(l, 1.0);
    TVerticalZoomResult r;
    r.Height = std::clamp(ZoomHeightFor(H, l), 1, 32767);
    r.Top = std::min<int32_t>(0, int32_t(RoundEvenClamped(-double(r.Height) * Base.cTop)));
    return r;
}

} // namespace marlith
