/*
 * Stores a picture either as an aligned copy of its own or as a reference to a decoded frame.
 * Initialize must succeed before CopyFrame, which packs the planes into that one block. Plane
 * reads from the held frame first, and from the copy only when none is held.
 */
#include "media/ZRL_VideoSampleData.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace marlith {

bool TZRL_VideoSampleData::Initialize(D3DFORMAT Format, int32_t Width, int32_t Height, float BytesPerTexel) {
    if (Width <= 0 || Height <= 0 || BytesPerTexel <= 0)
        return false;
    // 1001 texels of 1.5 bytes need 1502 bytes, which round up to a pitch of 1536.
    const int64_t rowBytes = int64_t(std::ceil(double(Width) * BytesPerTexel));
    const int64_t pitch = (rowBytes + Alignment - 1) / Alignment * Alignment;
    const int64_t size = pitch * Height;
    if (pitch > std::numeric_limits<int32_t>::max() || size > (int64_t(1) << 32))
        return false;
    // An unchanged layout keeps its memory and its old pixels.
    if (FBits && FFormat == Format && FWidth == Width && FHeight == Height && FPitch == pitch)
        return true;
    FBits.reset(static_cast<uint8_t*>(std::aligned_alloc(Alignment, size_t(size))));
    if (!FBits) {
        FWidth = FHeight = FPitch = 0;
        return false;
    }
    FFormat = Format;
    FWidth = Width;
    FHeight = Height;
    FPitch = int32_t(pitch);
    return true;
}

const uint8_t* TZRL_VideoSampleData::Plane(int32_t Index, int32_t& Stride) const {
    Stride = 0;
    if (FHeld) {
        const gst::TVideoFrameView& v = FHeld->View();
        if (Index < 0 || Index >= v.PlaneCount)
            return nullptr;
        Stride = v.Strides[Index];
        return v.Planes[Index];
    }
    if (Index != 0 || !FBits)
        return nullptr;
    Stride = FPitch;
    return FBits.get();
}

bool TZRL_VideoSampleData::CopyFrame(const gst::TVideoFrameView& Frame) {
    if (!FBits || Frame.PlaneCount <= 0 || Frame.RowBytes[0] <= 0)
        return false;
    int64_t offset = 0;
    const int64_t size = SizeBytes();
    for (int32_t p = 0; p < Frame.PlaneCount; ++p) {
        const int32_t rowBytes = Frame.RowBytes[p];
        // With a pitch of 2048, rows of 1920 and 960 bytes get pitches of 2048 and 1024.
        const int64_t pitch = int64_t(FPitch) * rowBytes / Frame.RowBytes[0];
        if (!Frame.Planes[p] || rowBytes <= 0 || rowBytes > pitch || Frame.Rows[p] < 0)
            return false;
        // Checked plane by plane, so a failure can leave earlier planes already written.
        if (offset + pitch * Frame.Rows[p] > size)
            return false;
        for (int32_t r = 0; r < Frame.Rows[p]; ++r)
            std::memcpy(FBits.get() + offset + pitch * r, Frame.Planes[p] + int64_t(Frame.Strides[p]) * r,
                        size_t(rowBytes));
        offset += pitch * Frame.Rows[p];
    }
    return true;
}

} // namespace marlith
