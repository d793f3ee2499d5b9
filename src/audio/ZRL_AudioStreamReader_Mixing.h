#pragma once

// How an audio stream reader serves one span of the mixer: the timeline
// span becomes a span of the source (clip place, start offset, play-from and
// play-to positions, playback rate, mirrored when the clip plays
// backwards), the reader decides whether its prepared buffer covers it or
// must read on or seek, and the decoded frames are resampled (cubic
// Hermite), faded, volume-scaled and channel-mapped into the mixer's frames.
//
// The planning and the mixing are plain functions over the values they
// need, so that the reader (ZRL_AudioStreamReader.h) only adds its lock and
// its events around them.

#include "audio/Audio_Types.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace marlith {

class TCommandList;
class TWavePeakDataSet;
class TZRL_StreamingMediaDataObject;
class TSpurControlClassInfo;

// The most values a volume curve has (one per output channel).
inline constexpr int32_t AudioVolumeCurveMAX = 20;
// The channel matrices of the descriptions and players are 11 x 11.
inline constexpr int32_t AudioMatrixChannels = 11;

// Whether a reader's track type is the video objects' track (else it is a
// wave track's clip).
bool AudioMixing_IsObjectTrack(const TSpurControlClassInfo* TrackType);

// The clip's place and source span, 100-ns units.
struct TAudioMixClip {
    int64_t StartPos = 0;
    int64_t EndPos = 0;
    int64_t StartOffsetTime = 0;
    int64_t PlayFromPos = 0;
    int64_t PlayToPos = 0; // 0: to the end
    double PlaybackRate = 1.0;
    int64_t StreamDuration = 0; // 0: not known
};
TAudioMixClip AudioMixClipOf(const TZRL_StreamingMediaDataObject& Data, int64_t StreamDuration);

// The bookkeeping of the reader's current request.
struct TAudioMixSpan {
    int64_t MixingBufferStartPos = 0; // span in the mixer buffer, relative to its start
    int64_t MixingBufferEndPos = 0;
    int64_t RequestedStartPos = 0; // timeline span of the request
    int64_t RequestedEndPos = 0;
    int64_t SourceStartPos = 0; // source span needed
    int64_t SourceEndPos = 0;
    // The source the decoder delivers before the span counts as prepared:
    // the end and the frames the interpolation reads past it.
    int64_t ReadEndPos = 0;
    double Rate = 1.0; // clamped rate of the last request that met the clip
    double RateAbs = 1.0;
};

// The reader's state that the request decides on.
struct TAudioReaderBufferState {
    bool SeekPending = false;
    int64_t EndOfStreamPosition = 0; // 0: the stream has not ended
    bool GraphRunning = false;
    int64_t BufferBytes = 0;
    int64_t BufferStart = 0;
    int64_t BufferEnd = 0;
    int64_t LastRendered = -1;
    int64_t CurrentSeekStart = 0;
    int64_t LastSetPosition = 0;
};

struct TAudioRequestPlan {
    bool Result = false;    // the reader contributes to the span
    bool Seek = false;      // a seek is pending afterwards
    bool Covers = false;    // the prepared buffer holds the whole span
    bool SentAhead = false; // the reader was sent to the clip's first sample
};

// The rate a reader plays: -100..-0.001 backwards (only with a known
// duration, else 1), 0.001..100 forwards.
double AudioMixing_ClampRate(double Rate, int64_t StreamDuration);

// The source read past a span's end: the interpolation of the span's last
// frames reads up to two frames beyond it (1 ms holds them from 2 kHz on).
inline constexpr int64_t AudioMixReadMargin = 10000;
// How far the decoder runs ahead of a forward request (100 ns), so that the
// next blocks find their data prepared instead of waiting for it: at least
// 0.5 s, and two spans of the source for long spans (an offline mix asks
// whole seconds), so that every reader decodes the next blocks while the
// mixer mixes this one.
inline constexpr int64_t AudioMixReadAhead = 5000000;
inline constexpr int64_t AudioMixReadAheadSpans = 2;
inline int64_t AudioMixing_ReadAhead(const TAudioMixSpan& Span) {
    const int64_t span = Span.SourceEndPos - Span.SourceStartPos;
    return span > AudioMixReadAhead / AudioMixReadAheadSpans ? span * AudioMixReadAheadSpans : AudioMixReadAhead;
}

