#include "ui/forms/controls/OfficeColorPickers.h"

#include "ui/forms/controls/ControlPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

constexpr int HexaRings = 6;
constexpr int HexaSliderHeight = 18;
constexpr int HSLBarWidth = 14;
constexpr int HSLGap = 6;

QColor PickerQColor(TPickerColor C) {
    return QColor(ColorRed(C), ColorGreen(C), ColorBlue(C));
}

// The corner points of a hexagon cell with pointed top.
QPolygonF HexaCellPolygon(const QPointF& Center, double Radius) {
    QPolygonF poly;
    for (int i = 0; i < 6; ++i) {
        const double a = (60.0 * i - 30.0) * M_PI / 180.0;
        poly << QPointF(Center.x() + Radius * std::cos(a), Center.y() + Radius * std::sin(a));
    }
    return poly;
}

} // namespace

// ---- TColorSwatch ---------------------------------------------------------------

TColorSwatch::TColorSwatch(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMinimumSize(24, 16);
}

void TColorSwatch::SetColor(TPickerColor Value) {
    Value &= 0x00FFFFFFu;
    if (Value == FColor)
        return;
    FColor = Value;
    update();
    Q_EMIT ColorChanged();
}

void TColorSwatch::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    p.fillRect(contentsRect(), PickerQColor(FColor));
    p.end();
    QFrame::paintEvent(Event);
}

// ---- THexaColorPicker -----------------------------------------------------------

THexaColorPicker::THexaColorPicker(QWidget* Parent) : QWidget(Parent) {
    setMouseTracking(true);
    setMinimumSize(160, 160 + HexaSliderHeight);
    for (int q = -HexaRings; q <= HexaRings; ++q)
        for (int r = -HexaRings; r <= HexaRings; ++r) {
            const int s = -q - r;
            if (std::abs(s) > HexaRings)
                continue;
            const int ring = std::max({std::abs(q), std::abs(r), std::abs(s)});
            FCells.push_back(TCell{q, r, ring, QPointF()});
        }
    FIntensity = new QSlider(Qt::Horizontal, this);
    FIntensity->setObjectName(QStringLiteral("Intensity"));
    FIntensity->setRange(0, 100);
    FIntensity->setValue(50);
    connect(FIntensity, &QSlider::valueChanged, this, [this] { update(); });
    Layout();
}

int THexaColorPicker::Intensity() const {
    return FIntensity->value();
}

void THexaColorPicker::SetIntensity(int Value) {
    FIntensity->setValue(Value);
}

void THexaColorPicker::SetIntensityText(const QString& Value) {
    FIntensityText = Value;
    FIntensity->setToolTip(Value);
}

void THexaColorPicker::Layout() {
    const int h = height() - HexaSliderHeight;
    const double cx = width() / 2.0, cy = h / 2.0;
    // Seven rings across: 13 cells wide, 13 rows high.
    const double byWidth = width() / (13.0 * std::sqrt(3.0));
    const double byHeight = h / (1.5 * 12 + 2.0);
    FCellRadius = std::max(2.0, std::min(byWidth, byHeight));
    for (TCell& c : FCells)
        c.Center =
            QPointF(cx + FCellRadius * std::sqrt(3.0) * (c.Q + c.R / 2.0), cy + FCellRadius * 1.5 * c.R);
    FIntensity->setGeometry(0, h, width(), HexaSliderHeight);
}

void THexaColorPicker::resizeEvent(QResizeEvent*) {
    Layout();
}

TPickerColor THexaColorPicker::CellColor(int Index) const {
    if (Index < 0 || Index >= CellCount())
        return 0;
    const TCell& c = FCells[size_t(Index)];
    // The rim's luminance follows the intensity: 50 gives full colours.
    const int rimLum = std::clamp(FIntensity->value() * HSLMaxLum / 100, 0, HSLMaxLum);
    const int lum = HSLMaxLum - (HSLMaxLum - rimLum) * c.Ring / HexaRings;
    if (c.Ring == 0)
        return HSLRangeToRGB(0, 0, lum);
    // Hue by the cell's angle around the centre (red to the right).
    const double a = std::atan2(-(1.5 * c.R), std::sqrt(3.0) * (c.Q + c.R / 2.0));
    double hue = a * 120.0 / M_PI;
    if (hue < 0)
        hue += 240.0;
    const int h = int(std::nearbyint(hue)) % 240;
    return HSLRangeToRGB(h, HSLMaxSat * c.Ring / HexaRings, lum);
}

