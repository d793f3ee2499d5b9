#pragma once

// The generated grid of an image object: two triangles per cell of every
// texture tile, each vertex with the flat picture position and the family
// of alternative coordinates (ball, half ball, pipe, quader, square pipe,
// rotated picture planes) that modifiers blend towards, the reference
// coordinates masks are looked up with, an optional relief from a height
// image, and per triangle corner the triangles sharing that grid point.
//
// All arithmetic runs in double precision; every coordinate is rounded to
// single precision when it is stored, and later steps read the stored
// values.

#include "render/devices/ZRL_Renderer_Types.h"

#include <cstdint>
#include <vector>

namespace marlith {

// Scales from picture pixels to the world frame (height 1, width
// WorldAspect) that the flat picture fits into, or covers with
// TouchFromOutside.
struct TZRL_GridWorldScale {
    double SX = 0.0, SY = 0.0;
};
TZRL_GridWorldScale GridWorldScale(double ImageAspect, double WorldAspect, int32_t Width, int32_t Height,
                                   bool TouchFromOutside);

// What the tile loop supplies for the cells of one tile.
struct TZRL_GridTileContext {
    double X0 = 0.0, Y0 = 0.0; // tile origin in picture pixels
    double CW = 1.0, CH = 1.0; // cell size in pixels
    double U0 = 0.0, V0 = 0.0; // texture origin (inside the border)
    double DU = 0.0, DV = 0.0; // texture step per cell
    double Width = 1.0, Height = 1.0; // picture size
    TZRL_GridWorldScale Scale;
    double Mask1To1X = 1.0, Mask1To1Y = 1.0;
    int32_t TileIndex = 0;
    TModifierImageSource Appearance = misVertexPos;
    // The height image as raw 32-bit ARGB rows (nil: no relief) and the
    // scales from picture pixels to its pixels.
    const uint32_t* ZPixels = nullptr;
    int32_t ZWidth = 0, ZHeight = 0;
    double ZX = 0.0, ZY = 0.0;
};

// The aspect factors of mask coordinates for a picture of aspect ratio
// Aspect: (1, 1 / Aspect) up to 1, else (Aspect, 1).
TZRL_D3D_TexCoord MaskOneToOneFactors(double Aspect);

// What every tile of one picture shares.
struct TZRL_GridLayout {
    int32_t Width = 1, Height = 1;           // picture pixels
    int32_t UsedSizeX = 1, UsedSizeY = 1;    // picture pixels per tile
    int32_t TextureWidth = 1, TextureHeight = 1; // texture extents of a tile
    int32_t Border = 0;                      // texels of overlap
    // Where picture pixel (0, 0) lies in the image source (1 past the
    // source's own one-pixel border, 0 when the border is shown), and
    // whether the source moves in 4 x 4 blocks.
    int32_t SourceOffset = 1;
    bool BlockCompressed = false;
    int32_t SubQuadsX = 1, SubQuadsY = 1;    // cells per tile
    TZRL_GridWorldScale Scale;
    TZRL_D3D_TexCoord Mask1To1{};
    TModifierImageSource Appearance = misVertexPos;
    const uint32_t* ZPixels = nullptr;
    int32_t ZWidth = 0, ZHeight = 0;
};
// The image source position a tile's texture starts at, in one direction,
// for the tile whose first picture pixel is X: half the tile border before
// that pixel, so the texels around the tile hold the picture's neighbouring
// pixels (or the source's own border at the picture's edges) for filtering;
// never before the source's first pixel; on a block boundary for
// block-compressed sources.
int32_t TileSourceStart(int32_t X, int32_t SourceOffset, int32_t Border, bool BlockCompressed);
// The texel of a tile's texture holding the tile's first picture pixel.
int32_t TileTexelOrigin(int32_t X, int32_t SourceOffset, int32_t Border, bool BlockCompressed);

// The context of the tile whose top-left picture pixel is (X, Y).
TZRL_GridTileContext GridTileContext(const TZRL_GridLayout& Layout, int32_t X, int32_t Y, int32_t TileIndex);
// Builds every cell of one tile, rows of cells outside, columns inside.
void BuildGridTile(TZRL_D3D_VertexTriangle* Triangles, TZRL_D3D_VertexTriangle_AdditionalInfos* Infos,
                   int32_t& TriangleIndex, const TZRL_GridLayout& Layout, const TZRL_GridTileContext& Tile);

// Builds the cells of every tile, tiles row by row and left to right, so
// triangle indexes follow the tiles, not the global grid; Triangles and
// Infos hold room for all of them. Returns the triangles built.
int32_t BuildImageGrid(const TZRL_GridLayout& Layout, TZRL_D3D_VertexTriangle* Triangles,
                       TZRL_D3D_VertexTriangle_AdditionalInfos* Infos);

// Square-pipe coordinates (x, z) of pixel column X.
TZRL_D3D_TexCoord CalcQuadPipeCoords(double X, double Width, double SX);
// Each component twice the ball's, clamped to -0.5..0.5.
void BallToQuaderCoords(const TZRL_D3D_SmallVertex& Ball, TZRL_D3D_SmallVertex& Quader);

// Builds the two triangles of cell (CellX, CellY) of the tile at
// TriangleIndex and TriangleIndex + 1 (both lists) and advances the index
// by 2.
void BuildGridCellTriangles(TZRL_D3D_VertexTriangle* Triangles, TZRL_D3D_VertexTriangle_AdditionalInfos* Infos,
                            int32_t& TriangleIndex, int32_t CellX, int32_t CellY, const TZRL_GridTileContext& Tile);

// Sorts the entries into grid order (rows, then columns) and fills, per
// corner of every triangle, the six triangles sharing that grid point;
// at the border the clamped grid repeats triangles.
void BuildTriangleNeighbourLists(std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*>& YXSorted,
                                 int32_t NumTrianglesX, int32_t NumTrianglesY);

} // namespace marlith
