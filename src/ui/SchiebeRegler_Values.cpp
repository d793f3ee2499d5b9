#include "ui/SchiebeRegler_Values.h"

#include "core/Globale_Definitionen_Designtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlith {

bool TSchiebeReglerRange::SetValue(int V) {
    // A write beyond an end while the value already sits there changes
    // nothing and is not reported either.
    const int limited = Clamped(V);
    if (V == FValue || limited == FValue)
        return false;
    FValue = limited;
    return true;
}

bool TSchiebeReglerRange::SetMinValue(int V) {
    if (V == FMinValue)
        return false;
    if (V >= FMaxValue) {
        // The largest integer has no successor: the minimum steps back instead.
        if (V == std::numeric_limits<int>::max())
            V -= 1;
        FMaxValue = V + 1;
    }
    FMinValue = V;
    return true;
}

bool TSchiebeReglerRange::SetMaxValue(int V) {
    if (V == FMaxValue)
        return false;
    if (FMinValue >= V) {
        if (V == std::numeric_limits<int>::min())
            V += 1;
        FMinValue = V - 1;
    }
    FMaxValue = V;
    return true;
}

int TSchiebeReglerRange::Clamped(int V) const {
    return std::clamp(V, FMinValue, FMaxValue);
}

double TSchiebeReglerRange::Fraction() const {
    const double span = double(FMaxValue) - double(FMinValue);
    if (span <= 0)
        return 0;
    return std::clamp((double(FValue) - double(FMinValue)) / span, 0.0, 1.0);
}

int TSchiebeReglerRange::ValueAtFraction(double Fraction) const {
    const double v = double(FMinValue) + std::nearbyint(Fraction * (double(FMaxValue) - double(FMinValue)));
    return int(
        std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

int SchiebeReglerRelativeSteps(int Travel) {
    return Travel / 3;
}

int SchiebeReglerPixel(double Fraction, int Size) {
    return int(std::nearbyint(Fraction * Size));
}

QString VolumeReglerHint(const QString& HintBase, int Value, int Value100Prozent) {
    // A fader without a 100 % point would divide by zero; it counts as 100.
    const int unity = Value100Prozent > 0 ? Value100Prozent : 100;
    const double percent = double(Value) / double(unity) * 100.0;
    return HintBase + QStringLiteral(": ") + VolumeToDBStr(PercentToVolume(percent));
}

QString BrightnessReglerHint(const QString& HintBase, int Value) {
    return HintBase + QLatin1Char(' ') + QString::number(Value) + QLatin1Char('%');
}

} // namespace marlith
