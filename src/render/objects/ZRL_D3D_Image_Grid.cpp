/*
 * Turns a picture split into texture tiles into two triangles per grid cell and links triangles
 * that meet at a corner. BuildImageGrid walks the tiles, GridTileContext derives what the cells of
 * a tile share, and BuildGridCellTriangles computes four corner points, copies them into both
 * triangles, picks the start shape, adds the relief and only then writes the vertices. The
 * triangle and info arrays belong to the caller and run in parallel under one running index.
 * BuildTriangleNeighbourLists is a separate step for a finished grid, since it sorts by the
 * reference centres stored there.
 */
#include "render/objects/ZRL_D3D_Image_Grid.h"

#include "render/devices/ZRL_Renderer_Types_Tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marlith {

namespace {

constexpr double GridPi = std::numbers::pi;

// Every set of one grid point, computed once per cell and given to every
// triangle corner lying on it.
struct TGridPoint {
    // Pixels of the whole picture, not of the tile; the relief lookup reads them after the shapes
    // are computed.
    double X = 0.0, Y = 0.0;
    TZRL_D3D_SmallVertex Image{}, Ball{}, HalfBall{}, Quader{};
    TZRL_D3D_TexCoord Tex0{}, Tex1{}, Ref{}, BallXZ{}, PipeXZ{}, QuadPipeXZ{};
    float Relief = 0.0f;
};

float GridF(double Value) { return static_cast<float>(Value); }

TZRL_D3D_SmallVertex GridSmall(double X, double Y, double Z) {
    TZRL_D3D_SmallVertex v{};
    v.x = GridF(X);
    v.y = GridF(Y);
    v.z = GridF(Z);
    return v;
}

TZRL_D3D_TexCoord GridPair(double U, double V) {
    TZRL_D3D_TexCoord t{};
    t.u = GridF(U);
    t.v = GridF(V);
    return t;
}

// The angular terms of one normalised position.
struct TGridColumnAngles {
    double S = 0.0, C = 0.0; // around the vertical axis, from u
};
struct TGridRowAngles {
    double R = 0.0;        // flat-ball radius from v
    double CosV = 0.0, Q = 0.0;
    double CosHalfV = 0.0, H = 0.0;
};

// u = 0 and u = 1 give the angles -pi and +pi, so both picture edges meet on one line (S = 0, C =
// -1 up to rounding); the middle, u = 0.5, gives S = 0, C = 1.
TGridColumnAngles GridAnglesOfU(double U) { return {std::sin(2.0 * GridPi * (U - 0.5)), std::cos(2.0 * GridPi * (U - 0.5))}; }

// R, Q and H are radii that depend on the row only. For v = 0, 0.5 and 1, R and Q run 0, 0.5, 0
// and close at both ends, while H runs 0, 0.354, 0.5 and stays open at the bottom.
TGridRowAngles GridAnglesOfV(double V) {
    TGridRowAngles a;
    const double t = 2.0 * V - 1.0;
    // Rounding can push the difference slightly below zero; without the max, sqrt would then
    // return NaN and spoil the vertex. The same guard protects Q and H.
    a.R = 0.5 * std::sqrt(std::max(0.0, 1.0 - t * t));
    a.CosV = std::cos(GridPi * V);
    a.Q = 0.5 * std::sqrt(std::max(0.0, 1.0 - a.CosV * a.CosV));
    a.CosHalfV = std::cos(GridPi * V / 2.0);
    a.H = 0.5 * std::sqrt(std::max(0.0, 1.0 - a.CosHalfV * a.CosHalfV));
    return a;
}

// CornerCol and CornerRow count grid lines inside the tile, so the texture coordinates start anew
// in each tile. X and Y span the whole picture, so the shapes continue from tile to tile.
TGridPoint MakeGridPoint(const TZRL_GridTileContext& Tile, double X, double Y, int32_t CornerCol, int32_t CornerRow,
                     const TGridColumnAngles& A, const TGridRowAngles& R) {
    TGridPoint p;
    p.X = X;
    p.Y = Y;
    const double u = X / Tile.Width;
    const double v = Y / Tile.Height;
    const double cx = Tile.Width / 2.0, cy = Tile.Height / 2.0;
    // The origin is the picture's centre and y is flipped to point up: with Width 200 and SX
    // 0.005, X = 0 gives -0.5 and X = 200 gives 0.5.
    p.Image = GridSmall((X - cx) * Tile.Scale.SX, -(Y - cy) * Tile.Scale.SY, 0.0);
    p.Tex0 = GridPair(Tile.U0 + CornerCol * Tile.DU, Tile.V0 + CornerRow * Tile.DV);
    p.Ref = GridPair((u - 0.5) * Tile.Mask1To1X, (v - 0.5) * Tile.Mask1To1Y);
    // Built from the already rounded Ref values, so it differs from them by 0.5 and not by a
    // separate rounding of u and v.
    p.Tex1 = GridPair(static_cast<double>(p.Ref.u) + 0.5, static_cast<double>(p.Ref.v) + 0.5);
    p.BallXZ = GridPair(A.S * R.R, -A.C * R.R);
    p.PipeXZ = GridPair(0.5 * A.S, -0.5 * A.C);
    // The minus sign puts the middle column (C = 1) at negative z, the side the vertex normals
    // point to. The height runs from 0.5 at the top row to -0.5 at the bottom row.
    p.Ball = GridSmall(A.S * R.Q, 0.5 * R.CosV, -A.C * R.Q);
    p.HalfBall = GridSmall(A.S * R.H, 0.5 * (R.CosHalfV - 0.5), -A.C * R.H);
    BallToQuaderCoords(p.Ball, p.Quader);
    p.QuadPipeXZ = CalcQuadPipeCoords(X, Tile.Width, Tile.Scale.SX);
    return p;
}

// The height of the relief image under picture pixel (X, Y); false when the
// position is not a number or lies outside the image.
bool SampleGridRelief(const TZRL_GridTileContext& Tile, double X, double Y, float& Height) {
    // The added 1 skips the first column, matching the width minus 2 in ZX. With ZWidth 258 and
    // Width 512, ZX is 0.5: X = 0 reads column 1 and X = 512 reads column 257, the last one.
    const double col = std::nearbyint(X * Tile.ZX) + 1.0;
    const double row = std::nearbyint(Y * Tile.ZY) + 1.0;
    // Must come before the casts below: converting NaN or an out-of-range double to an integer is
    // undefined.
    if (!std::isfinite(col) || !std::isfinite(row) || col < 0 || row < 0 || col >= Tile.ZWidth ||
        row >= Tile.ZHeight)
        return false;
    const uint32_t pixel =
        Tile.ZPixels[static_cast<int64_t>(row) * Tile.ZWidth + static_cast<int64_t>(col)];
    // Only the lowest byte, blue in ARGB, carries the height; 0 to 255 becomes 0.0 to 1.0.
    Height = GridF((pixel & 0xFFu) / 255.0);
    return true;
}

void StoreGridCorner(TZRL_VertexTriangleData& D, TZRL_VertexTriangleReferenceData& Ref, int M, const TGridPoint& P) {
    D.ImageCoordsXYZ.C[M] = P.Image;
    D.Tex0Coords.C[M] = P.Tex0;
    D.Tex1Coords.C[M] = P.Tex1;
    D.BallCoordsXZ.C[M] = P.BallXZ;
    D.PipeCoordsXZ.C[M] = P.PipeXZ;
    D.BallCoordsXYZ.C[M] = P.Ball;
    D.HalfBallCoordsXYZ.C[M] = P.HalfBall;
    D.QuaderCoordsXYZ.C[M] = P.Quader;
    D.QuadPipeCoordsXZ.C[M] = P.QuadPipeXZ;
    Ref.RefCoords.C[M] = P.Ref;
}

// The start position of the three corners from the start shape's row of
// the modifier source table.
void ApplyGridStartShape(TZRL_VertexTriangleData& D, TModifierImageSource Appearance) {
    // Needs the coordinate sets of all three corners in place, so StoreGridCorner runs for them
    // first.
    const TModifierImageSourceData& row = ModifierImageSourceTable[static_cast<size_t>(Appearance)];
    if (Appearance == misXYZImageXYZ || row.Q_Offset2[1] < 1) {
        D.ReferencePos = D.ImageCoordsXYZ;
        return;
    }
    for (int k = 0; k < 3; ++k) {
        // A negative entry keeps the flat picture's component of that number (-1 is y, -2 is z).
        // Zero or more names the component to fill from the source values, offset per corner by
        // Q_Offset2.
        const int32_t target = row.AssignedXYZCoord[k];
        for (int m = 0; m < 3; ++m) {
            if (target < 0)
                D.ReferencePos.C[m].C[-target] = D.ImageCoordsXYZ.C[m].C[-target];
            else
                D.ReferencePos.C[m].C[target] = D.Sources[row.DataIndexes2[k] + row.Q_Offset2[m]];
        }
    }
}

// Copies the start position into the drawn vertex, so it has to follow the start shape and the
// relief; a later change to ReferencePos would not reach the vertex.
void FinishGridTriangle(TZRL_D3D_VertexTriangle& Triangle, TZRL_D3D_VertexTriangle_AdditionalInfos& Info) {
    TZRL_VertexTriangleReferenceData& ref = Info.RefData;
    const TZRL_D3D_TexCoord* c = ref.RefCoords.C;
    ref.TriangleReferencePosCenter =
        GridPair((static_cast<double>(c[0].u) + c[1].u + c[2].u) / 3.0, (static_cast<double>(c[0].v) + c[1].v + c[2].v) / 3.0);
    // The corner orders A, B, C and D, C, B make this the cell's centre for both triangles, with
    // identical v. The neighbour sort relies on that exact equality to recognise a row.
    ref.QuaderReferencePosCenter =
        GridPair((static_cast<double>(c[0].u) + c[1].u) / 2.0, (static_cast<double>(c[1].v) + c[2].v) / 2.0);
    for (int m = 0; m < 3; ++m) {
        TZRL_D3D_Vertex& vertex = Triangle.V[m];
        vertex.x = Info.Data.ReferencePos.C[m].x;
        vertex.y = Info.Data.ReferencePos.C[m].y;
        vertex.z = Info.Data.ReferencePos.C[m].z;
        vertex.nz = -1.0f;
        vertex.tu = Info.Data.Tex0Coords.C[m].u;
        vertex.tv = Info.Data.Tex0Coords.C[m].v;
    }
}

} // namespace

