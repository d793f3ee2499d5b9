#pragma once

// What drawing an image object keeps between draws: the recorded state
// record (device states, samplers, stage operations, material, fog, alpha
// test, texture transforms), the recorded effect parameter block, and the
// lookups of the option tables the records are made from.
//
// The device has no fixed pixel pipeline: a record is applied as the
// device's blend, depth and rasterizer states and its stage samplers, and
// its stage operations, material, fog, alpha test and texture transforms
// become parameters of the fixed-function effect.

#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/objects/ZRL_D3D_Object.h"

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

class TZRL_ShaderRendering_Effect;

// Direct3D texture operations as the option table holds them.
enum : int32_t { ZRL_TOP_DISABLE = 1, ZRL_TOP_BUMPENVMAP = 22, ZRL_TOP_BUMPENVMAPLUMINANCE = 23 };
// Texture coordinate generation flags (the CapsVal column of TexCoordOpParams).
enum : uint32_t {
    ZRL_TCI_CAMERASPACENORMAL = 0x10000,
    ZRL_TCI_CAMERASPACEPOSITION = 0x20000,
    ZRL_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000
};
// The fog device address that means "no fog device".
inline constexpr int32_t ZRL_NoFogDevice = -999999;

// The row of a table at Index; Index is clamped into the table first and
// written back when it had to move.
template <class TRow, size_t N> const TRow& ZRL_TableRow(const std::array<TRow, N>& Table, int32_t& Index) {
    if (Index < 0)
        Index = 0;
    if (Index >= static_cast<int32_t>(N))
        Index = static_cast<int32_t>(N) - 1;
    return Table[static_cast<size_t>(Index)];
}
template <class TRow, size_t N> const TRow& ZRL_TableRow(const std::array<TRow, N>& Table, uint32_t& Index) {
    if (Index >= N)
        Index = static_cast<uint32_t>(N) - 1;
    return Table[Index];
}
// The supported entry at Index: the index steps down while it is above 0
// and its row is not supported; the lowered index is written back.
template <class TRow, size_t N, class TIndex> const TRow& ZRL_SupportedRow(const std::array<TRow, N>& Table,
                                                                           TIndex& Index) {
    ZRL_TableRow(Table, Index);
    while (Index > 0 && !Table[static_cast<size_t>(Index)].Supported)
        --Index;
    return Table[static_cast<size_t>(Index)];
}

