#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace marlith {

namespace {

const QString RendererTypesUnitName = QStringLiteral("KTR_Renderer_Types");

// The stored identifier of each modifier image source, in enumeration order.
constexpr std::array<int32_t, ModifierImageSourceCount> RendererTypesSourceIDTable = {
    0,  // misVertexPos
    1,  // misTriangleCenterPos
    2,  // misQuaderCenterPos
    18, // misXYZImageXYZ
    19, // misXYZImageYZ
    20, // misXYZImageZ
    3,  // misXZBallXZ
    4,  // misXZBallZ
    7,  // misXYZBallXYZ
    8,  // misXYZBallYZ
    9,  // misXYZBallZ
    10, // misXYZHalfBallXYZ
    11, // misXYZHalfBallYZ
    12, // misXYZHalfBallZ
    5,  // misXZPipeXZ
    6,  // misXZPipeZ
    13, // misXYZQuaderXYZ
    14, // misXYZQuaderYZ
    15, // misXYZQuaderZ
    16, // misXZQuadPipeXZ
    17, // misXZQuadPipeZ
    21, // misXYZExplodeVertexes
    22, // misXYZExplodeTriangles
    23, // misXYZExplodeQuaders
};

D3DCOLORVALUE RendererTypesColor(float R, float G, float B, float A) {
    D3DCOLORVALUE c;
    c.r = R;
    c.g = G;
    c.b = B;
    c.a = A;
    return c;
}

TD3DMatrix RendererTypesIdentity() {
    TD3DMatrix m;
    D3DMatrixIdentity(m);
    return m;
}

TZRL_D3D_TexCoord RendererTypesTexCoord(float U, float V) {
    TZRL_D3D_TexCoord t{};
    t.u = U;
    t.v = V;
    return t;
}

[[noreturn]] void RendererTypesFatal(const QString& Text) {
    GlobalLog(QStringLiteral("Fatal error: ") + Text);
    std::fprintf(stderr, "Fatal error: %s\n", qPrintable(Text));
    std::_Exit(EXIT_FAILURE);
}

bool RendererTypesEntered = false;

std::array<int32_t, ModifierImageTargetCount> RendererTypesIdentityIDs() {
    std::array<int32_t, ModifierImageTargetCount> a{};
    for (int i = 0; i < ModifierImageTargetCount; ++i)
        a[size_t(i)] = i;
    return a;
}

std::array<int32_t, ModifierImageSourceCount> RendererTypesSourceFromIDs() {
    std::array<int32_t, ModifierImageSourceCount> a{};
    for (int id = 0; id < ModifierImageSourceCount; ++id)
        for (int v = 0; v < ModifierImageSourceCount; ++v)
            if (RendererTypesSourceIDTable[size_t(v)] == id) {
                a[size_t(id)] = v;
                break;
            }
    return a;
}

TQuovanta_CompleteGlobalDeviceStatus MakeInitialGlobalDeviceStatus() {
    TQuovanta_CompleteGlobalDeviceStatus g;
    g.S.VideoDeviceToShow = QuovantaNotConnected;
    return g;
}

} // namespace

bool BuildModifierImageIDInverse(const int32_t* IDs, int Count, int32_t* FromID) {
    for (int i = 0; i < Count; ++i) {
        FromID[i] = -1;
        if (IDs[i] < 0 || IDs[i] >= Count)
            return false;
    }
    for (int id = 0; id < Count; ++id) {
        for (int value = 0; value < Count; ++value) {
            if (IDs[value] == id) {
                FromID[id] = value;
                break;
            }
        }
        if (FromID[id] < 0)
            return false;
    }
    return true;
}

int32_t ModifierImageSourceToID(TModifierImageSource Source) {
    const int i = int(Source);
    return i >= 0 && i < ModifierImageSourceCount ? ModifierImageSourceIDs[size_t(i)] : -1;
}

bool ModifierImageSourceFromIDValue(int32_t ID, TModifierImageSource& Source) {
    if (ID < 0 || ID >= ModifierImageSourceCount)
        return false;
    const int32_t v = ModifierImageSourceFromID[size_t(ID)];
    if (v < 0 || v >= ModifierImageSourceCount)
        return false;
    Source = TModifierImageSource(v);
    return true;
}

