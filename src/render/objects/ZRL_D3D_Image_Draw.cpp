// Drawing an image object on the frame thread: whether and how it draws,
// which texture each level uses for the current eye, where it draws to,
// the statistics and the order of the stages (states, effect, target,
// geometry). The stages live in ZRL_D3D_Image_DrawStates.cpp and
// ZRL_D3D_Image_DrawGeometry.cpp.

#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include "render/devices/KTR_OpenVR.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/frame/ZRL_D3D_Renderer_HeadLayout.h"
#include "render/objects/ZRL_D3D_Image.h"

#include <QLocale>
#include <chrono>

namespace marlith {

namespace {

// Reads the monotonic clock, so a difference of two readings never goes negative when the system
// time is changed. A single value has no meaning as a time of day.
int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Element (r, c) comes from M[r * 4 + c], so the rows stay rows and nothing is transposed; for
// instance out.m[3][0] is M[12].
TD3DMatrix FromVRMatrix(const TKTR_VRMatrix& M) {
    TD3DMatrix out;
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            out.m[r][c] = M[r * 4 + c];
    return out;
}

// The VR manager and the eye of the current head when the object is drawn
// into a VR headset: multi-head output of a VR preset with the manager
// running, the content stage, and the object's scene the active one; nil
// otherwise. Eye is the head's eye type.
TKTR_OpenVR_Manager* VRManagerOfHead(const TZRL_D3D_Renderer& R, const TZRL_Object_Drawer& Drawer,
                                     TZRL_Renderer_HeadEyeType& Eye) {
    if (R.FRenderStage.load() != rsRenderContent || !R.ActuallyUsingMultiheadMode() || !R.FRenderedPresetValid ||
        !R.FRenderedPreset.FVR_Enabled)
        return nullptr;
    TKTR_OpenVR_Manager* vr = R.OpenVR_Manager();
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    if (!vr || !vr->Active() || !devices || !devices->ActiveScene(Drawer.Used_Scene_Address))
        return nullptr;
    // Eye is written only once the head index has been checked against the preset's heads. On a
    // null result the caller's Eye keeps its old value, which is why the callers preset it to
    // etMonoEye.
    const int32_t head = R.FCurrentHead_Index;
    if (head < 0 || size_t(head) >= R.FRenderedPreset.Heads.size())
        return nullptr;
    Eye = R.FRenderedPreset.Heads[size_t(head)].EyeType;
    return vr;
}

} // namespace

// Gives null for a null renderer, so callers need no check of their own before asking. The
// technique stays the renderer's object.
TZRL_ShaderRendering_EffectTechnique* ZRL_FixedFunctionTechnique(TZRL_D3D_Renderer* Renderer) {
    return Renderer ? static_cast<TZRL_ShaderRendering_EffectTechnique*>(Renderer->FShaderRenderingEffect_ObjectDraw_Default)
                    : nullptr;
}

// Runs the stages in a fixed order, with one TDrawWork carrying their results onward. Each return
// after the access area has been entered must go through leave. From the readiness check on,
// returns also store the ambient colour in OldAmbientColor, and from the target stage on they call
// DrawExit first, so that device state and render target are put back.
void TZRL_D3D_Image::Draw() {
    // 1. Entry.
    TZRL_D3D_Renderer* renderer = FAssigned_Renderer;
    if (!renderer || !FObjectLoaded.load() || !FPreparedForDrawing)
        return;
    // A failed entry returns directly, because leave may only follow a successful one.
    if (!Enter_ObjectAccessArea_ForFrame())
        return;
    renderer->FCurrentEffect = nullptr;
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    // Shared by all later returns: clears the renderer's current effect and releases the access
    // area, so that neither outlives this draw.
    const auto leave = [&] {
        renderer->FCurrentEffect = nullptr;
        Leave_ObjectAccessArea();
    };
    const auto device = renderer->RenderDevice();
    if (!drawer || !device || !drawer->ObjectLoaded() || !drawer->Used_Object_Status ||
        !drawer->GetPerHeadData(renderer->FCurrentHead_Index).DrawObject) {
        leave();
        return;
    }
    TDrawWork W;
    W.Renderer = renderer;
    W.Device = device;
    W.Drawer = drawer;
    W.Status = drawer->Used_Object_Status;
    W.Values = Assigned_Values();
    W.Eye = renderer->FStereo3D_EyeBoolIndex ? 1 : 0;
    W.Stage = renderer->FRenderStage.load();
    // Without assigned values the draw works on a copy of the nil values, so the later stages can
    // dereference W.Values unchecked.
    if (!W.Values)
        W.Values = std::make_shared<const TZRL_D3D_ImageValues>(Image_Nil_Values);
    // 2. Eye per texture level.
    for (size_t L = 0; L < 3; ++L)
        W.LevelEye[L] = W.Values->Stereo3DSwappedEyes[L] ? 1 - W.Eye : W.Eye;
    // 3. The object whose content this object draws must match it.
    if (!DrawReadyToDrawOther(W)) {
        drawer->OldAmbientColor = W.Status->S.AmbientColor;
        leave();
        return;
    }
    // 4. Start.
    W.StartMicroseconds = NowMicroseconds();
    if (FIsVeryFirstDraw)
        W.FirstDrawText = QStringLiteral("First draw of object[") + ZRL_DrawerAddressText(drawer) + QStringLiteral("]");
    renderer->FCurrentDrawnObject = this;
    // Read once here, before the geometry step clears the flag for this eye. Own render targets,
    // drawing into another object's target and the second camera set all depend on this one
    // reading.
    const bool firstThisFrame = FIsFirstTimeDrawingInThisFrame[size_t(W.Eye)].load();
    // 5. The own render targets, once per frame and eye.
    if (firstThisFrame && W.Stage == rsRenderContent)
        MaintainOwnRenderTargets(W);
    // 6. Textures of the levels for this eye.
    DrawChooseTextures(W);
    // 7. Drawing into another object's render target.
    const TZRL_SetParametersStatus& sp = W.Status->S.SetParametersStatus;
    TZRL_D3D_Image* targetImage = nullptr;
    const int32_t level = sp.Rendertarget_TextureLevel;
    if (sp.Rendertarget_RelativeDevice != 0 && sp.Rendertarget_RelativeDevice_Nr >= 0 && level >= 0 && level <= 2 &&
        W.Stage == rsRenderContent) {
        // With another object's target the draw is off until proven possible: it must be this
        // object's first draw of the frame for this eye, and the target object must be found,
        // loaded and own a surface for the eye and level. Otherwise the target stage ends the
        // draw.
        W.DrawFlag = false;
        TZRL_ImageObjectDeviceRef target;
        IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
        if (firstThisFrame && devices && devices->ObjectDevice(sp.Rendertarget_RelativeDevice_Nr, target) &&
            target.Drawer && target.Drawer->ScreenImage()) {
            targetImage = target.Drawer->ScreenImage();
            const size_t e = size_t(W.Eye), l = size_t(level);
            if (targetImage->ObjectLoaded() && !targetImage->FRendertargetSurface[e][l].IsNil()) {
                W.DrawFlag = true;
                const TZRL_SetParametersStatus* targetSp =
                    target.Status ? &target.Status->S.SetParametersStatus : nullptr;
                // The cleared flags belong to the target object and are shared by all objects
                // drawing into it. The first one to find a flag unset sets it and may request the
                // clear; the next ones find it set and draw over the existing content.
                if (!targetImage->FRendertargetDepthBufferSurfaceCleared[e][l]) {
                    targetImage->FRendertargetDepthBufferSurfaceCleared[e][l] = true;
                    if (targetSp && targetSp->ZBufferClearbefore)
                        W.NeedsClear = true;
                }
                // Without a status for the target the colour surface is still cleared, whereas the
                // depth flag above asks for a clear only when the status says so. Either case sets
                // the same NeedsClear.
                if (!targetImage->FRendertargetSurfaceCleared[e][l]) {
                    targetImage->FRendertargetSurfaceCleared[e][l] = true;
                    if (!targetSp || targetSp->ClearRendertargetEnabled)
                        W.NeedsClear = true;
                }
                const auto& vp = renderer->FHeadLayout.FViewPortDev;
                // A negative head index is treated as head 0 so that it can index the viewport
                // list.
                const size_t head = size_t(std::max(renderer->FCurrentHead_Index.load(), 0));
                // Ratio of the head's aspect to the target's, used later to scale the stereo
                // shift. A 1920 x 1080 viewport and a 1024 x 1024 target give 1.778 / 1.0 = 1.778.
                // The height and width checks keep both divisions away from zero.
                if (head < vp.size() && vp[head].Viewport9.Height > 0 && targetImage->FHeight > 0 &&
                    targetImage->FWidth > 0)
                    W.AspectFactor = float((double(vp[head].Viewport9.Width) / vp[head].Viewport9.Height) /
                                           (double(targetImage->FWidth) / targetImage->FHeight));
            }
        }
    }
    // 8. Statistics.
    if (W.DrawFlag) {
        // Counted before effect choice and submission, so the totals tell what was meant to be
        // drawn, not what the device accepted.
        renderer->TotalObjectsDrawn += 1;
        renderer->TotalTrianglesCount += FTriangleListCount;
        renderer->TotalTextureCount += FTextureCount;
    }
    // 9. Target.
    if (W.Stage == rsRenderContent) {
        // The backbuffer is the default; the block below replaces it when another object's target
        // was found.
        W.Target = renderer->Used_Backbuffer.Surface9;
        W.TargetDepth = renderer->Used_ZStencilSurface.Surface9;
        // The text ends in "S" for the backbuffer, or in "T", device number and level for another
        // object's target, such as "T3.1" for level 1 of device 3.
        W.InfoString = ZRL_DrawerAddressText(drawer) + QStringLiteral("S");
        if (targetImage) {
            const size_t e = size_t(W.Eye), l = size_t(level);
            W.InfoString = ZRL_DrawerAddressText(drawer) + QStringLiteral("T") + QString::number(sp.Rendertarget_RelativeDevice_Nr) +
                           QStringLiteral(".") + QString::number(level);
            // A multisampled surface takes precedence over the plain one. The width and height
            // below come from the per-level description, which is not kept per eye.
            W.Target = !targetImage->FRendertargetSurfaceMultiSampled[e][l].IsNil()
                           ? targetImage->FRendertargetSurfaceMultiSampled[e][l]
                           : targetImage->FRendertargetSurface[e][l];
            W.TargetDepth = targetImage->FRendertargetDepthBufferSurface[e][l];
            // DrawExit relies on this flag, together with TargetBound, to know that it must return
            // to the backbuffer.
            W.TargetIsOtherObject = true;
            W.TargetWidth = targetImage->FRendertargetSurfaceDesc[l].Width;
            W.TargetHeight = targetImage->FRendertargetSurfaceDesc[l].Height;
        }
        if (W.Target.IsNil() || !W.DrawFlag) {
            DrawExit(W);
            drawer->OldAmbientColor = W.Status->S.AmbientColor;
            leave();
            return;
        }
    }
    // 10. Camera set.
    W.SecondCameraSet = Used_IsRenderingContentDataSet_CameraAndView.mIsRenderingContentToRenderTarget &&
                        firstThisFrame && W.Stage == rsRenderContent;
    // 11. Effect choice and state check.
    if (!DrawChooseEffect(W)) {
        DrawExit(W);
        drawer->OldAmbientColor = W.Status->S.AmbientColor;
        leave();
        return;
    }
    // 12. Lights and transforms.
    DrawSetTransforms(W);
    // 13. States.
    if (FRenderStateBlock_Modified || FRenderStateBlock == 0) {
        if (!RecordStates(W)) {
            DrawExit(W);
            drawer->OldAmbientColor = W.Status->S.AmbientColor;
            leave();
            return;
        }
    }
    // 14. Applying.
    W.Result = FRenderStateBlock == 0 ? E_POINTER : D3D_OK;
    if (SUCCEEDED(W.Result))
        W.Result = ApplyStates(W);
    // 15. Target.
    BindTargetOnce(W);
    // 16. Geometry.
    if (SUCCEEDED(W.Result)) {
        const HRESULT submitted = SubmitGeometry(W, W.Technique);
        // When the draw was already ended during submission, the result and the modified and
        // first-draw flags stay as they were, so a later draw still sees the vertex data as
        // modified.
        if (!W.Ended) {
            W.Result = submitted;
            FVertexData_Modified = false;
            if (W.Stage == rsRenderContent) {
                // Cleared per eye, so drawing the left eye does not use up the right eye's first
                // draw of the frame.
                FIsFirstTimeDrawingInThisFrame[size_t(W.Eye)] = false;
                // The overlay of status information over a drawn object.
                W.OverlayLight = nullptr;
                if (SUCCEEDED(submitted) && ZRL_OverlayShown() && OverlayWanted(W))
                    DrawOverlay(W);
            }
        }
    }
    // 17. and 18.
    DrawExit(W);
    drawer->OldAmbientColor = W.Status->S.AmbientColor;
    leave();
}

// Checks that this object still matches the one whose content it draws; with no such object it is
// ready at once. On a mismatch the drawer is switched off and false is returned. An update of this
// object is forced only if the other one is loaded, since before that there is nothing to match.
bool TZRL_D3D_Image::DrawReadyToDrawOther(TDrawWork& W) {
    TZRL_D3D_Image* other = W.Values->ImageToDraw;
    if (!other)
        return true;
    const size_t e = size_t(W.LevelEye[0]);
    bool ready = other->ObjectLoaded() && !other->FForceFullReload.load() && other->FTextureCount == FTextureCount;
    // For an image layout equal texture counts are not enough: the first texture must be the very
    // same handle and the quad subdivision must agree. If the other object was reloaded with a new
    // texture, the handles differ and this object is updated.
    if (ready && FLayoutType == qvltImage)
        ready = FTextureCount != 0 && other->FTextureCount != 0 && !FTextures[e].empty() &&
                !other->FTextures[e].empty() && FTextures[e][0] == other->FTextures[e][0] &&
                FNumSubQuadersPerTexture == other->FNumSubQuadersPerTexture;
    if (ready)
        return true;
    TZRL_Object_Drawer* otherDrawer = other->FAssigned_ObjectDrawer.load();
    W.Drawer->DrawObject = false;
    RendererLogMessage(QStringLiteral("Not drawing object[") + ZRL_DrawerAddressText(W.Drawer) +
                       QStringLiteral("], because object-to-draw[") + ZRL_DrawerAddressText(otherDrawer) +
                       QStringLiteral("] is not ready"));
    if (other->ObjectLoaded()) {
        Force_UpdateObject(0, true, false);
        RendererLogMessage(QStringLiteral("Forcing update of object[") + ZRL_DrawerAddressText(W.Drawer) +
                           QStringLiteral("], because object-to-draw[") + ZRL_DrawerAddressText(otherDrawer) +
                           QStringLiteral("] has changed data"));
    }
    return false;
}

// Fills UsedTextureForTexLevel and the eye index actually used for each level. The index starts at
// 0 and moves to the wanted eye only if that eye has a texture, so a mask present for eye 0 alone
// is shown to both eyes.
void TZRL_D3D_Image::DrawChooseTextures(TDrawWork& W) {
    const bool firstThisFrame = FIsFirstTimeDrawingInThisFrame[size_t(W.Eye)].load();
    for (size_t L = 0; L < 3; ++L) {
        const size_t e = size_t(W.LevelEye[L]);
        Used_Stereo3DEyeBoolIndexForTexLevel[L] = 0;
        gl::TTextureHandle texture;
        // The motion-blurred own render target of the level.
        if (!FRendertargetSurface[e][L].IsNil() && FRendertargetMotionBlurTexture[e][L] && firstThisFrame) {
            // Taken only on the first draw of the frame for this eye; later draws fall through to
            // the ordinary textures below.
            Used_Stereo3DEyeBoolIndexForTexLevel[L] = uint8_t(e);
            UsedTextureForTexLevel[L] = FRendertargetMotionBlurTexture[e][L];
            continue;
        }
        // The right eye of a video level (players are asked through the
        // video engine, which gives no right-eye textures on this platform).
        if (L == 1 || L == 2) {
            // The mask array has no entry for the image itself, so level 1 reads index 0 and level
            // 2 reads index 1.
            if (FMaskTexture[e][L - 1])
                Used_Stereo3DEyeBoolIndexForTexLevel[L] = uint8_t(e);
            UsedTextureForTexLevel[L] = FMaskTexture[Used_Stereo3DEyeBoolIndexForTexLevel[L]][L - 1];
            continue;
        }
        if (FTextures[e].empty()) {
            UsedTextureForTexLevel[0] = {};
            continue;
        }
        if (FTextures[e][0])
            Used_Stereo3DEyeBoolIndexForTexLevel[0] = uint8_t(e);
        const auto& list = FTextures[Used_Stereo3DEyeBoolIndexForTexLevel[0]];
        UsedTextureForTexLevel[0] = list.empty() ? gl::TTextureHandle{} : list[0];
    }
}

// Stores world, projection and view in the object's status and copies them to the renderer, so
// both hold the same matrices for this draw. It needs the camera set and aspect factor decided
// earlier in Draw.
void TZRL_D3D_Image::DrawSetTransforms(TDrawWork& W) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    TQuovanta_CompleteObjectDeviceStatus& status = *W.Status;
    const TZRL_ObjectDrawer_PerHeadDrawData& head = W.Drawer->GetPerHeadData(r.FCurrentHead_Index);
    const size_t set = W.SecondCameraSet ? 1 : 0;
    r.FDeviceWorldMatrix = status.Actual_WorldMatrix;
    status.Actual_ProjectionMatrix = BuildHeadProjection(W.SecondCameraSet, W.AspectFactor);
    r.FDeviceProjectionMatrix = status.Actual_ProjectionMatrix;
    status.Actual_ViewMatrix = head.Actual_Camera_View_Matrix[set];
    // In a VR headset the eye's own view follows the camera's.
    TZRL_Renderer_HeadEyeType eye = etMonoEye;
    if (TKTR_OpenVR_Manager* vr = VRManagerOfHead(r, *W.Drawer, eye)) {
        if (eye == etStereo3DRightEye || eye == etStereo3DLeftEye) {
            const TD3DMatrix eyeView = FromVRMatrix(eye == etStereo3DRightEye ? vr->KTR_OpenVR_ViewMatrix_RightEye
                                                                              : vr->KTR_OpenVR_ViewMatrix_LeftEye);
            // The product goes into a matrix of its own, as the current view is still an input of
            // the multiplication.
            TD3DMatrix view;
            D3DMatrixMultiply(view, eyeView, status.Actual_ViewMatrix);
            status.Actual_ViewMatrix = view;
        }
    }
    r.FDeviceViewMatrix = status.Actual_ViewMatrix;
}

