#include "ui/forms/controls/ZRL_Components.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ControlPaint.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <vector>

namespace marlith {

namespace {

// The unit-wide state of the speed buttons.
std::vector<QPointer<TZRLSpeedButton>>& ZRLBorderedButtons() {
    static std::vector<QPointer<TZRLSpeedButton>> List;
    return List;
}
QPointer<TZRLSpeedButton>& ZRLLastHoveredButton() {
    static QPointer<TZRLSpeedButton> Button;
    return Button;
}
bool ZRLSweepRunning = false;
QPointer<QTimer>& ZRLRepeatTimer() {
    static QPointer<QTimer> Timer;
    return Timer;
}
QPointer<TRepeatButton>& ZRLRepeatTimerButton() {
    static QPointer<TRepeatButton> Button;
    return Button;
}

void ZRLRemoveBordered(const TZRLSpeedButton* Button) {
    auto& list = ZRLBorderedButtons();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [Button](const QPointer<TZRLSpeedButton>& p) { return p.data() == Button; }),
               list.end());
}

// The timer is freed later when its own tick frees it.
void ZRLFreeRepeatTimer(bool Now) {
    QTimer* timer = ZRLRepeatTimer();
    ZRLRepeatTimer() = nullptr;
    ZRLRepeatTimerButton() = nullptr;
    if (!timer)
        return;
    timer->stop();
    if (Now)
        delete timer;
    else
        timer->deleteLater();
}

// Frame of a button or panel: raised or sunken, one pixel.
void ZRLDrawFrame(QPainter& P, const QRect& R, const QColor& TopLeft, const QColor& BottomRight) {
    P.setPen(TopLeft);
    P.drawLine(R.left(), R.bottom(), R.left(), R.top());
    P.drawLine(R.left(), R.top(), R.right(), R.top());
    P.setPen(BottomRight);
    P.drawLine(R.right(), R.top(), R.right(), R.bottom());
    P.drawLine(R.right(), R.bottom(), R.left(), R.bottom());
}

// A splitter handle that reports the start of a drag and paints itself
// as a thin line or a bevelled bar.
class TNotifySplitterHandle : public QSplitterHandle {
public:
    TNotifySplitterHandle(Qt::Orientation Orientation, TNotifySplitter* Parent)
        : QSplitterHandle(Orientation, Parent), FOwner(Parent) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && FOwner && FOwner->OnStartSplitting)
            FOwner->OnStartSplitting(FOwner);
        QSplitterHandle::mousePressEvent(Event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width(), h = height();
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (h < 2 || w < 2) {
            p.setPen(QColor(128, 128, 128));
            p.drawLine(0, 0, w - 1, h - 1);
            return;
        }
        p.setPen(QColorOfTColor(SystemColor(COLOR_BTNSHADOW)));
        p.drawLine(0, h, 0, 0);
        p.drawLine(0, 0, w - 1, 0);
        p.setPen(Qt::white);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        p.drawLine(w - 1, h - 1, 0, h - 1);
    }

private:
    TNotifySplitter* FOwner;
};

} // namespace

// ---- TImageList -----------------------------------------------------------------

TImageList::TImageList(QObject* Parent) : QObject(Parent) {}
TImageList::~TImageList() = default;

QPixmap TImageList::Image(int Index) const {
    return Index >= 0 && Index < FImages.size() ? FImages[Index] : QPixmap();
}

int TImageList::Add(const QPixmap& Image) {
    FImages.append(Image);
    Q_EMIT Changed();
    return int(FImages.size()) - 1;
}

void TImageList::Clear() {
    FImages.clear();
    Q_EMIT Changed();
}

// ---- TSpeedButton ---------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* Parent) : QAbstractButton(Parent) {
    setFocusPolicy(Qt::NoFocus);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetGroupIndex(int Value) {
    if (Value == FGroupIndex)
        return;
    FGroupIndex = Value;
    if (FGroupIndex == 0 && FDown) {
        FDown = false;
        update();
    } else if (FDown) {
        SetDown(true); // the others of the new group go up
    }
}

