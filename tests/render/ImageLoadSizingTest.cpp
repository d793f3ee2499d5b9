// The size rules of an image object's load: square texture descriptions and
// mip chains, shader render-target counts and sizes, tile borders and the
// texture grid within the device's limits.

#include "render/objects/ZRL_D3D_Image_Sizing.h"

#include <gtest/gtest.h>

using namespace marlith;

// A request that is no power of two drops to the one below it, so 1000 gives 512 and 3 gives 2.
// Zero and negative requests still give 1, so the result can serve as a texture side. A device
// maximum of 0 does not force the size to 0: 4096 then gives 64, while 32 stays 32. INT32_MAX
// checks that the search for the power of two does not overflow before the maximum applies.
TEST(ImageLoadSizing, SquareTextureSizeIsThePowerOfTwoBelowWithinTheDeviceMaximum) {
    struct Case {
        int32_t Requested, MaxWidth, Expected;
    };
    const Case cases[] = {
        {1000, 16384, 512}, {1024, 16384, 1024}, {4096, 2048, 2048}, {0, 16384, 1},
        {-5, 16384, 1},     {1, 16384, 1},       {3, 16384, 2},      {4096, 0, 64},
        {32, 0, 32},        {INT32_MAX, 16384, 16384},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SquareTextureSize(c.Requested, c.MaxWidth), c.Expected)
            << c.Requested << " on a maximum of " << c.MaxWidth;
}

TEST(ImageLoadSizing, PrepareTextureDescFillsASquareDescriptionAndReportsChanges) {
    D3DSURFACE_DESC desc;
    desc.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; // cleared by every preparation
    // The size is passed by reference and rewritten: 1000 goes in and 512 comes back, the same
    // value that fills Width and Height.
    int32_t size = 1000;
    EXPECT_TRUE(PrepareTextureDesc(desc, size, 1, 1, D3DFMT_A8R8G8B8, false, 16384));
    EXPECT_EQ(size, 512);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 512u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Type, D3DRTYPE_TEXTURE);
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);

    // The same request again changes nothing; each differing input does.
    size = 1000;
    // The size had to be set back to 1000 because the first call left 512 in it. The description
    // is the one already filled, so the return value compares the new request with its earlier
    // content.
    EXPECT_FALSE(PrepareTextureDesc(desc, size, 1, 1, D3DFMT_A8R8G8B8, false, 16384));
    struct Case {
        const char* What;
        int32_t Size, Wanted, Used;
        D3DFORMAT Format;
        bool RenderTarget;
    };
    const Case changes[] = {
        {"size", 256, 1, 1, D3DFMT_A8R8G8B8, false},
        {"mips", 512, 0, 1, D3DFMT_A8R8G8B8, false},
        {"format", 512, 1, 1, D3DFMT_X8R8G8B8, false},
        {"render target", 512, 1, 1, D3DFMT_A8R8G8B8, true},
    };
    // Each case gets a fresh description with the same 512 baseline, so exactly one input differs
    // and an earlier case cannot cause the reported change.
    for (const Case& c : changes) {
        D3DSURFACE_DESC before;
        int32_t s = 512;
        PrepareTextureDesc(before, s, 1, 1, D3DFMT_A8R8G8B8, false, 16384);
        s = c.Size;
        EXPECT_TRUE(PrepareTextureDesc(before, s, c.Wanted, c.Used, c.Format, c.RenderTarget, 16384)) << c.What;
        EXPECT_EQ(before.Usage, c.RenderTarget ? TextureUsage_RenderTarget : 0u) << c.What;
    }
}

// The chain halves the smaller side down to 1: for 256x128 that is 128, 64, 32, 16, 8, 4, 2, 1, so
// a request for 20 levels is cut to 8. Zero or a negative count returns 0 and sets the
// auto-generation bit in Usage instead.
TEST(ImageLoadSizing, MipLevelsFollowTheSmallerSide) {
    struct Case {
        uint32_t W, H;
        int32_t Mips, Expected;
        bool AutoGen;
    };
    const Case cases[] = {
        {256, 128, 0, 0, true}, {256, 128, -3, 0, true}, {256, 128, 20, 8, false},
        {256, 128, 3, 3, false}, {1, 1, 5, 1, false},    {512, 512, 20, 10, false},
    };
    for (const Case& c : cases) {
        // TextureMipLevels writes to Usage, so a new description per case keeps the bit of one
        // case out of the next.
        D3DSURFACE_DESC desc;
        desc.Width = c.W;
        desc.Height = c.H;
        EXPECT_EQ(TextureMipLevels(c.Mips, desc), c.Expected) << c.W << "x" << c.H << " mips " << c.Mips;
        EXPECT_EQ((desc.Usage & TextureUsage_AutoGenMipMap) != 0, c.AutoGen) << c.W << "x" << c.H;
    }
}

