// The built-in effects on llvmpipe (EGL surfaceless) against CPU
// references: colour management, the video-source conversion of generated
// frames in every source layout, and the fixed-function combiner.

#include "platform/gl/GLRenderDevice.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace marlith;
using namespace marlith::gl;

namespace {

// The layouts pair pixels and halve rows, so N has to stay even, and the colour-management picture
// divides by 7, which is N - 1, so that literal changes with it.
constexpr uint32_t N = 8; // target and picture size

using TRgba = std::array<float, 4>;

// A minimal host that hands the effect manager the fixture's device and reports it as ready.
// Device has to be set before the manager is created, because both readiness answers are true
// whether or not a device is there.
class TBuiltInHost : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<TRenderDevice> Device;
    std::shared_ptr<TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

// Eight packed floats, 32 bytes. SetUp's vertex layout repeats the offsets 0, 12 and 24 by hand
// and Draw passes the struct's size as the stride, so reordering or inserting a field means
// changing the layout too.
struct TQuadVertex {
    float X, Y, Z, NX, NY, NZ, U, V;
};

// A CPU copy of a texture: normalised channels, sampled bilinearly with
// clamped edges as the device does.
struct TCpuTexture {
    uint32_t W = 0, H = 0;
    // Row after row, W * H entries; At indexes it as Y * W + X.
    std::vector<TRgba> Texels;
    // Coordinates outside the texture fall on the nearest edge texel, so Sample may ask for
    // neighbours at -1 or W. W and H must be at least 1, since clamp needs an upper bound that is
    // not below the lower one.
    TRgba At(int X, int Y) const {
        X = std::clamp(X, 0, int(W) - 1);
        Y = std::clamp(Y, 0, int(H) - 1);
        return Texels[size_t(Y) * W + size_t(X)];
    }
    TRgba Sample(float U, float V) const {
        // Texel centres lie at (i + 0.5) / W, so the half texel is taken off to count from
        // centres. With W = 8, U = 0.0625 gives x = 0 and exactly texel 0, while U = 0.5 gives x =
        // 3.5, an even mix of texels 3 and 4.
        const float x = U * float(W) - 0.5f, y = V * float(H) - 0.5f;
        // floor, not a cast, because x can be negative: U = 0 gives -0.5, which must become texel
        // -1 with weight 0.5, so that both neighbours clamp to texel 0.
        const float fx = std::floor(x), fy = std::floor(y);
        const float ax = x - fx, ay = y - fy;
        const int ix = int(fx), iy = int(fy);
        TRgba r{};
        for (int c = 0; c < 4; ++c)
            r[c] = (At(ix, iy)[c] * (1 - ax) + At(ix + 1, iy)[c] * ax) * (1 - ay) +
                   (At(ix, iy + 1)[c] * (1 - ax) + At(ix + 1, iy + 1)[c] * ax) * ay;
        return r;
    }
};

float Sat(float V) { return std::clamp(V, 0.0f, 1.0f); }

// Fixture that owns the device, the render target, both quads and the effect manager. A test makes
// its textures with MakeTexture, draws with Draw and compares with ExpectNear. GoogleTest builds a
// new fixture for each test, so effect parameters carry over between draws of one test but not
// between tests.
class BuiltInEffectsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Host.Device = CreateGLRenderDevice({}, error);
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs,
        // which is why it checks for a null device.
        ASSERT_TRUE(Host.Device) << error.toStdString();
        auto& d = *Host.Device;
        // The 32-bit format matters to Draw, which reads the target back as one uint32_t per pixel
        // and unpacks it by shifts.
        ASSERT_EQ(d.CreateTexture({TTextureKind::Texture2D, N, N, 1, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET}, Target),
                  D3D_OK);
        // Clip-space quad for colour management and the fixed pipeline
        // (texture coordinate 0,0 top left); the video-source program takes
        // the same corners as 0..1 positions.
        const TQuadVertex quad[4] = {{-1, 1, 0.5f, 0, 0, 1, 0, 0},
                                     {1, 1, 0.5f, 0, 0, 1, 1, 0},
                                     {-1, -1, 0.5f, 0, 0, 1, 0, 1},
                                     {1, -1, 0.5f, 0, 0, 1, 1, 1}};
        const TQuadVertex unit[4] = {
            {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}};
        ASSERT_EQ(d.CreateBuffer({TBufferKind::Vertex, sizeof quad}, quad, Quad), D3D_OK);
        ASSERT_EQ(d.CreateBuffer({TBufferKind::Vertex, sizeof unit}, unit, UnitQuad), D3D_OK);
        // Position, normal and texture coordinate at byte offsets 0, 12 and 24 of TQuadVertex. One
        // layout serves both quads.
        ASSERT_EQ(d.CreateVertexLayout({{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
                                       Layout),
                  D3D_OK);
        // Comes last because the manager gets a pointer to Host, which by now holds a working
        // device.
        Manager = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&Host);
    }

    void TearDown() override {
        // The manager goes before anything else is released, so that its own clean-up still finds
        // the device through Host.
        Manager.reset();
        if (!Host.Device)
            return;
        // MakeTexture records its textures here, so tests do not release them themselves.
        for (auto t : Textures)
            Host.Device->ReleaseTexture(t);
        Host.Device->ReleaseBuffer(Quad);
        Host.Device->ReleaseBuffer(UnitQuad);
        Host.Device->ReleaseVertexLayout(Layout);
        Host.Device->ReleaseTexture(Target);
    }

