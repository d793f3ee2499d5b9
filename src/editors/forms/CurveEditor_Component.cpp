/*
 * Turns left-button drags on a scrollable graph into locator moves, area marking or freehand
 * strokes, and paints the result. A press stores the mouse position and acts by the current mode,
 * moves continue that action and scroll the view along, and EndDrag closes it. While the button is
 * up, moves choose the mode instead: near an end of the marked area the panel switches to moving
 * that end, elsewhere it falls back to the base mode. The component wraps the panel and holds a
 * reference on the curve, which it releases only after the panel has dropped its pointer.
 */
#include "editors/forms/CurveEditor_Component.h"

#include "model/commands/Curve_Manager.h"
#include "timeline/forms/ScrollZoomBars.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace marlith {

QString CurveEditorModeText(TCurveEditorMode Mode) {
    switch (Mode) {
    case TCurveEditorMode::cemIdle:
        return QStringLiteral("Viewing");
    case TCurveEditorMode::cemMoveAreaStart:
        return QStringLiteral("move area-start");
    case TCurveEditorMode::cemMoveAreaStop:
        return QStringLiteral("move area-stop");
    case TCurveEditorMode::cemMarkNewArea:
        return QStringLiteral("mark area");
    case TCurveEditorMode::cemMausDraw:
        return QStringLiteral("mouse-drawing");
    }
    // The switch covers the five enumerators, so this null string is left for a value cast in from
    // outside the enum.
    return QString();
}

Qt::CursorShape CurveEditorModeCursor(TCurveEditorMode Mode) {
    switch (Mode) {
    case TCurveEditorMode::cemIdle:
        return Qt::ArrowCursor;
    case TCurveEditorMode::cemMausDraw:
        return Qt::CrossCursor;
    // The three area modes share the horizontal split cursor, since both a new mark and a moved
    // end are dragged sideways.
    default:
        return Qt::SplitHCursor;
    }
}

// ---- Panel ------------------------------------------------------------------------------------

TCurveEditorPanel::TCurveEditorPanel(QWidget* Owner, TCurve* ACurve) : TScrollZoomViewerPanel(Owner) {
    setMouseTracking(true);
    SetCurve(ACurve);
    SetEditorMode(TCurveEditorMode::cemIdle);
}

TCurveEditorPanel::~TCurveEditorPanel() = default;

void TCurveEditorPanel::SetCurve(TCurve* ACurve) {
    FCurve = ACurve;
    if (FCurve) {
        // A curve has one listener: the panel attached last. The guard keeps
        // a listener of a closed panel from reaching it.
        FCurve->OnNumValuesChanged = [panel = QPointer<TCurveEditorPanel>(this)](TCurve*) {
            if (panel)
                panel->EvNumValuesChanged();
        };
        // The scroll range follows the number of values, with a negative count taken as 0. A null
        // curve skips this and keeps the range set before; the graph is then left out by
        // PaintContents.
        SetMax(std::max(FCurve->NumValues(), 0));
    }
    update();
}

// Reads FCurve instead of the curve that called, so a notification that arrives after
// SetCurve(nullptr) just repaints.
void TCurveEditorPanel::EvNumValuesChanged() {
    if (FCurve)
        SetMax(std::max(FCurve->NumValues(), 0));
    update();
}

void TCurveEditorPanel::SetEditorMode(TCurveEditorMode Value) {
    FEditorMode = Value;
    setCursor(CurveEditorModeCursor(Value));
    // The base mode is what hovering returns to once the mouse leaves an area end. The area modes
    // are passing states and are not remembered, otherwise the panel would stay in them.
    if (Value == TCurveEditorMode::cemIdle || Value == TCurveEditorMode::cemMausDraw)
        FBaseEditorMode = Value;
}

void TCurveEditorPanel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        TScrollZoomViewerPanel::mousePressEvent(Event);
        return;
    }
    MausPos = Event->position().toPoint();
    lButtonDown = true;
    // Latched at the press, so EndDrag still reports the stroke if the mode is changed during the
    // drag.
    Drawing = FEditorMode == TCurveEditorMode::cemMausDraw;
    const int64_t p = XPixelToPosition(MausPos.x());
    switch (FEditorMode) {
    case TCurveEditorMode::cemIdle:
        SetLocator(p);
        break;
    case TCurveEditorMode::cemMarkNewArea:
        // Both ends start at the pressed index, which HasArea counts as no area. A plain click
        // without a drag therefore marks nothing, and the next hover goes back to the base mode.
        SetAreaStart(p);
        SetAreaStop(p);
        // The drag that follows sets the other end.
        SetEditorMode(TCurveEditorMode::cemMoveAreaStop);
        break;
    case TCurveEditorMode::cemMausDraw:
        // Set before the step so that the stroke starts at the pressed index: from equals to, and
        // a single value is written.
        DrawPosition = p;
        DrawStep();
        break;
    default:
        break;
    }
    Event->accept();
}

