#pragma once

// The renderer's resource manager, "KTR Renderer: Resource-manager": it
// creates resources for threads other than the frame thread and releases
// resources given back to it. Until its thread is built, given-back
// resources are released at once through the renderer's device.

#include "platform/gl/RenderDevice.h"

#include <cstdint>

namespace marlith {

class TZRL_D3D_Renderer;

class TZRL_D3D_ResourceManager {
public:
    explicit TZRL_D3D_ResourceManager(TZRL_D3D_Renderer* AAssigned_Renderer);
    virtual ~TZRL_D3D_ResourceManager();
    TZRL_D3D_ResourceManager(const TZRL_D3D_ResourceManager&) = delete;
    TZRL_D3D_ResourceManager& operator=(const TZRL_D3D_ResourceManager&) = delete;

    // Takes over one reference of the surface's texture.
    virtual void ReleaseSurface(const gl::TSurfaceRef& Surface, bool Lockable, bool Discard);
    // Takes over one reference of the texture; FreeDelayMS is how long it
    // must stay alive for frames still using it.
    virtual void ReleaseTexture(gl::TTextureHandle Texture, uint32_t FreeDelayMS);
    // Releases everything it still keeps.
    virtual void UnloadAll();

    TZRL_D3D_Renderer* Assigned_Renderer;
};

} // namespace marlith
