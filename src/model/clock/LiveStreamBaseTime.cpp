// The live-stream state message of the show network.

#include "model/clock/LiveStreamBaseTime.h"

namespace marlith {

// Values carry no names, so a field is known only by its place: the add calls must keep this
// order. Nothing is checked or left out; a default state starts "-1;0;0;-1;".
QString KTRNETLiveStreamBaseTimeMessage(const TKTRNETLiveStreamBaseTime& T) {
    QString text = QStringLiteral("^SendLiveStreamBaseTime=");
    // Widening to 64 bits lets both field sizes share one path, and -1 stays -1.
    auto add = [&text](int64_t V) {
        text += QString::number(V);
        text += QLatin1Char(';');
    };
    add(T.LiveAVPlayerAddress);
    add(T.LiveClockPosition);
    add(T.StreamBaseTime);
    add(T.PlayPositionBaseTime_false);
    add(T.PlayPositionBaseTime_true);
    add(T.PlayPositionCacheTime_false);
    add(T.PlayPositionCacheTime_true);
    add(T.Loop_NumLoopsDone);
    add(T.ActivePlayerIndex);
    add(T.PauseMode);
    add(T.IsPlaying);
    add(T.Time_Start);
    add(T.Time_Resume);
    add(T.Time_Pause);
    add(T.Time_Stop);
    add(T.TriggerReadyToTrigger);
    return text + QStringLiteral("\u00B0||\u00B0");
}

// Looks at five fields only; address, positions and times pass with any value.
bool KTRNETLiveStreamBaseTimeValid(const TKTRNETLiveStreamBaseTime& T) {
    auto flag = [](int32_t V) { return V >= -1 && V <= 1; };
    return flag(T.ActivePlayerIndex) && flag(T.PauseMode) && flag(T.IsPlaying) && flag(T.TriggerReadyToTrigger) &&
           T.Loop_NumLoopsDone >= -1;
}

} // namespace marlith
