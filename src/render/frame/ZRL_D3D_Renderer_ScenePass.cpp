// The scene pass: one head of the current frame, from the choice of its
// target through the scene manager's drawing and the renderer's overlays
// (freeze, soft edges, darkening, logo, information layer, head frames) to
// the back-buffer post-processing; a freeze request captures the head
// instead. Runs on the frame thread under the rendering lock.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"
#include "render/frame/ZRL_D3D_Renderer_InfoTexts.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace scenepass_detail {

// Draws one head per RenderScene call: that method turns away a renderer that is not ready, runs
// ScenePass and logs what it throws. ScenePass settles the head, binds and clears a target, fires
// EvRenderScene, then either lays the overlays on the result or copies it into the head's freeze
// surface. With post-processing, the overlays from step 17 on go to a second layer, whose dirty
// rectangle MarkInformationLayerDrawn keeps for the next clear. ScenePassInformation writes the
// InfoMode text from counters and lists gathered during the pass. Freeze, blackout and logo timing
// is copied out of members, advanced and written back, so it runs on from pass to pass.
constexpr D3DCOLOR ScenePassTextColour = 0xFFFFFFFFu;

D3DCOLOR ScenePassColour(const D3DCOLORVALUE& C) {
    const auto byte = [](float V) { return static_cast<uint32_t>(std::clamp<long>(std::lround(V * 255.0f), 0, 255)); };
    return (byte(C.a) << 24) | (byte(C.r) << 16) | (byte(C.g) << 8) | byte(C.b);
}

// Takes over position and size only; the depth range is always set to the full 0..1, whatever the
// stored viewport holds.
gl::TViewport ScenePassViewport(const TZRL_Renderer_Viewport& V) {
    return gl::TViewport{V.Viewport9.X, V.Viewport9.Y, V.Viewport9.Width, V.Viewport9.Height, 0.0f, 1.0f};
}

// Dest holds one reference of Source's texture (the old one is given back).
void HoldSurface(gl::TRenderDevice& Device, TZRL_Renderer_Surface& Dest, const gl::TSurfaceRef& Source) {
    // An equal surface returns before the counts are touched, so holding the same target again
    // neither loses nor piles up a reference. Passing an empty Source is the way to let go.
    if (Dest.Surface9 == Source)
        return;
    if (!Dest.Surface9.IsNil())
        Device.ReleaseTexture(Dest.Surface9.Texture);
    Dest.Surface9 = Source;
    if (!Source.IsNil())
        Device.AddRefTexture(Source.Texture);
}

// Turns an index that is negative or past the end into a null pointer, which callers test in place
// of a range check. The pointer leads into the vector itself, so it must not be kept across a
// resize.
template <class T> const T* ScenePassAt(const std::vector<T>& V, int32_t I) {
    return I >= 0 && static_cast<size_t>(I) < V.size() ? &V[static_cast<size_t>(I)] : nullptr;
}

} // namespace scenepass_detail

using namespace scenepass_detail;

// Returns a copy made under the lock, so the caller can go on using the text while another thread
// sets a new one. FStatusTextsLock guards the busy text as well and is not recursive: none of
// these four accessors may be called with it held.
QString TZRL_D3D_Renderer::StatusStr() const {
    std::lock_guard<std::mutex> lock(FStatusTextsLock);
    return FStatusStr;
}

void TZRL_D3D_Renderer::SetStatusStr(const QString& Value) {
    std::lock_guard<std::mutex> lock(FStatusTextsLock);
    FStatusStr = Value;
}

QString TZRL_D3D_Renderer::BusyLoadingStr() const {
    std::lock_guard<std::mutex> lock(FStatusTextsLock);
    return FBusyLoadingStr;
}

void TZRL_D3D_Renderer::SetBusyLoadingStr(const QString& Value) {
    std::lock_guard<std::mutex> lock(FStatusTextsLock);
    FBusyLoadingStr = Value;
}

bool TZRL_D3D_Renderer::RenderScene() {
    // 1.
    const auto device = RenderDevice();
    // Also keeps the pass out while a re-initialisation is pending, when targets may be about to
    // change. The result is true here, after an exception and after a full pass alike, so it does
    // not tell whether anything was drawn.
    if (!FRenderer_Initialized || FNeedsTo_Initialize || !device || !D3D_DeviceIfAny())
        return true;
    try {
        ScenePass(*device);
    } catch (const std::exception& e) {
        // The exception ends here: the head stays as far as it was drawn, and the next call starts
        // afresh.
        RendererLog(QStringLiteral("RendererScene exception: ") + QString::fromUtf8(e.what()));
        // A throw skips the unbinding at the end of ScenePass, so the same three stages are
        // emptied here; otherwise a texture could stay bound while a later pass wants to render
        // into it.
        for (uint32_t stage = 0; stage < 3; ++stage)
            device->SetTexture(stage, {});
        FColorManagementPassActive = false;
    }
    // ScenePass leaves early in several places with this reference taken, so it is given back here
    // for all of them. Used_Backbuffer keeps its own reference until the next pass swaps it.
    HoldSurface(*device, Actual_Backbuffer, {});
    return true;
}

