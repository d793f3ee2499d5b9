#pragma once

// A program a test starts as a separate process (the program's executable, a
// helper), whose end is part of the test: when the object goes, a process
// that crashed or aborted, ended with another exit code than the one
// expected, did not end within its time when asked to, or left a sanitizer
// report fails the test that started it, and so does a modal question the
// program opened while its main thread held a program lock. The sanitizers of a sanitizer build
// write their reports into a folder of the object's own (the started
// process inherits the test's sanitizer options); each report is copied to
// the test's error output, so the run's log keeps it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace marlith::test {

class TStartedProgram : public QProcess {
public:
    TStartedProgram();
    // Ends a process still running as the system does (SIGTERM) and checks
    // its end (CheckEnd).
    ~TStartedProgram() override;
    TStartedProgram(const TStartedProgram&) = delete;
    TStartedProgram& operator=(const TStartedProgram&) = delete;

    // The process is ended on purpose (SIGKILL, as kill -9 or a crash would)
    // and waited for: its exit is not checked, its sanitizer reports are.
    void kill();
    // The exit code a normal end must have (0 unless told).
    void ExpectExitCode(int Code) { FExpectedExitCode = Code; }

    // Fails the current test (ADD_FAILURE) for every fault of the process's
    // end: a crash or abort, another exit code, a process that did not end
    // within TimeOutMS of SIGTERM (it is then killed), a sanitizer report,
    // a modal question under a program lock.
    // Once per start: a later call (the destructor's) checks nothing again
    // until the process is started anew; a start of a process whose end was
    // not checked yet checks that end first. True when the process had ended
    // or ended within the time by itself.
    bool CheckEnd(int TimeOutMS = 60000);

    // The sanitizer reports the process left since the last check; empty
    // when none.
    QString SanitizerReports() const;

private:
    QString ModalLockReport() const;
    // The checks of an end (CheckEnd) once the process no longer runs:
    // KilledAfterMS is the time of SIGTERM after which it was killed (0 when
    // it ended by itself), Status and Code how it ended.
    void ReportEnd(int KilledAfterMS, QProcess::ExitStatus Status, int Code);
    QTemporaryDir FReports;
    int FExpectedExitCode = 0;
    bool FKilled = false;
    bool FChecked = false;
    // A start since the last check, and how its process ended (finished).
    bool FRan = false;
    QProcess::ExitStatus FEndStatus = QProcess::NormalExit;
    int FEndCode = 0;
};

} // namespace marlith::test
