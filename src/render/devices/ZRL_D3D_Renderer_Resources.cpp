// The renderer's resource wrappers over its resource manager, the
// render-target bindings with their info strings, and the clears.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

namespace marlith {

namespace zrl_wrappers {

// What this thread's context has bound through the renderer (the device
// cannot be asked). The device is named by its serial: a new device where
// the old one was has bound nothing yet.
struct TBoundTargets {
    // The initial 0 means that this thread has recorded no binding yet;
    // SetRendertargetAndDepthStencilBuffer fills it in.
    uint64_t DeviceSerial = 0;
    gl::TSurfaceRef Colour;
    gl::TSurfaceRef Depth;
};
// One record per thread: a binding made on one thread is not visible to CurrentRenderTarget or
// CurrentDepthStencilSurface on another.
thread_local TBoundTargets BoundTargets;

// Decides whether ClearRenderTarget may ask for a stencil clear. Direct3D 9 fails the whole Clear
// when stencil is requested on a surface without stencil bits, so a new format with stencil must
// be added here.
bool HasStencilFormat(D3DFORMAT Format) {
    return Format == D3DFMT_D15S1 || Format == D3DFMT_D24S8 || Format == D3DFMT_D24X4S4 ||
           Format == D3DFMT_D24FS8;
}

} // namespace zrl_wrappers

using namespace zrl_wrappers;

D3DFORMAT TZRL_D3D_Renderer::AlphaCalcMethodToD3DFormat(TAlphaCalcMethod AlphaCalcMethod,
                                                        bool UseTextureCompression) const {
    // The two bump formats have no compressed variant and ignore UseTextureCompression. Any method
    // not named here gets a format with alpha.
    switch (AlphaCalcMethod) {
    case acmBumpDuDv:
        return FFormats.TextureFormat_BumpMapping;
    case acmBumpDuDvLuminance:
        return FFormats.TextureFormat_BumpMappingLuminance;
    case acmRGBWithoutAlpha:
        return UseTextureCompression ? FFormats.TextureFormat_RGB_Compressed : FFormats.TextureFormat_RGB;
    default:
        return UseTextureCompression ? FFormats.TextureFormat_ARGB_Compressed : FFormats.TextureFormat_ARGB;
    }
}

// Asks the resource manager, which may hand out an existing surface instead of making one.
// NewSurface is not emptied first, so on E_FAIL it still holds what the caller passed in.
HRESULT TZRL_D3D_Renderer::CreateNewRenderTarget(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                                 TZRL_Renderer_Surface& NewSurface, bool Lockable,
                                                 D3DMULTISAMPLE_TYPE Multisampletype, uint32_t MultisampleQuality) {
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    // Direct3D 9 allows render targets in the default pool only, so the pool is not left to the
    // caller.
    const D3DSURFACE_DESC d{Format,          D3DRTYPE_SURFACE,   D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                            Multisampletype, MultisampleQuality, Width,                 Height};
    return FD3DResoureReleaseManagerThread->FindOrCreateSurface(NewSurface.Surface9, d, Lockable, false);
}

HRESULT TZRL_D3D_Renderer::CreateNewOffscreenPlainSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                                          D3DPOOL Pool, TZRL_Renderer_Surface& NewSurface) {
    // Emptied before the manager is looked for, so after E_FAIL the caller holds no old surface.
    NewSurface.SetToNil();
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    const D3DSURFACE_DESC d{Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height};
    // The first flag stands where CreateNewRenderTarget passes Lockable: plain surfaces are asked
    // for as lockable.
    return FD3DResoureReleaseManagerThread->FindOrCreateSurface(NewSurface.Surface9, d, true, false);
}

