// Image objects drawn by the renderer's scene pass on llvmpipe: the
// fixed-function effect with the states the object device status asks for.

#include "ImageDrawGLFixture.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;
using namespace marlith::test::imagedraw;

namespace {

TEST_F(ImageDrawGL, StatusSettingsGiveTheColoursOfTheFixedPipeline) {
    TQuovanta_CompleteFogDeviceStatus fog;
    fog.S.FogType = ftLINEAR;
    fog.S.Color = D3DCOLORVALUE{1, 0, 0, 1};
    fog.S.StartPos = -1.0f; // the picture lies at view depth 0: half fog
    fog.S.EndPos = 1.0f;
    Devices.Fogs[5] = &fog;
    const TRgb bg = Quantised(Background);
    struct TCase {
        const char* Name;
        std::function<void(ImageDrawGL&)> Set;
        std::function<TRgb(const TRgb&)> Expected;
    };
    const std::vector<TCase> cases = {
        {"default states show the picture", [](ImageDrawGL&) {}, [](const TRgb& T) { return T; }},
        {"half transparent over the background",
         [](ImageDrawGL& F) {
             F.ObjectStatus.S.AmbientColor.a = 0.5f;
             F.Params().BlendSourceFunc = 4; // SRC_ALPHA
         },
         [&](const TRgb& T) {
             return TRgb{T[0] * 0.5f + bg[0] * 0.5f, T[1] * 0.5f + bg[1] * 0.5f, T[2] * 0.5f + bg[2] * 0.5f};
         }},
        {"ambient colour modulates",
         [](ImageDrawGL& F) { F.ObjectStatus.S.AmbientColor = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1.0f}; },
         [](const TRgb& T) { return TRgb{T[0], T[1] * 0.5f, T[2] * 0.25f}; }},
        {"texture transform moves the picture by half its width",
         [](ImageDrawGL& F) {
             F.Params().TexCoordOp[0] = 1; // the device transforms the coordinates
             F.Params().TexAddressU[0] = 0; // WRAP
             F.Params().TexFilterMIN[0] = F.Params().TexFilterMAG[0] = 0; // POINT
         },
         [](const TRgb& T) { return T; }},
        {"linear fog halfway", [](ImageDrawGL& F) { F.Params().UsedFogDevice = 2, F.Params().UsedFogDevice_Nr = 5; },
         [](const TRgb& T) { return TRgb{(T[0] + 1.0f) / 2, T[1] / 2, T[2] / 2}; }},
        {"fog device 300 is no fog device",
         [](ImageDrawGL& F) { F.Params().UsedFogDevice = 2, F.Params().UsedFogDevice_Nr = 300; },
         [](const TRgb& T) { return T; }},
        {"alpha test discards what fails the reference",
         [](ImageDrawGL& F) {
             F.ObjectStatus.S.AmbientColor.a = 0.4f;
             F.Params().AlphaTestEnabled = true;
             F.Params().AlphaFunc = 3; // GREATER
             F.ObjectStatus.S.FadeParametersStatus.AlphaRefValue = 128;
         },
         [&](const TRgb&) { return bg; }},
        {"sorted drawing shows the same picture", [](ImageDrawGL& F) { F.Params().DrawMethod = dmSorted; },
         [](const TRgb& T) { return T; }},
    };
    for (const TCase& c : cases) {
        ResetStatus();
        c.Set(*this);
        if (std::string(c.Name).find("texture transform") != std::string::npos) {
            // The stage's transform adds half a texture to u (third row of a
            // two-coordinate transform); the right half shows the left.
            D3DMatrixIdentity(Drawer->TextureTransformMatrix[0]);
            Drawer->TextureTransformMatrix[0].m[2][0] = 0.5f;
            const QImage img = Frame();
            for (int q = 0; q < 4; ++q) {
                const int x = (q % 2) * Size / 2 + Size / 4, y = (q / 2) * Size / 2 + Size / 4;
                EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, ToRgb(Quarters[size_t(q ^ 1)]) & 0xFFFFFF) << c.Name << " " << q;
            }
            D3DMatrixIdentity(Drawer->TextureTransformMatrix[0]);
            continue;
        }
        ExpectQuarters(Frame(), c.Expected, c.Name);
    }
    EXPECT_EQ(Scenes, int(cases.size()));
}

