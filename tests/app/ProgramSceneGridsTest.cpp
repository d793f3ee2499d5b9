// Grid objects of a show drawn by the running program's scene manager on the
// X display, read back from the GL device and compared with what the
// commands say, computed on the CPU: a grid lit by a spot light that hangs
// on another, moving object (the fixed pipeline's lighting at the grid's
// vertices, with the light where the carrier has moved it), and a grid whose
// cells a generated modifier image pushes away from the camera.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "support/FixedPipelineLighting.h"
#include "support/ProgramOutputFixture.h"
#include "support/RenderingLockProbe.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace marlith {
namespace programscenegrids {

using test::TProgramHarness;
using test::TVec;

constexpr int64_t Second = 10000000;
// The part of the grid's width next to its outer edge left out of the
// comparisons: one texel of the 256-pixel pictures, within which the
// texture filter blends the picture's edge with the image's transparent
// one-pixel border.
constexpr double BorderMargin = 1.0 / 256;
using TRgb = std::array<float, 3>;

TRgb RgbOf(QRgb C) {
    return {qRed(C) / 255.0f, qGreen(C) / 255.0f, qBlue(C) / 255.0f};
}

// A point of object space through the world matrix (row vectors).
TVec ToWorld(const TD3DVector& P, const TD3DMatrix& World) {
    TD3DVector out;
    D3DVec3TransformCoordAffine(out, P, World);
    return {out.x, out.y, out.z};
}
// A direction of object space through the world matrix, normalised.
TVec NormalToWorld(const TD3DVector& N, const TD3DMatrix& World) {
    const TD3DMatrix& m = World;
    return test::Normalised({double(N.x) * m.m[0][0] + double(N.y) * m.m[1][0] + double(N.z) * m.m[2][0],
                             double(N.x) * m.m[0][1] + double(N.y) * m.m[1][1] + double(N.z) * m.m[2][1],
                             double(N.x) * m.m[0][2] + double(N.y) * m.m[1][2] + double(N.z) * m.m[2][2]});
}

// The camera of one drawn frame: world point to pixel of the frame read
// back.
struct TFrameCamera {
    TD3DMatrix View{}, Projection{};
    int Width = 0, Height = 0;
    // The head's viewport in the frame.
    double X = 0, Y = 0, ViewportWidth = 0, ViewportHeight = 0;

