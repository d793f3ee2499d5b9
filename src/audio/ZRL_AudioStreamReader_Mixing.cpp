/*
 * Turns a mixer request for a stretch of timeline into a stretch of decoded source, then adds that
 * source to the mixer's frames. AudioMixing_PlanRequest does the first half and fills a
 * TAudioMixSpan with source and buffer positions; AudioMixing_MixIntoFrames later reads the same
 * span to place, resample and scale the frames. The volume points are sampled into a
 * TAudioVolumeCurve before the mix, which then works from that copy. Times are 64-bit counts of
 * 100-ns units throughout, and frame numbers are derived from them by integer or truncating
 * arithmetic. Apart from a small class cache and a constant table, the functions keep no state
 * between calls: the caller holds the span, curve and buffer and supplies any locking.
 */
#include "audio/ZRL_AudioStreamReader_Mixing.h"

#include "audio/WavePeakDataSet.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/commands/SubTrack_FadeEvaluation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace marlith {

namespace readermixing_detail {

constexpr int64_t UnitsPerSecond = 10000000; // 100-ns units
constexpr int64_t ReadOnWindow = 10 * UnitsPerSecond;

// Cuts toward zero, so -1.7 gives -1 and 1.7 gives 1. The value must fit 64 bits, since converting
// a larger double is undefined; AudioMixing_DecodeLead compares before it converts for that
// reason.
int64_t TruncTo64(double Value) {
    return int64_t(std::trunc(Value));
}

// The factor of the description's matrix; identity outside its 11 x 11.
inline float MatrixFactor(const TZRL_AudioChannelMixerFactors* Matrix, int32_t In, int32_t Out) {
    // Mixer frames can have more channels than the matrix has rows, so both indices are tested
    // before the array is read. Only the upper bound is tested: callers pass indices from 0 up.
    if (In < AudioMatrixChannels && Out < AudioMatrixChannels)
        return Matrix ? Matrix->Factor[In][Out] : (In == Out ? 1.0f : 0.0f);
    return In == Out ? 1.0f : 0.0f;
}

// The comparison is exact on purpose: a factor of 0.999 must go through the matrix, because a true
// answer here lets the mix leave the matrix out altogether. A null matrix counts as one to one,
// matching MatrixFactor.
bool IsIdentity(const TZRL_AudioChannelMixerFactors* Matrix) {
    if (!Matrix)
        return true;
    for (int32_t i = 0; i < AudioMatrixChannels; ++i)
        for (int32_t o = 0; o < AudioMatrixChannels; ++o)
            if (Matrix->Factor[i][o] != (i == o ? 1.0f : 0.0f))
                return false;
    return true;
}

// Guards the fade evaluation, which is called just for lists whose command class is, or derives
// from, the set-value command. A null list or one without a command class counts as holding no
// points.
bool HoldsSetValueCommands(TCommandList* List) {
    if (!List || !List->CommandClass())
        return false;
    return List->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class());
}

// 16-bit samples read in place from the prepared bytes.
typedef int16_t __attribute__((may_alias, aligned(1))) TInt16InBytes;

// Adds Count frames whose sources are the consecutive frames from SrcFrame
// on, at one gain and one to one; Worker (the peak set's running peak) takes
// each frame's values when given. Operation for operation the values of the
// per-frame loop of AudioMixing_MixIntoFrames.
template <typename TDecode>
void MixConsecutiveFrames(const TDecode& Decode, int64_t SrcFrame, double* D, int32_t Stride, int64_t Count,
                          int32_t InCh, int32_t OutCh, double PlayerVolume, double Gain, double* Worker) {
    float v[Sample64Channels];
    for (int64_t k = 0; k < Count; ++k, D += Stride) {
        Decode(SrcFrame + k, v);
        for (int32_t o = 0; o < OutCh; ++o) {
            // The product is rounded to float after PlayerVolume and before Gain. That order has
            // to stay the same as in AudioMixing_MixIntoFrames, or a clip would change its low
            // bits when a fade or a volume point moves it from one loop to the other. Output
            // channels without an input get 0.
            const double sum = o < InCh ? double(float(v[o] * PlayerVolume)) * Gain : 0.0;
            D[o] += sum;
            if (Worker)
                Worker[o] = std::max(Worker[o], std::abs(sum));
        }
    }
}

