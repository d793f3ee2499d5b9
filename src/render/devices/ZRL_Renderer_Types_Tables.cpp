/*
 * Defines the render vocabulary as global arrays in which the position of a row is its meaning:
 * first the name lists and presets, then the tables that turn a stored row index into a Direct3D 9
 * state value. The name lists are const; the option tables are writable, since their Supported
 * flags change at run time. Two functions at the end pick a table by kind, one to read a row's
 * Param, the other to give the row count. The include is needed for linking too: a const array has
 * internal linkage unless an extern declaration, here the header's, comes first.
 */
#include "render/devices/ZRL_Renderer_Types_Tables.h"

namespace marlith {

// ---------------------------------------------------------------------------
// Name lists of the types unit.
const std::array<QString, 3> HeadEyeTypeNames = {{
    QStringLiteral("Mono"),
    QStringLiteral("Left eye"),
    QStringLiteral("Right eye"),
}};
// One entry, so 0 is the sole valid index. A new entry needs the size raised here and in the
// extern declaration; with a larger size but no text, std::array would quietly fill the rest with
// empty strings.
const std::array<QString, 1> VRTypeNames = {{
    QStringLiteral("OpenVR"),
}};
const std::array<QString, 3> AudioChannelMixingModeNames = {{
    QStringLiteral("1:1"),
    QStringLiteral("User matrix"),
    QStringLiteral("Stereo downmix"),
}};
const std::array<QString, 5> RendertargettextureSizeTypeNames = {{
    QStringLiteral("Manual"),
    QStringLiteral("Size of Backbuffer"),
    QStringLiteral("Size of Image"),
    QStringLiteral("Size of Mask0"),
    QStringLiteral("Size of Mask1"),
}};
// From index 2 on, the index is the sample count: 4 gives MULTISAMPLE_4_SAMPLES. Indices 0 and 1
// are the two special cases, none and nonmaskable, as in Direct3D 9's own numbering, so a row
// can't be dropped or moved without shifting the counts.
const std::array<QString, 17> MultisampleTypeNames = {{
    QStringLiteral("MULTISAMPLE_NONE"),
    QStringLiteral("MULTISAMPLE_NONMASKABLE"),
    QStringLiteral("MULTISAMPLE_2_SAMPLES"),
    QStringLiteral("MULTISAMPLE_3_SAMPLES"),
    QStringLiteral("MULTISAMPLE_4_SAMPLES"),
    QStringLiteral("MULTISAMPLE_5_SAMPLES"),
    QStringLiteral("MULTISAMPLE_6_SAMPLES"),
    QStringLiteral("MULTISAMPLE_7_SAMPLES"),
    QStringLiteral("MULTISAMPLE_8_SAMPLES"),
    QStringLiteral("MULTISAMPLE_9_SAMPLES"),
    QStringLiteral("MULTISAMPLE_10_SAMPLES"),
    QStringLiteral("MULTISAMPLE_11_SAMPLES"),
    QStringLiteral("MULTISAMPLE_12_SAMPLES"),
    QStringLiteral("MULTISAMPLE_13_SAMPLES"),
    QStringLiteral("MULTISAMPLE_14_SAMPLES"),
    QStringLiteral("MULTISAMPLE_15_SAMPLES"),
    QStringLiteral("MULTISAMPLE_16_SAMPLES"),
}};
const std::array<QString, 4> TexCalcOpNames = {{
    QStringLiteral("none"),
    QStringLiteral("XY"),
    QStringLiteral("XZ"),
    QStringLiteral("YZ"),
}};
// The six possible orders of three axes, each once. The texts differ just in letter order, so a
// swapped pair would compile and display without complaint while naming the wrong rotation.
const std::array<QString, 6> RotationOrderNames = {{
    QStringLiteral("Z Y X"),
    QStringLiteral("Z X Y"),
    QStringLiteral("Y X Z"),
    QStringLiteral("Y Z X"),
    QStringLiteral("X Z Y"),
    QStringLiteral("X Y Z"),
}};
const std::array<QString, 2> DrawMethodNames = {{
    QStringLiteral("Quick-draw: Fastest, but many drawing-errors at non-flat objects"),
    QStringLiteral("Sorted-draw (Behind to front): Slow, but nearly no drawing-errors for any objects"),
}};
// Same order as Direct3D 9's fill modes, but counted from 0 where Direct3D counts from 1: "Solid
// (Standard)" is index 2 here and D3DFILL_SOLID is 3. The index is therefore not a device value.
const std::array<QString, 3> DrawFillModeNames = {{
    QStringLiteral("Points"),
    QStringLiteral("Wireframe"),
    QStringLiteral("Solid (Standard)"),
}};
// The order differs from TexAddressTable: CLAMP is index 0 here but row 2 there, and WRAP is 1
// here but row 0 there. An index of one must not be used in the other.
const std::array<QString, 3> ImageAddressingNames = {{
    QStringLiteral("CLAMP"),
    QStringLiteral("WRAP"),
    QStringLiteral("MIRROR"),
}};
// Seven position targets (0 to 6) come first, then three groups of X, Y and XY for the image, mask
// 1 and mask 2. A texture target is at 7 + 3 * group + part: mask 2 with XY is 7 + 3 * 2 + 2 = 15,
// the last entry.
const std::array<QString, 16> ModifierImageTargetNames = {{
    QStringLiteral("Position X"),
    QStringLiteral("Position Y"),
    QStringLiteral("Position Z"),
    QStringLiteral("Position XY"),
    QStringLiteral("Position XZ"),
    QStringLiteral("Position YZ"),
    QStringLiteral("Position XYZ"),
    QStringLiteral("Image texture X"),
    QStringLiteral("Image texture Y"),
    QStringLiteral("Image texture XY"),
    QStringLiteral("Mask 1 texture X"),
    QStringLiteral("Mask 1 texture Y"),
    QStringLiteral("Mask 1 texture XY"),
    QStringLiteral("Mask 2 texture X"),
    QStringLiteral("Mask 2 texture Y"),
    QStringLiteral("Mask 2 texture XY"),
}};
// Follows the order of Direct3D 9's light types but starts at 0, while D3DLIGHT_POINT is 1. Index
// 2, "Directional-light", thus stands against the device value 3.
const std::array<QString, 3> LightTypeNames = {{
    QStringLiteral("Point-light"),
    QStringLiteral("Spot-light"),
    QStringLiteral("Directional-light"),
}};
// Here the index equals the Direct3D 9 fog mode: 0 none, 1 exponential, 2 exponential squared, 3
// linear. Unlike the light and fill lists there is no offset of one, because Direct3D gives "none"
// the value 0.
const std::array<QString, 4> FogTypeNames = {{
    QStringLiteral("No-fog"),
    QStringLiteral("Exponetial-fog"),
    QStringLiteral("Exponetial2-fog"),
    QStringLiteral("Linear-fog"),
}};
// Two runs of the same three choices: adding 3 to an index gives its "Direct" form, as 1 "Left
// eye" becomes 4 "Direct: Left eye". Keep both runs in the same order.
const std::array<QString, 6> MultiheadVisibilityNames = {{
    QStringLiteral("Both eyes (All heads)"),
    QStringLiteral("Left eye"),
    QStringLiteral("Right eye"),
    QStringLiteral("Direct: Both eyes"),
    QStringLiteral("Direct: Left eye"),
    QStringLiteral("Direct: Right eye"),
}};
// Three arrays laid end to end: fShaderVar[0..29] at 0 to 29, colorShaderVar[0..4] at 30 to 34 and
// fShaderlightVar[0..19] at 35 to 54. So fShaderlightVar[3] has index 35 + 3 = 38. Lengthening one
// of the first two groups moves everything behind it and changes what an index stored earlier
// refers to.
const std::array<QString, 55> ShaderVarNames = {{
    QStringLiteral("fShaderVar[0]"),
    QStringLiteral("fShaderVar[1]"),
    QStringLiteral("fShaderVar[2]"),
    QStringLiteral("fShaderVar[3]"),
    QStringLiteral("fShaderVar[4]"),
    QStringLiteral("fShaderVar[5]"),
    QStringLiteral("fShaderVar[6]"),
    QStringLiteral("fShaderVar[7]"),
    QStringLiteral("fShaderVar[8]"),
    QStringLiteral("fShaderVar[9]"),
    QStringLiteral("fShaderVar[10]"),
    QStringLiteral("fShaderVar[11]"),
    QStringLiteral("fShaderVar[12]"),
    QStringLiteral("fShaderVar[13]"),
    QStringLiteral("fShaderVar[14]"),
    QStringLiteral("fShaderVar[15]"),
    QStringLiteral("fShaderVar[16]"),
    QStringLiteral("fShaderVar[17]"),
    QStringLiteral("fShaderVar[18]"),
    QStringLiteral("fShaderVar[19]"),
    QStringLiteral("fShaderVar[20]"),
    QStringLiteral("fShaderVar[21]"),
    QStringLiteral("fShaderVar[22]"),
    QStringLiteral("fShaderVar[23]"),
    QStringLiteral("fShaderVar[24]"),
    QStringLiteral("fShaderVar[25]"),
    QStringLiteral("fShaderVar[26]"),
    QStringLiteral("fShaderVar[27]"),
    QStringLiteral("fShaderVar[28]"),
    QStringLiteral("fShaderVar[29]"),
    QStringLiteral("colorShaderVar[0]"),
    QStringLiteral("colorShaderVar[1]"),
    QStringLiteral("colorShaderVar[2]"),
    QStringLiteral("colorShaderVar[3]"),
    QStringLiteral("colorShaderVar[4]"),
    QStringLiteral("fShaderlightVar[0]"),
    QStringLiteral("fShaderlightVar[1]"),
    QStringLiteral("fShaderlightVar[2]"),
    QStringLiteral("fShaderlightVar[3]"),
    QStringLiteral("fShaderlightVar[4]"),
    QStringLiteral("fShaderlightVar[5]"),
    QStringLiteral("fShaderlightVar[6]"),
    QStringLiteral("fShaderlightVar[7]"),
    QStringLiteral("fShaderlightVar[8]"),
    QStringLiteral("fShaderlightVar[9]"),
    QStringLiteral("fShaderlightVar[10]"),
    QStringLiteral("fShaderlightVar[11]"),
    QStringLiteral("fShaderlightVar[12]"),
    QStringLiteral("fShaderlightVar[13]"),
    QStringLiteral("fShaderlightVar[14]"),
    QStringLiteral("fShaderlightVar[15]"),
    QStringLiteral("fShaderlightVar[16]"),
    QStringLiteral("fShaderlightVar[17]"),
    QStringLiteral("fShaderlightVar[18]"),
    QStringLiteral("fShaderlightVar[19]"),
}};
const std::array<QString, 5> ViewportSoftedgeAreaNames = {{
    QStringLiteral("Center"),
    QStringLiteral("Left"),
    QStringLiteral("Right"),
    QStringLiteral("Top"),
    QStringLiteral("Bottom"),
}};
const std::array<QString, 4> ColormanagementCalculationModeNames = {{
    QStringLiteral("OFF"),
    QStringLiteral("Global only"),
    QStringLiteral("Local only"),
    QStringLiteral("Mixed (def.)"),
}};
// The index is one less than the number shown: index 2 reads "3".
const std::array<QString, 4> LoadObjectCountNames = {{
    QStringLiteral("1"),
    QStringLiteral("2"),
    QStringLiteral("3"),
    QStringLiteral("4"),
}};
const std::array<QString, 2> LoadObjectOperatorNames = {{
    QStringLiteral("+"),
    QStringLiteral("*"),
}};
// Rows rise by ratio. The fractions are written with floating-point literals, since 4 / 3 in
// integers would give 1. The number is the exact side and the text is shortened: 16.0 / 9.0 is
// 1.7777..., shown as 1.777. Take the ratio from the number and don't parse it back from the text.
const std::array<TZRL_AspectRatioPreset, 9> AspectRatioPresets = {{
    {1.0, QStringLiteral("1     (1:1 Quadratic)")},
    {1.25, QStringLiteral("1.25  (5:4)")},
    {4.0 / 3.0, QStringLiteral("1.333 (4:3)")},
    {1.5, QStringLiteral("1.5   (3:2)")},
    {1.6, QStringLiteral("1.6   (16:10)")},
    {16.0 / 9.0, QStringLiteral("1.777 (16:9)")},
    {2.0, QStringLiteral("2     (2:1)")},
    {7.0 / 3.0, QStringLiteral("2.333 (21:9)")},
    {3.0, QStringLiteral("3     (3:1)")},
}};
// RefDataIndex, AssignedXYZCoord, Q_Offset2, DataIndex2, DataIndexes2, Descr, ModType.
const std::array<TModifierImageSourceData, 24> ModifierImageSourceTable = {{
    {0, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}, QStringLiteral("Modification: Vertex-positions"), mtModification}, // misVertexPos
    {3, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}, QStringLiteral("Modification: Triangle-center"), mtModification}, // misTriangleCenterPos
    {4, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0, 0}, QStringLiteral("Modification: Quader-center"), mtModification}, // misQuaderCenterPos
    {0, {0, 1, 2}, {0, 3, 6}, 66, {66, 67, 68, 0}, QStringLiteral("Transformation: XYZ-Image"), mtTransformation}, // misXYZImageXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 67, {67, 68, 66, 0}, QStringLiteral("Transformation: XYZ-Image (YZX)"), mtTransformation}, // misXYZImageYZ
    {0, {0, 1, 2}, {0, 3, 6}, 68, {68, 66, 67, 0}, QStringLiteral("Transformation: XYZ-Image (ZXY)"), mtTransformation}, // misXYZImageZ
    {0, {0, 2, -1}, {0, 2, 4}, 21, {21, 22, 21, 0}, QStringLiteral("Transformation: XZ-Ball"), mtTransformation}, // misXZBallXZ
    {0, {0, 2, -1}, {0, 2, 4}, 22, {22, 21, 22, 0}, QStringLiteral("Transformation: XZ-Ball (ZX)"), mtTransformation}, // misXZBallZ
    {0, {0, 1, 2}, {0, 3, 6}, 33, {33, 34, 35, 0}, QStringLiteral("Transformation: XYZ-Ball"), mtTransformation}, // misXYZBallXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 34, {34, 35, 33, 0}, QStringLiteral("Transformation: XYZ-Ball (YZX)"), mtTransformation}, // misXYZBallYZ
    {0, {0, 1, 2}, {0, 3, 6}, 35, {35, 33, 34, 0}, QStringLiteral("Transformation: XYZ-Ball (ZXY)"), mtTransformation}, // misXYZBallZ
    {0, {0, 1, 2}, {0, 3, 6}, 42, {42, 43, 44, 0}, QStringLiteral("Transformation: XYZ-Halfball"), mtTransformation}, // misXYZHalfBallXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 43, {43, 44, 42, 0}, QStringLiteral("Transformation: XYZ-Halfball (YZX)"), mtTransformation}, // misXYZHalfBallYZ
    {0, {0, 1, 2}, {0, 3, 6}, 44, {44, 42, 43, 0}, QStringLiteral("Transformation: XYZ-Halfball (ZXY)"), mtTransformation}, // misXYZHalfBallZ
    {0, {0, 2, -1}, {0, 2, 4}, 27, {27, 28, 27, 0}, QStringLiteral("Transformation: XZ-Pipe"), mtTransformation}, // misXZPipeXZ
    {0, {0, 2, -1}, {0, 2, 4}, 28, {28, 27, 28, 0}, QStringLiteral("Transformation: XZ-Pipe (ZX)"), mtTransformation}, // misXZPipeZ
    {0, {0, 1, 2}, {0, 3, 6}, 51, {51, 52, 53, 0}, QStringLiteral("Transformation: XYZ-Quader"), mtTransformation}, // misXYZQuaderXYZ
    {0, {0, 1, 2}, {0, 3, 6}, 52, {52, 53, 51, 0}, QStringLiteral("Transformation: XYZ-Quader (YZX)"), mtTransformation}, // misXYZQuaderYZ
    {0, {0, 1, 2}, {0, 3, 6}, 53, {53, 51, 52, 0}, QStringLiteral("Transformation: XYZ-Quader (ZXY)"), mtTransformation}, // misXYZQuaderZ
    {0, {0, 2, -1}, {0, 2, 4}, 60, {60, 61, 60, 0}, QStringLiteral("Transformation: XZ-QuadPipe"), mtTransformation}, // misXZQuadPipeXZ
    {0, {0, 2, -1}, {0, 2, 4}, 61, {61, 60, 61, 0}, QStringLiteral("Transformation: XZ-QuadPipe (ZX)"), mtTransformation}, // misXZQuadPipeZ
    {0, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}, QStringLiteral("Manipulation: XYZ-Vertex-Explosion"), mtManipulation}, // misXYZExplodeVertexes
    {3, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}, QStringLiteral("Manipulation: XYZ-Triangle-Explosion"), mtManipulation}, // misXYZExplodeTriangles
    {4, {0, 1, 2}, {0, 2, 4}, 0, {0, 0, 0, 0}, QStringLiteral("Manipulation: XYZ-Quader-Explosion"), mtManipulation}, // misXYZExplodeQuaders
}};

