// The running program on the X display draws a picture object with an
// effect file of its own. One that does not compile is told once, however
// long the show plays, and the output shows the picture as the program
// draws an object whose technique cannot be had, with the default effect.
// One that paints its shader variables shows the values the show's shader
// fade gives them (the variables the program sets that the effect does not
// declare do not matter).

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "support/PictureCompare.h"
#include "support/ProgramOutputFixture.h"
#include "support/StartLogo.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace marlith {
namespace programshadereffect {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;
constexpr int32_t Address = 4;
constexpr QRgb PictureColour = qRgb(200, 120, 40);

// A technique whose pixel shader names what the file never declares.
const char* BrokenEffect = R"(float4x4 matWorldViewProj;
sampler S0;
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 Broken(float2 Tex : TEXCOORD0) : COLOR0 {
    return tex2D(S0, Tex) * NeverDeclared;
}
technique Broken {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Broken(); }
}
)";

// Paints the first two shader variables as red and green.
const char* VariablesEffect = R"(float4x4 matWorldViewProj;
float fShaderVar[30];
struct VSOut { float4 Pos : POSITION; float2 Tex : TEXCOORD0; };
VSOut VS(float3 Pos : POSITION, float2 Tex : TEXCOORD0) {
    VSOut o;
    o.Pos = mul(float4(Pos, 1.0), matWorldViewProj);
    o.Tex = Tex;
    return o;
}
float4 Variables(float2 Tex : TEXCOORD0) : COLOR0 {
    return float4(fShaderVar[0], fShaderVar[1], 0.0, 1.0);
}
technique Variables {
    pass P0 { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 Variables(); }
}
)";

using test::PixelsOf;

class TProgramShaderEffectTest : public test::TProgramOutputTest {
protected:
    // Opens a show of the picture object at Address with Technique of the
    // effect file Effect (written into the show's folder as Name), its
    // commands given to Commands before it plays; returns once the object
    // is loaded and the start-up logo has gone.
    void OpenEffectShow(const QString& Name, const char* Effect, const char* Technique,
                        const std::function<void(TCommandListmanager*)>& Commands = {}) {
        const QString folder = ShowFolder(QStringLiteral("effect_") + Name);
        EffectFile = folder + QLatin1Char('/') + Name + QStringLiteral(".fx");
        {
            QFile f(EffectFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Effect);
        }
        const QString picture =
            TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), PictureColour, QSize(64, 64));
        ASSERT_FALSE(picture.isEmpty());
        QStringList load = TProgramHarness::PictureLoadCommand(picture, Address, 41, 0, 60 * Second);
        load << QStringLiteral("ShaderRendering=1") << QStringLiteral("ShaderFile=") + EffectFile
             << QStringLiteral("ShaderTechniqueToUse=") + QLatin1String(Technique);
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QLatin1Char('/') + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}, commands));
        if (Commands) {
            TCommandListAccessGuard access(commands, true, 10000);
            ASSERT_TRUE(access.Granted());
            Commands(commands);
            CommandsEdited(commands);
        }
        Scene->GetQuovanta_ObjectDevice(Address)->SetEnabled(true);
        Harness.Program().MediaManager()->SetPlayPosition(Second);
        TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
        test::EndStartLogo(*Renderer);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return image->ObjectLoaded() && Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
            40000))
            << "the picture object was not loaded\n"
            << Get_Log().right(3000).toStdString();
    }
    // Whether the output comes to show more than 50 pixels of Colour.
    void ExpectOutputShows(QRgb Colour) {
        QString report;
        EXPECT_TRUE(OutputShows(
            [&](const QImage& Img, QString* Report) {
                const int n = PixelsOf(Img, Colour);
                if (Report)
                    *Report = QStringLiteral("%1 pixels of the colour; the middle shows %2")
                                  .arg(n)
                                  .arg(QColor(Img.pixel(Img.width() / 2, Img.height() / 2)).name());
                return n > 50;
            },
            report))
            << report.toStdString();
    }
    QString EffectFile;
};

TEST_F(TProgramShaderEffectTest, AnEffectThatDoesNotCompileIsToldOnceAndTheObjectDrawsWithTheDefault) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_NO_FATAL_FAILURE(OpenEffectShow(QStringLiteral("broken"), BrokenEffect, "Broken"));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetStatus(msPlaying);
    TProgramHarness::RunFor(3000);
    ExpectOutputShows(PictureColour);
    gmm->SetStatus(msStopped);
    const QString log = Get_Log();
    EXPECT_EQ(log.count(QStringLiteral("Compiling shader[") + EffectFile + QStringLiteral("]...")), 1)
        << log.right(6000).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Compiling shader[") + EffectFile + QStringLiteral("]: ERROR")), 1);
}

TEST_F(TProgramShaderEffectTest, TheShaderFadeOfTheShowReachesTheEffectsVariables) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    ASSERT_NO_FATAL_FAILURE(OpenEffectShow(QStringLiteral("variables"), VariablesEffect, "Variables",
                                           [&](TCommandListmanager* Commands) {
                                               AddCommand<TQuovantaShaderFadeAllValuesCommand>(Commands, Address, 0, 0,
                                                                                               {0.5f, 0.25f});
                                           }));
    ExpectOutputShows(qRgb(128, 64, 0));
}

} // namespace programshadereffect
} // namespace marlith
