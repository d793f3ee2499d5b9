// Texture coordinates of the three texture stages of an image object: each
// marked stage gets its transform (aspect of the mask, mask position, scale
// and rotation), the drawer's texture transform matrix, and, for software
// operations, new coordinates in the triangle list, one grid cell per item,
// or in a 3D model's working mesh, one vertex per item, from the coordinates
// the model was loaded with.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Model.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace marlith {

namespace {
// A row of the texture-coordinate operations: Param holds the transform
// flags, Param2 the coordinate-index flags (not 0: the device generates the
// coordinates).
const TZRL_D3DParameter2* TexCoordOpRow(uint32_t Op) {
    // Null for an operation beyond the table. CalcMaskCoords then leaves the identity matrix in
    // place, and the two methods that write coordinates return.
    return Op < TexCoordOpParams.size() ? &TexCoordOpParams[Op] : nullptr;
}
} // namespace

// Works in two rounds over the marked stages. The first fills the per-stage data and the drawer's
// matrix; the second hands the coordinate work on and clears the marks. Without a drawer or its
// status it returns with the marks still set, so a later call can do the work.
void TZRL_D3D_Image::CalcMaskCoords() {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || !drawer->Used_Object_Status)
        return;
    const TQuovanta_CompleteObjectDeviceStatus& status = *drawer->Used_Object_Status;
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    // A model that does not bring its own textures takes its coordinates
    // from here, written into its working mesh.
    std::shared_ptr<TZRL_ModelMesh> mesh;
    if (FLayoutType == qvlt3DModel && FModel) {
        const TValuesPtr values = Assigned_Values();
        bool wanted = false;
        for (int s = 0; s < 3; ++s)
            wanted = wanted || (NeedsToCalcTextureCoords[static_cast<size_t>(s)] && IsTextureThereForTexLevel(s));
        // The working mesh is written at the same byte offsets the loaded coordinates are read
        // from, so Initial and Worker must be of equal size.
        if (values && !values->ThreeDeeModelLoadOwnTextures && wanted && FModel->NumVertices() > 0 &&
            FModel->Initial.size() == FModel->Worker.size())
            mesh = FModel;
    }
    const int32_t meshVertices = mesh ? int32_t(mesh->NumVertices()) : 0;
    for (int s = 0; s < 3; ++s) {
        if (!NeedsToCalcTextureCoords[static_cast<size_t>(s)])
            continue;
        FVertexData_Modified = true;
        if (renderer)
            ZRL_AtomicAdd(renderer->TotalMaskCalculationsCount, meshVertices > 0 ? meshVertices : FVertexListCount);
        // The target numbers of a stage lie two after those of the stage before: stage 2 marks
        // otTex0U + 4 and otTex0V + 4.
        Updated_Target[otTex0U + 2 * s] = true;
        Updated_Target[otTex0V + 2 * s] = true;

        TD3DMatrix& M = drawer->TextureTransformMatrix[static_cast<size_t>(s)];
        D3DMatrixIdentity(M);

        const TQuovanta_MaskCoordsDeviceStatus& mask = status.Actual_MaskCoordsDeviceStatus[static_cast<size_t>(s)];
        TZRL_DoCalcMaskCoords_PerStage_DataSet& t = FDoCalcMaskCoords_PerStage_DataSet[static_cast<size_t>(s)];
        if (s == 0 || FLayoutType != qvltImage) {
            t.ScaleX = t.ScaleY = 1.0f;
            t.Offset = 0.0f;
            t.OffsetAfterRotation = 0.5f;
            t.Pivot = 0.5f;
        } else {
            // Mask coordinates are treated as counted from the middle of the image plane: the
            // offset moves 0 to 0.5, the middle of the mask, and there is no pivot to take off
            // first. Stage 0 and other layouts turn about a pivot of 0.5 instead.
            t.Offset = 0.5f;
            t.OffsetAfterRotation = 0.5f;
            t.Pivot = 0.0f;
            // Coordinates are divided by the scale, so a larger one spreads the mask wider. A
            // ratio of 2 gives 2 by 1, 0.5 gives 1 by 2, and 0 counts as 1.
            const float a = FUsed_AspectRatio[static_cast<size_t>(s)];
            if (a > 1.0f) {
                t.ScaleX = a;
                t.ScaleY = 1.0f;
            } else {
                t.ScaleX = 1.0f;
                t.ScaleY = a != 0.0f ? 1.0f / a : 1.0f;
            }
            // Over the limit both scales shrink by the same factor, which keeps the proportion: 2
            // by 1 with a limit of 1.5 for X becomes 1.5 by 0.75. The mask's own scale is
            // multiplied in afterwards and is not limited.
            if (t.ScaleX > FMask1To1FaktorX()) {
                t.ScaleY *= FMask1To1FaktorX() / t.ScaleX;
                t.ScaleX = FMask1To1FaktorX();
            }
            if (t.ScaleY > FMask1To1FaktorY()) {
                t.ScaleX *= FMask1To1FaktorY() / t.ScaleY;
                t.ScaleY = FMask1To1FaktorY();
            }
        }
        t.ScaleX *= mask.Scale.u;
        t.ScaleY *= mask.Scale.v;
        // Used for the matrix below; each marked stage overwrites them. Pos.v goes in with the
        // opposite sign to Pos.u, as v runs downwards in a texture.
        CenterX = t.OffsetAfterRotation + mask.Pos.u;
        CenterY = t.OffsetAfterRotation - mask.Pos.v;
        const double angle = -static_cast<double>(mask.Rotation) * std::numbers::pi / 180.0;
        t.Cos = static_cast<float>(std::cos(angle));
        t.Sin = static_cast<float>(std::sin(angle));

        const TZRL_D3DParameter2* op = TexCoordOpRow(status.S.SetParametersStatus.TexCoordOp[static_cast<size_t>(s)]);
        if (op && op->Param != 0) {
            // The matrix is for row vectors, with the shift in row 2: take off the centre, rotate,
            // divide by the scale, add 0.5. Unrotated with Pos.u 0.1 and scale 2 the centre is
            // 0.6, so u = 1 becomes 0.4 / 2 + 0.5 = 0.7. The divisions cover the shift row too,
            // since the scale applies after centring.
            if (mask.Rotation != 0.0f) {
                M.m[0][0] = t.Cos;
                M.m[0][1] = t.Sin;
                M.m[1][0] = -t.Sin;
                M.m[1][1] = t.Cos;
                M.m[2][0] = -CenterX * t.Cos + CenterY * t.Sin;
                M.m[2][1] = -CenterX * t.Sin - CenterY * t.Cos;
            } else {
                M.m[2][0] = -CenterX;
                M.m[2][1] = -CenterY;
            }
            if (t.ScaleX != 1.0f) {
                M.m[0][0] /= t.ScaleX;
                M.m[1][0] /= t.ScaleX;
                M.m[2][0] /= t.ScaleX;
            }
            if (t.ScaleY != 1.0f) {
                M.m[0][1] /= t.ScaleY;
                M.m[1][1] /= t.ScaleY;
                M.m[2][1] /= t.ScaleY;
            }
            M.m[2][0] += 0.5f;
            M.m[2][1] += 0.5f;
        }
    }
    // The coordinates are computed with the modifiers' stages, cell block by
    // cell block (RunQueuedCellStages); the mark is taken now.
    for (int s = 0; s < 3; ++s) {
        bool& marked = NeedsToCalcTextureCoords[static_cast<size_t>(s)];
        if (!marked)
            continue;
        // The mesh is worked on at once, a picture's cells when the queued stage runs. A model
        // without a mesh to fill also lands in the queue, where DoCalcMaskCoords returns because
        // of the layout.
        if (mesh)
            DoCalcMaskCoords_Mesh(s, *mesh);
        else
            QueueCellStage([this, s](const TZRL_CellRange& Range) { DoCalcMaskCoords(s, Range); });
        marked = false;
    }
    // Drawing takes the working mesh into the model's vertex buffer.
    if (mesh)
        mesh->WorkerChanged.Value.store(true);
}

