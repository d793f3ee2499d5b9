// The main of every test executable: a private home for the process, the Qt
// application object the label needs, then GoogleTest.

#include "core/MainThread.h"
#include "platform/os/SystemClock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#ifdef MARLITH_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

namespace {

// No test may set the computer's clock: a test that reaches the system's
// setter fails (tests that need one install a recording setter).
class TTestForbiddenClockSetter final : public marlith::TSystemClockSetter {
public:
    bool EnableSetTimePrivilege(QString& Reason) override {
        ADD_FAILURE() << "a test asked for the right to set the system clock";
        Reason = QStringLiteral("refused in tests");
        return false;
    }
    bool SetSystemTime(const QDateTime&, QString& Reason) override {
        ADD_FAILURE() << "a test tried to set the system clock";
        Reason = QStringLiteral("refused in tests");
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlith-test-XXXXXX"));
    if (!home.isValid())
        return 3;
    marlith::test::UsePrivateHome(home.path());
#ifdef MARLITH_TEST_GUI
    // Tests of real windows (label x11) need an X display; without one they
    // run on the offscreen platform and skip what needs the window system.
    const char* label = std::getenv("MARLITH_TEST_LABEL");
    const char* display = std::getenv("DISPLAY");
    if (label && std::strcmp(label, "x11") == 0 && (!display || !*display)) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("MARLITH_NO_X_DISPLAY", "1", 1);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    marlith::RegisterMainThread();
    static TTestForbiddenClockSetter forbiddenClockSetter;
    marlith::SetSystemClockSetter(&forbiddenClockSetter);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
