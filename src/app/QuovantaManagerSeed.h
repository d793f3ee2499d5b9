#pragma once

// The scene manager as far as the renderer needs it so far: it makes the
// renderer at start, gives it the output window, keeps the output switched
// on or off and drives the renderer's idle pass on the main thread. The
// media manager's factory makes it.

#include "app/OutputRenderer.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <memory>
#include <vector>

namespace marlith::app {

class TQuovantaManagerSeed final : public QObject, public TMediaQuovantaManager {
public:
    // Enabled: the output is on (off where the display has no windows).
    explicit TQuovantaManagerSeed(bool Enabled);
    ~TQuovantaManagerSeed() override;

    bool Enabled() const override { return FEnabled.load(); }
    // Switches the output on and off: off releases the device and hides the
    // output window, on shows it and files a re-initialisation. Without
    // windows the output stays off.
    void SetEnabled(bool Value);
    void Finished_Initialization() override;
    void Before_ShutDown() override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void SetStatus(TMediaStatus) override {}
    void SetPlayPosition(int64_t) override {}
    bool RendererAnyObjectLoadingOrBusy() override;
    // The global freeze screen comes with the scene manager's freeze
    // settings; until then each request is logged and nothing freezes.
    bool BeginGlobalFreezeScreenIfEnabled() override;
    bool GlobalFreezeScreenEnabled() const override;
    void BeginGlobalFreezeScreen(int32_t Mode, int32_t TimeOutMS, int32_t FadeDurationMS,
                                 int32_t EnableMode) override;
    void BreakSlowSpeedRenderingWait() override;

    bool FullScreen() const { return FRenderer->FullScreen(); }
    // Switches the output between fullscreen and its window. Fullscreen
    // hides the program's windows on the output's screen, keeps the output
    // window's look and place and makes it a borderless window that the
    // renderer's re-initialisation lays over the screen; windowed gives
    // both back. The renderer is re-initialised at once while the output
    // is on. Nothing happens without an output window.
    void SetFullScreen(bool Value);
    QWindow* OutputWindow() const { return FRenderer->Window(); }
    TZRL_D3D_Renderer* Renderer() const { return FRenderer->Renderer(); }
    // The fade of the global freeze screen, as the freeze-screen presets set it.
    int32_t GlobalFreezeScreenFadeDurationMS() const { return FGlobalFreezeScreenFadeDurationMS; }
    void SetGlobalFreezeScreenFadeDurationMS(int32_t Value) { FGlobalFreezeScreenFadeDurationMS = Value; }

private:
    // Read by the renderer's threads.
    std::atomic<bool> FEnabled;
    int32_t FGlobalFreezeScreenFadeDurationMS = 0;
    std::unique_ptr<TOutputRenderer> FRenderer;
    QTimer FIdleTimer;
    // The output window as it was before fullscreen, and the program's
    // windows that fullscreen hid.
    struct TWindowedLook {
        Qt::WindowFlags Flags;
        Qt::WindowStates States;
        QRect Geometry;
    };
    TWindowedLook FWindowedLook;
    std::vector<QPointer<QWidget>> FHiddenForFullScreen;
    bool FSettingFullScreen = false;
};

// Changing the flags of a shown window may hide it again: it stays as
// visible as it was.
void SetFlagsKeepingVisibility(QWindow& Window, Qt::WindowFlags Flags);

// The program's scene manager while the media manager has one.
TQuovantaManagerSeed* ProgramSceneManager();

// The media manager's factory of the program: it makes the sound manager on
// ALSA, the wave mixer, the scene manager and the D-VEX and DMX managers.
class TProgramMediaManagerFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() override;
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager* DirectSoundManager) override;
    std::unique_ptr<TMediaQuovantaManager> CreateQuovantaManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateControlManager() override;
    std::unique_ptr<TMediaDVexManager> CreateDVexManager() override;
    std::unique_ptr<TMediaOwnedManager> CreateDMXManager() override;
};

} // namespace marlith::app
