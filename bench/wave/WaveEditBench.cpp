// The editing operations move a wave file in blocks of at most 800 bytes,
// each through ReadSamples and WriteSamples with its peak records: a fade and
// an insert of one minute of stereo (two seconds with MARLITH_BENCH_QUICK),
// against reading and writing the same range in large blocks once.
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace marlith;

constexpr int WaveEditBenchRate = 48000;
const int WaveEditBenchFrames =
    WaveEditBenchRate * (qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK") ? 2 : 60);

struct TWaveEditBenchFiles {
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/marlith-bench-XXXXXX")};
    TGlobalWaveDateiManager Manager;
    QString Own, Other;

    static void Make(TGlobalWaveDateiManager& Manager, const QString& Name, int Frames) {
        TWaveDatei w(&Manager);
        w.CreateWaveDatei(Name, 2, WaveEditBenchRate, true);
        std::vector<int16_t> block(size_t(WaveEditBenchRate) * 2);
        uint32_t x = 7;
        for (int pos = 0; pos < Frames; pos += WaveEditBenchRate) {
            for (int16_t& s : block) {
                x = x * 1664525u + 1013904223u;
                s = int16_t(x >> 17);
            }
            w.WriteSamples(pos, std::min(WaveEditBenchRate, Frames - pos), block.data(),
                           int(block.size() * 2));
        }
    }
    TWaveEditBenchFiles() {
        Own = Dir.path() + QStringLiteral("/own.wav");
        Other = Dir.path() + QStringLiteral("/other.wav");
        Make(Manager, Own, WaveEditBenchFrames);
        Make(Manager, Other, WaveEditBenchRate); // one second
    }
};

TWaveEditBenchFiles& Files() {
    static TWaveEditBenchFiles files;
    return files;
}

// Reading and writing the minute once in blocks of one second.
void BM_WaveEdit_CopyInLargeBlocks(benchmark::State& State) {
    TWaveDatei w(&Files().Manager);
    w.SetWaveDateiName(Files().Own);
    std::vector<int16_t> block(size_t(WaveEditBenchRate) * 2);
    for (auto _ : State)
        for (int pos = 0; pos < WaveEditBenchFrames; pos += WaveEditBenchRate) {
            const int n =
                w.ReadSamples(uint32_t(pos), WaveEditBenchRate, block.data(), int(block.size() * 2));
            benchmark::DoNotOptimize(w.WriteSamples(pos, n, block.data(), int(block.size() * 2)));
        }
}
BENCHMARK(BM_WaveEdit_CopyInLargeBlocks)->Unit(benchmark::kMillisecond);

void BM_WaveEdit_Fade(benchmark::State& State) {
    TWaveDatei w(&Files().Manager);
    w.SetWaveDateiName(Files().Own);
    for (auto _ : State)
        benchmark::DoNotOptimize(w.FadeSamples(0, WaveEditBenchFrames, 1000, 999));
}
BENCHMARK(BM_WaveEdit_Fade)->Unit(benchmark::kMillisecond);

// One second inserted at the start: the whole minute moves up backwards.
void BM_WaveEdit_InsertAtTheStart(benchmark::State& State) {
    TWaveDatei w(&Files().Manager);
    w.SetWaveDateiName(Files().Own);
    for (auto _ : State) {
        benchmark::DoNotOptimize(w.InsertWaveFile(0, Files().Other));
        State.PauseTiming();
        w.DeleteSamples(0, WaveEditBenchRate);
        State.ResumeTiming();
    }
}
BENCHMARK(BM_WaveEdit_InsertAtTheStart)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
