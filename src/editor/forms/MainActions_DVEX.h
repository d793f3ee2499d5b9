#pragma once

// The device-wide D-VEX switches of the main window: standby (with or
// without transporting the magazines to 0), automatic standby and last-bit
// encoding. They change the D-VEX manager's and the wave mixer's settings;
// the transport is stopped while they switch and restored afterwards.

#include "model/GlobalMedia_Manager_Interfaces.h"

#include <cstdint>
#include <functional>

namespace marlith {

class TMainActionRegistry;

// What the switches read and change of the D-VEX manager and the wave
// mixer (the manager's settings; empty hooks read false or 0).
struct TDVEXHooks {
    std::function<int64_t()> Clock;
    std::function<bool()> ProjectOpen;
    std::function<TMediaStatus()> Status;
    std::function<void(TMediaStatus)> SetStatus;
    std::function<bool()> GlobalStandbyMode;
    std::function<void(bool)> SetGlobalStandbyMode;
    std::function<void(int32_t)> SetStandbySlideNr;
    std::function<bool()> AutoStandbyEnabled;
    std::function<void(bool)> SetAutoStandbyEnabled;
    std::function<void()> ActualizeDevices;
    std::function<bool()> EncodeToLastBitEnabled;
    std::function<void(bool)> SetEncodeToLastBitEnabled;
    std::function<int32_t()> BlockAnzahl;
    std::function<int32_t()> BlockSize;
    std::function<int64_t()> SendeRaster;
    std::function<int32_t()> NumBuffers;
    std::function<void(int32_t)> SetNumBuffers;
};

class TMainDVEX {
public:
    TDVEXHooks Hooks;
    // ZeroPosition: the magazines go to slide 0 when standby starts.
    // False when the one-second debounce refused it.
    bool DVEX_ToggleStandby(bool ZeroPosition);
    void DVEX_ToggleMode_AutoStandby();
    bool DVEX_ToggleMode_LastBitEncoding();
    // The time of the last accepted standby toggle.
    int64_t AllowedNextTime_DVEXStandbyToggle = 0;
};

// The output buffers that last-bit encoding needs, or Current when the
// audio blocks cannot carry the buffers.
int32_t LastBitEncodingBuffers(int32_t BlockAnzahl, int32_t BlockSize, int64_t SendeRaster, int32_t Current);

void BindDVEXActions(TMainActionRegistry& Actions, TMainDVEX& DVEX);

} // namespace marlith
