#include "multihead/ZRL_Multihead_RendererGlue.h"

#include "core/ZRLIniFile.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/KTR_OpenVR.h"

#include <QCoreApplication>

namespace marlith {

bool TZRL_MultiheadRendererOverRenderer::EnterCriticalSection_Rendering(int TimeOutMS) {
    return FRenderer->EnterCriticalSection_Rendering(TimeOutMS);
}
TZRL_WarpConfiguration* TZRL_MultiheadRendererOverRenderer::GetWarpByName(const QString& Name) {
    TZRL_WarpRendererComponent* warps = RendererWarpComponent(FRenderer);
    return warps ? warps->Manager().GetWarpByName(Name) : nullptr;
}

bool TZRL_MultiheadRendererOverRenderer::RenderingLockHeldByCaller() const {
    return FRenderer->Renderer_Rendering_Mutex && FRenderer->Renderer_Rendering_Mutex->HeldByCurrentThread();
}
void TZRL_MultiheadRendererOverRenderer::LeaveCriticalSection_Rendering() { FRenderer->LeaveCriticalSection_Rendering(); }
void TZRL_MultiheadRendererOverRenderer::ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice,
                                                           bool DoReleaseObject, bool DoUnloadLibs,
                                                           int TimeToWaitUntilReInit) {
    FRenderer->ForceReInitialize(ReasonDescriptionString, DoReleaseDevice, DoReleaseObject, DoUnloadLibs,
                                 static_cast<uint32_t>(std::max(TimeToWaitUntilReInit, 0)));
}
void TZRL_MultiheadRendererOverRenderer::SetRenderAPI(TZRL_RenderAPI Value) {
    FRenderer->SetRenderAPI(static_cast<int>(Value));
}
TZRL_MultiheadRendererState TZRL_MultiheadRendererOverRenderer::RendererState() const {
    TZRL_MultiheadRendererState s;
    s.Renderer_Initialized = FRenderer->Renderer_Initialized();
    s.RenderAPI = FRenderer->RenderAPI();
    s.HasD3D11Device = FRenderer->D3D11_DeviceIfReady();
    s.Backbuffer_PostProcessing_Enabled = FRenderer->FBackbuffer_PostProcessing_Enabled;
    s.Backbuffer_RenderTargetTexture_Enabled = FRenderer->FBackbuffer_RenderTargetTexture_Enabled;
    s.Used_MultisamplingType = static_cast<uint32_t>(FRenderer->FUsed_MultisamplingType.load());
    s.NvAPI_3DVision_DirectMode = FRenderer->NvAPI_3DVision_DirectMode;
    return s;
}
bool TZRL_MultiheadRendererOverRenderer::ActuallyUsingMultiheadMode() const {
    return FRenderer->ActuallyUsingMultiheadMode();
}
void TZRL_MultiheadRendererOverRenderer::SetNeedsCameraAndViewUpdate(bool Value) {
    FRenderer->SetNeedsCameraAndViewUpdate(Value);
}
void TZRL_MultiheadRendererOverRenderer::SetNeedsAdjustGlobalViewPort(bool Value) {
    FRenderer->SetNeedsAdjustGlobalViewPort(Value);
}
void TZRL_MultiheadRendererOverRenderer::SetNeedsMultihead_ForceCheckForRenderSettingsAdjustments(bool Value) {
    FRenderer->NeedsMultihead_ForceCheckForRenderSettingsAdjustments = Value;
}
void TZRL_MultiheadRendererOverRenderer::SetStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck(bool Value) {
    FRenderer->FStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck = Value;
}
float TZRL_MultiheadRendererOverRenderer::AspectRatio_Screen() const { return FRenderer->FAspectRatio_Screen; }
bool TZRL_MultiheadRendererOverRenderer::ExpandView() const { return FRenderer->FExpandView; }
QSize TZRL_MultiheadRendererOverRenderer::VirtualHeadSize() const {
    return QSize(FRenderer->FVirtualHead_Width, FRenderer->FVirtualHead_Height);
}
bool TZRL_MultiheadRendererOverRenderer::OpenVR_Active() const {
    TKTR_OpenVR_Manager* vr = FRenderer->OpenVR_Manager();
    return vr && vr->Active();
}
bool TZRL_MultiheadRendererOverRenderer::WarpEnabledForHead(int32_t HeadIndex) const {
    return FRenderer->WarpEnabledForHeadHook && FRenderer->WarpEnabledForHeadHook(HeadIndex);
}