// As with render targets, ppSurface is left as it was when there is no resource manager.
HRESULT TZRL_D3D_Renderer::CreateNewDepthStencilSurface(uint32_t Width, uint32_t Height, D3DFORMAT Format,
                                                        D3DMULTISAMPLE_TYPE MultiSample, uint32_t MultisampleQuality,
                                                        bool Discard, TZRL_Renderer_DepthStencilSurface& ppSurface) {
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    return FD3DResoureReleaseManagerThread->FindOrCreateDepthStencilSurface(Width, Height, Format, MultiSample,
                                                                             MultisampleQuality, Discard,
                                                                             ppSurface.Surface9);
}

// The handle is filled by the manager, which may reuse a texture; SearchReserved and the mip count
// are passed on unchanged.
HRESULT TZRL_D3D_Renderer::CreateNewTexture(gl::TTextureHandle& aTexture, const D3DSURFACE_DESC& Descr,
                                            int32_t MipLevels, bool SearchReserved) {
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    return FD3DResoureReleaseManagerThread->FindOrCreateTexture(aTexture, Descr, MipLevels, SearchReserved);
}

// Buffers come from the same manager, and ReleaseVertexbuffer is the way to give them back.
HRESULT TZRL_D3D_Renderer::CreateNewVertexBuffer(uint32_t Length, uint32_t Usage, uint32_t FVF, D3DPOOL Pool,
                                                 gl::TBufferHandle& ppVertexBuffer) {
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    return FD3DResoureReleaseManagerThread->FindOrCreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer);
}

HRESULT TZRL_D3D_Renderer::CreateNewIndexBuffer(uint32_t Length, uint32_t Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                gl::TBufferHandle& ppIndexBuffer) {
    if (!FD3DResoureReleaseManagerThread)
        return E_FAIL;
    return FD3DResoureReleaseManagerThread->FindOrCreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer);
}

// Unlocks the buffer, hands it to the manager with its delay, and empties the caller's handle.
// Because the handle is emptied, a second call with it returns at once. Copies of the handle held
// elsewhere are not emptied.
void TZRL_D3D_Renderer::ReleaseVertexbuffer(gl::TBufferHandle& ppVertexBuffer, uint32_t FreeDelay) {
    if (ppVertexBuffer.IsNil())
        return;
    const auto device = RenderDevice();
    // A buffer may be given back while it is still locked.
    if (device)
        device->UnlockBuffer(ppVertexBuffer);
    // During shutdown, or without a manager, nothing is deferred: the buffer goes back to the
    // device directly and FreeDelay has no effect.
    if (FD3DResoureReleaseManagerThread && !Renderer_ShutdownInProgress()) {
        FD3DResoureReleaseManagerThread->DeleteVertexBuffer(ppVertexBuffer, FreeDelay);
    } else if (device) {
        device->ReleaseBuffer(ppVertexBuffer);
    }
    ppVertexBuffer = {};
}

// Follows the same steps as ReleaseVertexbuffer, including the unlock first and the emptied handle
// at the end.
void TZRL_D3D_Renderer::ReleaseIndexbuffer(gl::TBufferHandle& ppIndexBuffer, uint32_t FreeDelay) {
    if (ppIndexBuffer.IsNil())
        return;
    const auto device = RenderDevice();
    if (device)
        device->UnlockBuffer(ppIndexBuffer);
    if (FD3DResoureReleaseManagerThread && !Renderer_ShutdownInProgress()) {
        FD3DResoureReleaseManagerThread->DeleteIndexBuffer(ppIndexBuffer, FreeDelay);
    } else if (device) {
        device->ReleaseBuffer(ppIndexBuffer);
    }
    ppIndexBuffer = {};
}

// Returns what the manager's UnloadAll reports, or 0 when there is no manager.
int32_t TZRL_D3D_Renderer::ReleaseAllToReleaseNOW() {
    return FD3DResoureReleaseManagerThread ? FD3DResoureReleaseManagerThread->UnloadAll() : 0;
}

