/*
 * Creates, resizes and frees the swap chains of an output device, each a back buffer with or
 * without a window surface. Both create functions first drop the existing chains and either build
 * the full set or leave none. Reset keeps the surfaces when the windows are unchanged, and
 * PresentParameters follows only after success.
 */
#include "render/devices/ZRL_D3D_OutputDevice.h"

#include <algorithm>

namespace marlith {

HRESULT TZRL_OutputDevice::CreateBackBuffer(TZRL_SwapChain& Chain, const D3DPRESENT_PARAMETERS& Parameters) {
    gl::TTextureDesc desc;
    // A size of 0 becomes 1, so 0 x 600 gives a 1 x 600 texture.
    desc.Width = std::max<uint32_t>(Parameters.BackBufferWidth, 1);
    desc.Height = std::max<uint32_t>(Parameters.BackBufferHeight, 1);
    // The window's own format holds no alpha; the back buffer keeps one.
    desc.Format = Parameters.BackBufferFormat == D3DFMT_A2R10G10B10 ? D3DFMT_A2R10G10B10 : D3DFMT_A8R8G8B8;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.MultiSampleType = Parameters.MultiSampleType;
    desc.MultiSampleQuality = Parameters.MultiSampleQuality;
    const HRESULT hr = FDevice->CreateTexture(desc, Chain.BackBuffer);
    // The chain takes the corrected size, not the requested one, and only once the texture exists.
    if (SUCCEEDED(hr)) {
        Chain.Width = desc.Width;
        Chain.Height = desc.Height;
    }
    return hr;
}

HRESULT TZRL_OutputDevice::CreateSwapChains(const std::vector<uintptr_t>& Windows,
                                            const D3DPRESENT_PARAMETERS& Parameters) {
    ReleaseSwapChains();
    if (!FDevice || Windows.empty())
        return D3DERR_INVALIDCALL;
    for (const uintptr_t window : Windows) {
        TZRL_SwapChain chain;
        chain.Window = window;
        HRESULT hr = FDevice->CreateWindowSurface(window, chain.Surface);
        if (SUCCEEDED(hr))
            hr = CreateBackBuffer(chain, Parameters);
        if (FAILED(hr)) {
            // This chain is not in FSwapChains yet, so ReleaseSwapChains would miss its surface.
            if (!chain.Surface.IsNil())
                FDevice->ReleaseWindowSurface(chain.Surface);
            ReleaseSwapChains();
            return hr;
        }
        FSwapChains.push_back(chain);
    }
    PresentParameters = Parameters;
    return D3D_OK;
}

// Builds chains with a back buffer only, so there is no surface to free on failure.
HRESULT TZRL_OutputDevice::CreateOffscreenSwapChains(uint32_t Count, const D3DPRESENT_PARAMETERS& Parameters) {
    ReleaseSwapChains();
    if (!FDevice || Count == 0)
        return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < Count; ++i) {
        TZRL_SwapChain chain;
        const HRESULT hr = CreateBackBuffer(chain, Parameters);
        if (FAILED(hr)) {
            ReleaseSwapChains();
            return hr;
        }
        FSwapChains.push_back(chain);
    }
    PresentParameters = Parameters;
    return D3D_OK;
}

HRESULT TZRL_OutputDevice::Reset(const std::vector<uintptr_t>& Windows, const D3DPRESENT_PARAMETERS& Parameters) {
    if (!FDevice)
        return D3DERR_INVALIDCALL;
    if (FDevice->ResetStatus() != D3D_OK)
        return D3DERR_DEVICELOST;
    std::vector<uintptr_t> current;
    for (const TZRL_SwapChain& c : FSwapChains)
        current.push_back(c.Window);
    // The order counts too: the same windows in another order are rebuilt from scratch.
    if (current != Windows)
        return CreateSwapChains(Windows, Parameters);
    // All old buffers go before the first new one is made, so both sets never need memory
    // together.
    for (TZRL_SwapChain& c : FSwapChains) {
        if (!c.BackBuffer.IsNil())
            FDevice->ReleaseTexture(c.BackBuffer);
        // Cleared so that a later release skips it if creating the new buffer fails.
        c.BackBuffer = {};
    }
    for (TZRL_SwapChain& c : FSwapChains) {
        const HRESULT hr = CreateBackBuffer(c, Parameters);
        if (FAILED(hr))
            return hr;
    }
    PresentParameters = Parameters;
    return D3D_OK;
}

void TZRL_OutputDevice::ReleaseSwapChains() {
    // Without a device nothing can be released through it, so only the entries are dropped.
    if (!FDevice) {
        FSwapChains.clear();
        return;
    }
    for (const TZRL_SwapChain& c : FSwapChains) {
        if (!c.BackBuffer.IsNil())
            FDevice->ReleaseTexture(c.BackBuffer);
        if (!c.Surface.IsNil())
            FDevice->ReleaseWindowSurface(c.Surface);
    }
    FSwapChains.clear();
}

} // namespace marlith