TZRL_RenderedPresetViewOfManager::TZRL_RenderedPresetViewOfManager(
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager)
    : FManager(Manager), FMainThread(std::make_unique<QObject>()) {
    if (QCoreApplication* app = QCoreApplication::instance())
        FMainThread->moveToThread(app->thread());
}

TZRL_RenderedPresetViewOfManager::~TZRL_RenderedPresetViewOfManager() = default;

void TZRL_RenderedPresetViewOfManager::ReloadFromCurrentFileOnMainThread() {
    QMetaObject::invokeMethod(
        FMainThread.get(),
        [Manager = FManager] {
            using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
            // Read before the rendering lock; the values go in under it, as
            // every change of the rendered preset does.
            const std::unique_ptr<TZRLIniFile> file = TPreset::ReadFile(Manager->CurrentFileName());
            TPreset* rendered = Manager->CurrentPreset_Rendered();
            TZRL_MultiheadRenderer* renderer = Manager->Assigned_Renderer();
            // So are the warps and soft-edge masks of the heads it holds:
            // once the heads name them, the frame loop would read them itself
            // under the rendering lock.
            if (file) {
                TPreset incoming(nullptr);
                if (incoming.LoadFromFile(*file, false))
                    Manager->LoadHeadsFiles(&incoming);
            }
            if (!file || !rendered ||
                (renderer && !renderer->EnterCriticalSection_Rendering(PresetManagerRenderingLockTimeOutMS)))
                return;
            rendered->LoadFromFile(*file, false);
            if (renderer) {
                renderer->SetNeedsAdjustGlobalViewPort(true);
                renderer->LeaveCriticalSection_Rendering();
            }
        },
        Qt::QueuedConnection);
}