// Reads the coordinates as loaded and writes the working ones, so repeated calls do not add up.
// Item i writes the coordinates of vertex i alone, which makes the items independent of their
// order.
void TZRL_D3D_Image::DoCalcMaskCoords_Mesh(int32_t Stage, TZRL_ModelMesh& Mesh) {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || !drawer->Used_Object_Status || Stage < 0 || Stage > 2)
        return;
    const TQuovanta_CompleteObjectDeviceStatus& status = *drawer->Used_Object_Status;
    const TZRL_D3DParameter2* op = TexCoordOpRow(status.S.SetParametersStatus.TexCoordOp[static_cast<size_t>(Stage)]);
    // Only the software operation writes coordinates; the others leave them
    // to the device's transform or generation.
    if (!op || op->Param != 0 || op->Param2 != 0)
        return;
    const TQuovanta_MaskCoordsDeviceStatus& mask = status.Actual_MaskCoordsDeviceStatus[static_cast<size_t>(Stage)];
    const TZRL_DoCalcMaskCoords_PerStage_DataSet t = FDoCalcMaskCoords_PerStage_DataSet[static_cast<size_t>(Stage)];
    const bool rotated = mask.Rotation != 0.0f;
    const int32_t count = int32_t(Mesh.NumVertices());
    RunPrepareTask([&] {
        ForEachRenderHelperItem(count, [&](int32_t i) {
            const TZRL_D3D_TexCoord c = Mesh.InitialTex(uint32_t(i), Stage);
            // With Pivot 0.5, Pos.u 0.1 and ScaleX 2, an unrotated u of 0.75 becomes 0.15 / 2 +
            // 0.5 = 0.575.
            const float x = c.u - mask.Pos.u - t.Pivot;
            const float y = c.v + mask.Pos.v - t.Pivot;
            TZRL_D3D_TexCoord& out = Mesh.Tex(uint32_t(i), Stage);
            if (!rotated) {
                out.u = x / t.ScaleX + t.OffsetAfterRotation;
                out.v = y / t.ScaleY + t.OffsetAfterRotation;
            } else {
                out.u = (x * t.Cos - y * t.Sin) / t.ScaleX + t.OffsetAfterRotation;
                out.v = (x * t.Sin + y * t.Cos) / t.ScaleY + t.OffsetAfterRotation;
            }
        });
    });
}

