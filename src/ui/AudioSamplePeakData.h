#pragma once

// The value side of the level meters, without pixels: feeding peak values
// with the smooth fall-back of the bars, the held peak with its hold time and
// sinking, the all-time maximum until a reset, the colour of a level, the
// pixel lengths of a paint and the hint text. The meter frames
// (Frame_AudioSamplePeakDataViewer) paint and handle the mouse around it.

#include "audio/Audio_Types.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace marlith {

// The most channels one meter shows.
// The meters read the audio engine's peak records (TSample64): one level per
// channel on the scale 0..1 (1 = full scale).
inline constexpr int PeakMeterChannels_MAX = Sample64Channels;

class TAudioSamplePeakMeter {
public:
    using TColor = uint32_t; // 0x00BBGGRR

    // What a feed asks of the frame.
    struct TFeedResult {
        bool Invalidate = false;  // the bars have to be painted again
        bool HintChanged = false; // a held or all-time peak changed
    };

    TAudioSamplePeakMeter();

    // Feeds one set of peak values at program-clock time NowMS. nChannels
    // outside 0..21 is limited to it. ActualPosition (100-ns units) is kept
    // with a new all-time maximum.
    TFeedResult Ausschlag(const TSample64& PeakSample, int nChannels, int64_t ActualPosition, int64_t NowMS);
    // Feeds silence for the current channel count.
    TFeedResult Ausschlag_Null(int64_t NowMS);
    // Clears the current, held and all-time levels and positions; the range
    // becomes 1.0 again.
    void Reset();

    int Indolence() const { return FIndolence; }
    // Limited to 50..10000 ms.
    void SetIndolence(int Value);

    // The colour of a level by the four areas.
    TColor ColorOfLevel(double Level) const;

    // Pixel lengths of the current level, the held peak and the all-time
    // maximum of every fed channel for a client area; a level above the
    // range first raises the range to it.
    void ComputePixels(int ClientWidth, int ClientHeight);

    // "2 channels (Doubleclick: Reset)" and per channel "\r\n1: 0.500  Max:
    // 0.5000000 @<position text>".
    QString HintText(const std::function<QString(int64_t)>& PositionText) const;

    // Settings (the frame's properties).
    bool FHorizontal = true;
    TColor FColorMaxArea = 0x0000FF;    // red
    TColor FColorLowArea = 0x808000;    // teal
    TColor FColorHighArea = 0x00FFFF;   // yellow
    TColor FColorNormalArea = 0x808000; // teal
    double FBereich = 1.0;
    int FMaxValueLebensdauer = 1000;
    double FMaxArea = 1.0;
    double FHighArea = 0.95;
    double FLowArea = 0.05;

    // State.
    int FChannels = 0;
    std::array<double, PeakMeterChannels_MAX> FPeakSample{};
    std::array<double, PeakMeterChannels_MAX> FPeakSampleAlt{};
    std::array<double, PeakMeterChannels_MAX> FPeakSampleMax{};
    std::array<double, PeakMeterChannels_MAX> FPeakSampleMaxAlltime{};
    int64_t FAlteZeit = 0;
    std::array<int64_t, PeakMeterChannels_MAX> FAlterMax{};
    std::array<int, PeakMeterChannels_MAX> FPixel{};
    std::array<int, PeakMeterChannels_MAX> FPixelMax{};
    std::array<int, PeakMeterChannels_MAX> FPixelMaxAlltime{};
    std::array<int64_t, PeakMeterChannels_MAX> FPositionMaxAlltime{};
    std::array<TColor, PeakMeterChannels_MAX> FColorMaxAlltime{};
    std::array<TColor, PeakMeterChannels_MAX> FColorMax{};

private:
    int FIndolence = 1000;
};

} // namespace marlith