// Keeps P at least a twentieth of the visible width away from both edges. With position 1000 and
// width 200 the margin is 10: P = 1195 lies past 1190 and scrolls to 1005, P = 1005 lies before
// 1010 and scrolls to 995.
void TCurveEditorPanel::FollowScroll(int64_t P) {
    const int64_t v = GetPosition();
    const int64_t w = GetBereich();
    if (P < v + w / 20)
        SetPosition(P - w / 20);
    else if (P > v + w - w / 20)
        SetPosition(P - w + w / 20);
}

void TCurveEditorPanel::mouseMoveEvent(QMouseEvent* Event) {
    MausPos = Event->position().toPoint();
    // A press whose release went elsewhere (a popup or another window took
    // the mouse meanwhile) ends with the first move without the button:
    // moving the mouse never draws or moves anything by itself.
    if (lButtonDown && !(Event->buttons() & Qt::LeftButton))
        EndDrag();
    if (lButtonDown) {
        if (MausPos.y() < 0)
            MausPos.setY(0);
        // Taken before FollowScroll at the end of the drag branch, because scrolling changes which
        // index a pixel stands for.
        const int64_t p = XPixelToPosition(MausPos.x());
        switch (FEditorMode) {
        case TCurveEditorMode::cemIdle:
            SetLocator(p);
            break;
        case TCurveEditorMode::cemMoveAreaStart:
            if (p > GetAreaStop()) {
                // Past the other end: the ends swap roles.
                const int64_t oldStop = GetAreaStop();
                // The start moves to the old stop first, so it does not pass the stop in between.
                // With an area 10 to 50 and the start dragged to 60, the ends go 50/50, then
                // 50/60, and the drag continues with the stop.
                SetAreaStart(oldStop);
                SetAreaStop(p);
                SetEditorMode(TCurveEditorMode::cemMoveAreaStop);
            } else {
                SetAreaStart(p);
            }
            break;
        case TCurveEditorMode::cemMoveAreaStop:
            if (p < GetAreaStart()) {
                const int64_t oldStart = GetAreaStart();
                // The mirror case: with an area 10 to 50 and the stop dragged to 5, the ends go
                // 10/10, then 5/10, and the drag continues with the start.
                SetAreaStop(oldStart);
                SetAreaStart(p);
                SetEditorMode(TCurveEditorMode::cemMoveAreaStart);
            } else {
                SetAreaStop(p);
            }
            break;
        case TCurveEditorMode::cemMausDraw:
            DrawStep();
            break;
        case TCurveEditorMode::cemMarkNewArea:
            break;
        }
        FollowScroll(p);
    } else if (FEditorMode != TCurveEditorMode::cemMarkNewArea) {
        // With the button up an end is caught within 2 pixels on either side. Where both ends are
        // that close, the start wins because it is tested first. A pending cemMarkNewArea is kept
        // out of this branch, or the first hover would cancel it.
        if (!HasArea()) {
            SetEditorMode(FBaseEditorMode);
        } else if (std::abs(MausPos.x() - XPositionToPixel(GetAreaStart())) < 3) {
            SetEditorMode(TCurveEditorMode::cemMoveAreaStart);
        } else if (std::abs(MausPos.x() - XPositionToPixel(GetAreaStop())) < 3) {
            SetEditorMode(TCurveEditorMode::cemMoveAreaStop);
        } else {
            SetEditorMode(FBaseEditorMode);
        }
    }
    Event->accept();
}

void TCurveEditorPanel::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        TScrollZoomViewerPanel::mouseReleaseEvent(Event);
        return;
    }
    EndDrag();
    Event->accept();
}

void TCurveEditorPanel::EndDrag() {
    // A drawing tells its end: the curve changed.
    if (lButtonDown && Drawing && OnUpdateCurves)
        OnUpdateCurves(this);
    // Clearing both flags makes a second call silent, for example a release that follows a move
    // already seen without the button.
    lButtonDown = false;
    Drawing = false;
}

