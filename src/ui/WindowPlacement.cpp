#include "ui/WindowPlacement.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace marlith {

namespace {

// One past the last pixel, as the stored rectangles count.
int PlacementRightOf(const QRect& R) {
    return R.x() + R.width();
}
int PlacementBottomOf(const QRect& R) {
    return R.y() + R.height();
}

int64_t PlacementDistanceSquared(const QRect& R, const QPoint& P) {
    int64_t dx = 0;
    int64_t dy = 0;
    if (P.x() < R.x())
        dx = R.x() - P.x();
    else if (P.x() >= PlacementRightOf(R))
        dx = P.x() - PlacementRightOf(R) + 1;
    if (P.y() < R.y())
        dy = R.y() - P.y();
    else if (P.y() >= PlacementBottomOf(R))
        dy = P.y() - PlacementBottomOf(R) + 1;
    return dx * dx + dy * dy;
}

QPoint PlacementCentreOf(const QRect& R) {
    return {R.x() + R.width() / 2, R.y() + R.height() / 2};
}

} // namespace

TRect BoundsRectFromQRect(const QRect& Rect) {
    return {Rect.x(), Rect.y(), PlacementRightOf(Rect), PlacementBottomOf(Rect)};
}

QRect QRectFromBoundsRect(const TRect& Rect) {
    return QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
}

