#pragma once

// Runs the test under way again in a child process of the test binary, as
// the program starts again as a new process would: Variable (set to Value in
// the child's environment) tells the test it is the second start. The child
// must end by itself with exit code 0 and its one test passed.

#include <QByteArray>
#include <QCoreApplication>
#include <QLatin1String>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <gtest/gtest.h>

namespace marlith::test {

// Callers wrap it in ASSERT_NO_FATAL_FAILURE where checks follow that need
// the second start to have run.
inline void RunThisTestAgain(const char* Variable, const QString& Value) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(Variable), Value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QLatin1String(info->test_suite_name()) +
                 QLatin1Char('.') + QLatin1String(info->name())});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(200000)) << "the second start did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace marlith::test
