#include "media/ZRL_VideoOnTexture_Positions.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace playerpostest {

constexpr int64_t MS(int64_t V) { return V * ZRL_RefTimePerMS; }

TEST(PlayerPositions, TheStreamPositionFollowsTheCommandsValues) {
    struct Case {
        int64_t R;
        TZRL_PlayerTimelineValues V;
        int64_t Want;
    } cases[] = {
        {MS(10000), {0, 0, MS(5000), 2.0, false}, MS(25000)},
        {MS(10000), {MS(4000), MS(1000), 0, 1.0, false}, MS(5000)},
        {MS(10000), {MS(4000), MS(1000), MS(500), 0.5, false}, MS(3000)},
        {MS(10000), {MS(4000), MS(1000), MS(500), 2.0, true}, MS(5500)}, // the live clock ignores the rate
        {MS(1000), {MS(4000), 0, 0, 1.0, false}, MS(-3000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRL_StreamPositionOfPlayPosition(c.R, c.V), c.Want) << c.R << " " << c.V.PlaybackRate;

    struct Clamp {
        int64_t R, A, E, EOSLast, Duration, Want;
    } clamps[] = {
        {MS(25000), MS(5000), MS(20000), 0, 0, MS(20000)},
        {MS(1000), MS(5000), MS(20000), 0, 0, MS(5000)},
        {MS(25000), 0, 0, MS(12000), MS(15000), MS(12000)}, // the stream ended before its duration
        {MS(25000), 0, 0, 0, MS(15000), MS(15000)},
        {MS(25000), 0, 0, 0, 0, MS(25000)},
    };
    for (const Clamp& c : clamps)
        EXPECT_EQ(ZRL_ClampStreamPosition(c.R, c.A, c.E, c.EOSLast, c.Duration), c.Want) << c.R;
}

TEST(PlayerPositions, TheStreamTurnsOnlyAfterTheTimelineWentBackFor100MS) {
    // Rows: stream position, program ms; then the wanted directions.
    struct Step {
        int64_t R, Now;
        bool Playing, Streaming, Turned;
    };
    const Step multibuffered[] = {
        {MS(1000), 0, true, true, false},
        {MS(900), 10, false, true, false},  // back for a moment
        {MS(950), 60, true, true, false},   // forwards again before 100 ms
        {MS(800), 120, false, true, false}, // back again: 100 ms count from the last forward pass
        {MS(700), 159, false, true, false},
        {MS(600), 160, false, false, true}, // the stream turns
        {MS(500), 240, false, false, false},
    };
    TZRL_PlayerDirection dir;
    for (const Step& s : multibuffered) {
        EXPECT_EQ(dir.Update(s.R, s.Now, true), s.Turned) << s.Now;
        EXPECT_EQ(dir.PlayingVorwards, s.Playing) << s.Now;
        EXPECT_EQ(dir.StreamingVorwards, s.Streaming) << s.Now;
    }
    // Without the multibuffer the stream always goes forwards.
    TZRL_PlayerDirection plain;
    plain.Update(MS(1000), 0, false);
    plain.Update(MS(500), 500, false);
    EXPECT_FALSE(plain.PlayingVorwards);
    EXPECT_TRUE(plain.StreamingVorwards);
}

TEST(PlayerPositions, TheCacheMeasuresTheStreamsSpeed) {
    TZRL_StreamPositionCache cache;
    cache.Update(MS(1000), 2, 3, 1000);
    cache.Update(MS(1100), 2, 3, 1100);
    EXPECT_DOUBLE_EQ(cache.Speed, 1.0);
    EXPECT_EQ(cache.Position_Last, MS(1000));
    cache.Update(MS(1100), 2, 3, 1200); // standing
    EXPECT_DOUBLE_EQ(cache.Speed, 0.0);
    cache.Update(MS(1300), 2, 3, 1200); // 100 ms since the last change
    EXPECT_DOUBLE_EQ(cache.Speed, 2.0);
    cache.Update(MS(1400), 2, 3, 1200); // within the same ms
    EXPECT_DOUBLE_EQ(cache.Speed, 0.0);
}

TEST(PlayerPositions, SeekTargetsStepBackWhenRepeated) {
    TZRL_RepeatedSeekDetector det;
    TZRL_SeekTargetInput in;
    in.UseMultibufferEngine = true;
    in.D = MS(40);
    in.F = 0;
    in.Target = MS(5000);
    // Three seeks to one target within 100 ms: two frames back, then one and
    // two more.
    struct Step {
        int64_t Now, Want;
        const char* Info;
    } steps[] = {
        {1000, MS(4920), "[to pos-offset]"},
        {1050, MS(4880), "[to pos-offset[x1]]"},
        {1090, MS(4840), "[to pos-offset[x2]]"},
    };
    for (const Step& s : steps) {
        in.NowMS = s.Now;
        const TZRL_SeekTargetResult r = ZRL_AdjustSeekTarget(in, det);
        EXPECT_EQ(r.Target, s.Want) << s.Now;
        EXPECT_EQ(r.Info, QStringList{QLatin1String(s.Info)});
        EXPECT_TRUE(r.SetClearAtNextSeeking);
    }
    // The first seek, before the filter saw any frame, goes to 0.
    in.F = -1;
    EXPECT_EQ(ZRL_AdjustSeekTarget(in, det).Target, 0);
    in.F = 0;
    // A buffered list is continued at its end; a pending backwards fill is
    // sought at its start, or its start moves to a target just before it.
    in.N = 10;
    in.Max = MS(6000);
    TZRL_SeekTargetResult r = ZRL_AdjustSeekTarget(in, det);
    EXPECT_EQ(r.Target, MS(6000));
    EXPECT_EQ(r.Info, QStringList{QStringLiteral("[to MB-end]")});
    in.Fill = {MS(5500), MS(6000)};
    in.LengthSoll = MS(2000);
    r = ZRL_AdjustSeekTarget(in, det);
    EXPECT_EQ(r.Target, MS(5000));
    EXPECT_EQ(r.Fill.Start, MS(5000));
    EXPECT_EQ(r.Info, QStringList{QStringLiteral("[decreased backwards-startpos]")});
    in.Target = MS(9000);
    r = ZRL_AdjustSeekTarget(in, det);
    EXPECT_EQ(r.Target, MS(5500));
    EXPECT_EQ(r.Info, QStringList{QStringLiteral("[to backwards-startpos]")});
    // Without the multibuffer: half a frame earlier, never below 0.
    in.UseMultibufferEngine = false;
    in.Target = MS(10);
    EXPECT_EQ(ZRL_AdjustSeekTarget(in, det).Target, 0);
    in.Target = MS(1000);
    EXPECT_EQ(ZRL_AdjustSeekTarget(in, det).Target, MS(980));
}

} // namespace playerpostest
