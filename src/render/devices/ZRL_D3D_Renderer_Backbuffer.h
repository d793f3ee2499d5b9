#pragma once

// Size and resolve-filter rules of the back-buffer render-target textures.

#include "render/devices/ZRL_Renderer_Types.h"

namespace marlith {

// The texture size for a head viewport with a border of ViewportOffsetPixels
// on every side: powers of two from 16 where the device requires them,
// capped at its largest texture, square where it requires that.
void ZRL_BackbufferTextureSize(uint32_t ViewportWidth, uint32_t ViewportHeight, int32_t ViewportOffsetPixels,
                               const TZRL_DeviceCaps& Caps, uint32_t& Width, uint32_t& Height);
// The filter that resolves the multisample target into a texture of that
// size for a back buffer ending at (Right, Bottom).
D3DTEXTUREFILTERTYPE ZRL_BackbufferResolveFilter(uint32_t Width, uint32_t Height, int32_t Right, int32_t Bottom,
                                                 const TZRL_DeviceCaps& Caps);

} // namespace marlith
