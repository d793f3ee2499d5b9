// The editor view of a warp, drawn by the renderer into the editor's preview
// window: the unit screen's outline (and the edited soft-edge side in blue),
// the head's picture bent by the warp, the overlay of the head's viewport
// and the inner points' anchor boxes carried through the warp, the grid,
// the control lines and the handles. Everything is projected on the
// processor with the editor mesh's transforms and drawn with the renderer's
// 2D programs (pre-transformed vertices), so head content is bound from the
// shared device, never copied.

#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "multihead/ZRL_Multihead_EditorPainter.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith {

namespace {

// A comparison of bytes is stricter than one of values: 0.0 and -0.0 count as different.
bool TexSameBytes(const TD3DVector& A, const TD3DVector& B) { return std::memcmp(&A, &B, sizeof(TD3DVector)) == 0; }

// The differences are formed in double precision, so that rounding in single precision doesn't
// blur a limit as small as 1e-6.
bool TexNear(const TD3DVector& A, const TD3DVector& B) {
    const double dx = double(A.x) - B.x, dy = double(A.y) - B.y, dz = double(A.z) - B.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-6;
}

// The four texture corners are where their resets put them.
bool TexturePointsAtDefaults(const TZRL_WarpBezierScreen& S) {
    // A newly built bezier screen supplies the wanted values, so they aren't repeated here.
    // Positions must match it exactly, while control vectors may be off by less than 1e-6.
    TZRL_WarpBezierScreen defaults(nullptr);
    const TZRL_WarpBezierTexPoint* points[4] = {&S.TexTopLeft, &S.TexTopRight, &S.TexBottomLeft, &S.TexBottomRight};
    const TZRL_WarpBezierTexPoint* wanted[4] = {&defaults.TexTopLeft, &defaults.TexTopRight, &defaults.TexBottomLeft,
                                                &defaults.TexBottomRight};
    for (int i = 0; i < 4; ++i)
        if (!TexSameBytes(points[i]->DestPosition, wanted[i]->DestPosition) ||
            !TexNear(points[i]->ControlVectorPrev, wanted[i]->ControlVectorPrev) ||
            !TexNear(points[i]->ControlVectorNext, wanted[i]->ControlVectorNext))
            return false;
    return true;
}

} // namespace

