#pragma once

// One picture of a video file, scaled into a box, for previews.

#include <QString>
#include <cstdint>
#include <vector>

namespace marlith::gst {

struct TGrabbedFrame {
    int32_t Width = 0;
    int32_t Height = 0;
    // 32-bit pixels, blue, green, red, alpha in memory order, rows without
    // padding.
    std::vector<uint8_t> Pixels;
};

// The first picture of the file's video, letterboxed into Width x Height
// (bars of transparent black). False when the file has no decodable video
// or the decoder does not answer within TimeoutMS.
bool GrabVideoFrame(const QString& FileName, int32_t Width, int32_t Height, TGrabbedFrame& Frame,
                    int32_t TimeoutMS = 10000);

} // namespace marlith::gst