TEST_F(ImageDrawGL, RecordingCorrectsOutOfTableSettingsInTheStatus) {
    auto& sp = Params();
    sp.BlendDestFunc = 9;
    sp.BlendSourceFunc = -1;
    sp.DepthFunc = 12;
    sp.MaxAnisotropy[0] = 1000;
    sp.TexFilterMIN[0] = 2; // ANISOTROPIC
    const bool anisotropic = MinFilterParams[2].Supported;
    MinFilterParams[2].Supported = false;
    Frame();
    MinFilterParams[2].Supported = anisotropic;
    const TZRL_ImageStateRecord& rec = Image().FStateRecord;
    EXPECT_EQ(rec.Blend.Dest, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(sp.BlendDestFunc, 5);
    EXPECT_EQ(rec.Blend.Src, D3DBLEND_ONE);
    EXPECT_EQ(sp.BlendSourceFunc, 1);
    EXPECT_EQ(sp.DepthFunc, 7);
    EXPECT_EQ(rec.DepthStencil.DepthFunc, D3DCMP_NOTEQUAL);
    // An unsupported filter steps down to the next supported one.
    EXPECT_EQ(rec.Stages[0].Sampler.MinFilter, D3DTEXF_LINEAR);
    EXPECT_EQ(sp.TexFilterMIN[0], 1u);
    // Anisotropy above the adapter's limit is lowered to it and stays there.
    const uint32_t limit = uint32_t(std::max(Device->Info().MaxAnisotropy, 1.0f));
    EXPECT_EQ(sp.MaxAnisotropy[0], limit);
    EXPECT_EQ(rec.Stages[0].Sampler.MaxAnisotropy, limit);
    // Only level 0 has a texture: stage 0 in use, stages 1..7 off.
    EXPECT_EQ(Image().Used_DrawnTexStages, 1);
    for (size_t s = 1; s < 8; ++s) {
        EXPECT_EQ(rec.Stages[s].ColorOp, ZRL_TOP_DISABLE) << s;
        EXPECT_EQ(rec.Stages[s].TransformFlags, 0u) << s;
    }
}

TEST_F(ImageDrawGL, StreamingInSmallChunksThatWrapDrawsTheWholePicture) {
    // Chunks of three vertices in a buffer of two chunks: the write
    // position wraps inside each texture and every chunk is written again.
    Image().FHWVertexBufferNumVertices = 3;
    Image().FHWVertexBufferToDrawDataSize = 2 * 3 * 48;
    const int32_t before = Renderer->TotalVertexbuffersUpdated;
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "wrapped chunks");
    EXPECT_EQ(Renderer->TotalVertexbuffersUpdated - before, Image().FVertexListCount / 3);
}

// The picture drawn over the whole head, one texel to a pixel, from
// textures larger than the picture and from tiles that split it: its
// first and last columns and rows, the pixels around the quarters' edges
// and the tiles' seams all show the picture's own colours, none of them
// the texture's unfilled texels or the source's black border.
TEST_F(ImageDrawGL, EveryEdgePixelOfThePictureShowsItsColourWhateverTheTextureSize) {
    struct TCase {
        int32_t Square;
        const char* What;
    };
    const TCase cases[] = {{Size * 2, "one texture twice the picture's size"},
                           {Size, "four tiles of the picture's size, borders included"},
                           {Size / 2 + 2, "tiles of half the picture"}};
    const int lines[] = {0, 1, Size / 2 - 1, Size / 2, Size - 3, Size - 2, Size - 1};
    for (const TCase& c : cases) {
        AdjustValues = [&c](TZRL_D3D_ImageValues& V) { V.ImageTextureSize_Square[0] = c.Square; };
        ASSERT_NO_FATAL_FAILURE(Load());
        const QImage frame = Frame();
        for (int y : lines)
            for (int x = 0; x < Size; ++x) {
                for (const auto& [px, py] : {std::pair{x, y}, std::pair{y, x}}) {
                    const TRgb want = Quantised(Quarters[size_t((py >= Size / 2 ? 2 : 0) + (px >= Size / 2 ? 1 : 0))]);
                    const QRgb got = frame.pixel(px, py);
                    const float error = std::max({std::fabs(qRed(got) / 255.0f - want[0]),
                                                  std::fabs(qGreen(got) / 255.0f - want[1]),
                                                  std::fabs(qBlue(got) / 255.0f - want[2])});
                    ASSERT_LE(error, 2.01f / 255.0f) << c.What << ": pixel (" << px << ", " << py << ") is "
                                                    << std::hex << got;
                }
            }
    }
}

