// The running program on the X display draws the overlay of object status:
// with the timeline editable (not in presentation mode) and the picture
// object's device selected in the program's scene manager, the program's
// idle pass publishes the selection and the output window, grabbed from the
// screen, shows the selected object's wireframe over the picture; locked
// again (presentation mode), the plain picture comes back.

#include "app/QuovantaManagerSeed.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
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
namespace programimagedrawpasses {

using test::TestHome;
using test::TProgramOutputDrawTest;
using test::TProgramHarness;

// One colour everywhere: the wireframe shows as pixels of another colour.
const QRgb PictureColour = qRgb(40, 60, 200);

TEST_F(TProgramOutputDrawTest, ASelectedObjectShowsItsWireframeWhileTheTimelineEdits) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    TGlobalMediaManager* gmm = GlobalMediaManager();
    ASSERT_NE(gmm, nullptr);

    constexpr int32_t Address = 31;
    const QString file = TProgramHarness::PlainPicture(TestHome() + QStringLiteral("/plain.png"),
                                                       PictureColour, QSize(256, 256));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_NO_FATAL_FAILURE(LoadPictureDrawer(file, Address, 4));

    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([&] {
        Drawer->PreparePerFrameData();
        Drawer->Draw();
    }));

    // Pixels of the inner window (a margin off the edges) that are not the
    // picture's colour.
    const auto otherPixels = [&](const QImage& Img) {
        int n = 0;
        for (int y = Img.height() / 8; y < Img.height() * 7 / 8; ++y)
            for (int xx = Img.width() / 8; xx < Img.width() * 7 / 8; ++xx) {
                const QRgb c = Img.pixel(xx, y);
                if (std::abs(qRed(c) - qRed(PictureColour)) > 6 || std::abs(qGreen(c) - qGreen(PictureColour)) > 6 ||
                    std::abs(qBlue(c) - qBlue(PictureColour)) > 6)
                    ++n;
            }
        return n;
    };
    // Locked timeline: the plain picture.
    gmm->SetPresentationMode(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return otherPixels(GrabOutput()) == 0; }, 20000))
        << otherPixels(GrabOutput()) << " pixels differ from the picture";

    // Editing, the object's device selected: the wireframe of its 4 x 4
    // grid crosses the picture.
    TQuovanta_ObjectDevice* device = Scene->GetQuovanta_ObjectDevice(Address);
    ASSERT_NE(device, nullptr);
    device->SetSelected(true);
    gmm->SetPresentationMode(false);
    const bool shown = TProgramHarness::RunUntil([&] { return otherPixels(GrabOutput()) > 200; }, 20000);
    EXPECT_TRUE(shown) << otherPixels(GrabOutput()) << " pixels show the overlay";

    // Locked again: the overlay goes.
    gmm->SetPresentationMode(true);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return otherPixels(GrabOutput()) == 0; }, 20000));
    device->SetSelected(false);

    ReleasePictureDrawer();
}

} // namespace programimagedrawpasses
} // namespace marlith
