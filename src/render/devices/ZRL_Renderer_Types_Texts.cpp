/*
 * Writes the colour-management record as one line of text and reads it back, compares two such
 * records, and forms the names of soft-edge areas, warps and masks. One table of member pointers
 * drives comparing, writing and reading, so its order is also the order of the values in the text.
 * Reading cuts one value after another off the front of a working copy and hands the finished
 * record over once the last value was accepted. Apart from the constant table nothing is kept
 * between calls.
 */
#include "render/devices/ZRL_Renderer_Types_Texts.h"

#include "core/ZRLIniFile.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <cmath>

namespace marlith {

// A value outside the five areas matches no case and gives an empty name; a mask name built with
// it then ends in the underscore.
QString ZRL_ViewportSoftedgeAreaName(TZRL_ViewportSoftedgeArea Area) {
    switch (Area) {
    case vsaCenter:
        return QStringLiteral("Center");
    case vsaLeft:
        return QStringLiteral("Left");
    case vsaRight:
        return QStringLiteral("Right");
    case vsaTop:
        return QStringLiteral("Top");
    case vsaBottom:
        return QStringLiteral("Bottom");
    }
    return QString();
}

// The position of an entry is its position in the stored text, so moving or inserting one changes
// how existing texts are read. An entry short of the count would leave a null name and a null
// member pointer in the array, which the loops over the table would then follow. The array is
// built at the first call and lives until the program ends, so the reference may be kept.
const std::array<TZRL_ColormanagementFloatField, ZRL_ColormanagementFloatCount>&
ZRL_ColormanagementFloatFields() {
    using S = TZRL_ColormanagementShaderStatus;
    static const std::array<TZRL_ColormanagementFloatField, ZRL_ColormanagementFloatCount> Fields = {{
        {"Brightness_Master", &S::Brightness_Master},
        {"Brightness_R", &S::Brightness_R},
        {"Brightness_G", &S::Brightness_G},
        {"Brightness_B", &S::Brightness_B},
        {"Contrast_Master", &S::Contrast_Master},
        {"Contrast_R", &S::Contrast_R},
        {"Contrast_G", &S::Contrast_G},
        {"Contrast_B", &S::Contrast_B},
        {"ContrastKnee_Master", &S::ContrastKnee_Master},
        {"ContrastKnee_R", &S::ContrastKnee_R},
        {"ContrastKnee_G", &S::ContrastKnee_G},
        {"ContrastKnee_B", &S::ContrastKnee_B},
        {"Invertion_Master", &S::Invertion_Master},
        {"Invertion_R", &S::Invertion_R},
        {"Invertion_G", &S::Invertion_G},
        {"Invertion_B", &S::Invertion_B},
        {"GammaCorrectionFactor_Master", &S::GammaCorrectionFactor_Master},
        {"GammaCorrectionFactor_R", &S::GammaCorrectionFactor_R},
        {"GammaCorrectionFactor_G", &S::GammaCorrectionFactor_G},
        {"GammaCorrectionFactor_B", &S::GammaCorrectionFactor_B},
        {"SoftedgeColorCorrection_GB_EffectFactor", &S::SoftedgeColorCorrection_GB_EffectFactor},
        {"SoftedgeColorCorrection_GR_EffectFactor", &S::SoftedgeColorCorrection_GR_EffectFactor},
        {"SoftedgeColorCorrection_RB_EffectFactor", &S::SoftedgeColorCorrection_RB_EffectFactor},
    }};
    return Fields;
}

bool ColormanagementShaderStatusEquals(const TZRL_ColormanagementShaderStatus& A,
                                       const TZRL_ColormanagementShaderStatus& B) {
    if (A.CalculationMode != B.CalculationMode)
        return false;
    // Walking the table means that a factor added there is compared without a change here.
    for (const auto& f : ZRL_ColormanagementFloatFields())
        if (!(A.*f.Field == B.*f.Field))
            return false;
    return true;
}

TZRL_ColormanagementShaderStatus DefaultColormanagementShaderStatus() {
    // Fields not assigned below keep what the record's own declaration gives them.
    TZRL_ColormanagementShaderStatus s;
    s.CalculationMode = cmssMixed;
    s.Brightness_Master = s.Brightness_R = s.Brightness_G = s.Brightness_B = 1;
    s.Contrast_Master = s.Contrast_R = s.Contrast_G = s.Contrast_B = 1;
    s.ContrastKnee_Master = 0.5f;
    s.GammaCorrectionFactor_Master = s.GammaCorrectionFactor_R = s.GammaCorrectionFactor_G =
        s.GammaCorrectionFactor_B = 1;
    return s;
}

// The mode and the contrast knee are not looked at. A NaN in a tested factor fails its comparison,
// so the answer is then false.
bool ColormanagementLeavesColours(const TZRL_ColormanagementShaderStatus& V) {
    // The product has to be exactly 1: master 2 with channel 0.5 passes, master 1 with channel 0.5
    // does not.
    const auto one = [](float Master, float Channel) { return Master * Channel == 1.0f; };
    // Inversion adds up instead: master 0.5 with channel -0.5 gives 0 and passes.
    const auto none = [](float Master, float Channel) { return Master + Channel == 0.0f; };
    return one(V.Brightness_Master, V.Brightness_R) && one(V.Brightness_Master, V.Brightness_G) &&
           one(V.Brightness_Master, V.Brightness_B) && one(V.Contrast_Master, V.Contrast_R) &&
           one(V.Contrast_Master, V.Contrast_G) && one(V.Contrast_Master, V.Contrast_B) &&
           one(V.GammaCorrectionFactor_Master, V.GammaCorrectionFactor_R) &&
           one(V.GammaCorrectionFactor_Master, V.GammaCorrectionFactor_G) &&
           one(V.GammaCorrectionFactor_Master, V.GammaCorrectionFactor_B) && none(V.Invertion_Master, V.Invertion_R) &&
           none(V.Invertion_Master, V.Invertion_G) && none(V.Invertion_Master, V.Invertion_B) &&
           V.SoftedgeColorCorrection_GB_EffectFactor == 0.0f && V.SoftedgeColorCorrection_GR_EffectFactor == 0.0f &&
           V.SoftedgeColorCorrection_RB_EffectFactor == 0.0f;
}

QString ColormanagementShaderStatusToStr(const TZRL_ColormanagementShaderStatus& Value) {
    QString out = QString::number(int(Value.CalculationMode)) + QLatin1Char(';');
    // The ";" after the last factor is needed too, since Renderer_CutNextField finds no field in a
    // text without one.
    for (const auto& f : ZRL_ColormanagementFloatFields())
        out += TZRLIniFile::FloatToText(double(Value.*f.Field)) + QLatin1Char(';');
    return out;
}

// Text behind the 24th value is not examined.
bool StrToColormanagementShaderStatus(const QString& Text, TZRL_ColormanagementShaderStatus& Value,
                                      QString* ErrorText) {
    auto fail = [ErrorText](const QString& Why) {
        if (ErrorText)
            *ErrorText = Why;
        return false;
    };
    // The cutters shorten the string they are given, so they work on a copy of Text.
    QString rest = Text;
    TZRL_ColormanagementShaderStatus s;
    const QString modeText = Renderer_CutNextListItem(rest);
    int mode = 0;
    if (!TZRLIniFile::TextToInteger(modeText, mode))
        return fail(QStringLiteral("'") + modeText + QStringLiteral("' is not a valid integer value"));
    // Checked before the cast, so that no number outside the enumeration enters the record.
    if (mode < 0 || mode > ZRL_ColormanagementCalculationModeMax)
        return fail(QStringLiteral("calculation mode ") + modeText + QStringLiteral(" out of range"));
    s.CalculationMode = TZRL_ColormanagementShaderStatus_CalculationMode(mode);
    for (const auto& f : ZRL_ColormanagementFloatFields()) {
        const QString field = Renderer_CutNextListItem(rest);
        double v = 0;
        // Finiteness is tested after narrowing to float: 1e300 is a valid double but becomes
        // infinite as a float and is refused.
        if (!TZRLIniFile::TextToFloat(field, v) || !std::isfinite(float(v)))
            return fail(QStringLiteral("'") + field +
                        QStringLiteral("' is not a valid floating point value"));
        s.*f.Field = float(v);
    }
    // The record is filled aside and copied only here, which is what leaves Value untouched on
    // each failing path.
    Value = s;
    return true;
}

namespace {

// The ";" belongs to the set so that an empty field stays empty; if it were dropped, ";5;" would
// yield 5 for the missing value. Only leading characters are tested, so the "e" inside "1e-5"
// survives.
bool RendererTypesIsListItemChar(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(';');
}

} // namespace

QString Renderer_CutNextListItem(QString& Remaining) {
    qsizetype start = 0;
    // With "ab12;3;" the loop stops at index 2, the call returns "12" and Remaining becomes "3;".
    // A text without a single list character is used up completely.
    while (start < Remaining.size() && !RendererTypesIsListItemChar(Remaining.at(start)))
        ++start;
    if (start > 0)
        Remaining.remove(0, start);
    return Renderer_CutNextField(Remaining);
}

QString Renderer_CutNextField(QString& Remaining) {
    const qsizetype semi = Remaining.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return QString();
    // The field is copied before the text is shortened, because the removal takes these characters
    // away.
    const QString field = Remaining.left(semi);
    Remaining.remove(0, semi + 1);
    return field;
}

QString Renderer_DefaultWarpName(int32_t HeadID) {
    return QStringLiteral("Warp H") + QString::number(HeadID);
}

QString Renderer_DefaultSoftedgeMaskName(const QString& /*Name*/, int32_t HeadID,
                                         TZRL_ViewportSoftedgeArea Area) {
    return QStringLiteral("Mask H") + QString::number(HeadID) + QLatin1Char('_') +
           ZRL_ViewportSoftedgeAreaName(Area);
}

} // namespace marlith
