// The locator line and the rubber band over the timeline, and how the
// timeline places them and selects the commands inside the band.

#include "timeline/forms/TimelineOverlays.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "ui/ApplicationStyles.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <algorithm>
#include <exception>

namespace marlith {

namespace overlaystate {
// One locator window is shared by the timelines and rebound to whichever places it. The QPointer
// turns null when Qt deletes the window together with its parent.
QPointer<TLocatorWindow> Window;
bool Shown = false;
// Geometry of the last placement, compared in UpdateLocatorWindow to skip needless moves. It keeps
// its value while the window is hidden.
QRect LastBounds;
bool RefreshRequest = false;
} // namespace overlaystate

uint32_t LocatorLineColor(uint32_t Color) {
    // Read as signed, 0 and values with the top bit set are not positive and become 1: 0x80000005
    // gives 1, while 0x00FF00 passes unchanged.
    return int32_t(Color) <= 0 ? 1u : Color;
}

TLocatorWindow* LocatorWindow() {
    return overlaystate::Window.data();
}
bool LocatorRefreshRequested() {
    return overlaystate::RefreshRequest;
}
void SetLocatorRefreshRequested(bool Value) {
    // UpdateLocatorWindow sets the flag for its non-zero actions and does not clear it; clearing
    // goes through this setter.
    overlaystate::RefreshRequest = Value;
}
bool LocatorWindowShown() {
    // Both are needed: if the parent deletes the window, Shown can still be true while the pointer
    // is already null.
    return overlaystate::Shown && overlaystate::Window;
}
QRect LocatorWindowBounds() {
    return overlaystate::LastBounds;
}

// ---------------------------------------------------------------------------
// TLocatorWindow

TLocatorWindow::TLocatorWindow(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("KTR_LocatorWindow"));
    // Mouse events pass through to the timeline below, so the line does not block clicks or drags
    // at the locator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeHorCursor);
    resize(1, 1);
}

void TLocatorWindow::paintEvent(QPaintEvent*) {
    QPainter g(this);
    // Source mode replaces pixels instead of blending, so the fill really clears the old line and
    // the pen's alpha is written as it is.
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(rect(), Qt::transparent);
    QColor c = ColorOf(LocatorLineColor(clLocator));
    c.setAlpha(LocatorWindowAlpha);
    QPen pen(c, 1);
    // Dash lengths are in pen widths, here pixels: 4 on, 2 off, 2 on, 2 off, repeating after 10.
    // The flat cap keeps the dashes from growing into the gaps.
    pen.setDashPattern({4, 2, 2, 2});
    pen.setCapStyle(Qt::FlatCap);
    g.setPen(pen);
    // The window is one pixel wide, and 0.5 is the middle of that pixel column.
    g.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
}

// ---------------------------------------------------------------------------
// TSelectedRectWindow