bool TZRL_RenderedPresetViewOfManager::Snapshot(TZRL_RenderedPresetValues& V) {
    auto* preset = FManager ? FManager->CurrentPreset_Rendered() : nullptr;
    if (!preset || !preset->ObjectCS_Enter())
        return false;
    struct TLeave {
        const TZRL_MultiAdapterPresentationConfiguration_Preset* P;
        ~TLeave() { P->ObjectCS_Leave(); }
    } leave{preset};
    // A preset that served the show network as server is read anew from the
    // current-preset file. The head layout runs on the frame thread under
    // the rendering lock: the main thread reads the file and asks for a new
    // layout, this one takes the preset as it is.
    if (preset->KTRLANServerMode()) {
        preset->SetKTRLANServerMode(false);
        ReloadFromCurrentFileOnMainThread();
    }
    preset->Update_Preset();
    const int32_t count = preset->GetAdaptersCount();
    V.FNumHeads = count;
    V.FNumLines = preset->NumLines();
    V.FAspectratio_Head = preset->Aspectratio_Head();
    V.FAspectratio_Preset = preset->Aspectratio_Preset();
    V.FAspectratio_CorrectionFactor = preset->Aspectratio_CorrectionFactor();
    V.FViewportZoomCorrectionFactor = preset->ViewportZoomCorrectionFactor();
    V.FViewPortScalingFactorMerker = preset->ViewPortScalingFactorMerker();
    V.FDrawSoftedgeMasks = preset->DrawSoftedgeMasks();
    V.FResulting_SoftedgeOverlappingX = preset->Resulting_SoftedgeOverlapping().X;
    V.FResulting_SoftedgeOverlappingY = preset->Resulting_SoftedgeOverlapping().Y;
    V.FSoftedgeCorrectionOffset = preset->SoftedgeCorrectionOffset();
    V.FSoftedgeCorrectionOffsetY = preset->SoftedgeCorrectionOffsetY();
    V.FSoftedgeCorrectionOffsetCenterBrightness = preset->SoftedgeCorrectionOffsetCenterBrightness();
    V.FVR_Enabled = preset->VR_Enabled();
    V.FVR_UseEyeProjectionFromHMD = preset->VR_UseEyeProjectionFromHMD();
    V.FVR_Type = preset->VR_Type();
    V.FKTRLANClientMode = preset->KTRLANClientMode();
    V.FKTRLANServerMode = preset->KTRLANServerMode();
    V.Name = preset->GetName();
    V.FStereo3D_Enable = preset->Stereo3D_Enable();
    V.FEnable_UserViewportZoomFactor = preset->Enable_UserViewportZoomFactor();
    V.FUserViewportZoomFactorX = preset->UserViewportZoomFactor().X;
    V.FUserViewportZoomFactorY = preset->UserViewportZoomFactor().Y;
    V.FEnable_UserViewportPositionOffset = preset->Enable_UserViewportPositionOffset();
    V.FUserViewportPositionOffsetX = preset->UserViewportPositionOffset().X;
    V.FUserViewportPositionOffsetY = preset->UserViewportPositionOffset().Y;
    V.FEnable_UserPerHeadZoomFactor = preset->Enable_UserPerHeadZoomFactor();
    V.FUserPerHeadZoomFactorX = preset->UserPerHeadZoomFactor().X;
    V.FUserPerHeadZoomFactorY = preset->UserPerHeadZoomFactor().Y;
    V.FEnable_UserCameraViewingAngle = preset->Enable_UserCameraViewingAngle();
    V.FUserCameraViewingAngle = preset->UserCameraViewingAngle();
    V.Heads.assign(static_cast<size_t>(std::max(count, 0)), TZRL_RenderedPresetHead{});
    for (int32_t i = 0; i < count; ++i) {
        auto& h = V.Heads[static_cast<size_t>(i)];
        h.ViewportAdjustment = static_cast<uint8_t>(preset->GetViewportAdjustment(i));
        if (const auto* config = preset->GetAdapterConfig(i)) {
            for (size_t k = 0; k < 5; ++k) {
                h.SoftedgeCorrection[k] = config->SoftedgeCorrection[k];
                h.SoftedgeManualOffset[k] = config->SoftedgeManualOffset[k];
            }
            h.WarpName = config->WarpName;
            h.Offset_ViewZoomX = config->Offset_ViewZoom.X;
            h.Offset_ViewZoomY = config->Offset_ViewZoom.Y;
            h.Offset_ViewPlanePositionX = config->Offset_ViewPlanePosition.X;
            h.Offset_ViewPlanePositionY = config->Offset_ViewPlanePosition.Y;
            h.Offset_CamViewingAngle = config->Offset_CamViewingAngle;
            h.Offset_CamDirection = config->Offset_CamDirection;
            h.Offset_CamPosition = config->Offset_CamPosition;
            h.HeadID = config->HeadID;
            h.HeadDescription = config->HeadDescription;
            h.EyeType = config->EyeType;
            h.BlackHead = config->BlackHead;
            h.WarpEnabled = config->WarpEnabled;
            h.ShowHeadDescription = config->ShowHeadDescription;
            h.ColorManagement = config->ColorManagement;
        }
        for (int a = vsaCenter; a <= vsaBottom; ++a)
            h.ActuallyUsingSoftedgeArea[static_cast<size_t>(a)] =
                preset->GetActuallyUsingSoftedgeArea(i, static_cast<TZRL_ViewportSoftedgeArea>(a));
    }
    return true;
}