TZRL_GridWorldScale GridWorldScale(double ImageAspect, double WorldAspect, int32_t Width, int32_t Height,
                                   bool TouchFromOutside) {
    const double w = std::max(1, Width), h = std::max(1, Height);
    const double a = ImageAspect > 0 ? ImageAspect : 1.0;
    TZRL_GridWorldScale s;
    // The picture is at least as wide as the world, so its width is fitted. A 200 x 100 picture of
    // aspect 2 in a world of aspect 1 gets 0.005 for both scales and becomes 1 wide and 0.5 high.
    if (WorldAspect <= a) {
        s.SX = WorldAspect / w;
        s.SY = WorldAspect / (h * a);
        if (TouchFromOutside && WorldAspect > 0) {
            // Enlarges until the height is 1 as well: in the example above the factor is 2, giving
            // 2 x 1, so the sides overhang. The check on WorldAspect prevents a division by zero.
            s.SX *= a / WorldAspect;
            s.SY *= a / WorldAspect;
        }
    } else {
        s.SX = a / w;
        s.SY = 1.0 / h;
        if (TouchFromOutside) {
            // Dividing by a / WorldAspect enlarges here, as WorldAspect is greater than a: aspect
            // 1 in a world of aspect 2 grows from 1 x 1 to 2 x 2.
            s.SX /= a / WorldAspect;
            s.SY /= a / WorldAspect;
        }
    }
    return s;
}

