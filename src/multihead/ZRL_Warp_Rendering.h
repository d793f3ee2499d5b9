#pragma once

// Drawing a warp in the renderer's output pass. A warp is drawn as a
// textured triangle grid: for each head the warp keeps one render mesh (the
// grid's vertices and indices), rebuilt on the processor only when the warp
// marked it (points, grid or blend type changed) or when the output's
// viewport offset or texture size changed. Each frame the grid is carried
// through the warp's view transform (keystone, zoom, stretch, pan) into the
// head's pixels and drawn with the head's picture.
//
// The warp source answers the renderer's post-processing: whether a head is
// warped and the drawable warp of a name; soft-edge mask textures come from
// a hook that the mask side installs.

#include "multihead/ZRL_Warp_Points.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace marlith {

class TZRL_EditorHandlePictures;
class TZRL_MultiheadRenderer;
class TZRL_WarpConfiguration;
class TZRL_WarpConfiguration_Manager;

// The editor view's transforms of a warp or mask (row vectors), computed
// on the processor: the keystone world matrix (identity unless the warp's
// own view is previewed), the view from just off the axis, the projection
// of warp and editor zoom together and that of the editor zoom alone, and
// the pans as the projection takes them.
struct TZRL_EditorViewMatrices {
    TD3DMatrix matWorld{}, matView{}, matProj{}, matProjEditorOnly{};
    float PanX = 0, PanY = 0, PanX_zoomed = 0, PanY_zoomed = 0;
    // World, view and projection together: model position to clip space.
    TD3DMatrix WorldViewProj() const;
};

// One render mesh: the grid of a warp for one head and mode.
struct TZRL_WarpRenderMesh {
    std::vector<TZRL_D3D_Warp_Vertex> Vertices; // row by row from the top
    std::vector<uint32_t> Indices;              // two triangles per cell
    uint32_t BuiltMeshTag = 0;
    uint32_t BuiltStateTag = 0;
    int32_t ViewportOffsetPixels = -1;
    int32_t TextureWidth = -1;
    int32_t TextureHeight = -1;
    bool FullStateRender = false;
    // The state record: the transforms the mesh is drawn with, taken again
    // when the warp's state tag moves (views and previews changed).
    TZRL_EditorViewMatrices Matrices;
    int32_t Builds = 0;        // how often the grid was computed
    int32_t StateRecords = 0;  // how often the state was recorded
};

// The six indices of every grid cell: lower-left, upper-left, upper-right;
// lower-left, upper-right, lower-right.
std::vector<uint32_t> Warp_GridIndices(int32_t GridX, int32_t GridY);
// The output pass's transforms of a warp (row vectors): keystone world
// matrix, the view from (0, 0, -0.5 / tan(14 degrees)) and the projection with the warp's
// zoom, stretch and pan. At that distance the 28 degree view just spans the
// undistorted unit square.
TD3DMatrix Warp_OutputWorldMatrix(const TZRL_WarpConfiguration& Warp);
TD3DMatrix Warp_OutputViewMatrix();
TD3DMatrix Warp_OutputProjectionMatrix(const TZRL_WarpConfiguration& Warp);
// The editor view of a warp for its four preview cases. The zoom limits
// (0.1 for the warp's zoom, 0.0001 for the editor's) hold for the matrix
// only; the warp keeps the values it stores.
TZRL_EditorViewMatrices Warp_EditorMatrices(const TZRL_WarpConfiguration& Warp);
// The editor view of a mask: the editor zoom (kept at least ZoomLimit from
// 0 in the matrix) and pan alone, no warp view.
TZRL_EditorViewMatrices ZRL_EditorOnlyMatrices(bool Preview_EditorView, float EditorZoom, float EditorPanX,
                                               float EditorPanY, float ZoomLimit = 0.0001f);
// The pixel of a model position P in a viewport under WorldViewProj; false
// (no pixel) when P lies at or behind the eye (w <= 0), as a steep keystone
// can put it.
bool ProjectToViewportPixel(const TD3DVector& P, const TD3DMatrix& WorldViewProj, const gl::TViewport& ViewPort,
                            TD3DVector& Pixel);
// The model position on the plane z = 0 under the client pixel Pos (the
// mouse), through WorldViewProj; false when the ray misses the plane.
bool ZRL_EditorView_PixelToPlane(QPoint Pos, QSize ClientSize, const TD3DMatrix& WorldViewProj,
                                 TD3DVector& Result);

// One warp configuration as the post-processing draws it.
class TZRL_WarpOutputView final : public TZRL_WarpView {
public:
    TZRL_WarpOutputView(TZRL_WarpConfiguration& Warp, TZRL_MultiheadRenderer* Renderer);
    ~TZRL_WarpOutputView() override;

