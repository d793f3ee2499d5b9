/*
 * Exercises a peak store that divides a span of samples into slots, fills them from a worker
 * record and reads them back by index. Most writes go through one helper that takes the lock, sets
 * the worker record and repeats the per-sample call for a whole raster. The cases cover
 * reconfiguring, zeroing, write direction and index limits. The last one runs a reader thread
 * against a writer that also resizes the store.
 */
#include "audio/WavePeakDataSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace marlith;

namespace {

TWaveFormat Stereo44() { return MakeWaveFormat(2, 44100, abps16bitInt); }

TSample64 Filled(double v) {
    TSample64 s;
    s.F.fill(v);
    return s;
}

// Writes Value into the slot the forward write of frame Pos lands on.
void WriteFrame(TWavePeakDataSet& set, float start, float end, int64_t pos, bool forward, double value) {
    set.Lock();
    set.Worker() = Filled(value);
    // Truncating and adding one makes the calls cover a fractional raster: 1102.5 gives 1103
    // calls.
    const int32_t raster = int32_t(set.Settings().Peak_SampleRaster) + 1;
    for (int i = 0; i < raster; ++i)
        set.CheckProcessPeakSample(start, end, pos, forward);
    set.UnLock();
}

} // namespace

TEST(WavePeakDataSet, ConfigurationKeepsSlotsWhenNothingChanged) {
    TWavePeakDataSet set;
    set.PeakDataUpdateConfiguration(66150, Stereo44(), true, 40);
    // 44100 / 40 gives a raster of 1102.5 samples, and 66150 / 1102.5 is 60 slots.
    ASSERT_EQ(set.SlotCount(), 60);
    EXPECT_FLOAT_EQ(set.Settings().Peak_SampleRaster, 1102.5f);
    EXPECT_TRUE(set.IsInUse());
    WriteFrame(set, 0.0f, 1.0f, 0, true, 0.25);
    set.PeakDataUpdateConfiguration(66150, Stereo44(), true, 40);
    EXPECT_EQ(set.GetPeakValues(0).F[0], 0.25);
    // Another format: new, empty slots.
    set.PeakDataUpdateConfiguration(66150, MakeWaveFormat(2, 48000, abps16bitInt), true, 40);
    // 48000 / 40 is 1200 samples per slot, and 66150 / 1200 = 55.125 is cut to 55.
    EXPECT_EQ(set.SlotCount(), 55);
    EXPECT_EQ(set.GetPeakValues(0).F[0], 0.0);
    // Not in use or no samples: empty.
    set.PeakDataUpdateConfiguration(0, Stereo44(), true, 40);
    EXPECT_EQ(set.SlotCount(), 0);
    EXPECT_FALSE(set.IsInUse());
}

TEST(WavePeakDataSet, ZeroingClearsTheBlocksPartAndCountsDown) {
    // Declared before the set, which holds its address, so it is destroyed after it.
    TWavePeakDataHooks hooks; // three blocks
    TWavePeakDataSet set(&hooks);
    set.PeakDataUpdateConfiguration(66150, Stereo44(), true, 40);
    // The + 1 offsets the truncation to an integer: for k = 1, 1102 would still lie in slot 0,
    // while 1103 lies in slot 1.
    for (int k = 0; k < 60; ++k)
        WriteFrame(set, 0.0f, 1.0f, int64_t(k * 1102.5 + 1), true, 0.5);
    set.PeakDataToZero(0.5f, 1.0f);
    EXPECT_EQ(set.GetPeakValues(29).F[0], 0.5);
    for (int k = 30; k < 60; ++k)
        EXPECT_EQ(set.GetPeakValues(k).F[0], 0.0) << k;
    // Three more zeroings without a new configuration free the slots
    // (BlockAnzahl + 1 in all).
    set.PeakDataToZero(0.0f, 1.0f);
    set.PeakDataToZero(0.0f, 1.0f);
    EXPECT_TRUE(set.IsInUse());
    set.PeakDataToZero(0.0f, 1.0f);
    EXPECT_FALSE(set.IsInUse());
    EXPECT_EQ(set.SlotCount(), 0);
}

TEST(WavePeakDataSet, ForwardAndBackwardWritesAndOutOfRangeReads) {
    TWavePeakDataSet set;
    set.PeakDataUpdateConfiguration(66150, Stereo44(), true, 40);
    const int n = set.SlotCount();
    WriteFrame(set, 0.0f, 1.0f, 0, false, 0.75);
    EXPECT_EQ(set.Data().PeakPosIn, n - 1);
    EXPECT_EQ(set.GetPeakValues(n - 1).F[20], 0.75);
    // 2205 / 1102.5 is 2 slots, counted back from n - 1.
    WriteFrame(set, 0.0f, 1.0f, 2205, false, 0.5);
    EXPECT_EQ(set.Data().PeakPosIn, n - 3);
    // The part starting at 0.5 begins at slot 30, and frame 1103 lies one slot further on.
    WriteFrame(set, 0.5f, 1.0f, 1103, true, 0.1);
    EXPECT_EQ(set.Data().PeakPosIn, 31);
    for (int index : {-1, n, n + 100}) {
        const TSample64 s = set.GetPeakValues(index);
        for (double v : s.F)
            EXPECT_EQ(v, 0.0) << index;
    }
}

TEST(WavePeakDataSet, MeterBesideAWriterReadsWholeRecords) {
    TWavePeakDataSet set;
    set.PeakDataUpdateConfiguration(4410, Stereo44(), true, 40); // 4 slots
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread meter([&] {
        while (!stop.load()) {
            for (int k = 0; k < 4; ++k) {
                const TSample64 s = set.GetPeakValues(k);
                for (double v : s.F)
                    if (v != s.F[0])
                        torn.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        set.Lock();
        // All fields get one value, so unequal fields in a read mean a mixed record. A slot is
        // rewritten every fourth round, and the cycle of 7 makes its value differ each time.
        set.Worker() = Filled(round % 7 * 0.1);
        for (int i = 0; i < 1103; ++i)
            set.CheckProcessPeakSample(0.0f, 1.0f, (round % 4) * 1103, true);
        set.UnLock();
        // Switches between 4 and 8 slots, so the meter's indices 0 to 3 stay in range.
        if (round % 50 == 0) // reconfiguring beside the meter
            set.PeakDataUpdateConfiguration(round % 100 == 0 ? 4410 : 8820, Stereo44(), true, 40);
    }
    // Must precede the join, since the meter loops until it sees the flag.
    stop.store(true);
    meter.join();
    EXPECT_EQ(torn.load(), 0);
}
