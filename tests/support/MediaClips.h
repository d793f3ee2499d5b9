#pragma once

// Media clips made at test time with GStreamer: test pictures and tones,
// H.264 video (4:2:0, so every decoder takes it) in several containers.

#include <QString>

namespace marlith::test {

enum class TClipContainer { Matroska, Avi, Mp4 };

struct TClipRecipe {
    TClipContainer Container = TClipContainer::Matroska;
    bool Video = true;
    bool Audio = true; // Matroska: Vorbis; AVI: 16-bit PCM; MP4: none
    int Frames = 25;   // at 25 frames/s
    int Width = 160;
    int Height = 120;
};

// Writes the clip; false with the reason in Error.
bool MakeMediaClip(const QString& FileName, const TClipRecipe& Recipe, QString* Error = nullptr);

} // namespace marlith::test
