#pragma once

// Small helpers the command handlers share: parameter texts and numbers read
// with "." as decimal separator and a default when unreadable.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>

namespace marlith::rchelp {

// The text after the first "=", at most MaxLength characters (< 0: all);
// empty without "=".
inline QString AfterEquals(const QString& CommandStr, int MaxLength = -1) {
    const qsizetype eq = CommandStr.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    return MaxLength < 0 ? CommandStr.mid(eq + 1) : CommandStr.mid(eq + 1, MaxLength);
}

inline bool HasEquals(const QString& CommandStr) {
    return CommandStr.contains(QLatin1Char('='));
}

// The text behind the keyword of the command.
inline QString AfterKeyword(const TZRL_RemoteCommand_CustomCommand& Cmd, const QString& CommandStr) {
    return CommandStr.mid(Cmd.CommandBaseString().size());
}

inline double FloatDef(const QString& Text, double Default) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : Default;
}

// A value a float takes: as FloatDef, and a number beyond a float's range
// reads as unreadable too (as a float it would be endless).
inline double SingleDef(const QString& Text, double Default) {
    const double v = FloatDef(Text, Default);
    return std::fabs(v) <= std::numeric_limits<float>::max() ? v : Default;
}

// Base plus MS milliseconds in 100-ns units; false when that lies beyond
// the 64-bit range of a position.
inline bool PositionAfterMS(int64_t Base, int64_t MS, int64_t& Position) {
    int64_t units = 0;
    return !__builtin_mul_overflow(MS, int64_t(10000), &units) && !__builtin_add_overflow(Base, units, &Position);
}

inline int64_t Int64Def(const QString& Text, int64_t Default) {
    bool ok = false;
    const qlonglong v = Text.trimmed().toLongLong(&ok);
    return ok ? static_cast<int64_t>(v) : Default;
}

inline int32_t IntDef(const QString& Text, int32_t Default) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : Default;
}

// Milliseconds of a time text: a plain number or a number with "ms" is
// milliseconds, a text with ":" hours, minutes and seconds; 0 unreadable.
inline int64_t TimeStrToMS(const QString& Text) {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->TimeStrToMS(Text);
    int64_t value = 0;
    TimeTextToValue(value, 1000, Text, false);
    return value;
}

} // namespace marlith::rchelp
