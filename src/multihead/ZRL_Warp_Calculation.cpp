// The warp's geometry: the warped position and texture coordinate of any
// grid position, and the normalisation of the control vectors by their
// length flags together with the editor handle positions.
//
// Arithmetic runs in double precision on the single-precision fields;
// results are stored as single precision.

#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace {

// Working vector of the calculations below. The implicit constructor lets a TD3DVector field be
// passed straight to Hermite or Unit, and Single rounds back once at the end. A default V3 is
// zero, so a sum such as the offset in CalcVertexFor can start from it.
struct V3 {
    double x = 0, y = 0, z = 0;
    V3() = default;
    V3(double X, double Y, double Z) : x(X), y(Y), z(Z) {}
    V3(const TD3DVector& V) : x(V.x), y(V.y), z(V.z) {}
    TD3DVector Single() const { return {float(x), float(y), float(z)}; }
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// The cubic Hermite segment from V1 (tangent T1) to V2 (tangent T2).
V3 Hermite(const V3& V1, const V3& T1, const V3& V2, const V3& T2, double s) {
    // The weights give V1 at s = 0 and V2 at s = 1; at 0.5 they are 0.5, 0.125, 0.5 and -0.125.
    // When both tangents equal V2 - V1 the result is plain linear interpolation, which is why
    // tangent lengths matter as well as directions.
    const double s2 = s * s, s3 = s2 * s;
    return V1 * (2 * s3 - 3 * s2 + 1) + T1 * (s3 - 2 * s2 + s) + V2 * (-2 * s3 + 3 * s2) + T2 * (s3 - s2);
}

// A zero vector stays zero.
V3 Unit(const V3& V) {
    const double l = V.Length();
    return l > 0 ? V * (1.0 / l) : V3();
}

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;

} // namespace

// Position at Factor along one side, where BezierLine is the corner that starts the side. The
// points must already be in ascending SourceFactor order, which CalculateWarpPoints ensures
// through SortPoints.
TD3DVector TZRL_WarpConfiguration::BezierLinePositionAt(float Factor, const TZRL_WarpBezierPoint& BezierLine) const {
    const TZRL_WarpBezierPoint* cur = &BezierLine;
    // A following point with factor 0 is the next corner and ends the walk. With line points at
    // 0.3 and 0.7, Factor 0.5 stops at 0.3 and Factor 0.9 stops at 0.7. A Factor equal to a
    // point's stays in the segment before it and reaches its end, s = 1.
    while (cur->NextPoint && cur->NextPoint->SourceFactor > 0 && Factor > cur->NextPoint->SourceFactor)
        cur = cur->NextPoint;
    const TZRL_WarpBezierPoint* next = cur->NextPoint;
    if (!next)
        return cur->DestPosition;

    // The last segment ends at a corner whose own factor is not larger, so it is measured up to 1.
    // From 0.7 with Factor 0.9, d is 0.3 and s is 0.667.
    const double d = next->SourceFactor > cur->SourceFactor ? double(next->SourceFactor) - cur->SourceFactor
                                                             : 1.0 - cur->SourceFactor;
    // Stays 1 when the segment has no length, as after a point at factor 1, so the result is the
    // position of the next point.
    double s = 1;
    if (d != 0)
        s = (double(Factor) - cur->SourceFactor) / d;
    else
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.BezierLinePositionAt() error: division by zero"));

    V3 v1 = cur->DestPosition, v2 = next->DestPosition;
    if (FWarpCalcType == mctConstantWeighted) {
        // The line points move twice as far from the straight chord, so that
        // with the weight 0.5 of the blend the mesh edge passes through them.
        const TZRL_WarpBezierScreen& sc = *FWarpBezierScreen;
        // The side ends where the next one in the ring starts. The side is recognised by address,
        // so BezierLine must be the member of the screen itself; a copy would be taken for the
        // left side.
        const TZRL_WarpBezierPoint* end = &BezierLine == &sc.TopLine      ? &sc.RightLine
                                          : &BezierLine == &sc.RightLine  ? &sc.BottomLine
                                          : &BezierLine == &sc.BottomLine ? &sc.LeftLine
                                                                          : &sc.TopLine;
        const V3 start = BezierLine.DestPosition, stop = end->DestPosition;
        auto pushed = [&](const TZRL_WarpBezierPoint* p, const V3& v) {
            if (p->PointType != wptPointInLine)
                return v;
            // If the chord is at y = 1 and the point at y = 1.2, the pushed point is at 1.4. On
            // the mesh edge the other surface of the blend in CalcVertexFor lies on the chord, so
            // half of each gives 1.2 again. Corners are on the chord already and are returned as
            // they are.
            const V3 chord = start + (stop - start) * double(p->SourceFactor);
            return v + (v - chord);
        };
        // Only the local copies move; the stored positions and the control vectors stay as they
        // are.
        v1 = pushed(cur, v1);
        v2 = pushed(next, v2);
    }
    return Hermite(v1, cur->ControlVectorNext, v2, next->ControlVectorPrev, s).Single();
}

