#include "core/ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <atomic>
#include <mutex>
#include <unistd.h>

namespace marlith {

namespace {
std::recursive_mutex ProcessMemoryLock;
int64_t ProcessMemoryTotal = -1;
std::atomic<TRefreshWindowsIfDueProc> CoreRefreshWindowsProc{nullptr};

QByteArray ReadProcText(const char* Path) {
    QFile f(QString::fromLatin1(Path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // procfs files report size 0: read until the end.
    return f.readAll();
}
} // namespace

int64_t ResidentBytesFromStatm(const QByteArray& Statm, int64_t PageSize) {
    const QList<QByteArray> fields = Statm.simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    bool ok = false;
    const qlonglong pages = fields.at(1).toLongLong(&ok);
    if (!ok || pages < 0)
        return -1;
    return pages * PageSize;
}

int64_t MemInfoBytes(const QByteArray& MemInfo, const char* Key) {
    const QByteArray key = QByteArray(Key) + ':';
    for (const QByteArray& line : MemInfo.split('\n')) {
        if (!line.startsWith(key))
            continue;
        const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
        bool ok = false;
        const qlonglong value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        const bool kb = parts.size() > 1 && parts.at(1).toLower() == "kb";
        return kb ? value * 1024 : value;
    }
    return -1;
}

bool GetProcessMemoryUsage(int64_t& WorkingSet, int64_t& Available) {
    std::lock_guard<std::recursive_mutex> lock(ProcessMemoryLock);
    WorkingSet = 0;
    Available = 0;
    const QByteArray memInfo = ReadProcText("/proc/meminfo");
    const int64_t available = MemInfoBytes(memInfo, "MemAvailable");
    if (ProcessMemoryTotal < 0)
        ProcessMemoryTotal = MemInfoBytes(memInfo, "MemTotal");
    if (ProcessMemoryTotal < 0 || available < 0)
        return false;
    const int64_t resident = ResidentBytesFromStatm(ReadProcText("/proc/self/statm"), sysconf(_SC_PAGESIZE));
    WorkingSet = resident < 0 ? 0 : resident;
    Available = std::min(ProcessMemoryTotal - WorkingSet, available);
    return true;
}

void SetRefreshWindowsIfDueProc(TRefreshWindowsIfDueProc Proc) {
    CoreRefreshWindowsProc.store(Proc);
}

bool RefreshWindowsIfDueFromCore() {
    if (TRefreshWindowsIfDueProc proc = CoreRefreshWindowsProc.load())
        return proc();
    return false;
}

} // namespace marlith