// ---------------------------------------------------------------------------
// Name lists of the renderer unit.
const std::array<QString, 3> RenderAPILongNames = {{
    QStringLiteral("Direct3D9EX (default)"),
    QStringLiteral("Direct3D9"),
    QStringLiteral("Direct3D11 ( NO! )"),
}};
// Must keep the same order as RenderAPILongNames, since one enumeration value indexes both: index
// 1 is Direct3D9 there and D3D9 here.
const std::array<QString, 3> RenderAPINames = {{
    QStringLiteral("D3D9EX"),
    QStringLiteral("D3D9"),
    QStringLiteral("D3D11"),
}};
const std::array<QString, 4> PixelFormatTypeNames = {{
    QStringLiteral("ARGB"),
    QStringLiteral("RGB"),
    QStringLiteral("Bump"),
    QStringLiteral("BumpLuminance"),
}};
// The centre comes first, then the eight outer places row by row from the top left. This isn't a
// plain 3 x 3 grid index: counting grid cells from 0, cells 0 to 3 have index cell + 1, the centre
// cell 4 has index 0, and cells 5 to 8 keep their number. Left / Centered is cell 3, index 4;
// Right / Centered is cell 5, index 5.
const std::array<QString, 9> ViewportAdjustmentNames = {{
    QStringLiteral("Centered"),
    QStringLiteral("Left / Top"),
    QStringLiteral("Centered / Top"),
    QStringLiteral("Right / Top"),
    QStringLiteral("Left / Centered"),
    QStringLiteral("Right / Centered"),
    QStringLiteral("Left / Bottom"),
    QStringLiteral("Centered / Bottom"),
    QStringLiteral("Right / Bottom"),
}};
const std::array<QString, 3> PresetModeNames = {{
    QStringLiteral("Manual: Directly configurate heads"),
    QStringLiteral("Automatic: Left -> Right (Top -> Down)"),
    QStringLiteral("Automatic: Right -> Left (Bottom -> Up)"),
}};
const std::array<QString, 3> FreezeScreenModeNames = {{
    QStringLiteral("Wait while busy"),
    QStringLiteral("Immediate"),
    QStringLiteral("Manually"),
}};
const std::array<QString, 3> WarpMeshCalcTypeNames = {{
    QStringLiteral("Constant (Default)"),
    QStringLiteral("Constant soft"),
    QStringLiteral("Progressive"),
}};
// Same three types in the same order as WarpMeshCalcTypeNames, but the text marks index 1 as the
// default, where the warp list marks index 0. Code that sets up both can't share one starting
// value.
const std::array<QString, 3> SoftedgeMaskMeshCalcTypeNames = {{
    QStringLiteral("Constant (DONT use this here!)"),
    QStringLiteral("Constant soft (Default)"),
    QStringLiteral("Progressive"),
}};
// The one-letter keys begin at index 1. Index 0 holds a whole word for the invalid type, so code
// that relies on a single character must leave it out.
const std::array<QString, 5> ResourceManagerElementTypeNames = {{
    QStringLiteral("etNilInvalid"),
    QStringLiteral("T"),
    QStringLiteral("S"),
    QStringLiteral("V"),
    QStringLiteral("I"),
}};

