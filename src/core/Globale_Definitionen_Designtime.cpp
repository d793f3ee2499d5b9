#include "core/Globale_Definitionen_Designtime.h"
#include "core/FieldNumbers.h"

#include "core/Globale_Definitionen_Texts.h"

#include <QLocale>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace marlith {

namespace {

std::atomic<TSystemColorResolver> DesigntimeColorResolver{nullptr};
std::atomic<TAdjustWindowRectProc> DesigntimeAdjustRectProc{nullptr};
std::atomic<uint32_t> DesigntimeHighlightColor{0x00D77800u};
std::atomic<int> DesigntimeLeftButtonKey{1};
std::atomic<int> DesigntimeRightButtonKey{2};

QString DesigntimePad(int64_t Value, int Width) {
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

// Round to nearest, halves to even (the rounding of the gain functions).
int DesigntimeRoundEven(double Value) {
    if (!std::isfinite(Value))
        return 0;
    const double r = std::nearbyint(Value);
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    if (r <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<int>(r);
}

uint64_t DesigntimeAbs(int64_t Value) {
    return Value < 0 ? uint64_t(0) - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
}

// Value in fixed-point notation with at most Precision significant digits and
// exactly Digits decimals, halves rounded away from zero, "." as separator.
// More whole digits than Precision give the scientific form ("1.5E+15").
QString DesigntimeFixedText(double Value, int Precision, int Digits) {
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Precision = std::clamp(Precision, 1, 18);
    Digits = std::clamp(Digits, 0, 18);
    const bool negative = Value < 0;
    const double a = std::fabs(Value);

    // The exact decimal expansion of the binary value (enough places for any
    // value that came from a single-precision float, and far more than the
    // rounding below looks at for doubles).
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof(buf), a, std::chars_format::fixed, 160);
    if (res.ec != std::errc())
        return QStringLiteral("0");
    const std::string digits(buf, res.ptr);
    const size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot);
    std::string all = whole + (dot == std::string::npos ? std::string() : digits.substr(dot + 1));
    const int pointPos = static_cast<int>(whole.size()); // at least 1 ("0")
    const size_t first = all.find_first_not_of('0');

    int wholeLen = pointPos;
    if (first == std::string::npos) {
        all.assign(size_t(pointPos), '0');
    } else {
        const int exp10 = pointPos - static_cast<int>(first) - 1;
        if (exp10 + 1 > Precision) {
            char sci[64];
            const auto r2 =
                std::to_chars(sci, sci + sizeof(sci), a, std::chars_format::scientific, Precision - 1);
            const QString text = QString::fromLatin1(sci, int(r2.ptr - sci)).toUpper();
            return negative ? QLatin1Char('-') + text : text;
        }
        const int keep = std::min(Digits, Precision - exp10 - 1); // >= 0
        const size_t cut = size_t(pointPos + keep);
        if (cut < all.size()) {
            const bool up = all[cut] >= '5';
            all.resize(cut);
            if (up) {
                size_t i = cut;
                while (i > 0 && all[i - 1] == '9')
                    all[--i] = '0';
                if (i > 0) {
                    ++all[i - 1];
                } else {
                    all.insert(all.begin(), '1');
                    ++wholeLen;
                }
            }
        }
    }
    std::string w = all.substr(0, size_t(wholeLen));
    std::string f = all.substr(size_t(wholeLen));
    const size_t nz = w.find_first_not_of('0');
    w = nz == std::string::npos ? std::string("0") : w.substr(nz);
    while (static_cast<int>(f.size()) < Digits)
        f += '0';
    const bool isZero = w == "0" && f.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !isZero ? "-" : "") + w;
    if (Digits > 0)
        out += '.' + f;
    return QString::fromLatin1(out.c_str());
}

// "%2.2f dB", or "-inf. dB" for silence.
QString DesigntimeDecibelText(double DB) {
    if (DB <= -10000.0)
        return QStringLiteral("-inf. dB");
    return DesigntimeFixedText(DB, 18, 2) + QStringLiteral(" dB");
}

