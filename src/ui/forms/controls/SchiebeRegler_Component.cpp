#include "ui/forms/controls/SchiebeRegler_Component.h"

#include "ui/ZRLSysColorHooks.h"
#include "ui/forms/controls/ControlPaint.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace marlith {

namespace {

// Re-entry guard of the mouse handling, cleared on every way out.
struct TSchiebeReglerGuard {
    explicit TSchiebeReglerGuard(bool& Flag) : FFlag(Flag), FEntered(!Flag) { FFlag = true; }
    ~TSchiebeReglerGuard() {
        if (FEntered)
            FFlag = false;
    }
    bool Entered() const { return FEntered; }
    bool& FFlag;
    bool FEntered;
};

} // namespace

TSchiebeRegler::TSchiebeRegler(QWidget* Parent) : QFrame(Parent), FBalkenColor(HighlightColor()) {
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::SizeHorCursor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColorOfTColor(SystemColor(COLOR_BTNFACE)));
    setPalette(pal);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Moves without a button arrive too: they end a change whose release
    // was lost.
    setMouseTracking(true);
    ComputePaintRect();
}

TSchiebeRegler::~TSchiebeRegler() {
    OnValueChanged = nullptr;
}

void TSchiebeRegler::SetValue(int V) {
    if (!FRange.SetValue(V))
        return;
    update();
    ValueChanged();
    if (OnValueChanged && !FValueChangedDetached)
        OnValueChanged(this, FMouseChangingValue);
}

void TSchiebeRegler::UpdateValue(int Wert) {
    const bool before = FValueChangedDetached;
    FValueChangedDetached = true;
    try {
        SetValue(Wert);
    } catch (...) {
        FValueChangedDetached = before;
        throw;
    }
    FValueChangedDetached = before;
}

void TSchiebeRegler::ClampValue() {
    if (Value() < MinValue())
        SetValue(MinValue());
    else if (Value() > MaxValue())
        SetValue(MaxValue());
}

void TSchiebeRegler::SetMinValue(int V) {
    if (!FRange.SetMinValue(V))
        return;
    update();
    ClampValue();
}

void TSchiebeRegler::SetMaxValue(int V) {
    if (!FRange.SetMaxValue(V))
        return;
    update();
    ClampValue();
}

void TSchiebeRegler::SetStandardValue(int V) {
    if (V != FStandardValue) {
        FStandardValue = V;
        update();
    }
}

void TSchiebeRegler::SetBalkenColor(TColor V) {
    if (V != FBalkenColor) {
        FBalkenColor = V;
        update();
    }
}

void TSchiebeRegler::SetVertical(bool V) {
    FVertical = V;
    setCursor(V ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    update();
}

void TSchiebeRegler::SetTransparent(bool V) {
    if (V != FTransparent) {
        FTransparent = V;
        setAutoFillBackground(!V);
        update();
    }
}

void TSchiebeRegler::ComputePaintRect() {
    cl = 1;
    ct = 1;
    cr = width() - 1;
    cb = height() - 1;
    cw = cr - cl;
    ch = height() - ct - 1;
}

void TSchiebeRegler::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    ComputePaintRect();
}

int TSchiebeRegler::ValueX(int V) const {
    TSchiebeReglerRange r;
    r.SetMinValue(MinValue());
    r.SetMaxValue(MaxValue());
    r.SetValue(V);
    return SchiebeReglerPixel(r.Fraction(), cw);
}

void TSchiebeRegler::FillPanel(QPainter& P, const QRect& R) const {
    if (!FTransparent && R.isValid())
        P.fillRect(R, palette().color(QPalette::Window));
}

void TSchiebeRegler::DrawBarOutline(QPainter& P, int X) const {
    P.setPen(QColorOfTColor(SystemColor(COLOR_BTNHIGHLIGHT)));
    P.drawLine(X, ct, cl, ct);
    P.drawLine(cl, ct, cl, cb - 1);
    P.setPen(QColorOfTColor(SystemColor(COLOR_BTNSHADOW)));
    P.drawLine(cl, cb - 1, X, cb - 1);
    P.drawLine(X, cb - 1, X, ct);
}