// An empty viewport or a missing mesh gives E_FAIL before anything is drawn. After that the steps
// run in a fixed order, from the outline and the picture to the handles, and a failed strip or
// handle at most ends its own loop, so the result is still S_OK.
HRESULT TZRL_WarpOutputView::RenderEditor(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device, int32_t HeadID) {
    const gl::TViewport viewPort = Device.GetViewport();
    if (viewPort.Width == 0 || viewPort.Height == 0)
        return E_FAIL;
    const TZRL_WarpRenderMesh* mesh = Prepare(HeadID, true, 0, int32_t(viewPort.Width), int32_t(viewPort.Height));
    if (!mesh || mesh->Vertices.empty())
        return E_FAIL;

    // 1. The handle pictures, made once per device (the renderer's, which
    // the editor's preview draws with).
    if (const auto device = Renderer.RenderDevice(); device.get() == &Device)
        FHandlePictures->Prepare(device);

    // The matrices come with the mesh they belong to. The mouse editing picks through
    // Warp_EditorMatrices, and both must describe the same view, or handles would be hit beside
    // the place where they are drawn.
    const TZRL_EditorViewMatrices& mx = mesh->Matrices;
    const TD3DMatrix M = mx.WorldViewProj();
    TZRL_EditorPainter paint(Renderer, M, viewPort);
    // The resolutions are held at 1 or more, as the mesh is read further down as rows of gx + 1
    // vertices.
    const int32_t gx = std::max(FWarp.GridResolutionX(), 1), gy = std::max(FWarp.GridResolutionY(), 1);
    auto vertexPos = [&](size_t k) {
        const TZRL_D3D_Warp_Vertex& v = mesh->Vertices[k];
        return TD3DVector{v.x, v.y, v.z};
    };
    // The grid's triangles in pixels, with Diffuse and their texture coordinates.
    auto meshTriangles = [&](D3DCOLOR Diffuse) {
        // Neighbouring triangles share vertices, so each vertex is projected once and then picked
        // by index.
        std::vector<TD3DTLVertex> projected(mesh->Vertices.size());
        std::vector<bool> visible(mesh->Vertices.size());
        for (size_t k = 0; k < mesh->Vertices.size(); ++k) {
            TD3DVector px;
            visible[k] = paint.Project(vertexPos(k), px);
            projected[k] = ZRL_ScreenVertex(px.x, px.y, mesh->Vertices[k].tu, mesh->Vertices[k].tv, Diffuse);
        }
        std::vector<TD3DTLVertex> out;
        out.reserve(mesh->Indices.size());
        // The bound i + 2 leaves out an incomplete group of indices at the end and also copes with
        // an empty list.
        for (size_t i = 0; i + 2 < mesh->Indices.size(); i += 3) {
            const uint32_t a = mesh->Indices[i], b = mesh->Indices[i + 1], c = mesh->Indices[i + 2];
            // A triangle with one corner that can't be projected is left out as a whole, because
            // that corner has no usable pixel position.
            if (visible[a] && visible[b] && visible[c])
                out.insert(out.end(), {projected[a], projected[b], projected[c]});
        }
        return out;
    };

    // 2. The screen outline: through the warp's view, then the editor's
    // alone; the edited soft-edge side drawn again in blue.
    const TD3DVector tl{-0.5f, 0.5f, 0}, bl{-0.5f, -0.5f, 0}, br{0.5f, -0.5f, 0}, tr{0.5f, 0.5f, 0};
    auto screenFrame = [&](D3DCOLOR C) {
        // The first corner is repeated at the end to close the frame. The blue side follows in the
        // same call, so it lies on the white edge and uses the same matrix.
        paint.Strip({tl, bl, br, tr, tl}, C);
        const D3DCOLOR blue = ZRL_EditorColour(0.1f, 0.1f, 1.0f, 1.0f);
        switch (FWarp.Editor_Mode) {
        case weemSoftedgeWarp_Left:
            paint.Strip({tl, bl}, blue);
            break;
        case weemSoftedgeWarp_Right:
            paint.Strip({br, tr}, blue);
            break;
        case weemSoftedgeWarp_Top:
            paint.Strip({tr, tl}, blue);
            break;
        case weemSoftedgeWarp_Bottom:
            paint.Strip({bl, br}, blue);
            break;
        default:
            break;
        }
    };
    screenFrame(ZRL_EditorColour(1, 1, 1, 1));
    {
        // World identity, then the view, then the editor's projection alone.
        TD3DMatrix editorOnly;
        D3DMatrixMultiply(editorOnly, mx.matProjEditorOnly, mx.matView);
        paint.SetMatrix(editorOnly);
        screenFrame(ZRL_EditorColour(0.5f, 0.5f, 0.5f, 0));
        // The painter keeps the matrix it was given, so the full one must be set again before the
        // picture, the overlay and the handles are drawn.
        paint.SetMatrix(M);
    }

    // 3. The head's picture, bound from the shared device while content is
    // requested; otherwise the content area in the brightness's grey.
    const float content = FWarp.Editor_ScreenBrightness;
    TZRL_WarpConfiguration_Manager* manager = FWarp.Assigned_Manager();
    // The picture needs a brightness above zero and either the multihead mode or a manager with
    // the global warp enabled. The manager may be null.
    if (content > 0 && (Renderer.ActuallyUsingMultiheadMode() || (manager && manager->GlobalWarpEnabled()))) {
        gl::TTextureHandle picture;
        if (FWarp.Editor_ContentUpdateRequested) {
            // A negative head counts as head 0, and a head beyond the list of render targets takes
            // the common back-buffer texture.
            const size_t index = size_t(std::max(HeadID, 0));
            picture = index < Renderer.FBackbuffer_RenderTargetData.size()
                          ? Renderer.FBackbuffer_RenderTargetData[index].RenderTargetTexture.Texture9
                          : Renderer.FBackbuffer_RenderTargetTextureData.RenderTargetTexture.Texture9;
        }
        paint.Pixels(D3DPT_TRIANGLELIST, meshTriangles(ZRL_EditorColour(content, content, content, 1)), picture);
    }

    // 4., 5. The overlay, carried through the warp: a grid-space point
    // (u right, v down) goes where the warp puts that grid position.
    auto throughWarp = [&](float U, float V) {
        TZRL_D3D_Warp_Vertex v{};
        // The clamp holds overlay points on the grid, because anchors may lie outside it: a right
        // anchor at 1.15 is drawn on the edge at 1.
        FWarp.CalcWarpVertexFor(std::clamp(U, 0.0f, 1.0f), std::clamp(V, 0.0f, 1.0f), v, true, nullptr);
        return TD3DVector{v.x, v.y, v.z};
    };
    auto overlayLine = [&](float U0, float V0, float U1, float V1, D3DCOLOR C) {
        std::vector<TD3DVector> points;
        // A straight line in grid space is usually curved after the warp, so it is cut into 16
        // pieces with 17 points, each carried through the warp by itself.
        constexpr int steps = 16;
        for (int s = 0; s <= steps; ++s) {
            const float f = float(s) / steps;
            points.push_back(throughWarp(U0 + (U1 - U0) * f, V0 + (V1 - V0) * f));
        }
        paint.Strip(points, C);
    };
    auto overlayBox = [&](float L, float T, float R, float B, D3DCOLOR C) {
        overlayLine(L, T, R, T, C);
        overlayLine(R, T, R, B, C);
        overlayLine(R, B, L, B, C);
        overlayLine(L, B, L, T, C);
    };
    {
        // The head's place in the back-buffer texture; nothing for a head
        // without a viewport or an empty texture.
        const size_t h = size_t(std::max(HeadID, 0));
        const TZRL_HeadLayout& layout = Renderer.FHeadLayout;
        const auto& B = layout.FViewPortBackBufferTexture.Viewport9;
        // The size test also keeps the divisions below away from zero, and the two index tests are
        // separate because the viewport lists have their own lengths.
        if (h < layout.FViewPort.size() && h < layout.FViewPortDev.size() && B.Width > 0 && B.Height > 0) {
            const auto& V = layout.FViewPort[h].Viewport9;
            const auto& D = layout.FViewPortDev[h].Viewport9;
            const double bw = B.Width, bh = B.Height;
            // The head's rectangle is made relative to its device viewport and scaled to 0..1 of
            // the texture, with half a pixel added. X 100 against a device X of 0 in a texture
            // 1000 wide gives 0.1005. The conversion to double comes before the subtraction, so a
            // difference below zero stays negative.
            overlayBox(float((double(V.X) - D.X + 0.5) / bw), float((double(V.Y) - D.Y + 0.5) / bh),
                       float((double(V.X) + V.Width - D.X + 0.5) / bw),
                       float((double(V.Y) + V.Height - D.Y + 0.5) / bh), 0x80FFFFFFu);
        }
    }
    TZRL_WarpBezierScreen& screen = FWarp.WarpBezierScreen();
    const TZRL_WarpBezierPoint* selected = FWarp.Selected_WarpPoint();
    for (const TZRL_WarpBezierPoint* a = screen.AdditionalPoints; a; a = a->NextPoint) {
        // Both colours carry an alpha of 0x80; the selected point's box is just the brighter one.
        const D3DCOLOR c = a == selected ? 0x808080FFu : 0x80404080u;
        const float L = a->LeftAncor, R = a->RightAncor, T = a->TopAncor, B = a->BottomAncor;
        const float sx = a->SourcePosition.x, sy = a->SourcePosition.y;
        overlayBox(L, T, R, B, c);
        // Eight rays leave the source position: four to the corners of the box and four straight
        // to its sides, at the height or width of the source itself.
        for (const auto& [u, v] : {std::pair{L, T}, {R, T}, {R, B}, {L, B}, {sx, T}, {sx, B}, {L, sy}, {R, sy}})
            overlayLine(sx, sy, u, v, c);
    }

    // 6. The grid, while it has a brightness.
    const float grid = FWarp.Editor_GridBrightness;
    if (grid > 0) {
        const D3DCOLOR c = ZRL_EditorColour(grid * 0.75f, grid * 0.75f, grid * 0.75f, 0.5f);
        for (int32_t i = 0; i <= gy; ++i) {
            std::vector<TD3DVector> row;
            // The index expects the vertices row by row, gx + 1 in each: with gx 4, row 2 and
            // column 3 give 2 * 5 + 3 = 13. The columns below use the same formula with the loops
            // exchanged.
            for (int32_t j = 0; j <= gx; ++j)
                row.push_back(vertexPos(size_t(i) * size_t(gx + 1) + size_t(j)));
            paint.Strip(row, c);
        }
        for (int32_t j = 0; j <= gx; ++j) {
            std::vector<TD3DVector> column;
            for (int32_t i = 0; i <= gy; ++i)
                column.push_back(vertexPos(size_t(i) * size_t(gx + 1) + size_t(j)));
            paint.Strip(column, c);
        }
    }

    // 7. Lines.
    if (!TexturePointsAtDefaults(screen))
        paint.Strip({screen.TexTopLeft.MouseControlVectorDest, screen.TexTopRight.MouseControlVectorDest,
                     screen.TexBottomRight.MouseControlVectorDest, screen.TexBottomLeft.MouseControlVectorDest,
                     screen.TexTopLeft.MouseControlVectorDest},
                    ZRL_EditorColour(1.0f, 0.5f, 0.0f, 1.0f));
    const D3DCOLOR controlLine = ZRL_EditorColour(0.5f, 1.0f, 0.5f, 1.0f), anchorLine = ZRL_EditorColour(0.5f, 0.5f, 1.0f, 1.0f);
    if (FWarp.Editor_InTexMode) {
        const TZRL_WarpBezierTexPoint* t = &screen.TexTopLeft;
        do {
            paint.Strip({t->MouseControlVectorPrev, t->PaintVectorSource, t->MouseControlVectorNext}, controlLine);
            // A failed strip ends the walk instead of failing again at each remaining corner.
            // Otherwise the ring ends back at its first point, or at a null link.
            if (FAILED(paint.Strip({t->MouseControlVectorDest, t->PaintVectorSource}, controlLine)))
                break;
            t = t->NextPoint;
        } while (t && t != &screen.TexTopLeft);
    } else {
        const TZRL_WarpBezierPoint* p = &screen.TopLine;
        do {
            if (FAILED(paint.Strip({p->MouseControlVectorPrev, p->DestPosition, p->MouseControlVectorNext},
                                   controlLine)))
                break;
            p = p->NextPoint;
        } while (p && p != &screen.TopLine);
        for (const TZRL_WarpBezierPoint* a = screen.AdditionalPoints; a; a = a->NextPoint) {
            // This line shows how far the point is moved, from its source to its destination. The
            // anchor lines are kept to the selected point, like the anchor handles below.
            paint.Strip({a->MouseControlVectorSource, a->MouseControlVectorDest}, controlLine);
            if (a == selected)
                for (const TD3DVector* anchor : {&a->MouseControlVectorTopAncor, &a->MouseControlVectorLeftAncor,
                                                 &a->MouseControlVectorBottomAncor, &a->MouseControlVectorRightAncor})
                    paint.Strip({a->MouseControlVectorSource, *anchor}, anchorLine);
        }
    }

    // 8. Handles: green under the mouse, light red when selected and edited.
    auto handle = [&](const TZRL_WarpBezierPoint* P, bool Selected, TZRL_WarpPointSelectionType Type,
                      const TD3DVector& At, TZRL_EditorHandlePicture Picture, float Scale) {
        D3DCOLOR c = 0xFFFFFFFFu;
        // Hover goes before selection, so a selected handle under the mouse is green. P is null
        // for a texture corner without an assigned warp point; such a handle can't show hover.
        if (P && P->MouseOver[Type])
            c = 0xFF00FF00u;
        else if (Selected && FWarp.Edited_WarpPointType() == Type)
            c = 0xFFFF8080u;
        return paint.Handle(At, (*FHandlePictures)[Picture], c, Scale);
    };
    if (FWarp.Editor_InTexMode) {
        const TZRL_WarpBezierTexPoint* selectedTex = FWarp.Selected_WarpTexPoint();
        const TZRL_WarpBezierTexPoint* t = &screen.TexTopLeft;
        do {
            // The corner is told by address, since texture points are compared with the four
            // members of the screen; another point in the ring would get the round picture.
            const TZRL_EditorHandlePicture corner = t == &screen.TexTopLeft       ? hpTopLeft
                                          : t == &screen.TexTopRight    ? hpTopRight
                                          : t == &screen.TexBottomRight ? hpBottomRight
                                          : t == &screen.TexBottomLeft  ? hpBottomLeft
                                                                        : hpRund;
            const bool sel = t == selectedTex;
            const TZRL_WarpBezierPoint* owner = t->AssignedWarpPoint;
            // The hover flags belong to the assigned warp point, where the mouse editing sets
            // them. The source and destination of a corner share one picture, and the smaller
            // scale marks the destination.
            handle(owner, sel, wptPosition, t->PaintVectorSource, corner, 1.0f);
            handle(owner, sel, wptDestPosition, t->MouseControlVectorDest, corner, 0.75f);
            handle(owner, sel, wptCVPrev, t->MouseControlVectorPrev, hpRund, 0.75f);
            if (FAILED(handle(owner, sel, wptCVNext, t->MouseControlVectorNext, hpRund, 0.75f)))
                break;
            t = t->NextPoint;
        } while (t && t != &screen.TexTopLeft);
    } else {
        const TZRL_WarpBezierPoint* p = &screen.TopLine;
        do {
            // Here the point's type chooses the picture, so the inner points of a line get the
            // round one.
            const TZRL_EditorHandlePicture picture = p->PointType == wptTopLeft       ? hpTopLeft
                                           : p->PointType == wptTopRight    ? hpTopRight
                                           : p->PointType == wptBottomRight ? hpBottomRight
                                           : p->PointType == wptBottomLeft  ? hpBottomLeft
                                                                            : hpRund;
            const bool sel = p == selected;
            handle(p, sel, wptPosition, p->DestPosition, picture, 1.0f);
            handle(p, sel, wptCVPrev, p->MouseControlVectorPrev, hpRund, 0.75f);
            handle(p, sel, wptCVNext, p->MouseControlVectorNext, hpRund, 0.75f);
            p = p->NextPoint;
        } while (p && p != &screen.TopLine);
        for (const TZRL_WarpBezierPoint* a = screen.AdditionalPoints; a; a = a->NextPoint) {
            const bool sel = a == selected;
            handle(a, sel, wptPosition, a->MouseControlVectorSource, hpKreuz2, 1.0f);
            handle(a, sel, wptDestPosition, a->MouseControlVectorDest, hpKreuz1, 1.0f);
            // The mouse editing tests the anchors of the selected point alone, so anchors drawn
            // for others would be handles that can't be grabbed.
            if (sel) {
                handle(a, sel, wptLeftAncor, a->MouseControlVectorLeftAncor, hpAncorLeft, 1.0f);
                handle(a, sel, wptRightAncor, a->MouseControlVectorRightAncor, hpAncorRight, 1.0f);
                handle(a, sel, wptTopAncor, a->MouseControlVectorTopAncor, hpAncorTop, 1.0f);
                handle(a, sel, wptBottomAncor, a->MouseControlVectorBottomAncor, hpAncorBottom, 1.0f);
            }
        }
    }
    return S_OK;
}

} // namespace marlith
