// The passes of an image object's own effect on llvmpipe: intermediate
// passes alternating between two shader targets, a result kept at a slot
// for a later pass, and the shadow passes into the lights' shadow-map faces.
// Each pass changes the colour in a way a hand calculation follows.

#include "ImageDrawGLFixture.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

// Sampler n is read at sampler stage n.
const char* DrawPassesEffect = R"(float4x4 matWorldViewProj;
sampler S0; sampler S1; sampler S2; sampler S3; sampler S4; sampler S5; sampler S6; sampler S7;
sampler S8; sampler S9; sampler S10; sampler S11; sampler S12; sampler S13; sampler S14; sampler S15;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 Picture(float2 Tex : TEXCOORD0) : COLOR0 { return float4(tex2D(S0, Tex).rgb, 1.0); }
float4 Half(float2 Tex : TEXCOORD0) : COLOR0 { return float4(tex2D(S0, Tex).rgb * 0.5, 1.0); }
float4 AddQuarter(float2 Tex : TEXCOORD0) : COLOR0 { return float4(tex2D(S0, Tex).rgb + 0.25, 1.0); }
float4 Copy(float2 Tex : TEXCOORD0) : COLOR0 { return float4(tex2D(S0, Tex).rgb, 1.0); }
float4 WithKept(float2 Tex : TEXCOORD0) : COLOR0 {
    return float4(tex2D(S0, Tex).rgb + 0.5 * tex2D(S15, Tex).rgb, 1.0);
}
float4 Red(float2 Tex : TEXCOORD0) : COLOR0 { return float4(1.0, 0.0, 0.0, 1.0); }
technique PingPong {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Picture(); }
    pass P1 { PixelShader = compile ps_3_0 Half(); }
    pass P2 { PixelShader = compile ps_3_0 AddQuarter(); }
    pass P3 { PixelShader = compile ps_3_0 Copy(); }
}
technique Kept {
    pass P0 // KTR-KeepResultAtSlot[0]
    { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Picture(); }
    pass P1 { PixelShader = compile ps_3_0 Half(); }
    pass P2 { PixelShader = compile ps_3_0 WithKept(); }
}
technique Shadow {
    pass P0 // KTR-Pass_Shadowmap
    { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Red(); }
    pass P1 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Picture(); }
}
)";

// Runs the picture through one technique of the effect text above. Face() makes small targets that
// stand in for shadow-map faces and notes them in Faces, CentreOf() reads one back, and TearDown()
// releases them.
class ImageDrawPassesGL : public ImageDrawGL {
public:
    // The picture loaded again, drawn with Technique of the effect file.
    void LoadWithEffect(const char* Technique) {
        const QString path = Dir.path() + QStringLiteral("/passes.fx");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DrawPassesEffect);
        file.close();
        // The technique is fetched before the picture is loaded, so an error in the effect text
        // stops here with the effect's own message and not later as a wrong colour.
        auto* t = RendererEffectManager(Renderer.get())->GetEffectTechnique(path, QLatin1String(Technique), 0, true);
        ASSERT_TRUE(t && t->GetEffect(false)) << (t ? t->BaseEffect()->EffectErrorMessage().toStdString() : "");
        // Path and Technique are captured by value because the function object stays in the
        // fixture after this method has returned. It has to be set before Load() so that the load
        // sees these values.
        AdjustValues = [&, path, Technique](TZRL_D3D_ImageValues& V) {
            V.ShaderRendering = true;
            V.ShaderFile = path;
            V.ShaderTechniqueToUse = QLatin1String(Technique);
            V.ShaderRendertargetData.SizeType = rttstManual;
            V.ShaderRendertargetData.SizeX = V.ShaderRendertargetData.SizeY = Size;
            V.ShaderRendertargetData.Format = D3DFMT_A8R8G8B8;
            V.ShaderLightShadowMap_Data.SizeType = rttstManual;
            V.ShaderLightShadowMap_Data.SizeX = V.ShaderLightShadowMap_Data.SizeY = 16;
            V.ShaderLightShadowMap_Data.Format = D3DFMT_A8R8G8B8;
        };
        Load();
        // Comparing pointers shows that the object uses the very technique checked above, not some
        // other one.
        ASSERT_EQ(Image().UsedEffect, t);
    }
    // A 16 x 16 render-target face filled with Colour.
    gl::TSurfaceRef Face(D3DCOLOR Colour) {
        gl::TTextureDesc desc;
        desc.Width = desc.Height = 16;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        gl::TTextureHandle texture;
        EXPECT_EQ(Device->CreateTexture(desc, texture), D3D_OK);
        // One 32-bit value per texel, so the row pitch passed below is 16 * 4 = 64 bytes.
        std::vector<uint32_t> texels(16 * 16, Colour);
        EXPECT_EQ(Device->UpdateSurface(gl::TSurfaceRef{texture}, gl::TRect{0, 0, 16, 16}, texels.data(), 64), D3D_OK);
        // Noted for TearDown(), since the returned surface reference is not used to release the
        // texture.
        Faces.push_back(texture);
        return gl::TSurfaceRef{texture};
    }
    // The colour of texel (8, 8), index 8 * 16 + 8 = 136, without its alpha byte: an opaque red
    // 0xFFFF0000 comes back as 0xFF0000.
    uint32_t CentreOf(const gl::TSurfaceRef& Surface) {
        std::vector<uint32_t> texels(16 * 16);
        EXPECT_EQ(Device->ReadSurface(Surface, gl::TRect{0, 0, 16, 16}, texels.data(), 64), D3D_OK);
        return texels[8 * 16 + 8] & 0xFFFFFFu;
    }
    // The faces are released through Device, so this has to happen before the base class tears
    // down.
    void TearDown() override {
        for (auto t : Faces)
            Device->ReleaseTexture(t);
        ImageDrawGL::TearDown();
    }
    std::vector<gl::TTextureHandle> Faces;
};