// The common case of the above: 16-bit stereo into stereo.
void MixConsecutiveStereo16(const uint8_t* Bytes, int64_t SrcFrame, double* D, int32_t Stride, int64_t Count,
                            double PlayerVolume, double Gain, double* Worker) {
    // The offset counts samples, not bytes: frame 10 of a stereo source starts at sample 20, which
    // is byte 40. The alias and alignment attributes of the type permit this read at any byte
    // address.
    const TInt16InBytes* s = reinterpret_cast<const TInt16InBytes*>(Bytes) + SrcFrame * 2;
    auto value = [PlayerVolume, Gain](int16_t X) {
        // Repeats the casts of the general path step by step: 16384 becomes 0.5f, is scaled by
        // PlayerVolume, rounded to float, then multiplied by Gain as a double.
        return double(float(double(float(X) / 32768.0f) * PlayerVolume)) * Gain;
    };
    // With a stride of 2 the frames lie end to end, so left and right form one flat run of Count x
    // 2 values. Any wider stride, or a peak to keep, needs the frame-by-frame loop below.
    if (Stride == 2 && !Worker) {
        for (int64_t k = 0; k < Count * 2; ++k)
            D[k] += value(s[k]);
        return;
    }
    // The running peaks stay in locals during the loop and are written back once. Worker and D are
    // both double pointers, so updating through Worker in the loop would force a memory access for
    // each frame.
    double w0 = Worker ? Worker[0] : 0.0, w1 = Worker ? Worker[1] : 0.0;
    for (int64_t k = 0; k < Count; ++k, D += Stride) {
        const double l = value(s[2 * k]);
        const double r = value(s[2 * k + 1]);
        D[0] += l;
        D[1] += r;
        w0 = std::max(w0, std::abs(l));
        w1 = std::max(w1, std::abs(r));
    }
    if (Worker) {
        Worker[0] = w0;
        Worker[1] = w1;
    }
}

} // namespace readermixing_detail

using namespace readermixing_detail;

// Two slots remember the last class seen of each kind, so the name is compared just when a class
// is in neither slot. Threads may race here without harm to the answer: each stores a result it
// worked out from the class itself, and an overwritten slot costs one more comparison.
bool AudioMixing_IsObjectTrack(const TSpurControlClassInfo* TrackType) {
    // The class objects live for the program: the answer is kept per class.
    static std::atomic<const TSpurControlClassInfo*> object{nullptr}, other{nullptr};
    if (!TrackType)
        return false;
    if (TrackType == object.load())
        return true;
    if (TrackType == other.load())
        return false;
    const bool isObject = TrackType->ClassName() == QLatin1String("TQuovantaObjectSpurControl");
    (isObject ? object : other).store(TrackType);
    return isObject;
}

// Copies the clip's values into plain numbers, so that planning and mixing work on one set of
// positions. StreamDuration comes from the caller, with 0 meaning that it is not known.
TAudioMixClip AudioMixClipOf(const TZRL_StreamingMediaDataObject& Data, int64_t StreamDuration) {
    TAudioMixClip c;
    c.StartPos = Data.StartPos();
    c.EndPos = Data.EndPos();
    c.StartOffsetTime = Data.StartOffsetTime();
    c.PlayFromPos = Data.PlayFromPos();
    c.PlayToPos = Data.PlayToPos();
    c.PlaybackRate = Data.PlaybackRate();
    c.StreamDuration = StreamDuration;
    return c;
}

// NaN is handled first because std::clamp would hand it back unchanged. Playing backwards mirrors
// positions within the clip and is refused without a duration: -2 with duration 0 gives 1. A rate
// of 0 becomes 0.001, so callers can divide by the absolute rate.
double AudioMixing_ClampRate(double Rate, int64_t StreamDuration) {
    if (std::isnan(Rate))
        return 1.0;
    if (Rate < 0.0)
        return StreamDuration > 0 ? std::clamp(Rate, -100.0, -0.001) : 1.0;
    return std::clamp(Rate, 0.001, 100.0);
}

// Takes the larger of the read-ahead and the output's lead converted to source time, then caps it.
// For a short span, an OutputLead of 3000000 at rate 2 gives 6000000, which beats the 5000000
// read-ahead; a 10 s source span would ask for 200000000 and is cut to 80000000.
int64_t AudioMixing_DecodeLead(const TAudioMixSpan& Span, int64_t OutputLead) {
    const double output = std::max<int64_t>(OutputLead, 0) * std::max(Span.RateAbs, 0.0);
    const int64_t lead = std::max(AudioMixing_ReadAhead(Span), output < double(AudioMixMaxLead)
                                                                   ? TruncTo64(output)
                                                                   : AudioMixMaxLead);
    return std::min(lead, AudioMixMaxLead);
}