// The decoded lead a reader keeps past a forward request (source units):
// the read-ahead, and at least OutputLead of the timeline at the span's
// rate. A real-time refill asks for the block a ring ahead of what plays;
// with the output's ring plus one block decoded past it, the next refill
// finds its frames prepared instead of waiting for them. At most
// AudioMixMaxLead: the prepared buffer keeps 10 s behind a request and
// trims what lies 20 s back.
inline constexpr int64_t AudioMixMaxLead = 80000000;
int64_t AudioMixing_DecodeLead(const TAudioMixSpan& Span, int64_t OutputLead);
// The lead of an output of BlockCount blocks of BlockMS each: its ring and
// one block more (timeline units).
inline int64_t AudioMixing_OutputLead(int32_t BlockMS, int32_t BlockCount) {
    return int64_t(std::max(BlockMS, 0)) * (int64_t(std::max(BlockCount, 0)) + 1) * 10000;
}

// How early before a clip begins its reader is sent to its first sample
// (timeline units; the decoded lead when that is longer): a seek and the
// pipeline's start take their time on a busy machine.
inline constexpr int64_t AudioMixSendAhead = 20000000;

// Plans the request of the timeline span From..To; Span keeps the rate of
// the last request that met the clip. The buffer covers the span when it
// holds the source up to ReadEndPos (the end plus ReadMargin). A forward
// clip that begins within AudioMixSendAhead (or the decoded lead,
// AudioMixing_DecodeLead of OutputLead) after To has its reader sent to
// its first sample and fill the lead from there, so that its first block
// is decoded before it is mixed; a reader already there (its buffer holds
// the first sample, or the seek to it is done and its data under way) is
// left to decode on.
TAudioRequestPlan AudioMixing_PlanRequest(const TAudioMixClip& Clip, const TAudioReaderBufferState& State,
                                          int64_t From, int64_t To, TAudioMixSpan& Span,
                                          int64_t ReadMargin = 0, int64_t OutputLead = 0);

// The silent stretches of a reader that had nothing prepared when a
// real-time pass came (the pass mixes silence for it instead of waiting):
// every such block is counted, and the stretch is logged where it begins
// and where it ends.
struct TAudioMixStarvation {
    int64_t Stretch = 0; // silent blocks of the stretch under way
    // One more silent block; true when it begins a stretch.
    bool Starved() { return Stretch++ == 0; }
    // The reader had its frames: the length of the stretch it ends (0 when
    // none was under way).
    int64_t Fed() { return std::exchange(Stretch, 0); }
};

// Decodes one sample of a frame into full-scale units: 8-bit unsigned,
// 16/24/32-bit signed little-endian, 32-bit float; other sizes give 0.
float AudioMixing_DecodeSample(const uint8_t* Sample, int32_t BitsPerSample, bool IsFloat);

// The decoded frames of the prepared buffer.
struct TAudioMixSource {
    const uint8_t* Bytes = nullptr;
    int64_t FramesInside = 0;
    int64_t BufferStart = 0; // source position of the first frame
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t BitsPerSample = 0;
    bool IsFloat = false;
};

// The volume points' curve over the output frames of one request, taken
// while the command lists are held: the points may be edited (dragged,
// added, deleted) while the frames are mixed, so the mix reads these values
// instead of the points. Frame i lies at From + i / Rate.
struct TAudioVolumeCurve {
    int64_t From = 0;
    int32_t Rate = 0;
    int32_t Channels = 0; // values per frame, at most AudioVolumeCurveMAX
    int64_t Frames = 0;   // 0: the clip has no volume points
    // Frames x Channels; keeps its room for the next request.
    std::vector<float> Values;

    bool Empty() const { return Frames <= 0 || Channels <= 0; }
    // The values of output frame Index of a mix whose frame 0 lies at
    // SpanFrom at Rate frames per second (the nearest frame taken).
    const float* At(int64_t SpanFrom, int32_t OutRate, int64_t Index) const;
};

