// The main of every test executable: a private home for the process, the Qt
// application object the label needs, then GoogleTest.

#include "core/MainThread.h"
#include "platform/os/SystemClock.h"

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

void SetEnv(const char* Name, const QString& Value) { ::setenv(Name, Value.toLocal8Bit().constData(), 1); }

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
    const QString h = home.path();
    for (const char* sub : {"/config", "/data", "/state", "/runtime", "/Documents"})
        QDir().mkpath(h + QLatin1String(sub));
    QFile::setPermissions(h + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SetEnv("HOME", h);
    SetEnv("XDG_CONFIG_HOME", h + QStringLiteral("/config"));
    SetEnv("XDG_DATA_HOME", h + QStringLiteral("/data"));
    SetEnv("XDG_STATE_HOME", h + QStringLiteral("/state"));
    SetEnv("XDG_RUNTIME_DIR", h + QStringLiteral("/runtime"));
    SetEnv("XDG_DOCUMENTS_DIR", h + QStringLiteral("/Documents"));
    if (!std::getenv("XDG_CACHE_HOME"))
        SetEnv("XDG_CACHE_HOME", h + QStringLiteral("/cache"));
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
