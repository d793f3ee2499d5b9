#pragma once

// The main window's screen actions bound to the running program's output:
// the scene manager's switch and freeze fade, the renderer for fullscreen,
// re-initialisation, brightness, black and freeze screen, and the
// renderer's warp manager for the global warp (switch, name, list, editor).
// Whatever the program does not have yet (cameras, the output window's own
// commands) keeps the safe answer of TMainScreenTarget.

#include "editor/forms/mainwindow/MainActions_Screen.h"

#include <functional>

namespace marlith::app {

class TQuovantaManagerSeed;

class TProgramScreenTarget final : public TMainScreenTarget {
public:
    // The scene manager while it lives (nullptr: no output at all).
    explicit TProgramScreenTarget(std::function<TQuovantaManagerSeed*()> SceneManager);

    bool Enabled() const override;
    void SetEnabled(bool Value) override;
    bool FullScreen() const override;
    void SetFullScreen(bool Value) override;
    void ReInitialize() override;
    void BrightnessFullscreen_Change(int Delta) override;
    void BrightnessFullscreen_Default() override;
    void Toggle_WindowedMultihead() override;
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
    void OutputWindowCommand(const QString& Name) override;

    // The brightness "Default" restores: the picture unchanged.
    static constexpr int32_t DefaultBrightness = 255;

private:
    std::function<TQuovantaManagerSeed*()> FSceneManager;
};

} // namespace marlith::app
