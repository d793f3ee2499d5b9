#pragma once

// What the renderer's surface transfer reads of a decoded image: its size,
// its mipmap levels and the system-memory tiles that hold its pixels. The
// image source of the render objects provides it.

#include "platform/gl/RenderTypes.h"

#include <cstdint>

namespace marlith {

// One tile of an image or mipmap level: Width x Height pixels in Format
// whose top-left pixel is (XPos, YPos) of the image; rows (block rows for
// compressed formats) Pitch bytes apart.
struct TZRL_TransferObject {
    int32_t XPos = 0;
    int32_t YPos = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    D3DFORMAT Format = D3DFMT_A8R8G8B8;
    const uint8_t* Data = nullptr;
    uint32_t Pitch = 0;
    // Index of the tile in its list and the bytes of one of its rows that
    // the image fills.
    int32_t FieldIndex = 0;
    uint32_t BytesPerLine = 0;
};

class TZRL_TransferImageSource {
public:
    virtual ~TZRL_TransferImageSource() = default;
    virtual int32_t TotalWidth() const = 0;
    virtual int32_t TotalHeight() const = 0;
    // The highest mipmap index the image holds (-1: none).
    virtual int32_t HighMipIndex() const = 0;
    virtual int32_t GetMipWidth(int32_t Level) const = 0;
    virtual int32_t GetMipHeight(int32_t Level) const = 0;
    // The tile holding pixel (X, Y) of the image or of a mipmap level; null
    // when there is none.
    virtual const TZRL_TransferObject* GetImageTransferObject(int32_t X, int32_t Y) const = 0;
    virtual const TZRL_TransferObject* GetMipmapTransferObject(int32_t Level, int32_t X, int32_t Y) const = 0;
};

} // namespace marlith
