// The targets of an image object's draw: the upkeep of the object's own
// render targets once per frame and eye, the binding and clearing of the
// draw's target, and the loop over the passes of the object's own effect.
// Intermediate passes alternate between two shader targets (0 and 1); a
// pass whose result is kept for a later slot takes a further target from
// index 2 on; the last pass draws into the draw's target. In the shadow
// stage the shadow passes draw into the shadow-map faces of the lights in
// slots 0 and 1 (every face) and 2 (its first face).

#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_DepthTexture.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <algorithm>

namespace marlith {

namespace {

// Slot s of a kept result is read at sampler stage 15 - s.
constexpr uint32_t PassSlotStage(int32_t Slot) {
    // Slots 0 to 15 map onto stages 15 down to 0, so slot 3 is read at stage 12. Slot 16 would
    // give -1, which wraps to a huge unsigned value, so PrepareShaderPass checks the range before
    // it calls this.
    return uint32_t(15 - Slot);
}

// Gives a viewport over one whole mip level of the surface's texture, with depth range 0 to 1. A
// nil surface or a failed description query falls back to the viewport the device has at that
// moment.
gl::TViewport PassSurfaceViewport(gl::TRenderDevice& Device, const gl::TSurfaceRef& Surface) {
    gl::TTextureDesc desc;
    if (Surface.IsNil() || FAILED(Device.GetTextureDesc(Surface.Texture, desc)))
        return Device.GetViewport();
    // Each mip level halves the size: a 1024 x 512 texture at level 3 gives 128 x 64. At level 10
    // the shifts give 1 x 0, and the maximum with 1 keeps the height from becoming empty.
    return gl::TViewport{0, 0, std::max<uint32_t>(1, desc.Width >> Surface.Level),
                         std::max<uint32_t>(1, desc.Height >> Surface.Level), 0.0f, 1.0f};
}

} // namespace

// ---------------------------------------------------------------------------
// Own render targets.

void TZRL_D3D_Image::MaintainOwnRenderTargets(TDrawWork& W) {
    // For each level the order is clear, resolve, blend. The clear goes to the multisampled
    // surface where there is one, so it has to come before the resolve that copies this surface
    // into the plain target.
    TZRL_D3D_Renderer& r = *W.Renderer;
    const TQuovanta_ObjectDeviceStatus& S = W.Status->S;
    // When this object shows another image's content, that image's flags decide whether a clear is
    // due, and the outcome is written back to both objects so that neither clears the same eye and
    // level again.
    TZRL_D3D_Image* other = W.Values->ImageToDraw;
    const QString address = ZRL_DrawerAddressText(W.Drawer);
    for (size_t L = 0; L < 3; ++L) {
        // The eye is looked up per level, so the three levels of one draw may belong to different
        // eyes.
        const size_t e = size_t(W.LevelEye[L]);
        if (FRendertargetSurface[e][L].IsNil())
            continue;
        // 1. The object whose content this object draws keeps the flag.
        bool cleared = other ? other->FRendertargetSurfaceCleared[e][L] : FRendertargetSurfaceCleared[e][L];
        // 2. Cleared once per frame, or marked as keeping its content.
        if (!cleared) {
            // An unset flag means nothing has marked the target as filled. It is listed as
            // unfilled and then either cleared or, with clearing disabled, listed as uncleared and
            // left with its old pixels. The flag is set in both cases, so the next call does not
            // repeat this.
            TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_Unfilled, address);
            if (!S.SetParametersStatus.ClearRendertargetEnabled) {
                TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_UnCleared, address);
            } else {
                TZRL_Renderer_Surface surface;
                // With a multisampled twin the twin must be the one cleared: the resolve below
                // overwrites the plain target from it, so a clear of the plain target alone would
                // be lost under the twin's old pixels.
                surface.Surface9 = !FRendertargetSurfaceMultiSampled[e][L].IsNil()
                                       ? FRendertargetSurfaceMultiSampled[e][L]
                                       : FRendertargetSurface[e][L];
                r.ClearRenderTarget(surface, Used_IsRenderingContentDataSet.nRendertargetClearColor, nullptr, 1.0f,
                                    true);
                surface.Surface9 = {};
            }
            cleared = true;
        }
        // 3.
        FRendertargetSurfaceCleared[e][L] = cleared;
        if (other)
            other->FRendertargetSurfaceCleared[e][L] = cleared;
        // 4. The multisampled twin resolved into the target.
        if (!FRendertargetSurfaceMultiSampled[e][L].IsNil())
            W.Device->StretchRect(FRendertargetSurfaceMultiSampled[e][L], nullptr, FRendertargetSurface[e][L], nullptr,
                                  D3DTEXF_NONE);
        // 5. Motion blur: the level's content blended into the
        // accumulation target.
        if (FRendertargetMotionBlurTexture[e][L] && !FRendertargetMotionBlurSurface[e][L].IsNil()) {
            // Level 0 blends the first texture of the eye's list, or an empty handle if the list
            // is empty. Levels 1 and 2 blend masks 0 and 1.
            const gl::TTextureHandle content =
                L == 0 ? (FTextures[e].empty() ? gl::TTextureHandle{} : FTextures[e][0]) : FMaskTexture[e][L - 1];
            TZRL_Renderer_Surface blur;
            blur.Surface9 = FRendertargetMotionBlurSurface[e][L];
            r.BlendTextureIntoRenderTarget(blur, FRendertargetSurfaceDesc[L], S.DrawRenderTarget_BlurFactor,
                                           D3DCOLORVALUE{1, 1, 1, 1}, content, false, true, address);
            blur.Surface9 = {};
            TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_Blurred,
                                                   address + QStringLiteral(".") + QString::number(L) +
                                                       QStringLiteral(" "));
        }
    }
}

