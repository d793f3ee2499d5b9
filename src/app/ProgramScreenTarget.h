#pragma once

// The main window's screen actions bound to the running program's output:
// the scene manager's switch and freeze fade, the renderer for fullscreen,
// re-initialisation, brightness, black and freeze screen, and the
// renderer's warp manager for the global warp (switch, name, list, editor).
// Whatever the program does not have yet (cameras, the output window's own
// commands) keeps the safe answer of TMainScreenTarget.
//
// The same target serves the remote commands of the screen: the output
// window's place, size, stacking and visibility, black screen, freeze and
// the information text.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "editor/forms/mainwindow/MainActions_Screen.h"

#include <functional>

class QWindow;

namespace marlith {
class TQuovantaManager;
}

namespace marlith::app {

class TProgramScreenTarget final : public TMainScreenTarget, public TRemoteCommandsScreen {
public:
    // The scene manager while it lives (nullptr: no output at all).
    explicit TProgramScreenTarget(std::function<TQuovantaManager*()> SceneManager);

    bool Enabled() const override;
    void SetEnabled(bool Value) override;
    bool FullScreen() const override;
    void SetFullScreen(bool Value) override;
    void ReInitialize() override;
    void BrightnessFullscreen_Change(int Delta) override;
    void BrightnessFullscreen_Default() override;
    void Toggle_WindowedMultihead() override;
    // "Quovanta reload": changed image files are read again and every
    // object loads again.
    void ForceReloadObjects() override;
    // The output's picture after a fresh frame (JPEG by the name's
    // extension, else BMP).
    void MakeAScreenShot(const QString& FileName) override;
    // The cameras of the scene manager's scene devices.
    int32_t ActiveSceneDevice() const override;
    void SetActiveSceneDevice(int32_t Address) override;
    bool FreeCameraMode(int32_t Address) const override;
    bool CameraHasInitialStatus(int32_t Address) const override;
    void ActiveCameraToShowPosition() override;
    void ActiveCameraToFreeCameraMode() override;
    void ActiveCameraToInitialPosition() override;
    void Cameras_EnableAll() override;
    bool UserCameraControlActive() const override;
    void SetUserCameraControlActive(bool Value) override;
    std::vector<TCameraDevice> UsedObjectDevices() const override;
    int64_t GlobalFreezeScreenFadeDurationMS() const override;
    void SetGlobalFreezeScreenFadeDurationMS(int64_t Value) override;
    bool FreezeScreenInProgress() const override;
    TRemoteCommandsFreezeMode FreezeScreenMode() const override;
    void BeginFreezeScreen(int64_t TimeOutMS, int64_t FadeMS, TRemoteCommandsFreezeMode Mode) override;
    void EndFreezeScreen(int64_t FadeMS, TRemoteCommandsFreezeMode Mode) override;
    void SetBlendOutDurationDefault(int64_t MS) override;
    void ChangeSyncToRasterStatusOffset(int Delta) override;
    bool GlobalWarpEnabled() const override;
    void SetGlobalWarpEnabled(bool Value) override;
    QStringList WarpNames() const override;
    QString GlobalWarpName() const override;
    void SetGlobalWarpName(const QString& Name) override;
    bool EditWarp(QString& Name) override;
    int64_t GlobalFreezeScreenTimeOutMS() const override;
    bool NoBordersIfWindowed() const override { return FNoBordersIfWindowed; }
    void SetNoBordersIfWindowed(bool Value) override;
    // The scene manager keeps the switch with its stored settings; without
    // it the target keeps it for the session.
    bool NoBordersIfMaximized() const override;
    void SetNoBordersIfMaximized(bool Value) override;

    // The remote commands' screen.
    bool ScreenEnabled() const override { return Enabled(); }
    void SetScreenEnabled(bool Value) override { SetEnabled(Value); }
    void SetBlendOutDurationActual(int64_t MS) override;
    void Toggle_BlendOutScreen() override;
    void SetFullscreenModeFromDescription(const QString& Description) override;
    void SetBlendOutScreen(bool Value) override;
    bool FreezeScreenActuallyIsOn() const override;
    bool InfoMode() const override;
    void SetInfoMode(bool Value) override;
    void OutputWindowMaximize() override;
    void OutputWindowMinimize() override;
    void OutputWindowRestore() override;
    void OutputWindowMove(int32_t X, int32_t Y) override;
    void OutputWindowResize(int32_t Width, int32_t Height) override;
    void SetOutputWindowStayOnTop(bool Value) override;
    void SetOutputWindowHidden(bool Hidden) override;
    bool OutputWindowHiddenByWindowManager() const { return FHiddenByWindowManager; }

    // Window coordinates as X keeps them (16 bits): a larger number would
    // wrap round to the other side of the desktop.
    static int32_t ClampedCoordinate(int32_t Value);
    static int32_t ClampedExtent(int32_t Value);

    // "OpenMultiheadPresetsManagerDialog" opens the global settings on the
    // multi-head preset editor; the soft-edge menu entries correct the
    // brightness of the preset the renderer shows.
    void OutputWindowCommand(const QString& Name) override;
    void ExecuteHeadsToShowDialog() override;

    // The brightness "Default" restores: the picture unchanged.
    static constexpr int32_t DefaultBrightness = 255;

private:
    QWindow* OutputWindow() const;
    // Topmost and never activated by a remote placement.
    void PlaceTopmost(QWindow& Window);
    std::function<TQuovantaManager*()> FSceneManager;
    bool FNoBordersIfWindowed = false;
    bool FNoBordersIfMaximized = true;
    bool FHiddenByWindowManager = false;
};

} // namespace marlith::app
