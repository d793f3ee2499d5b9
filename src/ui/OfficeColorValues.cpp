#include "ui/OfficeColorValues.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// One channel of the HSL to RGB conversion on the 0..240 scale (integer
// steps, so that a luminance of 240 is exactly white).
int OfficeHueToChannel(int N1, int N2, int Hue) {
    if (Hue < 0)
        Hue += HSLMaxSat;
    if (Hue > HSLMaxSat)
        Hue -= HSLMaxSat;
    if (Hue < HSLMaxSat / 6)
        return N1 + ((N2 - N1) * Hue + HSLMaxSat / 12) / (HSLMaxSat / 6);
    if (Hue < HSLMaxSat / 2)
        return N2;
    if (Hue < HSLMaxSat * 2 / 3)
        return N1 + ((N2 - N1) * (HSLMaxSat * 2 / 3 - Hue) + HSLMaxSat / 12) / (HSLMaxSat / 6);
    return N1;
}

int OfficeChannelOfText(const QString& Text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return 0;
    return int(std::clamp(std::nearbyint(v * 255.0), 0.0, 255.0));
}

} // namespace

void RGBToHSLRange(TPickerColor Color, int& Hue, int& Sat, int& Lum) {
    const double r = ColorRed(Color), g = ColorGreen(Color), b = ColorBlue(Color);
    const double cMax = std::max({r, g, b});
    const double cMin = std::min({r, g, b});
    const double scale = HSLMaxSat; // 240 steps on every scale
    Lum = int(std::nearbyint((cMax + cMin) * scale / 510.0));
    if (cMax == cMin) {
        Sat = 0;
        Hue = 0; // no hue for greys
        return;
    }
    const double delta = cMax - cMin;
    if (Lum <= HSLMaxLum / 2)
        Sat = int(std::nearbyint(delta * scale / (cMax + cMin)));
    else
        Sat = int(std::nearbyint(delta * scale / (510.0 - cMax - cMin)));
    double h;
    if (r == cMax)
        h = (g - b) / delta;
    else if (g == cMax)
        h = 2.0 + (b - r) / delta;
    else
        h = 4.0 + (r - g) / delta;
    h = h * scale / 6.0;
    if (h < 0)
        h += scale;
    Hue = int(std::nearbyint(h));
    if (Hue > HSLMaxHue)
        Hue -= HSLMaxSat;
    Sat = std::clamp(Sat, 0, HSLMaxSat);
    Lum = std::clamp(Lum, 0, HSLMaxLum);
}

TPickerColor HSLRangeToRGB(int Hue, int Sat, int Lum) {
    Hue = std::clamp(Hue, 0, HSLMaxHue);
    Sat = std::clamp(Sat, 0, HSLMaxSat);
    Lum = std::clamp(Lum, 0, HSLMaxLum);
    constexpr int m = HSLMaxSat;
    if (Sat == 0) {
        const int v = Lum * 255 / HSLMaxLum;
        return RGBColor(v, v, v);
    }
    const int n2 = Lum <= m / 2 ? (Lum * (m + Sat) + m / 2) / m : Lum + Sat - (Lum * Sat + m / 2) / m;
    const int n1 = 2 * Lum - n2;
    auto channel = [&](int h) {
        return std::clamp((OfficeHueToChannel(n1, n2, h) * 255 + m / 2) / m, 0, 255);
    };
    return RGBColor(channel(Hue + m / 3), channel(Hue), channel(Hue - m / 3));
}

QString OfficeColorHint(TPickerColor Color) {
    const int r = ColorRed(Color), g = ColorGreen(Color), b = ColorBlue(Color);
    const QString hex = QStringLiteral("%1%2%3")
                            .arg(r, 2, 16, QLatin1Char('0'))
                            .arg(g, 2, 16, QLatin1Char('0'))
                            .arg(b, 2, 16, QLatin1Char('0'))
                            .toUpper();
    return QStringLiteral("RGB(%1, %2, %3)\rHex: %4").arg(r).arg(g).arg(b).arg(hex);
}

TPickerColor ColorFromChannelTexts(const QString& Red, const QString& Green, const QString& Blue) {
    return RGBColor(OfficeChannelOfText(Red), OfficeChannelOfText(Green), OfficeChannelOfText(Blue));
}

QString ChannelTextOf(int Channel) {
    return QString::number(std::clamp(Channel, 0, 255) / 255.0, 'f', 3);
}

} // namespace marlith