    std::array<double, 2> Pixel(const TVec& W) const {
        const double p[4] = {W[0], W[1], W[2], 1.0};
        double v[4] = {}, c[4] = {};
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                v[j] += p[i] * View.m[i][j];
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                c[j] += v[i] * Projection.m[i][j];
        return {X + (c[0] / c[3] + 1) / 2 * ViewportWidth, Y + (1 - c[1] / c[3]) / 2 * ViewportHeight};
    }
};

// The pixels whose centres lie inside the screen triangle S at least Margin
// pixels from each edge, with their barycentric weights.
void ForEachInnerPixel(const std::array<std::array<double, 2>, 3>& S, int Width, int Height, double Margin,
                       const std::function<void(int, int, const std::array<double, 3>&)>& Visit) {
    const double area = (S[1][0] - S[0][0]) * (S[2][1] - S[0][1]) - (S[2][0] - S[0][0]) * (S[1][1] - S[0][1]);
    if (std::fabs(area) < 1)
        return;
    std::array<double, 3> edge;
    for (size_t i = 0; i < 3; ++i)
        edge[i] = std::hypot(S[(i + 2) % 3][0] - S[(i + 1) % 3][0], S[(i + 2) % 3][1] - S[(i + 1) % 3][1]);
    const int x0 = std::max(0, int(std::floor(std::min({S[0][0], S[1][0], S[2][0]}))));
    const int x1 = std::min(Width - 1, int(std::ceil(std::max({S[0][0], S[1][0], S[2][0]}))));
    const int y0 = std::max(0, int(std::floor(std::min({S[0][1], S[1][1], S[2][1]}))));
    const int y1 = std::min(Height - 1, int(std::ceil(std::max({S[0][1], S[1][1], S[2][1]}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double X = x + 0.5, Y = y + 0.5;
            std::array<double, 3> b;
            bool inside = true;
            for (size_t i = 0; i < 3 && inside; ++i) {
                const auto& p = S[(i + 1) % 3];
                const auto& q = S[(i + 2) % 3];
                b[i] = ((q[0] - p[0]) * (Y - p[1]) - (X - p[0]) * (q[1] - p[1])) / area;
                // b times twice the area over the edge length is the distance
                // from the edge.
                inside = b[i] * std::fabs(area) / edge[i] >= Margin;
            }
            if (inside)
                Visit(x, y, b);
        }
}

// Whether the object-space point of a flat grid of one unit lies within
// Margin of its outer edge.
bool NearGridBorder(const std::array<TVec, 3>& Corners, const std::array<double, 3>& B, double Margin) {
    const double x = B[0] * Corners[0][0] + B[1] * Corners[1][0] + B[2] * Corners[2][0];
    const double y = B[0] * Corners[0][1] + B[1] * Corners[1][1] + B[2] * Corners[2][1];
    return std::fabs(x) > 0.5 - Margin || std::fabs(y) > 0.5 - Margin;
}

class TProgramSceneGridsTest : public test::TProgramOutputTest {
protected:
    // The commands of a show with one track of objects, at Second after the
    // start, stopped.
    void OpenGridShow(const QString& Name, const std::vector<QStringList>& Commands) {
        ASSERT_NO_FATAL_FAILURE(ShowOutput());
        const QString folder = ShowFolder(Name);
        ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/") + Name +
                                             QStringLiteral(".KTR_Project_Quovanta_Veldt"),
                                         {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, Commands, Show));
    }
    // A picture load command at Address whose grid has Cells x Cells cells.
    static QStringList GridLoadCommand(const QString& File, int32_t Address, int32_t GUID, int32_t Cells,
                                       bool Drawn = true) {
        QStringList lines = TProgramHarness::PictureLoadCommand(File, Address, GUID, 0, 20 * Second);
        lines << QStringLiteral("NumSubQuadratsPerTextureX=%1").arg(Cells)
              << QStringLiteral("NumSubQuadratsPerTextureY=%1").arg(Cells)
              << QStringLiteral("DrawObject=%1").arg(Drawn ? 1 : 0);
        return lines;
    }
    // What the frame holds of the object at Address and the modifier of
    // its address (read while the frame is held), for a failure message.
    std::string GridState(int32_t Address, const TZRL_D3D_Image* Image) const {
        std::string state = "loaded " + std::to_string(Image->ObjectLoaded()) + ", prepared " +
                            std::to_string(Image->FPreparedForDrawing) + ", triangles " +
                            std::to_string(Image->FObjectTriangleList.size()) + ", logo idle " +
                            std::to_string(Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle);
        if (TQuovanta_ModifierDevice* m = Scene->GetQuovanta_ModifierDevice(Address)) {
            const TZRL_D3D_ImageServer_ModifierImage* mi = m->ScreenModifierImage();
            state += "; modifier: on " + std::to_string(m->Enabled()) + ", image " +
                     std::to_string(m->Actual_ModifierImage() != nullptr) + ", loaded " +
                     std::to_string(mi && mi->ObjectLoaded()) + ", factor " + std::to_string(m->Status.EffectFactor);
        }
        return state;
    }
    // Plays to Position and waits until the object at Address is drawn
    // with its grid prepared and Ready holds; then a few frames more.
    void SettleAt(int64_t Position, int32_t Address, const std::function<bool()>& Ready) {
        Harness.Program().MediaManager()->SetPlayPosition(Position);
        TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
        std::string last = "the frame was never held";
        const auto settled = [&] {
            bool ready = false;
            WhileFrameHeld([&] {
                ready = image->ObjectLoaded() && image->FPreparedForDrawing && !image->FObjectTriangleList.empty() &&
                        Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle && Ready();
                if (!ready)
                    last = GridState(Address, image);
            });
            return ready;
        };
        ASSERT_TRUE(TProgramHarness::RunUntil(settled, 60000))
            << "the object at " << Address << " was not drawn as asked: " << last;
        const int64_t frames = Renderer->RenderFrameNr.load();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->RenderFrameNr.load() > frames + 5; }, 20000));
    }
    // The camera of the object at Address's last frame and the frame read
    // back from the GL device.
    QImage Frame(int32_t Address, TFrameCamera& Camera) {
        QImage frame = Scene->CaptureOutput(false).convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(frame.isNull()) << "no frame read back";
        EXPECT_TRUE(WhileFrameHeld([&] {
            const TQuovanta_CompleteObjectDeviceStatus& s = Scene->GetQuovanta_ObjectDevice(Address)->Status;
            Camera.View = s.Actual_ViewMatrix;
            Camera.Projection = s.Actual_ProjectionMatrix;
        }));
        EXPECT_TRUE(Renderer->Renderer_Rendering_Mutex->Enter(5000));
        const auto& viewports = Renderer->FHeadLayout.FViewPortDev;
        EXPECT_FALSE(viewports.empty());
        if (!viewports.empty()) {
            const D3DVIEWPORT9& v = viewports[0].Viewport9;
            Camera.X = v.X, Camera.Y = v.Y, Camera.ViewportWidth = v.Width, Camera.ViewportHeight = v.Height;
        }
        Renderer->Renderer_Rendering_Mutex->Leave();
        Camera.Width = frame.width();
        Camera.Height = frame.height();
        return frame;
    }