int MonitorIndexNearestPoint(const TMonitorList& Monitors, const QPoint& Point) {
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < int(Monitors.size()); ++i) {
        const int64_t d = PlacementDistanceSquared(Monitors[i].Bounds, Point);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QRect DesktopRect(const TMonitorList& Monitors) {
    QRect desktop;
    for (const TMonitorInfo& m : Monitors)
        desktop = desktop.united(m.Bounds);
    return desktop;
}

QRect GetWorkAreaAtPoint(const TMonitorList& Monitors, const QPoint& Point) {
    const int i = MonitorIndexNearestPoint(Monitors, Point);
    return i < 0 ? QRect() : Monitors[i].WorkArea;
}

QRect GetMaximizeRect(const TMonitorList& Monitors, const QRect& WindowRect, bool WholeDesktop,
                      bool AllowMonitorRectMaximum) {
    if (WholeDesktop)
        return DesktopRect(Monitors);
    const QPoint reference = PlacementCentreOf(WindowRect) - QPoint(10, 10);
    const int i = MonitorIndexNearestPoint(Monitors, reference);
    if (i < 0)
        return QRect();
    return AllowMonitorRectMaximum ? Monitors[i].Bounds : Monitors[i].WorkArea;
}

QRect ShiftRectIntoArea(QRect Rect, const QRect& Area) {
    if (Rect.x() < Area.x())
        Rect.moveLeft(Area.x());
    else if (PlacementRightOf(Rect) > PlacementRightOf(Area))
        Rect.moveLeft(PlacementRightOf(Area) - Rect.width());
    if (Rect.y() < Area.y())
        Rect.moveTop(Area.y());
    else if (PlacementBottomOf(Rect) > PlacementBottomOf(Area))
        Rect.moveTop(PlacementBottomOf(Area) - Rect.height());
    return Rect;
}

QRect FitRectIntoArea(QRect Rect, const QRect& Area) {
    if (Area.isEmpty())
        return Rect;
    Rect.setWidth(std::min(Rect.width(), Area.width()));
    Rect.setHeight(std::min(Rect.height(), Area.height()));
    return ShiftRectIntoArea(Rect, Area);
}

QRect PlaceWindowOnScreen(const QRect& Frame, const TMonitorList& Monitors) {
    const QRect area = GetWorkAreaAtPoint(Monitors, Frame.center());
    return area.isEmpty() ? Frame : FitRectIntoArea(Frame, area);
}

QRect ClipRectIntoArea(const QRect& Rect, const QRect& Area) {
    if (Area.isEmpty())
        return Rect;
    const QRect clipped = ShiftRectIntoArea(Rect, Area).intersected(Area);
    return clipped.isEmpty() ? Rect : clipped;
}

QRect FitStoredBounds(const TRect& Stored, const QRect& Current, const TMonitorList& Monitors,
                      bool UseDesktopRect, bool AllowMonitorRectMaximum) {
    QRect r = Current;
    if (Stored.Left < Stored.Right && Stored.Top < Stored.Bottom)
        r = QRectFromBoundsRect(Stored);
    return FitRectIntoArea(r, GetMaximizeRect(Monitors, r, UseDesktopRect, AllowMonitorRectMaximum));
}

QRect FitFormToMonitorWorkArea(const TMonitorList& Monitors, const QRect& Form, bool AtCursor,
                               const QPoint& Cursor) {
    const QPoint at = AtCursor ? Cursor : PlacementCentreOf(Form);
    const QRect area = GetWorkAreaAtPoint(Monitors, at);
    if (area.isEmpty())
        return Form;
    QRect r = Form;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    if (AtCursor)
        r.moveTo(Cursor.x() - r.width() / 2, Cursor.y() + 20 - r.height());
    return ShiftRectIntoArea(r, area);
}

QRect DialogAreaAt(const TMonitorList& Monitors, const QPoint& Point, bool WholeDesktop) {
    return WholeDesktop ? DesktopRect(Monitors) : GetWorkAreaAtPoint(Monitors, Point);
}

QPoint PlaceDialogAtCursor(const QRect& Dialog, const QRect& LastDialogBounds, const QPoint& Cursor,
                           const TMonitorList& Monitors, bool WholeDesktop) {
    const int w = Dialog.width();
    const int h = Dialog.height();
    int left = Dialog.x();
    int top = Dialog.y();
    if (LastDialogBounds.isValid() && LastDialogBounds.contains(Cursor)) {
        left = PlacementRightOf(LastDialogBounds) - w;
        top = PlacementBottomOf(LastDialogBounds) - h;
    } else if (!Dialog.contains(Cursor)) {
        left = Cursor.x() - w / 2;
        top = std::max(0, Cursor.y() - h / 2);
    }
    const QRect area = DialogAreaAt(Monitors, QPoint(left, top), WholeDesktop);
    if (!area.isEmpty()) {
        if (left + w > PlacementRightOf(area))
            left = PlacementRightOf(area) - w;
        else if (left < area.x())
            left = area.x();
        if (top + h > PlacementBottomOf(area))
            top = PlacementBottomOf(area) - h;
        else if (top < area.y())
            top = area.y();
    }
    return {left, top};
}

QPoint PlaceStandardDialog(const QSize& Size, const QPoint& Cursor, const TMonitorList& Monitors) {
    int left = Cursor.x() - Size.width() / 2;
    int top = Cursor.y();
    const QRect area = GetWorkAreaAtPoint(Monitors, Cursor);
    if (!area.isEmpty()) {
        if (left < area.x())
            left = area.x();
        else if (left + Size.width() > PlacementRightOf(area))
            left = PlacementRightOf(area) - Size.width();
        if (top < area.y())
            top = area.y();
        else if (top + Size.height() > PlacementBottomOf(area))
            top = PlacementBottomOf(area) - Size.height();
    }
    return {left, top};
}

QPoint PlaceHintWindow(const QSize& Size, const QPoint& Cursor, const QRect& Monitor) {
    int x = Cursor.x() + 32;
    if (x + Size.width() > PlacementRightOf(Monitor))
        x = PlacementRightOf(Monitor) - Size.width();
    x = std::max(x, Monitor.x());
    int y = Cursor.y() + 32;
    const int above = PlacementBottomOf(Monitor) - Size.height() - 16;
    if (y + Size.height() > PlacementBottomOf(Monitor))
        y = Cursor.y() > above ? Cursor.y() - Size.height() - 16 : above;
    y = std::max(y, Monitor.y());
    return {x, y};
}

} // namespace marlith

namespace marlith {

QRect MoveRectToOtherMonitor(const QRect& Rect, const QRect& From, const QRect& To) {
    QRect r = Rect.translated(To.topLeft() - From.topLeft());
    if (r.x() + r.width() > To.x() + To.width())
        r.moveLeft(To.x() + To.width() - r.width());
    if (r.y() + r.height() > To.y() + To.height())
        r.moveTop(To.y() + To.height() - r.height());
    return r;
}

int FirstUncoveredMonitor(const TMonitorList& Monitors, uint64_t Covered) {
    for (int i = 0; i < int(Monitors.size()); ++i)
        if (i >= 64 || !(Covered & (uint64_t(1) << i)))
            return i;
    return -1;
}

} // namespace marlith
