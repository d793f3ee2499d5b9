// In every test's precompiled header: GoogleTest prints Qt strings as text.
#pragma once

#ifdef __cplusplus
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& Value, std::ostream* Out) { *Out << '"' << Value.toStdString() << '"'; }
inline void PrintTo(const QStringList& Value, std::ostream* Out) {
    *Out << '{';
    for (qsizetype i = 0; i < Value.size(); ++i)
        *Out << (i ? ", \"" : "\"") << Value[i].toStdString() << '"';
    *Out << '}';
}
#endif
