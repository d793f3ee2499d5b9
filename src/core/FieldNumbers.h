#pragma once

// Numbers typed into the editors' fields.

#include <QString>

namespace marlith {

// A field's number read with "." whatever the locale, into Value; false, and
// Value as it was, for no number, "nan", "inf" and a number no float holds
// (as a float it would be endless).
bool StrDotToFloat(const QString& Text, float& Value);

} // namespace marlith
