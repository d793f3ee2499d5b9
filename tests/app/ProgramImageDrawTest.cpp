// The running program on the X display draws an image object: a generated
// picture of four coloured quarters is loaded and prepared by the program's
// object loader, a small scene handler on the program's renderer draws the
// object's drawer, and the output window, grabbed from the screen, shows
// the quarters where the object lies.

#include "app/QuovantaManagerSeed.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ImageObjectCamera.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace marlith {
namespace programimagedraw {

using test::TestHome;
using test::TProgramHarness;

const std::array<QRgb, 4> Quarters{qRgb(204, 51, 51), qRgb(51, 204, 51), qRgb(51, 51, 204), qRgb(230, 230, 77)};

class TProgramImageDrawTest : public test::TProgramTest {};

TEST_F(TProgramImageDrawTest, TheOutputWindowShowsTheDrawnPicture) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    TQuovantaManager* sceneManager = app::ProgramSceneManager();
    QWindow* output = sceneManager ? sceneManager->OutputWindow() : nullptr;
    ASSERT_NE(output, nullptr) << "no output window on this display";
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable()) << "no X display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";

    QImage picture(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int xx = 0; xx < 256; ++xx)
            picture.setPixel(xx, y, Quarters[size_t((y >= 128 ? 2 : 0) + (xx >= 128 ? 1 : 0))]);
    const QString file = TestHome() + QStringLiteral("/quarters.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));

    TQuovanta_CompleteObjectDeviceStatus status = test::PictureObjectStatus(23);
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(renderer, 23, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 256, 2);
    image.SetNext_Values(values);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the picture object";

    // The camera: the picture's grid over the whole head.
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    const bool fitted = test::FitImageGridToClipRect(*drawer, -1.0f, -1.0f, 2.0f, 2.0f);
    drawer->ObjectAccessArea_Leave();
    ASSERT_TRUE(fitted);

    // Until the devices' render handlers draw the scene, the test's handler
    // draws the drawer, installed under the rendering lock.
    std::atomic<int> drawn{0};
    ASSERT_TRUE(renderer->Renderer_Rendering_Mutex->Enter(5000));
    renderer->EvRenderScene = [&](void*) {
        drawer->PreparePerFrameData();
        drawer->Draw();
        ++drawn;
    };
    renderer->Renderer_Rendering_Mutex->Leave();
    // The start-up logo lies over everything until it has faded out.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return drawn.load() > 2 && renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 40000));

    const auto grab = [&] {
        const QRect r = x.WindowRect(uint32_t(output->winId()));
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    };
    const auto matches = [&](const QImage& Img, QString* Report) {
        if (Img.width() < 8 || Img.height() < 8)
            return false;
        for (int q = 0; q < 4; ++q) {
            const QPoint at((q % 2) * Img.width() / 2 + Img.width() / 4, (q / 2) * Img.height() / 2 + Img.height() / 4);
            const QRgb got = Img.pixel(at), want = Quarters[size_t(q)];
            if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3 ||
                std::abs(qBlue(got) - qBlue(want)) > 3) {
                if (Report)
                    *Report = QStringLiteral("quarter %1 at %2,%3 shows %4").arg(q).arg(at.x()).arg(at.y()).arg(
                        QString::number(got & 0xFFFFFF, 16));
                return false;
            }
        }
        return true;
    };
    QString report;
    const bool shown = TProgramHarness::RunUntil([&] { return matches(grab(), nullptr); }, 20000);
    if (!shown)
        matches(grab(), &report);
    EXPECT_TRUE(shown) << report.toStdString();

    ASSERT_TRUE(renderer->Renderer_Rendering_Mutex->Enter(5000));
    renderer->EvRenderScene = nullptr;
    renderer->Renderer_Rendering_Mutex->Leave();
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programimagedraw
} // namespace marlith
