#include "platform/os/SystemPower.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace marlith::os {

bool RequestSystemPowerOff(QString& ErrorText) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        ErrorText = bus.lastError().message();
        if (ErrorText.isEmpty())
            ErrorText = QStringLiteral("no system bus");
        return false;
    }
    QDBusInterface login(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!login.isValid()) {
        ErrorText = login.lastError().message();
        return false;
    }
    login.setTimeout(10000);
    const QDBusReply<void> reply = login.call(QStringLiteral("PowerOff"), false);
    if (!reply.isValid()) {
        ErrorText = reply.error().message();
        return false;
    }
    return true;
}

} // namespace marlith::os
