/*
 * Exercises the sample list of the multibuffer with tiny records and invented times, without a
 * player. The fixture's Store puts a record in, Read asks for a time, and Times lists what is
 * buffered, with the highest time first. The fake owner supplies records, the frame distance and
 * the live flag, so a test can steer tolerance and failure through its fields.
 */
#include "media/ZRL_MultibufferSampleList.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace multibuffer_test {

class TFakeMultibufferOwner final : public IZRL_MultibufferOwner {
public:
    bool FLive = false;
    int64_t FDelta = 0;
    // Makes the owner answer null for a new record, as when no picture can be allocated.
    bool FFailNewRecords = false;
    int FFreeMemoryCalls = 0;
    bool MultibufferIsLiveSource() const override { return FLive; }
    int64_t MultibufferFrameTimeDelta() const override { return FDelta; }
    bool MultibufferIsFillingStartToEnd() const override { return false; }
    TZRL_VideoSampleDataPtr MultibufferNewRecord(bool InitImage) override {
        if (FFailNewRecords)
            return nullptr;
        auto d = std::make_shared<TZRL_VideoSampleData>();
        if (InitImage)
            MultibufferPrepareRecord(*d);
        return d;
    }
    // 8 by 4 pixels of one byte each give 32 bytes a record, the size that the memory count in
    // ClearingAndThinning relies on.
    bool MultibufferPrepareRecord(TZRL_VideoSampleData& Data) override { return Data.Initialize(D3DFMT_L8, 8, 4, 1); }
    void MultibufferFreeMemory() override { ++FFreeMemoryCalls; }
};

struct TMultibufferFixture : ::testing::Test {
    // Must stay declared before List, which gets its address: members are built in this order and
    // destroyed in reverse, so the owner outlives the list.
    TFakeMultibufferOwner Owner;
    TZRL_MultibufferSampleList List{&Owner};

    // Stores a freshly filled record; answers the record the caller holds afterwards.
    TZRL_VideoSampleDataPtr Store(int64_t Time) {
        auto rec = std::make_shared<TZRL_VideoSampleData>();
        rec->Initialize(D3DFMT_L8, 8, 4, 1);
        List.StoreSample(rec, Time);
        return rec;
    }
    std::vector<int64_t> Times() {
        std::vector<int64_t> out;
        for (int32_t i = 0; TZRL_MultibufferSample* s = List.GetBufferSample(i); ++i)
            out.push_back(s->StartTime());
        return out;
    }
    int32_t Read(int64_t Time, bool Vorwards, bool* Found = nullptr) {
        int32_t index = -1;
        TZRL_MultibufferSample* sample = nullptr;
        bool exact = false;
        // No record is handed in, which makes this a read: the list can answer a buffered frame
        // but gets nothing to store.
        const bool f = List.Find(Time, false, false, Vorwards, index, sample, exact, nullptr, true);
        if (Found)
            *Found = f;
        return index;
    }
};

} // namespace multibuffer_test

using namespace multibuffer_test;