// Writes a straight ramp from the value stored at the last index to the value under the mouse.
// Both indices are held inside the curve and, if an area is marked, inside that area.
void TCurveEditorPanel::DrawStep() {
    if (!FCurve || FCurve->NumValues() <= 0)
        return;
    const int64_t last = FCurve->NumValues() - 1;
    // The stroke runs on from the index of the last step, not from the
    // pixel it was at: following the mouse may have scrolled the view since.
    const int64_t mouse = XPixelToPosition(MausPos.x());
    int64_t from = std::clamp<int64_t>(DrawPosition, 0, last);
    int64_t to = std::clamp<int64_t>(mouse, 0, last);
    DrawPosition = mouse;
    if (HasArea()) {
        // The marked area holds the values from its start up to the one
        // before its stop (as the area's edits and its painting take it).
        const int64_t a = GetAreaStart(), b = std::max(GetAreaStop() - 1, GetAreaStart());
        // An area 10 to 20 allows indices 10 to 19. The area may reach past the last value, so
        // both indices are limited to the curve again afterwards.
        from = std::clamp(from, a, b);
        to = std::clamp(to, a, b);
        from = std::min(from, last);
        to = std::min(to, last);
    }
    const double start = FCurve->GetValueAtPosition(int32_t(from));
    double target = std::nearbyint(YPixelToFaktor(MausPos.y()) * double(CurveValueOne));
    // Drawing never stores values below 0.
    if (target < 0)
        target = 0;
    target = std::min(target, double(CurveValueOne));
    const int64_t step = to >= from ? 1 : -1;
    for (int64_t i = from; i != to; i += step) {
        // From index 10 to 14 with start 0 and target 100 this stores 0, 25, 50 and 75; the line
        // after the loop stores 100 at 14. When from equals to the loop does not run, so there is
        // no division by zero.
        const double v = std::nearbyint(start + double(i - from) / double(to - from) * (target - start));
        FCurve->SetValueAtPosititon(int32_t(i), int32_t(v));
    }
    FCurve->SetValueAtPosititon(int32_t(to), int32_t(target));
    // The strip reaches one index beyond the stroke on both sides, so the neighbouring columns are
    // redrawn with it.
    const int32_t x1 = XPositionToPixel(std::min(from, to) - 1);
    const int32_t x2 = XPositionToPixel(std::max(from, to) + 1);
    repaint(QRect(std::min(x1, x2), 0, std::abs(x2 - x1) + 1, height()));
}

void TCurveEditorPanel::PaintBkGnd(QPainter& Canvas, const QRect& Clip) {
    const QColor panel = palette().color(QPalette::Button);
    if (!HasArea()) {
        Canvas.fillRect(Clip, panel);
        return;
    }
    const int32_t xs = XPositionToPixel(GetAreaStart());
    int32_t xe = XPositionToPixel(GetAreaStop());
    // An area narrower than a pixel at the current zoom still shows as one column.
    if (xe == xs)
        ++xe;
    // A QRect built from two points includes both corners, so the -1 on the right edges lets the
    // three parts meet without overlapping.
    Canvas.fillRect(QRect(QPoint(0, 0), QPoint(xs - 1, height())), panel);
    Canvas.fillRect(QRect(QPoint(xe, 0), QPoint(width(), height())), panel);
    Canvas.fillRect(QRect(QPoint(xs, 0), QPoint(xe - 1, height())), ColorOf(ColorBereich));
}

void TCurveEditorPanel::PaintContents(QPainter& Canvas, const QRect& Clip) {
    if (!FCurve || Clip.isEmpty())
        return;
    Canvas.setPen(QColor(Qt::yellow));
    const int32_t bottom = height();
    for (int32_t x = Clip.left(); x <= Clip.right(); ++x) {
        const int64_t p = XPixelToPosition(x);
        // The index is limited to 32 bits before the cast, since a position from the view may lie
        // outside that range and would wrap around.
        const int32_t y = YFaktorToPixel(FCurve->GetFaktorAtPosition(int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX))));
        Canvas.drawLine(x, bottom, x, y);
    }
}

void TCurveEditorPanel::PaintLocator(QPainter& Canvas, const QRect& Clip) {
    auto line = [&](int64_t Position, const QColor& Color) {
        const int32_t x = XPositionToPixel(Position);
        // Only strictly inside the clip rectangle.
        if (x > Clip.left() && x < Clip.right() + 1) {
            Canvas.setPen(Color);
            Canvas.drawLine(x, 0, x, height());
        }
    };
    // The area ends are drawn after the locator and cover it where they share a column.
    line(GetLocator(), QColor(0, 255, 0));
    if (HasArea()) {
        line(GetAreaStart(), QColor(255, 0, 255));
        line(GetAreaStop(), QColor(255, 0, 255));
    }
}

// ---- Component --------------------------------------------------------------------------------

TCurveEditorComponent::TCurveEditorComponent(QWidget* Parent, TCurve* ACurve) : TScrollZoomViewerComponent(Parent) {
    FCurveEditorPanel = new TCurveEditorPanel(this, ACurve);
    FCurveEditorPanel->setAutoFillBackground(false);
    FCurveEditorPanel->ColorBereich = 0xFF00FF;
    HorizontalScrollBar()->ColorBereich = 0xFF00FF;
    SetDataPanel(FCurveEditorPanel);
    FCurve = ACurve;
    // Paired with the Release in the destructor; both are skipped for a null curve.
    if (FCurve)
        FCurve->AddReference(this);
    // Positions are labelled as times at 20 values per second.
    SetSampleRate(20);
}

TCurveEditorComponent::~TCurveEditorComponent() {
    if (!FCurve)
        return;
    // The panel lets go first: nothing draws the curve once it may be freed.
    if (FCurveEditorPanel)
        FCurveEditorPanel->SetCurve(nullptr);
    TCurve* curve = FCurve;
    FCurve = nullptr;
    curve->Release(this);
}

bool TCurveEditorComponent::CurveUsedElsewhere() const {
    // This sheet's own reference counts as one, so a count of 2 or more means another holder.
    return FCurve && FCurve->ReferenceCount() > 1;
}

} // namespace marlith
