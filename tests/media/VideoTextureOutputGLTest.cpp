// The video player's texture output on llvmpipe (EGL surfaceless): weighted
// draws into a destination and two frames blended, with the plain texture
// program and with the built-in video-source effect.

#include "media/ZRL_VideoOnTexture_Output.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace marlith;
using namespace marlith::gl;

namespace videotextureoutputgltest {

// Edge length in pixels of the textures and pictures in these tests. With four bytes per pixel a
// packed row is N * 4 = 32 bytes, the pitch passed to the upload and to the read-back.
constexpr uint32_t N = 8;

// One object is host to both the output and the effects manager, so both work on the same device
// and a texture made for one can be drawn by the other.
class TGLOutputHost final : public IZRL_VideoTextureOutputHost, public TZRL_EffectManagerHost {
public:
    std::shared_ptr<TRenderDevice> Device;
    // Null leaves the output with the plain texture program; the blending test runs one pass each
    // way.
    TZRL_ShaderRendering_EffectTechnique* Effect = nullptr;
    bool ClearFirst = true;
    std::shared_ptr<TRenderDevice> OutputDevice() override { return Device; }
    TZRL_ShaderRendering_EffectTechnique* OutputVideoSourceEffect() override { return Effect; }
    bool OutputClearFirst(int32_t) override { return ClearFirst; }
    std::shared_ptr<TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

using TBgra = std::array<int, 4>; // memory order of A8R8G8B8: B, G, R, A

// Each test gets its own device and one render target as destination. Sources are solid colours,
// so a single expected colour describes the whole result, and the check reads the destination back
// byte by byte.
class VideoTextureOutputGL : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but GoogleTest still calls TearDown, which
    // therefore has to cope with a missing device.
    void SetUp() override {
        QString error;
        Host.Device = CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Host.Device) << error.toStdString();
        ASSERT_EQ(Host.Device->CreateTexture({TTextureKind::Texture2D, N, N, 1, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET},
                                             Destination),
                  D3D_OK);
    }
    void TearDown() override {
        // The output goes before the effects manager because the host may have handed it an effect
        // of that manager, and both go while the device is still there.
        Output.reset();
        Effects.reset();
        if (Host.Device) {
            for (TTextureHandle t : Textures)
                Host.Device->ReleaseTexture(t);
            Host.Device->ReleaseTexture(Destination);
        }
    }
    // Makes a plain source texture of one colour, not a render target. It is noted in Textures and
    // released by TearDown, so a test can pass the result straight into a draw call.
    TTextureHandle Filled(const TBgra& C) {
        TTextureHandle t;
        EXPECT_EQ(Host.Device->CreateTexture({TTextureKind::Texture2D, N, N, 1, 1, D3DFMT_A8R8G8B8, 0}, t), D3D_OK);
        std::vector<uint8_t> texels;
        for (uint32_t i = 0; i < N * N; ++i)
            for (int c : C)
                texels.push_back(uint8_t(c));
        EXPECT_EQ(Host.Device->UpdateSurface({t}, {0, 0, int32_t(N), int32_t(N)}, texels.data(), N * 4), D3D_OK);
        Textures.push_back(t);
        return t;
    }
    // Makes a video frame of one colour that starts at Start, counted in units of 100 ns: 400000
    // is 40 ms.
    static TZRL_VideoSampleData Picture(const TBgra& C, int64_t Start) {
        TZRL_VideoSampleData p;
        EXPECT_TRUE(p.Initialize(D3DFMT_A8R8G8B8, N, N, 4));
        // Rows are stepped by FPitch and not by N * 4, so the picture stays right if the sample
        // pads its rows. The last byte of pixel x = 2 in row 1 lies at FPitch + 11.
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x)
                for (int c = 0; c < 4; ++c)
                    p.Bits()[y * uint32_t(p.FPitch) + x * 4 + uint32_t(c)] = uint8_t(C[size_t(c)]);
        p.FStartTime = Start;
        return p;
    }
    // Every pixel of the destination within Steps of the colour.
    void ExpectDestination(const TBgra& C, int Steps, const char* What) {
        std::vector<uint8_t> raw(N * N * 4);
        ASSERT_EQ(Host.Device->ReadSurface({Destination}, {0, 0, int32_t(N), int32_t(N)}, raw.data(), N * 4), D3D_OK);
        // Counts the wrong bytes. It is raised only for a mismatch, because && stops early
        // otherwise, and at most four of the 256 bytes are reported per call.
        int reported = 0;
        for (size_t i = 0; i < raw.size(); ++i)
            if (std::abs(int(raw[i]) - C[i % 4]) > Steps && reported++ < 4)
                ADD_FAILURE() << What << ": byte " << i << " is " << int(raw[i]) << ", expected " << C[i % 4];
    }

    // Declared before Effects and Output, which hold its address, so it is destroyed after them.
    TGLOutputHost Host;
    TTextureHandle Destination;
    std::vector<TTextureHandle> Textures;
    std::unique_ptr<TZRL_ShaderRendering_Effect_Manager> Effects;
    std::unique_ptr<TZRL_VideoTextureOutput> Output;
};

