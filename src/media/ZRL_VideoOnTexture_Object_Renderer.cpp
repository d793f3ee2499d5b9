// The video engine as the renderer's "VideoEngine" component: the players
// run on the renderer's device and take the play position from its frame
// media hook; the manager hooks itself into the frame loop and the scene
// pass.

#include "media/ZRL_VideoOnTexture_Object.h"

#include "core/Global_StartupManager.h"
#include "media/ZRL_VideoOnTexture_Output.h"
#include "media/ZRL_VideoOnTexture_Player.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

namespace marlith {

namespace {

// The renderer's frame media state as the players' scene; the object
// devices' video offsets and image reloads come from the program's hooks.
class TRendererScene final : public IZRL_VideoPlayerScene {
public:
    explicit TRendererScene(TZRL_D3D_Renderer* R) : FRenderer(R) {}
    void SetObjectDeviceHooks(const TZRL_VideoEngineServices& Services) {
        FVideoOffset = Services.ObjectDeviceVideoOffset;
        FForceImageUpdate = Services.ForceObjectDeviceImageUpdate;
    }
    float ObjectDeviceVideoOffset(int32_t Address) override { return FVideoOffset ? FVideoOffset(Address) : 0.0f; }
    void ForceObjectDeviceImageUpdate(int32_t Address) override {
        if (FForceImageUpdate)
            FForceImageUpdate(Address);
    }
    // The position the frame being drawn is seen at.
    int64_t GetPlayPosition() override {
        const auto s = State();
        return s.PlayPosition + s.PresentationLead;
    }
    TMediaStatus Status() override {
        const auto s = State();
        return !s.Exists ? msClosed : s.Stopped ? msStopped : msPlaying;
    }

private:
    TZRL_D3D_Renderer::TZRL_FrameMediaState State() {
        return FRenderer->FrameMediaState();
    }
    TZRL_D3D_Renderer* FRenderer;
    THook<float(int32_t Address)> FVideoOffset{"TRendererScene", "ObjectDeviceVideoOffset"};
    THook<void(int32_t Address)> FForceImageUpdate{"TRendererScene", "ForceObjectDeviceImageUpdate"};
};

// The render device's video texture formats and memory reserve.
class TRendererFilterDevice final : public IZRL_VideoRenderFilterDevice {
public:
    explicit TRendererFilterDevice(TZRL_D3D_Renderer* R) : FRenderer(R) {}
    bool IsSupportedVideoTextureFormat(D3DFORMAT Format) const override {
        return Format == D3DFMT_L8 || Format == D3DFMT_L16 || Format == D3DFMT_A8R8G8B8 || Format == D3DFMT_X8R8G8B8 ||
               Format == D3DFMT_R5G6B5 || Format == D3DFMT_X1R5G5B5;
    }
    int32_t VideoMultibufferKeepRAMFreeMB() const override { return FRenderer->FVideo_Multibuffer_KeepRAMFreeMB.load(); }
    bool InfoMode() const override { return FRenderer->InfoMode.load(); }
    bool WaitForUpdatedAndWaiting() const override { return FRenderer->WaitFor_UpdatedAndWaiting_Event(); }

private:
    TZRL_D3D_Renderer* FRenderer;
};

class TRendererForPlayers final : public IZRL_VideoPlayerRenderer {
public:
    explicit TRendererForPlayers(TZRL_D3D_Renderer* R) : FRenderer(R), FFilterDevice(R) {}
    bool D3D_DeviceIfAny() override { return FRenderer->D3D_DeviceIfAny(); }
    IZRL_VideoRenderFilterDevice* VideoFilterDevice() override { return &FFilterDevice; }
    bool InfoMode() override { return FRenderer->InfoMode.load(); }
    void VideoPlayerAdd(TZRL_VideoPlayer* Player) override { FRenderer->VideoPlayerAdd(Player); }
    void VideoPlayerRemove(TZRL_VideoPlayer* Player) override { FRenderer->VideoPlayerRemove(Player); }
    int64_t Multibuffer_TotalLength() override { return FRenderer->FVideo_Multibuffer_TotalLength.load(); }
    TZRL_FrameBlendingTechnique Multibuffer_FrameBlendingTechnique() override {
        return FRenderer->FVideo_Multibuffer_FrameBlendingTechnique.load();
    }
    std::shared_ptr<gl::TRenderDevice> RenderDevice() override { return FRenderer->RenderDevice(); }
    TZRL_ShaderRendering_EffectTechnique* VideoSourceRendererEffect() override {
        auto* effects = dynamic_cast<TZRL_ShaderRendering_Effect_Manager*>(FRenderer->FShaderRendering_Effect_Manager.get());
        return effects ? effects->VideoSourceRenderer() : nullptr;
    }
    float CurrentRefreshIntervalMS() override { return FRenderer->Actual_RefreshIntervall_Display(); }
    bool RenderFramesNeedsClearing() override { return true; }
    bool WaitForUpdatedAndWaiting() override { return FRenderer->WaitFor_UpdatedAndWaiting_Event(); }

private:
    TZRL_D3D_Renderer* FRenderer;
    TRendererFilterDevice FFilterDevice;
};

struct TRendererAdapters {
    explicit TRendererAdapters(TZRL_D3D_Renderer* R) : Scene(R), Renderer(R) {}
    TRendererScene Scene;
    TRendererForPlayers Renderer;
};

} // namespace

void InstallVideoEngineRendererFactory(TZRL_RendererComponentFactories& Factories, TZRL_VideoEngineServices Services) {
    Factories.VideoEngine = [Services](TZRL_D3D_Renderer* R) -> std::unique_ptr<TZRL_RendererComponent> {
        StartupManager_Enter(QStringLiteral("KTR_VideoOnTexture_Object"));
        auto adapters = std::make_shared<TRendererAdapters>(R);
        adapters->Scene.SetObjectDeviceHooks(Services);
        TZRL_VideoEngineServices services = Services;
        if (!services.LiveClockNow)
            services.LiveClockNow = [R] { return R->FrameMediaState().LiveClockPosition; };
        if (!services.PlayPosition)
            services.PlayPosition = [R] { return R->FrameMediaState().PlayPosition; };
        // The render-helper thread joins the share group of the renderer's
        // device as it is now (a reset replaces the device).
        if (!services.RenderDevice)
            services.RenderDevice = [R] { return R->RenderDevice(); };
        // The renderer compiles its effects when a project loads them or
        // its device is reset; a player may start before either, and its
        // frames would never reach their textures.
        if (!services.PrepareVideoEffect)
            services.PrepareVideoEffect = [R] {
                auto* effects = dynamic_cast<TZRL_ShaderRendering_Effect_Manager*>(R->FShaderRendering_Effect_Manager.get());
                TZRL_ShaderRendering_EffectTechnique* video = effects ? effects->VideoSourceRenderer() : nullptr;
                if (video && video->BaseEffect() && !video->GetEffect(false) && R->Renderer_Initialized())
                    video->BaseEffect()->InitializeEffect();
            };
        auto manager = std::make_unique<TGlobal_VideoObjectsManager>(
            R,
            [adapters](TGlobal_VideoObjectsManager* M, int32_t ID) -> std::unique_ptr<IZRL_PooledVideoPlayer> {
                return std::make_unique<TZRL_VideoOnTexture_Player>(M, &adapters->Scene, &adapters->Renderer, ID);
            },
            nullptr, std::move(services));
        TGlobal_VideoObjectsManager* m = manager.get();
        // Once per frame while videos play: the loop players move on to the
        // live clock's time first, then the frames they and the other
        // players received go into the textures.
        R->RenderNewVideoFramesHook = [m](bool RepaintAll) {
            m->UpdatePlayPosition(false);
            return m->RenderNewVideoFrames(0, RepaintAll);
        };
        R->ResetVideoFramesAreRenderedHook = [m] { m->ResetVideoFramesAreRendered(); };
        // The conversion's programs, drawn once on each device as soon as
        // the renderer has made the video-source effect (at start-up or when
        // a project opens), in the render target format of the objects'
        // video textures.
        R->RehearseFirstDrawsHook = [R] {
            auto* effects = dynamic_cast<TZRL_ShaderRendering_Effect_Manager*>(R->FShaderRendering_Effect_Manager.get());
            TZRL_ShaderRendering_EffectTechnique* video = effects ? effects->VideoSourceRenderer() : nullptr;
            if (!video || !video->BaseEffect() || !video->GetEffect(false))
                return false;
            // A failed draw was logged; it is not tried again on every frame.
            ZRL_RehearseVideoSourceEffect(R->RenderDevice(), *video, R->FTextureFormat_Wanted_RenderTargets.load());
            return true;
        };
        R->AreAvailableVideoFramesRenderedHook = [m](int64_t Position) {
            return m->AreAvailableVideoFramesRendered(Position);
        };
        R->UpdateIsAnyVideoBusyHook = [m] { m->UpdateIsAnyVideoBusy(); };
        // The renderer's waits for loaded objects count a video that is not
        // in sync yet (Recompute: ask the players now, else the last frame's
        // answer); a freeze of the screen resets the players' in-sync marks,
        // so the frozen picture waits for their next frames.
        R->AnyVideoBusyHook = [m](bool Recompute) { return Recompute ? m->UpdateIsAnyVideoBusy() : m->AnyVideoBusy(); };
        R->ResetVideoRenderedMarksHook = [m] { m->ResetVideoFramesAreRendered(); };
        R->CheckVideoGraphsHook = [m](bool ForceUnload, bool ForceRelease) {
            m->CheckVideoGraphs(ForceUnload, ForceRelease);
        };
        R->ScenePassHooks.ActiveVideosInfoStr = [m] { return m->ActiveVideosInfoStr(); };
        // Changed decoder settings take effect through the players' reload.
        m->ServeDecoderSettingChanges();
        return manager;
    };
}

} // namespace marlith
