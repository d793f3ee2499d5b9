/*
 * Decides, from one snapshot of player, filter and sample list, whether the pipeline seeks in this
 * pass and which stream range is filled next. ZRL_DecideMultibufferSeeking copies the fill range
 * and sizes into the result, clamps the target and picks a way: filter not ready, player stopped,
 * engine, or a plain comparison of delays. Only the engine way plans new fill ranges and can ask
 * for the list to be cleared. Nothing is kept between calls, so the returned Fill has to come back
 * as the next input; the backward chunks are chained through its Start.
 */
#include "media/ZRL_VideoOnTexture_Multibuffer.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace mbdecision {
constexpr int64_t MS(int64_t Value) { return Value * ZRL_RefTimePerMS; }
} // namespace mbdecision

TZRL_MultibufferSizes ZRL_MultibufferSizes(int64_t LengthSetting, double FrameTimeMS) {
    using mbdecision::MS;
    TZRL_MultibufferSizes out;
    // Between 100 ms and the hour the clip editor offers: a length stored
    // beyond that would ask for more frames than a sample count holds.
    out.Length = std::clamp(LengthSetting, MS(100), MS(3600000));
    out.PositionOffset = out.Length / 4;
    if (FrameTimeMS > 0) {
        // The frame time is held between 5 ms and 1000 ms and the count at 4 or more. A length of
        // 2 s at 40 ms gives 20,000,000 / 400,000 = 50 samples; an hour at 5 ms gives 720,000,
        // which still fits the 32-bit count.
        const double frame = std::min(FrameTimeMS, 1000.0);
        out.NumSamplesSoll =
            int32_t(std::trunc(std::max(double(out.Length) / (std::max(frame, 5.0) * ZRL_RefTimePerMS), 4.0)));
    } else {
        // Without a frame rate 20 ms per sample is assumed, so 2 s gives 100 samples.
        out.NumSamplesSoll = int32_t(out.Length / ZRL_RefTimePerMS / 20);
    }
    return out;
}

// The lower bound goes first, so an end before A wins: Target 10, A 50 and E 30 give 30. An E or
// ET of 0 or less sets no limit.
int64_t ZRL_ClampPositionSoll(int64_t Target, int64_t A, int64_t E, int64_t ET) {
    int64_t s = std::max(Target, A);
    if (E > 0 && s > E)
        s = E;
    if (ET > 0 && ET < s)
        s = ET;
    return s;
}

bool ZRL_MultibufferRestartAtBufferStart(TZRL_MultibufferFillRange& Fill, bool Forwards, int64_t F, int64_t S,
                                         int64_t Min, int64_t Max) {
    if (!Forwards)
        return false;
    if (std::max(F, S) < Min && Max >= S)
        return false;
    Fill.MarkFinishedAt(Min);
    return true;
}

bool ZRL_MultibufferIsPositionReallyInBuffer(int64_t Position, const TZRL_MultibufferFillRange& Fill, int64_t T,
                                             bool EOS, int64_t D, int64_t Min, int64_t Max, bool& Resync) {
    // Only a settled fill gives a reliable answer: no fill is pending, the position or the frame
    // in work has reached its end, or the stream is over. While unsettled, the answer is false and
    // Resync stays false, so the player just waits.
    const bool settled = Fill.IsIdleOrFinished() || Position >= Fill.End || T >= Fill.End || EOS;
    const int64_t half = int64_t(std::llround(double(D) * 0.5));
    const bool answer = Position + half >= Min && Max >= Position - half && settled;
    Resync = !answer && settled;
    return answer;
}

