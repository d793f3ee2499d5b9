// Back-buffer post-processing: the head's render-target texture becomes its
// picture in the swap chain's back buffer (multisample resolve, motion blur,
// colour management, warp, soft-edge masks, information layer), and the
// small overlay draws the scene pass uses directly. Blend-factor blending is
// GL's constant blend colour; pre-transformed vertices lie on pixel borders
// (no half-pixel offsets). One device serves every render API value, so the
// routines work whatever the setting.

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Texts.h"
#include "render/frame/ZRL_D3D_Renderer_2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith {

namespace postprocessing_detail {

// Only the two colour factors and the enable flag are set; the remaining fields keep the defaults
// of the state.
gl::TBlendState PPBlend(D3DBLEND Src, D3DBLEND Dest) {
    gl::TBlendState b;
    b.Enable = true;
    b.Src = Src;
    b.Dest = Dest;
    return b;
}

// Rounds to the nearest byte, with halves away from zero, and clamps before packing: 0.5 gives
// 127.5 and so 128. Without the clamp a value above 1 would run into the neighbouring channel.
uint32_t PPByte(float V) { return static_cast<uint32_t>(std::clamp<long>(std::lround(V * 255.0f), 0, 255)); }

D3DCOLOR PPColour(float A, float R, float G, float B) {
    return (PPByte(A) << 24) | (PPByte(R) << 16) | (PPByte(G) << 8) | PPByte(B);
}

// Takes only the rectangle; the depth range is fixed at 0..1 whatever the source viewport says.
gl::TViewport PPViewport(const TZRL_Renderer_Viewport& V) {
    return gl::TViewport{V.Viewport9.X, V.Viewport9.Y, V.Viewport9.Width, V.Viewport9.Height, 0.0f, 1.0f};
}

// 8 bits for each of red, green, blue and (used or not) alpha: copies
// between such images change no colour.
bool EightBitColour(D3DFORMAT F) {
    return F == D3DFMT_A8R8G8B8 || F == D3DFMT_X8R8G8B8;
}

// Binds a surface for drawing without taking a reference of it.
TZRL_Renderer_Surface PPSurface(const gl::TSurfaceRef& Ref) {
    TZRL_Renderer_Surface s;
    s.Surface9 = Ref;
    return s;
}

// The warp's drawing through the renderer's current pass.
class TPPWarpContext final : public TZRL_WarpDrawContext {
public:
    // Holds a reference to the renderer and copies of the handle and the rectangle.
    // DrawHeadPicture builds it on the stack for one Render call, so a warp must not keep it
    // beyond that call.
    TPPWarpContext(TZRL_D3D_Renderer& R, gl::TTextureHandle Texture, gl::TViewport Head)
        : FR(R), FTexture(Texture), FHead(Head) {}
    HRESULT DrawMesh(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const TD3DTLVertex* Vertices) override {
        // 32 is the vertex stride in bytes. The blend adds the mesh over what lies below, weighted
        // by the remaining alpha, so the head's place has to be black before a warp draws.
        return FR.Draw2DPrimitiveUPEx(Type, PrimitiveCount, Vertices, 32, FTexture,
                                      PPBlend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA), 0);
    }
    gl::TViewport HeadViewport() const override { return FHead; }
    gl::TTextureHandle InformationLayer() const override {
        // An empty handle tells the warp that no layer is to be drawn. The warp has to handle the
        // layer itself, because DrawHeadPicture returns before its own layer draw when a warp is
        // used.
        return FR.FDraw_RenderTargetTextureLayer2 ? FR.FBackbuffer_RenderTargetTextureLayer2 : gl::TTextureHandle{};
    }
    int32_t ViewportOffsetPixels() const override { return FR.FHeadLayout.ViewportOffsetPixels; }
    QSize ViewportTextureSize() const override {
        const auto& v = FR.FHeadLayout.FViewPortBackBufferTexture.Viewport9;
        return QSize(int(v.Width), int(v.Height));
    }

private:
    TZRL_D3D_Renderer& FR;
    gl::TTextureHandle FTexture;
    gl::TViewport FHead;
};

} // namespace postprocessing_detail

using namespace postprocessing_detail;

// Tells the callers whether they may blend with a constant factor or must put the weight into the
// vertex colour.
bool TZRL_D3D_Renderer::BlendFactorBlending() const {
    const TZRL_DeviceCaps caps = FUsed_Adapter_3DDevice_Description.value_or(TZRL_DeviceCaps{});
    if (!FUsed_Adapter_3DDevice_Description)
        return true; // a GL device always blends with a constant colour
    // The bit is required on both sides because the blends that depend on this answer use the
    // factor for the source and for the destination at once.
    return (caps.SrcBlendCaps & 0x2000u) && (caps.DestBlendCaps & 0x2000u);
}

// WarpAndMaskSource has the last word when it is set; the hook is asked only without it. With
// neither, no head is warped.
bool TZRL_D3D_Renderer::WarpEnabledForHead(int32_t HeadIndex) const {
    if (WarpAndMaskSource)
        return WarpAndMaskSource->WarpEnabledForHead(HeadIndex);
    return WarpEnabledForHeadHook && WarpEnabledForHeadHook(HeadIndex);
}

// The configured default wins; otherwise a default-constructed record with an opaque black
// background is returned. DrawBackbuffer_RenderTargetTexture compares the current blur factor with
// the one in this record.
TQuovanta_GlobalDeviceStatus TZRL_D3D_Renderer::DefaultGlobalStatus() const {
    if (QuovantaDefaultGlobalDeviceStatus)
        return *QuovantaDefaultGlobalDeviceStatus;
    TQuovanta_GlobalDeviceStatus s;
    s.Background_Color = D3DCOLORVALUE{0, 0, 0, 1};
    return s;
}

