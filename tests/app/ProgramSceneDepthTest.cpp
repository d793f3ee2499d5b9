// The running program on the X display draws a show whose scene leaves two
// depths in the depth buffer: a near picture on the left and a far one on
// the right. A third object, drawn after them over the whole output without
// depth testing, has an effect that paints the depth it reads at stage 11 as
// grey. Declaring that it reads the scene's depths, the effect gets a copy
// of the draw target's depth buffer and the grabbed output shows the two
// depths as two different greys; the same effect without the declaration
// gets no copy and paints its "no depth" colour.

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "support/ProgramOutputFixture.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace marlith {
namespace programscenedepth {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

// The effect paints the whole output (its object reaches past the edges).
// The depth copy is the size of the draw target's depth buffer, of which
// the output's head takes the viewport: a pixel of the head is read there,
// by the viewport the program hands the effect and the buffer's size the
// effect is written for. Without the depth texture at stage 11 it paints
// green.
QByteArray DepthAsGreyEffect(QSize DepthBuffer) {
    return QStringLiteral(R"(float4x4 matWorldViewProj;
bool bTexSet[16];
float fViewport_X; float fViewport_Y; float fViewport_Width; float fViewport_Height;
sampler S0; sampler S1; sampler S2; sampler S3; sampler S4; sampler S5; sampler S6; sampler S7;
sampler S8; sampler S9; sampler S10; sampler S11;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    float2 ndc = o.Pos.xy / o.Pos.w;
    float2 inHead = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    o.Tex = (float2(fViewport_X, fViewport_Y) + inHead * float2(fViewport_Width, fViewport_Height)) /
            float2(%1.0, %2.0);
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
)")
        .arg(DepthBuffer.width())
        .arg(DepthBuffer.height())
        .toUtf8();
}

// The greys of the output's middle row, by level, counted in the left and
// the right half (pixels whose channels differ are not grey).
struct TGreys {
    std::map<int, int> Left, Right;
    int Green = 0, Other = 0;
};
TGreys GreysOf(const QImage& Img) {
    TGreys g;
    const int y = Img.height() / 2;
    for (int x = 0; x < Img.width(); ++x) {
        const QRgb c = Img.pixel(x, y);
        if (std::abs(qRed(c) - qGreen(c)) <= 2 && std::abs(qGreen(c) - qBlue(c)) <= 2)
            ++(x < Img.width() / 2 ? g.Left : g.Right)[qRed(c)];
        else if (qRed(c) < 8 && qGreen(c) > 247 && qBlue(c) < 8)
            ++g.Green;
        else
            ++g.Other;
    }
    return g;
}
// The grey level most pixels of Half show below white (the cleared depth,
// 1, shows white), with its count; -1 when none.
std::pair<int, int> MainGreyBelowWhite(const std::map<int, int>& Half) {
    std::pair<int, int> best{-1, 0};
    for (const auto& [level, n] : Half)
        if (level < 255 && n > best.second)
            best = {level, n};
    return best;
}

class TProgramSceneDepthTest : public test::TProgramOutputTest {
protected:
    static constexpr int32_t Near = 3, Far = 5, Effect = 9;