namespace {

// The engine's part of the decision (sizes, whole range, forward and
// backward fills) once the target S of the pass is known.
void DecideWithEngine(const TZRL_MultibufferDecisionInput& In, TZRL_MultibufferDecision& Out) {
    using mbdecision::MS;
    // Fill, need and S are references into Out, so each early return leaves a complete result.
    TZRL_MultibufferFillRange& fill = Out.Fill;
    const int64_t A = In.A, D = In.D, F = In.F, T = In.T, ET = In.ET, Min = In.Min, Max = In.Max;
    const int64_t E = Out.E, OS = In.OffsetSoll, PF = In.PlayFrom;
    const int32_t N = In.N;
    const bool EOS = In.EOS, fwd = In.Forwards;
    bool& need = Out.NeedSeek;

    // Sizes the list can really hold now.
    const int64_t n = std::max(In.NumSamplesIst, In.NumSamplesSoll);
    Out.LengthIst = In.FrameTimeMS > 0 ? int64_t(std::trunc(double(n) * In.FrameTimeMS * ZRL_RefTimePerMS))
                                       : n * In.FilterFrameTimeDeltaSoll;
    // A quarter of the real length, at most 10 s: 50 samples of 40 ms make 2 s and O becomes 500
    // ms.
    const int64_t O = std::min(Out.LengthIst / 4, MS(10000));
    Out.OffsetIst = O;
    int64_t& S = Out.PositionSoll;
    if (A < E && E < S)
        S = E;
    if (S < A)
        S = A;

    // The whole playable range is in the list.
    if (std::max(A, F) >= Min - D && Max + D >= E) {
        need = false;
        if (fill.IsFillingAndNotFinished()) {
            Out.Info << QStringLiteral("[completing last area...]");
            // Shrinks the pending range to one unit, which the next pass reads as finished.
            if (T >= fill.End || EOS)
                fill.Start = fill.End - 1;
        } else {
            Out.Info << QStringLiteral("[*completely buffered*]");
        }
        Out.Sleep100 = true;
        return;
    }

    // Forwards: the fill follows the target.
    if ((fwd || A >= S) && fill.IsIdleOrFinished() && (E <= 0 || E >= S)) {
        const bool far = (N < 1 || Max + O + MS(2000) < S) ? true : std::max(S, F) < Min;
        // A finished fill asks earlier than an idle one. With Max 10 s and O 0.5 s it asks once S
        // passes 9.5 s, the idle one only past 12.5 s.
        need = far || (fill.IsFinished() && Max - O < S);
        if (need) {
            if (N >= 1 && std::max(A, F) < S && S < Min - D && Min - O < S) {
                // The target lies just before the list: fill the gap.
                if (F + D + 1 < Min) {
                    // The list is kept here, as the new range joins its start without a clear
                    // request.
                    fill.End = Min;
                    fill.Start = std::max(Min - O, F);
                } else {
                    fill.Stop();
                    need = false;
                }
            } else {
                // An empty list seeks unless the filter already seeked to S. Otherwise the wider 5
                // s margin applies, so a target slightly past the end is left to the running
                // stream.
                if (N == 0 && S != In.FilterActualSeekedPosition)
                    need = true;
                else
                    need = Max + O + MS(5000) < S || std::max(S, F) < Min - D;
                if (need)
                    Out.ClearAtNextSeeking = TZRL_ClearAtNextSeeking::Set;
            }
            // Turned idle, so that the finished test above does not raise the need again in the
            // next pass.
            if (fill.IsFinished())
                fill.Stop();
        }
        return;
    }

    // Backwards: the list is filled chunk by chunk towards earlier positions.
    const int64_t usedHalf = (Max - Min) / 2;
    // Backwards, a new chunk is wanted once the target comes within O of the list's start: with
    // Min 20 s and O 0.5 s, at S 20.4 s.
    if (N < 1 || (fill.IsIdleOrFinished() && !fwd && S < Min + O)) {
        need = true;
    } else if (fill.IsFillingAndNotFinished()) {
        need = true;
        if (std::max(S, F) >= std::max(fill.Start, Min) + usedHalf)
            need = (Max < S || (fwd && Max - O < S)) && T >= fill.End && !EOS;
    } else {
        need = false;
    }
    if (fill.IsFilling() && ET > 0 && ET < fill.End && T >= ET)
        need = true;
    if (!need)
        return;

    const bool farBefore = N <= 0 || (fill.IsFilling() && S < std::min(fill.Start, Min) - O);
    if (!farBefore && (fill.IsFillingAndNotFinished() || F >= S || S >= Min + O) &&
        (Max >= S || fwd || Max >= E - D || EOS) && (ET <= 0 || ET >= fill.End)) {
        // The next chunk waits until the filter has reached the end of the current one, or the
        // stream ended with the filter still at the player's last seek.
        bool go = fill.IsFillingAndNotFinished() && N > 0 &&
                  (T >= fill.End || (EOS && In.FilterActualSeekedPosition == In.SeekedActualPosition));
        if (go && !fwd) {
            go = std::max(S, F) < std::max(fill.Start, Min) + 2 * O &&
                 (std::max(S, F) < Max - 2 * OS || std::max(A, F) >= S) && fill.Start >= PF && fill.Start >= F;
        }
        if (go) {
            if (E != 0 && S >= E - OS) {
                ZRL_MultibufferRestartAtBufferStart(fill, fwd, F, S, Min, Max);
                need = false;
            } else if (ZRL_MultibufferRestartAtBufferStart(fill, fwd, F, S, Min, Max)) {
                need = false;
            } else {
                // The next chunk ends where the previous one began.
                fill.End = fill.Start;
                // With O 0.5 s, a chunk from 10.0 to 10.5 s is followed by 9.5 to 10.0 s. The
                // limits PF and F may shorten it; if nothing remains, the fill is marked finished.
                fill.Start = fill.End - std::max(std::min(Out.LengthIst / 4, O), MS(300));
                fill.Start = std::max({fill.Start, PF, F});
                if (fill.Start >= fill.End) {
                    fill.MarkFinishedAt(Min);
                    need = false;
                }
            }
        } else {
            ZRL_MultibufferRestartAtBufferStart(fill, fwd, F, S, Min, Max);
            need = false;
        }
        return;
    }

    const bool near = N >= 1 && !(fill.IsFillingAndNotFinished() && T < fill.End) && Min - std::max(O, MS(1000)) < S;
    if (!near || (Max < S && E - D >= Max)) {
        if (fill.IsFilling() && fill.Start <= S && S < fill.End) {
            need = false;
        } else {
            Out.ClearAtNextSeeking = TZRL_ClearAtNextSeeking::Set;
            // Too far away for a chunk: the list is rebuilt around the target. S 60 s with OS and
            // O at 0.5 s gives 58.5 to 60.5 s.
            fill.End = std::max(F, S) + OS;
            if (0 < E && E < fill.End)
                fill.End = E;
            fill.Start = fill.End - std::max(4 * O, MS(1000));
        }
    } else if (F + D + 1 < Min) {
        fill.End = Min;
        fill.Start = std::min(Min - O, Max - std::max(4 * O, MS(1000)));
    } else {
        need = false;
    }
    fill.End = std::max({fill.End, PF, F});
    fill.Start = std::max({fill.Start, PF, F});
    if (fill.Start >= fill.End || fill.End < D) {
        fill.MarkFinishedAt(Min);
        // Takes back a clear request made above, since no seek follows to refill the list.
        Out.ClearAtNextSeeking = TZRL_ClearAtNextSeeking::Cleared;
        need = false;
    }
}

} // namespace