TZRL_D3D_TexCoord MaskOneToOneFactors(double Aspect) {
    if (Aspect <= 0.0)
        return GridPair(1.0, 1.0);
    // The shorter side keeps factor 1, so mask coordinates keep the picture's proportions: aspect
    // 0.5 gives (1, 2), aspect 2 gives (2, 1).
    return Aspect <= 1.0 ? GridPair(1.0, 1.0 / Aspect) : GridPair(Aspect, 1.0);
}

int32_t TileSourceStart(int32_t X, int32_t SourceOffset, int32_t Border, bool BlockCompressed) {
    // With SourceOffset 1 and Border 4, X = 254 starts at 253, or at 252 on a block boundary. X =
    // 0 would start at -1 and is held at 0.
    const int32_t start = std::max(0, X + SourceOffset - std::max(0, Border) / 2);
    return BlockCompressed ? start / 4 * 4 : start;
}

int32_t TileTexelOrigin(int32_t X, int32_t SourceOffset, int32_t Border, bool BlockCompressed) {
    // Has to use the same start as the texture upload. In the example of X = 254 the first picture
    // pixel is texel 2, or 3 with blocks; for X = 0 it is texel 1.
    return X + SourceOffset - TileSourceStart(X, SourceOffset, Border, BlockCompressed);
}

