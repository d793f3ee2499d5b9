// The screen-saver inhibition without a session bus: there is no screen
// saver to hold off, so every call succeeds and nothing is held.

#include "platform/os/ScreenSaver.h"

#include <gtest/gtest.h>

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
