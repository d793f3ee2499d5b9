// Shadows on llvmpipe: a small picture between a spot light and a picture
// grid draws its depth as the light sees it into the light object's shadow
// map in the shadow-map stage; the grid, drawn in the content stage with
// the same effect, reads that map at stage 12 through the light's view of
// it and darkens what lies behind the caster. The shadow's place is the
// caster's outline projected from the light onto the grid, computed by
// hand.

#include "ImageDrawGLFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

// The shadow pass stores 1 - depth (a cleared map, 0, is as far as it
// gets); the content pass halves what lies further from the light than the
// stored depth.
const char* ShadowCastingEffect = R"(float4x4 matWorldViewProj;
struct TLight { float4x4 mViewMatrix; };
TLight lights[3];
sampler S0; sampler S1; sampler S2; sampler S3; sampler S4; sampler S5; sampler S6; sampler S7;
sampler S8; sampler S9; sampler S10; sampler S11; sampler S12;
struct TDepthOut { float4 Pos : POSITION; float4 LightPos : TEXCOORD0; };
TDepthOut VSDepth(float3 Pos : POSITION) {
    TDepthOut o;
    o.Pos = mul(lights[0].mViewMatrix, float4(Pos, 1.0));
    o.LightPos = o.Pos;
    return o;
}
float4 PSDepth(float4 LightPos : TEXCOORD0) : COLOR0 { return float4(1.0 - LightPos.z / LightPos.w, 0.0, 0.0, 1.0); }
struct TOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; float4 LightPos : TEXCOORD1; };
TOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    TOut o;
    o.Pos = mul(matWorldViewProj, float4(Pos, 1.0));
    o.Tex = Tex;
    o.LightPos = mul(lights[0].mViewMatrix, float4(Pos, 1.0));
    return o;
}
float4 PS(float2 Tex : TEXCOORD0, float4 LightPos : TEXCOORD1) : COLOR0 {
    float2 at = LightPos.xy / LightPos.w * float2(0.5, -0.5) + 0.5;
    float nearest = 1.0 - tex2D(S12, at).r;
    float lit = LightPos.z / LightPos.w > nearest + 0.01 ? 0.5 : 1.0;
    return float4(tex2D(S0, Tex).rgb * lit, 1.0);
}
technique Shadowed {
    pass P0 // KTR-Pass_Shadowmap
    { VertexShader = compile vs_3_0 VSDepth(); PixelShader = compile ps_3_0 PSDepth(); }
    pass P1 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); }
}
)";

class ImageDrawShadowGL : public ImageDrawGL {
public:
    static constexpr int32_t CasterAddress = 4, LightAddress = 20;

