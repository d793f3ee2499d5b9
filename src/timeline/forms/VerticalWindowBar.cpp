/*
 * Scrolls and zooms one child window through a thumb derived from that window's top and height.
 * Mouse presses and moves meet in HandleMouse, which moves the window at once when scrolling, but
 * for an end drag just records the pointer and arms a timer; ApplyPendingZoom does the resize
 * later, from the timer or from the button release. The window's own geometry is the master state,
 * and CalcBalken rebuilds thumb and scale from it before painting and hit testing. FModus tells
 * which drag is running, and oldMausPos carries the last pointer position from one event to the
 * next.
 */
#include "timeline/forms/VerticalWindowBar.h"

#include "core/HighPerformanceTimer.h"
#include "timeline/ScrollZoomViewer_Math.h"
#include "timeline/forms/ScrollZoomBars.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <cmath>

namespace marlith {

namespace {
constexpr int64_t ZoomRestMS = 2000;
constexpr int VwbBtnFace = 15;
} // namespace

TVerticalWindowBar::TVerticalWindowBar(QWidget* Parent)
    : QWidget(Parent), FColorBalken(HighlightColor()), FZoomTimer(new QTimer(this)) {
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive without a pressed button too, or the cursor could not change over the
    // thumb ends.
    setMouseTracking(true);
    setFixedWidth(22);
    FZoomTimer->setSingleShot(true);
    connect(FZoomTimer, &QTimer::timeout, this, &TVerticalWindowBar::CheckZoomRest);
}

TVerticalWindowBar::~TVerticalWindowBar() = default;

// The zoom deadline is both set and tested through this method, so the two values come from the
// same time source.
int64_t TVerticalWindowBar::Now() const {
    return Clock ? Clock() : ProgramClockMS();
}

// The window is held by a QPointer and not owned: it turns null when the window is destroyed,
// which is why the methods test it before use.
void TVerticalWindowBar::SetControlWindow(QWidget* Value) {
    FControlWindow = Value;
    update();
}

void TVerticalWindowBar::SetColorBalken(TColor Value) {
    if (Value != FColorBalken) {
        FColorBalken = Value;
        update();
    }
}

void TVerticalWindowBar::SetBarState(TScrollZoomBarStatus Value) {
    if (Value != FBarState) {
        FBarState = Value;
        update();
    }
}

// Heights are held to 1..32767, and an unchanged height ends the call before any callback runs.
// OnWindowHeightChanged is told while the window still has its old height; OnChangeHeight replaces
// the resize, so a handler must do the resizing itself.
void TVerticalWindowBar::SetControlWindowHeight(int32_t Height) {
    if (!FControlWindow)
        return;
    const int32_t h = std::clamp(Height, 1, 32767);
    if (h == FControlWindow->height())
        return;
    if (OnWindowHeightChanged)
        OnWindowHeightChanged(this, h);
    if (OnChangeHeight)
        OnChangeHeight(h);
    else
        FControlWindow->resize(FControlWindow->width(), h);
}

// A positive top is cut to 0, but there is no lower limit here: HandleMouse applies its own before
// calling. OnChangeTop replaces the move.
void TVerticalWindowBar::SetControlWindowTop(int32_t Top) {
    if (!FControlWindow)
        return;
    const int32_t t = std::min(Top, 0);
    if (OnChangeTop)
        OnChangeTop(t);
    else
        FControlWindow->move(FControlWindow->x(), t);
    // The ratio is taken from where the window really is, as OnChangeTop may have placed it
    // elsewhere. Top -300 at height 1200 is remembered as -0.25.
    const int32_t h = FControlWindow->height();
    Merker_TopFaktor = h < 1 ? 1 : double(FControlWindow->y()) / h;
    FControlWindow->update();
}

void TVerticalWindowBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (!FControlWindow)
        return;
    // Restores the scroll position in proportion to the window's present height: a remembered
    // -0.25 at height 1600 gives top -400.
    SetControlWindowTop(int32_t(std::nearbyint(Merker_TopFaktor * FControlWindow->height())));
    if ((GrowControlWindowToBar && FControlWindow->height() < height()) || AdjustControlWindowHeightIfResized)
        SetControlWindowHeight(height());
}

// During an end drag the window keeps its old size, so the dragged end is overwritten with the
// pointer position to preview the zoom. setTop and setBottom move one edge and leave the other
// where it is.
void TVerticalWindowBar::CalcBalken() {
    const bool hasWindow = FControlWindow != nullptr;
    const TVerticalThumb t = CalcVerticalThumb(height(), width(), hasWindow ? FControlWindow->y() : 0,
                                               hasWindow ? FControlWindow->height() : 1, hasWindow);
    FFaktor = t.Faktor;
    FBalken = t.Balken;
    if (FModus == ZoomTop)
        FBalken.setTop(oldMausPos.y());
    else if (FModus == ZoomBottom)
        FBalken.setBottom(oldMausPos.y());
}

