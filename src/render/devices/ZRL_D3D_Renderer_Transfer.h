#pragma once

// The block split of a surface transfer: the source rectangle (tile
// coordinates) is copied in squares of BlockSize pixels, each to its place
// from (DestX, DestY) of a W x H destination, none beyond its edges.

#include "platform/gl/RenderDevice.h"

#include <vector>

namespace marlith {

struct TZRL_TransferBlock {
    gl::TRect Source;
    int32_t DestX = 0;
    int32_t DestY = 0;
    friend bool operator==(const TZRL_TransferBlock&, const TZRL_TransferBlock&) = default;
};

std::vector<TZRL_TransferBlock> SurfaceTransferBlocks(const gl::TRect& Source, int32_t DestX, int32_t DestY,
                                                      uint32_t W, uint32_t H, uint32_t BlockSize);

// Rounds a coordinate of a block-compressed format down to its block.
inline int32_t DXTAlignDown(int32_t Value) { return Value >= 0 ? Value & ~3 : -((-Value + 3) & ~3); }
// Rounds it up to the end of its block.
inline int32_t DXTAlignUp(int32_t Value) { return DXTAlignDown(Value + 3); }
bool IsDXTFormat(D3DFORMAT Format);

} // namespace marlith