void TZRL_D3D_Image::DoCalcMaskCoords(int32_t Stage, const TZRL_CellRange& Range) {
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!drawer || !drawer->Used_Object_Status || Stage < 0 || Stage > 2)
        return;
    const TQuovanta_CompleteObjectDeviceStatus& status = *drawer->Used_Object_Status;
    const TZRL_D3DParameter2* op = TexCoordOpRow(status.S.SetParametersStatus.TexCoordOp[static_cast<size_t>(Stage)]);
    if (!op || op->Param2 != 0 || FLayoutType != qvltImage)
        return;
    const TQuovanta_MaskCoordsDeviceStatus& mask = status.Actual_MaskCoordsDeviceStatus[static_cast<size_t>(Stage)];
    const TZRL_DoCalcMaskCoords_PerStage_DataSet t = FDoCalcMaskCoords_PerStage_DataSet[static_cast<size_t>(Stage)];
    // With a device transform the coordinates are still written, unlike in the mesh version: just
    // shifted by Offset, so that they suit the centre built into the matrix.
    const bool software = op->Param == 0;
    const bool rotated = mask.Rotation != 0.0f;
    // Stage 0 looks up the picture's own coordinates, the masks the image
    // plane's.
    auto reference = [&](const TZRL_D3D_VertexTriangle_AdditionalInfos& I, int V) -> TZRL_D3D_TexCoord {
        return Stage == 0 ? I.Data.Tex0Coords.C[V] : I.RefData.RefCoords.C[V];
    };
    auto map = [&](TZRL_D3D_TexCoord c) -> TZRL_D3D_TexCoord {
        TZRL_D3D_TexCoord r;
        if (!software) {
            r.u = c.u + t.Offset;
            r.v = c.v + t.Offset;
        } else if (!rotated) {
            r.u = (c.u - mask.Pos.u) / t.ScaleX + t.Offset;
            r.v = (c.v + mask.Pos.v) / t.ScaleY + t.Offset;
        } else {
            const float x = c.u - t.Pivot - mask.Pos.u;
            const float y = c.v - t.Pivot + mask.Pos.v;
            r.u = (x * t.Cos - y * t.Sin) / t.ScaleX + t.OffsetAfterRotation;
            r.v = (x * t.Sin + y * t.Cos) / t.ScaleY + t.OffsetAfterRotation;
        }
        return r;
    };
    for (int32_t k = Range.FirstCell; k < Range.EndCell; ++k) {
        // Cell k owns triangles 2k and 2k + 1, so cell 3 writes 6 and 7, and ranges that do not
        // overlap write to different triangles.
        const size_t a = static_cast<size_t>(2 * k), b = a + 1;
        TZRL_D3D_VertexTriangle& T1 = FObjectTriangleList[a];
        TZRL_D3D_VertexTriangle& T2 = FObjectTriangleList[b];
        for (int v = 0; v < 3; ++v)
            T1.V[v].Tex[Stage] = map(reference(FObjectTriangleList_AdditionalInfos[a], v));
        T2.V[0].Tex[Stage] = map(reference(FObjectTriangleList_AdditionalInfos[b], 0));
        // The two triangles share an edge. Taking over T1's results in swapped order saves two
        // calculations and makes the shared corners exactly equal, so no seam opens; T1 must be
        // done first.
        T2.V[1].Tex[Stage] = T1.V[2].Tex[Stage];
        T2.V[2].Tex[Stage] = T1.V[1].Tex[Stage];
    }
}

} // namespace marlith
