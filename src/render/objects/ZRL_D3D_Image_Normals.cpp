// Normal vectors of grid objects. Face normals are plain cross products and
// vertex normals plain sums of the six face normals around a grid point, so
// larger triangles weigh more; the device normalises them when lighting.
// Smooth lighting first computes every face normal (one task), then sums
// them at the grid points; every grid point is written by one item.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <cmath>

namespace marlith {

namespace {
bool Finite(const TD3DVector& V) {
    return std::isfinite(V.x) && std::isfinite(V.y) && std::isfinite(V.z);
}

// The normal stage's view of the grid of one object.
struct TNormalGrid {
    TZRL_D3D_VertexTriangle* List;
    TZRL_D3D_VertexTriangle_AdditionalInfos* Infos;
    TZRL_D3D_VertexTriangle_AdditionalInfos* const* Sorted;
    int32_t NX, NY, Count;
    bool Invert;

    // Triangle (row, column) of the grid, as index into the list.
    int32_t At(int32_t Row, int32_t Col) const { return Sorted[static_cast<size_t>(Row) * NX + Col]->TriangleIndex; }
    TD3DVector Face(int32_t Tri) const {
        const TD3DVector& p0 = List[Tri].V[0].vP;
        const TD3DVector& p1 = List[Tri].V[1].vP;
        const TD3DVector& p2 = List[Tri].V[2].vP;
        TD3DVector a, b, n;
        D3DVec3Subtract(a, p0, p1);
        D3DVec3Subtract(b, p0, p2);
        if (Invert)
            D3DVec3Cross(n, b, a);
        else
            D3DVec3Cross(n, a, b);
        return n;
    }
    // Sum of the face normals of the six triangles around a corner.
    TD3DVector Sum(int32_t Tri, int Corner) const {
        TD3DVector s{0.0f, 0.0f, 0.0f};
        const int32_t* n = Infos[Tri].NeighboringTrinagleIndexes + Corner * 6;
        for (int i = 0; i < 6; ++i) {
            const TD3DVector& f = Infos[n[i]].FaceNormalVector;
            s.x += f.x;
            s.y += f.y;
            s.z += f.z;
        }
        return s;
    }
    void Set(int32_t Tri, int V, const TD3DVector& N) const { List[Tri].V[V].vN = N; }
};

// Vertex names in a cell: the first triangle is A, B, C, the second D, C, B.
enum { VA = 0, VB = 1, VC = 2, VD = 0 };
enum { SecondC = 1, SecondB = 2 };

// Phase 2: the first-line points A of every cell of row R.
void SmoothRow(const TNormalGrid& G, int32_t R) {
    for (int32_t c = 0; 2 * c < G.NX; ++c) {
        const int32_t col = 2 * c;
        if (static_cast<int64_t>(R) * G.NX + col >= G.Count)
            continue;
        const TD3DVector n = G.Sum(G.At(R, col), 0);
        if (!Finite(n))
            continue;
        G.Set(G.At(R, col), VA, n);
        if (col - 1 >= 0)
            G.Set(G.At(R, col - 1), SecondB, n);
        if (col - 2 >= 0)
            G.Set(G.At(R, col - 2), VB, n);
        if (R - 1 >= 0) {
            if (col - 1 >= 0)
                G.Set(G.At(R - 1, col - 1), VD, n);
            if (col < G.NX)
                G.Set(G.At(R - 1, col), VC, n);
            if (col + 1 < G.NX)
                G.Set(G.At(R - 1, col + 1), SecondC, n);
        }
    }
}

// Phase 3, cell K >= 1 of the last row: its second-line point C.
void SmoothLastLineCell(const TNormalGrid& G, int32_t K) {
    const int32_t L = G.NY - 1, col = 2 * K;
    const TD3DVector n = G.Sum(G.At(L, col), 2);
    if (!Finite(n))
        return;
    G.Set(G.At(L, col), VC, n);
    G.Set(G.At(L, col - 1), VD, n);
    if (col + 1 < G.NX)
        G.Set(G.At(L, col + 1), SecondC, n);
}

void SmoothLastLineFirstCell(const TNormalGrid& G) {
    const int32_t L = G.NY - 1;
    const TD3DVector n = G.Sum(G.At(L, 0), 2);
    if (!Finite(n))
        return;
    G.Set(G.At(L, 0), VC, n);
    if (G.NX > 1)
        G.Set(G.At(L, 1), SecondC, n);
}

// Phase 4: point B of the last cell of row 0.
void SmoothFirstRowCorner(const TNormalGrid& G) {
    const TD3DVector n = G.Sum(G.At(0, G.NX - 1), 2);
    if (!Finite(n))
        return;
    G.Set(G.At(0, G.NX - 1), SecondB, n);
    if (G.NX >= 2)
        G.Set(G.At(0, G.NX - 2), VB, n);
}

// Phase 5: point B of the last cell of row R >= 1.
void SmoothLastColumnRow(const TNormalGrid& G, int32_t R) {
    if (G.NX < 2)
        return;
    const TD3DVector n = G.Sum(G.At(R, G.NX - 2), 1);
    if (!Finite(n))
        return;
    G.Set(G.At(R, G.NX - 2), VB, n);
    G.Set(G.At(R, G.NX - 1), SecondB, n);
    G.Set(G.At(R - 1, G.NX - 1), VD, n);
}
} // namespace

void TZRL_D3D_Image::CalcNormalVectors() {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    const TQuovanta_CompleteObjectDeviceStatus* status = drawer ? drawer->Used_Object_Status : nullptr;
    const TZRL_LightsArray* lights = status ? &status->S.SetParametersStatus.UsedLights : nullptr;
    InvertNormals = lights && lights->InvertNormalVectors;
    if (status && status->S.Scale.z < 0.0f)
        InvertNormals = !InvertNormals;
    if (FTriangleListCount < 1 || FNumTrianglesX < 1 || FLayoutType != qvltImage ||
        static_cast<int64_t>(FObjectTriangleList.size()) < FTriangleListCount)
        return;
    if (FAssigned_Renderer)
        ZRL_AtomicAdd(FAssigned_Renderer->TotalNormalCalculationsCount, FVertexListCount);
    const bool zeroDepth = status && status->S.Scale.z == 0.0f;
    const bool flat = lights && lights->FlatLights;
    // One task per phase: a phase reads what the one before finished.
    RunPrepareTask([this] { DoCalcNormalVectors(); });
    if (zeroDepth || flat || FNumTrianglesY < 1 ||
        static_cast<int64_t>(FObjectTriangleList_YXSortedIndexes.size()) <
            static_cast<int64_t>(FNumTrianglesX) * FNumTrianglesY)
        return;
    const TNormalGrid G{FObjectTriangleList.data(), FObjectTriangleList_AdditionalInfos.data(),
                        FObjectTriangleList_YXSortedIndexes.data(), FNumTrianglesX, FNumTrianglesY,
                        FTriangleListCount, InvertNormals};
    // The smoothing phases read only the finished face normals and each
    // grid point belongs to one item of one phase: they share one task, each
    // phase with its own counter.
    RunPrepareTask([this, G] {
        // A row writes the corners it shares with the row above: rows taken
        // a few at a time keep the threads off each other's lines but at
        // the ends of their runs.
        constexpr int32_t rowsPerItem = 4;
        const int32_t rowItems = (G.NY + rowsPerItem - 1) / rowsPerItem;
        for (int32_t i = NextRenderHelperIndexY1(); i < rowItems; i = NextRenderHelperIndexY1())
            for (int32_t r = i * rowsPerItem; r < std::min(G.NY, (i + 1) * rowsPerItem); ++r)
                SmoothRow(G, r);
        if (FRenderHelperCurrentIndex_A.fetch_add(1) == -1) {
            SmoothLastLineFirstCell(G);
            SmoothFirstRowCorner(G);
        }
        const int32_t lastLineCells = (G.NX - 1) / 2;
        for (int32_t i = NextRenderHelperIndexX1(); i < lastLineCells; i = NextRenderHelperIndexX1())
            SmoothLastLineCell(G, i + 1);
        const int32_t lastColumnRows = G.NY - 1;
        for (int32_t i = NextRenderHelperIndexY2(); i < lastColumnRows; i = NextRenderHelperIndexY2())
            SmoothLastColumnRow(G, G.NY - 1 - i);
    });
}

// Face normals (and, with flat lighting or zero depth, the vertex normals),
// one triangle per item, taken in blocks.
void TZRL_D3D_Image::DoCalcNormalVectors() {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    const TQuovanta_CompleteObjectDeviceStatus* status = drawer ? drawer->Used_Object_Status : nullptr;
    const bool zeroDepth = status && status->S.Scale.z == 0.0f;
    const bool flat = status && status->S.SetParametersStatus.UsedLights.FlatLights;
    const TNormalGrid G{FObjectTriangleList.data(), FObjectTriangleList_AdditionalInfos.data(), nullptr,
                        FNumTrianglesX, FNumTrianglesY, FTriangleListCount, InvertNormals};
    const TD3DVector flatZ{0.0f, 0.0f, InvertNormals ? -1.0f : 1.0f};
    // A degenerate triangle takes this thread's last good normal.
    TD3DVector last = flatZ;
    ForEachRenderHelperItem(FTriangleListCount, [&](int32_t t) {
        TD3DVector n = zeroDepth ? flatZ : G.Face(t);
        if (!Finite(n))
            n = last;
        last = n;
        FObjectTriangleList_AdditionalInfos[static_cast<size_t>(t)].FaceNormalVector = n;
        if (zeroDepth || flat)
            for (int v = 0; v < 3; ++v)
                G.Set(t, v, n);
    });
}

void TZRL_D3D_Image::CalcNormalVectors_SingleThreaded() {
    const bool saved = ActuallyAllowMultithreading;
    ActuallyAllowMultithreading = false;
    try {
        CalcNormalVectors();
    } catch (...) {
    }
    ActuallyAllowMultithreading = saved;
}

} // namespace marlith
