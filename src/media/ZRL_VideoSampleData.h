#pragma once

// The picture record of a media sample or multibuffer entry: a system-memory
// image laid out as the texture it is uploaded into (rows of Pitch bytes,
// 64-byte aligned), with the stream times of the picture.

#include "platform/gl/RenderTypes.h"
#include "platform/gst/GstVideoRendererElement.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace marlith {

struct TZRL_VideoSampleData {
    static constexpr int32_t Alignment = 64;

    int64_t FStartTime = -1; // -1: unused
    int64_t FEndTime = -1;
    D3DFORMAT FFormat = 0;
    int32_t FWidth = 0; // texels
    int32_t FHeight = 0;
    int32_t FPitch = 0; // bytes per row

    // Makes the image Width x Height texels of Format (bytes per texel
    // BytesPerTexel); false when the size is not positive or memory is short.
    bool Initialize(D3DFORMAT Format, int32_t Width, int32_t Height, float BytesPerTexel);
    // Either an image of its own or a frame held by reference.
    bool HasImage() const { return FBits != nullptr || FHeld != nullptr; }
    uint8_t* Bits() { return FBits.get(); }
    const uint8_t* Bits() const { return FBits.get(); }
    // Holds a decoded frame instead of a copy: the frame's buffer stays out
    // of the decoder's pool until the record lets it go (Release, another
    // frame, or the record's end).
    void HoldFrame(std::shared_ptr<const gst::THeldFrame> Frame) { FHeld = std::move(Frame); }
    const gst::THeldFrame* HeldFrame() const { return FHeld.get(); }
    void ReleaseFrame() { FHeld.reset(); }
    // The first row of a plane and its distance to the next row, of the held
    // frame or of the own image (whose planes follow one another as CopyFrame
    // writes them; only plane 0 is given then). nullptr when there is none.
    const uint8_t* Plane(int32_t Index, int32_t& Stride) const;
    int64_t SizeBytes() const { return int64_t(FPitch) * FHeight; }
    // Writes a frame's planes one after the other, as a decoder writes them
    // into a locked texture: the first plane's rows at Pitch, each further
    // plane's rows at Pitch scaled by its row width. False when the frame
    // does not fit.
    bool CopyFrame(const gst::TVideoFrameView& Frame);

private:
    struct TFree {
        void operator()(uint8_t* P) const { std::free(P); }
    };
    std::unique_ptr<uint8_t, TFree> FBits;
    std::shared_ptr<const gst::THeldFrame> FHeld;
};
using TZRL_VideoSampleDataPtr = std::shared_ptr<TZRL_VideoSampleData>;

} // namespace marlith