void TSpeedButton::SetDown(bool Value) {
    if (FGroupIndex == 0)
        Value = false;
    if (Value != FDown) {
        FDown = Value;
        update();
    }
    if (Value && parentWidget()) {
        for (TSpeedButton* other : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->FGroupIndex == FGroupIndex && other->FDown)
                other->SetDown(false);
    }
}

void TSpeedButton::SetFlat(bool Value) {
    if (Value != FFlat) {
        FFlat = Value;
        update();
    }
}

void TSpeedButton::SetGlyph(const QPixmap& Glyph) {
    FGlyph = Glyph;
    update();
}

void TSpeedButton::Click() {
    Q_EMIT clicked(false);
}

QSize TSpeedButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 6, h = 6;
    if (!FGlyph.isNull()) {
        w += FGlyph.width();
        h += FGlyph.height();
    }
    if (!text().isEmpty()) {
        w += fm.horizontalAdvance(text()) + (FGlyph.isNull() ? 0 : 4);
        h = std::max(h, fm.height() + 6);
    }
    return QSize(std::max(w, 23), std::max(h, 22));
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool pressed = isDown() || FDown;
    if (pressed)
        p.fillRect(rect(),
                   isDown() ? pal.color(QPalette::Button).darker(115) : pal.color(QPalette::Midlight));
    else if (!FFlat)
        p.fillRect(rect(), pal.color(QPalette::Button));
    if (pressed)
        ZRLDrawFrame(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    else if (!FFlat || (ShowsHoverBorder() && isEnabled()))
        ZRLDrawFrame(p, r, pal.color(QPalette::Light), pal.color(QPalette::Dark));

    const int shift = isDown() ? 1 : 0;
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const int glyphWidth = FGlyph.isNull() ? 0 : int(FGlyph.deviceIndependentSize().width());
    const int gap = glyphWidth && textWidth ? 4 : 0;
    int x = (width() - glyphWidth - gap - textWidth) / 2 + shift;
    if (glyphWidth) {
        const int gh = int(FGlyph.deviceIndependentSize().height());
        if (isEnabled())
            p.drawPixmap(x, (height() - gh) / 2 + shift, FGlyph);
        else {
            p.setOpacity(0.4);
            p.drawPixmap(x, (height() - gh) / 2 + shift, FGlyph);
            p.setOpacity(1.0);
        }
        x += glyphWidth + gap;
    }
    if (textWidth) {
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(QRect(x, shift, textWidth + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

void TSpeedButton::enterEvent(QEnterEvent* Event) {
    FMouseInControl = true;
    update();
    QAbstractButton::enterEvent(Event);
}

void TSpeedButton::leaveEvent(QEvent* Event) {
    FMouseInControl = false;
    update();
    QAbstractButton::leaveEvent(Event);
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* Event) {
    // A click on a grouped button puts it down (or up again with AllowAllUp).
    if (Event->button() == Qt::LeftButton && isDown() && hitButton(Event->position().toPoint()) &&
        FGroupIndex != 0) {
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    QAbstractButton::mouseReleaseEvent(Event);
}

// ---- TZRLSpeedButton ------------------------------------------------------------

TZRLSpeedButton::TZRLSpeedButton(QWidget* Parent) : TSpeedButton(Parent) {
    SetFlat(true);
}

TZRLSpeedButton::~TZRLSpeedButton() {
    FDestroying = true;
    disconnect(FImageListChangeLink);
    ZRLRemoveBordered(this);
}

int TZRLSpeedButton::LimitImageIndex(int Value) const {
    if (FImageList)
        Value = std::min(Value, FImageList->Count() - 1);
    return std::max(Value, -1);
}

void TZRLSpeedButton::SetImageList(TImageList* Value) {
    if (Value == FImageList)
        return;
    disconnect(FImageListChangeLink);
    FImageList = Value; // forgets the list when the list is destroyed
    if (Value)
        FImageListChangeLink = connect(Value, &TImageList::Changed, this, [this] {
            if (!FDestroying)
                UpdateGlyph();
        });
    const int current = FImageIndex;
    FImageIndex = INT_MIN; // forces the glyph refresh
    SetCurrentImageIndex(current);
}

void TZRLSpeedButton::SetImageIndex(int Value) {
    Value = LimitImageIndex(Value);
    if (Value != FImageIndexUp) {
        FImageIndexUp = Value;
        if (!GetDown())
            SetCurrentImageIndex(Value);
    }
}

void TZRLSpeedButton::SetImageIndexDown(int Value) {
    Value = LimitImageIndex(Value);
    if (Value != FImageIndexDown) {
        FImageIndexDown = Value;
        if (GetDown())
            SetCurrentImageIndex(Value);
    }
}

void TZRLSpeedButton::SetCurrentImageIndex(int Value) {
    Value = LimitImageIndex(Value);
    if (Value != FImageIndex) {
        FImageIndex = Value;
        UpdateGlyph();
    }
}

void TZRLSpeedButton::UpdateGlyph() {
    QPixmap glyph;
    if (FImageList && FImageIndex >= 0 && FImageIndex < FImageList->Count())
        glyph = FImageList->Image(FImageIndex);
    SetGlyph(glyph);
}

void TZRLSpeedButton::SetDown(bool Value) {
    if (FImageList) {
        const int wanted = Value ? FImageIndexDown : FImageIndexUp;
        if (wanted != FImageIndex)
            SetCurrentImageIndex(wanted);
    }
    TSpeedButton::SetDown(Value);
}

void TZRLSpeedButton::SetFontHeightFixed(bool Value) {
    if (!Value)
        FFixedFontHeight = -1;
    else if (FFixedFontHeight < 0)
        FFixedFontHeight = 0;
}

void TZRLSpeedButton::paintEvent(QPaintEvent* Event) {
    if (FFixedFontHeight == 0)
        FFixedFontHeight = std::abs(QFontInfo(font()).pixelSize());
    if (FFixedFontHeight > 0 && font().pixelSize() != FFixedFontHeight) {
        QFont f = font();
        f.setPixelSize(FFixedFontHeight);
        setFont(f);
    }
    TSpeedButton::paintEvent(Event);
}

void TZRLSpeedButton::enterEvent(QEnterEvent* Event) {
    if (!FMouseInside) {
        FMouseInside = true;
        TZRLSpeedButton* last = ZRLLastHoveredButton();
        if (last && last != this) {
            if (!ZRLSweepRunning)
                ZRLRemoveBordered(last);
            last->FMouseInside = false;
            last->update();
        }
        if (!ZRLSweepRunning && !IsBorderedButton(this))
            ZRLBorderedButtons().push_back(this);
        ZRLLastHoveredButton() = this;
    }
    TSpeedButton::enterEvent(Event);
}

void TZRLSpeedButton::leaveEvent(QEvent* Event) {
    if (FMouseInside) {
        FMouseInside = false;
        ZRLLastHoveredButton() = nullptr;
        if (!ZRLSweepRunning)
            ZRLRemoveBordered(this);
    }
    TSpeedButton::leaveEvent(Event);
}

void TZRLSpeedButton::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton && Event->buttons() == Qt::RightButton &&
        Event->modifiers() == Qt::NoModifier && OnRightClick) {
        // The matching release is swallowed; the press does not reach the button.
        FSwallowRightRelease = true;
        Event->accept();
        OnRightClick(this);
        return;
    }
    TSpeedButton::mousePressEvent(Event);
}

void TZRLSpeedButton::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::RightButton && FSwallowRightRelease) {
        FSwallowRightRelease = false;
        Event->accept();
        return;
    }
    TSpeedButton::mouseReleaseEvent(Event);
}

void TZRLSpeedButton::contextMenuEvent(QContextMenuEvent* Event) {
    if (OnRightClick) {
        Event->accept(); // handled: no popup menu
        return;
    }
    TSpeedButton::contextMenuEvent(Event);
}

void TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn() {
    if (ZRLBorderedButtons().empty())
        return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    while (under && !under->isEnabled()) // disabled controls do not count
        under = under->parentWidget();
    UnBorderBorderedButtonsWithNoMouseIn(under);
}

void TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn(QWidget* ControlUnderPointer) {
    struct TSweepFlag {
        TSweepFlag() { ZRLSweepRunning = true; }
        ~TSweepFlag() { ZRLSweepRunning = false; }
    } flag;
    auto& list = ZRLBorderedButtons();
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        TZRLSpeedButton* button = list[size_t(i)];
        if (!button) {
            list.erase(list.begin() + i);
        } else if (button->FAutoUnBorder) {
            if (button != ControlUnderPointer) {
                button->FMouseInside = false;
                button->update();
                list.erase(list.begin() + i);
            }
        } else {
            list.erase(list.begin() + i);
        }
    }
}

