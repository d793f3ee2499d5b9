#include "render/devices/ZRL_D3D_ResourceManager.h"

#include "render/devices/ZRL_D3D_Renderer.h"

namespace marlith {

TZRL_D3D_ResourceManager::TZRL_D3D_ResourceManager(TZRL_D3D_Renderer* AAssigned_Renderer)
    : Assigned_Renderer(AAssigned_Renderer) {}

TZRL_D3D_ResourceManager::~TZRL_D3D_ResourceManager() = default;

void TZRL_D3D_ResourceManager::ReleaseSurface(const gl::TSurfaceRef& Surface, bool, bool) {
    if (Surface.IsNil())
        return;
    if (const auto device = Assigned_Renderer->RenderDevice())
        device->ReleaseTexture(Surface.Texture);
}

void TZRL_D3D_ResourceManager::ReleaseTexture(gl::TTextureHandle Texture, uint32_t) {
    if (Texture.IsNil())
        return;
    if (const auto device = Assigned_Renderer->RenderDevice())
        device->ReleaseTexture(Texture);
}

void TZRL_D3D_ResourceManager::UnloadAll() {}

} // namespace marlith
