#pragma once

// Numbers typed into the multi-head editors: "." as decimal separator
// whatever the locale. A text that is no number, or gives an infinite or NaN
// value, is refused so that the preset keeps its old value (a NaN would
// never compare equal and make every idle pass refill the editors).

#include <QLocale>
#include <QString>
#include <cmath>

namespace marlith {

inline bool MultiheadEditorNumber(const QString& Text, double& Value) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || !std::isfinite(float(v)))
        return false;
    Value = v;
    return true;
}

} // namespace marlith
