#pragma once

// The status records the scene devices (object, scene, light, fog, modifier,
// mask-coordinate and global devices) compute once per frame and hand to the
// renderer, the program-wide initial records every device, reset and fade
// command's default value starts from, and the vectors, four-character codes
// and modifier-image identifier maps set once at start-up.
//
// Fields are in their stored order; colours are r, g, b, a; "per stage"
// means one value for each of the texture stages 0 to 2. The value -999999
// means "not connected" wherever it is used; -1 in a field ending in _Nr
// means no number.

#include "render/devices/ZRL_Renderer_Types.h"

#include <array>
#include <cstdint>

namespace marlith {

class TZRL_Bitmap;

// A quaternion x, y, z, w.
struct TD3DQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    friend bool operator==(const TD3DQuaternion&, const TD3DQuaternion&) = default;
};

// ---------------------------------------------------------------------------
// Global device.

struct TQuovanta_GlobalDeviceStatus {
    bool StatusChanged_GlobalDevice = false;
    D3DCOLORVALUE Background_Color;
    float DrawBackbufferTextureToBackbuffer_BlurFactor = 0.0f;
    int32_t VideoDeviceToShow = 0;
};

// Kept by the scene manager; the renderer only stores and passes it.
struct TQuovanta_CompleteGlobalDeviceStatus {
    TQuovanta_GlobalDeviceStatus S;
};
using PQuovanta_CompleteGlobalDeviceStatus = TQuovanta_CompleteGlobalDeviceStatus*;

// ---------------------------------------------------------------------------
// Scene device and its camera.

struct TCameraStatus {
    TD3DVector Pos{};
    TD3DVector Rotation{};
};

struct TCameraCompleteStatus {
    bool StatusChanged_CameraStatus = false;
    TCameraStatus Camera;
    TD3DMatrix Camera_InputRotationMatrix;
    TD3DMatrix Camera_Matrix;
    TD3DVector Camera_UpVector{};
    TD3DVector Camera_TargetVector{};
    TD3DVector Camera_PositionVector{};
    TD3DVector Camera_DirectionVector{};
    float Camera_crX = 0.0f, Camera_crY = 0.0f, Camera_crZ = 0.0f;
    TD3DQuaternion Camera_QrX, Camera_QrY, Camera_QrZ;
};

struct TQuovanta_SceneFadeParameters {
    float ViewingAngle = 0.0f; // degrees, vertical field of view
    float NearPlane = 0.0f;
    float FarPlane = 0.0f;
};

struct TQuovanta_SceneDeviceStatus {
    int32_t* ParamsPrepared = nullptr;
    bool StatusChanged_SceneDevice = false;
    TCameraCompleteStatus Camera;
    // White: a scene without ambient commands shows its objects unshaded.
    D3DCOLORVALUE SceneAmbientLight{1.0f, 1.0f, 1.0f, 1.0f};
    TQuovanta_SceneFadeParameters FadeParametersStatus;
};
using PQuovanta_SceneDeviceStatus = TQuovanta_SceneDeviceStatus*;

// SPtr always points at the record's own S: a copy points at the copy, so
// writing through the copy's SPtr never reaches the record it came from.
struct TQuovanta_CompleteSceneDeviceStatus {
    bool StatusChanged_CompleteSceneDevice = false;
    TQuovanta_SceneDeviceStatus S;
    PQuovanta_SceneDeviceStatus SPtr = &S;

    TQuovanta_CompleteSceneDeviceStatus() = default;
    TQuovanta_CompleteSceneDeviceStatus(const TQuovanta_CompleteSceneDeviceStatus& Other)
        : StatusChanged_CompleteSceneDevice(Other.StatusChanged_CompleteSceneDevice), S(Other.S) {}
    TQuovanta_CompleteSceneDeviceStatus& operator=(const TQuovanta_CompleteSceneDeviceStatus& Other) {
        StatusChanged_CompleteSceneDevice = Other.StatusChanged_CompleteSceneDevice;
        S = Other.S;
        SPtr = &S;
        return *this;
    }
};
using PQuovanta_CompleteSceneDeviceStatus = TQuovanta_CompleteSceneDeviceStatus*;

// ---------------------------------------------------------------------------
// Light, fog, modifier and mask-coordinate devices.

struct TQuovanta_LightDeviceStatus {
    bool StatusChanged_LightDevice = false;
    int32_t ConnectedToObject = 0;
    TZRL_D3D_LightType LightType = ltPoint;
    bool CastsShadows = false;
    D3DCOLORVALUE DiffuseColor, SpecularColor, AmbientColor;
    TD3DVector Position{};
    TD3DVector Direction{};
    float Range = 0.0f, Falloff = 0.0f, Attenuation0 = 0.0f, Attenuation1 = 0.0f, Attenuation2 = 0.0f,
          Theta = 0.0f, Phi = 0.0f;
    std::array<float, 20> ShaderlightVar{};
    int32_t ConnectedToObject_Nr = 0;
};

