// The program clock is read on the render and mixer threads every pass.
#include "core/HighPerformanceTimer.h"

#include <benchmark/benchmark.h>

static void BM_ProgramClockMS(benchmark::State& state) {
    marlith::EnsureProgramClock();
    for (auto _ : state)
        benchmark::DoNotOptimize(marlith::ProgramClockMS());
}
BENCHMARK(BM_ProgramClockMS)->ThreadRange(1, 4);

BENCHMARK_MAIN();