    // A texture from normalised texels in the given format; the CPU copy
    // holds what the device reads back (8 or 16 bits per channel).
    TTextureHandle MakeTexture(D3DFORMAT Format, uint32_t W, uint32_t H, const std::vector<TRgba>& Texels,
                               TCpuTexture* Cpu = nullptr) {
        TTextureHandle t;
        EXPECT_EQ(Host.Device->CreateTexture({TTextureKind::Texture2D, W, H, 1, 1, Format, 0}, t), D3D_OK);
        Textures.push_back(t);
        // Filled in the same order as the bytes, from the quantised values and not from the input,
        // so the reference starts from what the texture can hold.
        TCpuTexture cpu{W, H, {}};
        std::vector<uint8_t> bytes;
        // Clamps, then rounds to the nearest step with halves going up: 0.5 is 127.5 steps and is
        // stored as 128, or about 0.502.
        auto q8 = [](float v) { return uint8_t(std::lround(Sat(v) * 255.0f)); };
        auto q16 = [](float v) { return uint16_t(std::lround(Sat(v) * 65535.0f)); };
        // Low byte first: 0x1234 is stored as 34 12.
        auto put16 = [&](uint16_t v) {
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t(v >> 8));
        };
        // Bytes per texel, used below as the row pitch. A case whose texel is not four bytes has
        // to set it, or the upload reads rows at the wrong distance.
        uint32_t bpp = 4;
        for (const TRgba& p : Texels) {
            switch (Format) {
            // Only the first channel is stored. It reads back in red, green and blue with alpha 1,
            // so input in the other channels is dropped.
            case D3DFMT_L8:
                bpp = 1;
                bytes.push_back(q8(p[0]));
                cpu.Texels.push_back({q8(p[0]) / 255.0f, q8(p[0]) / 255.0f, q8(p[0]) / 255.0f, 1});
                break;
            // Luminance comes from the first channel and alpha from the fourth, in that byte
            // order.
            case D3DFMT_A8L8:
                bpp = 2;
                bytes.push_back(q8(p[0]));
                bytes.push_back(q8(p[3]));
                cpu.Texels.push_back({q8(p[0]) / 255.0f, q8(p[0]) / 255.0f, q8(p[0]) / 255.0f, q8(p[3]) / 255.0f});
                break;
            case D3DFMT_L16:
                bpp = 2;
                put16(q16(p[0]));
                cpu.Texels.push_back({q16(p[0]) / 65535.0f, q16(p[0]) / 65535.0f, q16(p[0]) / 65535.0f, 1});
                break;
            case D3DFMT_A16B16G16R16:
                bpp = 8;
                for (int c = 0; c < 4; ++c)
                    put16(q16(p[c]));
                cpu.Texels.push_back(
                    {q16(p[0]) / 65535.0f, q16(p[1]) / 65535.0f, q16(p[2]) / 65535.0f, q16(p[3]) / 65535.0f});
                break;
            default: // A8R8G8B8: B, G, R, A in memory
                // Opaque red {1, 0, 0, 1} becomes the bytes 0, 0, 255, 255. A format without a
                // case of its own is also written this way.
                for (int c : {2, 1, 0, 3})
                    bytes.push_back(q8(p[c]));
                cpu.Texels.push_back({q8(p[0]) / 255.0f, q8(p[1]) / 255.0f, q8(p[2]) / 255.0f, q8(p[3]) / 255.0f});
                break;
            }
        }
        // Rows are tightly packed, W * bpp bytes each, so Texels must hold W * H entries.
        EXPECT_EQ(Host.Device->UpdateSurface({t}, {0, 0, int32_t(W), int32_t(H)}, bytes.data(), W * bpp), D3D_OK);
        if (Cpu)
            *Cpu = std::move(cpu);
        return t;
    }

    // Draws the technique's pass over the cleared target with the given
    // textures on units 0.., returns the target's pixels.
    std::vector<TRgba> Draw(TZRL_ShaderRendering_EffectTechnique* T, bool UnitPositions,
                            const std::vector<TTextureHandle>& Units,
                            const std::function<void(TZRL_ShaderRendering_Effect&)>& Set) {
        auto& d = *Host.Device;
        TSurfaceRef rt{Target};
        EXPECT_EQ(d.SetRenderTargets(&rt, 1, {}), D3D_OK);
        d.SetViewport({0, 0, N, N});
        // Transparent black, so a pixel that no pass writes reads back as four zeros. The
        // alpha-test case relies on that.
        d.Clear(D3DCLEAR_TARGET, 0x00000000, 1, 0);
        // Blend, depth and rasteriser states are set afresh for each draw, so the result does not
        // depend on what an earlier draw left behind.
        d.SetBlendState({});
        d.SetDepthStencilState({});
        TRasterizerState noCull;
        // Without culling, the picture does not depend on the winding with which either quad
        // reaches the screen.
        noCull.Cull = D3DCULL_NONE;
        d.SetRasterizerState(noCull);
        d.SetVertexLayout(Layout);
        d.SetVertexBuffer(0, UnitPositions ? UnitQuad : Quad, 0, sizeof(TQuadVertex));
        for (uint32_t u = 0; u < Units.size(); ++u)
            d.SetTexture(u, Units[u]);
        // The lock is held from before the parameters are set until after End. The checks in
        // between are EXPECTs, which do not return, so Unlock is reached even when one of them
        // fails.
        T->Lock();
        EXPECT_TRUE(T->GetEffect(true));
        auto& fx = *T->BaseEffect();
        // Runs before Begin so that the passes draw with the new values. Parameters that Set
        // leaves alone keep their value from the previous draw with the same effect.
        Set(fx);
        uint32_t passes = 0;
        EXPECT_EQ(fx.Begin(&passes), D3D_OK);
        for (uint32_t p = 0; p < passes; ++p) {
            EXPECT_EQ(fx.BeginPass(p), D3D_OK);
            // Two triangles from the four vertices of the strip cover the whole target.
            EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            fx.EndPass();
        }
        fx.End();
        T->Unlock();
        std::vector<uint32_t> raw(N * N);
        EXPECT_EQ(d.ReadSurface(rt, {0, 0, int32_t(N), int32_t(N)}, raw.data(), N * 4), D3D_OK);
        std::vector<TRgba> out;
        // Unpacks A, R, G, B from the high byte down into red, green, blue, alpha order:
        // 0xFF804020 becomes 128, 64, 32 and 255, each over 255.
        for (uint32_t v : raw)
            out.push_back({((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f,
                           (v >> 24) / 255.0f});
        return out;
    }

    static void SetF(TZRL_ShaderRendering_Effect& E, const char* Name, float V) {
        EXPECT_EQ(E.SetValue(E.GetParameterByName(QString::fromLatin1(Name)), &V, 4), D3D_OK) << Name;
    }
    static void SetI(TZRL_ShaderRendering_Effect& E, const char* Name, int32_t V) {
        EXPECT_EQ(E.SetValue(E.GetParameterByName(QString::fromLatin1(Name)), &V, 4), D3D_OK) << Name;
    }
    // Writes the whole vector in one go, four bytes per entry, so seven entries are 28 bytes.
    static void SetInts(TZRL_ShaderRendering_Effect& E, const char* Name, const std::vector<int32_t>& V) {
        EXPECT_EQ(E.SetValue(E.GetParameterByName(QString::fromLatin1(Name)), V.data(), uint32_t(V.size() * 4)),
                  D3D_OK)
            << Name;
    }
    static void SetV(TZRL_ShaderRendering_Effect& E, const char* Name, const TRgba& V) {
        EXPECT_EQ(E.SetValue(E.GetParameterByName(QString::fromLatin1(Name)), V.data(), 16), D3D_OK) << Name;
    }
    // The quad for these effects is already in clip space, so an identity matrix leaves its
    // corners where they are.
    static void SetIdentity(TZRL_ShaderRendering_Effect& E, const char* Name) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_EQ(E.SetMatrix(E.GetParameterByName(QString::fromLatin1(Name)), m), D3D_OK) << Name;
    }

    // Every channel within Steps of 8 bits of the reference.
    static void ExpectNear(const std::vector<TRgba>& Actual, const std::function<TRgba(uint32_t X, uint32_t Y)>& Ref,
                           const std::string& What, float Steps = 1.5f) {
        // Counts mismatches in order to print at most four of them per call. The counter stands
        // after the comparison in the condition, so it moves only on a mismatch and the first ones
        // are the ones shown.
        int reported = 0;
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                // The reference may run outside 0..1 and is clamped where it is compared, because
                // the target cannot hold such values. With the default of 1.5 steps a channel may
                // be one 8-bit step off, but not two.
                const TRgba e = Ref(x, y);
                const TRgba& a = Actual[y * N + x];
                for (int c = 0; c < 4; ++c)
                    if (std::fabs(a[c] - Sat(e[c])) > Steps / 255.0f && reported++ < 4)
                        ADD_FAILURE() << What << ": pixel " << x << "," << y << " channel " << c << " is "
                                      << a[c] * 255 << ", expected " << Sat(e[c]) * 255;
            }
    }

    // Declared before Manager, which keeps a pointer to it, so it is also destroyed after it.
    TBuiltInHost Host;
    TTextureHandle Target;
    TBufferHandle Quad, UnitQuad;
    TVertexLayoutHandle Layout;
    std::vector<TTextureHandle> Textures;
    std::unique_ptr<TZRL_ShaderRendering_Effect_Manager> Manager;
};

// ---------------------------------------------------------------------------
// Colour management.

struct TColourSettings {
    // The defaults are neutral and leave a picture as it is. KneeMaster is the one value the test
    // does not send to the effect: the reference relies on the effect's declared default being 0.5
    // as well, so a case must not change it here alone.
    float InvMaster = 0, InvR = 0, KneeMaster = 0.5f, KneeR = 0, Contrast = 1, ContrastG = 1, Brightness = 1,
          Gamma = 1, GammaB = 1, CastGB = 0, CastGR = 0, CastRB = 0;
    // SecondOp counts only when Stages is above 1.
    int Stages = 1, SecondOp = 0;
};

