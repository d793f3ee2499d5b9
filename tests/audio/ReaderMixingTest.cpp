// A reader's part of a mixing pass on synthetic buffers: the source span a
// timeline span needs, the decoder's read-on or seek, and the frames mixed
// into the mixer's buffer.

#include "audio/WaveCommands.h"
#include "audio/WavePeakDataSet.h"
#include "audio/ZRL_AudioStreamReader_Mixing.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace readermixing_test {

// Positions count 10,000,000 units to the second. At the 1000 frames/s of the synthetic sources
// one frame is 10,000 units, or 1 ms, so milliseconds and frame numbers can be read as the same
// figure.
constexpr int64_t Second = 10000000;

// A negative Rate needs a Duration, because playing backwards mirrors positions about the end of
// the source. With the default of 0 a negative rate is not played backwards.
TAudioMixClip ClipAt(int64_t Start, int64_t End, double Rate = 1.0, int64_t Duration = 0) {
    TAudioMixClip c;
    c.StartPos = Start;
    c.EndPos = End;
    c.PlaybackRate = Rate;
    c.StreamDuration = Duration;
    return c;
}

TEST(ReaderMixingPlan, RatesAreClampedToWhatAReaderPlays) {
    struct {
        double Rate;
        int64_t Duration;
        double Expected;
    } cases[] = {
        {500.0, 0, 100.0},
        {0.0, 0, 0.001},
        {0.5, 0, 0.5},
        {-1.0, 0, 1.0},
        {-2.0, Second, -2.0},
        {-500.0, Second, -100.0},
        {-0.0001, Second, -0.001},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AudioMixing_ClampRate(c.Rate, c.Duration), c.Expected)
            << c.Rate << " " << c.Duration;
}

