// The video render filter's frame timing on a step clock: how long the
// decoder's thread is held for a frame, when the stream counts as in sync,
// the frame durations it measures and the frames it counts as dropped.

#include "VideoRenderFakes.h"

#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gl/FakeRenderDevice.h"

#include <future>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace frametimingtest {

constexpr int64_t MS(int64_t V) { return V * 10000; }

using TWait = gst::IVideoSinkClient::TWaitResult;

struct TTiming {
    TStepClock Clock;
    TFakeVideoDevice Device;
    TFakeTimedPlayer Player{Clock};
    TZRL_VideoRenderFilter Filter{&Device, &Clock};

    TTiming() {
        Filter.SetPlayer(&Player);
        Filter.SetIgnoreFramesMode(false);
        Filter.SinkRunning(true);
    }
    ~TTiming() { Filter.SetPlayer(nullptr); }
    void Frame(int64_t StreamTime) { ASSERT_TRUE(Filter.SinkHeldFrame(std::make_shared<TFakeHeldFrame>(StreamTime))); }
};

TEST(FrameTiming, TheDecoderIsHeldUntilThePositionReachesTheFrame) {
    struct Case {
        const char* Name;
        int64_t Start, Position;
        bool FollowsClock, Live;
        bool InSyncAfter;   // the in-sync state the wait leaves (set before it)
        int64_t MinWaitedMS; // clock time the wait took at least
    } cases[] = {
        // Late by more than 50 ms: released at once and out of sync.
        {"60 ms late", MS(100), MS(160), false, false, false, 0},
        // Late by less: released at once, the in-sync state is the finish's.
        {"40 ms late", MS(100), MS(140), false, false, true, 0},
        // Ahead: held in passes of at most a second until due, in sync.
        {"2 s ahead", MS(2000), 0, true, false, true, 2000},
        // A live source is never held.
        {"live", MS(5000), 0, false, true, true, 0},
    };
    for (const Case& c : cases) {
        TTiming t;
        t.Player.Position = c.Position;
        t.Player.FollowsClock = c.FollowsClock;
        t.Player.Clockless = c.Live;
        t.Frame(c.Start);
        t.Filter.ResetIsInSync(false);
        EXPECT_EQ(t.Filter.SinkWaitForRenderTime(), TWait::Done) << c.Name;
        EXPECT_EQ(t.Filter.IsInSyncEventSet(0), c.InSyncAfter) << c.Name;
        EXPECT_GE(t.Clock.Now.load(), c.MinWaitedMS) << c.Name;
        EXPECT_LE(t.Clock.Now.load(), c.MinWaitedMS + 50) << c.Name;
        for (int64_t w : t.Clock.Waits())
            EXPECT_LE(w, 1000) << c.Name;
        EXPECT_EQ(t.Player.Uploads.load(), 1) << c.Name;
    }
}

TEST(FrameTiming, AWaitEndsWhenTheSinkIsFlushedOrPaused) {
    for (const bool flush : {true, false}) {
        TTiming t;
        t.Frame(MS(100000));
        auto waiting = std::async(std::launch::async, [&] { return t.Filter.SinkWaitForRenderTime(); });
        ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        if (flush) {
            // A flush releases and re-arms at once; the wait still ends.
            t.Filter.SinkUnlock();
            t.Filter.SinkUnlockStop();
        } else {
            t.Filter.SinkRunning(false);
        }
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), flush ? TWait::Unlocked : TWait::Paused);
    }
}

TEST(FrameTiming, WaitingForTheDecoderToLeaveItsFrameIsBounded) {
    TTiming t;
    t.Frame(MS(100000));
    auto waiting = std::async(std::launch::async, [&] { return t.Filter.SinkWaitForRenderTime(); });
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    const int64_t begin = t.Clock.Now;
    t.Filter.WaitForReceiveToComplete();
    EXPECT_GT(t.Clock.Now.load() - begin, 5000);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    t.Filter.SinkUnlock();
    EXPECT_EQ(waiting.get(), TWait::Unlocked);
}

