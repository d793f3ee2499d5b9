#pragma once

// The processor time of the machine and of this process, as the kernel
// counts it in /proc (clock ticks over all processors), and the loads
// between two readings.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace marlith {

struct TCpuTimes {
    // All ticks of all processors, the idle ones among them (idle and
    // waiting for I/O) and the ticks this process ran (user and system).
    int64_t TotalTicks = 0;
    int64_t IdleTicks = 0;
    int64_t ProcessTicks = 0;
};

// Reads /proc/stat and /proc/self/stat; false when either cannot be read.
// Any thread.
bool ReadCpuTimes(TCpuTimes& Times);

// Parsing of the procfs texts, apart for tests. The "cpu" line of a
// /proc/stat text: the sum of user, nice, system, idle, iowait, irq,
// softirq and steal (guest time is inside user already) and idle + iowait;
// false when the line is missing or malformed.
bool CpuTicksFromProcStat(const QByteArray& Stat, int64_t& Total, int64_t& Idle);
// utime + stime of a /proc/<pid>/stat text (the fields behind the command
// name, which may hold blanks and parentheses); -1 when malformed.
int64_t ProcessTicksFromPidStat(const QByteArray& Stat);

// The loads in percent of the whole machine (0..100) from Before to After:
// the busy share of all processors and the share this process used. False
// when no tick passed between them (or the counters went back).
bool CpuLoadBetween(const TCpuTimes& Before, const TCpuTimes& After, double& TotalPercent, double& ProcessPercent);

// The time a disk was busy (milliseconds with I/O in flight, as the kernel
// counts it since start).
struct TDiskBusy {
    QString Name;
    int64_t BusyMS = 0;
};

// The whole disks of /proc/diskstats (those of Disks: the names under
// /sys/block; partitions are not there), loop and RAM devices left out.
std::vector<TDiskBusy> DiskBusyFromDiskStats(const QByteArray& DiskStats, const QStringList& Disks);
// Reads /proc/diskstats and /sys/block; empty when neither can be read.
std::vector<TDiskBusy> ReadDiskBusy();

// The busiest disk from Before to After, ElapsedMS apart: its name and its
// busy share in percent (0..100); false without a disk in both readings or
// without time passed.
bool BusiestDiskBetween(const std::vector<TDiskBusy>& Before, const std::vector<TDiskBusy>& After, int64_t ElapsedMS,
                        QString& Name, double& BusyPercent);

} // namespace marlith
