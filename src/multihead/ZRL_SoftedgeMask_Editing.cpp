// The interactive side of a soft-edge mask: the mouse editing of the editor
// window, inserting and deleting curve points and the editor view.

#include "core/MessageBox.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

using namespace editorview_vectors;

// The editor position of a normalised position.
TD3DVector EditorOf(float U, float V) {
    // V grows downward and the editor's y grows upward, so v changes sign: u = 0.25, v = 0.25
    // becomes x = -0.25, y = 0.25.
    return {U - 0.5f, 0.5f - V, 0};
}

// The editor view's handle order is this point's selection order.
static_assert(int(mptPosition) == int(ehPosition));
// The dragging and hovering below cast a selection type straight to TZRL_EditorHandle. If one of
// the two enums were reordered, a cast would name a different handle; these checks stop the build
// instead.
static_assert(int(mptCVPrev) == int(ehCVPrev));
static_assert(int(mptCVNext) == int(ehCVNext));
static_assert(int(mptDestPosition) == int(ehDestPosition));
static_assert(int(mptLeftAncor) == int(ehLeftAncor));
static_assert(int(mptRightAncor) == int(ehRightAncor));
static_assert(int(mptTopAncor) == int(ehTopAncor));
static_assert(int(mptBottomAncor) == int(ehBottomAncor));

} // namespace

// Shared by the zoom and pan setters. Setting the value already held costs nothing, while a change
// drops the render data. FIsDirty stays as it is, so moving the view does not mark the mask as
// edited.
void TZRL_SoftedgeMaskConfiguration::SetView(float& Field, float Value) {
    if (Value != Field) { // a NaN always differs
        Field = Value;
        ForceRecalcAll(false);
    }
}

void TZRL_SoftedgeMaskConfiguration::SetPreview_EditorView(bool Value) {
    if (Value != FPreview_EditorView) {
        FPreview_EditorView = Value;
        ForceRecalcAll(false);
    }
}

// With the preview view off the stored zoom is kept but not applied, and 1 is used instead.
float TZRL_SoftedgeMaskConfiguration::EffectiveEditorZoom() const {
    return ZRL_EditorView_SafeZoom(FPreview_EditorView ? FEditorView_Zoom : 1.0f);
}

// Drops the two pointers and leaves the mouse-over flags alone, so a handle under the pointer
// stays highlighted until the next hit test.
void TZRL_SoftedgeMaskConfiguration::UnselectAll() {
    SetSelected_SoftedgeMaskPoint(nullptr);
    FEdited_SoftedgeMaskPoint = nullptr;
}

// Picking and drawing both read these handles, so this must run after a point or anchor has
// changed and before either of them.
void TZRL_SoftedgeMaskConfiguration::PlaceAdditionalPointHandles() {
    for (TZRL_SoftedgeMaskBezierPoint* a = FSoftedgeMaskBezierScreen->AdditionalPoints; a; a = a->NextPoint) {
        a->MouseControlVectorSource = EditorOf(a->SourcePosition.x, a->SourcePosition.y);
        a->MouseControlVectorDest = EditorOf(a->DestPosition.x, a->DestPosition.y);
        // An anchor is one number, so the source point supplies the other coordinate: top and
        // bottom anchors stand above and below it at its x, left and right anchors beside it at
        // its y.
        a->MouseControlVectorTopAncor = EditorOf(a->SourcePosition.x, a->TopAncor);
        a->MouseControlVectorBottomAncor = EditorOf(a->SourcePosition.x, a->BottomAncor);
        a->MouseControlVectorLeftAncor = EditorOf(a->LeftAncor, a->SourcePosition.y);
        a->MouseControlVectorRightAncor = EditorOf(a->RightAncor, a->SourcePosition.y);
    }
}

