#pragma once

// Caps texts as choices an operator picks from: what two elements have in
// common, split into one structure per listed value.

#include <QString>
#include <QStringList>

namespace marlith::gst {

// What caps texts A and B have in common as a caps text (structures joined
// by "; "); empty when nothing or when either cannot be parsed.
QString CapsIntersection(const QString& A, const QString& B);

// The structures of Caps, each without the fields named in DropFields and
// split into one structure per value wherever a field lists several values
// ("{ a, b }"); ranges stay ranges. Each structure once, in the order of
// Caps and of the listed values.
QStringList CapsChoices(const QString& Caps, const QStringList& DropFields = {});

} // namespace marlith::gst
