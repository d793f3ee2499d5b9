#include "core/ProcessCpuTimes.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>

namespace marlith {

namespace {
QByteArray ReadProcFile(const char* Path) {
    QFile f(QString::fromLatin1(Path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // procfs files report size 0: read until the end.
    return f.readAll();
}
} // namespace

bool CpuTicksFromProcStat(const QByteArray& Stat, int64_t& Total, int64_t& Idle) {
    Total = Idle = 0;
    for (const QByteArray& line : Stat.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0) != "cpu")
            continue;
        // user nice system idle iowait irq softirq steal; kernels before
        // 2.6.11 give fewer, which count as 0.
        if (fields.size() < 5)
            return false;
        int64_t value[8] = {};
        for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
            bool ok = false;
            value[i] = fields.at(i + 1).toLongLong(&ok);
            if (!ok || value[i] < 0)
                return false;
        }
        for (const int64_t v : value)
            Total += v;
        Idle = value[3] + value[4];
        return true;
    }
    return false;
}

int64_t ProcessTicksFromPidStat(const QByteArray& Stat) {
    const int close = Stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Behind the name: state (field 3) ... utime (14), stime (15).
    const QList<QByteArray> fields = Stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 13)
        return -1;
    bool okUser = false, okSystem = false;
    const qlonglong user = fields.at(11).toLongLong(&okUser);
    const qlonglong system = fields.at(12).toLongLong(&okSystem);
    if (!okUser || !okSystem || user < 0 || system < 0)
        return -1;
    return user + system;
}

bool ReadCpuTimes(TCpuTimes& Times) {
    Times = {};
    if (!CpuTicksFromProcStat(ReadProcFile("/proc/stat"), Times.TotalTicks, Times.IdleTicks))
        return false;
    Times.ProcessTicks = ProcessTicksFromPidStat(ReadProcFile("/proc/self/stat"));
    return Times.ProcessTicks >= 0;
}

bool CpuLoadBetween(const TCpuTimes& Before, const TCpuTimes& After, double& TotalPercent, double& ProcessPercent) {
    TotalPercent = ProcessPercent = 0;
    const int64_t total = After.TotalTicks - Before.TotalTicks;
    const int64_t idle = After.IdleTicks - Before.IdleTicks;
    const int64_t process = After.ProcessTicks - Before.ProcessTicks;
    if (total <= 0 || idle < 0 || process < 0)
        return false;
    TotalPercent = std::clamp(100.0 * double(total - std::min(idle, total)) / double(total), 0.0, 100.0);
    // The process's ticks are counted apart from the machine's and may run a
    // tick ahead of them.
    ProcessPercent = std::clamp(100.0 * double(process) / double(total), 0.0, 100.0);
    return true;
}

std::vector<TDiskBusy> DiskBusyFromDiskStats(const QByteArray& DiskStats, const QStringList& Disks) {
    std::vector<TDiskBusy> result;
    for (const QByteArray& line : DiskStats.split('\n')) {
        // major minor name, then reads, merged, sectors, ms, writes, merged,
        // sectors, ms, in flight, ms busy, ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 13)
            continue;
        const QString name = QString::fromLatin1(fields.at(2));
        if (!Disks.contains(name) || name.startsWith(QLatin1String("loop")) || name.startsWith(QLatin1String("ram")) ||
            name.startsWith(QLatin1String("zram")))
            continue;
        bool ok = false;
        const qlonglong busy = fields.at(12).toLongLong(&ok);
        if (ok && busy >= 0)
            result.push_back({name, busy});
    }
    return result;
}

std::vector<TDiskBusy> ReadDiskBusy() {
    return DiskBusyFromDiskStats(ReadProcFile("/proc/diskstats"),
                                 QDir(QStringLiteral("/sys/block")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System));
}

bool BusiestDiskBetween(const std::vector<TDiskBusy>& Before, const std::vector<TDiskBusy>& After, int64_t ElapsedMS,
                        QString& Name, double& BusyPercent) {
    Name.clear();
    BusyPercent = 0;
    if (ElapsedMS <= 0)
        return false;
    bool found = false;
    for (const TDiskBusy& a : After)
        for (const TDiskBusy& b : Before) {
            if (b.Name != a.Name)
                continue;
            const double share = std::clamp(100.0 * double(std::max<int64_t>(a.BusyMS - b.BusyMS, 0)) / double(ElapsedMS), 0.0, 100.0);
            if (!found || share > BusyPercent) {
                Name = a.Name;
                BusyPercent = share;
            }
            found = true;
        }
    return found;
}

} // namespace marlith
