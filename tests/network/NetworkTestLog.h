#pragma once

#include "core/Global_Log.h"

#include <QStringList>

namespace marlith::test {

// Catches the log lines ("<source>: <text>") while it lives.
class TCapturedLog {
public:
    TCapturedLog() : FOldHook(GetLogHook()) {
        Current() = this;
        SetLogHook(&Capture);
    }
    ~TCapturedLog() {
        SetLogHook(FOldHook);
        Current() = nullptr;
    }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    QStringList Lines;

private:
    static TCapturedLog*& Current() {
        static TCapturedLog* current = nullptr;
        return current;
    }
    static void Capture(const QString& Text, bool, const QString& Source, bool) {
        if (Current())
            Current()->Lines << Source + QStringLiteral(": ") + Text;
    }
    TLogHookProc FOldHook;
};

} // namespace marlith::test
