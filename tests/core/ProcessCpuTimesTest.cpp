#include "core/ProcessCpuTimes.h"

#include <gtest/gtest.h>

using namespace marlith;

TEST(ProcessCpuTimes, ProcTextsParseOrAreRefused) {
    int64_t total = -1, idle = -1;
    // user nice system idle iowait irq softirq steal guest guest_nice
    ASSERT_TRUE(CpuTicksFromProcStat("cpu  100 5 50 800 20 3 2 10 7 0\ncpu0 50 2 25 400 10 1 1 5 3 0\n", total, idle));
    EXPECT_EQ(total, 990); // guest is inside user already
    EXPECT_EQ(idle, 820);
    EXPECT_FALSE(CpuTicksFromProcStat("cpu0 1 2 3 4 5\n", total, idle)) << "no line of all processors";
    EXPECT_FALSE(CpuTicksFromProcStat("cpu 1 2 x 4 5\n", total, idle));
    EXPECT_FALSE(CpuTicksFromProcStat("cpu 1 2\n", total, idle));

    // A command name with blanks and parentheses; utime 140, stime 60.
    const QByteArray self = "4242 (a (b) c) S 1 4242 4242 0 -1 4194560 500 0 0 0 140 60 0 0 20 0 9 0 100 1 2\n";
    EXPECT_EQ(ProcessTicksFromPidStat(self), 200);
    EXPECT_EQ(ProcessTicksFromPidStat("4242 (short) S 1 2 3"), -1);
    EXPECT_EQ(ProcessTicksFromPidStat("no name here"), -1);
}

TEST(ProcessCpuTimes, LoadsAreSharesOfAllTicksBetweenTwoReadings) {
    const struct {
        const char* Name;
        TCpuTimes Before, After;
        bool Measured;
        double Total, Process;
    } cases[] = {
        {"a quarter busy, the process a tenth", {1000, 800, 50}, {2000, 1550, 150}, true, 25.0, 10.0},
        {"all idle", {1000, 800, 50}, {1400, 1200, 50}, true, 0.0, 0.0},
        {"the process a tick ahead of the machine", {1000, 800, 50}, {1010, 800, 62}, true, 100.0, 100.0},
        {"no tick passed", {1000, 800, 50}, {1000, 800, 50}, false, 0.0, 0.0},
        {"counters went back", {1000, 800, 50}, {900, 700, 40}, false, 0.0, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        double total = -1, process = -1;
        EXPECT_EQ(CpuLoadBetween(k.Before, k.After, total, process), k.Measured);
        EXPECT_DOUBLE_EQ(total, k.Total);
        EXPECT_DOUBLE_EQ(process, k.Process);
    }
}

TEST(ProcessCpuTimes, ThisMachineAndProcessAreRead) {
    TCpuTimes t;
    ASSERT_TRUE(ReadCpuTimes(t));
    EXPECT_GT(t.TotalTicks, 0);
    EXPECT_GE(t.IdleTicks, 0);
    EXPECT_LE(t.IdleTicks, t.TotalTicks);
    EXPECT_GE(t.ProcessTicks, 0);
}

TEST(ProcessCpuTimes, TheBusiestWholeDiskAndItsShare) {
    // major minor name reads merged sectors ms writes merged sectors ms
    // in-flight busy-ms weighted-ms
    const QByteArray stats = "   7       0 loop0 9 0 9 9 0 0 0 0 0 900 900\n"
                             " 253       0 vda 100 0 800 50 10 0 80 5 0 400 60\n"
                             " 253       1 vda1 90 0 700 40 10 0 80 5 0 390 50\n"
                             "   8       0 sdb 1 0 8 1 0 0 0 0 0 x 1\n"
                             "   8      16 sdc 1 0 8 1 0 0 0 0 0 100 1\n";
    const QStringList disks{"loop0", "vda", "sdb", "sdc"};
    const std::vector<TDiskBusy> before = DiskBusyFromDiskStats(stats, disks);
    ASSERT_EQ(before.size(), 2u) << "loop devices, partitions and malformed lines are left out";
    EXPECT_EQ(before[0].Name, QStringLiteral("vda"));
    EXPECT_EQ(before[0].BusyMS, 400);
    EXPECT_EQ(before[1].Name, QStringLiteral("sdc"));

    const struct {
        const char* Name;
        std::vector<TDiskBusy> After;
        int64_t ElapsedMS;
        bool Found;
        QString Disk;
        double Percent;
    } cases[] = {
        {"the busier of two", {{"vda", 500}, {"sdc", 350}}, 500, true, "sdc", 50.0},
        {"a counter beyond the time", {{"vda", 2000}}, 500, true, "vda", 100.0},
        {"a counter that went back", {{"vda", 100}}, 500, true, "vda", 0.0},
        {"a disk only in the later reading", {{"sdd", 100}}, 500, false, "", 0.0},
        {"no time passed", {{"vda", 500}}, 0, false, "", 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        QString name = QStringLiteral("?");
        double percent = -1;
        EXPECT_EQ(BusiestDiskBetween(before, k.After, k.ElapsedMS, name, percent), k.Found);
        EXPECT_EQ(name, k.Disk);
        EXPECT_DOUBLE_EQ(percent, k.Percent);
    }
}