TZRL_MultiheadRendererComponent::TZRL_MultiheadRendererComponent(TZRL_D3D_Renderer* Renderer)
    : FRenderer(Renderer), FRendererView(Renderer),
      FManager(std::make_unique<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager>(&FRendererView, true,
                                                                                          QString())),
      FPresetView(std::make_unique<TZRL_RenderedPresetViewOfManager>(FManager.get())),
      FSoftedgeMaskManager(std::make_unique<TZRL_SoftedgeMaskConfiguration_Manager>(&FRendererView, FManager.get())),
      FWarpAndMaskSource(std::make_unique<TZRL_MultiheadWarpAndMaskSource>(Renderer, FSoftedgeMaskManager.get())) {
    FRendererView.FSoftedgeMasks = FSoftedgeMaskManager.get();
    FRenderer->RenderedPresetView = FPresetView.get();
    if (!FRenderer->WarpAndMaskSource)
        FRenderer->WarpAndMaskSource = FWarpAndMaskSource.get();
    // The frame loop draws one viewport per head of the rendered preset.
    if (!FRenderer->PresetHeadsHook)
        FRenderer->PresetHeadsHook = [Manager = FManager.get()] {
            return Manager->CurrentPreset_Rendered()->AdaptersCount();
        };
}

TZRL_MultiheadRendererComponent::~TZRL_MultiheadRendererComponent() {
    if (FRenderer->RenderedPresetView == FPresetView.get())
        FRenderer->RenderedPresetView = nullptr;
    if (FRenderer->WarpAndMaskSource == FWarpAndMaskSource.get())
        FRenderer->WarpAndMaskSource = nullptr;
    FRenderer->PresetHeadsHook = nullptr;
    // The presets let go of their masks before the masks go.
    FRendererView.FSoftedgeMasks = nullptr;
}

bool TZRL_MultiheadWarpAndMaskSource::WarpEnabledForHead(int32_t HeadIndex) {
    return FRenderer->WarpEnabledForHeadHook && FRenderer->WarpEnabledForHeadHook(HeadIndex);
}

gl::TTextureHandle TZRL_MultiheadWarpAndMaskSource::GetSoftedgeMaskTexture(int32_t HeadIndex,
                                                                           TZRL_ViewportSoftedgeArea Area) {
    TZRL_SoftedgeMaskConfiguration* mask = FSoftedgeMasks ? FSoftedgeMasks->GetSoftedgeMaskByHead(HeadIndex, Area) : nullptr;
    return mask ? mask->SoftedgeMaskTexture(*FRenderer) : gl::TTextureHandle{};
}

TZRL_SoftedgeMaskConfiguration_Manager* RendererSoftedgeMaskManager(TZRL_D3D_Renderer* Renderer) {
    auto* component =
        Renderer ? dynamic_cast<TZRL_MultiheadRendererComponent*>(Renderer->FAdapterConfigurator.get()) : nullptr;
    return component ? &component->SoftedgeMaskManager() : nullptr;
}

TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* RendererPresetManager(TZRL_D3D_Renderer* Renderer) {
    auto* component =
        Renderer ? dynamic_cast<TZRL_MultiheadRendererComponent*>(Renderer->FAdapterConfigurator.get()) : nullptr;
    return component ? &component->Manager() : nullptr;
}

void InstallMultiheadRendererFactory(TZRL_RendererComponentFactories& Factories) {
    Factories.PresetManager = [](TZRL_D3D_Renderer* R) -> std::unique_ptr<TZRL_RendererComponent> {
        return std::make_unique<TZRL_MultiheadRendererComponent>(R);
    };
    Factories.WarpManager = [](TZRL_D3D_Renderer* R) -> std::unique_ptr<TZRL_RendererComponent> {
        return std::make_unique<TZRL_WarpRendererComponent>(R);
    };
}

} // namespace marlith