TEST_F(ImageDrawGL, SortedDrawingSkipsTrianglesAtOrBeforeTheNearPlane) {
    Params().DrawMethod = dmSorted;
    for (auto& p : Drawer->GetPerHeadData(0).Actual_Camera_Projection_Matrix)
        p.m[3][2] = 0.0f; // screen depth 0
    const int32_t sortedBefore = Renderer->TotalSortedTriangles;
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "depth 0");
    EXPECT_EQ(Renderer->TotalSortedTriangles - sortedBefore, Image().FTriangleListCount);
    for (const auto& info : Image().FObjectTriangleList_AdditionalInfos)
        EXPECT_FALSE(info.IsVisible);
}

TEST_F(ImageDrawGL, FirstDrawIsLoggedOnceAndStatisticsCountEachDraw) {
    TLogCapture log;
    Renderer->TotalObjectsDrawn = 0;
    Frame();
    Frame();
    int firstDrawLines = 0;
    for (const QString& line : log.Texts())
        if (line.startsWith(QStringLiteral("First draw of object[3] (in ")) && line.endsWith(QStringLiteral("ms)")))
            ++firstDrawLines;
    EXPECT_EQ(firstDrawLines, 1);
    EXPECT_EQ(Renderer->TotalObjectsDrawn, 2);
}

TEST_F(ImageDrawGL, ARecompiledEffectEndsTheDrawAndAsksForAReload) {
    // The object draws with an effect of its own (here the fixed-function
    // one); a recompile changes the effect's state tag.
    TZRL_ShaderRendering_EffectTechnique* t = ZRL_Technique();
    Image().UsedEffect = t;
    Image().FShaderChangedTAG = t->BaseEffect()->EffectStateChangedTAG();
    ExpectQuarters(Frame(), [](const TRgb& T) { return T; }, "own effect");
    t->BaseEffect()->IncEffectStateChangedTAG();
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "after the recompile");
    EXPECT_EQ(Image().UsedEffect, nullptr);
    EXPECT_TRUE(Image().FForceFullReload.load());
    EXPECT_NE(Image().ForcedObjectID(), Image().ActualObjectID());
}

TEST_F(ImageDrawGL, AnObjectToDrawWithAnotherTextureCountIsNotDrawn) {
    TLogCapture log;
    TQuovanta_CompleteObjectDeviceStatus otherStatus = ObjectStatus;
    TZRL_Object_Drawer other(Renderer.get(), 4, &otherStatus, &SceneStatus);
    TZRL_D3D_ImageValues v = *Image().Assigned_Values();
    v.ImageToDraw = other.ScreenImage();
    Image().SetAssigned_Values(v);
    const TRgb bg = Quantised(Background);
    ExpectQuarters(Frame(), [&](const TRgb&) { return bg; }, "not ready");
    EXPECT_FALSE(Drawer->DrawObject.load());
    EXPECT_EQ(log.Count(QStringLiteral("Not drawing object[3], because object-to-draw[4] is not ready")), 1);
    // The other object is not loaded: no update is asked for.
    EXPECT_EQ(log.Count(QStringLiteral("Forcing update of object[3], because object-to-draw[4] has changed data")), 0);
}

// An effect of the object's own that declares two viewport sizes as floats,
// one as an integer, and the additional camera.
const char* SizesEffect = R"(
float fViewport_Width;
int fViewport_Height;
float fViewport_X;
float fViewport_AspectRatio;
float4 vWorldCameraPosition_Additional;
float4x4 matWorldViewProj;
float4 VS(float3 Pos : POSITION) : POSITION { return mul(float4(Pos, 1.0), matWorldViewProj); }
float4 PS() : COLOR0 {
    return float4(fViewport_Width + fViewport_X, float(fViewport_Height), fViewport_AspectRatio,
                  vWorldCameraPosition_Additional.x);
}
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

