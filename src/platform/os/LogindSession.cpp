#include "platform/os/LogindSession.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace marlith::os {

TLogindSession::TLogindSession(const QDBusConnection& Bus, const QString& Who, QObject* Parent)
    : QObject(Parent), FBus(Bus), FWho(Who) {}

TLogindSession::~TLogindSession() = default;

bool TLogindSession::Start() {
    if (!FBus.isConnected())
        return false;
    FBus.connect(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                 QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
    FBus.connect(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                 QStringLiteral("PrepareForShutdown"), this, SLOT(OnPrepareForShutdown(bool)));
    AskInhibitor(QStringLiteral("sleep"), QStringLiteral("A show may be running"), QStringLiteral("block"));
    AskInhibitor(QStringLiteral("shutdown"), QStringLiteral("Storing the show and the window arrangement"),
                 QStringLiteral("delay"));
    return true;
}

void TLogindSession::AskInhibitor(const QString& What, const QString& Why, const QString& Mode) {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                       QLatin1String(Interface), QStringLiteral("Inhibit"));
    call << What << FWho << Why << Mode;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, What](QDBusPendingCallWatcher* W) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *W;
        W->deleteLater();
        const bool held = !reply.isError() && reply.value().isValid();
        if (held) {
            if (What == QLatin1String("sleep"))
                FSleepLock = reply.value();
            else
                FShutdownLock = reply.value();
        }
        Q_EMIT InhibitorChanged(What, held);
    });
}

void TLogindSession::ReleaseShutdownDelay() {
    // Closing the descriptor ends the delay.
    FShutdownLock = QDBusUnixFileDescriptor();
}

void TLogindSession::OnPrepareForSleep(bool Starting) {
    Q_EMIT SleepPrepared(Starting);
}

void TLogindSession::OnPrepareForShutdown(bool Starting) {
    Q_EMIT ShutdownPrepared(Starting);
}

} // namespace marlith::os