// Mix positions count from the start of the request, source positions from the start of the
// source. For the half-rate row, 12 s to 14 s lies 2 s to 4 s into the clip, which at 0.5 is 1 s
// to 2 s of source. Backwards at rate -1, the first second of a 10 s source is read from 9 s to 10
// s.
TEST(ReaderMixingPlan, TheTimelineSpanBecomesTheClipsSourceSpan) {
    struct {
        const char* Name;
        TAudioMixClip Clip;
        int64_t From, To;
        bool Result;
        int64_t MixStart, MixEnd, SourceStart, SourceEnd;
    } cases[] = {
        // 2 s before the clip: the mixer buffer fills from 2 s on.
        {"starts before", ClipAt(10 * Second, 20 * Second), 8 * Second, 12 * Second, true, 2 * Second,
         4 * Second, 0, 2 * Second},
        {"inside at half rate", ClipAt(10 * Second, 20 * Second, 0.5), 12 * Second, 14 * Second, true, 0,
         2 * Second, Second, 2 * Second},
        // The clip's end cuts the span.
        {"over the end", ClipAt(0, 10 * Second), 9 * Second, 11 * Second, true, 0, Second, 9 * Second,
         10 * Second},
        // Backwards the span is mirrored in the clip's source.
        {"backwards", ClipAt(0, 10 * Second, -1.0, 10 * Second), 0, Second, true, 0, Second, 9 * Second,
         10 * Second},
        {"after", ClipAt(0, 10 * Second), 10 * Second, 11 * Second, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TAudioMixSpan span;
        TAudioReaderBufferState state;
        state.GraphRunning = true;
        const TAudioRequestPlan plan = AudioMixing_PlanRequest(c.Clip, state, c.From, c.To, span);
        // The clip's end is exclusive: a request that begins exactly at 10 s gets no result. The
        // span is then not compared, so the zeros in that row say nothing about its content.
        EXPECT_EQ(plan.Result, c.Result) << c.Name;
        if (!c.Result)
            continue;
        EXPECT_EQ(span.MixingBufferStartPos, c.MixStart) << c.Name;
        EXPECT_EQ(span.MixingBufferEndPos, c.MixEnd) << c.Name;
        EXPECT_EQ(span.SourceStartPos, c.SourceStart) << c.Name;
        EXPECT_EQ(span.SourceEndPos, c.SourceEnd) << c.Name;
    }
}

TEST(ReaderMixingPlan, PlayFromAndPlayToLimitTheSource) {
    TAudioMixClip clip = ClipAt(0, 10 * Second);
    clip.PlayFromPos = 3 * Second;
    clip.PlayToPos = 5 * Second;
    clip.StartOffsetTime = Second;
    TAudioMixSpan span;
    TAudioReaderBufferState state;
    state.GraphRunning = true;
    // Audio starts 1 s into the clip, from 3 s of the source; 5 s ends it.
    ASSERT_TRUE(AudioMixing_PlanRequest(clip, state, 0, 4 * Second, span).Result);
    // The mix part begins after the 1 s offset. The source from 3 s to 5 s lasts 2 s at rate 1, so
    // the mix part ends at 3 s although the request runs to 4 s.
    EXPECT_EQ(span.MixingBufferStartPos, Second);
    EXPECT_EQ(span.SourceStartPos, 3 * Second);
    EXPECT_EQ(span.SourceEndPos, 5 * Second);
    EXPECT_EQ(span.MixingBufferEndPos, 3 * Second);
    // The clip itself runs to 10 s, but its sound was used up at 3 s, so this later request has
    // nothing to mix.
    EXPECT_FALSE(AudioMixing_PlanRequest(clip, state, 4 * Second, 5 * Second, span).Result);
}

TEST(ReaderMixingPlan, TheDecoderReadsOnWithinTenSecondsAndSeeksBeyond) {
    const TAudioMixClip clip = ClipAt(0, 100 * Second);
    // The decoder has rendered up to 5 s. A request at 1 s is held already; one at 12 s lies 7 s
    // ahead and is reached by decoding on; one at 16 s lies 11 s ahead, past the ten seconds, and
    // seeks.
    TAudioReaderBufferState held;
    held.GraphRunning = true;
    held.BufferBytes = 4000;
    held.BufferStart = 0;
    held.BufferEnd = 5 * Second;
    held.LastRendered = 5 * Second;
    struct {
        int64_t From;
        bool Covers, Seek;
    } cases[] = {{Second, true, false}, {12 * Second, false, false}, {16 * Second, false, true}};
    for (const auto& c : cases) {
        TAudioMixSpan span;
        const TAudioRequestPlan plan = AudioMixing_PlanRequest(clip, held, c.From, c.From + Second / 2, span);
        EXPECT_TRUE(plan.Result);
        EXPECT_EQ(plan.Covers, c.Covers) << c.From;
        EXPECT_EQ(plan.Seek, c.Seek) << c.From;
    }
    // The interpolation reads past the span's end: a buffer that ends
    // exactly there does not hold all the span needs.
    {
        TAudioMixSpan span;
        const TAudioRequestPlan exact =
            AudioMixing_PlanRequest(clip, held, 4 * Second, 5 * Second, span, AudioMixReadMargin);
        EXPECT_FALSE(exact.Covers);
        EXPECT_EQ(span.ReadEndPos, 5 * Second + AudioMixReadMargin);
    }
    // A stopped decoder always seeks.
    TAudioReaderBufferState stopped = held;
    // The running decoder read on to this same position of 12 s above, so the seek comes from
    // GraphRunning alone.
    stopped.GraphRunning = false;
    TAudioMixSpan span;
    EXPECT_TRUE(AudioMixing_PlanRequest(clip, stopped, 12 * Second, 13 * Second, span).Seek);
}

TEST(ReaderMixingPlan, ARequestBeforeTheClipSendsTheReaderToItsFirstSample) {
    TAudioMixClip clip = ClipAt(10 * Second, 20 * Second);
    clip.PlayFromPos = 2 * Second;
    TAudioReaderBufferState elsewhere;
    elsewhere.GraphRunning = true;
    elsewhere.BufferBytes = 4000;
    elsewhere.BufferStart = 6 * Second;
    elsewhere.BufferEnd = 8 * Second;
    elsewhere.LastRendered = 8 * Second;
    elsewhere.LastSetPosition = 6 * Second;
    TAudioMixSpan span;
    TAudioRequestPlan plan = AudioMixing_PlanRequest(clip, elsewhere, 0, Second, span);
    EXPECT_FALSE(plan.Result);
    EXPECT_TRUE(plan.SentAhead);
    EXPECT_TRUE(plan.Seek);
    // Nothing is mixed, yet the span still carries the target of the seek: start and end are both
    // the clip's first sample at 2 s. A caller therefore has to look at Seek even when Result is
    // false.
    EXPECT_EQ(span.SourceStartPos, 2 * Second);
    EXPECT_EQ(span.SourceEndPos, 2 * Second);
    // Already there: nothing to do.
    TAudioReaderBufferState there = elsewhere;
    // Only LastSetPosition changes, while the buffer still shows 6 s to 8 s. The plan goes by
    // where the reader was last sent, which keeps the requests before the clip from repeating the
    // same seek.
    there.LastSetPosition = 2 * Second;
    plan = AudioMixing_PlanRequest(clip, there, 0, Second, span);
    EXPECT_FALSE(plan.SentAhead);
    EXPECT_FALSE(plan.Seek);
}

TEST(ReaderMixingPlan, ADecodedLeadCoversTheOutputsRingAndABlock) {
    TAudioMixSpan block; // 50 ms at rate 1
    block.SourceEndPos = Second / 20;
    TAudioMixSpan fast = block;
    // SourceEndPos stays at 50 ms, so the lead doubles from 2.5 s to 5 s through the rate alone.
    // Rate and RateAbs are separate fields and have to be set together.
    fast.Rate = fast.RateAbs = 2.0;
    TAudioMixSpan offline; // a whole second asked at once
    offline.SourceEndPos = Second;
    // The lead has a floor, AudioMixReadAhead, which the short ring does not exceed, and a
    // ceiling, AudioMixMaxLead, which 10 buffers of 10,000 ms would pass. Between them it follows
    // the output's ring and the rate. With no output lead at all, as for a span of one second
    // mixed offline, it is twice the span.
    struct {
        const char* Name;
        TAudioMixSpan Span;
        int64_t OutputLead, Lead;
    } cases[] = {
        {"a short ring: the read-ahead", block, AudioMixing_OutputLead(50, 4), AudioMixReadAhead},
        {"a long ring and a block", block, AudioMixing_OutputLead(500, 4), 25 * Second / 10},
        {"at twice the rate, twice the source", fast, AudioMixing_OutputLead(500, 4), 5 * Second},
        {"a huge ring is held to the most", block, AudioMixing_OutputLead(10000, 10), AudioMixMaxLead},
        {"long spans: two of them", offline, 0, 2 * Second},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioMixing_DecodeLead(c.Span, c.OutputLead), c.Lead) << c.Name;
}

TEST(ReaderMixingPlan, AClipBeginningSoonIsDecodedFromItsFirstSample) {
    TAudioMixClip clip = ClipAt(10 * Second, 20 * Second);
    clip.PlayFromPos = 2 * Second;
    const int64_t shortRing = AudioMixing_OutputLead(50, 4); // lead 0.5 s
    const int64_t longRing = AudioMixing_OutputLead(500, 4); // lead 2.5 s
    TAudioReaderBufferState loaded; // prerolled, never run
    TAudioReaderBufferState there;  // decoding from the first sample
    there.GraphRunning = true;
    there.BufferBytes = 4000;
    there.BufferStart = 2 * Second;
    there.BufferEnd = 23 * Second / 10;
    there.LastRendered = 23 * Second / 10;
    // The buffer is empty, so only LastRendered and LastSetPosition, both at the first sample,
    // tell that the seek was done. Going by the buffer alone would seek again while its data is
    // still on the way.
    TAudioReaderBufferState landed = there; // the seek done, its data under way
    landed.BufferBytes = 0;
    landed.BufferStart = landed.BufferEnd = 0;
    landed.LastRendered = 2 * Second;
    landed.LastSetPosition = 2 * Second;
    TAudioReaderBufferState elsewhere = there;
    elsewhere.BufferStart = 6 * Second;
    elsewhere.BufferEnd = 8 * Second;
    elsewhere.LastRendered = 8 * Second;
    // The buffer is the one of the state that needs no seek, so SeekPending alone keeps Seek set.
    // Clearing it here would lose a seek that has not been carried out.
    TAudioReaderBufferState seeking = there;
    seeking.SeekPending = true;
    TAudioMixClip backwards = ClipAt(10 * Second, 20 * Second, -1.0, 10 * Second);
    // What counts is the distance from To to the clip's start at 10 s. 7.9 s is 2.1 s before it
    // and too early; 8.1 s is 1.9 s before it and is sent ahead. A lead of 2.5 s widens the
    // window, so 7.6 s, 2.4 s before, is sent as well. ReadEnd is the first sample at 2 s plus the
    // lead: 2.5 s for the short ring, 4.5 s for the long one.
    struct {
        const char* Name;
        TAudioMixClip Clip;
        TAudioReaderBufferState State;
        int64_t To, OutputLead;
        bool SentAhead, Seek;
        int64_t ReadEnd; // of the lead, when sent ahead
    } cases[] = {
        {"more than 2 s before: not yet", clip, loaded, 79 * Second / 10, shortRing, false, false, 0},
        {"within 2 s: seek there and fill the lead", clip, loaded, 81 * Second / 10, shortRing, true, true,
         25 * Second / 10},
        {"a long ring starts earlier", clip, loaded, 76 * Second / 10, longRing, true, true, 45 * Second / 10},
        {"already decoding from the first sample", clip, there, 96 * Second / 10, shortRing, true, false,
         25 * Second / 10},
        {"the seek there is done", clip, landed, 96 * Second / 10, shortRing, true, false, 25 * Second / 10},
        {"decoding elsewhere: seek", clip, elsewhere, 96 * Second / 10, shortRing, true, true, 25 * Second / 10},
        {"a seek pending stays pending", clip, seeking, 96 * Second / 10, shortRing, true, true,
         25 * Second / 10},
        {"backwards clips start at their end: not sent", backwards, loaded, 96 * Second / 10, shortRing, false,
         false, 0},
    };
    for (const auto& c : cases) {
        TAudioMixSpan span;
        const TAudioRequestPlan plan =
            AudioMixing_PlanRequest(c.Clip, c.State, c.To - Second / 20, c.To, span, AudioMixReadMargin, c.OutputLead);
        // Each request is the 50 ms ending at To, and each To lies before 10 s, so no row has
        // frames to mix, whether or not the reader is sent ahead.
        EXPECT_FALSE(plan.Result) << c.Name;
        EXPECT_EQ(plan.SentAhead, c.SentAhead) << c.Name;
        EXPECT_EQ(plan.Seek, c.Seek) << c.Name;
        if (c.SentAhead) {
            EXPECT_EQ(span.SourceStartPos, 2 * Second) << c.Name;
            EXPECT_EQ(span.ReadEndPos, c.ReadEnd) << c.Name;
        }
    }
    // The clip's first block then finds the lead decoded: no seek, covered.
    TAudioReaderBufferState filled = there;
    // The buffer now ends at 2.5 s, where the short ring's lead ended in the rows above. The first
    // block needs 2 s to 2.05 s of source plus the read margin, and all of it is held.
    filled.BufferEnd = filled.LastRendered = 25 * Second / 10;
    TAudioMixSpan span;
    const TAudioRequestPlan first =
        AudioMixing_PlanRequest(clip, filled, 10 * Second, 10 * Second + Second / 20, span, AudioMixReadMargin,
                                shortRing);
    EXPECT_TRUE(first.Result);
    EXPECT_TRUE(first.Covers);
    EXPECT_FALSE(first.Seek);
}

// 8-bit samples are unsigned with silence at 0x80; the wider integers are signed and
// little-endian. Full scale is the negative limit: 0x4000 is 16384 of 32768, or 0.5, and 0x400000
// of 0x800000 is the same in 24 bits. The float row holds 0x3F000000, which is 0.5 as it stands. A
// size that is not handled, such as 40 bits, reads as silence.
TEST(ReaderMixingDecode, EachSampleSizeReadsToFullScale) {
    struct {
        std::vector<uint8_t> Bytes;
        int32_t Bits;
        bool Float;
        float Expected;
    } cases[] = {
        {{0x80}, 8, false, 0.0f},
        {{0x00}, 8, false, -1.0f},
        {{0x00, 0x80}, 16, false, -1.0f},
        {{0x00, 0x40}, 16, false, 0.5f},
        {{0x00, 0x00, 0x80}, 24, false, -1.0f},
        {{0x00, 0x00, 0x40}, 24, false, 0.5f},
        {{0x00, 0x00, 0x00, 0x80}, 32, false, -1.0f},
        {{0x00, 0x00, 0x00, 0x3F}, 32, true, 0.5f},
        {{0x12, 0x34, 0x56, 0x78, 0x9A}, 40, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AudioMixing_DecodeSample(c.Bytes.data(), c.Bits, c.Float), c.Expected) << c.Bits;
}

// A mono 16-bit source at 1000 frames/s whose frame i holds Value(i).
struct TSyntheticSource {
    // Interleaved samples, Channels to a frame. Source hands out a pointer into this vector, so
    // the vector must outlive the mix and must not grow between the two.
    std::vector<int16_t> Frames;
    int32_t Channels = 1;
    TAudioMixSource Source(int64_t Start = 0) const {
        TAudioMixSource s;
        s.Bytes = reinterpret_cast<const uint8_t*>(Frames.data());
        s.FramesInside = int64_t(Frames.size()) / Channels;
        s.BufferStart = Start;
        s.Channels = Channels;
        s.SampleRate = 1000;
        s.BitsPerSample = 16;
        return s;
    }
};

// The state has no buffer, which is enough for the span: the tests below pass the source frames to
// the mix themselves and do not look at Covers or Seek. EXPECT is used because the function
// returns a value.
TAudioMixSpan PlanFor(const TAudioMixClip& Clip, int64_t From, int64_t To) {
    TAudioMixSpan span;
    TAudioReaderBufferState state;
    state.GraphRunning = true;
    EXPECT_TRUE(AudioMixing_PlanRequest(Clip, state, From, To, span).Result);
    return span;
}

TEST(ReaderMixingMix, FramesBeforeTheClipStayAndTheFadeInScales) {
    TSyntheticSource src;
    src.Frames.assign(3000, 16384); // 0.5 full scale
    const TAudioMixClip clip = ClipAt(Second, 4 * Second);
    const TAudioMixSpan span = PlanFor(clip, 0, 2 * Second);
    // Filled with 7.0 rather than 0 to show that the mix adds to what the buffer holds and leaves
    // the frames before the clip untouched.
    std::vector<TSample64> dest(2000);
    for (auto& f : dest)
        f.F[0] = 7.0;
    TAudioMixGains gains;
    gains.FadeInTime = Second;
    const TAudioMixResult r = AudioMixing_MixIntoBuffer(src.Source(), span, clip, gains, dest.data(), 2000,
                                                        1000, 1, TAudioMixPeak{});
    // Frames counts the clip's share only: the request covers 2000 frames, but the clip begins at
    // frame 1000.
    EXPECT_EQ(r.Frames, 1000);
    EXPECT_DOUBLE_EQ(dest[999].F[0], 7.0);
    EXPECT_DOUBLE_EQ(dest[1000].F[0], 7.0); // the clip's first frame: the fade starts at 0
    EXPECT_DOUBLE_EQ(dest[1250].F[0], 7.0 + 0.5 * 0.25);
    EXPECT_DOUBLE_EQ(dest[1999].F[0], 7.0 + 0.5 * 0.999);
}

TEST(ReaderMixingMix, HalfRateInterpolatesAndBackwardsReverses) {
    TSyntheticSource src;
    for (int i = 0; i < 1000; ++i)
        src.Frames.push_back(int16_t(i * 16));
    auto value = [](double Frame) { return Frame * 16.0 / 32768.0; };
    {
        // A straight line stays one: Hermite with these tangents is exact.
        const TAudioMixClip clip = ClipAt(0, 10 * Second, 0.5);
        const TAudioMixSpan span = PlanFor(clip, 0, Second / 10);
        std::vector<TSample64> dest(100);
        AudioMixing_MixIntoBuffer(src.Source(), span, clip, TAudioMixGains{}, dest.data(), 100, 1000, 1,
                                  TAudioMixPeak{});
        // Output frame i reads source frame i * 0.5, so frame 3 falls midway between 1 and 2 and
        // gives 24 / 32768. The check starts at 2 because frame 1 lies between the first two
        // source frames, with none before them to take a slope from.
        for (int i = 2; i < 99; ++i)
            EXPECT_NEAR(dest[size_t(i)].F[0], value(i * 0.5), 1e-6) << i;
    }
    {
        // Backwards, output frame i reads source frame 1000 - i. Frame 0 would need number 1000,
        // one past the last, while frame 1 reads 999 and frame 99 reads 901.
        const TAudioMixClip clip = ClipAt(0, Second, -1.0, Second);
        const TAudioMixSpan span = PlanFor(clip, 0, Second / 10);
        std::vector<TSample64> dest(100);
        AudioMixing_MixIntoBuffer(src.Source(), span, clip, TAudioMixGains{}, dest.data(), 100, 1000, 1,
                                  TAudioMixPeak{});
        // The span's end is the mirror of its start: the first frame lies
        // just past the source and is counted but not mixed.
        EXPECT_EQ(dest[0].F[0], 0.0);
        EXPECT_NEAR(dest[1].F[0], value(999), 1e-6);
        EXPECT_NEAR(dest[99].F[0], value(901), 1e-6);
    }
}

TEST(ReaderMixingMix, GainsAndTheChannelMatrixApplyAndWideSourcesStayBounded) {
    TSyntheticSource src;
    src.Channels = 2;
    src.Frames = {8192, 16384, 8192, 16384}; // left 0.25, right 0.5
    const TAudioMixClip clip = ClipAt(0, Second);
    const TAudioMixSpan span = PlanFor(clip, 0, 2 * Second / 1000);
    TZRL_AudioChannelMixerFactors swap{};
    // The first index is the input, the second the output. Left goes to the right output in full;
    // right goes to the left output in full and to the right one at half.
    swap.Factor[0][1] = 1.0f;
    swap.Factor[1][0] = 1.0f;
    swap.Factor[1][1] = 0.5f;
    TAudioMixGains gains;
    gains.Matrix = &swap;
    gains.PlayerVolume = 0.5;
    gains.VolumeFactor = 2.0;
    gains.AudioMasterVolumeFactor = 0.5;
    std::vector<TSample64> dest(2);
    AudioMixing_MixIntoBuffer(src.Source(), span, clip, gains, dest.data(), 2, 1000, 2, TAudioMixPeak{});
    // Each input x 0.5 (player) x 2 x 0.5: out 0 = right, out 1 = left + right / 2.
    EXPECT_DOUBLE_EQ(dest[0].F[0], 0.25);
    // Left gives 0.25 x 0.5, and right gives 0.5 x 0.5 from the matrix x 0.5 from the gains, so
    // both inputs add up in one output.
    EXPECT_DOUBLE_EQ(dest[0].F[1], 0.125 + 0.125);

    // 24 source channels into 22 outputs: nothing beyond the frame's 21.
    TSyntheticSource wide;
    wide.Channels = 24;
    wide.Frames.assign(24 * 4, 16384);
    std::vector<TSample64> dest2(2);
    AudioMixing_MixIntoBuffer(wide.Source(), span, clip, TAudioMixGains{}, dest2.data(), 2, 1000, 22,
                              TAudioMixPeak{});
    // F[20] is the last value a frame can hold. With no matrix, input 20 goes to output 20 at full
    // level, so the top channel is still mixed while the 22nd output asked for has no place and is
    // dropped.
    EXPECT_DOUBLE_EQ(dest2[1].F[20], 0.5);
}

// A mono source is heard on both sides of a stereo output, through the
// clip's left and right volumes (a matrix that sends it to the right itself
// is taken as it is, not added to); the track's balance scales the sides.
// Both the straight run (rate 1) and the per-frame loop (a fade) agree.
TEST(ReaderMixingMix, AMonoSourceFeedsBothSidesAndTheBalanceScalesThem) {
    TSyntheticSource mono;
    mono.Frames.assign(8, 16384); // 0.5
    TSyntheticSource stereo;
    stereo.Channels = 2;
    for (int i = 0; i < 8; ++i)
        stereo.Frames.insert(stereo.Frames.end(), {8192, -16384}); // left 0.25, right -0.5
    TZRL_AudioChannelMixerFactors volumes{};
    volumes.Factor[0][0] = 0.5f;
    volumes.Factor[1][1] = 0.25f;
    // A matrix that sends the first input to the right itself.
    TZRL_AudioChannelMixerFactors routed = volumes;
    routed.Factor[0][1] = 0.75f;
    // With 0.5 as the mono input, the clip's volumes give 0.5 x 0.5 on the left and 0.5 x 0.25 on
    // the right, the right one through Factor[1][1]. Once Factor[0][1] is set, the right is 0.5 x
    // 0.75 = 0.375; adding the spread as well would give 0.5. In the last row the right is -0.5 x
    // 0.25 x 0.5 = -0.0625. A single output takes no balance, even one of 0.
    const struct {
        const char* Name;
        const TSyntheticSource* Source;
        const TZRL_AudioChannelMixerFactors* Matrix;
        double BalanceL, BalanceR;
        int32_t OutChannels;
        double Left, Right; // the first frame's outputs; Right unused for one output
    } cases[] = {
        {"mono, one to one", &mono, nullptr, 1.0, 1.0, 2, 0.5, 0.5},
        {"mono, the clip's volumes", &mono, &volumes, 1.0, 1.0, 2, 0.25, 0.125},
        {"mono, sent right by its matrix", &mono, &routed, 1.0, 1.0, 2, 0.25, 0.375},
        {"mono, balanced right", &mono, nullptr, 0.5, 1.0, 2, 0.25, 0.5},
        {"mono into one output", &mono, nullptr, 1.0, 1.0, 1, 0.5, 0.0},
        {"mono into one output, balance ignored", &mono, nullptr, 0.0, 1.0, 1, 0.5, 0.0},
        {"stereo, one to one", &stereo, nullptr, 1.0, 1.0, 2, 0.25, -0.5},
        {"stereo, balanced left", &stereo, nullptr, 1.0, 0.0, 2, 0.25, 0.0},
        {"stereo, the clip's volumes and balance", &stereo, &volumes, 1.0, 0.5, 2, 0.125, -0.0625},
    };
    // A clip of 3 ms: a fade out of 1 ms has the span mixed frame by frame.
    const TAudioMixClip clip = ClipAt(0, 3 * Second / 1000);
    // The request is 4 ms and the clip 3 ms, so three frames are mixed. The 1 ms fade out begins
    // at 2 ms and leaves the first frame, the one compared, at full level.
    const TAudioMixSpan span = PlanFor(clip, 0, 4 * Second / 1000);
    for (const auto& c : cases)
        for (const bool faded : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (faded ? ", faded" : ""));
            TAudioMixGains gains;
            gains.Matrix = c.Matrix;
            gains.Balance[0] = c.BalanceL;
            gains.Balance[1] = c.BalanceR;
            // The first frame stays at full level.
            gains.FadeOutTime = faded ? Second / 1000 : 0;
            std::vector<TSample64> dest(4);
            AudioMixing_MixIntoBuffer(c.Source->Source(), span, clip, gains, dest.data(), 4, 1000, c.OutChannels,
                                      TAudioMixPeak{});
            EXPECT_DOUBLE_EQ(dest[0].F[0], c.Left);
            EXPECT_DOUBLE_EQ(dest[0].F[1], c.OutChannels > 1 ? c.Right : 0.0);
            // The spread of a mono source stops at the second output; a third one stays silent.
            EXPECT_DOUBLE_EQ(dest[0].F[2], 0.0);
        }
}

TEST(ReaderMixingMix, StraightRunsGiveThePerFrameValuesAndPeaks) {
    // Spans at rate 1 one to one take the straight loop; a matrix that is
    // one to one on the channels used but not elsewhere takes the per-frame
    // loop with the same values. Both feed a peak set whose raster (1000 / 30
    // frames) does not divide the spans, over two spans in a row.
    struct {
        int32_t Channels;
        double PlayerVolume;
    } cases[] = {{2, 0.7}, {1, 0.3}};
    for (const auto& c : cases) {
        TSyntheticSource src;
        src.Channels = c.Channels;
        // A fixed start value makes the noise the same on each run. The arithmetic is unsigned, so
        // its wrap-around is well defined.
        uint32_t x = 12345;
        for (int i = 0; i < 3000 * c.Channels; ++i) {
            x = x * 1103515245u + 12345u;
            src.Frames.push_back(int16_t(x >> 16));
        }
        const TAudioMixClip clip = ClipAt(0, 3 * Second);
        TZRL_AudioChannelMixerFactors nearIdentity = OneToOneAudioChannelMixerFactors();
        // Neither case has an input or output 10, so this factor cannot change a value. It only
        // stops the matrix from being exactly one to one, which selects the per-frame loop.
        nearIdentity.Factor[10][10] = 0.5f;
        const TWaveFormat format = MakeWaveFormat(2, 1000, abps32bitFloat);
        // Each path gets its own peak set, kept over both spans. At 30 values a second a raster
        // step is 33.3 frames, so the first span of 1234 frames ends inside a step and the count
        // has to carry on into the second.
        TWavePeakDataSet straightPeaks, framePeaks;
        straightPeaks.PeakDataUpdateConfiguration(2000, format, true, 30);
        framePeaks.PeakDataUpdateConfiguration(2000, format, true, 30);
        std::vector<double> straight(2 * 2000);
        std::vector<TSample64> perFrame(2000);
        const std::pair<int64_t, int64_t> spans[] = {{0, 1234 * Second / 1000},
                                                     {1234 * Second / 1000, 2 * Second}};
        for (const auto& [from, to] : spans) {
            // Source(from) says the buffer begins at from, so each span reads the source from its
            // first frame again. Both paths see the same data, which is what the comparison needs.
            const TAudioMixSpan span = PlanFor(clip, from, to);
            const int32_t frames = int32_t((to - from) * 1000 / Second);
            TAudioMixGains gains;
            gains.PlayerVolume = c.PlayerVolume;
            gains.VolumeFactor = 0.9;
            const int64_t at = from * 1000 / Second;
            // The straight path writes plain doubles, two to a frame, hence the offset at * 2; the
            // per-frame path writes whole TSample64 frames and is offset by at alone.
            EXPECT_EQ(AudioMixing_MixIntoFrames(src.Source(from), span, clip, gains, straight.data() + at * 2,
                                                2, frames, 1000, 2, {&straightPeaks, true, true, 0.0f, 1.0f})
                          .Frames,
                      frames);
            gains.Matrix = &nearIdentity;
            AudioMixing_MixIntoBuffer(src.Source(from), span, clip, gains, perFrame.data() + at, frames, 1000,
                                      2, {&framePeaks, true, true, 0.0f, 1.0f});
        }
        // The comparison is exact, without a tolerance. Factors such as 0.7 and 0.9 have no exact
        // binary form, so even a different order of multiplication in one of the loops could show
        // up here.
        for (size_t f = 0; f < perFrame.size(); ++f)
            for (size_t o = 0; o < 2; ++o)
                ASSERT_EQ(straight[f * 2 + o], perFrame[f].F[o]) << c.Channels << " channels, frame " << f;
        EXPECT_EQ(straightPeaks.Data().PeakPosInRasterCounter, framePeaks.Data().PeakPosInRasterCounter);
        for (int32_t slot = 0; slot < framePeaks.SlotCount(); ++slot)
            for (size_t o = 0; o < 2; ++o)
                ASSERT_EQ(straightPeaks.GetPeakValues(slot).F[o], framePeaks.GetPeakValues(slot).F[o])
                    << c.Channels << " channels, slot " << slot;
    }
}

// The volume points of a wave track, on the show model's fakes.
class ReaderMixingCurve : public ::testing::Test {
protected:
    // The command classes are registered and the services set before the manager is made, and
    // before the tests create volume points through NewCommand.
    void SetUp() override {
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
    void TearDown() override {
        // The manager goes while the services are still set, the reverse of SetUp. Timeline and
        // Project are declared above Manager and so outlive it in any case.
        Manager.reset();
        SetShowModelServices(nullptr);
    }
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
};

TEST_F(ReaderMixingCurve, TheCurveHasAValuePerOutputChannelUpToTwenty) {
    auto* point = NewCommand<TWaveVolumeCommand>(Manager.get());
    point->SetAddress(1);
    point->SetStartZeit(0);
    for (int32_t i = 0; i < 20; ++i)
        point->SetValue(i, 0.5f);
    TCommandList* list = Manager->GetCommandList(TWaveVolumeCommand::Class(), 1, false);
    ASSERT_NE(list, nullptr);
    for (int32_t outputs : {4, 22}) {
        // Left without values on purpose: the loop below reads all 21 entries, so
        // AudioMixing_VolumeCurve has to write those beyond the computed outputs too, as 1.0.
        std::array<float, 21> curve;
        AudioMixing_VolumeCurve(list, 5 * Second, outputs, curve);
        // A point sets 20 values, so with 22 outputs entries 0 to 19 come from the point and entry
        // 20 stays at 1.0. With 4 outputs the values from entry 4 on stay at 1.0, although the
        // point has 0.5 there.
        const int32_t computed = std::min(outputs, 20);
        for (int32_t o = 0; o < 21; ++o)
            EXPECT_FLOAT_EQ(curve[size_t(o)], o < computed ? 0.5f : 1.0f) << outputs << " " << o;
    }
    std::array<float, 21> none;
    AudioMixing_VolumeCurve(nullptr, 0, 4, none);
    EXPECT_FLOAT_EQ(none[0], 1.0f);

    // The volume chain on levels: fade-in, player volume, matrix, curve.
    TZRL_StreamingMediaDataObject data;
    data.SetStartPos(0);
    data.SetEndPos(10 * Second);
    data.SetAudioMasterVolumeForWavePlayerNr(0, 0.5f);
    const float in[2] = {1.0f, 1.0f};
    float out[2] = {};
    // At 0.25 s a fade-in of 1 s stands at 0.25. With the player volume of 0.5 and the curve's 0.5
    // the level is 1.0 x 0.5 x 0.25 x 0.5 = 0.0625, the same on both channels.
    AudioMixing_CalcChannelVolumesAtPos(out, in, 2, 2, list, Second / 4, data, Second, 0, 0);
    EXPECT_FLOAT_EQ(out[0], 1.0f * 0.5f * 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(out[1], out[0]);
}

// The values taken with a request are those the points give at each output
// frame, and the mix reads them, not the points: an edit between the
// request and the mix changes the next block only.
TEST_F(ReaderMixingCurve, TheMixScalesByTheCurveTakenWithItsRequest) {
    TWaveVolumeCommand* points[2];
    for (int32_t i = 0; i < 2; ++i) {
        points[i] = NewCommand<TWaveVolumeCommand>(Manager.get());
        points[i]->SetAddress(1);
        points[i]->SetStartZeit(i * Second);
        points[i]->SetValue(0, i == 0 ? 1.0f : 0.25f);
        points[i]->SetValue(1, i == 0 ? 0.5f : 1.0f);
    }
    TCommandList* list = Manager->GetCommandList(TWaveVolumeCommand::Class(), 1, false);
    ASSERT_NE(list, nullptr);
    // The second span starts at a third of a second, which is not a whole number of frames, and
    // the third uses a rate whose frames are not whole units long. Both would show a curve that
    // rounds its positions differently from the lookup.
    struct {
        int64_t From, To;
        int32_t Rate;
    } spans[] = {{0, 2 * Second, 1000},
                 {Second / 3, Second / 3 + Second / 10, 1000},
                 {Second / 2, Second / 2 + Second / 10, 44100}};
    for (const auto& c : spans) {
        TAudioVolumeCurve curve;
        AudioMixing_TakeVolumeCurve(list, c.From, c.To, c.Rate, 2, curve);
        // One value more than the span has frames, so the end position is included: 2 s at 1000
        // frames/s gives 2001, and 0.1 s at 44100 gives 4411.
        ASSERT_EQ(curve.Frames, int64_t(c.Rate) * (c.To - c.From) / Second + 1) << c.From;
        for (int64_t i = 0; i < curve.Frames; ++i) {
            std::array<float, 21> expected;
            // The frame number is multiplied before the division, so the rounding does not build
            // up: frame 3 at 44100 lies at 680, while three steps of 226 would give 678.
            AudioMixing_VolumeCurve(list, c.From + i * Second / c.Rate, 2, expected);
            const float* taken = curve.At(c.From, c.Rate, i);
            ASSERT_EQ(taken[0], expected[0]) << c.From << " frame " << i;
            ASSERT_EQ(taken[1], expected[1]) << c.From << " frame " << i;
        }
    }

    // A stereo mix of a constant source over 0..2 s at 1000 frames/s.
    TSyntheticSource src;
    src.Channels = 2;
    src.Frames.assign(2 * 3000, 16384);
    const TAudioMixClip clip = ClipAt(0, 3 * Second);
    const TAudioMixSpan span = PlanFor(clip, 0, 2 * Second);
    // The gains hold only a pointer to this curve, so it has to live until the mix is done.
    TAudioVolumeCurve curve;
    AudioMixing_TakeVolumeCurve(list, 0, 2 * Second, 1000, 2, curve);
    std::vector<std::array<float, 21>> before(2000);
    // The expected values are read from the points now, ahead of the edit; read later they would
    // follow the edit and no longer match the curve that was taken.
    for (int64_t i = 0; i < 2000; ++i)
        AudioMixing_VolumeCurve(list, i * Second / 1000, 2, before[size_t(i)]);
    // The points are dragged after the request.
    points[1]->SetStartZeit(Second / 2);
    points[1]->SetValue(0, 0.0f);
    TAudioMixGains gains;
    gains.Curve = &curve;
    std::vector<double> mix(2 * 2000, 0.0);
    AudioMixing_MixIntoFrames(src.Source(), span, clip, gains, mix.data(), 2, 2000, 1000, 2, TAudioMixPeak{});
    for (size_t f = 0; f < 2000; ++f)
        for (size_t o = 0; o < 2; ++o)
            ASSERT_DOUBLE_EQ(mix[f * 2 + o], 0.5 * double(before[f][o])) << "frame " << f << " output " << o;
    // Guards the test itself: had the first output been silent here before the edit, the loop
    // above could not tell the taken curve from the edited points.
    EXPECT_NE(before[1500][0], 0.0f) << "the edit would have silenced these frames";

    // A list without volume points takes nothing, and the mix is unscaled.
    AudioMixing_TakeVolumeCurve(nullptr, 0, 2 * Second, 1000, 2, curve);
    // The same curve object held 2001 frames until now, so taking from no list also has to clear
    // what was there.
    EXPECT_TRUE(curve.Empty());
}

} // namespace readermixing_test