void TSchiebeRegler::paintEvent(QPaintEvent*) {
    ComputePaintRect();
    QPainter p(this);
    const QColor bar = QColorOfTColor(FBalkenColor);
    const double f = FRange.Fraction();
    if (!FVertical) {
        const int vx = SchiebeReglerPixel(f, cw);
        if (vx > cl)
            p.fillRect(QRect(QPoint(cl, ct), QPoint(vx - 1, cb - 1)), bar);
        DrawBarOutline(p, vx);
        FillPanel(p, QRect(QPoint(vx + 1, ct), QPoint(cr - 1, cb - 1)));
    } else {
        const int vy = SchiebeReglerPixel(1.0 - f, ch);
        if (vy < cb)
            p.fillRect(QRect(QPoint(cl, std::max(vy, ct)), QPoint(cr - 1, cb - 1)), bar);
        p.setPen(QColorOfTColor(SystemColor(COLOR_BTNHIGHLIGHT)));
        p.drawLine(cr - 1, vy, cl, vy);
        p.drawLine(cl, vy, cl, cb - 1);
        p.setPen(QColorOfTColor(SystemColor(COLOR_BTNSHADOW)));
        p.drawLine(cl, cb - 1, cr - 1, cb - 1);
        p.drawLine(cr - 1, cb - 1, cr - 1, vy);
        FillPanel(p, QRect(QPoint(cl, ct), QPoint(cr - 1, vy - 1)));
    }
}

void TSchiebeRegler::MoveMouseToValuePosition(const QPoint& Pointer) {
    QPoint p = Pointer;
    const double f = FRange.Fraction();
    if (!FVertical)
        p.setX(SchiebeReglerPixel(f, width()));
    else
        p.setY(SchiebeReglerPixel(1.0 - f, height()));
    p.setX(std::clamp(p.x(), 0, std::max(0, width() - 1)));
    p.setY(std::clamp(p.y(), 0, std::max(0, height() - 1)));
    FMausPos = p;
    const QPoint global = mapToGlobal(p);
    if (QCursor::pos() != global)
        QCursor::setPos(global);
}

