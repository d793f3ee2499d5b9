#pragma once

#include <QString>

namespace marlith {

// The program's fixed float text: up to 15 significant digits, "." as the
// decimal separator whatever the locale, no thousands separator; the
// scientific form ("1E-6", "1.5E20") below 0.00001 and from 1E15 on; "NAN",
// "INF" and "-INF" for the special values. Used by every text file the
// program writes (section files, INI files).
QString FloatToGeneralText(double Value);
// The same text as Latin-1 characters into Out (at least
// FloatGeneralTextMax of them), without allocating; gives their number.
inline constexpr int FloatGeneralTextMax = 32;
int FloatToGeneralChars(double Value, char* Out);

// Reads the form above (also a leading "+", "NAN" and "INF"). With
// AcceptComma a text that has no "." but a "," is read with "," as the
// decimal separator (files written where "," was the separator).
bool GeneralTextToFloat(const QString& Text, double& Value, bool AcceptComma, bool AcceptSpecial);
bool GeneralTextToFloat(QStringView Text, double& Value, bool AcceptComma, bool AcceptSpecial);

} // namespace marlith
