#pragma once

// The arithmetic of the scroll/zoom viewer's data panel (x pixels to
// positions of the area bar's range, y pixels to factors 0..1) and of the
// vertical window bar (its scale, thumb and end-zone zoom). Sizes of 0 answer
// 0 instead of dividing by them.

#include <QRect>
#include <cstdint>

namespace marlith {

// The visible window of the viewer's area bar.
struct TViewerRange {
    int64_t Position = 0;
    int64_t Bereich = 1;
    int64_t Min = 0;
    int64_t Max = 1;
};

int64_t ViewerXPixelToPosition(int32_t APixel, int32_t W, const TViewerRange& R);
double ViewerXPixelToFaktor(int32_t APixel, int32_t W, const TViewerRange& R);
// Positions keep their 64 bits; the result lies in -W..2W.
int32_t ViewerXPositionToPixel(int64_t APosition, int32_t W, const TViewerRange& R);
int32_t ViewerXFaktorToPixel(double AFaktor, int32_t W, const TViewerRange& R);
int32_t ViewerYFaktorToPixel(double AFaktor, int32_t H);
double ViewerYPixelToFaktor(int32_t APixel, int32_t H);

// The vertical bar: H its client height, W its width, T the window's top
// (never positive), WindowH the window's height (below 1 taken as 1).
struct TVerticalThumb {
    double Faktor = 1; // bar pixels per window pixel, four decimals
    QRect Balken;      // left, top, right, bottom as values (right/bottom exclusive)
};
TVerticalThumb CalcVerticalThumb(int32_t H, int32_t W, int32_t T, int32_t WindowH, bool HasWindow);
// The window fractions at the top and bottom of the view and the unrounded
// thumb ends.
struct TVerticalZoomBase {
    double cTop = 0, cBottom = 0, fTop = 0, fBottom = 0;
};
TVerticalZoomBase CalcVerticalZoomBase(int32_t H, int32_t T, int32_t WindowH, double Faktor);
// The new window height and top for an end dragged to Y.
struct TVerticalZoomResult {
    int32_t Height = 1;
    int32_t Top = 0;
};
TVerticalZoomResult ZoomTopEnd(int32_t H, int32_t Y, const TVerticalZoomBase& Base);
TVerticalZoomResult ZoomBottomEnd(int32_t H, int32_t Y, const TVerticalZoomBase& Base);

} // namespace marlith
