// The generated grid of an image object: corner coordinates of the cells,
// the start shapes, the relief of a height image and the neighbour lists
// across several tiles.

#include "render/objects/ZRL_D3D_Image_Grid.h"
#include "render/objects/ZRL_D3D_Image_Sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace marlith;

namespace {

// A built grid of one picture.
struct Grid {
    TZRL_GridLayout Layout;
    std::vector<TZRL_D3D_VertexTriangle> Triangles;
    std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos> Infos;
    int32_t TrianglesX = 0, TrianglesY = 0;

    Grid(int32_t W, int32_t H, int32_t Used, int32_t SubX, int32_t SubY, TModifierImageSource Appearance = misVertexPos,
         const std::vector<uint32_t>* Z = nullptr, int32_t ZW = 0, int32_t ZH = 0) {
        Layout.Width = W;
        Layout.Height = H;
        Layout.UsedSizeX = Layout.UsedSizeY = Used;
        Layout.TextureWidth = Layout.TextureHeight = Used + 2;
        Layout.Border = 2;
        Layout.SubQuadsX = SubX;
        Layout.SubQuadsY = SubY;
        const double aspect = double(W) / H;
        Layout.Scale = GridWorldScale(aspect, aspect, W, H, false);
        Layout.Mask1To1 = MaskOneToOneFactors(aspect);
        Layout.Appearance = Appearance;
        if (Z) {
            Layout.ZPixels = Z->data();
            Layout.ZWidth = ZW;
            Layout.ZHeight = ZH;
        }
        const int32_t nx = (W - 1) / Used + 1, ny = (H - 1) / Used + 1;
        TrianglesX = nx * SubX * 2;
        TrianglesY = ny * SubY;
        Triangles.resize(size_t(TrianglesX) * TrianglesY);
        Infos.resize(Triangles.size());
        EXPECT_EQ(BuildImageGrid(Layout, Triangles.data(), Infos.data()), int32_t(Triangles.size()));
    }
    void Neighbours() {
        std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*> sorted;
        for (auto& info : Infos)
            sorted.push_back(&info);
        BuildTriangleNeighbourLists(sorted, TrianglesX, TrianglesY);
    }
    // The triangle and corner whose flat position is nearest (X, Y) pixels.
    const TZRL_D3D_VertexTriangle_AdditionalInfos* CornerAt(double X, double Y, int& Corner) const {
        const float px = float((X - Layout.Width / 2.0) * Layout.Scale.SX);
        const float py = float(-(Y - Layout.Height / 2.0) * Layout.Scale.SY);
        for (const auto& info : Infos)
            for (int m = 0; m < 3; ++m)
                if (std::abs(info.Data.ImageCoordsXYZ.C[m].x - px) < 1e-6f &&
                    std::abs(info.Data.ImageCoordsXYZ.C[m].y - py) < 1e-6f) {
                    Corner = m;
                    return &info;
                }
        return nullptr;
    }
};

} // namespace