void TVerticalWindowBar::paintEvent(QPaintEvent* /*Event*/) {
    QPainter p(this);
    CalcBalken();
    const int32_t w = width();
    const int32_t h = height();
    QStyleOptionSlider opt;
    opt.initFrom(this);
    opt.orientation = Qt::Vertical;
    opt.rect = rect();
    p.fillRect(rect(), ColorOf(clSystemColor | VwbBtnFace));
    style()->drawControl(QStyle::CE_ScrollBarSubPage, &opt, &p, this);
    // initFrom took the enabled and hover flags from the widget; clearing them lets FBarState
    // alone decide how the thumb looks.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Enabled);
    switch (FBarState) {
    case szbsDisabled:
        break;
    case szbsNormal:
        opt.state |= QStyle::State_Enabled;
        break;
    case szbsHot:
        opt.state |= QStyle::State_Enabled | QStyle::State_MouseOver;
        opt.activeSubControls = QStyle::SC_ScrollBarSlider;
        break;
    case szbsPressed:
        opt.state |= QStyle::State_Enabled | QStyle::State_Sunken;
        opt.activeSubControls = QStyle::SC_ScrollBarSlider;
        break;
    }
    // The thumb starts 8 pixels from the left and is clipped to the bar, since a dragged end can
    // follow the pointer outside. The bottom counts as exclusive here: 50 to 120 is drawn 70 high.
    opt.rect = QRect(8, FBalken.top(), w - 8, FBalken.bottom() - FBalken.top()).intersected(QRect(0, 0, w, h));
    if (!opt.rect.isEmpty())
        style()->drawControl(QStyle::CE_ScrollBarSlider, &opt, &p, this);
    if (OnOwnPainting)
        OnOwnPainting(this, p);
}

void TVerticalWindowBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton)
        HandleMouse(true, Event->position().toPoint(), Event->buttons());
    Event->accept();
}

void TVerticalWindowBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton) {
        // The zoom has to be applied before the mode is reset, because ApplyPendingZoom reads
        // FModus to know which end was dragged and does nothing in Idle.
        if (FZoomPending)
            ApplyPendingZoom();
        FModus = Idle;
        update();
    }
    Event->accept();
}

void TVerticalWindowBar::mouseMoveEvent(QMouseEvent* Event) {
    HandleMouse(false, Event->position().toPoint(), Event->buttons());
}

void TVerticalWindowBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    FModus = Idle;
    // Drops a zoom still waiting, so it cannot undo the fit; a timer that is still running then
    // finds nothing pending.
    FZoomPending = false;
    if (FControlWindow) {
        // isHidden reports the window's own hidden flag, not whether it is on screen, so a window
        // inside a parent not yet shown is not left hidden afterwards.
        const bool visible = !FControlWindow->isHidden();
        FControlWindow->setVisible(false);
        SetControlWindowTop(0);
        SetControlWindowHeight(height());
        FControlWindow->setVisible(visible);
        repaint();
    }
    Event->accept();
}

// Handles presses and moves alike. Apart from a left press, work is done just when y has changed,
// so a purely horizontal move does no more than record the position.
void TVerticalWindowBar::HandleMouse(bool IsPress, QPoint Pos, Qt::MouseButtons Buttons) {
    const int32_t x = Pos.x();
    int32_t y = Pos.y();
    const bool left = Buttons & Qt::LeftButton;
    const bool right = Buttons & Qt::RightButton;
    if (FControlWindow && ((IsPress && left) || y != oldMausPos.y())) {
        CalcBalken();
        const int32_t h = height();
        const int32_t t0 = FControlWindow->y();
        int32_t t = FBalken.top();
        int32_t b = FBalken.bottom();
        // Widens a tiny thumb for hit testing so that its two end zones do not overlap: 100..102
        // becomes 97..105, with zones 95..99 and 103..107. FBalken itself keeps its size.
        while (b - t < 8) {
            --t;
            ++b;
        }
        if (OnGetHintText)
            OnGetHintText(this, y);
        // A drag keeps the mode it began with wherever the pointer goes: a zoom mode holds its
        // zone, and Scrolling excludes both, so dragging the thumb never turns into a zoom.
        const bool topZone = FModus == ZoomTop || (FModus == Idle && y >= t - 2 && y <= t + 2);
        const bool bottomZone = !topZone && (FModus == ZoomBottom || (FModus == Idle && y >= b - 2 && y <= b + 2));
        if (topZone || bottomZone) {
            setCursor(Qt::SplitVCursor);
            if (left) {
                if (IsPress) {
                    // The press just selects the end. Nothing is pending until the pointer moves,
                    // so a plain click on an end leaves the window as it is.
                    FModus = topZone ? ZoomTop : ZoomBottom;
                } else {
                    // The thumb end follows the pointer; the window is zoomed
                    // after the rest or at the release.
                    oldMausPos = QPoint(x, y);
                    // Each further move pushes the deadline back. oldMausPos was set first because
                    // CalcBalken reads it for the dragged end.
                    FZoomPending = true;
                    FZoomApplyAt = Now() + ZoomRestMS;
                    FZoomTimer->start(int(ZoomRestMS));
                    CalcBalken();
                    repaint();
                    return;
                }
            }
        } else if (FModus == Idle || FModus == Scrolling) {
            unsetCursor();
            if (IsPress && (left || right)) {
                FModus = Scrolling;
                // Remembers where the thumb was grabbed. A press outside it takes half the thumb's
                // length, which centres the thumb on the pointer: for a thumb 40..100, a press at
                // 200 gives offset 30 and aims for a thumb top of 170.
                YOffset = (FBalken.top() <= y && y <= FBalken.bottom())
                              ? y - FBalken.top()
                              : (FBalken.bottom() - FBalken.top()) / 2;
            }
            const int32_t windowH = FControlWindow->height();
            // Keeps the top between h - windowH and 0. Bar 300 and window 1200 allow -900..0; for
            // a window of 200 the lower bound would be 100, and the outer min brings the result to
            // 0.
            auto limit = [&](double v) { return std::min(std::max(v, double(h - windowH)), 0.0); };
            if (left) {
                // y - YOffset is the wanted thumb top; dividing by the scale turns bar pixels into
                // window pixels. With y 95, offset 20 and factor 0.25 the window top becomes -300.
                const double v = limit(FFaktor != 0 ? double(YOffset - y) / FFaktor : 0.0);
                SetControlWindowTop(int32_t(std::nearbyint(v)));
                repaint();
            } else if (right) {
                // Moves the window against the pointer, pixel for pixel: at top -100, a move from
                // y 50 to 55 gives -105.
                const double v = limit(double(oldMausPos.y() + t0 - y));
                SetControlWindowTop(int32_t(std::nearbyint(v)));
                repaint();
                // The window has moved, so the thumb is recalculated and the pointer put at its
                // centre. y takes the new position and ends up in oldMausPos, so the move event
                // caused by setPos shows no change in y and does not scroll again.
                CalcBalken();
                y = FBalken.top() + (FBalken.bottom() - FBalken.top()) / 2;
                QCursor::setPos(mapToGlobal(QPoint(x, y)));
            }
        }
    }
    oldMausPos = QPoint(x, y);
}