TEST(FrameTiming, FrameDurationsStayWithinTheirBounds) {
    struct Case {
        const char* Name;
        bool Live;
        float PlayerFrameMS;
        int64_t Delta;
        int64_t Expected;
    } cases[] = {
        {"clocked, 1 ms apart", false, 0, MS(1), MS(10)},
        {"clocked, 40 ms apart", false, 0, MS(40), MS(40)},
        {"clocked, 20 s apart", false, 0, MS(20000), MS(10000)},
        {"live, 500 ms frames", true, 500, 0, MS(100)},
        {"live, 5 ms frames", true, 5, 0, MS(10)},
    };
    for (const Case& c : cases) {
        TTiming t;
        t.Player.Clockless = c.Live;
        t.Player.Position = MS(100000000);
        if (c.PlayerFrameMS > 0)
            t.Filter.SetFrameTimeDeltaFromPlayerMS(c.PlayerFrameMS);
        t.Frame(MS(1000));
        t.Frame(MS(1000) + c.Delta);
        EXPECT_EQ(t.Filter.FrameTimeDeltaSoll(), c.Expected) << c.Name;
    }
}

TEST(FrameTiming, AFrameAnnouncedBeforeThePreviousWasDrawnCountsAsDropped) {
    TTiming t;
    t.Player.Position = MS(100000);
    t.Filter.SetSampleRendered(); // the render thread drew what came before
    t.Frame(MS(40));
    EXPECT_TRUE(t.Filter.SampleReadyToRender());
    EXPECT_EQ(t.Filter.DroppedFrames(), 0);
    t.Frame(MS(80));
    EXPECT_EQ(t.Filter.DroppedFrames(), 1);
    t.Filter.SetSampleRendered();
    t.Frame(MS(120));
    EXPECT_EQ(t.Filter.DroppedFrames(), 1);
    EXPECT_EQ(t.Filter.ActualFrameNr(), 3u);
}

TEST(FrameTiming, InSyncFollowsTheEventWithAStallFallback) {
    TTiming t;
    t.Player.Position = MS(1000);
    t.Frame(MS(40));
    // Ignored frames are never in sync.
    t.Filter.SetIgnoreFramesMode(true);
    t.Filter.ResetIsInSync(false);
    EXPECT_FALSE(t.Filter.GetIsInSync());
    t.Filter.SetIgnoreFramesMode(false);
    EXPECT_TRUE(t.Filter.GetIsInSync());
    // Out of sync, and the frame on screen does not change: after 30 s of
    // that the stream counts as in sync rather than being waited for.
    EXPECT_EQ(t.Filter.SinkWaitForRenderTime(), TWait::Done); // far too late
    EXPECT_FALSE(t.Filter.GetIsInSync());
    t.Clock.Now += 29000;
    EXPECT_FALSE(t.Filter.GetIsInSync());
    t.Clock.Now += 2000;
    EXPECT_TRUE(t.Filter.GetIsInSync());
}

class TFakeOutputHost final : public IZRL_VideoTextureOutputHost {
public:
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::shared_ptr<gl::TRenderDevice> OutputDevice() override { return Device; }
};

// The timing with a texture output on a fake device: the filter draws.
struct TDrawing : TTiming {
    TFakeOutputHost Host;
    TZRL_VideoTextureOutput Output{&Host};
    TDrawing() {
        Player.Output = &Output;
        Filter.SinkStart();
    }
    ~TDrawing() { Player.Output = nullptr; }
};

