#include "wave/forms/WaveAussteuerungControl.h"

#include "core/Globale_Definitionen_Designtime.h" // PeakToDBStr
#include "core/HighPerformanceTimer.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace marlith {

namespace {

// The product in 64 bits, the quotient taken to the nearest integer (halves
// away from zero); -1 when the result does not fit 32 bits.
int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
    if (C == 0)
        return -1;
    const int64_t p = int64_t(A) * B;
    const int64_t half = std::abs(int64_t(C)) / 2;
    const bool negative = (p < 0) != (C < 0);
    int64_t q = (std::abs(p) + half) / std::abs(int64_t(C));
    if (negative)
        q = -q;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return int32_t(q);
}

} // namespace

TWaveAussteuerungControl::TWaveAussteuerungControl(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_OpaquePaintEvent); // no background erase
    setToolTip(GetMaxInfo());
}

void TWaveAussteuerungControl::SetHorizontal(bool Value) {
    if (FHorizontal != Value) {
        FHorizontal = Value;
        Invalidate();
    }
}

void TWaveAussteuerungControl::SetIndolence(int32_t Value) {
    FIndolence = std::clamp(Value, 50, 10000);
}
void TWaveAussteuerungControl::SetTimerRes(int32_t Value) {
    FTimerRes = std::clamp(Value, 50, 1000);
}

void TWaveAussteuerungControl::SetIsStereo(bool Value) {
    if (FIsStereo != Value) {
        FIsStereo = Value;
        Invalidate();
    }
}

void TWaveAussteuerungControl::SetL(int32_t Value) {
    Value = std::clamp(Value, 0, FBereich);
    if (Value == FL)
        return;
    FL = Value;
    if (FL > FMaxL) {
        FMaxL = FL;
        if (FL > FAbsMaxL) {
            FAbsMaxL = FL;
            setToolTip(GetMaxInfo());
        }
    }
    Invalidate();
}

void TWaveAussteuerungControl::SetR(int32_t Value) {
    Value = std::clamp(Value, 0, FBereich);
    if (Value == FR)
        return;
    FR = Value;
    if (FR > FMaxR) {
        FMaxR = FR;
        if (FR > FAbsMaxR) {
            FAbsMaxR = FR;
            setToolTip(GetMaxInfo());
        }
    }
    Invalidate();
}

QColor TWaveAussteuerungControl::LevelColor(int32_t V) const {
    if (V >= FMaxValue)
        return ColorMaxValue;
    if (V > FHighArea)
        return ColorHighArea;
    if (V < FLowArea)
        return ColorLowArea;
    return ColorNormalArea;
}

void TWaveAussteuerungControl::ChannelStep(int32_t n, int32_t fall, int64_t now, int32_t& F, int32_t& Max,
                                           int64_t& AlterMax, QColor& ColorMax, int32_t& AbsMax,
                                           QColor& ColorAbsMax, bool& HintDue) {
    if (n < 0)
        n = 0;
    // The bar jumps up to a new peak and falls at Bereich per Indolence ms.
    F -= fall;
    if (F < n)
        F = n;
    if (F < 0)
        F = 0;
    // Once the hold time is over the mark sinks by a fixed step per call.
    if (now > AlterMax && Max > 0) {
        Max = std::max(0, Max - 100);
        HintDue = true;
    }
    if (F > Max) {
        Max = F;
        ColorMax = LevelColor(F);
        AlterMax = now + FMaxValueLebensdauer;
        if (F > AbsMax) {
            AbsMax = F;
            ColorAbsMax = ColorMax;
        }
        HintDue = true;
    }
}

void TWaveAussteuerungControl::Ausschlag(int32_t nL, int32_t nR) {
    const int64_t now = ProgramClockMS();
    const int32_t elapsed = int32_t(uint32_t(now) - alteZeit);
    alteZeit = uint32_t(now);
    int32_t fall = MulDiv(elapsed, FBereich, FIndolence);
    if (fall < 0)
        fall = 0;
    bool hintDue = false;
    ChannelStep(nL, fall, now, FL, FMaxL, AlterMaxL, FColorMaxL, FAbsMaxL, FColorAbsMaxL, hintDue);
    ChannelStep(nR, fall, now, FR, FMaxR, AlterMaxR, FColorMaxR, FAbsMaxR, FColorAbsMaxR, hintDue);
    if (hintDue || FL != FLalt || FR != FRalt)
        Invalidate();
    if (hintDue)
        setToolTip(GetMaxInfo());
    FLalt = FL;
    FRalt = FR;
}

void TWaveAussteuerungControl::ResetAbsMaxLR() {
    FAbsMaxL = FAbsMaxR = 0;
    setToolTip(GetMaxInfo());
    Invalidate();
}

void TWaveAussteuerungControl::ResetMaxLR() {
    FMaxL = FMaxR = 0;
    Invalidate();
}

QString TWaveAussteuerungControl::GetMaxInfo() const {
    if (FIsStereo)
        return QStringLiteral("[Max %1 %2]\r\n[%3 %4]")
            .arg(PeakToDBStr(FAbsMaxL), PeakToDBStr(FAbsMaxR), PeakToDBStr(FMaxL), PeakToDBStr(FMaxR));
    return QStringLiteral("[Max %1]\r\n[%2]").arg(PeakToDBStr(FAbsMaxL), PeakToDBStr(FMaxL));
}

