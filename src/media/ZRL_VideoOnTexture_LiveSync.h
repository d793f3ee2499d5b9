#pragma once

// Keeping the loop players of several display PCs in step. A show-network
// client offers the state of each of its loop players (one second after a
// change, then every five seconds); a receiving instance stores the state
// in its loop player of that address and takes it over in the player's next
// update pass once the live-clock moment it was taken at has come, provided
// the state is not too old or too far ahead.

#include "media/ZRL_VideoOnTexture_LoopTimeline.h"
#include "model/clock/LiveStreamBaseTime.h"

#include <cstdint>
#include <mutex>

namespace marlith {

// How a received state stands against the live clock now.
enum class TZRL_ReceivedStateDue : uint8_t {
    NotSet, // nothing received
    Apply,  // 0 <= age < 200 ms: take it over now
    Wait,   // stamped up to 500 ms ahead: keep it for a later pass
    Drop    // older than 200 ms or more than 500 ms ahead: consume unapplied
};
TZRL_ReceivedStateDue ZRL_ReceivedStateDue(int64_t Now, int64_t LiveClockPosition);

// Takes every set value of R that differs from S over, in the order pause
// mode, run in progress, ready to trigger, stream base time, base times,
// cached positions, loops done, active index, the four trigger times.
// True when a run in progress was switched off (its interactivity entry
// ends).
bool ZRL_ApplyReceivedState(TZRL_LoopPlayerState& S, const TKTRNETLiveStreamBaseTime& R);

// The state a loop player received, written by a network thread and taken
// by the update pass: both under one lock of the player, so a pass sees a
// stored state whole or not at all.
class TZRL_LoopReceivedState {
public:
    // All values, or only the live-clock moment and the stream base time
    // (a player that started with the same start time as the sender's).
    void Store(const TKTRNETLiveStreamBaseTime& T, bool BaseTimeOnly);
    // The update pass: true with the state in Out when it is to be applied
    // now. A state applied or dropped is cleared; one that waits stays.
    bool TakeDue(int64_t Now, TKTRNETLiveStreamBaseTime& Out);
    TKTRNETLiveStreamBaseTime Stored();

private:
    std::mutex FLock;
    TKTRNETLiveStreamBaseTime FState;
};

// The values whose change makes a loop player offer its state.
struct TZRL_LiveStreamOfferValues {
    int64_t StreamBaseTime = 0;
    int64_t BaseTime[2] = {0, 0};
    int32_t LoopsDone = 0;
    int32_t ActiveIndex = 0;
    int64_t Start = 0, Pause = 0, Resume = 0, Stop = 0;
    bool operator==(const TZRL_LiveStreamOfferValues&) const = default;
};
TZRL_LiveStreamOfferValues ZRL_LiveStreamOfferValues(const TZRL_LoopPlayerState& S);
// The message values of a player's state taken at live-clock time Now.
TKTRNETLiveStreamBaseTime ZRL_LiveStreamOfferedState(int32_t Address, int64_t Now, const TZRL_LoopPlayerState& S);

// When a loop player offers its state: the first change seen starts the
// clock; the state goes out once more than 1000 ms (program clock) have
// passed since, and every 5000 ms from then on.
class TZRL_LiveStreamOffer {
public:
    // End of an update pass with the pass's values: true when the state is
    // to be sent now.
    bool Check(const TZRL_LiveStreamOfferValues& Current, int64_t TickMS);
    // Triggers take their times over at once, so a trigger does not start
    // the one-second delay by itself.
    void TakeTriggerTimes(int64_t Start, int64_t Pause, int64_t Resume, int64_t Stop);
    // A start forgets the base times and takes loops done and the active
    // index over.
    void Started(int32_t LoopsDone, int32_t ActiveIndex);
    int64_t UpdateTime();

private:
    std::mutex FLock;
    int64_t FUpdateTime = 0; // 0: nothing offered yet
    TZRL_LiveStreamOfferValues FOffered;
};

} // namespace marlith