TZRL_GridTileContext GridTileContext(const TZRL_GridLayout& Layout, int32_t X, int32_t Y, int32_t TileIndex) {
    TZRL_GridTileContext t;
    const int32_t subX = std::max(1, Layout.SubQuadsX), subY = std::max(1, Layout.SubQuadsY);
    // The last tile of a row may be narrower: with Width 600 and 254 pixels per tile, the tile at
    // X = 508 covers 92. Its cells shrink, their number stays the same.
    const double tileW = std::min(Layout.Width - X, Layout.UsedSizeX);
    const double tileH = std::min(Layout.Height - Y, Layout.UsedSizeY);
    const double texW = std::max(1, Layout.TextureWidth), texH = std::max(1, Layout.TextureHeight);
    t.X0 = X;
    t.Y0 = Y;
    t.CW = tileW / subX;
    t.CH = tileH / subY;
    // The picture's pixels start where the tile loop put them: the texel
    // origin is not always half the border (at the source's first pixel,
    // or after a block-compressed source's alignment).
    t.U0 = TileTexelOrigin(X, Layout.SourceOffset, Layout.Border, Layout.BlockCompressed) / texW;
    t.V0 = TileTexelOrigin(Y, Layout.SourceOffset, Layout.Border, Layout.BlockCompressed) / texH;
    // Taken from the pixels the tile really covers, so a partly filled texture is not stretched
    // over the tile.
    t.DU = tileW / texW / subX;
    t.DV = tileH / texH / subY;
    t.Width = std::max(1, Layout.Width);
    t.Height = std::max(1, Layout.Height);
    t.Scale = Layout.Scale;
    t.Mask1To1X = Layout.Mask1To1.u;
    t.Mask1To1Y = Layout.Mask1To1.v;
    t.TileIndex = TileIndex;
    t.Appearance = Layout.Appearance;
    // Without a usable height image ZPixels stays null, which is what switches the relief off for
    // the cells.
    if (Layout.ZPixels && Layout.ZWidth > 0 && Layout.ZHeight > 0) {
        t.ZPixels = Layout.ZPixels;
        t.ZWidth = Layout.ZWidth;
        t.ZHeight = Layout.ZHeight;
        t.ZX = (Layout.ZWidth - 2.0) / t.Width;
        t.ZY = (Layout.ZHeight - 2.0) / t.Height;
    }
    return t;
}

void BuildGridTile(TZRL_D3D_VertexTriangle* Triangles, TZRL_D3D_VertexTriangle_AdditionalInfos* Infos,
                   int32_t& TriangleIndex, const TZRL_GridLayout& Layout, const TZRL_GridTileContext& Tile) {
    for (int32_t cy = 0; cy < std::max(1, Layout.SubQuadsY); ++cy)
        for (int32_t cx = 0; cx < std::max(1, Layout.SubQuadsX); ++cx)
            BuildGridCellTriangles(Triangles, Infos, TriangleIndex, cx, cy, Tile);
}

int32_t BuildImageGrid(const TZRL_GridLayout& Layout, TZRL_D3D_VertexTriangle* Triangles,
                       TZRL_D3D_VertexTriangle_AdditionalInfos* Infos) {
    int32_t index = 0, tile = 0;
    // A step of at least 1 keeps the loops from running forever on a tile size of 0.
    const int32_t stepX = std::max(1, Layout.UsedSizeX), stepY = std::max(1, Layout.UsedSizeY);
    // The arrays need 2 x cells per tile x tiles entries: 600 x 300 pixels at 254 per tile make 3
    // x 2 tiles, and with 4 x 4 cells each that is 192 triangles.
    for (int32_t y = 0; y < Layout.Height; y += stepY)
        for (int32_t x = 0; x < Layout.Width; x += stepX)
            BuildGridTile(Triangles, Infos, index, Layout, GridTileContext(Layout, x, y, tile++));
    return index;
}