int TZRLSpeedButton::BorderedButtonCount() {
    return int(ZRLBorderedButtons().size());
}

bool TZRLSpeedButton::IsBorderedButton(const TZRLSpeedButton* Button) {
    const auto& list = ZRLBorderedButtons();
    return std::any_of(list.begin(), list.end(),
                       [Button](const QPointer<TZRLSpeedButton>& p) { return p.data() == Button; });
}

TZRLSpeedButtonNoSubClassing::TZRLSpeedButtonNoSubClassing(QWidget* Parent) : TZRLSpeedButton(Parent) {
    FFixedFontHeight = 0;
}

// ---- TRepeatButton --------------------------------------------------------------

TRepeatButton::TRepeatButton(QWidget* Parent) : TZRLSpeedButton(Parent) {}

TRepeatButton::~TRepeatButton() {
    if (ZRLRepeatTimerButton().data() == this)
        ZRLFreeRepeatTimer(false);
}

void TRepeatButton::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        if (!ZRLRepeatTimer()) {
            auto* timer = new QTimer;
            timer->setInterval(50);
            QObject::connect(timer, &QTimer::timeout, [] { TRepeatButton::RepeatTimerTick(); });
            ZRLRepeatTimer() = timer;
        }
        ZRLRepeatTimerButton() = this;
        ZRLRepeatTimer()->start();
    }
    TZRLSpeedButton::mousePressEvent(Event);
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        ZRLFreeRepeatTimer(false);
    TZRLSpeedButton::mouseReleaseEvent(Event);
}

