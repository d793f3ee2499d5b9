/*
 * Maps a timeline clock to a stream position, bounds it, follows its direction and speed, and
 * picks the position a seek really goes to. Nothing here touches the player or the filter: what
 * must last between calls sits in structures the caller keeps, and the time is passed in. Seek
 * adjustment first handles a stream without frames, then direct mode, then the multibuffer, which
 * is filling a range, starting afresh or continuing at its end.
 */
#include "media/ZRL_VideoOnTexture_Positions.h"

#include <algorithm>
#include <cmath>

namespace marlith {

int64_t ZRL_StreamPositionOfPlayPosition(int64_t R, const TZRL_PlayerTimelineValues& V) {
    if (V.UseLiveClock)
        return R + V.PlayFrom - V.Start - V.StartOffset;
    // The rate scales the time since the start, not PlayFrom: R 5000, Start 1000, rate 2 and
    // PlayFrom 300 give 8300.
    return int64_t(std::llround(double(R - V.Start - V.StartOffset) * V.PlaybackRate)) + V.PlayFrom;
}

int64_t ZRL_ClampStreamPosition(int64_t R, int64_t A, int64_t E, int64_t EOSStartTimeLast, int64_t Duration) {
    if (R < A)
        R = A;
    if (E > 0 && R > E)
        R = E;
    // Upper bounds come after A and win over it. Duration counts only while the stream's end is
    // unknown.
    if (EOSStartTimeLast > 0) {
        if (R > EOSStartTimeLast)
            R = EOSStartTimeLast;
    } else if (Duration > 0 && R > Duration) {
        R = Duration;
    }
    return R;
}

bool TZRL_PlayerDirection::Update(int64_t R, int64_t NowMS, bool UseMultibufferEngine) {
    if (R != Merker) {
        PlayingVorwards = R >= Merker;
        Merker = R;
    }
    if (!UseMultibufferEngine) {
        StreamingVorwards = true;
        return false;
    }
    if (StreamingVorwards == PlayingVorwards) {
        // Each agreeing call pushes the deadline on, so a turn needs 100 ms of steady
        // disagreement.
        ChangeTimeoutMS = NowMS + 100;
        return false;
    }
    if (NowMS < ChangeTimeoutMS)
        return false;
    StreamingVorwards = PlayingVorwards;
    ChangeTimeoutMS = NowMS + 100;
    return true;
}

void TZRL_StreamPositionCache::Update(int64_t R, int32_t aFilterState, int32_t aPlayerStatus, int64_t NowMS) {
    if (R == Position && aFilterState == FilterState && aPlayerStatus == PlayerStatus) {
        Speed = 0;
        return;
    }
    FilterState = aFilterState;
    PlayerStatus = aPlayerStatus;
    if (R != Position) {
        Position_Last = Position;
        Position = R;
        // TickCount still holds the previous change here, so it must be read before it is
        // overwritten. 400000 units in 40 ms give speed 1.0.
        const int64_t elapsedMS = NowMS - TickCount;
        Speed = elapsedMS > 0 ? double(R - Position_Last) / double(elapsedMS * ZRL_RefTimePerMS) : 0.0;
        TickCount_Last = TickCount;
        TickCount = NowMS;
    }
}

TZRL_SeekTargetResult ZRL_AdjustSeekTarget(const TZRL_SeekTargetInput& In, TZRL_RepeatedSeekDetector& Detector) {
    TZRL_SeekTargetResult out;
    out.Target = In.Target;
    out.Fill = In.Fill;
    int64_t& target = out.Target;
    TZRL_MultibufferFillRange& fill = out.Fill;
    if (In.F == -1) {
        // Nothing seen yet: the stream starts at its beginning.
        target = 0;
        return out;
    }
    if (!In.UseMultibufferEngine) {
        target = std::max<int64_t>(0, target - In.D / 2);
        return out;
    }
    if (fill.IsFilling()) {
        if (In.E > 0 && In.E - In.LengthIst < fill.Start)
            fill.Start = In.E - In.LengthIst;
        if (target != fill.Start) {
            if (target < fill.Start && fill.Start - target <= In.LengthSoll) {
                fill.Start = target;
                out.Info << QStringLiteral("[decreased backwards-startpos]");
            } else {
                target = fill.Start;
                out.Info << QStringLiteral("[to backwards-startpos]");
            }
        }
        return out;
    }
    if (In.ClearAtNextSeeking || In.N <= 0) {
        out.SetClearAtNextSeeking = true;
        target = std::max<int64_t>(0, target - 2 * In.D);
        // Merker keeps the target before the extra step back, so repeats still match. With D
        // 400000, target 10000000 becomes 9200000, and a repeat within 100 ms gives 8800000.
        if (target == Detector.Merker && target > 0) {
            if (In.NowMS - Detector.LastTimeMS < 100)
                ++Detector.Counter;
            target = std::max<int64_t>(0, target - Detector.Counter * In.D);
            out.Info << QStringLiteral("[to pos-offset[x%1]]").arg(Detector.Counter);
        } else {
            Detector.Merker = target;
            Detector.Counter = 0;
            out.Info << QStringLiteral("[to pos-offset]");
        }
        Detector.LastTimeMS = In.NowMS;
        return out;
    }
    target = In.Max;
    out.Info << QStringLiteral("[to MB-end]");
    return out;
}

} // namespace marlith