// Takes no lock, marks nothing dirty and requests no recalculation; the caller does all three.
// After must be a point of the current curve.
TZRL_SoftedgeMaskBezierPoint*
TZRL_SoftedgeMaskConfiguration::InsertCurvePoint(TZRL_SoftedgeMaskBezierPoint* After, float Factor,
                                                 const TD3DVector& Position) {
    TZRL_SoftedgeMaskBezierPoint* n = FSoftedgeMaskBezierScreen->InsertPointAfter(After);
    n->SourceFactor = Factor;
    n->DestPosition = Position;
    // Both sides take the outgoing tangent of After, so the curve runs through the new point in
    // one direction, without a kink.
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

// Samples the whole curve from the start point and keeps the nearest sample; on a tie the earlier
// one wins. NewSourceFactor may have been changed even when nil is returned, and it is 0.5 when no
// sample came close enough to count.
TZRL_SoftedgeMaskBezierPoint* TZRL_SoftedgeMaskConfiguration::FindNearestBorderSoftedgeMaskPoint(
    float& NewSourceFactor, const TD3DVector& Position, float MaxDistance) {
    NewSourceFactor = 0.5f;
    // This start value is a limit of its own: a sample 10 or more away is not taken, however large
    // MaxDistance is.
    float best = 10.0f;
    TZRL_SoftedgeMaskBezierPoint* found = nullptr;
    TZRL_SoftedgeMaskBezierPoint* start = &FSoftedgeMaskBezierScreen->StartPoint;
    const float step = 1.0f / 100.0f; // accumulated in single precision: 101 samples
    for (float factor = 0; factor <= 1.0f; factor += step) {
        const TD3DVector d = Sub(Position, BezierLinePositionAt(factor, start));
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (best > distance) {
            NewSourceFactor = factor;
            best = distance;
            found = start;
        }
    }
    if (!found || best > MaxDistance)
        return nullptr;
    // Moves from the start to the last in-line point whose factor lies below the sample. With
    // in-line points at 0.3 and 0.6 and a sample at 0.45 it passes 0.3 and stops there, so the new
    // point goes between them. It relies on ascending factors.
    while (found->NextPoint && found->NextPoint->PointType == mptPointInLine &&
           NewSourceFactor > found->NextPoint->SourceFactor)
        found = found->NextPoint;
    return found;
}

bool TZRL_SoftedgeMaskConfiguration::DeleteSelectedSoftedgeMaskPoint() {
    TZRL_SoftedgeMaskBezierPoint* p = FSelected_SoftedgeMaskPoint;
    // The ends are members of the curve object, not heap points, so they must never reach the
    // delete below.
    if (!p || (p->PointType != mptPointInLine && p->PointType != mptAdditionalPoint)) {
        FSelected_SoftedgeMaskPoint = nullptr;
        return true;
    }
    // Asked before the rendering lock is taken: the output goes on drawing
    // while the question waits. Meanwhile the mask may have been read again
    // or another point selected: only the point still selected is deleted.
    if (KTRMessageBox(QStringLiteral("Really delete selected SoftedgeMask-point?"),
                      QStringLiteral("Confirm delete"), MB_YESNO | MB_ICONQUESTION,
                      DefaultMessageBoxTimeOutMS) != IDYES)
        return false;
    if (!EnterRendering())
        return false;
    // p is just compared here, not read: while the question was open the point may have been
    // freed, and reading it would touch dead memory.
    if (FSelected_SoftedgeMaskPoint != p) {
        LeaveRendering();
        return false;
    }
    // The point belongs to one of the four curves (the channel may have been
    // switched while it stayed selected).
    for (TZRL_SoftedgeMaskBezierScreen* c : {&FSoftedgeMaskBezierScreen_A, &FSoftedgeMaskBezierScreen_R,
                                             &FSoftedgeMaskBezierScreen_G, &FSoftedgeMaskBezierScreen_B})
        if (c->AdditionalPoints == p)
            c->AdditionalPoints = p->NextPoint;
    // In-line points sit in a ring and additional points in a list that ends in nil, so a
    // neighbour may be missing; the same unlinking serves both.
    if (p->PrevPoint)
        p->PrevPoint->NextPoint = p->NextPoint;
    if (p->NextPoint)
        p->NextPoint->PrevPoint = p->PrevPoint;
    // The mask holds raw pointers to its points. Each one that may still name p has to be cleared,
    // or the next mouse message would follow it into freed memory.
    if (FMouseOver_SoftedgeMaskPoint == p)
        FMouseOver_SoftedgeMaskPoint = nullptr;
    delete p;
    FEdited_SoftedgeMaskPoint = nullptr;
    FSelected_SoftedgeMaskPoint = nullptr;
    ForceRecalcAll(true);
    FIsDirty = true;
    LeaveRendering();
    return true;
}

// Notes the position and buttons, drops repeated messages, then runs the real work under the
// rendering lock.
bool TZRL_SoftedgeMaskConfiguration::ProccessMouseEditing(const TZRL_EditorMouseInput& Input, uint32_t Msg) {
    FEdited_MousePosOld = FEdited_MousePos;
    const QPoint pos = Input.Pos;
    // The release message still counts as button down, so a drag gets its last step at the release
    // position; the drag ends with a later message that has no button.
    const bool lButton = Input.LButtonDown || Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP;
    const bool rButton = Input.RButtonDown || Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONUP;
    // While a point is being edited, a message with the same buttons and position changes nothing.
    // A double-click is let through because it usually arrives exactly where the last click was.
    if (Msg != WM_LBUTTONDBLCLK && FEdited_SoftedgeMaskPoint && lButton == EditedOld_LButtonDown &&
        rButton == EditedOld_RButtonDown && pos == FEdited_MousePos)
        return false;
    EditedOld_Msg = Msg;
    EditedOld_LButtonDown = lButton;
    EditedOld_RButtonDown = rButton;
    FEdited_MousePos = pos;

    if (!EnterRendering())
        return false;
    bool deleteRequested = false;
    bool result = false;
    // An exception is caught here so that LeaveRendering is still reached; otherwise the output
    // would stay locked out. The result is then false.
    try {
        result = ProccessMouseEditing_Locked(Input, Msg, deleteRequested);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_SoftedgeMaskConfiguration.ProccessMouseEditing() error: ") +
                    QString::fromLocal8Bit(e.what()));
    }
    LeaveRendering();
    // The deletion asks its question and takes the rendering lock itself, hence its place after
    // LeaveRendering. Its answer replaces the result.
    if (deleteRequested)
        result = DeleteSelectedSoftedgeMaskPoint();
    return result;
}