TEST(ImageGrid, CornerCoordinatesOfACell) {
    // 200 x 100 picture, one tile of 2 x 1 cells; the cells are 100 pixels.
    Grid g(200, 100, 200, 2, 1);
    ASSERT_EQ(g.Infos.size(), 4u);
    // First triangle A, B, C of cell 0: (0,0), (100,0), (0,100); the
    // second D, C, B: (100,100), (0,100), (100,0).
    const auto& first = g.Infos[0];
    const auto& second = g.Infos[1];
    EXPECT_EQ(first.TriangleIndex, 0);
    EXPECT_EQ(second.TriangleIndex, 1);
    struct Corner {
        const TZRL_D3D_VertexTriangle_AdditionalInfos* Info;
        int M;
        float ImageX, ImageY, Tex0U, Tex0V, RefU, RefV;
    };
    // World frame 2 x 1 (aspect 2): x from -1 to 1, y from 0.5 to -0.5.
    // Texture 202 texels, border 2: origin 1/202, step 100/202.
    const Corner corners[] = {
        {&first, 0, -1.0f, 0.5f, 1.0f / 202, 1.0f / 202, -1.0f, -0.5f},
        {&first, 1, 0.0f, 0.5f, 101.0f / 202, 1.0f / 202, 0.0f, -0.5f},
        {&first, 2, -1.0f, -0.5f, 1.0f / 202, 101.0f / 202, -1.0f, 0.5f},
        {&second, 0, 0.0f, -0.5f, 101.0f / 202, 101.0f / 202, 0.0f, 0.5f},
        {&second, 1, -1.0f, -0.5f, 1.0f / 202, 101.0f / 202, -1.0f, 0.5f},
        {&second, 2, 0.0f, 0.5f, 101.0f / 202, 1.0f / 202, 0.0f, -0.5f},
    };
    for (const Corner& c : corners) {
        const auto& d = c.Info->Data;
        SCOPED_TRACE(testing::Message() << "triangle " << c.Info->TriangleIndex << " corner " << c.M);
        EXPECT_FLOAT_EQ(d.ImageCoordsXYZ.C[c.M].x, c.ImageX);
        EXPECT_FLOAT_EQ(d.ImageCoordsXYZ.C[c.M].y, c.ImageY);
        EXPECT_FLOAT_EQ(d.ImageCoordsXYZ.C[c.M].z, 0.0f);
        EXPECT_FLOAT_EQ(d.Tex0Coords.C[c.M].u, c.Tex0U);
        EXPECT_FLOAT_EQ(d.Tex0Coords.C[c.M].v, c.Tex0V);
        EXPECT_FLOAT_EQ(c.Info->RefData.RefCoords.C[c.M].u, c.RefU);
        EXPECT_FLOAT_EQ(c.Info->RefData.RefCoords.C[c.M].v, c.RefV);
        EXPECT_FLOAT_EQ(d.Tex1Coords.C[c.M].u, c.RefU + 0.5f);
        // The drawn vertex is the flat start position with level-0 texture
        // coordinates and a normal towards the viewer.
        const TZRL_D3D_Vertex& v = g.Triangles[size_t(c.Info->TriangleIndex)].V[c.M];
        EXPECT_FLOAT_EQ(v.x, c.ImageX);
        EXPECT_FLOAT_EQ(v.y, c.ImageY);
        EXPECT_FLOAT_EQ(v.tu, c.Tex0U);
        EXPECT_FLOAT_EQ(v.nz, -1.0f);
        EXPECT_FLOAT_EQ(v.nx + v.ny + v.tu1 + v.tv1 + v.tu2 + v.tv2, 0.0f);
    }
    // Both triangles of a cell share its centre; the triangle centres differ.
    EXPECT_FLOAT_EQ(first.RefData.QuaderReferencePosCenter.u, -0.5f);
    EXPECT_FLOAT_EQ(first.RefData.QuaderReferencePosCenter.v, 0.0f);
    EXPECT_FLOAT_EQ(second.RefData.QuaderReferencePosCenter.u, -0.5f);
    EXPECT_FLOAT_EQ(second.RefData.QuaderReferencePosCenter.v, 0.0f);
    EXPECT_LT(first.RefData.TriangleReferencePosCenter.u, second.RefData.TriangleReferencePosCenter.u);
}

