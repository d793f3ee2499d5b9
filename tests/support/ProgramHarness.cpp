#include "support/ProgramHarness.h"

#include "core/Global_StartupManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <glib.h>

namespace marlith::test {

TProgramHarness::~TProgramHarness() {
    QString error;
    Stop(error);
}

bool TProgramHarness::Start(QString& Error, int TimeOutMS) {
    if (FEntered) {
        Error = QStringLiteral("the program was started before");
        return false;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        Error = QStringLiteral("the program needs the test's QApplication (a gui test main)");
        return false;
    }
    // As main() does: the single-instance gate, then the program.
    FEntered = true;
    if (!StartupManager_Enter(QStringLiteral("Application"))) {
        Error = QStringLiteral("not the first instance: ") + StartupManager_InstanceLockError();
        StartupManager_Leave(QStringLiteral("Application"));
        FStopped = true;
        return false;
    }
    app->setQuitOnLastWindowClosed(false);
    FProgram.Start();
    const bool ready = RunUntil(
        [this] {
            TGlobalMediaManager* gmm = FProgram.MediaManager();
            TFormMehrspurEditor* main = FProgram.MainWindow();
            return StartupFinished.load() && !ApplicationInactive.load() && gmm && gmm->HasFinished_Initialization() &&
                   main && main->isVisible();
        },
        TimeOutMS);
    if (!ready)
        Error = QStringLiteral("the program did not finish its start-up");
    return ready;
}

bool TProgramHarness::Stop(QString& Error, int TimeOutMS) {
    if (!FEntered || FStopped)
        return true;
    FStopped = true;
    bool ok = true;
    // The session's handler turns SIGTERM into the ordered shutdown; it is
    // installed with the program's close.
    if (TApplicationClose* close = InstalledApplicationClose()) {
        std::raise(SIGTERM);
        ok = RunUntil([close] { return close->ShutdownDone(); }, TimeOutMS);
        if (!ok)
            Error = QStringLiteral("the ordered shutdown did not complete");
    }
    FProgram.Stop();
    return ok;
}

bool TProgramHarness::RunUntil(const std::function<bool()>& Condition, int TimeOutMS) {
    if (Condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Condition())
            loop.quit();
    });
    QTimer timeOut;
    timeOut.setSingleShot(true);
    QObject::connect(&timeOut, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    timeOut.start(TimeOutMS);
    loop.exec();
    return Condition();
}

std::map<int64_t, QString> TProgramHarness::ProcessThreads() {
    std::map<int64_t, QString> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            threads[id.toLongLong()] = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return threads;
}

void TProgramHarness::EndIdlePoolThreads() { g_thread_pool_stop_unused_threads(); }

QString TProgramHarness::LogFile() {
    return TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
}

} // namespace marlith::test
