// The states and effect parameters of an image object's draw: the effect
// choice with its state check, the state record made from the object
// device's status through the option tables (corrections written back),
// the effect parameter block recorded with it, and what is set on every
// draw (states, eye textures, shadow maps, live clock, camera, viewport,
// lights of the fixed-function effect).

#include "render/objects/ZRL_D3D_Image_DrawWork.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace marlith {

namespace {

// Light slots 0 to 2 read their shadow maps at stages 12 to 14.
constexpr size_t ShadowMapFirstStage = 12;

// One light's type, place, colours, range, attenuation and cone (cosines
// of the half angles, falloff) through its handles (type, position,
// direction, ambient, diffuse, specular, range, attenuation, spot).
void SetEffectLight(TZRL_ShaderRendering_Effect& Fx, const std::array<uint32_t, 9>& H, const TZRL_D3DLight& D,
                    const TD3DVector& Position, const TD3DVector& Direction) {
    const int32_t type = int32_t(D.Type);
    const float attenuation[3] = {D.Attenuation0, D.Attenuation1, D.Attenuation2};
    // Theta and Phi are full cone angles, so each is halved before the cosine. A Theta of 90
    // degrees sends cos(45°), about 0.707, which an effect can compare directly with a dot product
    // of directions.
    const float spot[3] = {std::cos(D.Theta / 2.0f), std::cos(D.Phi / 2.0f), D.Falloff};
    Fx.SetValue(H[0], &type, 4);
    Fx.SetValue(H[1], &Position, 12);
    Fx.SetValue(H[2], &Direction, 12);
    Fx.SetValue(H[3], &D.Ambient, 16);
    Fx.SetValue(H[4], &D.Diffuse, 16);
    Fx.SetValue(H[5], &D.Specular, 16);
    Fx.SetValue(H[6], &D.Range, 4);
    Fx.SetValue(H[7], attenuation, 12);
    Fx.SetValue(H[8], spot, 12);
}

TD3DMatrix IdentityMatrix() {
    TD3DMatrix m;
    D3DMatrixIdentity(m);
    return m;
}

// The row at an index without writing the index back (clamped into the
// table so that a damaged status never reads outside it).
template <class TRow, size_t N, class TIndex> const TRow& RowAt(const std::array<TRow, N>& Table, TIndex Index) {
    return ZRL_TableRow(Table, Index);
}

// Turns raw option-table numbers into a sampler description. Equal inputs give equal descriptions,
// which is what lets ZRL_SharedSampler find an existing sampler. Border colour is fixed at 0, and
// anisotropy is raised to at least 1, so a status value of 0 still gives a usable description.
gl::TSamplerDesc SamplerOf(int32_t Min, int32_t Mag, int32_t Mip, uint32_t Anisotropy, float LODBias,
                           int32_t AddressU, int32_t AddressV) {
    gl::TSamplerDesc d;
    d.MinFilter = D3DTEXTUREFILTERTYPE(Min);
    d.MagFilter = D3DTEXTUREFILTERTYPE(Mag);
    d.MipFilter = D3DTEXTUREFILTERTYPE(Mip);
    d.MaxAnisotropy = std::max<uint32_t>(Anisotropy, 1);
    d.MipLODBias = LODBias;
    d.BorderColor = 0;
    d.AddressU = D3DTEXTUREADDRESS(AddressU);
    d.AddressV = D3DTEXTUREADDRESS(AddressV);
    return d;
}

// Maps a 0..1 colour channel to a byte, rounding to nearest and clamping afterwards: 0.5 gives
// 127.5 and so 128, while 2.0 gives 510 and is cut to 255. The clamp must come before the cast,
// which would otherwise wrap.
uint8_t ColourByte(float V) {
    return uint8_t(std::clamp<long>(std::lround(double(V) * 255.0), 0, 255));
}

// One sampler per description and device, kept while the device lives.
struct TSharedSampler {
    // Weak, so that this process-wide list does not keep a device alive. Expiry of this pointer is
    // also what marks the entry for removal.
    std::weak_ptr<gl::TRenderDevice> Device;
    // Used only as a comparison key and not dereferenced here. It is meaningful only as long as
    // Device has not expired.
    gl::TRenderDevice* DevicePtr = nullptr;
    gl::TSamplerDesc Desc;
    gl::TSamplerHandle Handle;
};
// Guards SharedSamplers. Lookup, purge and insertion happen under one hold, so two threads asking
// for the same description cannot both create a sampler.
std::mutex SharedSamplersLock;
std::vector<TSharedSampler> SharedSamplers;

} // namespace

// Finds or creates the sampler for a device and description with a linear search. An empty handle
// comes back for a null device or a failed creation. Failures are not stored, so the next call
// with the same description tries again.
gl::TSamplerHandle ZRL_SharedSampler(const std::shared_ptr<gl::TRenderDevice>& Device, const gl::TSamplerDesc& Desc) {
    if (!Device)
        return {};
    std::lock_guard lock(SharedSamplersLock);
    // Entries of dead devices go first. The search below compares raw addresses, and a new device
    // might be given the address of an old one; without the purge it could receive a sampler that
    // belonged to the dead device.
    std::erase_if(SharedSamplers, [](const TSharedSampler& S) { return S.Device.expired(); });
    for (const auto& s : SharedSamplers)
        if (s.DevicePtr == Device.get() && s.Desc == Desc)
            return s.Handle;
    gl::TSamplerHandle handle;
    if (FAILED(Device->CreateSampler(Desc, handle)))
        return {};
    SharedSamplers.push_back({Device, Device.get(), Desc, handle});
    return handle;
}

// Holds the technique's lock for the lifetime of the object, so early returns release it too. The
// technique must not be null and must outlive this object, as both constructor and destructor use
// it unchecked.
TZRL_TechniqueLock::TZRL_TechniqueLock(TZRL_ShaderRendering_EffectTechnique* T) : FTechnique(T) {
    FTechnique->Lock();
}

TZRL_TechniqueLock::~TZRL_TechniqueLock() {
    FTechnique->Unlock();
}

// ---------------------------------------------------------------------------
// Parameter block.

void TZRL_EffectParameterBlock::Begin(TZRL_ShaderRendering_Effect* Effect) {
    // Starts a new recording. The old entries are dropped together with the old effect because
    // their handles were looked up in that effect and mean nothing in another one.
    FEntries.clear();
    FEffect = Effect;
}

