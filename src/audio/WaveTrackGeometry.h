#pragma once

// The geometry of a wave track's drawing and mouse editing, free of widgets:
// the level lines of a volume, the per-column volume-point factors, a clip's
// envelope and handle zones, the volume a click sets, the deltas of a
// vertical volume drag and the four points of an automatic volume reduction.
// The left channel lies above the middle line, the right one below it.

#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace marlith {

inline constexpr int32_t WaveVolumeUnity = 1024;
// Pixels of positions are limited to this range.
inline constexpr int32_t WavePixelLimit = 10000;

// The cursor numbers of the wave edit modes.
inline constexpr int32_t crWaveVolume = 122;
inline constexpr int32_t crWaveMoveClip = 130;
inline constexpr int32_t crWaveVolumePoint = 132;
inline constexpr int32_t crWavePlayFrom = 134;
inline constexpr int32_t crWaveFadeIn = 135;
inline constexpr int32_t crWaveFadeOut = 136;

inline int32_t WaveTrackMid(int32_t Height) { return Height / 2; }
// The left level line of volume V: mid - mid x V div 1024.
inline int32_t WaveLevelYL(int32_t Height, int32_t V) {
    const int32_t mid = WaveTrackMid(Height);
    return mid - mid * V / WaveVolumeUnity;
}
inline int32_t WaveLevelYR(int32_t Height, int32_t V) {
    const int32_t mid = WaveTrackMid(Height);
    return mid + mid * V / WaveVolumeUnity;
}
// The volume whose level line passes through Y: above the middle the left
// channel's, below it the right one's (may lie outside 0..1024 off the track).
int32_t WaveVolumeAtY(int32_t Height, int32_t Y, bool LeftChannel);

// The volumes and mode of a volume point inserted by a click at Y.
struct TWaveInsertedVolume {
    int32_t VolumeL = WaveVolumeUnity;
    int32_t VolumeR = WaveVolumeUnity;
    TMehrSpurmodus Mode = msmWVMoveLPoints;
};
// Above the middle the left volume is set (the right one too unless Shift),
// else the right one (the left one too unless Shift); an untouched channel
// keeps CurrentL / CurrentR.
TWaveInsertedVolume WaveVolumeForInsertAtY(int32_t Height, int32_t Y, bool Shift, int32_t CurrentL = WaveVolumeUnity,
                                           int32_t CurrentR = WaveVolumeUnity);

// The factors of the volume points per pixel column while one track paints:
// one entry per column of the track, (left, right) in 0..1. Columns outside
// the table read as (1, 1) and are never written.
class TWaveVolumeFactorTable {
public:
    // Sizes the table to a track of Columns pixel columns and sets every
    // entry to (1, 1).
    void Reset(int32_t Columns);
    int32_t Columns() const { return int32_t(FFactors.size()); }
    std::pair<double, double> At(int32_t Column) const;
    // Columns From..To (inclusive, clipped to the table) get (L, R).
    void Fill(int32_t From, int32_t To, double L, double R);
    // The ramp between the previous point at column PX with volumes (PL, PR)
    // and a point at column X with (VL, VR): the columns from max(PX,
    // ClipLeft) while below X and ClipRight (PX >= X counts as X - 1).
    void Ramp(int32_t PX, int32_t PL, int32_t PR, int32_t X, int32_t VL, int32_t VR, int32_t ClipLeft,
              int32_t ClipRight);

private:
    std::vector<std::pair<double, double>> FFactors;
};

// What the clip's drawing and handle zones are computed from.
struct TWaveClipGeometryInput {
    int32_t Height = 0;
    int32_t ClientWidth = 0;
    int64_t Start = 0;
    int64_t Length = 0;
    int64_t FadeIn = 0;
    int64_t FadeOut = 0;
    int32_t VolumeL = WaveVolumeUnity;
    int32_t VolumeR = WaveVolumeUnity;
    // The track's conversions (pixels limited to -10,000..10,000).
    std::function<int32_t(int64_t)> ToPixel;
    std::function<int64_t(int32_t)> ToPosition;
};

