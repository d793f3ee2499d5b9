#include "ui/SysInfosSource.h"

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "ui/WindowFramework.h"

namespace marlith {

TSysInfosSource::~TSysInfosSource() = default;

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

void TSysInfosAtomicSource::LogMessage(const QString& Text)
{
    CallLogHook(Text, true, QStringLiteral("KTR Multitrack-Editor"), false);
}

} // namespace marlith
