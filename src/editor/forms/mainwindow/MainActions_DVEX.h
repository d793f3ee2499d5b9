#pragma once

// The device-wide D-VEX switches of the main window: standby (with or
// without transporting the magazines to 0), automatic standby and last-bit
// encoding. They change the D-VEX manager's and the wave mixer's settings;
// the transport is stopped while they switch and restored afterwards.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

class TMainActionRegistry;

// A selected lamp command (Flash: a flash command with its flash-up and
// flash-down curves besides the fade curve).
struct TDVEXLampItem {
    void* Command = nullptr;
    bool Flash = false;
};

// What the command operations read and change of the selected D-VEX
// commands; the D-VEX track answers them.
struct TDVEXCommandHooks {
    // The command-list lock, exclusive: the operations write commands.
    std::function<bool()> EnterExclusive;
    std::function<void()> LeaveExclusive;
    std::function<bool()> ProjectOpen;
    std::function<std::vector<TDVEXLampItem>()> SelectedLamps;
    // The curve selector: which curves to remove; false when cancelled.
    std::function<bool(const QString& Title, bool& Fade, bool& FlashUp, bool& FlashDown)> SelectCurves;
    // Clears the chosen curves of a command (a plain lamp command has only
    // its fade curve) when Apply; true when the command has (had) one of them.
    std::function<bool(const TDVEXLampItem&, bool Fade, bool FlashUp, bool FlashDown, bool Apply)> ClearCurves;
    // The selected slide transports: whether one is relative, and the setter
    // (which refreshes the command).
    std::function<std::vector<void*>()> SelectedTransports;
    std::function<bool(void*)> IsRelative;
    std::function<void(void*, bool)> SetRelative;
    // An undo record of the project.
    std::function<void(const QString& Text, bool Before)> Merken;
};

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
    // The address of the D-VEX track whose header menu ran the entry now
    // running, -1 when it came from elsewhere.
    std::function<int32_t()> HeaderTrackAddress;
    // Shows the device settings dialog for a device on its settings page.
    std::function<void(int32_t DevNr)> OpenDeviceSettings;
};

class TMainDVEX {
public:
    TDVEXHooks Hooks;
    // ZeroPosition: the magazines go to slide 0 when standby starts.
    // False when the one-second debounce refused it.
    bool DVEX_ToggleStandby(bool ZeroPosition);
    void DVEX_ToggleMode_AutoStandby();
    bool DVEX_ToggleMode_LastBitEncoding();
    // Stops the transport and opens the device settings dialog for the
    // header menu's track, or device 0. Refused while playing or without a
    // project.
    bool DVEX_Call_DVEXDeviceSettings_DLG();
    TDVEXCommandHooks Commands;
    // Removes the chosen curves from the selected lamp commands; true when
    // a command changed.
    bool RemoveCurvesFromSelected();
    // Makes the selected slide transports relative or absolute; true when
    // one changed.
    bool SelectedTransportsRelative(bool Relative);
    // The time of the last accepted standby toggle.
    int64_t AllowedNextTime_DVEXStandbyToggle = 0;
};

// The output buffers that last-bit encoding needs, or Current when the
// audio blocks cannot carry the buffers.
int32_t LastBitEncodingBuffers(int32_t BlockAnzahl, int32_t BlockSize, int64_t SendeRaster, int32_t Current);

void BindDVEXActions(TMainActionRegistry& Actions, TMainDVEX& DVEX);

} // namespace marlith
