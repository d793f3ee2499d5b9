#include "support/StartedProgram.h"

#include "support/SanitizerBuild.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

namespace marlith::test {

namespace {

// Lines that only a sanitizer's report prints (not its statistics of the
// suppressions it matched, which go to the same file).
bool HoldsReport(const QString& Text) {
    static const char* const Marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                        "ERROR: ThreadSanitizer",  "WARNING: ThreadSanitizer",
                                        ": runtime error:",        "SUMMARY: "};
    for (const char* mark : Marks)
        if (Text.contains(QLatin1String(mark)))
            return true;
    return false;
}

} // namespace

TStartedProgram::TStartedProgram() {
    setProcessChannelMode(QProcess::ForwardedChannels);
    // A process started again is checked again. The run before is checked
    // first, unless that was done: by the time a new start begins, Qt has
    // forgotten how that run ended, so its end is kept as it comes.
    QObject::connect(this, &QProcess::finished, [this](int Code, QProcess::ExitStatus Status) {
        FEndCode = Code;
        FEndStatus = Status;
    });
    QObject::connect(this, &QProcess::stateChanged, [this](QProcess::ProcessState State) {
        if (State != QProcess::Starting)
            return;
        if (FRan && !FChecked)
            ReportEnd(0, FEndStatus, FEndCode);
        FRan = false;
        FChecked = false;
        FKilled = false;
    });
    QObject::connect(this, &QProcess::started, [this] { FRan = true; });
    // The test's environment, which a caller may add to
    // (processEnvironment()).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#if defined(MARLITH_TEST_ADDRESS_SANITIZER) || defined(MARLITH_TEST_THREAD_SANITIZER)
    // Each sanitizer writes "<path>.<pid>" instead of the error output.
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString key = QLatin1String(name);
        QString options = env.value(key);
        if (!options.isEmpty())
            options += QLatin1Char(':');
        options +=
            QStringLiteral("log_path=") + FReports.path() + QLatin1Char('/') + key.left(key.indexOf('_'));
        env.insert(key, options);
    }
#endif
    // The program adds each modal question it opened under a program lock
    // to this file (core/HeldProgramLocks.h).
    env.insert(QStringLiteral("MARLITH_MODAL_LOCK_REPORT"), ModalLockReport());
    setProcessEnvironment(env);
}

QString TStartedProgram::ModalLockReport() const {
    return FReports.path() + QStringLiteral("/modal-locks.txt");
}

TStartedProgram::~TStartedProgram() {
    CheckEnd();
}

void TStartedProgram::kill() {
    FKilled = true;
    QProcess::kill();
    waitForFinished(10000);
    CheckEnd();
}

QString TStartedProgram::SanitizerReports() const {
    QString all;
    const QDir dir(FReports.path());
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (dir.filePath(name) == ModalLockReport())
            continue;
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLocal8Bit(f.readAll());
    }
    return all;
}

bool TStartedProgram::CheckEnd(int TimeOutMS) {
    if (FChecked)
        return true;
    bool endedInTime = true;
    if (state() != QProcess::NotRunning) {
        terminate();
        if (!waitForFinished(SanitizerScaledMS(TimeOutMS))) {
            endedInTime = false;
            QProcess::kill();
            waitForFinished(10000);
        }
    }
    ReportEnd(endedInTime ? 0 : SanitizerScaledMS(TimeOutMS), exitStatus(), exitCode());
    return endedInTime;
}

void TStartedProgram::ReportEnd(int KilledAfterMS, QProcess::ExitStatus Status, int Code) {
    FChecked = true;
    const QString what = QStringLiteral("the started program ") + program();
    QString modalLocks;
    {
        QFile f(ModalLockReport());
        if (f.open(QIODevice::ReadOnly))
            modalLocks = QString::fromUtf8(f.readAll());
    }
    if (!modalLocks.isEmpty())
        ADD_FAILURE() << what.toStdString() << " opened a modal question while its main thread held a program lock:\n"
                      << modalLocks.toStdString();
    const QString reports = SanitizerReports();
    for (const QString& name : QDir(FReports.path()).entryList(QDir::Files))
        QFile::remove(FReports.filePath(name));
    if (!reports.isEmpty()) {
        // The run's log keeps what the sanitizer wrote (the suppression
        // statistics too).
        std::fputs(reports.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    if (HoldsReport(reports))
        ADD_FAILURE() << what.toStdString() << " left a sanitizer report:\n" << reports.toStdString();
    if (FKilled || error() == QProcess::FailedToStart)
        return;
    if (KilledAfterMS > 0)
        ADD_FAILURE() << what.toStdString() << " did not end within " << KilledAfterMS
                      << " ms of SIGTERM and was killed";
    else if (Status == QProcess::CrashExit)
        ADD_FAILURE() << what.toStdString() << " crashed or aborted (ended by a signal)";
    else if (Code != FExpectedExitCode)
        ADD_FAILURE() << what.toStdString() << " ended with exit code " << Code << " (expected "
                      << FExpectedExitCode << ")";
}

} // namespace marlith::test