    // Object 6 shows the quarters picture on a grid of 8 x 8 cells;
    // modifier 6 holds a generated picture, black on its left half and
    // white on its right, and moves each cell along z by the brightness at
    // the cell's centre times the effect factor.
    static constexpr int32_t ModifiedGrid = 6;
    static constexpr float ModifiedGridFactor = 0.5f;
    void OpenModifiedGrid(bool SwitchedOn = true) {
        const QString folder = ShowFolder(QStringLiteral("modifiedgrid"));
        const QString quarters = QuartersPicture(folder + QStringLiteral("/quarters.png"));
        ASSERT_FALSE(quarters.isEmpty());
        QImage step(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < step.height(); ++y)
            for (int x = 0; x < step.width(); ++x)
                step.setPixel(x, y, x < step.width() / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const QString stepFile = folder + QStringLiteral("/step.png");
        ASSERT_TRUE(step.save(stepFile));
        ASSERT_NO_FATAL_FAILURE(
            OpenGridShow(QStringLiteral("ModifiedGrid"), {GridLoadCommand(quarters, ModifiedGrid, 61, 8)}));
        {
            TCommandListAccessGuard access(Show, true, 10000);
            ASSERT_TRUE(access.Granted());
            auto* set = AddCommand<TQuovantaObjectSetParametersCommand>(Show, ModifiedGrid, 0, 20 * Second);
            set->SetParametersStatus.UsedModifiers.ModifiersCount = 1;
            set->SetParametersStatus.UsedModifiers.Modifiers[0].Address = 0;
            auto* modifier = AddCommand<TQuovantaModifierLoadObjectCommand>(Show, ModifiedGrid, 0, 20 * Second);
            ModifiedGridModifier = modifier;
            modifier->SetModifierImageFile(stepFile);
            ASSERT_TRUE(modifier->HasModifierImage());
            modifier->SetModifierTarget(mitPosZ);
            modifier->SetModifierSource(misQuaderCenterPos);
            ModifiedGridFade =
                AddCommand<TQuovantaModifierFadeEffectFactorCommand>(Show, ModifiedGrid, 0, 0, {ModifiedGridFactor});
            CommandsEdited(Show);
        }
        if (SwitchedOn)
            Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->SetEnabled(true);
    }
    // Whether the cell a triangle belongs to lies right of the grid's
    // centre, in the grid's reference coordinates (-0.5 .. 0.5 across).
    static bool CellIsRight(const TZRL_D3D_Image* Image, size_t Triangle) {
        return Image->FObjectTriangleList_AdditionalInfos[Triangle & ~size_t(1)].RefData.QuaderReferencePosCenter.u > 0;
    }
    // The cells of the right half are away; by Step when it is given.
    static bool Stepped(const TZRL_D3D_Image* Image, float Step = 0.0f) {
        const auto& list = Image->FObjectTriangleList;
        if (list.empty() || Image->FObjectTriangleList_AdditionalInfos.size() != list.size())
            return false;
        for (size_t t = 0; t < list.size(); ++t) {
            if (!CellIsRight(Image, t))
                continue;
            const float away = list[t].V[0].z - Image->FObjectTriangleList_AdditionalInfos[t].Data.ReferencePos.C[0].z;
            if (Step > 0.0f ? std::fabs(away - Step) > 1e-5f : !(away > 0.0f))
                return false;
        }
        return true;
    }

    // Every cell of the grid is Step away.
    static bool AllAway(const TZRL_D3D_Image* Image, float Step) {
        const auto& list = Image->FObjectTriangleList;
        if (list.empty() || Image->FObjectTriangleList_AdditionalInfos.size() != list.size())
            return false;
        for (size_t t = 0; t < list.size(); ++t)
            if (std::fabs(list[t].V[0].z -
                          Image->FObjectTriangleList_AdditionalInfos[t].Data.ReferencePos.C[0].z - Step) >
                1e-5f)
                return false;
        return true;
    }
    // Runs the event loop until the modifier of the modified grid has read
    // its commands at the play position.
    void ModifierReadItsCommands() {
        TQuovanta_ModifierDevice* modifier = Scene->GetQuovanta_ModifierDevice(ModifiedGrid);
        ASSERT_NE(modifier, nullptr);
        bool read = false;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                WhileFrameHeld([&] { read = modifier->Status.Target == mitPosZ; });
                return read;
            },
            test::ScaledTimeOutMS(20000)))
            << "the modifier did not read its commands";
    }

    TCommandListmanager* Show = nullptr;
    TQuovantaModifierFadeEffectFactorCommand* ModifiedGridFade = nullptr;
    TQuovantaModifierLoadObjectCommand* ModifiedGridModifier = nullptr;
};