TZRL_D3D_TexCoord CalcQuadPipeCoords(double X, double Width, double SX) {
    // Walks the four sides of a square, each a quarter of the width. For Width 800, d is 100 and X
    // = 0, 200, 400, 600, 800 gives (-100, 100), (100, 100), (100, -100), (-100, -100) and (-100,
    // 100) again, before scaling by k; the outline closes.
    const double w = Width, d = w / 8.0, k = 2.0 * SX;
    double x = 0.0, z = 0.0;
    if (X < w / 4.0) {
        x = X - d;
        z = d;
    } else if (X < w / 2.0) {
        x = w / 4.0 - d;
        z = -(X - w / 4.0 - d);
    } else if (X < 3.0 * w / 4.0) {
        x = 3.0 * w / 4.0 - X - d;
        z = -(w / 4.0 - d);
    } else {
        x = -d;
        z = -(w - X - d);
    }
    return GridPair(x * k, z * k);
}

void BallToQuaderCoords(const TZRL_D3D_SmallVertex& Ball, TZRL_D3D_SmallVertex& Quader) {
    // Doubling puts the ball's points at distance 1 from the centre, where at least one component
    // is 0.577 or more in size. The clamp therefore brings every such point onto a face of the
    // cube.
    for (int i = 0; i < 3; ++i)
        Quader.C[i] = GridF(std::clamp(2.0 * Ball.C[i], -0.5, 0.5));
}

void BuildGridCellTriangles(TZRL_D3D_VertexTriangle* Triangles, TZRL_D3D_VertexTriangle_AdditionalInfos* Infos,
                            int32_t& TriangleIndex, int32_t CellX, int32_t CellY, const TZRL_GridTileContext& Tile) {
    const double xL = Tile.X0 + CellX * Tile.CW, xR = xL + Tile.CW;
    const double yT = Tile.Y0 + CellY * Tile.CH, yB = yT + Tile.CH;
    const TGridColumnAngles aL = GridAnglesOfU(xL / Tile.Width), aR = GridAnglesOfU(xR / Tile.Width);
    const TGridRowAngles rT = GridAnglesOfV(yT / Tile.Height), rB = GridAnglesOfV(yB / Tile.Height);
    // A top left, B top right, C bottom left, D bottom right.
    TGridPoint points[4] = {MakeGridPoint(Tile, xL, yT, CellX, CellY, aL, rT),
                            MakeGridPoint(Tile, xR, yT, CellX + 1, CellY, aR, rT),
                            MakeGridPoint(Tile, xL, yB, CellX, CellY + 1, aL, rB),
                            MakeGridPoint(Tile, xR, yB, CellX + 1, CellY + 1, aR, rB)};
    // Both triangles turn the same way round and share the diagonal B-C. The neighbour lists
    // depend on this corner order.
    static constexpr int Corners[2][3] = {{0, 1, 2}, {3, 2, 1}};

    const int32_t first = TriangleIndex;
    for (int t = 0; t < 2; ++t) {
        Triangles[first + t] = TZRL_D3D_VertexTriangle{};
        TZRL_D3D_VertexTriangle_AdditionalInfos& info = Infos[first + t];
        // Clears whatever an earlier build left in the entry, including its neighbour list.
        info = TZRL_D3D_VertexTriangle_AdditionalInfos{};
        info.TriangleIndex = first + t;
        info.Tex1Index = Tile.TileIndex;
        for (int m = 0; m < 3; ++m)
            StoreGridCorner(info.Data, info.RefData, m, points[Corners[t][m]]);
        ApplyGridStartShape(info.Data, Tile.Appearance);
    }

    if (Tile.ZPixels) {
        // Each grid point is sampled once; a failed sample ends the relief
        // of this cell.
        bool sampled[4] = {};
        for (int p = 0; p < 4; ++p) {
            if (!SampleGridRelief(Tile, points[p].X, points[p].Y, points[p].Relief))
                break;
            sampled[p] = true;
        }
        // Both triangles take the same height at a shared point, so the diagonal does not tear
        // open. Points after a failed sample keep the z of the start shape.
        for (int t = 0; t < 2; ++t)
            for (int m = 0; m < 3; ++m)
                if (sampled[Corners[t][m]])
                    Infos[first + t].Data.ReferencePos.C[m].z =
                        GridF(static_cast<double>(Infos[first + t].Data.ReferencePos.C[m].z) + points[Corners[t][m]].Relief);
    }

    for (int t = 0; t < 2; ++t)
        FinishGridTriangle(Triangles[first + t], Infos[first + t]);
    TriangleIndex += 2;
}

