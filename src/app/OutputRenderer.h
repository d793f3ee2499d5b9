#pragma once

// The program's renderer and its output window, behind a narrow face so that
// the scene manager's side needs none of the renderer's headers.

#include <cstdint>
#include <functional>
#include <memory>

class QString;
class QWindow;

namespace marlith {
class TZRL_D3D_Renderer;
}

namespace marlith::app {

class TOutputRenderer {
public:
    struct THooks {
        std::function<bool()> OutputEnabled;
        std::function<bool()> TransportPlaying;
        std::function<void(bool Play)> SetTransportPlaying;
    };
    // With Windows the output window is made and the renderer draws into it.
    TOutputRenderer(bool Windows, THooks Hooks);
    ~TOutputRenderer();
    TOutputRenderer(const TOutputRenderer&) = delete;
    TOutputRenderer& operator=(const TOutputRenderer&) = delete;

    void Finished_Initialization();
    void IdleAction(uint32_t IdleTime);
    // Releases the device, its objects and the library (output off).
    void ResetAll();
    bool AnyObjectLoadingOrBusy();
    void BreakSlowSpeedRenderingWait();
    bool FullScreen() const;
    // Files a re-initialisation for the idle pass (the output switched on again).
    void ReInitialize(const QString& Reason);
    // The output window; nullptr without windows.
    QWindow* Window() const;
    // The renderer itself, for the dialogs that preview its settings.
    TZRL_D3D_Renderer* Renderer() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace marlith::app
