#pragma once

// The audio engine's shared value types: the mix frame of 21 channels, the
// output sample formats, the wave format record of an audio path and the
// 11 x 11 channel-matrix text.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

// The most channel values one mix frame (and one peak record) holds.
inline constexpr int Sample64Channels = 21;

// One mix frame: 21 channel values, read as doubles (1.0 = full scale) or as
// 64-bit integers by the integer mixing paths. Both views share the memory.
union TSample64 {
    std::array<double, Sample64Channels> F;
    std::array<int64_t, Sample64Channels> I;
    TSample64() : F{} {}
};
static_assert(sizeof(TSample64) == Sample64Channels * 8);

// The output sample formats, stored as their ordinal.
enum TZRL_AudioBitsPerSampleFormat : uint8_t { abps32bitFloat, abps32bitInt, abps24bitInt, abps16bitInt };
inline constexpr int AudioBitsPerSampleFormatCount = 4;
// The bytes of one sample of a format (4, 4, 3, 2).
int BytesPerSampleOfFormat(TZRL_AudioBitsPerSampleFormat Format);
int BitsPerSampleOfFormat(TZRL_AudioBitsPerSampleFormat Format);

// The format of an audio path: interleaved frames of Channels samples.
struct TWaveFormat {
    int32_t Channels = 2;
    int32_t SampleRate = 44100;
    int32_t BitsPerSample = 16;
    bool IsFloat = false;
    uint32_t ChannelMask = 0x3;

    int32_t BlockAlign() const { return Channels * BitsPerSample / 8; }
    int32_t BytesPerSecond() const { return SampleRate * BlockAlign(); }
    friend bool operator==(const TWaveFormat&, const TWaveFormat&) = default;
};
// The format of Channels x SampleRate in a sample format; the channel mask
// takes the usual speaker order for the channel count.
TWaveFormat MakeWaveFormat(int32_t Channels, int32_t SampleRate, TZRL_AudioBitsPerSampleFormat Format);
uint32_t DefaultChannelMask(int32_t Channels);

// The display names of the channel mixing modes: "1:1", "User matrix",
// "Stereo downmix".
QString AudioChannelMixingModeName(TZRL_AudioChannelMixingMode Mode);

// The one-to-one matrix: 1.0 on the diagonal.
TZRL_AudioChannelMixerFactors OneToOneAudioChannelMixerFactors();
// "10;10;" then the 121 factors row by row, each followed by ";".
QString Matrix11x11ToStr(const TZRL_AudioChannelMixerFactors& Factors);
// Reads that form: the first two numbers are the highest row and column
// index. An empty text or a count of 0 leaves the matrix unchanged (true).
// A text that names more than 11 rows or columns, or whose numbers do not
// read, leaves the matrix unchanged and answers false.
bool StrToMatrix11x11(TZRL_AudioChannelMixerFactors& Factors, const QString& Text);

} // namespace marlith