TEST_F(ImageDrawGL, AMaskLevelModulatesThePicture) {
    QImage mask(64, 64, QImage::Format_ARGB32);
    mask.fill(qRgb(128, 128, 128));
    Load(&mask);
    ASSERT_TRUE(Image().FMaskTexture[0][0]);
    ExpectQuarters(Frame(), [](const TRgb& T) { return TRgb{T[0] * 128 / 255, T[1] * 128 / 255, T[2] * 128 / 255}; },
                   "grey mask", 2.01f / 255.0f);
    EXPECT_EQ(Image().Used_DrawnTexStages, 2);
}

TEST_F(ImageDrawGL, ViewportSizesFollowTheParametersTypesAndAnUnknownSceneDeviceTakesTheOwnCamera) {
    TZRL_ShaderRendering_EffectTechnique* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(EffectTechnique(QStringLiteral("Sizes.fx"), SizesEffect, t));
    ASSERT_EQ(Device->SetViewport(gl::TViewport{8, 0, 1920, 1080, 0.0f, 1.0f}), D3D_OK);
    SceneStatus.S.Camera.Camera_PositionVector = {1.0f, 2.0f, 3.0f};
    TZRL_ShaderRendering_Effect& fx = *t->BaseEffect();
    for (const int32_t nr : {-1, 300, Address}) {
        SCOPED_TRACE(nr);
        Params().ConnectedShaderUsesScene_Nr = nr;
        const float zero[4] = {};
        fx.SetValue(fx.GetParameterByName(QStringLiteral("vWorldCameraPosition_Additional")), zero, 16);
        Image().SetCameraAndViewportParameters(t, true);
        float width = 0, x = 0, aspect = 0, camera[4] = {};
        int32_t height = 0;
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_Width")), &width, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_X")), &x, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_Height")), &height, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("fViewport_AspectRatio")), &aspect, 4);
        fx.GetValue(fx.GetParameterByName(QStringLiteral("vWorldCameraPosition_Additional")), camera, 16);
        EXPECT_EQ(width, 1920.0f);
        EXPECT_EQ(x, 8.0f);
        EXPECT_EQ(height, 1080);
        EXPECT_EQ(aspect, 1.7777778f);
        EXPECT_EQ(camera[0], 1.0f);
        EXPECT_EQ(camera[1], 2.0f);
        EXPECT_EQ(camera[2], 3.0f);
        EXPECT_EQ(camera[3], 1.0f);
    }
    EXPECT_EQ(Image().SetCameraAndViewportParameters(nullptr, false), 1);
}

// A flag of the object draw's effect.
constexpr const char* CurvilinearEffect = R"(
bool bCurvilinearProjection;
float4 VS(float4 P : POSITION) : POSITION { return P; }
float4 PS() : COLOR0 { return bCurvilinearProjection ? float4(1, 1, 1, 1) : float4(0, 0, 0, 1); }
technique T { pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";

// An object's own choice of the curvilinear projection (1 on, 2 off), or the
// project's display setting where it leaves it to the project (0).
TEST_F(ImageDrawGL, CurvilinearProjectionIsTheObjectsChoiceOrElseTheProjects) {
    TZRL_ShaderRendering_EffectTechnique* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(EffectTechnique(QStringLiteral("Curvilinear.fx"), CurvilinearEffect, t));
    TZRL_ShaderRendering_Effect& fx = *t->BaseEffect();
    const struct {
        uint8_t Object;
        bool Project;
        bool Expected;
    } rows[] = {{0, false, false}, {0, true, true}, {1, false, true}, {2, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "object " << int(row.Object) << ", project " << row.Project);
        AdjustValues = [&](TZRL_D3D_ImageValues& V) { V.CurvilinearProjection = row.Object; };
        ASSERT_NO_FATAL_FAILURE(Load());
        Renderer->FCurvilinearProjection.store(row.Project);
        // (Its answer is that of the last parameter set: this effect has few.)
        Image().SetCameraAndViewportParameters(t, true);
        int32_t on = -1;
        fx.GetValue(fx.GetParameterByName(QStringLiteral("bCurvilinearProjection")), &on, 4);
        EXPECT_EQ(on != 0, row.Expected);
    }
}

} // namespace
