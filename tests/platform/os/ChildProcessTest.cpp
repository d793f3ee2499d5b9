#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {
namespace {

// The program and its tests start helper programs through QProcess while
// other threads run. Afterwards threads still start and their locks still
// order their accesses (under the thread sanitizer a vfork-style start used
// to end the process at the next new thread); a child's exit code and a
// program that cannot start still reach the parent.
TEST(ChildProcess, ThreadsStartAndLockAfterAChildProcessRan) {
    int shared = 0;
    std::mutex lock;
    std::thread before([&] {
        std::lock_guard g(lock);
        ++shared;
    });

    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo started; exit 3")});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("started"));

    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/program"), QStringList());
    EXPECT_FALSE(missing.waitForStarted(10000));
    before.join();

    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                std::lock_guard g(lock);
                ++shared;
            }
        });
    }
    for (int i = 0; i < 1000; ++i) {
        std::lock_guard g(lock);
        ++shared;
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(shared, 1 + 5 * 1000);
}

} // namespace
} // namespace marlith