    // Opens the show: the near and the far picture, and the effect object
    // with Technique of the effect file, drawn last without depth testing.
    void OpenDepthShow(const char* Technique) {
        const QString folder = ShowFolder(QStringLiteral("depth"));
        const QString effect = folder + QStringLiteral("/depthgrey.fx");
        {
            QFile f(effect);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            gl::TTextureDesc depth;
            const gl::TTextureHandle buffer = Renderer->Used_ZStencilSurface.Surface9.Texture;
            ASSERT_EQ(Renderer->RenderDevice()->GetTextureDesc(buffer, depth), D3D_OK)
                << "the output is drawn without a depth buffer";
            f.write(DepthAsGreyEffect(QSize(int(depth.Width), int(depth.Height))));
        }
        const QString picture =
            TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgb(200, 120, 40), QSize(64, 64));
        ASSERT_FALSE(picture.isEmpty());
        QStringList effectLoad = TProgramHarness::PictureLoadCommand(picture, Effect, 63, 0, 60 * Second);
        effectLoad << QStringLiteral("ShaderRendering=1") << QStringLiteral("ShaderFile=") + effect
                   << QStringLiteral("ShaderTechniqueToUse=") + QLatin1String(Technique);
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Depth.KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                         {TProgramHarness::PictureLoadCommand(picture, Near, 61, 0, 60 * Second),
                                          TProgramHarness::PictureLoadCommand(picture, Far, 62, 0, 60 * Second),
                                          effectLoad},
                                         commands));
        {
            TCommandListAccessGuard access(commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            // Of about one size on the output: the near one small, the far
            // one large.
            AddCommand<TQuovantaObjectFadePositionCommand>(commands, Near, 0, 0, {-0.2f, 0.0f, -1.0f});
            AddCommand<TQuovantaObjectFadePositionCommand>(commands, Far, 0, 0, {0.6f, 0.0f, 1.0f});
            AddCommand<TQuovantaObjectFadeScaleCommand>(commands, Near, 0, 0, {0.1f, 0.1f, 1.0f});
            AddCommand<TQuovantaObjectFadeScaleCommand>(commands, Far, 0, 0, {0.3f, 0.3f, 1.0f});
            // The effect's picture reaches past the output's edges.
            AddCommand<TQuovantaObjectFadeScaleCommand>(commands, Effect, 0, 0, {4.0f, 4.0f, 1.0f});
            auto* over = AddCommand<TQuovantaObjectSetParametersCommand>(commands, Effect, 0, 60 * Second);
            over->SetParametersStatus.DepthTestEnabled = false;
            over->SetParametersStatus.ZBufferReadOnly = true;
            over->SetParametersStatus.DrawOrder = 10;
            CommandsEdited(commands);
        }
        for (const int32_t a : {Near, Far, Effect})
            Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
        Harness.Program().MediaManager()->SetPlayPosition(Second);
        TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(Effect)->QuovantaDrawer()->ScreenImage();
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                for (const int32_t a : {Near, Far, Effect})
                    if (!Scene->GetQuovanta_ObjectDevice(a)->QuovantaDrawer()->ScreenImage()->ObjectLoaded())
                        return false;
                return image->UsedEffect && image->UsedEffect->GetEffect(false) &&
                       Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
            },
            40000))
            << "the show's objects were not loaded with their effect\n"
            << EffectLog().toStdString();
    }
    // The log's lines about effects and shaders.
    static QString EffectLog() {
        QStringList lines;
        for (const QString& line : Get_Log().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("Shader")) || line.contains(QLatin1String("Effect")))
                lines << line;
        return lines.join(QLatin1Char('\n')).right(6000);
    }
    // Read under the rendering lock the frame thread makes the copier under.
    uint64_t CopiesMade() const {
        if (!Renderer->EnterCriticalSection_Rendering(10000))
            return 0;
        const uint64_t copies = Renderer->FDepthTexture ? Renderer->FDepthTexture->CopiesMade.load() : 0;
        Renderer->LeaveCriticalSection_Rendering();
        return copies;
    }
};

TEST_F(TProgramSceneDepthTest, AnEffectThatAsksForTheDepthsShowsNearAndFarAsTwoGreys) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_NO_FATAL_FAILURE(OpenDepthShow("WithDepth"));
    QString report;
    const bool shown = OutputShows(
        [&](const QImage& Img, QString* Report) {
            const TGreys g = GreysOf(Img);
            const auto left = MainGreyBelowWhite(g.Left), right = MainGreyBelowWhite(g.Right);
            const bool ok = g.Green == 0 && left.second > 10 && right.second > 10 &&
                            std::abs(left.first - right.first) >= 8;
            if (Report)
                *Report = QStringLiteral("left grey %1 (%2 pixels), right grey %3 (%4 pixels), green %5, other %6")
                              .arg(left.first)
                              .arg(left.second)
                              .arg(right.first)
                              .arg(right.second)
                              .arg(g.Green)
                              .arg(g.Other);
            return ok;
        },
        report);
    EXPECT_TRUE(shown) << report.toStdString() << "\n" << Get_Log().right(3000).toStdString();
    // The near picture is nearer than the far one: darker.
    const TGreys g = GreysOf(GrabOutput());
    EXPECT_LT(MainGreyBelowWhite(g.Left).first, MainGreyBelowWhite(g.Right).first);
    // A copy is made on every frame.
    const uint64_t copies = CopiesMade();
    EXPECT_GT(copies, 0u);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return CopiesMade() > copies + 2; }, 10000));
}

TEST_F(TProgramSceneDepthTest, AnEffectWithoutTheDeclarationGetsNoDepthCopy) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_NO_FATAL_FAILURE(OpenDepthShow("WithoutDepth"));
    QString report;
    const bool shown = OutputShows(
        [&](const QImage& Img, QString* Report) {
            const TGreys g = GreysOf(Img);
            if (Report)
                *Report = QStringLiteral("green %1 of %2 pixels").arg(g.Green).arg(Img.width());
            return g.Green > Img.width() * 9 / 10;
        },
        report);
    EXPECT_TRUE(shown) << report.toStdString();
    TProgramHarness::RunFor(500);
    EXPECT_EQ(CopiesMade(), 0u) << "a depth copy for an effect that did not ask for one";
}

} // namespace programscenedepth
} // namespace marlith
