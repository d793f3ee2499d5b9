#pragma once

// The worker that feeds the two value-graph rows of the main window's
// information area twice a second: the renderer's frame rate (row "GPU",
// graph "FPS...") and the main window's idle passes per second (row "IDLE",
// graph "UPS..."). It only writes values, texts and redraw flags into the
// rows under their locks; the main thread paints them. Each cycle also
// measures the machine's processor load, the program's share of it and the
// memory figures, the main window's CPU-usage texts, and the busiest disk's
// busy share, its disk-usage text.

#include "core/ProcessCpuTimes.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace marlith {

class TSysInfosSource;
class TZRLMultiValueInformator;

class TSys_Infos_Thread {
public:
    // Starts the thread at once unless StartThread is false (tests drive
    // ExecuteCycle themselves). Source and rows outlive the thread.
    TSys_Infos_Thread(TSysInfosSource* Source, TZRLMultiValueInformator* GPURow, TZRLMultiValueInformator* IdleRow,
                      bool StartThread = true);
    // Asks the thread to end and waits for it.
    ~TSys_Infos_Thread();
    TSys_Infos_Thread(const TSys_Infos_Thread&) = delete;
    TSys_Infos_Thread& operator=(const TSys_Infos_Thread&) = delete;

    // One cycle after the 500 ms wait: false when it ended in an exception
    // (the thread then pauses 10 s).
    bool ExecuteCycle();

    static constexpr int CycleIntervalMS = 500;
    static constexpr int ExceptionPauseMS = 10000;

    // The CPU-usage text: "CPU: 23% (program: 5%), RAM: program 312 MB,
    // 10.240 of 15.872 MB available" (the RAM part only with its figures),
    // and its short form "CPU: 23%".
    static QString CPUUsageText(double TotalPercent, double ProgramPercent, int64_t ProgramMemory,
                                int64_t AvailableMemory, int64_t TotalMemory);
    static QString CPUUsageShortText(double TotalPercent);
    // The disk-usage text: the busiest disk, "Disk: 3% busy (sda)"; empty
    // without a disk.
    static QString HDUsageText(const QString& Disk, double BusyPercent);

private:
    void Execute(std::stop_token Stop);
    void UpdateGPURow();
    void UpdateIdleRow();
    void UpdateUsage();

    TSysInfosSource* FSource;
    TZRLMultiValueInformator* FGPURow;
    TZRLMultiValueInformator* FIdleRow;
    int32_t NumHDs = 1;
    // State of the update rate between cycles.
    uint32_t FLastClock = 0;
    int32_t FLastIdleLoopNr = -1;
    bool FIdleBaseTaken = false;
    // The processor times the next load is measured from.
    TCpuTimes FLastCpu;
    std::vector<TDiskBusy> FLastDisks;
    int64_t FLastUsageMS = 0;
    bool FCpuBaseTaken = false;
    std::mutex FWaitLock;
    std::condition_variable_any FWake;
    std::jthread FThread;
};

} // namespace marlith
