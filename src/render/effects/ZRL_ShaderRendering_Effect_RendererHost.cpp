/*
 * Lets an effect manager run against a renderer without knowing its type: a small host object
 * forwards the manager's questions to the renderer. The factory builds host and manager as one
 * unit and copies three technique wrappers into renderer fields, so those pointers are set before
 * the renderer receives the manager.
 */
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"

namespace marlith {

namespace effect_host {

class TRendererEffectHost final : public TZRL_EffectManagerHost {
public:
    explicit TRendererEffectHost(TZRL_D3D_Renderer* Renderer) : FRenderer(Renderer) {}
    std::shared_ptr<gl::TRenderDevice> EffectDevice() override { return FRenderer->RenderDevice(); }
    bool EffectRendererInitialized() override { return FRenderer->Renderer_Initialized(); }
    bool EffectDeviceIfReady() override { return FRenderer->D3D_DeviceIfReady(); }
    bool IsEffectFrameThread() override {
        return FRenderer->FRenderThread && FRenderer->FRenderThread->IsCurrentThread();
    }

private:
    TZRL_D3D_Renderer* FRenderer;
};

// The manager together with the host it refers to.
class TRendererEffectManager final : public TZRL_ShaderRendering_Effect_Manager {
public:
    // The base receives the raw pointer before the move, because base classes are initialised
    // ahead of members.
    TRendererEffectManager(std::unique_ptr<TRendererEffectHost> Host)
        : TZRL_ShaderRendering_Effect_Manager(Host.get()), FHostOwned(std::move(Host)) {}
    // Effects are unloaded here because FHostOwned is destroyed before the base destructor runs;
    // unloading there would leave the base with a dangling host pointer.
    ~TRendererEffectManager() override { UnloadEffects(); }

private:
    std::unique_ptr<TRendererEffectHost> FHostOwned;
};

} // namespace effect_host

std::unique_ptr<TZRL_RendererComponent> MakeRendererEffectManager(TZRL_D3D_Renderer* Renderer) {
    if (!Renderer)
        return nullptr;
    auto manager =
        std::make_unique<effect_host::TRendererEffectManager>(std::make_unique<effect_host::TRendererEffectHost>(Renderer));
    Renderer->FShaderRenderingEffect_ObjectDraw_Default = manager->ObjectDrawDefault();
    Renderer->FShaderRenderingEffect_BTColorManagement = manager->BTColorManagement();
    Renderer->FVideoSourceRenderer_Effect = manager->VideoSourceRenderer();
    return manager;
}

TZRL_ShaderRendering_Effect_Manager* RendererEffectManager(TZRL_D3D_Renderer* Renderer) {
    // Yields null as well when the installed component is of another type.
    return Renderer ? dynamic_cast<TZRL_ShaderRendering_Effect_Manager*>(Renderer->FShaderRendering_Effect_Manager.get())
                    : nullptr;
}

} // namespace marlith
