#include "core/FloatText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <cmath>
#include <string>

namespace marlith {

namespace {
// The text FloatToGeneralText writes for the largest finite double.
constexpr long double FloatTextLargestWritten = 1.79769313486232E308L;
} // namespace

int FloatToGeneralChars(double Value, char* Out) {
    const auto put = [Out](const char* Text) {
        const int n = int(std::strlen(Text));
        std::memcpy(Out, Text, size_t(n));
        return n;
    };
    if (std::isnan(Value))
        return put("NAN");
    if (std::isinf(Value))
        return put(Value < 0 ? "-INF" : "INF");
    if (Value == 0)
        return put("0");

    // "d.dddddddddddddde+XX": 15 significant digits, rounded once.
    char sci[40];
    const char* sciEnd = std::to_chars(sci, sci + sizeof sci, std::fabs(Value), std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(sci), sciEnd, 'e');
    char digits[20];
    int count = 0;
    digits[count++] = sci[0];
    for (const char* p = sci + 2; p < e; ++p)
        digits[count++] = *p;
    const char* expText = e + 1;
    if (expText < sciEnd && *expText == '+')
        ++expText;
    int exponent = 0;
    std::from_chars(expText, sciEnd, exponent);
    while (count > 1 && digits[count - 1] == '0')
        --count;

    char* out = Out;
    if (Value < 0)
        *out++ = '-';
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos > 15 || pointPos < -4) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, size_t(count - 1));
            out += count - 1;
        }
        *out++ = 'E';
        out = std::to_chars(out, out + 8, exponent).ptr;
    } else if (pointPos <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -pointPos; ++i)
            *out++ = '0';
        std::memcpy(out, digits, size_t(count));
        out += count;
    } else if (pointPos >= count) {
        std::memcpy(out, digits, size_t(count));
        out += count;
        for (int i = count; i < pointPos; ++i)
            *out++ = '0';
    } else {
        std::memcpy(out, digits, size_t(pointPos));
        out += pointPos;
        *out++ = '.';
        std::memcpy(out, digits + pointPos, size_t(count - pointPos));
        out += count - pointPos;
    }
    return int(out - Out);
}

QString FloatToGeneralText(double Value) {
    char text[FloatGeneralTextMax];
    return QString::fromLatin1(text, FloatToGeneralChars(Value, text));
}

namespace {

// The reading of GeneralTextToFloat on the trimmed Latin-1 text T (Count
// characters, a NUL after them), which it may change.
bool FloatTextCharsToFloat(char* T, size_t Count, double& Value, bool AcceptComma, bool AcceptSpecial) {
    if (Count > 0 && T[0] == '+') {
        ++T;
        --Count;
        if (Count > 0 && T[0] == '-')
            return false;
    }
    if (Count == 0)
        return false;
    char* const end = T + Count;
    if (AcceptComma && std::find(T, end, '.') == end)
        std::replace(T, end, ',', '.');
    double v = 0;
    const auto res = std::from_chars(T, end, v, std::chars_format::general);
    if (res.ptr != end)
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // The 15-digit text of the largest doubles rounds up past the largest
        // finite value ("1.79769313486232E308"); such a text stands for that
        // value. Anything further out, and every underflow, is read as the
        // nearest double strtod gives.
        errno = 0;
        long double wide = std::strtold(T, nullptr);
        if (std::fabs(wide) <= FloatTextLargestWritten)
            v = wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        else if (std::fabs(wide) < 1)
            v = std::strtod(T, nullptr);
        else
            return false;
    } else if (res.ec != std::errc()) {
        return false;
    }
    if (!AcceptSpecial && !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

} // namespace

bool GeneralTextToFloat(const QString& Text, double& Value, bool AcceptComma, bool AcceptSpecial) {
    return GeneralTextToFloat(QStringView(Text), Value, AcceptComma, AcceptSpecial);
}

namespace {

// The usual stored value, "-"? digits ("." digits)? of at most 15 digits:
// its digits as an integer divided by the power of ten of its fraction, both
// exact doubles, which one rounding makes the nearest double, as the full
// reading gives it. False for any other text.
bool PlainDecimalToFloat(QStringView Text, double& Value) {
    static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const qsizetype n = Text.size();
    qsizetype i = 0;
    const bool negative = n > 0 && Text[0] == u'-';
    if (negative)
        ++i;
    uint64_t digits = 0;
    int count = 0;
    int fraction = -1;
    for (; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (++count > 15)
                return false;
            digits = digits * 10 + (c - u'0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == u'.' && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || fraction == 0)
        return false;
    // A whole number needs no division (the usual "0" of a stored value).
    const double v = fraction < 0 ? double(digits) : double(digits) / Powers[fraction];
    Value = negative ? -v : v;
    return true;
}

} // namespace

bool GeneralTextToFloat(QStringView Text, double& Value, bool AcceptComma, bool AcceptSpecial) {
    if (PlainDecimalToFloat(Text, Value))
        return true;
    // The usual short text of ASCII characters is read from the stack; any
    // other goes through Qt's trimming and Latin-1 conversion.
    constexpr qsizetype shortText = 63;
    if (Text.size() <= shortText) {
        char t[shortText + 1];
        size_t n = 0;
        bool ascii = true;
        for (const QChar c : Text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
            t[n++] = char(c.unicode());
        }
        if (ascii) {
            // QChar::isSpace for ASCII: tab to carriage return and the space.
            const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            size_t first = 0;
            while (first < n && space(t[first]))
                ++first;
            while (n > first && space(t[n - 1]))
                --n;
            t[n] = 0;
            return FloatTextCharsToFloat(t + first, n - first, Value, AcceptComma, AcceptSpecial);
        }
    }
    QByteArray t = Text.trimmed().toLatin1();
    return FloatTextCharsToFloat(t.data(), size_t(t.size()), Value, AcceptComma, AcceptSpecial);
}

} // namespace marlith
