// The renderer unit's free procedures: size stepping, the window-rectangle
// rule, integer helpers, the vertex-declaration test and the defaults.

#include "RenderTestSupport.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"

#include <cfenv>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

TEST(RendererUnit, Log2CeilCountsDoublings) {
    const std::pair<int64_t, int32_t> cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3},
                                                 {8, 3}, {9, 4}, {32768, 15}, {32769, 16}, {int64_t(1) << 40, 40}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(Renderer_Log2Ceil(n), expected) << n;
    for (int64_t n = 5; n <= 8; ++n)
        EXPECT_EQ(Renderer_Log2Ceil(n), 3) << n;
}

TEST(RendererUnit, PowerOfTwoSizesFollowTheFieldTable) {
    EXPECT_EQ(Renderer_PowerOfTwoSize(0), 1);
    EXPECT_EQ(Renderer_PowerOfTwoSize(8), 256);
    EXPECT_EQ(Renderer_PowerOfTwoSize(15), 32768);
    EXPECT_EQ(Renderer_PowerOfTwoSize(16), 0);
    EXPECT_EQ(Renderer_PowerOfTwoSize(-1), 0);
    EXPECT_EQ(Renderer_NoIndex(), -1);
}

// The maximum image size of the project settings steps by one texture field
// of 256 less a border of 2 (254) without a renderer.
TEST(RendererUnit, TransferBlockSizeStepsByOneField) {
    struct Case {
        int32_t SizeIndex;
        bool Up;
        int32_t From;
        int32_t To;
    };
    const Case cases[] = {
        {8, true, 1000, 1016},
        {8, false, 1016, 762},
        {8, false, 1000, 762},
        {8, true, 1016, 1270},
        {8, false, 254, 1},        // 0 becomes 1
        {8, true, 65530, 65532},
        {8, true, 65534, 65535},   // the next field would pass the maximum
        {8, false, 70000, 65532},  // first held to the maximum
        {0, true, 10, 12},         // a field below 4 steps by 4
        {20, true, 10, 12},        // an unknown index too
        {8, true, -100, 1},
    };
    for (const Case& c : cases) {
        int32_t value = c.From;
        Renderer_AdjustTransferBlockSize(c.SizeIndex, acmImage, false, c.Up, 65535, value);
        EXPECT_EQ(value, c.To) << c.SizeIndex << (c.Up ? " up from " : " down from ") << c.From;
    }
}

// Block-compressed textures lose a border of 8 per field.
TEST(RendererUnit, TransferBlockSizeWithCompressedFormat) {
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.FFormats.TextureFormat_ARGB = D3DFMT_A8R8G8B8;
    renderer.FFormats.TextureFormat_ARGB_Compressed = D3DFMT_DXT5;
    renderer.FFormats.TextureFormat_RGB_Compressed = D3DFMT_DXT1;
    EXPECT_EQ(renderer.AlphaCalcMethodToD3DFormat(acmOne, true), D3DFMT_DXT5);
    EXPECT_EQ(renderer.AlphaCalcMethodToD3DFormat(acmOne, false), D3DFMT_A8R8G8B8);

    int32_t value = 1000;
    Renderer_AdjustTransferBlockSize(8, acmOne, true, true, 65535, value);
    EXPECT_EQ(value, 1240); // 248 x 5
    value = 1000;
    Renderer_AdjustTransferBlockSize(8, acmRGBWithoutAlpha, true, false, 65535, value);
    EXPECT_EQ(value, 992); // down to the field boundary below
    value = 1000;
    Renderer_AdjustTransferBlockSize(8, acmOne, false, true, 65535, value);
    EXPECT_EQ(value, 1016);
}

// Monitor 0 at the left is free, monitor 1 at the right is the output.
TMonitorList RendererUnitTwoMonitors() {
    return {TMonitorInfo(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)),
            TMonitorInfo(QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1080))};
}

TEST(RendererUnit, RectOnARenderedMonitorIsPulledOntoItsNeighbour) {
    const TMonitorList monitors = RendererUnitTwoMonitors();
    const auto secondRendered = [](int32_t Index) { return Index == 1; };
    struct Case {
        QRect In;
        QRect Out;
    };
    const Case cases[] = {
        // Wholly on the output: moved left until its right edge is monitor 0's.
        {QRect(2000, 100, 400, 300), QRect(1520, 100, 400, 300)},
        // Across the border: the same pull.
        {QRect(1800, 100, 400, 300), QRect(1520, 100, 400, 300)},
        // Only on the free monitor: untouched.
        {QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer_KeepRectOffMonitors(c.In, monitors, secondRendered), c.Out) << c.In.x();

    // The output on monitor 0: monitor 1 pulls the rectangle to the right.
    const auto firstRendered = [](int32_t Index) { return Index == 0; };
    EXPECT_EQ(Renderer_KeepRectOffMonitors(QRect(100, 100, 400, 300), monitors, firstRendered),
              QRect(1920, 100, 400, 300));
    // Nothing rendered: nothing moves.
    EXPECT_EQ(Renderer_KeepRectOffMonitors(QRect(2000, 100, 400, 300), monitors, [](int32_t) { return false; }),
              QRect(2000, 100, 400, 300));
    // A vertical neighbour pulls down or up.
    const TMonitorList stacked = {TMonitorInfo(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)),
                                  TMonitorInfo(QRect(0, 1080, 1920, 1080), QRect(0, 1080, 1920, 1080))};
    EXPECT_EQ(Renderer_KeepRectOffMonitors(QRect(100, 1200, 400, 300), stacked, secondRendered),
              QRect(100, 780, 400, 300));
}