// ---------------------------------------------------------------------------
// Option tables.
std::array<TZRL_D3DParameter, 16> TextureFieldSizeTable = {{
    {1, 1, true, QStringLiteral(" Source")},
    {2, 1, true, QStringLiteral(" 2 x 2")},
    {4, 1, true, QStringLiteral(" 4 x 4")},
    {8, 1, true, QStringLiteral(" 8 x 8")},
    {16, 1, true, QStringLiteral(" 16 x 16")},
    {32, 1, true, QStringLiteral(" 32 x 32")},
    {64, 1, true, QStringLiteral(" 64 x 64")},
    {128, 1, true, QStringLiteral(" 128 x 128")},
    {256, 1, true, QStringLiteral(" 256 x 256")},
    {512, 1, true, QStringLiteral(" 512 x 512")},
    {1024, 1, true, QStringLiteral(" 1024 x 1024")},
    {2048, 1, true, QStringLiteral(" 2048 x 2048")},
    {4096, 1, true, QStringLiteral(" 4096 x 4096")},
    {8192, 1, true, QStringLiteral(" 8192 x 8192")},
    {16384, 1, true, QStringLiteral(" 16384 x 16384")},
    {32768, 1, true, QStringLiteral(" 32768 x 32768")},
}};
// Rows are not in order of Param, so a stored index has to go through the table: row 1, ALWAYS, is
// device value 8 and row 3, GREATER, is 5. CapsVal is 1 << (Param - 1), so GREATER needs bit 1 <<
// 4 = 16.
std::array<TZRL_D3DParameter, 8> AlphaFuncTable = {{
    {1, 1, true, QStringLiteral("  NEVER")},
    {8, 128, true, QStringLiteral("  ALWAYS")},
    {2, 2, true, QStringLiteral("  LESS")},
    {5, 16, true, QStringLiteral("  GREATER")},
    {4, 8, true, QStringLiteral("  LEQUAL")},
    {7, 64, true, QStringLiteral("  GEQUAL")},
    {3, 4, true, QStringLiteral("  EQUAL")},
    {6, 32, true, QStringLiteral("  NOTEQUAL")},
}};
// The same rows as AlphaFuncTable, held apart because Direct3D 9 reports alpha and depth
// comparisons in separate capability words. Each table needs Supported flags of its own.
std::array<TZRL_D3DParameter, 8> DepthFuncTable = {{
    {1, 1, true, QStringLiteral("  NEVER")},
    {8, 128, true, QStringLiteral("  ALWAYS")},
    {2, 2, true, QStringLiteral("  LESS")},
    {5, 16, true, QStringLiteral("  GREATER")},
    {4, 8, true, QStringLiteral("  LEQUAL")},
    {7, 64, true, QStringLiteral("  GEQUAL")},
    {3, 4, true, QStringLiteral("  EQUAL")},
    {6, 32, true, QStringLiteral("  NOTEQUAL")},
}};
// Row order and Param part ways at row 2: DST_COLOR is device value 9, with bit 1 << 8 = 256. The
// source colour factors, values 3 and 4, have no row here; they appear in BlendFuncDestTable.
std::array<TZRL_D3DParameter, 9> BlendFuncSourceTable = {{
    {1, 1, true, QStringLiteral("  ZERO")},
    {2, 2, true, QStringLiteral("  ONE")},
    {9, 256, true, QStringLiteral("  DST_COLOR")},
    {10, 512, true, QStringLiteral("  ONE_MINUS_DST_COLOR")},
    {5, 16, true, QStringLiteral("  SRC_ALPHA")},
    {6, 32, true, QStringLiteral("  ONE_MINUS_SRC_ALPHA")},
    {7, 64, true, QStringLiteral("  DST_ALPHA")},
    {8, 128, true, QStringLiteral("  ONE_MINUS_DST_ALPHA")},
    {11, 1024, true, QStringLiteral("  SRC_ALPHA_SATURATE")},
}};
// Param is row + 1 throughout, unlike in the source table. The same index can mean different
// factors in the two: row 2 is SRC_COLOR (3) here and DST_COLOR (9) there, while rows 4 to 7
// agree. An index must be read with the kind it was stored for.
std::array<TZRL_D3DParameter, 8> BlendFuncDestTable = {{
    {1, 1, true, QStringLiteral("  ZERO")},
    {2, 2, true, QStringLiteral("  ONE")},
    {3, 4, true, QStringLiteral("  SRC_COLOR")},
    {4, 8, true, QStringLiteral("  ONE_MINUS_SRC_COLOR")},
    {5, 16, true, QStringLiteral("  SRC_ALPHA")},
    {6, 32, true, QStringLiteral("  ONE_MINUS_SRC_ALPHA")},
    {7, 64, true, QStringLiteral("  DST_ALPHA")},
    {8, 128, true, QStringLiteral("  ONE_MINUS_DST_ALPHA")},
}};
// Param jumps from 3 to 6 between rows 2 and 3, so index + 1 works for the first three rows alone.
// CapsVal doesn't identify a row, as several rows share a bit; look rows up by index or Param.
std::array<TZRL_D3DParameter, 6> TexFilterMINTable = {{
    {1, 256, true, QStringLiteral("  POINT")},
    {2, 512, true, QStringLiteral("  LINEAR")},
    {3, 1024, true, QStringLiteral("  ANISOTROPIC")},
    {6, 1024, true, QStringLiteral("  PYRAMIDALQUAD")},
    {7, 1024, true, QStringLiteral("  GAUSSIANQUAD")},
    {8, 1024, true, QStringLiteral("  CONVOLUTIONMONO")},
}};
// Param values match the minifying table, but the bits differ. Direct3D 9 packs the filter
// capabilities into one word, with minifying from bit 8, mipmapping from bit 16 and magnifying
// from bit 24: POINT is 256 there and 1 << 24 = 16777216 here.
std::array<TZRL_D3DParameter, 6> TexFilterMAGTable = {{
    {1, 16777216, true, QStringLiteral("  POINT")},
    {2, 33554432, true, QStringLiteral("  LINEAR")},
    {3, 67108864, true, QStringLiteral("  ANISOTROPIC")},
    {6, 33554432, true, QStringLiteral("  PYRAMIDALQUAD")},
    {7, 33554432, true, QStringLiteral("  GAUSSIANQUAD")},
    {8, 33554432, true, QStringLiteral("  CONVOLUTIONMONO")},
}};
// The one filter table that starts with Param 0, which turns mipmapping off, so its rows sit one
// off from the other two: index 1 gives 1 here and 2 in the MIN and MAG tables. BILINEAR and
// TRILINEAR name the usual visible result; the device values are those of point (1) and linear (2)
// filtering between mip levels.
std::array<TZRL_D3DParameter, 6> TexFilterMIPTable = {{
    {0, 16777216, true, QStringLiteral("  NONE")},
    {1, 65536, true, QStringLiteral("  BILINEAR")},
    {2, 131072, true, QStringLiteral("  TRILINEAR")},
    {6, 131072, true, QStringLiteral("  PYRAMIDALQUAD")},
    {7, 131072, true, QStringLiteral("  GAUSSIANQUAD")},
    {8, 131072, true, QStringLiteral("  CONVOLUTIONMONO")},
}};
// Param is row + 1. CapsVal must be read from the row and not computed: 1 << (Param - 1) fits up
// to BORDER, where 4 gives 8, but not for MIRRORonce.
std::array<TZRL_D3DParameter, 5> TexAddressTable = {{
    {1, 1, true, QStringLiteral("  WRAP")},
    {2, 2, true, QStringLiteral("  MIRROR")},
    {3, 4, true, QStringLiteral("  CLAMP")},
    {4, 8, true, QStringLiteral("  BORDER")},
    {5, 2, true, QStringLiteral("  MIRRORonce")},
}};
// Param is row + 1 and CapsVal is 1 << row: DOTPRODUCT3 in row 23 has Param 24 and 1 << 23 =
// 8388608. The list ends there; Direct3D 9's operations 25 and 26, which take a third argument,
// have no row.
std::array<TZRL_D3DParameter, 24> TexOpTable = {{
    {1, 1, true, QStringLiteral("  DISABLE")},
    {2, 2, true, QStringLiteral("  SELECTARG1")},
    {3, 4, true, QStringLiteral("  SELECTARG2")},
    {4, 8, true, QStringLiteral("  MODULATE")},
    {5, 16, true, QStringLiteral("  MODULATE2X")},
    {6, 32, true, QStringLiteral("  MODULATE4X")},
    {7, 64, true, QStringLiteral("  ADD")},
    {8, 128, true, QStringLiteral("  ADDSIGNED")},
    {9, 256, true, QStringLiteral("  ADDSIGNED2X")},
    {10, 512, true, QStringLiteral("  SUBTRACT")},
    {11, 1024, true, QStringLiteral("  ADDSMOOTH")},
    {12, 2048, true, QStringLiteral("  BLENDDIFFUSEALPHA")},
    {13, 4096, true, QStringLiteral("  BLENDTEXTUREALPHA")},
    {14, 8192, true, QStringLiteral("  BLENDFACTORALPHA")},
    {15, 16384, true, QStringLiteral("  BLENDTEXTUREALPHAPM")},
    {16, 32768, true, QStringLiteral("  BLENDCURRENTALPHA")},
    {17, 65536, true, QStringLiteral("  PREMODULATE")},
    {18, 131072, true, QStringLiteral("  MODULATEALPHA_ADDCOLOR")},
    {19, 262144, true, QStringLiteral("  MODULATECOLOR_ADDALPHA")},
    {20, 524288, true, QStringLiteral("  MODULATEINVALPHA_ADDCOLOR")},
    {21, 1048576, true, QStringLiteral("  MODULATEINVCOLOR_ADDALPHA")},
    {22, 2097152, true, QStringLiteral("  BUMPENVMAP")},
    {23, 4194304, true, QStringLiteral("  BUMPENVMAPLUMINANCE")},
    {24, 8388608, true, QStringLiteral("  DOTPRODUCT3")},
}};
// Four sources with four variants each. Param is the source number (0 to 3), plus 16 for the
// complement and 32 for alpha replication, which makes it row / 4 + 16 * (row % 4). Row 11 gives 2
// + 48 = 50, TEXTURE with both. CapsVal is 1 throughout, so it says nothing about a single
// argument.
std::array<TZRL_D3DParameter, 16> TexArgTable = {{
    {0, 1, true, QStringLiteral("  DIFFUSE")},
    {16, 1, true, QStringLiteral("  DIFFUSE COMPLEMENT")},
    {32, 1, true, QStringLiteral("  DIFFUSE ALPHAREPLICATE")},
    {48, 1, true, QStringLiteral("  DIFFUSE COMP. ALPHAREP")},
    {1, 1, true, QStringLiteral("  CURRENT")},
    {17, 1, true, QStringLiteral("  CURRENT COMPLEMENT")},
    {33, 1, true, QStringLiteral("  CURRENT ALPHAREPLICATE")},
    {49, 1, true, QStringLiteral("  CURRENT COMP. ALPHAREP")},
    {2, 1, true, QStringLiteral("  TEXTURE")},
    {18, 1, true, QStringLiteral("  TEXTURE COMPLEMENT")},
    {34, 1, true, QStringLiteral("  TEXTURE ALPHAREPLICATE")},
    {50, 1, true, QStringLiteral("  TEXTURE COMP. ALPHAREP")},
    {3, 1, true, QStringLiteral("  TFACTOR")},
    {19, 1, true, QStringLiteral("  TFACTOR COMPLEMENT")},
    {35, 1, true, QStringLiteral("  TFACTOR ALPHAREPLICATE")},
    {51, 1, true, QStringLiteral("  TFACTOR COMP. ALPHAREP")},
}};
// Rows 1 to 5 share Param 2 (two transformed coordinates) and differ in Param2, so both values are
// needed to set a row up. From row 2 on, Param2 is (row - 1) << 16: SPHEREMAP in row 5 has 4 *
// 65536 = 262144. Direct3D 9 keeps the low 16 bits of that state for the coordinate set number, so
// the two can be combined.
std::array<TZRL_D3DParameter2, 6> TexCoordOpTable = {{
    {0, 0, 1, true, QStringLiteral("  Software (standard)")},
    {2, 0, 1, true, QStringLiteral("  Direct3D (faster, but no modifiers)")},
    {2, 65536, 1, true, QStringLiteral("  CAMERASPACENORMAL (no modifiers)")},
    {2, 131072, 1, true, QStringLiteral("  CAMERASPACEPOSITION (no modifiers)")},
    {2, 196608, 1, true, QStringLiteral("  CAMERASPACEREFLECTIONVECTOR (no modifiers)")},
    {2, 262144, 1, true, QStringLiteral("  SPHEREMAP (no modifiers)")},
}};