TAudioRequestPlan AudioMixing_PlanRequest(const TAudioMixClip& Clip, const TAudioReaderBufferState& State,
                                          int64_t From, int64_t To, TAudioMixSpan& Span, int64_t ReadMargin,
                                          int64_t OutputLead) {
    TAudioRequestPlan plan;
    // A seek that is already pending stays pending whatever the plan decides; the code below can
    // add a seek but does not cancel one.
    plan.Seek = State.SeekPending;
    const int64_t audioStart = Clip.StartPos + Clip.StartOffsetTime;
    // Both spans are half-open, so a request that ends exactly at audioStart, or starts exactly at
    // EndPos, does not meet the clip.
    const bool overlaps = From < Clip.EndPos && audioStart < To;
    if (overlaps) {
        plan.Result = true;
        const double rate = AudioMixing_ClampRate(Clip.PlaybackRate, Clip.StreamDuration);
        const double a = std::abs(rate);
        Span.Rate = rate;
        Span.RateAbs = a;
        Span.MixingBufferStartPos = 0;
        Span.MixingBufferEndPos = To - From;
        Span.RequestedStartPos = From;
        Span.RequestedEndPos = To;
        // Source time runs at the absolute rate from PlayFromPos, even for a backward clip, which
        // is mirrored once the limits are applied. With audioStart at 10 s, PlayFromPos at 2 s and
        // rate 2, a request of 9.9 to 10.1 s gives s = 1.8 s and e = 2.2 s.
        int64_t s = TruncTo64(double(From - audioStart) * a + double(Clip.PlayFromPos));
        int64_t e = TruncTo64(double(To - audioStart) * a + double(Clip.PlayFromPos));
        // The request began before the clip, so the mix starts later in the buffer. In the example
        // above 0.2 s of source is missing, which is 0.1 s of timeline at rate 2; s then moves up
        // to 2 s.
        if (s < Clip.PlayFromPos) {
            Span.MixingBufferStartPos += TruncTo64(double(Clip.PlayFromPos - s) / a);
            s = Clip.PlayFromPos;
        }
        // Truncation can leave an empty span even though the timeline overlaps: one unit at rate
        // 0.5 is half a unit of source and becomes 0. Such a request contributes nothing and asks
        // for no new seek.
        if (s >= e) {
            s = e;
            plan.Result = false;
        } else {
            // The source ends at the nearest of three limits: what the clip's length on the
            // timeline uses up, the play-to position, and the stream's duration when it is known.
            int64_t clipEnd =
                Clip.PlayFromPos + TruncTo64(double(Clip.EndPos - Clip.StartPos - Clip.StartOffsetTime) * a);
            if (Clip.PlayFromPos < Clip.PlayToPos && Clip.PlayToPos < clipEnd)
                clipEnd = Clip.PlayToPos;
            if (Clip.StreamDuration > 0 && Clip.StreamDuration < clipEnd)
                clipEnd = Clip.StreamDuration;
            // An end at or before the span's start leaves nothing to mix.
            auto limit = [&](int64_t End) {
                if (End <= 0 || !plan.Result)
                    return;
                if (End <= s) {
                    plan.Result = false;
                } else if (End < e) {
                    // Source cut from the end is turned back into timeline before the buffer span
                    // is shortened. If e is 5 s and End is 4 s at rate 2, the mix stops 0.5 s
                    // earlier. Later calls see the reduced e, so nothing is subtracted twice.
                    Span.MixingBufferEndPos -= TruncTo64(double(e - End) / a);
                    e = End;
                }
            };
            limit(clipEnd);
            // A play-to position at or before PlayFromPos is passed over when clipEnd is formed,
            // but it ends the plan without a result here, because s is at least PlayFromPos.
            if (Clip.PlayToPos > 0)
                limit(Clip.PlayToPos);
            // Mirrors the span for backward play. For a 10 s clip at rate -1 with PlayFromPos 0,
            // the timeline second from 1 to 2 s becomes source 8 to 9 s. Start and end swap roles,
            // so s stays below e, and the mix walks down from SourceEndPos.
            if (plan.Result && rate < 0.0) {
                const int64_t total =
                    TruncTo64(double(Clip.EndPos - Clip.StartPos) * a + double(Clip.PlayFromPos));
                const int64_t ns = total - e;
                e = total - s;
                s = ns;
            }
        }
        Span.SourceStartPos = s;
        Span.SourceEndPos = e;
        Span.ReadEndPos = e + std::max<int64_t>(0, ReadMargin);
        if (plan.Result) {
            const bool held = State.BufferStart < State.BufferEnd;
            const int64_t need = Span.ReadEndPos;
            // Covered means the bytes are there, the span and its read margin lie inside the
            // buffer, and LastRendered has reached the margin's end. A pending seek rules it out,
            // whatever the buffer holds.
            plan.Covers = !plan.Seek && State.BufferBytes > 0 && held && s >= State.BufferStart &&
                          need <= State.BufferEnd && State.LastRendered >= need;
            if (!plan.Covers) {
                // With the graph stopped and no end of stream recorded, reading on would bring no
                // data, so the reader has to be restarted by a seek.
                if (!plan.Seek && State.EndOfStreamPosition <= 0 && !State.GraphRunning)
                    plan.Seek = true;
                if (!plan.Seek) {
                    // Reading on is cheaper than seeking when the data comes
                    // within 10 s.
                    const int64_t spanStart = held ? State.BufferStart : State.CurrentSeekStart;
                    const int64_t spanEnd = held ? State.BufferEnd : State.LastRendered;
                    // With 5 to 8 s buffered, a span starting at 17 s is read on to, since it lies
                    // within 8 + 10 s; one at 19 s seeks unless the stream ended at or before it.
                    // A start before 5 s needs a seek in either case, because reading goes
                    // forward.
                    const bool readOn = ((State.EndOfStreamPosition > 0 && s >= State.EndOfStreamPosition) ||
                                         s <= spanEnd + ReadOnWindow) &&
                                        s >= spanStart;
                    plan.Seek = !readOn;
                }
            }
        }
        return plan;
    }
    // The clip begins soon: the reader fills the lead from the clip's first
    // sample on.
    const double clipRate = AudioMixing_ClampRate(Clip.PlaybackRate, Clip.StreamDuration);
    // From here on the request missed the clip, so Result stays false and the plan only prepares
    // the reader. A fresh span is used to work out the lead, which leaves the caller's Span.Rate
    // at the value of the last request that met the clip.
    if (To <= audioStart && clipRate > 0.0) {
        TAudioMixSpan ahead;
        ahead.Rate = clipRate;
        ahead.RateAbs = clipRate;
        const int64_t lead = AudioMixing_DecodeLead(ahead, OutputLead);
        // Near enough means at most 2 s of timeline, or a gap whose source length fits in the
        // lead. At rate 1 with a lead of 3 s, a clip 2.5 s away qualifies through the second test.
        if (audioStart - To <= AudioMixSendAhead || double(audioStart - To) * clipRate <= double(lead)) {
            const int64_t first = Clip.PlayFromPos;
            const bool held = State.BufferBytes > 0 && State.BufferStart <= first && first < State.BufferEnd;
            // The seek to the first sample is done and its data has not come.
            const bool landed = State.BufferBytes <= 0 && State.LastSetPosition == first &&
                                State.LastRendered >= 0 && State.LastRendered <= first + lead;
            // Sent again unless the graph runs and the first sample is either buffered or on its
            // way. Without the landed test, each request made while the first data is still being
            // decoded would seek again and throw that progress away.
            plan.Seek = State.SeekPending || !State.GraphRunning || !(held || landed);
            plan.SentAhead = true;
            Span.SourceStartPos = first;
            Span.SourceEndPos = first;
            Span.ReadEndPos = first + lead;
            return plan;
        }
    }
    // Before the clip: the reader waits at the clip's first sample.
    if (To <= audioStart && !plan.Seek && Span.Rate >= 0.0 && Clip.PlayFromPos < State.LastSetPosition &&
        Clip.PlayFromPos < State.LastRendered && (State.BufferBytes <= 0 || From < State.BufferStart)) {
        Span.SourceStartPos = Clip.PlayFromPos;
        Span.SourceEndPos = Clip.PlayFromPos;
        // No lead is asked for here: the read end equals the first sample.
        Span.ReadEndPos = Clip.PlayFromPos;
        plan.Seek = true;
        plan.SentAhead = true;
    }
    return plan;
}

