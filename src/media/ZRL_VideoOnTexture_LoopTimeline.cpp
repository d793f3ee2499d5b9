// The loop player's arithmetic: update pass, triggers, loop duration.

#include "media/ZRL_VideoOnTexture_LoopTimeline.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace marlith {

// Works out from clock and trigger times where two alternating players stand in a looping video,
// how strongly each is blended in and what its audio does. All methods of the timeline share the
// state S, and times are in 100-ns units. CalcLoopDuration has to set loop length and crossfade
// before a pass can count loops. The triggers mostly record a moment and a fade length, which
// UpdatePass acts on when the clock gets there; TriggerStart and SetPlayPositionTotal may also run
// a pass themselves. No lock is taken, so calls on one timeline must not overlap.
int64_t ZRL_RoundHalfEven(double Value) {
    // nearbyint follows the rounding mode, which the program never changes
    // from to-nearest-even; say so explicitly for threads that might.
    const int old = std::fegetround();
    if (old != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(Value);
    if (old != FE_TONEAREST)
        std::fesetround(old);
    // The value must fit into 64 bits; converting NaN or a larger double is undefined.
    return int64_t(r);
}

namespace {

double Clamp01(double V) { return std::clamp(V, 0.0, 1.0); }

} // namespace

void TZRL_LoopPlayerTimeline::CalcLoopDuration(int64_t StreamDuration, int64_t PlayFromPos, int64_t PlayToPos,
                                               int64_t DurationOffset, int64_t CrossfadeTime, int32_t NumLoops) {
    // The old positions were measured against the previous loop length.
    S.CachedPlayPosition[0] = S.CachedPlayPosition[1] = 0;
    int64_t l = StreamDuration;
    if (l > 0) {
        // For a 60 s stream, 10 s to 30 s gives a 20 s loop. If the end is not after the start,
        // the loop runs to the end of the stream: from 10 s it lasts 50 s. A start beyond the
        // stream still leaves a length of one unit.
        if (PlayFromPos < PlayToPos)
            l = std::min(l, PlayToPos - PlayFromPos);
        else
            l = l - std::min(PlayFromPos, l - 1);
    }
    if (DurationOffset != 0)
        l = std::max<int64_t>(0, l + DurationOffset);
    S.Loop_Duration = l;
    // The crossfade is held to half the loop less 0.5 s, so a 20 s loop allows 9.5 s and one of 1
    // s or less gets none. This keeps L - C above zero for a loop with length, and UpdatePass
    // divides by that difference. Without repeats there is nothing to fade into.
    S.Loop_CrossfadeTime = NumLoops == 0 ? 0 : std::max<int64_t>(0, std::min(CrossfadeTime, l / 2 - 5000000));
}

// The active player is anchored at total position 0. The other has no base time and stays out of
// the position arithmetic until a loop change gives it one.
void TZRL_LoopPlayerTimeline::ResetPlayerBaseTimes() {
    S.PlayPositionBaseTime[S.ActivePlayerIndex] = 0;
    S.PlayPositionBaseTime[1 - S.ActivePlayerIndex] = ZRL_LoopNoBaseTime;
}

// Puts the state back to ready after a stop has faded out. Clearing the stop time also ends the
// idle condition that led here.
void TZRL_LoopPlayerTimeline::EndRun(TZRL_LoopUpdateOutput& Out) {
    ++Out.EndInteractivity;
    S.TriggerReadyToTrigger = true;
    S.IsPlaying = false;
    S.Loop_NumLoopsDone = 0;
    S.TriggeredPAUSEMode = false;
    Out.ResetPauseEvent = true;
    S.TriggerStartPosition = S.TriggerPausePosition = S.TriggerResumePosition = S.TriggerStopPosition = 0;
    S.CachedDynamicBasePlayPosition = 0;
    S.Internal_LiveStreamDelayTime = 0;
}

// Handles one index that is not playing in this pass. Turn 0 is the inactive index and also does
// the work shared by both; turn 1 is the active one. p and f are the pass's own arrays and are
// changed in place.
void TZRL_LoopPlayerTimeline::IdleHandling(const TZRL_LoopUpdateInput& In, TZRL_LoopUpdateOutput& Out, int i, int Turn,
                                           int64_t* p, float* f) {
    const TZRL_LoopDescriptionValues& D = In.D;
    const int64_t now = In.Now;
    const bool inRange = In.PlayPosition >= D.StartPos && In.PlayPosition <= D.EndPos;
    // The live delay applies only to runs that start by position, not to those started by a
    // command.
    const int64_t delay = D.StartTriggeredByCommand ? 0 : D.LiveStreamDelayTime;
    if (inRange) {
        // Runs once per entry into the command's range; leaving the range arms it again. Unless a
        // command has to start the run, playing begins here.
        if (S.NeedsFirstTimeCheckedForStartPlaying) {
            S.NeedsFirstTimeCheckedForStartPlaying = false;
            ResetPlayerBaseTimes();
            S.CachedTotalPlayPosition = 0;
            S.IsPlaying = S.IsPlaying || !D.StartTriggeredByCommand;
            S.TriggerReadyToTrigger = !S.IsPlaying;
            S.Internal_LiveStreamDelayTime = delay;
        }
        if (!S.IsPlaying)
            S.TriggerReadyToTrigger = true;
    } else {
        ++Out.EndInteractivity;
        S.TriggerReadyToTrigger = true;
        S.TriggeredPAUSEMode = false;
        Out.ResetPauseEvent = true;
        S.IsPlaying = false;
        S.NeedsFirstTimeCheckedForStartPlaying = true;
        S.Loop_NumLoopsDone = 0;
        S.TriggerStartPosition = S.TriggerPausePosition = S.TriggerResumePosition = S.TriggerStopPosition = 0;
        S.CachedDynamicBasePlayPosition = 0;
        S.Internal_LiveStreamDelayTime = delay;
        p[i] = 0;
        if (In.Exists[i] && S.CachedPlayPosition[i] > 0) {
            S.CachedPlayPosition[i] = 0;
            Out.ResyncEvent[i] = true;
        }
    }
    if (S.TriggerStopPosition > 0 && now >= S.TriggerStopPosition + S.TriggerStopFadeOutTime) {
        // Ending the run clears the stop time, so doing it in turn 0 would keep the active index
        // from having its position and blend reset.
        if (Turn == 1)
            EndRun(Out);
        S.CachedPlayPosition[i] = 0;
        f[i] = 0.0f;
        p[i] = 0;
    }
    // A negative fade-out time leaves the last position standing after the run.
    if (!S.IsPlaying && S.CachedPlayPosition[i] > 0 && D.LiveStreamFadeOutTime >= 0)
        S.CachedPlayPosition[i] = 0;
    // p[i] may still hold the position from before the clearing above; the player then has to be
    // moved to the new one.
    if (In.Exists[i] && S.CachedPlayPosition[i] != p[i] && S.CachedPlayPosition[i] != ZRL_LoopNoBaseTime)
        Out.ResyncEvent[i] = true;
    if (Turn == 0) {
        const int a = S.ActivePlayerIndex, o = 1 - a;
        // With a negative fade-in time the active picture is already fully shown while it waits,
        // except in pause.
        f[a] = D.LiveStreamFadeInTime < 0 && !S.TriggeredPAUSEMode ? 1.0f : 0.0f;
        if (In.Exists[o]) {
            f[o] = 0.0f;
            if (S.CachedPlayPosition[o] != 0) {
                S.CachedPlayPosition[o] = 0;
                Out.ResyncEvent[o] = true;
            }
        }
        S.TimeGetTimeDynamicBasePlayPosition = 0;
        const int64_t l = S.Loop_Duration, c = S.Loop_CrossfadeTime;
        // NumLoops counts repeats after the first play: a 20 s loop with 2 s crossfade and 3
        // repeats lasts 20 + 18 * 3 = 74 s. Endless runs get a value that is not positive, which
        // switches the live fade-out off in the pass.
        S.CachedTotalPlayingTime = D.NumLoops < 0 ? -l : l + (l - c) * D.NumLoops;
        // While no start time is set, the base follows the clock so that no playing time builds up
        // before the run begins. A base supplied by the lookup takes precedence.
        if (S.TriggerStartPosition < 1) {
            int64_t base = 0;
            if (In.FindLiveStreamBaseTime && In.FindLiveStreamBaseTime(D.StartPos, In.PlayPosition, base))
                S.GetTickCountSubtract = base;
            else
                S.GetTickCountSubtract = now;
        }
        // Arms the live fade-in for the next run; the pass disarms it once the fade is over or
        // does not apply.
        S.UseLiveStreamFadeInTime = true;
    }
}

// Computes one frame in three phases: raw positions with loop counting, then blend factors and the
// end of the run, then live fades, audio and the output. p is the position to show, q the same
// position with counted loops taken off, and f the blend factor.
TZRL_LoopUpdateOutput TZRL_LoopPlayerTimeline::UpdatePass(const TZRL_LoopUpdateInput& In) {
    TZRL_LoopUpdateOutput out;
    const TZRL_LoopDescriptionValues& D = In.D;
    const int64_t now = In.Now;
    const double rate = D.PlaybackRate * S.PlaybackRate;
    const bool forward = rate >= 0;
    // Stands in for a description rate of 0, which would otherwise be a divisor below.
    const double dRate = D.PlaybackRate != 0 ? D.PlaybackRate : 1.0;
    const int64_t L = S.Loop_Duration, C = S.Loop_CrossfadeTime;
    const int32_t N = D.NumLoops;
    // With N = 2, loops remain at 0 and 1 done, the last one plays at 2, and at 3 the run is
    // exhausted. No new player is brought in during that last loop.
    auto remain = [&] { return N < 0 || S.Loop_NumLoopsDone < N; };
    auto exhausted = [&] { return N >= 0 && S.Loop_NumLoopsDone > N; };
    int64_t p[2] = {0, 0}, q[2] = {0, 0};
    float f[2] = {In.Blend[0], In.Blend[1]};
    bool resync[2] = {false, false};
    bool idled[2] = {false, false};

    // Phase 1: positions and loop counting, the other index first.
    for (int guard = 0; guard < 1000; ++guard) {
        // A handover changes the base times or the active index, so what the first turn computed
        // no longer fits and both turns are repeated. The guard bounds the number of repeats.
        bool restart = false;
        for (int turn = 0; turn < 2 && !restart; ++turn) {
            const int a = S.ActivePlayerIndex;
            const int i = turn == 0 ? 1 - a : a;
            p[i] = q[i] = S.CachedPlayPosition[i];
            resync[i] = false;
            idled[i] = false;
            // An index idles when nothing plays, its player is still loading, the locator is
            // outside the command, an unfired start lies ahead or the stop fade has run out.
            const bool idle = !S.IsPlaying || S.NeedsFirstTimeCheckedForStartPlaying || (In.Exists[i] && !In.Loaded[i]) ||
                              In.PlayPosition < D.StartPos || In.PlayPosition > D.EndPos ||
                              (!S.TriggeredPAUSEMode && S.TriggerReadyToTrigger && S.TriggerStartPosition > 0 &&
                               now < S.TriggerStartPosition) ||
                              (S.TriggerStopPosition > 0 && now >= S.TriggerStopPosition + S.TriggerStopFadeOutTime);
            if (idle) {
                idled[i] = true;
                IdleHandling(In, out, i, turn, p, f);
                p[i] = q[i] = S.CachedPlayPosition[i];
                if (In.AudioManual[i])
                    out.Audio.push_back({i, TZRL_LoopAudioCommand::GotoStart, -1, -1});
                continue;
            }
            // Trigger times are cleared only once the second index has seen them, or in the first
            // turn when there is no B.
            const bool secondTurnOrNoB = turn == 1 || !In.Exists[1];
            // Pause run out: the picture freezes.
            if (S.TriggerPausePosition > 0 && now >= S.TriggerPausePosition + S.TriggerPauseFadeOutTime) {
                // The frozen position is that of the end of the fade-out, not of this pass, so it
                // does not depend on when the pass happens to run. For a run based at 0, a pause
                // at 5 s with a 1 s fade freezes at 6 s even if the pass comes at 6.02 s.
                if (S.PlayPositionBaseTime[i] != ZRL_LoopNoBaseTime)
                    S.CachedPlayPosition[i] =
                        (S.TimeGetTimeDynamicBasePlayPosition - S.Internal_LiveStreamDelayTime) +
                        ZRL_RoundHalfEven(double(S.TriggerPausePosition + S.TriggerPauseFadeOutTime - S.GetTickCountSubtract) *
                                          S.PlaybackRate) -
                        S.PlayPositionBaseTime[i];
                S.TriggeredPAUSEMode = true;
                if (secondTurnOrNoB)
                    S.TriggerPausePosition = 0;
            }
            // Resume due: re-anchor so the video continues where it froze.
            if (S.TriggerResumePosition > 0 && now >= S.TriggerResumePosition) {
                if (S.TriggeredPAUSEMode) {
                    const int o = 1 - a;
                    if (S.PlayPositionBaseTime[a] != ZRL_LoopNoBaseTime) {
                        // With a dynamic base and delay of 0, a picture frozen at 6 s gets base
                        // time -6 s; 0.5 s after the resume the total is 0.5 s and the position
                        // 6.5 s. The other player is placed one step (L - C) further on, as the
                        // outgoing one of a crossfade.
                        S.PlayPositionBaseTime[a] = -S.CachedPlayPosition[a] - S.Internal_LiveStreamDelayTime;
                        if (In.Exists[o] && S.PlayPositionBaseTime[o] != ZRL_LoopNoBaseTime)
                            S.PlayPositionBaseTime[o] = S.PlayPositionBaseTime[a] + ZRL_RoundHalfEven(double(C - L) / dRate);
                    }
                    S.GetTickCountSubtract = S.TriggerResumePosition;
                }
                // Pause mode falls in the active index's turn, which comes second, so both turns
                // anchor from the same frozen positions. The resume time stays until its fade-in
                // is over because phase 2 reads it.
                if (i == a) {
                    S.TriggeredPAUSEMode = false;
                    if (now >= S.TriggerResumePosition + S.TriggerStartFadeInTime)
                        S.TriggerResumePosition = 0;
                }
            }
            if (S.TriggeredPAUSEMode && S.TriggerStartPosition > 0 && now >= S.TriggerStartPosition + S.TriggerStartFadeInTime) {
                S.TriggeredPAUSEMode = false;
                if (secondTurnOrNoB)
                    S.TriggerStartPosition = 0;
            }
            if (S.PlayPositionBaseTime[i] == ZRL_LoopNoBaseTime) {
                p[i] = q[i] = S.CachedPlayPosition[i];
                if (In.AudioManual[i])
                    out.Audio.push_back({i, TZRL_LoopAudioCommand::GotoStart, -1, -1});
                continue;
            }
            // A start time that is still set defines the time base in each pass, and so takes
            // precedence over a stream base time taken over from the network.
            if (S.TriggerStartPosition > 0)
                S.GetTickCountSubtract = S.TriggerStartPosition;
            if (S.TriggeredPAUSEMode) {
                p[i] = S.CachedPlayPosition[i];
                f[i] = In.Blend[i];
                continue;
            }
            const int64_t total = (S.TimeGetTimeDynamicBasePlayPosition - S.Internal_LiveStreamDelayTime) +
                                  ZRL_RoundHalfEven(double(now - S.GetTickCountSubtract) * S.PlaybackRate);
            S.CachedDynamicBasePlayPosition = total;
            // Before a start that lies ahead the total is negative; the live fades need it to
            // begin at 0.
            S.CachedTotalPlayPosition = std::max<int64_t>(0, total);
            p[i] = q[i] = ZRL_RoundHalfEven(double(total - S.PlayPositionBaseTime[i]) * D.PlaybackRate);
            out.SetRate[i] = true;
            out.Rate[i] = rate;
            if (i == a && L > 0 && !exhausted() && L - C > 0) {
                while (!exhausted()) {
                    const int o = 1 - S.ActivePlayerIndex;
                    const int64_t step = L - C;
                    // Whole loops but the last two are counted in one go, an
                    // even number so that the same player stays active: a
                    // loop a few units long would else be stepped through
                    // once per unit on every pass, for ever longer as the
                    // run goes on. An endless run counts up to half the
                    // 32-bit range (there only the first loop is told apart).
                    int64_t whole = forward ? q[i] / step : (q[i] < C ? (C - q[i] + step - 1) / step : 0);
                    // At most N + 1 plays are counted in all, so the shortcut cannot run past the
                    // end.
                    if (N >= 0)
                        whole = std::min<int64_t>(whole, int64_t(N) + 1 - S.Loop_NumLoopsDone);
                    // With a step of 100 and q at 1050, whole is 10 and skip is 8. That leaves q
                    // at 250, and the two remaining loops go through the normal handover below.
                    if (const int64_t skip = (whole - 2) & ~int64_t(1); skip > 0) {
                        if (In.Exists[o] && remain()) {
                            const int64_t loop = ZRL_RoundHalfEven(double(step) / dRate) * (forward ? 1 : -1);
                            S.PlayPositionBaseTime[S.ActivePlayerIndex] += skip * loop;
                            S.PlayPositionBaseTime[o] = S.PlayPositionBaseTime[S.ActivePlayerIndex] - loop;
                            // Both base times moved: the positions are taken again.
                            restart = true;
                        }
                        q[i] += forward ? -skip * step : skip * step;
                        // The cap leaves room for the single increments that follow.
                        S.Loop_NumLoopsDone =
                            int32_t(std::min<int64_t>(int64_t(S.Loop_NumLoopsDone) + skip, INT32_MAX / 2));
                        continue;
                    }
                    // Handover comes at the start of the crossfade, not at the loop end: with L =
                    // 20 s and C = 2 s the other player starts from 0 at 18 s and becomes the
                    // active one, while the old one plays its last 2 s.
                    if (forward && q[i] >= step) {
                        if (In.Exists[o] && remain()) {
                            S.PlayPositionBaseTime[o] = S.PlayPositionBaseTime[S.ActivePlayerIndex] + ZRL_RoundHalfEven(double(step) / dRate);
                            S.ActivePlayerIndex = o;
                        }
                        // Counted even when no player takes over; this is how the last loop
                        // becomes exhausted and the run can end.
                        q[i] -= step;
                        ++S.Loop_NumLoopsDone;
                    } else if (!forward && q[i] < C) {
                        // Playing backwards mirrors this: below C the other player comes in one
                        // step further up, so at 1.9 s with a step of 18 s it starts at 19.9 s.
                        if (In.Exists[o] && remain()) {
                            S.PlayPositionBaseTime[o] = S.PlayPositionBaseTime[S.ActivePlayerIndex] - ZRL_RoundHalfEven(double(step) / dRate);
                            S.ActivePlayerIndex = o;
                        }
                        q[i] += step;
                        ++S.Loop_NumLoopsDone;
                    } else {
                        break;
                    }
                }
                if (S.ActivePlayerIndex != a)
                    restart = true;
            }
        }
        if (!restart)
            break;
    }

    // Phase 2: fade factors, loop ends, trigger fades.
    if (!S.TriggeredPAUSEMode) {
        // Skipped in pause mode, so the frozen positions and the blend factors handed in stay as
        // they are.
        for (int turn = 0; turn < 2; ++turn) {
            const int a = S.ActivePlayerIndex;
            const int i = turn == 0 ? 1 - a : a;
            const bool active = i == a;
            // Kept from before the clamping below, because the end of the run is judged by the raw
            // position.
            const int64_t phase1 = p[i];
            if (q[i] <= 0) {
                p[i] = forward ? 0 : L;
                f[i] = active && D.LiveStreamFadeInTime < 0 ? 1.0f : 0.0f;
            } else if (q[i] < C) {
                // The first loop has no predecessor to blend with and shows in full at once.
                // Later, 0.5 s into a 2 s crossfade gives 0.25, while the outgoing player at 18.5
                // s of 20 s gets 0.75.
                f[i] = active && S.Loop_NumLoopsDone == 0 ? 1.0f : (!exhausted() ? float(double(q[i]) / double(C)) : 1.0f);
            } else if (C < 1 || q[i] <= L - C || q[i] >= L || exhausted()) {
                f[i] = active ? 1.0f : 0.0f;
                // A player past its end goes back to the entry point while loops remain, ready for
                // its next turn; otherwise it holds the last picture.
                if (q[i] >= L) {
                    p[i] = remain() ? (forward ? 0 : L) : (forward ? L : 0);
                    if (p[i] != S.CachedPlayPosition[i])
                        resync[i] = true;
                }
            } else {
                f[i] = float(double(L - q[i]) / double(C));
            }
            // A forward run is exhausted from L - C on but must play out: with 20 s and 2 s it is
            // counted at 18 s and ends at 20 s.
            if (active && exhausted() && S.IsPlaying) {
                if ((forward && phase1 >= L) || (!forward && phase1 <= 0)) {
                    p[i] = forward ? L : 0;
                    ++out.EndInteractivity;
                    S.TriggerReadyToTrigger = true;
                    S.IsPlaying = false;
                    S.TriggerStartPosition = 0;
                    S.Internal_LiveStreamDelayTime = 0;
                }
            }
            if (!In.Exists[i]) {
                f[i] = 0.0f;
            } else {
                double m = 1.0;
                // The first matching trigger wins, in the order stop, pause, resume, start. A stop
                // without fade time hides the picture at once, whereas a pause without one keeps
                // it visible. For a 2 s stop fade, 0.5 s in gives 0.75.
                if (S.TriggerStopPosition > 0 && now > S.TriggerStopPosition)
                    m = S.TriggerStopFadeOutTime < 1 ? 0.0
                                                     : 1.0 - double(now - S.TriggerStopPosition) / double(S.TriggerStopFadeOutTime);
                else if (S.TriggerPausePosition > 0 && now > S.TriggerPausePosition)
                    m = S.TriggerPauseFadeOutTime < 1
                            ? 1.0
                            : 1.0 - double(now - S.TriggerPausePosition) / double(S.TriggerPauseFadeOutTime);
                else if (S.TriggerResumePosition > 0 && now >= S.TriggerResumePosition)
                    m = S.TriggerStartFadeInTime < 1 ? 1.0
                                                     : double(now - S.TriggerResumePosition) / double(S.TriggerStartFadeInTime);
                else if (S.TriggerStartPosition > 0 && now >= S.TriggerStartPosition)
                    m = S.TriggerStartFadeInTime < 1 ? 1.0
                                                     : double(now - S.TriggerStartPosition) / double(S.TriggerStartFadeInTime);
                f[i] = float(double(f[i]) * Clamp01(m));
            }
            // This is the position the next pass, a pause and the triggers start from.
            S.CachedPlayPosition[i] = p[i];
        }
    }

    // Phase 3: live fades, audio, blend factors, resyncs; A then B.
    const int64_t total = S.CachedTotalPlayPosition;
    for (int i = 0; i < 2; ++i) {
        if (forward) {
            // The live fade-in applies only if no trigger time or trigger fade-in is set. The
            // divisor is one unit longer than the fade, so a fade time of 0 does not divide by
            // zero.
            if (S.UseLiveStreamFadeInTime && D.LiveStreamFadeInTime >= 0 && S.TriggerStartFadeInTime < 1 &&
                S.TriggerStartPosition < 1 && S.TriggerResumePosition < 1 && total <= D.LiveStreamFadeInTime)
                f[i] = float(double(f[i]) * double(total) / double(D.LiveStreamFadeInTime + 1));
            else
                S.UseLiveStreamFadeInTime = false;
            // For a 74 s run with a 2 s fade, 73 s gives about 0.5. The smaller value is taken so
            // that a crossfade already below it is not raised.
            if (S.CachedTotalPlayingTime > 0 && D.LiveStreamFadeOutTime >= 0 &&
                total > S.CachedTotalPlayingTime - D.LiveStreamFadeOutTime)
                f[i] = D.LiveStreamFadeOutTime == 0
                           ? 0.0f
                           : std::min(f[i], float(Clamp01(double(S.CachedTotalPlayingTime - total) /
                                                          double(D.LiveStreamFadeOutTime + 1))));
        }
        // Volume follows the blend factor, so sound crossfades along with the picture.
        if (In.AudioManual[i]) {
            if (!S.IsPlaying || !D.StreamsAudio || S.CachedPlayPosition[i] < 1 || !In.Exists[i])
                out.Audio.push_back({i, TZRL_LoopAudioCommand::GotoStart, -1, -1});
            else if (S.TriggeredPAUSEMode)
                out.Audio.push_back({i, TZRL_LoopAudioCommand::Pause, S.CachedPlayPosition[i], -1});
            else
                out.Audio.push_back({i, TZRL_LoopAudioCommand::StartAndSync, p[i],
                                     In.AudioVolume * D.AudioMasterVolumeFactor * Clamp01(f[i])});
        }
        f[i] = float(Clamp01(f[i]));
        out.F[i] = f[i];
        // Blend is reported only when it differs from what the player already has.
        if (In.Exists[i] && f[i] != In.Blend[i])
            out.SetBlend[i] = true;
        if (resync[i] && In.Exists[i])
            out.ForceResync[i] = true;
        out.P[i] = p[i];
    }
    (void)idled;
    out.Result = p[S.ActivePlayerIndex];
    return out;
}

// Resumes a paused run or starts a new one. With CheckOnly set it only tells whether that is
// possible and leaves the state alone.
bool TZRL_LoopPlayerTimeline::TriggerStart(const TZRL_LoopUpdateInput& In, int64_t Position, int32_t FadeInTimeMS,
                                           bool CheckOnly, bool Visible, TTriggerEffects& Effects) {
    auto fadeIn = [&]() -> int64_t {
        // A visible player needs no fade-in. A negative time takes the description's value; 250 ms
        // becomes 2,500,000 units.
        if (Visible)
            return 0;
        return FadeInTimeMS < 0 ? std::max<int64_t>(0, In.D.LiveStreamFadeInTime) : int64_t(FadeInTimeMS) * 10000;
    };
    // A resume must lie after the end of the pause fade, since the frozen position is that of this
    // moment.
    if (S.IsPlaying && S.TriggeredPAUSEMode && S.TriggerResumePosition == 0 &&
        Position > S.TriggerPausePosition + S.TriggerPauseFadeOutTime) {
        if (!CheckOnly) {
            S.TriggerReadyToTrigger = false;
            S.TriggerResumePosition = Position;
            S.TriggerStartFadeInTime = fadeIn();
            S.TriggerPauseFadeOutTime = S.TriggerStopFadeOutTime = 0;
            Effects.LiveStreamBaseTimeReset = true;
        }
        return true;
    }
    if (!S.IsPlaying && S.TriggerReadyToTrigger) {
        if (!CheckOnly) {
            S.IsPlaying = true;
            S.Loop_NumLoopsDone = 0;
            const int64_t fade = fadeIn();
            const int o = 1 - S.ActivePlayerIndex;
            // The player nearer the beginning becomes the active one.
            if (In.Exists[o] && S.CachedPlayPosition[o] < S.CachedPlayPosition[S.ActivePlayerIndex])
                S.ActivePlayerIndex = o;
            ResetPlayerBaseTimes();
            // The pass below runs with no start time set but counts from Position, which brings
            // the players to the beginning of the new run.
            S.TriggerStartPosition = 0;
            S.GetTickCountSubtract = Position;
            Effects.Pass = UpdatePass(In);
            Effects.RanPass = true;
            // The pass may have moved the base times and counted loops, so both are reset again.
            // The trigger fields are written only afterwards, as the pass would already have acted
            // on them or overwritten them.
            ResetPlayerBaseTimes();
            Effects.ResyncActive = true;
            Effects.ResyncOther = In.Exists[1 - S.ActivePlayerIndex];
            S.TriggerPausePosition = S.TriggerStopPosition = 0;
            S.Loop_NumLoopsDone = 0;
            S.TriggerReadyToTrigger = false;
            S.TriggerStartPosition = Position;
            S.TriggerStartFadeInTime = fade;
            S.TriggerPauseFadeOutTime = S.TriggerStopFadeOutTime = 0;
            Effects.LiveStreamBaseTimeReset = true;
        }
        return true;
    }
    return false;
}

bool TZRL_LoopPlayerTimeline::TriggerPause(int64_t Position, int32_t FadeOutTimeMS, TTriggerEffects& Effects) {
    // Refused while a pause, resume or stop is still under way, so that their fades do not mix.
    if (S.IsPlaying && !S.TriggeredPAUSEMode && S.TriggerPausePosition == 0 && S.TriggerResumePosition == 0 &&
        S.TriggerStopPosition == 0) {
        // A start time left standing would make the next pass lift the pause again as soon as its
        // fade-in time had passed.
        S.TriggerStartPosition = 0;
        S.TriggerPausePosition = Position;
        S.TriggerPauseFadeOutTime = std::max<int64_t>(0, int64_t(FadeOutTimeMS) * 10000);
        Effects.LiveStreamBaseTimeReset = true;
        return true;
    }
    return false;
}

bool TZRL_LoopPlayerTimeline::TriggerStop(const TZRL_LoopDescriptionValues& D, int64_t Position, int32_t FadeOutTimeMS,
                                          bool Visible, TTriggerEffects& Effects) {
    // The first stop counts; later ones neither move it nor change its fade.
    if (S.TriggerStopPosition != 0)
        return false;
    if (!S.IsPlaying) {
        S.CachedPlayPosition[0] = S.CachedPlayPosition[1] = 0;
        return false;
    }
    // A stop never comes before a pending start or resume: asked for at 10 s with a start at 12 s,
    // it takes effect at 12 s.
    S.TriggerStopPosition = std::max({S.TriggerResumePosition, Position, S.TriggerStartPosition});
    // Nothing is on screen and nothing is about to appear, so the run may end without a fade.
    if (S.TriggerStartPosition == 0 && S.TriggerResumePosition == 0 && !Visible)
        S.TriggerStopFadeOutTime = 0;
    else
        S.TriggerStopFadeOutTime =
            FadeOutTimeMS < 0 ? std::max<int64_t>(0, D.LiveStreamFadeOutTime) : int64_t(FadeOutTimeMS) * 10000;
    Effects.LiveStreamBaseTimeReset = true;
    return true;
}

void TZRL_LoopPlayerTimeline::SetPlaybackRate(double Rate, int64_t Now) {
    if (Rate == S.PlaybackRate)
        return;
    // The pass subtracts the delay from this base again: add it back so the
    // total position goes on from where the last pass left it.
    S.TimeGetTimeDynamicBasePlayPosition = S.CachedDynamicBasePlayPosition + S.Internal_LiveStreamDelayTime;
    S.PlaybackRate = Rate;
    // From here only time at the new rate is added: changed to rate 2 at a total of 10 s, the
    // total 3 s later is 16 s.
    S.GetTickCountSubtract = Now;
}

// Leaves the run paused at Position, starting it first if needed. The result is a bit mask of
// players to move: 1 for the active, 2 for the other, and 0 if no run could be started.
int TZRL_LoopPlayerTimeline::SetPlayPositionTotal(const TZRL_LoopUpdateInput& In, int64_t Position,
                                                  bool OtherStreamsForward, TTriggerEffects& Effects) {
    if (!S.IsPlaying)
        TriggerStart(In, In.Now, -1, false, false, Effects);
    if (!S.IsPlaying)
        return 0;
    int resyncs = 1;
    if (!S.TriggeredPAUSEMode) {
        // A pause without fade at the current time takes effect within the pass that follows, so
        // the positions written below are not computed over by it.
        TriggerPause(In.Now, 0, Effects);
        Effects.Pass = UpdatePass(In);
        Effects.RanPass = true;
    }
    const int64_t L = S.Loop_Duration, C = S.Loop_CrossfadeTime;
    const int a = S.ActivePlayerIndex, o = 1 - a;
    // A later resume anchors the base times to these cached positions.
    S.CachedPlayPosition[a] = std::clamp<int64_t>(Position, 0, std::max<int64_t>(0, L));
    if (C > 0 && In.Exists[o] && S.PlayPositionBaseTime[o] != ZRL_LoopNoBaseTime) {
        const int64_t x = S.CachedPlayPosition[a];
        const int32_t N = In.D.NumLoops;
        // With L = 20 s and C = 2 s, 0.5 s into a repeated loop puts the outgoing player at 18.5
        // s. Near the end, 19 s puts the incoming one at 1 s; before the crossfade it is held at
        // 0.
        if (x < C && S.Loop_NumLoopsDone > 0)
            S.CachedPlayPosition[o] = std::clamp<int64_t>(L - C + x, 0, L);
        else if (N < 0 || S.Loop_NumLoopsDone < N)
            S.CachedPlayPosition[o] = std::clamp<int64_t>(x - L + C, 0, L);
        else
            S.CachedPlayPosition[o] = OtherStreamsForward ? 0 : L;
        resyncs |= 2;
    }
    return resyncs;
}

// Gives the shorter of the two players' remaining times. Without a player past position 0 it
// returns false and leaves TimeMS untouched.
bool TZRL_LoopPlayerTimeline::CalcTimeUntilNextLoopEndsMS(const TZRL_LoopDescriptionValues& D, int64_t PlayPosition,
                                                          bool SubtractLocatorFromCommandEnd, int64_t& TimeMS) const {
    const int64_t L = S.Loop_Duration;
    if (L <= 0 || PlayPosition < D.StartPos || PlayPosition >= D.EndPos)
        return false;
    const int64_t lMS = L / 10000;
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        const int64_t c = S.CachedPlayPosition[i];
        if (c <= 0)
            continue;
        // With the locator subtracted, the loop end is measured from the command's end: 5 s left
        // in the loop and 8 s in the command give -3 s, which a 20 s loop turns into 17 s.
        int64_t t = SubtractLocatorFromCommandEnd ? (L - c - D.EndPos + PlayPosition) / 10000 : (L - c) / 10000;
        // A loop shorter than 1 ms has an lMS of 0, and adding that would never end.
        if (lMS > 0)
            while (t < 0)
                t += lMS;
        if (!any || t <= TimeMS)
            TimeMS = t;
        any = true;
    }
    return any;
}

} // namespace marlith
