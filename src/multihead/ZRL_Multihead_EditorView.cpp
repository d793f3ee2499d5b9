#include "multihead/ZRL_Multihead_EditorView.h"

#include <cmath>

namespace marlith {

TD3DVector ZRL_EditorView_GridMove(const TD3DVector& H, const TD3DVector& Q) {
    return {-(H.x - Q.x), H.y - Q.y, 0};
}

float ZRL_EditorView_SafeZoom(float Zoom) {
    if (Zoom > -0.001f && Zoom < 0)
        return -0.001f;
    if (Zoom >= 0 && Zoom < 0.001f)
        return 0.001f;
    return std::isnan(Zoom) ? 1.0f : Zoom;
}

float ZRL_EditorView_PickRadius(float Zoom) {
    float r = 0.01f / ZRL_EditorView_SafeZoom(Zoom);
    if (r >= 0 && r < 0.0005f)
        r = 0.0005f;
    else if (r < 0 && r > -0.0005f)
        r = -0.0005f;
    return std::fabs(r);
}

TD3DVector ZRL_EditorView_MouseToEditor(QPoint Pos, QSize ClientSize, float Zoom, float PanX, float PanY) {
    const double w = ClientSize.width() > 0 ? ClientSize.width() : 1;
    const double h = ClientSize.height() > 0 ? ClientSize.height() : 1;
    const double scale = double(ZRL_EditorView_Fill) * ZRL_EditorView_SafeZoom(Zoom);
    return {float((Pos.x() / w - 0.5) / scale + PanX), float((0.5 - Pos.y() / h) / scale - PanY), 0};
}

QPointF ZRL_EditorView_EditorToPixel(const TD3DVector& P, QSizeF ClientSize, float Zoom, float PanX,
                                     float PanY) {
    const double scale = double(ZRL_EditorView_Fill) * ZRL_EditorView_SafeZoom(Zoom);
    return {((double(P.x) - PanX) * scale + 0.5) * ClientSize.width(),
            (0.5 - (double(P.y) + PanY) * scale) * ClientSize.height()};
}

bool ZRL_EditorView_HitsHandle(const TD3DVector& Mouse, const TD3DVector& Handle, float Radius) {
    const double dx = double(Mouse.x) - Handle.x;
    const double dy = double(Mouse.y) - Handle.y;
    return dx * dx + dy * dy <= double(Radius) * Radius;
}

} // namespace marlith
