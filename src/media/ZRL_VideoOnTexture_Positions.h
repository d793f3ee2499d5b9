#pragma once

// How a video player turns its clock (the timeline's play position) into
// the stream position the video render filter schedules frames against, and
// how a seek target is adjusted before the pipeline is sought. Pure
// functions over the player's fields, so the formulas are checked alone.
// Positions are 100-ns units, names ending in MS milliseconds.

#include "media/ZRL_VideoOnTexture_Multibuffer.h"

#include <QStringList>
#include <cstdint>

namespace marlith {

// The command's working values the formulas use.
struct TZRL_PlayerTimelineValues {
    int64_t Start = 0, StartOffset = 0, PlayFrom = 0;
    double PlaybackRate = 1.0;
    bool UseLiveClock = false;
};

// The stream position of a play position R (the same formula in ms and in
// 100 ns): with the live clock R + play-from - start - offset, else
// Round((R - start - offset) x rate + play-from).
int64_t ZRL_StreamPositionOfPlayPosition(int64_t R, const TZRL_PlayerTimelineValues& V);

// The stream position clamped to the playable range (E 0 = none) and to the
// stream's end as the filter last saw it (EOSStartTimeLast 0 = unknown),
// else to the video stream's duration (0 = unknown).
int64_t ZRL_ClampStreamPosition(int64_t R, int64_t A, int64_t E, int64_t EOSStartTimeLast, int64_t Duration);

// The timeline direction and the direction the stream is prepared for. A
// multibuffered stream turns only after the timeline went the other way for
// 100 ms.
struct TZRL_PlayerDirection {
    bool PlayingVorwards = true;
    bool StreamingVorwards = true;
    int64_t Merker = 0;           // the last stream position seen
    int64_t ChangeTimeoutMS = 0;  // program clock ms
    // Takes a stream position; true when the stream turned (the player must
    // decide again).
    bool Update(int64_t R, int64_t NowMS, bool UseMultibufferEngine);
};

// The stream-position cache: the last positions and the stream's speed
// (stream time per real time; 0 = standing).
struct TZRL_StreamPositionCache {
    int64_t TickCount = 0, TickCount_Last = 0; // ms of the last change
    int64_t Position = 0, Position_Last = 0;
    double Speed = 0;
    int32_t FilterState = -1;
    int32_t PlayerStatus = -1;
    // Takes a new stream position with the filter's state and the player's
    // status at program tick NowMS.
    void Update(int64_t R, int32_t aFilterState, int32_t aPlayerStatus, int64_t NowMS);
};

// The repeated-seek detector: seeks to one target in quick succession step
// further back each time, so a decoder that cannot reach the frame exactly
// gets more room.
struct TZRL_RepeatedSeekDetector {
    int64_t Merker = 0;
    int64_t LastTimeMS = 0;
    int32_t Counter = 0;
};

// The seek target of a pass as the seek step adjusts it.
struct TZRL_SeekTargetInput {
    int64_t Target = 0;
    int64_t D = 0; // frame duration, 0 = unknown
    int64_t F = -1; // the filter's first frame position, -1 = none yet
    bool UseMultibufferEngine = false;
    int64_t E = 0; // playable end, 0 = none
    int64_t LengthIst = 0, LengthSoll = 0;
    TZRL_MultibufferFillRange Fill;
    bool ClearAtNextSeeking = false;
    int32_t N = 0; // samples in the list
    int64_t Max = 0;
    int64_t NowMS = 0;
};
struct TZRL_SeekTargetResult {
    int64_t Target = 0;
    TZRL_MultibufferFillRange Fill;
    bool SetClearAtNextSeeking = false;
    QStringList Info;
};
TZRL_SeekTargetResult ZRL_AdjustSeekTarget(const TZRL_SeekTargetInput& In, TZRL_RepeatedSeekDetector& Detector);

} // namespace marlith