// Reads through memcpy or single bytes, so the pointer needs no alignment. Dividing by the
// magnitude of the most negative value gives -1.0 up to just below 1.0 for the integer formats:
// 8-bit 0 is -1.0, 128 is 0 and 255 is about 0.992.
float AudioMixing_DecodeSample(const uint8_t* p, int32_t BitsPerSample, bool IsFloat) {
    switch (BitsPerSample) {
    case 8:
        return float(int32_t(p[0]) - 128) / 128.0f;
    case 16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32768.0f;
    }
    case 24: {
        int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
        // Bit 23 is the sign of a 24-bit sample, and subtracting 2^24 extends it to 32 bits:
        // 0x800000 becomes -8388608 and so -1.0, while 0xFFFFFF becomes -1.
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) / 8388608.0f;
    }
    case 32:
        if (IsFloat) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        } else {
            int32_t v;
            std::memcpy(&v, p, 4);
            return float(double(v) / 2147483648.0);
        }
    default:
        return 0.0f;
    }
}

// The two linear ramps multiply where they overlap. With a length of 4 s and both fades 3 s, Rel =
// 2 s gives 2/3 x 2/3, about 0.44. A position before the start of a fade-in, or past the length
// with a fade-out, is held at 0 instead of turning negative and inverting the signal.
double AudioMixing_FadeEnvelope(int64_t Rel, int64_t FadeInTime, int64_t FadeOutTime, int64_t ClipLength) {
    double e = 1.0;
    if (FadeInTime > 0 && Rel < FadeInTime)
        e = std::max(0.0, double(Rel) / double(FadeInTime));
    if (FadeOutTime > 0 && Rel > ClipLength - FadeOutTime)
        e *= std::max(0.0, double(ClipLength - Rel) / double(FadeOutTime));
    return e;
}

void AudioMixing_VolumeCurve(TCommandList* VolumePoints, int64_t Position, int32_t OutChannels,
                             std::array<float, 21>& Curve) {
    // Filled before the checks, so each early return leaves a neutral curve, and entries past the
    // evaluated channels stay at 1.0.
    Curve.fill(1.0f);
    if (!HoldsSetValueCommands(VolumePoints))
        return;
    const int32_t n = std::clamp(OutChannels, 0, AudioVolumeCurveMAX);
    if (n <= 0)
        return;
    static const std::array<float, 21> ones = [] {
        std::array<float, 21> c{};
        c.fill(1.0f);
        return c;
    }();
    CalcFadeValueFor_CustomSubTrackSetValueCommand(VolumePoints, Position, Curve.data(), ones.data(), n,
                                                   nullptr, nullptr, nullptr, -1);
}

