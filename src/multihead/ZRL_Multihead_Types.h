#pragma once

// Value types and small helpers shared by the multi-head presets, warps and
// soft-edge masks. The render enumerations and records this code shares with
// the renderer (TZRL_ViewportSoftedgeArea, TZRL_Renderer_HeadEyeType,
// TKTR_VR_Type, TZRL_RenderAPI, TZRL_ColormanagementShaderStatus, TD3DVector),
// the colour-management text form, the field cutters and the default warp and
// mask names are the renderer's own.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"

namespace marlith {

// How a curve set is blended into the inside of a warp or a soft-edge mask.
enum TZRL_MeshCalcType : uint8_t { mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted };

} // namespace marlith
