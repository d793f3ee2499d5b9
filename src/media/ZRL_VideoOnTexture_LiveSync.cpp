// Offering, storing and taking over the loop players' show-network state.

#include "media/ZRL_VideoOnTexture_LiveSync.h"

namespace marlith {

namespace {
// Carries loop player state between machines in both directions. On the receiving side Store keeps
// the newest state, TakeDue hands it out once the live clock reaches its stamp, and
// ZRL_ApplyReceivedState merges it into the player. On the sending side ZRL_LiveStreamOfferValues
// feeds Check, and when that returns true ZRL_LiveStreamOfferedState supplies the message values.
// The two classes lock only their own fields; the player state S is used here without a lock.
constexpr int64_t Ms = 10000; // 100-ns units
} // namespace

TZRL_ReceivedStateDue ZRL_ReceivedStateDue(int64_t Now, int64_t LiveClockPosition) {
    if (LiveClockPosition == 0)
        return TZRL_ReceivedStateDue::NotSet;
    int64_t age = 0;
    // The stamp comes from another machine, so the subtraction is checked: signed overflow would
    // be undefined behaviour, and such a stamp is far out of range anyway.
    if (__builtin_sub_overflow(Now, LiveClockPosition, &age))
        return TZRL_ReceivedStateDue::Drop;
    // An age of 1,999,999 units still applies and 2,000,000 is dropped; on the other side a stamp
    // exactly 5,000,000 units ahead still waits.
    if (age >= 0)
        return age < 200 * Ms ? TZRL_ReceivedStateDue::Apply : TZRL_ReceivedStateDue::Drop;
    return age >= -500 * Ms ? TZRL_ReceivedStateDue::Wait : TZRL_ReceivedStateDue::Drop;
}

// Fields carry different not-set marks: negative for flags, counters and trigger times, 0 for the
// stream base time and -1 for positions.
bool ZRL_ApplyReceivedState(TZRL_LoopPlayerState& S, const TKTRNETLiveStreamBaseTime& R) {
    bool runEnded = false;
    if (R.PauseMode >= 0)
        S.TriggeredPAUSEMode = R.PauseMode != 0;
    if (R.IsPlaying >= 0 && (R.IsPlaying != 0) != S.IsPlaying) {
        S.IsPlaying = R.IsPlaying != 0;
        runEnded = !S.IsPlaying;
    }
    if (R.TriggerReadyToTrigger >= 0)
        S.TriggerReadyToTrigger = R.TriggerReadyToTrigger != 0;
    if (R.StreamBaseTime != 0)
        S.GetTickCountSubtract = R.StreamBaseTime;
    const int64_t base[2] = {R.PlayPositionBaseTime_false, R.PlayPositionBaseTime_true};
    const int64_t cache[2] = {R.PlayPositionCacheTime_false, R.PlayPositionCacheTime_true};
    for (int i = 0; i < 2; ++i)
        if (base[i] != -1)
            S.PlayPositionBaseTime[i] = base[i];
    for (int i = 0; i < 2; ++i)
        if (cache[i] != -1)
            S.CachedPlayPosition[i] = cache[i];
    if (R.Loop_NumLoopsDone >= 0)
        S.Loop_NumLoopsDone = R.Loop_NumLoopsDone;
    // A non-zero index becomes 1, because it subscripts two-element arrays.
    if (R.ActivePlayerIndex >= 0)
        S.ActivePlayerIndex = R.ActivePlayerIndex != 0 ? 1 : 0;
    int64_t* times[] = {&S.TriggerStartPosition, &S.TriggerResumePosition, &S.TriggerPausePosition,
                        &S.TriggerStopPosition};
    const int64_t received[] = {R.Time_Start, R.Time_Resume, R.Time_Pause, R.Time_Stop};
    // A received 0 is copied too and so clears a trigger time still pending here. Both lists must
    // keep the same order.
    for (int i = 0; i < 4; ++i)
        if (received[i] >= 0)
            *times[i] = received[i];
    return runEnded;
}

void TZRL_LoopReceivedState::Store(const TKTRNETLiveStreamBaseTime& T, bool BaseTimeOnly) {
    const std::lock_guard lock(FLock);
    if (BaseTimeOnly) {
        // The stamp has to come along, since TakeDue judges by it; the other fields keep what was
        // stored before.
        FState.LiveClockPosition = T.LiveClockPosition;
        FState.StreamBaseTime = T.StreamBaseTime;
    } else {
        FState = T;
    }
}

bool TZRL_LoopReceivedState::TakeDue(int64_t Now, TKTRNETLiveStreamBaseTime& Out) {
    const std::lock_guard lock(FLock);
    switch (ZRL_ReceivedStateDue(Now, FState.LiveClockPosition)) {
    case TZRL_ReceivedStateDue::NotSet:
    case TZRL_ReceivedStateDue::Wait:
        return false;
    case TZRL_ReceivedStateDue::Apply:
        Out = FState;
        // Clearing lets a state take effect once; otherwise further passes within the 200 ms would
        // apply it again.
        FState = {};
        return true;
    case TZRL_ReceivedStateDue::Drop:
        FState = {};
        return false;
    }
    return false;
}

TKTRNETLiveStreamBaseTime TZRL_LoopReceivedState::Stored() {
    const std::lock_guard lock(FLock);
    return FState;
}

// Cached positions are left out because they move during playback and would look like a change on
// nearly every pass.
TZRL_LiveStreamOfferValues ZRL_LiveStreamOfferValues(const TZRL_LoopPlayerState& S) {
    TZRL_LiveStreamOfferValues v;
    v.StreamBaseTime = S.GetTickCountSubtract;
    v.BaseTime[0] = S.PlayPositionBaseTime[0];
    v.BaseTime[1] = S.PlayPositionBaseTime[1];
    v.LoopsDone = S.Loop_NumLoopsDone;
    v.ActiveIndex = S.ActivePlayerIndex;
    v.Start = S.TriggerStartPosition;
    v.Pause = S.TriggerPausePosition;
    v.Resume = S.TriggerResumePosition;
    v.Stop = S.TriggerStopPosition;
    return v;
}

TKTRNETLiveStreamBaseTime ZRL_LiveStreamOfferedState(int32_t Address, int64_t Now, const TZRL_LoopPlayerState& S) {
    TKTRNETLiveStreamBaseTime t;
    t.LiveAVPlayerAddress = Address;
    t.LiveClockPosition = Now;
    t.StreamBaseTime = S.GetTickCountSubtract;
    t.PlayPositionBaseTime_false = S.PlayPositionBaseTime[0];
    t.PlayPositionBaseTime_true = S.PlayPositionBaseTime[1];
    t.PlayPositionCacheTime_false = S.CachedPlayPosition[0];
    t.PlayPositionCacheTime_true = S.CachedPlayPosition[1];
    t.Loop_NumLoopsDone = S.Loop_NumLoopsDone;
    t.ActivePlayerIndex = S.ActivePlayerIndex;
    t.PauseMode = S.TriggeredPAUSEMode ? 1 : 0;
    t.IsPlaying = S.IsPlaying ? 1 : 0;
    t.Time_Start = S.TriggerStartPosition;
    t.Time_Resume = S.TriggerResumePosition;
    t.Time_Pause = S.TriggerPausePosition;
    t.Time_Stop = S.TriggerStopPosition;
    t.TriggerReadyToTrigger = S.TriggerReadyToTrigger ? 1 : 0;
    return t;
}

bool TZRL_LiveStreamOffer::Check(const TZRL_LiveStreamOfferValues& Current, int64_t TickMS) {
    const std::lock_guard lock(FLock);
    if (!(Current == FOffered)) {
        // After a send FUpdateTime lies ahead of the clock, and a change in that time must not
        // pull it back.
        if (TickMS > FUpdateTime)
            FUpdateTime = TickMS;
        FOffered = Current;
    }
    // With a change first seen at 10000, 11000 is not enough; 11001 sends and sets 15001, so the
    // next send comes from 16002 on. A further change at 10500 would have moved the first send to
    // 11501.
    if (FUpdateTime > 0 && TickMS - FUpdateTime > 1000) {
        FUpdateTime = TickMS + 4000;
        return true;
    }
    return false;
}

void TZRL_LiveStreamOffer::TakeTriggerTimes(int64_t Start, int64_t Pause, int64_t Resume, int64_t Stop) {
    const std::lock_guard lock(FLock);
    FOffered.Start = Start;
    FOffered.Pause = Pause;
    FOffered.Resume = Resume;
    FOffered.Stop = Stop;
}

void TZRL_LiveStreamOffer::Started(int32_t LoopsDone, int32_t ActiveIndex) {
    const std::lock_guard lock(FLock);
    // With the base values blanked, a real stream base time differs at the next Check and starts
    // the delay.
    FOffered.StreamBaseTime = 0;
    FOffered.BaseTime[0] = FOffered.BaseTime[1] = -1;
    FOffered.LoopsDone = LoopsDone;
    FOffered.ActiveIndex = ActiveIndex;
}

int64_t TZRL_LiveStreamOffer::UpdateTime() {
    const std::lock_guard lock(FLock);
    return FUpdateTime;
}

} // namespace marlith
