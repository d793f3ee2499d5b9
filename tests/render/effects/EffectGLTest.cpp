// Effects on the OpenGL device through EGL surfaceless: a fixture effect
// compiles on the main thread and draws a quad; matrices transform as the
// effect's mul(pos, M); a GLSL twin replaces an entry point glslang rejects.

#include "platform/gl/GLRenderDevice.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "support/PictureCompare.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::gl;
using namespace marlith::test;

namespace {

// Effect source is written to disk, compiled by the manager on a real device, drawn as a quad into
// a 32 x 32 target and compared with a picture worked out by hand. SetUp makes the device, its
// resources and the shared include before the manager, and TearDown undoes them in the opposite
// order. The tests get a technique wrapper from the manager and pass it to Draw, which sets
// parameters through a callback, runs the passes and reads the target back.
constexpr uint32_t Size = 32;

// Half comes from common.fxh, so this text compiles only once SetUp has written that file. PS is
// compiled with a constant Mode: 1 samples the image and scales it, while 2 ignores the image and
// colours by pixel column. Both techniques share VS, so the matrix applies to each.
const char* FixtureEffect = R"(// KTR: Compileflags= D3DXSHADER_DEBUG
#include "common.fxh"
float4x4 matWorldViewProj;
float4 vTint <string UIName = "Tint";> = float4(1.0, 0.5, 0.0, 1.0);
struct TLight { int iType; float3 vPos; float4 vDiffuse; };
TLight lights[3];
texture tImage;
sampler sImage = sampler_state { Texture = <tImage>; MinFilter = Point; MagFilter = Point;
                                 AddressU = Clamp; AddressV = Clamp; };
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; float4 Col : COLOR0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    o.Col = vTint + lights[1].vDiffuse;
    return o;
}
float4 PS(uniform int Mode, float2 Tex : TEXCOORD0, float4 Col : COLOR0, float2 Pix : VPOS) : COLOR0 {
    if (Mode == 1)
        return tex2D(sImage, Tex) * Col * Half;
    // Columns by pixel position: even white, odd black.
    return (fmod(floor(Pix.x), 2.0) < 0.5) ? float4(1, 1, 1, 1) : float4(0, 0, 0, 1);
}
technique Textured <string Hint = "two passes";> {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(1);
              ZEnable = false; CullMode = None; AlphaBlendEnable = false; }
    pass P1 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(1);
              ZEnable = false; CullMode = None; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; }
}
technique Pixels {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(2);
              ZEnable = false; CullMode = None; AlphaBlendEnable = false; }
}
)";

