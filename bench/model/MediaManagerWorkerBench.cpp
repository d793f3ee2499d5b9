// The media manager's worker paces the program's idle passes: it wakes every
// millisecond and queues the next pass to the main thread once the previous
// one is done and the configured interval has passed. This measures how late
// the passes arrive on the main thread's event loop against that interval
// (the worker's jitter), in microseconds.
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace marlith;

QCoreApplication& BenchApplication() {
    static int argc = 1;
    static char name[] = "bench_media_manager";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs every pass the worker queues and notes its delay past the interval.
class TBenchHost final : public TMediaManagerHost {
public:
    void DoIdleActionSynchronized() override {
        const int64_t now = ProgramClockMicroseconds();
        Delays.push_back(static_cast<double>(now - DoneAt) - IntervalMS * 1000.0);
        Manager->IdleActionDone();
        DoneAt = ProgramClockMicroseconds();
        if (static_cast<int>(Delays.size()) >= Passes)
            Loop->quit();
    }
    TGlobalMediaManager* Manager = nullptr;
    QEventLoop* Loop = nullptr;
    std::vector<double> Delays;
    int64_t DoneAt = 0;
    int IntervalMS = 1;
    int Passes = 0;
};

void BM_WorkerIdlePassJitter(benchmark::State& State) {
    BenchApplication();
    RegisterMainThread();
    EnsureProgramClock();
    ApplicationTerminating.store(false);
    ApplicationInactive.store(false);
    StartupFinished.store(true);
    TBenchHost host;
    host.IntervalMS = static_cast<int>(State.range(0));
    host.Passes = 200;
    SetMediaManagerHost(&host);
    TGlobalMediaManagerOptions options;
    auto manager = std::make_unique<TGlobalMediaManager>(true, options);
    manager->SetQueueIdleAction_FreqeqncyMS(host.IntervalMS);
    host.Manager = manager.get();
    for (auto _ : State) {
        QEventLoop loop;
        host.Loop = &loop;
        host.Delays.clear();
        host.DoneAt = ProgramClockMicroseconds();
        manager->IdleActionDone();
        loop.exec();
    }
    std::vector<double> delays = host.Delays;
    std::sort(delays.begin(), delays.end());
    double sum = 0.0;
    for (double d : delays)
        sum += d;
    const double mean = delays.empty() ? 0.0 : sum / delays.size();
    double var = 0.0;
    for (double d : delays)
        var += (d - mean) * (d - mean);
    State.counters["late_mean_us"] = mean;
    State.counters["late_p99_us"] = delays.empty() ? 0.0 : delays[delays.size() * 99 / 100];
    State.counters["late_max_us"] = delays.empty() ? 0.0 : delays.back();
    State.counters["jitter_stddev_us"] = delays.empty() ? 0.0 : std::sqrt(var / delays.size());
    manager->Before_ShutDown();
    manager.reset();
    SetMediaManagerHost(nullptr);
}
BENCHMARK(BM_WorkerIdlePassJitter)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
