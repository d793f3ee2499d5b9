#include "platform/gl/RenderDevice.h"

#include <atomic>

namespace marlith::gl {

namespace {
std::atomic<uint64_t> NextDeviceSerial{1};
} // namespace

TRenderDevice::TRenderDevice() : FSerial(NextDeviceSerial.fetch_add(1, std::memory_order_relaxed)) {}

int VertexAttributeLocation(D3DDECLUSAGE Usage, uint8_t UsageIndex) {
    switch (Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return UsageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_NORMAL:
        return UsageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return UsageIndex < 8 ? 2 + UsageIndex : -1;
    case D3DDECLUSAGE_COLOR:
        return UsageIndex < 2 ? 10 + UsageIndex : -1;
    case D3DDECLUSAGE_TANGENT:
        return UsageIndex == 0 ? 12 : -1;
    case D3DDECLUSAGE_BINORMAL:
        return UsageIndex == 0 ? 13 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return UsageIndex == 0 ? 14 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return UsageIndex == 0 ? 15 : -1;
    default:
        return -1;
    }
}

uint32_t PrimitiveVertexCount(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount) {
    if (PrimitiveCount == 0)
        return 0;
    switch (Type) {
    case D3DPT_POINTLIST:
        return PrimitiveCount;
    case D3DPT_LINELIST:
        return PrimitiveCount * 2;
    case D3DPT_LINESTRIP:
        return PrimitiveCount + 1;
    case D3DPT_TRIANGLELIST:
        return PrimitiveCount * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return PrimitiveCount + 2;
    }
    return 0;
}

namespace {

// Bytes one pixel takes in the device's memory layout; 0 for formats the
// device does not hold.
uint32_t RenderDeviceBytesPerPixel(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case FOURCC_DF16:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
    case D3DFMT_D32F_LOCKABLE:
    case FOURCC_INTZ:
    case FOURCC_RAWZ:
    case FOURCC_DF24:
        return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

uint32_t RenderDeviceBlockBytes(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 16;
    default:
        return 0;
    }
}

} // namespace

bool IsCompressedFormat(D3DFORMAT Format) {
    return RenderDeviceBlockBytes(Format) != 0;
}

bool IsDepthFormat(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case FOURCC_INTZ:
    case FOURCC_RAWZ:
    case FOURCC_DF16:
    case FOURCC_DF24:
        return true;
    default:
        return false;
    }
}

uint32_t FormatRowPitch(D3DFORMAT Format, uint32_t Width) {
    if (const uint32_t block = RenderDeviceBlockBytes(Format))
        return ((Width + 3) / 4) * block;
    return Width * RenderDeviceBytesPerPixel(Format);
}

uint32_t FormatImageSize(D3DFORMAT Format, uint32_t Width, uint32_t Height) {
    const uint32_t rows = IsCompressedFormat(Format) ? (Height + 3) / 4 : Height;
    return FormatRowPitch(Format, Width) * rows;
}

} // namespace marlith::gl