TEST(FrameTiming, AFrameDrawnLateIsDelayedAndFarTooLateBehind) {
    struct Case {
        const char* Name;
        int64_t LateMS;
        bool Delayed, Behind;
        const char* Tail;
    } cases[] = {
        {"on time", 0, false, false, " Delay: 0ms"},
        {"600 ms late", 600, true, false, " Delay: 600ms Delayed!"},
        {"2.5 s late", 2500, true, true, " Delay: 2500ms Behind! Delayed!"},
    };
    for (const Case& c : cases) {
        TDrawing t;
        // Frames of 40 ms; the second is drawn LateMS after its start.
        t.Player.Position = MS(100000);
        t.Filter.SetSampleRendered();
        t.Frame(MS(960));
        t.Frame(MS(1000));
        t.Player.Position = MS(1000 + c.LateMS);
        int32_t wait = 0;
        t.Filter.RenderNewFrame(wait, false, 1.0f);
        EXPECT_TRUE(t.Filter.RenderedNewFrame()) << c.Name;
        t.Filter.RenderNewFrameFinish();
        EXPECT_EQ(t.Filter.Delayed(), c.Delayed) << c.Name;
        EXPECT_EQ(t.Filter.Behind(), c.Behind) << c.Name;
        EXPECT_EQ(t.Filter.IsInSyncEventSet(0), !c.Delayed) << c.Name;
        EXPECT_TRUE(t.Filter.StatisticsText().endsWith(QLatin1String(c.Tail))) << t.Filter.StatisticsText().toStdString();
        EXPECT_TRUE(t.Filter.StatisticsText().startsWith(QStringLiteral("#2 (1)  Size: ["))) << c.Name;
        EXPECT_TRUE(t.Filter.NextFrameDistanceInfoStr().isEmpty()) << c.Name;
    }
}

// Direct mode draws into the destinations when a frame arrived or a full
// repaint is asked for; the frame loop's other frames leave them as they
// are, also while the position moves on.
TEST(FrameTiming, DirectModeDrawsOnlyWhenAFrameArrived) {
    TDrawing t;
    t.Player.Position = MS(1000);
    const auto drawn = [&](bool FullRepaint) {
        int32_t wait = 0;
        t.Filter.RenderNewFrame(wait, FullRepaint, 1.0f);
        t.Filter.RenderNewFrameFinish();
        return t.Filter.RenderedNewFrame();
    };
    t.Frame(MS(1000));
    EXPECT_TRUE(drawn(false));
    for (int i = 1; i <= 3; ++i) {
        t.Player.Position = MS(1000 + 10 * i);
        EXPECT_FALSE(drawn(false)) << "frame-loop frame " << i;
    }
    EXPECT_TRUE(drawn(true));
    EXPECT_FALSE(drawn(false));
    t.Frame(MS(1040));
    t.Player.Position = MS(1040);
    EXPECT_TRUE(drawn(false));
    EXPECT_FALSE(drawn(false));
    // The sink hands the next frame over while the render side takes one:
    // that frame is drawn by the next call.
    t.Player.AfterTake = [&] { t.Frame(MS(1120)); };
    t.Frame(MS(1080));
    EXPECT_TRUE(drawn(false));
    EXPECT_TRUE(t.Player.HasBackBufferPendingUpload());
    EXPECT_TRUE(drawn(false)) << "the frame handed over meanwhile";
    EXPECT_FALSE(t.Player.HasBackBufferPendingUpload());
    EXPECT_FALSE(drawn(false));
    // A frame that comes while the device cannot draw, or while the filter
    // ignores frames (not announced), is drawn once it can be.
    t.Player.AfterTake = nullptr;
    t.Device.FReady = false;
    t.Frame(MS(1160));
    drawn(false);
    EXPECT_TRUE(t.Player.HasBackBufferPendingUpload());
    t.Device.FReady = true;
    EXPECT_TRUE(drawn(false)) << "the frame that came while the device was busy";
    EXPECT_FALSE(t.Player.HasBackBufferPendingUpload());
    t.Filter.SetIgnoreFramesMode(true);
    t.Frame(MS(1200));
    EXPECT_TRUE(drawn(false)) << "the frame stored while frames are ignored";
    EXPECT_FALSE(t.Player.HasBackBufferPendingUpload());
    EXPECT_FALSE(drawn(false));
}

} // namespace frametimingtest