// ---------------------------------------------------------------------------
// The draw's target.

HRESULT TZRL_D3D_Image::BindTargetOnce(TDrawWork& W) {
    // 1. Shadow passes bind their own targets.
    if (W.Stage == rsPrepareShadowMaps)
        return D3D_OK;
    // May run several times in one draw. The first call also settles the viewport, clears and
    // copies the scene's depths; later calls only put the target and its viewport back after a
    // shader pass has bound something else.
    TZRL_D3D_Renderer& r = *W.Renderer;
    // A nil target leaves below with 1, which is a success code but not D3D_OK, before this flag
    // changes, so the first-call work is still open for a later call.
    const bool first = !W.TargetFirstCallDone;
    // 3. Bound on every call (a shader pass may have moved away).
    if (W.Target.IsNil())
        return 1;
    HRESULT hr = D3D_OK;
    // Target and depth surface are both compared, because a pass can have changed either one. If
    // both are still current, the bind is skipped.
    if (r.CurrentRenderTarget() != W.Target || r.CurrentDepthStencilSurface() != W.TargetDepth) {
        TZRL_Renderer_Surface target;
        target.Surface9 = W.Target;
        TZRL_Renderer_DepthStencilSurface depth;
        depth.Surface9 = W.TargetDepth;
        hr = r.SetRendertargetAndDepthStencilBuffer(target, W.TargetDepth.IsNil() ? nullptr : &depth, W.InfoString);
        target.Surface9 = {};
        depth.Surface9 = {};
        // The scene pass clears these texts on the same (frame) thread.
        if (first)
            TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_Set, W.InfoString);
    }
    // Settled once and reused by later calls. Another object's target of 512 x 256 gives the
    // rectangle 0, 0, 512, 256; otherwise the device's viewport is read after the bind above, so
    // it is the one that goes with this target.
    if (first)
        W.TargetViewport = W.TargetIsOtherObject && W.TargetWidth > 0 && W.TargetHeight > 0
                               ? gl::TViewport{0, 0, W.TargetWidth, W.TargetHeight, 0.0f, 1.0f}
                               : W.Device->GetViewport();
    // On the first call with the draw's own target the viewport has just been read from the
    // device, so setting it would change nothing. Later calls must set it, since a shader pass may
    // have left its own viewport there.
    if (SUCCEEDED(hr) && (W.TargetIsOtherObject || !first))
        W.Device->SetViewport(W.TargetViewport);
    // 4. Cleared on the first call when asked.
    if (first && SUCCEEDED(hr)) {
        const TZRL_SetParametersStatus& sp = W.Status->S.SetParametersStatus;
        // Colour is cleared only for NeedsClear, while depth is cleared for either condition if a
        // depth surface is bound. With ZBufferClearbefore alone, the flags hold just the depth
        // bit, depth goes to ZBufferClearValue, and the object is listed as uncleared.
        if (W.NeedsClear || sp.ZBufferClearbefore) {
            uint32_t flags = W.TargetDepth.IsNil() ? 0u : uint32_t(D3DCLEAR_ZBUFFER);
            const float z = sp.ZBufferClearbefore ? sp.ZBufferClearValue : 1.0f;
            if (W.NeedsClear)
                flags |= D3DCLEAR_TARGET;
            else
                TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_UnCleared, ZRL_DrawerAddressText(W.Drawer));
            // The flags are 0 when only a depth clear was asked for and the target has no depth
            // surface. There is nothing to clear then, and the call is left out.
            if (flags)
                hr = W.Device->Clear(flags, Used_IsRenderingContentDataSet.nRendertargetClearColor, z, 0);
        }
    }
    // 5. An own effect that reads the scene's depths gets a copy of the
    // target's depth buffer at its stage; other effects make no copy.
    if (first && SUCCEEDED(hr))
        ProvideSceneDepthTexture(W);
    // These flags record that the call ran, not that it succeeded. A failure is reported through
    // hr alone, and the first-call steps are not repeated.
    W.TargetBound = true;
    W.TargetFirstCallDone = true;
    return hr;
}

