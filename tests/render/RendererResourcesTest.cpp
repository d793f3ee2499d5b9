// The resource manager's keys and level counts, the transfer's block split,
// and the render-target binding and clears on the recording device.

#include "RenderTestSupport.h"
#include "platform/gl/FakeRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Transfer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"

#include <gtest/gtest.h>

namespace marlith {
namespace {

using test::TTestClock;

// Pins the exact key text per element type. For a texture or surface the numbers are the raw
// Direct3D values: F21 is D3DFMT_A8R8G8B8, T3 the texture resource type, P1 the managed pool. A
// true flag prints as -1, so the lockable, discardable depth surface ends in L-1 and D-1 where the
// plain texture has L0 and D0.
TEST(RendererResourceKeys, NameTheResourceByItsDescription) {
    struct Case {
        TZRL_D3D_ResoureManager_ElementType Type;
        D3DSURFACE_DESC Descr;
        int32_t MipLevels;
        bool Lockable, Discard;
        const char* Key;
    };
    const Case cases[] = {
        {etTexture, {D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 0, D3DPOOL_MANAGED, 0, 0, 256, 256}, 1, false, false,
         "T256x256[F21T3 U0 P1 MT0 MQ0 L1L0]D0]"},
        {etSurface, {D3DFMT_D24S8, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, 4, 2, 1920, 1080}, 0, true,
         true, "S1920x1080[F75T1 U2 P0 MT4 MQ2 L0L-1]D-1]"},
        {etNilInvalid, {}, 0, false, false, "invalid"},
    };
    for (const Case& c : cases) {
        // A fresh element for each row, so no field of an earlier case can leak into the next key.
        TZRL_D3D_ResoureManager_Element e(0);
        e.ElementType = c.Type;
        e.Descr = c.Descr;
        e.MipLevels = c.MipLevels;
        e.Lockable = c.Lockable;
        e.Discard = c.Discard;
        EXPECT_EQ(TZRL_D3D_ResourceManager::ElementKey(e), QString::fromUtf8(c.Key));
    }
    // Buffers take their keys from their own descriptions instead of Descr, so they are built
    // apart from the table.
    TZRL_D3D_ResoureManager_Element vb(0), ib(0);
    vb.ElementType = etVertexbuffer;
    vb.VertexBufferDesc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 4096, 0x142};
    ib.ElementType = etIndexBuffer;
    ib.IndexbufferDesc = {D3DFMT_INDEX16, D3DRTYPE_INDEXBUFFER, 0, D3DPOOL_MANAGED, 600};
    // F carries the vertex format here, not the D3DFMT value: 0x142 is 322. U512 is
    // D3DUSAGE_DYNAMIC (0x200). The trailing space belongs to the key and is compared too.
    EXPECT_EQ(TZRL_D3D_ResourceManager::ElementKey(vb), QStringLiteral("VL4096U512[F322P0 "));
    // An index buffer has no vertex format, so F holds its D3DFORMAT instead: D3DFMT_INDEX16 is
    // 101.
    EXPECT_EQ(TZRL_D3D_ResourceManager::ElementKey(ib), QStringLiteral("IL600U0[F101P1 "));
}

// A result of 0 leaves the whole chain to Direct3D and needs both the usage bit and AutoGen; with
// either one missing, 0 asked becomes 1. Other requests are capped by the smaller side: for 256x64
// that is 64, 32, 16, 8, 4, 2, 1, so 20 asked gives 7.
TEST(RendererResourceKeys, TextureLevelCounts) {
    struct Case {
        uint32_t W, H;
        int32_t Asked;
        uint32_t Usage;
        bool AutoGen;
        int32_t Levels;
    };
    const Case cases[] = {
        {256, 256, -3, 0, true, 1},                    // negative counts as 0, then 1
        {256, 256, 0, 0, true, 1},                     // no generated chain asked
        {256, 256, 0, D3DUSAGE_AUTOGENMIPMAP, true, 0}, // a full generated chain
        {256, 256, 0, D3DUSAGE_AUTOGENMIPMAP, false, 1},
        {256, 64, 20, 0, false, 7}, // capped at the smaller side's chain
        {256, 64, 3, 0, false, 3},
        {1, 1, 5, 0, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TZRL_D3D_ResourceManager::TextureLevelCount(c.W, c.H, c.Asked, c.Usage, c.AutoGen), c.Levels)
            << c.W << "x" << c.H << " asked " << c.Asked;
}

// Splits a copy into blocks of at most 1024 texels a side, row by row from the top left. Right and
// bottom edges are exclusive, so the last column is 1920 - 1024 = 896 wide and the last row 1080 -
// 1024 = 56 high. The vector comparison fixes the order of the blocks as well.
TEST(RendererTransferBlocks, FullHDImageIntoTwoKTexture) {
    const auto blocks = SurfaceTransferBlocks(gl::TRect{0, 0, 1920, 1080}, 0, 0, 2048, 2048, 1024);
    const std::vector<TZRL_TransferBlock> expected{
        {gl::TRect{0, 0, 1024, 1024}, 0, 0},
        {gl::TRect{1024, 0, 1920, 1024}, 1024, 0},
        {gl::TRect{0, 1024, 1024, 1080}, 0, 1024},
        {gl::TRect{1024, 1024, 1920, 1080}, 1024, 1024},
    };
    EXPECT_EQ(blocks, expected);
    // Nothing is written beyond the destination's edges.
    const auto clipped = SurfaceTransferBlocks(gl::TRect{0, 0, 100, 100}, 60, 0, 64, 64, 1024);
    // Must stop the test on failure, because the next line indexes the first block.
    ASSERT_EQ(clipped.size(), 1u);
    // The destination starts at x 60 in a 64 wide texture, which leaves 4 columns; the height is
    // cut from 100 to 64.
    EXPECT_EQ(clipped[0].Source, (gl::TRect{0, 0, 4, 64}));
    // Rounds down to a multiple of 4, the side of a DXT block; a value already on the boundary
    // stays as it is.
    EXPECT_EQ(DXTAlignDown(5), 4);
    EXPECT_EQ(DXTAlignDown(9), 8);
    EXPECT_EQ(DXTAlignDown(8), 8);
}

class RendererTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        // The fixture keeps its own reference to the device, so tests can read the call log the
        // renderer produces.
        Renderer->SetRenderDevice(Device);
        gl::TTextureDesc rt;
        rt.Usage = D3DUSAGE_RENDERTARGET;
        ASSERT_EQ(Device->CreateTexture(rt, ColourA), D3D_OK);
        ASSERT_EQ(Device->CreateTexture(rt, ColourB), D3D_OK);
        for (auto [format, texture] : {std::pair{D3DFMT_D24S8, &DepthD24S8}, std::pair{D3DFMT_D16, &DepthD16}}) {
            gl::TTextureDesc depth;
            depth.Format = format;
            depth.Usage = D3DUSAGE_DEPTHSTENCIL;
            ASSERT_EQ(Device->CreateTexture(depth, *texture), D3D_OK);
        }
        // Drops the creation calls from the log, so that each test counts just its own.
        Device->ClearCalls();
    }
    // Destroys the renderer while the clock it was given by address and the texture handles still
    // exist.
    void TearDown() override { Renderer.reset(); }
    TZRL_Renderer_Surface Target(gl::TTextureHandle T) {
        TZRL_Renderer_Surface s;
        s.Surface9 = gl::TSurfaceRef{T};
        return s;
    }
    TZRL_Renderer_DepthStencilSurface Depth(gl::TTextureHandle T) {
        TZRL_Renderer_DepthStencilSurface s;
        s.Surface9 = gl::TSurfaceRef{T};
        return s;
    }
    // Returns the recorded Clear calls in order. It only reads the log; the device's method of the
    // same name is the one that empties it.
    QStringList ClearCalls() {
        QStringList out;
        for (const QString& c : Device->Calls())
            if (c.startsWith(QStringLiteral("Clear(")))
                out << c;
        return out;
    }

