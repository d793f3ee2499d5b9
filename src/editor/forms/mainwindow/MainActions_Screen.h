#pragma once

// The main window's screen and camera actions: switching the output on and
// off, fullscreen, re-initialisation, screenshot, brightness, warp and
// soft-edge adjustments, black and freeze screen, and the cameras of the
// scenes (which scene's camera is active, and whether a camera follows the
// show or the user). Nearly all of it is one call into the scene manager,
// its renderer or the output window, reached through TMainScreenTarget;
// the few rules of their own live here. Main thread only.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "editor/forms/mainwindow/MainActions_Menus.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QMenu;

class QAction;

namespace marlith {

class TMainActionRegistry;

// What the screen actions operate: the scene manager, its renderer, the
// output window and the warp manager. Every answer defaults to "nothing
// there" and every call does nothing, so the actions are safe without an
// output.
class TMainScreenTarget {
public:
    virtual ~TMainScreenTarget() = default;
    // ----- scene manager -----
    virtual bool Enabled() const { return false; }
    virtual void SetEnabled(bool) {}
    virtual bool FullScreen() const { return false; }
    virtual void SetFullScreen(bool) {}
    virtual void ReInitialize() {}
    // Saves the output's picture into FileName after a fresh frame.
    virtual void MakeAScreenShot(const QString& /*FileName*/) {}
    virtual void BrightnessFullscreen_Change(int /*Delta*/) {}
    virtual void BrightnessFullscreen_Default() {}
    virtual void Toggle_WindowedMultihead() {}
    virtual void ForceReloadObjects() {}
    virtual bool NoBordersIfMaximized() const { return false; }
    virtual void SetNoBordersIfMaximized(bool) {}
    virtual bool NoBordersIfWindowed() const { return false; }
    virtual void SetNoBordersIfWindowed(bool) {}
    // ----- cameras (scene devices 0..299) -----
    virtual int32_t ActiveSceneDevice() const { return 0; }
    virtual void SetActiveSceneDevice(int32_t) {}
    virtual bool FreeCameraMode(int32_t /*Address*/) const { return false; }
    virtual bool CameraHasInitialStatus(int32_t /*Address*/) const { return false; }
    // These act on the active scene's camera.
    virtual void ActiveCameraToShowPosition() {}
    virtual void ActiveCameraToFreeCameraMode() {}
    virtual void ActiveCameraToInitialPosition() {}
    virtual void Cameras_EnableAll() {}
    virtual bool UserCameraControlActive() const { return false; }
    virtual void SetUserCameraControlActive(bool) {}
    // The used object devices (under the manager's lock of that list), each
    // with the camera state of the scene device of its address.
    virtual std::vector<TCameraDevice> UsedObjectDevices() const { return {}; }
    // ----- black and freeze screen -----
    virtual int64_t GlobalFreezeScreenTimeOutMS() const { return 0; }
    virtual int64_t GlobalFreezeScreenFadeDurationMS() const { return 0; }
    virtual void SetGlobalFreezeScreenFadeDurationMS(int64_t) {}
    virtual bool FreezeScreenInProgress() const { return false; }
    virtual TRemoteCommandsFreezeMode FreezeScreenMode() const { return TRemoteCommandsFreezeMode::WaitUntilLoaded; }
    virtual void BeginFreezeScreen(int64_t /*TimeOutMS*/, int64_t /*FadeMS*/, TRemoteCommandsFreezeMode) {}
    virtual void EndFreezeScreen(int64_t /*FadeMS*/, TRemoteCommandsFreezeMode) {}
    virtual void SetBlendOutDurationDefault(int64_t /*MS*/) {}
    virtual void ChangeSyncToRasterStatusOffset(int /*Delta*/) {}
    // ----- output window and multi-head presets -----
    // One of the output window's own commands by name ("MI_StayontopClick",
    // "MI_MaximizedClick", "MI_BlendoutClick", "Toggle_MultiheadMode",
    // "SetMaximizeToDesktop", "OpenMultiheadPresetsManagerDialog" and the
    // soft-edge entries).
    virtual void OutputWindowCommand(const QString& /*Name*/) {}
    virtual void ExecuteHeadsToShowDialog() {}
    // ----- warp -----
    virtual bool GlobalWarpEnabled() const { return false; }
    virtual void SetGlobalWarpEnabled(bool) {}
    // The warps in the warp manager's order (under the preset manager's lock).
    virtual QStringList WarpNames() const { return {}; }
    virtual QString GlobalWarpName() const { return {}; }
    virtual void SetGlobalWarpName(const QString&) {}
    // Opens the warp editor on the warp Name (whole output, head content,
    // standard mode); true when the user confirmed, Name then holds the
    // (possibly renamed) warp.
    virtual bool EditWarp(QString& /*Name*/) { return false; }
};

struct TMainScreenHooks {
    // The tracks show the camera state: repainted after every camera change.
    std::function<void()> RepaintTracks;
    // The global settings dialog on a page (and sub-page).
    std::function<void(const QString& Page, const QString& SubPage)> OpenGlobalSettings;
    // The main window fits its client rectangle to the desktop.
    std::function<void(bool)> SetUseFitClientRectToDesktopRect;
    // Where screenshots go (empty: the screenshots folder) and the clock
    // that names them.
    std::function<QString()> ScreenshotFileName;
};

// The camera entries of a scene-track header's menu, by caption.
extern const char* const HeaderCameraActual;
extern const char* const HeaderCameraUser;
extern const char* const HeaderCameraSynced;
extern const char* const HeaderCameraFree;
extern const char* const HeaderCameraInitial;

class TMainScreen {
public:
    TMainScreenHooks Hooks;
    // nullptr: every action does nothing.
    TMainScreenTarget* Target = nullptr;