TEST_F(TMultibufferFixture, ReadsFindTheFrameAtOrBeforeTheTime) {
    bool found = true;
    // On an empty list the index is 0 although nothing was found, so callers must go by the result
    // and not by the index. The time asked for is remembered all the same.
    EXPECT_EQ(Read(250, false, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(List.LastReadPosInBuffer(), 250);

    List.SetDynamicLengthMode(true);
    for (int64_t t : {100, 300, 200, 400})
        Store(t);
    EXPECT_EQ(Times(), (std::vector<int64_t>{400, 300, 200, 100}));
    struct TCase {
        int64_t Time;
        bool Vorwards;
        int32_t Index;
    };
    // With 400, 300, 200, 100 buffered, 250 gives index 2 (200) backwards and index 1 (300)
    // forwards. Times outside the range end at the nearest edge: 50 at index 3, 500 at index 0. An
    // exact hit ignores the direction.
    for (const TCase& c : {TCase{250, false, 2}, TCase{250, true, 1}, TCase{50, false, 3}, TCase{500, true, 0},
                           TCase{300, false, 1}}) {
        EXPECT_EQ(Read(c.Time, c.Vorwards), c.Index) << c.Time << " " << c.Vorwards;
        EXPECT_EQ(List.LastReadIndexInBuffer(), c.Index);
    }
    // The loop's last read was 300, so the one before it is 500.
    EXPECT_EQ(List.PrevReadPosInBuffer(), 500);
    EXPECT_EQ(List.MinPosInBuffer(), 100);
    EXPECT_EQ(List.MaxPosInBuffer(), 400);
}

TEST_F(TMultibufferFixture, StoresWithinTheToleranceKeepTheBufferedFrame) {
    Owner.FDelta = 400000;
    List.SetDynamicLengthMode(true);
    Store(1150000);
    Store(1000000);
    // The next time, 1,400,000, lies exactly FDelta after this position and 250,000 after the
    // frame at 1,150,000, which is inside the tolerance.
    ASSERT_EQ(List.LastAddPosInBuffer(), 1000000);
    const int32_t tag = List.MultibufferChangedTag();
    auto rec = Store(1400000); // tolerance 300,000: the frame at 1,150,000 is the same picture
    EXPECT_EQ(Times(), (std::vector<int64_t>{1150000, 1000000}));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->FStartTime, -1); // kept by the caller, marked unused
    // The tag moves on although the buffered times are unchanged.
    EXPECT_EQ(List.MultibufferChangedTag(), tag + 1);

    // A live source matches equal times only.
    Owner.FLive = true;
    // One unit away from a buffered time is already a new frame for a live source. The repeat
    // below matches exactly and adds nothing.
    Store(1000001);
    EXPECT_EQ(Times(), (std::vector<int64_t>{1150000, 1000001, 1000000}));
    Store(1000001);
    EXPECT_EQ(Times().size(), 3u);
}

TEST_F(TMultibufferFixture, AFullListReusesItsOldestEntry) {
    struct TCase {
        int Stored;
        size_t After;
        int64_t Oldest;
    };
    // Six stores use up all six entries, so the seventh takes over the one at time 0 and 1,000,000
    // becomes the oldest. After five stores a spare is left, so the next store fills it and time 0
    // stays.
    for (const TCase& c : {TCase{6, 6, 1}, TCase{5, 6, 0}}) {
        SCOPED_TRACE(c.Stored);
        List.ClearMultiBuffer(true);
        ASSERT_TRUE(List.PreLoadBuffer(6));
        // Lowering the wanted total does not shrink a list that already holds more: it stays at
        // six.
        List.SetNumSamplesTotalSoll(4);
        ASSERT_EQ(List.NumSamplesTotal(), 6);
        for (int i = 0; i < c.Stored; ++i)
            Store(i * 1000000);
        Store(10000000);
        EXPECT_EQ(Times().size(), c.After);
        EXPECT_EQ(Times().back(), c.Oldest * 1000000);
        EXPECT_EQ(Times().front(), 10000000);
    }
}

TEST_F(TMultibufferFixture, SpareEntriesAreNeverLost) {
    ASSERT_TRUE(List.PreLoadBuffer(2));
    ASSERT_EQ(List.NumSamplesUnused(), 2);
    // A store that swaps nothing (the caller has no record) gives the spare back.
    int32_t index = 0;
    TZRL_MultibufferSample* sample = nullptr;
    bool exact = false;
    TZRL_VideoSampleDataPtr none;
    // The caller's pointer is empty, so there is nothing to exchange. The spare taken for the
    // store must return, or the count would drop with each such call.
    EXPECT_FALSE(List.Find(100, true, true, true, index, sample, exact, &none, true));
    EXPECT_EQ(List.NumSamplesUnused(), 2);
    EXPECT_TRUE(Times().empty());

    // A record that cannot be made ends the store with nothing stored.
    TZRL_MultibufferSampleList empty(&Owner);
    // The second list has no preloaded spares, so it depends on the owner for a record.
    Owner.FFailNewRecords = true;
    auto rec = std::make_shared<TZRL_VideoSampleData>();
    EXPECT_FALSE(empty.Find(100, true, true, true, index, sample, exact, &rec, true));
    EXPECT_EQ(empty.GetBufferSample(0), nullptr);
}

TEST_F(TMultibufferFixture, ClearingAndThinning) {
    List.SetDynamicLengthMode(true);
    for (int64_t t : {100, 200, 300, 400})
        Store(t);
    List.ClearMultiBufferFromStartTo(50);
    EXPECT_EQ(Times().size(), 4u);
    // Removes 100 and 200, the times up to 250; their entries become spares.
    List.ClearMultiBufferFromStartTo(250);
    EXPECT_EQ(Times(), (std::vector<int64_t>{400, 300}));
    List.ClearMultiBufferFromStartTo(1000);
    EXPECT_TRUE(Times().empty());
    EXPECT_EQ(List.NumSamplesUnused(), 4);

    List.ClearMultiBuffer(true);
    ASSERT_TRUE(List.PreLoadBuffer(10));
    // Half of the ten records are freed, and the result is their size in bytes: 5 times 32, or
    // 160.
    EXPECT_EQ(List.ClearHalfBufferToFreeRAM(), 5 * 8 * 4);
    EXPECT_EQ(List.NumSamplesUnused(), 5);
}

TEST_F(TMultibufferFixture, AClearAskedForAtTheNextSeekHappensOnceAtTheNextFrame) {
    List.SetDynamicLengthMode(true);
    for (int64_t t : {100, 200, 300, 400})
        Store(t);
    // Right after creation the request removes nothing up to 0.
    EXPECT_TRUE(List.ClearIfRequestedAtSeeking());
    EXPECT_EQ(Times().size(), 4u);
    EXPECT_FALSE(List.ClearIfRequestedAtSeeking());

    List.FClearFromStartToPositionAtNextSeeking = 250;
    EXPECT_TRUE(List.ClearIfRequestedAtSeeking());
    EXPECT_EQ(Times(), (std::vector<int64_t>{400, 300}));
    EXPECT_EQ(List.FClearFromStartToPositionAtNextSeeking, -1);

    // With both requests pending the full clear wins, since clearing up to 350 would have left
    // 400. Both must be reset, or a later seek would clear again.
    List.FClearAtNextSeeking = true;
    List.FClearFromStartToPositionAtNextSeeking = 350;
    EXPECT_TRUE(List.ClearIfRequestedAtSeeking());
    EXPECT_TRUE(Times().empty());
    EXPECT_EQ(List.NumSamplesUsed(), 0);
    EXPECT_EQ(List.NumSamplesUnused(), 4); // the pictures' records stay for reuse
    EXPECT_FALSE(List.FClearAtNextSeeking);
    EXPECT_EQ(List.FClearFromStartToPositionAtNextSeeking, -1);
    EXPECT_FALSE(List.ClearIfRequestedAtSeeking());
}

// Once the list is full, another backwards frame may be added only when reading has come far
// enough down. Reads at 800 and at 700 both fall on the frame at 666, so the read position makes
// the difference and not the frame found.
TEST_F(TMultibufferFixture, BackwardsFillingWaitsForTheReadPoint) {
    for (int64_t t : {0, 333, 666, 1000})
        Store(t);
    ASSERT_EQ(List.NumSamplesUsed(), List.NumSamplesTotal());
    Read(800, false);
    EXPECT_FALSE(List.CanAddNextFrame_Backwards());
    Read(700, false);
    EXPECT_TRUE(List.CanAddNextFrame_Backwards());
}