// Merges the global record G with the head's record H. Brightness, contrast and gamma are
// multiplied, so 1 is neutral: 0.8 and 0.5 give 0.4. Inversion and soft-edge correction are added,
// so 0 is neutral. Nothing is clamped, so a result can leave the range of its inputs.
TZRL_ColormanagementShaderStatus TZRL_D3D_Renderer::ZRL_CombinedColormanagementStatus(
    const TZRL_ColormanagementShaderStatus& G, const TZRL_ColormanagementShaderStatus& H) {
    // Starting from H keeps the head's value in any field that is not combined below.
    TZRL_ColormanagementShaderStatus r = H;
    r.CalculationMode = cmssMixed;
    r.Brightness_Master = H.Brightness_Master * G.Brightness_Master;
    r.Brightness_R = H.Brightness_R * G.Brightness_R;
    r.Brightness_G = H.Brightness_G * G.Brightness_G;
    r.Brightness_B = H.Brightness_B * G.Brightness_B;
    r.Contrast_Master = H.Contrast_Master * G.Contrast_Master;
    r.Contrast_R = H.Contrast_R * G.Contrast_R;
    r.Contrast_G = H.Contrast_G * G.Contrast_G;
    r.Contrast_B = H.Contrast_B * G.Contrast_B;
    // The master knee is the mean of both records, while the channel knees are sums: 0.2 and 0.6
    // give 0.4 for the master but 0.8 for a channel.
    r.ContrastKnee_Master = (H.ContrastKnee_Master + G.ContrastKnee_Master) * 0.5f;
    r.ContrastKnee_R = H.ContrastKnee_R + G.ContrastKnee_R;
    r.ContrastKnee_G = H.ContrastKnee_G + G.ContrastKnee_G;
    r.ContrastKnee_B = H.ContrastKnee_B + G.ContrastKnee_B;
    r.Invertion_Master = H.Invertion_Master + G.Invertion_Master;
    r.Invertion_R = H.Invertion_R + G.Invertion_R;
    r.Invertion_G = H.Invertion_G + G.Invertion_G;
    r.Invertion_B = H.Invertion_B + G.Invertion_B;
    r.GammaCorrectionFactor_Master = H.GammaCorrectionFactor_Master * G.GammaCorrectionFactor_Master;
    r.GammaCorrectionFactor_R = H.GammaCorrectionFactor_R * G.GammaCorrectionFactor_R;
    r.GammaCorrectionFactor_G = H.GammaCorrectionFactor_G * G.GammaCorrectionFactor_G;
    r.GammaCorrectionFactor_B = H.GammaCorrectionFactor_B * G.GammaCorrectionFactor_B;
    r.SoftedgeColorCorrection_GB_EffectFactor =
        H.SoftedgeColorCorrection_GB_EffectFactor + G.SoftedgeColorCorrection_GB_EffectFactor;
    r.SoftedgeColorCorrection_GR_EffectFactor =
        H.SoftedgeColorCorrection_GR_EffectFactor + G.SoftedgeColorCorrection_GR_EffectFactor;
    r.SoftedgeColorCorrection_RB_EffectFactor =
        H.SoftedgeColorCorrection_RB_EffectFactor + G.SoftedgeColorCorrection_RB_EffectFactor;
    return r;
}

// Picks the record for the current head and loads it into the colour-management program. The
// return value and FColorManagementPassActive say the same thing; DrawHeadPicture reads the flag.
// Each call needs its ColorManagementShader_End after the draw.
bool TZRL_D3D_Renderer::ColorManagementShader_Begin() {
    // Cleared before anything else, so that each early return below leaves the pass switched off.
    FColorManagementPassActive = false;
    const TZRL_ColormanagementShaderStatus* global =
        GlobalColormanagementStatusHook ? GlobalColormanagementStatusHook() : nullptr;
    FBackbuffer_ColormanagementShaderStatusPTR = const_cast<PZRL_ColormanagementShaderStatus>(global);
    if (!global)
        return false;
    TZRL_ColormanagementShaderStatus used = *global;
    // A head index of -1 is treated as 0, since the cast to an unsigned index would otherwise give
    // a huge number.
    const size_t head = static_cast<size_t>(std::max(FCurrentHead_Index.load(), 0));
    // A head's own record counts only in multihead mode with a valid preset; in all other cases
    // the global record is used as it is.
    if (ActuallyUsingMultiheadMode() && FRenderedPresetValid && head < FRenderedPreset.Heads.size()) {
        const TZRL_ColormanagementShaderStatus& own = FRenderedPreset.Heads[head].ColorManagement;
        switch (own.CalculationMode) {
        case cmssGlobalOnly: used = *global; break;
        // Mixing with a global record that is off would bring in values nobody switched on, so the
        // head's record is then used alone. The default case also takes the head's record,
        // including one that is off, so a single head can opt out.
        case cmssMixed: used = global->CalculationMode != cmssOFF ? ZRL_CombinedColormanagementStatus(*global, own) : own; break;
        default: used = own; break;
        }
    }
    const auto device = RenderDevice();
    // Values that change no colour need no pass: the head is drawn as it is.
    if (used.CalculationMode == cmssOFF || ColormanagementLeavesColours(used) || !device ||
        FAILED(Prepare2DPrograms(device)) || FCMProgram.IsNil())
        return false;
    const auto set = [&](const char* Name, gl::TUniformType Type, const void* Value) {
        // GL reports an array uniform as "name[0]", so the name is cut at the bracket before the
        // comparison. A name the program does not have ends the loop without an effect.
        for (const auto& u : FCMUniforms) {
            std::string name = u.Name;
            if (const size_t bracket = name.find('['); bracket != std::string::npos)
                name.resize(bracket);
            if (name == Name) {
                device->SetUniform(FCMProgram, u.Location, Type, 1, Value);
                return;
            }
        }
    };
    const int32_t one = 1, zero = 0;
    set("iNumTexStagesUsed", gl::TUniformType::Int, &one);
    set("iTexCoordIndex", gl::TUniformType::Int, &zero);
    set("iColorAndAlphaOpType", gl::TUniformType::Int, &zero);
    // Values and names are paired by index alone. An entry added, removed or moved here needs the
    // same change in the names, and the 23 in both arrays and in the loop has to follow.
    const float values[23] = {used.Brightness_Master,
                              used.Brightness_R,
                              used.Brightness_G,
                              used.Brightness_B,
                              used.Contrast_Master,
                              used.Contrast_R,
                              used.Contrast_G,
                              used.Contrast_B,
                              used.ContrastKnee_Master,
                              used.ContrastKnee_R,
                              used.ContrastKnee_G,
                              used.ContrastKnee_B,
                              used.Invertion_Master,
                              used.Invertion_R,
                              used.Invertion_G,
                              used.Invertion_B,
                              used.GammaCorrectionFactor_Master,
                              used.GammaCorrectionFactor_R,
                              used.GammaCorrectionFactor_G,
                              used.GammaCorrectionFactor_B,
                              used.SoftedgeColorCorrection_GB_EffectFactor,
                              used.SoftedgeColorCorrection_GR_EffectFactor,
                              used.SoftedgeColorCorrection_RB_EffectFactor};
    static const char* const names[23] = {
        "fBrightness_Master", "fBrightness_R", "fBrightness_G", "fBrightness_B",
        "fContrast_Master", "fContrast_R", "fContrast_G", "fContrast_B",
        "fContrastKnee_Master", "fContrastKnee_R", "fContrastKnee_G", "fContrastKnee_B",
        "fInvertion_Master", "fInvertion_R", "fInvertion_G", "fInvertion_B",
        "fGammaCorrectionFactor_Master", "fGammaCorrectionFactor_R", "fGammaCorrectionFactor_G",
        "fGammaCorrectionFactor_B", "fEffectFactor_GB", "fEffectFactor_GR", "fEffectFactor_RB"};
    for (int i = 0; i < 23; ++i)
        set(names[i], gl::TUniformType::Float, &values[i]);
    // Set only after every uniform has been handed over, so the flag never announces a pass with
    // half of its values.
    FColorManagementPassActive = true;
    return true;
}