void TSchiebeRegler::EndMouseChange() {
    FMouseChangingValue = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void TSchiebeRegler::mousePressEvent(QMouseEvent* Event) {
    TSchiebeReglerGuard guard(WndProc_Rekursion);
    const bool button = Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton;
    if (guard.Entered() && button && !FMouseChangingValue && !QWidget::mouseGrabber()) {
        if (isVisible())
            grabMouse();
        FMouseChangingValue = true;
        MoveMouseToValuePosition(Event->position().toPoint());
    }
    Event->accept();
}

void TSchiebeRegler::mouseReleaseEvent(QMouseEvent* Event) {
    TSchiebeReglerGuard guard(WndProc_Rekursion);
    const bool button = Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton;
    // The change ends only when both buttons are up.
    if (guard.Entered() && button && FMouseChangingValue &&
        !(Event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        EndMouseChange();
    Event->accept();
}

void TSchiebeRegler::mouseMoveEvent(QMouseEvent* Event) {
    TSchiebeReglerGuard guard(WndProc_Rekursion);
    Event->accept();
    if (!guard.Entered() || !FMouseChangingValue)
        return;
    const Qt::MouseButtons held = Event->buttons() & (Qt::LeftButton | Qt::RightButton);
    if (!held) {
        EndMouseChange();
        return;
    }
    const QPoint pos = Event->position().toPoint();
    if (FAbsoluteMode) {
        double fraction;
        if (!FVertical)
            fraction = width() > 0 ? double(pos.x()) / width() : 0.0;
        else
            fraction = height() > 0 ? 1.0 - double(pos.y()) / height() : 0.0;
        SetValue(FRange.ValueAtFraction(fraction));
    } else {
        const int steps =
            SchiebeReglerRelativeSteps(!FVertical ? pos.x() - FMausPos.x() : FMausPos.y() - pos.y());
        if (steps != 0) {
            const int64_t increment = (held & Qt::LeftButton) ? FIncrement_L : FIncrement_R;
            const int64_t v = int64_t(Value()) + int64_t(steps) * increment;
            SetValue(int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
            MoveMouseToValuePosition(pos);
        }
    }
    repaint();
}

void TSchiebeRegler::mouseDoubleClickEvent(QMouseEvent* Event) {
    TSchiebeReglerGuard guard(WndProc_Rekursion);
    Event->accept();
    if (!guard.Entered() || Event->button() != Qt::LeftButton)
        return;
    FMouseChangingValue = true;
    SetValue(FStandardValue);
    FMouseChangingValue = false;
}

// ---- TVolumeRegler --------------------------------------------------------------

TVolumeRegler::TVolumeRegler(QWidget* Parent) : TSchiebeRegler(Parent) {
    Hint_Base = QStringLiteral("Volume");
}

void TVolumeRegler::ValueChanged() {
    setToolTip(VolumeReglerHint(Hint_Base, Value(), Value100Prozent));
}

void TVolumeRegler::paintEvent(QPaintEvent*) {
    ComputePaintRect();
    QPainter p(this);
    const int vx = ValueX(Value());
    const int ux = ValueX(StandardValue());
    FillPanel(p, QRect(QPoint(std::max(cl, vx - 1), ct), QPoint(cr - 1, cb - 1)));
    const QColor bar = QColorOfTColor(BalkenColor());
    if (Value() > StandardValue()) {
        if (ux - 1 > cl)
            p.fillRect(QRect(QPoint(cl, ct), QPoint(ux - 2, cb - 1)), bar);
        if (vx > ux)
            p.fillRect(QRect(QPoint(ux, ct), QPoint(vx - 1, cb - 1)), Qt::red);
    } else if (vx > cl) {
        p.fillRect(QRect(QPoint(cl, ct), QPoint(vx - 1, cb - 1)), bar);
    }
    DrawBarOutline(p, vx);
    p.setPen(Qt::yellow);
    p.drawLine(ux, ct + 2, ux, cb - 2);
}

// ---- TBrightnessRegler ----------------------------------------------------------

TBrightnessRegler::TBrightnessRegler(QWidget* Parent) : TSchiebeRegler(Parent) {
    SetMinValue(0);
    SetMaxValue(100);
    SetBalkenColor(HighlightColor());
    Hint_Base = QStringLiteral("Brightness:");
}

void TBrightnessRegler::SetOutputLimit(int V) {
    V = std::clamp(V, 0, 100);
    if (V != FOutputLimit) {
        FOutputLimit = V;
        update();
    }
}

void TBrightnessRegler::SetOutputLimitColor(TColor V) {
    if (V != FOutputLimitColor) {
        FOutputLimitColor = V;
        update();
    }
}

void TBrightnessRegler::ValueChanged() {
    setToolTip(BrightnessReglerHint(Hint_Base, Value()));
}

void TBrightnessRegler::paintEvent(QPaintEvent*) {
    ComputePaintRect();
    QPainter p(this);
    const int vx = ValueX(Value());
    if (FOutputLimit < 100) {
        const int lx = std::min(cl + cw * FOutputLimit / 100, cr);
        p.fillRect(QRect(QPoint(lx, ct), QPoint(cr - 1, cb - 1)), QColorOfTColor(FOutputLimitColor));
        FillPanel(p, QRect(QPoint(vx, ct), QPoint(lx - 1, cb - 1)));
    } else {
        FillPanel(p, QRect(QPoint(vx, ct), QPoint(cr - 1, cb - 1)));
    }
    if (vx > cl)
        p.fillRect(QRect(QPoint(cl, ct), QPoint(vx - 1, cb - 1)), QColorOfTColor(BalkenColor()));
}

} // namespace marlith

#include "moc_SchiebeRegler_Component.cpp"