// Reports the renderer and device as ready from the start, so the manager has no reason to
// postpone a compile. Device must be set before the manager is made.
class TGLHost : public TZRL_EffectManagerHost {
public:
    std::shared_ptr<TRenderDevice> Device;
    std::shared_ptr<TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

// Five packed floats, 20 bytes: the position at offset 0 and the texture coordinate at offset 12.
// The layout in SetUp repeats these offsets, so a change here needs one there too.
struct TVertex {
    float X, Y, Z, U, V;
};

class EffectGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Host.Device = CreateGLRenderDevice({}, error);
        ASSERT_TRUE(Host.Device) << error.toStdString();
        Folder = TestHome() + QStringLiteral("/effects");
        QDir().mkpath(Folder);
        // The fixture includes this by bare name, so it has to lie in the same folder as the
        // effect files.
        Write(QStringLiteral("common.fxh"), "static const float Half = 0.5;\n");
        auto& d = *Host.Device;
        ASSERT_EQ(d.CreateTexture({TTextureKind::Texture2D, Size, Size, 1, 1, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET},
                                  Target),
                  D3D_OK);
        ASSERT_EQ(d.CreateTexture({TTextureKind::Texture2D, 1, 1, 1, 1, D3DFMT_A8R8G8B8, 0}, Image), D3D_OK);
        // 0x80 is 128 of 255, about 0.502, with full alpha. The upload pitch of 4 bytes is one
        // pixel, which is the whole row.
        const uint32_t grey = 0xFF808080;
        ASSERT_EQ(d.UpdateSurface({Image}, {0, 0, 1, 1}, &grey, 4), D3D_OK);
        // The order top left, top right, bottom left, bottom right makes two triangles as a strip.
        // In clip space the quad covers the whole target, with V running from 0 at the top to 1 at
        // the bottom.
        const TVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        ASSERT_EQ(d.CreateBuffer({TBufferKind::Vertex, sizeof quad}, quad, Quad), D3D_OK);
        ASSERT_EQ(d.CreateVertexLayout({{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}},
                                       Layout),
                  D3D_OK);
        Manager = std::make_unique<TZRL_ShaderRendering_Effect_Manager>(&Host);
    }

    void TearDown() override {
        // The manager and its effects go while the device and its resources still exist.
        Manager.reset();
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // device.
        if (Host.Device) {
            Host.Device->ReleaseBuffer(Quad);
            Host.Device->ReleaseVertexLayout(Layout);
            Host.Device->ReleaseTexture(Target);
            Host.Device->ReleaseTexture(Image);
        }
    }

    // Replaces an existing file of that name and returns the full path the manager is asked with.
    // The file closes on return, so the text is on disk before the caller uses the path.
    QString Write(const QString& Name, const QByteArray& Text) {
        const QString path = Folder + QLatin1Char('/') + Name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
        return path;
    }

    // Draws every pass of a technique over a cleared target; the picture.
    QImage Draw(TZRL_ShaderRendering_EffectTechnique* T, const std::function<void(TZRL_ShaderRendering_Effect&)>& Set) {
        auto& d = *Host.Device;
        TSurfaceRef rt{Target};
        EXPECT_EQ(d.SetRenderTargets(&rt, 1, {}), D3D_OK);
        d.SetViewport({0, 0, Size, Size});
        d.Clear(D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        d.SetVertexLayout(Layout);
        d.SetVertexBuffer(0, Quad, 0, sizeof(TVertex));
        // The lock is held from choosing the technique until End, because techniques of one file
        // share a single effect and its current technique.
        T->Lock();
        // Passing true also makes T the current technique, which is the one Begin runs.
        EXPECT_TRUE(T->GetEffect(true));
        auto& fx = *T->BaseEffect();
        // Values are set before Begin, so the first pass already draws with them.
        Set(fx);
        uint32_t passes = 0;
        EXPECT_EQ(fx.Begin(&passes), D3D_OK);
        for (uint32_t p = 0; p < passes; ++p) {
            EXPECT_EQ(fx.BeginPass(p), D3D_OK);
            EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            fx.EndPass();
        }
        fx.End();
        T->Unlock();
        // ARGB32 has the same pixel layout as the A8R8G8B8 target, so the rows are read straight
        // into the image without conversion.
        QImage img(Size, Size, QImage::Format_ARGB32);
        EXPECT_EQ(d.ReadSurface(rt, {0, 0, int32_t(Size), int32_t(Size)}, img.bits(),
                                static_cast<uint32_t>(img.bytesPerLine())),
                  D3D_OK);
        return img;
    }

    // Declared ahead of Manager, which receives its address, so that it is destroyed after it.
    TGLHost Host;
    QString Folder;
    TTextureHandle Target, Image;
    TBufferHandle Quad;
    TVertexLayoutHandle Layout;
    std::unique_ptr<TZRL_ShaderRendering_Effect_Manager> Manager;
};

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(EffectGLTest, FixtureEffectDrawsBothPassesWithDefaultsAndStructValues) {
    const QString file = Write(QStringLiteral("fixture.fx"), FixtureEffect);
    auto* t = Manager->GetEffectTechnique(file, QStringLiteral("Textured"), 0, true);
    ASSERT_TRUE(t);
    auto& fx = *t->BaseEffect();
    ASSERT_EQ(fx.EffectResult(), D3D_OK) << fx.EffectErrorMessage().toStdString();
    EXPECT_EQ(fx.TechniqueCount(), 2);
    EXPECT_EQ(t->NumPasses(), 2);
    // The lookup gives an object for matWorld as well, though the fixture does not declare it.
    // Only the handle tells them apart: nonzero for a declared parameter, 0 for an absent one.
    const auto* wvp = fx.StandardParameter("matWorldViewProj");
    ASSERT_TRUE(wvp);
    EXPECT_NE(EffectHandleOf(*wvp), 0u);
    EXPECT_EQ(EffectHandleOf(*fx.StandardParameter("matWorld")), 0u);

    const QImage img = Draw(t, [&](TZRL_ShaderRendering_Effect& e) {
        e.SetMatrix(EffectHandleOf(*wvp), Identity);
        // Only blue is raised: (1, 0.5, 0) + (0, 0, 1) gives (1, 0.5, 1) as the vertex colour.
        const float diffuse[4] = {0, 0, 1, 0};
        EXPECT_EQ(e.SetValue(e.GetParameterByName(QStringLiteral("lights[1].vDiffuse")), diffuse, 16), D3D_OK);
        EXPECT_EQ(e.SetTexture(e.GetParameterByName(QStringLiteral("tImage")), Image), D3D_OK);
    });
    // grey (0.5) * (tint (1, 0.5, 0) + (0, 0, 1)) * 0.5, drawn twice and added.
    QImage expected(Size, Size, QImage::Format_ARGB32);
    // One pass gives red 128 * 1 * 0.5 = 64 and green 128 * 0.5 * 0.5 = 32. The additive second
    // pass doubles them to 128 and 64, so a lost pass or lost blend state would show.
    expected.fill(qRgba(128, 64, 128, 128));
    QString report;
    EXPECT_TRUE(PicturesMatch(img, expected, QStringLiteral("effect-textured"), &report)) << report.toStdString();
}