// Only the flag is dropped; the uniforms stay in the program until the next Begin overwrites them.
// If this call is left out, draws that follow the head picture still count as managed.
void TZRL_D3D_Renderer::ColorManagementShader_End() { FColorManagementPassActive = false; }

// Draws the masks of the current head and, in InfoMode, the adjuster lines over them.
// InfoLinesOnly leaves out the masks but does not force the lines, which still depend on InfoMode.
void TZRL_D3D_Renderer::DrawSoftedgeMasks(bool InfoLinesOnly) {
    const auto device = RenderDevice();
    const int32_t head = FCurrentHead_Index;
    if (!device || head < 0 || static_cast<size_t>(head) >= FHeadLayout.FViewPortSoftedgeVertexes.size())
        return;
    const size_t h = static_cast<size_t>(head);
    const bool presetHead = FRenderedPresetValid && h < FRenderedPreset.Heads.size();
    // Without a preset entry for this head no area counts as used, so neither masks nor lines are
    // drawn.
    const auto used = [&](int Area) {
        return presetHead && FRenderedPreset.Heads[h].ActuallyUsingSoftedgeArea[static_cast<size_t>(Area)];
    };
    if (!InfoLinesOnly && WarpAndMaskSource) {
        // The target is multiplied by the complement of the mask colour.
        for (int area = vsaLeft; area <= vsaBottom; ++area) {
            if (!used(area))
                continue;
            const gl::TTextureHandle mask =
                WarpAndMaskSource->GetSoftedgeMaskTexture(head, static_cast<TZRL_ViewportSoftedgeArea>(area));
            // An area without a mask texture is skipped; the other areas are still drawn.
            if (mask.IsNil())
                continue;
            // With ZERO for the source and SRCCOLOR for the destination, nothing is added and the
            // target is only scaled. A mask value of 0.2 leaves 0.8 of it, so 0.75 on the screen
            // becomes 0.6.
            CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2,
                                              FHeadLayout.FViewPortSoftedgeVertexes[h].V[area], 32, mask,
                                              PPBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR), 1),
                          false, false, QStringLiteral("DrawPrimitiveUP"));
        }
    }
    // The adjuster lines live in a vector of their own, so its size is checked separately from
    // that of the mask quads.
    if (InfoMode && h < FHeadLayout.FViewPortSoftedgeMaskAdjusterLinesVertexes.size())
        for (int area = vsaLeft; area <= vsaBottom; ++area)
            if (used(area))
                CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_LINELIST, 1,
                                                  FHeadLayout.FViewPortSoftedgeMaskAdjusterLinesVertexes[h].V[area],
                                                  32, {}, PPBlend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA), 0),
                              false, false, QStringLiteral("DrawPrimitiveUP"));
}

// Lays an untextured quad over the centre area, with the colours stored in the layout's vertices.
// It needs multihead mode, a valid preset and a head index that fits both the layout and the
// preset.
void TZRL_D3D_Renderer::DrawSoftedgeCenterBrightness() {
    const auto device = RenderDevice();
    const int32_t head = FCurrentHead_Index;
    if (!device || !ActuallyUsingMultiheadMode() || head < 0 ||
        static_cast<size_t>(head) >= FHeadLayout.FViewPortSoftedgeVertexes.size() || !FRenderedPresetValid ||
        static_cast<size_t>(head) >= FRenderedPreset.Heads.size())
        return;
    const auto& h = FRenderedPreset.Heads[static_cast<size_t>(head)];
    // The preset's offset and the head's correction are added before the test: 10 and -10 cancel
    // out, and nothing is drawn.
    if (!h.ActuallyUsingSoftedgeArea[vsaCenter] ||
        static_cast<float>(FRenderedPreset.FSoftedgeCorrectionOffsetCenterBrightness) + h.SoftedgeCorrection[vsaCenter] <= 0)
        return;
    CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2,
                                      FHeadLayout.FViewPortSoftedgeVertexes[static_cast<size_t>(head)].V[vsaCenter], 32,
                                      {}, PPBlend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA), 0),
                  false, false, QStringLiteral("DrawPrimitiveUP"));
}

// Darkens the current viewport with a black quad whose alpha is the factor. As the quad's colour
// is 0, the blend leaves target x (1 - alpha): 0.25 packs to 0x40000000 and keeps about three
// quarters of the picture. Zero or a negative factor draws nothing.
void TZRL_D3D_Renderer::DrawViewportDarkness(float Factor) {
    const int32_t index = FCurrentViewport_Index;
    if (Factor <= 0 || index < 0 ||
        static_cast<size_t>(index) >= FHeadLayout.FViewPortRectVertexes.size() ||
        static_cast<size_t>(index) >= FHeadLayout.FViewPortDarknessVertexes.size())
        return;
    TD3DTLVertex quad[4];
    // A copy is coloured, so the vertices in the shared layout keep their own colour for the next
    // call.
    std::memcpy(quad, FHeadLayout.FViewPortDarknessVertexes[static_cast<size_t>(index)].V, sizeof(quad));
    const D3DCOLOR colour = PPByte(std::min(Factor, 1.0f)) << 24;
    for (auto& v : quad)
        v.diffuse = colour;
    CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, quad, 32, {},
                                      PPBlend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA), 0),
                  false, false, QStringLiteral("DrawPrimitiveUP"));
}