    void SetUp() override {
        EffectFile = Dir.path() + QStringLiteral("/shadow.fx");
        QFile file(EffectFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ShadowCastingEffect);
        file.close();
        ImageDrawGL::SetUp();
        if (HasFatalFailure())
            return;
        // The effect compiled before the objects load, as the effect
        // manager has it ready for a show; then the grid again with it.
        auto* t = RendererEffectManager(Renderer.get())->GetEffectTechnique(EffectFile, QStringLiteral("Shadowed"), 0, true);
        ASSERT_TRUE(t && t->GetEffect(false)) << (t ? t->BaseEffect()->EffectErrorMessage().toStdString() : "");
        AdjustValues = [this](TZRL_D3D_ImageValues& V) {
            V.NumSubQuadersPerTextureX = V.NumSubQuadersPerTextureY = 8;
            WithEffect(V);
        };
        Load();
        ASSERT_EQ(Image().UsedEffect, t);
    }
    void TearDown() override {
        Caster.reset();
        LightObject.reset();
        ImageDrawGL::TearDown();
    }
    void WithEffect(TZRL_D3D_ImageValues& V) const {
        V.ShaderRendering = true;
        V.ShaderFile = EffectFile;
        V.ShaderTechniqueToUse = QStringLiteral("Shadowed");
        V.ShaderRendertargetData.SizeType = rttstManual;
        V.ShaderRendertargetData.SizeX = V.ShaderRendertargetData.SizeY = Size;
        V.ShaderRendertargetData.Format = D3DFMT_A8R8G8B8;
        V.ShaderLightShadowMap_Data.SizeType = rttstManual;
        V.ShaderLightShadowMap_Data.SizeX = V.ShaderLightShadowMap_Data.SizeY = Size;
        V.ShaderLightShadowMap_Data.Format = D3DFMT_R32F;
    }
    // Another drawer of the picture at Address with the effect, loaded and
    // prepared; ShadowMap: it loads the 2D shadow map of its light.
    std::unique_ptr<TZRL_Object_Drawer> MakeObject(int32_t Address, TQuovanta_CompleteObjectDeviceStatus& Status,
                                                   bool ShadowMap) {
        auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), Address, &Status, &SceneStatus);
        Devices.Objects[Address] = {&Status, drawer.get(), nullptr, {}, false};
        TZRL_D3D_ImageValues v = test::StillPictureValues(Picture.get(), Size, 2);
        WithEffect(v);
        v.ShaderLightShadowMap_Load2DMap = ShadowMap;
        TZRL_D3D_Image& image = *drawer->ScreenImage();
        image.SetNext_Values(v);
        EXPECT_TRUE(LoadOnLoaderContext(image));
        image.FNeedsFullPrepare = true;
        image.PrepareDrawing(false);
        EXPECT_TRUE(image.FPreparedForDrawing);
        return drawer;
    }

    QString EffectFile;
    TQuovanta_CompleteObjectDeviceStatus CasterStatus, LightObjectStatus;
    std::unique_ptr<TZRL_Object_Drawer> Caster, LightObject;
};