    TTestClock Clock;
    std::shared_ptr<gl::TFakeRenderDevice> Device = std::make_shared<gl::TFakeRenderDevice>();
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    gl::TTextureHandle ColourA, ColourB, DepthD24S8, DepthD16;
};

TEST_F(RendererTargetsTest, SourceTextsGoIntoTheFrameInfoStrings) {
    auto& r = *Renderer;
    // A change of target is noted with the degree sign; texts starting with
    // "V" never join the draw order.
    EXPECT_EQ(r.SetRendertargetAndDepthStencilBuffer(Target(ColourA), nullptr, QStringLiteral("Video1")), D3D_OK);
    // The target is still ColourA, so no change is noted and the text goes to the draw order
    // alone.
    EXPECT_EQ(r.SetRendertargetAndDepthStencilBuffer(Target(ColourA), nullptr, QStringLiteral("Scene")), D3D_OK);
    EXPECT_EQ(r.SetRendertargetAndDepthStencilBuffer(Target(ColourB), nullptr, QStringLiteral("Blur")), D3D_OK);
    // Same target and an empty text: neither list may gain an entry or a separator.
    EXPECT_EQ(r.SetRendertargetAndDepthStencilBuffer(Target(ColourB), nullptr, QString()), D3D_OK);
    EXPECT_EQ(r.STR_Rendertargets_Set, QStringLiteral("Video1°, Blur°"));
    EXPECT_EQ(r.STR_DrawOrderList, QStringLiteral("Scene, Blur"));
}