void TWaveAussteuerungControl::TimerEvent() {
    Ausschlag(0, 0);
    if (Active_SelfRefresh && RefreshProc)
        RefreshProc();
}

int TWaveAussteuerungControl::ValueToPixelY(int32_t V, int Height) const {
    const double frac = double(std::min(FBereich, V)) / double(FBereich);
    const int y = Height - int(std::nearbyint(frac * Height));
    return std::clamp(y, 0, Height);
}

int TWaveAussteuerungControl::ValueToPixelX(int32_t V, int Width) const {
    const double frac = double(std::min(FBereich, V)) / double(FBereich);
    return std::clamp(int(std::nearbyint(frac * Width)), 0, Width);
}

void TWaveAussteuerungControl::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        ResetAbsMaxLR();
    QFrame::mousePressEvent(Event);
}

void TWaveAussteuerungControl::paintEvent(QPaintEvent* /*Event*/) {
    QPainter p(this);
    const QRect cr = contentsRect();
    p.translate(cr.topLeft());
    const int W = cr.width(), H = cr.height();
    const QColor back = palette().color(QPalette::Button);
    // A rectangle given by two corners in either order: x1 <= x < x2 and the rows between y1 and y2.
    auto rect = [&](int x1, int y1, int x2, int y2, const QColor& C) {
        const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)),
                      QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
        if (r.isValid())
            p.fillRect(r, C);
    };
    if (!FIsStereo) {
        if (!FHorizontal) {
            const int pl = ValueToPixelY(FL, H), pm = ValueToPixelY(FMaxL, H),
                      pa = ValueToPixelY(FAbsMaxL, H);
            rect(0, pl, W, 0, back);
            rect(0, pm + 3, W, pm, FColorMaxL);
            rect(0, pa + 4, W, pa, FColorAbsMaxL);
            rect(0, H, W, pl, LevelColor(FL));
        } else {
            const int pl = ValueToPixelX(FL, W), pm = ValueToPixelX(FMaxL, W),
                      pa = ValueToPixelX(FAbsMaxL, W);
            rect(pl, 0, W, H, back);
            rect(0, 0, pl, H, LevelColor(FL));
            rect(pm, 0, pm + 3, H, FColorMaxL);
            rect(pa, 0, pa + 4, H, FColorAbsMaxL);
        }
    } else if (!FHorizontal) {
        auto channel = [&](int x1, int x2, int32_t F, int32_t Max, int32_t AbsMax, const QColor& CMax,
                           const QColor& CAbs) {
            const int pf = ValueToPixelY(F, H), pm = ValueToPixelY(Max, H), pa = ValueToPixelY(AbsMax, H);
            rect(x1, pf, x2, 0, back);
            rect(x1, pa + 2, x2, pa, CAbs);
            if (pm < pf)
                rect(x1, pm + 1, x2, pm, CMax);
            rect(x1, H, x2, pf, LevelColor(F));
        };
        int m = W / 2 - 2;
        channel(0, m, FL, FMaxL, FAbsMaxL, FColorMaxL, FColorAbsMaxL);
        m += 1;
        p.setPen(back);
        p.drawLine(m - 1, H, m - 1, 0);
        p.drawLine(m - 1, 0, m + 1, 0);
        p.drawLine(m + 1, 0, m + 1, H);
        const int low = ValueToPixelY(FLowArea, H), high = ValueToPixelY(FHighArea, H);
        rect(m, H, m + 1, low, ColorLowArea);
        rect(m, low, m + 1, high, ColorNormalArea);
        rect(m, high, m + 1, 0, ColorHighArea);
        m += 2;
        channel(m, W, FR, FMaxR, FAbsMaxR, FColorMaxR, FColorAbsMaxR);
    } else {
        rect(0, 0, W, H, back);
        int m = H / 2;
        auto channel = [&](int y1, int y2, int32_t F, int32_t Max, int32_t AbsMax, const QColor& CMax,
                           const QColor& CAbs) {
            const int pf = ValueToPixelX(F, W), pm = ValueToPixelX(Max, W), pa = ValueToPixelX(AbsMax, W);
            if (pf > 0)
                rect(0, y1, pf, y2, LevelColor(F));
            if (pm > 1)
                rect(pm - 1, y1, pm, y2, CMax);
            if (pa > 2)
                rect(pa - 2, y1, pa, y2, CAbs);
        };
        channel(1, m - 1, FL, FMaxL, FAbsMaxL, FColorMaxL, FColorAbsMaxL);
        const int low = ValueToPixelX(FLowArea, W), high = ValueToPixelX(FHighArea, W);
        rect(0, m, low, m + 1, ColorLowArea);
        rect(low, m, high, m + 1, ColorNormalArea);
        rect(high, m, W, m + 1, ColorHighArea);
        m += 2;
        channel(m, H - 1, FR, FMaxR, FAbsMaxR, FColorMaxR, FColorAbsMaxR);
    }
    p.resetTransform();
    drawFrame(&p);
}

} // namespace marlith
