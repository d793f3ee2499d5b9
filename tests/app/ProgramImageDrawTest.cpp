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
#include "ProgramOutputDrawFixture.h"
#include "support/ProgramOutputFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace marlith {
namespace programimagedraw {

using test::TestHome;
using test::TProgramOutputDrawTest;
using test::TProgramHarness;

TEST_F(TProgramOutputDrawTest, TheOutputWindowShowsTheDrawnPicture) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString file = QuartersPicture(TestHome() + QStringLiteral("/quarters.png"));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_NO_FATAL_FAILURE(LoadPictureDrawer(file, 23, 2));

    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([&] {
        Drawer->PreparePerFrameData();
        Drawer->Draw();
    }));
    QString report;
    EXPECT_TRUE(OutputShows(
        [](const QImage& Img, QString* Report) { return ShowsQuarters(Img, Img.rect(), Report); }, report))
        << report.toStdString();

    ReleasePictureDrawer();
}

} // namespace programimagedraw
} // namespace marlith
