#pragma once

// What the show-network client needs of the program around it: the main
// window's state, the media manager's rate and live clocks, the renderer's
// ready state, the scene manager's output window and the multi-head preset.
// The owners of those parts install an implementation; until then the safe
// defaults below answer (nothing loads, nothing to restore, no client-mode
// preset).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace marlith {

class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TMehrSpurProjekt;

// The renderer's fullscreen modes as the server is told about them.
struct TKTRNETFullscreenModes {
    struct TMode {
        QString Description; // with its index, without format and refresh rate
        int Format = 0;
    };
    int UsedIndex = -1;  // index into Modes (the full list)
    int UsedFormat = 0;  // the used fullscreen format
    int RefreshRate = 0; // Hz: the current mode's in fullscreen, else the used mode's
    std::vector<TMode> Modes;
};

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
    // A project is open; its file name (empty without one).
    virtual bool ProjectLoaded() const { return false; }
    virtual QString LoadedProjectFileName() const { return QString(); }
    // The loaded (active) project, for its undo manager, its commands and
    // its shared-editing base level; nullptr without one.
    virtual TMehrSpurProjekt* LoadedProject() const { return nullptr; }
    // The loaded project's version stamp (FILETIME of its last save); 0
    // without a project. Default: from LoadedProject.
    virtual int64_t LoadedProjectLastSaveStamp() const;
    // The full file name of an open project whose file name, or bare file
    // name, is FileName (case-insensitive); empty when none is open.
    virtual QString OpenedProjectFileName(const QString& /*FileName*/) const { return QString(); }
    // Brings the open project FileName forward and closes its tab; false
    // when it was not open or could not be closed.
    virtual bool CloseOpenedProject(const QString& /*FileName*/) { return false; }
    // Closes every project tab of the main window.
    virtual void CloseAllProjectTabs() {}
    // The main window closes the program on its next idle pass.
    virtual void RequestCloseProgram() {}
    // The main window's idle-frequency text ("UPS" figure).
    virtual QString IdleFrequencyText() const { return QString(); }
    // Runs a remote command that the show network sent, with the show
    // network as its origin (so the interpreter applies that origin's
    // rights). True when it ran. Default: nothing runs.
    virtual bool ExecuteShowNetworkRemoteCommand(const QString& /*Text*/) { return false; }

    // ----- media manager -----
    virtual void SetPlaybackRate(double /*Rate*/) {}
    // Every live clock stream whose client-mode time-out is set and reached
    // (IdleTime, program clock in ms) returns to its server speed rate.
    // Default: the live clocks installed for the show network.
    virtual void ReturnLiveClockStreamRates(int64_t IdleTime);

    // ----- device states the server hands over -----
    // Field 0: the scene's global device enabled; 1: the control track's
    // device enabled; 2..301: object device 0..299 enabled; 302..309: wave
    // mixer address 0..7 muted. Default: all off, nothing changes.
    virtual bool DeviceStatusField(int /*Field*/) const { return false; }
    virtual void SetDeviceStatusField(int /*Field*/, bool /*Value*/) {}

    // ----- files a download completed -----
    // A shared-editing undo-step file arrived.
    virtual void DownloadedUndoStepFile(const QString& /*FileName*/) {}
    // Opens a downloaded project (network-client search mode, Reopen: the
    // project was open before; it was closed before its file was replaced).
    virtual void OpenDownloadedProject(const QString& /*FileName*/, bool /*Reopen*/) {}
    // The renderer's soft-edge mask or warp managers reload the file where
    // a head uses it.
    virtual void ReloadSoftedgeMaskWhereUsed(const QString& /*FileName*/) {}
    virtual void ReloadWarpWhereUsed(const QString& /*FileName*/) {}
    // The files an effect file includes (to be synchronised next).
    virtual QStringList EffectIncludeFiles(const QString& /*FileName*/) const { return QStringList(); }

    // ----- renderer -----
    // No object is still loading or busy.
    virtual bool RendererScreenReady() const { return true; }
    virtual void SetRendererInfoMode(bool /*Value*/) {}
    // Clamped by the renderer to -1..60000.
    virtual void SetRendererBlendOutDurationActual(int /*MS*/) {}
    virtual void SetRendererBlendOutScreen(bool /*Value*/) {}
    // Begins a screen freeze held until ended by hand.
    virtual void RendererBeginFreezeScreen(int /*TimeOutMS*/, int /*FadeDurationMS*/) {}
    // Ends a running freeze at once after the fade.
    virtual void RendererEndFreezeScreen(int /*FadeDurationMS*/) {}
    // The renderer takes the size of entry Index of its fullscreen modes and
    // re-initialises in fullscreen; false when there is no such entry.
    virtual bool SetRendererFullscreenResolutionIndex(int /*Index*/) { return false; }
    virtual void SetRendererFullscreenRefreshrate(int /*Rate*/) {}
    // The renderer's fullscreen modes; false while there is no renderer.
    virtual bool FullscreenModes(TKTRNETFullscreenModes& /*Modes*/) const { return false; }
    // The fullscreen-resolutions answer for the server (empty: none).
    // Default: both fullscreen messages built from FullscreenModes.
    virtual QString FullscreenResolutionsText() const;
    virtual void RendererIdleAction(int64_t /*IdleTime*/) {}
    // Average and minimum frames per second and the frame number.
    virtual void RendererFrameStatistics(double& AverageFPS, double& MinFPS, int64_t& FrameNr) const {
        AverageFPS = 0;
        MinFPS = 0;
        FrameNr = 0;
    }

    // ----- scene manager and its output window -----
    virtual bool QuovantaEnabled() const { return false; }
    virtual bool QuovantaFullscreen() const { return false; }
    virtual bool QuovantaOutputMinimized() const { return false; }
    // Restores the minimised output window to the normal window state.
    virtual void RestoreQuovantaOutput() {}
    virtual void SetQuovantaFullscreen(bool /*Value*/) {}
    virtual void SetStretchOutputToScreen(bool /*Value*/) {}
    // Reloads all objects (not update-only).
    virtual void ReloadQuovantaObjects() {}
    // The object device at Address takes Text as its surface-font text.
    virtual void SetSurfaceFontText(int /*Address*/, const QString& /*Text*/) {}
    // Reads the colour-management text (mode and 23 values) into the scene's
    // colour management; false when the text is damaged.
    virtual bool SetColorManagementStatusText(const QString& /*Text*/) { return false; }

    // ----- loop and playlist players by address -----
    // A start at Position with a fade-in, carrying an interactivity list ID
    // and index. Triggered: it was triggered; PlayerExists: a player has the
    // address.
    virtual void TriggerPlayerStart(int /*Address*/, int64_t /*Position*/, int /*FadeInMS*/, int /*ListID*/,
                                    int /*ListIndex*/, bool& Triggered, bool& PlayerExists) {
        Triggered = false;
        PlayerExists = false;
    }
    virtual void TriggerPlayerPause(int /*Address*/, int64_t /*Position*/, int /*FadeOutMS*/) {}
    virtual void TriggerPlayerStop(int /*Address*/, int64_t /*Position*/, int /*FadeOutMS*/) {}

    // ----- multi-head presets -----
    // The change tag of the renderer's preset manager.
    virtual int MultiheadPresetChangeTag() const { return 0; }
    // The renderer's current preset holds a head configuration of a server.
    virtual bool MultiheadPresetInClientMode() const { return false; }
    // Reloads the current preset from the preset manager's current-preset
    // file, switches client mode off and activates it.
    virtual void ReloadMultiheadPresetLeavingClientMode() {}
    // The renderer's preset manager; nullptr while there is no renderer (a
    // head configuration of the server is then refused).
    virtual TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() { return nullptr; }
    virtual bool MultiheadModeOn() const { return false; }
    virtual void SetMultiheadMode(bool /*Value*/) {}
    virtual void SetWindowedMultihead(bool /*Value*/) {}
    // The renderer computes its global viewport again at its next pass.
    virtual void RequestGlobalViewportUpdate() {}
    // Looks a warp or mask file of a head configuration up; a missing file
    // is fetched from the server. Default: the search-path manager with its
    // show-network search (true without one).
    virtual bool SearchHeadConfigurationFile(QString& FileName);
};

