/*
 * Builds and tears down the points of one warp. Construction and destruction both go through
 * ClearPoints, which frees the heap-allocated points, blanks the embedded corners, links them into
 * two closed rings (border and texture) and then applies the default geometry. Line points are
 * spliced into the border ring, while additional points hang in a separate list that ends in null.
 * The splicing relies on the ring being closed, so links have to exist before any point is
 * inserted.
 */
#include "multihead/ZRL_Warp_Points.h"

namespace marlith {

namespace {

// Links, SourceFactor and the assigned texture point stay as they are, so a single corner can be
// reset while its line points remain in the ring.
void ResetCorner(TZRL_WarpBezierPoint& P, TZRL_WarpPointType Type, TD3DVector Dest, TD3DVector Prev,
                 TD3DVector Next) {
    P.PointType = Type;
    P.DestPosition = Dest;
    P.ControlVectorPrev = Prev;
    P.ControlVectorNext = Next;
    P.ControlVectorsRelative = false;
    P.ControlVectorsSameLength = false;
    P.ControlVectorPrevLengthFixed = false;
    P.ControlVectorNextLengthFixed = false;
    P.ControlVectorPrevLengthLinear = true;
    P.ControlVectorNextLengthLinear = true;
    P.ControlVectorPrevLength = 1.0f;
    P.ControlVectorNextLength = 1.0f;
}

// Texture control vectors of the top and bottom lines point along +u, those
// of the left and right lines along +v: the calculation evaluates the
// texture lines left to right and top to bottom.
void ResetTex(TZRL_WarpBezierTexPoint& T, TD3DVector Dest, TD3DVector Prev, TD3DVector Next, bool ResetPrev,
              bool ResetNext, bool ResetDest, bool ResetSettings) {
    // Source and destination are reset together, so a reset texture corner has no offset between
    // them.
    if (ResetDest) {
        T.SourcePosition = Dest;
        T.DestPosition = Dest;
    }
    if (ResetPrev)
        T.ControlVectorPrev = Prev;
    if (ResetNext)
        T.ControlVectorNext = Next;
    if (ResetSettings) {
        T.ControlVectorPrevLengthFixed = false;
        T.ControlVectorNextLengthFixed = false;
        T.ControlVectorPrevLengthLinear = true;
        T.ControlVectorNextLengthLinear = true;
    }
}

void InsertBefore(TZRL_WarpBezierPoint* P, TZRL_WarpBezierPoint* Before) {
    // Before->PrevPoint is still needed to reach the old predecessor, so it is overwritten last.
    // Neither neighbour is checked for null; the closed ring supplies both.
    P->PrevPoint = Before->PrevPoint;
    P->NextPoint = Before;
    Before->PrevPoint->NextPoint = P;
    Before->PrevPoint = P;
}

} // namespace

TZRL_WarpBezierScreen::TZRL_WarpBezierScreen(TZRL_WarpConfiguration* AssignedWarpConfiguration)
    : FAssignedWarpConfiguration(AssignedWarpConfiguration) {
    ClearPoints();
}

TZRL_WarpBezierScreen::~TZRL_WarpBezierScreen() { ClearPoints(); }

void TZRL_WarpBezierScreen::ClearPoints() {
    // Line points (the ring may be half built when a load failed).
    if (TopLine.NextPoint) {
        // On first construction the links are still null and this walk is skipped.
        TZRL_WarpBezierPoint* p = TopLine.NextPoint;
        while (p && p != &TopLine) {
            // The successor is read before the point may be deleted.
            TZRL_WarpBezierPoint* next = p->NextPoint;
            // Corners are members of the set and must never be deleted, so they are excluded by
            // address as well as by type.
            if (p->PointType == wptPointInLine && p != &RightLine && p != &BottomLine && p != &LeftLine)
                delete p;
            p = next;
        }
    }
    while (AdditionalPoints) {
        TZRL_WarpBezierPoint* next = AdditionalPoints->NextPoint;
        delete AdditionalPoints;
        AdditionalPoints = next;
    }
    // Blanking also drops links to the points just freed, and leaves all corners typed wptTopLeft
    // until the resets below give each its own type.
    for (TZRL_WarpBezierPoint* c : {&TopLine, &RightLine, &BottomLine, &LeftLine})
        *c = TZRL_WarpBezierPoint{};
    for (TZRL_WarpBezierTexPoint* t : {&TexTopLeft, &TexTopRight, &TexBottomRight, &TexBottomLeft})
        *t = TZRL_WarpBezierTexPoint{};

    TopLine.NextPoint = &RightLine;
    RightLine.NextPoint = &BottomLine;
    BottomLine.NextPoint = &LeftLine;
    LeftLine.NextPoint = &TopLine;
    TopLine.PrevPoint = &LeftLine;
    RightLine.PrevPoint = &TopLine;
    BottomLine.PrevPoint = &RightLine;
    LeftLine.PrevPoint = &BottomLine;

    TexTopLeft.NextPoint = &TexTopRight;
    TexTopRight.NextPoint = &TexBottomRight;
    TexBottomRight.NextPoint = &TexBottomLeft;
    TexBottomLeft.NextPoint = &TexTopLeft;
    TexTopLeft.PrevPoint = &TexBottomLeft;
    TexTopRight.PrevPoint = &TexTopLeft;
    TexBottomRight.PrevPoint = &TexTopRight;
    TexBottomLeft.PrevPoint = &TexBottomRight;

    TopLine.AssignedWarpTexPoint = &TexTopLeft;
    RightLine.AssignedWarpTexPoint = &TexTopRight;
    BottomLine.AssignedWarpTexPoint = &TexBottomRight;
    LeftLine.AssignedWarpTexPoint = &TexBottomLeft;
    TexTopLeft.AssignedWarpPoint = &TopLine;
    TexTopRight.AssignedWarpPoint = &RightLine;
    TexBottomRight.AssignedWarpPoint = &BottomLine;
    TexBottomLeft.AssignedWarpPoint = &LeftLine;

    // These run after the blanking, which would otherwise wipe the defaults.
    ResetTopLeftPoint();
    ResetTopRightPoint();
    ResetBottomRightPoint();
    ResetBottomLeftPoint();
    ResetTopLeftTex(true, true, true, true);
    ResetTopRightTex(true, true, true, true);
    ResetBottomRightTex(true, true, true, true);
    ResetBottomLeftTex(true, true, true, true);
}

// In all four corner resets both control vectors follow the clockwise direction of travel: here
// Prev (0, 1) runs up the left line and Next (1, 0) runs right along the top.
void TZRL_WarpBezierScreen::ResetTopLeftPoint() {
    ResetCorner(TopLine, wptTopLeft, {-0.5f, 0.5f, 0}, {0, 1, 0}, {1, 0, 0});
}
void TZRL_WarpBezierScreen::ResetTopRightPoint() {
    ResetCorner(RightLine, wptTopRight, {0.5f, 0.5f, 0}, {1, 0, 0}, {0, -1, 0});
}
void TZRL_WarpBezierScreen::ResetBottomRightPoint() {
    ResetCorner(BottomLine, wptBottomRight, {0.5f, -0.5f, 0}, {0, -1, 0}, {-1, 0, 0});
}
void TZRL_WarpBezierScreen::ResetBottomLeftPoint() {
    ResetCorner(LeftLine, wptBottomLeft, {-0.5f, -0.5f, 0}, {-1, 0, 0}, {0, 1, 0});
}

void TZRL_WarpBezierScreen::ResetTopLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings) {
    ResetTex(TexTopLeft, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, ResetPrev, ResetNext, ResetDest, ResetSettings);
}
void TZRL_WarpBezierScreen::ResetTopRightTex(bool ResetPrev, bool ResetNext, bool ResetDest, bool ResetSettings) {
    ResetTex(TexTopRight, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, ResetPrev, ResetNext, ResetDest, ResetSettings);
}
// Unlike the corner's own Next of (-1, 0), the texture Next is (1, 0), against the ring's
// direction, because the bottom texture line is evaluated left to right.
void TZRL_WarpBezierScreen::ResetBottomRightTex(bool ResetPrev, bool ResetNext, bool ResetDest,
                                                bool ResetSettings) {
    ResetTex(TexBottomRight, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, ResetPrev, ResetNext, ResetDest, ResetSettings);
}
void TZRL_WarpBezierScreen::ResetBottomLeftTex(bool ResetPrev, bool ResetNext, bool ResetDest,
                                               bool ResetSettings) {
    ResetTex(TexBottomLeft, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, ResetPrev, ResetNext, ResetDest, ResetSettings);
}