// The timer and Now() may run on different clocks. If the deadline is not reached yet, the timer
// is armed again for the remainder, such as 500 ms, and at most for one full rest.
void TVerticalWindowBar::CheckZoomRest() {
    if (!FZoomPending)
        return;
    const int64_t now = Now();
    if (now >= FZoomApplyAt)
        ApplyPendingZoom();
    else
        FZoomTimer->start(int(std::min<int64_t>(FZoomApplyAt - now, ZoomRestMS)));
}

void TVerticalWindowBar::ApplyPendingZoom() {
    // Cleared first, so that the timer and the button release cannot both apply the same zoom.
    FZoomPending = false;
    FZoomTimer->stop();
    if (!FControlWindow || (FModus != ZoomTop && FModus != ZoomBottom))
        return;
    const int32_t h = height();
    // Calculated afresh instead of using FBalken, whose dragged end already sits at the pointer;
    // the zoom base needs the thumb that matches the window's present size.
    const TVerticalThumb thumb =
        CalcVerticalThumb(h, width(), FControlWindow->y(), FControlWindow->height(), true);
    const TVerticalZoomBase base = CalcVerticalZoomBase(h, FControlWindow->y(), FControlWindow->height(), thumb.Faktor);
    const bool visible = !FControlWindow->isHidden();
    FControlWindow->setVisible(false);
    const int32_t y = oldMausPos.y();
    const TVerticalZoomResult r = FModus == ZoomTop ? ZoomTopEnd(h, y, base) : ZoomBottomEnd(h, y, base);
    SetControlWindowHeight(r.Height);
    // Read back because the height may have been clamped or decided by OnChangeHeight. The top
    // then pins the end that was not dragged: for ZoomTop with h 300, height 600 and cBottom 0.75
    // it is 300 - 450 = -150, which keeps that point of the window at the bar's lower edge.
    const int32_t windowH = FControlWindow->height();
    SetControlWindowTop(int32_t(std::nearbyint(FModus == ZoomTop ? h - double(windowH) * base.cBottom
                                                                  : -double(windowH) * base.cTop)));
    FControlWindow->setVisible(visible);
    update();
}

// Sets the thumb's look from the pointer position, using the thumb's horizontal extent but the
// full height of the bar. While a drag is running the pointer may leave the bar without the look
// falling back to normal.
void TVerticalWindowBar::IdleAction(int64_t /*IdleTime*/) {
    if (!isEnabled()) {
        SetBarState(szbsDisabled);
        return;
    }
    const QPoint p = mapFromGlobal(QCursor::pos());
    const bool inside = p.x() >= FBalken.left() && p.x() < FBalken.right() && p.y() >= 0 && p.y() < height();
    if (FModus == Idle && !inside)
        SetBarState(szbsNormal);
    else
        SetBarState(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton) ? szbsPressed : szbsHot);
}

} // namespace marlith

#include "moc_VerticalWindowBar.cpp"