int32_t ModifierImageTargetToID(TModifierImageTarget Target) {
    const int i = int(Target);
    return i >= 0 && i < ModifierImageTargetCount ? ModifierImageTargetIDs[size_t(i)] : -1;
}

bool ModifierImageTargetFromIDValue(int32_t ID, TModifierImageTarget& Target) {
    if (ID < 0 || ID >= ModifierImageTargetCount)
        return false;
    const int32_t v = ModifierImageTargetFromID[size_t(ID)];
    if (v < 0 || v >= ModifierImageTargetCount)
        return false;
    Target = TModifierImageTarget(v);
    return true;
}

TQuovanta_CompleteSceneDeviceStatus MakeInitialCompleteSceneDeviceStatus() {
    TQuovanta_CompleteSceneDeviceStatus r;
    TQuovanta_SceneDeviceStatus& s = r.S;
    TCameraCompleteStatus& c = s.Camera;
    // A plane one unit high at z = 0 fills the height of a 28 degree view.
    const double z0 = -(0.5 / std::tan(28.0 * std::numbers::pi / 360.0));
    c.Camera.Pos = TD3DVector{0.0f, 0.0f, float(z0)};
    c.Camera.Rotation = TD3DVector{};
    c.Camera_InputRotationMatrix = RendererTypesIdentity();
    c.Camera_Matrix = RendererTypesIdentity();
    c.Camera_QrX = TD3DQuaternion{1, 0, 0, 0};
    c.Camera_QrY = TD3DQuaternion{0, 1, 0, 0};
    c.Camera_QrZ = TD3DQuaternion{0, 0, 1, 0};
    s.SceneAmbientLight = RendererTypesColor(1, 1, 1, 1);
    s.FadeParametersStatus.ViewingAngle = 28.0f;
    s.FadeParametersStatus.NearPlane = 0.1f;
    s.FadeParametersStatus.FarPlane = 100.0f;
    return r;
}

TQuovanta_LightDeviceStatus MakeInitialLightDeviceStatus() {
    TQuovanta_LightDeviceStatus s;
    s.LightType = ltDirectional;
    s.CastsShadows = false;
    s.ConnectedToObject = QuovantaNotConnected;
    s.Range = 1000000.0f;
    s.Falloff = 1.0f;
    s.Attenuation0 = 0.0f;
    s.Attenuation1 = 1.0f;
    s.Attenuation2 = 0.0f;
    s.Theta = 45.0f;
    s.Phi = 90.0f;
    s.ConnectedToObject_Nr = 0;
    return s;
}

TQuovanta_FogDeviceStatus MakeInitialFogDeviceStatus() {
    TQuovanta_FogDeviceStatus s;
    s.FogType = ftNone;
    s.RangeFog = false;
    s.Density = 1.0f;
    s.StartPos = 1.0f;
    s.EndPos = 10.0f;
    return s;
}

TQuovanta_ObjectDeviceStatus MakeInitialObjectDeviceStatus() {
    TQuovanta_ObjectDeviceStatus s;
    TQuovanta_FadeParametersStatus& f = s.FadeParametersStatus;
    f.DiffuseColor = RendererTypesColor(1, 1, 1, 1);
    f.EmissiveColor = RendererTypesColor(0, 0, 0, 1);
    f.SpecularColor = RendererTypesColor(0, 0, 0, 1);
    f.BumpEnvMat00 = {1, 1, 1};
    f.BumpEnvMat11 = {1, 1, 1};
    f.BumpEnvLScale = {1, 1, 1};

    // The set parameters and the shader sub-track assignments start from
    // their records' own defaults.
    s.Scale = TD3DVector{1, 1, 1};
    return s;
}

TQuovanta_ModifierDeviceStatus MakeInitialModifierDeviceStatus() {
    TQuovanta_ModifierDeviceStatus s;
    s.Pos = RendererTypesTexCoord(0, 0);
    s.Scale = RendererTypesTexCoord(1, 1);
    s.Target = mitPosZ;
    s.Source = misVertexPos;
    s.ImageAddressing = {iaWrap, iaWrap, iaWrap};
    return s;
}

