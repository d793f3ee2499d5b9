#pragma once

// The main of a benchmark program that runs the whole program in its own
// process: a private home (HOME, the XDG folders and the documents folder
// below a temporary folder, so the program's settings and logs stay the
// benchmark's), the application on the Qt platform given unless the caller
// chose one, the show opened, the benchmarks run, and the program stopped.

#include "core/MainThread.h"
#include "support/ProgramHarness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace marlith::test {

// TShow holds the program's harness (Harness) and the reason it did not
// open (Error); Open opens its show with Folder for the show's files.
// Current points to the open show while the benchmarks run. A show that
// does not open fails the run.
template <class TShow>
int RunProgramBenchmarks(int argc, char** argv, const char* Platform, TShow*& Current,
                         const std::function<bool(TShow&, const QString& Folder)>& Open) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlith-bench-XXXXXX"));
    if (!home.isValid())
        return 3;
    for (const char* sub : {"/config", "/data", "/state", "/runtime", "/Documents", "/show"})
        QDir().mkpath(home.path() + QLatin1String(sub));
    const auto set = [&](const char* Name, const char* Sub) {
        ::setenv(Name, (home.path() + QLatin1String(Sub)).toLocal8Bit().constData(), 1);
    };
    set("HOME", "");
    set("XDG_CONFIG_HOME", "/config");
    set("XDG_DATA_HOME", "/data");
    set("XDG_STATE_HOME", "/state");
    set("XDG_RUNTIME_DIR", "/runtime");
    set("XDG_DOCUMENTS_DIR", "/Documents");
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", Platform, 1);
    QApplication app(argc, argv);
    RegisterMainThread();
    benchmark::Initialize(&argc, argv);
    auto show = std::make_unique<TShow>();
    QString error;
    if (!Open(*show, home.path() + QStringLiteral("/show"))) {
        std::fprintf(stderr, "the show did not open: %s\n", qPrintable(show->Error));
        show->Harness.Stop(error);
        return 1;
    }
    Current = show.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Current = nullptr;
    const bool stopped = show->Harness.Stop(error);
    show.reset();
    return stopped ? 0 : 1;
}

} // namespace marlith::test
