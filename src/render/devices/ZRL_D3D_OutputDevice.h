#pragma once

// The output device: the swap chains of the output and what belongs to
// them. A swap chain is a back-buffer texture of the present parameters'
// size whose used rectangle is presented, stretched, to a window surface;
// windowed output has one, fullscreen output over several heads one per
// head window. Holders keep the device by counted reference; the renderer
// parks a released device until its other holders are done with it.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <memory>
#include <vector>

namespace marlith {

struct TZRL_SwapChain {
    uintptr_t Window = 0;
    gl::TWindowSurfaceHandle Surface;
    gl::TTextureHandle BackBuffer;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

class TZRL_OutputDevice {
public:
    explicit TZRL_OutputDevice(std::shared_ptr<gl::TRenderDevice> Device) : FDevice(std::move(Device)) {}
    ~TZRL_OutputDevice() { ReleaseSwapChains(); }
    TZRL_OutputDevice(const TZRL_OutputDevice&) = delete;
    TZRL_OutputDevice& operator=(const TZRL_OutputDevice&) = delete;

    const std::shared_ptr<gl::TRenderDevice>& RenderDevice() const { return FDevice; }
    // Builds one swap chain per window with the parameters' back-buffer
    // size, format and multisampling; on a failure nothing is kept.
    HRESULT CreateSwapChains(const std::vector<uintptr_t>& Windows, const D3DPRESENT_PARAMETERS& Parameters);
    // Rebuilds the back buffers for new parameters, keeping the window
    // surfaces of the same windows.
    HRESULT Reset(const std::vector<uintptr_t>& Windows, const D3DPRESENT_PARAMETERS& Parameters);
    void ReleaseSwapChains();
    // Count swap chains drawn to memory only: back buffers without a window
    // surface (nothing is presented; the output is read back).
    HRESULT CreateOffscreenSwapChains(uint32_t Count, const D3DPRESENT_PARAMETERS& Parameters);
    const std::vector<TZRL_SwapChain>& SwapChains() const { return FSwapChains; }

    uint32_t CreationFlags = 0;
    int32_t AdapterIndex = 0;
    D3DPRESENT_PARAMETERS PresentParameters;

private:
    HRESULT CreateBackBuffer(TZRL_SwapChain& Chain, const D3DPRESENT_PARAMETERS& Parameters);
    std::shared_ptr<gl::TRenderDevice> FDevice;
    std::vector<TZRL_SwapChain> FSwapChains;
};

} // namespace marlith
