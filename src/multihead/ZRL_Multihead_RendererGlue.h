#pragma once

// How the multi-head presets meet the renderer below them: the renderer as
// the presets see it (TZRL_MultiheadRenderer), the rendered preset as the
// head layout reads it (TZRL_RenderedPresetView), and the renderer's factory
// that makes the preset manager with both.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QObject>
#include <memory>

namespace marlith {

class TZRL_MultiheadRendererOverRenderer final : public TZRL_MultiheadRenderer {
public:
    explicit TZRL_MultiheadRendererOverRenderer(TZRL_D3D_Renderer* Renderer) : FRenderer(Renderer) {}
    TZRL_D3D_Renderer* D3D_Renderer() const override { return FRenderer; }
    bool EnterCriticalSection_Rendering(int TimeOutMS) override;
    void LeaveCriticalSection_Rendering() override;
    bool RenderingLockHeldByCaller() const override;
    void ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice, bool DoReleaseObject,
                           bool DoUnloadLibs, int TimeToWaitUntilReInit) override;
    void SetRenderAPI(TZRL_RenderAPI Value) override;
    TZRL_MultiheadRendererState RendererState() const override;
    bool ActuallyUsingMultiheadMode() const override;
    void SetNeedsCameraAndViewUpdate(bool Value) override;
    void SetNeedsAdjustGlobalViewPort(bool Value) override;
    void SetNeedsMultihead_ForceCheckForRenderSettingsAdjustments(bool Value) override;
    void SetStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck(bool Value) override;
    float AspectRatio_Screen() const override;
    bool ExpandView() const override;
    QSize VirtualHeadSize() const override;
    bool OpenVR_Active() const override;
    bool WarpEnabledForHead(int32_t HeadIndex) const override;
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& Name) override {
        return FSoftedgeMasks ? FSoftedgeMasks->GetSoftedgeMaskByName(Name) : nullptr;
    }
    TZRL_WarpConfiguration* GetSoftedgeWarpByName(const QString&) override { return nullptr; }
    TZRL_WarpConfiguration* GetWarpByName(const QString& Name) override;

    TZRL_SoftedgeMaskConfiguration_Manager* FSoftedgeMasks = nullptr; // not owned

private:
    TZRL_D3D_Renderer* FRenderer;
};

// The warp and mask source of the renderer's post-processing: each head
// side's mask texture from the mask manager.
class TZRL_MultiheadWarpAndMaskSource final : public TZRL_WarpAndMaskSource {
public:
    TZRL_MultiheadWarpAndMaskSource(TZRL_D3D_Renderer* Renderer, TZRL_SoftedgeMaskConfiguration_Manager* Masks)
        : FRenderer(Renderer), FSoftedgeMasks(Masks) {}
    bool WarpEnabledForHead(int32_t HeadIndex) override;
    TZRL_WarpView* GetWarpByName(const QString&) override { return nullptr; }
    gl::TTextureHandle GetSoftedgeMaskTexture(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) override;
    void ResetSoftedgeMasks() override {
        if (FSoftedgeMasks)
            FSoftedgeMasks->ResetSoftedgeMasks();
    }

private:
    TZRL_D3D_Renderer* FRenderer;
    TZRL_SoftedgeMaskConfiguration_Manager* FSoftedgeMasks;
};

// Copies the rendered preset for the head layout under the preset's lock.
// Made and destroyed on the main thread.
class TZRL_RenderedPresetViewOfManager final : public TZRL_RenderedPresetView {
public:
    explicit TZRL_RenderedPresetViewOfManager(
        TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager);
    ~TZRL_RenderedPresetViewOfManager() override;
    bool Snapshot(TZRL_RenderedPresetValues& Values) override;

private:
    // Has the main thread read the rendered preset anew from the
    // current-preset file and lay the heads out again.
    void ReloadFromCurrentFileOnMainThread();

    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* FManager;
    // The main thread's receiver of that reload: a reload not run yet is
    // dropped with it.
    std::unique_ptr<QObject> FMainThread;
};

// The renderer's preset manager with the renderer's view of it and of the
// rendered preset; installed as the renderer's preset-manager object.
class TZRL_MultiheadRendererComponent final : public TZRL_RendererComponent {
public:
    explicit TZRL_MultiheadRendererComponent(TZRL_D3D_Renderer* Renderer);
    ~TZRL_MultiheadRendererComponent() override;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager& Manager() { return *FManager; }
    TZRL_SoftedgeMaskConfiguration_Manager& SoftedgeMaskManager() { return *FSoftedgeMaskManager; }
    // The masks' side of the renderer's warp and mask source.
    TZRL_MultiheadWarpAndMaskSource& MaskSource() { return *FWarpAndMaskSource; }

private:
    TZRL_D3D_Renderer* FRenderer;
    TZRL_MultiheadRendererOverRenderer FRendererView;
    std::unique_ptr<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager> FManager;
    std::unique_ptr<TZRL_RenderedPresetViewOfManager> FPresetView;
    std::unique_ptr<TZRL_SoftedgeMaskConfiguration_Manager> FSoftedgeMaskManager;
    std::unique_ptr<TZRL_MultiheadWarpAndMaskSource> FWarpAndMaskSource;
};

// The mask manager of a renderer made with the multi-head factory (nil
// otherwise).
TZRL_SoftedgeMaskConfiguration_Manager* RendererSoftedgeMaskManager(TZRL_D3D_Renderer* Renderer);
// The multi-head preset manager of a renderer (nil when it has none).
TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* RendererPresetManager(TZRL_D3D_Renderer* Renderer);

// Sets the preset-manager and warp-manager factories of Factories to the
// multi-head ones.
void InstallMultiheadRendererFactory(TZRL_RendererComponentFactories& Factories);

} // namespace marlith