// On E_NOINTERFACE lplpData is not written, so callers must test the result before they use the
// pointer.
HRESULT TZRL_D3D_Renderer::LockVertexBuffer(gl::TBufferHandle AVertexBuffer, void** lplpData, uint32_t LockFlags,
                                            uint32_t OffsetToLock_Bytes, uint32_t SizeToLock_Bytes) {
    if (AVertexBuffer.IsNil())
        return E_NOINTERFACE;
    const auto device = RenderDevice();
    if (!device)
        return E_NOINTERFACE;
    return CheckDXResult(device->LockBuffer(AVertexBuffer, OffsetToLock_Bytes, SizeToLock_Bytes, LockFlags, lplpData),
                         false, false, QStringLiteral("LockVertexBuffer"));
}

// Binds both targets and records them for this thread, which is what the Current... methods and
// the restore in ClearRenderTarget rely on. Binding past this method would leave the record out of
// step with the device.
HRESULT TZRL_D3D_Renderer::SetRendertargetAndDepthStencilBuffer(
    const TZRL_Renderer_Surface& NewRendertarget, const TZRL_Renderer_DepthStencilSurface* NewDepthStencilBuffer,
    const QString& SourceText, gl::TRenderDevice* DeviceToUse) {
    // Keeps the renderer's device alive until the call ends. A device passed in is only borrowed,
    // so its caller must keep it alive.
    std::shared_ptr<gl::TRenderDevice> own;
    gl::TRenderDevice* device = DeviceToUse;
    if (!device) {
        own = RenderDevice();
        device = own.get();
    }
    if (!device)
        return E_NOINTERFACE;
    TBoundTargets& bound = BoundTargets;
    // Bindings recorded for another device say nothing about this one, so they are dropped before
    // the comparison below.
    if (bound.DeviceSerial != device->Serial())
        bound = TBoundTargets{device->Serial(), {}, {}};
    const gl::TSurfaceRef colour = NewRendertarget.Surface9;
    // A null pointer means no depth buffer: the one bound before is replaced by nil, not kept.
    const gl::TSurfaceRef depth = NewDepthStencilBuffer ? NewDepthStencilBuffer->Surface9 : gl::TSurfaceRef{};
    // Compared before the record is overwritten; afterwards the two would be equal.
    const bool targetChanged = colour != bound.Colour;
    const HRESULT hr = device->SetRenderTargets(colour.IsNil() ? nullptr : &colour, colour.IsNil() ? 0 : 1, depth);
    // After a failure the record keeps the earlier binding, so nothing is noted as bound that the
    // device refused.
    if (SUCCEEDED(hr)) {
        bound.Colour = colour;
        bound.Depth = depth;
        if (targetChanged && !SourceText.isEmpty()) {
            std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
            AddTextToInfoString(STR_Rendertargets_Set, SourceText + QStringLiteral("°"));
        }
    }
    // Unlike the entry above, the draw order is noted on each call with a text, even when the
    // target stayed the same or the bind failed. Texts that begin with V are left out.
    if (!SourceText.isEmpty() && !SourceText.startsWith(QLatin1Char('V'))) {
        std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
        AddTextToInfoString(STR_DrawOrderList, SourceText);
    }
    return hr;
}