// Reached from the first BindTargetOnce call after its clear has succeeded, so the copy holds the
// depths as they stand after that clear. If the effect does not need depths, or the target has no
// depth surface, the stage is left untouched.
void TZRL_D3D_Image::ProvideSceneDepthTexture(TDrawWork& W) {
    if (!W.OwnEffect || !W.Technique || !FShaderPassInfos.ShaderNeedsDepthTexture_Actual || W.TargetDepth.IsNil())
        return;
    TZRL_D3D_Renderer& r = *W.Renderer;
    if (r.FFormats.DepthTextures.empty())
        return;
    TZRL_ShaderRendering_Effect* fx = W.Technique->BaseEffect();
    if (!fx)
        return;
    TZRLDepthTextureHackObject& depth = r.DepthTexture();
    // Copied now, bound with the pass's other stage textures.
    const bool made = SUCCEEDED(depth.GetSetDepthTexture(-1, &W.TargetDepth)) && !depth.m_pTexture.IsNil();
    constexpr uint32_t stage = SceneDepthTextureStage;
    // Success and failure are both written, to the stage entry, to TexSet and to the shader's
    // flag. After a failed copy the effect therefore sees the stage as unset instead of sampling a
    // texture left from an earlier draw.
    W.StageTextures[stage] = made ? depth.m_pTexture : gl::TTextureHandle{};
    W.TexSet[stage] = made;
    fx->SetBool(fx->GetParameterByName(QStringLiteral("bTexSet[%1]").arg(stage)), made);
    if (made)
        TZRL_D3D_Renderer::AddTextToInfoString(r.STR_Rendertargets_Set, QStringLiteral("GetDepth:Target"));
    else if (!FSceneDepthFailureLogged) {
        // The flag belongs to the object, so a copy that fails in every frame does not fill the
        // log.
        FSceneDepthFailureLogged = true;
        RendererLog(QStringLiteral("Scene depth texture for ") + ZRL_DrawerAddressText(W.Drawer) +
                    QStringLiteral(": the depth buffer could not be copied"));
    }
}

// ---------------------------------------------------------------------------
// The pass loop.

bool TZRL_D3D_Image::PassBelongsToStage(const TDrawWork& W, int32_t Pass) const {
    // A pass without an entry in the table counts as a content pass. With an empty table every
    // pass runs in the content stages and none in rsPrepareShadowMaps.
    const auto& infos = FShaderPassInfos.ShaderPassInfo;
    const bool shadow = Pass >= 0 && size_t(Pass) < infos.size() && infos[size_t(Pass)].IsShadowMapPass;
    return W.Stage == rsPrepareShadowMaps ? shadow : !shadow;
}

// Sets the start values of the target choice and saves the renderer's matrices, which 2D passes
// overwrite and EndShaderPasses puts back. Must run before the first PrepareShaderPass.
bool TZRL_D3D_Image::BeginShaderPasses(TDrawWork& W) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    W.TargetIndex = 0;
    W.PrevTargetIndex = -1;
    W.NextFreeIndex = 2;
    W.SavedView = r.FDeviceViewMatrix;
    W.SavedProjection = r.FDeviceProjectionMatrix;
    W.SavedWorld = r.FDeviceWorldMatrix;
    // Read while no pass has moved the target yet. RunShaderPasses sets it again after the shadow
    // stage; content passes get their viewport back through BindTargetOnce.
    W.SavedViewport = W.Device->GetViewport();
    // The shader targets share one description, so a single viewport serves them all.
    if (!FShaderRendertarget_Surface.empty())
        W.ShaderViewport = gl::TViewport{0, 0, std::max<uint32_t>(1, FShaderRendertarget_SurfaceDesc.Width),
                                         std::max<uint32_t>(1, FShaderRendertarget_SurfaceDesc.Height), 0.0f, 1.0f};
    return true;
}