// What the reads of the modifier's picture saw.
test::TRenderingLockReads StepReads;
void SeeStepRead(const QString& Name) {
    if (QFileInfo(Name).fileName() == QLatin1String("step.png"))
        StepReads.See();
}

// Object 3 shows a grey picture on a grid of 12 x 12 cells, lit by light 3:
// a spot hanging 1.2 units in front of object 4, which is not drawn and
// moves from x = -0.25 to x = 0.25 between 2 s and 4 s.
TEST_F(TProgramSceneGridsTest, AGridLitByASpotOnAMovingObjectMatchesTheFixedPipeline) {
    constexpr int32_t Grid = 3, Carrier = 4;
    const QString folder = ShowFolder(QStringLiteral("litgrid"));
    const QString grey = TProgramHarness::PlainPicture(folder + QStringLiteral("/grey.png"), qRgb(150, 150, 150),
                                                       QSize(256, 256));
    ASSERT_FALSE(grey.isEmpty());
    ASSERT_NO_FATAL_FAILURE(OpenGridShow(QStringLiteral("LitGrid"), {GridLoadCommand(grey, Grid, 61, 12),
                                                                     GridLoadCommand(grey, Carrier, 62, 1, false)}));
    const TRgb diffuse{0.9f, 0.7f, 0.5f};
    {
        TCommandListAccessGuard access(Show, true, 10000);
        ASSERT_TRUE(access.Granted());
        auto* set = AddCommand<TQuovantaObjectSetParametersCommand>(Show, Grid, 0, 20 * Second);
        set->SetParametersStatus.UsedLights.LightsCount = 1;
        set->SetParametersStatus.UsedLights.Lights[0] = {0, 0, false, false};
        auto* mode = AddCommand<TQuovantaLightSetParametersCommand>(Show, Grid, 0, 20 * Second);
        mode->SetLightType(ltSpot);
        mode->SetConnectedToObject(Carrier - Grid);
        AddCommand<TQuovantaLightFadeColorCommand>(Show, Grid, 0, 0, {diffuse[0], diffuse[1], diffuse[2]});
        // The object's colour: what it reflects of the scene's (white)
        // ambient light.
        AddCommand<TQuovantaObjectFadeColorRGBCommand>(Show, Grid, 0, 0, {0.2f, 0.15f, 0.1f});
        AddCommand<TQuovantaLightFadePositionCommand>(Show, Grid, 0, 0, {0.0f, 0.1f, -1.2f});
        // Range, falloff, the three attenuations, theta and phi.
        AddCommand<TQuovantaLightFadeParametersCommand>(Show, Grid, 0, 0, {100.0f, 1.0f, 0.5f, 0.6f, 0.0f, 20.0f, 50.0f});
        AddCommand<TQuovantaObjectFadePositionCommand>(Show, Carrier, 0, 0, {-0.25f, 0.0f, 0.0f});
        AddCommand<TQuovantaObjectFadePositionCommand>(Show, Carrier, 2 * Second, 2 * Second, {0.25f, 0.0f, 0.0f});
        CommandsEdited(Show);
    }
    // The operator switches the addresses on.
    for (const int32_t a : {Grid, Carrier})
        Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    TQuovanta_LightDevice* light = Scene->GetQuovanta_LightDevice(Grid);
    TQuovanta_ObjectDevice* gridDevice = Scene->GetQuovanta_ObjectDevice(Grid);
    TQuovanta_ObjectDevice* carrierDevice = Scene->GetQuovanta_ObjectDevice(Carrier);
    TZRL_Object_Drawer* drawer = gridDevice->QuovantaDrawer();
    TZRL_D3D_Image* image = drawer->ScreenImage();

    for (const auto& [position, carrierX] : {std::pair{1 * Second, -0.25}, std::pair{5 * Second, 0.25}}) {
        SCOPED_TRACE("at " + std::to_string(position / Second) + " s");
        ASSERT_NO_FATAL_FAILURE(SettleAt(position, Grid, [&] {
            return light->Status.LightType == ltSpot &&
                   std::fabs(carrierDevice->Status.Actual_WorldMatrix.m[3][0] - carrierX) < 1e-5;
        }));
        TFrameCamera camera;
        const QImage frame = Frame(Grid, camera);
        ASSERT_FALSE(frame.isNull());

        // The reference: the spot where the carrier holds it now, from the
        // commands' values; the material and ambient light of the object's
        // status.
        // The statuses and the grid as the frame left them.
        const test::TFrameHold hold(*Scene);
        ASSERT_TRUE(hold.Held());
        ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
        const TQuovanta_CompleteObjectDeviceStatus& s = gridDevice->Status;
        const TD3DMatrix world = s.Actual_WorldMatrix;
        const TD3DMatrix carrierWorld = carrierDevice->Status.Actual_WorldMatrix;
        test::TCpuLight spot;
        spot.Type = ltSpot;
        spot.Position = ToWorld(TD3DVector{0.0f, 0.1f, -1.2f}, carrierWorld);
        spot.Direction = {0, 0, 1};
        spot.Diffuse = diffuse;
        spot.Range = 100 * s.Actual_UserWorldScaling;
        spot.A0 = 0.5, spot.A1 = 0.6, spot.A2 = 0;
        spot.Theta = 20 * std::numbers::pi / 180, spot.Phi = 50 * std::numbers::pi / 180, spot.Falloff = 1;
        EXPECT_NEAR(spot.Position[0], carrierX, 1e-5) << "the light hangs on the carrier";
        const test::TCpuMaterial material{{s.S.AmbientColor.r, s.S.AmbientColor.g, s.S.AmbientColor.b},
                                          {s.S.FadeParametersStatus.DiffuseColor.r,
                                           s.S.FadeParametersStatus.DiffuseColor.g,
                                           s.S.FadeParametersStatus.DiffuseColor.b},
                                          {s.S.FadeParametersStatus.EmissiveColor.r,
                                           s.S.FadeParametersStatus.EmissiveColor.g,
                                           s.S.FadeParametersStatus.EmissiveColor.b}};
        const D3DCOLORVALUE sceneAmbient = gridDevice->SceneStatus.S.SceneAmbientLight;
        const TRgb ambient{sceneAmbient.r, sceneAmbient.g, sceneAmbient.b};
        const TRgb texel = RgbOf(qRgb(150, 150, 150));

        double worst = 0, brightest = 0, darkest = 1;
        std::string worstAt;
        int compared = 0;
        for (const auto& t : image->FObjectTriangleList) {
            std::array<std::array<double, 2>, 3> screen;
            std::array<TRgb, 3> lit;
            std::array<TVec, 3> corners;
            for (size_t i = 0; i < 3; ++i) {
                const TZRL_D3D_Vertex& v = t.V[i];
                corners[i] = {v.x, v.y, v.z};
                const TVec p = ToWorld(TD3DVector{v.x, v.y, v.z}, world);
                screen[i] = camera.Pixel(p);
                lit[i] = test::LitColour(p, NormalToWorld(TD3DVector{v.nx, v.ny, v.nz}, world), material, ambient,
                                         {spot});
            }
            ForEachInnerPixel(screen, camera.Width, camera.Height, 1.0, [&](int X, int Y, const std::array<double, 3>& B) {
                if (NearGridBorder(corners, B, BorderMargin))
                    return;
                const TRgb got = RgbOf(frame.pixel(X, Y));
                for (size_t k = 0; k < 3; ++k) {
                    const double want = (B[0] * lit[0][k] + B[1] * lit[1][k] + B[2] * lit[2][k]) * texel[k];
                    brightest = std::max(brightest, want);
                    darkest = std::min(darkest, want);
                    if (const double diff = std::fabs(got[k] - want); diff > worst) {
                        worst = diff;
                        worstAt = "pixel " + std::to_string(X) + "," + std::to_string(Y) + " channel " +
                                  std::to_string(k) + ": " + std::to_string(got[k]) + " for " + std::to_string(want);
                    }
                }
                ++compared;
            });
        }
        drawer->ObjectAccessArea_Leave();
        ASSERT_GT(compared, 1000) << "the grid is not in the frame";
        EXPECT_GT(brightest - darkest, 0.2) << "the spot leaves no mark on the grid";
        EXPECT_LT(worst, 3.0 / 255) << worstAt;
    }
}

