#pragma once

// The renderer's records and enumerations that the scene commands store and
// hand over: the set parameters of an object with its modifier and light
// links, a render target's size and format, the image-source properties,
// the shader sub-track assignments and the enumerations the load-object
// command keeps. They are declared here once, for the renderer and for the
// command classes of the scene library; this header stays light (Qt's
// string and the format codes only) so that the command headers can include
// it.
//
// Fields are in their stored order. Stored forms that carry fewer entries
// than a record has room for (the command keeps at most 8 light links, the
// record has room for 12) convert at their reader and writer.

#include "platform/gl/RenderTypes.h"

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

// "No connection" of a link to another device.
inline constexpr int32_t QuovantaNotConnected = -999999;

// ---------------------------------------------------------------------------
// Enumerations (each stored as one byte).

enum TQuovantaObjectLayoutType : uint8_t { qvltImage, qvlt3DModel, qvltText };
enum TZRL_RendertargettextureSizeType : uint8_t {
    rttstManual,
    rttstOfBackbuffer,
    rttstOfImage,
    rttstOfMask0,
    rttstOfMask1
};
enum TZRLTexCalcOp : uint8_t { tcoNone, tcoXY, tcoXZ, tcoYZ };
// One per texture stage.
using TZRLTexCalcOpArray = std::array<TZRLTexCalcOp, 3>;
enum TRotationOrder : uint8_t { roZYX, roZXY, roYXZ, roYZX, roXZY, roXYZ };
enum TDrawMethod : uint8_t { dmQuick, dmSorted };
enum TDrawFillMode : uint8_t { dfmPoint, dfmWireframe, dfmTextured };
enum TZRL_D3D_LightType : uint8_t { ltPoint, ltSpot, ltDirectional };
enum TZRL_D3D_FogType : uint8_t { ftNone, ftEXP, ftEXP2, ftLINEAR };
enum TZRL_MultiheadVisibility : uint8_t {
    mvBothEyes,
    mvLeftEye,
    mvRightEye,
    mvDirectBothEyes,
    mvDirectLeftEye,
    mvDirectRightEye
};
// A surface font draws into a 2D texture or builds a 3D mesh.
enum TZRL_SurfaceFontType : uint8_t { sft2DTexture, sft3DMesh };

// How an image source computes its alpha channel.
enum TAlphaCalcMethod : uint8_t {
    acmImage,
    acmOneIfColorNotZero,
    acmOne,
    acmEqualColorR,
    acmEqualColorG,
    acmEqualColorB,
    acmColorRGBInterpolate,
    acmColorRGBMin,
    acmColorRGBMax,
    acmSumRGB,
    acmBumpDuDv,
    acmBumpDuDvLuminance,
    acmRGBWithoutAlpha
};
inline constexpr int AlphaCalcMethodCount = 13;

// ---------------------------------------------------------------------------
// Render target and image source.

// Size and format of a render-target texture; stored as 16 raw bytes (the
// size type, three bytes of padding, then three 32-bit values).
struct TZRL_RendertargettextureData {
    TZRL_RendertargettextureSizeType SizeType = rttstManual;
    int32_t SizeX = 0;
    int32_t SizeY = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    // All four fields equal.
    static bool Compare(const TZRL_RendertargettextureData& D1, const TZRL_RendertargettextureData& D2);
    bool operator==(const TZRL_RendertargettextureData& Other) const;
};

// How an image source is prepared (value type, copied in and out).
struct TZRL_BitmapProperties {
    QString RGBFileName;
    QString AlphaFileName;
    uint32_t MaxWidth = 4096;
    uint32_t MaxHeight = 4096;
    bool StretchToExtends = false;
    bool MirrorBordersRGB = false;
    bool MirrorBordersAlpha = false;
    bool ModulateAlphaImageWithRGB = false;
    bool ImageAlphaZeroIfNeighborPixelZero = false;
    TAlphaCalcMethod ImageAlphaCalcMethod = acmImage;
    D3DFORMAT Format = D3DFMT_A8R8G8B8;
    // Every field equal, file names by case (SameBitmapProperties ignores it).
    bool operator==(const TZRL_BitmapProperties& Other) const;
};

// ---------------------------------------------------------------------------
// Set parameters of an object device.

// A connected device: its (relative) address and its number.
struct TZRL_DeviceConnection {
    int32_t Address = 0;
    int32_t Nr = 0;
    bool operator==(const TZRL_DeviceConnection& Other) const;
};

// A connected light, and whether the object casts shadows from it and
// receives shadows from it.
struct TZRL_LightConnection {
    int32_t Address = 0;
    int32_t Nr = 0;
    bool CastsShadows = false;
    bool ReceivesShadows = false;
    bool operator==(const TZRL_LightConnection& Other) const;
};

inline constexpr int32_t ZRL_ModifiersArray_MAX = 10;
inline constexpr int32_t ZRL_LightsArray_MAX = 12;

struct TZRL_ModifiersArray {
    int32_t ModifiersCount = 0;
    // Address 0 ("self") and no number until the device resolves it.
    std::array<TZRL_DeviceConnection, ZRL_ModifiersArray_MAX> Modifiers{
        {{0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}, {0, -1}}};
    bool operator==(const TZRL_ModifiersArray& Other) const;
};

struct TZRL_LightsArray {
    bool FlatLights = false;
    bool InvertNormalVectors = false;
    int32_t LightsCount = 0;
    std::array<TZRL_LightConnection, ZRL_LightsArray_MAX> Lights{};
    bool operator==(const TZRL_LightsArray& Other) const;
};