// Undoes what the passes changed: blend and depth state, and the matrices a 2D pass set to
// identity. The render target is not restored here; after the shadow stage RunShaderPasses does
// that itself.
void TZRL_D3D_Image::EndShaderPasses(TDrawWork& W) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    W.Device->SetBlendState(W.AppliedBlend);
    W.Device->SetDepthStencilState(W.AppliedDepth);
    r.FDeviceViewMatrix = W.SavedView;
    r.FDeviceProjectionMatrix = W.SavedProjection;
    r.FDeviceWorldMatrix = W.SavedWorld;
    // The samplers set for stages 3 and 4 belong to the pass loop and would otherwise stay in W
    // for what is drawn with it next.
    W.StageSamplers.fill({});
}

// Sets up target, inputs, states and matrices ahead of BeginPass. The shadow branch binds one
// light face and returns early; the content branch does the rest. It depends on PassLightNr,
// PassLightFace and DrawnPasses, which RunShaderPasses steps, and on PrevPass, which it updates
// itself before returning D3D_OK.
HRESULT TZRL_D3D_Image::PrepareShaderPass(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx, int32_t Pass) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    gl::TRenderDevice& d = *W.Device;
    const auto& infos = FShaderPassInfos.ShaderPassInfo;
    // A pass beyond the table gets a default record, so nothing below reads past the end.
    const TZRL_ShaderPassInfos info = size_t(Pass) < infos.size() ? infos[size_t(Pass)] : TZRL_ShaderPassInfos{};
    const TZRL_ShaderPassInfos prevInfo =
        W.PrevPass >= 0 && size_t(W.PrevPass) < infos.size() ? infos[size_t(W.PrevPass)] : TZRL_ShaderPassInfos{};
    const bool pass3D = info.Render3D;
    if (W.Stage == rsPrepareShadowMaps) {
        const int32_t L = W.PassLightNr, f = W.PassLightFace;
        // 1.
        if (L >= 3 || f >= 6)
            return E_ABORT;
        TZRL_D3D_Light& light = FLight[size_t(L)];
        // 2. The face with its depth buffer.
        TZRL_Renderer_Surface face;
        face.Surface9 = light.ShadowMapSurface[size_t(f)];
        TZRL_Renderer_DepthStencilSurface depth;
        depth.Surface9 = light.ShadowMapDepthSurface;
        r.SetRendertargetAndDepthStencilBuffer(face, depth.Surface9.IsNil() ? nullptr : &depth,
                                               ZRL_DrawerAddressText(W.Drawer) + QStringLiteral("SM") + QString::number(L));
        // Tells RunShaderPasses that the target it kept has to be bound again after the loop.
        W.TargetMovedAway = true;
        // A shadow-map face can differ in size from the draw's target, so the viewport is taken
        // from the face itself.
        d.SetViewport(PassSurfaceViewport(d, face.Surface9));
        face.Surface9 = {};
        depth.Surface9 = {};
        // 3.
        gl::TDepthStencilState z = W.AppliedDepth;
        // The object's own DepthEnable is ignored here, unlike in a content pass: only the pass's
        // setting decides about depth in a shadow map.
        z.DepthEnable = !info.DepthbufferOFF;
        d.SetDepthStencilState(z);
        // 4. Each face is cleared once per frame.
        if (light.ShadowMap_TextureCleared && !(*light.ShadowMap_TextureCleared & (1 << f))) {
            *light.ShadowMap_TextureCleared |= 1 << f;
            // Bit f of the mask stands for face f. Face 0 sets 1 and face 3 sets 8, so after both
            // the mask is 9, and later draws into these faces add to what is already there.
            if (r.RenderAPI_IsD3D9() && !r.RenderAPI_IsD3D11())
                d.Clear(D3DCLEAR_TARGET | (light.ShadowMapDepthSurface.IsNil() ? 0u : uint32_t(D3DCLEAR_ZBUFFER)), 0,
                        1.0f, 0);
        }
        // 5. The light's view of this face (of all six for a point light).
        Fx.SetMatrixTranspose(Fx.GetParameterByName(QStringLiteral("lights[%1].mViewMatrix").arg(L)),
                              &light.LightWorldViewProjectionMatrix[size_t(f)].m[0][0]);
        if (light.LightDataD3D.Type == ZRL_LIGHT_POINT)
            for (int j = 0; j < 6; ++j)
                Fx.SetMatrixTranspose(
                    Fx.GetParameterByName(QStringLiteral("lights[%1].mViewMatrix_Cube[%2]").arg(L).arg(j)),
                    &light.LightWorldViewProjectionMatrix[size_t(j)].m[0][0]);
        W.PrevPass = Pass;
        return D3D_OK;
    }
    // Content stage.
    const int32_t n = int32_t(FShaderRendertarget_Surface.size());
    // Only the change from unset to set reaches the effect, which saves a parameter call on
    // repeated passes. This relies on TexSet matching the value the effect holds.
    const auto setFlag = [&](uint32_t Stage) {
        if (!W.TexSet[Stage]) {
            W.TexSet[Stage] = true;
            Fx.SetBool(Fx.GetParameterByName(QStringLiteral("bTexSet[%1]").arg(Stage)), true);
        }
    };
    bool intoShaderTarget = false;
    // Without shader targets, or for a pass without a table entry, the pass goes straight to the
    // draw's target and the stage textures stay as they are.
    if (n > 0 && size_t(Pass) < infos.size()) {
        // 1. Target choice: ping-pong, or a further target for a kept
        // result.
        W.PrevTargetIndex = W.TargetIndex;
        // The count of drawn passes drives the alternation, not the pass number, so skipped shadow
        // passes do not disturb it. Four plain passes use targets 0, 1 and 0 and then the draw's
        // target.
        if (info.KeepRendertargetTexAtSlot < 0) {
            W.TargetIndex = W.DrawnPasses % 2;
        } else {
            W.TargetIndex = W.NextFreeIndex;
            ++W.NextFreeIndex;
        }
        // Keeps the next index on an existing surface. With four targets the first kept result
        // takes 2 and the second takes 3; the index then stays at 3, so a third would replace the
        // second.
        if (W.NextFreeIndex > n - 1)
            W.NextFreeIndex = n - 1;
        const int32_t prevTarget = W.PrevTargetIndex;
        // 3. The previous 3D pass drew multisampled: resolved into its
        // target.
        if (W.PrevPass >= 0 && !FShaderRendertarget_SurfaceMultisampled.IsNil() && prevTarget >= 0 &&
            prevTarget < n && prevInfo.Render3D && !prevInfo.MultisamplingOFF)
            d.StretchRect(FShaderRendertarget_SurfaceMultisampled, nullptr,
                          FShaderRendertarget_Surface[size_t(prevTarget)], nullptr, D3DTEXF_NONE);
        // 4. Into a shader target, or the last pass into the draw's target.
        const bool last = Pass == int32_t(infos.size()) - 1;
        // An index at or above n has no surface behind it, so such a pass goes to the draw's
        // target just as the last one does.
        if (!last && W.TargetIndex < n) {
            intoShaderTarget = true;
            // The multisampled passes share one surface, so its content has to reach the pass's
            // own target before another pass draws into it. Step 3 above does this on the
            // following call, testing the same conditions on prevInfo.
            const bool multisampled = pass3D && !info.MultisamplingOFF && !FShaderRendertarget_SurfaceMultisampled.IsNil();
            TZRL_Renderer_Surface target;
            target.Surface9 = multisampled ? FShaderRendertarget_SurfaceMultisampled
                                           : FShaderRendertarget_Surface[size_t(W.TargetIndex)];
            if (size_t(W.TargetIndex) < FShaderRendertarget_Surface_Cleared.size())
                FShaderRendertarget_Surface_Cleared[size_t(W.TargetIndex)] = true;
            const bool withDepth = pass3D && !info.DepthbufferOFF && !FShaderRendertarget_DepthStencilSurface.IsNil();
            TZRL_Renderer_DepthStencilSurface depth;
            depth.Surface9 = withDepth ? FShaderRendertarget_DepthStencilSurface : gl::TSurfaceRef{};
            r.SetRendertargetAndDepthStencilBuffer(target, withDepth ? &depth : nullptr,
                                                   ZRL_DrawerAddressText(W.Drawer) + QStringLiteral("SP") +
                                                       QString::number(W.DrawnPasses));
            W.TargetMovedAway = true;
            target.Surface9 = {};
            depth.Surface9 = {};
            if (!r.RenderAPI_IsD3D11()) {
                d.SetViewport(W.ShaderViewport);
                d.Clear(D3DCLEAR_TARGET | (withDepth ? uint32_t(D3DCLEAR_ZBUFFER) : 0u), 0, 1.0f, 0);
            }
        } else {
            // Performs the first-call clear if no earlier call has done so, and otherwise brings
            // back the target and viewport that the shader passes replaced.
            BindTargetOnce(W);
        }
        // 6. The previous pass's result at stage 0 (and at its kept slot).
        if (W.PrevPass >= 0 && prevTarget >= 0 && prevTarget < int32_t(FShaderRendertarget_Texture.size())) {
            // Uses the index saved before the new target was chosen. With TargetIndex the pass
            // would read the texture it is about to draw into.
            const gl::TTextureHandle result = FShaderRendertarget_Texture[size_t(prevTarget)];
            W.StageTextures[0] = result;
            setFlag(0);
            // A kept result is also placed at a stage of its own, for example slot 2 at stage 13.
            // The next pass replaces stage 0, while the kept stage still holds the result for
            // later passes.
            if (prevInfo.KeepRendertargetTexAtSlot >= 0 && prevInfo.KeepRendertargetTexAtSlot <= 15) {
                const uint32_t stage = PassSlotStage(prevInfo.KeepRendertargetTexAtSlot);
                W.StageTextures[stage] = result;
                setFlag(stage);
            }
        }
        // 7. Levels 1 and 2, the level-0 picture at stage 4 (and the first
        // pass's result at stage 3 after it) with the object's level-0
        // sampler rows as they stand.
        W.StageTextures[1] = UsedTextureForTexLevel[1];
        W.StageTextures[2] = UsedTextureForTexLevel[2];
        W.StageTextures[4] = UsedTextureForTexLevel[0];
        const TZRL_SetParametersStatus& sp = W.Status->S.SetParametersStatus;
        gl::TSamplerDesc level0;
        uint32_t minRow = sp.TexFilterMIN[0], magRow = sp.TexFilterMAG[0], mipRow = sp.TexFilterMIP[0];
        level0.MinFilter = D3DTEXTUREFILTERTYPE(ZRL_TableRow(MinFilterParams, minRow).Param);
        level0.MagFilter = D3DTEXTUREFILTERTYPE(ZRL_TableRow(MagFilterParams, magRow).Param);
        // A setting of 0 is raised to 1, the lowest degree of anisotropy Direct3D accepts.
        level0.MaxAnisotropy = std::max<uint32_t>(sp.MaxAnisotropy[0], 1);
        level0.MipFilter = D3DTEXTUREFILTERTYPE(ZRL_TableRow(MipFilterParams, mipRow).Param);
        // Clamping keeps the filter from mixing in pixels of the opposite edge at the picture's
        // border.
        level0.AddressU = level0.AddressV = D3DTADDRESS_CLAMP;
        const gl::TSamplerHandle sampler = ZRL_SharedSampler(W.Device, level0);
        W.StageSamplers[4] = sampler;
        if (W.DrawnPasses == 1 && !FShaderRendertarget_Texture.empty()) {
            W.StageTextures[3] = FShaderRendertarget_Texture[0];
            W.StageSamplers[3] = sampler;
        }
        // 8. The usage of the level-0 texture (the used part of its tile);
        // 2D passes after the first cover their whole target.
        const float sizeX = float(std::max(FTextureSizeX, 1)), sizeY = float(std::max(FTextureSizeY, 1));
        // A used size of 0 or less counts as the whole texture. For a 300 x 200 picture in a 512 x
        // 256 texture the usage is about 0.586 x 0.781 and a pixel step is 1/512 x 1/256. The
        // sizes are at least 1, so the divisions are defined.
        const float usedX = FTextureUsedSizeX > 0 ? float(FTextureUsedSizeX) : sizeX;
        const float usedY = FTextureUsedSizeY > 0 ? float(FTextureUsedSizeY) : sizeY;
        const float pixels[2] = {usedX, usedY}, perPixel[2] = {1.0f / sizeX, 1.0f / sizeY};
        const float usage[2] = {usedX / sizeX, usedY / sizeY}, one[2] = {1.0f, 1.0f};
        // A 3D pass and the first drawn pass use the true fraction, because the object's texture
        // can have an unused margin that must not be shown.
        const bool ownUsage = pass3D || W.DrawnPasses == 0;
        // The 8 in these calls is the size in bytes of the two floats handed over.
        Fx.SetValue(Fx.GetParameterByName(QStringLiteral("vTex0UsagePixels")), pixels, 8);
        Fx.SetValue(Fx.GetParameterByName(QStringLiteral("vTex0UsageFactor")), ownUsage ? usage : one, 8);
        Fx.SetValue(Fx.GetParameterByName(QStringLiteral("vTex0UsagePerPixelFactor")), perPixel, 8);
        Fx.SetValue(Fx.GetParameterByName(QStringLiteral("vTex0ScalingFactor")), one, 8);
    } else {
        BindTargetOnce(W);
    }
    // 5. Depth only for a 3D pass that wants it.
    gl::TDepthStencilState z = W.AppliedDepth;
    // The object's setting is the upper limit: a pass can switch depth testing off, but cannot
    // switch it on for an object drawn without it.
    z.DepthEnable = pass3D && !info.DepthbufferOFF && W.AppliedDepth.DepthEnable;
    // 10. A pass into a shader target replaces its content; the draw's
    // target gets the object's blending.
    gl::TBlendState blend = W.AppliedBlend;
    if (intoShaderTarget)
        blend.Enable = false;
    d.SetBlendState(blend);
    d.SetDepthStencilState(z);
    // With the alpha test on, pixels of low alpha would be dropped and the next pass would read
    // the clear colour in their place.
    if (intoShaderTarget)
        Fx.SetBool(Fx.GetParameterByName(QStringLiteral("bAlphaTestEnable")), false);
    else
        Fx.SetBool(Fx.GetParameterByName(QStringLiteral("bAlphaTestEnable")), FStateRecord.AlphaTestEnable);
    // 9. A 3D pass draws with the saved transforms; a 2D pass draws the
    // full-target rectangle in clip space.
    if (pass3D) {
        // Set again for every 3D pass, because a 2D pass before it may have left identity matrices
        // in the renderer.
        r.FDeviceViewMatrix = W.SavedView;
        r.FDeviceProjectionMatrix = W.SavedProjection;
        r.FDeviceWorldMatrix = W.SavedWorld;
    } else {
        D3DMatrixIdentity(r.FDeviceViewMatrix);
        D3DMatrixIdentity(r.FDeviceProjectionMatrix);
        D3DMatrixIdentity(r.FDeviceWorldMatrix);
    }
    W.PassIntoShaderTarget = intoShaderTarget;
    // Records one entry per drawn content pass: the shader target's index, or -1 for the draw's
    // target. Four plain passes leave 0, 1, 0, -1.
    if (FLastDrawPassTargets.size() < size_t(W.DrawnPasses) + 1)
        FLastDrawPassTargets.resize(size_t(W.DrawnPasses) + 1, -1);
    FLastDrawPassTargets[size_t(W.DrawnPasses)] = intoShaderTarget ? W.TargetIndex : -1;
    W.PrevPass = Pass;
    return D3D_OK;
}

