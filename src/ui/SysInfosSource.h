#pragma once

// What the system-information thread reads: the renderer's rates, the object
// loader's state, the main window's idle-pass count and the program clock.
// The main window supplies it; every value is read from the thread, so an
// implementation answers from atomics or under its own lock.

#include "core/ProcessCpuTimes.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <cstdint>
#include <vector>

namespace marlith {

// One reading of the machine's and the program's processor time and memory
// (bytes; -1 where a figure could not be read).
struct TSysUsageSample {
    TCpuTimes Cpu;
    int64_t ProgramMemory = -1;
    int64_t AvailableMemory = -1;
    int64_t TotalMemory = -1;
    // The disks' busy times and when they were read (a steady clock, ms).
    std::vector<TDiskBusy> Disks;
    int64_t ReadAtMS = 0;
};

class TSysInfosSource {
public:
    virtual ~TSysInfosSource();
    // The media manager exists, its scene manager is enabled and the
    // renderer's device is ready.
    virtual bool RendererReady() const = 0;
    virtual float CurrentRefreshIntervall() const = 0;
    virtual float RenderMinFPS() const = 0;
    virtual float RenderAverageFPS() const = 0;
    virtual float RenderMaxFPS() const = 0;
    // Objects waiting in the object loader, and whether it loads or is busy.
    virtual int32_t NumObjectsToLoad() const = 0;
    virtual bool AnyObjectLoadingOrBusy() const = 0;
    // The main window's idle passes so far.
    virtual uint32_t IdleLoopNr() const = 0;
    // The program clock in milliseconds.
    virtual int64_t ClockMS() const = 0;
    // Start-up or closing: the thread skips its cycle.
    virtual bool ProgramNotReady() const = 0;
    // Keeps the text the main window hands out as its CPU-usage information.
    virtual void SetInfoStr_CPUUsage(const QString& Text) = 0;
    // Reads the processor times and the memory figures now (from /proc);
    // false when the processor times cannot be read.
    virtual bool ReadUsage(TSysUsageSample& Sample) const;
    // Keeps the measured usage: the CPU-usage text, its short form, the
    // machine's processor load in percent and the disk-usage text.
    virtual void SetUsage(const QString& CPUText, const QString& CPUShort, double CPUTotal, const QString& HDText) = 0;
    // A line of the main window's log.
    virtual void LogMessage(const QString& Text) = 0;
};

// The values as atomics that the renderer and the main window write and the
// thread reads; clock and readiness from the program core and the window
// framework, the log through the main window's source. The main window owns
// one and hands it to the thread.
class TSysInfosAtomicSource : public TSysInfosSource {
public:
    std::atomic<bool> FRendererReady{false};
    std::atomic<float> FCurrentRefreshIntervall{0.0f};
    std::atomic<float> FRenderMinFPS{0.0f};
    std::atomic<float> FRenderAverageFPS{0.0f};
    std::atomic<float> FRenderMaxFPS{0.0f};
    std::atomic<int32_t> FNumObjectsToLoad{0};
    std::atomic<bool> FAnyObjectLoadingOrBusy{false};
    std::atomic<uint32_t> FIdleLoopNr{0};

    bool RendererReady() const override { return FRendererReady.load(); }
    float CurrentRefreshIntervall() const override { return FCurrentRefreshIntervall.load(); }
    float RenderMinFPS() const override { return FRenderMinFPS.load(); }
    float RenderAverageFPS() const override { return FRenderAverageFPS.load(); }
    float RenderMaxFPS() const override { return FRenderMaxFPS.load(); }
    int32_t NumObjectsToLoad() const override { return FNumObjectsToLoad.load(); }
    bool AnyObjectLoadingOrBusy() const override { return FAnyObjectLoadingOrBusy.load(); }
    uint32_t IdleLoopNr() const override { return FIdleLoopNr.load(); }
    int64_t ClockMS() const override;
    bool ProgramNotReady() const override;
    void SetInfoStr_CPUUsage(const QString& Text) override;
    void SetUsage(const QString& CPUText, const QString& CPUShort, double CPUTotal, const QString& HDText) override;
    void LogMessage(const QString& Text) override;
    QString InfoStr_CPUUsage() const;
    QString InfoStr_CPUUsageShort() const;
    QString InfoStr_HDUsage() const;
    double CPU_Total_Current() const { return FCPU_Total_Current.load(); }

private:
    mutable std::mutex CS_InfoStr;
    QString FInfoStr_CPUUsage, FInfoStr_CPUUsageShort, FInfoStr_HDUsage;
    std::atomic<double> FCPU_Total_Current{0.0};
};

} // namespace marlith
