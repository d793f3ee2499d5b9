// The screen-saver inhibition without a session bus: there is no screen
// saver to hold off, so every call succeeds and nothing is held.

#include "platform/os/ScreenSaver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace marlith::os;

TEST(ScreenSaverInhibitor, WithoutASessionBusEveryCallIsANoOp) {
    // The bus address decides which bus Qt connects to; none is given.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TDBusScreenSaverInhibitor inhibitor(QStringLiteral("marlith2 test"));
    EXPECT_FALSE(inhibitor.Available());
    QString error;
    EXPECT_TRUE(inhibitor.Inhibit(QStringLiteral("show"), error));
    EXPECT_FALSE(inhibitor.Inhibited());
    EXPECT_TRUE(inhibitor.UnInhibit(error));
    EXPECT_TRUE(error.isEmpty());
}

// Without an address and without the user's bus socket, the session bus is
// not looked for at all: the D-Bus library would otherwise start one through
// the X display, forking a launcher out of the running program.
TEST(ScreenSaverInhibitor, TheSessionBusIsKnownByItsAddressOrItsSocketOnly) {
    QTemporaryDir withSocket;
    QTemporaryDir without;
    ASSERT_TRUE(withSocket.isValid() && without.isValid());
    QFile bus(withSocket.path() + QStringLiteral("/bus"));
    ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
    bus.close();
    const struct {
        QString Address, RuntimeDir;
        bool Known;
    } cases[] = {
        {QStringLiteral("unix:path=/run/user/1000/bus"), QString(), true},
        {QStringLiteral("unix:path=/run/user/1000/bus"), without.path(), true},
        {QString(), withSocket.path(), true},
        {QString(), without.path(), false},
        {QString(), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionBusKnown(c.Address, c.RuntimeDir), c.Known)
            << c.Address.toStdString() << " | " << c.RuntimeDir.toStdString();
}
