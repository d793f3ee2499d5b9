#pragma once

// The framing of the program's text messages, shared by the show network,
// the remote commands and every other reader of such texts: a message starts
// with its keyword, parameters are separated by ";" (each one, the last
// included, is followed by it) and messages with parameters end with the end
// tag "°||°". Stateless; any thread.

#include <QString>

namespace marlith {

// "°||°".
QString MessageEndTag();

// When InputStr begins with the keyword CommandStr: cuts the message off the
// front of InputStr, gives its parameter text in ParamStr and returns true.
// With HasEndTag the parameters run up to the end tag, and a message whose
// end tag has not arrived yet returns false and leaves InputStr as it is;
// without it they run up to the next "^".
bool ExtractMessageText(const QString& CommandStr, QString& InputStr, QString& ParamStr, bool HasEndTag);

// The next field of InputStr up to Spacer, removed together with the spacer.
// A leading spacer gives an empty field. A last field without a spacer is
// returned and stays in InputStr unless AllowCompleteDelete is set.
QString ExtractFieldText(QString& InputStr, const QString& Spacer, bool AllowCompleteDelete);

} // namespace marlith