// Records a value without sending it; Apply does that later. The bytes are copied, so callers may
// pass locals and temporaries. A name the effect does not have returns D3DERR_INVALIDCALL and adds
// nothing, which lets RecordEffectParameters offer its full list to any effect and ignore the
// results.
HRESULT TZRL_EffectParameterBlock::Set(const QString& Name, const void* Data, uint32_t Bytes) {
    if (!FEffect || !Data)
        return D3DERR_INVALIDCALL;
    const uint32_t handle = FEffect->GetParameterByName(Name);
    if (handle == 0)
        return D3DERR_INVALIDCALL;
    const auto* p = static_cast<const uint8_t*>(Data);
    // Entries are unique by handle, not by name. Setting a parameter twice replaces its data,
    // including its size, but keeps its original place in the order in which Apply sends the
    // values.
    for (auto& e : FEntries)
        if (e.Handle == handle) {
            e.Data.assign(p, p + Bytes);
            return D3D_OK;
        }
    FEntries.push_back({handle, std::vector<uint8_t>(p, p + Bytes)});
    return D3D_OK;
}

HRESULT TZRL_EffectParameterBlock::Apply() const {
    if (!FEffect)
        return E_POINTER;
    // One failing parameter does not stop the others. The result is D3D_OK if all succeeded, else
    // the code of the last failure. An empty block with an effect also succeeds.
    HRESULT result = D3D_OK;
    for (const auto& e : FEntries) {
        const HRESULT hr = FEffect->SetValue(e.Handle, e.Data.data(), uint32_t(e.Data.size()));
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

void TZRL_DrawEffectHandles::Refresh(TZRL_ShaderRendering_Effect& Fx) {
    // Looking up names is costly compared with a draw, so handles are kept until the effect object
    // or its state tag changes. Comparing the address alone would miss an effect recompiled in
    // place, whose handles may differ.
    const int32_t tag = Fx.EffectStateChangedTAG();
    if (Effect == &Fx && Tag == tag)
        return;
    Effect = &Fx;
    Tag = tag;
    // Handle is filled by position, so this order must match the index constants of
    // TZRL_DrawEffectHandles. The three bTexSet names must also stay adjacent, because ApplyStates
    // addresses them as TexSet0 + s.
    static const char* const Names[Count] = {
        "LiveClockPositionS", "LiveClockPositionS_ZeroToOne", "LiveClockPositionS_Sin", "LiveClockPositionS_Cos",
        "bCurvilinearProjection", "fViewport_X", "fViewport_Y", "fViewport_Width", "fViewport_Height",
        "fViewport_AspectRatio", "vWorldCameraPosition", "vWorldCameraViewDirection", "f2WorldCameraPlanes",
        "vWorldCameraPosition_Additional", "vWorldCameraViewDirection_Additional", "f2WorldCameraPlanes_Additional",
        "iNumLights", "vGlobalAmbient", "vEmissiveColor", "bTexSet[0]", "bTexSet[1]", "bTexSet[2]"};
    for (size_t i = 0; i < Count; ++i)
        Handle[i] = Fx.GetParameterByName(QString::fromLatin1(Names[i]));
    // The same order is relied on by SetEffectLight, which addresses the fields as H[0] to H[8].
    // Moving a name here without changing that function would write values to the wrong fields.
    static const char* const LightFields[9] = {"iType",    "vPos",   "vDir",         "vAmbient", "vDiffuse",
                                               "vSpecular", "fRange", "vAttenuation", "vSpot"};
    for (size_t l = 0; l < Light.size(); ++l)
        for (size_t f = 0; f < 9; ++f)
            Light[l][f] = Fx.GetParameterByName(QStringLiteral("lights[%1].").arg(l) + QLatin1String(LightFields[f]));
    // The effects' own spelling of the receiving flag.
    static const char* const ShaderLightFields[ViewMatrix + 1] = {"bCastsShadows", "bObjectReveicesShadows",
                                                                  "fShaderLightVar", "ShadowMap_TexLevel",
                                                                  "mViewMatrix"};
    for (size_t l = 0; l < ShaderLight.size(); ++l) {
        const QString prefix = QStringLiteral("lights[%1].").arg(l);
        for (size_t f = 0; f <= ViewMatrix; ++f)
            ShaderLight[l][f] = Fx.GetParameterByName(prefix + QLatin1String(ShaderLightFields[f]));
        // The six cube faces occupy consecutive slots from CubeMatrix0 on, so that
        // ApplyShaderLights can reach face f as CubeMatrix0 + f.
        for (size_t c = 0; c < 6; ++c)
            ShaderLight[l][CubeMatrix0 + c] = Fx.GetParameterByName(prefix + QStringLiteral("mViewMatrix_Cube[%1]").arg(c));
    }
}

// Writes a whole number in the form the effect declared. A width of 1920 goes to a float parameter
// as 1920.0f; sending the integer's bits instead would be read there as a number close to zero.
// Other types get the four bytes unchanged. If the type cannot be found, nothing is written and
// E_NOINTERFACE is returned.
HRESULT ZRL_SetEffectSize(TZRL_ShaderRendering_Effect& Effect, uint32_t Handle, uint32_t Value) {
    gl::TEffectValueType type = gl::TEffectValueType::Float;
    if (!Effect.GetParameterType(Handle, type))
        return E_NOINTERFACE;
    if (type == gl::TEffectValueType::Float) {
        const float f = float(Value);
        return Effect.SetValue(Handle, &f, 4);
    }
    return Effect.SetValue(Handle, &Value, 4);
}

// ---------------------------------------------------------------------------
// Effect choice.

bool TZRL_D3D_Image::DrawChooseEffect(TDrawWork& W) {
    // Chooses the technique in two steps: an object without its own effect may borrow that of a
    // light, then the effect is checked for a state change. If no effect is usable, the
    // fixed-function technique is taken. False means the effect has changed and a reload was
    // requested, with no technique chosen for this draw.
    if (!UsedEffect) {
        UpdateLights(true, false, false);
        if (Lights_ShaderEffect && Lights_ShaderZRL_Object_Drawer) {
            UsedEffect = Lights_ShaderEffect;
            UsedTechnique = UsedEffect->TechniqueToUse();
            // The current tag is remembered along with the borrowed effect. Otherwise the check
            // below would take the first use for a recompile and force a reload.
            FShaderChangedTAG = UsedEffect->BaseEffect() ? UsedEffect->BaseEffect()->EffectStateChangedTAG() : 0;
            // The object shares the shader targets of the light's object.
            if (TZRL_D3D_Image* other = Lights_ShaderZRL_Object_Drawer->ScreenImage(); other && other != this) {
                // The object's own targets are released before the list is overwritten, as their
                // handles would be lost afterwards. Each non-empty borrowed texture then gets an
                // extra reference, so that this object and the lender can each release their own
                // list.
                for (auto& t : FShaderRendertarget_Texture)
                    W.Renderer->ReleaseTexture(t, 1000);
                FShaderRendertarget_Texture = other->FShaderRendertarget_Texture;
                for (auto t : FShaderRendertarget_Texture)
                    if (t)
                        W.Device->AddRefTexture(t);
            }
        }
    }
    if (UsedEffect) {
        TZRL_ShaderRendering_EffectTechnique* T = UsedEffect;
        T->Lock();
        // If the effect cannot be obtained, W.Technique stays unset and the draw falls through to
        // the fixed-function technique below instead of failing.
        if (T->GetEffect(true)) {
            const int32_t tag = T->BaseEffect()->EffectStateChangedTAG();
            if (tag != FShaderChangedTAG) {
                // Recompiled or reloaded: the object reloads before it
                // draws with the new effect.
                FShaderChangedTAG = tag;
                // The recorded values go with the old state of the effect, whose handles may no
                // longer be valid. Deleting the block here keeps them from being applied to the
                // changed effect.
                FShaderParameterBlock.Delete();
                FForceFullReload = true;
                // This path leaves early and therefore needs its own Unlock; the one at the end of
                // the block is not reached. T is unlocked before UsedEffect is cleared and the
                // update is forced.
                T->Unlock();
                UsedEffect = nullptr;
                Force_UpdateObject(0, true, false);
                return false;
            }
            W.Renderer->FCurrentEffect = T;
            // RecordStates reads these pass infos to learn which texture levels the vertex shader
            // samples, so they have to be set before a record is made with an own effect.
            FShaderPassInfos = T->TechniqueToUsePassInfos();
            W.Technique = T;
            W.OwnEffect = true;
        }
        T->Unlock();
    }
    if (!W.Technique)
        W.Technique = ZRL_FixedFunctionTechnique(W.Renderer);
    return true;
}

// ---------------------------------------------------------------------------
// Recording.

bool TZRL_D3D_Image::RecordStates(TDrawWork& W) {
    // Builds the whole record in a local and stores it in FStateRecord only when complete; no
    // state of this record is sent to the device here, as that is left to ApplyStates. S refers to
    // the live status, so corrections to blend and depth functions and anisotropy persist beyond
    // this draw.
    TZRL_D3D_Renderer& r = *W.Renderer;
    TQuovanta_ObjectDeviceStatus& S = W.Status->S;
    TZRL_SetParametersStatus& sp = S.SetParametersStatus;
    const TQuovanta_FadeParametersStatus& F = S.FadeParametersStatus;
    TZRL_ImageStateRecord rec;
    // 1./2.
    FRenderStateBlock = 0;
    // Remembers only whether this is eye 0 or another one. ApplyStates compares it with the eye
    // being drawn to decide whether the recorded level textures can be used as they are.
    FRenderStateBlock_StoredFor_StereoEyeIndex = W.Eye != 0;
    r.Update_GlobalRenderStates();
    rec.Rasterizer.Cull = D3DCULL_NONE;
    // 3. Material.
    TZRL_Material& m = rec.Material;
    m.Ambient = S.AmbientColor;
    // The diffuse colour takes its alpha from the ambient colour, which thus carries the object's
    // opacity. The automatic alpha test below looks at the same value.
    m.Diffuse = D3DCOLORVALUE{F.DiffuseColor.r, F.DiffuseColor.g, F.DiffuseColor.b, S.AmbientColor.a};
    m.Emissive = F.EmissiveColor;
    m.Specular = F.SpecularColor;
    // A negative power becomes 0, which RecordEffectParameters treats as no specular power when it
    // derives bSpecular.
    m.Power = std::max(F.SpecularPower, 0.0f);
    W.Drawer->TheMaterial = m;
    // 4./5. Alpha test.
    rec.AlphaTestEnable = sp.AutoAlphaTestEnabled ? S.AmbientColor.a > 0.0f : sp.AlphaTestEnabled;
    rec.AlphaFunc = D3DCMPFUNC(RowAt(AlphaCompareParams, sp.AlphaFunc).Param);
    rec.AlphaRef = F.AlphaRefValue;
    // 6./7. Blending; out-of-table functions are corrected in the status.
    rec.Blend.Enable = sp.BlendModeEnabled;
    // The range checks must precede the table reads further down, which index without a clamp. A
    // source function of 12 becomes 1 and a destination function of 9 becomes 5, and the corrected
    // index stays in the status.
    if (sp.BlendSourceFunc < 0 || sp.BlendSourceFunc > 8)
        sp.BlendSourceFunc = 1;
    if (sp.BlendDestFunc < 0 || sp.BlendDestFunc > 7)
        sp.BlendDestFunc = 5;
    rec.Blend.Src = D3DBLEND(SourceBlendParams[size_t(sp.BlendSourceFunc)].Param);
    rec.Blend.Dest = D3DBLEND(DestBlendParams[size_t(sp.BlendDestFunc)].Param);
    rec.Blend.SeparateAlpha = false;
    rec.Blend.Op = rec.Blend.OpAlpha = D3DBLENDOP_ADD;
    // 9. Depth.
    rec.DepthStencil.DepthEnable = sp.DepthTestEnabled;
    // Unlike the blend functions, a wrong depth function moves to the nearest end of the table
    // rather than to a fixed default: -3 becomes 0 and 12 becomes 7.
    sp.DepthFunc = std::clamp(sp.DepthFunc, 0, 7);
    rec.DepthStencil.DepthFunc = D3DCMPFUNC(DepthCompareParams[size_t(sp.DepthFunc)].Param);
    rec.DepthStencil.DepthWrite = !sp.ZBufferReadOnly;
    // 10. Fog.
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    // Fog needs a device number from 0 to 299, a directory, an enabled device and a type other
    // than ftNone. If one of these is missing, the fog fields keep the record's defaults.
    const int32_t fogNr = sp.UsedFogDevice_Nr;
    const TQuovanta_FogDeviceStatus* fog = nullptr;
    if (sp.UsedFogDevice != ZRL_NoFogDevice && fogNr >= 0 && fogNr <= 299 && devices && devices->FogDeviceEnabled(fogNr))
        fog = devices->FogDevice(fogNr);
    if (fog && fog->FogType != ftNone) {
        rec.FogEnable = true;
        rec.RangeFog = fog->RangeFog;
        const D3DCOLORVALUE& c = fog->Color;
        // Packs the colour as ARGB with alpha in the top byte. Red 1, green 0.5, blue 0 and alpha
        // 1 give 0xFFFF8000. The unpacked colour is kept as well because effects take it as four
        // floats.
        rec.FogColor = (uint32_t(ColourByte(c.a)) << 24) | (uint32_t(ColourByte(c.r)) << 16) |
                       (uint32_t(ColourByte(c.g)) << 8) | ColourByte(c.b);
        rec.FogColorValue = c;
        rec.FogMode = int32_t(fog->FogType);
        rec.FogStart = fog->StartPos;
        rec.FogEnd = fog->EndPos;
        rec.FogDensity = fog->Density;
        rec.FogOnForEffect = true;
    }
    // 11. Texture stages of the levels.
    const gl::TRenderDeviceInfo info = W.Device->Info();
    // At least one stage is assumed even if the device reports none, so the loop below always
    // records level 0.
    const int32_t maxStages = int32_t(std::max<uint32_t>(info.MaxTextureUnits, 1));
    const uint32_t maxAnisotropy = uint32_t(std::max(info.MaxAnisotropy, 1.0f));
    const bool shaderCoordinates = W.Values->ShaderRendering || r.FUseShaders.load();
    Used_DrawnTexStages = 0;
    // Level 0 is recorded even without a texture; levels 1 and 2 need one. The loop ends at the
    // first gap, so with textures on levels 0 and 2 only, just one stage is drawn.
    // Used_DrawnTexStages serves both as loop index and as final count.
    while (Used_DrawnTexStages < 3 && Used_DrawnTexStages < maxStages &&
           (Used_DrawnTexStages == 0 || UsedTextureForTexLevel[size_t(Used_DrawnTexStages)])) {
        const size_t s = size_t(Used_DrawnTexStages);
        TZRL_ImageStageState& st = rec.Stages[s];
        st.Texture = UsedTextureForTexLevel[s];
        if (s > 0)
            r.TotalTextureCount += 1;
        if (W.OwnEffect)
            for (size_t k = 0; k < 4; ++k)
                if (FShaderPassInfos.VertexShaderTextureLevel[k] == int32_t(s)) {
                    rec.VertexTextures[k] = st.Texture;
                    break;
                }
        // Written back to the status, so the sampler description holds what the device can do and
        // objects asking for more than the limit share one sampler.
        if (sp.MaxAnisotropy[s] > maxAnisotropy)
            sp.MaxAnisotropy[s] = maxAnisotropy;
        st.Sampler = SamplerOf(ZRL_SupportedRow(MinFilterParams, sp.TexFilterMIN[s]).Param,
                               ZRL_SupportedRow(MagFilterParams, sp.TexFilterMAG[s]).Param,
                               ZRL_SupportedRow(MipFilterParams, sp.TexFilterMIP[s]).Param, sp.MaxAnisotropy[s],
                               F.MipMapLODBias[s], ZRL_SupportedRow(TextureAddressParams, sp.TexAddressU[s]).Param,
                               ZRL_SupportedRow(TextureAddressParams, sp.TexAddressV[s]).Param);
        st.SamplerSet = true;
        // Shaders handle coordinates themselves, so each stage gets its own set untouched.
        // Otherwise the table supplies generation flags, which are combined with the set number,
        // and transform flags, which decide whether the object's texture matrix takes effect.
        if (shaderCoordinates) {
            st.TexCoordIndex = uint32_t(s);
            st.TransformFlags = 0;
            st.Transform = IdentityMatrix();
        } else {
            const TZRL_D3DParameter2& op = RowAt(TexCoordOpParams, sp.TexCoordOp[s]);
            st.TexCoordIndex = uint32_t(s) | uint32_t(op.CapsVal);
            st.TransformFlags = uint32_t(op.Param);
            st.Transform = W.Drawer->TextureTransformMatrix[s];
        }
        st.ColorOp = RowAt(TextureOpParams, sp.TexColorOp[s]).Param;
        st.ColorArg1 = RowAt(TextureArgParams, sp.TexColorArg1[s]).Param;
        st.ColorArg2 = RowAt(TextureArgParams, sp.TexColorArg2[s]).Param;
        st.AlphaOp = RowAt(TextureOpParams, sp.TexAlphaOp[s]).Param;
        st.AlphaArg1 = RowAt(TextureArgParams, sp.TexAlphaArg1[s]).Param;
        st.AlphaArg2 = RowAt(TextureArgParams, sp.TexAlphaArg2[s]).Param;
        if (st.ColorOp == ZRL_TOP_BUMPENVMAP || st.ColorOp == ZRL_TOP_BUMPENVMAPLUMINANCE)
            st.BumpEnv = {F.BumpEnvMat00[s], F.BumpEnvMat01[s], F.BumpEnvMat10[s],
                          F.BumpEnvMat11[s], F.BumpEnvLScale[s], F.BumpEnvLOffset[s]};
        ++Used_DrawnTexStages;
    }
    // 12. The other stages are off.
    for (int32_t s = Used_DrawnTexStages; s < 8; ++s) {
        TZRL_ImageStageState& st = rec.Stages[size_t(s)];
        st.ColorOp = ZRL_TOP_DISABLE;
        st.TexCoordIndex = uint32_t(s);
        st.TransformFlags = 0;
        st.Transform = IdentityMatrix();
    }
    // 13. Shader masks from stage 5 on.
    const size_t masks = std::min(FShaderMask_Texture.size(), W.Values->ShaderMasks.size());
    if (masks > 0) {
        // The count now becomes one past the last mask stage, no longer the number of levels. Two
        // masks use stages 5 and 6 and leave 7, whose colour operation is disabled. Eleven or more
        // masks fill 5 to 15 and leave 16, which is past the last stage, hence the check after the
        // loop.
        Used_DrawnTexStages = 5;
        for (size_t j = 0; j < masks && 5 + j <= 15; ++j) {
            const size_t t = 5 + j;
            const auto& ms = W.Values->ShaderMasks[j].RenderStatus;
            TZRL_ImageStageState& st = rec.Stages[t];
            st.Texture = ShaderMaskTexture(j);
            if (W.OwnEffect)
                for (size_t k = 0; k < 4; ++k)
                    if (FShaderPassInfos.VertexShaderTextureLevel[k] == int32_t(t)) {
                        rec.VertexTextures[k] = st.Texture;
                        break;
                    }
            st.Sampler = SamplerOf(RowAt(MinFilterParams, ms.TexFilterMIN).Param,
                                   RowAt(MagFilterParams, ms.TexFilterMAG).Param,
                                   RowAt(MipFilterParams, ms.TexFilterMIP).Param, ms.MaxAnisotropy, 0.0f,
                                   RowAt(TextureAddressParams, ms.TexAddressU).Param,
                                   RowAt(TextureAddressParams, ms.TexAddressV).Param);
            st.SamplerSet = true;
            const TZRL_D3DParameter2& op = RowAt(TexCoordOpParams, ms.TexCoordOp);
            // All masks read texture coordinate set 2, whatever stage they are bound to; the table
            // entry adds its generation flags.
            st.TexCoordIndex = 2u | uint32_t(op.CapsVal);
            st.TransformFlags = uint32_t(op.Param);
            Used_DrawnTexStages = int32_t(t) + 1;
        }
        if (Used_DrawnTexStages < 16)
            rec.Stages[size_t(Used_DrawnTexStages)].ColorOp = ZRL_TOP_DISABLE;
    }
    // 14. Fill mode.
    rec.Rasterizer.Fill = sp.DrawFillMode == dfmPoint       ? D3DFILL_POINT
                          : sp.DrawFillMode == dfmWireframe ? D3DFILL_WIREFRAME
                                                            : D3DFILL_SOLID;
    // 15. The record is the object's now.
    FStateRecord = rec;
    FRenderStateBlock = 1;
    FRenderStateBlock_Modified = false;
    ++r.TotalStatebuffersUpdated;
    // 16. The effect's parameters belong to the record.
    RecordEffectParameters(W, W.Technique);
    return true;
}

// Captures the values that change only with the record; clock, camera and lights are sent on each
// draw instead. It runs after a new record is made, and again from ApplyStates when the block
// belongs to a different effect.
void TZRL_D3D_Image::RecordEffectParameters(TDrawWork& W, TZRL_ShaderRendering_EffectTechnique* T) {
    if (!T)
        return;
    // ApplyStates calls this with the same technique already locked, so the technique's lock has
    // to allow nested locking by one thread.
    const TZRL_TechniqueLock lock(T);
    if (!T->GetEffect(false))
        return;
    TZRL_EffectParameterBlock& b = FShaderParameterBlock;
    b.Delete();
    b.Begin(T->BaseEffect());
    const TZRL_ImageStateRecord& rec = FStateRecord;
    const TQuovanta_ObjectDeviceStatus& S = W.Status->S;
    const TZRL_SetParametersStatus& sp = S.SetParametersStatus;
    const bool fixedFunction = !W.OwnEffect;
    const auto at = [](const char* Fmt, int I) { return QString::fromLatin1(Fmt).arg(I); };
    // Material.
    b.Set(QStringLiteral("vAmbientColor"), &rec.Material.Ambient, 16);
    b.Set(QStringLiteral("vSpecularColor"), &rec.Material.Specular, 16);
    b.Set(QStringLiteral("vMaterialColor"), &rec.Material.Diffuse, 16);
    b.Set(QStringLiteral("vEmissiveColor"), &rec.Material.Emissive, 16);
    b.SetFloat(QStringLiteral("fMaterialPower"), rec.Material.Power);
    // Specular light counts as on if there is a power or a red, green or blue part above 0. The
    // alpha of the specular colour has no influence.
    b.SetBool(QStringLiteral("bSpecular"), rec.Material.Power != 0.0f || rec.Material.Specular.r > 0.0f ||
                                               rec.Material.Specular.g > 0.0f || rec.Material.Specular.b > 0.0f);
    // Fog.
    if (rec.FogOnForEffect && sp.UsedFogDevice_Nr >= 0 && sp.UsedFogDevice_Nr <= 299) {
        b.SetInt(QStringLiteral("iFogType"), rec.FogMode);
        b.Set(QStringLiteral("vFogColor"), &rec.FogColorValue, 16);
        b.SetFloat(QStringLiteral("fFogStart"), rec.FogStart);
        b.SetFloat(QStringLiteral("fFogEnd"), rec.FogEnd);
        b.SetFloat(QStringLiteral("fFogDensity"), rec.FogDensity);
        b.SetBool(QStringLiteral("bFogRange"), rec.RangeFog);
    } else {
        // Written explicitly, since an effect can be shared between objects and would otherwise
        // keep the fog type of the previous one.
        b.SetInt(QStringLiteral("iFogType"), 0);
    }
    // Texture-set flags and mask coordinates.
    std::array<bool, 16>& set = W.TexSet;
    set.fill(false);
    // Slot layout of bTexSet: 0 to 2 are the levels, 3 the shader render target, 4 repeats level
    // 0, and 5 to 15 are the masks, matching their texture stages. Levels 1 and 2 are judged by
    // the mask texture of the eye in use.
    set[0] = bool(UsedTextureForTexLevel[0]);
    for (int L = 1; L <= 2; ++L) {
        const size_t e = Used_Stereo3DEyeBoolIndexForTexLevel[size_t(L)];
        set[size_t(L)] = bool(FMaskTexture[e][size_t(L - 1)]);
        // The status is indexed by level, the effect arrays by mask: level 1 fills
        // fMaskRotation[0] and level 2 fills fMaskRotation[1].
        const TQuovanta_MaskCoordsDeviceStatus& mc = W.Status->Actual_MaskCoordsDeviceStatus[size_t(L)];
        b.SetFloat(at("fMaskRotation[%1]", L - 1), mc.Rotation);
        b.Set(at("fMaskPosition[%1]", L - 1), &mc.Pos, 8);
        b.Set(at("fMaskScaling[%1]", L - 1), &mc.Scale, 8);
    }
    set[3] = !FShaderRendertarget_Texture.empty();
    set[4] = set[0];
    for (size_t j = 0; j < FShaderMask_Texture.size() && 5 + j <= 15; ++j)
        set[5 + j] = bool(ShaderMaskTexture(j));
    for (int i = 0; i < 16; ++i)
        b.SetBool(at("bTexSet[%1]", i), set[size_t(i)]);
    // The fixed-function emulation of levels 0..2.
    for (int s = 0; s < 3; ++s) {
        const size_t i = size_t(s);
        const TZRL_ImageStageState& st = rec.Stages[i];
        // The fixed-function effect follows the record (a stage not drawn
        // is off); an own effect gets the status as it stands.
        const int32_t colorOp = fixedFunction ? st.ColorOp - 1 : int32_t(std::min<uint32_t>(sp.TexColorOp[i], 23));
        // Switching a stage off sets only its ColorOp, so its AlphaOp says nothing about whether
        // it is drawn. The colour operation is therefore tested here too, to turn the alpha part
        // off with it. The subtraction moves operations that count from 1 to the effect's count
        // from 0.
        const int32_t alphaOp = fixedFunction ? (st.ColorOp == ZRL_TOP_DISABLE ? 0 : st.AlphaOp - 1)
                                              : int32_t(std::min<uint32_t>(sp.TexAlphaOp[i], 23));
        // An argument index packs a source and one of four modifiers as source * 4 + modifier.
        // Index 6 splits into source 1 and modifier 2. Indices above 15 are treated as 15, giving
        // source 3 and modifier 3.
        const auto source = [](uint32_t Index) { return int32_t(std::min<uint32_t>(Index, 15) / 4); };
        const auto modifier = [](uint32_t Index) { return int32_t(std::min<uint32_t>(Index, 15) % 4); };
        b.SetInt(at("iColorOpArg1[%1]", s), source(sp.TexColorArg1[i]));
        b.SetInt(at("iColorOpArg2[%1]", s), source(sp.TexColorArg2[i]));
        b.SetInt(at("iColorOpMod1[%1]", s), modifier(sp.TexColorArg1[i]));
        b.SetInt(at("iColorOpMod2[%1]", s), modifier(sp.TexColorArg2[i]));
        b.SetInt(at("iColorOpType[%1]", s), colorOp);
        // The bump parameters are single values without an index, so they are written once, from
        // level 0.
        if (s == 0) {
            const auto& F = S.FadeParametersStatus;
            b.SetFloat(QStringLiteral("fBumpEnvMat00"), F.BumpEnvMat00[0]);
            b.SetFloat(QStringLiteral("fBumpEnvMat10"), F.BumpEnvMat10[0]);
            b.SetFloat(QStringLiteral("fBumpEnvMat01"), F.BumpEnvMat01[0]);
            b.SetFloat(QStringLiteral("fBumpEnvMat11"), F.BumpEnvMat11[0]);
            b.SetFloat(QStringLiteral("fBumpEnvLScale"), F.BumpEnvLScale[0]);
            b.SetFloat(QStringLiteral("fBumpEnvLOffset"), F.BumpEnvLOffset[0]);
        }
        b.SetInt(at("iAlphaOpType[%1]", s), alphaOp);
        b.SetInt(at("iAlphaOpArg1[%1]", s), source(sp.TexAlphaArg1[i]));
        b.SetInt(at("iAlphaOpArg2[%1]", s), source(sp.TexAlphaArg2[i]));
        b.SetInt(at("iAlphaOpMod1[%1]", s), modifier(sp.TexAlphaArg1[i]));
        b.SetInt(at("iAlphaOpMod2[%1]", s), modifier(sp.TexAlphaArg2[i]));
        const uint32_t caps = uint32_t(RowAt(TexCoordOpParams, sp.TexCoordOp[i]).CapsVal);
        const int32_t gen = caps == ZRL_TCI_CAMERASPACENORMAL              ? 1
                            : caps == ZRL_TCI_CAMERASPACEPOSITION          ? 2
                            : caps == ZRL_TCI_CAMERASPACEREFLECTIONVECTOR ? 3
                                                                           : 0;
        b.SetInt(at("iTexGenType[%1]", s), gen);
        // The device applies a stage's transform only when its flags are
        // on; the fixed-function effect always applies it.
        const TD3DMatrix transform =
            fixedFunction ? (st.TransformFlags != 0 ? st.Transform : IdentityMatrix()) : W.Drawer->TextureTransformMatrix[i];
        b.Set(at("mTexTransformation[%1]", s), &transform.m[0][0], 64);
    }
    // Alpha test: the fixed-function effect does what the device did.
    b.SetBool(QStringLiteral("bAlphaTestEnable"), rec.AlphaTestEnable);
    b.SetInt(QStringLiteral("iAlphaFunc"), int32_t(rec.AlphaFunc));
    // The reference stays on the 0 to 255 scale and is only converted to float: 128 is sent as
    // 128.0, not as 0.5.
    b.SetFloat(QStringLiteral("fAlphaRef"), float(rec.AlphaRef & 0xFF));
    // Sizes and aspect ratios.
    for (int i = 0; i < 3; ++i)
        b.SetFloat(at("fObjectAspectRatio[%1]", i), FUsed_AspectRatio[size_t(i)]);
    const auto& sh = S.ShaderFadeParameterStatus;
    for (int i = 0; i < 30; ++i)
        b.SetFloat(at("fShaderVar[%1]", i), sh.fShaderVariable[size_t(i)]);
    for (int i = 0; i < 5; ++i)
        b.Set(at("colorShaderVar[%1]", i), &sh.ShaderColor[size_t(i)], 16);
    // Copies 80 bytes, that is 20 floats, in one go; the source array must be at least that long.
    b.Set(QStringLiteral("fShaderLightVar"), sh.fShaderlightVariable.data(), 80);
    for (size_t j = 0; j < FShaderMask_Texture.size() && j < W.Values->ShaderMasks.size(); ++j)
        b.SetFloat(at("fShaderMask_AspectRatio[%1]", int(j)), W.Values->ShaderMasks[j].ImageAspectRatio);
}

// ---------------------------------------------------------------------------
// Applying.

HRESULT TZRL_D3D_Image::ApplyStates(TDrawWork& W) {
    // Sends the record to the device and the effect, adding what may differ from draw to draw. The
    // first failing state call skips the remaining ones and its code is returned, but textures and
    // effect parameters are still prepared. Textures are only collected in W.StageTextures here;
    // BindStageTextures binds them.
    gl::TRenderDevice& d = *W.Device;
    const TZRL_ImageStateRecord& rec = FStateRecord;
    HRESULT hr = d.SetBlendState(rec.Blend);
    // A copy, so the shadow pass can force an ordinary nearest-surface depth test with writing,
    // even for an object that normally has depth off, without altering the record used for
    // content.
    gl::TDepthStencilState depth = rec.DepthStencil;
    if (W.Stage == rsPrepareShadowMaps) {
        depth.DepthEnable = true;
        depth.DepthFunc = D3DCMP_LESS;
        depth.DepthWrite = true;
    }
    W.AppliedBlend = rec.Blend;
    W.AppliedDepth = depth;
    if (SUCCEEDED(hr))
        hr = d.SetDepthStencilState(depth);
    if (SUCCEEDED(hr))
        hr = d.SetRasterizerState(rec.Rasterizer);
    W.Applied = true;
    // The record holds the textures of the eye it was made for.
    for (size_t s = 0; s < 16; ++s)
        W.StageTextures[s] = rec.Stages[s].Texture;
    const bool otherEye =
        W.Stage != rsPrepareShadowMaps && (W.Eye != 0) != FRenderStateBlock_StoredFor_StereoEyeIndex;
    // Only levels 0 to 2 differ between eyes; mask textures stay as recorded. Level 0 is replaced
    // in any case, the others only as far as stages were drawn.
    if (otherEye)
        for (size_t s = 0; s < 3 && s < size_t(std::max(Used_DrawnTexStages, 1)); ++s)
            W.StageTextures[s] = UsedTextureForTexLevel[s];
    // Shadow maps of the lights, which change outside the record: light
    // slot l is read at stage 12 + l (a point light's cube map, else the 2D
    // map).
    if (W.OwnEffect && W.Stage == rsRenderContent)
        for (size_t l = 0; l < 3; ++l) {
            TZRL_D3D_Light& L = FLight[l];
            if (L.LightDataD3D.Type == ZRL_LIGHT_OFF || (!L.ShadowMapTexture && !L.ShadowMapCubeTexture))
                continue;
            // Has to be set before ApplyShaderLights runs further down, which passes this number
            // to the effect. Stages 12 to 14 are also those of masks 7 to 9, so a light's shadow
            // map takes the place of such a mask.
            L.ShadowMapTexLevel = int32_t(ShadowMapFirstStage + l);
            // A point light prefers its cube map. Any other light takes the 2D map and falls back
            // to the cube map only if there is no 2D one; lights with neither were skipped above.
            const bool cube = L.LightDataD3D.Type == ZRL_LIGHT_POINT && L.ShadowMapCubeTexture;
            W.StageTextures[size_t(L.ShadowMapTexLevel)] =
                cube || !L.ShadowMapTexture ? L.ShadowMapCubeTexture : L.ShadowMapTexture;
        }
    // The technique's recorded parameters, the live clock and, for the
    // fixed-function effect, the lights.
    if (TZRL_ShaderRendering_EffectTechnique* T = W.Technique) {
        T->Lock();
        if (T->GetEffect(false)) {
            TZRL_ShaderRendering_Effect& fx = *T->BaseEffect();
            // Recorded handles are valid only in the effect they were looked up in. If the
            // technique now has another effect, the block is recorded afresh before it is applied.
            if (FShaderParameterBlock.Effect() != &fx)
                RecordEffectParameters(W, T);
            // The block goes first and the per-draw values after it. In the other order, the
            // recorded bTexSet flags would overwrite those corrected for the current eye.
            FShaderParameterBlock.Apply();
            const TZRL_D3D_Renderer& r = *W.Renderer;
            FDrawHandles.Refresh(fx);
            // The block says which levels had a texture for the eye it was
            // recorded on; the other eye's levels may differ.
            if (otherEye)
                for (size_t s = 0; s < 3; ++s) {
                    W.TexSet[s] = bool(W.StageTextures[s]);
                    fx.SetBool(FDrawHandles.Handle[TZRL_DrawEffectHandles::TexSet0 + s], W.TexSet[s]);
                }
            const auto setF = [&](size_t Name, float V) { fx.SetValue(FDrawHandles.Handle[Name], &V, 4); };
            setF(TZRL_DrawEffectHandles::LiveClock, r.FLiveClockPositionS_ForCurrentFrame);
            setF(TZRL_DrawEffectHandles::LiveClockZeroToOne, r.FLiveClockPositionS_ForCurrentFrame_ZeroToOne);
            setF(TZRL_DrawEffectHandles::LiveClockSin, r.FLiveClockPositionS_ForCurrentFrame_Sin);
            setF(TZRL_DrawEffectHandles::LiveClockCos, r.FLiveClockPositionS_ForCurrentFrame_Cos);
            if (!W.OwnEffect)
                ApplyFixedFunctionLights(W, fx);
            else
                ApplyShaderLights(W, fx);
        }
        T->Unlock();
    }
    return hr;
}

void TZRL_D3D_Image::ApplyFixedFunctionLights(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx) {
    // The fixed-function effect lights in view space.
    const TD3DMatrix& view = W.Status->Actual_ViewMatrix;
    // Multiplies a row vector by the view matrix. Wc 1 adds the translation row and suits
    // positions; Wc 0 leaves it out and suits directions. With a view that only shifts z by 5,
    // position (1, 2, 3) becomes (1, 2, 8), while direction (0, 0, 1) stays the same.
    const auto transform = [&](const TD3DVector& V, float Wc) {
        TD3DVector o;
        o.x = V.x * view.m[0][0] + V.y * view.m[1][0] + V.z * view.m[2][0] + Wc * view.m[3][0];
        o.y = V.x * view.m[0][1] + V.y * view.m[1][1] + V.z * view.m[2][1] + Wc * view.m[3][1];
        o.z = V.x * view.m[0][2] + V.y * view.m[1][2] + V.z * view.m[2][2] + Wc * view.m[3][2];
        return o;
    };
    FDrawHandles.Refresh(Fx);
    // The device's ambient light: the scene's, which the material's ambient
    // colour reflects.
    const uint32_t ambient = W.Drawer->Used_AmbientLight;
    // Unpacks ARGB into the red, green, blue, alpha order of the float colour. 0xFF804000 gives
    // about 0.502, 0.251, 0 and 1.
    const D3DCOLORVALUE globalAmbient{float((ambient >> 16) & 0xFF) / 255.0f, float((ambient >> 8) & 0xFF) / 255.0f,
                                      float(ambient & 0xFF) / 255.0f, float((ambient >> 24) & 0xFF) / 255.0f};
    Fx.SetValue(FDrawHandles.Handle[TZRL_DrawEffectHandles::GlobalAmbient], &globalAmbient, 16);
    int32_t n = 0;
    for (const TZRL_D3D_Light& light : FLight) {
        const TZRL_D3DLight& d = light.LightDataD3D;
        if (d.Type == ZRL_LIGHT_OFF)
            continue;
        // Lights that are on are packed into the first slots, as the effect is told only their
        // number. If light 0 is off and 1 and 2 are on, they go to slots 0 and 1 and n ends as 2.
        SetEffectLight(Fx, FDrawHandles.Light[size_t(n)], d, transform(d.Position, 1.0f), transform(d.Direction, 0.0f));
        ++n;
    }
    Fx.SetValue(FDrawHandles.Handle[TZRL_DrawEffectHandles::NumLights], &n, 4);
}

void TZRL_D3D_Image::ApplyShaderLights(TDrawWork& W, TZRL_ShaderRendering_Effect& Fx) {
    FDrawHandles.Refresh(Fx);
    Fx.SetValue(FDrawHandles.Handle[TZRL_DrawEffectHandles::NumLights], &LightsOn, 4);
    // Here light l keeps slot l, unlike in the fixed-function path, so an effect's slots match the
    // object's light numbers. FLight and both handle tables are indexed together and need at least
    // this many entries.
    for (size_t l = 0; l < FDrawHandles.ShaderLight.size(); ++l) {
        const TZRL_D3D_Light& L = FLight[l];
        const TZRL_D3DLight& d = L.LightDataD3D;
        const auto& h = FDrawHandles.Light[l];
        const auto& s = FDrawHandles.ShaderLight[l];
        const int32_t type = int32_t(d.Type);
        // The type is written before the test so that the effect also learns that a light is off.
        // The remaining parameters of such a light keep their previous values.
        Fx.SetValue(h[0], &type, 4);
        if (d.Type == ZRL_LIGHT_OFF)
            continue;
        // While content is drawn the effect reads the light's shadow map
        // through the light's view of this object; the shadow passes set
        // the face they draw themselves.
        if (W.Stage == rsRenderContent) {
            if (L.ShadowMapTexture || L.ShadowMapCubeTexture)
                Fx.SetValue(s[TZRL_DrawEffectHandles::ShadowMapStage], &L.ShadowMapTexLevel, 4);
            // Matrix 0 serves the single 2D map. For a point light the same array holds one matrix
            // per cube face, and face 0 is sent under both names.
            Fx.SetMatrixTranspose(s[TZRL_DrawEffectHandles::ViewMatrix], &L.LightWorldViewProjectionMatrix[0].m[0][0]);
            if (d.Type == ZRL_LIGHT_POINT)
                for (size_t f = 0; f < 6; ++f)
                    Fx.SetMatrixTranspose(s[TZRL_DrawEffectHandles::CubeMatrix0 + f],
                                          &L.LightWorldViewProjectionMatrix[f].m[0][0]);
        }
        Fx.SetValue(s[TZRL_DrawEffectHandles::LightVariable], L.ShaderLightVariable.data(),
                    uint32_t(sizeof(float) * L.ShaderLightVariable.size()));
        Fx.SetBool(s[TZRL_DrawEffectHandles::CastsShadows], L.LightCastsShadows);
        Fx.SetBool(s[TZRL_DrawEffectHandles::ReceivesShadows], L.ObjectReceivesShadows);
        // An own effect gets the light in world space.
        SetEffectLight(Fx, h, d, d.Position, d.Direction);
    }
}

void TZRL_D3D_Image::BindStageTextures(TDrawWork& W) {
    gl::TRenderDevice& d = *W.Device;
    for (uint32_t s = 0; s < 16; ++s) {
        const TZRL_ImageStageState& st = FStateRecord.Stages[s];
        // A stage with no sampler and no texture is skipped and keeps what the device had bound. A
        // stage with a sampler but an empty texture is not skipped, so an older texture there is
        // replaced.
        if (!st.SamplerSet && !W.StageTextures[s] && !W.StageSamplers[s])
            continue;
        d.SetTexture(s, W.StageTextures[s]);
        // A sampler given for this draw wins over the recorded one. The recorded description goes
        // through the shared list, so drawing repeatedly does not create new samplers.
        if (W.StageSamplers[s])
            d.SetSampler(s, W.StageSamplers[s]);
        else if (st.SamplerSet)
            d.SetSampler(s, ZRL_SharedSampler(W.Device, st.Sampler));
    }
}

// ---------------------------------------------------------------------------
// Camera and viewport.

HRESULT TZRL_D3D_Image::SetCameraAndViewportParameters(TZRL_ShaderRendering_EffectTechnique* T,
                                                       bool WithTransformations) {
    // Sends the values that depend on the current viewport and scene. The viewport is read from
    // the device, so it must be set before this call. If the technique, renderer, effect, device
    // or drawer is missing, it returns 1, which is S_FALSE and passes a SUCCEEDED test although
    // nothing was set.
    TZRL_D3D_Renderer* r = FAssigned_Renderer;
    if (!T || !r || !T->GetEffect(false))
        return 1;
    const auto device = r->RenderDevice();
    TZRL_Object_Drawer* drawer = FAssigned_ObjectDrawer.load();
    if (!device || !drawer)
        return 1;
    TZRL_ShaderRendering_Effect& fx = *T->BaseEffect();
    // From here to the Unlock at the end there must be no early return, since the lock is not
    // released automatically.
    fx.Lock();
    HRESULT result = D3D_OK;
    FDrawHandles.Refresh(fx);
    using H = TZRL_DrawEffectHandles;
    const auto handle = [&](size_t Name) { return FDrawHandles.Handle[Name]; };
    const auto setV = [&](size_t Name, const void* Data, uint32_t Bytes) {
        result = fx.SetValue(handle(Name), Data, Bytes);
    };
    // 2. Curvilinear projection: 1 on, another value off, 0 the project's
    // display setting.
    const auto values = Assigned_Values();
    // An object without values is treated like 0 and follows the project's display setting. A
    // value such as 2 switches the projection off even if the project has it on.
    const uint8_t curvilinear = values ? values->CurvilinearProjection : 0;
    result = fx.SetBool(handle(H::Curvilinear),
                        curvilinear == 1 || (curvilinear == 0 && r->FCurvilinearProjection.load()));
    // 3. Viewport, each size by the parameter's declared type.
    const gl::TViewport vp = device->GetViewport();
    ZRL_SetEffectSize(fx, handle(H::ViewportX), vp.X);
    ZRL_SetEffectSize(fx, handle(H::ViewportY), vp.Y);
    ZRL_SetEffectSize(fx, handle(H::ViewportWidth), vp.Width);
    ZRL_SetEffectSize(fx, handle(H::ViewportHeight), vp.Height);
    // A viewport of height 0 gives 0 instead of a division by zero; 1920 by 1080 gives about
    // 1.778.
    const float aspect = vp.Height ? float(double(vp.Width) / double(vp.Height)) : 0.0f;
    setV(H::ViewportAspect, &aspect, 4);
    // 5. Camera of the object's scene.
    const auto setCamera = [&](const TQuovanta_CompleteSceneDeviceStatus* Scene, size_t Position, size_t Direction,
                               size_t Planes) {
        // Without a scene the camera parameters are left as they were, not reset.
        if (!Scene)
            return;
        const TD3DVector& p = Scene->S.Camera.Camera_PositionVector;
        const TD3DVector& d = Scene->S.Camera.Camera_DirectionVector;
        const float pos[4] = {p.x, p.y, p.z, 1.0f}, dir[4] = {d.x, d.y, d.z, 1.0f};
        const float planes[2] = {Scene->S.FadeParametersStatus.NearPlane, Scene->S.FadeParametersStatus.FarPlane};
        setV(Position, pos, 16);
        setV(Direction, dir, 16);
        setV(Planes, planes, 8);
    };
    setCamera(drawer->Used_Scene_Status, H::CameraPosition, H::CameraDirection, H::CameraPlanes);
    // 6.
    if (WithTransformations)
        result = r->CheckEffectTransformations(T, false, nullptr, false);
    // 7./8. The additional camera: the object device named by the status,
    // or this object's own camera when it names none.
    const TQuovanta_CompleteObjectDeviceStatus* status = drawer->Used_Object_Status;
    // With no status the number becomes -1, which fails the range test below and selects the
    // object's own camera.
    const int32_t nr = status ? status->S.SetParametersStatus.ConnectedShaderUsesScene_Nr : -1;
    TZRL_ImageObjectDeviceRef other;
    IZRL_ImageDeviceDirectory* devices = ImageDeviceDirectory();
    const bool haveOther = nr >= 0 && nr <= 299 && devices && devices->ObjectDevice(nr, other) && other.Status;
    // The scene comes from the other object's drawer. If the other object has a status but no
    // drawer, the camera falls back to this object's scene, while the transformations below still
    // use the other object's status.
    const TQuovanta_CompleteSceneDeviceStatus* otherScene =
        haveOther && other.Drawer ? other.Drawer->Used_Scene_Status : drawer->Used_Scene_Status;
    setCamera(otherScene, H::CameraPositionAdditional, H::CameraDirectionAdditional, H::CameraPlanesAdditional);
    if (WithTransformations)
        result = r->CheckEffectTransformations(T, false, haveOther ? other.Status : status, true);
    fx.Unlock();
    return result;
}

} // namespace marlith