// Mixes a texture into a surface. BlendFactor is the share the old content keeps: 0.75 leaves
// three quarters of it and adds one quarter of the texture, and 1 leaves it as it was. A nil
// surface or a missing device ends the call before any state changes.
void TZRL_D3D_Renderer::BlendTextureIntoRenderTarget(const TZRL_Renderer_Surface& Surface,
                                                     const D3DSURFACE_DESC& SurfaceDesc, float BlendFactor,
                                                     const D3DCOLORVALUE& Color, gl::TTextureHandle Texture,
                                                     bool ClearFirst, bool RestoreTarget, const QString& InfoString) {
    const auto device = RenderDevice();
    if (Surface.Surface9.IsNil() || !device)
        return;
    // 1.
    const gl::TSurfaceRef savedTarget = CurrentRenderTarget(), savedDepth = CurrentDepthStencilSurface();
    // Target, depth surface and viewport have to be read before the clear and the binding below,
    // which replace them.
    const gl::TViewport savedViewport = device->GetViewport();
    // 2.
    if (ClearFirst)
        ClearRenderTarget(Surface, 0, nullptr, 1.0f, false);
    // 3.
    SetRendertargetAndDepthStencilBuffer(Surface, nullptr, InfoString);
    const float w = static_cast<float>(SurfaceDesc.Width), h = static_cast<float>(SurfaceDesc.Height);
    // The quad further down is given in pixels of this surface, so the viewport has to span the
    // full size in SurfaceDesc.
    device->SetViewport(gl::TViewport{0, 0, SurfaceDesc.Width, SurfaceDesc.Height, 0.0f, 1.0f});
    // 4.
    gl::TBlendState blend;
    blend.Enable = true;
    float alphaFactor = 1.0f;
    int32_t colourOp = 0;
    // The constant blend colour weights both sides in one state: the source gets 1 - BlendFactor,
    // the target BlendFactor. For 0.75 the packed byte is 191.
    if (BlendFactorBlending()) {
        blend.Src = D3DBLEND_INVBLENDFACTOR;
        blend.Dest = D3DBLEND_BLENDFACTOR;
        blend.BlendFactor = PPColour(BlendFactor, BlendFactor, BlendFactor, BlendFactor);
    } else {
        // Without a constant blend colour the weight travels in the vertex alpha: a factor of 0.75
        // gives 0.25, and with a Color.a of 0.5 the source weight is 0.125.
        alphaFactor = 1.0f - BlendFactor;
        colourOp = 2;
        // The target's alpha stays.
        blend.SeparateAlpha = true;
        // The alpha channel has factors of its own here. With the colour factors it would be mixed
        // as well and lose the value the target holds.
        blend.SrcAlpha = D3DBLEND_ZERO;
        blend.DestAlpha = D3DBLEND_ONE;
        blend.Src = D3DBLEND_SRCALPHA;
        blend.Dest = D3DBLEND_INVSRCALPHA;
    }
    // 5., 6.
    const D3DCOLOR colour = PPColour(Color.a * alphaFactor, Color.r, Color.g, Color.b);
    // The corners run top left, top right, bottom left, bottom right, the order a two-triangle
    // strip needs to fill the rectangle.
    const TD3DTLVertex quad[4] = {ZRL_ScreenVertex(0, 0, 0, 0, colour), ZRL_ScreenVertex(w, 0, 1, 0, colour),
                                  ZRL_ScreenVertex(0, h, 0, 1, colour), ZRL_ScreenVertex(w, h, 1, 1, colour)};
    CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, quad, 32, Texture, blend, colourOp), false, false,
                  QStringLiteral("DrawPrimitiveUP"));
    // 8.
    if (RestoreTarget) {
        TZRL_Renderer_DepthStencilSurface depth;
        depth.Surface9 = savedDepth;
        // The target is bound first and the viewport set after it, in the same order as above.
        // With RestoreTarget false the caller goes on drawing into Surface with the viewport set
        // here.
        SetRendertargetAndDepthStencilBuffer(PPSurface(savedTarget), &depth, InfoString + QStringLiteral("-Restore"));
        device->SetViewport(savedViewport);
    }
}

// Decides whether the multisample surface can be resolved directly into the screen, and gives the
// source and destination rectangles. From and Place are written only when the answer is true. Each
// failed condition just means the normal way through the head texture.
bool TZRL_D3D_Renderer::HeadPictureStraightFromSamples(gl::TRenderDevice& Device, int32_t HeadIndex,
                                                       bool Warped, const gl::TSurfaceRef& Screen,
                                                       gl::TRect& From, gl::TRect& Place) const {
    // A warp, a second head, VR, a negative offset or a visible information layer each need more
    // than a plain copy of the samples. The negative offset also has to be ruled out before the
    // unsigned cast further down.
    if (Screen.IsNil() || Warped || HeadIndex != 0 || ActuallyUsingMultiheadMode() ||
        FBackbuffer_RenderTargetData.size() != 1 || VRActive() || FHeadLayout.ViewportOffsetPixels < 0 ||
        (FDraw_RenderTargetTextureLayer2 && !FBackbuffer_RenderTargetTextureLayer2.IsNil()))
        return false;
    // The colour-management pass reads the head texture, unless its values
    // leave every colour as it is (a fresh program's default record).
    if (GlobalColormanagementStatusHook) {
        // Looking at the global record is enough, because multihead mode, where
        // ColorManagementShader_Begin could choose a head's own record, was excluded above.
        const TZRL_ColormanagementShaderStatus* global = GlobalColormanagementStatusHook();
        if (global && global->CalculationMode != cmssOFF && !ColormanagementLeavesColours(*global))
            return false;
    }
    if (FHeadLayout.FViewPortHeadToBackbuffer.empty())
        return false;
    const auto& v = FHeadLayout.FViewPortHeadToBackbuffer[0].Viewport9;
    // The head pass maps the head texture inside its frame of
    // ViewportOffsetPixels onto its place; the samples go there unscaled
    // only where the sizes match, and unconverted only where all three hold
    // 8 bits a channel.
    gl::TTextureDesc samples, texture, screen;
    if (FAILED(Device.GetTextureDesc(FBackbuffer_RenderTargetMultiSampleSurface.Surface9.Texture, samples)) ||
        FAILED(
            Device.GetTextureDesc(FBackbuffer_RenderTargetData[0].RenderTargetTexture.Texture9, texture)) ||
        FAILED(Device.GetTextureDesc(Screen.Texture, screen)))
        return false;
    // The offset frames the picture on both sides. With an offset of 8 and a 1920 x 1080 place,
    // samples and head texture must measure 1936 x 1096.
    const uint32_t frame = 2 * static_cast<uint32_t>(FHeadLayout.ViewportOffsetPixels);
    // The last two tests keep the destination inside the screen, since the rectangle is handed to
    // the copy without being cut.
    if (samples.Width != v.Width + frame || samples.Height != v.Height + frame ||
        texture.Width != samples.Width || texture.Height != samples.Height ||
        !EightBitColour(samples.Format) || !EightBitColour(texture.Format) ||
        !EightBitColour(screen.Format) || v.X + v.Width > screen.Width || v.Y + v.Height > screen.Height)
        return false;
    Place = gl::TRect{static_cast<int32_t>(v.X), static_cast<int32_t>(v.Y),
                      static_cast<int32_t>(v.X + v.Width), static_cast<int32_t>(v.Y + v.Height)};
    const int32_t offset = FHeadLayout.ViewportOffsetPixels;
    // Leaves out the frame around the picture: with an offset of 8 and a 1920 x 1080 place, the
    // source is 8, 8 to 1928, 1088, the same size as Place.
    From = gl::TRect{offset, offset, offset + static_cast<int32_t>(v.Width),
                     offset + static_cast<int32_t>(v.Height)};
    return true;
}

