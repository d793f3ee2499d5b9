/*
 * Paints two kinds of horizontal bar with the style's scroll-bar parts and connects them to a
 * range model that holds the values and interprets the mouse. Mouse events go into the model as
 * plain records; repaint requests and pointer moves come back through callbacks set at
 * construction, while cursor and hint are read after each mouse event. The model calculates in
 * client pixels, so the widget's size is brought up to date in it before painting or mouse
 * handling. The area bar runs the plain bar's painting first and then adds its overview strip and
 * time ruler below.
 */
#include "timeline/forms/ScrollZoomBars.h"

#include "core/Globale_Definitionen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace marlith {

namespace {

constexpr int SysBtnFace = 15;
constexpr int SysBtnShadow = 16;
constexpr int SysBtnText = 18;

// The shared value is read once, so the range check and the cast see the same number. Anything
// above ZeitFormatMS falls back to ZeitFormatHMSHS.
TZeitFormat CurrentZeitFormat() {
    const uint8_t f = TimeFormat.load();
    return f <= ZeitFormatMS ? TZeitFormat(f) : ZeitFormatHMSHS;
}

// A horizontal scroll-bar part of the style.
void DrawScrollBarPart(QWidget* W, QPainter& Canvas, const QRect& Rect, QStyle::ControlElement Part,
                       TScrollZoomBarStatus State, Qt::Orientation Orientation = Qt::Horizontal) {
    QStyleOptionSlider opt;
    opt.initFrom(W);
    opt.rect = Rect;
    opt.orientation = Orientation;
    opt.minimum = 0;
    opt.maximum = 100;
    // initFrom copies the widget's own enabled and hover state. These flags are cleared so that
    // the look follows State alone; szbsDisabled adds none of them back.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Enabled);
    if (Orientation == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    switch (State) {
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
    W->style()->drawControl(Part, &opt, &Canvas, W);
}

} // namespace

// Red is in the low byte and blue in the third: 0x808000 gives red 0, green 128 and blue 128,
// which is teal.
QColor ColorOf(TColor Color) {
    const TColor c = ColorToRGBValue(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------
// TScrollZoomBar

TScrollZoomBar::TScrollZoomBar(QWidget* Parent)
    : TScrollZoomBar(Parent, std::make_unique<TScrollZoomBarRange>()) {}

// Both kinds of bar are built through here. The area bar passes its own derived model, and the
// casts in its Range() rely on that.
TScrollZoomBar::TScrollZoomBar(QWidget* Parent, std::unique_ptr<TScrollZoomBarRange> ARange)
    : QWidget(Parent), FRange(std::move(ARange)) {
    Init();
}

// The connection is cut by hand because its lambda uses FRange, which is destroyed before the
// QWidget base deletes the child widgets.
TScrollZoomBar::~TScrollZoomBar() {
    if (FWaveView)
        disconnect(FWaveViewDestroyed);
    FRange->SetWaveViewControl(nullptr);
}

void TScrollZoomBar::Init() {
    // Qt no longer clears the background, so the paint code has to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive without a pressed button too, which lets the cursor and the hint follow a
    // hovering pointer.
    setMouseTracking(true);
    FColorBalken = HighlightColor();
    FRange->Sender = this;
    FRange->TextWidth = [this](const QString& Text) { return fontMetrics().horizontalAdvance(Text); };
    // Now asks for painting before the call returns; otherwise Qt merges the request with others
    // and paints later.
    FRange->OnRepaint = [this](bool Now) {
        if (Now)
            repaint();
        else
            update();
    };
    FRange->OnMovePointer = [this](int32_t X) {
        // The pointer stays on its screen row; platforms without pointer
        // control ignore the move.
        QCursor::setPos(QPoint(mapToGlobal(QPoint(X, 0)).x(), QCursor::pos().y()));
    };
    if (!qobject_cast<TScrollZoomBereichBar*>(this))
        resize(width(), 20);
    FRange->BuildCaption();
    FRange->SetClientSize(width(), height());
}

// IdleAction may set the same state again and again; the early return keeps that from causing
// repaints.
void TScrollZoomBar::SetBarState(TScrollZoomBarStatus Value) {
    if (Value == FBarState)
        return;
    FBarState = Value;
    update();
}

void TScrollZoomBar::SetColorBalken(TColor Value) {
    if (Value == FColorBalken)
        return;
    FColorBalken = Value;
    update();
}

// There is one connection handle, so the old view is disconnected before the handle is
// overwritten. Setting the same view again keeps the existing connection, and null only unlinks.
void TScrollZoomBar::SetWaveViewControl(TWaveViewBaseControl* Value) {
    if (FWaveView && FWaveView != Value)
        disconnect(FWaveViewDestroyed);
    if (Value && Value != FWaveView)
        FWaveViewDestroyed = connect(Value, &QObject::destroyed, this, [this] {
            // The signal comes from the view's QObject destructor, when its derived parts are
            // already gone, so the bar and the model must both drop it here.
            FWaveView = nullptr;
            FRange->SetWaveViewControl(nullptr);
        });
    FWaveView = Value;
    FRange->SetWaveViewControl(Value);
}

// Works from the current pointer position and button state instead of events, so the look also
// returns to normal after the pointer has left the widget.
void TScrollZoomBar::IdleAction(int64_t /*IdleTime*/) {
    try {
        if (!isEnabled()) {
            SetBarState(szbsDisabled);
            return;
        }
        const QRect& b = FRange->Balken();
        const QPoint p = mapFromGlobal(QCursor::pos());
        // The row spans the whole width at the thumb's height, so the thumb also turns hot when
        // the pointer is beside it.
        const QRect row(0, b.top(), width(), b.bottom() - b.top());
        // A drag may leave the row without losing its look, because ButtonDown alone rules out the
        // normal state.
        if (!FRange->ButtonDown() && !row.contains(p))
            SetBarState(szbsNormal);
        else
            SetBarState(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton) ? szbsPressed
                                                                                           : szbsHot);
    } catch (...) {
    }
}

void TScrollZoomBar::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FRange->SetClientSize(width(), height());
}

// Brings the model up to date first: size, caption format, then thumb rectangle. The rectangle is
// read only after CalcBalken.
void TScrollZoomBar::PaintBar(QPainter& Canvas, const QRect& Clip) {
    SyncClientSize();
    TScrollZoomBarRange& r = *FRange;
    const int32_t w = width();
    // Nothing to do if the clip lies wholly in the strips below. For instance, with a height of 33
    // and strips taking 23 rows, a clip starting at row 10 or lower is skipped.
    if (Clip.top() >= height() - r.Hoehe_Overview() - r.Hoehe_ZeitLeiste())
        return;
    r.CheckCaptionFormat();
    r.CalcBalken();
    const QRect& b = r.Balken();
    const int32_t thumbBottom = b.bottom();
    // Filled first: the style's page part need not paint every pixel, and
    // the bar paints opaquely (an earlier caption must not show through).
    Canvas.fillRect(QRect(0, 0, w, thumbBottom + 1), ColorOf(clSystemColor | SysBtnFace));
    DrawScrollBarPart(this, Canvas, QRect(0, 0, w, thumbBottom + 1), QStyle::CE_ScrollBarSubPage, FBarState);
    int32_t left = b.left();
    int32_t right = b.right();
    // Widens a thin thumb to at least 4 pixels, for drawing only. From 100 to 101 it grows on both
    // sides to 99 and 102, then to 98 and 103. At the left edge only the right side moves, so 0 to
    // 1 ends as 0 to 4.
    if (w > 4)
        while (right - left < 4) {
            if (left > 0)
                --left;
            if (right < w)
                ++right;
            if (left <= 0 && right >= w)
                break;
        }
    DrawScrollBarPart(this, Canvas, QRect(left, b.top() + 1, right - left, thumbBottom - b.top()),
                      QStyle::CE_ScrollBarSlider, FBarState);
    // Drawn last so that the caption stands over the thumb. drawText expects the baseline, hence
    // the added ascent to put the text's top at row 2.
    Canvas.setPen(ColorOf(clSystemColor | SysBtnText));
    Canvas.drawText(QPoint(r.CaptionX(), 2 + fontMetrics().ascent()), r.StrBereich());
}

void TScrollZoomBar::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    PaintBar(p, Event->rect());
}

void TScrollZoomBar::SyncClientSize() {
    // A hidden widget gets its resize events only when shown.
    if (FRange->ClientWidth() != width() || FRange->ClientHeight() != height())
        FRange->SetClientSize(width(), height());
}

// Left and Right tell which buttons are down after the event: on a release the button just let go
// is no longer included.
void TScrollZoomBar::HandleMouse(QMouseEvent* Event, TScrollZoomMouse::Kind Kind) {
    SyncClientSize();
    TScrollZoomMouse m;
    m.Type = Kind;
    m.X = int32_t(Event->position().x());
    m.Y = int32_t(Event->position().y());
    m.Left = Event->buttons() & Qt::LeftButton;
    m.Right = Event->buttons() & Qt::RightButton;
    m.Ctrl = Event->modifiers() & Qt::ControlModifier;
    FRange->HandleMouse(m);
    // Read after the model has handled the event, because that call may change the cursor and the
    // hint.
    switch (FRange->Cursor()) {
    case TScrollZoomCursor::Default:
        unsetCursor();
        break;
    case TScrollZoomCursor::SizeHorizontal:
        setCursor(Qt::SizeHorCursor);
        break;
    case TScrollZoomCursor::SplitHorizontal:
        setCursor(Qt::SplitHCursor);
        break;
    }
    setToolTip(FRange->Hint());
    Event->accept();
}

void TScrollZoomBar::mousePressEvent(QMouseEvent* Event) {
    if (FRange->Active)
        HandleMouse(Event, TScrollZoomMouse::Press);
}

void TScrollZoomBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (FRange->Active)
        HandleMouse(Event, TScrollZoomMouse::Release);
}