// Without a renderer in real fullscreen the hook changes nothing.
TEST(RendererUnit, WindowRectHookPassesRectsWithoutFullscreenOutput) {
    QRect result;
    Renderer_KeepRectOffRenderedMonitors(QRect(2000, 100, 400, 300), result);
    EXPECT_EQ(result, QRect(2000, 100, 400, 300));
    TTestClock clock;
    TZRL_D3D_Renderer renderer(nullptr, &clock);
    renderer.FActuallyFullScreen = true; // but no device
    Renderer_KeepRectOffRenderedMonitors(QRect(5, 6, 7, 8), result);
    EXPECT_EQ(result, QRect(5, 6, 7, 8));
}

// A mesh with three texture coordinate sets and one without.
TEST(RendererUnit, FormatTableFindsTextureCoordinateSets) {
    const D3DVERTEXELEMENT9 mesh[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 40, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2},
        {0xFF, 0, 17, 0, 0, 0},
        // Behind the end marker: never looked at.
        {0, 48, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 3},
    };
    for (int32_t set = 0; set < 3; ++set)
        EXPECT_TRUE(Renderer_FormatTableContains(mesh, 64, 0, D3DDECLUSAGE_TEXCOORD, set)) << set;
    EXPECT_FALSE(Renderer_FormatTableContains(mesh, 64, 0, D3DDECLUSAGE_TEXCOORD, 3));
    EXPECT_FALSE(Renderer_FormatTableContains(mesh, 64, 1, D3DDECLUSAGE_TEXCOORD, 0)); // other method
    EXPECT_FALSE(Renderer_FormatTableContains(mesh, 3, 0, D3DDECLUSAGE_TEXCOORD, 2));  // beyond the highest index
    const D3DVERTEXELEMENT9 noTex[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}};
    EXPECT_FALSE(Renderer_FormatTableContains(noTex, 100, 0, D3DDECLUSAGE_TEXCOORD, 0)); // no marker, no overrun
}

TEST(RendererUnit, DefaultsRenderObjectsAndWarpsStartFrom) {
    EXPECT_EQ(DefaultImageValues.ImageTextureSize_Square[2], Renderer_PowerOfTwoSize(9));
    EXPECT_EQ(DefaultImageValues.SurfaceFontName, QStringLiteral("Arial"));
    EXPECT_EQ(DefaultImageValues.Appearance, misXYZImageXYZ);
    EXPECT_EQ(DefaultImageValues.ThreeDeeModelAutoCorrectTexCoords, (TZRL_PerLevel<bool>{true, false, false}));
    EXPECT_EQ(DefaultImageValues.ShaderLightShadowMap_Data.Format, D3DFMT_R32F);
    EXPECT_FLOAT_EQ(DefaultImageValues.Mesh_PostProcessingData.Mesh_PostProcessing_SingularPointThreshold, -0.01f);

    EXPECT_EQ(DefaultTexBottomRight.DestPosition, (TD3DVector{1, 1, 0}));
    EXPECT_EQ(DefaultTexTopRight.ControlVectorNext, (TD3DVector{0, 1, 0}));
    EXPECT_TRUE(DefaultTexBottomLeft.ControlVectorPrevLengthLinear);
    EXPECT_FALSE(DefaultTexBottomLeft.ControlVectorNextLengthFixed);
    EXPECT_EQ(FVF_ZRL_D3D_Vertex, 0x312u);
    EXPECT_EQ(FVF_ZRL_D3D_SoftedgeMaskVertex, FVF_ZRL_D3D_WarpVertex);
}

// A frame thread divides by zero and gets an infinity, not a trap.
TEST(RendererUnit, MaskedThreadDividesToInfinity) {
    float result = 0.0f;
    int trapped = -1;
    std::thread t([&] {
        Renderer_MaskFPUExceptions();
        trapped = fegetexcept();
        volatile float zero = 0.0f;
        result = 1.0f / zero;
    });
    t.join();
    EXPECT_EQ(trapped, 0);
    EXPECT_TRUE(std::isinf(result));

    std::array<float, 4> v{};
    Renderer_InitFloat3Int(v, 1, 2, 3, 4);
    EXPECT_EQ(v, (std::array<float, 4>{1, 2, 3, 4}));
}

} // namespace
