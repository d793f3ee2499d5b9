#include "editor/forms/windows/ProgramSession.h"

#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "ui/WindowFramework.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace marlith {

namespace {

int SessionSignalPipe[2] = {-1, -1};

void OnSessionSignal(int Signal) {
    const char c = char(Signal);
    [[maybe_unused]] const ssize_t n = ::write(SessionSignalPipe[1], &c, 1);
}

QString SessionSignalText(int Signal) {
    switch (Signal) {
    case SIGHUP:
        return QStringLiteral("SIGHUP received");
    case SIGINT:
        return QStringLiteral("SIGINT received");
    default:
        return QStringLiteral("SIGTERM received");
    }
}

} // namespace

TProgramSession::TProgramSession(QObject* Parent) : QObject(Parent) {}

TProgramSession::~TProgramSession() = default;

void TProgramSession::Write(const QString& Text) const {
    if (Log)
        Log(Text);
    else
        LogEditorMessage(Text);
}

QString TProgramSession::Stamp() const {
    const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
}

bool TProgramSession::InstallSignalHandlers() {
    if (SessionSignalPipe[0] < 0) {
        if (::pipe2(SessionSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
    }
    FNotifier = new QSocketNotifier(SessionSignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        QString why;
        while (::read(SessionSignalPipe[0], &c, 1) == 1)
            why = SessionSignalText(c);
        if (!why.isEmpty())
            EndSession(why);
    });
    struct sigaction action {};
    action.sa_handler = OnSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Ctrl+C in the terminal the program was started from ends it the same
    // way: the system's default would end it at once, with the projects
    // open, the outputs running and nothing stored.
    sigaction(SIGINT, &action, nullptr);
    return true;
}

void TProgramSession::EndSession(const QString& Why) {
    if (FEnded)
        return;
    FEnded = true;
    Write(Why + QStringLiteral(" -> Initiating shutdown sequence..."));
    // No question is asked, and nothing unsaved is lost: each modified
    // project gets its recovery copy before anything closes.
    SessionEnding.store(true);
    CloseRequested.store(true);
    if (WriteRecoveryCopies)
        WriteRecoveryCopies();
    FRetry = new QTimer(this);
    FRetry->setInterval(RetryMS);
    connect(FRetry, &QTimer::timeout, this, [this] { TryClose(); });
    if (!TryClose())
        FRetry->start();
}

bool TProgramSession::TryClose() {
    if (CloseMainWindow && CloseMainWindow()) {
        FRetry->stop();
        return true;
    }
    // The close is refused until the program has finished starting; a
    // refused close cleared the request, so it is asked again.
    SessionEnding.store(true);
    CloseRequested.store(true);
    if (++FRetries > MaxRetries) {
        FRetry->stop();
        Write(QStringLiteral("End of session: the program did not get ready to close; quitting"));
        if (GiveUp)
            GiveUp();
        return true;
    }
    return false;
}

void TProgramSession::SleepPrepared(bool Starting) {
    if (Starting) {
        Write(Stamp() + QStringLiteral("wm_POWERBROADCAST(PBT_APMSUSPEND)"));
        return;
    }
    Write(Stamp() + QLatin1String(ResumeReason));
    if (OutputEnabled && OutputEnabled() && ReInitializeRenderer)
        ReInitializeRenderer(QLatin1String(ResumeReason));
}

void TProgramSession::ShutdownPrepared(bool Starting) {
    if (Starting)
        EndSession(QStringLiteral("PrepareForShutdown received"));
}

void TProgramSession::SleepInhibited(const QString& What, bool Held) {
    if (What == QLatin1String("sleep") && Held)
        Write(Stamp() + QStringLiteral("wm_POWERBROADCAST(PBT_APMQUERYSUSPEND) -> BROADCAST_QUERY_DENY"));
}

} // namespace marlith
