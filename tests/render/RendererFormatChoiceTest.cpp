// Which formats and multisampling the output chooses for what a device
// supports.

#include "render/devices/ZRL_D3D_Renderer_FormatChoice.h"

#include <gtest/gtest.h>
#include <set>

using namespace marlith;

namespace {

// A checker that supports a fixed set of (usage-independent) formats.
TZRL_FormatChecker CheckerOf(std::set<D3DFORMAT> Supported) {
    TZRL_FormatChecker c;
    c.AdapterFormat = D3DFMT_X8R8G8B8;
    // The set is captured by value because the checker is used after this function has returned.
    // Display format, usage and resource type are ignored.
    c.CheckFormat = [Supported](D3DFORMAT, uint32_t, D3DRESOURCETYPE, D3DFORMAT F) {
        return Supported.count(F) ? S_OK : D3DERR_NOTAVAILABLE;
    };
    return c;
}

} // namespace

TEST(FormatChoice, DepthStencilPreferenceAndWishes) {
    // A Wish of 0 means no wish. ClearFlags are the Direct3D clear bits: 2 for depth alone, 6 for
    // depth and stencil (2 + 4), so the expected value follows from whether the chosen format has
    // stencil bits.
    struct Row {
        const char* Name;
        std::set<D3DFORMAT> Supported;
        D3DFORMAT Wish;
        D3DFORMAT Expected;
        uint32_t ClearFlags;
    };
    const Row rows[] = {
        {"nothing supported gives D16", {}, 0, D3DFMT_D16, 2},
        {"D32 beats everything", {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, 0, D3DFMT_D32, 2},
        {"D24X8 beats D24S8", {D3DFMT_D24S8, D3DFMT_D24X8}, 0, D3DFMT_D24X8, 2},
        {"D24S8 clears stencil too", {D3DFMT_D16, D3DFMT_D24S8}, 0, D3DFMT_D24S8, 6},
        {"a D16 wish counts as none", {D3DFMT_D16, D3DFMT_D24S8}, D3DFMT_D16, D3DFMT_D24S8, 6},
        {"a supported wish is kept", {D3DFMT_D32, D3DFMT_D24FS8}, D3DFMT_D24FS8, D3DFMT_D24FS8, 6},
        {"an unsupported wish falls back", {D3DFMT_D24X8}, D3DFMT_D32, D3DFMT_D24X8, 2},
        {"otherwise the first supported", {FOURCC_INTZ, D3DFMT_D32F_LOCKABLE}, 0, D3DFMT_D32F_LOCKABLE, 2},
    };
    for (const Row& r : rows) {
        const auto choice = ChooseDepthStencilFormat(CheckerOf(r.Supported), r.Wish);
        EXPECT_EQ(choice.Format, r.Expected) << r.Name;
        EXPECT_EQ(choice.ClearFlags, r.ClearFlags) << r.Name;
    }
    // The repeated candidate appears twice in the list.
    const auto twice = ChooseDepthStencilFormat(CheckerOf({D3DFMT_D24FS8}), 0);
    // Duplicates are kept here, unlike in BuildSupportedFormatList, where a candidate offered
    // twice is listed once.
    EXPECT_EQ(twice.Supported, (TZRL_D3DFORMAT_ARRAY{D3DFMT_D24FS8, D3DFMT_D24FS8}));
}

TEST(FormatChoice, MultisamplingListAndWish) {
    TZRL_FormatChecker c;
    // 4 samples with 3 quality levels for the colour and 2 for the depth
    // format; 2 samples with 1 level; nothing else.
    c.CheckMultiSample = [](D3DFORMAT F, D3DMULTISAMPLE_TYPE T, uint32_t* Levels) {
        // Levels is a count, so the highest usable quality is one less, and the format with fewer
        // levels decides. For 4 samples that is min(3, 2) - 1 = 1, listed as {4, 1}; for 2 samples
        // it is 1 - 1 = 0, listed as {2, 0}.
        if (T == 4) {
            *Levels = F == D3DFMT_D24S8 ? 2 : 3;
            return S_OK;
        }
        if (T == 2) {
            *Levels = 1;
            return S_OK;
        }
        return D3DERR_NOTAVAILABLE;
    };
    auto r = ChooseMultiSampling(c, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 4, 5, false);
    EXPECT_EQ(r.Supported, (std::vector<TZRL_D3DMultiSamplingType>{{0, 0}, {2, 0}, {4, 1}}));
    EXPECT_EQ(r.Type, 4u);
    EXPECT_EQ(r.MaxQuality, 1u);
    EXPECT_EQ(r.Quality, 1u) << "a quality above the highest is lowered";
    EXPECT_EQ(r.ReallyUsedType, 4u);

    // With 8 samples refused, the wished quality of 2 is dropped as well, since it has no meaning
    // without multisampling.
    r = ChooseMultiSampling(c, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 8, 2, false);
    EXPECT_EQ(r.Type, 0u) << "an unsupported wish falls back to none";
    EXPECT_EQ(r.Quality, 0u);

    // The last argument leaves the chosen Type at 4 and changes only ReallyUsedType, so the wish
    // survives the run in which it is not applied.
    r = ChooseMultiSampling(c, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 4, 0, true);
    EXPECT_EQ(r.Type, 4u);
    EXPECT_EQ(r.ReallyUsedType, 0u) << "forced off for the next run only";

    TZRL_FormatChecker none;
    none.CheckMultiSample = [](D3DFORMAT, D3DMULTISAMPLE_TYPE, uint32_t*) { return D3DERR_NOTAVAILABLE; };
    // Even when the device refuses everything, the list keeps the entry for no multisampling and
    // is not empty.
    EXPECT_EQ(ChooseMultiSampling(none, 22, 80, 4, 0, false).Supported,
              (std::vector<TZRL_D3DMultiSamplingType>{{0, 0}}));
}

TEST(FormatChoice, SupportedListsFallbacksAndSecondCheck) {
    // R32F only as a render target; A2R10G10B10 only when it is the display
    // format itself.
    TZRL_FormatChecker c;
    c.AdapterFormat = D3DFMT_X8R8G8B8;
    // Both special formats fail the plain query and need another one. R32F is accepted only when
    // the usage is exactly the render target bit, so a query that also asks for filtering is
    // refused. A2R10G10B10 is accepted only when it is passed as the display format too, which the
    // adapter format X8R8G8B8 does not satisfy.
    c.CheckFormat = [](D3DFORMAT Display, uint32_t Usage, D3DRESOURCETYPE, D3DFORMAT F) {
        if (F == D3DFMT_R32F)
            return Usage == D3DUSAGE_RENDERTARGET ? S_OK : D3DERR_NOTAVAILABLE;
        if (F == D3DFMT_A2R10G10B10)
            return Display == F ? S_OK : D3DERR_NOTAVAILABLE;
        if (F == D3DFMT_A8R8G8B8 || F == D3DFMT_X8R8G8B8)
            return S_OK;
        return D3DERR_NOTAVAILABLE;
    };
    TZRL_D3DFORMAT_ARRAY list;
    D3DFORMAT wish = D3DFMT_A2R10G10B10;
    BuildSupportedFormatList(c, list, wish, {D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_R32F, D3DFMT_A8R8G8B8},
                             D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_FILTER);
    // The order of the candidates is kept, and the second A8R8G8B8 adds no entry.
    EXPECT_EQ(list, (TZRL_D3DFORMAT_ARRAY{D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_R32F}));
    EXPECT_EQ(wish, D3DFMT_A2R10G10B10);

    // The RGB wish is replaced first, so the compressed-RGB list falls back
    // to the RGB list's first supported format.
    TZRL_TextureFormatWishes wishes;
    // The checker refuses both R5G6B5 and YUY2, so these two wishes exercise the fallbacks.
    wishes.RGB = D3DFMT_R5G6B5;
    wishes.Video = D3DFMT_YUY2;
    const auto choice = ChooseTextureFormats(c, wishes, {}, D3DFMT_X8R8G8B8);
    EXPECT_EQ(choice.Wishes.RGB, D3DFMT_X8R8G8B8);
    EXPECT_EQ(choice.RGB_Compressed, (TZRL_D3DFORMAT_ARRAY{D3DFMT_X8R8G8B8}));
    EXPECT_EQ(choice.TextureFormat_RGB, D3DFMT_X8R8G8B8);
    EXPECT_EQ(choice.DrawBackbufferTextureBufferFormat, D3DFMT_A8R8G8B8);
    // No YUV texture: video frames go to a surface of the first video format.
    EXPECT_EQ(choice.ResTypeVideoConverter, D3DRTYPE_SURFACE);
    EXPECT_EQ(choice.FormatVideoConverter, D3DFMT_A8R8G8B8);
    EXPECT_EQ(choice.DepthTextures, (TZRL_D3DFORMAT_ARRAY{D3DFMT_R32F})) << "R32F counts as a render target";
    // The formats of the previous choice are kept.
    TZRL_TextureFormatChoice previous;
    previous.TextureFormat_ARGB = D3DFMT_A4R4G4B4;
    // A4R4G4B4 is not supported by this checker, so it can only have come from the previous
    // choice.
    EXPECT_EQ(ChooseTextureFormats(c, wishes, previous, 22).LastlyUsed_ARGB, D3DFMT_A4R4G4B4);
}

TEST(FormatChoice, DepthTextureLines) {
    // The lines follow the function's own order, not the caller's: DF16 is passed first but
    // reported second.
    EXPECT_EQ(DepthTextureSupportLines(false, {FOURCC_DF16, FOURCC_INTZ}),
              (QStringList{"DepthTexture support: FOURCC_INTZ", "DepthTexture support: FOURCC_DF16"}));
    // D16 is supported but is not one of the formats reported here, so it yields no line.
    EXPECT_TRUE(DepthTextureSupportLines(false, {D3DFMT_D16}).isEmpty());
}