// The order is part of the result: inversion, contrast and brightness, gamma, then the colour
// casts, then the second texture. Alpha passes through untouched unless there is a second stage.
TRgba ColourManagementReference(const TColourSettings& S, TRgba C, const TRgba& Second) {
    // Master and channel inversion add up: 0.25 and 0.75 give red a full negative while green and
    // blue stay at 0.25. The knee adds in the same way, whereas contrast and gamma multiply.
    const float inv[3] = {S.InvMaster + S.InvR, S.InvMaster, S.InvMaster};
    const float knee[3] = {S.KneeMaster + S.KneeR, S.KneeMaster, S.KneeMaster};
    const float contrast[3] = {S.Contrast, S.Contrast * S.ContrastG, S.Contrast};
    const float gamma[3] = {S.Gamma, S.Gamma, S.Gamma * S.GammaB};
    for (int c = 0; c < 3; ++c) {
        // Mixes the value with its negative. At 0.5 both halves weigh the same, so each input
        // comes out as 0.5.
        float x = C[c] * (1 - inv[c]) + (1 - C[c]) * inv[c];
        // Contrast stretches around the knee: with contrast 2 and knee 0.25, an input of 0.5
        // becomes 0.25 * 2 + 0.25 = 0.75. Clamping before the power matters, since a negative base
        // with a fractional exponent gives NaN.
        x = Sat((x - knee[c]) * contrast[c] + knee[c] + (S.Brightness - 1));
        C[c] = Sat(std::pow(x, 1.0f / gamma[c]));
    }
    // Acts only when channel Small is strictly below both others. Since just one channel can be
    // the smallest, and scaling all three alike keeps their order, at most one of the three calls
    // below changes the colour.
    auto cast = [&](float Factor, int Small, int O1, int O2) {
        if (Factor == 0 || !(C[Small] < C[O1] && C[Small] < C[O2]))
            return;
        // m is half the mean of the two larger channels, and f peaks when the small channel equals
        // m and falls to 0 at black or at that mean. For 0.2, 0.6, 0.8: m = 0.35, f = (0.35 -
        // 0.15) * 2 = 0.4, so a factor of 1 scales all three channels by 0.6.
        const float m = (C[O1] + C[O2]) / 4, f = (m - std::fabs(m - C[Small])) * 2;
        for (int c = 0; c < 3; ++c)
            C[c] *= 1 - f * Factor;
    };
    // Channel 0, red, is the smallest here; the next two calls take blue and then green as the
    // smallest.
    cast(S.CastGB, 0, 1, 2);
    cast(S.CastGR, 2, 1, 0);
    cast(S.CastRB, 1, 0, 2);
    for (int c = 0; c < 3; ++c)
        C[c] = Sat(C[c]);
    if (S.Stages > 1) {
        // The soft edge takes its alpha from the second texture and darkens by that texture's
        // colour: a red of 1 there removes the red completely.
        if (S.SecondOp == 1) {
            C[3] = Second[3];
            for (int c = 0; c < 3; ++c)
                C[c] *= 1 - Second[c];
        } else if (S.SecondOp == 2) {
            C[3] = 0; // 1 - the vertex alpha of 1
            // The second texture acts as a signed offset, with 0.5 as zero. The sum is left
            // unclamped, since ExpectNear clamps it.
            for (int c = 0; c < 3; ++c)
                C[c] += Second[c] - 0.5f;
        } else {
            // The plain stage multiplies alpha as well as colour.
            for (int c = 0; c < 4; ++c)
                C[c] *= Second[c];
        }
    }
    return C;
}

TEST_F(BuiltInEffectsGLTest, ColourManagementMatchesTheCpuReference) {
    auto* t = Manager->BTColorManagement();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->BaseEffect()->EffectResult(), D3D_OK) << t->BaseEffect()->EffectErrorMessage().toStdString();
    // Red rises with x, green with y, blue cycles through five levels and alpha falls from 1 to
    // 0.5, so swapped channels or axes show up as mismatches.
    std::vector<TRgba> picture;
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x)
            picture.push_back({x / 7.0f, y / 7.0f, (x + y) % 5 / 4.0f, 1.0f - x / 14.0f});
    TCpuTexture cpu, cpu2;
    const TTextureHandle image = MakeTexture(D3DFMT_A8R8G8B8, N, N, picture, &cpu);
    std::vector<TRgba> grey(N * N, {0.5f, 0.5f, 0.5f, 0.5f}), soft;
    for (uint32_t i = 0; i < N * N; ++i)
        soft.push_back({i % N / 7.0f, 0.25f, 0.0f, 0.75f});
    TCpuTexture cpuGrey, cpuSoft;
    const TTextureHandle greyTex = MakeTexture(D3DFMT_A8R8G8B8, N, N, grey, &cpuGrey);
    const TTextureHandle softTex = MakeTexture(D3DFMT_A8R8G8B8, N, N, soft, &cpuSoft);

    struct TCase {
        const char* Name;
        TColourSettings S;
        // Chooses the soft texture over the grey one, for the draw and for the reference alike.
        bool Soft = false;
    };
    // Starts from the neutral defaults and applies one change, so a case states only what differs.
    auto with = [](std::function<void(TColourSettings&)> F) {
        TColourSettings s;
        F(s);
        return s;
    };
    const TCase cases[] = {
        {"defaults leave the picture unchanged", {}},
        {"master inversion 1 gives the negative", with([](auto& s) { s.InvMaster = 1; })},
        {"master inversion 0.5 gives mid-grey", with([](auto& s) { s.InvMaster = 0.5f; })},
        {"master and red inversion add up", with([](auto& s) { s.InvMaster = 0.25f, s.InvR = 0.75f; })},
        {"contrast around the knee", with([](auto& s) { s.Contrast = 2, s.ContrastG = 0.5f, s.KneeR = -0.25f; })},
        {"brightness and gamma", with([](auto& s) { s.Brightness = 1.2f, s.Gamma = 2.2f, s.GammaB = 0.5f; })},
        {"colour-cast corrections", with([](auto& s) { s.CastGB = 1, s.CastGR = 0.5f, s.CastRB = 0.75f; })},
        {"an information stage of grey 0.5 adds nothing", with([](auto& s) { s.Stages = 2, s.SecondOp = 2; })},
        {"a soft-edge stage darkens and sets alpha", with([](auto& s) { s.Stages = 2, s.SecondOp = 1; }), true},
        {"a normal stage modulates", with([](auto& s) { s.Stages = 2, s.SecondOp = 0; }), true},
    };
    for (const TCase& c : cases) {
        const TCpuTexture& second = c.Soft ? cpuSoft : cpuGrey;
        // The values that cases change are all sent again for each draw, so no case inherits a
        // setting from the one before. The second texture is bound even for one-stage cases, where
        // the reference ignores it.
        const auto out = Draw(t, false, {image, c.Soft ? softTex : greyTex}, [&](TZRL_ShaderRendering_Effect& e) {
            SetIdentity(e, "matWorldViewProj");
            SetI(e, "iNumTexStagesUsed", c.S.Stages);
            // The quad has one coordinate set.
            SetInts(e, "iTexCoordIndex", {0, 0, 0, 0, 0, 0, 0});
            // Entry 0 belongs to the picture itself and entry 1 to the second texture.
            SetInts(e, "iColorAndAlphaOpType", {0, c.S.SecondOp, 0, 0, 0, 0, 0});
            SetF(e, "fInvertion_Master", c.S.InvMaster);
            SetF(e, "fInvertion_R", c.S.InvR);
            SetF(e, "fContrastKnee_R", c.S.KneeR);
            SetF(e, "fContrast_Master", c.S.Contrast);
            SetF(e, "fContrast_G", c.S.ContrastG);
            SetF(e, "fBrightness_Master", c.S.Brightness);
            SetF(e, "fGammaCorrectionFactor_Master", c.S.Gamma);
            SetF(e, "fGammaCorrectionFactor_B", c.S.GammaB);
            SetF(e, "fEffectFactor_GB", c.S.CastGB);
            SetF(e, "fEffectFactor_GR", c.S.CastGR);
            SetF(e, "fEffectFactor_RB", c.S.CastRB);
        });
        ExpectNear(
            out,
            [&](uint32_t x, uint32_t y) {
                // Picture and target have the same size, so pixel x, y samples the centre of texel
                // x, y and the reference needs no filtering.
                return ColourManagementReference(c.S, cpu.At(int(x), int(y)), second.At(int(x), int(y)));
            },
            c.Name);
    }
    // The defaults as the effect file declares them.
    auto& fx = *t->BaseEffect();
    // Both variables start at values other than the expected defaults, so a read that writes
    // nothing cannot pass.
    float knee = 0;
    int32_t stages = 0;
    fx.Lock();
    // The last case changed values; a fresh compile restores the defaults.
    fx.ForceEffect_Reinit(true);
    EXPECT_EQ(fx.InitializeEffect(), D3D_OK);
    EXPECT_EQ(fx.GetValue(fx.GetParameterByName(QStringLiteral("fContrastKnee_Master")), &knee, 4), D3D_OK);
    EXPECT_EQ(fx.GetValue(fx.GetParameterByName(QStringLiteral("iNumTexStagesUsed")), &stages, 4), D3D_OK);
    fx.Unlock();
    EXPECT_FLOAT_EQ(knee, 0.5f);
    EXPECT_EQ(stages, 1);
}

