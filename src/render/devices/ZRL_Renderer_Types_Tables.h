#pragma once

// The render vocabulary: display names of the render enumerations, the
// aspect-ratio presets, how modifier images take their source coordinates,
// and the option tables of the device states an object may choose, each row
// with the capability bit the device must report for it.
//
// The texts are shown in settings dialogs, command editors and info texts,
// and objects store row indices of the option tables in their status
// records and commands, so texts, order and values are kept exactly (leading
// blanks included).

#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

// One row of an option table: the device value, the capability bit the
// device must report for it, whether the device in use offers it (true in
// the tables; the renderer clears it for options the device lacks) and the
// shown text.
struct TZRL_D3DParameter {
    int32_t Param = 0;
    int32_t CapsVal = 0;
    bool Supported = true;
    QString Descr;
};

struct TZRL_D3DParameter2 {
    int32_t Param = 0;
    int32_t Param2 = 0;
    int32_t CapsVal = 0;
    bool Supported = true;
    QString Descr;
};

// ---------------------------------------------------------------------------
// Name lists of the types unit, indexed by the enumeration value.

extern const std::array<QString, 3> HeadEyeTypeNames;       // TZRL_Renderer_HeadEyeType
extern const std::array<QString, 1> VRTypeNames;            // TKTR_VR_Type
extern const std::array<QString, 3> AudioChannelMixingModeNames;
extern const std::array<QString, 5> RendertargettextureSizeTypeNames;
extern const std::array<QString, 17> MultisampleTypeNames;  // multisampling types 0 to 16
extern const std::array<QString, 4> TexCalcOpNames;         // TZRLTexCalcOp
extern const std::array<QString, 6> RotationOrderNames;
extern const std::array<QString, 2> DrawMethodNames;
extern const std::array<QString, 3> DrawFillModeNames;
extern const std::array<QString, 3> ImageAddressingNames;   // TZRL_ImageAddressing
extern const std::array<QString, 16> ModifierImageTargetNames;
extern const std::array<QString, 3> LightTypeNames;         // TZRL_D3D_LightType
extern const std::array<QString, 4> FogTypeNames;           // TZRL_D3D_FogType
extern const std::array<QString, 6> MultiheadVisibilityNames;
extern const std::array<QString, 55> ShaderVarNames;        // TZRL_ShaderVarID
extern const std::array<QString, 5> ViewportSoftedgeAreaNames;
extern const std::array<QString, 4> ColormanagementCalculationModeNames;
// The two short lists of the load-object editor.
extern const std::array<QString, 4> LoadObjectCountNames;     // "1" to "4"
extern const std::array<QString, 2> LoadObjectOperatorNames;  // "+", "*"

extern const std::array<TZRL_AspectRatioPreset, 9> AspectRatioPresets;

// One row per TModifierImageSource, in enumeration order.
extern const std::array<TModifierImageSourceData, 24> ModifierImageSourceTable;

// ---------------------------------------------------------------------------
// Name lists of the renderer unit.

extern const std::array<QString, 3> RenderAPILongNames;  // TZRL_RenderAPI, combo boxes
extern const std::array<QString, 3> RenderAPINames;      // TZRL_RenderAPI, info texts
extern const std::array<QString, 4> PixelFormatTypeNames; // TZRLPixelFormatType
extern const std::array<QString, 9> ViewportAdjustmentNames;
extern const std::array<QString, 3> PresetModeNames;
extern const std::array<QString, 3> FreezeScreenModeNames; // TZRL_RendererFreezeScreenMode
extern const std::array<QString, 3> WarpMeshCalcTypeNames;
extern const std::array<QString, 3> SoftedgeMaskMeshCalcTypeNames;
// Key letters of the resource manager's element types.
extern const std::array<QString, 5> ResourceManagerElementTypeNames;

// ---------------------------------------------------------------------------
// Option tables of the renderer unit. Objects and devices store the row
// index; drawing sets the device state to Param of the row.

// Index 0 the source size (1, " Source"), index k the size 2^k.
extern std::array<TZRL_D3DParameter, 16> TextureFieldSizeTable;
extern std::array<TZRL_D3DParameter, 8> AlphaFuncTable;
extern std::array<TZRL_D3DParameter, 8> DepthFuncTable;
extern std::array<TZRL_D3DParameter, 9> BlendFuncSourceTable;
extern std::array<TZRL_D3DParameter, 8> BlendFuncDestTable;
extern std::array<TZRL_D3DParameter, 6> TexFilterMINTable;
extern std::array<TZRL_D3DParameter, 6> TexFilterMAGTable;
extern std::array<TZRL_D3DParameter, 6> TexFilterMIPTable;
extern std::array<TZRL_D3DParameter, 5> TexAddressTable;
extern std::array<TZRL_D3DParameter, 24> TexOpTable;
extern std::array<TZRL_D3DParameter, 16> TexArgTable;
// Param: texture transform flags; Param2: the texture-coordinate index flag.
extern std::array<TZRL_D3DParameter2, 6> TexCoordOpTable;

// The same tables under the names the drawing code uses.
inline auto& AlphaCompareParams = AlphaFuncTable;
inline auto& DepthCompareParams = DepthFuncTable;
inline auto& SourceBlendParams = BlendFuncSourceTable;
inline auto& DestBlendParams = BlendFuncDestTable;
inline auto& MinFilterParams = TexFilterMINTable;
inline auto& MagFilterParams = TexFilterMAGTable;
inline auto& MipFilterParams = TexFilterMIPTable;
inline auto& TextureAddressParams = TexAddressTable;
inline auto& TextureOpParams = TexOpTable;
inline auto& TextureArgParams = TexArgTable;
inline auto& TexCoordOpParams = TexCoordOpTable;

// Which stored index a device value is read for.
enum class TZRL_D3DParameterKind : uint8_t {
    TextureFieldSize,
    BlendSource,
    BlendDest,
    AlphaFunc,
    DepthFunc,
    TexFilterMIN,
    TexFilterMAG,
    TexFilterMIP,
    TexAddress,
    TexOp,
    TexArg,
    TexCoordOp,
};

// The device value (Param) of the row a status record or command stores;
// false (Value untouched) for an index outside the table, so that a damaged
// file never reads past a table.
bool ZRL_D3DParameterValue(TZRL_D3DParameterKind Kind, int64_t Index, int32_t& Value);
// Number of rows of the table of Kind.
int32_t ZRL_D3DParameterCount(TZRL_D3DParameterKind Kind);

// A name list entry, or an empty text outside the list.
template <size_t N> QString ZRL_NameOf(const std::array<QString, N>& Names, int64_t Index) {
    return Index >= 0 && Index < int64_t(N) ? Names[size_t(Index)] : QString();
}

} // namespace marlith
