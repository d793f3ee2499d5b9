#include "ui/ZRL_Components_Values.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// A character that makes a text more than a way of writing zero.
bool MouseUpDownIsValueChar(QChar C) {
    return C != QLatin1Char('0') && C != QLatin1Char('.') && C != QLatin1Char(',') && C != QLatin1Char('-') &&
           C != QLatin1Char(':');
}

bool MouseUpDownHoldsValue(const QString& Text) {
    return std::any_of(Text.begin(), Text.end(), MouseUpDownIsValueChar);
}

} // namespace

int MouseUpDownEditStepsPixelForFont(double PointSize) {
    if (!std::isfinite(PointSize))
        return 2;
    return std::max(2, int(std::lround(PointSize)) - 1);
}

int LimitMouseUpDownEditStepsPixel(int Value) {
    if (Value <= 0)
        return 1;
    return std::min(Value, 100);
}

bool IsMouseUpDownEditChar(QChar C) {
    const char16_t c = C.unicode();
    if (c == 8 || c == u'$' || c == u'+' || c == u'-' || c == u'.' || c == u':')
        return true;
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool ApplyMouseUpDownEditSign(QString& Text, int& Caret, QChar Sign) {
    if (Text.isEmpty())
        return false;
    const bool negative = Text.startsWith(QLatin1Char('-'));
    if (Sign == QLatin1Char('+') && negative) {
        Text.remove(0, 1);
        Caret = std::clamp(Caret - 1, 0, int(Text.size()));
        return true;
    }
    if (Sign == QLatin1Char('-') && !negative) {
        Text.prepend(QLatin1Char('-'));
        Caret = std::clamp(Caret + 1, 0, int(Text.size()));
        return true;
    }
    return false;
}

bool MouseUpDownEditReportsChange(bool Changed, const QString& OldText, const QString& NewText) {
    if (!Changed || NewText.isEmpty())
        return Changed;
    return MouseUpDownHoldsValue(NewText) || MouseUpDownHoldsValue(OldText);
}

TMouseUpDownDrag::TMouseUpDownDrag(int StepsPixel)
    : FStepsPixel(LimitMouseUpDownEditStepsPixel(StepsPixel)), FStepsPixel_Auto(FStepsPixel) {}

void TMouseUpDownDrag::Press(int X, int Y) {
    FMausDown = true;
    mMausX = X;
    mMausY = Y;
    FMouseMovedUpDown = false;
    FMouseMovedLeftRight = false;
}

TMouseUpDownDrag::TMove TMouseUpDownDrag::Move(int X, int Y, bool HasSelection) {
    const int d = Y - mMausY;
    const int deadZone = FMouseMovedUpDown ? FStepsPixel : FStepsPixel_Auto;
    if (FMouseMovedLeftRight || (d >= -deadZone && d <= deadZone)) {
        if (!FMouseMovedUpDown) {
            mMausX = X;
            if (HasSelection)
                FMouseMovedLeftRight = true;
        }
        return mvSelect;
    }
    FMouseMovedUpDown = true;
    return d < 0 ? mvStepUp : mvStepDown;
}

bool TMouseUpDownDrag::Release() {
    const bool stepped = FMouseMovedUpDown;
    FMausDown = false;
    FMouseMovedUpDown = false;
    FMouseMovedLeftRight = false;
    return stepped;
}

} // namespace marlith
