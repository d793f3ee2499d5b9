/*
 * Builds a viewer in which an area bar at the top and a vertical bar at the right steer one data
 * panel. The panel stores no range: its getters and setters pass through to the area bar, whose
 * callbacks in turn repaint or scroll the panel. A panel is constructed with the finished
 * component as its owner and then handed to SetDataPanel, which places it inside the client frame.
 * From then on its width follows the frame through an event filter, and its height follows the
 * vertical bar.
 */
#include "timeline/forms/ScrollZoomViewer.h"

#include "core/MessageBox.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/VerticalWindowBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace marlith {

// ---------------------------------------------------------------------------
// TScrollZoomViewerPanel

TScrollZoomViewerPanel::TScrollZoomViewerPanel(QWidget* Owner) : QWidget(Owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Kept in a member because SetDataPanel later moves the panel under the client frame, after
    // which the parent is no longer the component.
    FViewer = qobject_cast<TScrollZoomViewerComponent*>(Owner);
    // With a wrong owner the object still exists but has no bar: its getters return 0 and its
    // setters do nothing.
    if (!FViewer) {
        KTRMessageBox(QStringLiteral("Owner of TScrollZoomViewerPanel must be of type TScrollZoomViewerComponent"),
                      QStringLiteral("ScrollZoomViewerComponent Create failed"), 0);
        return;
    }
    // The model has one slot for each of these callbacks, so a panel constructed later on the same
    // viewer takes them over.
    TScrollZoomBereichBarRange& r = FViewer->HorizontalScrollBar()->Range();
    // Changes of the limits or of the window's width repaint the whole panel; only a change of
    // position can be handled by scrolling.
    r.OnMinChanged = [this](void*, int64_t, int64_t) { EvRangeChanged(); };
    r.OnMaxChanged = r.OnMinChanged;
    r.OnBereichChanged = r.OnMinChanged;
    r.OnPositionChanged = [this](void*, int64_t f, int64_t t) { EvPositionChanged(f, t); };
}

TScrollZoomBereichBar* TScrollZoomViewerPanel::Bar() const {
    return FViewer ? FViewer->HorizontalScrollBar() : nullptr;
}

// Collected anew at each call, so the conversions below work with the bar's present values.
TViewerRange TScrollZoomViewerPanel::Range() const {
    TViewerRange r;
    r.Position = GetPosition();
    r.Bereich = GetBereich();
    r.Min = GetMin();
    r.Max = GetMax();
    return r;
}

void TScrollZoomViewerPanel::SetMin(int64_t Value) {
    if (Bar())
        Bar()->SetMin(Value);
}
int64_t TScrollZoomViewerPanel::GetMin() const {
    return Bar() ? Bar()->Min() : 0;
}
void TScrollZoomViewerPanel::SetMax(int64_t Value) {
    if (Bar())
        Bar()->SetMax(Value);
}
int64_t TScrollZoomViewerPanel::GetMax() const {
    return Bar() ? Bar()->Max() : 0;
}
void TScrollZoomViewerPanel::SetBereich(int64_t Value) {
    if (Bar())
        Bar()->SetBereich(Value);
}
int64_t TScrollZoomViewerPanel::GetBereich() const {
    return Bar() ? Bar()->Bereich() : 0;
}
void TScrollZoomViewerPanel::SetPosition(int64_t Value) {
    if (Bar())
        Bar()->SetPosition(Value);
}
int64_t TScrollZoomViewerPanel::GetPosition() const {
    return Bar() ? Bar()->Position() : 0;
}
int64_t TScrollZoomViewerPanel::GetLocator() const {
    return Bar() ? Bar()->Locator() : 0;
}
int64_t TScrollZoomViewerPanel::GetAreaStart() const {
    return Bar() ? Bar()->AreaStart() : 0;
}
int64_t TScrollZoomViewerPanel::GetAreaStop() const {
    return Bar() ? Bar()->AreaStop() : 0;
}

