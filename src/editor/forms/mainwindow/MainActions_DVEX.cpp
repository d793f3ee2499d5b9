// The D-VEX switches of the main window.

#include "editor/forms/mainwindow/MainActions_DVEX.h"

#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <cmath>

namespace marlith {

namespace dvexactions {
// Standby switches at most once a second.
constexpr int64_t StandbyDebounceMS = 1000;

// Stops playback for a switch and restores the status afterwards.
struct TStoppedTransport {
    // Held by reference, so the hooks must outlive this object; here it lives only inside one
    // method call.
    const TDVEXHooks& H;
    TMediaStatus Old = msStopped;
    explicit TStoppedTransport(const TDVEXHooks& Hooks) : H(Hooks) {
        // Without a Status hook Old stays msStopped, and the destructor then sets stopped again.
        if (H.Status)
            Old = H.Status();
        if (H.SetStatus)
            H.SetStatus(msStopped);
    }
    // Runs when the scope ends, early returns included, so the caller's switch is complete before
    // the old status comes back.
    ~TStoppedTransport() {
        if (H.SetStatus)
            H.SetStatus(Old);
    }
};
} // namespace dvexactions

using namespace dvexactions;

bool TMainDVEX::DVEX_ToggleStandby(bool ZeroPosition) {
    const int64_t now = Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
    // The stored time is taken after a toggle has finished, so the second counts from its end. A
    // toggle that ended at 5000 refuses calls up to 5999 and lets 6000 through. A refused call
    // leaves the time as it is.
    if (now - AllowedNextTime_DVEXStandbyToggle < StandbyDebounceMS)
        return false;
    {
        // The inner block ends before the time is taken below, so restoring the status counts as
        // part of the toggle.
        TStoppedTransport stopped(Hooks);
        const bool on = Hooks.GlobalStandbyMode && Hooks.GlobalStandbyMode();
        // The slide number is set only on the way into standby and before the mode changes, so it
        // is in place when standby starts. Without ZeroPosition it is -1, which overwrites a 0
        // left from an earlier toggle.
        if (!on && Hooks.SetStandbySlideNr)
            Hooks.SetStandbySlideNr(ZeroPosition ? 0 : -1);
        if (Hooks.SetGlobalStandbyMode)
            Hooks.SetGlobalStandbyMode(!on);
    }
    AllowedNextTime_DVEXStandbyToggle = Hooks.Clock ? Hooks.Clock() : ProgramClockMS();
    return true;
}

bool TMainDVEX::DVEX_Call_DVEXDeviceSettings_DLG() {
    // A missing Status hook does not count as playing, but a missing ProjectOpen hook counts as no
    // project. Each refusal comes before the transport is touched.
    if ((Hooks.Status && Hooks.Status() == msPlaying) || !(Hooks.ProjectOpen && Hooks.ProjectOpen()) ||
        !Hooks.OpenDeviceSettings)
        return false;
    // Unlike the switches, this stop is not undone: the transport is left stopped after the dialog
    // call.
    if (Hooks.SetStatus)
        Hooks.SetStatus(msStopped);
    const int32_t address = Hooks.HeaderTrackAddress ? Hooks.HeaderTrackAddress() : -1;
    Hooks.OpenDeviceSettings(address >= 0 ? address : 0);
    return true;
}

// A missing getter reads as off, so the setter is then given true. The devices are brought up to
// date after the setting has changed, not before.
void TMainDVEX::DVEX_ToggleMode_AutoStandby() {
    if (Hooks.SetAutoStandbyEnabled)
        Hooks.SetAutoStandbyEnabled(!(Hooks.AutoStandbyEnabled && Hooks.AutoStandbyEnabled()));
    if (Hooks.ActualizeDevices)
        Hooks.ActualizeDevices();
}

// Works out the buffers from the audio block sizes. With 8 blocks of 4096, a raster of 1024 and 4
// buffers, 8 * 1024 = 8192 covers 1024 * 4 = 4096, so the result is 8 * 2048 / 1024 = 16. With 9
// buffers the need is 9216, more than 8192, and 9 comes back unchanged.
int32_t LastBitEncodingBuffers(int32_t BlockAnzahl, int32_t BlockSize, int64_t SendeRaster, int32_t Current) {
    // Keeps the division below away from zero; a missing SendeRaster hook arrives here as 0.
    if (SendeRaster <= 0)
        return Current;
    if (int64_t(BlockAnzahl) * (BlockSize / 4) < SendeRaster * Current)
        return Current;
    // The product is formed in 64 bits, so large block counts do not overflow before the division.
    // The quotient is rounded to a whole number, not cut off.
    return int32_t(std::nearbyint(double(int64_t(BlockAnzahl) * (BlockSize / 2)) / double(SendeRaster)));
}

bool TMainDVEX::DVEX_ToggleMode_LastBitEncoding() {
    if (!Hooks.ProjectOpen || !Hooks.ProjectOpen())
        return false;
    TStoppedTransport stopped(Hooks);
    const bool wasOn = Hooks.EncodeToLastBitEnabled && Hooks.EncodeToLastBitEnabled();
    // Switched off in both directions: when it was on, this is the whole toggle; when it was off,
    // the buffer count below changes while the encoding is surely off.
    if (Hooks.SetEncodeToLastBitEnabled)
        Hooks.SetEncodeToLastBitEnabled(false);
    if (!wasOn) {
        auto get32 = [](const std::function<int32_t()>& F) { return F ? F() : 0; };
        const int32_t current = get32(Hooks.NumBuffers);
        const int32_t buffers = LastBitEncodingBuffers(get32(Hooks.BlockAnzahl), get32(Hooks.BlockSize),
                                                       Hooks.SendeRaster ? Hooks.SendeRaster() : 0, current);
        // An unchanged count is not written again.
        if (buffers != current && Hooks.SetNumBuffers)
            Hooks.SetNumBuffers(buffers);
        if (Hooks.SetEncodeToLastBitEnabled)
            Hooks.SetEncodeToLastBitEnabled(true);
    }
    return true;
}

namespace dvexactions {
// Holds the exclusive command-list lock for a scope.
struct TExclusive {
    const TDVEXCommandHooks& H;
    bool Granted;
    // H must stay declared before Granted, because Granted's initializer reads it. A missing
    // EnterExclusive hook counts as granted, a refused one does not, so callers must test Granted
    // before they touch commands.
    explicit TExclusive(const TDVEXCommandHooks& Hooks) : H(Hooks), Granted(!H.EnterExclusive || H.EnterExclusive()) {}
    ~TExclusive() {
        // Leaves only what was really entered, which keeps enter and leave calls in pairs.
        if (Granted && H.EnterExclusive && H.LeaveExclusive)
            H.LeaveExclusive();
    }
};
const QString RemoveCurvesText = QStringLiteral("Removed curves from selected commands");
} // namespace dvexactions

bool TMainDVEX::RemoveCurvesFromSelected() {
    TDVEXCommandHooks& h = Commands;
    if (!h.ProjectOpen || !h.ProjectOpen() || !h.SelectedLamps || !h.ClearCurves)
        return false;
    // Whether a flash command is among the selected, under the lock for
    // that look only: no lock waits on the question below.
    bool anyFlash = false;
    {
        TExclusive look(h);
        if (!look.Granted)
            return false;
        for (const TDVEXLampItem& l : h.SelectedLamps())
            anyFlash = anyFlash || l.Flash;
    }
    // These defaults hold when no flash command is selected: the question is skipped and the fade
    // curves go.
    bool fade = true, up = false, down = false;
    // One question for all flash commands; Cancel removes nothing.
    if (anyFlash &&
        (!h.SelectCurves || !h.SelectCurves(QStringLiteral("Select curve to remove"), fade, up, down)))
        return false;
    // The commands are taken again: the selection may have changed while
    // the question waited.
    TExclusive lock(h);
    if (!lock.Granted)
        return false;
    const std::vector<TDVEXLampItem> lamps = h.SelectedLamps();
    bool changes = false;
    // ClearCurves stands left of the || so that it is asked for each command even after a hit.
    // Apply is false here, so this pass only looks. A plain lamp command gives up its fade curve
    // even if the answer for the flash commands left fade out.
    for (const TDVEXLampItem& l : lamps)
        changes = h.ClearCurves(l, l.Flash ? fade : true, l.Flash && up, l.Flash && down, false) || changes;
    if (!changes)
        return false;
    // The record before the change has to precede the pass that applies it, and it is skipped when
    // nothing would change, so no empty undo step appears.
    if (h.Merken)
        h.Merken(RemoveCurvesText, true);
    // Same list and same arguments as the look above, still under the same lock, so exactly the
    // curves found there are cleared.
    for (const TDVEXLampItem& l : lamps)
        h.ClearCurves(l, l.Flash ? fade : true, l.Flash && up, l.Flash && down, true);
    if (h.Merken)
        h.Merken(RemoveCurvesText, false);
    return true;
}

bool TMainDVEX::SelectedTransportsRelative(bool Relative) {
    TDVEXCommandHooks& h = Commands;
    if (!h.ProjectOpen || !h.ProjectOpen() || !h.SelectedTransports || !h.SetRelative || !h.IsRelative)
        return false;
    TExclusive lock(h);
    if (!lock.Granted)
        return false;
    std::vector<void*> change;
    // Only transports in the other state are collected. If all of them already match, the method
    // ends without an undo record and without refreshing a command.
    for (void* t : h.SelectedTransports())
        if (h.IsRelative(t) != Relative)
            change.push_back(t);
    if (change.empty())
        return false;
    const QString text = Relative ? QStringLiteral("Selected transports are relative")
                                  : QStringLiteral("Selected transports are absolute");
    if (h.Merken)
        h.Merken(text, true);
    for (void* t : change)
        h.SetRelative(t, Relative);
    if (h.Merken)
        h.Merken(text, false);
    return true;
}

// The bindings keep a plain pointer to DVEX, so it must live as long as the actions can run. The
// results of the toggles are dropped here.
void BindDVEXActions(TMainActionRegistry& Actions, TMainDVEX& DVEX) {
    TMainDVEX* d = &DVEX;
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_StandBy"), [d] { d->DVEX_ToggleStandby(false); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_StandbyZero"), [d] { d->DVEX_ToggleStandby(true); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_AutomaticStandby"), [d] { d->DVEX_ToggleMode_AutoStandby(); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_LBE"), [d] { d->DVEX_ToggleMode_LastBitEncoding(); });
    Actions.Bind(QStringLiteral("Action_Modes_DVEX_DVEXDevSettings"), [d] { d->DVEX_Call_DVEXDeviceSettings_DLG(); });
}

} // namespace marlith
