/*
 * Chooses the surface, depth, multisample and texture formats for a device by putting questions to
 * the callbacks of a TZRL_FormatChecker. The functions hold no state: wishes and candidates go in,
 * and a result structure or list comes out. The common pattern is to keep a wish the device
 * accepts and otherwise fall back along a fixed order of candidates. ChooseMultiSampling takes the
 * back-buffer and depth formats as input, so these have to be settled before it is called.
 */
#include "render/devices/ZRL_D3D_Renderer_FormatChoice.h"

#include <algorithm>

namespace marlith {

namespace {

// A missing callback counts as a refusal. The comparison with S_OK is strict: another success
// code, such as D3DOK_NOAUTOGEN, is a refusal too.
bool FormatChoiceAccepts(const TZRL_FormatChecker& Checker, D3DFORMAT AdapterFormat, uint32_t Usage,
                         D3DRESOURCETYPE ResourceType, D3DFORMAT Format) {
    return Checker.CheckFormat && Checker.CheckFormat(AdapterFormat, Usage, ResourceType, Format) == S_OK;
}

bool FormatChoiceContains(const TZRL_D3DFORMAT_ARRAY& List, D3DFORMAT Format) {
    return std::find(List.begin(), List.end(), Format) != List.end();
}

} // namespace

// Returns the first accepted candidate, so the order of Candidates is the order of preference.
// Several callers pass a single format, which makes this a yes-or-no question with D3DFMT_UNKNOWN
// as the no.
D3DFORMAT FindFirstSupportedFormat(const TZRL_FormatChecker& Checker, const TZRL_D3DFORMAT_ARRAY& Candidates,
                                   D3DRESOURCETYPE ResourceType, uint32_t Usage, D3DFORMAT AdapterFormat) {
    if (!Checker.CheckFormat || Candidates.empty())
        return D3DFMT_UNKNOWN;
    // D3DFMT_UNKNOWN as AdapterFormat stands for the checker's own display format.
    const D3DFORMAT display = AdapterFormat != D3DFMT_UNKNOWN ? AdapterFormat : Checker.AdapterFormat;
    for (const D3DFORMAT c : Candidates)
        if (FormatChoiceAccepts(Checker, display, Usage, ResourceType, c))
            return c;
    return D3DFMT_UNKNOWN;
}

// Fills List with the accepted candidates in their order. Wish goes in as the preferred format and
// comes out as one from the list, or as D3DFMT_UNKNOWN when nothing was accepted. Later lists in
// ChooseTextureFormats build on these corrected wishes.
void BuildSupportedFormatList(const TZRL_FormatChecker& Checker, TZRL_D3DFORMAT_ARRAY& List, D3DFORMAT& Wish,
                              const TZRL_D3DFORMAT_ARRAY& Candidates, D3DRESOURCETYPE ResourceType,
                              uint32_t Usage) {
    List.clear();
    bool found = false;
    for (const D3DFORMAT c : Candidates) {
        bool ok;
        // The Usage passed in is ignored for this format, so in a list of depth textures it is
        // still tested as a render target.
        if (c == D3DFMT_R32F) {
            // A float target is only ever used as a render target.
            ok = FormatChoiceAccepts(Checker, Checker.AdapterFormat, D3DUSAGE_RENDERTARGET, ResourceType, c);
        } else {
            // A second attempt uses the candidate itself as the display format; one acceptance is
            // enough to enter the list.
            ok = FormatChoiceAccepts(Checker, Checker.AdapterFormat, Usage, ResourceType, c) ||
                 FormatChoiceAccepts(Checker, c, Usage, ResourceType, c);
        }
        if (!ok)
            continue;
        // Candidates may repeat, as A8R8G8B8 does among the render targets; the first position
        // counts.
        if (!FormatChoiceContains(List, c))
            List.push_back(c);
        if (c == Wish)
            found = true;
    }
    // If R16F is wished but just R32F was accepted, the wish becomes R32F.
    if (!found)
        Wish = List.empty() ? D3DFMT_UNKNOWN : List.front();
}

// Collects the depth formats the device accepts for surfaces, then settles on one and on the clear
// flags that go with it.
TZRL_DepthStencilChoice ChooseDepthStencilFormat(const TZRL_FormatChecker& Checker, D3DFORMAT Wish) {
    TZRL_DepthStencilChoice r;
    bool found = false;
    const TZRL_D3DFORMAT_ARRAY candidates{D3DFMT_D32,     D3DFMT_D24X8,         D3DFMT_D24S8, D3DFMT_D24FS8,
                                          D3DFMT_D16,     D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8, FOURCC_RESZ,
                                          FOURCC_INTZ,    FOURCC_RAWZ,          FOURCC_DF16,  FOURCC_DF24};
    for (const D3DFORMAT f : candidates) {
        if (FindFirstSupportedFormat(Checker, {f}, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL) == D3DFMT_UNKNOWN)
            continue;
        r.Supported.push_back(f);
        if (f == Wish)
            found = true;
    }
    // A wish for D16 is treated like no wish, so a device that also offers D24X8 gets D24X8. D16
    // remains the answer when nothing at all is accepted.
    if (found && Wish != D3DFMT_UNKNOWN && Wish != D3DFMT_D16) {
        r.Format = Wish;
    } else if (r.Supported.empty()) {
        r.Format = D3DFMT_D16;
    } else {
        // The ranking is D32, then D24X8, then D24S8, then whatever was accepted first. With D24S8
        // and D16 accepted, the choice starts as D24S8 and D16 does not replace it.
        D3DFORMAT choice = r.Supported.front();
        for (size_t i = 1; i < r.Supported.size(); ++i) {
            const D3DFORMAT f = r.Supported[i];
            if (f == D3DFMT_D32)
                choice = f;
            else if (f == D3DFMT_D24X8 && choice != D3DFMT_D32)
                choice = f;
            else if (f == D3DFMT_D24S8 && choice != D3DFMT_D32 && choice != D3DFMT_D24X8)
                choice = f;
        }
        r.Format = choice;
    }
    // The formats listed carry stencil bits beside the depth and get a different flag value from
    // the rest.
    switch (r.Format) {
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
        r.ClearFlags = 6;
        break;
    default:
        r.ClearFlags = 2;
    }
    return r;
}

// Lists the sample types that both formats accept and fits the wish to them. Type and Quality hold
// the wish as far as the device can meet it; the ReallyUsed pair holds what is to be applied.
TZRL_MultiSamplingChoice ChooseMultiSampling(const TZRL_FormatChecker& Checker, D3DFORMAT BackBufferFormat,
                                             D3DFORMAT DepthFormat, D3DMULTISAMPLE_TYPE WishType,
                                             uint32_t WishQuality, bool ForceNoMultisampling) {
    TZRL_MultiSamplingChoice r;
    r.Supported.push_back({D3DMULTISAMPLE_NONE, 0});
    r.Type = WishType;
    r.Quality = WishQuality;
    bool found = false;
    // Without a callback the loop does not run, which leaves no multisampling as the single
    // supported entry.
    for (D3DMULTISAMPLE_TYPE t = 1; t <= 16 && Checker.CheckMultiSample; ++t) {
        uint32_t q1 = 0, q2 = 0;
        if (FAILED(Checker.CheckMultiSample(BackBufferFormat, t, &q1)))
            continue;
        // Colour and depth surfaces used together need the same sample type, so one refusal rules
        // the type out.
        if (FAILED(Checker.CheckMultiSample(DepthFormat, t, &q2)))
            continue;
        // The callback reports a number of levels, while qualities count from 0. With 4 levels for
        // colour and 2 for depth the highest shared quality is 2 - 1 = 1, and a wished quality of
        // 3 is lowered to 1. Zero levels give quality 0 instead of wrapping around.
        const uint32_t levels = std::min(q1, q2);
        const uint32_t m = levels == 0 ? 0 : levels - 1;
        r.Supported.push_back({t, m});
        if (!found && t == WishType) {
            found = true;
            r.MaxQuality = m;
            if (m < r.Quality)
                r.Quality = m;
        }
    }
    // A wish for no multisampling also ends here, since the loop starts at type 1; its quality is
    // reset to 0.
    if (!found) {
        r.Type = D3DMULTISAMPLE_NONE;
        r.MaxQuality = 0;
        r.Quality = 0;
    }
    // Switching multisampling off leaves Type and Quality untouched, so the fitted wish is still
    // there to be read.
    if (ForceNoMultisampling) {
        r.ReallyUsedType = D3DMULTISAMPLE_NONE;
        r.ReallyUsedQuality = 0;
    } else {
        r.ReallyUsedType = r.Type;
        r.ReallyUsedQuality = r.Quality;
    }
    return r;
}

// Corrects a copy of the wishes list by list, then derives the formats to use from that copy. The
// order of the build calls matters: the compressed and bump-mapping lists take the already
// corrected RGB or ARGB wish as their last candidate, so an uncompressed format can stand in.
TZRL_TextureFormatChoice ChooseTextureFormats(const TZRL_FormatChecker& Checker,
                                              const TZRL_TextureFormatWishes& Wishes,
                                              const TZRL_TextureFormatChoice& Previous,
                                              D3DFORMAT FullscreenFormat) {
    TZRL_TextureFormatChoice r;
    r.Wishes = Wishes;
    TZRL_TextureFormatWishes& w = r.Wishes;
    constexpr uint32_t filter = D3DUSAGE_QUERY_FILTER;
    const auto build = [&](TZRL_D3DFORMAT_ARRAY& List, D3DFORMAT& Wish, const TZRL_D3DFORMAT_ARRAY& Candidates,
                           D3DRESOURCETYPE Type, uint32_t Usage) {
        BuildSupportedFormatList(Checker, List, Wish, Candidates, Type, Usage);
    };
    build(r.RenderTargets, w.RenderTargets,
          {D3DFMT_A8R8G8B8, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10,
           D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4,
           D3DFMT_G32R32F, D3DFMT_G16R16F, D3DFMT_R32F, D3DFMT_R16F, D3DFMT_A8, D3DFMT_A1},
          D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET | filter);
    // Unlike the other wishes, this one is not left unknown when its list is empty.
    if (w.RenderTargets == D3DFMT_UNKNOWN)
        w.RenderTargets = D3DFMT_A8R8G8B8;
    // Asks again without the filter query that the list above required. If even that is refused,
    // the full-screen format is used.
    r.DrawBackbufferTextureBufferFormat =
        FindFirstSupportedFormat(Checker, {w.RenderTargets}, D3DRTYPE_TEXTURE, D3DUSAGE_RENDERTARGET) != 0
            ? w.RenderTargets
            : FullscreenFormat;
    build(r.DepthTextures, w.DepthTextures,
          {FOURCC_INTZ, FOURCC_RAWZ, D3DFMT_R32F, FOURCC_DF24, FOURCC_DF16, D3DFMT_D16, D3DFMT_D32, D3DFMT_D24X8,
           D3DFMT_D24S8},
          D3DRTYPE_TEXTURE, D3DUSAGE_DEPTHSTENCIL);
    build(r.RGB, w.RGB,
          {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_R5G6B5, D3DFMT_YUY2, D3DFMT_UYVY},
          D3DRTYPE_TEXTURE, filter);
    build(r.ARGB, w.ARGB,
          {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10, D3DFMT_A4R4G4B4,
           D3DFMT_A1R5G5B5},
          D3DRTYPE_TEXTURE, filter);
    build(r.RGB_Compressed, w.RGB_Compressed, {D3DFMT_DXT1, w.RGB}, D3DRTYPE_TEXTURE, 0);
    build(r.ARGB_Compressed, w.ARGB_Compressed, {D3DFMT_DXT5, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT2, w.ARGB},
          D3DRTYPE_TEXTURE, 0);
    build(r.BumpMapping, w.BumpMapping, {D3DFMT_V16U16, D3DFMT_V8U8, w.ARGB}, D3DRTYPE_TEXTURE, 0);
    build(r.BumpMappingLuminance, w.BumpMappingLuminance, {D3DFMT_X8L8V8U8, D3DFMT_L6V5U5, w.ARGB},
          D3DRTYPE_TEXTURE, 0);
    const TZRL_D3DFORMAT_ARRAY video{D3DFMT_YUY2,     D3DFMT_UYVY,        D3DFMT_A8,          D3DFMT_P8,
                                     D3DFMT_L8,       D3DFMT_A8L8,        D3DFMT_DXT1,        D3DFMT_DXT2,
                                     D3DFMT_DXT3,     D3DFMT_DXT4,        D3DFMT_DXT5,        D3DFMT_A8R8G8B8,
                                     D3DFMT_A8B8G8R8, D3DFMT_A4R4G4B4,    D3DFMT_A1R5G5B5,    D3DFMT_R8G8B8,
                                     D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8,    D3DFMT_R5G6B5,      D3DFMT_A2B10G10R10,
                                     D3DFMT_A2R10G10B10};
    // The same candidates are tested twice, as textures and as plain surfaces, because a device
    // may accept a video format for one and not the other.
    build(r.Video, w.Video, video, D3DRTYPE_TEXTURE, 0);
    build(r.SurfaceVideo, w.SurfaceVideo, video, D3DRTYPE_SURFACE, 0);
    build(r.Shader1D, w.Shader1D, {D3DFMT_R32F, D3DFMT_R16F}, D3DRTYPE_TEXTURE, 0);

    // Carries the formats in use until now over from Previous, so the caller can compare them with
    // the new ones. The result is built separately, so Previous may be the object it is later
    // assigned to.
    r.LastlyUsed_RGB = Previous.TextureFormat_RGB;
    r.LastlyUsed_ARGB = Previous.TextureFormat_ARGB;
    r.LastlyUsed_RGB_Compressed = Previous.TextureFormat_RGB_Compressed;
    r.LastlyUsed_ARGB_Compressed = Previous.TextureFormat_ARGB_Compressed;
    r.LastlyUsed_BumpMapping = Previous.TextureFormat_BumpMapping;
    r.LastlyUsed_BumpMappingLuminance = Previous.TextureFormat_BumpMappingLuminance;

    // Stricter than the lists above: the format is tested just against the checker's display
    // format. A wish that entered its list through the second attempt there can therefore still
    // come out as D3DFMT_UNKNOWN.
    const auto asTexture = [&](D3DFORMAT f) {
        return FindFirstSupportedFormat(Checker, {f}, D3DRTYPE_TEXTURE, 0);
    };
    r.TextureFormat_RGB = asTexture(w.RGB);
    r.TextureFormat_ARGB = asTexture(w.ARGB);
    r.TextureFormat_RGB_Compressed = asTexture(w.RGB_Compressed);
    r.TextureFormat_ARGB_Compressed = asTexture(w.ARGB_Compressed);
    r.TextureFormat_BumpMapping = asTexture(w.BumpMapping);
    r.TextureFormat_BumpMappingLuminance = asTexture(w.BumpMappingLuminance);

    r.ResTypeVideoConverter = D3DRTYPE_TEXTURE;
    r.FormatVideoConverter = asTexture(w.Video);
    // A texture serves the converter just in one of the two packed YUV formats. If the video wish
    // settled on A8R8G8B8, for example, the converter switches to a surface in the surface wish,
    // or D3DFMT_UNKNOWN if that is refused.
    if (r.FormatVideoConverter != D3DFMT_YUY2 && r.FormatVideoConverter != D3DFMT_UYVY) {
        r.ResTypeVideoConverter = D3DRTYPE_SURFACE;
        r.FormatVideoConverter = FindFirstSupportedFormat(Checker, {w.SurfaceVideo}, D3DRTYPE_SURFACE, 0);
    }
    return r;
}

// RESZ comes from its own flag because it is not among the depth-texture candidates; the others
// are looked up in the list. The lines keep a fixed order whatever the order of the list, and the
// result is empty when none applies.
QStringList DepthTextureSupportLines(bool RESZ, const TZRL_D3DFORMAT_ARRAY& DepthTextures) {
    QStringList lines;
    const auto has = [&](D3DFORMAT f) { return FormatChoiceContains(DepthTextures, f); };
    if (RESZ)
        lines << QStringLiteral("DepthTexture support: FOURCC_RESZ");
    if (has(FOURCC_INTZ))
        lines << QStringLiteral("DepthTexture support: FOURCC_INTZ");
    if (has(FOURCC_RAWZ))
        lines << QStringLiteral("DepthTexture support: FOURCC_RAWZ");
    if (has(FOURCC_DF24))
        lines << QStringLiteral("DepthTexture support: FOURCC_DF24");
    if (has(FOURCC_DF16))
        lines << QStringLiteral("DepthTexture support: FOURCC_DF16");
    return lines;
}

} // namespace marlith