TEST(ImageLoadSizing, ShaderRendertargetsCountPassesAfterTheFirstAndKeptSlots) {
    // KeptAt is the index of the pass that keeps its target, or -1 for none. Slot 0 is a real slot
    // and counts as kept.
    auto passes = [](int32_t Count, int32_t KeptAt) {
        TZRL_ShaderTechniquePassInfos infos;
        infos.NumPasses = Count;
        infos.ShaderPassInfo.resize(static_cast<size_t>(Count));
        if (KeptAt >= 0)
            infos.ShaderPassInfo[static_cast<size_t>(KeptAt)].KeepRendertargetTexAtSlot = 0;
        return infos;
    };
    // Pass 2 is already counted among the three passes after the first, so keeping its target adds
    // nothing. Only a kept first pass raises the count, as with one pass below: 0 becomes 1.
    EXPECT_EQ(CountShaderRendertargets(true, passes(4, 2)), 3);
    EXPECT_EQ(CountShaderRendertargets(true, passes(1, -1)), 0);
    EXPECT_EQ(CountShaderRendertargets(true, passes(2, -1)), 1);
    EXPECT_EQ(CountShaderRendertargets(true, passes(1, 0)), 1);
    EXPECT_EQ(CountShaderRendertargets(true, passes(0, -1)), 0);
    EXPECT_EQ(CountShaderRendertargets(false, passes(4, 2)), 0);
}

TEST(ImageLoadSizing, ShaderTargetSizesFollowTheirSizeType) {
    TZRL_ShaderTargetSizeSources sources;
    sources.Viewport = QSize(1920, 1080);
    // The ratio differs from the viewport's 16:9 on purpose, so the cases show that the width
    // comes from height times this ratio: 1080 x 1.5 = 1620, not 1920.
    sources.AspectRatio_World = 1.5;
    sources.Image = QSize(640, 480);
    sources.Mask0 = QSize(128, 64);
    // An empty mask stands for a missing one, which makes the target fall back to its manual size
    // of 300 x 200.
    sources.Mask1 = QSize(0, 0);
    struct Case {
        const char* What;
        TZRL_RendertargettextureSizeType Type;
        bool Independent;
        QSize IndependentSize;
        QSize Expected;
    };
    const Case cases[] = {
        {"backbuffer, viewport", rttstOfBackbuffer, false, {}, {1620, 1080}},
        {"backbuffer, independent", rttstOfBackbuffer, true, {800, 600}, {900, 600}},
        {"independent without height", rttstOfBackbuffer, true, {800, 0}, {1620, 1080}},
        {"image", rttstOfImage, false, {}, {640, 480}},
        {"mask 0", rttstOfMask0, false, {}, {128, 64}},
        {"mask 1 missing keeps manual", rttstOfMask1, false, {}, {300, 200}},
        {"manual", rttstManual, false, {}, {300, 200}},
    };
    for (const Case& c : cases) {
        // The sources are shared by all cases, so both independent-size fields are set anew each
        // time. An independent height of 0 is ignored in favour of the viewport's.
        sources.UseIndependentBackbufferSize = c.Independent;
        sources.IndependentBackbuffer = c.IndependentSize;
        EXPECT_EQ(ShaderTargetSize({c.Type, 300, 200, D3DFMT_A8R8G8B8}, sources), c.Expected) << c.What;
    }
    // A zero viewport height still gives a width of at least 1.
    sources.UseIndependentBackbufferSize = false;
    sources.Viewport = QSize(0, 0);
    EXPECT_EQ(ShaderTargetSize({rttstOfBackbuffer, 0, 0, D3DFMT_A8R8G8B8}, sources), QSize(1, 0));
}

TEST(ImageLoadSizing, TileBorderIsEightForBlockCompressedPictures) {
    EXPECT_EQ(TileBorder(true, D3DFMT_A8R8G8B8), 2);
    EXPECT_EQ(TileBorder(true, D3DFMT_UNKNOWN), 2);
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
        EXPECT_EQ(TileBorder(true, f), 8);
    // With the first argument false there is no border, whatever the format.
    EXPECT_EQ(TileBorder(false, D3DFMT_DXT5), 0);
}

