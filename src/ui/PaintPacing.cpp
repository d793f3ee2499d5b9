#include "ui/PaintPacing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace marlith {

namespace {
// Widgets live on the main thread only, so only the main thread counts.
int ImmediatePaintsHeld = 0;
std::function<void()>& PaintWaiting() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

int64_t TPaintPacing::IntervalForRefreshRate(double RefreshRate) {
    if (!(RefreshRate >= 24.0 && RefreshRate <= 240.0))
        RefreshRate = 60.0;
    // Rounded down, so that a repaint is never held past the next refresh.
    return std::max<int64_t>(1, int64_t(std::floor(1000.0 / RefreshRate)));
}

bool TPaintPacing::Due(int64_t Now, int64_t& DelayMS) const {
    DelayMS = 0;
    if (TImmediatePaints::Active())
        return true;
    const int64_t next = FLastPaint + FIntervalMS;
    if (Now >= next)
        return true;
    DelayMS = next - Now;
    return false;
}

TImmediatePaints::TImmediatePaints() {
    if (++ImmediatePaintsHeld == 1 && PaintWaiting())
        PaintWaiting()();
}
TImmediatePaints::~TImmediatePaints() { --ImmediatePaintsHeld; }
bool TImmediatePaints::Active() { return ImmediatePaintsHeld > 0; }
void TImmediatePaints::SetPaintWaiting(std::function<void()> Hook) { PaintWaiting() = std::move(Hook); }

} // namespace marlith
