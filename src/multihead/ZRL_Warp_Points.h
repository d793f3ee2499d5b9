#pragma once

// The point set of a warp: four corners joined by four curved border lines
// (with optional points inside each line), four texture corners saying which
// part of the picture each corner shows, and optional inner ("additional")
// points that push a region of the picture around.
//
// Spaces: corners and border-line points are in warp space (the undistorted
// picture is the square (-0.5, -0.5) to (0.5, 0.5), y up); additional points
// and their anchors in grid space (0 to 1 across and down); texture points in
// texture space (u right, v down, (0, 0) top-left).

#include "multihead/ZRL_Multihead_Types.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <array>
#include <cstdint>

namespace marlith {

class TZRL_WarpConfiguration;

enum TZRL_WarpPointType : uint8_t {
    wptTopLeft,
    wptTopRight,
    wptBottomRight,
    wptBottomLeft,
    wptPointInLine,
    wptAdditionalPoint
};

enum TZRL_WarpPointSelectionType : uint8_t {
    wptPosition,
    wptCVPrev,
    wptCVNext,
    wptDestPosition,
    wptLeftAncor,
    wptRightAncor,
    wptTopAncor,
    wptBottomAncor
};
inline constexpr int ZRL_WarpPointSelectionTypeCount = 8;

enum TZRL_WarpAdditionalPointCalcType : uint8_t { wapctLinear, wapctSmooth };

enum TZRL_WarpType : uint8_t { wtWarp, wtSoftedgeMaskWarp };

// The texture corner record TZRL_WarpBezierTexPoint is the renderer's.
class TZRL_WarpBezierPoint {
public:
    TZRL_WarpPointType PointType = wptTopLeft;
    // Additional point: the grid position whose neighbourhood it moves.
    TD3DVector SourcePosition{};
    // Corner or line point: its warp-space position; additional point: the
    // grid position SourcePosition is moved to.
    TD3DVector DestPosition{};
    TZRL_WarpBezierPoint* PrevPoint = nullptr;
    TZRL_WarpBezierPoint* NextPoint = nullptr;
    TZRL_WarpBezierTexPoint* AssignedWarpTexPoint = nullptr;
    std::array<bool, ZRL_WarpPointSelectionTypeCount> MouseOver{};

    // Corners and border-line points. (Kept side by side with the fields of
    // additional points rather than overlaid: nothing reads both.)
    float SourceFactor = 0; // position along its line, 0 to 1
    TD3DVector ControlVectorPrev{};
    TD3DVector ControlVectorNext{};
    bool ControlVectorsRelative = false;
    bool ControlVectorsSameLength = false;
    bool ControlVectorPrevLengthFixed = false;
    bool ControlVectorNextLengthFixed = false;
    bool ControlVectorPrevLengthLinear = false;
    bool ControlVectorNextLengthLinear = false;
    float ControlVectorPrevLength = 0;
    float ControlVectorNextLength = 0;
    TD3DVector MouseControlVectorPrev{};
    TD3DVector MouseControlVectorNext{};

    // Additional points: the anchor box in grid space and the fall-off.
    float TopAncor = 0;
    float LeftAncor = 0;
    float BottomAncor = 0;
    float RightAncor = 0;
    TZRL_WarpAdditionalPointCalcType CalcType = wapctLinear;
    TD3DVector MouseControlVectorSource{};
    TD3DVector MouseControlVectorDest{};
    TD3DVector MouseControlVectorTopAncor{};
    TD3DVector MouseControlVectorLeftAncor{};
    TD3DVector MouseControlVectorBottomAncor{};
    TD3DVector MouseControlVectorRightAncor{};
};

// The border ring runs clockwise by NextPoint: TopLine (top-left), its line
// points, RightLine (top-right), ..., BottomLine (bottom-right), ...,
// LeftLine (bottom-left), ..., back to TopLine. Each corner is named after
// the line that starts at it. The set owns the line points and the
// additional points; corners and texture points are part of it.
class TZRL_WarpBezierScreen {
public:
    explicit TZRL_WarpBezierScreen(TZRL_WarpConfiguration* AssignedWarpConfiguration);
    ~TZRL_WarpBezierScreen();
    TZRL_WarpBezierScreen(const TZRL_WarpBezierScreen&) = delete;
    TZRL_WarpBezierScreen& operator=(const TZRL_WarpBezierScreen&) = delete;

    // Back to the four default corners and texture points; frees every line
    // point and additional point.
    void ClearPoints();
    void ResetTopLeftPoint();
    void ResetTopRightPoint();
    void ResetBottomRightPoint();
    void ResetBottomLeftPoint();
    void ResetTopLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetTopRightTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetBottomRightTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    void ResetBottomLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings);
    // One forward pass over the line starting at the corner Line: clamps the
    // factors into [0, 1] and moves points forward past smaller factors.
    // Not a full sort; the calculation runs it before every evaluation, so
    // repeated calculations move the points further into order.
    void SortLine(TZRL_WarpBezierPoint* Line);
    void SortPoints();

    // Inserts a new line point (owned by the set) directly after Prev.
    TZRL_WarpBezierPoint* InsertLinePointAfter(TZRL_WarpBezierPoint* Prev, TZRL_WarpPointType Type);
    // Appends a new additional point (owned by the set) to the list.
    TZRL_WarpBezierPoint* AppendAdditionalPoint();

    TZRL_WarpConfiguration* AssignedWarpConfiguration() const { return FAssignedWarpConfiguration; }

    TZRL_WarpBezierPoint TopLine;
    TZRL_WarpBezierPoint BottomLine;
    TZRL_WarpBezierPoint LeftLine;
    TZRL_WarpBezierPoint RightLine;
    TZRL_WarpBezierTexPoint TexTopLeft;
    TZRL_WarpBezierTexPoint TexTopRight;
    TZRL_WarpBezierTexPoint TexBottomRight;
    TZRL_WarpBezierTexPoint TexBottomLeft;
    TZRL_WarpBezierPoint* AdditionalPoints = nullptr;

private:
    TZRL_WarpConfiguration* FAssignedWarpConfiguration;
};

} // namespace marlith
