/*
 * Keeps a back-buffer texture and a window surface for one extra window and lends the renderer's
 * shared device to its user for one frame at a time. Prepare takes the rendering lock, rebuilds
 * the pair when the device or the client size changed, saves the device's targets and viewport and
 * points it at the back buffer. Present puts the saved state back, shows the back buffer and gives
 * up the lock. FPrepared marks the open bracket.
 */
#include "render/devices/ZRL_ExtraWindowedSwapChain.h"

#include "render/devices/ZRL_Renderer_Types_Log.h"

namespace marlith {

TZRL_ExtraWindowedSwapChain::TZRL_ExtraWindowedSwapChain(TZRL_D3D_Renderer* Assigned_Renderer,
                                                         std::shared_ptr<TZRL_RenderWindow> AssignedRenderWindow)
    : FRenderer(Assigned_Renderer), FRenderWindow(std::move(AssignedRenderWindow)) {}

TZRL_ExtraWindowedSwapChain::~TZRL_ExtraWindowedSwapChain() {
    // A bracket still open is ended, so the rendering lock is not kept.
    if (FPrepared)
        Present();
    ReleaseChain();
}

// The handles are released on FChainDevice, the device that made them, because the renderer may
// hold another one by now. Everything is nil afterwards, so a second call does nothing more.
void TZRL_ExtraWindowedSwapChain::ReleaseChain() {
    if (FChainDevice) {
        if (!FSwapChain.IsNil())
            FChainDevice->ReleaseWindowSurface(FSwapChain);
        if (!FBackBuffer.IsNil())
            FChainDevice->ReleaseTexture(FBackBuffer);
    }
    FSwapChain = {};
    FBackBuffer = {};
    FChainDevice.reset();
    FViewPort = TZRL_Renderer_Viewport{};
}

bool TZRL_ExtraWindowedSwapChain::GetDevice(gl::TRenderDevice*& Device) const {
    const auto device = FRenderer ? FRenderer->RenderDevice() : nullptr;
    Device = device.get();
    return Device != nullptr;
}

HRESULT TZRL_ExtraWindowedSwapChain::Prepare(gl::TRenderDevice*& Device, bool Clear) {
    Device = nullptr;
    // A nested call would overwrite the captured targets with this chain's own back buffer, so it
    // is refused before the lock is touched.
    if (FPrepared)
        return E_FAIL;
    // 1.
    if (!FRenderer || !FRenderer->D3D_DeviceIfReady()) {
        ReleaseChain();
        FPrepared = false;
        return E_FAIL;
    }
    // 2. Bounded: a frame that does not end in time fails this preview pass.
    if (!FRenderer->EnterCriticalSection_Rendering(ZRLLongWaitMS))
        return E_FAIL;
    // From here each early return leaves the lock through the guard, until Dismiss hands that duty
    // to Present.
    TZRL_RenderingLockGuard lock(*FRenderer);
    FCurrentDevice.reset();
    const auto device = FRenderer->RenderDevice();
    if (!device)
        return E_FAIL;
    // 3. The chain follows the renderer's device and the window's size.
    const QSize client = FRenderWindow ? FRenderWindow->ClientSize() : QSize();
    // A window grown from 640x480 to 800x600 fails the width test (640 against 800), and the pair
    // is rebuilt below. At a client size of 0x0 the pair is released too, but none is built and
    // the call fails.
    if (!FSwapChain.IsNil() &&
        (FChainDevice != device || FViewPort.Viewport9.Width != static_cast<uint32_t>(client.width()) ||
         FViewPort.Viewport9.Height != static_cast<uint32_t>(client.height())))
        ReleaseChain();
    // 5.
    bool newChain = false;
    HRESULT result = E_FAIL;
    if (FSwapChain.IsNil() && FRenderWindow && FRenderWindow->Handle() != 0 && client.width() > 0 &&
        client.height() > 0) {
        gl::TTextureDesc desc;
        desc.Width = static_cast<uint32_t>(client.width());
        desc.Height = static_cast<uint32_t>(client.height());
        desc.Format = D3DFMT_A8R8G8B8;
        desc.Usage = D3DUSAGE_RENDERTARGET;
        result = device->CreateTexture(desc, FBackBuffer);
        if (SUCCEEDED(result))
            result = device->CreateWindowSurface(FRenderWindow->Handle(), FSwapChain);
        if (SUCCEEDED(result)) {
            FChainDevice = device;
            Renderer_Viewport_SetX(FViewPort, 0);
            Renderer_Viewport_SetY(FViewPort, 0);
            Renderer_Viewport_SetWidth(FViewPort, desc.Width);
            Renderer_Viewport_SetHeight(FViewPort, desc.Height);
            Renderer_Viewport_SetMinZ(FViewPort, 0.0f);
            Renderer_Viewport_SetMaxZ(FViewPort, 1.0f);
            newChain = true;
            ++FBuildCount;
        } else {
            // The texture may exist although the window surface failed. ReleaseChain could not
            // free it later, as FChainDevice is set only on success.
            if (!FBackBuffer.IsNil())
                device->ReleaseTexture(FBackBuffer);
            FBackBuffer = {};
            FSwapChain = {};
        }
    }
    // 8. No chain: the preparation fails (and the lock is left).
    if (FSwapChain.IsNil())
        return FAILED(result) ? result : E_FAIL;
    // 6., 7. The shared device's targets and viewport are kept and the
    // window's back buffer becomes the target.
    FCapturedRenderTarget = FRenderer->CurrentRenderTarget();
    FCapturedZStencilSurface = FRenderer->CurrentDepthStencilSurface();
    FCapturedViewport = device->GetViewport();
    const gl::TSurfaceRef back{FBackBuffer, 0, 0};
    result = device->SetRenderTargets(&back, 1, {});
    if (SUCCEEDED(result)) {
        const auto& v = FViewPort.Viewport9;
        device->SetViewport(gl::TViewport{v.X, v.Y, v.Width, v.Height, 0.0f, 1.0f});
        // A fresh texture has undefined contents, so a new chain is cleared to opaque black even
        // when the caller asked for no clearing.
        if (Clear || newChain)
            result = device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    if (FAILED(result)) {
        // 9. The shared device gets its targets back.
        device->SetRenderTargets(FCapturedRenderTarget.IsNil() ? nullptr : &FCapturedRenderTarget,
                                 FCapturedRenderTarget.IsNil() ? 0 : 1, FCapturedZStencilSurface);
        device->SetViewport(FCapturedViewport);
        return result;
    }
    FPrepared = true;
    // This share keeps the device alive up to Present, so the raw pointer given out stays valid
    // even if the renderer drops its own.
    FCurrentDevice = device;
    Device = device.get();
    // The lock stays held until Present.
    lock.Dismiss();
    return S_OK;
}

HRESULT TZRL_ExtraWindowedSwapChain::Present() {
    // 1.
    if (!FPrepared || !FRenderer || FSwapChain.IsNil())
        return E_FAIL;
    HRESULT result = E_FAIL;
    // A std::exception must not skip the lines that end the bracket, or the rendering lock would
    // stay held; it is logged and becomes E_FAIL.
    try {
        // 2.
        const auto device = FCurrentDevice;
        // The saved state goes back before the back buffer is shown, so a failure in showing it
        // cannot leave the renderer drawing into this window's texture.
        if (device) {
            device->SetRenderTargets(FCapturedRenderTarget.IsNil() ? nullptr : &FCapturedRenderTarget,
                                     FCapturedRenderTarget.IsNil() ? 0 : 1, FCapturedZStencilSurface);
            device->SetViewport(FCapturedViewport);
            // 3.
            const auto& v = FViewPort.Viewport9;
            result = device->PresentToWindow(FSwapChain, gl::TSurfaceRef{FBackBuffer, 0, 0},
                                             gl::TRect{0, 0, static_cast<int32_t>(v.Width), static_cast<int32_t>(v.Height)},
                                             v.Width, v.Height, 0);
        }
    } catch (const std::exception& E) {
        RendererLog(QStringLiteral("TZRL_ExtraWindowedSwapChain.Present exception: ") + QString::fromUtf8(E.what()));
        result = E_FAIL;
    }
    // 4. In every case the bracket ends.
    FCurrentDevice.reset();
    FPrepared = false;
    FRenderer->LeaveCriticalSection_Rendering();
    return result;
}

// FDevice is declared before FPrepareResult, so its nullptr initialiser runs before Prepare writes
// the pointer; in the other order it would wipe the device out.
TZRL_ExtraSwapChainFrame::TZRL_ExtraSwapChainFrame(TZRL_ExtraWindowedSwapChain& Chain, bool Clear)
    : FChain(Chain), FPrepareResult(Chain.Prepare(FDevice, Clear)) {}

// After an explicit Present the chain is no longer prepared, so nothing is shown twice.
TZRL_ExtraSwapChainFrame::~TZRL_ExtraSwapChainFrame() {
    if (FChain.Prepared())
        FChain.Present();
}

HRESULT TZRL_ExtraSwapChainFrame::Present() { return FChain.Present(); }

} // namespace marlith
