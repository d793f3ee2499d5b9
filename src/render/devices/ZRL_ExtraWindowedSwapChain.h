#pragma once

// TZRL_ExtraWindowedSwapChain: draws into another window (the previews of
// the warp and soft-edge editors) through a window surface on the
// renderer's shared device. Its user brackets the drawing with Prepare and
// Present; between them the renderer's rendering lock is held and the
// window's back buffer is the render target. TZRL_ExtraSwapChainFrame ends
// the bracket on every path, exceptions included. There is no exclusive
// fullscreen mode on this platform, so no device of its own is made.

#include "render/devices/ZRL_D3D_Renderer.h"

#include <memory>

namespace marlith {

class TZRL_ExtraWindowedSwapChain {
public:
    TZRL_ExtraWindowedSwapChain(TZRL_D3D_Renderer* Assigned_Renderer,
                                std::shared_ptr<TZRL_RenderWindow> AssignedRenderWindow);
    ~TZRL_ExtraWindowedSwapChain();
    TZRL_ExtraWindowedSwapChain(const TZRL_ExtraWindowedSwapChain&) = delete;
    TZRL_ExtraWindowedSwapChain& operator=(const TZRL_ExtraWindowedSwapChain&) = delete;

    // The renderer's device; false without one.
    bool GetDevice(gl::TRenderDevice*& Device) const;
    // On success (S_OK) the rendering lock is held, Device draws into the
    // window's back buffer and Present must follow.
    HRESULT Prepare(gl::TRenderDevice*& Device, bool Clear);
    // E_FAIL without a successful Prepare (the lock is then not touched);
    // otherwise shows the back buffer and ends the bracket.
    HRESULT Present();
    bool Prepared() const { return FPrepared; }
    // How often a back buffer was built (a new one after a resize).
    int32_t BuildCount() const { return FBuildCount; }

private:
    void ReleaseChain();
    TZRL_D3D_Renderer* FRenderer;
    std::shared_ptr<TZRL_RenderWindow> FRenderWindow;
    std::shared_ptr<gl::TRenderDevice> FChainDevice, FCurrentDevice;
    gl::TWindowSurfaceHandle FSwapChain;
    gl::TTextureHandle FBackBuffer;
    TZRL_Renderer_Viewport FViewPort;
    gl::TSurfaceRef FCapturedRenderTarget, FCapturedZStencilSurface;
    gl::TViewport FCapturedViewport;
    bool FPrepared = false;
    int32_t FBuildCount = 0;
};

// Prepare on construction, Present (when prepared) on destruction.
class TZRL_ExtraSwapChainFrame {
public:
    TZRL_ExtraSwapChainFrame(TZRL_ExtraWindowedSwapChain& Chain, bool Clear);
    ~TZRL_ExtraSwapChainFrame();
    TZRL_ExtraSwapChainFrame(const TZRL_ExtraSwapChainFrame&) = delete;
    TZRL_ExtraSwapChainFrame& operator=(const TZRL_ExtraSwapChainFrame&) = delete;
    HRESULT PrepareResult() const { return FPrepareResult; }
    gl::TRenderDevice* Device() const { return FDevice; }
    // Presents now; the result of Present (E_FAIL when not prepared).
    HRESULT Present();

private:
    TZRL_ExtraWindowedSwapChain& FChain;
    gl::TRenderDevice* FDevice = nullptr;
    HRESULT FPrepareResult;
};

} // namespace marlith