namespace {

// N is deduced from the table passed in, so the range check follows the table's size without a
// count to maintain.
template <size_t N>
bool RendererTablesParamAt(const std::array<TZRL_D3DParameter, N>& Table, int64_t Index, int32_t& Value) {
    // The test runs on the signed 64-bit index before any cast. A negative index turned into
    // size_t first would become a huge position. With 8 rows, 7 passes and 8 is refused.
    if (Index < 0 || Index >= int64_t(N))
        return false;
    // Written only after the check has passed, so a caller may preset Value with a fallback and
    // ignore the result.
    Value = Table[size_t(Index)].Param;
    return true;
}

} // namespace

// Picks the table by Kind and lets RendererTablesParamAt check and read the row. Index 2 yields 9
// for BlendSource and 3 for BlendDest; index 8 is valid for BlendSource but false for AlphaFunc,
// which has 8 rows. Supported is not looked at: true means that the row exists, not that the
// device offers the option.
bool ZRL_D3DParameterValue(TZRL_D3DParameterKind Kind, int64_t Index, int32_t& Value) {
    using K = TZRL_D3DParameterKind;
    // Without a default label, compilers that check switches over enumerations can point out a
    // kind added later but not handled here.
    switch (Kind) {
    // Index 0 returns 1, which marks the source size and is no edge length. Real sizes start at
    // index 1 with 2, so a caller can test for 1 before using the value: index 10 gives 1024.
    case K::TextureFieldSize:
        return RendererTablesParamAt(TextureFieldSizeTable, Index, Value);
    case K::BlendSource:
        return RendererTablesParamAt(BlendFuncSourceTable, Index, Value);
    case K::BlendDest:
        return RendererTablesParamAt(BlendFuncDestTable, Index, Value);
    case K::AlphaFunc:
        return RendererTablesParamAt(AlphaFuncTable, Index, Value);
    case K::DepthFunc:
        return RendererTablesParamAt(DepthFuncTable, Index, Value);
    case K::TexFilterMIN:
        return RendererTablesParamAt(TexFilterMINTable, Index, Value);
    case K::TexFilterMAG:
        return RendererTablesParamAt(TexFilterMAGTable, Index, Value);
    case K::TexFilterMIP:
        return RendererTablesParamAt(TexFilterMIPTable, Index, Value);
    case K::TexAddress:
        return RendererTablesParamAt(TexAddressTable, Index, Value);
    case K::TexOp:
        return RendererTablesParamAt(TexOpTable, Index, Value);
    case K::TexArg:
        return RendererTablesParamAt(TexArgTable, Index, Value);
    case K::TexCoordOp:
        // This table has rows of type TZRL_D3DParameter2, which the helper's parameter type
        // doesn't accept, so the same range check is written out here. Keep the two alike.
        if (Index < 0 || Index >= int64_t(TexCoordOpTable.size()))
            return false;
        // Param alone: indices 1 to 5 all give 2. To tell them apart, a caller has to read Param2
        // from TexCoordOpTable itself.
        Value = TexCoordOpTable[size_t(Index)].Param;
        return true;
    }
    // Reached when Kind holds a number outside the enumeration, for example after a cast from a
    // stored byte. It is answered like a bad index, with Value unchanged.
    return false;
}

