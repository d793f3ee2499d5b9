// The processor time of the stopped program at rest: the real program is
// started on an X display with a fresh home (main window and windowed
// output), left alone until its start-up is done, and its own processor time
// (user and system, from /proc/<pid>/stat) is measured over 10 s, from a few
// seconds after its output's renderer has initialised. Beside it
// the same measure of a process that shows one plain, idle Qt window. The
// program's goal: under 5 % of one core.
//
// Needs an X display; ./bench.sh starts one when there is none.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* IdleWindowArgument = "--idle-qt-window";

// User plus system time of a process in seconds; negative when unreadable.
double ProcessCpuSeconds(qint64 Pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name (which may hold spaces) in brackets.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 3 is the state; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS) {
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
        if (t.elapsed() > TimeOutMS)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString ReadUtf16File(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

int MeasureSeconds() { return std::getenv("MARLITH_BENCH_QUICK") ? 1 : 10; }

// A fresh home and runtime folder for one started process, on the display.
QProcessEnvironment FreshEnvironment(const QString& Home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QLatin1String(name), Home + QLatin1Char('/') + QLatin1String(name).toString().toLower());
    const QString runtime = Home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Starts Program with Arguments, waits until Ready holds, lets it settle and
// measures its processor time over the measuring time: percent of one core.
void MeasureIdleProcess(benchmark::State& State, const QString& Program, const QStringList& Arguments,
                        const std::function<bool(const QString& Home)>& Ready, unsigned SettleSeconds = 2,
                        bool EndsOnSigterm = false) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        State.SkipWithError("no X display");
        return;
    }
    for (auto _ : State) {
        QTemporaryDir home;
        QProcess process;
        process.setProcessEnvironment(FreshEnvironment(home.path()));
        // Started from the user's home, as from a desktop.
        process.setWorkingDirectory(home.path());
        process.setProgram(Program);
        process.setArguments(Arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(10000)) {
            State.SkipWithError("the process did not start");
            return;
        }
        if (!WaitFor([&] { return Ready(home.path()); }, 120000)) {
            process.kill();
            process.waitForFinished(10000);
            State.SkipWithError("the process did not get ready");
            return;
        }
        QThread::sleep(SettleSeconds);
        QElapsedTimer wall;
        const double before = ProcessCpuSeconds(process.processId());
        wall.start();
        QThread::sleep(unsigned(MeasureSeconds()));
        const double after = ProcessCpuSeconds(process.processId());
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        State.SetIterationTime(seconds);
        State.counters["cpu_percent"] = before >= 0 && after >= 0 ? 100.0 * (after - before) / seconds : -1;
        // A program that does not end cleanly on SIGTERM (it ends its
        // session on it) was not in the rest it was measured in.
        process.terminate();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
            State.SkipWithError("the process did not end on SIGTERM");
            return;
        }
        if (EndsOnSigterm && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
            const std::string why = process.exitStatus() != QProcess::NormalExit
                                        ? std::string("the process crashed on SIGTERM")
                                        : "the process ended with code " + std::to_string(process.exitCode());
            State.SkipWithError(why.c_str());
            return;
        }
    }
}

void BM_IdleQtWindow(benchmark::State& State) {
    QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    MeasureIdleProcess(State, self, {QLatin1String(IdleWindowArgument)}, [](const QString& Home) {
        return QFile::exists(Home + QStringLiteral("/window-shown"));
    });
    // The same bound: the measure is only worth comparing if a plain window
    // meets it on this machine.
    State.counters["goal_max_cpu_percent"] = 5;
}
BENCHMARK(BM_IdleQtWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StoppedProgramAtRest(benchmark::State& State) {
    MeasureIdleProcess(State, QStringLiteral(MARLITH2_EXE), {}, [](const QString& Home) {
        // The start-up is done once the main window is up and the output
        // window's renderer has initialised (it does so in the first idle
        // passes after the main window); the settling time below then
        // covers its first frames before it falls to the stopped-mode rate.
        const QString log = ReadUtf16File(Home + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"));
        return log.contains(QStringLiteral("Initialize_AfterStartup...OK")) &&
               log.contains(QStringLiteral("Renderer_Initialize: Windowed... OK"));
    }, 5, true);
    State.counters["goal_max_cpu_percent"] = 5;
}
BENCHMARK(BM_StoppedProgramAtRest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The baseline's process: one plain window, shown, then nothing.
    if (argc > 1 && std::strcmp(argv[1], IdleWindowArgument) == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QFile(QDir::homePath() + QStringLiteral("/window-shown")).open(QIODevice::WriteOnly);
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