void AudioMixing_TakeVolumeCurve(TCommandList* VolumePoints, int64_t From, int64_t To, int32_t OutRate,
                                 int32_t OutChannels, TAudioVolumeCurve& Curve) {
    Curve.From = From;
    Curve.Rate = OutRate;
    Curve.Channels = std::clamp(OutChannels, 0, AudioVolumeCurveMAX);
    // Frames is set to 0 first and to its real value after the values are written, so every early
    // return leaves a curve that Empty reports as empty, even if the vector still holds values
    // from an earlier request.
    Curve.Frames = 0;
    if (!HoldsSetValueCommands(VolumePoints) || Curve.Channels <= 0 || OutRate <= 0 || To < From)
        return;
    // The frames a mix of the span writes: 0 .. Rate x (To - From) / 1 s.
    const int64_t frames = int64_t(OutRate) * (To - From) / UnitsPerSecond + 1;
    const size_t n = size_t(Curve.Channels);
    // The storage grows here, ahead of the mix, which just reads it through At and so needs no
    // allocation of its own.
    Curve.Values.resize(size_t(frames) * n);
    std::array<float, 21> values;
    for (int64_t i = 0; i < frames; ++i) {
        // Each position is computed from i, not by adding up a truncated step. At 48000 a step is
        // 208.33 units; adding 208 each time would fall 16000 units behind after one second.
        AudioMixing_VolumeCurve(VolumePoints, From + i * UnitsPerSecond / OutRate, Curve.Channels, values);
        std::copy_n(values.begin(), n, Curve.Values.begin() + ptrdiff_t(size_t(i) * n));
    }
    Curve.Frames = frames;
}

// When the mix has the curve's start and rate, Index is used directly; otherwise it goes through
// time. For a curve at 48000 read by a mix at 24000 from the same start, Index 3 lies at 1250
// units, which is curve frame 6. The curve must not be empty, since the clamp needs Frames - 1 to
// be at least 0; the mix tests Empty first.
const float* TAudioVolumeCurve::At(int64_t SpanFrom, int32_t OutRate, int64_t Index) const {
    int64_t frame = Index;
    if (SpanFrom != From || OutRate != Rate) {
        const int64_t pos = SpanFrom + Index * UnitsPerSecond / std::max(OutRate, 1);
        frame = Rate > 0 ? (pos - From) * Rate / UnitsPerSecond : 0;
    }
    frame = std::clamp<int64_t>(frame, 0, Frames - 1);
    return Values.data() + size_t(frame) * size_t(Channels);
}

TAudioMixResult AudioMixing_MixIntoBuffer(const TAudioMixSource& Src, const TAudioMixSpan& Span,
                                          const TAudioMixClip& Clip, const TAudioMixGains& Gains,
                                          TSample64* Dest, int32_t NumSamplesRequested, int32_t OutRate,
                                          int32_t OutChannels, const TAudioMixPeak& Peak) {
    // A null Dest is passed on as null, so the call returns with 0 frames and an empty failure
    // text.
    return AudioMixing_MixIntoFrames(Src, Span, Clip, Gains, Dest ? Dest->F.data() : nullptr,
                                     Sample64Channels, NumSamplesRequested, OutRate, OutChannels, Peak);
}