// Unlike presses and releases, moves reach the model even when it is not active.
void TScrollZoomBar::mouseMoveEvent(QMouseEvent* Event) {
    HandleMouse(Event, TScrollZoomMouse::Move);
}

// Qt sends this in place of the second press, so the model gets no press for it, yet a release
// still follows.
void TScrollZoomBar::mouseDoubleClickEvent(QMouseEvent* Event) {
    SyncClientSize();
    if (Event->button() == Qt::LeftButton)
        FRange->ShowWholeRange();
    Event->accept();
}

// ---------------------------------------------------------------------------
// TScrollZoomBereichBar

TScrollZoomBereichBar::TScrollZoomBereichBar(QWidget* Parent)
    : TScrollZoomBar(Parent, std::make_unique<TScrollZoomBereichBarRange>(96)) {
    Range().OnInvalidate = [this] { update(); };
    resize(100, 33);
    FRange->SetClientSize(width(), height());
}

// The order of painting matters: the area and locator lines start at row 0 and run across the
// thumb strip, so they must come after PaintBar.
void TScrollZoomBereichBar::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    TScrollZoomBereichBarRange& r = Range();
    const QRect clip = Event->rect();
    PaintBar(p, clip);
    const int32_t w = std::max(1, width());
    const int32_t h = std::max(1, height());
    FTop_Overview = r.Top_Overview();
    FTop_ZeitLeiste = r.Top_ZeitLeiste();
    // Equal values mean that there is no area to draw. An area too narrow for the scale is widened
    // to one pixel: if both ends fall on 40, xe becomes 41.
    int32_t xs = 0;
    int32_t xe = 0;
    if (r.AreaStart() != r.AreaStop()) {
        xs = r.ValueToPixel(r.AreaStart());
        xe = r.ValueToPixel(r.AreaStop());
        if (xe == xs)
            ++xe;
    }
    // Overview.
    const QColor face = ColorOf(clSystemColor | SysBtnFace);
    p.fillRect(QRect(0, FTop_Overview, w, FTop_ZeitLeiste + 1 - FTop_Overview), face);
    if (xs != xe) {
        p.setPen(ColorOf(ColorBereich));
        // The hooks at the two ends are at most 3 pixels long and shrink with the area, so they do
        // not reach past the opposite end.
        const int32_t k = std::min(xe - xs, 3);
        p.drawLine(xs, 0, xs + k, 0);
        p.drawLine(xe - k, 0, xe, 0);
        p.drawLine(xs, 0, xs, FTop_ZeitLeiste - 2);
        p.drawLine(xe, 0, xe, FTop_ZeitLeiste - 2);
    }
    // A locator outside the whole range is left out rather than drawn at the edge.
    if (r.Locator() >= r.Min() && r.Locator() <= r.Max()) {
        const int32_t x = r.ValueToPixel(r.Locator());
        p.setPen(ColorOf(ColorLocator));
        p.drawLine(x, 0, x, FTop_ZeitLeiste - 2);
    }
    // Ruler.
    FTop_ZeitLeiste += 1;
    const TZeitFormat format = CurrentZeitFormat();
    const double origin = r.RulerOrigin();
    auto rulerPixel = [&](int64_t t) { return r.RulerPixel(t); };
    {
        // The strip is filled first: the style's page part need not cover
        // every pixel, and labels of an earlier paint must not show through.
        p.fillRect(QRect(0, FTop_ZeitLeiste, w, h - FTop_ZeitLeiste), face);
        QStyleOptionSlider opt;
        opt.initFrom(this);
        opt.rect = QRect(0, FTop_ZeitLeiste, w, h - FTop_ZeitLeiste);
        opt.orientation = Qt::Horizontal;
        opt.state |= QStyle::State_Horizontal;
        style()->drawControl(QStyle::CE_ScrollBarSubPage, &opt, &p, this);
    }
    QFont small = font();
    // The font follows the strip's height but stays at 6 pixels or more: a strip of 15 gives 12,
    // one of 8 gives 6 instead of 5.
    small.setPixelSize(std::max(6, r.Hoehe_ZeitLeiste() - 3));
    p.setFont(small);
    const QFontMetrics metrics(small);
    const QColor teal = ColorOf(0x808000);
    const QColor shadow = ColorOf(clSystemColor | SysBtnShadow);
    const QColor text = ColorOf(clSystemColor | SysBtnText);
    // The area marks first: the labels are written over them.
    if (r.AreaStart() != r.AreaStop() && origin + double(r.Bereich()) > double(r.AreaStart()) &&
        origin < double(r.AreaStop())) {
        // These pixels refer to the visible window, not to the whole range as in the overview, so
        // either end may lie outside the widget.
        const int32_t f = rulerPixel(r.AreaStart());
        const int32_t g = rulerPixel(r.AreaStop());
        const int32_t k = g < f ? 0 : std::min(g - f, 3);
        p.setPen(ColorOf(ColorBereich));
        // Each end is checked on its own, so an area that runs out of the window on one side still
        // shows its mark on the other.
        if (f >= 0 && f <= w - 3) {
            p.drawLine(f, h, f, FTop_ZeitLeiste);
            p.drawLine(f, FTop_ZeitLeiste, f + k, FTop_ZeitLeiste);
        }
        if (g >= 0 && g <= w - 3) {
            p.drawLine(g, h, g, FTop_ZeitLeiste);
            p.drawLine(g, FTop_ZeitLeiste, g - k, FTop_ZeitLeiste);
        }
    }
    // The labels are measured with the same small font that draws them, so their rectangles fit
    // the text. The model's unraised top is passed, hence the minus one.
    FLastRulerLabels = r.RulerLabels(
        format, [&metrics](const QString& T) { return metrics.horizontalAdvance(T); }, FTop_ZeitLeiste - 1,
        metrics.height());
    for (const TRulerLabel& l : FLastRulerLabels) {
        p.setPen(teal);
        p.drawLine(l.TickX, h - 3, l.TickX, h);
        p.setPen(shadow);
        p.drawLine(l.TickX + 1, h - 3, l.TickX + 1, h);
        // A label with an empty rectangle keeps its tick but gets no text.
        if (l.TextRect.isEmpty())
            continue;
        p.setPen(text);
        p.drawText(QPoint(l.TextRect.left(), l.TextRect.top() + metrics.ascent()), l.Text);
    }
    // Runs last, over everything else, and receives the painter with the ruler's small font still
    // set.
    if (r.OnOwnPainting)
        r.OnOwnPainting(p, clip);
}

} // namespace marlith

#include "moc_ScrollZoomBars.cpp"