void TRepeatButton::RepeatTimerTick() {
    QTimer* timer = ZRLRepeatTimer();
    if (!timer)
        return;
    timer->stop();
    TRepeatButton* button = ZRLRepeatTimerButton();
    if (button)
        button->Click();
    if (ZRLRepeatTimer() != timer) // the click let the timer go
        return;
    // A lost release must not leave the button repeating.
    if (button && GetAsyncKeyStateIfAppActive(LeftMouseButtonKey()) < 0)
        timer->start();
    else
        ZRLFreeRepeatTimer(false);
}

bool TRepeatButton::RepeatTimerExists() {
    return !ZRLRepeatTimer().isNull();
}

TRepeatButton* TRepeatButton::RepeatTimerButton() {
    return ZRLRepeatTimerButton();
}

// ---- TDropDownButton ------------------------------------------------------------

TDropDownButton::TDropDownButton(QWidget* Parent) : TSpeedButton(Parent) {
    SetFlat(true);
}

TDropDownButton::~TDropDownButton() {
    // An open drop-down (a child of the form) goes with its form; a closed
    // one holds nothing.
    if (FDropDownPageScroller && !FDropDownPageScroller->widget())
        delete FDropDownPageScroller.data();
}

void TDropDownButton::SetDropDownPanel(QWidget* Panel) {
    if (Panel == FDropDownPanel)
        return;
    CloseDropDown();
    FDropDownPanel = Panel;
}