bool DesigntimeIsDigit(QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// One step of the digit spinner (see SpinDigitInText). Caret counts the
// characters left of it.
bool DesigntimeSpin(QString& Text, int& Caret, int Delta, bool Outermost) {
    if (Text.isEmpty() || Caret <= 0 || Caret > Text.size())
        return false;
    int step = Delta > 0 ? 1 : -1;
    if (Outermost && Text.startsWith(QLatin1Char('-')))
        step = -step;
    while (Caret >= 2 && !DesigntimeIsDigit(Text.at(Caret - 1)))
        --Caret;
    if (!DesigntimeIsDigit(Text.at(Caret - 1)))
        return false;

    const int oldLength = Text.size();
    const int pos = Caret - 1;
    char digit = char(Text.at(pos).toLatin1() + step);
    if (digit < '0') {
        int inner = Caret - 1;
        const QString before = Text;
        if (DesigntimeSpin(Text, inner, -1, false)) {
            const bool afterColon = pos >= 1 && Text.at(pos - 1) == QLatin1Char(':');
            digit = afterColon ? '5' : '9';
        } else if (Outermost) {
            Text = before;
            if (Text.startsWith(QLatin1Char('-')))
                Text.remove(0, 1);
            else
                Text.prepend(QLatin1Char('-'));
            for (QChar& c : Text)
                if (DesigntimeIsDigit(c))
                    c = QLatin1Char('0');
            digit = '0';
        } else {
            Text = before;
            return false;
        }
    } else if (digit > '9') {
        const bool firstDigit = Caret == 1 || (Caret == 2 && Text.at(0) == QLatin1Char('-'));
        if (firstDigit) {
            digit = '0';
            Text.insert(Caret - 1, QLatin1Char('1'));
        } else {
            int inner = Caret - 1;
            digit = DesigntimeSpin(Text, inner, +1, false) ? '0' : '9';
        }
    }
    int p = pos + (Text.size() - oldLength);
    if (p < Text.size() && Text.at(p) == QLatin1Char('.'))
        ++p;
    if (p < 0 || p >= Text.size())
        return false;
    Text[p] = QLatin1Char(digit);
    return true;
}

} // namespace

namespace {
// The layouts on a magnitude, so that the smallest int64 has one too.
QString DesigntimeDurationText(uint64_t Milliseconds, int Layout) {
    const uint64_t h = Milliseconds / 3600000;
    const int64_t m = int64_t((Milliseconds % 3600000) / 60000 % 60);
    const int64_t s = int64_t((Milliseconds % 60000) / 1000 % 60);
    const int64_t z = int64_t(Milliseconds % 1000);
    const QString hs = QString::number(h);
    switch (Layout) {
    case 0:
        return hs + QLatin1Char(':') + DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2) +
               QLatin1Char('.') + DesigntimePad(z, 3);
    case 1:
        return hs + QLatin1Char(':') + DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2) +
               QLatin1Char('.') + DesigntimePad(z / 10, 2);
    case 2:
        return hs + QLatin1Char(':') + DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2);
    case 3:
        return DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2);
    case 4:
        return DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2) + QLatin1Char('.') +
               DesigntimePad(z, 3);
    case 5:
        return DesigntimePad(m, 2) + QLatin1Char(':') + DesigntimePad(s, 2) + QLatin1Char('.') +
               DesigntimePad(z / 10, 2);
    case 6:
        return DesigntimePad(s, 1) + QLatin1Char('.') + DesigntimePad(z / 10, 2);
    default:
        return QStringLiteral("unknown format");
    }
}
} // namespace

QString MSToDurationStr(int64_t Milliseconds, int Layout) {
    if (Milliseconds < 0) {
        const QString text = DesigntimeDurationText(0 - uint64_t(Milliseconds), Layout);
        return Layout >= 0 && Layout <= 6 ? QLatin1Char('-') + text : text;
    }
    return DesigntimeDurationText(uint64_t(Milliseconds), Layout);
}

QString MSToTimeStr_HMSZ(int64_t Milliseconds) {
    return MSToDurationStr(Milliseconds, 0);
}