// ---------------------------------------------------------------------------
// Video-source conversion.

TRgba YuvToRgb(float Y, float U, float V, float A) {
    // Scales 0..1 to 256 steps and removes the offsets: luma 16 is black and chroma 128 is
    // neutral. Y = 16/256 with neutral chroma gives 128 / 256 = 0.5, about 0.002 after the last
    // division. Y = 1 gives about 280, which the clamp holds at 256, or 1.0.
    const float c = 256 * Y - 16, d = 256 * U - 128, e = 256 * V - 128;
    return {std::clamp((298 * c + 409 * e + 128) / 256, 0.0f, 256.0f) / 256,
            std::clamp((298 * c - 100 * d - 208 * e + 128) / 256, 0.0f, 256.0f) / 256,
            std::clamp((298 * c + 516 * d + 128) / 256, 0.0f, 256.0f) / 256, A};
}

// The conversion as the formula gives it, on the CPU copy of a frame. Half a
// texel is added only to positions computed from whole texel numbers.
TRgba ConvertReference(const TCpuTexture& F, int Method, bool Flip, float tx, float ty) {
    // The size of the stored frame, which for packed and planar layouts differs from the picture:
    // a YUY2 frame for 8 pixels is 16 texels wide.
    const float W = float(F.W), H = float(F.H), px = 1 / W, py = 1 / H;
    float Px = W * tx, Py = H * ty;
    // Both forms of the row have to turn over, because some methods sample at ty and others
    // compute a row from Py.
    if (Flip) {
        ty = 1 - ty;
        Py = H - Py;
    }
    auto s = [&](float x, float y) { return F.Sample(x, y); };
    switch (Method) {
    case 0:
        return s(tx, ty);
    case 1:
    // Two texels per pixel, four per pixel pair. After halving, Px is x + 0.5. For x = 5 in YUY2,
    // luma is texel 2 * 5 = 10, and pair 2 has U at texel 9 and V at texel 11. In UYVY the same
    // pixel reads luma 11, U 8 and V 10.
    case 10: {
        Px /= 2;
        const float y = Method == 1 ? py / 2 + std::trunc(Py) / H : Py / H;
        const float yx = (Method == 1 ? px / 2 : 1.5f * px) + 2 * std::trunc(Px) / W;
        const float ux = (Method == 1 ? 1.5f * px : px / 2) + 4 * std::trunc(Px / 2) / W;
        return YuvToRgb(s(yx, y)[0], s(ux, y)[0], s(ux + 2 * px, y)[0], 1);
    }
    // Luma fills the upper two thirds. The V block starts at 2/3 of the height and the U block at
    // 5/6, but YuvToRgb takes U first, so the later block is the one sampled first.
    case 2: {
        const float cx = (Px / 2) / W;
        return YuvToRgb(s(tx, ty / 1.5f)[0], s(cx, 5.0f / 6 + ty / 6)[0], s(cx, 2.0f / 3 + ty / 6)[0], 1);
    }
    case 6: {
        const TRgba t = s(tx, ty);
        return YuvToRgb(t[0], t[1], t[2], t[3]);
    }
    // Luma sits in green, U in blue and V in red. These orders have to agree with the ones
    // StoreFrame writes for methods 6 to 8.
    case 7: {
        const TRgba t = s(tx, ty);
        return YuvToRgb(t[1], t[2], t[0], t[3]);
    }
    case 8: {
        const TRgba t = s(tx, ty);
        return YuvToRgb(t[1], t[0], t[2], t[3]);
    }
    // Three stacked planes, each a third of the height: Y in red, then V in blue, then U in green.
    case 9:
        return YuvToRgb(s(tx, ty / 3)[0], s(tx, 2.0f / 3 + ty / 3)[1], s(tx, 1.0f / 3 + ty / 3)[2], 1);
    // Chroma fills the lower half with one row per picture row, so only x is halved. For x = 5,
    // trunc(5.5 / 2) = 2, which puts U at texel 4 and V at texel 5.
    case 11: {
        const float ux = px / 2 + 2 * std::trunc(Px / 2) / W, uy = 0.5f + ty / 2;
        return YuvToRgb(s(tx, ty / 2)[0], s(ux, uy)[0], s(ux + px, uy)[0], 1);
    }
    case 12:
    case 13: {
        // Centre of the first of the pixel's three texels: for x = 5 in a 24-texel row that is
        // (0.5 + 15) / 24. Method 12 stores blue first, so its samples are returned in reverse.
        const float x0 = px / 2 + std::trunc(tx * W / 3) / (W / 3);
        const float a = s(x0, ty)[0], b = s(x0 + px, ty)[0], c = s(x0 + 2 * px, ty)[0];
        return Method == 12 ? TRgba{c, b, a, 1} : TRgba{a, b, c, 1};
    }
    // Methods 3 and 4, which differ only in the channel that holds the data.
    default: {
        const int ch = Method >= 4 ? 3 : 0;
        const float ux = px / 2 + std::trunc(Px / 2) / (W / 2);
        // The chroma rows follow H / 1.5 luma rows, one for every two picture rows. With H = 12
        // and y = 5, Py is 8.25, trunc(8.25 / 3) = 2, and the row is 8 + 2 = 10.
        const float uy = py / 2 + (H / 1.5f + std::trunc(Py / 3)) / H;
        return YuvToRgb(s(tx, ty / 1.5f)[ch], s(ux, uy)[ch], s(ux + px, uy)[ch], 1);
    }
    }
}

