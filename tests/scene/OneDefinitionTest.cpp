// The scene commands and the renderer share their records: this file
// includes the command headers and the renderer headers that use the same
// records together, so a second definition of one of them under the same
// name fails to compile here. The cases check that what a new command holds
// is what the renderer starts from. tools/check_one_definition.sh checks
// the built libraries for the same records.

#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_ImageValues.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"

#include <gtest/gtest.h>

using namespace marlith;

TEST(SharedRenderRecords, ANewSetParametersCommandHoldsTheRenderersInitialObjectParameters) {
    const TZRL_SetParametersStatus command;
    EXPECT_EQ(command, InitialObjectDeviceStatus.SetParametersStatus);

    // The device copies the command's record whole into its status.
    TQuovanta_ObjectDeviceStatus status = InitialObjectDeviceStatus;
    TZRL_SetParametersStatus edited = command;
    edited.UsedLights.LightsCount = 2;
    edited.UsedLights.Lights[1] = {3, 7, true, false};
    edited.UsedModifiers.ModifiersCount = 1;
    edited.UsedModifiers.Modifiers[0] = {-2, 4};
    status.SetParametersStatus = edited;
    EXPECT_EQ(status.SetParametersStatus, edited);
    EXPECT_FALSE(status.SetParametersStatus == command);
    EXPECT_EQ(status.ShaderSetParameterStatus, TZRL_ShaderSetParametersStatus());
}

TEST(SharedRenderRecords, ANewLoadObjectCommandStartsFromTheRenderersDefaultImageValues) {
    const TQuovantaLoadObjectSettings settings;
    const TZRL_D3D_ImageValues& values = DefaultImageValues;
    EXPECT_TRUE(TZRL_RendertargettextureData::Compare(settings.ShaderRendertargetData, values.ShaderRendertargetData));
    EXPECT_EQ(settings.ShaderLightShadowMap_Data, values.ShaderLightShadowMap_Data);
    EXPECT_EQ(settings.MultiheadVisibility, values.MultiheadVisibility);
    EXPECT_EQ(settings.LayoutType, values.LayoutType);
    EXPECT_EQ(settings.SurfaceFontType, values.SurfaceFontType);
    for (size_t level = 0; level < 3; ++level)
        EXPECT_EQ(settings.ThreeDeeModelTexCalcOp[level], values.ThreeDeeModelTexCalcOp[level]) << level;

    // An image slot's properties are the image source's own record.
    TZRL_BitmapProperties slot = settings.ImageData[0].ImageInfos;
    slot.RGBFileName = QStringLiteral("/media/Slot.PNG");
    TZRL_BitmapProperties source = slot;
    source.RGBFileName = QStringLiteral("/media/slot.png");
    EXPECT_TRUE(SameBitmapProperties(slot, source));
    EXPECT_FALSE(slot == source);
    source.ImageAlphaCalcMethod = acmSumRGB;
    EXPECT_FALSE(SameBitmapProperties(slot, source));
}
