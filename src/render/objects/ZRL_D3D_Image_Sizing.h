#pragma once

// The size rules an image object follows while it loads: square texture
// descriptions and their mip chains, the number and size of the render
// targets and shadow maps of its shader effect, and how the picture of
// level 0 is cut into texture tiles and grid cells within the device's
// limits. All are pure functions of their inputs so that the loader and
// its tests share one rule.

#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QSize>
#include <QString>
#include <cstdint>

namespace marlith {

// Usage bits of a texture description.
inline constexpr uint32_t TextureUsage_RenderTarget = 0x1;
inline constexpr uint32_t TextureUsage_AutoGenMipMap = 0x400;

// The largest power of two not above Requested (1 when Requested is 0 or
// less), at most MaxTextureWidth; a device that reports no maximum allows 64.
int32_t SquareTextureSize(int32_t Requested, int32_t MaxTextureWidth);

// Fills a square texture description (SizeSquare is adjusted in place) and
// tells whether size, mips, format or the render-target bit differ from the
// description as it was.
bool PrepareTextureDesc(D3DSURFACE_DESC& Desc, int32_t& SizeSquare, int32_t WantedMips, int32_t UsedMips,
                        D3DFORMAT Format, bool RenderTarget, int32_t MaxTextureWidth);

// The mip levels a texture of Desc is made with: 0 (or less) asks for a
// full chain generated automatically (the usage gets the bit), otherwise at
// most the levels down to 1 x 1 of the smaller side.
int32_t TextureMipLevels(int32_t MipCount, D3DSURFACE_DESC& Desc);

// Render targets a technique needs: up to two for the passes after the
// first, plus one for every pass that keeps its target at a slot; 0 without
// an effect.
int32_t CountShaderRendertargets(bool HasEffect, const TZRL_ShaderTechniquePassInfos& PassInfos);

// What the sizes of shader render targets and shadow maps follow.
struct TZRL_ShaderTargetSizeSources {
    bool UseIndependentBackbufferSize = false;
    QSize IndependentBackbuffer;
    QSize Viewport;
    double AspectRatio_World = 1.0;
    QSize Image;
    QSize Mask0;
    QSize Mask1;
};
// The size a render target or shadow map of Data gets.
QSize ShaderTargetSize(const TZRL_RendertargettextureData& Data, const TZRL_ShaderTargetSizeSources& Sources);

// Texels of overlap between neighbouring tiles: 8 for block-compressed
// pictures, else 2; 0 when the picture is not tiled.
int32_t TileBorder(bool Tiled, D3DFORMAT ImageFormat);

// How level 0 of an image object is cut into tiles and cells.
struct TZRL_TextureGridPlan {
    bool Valid = false;
    QString Error;         // why the plan was refused
    int32_t SquareSize = 0; // texture edge of every tile
    int32_t UsedSize = 0;   // picture pixels one tile covers (edge less the border)
    int32_t NumTexturesX = 0, NumTexturesY = 0;
    int32_t SubQuadsX = 1, SubQuadsY = 1; // cells per tile
    int64_t TextureCount() const { return int64_t(NumTexturesX) * NumTexturesY; }
    int64_t TrianglesX() const { return int64_t(NumTexturesX) * SubQuadsX * 2; }
    int64_t TrianglesY() const { return int64_t(NumTexturesY) * SubQuadsY; }
    int64_t TriangleCount() const { return 2 * int64_t(SubQuadsX) * SubQuadsY * TextureCount(); }
};

// Shrinks the cells per tile (X first, then Y) until Textures tiles of
// them stay within MaxPrimitiveCount; false when not even one cell per tile
// fits.
bool ShrinkSubQuadsToLimit(int32_t& SubQuadsX, int32_t& SubQuadsY, int64_t Textures, int64_t MaxPrimitiveCount);

// Plans the tiles of a W x H picture at the requested square size: the size
// doubles until at most 10000 tiles remain and the cells of all tiles stay
// within MaxPrimitiveCount. Cells of one tile above the limit shrink first
// (X before Y), so the doubling always ends. A square no larger than its
// tile border doubles as well, until texels remain inside the border; a
// limit below one cell is refused.
TZRL_TextureGridPlan PlanTextureGrid(int32_t SquareSize, int32_t Border, int32_t Width, int32_t Height,
                                     int32_t SubQuadsX, int32_t SubQuadsY, int64_t MaxPrimitiveCount);

} // namespace marlith
