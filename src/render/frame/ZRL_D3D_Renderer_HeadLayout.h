#pragma once

// The head layout: turns the rendered multi-head preset and the renderer's
// aspect settings into each head's rectangles and vertex sets (device area,
// picture, place in the back buffer, outline, darkness frame, soft-edge
// geometry), the aspect ratios and texts and the scaling factor. The
// computation is a pure function of its inputs, so the renderer runs it
// under its rendering lock and tests run it on a fake preset.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace marlith {


// What the layout reads of one head of the rendered preset.
struct TZRL_RenderedPresetHead {
    // The multi-head preset's viewport adjustment, in its order: centred,
    // left-top, centred-top, right-top, left-centred, right-centred,
    // left-bottom, centred-bottom, right-bottom.
    uint8_t ViewportAdjustment = 0;
    // Index 0: centre brightness, 1 left, 2 right, 3 top, 4 bottom.
    std::array<float, 5> SoftedgeCorrection{};
    std::array<float, 5> SoftedgeManualOffset{};
    // Soft-edge areas in use (indexed by TZRL_ViewportSoftedgeArea).
    std::array<bool, 5> ActuallyUsingSoftedgeArea{};
    QString WarpName;
    // The head's camera adjustment: view zoom and view-plane offset (x, y),
    // viewing-angle offset (degrees), camera direction (degrees) and position.
    float Offset_ViewZoomX = 1.0f, Offset_ViewZoomY = 1.0f;
    float Offset_ViewPlanePositionX = 0.0f, Offset_ViewPlanePositionY = 0.0f;
    float Offset_CamViewingAngle = 0.0f;
    TD3DVector Offset_CamDirection{};
    TD3DVector Offset_CamPosition{};
    // What the scene pass reads of the head.
    int32_t HeadID = 0;
    QString HeadDescription;
    TZRL_Renderer_HeadEyeType EyeType = etMonoEye;
    bool BlackHead = false;
    bool WarpEnabled = false;
    bool ShowHeadDescription = false;
    TZRL_ColormanagementShaderStatus ColorManagement{};
};

// What the layout reads of the rendered preset: a copy taken under the
// preset's own lock.
struct TZRL_RenderedPresetValues {
    int32_t FNumHeads = 1;
    int32_t FNumLines = 1;
    float FAspectratio_Head = 16.0f / 9.0f;
    float FAspectratio_Preset = 16.0f / 9.0f;
    float FAspectratio_CorrectionFactor = 1.0f;
    float FViewportZoomCorrectionFactor = 1.0f;
    float FViewPortScalingFactorMerker = 1.0f;
    bool FDrawSoftedgeMasks = false;
    float FResulting_SoftedgeOverlappingX = 0, FResulting_SoftedgeOverlappingY = 0;
    float FSoftedgeCorrectionOffset = 0, FSoftedgeCorrectionOffsetY = 0;
    int32_t FSoftedgeCorrectionOffsetCenterBrightness = 0;
    bool FVR_Enabled = false;
    // The heads of a VR preset take the headset's eye projections.
    bool FVR_UseEyeProjectionFromHMD = true;
    TKTR_VR_Type FVR_Type = vrtOpenVR;
    bool FKTRLANClientMode = false, FKTRLANServerMode = false;
    QString Name;
    bool FStereo3D_Enable = false;
    // The operator's adjustments of all heads' cameras.
    bool FEnable_UserViewportZoomFactor = false;
    float FUserViewportZoomFactorX = 1.0f, FUserViewportZoomFactorY = 1.0f;
    bool FEnable_UserViewportPositionOffset = false;
    float FUserViewportPositionOffsetX = 0.0f, FUserViewportPositionOffsetY = 0.0f;
    bool FEnable_UserPerHeadZoomFactor = false;
    float FUserPerHeadZoomFactorX = 1.0f, FUserPerHeadZoomFactorY = 1.0f;
    bool FEnable_UserCameraViewingAngle = false;
    float FUserCameraViewingAngle = 1.0f;
    // One entry per adapter of the preset (its AdaptersCount).
    std::vector<TZRL_RenderedPresetHead> Heads;
};

// The renderer's view of its rendered preset, implemented by the multi-head
// presentation above the renderer. Snapshot takes the preset's lock, leaves
// LAN server mode (reloading the current preset file), updates the preset
// and copies what the layout needs; false without a rendered preset.
class TZRL_RenderedPresetView {
public:
    virtual ~TZRL_RenderedPresetView() = default;
    virtual bool Snapshot(TZRL_RenderedPresetValues& Values) = 0;
};

