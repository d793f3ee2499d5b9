#pragma once

// The system's power and session manager (logind on the system bus): while
// the program runs it holds a "sleep" block inhibitor, so the computer does
// not suspend during a show, and a "shutdown" delay inhibitor, so a shutdown
// gives the program time to store its state. PrepareForSleep and
// PrepareForShutdown are passed on as signals. All calls are asynchronous:
// nothing here waits on the bus.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace marlith::os {

class TLogindSession : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.login1";
    static constexpr const char* Path = "/org/freedesktop/login1";
    static constexpr const char* Interface = "org.freedesktop.login1.Manager";

    TLogindSession(const QDBusConnection& Bus, const QString& Who, QObject* Parent = nullptr);
    ~TLogindSession() override;

    // Connects the signals and asks for the inhibitors; false when the bus
    // is not connected.
    bool Start();
    bool SleepInhibited() const { return FSleepLock.isValid(); }
    bool ShutdownDelayed() const { return FShutdownLock.isValid(); }
    // Lets the shutdown go on (the program has stored what it must).
    void ReleaseShutdownDelay();

Q_SIGNALS:
    // Starting true: the system is about to suspend; false: it has resumed.
    void SleepPrepared(bool Starting);
    // Starting true: the system shuts down or reboots.
    void ShutdownPrepared(bool Starting);
    // An inhibitor was granted ("sleep" or "shutdown") or refused.
    void InhibitorChanged(const QString& What, bool Held);

private Q_SLOTS:
    void OnPrepareForSleep(bool Starting);
    void OnPrepareForShutdown(bool Starting);

private:
    void AskInhibitor(const QString& What, const QString& Why, const QString& Mode);
    QDBusConnection FBus;
    QString FWho;
    QDBusUnixFileDescriptor FSleepLock;
    QDBusUnixFileDescriptor FShutdownLock;
};

} // namespace marlith::os
