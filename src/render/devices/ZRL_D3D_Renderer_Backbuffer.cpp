// The per-head back-buffer render-target textures (with the data, second
// layer, VR and multisample targets and the shared depth surface), and the
// freeze textures with the start and end of a screen freeze.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Backbuffer.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"

#include <algorithm>

namespace marlith {

// The steps build on each other: border, power of two, device limits, square. A viewport of
// 1920x1080 with an offset of 8 gives 1936x1096, and 2048x2048 on a device that needs powers of
// two. A negative offset adds no border, and a limit of 0 means that none is known.
void ZRL_BackbufferTextureSize(uint32_t ViewportWidth, uint32_t ViewportHeight, int32_t ViewportOffsetPixels,
                               const TZRL_DeviceCaps& Caps, uint32_t& Width, uint32_t& Height) {
    const uint32_t border = static_cast<uint32_t>(std::max(0, 2 * ViewportOffsetPixels));
    Width = ViewportWidth + border;
    Height = ViewportHeight + border;
    if (Caps.TexturePow2 && !Caps.TextureNonPow2Conditional) {
        const auto pow2 = [](uint32_t V) {
            // Starts at 16, so smaller sizes are raised to 16. The 64-bit counter matters: a
            // 32-bit one would wrap to 0 for sizes above 0x80000000 and the loop would never end.
            // The result is capped to fit back into 32 bits.
            uint64_t p = 16;
            while (p < V)
                p *= 2;
            return static_cast<uint32_t>(std::min<uint64_t>(p, 0x80000000u));
        };
        Width = pow2(Width);
        Height = pow2(Height);
    }
    if (Caps.MaxTextureWidth > 0)
        Width = std::min(Width, Caps.MaxTextureWidth);
    if (Caps.MaxTextureHeight > 0)
        Height = std::min(Height, Caps.MaxTextureHeight);
    if (Caps.TextureSquareOnly)
        Width = Height = std::max(Width, Height);
}

// A filter is picked only if both dimensions differ in the same direction or one of them is equal.
// Equal sizes give no filter, and neither does a mixed case such as 2048x1000 against 1920x1080.
D3DTEXTUREFILTERTYPE ZRL_BackbufferResolveFilter(uint32_t Width, uint32_t Height, int32_t Right, int32_t Bottom,
                                                 const TZRL_DeviceCaps& Caps) {
    // Widened to a signed type so that the comparisons with Right and Bottom stay correct even if
    // those are negative.
    const int64_t w = Width, h = Height;
    const auto pick = [](bool Linear, bool Point) {
        return Linear ? D3DTEXF_LINEAR : (Point ? D3DTEXF_POINT : D3DTEXF_NONE);
    };
    if (w <= Right && h <= Bottom && (w < Right || h < Bottom))
        return pick(Caps.StretchRectMinLinear, Caps.StretchRectMinPoint);
    if (w >= Right && h >= Bottom && (w > Right || h > Bottom))
        return pick(Caps.StretchRectMagLinear, Caps.StretchRectMagPoint);
    return D3DTEXF_NONE;
}

namespace backbuffer_detail {

// Creation failures of the rebuild end it; the caller falls back.
struct TBackbufferBuildError {
    // Names the creation step that failed. The handler in InitBackbufferRenderTargetTextures
    // reacts to the type alone and does not read it.
    QString Text;
};

// Turns a failed result into an exception, so that a failure inside the makeTarget helper leaves
// the whole rebuild at once and reaches the single fallback handler.
void Check(HRESULT Result, const QString& Text) {
    if (FAILED(CheckDXResult(Result, false, false, Text)))
        throw TBackbufferBuildError{Text};
}

} // namespace backbuffer_detail

using namespace backbuffer_detail;

// One of the three reasons is enough. An unset warp hook counts as no warp.
// InitBackbufferRenderTargetTextures compares the answer with the enabled flag to notice that the
// usage has changed.
bool TZRL_D3D_Renderer::BackbufferRenderTargetTexturesNeeded() const {
    return FBackbuffer_PostProcessing_Enabled || FUsed_MultisamplingType != D3DMULTISAMPLE_NONE ||
           (WarpEnabledForHeadHook && WarpEnabledForHeadHook(-1));
}

// A negative index releases all heads and an index past the end does nothing. The vector keeps its
// size, so entries stay addressable and can be refilled; shrinking it is up to the caller.
void TZRL_D3D_Renderer::ReleaseBackbufferRenderTargetData(int32_t Index) {
    const auto release = [this](TDrawBackbuffer_RenderTargetData& Data) {
        Data.RenderTargetTextureHandle = 0;
        Data.RenderTargetTexture.SetToNil();
        Data.RenderTargetSurface.SetToNil();
        ReleaseVertexbuffer(Data.RenderTargetVertexBuffer, 1000);
    };
    if (Index < 0) {
        for (auto& d : FBackbuffer_RenderTargetData)
            release(d);
    } else if (static_cast<size_t>(Index) < FBackbuffer_RenderTargetData.size()) {
        release(FBackbuffer_RenderTargetData[static_cast<size_t>(Index)]);
    }
}

// Safe to call repeatedly: the sizes are worked out anew each time, but targets are recreated only
// if something no longer matches. All heads share the size derived from the first viewport.
void TZRL_D3D_Renderer::InitBackbufferRenderTargetTextures(bool CheckUsage) {
    // 1.
    FTextOutInAbsolutePositions = false;
    const int32_t offset = FHeadLayout.ViewportOffsetPixels;
    const TZRL_Renderer_Viewport first =
        FHeadLayout.FViewPortDev.empty() ? TZRL_Renderer_Viewport{} : FHeadLayout.FViewPortDev[0];
    const auto device = RenderDevice();
    // 2. Direct3D 11: only the rectangle.
    if (FRenderAPI_IsD3D11) {
        // The rectangle is the viewport plus the border on both sides, 1920 + 2 * 8 = 1936, with
        // no rounding or device limits applied.
        FBackbuffer_RenderTargetTexture_Rect =
            gl::TRect{0, 0, static_cast<int32_t>(first.Viewport9.Width) + 2 * offset,
                      static_cast<int32_t>(first.Viewport9.Height) + 2 * offset};
        return;
    }
    if (!device)
        return;
    // 3.
    const TZRL_DeviceCaps caps = FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
    uint32_t w = 0, h = 0;
    ZRL_BackbufferTextureSize(first.Viewport9.Width, first.Viewport9.Height, offset, caps, w, h);
    // Set before the early returns below, because PrepareFreezeScreenTextures takes its size from
    // this rectangle even when the render-target textures are disabled.
    FBackbuffer_RenderTargetTexture_Rect = gl::TRect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption = ZRL_BackbufferResolveFilter(
        w, h, FHeadLayout.FBackBufferViewportRect.Right, FHeadLayout.FBackBufferViewportRect.Bottom, caps);
    // A changed need cannot be met by recreating textures here, so a full reinitialization is
    // requested and nothing is built in this call. With CheckUsage false the enabled flag is taken
    // as it stands.
    if (CheckUsage && BackbufferRenderTargetTexturesNeeded() != FBackbuffer_RenderTargetTexture_Enabled) {
        ForceReInitialize(QStringLiteral("Backbuffertexture usage changed"));
        return;
    }
    const bool multisampling = FUsed_MultisamplingType != D3DMULTISAMPLE_NONE;
    const bool multihead = ActuallyUsingMultiheadMode();
    const size_t heads = multihead ? static_cast<size_t>(std::max(FHeadLayout.Used_Viewports, 1)) : 1u;
    // Without textures the description still carries the size, for code that reads it. The other
    // fields go back to their defaults, and targets that already exist are not released here.
    if (!FBackbuffer_RenderTargetTexture_Enabled) {
        FBackbuffer_RenderTargetTexture_Desc = D3DSURFACE_DESC{};
        FBackbuffer_RenderTargetTexture_Desc.Width = w;
        FBackbuffer_RenderTargetTexture_Desc.Height = h;
        return;
    }
    // This is a reference to the member that is overwritten during the rebuild, so it must not be
    // read for the old values after that point.
    const D3DSURFACE_DESC& old = FBackbuffer_RenderTargetTexture_Desc;
    // Apart from size and format, a missing data texture, a different head count, a depth buffer
    // of another size or a missing multisample surface each force a rebuild. All targets are then
    // recreated together, which keeps their sizes equal.
    const bool rebuild = old.Width != w || old.Height != h || old.Format != FUsed_DrawBackbufferTextureBufferFormat ||
                         FZStencilBuffer_Width != w || FZStencilBuffer_Height != h ||
                         FBackbuffer_RenderTargetTextureData.RenderTargetTexture.Texture9.IsNil() ||
                         FBackbuffer_RenderTargetData.size() != heads ||
                         (multisampling && FBackbuffer_RenderTargetMultiSampleSurface.IsNil());
    if (!rebuild)
        return;
    // 4.
    try {
        const D3DFORMAT fullscreenFormat =
            FUsed_FullscreenMode_Format != D3DFMT_UNKNOWN ? FUsed_FullscreenMode_Format.load() : D3DFMT_A8R8G8B8;
        D3DSURFACE_DESC desc;
        desc.Width = w;
        desc.Height = h;
        desc.Format = FUsed_DrawBackbufferTextureBufferFormat != D3DFMT_UNKNOWN
                          ? FUsed_DrawBackbufferTextureBufferFormat.load()
                          : D3DFMT_A8R8G8B8;
        desc.Type = D3DRTYPE_TEXTURE;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        desc.Pool = D3DPOOL_DEFAULT;
        FBackbuffer_RenderTargetTexture_Desc = desc;
        const auto makeTarget = [&](gl::TTextureHandle& Texture, TZRL_Renderer_Surface& Surface, D3DFORMAT Format,
                                    const QString& Name) {
            D3DSURFACE_DESC d = desc;
            d.Format = Format;
            Check(CreateNewTexture(Texture, d, 1, false), QStringLiteral("CreateTexture(") + Name + QStringLiteral(")"));
            // Texture and surface hold the same handle but are let go separately, so the surface
            // gets a reference of its own. Without it, releasing one would pull the texture away
            // from the other.
            device->AddRefTexture(Texture);
            Surface.Surface9 = gl::TSurfaceRef{Texture, 0, 0};
            // The content of a new render target is undefined, so it is cleared before anything
            // can sample it.
            ClearRenderTarget(Surface, 0, nullptr, 1.0f, true);
        };
        // VR.
        FBackbuffer_RenderTargetTextureSurfaceVR.SetToNil();
        // The surface has been dropped already, and the texture goes next. This happens even if VR
        // is now off, so no target of the old size stays behind.
        if (!FBackbuffer_RenderTargetTextureVR.IsNil())
            ReleaseTexture(FBackbuffer_RenderTargetTextureVR, 1000);
        FBackbuffer_RenderTargetTextureVR = {};
        TZRL_RenderedPresetValues preset;
        // The target is made only for multihead output and only when a preset snapshot could be
        // taken; a missing view or failed snapshot counts as VR off.
        if (multihead && RenderedPresetView && RenderedPresetView->Snapshot(preset) && preset.FVR_Enabled)
            makeTarget(FBackbuffer_RenderTargetTextureVR, FBackbuffer_RenderTargetTextureSurfaceVR, fullscreenFormat,
                       QStringLiteral("FBackbuffer_RenderTargetTextureVR"));
        // Second layer.
        FBackbuffer_RenderTargetTextureSurfaceLayer2.SetToNil();
        if (!FBackbuffer_RenderTargetTextureLayer2.IsNil())
            ReleaseTexture(FBackbuffer_RenderTargetTextureLayer2, 1000);
        FBackbuffer_RenderTargetTextureLayer2 = {};
        // This layer always has an 8-bit alpha channel, whereas the other targets follow the
        // buffer or fullscreen format.
        makeTarget(FBackbuffer_RenderTargetTextureLayer2, FBackbuffer_RenderTargetTextureSurfaceLayer2,
                   D3DFMT_A8R8G8B8, QStringLiteral("FBackbuffer_RenderTargetTextureLayer2"));
        // Multisample target.
        FBackbuffer_RenderTargetMultiSampleSurface.SetToNil();
        if (multisampling) {
            // Unlike the other targets, a failure here does not throw. The surface stays nil,
            // which the rebuild test treats as a reason to try again on the next call.
            if (FAILED(CreateNewRenderTarget(w, h, fullscreenFormat, FBackbuffer_RenderTargetMultiSampleSurface, false,
                                             FReallyUsed_MultisamplingType, FReallyUsed_MultisamplingQuality)))
                FBackbuffer_RenderTargetMultiSampleSurface.SetToNil();
            ClearRenderTarget(FBackbuffer_RenderTargetMultiSampleSurface, 0, nullptr, 1.0f, true);
        }
        // Data texture.
        {
            // This record is separate from the per-head list, so ReleaseBackbufferRenderTargetData
            // does not reach it and its parts are released here by hand.
            auto& data = FBackbuffer_RenderTargetTextureData;
            data.RenderTargetTextureHandle = 0;
            data.RenderTargetTexture.SetToNil();
            data.RenderTargetSurface.SetToNil();
            ReleaseVertexbuffer(data.RenderTargetVertexBuffer, 1000);
            makeTarget(data.RenderTargetTexture.Texture9, data.RenderTargetSurface, fullscreenFormat,
                       QStringLiteral("FBackbuffer_RenderTargetTextureData.RenderTargetTexture"));
        }
        // Heads.
        for (size_t i = FBackbuffer_RenderTargetData.size(); i > heads; --i)
            ReleaseBackbufferRenderTargetData(static_cast<int32_t>(i - 1));
        // Surplus heads have been released just before, from the last one down: going from 3 to 1
        // releases 2, then 1. Shrinking first would drop their records before their vertex buffers
        // were released.
        FBackbuffer_RenderTargetData.resize(heads);
        for (size_t i = 0; i < heads; ++i) {
            // Heads that remain are released too, since a rebuild may come from a new size or
            // format and their old textures no longer fit.
            ReleaseBackbufferRenderTargetData(static_cast<int32_t>(i));
            auto& d = FBackbuffer_RenderTargetData[i];
            makeTarget(d.RenderTargetTexture.Texture9, d.RenderTargetSurface, desc.Format,
                       QStringLiteral("Backbuffer_RenderTargetTexture[") + QString::number(i) + QStringLiteral("]"));
        }
        // Depth surface.
        Used_ZStencilSurface.SetToNil(true);
        // Recorded even when no depth format is in use, because the rebuild test compares these
        // values; otherwise every call would rebuild.
        FZStencilBuffer_Width = w;
        FZStencilBuffer_Height = h;
        // One depth surface serves all heads because their targets have the same size. It takes
        // the multisample type and quality of the multisample target, as Direct3D requires the two
        // to match.
        if (FUsed_ZBufferFormat != D3DFMT_UNKNOWN)
            Check(CreateNewDepthStencilSurface(w, h, FUsed_ZBufferFormat, FReallyUsed_MultisamplingType,
                                               FReallyUsed_MultisamplingQuality, false, Used_ZStencilSurface),
                  QStringLiteral("CreateDepthStencilSurface"));
    } catch (const TBackbufferBuildError&) {
        // 5. One demanding setting less, then a new device.
        const D3DFORMAT format = FUsed_DrawBackbufferTextureBufferFormat;
        // Each failure gives up one setting, in this order: deep colour format, multisampling,
        // post-processing. With A16B16G16R16F, multisampling and an X8R8G8B8 fullscreen format,
        // the first failure switches to X8R8G8B8, the second turns multisampling off for the next
        // start, and the third disables post-processing.
        if (format == D3DFMT_A2B10G10R10 || format == D3DFMT_A2R10G10B10 || format == D3DFMT_A16B16G16R16 ||
            format == D3DFMT_A16B16G16R16F)
            FUsed_DrawBackbufferTextureBufferFormat = FUsed_FullscreenMode_Format.load();
        else if (FReallyUsed_MultisamplingType != D3DMULTISAMPLE_NONE)
            FForceNoMultisamplingNextTime = true;
        else
            SetBackbuffer_PostProcessing_Enabled(false);
        ForceReInitialize(QStringLiteral("Init backbuffer data error"));
    }
}

// With Rebuild false it only reports whether there is one texture entry per viewport. A running
// freeze blocks the rebuild, since replacing the textures would lose the frozen picture.
bool TZRL_D3D_Renderer::PrepareFreezeScreenTextures(bool Rebuild) {
    const size_t count = static_cast<size_t>(std::max(FHeadLayout.Used_Viewports, 1));
    const auto device = RenderDevice();
    if (Rebuild && !FFreezeScreenInProgress && device) {
        const uint32_t w = static_cast<uint32_t>(std::max(FBackbuffer_RenderTargetTexture_Rect.Width(), 0));
        const uint32_t h = static_cast<uint32_t>(std::max(FBackbuffer_RenderTargetTexture_Rect.Height(), 0));
        // Only count and size are compared; a changed fullscreen format alone does not recreate
        // the textures.
        if (FFreezeScreenTexture.size() != count || FFreezeScreenTextureDesc.Width != w ||
            FFreezeScreenTextureDesc.Height != h) {
            // Starts from the back-buffer description and overrides what must differ: the freeze
            // textures are never multisampled and use the fullscreen format.
            D3DSURFACE_DESC desc = FBackbuffer_RenderTargetTexture_Desc;
            desc.Format = FUsed_FullscreenMode_Format != D3DFMT_UNKNOWN ? FUsed_FullscreenMode_Format.load()
                                                                         : D3DFMT_A8R8G8B8;
            desc.Type = D3DRTYPE_TEXTURE;
            desc.Usage = D3DUSAGE_RENDERTARGET;
            desc.MultiSampleType = D3DMULTISAMPLE_NONE;
            desc.MultiSampleQuality = 0;
            desc.Width = w;
            desc.Height = h;
            FFreezeScreenTextureDesc = desc;
            for (auto& t : FFreezeScreenTexture)
                if (!t.IsNil())
                    ReleaseTexture(t, 1000);
            for (auto& s : FFreezeScreenSurface) {
                // The list stores bare surface references, so each is wrapped in a renderer
                // surface to be released through SetToNil.
                TZRL_Renderer_Surface surface;
                surface.Surface9 = s;
                surface.SetToNil();
            }
            FFreezeScreenTexture.assign(count, gl::TTextureHandle{});
            FFreezeScreenSurface.assign(count, gl::TSurfaceRef{});
            // With a width or height of 0 no texture is created, but the entries exist and the
            // method still returns true.
            for (size_t i = 0; i < count && w > 0 && h > 0; ++i) {
                // A failed creation leaves this head's entry nil and goes on with the next head.
                // The return value does not show it, so users of the textures have to check for
                // nil.
                if (FAILED(CreateNewTexture(FFreezeScreenTexture[i], desc, 1, false)) || FFreezeScreenTexture[i].IsNil())
                    continue;
                device->AddRefTexture(FFreezeScreenTexture[i]);
                FFreezeScreenSurface[i] = gl::TSurfaceRef{FFreezeScreenTexture[i], 0, 0};
                TZRL_Renderer_Surface surface;
                surface.Surface9 = FFreezeScreenSurface[i];
                ClearRenderTarget(surface, 0, nullptr, 1.0f, true);
            }
        }
    }
    return FFreezeScreenTexture.size() == count;
}

// Sets up the freeze under the rendering lock, then waits outside it for the signal that the
// freeze has been initiated. If the device is not ready or the lock cannot be had, it returns
// without starting.
void TZRL_D3D_Renderer::BeginFreezeScreen(uint32_t TimeOutMS, uint32_t FadeDurationMS,
                                          TZRL_RendererFreezeScreenMode Mode) {
    // A quick exit without the lock. The flag is tested again under the lock, because another
    // thread may start a freeze in between.
    if (FFreezeScreenInProgress)
        return;
    FEndedFreezeScreenByEndFreezeCommand = false;
    FReadyForEndFreezeScreenCommand = false;
    if (WaitFor_UpdatedAndWaiting_Event() || !D3D_DeviceIfReady() || !PrepareFreezeScreenTextures(true))
        return;
    if (!EnterCriticalSection_Rendering(1000))
        return;
    bool started = false;
    {
        // The enclosing braces end the guard before the wait below. Waiting with the lock held
        // would keep rendering from reaching the point where it can signal.
        TZRL_RenderingLockGuard lock(*this);
        if (!FFreezeScreenInProgress) {
            FFreezeScreenRequested = true;
            // Must come before the wait: a signal left from an earlier freeze would end it at
            // once.
            FFreezeScreenInitiatedEvent->ResetEvent();
            FFreezeScreenInProgress = true;
            // The caller's timeout counts only for the manual mode; other modes use 100. With a
            // frame begin of 50000 and a TimeOutMS of 5000, the end time is 55000 in manual mode
            // and 50100 otherwise.
            FFreezeScreenTimeOutMS = Mode == frmFreezeUntilManualOFF ? static_cast<int32_t>(TimeOutMS) : 100;
            FFreezeScreenFadeDurationMS = static_cast<int32_t>(FadeDurationMS);
            FFreezeScreenTimeOut_Internal =
                static_cast<uint32_t>(RenderTime_FrameBegin_MS + FFreezeScreenTimeOutMS.load());
            FFreezeScreenFactor = 1.0f;
            started = true;
        }
        // Outside the test above, so the mode is updated even if another thread has just started
        // the freeze.
        FFreezeScreenMode = Mode;
        if (ResetVideoRenderedMarksHook)
            ResetVideoRenderedMarksHook();
    }
    // Only the call that started the freeze waits. The result is not looked at, so returning does
    // not prove that the freeze has been initiated.
    if (started)
        FFreezeScreenInitiatedEvent->WaitFor(1000);
}

// Marks the running freeze for its end and does not clear FFreezeScreenInProgress itself. It
// returns true only if this call did the marking.
bool TZRL_D3D_Renderer::EndFreezeScreen(int32_t FadeDurationMS, TZRL_RendererFreezeScreenMode Mode) {
    // The lock is tried last, so that the earlier conditions can return without having anything to
    // release.
    if (Renderer_ProgramNotReady() || (IsProjectLoadingHook && IsProjectLoadingHook()) ||
        !EnterCriticalSection_Rendering(1000))
        return false;
    TZRL_RenderingLockGuard lock(*this);
    // A second end command is refused until BeginFreezeScreen has cleared the flag for a new
    // freeze.
    if (!FFreezeScreenInProgress || FEndedFreezeScreenByEndFreezeCommand)
        return false;
    FEndedFreezeScreenByEndFreezeCommand = true;
    FReadyForEndFreezeScreenCommand = false;
    FFreezeScreenFadeDurationMS = FadeDurationMS;
    FFreezeScreenMode = Mode;
    // The end time is only ever moved later: with 55000 stored, a frame begin of 60000 raises it
    // to 60000, while 52000 leaves it at 55000.
    FFreezeScreenTimeOut_Internal =
        std::max<uint32_t>(FFreezeScreenTimeOut_Internal, static_cast<uint32_t>(RenderTime_FrameBegin_MS));
    return true;
}

// Each mark brings its own leading blank, so the result can be appended to another text directly;
// with neither state on it is empty.
QString TZRL_D3D_Renderer::BlackFreezeScreenToStr() const {
    QString s;
    if (FBlendOutScreen)
        s += QStringLiteral(" BS");
    if (GetFreezeScreenActuallyIsON())
        s += QStringLiteral(" FS");
    return s;
}

} // namespace marlith
