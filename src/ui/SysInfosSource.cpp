#include "ui/SysInfosSource.h"

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "core/ProcessMemory.h"
#include "ui/WindowFramework.h"

#include <QFile>
#include <chrono>
#include <unistd.h>

namespace marlith {

TSysInfosSource::~TSysInfosSource() = default;

namespace {
QByteArray ReadProcFile(const char* Path)
{
    QFile f(QString::fromLatin1(Path));
    // procfs files report size 0: read until the end.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

bool TSysInfosSource::ReadUsage(TSysUsageSample& Sample) const
{
    Sample = {};
    const QByteArray MemInfo = ReadProcFile("/proc/meminfo");
    Sample.TotalMemory = MemInfoBytes(MemInfo, "MemTotal");
    Sample.AvailableMemory = MemInfoBytes(MemInfo, "MemAvailable");
    Sample.ProgramMemory = ResidentBytesFromStatm(ReadProcFile("/proc/self/statm"), sysconf(_SC_PAGESIZE));
    Sample.Disks = ReadDiskBusy();
    Sample.ReadAtMS = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    return ReadCpuTimes(Sample.Cpu);
}

int64_t TSysInfosAtomicSource::ClockMS() const
{
    return ProgramClockMS();
}

bool TSysInfosAtomicSource::ProgramNotReady() const
{
    return marlith::ProgramNotReady();
}

void TSysInfosAtomicSource::SetInfoStr_CPUUsage(const QString& Text)
{
    std::lock_guard Guard(CS_InfoStr);
    FInfoStr_CPUUsage = Text;
}

QString TSysInfosAtomicSource::InfoStr_CPUUsage() const
{
    std::lock_guard Guard(CS_InfoStr);
    return FInfoStr_CPUUsage;
}

void TSysInfosAtomicSource::SetUsage(const QString& CPUText, const QString& CPUShort, double CPUTotal,
                                     const QString& HDText)
{
    std::lock_guard Guard(CS_InfoStr);
    FInfoStr_CPUUsage = CPUText;
    FInfoStr_CPUUsageShort = CPUShort;
    FInfoStr_HDUsage = HDText;
    FCPU_Total_Current.store(CPUTotal);
}

QString TSysInfosAtomicSource::InfoStr_HDUsage() const
{
    std::lock_guard Guard(CS_InfoStr);
    return FInfoStr_HDUsage;
}

QString TSysInfosAtomicSource::InfoStr_CPUUsageShort() const
{
    std::lock_guard Guard(CS_InfoStr);
    return FInfoStr_CPUUsageShort;
}

void TSysInfosAtomicSource::LogMessage(const QString& Text)
{
    CallLogHook(Text, true, QStringLiteral("KTR Multitrack-Editor"), false);
}

} // namespace marlith