TEST(ImageLoadSizing, TextureGridCutsThePictureIntoTiles) {
    // Far above the largest cell count in the table (107 x 80 = 8560), so in these cases only the
    // border and the 10000-tile rule can enlarge the squares.
    constexpr int64_t NoLimit = 0xFFFFF;
    struct Case {
        const char* What;
        // Used size is square minus border, and tile counts round up: 3998 / 1022 gives 4. The
        // square doubles while nothing usable remains, while there are more than 10000 tiles, or
        // while several tiles have too many cells: at 256 with 4 x 4 cells, 16 tiles make 256
        // cells against 40, at 512 still 64, at 1024 one tile makes 16. A single tile gives up
        // cells instead, across first: 8 x 8 becomes 1 x 8 under a limit of 10.
        int32_t Square, Border, W, H, SubX, SubY;
        int64_t MaxPrimitives;
        int32_t Size, Used, NX, NY, EndSubX, EndSubY;
    };
    const Case cases[] = {
        {"4000 x 3000 less borders at 1024", 1024, 2, 3998, 2998, 1, 1, NoLimit, 1024, 1022, 4, 3, 1, 1},
        {"DXT at 512", 512, 8, 1000, 500, 1, 1, NoLimit, 512, 504, 2, 1, 1, 1},
        {"exact fit", 1024, 2, 1022, 1022, 1, 1, NoLimit, 1024, 1022, 1, 1, 1, 1},
        {"one pixel more", 1024, 2, 1023, 1022, 1, 1, NoLimit, 1024, 1022, 2, 1, 1, 1},
        {"more than 10000 tiles doubles", 16, 2, 2000, 2000, 1, 1, NoLimit, 32, 30, 67, 67, 1, 1},
        {"cells above the limit double the size", 256, 2, 1000, 1000, 4, 4, 40, 1024, 1022, 1, 1, 4, 4},
        {"one tile's cells above the limit shrink", 256, 2, 100, 100, 8, 8, 10, 256, 254, 1, 1, 1, 8},
        {"limit of one", 64, 2, 500, 300, 3, 3, 1, 512, 510, 1, 1, 1, 1},
        // Squares not above the border double like any other size.
        {"a square of 2 under 10000 tiles doubles to 8", 2, 2, 640, 480, 1, 1, NoLimit, 8, 6, 107, 80, 1, 1},
        {"a square equal to the border of a small picture doubles once", 2, 2, 10, 10, 1, 1, NoLimit, 4, 2, 5, 5,
         1, 1},
        {"a square of 1 doubles to 4", 1, 2, 10, 10, 1, 1, NoLimit, 4, 2, 5, 5, 1, 1},
        {"DXT squares of 2, 4 and 8 become 16", 4, 8, 20, 20, 1, 1, NoLimit, 16, 8, 3, 3, 1, 1},
        {"DXT at 8 becomes 16", 8, 8, 20, 20, 1, 1, NoLimit, 16, 8, 3, 3, 1, 1},
    };
    for (const Case& c : cases) {
        const TZRL_TextureGridPlan p = PlanTextureGrid(c.Square, c.Border, c.W, c.H, c.SubX, c.SubY, c.MaxPrimitives);
        ASSERT_TRUE(p.Valid) << c.What << ": " << p.Error.toStdString();
        EXPECT_EQ(p.SquareSize, c.Size) << c.What;
        EXPECT_EQ(p.UsedSize, c.Used) << c.What;
        EXPECT_EQ(p.NumTexturesX, c.NX) << c.What;
        EXPECT_EQ(p.NumTexturesY, c.NY) << c.What;
        EXPECT_EQ(p.SubQuadsX, c.EndSubX) << c.What;
        EXPECT_EQ(p.SubQuadsY, c.EndSubY) << c.What;
        // The limit counts cells over the whole grid, not triangles.
        EXPECT_LE(static_cast<int64_t>(p.TextureCount()) * p.SubQuadsX * p.SubQuadsY, c.MaxPrimitives) << c.What;
    }
    const TZRL_TextureGridPlan p = PlanTextureGrid(1024, 2, 3998, 2998, 2, 3, NoLimit);
    EXPECT_EQ(p.TextureCount(), 12);
    // Two triangles per cell are counted along X only: 4 tiles x 2 cells x 2 = 16 across and 3 x 3
    // = 9 down, so their product is the total of 144.
    EXPECT_EQ(p.TrianglesX(), 16);
    EXPECT_EQ(p.TrianglesY(), 9);
    EXPECT_EQ(p.TriangleCount(), 144);
}

TEST(ImageLoadSizing, TextureGridRefusesDevicesWithoutPrimitives) {
    // Even one tile with one cell needs one primitive, so no doubling or shrinking can meet a
    // limit of 0. The plan then carries an error text.
    const TZRL_TextureGridPlan p = PlanTextureGrid(1024, 2, 640, 480, 1, 1, 0);
    EXPECT_FALSE(p.Valid);
    EXPECT_FALSE(p.Error.isEmpty());
    EXPECT_TRUE(PlanTextureGrid(4, 0, 640, 480, 1, 1, 100000).Valid);
}