QString IntToDottedStr8(int64_t Value) {
    QString text;
    if (Value < 0)
        text = QLatin1Char('-') + QStringLiteral("%1").arg(DesigntimeAbs(Value), 8, 10, QLatin1Char('0'));
    else
        text = QStringLiteral("%1").arg(Value, 8, 10, QLatin1Char('0'));
    for (int i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, QLatin1Char('.'));
    return text;
}

QString SamplesToZeitFormatStr(int64_t Samples, int SampleRate, TZeitFormat Format, bool StripLeading) {
    QString prefix;
    int64_t value = Samples;
    if (value > MaxZeitValue) {
        value = MaxZeitValue;
        prefix = QStringLiteral("> ");
    } else if (value < -MaxZeitValue) {
        value = -MaxZeitValue;
        prefix = QStringLiteral("< ");
    }
    if (value < 0) {
        prefix += QLatin1Char('-');
        value = -value;
    }
    QString text;
    switch (Format) {
    case ZeitFormatSamples:
        text = IntToDottedStr8(value);
        break;
    case ZeitFormatHMSHS:
        if (SampleRate > 0)
            text = MSToTimeStr_HMSZ(value * 1000 / SampleRate);
        break;
    case ZeitFormatMS:
        if (SampleRate > 0)
            text = IntToDottedStr8(value * 1000 / SampleRate) + QStringLiteral("ms");
        break;
    }
    if (text.isEmpty())
        return QString();
    text = prefix + text;
    if (StripLeading) {
        const bool negative = text.startsWith(QLatin1Char('-'));
        while (text.size() > 2 && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('.') ||
                                   text.at(0) == QLatin1Char('0') || text.at(0) == QLatin1Char(':')))
            text.remove(0, 1);
        if (negative)
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

int VolumeToPercent(int Volume) {
    return DesigntimeRoundEven(double(Volume) * 100.0 / 1024.0);
}

int PercentToVolume(double Percent) {
    return DesigntimeRoundEven(Percent * 1024.0 / 100.0);
}

int DBToVolume(double DB) {
    return DesigntimeRoundEven(std::pow(10.0, DB / 20.0) * 1024.0);
}

double VolumeToDB(int Volume) {
    const double f = double(Volume) / 1024.0;
    return f > 0 ? 20.0 * std::log10(f) : -10000.0;
}

QString VolumeToDBStr(int Volume) {
    return DesigntimeDecibelText(VolumeToDB(Volume));
}

bool DBStrToVolume(const QString& Text, int& Volume) {
    QString t = Text;
    const qsizetype at = t.indexOf(QStringLiteral("dB"));
    if (at >= 0)
        t.truncate(at);
    bool ok = false;
    const double db = QLocale::c().toDouble(t.trimmed(), &ok);
    Volume = ok ? DBToVolume(db) : 0;
    return true;
}

double PeakToDB(int Sample) {
    const double f = std::fabs(double(Sample)) / 32767.0;
    return f > 0 ? 20.0 * std::log10(f) : -10000.0;
}

QString PeakToDBStr(int Sample) {
    return DesigntimeDecibelText(PeakToDB(Sample));
}

float LevelToLinearFactor(float Level) {
    return std::exp(Level / 1447.0f);
}

int LinearFactorToLevel(float Factor) {
    if (!(Factor > 0.001f))
        return -10000;
    return DesigntimeRoundEven(1447.0 * std::log(double(Factor)));
}

bool StrDotToFloat(const QString& Text, float& Value) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !(std::fabs(v) <= std::numeric_limits<float>::max()))
        return false;
    Value = float(v);
    return true;
}

QString FloatToStrDot(float Value, bool Strip, int Digits, bool KeepOneDecimal) {
    QString text = DesigntimeFixedText(double(Value), 12, Digits);
    if (Strip) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot < 0 || text.contains(QLatin1Char('E')))
            return text;
        const int keep = KeepOneDecimal ? 1 : 0;
        while (!text.isEmpty()) {
            const qsizetype decimals = text.size() - dot - 1;
            if (text.endsWith(QLatin1Char('.'))) {
                if (keep == 0)
                    text.chop(1);
                break;
            }
            if (text.endsWith(QLatin1Char('0')) && decimals > keep)
                text.chop(1);
            else
                break;
        }
        return text;
    }
    if (text.startsWith(QLatin1Char('-')))
        return QStringLiteral("-00") + text.mid(1);
    return QStringLiteral("00") + text;
}

