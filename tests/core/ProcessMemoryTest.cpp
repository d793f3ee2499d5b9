#include "core/ProcessMemory.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;

TEST(ProcessMemory, FiguresOfThisProcessLieBetweenZeroAndTheTotal) {
    int64_t workingSet = -1, available = -1;
    ASSERT_TRUE(GetProcessMemoryUsage(workingSet, available));
    EXPECT_GT(workingSet, 0);
    EXPECT_GT(available, 0);
    int64_t physical = 0;
    {
        QFile f(QStringLiteral("/proc/meminfo"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        physical = MemInfoBytes(f.readAll(), "MemTotal");
    }
    EXPECT_LT(workingSet, physical);
    EXPECT_LT(available, physical);
}

TEST(ProcessMemory, ProcTextsParseOrAnswerMinusOne) {
    EXPECT_EQ(ResidentBytesFromStatm("1000 250 30 1 0 100 0\n", 4096), 250 * 4096);
    EXPECT_EQ(ResidentBytesFromStatm("", 4096), -1);
    EXPECT_EQ(ResidentBytesFromStatm("12 x", 4096), -1);
    const QByteArray info = "MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable: 40 kB\n";
    EXPECT_EQ(MemInfoBytes(info, "MemAvailable"), 40 * 1024);
    EXPECT_EQ(MemInfoBytes(info, "Mem"), -1);
    EXPECT_EQ(MemInfoBytes(info, "SwapTotal"), -1);
}

namespace {
int CoreRefreshCalls = 0;
bool CoreRefreshStub() {
    ++CoreRefreshCalls;
    return true;
}
} // namespace

TEST(ProcessMemory, CoreRefreshHookAnswersFalseUntilInstalled) {
    SetRefreshWindowsIfDueProc(nullptr);
    EXPECT_FALSE(RefreshWindowsIfDueFromCore());
    SetRefreshWindowsIfDueProc(&CoreRefreshStub);
    EXPECT_TRUE(RefreshWindowsIfDueFromCore());
    EXPECT_EQ(CoreRefreshCalls, 1);
    SetRefreshWindowsIfDueProc(nullptr);
}
