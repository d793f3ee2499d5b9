#pragma once

// The program's answers to the system: the end of the session (SIGTERM,
// SIGHUP, SIGINT, the session manager's commit request, the power manager's
// shutdown) closes the main window through the ordered shutdown without the
// exit question; suspend and resume are logged, and after a resume the
// renderer re-initialises while the output is enabled.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace marlith {

class TProgramSession : public QObject {
    Q_OBJECT
public:
    explicit TProgramSession(QObject* Parent = nullptr);
    ~TProgramSession() override;

    std::function<void(const QString&)> Log;
    std::function<QDateTime()> Now;
    std::function<bool()> OutputEnabled;
    std::function<void(const QString& Reason)> ReInitializeRenderer;
    // Writes a recovery copy of every modified project (before the close).
    std::function<void()> WriteRecoveryCopies;
    // Asks the main window to close; true once the program is closing.
    std::function<bool()> CloseMainWindow;
    // Called when the close never went through (the program then quits).
    std::function<void()> GiveUp;

    // SIGTERM, SIGHUP and SIGINT end the session (through a self-pipe); false
    // when the pipe could not be made.
    bool InstallSignalHandlers();

    static constexpr const char* ResumeReason = "wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)";
    bool SessionEnded() const { return FEnded; }
    // Retries of the close while the program is not ready to close, each
    // RetryMS apart.
    static constexpr int RetryMS = 250;
    static constexpr int MaxRetries = 120;

public Q_SLOTS:
    // The end of the session, once: Why is logged.
    void EndSession(const QString& Why);
    // The power manager: Starting true before a suspend, false after resume.
    void SleepPrepared(bool Starting);
    void ShutdownPrepared(bool Starting);
    // The sleep inhibitor was granted: suspend requests are refused.
    void SleepInhibited(const QString& What, bool Held);

private:
    void Write(const QString& Text) const;
    // True when nothing is left to retry.
    bool TryClose();
    QString Stamp() const;
    bool FEnded = false;
    int FRetries = 0;
    QTimer* FRetry = nullptr;
    QSocketNotifier* FNotifier = nullptr;
};

} // namespace marlith