// The modified grid: the right half of the grid steps 0.5 away from the
// camera, the left half stays.
TEST_F(TProgramSceneGridsTest, AGridDisplacedByAModifierImageMatchesTheSteppedGrid) {
    constexpr int32_t Grid = ModifiedGrid;
    constexpr float Factor = ModifiedGridFactor;
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid());
    TQuovanta_ObjectDevice* gridDevice = Scene->GetQuovanta_ObjectDevice(Grid);
    TZRL_Object_Drawer* drawer = gridDevice->QuovantaDrawer();
    TZRL_D3D_Image* image = drawer->ScreenImage();
    const auto cellIsRight = [&](size_t Triangle) { return CellIsRight(image, Triangle); };
    const auto stepped = [&] { return Stepped(image); };
    ASSERT_NO_FATAL_FAILURE(SettleAt(Second, Grid, stepped));
    TFrameCamera camera;
    const QImage frame = Frame(Grid, camera);
    ASSERT_FALSE(frame.isNull());

    const test::TFrameHold hold(*Scene);
    ASSERT_TRUE(hold.Held());
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    const TD3DMatrix world = gridDevice->Status.Actual_WorldMatrix;
    const auto& list = image->FObjectTriangleList;
    const auto& infos = image->FObjectTriangleList_AdditionalInfos;
    ASSERT_EQ(list.size(), size_t(8 * 8 * 2));
    // Each vertex where the step says, from its place before the modifier.
    double worstZ = 0;
    std::vector<std::array<TVec, 3>> expected(list.size());
    // Where the grid lies before its modifier: the area the frame is
    // compared over.
    double ax0 = 1e9, ax1 = -1e9, ay0 = 1e9, ay1 = -1e9;
    for (size_t t = 0; t < list.size(); ++t)
        for (size_t i = 0; i < 3; ++i) {
            const auto& ref = infos[t].Data.ReferencePos.C[i];
            const TD3DVector moved{ref.x, ref.y, ref.z + (cellIsRight(t) ? Factor : 0.0f)};
            const auto at = camera.Pixel(ToWorld(TD3DVector{ref.x, ref.y, ref.z}, world));
            ax0 = std::min(ax0, at[0]), ax1 = std::max(ax1, at[0]), ay0 = std::min(ay0, at[1]), ay1 = std::max(ay1, at[1]);
            expected[t][i] = ToWorld(moved, world);
            const TZRL_D3D_Vertex& v = list[t].V[i];
            worstZ = std::max({worstZ, std::fabs(double(v.z) - moved.z), std::fabs(double(v.x) - moved.x),
                               std::fabs(double(v.y) - moved.y)});
        }
    EXPECT_LT(worstZ, 1e-5) << "the grid is not stepped as its modifier image says";

    // The frame: inside each displaced cell the picture's quarter, the
    // background where no cell lies.
    std::vector<uint8_t> covered(size_t(camera.Width) * size_t(camera.Height), 0);
    int inner = 0, wrong = 0;
    std::string firstWrong;
    for (size_t t = 0; t < list.size(); ++t) {
        std::array<std::array<double, 2>, 3> screen;
        std::array<TVec, 3> corners;
        for (size_t i = 0; i < 3; ++i) {
            screen[i] = camera.Pixel(expected[t][i]);
            const auto& ref = infos[t].Data.ReferencePos.C[i];
            corners[i] = {ref.x, ref.y, ref.z};
        }
        // The cell's quarter of the picture: right of and below the
        // centre in the grid's reference coordinates.
        const auto& centre = infos[t & ~size_t(1)].RefData.QuaderReferencePosCenter;
        const QRgb want = QuarterColours[size_t((centre.v > 0 ? 2 : 0) + (centre.u > 0 ? 1 : 0))];
        ForEachInnerPixel(screen, camera.Width, camera.Height, -2.0, [&](int X, int Y, const std::array<double, 3>&) {
            covered[size_t(Y) * size_t(camera.Width) + size_t(X)] = 1;
        });
        ForEachInnerPixel(screen, camera.Width, camera.Height, 2.5, [&](int X, int Y, const std::array<double, 3>& B) {
            if (NearGridBorder(corners, B, BorderMargin))
                return;
            ++inner;
            const QRgb got = frame.pixel(X, Y);
            if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3 ||
                std::abs(qBlue(got) - qBlue(want)) > 3) {
                if (wrong++ == 0)
                    firstWrong = "pixel " + std::to_string(X) + "," + std::to_string(Y) + " of cell " +
                                 std::to_string(t / 2) + " is " + QString::number(got, 16).toStdString() +
                                 " for " + QString::number(want, 16).toStdString();
            }
        });
    }
    drawer->ObjectAccessArea_Leave();
    ASSERT_GT(inner, 1000) << "the grid is not in the frame";
    EXPECT_EQ(wrong, 0) << firstWrong;
    // Where the undisplaced grid would be and no displaced cell lies: the
    // background.
    const QRgb background = frame.pixel(2, 2);
    int open = 0, notBackground = 0;
    for (int y = std::max(0, int(ay0)); y < std::min(camera.Height, int(ay1)); ++y)
        for (int x = std::max(0, int(ax0)); x < std::min(camera.Width, int(ax1)); ++x)
            if (!covered[size_t(y) * size_t(camera.Width) + size_t(x)]) {
                ++open;
                notBackground += frame.pixel(x, y) != background;
            }
    ASSERT_GT(open, 1000);
    EXPECT_EQ(notBackground, 0) << "the grid shows where no displaced cell lies";
}

