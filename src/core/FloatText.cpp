#include "core/FloatText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace marlith {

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
    if (pointPos > 15 || pointPos < -3) {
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
    if (res.ec != std::errc() || res.ptr != end)
        return false;
    if (!AcceptSpecial && !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

} // namespace marlith
