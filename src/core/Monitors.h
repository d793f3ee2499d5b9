#pragma once

// The monitors of the desktop as the program sees them, and where that view
// comes from: the running display's screens by default, or a provider that
// start-up or a test installs.

#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

// One monitor: its whole rectangle and its work area (without panels and
// docks), both in desktop coordinates, and what the display tells of it.
struct TMonitorInfo {
    TMonitorInfo() = default;
    TMonitorInfo(const QRect& AllBounds, const QRect& Work) : Bounds(AllBounds), WorkArea(Work) {}
    QRect Bounds;
    QRect WorkArea;
    QString Name;         // the output's name ("HDMI-1", ":99.0")
    QString Description;  // maker and model, when known
    uint32_t RefreshRate = 60; // Hz, rounded
    int32_t Depth = 24;   // bits per pixel
    bool Primary = false;
};
using TMonitorList = std::vector<TMonitorInfo>;

class TMonitorProvider {
public:
    virtual ~TMonitorProvider() = default;
    virtual TMonitorList Monitors() const = 0;
};

// Installs a provider (nil: back to the running display's screens).
void SetMonitorProvider(std::shared_ptr<TMonitorProvider> Provider);
// The monitors now: the installed provider's, else the screens of the Qt
// application (empty without one).
TMonitorList CurrentMonitors();
// The index of the monitor nearest to Point (0 distance inside; the first of
// equally near monitors), -1 for an empty list.
int MonitorIndexNearest(const TMonitorList& Monitors, const QPoint& Point);

} // namespace marlith
