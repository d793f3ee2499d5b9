#include "core/FloatText.h"

#include <cerrno>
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

QString FloatToGeneralText(double Value) {
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (Value == 0)
        return QStringLiteral("0");

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const size_t ePos = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = Value < 0 ? "-" : "";
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos > 15 || pointPos < -4) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (pointPos <= 0) {
        out += "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
    } else if (static_cast<size_t>(pointPos) >= digits.size()) {
        out += digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(pointPos)) + "." + digits.substr(static_cast<size_t>(pointPos));
    }
    return QString::fromLatin1(out.c_str());
}

bool GeneralTextToFloat(const QString& Text, double& Value, bool AcceptComma, bool AcceptSpecial) {
    QByteArray t = Text.trimmed().toLatin1();
    if (t.startsWith('+')) {
        t.remove(0, 1);
        if (t.startsWith('-'))
            return false;
    }
    if (t.isEmpty())
        return false;
    if (AcceptComma && !t.contains('.') && t.contains(','))
        t.replace(',', '.');
    double v = 0;
    const char* end = t.constData() + t.size();
    const auto res = std::from_chars(t.constData(), end, v, std::chars_format::general);
    if (res.ptr != end)
        return false;
    if (res.ec == std::errc::result_out_of_range) {
        // The 15-digit text of the largest doubles rounds up past the largest
        // finite value ("1.79769313486232E308"); such a text stands for that
        // value. Anything further out, and every underflow, is read as the
        // nearest double strtod gives.
        errno = 0;
        long double wide = std::strtold(t.constData(), nullptr);
        if (std::fabs(wide) <= FloatTextLargestWritten)
            v = wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
        else if (std::fabs(wide) < 1)
            v = std::strtod(t.constData(), nullptr);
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

} // namespace marlith