struct TQuovanta_CompleteLightDeviceStatus {
    int32_t* ParamsPrepared = nullptr;
    TD3DVector Actual_LightPosition{};
    TD3DVector Actual_LightDirection{};
    TD3DMatrix Actual_LightWorlMatrix;
    TQuovanta_LightDeviceStatus S;
};

struct TQuovanta_FogDeviceStatus {
    bool StatusChanged_FogDevice = false;
    bool RangeFog = false;
    TZRL_D3D_FogType FogType = ftNone;
    D3DCOLORVALUE Color;
    float Density = 0.0f, StartPos = 0.0f, EndPos = 0.0f;
};

struct TQuovanta_CompleteFogDeviceStatus {
    int32_t* ParamsPrepared = nullptr;
    TQuovanta_FogDeviceStatus S;
};

struct TQuovanta_ModifierDeviceStatus {
    float EffectFactor = 0.0f;
    float EffectOffset = 0.0f;
    TZRL_D3D_TexCoord Pos{};
    TZRL_D3D_TexCoord Scale{};
    float Rotation = 0.0f;
    TModifierImageTarget Target = mitPosX;
    TModifierImageSource Source = misVertexPos;
    TZRL_ModifierImageAddressing ImageAddressing{};
};

struct TQuovanta_CompleteModifierDeviceStatus {
    int32_t* ParamsPrepared = nullptr;
    bool* StatusChanged_ModifierDevice = nullptr;
    int32_t CanResetStatus = 0;
    TQuovanta_ModifierDeviceStatus S;
};
using PQuovanta_CompleteModifierDeviceStatus = TQuovanta_CompleteModifierDeviceStatus*;

struct TQuovanta_MaskCoordsDeviceStatus {
    bool StatusChanged_MaskCoordsDevice = false;
    TZRL_D3D_TexCoord Pos{};
    TZRL_D3D_TexCoord Scale{};
    float Rotation = 0.0f;
};

// ---------------------------------------------------------------------------
// Object device.

struct TQuovanta_FadeParametersStatus {
    D3DCOLORVALUE DiffuseColor, EmissiveColor, SpecularColor;
    float SpecularPower = 0.0f;
    float AlphaRefValue_AsSingle = 0.0f;
    TD3DVector Centerpoint{};
    TZRL_StageFloat MipMapLODBias{}, BumpEnvMat00{}, BumpEnvMat01{}, BumpEnvMat10{}, BumpEnvMat11{},
        BumpEnvLScale{}, BumpEnvLOffset{};
    float Autoscroller_Speed = 0.0f, Autoscroller_Offset = 0.0f, Autoscroller_Repeats = 0.0f,
          Autoscroller_Limit_Lo = 0.0f, Autoscroller_Limit_Hi = 0.0f;
    uint32_t AlphaRefValue = 0;
};

struct TZRL_ShaderFadeParametersStatus {
    std::array<float, 30> fShaderVariable{};      // svtFloat_LOW .. svtFloat_HIGH
    std::array<D3DCOLORVALUE, 5> ShaderColor{};   // svtColorA0 .. svtColorA4
    std::array<float, 20> fShaderlightVariable{}; // svtFloatShaderlight_LOW .. _HIGH
};

struct TQuovanta_ObjectDeviceStatus {
    bool StatusChanged_ObjectDevice = false;
    D3DCOLORVALUE AmbientColor;
    TQuovanta_FadeParametersStatus FadeParametersStatus;
    TZRL_SetParametersStatus SetParametersStatus;
    TZRL_ShaderFadeParametersStatus ShaderFadeParameterStatus;
    TZRL_ShaderSetParametersStatus ShaderSetParameterStatus;
    D3DCOLORVALUE DrawRenderTarget_Color;
    float DrawRenderTarget_BlurFactor = 0.0f;
    TD3DVector Pos{};
    TD3DVector Scale{};
    TD3DVector Rotation{};
    int32_t ZBias = 0;
    TD3DVector Center{};
    double Alpha = 0.0;
    float streamingMEDIA_VideoOffset = 0.0f;
};