// Binds the targets, clears them and, on request, puts back the earlier binding and viewport.
// Returns S_FALSE when there is neither a colour nor a depth surface to clear, and E_FAIL when the
// rendering lock does not come in time.
HRESULT TZRL_D3D_Renderer::ClearRenderTarget(const TZRL_Renderer_Surface& NewRendertarget, D3DCOLOR Color,
                                             const TZRL_Renderer_DepthStencilSurface* NewDepthStencilBuffer, float Z,
                                             bool SaveAndRestore, gl::TRenderDevice* DeviceToUse) {
    const bool hasDepth = NewDepthStencilBuffer && !NewDepthStencilBuffer->IsNil();
    if (NewRendertarget.IsNil() && !hasDepth)
        return S_FALSE;
    std::shared_ptr<gl::TRenderDevice> own;
    gl::TRenderDevice* device = DeviceToUse;
    if (!device) {
        own = RenderDevice();
        device = own.get();
    }
    if (!device)
        return E_NOINTERFACE;
    // On the renderer's own device the clear waits for the frame being
    // drawn (bounded; the frame thread holds the lock already).
    bool locked = false;
    if (!DeviceToUse) {
        locked = Renderer_Rendering_Mutex->Enter(ZRLLongWaitMS);
        if (!locked) {
            RendererLog(QStringLiteral("Renderer.ClearRenderTarget(): rendering lock not obtained within ") +
                        QString::number(ZRLLongWaitMS) + QStringLiteral(" ms"));
            return E_FAIL;
        }
    }
    // Copied before the bind below overwrites this thread's record.
    const TBoundTargets saved = BoundTargets;
    const gl::TViewport savedViewport = SaveAndRestore ? device->GetViewport() : gl::TViewport{};
    // Without a colour surface the target flag must stay off, and the call becomes a pure depth
    // clear.
    uint32_t flags = NewRendertarget.IsNil() ? 0u : uint32_t(D3DCLEAR_TARGET);
    // The empty text keeps this helper bind out of the info strings.
    HRESULT hr = SetRendertargetAndDepthStencilBuffer(NewRendertarget, NewDepthStencilBuffer, QString(), device);
    if (SUCCEEDED(hr)) {
        if (hasDepth && !NewDepthStencilBuffer->Surface9.IsNil()) {
            gl::TTextureDesc desc;
            flags |= D3DCLEAR_ZBUFFER;
            // If the surface cannot be described, stencil is left alone and depth is still
            // cleared.
            if (SUCCEEDED(device->GetTextureDesc(NewDepthStencilBuffer->Surface9.Texture, desc)) &&
                HasStencilFormat(desc.Format))
                flags |= D3DCLEAR_STENCIL;
        }
        hr = device->Clear(flags, Color, Z, 0);
        if (FAILED(hr) && InfoMode)
            RendererLog(QStringLiteral("Renderer.ClearRenderTarget() failed: ") + DXErrorToStr(hr));
    }
    // Restores after a failed bind or clear as well. A record made for another device cannot be
    // bound here, so it is skipped.
    if (SaveAndRestore && saved.DeviceSerial == device->Serial()) {
        TZRL_Renderer_Surface colour;
        colour.Surface9 = saved.Colour;
        TZRL_Renderer_DepthStencilSurface depth;
        depth.Surface9 = saved.Depth;
        // The viewport comes after the targets, because binding a render target in Direct3D 9 sets
        // the viewport to the whole surface.
        if (SUCCEEDED(SetRendertargetAndDepthStencilBuffer(colour, &depth, QString(), device)))
            device->SetViewport(savedViewport);
    }
    // Left only if it was entered here; with a device passed in, locking is up to the caller.
    if (locked)
        Renderer_Rendering_Mutex->Leave();
    return hr;
}

// Returns nil when this thread has bound nothing or the device was replaced since: a target
// recorded under serial 3 no longer counts once the device has serial 4.
gl::TSurfaceRef TZRL_D3D_Renderer::CurrentRenderTarget() const {
    const auto device = RenderDevice();
    return device && BoundTargets.DeviceSerial == device->Serial() ? BoundTargets.Colour : gl::TSurfaceRef{};
}

// Follows the same serial check as CurrentRenderTarget; nil can also mean that the last bind had
// no depth buffer.
gl::TSurfaceRef TZRL_D3D_Renderer::CurrentDepthStencilSurface() const {
    const auto device = RenderDevice();
    return device && BoundTargets.DeviceSerial == device->Serial() ? BoundTargets.Depth : gl::TSurfaceRef{};
}

HRESULT TZRL_D3D_Renderer::ClearViewportRect(const D3DCOLORVALUE& ClearColor) {
    (void)ClearColor;
    return E_FAIL;
}

} // namespace marlith