// A generated picture in Y, U, V and alpha, and the same picture stored in
// each source layout.
struct TYuvPicture {
    // Indexed by row, then column, with values in 0..1.
    float Y[N][N], U[N][N], V[N][N], A[N][N];
    // Smooth chroma for layouts whose chroma is read between texels (the
    // device filters with 8-bit weights).
    TYuvPicture(int Seed, bool SmoothChroma) {
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                if (SmoothChroma) {
                    // Luma runs over 16..235 in 8-bit steps. Seed shifts the pattern, so two
                    // frames with different seeds differ: the first pixel is 16 for seed 0 and 37
                    // for seed 3.
                    Y[y][x] = (16 + ((x * 29 + y * 13 + Seed * 7) % 220)) / 255.0f;
                    U[y][x] = 0.3f + 0.02f * float(x) + 0.01f * float(y + Seed);
                    V[y][x] = 0.6f - 0.01f * float(x + Seed) + 0.02f * float(y);
                    A[y][x] = 1;
                    continue;
                }
                Y[y][x] = (16 + ((x * 29 + y * 13 + Seed * 7) % 220)) / 255.0f;
                U[y][x] = (40 + ((x * 17 + y * 31 + Seed * 11) % 180)) / 255.0f;
                V[y][x] = (60 + ((x * 23 + y * 7 + Seed * 5) % 160)) / 255.0f;
                A[y][x] = (255 - ((x + y * 3 + Seed) % 8) * 20) / 255.0f;
            }
    }
};

struct TLayout {
    const char* Name;
    int Method;
    D3DFORMAT Format;
    // Size of the stored texture in texels, not of the picture: RGB24 needs 24 by 8 for an 8 by 8
    // picture.
    uint32_t W, H;
    std::vector<TRgba> Texels;
};

