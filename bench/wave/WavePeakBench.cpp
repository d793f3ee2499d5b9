// Computing the peak and level files of a wave file, against reading the same
// file once: the computation should cost little more than the read itself.
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace marlith;

constexpr int WavePeakBenchRate = 48000;
constexpr int WavePeakBenchFrames = WavePeakBenchRate * 600; // ten minutes

struct TWavePeakBenchFile {
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/marlith-bench-XXXXXX")};
    TGlobalWaveDateiManager Manager;
    TWaveDatei* Wave = nullptr;

    TWavePeakBenchFile() {
        const QString name = Dir.path() + QStringLiteral("/ten_minutes.wav");
        Wave = new TWaveDatei(&Manager);
        Wave->CreateWaveDatei(name, 2, WavePeakBenchRate, true);
        std::vector<int16_t> block(size_t(WavePeakBenchRate) * 2);
        uint32_t x = 1;
        for (int second = 0; second < 600; ++second) {
            for (int16_t& s : block) {
                x = x * 1664525u + 1013904223u;
                s = int16_t(x >> 16);
            }
            Wave->WriteSamples(second * WavePeakBenchRate, WavePeakBenchRate, block.data(),
                               int(block.size() * 2));
        }
        Wave->ReOpenFiles();
    }
};

TWavePeakBenchFile& BenchFile() {
    static TWavePeakBenchFile file;
    return file;
}

int64_t WavePeakBenchReadOnce(TWaveDatei& Wave) {
    std::vector<int16_t> buffer(size_t(1) << 19);
    int64_t total = 0;
    for (int64_t pos = 0; pos < Wave.WaveDateiSamples();) {
        const int got = Wave.ReadSamples(uint32_t(pos), uint32_t(buffer.size() / 2), buffer.data(),
                                         int(buffer.size() * 2));
        if (got <= 0)
            break;
        total += got;
        pos += got;
    }
    return total;
}

void BM_ReadTenMinuteStereoFileOnce(benchmark::State& State) {
    TWaveDatei& wave = *BenchFile().Wave;
    for (auto _ : State)
        benchmark::DoNotOptimize(WavePeakBenchReadOnce(wave));
    State.SetBytesProcessed(State.iterations() * int64_t(WavePeakBenchFrames) * 4);
}
BENCHMARK(BM_ReadTenMinuteStereoFileOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildPeakFileOfTenMinuteStereoFile(benchmark::State& State) {
    TWaveDatei& wave = *BenchFile().Wave;
    QElapsedTimer readTimer;
    readTimer.start();
    WavePeakBenchReadOnce(wave);
    const double readMs = double(readTimer.nsecsElapsed()) / 1e6;
    double totalMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        wave.Berechne_Grafikdaten(0, wave.WaveDateiSamples(), false);
        totalMs += double(t.nsecsElapsed()) / 1e6;
    }
    State.SetBytesProcessed(State.iterations() * int64_t(WavePeakBenchFrames) * 4);
    State.counters["read_once_ms"] = readMs;
    State.counters["times_read_once"] = totalMs / double(State.iterations()) / readMs;
}
BENCHMARK(BM_BuildPeakFileOfTenMinuteStereoFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
