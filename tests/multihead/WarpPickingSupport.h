#pragma once

// The warp the picking tests drag handles of: keystone X 10 degrees, editor
// zoom 2, panned, with one selected inner point whose two crosses lie
// apart; and one handle of each kind with a move on an axis it may take.

#include "multihead/ZRL_Multihead_EditorView.h"
#include "multihead/ZRL_Warp_Configuration.h"

#include <QPoint>
#include <functional>
#include <vector>

namespace marlith::test {

inline TZRL_WarpBezierPoint* SetUpPickingWarp(TZRL_WarpConfiguration& W) {
    W.ClearPoints();
    W.SetPreview_WarpView(true);
    W.SetWarpView_KeyStoneX(10);
    W.SetPreview_EditorView(true);
    W.SetEditorView_Zoom(2);
    W.SetEditorView_PanX(0.08f);
    W.SetEditorView_PanY(-0.05f);
    TZRL_WarpBezierPoint* inner = W.AddAdditionalPointAtCentre();
    inner->DestPosition = {0.6f, 0.45f, 0};
    W.SetSelected_WarpPoint(inner);
    W.CalculateWarpPoints();
    return inner;
}

struct TPickCase {
    const char* Name;
    std::function<const TD3DVector&(TZRL_WarpConfiguration&, TZRL_WarpBezierPoint&)> Handle;
    QPoint Move;
};

inline std::vector<TPickCase> PickCases() {
    using W = TZRL_WarpConfiguration;
    using P = TZRL_WarpBezierPoint;
    return {
        {"corner", [](W& w, P&) -> const TD3DVector& { return w.RightLine()->DestPosition; }, {-5, 0}},
        {"control vector", [](W& w, P&) -> const TD3DVector& { return w.TopLine()->MouseControlVectorNext; },
         {0, 5}},
        {"inner source", [](W&, P& a) -> const TD3DVector& { return a.MouseControlVectorSource; }, {5, 0}},
        {"inner destination", [](W&, P& a) -> const TD3DVector& { return a.MouseControlVectorDest; }, {-5, 0}},
        {"left anchor", [](W&, P& a) -> const TD3DVector& { return a.MouseControlVectorLeftAncor; }, {-5, 0}},
        {"top anchor", [](W&, P& a) -> const TD3DVector& { return a.MouseControlVectorTopAncor; }, {0, -5}},
        {"bottom anchor", [](W&, P& a) -> const TD3DVector& { return a.MouseControlVectorBottomAncor; }, {0, 5}},
    };
}

// Hover at From, press, drag by Move in five steps, release.
inline void DragHandle(TZRL_WarpConfiguration& W, QSize Client, QPoint From, QPoint Move) {
    TZRL_EditorMouseInput in;
    in.ClientSize = Client;
    in.Pos = From;
    W.ProccessMouseEditing(in, WM_MOUSEMOVE);
    in.LButtonDown = true;
    W.ProccessMouseEditing(in, WM_LBUTTONDOWN);
    for (int s = 1; s <= 5; ++s) {
        in.Pos = From + Move * s / 5;
        W.ProccessMouseEditing(in, WM_MOUSEMOVE);
    }
    in.LButtonDown = false;
    W.ProccessMouseEditing(in, WM_LBUTTONUP);
}

} // namespace marlith::test