// Writes a picture in the arrangement that ConvertReference reads back, so the two change
// together. Their defaults differ: here it stands for the RGB methods 12 and 13, there for NV12.
// Methods 5, 14 and 15 have no case and must not be passed in.
TLayout StoreFrame(const TYuvPicture& P, int Method) {
    auto plane = [](uint32_t W, uint32_t H) { return std::vector<TRgba>(size_t(W) * H, TRgba{0, 0, 0, 1}); };
    // Repeats the value in all colour channels, because the single-channel formats store the first
    // and read back in all three.
    auto lum = [](float V) { return TRgba{V, V, V, 1}; };
    switch (Method) {
    case 0: {
        TLayout l{"RGBA", 0, D3DFMT_A8R8G8B8, N, N, plane(N, N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x)
                l.Texels[y * N + x] = {P.Y[y][x], P.U[y][x], P.V[y][x], P.A[y][x]};
        return l;
    }
    case 1:
    case 10: { // Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY) per pixel pair
        TLayout l{Method == 1 ? "YUY2" : "UYVY", Method, D3DFMT_L8, 2 * N, N, plane(2 * N, N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t m = 0; m < N / 2; ++m) {
                // Chroma comes from the left pixel of the pair, and the right pixel's chroma is
                // not stored. ConvertReference likewise reads one U and one V for both pixels.
                const float y0 = P.Y[y][2 * m], y1 = P.Y[y][2 * m + 1], u = P.U[y][2 * m], v = P.V[y][2 * m];
                const float seq1[4] = {y0, u, y1, v}, seq10[4] = {u, y0, v, y1};
                for (uint32_t k = 0; k < 4; ++k)
                    l.Texels[y * 2 * N + 4 * m + k] = lum(Method == 1 ? seq1[k] : seq10[k]);
            }
        return l;
    }
    case 2: { // YV12: Y plane, then V and U quarter planes row after row
        TLayout l{"YV12", 2, D3DFMT_L8, N, N * 3 / 2, plane(N, N * 3 / 2)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x)
                l.Texels[y * N + x] = lum(P.Y[y][x]);
        for (uint32_t i = 0; i < N * N / 4; ++i) {
            // i runs through the quarter plane in its own row order, four samples to a row. i = 6
            // is chroma row 1, column 2, taken from picture row 2, column 4, and lands at index 64
            // + 6, in frame row 8.
            const uint32_t cy = i / (N / 2) * 2, cx = i % (N / 2) * 2;
            l.Texels[N * N + i] = lum(P.V[cy][cx]);
            l.Texels[N * N + N * N / 4 + i] = lum(P.U[cy][cx]);
        }
        return l;
    }
    case 3:
    case 4: { // NV12: Y plane, then interleaved U/V; method 4 in alpha
        TLayout l{Method == 3 ? "NV12" : "NV12 in alpha", Method, Method == 3 ? D3DFMT_L8 : D3DFMT_A8L8, N,
                  N * 3 / 2, plane(N, N * 3 / 2)};
        // For the alpha variant, luminance gets a constant 0.2, so a program that reads the wrong
        // channel fails the comparison.
        auto put = [&](uint32_t I, float V) { l.Texels[I] = Method == 3 ? lum(V) : TRgba{0.2f, 0.2f, 0.2f, V}; };
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x)
                put(y * N + x, P.Y[y][x]);
        for (uint32_t cy = 0; cy < N / 2; ++cy)
            for (uint32_t m = 0; m < N / 2; ++m) {
                // One U and V pair for each block of 2 by 2 pixels, taken from its top left pixel.
                put(N * N + cy * N + 2 * m, P.U[2 * cy][2 * m]);
                put(N * N + cy * N + 2 * m + 1, P.V[2 * cy][2 * m]);
            }
        return l;
    }
    case 6:
    case 7:
    case 8: { // AYUV, Y410 and Y416 channel orders
        TLayout l{Method == 6 ? "AYUV" : Method == 7 ? "Y410" : "Y416", Method,
                  Method == 8 ? D3DFMT_A16B16G16R16 : D3DFMT_A8R8G8B8, N, N, plane(N, N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                const float Y = P.Y[y][x], U = P.U[y][x], V = P.V[y][x], A = P.A[y][x];
                l.Texels[y * N + x] = Method == 6 ? TRgba{Y, U, V, A} : Method == 7 ? TRgba{V, Y, U, A}
                                                                                    : TRgba{U, Y, V, A};
            }
        return l;
    }
    case 9: { // 4:4:4 planes Y, V, U, each in its own channel
        TLayout l{"4:4:4", 9, D3DFMT_A8R8G8B8, N, 3 * N, plane(N, 3 * N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                // The channels that a plane does not use hold 0.3, so reading from the wrong
                // channel or plane gives visibly wrong colours.
                l.Texels[y * N + x] = {P.Y[y][x], 0.3f, 0.3f, 1};
                l.Texels[(N + y) * N + x] = {0.3f, 0.3f, P.V[y][x], 1};
                l.Texels[(2 * N + y) * N + x] = {0.3f, P.U[y][x], 0.3f, 1};
            }
        return l;
    }
    case 11: { // P216: Y plane, then interleaved U/V per row, 16 bits
        TLayout l{"P216", 11, D3DFMT_L16, N, 2 * N, plane(N, 2 * N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x)
                l.Texels[y * N + x] = lum(P.Y[y][x]);
        // Chroma is halved across but not down, so there are as many chroma rows as picture rows.
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t m = 0; m < N / 2; ++m) {
                l.Texels[(N + y) * N + 2 * m] = lum(P.U[y][2 * m]);
                l.Texels[(N + y) * N + 2 * m + 1] = lum(P.V[y][2 * m]);
            }
        return l;
    }
    default: { // 12: RGB24 as B, G, R bytes; 13: RGB48 as R, G, B words
        TLayout l{Method == 12 ? "RGB24 in L8" : "RGB48 in L16", Method, Method == 12 ? D3DFMT_L8 : D3DFMT_L16,
                  3 * N, N, plane(3 * N, N)};
        for (uint32_t y = 0; y < N; ++y)
            for (uint32_t x = 0; x < N; ++x) {
                // The three picture planes serve directly as red, green and blue here; the
                // reference applies no YUV conversion to these methods.
                const float r = P.Y[y][x], g = P.U[y][x], b = P.V[y][x];
                const float seq12[3] = {b, g, r}, seq13[3] = {r, g, b};
                for (uint32_t k = 0; k < 3; ++k)
                    l.Texels[y * 3 * N + 3 * x + k] = lum(Method == 12 ? seq12[k] : seq13[k]);
            }
        return l;
    }
    }
}

TEST_F(BuiltInEffectsGLTest, VideoSourceConvertsEveryLayoutAsTheFormulaSays) {
    auto* t = Manager->VideoSourceRenderer();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->BaseEffect()->EffectResult(), D3D_OK) << t->BaseEffect()->EffectErrorMessage().toStdString();
    for (int method : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}) {
        // Two different frames, so a blend that uses the wrong frame or weight shows. Only method
        // 2 needs the smooth chroma.
        const TYuvPicture a(0, method == 2), b(3, method == 2);
        TLayout la = StoreFrame(a, method), lb = StoreFrame(b, method);
        TCpuTexture ca, cb;
        const TTextureHandle ta = MakeTexture(la.Format, la.W, la.H, la.Texels, &ca);
        const TTextureHandle tb = MakeTexture(lb.Format, lb.W, lb.H, lb.Texels, &cb);
        struct TBlend {
            float Blend, Master;
            bool Flip;
            // The method number sent to the effect. The reference goes on using the loop's method,
            // so aliases can be checked against it.
            int MethodValue;
        };
        // Methods 5, 14 and 15 read as method 4 (NV12 in alpha).
        std::vector<TBlend> blends = {{1, 1, false, method}, {0.25f, 0.8f, method == 0 || method == 3, method}};
        if (method == 4)
            blends.push_back({0.5f, 1, false, 15});
        for (const TBlend& bl : blends) {
            const auto out = Draw(t, true, {ta, tb}, [&](TZRL_ShaderRendering_Effect& e) {
                SetI(e, "VideoSourceRenderer_iMethod", bl.MethodValue);
                // Width, height and pixel factors describe the stored frame, as they do in
                // ConvertReference, not the 8 by 8 picture.
                SetI(e, "VideoSourceRenderer_iWidthIn", int32_t(la.W));
                SetI(e, "VideoSourceRenderer_iHeightIn", int32_t(la.H));
                SetF(e, "VideoSourceRenderer_fOnePixelXFactor", 1.0f / float(la.W));
                SetF(e, "VideoSourceRenderer_fOnePixelYFactor", 1.0f / float(la.H));
                SetF(e, "VideoSourceRenderer_fBlendFactor", bl.Blend);
                SetF(e, "VideoSourceRenderer_fMasterBlendFactor", bl.Master);
                SetI(e, "VideoSourceRenderer_bFlipVertical", bl.Flip ? 1 : 0);
            });
            ExpectNear(
                out,
                [&](uint32_t x, uint32_t y) {
                    // The centre of the target pixel: pixel 0 is at 0.0625.
                    const float tx = (x + 0.5f) / N, ty = (y + 0.5f) / N;
                    // Each frame is converted before the blend. The conversion clamps, so mixing
                    // the YUV values first could give other colours.
                    const TRgba pa = ConvertReference(ca, method, bl.Flip, tx, ty);
                    const TRgba pb = ConvertReference(cb, method, bl.Flip, tx, ty);
                    TRgba r;
                    for (int c = 0; c < 4; ++c)
                        r[c] = (pa[c] * bl.Blend + pb[c] * (1 - bl.Blend)) * bl.Master;
                    return r;
                },
                std::string(la.Name) + " blend " + std::to_string(bl.Blend) + (bl.Flip ? " flipped" : ""),
                // YV12 chroma is filtered between texels; the device rounds
                // the filtered sample to 8 bits before the conversion, whose
                // gain reaches 516/256.
                method == 2 ? 3.0f : 1.5f);
        }
        // Only these two of the methods whose frame matches the target's size are compared with
        // the stored texels directly, without going through ConvertReference. The frame size set
        // by the draws above stays in force.
        if (method == 0 || method == 6) {
            // Blend 1 shows frame a texel for texel; master 0 is transparent black.
            const auto one = Draw(t, true, {ta, tb}, [&](TZRL_ShaderRendering_Effect& e) {
                SetI(e, "VideoSourceRenderer_iMethod", method);
                SetF(e, "VideoSourceRenderer_fBlendFactor", 1);
                SetF(e, "VideoSourceRenderer_fMasterBlendFactor", 1);
                SetI(e, "VideoSourceRenderer_bFlipVertical", 0);
            });
            ExpectNear(
                one,
                [&](uint32_t x, uint32_t y) {
                    const TRgba& p = ca.Texels[y * N + x];
                    return method == 0 ? p : YuvToRgb(p[0], p[1], p[2], p[3]);
                },
                std::string(la.Name) + " frame a only");
            // Sets only the master factor; everything else carries over from the draw before.
            // Alpha is expected to go to zero too.
            const auto none = Draw(t, true, {ta, tb}, [&](TZRL_ShaderRendering_Effect& e) {
                SetF(e, "VideoSourceRenderer_fMasterBlendFactor", 0);
            });
            ExpectNear(none, [](uint32_t, uint32_t) { return TRgba{0, 0, 0, 0}; }, "master 0");
        }
    }
}

// ---------------------------------------------------------------------------
// Fixed-function emulation: the texture-stage combiner.

enum : int { ArgDiffuse = 0, ArgCurrent = 1, ArgTexture = 2, ArgFactor = 3, ModComplement = 16, ModAlpha = 32 };

// DrawStages sends this as vAmbientColor, and the references use it as the diffuse argument and as
// the current colour of stage 0.
const TRgba Diffuse{0.5f, 0.7f, 0.2f, 0.9f};
const TRgba Factor{0.25f, 0.5f, 0.75f, 0.6f};
// Texture values as 8 bits hold them.
constexpr float Q(int V) { return float(V) / 255.0f; }
// About 0.8, 0.3, 0.6 and 0.4. Four different channels make a swapped one show up.
const TRgba Tex0{Q(204), Q(77), Q(153), Q(102)};
const TRgba Tex1{Q(51), Q(230), Q(102), Q(179)};

TRgba ArgumentRef(int Arg, const TRgba& Current, const TRgba& Tex) {
    // The low four bits choose the source, and the modifiers 16 and 32 are separate bits on top. A
    // source without a match reads as diffuse.
    TRgba v = (Arg & 15) == ArgCurrent ? Current : (Arg & 15) == ArgTexture ? Tex : (Arg & 15) == ArgFactor ? Factor
                                                                                                         : Diffuse;
    // Complements alpha as well, so both modifiers together give 1 - alpha in each channel: for
    // Tex0 that is 1 - 0.4 = 0.6.
    if (Arg & ModComplement)
        for (float& c : v)
            c = 1 - c;
    if (Arg & ModAlpha)
        v = {v[3], v[3], v[3], v[3]};
    return v;
}

// One channel of an operation as the fixed pipeline defines it.
float OperateRef(int Op, const TRgba& A1, const TRgba& A2, const TRgba& Current, const TRgba& Tex, int C) {
    const float a = A1[C], b = A2[C];
    // Operations 17 to 20 treat alpha apart: there it is simply the first argument.
    const bool alpha = C == 3;
    switch (Op) {
    case 1: return a;
    case 2: return b;
    case 3: return a * b;
    case 4: return 2 * a * b;
    case 5: return 4 * a * b;
    case 6: return a + b;
    case 7: return a + b - 0.5f;
    case 8: return 2 * (a + b - 0.5f);
    case 9: return a - b;
    case 10: return a + b - a * b;
    // Operations 11, 12, 13 and 15 are the same blend with its weight taken from diffuse, texture,
    // factor or current alpha. Operation 14 differs in that the first argument is not multiplied
    // by the alpha.
    case 11: return a * Diffuse[3] + b * (1 - Diffuse[3]);
    case 12: return a * Tex[3] + b * (1 - Tex[3]);
    case 13: return a * Factor[3] + b * (1 - Factor[3]);
    case 14: return a + b * (1 - Tex[3]);
    case 15: return a * Current[3] + b * (1 - Current[3]);
    case 16: return a;
    case 17: return alpha ? a : a + A1[3] * b;
    case 18: return alpha ? a : a * b + A1[3];
    case 19: return alpha ? a : (1 - A1[3]) * b + a;
    case 20: return alpha ? a : (1 - a) * b + A1[3];
    // Dot product of the two colours after mapping 0..1 to -1..1, so 0.5 counts as zero. It does
    // not depend on C: all four channels get the same value.
    case 23: {
        float d = 0;
        for (int k = 0; k < 3; ++k)
            d += (A1[k] - 0.5f) * 2 * (A2[k] - 0.5f) * 2;
        return d;
    }
    // Codes without a case, such as 0, 21 and 22, pass the current colour through.
    default: return Current[C];
    }
}

// Both arguments are worked out from the same incoming colour, and the result is clamped before a
// later stage can use it. Operation 5 on 0.8 and 0.5 gives 1.6, which goes on as 1.
TRgba StageRef(int Op, int Arg1, int Arg2, const TRgba& Current, const TRgba& Tex) {
    const TRgba a1 = ArgumentRef(Arg1, Current, Tex), a2 = ArgumentRef(Arg2, Current, Tex);
    TRgba r;
    for (int c = 0; c < 4; ++c)
        r[c] = Sat(OperateRef(Op, a1, a2, Current, Tex, Op == 23 ? 0 : c));
    return r;
}

// Adds a draw of the fixed-function effect that sets up texture stages and returns one pixel, for
// comparison with StageRef.
class FixedFunctionGLTest : public BuiltInEffectsGLTest {
protected:
    struct TStage {
        // Operation 0 disables the stage, so a braced list may name just the operation.
        int Op = 0, Arg1 = ArgTexture, Arg2 = ArgCurrent;
    };
    // Takes at most three stages, as the parameter arrays have three entries and the loop writes
    // by index; missing ones stay at 0, disabled. More runs after the standard parameters and so
    // can override them.
    TRgba DrawStages(const std::vector<TStage>& Stages, const std::function<void(TZRL_ShaderRendering_Effect&)>& More) {
        auto* t = Manager->ObjectDrawDefault();
        EXPECT_TRUE(t);
        // A fatal ASSERT cannot be used in a function that returns a value, hence the check and
        // the early return of a zero colour.
        if (!t)
            return {};
        // Created on the first draw of a test and reused by the later ones. Being a single texel
        // each, they give the same colour at any coordinate.
        if (!T0) {
            T0 = MakeTexture(D3DFMT_A8R8G8B8, 1, 1, {Tex0});
            T1 = MakeTexture(D3DFMT_A8R8G8B8, 1, 1, {Tex1});
        }
        const auto out = Draw(t, false, {T0, T1}, [&](TZRL_ShaderRendering_Effect& e) {
            for (const char* m : {"matWorldViewProj", "matWorldView", "matWorldViewIT"})
                SetIdentity(e, m);
            SetV(e, "vAmbientColor", Diffuse);
            SetV(e, "vTextureFactor", Factor);
            std::vector<int32_t> op(3, 0), a1(3, 0), a2(3, 0);
            for (size_t i = 0; i < Stages.size(); ++i)
                op[i] = Stages[i].Op, a1[i] = Stages[i].Arg1, a2[i] = Stages[i].Arg2;
            // Colour and alpha get the same operation and arguments, so one StageRef call
            // describes all four channels.
            SetInts(e, "iColorOpType", op);
            SetInts(e, "iColorOpArg1", a1);
            SetInts(e, "iColorOpArg2", a2);
            SetInts(e, "iAlphaOpType", op);
            SetInts(e, "iAlphaOpArg1", a1);
            SetInts(e, "iAlphaOpArg2", a2);
            SetInts(e, "bTexSet", {1, 1, 0});
            SetI(e, "iFogType", 0);
            // Several callers pass nullptr, and calling an empty std::function throws.
            if (More)
                More(e);
        });
        // One pixel near the centre, index 36, is enough: textures, colours and depth are constant
        // across the quad.
        return out[N / 2 * N + N / 2];
    }
    static void ExpectPixel(const TRgba& Actual, const TRgba& Expected, const std::string& What) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Actual[c], Expected[c], 1.5f / 255.0f) << What << " channel " << c;
    }
    TTextureHandle T0, T1;
};

