#include "platform/os/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>

namespace marlith::os {

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

bool SessionBusKnown(const QString& Address, const QString& RuntimeDir) {
    if (!Address.isEmpty())
        return true;
    return !RuntimeDir.isEmpty() && QFileInfo::exists(RuntimeDir + QStringLiteral("/bus"));
}

TDBusScreenSaverInhibitor::TDBusScreenSaverInhibitor(const QString& Application) : FApplication(Application) {}

TDBusScreenSaverInhibitor::~TDBusScreenSaverInhibitor() {
    QString ignored;
    UnInhibit(ignored);
}

bool TDBusScreenSaverInhibitor::Available() const {
    if (!SessionBusKnown(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(Service);
    return registered.isValid() && registered.value();
}

bool TDBusScreenSaverInhibitor::Inhibit(const QString& Reason, QString& ErrorText) {
    if (FCookie != 0)
        return true;
    // Without a session bus there is no screen saver to hold off.
    if (!Available())
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    call << FApplication << Reason;
    const QDBusReply<uint32_t> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        ErrorText = reply.error().message();
        return false;
    }
    FCookie = reply.value();
    return true;
}

bool TDBusScreenSaverInhibitor::UnInhibit(QString& ErrorText) {
    if (FCookie == 0)
        return true;
    const uint32_t cookie = FCookie;
    FCookie = 0;
    if (!Available())
        return true;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << cookie;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        ErrorText = reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace marlith::os