// Prepares the four vertices and the viewport with which a head is drawn on the screen. It has to
// run before DrawHeadPicture, which uses both unchecked. An index outside the layout returns false
// and leaves Head as it was.
bool TZRL_D3D_Renderer::MakeHeadQuadReady(TDrawBackbuffer_RenderTargetData& Head, int32_t HeadIndex) {
    if (HeadIndex < 0 || static_cast<size_t>(HeadIndex) >= FHeadLayout.FViewPortHeadToBackbuffer.size())
        return false;
    const TZRL_Renderer_Viewport& place = FHeadLayout.FViewPortHeadToBackbuffer[static_cast<size_t>(HeadIndex)];
    // The vertices are kept as long as the head's place is the same byte for byte, so the usual
    // frame costs one comparison.
    if (Head.Vertexes.size() == 4 && std::memcmp(&Head.RenderTargetViewport.Viewport9, &place.Viewport9,
                                                 sizeof(place.Viewport9)) == 0)
        return true;
    const float x = static_cast<float>(place.Viewport9.X), y = static_cast<float>(place.Viewport9.Y),
                w = static_cast<float>(place.Viewport9.Width), h = static_cast<float>(place.Viewport9.Height);
    const auto& texture = FHeadLayout.FViewPortBackBufferTexture.Viewport9;
    // Moves the texture coordinates inward by the frame: 8 pixels of 1936 are about 0.0041. An
    // empty texture viewport gives 0 instead of a division by zero.
    const float du = texture.Width > 0 ? static_cast<float>(FHeadLayout.ViewportOffsetPixels) / texture.Width : 0.0f;
    const float dv = texture.Height > 0 ? static_cast<float>(FHeadLayout.ViewportOffsetPixels) / texture.Height : 0.0f;
    // A negative offset makes du negative and 1 - du larger than 1; the right edge is then held at
    // the texture's border.
    const float right = std::min(1.0f - du, 1.0f);
    // Positions are pixels of the back buffer, not of the head, so heads that share one back
    // buffer land side by side. The corner order is top left, bottom left, top right, bottom
    // right.
    Head.Vertexes = {ZRL_ScreenVertex(x, y, du, dv, 0xFFFFFFFFu), ZRL_ScreenVertex(x, y + h, du, 1.0f - dv, 0xFFFFFFFFu),
                     ZRL_ScreenVertex(x + w, y, right, dv, 0xFFFFFFFFu), ZRL_ScreenVertex(x + w, y + h, right, 1.0f - dv, 0xFFFFFFFFu)};
    Head.RenderTargetViewport = place;
    return true;
}

// Draws the head texture into the bound target, either through a warp or as a quad, and then the
// masks and the information layer. Cleared tells whether the place is already black, which decides
// between blending and opaque writing. The screen must be bound and the head's quad ready.
HRESULT TZRL_D3D_Renderer::DrawHeadPicture(gl::TRenderDevice& Device, TDrawBackbuffer_RenderTargetData& Head,
                                           bool Warped, bool Cleared) {
    const int32_t headIndex = FCurrentHead_Index;
    const gl::TTextureHandle texture = Head.RenderTargetTexture.Texture9;
    const gl::TViewport place = PPViewport(Head.RenderTargetViewport);
    HRESULT result = S_OK;
    TZRL_WarpView* warp = nullptr;
    if (Warped && WarpAndMaskSource) {
        // In multihead mode each head names its own warp through the preset; otherwise one global
        // name serves. A name that yields no warp leads to the plain quad below.
        const bool multihead = ActuallyUsingMultiheadMode();
        QString name;
        if (multihead && FRenderedPresetValid && static_cast<size_t>(headIndex) < FRenderedPreset.Heads.size())
            name = FRenderedPreset.Heads[static_cast<size_t>(headIndex)].WarpName;
        else if (!multihead)
            name = WarpAndMaskSource->GlobalWarpName();
        warp = WarpAndMaskSource->GetWarpByName(name);
    }
    // A warped mesh need not cover the whole place and is blended, so black has to lie under it.
    // The viewport is set first because the clear is meant for this head's place only.
    if (warp && !Cleared) {
        Device.SetViewport(place);
        Device.Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Cleared = true;
    }
    if (warp) {
        TZRL_Renderer_DepthStencilSurface* depth = nullptr;
        if (warp->UseDepthBuffer()) {
            // The depth buffer follows the size of the bound target: after the
            // back buffer grew a kept smaller one would clip the warp.
            const gl::TSurfaceRef target = CurrentRenderTarget();
            gl::TTextureDesc targetDesc;
            uint32_t tw = 0, th = 0;
            if (!target.IsNil() && SUCCEEDED(Device.GetTextureDesc(target.Texture, targetDesc))) {
                tw = targetDesc.Width;
                th = targetDesc.Height;
            }
            gl::TTextureDesc depthDesc;
            const bool fits = !Warp_ZBufferSurface.IsNil() &&
                              SUCCEEDED(Device.GetTextureDesc(Warp_ZBufferSurface.Surface9.Texture, depthDesc)) &&
                              depthDesc.Width == tw && depthDesc.Height == th;
            // The old surface is given up before a new one of the target's size is made. If the
            // target's size is unknown, nothing is created and a depth buffer that already exists
            // stays in use.
            if (!fits && tw > 0 && th > 0) {
                Warp_ZBufferSurface.SetToNil(false, true);
                const D3DFORMAT format = FUsed_ZBufferFormat != D3DFMT_UNKNOWN ? FUsed_ZBufferFormat.load() : D3DFMT_D24S8;
                CheckDXResult(CreateNewDepthStencilSurface(tw, th, format, D3DMULTISAMPLE_NONE, 0, false,
                                                           Warp_ZBufferSurface),
                              false, false, QStringLiteral("CreateDepthStencilSurface Warp_ZBufferSurface"));
            }
            // When the creation failed the surface is nil, and the warp is drawn without a depth
            // buffer instead of not at all.
            if (!Warp_ZBufferSurface.IsNil()) {
                depth = &Warp_ZBufferSurface;
                SetRendertargetAndDepthStencilBuffer(PPSurface(target), depth, QString());
                // Viewport and depth clear follow the binding, because they must act on the newly
                // bound depth buffer. Starting at 1.0, the far end, lets the first fragment of the
                // mesh pass a usual depth test.
                Device.SetViewport(place);
                Device.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            }
        }
        // Begin and End enclose the warp's Render, so that whatever the warp draws through the
        // context falls within the colour-management pass.
        ColorManagementShader_Begin();
        TPPWarpContext context(*this, texture, place);
        result = warp->Render(context, headIndex, 0);
        ColorManagementShader_End();
        // Takes the depth buffer off again, so that later draws on this target meet the binding
        // the function started with.
        if (depth)
            SetRendertargetAndDepthStencilBuffer(PPSurface(CurrentRenderTarget()), nullptr, QString());
        // The masks and the layer below belong to the path without a warp. A warp can fetch the
        // layer through its context instead.
        return result;
    }
    Device.SetViewport(place);
    ColorManagementShader_Begin();
    // The quad covers the head's whole viewport. Blended (ONE, INVSRCALPHA)
    // over opaque black it leaves the texture's colour with alpha 1, which
    // is what the opaque operation 3 writes in one pass without the clear
    // and without reading the target back.
    const bool managed = FColorManagementPassActive && !FCMProgram.IsNil();
    // Three cases meet here: a place already black is blended on, a managed one is cleared first
    // and then blended, and a plain one is written opaquely without a clear.
    if (!Cleared && managed)
        Device.Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    if (Cleared || managed)
        result = Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, Head.Vertexes.data(), 32, texture,
                                     PPBlend(D3DBLEND_ONE, D3DBLEND_INVSRCALPHA), 0);
    else
        result = Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, Head.Vertexes.data(), 32, texture, gl::TBlendState{}, 3);
    ColorManagementShader_End();
    // The masks multiply the target, so drawing them twice would darken the edges twice: 0.5 would
    // become 0.25. The flag DrawnSoftedgeMasksThisFrame limits them to one draw until it is reset.
    if (ActuallyUsingMultiheadMode() && FRenderedPresetValid && FRenderedPreset.FDrawSoftedgeMasks &&
        !DrawnSoftedgeMasksThisFrame) {
        DrawnSoftedgeMasksThisFrame = true;
        // The mask geometry lies in head coordinates of the back buffer.
        DrawSoftedgeMasks(false);
        DrawSoftedgeCenterBrightness();
    }
    // Comes after the masks, so that the information text is not darkened along the soft edges.
    if (!FBackbuffer_RenderTargetTextureLayer2.IsNil() && FDraw_RenderTargetTextureLayer2) {
        // The information layer where its alpha is above 0. Where the layer
        // lies pixel for pixel on the head, only its used part can change a
        // pixel (elsewhere it is transparent black): the draw is cut to it.
        gl::TBlendState blend = PPBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        gl::TTextureDesc layer;
        const gl::TRect& used = FLayer2UsedRect;
        // The used rectangle is valid only for the texture it was recorded for, hence the
        // comparison of handles. The texture description is filled by the last call in this chain,
        // so its size may be relied on only when the result is true.
        const bool pixelForPixel = FLayer2UsedOf == FBackbuffer_RenderTargetTextureLayer2 &&
                                   FHeadLayout.ViewportOffsetPixels == 0 &&
                                   SUCCEEDED(Device.GetTextureDesc(FBackbuffer_RenderTargetTextureLayer2, layer)) &&
                                   layer.Width == place.Width && layer.Height == place.Height;
        const int32_t px = static_cast<int32_t>(place.X), py = static_cast<int32_t>(place.Y);
        // The rectangle is cut to the layer first and then moved to the head's place. For a place
        // at 1920, 0, a used part of 10, 20 to 300, 100 becomes 1930, 20 to 2220, 100.
        const gl::TRect cut{std::max(used.Left, 0) + px, std::max(used.Top, 0) + py,
                            std::min<int32_t>(used.Right, static_cast<int32_t>(layer.Width)) + px,
                            std::min<int32_t>(used.Bottom, static_cast<int32_t>(layer.Height)) + py};
        if (!pixelForPixel)
            CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, Head.Vertexes.data(), 32,
                                              FBackbuffer_RenderTargetTextureLayer2, blend, 0),
                          false, false, QStringLiteral("DrawPrimitiveUP"));
        else if (cut.Right > cut.Left && cut.Bottom > cut.Top)
            CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, Head.Vertexes.data(), 32,
                                              FBackbuffer_RenderTargetTextureLayer2, blend, 0, &cut),
                          false, false, QStringLiteral("DrawPrimitiveUP"));
    }
    return result;
}

