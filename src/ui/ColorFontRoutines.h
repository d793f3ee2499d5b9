#pragma once

// Colour, font and image routines the windows share.

#include "core/FontStyles.h"
#include "core/Globale_Definitionen_Designtime.h"

#include <QRect>
#include <QString>
#include <cstdint>

class QPainter;
class QImage;

namespace marlith {

// The top byte kept, the lower 24 bits inverted.
TColor InvertRGB(TColor Color);

// A fade between two colours, channel by channel: the colour's bits 16-23,
// 8-15, 0-7 and the top byte 24-31.
struct TColorFadeChannel {
    uint8_t Start = 0;
    uint8_t End = 0;
    uint8_t Current = 0;
};
struct TColorFade {
    TColorFadeChannel Channel[4]; // bits 16-23, 8-15, 0-7, 24-31
    TColor StartColor = 0;
    TColor EndColor = 0;
    TColor CurrentColor = 0;
    float Position = 0.0f;
};
// Resolves both colours (system colours too) and starts at StartColor.
void ColorFade_Init(TColor StartColor, TColor EndColor, TColorFade& Fade);
// Each channel := start + trunc((end - start) * Position).
void ColorFade_SetPosition(TColorFade& Fade, float Position);

// Font styles are the stored bits of TFontStyleBit (core/FontStyles.h).
// "[Bold, Italic]"; "[]" without styles.
QString FontStylesText(int Styles);
// "Arial 10 [Bold]".
QString FontToDescription(const QString& Name, int Size, int Styles);
// Other bits are dropped.
int FontStylesToInt(int Styles);
int IntToFontStyles(int Value);

// Draws the whole image into Rect (left, top, right - left, bottom - top in
// the stored-rectangle sense: Right and Bottom one past the last pixel),
// taking the source from (0, 0, width - 1, height - 1). False for a null
// image or an inactive painter.
bool GPDrawImageToRect(QPainter& Painter, const QImage& Image, const QRect& Rect);

} // namespace marlith
