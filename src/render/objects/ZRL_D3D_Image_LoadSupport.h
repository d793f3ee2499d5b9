#pragma once

// Helpers the loading steps of an image object share: the device limits
// textures are made within, and the scope that leaves an image source's
// access area.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_Bitmap_Class.h"

namespace marlith {

// The limits level 0's textures are made within: the adapter's
// capabilities, the largest texture edge and whether textures must be
// square powers of two.
struct TLevelDeviceLimits {
    TZRL_DeviceCaps Caps;
    int32_t MaxTexture = 0;
    bool Restricted = false;
};
inline TLevelDeviceLimits LevelDeviceLimits(TZRL_D3D_Renderer& Renderer) {
    TLevelDeviceLimits l;
    l.Caps = Renderer.FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
    const gl::TRenderDeviceInfo info = Renderer.RenderDevice()->Info();
    l.MaxTexture = int32_t(l.Caps.MaxTextureWidth ? l.Caps.MaxTextureWidth : info.MaxTextureWidth);
    l.Restricted = l.Caps.TexturePow2 || l.Caps.TextureSquareOnly || l.Caps.TextureNonPow2Conditional;
    return l;
}

// Releases the image source's access area when the scope ends.
class TImageAreaScope {
public:
    explicit TImageAreaScope(TZRL_Bitmap* Image) : FImage(Image) {}
    ~TImageAreaScope() {
        if (FImage)
            FImage->LeaveImageAccessArea();
    }
    TImageAreaScope(const TImageAreaScope&) = delete;
    TImageAreaScope& operator=(const TImageAreaScope&) = delete;

private:
    TZRL_Bitmap* FImage;
};

} // namespace marlith