// Brings the finished frame of the current head to the screen: resolve the samples, mix with
// earlier frames if motion blur is on, then draw the head picture. On the paths that reach the
// screen it stays bound with the head's viewport, so later draws continue there.
HRESULT TZRL_D3D_Renderer::DrawBackbuffer_RenderTargetTexture() {
    const auto device = RenderDevice();
    const auto output = OutputDevice();
    if (!device)
        return E_UNEXPECTED;
    // This value is returned when nothing could be done, for example without a multisample surface
    // and without a head.
    HRESULT result = E_UNEXPECTED;
    const int32_t headIndex = FCurrentHead_Index;
    TDrawBackbuffer_RenderTargetData* head =
        headIndex >= 0 && static_cast<size_t>(headIndex) < FBackbuffer_RenderTargetData.size()
            ? &FBackbuffer_RenderTargetData[static_cast<size_t>(headIndex)]
            : nullptr;
    // The share of earlier frames that stays visible; without a global status there is none.
    const float blur = FGlobal_Status ? FGlobal_Status->S.DrawBackbufferTextureToBackbuffer_BlurFactor : 0.0f;
    // The comparison is with the default record, not with 0. A blur factor equal to the default
    // therefore counts as inactive, and the frame is resolved straight into the head's own
    // texture.
    const bool blurActive =
        FBackbuffer_PostProcessing_Enabled && blur != DefaultGlobalStatus().DrawBackbufferTextureToBackbuffer_BlurFactor;
    // Follows the surface that holds the frame. A resolve below replaces it with its destination,
    // and step 2 chooses the path by it.
    gl::TSurfaceRef actual = Actual_Backbuffer.Surface9;
    const bool warped = WarpEnabledForHead(headIndex);
    const int32_t chainNr = FCurrentSwapChainNr;
    const auto& chains = output ? output->SwapChains() : std::vector<TZRL_SwapChain>{};
    // An index outside the chains, or a missing output, leaves the screen nil, which the later
    // steps test before they bind it.
    const gl::TSurfaceRef screen =
        chainNr >= 0 && static_cast<size_t>(chainNr) < chains.size()
            ? gl::TSurfaceRef{chains[static_cast<size_t>(chainNr)].BackBuffer, 0, 0}
            : gl::TSurfaceRef{};
    // 1. Multisample resolve. Where the head's picture is the samples pixel
    // for pixel and nothing reads the head texture this frame, they resolve
    // straight into the head's place on the screen: the copy through the
    // head texture would cost a full-screen pass and change no pixel.
    gl::TRect from, place;
    if (!FBackbuffer_RenderTargetMultiSampleSurface.IsNil() && !blurActive && head &&
        HeadPictureStraightFromSamples(*device, headIndex, warped, screen, from, place)) {
        result = device->StretchRect(FBackbuffer_RenderTargetMultiSampleSurface.Surface9, &from, screen,
                                     &place, FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption);
        // A failed copy is not reported; the code falls through to the normal way, which resolves
        // into a texture.
        if (SUCCEEDED(result)) {
            // The flag records that the head texture does not hold this frame, and the rectangle
            // says where the picture lies on the screen instead.
            FHeadPlaceOnScreen = place;
            FHeadPictureOnlyOnScreen = true;
            // What follows the head picture draws on the screen, as after
            // the head pass.
            SetRendertargetAndDepthStencilBuffer(PPSurface(screen), nullptr, QStringLiteral(">Screen<"));
            // Nothing is drawn with the quad here, but the call also updates the viewport that the
            // next line needs.
            MakeHeadQuadReady(*head, headIndex);
            device->SetViewport(PPViewport(head->RenderTargetViewport));
            return result;
        }
    }
    // Taken back on the normal way, so that the flag of an earlier frame does not live on.
    FHeadPictureOnlyOnScreen = false;
    if (!FBackbuffer_RenderTargetMultiSampleSurface.IsNil()) {
        // With blur the new frame must not go into the head texture, because that still holds the
        // earlier frames it will be mixed with.
        const gl::TSurfaceRef destination = blurActive ? FBackbuffer_RenderTargetTextureData.RenderTargetSurface.Surface9
                                            : head       ? head->RenderTargetSurface.Surface9
                                                         : gl::TSurfaceRef{};
        result = destination.IsNil() ? E_FAIL
                                     : device->StretchRect(FBackbuffer_RenderTargetMultiSampleSurface.Surface9, nullptr,
                                                           destination, nullptr,
                                                           FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption);
        // A failed resolve ends this frame and changes the settings for later ones. Multisampling
        // is given up first, with a new initialization; only when it was already off is the
        // texture format set back to A8R8G8B8.
        if (FAILED(result)) {
            if (FReallyUsed_MultisamplingType != D3DMULTISAMPLE_NONE) {
                FForceNoMultisamplingNextTime = true;
                ForceReInitialize(QStringLiteral("Multisampled backbuffer drawing failed -> switch off multisampling"));
            } else if (FUsed_DrawBackbufferTextureBufferFormat != D3DFMT_A8R8G8B8) {
                SetUsed_DrawBackbufferTextureBufferFormat(D3DFMT_A8R8G8B8);
            }
            return result;
        }
        actual = destination;
    }
    if (!head)
        return result;
    // 2.
    const bool firstOnChain = FCurrentHeadCountNrOnAdapter == 0 ||
                              (NvAPI_3DVision_ON && (headIndex == 0 || headIndex == 1));
    // The blur path is taken only when the frame lies in the shared target and that is not the
    // head's own surface. A frame held anywhere else is drawn directly.
    if (actual == head->RenderTargetSurface.Surface9 || actual != FBackbuffer_RenderTargetTextureData.RenderTargetSurface.Surface9) {
        // 3. Without motion blur.
        if (screen.IsNil())
            return result;
        SetRendertargetAndDepthStencilBuffer(PPSurface(screen), nullptr, QStringLiteral(">Screen<"));
        MakeHeadQuadReady(*head, headIndex);
        device->SetViewport(PPViewport(head->RenderTargetViewport));
        // The picture covers the head: DrawHeadPicture clears first only
        // where it blends (a warp, the colour-management pass).
        if (head->Vertexes.size() != 4)
            device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        else
            result = DrawHeadPicture(*device, *head, warped, false);
        return result;
    }
    // 4. With motion blur: the new frame (in the shared target) is blended
    // into the head texture, which keeps the previous frames.
    auto& shared = FBackbuffer_RenderTargetTextureData;
    // From here on the head texture is the target and the shared texture the source.
    SetRendertargetAndDepthStencilBuffer(head->RenderTargetSurface, nullptr, QStringLiteral(">BT<"));
    {
        // The information strings are guarded by this lock, which is held just for the one entry.
        std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
        AddTextToInfoString(STR_Rendertargets_Blurred, QStringLiteral("BT"));
    }
    const gl::TViewport textureViewport = PPViewport(FHeadLayout.FViewPortBackBufferTexture);
    // With a blur of 0, what the head texture held before is removed while fewer swaps have
    // happened than there are swap chains.
    if (blur == 0 && firstOnChain && FNumSwapChainSwappings < Used_SwapChains()) {
        device->SetViewport(textureViewport);
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    const float w = static_cast<float>(textureViewport.Width), h = static_cast<float>(textureViewport.Height);
    // At least 1, so that an empty description cannot cause a division by zero.
    const float wt = static_cast<float>(std::max<uint32_t>(FBackbuffer_RenderTargetTexture_Desc.Width, 1)),
                ht = static_cast<float>(std::max<uint32_t>(FBackbuffer_RenderTargetTexture_Desc.Height, 1));
    // Only the part of the texture that the viewport covers is sampled: a width of 960 in a
    // texture of 1920 gives u = 0.5. The cap at 1 keeps a larger viewport within the texture.
    const float u = std::min(1.0f, w / wt), v = std::min(1.0f, h / ht);
    const float ambient = FBackbuffer_PostProcessing_Enabled ? 1.0f - blur : 1.0f;
    gl::TBlendState blend;
    blend.Enable = true;
    D3DCOLOR colour = 0xFFFFFFFFu;
    int32_t colourOp = 0;
    // For a blur of 0.75 the new frame enters with 0.25 and the old content stays with 0.75.
    // Through repeated frames a picture fades step by step: 0.75, then 0.5625 of its first weight.
    if (FBackbuffer_PostProcessing_Enabled && blur > 0 && BlendFactorBlending()) {
        blend.Src = D3DBLEND_INVBLENDFACTOR;
        blend.Dest = D3DBLEND_BLENDFACTOR;
        blend.BlendFactor = PPColour(blur, blur, blur, blur);
    } else {
        blend.Src = D3DBLEND_ONE;
        blend.Dest = D3DBLEND_INVSRCALPHA;
        blend.BlendFactor = 0;
        // Here the weight sits in all four channels of the vertex colour. With an opaque source
        // and a blur of 0.75 this adds a quarter of the new frame and keeps three quarters of the
        // old one; without blur the weight is 1 and the old content is replaced.
        colour = PPColour(ambient, ambient, ambient, ambient);
        colourOp = 2;
    }
    shared.Vertexes = {ZRL_ScreenVertex(0, 0, 0, 0, colour), ZRL_ScreenVertex(0, h, 0, v, colour), ZRL_ScreenVertex(w, 0, u, 0, colour),
                       ZRL_ScreenVertex(w, h, u, v, colour)};
    // Viewport and vertices are stored together in the shared record, so both describe the same
    // draw.
    shared.RenderTargetViewport = FHeadLayout.FViewPortBackBufferTexture;
    device->SetViewport(textureViewport);
    result = CheckDXResult(Draw2DPrimitiveUPEx(D3DPT_TRIANGLESTRIP, 2, shared.Vertexes.data(), 32,
                                               shared.RenderTargetTexture.Texture9, blend, colourOp),
                           false, false, QStringLiteral("DrawPrimitiveUP"));
    // 4.5 The head texture to the screen.
    if (screen.IsNil())
        return result;
    SetRendertargetAndDepthStencilBuffer(PPSurface(screen), nullptr, QStringLiteral(">Screen<"));
    MakeHeadQuadReady(*head, headIndex);
    if (firstOnChain) {
        device->SetViewport(PPViewport(head->RenderTargetViewport));
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }
    // Same guard as in the path without blur: the head is drawn only when its quad exists.
    if (head->Vertexes.size() == 4) {
        result = DrawHeadPicture(*device, *head, warped);
        std::lock_guard<TZRLCriticalSection> lock(FAddTextToInfoString_CS);
        AddTextToInfoString(STR_Rendertargets_Blurred, QStringLiteral("BT"));
    }
    return result;
}

// Turns the fullscreen gamma ramp into a byte table for presenting. An empty table stands for no
// ramp, so leaving fullscreen or going back to a brightness of 255 switches the correction off on
// the next call.
void TZRL_D3D_Renderer::ApplyFullscreenGammaRamp() {
    std::vector<uint8_t> lookup;
    bool rampSet = false;
    {
        // Held only to read the flag and released before the ramp is fetched; the two locks of
        // this function are never held together.
        std::lock_guard<std::mutex> lock(FSettingsLock);
        rampSet = FGammaRampSet;
    }
    if (FRenderFullscreen && rampSet && FBrightness_FullScreen != 255) {
        const auto ramp = FullscreenGammaRamp();
        lookup.resize(3 * 256);
        // The table holds three runs of 256 bytes, one per channel. The upper byte of each 16-bit
        // entry is kept, so 0xFFFF becomes 255 and 0x80FF becomes 128.
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < 256; ++i)
                lookup[c * 256 + i] = static_cast<uint8_t>(ramp[c][i] >> 8);
    }
    // The table is built before the lock is taken, so readers wait only for the move.
    std::lock_guard<std::mutex> lock(FPresentGammaLock);
    FPresentGammaLookup = std::move(lookup);
}