// Draws two triangles whose corners are already in clip space, so it relies on the identity
// matrices PrepareShaderPass sets for a 2D pass.
HRESULT TZRL_D3D_Image::DrawFullTargetRect(TDrawWork& W) {
    // The whole target in clip space; (0, 0) of the texture at the top left.
    TZRL_D3D_Vertex quad[6]{};
    // Both triangles run clockwise on screen, the winding Direct3D treats as front-facing by
    // default.
    const float xy[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int k = 0; k < 6; ++k) {
        TZRL_D3D_Vertex& v = quad[k];
        v.x = xy[k][0];
        v.y = xy[k][1];
        // Any depth between 0 and 1 keeps the rectangle clear of the near and far planes.
        v.z = 0.5f;
        v.nz = -1.0f;
        // Corner (-1, 1) gets texture coordinate (0, 0) and corner (1, -1) gets (1, 1). The
        // vertical one is flipped because clip-space y points up while texture v points down.
        v.tu = v.tu1 = v.tu2 = (xy[k][0] + 1.0f) / 2.0f;
        v.tv = v.tv1 = v.tv2 = (1.0f - xy[k][1]) / 2.0f;
    }
    return W.Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, uint32_t(sizeof(TZRL_D3D_Vertex)));
}

// Returns the result of the last draw submitted, or E_FAIL if no pass drew anything. If Begin
// fails, its error is returned before any state has been saved, so there is nothing to put back.
HRESULT TZRL_D3D_Image::RunShaderPasses(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T) {
    TZRL_ShaderRendering_Effect& fx = *T->BaseEffect();
    uint32_t passes = 0;
    HRESULT hr = fx.Begin(&passes);
    if (FAILED(hr))
        return hr;
    BeginShaderPasses(W);
    W.PassLightNr = W.PassLightFace = 0;
    W.DrawnPasses = 0;
    W.PrevPass = -1;
    W.StageSamplers.fill({});
    const bool shadowStage = W.Stage == rsPrepareShadowMaps;
    // The shadow stage's passes bind the lights' faces; the target bound
    // before comes back afterwards.
    TZRL_D3D_Renderer& r = *W.Renderer;
    // Must be read before the first PrepareShaderPass, which replaces both surfaces.
    const gl::TSurfaceRef keptTarget = r.CurrentRenderTarget(), keptDepth = r.CurrentDepthStencilSurface();
    if (shadowStage)
        FLastDrawShadowPasses.clear();
    else
        FLastDrawPassTargets.clear();
    HRESULT result = E_FAIL;
    bool firstGeometry = true;
    for (int32_t i = 0; i < int32_t(passes) && !W.Ended; ++i) {
        if (!PassBelongsToStage(W, i))
            continue;
        const auto& infos = FShaderPassInfos.ShaderPassInfo;
        const bool pass3D = size_t(i) < infos.size() ? infos[size_t(i)].Render3D : true;
        // In a content stage the body runs once per pass. In the shadow stage it repeats the pass
        // while stepping through lights and faces: a six-face point light in slot 0 followed by a
        // spot light in slot 1 gives faces 0 to 5, then 1/0, then 2/0.
        for (;;) {
            bool drawIt = !shadowStage;
            // A light that is unused, off or casts no shadow is passed over without drawing, but
            // the walk still moves on to the next one.
            if (shadowStage && W.PassLightNr < 3 && W.PassLightNr <= LightsHighestIndexUsed) {
                const TZRL_D3D_Light& light = FLight[size_t(W.PassLightNr)];
                drawIt = light.LightDataD3D.Type != ZRL_LIGHT_OFF && light.LightCastsShadows &&
                         light.ObjectCastsShadows;
            }
            if (drawIt && SUCCEEDED(PrepareShaderPass(W, fx, i))) {
                SetCameraAndViewportParameters(T, true);
                if (SUCCEEDED(fx.BeginPass(uint32_t(i)))) {
                    fx.CommitChanges();
                    // Comes after BeginPass, so the textures PrepareShaderPass collected in
                    // StageTextures are bound once the effect has begun its pass.
                    BindStageTextures(W);
                    if (pass3D) {
                        // The flag lets SubmitLayout tell the first submission of the geometry
                        // from its repeats in later passes or for further light faces.
                        result = SubmitLayout(W, firstGeometry);
                        firstGeometry = false;
                    } else {
                        // The rectangle is made of TZRL_D3D_Vertex, and a 3D pass before it may
                        // have left a different layout bound.
                        W.Device->SetVertexLayout(ZRL_ObjectVertexLayout(W.Device));
                        result = DrawFullTargetRect(W);
                    }
                    fx.EndPass();
                    // Light and face are packed into one number: light 1, face 3 gives 11. Eight
                    // numbers per light leave room for the six faces, and only faces that were
                    // drawn are recorded.
                    if (shadowStage)
                        FLastDrawShadowPasses.push_back(W.PassLightNr * 8 + W.PassLightFace);
                }
            }
            if (!shadowStage || W.PassLightNr >= 2)
                break;
            const TZRL_D3D_Light& light = FLight[size_t(W.PassLightNr)];
            // A nil surface for the next face ends the light's walk early. Slot 2 does not get
            // here, because the loop breaks above after its first face.
            if (light.LightDataD3D.Type == ZRL_LIGHT_POINT && W.PassLightFace < 5 &&
                !light.ShadowMapSurface[size_t(W.PassLightFace + 1)].IsNil()) {
                ++W.PassLightFace;
            } else {
                ++W.PassLightNr;
                W.PassLightFace = 0;
            }
        }
        // Goes up once per pass of this stage, not once per light face, so it can serve as the
        // index for the alternation of targets.
        ++W.DrawnPasses;
    }
    EndShaderPasses(W);
    fx.End();
    // The shadow stage restores the target here because BindTargetOnce does nothing in that stage.
    // The viewport comes after the bind, since Direct3D 9 resets it whenever a render target is
    // set.
    if (shadowStage && W.TargetMovedAway) {
        TZRL_Renderer_Surface target;
        target.Surface9 = keptTarget;
        TZRL_Renderer_DepthStencilSurface depth;
        depth.Surface9 = keptDepth;
        r.SetRendertargetAndDepthStencilBuffer(target, keptDepth.IsNil() ? nullptr : &depth, QString());
        target.Surface9 = {};
        depth.Surface9 = {};
        W.Device->SetViewport(W.SavedViewport);
    }
    return result;
}

} // namespace marlith