void TZRL_D3D_Renderer::ScenePass(gl::TRenderDevice& Device) {
    const int64_t now = RenderTime_FrameBegin_MS;
    // 2. Head.
    const bool multihead = ActuallyUsingMultiheadMode();
    // At least 1, since the clamp below needs an upper bound that is not under its lower one. With
    // 4 used viewports a current number of 6 becomes head 3; with none it becomes head 0.
    const int32_t usedViewports = std::max(FHeadLayout.Used_Viewports, 1);
    const int32_t head = multihead ? std::clamp(FCurrentViewportNr.load(), 0, usedViewports - 1) : 0;
    FCurrentHead_Index = head;
    FCurrentViewport_Index = head;
    // The layout may have more heads than the preset, so both the preset's head count and the real
    // vector size are checked. Everything below that needs preset data goes through presetHead and
    // must allow for null.
    const bool headInPreset = multihead && FRenderedPresetValid && head < FRenderedPreset.FNumHeads &&
                              static_cast<size_t>(head) < FRenderedPreset.Heads.size();
    const TZRL_RenderedPresetHead* presetHead = headInPreset ? &FRenderedPreset.Heads[static_cast<size_t>(head)] : nullptr;
    // A head without a preset entry goes by its index as ID.
    FCurrentHead_ID = presetHead ? presetHead->HeadID : head;
    // True for the right eye alone; the left eye, a mono preset and a head outside the preset all
    // give false.
    FStereo3D_EyeBoolIndex = presetHead && FRenderedPreset.FStereo3D_Enable && presetHead->EyeType == etStereo3DRightEye;
    // 3. No stereo driver on this platform: the text stays empty, the eye
    // comes from the preset.
    NvAPI_InfoString.clear();
    NvAPI_StereoEye = 3;
    // 4.
    const bool postProcessing = FBackbuffer_RenderTargetTexture_Enabled &&
                                FCurrentViewportNr < static_cast<int32_t>(FBackbuffer_RenderTargetData.size());
    // 5.
    {
        // Other code adds to these lists under the same lock. Emptying them before the scene is
        // drawn makes the InfoMode text describe this head's pass and not the sum of several.
        std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
        STR_DrawOrderList.clear();
        STR_Rendertargets_Set.clear();
        STR_Rendertargets_Blurred.clear();
        STR_Rendertargets_UnCleared.clear();
        STR_Rendertargets_Unfilled.clear();
    }
    HoldSurface(Device, Actual_Backbuffer, {});
    FHeadPictureOnlyOnScreen = false;
    // 6. Target.
    const float blur = FGlobal_Status ? FGlobal_Status->S.DrawBackbufferTextureToBackbuffer_BlurFactor : 0.0f;
    const TQuovanta_GlobalDeviceStatus defaults = DefaultGlobalStatus();
    // Blur counts as active as soon as the factor differs from the default status, not when it is
    // above zero.
    const bool blurActive = postProcessing && blur != defaults.DrawBackbufferTextureToBackbuffer_BlurFactor;
    // While no fullscreen format is settled, A8R8G8B8 stands in, so that the comparison in the
    // target choice has a real format to work with.
    const D3DFORMAT fullscreenFormat =
        FUsed_FullscreenMode_Format != D3DFMT_UNKNOWN ? FUsed_FullscreenMode_Format.load() : D3DFMT_A8R8G8B8;
    gl::TSurfaceRef target;
    bool straightToScreen = false;
    // The order of the cases matters. A multisampled surface wins over everything; without a
    // back-buffer texture the pass draws on the swap chain's own back buffer; a differing format
    // or an active blur needs the shared texture; what is left draws straight into the head's own
    // target. A case whose index is out of range leaves the target empty.
    if (!FBackbuffer_RenderTargetMultiSampleSurface.IsNil()) {
        target = FBackbuffer_RenderTargetMultiSampleSurface.Surface9;
        FScenePassTargetText = QStringLiteral("BT(MS)");
    } else if (FBackbuffer_RenderTargetTextureData.RenderTargetSurface.IsNil()) {
        const auto output = OutputDevice();
        const int32_t chainNr = FCurrentSwapChainNr;
        if (output && chainNr >= 0 && static_cast<size_t>(chainNr) < output->SwapChains().size() &&
            !output->SwapChains()[static_cast<size_t>(chainNr)].BackBuffer.IsNil()) {
            target = gl::TSurfaceRef{output->SwapChains()[static_cast<size_t>(chainNr)].BackBuffer, 0, 0};
            FScenePassTargetText = QStringLiteral("Screen");
            straightToScreen = true;
        }
    } else if (FBackbuffer_RenderTargetTexture_Desc.Format != fullscreenFormat || blurActive) {
        target = FBackbuffer_RenderTargetTextureData.RenderTargetSurface.Surface9;
        FScenePassTargetText = QStringLiteral("BT(MB)");
    } else if (const auto* entry = ScenePassAt(FBackbuffer_RenderTargetData, head)) {
        target = entry->RenderTargetSurface.Surface9;
        FScenePassTargetText = QStringLiteral("BT");
    }
    // No usable target means that the device resources no longer fit the settings, so a
    // re-initialisation is requested and this head is dropped before any state is changed on the
    // device.
    if (target.IsNil()) {
        ForceReInitialize(QStringLiteral("GetBackbuffer failed"), false, false, false, 0);
        return;
    }
    HoldSurface(Device, Actual_Backbuffer, target);
    // 7.
    HoldSurface(Device, Used_Backbuffer, target);
    // A null depth surface is passed on to the target call and also takes the depth flag out of
    // the clear below, as a depth clear needs a bound depth buffer.
    const TZRL_Renderer_DepthStencilSurface* depth = Used_ZStencilSurface.IsNil() ? nullptr : &Used_ZStencilSurface;
    if (FAILED(SetRendertargetAndDepthStencilBuffer(Used_Backbuffer, depth, FScenePassTargetText)))
        return;
    // 8. Clears.
    const D3DCOLORVALUE background = FGlobal_Status ? FGlobal_Status->S.Background_Color : BackgroundColor();
    const TZRL_Renderer_Viewport* deviceArea = ScenePassAt(FHeadLayout.FViewPortDev, head);
    const TZRL_Renderer_Viewport* content = ScenePassAt(FHeadLayout.FViewPort, head);
    if (!content)
        return;
    // The device area in the default background, then the content area in
    // the scene's; where both are the same area the second clear covers
    // every pixel of the first, which would only cost a pass over the target.
    const auto sameArea = [](const TZRL_Renderer_Viewport& A, const TZRL_Renderer_Viewport& B) {
        return A.Viewport9.X == B.Viewport9.X && A.Viewport9.Y == B.Viewport9.Y &&
               A.Viewport9.Width == B.Viewport9.Width && A.Viewport9.Height == B.Viewport9.Height;
    };
    // Example: a device area of 1920x1080 with content of 1920x800 at Y 140 gets two bars of 140
    // pixels from this clear. A capture pass goes without it.
    if (!FFreezeScreenRequested && deviceArea && !sameArea(*deviceArea, *content)) {
        if (FAILED(Device.SetViewport(ScenePassViewport(*deviceArea))) ||
            FAILED(Device.Clear(D3DCLEAR_TARGET, ScenePassColour(defaults.Background_Color), 1.0f, 0)))
            return;
    }
    const gl::TViewport contentViewport = ScenePassViewport(*content);
    // Where the content area is all of the target that is ever shown, the
    // clear takes the whole target: the frame around the content is never
    // read, and a clear of part of a target costs the software rasteriser a
    // drawn rectangle (of every sample, colour and depth) where a whole one
    // is a plain fill.
    gl::TViewport clearArea = contentViewport;
    // A false answer merely keeps the clear on the content viewport, so each doubtful case returns
    // false. True lets the clear wipe everything outside the content too, so a change to how the
    // head reaches the screen has to be matched here.
    const auto contentIsAllShown = [&] {
        // The multisampled target whose samples in From alone go straight
        // to the screen (as the post-processing will find), From being
        // exactly the content area.
        const bool blurred =
            FBackbuffer_PostProcessing_Enabled && blur != defaults.DrawBackbufferTextureToBackbuffer_BlurFactor;
        if (!postProcessing || blurred || target != FBackbuffer_RenderTargetMultiSampleSurface.Surface9 ||
            (deviceArea && !sameArea(*deviceArea, *content)))
            return false;
        const auto output = OutputDevice();
        const int32_t chainNr = FCurrentSwapChainNr;
        if (!output || chainNr < 0 || static_cast<size_t>(chainNr) >= output->SwapChains().size())
            return false;
        const gl::TSurfaceRef screen{output->SwapChains()[static_cast<size_t>(chainNr)].BackBuffer, 0, 0};
        gl::TRect from, place;
        return HeadPictureStraightFromSamples(Device, head, WarpEnabledForHead(head), screen, from, place) &&
               static_cast<int64_t>(contentViewport.X) == from.Left &&
               static_cast<int64_t>(contentViewport.Y) == from.Top &&
               static_cast<int64_t>(contentViewport.Width) == from.Width() &&
               static_cast<int64_t>(contentViewport.Height) == from.Height();
    };
    gl::TTextureDesc whole;
    // The size query runs only after the test has passed, and if it fails the clear stays on the
    // content area.
    if (contentIsAllShown() && SUCCEEDED(Device.GetTextureDesc(target.Texture, whole)))
        clearArea = gl::TViewport{0, 0, whole.Width, whole.Height, 0.0f, 1.0f};
    // Clear without rectangles reaches as far as the viewport, hence the viewport is set first. If
    // it was widened to the whole target it has to go back to the content area before the scene
    // draws, or the picture would be stretched over the frame as well.
    if (FAILED(Device.SetViewport(clearArea)) ||
        FAILED(Device.Clear(D3DCLEAR_TARGET | (depth ? FZBufferClearFlag : 0u), ScenePassColour(background), 1.0f, 0)) ||
        (!(clearArea == contentViewport) && FAILED(Device.SetViewport(contentViewport))))
        return;
    // 9.
    ApplyFullscreenGammaRamp();
    // Comes before the scene event, so that the scene manager starts from the renderer's global
    // states.
    Update_GlobalRenderStates();
    // Reset before the scene event, so that a mark made from there on, by the scene or by an
    // overlay, still stands when the post-processing runs.
    FDraw_RenderTargetTextureLayer2 = false;
    // One device serves every render API value: the pass goes on as under
    // Direct3D 9 whatever the setting.
    // 10.
    if (EvRenderScene)
        EvRenderScene(this);
    // 11.
    if (!FFreezeScreenRequested) {
        // 12. Freeze screen.
        if (FFreezeScreenInProgress) {
            // The helper works on a plain copy of the members. Mode, fade duration and the
            // end-command flag are input only: they are not copied back below, so a change to them
            // inside the helper would be lost.
            TZRL_FreezeScreenState s;
            s.InProgress = FFreezeScreenInProgress;
            s.Mode = FFreezeScreenMode;
            s.Factor = FFreezeScreenFactor;
            s.TimeOut = FFreezeScreenTimeOut_Internal;
            s.FadeDurationMS = FFreezeScreenFadeDurationMS;
            s.EndedByEndCommand = FEndedFreezeScreenByEndFreezeCommand;
            s.ReadyForEndCommand = FReadyForEndFreezeScreenCommand;
            // The frame-by-frame state is read at once, while the three loading and playing
            // questions are handed over as callables, so their cost arises only if the helper
            // asks. A hook that is not set answers false.
            TZRL_FreezeScreenInputs in;
            in.Now = now;
            in.FrameByFrameWaiting = WaitFor_UpdatedAndWaiting_Event();
            in.ProjectLoading = [this] { return IsProjectLoadingHook && IsProjectLoadingHook(); };
            in.MediaPlaying = [this] { return ScenePassHooks.MediaPlaying && ScenePassHooks.MediaPlaying(); };
            in.ObjectsLoadingOrBusy = [this] { return AnyObjectLoadingOrBusy(0, true); };
            ZRL_AdvanceFreezeScreen(s, in);
            FFreezeScreenInProgress = s.InProgress;
            FFreezeScreenFactor = s.Factor;
            FFreezeScreenTimeOut_Internal = s.TimeOut;
            FReadyForEndFreezeScreenCommand = s.ReadyForEndCommand;
        }
        // Read after the advance, so the quad shows this pass's fade value and not the previous
        // one.
        const float f = FFreezeScreenFactor;
        const gl::TTextureHandle* frozen = ScenePassAt(FFreezeScreenTexture, head);
        // The preview mode leaves the frozen picture out although its timing has been advanced
        // above, so switching the preview off joins the fade where it stands by then.
        if (FFreezeScreenInProgress && f > 0 && frozen && !frozen->IsNil() && deviceArea &&
            !FLocalScreenPreviewMode.load()) {
            const auto& tex = FHeadLayout.FViewPortBackBufferTexture.Viewport9;
            const float x = static_cast<float>(deviceArea->Viewport9.X) - FHeadLayout.ViewportOffsetPixels;
            const float y = static_cast<float>(deviceArea->Viewport9.Y) - FHeadLayout.ViewportOffsetPixels;
            const float w = static_cast<float>(tex.Width), h = static_cast<float>(tex.Height);
            // The capture puts the picture in the upper left of the freeze texture, so the quad
            // samples just that part: 1920 pixels of a texture 2048 wide give u = 0.9375. The
            // lower limit of 1 avoids a division by zero when the description is empty.
            const float u = w / std::max<float>(static_cast<float>(FFreezeScreenTextureDesc.Width), 1.0f);
            const float v = h / std::max<float>(static_cast<float>(FFreezeScreenTextureDesc.Height), 1.0f);
            const uint32_t c = static_cast<uint32_t>(std::clamp<long>(std::lround(f * 255.0f), 0, 255));
            // The fade goes into all four channels because the blend below takes colour that is
            // already multiplied by alpha. A factor of 0.5 gives 128, so 0x80808080: half of an
            // opaque frozen picture over half of the live one.
            const D3DCOLOR colour = (c << 24) | (c << 16) | (c << 8) | c;
            const auto vertex = [colour](float X, float Y, float U, float V) {
                TD3DTLVertex t{};
                t.sx = X;
                t.sy = Y;
                // The same value at all four corners, so the texture coordinates run linearly over
                // the quad without perspective.
                t.rhw = 0.5f;
                t.diffuse = colour;
                t.tu = U;
                t.tv = V;
                return t;
            };
            // Strip order: upper left, upper right, lower left, lower right. The two triangles
            // share the diagonal between the second and third corner.
            const TD3DTLVertex quad[4] = {vertex(x, y, 0, 0), vertex(x + w, y, u, 0), vertex(x, y + h, 0, v),
                                          vertex(x + w, y + h, u, v)};
            gl::TBlendState blend;
            blend.Enable = true;
            blend.Src = D3DBLEND_ONE;
            blend.Dest = D3DBLEND_INVSRCALPHA;
            // The frozen picture covers the device area, bars included, so the narrower content
            // viewport would cut it off.
            Device.SetViewport(ScenePassViewport(*deviceArea));
            CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, quad, 32, *frozen, blend, 2), false, false,
                          QStringLiteral("DrawPrimitiveUP"));
            if (!postProcessing)
                Device.SetViewport(contentViewport);
        }
        // 13.
        if (straightToScreen)
            SetRendertargetAndDepthStencilBuffer(Used_Backbuffer, depth, QString());
        // The scene event and the freeze quad may both have moved the viewport; everything that
        // follows counts on the content area.
        Device.SetViewport(contentViewport);
        // 14. Soft edges.
        DrawnSoftedgeMasksThisFrame = false;
        // Masks go straight onto the picture only without post-processing. With it, a warped head
        // gets them on the information layer in step 17.
        if (multihead && FRenderedPresetValid && FRenderedPreset.FDrawSoftedgeMasks && !postProcessing) {
            DrawnSoftedgeMasksThisFrame = true;
            DrawSoftedgeMasks(false);
            DrawSoftedgeCenterBrightness();
        }
        // 15. Darkening: a black head fully; the blackout on top of every head,
        // timed only by heads that are not black.
        const bool blackHead = multihead && presetHead && presetHead->BlackHead;
        if (blackHead) {
            DrawViewportDarkness(1.0f);
        } else {
            // In local preview mode the blackout is reported as not wanted, so the preview stays
            // bright while the stored request is left alone. The default duration is input only
            // and is not written back.
            TZRL_BlackoutState b;
            b.Screen = FBlendOutScreen && !FLocalScreenPreviewMode.load();
            b.Toggled = FBlendOutScreenToggled;
            b.StartTime = FBlendStartTime;
            b.DurationDefault = FBlendOutDurationDefault;
            b.DurationActual = FBlendOutDurationActual;
            b.Alpha = FBlendOutAlpha;
            ZRL_AdvanceBlackout(b, now);
            FBlendOutScreenToggled = b.Toggled;
            FBlendStartTime = b.StartTime;
            FBlendOutDurationActual = b.DurationActual;
            FBlendOutAlpha = b.Alpha;
        }
        // The alpha is a member shared by all heads, so a head that did not advance it draws with
        // the value left by the last one that did.
        if (FBlendOutAlpha > 0)
            DrawViewportDarkness(FBlendOutAlpha);
        // 16. Logo fade.
        {
            // The helper changes both times through references, so they pass through locals and
            // are stored again whether or not the logo is drawn.
            int64_t fadeIn = TimeForInfosToFadeIn, fadeOut = TimeForInfosToFadeOut;
            float alpha = 0;
            const bool drawn = ZRL_AdvanceLogoFade(fadeIn, fadeOut, now, alpha);
            TimeForInfosToFadeIn = fadeIn;
            TimeForInfosToFadeOut = fadeOut;
            if (drawn && static_cast<size_t>(head) < Logo_Vertexes.size()) {
                // Premultiplied again: an alpha of 0.25 gives 64 and a diffuse colour of
                // 0x40404040 at every corner.
                const uint32_t a = static_cast<uint32_t>(std::clamp<long>(std::lround(alpha * 255.0f), 0, 255));
                for (auto& v : Logo_Vertexes[static_cast<size_t>(head)])
                    v.diffuse = (a << 24) | (a << 16) | (a << 8) | a;
                DrawLogoInfos();
                // The logo's corners lie in target pixels; a pixel of margin
                // holds whatever filtering reaches.
                const auto& quad = Logo_Vertexes[static_cast<size_t>(head)];
                float x0 = quad[0].sx, y0 = quad[0].sy, x1 = x0, y1 = y0;
                for (const auto& v : quad) {
                    x0 = std::min(x0, v.sx);
                    y0 = std::min(y0, v.sy);
                    x1 = std::max(x1, v.sx);
                    y1 = std::max(y1, v.sy);
                }
                // Rounds outward before adding the margin: a logo from 10.4 to 200.2 across is
                // marked from 9 to 202.
                const gl::TRect logo{static_cast<int32_t>(std::floor(x0)) - 1, static_cast<int32_t>(std::floor(y0)) - 1,
                                     static_cast<int32_t>(std::ceil(x1)) + 1, static_cast<int32_t>(std::ceil(y1)) + 1};
                MarkInformationLayerDrawn(&logo);
            }
        }
        // 17. Information layer.
        const bool warped = WarpEnabledForHead(head);
        // From here to step 24 text and frames go to the layer and no longer touch the picture.
        // Without post-processing or without a layer the target stays as it is and they land on
        // the picture itself.
        if (postProcessing && !FBackbuffer_RenderTargetTextureSurfaceLayer2.IsNil()) {
            SetRendertargetAndDepthStencilBuffer(FBackbuffer_RenderTargetTextureSurfaceLayer2, nullptr,
                                                 QStringLiteral("Infos"));
            gl::TTextureDesc layerDesc;
            // The clear below is limited by the viewport, and marks from an earlier pass can lie
            // outside this head's content area, so the viewport has to span the whole layer first.
            if (SUCCEEDED(Device.GetTextureDesc(FBackbuffer_RenderTargetTextureLayer2, layerDesc)))
                Device.SetViewport(gl::TViewport{0, 0, layerDesc.Width, layerDesc.Height, 0.0f, 1.0f});
            // Edges beyond any texture size; the device clips the rectangle to the layer.
            const gl::TRect whole{0, 0, 1 << 30, 1 << 30};
            // A layer texture not seen before has unknown content, so all of it counts as drawn on
            // and the next partial clear becomes a full one.
            if (FLayer2UsedOf != FBackbuffer_RenderTargetTextureLayer2) {
                FLayer2UsedOf = FBackbuffer_RenderTargetTextureLayer2;
                FLayer2UsedRect = whole;
            }
            if (warped) {
                // Grey without alpha: neutral for the warp pass that adds it.
                Device.Clear(D3DCLEAR_TARGET, 0x007F7F7Fu, 1.0f, 0);
                // The grey fill touches every pixel. Without this, the first pass after the warp
                // is switched off would clear only the marked part and leave grey around it.
                FLayer2UsedRect = whole;
                if (multihead && FRenderedPresetValid && FRenderedPreset.FDrawSoftedgeMasks &&
                    !DrawnSoftedgeMasksThisFrame) {
                    Device.SetViewport(contentViewport);
                    DrawSoftedgeMasks(true);
                    MarkInformationLayerDrawn();
                }
            } else {
                // Only what was drawn on since the last clear can differ from
                // transparent black.
                const gl::TRect& used = FLayer2UsedRect;
                // The reference still shows the area marked by the previous pass. An empty one
                // means that the layer is already transparent, and the clear is saved altogether.
                if (used.Right > used.Left && used.Bottom > used.Top)
                    Device.Clear(D3DCLEAR_TARGET, 0, 1.0f, 0, &used, 1);
                // Must come after the clear, which reads the same rectangle. The marks made below
                // then build up the area for the next pass.
                FLayer2UsedRect = {};
            }
            Device.SetViewport(contentViewport);
        }
        // 18. Viewport frames.
        const bool windowed = !FRenderFullscreen;
        const int32_t presetHeads = FRenderedPresetValid ? FRenderedPreset.FNumHeads : 1;
        // The pass's own hook comes first, the renderer's general one second; with neither the
        // window counts as not maximized.
        const bool maximized = ScenePassHooks.OutputWindowMaximized ? ScenePassHooks.OutputWindowMaximized()
                               : OutputWindowMaximizedHook           ? OutputWindowMaximizedHook()
                                                                     : false;
        // InfoMode shows the frame in any mode. Otherwise it takes a windowed multihead preset
        // with more than one head, and where borders are switched off for maximized windows, also
        // a window that is not maximized.
        if (InfoMode || (multihead && windowed && FWindowedMultihead && FShowMultiheadBordersInWindowedMode &&
                         (!FNoMultiheadBordersIfMaximized || !maximized) && presetHeads > 1)) {
            DrawViewPortRect(0, 0);
            MarkInformationLayerDrawn();
        }
        // The text positions below are worked out from the content size: with a height of 1080, a
        // line at vh - 20 starts at 1060.
        const int32_t vw = static_cast<int32_t>(contentViewport.Width), vh = static_cast<int32_t>(contentViewport.Height);
        // 19.
        if (InfoMode) {
            const QString busy = BusyLoadingStr();
            if (!busy.isEmpty()) {
                MarkInformationLayerDrawn();
                ASCII_TextOut(busy, false, vw / 2, vh / 2, ScenePassTextColour, 0);
            }
        }
        // 20.
        const bool frameByFrame = WaitFor_UpdatedAndWaiting_Event();
        // Fetched once, so the test for empty and the text drawn below see the same value even if
        // another thread sets a new one in between.
        const QString status = StatusStr();
        // The line is left out on a network client and while frame-by-frame rendering waits.
        if (!status.isEmpty() && !(ScenePassHooks.NetworkClientEnabled && ScenePassHooks.NetworkClientEnabled()) &&
            !frameByFrame) {
            MarkInformationLayerDrawn();
            const int64_t positionMS = FActualPlayPositionMS;
            QString text = status + QStringLiteral(" (") +
                           (ScenePassHooks.PositionToTimeStr ? ScenePassHooks.PositionToTimeStr(positionMS)
                                                             : ZRL_PlayPositionText(positionMS)) +
                           QStringLiteral(")") + BlackFreezeScreenToStr();
            if (AnyObjectLoadingOrBusy(0, true))
                text += QStringLiteral(" Busy...");
            ASCII_TextOut(text, false, 2, vh - 20, ScenePassTextColour, 0);
        }
        // 21.
        const QString parameter = CommandParameterString();
        if (!parameter.isEmpty()) {
            MarkInformationLayerDrawn();
            ASCII_TextOut(QStringLiteral("ID: ") + parameter, false, vw / 2, vh / 2, ScenePassTextColour, 0);
        }
        // 22.
        if (ScenePassHooks.TimeUntilShowVolumeInfo && now < ScenePassHooks.TimeUntilShowVolumeInfo()) {
            MarkInformationLayerDrawn();
            ASCII_TextOut(ScenePassHooks.VolumeInfoStr ? ScenePassHooks.VolumeInfoStr() : QString(), false, vw - 85, 0,
                          ScenePassTextColour, 0);
        }
        // The hook gives the time at which the display ends, compared with the frame's begin time.
        // An unset hook means that the text is never shown, and an unset rate hook reads as normal
        // speed.
        if (ScenePassHooks.TimeUntilShowSpeedInfo && now < ScenePassHooks.TimeUntilShowSpeedInfo()) {
            MarkInformationLayerDrawn();
            const double rate = ScenePassHooks.PlaybackRate ? ScenePassHooks.PlaybackRate() : 1.0;
            ASCII_TextOut(QStringLiteral("Speed: ") + ZRL_InfoFixedText(rate, 4), false, vw - 70, vh - 20,
                          ScenePassTextColour, 0);
        }
        // 23.
        if (InfoMode) {
            // headInPreset goes along because the method indexes the preset's heads on the
            // strength of it, without checking again.
            ScenePassInformation(Device, multihead, headInPreset);
        } else if (!frameByFrame && windowed && Used_SwapChains() == 1 && multihead &&
                   FShowMultiheadBordersInWindowedMode && presetHeads > 1) {
            // The start position is set before text that passes -1, -1 in place of coordinates.
            InfoStr_TextOutPos = QPoint(2, 0);
            ASCII_TextOut(QStringLiteral("[") + QString::number(FCurrentHead_ID) + QStringLiteral("]"), false, -1, -1,
                          ScenePassTextColour, 0);
            MarkInformationLayerDrawn();
        }
        // 24. Head identification, pulsing.
        if (multihead && presetHead && presetHead->ShowHeadDescription) {
            // Uses the running clock and not the frame time. One sine period lasts about 2513 ms.
            // The first value swings between 0 and 1, the second is the absolute sine and pulses
            // twice as often: s = 0 gives 0.5 and 0, s = 1 gives 1 and 1, s = -1 gives 0 and 1.
            const double t = static_cast<double>(Clock().NowMS());
            const double s = std::sin(t / 400.0);
            DrawViewPortRect(static_cast<float>((s + 1.0) / 2.0), static_cast<float>(std::fabs(s)));
            ASCII_TextOut(QStringLiteral("[ID: ") + QString::number(presetHead->HeadID) + QStringLiteral("]\r\n") +
                              presetHead->HeadDescription,
                          true, 0, 0, ScenePassTextColour, 3);
            MarkInformationLayerDrawn();
        }
        // 25.
        if (postProcessing)
            DrawBackbuffer_RenderTargetTexture();
        // 26. Back-buffer outline on the last head of its swap chain.
        if (FCurrentHeadCountNrOnAdapter + 1 == FViewportsPerSwapChain) {
            // Zero means that no outline is wanted; any other value is the time up to which it is
            // shown, measured against the last idle pass.
            const uint32_t until = FDrawBackBufferRect_UntilTime;
            const int64_t lastIdle = ScenePassHooks.LastIdlePassTimeMS ? ScenePassHooks.LastIdlePassTimeMS() : 0;
            if (InfoMode || (!frameByFrame && until != 0 && lastIdle < static_cast<int64_t>(until)))
                DrawBackBufferRect();
            // InfoMode leaves a 1 behind as a mark. Once InfoMode is off and the last idle time
            // is, say, 5000, that mark has expired: the outline is not drawn and the value goes
            // back to 0. A later end time set elsewhere is not overwritten by InfoMode.
            if (InfoMode && until == 0)
                FDrawBackBufferRect_UntilTime = 1;
            else if (!InfoMode && until != 0 && lastIdle >= static_cast<int64_t>(until))
                FDrawBackBufferRect_UntilTime = 0;
        }
    } else {
        // 27. Freeze capture.
        const gl::TSurfaceRef* freeze = ScenePassAt(FFreezeScreenSurface, head);
        // The capture comes after the scene event but skips every overlay, so the frozen picture
        // holds no text, logo, darkening or older frozen picture. The request flag itself is not
        // reset here.
        if (freeze && !freeze->IsNil()) {
            // With post-processing the target is copied as a whole. Otherwise several heads may
            // share the back buffer, so only this head's rectangle is taken.
            if (postProcessing) {
                CheckDXResult(Device.StretchRect(target, nullptr, *freeze, nullptr, D3DTEXF_NONE), false, false,
                              QStringLiteral("StretchRect FreezeScreen"));
            } else if (const auto* place = ScenePassAt(FHeadLayout.FViewPortHeadToBackbuffer, head)) {
                const gl::TRect source = place->GetRect();
                // Limited to the freeze texture, and the source is cut to the same size so that
                // nothing is scaled. A head of 1920x1080 at X 1920 with a texture 1280 wide copies
                // 1920..3200 to 0..1280.
                const gl::TRect dest{0, 0,
                                     std::min<int32_t>(source.Width(), static_cast<int32_t>(FFreezeScreenTextureDesc.Width)),
                                     std::min<int32_t>(source.Height(), static_cast<int32_t>(FFreezeScreenTextureDesc.Height))};
                const gl::TRect cut{source.Left, source.Top, source.Left + dest.Right, source.Top + dest.Bottom};
                CheckDXResult(Device.StretchRect(target, &cut, *freeze, &dest, D3DTEXF_NONE), false, false,
                              QStringLiteral("StretchRect FreezeScreen"));
            }
        }
    }
    // 28.
    for (uint32_t stage = 0; stage < 3; ++stage)
        Device.SetTexture(stage, {});
}