// Blends two surfaces, one spanned between top and bottom side and one between left and right
// side, then adds the displacement of the additional points. AddPoint_ToIgnore leaves one of those
// points out and may be null.
void TZRL_WarpConfiguration::CalcVertexFor(float FactorX, float FactorY, TD3DVector& rVertex,
                                           const TZRL_WarpBezierPoint* AddPoint_ToIgnore) const {
    const double fx = FactorX, fy = FactorY;
    V3 offset;
    for (const TZRL_WarpBezierPoint* a = FWarpBezierScreen->AdditionalPoints; a; a = a->NextPoint) {
        if (a == AddPoint_ToIgnore)
            continue;
        // A point acts only strictly inside its anchor rectangle. Its weight falls to 0 at the
        // border, so the mesh has no step there.
        if (!(a->LeftAncor < FactorX && FactorX < a->RightAncor && a->TopAncor < FactorY && FactorY < a->BottomAncor))
            continue;
        auto weight = [](double f, double src, double lo, double hi) {
            const double den = f < src ? src - lo : hi - src;
            if (!(den > 0))
                return 1.0;
            // Rises from 0 at the low anchor to 1 at the source and falls back to 0 at the high
            // one. With anchors 0.2 and 0.9 and the source at 0.5, both 0.35 and 0.7 give 0.5.
            return f < src ? (f - lo) / den : (hi - f) / den;
        };
        double wx = weight(fx, a->SourcePosition.x, a->LeftAncor, a->RightAncor);
        double wy = weight(fy, a->SourcePosition.y, a->TopAncor, a->BottomAncor);
        if (a->CalcType == wapctSmooth) {
            // The cosine flattens the slope at the anchors and at the source. It maps 0..1 to
            // 0..-1, for example 0.25 to about -0.146; the sign drops out in the product of both
            // axes.
            wx = (std::cos(Pi * wx) - 1) / 2;
            wy = (std::cos(Pi * wy) - 1) / 2;
        }
        const double w = std::fabs(wx * wy);
        V3 d = V3(a->DestPosition) - V3(a->SourcePosition);
        d.y = -d.y; // grid space runs down, warp space up
        // Overlapping points add up; their weights are not normalised against each other.
        offset = offset + d * w;
    }

    const TZRL_WarpBezierScreen& sc = *FWarpBezierScreen;
    const V3 top = BezierLinePositionAt(FactorX, sc.TopLine);
    // The ring runs clockwise, so the bottom side goes right to left and the left side bottom to
    // top. Both need the reversed factor to match the top and right sides.
    const V3 bottom = BezierLinePositionAt(float(1 - fx), sc.BottomLine);
    const V3 left = BezierLinePositionAt(float(1 - fy), sc.LeftLine);
    const V3 right = BezierLinePositionAt(FactorY, sc.RightLine);
    const V3 v = top + (bottom - top) * fy;
    const V3 h = left + (right - left) * fx;

    double t = 0.5;
    if (FWarpCalcType == mctProgressiveWeighted) {
        // ex and ey are 0 on the borders of the grid and 1 in its middle. On the top or bottom
        // border t becomes 0 and only v counts, on the left or right border it becomes 1 and only
        // h counts, so the mesh edge follows its line exactly. At fx = 0.5, fy = 0.25 the ratio is
        // 0.5 and t about 0.354. Equal values keep 0.5, which also avoids 0 / 0 in the corners.
        const double ex = (0.5 - std::fabs(fx - 0.5)) * 2;
        const double ey = (0.5 - std::fabs(fy - 0.5)) * 2;
        if (ex > ey)
            t = std::clamp(0.5 * std::sin((ey / ex) * HalfPi), 0.0, 0.5);
        else if (ey > ex)
            t = std::clamp(1 - 0.5 * std::sin((ex / ey) * HalfPi), 0.5, 1.0);
    }
    rVertex = (v + (h - v) * t + offset).Single();
}

