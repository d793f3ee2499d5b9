/*
 * Turns a picture's size, the device's limits and the settings of a shader effect into the numbers
 * an image is built with. PrepareTextureDesc settles the square size through SquareTextureSize and
 * rebuilds the description; TextureMipLevels then reads its sides and may add a usage bit, so it
 * has to run second. PlanTextureGrid works apart from these: it shrinks the cells of a tile with
 * ShrinkSubQuadsToLimit, then doubles the square until the grid fits. No state is kept between
 * calls.
 */
#include "render/objects/ZRL_D3D_Image_Sizing.h"

#include <algorithm>
#include <cmath>

namespace marlith {

int32_t SquareTextureSize(int32_t Requested, int32_t MaxTextureWidth) {
    int32_t size = 1;
    // Comparing with half of Requested keeps the doubling from overflowing near INT32_MAX. 300
    // gives 256: 128 is still at most 150, 256 is not.
    while (Requested > 0 && size <= Requested / 2)
        size *= 2;
    const int32_t cap = MaxTextureWidth > 0 ? MaxTextureWidth : 64;
    return std::min(size, cap);
}

bool PrepareTextureDesc(D3DSURFACE_DESC& Desc, int32_t& SizeSquare, int32_t WantedMips, int32_t UsedMips,
                        D3DFORMAT Format, bool RenderTarget, int32_t MaxTextureWidth) {
    SizeSquare = SquareTextureSize(SizeSquare, MaxTextureWidth);
    // Must be worked out before Desc is cleared below. Height alone stands for the old size
    // because the description is square.
    const bool changed = !(static_cast<uint32_t>(SizeSquare) == Desc.Height && WantedMips == UsedMips &&
                           Format == Desc.Format && RenderTarget == ((Desc.Usage & TextureUsage_RenderTarget) != 0));
    Desc = D3DSURFACE_DESC{};
    Desc.Format = Format;
    Desc.Type = D3DRTYPE_TEXTURE;
    Desc.Usage = RenderTarget ? TextureUsage_RenderTarget : 0;
    Desc.Pool = D3DPOOL_DEFAULT;
    Desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    Desc.Width = Desc.Height = static_cast<uint32_t>(SizeSquare);
    return changed;
}

int32_t TextureMipLevels(int32_t MipCount, D3DSURFACE_DESC& Desc) {
    if (MipCount <= 0) {
        Desc.Usage |= TextureUsage_AutoGenMipMap;
        return 0;
    }
    // A 256 x 256 description has 9 levels (256 down to 1), so a MipCount of 4 stays 4 and 20
    // becomes 9.
    uint32_t side = std::max<uint32_t>(1, std::min(Desc.Width, Desc.Height));
    int32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return std::min(MipCount, levels);
}

int32_t CountShaderRendertargets(bool HasEffect, const TZRL_ShaderTechniquePassInfos& PassInfos) {
    if (!HasEffect)
        return 0;
    // One pass adds nothing here, two add 1, three or more add 2; kept slots come on top without a
    // cap.
    int32_t count = std::min(std::max(PassInfos.NumPasses - 1, 0), 2);
    for (const TZRL_ShaderPassInfos& pass : PassInfos.ShaderPassInfo)
        if (pass.KeepRendertargetTexAtSlot >= 0)
            ++count;
    return count;
}

QSize ShaderTargetSize(const TZRL_RendertargettextureData& Data, const TZRL_ShaderTargetSizeSources& Sources) {
    QSize size(Data.SizeX, Data.SizeY);
    switch (Data.SizeType) {
    case rttstOfBackbuffer: {
        // An independent size with one side missing is ignored and the viewport's height counts
        // instead. The width follows from the height in both cases: 1080 at an aspect of 1.5 gives
        // 1620 x 1080.
        const bool independent = Sources.UseIndependentBackbufferSize && Sources.IndependentBackbuffer.width() > 0 &&
                                 Sources.IndependentBackbuffer.height() > 0;
        const int32_t height = independent ? Sources.IndependentBackbuffer.height() : Sources.Viewport.height();
        const int32_t width = std::max(1, static_cast<int32_t>(std::trunc(height * Sources.AspectRatio_World)));
        size = QSize(width, height);
        break;
    }
    case rttstOfImage:
        if (Sources.Image.width() > 0)
            size = Sources.Image;
        break;
    case rttstOfMask0:
        if (Sources.Mask0.width() != 0)
            size = Sources.Mask0;
        break;
    case rttstOfMask1:
        if (Sources.Mask1.width() != 0)
            size = Sources.Mask1;
        break;
    case rttstManual:
        break;
    }
    return size;
}

int32_t TileBorder(bool Tiled, D3DFORMAT ImageFormat) {
    if (!Tiled)
        return 0;
    switch (ImageFormat) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    default:
        return 2;
    }
}

