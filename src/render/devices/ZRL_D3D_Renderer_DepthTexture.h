#pragma once

// TZRLDepthTextureHackObject: copies a depth buffer into a texture of the
// first depth-texture format the device supports and binds it to a texture
// stage, so that effects can read the scene's depths. On this device the
// depth buffer is copied directly; the driver resolve tricks of other
// platforms are not needed (Can_RESZ answers false).

#include "platform/gl/RenderDevice.h"

#include <atomic>
#include <cstdint>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRLDepthTextureHackObject {
public:
    explicit TZRLDepthTextureHackObject(TZRL_D3D_Renderer* Assigned_Renderer);
    ~TZRLDepthTextureHackObject();
    TZRLDepthTextureHackObject(const TZRLDepthTextureHackObject&) = delete;
    TZRLDepthTextureHackObject& operator=(const TZRLDepthTextureHackObject&) = delete;

    static bool Can_RESZ(const TZRL_D3D_Renderer*) { return false; }
    // Copies DepthStencilSurface (nil: the depth buffer bound on the calling
    // thread) into the depth texture, made at its size when missing or when
    // the surface changed; binds it to Stage unless Stage < 0.
    HRESULT GetSetDepthTexture(int32_t Stage, const gl::TSurfaceRef* DepthStencilSurface);
    // Releases the texture.
    void Unload();

    const bool m_IsAbleToWork = false;
    bool m_isRESZ = false;
    gl::TTextureHandle m_pTexture;
    gl::TSurfaceRef m_registeredDSS;
    int32_t NvAPI_Result = 0;
    // Depth buffer copies made since the renderer started.
    std::atomic<uint64_t> CopiesMade{0};

private:
    HRESULT MakeDepthTexture(const std::shared_ptr<gl::TRenderDevice>& Device, const gl::TSurfaceRef& Source);
    TZRL_D3D_Renderer* FAssigned_Renderer;
    gl::TDeviceRef FTextureDevice; // the device the texture lives on
};

} // namespace marlith