// Fills position and texture coordinate of one mesh vertex. tu5 and tv5 are written only without
// FullStateRender; the remaining fields keep what the caller put there.
void TZRL_WarpConfiguration::CalcWarpVertexFor(float FactorX, float FactorY, TZRL_D3D_Warp_Vertex& ResultVertex,
                                               bool FullStateRender,
                                               const TZRL_WarpBezierPoint* AddPoint_ToIgnore) const {
    TD3DVector p;
    CalcVertexFor(FactorX, FactorY, p, AddPoint_ToIgnore);
    ResultVertex.x = p.x;
    ResultVertex.y = p.y;
    ResultVertex.z = p.z;

    // The texture lines run left to right and top to bottom.
    const TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
    const double fx = FactorX, fy = FactorY;
    // At each texture corner the next vector belongs to the side towards the next corner of the
    // clockwise ring and the previous vector to the other side. The vectors already point right or
    // down, so they go into Hermite without a change of sign.
    const V3 ttop = Hermite(s.TexTopLeft.DestPosition, s.TexTopLeft.ControlVectorNext, s.TexTopRight.DestPosition,
                            s.TexTopRight.ControlVectorPrev, fx);
    const V3 tbottom = Hermite(s.TexBottomLeft.DestPosition, s.TexBottomLeft.ControlVectorPrev,
                               s.TexBottomRight.DestPosition, s.TexBottomRight.ControlVectorNext, fx);
    const V3 tleft = Hermite(s.TexTopLeft.DestPosition, s.TexTopLeft.ControlVectorPrev, s.TexBottomLeft.DestPosition,
                             s.TexBottomLeft.ControlVectorNext, fy);
    const V3 tright = Hermite(s.TexTopRight.DestPosition, s.TexTopRight.ControlVectorNext,
                              s.TexBottomRight.DestPosition, s.TexBottomRight.ControlVectorPrev, fy);
    const V3 tv = ttop + (tbottom - ttop) * fy;
    const V3 th = tleft + (tright - tleft) * fx;
    // Unlike the position, the texture coordinate takes the plain mean of both surfaces for every
    // FWarpCalcType.
    const V3 tex = tv + (th - tv) * 0.5;
    ResultVertex.tu = float(tex.x);
    ResultVertex.tv = float(tex.y);

    if (!FullStateRender) {
        // The head texture holds the picture inside a frame of the viewport
        // offset on every side: the output picture is enlarged about its
        // centre so that the frame falls just outside the head and the
        // picture inside it covers the head texel for texel. Pre-transformed
        // vertices lie on pixel borders, so no half-pixel shift goes with it.
        const double cx = FOutputWidth > 2 * FOutputOffsetPixels ? double(FOutputOffsetPixels) / FOutputWidth : 0;
        // An output no larger than both frames together gets 0, which leaves the position unscaled
        // and keeps the divisor below positive. With a size of 1000 and an offset of 50 the
        // divisor is 0.9, so a coordinate of 0.9 lands on 1.
        const double cy = FOutputHeight > 2 * FOutputOffsetPixels ? double(FOutputOffsetPixels) / FOutputHeight : 0;
        ResultVertex.x = float(double(ResultVertex.x) / (1 - 2 * cx));
        ResultVertex.y = float(double(ResultVertex.y) / (1 - 2 * cy));
        ResultVertex.tu5 = ResultVertex.tu;
        ResultVertex.tv5 = ResultVertex.tv;
    }
}