// Where a tile's copy starts in the image source and at which texel the
// tile's first picture pixel lands: half the border in when the source has
// pixels before it, else at the source's first pixel; block-compressed
// sources start on a block.
TEST(ImageGrid, TileTexturesStartHalfTheirBorderBeforeTheirFirstPixel) {
    struct TCase {
        int32_t X, SourceOffset, Border;
        bool Blocks;
        int32_t Start, Origin;
    } const cases[] = {
        {0, 1, 2, false, 0, 1},     // the source's own border before pixel 0
        {510, 1, 2, false, 510, 1}, // the previous tile's last pixel
        {0, 0, 2, false, 0, 0},     // the border shown: nothing before it
        {510, 0, 2, false, 509, 1},
        {7, 1, 0, false, 8, 0},     // untiled: no border
        {0, 1, 8, true, 0, 1},
        {504, 1, 8, true, 500, 5},  // x - 3 rounded down to a block
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.X << ", offset " << c.SourceOffset << ", border " << c.Border);
        EXPECT_EQ(TileSourceStart(c.X, c.SourceOffset, c.Border, c.Blocks), c.Start);
        EXPECT_EQ(TileTexelOrigin(c.X, c.SourceOffset, c.Border, c.Blocks), c.Origin);
    }
    // The grid's texture coordinates start at that texel in every tile.
    Grid g(300, 100, 200, 1, 1);
    g.Layout.SourceOffset = 0;
    const TZRL_GridTileContext first = GridTileContext(g.Layout, 0, 0, 0);
    const TZRL_GridTileContext second = GridTileContext(g.Layout, 200, 0, 1);
    EXPECT_DOUBLE_EQ(first.U0, 0.0);
    EXPECT_DOUBLE_EQ(second.U0, 1.0 / 202);
    EXPECT_DOUBLE_EQ(second.DU, 100.0 / 202);
}

TEST(ImageGrid, ShapeCoordinatesAtKnownPoints) {
    // 400 x 400 picture, 4 x 4 cells of 100 pixels: grid points at u, v in
    // steps of 0.25.
    Grid g(400, 400, 400, 4, 4);
    struct Point {
        double X, Y;
        float BallX, BallY, BallZ, PipeX, PipeZ, BallXZx, BallXZz, HalfY, QuaderX, QuaderZ;
    };
    const float h = 0.5f * std::sqrt(0.5f); // half-ball radius at v = 0.5
    const Point points[] = {
        // Centre: front of the ball, facing the viewer (negative z).
        {200, 200, 0.0f, 0.0f, -0.5f, 0.0f, -0.5f, 0.0f, -0.5f, 0.5f * (std::sqrt(0.5f) - 0.5f), 0.0f, -0.5f},
        // u = 0.75: the side of the ball.
        {300, 200, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f * (std::sqrt(0.5f) - 0.5f), 0.5f, 0.0f},
        // Top edge: the pole.
        {200, 0, 0.0f, 0.5f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f},
    };
    for (const Point& p : points) {
        int m = -1;
        const auto* info = g.CornerAt(p.X, p.Y, m);
        ASSERT_NE(info, nullptr) << p.X << "," << p.Y;
        SCOPED_TRACE(testing::Message() << "point " << p.X << "," << p.Y);
        const auto& d = info->Data;
        EXPECT_NEAR(d.BallCoordsXYZ.C[m].x, p.BallX, 1e-6);
        EXPECT_NEAR(d.BallCoordsXYZ.C[m].y, p.BallY, 1e-6);
        EXPECT_NEAR(d.BallCoordsXYZ.C[m].z, p.BallZ, 1e-6);
        EXPECT_NEAR(d.PipeCoordsXZ.C[m].x, p.PipeX, 1e-6);
        EXPECT_NEAR(d.PipeCoordsXZ.C[m].y, p.PipeZ, 1e-6);
        EXPECT_NEAR(d.BallCoordsXZ.C[m].x, p.BallXZx, 1e-6);
        EXPECT_NEAR(d.BallCoordsXZ.C[m].y, p.BallXZz, 1e-6);
        EXPECT_NEAR(d.HalfBallCoordsXYZ.C[m].y, p.HalfY, 1e-6);
        EXPECT_NEAR(d.QuaderCoordsXYZ.C[m].x, p.QuaderX, 1e-6);
        EXPECT_NEAR(d.QuaderCoordsXYZ.C[m].z, p.QuaderZ, 1e-6);
    }
    int m = -1;
    const auto* centre = g.CornerAt(200, 200, m);
    EXPECT_NEAR(centre->Data.HalfBallCoordsXYZ.C[m].z, -h, 1e-6);
}