// Starts from the camera's projection for the current head and returns it unchanged uncontent
// rendering in a two-head stereo preset applies. From there the matrix is either replaced by the
// headset's eye projection or shifted sideways for the eye. Without a renderer or drawer the
// result is the identity.
TD3DMatrix TZRL_D3D_Image::BuildHeadProjection(bool SecondCameraSet, float AspectFactor) const {
    TZRL_D3D_Renderer* r = FAssigned_Renderer;
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    TD3DMatrix p;
    D3DMatrixIdentity(p);
    if (!r || !drawer)
        return p;
    p = drawer->GetPerHeadData(r->FCurrentHead_Index).Actual_Camera_Projection_Matrix[SecondCameraSet ? 1 : 0];
    if (r->FRenderStage.load() != rsRenderContent || !r->ActuallyUsingMultiheadMode() || !r->FRenderedPresetValid ||
        !r->FRenderedPreset.FStereo3D_Enable || r->FRenderedPreset.FNumHeads != 2)
        return p;
    const auto values = Assigned_Values();
    // If the object drawn from has a render target on one of its levels, no stereo shift is added
    // here.
    if (values && values->ImageToDraw) {
        const auto other = values->ImageToDraw->Assigned_Values();
        if (other && (other->RenderTarget[0] || other->RenderTarget[1] || other->RenderTarget[2]))
            return p;
    }
    const int32_t head = r->FCurrentHead_Index;
    if (head < 0 || static_cast<size_t>(head) >= r->FRenderedPreset.Heads.size())
        return p;
    const TZRL_Renderer_HeadEyeType eye = r->FRenderedPreset.Heads[static_cast<size_t>(head)].EyeType;
    // A VR headset's own eye projections, for the planes of the object's
    // scene.
    TZRL_Renderer_HeadEyeType vrEye = etMonoEye;
    if (r->FRenderedPreset.FVR_UseEyeProjectionFromHMD) {
        if (TKTR_OpenVR_Manager* vr = VRManagerOfHead(*r, *drawer, vrEye)) {
            // The eye matrices are read right below, so they must first be updated to the scene's
            // near and far planes.
            if (const TQuovanta_CompleteSceneDeviceStatus* scene = drawer->Used_Scene_Status)
                vr->UpdateEyeProjectionMatrixes(scene->S.FadeParametersStatus.NearPlane,
                                                scene->S.FadeParametersStatus.FarPlane);
            if (vrEye == etStereo3DRightEye)
                return FromVRMatrix(vr->KTR_OpenVR_ProjectionMatrix_RightEye);
            if (vrEye == etStereo3DLeftEye)
                return FromVRMatrix(vr->KTR_OpenVR_ProjectionMatrix_LeftEye);
            // A head in the headset that is neither left nor right keeps the camera's projection
            // and does not get the shift below.
            return p;
        }
    }
    // Both values are scaled alike, so the depth without shift stays put. For a perspective matrix
    // whose w is the view depth z, the right eye moves by separation - convergence / z: with 0.03
    // and 0.06 that is zero at z = 2, and the left eye moves the opposite way. The second camera
    // set gets only the convergence part.
    const float separation = r->FStereo3D_Separation_Active * AspectFactor;
    const float convergence = r->FStereo3D_Convergence_Active * AspectFactor;
    if (eye == etStereo3DRightEye) {
        if (!SecondCameraSet)
            p.m[2][0] += separation;
        p.m[3][0] -= convergence;
    } else if (eye == etStereo3DLeftEye) {
        if (!SecondCameraSet)
            p.m[2][0] -= separation;
        p.m[3][0] += convergence;
    }
    return p;
}