struct TWaveClipGeometry {
    int32_t Mid = 0;
    int32_t StartPx = 0;
    int32_t EndPx = 0;
    int32_t FadeInEndPx = 0;
    int32_t FadeOutStartPx = 0;
    // Envelope heights above and below the middle (at least 1).
    int32_t HL = 1;
    int32_t HR = 1;
    // The envelope: (start, mid), (fade-in end, top), (fade-out start, top),
    // (end, mid), (start, mid), (fade-in end, bottom), (fade-out start,
    // bottom), (end, mid); corners and cut fades keep their fade levels.
    std::array<QPoint, 8> Envelope{};
};
TWaveClipGeometry WaveClipGeometry(const TWaveClipGeometryInput& In);

// The fade level of a position inside the clip: (P - start) / fade-in inside
// a non-zero fade-in, (end - P) / fade-out inside a non-zero fade-out, else
// 1; clamped to 0..1.
double WaveFadeLevel(int64_t P, int64_t Start, int64_t Length, int64_t FadeIn, int64_t FadeOut);

// One waveform column's vertical line, from Top to Bottom (exclusive).
struct TWaveColumnLine {
    int32_t Top = 0;
    int32_t Bottom = 0;
};
// Up/Down: the column's peaks above and below; kL = 32767 div hL and kR =
// 32767 div hR; (FL, FR) the column's volume factors, G the fade level.
TWaveColumnLine WaveColumnLine(int32_t Mid, int32_t Up, int32_t Down, double FL, double FR, double G, int32_t KL,
                               int32_t KR);

// The source range of the visible columns of a clip: from P0 to P1 on the
// timeline, mapped through the play-from position and |rate|; a negative
// rate mirrors the range inside the media description's range From..From+D.
struct TWaveSourceRange {
    int64_t S0 = 0;
    int64_t S1 = 0;
};
TWaveSourceRange WaveSourceRange(int64_t P0, int64_t P1, int64_t Start, int64_t Length, int64_t PlayFrom,
                                 double PlaybackRate, int64_t MediaPlayFrom, int64_t MediaDuration);

// What the mouse over a selected clip's handles means: the mode and cursor,
// and which position the mouse is put on when the button goes down.
enum class TWaveHandleBase : uint8_t { None, Start, FadeInEnd, FadeOutStart, End };
struct TWaveHandleHit {
    TMehrSpurmodus Mode = msmIdle;
    int32_t Cursor = 0;
    TWaveHandleBase Base = TWaveHandleBase::None;
    // The row of the handle table that matched (1..7; 0: none).
    int32_t Row = 0;
};
// Left and Right: the clip's pixel extent from the hit test.
TWaveHandleHit WaveClipHandleAt(const TWaveClipGeometry& G, int32_t Height, int32_t VolumeL, int32_t VolumeR,
                                int32_t Left, int32_t Right, QPoint Mouse);
// Whether the handle zones are offered: a selected clip, scanning all or
// the extended modes, wider than 15 pixels or with Shift.
bool WaveClipHandlesOffered(bool Selected, TScanCommandMode Scan, int32_t WidthPx, bool Shift);

// The mode of a volume point at column X with its volumes for the mouse.
TMehrSpurmodus WaveVolumePointModeAt(int32_t Height, int32_t X, int32_t VolumeL, int32_t VolumeR, QPoint Mouse);

// One step of a vertical volume drag: in fine mode one volume step per pixel
// from LastY, otherwise the absolute target of Y minus the current volume
// of the dragged channel.
int32_t WaveVerticalDragDelta(bool Fine, bool LeftMode, int32_t Height, int32_t LastY, int32_t Y,
                              int32_t CurrentL, int32_t CurrentR);
// Limits Delta so that V + Delta stays in 0..1024.
int32_t WaveLimitVolumeDelta(int32_t Delta, int32_t V);

// The automatic volume reduction around a command from Start to End: the
// settings in ms, positions per ms from the media manager.
struct TWaveAutoFadeSettings {
    int32_t Volume = 257;
    int32_t FDStart = -1000;
    int32_t FDEnd = 0;
    int32_t FUStart = 0;
    int32_t FUEnd = 1000;
};
struct TWaveAutoFadePoint {
    int64_t Position = 0;
    int32_t Volume = WaveVolumeUnity;
};
std::array<TWaveAutoFadePoint, 4> WaveAutoFadeDownPoints(int64_t Start, int64_t End,
                                                         const TWaveAutoFadeSettings& S,
                                                         const std::function<int64_t(int64_t)>& MSToPosition);

} // namespace marlith
