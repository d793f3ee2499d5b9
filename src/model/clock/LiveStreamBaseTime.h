#pragma once

// The state of a loop player as display PCs exchange it over the show
// network so that players of the same address stay in step: the live-clock
// moment at which the state was taken and the values the player runs on.
// A value that is not set (the defaults below) is left alone by the
// receiver.

#include <QString>
#include <cstdint>

namespace marlith {

// The sixteen fields of a live-stream base time, in their order on the wire.
struct TKTRNETLiveStreamBaseTime {
    int32_t LiveAVPlayerAddress = -1;
    int64_t LiveClockPosition = 0;
    int64_t StreamBaseTime = 0;
    int64_t PlayPositionBaseTime_false = -1;
    int64_t PlayPositionBaseTime_true = -1;
    int64_t PlayPositionCacheTime_false = -1;
    int64_t PlayPositionCacheTime_true = -1;
    int32_t Loop_NumLoopsDone = -1;
    int32_t ActivePlayerIndex = -1;
    int32_t PauseMode = -1;
    int32_t IsPlaying = -1;
    int64_t Time_Start = -1;
    int64_t Time_Resume = -1;
    int64_t Time_Pause = -1;
    int64_t Time_Stop = -1;
    int32_t TriggerReadyToTrigger = -1;
};

// The message "^SendLiveStreamBaseTime=" with the sixteen values, each
// followed by ";", and the end tag.
QString KTRNETLiveStreamBaseTimeMessage(const TKTRNETLiveStreamBaseTime& T);

// Whether the values a peer sent can be applied: the active index is 0, 1
// or not set, the three switches are 0, 1 or not set, the loops done are
// not below -1 (not set). A state that breaks one is refused whole.
bool KTRNETLiveStreamBaseTimeValid(const TKTRNETLiveStreamBaseTime& T);

} // namespace marlith