TEST_F(ImageDrawPassesGL, IntermediatePassesAlternateBetweenTwoShaderTargets) {
    LoadWithEffect("PingPong");
    // Two targets are enough for any number of intermediate passes, because a pass reads the one
    // its predecessor wrote.
    ASSERT_EQ(Image().FShaderRendertarget_Texture.size(), 2u);
    // Picture, halved, a quarter added, copied to the head.
    ExpectQuarters(Frame(),
                   [](const TRgb& T) {
                       return TRgb{T[0] * 0.5f + 0.25f, T[1] * 0.5f + 0.25f, T[2] * 0.5f + 0.25f};
                   },
                   "four passes", 2.01f / 255.0f);
    // One entry per pass: the index of the shader target it wrote, or -1 for the head. P2 writes
    // target 0 again while reading target 1.
    EXPECT_EQ(Image().FLastDrawPassTargets, (std::vector<int32_t>{0, 1, 0, -1}));
}

// The slot is requested by the KTR comment behind pass P0 in the effect text, so that comment is
// part of the test and must stay with its pass.
TEST_F(ImageDrawPassesGL, AKeptResultIsReadAtItsSlotByALaterPass) {
    LoadWithEffect("Kept");
    // The two alternating targets plus one for the kept result.
    ASSERT_EQ(Image().FShaderRendertarget_Texture.size(), 3u);
    // The last pass adds half the kept picture (stage 15) to the halved one.
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "kept at slot 0", 2.01f / 255.0f);
    // P0 writes the extra target 2, which no later pass overwrites; P1 writes target 1 and P2 the
    // head. For a channel of 0.8 the last pass computes 0.4 + 0.5 * 0.8 = 0.8, so the plain
    // picture appears only if the kept result is still intact.
    EXPECT_EQ(Image().FLastDrawPassTargets, (std::vector<int32_t>{2, 1, -1}));
}

