// Projects are section files of many sections read in writing order; a load
// should cost one pass over the file.
#include "core/Datei_SectionItem.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void SectionBenchWriteProject(const QString& Name, int Sections) {
    marlith::TSectionItemDatei file;
    file.SetDateiName(Name);
    file.SetMode(marlith::pdmWriting);
    for (int s = 0; s < Sections; ++s) {
        const QString section = QStringLiteral("Command_%1").arg(s);
        for (int k = 0; k < 20; ++k)
            file.WriteInteger(section, QStringLiteral("Key%1").arg(k), int64_t(s) * 1000 + k);
        file.WriteFloat(section, QStringLiteral("Volume"), 0.75);
        file.WriteString(section, QStringLiteral("FileName"), QStringLiteral("/media/show/clip_%1.mp4").arg(s));
    }
    file.SetMode(marlith::pdmIdle);
}

} // namespace

static void BM_SectionFileWrite(benchmark::State& state) {
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/bench.mp");
    for (auto _ : state)
        SectionBenchWriteProject(name, int(state.range(0)));
}
BENCHMARK(BM_SectionFileWrite)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_SectionFileReadInOrder(benchmark::State& state) {
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/bench.mp");
    const int sections = int(state.range(0));
    SectionBenchWriteProject(name, sections);
    for (auto _ : state) {
        marlith::TSectionItemDatei file;
        file.SetDateiName(name);
        file.SetMode(marlith::pdmReading);
        int64_t sum = 0;
        for (int s = 0; s < sections; ++s) {
            const QString section = QStringLiteral("Command_%1").arg(s);
            for (int k = 0; k < 20; ++k)
                sum += file.ReadInteger(section, QStringLiteral("Key%1").arg(k), 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SectionFileReadInOrder)->Arg(2000)->Unit(benchmark::kMillisecond);