// The texture-stage states of one shader-mask level (row indices of the
// option tables), stored as 13 32-bit values in this order.
struct TZRL_ShaderMaskLevel_SetParametersStatus {
    uint32_t TexCoordOp = 0, TexFilterMIN = 0, TexFilterMAG = 0, TexFilterMIP = 0, MaxAnisotropy = 0,
             TexAddressU = 0, TexAddressV = 0, TexColorOp = 0, TexAlphaOp = 0, TexColorArg1 = 0,
             TexColorArg2 = 0, TexAlphaArg1 = 0, TexAlphaArg2 = 0;
    bool operator==(const TZRL_ShaderMaskLevel_SetParametersStatus& Other) const;
};
static_assert(sizeof(TZRL_ShaderMaskLevel_SetParametersStatus) == 52);

using TZRL_StageUInt = std::array<uint32_t, 3>;
using TZRL_StageInt = std::array<int32_t, 3>;
using TZRL_StageFloat = std::array<float, 3>;

// How an object is drawn and to which devices it is linked. The member
// defaults are the initial set parameters every object device, reset and
// new set-parameters command starts from. Links are offsets from the
// object's own address; the fields ending in _Nr hold the absolute device
// numbers the object device computes (-1 none).
struct TZRL_SetParametersStatus {
    bool SetParametersStatusChanged = true;
    TDrawMethod DrawMethod = dmQuick;
    TDrawFillMode DrawFillMode = dfmTextured;
    bool AutoAlphaTestEnabled = false;
    bool BlendModeEnabled = true;
    bool AlphaTestEnabled = false;
    bool DepthTestEnabled = true;
    bool ClearRendertargetEnabled = true;
    bool ZBufferReadOnly = false;
    bool ZBufferClearbefore = false;
    float ZBufferClearValue = 1.0f;
    // Row indices of the option tables.
    int32_t BlendSourceFunc = 1; // ONE
    int32_t BlendDestFunc = 5;   // ONE_MINUS_SRC_ALPHA
    int32_t AlphaFunc = 3;       // GREATER
    int32_t DepthFunc = 1;       // ALWAYS
    int32_t DrawOrder = 0;
    int32_t ConnectedShaderUsesScene = 0;
    int32_t ConnectedShaderUsesScene_Nr = -1;
    int32_t ConnectedToScene = 0;
    int32_t ConnectedToScene_Nr = -1;
    int32_t ConnectedToObject = QuovantaNotConnected;
    int32_t ConnectedToObject_Nr = -1;
    TRotationOrder RotationOrder = roZYX;
    // Per stage (image, mask 1, mask 2), row indices of the option tables.
    TZRL_StageUInt TexCoordOp{0, 0, 0};
    TZRL_StageUInt TexFilterMIN{1, 1, 1}; // LINEAR
    TZRL_StageUInt TexFilterMAG{1, 1, 1}; // LINEAR
    TZRL_StageUInt TexFilterMIP{2, 2, 2}; // TRILINEAR
    TZRL_StageUInt MaxAnisotropy{1, 1, 1};
    TZRL_StageUInt TexAddressU{2, 2, 2}; // CLAMP
    TZRL_StageUInt TexAddressV{2, 2, 2};
    TZRL_StageUInt TexColorOp{3, 3, 3}; // MODULATE
    TZRL_StageUInt TexAlphaOp{3, 3, 3};
    TZRL_StageUInt TexColorArg1{8, 8, 8}; // TEXTURE
    TZRL_StageUInt TexColorArg2{0, 4, 4}; // DIFFUSE, CURRENT, CURRENT
    TZRL_StageUInt TexAlphaArg1{8, 8, 8};
    TZRL_StageUInt TexAlphaArg2{0, 4, 4};
    TZRL_StageInt UsedMaskCoords{QuovantaNotConnected, 0, 0};
    TZRL_StageInt UsedMaskCoords_Nr{QuovantaNotConnected, -1, -1};
    TZRL_ModifiersArray UsedModifiers;
    TZRL_LightsArray UsedLights;
    int32_t UsedFogDevice = QuovantaNotConnected;
    int32_t UsedFogDevice_Nr = -1;
    int32_t Rendertarget_RelativeDevice = 0;
    int32_t Rendertarget_RelativeDevice_Nr = -1;
    int32_t Rendertarget_TextureLevel = 0;
    bool operator==(const TZRL_SetParametersStatus& Other) const;
};

// Which shader variable one shader sub-track value feeds (three bytes).
struct TZRL_ShaderSetParameter {
    uint8_t DestVarID = 0;
    uint8_t DestVarCalcType = 0;
    uint8_t DestDimensions = 1;
    bool operator==(const TZRL_ShaderSetParameter& Other) const;
};
static_assert(sizeof(TZRL_ShaderSetParameter) == 3);

inline constexpr int32_t ZRL_ShaderSetParameters = 21;

// One entry per shader sub-track value; entry i starts as (i, 0, 1).
struct TZRL_ShaderSetParametersStatus {
    TZRL_ShaderSetParametersStatus();
    std::array<TZRL_ShaderSetParameter, ZRL_ShaderSetParameters> ShaderTrackAssignedToShaderVar;
    bool operator==(const TZRL_ShaderSetParametersStatus& Other) const;
};
static_assert(sizeof(TZRL_ShaderSetParametersStatus) == 63);

} // namespace marlith
