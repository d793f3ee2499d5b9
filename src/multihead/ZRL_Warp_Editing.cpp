// The interactive side of a warp: the mouse editing of the editor window,
// inserting and deleting points, the corner resets and the editor view.

#include "core/MessageBox.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Rendering.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

using namespace editorview_vectors;

// The test relies on the corner types being the lowest values of the point type, up to
// wptBottomLeft. Null counts as no corner, so a cleared selection can be passed in.
bool IsCorner(const TZRL_WarpBezierPoint* P) {
    return P && P->PointType <= wptBottomLeft;
}

// The editor view's handle order is this point's selection order.
static_assert(int(wptPosition) == int(ehPosition));
// ProccessMouseEditing_Locked casts the selection type straight to TZRL_EditorHandle when it drags
// or tests an additional point. If either enumeration is reordered, the build has to stop here, or
// the wrong handle would move.
static_assert(int(wptCVPrev) == int(ehCVPrev));
static_assert(int(wptCVNext) == int(ehCVNext));
static_assert(int(wptDestPosition) == int(ehDestPosition));
static_assert(int(wptLeftAncor) == int(ehLeftAncor));
static_assert(int(wptRightAncor) == int(ehRightAncor));
static_assert(int(wptTopAncor) == int(ehTopAncor));
static_assert(int(wptBottomAncor) == int(ehBottomAncor));

} // namespace

// ---- Properties -----------------------------------------------------------------

void TZRL_WarpConfiguration::SetSelected_WarpPoint(TZRL_WarpBezierPoint* Value) {
    // Selecting the same point again returns before the lock, so it neither waits for the renderer
    // nor changes texture mode.
    if (Value == FSelected_WarpPoint)
        return;
    // The mesh calculation of the frame loop couples the control vectors of
    // the selected point: the selection changes under the rendering lock
    // (re-entrant for the editing that already holds it).
    if (!LockRendering())
        return;
    FSelected_WarpPoint = Value;
    // The mode tested is the one recorded with the last mouse message that ProccessMouseEditing
    // went on to handle. Null is no corner, so clearing the selection leaves texture mode too.
    if (EditedOld_Editor_InTexMode && !IsCorner(Value))
        Editor_InTexMode = false;
    UnlockRendering();
}

// Each border line object is itself the corner where that line begins: TopLine is the top left
// corner, RightLine the top right, BottomLine the bottom right and LeftLine the bottom left. The
// match is by address, so an inner line point, an additional point or no selection gives null.
TZRL_WarpBezierTexPoint* TZRL_WarpConfiguration::Selected_WarpTexPoint() {
    TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
    if (FSelected_WarpPoint == &s.TopLine)
        return &s.TexTopLeft;
    if (FSelected_WarpPoint == &s.RightLine)
        return &s.TexTopRight;
    if (FSelected_WarpPoint == &s.BottomLine)
        return &s.TexBottomRight;
    if (FSelected_WarpPoint == &s.LeftLine)
        return &s.TexBottomLeft;
    return nullptr;
}

// The recalculation is requested just for a real change. Its argument is false here as for
// panning, where the view moves but the points stay; the edits of points in this class pass true.
void TZRL_WarpConfiguration::SetPreview_EditorView(bool Value) {
    if (Value != FPreview_EditorView) {
        FPreview_EditorView = Value;
        ForceRecalcAll(false);
    }
}

void TZRL_WarpConfiguration::SetPreview_WarpView(bool Value) {
    if (Value != FPreview_WarpView) {
        FPreview_WarpView = Value;
        ForceRecalcAll(false);
    }
}

float TZRL_WarpConfiguration::EffectiveEditorZoom() const {
    // The zooms of the active previews multiply: a warp view zoom of 2 and an editor view zoom of
    // 1.5 give 3 with both previews on, and 1.5 with the editor view alone. The mouse editing
    // derives its pick radius from this value.
    float zoom = 1.0f;
    if (FPreview_WarpView)
        zoom *= FWarpView_Zoom;
    if (FPreview_EditorView)
        zoom *= FEditorView_Zoom;
    return ZRL_EditorView_SafeZoom(zoom);
}

// ---- Resets -----------------------------------------------------------------------