// The six devices of an address share its on switch. A grid switched on
// through its object device after the modifier of its address read its
// commands switched off takes the modifier's image then.
TEST_F(TProgramSceneGridsTest, AGridSwitchedOnAfterItsModifierReadItsCommandsIsDisplaced) {
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid(false));
    Harness.Program().MediaManager()->SetPlayPosition(Second);
    ASSERT_NO_FATAL_FAILURE(ModifierReadItsCommands());
    TQuovanta_ModifierDevice* modifier = Scene->GetQuovanta_ModifierDevice(ModifiedGrid);
    EXPECT_EQ(modifier->Actual_ModifierImage(), nullptr) << "a switched-off modifier took its image";
    // As an object track's header switches its address on.
    Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->SetEnabled(true);
    TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->QuovantaDrawer()->ScreenImage();
    ASSERT_NO_FATAL_FAILURE(SettleAt(Second, ModifiedGrid, [&] { return Stepped(image, ModifiedGridFactor); }));
}

// The modifier's picture changes on disk (white all over now) and the
// command reloads it, as the timeline's "Reload image(s)" does: the picture
// is read once while the output draws on (the rendering lock is free during
// the read).
void WriteWhitePicture(const QString& File) {
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    ASSERT_TRUE(white.save(File, "PNG"));
    QFile touched(File);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
}