// Returns a copy, so that the caller can work with the table while a new one is being stored.
std::vector<uint8_t> TZRL_D3D_Renderer::PresentGammaLookup() const {
    std::lock_guard<std::mutex> lock(FPresentGammaLock);
    return FPresentGammaLookup;
}

// Gives the surface to present for one swap chain: the back buffer itself, or a copy of it drawn
// through the gamma table. Each failure returns BackBuffer, so the picture still appears, only
// without the ramp.
gl::TSurfaceRef TZRL_D3D_Renderer::PresentSource(const std::shared_ptr<gl::TRenderDevice>& DevicePtr, size_t Index,
                                                const gl::TSurfaceRef& BackBuffer, uint32_t Width, uint32_t Height) {
    const std::vector<uint8_t> lookup = PresentGammaLookup();
    // The size test also sorts out the empty table. Preparing the programs has to come before the
    // look at FGammaProgram, which the same condition tests afterwards.
    if (!DevicePtr || lookup.size() != 3 * 256 || FAILED(Prepare2DPrograms(DevicePtr)) || FGammaProgram.IsNil())
        return BackBuffer;
    gl::TRenderDevice& Device = *DevicePtr;
    // The ramp as a 256 x 1 texture (A8R8G8B8: B, G, R, A in memory).
    if (FGammaLookupTexture.IsNil() || FGammaLookupInTexture != lookup) {
        if (FGammaLookupTexture.IsNil()) {
            gl::TTextureDesc desc;
            desc.Width = 256;
            desc.Height = 1;
            if (FAILED(Device.CreateTexture(desc, FGammaLookupTexture)))
                return BackBuffer;
        }
        std::vector<uint8_t> pixels(256 * 4);
        for (size_t i = 0; i < 256; ++i) {
            // The table runs red, green, blue, the pixel in memory blue, green, red, so the runs
            // are read in reverse: offset 512, then 256, then 0.
            pixels[i * 4 + 0] = lookup[512 + i];
            pixels[i * 4 + 1] = lookup[256 + i];
            pixels[i * 4 + 2] = lookup[i];
            pixels[i * 4 + 3] = 255;
        }
        Device.UpdateSurface(gl::TSurfaceRef{FGammaLookupTexture, 0, 0}, gl::TRect{0, 0, 256, 1}, pixels.data(), 256 * 4);
        // Kept for the comparison above, so that an unchanged table is not uploaded again for each
        // present.
        FGammaLookupInTexture = lookup;
    }
    // One target is kept per index, since swap chains can differ in size; a shared one would be
    // made anew at each change.
    if (FGammaTargets.size() <= Index)
        FGammaTargets.resize(Index + 1);
    gl::TTextureHandle& target = FGammaTargets[Index];
    gl::TTextureDesc desc;
    // A target whose size no longer matches is released and cleared to nil, which makes the next
    // step create a new one.
    if (!target.IsNil() && (FAILED(Device.GetTextureDesc(target, desc)) || desc.Width != Width || desc.Height != Height)) {
        Device.ReleaseTexture(target);
        target = {};
    }
    if (target.IsNil()) {
        gl::TTextureDesc make;
        make.Width = Width;
        make.Height = Height;
        make.Usage = D3DUSAGE_RENDERTARGET;
        if (FAILED(Device.CreateTexture(make, target)))
            return BackBuffer;
    }
    const gl::TSurfaceRef out{target, 0, 0};
    // The back buffer is read in this draw and therefore cannot be its target as well; the result
    // goes into a surface of its own.
    SetRendertargetAndDepthStencilBuffer(PPSurface(out), nullptr, QString(), &Device);
    Device.SetViewport(gl::TViewport{0, 0, Width, Height, 0.0f, 1.0f});
    gl::TBlendState blend;
    // Blend, depth and cull states are all set here because earlier draws leave theirs behind, and
    // this copy has to write each pixel unchanged by them.
    Device.SetBlendState(blend);
    gl::TDepthStencilState depth;
    depth.DepthEnable = false;
    depth.DepthWrite = false;
    Device.SetDepthStencilState(depth);
    gl::TRasterizerState raster;
    raster.Cull = D3DCULL_NONE;
    Device.SetRasterizerState(raster);
    Device.SetProgram(FGammaProgram);
    // The size is passed on because the quad's corners are given in pixels of the target.
    const float viewport[4] = {0, 0, static_cast<float>(Width), static_cast<float>(Height)};
    Device.SetUniform(FGammaProgram, 0, gl::TUniformType::Vec4, 1, viewport);
    const float lineOffset = 0;
    Device.SetUniform(FGammaProgram, 2, gl::TUniformType::Float, 1, &lineOffset);
    // Unit 0 carries the picture and unit 1 the table; the order has to match the samplers of the
    // gamma program.
    Device.SetTexture(0, BackBuffer.Texture);
    Device.SetTexture(1, FGammaLookupTexture);
    Device.SetVertexLayout(F2DLayout32);
    const float w = static_cast<float>(Width), h = static_cast<float>(Height);
    const TD3DTLVertex quad[4] = {ZRL_ScreenVertex(0, 0, 0, 0, 0xFFFFFFFFu), ZRL_ScreenVertex(w, 0, 1, 0, 0xFFFFFFFFu),
                                  ZRL_ScreenVertex(0, h, 0, 1, 0xFFFFFFFFu), ZRL_ScreenVertex(w, h, 1, 1, 0xFFFFFFFFu)};
    const HRESULT hr = Device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 32);
    // Both units are emptied again, so that the back buffer does not stay bound as a texture when
    // it next becomes a render target.
    Device.SetTexture(0, {});
    Device.SetTexture(1, {});
    return SUCCEEDED(hr) ? out : BackBuffer;
}

} // namespace marlith