// Slots 0 and 2 hold point lights and slot 1 is switched off. Every face starts blue and the
// shadow pass paints red, so a face's colour tells whether it was drawn.
TEST_F(ImageDrawPassesGL, ShadowPassesDrawEveryFaceOfSlotsZeroAndOneAndTheFirstOfSlotTwo) {
    LoadWithEffect("Shadow");
    const D3DCOLOR blue = 0xFF0000FFu;
    // One bit mask per light slot, in which bit n is set once face n has been cleared.
    int32_t clearedFaces[3] = {};
    auto& image = Image();
    for (int slot = 0; slot < 3; ++slot) {
        TZRL_D3D_Light& light = image.FLight[size_t(slot)];
        light = TZRL_D3D_Light{};
        light.LightDataD3D.Type = slot == 1 ? ZRL_LIGHT_OFF : ZRL_LIGHT_POINT;
        light.LightCastsShadows = light.ObjectCastsShadows = true;
        for (auto& f : light.ShadowMapSurface)
            f = Face(blue);
        // This points into a local array, so the lights are reset at the end of the test before
        // the array goes out of scope.
        light.ShadowMap_TextureCleared = &clearedFaces[slot];
    }
    // The highest slot index filled above, not the number of lights.
    image.LightsHighestIndexUsed = 2;
    // Draw() is called directly here, without a frame around it; the render stage is what makes it
    // run the shadow pass. The stage is set back afterwards so that the later Frame() draws
    // content again.
    Renderer->FRenderStage = rsPrepareShadowMaps;
    Drawer->Draw();
    Renderer->FRenderStage = rsRenderContent;
    // Slot 0 gives 0 to 5 for its six faces. Slot 2 gives 2 * 8 + 0 = 16, its first face, and the
    // switched-off slot 1 gives no entry.
    EXPECT_EQ(image.FLastDrawShadowPasses, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 16}));
    // 0x3F has bits 0 to 5 set: each of the six faces was cleared.
    EXPECT_EQ(clearedFaces[0], 0x3F);
    EXPECT_EQ(clearedFaces[1], 0);
    EXPECT_EQ(clearedFaces[2], 1);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(CentreOf(image.FLight[0].ShadowMapSurface[size_t(f)]), 0xFF0000u) << "slot 0 face " << f;
    EXPECT_EQ(CentreOf(image.FLight[2].ShadowMapSurface[0]), 0xFF0000u);
    // The remaining faces of slot 2 keep the blue they were filled with, so they were neither
    // cleared nor drawn.
    for (int f = 1; f < 6; ++f)
        EXPECT_EQ(CentreOf(image.FLight[2].ShadowMapSurface[size_t(f)]), 0x0000FFu) << "slot 2 face " << f;
    // The content pass afterwards draws the picture.
    for (auto& light : image.FLight)
        light = TZRL_D3D_Light{};
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "content after the shadow passes", 2.01f / 255.0f);
}

// The target is filled with red from outside and its clear colour is green, so the colour on the
// head tells whether a clear took place after the last fill.
TEST_F(ImageDrawPassesGL, AnOwnRenderTargetIsClearedOncePerFrameUnlessItKeepsItsContent) {
    AdjustValues = [](TZRL_D3D_ImageValues& V) {
        V.RenderTarget[0] = true;
        V.ImageRendertargetNonSquare_Width = V.ImageRendertargetNonSquare_Height = Size;
        V.ImageRenderTarget_DefaultSize = V.ImageRenderTarget_BackbufferSize = false;
        V.ImageMipmapCount[0] = 1;
    };
    // No multisampled twin (whose resolve would cover the test's content);
    // the clear colour is taken when the object prepares.
    Renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
    // Has to be set before Load(), as a later change would come after the object has prepared.
    ObjectStatus.S.DrawRenderTarget_Color = D3DCOLORVALUE{0, 1, 0, 1};
    Load();
    const gl::TSurfaceRef target = Image().FRendertargetSurface[0][0];
    ASSERT_FALSE(target.IsNil());
    ASSERT_TRUE(Image().FRendertargetSurfaceMultiSampled[0][0].IsNil());
    const auto fill = [&](D3DCOLOR Colour) {
        std::vector<uint32_t> texels(size_t(Size) * Size, Colour);
        ASSERT_EQ(Device->UpdateSurface(target, gl::TRect{0, 0, Size, Size}, texels.data(), Size * 4), D3D_OK);
    };
    const TRgb green{0, 1, 0}, red{1, 0, 0};
    struct TCase {
        const char* Name;
        bool Clear, FillBetweenTwoDraws;
        TRgb Expected;
    };
    // In the third case the first draw clears to green, the test fills red again, and the second
    // draw must leave that red alone.
    for (const TCase& c : {TCase{"cleared in every frame", true, false, green},
                           TCase{"keeping its content", false, false, red},
                           TCase{"not cleared again by a second draw in the frame", true, true, red}}) {
        SCOPED_TRACE(c.Name);
        Params().ClearRendertargetEnabled = c.Clear;
        fill(0xFFFF0000u);
        if (c.FillBetweenTwoDraws)
            Renderer->EvRenderScene = [&](void*) {
                Drawer->Draw();
                fill(0xFFFF0000u);
                Drawer->Draw();
            };
        ExpectQuarters(Frame(), [&](const TRgb&) { return c.Expected; }, c.Name);
        // An object that keeps its content is listed here under its address. The entry from the
        // second case must be gone in the third, so the list has to start afresh with each frame.
        const bool unCleared = Renderer->STR_Rendertargets_UnCleared.contains(QString::number(Address));
        EXPECT_EQ(unCleared, !c.Clear);
        // The third case's callback refers to locals of this test, so the usual one is put back
        // before they go out of scope.
        Renderer->EvRenderScene = [this](void*) { Drawer->Draw(); };
    }
}

