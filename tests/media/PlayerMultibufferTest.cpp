#include "media/ZRL_VideoOnTexture_Multibuffer.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace playermbtest {

constexpr int64_t MS(int64_t V) { return V * ZRL_RefTimePerMS; }

// A playing 25 fps clip with 50 samples wanted: 2000 ms of list, 500 ms of
// look-around.
TZRL_MultibufferDecisionInput Playing() {
    TZRL_MultibufferDecisionInput in;
    in.D = MS(40);
    in.FrameTimeMS = 40;
    in.NumSamplesIst = in.NumSamplesSoll = 50;
    in.OffsetSoll = MS(500);
    in.A = 0;
    in.E = MS(60000);
    in.F = 0;
    in.N = 50;
    return in;
}

TEST(PlayerMultibuffer, SizesFollowTheLengthAndFrameRate) {
    struct Case {
        int64_t Length;
        double FrameMS;
        int64_t WantLength;
        int32_t WantSamples;
    } cases[] = {
        {MS(50), 40, MS(100), 4},      // too short: 100 ms, and never fewer than 4 samples
        {MS(2000), 40, MS(2000), 50},  // 25 fps
        {MS(2000), 2, MS(2000), 400},  // frames under 5 ms count as 5 ms
        {MS(2000), 0, MS(2000), 100},  // no frame rate: one sample per 20 ms
        {MS(4000), 5000, MS(4000), 4}, // a frame time over 1 s counts as 1 s
        {MS(7200000), 40, MS(3600000), 90000},  // at most the hour the clip editor offers
        {INT64_MAX, 2, MS(3600000), 720000},    // a stored length beyond any sample count
        {INT64_MAX, 0, MS(3600000), 180000},
    };
    for (const Case& c : cases) {
        const TZRL_MultibufferSizes s = ZRL_MultibufferSizes(c.Length, c.FrameMS);
        EXPECT_EQ(s.Length, c.WantLength) << c.Length;
        EXPECT_EQ(s.PositionOffset, c.WantLength / 4) << c.Length;
        EXPECT_EQ(s.NumSamplesSoll, c.WantSamples) << c.Length << " " << c.FrameMS;
    }
}

TEST(PlayerMultibuffer, AClipShorterThanTheListIsCompletelyBufferedAndNotSought) {
    TZRL_MultibufferDecisionInput in = Playing();
    in.E = MS(1000);
    in.Min = 0;
    in.Max = MS(960);
    in.N = 25;
    for (int64_t target : {int64_t(0), MS(500), MS(990), MS(3000)}) {
        in.TargetUnclamped = target;
        const TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
        EXPECT_FALSE(d.NeedSeek) << target;
        EXPECT_TRUE(d.Sleep100);
        EXPECT_EQ(d.Info, QStringList{QStringLiteral("[*completely buffered*]")});
        EXPECT_EQ(d.ClearAtNextSeeking, TZRL_ClearAtNextSeeking::Unchanged);
    }
    // A fill still under way completes first; it is finished once the filter
    // passed its end.
    in.Fill = {MS(900), MS(1000)};
    in.T = MS(1000);
    const TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
    EXPECT_EQ(d.Info, QStringList{QStringLiteral("[completing last area...]")});
    EXPECT_TRUE(d.Fill.IsFinished());
    EXPECT_FALSE(d.NeedSeek);
}

TEST(PlayerMultibuffer, PlayingBackwardsFillsChunksEndingWhereThePreviousBegan) {
    struct Case {
        int32_t Samples;  // list size: 2000 ms or 400 ms
        int64_t OffsetSoll, Target, WantChunk;
    } cases[] = {
        {50, MS(500), MS(5200), MS(500)}, // a quarter of the list
        {10, MS(100), MS(5100), MS(300)}, // never under 300 ms
    };
    for (const Case& c : cases) {
        TZRL_MultibufferDecisionInput in = Playing();
        in.NumSamplesIst = in.NumSamplesSoll = c.Samples;
        in.OffsetSoll = c.OffsetSoll;
        in.E = MS(10000);
        in.Forwards = false;
        in.Min = MS(5000);
        in.Max = MS(7000);
        in.Fill = {MS(5000), MS(6000)};
        in.T = MS(6000); // the filter reached the end of the chunk
        in.TargetUnclamped = c.Target;
        const TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
        EXPECT_TRUE(d.NeedSeek) << c.Samples;
        EXPECT_EQ(d.Fill.End, MS(5000)) << c.Samples;
        EXPECT_EQ(d.Fill.End - d.Fill.Start, c.WantChunk) << c.Samples;
        EXPECT_TRUE(d.CurrentFlagAbsolute);
    }
}

