// The loop player's arithmetic over whole timelines on a live clock that
// the test sets: loop switching with crossfades, pauses, leaving the range,
// rate changes and many loops gone by in one pass.

#include "media/ZRL_VideoOnTexture_LoopTimeline.h"

#include <gtest/gtest.h>

using namespace marlith;

namespace looptimelinetest {

constexpr int64_t S(double Seconds) { return int64_t(Seconds * 10000000.0); }

class LoopTimeline : public ::testing::Test {
protected:
    void Setup(int64_t Loop, int64_t Crossfade, int32_t N, bool Triggered) {
        In.D.StartPos = 0;
        In.D.EndPos = S(1000);
        In.D.NumLoops = N;
        In.D.StartTriggeredByCommand = Triggered;
        In.Exists[0] = In.Exists[1] = true;
        In.PlayPosition = S(1);
        T.CalcLoopDuration(Loop, 0, 0, 0, Crossfade, N);
    }
    TZRL_LoopUpdateOutput At(double Seconds) {
        In.Now = S(Seconds);
        auto out = T.UpdatePass(In);
        for (int i = 0; i < 2; ++i)
            In.Blend[i] = out.F[i];
        return out;
    }
    TZRL_LoopPlayerTimeline T;
    TZRL_LoopUpdateInput In;
};

TEST_F(LoopTimeline, TheCrossfadeIsAtMostHalfTheLoopLessHalfASecond) {
    struct {
        int64_t Loop, Wanted;
        int32_t N;
        int64_t Crossfade;
    } cases[] = {{S(1.5), S(2), 3, S(0.25)}, {S(10), S(1), 2, S(1)}, {S(10), S(1), 0, 0}, {S(0.8), S(1), -1, 0}};
    for (auto c : cases) {
        T.CalcLoopDuration(c.Loop, 0, 0, 0, c.Wanted, c.N);
        EXPECT_EQ(T.S.Loop_CrossfadeTime, c.Crossfade) << c.Loop;
    }
    // Play-from beyond the stream: one unit remains.
    T.CalcLoopDuration(S(10), S(20), 0, 0, 0, 1);
    EXPECT_EQ(T.S.Loop_Duration, 1);
}

TEST_F(LoopTimeline, TwoLoopsSwitchPlayersAtTheCrossfadeAndEndArmed) {
    Setup(S(10), S(1), 2, false);
    At(0); // first pass in range: armed and running at once
    EXPECT_TRUE(T.S.IsPlaying);
    auto o = At(5);
    EXPECT_EQ(T.S.ActivePlayerIndex, 0);
    EXPECT_EQ(o.P[0], S(5));
    EXPECT_FLOAT_EQ(o.F[0], 1.0f);
    EXPECT_FLOAT_EQ(o.F[1], 0.0f);
    o = At(9.5);
    EXPECT_EQ(T.S.ActivePlayerIndex, 1);
    EXPECT_EQ(o.P[1], S(0.5));
    EXPECT_NEAR(o.F[1], 0.5, 1e-6);
    EXPECT_NEAR(o.F[0], 0.5, 1e-6);
    o = At(12);
    EXPECT_EQ(o.P[1], S(3));
    EXPECT_FLOAT_EQ(o.F[1], 1.0f);
    EXPECT_FLOAT_EQ(o.F[0], 0.0f);
    o = At(18.25);
    EXPECT_EQ(T.S.ActivePlayerIndex, 0);
    EXPECT_EQ(o.P[0], S(0.25));
    EXPECT_EQ(T.S.CachedTotalPlayingTime, S(28));
    o = At(27.5);
    EXPECT_EQ(T.S.ActivePlayerIndex, 0) << "no switch after the last loop";
    EXPECT_TRUE(T.S.IsPlaying);
    o = At(28);
    EXPECT_FALSE(T.S.IsPlaying);
    EXPECT_TRUE(T.S.TriggerReadyToTrigger);
    EXPECT_EQ(o.P[0], S(10));
}

TEST_F(LoopTimeline, APauseFadesFreezesAndResumesWhereItStopped) {
    Setup(S(100), 0, -1, true);
    At(0);
    EXPECT_FALSE(T.S.IsPlaying);
    TZRL_LoopPlayerTimeline::TTriggerEffects e;
    In.Now = S(1);
    ASSERT_TRUE(T.TriggerStart(In, S(1), 0, false, false, e));
    At(4);
    ASSERT_TRUE(T.TriggerPause(S(4), 2000, e));
    EXPECT_FALSE(T.TriggerPause(S(4.5), 2000, e)) << "a second pause";
    auto o = At(5);
    EXPECT_NEAR(o.F[0], 0.5, 1e-6);
    EXPECT_FALSE(T.TriggerStart(In, S(5.5), 0, false, false, e)) << "during the pause fade";
    o = At(6);
    o = At(8);
    EXPECT_TRUE(T.S.TriggeredPAUSEMode);
    EXPECT_EQ(T.S.CachedPlayPosition[0], S(5)) << "frozen at the end of the fade";
    ASSERT_TRUE(T.TriggerStart(In, S(11), 0, false, false, e)); // t + 5 s after the pause point at 6 s
    o = At(11);
    EXPECT_FALSE(T.S.TriggeredPAUSEMode);
    EXPECT_EQ(o.P[0], S(5));
    o = At(12);
    EXPECT_EQ(o.P[0], S(6));
    EXPECT_FLOAT_EQ(o.F[0], 1.0f);
}

TEST_F(LoopTimeline, LeavingTheRangeResetsTheRun) {
    Setup(S(10), S(1), -1, false);
    At(0);
    At(12);
    EXPECT_GT(T.S.Loop_NumLoopsDone, 0);
    In.PlayPosition = S(2000);
    auto o = At(13);
    EXPECT_FALSE(T.S.IsPlaying);
    EXPECT_EQ(T.S.Loop_NumLoopsDone, 0);
    EXPECT_EQ(T.S.TriggerStartPosition, 0);
    EXPECT_EQ(o.P[0], 0);
    EXPECT_EQ(o.P[1], 0);
    EXPECT_EQ(T.S.CachedPlayPosition[0], 0);
    EXPECT_EQ(T.S.CachedPlayPosition[1], 0);
}

TEST_F(LoopTimeline, ARateChangeKeepsThePositionContinuous) {
    Setup(S(100), 0, -1, false);
    In.D.LiveStreamDelayTime = S(0.5);
    At(0);
    const int64_t before = At(10).P[0];
    T.SetPlaybackRate(2.0, S(10));
    EXPECT_EQ(At(10).P[0], before);
    EXPECT_EQ(At(11).P[0], before + S(2));
}

// Many loops gone by in one pass are counted in one go: the players' state
// after one late pass is the one that passes of at most one loop each reach,
// for an endless run, one that ends on the way and one running backwards.
// A run that ended on the way has its players' last positions from the pass
// it ended in.
TEST_F(LoopTimeline, ManyLoopsInOnePassReachWhatLoopByLoopReaches) {
    struct {
        const char* Name;
        int32_t N;
        double Rate;
        bool Running;
    } const cases[] = {{"endless", -1, 1.0, true}, {"fifty loops", 50, 1.0, false}, {"backwards", -1, -1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        T = TZRL_LoopPlayerTimeline();
        Setup(S(10), S(1), c.N, false);
        In.Now = 0;
        T.UpdatePass(In);
        T.SetPlaybackRate(c.Rate, 0);
        TZRL_LoopPlayerTimeline stepped = T;
        for (int64_t now = S(0.5); now < S(1000.3); now += S(0.5)) {
            In.Now = now;
            stepped.UpdatePass(In);
        }
        In.Now = S(1000.3);
        const TZRL_LoopUpdateOutput late = T.UpdatePass(In);
        const TZRL_LoopUpdateOutput reached = stepped.UpdatePass(In);
        EXPECT_EQ(T.S.Loop_NumLoopsDone, stepped.S.Loop_NumLoopsDone);
        EXPECT_EQ(T.S.ActivePlayerIndex, stepped.S.ActivePlayerIndex);
        EXPECT_EQ(T.S.IsPlaying, c.Running);
        EXPECT_EQ(stepped.S.IsPlaying, c.Running);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(T.S.PlayPositionBaseTime[i], stepped.S.PlayPositionBaseTime[i]) << i;
            if (c.Running) {
                EXPECT_EQ(late.P[i], reached.P[i]) << i;
            }
        }
        EXPECT_GT(T.S.Loop_NumLoopsDone, 40);
    }
}

// A loop of one unit (a play-from beyond the stream) an hour into its run:
// the pass ends, at the loop's start, on the player it began with.
TEST_F(LoopTimeline, ALoopOfOneUnitAnHourOnEndsItsPass) {
    Setup(S(10), 0, -1, false);
    T.CalcLoopDuration(S(10), S(20), 0, 0, 0, -1);
    ASSERT_EQ(T.S.Loop_Duration, 1);
    At(0);
    const TZRL_LoopUpdateOutput o = At(3600);
    EXPECT_EQ(T.S.ActivePlayerIndex, 0);
    EXPECT_EQ(o.P[0], 0);
    EXPECT_GT(T.S.Loop_NumLoopsDone, 0);
}

TEST_F(LoopTimeline, HalvesRoundToEven) {
    EXPECT_EQ(ZRL_RoundHalfEven(2.5), 2);
    EXPECT_EQ(ZRL_RoundHalfEven(3.5), 4);
    EXPECT_EQ(ZRL_RoundHalfEven(-2.5), -2);
}

} // namespace looptimelinetest
