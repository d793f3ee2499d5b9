#pragma once

// The text forms the renderer shares with the multi-head presets and the
// show network: the colour-management record as text, the field cutters of
// those texts, and the default names of warps and soft-edge masks.

#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

inline constexpr int ZRL_ViewportSoftedgeAreaCount = 5;
// "Center", "Left", "Right", "Top", "Bottom".
QString ZRL_ViewportSoftedgeAreaName(TZRL_ViewportSoftedgeArea Area);

inline constexpr int ZRL_Renderer_HeadEyeTypeMax = etStereo3DRightEye;
inline constexpr int KTR_VR_TypeMax = vrtOpenVR;
inline constexpr int ZRL_ColormanagementCalculationModeMax = cmssMixed;

// Exact comparison of the mode and every factor (NaN never equals).
bool ColormanagementShaderStatusEquals(const TZRL_ColormanagementShaderStatus& A,
                                       const TZRL_ColormanagementShaderStatus& B);

// The 23 factors in record order, with their field names (the key endings
// of the stored form).
struct TZRL_ColormanagementFloatField {
    const char* Name;
    float TZRL_ColormanagementShaderStatus::*Field;
};
inline constexpr int ZRL_ColormanagementFloatCount = 23;
const std::array<TZRL_ColormanagementFloatField, ZRL_ColormanagementFloatCount>&
ZRL_ColormanagementFloatFields();

// Mixed mode, brightness and contrast 1, master contrast knee 0.5, gamma 1,
// everything else 0.
TZRL_ColormanagementShaderStatus DefaultColormanagementShaderStatus();
// Whether the colour-management pass with these values gives every pixel
// back as it was: no inversion, brightness, contrast and gamma of 1 on every
// channel (master times channel), no colour-cast correction. The contrast
// knee changes nothing at contrast 1. The default record is such a one.
bool ColormanagementLeavesColours(const TZRL_ColormanagementShaderStatus& Value);

// The mode as a decimal integer and the 23 factors in record order, each
// followed by ";".
QString ColormanagementShaderStatusToStr(const TZRL_ColormanagementShaderStatus& Value);
// Reads the 24 values with Renderer_CutNextListItem; false (Value unchanged,
// ErrorText set) when a value is missing, no number or out of range.
bool StrToColormanagementShaderStatus(const QString& Text, TZRL_ColormanagementShaderStatus& Value,
                                      QString* ErrorText = nullptr);

// Drops every leading character that is none of "0123456789+-.,;", then
// cuts the text up to the next ";" (removing it and the ";"). A ";" at once
// gives an empty field; with no ";" left the field is empty and Remaining
// keeps its text.
QString Renderer_CutNextListItem(QString& Remaining);
// The same without dropping leading characters (for texts).
QString Renderer_CutNextField(QString& Remaining);

// "Warp H" + head ID.
QString Renderer_DefaultWarpName(int32_t HeadID);
// "Mask H" + head ID + "_" + area name ("Mask H2_Left"); Name is ignored.
QString Renderer_DefaultSoftedgeMaskName(const QString& Name, int32_t HeadID, TZRL_ViewportSoftedgeArea Area);

} // namespace marlith
