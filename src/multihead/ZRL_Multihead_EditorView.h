#pragma once

// The editor view shared by the warp and soft-edge mask editors: how a
// mouse position in the editor window maps to editor coordinates, how near
// a handle the mouse must be to grab it, and the mouse messages the editors
// understand.
//
// The editor scene is the plane z = 0 seen straight on: at zoom 1 the unit
// square (-0.5, -0.5) to (0.5, 0.5) spans nine tenths of the window, y up.
// The view's pan is in editor units; panning by dragging therefore moves the
// picture exactly with the mouse.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QPoint>
#include <QPointF>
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

// The part of the window the unit square spans at zoom 1.
inline constexpr float ZRL_EditorView_Fill = 0.9f;

// A zoom too near 0 would make every handle hit: kept at least 0.001 in size.
float ZRL_EditorView_SafeZoom(float Zoom);
// The grab radius around a handle in editor units: 0.01 at zoom 1, smaller
// when zoomed in, never below 0.0005.
float ZRL_EditorView_PickRadius(float Zoom);
// The editor position under the client pixel Pos.
TD3DVector ZRL_EditorView_MouseToEditor(QPoint Pos, QSize ClientSize, float Zoom, float PanX, float PanY);
// The client pixel of an editor position (the inverse of the above).
QPointF ZRL_EditorView_EditorToPixel(const TD3DVector& P, QSizeF ClientSize, float Zoom, float PanX,
                                     float PanY);
// The mouse at editor position Mouse is over the handle at Handle (the
// view looks along z, so only x and y count).
bool ZRL_EditorView_HitsHandle(const TD3DVector& Mouse, const TD3DVector& Handle, float Radius);

} // namespace marlith
