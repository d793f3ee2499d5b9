#include "core/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>
#include <mutex>

namespace marlith {

namespace {

std::mutex MonitorProviderLock;
std::shared_ptr<TMonitorProvider> MonitorProviderInstalled;

TMonitorList MonitorsOfScreens() {
    TMonitorList list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* s : QGuiApplication::screens()) {
        TMonitorInfo m;
        m.Bounds = s->geometry();
        m.WorkArea = s->availableGeometry();
        m.Name = s->name();
        m.Description = (s->manufacturer() + QLatin1Char(' ') + s->model()).trimmed();
        const double rate = s->refreshRate();
        m.RefreshRate = rate > 0 ? static_cast<uint32_t>(std::lround(rate)) : 60;
        m.Depth = s->depth() > 0 ? s->depth() : 24;
        m.Primary = s == primary;
        list.push_back(m);
    }
    return list;
}

} // namespace

void SetMonitorProvider(std::shared_ptr<TMonitorProvider> Provider) {
    std::lock_guard<std::mutex> lock(MonitorProviderLock);
    MonitorProviderInstalled = std::move(Provider);
}

TMonitorList CurrentMonitors() {
    std::shared_ptr<TMonitorProvider> provider;
    {
        std::lock_guard<std::mutex> lock(MonitorProviderLock);
        provider = MonitorProviderInstalled;
    }
    return provider ? provider->Monitors() : MonitorsOfScreens();
}

int MonitorIndexNearest(const TMonitorList& Monitors, const QPoint& Point) {
    int best = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < Monitors.size(); ++i) {
        const QRect& r = Monitors[i].Bounds;
        const int64_t dx = Point.x() < r.left() ? r.left() - Point.x() : (Point.x() > r.right() ? Point.x() - r.right() : 0);
        const int64_t dy = Point.y() < r.top() ? r.top() - Point.y() : (Point.y() > r.bottom() ? Point.y() - r.bottom() : 0);
        const int64_t d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace marlith
