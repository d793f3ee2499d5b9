// The remote-command parser tries about 120 keywords per received text and
// every file-type test walks its rows with the case-insensitive comparison:
// both run in hot paths and must not allocate.
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

static void BM_StartsWithKeyword120(benchmark::State& state) {
    QStringList keywords;
    for (int i = 0; i < 120; ++i)
        keywords.append(QStringLiteral(".COMMAND_%1=").arg(i));
    const QString text = QStringLiteral(".COMMAND_119=1:30;[2,3]");
    for (auto _ : state) {
        int hits = 0;
        for (const QString& k : keywords)
            hits += marlith::StartsWithKeyword(k, text, true) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_StartsWithKeyword120);

static void BM_TextEquals(benchmark::State& state) {
    const QString a = QStringLiteral(".KTR_Project_Quovanta_Veldt_Backup_Actual");
    const QString b = QStringLiteral(".ktr_project_quovanta_veldt_backup_actual");
    for (auto _ : state)
        benchmark::DoNotOptimize(marlith::TextEquals(a, b));
}
BENCHMARK(BM_TextEquals);

static void BM_IsKnownFileType(benchmark::State& state) {
    marlith::BuildFileTypeTables();
    const QString name = QStringLiteral("/media/shows/Gala/intro_clip.BDAV");
    for (auto _ : state)
        benchmark::DoNotOptimize(marlith::IsKnownFileType(name, true));
}
BENCHMARK(BM_IsKnownFileType);
