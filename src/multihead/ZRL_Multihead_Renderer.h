#pragma once

// What the multi-head presets need of the renderer and of the show model.
// The renderer implements TZRL_MultiheadRenderer and hands itself to its
// preset manager; the show model installs the project facts routine.

#include "multihead/ZRL_Multihead_Types.h"

#include <QSize>
#include <QString>
#include <cstdint>

namespace marlith {

class TZRL_D3D_Renderer;
class TZRL_SoftedgeMaskConfiguration;
class TZRL_WarpConfiguration;

// The renderer's state that decides whether a changed rendered preset needs
// a re-initialisation of the renderer.
struct TZRL_MultiheadRendererState {
    bool Renderer_Initialized = false;
    TZRL_RenderAPI RenderAPI = rAPI_Direct3D9_Ex;
    bool HasD3D11Device = false;
    bool Backbuffer_PostProcessing_Enabled = false;
    bool Backbuffer_RenderTargetTexture_Enabled = false;
    uint32_t Used_MultisamplingType = 0; // 0: none
    bool NvAPI_3DVision_DirectMode = false;
};

class TZRL_MultiheadRenderer {
public:
    virtual ~TZRL_MultiheadRenderer() = default;

    // The rendering lock (re-entrant for its holder, each hold counted):
    // true only when it was obtained within TimeOutMS.
    virtual bool EnterCriticalSection_Rendering(int TimeOutMS) = 0;
    virtual void LeaveCriticalSection_Rendering() = 0;
    // Whether the calling thread holds the rendering lock.
    virtual bool RenderingLockHeldByCaller() const { return false; }

    // Requests a re-initialisation, logged with the reason.
    virtual void ForceReInitialize(const QString& ReasonDescriptionString, bool DoReleaseDevice,
                                   bool DoReleaseObject, bool DoUnloadLibs, int TimeToWaitUntilReInit) = 0;
    virtual void SetRenderAPI(TZRL_RenderAPI Value) = 0;
    virtual TZRL_MultiheadRendererState RendererState() const = 0;

    // Multi-head mode is on and the output is fullscreen or windowed multi-head.
    virtual bool ActuallyUsingMultiheadMode() const = 0;
    virtual void SetNeedsCameraAndViewUpdate(bool Value) = 0;
    virtual void SetNeedsAdjustGlobalViewPort(bool Value) = 0;
    virtual void SetNeedsMultihead_ForceCheckForRenderSettingsAdjustments(bool Value) = 0;
    virtual void SetStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck(bool Value) = 0;

    // Display facts the layout reads.
    virtual float AspectRatio_Screen() const = 0;
    virtual bool ExpandView() const = 0;
    virtual QSize VirtualHeadSize() const = 0;
    // The renderer's OpenVR manager is loaded and initialised.
    virtual bool OpenVR_Active() const = 0;

    // The warp and soft-edge mask managers of the renderer: whether a warp is
    // on for the head (-1: for any head) and the objects of a name (null
    // when unknown).
    virtual bool WarpEnabledForHead(int32_t HeadIndex) const = 0;
    virtual TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& Name) = 0;
    virtual TZRL_WarpConfiguration* GetSoftedgeWarpByName(const QString& Name) = 0;
    // A head's warp of that name (null when unknown or without warps).
    virtual TZRL_WarpConfiguration* GetWarpByName(const QString& /*Name*/) { return nullptr; }
    // The renderer itself, which draws the editors' previews (nil when the
    // presets run without one).
    virtual TZRL_D3D_Renderer* D3D_Renderer() const { return nullptr; }
};

// What the layout needs of the show model: whether the global media manager
// exists, whether it holds an open project and that project's screen aspect
// ratio.
struct TMultiheadProjectFacts {
    bool GlobalMediaManagerExists = false;
    bool ProjectOpen = false;
    float AspectRatio_Screen = 0;
};
using TMultiheadProjectFactsProc = TMultiheadProjectFacts (*)();
// Installed by the show model; without one there is no media manager.
void SetMultiheadProjectFactsHook(TMultiheadProjectFactsProc Proc);
TMultiheadProjectFacts MultiheadProjectFacts();

} // namespace marlith