TEST_F(FixedFunctionGLTest, EffectCompilesWithTheDeclaredDefaults) {
    auto* t = Manager->ObjectDrawDefault();
    ASSERT_TRUE(t);
    auto& fx = *t->BaseEffect();
    ASSERT_EQ(fx.EffectResult(), D3D_OK) << fx.EffectErrorMessage().toStdString();
    // 48 floats hold three 4 by 4 matrices, one after another.
    float material[4] = {}, fogEnd = 0, transforms[48] = {};
    fx.Lock();
    EXPECT_EQ(fx.GetValue(fx.GetParameterByName(QStringLiteral("vMaterialColor")), material, 16), D3D_OK);
    EXPECT_EQ(fx.GetValue(fx.GetParameterByName(QStringLiteral("fFogEnd")), &fogEnd, 4), D3D_OK);
    EXPECT_EQ(fx.GetValue(fx.GetParameterByName(QStringLiteral("mTexTransformation")), transforms, sizeof transforms),
              D3D_OK);
    EXPECT_NE(fx.GetParameterByName(QStringLiteral("lights[3].vSpot")), 0u);
    fx.Unlock();
    EXPECT_NEAR(material[0] * 255, 192, 0.01);
    EXPECT_NEAR(material[2] * 255, 96, 0.01);
    EXPECT_EQ(fogEnd, 10.0f);
    // Index 21 is the second diagonal element of the second matrix.
    EXPECT_EQ(transforms[16 + 5], 1.0f); // stage 1 starts as the identity
}

TEST_F(FixedFunctionGLTest, EveryOperationAndModifierMatchesTheCpuTable) {
    // Each of the 23 operations is drawn with four modifier combinations, 92 draws in all. Codes
    // 21 and 22 have no case in OperateRef, so for them the diffuse colour is expected.
    for (int op = 1; op <= 23; ++op)
        for (int mod : {0, int(ModComplement), int(ModAlpha), ModComplement | ModAlpha}) {
            const int arg1 = ArgTexture | mod;
            const TRgba got = DrawStages({{op, arg1, ArgDiffuse}}, nullptr);
            // Diffuse is passed as the current colour because stage 0 has no earlier result.
            ExpectPixel(got, StageRef(op, arg1, ArgDiffuse, Diffuse, Tex0),
                        "operation " + std::to_string(op) + " modifier " + std::to_string(mod));
        }
    // Each argument source, selected.
    for (int arg : {int(ArgDiffuse), int(ArgCurrent), int(ArgTexture), int(ArgFactor)})
        ExpectPixel(DrawStages({{1, arg, ArgDiffuse}}, nullptr), StageRef(1, arg, ArgDiffuse, Diffuse, Tex0),
                    "argument " + std::to_string(arg));
}