// The methods above whose default only answers empty, for the program's
// list of the hooks it installs (THostHooks); a new one is added here too.
#define MARLITH_KTRLAN_CLIENT_HOST_METHODS(X) X(ProgramNotRunning) X(MediaManagerStarted) X(ProgramBusy) \
    X(ProjectLoading) X(CloseAboutBoxIfSplash) X(BringApplicationToFront) X(ProjectLoaded) \
    X(LoadedProjectFileName) X(LoadedProject) X(OpenedProjectFileName) X(CloseOpenedProject) \
    X(CloseAllProjectTabs) X(RequestCloseProgram) X(IdleFrequencyText) X(ExecuteShowNetworkRemoteCommand) \
    X(SetPlaybackRate) X(DeviceStatusField) X(SetDeviceStatusField) X(DownloadedUndoStepFile) \
    X(OpenDownloadedProject) X(ReloadSoftedgeMaskWhereUsed) X(ReloadWarpWhereUsed) X(EffectIncludeFiles) \
    X(RendererScreenReady) X(SetRendererInfoMode) X(SetRendererBlendOutDurationActual) \
    X(SetRendererBlendOutScreen) X(RendererBeginFreezeScreen) X(RendererEndFreezeScreen) \
    X(SetRendererFullscreenResolutionIndex) X(SetRendererFullscreenRefreshrate) X(FullscreenModes) \
    X(RendererIdleAction) X(RendererFrameStatistics) X(QuovantaEnabled) X(QuovantaFullscreen) \
    X(QuovantaOutputMinimized) X(RestoreQuovantaOutput) X(SetQuovantaFullscreen) X(SetStretchOutputToScreen) \
    X(ReloadQuovantaObjects) X(SetSurfaceFontText) X(SetColorManagementStatusText) X(TriggerPlayerStart) \
    X(TriggerPlayerPause) X(TriggerPlayerStop) X(MultiheadPresetChangeTag) X(MultiheadPresetInClientMode) \
    X(ReloadMultiheadPresetLeavingClientMode) X(MultiheadPresetManager) X(MultiheadModeOn) \
    X(SetMultiheadMode) X(SetWindowedMultihead) X(RequestGlobalViewportUpdate)


} // namespace marlith