// Grows the dirty rectangle to take in Area; null stands for everything, for callers that do not
// know where their drawing ends. Each overlay that may land on the layer has to be marked, or its
// pixels would survive the next partial clear.
void TZRL_D3D_Renderer::MarkInformationLayerDrawn(const gl::TRect* Area) {
    FDraw_RenderTargetTextureLayer2 = true;
    constexpr int32_t All = 1 << 30;
    const gl::TRect area = Area ? *Area : gl::TRect{-All, -All, All, All};
    gl::TRect& used = FLayer2UsedRect;
    // An empty rectangle is replaced, not merged: joining {0, 0, 0, 0} with a logo from 100 to 200
    // would needlessly stretch the area back to the origin.
    if (used.Right <= used.Left || used.Bottom <= used.Top)
        used = area;
    else
        used = {std::min(used.Left, area.Left), std::min(used.Top, area.Top), std::max(used.Right, area.Right),
                std::max(used.Bottom, area.Bottom)};
}

// Fills one plain struct per text block, has each turned into text by a helper and draws the
// result as one string. HeadInPreset must come from the range check in ScenePass, since the
// current head indexes the preset directly on its word.
void TZRL_D3D_Renderer::ScenePassInformation(gl::TRenderDevice& Device, bool Multihead, bool HeadInPreset) {
    (void)Device;
    const int64_t now = RenderTime_FrameBegin_MS;
    const int32_t head = FCurrentHead_Index;
    MarkInformationLayerDrawn();
    InfoStr_TextOutPos = QPoint(2, 0);
    TimeForNextInfoUpdate = now + 100;
    const TZRL_RenderedPresetHead* presetHead =
        HeadInPreset ? &FRenderedPreset.Heads[static_cast<size_t>(head)] : nullptr;
    const bool windowedMultihead = Multihead && !FRenderFullscreen && FWindowedMultihead;
    const int32_t presetHeads = FRenderedPresetValid ? FRenderedPreset.FNumHeads : 1;
    // Reads presetHead without a test, so it may be called only where that pointer is known to be
    // set. The description gets its brackets only if it is not empty.
    const auto headLine = [&](const QString& Note) {
        return QStringLiteral("Head[") + QString::number(head) + QStringLiteral("] ") + FRenderedPreset.Name +
               QStringLiteral(" [ID: ") + QString::number(presetHead->HeadID) + QStringLiteral("]") +
               (presetHead->HeadDescription.isEmpty() ? QString()
                                                      : QStringLiteral("[") + presetHead->HeadDescription +
                                                            QStringLiteral("]")) +
               Note;
    };
    // The warp note.
    QString warpNote;
    if (windowedMultihead && presetHeads > 1 && presetHead) {
        if (presetHead->WarpEnabled)
            warpNote = QStringLiteral(" @Warp: ") + presetHead->WarpName;
        if (presetHead->BlackHead)
            ASCII_TextOut(QStringLiteral("BLACK-Head!\n"), false, -1, -1, ScenePassTextColour, 0);
        // In a window with several heads the full text stands on head 0 alone. The others show
        // their one-line heading and return, which also spares them the gathering of statistics
        // below.
        if (head != 0) {
            ASCII_TextOut(headLine(warpNote) + QStringLiteral("\n"), false, -1, -1, ScenePassTextColour, 0);
            return;
        }
    } else if (Multihead && presetHead && presetHead->WarpEnabled) {
        warpNote = QStringLiteral(" @Warp: ") + presetHead->WarpName;
    } else if (WarpAndMaskSource && WarpAndMaskSource->GlobalWarpEnabled() && !Multihead) {
        // The global warp is named only outside multihead mode; with several heads the note comes
        // from the preset's own entry.
        warpNote = QStringLiteral(" @Screen-warp: ") + WarpAndMaskSource->GlobalWarpName();
    }
    // Called before TexMemInfoDescr is read for the statistics further down.
    UpdateTexMemInfos();
    // InfoStr.
    TZRL_InfoDevice d;
    // The Ex device takes precedence over the setting: with both flags set the text says D3D9EX.
    d.RenderAPIName = FD3D9Ex_InUse ? QStringLiteral("D3D9EX") : FRenderAPI_IsD3D11 ? QStringLiteral("D3D11")
                                                                                     : QStringLiteral("D3D9");
    d.AdapterName = FUsed_Adapter ? FUsed_Adapter->DeviceName : QString();
    d.AdapterAutomatic = FAutoSelect_Adapter;
    d.Fullscreen = FRenderFullscreen;
    d.FullscreenModeText = GetFullscreenModesDescription(FUsed_FullscreenModeIndex, false, true, true, FCurrentSwapChainNr);
    d.BackbufferWidth = FUsedBackbufferRect.Width();
    d.BackbufferHeight = FUsedBackbufferRect.Height();
    d.DisplayModeText = FCurrentDisplayModeDescription;
    d.RefreshRate = static_cast<int32_t>(FCurrentDisplayMode.RefreshRate);
    d.UsedWidth = FHeadLayout.FUsedViewPortWidth;
    d.UsedHeight = FHeadLayout.FUsedViewPortHeight;
    if (!FBackbuffer_RenderTargetMultiSampleSurface.IsNil() || FBackbuffer_PostProcessing_Enabled)
        d.BackbufferTextureFormat = D3DFormatToStr(FBackbuffer_RenderTargetTexture_Desc.Format);
    // Without multisampling both fields keep their initial values.
    if (FReallyUsed_MultisamplingType != D3DMULTISAMPLE_NONE) {
        d.MultisampleName = MultiSampleTypeToStr(static_cast<uint32_t>(FReallyUsed_MultisamplingType.load()), false);
        d.MultisampleQuality = FReallyUsed_MultisamplingQuality;
    }
    d.VSyncOff = !FVSync;
    d.FullscreenMultihead = FRenderFullscreen && FUsingFullscreenMultiheadMode;
    d.Curvilinear = FCurvilinearProjection && FShaderRenderingEffect_ObjectDraw_Default;
    d.NvAPIText = NvAPI_InfoString;
    d.Brightness = FBrightness_FullScreen;
    d.Multihead = Multihead;
    if (FRenderedPresetValid) {
        d.SoftedgeOffset = FRenderedPreset.FSoftedgeCorrectionOffset;
        d.CenterBrightness = FRenderedPreset.FSoftedgeCorrectionOffsetCenterBrightness;
    }
    // The head's own aspect text is added only if the layout has an entry for it; a missing one
    // adds nothing.
    d.AspectText = FHeadLayout.FAspectRatio_InfoStr +
                   (static_cast<size_t>(head) < FHeadLayout.FViewPortAspectInfoStr.size()
                        ? FHeadLayout.FViewPortAspectInfoStr[static_cast<size_t>(head)]
                        : QString());
    InfoStr = ZRL_InfoDeviceText(d);
    // InfoStrLoading.
    TZRL_InfoLoading l;
    l.LoadingTexture = LoadingTextureInfoStr();
    // The order of the counts is fixed: to load, to release, to create, to prepare. Without the
    // hook the fields stay as the struct initialises them.
    if (ScenePassHooks.LoaderCounts) {
        const auto counts = ScenePassHooks.LoaderCounts();
        l.ObjectsToLoad = counts[0];
        l.ToRelease = counts[1];
        l.ToCreate = counts[2];
        l.ToPrepare = counts[3];
    }
    l.BlendOutAlpha = FBlendOutAlpha;
    // An actual duration above zero is shown in place of the default: 500 against a default of
    // 2000 shows 500, while 0 shows 2000.
    l.BlendOutDuration = FBlendOutDurationActual > 0 ? FBlendOutDurationActual.load() : FBlendOutDurationDefault.load();
    l.FreezeInProgress = FFreezeScreenInProgress;
    l.FreezeMode = FFreezeScreenMode.load();
    l.FreezeFadeMS = FFreezeScreenFadeDurationMS;
    l.FreezeStandMS = FFreezeScreenTimeOutMS;
    l.FreezeFactor = FFreezeScreenFactor;
    l.FreeCameras = InfoStr_FreeCameras;
    l.UserCameraAddress = ScenePassHooks.UserCameraAddress ? ScenePassHooks.UserCameraAddress() : -1;
    InfoStrLoading = ZRL_InfoLoadingText(l);
    // FInfos_StringHelper.
    TZRL_InfoStatistics s;
    s.Objects = TotalObjectsDrawn;
    s.Triangles = TotalTrianglesCount;
    s.Textures = TotalTextureCount;
    s.Vertexbuffers = TotalVertexbuffersUpdated;
    s.Stateblocks = TotalStatebuffersUpdated;
    s.CamerasOrViews = TotalCamerasOrViewsUpdated;
    s.Lights = TotalLights;
    s.LitTriangles = TotalLitTriangles;
    s.Masks = TotalMaskCalculationsCount;
    s.Modifiers = TotalModificationsCount;
    s.Normals = TotalNormalCalculationsCount;
    s.Sorted = TotalSortedTriangles;
    {
        // The lists are copied under the lock that their writers take, and the lock is dropped
        // before the text is built, so formatting does not hold up other threads.
        std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
        s.DrawOrderList = STR_DrawOrderList;
        s.RendertargetsSet = STR_Rendertargets_Set;
        s.RendertargetsUnfilled = STR_Rendertargets_Unfilled;
        s.RendertargetsUncleared = STR_Rendertargets_UnCleared;
        s.RendertargetsBlurred = STR_Rendertargets_Blurred;
    }
    s.TexMemInfo = TexMemInfoDescr;
    s.IdleFrequency = ScenePassHooks.IdleFrequencyStr ? ScenePassHooks.IdleFrequencyStr() : QString();
    s.AverageFPS = RenderAverageFPS;
    s.MinFPS = RenderMinFPS;
    s.MaxFPS = RenderMaxFPS;
    s.TimeForNextFrame = InfoStr_TimeForNextFrame;
    s.PrepareFrameTime = PrepareFrameTimeStr;
    s.DrawingSceneUS = RenderTime_DrawingScene;
    s.DrawingSceneTotalUS = RenderTime_DrawingSceneTotal;
    s.RasterSync = FSyncToRasterStatus;
    s.RasterOffset = FSyncToRasterStatusOffset;
    FInfos_StringHelper = ZRL_InfoStatisticsText(s);
    // Output.
    const int64_t positionMS = FActualPlayPositionMS;
    // The hook's own time format is preferred, as in the status line, so both show the position in
    // the same way.
    const QString time = ScenePassHooks.PositionToTimeStr ? ScenePassHooks.PositionToTimeStr(positionMS)
                                                          : ZRL_PlayPositionText(positionMS);
    const double rate = ScenePassHooks.PlaybackRate ? ScenePassHooks.PlaybackRate() : 1.0;
    const QString playing = time + QStringLiteral("  Speed: ") + ZRL_InfoFixedText(rate, 4) + QStringLiteral("  #") +
                            QString::number(RenderFrameNr.load());
    const QString rest = QStringLiteral("\n") + InfoStr + QStringLiteral("\n") + FInfos_StringHelper +
                         QStringLiteral("\n") + InfoStrLoading + QStringLiteral("\n");
    QString text;
    // With a heading the warp note is part of that first line; without one it follows the playing
    // line, so it appears once in either case.
    if (Multihead && presetHead && (windowedMultihead || FRenderFullscreen))
        text = headLine(warpNote) + QStringLiteral("\n") + playing + rest;
    else
        text = playing + warpNote + rest;
    ASCII_TextOut(text, false, -1, -1, ScenePassTextColour, 0);
    // Drawn after the main text and without coordinates of its own, so the order of the two calls
    // matters.
    if (ScenePassHooks.ActiveVideosInfoStr)
        ASCII_TextOut(ScenePassHooks.ActiveVideosInfoStr(), false, -1, -1, ScenePassTextColour, 0);
}

} // namespace marlith
