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

bool ZRL_EditorView_HitsHandle(const TD3DVector& Mouse, const TD3DVector& Handle, float Radius) {
    const double dx = double(Mouse.x) - Handle.x;
    const double dy = double(Mouse.y) - Handle.y;
    return dx * dx + dy * dy <= double(Radius) * Radius;
}

} // namespace marlith