void TZRL_WarpBezierScreen::SortLine(TZRL_WarpBezierPoint* Line) {
    SortBezierLinePass(Line, wptPointInLine);
}

void TZRL_WarpBezierScreen::SortPoints() {
    SortLine(&TopLine);
    SortLine(&BottomLine);
    SortLine(&RightLine);
    SortLine(&LeftLine);
}

// On a fresh set, inserting after TopLine gives TopLine, new point, RightLine. The new point has
// factor 0 and a zero position until the caller fills them in. ClearPoints frees ring points by
// the type wptPointInLine.
TZRL_WarpBezierPoint* TZRL_WarpBezierScreen::InsertLinePointAfter(TZRL_WarpBezierPoint* Prev,
                                                                  TZRL_WarpPointType Type) {
    auto* p = new TZRL_WarpBezierPoint{};
    p->PointType = Type;
    InsertBefore(p, Prev->NextPoint);
    return p;
}

TZRL_WarpBezierPoint* TZRL_WarpBezierScreen::AppendAdditionalPoint() {
    auto* p = new TZRL_WarpBezierPoint{};
    p->PointType = wptAdditionalPoint;
    if (!AdditionalPoints) {
        AdditionalPoints = p;
        return p;
    }
    TZRL_WarpBezierPoint* last = AdditionalPoints;
    // Walking to the tail keeps insertion order; the first point's PrevPoint stays null, as this
    // list is not a ring.
    while (last->NextPoint)
        last = last->NextPoint;
    last->NextPoint = p;
    p->PrevPoint = last;
    return p;
}

} // namespace marlith