TSelectedRectWindow::TSelectedRectWindow(TMehrSpurControl* Owner) : QWidget(Owner), FOwner(Owner) {
    setObjectName(QStringLiteral("KTR_SelectedRectWindow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(1, 1);
}

void TSelectedRectWindow::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setOpacity(SelectedRectWindowAlpha / 255.0);
    const QColor s = ColorOf(CmdColor_Selected_Normal);
    // Too small for a frame around an inside, so the band is filled with the full colour and stays
    // visible as a thin line.
    if (width() < 2 || height() < 2) {
        g.fillRect(rect(), s);
        return;
    }
    QColor fill = s;
    // This alpha multiplies with the painter's opacity, so the inside is about half as strong (128
    // of 255) as the frame colour.
    fill.setAlpha(0x80);
    g.fillRect(rect(), fill);
    g.setPen(QPen(s, 1));
    g.setBrush(Qt::NoBrush);
    // A band that continues under the headers shows no left side.
    const int left = FOwner && FOwner->SelectPositionLeft_BelowHeaderPanel ? -1 : 0;
    g.drawRect(QRect(QPoint(left, 0), QPoint(width() - 1, height() - 1)));
}

// ---------------------------------------------------------------------------
// The timeline's side

int32_t TMehrSpurControl::TrackAreaLeft() const {
    // The first track gives the real left edge. Without tracks it is estimated from the header
    // width, so that positions can still be converted.
    return GetTrackCount() > 0 ? Tracks(0)->mapTo(this, QPoint(0, 0)).x() : FHeaderPanelWidth + 4;
}

void TMehrSpurControl::UpdateLocatorWindow(int32_t Action) {
    using namespace overlaystate;
    // Action 0 places the window; the others act on an existing one. The request is noted even if
    // there is no window yet.
    if (Action != 0) {
        RefreshRequest = true;
        if (!Window)
            return;
        switch (Action) {
        case 2:
            Window->update();
            break;
        case 3:
            // Forgetting the owner makes the next placement count as forced, which shows, raises
            // and repaints the window even at unchanged bounds.
            Window->BoundTo = nullptr;
            break;
        case 4:
            // Deletion happens later in the event loop. Until then the cleared name keeps a search
            // by object name from finding the old window, and the null pointer lets the next
            // placement create a new one.
            Window->setObjectName(QString());
            Window->hide();
            Window->deleteLater();
            Window = nullptr;
            Shown = false;
            break;
        default:
            break;
        }
        return;
    }
    QWidget* parent = parentWidget();
    if (!parent || !FRange.FUpdateLocatorWindow_Enabled)
        return;
    // While media is loading the window stays as it was, neither moved nor hidden.
    if (TGlobalMediaManager* gmm = GlobalMediaManager(); gmm && gmm->GetIsLoading())
        return;
    try {
        const int32_t left = TrackAreaLeft();
        const int32_t x = left + FRange.PositionToPixel(FRange.Locator(), !IsPlaying());
        // The locator has to lie between the left edge of the tracks and the right edge of the
        // timeline; scrolled out, it would be drawn over the headers or beside the control.
        const bool visible = isVisible() && x >= left && x <= width();
        if (!visible) {
            if (Window && Shown) {
                Shown = false;
                Window->hide();
            }
            return;
        }
        bool forced = false;
        if (!Window) {
            try {
                Window = new TLocatorWindow(parent);
                Shown = false;
            } catch (const std::exception& e) {
                LogMultitrackMessage(
                    QStringLiteral("TMehrSpurControl.UpdateLocatorWindow()->TLocatorWindow.CreateNew()") +
                    QString::fromUtf8(e.what()));
                return;
            }
        }
        // Another timeline may have used the window last, or this one may have moved to a new
        // parent. Qt hides a widget when its parent changes, so forced makes sure it is shown
        // again.
        if (Window->BoundTo != this || Window->parentWidget() != parent) {
            if (Window->parentWidget() != parent)
                Window->setParent(parent);
            Window->BoundTo = this;
            forced = true;
        }
        const QPoint origin = mapTo(parent, QPoint(x, 0));
        // Starts 12 pixels above the lower edge of the scroll bar panel if that shares the parent,
        // else 12 above the timeline. A panel at y 0 with height 40 gives a top of 28.
        const int32_t top = FScrollBarPanel && FScrollBarPanel->parentWidget() == parent
                                ? FScrollBarPanel->y() + FScrollBarPanel->height() - 12
                                : origin.y() - 12;
        // Down to just below the tracks, and no further than the parent
        // shows it.
        const int32_t bottom = std::min(origin.y() + height() + 2, parent->height());
        const QRect bounds(origin.x(), top, 1, std::max(1, bottom - top));
        // Calls that change nothing stop here, which spares moving and raising the window for the
        // same pixel.
        if (forced || !Shown || bounds != LastBounds) {
            LastBounds = bounds;
            Shown = true;
            Window->setGeometry(bounds);
            Window->show();
            Window->raise();
        }
        if (forced)
            Window->update();
    } catch (const std::exception& e) {
        LogMultitrackMessage(QStringLiteral("TMehrSpurControl.UpdateLocatorWindow() Exception: ") +
                             QString::fromUtf8(e.what()));
    }
}

void TMehrSpurControl::PaintSelectRect(int32_t PaintAction) {
    // 0 removes the band, 2 first takes the right end from the mouse, and other values redraw it
    // from the stored selection.
    if (PaintAction == 0) {
        delete FSelectedRectWindow.data();
        FSelectedRectWindow = nullptr;
        return;
    }
    if (PaintAction == 2) {
        if (!FSelectedRectWindow)
            return;
        const int32_t x = FScrollBar->mapFromGlobal(QCursor::pos()).x();
        SelectRect.setRight(x);
        // The end is kept as a position as well as a pixel, so the band stays attached to the same
        // place in the range when the view scrolls or zooms.
        SelectPositionRight = FRange.PixelToPosition(x, true);
    }
    const int32_t pw = FHeaderPanelWidth + 2;
    const int32_t trackLeft = TrackAreaLeft();
    int32_t left = trackLeft + FRange.PositionToPixel(SelectPositionLeft, true);
    int32_t right = trackLeft + FRange.PositionToPixel(SelectPositionRight, true);
    // The mouse may have been dragged to the left or upwards. Just the local values are swapped;
    // the stored ends keep their drag direction until SelectCommandsInSelectRect orders them.
    if (right < left)
        std::swap(left, right);
    int32_t top = SelectRect.top();
    int32_t bottom = SelectRect.bottom();
    if (bottom < top)
        std::swap(top, bottom);
    if (right == left)
        ++right;
    if (bottom == top)
        ++bottom;
    // Has to be noted before the clamp below, which removes the evidence. TSelectedRectWindow
    // reads it when painting the left side.
    SelectPositionLeft_BelowHeaderPanel = left < pw;
    left = std::max(left, pw);
    right = std::max(right, pw);
    // Panel to timeline: applies the vertical scroll.
    const int32_t dy = FMehrSpurPanel->y();
    // With top 50 and the panel scrolled to y -80 the result is -30, limited to -1: the upper edge
    // then lies just outside the view.
    top = std::max(top + dy, -1);
    bottom = std::min(bottom + dy, height());
    right = std::min(right, width());
    // Right and bottom are exclusive up to here, while this QRect constructor takes inclusive
    // corners: left 100 and right 150 give a width of 50.
    const QRect r(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (!FSelectedRectWindow) {
        FSelectedRectWindow = new TSelectedRectWindow(this);
        FSelectedRectWindow->DrawRect = r;
        FSelectedRectWindow->setGeometry(r);
        FSelectedRectWindow->show();
        FSelectedRectWindow->raise();
        return;
    }
    // Mouse moves that leave the rectangle as it was cause no new geometry and no repaint.
    if (FSelectedRectWindow->DrawRect == r)
        return;
    FSelectedRectWindow->DrawRect = r;
    FSelectedRectWindow->setGeometry(r);
    FSelectedRectWindow->show();
    FSelectedRectWindow->update();
}

void TMehrSpurControl::SelectCommandsInSelectRect() {
    TCommandListmanager* m = CommandListManager();
    // If the tested key is held down, the old selection stays and the band adds to it.
    if (m && !(AsyncKeyState(0x11) & 0x8000))
        m->UnSelectAll();
    // The corners as they were dragged, ordered (QRect::normalized would
    // shift a reversed rectangle by one pixel).
    SelectRect.setCoords(std::min(SelectRect.left(), SelectRect.right()),
                         std::min(SelectRect.top(), SelectRect.bottom()),
                         std::max(SelectRect.left(), SelectRect.right()),
                         std::max(SelectRect.top(), SelectRect.bottom()));
    if (SelectPositionRight < SelectPositionLeft)
        std::swap(SelectPositionLeft, SelectPositionRight);
    if (m) {
        TCommandListAccessGuard access(m, true);
        if (access.Granted()) {
            // The previous setting is kept and put back after the catch block, so a std::exception
            // from a track does not leave multi-selection switched on.
            const bool multi = m->MultiSelect;
            m->MultiSelect = true;
            try {
                for (int32_t i = 0; i < GetTrackCount(); ++i) {
                    TCustomSpurControl* t = Tracks(i);
                    // SelectRect is in panel coordinates, and each track needs them in its own.
                    // mapFrom requires the panel to be an ancestor of the track.
                    const QPoint tl = t->mapFrom(FMehrSpurPanel, SelectRect.topLeft());
                    const QPoint br = t->mapFrom(FMehrSpurPanel, SelectRect.bottomRight());
                    // Any vertical overlap is enough: for a track of height 30, a band from y 25
                    // to 90 hits it, while one starting at y 30 does not.
                    if (tl.y() < t->height() && br.y() > 0) {
                        QRect r;
                        // Left and right come from the stored positions instead of SelectRect's
                        // pixels, so scrolling sideways during the drag does not falsify the
                        // range.
                        r.setCoords(t->PositionToPixel(SelectPositionLeft, true), tl.y(),
                                    t->PositionToPixel(SelectPositionRight, true), br.y());
                        t->Select_AllCommandsInRect(r);
                    }
                }
            } catch (const std::exception& e) {
                LogMultitrackMessage(QStringLiteral("TMehrSpurControl.SelectCommandsInSelectRect: ") +
                                     QString::fromUtf8(e.what()));
            }
            m->MultiSelect = multi;
        }
    }
    // The band is removed and the rectangle cleared even if there were no command lists or no
    // access, so the next drag starts afresh.
    PaintSelectRect(0);
    SelectRect = QRect(0, 0, 0, 0);
}

} // namespace marlith

#include "moc_TimelineOverlays.cpp"
