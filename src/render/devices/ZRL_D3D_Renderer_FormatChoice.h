#pragma once

// Which surface formats and multisampling types the output uses. Before the
// device's swap chains are made, initialisation asks the render device what
// it supports and fixes, for every kind of surface the renderer creates, the
// list of supported formats and the one to use: a wish from the settings is
// kept when supported, otherwise the first supported candidate of a fixed
// preference list is taken.
//
// The answers come through a checker so that the choice can be exercised
// with any device (or with a plain rule in tests).

#include "platform/gl/RenderTypes.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace marlith {

struct TZRL_FormatChecker {
    // Format check of Format used as ResourceType with Usage while the
    // display shows AdapterFormat; D3D_OK when supported.
    std::function<HRESULT(D3DFORMAT AdapterFormat, uint32_t Usage, D3DRESOURCETYPE ResourceType,
                          D3DFORMAT Format)>
        CheckFormat;
    // Multisampling of Format; QualityLevels gets the number of levels.
    std::function<HRESULT(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type, uint32_t* QualityLevels)>
        CheckMultiSample;
    // The display format (the used adapter's desktop format).
    D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
};

// The first candidate the checker accepts exactly (S_OK); 0 when none, when
// the list is empty or without a checker. An adapter format of 0 means the
// checker's own.
D3DFORMAT FindFirstSupportedFormat(const TZRL_FormatChecker& Checker, const TZRL_D3DFORMAT_ARRAY& Candidates,
                                   D3DRESOURCETYPE ResourceType, uint32_t Usage,
                                   D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN);

// Fills List with the supported candidates (each once, in candidate order)
// and replaces an unsupported Wish by the list's first entry (0 when empty).
void BuildSupportedFormatList(const TZRL_FormatChecker& Checker, TZRL_D3DFORMAT_ARRAY& List, D3DFORMAT& Wish,
                              const TZRL_D3DFORMAT_ARRAY& Candidates, D3DRESOURCETYPE ResourceType,
                              uint32_t Usage);

struct TZRL_DepthStencilChoice {
    TZRL_D3DFORMAT_ARRAY Supported; // candidate order; a repeated candidate appears twice
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    uint32_t ClearFlags = 2; // depth, or depth and stencil (6)
};
// Wish 0 or D16 counts as no wish; the preference is D32, D24X8, D24S8,
// then the first supported candidate; D16 when nothing is supported.
TZRL_DepthStencilChoice ChooseDepthStencilFormat(const TZRL_FormatChecker& Checker, D3DFORMAT Wish);

struct TZRL_D3DMultiSamplingType {
    D3DMULTISAMPLE_TYPE MultiSamplingType = D3DMULTISAMPLE_NONE;
    uint32_t QualityLevels = 0; // the highest usable quality index
    friend bool operator==(const TZRL_D3DMultiSamplingType&, const TZRL_D3DMultiSamplingType&) = default;
};

struct TZRL_MultiSamplingChoice {
    std::vector<TZRL_D3DMultiSamplingType> Supported; // starts with (none, 0)
    D3DMULTISAMPLE_TYPE Type = D3DMULTISAMPLE_NONE;
    uint32_t Quality = 0;
    uint32_t MaxQuality = 0;
    D3DMULTISAMPLE_TYPE ReallyUsedType = D3DMULTISAMPLE_NONE;
    uint32_t ReallyUsedQuality = 0;
};
// Types 1 to 16 that both the back-buffer and the depth format support.
TZRL_MultiSamplingChoice ChooseMultiSampling(const TZRL_FormatChecker& Checker, D3DFORMAT BackBufferFormat,
                                             D3DFORMAT DepthFormat, D3DMULTISAMPLE_TYPE WishType,
                                             uint32_t WishQuality, bool ForceNoMultisampling);

// The wishes of the settings (0: no wish).
struct TZRL_TextureFormatWishes {
    D3DFORMAT RenderTargets = D3DFMT_A8R8G8B8;
    D3DFORMAT DepthTextures = 0;
    D3DFORMAT RGB = 0;
    D3DFORMAT ARGB = 0;
    D3DFORMAT RGB_Compressed = 0;
    D3DFORMAT ARGB_Compressed = 0;
    D3DFORMAT BumpMapping = 0;
    D3DFORMAT BumpMappingLuminance = 0;
    D3DFORMAT Video = 0;
    D3DFORMAT SurfaceVideo = 0;
    D3DFORMAT Shader1D = 0;
};

// Supported lists and the formats in use for every kind of texture.
struct TZRL_TextureFormatChoice {
    TZRL_TextureFormatWishes Wishes; // as adjusted to the supported lists
    TZRL_D3DFORMAT_ARRAY RenderTargets, DepthTextures, RGB, ARGB, RGB_Compressed, ARGB_Compressed,
        BumpMapping, BumpMappingLuminance, Video, SurfaceVideo, Shader1D;
    D3DFORMAT DrawBackbufferTextureBufferFormat = D3DFMT_UNKNOWN;
    // The formats of ordinary textures, and those of the choice before.
    D3DFORMAT TextureFormat_RGB = 0, TextureFormat_ARGB = 0, TextureFormat_RGB_Compressed = 0,
              TextureFormat_ARGB_Compressed = 0, TextureFormat_BumpMapping = 0,
              TextureFormat_BumpMappingLuminance = 0;
    D3DFORMAT LastlyUsed_RGB = 0, LastlyUsed_ARGB = 0, LastlyUsed_RGB_Compressed = 0,
              LastlyUsed_ARGB_Compressed = 0, LastlyUsed_BumpMapping = 0, LastlyUsed_BumpMappingLuminance = 0;
    // What video frames are converted into.
    D3DFORMAT FormatVideoConverter = 0;
    D3DRESOURCETYPE ResTypeVideoConverter = D3DRTYPE_TEXTURE;
};
// Builds every list in the fixed order; Previous gives the formats of the
// choice before (kept in the LastlyUsed fields); FullscreenFormat stands in
// for an unusable back-buffer texture format.
TZRL_TextureFormatChoice ChooseTextureFormats(const TZRL_FormatChecker& Checker,
                                              const TZRL_TextureFormatWishes& Wishes,
                                              const TZRL_TextureFormatChoice& Previous,
                                              D3DFORMAT FullscreenFormat);

// The log lines of the depth-texture formats ("DepthTexture support: ...").
QStringList DepthTextureSupportLines(bool RESZ, const TZRL_D3DFORMAT_ARRAY& DepthTextures);

} // namespace marlith