void TDropDownButton::CloseDropDown() {
    if (!FDropDownPageScroller)
        return;
    FDropDownPageScroller->hide();
    // The panel goes back to where it came from while the drop-down is closed.
    if (FDropDownPageScroller->widget()) {
        QWidget* panel = FDropDownPageScroller->takeWidget();
        panel->hide();
        panel->setParent(FPanelHome);
    }
}

bool TDropDownButton::DroppedDown() const {
    return FDropDownPageScroller && FDropDownPageScroller->isVisible();
}

void TDropDownButton::OpenDropDown() {
    QWidget* form = window();
    if (!FDropDownPageScroller) {
        auto* scroller = new QScrollArea(form);
        scroller->hide();
        scroller->setObjectName(QStringLiteral("DropDownPageScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(false);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QPalette pal = scroller->palette();
        pal.setColor(QPalette::Window, QColorOfTColor(SystemColor(COLOR_BTNSHADOW)));
        scroller->setPalette(pal);
        scroller->setAutoFillBackground(true);
        FDropDownPageScroller = scroller;
    }
    QScrollArea* scroller = FDropDownPageScroller;
    if (scroller->isVisible())
        return;
    if (scroller->parentWidget() != form)
        scroller->setParent(form); // floats over the form
    if (scroller->widget() != FDropDownPanel) {
        FPanelHome = FDropDownPanel->parentWidget();
        scroller->setWidget(FDropDownPanel);
    }
    const int w = std::max(1, std::min(FDropDownPanel->width() + 1, form->width() - 5));
    scroller->resize(w, FDropDownPanel->height());
    mHint = toolTip();
    MausDown = true;
    const QPoint anchor = mapTo(form, QPoint(width() / 2, height() - 1));
    const int left = std::max(0, std::min(anchor.x() - w / 2, form->width() - w - 1));
    scroller->move(left, anchor.y() + 1);
    FDropDownPanel->show();
    scroller->show();
    scroller->raise();
    scroller->repaint();
}

QWidget* TDropDownButton::PanelControlAt(const QPoint& GlobalPos) const {
    if (!FDropDownPanel || !FDropDownPageScroller || !FDropDownPageScroller->isVisible())
        return nullptr;
    QWidget* viewport = FDropDownPageScroller->viewport();
    if (!viewport->rect().contains(viewport->mapFromGlobal(GlobalPos)))
        return nullptr;
    const QPoint p = FDropDownPanel->mapFromGlobal(GlobalPos);
    for (QAbstractButton* b : FDropDownPanel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible() && b->isEnabled() && b->geometry().contains(p))
            return b;
    return nullptr;
}

void TDropDownButton::HoldControl(QWidget* Control) {
    if (auto* speed = qobject_cast<TSpeedButton*>(Control)) {
        mGroupIndex = speed->GroupIndex();
        speed->SetGroupIndex(INT_MAX); // may stay down alone
        speed->SetDown(true);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
        button->setDown(true);
    }
    setToolTip(Control->toolTip());
}

void TDropDownButton::ReleaseControl(QWidget* Control) {
    if (auto* speed = qobject_cast<TSpeedButton*>(Control)) {
        speed->SetDown(false);
        speed->SetGroupIndex(mGroupIndex);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
        button->setDown(false);
    }
}

bool TDropDownButton::event(QEvent* Event) {
    if (!FDropDownPanel)
        return TSpeedButton::event(Event);
    const bool downBefore = GetDown();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            OpenDropDown();
        break;
    case QEvent::MouseMove:
        if (MausDown) {
            QWidget* control = PanelControlAt(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
            // A control is held from entering it until the pointer leaves it,
            // so its own group index is saved once.
            if (control != FControlAtMouse) {
                if (FControlAtMouse && FControlAtMouse != this)
                    ReleaseControl(FControlAtMouse);
                if (control)
                    HoldControl(control);
                FControlAtMouse = control;
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton)
            break;
        setToolTip(mHint);
        MausDown = false;
        const QPoint global = mouse->globalPosition().toPoint();
        if (GroupIndex() != 0 && rect().contains(mapFromGlobal(global)))
            break; // stays down, the drop-down stays open
        SetDown(false);
        QWidget* control = PanelControlAt(global);
        QWidget* held = FControlAtMouse;
        FControlAtMouse = nullptr;
        if (held && held != control)
            ReleaseControl(held);
        CloseDropDown();
        if (auto* speed = qobject_cast<TSpeedButton*>(control)) {
            speed->Click();
            if (held == control)
                speed->SetGroupIndex(mGroupIndex);
            speed->SetDown(false);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setDown(false);
            button->click();
        }
        break;
    }
    default:
        break;
    }
    const bool result = TSpeedButton::event(Event);
    if (GetDown() != downBefore && FDropDownPageScroller) {
        if (!GetDown())
            CloseDropDown();
        else if (FDropDownPageScroller->widget())
            FDropDownPageScroller->show();
    }
    return result;
}

void TDropDownButton::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::EnabledChange && !isEnabled()) {
        update();
        SetDown(false);
    }
    TSpeedButton::changeEvent(Event);
}