QPoint THexaColorPicker::CellCenter(int Index) const {
    if (Index < 0 || Index >= CellCount())
        return QPoint(-1, -1);
    return FCells[size_t(Index)].Center.toPoint();
}

int THexaColorPicker::CellAt(const QPoint& Point) const {
    int best = -1;
    double bestDistance = FCellRadius * FCellRadius;
    for (int i = 0; i < CellCount(); ++i) {
        const QPointF d = FCells[size_t(i)].Center - QPointF(Point);
        const double dd = d.x() * d.x() + d.y() * d.y();
        if (dd <= bestDistance) {
            bestDistance = dd;
            best = i;
        }
    }
    return best;
}

void THexaColorPicker::SetSelectedColor(TPickerColor Value) {
    Value &= 0x00FFFFFFu;
    if (Value == FSelectedColor)
        return;
    FSelectedColor = Value;
    update();
    Q_EMIT ColorChanged();
}

void THexaColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    int selected = -1;
    for (int i = 0; i < CellCount(); ++i) {
        const TPickerColor color = CellColor(i);
        if (color == FSelectedColor && selected < 0)
            selected = i;
        const QPolygonF poly = HexaCellPolygon(FCells[size_t(i)].Center, FCellRadius - 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(PickerQColor(color));
        p.drawPolygon(poly);
    }
    if (selected >= 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawPolygon(HexaCellPolygon(FCells[size_t(selected)].Center, FCellRadius - 0.5));
        p.setPen(QPen(Qt::white, 1));
        p.drawPolygon(HexaCellPolygon(FCells[size_t(selected)].Center, FCellRadius - 2));
    }
}

void THexaColorPicker::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    const int cell = CellAt(Event->position().toPoint());
    if (cell >= 0)
        SetSelectedColor(CellColor(cell));
}

void THexaColorPicker::mouseMoveEvent(QMouseEvent* Event) {
    const int cell = CellAt(Event->position().toPoint());
    setToolTip(cell >= 0 ? OfficeColorHint(CellColor(cell)) : QString());
    if ((Event->buttons() & Qt::LeftButton) && cell >= 0)
        SetSelectedColor(CellColor(cell));
}

// ---- THSLColorPicker ------------------------------------------------------------

THSLColorPicker::THSLColorPicker(QWidget* Parent) : QWidget(Parent) {
    setMouseTracking(true);
    setMinimumSize(120, 100);
}

QRect THSLColorPicker::FieldRect() const {
    return QRect(0, 0, std::max(1, width() - HSLBarWidth - HSLGap), height());
}

QRect THSLColorPicker::BarRect() const {
    return QRect(width() - HSLBarWidth, 0, HSLBarWidth, height());
}

void THSLColorPicker::SetHSL(int H, int S, int L, bool ByUser) {
    H = std::clamp(H, 0, HSLMaxHue);
    S = std::clamp(S, 0, HSLMaxSat);
    L = std::clamp(L, 0, HSLMaxLum);
    if (H == FHue && S == FSat && L == FLum)
        return;
    FHue = H;
    FSat = S;
    FLum = L;
    FColor = HSLRangeToRGB(H, S, L);
    update();
    Q_EMIT ColorChanged(ByUser);
}

void THSLColorPicker::SetRGB(TPickerColor Color, bool ByUser) {
    Color &= 0x00FFFFFFu;
    if (Color == FColor)
        return;
    FColor = Color;
    int h = 0, s = 0, l = 0;
    RGBToHSLRange(Color, h, s, l);
    FHue = h;
    FSat = s;
    FLum = l;
    update();
    Q_EMIT ColorChanged(ByUser);
}

