// The render objects on the running program's renderer: drawers share a
// permanent object through the renderer's own permanent objects manager, and
// a modifier image is listed for the renderer's object loader.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"

#include <QImage>

#include <gtest/gtest.h>

namespace marlith {
namespace programrenderobjects {

using test::TestHome;
using test::TProgramHarness;

// Runs a freshly started program for each test and checks which objects its renderer lists. SetUp
// borrows the renderer from the harness, and TearDown stops the program again. One test follows a
// named image from two drawers sharing it to its removal by name. The other follows a modifier
// image from the assignment of a bitmap to the end of its keeper.
class TProgramRenderObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Renderer = Harness.Program().Renderer();
        ASSERT_NE(Renderer, nullptr);
    }
    // Runs even when an assertion in SetUp failed, so Stop can follow a Start that did not
    // succeed.
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // Compares addresses and never dereferences Object, so it can also be asked about an object
    // that has already been removed.
    bool Listed(TZRL_D3D_Object* Object) const {
        for (int32_t i = 0; i < Renderer->GetReferencedObjectCount(); ++i)
            if (Renderer->GetReferencedObject(i) == Object)
                return true;
        return false;
    }

    TProgramHarness Harness;
    // Borrowed from the program inside Harness; null until SetUp has started it.
    TZRL_D3D_Renderer* Renderer = nullptr;
};

TEST_F(TProgramRenderObjectsTest, DrawersShareAPermanentObjectOfTheProgramsRenderer) {
    ASSERT_NE(Renderer->FPermanentObjectsManager, nullptr);
    TZRL_PermanentObjectsManager& permanent = *Renderer->FPermanentObjectsManager;
    // Declared before the drawers that receive their addresses, so they are destroyed after them.
    TQuovanta_CompleteObjectDeviceStatus objects[2];
    TQuovanta_CompleteSceneDeviceStatus scene;
    TZRL_Object_Drawer first(Renderer, 10, &objects[0], &scene), second(Renderer, 11, &objects[1], &scene);
    auto* shared = dynamic_cast<TZRL_D3D_Image*>(permanent.Get_D3DObject(&first, QStringLiteral("Backdrop")));
    ASSERT_NE(shared, nullptr);
    first.SetScreenImage(shared);
    EXPECT_EQ(permanent.Get_D3DObject(&second, QStringLiteral("Backdrop")), shared);
    second.SetScreenImage(shared);
    EXPECT_TRUE(Listed(shared));
    EXPECT_EQ(shared->ReferenceIDString(), QStringLiteral("Backdrop"));

    // Both drawers let go first: the object is expected to be unused before it is removed by name.
    first.SetScreenImage(nullptr);
    second.SetScreenImage(nullptr);
    EXPECT_FALSE(shared->Object_InUse());
    permanent.Remove_D3DObject(QStringLiteral("Backdrop"));
    EXPECT_TRUE(permanent.IDs().isEmpty());
    EXPECT_FALSE(Listed(shared));
}

TEST_F(TProgramRenderObjectsTest, AModifierImageWaitsInTheProgramsLoaderList) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 255));
    const QString file = TestHome() + QStringLiteral("/red.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TZRL_BitmapProperties props;
    props.RGBFileName = file;
    TZRL_Bitmap source;
    source.AssignImage(props);
    ASSERT_TRUE(source.Ready());

    TQuovanta_CompleteModifierDeviceStatus status;
    // Held by pointer so the test can end the keeper while source and status still exist.
    auto keeper = std::make_unique<TZRL_ModifierImage_Keeper>(Renderer, &status, 2);
    TZRL_D3D_ImageServer_ModifierImage* modifier = keeper->ModifierImage();
    ASSERT_TRUE(modifier->Assign_ModifierImage(1, &source, false));
    EXPECT_TRUE(modifier->Has_AssignedData());
    EXPECT_TRUE(Listed(modifier));
    // The 2 matches the keeper's number, not the 1 given to Assign_ModifierImage.
    EXPECT_EQ(modifier->ReferenceIDString(), QStringLiteral("2m"));
    keeper.reset();
    // From here modifier serves only as an address to look for.
    EXPECT_FALSE(Listed(modifier));
    EXPECT_EQ(source.ThreadsInside(), 0);
}

} // namespace programrenderobjects
} // namespace marlith