void BuildTriangleNeighbourLists(std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*>& YXSorted,
                                 int32_t NumTrianglesX, int32_t NumTrianglesY) {
    // Triangle indexes follow the tiles, so only this sort yields whole picture rows. It reorders
    // the caller's vector, even when the check below then leaves the lists unfilled.
    std::sort(YXSorted.begin(), YXSorted.end(),
              [](const TZRL_D3D_VertexTriangle_AdditionalInfos* A, const TZRL_D3D_VertexTriangle_AdditionalInfos* B) {
                  const float av = A->RefData.QuaderReferencePosCenter.v, bv = B->RefData.QuaderReferencePosCenter.v;
                  if (av != bv)
                      return av < bv;
                  return A->RefData.TriangleReferencePosCenter.u < B->RefData.TriangleReferencePosCenter.u;
              });
    if (NumTrianglesX < 1 || NumTrianglesY < 1 ||
        static_cast<int64_t>(NumTrianglesX) * NumTrianglesY > static_cast<int64_t>(YXSorted.size()))
        return;
    // Translates a grid position into the stored triangle index. Beyond the edge it takes the
    // nearest column or row: columns -1 and -2 both become 0.
    auto g = [&](int32_t col, int32_t row) {
        col = std::clamp(col, 0, NumTrianglesX - 1);
        row = std::clamp(row, 0, NumTrianglesY - 1);
        return YXSorted[static_cast<size_t>(col) + static_cast<size_t>(row) * NumTrianglesX]->TriangleIndex;
    };
    // Corner n owns the six slots from n * 6 on, so each list has to hold exactly six entries.
    auto set = [](TZRL_D3D_VertexTriangle_AdditionalInfos* Info, int Corner, std::initializer_list<int32_t> List) {
        int i = 0;
        for (int32_t n : List)
            Info->NeighboringTrinagleIndexes[Corner * 6 + i++] = n;
    };
    for (int32_t r = 0; r < NumTrianglesY; ++r) {
        // NumTrianglesX counts triangles, two per cell: even columns hold a cell's A, B, C
        // triangle and the odd column after it the D, C, B one.
        for (int32_t c = 0; 2 * c + 1 < NumTrianglesX; ++c) {
            const int32_t col = 2 * c;
            TZRL_D3D_VertexTriangle_AdditionalInfos* first = YXSorted[static_cast<size_t>(col) + r * NumTrianglesX];
            TZRL_D3D_VertexTriangle_AdditionalInfos* second = YXSorted[static_cast<size_t>(col) + 1 + r * NumTrianglesX];
            const int32_t self1 = first->TriangleIndex, self2 = second->TriangleIndex;
            set(first, 0, {g(col - 1, r), g(col - 2, r), g(col, r - 1), g(col + 1, r - 1), g(col - 1, r - 1), self1});
            set(first, 1,
                {g(col + 1, r), g(col + 2, r), g(col + 1, r - 1), g(col + 2, r - 1), g(col + 3, r - 1), self1});
            set(first, 2, {g(col - 1, r), g(col + 1, r), g(col, r + 1), g(col - 1, r + 1), g(col - 2, r + 1), self1});
            set(second, 0,
                {g(col + 2, r), g(col + 3, r), g(col + 1, r + 1), g(col, r + 1), g(col + 2, r + 1), self2});
            // Corners C and B of the second triangle are corners C and B of
            // the first.
            std::copy_n(first->NeighboringTrinagleIndexes + 12, 6, second->NeighboringTrinagleIndexes + 6);
            // The slots cross over because the second triangle lists C before B. Both copies need
            // the first triangle's lists to be complete.
            std::copy_n(first->NeighboringTrinagleIndexes + 6, 6, second->NeighboringTrinagleIndexes + 12);
        }
    }
}

} // namespace marlith
