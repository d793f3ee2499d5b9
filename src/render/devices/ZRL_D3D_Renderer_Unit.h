#pragma once

// The renderer unit's free procedures and program-wide defaults: the vertex
// format codes, the load values render objects start from, the default
// texture corners of a warp, the stepping of the maximum image size, the
// window-rectangle hook that keeps dialogs off the fullscreen render
// monitors, and small integer, vector and vertex-declaration helpers.
// The colour-management text form, the field cutters and the default warp
// and mask names are in ZRL_Renderer_Types_Texts.h; the name lists and
// option tables in ZRL_Renderer_Types_Tables.h.

#include "core/Monitors.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "render/objects/ZRL_D3D_ImageValues.h"

#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace marlith {

// Vertex format codes: position, normal and three coordinate sets (the
// 48-byte object vertex); transformed position with rhw, diffuse, specular
// and three coordinate sets; position, normal and six coordinate sets (warp
// meshes, and the soft-edge mask meshes, which use the warp layout).
inline constexpr uint32_t FVF_ZRL_D3D_Vertex = 0x312;
inline constexpr uint32_t FVF_ZRL_D3D_TransformedVertex = 0x3C4;
inline constexpr uint32_t FVF_ZRL_D3D_WarpVertex = 0x612;
inline constexpr uint32_t FVF_ZRL_D3D_SoftedgeMaskVertex = 0x612;

// The load values a render object starts from.
extern TZRL_D3D_ImageValues DefaultImageValues;
TZRL_D3D_ImageValues MakeDefaultImageValues();
// The empty values (nothing to show): the same record.
inline const TZRL_D3D_ImageValues& Image_Nil_Values = DefaultImageValues;

// The texture corners a warp's corner is reset to.
extern TZRL_WarpBezierTexPoint DefaultTexTopLeft;
extern TZRL_WarpBezierTexPoint DefaultTexTopRight;
extern TZRL_WarpBezierTexPoint DefaultTexBottomLeft;
extern TZRL_WarpBezierTexPoint DefaultTexBottomRight;

// -1: the default of the always-applied render sleep time and its spin field.
int32_t Renderer_NoIndex();

// Steps the maximum image width or height of the project settings by one
// texture field (the field size of SizeIndex less a border of 8 for
// block-compressed formats, 2 otherwise, at least 4), up or down; the result
// lies within 1 to 65535.
void Renderer_AdjustTransferBlockSize(int32_t SizeIndex, TAlphaCalcMethod AlphaCalcMethod,
                                      bool UseTextureCompression, bool RoundUp, int32_t Maximum, int32_t& Value);

// The window-rectangle rule with the monitors and the rendered test given:
// a rectangle on a rendered monitor is pulled onto the monitors not rendered
// to (monitor 0 first of all). Unchanged when no rendered monitor's work
// area meets it.
QRect Renderer_KeepRectOffMonitors(const QRect& Rect, const TMonitorList& Monitors,
                                   const std::function<bool(int32_t MonitorIndex)>& IsRendered);
// The program's window-rectangle hook: applies the rule while the renderer
// has a device and runs in real fullscreen; otherwise Result is Rect.
void Renderer_KeepRectOffRenderedMonitors(const QRect& Rect, QRect& Result);

// Masks the floating-point exceptions of the calling thread (divisions by
// zero give infinities); Linux starts threads masked, this makes sure of it.
void Renderer_MaskFPUExceptions();

// Doublings of 1 needed to reach at least N (0 for N up to 1).
int32_t Renderer_Log2Ceil(int64_t N);
// The size of texture-field size entry 0 to 15; 0 outside.
int32_t Renderer_PowerOfTwoSize(int32_t Index);
void Renderer_InitFloat3Int(std::array<float, 4>& Vector, float X, float Y, float Z, float W);
// True when an element with Method, Usage and UsageIndex stands in Decl
// before the end marker, looking no further than HighestIndex (and the end of
// Decl).
bool Renderer_FormatTableContains(std::span<const D3DVERTEXELEMENT9> Decl, int32_t HighestIndex, uint8_t Method,
                                  uint8_t Usage, int32_t UsageIndex);

// The unit's start-up: enters the start-up gate ("KTR_D3D_Renderer"), fills
// the defaults above and installs the window-rectangle hook (first instance
// only); the finalisation removes the hook and leaves the gate.
void Initialize_ZRL_D3D_Renderer();
void Finalize_ZRL_D3D_Renderer();

} // namespace marlith