// ---- TPanelDisableGray ----------------------------------------------------------

TPanelDisableGray::TPanelDisableGray(QWidget* Parent) : TSpeedButton(Parent) {}

void TPanelDisableGray::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        Event->accept();
        Click();
        return;
    }
    TSpeedButton::mousePressEvent(Event);
}

void TPanelDisableGray::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        Event->accept();
        return;
    }
    TSpeedButton::mouseReleaseEvent(Event);
}

// ---- TNotifySplitter ------------------------------------------------------------

TNotifySplitter::TNotifySplitter(Qt::Orientation Orientation, QWidget* Parent)
    : QSplitter(Orientation, Parent) {}

QSplitterHandle* TNotifySplitter::createHandle() {
    return new TNotifySplitterHandle(orientation(), this);
}

// ---- THeightSizer ---------------------------------------------------------------

THeightSizer::THeightSizer(QWidget* Owner) : QWidget(Owner) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColorOfTColor(SystemColor(COLOR_BTNFACE)));
    setPalette(pal);
    setCursor(Qt::SizeVerCursor);
    if (Owner)
        Owner->installEventFilter(this);
    AlignToParentBottom();
}

THeightSizer::~THeightSizer() {
    delete TheLine;
}

void THeightSizer::AlignToParentBottom() {
    if (QWidget* parent = parentWidget())
        setGeometry(0, parent->height() - 2, parent->width(), 2);
}

bool THeightSizer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize)
        AlignToParentBottom();
    return QWidget::eventFilter(Watched, Event);
}

void THeightSizer::ShowLine() {
    if (!TheLine)
        TheLine = new QRubberBand(QRubberBand::Line);
    TheLine->setGeometry(Line_Left, MausPos.y(), std::max(1, Line_Right - Line_Left), 1);
    TheLine->show();
}

void THeightSizer::mousePressEvent(QMouseEvent* Event) {
    if (!FBaseControl || Event->button() != Qt::LeftButton || FActive) {
        QWidget::mousePressEvent(Event);
        return;
    }
    FActive = true;
    Line_Left = mapToGlobal(QPoint(0, 0)).x();
    Line_Right = mapToGlobal(QPoint(width(), 0)).x();
    MausPos = Event->globalPosition().toPoint();
    YStart = MausPos.y();
    ShowLine();
    Event->accept();
}

