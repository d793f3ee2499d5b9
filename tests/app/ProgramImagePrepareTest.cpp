// The running program's object loader loads a picture object and prepares
// its triangle list for drawing: texture coordinates from the reference
// coordinates and the normals of the flat grid.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace marlith {
namespace programimageprepare {

using test::TestHome;
using test::TProgramHarness;

// Adds nothing to the base fixture; the separate name gives the test its own suite.
class TProgramImagePrepareTest : public test::TProgramTest {};

TEST_F(TProgramImagePrepareTest, ALoadedPictureHasItsTriangleListPrepared) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 40, 10, 255));
    const QString file = TestHome() + QStringLiteral("/prepared.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    // Declared before the drawer, because the image values carry this bitmap's address and it has
    // to outlive the loaded object.
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));

    TQuovanta_CompleteObjectDeviceStatus status;
    status.S.Scale = {1.0f, 1.0f, 1.0f};
    status.Actual_MaskCoordsDeviceStatus[0].Scale = {1.0f, 1.0f};
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(renderer, 21, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    // Tiles of 256 texels, each under a grid of 4 x 4 cells; at two triangles a cell that is 32
    // triangles for each tile.
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 256, 4);
    image.SetNext_Values(values);

    // Being loaded is not enough: preparation has its own flag, and the coordinates and normals
    // checked below are there only once it is set.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the picture object";
    // The list is read between entering and leaving the object's access area; if entry fails, the
    // test ends before touching it.
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    ASSERT_GT(image.FTriangleListCount, 0);
    EXPECT_TRUE(image.FVertexData_Modified);
    // Both lists share one index: entry t of the additional infos holds the reference coordinates
    // of triangle t.
    for (int32_t t = 0; t < image.FTriangleListCount; ++t) {
        const TZRL_D3D_VertexTriangle& tri = image.FObjectTriangleList[static_cast<size_t>(t)];
        const TZRL_D3D_VertexTriangle_AdditionalInfos& info = image.FObjectTriangleList_AdditionalInfos[static_cast<size_t>(t)];
        for (int v = 0; v < 3; ++v) {
            // The flat picture faces along z; every grid point has a normal.
            EXPECT_EQ(tri.V[v].nx, 0.0f) << t << "/" << v;
            EXPECT_EQ(tri.V[v].ny, 0.0f) << t << "/" << v;
            // Only non-zero is asked for, so neither the sign nor the length of the normal is
            // fixed here.
            EXPECT_NE(tri.V[v].nz, 0.0f) << t << "/" << v;
            EXPECT_EQ(tri.V[v].tu, info.Data.Tex0Coords.C[v].u) << t << "/" << v;
            EXPECT_EQ(tri.V[v].tv, info.Data.Tex0Coords.C[v].v) << t << "/" << v;
        }
    }
    drawer->ObjectAccessArea_Leave();

    // This only asks for the unload, which happens while the program runs; the wait keeps drawer,
    // status records and bitmap alive until it is done.
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programimageprepare
} // namespace marlith