void ReloadTheModifierPictureAsWhite(TQuovantaModifierLoadObjectCommand& Modifier, TZRL_D3D_Renderer* Renderer) {
    ASSERT_NO_FATAL_FAILURE(WriteWhitePicture(Modifier.ModifierImageFile()));

    StepReads = {Renderer};
    SetPictureFileReadHook(&SeeStepRead);
    Modifier.Reload(false);
    SetPictureFileReadHook(nullptr);
    const test::TRenderingLockReads seen = StepReads;
    StepReads = {};
    EXPECT_EQ(seen.Count, 1) << "the changed picture was not read once";
    EXPECT_FALSE(seen.Held) << "the picture was read under the rendering lock";
    EXPECT_TRUE(seen.LockFree) << "the frame thread could not take the rendering lock during the read";
}

// The grid is switched off while its modifier's picture is reloaded; once
// switched on it steps away all over.
TEST_F(TProgramSceneGridsTest, AChangedModifierPictureIsReadWithoutTheRenderingLockAndReachesTheGrid) {
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid(false));
    Harness.Program().MediaManager()->SetPlayPosition(Second);
    ASSERT_NO_FATAL_FAILURE(ModifierReadItsCommands());
    ASSERT_NE(ModifiedGridModifier, nullptr);
    ASSERT_NO_FATAL_FAILURE(ReloadTheModifierPictureAsWhite(*ModifiedGridModifier, Renderer));

    Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->SetEnabled(true);
    TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->QuovantaDrawer()->ScreenImage();
    ASSERT_NO_FATAL_FAILURE(
        SettleAt(Second, ModifiedGrid, [&] { return AllAway(image, ModifiedGridFactor); }));
}