TEST(ImageGrid, SquarePipeWalksFourSides) {
    // Width 800, d = 100, scale factor 2 x SX with SX = 0.5.
    struct Case {
        double X;
        float PX, PZ;
    };
    const Case cases[] = {
        {0, -100, 100},    {199, 99, 100},   {200, 100, 100}, // X = w/4 already on the second side
        {300, 100, 0},     {400, 100, -100}, {500, 0, -100},
        {600, -100, -100}, {700, -100, 0},   {800, -100, 100},
    };
    for (const Case& c : cases) {
        const TZRL_D3D_TexCoord p = CalcQuadPipeCoords(c.X, 800, 0.5);
        EXPECT_FLOAT_EQ(p.x, c.PX) << c.X;
        EXPECT_FLOAT_EQ(p.y, c.PZ) << c.X;
    }
}

TEST(ImageGrid, WorldScaleFitsOrCoversTheFrame) {
    struct Case {
        const char* What;
        double Image, World;
        bool Touch;
        double WidthWorld, HeightWorld; // the picture's extent in the frame
    };
    const Case cases[] = {
        {"wide picture in a narrow frame fits the width", 2.0, 1.0, false, 1.0, 0.5},
        {"wide picture covering a narrow frame", 2.0, 1.0, true, 2.0, 1.0},
        {"narrow picture in a wide frame fits the height", 0.5, 2.0, false, 0.5, 1.0},
        {"narrow picture covering a wide frame", 0.5, 2.0, true, 2.0, 4.0},
        {"equal aspects", 1.5, 1.5, false, 1.5, 1.0},
        {"equal aspects with touch from outside", 1.5, 1.5, true, 1.5, 1.0},
    };
    for (const Case& c : cases) {
        const int32_t w = 300, h = int32_t(std::lround(300 / c.Image));
        const TZRL_GridWorldScale s = GridWorldScale(c.Image, c.World, w, h, c.Touch);
        EXPECT_NEAR(s.SX * w, c.WidthWorld, 1e-9) << c.What;
        EXPECT_NEAR(s.SY * h, c.HeightWorld, 1e-9) << c.What;
    }
}

TEST(ImageGrid, StartShapesPickTheirCoordinateSets) {
    struct Case {
        TModifierImageSource Shape;
        int FromX, FromY, FromZ; // 0 flat, 1 ball XZ, 2 ball XYZ, 3 rotated ball (YZX)
    };
    const Case cases[] = {
        {misVertexPos, 0, 0, 0},   {misXYZImageXYZ, 0, 0, 0}, {misXZBallXZ, 1, 0, 1},
        {misXYZBallXYZ, 2, 2, 2},  {misXYZBallYZ, 3, 3, 3},
    };
    for (const Case& c : cases) {
        Grid g(300, 200, 300, 3, 2, c.Shape);
        for (const auto& info : g.Infos)
            for (int m = 0; m < 3; ++m) {
                const auto& d = info.Data;
                const TZRL_D3D_SmallVertex& pos = d.ReferencePos.C[m];
                auto expected = [&](int From, int Axis) -> float {
                    switch (From) {
                    case 1:
                        return Axis == 0 ? d.BallCoordsXZ.C[m].x : d.BallCoordsXZ.C[m].y;
                    case 2:
                        return d.BallCoordsXYZ.C[m].C[Axis];
                    case 3:
                        return d.BallCoordsXYZ.C[m].C[(Axis + 1) % 3];
                    default:
                        return d.ImageCoordsXYZ.C[m].C[Axis];
                    }
                };
                EXPECT_EQ(pos.x, expected(c.FromX, 0)) << int(c.Shape);
                EXPECT_EQ(pos.y, expected(c.FromY, 1)) << int(c.Shape);
                EXPECT_EQ(pos.z, expected(c.FromZ, 2)) << int(c.Shape);
                EXPECT_EQ(g.Triangles[size_t(info.TriangleIndex)].V[m].x, pos.x);
            }
    }
}