QString FloatToStrFixed(double Value, int Digits) {
    return DesigntimeFixedText(Value, 12, Digits);
}

QString FloatToStrZeroPadded(float Value, int Precision, int Digits) {
    QString text = DesigntimeFixedText(std::fabs(double(Value)), Precision, Digits);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const int p = dot < 0 ? 0 : int(dot) + 1;
    for (int i = p; i <= Precision; ++i)
        text.prepend(QLatin1Char('0'));
    if (Value < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString IntToStrGrouped(int Value) {
    if (Value == 0)
        return QStringLiteral("0");
    const QString sep = QLocale::system().groupSeparator();
    QString digits = QString::number(DesigntimeAbs(Value));
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, sep);
    return Value < 0 ? QLatin1Char('-') + digits : digits;
}

void SetSystemColorResolver(TSystemColorResolver Resolver) {
    DesigntimeColorResolver.store(Resolver);
}

TColor ColorToRGBValue(TColor Color) {
    if ((Color & 0xFF000000u) != clSystemColor)
        return Color;
    const TSystemColorResolver r = DesigntimeColorResolver.load();
    return r ? (r(int(Color & 0xFFu)) & 0x00FFFFFFu) : 0u;
}

uint32_t ColorToOpaqueARGB(TColor Color) {
    return 0xFF000000u | ((Color & 0xFFu) << 16) | (Color & 0xFF00u) | ((Color >> 16) & 0xFFu);
}

uint32_t AdjustColorLuminance(uint32_t ColorARGB, float Lower, float Upper, uint8_t Min, uint8_t Max) {
    int ch[3] = {int((ColorARGB >> 16) & 0xFF), int((ColorARGB >> 8) & 0xFF), int(ColorARGB & 0xFF)};
    const float l = float(ch[0] + ch[1] + ch[2]) / 765.0f;
    if (Lower > 1)
        Lower /= 100.0f;
    if (Upper > 1)
        Upper /= 100.0f;
    for (int& c : ch) {
        if (l < Lower)
            c += int(std::trunc(float(255 - c) * (Lower - l)));
        else if (l > Upper)
            c -= int(std::trunc(float(c) * (l - Upper)));
        c = std::clamp(c, int(Min), int(Max));
    }
    return (ColorARGB & 0xFF000000u) | (uint32_t(ch[0]) << 16) | (uint32_t(ch[1]) << 8) | uint32_t(ch[2]);
}

TColor HighlightColor() {
    return DesigntimeHighlightColor.load();
}

void UpdateHighlightColor() {
    const uint32_t argb =
        AdjustColorLuminance(ColorToOpaqueARGB(ColorToRGBValue(clGradientActiveCaption)), 50, 80, 0, 255);
    // Back to red in the low byte.
    DesigntimeHighlightColor.store(((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16));
}

int LeftMouseButtonKey() {
    return DesigntimeLeftButtonKey.load();
}

int RightMouseButtonKey() {
    return DesigntimeRightButtonKey.load();
}

int UpdateMouseButtonSwap() {
    DesigntimeLeftButtonKey.store(1);
    DesigntimeRightButtonKey.store(2);
    return 0;
}

int16_t GetAsyncKeyStateIfAppActive(int Key) {
    return GetAsyncKeyStateIfActive(Key);
}

void SetAdjustWindowRectProc(TAdjustWindowRectProc Proc) {
    DesigntimeAdjustRectProc.store(Proc);
}

void AdjustWindowRectHook(QRect& Result, const QRect& Rect) {
    const TAdjustWindowRectProc p = DesigntimeAdjustRectProc.load();
    Result = p ? p(Rect) : Rect;
}

bool SpinDigitInText(QString& Text, int& Caret, int Delta) {
    const int oldLength = Text.size();
    const int caret = Caret;
    int work = Caret;
    if (!DesigntimeSpin(Text, work, Delta, true))
        return false;
    Caret = std::clamp(caret + int(Text.size()) - oldLength, 0, int(Text.size()));
    return true;
}

} // namespace marlith