// The scene's depths as grey: an effect that declares it reads them gets
// the depth texture at stage 11 (its flag bTexSet[11] set); the same
// drawing without the declaration reads nothing there and shows green.
const char* SceneDepthEffect = R"(float4x4 matWorldViewProj;
bool bTexSet[16];
sampler S0; sampler S1; sampler S2; sampler S3; sampler S4; sampler S5; sampler S6; sampler S7;
sampler S8; sampler S9; sampler S10; sampler S11;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 DepthAsGrey(float2 Tex : TEXCOORD0) : COLOR0 {
    if (!bTexSet[11])
        return float4(0.0, 1.0, 0.0, 1.0);
    float d = tex2D(S11, Tex).r;
    return float4(d, d, d, 1.0);
}
technique WithDepth {
    // KTR-ShaderNeedsDepthTexture: Actual
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 DepthAsGrey(); }
}
technique WithoutDepth {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 DepthAsGrey(); }
}
)";

// Draws the picture with an effect that shows scene depth as grey, over a depth buffer whose two
// halves hold known values. Call SceneWithTwoDepths() before LoadWithEffect(), as the tests here
// do.
class ImageSceneDepthGL : public ImageDrawGL {
public:
    void LoadWithEffect(const char* Technique) {
        const QString path = Dir.path() + QStringLiteral("/depth.fx");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SceneDepthEffect);
        file.close();
        auto* t = RendererEffectManager(Renderer.get())->GetEffectTechnique(path, QLatin1String(Technique), 0, true);
        ASSERT_TRUE(t && t->GetEffect(false)) << (t ? t->BaseEffect()->EffectErrorMessage().toStdString() : "");
        // No shader target sizes are given, unlike in the fixture above: both techniques have a
        // single pass, which goes straight to the head.
        AdjustValues = [path, Technique](TZRL_D3D_ImageValues& V) {
            V.ShaderRendering = true;
            V.ShaderFile = path;
            V.ShaderTechniqueToUse = QLatin1String(Technique);
        };
        Load();
        ASSERT_EQ(Image().UsedEffect, t);
    }
    // The head gets a depth buffer; each frame's scene leaves a near left
    // half (0.25) and a far right half (0.75) in it before the object draws
    // without depth testing.
    void SceneWithTwoDepths() {
        if (Renderer->Used_ZStencilSurface.IsNil()) {
            ASSERT_EQ(Renderer->CreateNewDepthStencilSurface(Size, Size, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false,
                                                             Renderer->Used_ZStencilSurface),
                      D3D_OK);
        }
        // As the device initialisation lists them on this platform: driver
        // formats first, the depth buffer's own last.
        Renderer->FFormats.DepthTextures = {FOURCC_INTZ, D3DFMT_R32F, D3DFMT_D16, D3DFMT_D24S8};
        // With depth testing on, the depths left by the two clears could reject the object's own
        // pixels.
        Params().DepthTestEnabled = false;
        Renderer->EvRenderScene = [this](void*) {
            // The clears touch depth alone and run inside the scene callback, so each frame has
            // both values in place before the object asks for the depth texture.
            const gl::TRect near{0, 0, Size / 2, Size}, far{Size / 2, 0, Size, Size};
            Device->Clear(D3DCLEAR_ZBUFFER, 0, 0.25f, 0, &near, 1);
            Device->Clear(D3DCLEAR_ZBUFFER, 0, 0.75f, 0, &far, 1);
            Drawer->Draw();
        };
    }
};

