#pragma once

// The arithmetic of a loop and playlist player: from the master live clock,
// the trigger times and the loop settings it computes the stream positions
// of video players A (0) and B (1), counts loops, switches the active player
// at the crossfade point, ends finite runs and computes each player's fade
// factor. It works on a snapshot (now, play position, description values,
// what the video players report) and returns what the player must do with
// its video players and audio readers, so the loop player applies it under
// its locks and tests drive it with plain numbers. Times are 100-ns counts.

#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace marlith {

inline constexpr int64_t ZRL_LoopNoBaseTime = std::numeric_limits<int64_t>::min();

// The description values the pass reads.
struct TZRL_LoopDescriptionValues {
    int64_t StartPos = 0, EndPos = 0;
    double PlaybackRate = 1.0;
    int32_t NumLoops = -1;
    bool StartTriggeredByCommand = false;
    int64_t LiveStreamFadeInTime = -10000, LiveStreamFadeOutTime = -10000, LiveStreamDelayTime = 0;
    bool StreamsAudio = false;
    double AudioMasterVolumeFactor = 1.0;
};

// What the pass reads besides its own state.
struct TZRL_LoopUpdateInput {
    int64_t Now = 0;          // live clock 0
    int64_t PlayPosition = 0; // the timeline
    TZRL_LoopDescriptionValues D;
    bool Exists[2] = {false, false};
    bool Loaded[2] = {true, true};
    float Blend[2] = {0.0f, 0.0f};
    bool AudioManual[2] = {false, false};
    // Media volume / 100 x the largest ambient colour component.
    double AudioVolume = 1.0;
    // Another object device's live-stream base time for the same start time
    // at the play position; false when there is none.
    std::function<bool(int64_t StartPos, int64_t PlayPosition, int64_t& BaseTime)> FindLiveStreamBaseTime;
};

enum class TZRL_LoopAudioCommand : uint8_t { GotoStart, Pause, StartAndSync };

struct TZRL_LoopAudioAction {
    int Index = 0;
    TZRL_LoopAudioCommand Command = TZRL_LoopAudioCommand::GotoStart;
    int64_t Position = -1;
    double Volume = -1; // < 0: unchanged
};

// What the pass asks of the player.
struct TZRL_LoopUpdateOutput {
    int64_t P[2] = {0, 0};
    float F[2] = {0.0f, 0.0f};
    bool SetBlend[2] = {false, false};
    bool ResyncEvent[2] = {false, false}; // set the player's resync event
    bool ForceResync[2] = {false, false}; // ForceResync(false)
    bool SetRate[2] = {false, false};
    double Rate[2] = {1.0, 1.0};
    std::vector<TZRL_LoopAudioAction> Audio;
    int32_t EndInteractivity = 0; // EndInteractivityListEntry calls
    bool ResetPauseEvent = false;
    int64_t Result = 0; // p[active]
};

// The run state of one loop player.
struct TZRL_LoopPlayerState {
    int64_t TriggerStartPosition = 0, TriggerPausePosition = 0, TriggerResumePosition = 0, TriggerStopPosition = 0;
    int64_t TriggerStartFadeInTime = 0, TriggerPauseFadeOutTime = 0, TriggerStopFadeOutTime = 0;
    bool TriggerReadyToTrigger = false;
    bool TriggeredPAUSEMode = false;
    bool IsPlaying = false;
    bool NeedsFirstTimeCheckedForStartPlaying = true;
    int64_t Loop_Duration = 0, Loop_CrossfadeTime = 0;
    int32_t Loop_NumLoopsDone = 0;
    int ActivePlayerIndex = 0;
    int64_t CachedPlayPosition[2] = {0, 0};
    int64_t PlayPositionBaseTime[2] = {0, 0};
    int64_t GetTickCountSubtract = 0; // the stream base time
    int64_t TimeGetTimeDynamicBasePlayPosition = 0;
    int64_t CachedDynamicBasePlayPosition = 0;
    int64_t CachedTotalPlayPosition = 0;
    int64_t CachedTotalPlayingTime = -1;
    double PlaybackRate = 1.0;
    int64_t Internal_LiveStreamDelayTime = 0;
    bool UseLiveStreamFadeInTime = false;
};

// Rounds to the nearest integer, halves to the even one.
int64_t ZRL_RoundHalfEven(double Value);

class TZRL_LoopPlayerTimeline {
public:
    TZRL_LoopPlayerState S;

    // The loop duration and crossfade: StreamDuration is the first video
    // stream's length, else the first audio stream's.
    void CalcLoopDuration(int64_t StreamDuration, int64_t PlayFromPos, int64_t PlayToPos, int64_t DurationOffset,
                          int64_t CrossfadeTime, int32_t NumLoops);
    void ResetPlayerBaseTimes();

    // The update pass.
    TZRL_LoopUpdateOutput UpdatePass(const TZRL_LoopUpdateInput& In);

    // Triggers; Visible: a video player exists whose blend factor is above
    // 0.01. The pass a start runs lands in Pass; LiveStreamBaseTimeReset
    // tells the object device to forget its base time.
    struct TTriggerEffects {
        bool LiveStreamBaseTimeReset = false;
        bool ResyncActive = false, ResyncOther = false;
        bool RanPass = false;
        TZRL_LoopUpdateOutput Pass;
    };
    bool TriggerStart(const TZRL_LoopUpdateInput& In, int64_t Position, int32_t FadeInTimeMS, bool CheckOnly,
                      bool Visible, TTriggerEffects& Effects);
    bool TriggerPause(int64_t Position, int32_t FadeOutTimeMS, TTriggerEffects& Effects);
    bool TriggerStop(const TZRL_LoopDescriptionValues& D, int64_t Position, int32_t FadeOutTimeMS, bool Visible,
                     TTriggerEffects& Effects);
    // The total position continues from the last pass at the new rate.
    void SetPlaybackRate(double Rate, int64_t Now);
    // Moves the active player to Position within the loop (after a pause
    // that freezes the picture) and places the other one to match;
    // OtherStreamsForward: the other video player plays forwards.
    // Returns which players resync (bit 0 active, bit 1 other).
    int SetPlayPositionTotal(const TZRL_LoopUpdateInput& In, int64_t Position, bool OtherStreamsForward,
                             TTriggerEffects& Effects);
    // The time until the next loop end in ms; false when none is in view.
    bool CalcTimeUntilNextLoopEndsMS(const TZRL_LoopDescriptionValues& D, int64_t PlayPosition,
                                     bool SubtractLocatorFromCommandEnd, int64_t& TimeMS) const;

private:
    void IdleHandling(const TZRL_LoopUpdateInput& In, TZRL_LoopUpdateOutput& Out, int i, int Turn, int64_t* p,
                      float* f);
    void EndRun(TZRL_LoopUpdateOutput& Out);
};

} // namespace marlith