// Repaints two narrow strips instead of the panel. The old column is worked out before the bar
// gets the new value, since it could not be found afterwards. With the locator going from column
// 50 to 80, columns 47 to 53 and then 79 to 81 are painted at once.
void TScrollZoomViewerPanel::SetLocator(int64_t Value) {
    if (!Bar() || Value == Bar()->Locator())
        return;
    const int32_t h = height();
    const int32_t p = XPositionToPixel(Bar()->Locator());
    Bar()->SetLocator(Value);
    repaint(QRect(p - 3, 0, 7, h));
    const int32_t q = XPositionToPixel(Bar()->Locator());
    repaint(QRect(q - 1, 0, 3, h));
}

// Repaints only the stretch between the old and the new edge, with 3 pixels to spare on each side
// and cut to the panel. An edge moving from column 100 to 140 gives a strip that starts at 97 and
// is 46 wide.
void TScrollZoomViewerPanel::SetAreaStart(int64_t Value) {
    if (!Bar() || Value == Bar()->AreaStart())
        return;
    const int64_t old = Bar()->AreaStart();
    Bar()->SetAreaStart(Value);
    const int32_t a = XPositionToPixel(old);
    // The value is read back from the bar, so the strip matches what the bar holds even if that
    // differs from Value.
    const int32_t b = XPositionToPixel(Bar()->AreaStart());
    const int32_t x1 = std::max(std::min(a, b) - 3, 0);
    const int32_t x2 = std::min(std::max(a, b) + 3, width());
    update(QRect(x1, 0, x2 - x1, height()));
}

// Works as SetAreaStart does, for the other end. An old edge left of the panel is cut off: columns
// -50 and 20 give a strip from 0 to 23.
void TScrollZoomViewerPanel::SetAreaStop(int64_t Value) {
    if (!Bar() || Value == Bar()->AreaStop())
        return;
    const int64_t old = Bar()->AreaStop();
    Bar()->SetAreaStop(Value);
    const int32_t a = XPositionToPixel(old);
    const int32_t b = XPositionToPixel(Bar()->AreaStop());
    const int32_t x1 = std::max(std::min(a, b) - 3, 0);
    const int32_t x2 = std::min(std::max(a, b) + 3, width());
    update(QRect(x1, 0, x2 - x1, height()));
}

// The horizontal conversions depend on the panel's width and the bar's range, so a stored pixel
// becomes stale when either changes.
int64_t TScrollZoomViewerPanel::XPixelToPosition(int32_t APixel) const {
    return ViewerXPixelToPosition(APixel, width(), Range());
}
double TScrollZoomViewerPanel::XPixelToFaktor(int32_t APixel) const {
    return ViewerXPixelToFaktor(APixel, width(), Range());
}
int32_t TScrollZoomViewerPanel::XPositionToPixel(int64_t APosition) const {
    return ViewerXPositionToPixel(APosition, width(), Range());
}
int32_t TScrollZoomViewerPanel::XFaktorToPixel(double AFaktor) const {
    return ViewerXFaktorToPixel(AFaktor, width(), Range());
}
// The vertical conversions use the height alone; the bar's range has no part in them.
int32_t TScrollZoomViewerPanel::YFaktorToPixel(double AFaktor) const {
    return ViewerYFaktorToPixel(AFaktor, height());
}
double TScrollZoomViewerPanel::YPixelToFaktor(int32_t APixel) const {
    return ViewerYPixelToFaktor(APixel, height());
}

void TScrollZoomViewerPanel::EvRangeChanged() {
    update();
}

// Shifts the pixels already painted and leaves Qt to repaint just the uncovered strip. At 10 units
// a pixel, going from 0 to 500 gives dx = -50: the contents move left and 50 columns at the right
// are painted anew. A move within the same pixel does nothing.
void TScrollZoomViewerPanel::EvPositionChanged(int64_t FromValue, int64_t ToValue) {
    const int32_t dx = XPositionToPixel(FromValue) - XPositionToPixel(ToValue);
    if (dx != 0)
        scroll(dx, 0);
}

// Has to fill the whole clip, because Qt does not clear the background of an opaque widget.
void TScrollZoomViewerPanel::PaintBkGnd(QPainter& Canvas, const QRect& Clip) {
    Canvas.fillRect(Clip, palette().color(QPalette::Window));
}