// Valid indices for ZRL_D3DParameterValue run from 0 to this count minus 1. Rows whose Supported
// flag is cleared are counted too, so indices keep their meaning whatever the device offers.
int32_t ZRL_D3DParameterCount(TZRL_D3DParameterKind Kind) {
    using K = TZRL_D3DParameterKind;
    // Each kind has to name the same table as in ZRL_D3DParameterValue. If BlendDest took the
    // source table's size, 9 would be reported and index 8 would then be refused on reading.
    switch (Kind) {
    case K::TextureFieldSize:
        return int32_t(TextureFieldSizeTable.size());
    case K::BlendSource:
        return int32_t(BlendFuncSourceTable.size());
    case K::BlendDest:
        return int32_t(BlendFuncDestTable.size());
    case K::AlphaFunc:
        return int32_t(AlphaFuncTable.size());
    case K::DepthFunc:
        return int32_t(DepthFuncTable.size());
    case K::TexFilterMIN:
        return int32_t(TexFilterMINTable.size());
    case K::TexFilterMAG:
        return int32_t(TexFilterMAGTable.size());
    case K::TexFilterMIP:
        return int32_t(TexFilterMIPTable.size());
    case K::TexAddress:
        return int32_t(TexAddressTable.size());
    case K::TexOp:
        return int32_t(TexOpTable.size());
    case K::TexArg:
        return int32_t(TexArgTable.size());
    // Needs no special treatment here, since size() doesn't depend on the row type.
    case K::TexCoordOp:
        return int32_t(TexCoordOpTable.size());
    }
    // An unknown kind has no rows, so a loop up to the count simply does nothing.
    return 0;
}

} // namespace marlith
