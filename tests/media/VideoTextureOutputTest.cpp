// The video player's texture output without a GPU: where the video lies in
// a destination, how two back buffers are weighted, which conversion the
// video-source effect is asked for, and the player's information text.

#include "VideoRenderFakes.h"

#include "media/ZRL_VideoOnTexture_Output.h"
#include "platform/gl/FakeRenderDevice.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::gl;

namespace videotextureoutputtest {

// Answers the output's questions from plain fields, which a test sets before the call that asks
// for them. The fake device stands in for a GPU.
class TOutputHost final : public IZRL_VideoTextureOutputHost {
public:
    std::shared_ptr<TFakeRenderDevice> Device = std::make_shared<TFakeRenderDevice>();
    bool HasVideo = true;
    gl::TRect Video;
    // 20 ms are 200000 units of stream time, the step by which the shifted blending moves its
    // shift below.
    float RefreshMS = 20.0f;
    bool FrameByFrame = false;
    std::shared_ptr<TRenderDevice> OutputDevice() override { return Device; }
    float OutputRefreshIntervalMS() override { return RefreshMS; }
    bool OutputFrameByFrame() override { return FrameByFrame; }
    // Rect is filled in even when HasVideo is false; the return value tells whether it counts.
    bool OutputVideoRect(gl::TRect& Rect) override {
        Rect = Video;
        return HasVideo;
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the handle is returned as it is and the caller's own checks report the rest.
TTextureHandle MakeTexture(TRenderDevice& Device, uint32_t W, uint32_t H) {
    TTextureHandle t;
    EXPECT_EQ(Device.CreateTexture({TTextureKind::Texture2D, W, H, 1, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET}, t), D3D_OK);
    return t;
}

TEST(VideoTextureOutput, TheVideoLiesInTheDestinationAsItsRulesSay) {
    struct Case {
        const char* Name;
        gl::TRect Video;
        uint32_t W, H;
        bool DontStretch;
        // Where the video lies when the texture is set as the first destination and when it is
        // added as a further one. The two differ in one row: a video as wide as the texture keeps
        // its height of 576 when set, but is stretched to 1024 when added. A kept 720x576 video
        // starts at 1,1 and so ends at 721,577.
        gl::TRect Set, Add;
    } cases[] = {
        {"PAL into 1024, kept", {0, 0, 720, 576}, 1024, 1024, true, {1, 1, 721, 577}, {1, 1, 721, 577}},
        {"PAL into 1024, stretched", {0, 0, 720, 576}, 1024, 1024, false, {0, 0, 1024, 1024}, {0, 0, 1024, 1024}},
        {"full width, stretched", {0, 0, 1024, 576}, 1024, 1024, false, {0, 0, 1024, 576}, {0, 0, 1024, 1024}},
        {"larger than the texture, kept", {0, 0, 2048, 1080}, 1024, 1024, true, {0, 0, 1024, 1024}, {0, 0, 1024, 1024}},
    };
    for (const Case& c : cases) {
        TOutputHost host;
        host.Video = c.Video;
        TZRL_VideoTextureOutput out(&host);
        // The same texture is set as destination 0 and then added as destination 1, so one output
        // yields both rectangles and ends with a count of two.
        const TTextureHandle tex = MakeTexture(*host.Device, c.W, c.H);
        ASSERT_EQ(out.SetDestTexture(tex, c.DontStretch), D3D_OK) << c.Name;
        EXPECT_EQ(out.DestinationRect(0), c.Set) << c.Name;
        ASSERT_TRUE(out.AddDestTexture(tex, c.DontStretch)) << c.Name;
        EXPECT_EQ(out.DestinationRect(1), c.Add) << c.Name;
        EXPECT_EQ(out.DestinationCount(), 2) << c.Name;
    }

    // No destination: nothing to draw into, the default format.
    TOutputHost host;
    TZRL_VideoTextureOutput out(&host);
    EXPECT_FALSE(out.AddDestTexture({}, false));
    // Setting an empty texture succeeds and leaves no destination, while adding one is refused.
    EXPECT_EQ(out.SetDestTexture({}, false), D3D_OK);
    EXPECT_EQ(out.DestinationCount(), 0);
    EXPECT_EQ(out.Tex0Format(), D3DFMT_X8R8G8B8);
    // With no destinations even index 0 is out of range.
    EXPECT_EQ(out.CreateDestinationStateBlock(0), E_INVALIDARG);
    EXPECT_EQ(out.DrawTextureToRenderTarget({}, 0, false, 0, 1.0f, 0), E_INVALIDARG);
}

// Back buffers holding frames at 0 and 40 ms, the stream position at, between
// or past them.
struct TBlendCase {
    const char* Name;
    TZRL_FrameBlendingTechnique Technique;
    // In units of 100 ns: 100000 is 10 ms, and the later frame starts at 400000.
    int64_t Position;
    // The weight of back buffer 0, the earlier frame: 1 shows it alone, 0 shows the later one
    // alone.
    float Factor;
    bool FrameByFrame = false;
};

TEST(VideoTextureOutput, TwoFramesAreWeightedByTheStreamPosition) {
    // Linear is 1 - Position / 400000, so 10 ms gives 0.75 and 30 ms gives 0.25. The sine rows
    // match cos(pi * Position / 400000): 0.7071 at 10 ms, while at 30 ms it would be -0.7071 and
    // is held at 0. Without blending the factor jumps from 1 to 0 where the later frame starts,
    // and frame by frame does the same under each technique listed.
    const TBlendCase cases[] = {
        {"linear at 10 ms", fbtLinearBlend, 100000, 0.75f},
        {"sine at 10 ms", fbtSinusBlend, 100000, 0.7071f},
        {"linear at 30 ms", fbtLinearBlend, 300000, 0.25f},
        {"sine at 30 ms clamps", fbtSinusBlend, 300000, 0.0f},
        {"linear at the later frame's start", fbtLinearBlend, 400000, 0.0f},
        {"no blending at the earlier frame's start", fbtNoBlend, 0, 1.0f},
        {"no blending", fbtNoBlend, 100000, 1.0f},
        {"no blending at the later frame's start", fbtNoBlend, 400000, 0.0f},
        {"no blending past the later frame", fbtNoBlend, 500000, 0.0f},
        // Frame by frame a frame shows the video frame of its position
        // whole, whatever the blending.
        {"frame by frame, shifted linear at 10 ms", fbtShiftedLinearBlend, 100000, 1.0f, true},
        {"frame by frame, sine at 30 ms", fbtSinusBlend, 300000, 1.0f, true},
        {"frame by frame, linear at the later frame's start", fbtLinearBlend, 400000, 0.0f, true},
    };
    for (const TBlendCase& c : cases) {
        TOutputHost host;
        host.FrameByFrame = c.FrameByFrame;
        TZRL_VideoTextureOutput out(&host);
        ASSERT_EQ(out.SetDestTexture(MakeTexture(*host.Device, 16, 16), false), D3D_OK);
        ASSERT_EQ(out.CheckCreateMBFrameBlenderTextures(D3DFMT_A8R8G8B8, 8, 8, {0, 0, 8, 8}, true, false), S_OK);
        // One picture serves both frames, since the factor depends on their times and not on their
        // content.
        TZRL_VideoSampleData picture;
        ASSERT_TRUE(picture.Initialize(D3DFMT_A8R8G8B8, 8, 8, 4));
        gl::TRect target;
        // The later frame comes first: the order rule puts the earlier one
        // into back buffer 0.
        EXPECT_TRUE(out.CheckPrepareNextRTBackBufferData(400000));
        ASSERT_EQ(out.PrepareNextRTBackBufferData(picture, {0, 0, 8, 8}, 400000, -1, target), D3D_OK);
        EXPECT_TRUE(out.CheckPrepareNextRTBackBufferData(0));
        ASSERT_EQ(out.PrepareNextRTBackBufferData(picture, {0, 0, 8, 8}, 0, 400000, target), D3D_OK);
        // The frame at 0 is held by now, so it need not be prepared again.
        EXPECT_FALSE(out.CheckPrepareNextRTBackBufferData(0));
        EXPECT_EQ(out.BackBuffer(0).FrameTime, 0);
        EXPECT_EQ(out.BackBuffer(1).FrameTime, 400000);
        out.FMultibuffer_FrameBlendingTechnique = c.Technique;
        // Set by hand in place of a running stream; the factor is worked out from it on the call
        // below.
        out.FCachedActualStreamPosition = c.Position;
        EXPECT_NEAR(out.FrameBlendFactor(1.0f), c.Factor, 0.0001f) << c.Name;
    }

    // One back buffer shows its frame whole; the text keeps two decimals.
    TOutputHost host;
    TZRL_VideoTextureOutput out(&host);
    ASSERT_EQ(out.SetDestTexture(MakeTexture(*host.Device, 16, 16), false), D3D_OK);
    // The flag that asked for two back buffers above is false here, so linear blending has no
    // second frame to fade to.
    ASSERT_EQ(out.CheckCreateMBFrameBlenderTextures(D3DFMT_A8R8G8B8, 8, 8, {0, 0, 8, 8}, false, false), S_OK);
    out.FMultibuffer_FrameBlendingTechnique = fbtLinearBlend;
    EXPECT_EQ(out.FrameBlendFactor(1.0f), 1.0f);
    EXPECT_EQ(ZRL_FadeFactorInfoStr(0.75f, 1.0f), QStringLiteral("0.75[1.00]"));
}

TEST(VideoTextureOutput, ShiftedBlendingLagsAboutAFrameWhileTheStreamMoves) {
    test::TStepClock clock;
    TOutputHost host;
    // Takes the test's clock, so the ticks between two renderer frames are exactly those of the
    // table.
    TZRL_VideoTextureOutput out(&host, &clock);
    ASSERT_EQ(out.SetDestTexture(MakeTexture(*host.Device, 16, 16), false), D3D_OK);
    ASSERT_EQ(out.CheckCreateMBFrameBlenderTextures(D3DFMT_A8R8G8B8, 8, 8, {0, 0, 8, 8}, true, false), S_OK);
    TZRL_VideoSampleData picture;
    ASSERT_TRUE(picture.Initialize(D3DFMT_A8R8G8B8, 8, 8, 4));
    gl::TRect target;
    ASSERT_EQ(out.PrepareNextRTBackBufferData(picture, {0, 0, 8, 8}, 0, -1, target), D3D_OK);
    ASSERT_EQ(out.PrepareNextRTBackBufferData(picture, {0, 0, 8, 8}, 400000, 0, target), D3D_OK);
    out.FMultibuffer_FrameBlendingTechnique = fbtShiftedLinearBlend;
    // The length of one video frame, which the shift takes as its aim.
    out.FVideoAvgRasterTimeFromMedia = 400000; // 40 ms frames
    // A new frame while the stream ran 40 ms in 40 ms of ticks: the shift
    // aims at one frame and moves there one refresh interval (20 ms) per
    // renderer frame; four frames later it goes back to none.
    struct Step {
        // The rows build on each other, as one output runs through them all and carries its shift
        // along; their order must stay. The first row moves the position by a whole frame, the
        // later ones by 1 ms per 20 ms of ticks. One step of the shift is 20 ms = 200000.
        int64_t TickMS, Position, Shift;
    } steps[] = {{40, 400000, 200000}, {60, 410000, 200000}, {80, 420000, 200000},
                 {100, 430000, 200000}, {120, 440000, 200000}, {140, 450000, 0}};
    for (const Step& s : steps) {
        // Clock and position have to be set before the call, which reads both.
        clock.Now = s.TickMS;
        out.FCachedActualStreamPosition = s.Position;
        // Called for its effect on the shift; the factor itself is not looked at here.
        out.FrameBlendFactor(1.0f);
        EXPECT_EQ(out.FMultibuffer_FrameBlendShiftingTime.load(), s.Shift) << "at " << s.TickMS << " ms";
    }
}

TEST(VideoTextureOutput, TheVideoSourceEffectIsAskedForTheFormatsConversion) {
    // Packs the first four characters into a format code, so S must have at least four.
    constexpr auto F = [](const char* S) { return MAKEFOURCC(S[0], S[1], S[2], S[3]); };
    struct Case {
        // The rows with an L8 back buffer expect different methods, so the back buffer's format
        // alone does not settle the conversion.
        D3DFORMAT Video, BackBuffer;
        const char* Desc;
        int32_t Method;
    } cases[] = {
        {F("YV12"), D3DFMT_L8, "YV12", 2},     {F("YUY2"), D3DFMT_L8, "YUY2", 1},
        {F("NV12"), D3DFMT_L8, "NV12", 3},     {F("UYVY"), D3DFMT_L8, "UYVY", 10},
        {F("AYUV"), D3DFMT_A8R8G8B8, "", 6},   {F("YV24"), D3DFMT_L8, "", 9},
        {D3DFMT_L8, D3DFMT_L8, "rgb24", 12},   {F("RGB0"), D3DFMT_L16, "", 13},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, "ARGB32", 0},
    };
    // The AYUV, YV24 and RGB0 rows have no description, so a failure there is told apart by its
    // method number.
    for (const Case& c : cases)
        EXPECT_EQ(ZRL_VideoSourceMethod(c.Video, c.BackBuffer, QString::fromLatin1(c.Desc)), c.Method) << c.Desc;
}

TEST(VideoTextureOutput, TheInformationTextGrowsUpToAThousandCharacters) {
    struct Case {
        const char* Name;
        int Before;
        const char* Piece;
        bool Reset;
        // False means that the piece replaces the whole text, not that it is dropped. The length
        // is judged before appending: 1000 characters still grow to 1004, while 1001 give way to
        // the four of the piece.
        bool Appended;
    } cases[] = {
        {"short text, plain piece", 10, "[Go]", false, true},
        {"at 1000 characters", 1000, "[Go]", false, true},
        {"beyond 1000 characters", 1001, "[Go]", false, false},
        {"piece with a line feed", 10, "a\nb", false, false},
        {"reset", 10, "[Go]", true, false},
    };
    for (const Case& c : cases) {
        QString text(c.Before, QLatin1Char('x'));
        ZRL_AddToVideoInfoStr(text, QString::fromLatin1(c.Piece), c.Reset);
        EXPECT_EQ(text, c.Appended ? QString(c.Before, QLatin1Char('x')) + QLatin1String(c.Piece) : QLatin1String(c.Piece))
            << c.Name;
    }
}

} // namespace videotextureoutputtest