void TZRL_WarpConfiguration::ResetTopLeftPoint() {
    // The eight resets share one order: the bezier screen gets its new values first, then the
    // recalculation is requested, so that it works from the values after the reset.
    FWarpBezierScreen->ResetTopLeftPoint();
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetTopRightPoint() {
    FWarpBezierScreen->ResetTopRightPoint();
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetBottomRightPoint() {
    FWarpBezierScreen->ResetBottomRightPoint();
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetBottomLeftPoint() {
    FWarpBezierScreen->ResetBottomLeftPoint();
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetTopLeftTex() {
    FWarpBezierScreen->ResetTopLeftTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetTopRightTex() {
    FWarpBezierScreen->ResetTopRightTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetBottomRightTex() {
    FWarpBezierScreen->ResetBottomRightTex(true, true, true, true);
    ForceRecalcAll(true);
}
void TZRL_WarpConfiguration::ResetBottomLeftTex() {
    FWarpBezierScreen->ResetBottomLeftTex(true, true, true, true);
    ForceRecalcAll(true);
}

// ---- Points -------------------------------------------------------------------------

TZRL_WarpBezierPoint* TZRL_WarpConfiguration::AddAdditionalPoint(const TD3DVector& Position) {
    // An exception from the append or the set-up is logged and becomes a null result, which the
    // double-click code tests before it selects the new point.
    try {
        TZRL_WarpBezierPoint* p = FWarpBezierScreen->AppendAdditionalPoint();
        p->CalcType = wapctSmooth;
        // The position comes in on the editor plane, with the origin in the centre and y upwards;
        // the source position is in grid space, from the top left corner with v downwards. A click
        // at (0.25, 0.25) becomes (0.75, 0.25).
        p->SourcePosition = {Position.x + 0.5f, 0.5f - Position.y, 0};
        // Source and destination start equal, so the new point begins without a displacement of
        // its own.
        p->DestPosition = p->SourcePosition;
        const float u = p->SourcePosition.x;
        const float v = p->SourcePosition.y;
        // The anchors form a box of half the grid's size around the point. They aren't clamped: a
        // point at u 0.9 gets its right anchor at 1.15, outside the grid.
        p->TopAncor = v - 0.25f;
        p->BottomAncor = v + 0.25f;
        p->LeftAncor = u - 0.25f;
        p->RightAncor = u + 0.25f;
        return p;
    } catch (const std::exception& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.AddAdditionalPoint() error: ") + text);
        RendererLog(text);
        return nullptr;
    }
}

TZRL_WarpBezierPoint* TZRL_WarpConfiguration::InsertLinePoint(TZRL_WarpBezierPoint* After, float Factor,
                                                              const TD3DVector& Position) {
    // After must not be null, since its control vector is read below. The double-click code comes
    // here just when it has found a border point, and that point must be the last one before
    // Factor, or the line's points lose their order.
    TZRL_WarpBezierPoint* n = FWarpBezierScreen->InsertLinePointAfter(After, wptPointInLine);
    n->SourceFactor = Factor;
    n->DestPosition = Position;
    // Both sides copy the predecessor's outgoing vector, so the new point starts with the same
    // direction towards either neighbour.
    n->ControlVectorPrev = After->ControlVectorNext;
    n->ControlVectorNext = After->ControlVectorNext;
    n->ControlVectorsRelative = true;
    n->ControlVectorPrevLengthFixed = false;
    n->ControlVectorNextLengthFixed = false;
    n->ControlVectorPrevLengthLinear = true;
    n->ControlVectorNextLengthLinear = true;
    n->ControlVectorPrevLength = 1.0f;
    n->ControlVectorNextLength = 1.0f;
    return n;
}

TZRL_WarpBezierPoint* TZRL_WarpConfiguration::FindNextBorderline(TZRL_WarpBezierPoint* StartPoint) {
    // The search starts at the point itself, so a corner returns itself. An inner point gives the
    // corner at the far end of its line, which is the object of the following line and not of its
    // own: a point between the top corners gives RightLine. A chain that ends, or a full turn
    // without a corner, gives null.
    TZRL_WarpBezierPoint* p = StartPoint;
    while (p) {
        if (IsCorner(p))
            return p;
        p = p->NextPoint;
        if (p == StartPoint)
            break;
    }
    return nullptr;
}

TZRL_WarpBezierPoint* TZRL_WarpConfiguration::FindNearestBorderWarpPoint(float& NewSourceFactor,
                                                                         const TD3DVector& Position,
                                                                         float MaxDistance) {
    // The factor is an output and is 0.5 when no sample is near enough to be taken.
    NewSourceFactor = 0.5f;
    // This start value is also a limit: a sample 10 or more units away is not taken, even when the
    // caller allows a MaxDistance of 100. The comparison below is strict, so on equal distances
    // the line listed first keeps the hit.
    float best = 10.0f;
    TZRL_WarpBezierPoint* found = nullptr;
    TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
    const struct {
        TZRL_WarpBezierPoint* Line;
        int32_t Resolution;
    } lines[] = {{&s.TopLine, FGridResolutionX},
                 {&s.BottomLine, FGridResolutionX},
                 {&s.LeftLine, FGridResolutionY},
                 {&s.RightLine, FGridResolutionY}};
    for (const auto& l : lines) {
        // Accumulated in single precision like the mesh calculation samples.
        const float step = 1.0f / float(std::max(l.Resolution, 1));
        // The result is one of the sampled factors, not the exact nearest place on the curve. A
        // resolution of 4 tries 0, 0.25, 0.5, 0.75 and 1; a resolution below 1 was raised to 1
        // above, so the step is finite.
        for (float factor = 0; factor <= 1.0f; factor += step) {
            const TD3DVector pos = BezierLinePositionAt(factor, *l.Line);
            const TD3DVector d = Sub(Position, pos);
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (best > distance) {
                NewSourceFactor = factor;
                best = distance;
                found = l.Line;
            }
        }
    }
    if (!found || best > MaxDistance)
        return nullptr;
    // Up to here found is the corner that begins the line. The walk moves on to the last inner
    // point before the factor, so that an insertion behind it keeps the factors ascending: with
    // points at 0.3 and 0.6, a factor of 0.7 stops at 0.6. The type test ends the walk at the next
    // corner, so it can't run into the next line.
    while (found->NextPoint && found->NextPoint->PointType == wptPointInLine &&
           NewSourceFactor > found->NextPoint->SourceFactor)
        found = found->NextPoint;
    return found;
}

bool TZRL_WarpConfiguration::DeleteSelectedWarpPoint() {
    TZRL_WarpBezierPoint* p = FSelected_WarpPoint;
    // Corners are members of the bezier screen and hold its border ring together, so they can't be
    // deleted. For a corner or no selection the call just clears the selection and reports true,
    // without a question.
    if (!p || (p->PointType != wptPointInLine && p->PointType != wptAdditionalPoint)) {
        SetSelected_WarpPoint(nullptr);
        return true;
    }
    // Asked before the rendering lock is taken: the output goes on drawing
    // while the question waits. Meanwhile the warp may have been read again
    // (a file from the show server, the editor's Cancel) or another point
    // selected: only the point still selected is deleted.
    if (KTRMessageBox(QStringLiteral("Really delete selected warp-point?"), QStringLiteral("Confirm delete"),
                      MB_YESNO | MB_ICONQUESTION, DefaultMessageBoxTimeOutMS) != IDYES)
        return false;
    if (!LockRendering())
        return false;
    // The point may have been freed while the question was open, so p is compared with the
    // selection before it is dereferenced again.
    if (FSelected_WarpPoint != p) {
        UnlockRendering();
        return false;
    }
    // The first additional point has no predecessor to relink, so the list head has to move on by
    // itself. A line point doesn't match the head, and for it the neighbour links below are
    // enough.
    if (p == FWarpBezierScreen->AdditionalPoints)
        FWarpBezierScreen->AdditionalPoints = p->NextPoint;
    if (p->PrevPoint)
        p->PrevPoint->NextPoint = p->NextPoint;
    if (p->NextPoint)
        p->NextPoint->PrevPoint = p->PrevPoint;
    if (FMouseOver_WarpPoint == p)
        FMouseOver_WarpPoint = nullptr;
    delete p;
    // The pointers kept for hover, drag and selection must let go of the deleted point before the
    // lock is released, or the next mouse message would follow them into freed memory.
    FEdited_WarpPoint = nullptr;
    FSelected_WarpPoint = nullptr;
    ForceRecalcAll(true);
    FIsDirty = true;
    UnlockRendering();
    return true;
}

// ---- Mouse editing ---------------------------------------------------------------------

bool TZRL_WarpConfiguration::ProccessMouseEditing(const TZRL_EditorMouseInput& Input, uint32_t Msg) {
    // The previous position is taken over before the filter below. Panning measures its step from
    // it, so each message contributes just its own movement.
    FEdited_MousePosOld = FEdited_MousePos;
    const QPoint pos = Input.Pos;
    // The release message itself still counts as button down. A drag therefore ends with a later
    // message that reports the button up, not with WM_LBUTTONUP.
    const bool lButton = Input.LButtonDown || Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP;
    const bool rButton = Input.RButtonDown || Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONUP;
    // While a point is being edited, a message that changes neither buttons, mode nor position is
    // dropped. A double-click has to pass, because it usually arrives with the pointer at rest.
    if (Msg != WM_LBUTTONDBLCLK && FEdited_WarpPoint && lButton == EditedOld_LButtonDown &&
        rButton == EditedOld_RButtonDown && Editor_InTexMode == EditedOld_Editor_InTexMode &&
        pos == FEdited_MousePos)
        return false;
    // From here on these members describe the current message in spite of their names.
    // ProccessMouseEditing_Locked reads both button states from them, so they must be stored
    // before the call.
    EditedOld_Msg = Msg;
    EditedOld_LButtonDown = lButton;
    EditedOld_RButtonDown = rButton;
    EditedOld_Editor_InTexMode = Editor_InTexMode;
    FEdited_MousePos = pos;

    if (!LockRendering())
        return false;
    // The locked part just notes a wish to delete. The question opens after UnlockRendering, since
    // a box waiting under the lock would hold up the drawing.
    bool deleteRequested = false;
    bool result = false;
    try {
        result = ProccessMouseEditing_Locked(Input, Msg, deleteRequested);
    } catch (const std::exception& e) {
        // The exception is logged and stopped here so that UnlockRendering below is still reached;
        // the result then stays false.
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.ProccessMouseEditing() error: ") +
                    QString::fromLocal8Bit(e.what()));
    }
    UnlockRendering();
    if (deleteRequested)
        result = DeleteSelectedWarpPoint();
    return result;
}

// The caller holds the rendering lock. One message runs through the numbered stages until one of
// them settles it, and true reports that the hover, the selection, the points or the view changed.
// The stages depend on their order: a grabbed handle must be dragged before the picking could take
// another one.
bool TZRL_WarpConfiguration::ProccessMouseEditing_Locked(const TZRL_EditorMouseInput& Input, uint32_t Msg,
                                                         bool& DeleteRequested) {
    TZRL_WarpBezierScreen& s = *FWarpBezierScreen;
    const QPoint pos = Input.Pos;
    const QPoint old = FEdited_MousePosOld;
    const bool lButton = EditedOld_LButtonDown;
    const bool rButton = EditedOld_RButtonDown;
    // The lower bound of 1 keeps the divisions of the panning defined.
    const float width = float(std::max(Input.ClientSize.width(), 1));
    const float height = float(std::max(Input.ClientSize.height(), 1));
    if (Input.ClientSize.isEmpty())
        return false;

    // The handles where the calculation places them for the present points;
    // computed again only after a change (a soft-edge warp's calculation
    // also marks its head's warp for a rebuild).
    if (FHandlesMeshTag != FMeshRebuildTag.load()) {
        CalculateWarpPoints();
        // The tag is read after the calculation, so that a change of the tag made during it isn't
        // taken for a new edit at the next message.
        FHandlesMeshTag = FMeshRebuildTag.load();
    }
    const float zoom = EffectiveEditorZoom();
    const float radius = ZRL_EditorView_PickRadius(zoom);
    // The mouse picks through the transforms the editor view is drawn with
    // (keystone, warp and editor zoom and pan), on the plane of the points.
    TD3DVector p{};
    if (!ZRL_EditorView_PixelToPlane(pos, Input.ClientSize, Warp_EditorMatrices(*this).WorldViewProj(), p))
        return false;
    // The panning divides by this value, so a stored zoom of zero counts as 1.
    const float viewZoom = FEditorView_Zoom != 0 ? FEditorView_Zoom : 1.0f;
    bool result = false;

    auto hits = [&](const TD3DVector& H) { return ZRL_EditorView_HitsHandle(p, H, radius); };
    // Hover and pick of one handle of P; true on a hit.
    auto hitTest = [&](TZRL_WarpBezierPoint* P, const TD3DVector& H, TZRL_WarpPointSelectionType T) {
        // The result is raised when the hover flag changes or the button grabs the handle. Moving
        // within a handle that is already marked reports nothing, which spares needless updates.
        if (hits(H)) {
            if (!P->MouseOver[T]) {
                P->MouseOver[T] = true;
                result = true;
            }
            FMouseOver_WarpPoint = P;
            FMouseOver_WarpPointType = T;
            if (lButton) {
                FSelected_WarpPoint = P;
                FEdited_WarpPoint = P;
                FEdited_WarpPointType = T;
                result = true;
            }
            // The drag subtracts this distance between pointer and handle, so the handle doesn't
            // jump under the pointer. Grabbed 0.02 to the right of its centre and pulled to 0.30,
            // it goes to 0.28.
            FMouseOffsetVector = Sub(p, H);
            return true;
        }
        if (P->MouseOver[T]) {
            P->MouseOver[T] = false;
            result = true;
        }
        // The hover pointer is cleared just when it names this very handle, so a miss here doesn't
        // wipe a hit on another handle.
        if (FMouseOver_WarpPoint == P && FMouseOver_WarpPointType == T)
            FMouseOver_WarpPoint = nullptr;
        if (!lButton && P == FEdited_WarpPoint && Msg == WM_LBUTTONDBLCLK) {
            FEdited_WarpPoint = nullptr;
            result = true;
        }
        return false;
    };
    auto texMode = [&](TZRL_WarpBezierPoint* P) {
        // Texture handles need a point with a texture corner assigned, and a soft-edge mask warp
        // has no texture editing. P may be null.
        return Editor_InTexMode && P && P->AssignedWarpTexPoint && FWarpType != wtSoftedgeMaskWarp;
    };

    // 1. End of a drag once the button is up and the mouse left the point.
    if (FEdited_WarpPoint && !lButton && Msg != WM_LBUTTONDBLCLK && !hits(FEdited_WarpPoint->DestPosition)) {
        FEdited_WarpPoint->MouseOver[wptPosition] = false;
        FEdited_WarpPoint->MouseOver[wptCVPrev] = false;
        FEdited_WarpPoint->MouseOver[wptCVNext] = false;
        FEdited_WarpPoint = nullptr;
        result = true;
    }

    // 2. Right button alone: centre the view on the pointer unless it moved
    // in both directions since the last message.
    if (rButton && !lButton) {
        if (pos.x() == old.x() || pos.y() == old.y()) {
            // The pan has no visible effect while the editor view is off, so it is switched on.
            // The field is set directly because the recalculation follows below anyway.
            if (!FPreview_EditorView)
                FPreview_EditorView = true;
            // The pointer's distance from the window centre, as a share of the window, is added to
            // the pan. At x 600 in a window 800 wide with zoom 2 this is 200 / 800 / 2 = 0.125,
            // then divided by the fill factor.
            FEditorView_PanX += (pos.x() - width / 2) / width / viewZoom / ZRL_EditorView_Fill;
            FEditorView_PanY += (pos.y() - height / 2) / height / viewZoom / ZRL_EditorView_Fill;
            ForceRecalcAll(false);
            result = true;
        }
        return result;
    }

    // 3. Double-click: delete the selected point when its handle was hit,
    // else insert a point (nothing in texture mode).
    if (Msg == WM_LBUTTONDBLCLK) {
        if (Editor_InTexMode)
            return result;
        if (TZRL_WarpBezierPoint* sel = FSelected_WarpPoint) {
            const bool onHandle =
                ZRL_EditorView_HitsAnyHandle(*sel, sel->PointType == wptAdditionalPoint, hits);
            if (onHandle) {
                DeleteRequested = true;
                return result;
            }
        }
        float factor = 0.5f;
        TZRL_WarpBezierPoint* border = nullptr;
        // Ctrl skips the border search, so the double-click adds an additional point. Shift widens
        // the reach so that the click goes to a border line from nearly anywhere; without either
        // key the border must lie within 0.1, a tenth of the unit screen.
        if (!Input.CtrlDown)
            border = FindNearestBorderWarpPoint(factor, p, Input.ShiftDown ? 100.0f : 0.1f);
        TZRL_WarpBezierPoint* n = border ? InsertLinePoint(border, factor, p) : AddAdditionalPoint(p);
        if (!n)
            return result;
        // The selection is set without SetSelected_WarpPoint: the lock is already held, and
        // texture mode was ruled out at the start of this stage.
        FSelected_WarpPoint = n;
        FEdited_WarpPoint = n;
        FEdited_WarpPointType = wptPosition;
        ForceRecalcAll(true);
        FIsDirty = true;
        return true;
    }

    // 4. Drag of the grabbed handle.
    if (lButton && FEdited_WarpPoint) {
        TZRL_WarpBezierPoint* e = FEdited_WarpPoint;
        // The flag was set when the handle was picked and stays set through the drag, as no hit
        // test runs in this stage. The handle therefore follows even a pointer that outruns it.
        if (!e->MouseOver[FEdited_WarpPointType])
            return result;
        const TD3DVector q = Sub(p, FMouseOffsetVector);
        const bool adjust = Editor_AdditionalPoint_AdjustPositionMode || Input.ShiftDown;
        if (e->PointType == wptAdditionalPoint) {
            ZRL_EditorView_DragAdditionalPoint(*e, TZRL_EditorHandle(FEdited_WarpPointType), q, adjust);
        } else if (!texMode(e)) {
            switch (FEdited_WarpPointType) {
            case wptPosition:
                e->DestPosition = q;
                if (FWarpType == wtSoftedgeMaskWarp && !IsCorner(e)) {
                    // A soft-edge warp's line point keeps its place along
                    // its line in step with its position.
                    const TZRL_WarpBezierPoint* line = FindNextBorderline(e);
                    float f = e->SourceFactor;
                    // The corner found lies at the far end of the point's line, so TopLine stands
                    // for a point on the left side, whose factor rises upwards: y 0.25 gives 0.75.
                    // A point on the top side arrives at RightLine and uses x in the same way.
                    if (line == &s.TopLine)
                        f = e->DestPosition.y + 0.5f;
                    else if (line == &s.BottomLine)
                        f = 0.5f - e->DestPosition.y;
                    else if (line == &s.RightLine)
                        f = e->DestPosition.x + 0.5f;
                    else if (line == &s.LeftLine)
                        f = 0.5f - e->DestPosition.x;
                    // A point may be dragged beyond the unit screen, but its factor may not leave
                    // the line: y 0.7 on the left side gives 1.2 and is held at 1.
                    e->SourceFactor = std::clamp(f, 0.0f, 1.0f);
                }
                break;
            case wptCVPrev:
                // The change is the gap between the handle's calculated place and the wanted one,
                // so it needs the handles brought up to date at the top of this method. A handle
                // at x 0.2 pulled to 0.3 changes this vector by -0.4; the next vector below is
                // subtracted and changes by +0.4.
                e->ControlVectorPrev =
                    Add(e->ControlVectorPrev, Scale(Sub(e->MouseControlVectorPrev, q), 4.0f));
                break;
            case wptCVNext:
                e->ControlVectorNext =
                    Sub(e->ControlVectorNext, Scale(Sub(e->MouseControlVectorNext, q), 4.0f));
                break;
            default:
                break;
            }
        } else {
            TZRL_WarpBezierTexPoint* t = e->AssignedWarpTexPoint;
            switch (FEdited_WarpPointType) {
            case wptDestPosition: {
                TD3DVector d = Sub(t->MouseControlVectorDest, q);
                // Just x is turned round: pulling the handle right raises the texture position's
                // x, while pulling it up lowers its y.
                d.x = -d.x;
                t->DestPosition = Add(t->DestPosition, d);
                break;
            }
            case wptCVPrev: {
                TD3DVector d = Scale(Sub(t->MouseControlVectorPrev, q), 4.0f);
                // The incoming vector changes sign at the two bottom corners, the outgoing one
                // below at the two right corners. Pulled right by 0.1, the incoming handle changes
                // its vector by -0.4 at a top corner and by +0.4 at a bottom one.
                if (t == &s.TexBottomRight || t == &s.TexBottomLeft) {
                    d.x = -d.x;
                    d.y = -d.y;
                }
                t->ControlVectorPrev = Add(t->ControlVectorPrev, d);
                break;
            }
            case wptCVNext: {
                TD3DVector d = Scale(Sub(t->MouseControlVectorNext, q), 4.0f);
                if (t == &s.TexTopRight || t == &s.TexBottomRight) {
                    d.x = -d.x;
                    d.y = -d.y;
                }
                t->ControlVectorNext = Sub(t->ControlVectorNext, d);
                break;
            }
            default:
                break;
            }
        }
        ForceRecalcAll(true);
        FIsDirty = true;
        return true;
    }

    // 5. Hover and pick, or pan by dragging over empty space.
    if (!lButton || Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP) {
        // The selected point's grabbed handle first.
        if (TZRL_WarpBezierPoint* sel = FSelected_WarpPoint) {
            // The type of the last grabbed handle outlives the drag. Where handles overlap, a new
            // press thus takes the selected point's last used handle before the others.
            const TZRL_WarpPointSelectionType t = FEdited_WarpPointType;
            if (sel->PointType == wptAdditionalPoint) {
                if (const TD3DVector* h = ZRL_EditorView_AdditionalHandle(sel, TZRL_EditorHandle(t)))
                    hitTest(sel, *h, t);
            } else if (texMode(sel) && t != wptPosition) {
                TZRL_WarpBezierTexPoint* tp = sel->AssignedWarpTexPoint;
                if (t == wptDestPosition)
                    hitTest(sel, tp->MouseControlVectorDest, t);
                else if (t == wptCVPrev)
                    hitTest(sel, tp->MouseControlVectorPrev, t);
                else if (t == wptCVNext)
                    hitTest(sel, tp->MouseControlVectorNext, t);
            } else if (t == wptPosition) {
                hitTest(sel, sel->DestPosition, t);
            } else if (t == wptCVPrev) {
                hitTest(sel, sel->MouseControlVectorPrev, t);
            } else if (t == wptCVNext) {
                hitTest(sel, sel->MouseControlVectorNext, t);
            }
        }
        // The border ring, or the texture corners in texture mode.
        if (!result) {
            if (texMode(FSelected_WarpPoint)) {
                TZRL_WarpBezierTexPoint* t = &s.TexTopLeft;
                do {
                    TZRL_WarpBezierPoint* P = t->AssignedWarpPoint;
                    if (P && !hitTest(P, t->MouseControlVectorDest, wptDestPosition) &&
                        !hitTest(P, t->MouseControlVectorPrev, wptCVPrev) &&
                        !hitTest(P, t->MouseControlVectorNext, wptCVNext))
                        hitTest(P, P->DestPosition, wptPosition);
                    t = t->NextPoint;
                } while (!result && t && t != &s.TexTopLeft);
            } else {
                TZRL_WarpBezierPoint* P = &s.TopLine;
                do {
                    // A hit ends the tests for this point, so where a control handle lies on its
                    // point, the position wins. The ring is left as soon as something changed.
                    if (!hitTest(P, P->DestPosition, wptPosition) &&
                        !hitTest(P, P->MouseControlVectorPrev, wptCVPrev))
                        hitTest(P, P->MouseControlVectorNext, wptCVNext);
                    P = P->NextPoint;
                } while (!result && P && P != &s.TopLine);
            }
        }
        // The additional points; the anchors of the selected one only.
        for (TZRL_WarpBezierPoint* a = s.AdditionalPoints; a && !result; a = a->NextPoint) {
            if (hitTest(a, a->MouseControlVectorSource, wptPosition) ||
                hitTest(a, a->MouseControlVectorDest, wptDestPosition) || a != FSelected_WarpPoint)
                continue;
            if (!hitTest(a, a->MouseControlVectorTopAncor, wptTopAncor) &&
                !hitTest(a, a->MouseControlVectorBottomAncor, wptBottomAncor) &&
                !hitTest(a, a->MouseControlVectorLeftAncor, wptLeftAncor))
                hitTest(a, a->MouseControlVectorRightAncor, wptRightAncor);
        }
    }
    if (!result && lButton && Msg != WM_LBUTTONDOWN && Msg != WM_LBUTTONUP) {
        if (!FPreview_EditorView)
            FPreview_EditorView = true;
        // This is reached by moving with the button held and no handle grabbed; the press and
        // release messages are kept out so that a plain click doesn't pan. The sign is opposite to
        // the right button's: 40 pixels to the right in a window 800 wide at zoom 1 take 0.05,
        // divided by the fill factor, off the pan.
        FEditorView_PanX -= (pos.x() - old.x()) / width / viewZoom / ZRL_EditorView_Fill;
        FEditorView_PanY -= (pos.y() - old.y()) / height / viewZoom / ZRL_EditorView_Fill;
        ForceRecalcAll(false);
        result = true;
    }
    return result;
}

} // namespace marlith
