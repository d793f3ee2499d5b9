#pragma once

// Colour values of the controls (0x00BBGGRR, system colours as
// 0xFF000000 + index) as painter colours and back.

#include "core/Globale_Definitionen_Designtime.h"

#include <QColor>

namespace marlith {

inline QColor QColorOfTColor(TColor Color) {
    const TColor c = ColorToRGBValue(Color);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor TColorOfQColor(const QColor& Color) {
    return TColor(Color.red()) | (TColor(Color.green()) << 8) | (TColor(Color.blue()) << 16);
}

} // namespace marlith
