#pragma once

// Still pictures for image objects in tests and benchmarks: a picture file
// read as the bitmap an image object loads, and the values of an object that
// shows it.

#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_ImageValues.h"

#include <QString>

namespace marlith::test {

// False when the file does not read as a picture.
inline bool ReadPictureBitmap(const QString& File, TZRL_Bitmap& Bitmap) {
    TZRL_BitmapProperties props;
    props.RGBFileName = File;
    Bitmap.AssignImage(props);
    return Bitmap.Ready();
}

// One level from Source in square tiles of TextureSize texels, without mip
// levels, each tile under SubQuads x SubQuads grid cells.
inline TZRL_D3D_ImageValues StillPictureValues(TZRL_Bitmap* Source, int32_t TextureSize, int32_t SubQuads) {
    TZRL_D3D_ImageValues values = Image_Nil_Values;
    values.LayoutType = qvltImage;
    values.Image[0] = Source;
    values.ImageTextureSize_Square[0] = TextureSize;
    values.ImageMipmapCount[0] = 1;
    values.NumSubQuadersPerTextureX = values.NumSubQuadersPerTextureY = SubQuads;
    return values;
}

// The status of an object device at Address that shows its picture as it
// is: white, unscaled, at the origin, masks unscaled.
inline TQuovanta_CompleteObjectDeviceStatus PictureObjectStatus(int32_t Address) {
    TQuovanta_CompleteObjectDeviceStatus status;
    status.Address = Address;
    status.S = MakeInitialObjectDeviceStatus();
    status.S.AmbientColor = D3DCOLORVALUE{1, 1, 1, 1};
    status.S.Scale = {1.0f, 1.0f, 1.0f};
    status.Actual_UserWorldScaling = 1.0f;
    D3DMatrixIdentity(status.Actual_WorldMatrix);
    D3DMatrixIdentity(status.Actual_BaseCenterpointTranslationWorldMatrix);
    for (auto& m : status.Actual_MaskCoordsDeviceStatus)
        m.Scale = {1.0f, 1.0f};
    return status;
}

} // namespace marlith::test