// Common end of the draw from the target stage on, after success as well as failure. It therefore
// relies on the flags in W to tell which steps were really reached.
void TZRL_D3D_Image::DrawExit(TDrawWork& W) {
    TZRL_D3D_Renderer& r = *W.Renderer;
    r.FCurrentDrawnObject = nullptr;
    // Keeps the recorded rasterizer state if it was applied and changes only the fill mode, so a
    // wireframe object does not make the next one wireframe.
    gl::TRasterizerState solid = W.Applied ? FStateRecord.Rasterizer : gl::TRasterizerState{};
    solid.Fill = D3DFILL_SOLID;
    W.Device->SetRasterizerState(solid);
    // Empties texture slots 0 to 15 and 257 to 260, so no texture of this object stays bound for
    // the next draw.
    for (uint32_t s = 0; s < 16; ++s)
        W.Device->SetTexture(s, {});
    for (uint32_t s = 0; s < 4; ++s)
        W.Device->SetTexture(257 + s, {});
    W.Device->SetVertexBuffer(0, {}, 0, 48);
    // Back to the output when the object drew into another object's target
    // or a pass drew into a shader target and the draw ended before the
    // last pass.
    if (W.TargetMovedAway && !W.TargetIsOtherObject && W.Stage == rsRenderContent &&
        r.CurrentRenderTarget() != r.Used_Backbuffer.Surface9) {
        // A null pointer is passed when the renderer has no depth surface at present.
        const TZRL_Renderer_DepthStencilSurface* depth =
            r.Used_ZStencilSurface.IsNil() ? nullptr : &r.Used_ZStencilSurface;
        r.SetRendertargetAndDepthStencilBuffer(r.Used_Backbuffer, depth, QString());
        // Follows the target change because, under Direct3D 9 rules, setting a render target
        // resets the viewport to the full surface.
        W.Device->SetViewport(W.SavedViewport);
    }
    // If the draw ended before the other object's target was bound, the output was never left and
    // nothing is restored. Here the viewport is rebuilt from the head layout instead of the saved
    // one.
    if (W.TargetIsOtherObject && W.TargetBound) {
        const TZRL_Renderer_DepthStencilSurface* depth =
            r.Used_ZStencilSurface.IsNil() ? nullptr : &r.Used_ZStencilSurface;
        r.SetRendertargetAndDepthStencilBuffer(r.Used_Backbuffer, depth, QString());
        const auto& vp = r.FHeadLayout.FViewPort;
        const size_t head = size_t(std::max(r.FCurrentHead_Index.load(), 0));
        if (head < vp.size())
            W.Device->SetViewport(gl::TViewport{vp[head].Viewport9.X, vp[head].Viewport9.Y, vp[head].Viewport9.Width,
                                                vp[head].Viewport9.Height, 0.0f, 1.0f});
    }
    // The flag falls on the first draw that gets as far as this function, even one that ended
    // early; returns before the target stage leave it set. A draw of 12345 microseconds is logged
    // as "12.3ms".
    if (FIsVeryFirstDraw) {
        const double ms = double(NowMicroseconds() - W.StartMicroseconds) / 1000.0;
        RendererLog(W.FirstDrawText + QStringLiteral(" (in ") + QLocale::c().toString(ms, 'f', 1) +
                    QStringLiteral("ms)"));
        FIsVeryFirstDraw = false;
    }
}

} // namespace marlith