// One texture stage of a state record.
struct TZRL_ImageStageState {
    gl::TTextureHandle Texture;
    gl::TSamplerDesc Sampler;
    uint32_t TexCoordIndex = 0;  // stage's coordinate set, or-ed with the generation flags
    uint32_t TransformFlags = 0; // 0: the texture transform is off
    TD3DMatrix Transform{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    int32_t ColorOp = ZRL_TOP_DISABLE, ColorArg1 = 2, ColorArg2 = 1, AlphaOp = ZRL_TOP_DISABLE, AlphaArg1 = 2,
            AlphaArg2 = 1;
    // Bump matrix 00, 01, 10, 11, luminance scale and offset.
    std::array<float, 6> BumpEnv{};
    bool SamplerSet = false;
};

// The states recorded for an object and applied on every draw.
struct TZRL_ImageStateRecord {
    TZRL_Material Material{};
    bool AlphaTestEnable = false;
    D3DCMPFUNC AlphaFunc = D3DCMP_ALWAYS;
    uint32_t AlphaRef = 0;
    gl::TBlendState Blend;
    gl::TDepthStencilState DepthStencil;
    gl::TRasterizerState Rasterizer;
    bool FogEnable = false, RangeFog = false;
    D3DCOLOR FogColor = 0;
    int32_t FogMode = 0; // D3DFOG_NONE .. D3DFOG_LINEAR
    float FogStart = 0.0f, FogEnd = 1.0f, FogDensity = 1.0f;
    // Fog as the effect parameters see it (device address 0..299 and on).
    bool FogOnForEffect = false;
    D3DCOLORVALUE FogColorValue{};
    std::array<TZRL_ImageStageState, 16> Stages{};
    // Textures bound to the four vertex-texture samplers (257..260).
    std::array<gl::TTextureHandle, 4> VertexTextures{};
};

// Recorded effect parameter values, applied with one call per draw.
class TZRL_EffectParameterBlock {
public:
    // Starts an empty block for Effect.
    void Begin(TZRL_ShaderRendering_Effect* Effect);
    // Records a value by parameter name; names the effect does not declare
    // are left out (D3DERR_INVALIDCALL).
    HRESULT Set(const QString& Name, const void* Data, uint32_t Bytes);
    HRESULT SetFloat(const QString& Name, float Value) { return Set(Name, &Value, 4); }
    HRESULT SetInt(const QString& Name, int32_t Value) { return Set(Name, &Value, 4); }
    HRESULT SetBool(const QString& Name, bool Value) { return SetInt(Name, Value ? 1 : 0); }
    // Sets every recorded value on the effect it was recorded for (the
    // caller holds the effect's lock).
    HRESULT Apply() const;
    void Delete() {
        FEntries.clear();
        FEffect = nullptr;
    }
    bool Assigned() const { return FEffect != nullptr; }
    TZRL_ShaderRendering_Effect* Effect() const { return FEffect; }

private:
    struct TEntry {
        uint32_t Handle = 0;
        std::vector<uint8_t> Data;
    };
    TZRL_ShaderRendering_Effect* FEffect = nullptr;
    std::vector<TEntry> FEntries;
};

// The handles of the parameters a draw sets on every call, looked up once
// per effect (and again after the effect changed) instead of by name on
// every draw.
struct TZRL_DrawEffectHandles {
    const TZRL_ShaderRendering_Effect* Effect = nullptr;
    int32_t Tag = -1;
    enum : size_t { LiveClock, LiveClockZeroToOne, LiveClockSin, LiveClockCos, Curvilinear, ViewportX, ViewportY,
                    ViewportWidth, ViewportHeight, ViewportAspect, CameraPosition, CameraDirection, CameraPlanes,
                    CameraPositionAdditional, CameraDirectionAdditional, CameraPlanesAdditional, NumLights,
                    GlobalAmbient, Emissive, TexSet0, TexSet1, TexSet2, Count };
    std::array<uint32_t, Count> Handle{};
    // Per fixed-function light: type, position, direction, ambient,
    // diffuse, specular, range, attenuation, spot.
    std::array<std::array<uint32_t, 9>, 8> Light{};
    // Per light of an object's own effect (the first three): casts
    // shadows, receives shadows, light variable, shadow-map stage, view
    // matrix and the six cube-face matrices.
    enum : size_t { CastsShadows, ReceivesShadows, LightVariable, ShadowMapStage, ViewMatrix, CubeMatrix0,
                    ShaderLightCount = CubeMatrix0 + 6 };
    std::array<std::array<uint32_t, ShaderLightCount>, 3> ShaderLight{};
    // Fetches the handles when Fx is not the effect they were fetched for.
    void Refresh(TZRL_ShaderRendering_Effect& Fx);
};

// What the overlay of object status shows, published by the main thread
// (from the timeline's edit mode, the selected devices and the selected
// command) and read by the frame thread as a copy: the frame thread never
// reads the command lists for it.
struct TZRL_OverlaySelection {
    // The output shows object status information.
    bool ShowObjectStatusInformations = false;
    // Object devices selected in the editor, and the one the scene
    // manager follows (-1: none).
    std::bitset<300> SelectedObjects;
    int32_t ActuallySelectedObject = -1;
    // The selected command when it is a light command: its address and
    // its range in 100 ns units (an end below 0 is open).
    bool LightCommandSelected = false;
    int32_t LightCommandAddress = -1;
    int64_t LightCommandStart = 0, LightCommandEnd = -1;
    // The Alt key is down while the program is the active application: the
    // selected object's model or text shows its normals instead of its
    // wireframe.
    bool AltHeld = false;
};
void ZRL_PublishOverlaySelection(const TZRL_OverlaySelection& Selection);
TZRL_OverlaySelection ZRL_PublishedOverlaySelection();
// Whether the overlay shows at all (read on every draw without a lock).
bool ZRL_OverlayShown();

// Sets a size-like effect parameter (viewport and target sizes) by the
// parameter's declared type: an integer or Boolean parameter receives the
// whole number, a float parameter the value as a float.
HRESULT ZRL_SetEffectSize(TZRL_ShaderRendering_Effect& Effect, uint32_t Handle, uint32_t Value);

// A sampler of Desc on Device, made once and kept while the device lives.
gl::TSamplerHandle ZRL_SharedSampler(const std::shared_ptr<gl::TRenderDevice>& Device, const gl::TSamplerDesc& Desc);

} // namespace marlith