void THeightSizer::mouseMoveEvent(QMouseEvent* Event) {
    if (!FActive) {
        QWidget::mouseMoveEvent(Event);
        return;
    }
    const QPoint p = Event->globalPosition().toPoint();
    if (p.y() != MausPos.y()) {
        MausPos = p;
        ShowLine();
    }
    Event->accept();
}

void THeightSizer::mouseReleaseEvent(QMouseEvent* Event) {
    if (!FActive || Event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    if (TheLine)
        TheLine->hide();
    FActive = false;
    if (QWidget* parent = parentWidget()) {
        const int height = std::max(2, parent->height() + (MausPos.y() - YStart));
        parent->resize(parent->width(), height);
        AlignToParentBottom(); // a hidden parent reports its resize only when shown
    }
    Event->accept();
    if (OnSized)
        OnSized(this);
}

// ---- TZRLPanel ------------------------------------------------------------------

TZRLPanel::TZRLPanel(QWidget* Parent) : QFrame(Parent), FColor(SystemColor(COLOR_BTNFACE)) {}

TZRLPanel::~TZRLPanel() = default;

void TZRLPanel::SetTransparent(bool Value) {
    if (Value != FTransparent) {
        FTransparent = Value;
        update();
    }
}

void TZRLPanel::SetColor(TColor Value) {
    if (Value != FColor) {
        FColor = Value;
        update();
    }
}

void TZRLPanel::SetCaption(const QString& Value) {
    if (Value != FCaption) {
        FCaption = Value;
        update();
    }
}

void TZRLPanel::SetAlignment(Qt::Alignment Value) {
    FAlignment = Value;
    update();
}

void TZRLPanel::PaintContents(QPainter& Painter) {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            child->render(&Painter, child->pos(), QRegion(), QWidget::DrawChildren);
}

void TZRLPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!FTransparent) {
        const QRect r = contentsRect();
        p.fillRect(r, QColorOfTColor(FColor));
        if (!FCaption.isEmpty()) {
            const int band = fontMetrics().boundingRect(QStringLiteral("W")).height();
            const QRect textRect(r.left(), r.top() + (r.height() - band) / 2, r.width(), band);
            p.setPen(palette().color(QPalette::WindowText));
            const Qt::Alignment h = FAlignment & Qt::AlignHorizontal_Mask;
            p.drawText(textRect,
                       int(h ? h : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine |
                           Qt::TextExpandTabs,
                       FCaption);
        }
    }
    drawFrame(&p);
}

void TZRLPanel::enterEvent(QEnterEvent*) {
    if (!FHotSpotOnMouseEnter)
        return;
    MerkerTransparent = FTransparent;
    MerkerColor = FColor;
    FTransparent = false;
    FColor = SystemColor(COLOR_BTNHIGHLIGHT);
    update();
}

void TZRLPanel::leaveEvent(QEvent*) {
    if (!FHotSpotOnMouseEnter)
        return;
    FTransparent = MerkerTransparent;
    FColor = MerkerColor;
    update();
}

void TZRLPanel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && OnClick) {
        Event->accept(); // the release then comes here
        return;
    }
    QFrame::mousePressEvent(Event);
}

void TZRLPanel::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) {
        OnClick(this);
        return;
    }
    QFrame::mouseReleaseEvent(Event);
}

// ---- TKTRPopupMenu --------------------------------------------------------------

TKTRPopupMenu::TKTRPopupMenu(QWidget* Parent) : QMenu(Parent) {}

// ---- Unit -----------------------------------------------------------------------

void Initialize_ZRL_Components() {
    StartupManager_Enter(QStringLiteral("ZRL_Components"));
}

void Finalize_ZRL_Components() {
    ZRLFreeRepeatTimer(true);
    ZRLBorderedButtons().clear();
    ZRLLastHoveredButton() = nullptr;
    StartupManager_Leave(QStringLiteral("ZRL_Components"));
}

} // namespace marlith

#include "moc_ZRL_Components.cpp"
