// Drawing another object's content: the object shares the other object's
// textures and surfaces (each with a reference of its own) and copies its
// geometry, so that the other object may reload or unload without changing
// what this one shows.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Model.h"

namespace marlith {

namespace {

// How long the other object's access area is waited for.
constexpr int64_t TakeOverWaitMS = 1000;

// The same entries, found in Own at the positions they have in Other.
void MapIndexes(const std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*>& Other,
                const TZRL_D3D_TriangleList_AdditionalInfos& OtherInfos,
                std::vector<TZRL_D3D_VertexTriangle_AdditionalInfos*>& Own,
                TZRL_D3D_TriangleList_AdditionalInfos& OwnInfos) {
    // The additional infos are copied into another vector, so a pointer into Other's vector is
    // turned into a position and back into a pointer. The entry at position 5 there becomes the
    // entry at position 5 here. A null entry or a position outside OwnInfos gives null instead of
    // being dropped, which keeps the order and length of the list. The pointers hold until
    // OwnInfos is resized or replaced.
    Own.clear();
    Own.reserve(Other.size());
    for (TZRL_D3D_VertexTriangle_AdditionalInfos* entry : Other) {
        const ptrdiff_t at = entry && !OtherInfos.empty() ? entry - OtherInfos.data() : -1;
        Own.push_back(at >= 0 && size_t(at) < OwnInfos.size() ? &OwnInfos[size_t(at)] : nullptr);
    }
}

} // namespace

void TZRL_D3D_Image::ShareTexture(gl::TTextureHandle& Own, gl::TTextureHandle Other) {
    // Own's old reference goes first. If both objects already share the texture, the other
    // object's reference keeps it alive until the new one is added.
    ReleaseTexture(Own);
    const auto device = FAssigned_Renderer ? FAssigned_Renderer->RenderDevice() : nullptr;
    if (Other && device) {
        device->AddRefTexture(Other);
        Own = Other;
    }
}

void TZRL_D3D_Image::ShareSurface(gl::TSurfaceRef& Own, const gl::TSurfaceRef& Other) {
    if (!Own.IsNil() && FAssigned_Renderer)
        FAssigned_Renderer->ReleaseSurface(Own, false, false);
    // Cleared here so that Own stays nil when Other is nil or there is no device.
    Own = {};
    const auto device = FAssigned_Renderer ? FAssigned_Renderer->RenderDevice() : nullptr;
    if (!Other.IsNil() && device) {
        // The reference is counted on the texture behind the surface, not on the surface record,
        // which is merely copied.
        device->AddRefTexture(Other.Texture);
        Own = Other;
    }
}

bool TZRL_D3D_Image::TakeOverContent(TZRL_D3D_Image& O, QString& Info) {
    Info += QStringLiteral("\r\n Draw Object of [") + QString::number(O.Address()) + QStringLiteral("]");
    // An object that is not ready: a new ID makes the loader try again.
    const auto notReady = [&] {
        FForcedObjectID.store(NewObjectID());
        return false;
    };
    // The loaded flag is tested first so that an unloaded object costs no wait. It is tested again
    // once the area is held, because the object may have been unloaded during the wait.
    if (!O.ObjectLoaded() || !O.Enter_ObjectAccessArea(TakeOverWaitMS))
        return notReady();
    // Declared after the area has been entered: the return above must not leave an area it does
    // not hold, while the returns below leave it through this destructor. The area stays held for
    // the whole copy, so O's lists and handles belong together.
    struct TLeave {
        TZRL_D3D_Image& O;
        ~TLeave() { O.Leave_ObjectAccessArea(); }
    } leave{O};
    if (!O.ObjectLoaded())
        return notReady();

    // Sizes of the picture and its tiles.
    FUsed_AspectRatio = O.FUsed_AspectRatio;
    FHeight = O.FHeight;
    FWidth = O.FWidth;
    FImage_SurfaceDesc = O.FImage_SurfaceDesc;
    const TValuesPtr otherValues = O.Assigned_Values();
    FUsed_ImageWorldAspectRatio = otherValues ? otherValues->ImageWorldAspectRatio : O.FUsed_ImageWorldAspectRatio;
    FTextureCount = O.FTextureCount;
    FTextureSizeX = O.FTextureSizeX;
    FTextureSizeY = O.FTextureSizeY;
    FTextureUsedSizeX = O.FTextureUsedSizeX;
    FTextureUsedSizeY = O.FTextureUsedSizeY;
    FNumSubQuadersPerTexture = O.FNumSubQuadersPerTexture;
    // Derived from the cells: a cell is two triangles of three vertices, so 4 cells give 8
    // triangles and 24 vertices.
    FNumTrianglesPerTexture = 2 * FNumSubQuadersPerTexture;
    FNumVertexesPerTexture = 6 * FNumSubQuadersPerTexture;
    FNumTexturesX = O.FNumTexturesX;
    FNumTexturesY = O.FNumTexturesY;

    // Textures and surfaces, shared.
    for (size_t eye = 0; eye < 2; ++eye) {
        // The old references are given up before assign overwrites the handles; afterwards there
        // would be nothing left to release them by. The new entries start as null handles, which
        // ShareTexture then fills.
        for (auto& t : FTextures[eye])
            ReleaseTexture(t);
        FTextures[eye].assign(O.FTextures[eye].size(), gl::TTextureHandle{});
        for (size_t i = 0; i < O.FTextures[eye].size(); ++i)
            ShareTexture(FTextures[eye][i], O.FTextures[eye][i]);
    }
    FMask1To1Faktor = O.FMask1To1Faktor;
    FRendertargetSurfaceDesc = O.FRendertargetSurfaceDesc;
    FRendertargetMotionBlurFormat = O.FRendertargetMotionBlurFormat;
    FRendertargetDepthBufferFormat = O.FRendertargetDepthBufferFormat;
    for (size_t eye = 0; eye < 2; ++eye) {
        for (size_t level = 0; level < 3; ++level) {
            ShareSurface(FRendertargetSurface[eye][level], O.FRendertargetSurface[eye][level]);
            ShareSurface(FRendertargetSurfaceMultiSampled[eye][level], O.FRendertargetSurfaceMultiSampled[eye][level]);
            ShareSurface(FRendertargetMotionBlurSurface[eye][level], O.FRendertargetMotionBlurSurface[eye][level]);
            ShareSurface(FRendertargetDepthBufferSurface[eye][level], O.FRendertargetDepthBufferSurface[eye][level]);
            ShareTexture(FRendertargetMotionBlurTexture[eye][level], O.FRendertargetMotionBlurTexture[eye][level]);
        }
        for (size_t mask = 0; mask < 2; ++mask)
            ShareTexture(FMaskTexture[eye][mask], O.FMaskTexture[eye][mask]);
    }
    FRendertargetMotionBlurSurfaceNeedsInitialClear = O.FRendertargetMotionBlurSurfaceNeedsInitialClear;
    FRendertargetSurfaceNeedsInitialClear = O.FRendertargetSurfaceNeedsInitialClear;
    // The flags are atomics, which cannot be assigned as whole arrays, so they are carried over
    // one by one.
    for (size_t eye = 0; eye < FRendertargetSurfaceCleared.size(); ++eye)
        for (size_t level = 0; level < FRendertargetSurfaceCleared[eye].size(); ++level)
            FRendertargetSurfaceCleared[eye][level].store(O.FRendertargetSurfaceCleared[eye][level].load());

    // The geometry, copied and set back to the reference shape.
    FTriangleListCount = O.FTriangleListCount;
    FVertexListCount = O.FVertexListCount;
    FModelVertexListSize = FTransformedVertexListSize = int32_t(sizeof(TZRL_D3D_Vertex)) * FVertexListCount;
    FNumTrianglesX = O.FNumTrianglesX;
    FNumTrianglesY = O.FNumTrianglesY;
    // Copied before MapIndexes runs further down, since the sorted lists will point into this
    // vector.
    FObjectTriangleList_AdditionalInfos = O.FObjectTriangleList_AdditionalInfos;
    ReleaseBuffer(FObjectTriangleListSWVertexBuffer);
    ReleaseBuffer(FTransformedVertexBufferVBuff);
    ReleaseBuffer(FHWVertexBufferToDrawVBuff_Static);
    ReleaseBuffer(FHWVertexBufferToDrawVBuff_Dynamic);
    FObjectTriangleList = O.FObjectTriangleList;
    // Without triangles there is nothing to make buffers for, and both counts are set to 0 to
    // match the empty list.
    if (FObjectTriangleList.empty()) {
        FTriangleListCount = FVertexListCount = 0;
    } else {
        CreateGridVertexBuffers();
        for (const TZRL_D3D_VertexTriangle_AdditionalInfos& info : FObjectTriangleList_AdditionalInfos) {
            // An info whose index lies outside the list is skipped, because the index is used to
            // address the triangle.
            if (info.TriangleIndex < 0 || size_t(info.TriangleIndex) >= FObjectTriangleList.size())
                continue;
            TZRL_D3D_VertexTriangle& tri = FObjectTriangleList[size_t(info.TriangleIndex)];
            for (size_t m = 0; m < 3; ++m) {
                // The copied triangles may hold positions and texture coordinates that were
                // changed for drawing. These three fields return to the reference shape; the rest
                // of the vertex keeps the copied values.
                tri.V[m].vP = info.Data.ReferencePos.C[m].V;
                tri.V[m].vT[0] = info.Data.Tex0Coords.C[m];
                tri.V[m].vT[1] = info.Data.Tex1Coords.C[m];
            }
        }
    }
    TZRL_Object_Drawer* own = FAssigned_ObjectDrawer.load();
    TZRL_Object_Drawer* other = O.FAssigned_ObjectDrawer.load();
    if (own && other && own->Used_Object_Status && other->Used_Object_Status)
        own->Used_Object_Status->Actual_ModifiersStatusChanged = other->Used_Object_Status->Actual_ModifiersStatusChanged;
    // O's sorted lists point into O's own infos. Copied as they are, they would dangle as soon as
    // O reloads, so they are mapped to this object's infos.
    MapIndexes(O.FObjectTriangleList_SortedDrawingIndexes, O.FObjectTriangleList_AdditionalInfos,
               FObjectTriangleList_SortedDrawingIndexes, FObjectTriangleList_AdditionalInfos);
    MapIndexes(O.FObjectTriangleList_YXSortedIndexes, O.FObjectTriangleList_AdditionalInfos,
               FObjectTriangleList_YXSortedIndexes, FObjectTriangleList_AdditionalInfos);

    // The model: its mesh copied into buffers of this object, its material
    // textures shared.
    Release3DModel();
    if (O.FModel) {
        // A mesh of its own is filled, not O's pointer shared, so a later change to O's mesh does
        // not reach this object.
        auto mesh = std::make_shared<TZRL_ModelMesh>();
        mesh->Stride = O.FModel->Stride;
        mesh->Initial = O.FModel->Initial;
        mesh->Worker = O.FModel->Worker;
        mesh->Indices = O.FModel->Indices;
        mesh->Subsets = O.FModel->Subsets;
        mesh->Materials = O.FModel->Materials;
        mesh->MissingLevel = O.FModel->MissingLevel;
        mesh->TexturePath = O.FModel->TexturePath;
        // The handles are not copied with the other members: each needs a reference of its own,
        // which ShareTexture adds.
        mesh->Textures.assign(O.FModel->Textures.size(), gl::TTextureHandle{});
        for (size_t i = 0; i < mesh->Textures.size(); ++i)
            ShareTexture(mesh->Textures[i], O.FModel->Textures[i]);
        FModel = mesh;
        // A failure is logged and does not undo the take-over: the mesh stays in FModel and the
        // method still returns true.
        if (FAILED(CreateModelBuffers(*mesh)))
            RendererLog(QStringLiteral("CloneMesh(ImageToDraw.MeshModel_Worker -> MeshModel_VRAM): FAILED"));
    }

    // The text's font, shared.
    if (FZRLFont)
        FZRLFont->Reference_ReleaseAndNil(FZRLFont);
    // Runs after the old font has been given up. Without a font in O, this object ends up without
    // one too.
    if (O.FZRLFont)
        FZRLFont = O.FZRLFont->Reference_Add();
    FLayoutType = O.FLayoutType;
    return true;
}

} // namespace marlith
