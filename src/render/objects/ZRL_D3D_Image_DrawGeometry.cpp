// Geometry submission of an image object: through every pass of the
// technique in use, the image grid streamed texture by texture into the
// object's device buffer (quick), or its visible triangles sorted back to
// front (sorted).

#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/fonts/ZRL_SurfaceFont.h"
#include "render/fonts/ZRL_SurfaceFont_Glyphs.h"

#include <algorithm>
#include <mutex>

namespace marlith {

namespace {

// The layouts of the mesh vertices, one per device and stride, kept while
// the device lives.
struct TSharedLayout {
    std::weak_ptr<gl::TRenderDevice> Device;
    gl::TRenderDevice* DevicePtr = nullptr;
    uint32_t Stride = 48;
    gl::TVertexLayoutHandle Handle;
};
std::mutex SharedLayoutsLock;
std::vector<TSharedLayout> SharedLayouts;

} // namespace

gl::TVertexLayoutHandle ZRL_MeshVertexLayout(const std::shared_ptr<gl::TRenderDevice>& Device, uint32_t Stride) {
    std::lock_guard lock(SharedLayoutsLock);
    std::erase_if(SharedLayouts, [](const TSharedLayout& L) { return L.Device.expired(); });
    for (const auto& l : SharedLayouts)
        if (l.DevicePtr == Device.get() && l.Stride == Stride)
            return l.Handle;
    gl::TVertexLayoutHandle handle;
    if (FAILED(Device->CreateVertexLayout(ZRL_LetterMeshElements(Stride), handle)))
        return {};
    SharedLayouts.push_back({Device, Device.get(), Stride, handle});
    return handle;
}

gl::TVertexLayoutHandle ZRL_ObjectVertexLayout(const std::shared_ptr<gl::TRenderDevice>& Device) {
    return ZRL_MeshVertexLayout(Device, 48);
}

namespace {

constexpr uint32_t VertexBytes = uint32_t(sizeof(TZRL_D3D_Vertex));
static_assert(sizeof(TZRL_D3D_Vertex) == 48);

// Clip coordinates of a position through world, view and projection (row
// vectors: the world acts first).
std::array<float, 4> ClipOf(const TZRL_D3D_Vertex& V, const TD3DMatrix& M) {
    std::array<float, 4> o{};
    for (int c = 0; c < 4; ++c)
        o[size_t(c)] = V.x * M.m[0][c] + V.y * M.m[1][c] + V.z * M.m[2][c] + M.m[3][c];
    return o;
}

} // namespace

HRESULT TZRL_D3D_Image::SubmitGeometry(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T) {
    if (!T)
        return E_FAIL;
    const TDrawMethod method = W.Status->S.SetParametersStatus.DrawMethod;
    // Sorted drawing is for image grids with their triangles in memory;
    // other objects submit nothing then.
    const bool sortable = FLayoutType == qvltImage && !FObjectTriangleList.empty();
    if (method == dmSorted && !sortable) {
        if (FLayoutType == qvltImage)
            W.Renderer->TotalSortedTriangles += FTriangleListCount;
        return E_FAIL;
    }
    const TZRL_TechniqueLock lock(T);
    if (!T->GetEffect(true))
        return E_FAIL;
    HRESULT result = E_FAIL;
    if (W.OwnEffect) {
        // The passes of the object's own effect, with their targets.
        result = RunShaderPasses(W, T);
    } else if (W.Stage == rsRenderContent) {
        // The fixed-function effect draws into the draw's target only.
        TZRL_ShaderRendering_Effect& fx = *T->BaseEffect();
        uint32_t passes = 0;
        HRESULT hr = fx.Begin(&passes);
        if (FAILED(hr))
            return hr;
        for (uint32_t p = 0; p < passes && !W.Ended; ++p) {
            if (FAILED(fx.BeginPass(p)))
                continue;
            SetCameraAndViewportParameters(T, true);
            fx.CommitChanges();
            BindStageTextures(W);
            result = SubmitLayout(W, p == 0);
            fx.EndPass();
        }
        fx.End();
    }
    if (method == dmSorted)
        W.Renderer->TotalSortedTriangles += FTriangleListCount;
    return result;
}

HRESULT TZRL_D3D_Image::SubmitLayout(TDrawWork& W, bool FirstPass) {
    W.Device->SetVertexLayout(ZRL_ObjectVertexLayout(W.Device));
    if (W.Status->S.SetParametersStatus.DrawMethod == dmSorted)
        return SubmitSorted(W);
    switch (FLayoutType) {
    case qvltImage:
        return FVertexListCount > 0 ? SubmitQuick(W, FirstPass) : E_FAIL;
    case qvltText:
        return DrawSurfaceFontText(W, true, false, 1.0f);
    case qvlt3DModel:
        return DrawMeshModel(W, true);
    }
    return E_FAIL;
}

HRESULT TZRL_D3D_Image::DrawSurfaceFontText(TDrawWork& W, bool WithTextures, bool RenderNormals, float NormalsScale) {
    if (!FZRLFont)
        return E_FAIL;
    TZRL_D3D_Renderer& r = *W.Renderer;
    // The font draws with the renderer's current effect: the letters'
    // world transforms go into it letter by letter.
    void* keptEffect = r.FCurrentEffect;
    r.FCurrentEffect = W.Technique;
    if (WithTextures && W.Technique && W.Technique->BaseEffect())
        W.Technique->BaseEffect()->CommitChanges();
    HRESULT hr = E_FAIL;
    const auto depthForNormals = [&](bool On) {
        if (!RenderNormals)
            return;
        gl::TDepthStencilState z = W.AppliedDepth;
        z.DepthEnable = On && W.Status->S.SetParametersStatus.DepthTestEnabled;
        W.Device->SetDepthStencilState(z);
    };
    if (TZRL_D3D_Image* other = W.Values->ImageToDraw) {
        // The text of the object whose content this one draws.
        std::lock_guard lock(other->FSurfaceFont_TextData_CS);
        depthForNormals(true);
        hr = FZRLFont->Render3DText(other->FSurfaceFont_TextData, 0, this, RenderNormals, NormalsScale);
        depthForNormals(false);
    } else {
        std::lock_guard lock(FSurfaceFont_TextData_CS);
        // A display client shows the text its server's object has now, not
        // the one stored with the load command: asked once per load, and
        // only while the text still is the stored one.
        if (!FSurfaceFont_TextData_RequestedAsNETClient) {
            FSurfaceFont_TextData_RequestedAsNETClient = true;
            const auto& hooks = r.ScenePassHooks;
            if (hooks.RequestSurfaceFontText && hooks.NetworkClientEnabled && hooks.NetworkClientEnabled() &&
                FSurfaceFont_TextData.compare(W.Values->SurfaceFont_Text, Qt::CaseInsensitive) == 0)
                hooks.RequestSurfaceFontText(Address());
        }
        depthForNormals(true);
        hr = FZRLFont->Render3DText(FSurfaceFont_TextData, 0, this, RenderNormals, NormalsScale);
        depthForNormals(false);
    }
    r.FCurrentEffect = keptEffect;
    // A letter the font has not built: the object loads again with it.
    if (FZRLFont->NeedsReload_MissingCharacters())
        Force_UpdateObject(0, true, false);
    r.TotalTrianglesCount += int32_t(FZRLFont->LastDraw_NumFaces());
    if (SUCCEEDED(hr) && FZRLFont->LastDraw_NumFaces() == 0)
        hr = E_FAIL;
    return hr;
}

HRESULT TZRL_D3D_Image::BindChunkTexture(TDrawWork& W, int32_t TextureIndex) {
    const auto& list = FTextures[Used_Stereo3DEyeBoolIndexForTexLevel[0]];
    const gl::TTextureHandle texture =
        TextureIndex == 0 ? UsedTextureForTexLevel[0]
                          : (size_t(TextureIndex) < list.size() ? list[size_t(TextureIndex)] : gl::TTextureHandle{});
    const HRESULT hr = W.Device->SetTexture(0, texture);
    if (hr != D3D_OK) {
        Force_UpdateObject(0, true, false);
        FVertexData_Modified = false;
        W.Ended = true;
    }
    return hr;
}

HRESULT TZRL_D3D_Image::SubmitQuick(TDrawWork& W, bool BindTextures) {
    gl::TRenderDevice& d = *W.Device;
    // 1. The static buffer while the vertices stay, the dynamic one while
    // they change; a switch refills.
    const bool haveDynamic = bool(FHWVertexBufferToDrawVBuff_Dynamic);
    const bool useStatic = !haveDynamic || (!FVertexData_Modified && FHWVertexBufferToDrawVBuff_Static);
    const gl::TBufferHandle buffer = useStatic ? FHWVertexBufferToDrawVBuff_Static : FHWVertexBufferToDrawVBuff_Dynamic;
    if (FStreamingFromDynamic != !useStatic || FStreamedObjectID != ActualObjectID()) {
        FVertexData_Modified = true;
        FStreamingFromDynamic = !useStatic;
        FStreamedObjectID = ActualObjectID();
    }
    const uint32_t perTexture = uint32_t(std::max(FNumVertexesPerTexture, 0));
    const uint32_t chunk = std::min(perTexture, FHWVertexBufferNumVertices);
    const size_t vertexCount = FObjectTriangleList.size() * 3;
    HRESULT hr = D3D_OK;
    // Without a device buffer the vertices go from memory.
    if (!buffer) {
        for (int32_t t = 0; t < FTextureCount && !W.Ended; ++t) {
            if (BindTextures && FAILED(BindChunkTexture(W, t)))
                return E_FAIL;
            const size_t first = size_t(t) * perTexture;
            if (first + perTexture > vertexCount || perTexture < 3)
                break;
            hr = d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, perTexture / 3,
                                   &FObjectTriangleList[first / 3].V[0], VertexBytes);
        }
        FVertexData_Modified = false;
        return hr;
    }
    // 2.
    uint32_t position = 0, index = 0;
    d.SetVertexBuffer(0, buffer, 0, VertexBytes);
    // 3. Texture by texture, in chunks of the buffer's size.
    for (int32_t t = 0; t < FTextureCount && !W.Ended; ++t) {
        if (BindTextures && FAILED(BindChunkTexture(W, t)))
            return E_FAIL;
        for (uint32_t v = 0; chunk > 0 && v < perTexture; v += chunk) {
            const uint32_t count = std::min(chunk, perTexture - v);
            const uint32_t bytes = count * VertexBytes;
            const size_t first = size_t(t) * perTexture + v;
            if (first + count > vertexCount)
                break;
            if (position + bytes > FHWVertexBufferToDrawDataSize) {
                position = index = 0;
                if (v > 0)
                    FVertexData_Modified = true;
            }
            if (FVertexData_Modified) {
                ZRL_AtomicAdd(W.Renderer->TotalVertexbuffersUpdated, 1);
                hr = d.UpdateBuffer(buffer, position, bytes, &FObjectTriangleList[first / 3].V[first % 3]);
            }
            if (hr == D3D_OK)
                hr = d.DrawPrimitive(D3DPT_TRIANGLELIST, index, count / 3);
            position += bytes;
            index += count;
        }
    }
    // 4.
    FVertexData_Modified = false;
    return hr;
}

