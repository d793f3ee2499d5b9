#pragma once

// Collects the lines that reach the log hook while an instance exists.

#include "core/Global_Log.h"

#include <QString>
#include <QStringList>
#include <mutex>

namespace marlith::test {

class TLogCapture {
public:
    TLogCapture() : FPrevious(GetLogHook()) {
        std::lock_guard guard(Lock());
        Current() = this;
        SetLogHook(&Hook);
    }
    ~TLogCapture() {
        SetLogHook(FPrevious);
        std::lock_guard guard(Lock());
        Current() = nullptr;
    }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Lines as "source|text".
    QStringList Lines() const {
        std::lock_guard guard(Lock());
        return FLines;
    }
    bool Contains(const QString& Part) const {
        for (const QString& line : Lines())
            if (line.contains(Part))
                return true;
        return false;
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static TLogCapture*& Current() {
        static TLogCapture* current = nullptr;
        return current;
    }
    static void Hook(const QString& Text, bool, const QString& Source, bool) {
        std::lock_guard guard(Lock());
        if (Current())
            Current()->FLines.append(Source + QLatin1Char('|') + Text);
    }
    TLogHookProc FPrevious;
    QStringList FLines;
};

} // namespace marlith::test