// Takes the curve of the volume points for the output frames of the span
// From..To at OutRate (the frames a mix of that span can write) and
// OutChannels; leaves it empty when the list holds no set-value commands.
// The caller holds the command-list lock shared.
void AudioMixing_TakeVolumeCurve(TCommandList* VolumePoints, int64_t From, int64_t To, int32_t OutRate,
                                 int32_t OutChannels, TAudioVolumeCurve& Curve);

// The gains of one mix.
struct TAudioMixGains {
    double PlayerVolume = 1.0; // the description's master volume for the player
    double VolumeFactor = 1.0; // the mixer's main volume / 1024
    double AudioMasterVolumeFactor = 1.0;
    const TZRL_AudioChannelMixerFactors* Matrix = nullptr; // nullptr: one to one
    int64_t FadeInTime = 0;
    int64_t FadeOutTime = 0;
    const TAudioVolumeCurve* Curve = nullptr; // the volume points' values; nullptr: none
    double Balance[2] = {1.0, 1.0}; // the first two output channels' factors (the track's balance)
};

// The peak meter fed while mixing.
struct TAudioMixPeak {
    TWavePeakDataSet* Set = nullptr; // locked by the caller
    bool Enabled = false;
    bool Forward = true;
    float StartFactor = 0.0f;
    float EndFactor = 1.0f;
};

struct TAudioMixResult {
    int32_t Frames = 0; // output frames processed
    char Failure[96] = {}; // a log text when nothing could be mixed (written without allocating)
};

// Mixes the source into Dest (NumSamplesRequested frames of OutChannels at
// OutRate): frames first..last of the span, each added to what Dest holds.
// Allocates nothing.
TAudioMixResult AudioMixing_MixIntoBuffer(const TAudioMixSource& Source, const TAudioMixSpan& Span,
                                          const TAudioMixClip& Clip, const TAudioMixGains& Gains,
                                          TSample64* Dest, int32_t NumSamplesRequested, int32_t OutRate,
                                          int32_t OutChannels, const TAudioMixPeak& Peak);
// The same into frames of FrameStride doubles each (channels beyond the
// stride are left out), so that a mix of few channels keeps its frames
// close together. Spans that take every source frame in turn at one gain
// (rate 1 at equal rates, one to one, no fade or volume points) take a
// straight loop over the frames with the same values.
TAudioMixResult AudioMixing_MixIntoFrames(const TAudioMixSource& Source, const TAudioMixSpan& Span,
                                          const TAudioMixClip& Clip, const TAudioMixGains& Gains,
                                          double* Dest, int32_t FrameStride, int32_t NumSamplesRequested,
                                          int32_t OutRate, int32_t OutChannels, const TAudioMixPeak& Peak);

// The fade envelope at Rel after the clip's audio start; ClipLength =
// EndPos - StartPos.
double AudioMixing_FadeEnvelope(int64_t Rel, int64_t FadeInTime, int64_t FadeOutTime, int64_t ClipLength);

// The volume curve at Position: min(OutChannels, 20) values from the volume
// points when the list holds set-value commands, else ones (21 entries, the
// rest stay 1.0). The caller holds the command-list lock shared.
void AudioMixing_VolumeCurve(TCommandList* VolumePoints, int64_t Position, int32_t OutChannels,
                             std::array<float, 21>& Curve);

// The volume chain of a mix applied to levels: OutputVolumes(o) = sum over
// the inputs of InputVolumes(c) x player volume x envelope x master factor
// x matrix(c, o), then x curve(o). Both arrays hold at least max(inputs,
// outputs) entries; counts are limited to 21.
void AudioMixing_CalcChannelVolumesAtPos(float* OutputVolumes, const float* InputVolumes,
                                         int32_t NumInputChannels, int32_t NumOutputChannels,
                                         TCommandList* VolumePointsCommandList, int64_t Position,
                                         const TZRL_StreamingMediaDataObject& StreamingMediaDataObject,
                                         int64_t FadeInTime, int64_t FadeOutTime, int32_t WavePlayerNr);

} // namespace marlith