void THSLColorPicker::SetSelectedColor(TPickerColor Value) {
    SetRGB(Value, false);
}
void THSLColorPicker::SetHue(int Value) {
    SetHSL(Value, FSat, FLum, false);
}
void THSLColorPicker::SetSaturation(int Value) {
    SetHSL(FHue, Value, FLum, false);
}
void THSLColorPicker::SetLuminance(int Value) {
    SetHSL(FHue, FSat, Value, false);
}
void THSLColorPicker::SetRValue(int Value) {
    SetRGB(RGBColor(std::clamp(Value, 0, 255), GValue(), BValue()), false);
}
void THSLColorPicker::SetGValue(int Value) {
    SetRGB(RGBColor(RValue(), std::clamp(Value, 0, 255), BValue()), false);
}
void THSLColorPicker::SetBValue(int Value) {
    SetRGB(RGBColor(RValue(), GValue(), std::clamp(Value, 0, 255)), false);
}

void THSLColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect field = FieldRect();
    QImage image(field.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const int s = HSLMaxSat - y * HSLMaxSat / std::max(1, image.height() - 1);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int h = x * HSLMaxHue / std::max(1, image.width() - 1);
            const TPickerColor c = HSLRangeToRGB(h, s, HSLMaxLum / 2);
            line[x] = qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
        }
    }
    p.drawImage(field.topLeft(), image);
    const QRect bar = BarRect();
    for (int y = 0; y < bar.height(); ++y) {
        const int l = HSLMaxLum - y * HSLMaxLum / std::max(1, bar.height() - 1);
        p.setPen(PickerQColor(HSLRangeToRGB(FHue, FSat, l)));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    // Markers: a cross at hue/saturation, a line at the luminance.
    const int mx = field.left() + FHue * std::max(1, field.width() - 1) / HSLMaxHue;
    const int my = field.top() + (HSLMaxSat - FSat) * std::max(1, field.height() - 1) / HSLMaxSat;
    p.setPen(Qt::black);
    p.drawLine(mx - 5, my, mx - 2, my);
    p.drawLine(mx + 2, my, mx + 5, my);
    p.drawLine(mx, my - 5, mx, my - 2);
    p.drawLine(mx, my + 2, mx, my + 5);
    const int ly = bar.top() + (HSLMaxLum - FLum) * std::max(1, bar.height() - 1) / HSLMaxLum;
    p.drawLine(bar.left() - 4, ly, bar.left() - 1, ly);
}

void THSLColorPicker::PickAt(const QPoint& Point) {
    if (FDragging == 1) {
        const QRect f = FieldRect();
        const int h =
            std::clamp(Point.x() - f.left(), 0, f.width() - 1) * HSLMaxHue / std::max(1, f.width() - 1);
        const int s = HSLMaxSat - std::clamp(Point.y() - f.top(), 0, f.height() - 1) * HSLMaxSat /
                                      std::max(1, f.height() - 1);
        SetHSL(h, s, FLum, true);
    } else if (FDragging == 2) {
        const QRect b = BarRect();
        const int l = HSLMaxLum - std::clamp(Point.y() - b.top(), 0, b.height() - 1) * HSLMaxLum /
                                      std::max(1, b.height() - 1);
        SetHSL(FHue, FSat, l, true);
    }
}

void THSLColorPicker::UpdateHint(const QPoint& Point) {
    const QString hex = OfficeColorHint(FColor).section(QLatin1Char('\r'), 1);
    if (BarRect().contains(Point))
        setToolTip(QStringLiteral("Luminance: %1").arg(FLum));
    else
        setToolTip(QStringLiteral("Hue: %1\rSat: %2\r%3").arg(FHue).arg(FSat).arg(hex));
}

void THSLColorPicker::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint p = Event->position().toPoint();
    FDragging = BarRect().contains(p) ? 2 : (FieldRect().contains(p) ? 1 : 0);
    PickAt(p);
}

void THSLColorPicker::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (FDragging)
        PickAt(p);
    UpdateHint(p);
}

void THSLColorPicker::mouseReleaseEvent(QMouseEvent*) {
    FDragging = 0;
}

} // namespace marlith

#include "moc_OfficeColorPickers.cpp"
