#pragma once

// The editor view shared by the warp and soft-edge mask editors: how near
// a handle the mouse must be to grab it, and the mouse messages the editors
// understand. The mouse is mapped to editor coordinates through the
// transforms the view is drawn with (ZRL_Warp_Rendering.h): at zoom 1 the
// unit square (-0.5, -0.5) to (0.5, 0.5) spans nine tenths of the window,
// y up. The view's pan is in editor units.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QPoint>
#include <QSize>
#include <cstdint>

namespace marlith {

// Mouse messages handed to the editors' mouse editing.
enum : uint32_t {
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
};

// What the editor window knows of the mouse when a message arrives: the
// cursor in client coordinates, the client size and the button and key
// states at that moment.
struct TZRL_EditorMouseInput {
    QPoint Pos;
    QSize ClientSize;
    bool LButtonDown = false;
    bool RButtonDown = false;
    bool ShiftDown = false;
    bool CtrlDown = false;
};

// Component-wise vector arithmetic of the editing units.
namespace editorview_vectors {
inline TD3DVector Sub(const TD3DVector& A, const TD3DVector& B) {
    return {A.x - B.x, A.y - B.y, A.z - B.z};
}
inline TD3DVector Add(const TD3DVector& A, const TD3DVector& B) {
    return {A.x + B.x, A.y + B.y, A.z + B.z};
}
inline TD3DVector Scale(const TD3DVector& A, float F) {
    return {A.x * F, A.y * F, A.z * F};
}
} // namespace editorview_vectors

// The part of the window the unit square spans at zoom 1.
inline constexpr float ZRL_EditorView_Fill = 0.9f;

// A zoom too near 0 would make every handle hit: kept at least 0.001 in size.
float ZRL_EditorView_SafeZoom(float Zoom);
// The grab radius around a handle in editor units: 0.01 at zoom 1, smaller
// when zoomed in, never below 0.0005.
float ZRL_EditorView_PickRadius(float Zoom);
// The mouse at editor position Mouse is over the handle at Handle (the
// view looks along z, so only x and y count).
bool ZRL_EditorView_HitsHandle(const TD3DVector& Mouse, const TD3DVector& Handle, float Radius);

// The handles of a warp or mask point, in the order of both editors'
// selection types (the editing units check that the orders agree).
enum TZRL_EditorHandle : uint8_t {
    ehPosition,
    ehCVPrev,
    ehCVNext,
    ehDestPosition,
    ehLeftAncor,
    ehRightAncor,
    ehTopAncor,
    ehBottomAncor
};

// The movement of a handle at H to the target Q in grid coordinates (u to
// the right, v downward).
TD3DVector ZRL_EditorView_GridMove(const TD3DVector& H, const TD3DVector& Q);

// Where the handle Handle of an inner (additional) point P is drawn; none
// for the handles such a point does not have. TPoint is a warp or mask
// bezier point.
template <class TPoint>
const TD3DVector* ZRL_EditorView_AdditionalHandle(const TPoint* P, TZRL_EditorHandle Handle) {
    switch (Handle) {
    case ehPosition:
        return &P->MouseControlVectorSource;
    case ehDestPosition:
        return &P->MouseControlVectorDest;
    case ehTopAncor:
        return &P->MouseControlVectorTopAncor;
    case ehBottomAncor:
        return &P->MouseControlVectorBottomAncor;
    case ehLeftAncor:
        return &P->MouseControlVectorLeftAncor;
    case ehRightAncor:
        return &P->MouseControlVectorRightAncor;
    default:
        return nullptr;
    }
}

// Whether Hits(handle) holds for one of P's handles: the six of an inner
// point (Additional), else its position and its two control vectors.
template <class TPoint, class THits>
bool ZRL_EditorView_HitsAnyHandle(const TPoint& P, bool Additional, THits Hits) {
    return Additional
               ? Hits(P.MouseControlVectorSource) || Hits(P.MouseControlVectorDest) ||
                     Hits(P.MouseControlVectorTopAncor) || Hits(P.MouseControlVectorBottomAncor) ||
                     Hits(P.MouseControlVectorLeftAncor) || Hits(P.MouseControlVectorRightAncor)
               : Hits(P.DestPosition) || Hits(P.MouseControlVectorPrev) || Hits(P.MouseControlVectorNext);
}

// Drags the grabbed handle of an inner point E to the target Q: the source
// position stays in the plane; with Adjust, moving either position moves
// the other one and the four anchors along.
template <class TPoint>
void ZRL_EditorView_DragAdditionalPoint(TPoint& E, TZRL_EditorHandle Handle, const TD3DVector& Q,
                                        bool Adjust) {
    auto add = [](const TD3DVector& A, const TD3DVector& B) -> TD3DVector {
        return {A.x + B.x, A.y + B.y, A.z + B.z};
    };
    auto moveAll = [&](const TD3DVector& d, TD3DVector& Other) {
        Other = add(Other, d);
        E.LeftAncor += d.x;
        E.RightAncor += d.x;
        E.TopAncor += d.y;
        E.BottomAncor += d.y;
    };
    switch (Handle) {
    case ehPosition: {
        const TD3DVector d = ZRL_EditorView_GridMove(E.MouseControlVectorSource, Q);
        E.SourcePosition = add(E.SourcePosition, d);
        E.SourcePosition.z = 0;
        if (Adjust)
            moveAll(d, E.DestPosition);
        break;
    }
    case ehDestPosition: {
        const TD3DVector d = ZRL_EditorView_GridMove(E.MouseControlVectorDest, Q);
        E.DestPosition = add(E.DestPosition, d);
        if (Adjust)
            moveAll(d, E.SourcePosition);
        break;
    }
    case ehLeftAncor:
        E.LeftAncor += ZRL_EditorView_GridMove(E.MouseControlVectorLeftAncor, Q).x;
        break;
    case ehRightAncor:
        E.RightAncor += ZRL_EditorView_GridMove(E.MouseControlVectorRightAncor, Q).x;
        break;
    case ehTopAncor:
        E.TopAncor += ZRL_EditorView_GridMove(E.MouseControlVectorTopAncor, Q).y;
        break;
    case ehBottomAncor:
        E.BottomAncor += ZRL_EditorView_GridMove(E.MouseControlVectorBottomAncor, Q).y;
        break;
    default:
        break;
    }
}

} // namespace marlith
