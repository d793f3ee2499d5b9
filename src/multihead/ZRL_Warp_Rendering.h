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

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace marlith {

class TZRL_MultiheadRenderer;
class TZRL_WarpConfiguration;
class TZRL_WarpConfiguration_Manager;

// One render mesh: the grid of a warp for one head and mode.
struct TZRL_WarpRenderMesh {
    std::vector<TZRL_D3D_Warp_Vertex> Vertices; // row by row from the top
    std::vector<uint32_t> Indices;              // two triangles per cell
    uint32_t BuiltMeshTag = 0;
    uint32_t BuiltStateTag = 0;
    int32_t ViewportOffsetPixels = -1;
    int32_t TextureWidth = -1;
    int32_t TextureHeight = -1;
    int32_t Builds = 0; // how often the grid was computed
};

// The six indices of every grid cell: lower-left, upper-left, upper-right;
// lower-left, upper-right, lower-right.
std::vector<uint32_t> Warp_GridIndices(int32_t GridX, int32_t GridY);
// The output pass's transforms of a warp (row vectors): keystone world
// matrix, the view from (0, 0, -2.005) and the projection with the warp's
// zoom, stretch and pan. At that distance the 28 degree view just spans the
// undistorted unit square.
TD3DMatrix Warp_OutputWorldMatrix(const TZRL_WarpConfiguration& Warp);
TD3DMatrix Warp_OutputViewMatrix();
TD3DMatrix Warp_OutputProjectionMatrix(const TZRL_WarpConfiguration& Warp);

// One warp configuration as the post-processing draws it.
class TZRL_WarpOutputView final : public TZRL_WarpView {
public:
    TZRL_WarpOutputView(TZRL_WarpConfiguration& Warp, TZRL_MultiheadRenderer* Renderer);

    bool UseDepthBuffer() const override;
    HRESULT Render(TZRL_WarpDrawContext& Context, int32_t HeadIndex, int32_t Flag) override;

    // The render mesh of a head (-1: none) for the output pass, built or
    // refreshed as needed, under the rendering lock. Nil when the lock
    // could not be had.
    const TZRL_WarpRenderMesh* Prepare(int32_t HeadID, int32_t ViewportOffsetPixels, int32_t TextureWidth,
                                       int32_t TextureHeight);
    // Releases every render mesh.
    void ResetDelete();
    TZRL_WarpConfiguration& Warp() { return FWarp; }

private:
    TZRL_WarpConfiguration& FWarp;
    TZRL_MultiheadRenderer* FRenderer;
    std::map<int32_t, TZRL_WarpRenderMesh> FMeshes;
    std::vector<TD3DTLVertex> FDrawVertices;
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

} // namespace marlith
