#pragma once

// The playback values of a project: how the show clock follows (sound card or
// PC clock), the playback-rate limits, the grid and the fine steps, the
// automatic fades and the automatically created commands. The global media
// manager owns one object with the values in force; each open project owns
// one more.

#include "model/GlobalMedia_Manager_Interfaces.h"

#include <cstdint>

namespace marlith {

// What the play position follows.
enum TSyncMode : uint8_t { SyncTo_SoundCard, SyncTo_PCClock };

// The area play mode of the timeline: run through, loop the marked area, or
// skip it.
enum TPlayMode : uint8_t { pmNormal, pmLoopBereich, pmExcludeBereich };

struct TProjectSettings {
    TSyncMode SyncMode = SyncTo_SoundCard;
    double Playbackrate_Min = 0.0;
    double Playbackrate_Max = 0.0;
    double Playbackrate_Backwards_Default = 0.0;
    double Playbackrate_Vorwards_Slowmotion_Default = 0.0;
    // Position units.
    double Grid_Length = 0.0;
    int32_t Grid_Offset = 0;
    double XFine_Length = 0.0;
    double YFine_Multiplikator = 0.0;
    TEditParametersMode EditParametersMode = epm5_XYZW_RGBA;
    // Automatic fade-down of audio: gain (1024 = 0 dB) and times in ms.
    int32_t AFD_Volume = 0;
    int32_t AFD_FDStart = 0;
    int32_t AFD_FDEnd = 0;
    int32_t AFD_FUStart = 0;
    int32_t AFD_FUEnd = 0;
    // Automatically created commands: times in ms.
    int32_t ACC_ImageFadeTime = 0;
    int32_t ACC_ImageShowTime = 0;
    bool ACC_FitCommandLengthToVideo = false;
    int64_t ACC_FitCommandLengthToVideo_MaxLength = 0;

    friend bool operator==(const TProjectSettings&, const TProjectSettings&) = default;
};

// The settings object of a project (and the media manager's own). Every
// field starts at 0; the media manager gives its own object its values.
class TProjektSettingsClass {
public:
    virtual ~TProjektSettingsClass() = default;
    TProjectSettings ProjectSettings;
};

} // namespace marlith