TEST_F(ImageSceneDepthGL, AnEffectThatAsksForTheDepthTextureSeesTheScenesDepths) {
    // A failed ASSERT inside a helper leaves just that helper; this wrapper makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(SceneWithTwoDepths());
    ASSERT_NO_FATAL_FAILURE(LoadWithEffect("WithDepth"));
    // Set from the KTR comment inside the technique, which the shader language itself ignores.
    ASSERT_TRUE(Image().FShaderPassInfos.ShaderNeedsDepthTexture_Actual);
    const QImage first = Frame();
    // Depth 0.25 gives 0.25 * 255 = 63.75, about 64, and 0.75 gives 191.25, about 191. The columns
    // lie in the middle of each half, away from the edge between them.
    for (const int y : {Size / 4, Size * 3 / 4}) {
        EXPECT_NEAR(qRed(first.pixel(Size / 4, y)), 64, 2) << "near half, row " << y;
        EXPECT_NEAR(qRed(first.pixel(Size * 3 / 4, y)), 191, 2) << "far half, row " << y;
        // Equal red and green rule out the effect's green fallback.
        EXPECT_EQ(qRed(first.pixel(Size / 4, y)), qGreen(first.pixel(Size / 4, y)));
    }
    ASSERT_TRUE(Renderer->FDepthTexture);
    EXPECT_EQ(Renderer->FDepthTexture->CopiesMade.load(), 1u);
    EXPECT_TRUE(Renderer->STR_Rendertargets_Set.contains(QStringLiteral("GetDepth:Target")));
    gl::TTextureDesc made;
    ASSERT_EQ(Device->GetTextureDesc(Renderer->FDepthTexture->m_pTexture, made), D3D_OK);
    // This format is last in the list of four, so the three before it were passed over.
    EXPECT_EQ(made.Format, D3DFMT_D24S8) << "the depth buffer's own format";
    // The next frame copies again into the same texture.
    const gl::TTextureHandle texture = Renderer->FDepthTexture->m_pTexture;
    // The counter rises from 1 to 2 while the handle stays the same: the copy is renewed per
    // frame, the texture is not.
    Frame();
    EXPECT_EQ(Renderer->FDepthTexture->CopiesMade.load(), 2u);
    EXPECT_EQ(Renderer->FDepthTexture->m_pTexture, texture);
}

// Both techniques use the same shaders, so the missing declaration alone accounts for the green
// result.
TEST_F(ImageSceneDepthGL, AnEffectWithoutTheDeclarationMakesNoDepthCopy) {
    ASSERT_NO_FATAL_FAILURE(SceneWithTwoDepths());
    ASSERT_NO_FATAL_FAILURE(LoadWithEffect("WithoutDepth"));
    const QImage image = Frame();
    EXPECT_EQ(image.pixel(Size / 4, Size / 2) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(image.pixel(Size * 3 / 4, Size / 2) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_FALSE(Renderer->FDepthTexture) << "no depth texture was asked for";
}

TEST_F(ImageSceneDepthGL, WithoutADepthTextureFormatTheEffectIsToldTheTextureIsMissing) {
    ASSERT_NO_FATAL_FAILURE(SceneWithTwoDepths());
    // Cleared after SceneWithTwoDepths(), which fills this list, and before the load and the frame
    // that would use it.
    Renderer->FFormats.DepthTextures.clear();
    ASSERT_NO_FATAL_FAILURE(LoadWithEffect("WithDepth"));
    const QImage image = Frame();
    EXPECT_EQ(image.pixel(Size / 4, Size / 2) & 0xFFFFFFu, 0x00FF00u);
    // Either no depth texture object exists or it exists without having made a copy; both are
    // accepted.
    EXPECT_FALSE(Renderer->FDepthTexture && Renderer->FDepthTexture->CopiesMade.load() > 0);
}

} // namespace