// The grid is on screen, stepped by its modifier's picture, while that
// picture is reloaded: the output goes on with the old picture while the
// new one is read, then the grid steps away all over without being switched
// off and on.
TEST_F(TProgramSceneGridsTest, AChangedModifierPictureOnScreenIsReadWithoutTheRenderingLockAndShown) {
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid(true));
    TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->QuovantaDrawer()->ScreenImage();
    ASSERT_NO_FATAL_FAILURE(SettleAt(Second, ModifiedGrid, [&] { return Stepped(image, ModifiedGridFactor); }));
    ASSERT_NE(ModifiedGridModifier, nullptr);
    ASSERT_NO_FATAL_FAILURE(ReloadTheModifierPictureAsWhite(*ModifiedGridModifier, Renderer));
    ASSERT_NO_FATAL_FAILURE(
        SettleAt(Second, ModifiedGrid, [&] { return AllAway(image, ModifiedGridFactor); }));
}

// The grid is on screen, stepped by its modifier's picture, when the picture
// changes on disk and a peer announces it with ".UPDATE_FILE=": the modifier
// command in force reads it again and the grid steps away all over.
TEST_F(TProgramSceneGridsTest, AModifierPictureAnnouncedAsUpdatedByARemoteCommandReachesTheGrid) {
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid(true));
    TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(ModifiedGrid)->QuovantaDrawer()->ScreenImage();
    ASSERT_NO_FATAL_FAILURE(SettleAt(Second, ModifiedGrid, [&] { return Stepped(image, ModifiedGridFactor); }));
    ASSERT_NE(ModifiedGridModifier, nullptr);
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    const QString file = ModifiedGridModifier->ModifierImageFile();
    ASSERT_NO_FATAL_FAILURE(WriteWhitePicture(file));
    ASSERT_TRUE(remote->ExecuteCommand(QStringLiteral(".UPDATE_FILE=") + file, TRemoteCommandOrigin::TCPIPServer));
    ASSERT_NO_FATAL_FAILURE(
        SettleAt(Second, ModifiedGrid, [&] { return AllAway(image, ModifiedGridFactor); }));
}

// What the reads of the grid's picture saw.
struct TQuartersReads {
    TCommandListmanager* Show = nullptr;
    int Count = 0;
    bool ListsFree = true;
};
TQuartersReads QuartersReads;
void SeeQuartersRead(const QString& Name) {
    if (QFileInfo(Name).fileName() != QLatin1String("quarters.png") || !QuartersReads.Show)
        return;
    ++QuartersReads.Count;
    // As the frame's device passes read the command lists.
    TCommandListmanager* show = QuartersReads.Show;
    const bool free = std::async(std::launch::async, [show] {
                          TCommandListAccessGuard access(show, false, 5000);
                          return access.Granted();
                      }).get();
    QuartersReads.ListsFree = QuartersReads.ListsFree && free;
}

// The picture of an object's load command changed on disk (the object is
// not drawn now) and the command reloads it, as the timeline's "Reload
// image(s)" does: the picture is read after the command-list lock is let
// go, so the frame's device passes, which read the command lists, go on
// meanwhile.
TEST_F(TProgramSceneGridsTest, AChangedObjectPictureIsReadWithoutTheCommandListLock) {
    ASSERT_NO_FATAL_FAILURE(OpenModifiedGrid(false));
    Harness.Program().MediaManager()->SetPlayPosition(Second);
    ASSERT_NO_FATAL_FAILURE(ModifierReadItsCommands());
    TCommandList* list = Show->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), ModifiedGrid, false);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->CommandCount(), 0);
    auto* command = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0));
    ASSERT_NE(command, nullptr);
    QFile touched(ShowFolder(QStringLiteral("modifiedgrid")) + QStringLiteral("/quarters.png"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();

    QuartersReads = {Show};
    SetPictureFileReadHook(&SeeQuartersRead);
    command->Reload(false, true);
    SetPictureFileReadHook(nullptr);
    const TQuartersReads seen = QuartersReads;
    QuartersReads = {};
    EXPECT_EQ(seen.Count, 1) << "the changed picture was not read once";
    EXPECT_TRUE(seen.ListsFree) << "the command lists could not be read during the picture's read";
}

} // namespace programscenegrids
} // namespace marlith