// Brings the vectors and lengths of the ring points and texture corners into agreement, then
// places the editor handles. The order matters: sorting comes first because neighbour distances
// depend on it, and the additional points come last because their handles are evaluated on the
// finished vectors.
bool TZRL_WarpConfiguration::CalculateWarpPoints() {
    TZRL_WarpBezierScreen& sc = *FWarpBezierScreen;
    sc.SortPoints();
    const bool selected = FSelected_WarpPoint != nullptr;

    // Parameter distance between two ring neighbours: the rest of the line
    // when the ring passes a corner, a whole line when they coincide.
    auto distance = [](double d) { return d < 0 ? d + 1 : (d == 0 ? 1.0 : d); };

    TZRL_WarpBezierPoint* p = &sc.TopLine;
    do {
        V3 prev = p->ControlVectorPrev, next = p->ControlVectorNext;
        // Relative vectors share one direction: the edited one leads, the other turns with it but
        // keeps its own stored length. A leading vector of zero length has no direction and
        // changes nothing.
        if (selected && p->ControlVectorsRelative) {
            if (FEdited_WarpPointType == wptCVPrev && prev.Length() > 0)
                next = Unit(prev) * double(p->ControlVectorNextLength);
            else if ((FEdited_WarpPointType == wptPosition || FEdited_WarpPointType == wptCVNext) &&
                     next.Length() > 0)
                prev = Unit(next) * double(p->ControlVectorPrevLength);
        }
        if (p->ControlVectorPrevLengthLinear && prev.Length() > 0 && p->PrevPoint) {
            // For a corner with factor 0 whose predecessor sits at 0.7 this is -0.7 + 1 = 0.3. The
            // length is a distance in line parameter, not between the positions.
            const double d = distance(double(p->SourceFactor) - p->PrevPoint->SourceFactor);
            prev = Unit(prev) * d;
            p->ControlVectorPrevLength = float(d);
        }
        if (p->ControlVectorNextLengthLinear && next.Length() > 0 && p->NextPoint) {
            const double d = distance(double(p->NextPoint->SourceFactor) - p->SourceFactor);
            next = Unit(next) * d;
            p->ControlVectorNextLength = float(d);
        }
        // With a fixed length the stored number wins and the vector is rescaled; otherwise the
        // vector wins and the number records it. A fixed length survives a zero vector.
        if (p->ControlVectorPrevLengthFixed) {
            if (prev.Length() > 0)
                prev = Unit(prev) * double(p->ControlVectorPrevLength);
        } else {
            p->ControlVectorPrevLength = float(prev.Length());
        }
        if (p->ControlVectorNextLengthFixed) {
            if (next.Length() > 0)
                next = Unit(next) * double(p->ControlVectorNextLength);
        } else {
            p->ControlVectorNextLength = float(next.Length());
        }
        // Runs after the linear and fixed steps so that it copies the final length of the edited
        // side. A linear length on the other side is not overwritten, a fixed one is.
        if (selected && p->ControlVectorsSameLength) {
            if (FEdited_WarpPointType == wptCVPrev) {
                if (prev.Length() > 0 && !p->ControlVectorNextLengthLinear) {
                    next = Unit(next) * double(p->ControlVectorPrevLength);
                    p->ControlVectorNextLength = p->ControlVectorPrevLength;
                }
            } else if (FEdited_WarpPointType == wptPosition || FEdited_WarpPointType == wptCVNext) {
                if (next.Length() > 0 && !p->ControlVectorPrevLengthLinear) {
                    prev = Unit(prev) * double(p->ControlVectorNextLength);
                    p->ControlVectorPrevLength = p->ControlVectorNextLength;
                }
            }
        }
        p->ControlVectorPrev = prev.Single();
        p->ControlVectorNext = next.Single();
        const V3 dest = p->DestPosition;
        // The handles sit at a quarter of the vector. Both vectors point along the direction of
        // travel, so the previous one is subtracted to put its handle behind the point.
        p->MouseControlVectorPrev = (dest - V3(p->ControlVectorPrev) * 0.25).Single();
        p->MouseControlVectorNext = (dest + V3(p->ControlVectorNext) * 0.25).Single();
        p = p->NextPoint;
    } while (p && p != &sc.TopLine);

    TZRL_WarpBezierTexPoint* t = &sc.TexTopLeft;
    do {
        // A vanished tangent of a following side gets its default direction back.
        auto resetPrev = [&] {
            if (t == &sc.TexTopLeft)
                sc.ResetTopLeftTex(true, false, false, false);
            else if (t == &sc.TexTopRight)
                sc.ResetTopRightTex(true, false, false, false);
            else if (t == &sc.TexBottomRight)
                sc.ResetBottomRightTex(true, false, false, false);
            else
                sc.ResetBottomLeftTex(true, false, false, false);
        };
        auto resetNext = [&] {
            if (t == &sc.TexTopLeft)
                sc.ResetTopLeftTex(false, true, false, false);
            else if (t == &sc.TexTopRight)
                sc.ResetTopRightTex(false, true, false, false);
            else if (t == &sc.TexBottomRight)
                sc.ResetBottomRightTex(false, true, false, false);
            else
                sc.ResetBottomLeftTex(false, true, false, false);
        };
        if (t->ControlVectorPrevLengthLinear) {
            if (V3(t->ControlVectorPrev).Length() <= 0.000001)
                resetPrev();
            // Read from the field again, because the reset may just have given the vector a new
            // direction.
            if (V3(t->ControlVectorPrev).Length() > 0 && t->PrevPoint) {
                // Here linear means the straight distance to the neighbouring corner. A tangent of
                // that length along the connection makes the texture run evenly. Linear takes
                // precedence over fixed.
                const double l = (V3(t->DestPosition) - V3(t->PrevPoint->DestPosition)).Length();
                t->ControlVectorPrev = (Unit(t->ControlVectorPrev) * l).Single();
                t->ControlVectorPrevLength = float(l);
            }
        } else if (t->ControlVectorPrevLengthFixed) {
            if (V3(t->ControlVectorPrev).Length() > 0)
                t->ControlVectorPrev = (Unit(t->ControlVectorPrev) * double(t->ControlVectorPrevLength)).Single();
        } else {
            t->ControlVectorPrevLength = float(V3(t->ControlVectorPrev).Length());
        }
        if (t->ControlVectorNextLengthLinear) {
            if (V3(t->ControlVectorNext).Length() <= 0.000001)
                resetNext();
            if (V3(t->ControlVectorNext).Length() > 0 && t->NextPoint) {
                const double l = (V3(t->DestPosition) - V3(t->NextPoint->DestPosition)).Length();
                t->ControlVectorNext = (Unit(t->ControlVectorNext) * l).Single();
                t->ControlVectorNextLength = float(l);
            }
        } else if (t->ControlVectorNextLengthFixed) {
            if (V3(t->ControlVectorNext).Length() > 0)
                t->ControlVectorNext = (Unit(t->ControlVectorNext) * double(t->ControlVectorNextLength)).Single();
        } else {
            t->ControlVectorNextLength = float(V3(t->ControlVectorNext).Length());
        }

        // Handles along the warp corner's two edges.
        const V3 paint = t->AssignedWarpPoint ? V3(t->AssignedWarpPoint->DestPosition) : V3();
        t->PaintVectorSource = paint.Single();
        // The shift of the texture corner, drawn from the warp corner with y turned over. A corner
        // moved from (0, 0) to (0.1, 0.2) puts the handle 0.1 right of and 0.2 below the warp
        // corner.
        V3 g = V3(t->SourcePosition) - V3(t->DestPosition);
        g.y = -g.y;
        t->MouseControlVectorDest = (paint - g).Single();
        V3 hp = V3(t->ControlVectorPrev) * 0.25, hn = V3(t->ControlVectorNext) * 0.25;
        // These signs, together with the subtraction of hp and the addition of hn below, turn
        // vectors that point right or down in the texture into handles that point from each corner
        // into the picture.
        if (t == &sc.TexTopRight || t == &sc.TexBottomRight) {
            hn.x = -hn.x;
            hn.y = -hn.y;
        }
        if (t == &sc.TexBottomRight || t == &sc.TexBottomLeft) {
            hp.x = -hp.x;
            hp.y = -hp.y;
        }
        t->MouseControlVectorPrev = (paint - hp).Single();
        t->MouseControlVectorNext = (paint + hn).Single();
        t = t->NextPoint;
    } while (t != &sc.TexTopLeft);

    for (TZRL_WarpBezierPoint* a = sc.AdditionalPoints; a; a = a->NextPoint) {
        auto at = [&](float X, float Y, TD3DVector& Out) {
            TZRL_D3D_Warp_Vertex v{};
            // The point itself is ignored, otherwise its own displacement would carry its handles
            // away; the other additional points still count. Passing false yields the enlarged
            // positions.
            CalcWarpVertexFor(X, Y, v, false, a);
            Out = {v.x, v.y, 0};
        };
        at(a->SourcePosition.x, a->SourcePosition.y, a->MouseControlVectorSource);
        at(a->DestPosition.x, a->DestPosition.y, a->MouseControlVectorDest);
        // Each anchor handle lies on its side of the rectangle, level with the source position on
        // the other axis.
        at(a->SourcePosition.x, a->TopAncor, a->MouseControlVectorTopAncor);
        at(a->LeftAncor, a->SourcePosition.y, a->MouseControlVectorLeftAncor);
        at(a->SourcePosition.x, a->BottomAncor, a->MouseControlVectorBottomAncor);
        at(a->RightAncor, a->SourcePosition.y, a->MouseControlVectorRightAncor);
    }

    // Told last, when all vectors and handles are final.
    if (FAssigned_Manager)
        FAssigned_Manager->TemporaryMasterWarpForCurrentlyEditedWarp_ForcePrepare(this);
    return true;
}

} // namespace marlith
