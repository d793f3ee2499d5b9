#include "app/OutputRenderer.h"

#include "audio/ZRL_AudioStreamReader.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"

#include <QGuiApplication>
#include <QWindow>
#include <string_view>

namespace marlith::app {

struct TOutputRenderer::TImpl {
    std::unique_ptr<QWindow> Window;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
};

TOutputRenderer::TOutputRenderer(bool Windows, THooks Hooks) : FImpl(std::make_unique<TImpl>()) {
    // The renderer makes its multi-head presets (with their masks) and its
    // warp manager with itself, so that each head is drawn through its warp
    // and blended by its masks.
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.PresetManager) {
        InstallMultiheadRendererFactory(factories);
        SetRendererComponentFactories(std::move(factories));
    }
    if (TZRL_RendererComponentFactories factories = RendererComponentFactories(); !factories.VideoEngine) {
        // The loop players' sound: a reader in manual control beside each of
        // their two video players, as a reader of the object track at the
        // player's address.
        TZRL_VideoEngineServices services;
        services.AudioReaderFactory = [](int32_t Address, int32_t ID, TZRL_StreamingMediaDataObject* Description) {
            constexpr int ObjectTrackClass = 6;
            static_assert(std::string_view(RegisteredSpurControlClassNames[ObjectTrackClass]) ==
                          "TQuovantaObjectSpurControl");
            return std::unique_ptr<IZRL_LoopAudioReader>(std::make_unique<TZRL_LoopAudioStreamReader>(
                GetCustomSpurControlClass(ObjectTrackClass), Address, ID, Description));
        };
        InstallVideoEngineRendererFactory(factories, std::move(services));
        SetRendererComponentFactories(std::move(factories));
    }
    FImpl->Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
    TZRL_D3D_Renderer& r = *FImpl->Renderer;
    r.OutputEnabledHook = std::move(Hooks.OutputEnabled);
    r.TransportPlayingHook = std::move(Hooks.TransportPlaying);
    r.SetTransportPlayingHook = std::move(Hooks.SetTransportPlaying);
    // The show as the frame loop sees it: a show that does not play and
    // whose picture does not change is drawn at the stopped-mode rate.
    r.FrameMediaStateHook = [] {
        TZRL_D3D_Renderer::TZRL_FrameMediaState state;
        TGlobalMediaManager* gmm = GlobalMediaManager();
        state.Exists = gmm != nullptr;
        if (!gmm)
            return state;
        state.Stopped = gmm->Status() != msPlaying;
        state.PlayPosition = gmm->GetPlayPosition();
        if (TLiveClockStream* clock = gmm->LiveClockStream_Master())
            state.LiveClockPosition = clock->GetPosition();
        return state;
    };
    r.ApplicationMinimizedHook = [] { return QGuiApplication::applicationState() == Qt::ApplicationHidden; };
    r.PrimaryMouseButtonHeldHook = [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               (QGuiApplication::mouseButtons() & Qt::LeftButton);
    };
    if (!Windows)
        return;
    FImpl->Window = std::make_unique<QWindow>();
    FImpl->Window->setTitle(QStringLiteral("Screen"));
    FImpl->Window->resize(640, 360);
    FImpl->Window->show();
    r.SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(FImpl->Window.get()));
    r.HelperWindowFactory = QtHeadWindowFactory();
}

TOutputRenderer::~TOutputRenderer() {
    FImpl->Renderer.reset();
    FImpl->Window.reset();
}

void TOutputRenderer::Finished_Initialization() {
    FImpl->Renderer->Finished_Initialization();
}

void TOutputRenderer::IdleAction(uint32_t IdleTime) {
    FImpl->Renderer->IdleAction(IdleTime);
}

void TOutputRenderer::ResetAll() {
    FImpl->Renderer->Renderer_Reset(true, true, true, true);
}

bool TOutputRenderer::AnyObjectLoadingOrBusy() {
    return FImpl->Renderer->AnyObjectLoadingOrBusy(0, true);
}

void TOutputRenderer::BreakSlowSpeedRenderingWait() {
    FImpl->Renderer->SlowSpeedRendering_Break();
}

void TOutputRenderer::ReInitialize(const QString& Reason) {
    FImpl->Renderer->ForceReInitialize(Reason);
}

QWindow* TOutputRenderer::Window() const {
    return FImpl->Window.get();
}

TZRL_D3D_Renderer* TOutputRenderer::Renderer() const {
    return FImpl->Renderer.get();
}

bool TOutputRenderer::FullScreen() const {
    return FImpl->Renderer->FullScreen();
}

} // namespace marlith::app