// Runs with the rendering lock held. The steps are tried in order and most return at once, so an
// earlier step hides the later ones. The EditedOld_ button fields already hold the state of this
// message, since the caller stored it first.
bool TZRL_SoftedgeMaskConfiguration::ProccessMouseEditing_Locked(const TZRL_EditorMouseInput& Input,
                                                                 uint32_t Msg, bool& DeleteRequested) {
    TZRL_SoftedgeMaskBezierScreen& curve = *FSoftedgeMaskBezierScreen;
    const QPoint pos = Input.Pos;
    const QPoint old = FEdited_MousePosOld;
    const bool lButton = EditedOld_LButtonDown;
    const bool rButton = EditedOld_RButtonDown;
    // The panning divides by width and height, so an empty window must not get past this.
    if (Input.ClientSize.isEmpty())
        return false;
    const float width = float(Input.ClientSize.width());
    const float height = float(Input.ClientSize.height());

    // The handles where the calculation places them for the present curve.
    CalculateSoftedgeMaskPoints();
    PlaceAdditionalPointHandles();
    const float zoom = EffectiveEditorZoom();
    const float radius = ZRL_EditorView_PickRadius(zoom);
    // The mouse picks through the transforms the editor view is drawn with
    // (keystone, warp and editor zoom and pan), on the plane of the points.
    TD3DVector p{};
    if (!ZRL_EditorView_PixelToPlane(pos, Input.ClientSize, SoftedgeMask_EditorMatrices(*this).WorldViewProj(), p))
        return false;
    // Panning uses the stored zoom, not the effective one, because it switches the preview view on
    // and the stored zoom then applies. Zero is replaced to keep the division valid.
    const float viewZoom = FEditorView_Zoom != 0 ? FEditorView_Zoom : 1.0f;
    bool result = false;

    auto hits = [&](const TD3DVector& H) { return ZRL_EditorView_HitsHandle(p, H, radius); };
    // Tests one handle and keeps its highlight in step. The return value says whether the handle
    // was hit; result becomes true when something visible changed or a handle was grabbed, so
    // resting on a highlighted handle asks for no redraw.
    auto hitTest = [&](TZRL_SoftedgeMaskBezierPoint* P, const TD3DVector& H,
                       TZRL_SoftedgeMaskPointSelectionType T) {
        if (hits(H)) {
            if (!P->MouseOver[T]) {
                P->MouseOver[T] = true;
                result = true;
            }
            FMouseOver_SoftedgeMaskPoint = P;
            FMouseOver_SoftedgeMaskPointType = T;
            if (lButton) {
                FSelected_SoftedgeMaskPoint = P;
                FEdited_SoftedgeMaskPoint = P;
                FEdited_SoftedgeMaskPointType = T;
                result = true;
            }
            // Keeps the gap between pointer and handle so that the handle does not jump when
            // grabbed. A handle at x 0.20 taken at 0.21 gives 0.01; with the pointer at 0.31 the
            // drag puts it at 0.30.
            FMouseOffsetVector = Sub(p, H);
            return true;
        }
        if (P->MouseOver[T]) {
            P->MouseOver[T] = false;
            result = true;
        }
        if (FMouseOver_SoftedgeMaskPoint == P && FMouseOver_SoftedgeMaskPointType == T)
            FMouseOver_SoftedgeMaskPoint = nullptr;
        if (!lButton && P == FEdited_SoftedgeMaskPoint && Msg == WM_LBUTTONDBLCLK) {
            FEdited_SoftedgeMaskPoint = nullptr;
            result = true;
        }
        return false;
    };

    // 1. End of a drag once the button is up and the mouse left the point.
    if (FEdited_SoftedgeMaskPoint && !lButton && Msg != WM_LBUTTONDBLCLK &&
        !hits(FEdited_SoftedgeMaskPoint->DestPosition)) {
        FEdited_SoftedgeMaskPoint->MouseOver[mptPosition] = false;
        FEdited_SoftedgeMaskPoint->MouseOver[mptCVPrev] = false;
        FEdited_SoftedgeMaskPoint->MouseOver[mptCVNext] = false;
        FEdited_SoftedgeMaskPoint = nullptr;
        result = true;
    }

    // 2. Right button alone: centre the view on the pointer unless it moved
    // in both directions since the last message.
    if (rButton && !lButton) {
        if (pos.x() == old.x() || pos.y() == old.y()) {
            FPreview_EditorView = true;
            // The pointer's distance from the middle, as a share of the window, is added to the
            // pan. In a window 800 wide, x = 600 gives 200 / 800 = 0.25, which zoom 2 halves to
            // 0.125 before the fill factor.
            FEditorView_PanX += (pos.x() - width / 2) / width / viewZoom / ZRL_EditorView_Fill;
            FEditorView_PanY += (pos.y() - height / 2) / height / viewZoom / ZRL_EditorView_Fill;
            ForceRecalcAll(false);
            result = true;
        }
        return result;
    }

    // 3. Double-click: delete the selected point when its handle was hit,
    // else insert a curve point (additional points come only from files).
    if (Msg == WM_LBUTTONDBLCLK) {
        if (TZRL_SoftedgeMaskBezierPoint* sel = FSelected_SoftedgeMaskPoint) {
            const bool onHandle =
                ZRL_EditorView_HitsAnyHandle(*sel, sel->PointType == mptAdditionalPoint, hits);
            if (onHandle) {
                // Just a request: the caller carries it out once the lock is released, as the
                // question must not hold up the output.
                DeleteRequested = true;
                return result;
            }
        }
        float factor = 0.5f;
        // When nothing is found the point goes right after the start, so a double-click that
        // misses the selected handles still inserts one.
        TZRL_SoftedgeMaskBezierPoint* after = FindNearestBorderSoftedgeMaskPoint(factor, p, 100.0f);
        if (!after)
            after = &curve.StartPoint;
        TZRL_SoftedgeMaskBezierPoint* n = InsertCurvePoint(after, factor, p);
        FSelected_SoftedgeMaskPoint = n;
        FEdited_SoftedgeMaskPoint = n;
        FEdited_SoftedgeMaskPointType = mptPosition;
        ForceRecalcAll(true);
        FIsDirty = true;
        return true;
    }

    // 4. Drag of the grabbed handle.
    if (lButton && FEdited_SoftedgeMaskPoint) {
        TZRL_SoftedgeMaskBezierPoint* e = FEdited_SoftedgeMaskPoint;
        // The flag is set by the hit test that grabbed the handle; without it the stored offset
        // does not belong to this handle and nothing is moved.
        if (!e->MouseOver[FEdited_SoftedgeMaskPointType])
            return result;
        const TD3DVector q = Sub(p, FMouseOffsetVector);
        const bool adjust = Editor_AdditionalPoint_AdjustPositionMode || Input.ShiftDown;
        if (e->PointType == mptAdditionalPoint) {
            ZRL_EditorView_DragAdditionalPoint(*e, TZRL_EditorHandle(FEdited_SoftedgeMaskPointType), q,
                                               adjust);
        } else {
            switch (FEdited_SoftedgeMaskPointType) {
            case mptPosition:
                e->DestPosition = q;
                // The ends move only up and down.
                if (e->PointType == mptStart)
                    e->DestPosition = {-0.5f, q.y, 0};
                else if (e->PointType == mptEnd)
                    e->DestPosition = {0.5f, q.y, 0};
                // The factor follows the x position: x = -0.25 gives 0.25, and a point dragged
                // past an edge stays at 0 or 1. A point dragged across a neighbour is put in order
                // again by the next CalculateSoftedgeMaskPoints.
                e->SourceFactor = std::clamp(e->DestPosition.x + 0.5f, 0.0f, 1.0f);
                break;
            case mptCVPrev:
                // Handle movement counts fourfold, and the two sides have opposite signs. Moving a
                // handle right by 0.1 lowers the x of ControlVectorPrev by 0.4, while the same
                // move raises the x of ControlVectorNext by 0.4.
                e->ControlVectorPrev =
                    Add(e->ControlVectorPrev, Scale(Sub(e->MouseControlVectorPrev, q), 4.0f));
                break;
            case mptCVNext:
                e->ControlVectorNext =
                    Sub(e->ControlVectorNext, Scale(Sub(e->MouseControlVectorNext, q), 4.0f));
                break;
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
        // The handle last selected is tested first, so it wins where handles overlap.
        if (TZRL_SoftedgeMaskBezierPoint* sel = FSelected_SoftedgeMaskPoint) {
            const TZRL_SoftedgeMaskPointSelectionType t = FEdited_SoftedgeMaskPointType;
            if (sel->PointType == mptAdditionalPoint) {
                if (const TD3DVector* h = ZRL_EditorView_AdditionalHandle(sel, TZRL_EditorHandle(t)))
                    hitTest(sel, *h, t);
            } else if (t == mptPosition) {
                hitTest(sel, sel->DestPosition, t);
            } else if (t == mptCVPrev) {
                hitTest(sel, sel->MouseControlVectorPrev, t);
            } else if (t == mptCVNext) {
                hitTest(sel, sel->MouseControlVectorNext, t);
            }
        }
        if (!result) {
            TZRL_SoftedgeMaskBezierPoint* P = &curve.StartPoint;
            do {
                // The tests stop at the first hit, so a point's own position wins over control
                // handles lying on top of it.
                if (!hitTest(P, P->DestPosition, mptPosition) &&
                    !hitTest(P, P->MouseControlVectorPrev, mptCVPrev))
                    hitTest(P, P->MouseControlVectorNext, mptCVNext);
                P = P->NextPoint;
            } while (!result && P && P != &curve.StartPoint);
        }
        for (TZRL_SoftedgeMaskBezierPoint* a = curve.AdditionalPoints; a && !result; a = a->NextPoint) {
            // Anchors are tested for the selected point alone, the same points whose anchors the
            // editor view draws.
            if (hitTest(a, a->MouseControlVectorSource, mptPosition) ||
                hitTest(a, a->MouseControlVectorDest, mptDestPosition) || a != FSelected_SoftedgeMaskPoint)
                continue;
            if (!hitTest(a, a->MouseControlVectorTopAncor, mptTopAncor) &&
                !hitTest(a, a->MouseControlVectorBottomAncor, mptBottomAncor) &&
                !hitTest(a, a->MouseControlVectorLeftAncor, mptLeftAncor))
                hitTest(a, a->MouseControlVectorRightAncor, mptRightAncor);
        }
    }
    // Press and release are excluded because they begin or end the gesture. The content follows
    // the pointer, hence the minus: 80 pixels to the right in a window 800 wide at zoom 1 lowers
    // the pan by 0.1 before the fill factor.
    if (!result && lButton && Msg != WM_LBUTTONDOWN && Msg != WM_LBUTTONUP) {
        FPreview_EditorView = true;
        FEditorView_PanX -= (pos.x() - old.x()) / width / viewZoom / ZRL_EditorView_Fill;
        FEditorView_PanY -= (pos.y() - old.y()) / height / viewZoom / ZRL_EditorView_Fill;
        ForceRecalcAll(false);
        result = true;
    }
    return result;
}

} // namespace marlith