struct TQuovanta_CompleteObjectDeviceStatus {
    int32_t Address = 0;
    bool NeedsRecalcNormalVectors = false;
    bool NeedsRecalcVertexData = false;
    std::array<TQuovanta_MaskCoordsDeviceStatus, 5> Actual_MaskCoordsDeviceStatus{};
    std::array<bool, 10> Actual_ModifiersStatusChanged{};
    bool Actual_LightStatusChanged = false;
    float Actual_UserWorldScaling = 0.0f;
    TD3DMatrix Actual_BaseWorldMatrix, Actual_BaseCenterpointTranslationWorldMatrix,
        Actual_BaseTranslationRotationWorldMatrix, Actual_WorldMatrix_Basic, Actual_WorldMatrix,
        Actual_WorldMatrix_Corrected, Actual_ProjectionMatrix, Actual_ViewMatrix;
    TQuovanta_ObjectDeviceStatus S;
};
using PQuovanta_CompleteObjectDeviceStatus = TQuovanta_CompleteObjectDeviceStatus*;

// Three image sources, one per texture stage (not owned).
struct TQuovanta_TexStages_ZRL_Bitmap {
    std::array<TZRL_Bitmap*, 3> Bitmap{};
};

// ---------------------------------------------------------------------------
// Program-wide values, set once by InitializeRendererTypes and read-only
// afterwards.

extern TQuovanta_CompleteGlobalDeviceStatus InitialGlobalDeviceStatus;
extern TQuovanta_CompleteSceneDeviceStatus InitialCompleteSceneDeviceStatus;
extern TQuovanta_LightDeviceStatus InitialLightDeviceStatus;
extern TQuovanta_FogDeviceStatus InitialFogDeviceStatus;
extern TQuovanta_ObjectDeviceStatus InitialObjectDeviceStatus;
extern TQuovanta_ModifierDeviceStatus InitialModifierDeviceStatus;
extern TQuovanta_MaskCoordsDeviceStatus InitialMaskCoordsDeviceStatus;

extern TD3DVector D3DVector_Zero, D3DVector_One;
extern TD3DVector D3DVector_UnitX, D3DVector_UnitY, D3DVector_UnitZ;
extern TD3DVector D3DVector_NegUnitX, D3DVector_NegUnitY, D3DVector_NegUnitZ;
extern TD3DVector D3DVector_Z2;
// +X, -X, +Y, -Y, +Z, -Z.
extern std::array<TD3DVector, 6> CubeMapFaceDirections;

// The six driver four-character codes (FOURCC_NULL, FOURCC_RESZ,
// FOURCC_INTZ, FOURCC_RAWZ, FOURCC_DF16, FOURCC_DF24) are constants of
// platform/gl/RenderTypes.h.

// Commands store a modifier image's target and source as identifiers, not
// as the enumeration position. -1 marks an unset entry.
inline constexpr int ModifierImageTargetCount = 16;
inline constexpr int ModifierImageSourceCount = 24;
extern std::array<int32_t, ModifierImageTargetCount> ModifierImageTargetIDs;
extern std::array<int32_t, ModifierImageTargetCount> ModifierImageTargetFromID;
extern std::array<int32_t, ModifierImageSourceCount> ModifierImageSourceIDs;
extern std::array<int32_t, ModifierImageSourceCount> ModifierImageSourceFromID;

// Builds the inverse map: for each identifier in turn the first value with
// that identifier. False when an identifier has no value, or a value has an
// identifier outside the range, so that an edited table is caught at start.
bool BuildModifierImageIDInverse(const int32_t* IDs, int Count, int32_t* FromID);

// The identifier of a value and back; -1 (no value) outside the maps.
int32_t ModifierImageSourceToID(TModifierImageSource Source);
bool ModifierImageSourceFromIDValue(int32_t ID, TModifierImageSource& Source);
int32_t ModifierImageTargetToID(TModifierImageTarget Target);
bool ModifierImageTargetFromIDValue(int32_t ID, TModifierImageTarget& Target);

// Fills every value above (first call only; a second instance leaves them).
// An inconsistent identifier map stops the program at once with the message
// "Set-ModifierImageTargetID error!".
void Initialize_Renderer_Types();
void Finalize_Renderer_Types();

// The initial records themselves, as the initialisation fills them.
TQuovanta_CompleteSceneDeviceStatus MakeInitialCompleteSceneDeviceStatus();
TQuovanta_LightDeviceStatus MakeInitialLightDeviceStatus();
TQuovanta_FogDeviceStatus MakeInitialFogDeviceStatus();
TQuovanta_ObjectDeviceStatus MakeInitialObjectDeviceStatus();
TQuovanta_ModifierDeviceStatus MakeInitialModifierDeviceStatus();
TQuovanta_MaskCoordsDeviceStatus MakeInitialMaskCoordsDeviceStatus();

} // namespace marlith
