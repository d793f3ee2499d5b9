// The running program on the X display draws a show through its scene
// manager: a project of two picture objects whose position, alpha and colour
// fade, on a background set by a global command, is prepared by the object
// devices on the worker pool and drawn by the manager's render handler; the
// output window, grabbed from the screen at two play positions, shows the
// faded quads as they are computed here from the same commands.

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramOutputFixture.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace marlith {
namespace programdeviceframe {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;
using TRgbF = std::array<double, 3>;

// What one object shows at a play position.
struct TObjectAt {
    double X, Y;     // position
    TRgbF Colour;    // colour fade
    double Alpha;    // alpha fade
};

// The linear fade of a first command from the defaults: at Position within
// Start..Start+Dauer, and its values after.
double Faded(double From, double To, int64_t Start, int64_t Dauer, int64_t Position) {
    if (Position >= Start + Dauer)
        return To;
    if (Position <= Start)
        return From;
    return From + (To - From) * double(Position - Start) / double(Dauer);
}

class TProgramDeviceFrameTest : public test::TProgramOutputTest {};

TEST_F(TProgramDeviceFrameTest, TheOutputShowsTheFadedObjectsOfTheShow) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());

    // Two plain pictures: A reddish, B bluish.
    const TRgbF textureA{0.6, 0.2, 0.2}, textureB{0.1, 0.3, 0.6};
    const QString folder = ShowFolder(QStringLiteral("frame"));
    const auto picture = [&](const TRgbF& C, const QString& Name) {
        return TProgramHarness::PlainPicture(folder + QLatin1Char('/') + Name,
                                             qRgba(int(std::lround(C[0] * 255)), int(std::lround(C[1] * 255)),
                                                   int(std::lround(C[2] * 255)), 255));
    };
    constexpr int32_t AddressA = 3, AddressB = 5;
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(folder + QStringLiteral("/Frame.KTR_Project_Quovanta_Veldt"),
                 {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                 {TProgramHarness::PictureLoadCommand(picture(textureA, QStringLiteral("a.png")), AddressA,
                                                      51, 0, 20 * Second),
                  TProgramHarness::PictureLoadCommand(picture(textureB, QStringLiteral("b.png")), AddressB,
                                                      52, 0, 20 * Second)},
                 commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    // The fades, as the editor adds them: A moves left and up over the
    // first second and fades to half alpha over two; B stands right and
    // down and takes a colour over the first second; both at 0.3 of their
    // size; the background comes from the global track.
    const TRgbF background{0.2, 0.3, 0.4};
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        AddCommand<TQuovantaObjectFadePositionCommand>(commands, AddressA, 0, Second, {-0.4f, 0.1f, 0.0f});
        AddCommand<TQuovantaObjectFadeColorACommand>(commands, AddressA, 0, 2 * Second, {0.5f});
        AddCommand<TQuovantaObjectFadePositionCommand>(commands, AddressB, 0, 0, {0.4f, -0.1f, 0.0f});
        AddCommand<TQuovantaObjectFadeColorRGBCommand>(commands, AddressB, 0, Second, {1.0f, 0.5f, 0.5f});
        for (int32_t a : {AddressA, AddressB})
            AddCommand<TQuovantaObjectFadeScaleCommand>(commands, a, 0, 0, {0.3f, 0.3f, 1.0f});
        AddCommand<TQuovantaGlobalFadeBackgroundColorCommand>(
            commands, 0, 0, 0, {float(background[0]), float(background[1]), float(background[2])});
        CommandsEdited(commands);
    }
    for (int32_t a : {AddressA, AddressB})
        Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);

    // The used objects follow the project.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return Scene->UsedDeviceAddresses() == std::vector<int32_t>{AddressA, AddressB};
        },
        20000))
        << "used addresses: " << Scene->UsedDeviceAddresses().size()
        << ", busy text: " << Renderer->BusyLoadingStr().toStdString()
        << ", timing: " << Scene->PrepareFrameTimeStr().toStdString() << "\n"
        << Get_Log().right(3000).toStdString();

    gmm->SetPlayPosition(Second / 2);
    TZRL_D3D_Image* imageA = Scene->GetQuovanta_ObjectDevice(AddressA)->QuovantaDrawer()->ScreenImage();
    TZRL_D3D_Image* imageB = Scene->GetQuovanta_ObjectDevice(AddressB)->QuovantaDrawer()->ScreenImage();
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return imageA->ObjectLoaded() && imageB->ObjectLoaded() &&
                   Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
        },
        40000))
        << "the objects were not loaded: " << imageA->ObjectLoaded() << imageB->ObjectLoaded();

    // The quad of a picture in object space: its loaded grid.
    const auto extents = [](TZRL_D3D_Image& Image) {
        std::array<float, 4> e{1e9f, -1e9f, 1e9f, -1e9f};
        Image.Enter_ObjectAccessArea(5000);
        for (const auto& t : Image.FObjectTriangleList)
            for (const auto& p : t.V) {
                e[0] = std::min(e[0], p.x), e[1] = std::max(e[1], p.x);
                e[2] = std::min(e[2], p.y), e[3] = std::max(e[3], p.y);
            }
        Image.Leave_ObjectAccessArea();
        return e;
    };
    const std::array<float, 4> quadA = extents(*imageA), quadB = extents(*imageB);
    ASSERT_LT(quadA[0], quadA[1]);
    ASSERT_LT(quadB[0], quadB[1]);

    // The CPU reference: the default camera shows one unit of height over
    // the window's height; blending is one plus the background times one
    // minus the object's alpha.
    const auto check = [&](int64_t Position, const TObjectAt& A, const TObjectAt& B, QString* Report) {
        const QImage img = GrabOutput();
        if (img.width() < 64 || img.height() < 64)
            return false;
        const double W = img.width(), H = img.height();
        const double perUnitX = W / double(Renderer->FAspectRatio_Screen_Corrected.load()), perUnitY = H;
        const auto toPixel = [&](double X, double Y) {
            return QPoint(int(std::lround(W / 2 + X * perUnitX)), int(std::lround(H / 2 - Y * perUnitY)));
        };
        struct TProbe {
            QPoint At;
            TRgbF Want;
            const char* What;
        };
        std::vector<TProbe> probes;
        const auto inside = [&](const TObjectAt& O, const std::array<float, 4>& Q, const TRgbF& Texture, const char* What) {
            const TRgbF want{std::min(1.0, Texture[0] * O.Colour[0] + background[0] * (1 - O.Alpha)),
                             std::min(1.0, Texture[1] * O.Colour[1] + background[1] * (1 - O.Alpha)),
                             std::min(1.0, Texture[2] * O.Colour[2] + background[2] * (1 - O.Alpha))};
            const double cx = (Q[0] + Q[1]) / 2, cy = (Q[2] + Q[3]) / 2;
            const double hx = (Q[1] - Q[0]) / 2 * 0.7, hy = (Q[3] - Q[2]) / 2 * 0.7;
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {-hx, -hy}, {hx, hy}, {-hx, hy}, {hx, -hy}})
                probes.push_back({toPixel(O.X + 0.3 * (cx + dx), O.Y + 0.3 * (cy + dy)), want, What});
        };
        inside(A, quadA, textureA, "object A");
        inside(B, quadB, textureB, "object B");
        // Outside both quads: the global background.
        probes.push_back({toPixel(0.0, 0.4), background, "background"});
        for (const TProbe& p : probes) {
            if (!img.rect().contains(p.At))
                continue;
            const QRgb got = img.pixel(p.At);
            const double d = std::max({std::abs(qRed(got) / 255.0 - p.Want[0]), std::abs(qGreen(got) / 255.0 - p.Want[1]),
                                       std::abs(qBlue(got) / 255.0 - p.Want[2])});
            if (d > 6.0 / 255.0) {
                if (Report)
                    *Report = QStringLiteral("at %1 s, %2 at %3,%4 shows %5, expected %6,%7,%8")
                                  .arg(double(Position) / Second)
                                  .arg(QLatin1String(p.What))
                                  .arg(p.At.x())
                                  .arg(p.At.y())
                                  .arg(QString::number(got & 0xFFFFFF, 16))
                                  .arg(p.Want[0] * 255)
                                  .arg(p.Want[1] * 255)
                                  .arg(p.Want[2] * 255);
                return false;
            }
        }
        return true;
    };
    for (const int64_t position : {Second / 2, 5 * Second / 2}) {
        gmm->SetPlayPosition(position);
        const TObjectAt a{Faded(0, -0.4, 0, Second, position), Faded(0, 0.1, 0, Second, position), {1, 1, 1},
                          Faded(1, 0.5, 0, 2 * Second, position)};
        const TObjectAt b{0.4, -0.1,
                          {1, Faded(1, 0.5, 0, Second, position), Faded(1, 0.5, 0, Second, position)}, 1.0};
        QString report;
        const bool shown = TProgramHarness::RunUntil([&] { return check(position, a, b, nullptr); }, 20000);
        if (!shown)
            check(position, a, b, &report);
        EXPECT_TRUE(shown) << report.toStdString() << "\n"
                           << Scene->PrepareFrameTimeStr().toStdString() << "\nobject A drawn: "
                           << Scene->GetQuovanta_ObjectDevice(AddressA)->QuovantaDrawer()->DrawObject.load()
                           << ", alpha " << Scene->GetQuovanta_ObjectDevice(AddressA)->Status.S.AmbientColor.a
                           << ", position " << Scene->GetQuovanta_ObjectDevice(AddressA)->Status.S.Pos.x;
    }
    // The frame's timing line, each step in milliseconds with two decimals.
    static const QRegularExpression timingLine(QStringLiteral(
        "^\\nPrepared 02 of 02 objects,  Threadjobs: \\d{4} on \\d+ threads,  Timing: O: (\\d{2,}\\.\\d{2})ms "
        "B: \\d{2,}\\.\\d{2}ms W: \\d{2,}\\.\\d{2}ms C: \\d{2,}\\.\\d{2}ms S: \\d{2,}\\.\\d{2}ms "
        "\\+P: \\d{2,}\\.\\d{2}ms Total: (\\d{2,}\\.\\d{2})ms$"));
    const QRegularExpressionMatch timing = timingLine.match(Scene->PrepareFrameTimeStr());
    EXPECT_TRUE(timing.hasMatch()) << Scene->PrepareFrameTimeStr().toStdString();
    if (timing.hasMatch()) {
        EXPECT_LE(timing.captured(1).toDouble(), timing.captured(2).toDouble());
    }

    // Closing the project empties the used list.
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    close->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->CommandListManager() == nullptr; }, 30000));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Scene->UsedDeviceAddresses().empty(); }, 20000));
}

} // namespace programdeviceframe
} // namespace marlith