TEST_F(ImageDrawShadowGL, ACasterBetweenASpotAndTheGridDarkensItsProjectedOutlineOnly) {
    ASSERT_EQ(Image().UsedEffect ? Image().UsedEffect->BaseEffect()->EffectResult() : E_FAIL, D3D_OK)
        << (Image().UsedEffect ? Image().UsedEffect->BaseEffect()->EffectErrorMessage().toStdString() : "no effect");
    // The grid's extent and the side it faces.
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, nz = 0;
    for (const auto& t : Image().FObjectTriangleList)
        for (const auto& v : t.V) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            nz = v.nz;
        }
    ASSERT_LT(x0, x1);
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, w = x1 - x0, h = y1 - y0;
    const float front = nz < 0 ? -1.0f : 1.0f;

    // The spot one grid width in front of the grid's centre, facing it,
    // casting shadows; the light object at its address holds the map.
    TQuovanta_CompleteLightDeviceStatus light{};
    TQuovanta_LightDeviceStatus& S = light.S;
    S.LightType = ltSpot;
    S.CastsShadows = true;
    S.ConnectedToObject_Nr = -1;
    S.Position = {cx, cy, front * w};
    S.Direction = {0.0f, front < 0 ? 0.0f : 180.0f, 0.0f};
    S.DiffuseColor = D3DCOLORVALUE{1, 1, 1, 1};
    S.Range = 4 * w;
    S.Attenuation0 = 1;
    S.Theta = 60, S.Phi = 90, S.Falloff = 1;
    Devices.Lights[LightAddress] = &light;
    LightObjectStatus = test::PictureObjectStatus(LightAddress);
    LightObject = MakeObject(LightAddress, LightObjectStatus, true);
    ASSERT_FALSE(LightObject->ScreenImage()->FShaderLightShadowMap_Texture.IsNil()) << "the light object has no map";

    // The caster: the picture at a fifth of its size, half way to the
    // light, off the centre by (0.1, 0.05) grid widths.
    const float scale = 0.2f, dx = 0.1f * w, dy = 0.05f * w, zc = front * 0.5f * w;
    CasterStatus = test::PictureObjectStatus(CasterAddress);
    TD3DMatrix toOrigin, shrink, back, m1, m2;
    D3DMatrixTranslation(toOrigin, -cx, -cy, 0);
    D3DMatrixScaling(shrink, scale, scale, scale);
    D3DMatrixTranslation(back, cx + dx, cy + dy, zc);
    D3DMatrixMultiply(m1, shrink, toOrigin);
    D3DMatrixMultiply(m2, back, m1);
    auto& casterLights = CasterStatus.S.SetParametersStatus.UsedLights;
    casterLights.LightsCount = 1;
    casterLights.Lights[0] = {0, LightAddress, true, false};
    Caster = MakeObject(CasterAddress, CasterStatus, false);
    // Its place, once its drawer has started from the identity.
    CasterStatus.Actual_WorldMatrix = m2;
    ASSERT_TRUE(Caster->ObjectAccessArea_Enter(5000));
    Caster->ScreenImage()->FNeedsFullPrepare = true;
    Caster->ScreenImage()->PrepareDrawing(false);
    Caster->ObjectAccessArea_Leave();
    ASSERT_TRUE(FitImageGridToClipRect(*Caster, -1.0f, -1.0f, 2.0f, 2.0f));

    // The grid receives.
    auto& gridLights = Params().UsedLights;
    gridLights.LightsCount = 1;
    gridLights.Lights[0] = {0, LightAddress, false, true};
    PrepareAgain();
    ASSERT_FALSE(Image().FLight[0].ShadowMapTexture.IsNil());

    // A frame: the shadow-map stage draws the caster, the content stage the
    // grid.
    Renderer->EvRenderShadowMaps = [this](void*) { Caster->Draw(); };
    Renderer->EvRenderScene = [this](void*) { Drawer->Draw(); };
    Caster->PreparePerFrameData();
    LightObject->PreparePerFrameData();
    Caster->ScreenImage()->FRenderStateBlock_Modified = true;
    Renderer->FRenderStage = rsPrepareShadowMaps;
    Renderer->EvRenderShadowMaps(nullptr);
    Renderer->FRenderStage = rsRenderContent;
    EXPECT_EQ(Caster->ScreenImage()->FLastDrawShadowPasses, (std::vector<int32_t>{0})) << "one pass into face 0";
    const QImage img = Frame();

    // The caster's outline seen from the light, on the grid's plane: its
    // corners moved away from the light by the ratio of the distances.
    const float grow = (front * w) / (front * w - zc);
    const float sx0 = cx + (dx - scale * w / 2) * grow, sx1 = cx + (dx + scale * w / 2) * grow;
    const float sy0 = cy + (dy - scale * h / 2) * grow, sy1 = cy + (dy + scale * h / 2) * grow;
    const auto px = [&](float X) { return (X - x0) / w * Size; };
    const auto py = [&](float Y) { return (y1 - Y) / h * Size; };
    int inShadow = 0, outside = 0;
    for (int y = 2; y < Size; y += 4)
        for (int x = 2; x < Size; x += 4) {
            const double X = x + 0.5, Y = y + 0.5;
            const double edge = std::min({std::fabs(X - px(sx0)), std::fabs(X - px(sx1)), std::fabs(Y - py(sy0)),
                                          std::fabs(Y - py(sy1))});
            if (edge < 3 || std::fabs(X - Size / 2) < 3 || std::fabs(Y - Size / 2) < 3)
                continue;
            const bool shadowed = X > px(sx0) && X < px(sx1) && Y > py(sy1) && Y < py(sy0);
            const TRgb quarter = Quantised(Quarters[size_t((Y >= Size / 2 ? 2 : 0) + (X >= Size / 2 ? 1 : 0))]);
            const float f = shadowed ? 0.5f : 1.0f;
            const QRgb got = img.pixel(x, y);
            ASSERT_NEAR(qRed(got) / 255.0f, quarter[0] * f, 2.01f / 255) << x << "," << y << (shadowed ? " shadow" : "");
            ASSERT_NEAR(qGreen(got) / 255.0f, quarter[1] * f, 2.01f / 255) << x << "," << y;
            ASSERT_NEAR(qBlue(got) / 255.0f, quarter[2] * f, 2.01f / 255) << x << "," << y;
            ++(shadowed ? inShadow : outside);
        }
    EXPECT_GT(inShadow, 100);
    EXPECT_GT(outside, 1000);
}

} // namespace
