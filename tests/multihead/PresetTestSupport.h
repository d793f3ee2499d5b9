#pragma once

// A scripted renderer and show model for the preset tests.

#include "core/Globale_Definitionen.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace marlith::test {

class TFakeMultiheadRenderer : public TZRL_MultiheadRenderer {
public:
    TZRLMutex RenderingLock;
    std::atomic<int> RenderingHolds{0};
    bool RenderingLockRefused = false;
    QStringList ReInitReasons;
    QList<bool> ReInitReleaseDevice;
    TZRL_MultiheadRendererState State;
    bool MultiheadMode = false;
    // Counted from the threads that lay out and copy presets at once.
    std::atomic<int> CameraAndViewUpdates{0};
    std::atomic<int> AdjustGlobalViewPorts{0};
    std::atomic<int> ForceChecks{0};
    std::atomic<int> StereoEyeValueChecks{0};
    float ScreenRatio = 16.0f / 9.0f;
    bool ExpandViewValue = false;
    QSize HeadSize{0, 0};
    bool OpenVR = false;
    bool AnyWarp = false;
    QStringList MaskLookups;
    QStringList WarpLookups;

    bool EnterCriticalSection_Rendering(int TimeOutMS) override {
        if (RenderingLockRefused)
            return false;
        if (!RenderingLock.Enter(TimeOutMS))
            return false;
        ++RenderingHolds;
        return true;
    }
    void LeaveCriticalSection_Rendering() override {
        --RenderingHolds;
        RenderingLock.Leave();
    }
    void ForceReInitialize(const QString& Reason, bool DoReleaseDevice, bool, bool, int) override {
        ReInitReasons << Reason;
        ReInitReleaseDevice << DoReleaseDevice;
    }
    void SetRenderAPI(TZRL_RenderAPI Value) override { State.RenderAPI = Value; }
    TZRL_MultiheadRendererState RendererState() const override { return State; }
    bool ActuallyUsingMultiheadMode() const override { return MultiheadMode; }
    void SetNeedsCameraAndViewUpdate(bool Value) override { CameraAndViewUpdates += Value ? 1 : 0; }
    void SetNeedsAdjustGlobalViewPort(bool Value) override { AdjustGlobalViewPorts += Value ? 1 : 0; }
    void SetNeedsMultihead_ForceCheckForRenderSettingsAdjustments(bool Value) override {
        ForceChecks += Value ? 1 : 0;
    }
    void SetStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck(bool Value) override {
        StereoEyeValueChecks += Value ? 1 : 0;
    }
    float AspectRatio_Screen() const override { return ScreenRatio; }
    bool ExpandView() const override { return ExpandViewValue; }
    QSize VirtualHeadSize() const override { return HeadSize; }
    bool OpenVR_Active() const override { return OpenVR; }
    bool WarpEnabledForHead(int32_t) const override { return AnyWarp; }
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& Name) override {
        MaskLookups << Name;
        return nullptr;
    }
    TZRL_WarpConfiguration* GetSoftedgeWarpByName(const QString& Name) override {
        WarpLookups << Name;
        return nullptr;
    }
};

// An empty preset folder (files of earlier tests of this process removed).
// The configuration folder (global settings) exists as after the start-up.
inline void ClearPresetFolder() {
    QDir(Path_Multihead()).removeRecursively();
    QDir().mkpath(Path_Multihead());
    QDir().mkpath(Path_Configuration());
}

// The show model as the layout sees it; installed by TShowModelScope.
struct TFakeShowModel {
    static TMultiheadProjectFacts& Facts() {
        static TMultiheadProjectFacts F;
        return F;
    }
    static TMultiheadProjectFacts Get() { return Facts(); }
};

// Installs a media manager without an open project for the scope.
class TShowModelScope {
public:
    TShowModelScope() {
        TFakeShowModel::Facts() = TMultiheadProjectFacts{true, false, 0};
        SetMultiheadProjectFactsHook(&TFakeShowModel::Get);
    }
    ~TShowModelScope() { SetMultiheadProjectFactsHook(nullptr); }
};

// A preset manager on the fake renderer, in an empty preset folder, with a
// media manager but no open project.
template <class Base = ::testing::Test> class TWithPresetManager : public Base {
protected:
    TFakeMultiheadRenderer Renderer;
    TShowModelScope ShowModel;
    std::unique_ptr<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager> Manager;

    void SetUp() override {
        ClearPresetFolder();
        Manager = std::make_unique<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager>(&Renderer, true,
                                                                                              QString());
    }
    void TearDown() override { Manager.reset(); }
};

} // namespace marlith::test
