#pragma once

// Still pictures for image objects in tests and benchmarks: a picture file
// read as the bitmap an image object loads, and the values of an object that
// shows it.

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

} // namespace marlith::test
