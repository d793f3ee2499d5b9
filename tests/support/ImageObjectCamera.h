#pragma once

// A camera for image objects in tests and benchmarks: the prepared grid of a
// drawer's image laid over a clip-space rectangle, with an identity view and
// an orthographic projection at depth 0.5, on both camera sets of head 0.

#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <algorithm>

namespace marlith::test {

// X0, Y0: the lower left corner in clip space; false when the image has no
// grid. The caller holds the drawer's access area while the loader may run.
inline bool FitImageGridToClipRect(TZRL_Object_Drawer& Drawer, float X0, float Y0, float Width, float Height) {
    const TZRL_D3D_Image* image = Drawer.ScreenImage();
    if (!image)
        return false;
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const auto& t : image->FObjectTriangleList)
        for (const auto& p : t.V) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    if (!(x0 < x1) || !(y0 < y1))
        return false;
    TZRL_ObjectDrawer_PerHeadDrawData& head = Drawer.GetPerHeadData(0);
    head.DrawObject = true;
    for (size_t set = 0; set < 2; ++set) {
        D3DMatrixIdentity(head.Actual_Camera_View_Matrix[set]);
        TD3DMatrix& p = head.Actual_Camera_Projection_Matrix[set];
        D3DMatrixIdentity(p);
        p.m[0][0] = Width / (x1 - x0);
        p.m[1][1] = Height / (y1 - y0);
        p.m[3][0] = X0 - x0 * p.m[0][0];
        p.m[3][1] = Y0 - y0 * p.m[1][1];
        p.m[2][2] = 0.0f;
        p.m[3][2] = 0.5f;
    }
    Drawer.DrawObject = true;
    return true;
}

} // namespace marlith::test