TEST(ImageGrid, ReliefSamplesTheHeightImageInsideItsBorder) {
    // A 10 x 8 height image whose blue channel encodes the pixel position.
    const int32_t zw = 10, zh = 8;
    std::vector<uint32_t> z(size_t(zw * zh));
    for (int32_t y = 0; y < zh; ++y)
        for (int32_t x = 0; x < zw; ++x)
            z[size_t(y * zw + x)] = 0xFF000000u | uint32_t(y * 16 + x);
    Grid g(64, 32, 64, 2, 2, misVertexPos, &z, zw, zh);
    struct Case {
        double X, Y;
        int ZX, ZY;
    };
    // Picture corners sample (1, 1) and (W - 1, H - 1) of the height image.
    const Case cases[] = {{0, 0, 1, 1}, {64, 32, 9, 7}, {32, 16, 5, 4}, {64, 0, 9, 1}};
    for (const Case& c : cases) {
        int m = -1;
        const auto* info = g.CornerAt(c.X, c.Y, m);
        ASSERT_NE(info, nullptr);
        EXPECT_FLOAT_EQ(info->Data.ReferencePos.C[m].z, float((c.ZY * 16 + c.ZX) / 255.0)) << c.X << "," << c.Y;
        EXPECT_FLOAT_EQ(info->Data.ImageCoordsXYZ.C[m].z, 0.0f);
    }
}

TEST(ImageGrid, NeighboursOfASingleCellAreItsTwoTriangles) {
    Grid g(50, 50, 50, 1, 1);
    g.Neighbours();
    for (const auto& info : g.Infos)
        for (int32_t n : info.NeighboringTrinagleIndexes)
            EXPECT_TRUE(n == 0 || n == 1) << n;
    // Each corner lists its own triangle last.
    EXPECT_EQ(g.Infos[0].NeighboringTrinagleIndexes[5], 0);
    EXPECT_EQ(g.Infos[1].NeighboringTrinagleIndexes[5], 1);
}

TEST(ImageGrid, NeighboursAcrossTilesAreSpatialNeighbours) {
    // 3 x 2 tiles of 2 x 2 cells each: triangle indexes run tile by tile,
    // so grid order differs from index order.
    Grid g(60, 40, 20, 2, 2);
    g.Neighbours();
    // Which triangles touch each grid point (pixel position).
    std::map<std::pair<int, int>, std::set<int32_t>> touching;
    auto pixelOf = [&](const TZRL_D3D_SmallVertex& p) {
        return std::make_pair(int(std::lround(p.x / g.Layout.Scale.SX + 30)),
                              int(std::lround(-p.y / g.Layout.Scale.SY + 20)));
    };
    for (const auto& info : g.Infos)
        for (int m = 0; m < 3; ++m)
            touching[pixelOf(info.Data.ImageCoordsXYZ.C[m])].insert(info.TriangleIndex);
    int interiorCorners = 0;
    for (const auto& info : g.Infos)
        for (int m = 0; m < 3; ++m) {
            const auto point = pixelOf(info.Data.ImageCoordsXYZ.C[m]);
            if (point.first == 0 || point.first == 60 || point.second == 0 || point.second == 40)
                continue;
            ++interiorCorners;
            const std::set<int32_t> listed(info.NeighboringTrinagleIndexes + m * 6,
                                           info.NeighboringTrinagleIndexes + m * 6 + 6);
            EXPECT_EQ(listed, touching[point]) << "triangle " << info.TriangleIndex << " corner " << m;
        }
    EXPECT_GT(interiorCorners, 0);
}