TEST_F(FixedFunctionGLTest, StagesChainUntilADisabledOneAndFogMixesIn) {
    // Stage 0 modulates texture and diffuse, stage 1 adds its texture to the
    // current result, stage 2 is disabled.
    const TRgba s0 = StageRef(3, ArgTexture, ArgDiffuse, Diffuse, Tex0);
    // Takes s0 as its current colour. Green shows the clamp: 0.302 * 0.7 = 0.211, plus 0.902 is
    // 1.113, stored as 1.
    const TRgba s1 = StageRef(6, ArgTexture, ArgCurrent, s0, Tex1);
    ExpectPixel(DrawStages({{3, ArgTexture, ArgDiffuse}, {6, ArgTexture, ArgCurrent}}, nullptr), s1, "chain");
    // A disabled first stage leaves the diffuse colour.
    ExpectPixel(DrawStages({{0}, {6, ArgTexture, ArgCurrent}}, nullptr), Diffuse, "disabled");
    // Luminance bump mapping scales the next stage's texture by
    // blue * scale + offset.
    const float l = Sat(Tex0[2] * 0.5f + 0.25f);
    // Tex0's blue of 0.6 gives l = 0.6 * 0.5 + 0.25 = 0.55, so red falls from 0.2 to 0.11. Alpha
    // is not scaled.
    const TRgba scaled{Tex1[0] * l, Tex1[1] * l, Tex1[2] * l, Tex1[3]};
    ExpectPixel(DrawStages({{22}, {1, ArgTexture, ArgCurrent}},
                           [](TZRL_ShaderRendering_Effect& e) {
                               SetF(e, "fBumpEnvLScale", 0.5f);
                               SetF(e, "fBumpEnvLOffset", 0.25f);
                           }),
                scaled, "bump luminance");
    // Linear fog from 0 to 1 at view depth 0.5: half the fog colour.
    const TRgba fog{1, 0, 0, 1};
    // The quad's z is 0.5 and the matrices are identities, so the fog weight is one half: red is
    // (0.4 + 1) / 2 = 0.7. Alpha keeps the stage's result.
    const TRgba mixed{(s0[0] + fog[0]) / 2, (s0[1] + fog[1]) / 2, (s0[2] + fog[2]) / 2, s0[3]};
    ExpectPixel(DrawStages({{3, ArgTexture, ArgDiffuse}},
                           [&](TZRL_ShaderRendering_Effect& e) {
                               SetI(e, "iFogType", 3);
                               SetV(e, "vFogColor", fog);
                               SetF(e, "fFogStart", 0);
                               SetF(e, "fFogEnd", 1);
                           }),
                mixed, "fog");
}

// The plain picture (texture times diffuse colour and nothing else) draws
// with a short program of its own; every state that leaves it goes back to
// the general one, and back again, on the same effect, each time with its
// own colours.
TEST_F(FixedFunctionGLTest, ThePlainPictureAndTheStatesThatLeaveItDrawTheirOwnColours) {
    const TRgba s0 = StageRef(3, ArgTexture, ArgDiffuse, Diffuse, Tex0);
    const TRgba fog{1, 0, 0, 1};
    TRgba lit = s0;
    // The 0.5 of ambient light raises the diffuse colour by half, and that sum is clamped before
    // the texture multiplies it: green is 0.7 * 1.5 = 1.05, held at 1, so the texture's 0.302
    // comes through unchanged. Alpha stays as in s0.
    for (int c = 0; c < 3; ++c)
        lit[c] = Sat(Tex0[c] * Sat(Diffuse[c] * 1.5f));
    using TSet = std::function<void(TZRL_ShaderRendering_Effect&)>;
    struct TCase {
        const char* What;
        TStage Stage;
        TSet More;
        TRgba Expected;
    };
    // The order is part of the test: the plain case comes first, again after the modifiers and
    // once more at the end, to show that the effect returns to it with the right colours.
    const std::vector<TCase> cases{
        {"plain", {3, ArgTexture, ArgDiffuse}, nullptr, s0},
        {"plain, arguments swapped", {3, ArgDiffuse, ArgTexture}, nullptr,
         StageRef(3, ArgDiffuse, ArgTexture, Diffuse, Tex0)},
        {"no texture on stage 0", {3, ArgTexture, ArgDiffuse},
         [](TZRL_ShaderRendering_Effect& e) { SetInts(e, "bTexSet", {0, 1, 0}); }, Diffuse},
        {"complemented texture", {3, ArgTexture, ArgDiffuse},
         [](TZRL_ShaderRendering_Effect& e) {
             // Here the complement goes in through the separate modifier arrays, while the
             // reference expresses it as a bit in the argument.
             SetInts(e, "iColorOpMod1", {1, 0, 0});
             SetInts(e, "iAlphaOpMod1", {1, 0, 0});
         },
         StageRef(3, ArgTexture | ModComplement, ArgDiffuse, Diffuse, Tex0)},
        {"plain after modifiers", {3, ArgTexture, ArgDiffuse}, nullptr, s0},
        {"alpha test that never passes", {3, ArgTexture, ArgDiffuse},
         [](TZRL_ShaderRendering_Effect& e) {
             // Every pixel is rejected, so the target keeps its cleared colour and the expected
             // value is all zeros.
             SetI(e, "bAlphaTestEnable", 1);
             SetI(e, "iAlphaFunc", 1);
         },
         TRgba{0, 0, 0, 0}},
        {"fog", {3, ArgTexture, ArgDiffuse},
         [&](TZRL_ShaderRendering_Effect& e) {
             SetI(e, "iFogType", 3);
             SetV(e, "vFogColor", fog);
             SetF(e, "fFogStart", 0);
             SetF(e, "fFogEnd", 1);
         },
         TRgba{(s0[0] + fog[0]) / 2, (s0[1] + fog[1]) / 2, (s0[2] + fog[2]) / 2, s0[3]}},
        {"modulate twice", {4, ArgTexture, ArgDiffuse}, nullptr, StageRef(4, ArgTexture, ArgDiffuse, Diffuse, Tex0)},
        // A light's ambient part (the quad has no normal, so nothing of its
        // diffuse part) adds to the diffuse colour: the vertex program of
        // the general form lights, the plain one does not.
        {"plain picture in a light", {3, ArgTexture, ArgDiffuse},
         [](TZRL_ShaderRendering_Effect& e) {
             SetI(e, "iNumLights", 1);
             SetI(e, "lights[0].iType", 1);
             SetV(e, "lights[0].vAmbient", TRgba{0.5f, 0.5f, 0.5f, 1});
         },
         lit},
        {"plain at last", {3, ArgTexture, ArgDiffuse}, nullptr, s0},
    };
    for (const auto& c : cases) {
        // Parameters persist on the effect, so modifiers, alpha test and light count are reset
        // before the case applies its own. DrawStages has already reset the texture flags and the
        // fog type; fog colour and light values may linger, since they have no effect while fog
        // and lights are off.
        const TRgba got = DrawStages({c.Stage}, [&](TZRL_ShaderRendering_Effect& e) {
            for (const char* m : {"iColorOpMod1", "iColorOpMod2", "iAlphaOpMod1", "iAlphaOpMod2"})
                SetInts(e, m, {0, 0, 0});
            SetI(e, "bAlphaTestEnable", 0);
            SetI(e, "iAlphaFunc", 8);
            SetI(e, "iNumLights", 0);
            if (c.More)
                c.More(e);
        });
        ExpectPixel(got, c.Expected, c.What);
    }
}

} // namespace
