// The real program on an X display: it makes the renderer, brings the
// output up windowed and shuts down cleanly when the system asks it to.

#include "support/StartedProgram.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using marlith::test::ReadUtf16File;
using marlith::test::TestHome;
using marlith::test::WaitFor;

TEST(OutputWindow, TheProgramBringsUpAWindowedOutputAndEndsCleanly) {
    const QString log = TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
    marlith::test::TStartedProgram program;
    program.setProgram(QStringLiteral(MARLITH2_EXE));
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_TRUE(WaitFor([&] { return ReadUtf16File(log).contains(QStringLiteral("Renderer_Initialize: Windowed... OK")); },
                        60000))
        << ReadUtf16File(log).toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(ReadUtf16File(log).contains(QStringLiteral("Last entry - EXIT!!!")));
}