// The locator is painted last so that it stays on top. The clip may be only a few columns wide, as
// after SetLocator.
void TScrollZoomViewerPanel::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    PaintBkGnd(p, Event->rect());
    PaintContents(p, Event->rect());
    PaintLocator(p, Event->rect());
}

// ---------------------------------------------------------------------------
// TScrollZoomViewerComponent

TScrollZoomViewerComponent::TScrollZoomViewerComponent(QWidget* Parent) : QWidget(Parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel_Oben = new QWidget(this);
    Panel_Oben->setFixedHeight(32);
    auto* top = new QHBoxLayout(Panel_Oben);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    HScrollBar = new TScrollZoomBereichBar(Panel_Oben);
    HScrollBar->setFixedHeight(32);
    // Gives the model its height right away, without waiting for the first resize event.
    HScrollBar->Range().SetClientSize(HScrollBar->width(), 32);
    HScrollBar->ColorBereich = 0xFF00FF;
    Panel_AbstandHalter = new QWidget(Panel_Oben);
    // A provisional width; the final one is set at the end, when the client frame and the vertical
    // bar exist.
    Panel_AbstandHalter->setFixedWidth(15);
    top->addWidget(HScrollBar, 1);
    top->addWidget(Panel_AbstandHalter);
    outer->addWidget(Panel_Oben);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    Panel_Client = new QFrame(this);
    Panel_Client->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Resizes of the client frame arrive in eventFilter, even before there is a data panel, hence
    // the null check in the handler.
    Panel_Client->installEventFilter(this);
    VScrollBar = new TVerticalWindowBar(this);
    // The vertical bar decides the panel's height only; the width is passed back unchanged.
    VScrollBar->OnWindowHeightChanged = [this](TVerticalWindowBar*, int32_t NewHeight) {
        if (FDataPanel)
            FDataPanel->resize(FDataPanel->width(), NewHeight);
    };
    body->addWidget(Panel_Client, 1);
    body->addWidget(VScrollBar);
    outer->addLayout(body, 1);
    // The area bar spans the data panel's columns exactly (the panel sits
    // at the client panel's left edge, as wide as the client inside its
    // frame): the frame's width and the vertical bar are left out on the
    // right, so that a position's time in the ruler stands above the
    // column the panel shows it in.
    Panel_AbstandHalter->setFixedWidth(2 * Panel_Client->frameWidth() + VScrollBar->width());
}

// The panel becomes a child of the client frame, which then owns it. Null only unlinks: the
// earlier panel is neither hidden nor deleted here.
void TScrollZoomViewerComponent::SetDataPanel(TScrollZoomViewerPanel* Value) {
    FDataPanel = Value;
    if (Value) {
        Value->setParent(Panel_Client);
        Value->move(0, 0);
        Value->resize(Panel_Client->contentsRect().size());
        // setParent hides a widget, so it has to be shown again.
        Value->show();
    }
    // Linked last, when the panel already has its place and first size.
    VScrollBar->SetControlWindow(Value);
}

int32_t TScrollZoomViewerComponent::GetSampleRate() const {
    return HScrollBar->Range().SampleRate;
}

void TScrollZoomViewerComponent::SetSampleRate(int32_t Value) {
    HScrollBar->Range().SampleRate = Value;
}

// Keeps the height, which belongs to the vertical bar and may exceed the frame; taking the frame's
// height here would undo it.
void TScrollZoomViewerComponent::EvClientPanelResize() {
    if (FDataPanel)
        FDataPanel->resize(Panel_Client->contentsRect().width(), FDataPanel->height());
}

// The frame already has its new size when this event arrives. The event is passed on, so the frame
// still handles it itself.
bool TScrollZoomViewerComponent::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Panel_Client && Event->type() == QEvent::Resize)
        EvClientPanelResize();
    return QWidget::eventFilter(Watched, Event);
}

} // namespace marlith

#include "moc_ScrollZoomViewer.cpp"