TEST(PlayerMultibuffer, TheLookAroundDecidesWhenAFinishedListIsCleared) {
    struct Case {
        int64_t Ahead;
        bool Seek;
        TZRL_ClearAtNextSeeking Clear;
    } cases[] = {
        {MS(6000), true, TZRL_ClearAtNextSeeking::Set},
        {MS(1000), false, TZRL_ClearAtNextSeeking::Unchanged},
    };
    for (const Case& c : cases) {
        TZRL_MultibufferDecisionInput in = Playing();
        in.Min = MS(10000);
        in.Max = MS(12000);
        in.Fill.MarkFinishedAt(in.Min);
        in.TargetUnclamped = in.Max + c.Ahead;
        const TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
        EXPECT_EQ(d.OffsetIst, MS(500));
        EXPECT_EQ(d.NeedSeek, c.Seek) << c.Ahead;
        EXPECT_EQ(d.ClearAtNextSeeking, c.Clear) << c.Ahead;
    }
}

TEST(PlayerMultibuffer, AStoppedPlayerSeeksWhenTheTargetMovedAndTheEndFollowsTheStream) {
    TZRL_MultibufferDecisionInput in = Playing();
    in.StatusClosedOrStopped = true;
    in.Fill = {MS(1000), MS(2000)};
    in.TargetUnclamped = MS(3000);
    in.PositionSoll_Last = MS(3000);
    TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
    EXPECT_FALSE(d.NeedSeek);
    EXPECT_FALSE(d.Fill.IsFilling());
    in.TargetUnclamped = MS(70000); // beyond the end: clamped
    d = ZRL_DecideMultibufferSeeking(in);
    EXPECT_TRUE(d.NeedSeek);
    EXPECT_TRUE(d.RememberLastRendered);
    EXPECT_EQ(d.PositionSoll, MS(60000));
    // While playing, the stream's end moves the range's end and the fill's.
    in.StatusClosedOrStopped = false;
    in.EOS = true;
    in.ET = MS(1500);
    in.Fill = {MS(1000), MS(2000)};
    d = ZRL_DecideMultibufferSeeking(in);
    EXPECT_EQ(d.E, MS(1500));
    EXPECT_EQ(d.Fill.End, MS(1500));
    EXPECT_LE(d.PositionSoll, MS(1500));
    // A filter that is not ready only lets a stopped player seek.
    in.FilterAllocatedAndReady = false;
    EXPECT_FALSE(ZRL_DecideMultibufferSeeking(in).NeedSeek);
}

TEST(PlayerMultibuffer, RestartAndReallyInBuffer) {
    TZRL_MultibufferFillRange fill{MS(100), MS(200)};
    EXPECT_FALSE(ZRL_MultibufferRestartAtBufferStart(fill, false, 0, MS(50), MS(1000), MS(2000)));
    EXPECT_FALSE(ZRL_MultibufferRestartAtBufferStart(fill, true, 0, MS(500), MS(1000), MS(2000)));
    EXPECT_EQ(fill.End, MS(200));
    EXPECT_TRUE(ZRL_MultibufferRestartAtBufferStart(fill, true, 0, MS(1500), MS(1000), MS(2000)));
    EXPECT_TRUE(fill.IsFinished());
    EXPECT_EQ(fill.End, MS(1000));

    struct Case {
        int64_t Position;
        TZRL_MultibufferFillRange Fill;
        int64_t T;
        bool In, Resync;
    } cases[] = {
        {MS(1500), {0, 0}, 0, true, false},
        {MS(980), {0, 0}, 0, true, false},           // within half a frame of the start
        {MS(950), {0, 0}, 0, false, true},           // settled but outside: decide again
        {MS(1500), {MS(1000), MS(3000)}, 0, false, false}, // the fill is still coming
        {MS(1500), {MS(1000), MS(3000)}, MS(3000), true, false},
    };
    for (const Case& c : cases) {
        bool resync = false;
        EXPECT_EQ(ZRL_MultibufferIsPositionReallyInBuffer(c.Position, c.Fill, c.T, false, MS(40), MS(1000), MS(2000),
                                                          resync),
                  c.In)
            << c.Position;
        EXPECT_EQ(resync, c.Resync) << c.Position;
    }
}

} // namespace playermbtest
