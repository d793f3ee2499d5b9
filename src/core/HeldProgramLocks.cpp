#include "core/HeldProgramLocks.h"

#include "core/Global_Log.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "core/MainThread.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>

namespace marlith {

namespace {

// Per thread: the names of the locks held, in the order taken. A thread
// that holds more than the array keeps counting without the names.
struct THeld {
    std::array<const char*, 16> Names{};
    int Count = 0;
    int ChecksOff = 0;
};
thread_local THeld Held;

std::atomic<TProgramLockAtModalHook> AtModalHook{nullptr};

} // namespace

void NoteProgramLockHeld(const char* Name, bool Taken) {
    THeld& h = Held;
    if (Taken) {
        if (h.Count < int(h.Names.size()))
            h.Names[size_t(h.Count)] = Name;
        ++h.Count;
        return;
    }
    if (h.Count <= 0)
        return;
    // The newest hold of that name goes (locks need not be left in order).
    const int named = std::min(h.Count, int(h.Names.size()));
    for (int i = named - 1; i >= 0; --i)
        if (h.Names[size_t(i)] == Name) {
            for (int k = i; k + 1 < named; ++k)
                h.Names[size_t(k)] = h.Names[size_t(k + 1)];
            break;
        }
    --h.Count;
}

int ProgramLocksHeldByThisThread() {
    return Held.Count + (SyncAccessHeldByCallingThread() ? 1 : 0);
}

QString ProgramLocksHeldText() {
    const THeld& h = Held;
    QString text;
    if (const char* access = SyncAccessHeldByCallingThread())
        text = QLatin1String(access);
    for (int i = 0; i < std::min(h.Count, int(h.Names.size())); ++i) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QLatin1String(h.Names[size_t(i)] ? h.Names[size_t(i)] : "?");
    }
    return text;
}

bool CheckNoProgramLockAtModal(const QString& What) {
    if (Held.ChecksOff > 0 || !IsMainThread() || ProgramLocksHeldByThisThread() <= 0)
        return true;
    const QString text = QStringLiteral("Modal question while the main thread holds a program lock (") +
                         ProgramLocksHeldText() + QStringLiteral("): ") + What;
    GlobalLog(text, true);
    if (TProgramLockAtModalHook hook = AtModalHook.load())
        hook(text);
    // A program that a test started as a process of its own adds the hit to
    // the file the test names; the test fails at the program's end.
    if (const QString report = qEnvironmentVariable("MARLITH_MODAL_LOCK_REPORT"); !report.isEmpty()) {
        QFile file(report);
        if (file.open(QIODevice::Append))
            file.write(text.toUtf8() + '\n');
    }
    return false;
}

void SetProgramLockAtModalHook(TProgramLockAtModalHook Hook) {
    AtModalHook.store(Hook);
}

TProgramLockCheckDone::TProgramLockCheckDone() {
    ++Held.ChecksOff;
}

TProgramLockCheckDone::~TProgramLockCheckDone() {
    --Held.ChecksOff;
}

} // namespace marlith