bool ShrinkSubQuadsToLimit(int32_t& SubQuadsX, int32_t& SubQuadsY, int64_t Textures, int64_t MaxPrimitiveCount) {
    SubQuadsX = std::max(1, SubQuadsX);
    SubQuadsY = std::max(1, SubQuadsY);
    const int64_t textures = std::max<int64_t>(1, Textures);
    // 4 x 2 cells for one texture under a limit of 5 go from 8 over 6 to 4 and end as 2 x 2.
    while (static_cast<int64_t>(SubQuadsX) * SubQuadsY * textures > MaxPrimitiveCount) {
        if (SubQuadsX >= 2)
            --SubQuadsX;
        else if (SubQuadsY > 1)
            --SubQuadsY;
        else
            return false;
    }
    return true;
}

TZRL_TextureGridPlan PlanTextureGrid(int32_t SquareSize, int32_t Border, int32_t Width, int32_t Height,
                                     int32_t SubQuadsX, int32_t SubQuadsY, int64_t MaxPrimitiveCount) {
    TZRL_TextureGridPlan plan;
    plan.SubQuadsX = std::max(1, SubQuadsX);
    plan.SubQuadsY = std::max(1, SubQuadsY);
    const int64_t w = std::max(1, Width);
    const int64_t h = std::max(1, Height);
    int64_t s = std::max(1, SquareSize);
    if (MaxPrimitiveCount < 1) {
        plan.Error = QStringLiteral("the device allows no primitives (%1)").arg(MaxPrimitiveCount);
        return plan;
    }
    // The cells of one tile alone must fit, or no square size ever will.
    ShrinkSubQuadsToLimit(plan.SubQuadsX, plan.SubQuadsY, 1, MaxPrimitiveCount);
    // 20000 x 20000 at 128 gives about 24414 squares, so s becomes 256, which gives about 6104.
    while ((static_cast<double>(w) / s) * (static_cast<double>(h) / s) > 10000.0)
        s *= 2;
    // A square no larger than its tile border would hold no picture: it
    // doubles until texels are left inside the border.
    while (s <= Border)
        s *= 2;
    const int64_t cells = static_cast<int64_t>(plan.SubQuadsX) * plan.SubQuadsY;
    int64_t nx = 0, ny = 0;
    for (;;) {
        // Rounds up: a width of 1000 with s 256 and a border of 2 needs 999 / 254 + 1 = 4 tiles.
        // The loop above left s larger than Border, so the divisor is positive.
        nx = std::max<int64_t>(1, (w - 1) / (s - Border) + 1);
        ny = std::max<int64_t>(1, (h - 1) / (s - Border) + 1);
        if (nx * ny * cells <= MaxPrimitiveCount)
            break;
        s *= 2; // one tile of the shrunk cells fits, so this ends at nx = ny = 1
    }
    // s is 64 bits wide so that the doublings can pass this bound before it is tested; the casts
    // below rely on the test.
    if (s > INT32_MAX / 2) {
        plan.Error = QStringLiteral("the picture of %1 x %2 needs a texture size beyond the device").arg(w).arg(h);
        return plan;
    }
    plan.SquareSize = static_cast<int32_t>(s);
    plan.UsedSize = static_cast<int32_t>(s - Border);
    plan.NumTexturesX = static_cast<int32_t>(nx);
    plan.NumTexturesY = static_cast<int32_t>(ny);
    plan.Valid = true;
    return plan;
}

} // namespace marlith