    void ToggleEnabled();
    // EvenDisabled: the hidden "Toggle Fullscreen" switches while the
    // output is off too.
    void ToggleFullscreen(bool EvenDisabled);
    // Ends a manual freeze, begins one when none runs; a timed freeze is
    // left alone.
    void ToggleFreezeScreen();
    void ToggleUserCameraControl();
    void CamerasEnableAll();
    void ToggleNoBordersIfMaximized();
    void Screenshot();

    // The active-camera field changed while focused: the new text, the
    // field's text afterwards.
    QString ActiveCameraFieldChanged(const QString& Text);
    // The fade fields changed while focused.
    void BlackScreenFadeChanged(const QString& Text);
    void FreezeScreenFadeChanged(const QString& Text);

    // ----- the header menu of the scene track of address A -----
    // Rewrites the title and the camera entries before the menu shows.
    void PrepareHeaderMenu(QMenu* Menu, int32_t A, const QString& UserShortCut, const QString& SyncShortCut);
    void HeaderActualCamera(int32_t A);
    void HeaderUserControlled(int32_t A);
    void HeaderSynced(int32_t A);
    void HeaderFree(int32_t A);
    void HeaderInitial(int32_t A);

    // ----- warp presets -----
    // One checkable entry per warp, the global warp checked (any case).
    void AddWarpPresetSubMenuItems(QMenu* BaseItem);
    // A warp entry's caption: its hot-key marks removed.
    void WarpPresetClicked(const QString& Caption);
    void EditWarp();

private:
    bool Enabled() const { return Target && Target->Enabled(); }
    // Runs Fn with scene A active, then makes the previous scene active again.
    void OnScene(int32_t A, const std::function<void()>& Fn);
    void Repaint();
};

// Binds the screen menu's actions to Screen.
void BindScreenActions(TMainActionRegistry& Actions, TMainScreen& Screen);
// The soft-edge brightness entries under Parent (the Screen menu's soft-edge
// entry): each one calls the output's command of the entry's name.
void AttachSoftedgeMenu(QAction* Parent, TMainScreen& Screen);

} // namespace marlith
