#pragma once

// What the show-network client needs of the program around it: the main
// window's state, the media manager's rate and live clocks, the renderer's
// ready state, the scene manager's output window and the multi-head preset.
// The owners of those parts install an implementation; until then the safe
// defaults below answer (nothing loads, nothing to restore, no client-mode
// preset).

#include <cstdint>

namespace marlith {

class TKTRLANClientHost {
public:
    virtual ~TKTRLANClientHost() = default;

    // ----- main window and program -----
    // Set from start until the main window finished its start-up, and again
    // from the end of its closing: the client ignores its sockets then.
    virtual bool ProgramNotRunning() const { return false; }
    // The media manager has started (the client's idle pass waits for it).
    virtual bool MediaManagerStarted() const { return true; }
    // The program is busy with a modal task.
    virtual bool ProgramBusy() const { return false; }
    // A project is being loaded.
    virtual bool ProjectLoading() const { return false; }
    // Closes the about box when it shows as the start-up splash.
    virtual void CloseAboutBoxIfSplash() {}
    // Brings the application to the front.
    virtual void BringApplicationToFront() {}

    // ----- media manager -----
    virtual void SetPlaybackRate(double /*Rate*/) {}
    // Every live clock stream whose client-mode time-out is set and reached
    // (IdleTime, program clock in ms) returns to its server speed rate.
    virtual void ReturnLiveClockStreamRates(int64_t /*IdleTime*/) {}

    // ----- renderer -----
    // No object is still loading or busy.
    virtual bool RendererScreenReady() const { return true; }

    // ----- scene manager and its output window -----
    virtual bool QuovantaEnabled() const { return false; }
    virtual bool QuovantaFullscreen() const { return false; }
    virtual bool QuovantaOutputMinimized() const { return false; }
    // Restores the minimised output window to the normal window state.
    virtual void RestoreQuovantaOutput() {}

    // ----- multi-head presets -----
    // The change tag of the renderer's preset manager.
    virtual int MultiheadPresetChangeTag() const { return 0; }
    // The renderer's current preset holds a head configuration of a server.
    virtual bool MultiheadPresetInClientMode() const { return false; }
    // Reloads the current preset from the preset manager's current-preset
    // file, switches client mode off and activates it.
    virtual void ReloadMultiheadPresetLeavingClientMode() {}
};

} // namespace marlith
