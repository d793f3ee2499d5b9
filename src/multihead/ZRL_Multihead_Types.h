#pragma once

// Value types and small helpers shared by the multi-head presets, warps and
// soft-edge masks: head sides, eyes, render interfaces, the colour management
// record of a head, the default warp and mask names and the field cutters of
// the network text forms.

#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

// The five soft-edge areas of a head; the index of every per-side array.
enum TZRL_ViewportSoftedgeArea : uint8_t {
    vsaCenter = 0,
    vsaLeft = 1,
    vsaRight = 2,
    vsaTop = 3,
    vsaBottom = 4
};
inline constexpr int ZRL_ViewportSoftedgeAreaCount = 5;
// "Center", "Left", "Right", "Top", "Bottom".
QString ZRL_ViewportSoftedgeAreaName(TZRL_ViewportSoftedgeArea Area);

enum TZRL_Renderer_HeadEyeType : uint8_t { etMonoEye = 0, etStereo3DLeftEye = 1, etStereo3DRightEye = 2 };
inline constexpr int ZRL_Renderer_HeadEyeTypeMax = etStereo3DRightEye;

enum TKTR_VR_Type : uint8_t { vrtOpenVR = 0 };
inline constexpr int KTR_VR_TypeMax = vrtOpenVR;

enum TZRL_RenderAPI : uint8_t { rAPI_Direct3D9_Ex = 0, rAPI_Direct3D9_Legacy = 1, rAPI_Direct3D11 = 2 };

enum TZRL_ColormanagementShaderStatus_CalculationMode : uint8_t {
    cmssOFF = 0,
    cmssGlobalOnly = 1,
    cmssLocalOnly = 2,
    cmssMixed = 3
};
inline constexpr int ZRL_ColormanagementCalculationModeMax = cmssMixed;

// The colour management of one head: the calculation mode and 23 factors.
// A value-initialised record is all zero (a fresh head of the network form);
// DefaultColormanagementShaderStatus gives the neutral settings.
struct TZRL_ColormanagementShaderStatus {
    TZRL_ColormanagementShaderStatus_CalculationMode CalculationMode = cmssOFF;
    float Brightness_Master = 0;
    float Brightness_R = 0;
    float Brightness_G = 0;
    float Brightness_B = 0;
    float Contrast_Master = 0;
    float Contrast_R = 0;
    float Contrast_G = 0;
    float Contrast_B = 0;
    float ContrastKnee_Master = 0;
    float ContrastKnee_R = 0;
    float ContrastKnee_G = 0;
    float ContrastKnee_B = 0;
    float Invertion_Master = 0;
    float Invertion_R = 0;
    float Invertion_G = 0;
    float Invertion_B = 0;
    float GammaCorrectionFactor_Master = 0;
    float GammaCorrectionFactor_R = 0;
    float GammaCorrectionFactor_G = 0;
    float GammaCorrectionFactor_B = 0;
    float SoftedgeColorCorrection_GB_EffectFactor = 0;
    float SoftedgeColorCorrection_GR_EffectFactor = 0;
    float SoftedgeColorCorrection_RB_EffectFactor = 0;

    // Exact comparison of the mode and every factor (NaN never equals).
    friend bool operator==(const TZRL_ColormanagementShaderStatus&,
                           const TZRL_ColormanagementShaderStatus&) = default;
};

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

// A log line of the multi-head code, tagged as the renderer's ("KTR-Renderer").
void MultiheadRendererLog(const QString& Text);

} // namespace marlith