    bool UseDepthBuffer() const override;
    HRESULT Render(TZRL_WarpDrawContext& Context, int32_t HeadIndex, int32_t Flag) override;

    // The render mesh of a head (-1: none) for the output pass, built or
    // refreshed as needed, under the rendering lock. Nil when the lock
    // could not be had.
    const TZRL_WarpRenderMesh* Prepare(int32_t HeadID, int32_t ViewportOffsetPixels, int32_t TextureWidth,
                                       int32_t TextureHeight);
    // The render mesh of a head and mode: FullStateRender for the editor
    // view (ViewPort is the editor window's), else the output pass. Grid
    // rebuilt by the warp's mesh tag, state record taken again by its state
    // tag; nil when the lock could not be had.
    const TZRL_WarpRenderMesh* Prepare(int32_t HeadID, bool FullStateRender, int32_t ViewportOffsetPixels,
                                       int32_t TextureWidth, int32_t TextureHeight);
    // Draws the editor view of the warp for a head with the renderer's 2D
    // programs into the device's current target and viewport: outline,
    // head content, overlay, grid, lines and handles.
    HRESULT RenderEditor(TZRL_D3D_Renderer& Renderer, gl::TRenderDevice& Device, int32_t HeadID);
    // Releases every render mesh and the editor's handle pictures.
    void ResetDelete();
    // Releases the render mesh of one head and mode.
    void ResetDelete(int32_t HeadID, bool FullStateRender);
    size_t MeshCount() const { return FMeshes.size(); }
    // The render mesh of a head and mode as the last Prepare left it (nil:
    // none); read under the rendering lock.
    const TZRL_WarpRenderMesh* BuiltMesh(int32_t HeadID, bool FullStateRender) const {
        const auto it = FMeshes.find({HeadID, FullStateRender});
        return it == FMeshes.end() ? nullptr : &it->second;
    }
    TZRL_WarpConfiguration& Warp() { return FWarp; }

private:
    TZRL_WarpConfiguration& FWarp;
    TZRL_MultiheadRenderer* FRenderer;
    std::map<std::pair<int32_t, bool>, TZRL_WarpRenderMesh> FMeshes;
    std::vector<TD3DTLVertex> FDrawVertices;
    // The eleven handle pictures of the editor view.
    std::unique_ptr<TZRL_EditorHandlePictures> FHandlePictures;
};

// The renderer's warp and mask source over the warp manager.
class TZRL_Multihead_WarpSource final : public TZRL_WarpAndMaskSource {
public:
    explicit TZRL_Multihead_WarpSource(TZRL_WarpConfiguration_Manager& Manager);
    ~TZRL_Multihead_WarpSource() override;

    bool WarpEnabledForHead(int32_t HeadIndex) override;
    bool GlobalWarpEnabled() override;
    QString GlobalWarpName() override;
    TZRL_WarpView* GetWarpByName(const QString& Name) override;
    // The drawable view of a warp of the manager (made on first use).
    TZRL_WarpOutputView& ViewOf(TZRL_WarpConfiguration& Warp);
    gl::TTextureHandle GetSoftedgeMaskTexture(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) override;

    void ResetSoftedgeMasks() override;

    // The mask side's textures, and its release of them when the renderer
    // releases its resources (unset: no masks).
    std::function<gl::TTextureHandle(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area)> SoftedgeMaskTexture;
    std::function<void()> ResetMasks;
    // Drops every render mesh (the renderer released its resources).
    void ResetWarps();
    // Forgets the drawable views; before the manager unloads its warps.
    void ForgetWarps() { FViews.clear(); }

private:
    TZRL_WarpConfiguration_Manager& FManager;
    std::map<TZRL_WarpConfiguration*, std::unique_ptr<TZRL_WarpOutputView>> FViews;
};

// The renderer's warp manager with its source, installed as the renderer's
// warp-manager object: made after the preset manager, whose rendered preset
// tells which heads are warped.
class TZRL_WarpRendererComponent final : public TZRL_RendererComponent {
public:
    explicit TZRL_WarpRendererComponent(TZRL_D3D_Renderer* Renderer);
    ~TZRL_WarpRendererComponent() override;
    TZRL_WarpConfiguration_Manager& Manager() { return *FManager; }
    TZRL_Multihead_WarpSource& Source() { return *FSource; }

private:
    TZRL_D3D_Renderer* FRenderer;
    std::unique_ptr<TZRL_MultiheadRenderer> FRendererView;
    std::unique_ptr<TZRL_WarpConfiguration_Manager> FManager;
    std::unique_ptr<TZRL_Multihead_WarpSource> FSource;
};

// The warp component of a renderer (nil when it has none).
TZRL_WarpRendererComponent* RendererWarpComponent(TZRL_D3D_Renderer* Renderer);

} // namespace marlith
