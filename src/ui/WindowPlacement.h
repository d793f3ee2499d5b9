#pragma once

#include "core/Globale_Typen.h"
#include "core/Monitors.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

namespace marlith {


// Rectangles as the settings store them (TRect: Right and Bottom lie one
// past the last pixel, Right - Left is the width).
TRect BoundsRectFromQRect(const QRect& Rect);
QRect QRectFromBoundsRect(const TRect& Rect);

// The index of the monitor nearest to Point (0 distance when inside; the
// first of equally near monitors), -1 for an empty list.
int MonitorIndexNearestPoint(const TMonitorList& Monitors, const QPoint& Point);
// All monitors together.
QRect DesktopRect(const TMonitorList& Monitors);
// The work area of the monitor nearest to Point (the desktop without monitors).
QRect GetWorkAreaAtPoint(const TMonitorList& Monitors, const QPoint& Point);

// The rectangle a window maximises into: the whole desktop with WholeDesktop
// (callers pass it also for hidden or minimised windows), otherwise the
// monitor nearest to the point 10 pixels left of and above the centre of
// WindowRect: its whole rectangle with AllowMonitorRectMaximum, else its
// work area.
QRect GetMaximizeRect(const TMonitorList& Monitors, const QRect& WindowRect, bool WholeDesktop,
                      bool AllowMonitorRectMaximum);

// The bounds check of a floating window: a window larger than Area is
// shrunk to it, then moved right, left, down and up (in that order) until it
// lies inside.
QRect FitRectIntoArea(QRect Rect, const QRect& Area);
// Where a window opens: its frame (Frame, the window with its title bar and
// borders) is shrunk to the work area of the monitor nearest its centre and
// moved inside it; returns the frame's new rectangle. Without monitors the
// frame is unchanged.
QRect PlaceWindowOnScreen(const QRect& Frame, const TMonitorList& Monitors);
// The same without shrinking: only moved (a dialog being dragged).
QRect ShiftRectIntoArea(QRect Rect, const QRect& Area);
// A dialog's move and size check: moved into Area, then cut to the part
// inside it (an oversized dialog is clipped). Unchanged when nothing of it
// would remain.
QRect ClipRectIntoArea(const QRect& Rect, const QRect& Area);

// Stored window bounds fitted for the monitors of this start: the bounds the
// window gets when its stored rectangle is applied and then kept inside the
// monitor nearest to it (a stored position on a monitor that is gone lands
// on the nearest one). Empty stored bounds (Right not above Left) leave
// Current unchanged.
QRect FitStoredBounds(const TRect& Stored, const QRect& Current, const TMonitorList& Monitors,
                      bool UseDesktopRect = false, bool AllowMonitorRectMaximum = false);

// Shrinks a form to the work area of the monitor under the cursor (AtCursor)
// or of its own monitor; with AtCursor it is centred horizontally on the
// cursor with its bottom edge 20 pixels below it; then moved inside.
QRect FitFormToMonitorWorkArea(const TMonitorList& Monitors, const QRect& Form, bool AtCursor,
                               const QPoint& Cursor);

// Where a dialog goes when it is shown: aligned with the bottom-right corner
// of the previous dialog when the cursor is over that one, else centred on
// the cursor when the cursor is outside it (top not above 0); then kept
// inside Area, the dialog area at the new top-left (see DialogAreaAt).
QPoint PlaceDialogAtCursor(const QRect& Dialog, const QRect& LastDialogBounds, const QPoint& Cursor,
                           const TMonitorList& Monitors, bool WholeDesktop);
// The area a dialog is kept in: the work area of the monitor nearest Point,
// or the whole desktop with WholeDesktop (a child dialog, a minimised one or
// while the left mouse button is held).
QRect DialogAreaAt(const TMonitorList& Monitors, const QPoint& Point, bool WholeDesktop);

// The standard dialog opens under the cursor: horizontally centred on it,
// its top at the cursor, kept inside the work area at the cursor.
QPoint PlaceStandardDialog(const QSize& Size, const QPoint& Cursor, const TMonitorList& Monitors);

// The hint window's place: 32 pixels right of and below the cursor, kept on
// the monitor under the cursor; shown above the cursor near the bottom.
QPoint PlaceHintWindow(const QSize& Size, const QPoint& Cursor, const QRect& Monitor);

} // namespace marlith

namespace marlith {

// A dialog moved off a monitor: same offset from the top-left of monitor To
// as it had on From, moved left and up so that its right and bottom edges
// stay on To. Its size is kept.
QRect MoveRectToOtherMonitor(const QRect& Rect, const QRect& From, const QRect& To);
// The first monitor (in list order) not in Covered (bit i = monitor i shows
// full-screen output); -1 when every monitor is covered.
int FirstUncoveredMonitor(const TMonitorList& Monitors, uint64_t Covered);

} // namespace marlith
