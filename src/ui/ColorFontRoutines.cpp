#include "ui/ColorFontRoutines.h"

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace marlith {

TColor InvertRGB(TColor Color) {
    return (Color & 0xFF000000u) | (0x00FFFFFFu - (Color & 0x00FFFFFFu));
}

namespace {
constexpr int ColorFadeShift[4] = {16, 8, 0, 24};
} // namespace

void ColorFade_Init(TColor StartColor, TColor EndColor, TColorFade& Fade) {
    Fade.StartColor = ColorToRGBValue(StartColor);
    Fade.EndColor = ColorToRGBValue(EndColor);
    for (int i = 0; i < 4; ++i) {
        Fade.Channel[i].Start = uint8_t(Fade.StartColor >> ColorFadeShift[i]);
        Fade.Channel[i].End = uint8_t(Fade.EndColor >> ColorFadeShift[i]);
        Fade.Channel[i].Current = Fade.Channel[i].Start;
    }
    Fade.CurrentColor = Fade.StartColor;
    Fade.Position = 0.0f;
}

void ColorFade_SetPosition(TColorFade& Fade, float Position) {
    Fade.Position = Position;
    TColor color = 0;
    for (int i = 0; i < 4; ++i) {
        const double delta = double(int(Fade.Channel[i].End) - int(Fade.Channel[i].Start)) * double(Position);
        Fade.Channel[i].Current = uint8_t(int(Fade.Channel[i].Start) + int(std::trunc(delta)));
        color |= TColor(Fade.Channel[i].Current) << ColorFadeShift[i];
    }
    Fade.CurrentColor = color;
}

QString FontStylesText(int Styles) {
    static const char* const names[] = {"Bold", "Italic", "Underline", "Strikeout"};
    QStringList present;
    for (int i = 0; i < 4; ++i)
        if (Styles & (1 << i))
            present << QLatin1String(names[i]);
    return QLatin1Char('[') + present.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString FontToDescription(const QString& Name, int Size, int Styles) {
    return Name + QLatin1Char(' ') + QString::number(Size) + QLatin1Char(' ') + FontStylesText(Styles);
}

int FontStylesToInt(int Styles) {
    return Styles & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

int IntToFontStyles(int Value) {
    return Value & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
}

bool GPDrawImageToRect(QPainter& Painter, const QImage& Image, const QRect& Rect) {
    if (Image.isNull() || !Painter.isActive())
        return false;
    // Rect's right and bottom lie one past the last pixel (stored-rectangle
    // sense), so the width is right - left.
    const QRectF target(Rect.left(), Rect.top(), Rect.right() + 1 - Rect.left(), Rect.bottom() + 1 - Rect.top());
    const QRectF source(0, 0, Image.width() - 1, Image.height() - 1);
    Painter.drawImage(target, Image, source);
    return true;
}

} // namespace marlith
