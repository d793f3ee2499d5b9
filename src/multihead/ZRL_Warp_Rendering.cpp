/*
 * Turns a warp's settings into matrices and grid meshes, draws them for a head, and hands the
 * drawable views to the renderer. Prepare fills a mesh cache under the rendering lock and compares
 * tags and sizes to choose between a full build, a refresh of the matrices and reuse. Render takes
 * that mesh, applies fresh output matrices and passes a flat triangle list to the draw context.
 * Editor matrices combine the warp's zoom and pan with the editor's, and two helpers map between
 * plane and pixel. The component's teardown order matters because views refer to warps.
 */
#include "multihead/ZRL_Warp_Rendering.h"

#include "multihead/ZRL_Multihead_EditorPainter.h"

#include "multihead/ZRL_Multihead_Renderer.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <cmath>
#include <exception>

namespace marlith {

namespace {

constexpr double WarpFieldOfView = 0.4886921905584123; // 28 degrees
constexpr double WarpNear = 0.1;
constexpr double WarpFar = 100;
constexpr float WarpEyeDistance = 2.005f;
// The output's eye distance: that at which the view's height just spans
// the unit square, 0.5 / tan(14 degrees), so that the undistorted square
// covers the head pixel for pixel.
constexpr float WarpOutputEyeDistance = 2.0053904667679223f;

float Radians(float Degrees) { return float(double(Degrees) * 3.141592653589793 / 180.0); }

// M := M, then T.
void Then(TD3DMatrix& M, const TD3DMatrix& T) {
    // M is both an operand and the destination, so the product is formed in a temporary first.
    TD3DMatrix out;
    D3DMatrixMultiply(out, T, M);
    M = out;
}

class TRenderingLock {
public:
    // Without a renderer there is nothing to lock and the lock counts as held, so Prepare still
    // works; only a failed enter makes it test false.
    explicit TRenderingLock(TZRL_MultiheadRenderer* R) : FR(R), FHeld(!R || R->EnterCriticalSection_Rendering(-1)) {}
    ~TRenderingLock() {
        if (FR && FHeld)
            FR->LeaveCriticalSection_Rendering();
    }
    explicit operator bool() const { return FHeld; }

private:
    TZRL_MultiheadRenderer* FR;
    bool FHeld;
};

} // namespace

std::vector<uint32_t> Warp_GridIndices(int32_t GridX, int32_t GridY) {
    // With GridX = 2 and GridY = 1 a row has 3 vertices, and the cells give 3,0,1, 3,1,4 and
    // 4,1,2, 4,2,5. The vertices must be stored with this same row length of GridX + 1, as Prepare
    // does.
    std::vector<uint32_t> out;
    out.reserve(size_t(GridX) * size_t(GridY) * 6);
    const uint32_t row = uint32_t(GridX) + 1;
    for (int32_t i = 0; i < GridY; ++i)
        for (int32_t j = 0; j < GridX; ++j) {
            const uint32_t b = uint32_t(i) * row + uint32_t(j);
            out.insert(out.end(), {b + row, b, b + 1, b + row, b + 1, b + row + 1});
        }
    return out;
}

TD3DMatrix Warp_OutputWorldMatrix(const TZRL_WarpConfiguration& Warp) {
    // A keystone angle tilts the picture about its opposite edge.
    TD3DVector k{0, 0, 0};
    // The shift brings the edge that must stay still onto the rotation axis: for a negative X
    // angle, +0.5 moves the edge y = -0.5 to y = 0. The opposite shift after the rotations puts it
    // back.
    if (Warp.WarpView_KeyStoneX() < 0)
        k.y = 0.5f;
    else if (Warp.WarpView_KeyStoneX() > 0)
        k.y = -0.5f;
    if (Warp.WarpView_KeyStoneY() < 0)
        k.x = -0.5f;
    else if (Warp.WarpView_KeyStoneY() > 0)
        k.x = 0.5f;
    TD3DMatrix m, t;
    D3DMatrixIdentity(m);
    Then(m, D3DMatrixTranslation(t, k.x, k.y, 0));
    if (Warp.WarpView_KeyStoneY() != 0)
        Then(m, D3DMatrixRotationY(t, -Radians(Warp.WarpView_KeyStoneY())));
    if (Warp.WarpView_KeyStoneX() != 0)
        Then(m, D3DMatrixRotationX(t, -Radians(Warp.WarpView_KeyStoneX())));
    if (k.x != 0 || k.y != 0)
        Then(m, D3DMatrixTranslation(t, -k.x, -k.y, 0));
    // The Z turn comes after the shift back, so it spins the picture about the centre of the
    // square and not about a keystone edge.
    if (Warp.WarpView_KeyStoneZ() != 0)
        Then(m, D3DMatrixRotationZ(t, Radians(Warp.WarpView_KeyStoneZ())));
    return m;
}

TD3DMatrix Warp_OutputViewMatrix() {
    TD3DMatrix m;
    return D3DMatrixLookAt(m, TD3DVector{0, 0, -WarpOutputEyeDistance}, TD3DVector{0, 0, 0}, TD3DVector{0, 1, 0}, 0);
}

TD3DMatrix Warp_OutputProjectionMatrix(const TZRL_WarpConfiguration& Warp) {
    const double z = Warp.WarpView_Zoom(), s = Warp.WarpView_Stretch();
    // Stretch only ever adds to one axis: zoom 1 with stretch 0.2 gives 1.2 by 1, and with stretch
    // -0.2 gives 1 by 1.2.
    const double zx = s >= 0 ? z + s : z;
    const double zy = s >= 0 ? z : z - s;
    TD3DMatrix m;
    // The pans are multiplied by the axis zoom, so a pan moves the picture in proportion to its
    // drawn size: pan 0.1 at zoom 1.2 becomes an offset of 0.12.
    return D3DMatrixPerspectiveFovLH_ZoomOffset(m, WarpNear, WarpFar, WarpFieldOfView, 1.0, zx, zy,
                                                Warp.WarpView_PanX() * zx, Warp.WarpView_PanY() * zy);
}

TD3DMatrix TZRL_EditorViewMatrices::WorldViewProj() const {
    // matProjEditorOnly takes no part here; a caller that wants the editor zoom alone must combine
    // it itself.
    TD3DMatrix m = matWorld;
    Then(m, matView);
    Then(m, matProj);
    return m;
}

namespace {

TD3DMatrix EditorViewMatrix() {
    // Just off the axis, so that the view never looks exactly along a grid line.
    TD3DMatrix m;
    // Eye and target carry the same offset, so the view is shifted sideways but not turned.
    return D3DMatrixLookAt(m, TD3DVector{0.0001f, -0.0001f, -WarpEyeDistance}, TD3DVector{0.0001f, -0.0001f, 0},
                           TD3DVector{0, 1, 0}, 0);
}

TD3DMatrix Projection(double ZoomX, double ZoomY, double OffsetX, double OffsetY) {
    TD3DMatrix m;
    return D3DMatrixPerspectiveFovLH_ZoomOffset(m, WarpNear, WarpFar, WarpFieldOfView, 1.0, ZoomX, ZoomY, OffsetX,
                                                OffsetY);
}

// A zoom in (-Limit, Limit) is taken as +-Limit, keeping its side of 0.
double LimitedZoom(double Zoom, double Limit) {
    // Zero counts as positive. With a limit of 0.1, 0 and 0.05 become 0.1, -0.05 becomes -0.1, and
    // -0.1 itself passes unchanged.
    if (Zoom >= 0 && Zoom < Limit)
        return Limit;
    if (Zoom < 0 && Zoom > -Limit)
        return -Limit;
    return Zoom;
}

} // namespace

TZRL_EditorViewMatrices ZRL_EditorOnlyMatrices(bool Preview_EditorView, float EditorZoom, float EditorPanX,
                                               float EditorPanY, float ZoomLimit) {
    TZRL_EditorViewMatrices r;
    D3DMatrixIdentity(r.matWorld);
    r.matView = EditorViewMatrix();
    // The factor 0.9 leaves a margin around the square at zoom 1. With editor zoom 2 and pan 0.1
    // the projection gets zoom 1.8 and offset 0.18; without the editor preview the pans stay 0.
    if (Preview_EditorView) {
        const double z = 0.9 * LimitedZoom(EditorZoom, ZoomLimit);
        r.matProjEditorOnly = Projection(z, z, EditorPanX * z, EditorPanY * z);
        r.PanX = EditorPanX;
        r.PanY = EditorPanY;
        r.PanX_zoomed = float(EditorPanX * z);
        r.PanY_zoomed = float(EditorPanY * z);
    } else {
        r.matProjEditorOnly = Projection(0.9, 0.9, 0, 0);
    }
    r.matProj = r.matProjEditorOnly;
    return r;
}

TZRL_EditorViewMatrices Warp_EditorMatrices(const TZRL_WarpConfiguration& Warp) {
    const bool warpView = Warp.Preview_WarpView(), editorView = Warp.Preview_EditorView();
    TZRL_EditorViewMatrices r =
        ZRL_EditorOnlyMatrices(editorView, Warp.EditorView_Zoom(), Warp.EditorView_PanX(), Warp.EditorView_PanY());
    // Without the warp's own view the editor-only result is complete. Otherwise the code below
    // replaces the world matrix, the projection and the pans, while matProjEditorOnly keeps the
    // editor zoom alone.
    if (!warpView)
        return r;
    // The keystone shows only with the warp's own view.
    r.matWorld = Warp_OutputWorldMatrix(Warp);
    const double wz = LimitedZoom(Warp.WarpView_Zoom(), 0.1), ws = Warp.WarpView_Stretch();
    const double ax = ws >= 0 ? wz + ws : wz, ay = ws >= 0 ? wz : wz - ws;
    const double wpx = Warp.WarpView_PanX(), wpy = Warp.WarpView_PanY();
    double zx, zy;
    if (editorView) {
        const double ez = LimitedZoom(Warp.EditorView_Zoom(), 0.0001);
        const double epx = Warp.EditorView_PanX(), epy = Warp.EditorView_PanY();
        // The zooms multiply, but the warp's pan is scaled by both and the editor's pan by the
        // editor zoom only. For ax = 2, ez = 1.5, wpx = 0.1 and epx = 0.2, zx is 2.7 and
        // PanX_zoomed is 0.54. PanX is the single pan with the same effect: 0.2 / 2 + 0.1 = 0.2,
        // and 0.2 * 2.7 = 0.54.
        zx = 0.9 * ax * ez;
        zy = 0.9 * ay * ez;
        r.PanX_zoomed = float(0.9 * (wpx * ax * ez + epx * ez));
        r.PanY_zoomed = float(0.9 * (wpy * ay * ez + epy * ez));
        r.PanX = float(epx / ax + wpx);
        r.PanY = float(epy / ay + wpy);
    } else {
        zx = 0.9 * ax;
        zy = 0.9 * ay;
        r.PanX = float(wpx);
        r.PanY = float(wpy);
        r.PanX_zoomed = float(wpx * zx);
        r.PanY_zoomed = float(wpy * zy);
    }
    r.matProj = Projection(zx, zy, r.PanX_zoomed, r.PanY_zoomed);
    return r;
}

bool ProjectToViewportPixel(const TD3DVector& P, const TD3DMatrix& M, const gl::TViewport& ViewPort,
                            TD3DVector& Pixel) {
    double c[4];
    for (int col = 0; col < 4; ++col)
        c[col] = double(P.x) * M.m[0][col] + double(P.y) * M.m[1][col] + double(P.z) * M.m[2][col] + M.m[3][col];
    // Written as a negation so that a NaN w is refused too. Pixel is left untouched on failure.
    if (!(c[3] > 0))
        return false;
    const double w = ViewPort.Width, h = ViewPort.Height;
    // Clip x runs from -1 to 1 across the viewport, so 0.5 in a viewport 800 wide at X = 0 gives
    // pixel 600. Y is negated because pixels count downwards.
    Pixel = {float(c[0] / c[3] * w / 2 + ViewPort.X + w / 2), float(-c[1] / c[3] * h / 2 + ViewPort.Y + h / 2), 0};
    return true;
}

bool ZRL_EditorView_PixelToPlane(QPoint Pos, QSize ClientSize, const TD3DMatrix& M, TD3DVector& Result) {
    if (ClientSize.width() <= 0 || ClientSize.height() <= 0)
        return false;
    // Reverses the pixel mapping, with the client area as the viewport at origin 0: x = 600 of 800
    // gives 0.5, and the top row gives ny = 1.
    const double nx = (Pos.x() - ClientSize.width() / 2.0) / (ClientSize.width() / 2.0);
    const double ny = -(Pos.y() - ClientSize.height() / 2.0) / (ClientSize.height() / 2.0);
    // (x, y, 0, 1) x M lands on (nx, ny) after the division by w: two
    // linear equations in x and y.
    const double a11 = M.m[0][0] - nx * M.m[0][3], a12 = M.m[1][0] - nx * M.m[1][3];
    const double a21 = M.m[0][1] - ny * M.m[0][3], a22 = M.m[1][1] - ny * M.m[1][3];
    const double b1 = nx * M.m[3][3] - M.m[3][0], b2 = ny * M.m[3][3] - M.m[3][1];
    const double det = a11 * a22 - a12 * a21;
    // The determinant vanishes when the plane is seen edge-on, where no single point lies under
    // the pixel. The negated test also catches NaN.
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double x = (b1 * a22 - a12 * b2) / det, y = (a11 * b2 - a21 * b1) / det;
    // The equations are also solved by points behind the eye, so w is worked out again for the
    // solution and must be positive. Result is written only on success.
    const double w = x * M.m[0][3] + y * M.m[1][3] + M.m[3][3];
    if (!(w > 0) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    Result = {float(x), float(y), 0};
    return true;
}

TZRL_WarpOutputView::TZRL_WarpOutputView(TZRL_WarpConfiguration& Warp, TZRL_MultiheadRenderer* Renderer)
    : FWarp(Warp), FRenderer(Renderer), FHandlePictures(std::make_unique<TZRL_EditorHandlePictures>()) {}

// Defined here because the header only forward-declares TZRL_EditorHandlePictures, and unique_ptr
// needs the complete type to delete it.
TZRL_WarpOutputView::~TZRL_WarpOutputView() = default;

bool TZRL_WarpOutputView::UseDepthBuffer() const { return FWarp.UseDepthBuffer(); }

// Mesh pointers handed out by Prepare or BuiltMesh are dangling after this call.
void TZRL_WarpOutputView::ResetDelete() {
    TRenderingLock lock(FRenderer);
    FMeshes.clear();
    FDrawVertices.clear();
    FHandlePictures->Release();
}

void TZRL_WarpOutputView::ResetDelete(int32_t HeadID, bool FullStateRender) {
    TRenderingLock lock(FRenderer);
    FMeshes.erase({HeadID, FullStateRender});
}

const TZRL_WarpRenderMesh* TZRL_WarpOutputView::Prepare(int32_t HeadID, int32_t ViewportOffsetPixels,
                                                        int32_t TextureWidth, int32_t TextureHeight) {
    return Prepare(HeadID, false, ViewportOffsetPixels, TextureWidth, TextureHeight);
}

const TZRL_WarpRenderMesh* TZRL_WarpOutputView::Prepare(int32_t HeadID, bool FullStateRender,
                                                        int32_t ViewportOffsetPixels, int32_t TextureWidth,
                                                        int32_t TextureHeight) {
    TRenderingLock lock(FRenderer);
    if (!lock)
        return nullptr;
    // A new key gets a default mesh whose empty vertex list forces a build. Elements of a std::map
    // do not move, so a returned pointer survives the addition of other heads.
    TZRL_WarpRenderMesh& mesh = FMeshes[{HeadID, FullStateRender}];
    const bool rebuild = mesh.Vertices.empty() || mesh.BuiltMeshTag != FWarp.MeshRebuildTag() ||
                         mesh.ViewportOffsetPixels != ViewportOffsetPixels || mesh.TextureWidth != TextureWidth ||
                         mesh.TextureHeight != TextureHeight;
    if (!rebuild) {
        // Only the state tag moved, so the vertices stay and just the matrices are taken again.
        // The output pass stores blank ones, since Render computes its own on each call.
        if (mesh.BuiltStateTag != FWarp.StateUpdateTag()) {
            mesh.BuiltStateTag = FWarp.StateUpdateTag();
            mesh.Matrices = FullStateRender ? Warp_EditorMatrices(FWarp) : TZRL_EditorViewMatrices{};
            ++mesh.StateRecords;
        }
        return &mesh;
    }
    try {
        // The tags are noted before the points are computed, so a change that moves a tag during
        // the build is caught by the next Prepare.
        mesh.BuiltMeshTag = FWarp.MeshRebuildTag();
        mesh.BuiltStateTag = FWarp.StateUpdateTag();
        mesh.FullStateRender = FullStateRender;
        mesh.Matrices = FullStateRender ? Warp_EditorMatrices(FWarp) : TZRL_EditorViewMatrices{};
        ++mesh.StateRecords;
        mesh.ViewportOffsetPixels = ViewportOffsetPixels;
        mesh.TextureWidth = TextureWidth;
        mesh.TextureHeight = TextureHeight;
        // The output offset belongs to the warp, which both modes share; an editor build leaves it
        // alone.
        if (!FullStateRender)
            FWarp.SetOutputViewportOffset(ViewportOffsetPixels, TextureWidth, TextureHeight);
        FWarp.CalculateWarpPoints();
        // A resolution below 1 is drawn as one cell with four corners, which also keeps the
        // divisions by gx and gy valid.
        const int32_t gx = std::max(FWarp.GridResolutionX(), 1), gy = std::max(FWarp.GridResolutionY(), 1);
        mesh.Vertices.assign(size_t(gx + 1) * size_t(gy + 1), TZRL_D3D_Warp_Vertex{});
        for (int32_t i = 0; i <= gy; ++i)
            for (int32_t j = 0; j <= gx; ++j)
                FWarp.CalcWarpVertexFor(float(double(j) / gx), float(double(i) / gy),
                                        mesh.Vertices[size_t(i) * size_t(gx + 1) + size_t(j)], FullStateRender,
                                        nullptr);
        mesh.Indices = Warp_GridIndices(gx, gy);
        ++mesh.Builds;
        return &mesh;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Prepare exception: ") + QString::fromLocal8Bit(e.what()));
        // The entry already carries the new tags and sizes, so leaving it could make a half-built
        // mesh look current. Erasing it makes the next Prepare start over.
        FMeshes.erase({HeadID, FullStateRender});
        return nullptr;
    }
}

HRESULT TZRL_WarpOutputView::Render(TZRL_WarpDrawContext& Context, int32_t HeadIndex, int32_t) {
    const QSize texture = Context.ViewportTextureSize();
    const TZRL_WarpRenderMesh* mesh =
        Prepare(HeadIndex, Context.ViewportOffsetPixels(), texture.width(), texture.height());
    if (!mesh || mesh->Indices.empty())
        return E_FAIL;

    // World (keystone), then view, then projection.
    TD3DMatrix m = Warp_OutputWorldMatrix(FWarp);
    Then(m, Warp_OutputViewMatrix());
    Then(m, Warp_OutputProjectionMatrix(FWarp));
    const gl::TViewport head = Context.HeadViewport();
    const double hx = head.X, hy = head.Y, hw = head.Width, hh = head.Height;

    // Shared corners are transformed once and then copied by index: a grid of 2 by 1 cells
    // projects 6 vertices and draws 12.
    std::vector<TD3DTLVertex> projected(mesh->Vertices.size());
    for (size_t k = 0; k < mesh->Vertices.size(); ++k) {
        const TZRL_D3D_Warp_Vertex& v = mesh->Vertices[k];
        double c[4];
        for (int col = 0; col < 4; ++col)
            c[col] = double(v.x) * m.m[0][col] + double(v.y) * m.m[1][col] + double(v.z) * m.m[2][col] + m.m[3][col];
        // A w within 1e-12 of zero is replaced by 1e-12 so that no division is by zero.
        const double w = std::fabs(c[3]) > 1e-12 ? c[3] : 1e-12;
        TD3DTLVertex& t = projected[k];
        t.sx = float(hx + (c[0] / w + 1) * 0.5 * hw);
        t.sy = float(hy + (1 - c[1] / w) * 0.5 * hh);
        t.sz = float(c[2] / w);
        // The reciprocal of w lets the rasterizer interpolate the texture in correct perspective;
        // without it a keystoned picture would bend along the triangle edges.
        t.rhw = float(1 / w);
        t.diffuse = 0xFFFFFFFFu;
        t.tu = v.tu;
        t.tv = v.tv;
    }
    // DrawMesh takes no indices, so the triangles are written out in full. The buffer is a member
    // and keeps its capacity between frames.
    FDrawVertices.resize(mesh->Indices.size());
    for (size_t k = 0; k < mesh->Indices.size(); ++k)
        FDrawVertices[k] = projected[mesh->Indices[k]];
    return Context.DrawMesh(D3DPT_TRIANGLELIST, uint32_t(mesh->Indices.size() / 3), FDrawVertices.data());
}

TZRL_Multihead_WarpSource::TZRL_Multihead_WarpSource(TZRL_WarpConfiguration_Manager& Manager) : FManager(Manager) {}

TZRL_Multihead_WarpSource::~TZRL_Multihead_WarpSource() = default;

bool TZRL_Multihead_WarpSource::WarpEnabledForHead(int32_t HeadIndex) { return FManager.WarpEnabledForHead(HeadIndex); }

bool TZRL_Multihead_WarpSource::GlobalWarpEnabled() { return FManager.GlobalWarpEnabled(); }

QString TZRL_Multihead_WarpSource::GlobalWarpName() { return FManager.GlobalWarpName(); }

TZRL_WarpView* TZRL_Multihead_WarpSource::GetWarpByName(const QString& Name) {
    TZRL_WarpConfiguration* warp = FManager.GetWarpByName(Name);
    return warp ? &ViewOf(*warp) : nullptr;
}

// Views are keyed by the warp's address and hold a reference to it, so they must be forgotten
// before the warp is destroyed. The manager's renderer is taken when the view is made, not looked
// up again later.
TZRL_WarpOutputView& TZRL_Multihead_WarpSource::ViewOf(TZRL_WarpConfiguration& Warp) {
    auto& view = FViews[&Warp];
    if (!view)
        view = std::make_unique<TZRL_WarpOutputView>(Warp, FManager.Assigned_Renderer());
    return *view;
}

gl::TTextureHandle TZRL_Multihead_WarpSource::GetSoftedgeMaskTexture(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) {
    return SoftedgeMaskTexture ? SoftedgeMaskTexture(HeadIndex, Area) : gl::TTextureHandle{};
}

void TZRL_Multihead_WarpSource::ResetSoftedgeMasks() {
    if (ResetMasks)
        ResetMasks();
}

void TZRL_Multihead_WarpSource::ResetWarps() {
    // The views themselves stay, so pointers from GetWarpByName remain valid and the next Prepare
    // rebuilds the grids.
    for (auto& [warp, view] : FViews)
        view->ResetDelete();
}

TZRL_WarpRendererComponent::TZRL_WarpRendererComponent(TZRL_D3D_Renderer* Renderer)
    : FRenderer(Renderer), FRendererView(std::make_unique<TZRL_MultiheadRendererOverRenderer>(Renderer)) {
    // Without a preset component the manager gets a null preset manager and the mask hooks stay
    // unset, which yields empty mask handles.
    auto* presets = dynamic_cast<TZRL_MultiheadRendererComponent*>(Renderer->FAdapterConfigurator.get());
    FManager = std::make_unique<TZRL_WarpConfiguration_Manager>(FRendererView.get(),
                                                                presets ? &presets->Manager() : nullptr);
    FSource = std::make_unique<TZRL_Multihead_WarpSource>(*FManager);
    // The masks stay with the presets (which name them): the warp source
    // answers for them through the presets' source. The preset component is
    // made before this one and goes after it.
    if (presets) {
        TZRL_WarpAndMaskSource* masks = &presets->MaskSource();
        FSource->SoftedgeMaskTexture = [masks](int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) {
            return masks->GetSoftedgeMaskTexture(HeadIndex, Area);
        };
        FSource->ResetMasks = [masks] { masks->ResetSoftedgeMasks(); };
    }
    // The source is published last, once its mask hooks are in place.
    FRenderer->WarpAndMaskSource = FSource.get();
}

TZRL_WarpRendererComponent::~TZRL_WarpRendererComponent() {
    // The renderer's pointer is cleared only if it still names this source, so one installed later
    // is kept. Then views go before the source, and the source before the warps are unloaded,
    // because each refers to the next.
    if (FRenderer->WarpAndMaskSource == FSource.get())
        FRenderer->WarpAndMaskSource = nullptr;
    FSource->ForgetWarps();
    FSource.reset();
    FManager->UnloadWarps();
}

TZRL_WarpRendererComponent* RendererWarpComponent(TZRL_D3D_Renderer* Renderer) {
    return Renderer ? dynamic_cast<TZRL_WarpRendererComponent*>(Renderer->FWarpManager.get()) : nullptr;
}

} // namespace marlith