// The renderer's state the layout reads.
struct TZRL_HeadLayoutInput {
    bool RenderAPI_IsD3D9 = true;
    bool Multihead = false;              // multi-head mode and (windowed multi-head or fullscreen)
    bool ActuallyUsingMultiheadMode = false;
    bool Windowed = true;
    bool OutputWindowMaximized = false;
    int32_t VirtualScreenWidth = 1, VirtualScreenHeight = 1;
    int32_t VirtualHeadWidth = 1, VirtualHeadHeight = 1;
    gl::TRect UsedBackbufferRect;
    float AspectRatio_BackBuffer = 1.0f;
    int32_t Used_SwapChains = 1;
    float AspectRatio_Screen = 16.0f / 9.0f;
    bool AutoCalcAspectRatio = false;
    bool ProjectOpen = true;
    bool StretchOutput = false;
    bool ExpandView = false;
    float AspectRatio_World = 16.0f / 9.0f;
    bool Backbuffer_RenderTargetTexture_Enabled = false;
    bool NvAPI_3DVision_ON = false;
    int32_t RenderWindowClientWidth = 1, RenderWindowClientHeight = 1;
    std::function<bool(int32_t Head)> WarpEnabledForHead;
};

// Everything the layout writes.
struct TZRL_HeadLayout {
    int32_t Used_Viewports = 1, Used_HeadsX = 1, Used_HeadsY = 1;
    std::vector<TZRL_Renderer_Viewport> FViewPortDev, FViewPort, FViewPortHeadToBackbuffer;
    std::vector<TZRL_ViewportVertexLineStripRect> FViewPortRectVertexes;
    std::vector<TZRL_ViewportVertexTriangleStripRect> FViewPortDarknessVertexes;
    std::vector<TZRL_ViewportSoftedgeRects> FViewPortSoftedgeVertexes;
    std::vector<TZRL_ViewportSoftedgeMaskAdjusterLinesVertexes> FViewPortSoftedgeMaskAdjusterLinesVertexes;
    std::vector<std::array<float, 5>> SoftedgeCorrectionOffset_Brighter, SoftedgeCorrectionOffset_Darker;
    std::vector<float> FViewPortAspectRatio;
    std::vector<QString> FViewPortAspectInfoStr;
    // Heads whose warp is to be recalculated (one-pixel frame on a warped head).
    std::vector<int32_t> WarpsToRecalc;
    TZRL_ViewportVertexLineStripRect FBackbufferRectVertexes{};
    int32_t ViewportOffsetPixels = 0;
    gl::TRect FBackBufferViewportRect, FBackBufferTextureTargetRect, FBackBufferTextureViewportRect;
    TZRL_Renderer_Viewport FViewPortBackBufferTexture;
    int32_t FUsedViewPortWidth = 0, FUsedViewPortHeight = 0;
    bool FRenderBorders = false;
    float FAspectRatio_Screen = 0, FAspectRatio_Screen_Corrected = 0, FAspectRatio_RenderWindow = 0,
          FAspectRatio_BackBuffer = 0;
    QString FAspectRatio_InfoStr;
    float FViewPortScalingFactor = 1.0f;
    QStringList LogLines;
};

// Computes the layout (steps after the VR start and the back-buffer check);
// Preset is the snapshot of the rendered preset, used only in multi-head.
void ZRL_CalcHeadLayout(const TZRL_HeadLayoutInput& In, const TZRL_RenderedPresetValues& Preset,
                        TZRL_HeadLayout& Out);

// The outline of a rectangle as a closed line strip (r: 1 for the one-pixel
// inset of the Direct3D 9 path, else 0).
void ZRL_OutlineVertexes(float L, float T, float W, float H, int32_t r, TZRL_ViewportVertexLineStripRect& Out);

// The zoom factor of the scene for a multi-head preset.
float CalcViewportScalingFactorForMultiheadPreset(const TZRL_RenderedPresetValues& Preset, bool ExpandView,
                                                  float AspectRatio_World, float AspectRatio_Screen);

// Soft-edge helpers: the centre colour for a brightness sum, and the
// correction offsets of one side (v ≤ 0: brighter v, darker 1; else 0 and v + 1).
D3DCOLOR ZRL_SoftedgeCenterColor(int32_t CenterBrightness, float Correction, bool CenterInUse);
void ZRL_SoftedgeCorrectionOffsets(float Base, float Correction, float& Brighter, float& Darker);

// "X.XXXX" with "." whatever the locale.
QString ZRL_AspectText(float Value);

} // namespace marlith