// The first Clear argument is the Direct3D flag set: 1 target, 2 depth, 4 stencil. D24S8 gives 1 +
// 2 + 4 = 7, D16 has no stencil and gives 3, and without a depth surface only 1 remains.
TEST_F(RendererTargetsTest, ClearsStencilOnlyForFormatsWithStencil) {
    struct Case {
        gl::TTextureHandle* Depth;
        const char* Call;
    };
    const Case cases[] = {
        {&DepthD24S8, "Clear(0x7,0xff000000,1,0,rects=0)"},
        {&DepthD16, "Clear(0x3,0xff000000,1,0,rects=0)"},
        {nullptr, "Clear(0x1,0xff000000,1,0,rects=0)"},
    };
    for (const Case& c : cases) {
        Device->ClearCalls();
        // Kept in a local because the call below takes its address; the row without depth passes a
        // null pointer, not this empty surface.
        const auto depth = c.Depth ? Depth(*c.Depth) : TZRL_Renderer_DepthStencilSurface{};
        EXPECT_EQ(Renderer->ClearRenderTarget(Target(ColourA), 0xFF000000u, c.Depth ? &depth : nullptr, 1.0f, true),
                  D3D_OK);
        EXPECT_EQ(ClearCalls(), QStringList{QString::fromUtf8(c.Call)});
    }
    // Nothing to clear: no call at all.
    Device->ClearCalls();
    // S_FALSE counts as a success for SUCCEEDED, so the exact code is compared.
    EXPECT_EQ(Renderer->ClearRenderTarget(TZRL_Renderer_Surface{}, 0, nullptr, 1.0f, false), S_FALSE);
    EXPECT_TRUE(ClearCalls().isEmpty());
    EXPECT_EQ(Renderer->ClearViewportRect(D3DCOLORVALUE{1, 0, 0, 1}), E_FAIL);
}

TEST_F(RendererTargetsTest, ReleasesWithoutARunningManagerAreImmediateAndClearTheReference) {
    // Works on a copy: the call resets the handle it is given, and ColourA is still needed to ask
    // the device about the texture.
    gl::TTextureHandle texture = ColourA;
    // The 1000 does not postpone anything here, as the device must have lost the texture right
    // after the call.
    Renderer->FD3DResoureReleaseManagerThread->DeleteTexture(texture, 1000);
    EXPECT_TRUE(texture.IsNil());
    gl::TTextureDesc desc;
    EXPECT_NE(Device->GetTextureDesc(ColourA, desc), D3D_OK);
    gl::TTextureHandle nil;
    Renderer->FD3DResoureReleaseManagerThread->DeleteTexture(nil, 0);
    // The one release is that of the real texture; the nil handle never reached the device.
    EXPECT_EQ(Device->CallCount(QStringLiteral("ReleaseTexture")), 1);
}

} // namespace
} // namespace marlith
