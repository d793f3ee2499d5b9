#pragma once

// Keeps a condition that repeats many times a second from flooding the log:
// the first line of a kind is written, the repeats of that kind within the
// period are counted only, and the first repeat after the period writes one
// line with their count. Lines of one kind differ in their numbers only
// (positions, byte counts), so the digits do not count as the kind.

#include <QString>
#include <cstdint>
#include <map>
#include <mutex>

namespace marlith {

class TRepeatedLogLines {
public:
    explicit TRepeatedLogLines(int64_t PeriodMS = 10000) : FPeriodMS(PeriodMS) {}

    // The line to write for Text at NowMS: Text itself when it is the first
    // of its kind or the period since that kind's last written line has
    // passed (then with the number of repeats left out meanwhile); empty
    // when the line is a repeat to leave out. Any thread.
    QString Admit(const QString& Text, int64_t NowMS);
    // Lines left out since the kind's last written line.
    int64_t Suppressed(const QString& Text) const;

    // The kind of a line: its text without digits.
    static QString KindOf(const QString& Text);

private:
    struct TKind {
        int64_t WrittenAtMS = 0;
        int64_t Suppressed = 0;
    };
    const int64_t FPeriodMS;
    mutable std::mutex FLock;
    std::map<QString, TKind> FKinds;
};

} // namespace marlith
