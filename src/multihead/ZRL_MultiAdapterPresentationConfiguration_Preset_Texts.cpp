// The network text forms of a preset: the main form with the preset-wide
// results and the head form of one head. A form is its tag followed by
// fields, each ended by ";". Booleans travel as "-1"/"0", floats with "."
// in the shortest general form (15 significant digits).

#include "core/ZRLIniFile.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cmath>

namespace marlith {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using THead = TZRL_SingleAdapterPresentationConfiguration;

namespace {

const QString& PresetTextsMainTag() {
    static const QString Tag = QStringLiteral("<KTR_NET_PresetConfig_1.007>");
    return Tag;
}

const QString& PresetTextsHeadTag() {
    static const QString Tag = QStringLiteral("<KTR_LAN_HeadConfig_4.91>");
    return Tag;
}

class TPresetTextsWriter {
public:
    static constexpr bool Reading = false;
    QString Out;
    bool Ok = true;

    void Int(int32_t& Value, int32_t = INT32_MIN, int32_t = INT32_MAX) { Add(QString::number(Value)); }
    void Bool(bool& Value) { Add(Value ? QStringLiteral("-1") : QStringLiteral("0")); }
    void Float(float& Value) { Add(TZRLIniFile::FloatToText(double(Value))); }
    template <class E> void Enum(E& Value, int) { Add(QString::number(int(Value))); }
    // A ";" would end the field early: it is left out.
    void Text(QString& Value) { Add(QString(Value).remove(QLatin1Char(';'))); }
    void Name(QString& Value) { Text(Value); }

private:
    void Add(const QString& Field) { Out += Field + QLatin1Char(';'); }
};

// Stops at the first field that does not convert (Ok false, Error set);
// later calls change nothing.
class TPresetTextsReader {
public:
    static constexpr bool Reading = true;
    explicit TPresetTextsReader(QString Text) : Rest(std::move(Text)) {}
    QString Rest;
    bool Ok = true;
    QString Error;