TEST_F(VideoTextureOutputGL, WeightsBelowOneAddUpAndAWeightOfOneReplaces) {
    Output = std::make_unique<TZRL_VideoTextureOutput>(&Host);
    ASSERT_EQ(Output->SetDestTexture(Destination, false), D3D_OK);
    const TTextureHandle white = Filled({255, 255, 255, 255});
    // The texture weighted by the vertex colour, not washed out by it.
    ASSERT_EQ(Output->DrawTextureToRenderTarget(white, 0, true, 0, 0.5f, 0), D3D_OK);
    // 255 * 0.5 = 127.5, so each channel lands within one step of 128, alpha included.
    ExpectDestination({128, 128, 128, 128}, 1, "white at 0.5 into a cleared destination");
    // Not clearing first keeps the 128s of the first draw. Black adds nothing to the colours, but
    // its alpha is weighted like them: 255 * 0.25 is about 64, and 128 + 64 = 192.
    ASSERT_EQ(Output->DrawTextureToRenderTarget(Filled({0, 0, 0, 255}), 0, false, 0, 0.25f, 0), D3D_OK);
    ExpectDestination({128, 128, 128, 192}, 1, "black at 0.25 added");
    ASSERT_EQ(Output->DrawTextureToRenderTarget(Filled({40, 80, 120, 255}), 0, false, 0, 1.0f, 0), D3D_OK);
    // Were this draw added as well, the colours would come out near 168, 208 and 248 instead of
    // the source's own.
    ExpectDestination({40, 80, 120, 255}, 1, "a weight of one replaces");
}

TEST_F(VideoTextureOutputGL, TwoFramesBlendByTheStreamPosition) {
    Effects = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&Host);
    for (const bool effect : {false, true}) {
        Host.Effect = effect ? Effects->VideoSourceRenderer() : nullptr;
        // A fresh output for each pass, so the second one starts without the first one's back
        // buffers.
        Output = std::make_unique<TZRL_VideoTextureOutput>(&Host);
        Output->FVideoFormat = D3DFMT_A8R8G8B8;
        Output->FMultibuffer_FrameBlendingTechnique = fbtLinearBlend;
        ASSERT_EQ(Output->SetDestTexture(Destination, false), D3D_OK);
        // The first flag asks for two back buffers, without which there would be nothing to blend.
        ASSERT_EQ(Output->CheckCreateMBFrameBlenderTextures(D3DFMT_A8R8G8B8, N, N, {0, 0, int32_t(N), int32_t(N)}, true, false),
                  S_OK);
        gl::TRect target;
        const TZRL_VideoSampleData earlier = Picture({40, 0, 200, 255}, 0), later = Picture({240, 200, 0, 255}, 400000);
        // Each call passes its own frame's start and then that of the frame prepared before it, -1
        // for the first.
        ASSERT_EQ(Output->PrepareNextRTBackBufferData(earlier, {0, 0, int32_t(N), int32_t(N)}, 0, -1, target), D3D_OK);
        ASSERT_EQ(Output->PrepareNextRTBackBufferData(later, {0, 0, int32_t(N), int32_t(N)}, 400000, 0, target), D3D_OK);
        // A quarter of the way from the earlier frame to the later one.
        Output->FCachedActualStreamPosition = 100000;
        EXPECT_EQ(Output->RenderVideoRTBackbuffersToDestTextures({0, 0, int32_t(N), int32_t(N)}, 1.0f, false), D3D_OK)
            << effect;
        // The earlier frame weighs 1 - 100000 / 400000 = 0.75. The first channel is then 0.75 * 40
        // + 0.25 * 240 = 90, the second 0.25 * 200 = 50 and the third 0.75 * 200 = 150.
        ExpectDestination({90, 50, 150, 255}, 2, effect ? "effect at 0.75" : "texture program at 0.75");
        EXPECT_EQ(Output->FadeFactorInfosStr(), QStringLiteral("0.75[1.00]"));
        // At a frame's start that frame is shown whole.
        Output->FCachedActualStreamPosition = 400000;
        EXPECT_EQ(Output->RenderVideoRTBackbuffersToDestTextures({0, 0, int32_t(N), int32_t(N)}, 1.0f, false), D3D_OK);
        ExpectDestination({240, 200, 0, 255}, 1, effect ? "effect at the later frame" : "program at the later frame");
    }
}

// The start-up rehearsal of the video-source effect: nothing before the
// effect is made; then both of its programs draw (in either render target
// format) into a texture of the rehearsal's own, leaving the others alone.
TEST_F(VideoTextureOutputGL, TheEffectsRehearsalDrawsOnceTheEffectIsMadeAndTouchesNoOtherTexture) {
    Effects = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&Host);
    TZRL_ShaderRendering_EffectTechnique* effect = Effects->VideoSourceRenderer();
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->BaseEffect());
    // An effect that is already made would hide the refusal checked next, so it is unloaded first.
    if (effect->GetEffect(false))
        effect->BaseEffect()->UnloadEffect();
    EXPECT_FALSE(ZRL_RehearseVideoSourceEffect(Host.Device, *effect, D3DFMT_X8R8G8B8));
    effect->BaseEffect()->InitializeEffect();
    ASSERT_TRUE(effect->GetEffect(false));
    const TBgra kept{10, 20, 30, 255};
    // A second user of the device with a known picture in its destination; the rehearsals below
    // run while it exists.
    Output = std::make_unique<TZRL_VideoTextureOutput>(&Host);
    ASSERT_EQ(Output->SetDestTexture(Destination, false), D3D_OK);
    ASSERT_EQ(Output->DrawTextureToRenderTarget(Filled(kept), 0, true, 0, 1.0f, 0), D3D_OK);
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
        EXPECT_TRUE(ZRL_RehearseVideoSourceEffect(Host.Device, *effect, format)) << format;
    ExpectDestination(kept, 1, "the destination of another output");
}

} // namespace videotextureoutputgltest