TAudioMixResult AudioMixing_MixIntoFrames(const TAudioMixSource& Src, const TAudioMixSpan& Span,
                                          const TAudioMixClip& Clip, const TAudioMixGains& Gains,
                                          double* Dest, int32_t FrameStride, int32_t NumSamplesRequested,
                                          int32_t OutRate, int32_t OutChannels, const TAudioMixPeak& Peak) {
    TAudioMixResult r;
    if (!Dest || FrameStride <= 0 || NumSamplesRequested <= 0 || OutRate <= 0 || Src.SampleRate <= 0 ||
        Src.Channels <= 0)
        return r;
    const int64_t Rout = OutRate;
    const int64_t Rin = Src.SampleRate;
    // A clip that begins inside the span begins with the first frame at or
    // after its start (rounded up: a span starts at the earliest unit of its
    // first frame, which lies up to a unit after the frame's exact time).
    int64_t first = std::clamp<int64_t>(
        (Rout * Span.MixingBufferStartPos + UnitsPerSecond - 1) / UnitsPerSecond, 0, NumSamplesRequested);
    // Its last frame is the last one before the span's end: a clip that ends
    // inside the span does not sound the frame at its end's time.
    const int64_t endFrames = Span.MixingBufferEndPos > 0
                                  ? (Rout * Span.MixingBufferEndPos + UnitsPerSecond - 1) / UnitsPerSecond
                                  : 0;
    // An end of 100000 units at 48000 is exactly frame 480, so the last frame written is 479. An
    // end of 0 gives -1, which leaves both mixing loops without a frame.
    const int64_t last = std::clamp<int64_t>(endFrames - 1, -1, int64_t(NumSamplesRequested) - 1);
    if (Src.FramesInside <= 0) {
        std::snprintf(r.Failure, sizeof(r.Failure), "No samples prepared (%lld)",
                      static_cast<long long>(Src.FramesInside));
        return r;
    }
    // Source positions become frame numbers relative to the first buffered frame, so they can be
    // negative or fractional. The exact values are kept next to the truncated ones to recover the
    // fraction below.
    const double sFirstExact =
        double(Span.SourceStartPos - Src.BufferStart) * double(Rin) / double(UnitsPerSecond);
    const double sLastExact = double(Span.SourceEndPos - Src.BufferStart) * double(Rin) / double(UnitsPerSecond);
    int64_t sFirst = TruncTo64(sFirstExact);
    const int64_t sLast = TruncTo64(sLastExact);
    if (sFirst >= Src.FramesInside) {
        std::snprintf(r.Failure, sizeof(r.Failure), "Sample pos of reader >= Samples prepared (%lld > %lld)",
                      static_cast<long long>(sFirst), static_cast<long long>(Src.FramesInside));
        return r;
    }
    const double a = Span.RateAbs > 0.0 ? Span.RateAbs : 1.0;
    // Source frames per output frame: 44100 into 48000 at rate 1 is 0.91875, and equal rates at
    // speed 2 give 2.
    const double step = double(Rin) / double(Rout) * a;
    // Between source frames (another rate) the span goes on from where the
    // span before ended: its start keeps its fraction of a source frame,
    // which a whole frame would lose at every block's edge.
    double phase = step != 1.0 && sFirst >= 0 ? sFirstExact - double(sFirst) : 0.0;
    const double phaseBack = step != 1.0 ? sLastExact - double(sLast) : 0.0;
    // The buffer starts later than the span, so output frames are skipped until the source exists.
    // Ten missing source frames at equal rates and speed 2 move first on by 5, and reading starts
    // at frame 0 without a fraction.
    if (sFirst < 0) {
        first += TruncTo64(double(-sFirst) * (double(Rout) / double(Rin)) / a);
        sFirst = 0;
        phase = 0.0;
    }
    const bool backwards = Span.Rate < 0.0;
    const int32_t srcCh = std::min(Src.Channels, Sample64Channels);
    // Also limited by the stride, so that no channel is written into the next frame.
    const int32_t outCh = std::min(std::clamp(OutChannels, 0, Sample64Channels), FrameStride);
    // A mono source is heard on both sides: its one channel feeds the first
    // two inputs of the clip's matrix (its left and right volumes), unless
    // the matrix itself sends it to the right.
    const bool monoToStereo = srcCh == 1 && outCh >= 2 && MatrixFactor(Gains.Matrix, 0, 1) == 0.0f;
    const int32_t inCh = monoToStereo ? 2 : srcCh;
    const int32_t bytesPerSample = Src.BitsPerSample / 8;
    // Uses the source's full channel count, not srcCh, so channels beyond the mixer's limit are
    // stepped over and the next frame is still found.
    const int64_t frameBytes = int64_t(Src.Channels) * bytesPerSample;
    const bool identity = IsIdentity(Gains.Matrix);
    const bool useCurve = Gains.Curve && !Gains.Curve->Empty();
    const int64_t audioStart = Clip.StartPos + Clip.StartOffsetTime;
    const int64_t clipLength = Clip.EndPos - Clip.StartPos;
    // PlayerVolume is left out because it is applied separately, inside the rounding to float.
    const double constantGain = Gains.VolumeFactor * Gains.AudioMasterVolumeFactor;
    const bool feedPeak = Peak.Set && Peak.Enabled;
    std::array<float, 21> curve;
    curve.fill(1.0f);
    // Frames whose source lies on a whole frame (rate 1 at the same rates)
    // take the frame itself: the Hermite curve gives exactly that value.
    const bool wholeSteps = step == 1.0;

    // The sample format is chosen once per mix, not per sample.
    const int32_t kind = Src.BitsPerSample == 16 ? 16 : (Src.BitsPerSample == 32 && Src.IsFloat) ? -32 : 0;
    // Makes no bounds check, so callers must keep Idx within 0 to FramesInside - 1. A mono source
    // is doubled here, which means the matrix and both loops see two ordinary inputs.
    auto decodeFrame = [&](int64_t Idx, float* Out) {
        const uint8_t* f = Src.Bytes + Idx * frameBytes;
        if (kind == 16) {
            for (int32_t c = 0; c < srcCh; ++c) {
                int16_t x;
                std::memcpy(&x, f + c * 2, 2);
                Out[c] = float(x) / 32768.0f;
            }
        } else if (kind == -32) {
            std::memcpy(Out, f, size_t(srcCh) * 4);
        } else {
            for (int32_t c = 0; c < srcCh; ++c)
                Out[c] = AudioMixing_DecodeSample(f + c * bytesPerSample, Src.BitsPerSample, Src.IsFloat);
        }
        if (monoToStereo)
            Out[1] = Out[0];
    };
    // Positions are needed per frame only inside the fades or with volume
    // points; elsewhere the gain is the same for the whole span.
    const int64_t relFirst = Span.RequestedStartPos + first * UnitsPerSecond / Rout - audioStart;
    const int64_t relLast = Span.RequestedStartPos + last * UnitsPerSecond / Rout - audioStart;
    // Testing the two ends is enough because positions rise with i: if the first frame is past the
    // fade-in, so are all the others, and if the last is before the fade-out, none has reached it.
    const bool inFade = (Gains.FadeInTime > 0 && relFirst < Gains.FadeInTime) ||
                        (Gains.FadeOutTime > 0 && relLast > clipLength - Gains.FadeOutTime);
    const bool perFramePosition = inFade || useCurve;
    const double playerVolume = Gains.PlayerVolume;
    // A mono output has no sides to balance.
    const bool balanced = outCh >= 2 && (Gains.Balance[0] != 1.0 || Gains.Balance[1] != 1.0);

    // The condition lists everything that would make a frame need its own position, interpolation
    // or per-channel factor. A new per-frame or per-channel effect has to be excluded here too, or
    // it would be lost for plain clips.
    if (wholeSteps && !backwards && identity && !perFramePosition && !balanced) {
        // Frame i takes source frame sFirst + (i - first), all at one gain:
        // runs of frames between the peak set's publishing frames.
        if (last >= first)
            r.Frames = int32_t(last - first + 1);
        // Stops at the last buffered frame: with 480 frames inside and sFirst at 470, at most 10
        // are mixed. Frames still counts the whole range, as the loop below does for frames
        // without a source.
        const int64_t end = std::min(last, first + (Src.FramesInside - 1 - sFirst));
        const bool stereo16 = kind == 16 && inCh == 2 && Src.Channels == 2 && outCh == 2;
        for (int64_t i = first; i <= end;) {
            int64_t n = end - i + 1;
            bool publish = false, counting = false;
            double* worker = nullptr;
            if (feedPeak) {
                worker = Peak.Set->Worker().F.data();
                const int64_t quiet = Peak.Set->PeakFramesBeforePublish();
                counting = quiet >= 0;
                // Cuts the run so that the publishing frame is its last. With 480 frames left and
                // an answer of 100, the run is 101 frames: 100 are counted and the last goes to
                // CheckProcessPeakSample. The peaks of a run must be in the worker before that
                // call, so the order of mixing and publishing matters. A negative answer leaves
                // the run whole and uncounted.
                if (counting && quiet < n) {
                    n = quiet + 1;
                    publish = true;
                }
            }
            const int64_t srcFrame = sFirst + (i - first);
            double* d = Dest + i * FrameStride;
            if (stereo16)
                MixConsecutiveStereo16(Src.Bytes, srcFrame, d, FrameStride, n, playerVolume, constantGain,
                                       worker);
            else
                MixConsecutiveFrames(decodeFrame, srcFrame, d, FrameStride, n, inCh, outCh, playerVolume,
                                     constantGain, worker);
            if (publish) {
                Peak.Set->CountPeakFrames(n - 1);
                Peak.Set->CheckProcessPeakSample(Peak.StartFactor, Peak.EndFactor, i + n - 1, Peak.Forward);
            } else if (counting) {
                Peak.Set->CountPeakFrames(n);
            }
            i += n;
        }
        return r;
    }

    float w[4][Sample64Channels];
    float v[Sample64Channels];
    for (int64_t i = first; i <= last; ++i) {
        ++r.Frames;
        // Backward mixes start at the span's end and walk down. Multiplying by i - first, instead
        // of adding step each time, keeps rounding errors from building up over a long span.
        const double p = backwards ? double(sLast) + phaseBack - double(i - first) * step
                                   : double(sFirst) + phase + double(i - first) * step;
        const double idxF = std::trunc(p);
        const int64_t idx = int64_t(idxF);
        const float s = float(p - idxF);
        // A frame outside the buffer adds nothing and skips the peak call, though it is already
        // counted in Frames.
        if (idx < 0 || idx >= Src.FramesInside)
            continue;
        if (wholeSteps && s == 0.0f) {
            decodeFrame(idx, v);
        } else {
            const bool hasPrev = idx - 1 >= 0;
            const bool hasNext = idx + 1 < Src.FramesInside;
            const bool hasNext2 = idx + 2 < Src.FramesInside;
            decodeFrame(idx, w[1]);
            // Interpolation needs a neighbour on each side. At the edges of the buffer the frame
            // is taken as it stands, and without a second following frame the end slope falls back
            // to P1 - P0. The read margin of the plan is what keeps the following frames decoded.
            if (hasPrev && hasNext) {
                decodeFrame(idx - 1, w[0]);
                decodeFrame(idx + 1, w[2]);
                if (hasNext2)
                    decodeFrame(idx + 2, w[3]);
                const float s2 = s * s;
                const float s3 = s2 * s;
                const float h00 = 2 * s3 - 3 * s2 + 1;
                const float h10 = s3 - 2 * s2 + s;
                const float h01 = -2 * s3 + 3 * s2;
                const float h11 = s3 - s2;
                for (int32_t c = 0; c < inCh; ++c) {
                    const float P0 = w[1][c];
                    const float P1 = w[2][c];
                    // The slopes are central differences. For the neighbours 0, 0, 1, 0 at s =
                    // 0.5, T0 is 0.5 and T1 is 0, giving 0.125 x 0.5 + 0.5 x 1 = 0.5625, where a
                    // straight line would give 0.5.
                    const float T0 = ((P0 - w[0][c]) + (P1 - P0)) / 2;
                    const float T1 = hasNext2 ? ((P1 - P0) + (w[3][c] - P1)) / 2 : P1 - P0;
                    v[c] = h00 * P0 + h10 * T0 + h01 * P1 + h11 * T1;
                }
            } else {
                std::copy_n(w[1], inCh, v);
            }
        }
        double gain = constantGain;
        if (perFramePosition) {
            const int64_t pos = Span.RequestedStartPos + i * UnitsPerSecond / Rout;
            gain *=
                AudioMixing_FadeEnvelope(pos - audioStart, Gains.FadeInTime, Gains.FadeOutTime, clipLength);
            if (useCurve) {
                // The index is i, counted from the start of the request and not from first,
                // because the curve was taken from the request's start. Channels the curve does
                // not hold keep the 1.0 they were filled with.
                const float* taken = Gains.Curve->At(Span.RequestedStartPos, OutRate, i);
                std::copy_n(taken, std::min(outCh, Gains.Curve->Channels), curve.begin());
            }
        }
        double in[Sample64Channels];
        for (int32_t c = 0; c < inCh; ++c)
            in[c] = double(float(v[c] * playerVolume)) * gain;
        double* d = Dest + i * FrameStride;
        for (int32_t o = 0; o < outCh; ++o) {
            double sum;
            if (identity) {
                sum = o < inCh ? in[o] : 0.0;
            } else {
                sum = 0.0;
                for (int32_t c = 0; c < inCh; ++c)
                    sum += in[c] * double(MatrixFactor(Gains.Matrix, c, o));
            }
            // Curve and balance act after the matrix, so they scale output channels, not source
            // channels.
            sum *= double(curve[size_t(o)]);
            if (balanced && o < 2)
                sum *= Gains.Balance[o];
            d[o] += sum;
            if (feedPeak) {
                // The peak follows what this clip adds, not the total in Dest, which may already
                // hold other sources.
                double& worker = Peak.Set->Worker().F[size_t(o)];
                worker = std::max(worker, std::abs(sum));
            }
        }
        if (feedPeak)
            Peak.Set->CheckProcessPeakSample(Peak.StartFactor, Peak.EndFactor, i, Peak.Forward);
    }
    return r;
}

