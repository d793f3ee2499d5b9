#pragma once

// Small value types shared by the stored formats (section files, settings)
// and the code that fills them. Plain data, no Qt Gui.

#include <QString>
#include <cstdint>
#include <vector>

namespace marlith {

// A dynamic array of bytes and one of 32-bit integers, as the stored formats
// keep them.
using TDynByteArray = std::vector<uint8_t>;
using TDynIntegerArray = std::vector<int32_t>;

// A rectangle by its four sides (Right and Bottom lie just outside the area,
// as in the window coordinates the files were written with).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A file time: 100-ns intervals since 1601-01-01 UTC, kept in two halves.
struct TFileTime {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
    uint64_t ToUInt64() const { return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
    static TFileTime FromUInt64(uint64_t Value) {
        return {uint32_t(Value & 0xFFFFFFFFu), uint32_t(Value >> 32)};
    }
    friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// The stored description of a font. Height is in pixels (negative: the
// character height without internal leading), Size in points; the two
// describe the same size at 96 pixels per inch, and setting one through
// SetSize/SetHeight keeps the other in step. Color is 0x00BBGGRR.
struct TFontRecord {
    QString Name = QStringLiteral("Tahoma");
    int32_t CharSet = 1; // the default character set
    int32_t Color = 0;
    int32_t Height = -11;
    int32_t Pitch = 0; // 0 default, 1 variable, 2 fixed
    int32_t Size = 8;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    static constexpr int PixelsPerInch = 96;
    // The other value is computed in 64 bits and kept within what a 32-bit
    // field can hold, so extreme stored values give a large font, never a
    // wrapped or undefined one.
    void SetSize(int32_t Points) {
        Size = Points;
        Height = int32_t(-ClampedInt32((int64_t(Points) * PixelsPerInch + 36) / 72));
    }
    void SetHeight(int32_t Pixels) {
        Height = Pixels;
        const int64_t px = Pixels < 0 ? -int64_t(Pixels) : int64_t(Pixels);
        Size = int32_t(ClampedInt32((px * 72 + PixelsPerInch / 2) / PixelsPerInch));
    }
    // Value limited to -(2^31 - 1) .. 2^31 - 1, so that its negation fits too.
    static int64_t ClampedInt32(int64_t Value) {
        constexpr int64_t Limit = 2147483647;
        return Value < -Limit ? -Limit : (Value > Limit ? Limit : Value);
    }
    friend bool operator==(const TFontRecord&, const TFontRecord&) = default;
};

} // namespace marlith
