// A program that a test starts fails that test when it aborts or, in a
// sanitizer build, when its sanitizer reports a fault: the test runs the
// program's end inside a recorder of test failures and reads what was
// reported.

#include "support/SanitizerBuild.h"
#include "support/StartedProgram.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using marlith::test::ReadUtf16File;
using marlith::test::TestHome;
using marlith::test::TStartedProgram;
using marlith::test::WaitFor;

namespace {

// The failures that Run reported on this thread.
std::vector<std::string> FailuresOf(const std::function<void()>& Run) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        Run();
    }
    std::vector<std::string> failures;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            failures.emplace_back(results.GetTestPartResult(i).message());
    return failures;
}

constexpr const char* MakeHeapFaultVariable = "MARLITH_TEST_MAKE_HEAP_FAULT";

} // namespace

TEST(StartedProgramEnd, AnAbortOfTheRunningProgramFailsTheTest) {
    const QString log = TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
    QFile::remove(log);
    const std::vector<std::string> failures = FailuresOf([&] {
        TStartedProgram program;
        program.setProgram(QStringLiteral(MARLITH2_EXE));
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
        // Well into its start-up: its windows are being made.
        ASSERT_TRUE(
            WaitFor([&] { return ReadUtf16File(log).contains(QStringLiteral("Creating forms...")); }, 120000))
            << ReadUtf16File(log).toStdString();
        ::kill(pid_t(program.processId()), SIGABRT);
        ASSERT_TRUE(program.waitForFinished(30000));
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("crashed or aborted"), std::string::npos) << failures[0];

    // A normal end with an unexpected exit code fails it too; the expected
    // one does not.
    const std::vector<std::string> other = FailuresOf([] {
        TStartedProgram shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
        ASSERT_TRUE(shell.waitForFinished(10000));
    });
    ASSERT_EQ(other.size(), 1u);
    EXPECT_NE(other[0].find("exit code 3"), std::string::npos) << other[0];
    EXPECT_TRUE(FailuresOf([] {
                    TStartedProgram shell;
                    shell.ExpectExitCode(3);
                    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
                    ASSERT_TRUE(shell.waitForFinished(10000));
                }).empty());

    // A run that aborted fails the test when the same object starts its
    // program again without checking it, once; a run checked before the
    // new start is not checked again.
    const auto twice = [](bool CheckFirst) {
        return FailuresOf([&] {
            TStartedProgram shell;
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -ABRT $$")});
            ASSERT_TRUE(shell.waitForFinished(10000));
            if (CheckFirst)
                shell.CheckEnd();
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
            ASSERT_TRUE(shell.waitForFinished(10000));
        });
    };
    for (const bool checkFirst : {false, true}) {
        SCOPED_TRACE(checkFirst ? "checked before the new start" : "started again unchecked");
        const std::vector<std::string> again = twice(checkFirst);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_NE(again[0].find("crashed or aborted"), std::string::npos) << again[0];
    }
}

// The child of the next test: a read of freed memory.
TEST(StartedProgramEnd, ChildReadsFreedMemory) {
    if (!std::getenv(MakeHeapFaultVariable))
        GTEST_SKIP() << "runs only as the child of SanitizerReportOfTheProgramFailsTheTest";
    auto* values = new volatile int[4]{1, 2, 3, 4};
    delete[] values;
    // The read after the delete is this child's purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    [[maybe_unused]] const int read = values[2];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    std::exit(0);
}

TEST(StartedProgramEnd, SanitizerReportOfTheProgramFailsTheTest) {
#if !defined(MARLITH_TEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "needs the address sanitizer";
#endif
    const std::vector<std::string> failures = FailuresOf([] {
        TStartedProgram child;
        QProcessEnvironment env = child.processEnvironment();
        env.insert(QLatin1String(MakeHeapFaultVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StartedProgramEnd.ChildReadsFreedMemory")});
        ASSERT_TRUE(child.waitForFinished(60000));
    });
    bool reported = false;
    for (const std::string& f : failures)
        reported = reported || (f.find("left a sanitizer report") != std::string::npos &&
                                f.find("heap-use-after-free") != std::string::npos);
    EXPECT_TRUE(reported) << failures.size() << " failures";
}

// A modal question the started program opened while its main thread held a
// program lock (it adds each to the file the test names) fails the test at
// the program's end, once; a program that opened none does not.
TEST(StartedProgramEnd, AModalQuestionUnderAProgramLockFailsTheTest) {
    const std::vector<std::string> failures = FailuresOf([] {
        TStartedProgram shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("echo 'Modal question while the main thread holds a program "
                                                          "lock (command lists): Remove curves' "
                                                          ">>\"$MARLITH_MODAL_LOCK_REPORT\"")});
        ASSERT_TRUE(shell.waitForFinished(10000));
        ASSERT_EQ(shell.exitCode(), 0);
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("held a program lock"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("Remove curves"), std::string::npos) << failures[0];
    EXPECT_TRUE(FailuresOf([] {
                    TStartedProgram shell;
                    shell.start(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("test -n \"$MARLITH_MODAL_LOCK_REPORT\"")});
                    ASSERT_TRUE(shell.waitForFinished(10000));
                }).empty());
}