TEST_F(EffectGLTest, MatrixTransformsAsMulPosMAndVposCountsPixels) {
    const QString file = Write(QStringLiteral("fixture.fx"), FixtureEffect);
    auto* t = Manager->GetEffectTechnique(file, QStringLiteral("Pixels"), 0, true);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->BaseEffect()->EffectResult(), D3D_OK) << t->BaseEffect()->EffectErrorMessage().toStdString();
    // Half size, moved right by half the target: rows are vectors, the
    // translation is in row 4.
    const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    const QImage img = Draw(t, [&](TZRL_ShaderRendering_Effect& e) {
        EXPECT_EQ(e.SetMatrix(EffectHandleOf(*e.StandardParameter("matWorldViewProj")), m), D3D_OK);
    });
    QImage expected(Size, Size, QImage::Format_ARGB32);
    expected.fill(qRgba(0, 0, 0, 255));
    // x becomes 0.5x + 0.5, from 0 to 1 in clip space, which is columns 16 to 31. y runs from -0.5
    // to 0.5, which is rows 8 to 23. Column 16 is even and so white; stepping by 2 leaves the odd
    // columns black.
    for (uint32_t y = Size / 4; y < Size * 3 / 4; ++y)
        for (uint32_t x = Size / 2; x < Size; x += 2)
            expected.setPixel(int(x), int(y), qRgba(255, 255, 255, 255));
    QString report;
    EXPECT_TRUE(PicturesMatch(img, expected, QStringLiteral("effect-matrix"), &report)) << report.toStdString();

    // The transpose setter takes columns.
    float mt[16];
    // The translation m[12] (row 3, column 0) lands in mt[3]. A setter that did not transpose back
    // would lose the shift and fail the same expected picture.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mt[c * 4 + r] = m[r * 4 + c];
    const QImage again = Draw(t, [&](TZRL_ShaderRendering_Effect& e) {
        e.SetMatrixTranspose(EffectHandleOf(*e.StandardParameter("matWorldViewProj")), mt);
    });
    EXPECT_TRUE(PicturesMatch(again, expected, QStringLiteral("effect-matrix-t"), &report)) << report.toStdString();
}

// Only PS calls an undeclared function; VS is valid and stays in use once PS has a replacement.
const char* RejectedEffect = R"(
float4 vColour = float4(0, 1, 0, 1);
float4 VS(float3 Pos : POSITION) : POSITION { return float4(Pos, 1.0); }
float4 PS() : COLOR0 { return no_such_function(vColour); }
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); CullMode = None; } }
)";

// The first line names the entry point this text stands in for. The uniform carries the effect
// parameter's name, so the default from the .fx file reaches it. Swizzling green (0, 1, 0, 1) by
// gbra gives red (1, 0, 0, 1), a colour the effect itself does not contain.
const char* RejectedTwin = R"(//@entry PS
#version 450
uniform vec4 vColour;
layout(location = 0) out vec4 Result;
void main() { Result = vColour.gbra; }
)";

TEST_F(EffectGLTest, TwinReplacesAnEntryGlslangRejects) {
    const QString file = Write(QStringLiteral("rejected.fx"), RejectedEffect);
    auto* t = Manager->GetEffectTechnique(file, QStringLiteral("T"), 0, true);
    // A failed compile still yields a wrapper; the failure is read from its effect.
    ASSERT_TRUE(t);
    auto& fx = *t->BaseEffect();
    EXPECT_TRUE(FAILED(fx.EffectResult()));
    EXPECT_TRUE(fx.EffectErrorMessage().contains(QLatin1String("no_such_function")))
        << fx.EffectErrorMessage().toStdString();
    EXPECT_FALSE(fx.EffectErrorMessage().contains(Folder));
    EXPECT_FALSE(t->GetEffect(true));

    Write(QStringLiteral("rejected.fx.glsl"), RejectedTwin);
    // The .fx text is the same as before and only the twin is new, yet the call must report true
    // and compile again. fx stays a valid reference to the same effect afterwards.
    ASSERT_TRUE(Manager->CheckForEffectFileChangedAndRecompile(file));
    ASSERT_EQ(fx.EffectResult(), D3D_OK) << fx.EffectErrorMessage().toStdString();
    const QImage img = Draw(t, [](TZRL_ShaderRendering_Effect&) {});
    QImage expected(Size, Size, QImage::Format_ARGB32);
    expected.fill(qRgba(255, 0, 0, 255)); // (g, b, r, a) of the default green
    QString report;
    EXPECT_TRUE(PicturesMatch(img, expected, QStringLiteral("effect-twin"), &report)) << report.toStdString();
}

} // namespace
