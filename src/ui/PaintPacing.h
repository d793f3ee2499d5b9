#pragma once

#include <cstdint>
#include <functional>

namespace marlith {

// Keeps a window's repaints to the pace of the screen's refresh. The main
// window's idle pass runs several hundred times a second while the show
// plays, and each pass may change what a widget shows (the locator readout
// changes with every millisecond of the play position); painting and
// flushing to the display more often than the screen refreshes shows
// nothing more. A repaint asked for sooner than one refresh after the last
// waits until that refresh is due; nothing asked for is lost, it is
// painted together with what else came meanwhile.
class TPaintPacing {
public:
    // The refresh interval for a screen of RefreshRate frames a second
    // (24 to 240; anything else counts as 60).
    static int64_t IntervalForRefreshRate(double RefreshRate);

    explicit TPaintPacing(int64_t IntervalMS = 16) : FIntervalMS(IntervalMS) {}
    void SetIntervalMS(int64_t IntervalMS) { FIntervalMS = IntervalMS; }
    int64_t IntervalMS() const { return FIntervalMS; }

    // Whether a repaint asked for at Now may be painted now; when it may
    // not, DelayMS is how long until it may. A repaint that must not wait
    // (TImmediatePaints) is always due.
    bool Due(int64_t Now, int64_t& DelayMS) const;
    // A repaint was painted at Now.
    void Painted(int64_t Now) { FLastPaint = Now; }

private:
    int64_t FIntervalMS;
    int64_t FLastPaint = INT64_MIN / 2;
};

// While one exists (on the main thread), the repaints asked for are painted
// at once whatever the pace: code that must have the pending paints done
// before it moves pixels (a scroll step of the timeline) holds one. Making
// one paints a repaint that is waiting for its pace (through the hook the
// paced window installs).
class TImmediatePaints {
public:
    TImmediatePaints();
    ~TImmediatePaints();
    TImmediatePaints(const TImmediatePaints&) = delete;
    TImmediatePaints& operator=(const TImmediatePaints&) = delete;
    static bool Active();
    // Paints what waits for the pace now; nullptr removes it.
    static void SetPaintWaiting(std::function<void()> Hook);
};

} // namespace marlith