TZRL_MultibufferDecision ZRL_DecideMultibufferSeeking(const TZRL_MultibufferDecisionInput& In) {
    TZRL_MultibufferDecision out;
    out.Fill = In.Fill;
    out.E = In.E;
    out.LengthIst = In.LengthIst;
    out.OffsetIst = In.OffsetIst;
    out.PositionSoll = In.TargetUnclamped;

    if (!In.FilterAllocatedAndReady) {
        out.NeedSeek = In.StatusClosedOrStopped;
    } else if (In.StatusClosedOrStopped) {
        out.PositionSoll = ZRL_ClampPositionSoll(In.TargetUnclamped, In.A, out.E, In.ET);
        // While stopped, only a target that moved since the last pass seeks.
        out.NeedSeek = out.PositionSoll != In.PositionSoll_Last;
        out.RememberLastRendered = out.NeedSeek;
        out.Fill.Stop();
    } else {
        // The filter saw the stream end: the range ends there.
        if (In.EOS && In.ET > 0) {
            if (In.ET < out.E || out.E == 0)
                out.E = In.ET;
            // A fill past the real end would wait for frames that never come. With ET 90, a fill
            // from 95 to 120 becomes 89 to 90, which counts as finished.
            if (out.Fill.IsFilling() && In.ET < out.Fill.End) {
                out.Fill.End = In.ET;
                if (out.Fill.Start >= In.ET)
                    out.Fill.Start = In.ET - 1;
            }
        }
        out.PositionSoll = ZRL_ClampPositionSoll(In.TargetUnclamped, In.A, out.E, In.ET);
        if (In.UseMultibufferEngine) {
            DecideWithEngine(In, out);
        } else {
            const int64_t sollMS = out.PositionSoll / ZRL_RefTimePerMS, istMS = In.PositionIst / ZRL_RefTimePerMS;
            const int64_t maxDelayMS = In.MaxDelay / ZRL_RefTimePerMS;
            if (In.UseLiveClock)
                out.NeedSeek = sollMS + 100 < istMS || (In.FilterBehind && istMS < sollMS - maxDelayMS);
            else
                out.NeedSeek = out.PositionSoll + In.D < In.PositionIst || istMS < sollMS - maxDelayMS;
        }
    }

    // Clamped again because the engine moved its target and E may have been cut.
    if (out.NeedSeek)
        out.PositionSoll = ZRL_ClampPositionSoll(In.TargetUnclamped, In.A, out.E, In.ET);
    if (In.HasMediaSeeking && (out.NeedSeek || In.CurrentFlagSet || In.StopFlagSet)) {
        // Must be read before NeedSeek is forced below; otherwise a pass with only the stop flag
        // would report an absolute current position.
        out.CurrentFlagAbsolute = out.NeedSeek && !In.CurrentFlagSet;
        out.NeedSeek = true;
    }
    return out;
}

} // namespace marlith
