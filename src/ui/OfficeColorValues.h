#pragma once

// The value side of the colour box and the more-colours dialog: the
// hue/saturation/luminance scale of the colour pickers (hue 0..239,
// saturation and luminance 0..240), the hint text of a colour, and the
// conversion between a colour and three channel texts 0..1 that command
// editors use.

#include <QString>
#include <cstdint>

namespace marlith {

using TPickerColor = uint32_t; // 0x00BBGGRR

inline constexpr int HSLMaxHue = 239;
inline constexpr int HSLMaxSat = 240;
inline constexpr int HSLMaxLum = 240;

constexpr int ColorRed(TPickerColor C) {
    return int(C & 0xFF);
}
constexpr int ColorGreen(TPickerColor C) {
    return int((C >> 8) & 0xFF);
}
constexpr int ColorBlue(TPickerColor C) {
    return int((C >> 16) & 0xFF);
}
constexpr TPickerColor RGBColor(int R, int G, int B) {
    return TPickerColor(R & 0xFF) | (TPickerColor(G & 0xFF) << 8) | (TPickerColor(B & 0xFF) << 16);
}

// Colour to hue 0..239, saturation 0..240, luminance 0..240.
void RGBToHSLRange(TPickerColor Color, int& Hue, int& Sat, int& Lum);
// Back; values outside their ranges are limited to them.
TPickerColor HSLRangeToRGB(int Hue, int Sat, int Lum);

// "RGB(255, 128, 0)\rHex: FF8000".
QString OfficeColorHint(TPickerColor Color);

// Three channel texts 0..1 ("." as separator) to a colour: each × 255,
// rounded, limited to 0..255; a text that is no number counts as 0.
TPickerColor ColorFromChannelTexts(const QString& Red, const QString& Green, const QString& Blue);
// A channel 0..255 as its text 0..1 with three decimals ("0.502" for 128).
QString ChannelTextOf(int Channel);

} // namespace marlith
