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
#include "support/ProgramOutputFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace marlith {
namespace programimagedraw {

using test::TestHome;
using test::TProgramHarness;

class TProgramImageDrawTest : public test::TProgramOutputTest {};

TEST_F(TProgramImageDrawTest, TheOutputWindowShowsTheDrawnPicture) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString file = QuartersPicture(TestHome() + QStringLiteral("/quarters.png"));
    ASSERT_FALSE(file.isEmpty());
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));

    TQuovanta_CompleteObjectDeviceStatus status = test::PictureObjectStatus(23);
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 23, &status, &scene);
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

    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([&] {
        drawer->PreparePerFrameData();
        drawer->Draw();
    }));
    QString report;
    EXPECT_TRUE(OutputShows(
        [](const QImage& Img, QString* Report) { return ShowsQuarters(Img, Img.rect(), Report); }, report))
        << report.toStdString();

    ASSERT_NO_FATAL_FAILURE(StopDrawingOnOutput());
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programimagedraw
} // namespace marlith
