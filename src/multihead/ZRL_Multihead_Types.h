#pragma once

// Value types and small helpers shared by the multi-head presets, warps and
// soft-edge masks. The render enumerations and records this code shares with
// the renderer (TZRL_ViewportSoftedgeArea, TZRL_Renderer_HeadEyeType,
// TKTR_VR_Type, TZRL_RenderAPI, TZRL_ColormanagementShaderStatus, TD3DVector),
// the colour-management text form, the field cutters and the default warp and
// mask names are the renderer's own.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"

#include <algorithm>
#include <cmath>

namespace marlith {

// The largest size of a stored or typed value of a warp or soft-edge mask
// (positions, control vectors, anchors, view settings). The head spans
// -0.5..0.5: points may lie well outside it, but values near the
// single-precision limit make the curve and mesh arithmetic overflow to
// infinite positions. A value beyond the bound, infinite or NaN, is refused
// and the present value kept.
inline constexpr double MultiheadPointValue_MAX = 1e6;
inline bool MultiheadPointValueAccepted(double Value) {
    return std::isfinite(Value) && std::fabs(Value) <= MultiheadPointValue_MAX;
}

// How a curve set is blended into the inside of a warp or a soft-edge mask.
enum TZRL_MeshCalcType : uint8_t { mctConstantWeighted, mctHalfConstantWeighted, mctProgressiveWeighted };

// One ordering pass over the in-line points that follow First on a curve of
// a warp or a soft-edge mask (points linked by PrevPoint and NextPoint, with
// a SourceFactor and a PointType): each factor is clamped to 0..1, and an
// in-line point whose factor lies beyond the in-line points after it moves
// in front of the first one that lies beyond it.
template <class TPoint, class TPointType> void SortBezierLinePass(TPoint* First, TPointType InLine) {
    TPoint* cur = First;
    while (cur) {
        cur->SourceFactor = std::clamp(cur->SourceFactor, 0.0f, 1.0f);
        if (cur->PointType == InLine) {
            TPoint* stop = cur->NextPoint;
            while (stop && stop->PointType == InLine && cur->SourceFactor > stop->SourceFactor)
                stop = stop->NextPoint;
            if (stop && stop != cur->NextPoint) {
                cur->PrevPoint->NextPoint = cur->NextPoint;
                cur->NextPoint->PrevPoint = cur->PrevPoint;
                cur->PrevPoint = stop->PrevPoint;
                cur->NextPoint = stop;
                stop->PrevPoint->NextPoint = cur;
                stop->PrevPoint = cur;
            }
        }
        TPoint* next = cur->NextPoint;
        cur = next && next->PointType == InLine ? next : nullptr;
    }
}

} // namespace marlith
