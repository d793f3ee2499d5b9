// The running program's image objects read the scene manager's devices: a
// picture object at an address of the manager's object device, lit by one
// of the manager's light devices, gets that light when the program's object
// loader prepares it; the light follows the object device it is connected
// to, and the light device keeps its own values. The directory names each
// object device's drawer.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Prepare.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_ImageDeviceDirectory.h"
#include "scene/Quovanta_Manager.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"

#include <QImage>
#include <mutex>

#include <gtest/gtest.h>

namespace marlith {
namespace programimagedevices {

using test::TestHome;
using test::TProgramHarness;

// The program with its renderer initialised and the manager's directory
// installed.
class TProgramImageDevicesTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        manager = Harness.Program().QuovantaManager();
        ASSERT_NE(manager, nullptr);
        renderer = manager->Renderer();
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
        directory = dynamic_cast<TQuovanta_ImageDeviceDirectory*>(ImageDeviceDirectory());
        ASSERT_NE(directory, nullptr) << "the scene manager installed no device directory";
    }
    TQuovantaManager* manager = nullptr;
    TZRL_D3D_Renderer* renderer = nullptr;
    TQuovanta_ImageDeviceDirectory* directory = nullptr;
};

// An image object finds the drawer of another address (a connected light's
// effect, a render target drawn relative to another object) through the
// directory: it names the drawer each object device made on the renderer.
TEST_F(TProgramImageDevicesTest, TheDirectoryHandsOutEachObjectDevicesDrawer) {
    for (const int32_t address : {0, 41, 299}) {
        TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(address);
        ASSERT_NE(device, nullptr) << address;
        ASSERT_NE(device->QuovantaDrawer(), nullptr) << address;
        TZRL_ImageObjectDeviceRef ref;
        ASSERT_TRUE(directory->ObjectDevice(address, ref)) << address;
        EXPECT_EQ(ref.Status, &device->Status) << address;
        EXPECT_EQ(ref.Drawer, device->QuovantaDrawer()) << address;
        EXPECT_EQ(directory->ObjectDrawer(address), device->QuovantaDrawer()) << address;
    }
    TZRL_ImageObjectDeviceRef none;
    EXPECT_FALSE(directory->ObjectDevice(300, none));
    EXPECT_FALSE(directory->ObjectDevice(-1, none));
    EXPECT_EQ(directory->ObjectDrawer(300), nullptr);
}

TEST_F(TProgramImageDevicesTest, APictureObjectIsLitByTheManagersLightDevice) {

    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(qRgba(90, 90, 90, 255));
    const QString file = TestHome() + QStringLiteral("/lit.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));

    // Light device 5 is a red point light 1, 2, 3 away from the object that
    // carries it (object device 24, moved 5 along x); object device 23 shows
    // the picture lit by it.
    constexpr int32_t Shown = 23, Carrier = 24, Light = 5;
    TQuovanta_CompleteObjectDeviceStatus& carrier = manager->GetQuovanta_ObjectDevice(Carrier)->Status;
    D3DMatrixTranslation(carrier.Actual_WorldMatrix, 5.0f, 0.0f, 0.0f);
    carrier.Actual_UserWorldScaling = 1.0f;
    TQuovanta_LightDevice& light = *manager->GetQuovanta_LightDevice(Light);
    light.Status.LightType = ltPoint;
    light.Status.Range = 10.0f;
    light.Status.Position = {1.0f, 2.0f, 3.0f};
    light.Status.DiffuseColor = {1.0f, 0.0f, 0.0f, 1.0f};
    light.Status.Attenuation0 = light.Status.Attenuation1 = light.Status.Attenuation2 = 0.0f;
    light.Status.ConnectedToObject_Nr = Carrier;

    TQuovanta_CompleteObjectDeviceStatus& status = manager->GetQuovanta_ObjectDevice(Shown)->Status;
    status.S.Scale = {1.0f, 1.0f, 1.0f};
    status.Actual_UserWorldScaling = 1.0f;
    status.Actual_MaskCoordsDeviceStatus[0].Scale = {1.0f, 1.0f};
    auto& used = status.S.SetParametersStatus.UsedLights;
    used.LightsCount = 1;
    used.Lights[0] = {0, Light, false, false};
    auto drawer = std::make_unique<TZRL_Object_Drawer>(renderer, Shown, &status,
                                                       &manager->GetQuovanta_SceneDevice(Shown)->Status);
    directory->SetObjectDrawer(Shown, drawer.get());
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 64, 2);
    image.SetNext_Values(values);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the picture object";

    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    EXPECT_EQ(image.LightsOn, 1);
    const TZRL_D3DLight& lit = image.FLight[0].LightDataD3D;
    EXPECT_EQ(lit.Type, ZRL_LIGHT_POINT);
    EXPECT_EQ(lit.Diffuse.r, 1.0f);
    EXPECT_TRUE((lit.Position == TD3DVector{6.0f, 2.0f, 3.0f}));
    // The object's copy gets the smallest attenuation the device accepts;
    // the light device keeps its own, and holds where its light is now.
    EXPECT_FLOAT_EQ(lit.Attenuation0, 0.00001f);
    drawer->ObjectAccessArea_Leave();
    EXPECT_EQ(light.Status.Attenuation0, 0.0f);
    {
        // The prepare passes write the device's actuals under their lock.
        std::lock_guard actuals(LightDeviceActualsLock());
        EXPECT_TRUE((light.CompleteStatus.Actual_LightPosition == TD3DVector{6.0f, 2.0f, 3.0f}));
    }

    // The address shows its object device's drawer again.
    directory->SetObjectDrawer(Shown, manager->GetQuovanta_ObjectDevice(Shown)->QuovantaDrawer());
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programimagedevices
} // namespace marlith
