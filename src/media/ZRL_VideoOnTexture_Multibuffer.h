#pragma once

// The fill decisions of a video player that keeps decoded frames in the
// multibuffer: once per pass of its play loop the player asks whether the
// pipeline must seek and which stream range the video render filter is to
// fill next. The decision works on a snapshot of the player's, the filter's
// and the list's fields and gives back the changed fields, so it runs (and
// is checked) without a pipeline. Positions are 100-ns units.

#include <QStringList>
#include <cstdint>

namespace marlith {

inline constexpr int64_t ZRL_RefTimePerMS = 10000;

// The fill range: a fill is pending while Start < End, finished when
// End = Start + 1, idle when Start >= End.
struct TZRL_MultibufferFillRange {
    int64_t Start = 0;
    int64_t End = 0;

    bool IsFilling() const { return Start < End; }
    bool IsFinished() const { return End == Start + 1; }
    bool IsFillingAndNotFinished() const { return Start + 1 < End; }
    bool IsIdleOrFinished() const { return Start + 1 >= End; }
    void Stop() { Start = End; }
    void MarkFinishedAt(int64_t Position) {
        End = Position;
        Start = Position - 1;
    }
};

// The configured sizes of the multibuffer for one length setting.
struct TZRL_MultibufferSizes {
    int64_t Length = 0;         // at least 100 ms
    int64_t PositionOffset = 0; // a quarter of it
    int32_t NumSamplesSoll = 0; // the list's wanted sample count
};
// LengthSetting in 100-ns units; FrameTimeMS 0 when the frame rate is unknown.
TZRL_MultibufferSizes ZRL_MultibufferSizes(int64_t LengthSetting, double FrameTimeMS);

enum class TZRL_ClearAtNextSeeking : uint8_t { Unchanged, Set, Cleared };

struct TZRL_MultibufferDecisionInput {
    // Player.
    bool StatusClosedOrStopped = false; // msClosed or msStopped
    bool UseMultibufferEngine = true;
    bool UseLiveClock = false;
    bool Forwards = true;               // the direction the stream is prepared for
    bool HasMediaSeeking = true;
    bool CurrentFlagSet = false, StopFlagSet = false;
    // The target of this pass before clamping (the formula of the play
    // position); the decision clamps it to the playable range.
    int64_t TargetUnclamped = 0;
    int64_t PositionSoll_Last = 0;
    int64_t A = 0, E = 0; // playable range (E 0 = none)
    int64_t D = 0;        // frame duration, 0 = unknown
    double FrameTimeMS = 0;
    int64_t PlayFrom = 0;
    int64_t PositionIst = 0;
    int64_t MaxDelay = 2000 * ZRL_RefTimePerMS;
    int64_t SeekedActualPosition = 0; // start of the player's last seek
    int64_t OffsetSoll = 0;           // configured look-around
    int64_t LengthIst = 0, OffsetIst = 0;
    TZRL_MultibufferFillRange Fill;
    // Filter.
    bool FilterAllocatedAndReady = true;
    int64_t F = -1;  // first frame position, -1 = none yet
    int64_t T = 0;   // start time of the frame in work
    int64_t ET = 0;  // end-of-stream start time, 0 = none
    bool EOS = false;
    int64_t FilterActualSeekedPosition = 0;
    int64_t FilterFrameTimeDeltaSoll = 0;
    bool FilterBehind = false;
    // List.
    int64_t Min = 0, Max = 0;
    int32_t N = 0; // samples in use
    int32_t NumSamplesIst = 0, NumSamplesSoll = 0;
};

struct TZRL_MultibufferDecision {
    bool NeedSeek = false;
    bool CurrentFlagAbsolute = false; // the current-position seek flag became absolute
    bool Sleep100 = false;            // the whole range is buffered: the pass idles
    bool RememberLastRendered = false;
    int64_t PositionSoll = 0;
    int64_t E = 0;
    int64_t LengthIst = 0, OffsetIst = 0;
    TZRL_MultibufferFillRange Fill;
    TZRL_ClearAtNextSeeking ClearAtNextSeeking = TZRL_ClearAtNextSeeking::Unchanged;
    QStringList Info;
};

// The target of a pass clamped to the playable range and to the filter's
// end of stream.
int64_t ZRL_ClampPositionSoll(int64_t Target, int64_t A, int64_t E, int64_t ET);

// Whether the pipeline must seek in this pass, and the next fill range.
TZRL_MultibufferDecision ZRL_DecideMultibufferSeeking(const TZRL_MultibufferDecisionInput& In);

// Restarts a forward fill at the list's start: false (nothing changed) when
// not forwards, or when the target lies before a list that reaches it.
bool ZRL_MultibufferRestartAtBufferStart(TZRL_MultibufferFillRange& Fill, bool Forwards, int64_t F, int64_t S,
                                         int64_t Min, int64_t Max);

// Whether a position is really in the list: within half a frame of its
// range, and the fill has settled there. Resync is set when the answer is
// false although the fill has settled (the player must decide again).
bool ZRL_MultibufferIsPositionReallyInBuffer(int64_t Position, const TZRL_MultibufferFillRange& Fill, int64_t T,
                                             bool EOS, int64_t D, int64_t Min, int64_t Max, bool& Resync);

} // namespace marlith