    void Int(int32_t& Value, int32_t Min = INT32_MIN, int32_t Max = INT32_MAX) {
        if (!Ok)
            return;
        const QString field = Renderer_CutNextListItem(Rest);
        int v = 0;
        if (!TZRLIniFile::TextToInteger(field, v))
            return Fail(QStringLiteral("'") + field + QStringLiteral("' is not a valid integer value"));
        if (v < Min || v > Max)
            return Fail(QStringLiteral("value ") + field + QStringLiteral(" out of range"));
        Value = v;
    }
    void Bool(bool& Value) {
        int32_t v = 0;
        Int(v);
        if (Ok)
            Value = v != 0;
    }
    void Float(float& Value) {
        if (!Ok)
            return;
        const QString field = Renderer_CutNextListItem(Rest);
        double v = 0;
        if (!TZRLIniFile::TextToFloat(field, v) || !std::isfinite(float(v)))
            return Fail(QStringLiteral("'") + field +
                        QStringLiteral("' is not a valid floating point value"));
        Value = float(v);
    }
    template <class E> void Enum(E& Value, int Max) {
        int32_t v = 0;
        Int(v, 0, Max);
        if (Ok)
            Value = E(v);
    }
    void Text(QString& Value) {
        if (Ok)
            Value = Renderer_CutNextField(Rest);
    }
    // Warp and mask names arrive as bare names.
    void Name(QString& Value) {
        if (Ok)
            Value = Multihead_BareName(Renderer_CutNextField(Rest));
    }

private:
    void Fail(const QString& Why) {
        Ok = false;
        Error = Why;
    }
};

// Fields 1 to 47 of the head form.
template <class V> void PresetTextsVisitHead(THead& H, V& Visitor) {
    Visitor.Int(H.HeadID);
    Visitor.Text(H.HeadDescription);
    Visitor.Bool(H.ShowHeadDescription);
    Visitor.Enum(H.ViewportAdjustment, ZRL_ViewportAdjustmentMax);
    Visitor.Enum(H.EyeType, ZRL_Renderer_HeadEyeTypeMax);
    Visitor.Bool(H.BlackHead);
    Visitor.Float(H.Offset_ViewPlanePosition.X);
    Visitor.Float(H.Offset_ViewPlanePosition.Y);
    Visitor.Float(H.Offset_ViewZoom.X);
    Visitor.Float(H.Offset_ViewZoom.Y);
    Visitor.Float(H.Offset_CamDirection.x);
    Visitor.Float(H.Offset_CamDirection.y);
    Visitor.Float(H.Offset_CamDirection.z);
    Visitor.Float(H.Offset_CamPosition.x);
    Visitor.Float(H.Offset_CamPosition.y);
    Visitor.Float(H.Offset_CamPosition.z);
    Visitor.Float(H.Offset_CamViewingAngle);
    for (bool& b : H.ActuallyUsingSoftedgeArea)
        Visitor.Bool(b);
    for (float& f : H.SoftedgeCorrection)
        Visitor.Float(f);
    for (float& f : H.SoftedgeManualOffset)
        Visitor.Float(f);
    Visitor.Bool(H.WarpEnabled);
    Visitor.Name(H.WarpName);
    for (QString& s : H.SoftedgeMaskName)
        Visitor.Name(s);
    for (int a = vsaLeft; a <= vsaBottom; ++a)
        Visitor.Bool(H.SoftedgeMaskWarpEnabled[size_t(a)]);
    for (int a = vsaLeft; a <= vsaBottom; ++a)
        Visitor.Name(H.SoftedgeMaskWarpName[size_t(a)]);
}

} // namespace

template <class V> void TPreset::VisitNetMainForm(V& Visitor) {
    Visitor.Enum(FMode, ZRL_PresetModeMax);
    Visitor.Bool(FDrawSoftedgeMasks);
    Visitor.Bool(FAutomatic_SoftedgeMaskCalculation);
    Visitor.Bool(FFitAspectRatioCF);
    Visitor.Bool(FAspectratio_Preset_From_Project);
    Visitor.Bool(FAspectratio_Head_From_Project);
    Visitor.Float(FAspectratio_Resulting);
    Visitor.Float(FAspectratio_Preset);
    Visitor.Float(FAspectratio_Head);
    Visitor.Float(FAspectratio_CorrectionFactor);
    Visitor.Float(FViewportZoomCorrectionFactor);
    Visitor.Float(FResulting_SoftedgeOverlapping.X);
    Visitor.Float(FResulting_SoftedgeOverlapping.Y);
    Visitor.Float(FSoftedgeCorrectionOffset);
    Visitor.Float(FSoftedgeCorrectionOffsetY);
    Visitor.Int(FSoftedgeCorrectionOffsetCenterBrightness);
    Visitor.Bool(FExpandView);
    Visitor.Bool(FExpandView_From_Project);
    Visitor.Bool(FEnable_UserViewportZoomFactor);
    Visitor.Float(FUserViewportZoomFactor.X);
    Visitor.Float(FUserViewportZoomFactor.Y);
    Visitor.Bool(FEnable_UserViewportPositionOffset);
    Visitor.Float(FUserViewportPositionOffset.X);
    Visitor.Float(FUserViewportPositionOffset.Y);
    Visitor.Bool(FEnable_UserPerHeadZoomFactor);
    Visitor.Float(FUserPerHeadZoomFactor.X);
    Visitor.Float(FUserPerHeadZoomFactor.Y);
    Visitor.Bool(FEnable_UserCameraViewingAngle);
    Visitor.Float(FUserCameraViewingAngle);
    Visitor.Bool(FEnable_UserWorldScaling);
    Visitor.Float(FUserWorldScaling);
    Visitor.Float(FViewPortScalingFactorMerker);
    Visitor.Bool(FStereo3D_Enable);
    Visitor.Bool(FStereo3D_Mode_NVidia3DVisionDirectMode);
    Visitor.Float(FStereo3D_Convergence_NvAPI);
    Visitor.Float(FStereo3D_SeparationPercentage_NvAPI);
    Visitor.Float(FStereo3D_EyeSeparation_NvAPI);
    Visitor.Bool(FStereo3D_Use_NVidia3DVision_EyeSettings);
    Visitor.Float(FStereo3D_Convergence);
    Visitor.Float(FStereo3D_SeparationPercentage);
    Visitor.Float(FStereo3D_EyeSeparation);
    Visitor.Bool(FVR_Enabled);
    Visitor.Bool(FVR_UseEyeProjectionFromHMD);
    Visitor.Enum(FVR_Type, KTR_VR_TypeMax);
    // At most one line travels.
    int32_t lines = FNumLines > 1 ? 1 : FNumLines;
    Visitor.Int(lines, 0, INT32_MAX);
    if (V::Reading && Visitor.Ok)
        FNumLines = lines > 1 ? 1 : lines;
}

QString TPreset::PresetMainConfigToString() const {
    TReadAccess r(*this, "PresetMainConfigToString");
    if (!r)
        return QString();
    TPresetTextsWriter writer;
    // Writing only reads the fields.
    const_cast<TPreset*>(this)->VisitNetMainForm(writer);
    return PresetTextsMainTag() + writer.Out;
}

bool TPreset::StringToPresetMainConfig(QString& InputStr) {
    const qsizetype pos = InputStr.indexOf(PresetTextsMainTag());
    if (pos < 0)
        return false;
    TWriteAccess w(*this, "StringToPresetMainConfig");
    if (!w)
        return false;
    // Fields before a bad one stay stored.
    TPresetTextsReader reader(InputStr.mid(pos + PresetTextsMainTag().size()));
    VisitNetMainForm(reader);
    if (!reader.Ok) {
        RendererLog(QStringLiteral("StringToPresetMainConfig exception: ") + reader.Error);
        return false;
    }
    InputStr = reader.Rest;
    return true;
}

QString TPreset::AdapterConfigToString(int32_t AdapterConfigIndex) const {
    TReadAccess r(*this, "AdapterConfigToString");
    if (!r || FAdapterConfigs.empty())
        return QString();
    const int32_t index = std::clamp<int32_t>(AdapterConfigIndex, 0, int32_t(FAdapterConfigs.size()) - 1);
    THead head = FAdapterConfigs[size_t(index)];
    TPresetTextsWriter writer;
    PresetTextsVisitHead(head, writer);
    return PresetTextsHeadTag() + writer.Out + ColormanagementShaderStatusToStr(head.ColorManagement);
}

bool TPreset::StringToAdapterConfig(int32_t AdapterConfigIndex, QString& InputStr) {
    const qsizetype pos = InputStr.indexOf(PresetTextsHeadTag());
    if (pos < 0)
        return false;
    THead fresh{};
    TPresetTextsReader reader(InputStr.mid(pos + PresetTextsHeadTag().size()));
    PresetTextsVisitHead(fresh, reader);
    if (reader.Ok && !StrToColormanagementShaderStatus(reader.Rest, fresh.ColorManagement, &reader.Error))
        reader.Ok = false;
    if (!reader.Ok) {
        RendererLog(QStringLiteral("StringToAdapterConfig exception: ") + reader.Error);
        return false;
    }
    TWriteAccess w(*this, "StringToAdapterConfig");
    if (!w || AdapterConfigIndex < 0 || AdapterConfigIndex >= int32_t(FAdapterConfigs.size()))
        return false;
    THead& head = FAdapterConfigs[size_t(AdapterConfigIndex)];
    fresh.AssignedConfiguration = head.AssignedConfiguration;
    head = fresh;
    // The colour management stays in front of the next form; its reader
    // skips it while looking for its tag.
    InputStr = reader.Rest;
    return true;
}

} // namespace marlith