HRESULT TZRL_D3D_Image::SubmitSorted(TDrawWork& W) {
    gl::TRenderDevice& d = *W.Device;
    const TQuovanta_CompleteObjectDeviceStatus& s = *W.Status;
    // 1./2. The vertices through world, view and projection on the CPU.
    // Row vectors: the world acts first, then the view, then the projection.
    TD3DMatrix wv, wvp;
    D3DMatrixMultiply(wv, s.Actual_ViewMatrix, s.Actual_WorldMatrix);
    D3DMatrixMultiply(wvp, s.Actual_ProjectionMatrix, wv);
    const size_t count = std::min(FObjectTriangleList.size(), FObjectTriangleList_AdditionalInfos.size());
    // 4. Visibility and depth of each triangle.
    FObjectTriangleList_SortedDrawingIndexes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        TZRL_D3D_VertexTriangle_AdditionalInfos& info = FObjectTriangleList_AdditionalInfos[i];
        FObjectTriangleList_SortedDrawingIndexes[i] = &info;
        const size_t tri = size_t(std::clamp<int32_t>(info.TriangleIndex, 0, int32_t(count) - 1));
        bool visible = true;
        float farthest = 0.0f;
        for (const TZRL_D3D_Vertex& v : FObjectTriangleList[tri].V) {
            const auto clip = ClipOf(v, wvp);
            // Behind the camera (w <= 0) or in front of the near plane
            // (screen z <= 0): not drawn.
            if (clip[3] <= 0.0f || clip[2] / clip[3] <= 0.0f) {
                visible = false;
                break;
            }
            farthest = std::max(farthest, 1.0f / clip[3]);
        }
        info.IsVisible = visible;
        if (visible)
            info.ZCompareValue = farthest;
    }
    // 5. Farthest first.
    std::sort(FObjectTriangleList_SortedDrawingIndexes.begin(), FObjectTriangleList_SortedDrawingIndexes.end(),
              [](const auto* A, const auto* B) { return CompareTrianglesByDepth(A, B) < 0; });
    // 7. One triangle at a time, binding a texture when it changes.
    HRESULT hr = E_FAIL;
    int32_t bound = -1;
    for (const auto* info : FObjectTriangleList_SortedDrawingIndexes) {
        if (!info->IsVisible)
            continue;
        const int32_t tex = info->Tex1Index;
        if (tex != bound) {
            if (FAILED(BindChunkTexture(W, tex)))
                return E_FAIL;
            bound = tex;
        }
        const size_t tri = size_t(std::clamp<int32_t>(info->TriangleIndex, 0, int32_t(count) - 1));
        hr = d.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &FObjectTriangleList[tri].V[0], VertexBytes);
    }
    return hr;
}

} // namespace marlith
