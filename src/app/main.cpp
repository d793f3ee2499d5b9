// The program's entry: the command line, the single-instance hand-over and
// the event loop around the program's start and shutdown.

#include "app/Program.h"
#include "core/Global_StartupManager.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"

#include <QCoreApplication>
#include <cstdio>

using namespace marlith;

namespace {

QStringList ParametersOf(int argc, char** argv) {
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params.append(QString::fromLocal8Bit(argv[i]));
    return params;
}

// The application object is built before the program and destroyed after it, so Qt is available
// for the program's whole life. Stop runs once the event loop has ended and before the exit code
// is returned.
int RunFirstInstance(int argc, char** argv) {
    TLoggingApplication app(argc, argv);
    // Closing the last window doesn't end exec, so the loop runs until something asks the
    // application to quit.
    app.setQuitOnLastWindowClosed(false);
    app::TProgram program;
    program.Start();
    const int rc = app.exec();
    program.Stop();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("KTR Team Holvar"));
    QCoreApplication::setApplicationName(QStringLiteral("KTR_Marlith2"));
    SetCommandLineParameters(ParametersOf(argc, argv));

    const bool first = StartupManager_Enter(QStringLiteral("Application"));
    if (!first) {
        // Not being first has two meanings: a lock error ends with exit code 2, an empty error
        // text means another instance takes the files and this one ends with 0.
        const QString lockError = StartupManager_InstanceLockError();
        if (!lockError.isEmpty()) {
            std::fprintf(stderr, "marlith2: cannot start: %s\n", qPrintable(lockError));
            StartupManager_Leave(QStringLiteral("Application"));
            return 2;
        }
        QCoreApplication app(argc, argv);
        HandOverCommandLineFiles(true);
        StartupManager_Leave(QStringLiteral("Application"));
        return 0;
    }
    return RunFirstInstance(argc, argv);
}