TQuovanta_MaskCoordsDeviceStatus MakeInitialMaskCoordsDeviceStatus() {
    TQuovanta_MaskCoordsDeviceStatus s;
    s.Pos = RendererTypesTexCoord(0, 0);
    s.Scale = RendererTypesTexCoord(1, 1);
    return s;
}

// The program-wide values hold their contents from program load on, so
// that code running before the unit initialisation (and tests) reads the
// same values; the initialisation only checks the identifier maps.
TQuovanta_CompleteGlobalDeviceStatus InitialGlobalDeviceStatus = MakeInitialGlobalDeviceStatus();
TQuovanta_CompleteSceneDeviceStatus InitialCompleteSceneDeviceStatus = MakeInitialCompleteSceneDeviceStatus();
TQuovanta_LightDeviceStatus InitialLightDeviceStatus = MakeInitialLightDeviceStatus();
TQuovanta_FogDeviceStatus InitialFogDeviceStatus = MakeInitialFogDeviceStatus();
TQuovanta_ObjectDeviceStatus InitialObjectDeviceStatus = MakeInitialObjectDeviceStatus();
TQuovanta_ModifierDeviceStatus InitialModifierDeviceStatus = MakeInitialModifierDeviceStatus();
TQuovanta_MaskCoordsDeviceStatus InitialMaskCoordsDeviceStatus = MakeInitialMaskCoordsDeviceStatus();

TD3DVector D3DVector_Zero{0, 0, 0}, D3DVector_One{1, 1, 1};
TD3DVector D3DVector_UnitX{1, 0, 0}, D3DVector_UnitY{0, 1, 0}, D3DVector_UnitZ{0, 0, 1};
TD3DVector D3DVector_NegUnitX{-1, 0, 0}, D3DVector_NegUnitY{0, -1, 0}, D3DVector_NegUnitZ{0, 0, -1};
TD3DVector D3DVector_Z2{0, 0, 2};
std::array<TD3DVector, 6> CubeMapFaceDirections = {TD3DVector{1, 0, 0},  TD3DVector{-1, 0, 0},
                                                   TD3DVector{0, 1, 0},  TD3DVector{0, -1, 0},
                                                   TD3DVector{0, 0, 1},  TD3DVector{0, 0, -1}};

std::array<int32_t, ModifierImageTargetCount> ModifierImageTargetIDs = RendererTypesIdentityIDs();
std::array<int32_t, ModifierImageTargetCount> ModifierImageTargetFromID = RendererTypesIdentityIDs();
std::array<int32_t, ModifierImageSourceCount> ModifierImageSourceIDs = RendererTypesSourceIDTable;
std::array<int32_t, ModifierImageSourceCount> ModifierImageSourceFromID = RendererTypesSourceFromIDs();

void Initialize_Renderer_Types() {
    if (RendererTypesEntered)
        return;
    RendererTypesEntered = true;
    if (!StartupManager_Enter(RendererTypesUnitName))
        return;

    for (int i = 0; i < ModifierImageTargetCount; ++i)
        ModifierImageTargetIDs[size_t(i)] = i;
    if (!BuildModifierImageIDInverse(ModifierImageTargetIDs.data(), ModifierImageTargetCount,
                                     ModifierImageTargetFromID.data()))
        RendererTypesFatal(QStringLiteral("Set-ModifierImageTargetID error!"));
    ModifierImageSourceIDs = RendererTypesSourceIDTable;
    if (!BuildModifierImageIDInverse(ModifierImageSourceIDs.data(), ModifierImageSourceCount,
                                     ModifierImageSourceFromID.data()))
        RendererTypesFatal(QStringLiteral("Set-ModifierImageTargetID error!"));
}

void Finalize_Renderer_Types() {
    if (!RendererTypesEntered)
        return;
    RendererTypesEntered = false;
    StartupManager_Leave(RendererTypesUnitName);
}

} // namespace marlith
