#include "multihead/ZRL_Warp_Rendering.h"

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

float Radians(float Degrees) { return float(double(Degrees) * 3.141592653589793 / 180.0); }

// M := M, then T.
void Then(TD3DMatrix& M, const TD3DMatrix& T) {
    TD3DMatrix out;
    D3DMatrixMultiply(out, T, M);
    M = out;
}

class TRenderingLock {
public:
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
    if (Warp.WarpView_KeyStoneZ() != 0)
        Then(m, D3DMatrixRotationZ(t, Radians(Warp.WarpView_KeyStoneZ())));
    return m;
}

TD3DMatrix Warp_OutputViewMatrix() {
    TD3DMatrix m;
    return D3DMatrixLookAt(m, TD3DVector{0, 0, -WarpEyeDistance}, TD3DVector{0, 0, 0}, TD3DVector{0, 1, 0}, 0);
}

TD3DMatrix Warp_OutputProjectionMatrix(const TZRL_WarpConfiguration& Warp) {
    const double z = Warp.WarpView_Zoom(), s = Warp.WarpView_Stretch();
    const double zx = s >= 0 ? z + s : z;
    const double zy = s >= 0 ? z : z - s;
    TD3DMatrix m;
    return D3DMatrixPerspectiveFovLH_ZoomOffset(m, WarpNear, WarpFar, WarpFieldOfView, 1.0, zx, zy,
                                                Warp.WarpView_PanX() * zx, Warp.WarpView_PanY() * zy);
}

TZRL_WarpOutputView::TZRL_WarpOutputView(TZRL_WarpConfiguration& Warp, TZRL_MultiheadRenderer* Renderer)
    : FWarp(Warp), FRenderer(Renderer) {}

bool TZRL_WarpOutputView::UseDepthBuffer() const { return FWarp.UseDepthBuffer(); }

void TZRL_WarpOutputView::ResetDelete() {
    TRenderingLock lock(FRenderer);
    FMeshes.clear();
    FDrawVertices.clear();
}

const TZRL_WarpRenderMesh* TZRL_WarpOutputView::Prepare(int32_t HeadID, int32_t ViewportOffsetPixels,
                                                        int32_t TextureWidth, int32_t TextureHeight) {
    TRenderingLock lock(FRenderer);
    if (!lock)
        return nullptr;
    TZRL_WarpRenderMesh& mesh = FMeshes[HeadID];
    const bool rebuild = mesh.Vertices.empty() || mesh.BuiltMeshTag != FWarp.MeshRebuildTag() ||
                         mesh.ViewportOffsetPixels != ViewportOffsetPixels || mesh.TextureWidth != TextureWidth ||
                         mesh.TextureHeight != TextureHeight;
    if (!rebuild)
        return &mesh;
    try {
        mesh.BuiltMeshTag = FWarp.MeshRebuildTag();
        mesh.BuiltStateTag = FWarp.StateUpdateTag();
        mesh.ViewportOffsetPixels = ViewportOffsetPixels;
        mesh.TextureWidth = TextureWidth;
        mesh.TextureHeight = TextureHeight;
        FWarp.SetOutputViewportOffset(ViewportOffsetPixels, TextureWidth, TextureHeight);
        FWarp.CalculateWarpPoints();
        const int32_t gx = std::max(FWarp.GridResolutionX(), 1), gy = std::max(FWarp.GridResolutionY(), 1);
        mesh.Vertices.assign(size_t(gx + 1) * size_t(gy + 1), TZRL_D3D_Warp_Vertex{});
        for (int32_t i = 0; i <= gy; ++i)
            for (int32_t j = 0; j <= gx; ++j)
                FWarp.CalcWarpVertexFor(float(double(j) / gx), float(double(i) / gy),
                                        mesh.Vertices[size_t(i) * size_t(gx + 1) + size_t(j)], false, nullptr);
        mesh.Indices = Warp_GridIndices(gx, gy);
        ++mesh.Builds;
        return &mesh;
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_WarpConfiguration.Prepare exception: ") + QString::fromLocal8Bit(e.what()));
        FMeshes.erase(HeadID);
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

    std::vector<TD3DTLVertex> projected(mesh->Vertices.size());
    for (size_t k = 0; k < mesh->Vertices.size(); ++k) {
        const TZRL_D3D_Warp_Vertex& v = mesh->Vertices[k];
        double c[4];
        for (int col = 0; col < 4; ++col)
            c[col] = double(v.x) * m.m[0][col] + double(v.y) * m.m[1][col] + double(v.z) * m.m[2][col] + m.m[3][col];
        const double w = std::fabs(c[3]) > 1e-12 ? c[3] : 1e-12;
        TD3DTLVertex& t = projected[k];
        t.sx = float(hx + (c[0] / w + 1) * 0.5 * hw);
        t.sy = float(hy + (1 - c[1] / w) * 0.5 * hh);
        t.sz = float(c[2] / w);
        t.rhw = float(1 / w);
        t.diffuse = 0xFFFFFFFFu;
        t.tu = v.tu;
        t.tv = v.tv;
    }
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
    if (!warp)
        return nullptr;
    auto& view = FViews[warp];
    if (!view)
        view = std::make_unique<TZRL_WarpOutputView>(*warp, FManager.Assigned_Renderer());
    return view.get();
}

gl::TTextureHandle TZRL_Multihead_WarpSource::GetSoftedgeMaskTexture(int32_t HeadIndex, TZRL_ViewportSoftedgeArea Area) {
    return SoftedgeMaskTexture ? SoftedgeMaskTexture(HeadIndex, Area) : gl::TTextureHandle{};
}

void TZRL_Multihead_WarpSource::ResetSoftedgeMasks() {
    if (ResetMasks)
        ResetMasks();
}

void TZRL_Multihead_WarpSource::ResetWarps() {
    for (auto& [warp, view] : FViews)
        view->ResetDelete();
}

TZRL_WarpRendererComponent::TZRL_WarpRendererComponent(TZRL_D3D_Renderer* Renderer)
    : FRenderer(Renderer), FRendererView(std::make_unique<TZRL_MultiheadRendererOverRenderer>(Renderer)) {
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
    FRenderer->WarpAndMaskSource = FSource.get();
}

TZRL_WarpRendererComponent::~TZRL_WarpRendererComponent() {
    if (FRenderer->WarpAndMaskSource == FSource.get())
        FRenderer->WarpAndMaskSource = nullptr;
    FSource->ForgetWarps();
    FSource.reset();
    FManager->UnloadWarps();
}

} // namespace marlith
