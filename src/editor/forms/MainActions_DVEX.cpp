// The D-VEX switches of the main window.

#include "editor/forms/MainActions_DVEX.h"

#include "core/HighPerformanceTimer.h"
#include "editor/forms/MainActions.h"

#include <cmath>

namespace marlith {

namespace dvexactions {
// Standby switches at most once a second.
constexpr int64_t StandbyDebounceMS = 1000;

// Stops playback for a switch and restores the status afterwards.
struct TStoppedTransport {
    const TDVEXHooks& H;
    TMediaStatus Old = msStopped;
    explicit TStoppedTransport(const TDVEXHooks& Hooks) : H(Hooks) {
        if (H.Status)
            Old = H.Status();
        if (H.SetStatus)
            H.SetStatus(msStopped);
    }
    ~TStoppedTransport() {
        if (H.SetStatus)
            H.SetStatus(Old);
    }
};
} // namespace dvexactions

using namespace dvexactions;

bool TMainDVEX::DVEX_ToggleStandby(bool ZeroPosition) {
    const int64_t now = Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
    if (now - AllowedNextTime_DVEXStandbyToggle < StandbyDebounceMS)
        return false;
    {
        TStoppedTransport stopped(Hooks);
        const bool on = Hooks.GlobalStandbyMode && Hooks.GlobalStandbyMode();
        if (!on && Hooks.SetStandbySlideNr)
            Hooks.SetStandbySlideNr(ZeroPosition ? 0 : -1);
        if (Hooks.SetGlobalStandbyMode)
            Hooks.SetGlobalStandbyMode(!on);
    }
    AllowedNextTime_DVEXStandbyToggle = Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
    return true;
}

void TMainDVEX::DVEX_ToggleMode_AutoStandby() {
    if (Hooks.SetAutoStandbyEnabled)
        Hooks.SetAutoStandbyEnabled(!(Hooks.AutoStandbyEnabled && Hooks.AutoStandbyEnabled()));
    if (Hooks.ActualizeDevices)
        Hooks.ActualizeDevices();
}

int32_t LastBitEncodingBuffers(int32_t BlockAnzahl, int32_t BlockSize, int64_t SendeRaster, int32_t Current) {
    if (SendeRaster <= 0)
        return Current;
    if (int64_t(BlockAnzahl) * (BlockSize / 4) < SendeRaster * Current)
        return Current;
    return int32_t(std::nearbyint(double(int64_t(BlockAnzahl) * (BlockSize / 2)) / double(SendeRaster)));
}

bool TMainDVEX::DVEX_ToggleMode_LastBitEncoding() {
    if (!Hooks.ProjectOpen || !Hooks.ProjectOpen())
        return false;
    TStoppedTransport stopped(Hooks);
    const bool wasOn = Hooks.EncodeToLastBitEnabled && Hooks.EncodeToLastBitEnabled();
    if (Hooks.SetEncodeToLastBitEnabled)
        Hooks.SetEncodeToLastBitEnabled(false);
    if (!wasOn) {
        auto get32 = [](const std::function<int32_t()>& F) { return F ? F() : 0; };
        const int32_t current = get32(Hooks.NumBuffers);
        const int32_t buffers = LastBitEncodingBuffers(get32(Hooks.BlockAnzahl), get32(Hooks.BlockSize),
                                                       Hooks.SendeRaster ? Hooks.SendeRaster() : 0, current);
        if (buffers != current && Hooks.SetNumBuffers)
            Hooks.SetNumBuffers(buffers);
        if (Hooks.SetEncodeToLastBitEnabled)
            Hooks.SetEncodeToLastBitEnabled(true);
    }
    return true;
}

void BindDVEXActions(TMainActionRegistry& Actions, TMainDVEX& DVEX) {
    TMainDVEX* d = &DVEX;
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_StandBy"), [d] { d->DVEX_ToggleStandby(false); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_StandbyZero"), [d] { d->DVEX_ToggleStandby(true); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_AutomaticStandby"), [d] { d->DVEX_ToggleMode_AutoStandby(); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_LBE"), [d] { d->DVEX_ToggleMode_LastBitEncoding(); });
}

} // namespace marlith
