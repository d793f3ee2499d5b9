// The resources of an image object's own shader effect, made at the end of
// a load: the technique it draws with and a copy of its pass annotations,
// the render targets of multi-pass techniques with their depth buffer, and
// the shadow maps that shadow-casting lights render into. A description
// that did not change keeps what exists, so a reload with the same
// settings makes nothing new.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Sizing.h"

#include <algorithm>

namespace marlith {

namespace {

constexpr uint32_t ShaderResourceFreeDelayMS = 1000;

// A render-target texture description of that size and format.
D3DSURFACE_DESC RenderTargetDesc(QSize Size, D3DFORMAT Format) {
    D3DSURFACE_DESC d{};
    d.Format = Format;
    d.Type = D3DRTYPE_TEXTURE;
    d.Usage = TextureUsage_RenderTarget;
    d.Pool = D3DPOOL_DEFAULT;
    d.MultiSampleType = D3DMULTISAMPLE_NONE;
    d.MultiSampleQuality = 0;
    // Raised to at least 1 before the cast: a width of -1 would otherwise turn into 4294967295,
    // and 0 is no size a texture takes. An empty QSize so gives a 1 x 1 description.
    d.Width = uint32_t(std::max(1, Size.width()));
    d.Height = uint32_t(std::max(1, Size.height()));
    return d;
}

// The format asked for, or the renderer's render-target format when the
// device cannot draw into it.
D3DFORMAT UsableTargetFormat(TZRL_D3D_Renderer& Renderer, D3DFORMAT Format) {
    // An unknown format is not put to the device at all; it takes the same way out as a format the
    // device refuses, to the renderer's own render-target format. Callers can therefore pass
    // D3DFMT_UNKNOWN for no preference.
    if (Format != D3DFMT_UNKNOWN && Renderer.IsSupportedFormatCheck(Format, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE))
        return Format;
    return Renderer.FTextureFormat_Wanted_RenderTargets.load();
}

// What a surface's texture is made as, against a wanted description.
bool SurfaceMatches(TZRL_D3D_Renderer& Renderer, const gl::TSurfaceRef& Surface, const D3DSURFACE_DESC& Desc) {
    // The answer comes from the texture the surface lies on. Without a device or with a failed
    // query it is false, which makes the callers release what they hold and create it anew. Of the
    // usage bits just the render-target one is compared.
    const auto device = Renderer.RenderDevice();
    gl::TTextureDesc d;
    return device && SUCCEEDED(device->GetTextureDesc(Surface.Texture, d)) && d.Format == Desc.Format &&
           d.Width == Desc.Width && d.Height == Desc.Height &&
           (d.Usage & D3DUSAGE_RENDERTARGET) == (Desc.Usage & D3DUSAGE_RENDERTARGET);
}

// Compares the fields that decide whether a surface can be kept: size, format and multisampling.
// The multisampled colour target is checked with it as well as the depth buffers.
bool SameDepthDesc(const D3DSURFACE_DESC& A, const D3DSURFACE_DESC& B) {
    return A.Width == B.Width && A.Height == B.Height && A.Format == B.Format &&
           A.MultiSampleType == B.MultiSampleType && A.MultiSampleQuality == B.MultiSampleQuality;
}

} // namespace

// Gives back the object's shader resources and returns to the state in which
// PrepareShaderResources finds nothing to keep. Surfaces go before the textures they lie on, and
// the stored depth and multisample descriptions are emptied with them. With no renderer assigned
// the surfaces are merely forgotten.
void TZRL_D3D_Image::ReleaseShaderResources() {
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    auto releaseSurface = [&](gl::TSurfaceRef& S) {
        if (!S.IsNil() && renderer)
            renderer->ReleaseSurface(S, false, false);
        S = {};
    };
    for (auto& s : FShaderRendertarget_Surface)
        releaseSurface(s);
    FShaderRendertarget_Surface.clear();
    FShaderRendertarget_Surface_Cleared.clear();
    for (auto& t : FShaderRendertarget_Texture)
        ReleaseTexture(t);
    FShaderRendertarget_Texture.clear();
    releaseSurface(FShaderRendertarget_SurfaceMultisampled);
    releaseSurface(FShaderRendertarget_DepthStencilSurface);
    FShaderRendertarget_SurfaceMultisampledDesc = {};
    FShaderRendertarget_DepthStencilDesc = {};
    for (auto& s : FShaderLightShadowMap_Surface)
        releaseSurface(s);
    ReleaseTexture(FShaderLightShadowMap_Texture);
    ReleaseTexture(FShaderLightShadowMap_CubeTexture);
    releaseSurface(FShaderLightShadowMap_DepthSurface);
    FShaderLightShadowMap_DepthDesc = {};
    FRenderStateBlock = 0;
    FShaderRendering_Effect = nullptr;
    UsedEffect = nullptr;
    FShaderPassInfos = DefaultShaderTechniquePassInfos();
}

// Brings the resources in line with the assigned values: technique, sizes, pass targets, depth
// buffer, shadow maps. The order matters, as the technique's pass infos decide the number and
// formats of the targets, and the last target's description decides the depth buffer. A failed
// creation does not end the work; the rest is still made and the failure is returned at the end.
HRESULT TZRL_D3D_Image::PrepareShaderResources() {
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    const auto device = renderer ? renderer->RenderDevice() : nullptr;
    if (!device)
        return D3DERR_INVALIDCALL;
    const TValuesPtr values = Assigned_Values();
    HRESULT result = D3D_OK;
    // Keeps the latest failure, and a later success does not overwrite it. If the depth buffer
    // fails and a shadow map then succeeds, the depth buffer's code is still returned.
    auto note = [&](HRESULT R) {
        if (FAILED(R))
            result = R;
        return SUCCEEDED(R);
    };
    auto releaseSurface = [&](gl::TSurfaceRef& S) {
        if (!S.IsNil())
            renderer->ReleaseSurface(S, false, false);
        S = {};
    };
    // A surface of its own on level 0 (or a cube face) of Texture.
    auto surfaceOf = [&](gl::TTextureHandle Texture, uint32_t Layer) {
        // The surface is released on its own by releaseSurface, apart from the texture handle it
        // was taken from, so it needs a reference of its own; without it the two releases would
        // give back one reference twice.
        device->AddRefTexture(Texture);
        return gl::TSurfaceRef{Texture, 0, Layer};
    };

    // The technique: recorded states and the earlier choice are forgotten.
    FRenderStateBlock = 0;
    FShaderRendering_Effect = nullptr;
    UsedEffect = nullptr;
    FShaderPassInfos = DefaultShaderTechniquePassInfos();
    if (values->ShaderRendering) {
        TZRL_ShaderRendering_Effect_Manager* effects = RendererEffectManager(renderer);
        TZRL_ShaderRendering_EffectTechnique* found =
            effects ? effects->GetEffectTechnique(values->ShaderFile, values->ShaderTechniqueToUse, 0, true) : nullptr;
        // The manager hands out a technique before its effect is compiled;
        // a compiled effect without that technique has not found it.
        if (found && found->BaseEffect() && found->BaseEffect()->GetEffect() &&
            found->BaseEffect()->GetTechnique(values->ShaderTechniqueToUse) == 0)
            found = nullptr;
        if (found) {
            // Set for the object's own technique alone. With the default technique it stays null
            // while UsedEffect is set, which tells the two cases apart.
            FShaderRendering_Effect = found;
            UsedEffect = found;
            UsedTechnique = values->ShaderTechniqueToUse;
        } else if ((renderer->FUseShaders.load() || renderer->RenderAPI_IsD3D11()) &&
                   renderer->FShaderRenderingEffect_ObjectDraw_Default) {
            // A technique the file does not have draws with the default one.
            UsedEffect =
                static_cast<TZRL_ShaderRendering_EffectTechnique*>(renderer->FShaderRenderingEffect_ObjectDraw_Default);
            UsedTechnique = UsedEffect->TechniqueToUse();
        }
        if (UsedEffect) {
            // The pass infos and the change tag are read under one lock so that they belong to the
            // same state of the effect. The code below works on the copied pass infos after the
            // lock is gone.
            UsedEffect->Lock();
            FShaderPassInfos = UsedEffect->TechniqueToUsePassInfos();
            FShaderChangedTAG = UsedEffect->BaseEffect() ? UsedEffect->BaseEffect()->EffectStateChangedTAG() : 0;
            UsedEffect->Unlock();
        }
    }
    // No shader rendering, or neither an own nor a default technique, is no error: the result is
    // D3D_OK here. Targets and shadow maps from an earlier load are not touched on this way out;
    // ReleaseShaderResources frees them.
    if (!UsedEffect)
        return result;

    // Sizes follow the backbuffer, the picture or a mask when asked to.
    TZRL_ShaderTargetSizeSources sources;
    sources.UseIndependentBackbufferSize = renderer->GetUseIndependantBackbufferSize();
    sources.IndependentBackbuffer = QSize(renderer->FIndependantBackbufferWidth.load(),
                                          renderer->FIndependantBackbufferHeight.load());
    sources.Viewport = RenderTargetViewportSize();
    sources.AspectRatio_World = renderer->AspectRatio_World();
    sources.Image = QSize(FWidth, FHeight);
    for (size_t m = 0; m < 2; ++m) {
        gl::TTextureDesc d;
        if (!FMaskTexture[0][m].IsNil() && SUCCEEDED(device->GetTextureDesc(FMaskTexture[0][m], d)))
            (m == 0 ? sources.Mask0 : sources.Mask1) = QSize(int(d.Width), int(d.Height));
    }

    // The render targets of the passes.
    const auto count = size_t(CountShaderRendertargets(true, FShaderPassInfos));
    // Targets beyond the new count are released before the vectors shrink, because resize would
    // just drop the handles. Going from three targets to one releases entries 1 and 2, surfaces
    // first.
    for (size_t i = count; i < FShaderRendertarget_Surface.size(); ++i)
        releaseSurface(FShaderRendertarget_Surface[i]);
    for (size_t i = count; i < FShaderRendertarget_Texture.size(); ++i)
        ReleaseTexture(FShaderRendertarget_Texture[i]);
    FShaderRendertarget_Surface.resize(count);
    FShaderRendertarget_Texture.resize(count);
    FShaderRendertarget_Surface_Cleared.resize(count, false);
    const QSize targetSize = ShaderTargetSize(values->ShaderRendertargetData, sources);
    FShaderRendertarget_AspectRatio = float(targetSize.width()) / float(std::max(1, targetSize.height()));
    D3DSURFACE_DESC desc = RenderTargetDesc(targetSize, D3DFMT_UNKNOWN);
    const D3DMULTISAMPLE_TYPE msType = renderer->FUsed_MultisamplingType.load();
    for (size_t i = 0; i < count; ++i) {
        // The format is looked for in the pass, then in the technique, then in the object's
        // values, and the first known one wins. A pass without a format in a technique that names
        // A16B16G16R16F gets that format if the device can draw into it, otherwise the renderer's.
        // The bounds test covers a count above the number of pass infos.
        D3DFORMAT format = D3DFMT_UNKNOWN;
        if (i < FShaderPassInfos.ShaderPassInfo.size())
            format = FShaderPassInfos.ShaderPassInfo[i].Format;
        if (format == D3DFMT_UNKNOWN)
            format = FShaderPassInfos.Format;
        if (format == D3DFMT_UNKNOWN)
            format = values->ShaderRendertargetData.Format;
        // Built afresh in each round; after the loop it describes the last target, which the depth
        // buffer below is made from.
        desc = RenderTargetDesc(targetSize, UsableTargetFormat(*renderer, format));
        if (!FShaderRendertarget_Surface[i].IsNil() && !SurfaceMatches(*renderer, FShaderRendertarget_Surface[i], desc)) {
            releaseSurface(FShaderRendertarget_Surface[i]);
            ReleaseTexture(FShaderRendertarget_Texture[i]);
        }
        if (FShaderRendertarget_Texture[i].IsNil()) {
            if (CreateOrReuseTexture(FShaderRendertarget_Texture[i], desc, 1)) {
                FShaderRendertarget_Surface[i] = surfaceOf(FShaderRendertarget_Texture[i], 0);
                FShaderRendertarget_Surface_Cleared[i] = false;
            } else {
                result = D3DERR_OUTOFVIDEOMEMORY;
            }
        }
        // Only the last target is drawn multisampled, and only where the
        // API resolves it.
        if (i + 1 == count && renderer->RenderAPI_IsD3D9() && !FShaderPassInfos.MultisamplingOFF &&
            msType != D3DMULTISAMPLE_NONE) {
            // From here the description carries the multisampling on to the depth buffer: Direct3D
            // 9 wants a depth buffer with the same multisampling as the colour target it is used
            // with. If the surface cannot be made, both fields go back to none, so that the depth
            // buffer matches the plain target.
            desc.MultiSampleType = msType;
            desc.MultiSampleQuality = renderer->FUsed_MultisamplingQuality.load();
            if (!FShaderRendertarget_SurfaceMultisampled.IsNil() &&
                !SameDepthDesc(FShaderRendertarget_SurfaceMultisampledDesc, desc))
                releaseSurface(FShaderRendertarget_SurfaceMultisampled);
            if (FShaderRendertarget_SurfaceMultisampled.IsNil()) {
                TZRL_Renderer_Surface ms;
                if (note(renderer->CreateNewRenderTarget(desc.Width, desc.Height, desc.Format, ms, false,
                                                         desc.MultiSampleType, desc.MultiSampleQuality)) &&
                    !ms.Surface9.IsNil()) {
                    FShaderRendertarget_SurfaceMultisampled = ms.Surface9;
                    FShaderRendertarget_SurfaceMultisampledDesc = desc;
                } else {
                    desc.MultiSampleType = D3DMULTISAMPLE_NONE;
                    desc.MultiSampleQuality = 0;
                }
            }
        }
    }
    if (count == 0)
        releaseSurface(FShaderRendertarget_SurfaceMultisampled);
    FShaderRendertarget_SurfaceDesc = desc;

    // Their depth buffer.
    if (count > 0) {
        // Same size and multisampling as the last target; just the format is exchanged. If
        // creation fails the surface stays nil and the stored description is not updated, so the
        // nil test repeats the attempt at the next load.
        D3DSURFACE_DESC depth = desc;
        depth.Format = renderer->FUsed_ZBufferFormat.load();
        if (!FShaderRendertarget_DepthStencilSurface.IsNil() && !SameDepthDesc(FShaderRendertarget_DepthStencilDesc, depth))
            releaseSurface(FShaderRendertarget_DepthStencilSurface);
        if (FShaderRendertarget_DepthStencilSurface.IsNil()) {
            TZRL_Renderer_DepthStencilSurface made;
            if (note(renderer->CreateNewDepthStencilSurface(depth.Width, depth.Height, depth.Format,
                                                            depth.MultiSampleType, depth.MultiSampleQuality, false,
                                                            made))) {
                FShaderRendertarget_DepthStencilSurface = made.Surface9;
                FShaderRendertarget_DepthStencilDesc = depth;
            }
        }
    } else {
        releaseSurface(FShaderRendertarget_DepthStencilSurface);
        FShaderRendertarget_DepthStencilDesc = {};
    }

    // The shadow maps.
    D3DFORMAT shadowFormat = D3DFMT_UNKNOWN;
    if (!FShaderPassInfos.ShaderPassInfo.empty())
        shadowFormat = FShaderPassInfos.ShaderPassInfo.back().Format;
    if (shadowFormat == D3DFMT_UNKNOWN)
        shadowFormat = values->ShaderLightShadowMap_Data.Format;
    const QSize shadowSize = ShaderTargetSize(values->ShaderLightShadowMap_Data, sources);
    FShaderLightShadowMap_AspectRatio = float(shadowSize.width()) / float(std::max(1, shadowSize.height()));
    FShaderLightShadowMap_SurfaceDesc = RenderTargetDesc(shadowSize, UsableTargetFormat(*renderer, shadowFormat));
    const D3DSURFACE_DESC& shadow = FShaderLightShadowMap_SurfaceDesc;
    // Both cleared marks are dropped on each call that gets here, also when the maps themselves
    // are kept, so old contents do not count as cleared.
    FShaderLightShadowMap_TextureCleared = 0;
    FShaderLightShadowMap_CubeTextureCleared = false;
    // One depth buffer serves the 2D map and the cube faces, without multisampling like the maps.
    // It is kept when it agrees with the shadow description just stored, which shadow refers to,
    // and replaced otherwise.
    auto makeShadowDepth = [&] {
        D3DSURFACE_DESC depth = shadow;
        depth.Format = renderer->FUsed_ZBufferFormat.load();
        if (!FShaderLightShadowMap_DepthSurface.IsNil() && SameDepthDesc(FShaderLightShadowMap_DepthDesc, depth))
            return;
        releaseSurface(FShaderLightShadowMap_DepthSurface);
        TZRL_Renderer_DepthStencilSurface made;
        const HRESULT r = renderer->CreateNewDepthStencilSurface(depth.Width, depth.Height, depth.Format,
                                                                 D3DMULTISAMPLE_NONE, 0, false, made);
        CheckDXResult(r, false, false, QStringLiteral("CreateDepthStencilSurface(SM)"));
        if (note(r)) {
            FShaderLightShadowMap_DepthSurface = made.Surface9;
            FShaderLightShadowMap_DepthDesc = depth;
        }
    };
    if (values->ShaderLightShadowMap_Load2DMap) {
        gl::TSurfaceRef& s0 = FShaderLightShadowMap_Surface[0];
        if (!FShaderLightShadowMap_Texture.IsNil() &&
            !SurfaceMatches(*renderer, gl::TSurfaceRef{FShaderLightShadowMap_Texture, 0, 0}, shadow)) {
            // Slot 0 may hold the cube map's first face instead of the 2D map's surface; it is
            // released here just when it lies on the texture that is about to go.
            if (s0.Texture == FShaderLightShadowMap_Texture)
                releaseSurface(s0);
            ReleaseTexture(FShaderLightShadowMap_Texture);
        }
        if (FShaderLightShadowMap_Texture.IsNil()) {
            if (CreateOrReuseTexture(FShaderLightShadowMap_Texture, shadow, 1)) {
                releaseSurface(s0);
                s0 = surfaceOf(FShaderLightShadowMap_Texture, 0);
            } else
                result = D3DERR_OUTOFVIDEOMEMORY;
        }
        makeShadowDepth();
    }
    if (values->ShaderLightShadowMap_LoadCubeMap) {
        gl::TTextureDesc cubeDesc;
        // Cube faces are square, so the width alone is compared and the shadow height plays no
        // part: 1024 x 512 gives faces of 1024 x 1024.
        const bool cubeMatches = !FShaderLightShadowMap_CubeTexture.IsNil() &&
                                 SUCCEEDED(device->GetTextureDesc(FShaderLightShadowMap_CubeTexture, cubeDesc)) &&
                                 cubeDesc.Width == shadow.Width && cubeDesc.Format == shadow.Format;
        if (!cubeMatches) {
            for (auto& s : FShaderLightShadowMap_Surface)
                if (s.Texture == FShaderLightShadowMap_CubeTexture)
                    releaseSurface(s);
            ReleaseTexture(FShaderLightShadowMap_CubeTexture);
        }
        if (FShaderLightShadowMap_CubeTexture.IsNil()) {
            gl::TTextureDesc cube;
            cube.Kind = gl::TTextureKind::TextureCube;
            cube.Width = cube.Height = shadow.Width;
            cube.Levels = 1;
            cube.Format = shadow.Format;
            cube.Usage = D3DUSAGE_RENDERTARGET;
            const HRESULT r = device->CreateTexture(cube, FShaderLightShadowMap_CubeTexture);
            CheckDXResult(r, false, false, QStringLiteral("CreateCubeTexture(SM)"));
            if (note(r) && !FShaderLightShadowMap_CubeTexture.IsNil()) {
                // The six faces in the order +X, -X, +Y, -Y, +Z, -Z.
                for (uint32_t f = 0; f < 6; ++f) {
                    // Each face holds its own reference to the cube texture. When a new cube map
                    // is made beside a 2D map, face 0 takes slot 0 over, and the 2D surface there
                    // is released first; the 2D texture itself stays.
                    releaseSurface(FShaderLightShadowMap_Surface[f]);
                    FShaderLightShadowMap_Surface[f] = surfaceOf(FShaderLightShadowMap_CubeTexture, f);
                }
            } else {
                FShaderLightShadowMap_CubeTexture = {};
            }
        }
        if (FShaderLightShadowMap_DepthSurface.IsNil())
            makeShadowDepth();
    }
    return result;
}

} // namespace marlith