// Runs levels instead of samples through the gains, leaving out the mixer's main volume and the
// balance. A null array makes the call do nothing.
void AudioMixing_CalcChannelVolumesAtPos(float* OutputVolumes, const float* InputVolumes,
                                         int32_t NumInputChannels, int32_t NumOutputChannels,
                                         TCommandList* VolumePointsCommandList, int64_t Position,
                                         const TZRL_StreamingMediaDataObject& Data, int64_t FadeInTime,
                                         int64_t FadeOutTime, int32_t WavePlayerNr) {
    if (!OutputVolumes || !InputVolumes)
        return;
    const int32_t nIn = std::clamp(NumInputChannels, 0, Sample64Channels);
    const int32_t nOut = std::clamp(NumOutputChannels, 0, Sample64Channels);
    const int64_t rel = Position - Data.StartPos() - Data.StartOffsetTime();
    const double e = AudioMixing_FadeEnvelope(rel, FadeInTime, FadeOutTime, Data.EndPos() - Data.StartPos());
    std::array<float, 21> curve;
    AudioMixing_VolumeCurve(VolumePointsCommandList, Position, nOut, curve);
    const int32_t n = std::max(nIn, nOut);
    float in[Sample64Channels] = {};
    // The inputs are copied before the outputs are cleared, so both pointers may name the same
    // array. Outputs between nOut and the larger count end up as 0.
    std::copy_n(InputVolumes, n, in);
    std::fill_n(OutputVolumes, n, 0.0f);
    const double gain =
        double(Data.GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr)) * e * Data.AudioMasterVolumeFactor();
    // Held in a local so that the pointer handed to MatrixFactor stays valid through the loops.
    const TZRL_AudioChannelMixerFactors matrix = Data.AudioChannelMixer_FactorsForMixing();
    const TZRL_AudioChannelMixerFactors* m = &matrix;
    for (int32_t o = 0; o < nOut; ++o) {
        double sum = 0.0;
        for (int32_t c = 0; c < nIn; ++c)
            sum += double(in[c]) * gain * double(MatrixFactor(m, c, o));
        OutputVolumes[o] = float(sum * double(curve[size_t(o)]));
    }
}

} // namespace marlith
