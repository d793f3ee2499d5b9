#include "ui/forms/Sys_Infos_Thread.h"

#include "core/Globale_Definitionen_Texts.h"
#include "platform/os/ThreadUtils.h"
#include "ui/SysInfosSource.h"
#include "ui/forms/controls/ZRL_ValueInformators.h"

#include <cmath>
#include <exception>

namespace marlith {

namespace {

// Holds a row's lock for a whole update, released on every way out.
struct TSysInfosRowLock {
    TZRLMultiValueInformator* Row;
    explicit TSysInfosRowLock(TZRLMultiValueInformator* R)
        : Row(R)
    {
        Row->Lock();
    }
    ~TSysInfosRowLock() { Row->Unlock(); }
};

int64_t SysInfosRound(double Value)
{
    return static_cast<int64_t>(std::nearbyint(Value));
}

QString SysInfosFloat2(double Value)
{
    return QString::asprintf("%.2f", Value);
}

} // namespace

TSys_Infos_Thread::TSys_Infos_Thread(TSysInfosSource* Source, TZRLMultiValueInformator* GPURow,
                                     TZRLMultiValueInformator* IdleRow, bool StartThread)
    : FSource(Source)
    , FGPURow(GPURow)
    , FIdleRow(IdleRow)
{
    (void)NumHDs;
    if (StartThread)
        FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

TSys_Infos_Thread::~TSys_Infos_Thread()
{
    if (FThread.joinable()) {
        FThread.request_stop();
        {
            std::lock_guard Guard(FWaitLock);
        }
        FWake.notify_all();
        FThread.join();
    }
}

void TSys_Infos_Thread::Execute(std::stop_token Stop)
{
    os::SetCurrentThreadName(QStringLiteral("KTR TSys_Infos_Thread"));
    os::SetCurrentThreadNice(5);
    auto Pause = [&](int MS) {
        std::unique_lock Guard(FWaitLock);
        FWake.wait_for(Guard, Stop, std::chrono::milliseconds(MS), [] { return false; });
        return !Stop.stop_requested();
    };
    try {
        while (!Stop.stop_requested() && FSource) {
            if (!Pause(CycleIntervalMS))
                break;
            if (!ExecuteCycle() && !Pause(ExceptionPauseMS))
                break;
        }
    } catch (...) {
        // Anything but an ordinary exception ends the thread.
    }
}

bool TSys_Infos_Thread::ExecuteCycle()
{
    if (!FSource || FSource->ProgramNotReady())
        return true;
    try {
        if (FGPURow && FSource->RendererReady())
            UpdateGPURow();
        if (FIdleRow)
            UpdateIdleRow();
        UpdateUsage();
    } catch (const std::exception& E) {
        const QString Message = QString::fromUtf8(E.what());
        FSource->SetInfoStr_CPUUsage(Message);
        FSource->LogMessage(QStringLiteral("TSys_Infos_Thread: TPerfMonitor Exception: ") + Message);
        return false;
    }
    return true;
}

void TSys_Infos_Thread::UpdateGPURow()
{
    TSysInfosRowLock Guard(FGPURow);
    TZRLSingleValueInformator* Graph = FGPURow->GetValueInformator(0);
    if (!Graph)
        return;
    const float MinFPS = FSource->RenderMinFPS();
    Graph->SetMaxValue(SysInfosRound(static_cast<double>(FSource->CurrentRefreshIntervall()) * 100.0));
    Graph->SetValue(SysInfosRound(static_cast<double>(MinFPS) * 100.0));
    Graph->SetValueStr(SysInfosFloat2(FSource->RenderAverageFPS()));
    Graph->SetMaxValue2(10);
    Graph->SetValue2(FSource->AnyObjectLoadingOrBusy() ? static_cast<int64_t>(FSource->NumObjectsToLoad()) + 1 : 0);
    Graph->SetHint(QStringLiteral("FPS: ") + Graph->ValueStr() + QStringLiteral(" (Min: ") + SysInfosFloat2(MinFPS)
                   + QStringLiteral(" Max: ") + SysInfosFloat2(FSource->RenderMaxFPS()) + QStringLiteral(")"));
    FGPURow->SetNeedsRedraw(true);
}

void TSys_Infos_Thread::UpdateIdleRow()
{
    TSysInfosRowLock Guard(FIdleRow);
    TZRLSingleValueInformator* Graph = FIdleRow->GetValueInformator(0);
    if (!Graph)
        return;
    const uint32_t Now = static_cast<uint32_t>(FSource->ClockMS());
    if (!FIdleBaseTaken) {
        // The first cycle only takes the count and the time the next one
        // measures from: the passes since the clock's start are no rate of
        // now.
        FIdleBaseTaken = true;
        FLastIdleLoopNr = static_cast<int32_t>(FSource->IdleLoopNr());
        FLastClock = Now;
        return;
    }
    if (Now > FLastClock) {
        const int32_t Count = static_cast<int32_t>(FSource->IdleLoopNr());
        const double Seconds = static_cast<double>(Now - FLastClock) / 1000.0;
        const int64_t Ups = SysInfosRound(static_cast<double>(static_cast<int64_t>(Count) - FLastIdleLoopNr) / Seconds);
        Graph->SetMaxValue(100);
        Graph->SetValue(Ups);
        Graph->SetValueStr(QString::number(Ups));
        Graph->SetMaxValue2(Graph->MaxValue());
        Graph->SetHint(QStringLiteral("UPS (Updates/second): ") + Graph->ValueStr() + QStringLiteral("\r\n")
                       + QStringLiteral(" (Total: ") + IntToDottedStr(Count) + QStringLiteral(")"));
        FIdleRow->SetNeedsRedraw(true);
        FLastIdleLoopNr = Count;
    }
    FLastClock = Now;
}

void TSys_Infos_Thread::UpdateUsage()
{
    TSysUsageSample Sample;
    if (!FSource->ReadUsage(Sample))
        return;
    double Total = 0, Program = 0, DiskBusy = 0;
    QString Disk;
    // The first reading only gives the times the next cycle measures from.
    const bool Measured = FCpuBaseTaken && CpuLoadBetween(FLastCpu, Sample.Cpu, Total, Program);
    const bool DiskMeasured =
        Measured && BusiestDiskBetween(FLastDisks, Sample.Disks, Sample.ReadAtMS - FLastUsageMS, Disk, DiskBusy);
    FLastCpu = Sample.Cpu;
    FLastDisks = Sample.Disks;
    FLastUsageMS = Sample.ReadAtMS;
    FCpuBaseTaken = true;
    if (Measured)
        FSource->SetUsage(CPUUsageText(Total, Program, Sample.ProgramMemory, Sample.AvailableMemory, Sample.TotalMemory),
                          CPUUsageShortText(Total), Total, DiskMeasured ? HDUsageText(Disk, DiskBusy) : QString());
}

QString TSys_Infos_Thread::HDUsageText(const QString& Disk, double BusyPercent)
{
    if (Disk.isEmpty())
        return QString();
    return QStringLiteral("Disk: ") + QString::number(SysInfosRound(BusyPercent)) + QStringLiteral("% busy (") + Disk
           + QLatin1Char(')');
}

QString TSys_Infos_Thread::CPUUsageShortText(double TotalPercent)
{
    return QStringLiteral("CPU: ") + QString::number(SysInfosRound(TotalPercent)) + QLatin1Char('%');
}

QString TSys_Infos_Thread::CPUUsageText(double TotalPercent, double ProgramPercent, int64_t ProgramMemory,
                                        int64_t AvailableMemory, int64_t TotalMemory)
{
    QString Text = CPUUsageShortText(TotalPercent) + QStringLiteral(" (program: ")
                   + QString::number(SysInfosRound(ProgramPercent)) + QStringLiteral("%)");
    if (ProgramMemory >= 0 && AvailableMemory >= 0 && TotalMemory > 0) {
        constexpr int64_t MB = 1024 * 1024;
        Text += QStringLiteral(", RAM: program ") + IntToDottedStr(ProgramMemory / MB) + QStringLiteral(" MB, ")
                + IntToDottedStr(AvailableMemory / MB) + QStringLiteral(" of ") + IntToDottedStr(TotalMemory / MB)
                + QStringLiteral(" MB available");
    }
    return Text;
}

} // namespace marlith
