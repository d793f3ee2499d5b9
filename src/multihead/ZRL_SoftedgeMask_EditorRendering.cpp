// The editor view of a soft-edge mask, drawn by the renderer into the mask
// editor's preview window: the unit screen's outline, the current curve as
// a line strip of 1001 points, the control-vector lines and the handles.

#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

namespace marlith {

// Drawing and mouse picking both take their matrices from here, so a handle is hit where it is
// seen. A change made for one of them alone would pull the two apart.
TZRL_EditorViewMatrices SoftedgeMask_EditorMatrices(const TZRL_SoftedgeMaskConfiguration& Mask) {
    return ZRL_EditorOnlyMatrices(Mask.Preview_EditorView(), Mask.EditorView_Zoom(), Mask.EditorView_PanX(),
                                  Mask.EditorView_PanY(), 0.1f);
}

// Each factor is computed from the index rather than summed up, so no rounding error builds up and
// the strip ends exactly on the curve's ends: index 0 gives 0, 250 gives 0.25 and 1000 gives 1.
std::vector<TD3DVector> ZRL_SoftedgeMask_CurveStrip(const TZRL_SoftedgeMaskConfiguration& Mask) {
    std::vector<TD3DVector> strip(1001);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = Mask.CalcSoftedgeMaskVertexFor(float(double(i) / 1000.0));
    return strip;
}

// Draws back to front: outline, curve, lines, handles. It returns E_FAIL for an empty viewport,
// otherwise the result of the last handle drawn; failed line strips do not show in it.
HRESULT ZRL_SoftedgeMask_RenderEditor(TZRL_SoftedgeMaskConfiguration& Mask, TZRL_EditorHandlePictures& Pictures,
                                      TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device) {
    const gl::TViewport viewPort = Device.GetViewport();
    if (viewPort.Width == 0 || viewPort.Height == 0)
        return E_FAIL;
    // This may reorder the in-line points and moves the handles, so it comes before anything below
    // walks the curve or reads a handle position.
    Mask.CalculateSoftedgeMaskPoints();
    Mask.PlaceAdditionalPointHandles();
    // The pictures are prepared for the renderer's own device, and just when that is the device
    // being drawn on.
    if (const auto device = Renderer.RenderDevice(); device.get() == &Device)
        Pictures.Prepare(device);
    const TZRL_EditorViewMatrices mx = SoftedgeMask_EditorMatrices(Mask);
    TZRL_EditorPainter paint(Renderer, mx.WorldViewProj(), viewPort);

    // The screen outline; the mask has no view of its own, so both
    // projections are the editor's.
    const TD3DVector tl{-0.5f, 0.5f, 0}, bl{-0.5f, -0.5f, 0}, br{0.5f, -0.5f, 0}, tr{0.5f, 0.5f, 0};
    paint.Strip({tl, bl, br, tr, tl}, ZRL_EditorColour(1, 1, 1, 1));
    paint.Strip({tl, bl, br, tr, tl}, ZRL_EditorColour(0.5f, 0.5f, 0.5f, 0));

    // The curve, while the grid has a brightness.
    const float grid = Mask.Editor_GridBrightness;
    if (grid > 0)
        paint.Strip(ZRL_SoftedgeMask_CurveStrip(Mask), ZRL_EditorColour(grid, grid, grid, 1));

    // Control-vector lines at alpha 0.75.
    const D3DCOLOR green = ZRL_EditorColour(0.5f * 0.75f, 1.0f * 0.75f, 0.5f * 0.75f, 0.75f);
    // The colour parts are already multiplied by the alpha: blue (0.5, 0.5, 1) at 0.75 becomes
    // (0.375, 0.375, 0.75). Changing the alpha means changing all four numbers.
    const D3DCOLOR blue = ZRL_EditorColour(0.5f * 0.75f, 0.5f * 0.75f, 1.0f * 0.75f, 0.75f);
    TZRL_SoftedgeMaskBezierPoint* start = Mask.StartPoint();
    const TZRL_SoftedgeMaskBezierPoint* selected = Mask.Selected_SoftedgeMaskPoint();
    // The curve points form a ring, so the walk ends on coming back to the start; testing for nil
    // alone would loop for ever.
    for (const TZRL_SoftedgeMaskBezierPoint* p = start; p;) {
        if (FAILED(paint.Strip({p->MouseControlVectorPrev, p->DestPosition, p->MouseControlVectorNext}, green)))
            break;
        p = p->NextPoint;
        if (p == start)
            break;
    }
    // Additional points are a plain list that ends in nil, so no check for the start is needed.
    for (const TZRL_SoftedgeMaskBezierPoint* a = Mask.FirstAdditionalPoint(); a; a = a->NextPoint) {
        paint.Strip({a->MouseControlVectorSource, a->MouseControlVectorDest}, green);
        if (a == selected)
            for (const TD3DVector* anchor : {&a->MouseControlVectorTopAncor, &a->MouseControlVectorLeftAncor,
                                             &a->MouseControlVectorBottomAncor, &a->MouseControlVectorRightAncor})
                paint.Strip({a->MouseControlVectorSource, *anchor}, blue);
    }

    // Handles: green under the mouse, light red when selected and edited.
    HRESULT result = S_OK;
    // Hovering is tested before selection, so a selected handle under the mouse turns green. Other
    // handles stay white at alpha 0xC0, about 75 percent. Of the selected point, just the handle
    // type last grabbed turns red.
    auto handle = [&](const TZRL_SoftedgeMaskBezierPoint* P, TZRL_SoftedgeMaskPointSelectionType Type,
                      const TD3DVector& At, TZRL_EditorHandlePicture Picture, float Scale) {
        D3DCOLOR c = 0xC0FFFFFFu;
        if (P->MouseOver[Type])
            c = 0xFF00FF00u;
        else if (P == selected && Mask.Selected_SoftedgeMaskPointType() == Type)
            c = 0xFFFF8080u;
        result = paint.Handle(At, Pictures[Picture], c, Scale);
    };
    for (const TZRL_SoftedgeMaskBezierPoint* p = start; p;) {
        const TZRL_EditorHandlePicture icon = p->PointType == mptStart ? hpBottomLeft
                                              : p->PointType == mptEnd ? hpTopRight
                                                                       : hpRund;
        handle(p, mptPosition, p->DestPosition, icon, 1.0f);
        handle(p, mptCVPrev, p->MouseControlVectorPrev, hpRund, 0.75f);
        handle(p, mptCVNext, p->MouseControlVectorNext, hpRund, 0.75f);
        p = p->NextPoint;
        if (p == start)
            break;
    }
    for (const TZRL_SoftedgeMaskBezierPoint* a = Mask.FirstAdditionalPoint(); a; a = a->NextPoint) {
        handle(a, mptPosition, a->MouseControlVectorSource, hpKreuz2, 1.0f);
        handle(a, mptDestPosition, a->MouseControlVectorDest, hpKreuz1, 1.0f);
        // Matches the hit test in the mouse editing, which offers anchors for the selected point
        // alone; both conditions have to change together.
        if (a == selected) {
            handle(a, mptLeftAncor, a->MouseControlVectorLeftAncor, hpAncorLeft, 1.0f);
            handle(a, mptRightAncor, a->MouseControlVectorRightAncor, hpAncorRight, 1.0f);
            handle(a, mptTopAncor, a->MouseControlVectorTopAncor, hpAncorTop, 1.0f);
            handle(a, mptBottomAncor, a->MouseControlVectorBottomAncor, hpAncorBottom, 1.0f);
        }
    }
    return result;
}

} // namespace marlith
