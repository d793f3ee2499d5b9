// The preset file: one INI file per preset (section "MAPCP_GlobalSettings"
// and one section "AdapterSettings" + head index per head). Each head's
// colour management lives in the global settings file under the head's
// section name, shared by all presets.

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <exception>

namespace marlith {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using THead = TZRL_SingleAdapterPresentationConfiguration;

namespace {

// Atomic because the hook may be set on one thread while another is loading a preset.
std::atomic<TPresetFileReadHook> PresetFileReadHook{nullptr};

// The name is built on the first call and then shared. It also serves as the mark of a preset
// file: ReadFile refuses a file without this section.
const QString& PresetFileGlobalSection() {
    static const QString Section = QStringLiteral("MAPCP_GlobalSettings");
    return Section;
}

// Index 0 gives "AdapterSettings0". The same name is used in the preset file and, for colour
// management, in the global settings file.
QString PresetFileHeadSection(int32_t Index) {
    return QStringLiteral("AdapterSettings") + QString::number(Index);
}

// Only writes the log entry; keeping the old value is up to the caller, which must return without
// assigning.
void PresetFileRefused(const QString& Section, const QString& Key, const QString& Why) {
    RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.Load error: ") + Section +
                QStringLiteral("->") + Key + QStringLiteral(" ") + Why + QStringLiteral(", value kept"));
}

// Reads every key of a section with the present value as default. Values
// that are no number or out of range are refused: the present value stays.
class TPresetFileReader {
public:
    // The INI object is held by reference and has to outlive the reader.
    TPresetFileReader(const TZRLIniFile& Ini, QString Section) : FIni(Ini), FSection(std::move(Section)) {}

    // A missing key returns the value passed in as default, so the field keeps what it had before
    // loading.
    void Text(const char* Key, QString& Value) {
        Value = FIni.ReadString(FSection, QLatin1String(Key), Value);
    }
    // A warp or mask name: a bare name, never a path.
    void Name(const char* Key, QString& Value) {
        Value = Multihead_BareName(FIni.ReadString(FSection, QLatin1String(Key), Value));
    }
    void Bool(const char* Key, bool& Value) { Value = FIni.ReadBool(FSection, QLatin1String(Key), Value); }
    // Min and Max are both allowed values. Missing keys and texts that are no integer leave the
    // value without a log entry; only a number outside the range is logged.
    void Int(const char* Key, int32_t& Value, int32_t Min = INT32_MIN, int32_t Max = INT32_MAX) {
        const QString key = QLatin1String(Key);
        if (!FIni.ValueExists(FSection, key))
            return;
        // Read as text rather than as an integer, so that "no number" can be told from a real
        // value and the log can show what the file contains.
        const QString text = FIni.ReadString(FSection, key, QString());
        int v = 0;
        if (!TZRLIniFile::TextToInteger(text, v))
            return; // the default, as for a missing key
        // With Min 0, as for NumLines, a stored -3 is logged and the former line count stays.
        if (v < Min || v > Max) {
            PresetFileRefused(FSection, key, QStringLiteral("= ") + text + QStringLiteral(" out of range"));
            return;
        }
        Value = v;
    }
    // Goes through an integer copy that starts with the present value. If Int refuses the stored
    // number, v is unchanged and the cast gives back the old enum value, so nothing above Max or
    // below 0 from the file reaches the enum.
    template <class E> void Enum(const char* Key, E& Value, int Max) {
        int32_t v = int32_t(Value);
        Int(Key, v, 0, Max);
        Value = E(v);
    }
    void Float(const char* Key, float& Value) {
        const QString key = QLatin1String(Key);
        const double v = FIni.ReadFloat(FSection, key, double(Value));
        // Tested after narrowing to float, because a number may fit a double and still be too
        // large: 1e39 is finite as a double but infinite as a float, and is refused.
        if (!std::isfinite(float(v))) {
            PresetFileRefused(FSection, key, QStringLiteral("is no finite single value"));
            return;
        }
        Value = float(v);
    }
    // Soft-edge edge keys: their own defaults, an empty text counts as missing.
    void EdgeName(const char* Key, QString& Value, const QString& Default) {
        // Unlike Name, the fallback is the given default and not the present value. Loading a file
        // without these keys therefore resets the edge names instead of keeping those of the
        // preset loaded before.
        const QString v = FIni.ReadString(FSection, QLatin1String(Key), Default);
        Value = v.isEmpty() ? Default : Multihead_BareName(v);
    }
    void EdgeBool(const char* Key, bool& Value) {
        // A missing key switches the edge's warp off, whatever it was before.
        Value = FIni.ReadBool(FSection, QLatin1String(Key), false);
    }

private:
    const TZRLIniFile& FIni;
    QString FSection;
};

// Offers the same methods as TPresetFileReader, so one visiting function serves loading and saving
// and the two cannot drift apart in keys or order. Parameters that matter only for reading, such
// as ranges and defaults, are accepted and ignored. The references are not const only because the
// reader has to assign through them; nothing is changed here.
class TPresetFileWriter {
public:
    TPresetFileWriter(TZRLIniFile& Ini, QString Section) : FIni(Ini), FSection(std::move(Section)) {}

    void Text(const char* Key, QString& Value) { FIni.WriteString(FSection, QLatin1String(Key), Value); }
    void Name(const char* Key, QString& Value) { Text(Key, Value); }
    void Bool(const char* Key, bool& Value) { FIni.WriteBool(FSection, QLatin1String(Key), Value); }
    void Int(const char* Key, int32_t& Value, int32_t = INT32_MIN, int32_t = INT32_MAX) {
        FIni.WriteInteger(FSection, QLatin1String(Key), Value);
    }
    template <class E> void Enum(const char* Key, E& Value, int) {
        // Stored as a number, so the numeric values of the enums are part of the file format and
        // must not be renumbered.
        FIni.WriteInteger(FSection, QLatin1String(Key), int(Value));
    }
    void Float(const char* Key, float& Value) {
        FIni.WriteFloat(FSection, QLatin1String(Key), double(Value));
    }
    // The name is written as it is, even if empty; the reader turns an empty text into the default
    // again.
    void EdgeName(const char* Key, QString& Value, const QString&) { Text(Key, Value); }
    void EdgeBool(const char* Key, bool& Value) { Bool(Key, Value); }

private:
    TZRLIniFile& FIni;
    QString FSection;
};

// The keys of a head section in file order.
template <class V> void PresetFileVisitHead(THead& H, int32_t Index, V& Visitor) {
    // The key texts are the file format: a renamed key is treated as missing in existing files.
    // HeadID is not among them, since LoadFromFile sets it from the section's position, and colour
    // management is read and written separately.
    Visitor.Text("HeadDescription", H.HeadDescription);
    Visitor.Enum("ViewportAdjustment", H.ViewportAdjustment, ZRL_ViewportAdjustmentMax);
    Visitor.Enum("EyeType", H.EyeType, ZRL_Renderer_HeadEyeTypeMax);
    Visitor.Bool("BlackHead", H.BlackHead);
    Visitor.Float("Offset_ViewPlanePositionX", H.Offset_ViewPlanePosition.X);
    Visitor.Float("Offset_ViewPlanePositionY", H.Offset_ViewPlanePosition.Y);
    Visitor.Float("Offset_ViewZoomX", H.Offset_ViewZoom.X);
    Visitor.Float("Offset_ViewZoomY", H.Offset_ViewZoom.Y);
    Visitor.Float("Offset_CamDirectionX", H.Offset_CamDirection.x);
    Visitor.Float("Offset_CamDirectionY", H.Offset_CamDirection.y);
    Visitor.Float("Offset_CamDirectionZ", H.Offset_CamDirection.z);
    Visitor.Float("Offset_CamPositionX", H.Offset_CamPosition.x);
    Visitor.Float("Offset_CamPositionY", H.Offset_CamPosition.y);
    Visitor.Float("Offset_CamPositionZ", H.Offset_CamPosition.z);
    Visitor.Float("Offset_CamViewingAngle", H.Offset_CamViewingAngle);
    Visitor.Bool("Resulting_SoftedgeArea_Left", H.Resulting_SoftedgeArea[vsaLeft]);
    Visitor.Bool("Resulting_SoftedgeArea_Right", H.Resulting_SoftedgeArea[vsaRight]);
    Visitor.Bool("Resulting_SoftedgeArea_Top", H.Resulting_SoftedgeArea[vsaTop]);
    Visitor.Bool("Resulting_SoftedgeArea_Bottom", H.Resulting_SoftedgeArea[vsaBottom]);
    Visitor.Bool("Resulting_SoftedgeArea_Center", H.Resulting_SoftedgeArea[vsaCenter]);
    Visitor.Float("SoftedgeCorrection_Left", H.SoftedgeCorrection[vsaLeft]);
    Visitor.Float("SoftedgeCorrection_Right", H.SoftedgeCorrection[vsaRight]);
    Visitor.Float("SoftedgeCorrection_Top", H.SoftedgeCorrection[vsaTop]);
    Visitor.Float("SoftedgeCorrection_Bottom", H.SoftedgeCorrection[vsaBottom]);
    Visitor.Float("SoftedgeCorrection_Center", H.SoftedgeCorrection[vsaCenter]);
    Visitor.Float("SoftedgeManualOffset_Left", H.SoftedgeManualOffset[vsaLeft]);
    Visitor.Float("SoftedgeManualOffset_Right", H.SoftedgeManualOffset[vsaRight]);
    Visitor.Float("SoftedgeManualOffset_Top", H.SoftedgeManualOffset[vsaTop]);
    Visitor.Float("SoftedgeManualOffset_Bottom", H.SoftedgeManualOffset[vsaBottom]);
    Visitor.Float("SoftedgeManualOffset_Center", H.SoftedgeManualOffset[vsaCenter]);
    Visitor.Bool("WARP_Enabled", H.WarpEnabled);
    Visitor.Name("WARP_Name", H.WarpName);
    // The three key tables are in the order left, right, top, bottom, which must match the order
    // of the edge values starting at vsaLeft, because entry e is paired with vsaLeft + e.
    static const char* const MaskKeys[4] = {"SoftedgeMask_Name_Left", "SoftedgeMask_Name_Right",
                                            "SoftedgeMask_Name_Top", "SoftedgeMask_Name_Bottom"};
    static const char* const WarpEnabledKeys[4] = {
        "SoftedgeMaskWarp_Enabled_Left", "SoftedgeMaskWarp_Enabled_Right", "SoftedgeMaskWarp_Enabled_Top",
        "SoftedgeMaskWarp_Enabled_Bottom"};
    static const char* const WarpNameKeys[4] = {"SoftedgeMaskWarp_Name_Left", "SoftedgeMaskWarp_Name_Right",
                                                "SoftedgeMaskWarp_Name_Top", "SoftedgeMaskWarp_Name_Bottom"};
    for (int e = 0; e < 4; ++e) {
        const auto area = TZRL_ViewportSoftedgeArea(vsaLeft + e);
        // Masks all share the default name "Default", while the warp name below is made from head
        // index and edge. That is why the visitor needs Index besides the head itself.
        Visitor.EdgeName(MaskKeys[e], H.SoftedgeMaskName[area], QStringLiteral("Default"));
        Visitor.EdgeBool(WarpEnabledKeys[e], H.SoftedgeMaskWarpEnabled[area]);
        Visitor.EdgeName(WarpNameKeys[e], H.SoftedgeMaskWarpName[area],
                         Renderer_DefaultSoftedgeMaskName(QString(), Index, area));
    }
}

// "CalculationMode" becomes "ColormanagementShaderStatus_CalculationMode". Reading and writing
// both use it, so the prefix is the same on both sides.
QString PresetFileColourKey(const char* Field) {
    return QStringLiteral("ColormanagementShaderStatus_") + QLatin1String(Field);
}

void PresetFileReadColour(TZRL_ColormanagementShaderStatus& C, const QString& Section) {
    // The present mode is the default, so a missing setting passes the range check below and
    // changes nothing. The check comes before the cast, so an unknown number never becomes an enum
    // value.
    const int mode =
        GlobalSettings_ReadInteger(Section, PresetFileColourKey("CalculationMode"), int(C.CalculationMode));
    if (mode >= 0 && mode <= ZRL_ColormanagementCalculationModeMax)
        C.CalculationMode = TZRL_ColormanagementShaderStatus_CalculationMode(mode);
    else
        PresetFileRefused(Section, PresetFileColourKey("CalculationMode"),
                          QStringLiteral("= ") + QString::number(mode) + QStringLiteral(" out of range"));
    // The table pairs each key name with a member pointer, and PresetFileWriteColour walks the
    // same table. A float added to the table is thus loaded and saved without further changes
    // here.
    for (const auto& f : ZRL_ColormanagementFloatFields()) {
        const double v = GlobalSettings_ReadFloat(Section, PresetFileColourKey(f.Name), double(C.*f.Field));
        // Tested as float for the same reason as in the preset reader, but a refused value is
        // skipped without a log entry.
        if (std::isfinite(float(v)))
            C.*f.Field = float(v);
    }
}

// Writes to the global settings and not to the preset's INI file. As the section depends only on
// the head index, saving head 0 of one preset also sets the colours that head 0 of any other
// preset will load.
void PresetFileWriteColour(const TZRL_ColormanagementShaderStatus& C, const QString& Section) {
    GlobalSettings_WriteInteger(Section, PresetFileColourKey("CalculationMode"), int(C.CalculationMode));
    for (const auto& f : ZRL_ColormanagementFloatFields())
        GlobalSettings_WriteFloat(Section, PresetFileColourKey(f.Name), double(C.*f.Field));
}

// The description is one value: lines joined with CR LF, each CR LF stored
// as the characters 12 and 11.
QString PresetFileDescriptionText(const QStringList& Lines) {
    QString text = Lines.join(QStringLiteral("\r\n"));
    // An entry may itself contain line breaks of any kind, so all of them are first reduced to LF
    // and then widened to CR LF. The pair has to be replaced before the single CR, or each CR LF
    // would become two breaks. "a\nb\rc" ends as "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return EscapeCRLF(text);
}

QStringList PresetFileDescriptionLines(const QString& Stored) {
    const QString text = UnescapeCRLF(Stored);
    // Splitting an empty text would give a list with one empty entry, whereas an empty description
    // is an empty list.
    if (text.isEmpty())
        return {};
    // CR LF stands first in the pattern, so that the pair counts as one break and leaves no empty
    // line between.
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(LineBreak);
    // A break at the end closes the last line and starts no new one: "a\r\nb\r\n" gives "a" and
    // "b". Only one empty entry is removed, so further blank lines at the end survive.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// A null hook switches the call in ReadFile off.
void SetPresetFileReadHook(TPresetFileReadHook Hook) {
    PresetFileReadHook.store(Hook);
}

// Names every preset-wide key once for loading and saving. The caller must hold the write lock,
// also for saving, because the fields are passed as changeable references and the LAN client flag
// is stored back. Name, description and head count are handled by LoadFromFile and SaveTo
// themselves.
template <class V> void TPreset::VisitFileGlobals(V& Visitor) {
    Visitor.Int("NumLines", FNumLines, 0, INT32_MAX);
    Visitor.Enum("Mode", FMode, ZRL_PresetModeMax);
    Visitor.Bool("Aspectratio_Preset_From_Project", FAspectratio_Preset_From_Project);
    Visitor.Bool("Aspectratio_Head_From_Project", FAspectratio_Head_From_Project);
    Visitor.Bool("Automatic_SoftedgeMaskCalculation", FAutomatic_SoftedgeMaskCalculation);
    Visitor.Bool("DrawSoftedgeMasks", FDrawSoftedgeMasks);
    Visitor.Bool("FitAspectRatioCF", FFitAspectRatioCF);
    Visitor.Bool("Fit_ZoomToVPlanePositions", FFit_ZoomToVPlanePositions);
    Visitor.Bool("Fit_Automatic_ViewPlanePosition", FAutomatic_ViewPlanePosition);
    Visitor.Bool("Automatic_Zoom", FAutomatic_Zoom);
    Visitor.Bool("Automatic_CamDirection", FAutomatic_CamDirection);
    Visitor.Bool("Automatic_CamPosition", FAutomatic_CamPosition);
    Visitor.Float("Aspectratio_CorrectionFactor", FAspectratio_CorrectionFactor);
    // The key says Screen but belongs to FAspectratio_Preset. Some other keys differ from their
    // fields too, such as SoftedgeOverlappingX; they have to stay as they are for existing files
    // to load.
    Visitor.Float("Aspectratio_Screen", FAspectratio_Preset);
    Visitor.Float("Aspectratio_Head", FAspectratio_Head);
    Visitor.Float("AutoOffset_ViewPlanePositionX", FAutoOffset_ViewPlanePosition.X);
    Visitor.Float("AutoOffset_ViewPlanePositionY", FAutoOffset_ViewPlanePosition.Y);
    Visitor.Float("AutoOffset_ZoomX", FAutoOffset_Zoom.X);
    Visitor.Float("AutoOffset_ZoomY", FAutoOffset_Zoom.Y);
    Visitor.Float("AutoOffset_CamDirectionX", FAutoOffset_CamDirection.x);
    Visitor.Float("AutoOffset_CamDirectionY", FAutoOffset_CamDirection.y);
    Visitor.Float("AutoOffset_CamDirectionZ", FAutoOffset_CamDirection.z);
    Visitor.Float("AutoOffset_CamPositionX", FAutoOffset_CamPosition.x);
    Visitor.Float("AutoOffset_CamPositionY", FAutoOffset_CamPosition.y);
    Visitor.Float("AutoOffset_CamPositionZ", FAutoOffset_CamPosition.z);
    Visitor.Float("SoftedgeOverlappingX", FResulting_SoftedgeOverlapping.X);
    Visitor.Float("SoftedgeOverlappingY", FResulting_SoftedgeOverlapping.Y);
    Visitor.Float("SoftedgeCorrectionOffset", FSoftedgeCorrectionOffset);
    Visitor.Float("SoftedgeCorrectionOffsetY", FSoftedgeCorrectionOffsetY);
    Visitor.Int("SoftedgeCorrectionOffsetCenterBrightness", FSoftedgeCorrectionOffsetCenterBrightness);
    Visitor.Bool("ExpandView", FExpandView);
    Visitor.Bool("ExpandView_From_Project", FExpandView_From_Project);
    Visitor.Bool("Enable_UserPerHeadZoomFactor", FEnable_UserPerHeadZoomFactor);
    Visitor.Float("UserPerHeadZoomFactorX", FUserPerHeadZoomFactor.X);
    Visitor.Float("UserPerHeadZoomFactorY", FUserPerHeadZoomFactor.Y);
    Visitor.Bool("Enable_UserViewportZoomFactor", FEnable_UserViewportZoomFactor);
    Visitor.Float("UserViewportZoomFactorX", FUserViewportZoomFactor.X);
    Visitor.Float("UserViewportZoomFactorY", FUserViewportZoomFactor.Y);
    Visitor.Bool("Enable_UserViewportPositionOffset", FEnable_UserViewportPositionOffset);
    Visitor.Float("UserViewportPositionOffsetX", FUserViewportPositionOffset.X);
    Visitor.Float("UserViewportPositionOffsetY", FUserViewportPositionOffset.Y);
    Visitor.Bool("Enable_UserCameraViewingAngle", FEnable_UserCameraViewingAngle);
    Visitor.Float("UserCameraViewingAngle", FUserCameraViewingAngle);
    Visitor.Bool("Enable_UserWorldScaling", FEnable_UserWorldScaling);
    Visitor.Float("UserWorldScaling", FUserWorldScaling);
    Visitor.Bool("Stereo3D_Enable", FStereo3D_Enable);
    Visitor.Bool("Stereo3D_Mode_NVidia3DVisionDirectMode", FStereo3D_Mode_NVidia3DVisionDirectMode);
    Visitor.Float("Stereo3D_Convergence_NvAPI", FStereo3D_Convergence_NvAPI);
    Visitor.Float("Stereo3D_SeparationPercentage_NvAPI", FStereo3D_SeparationPercentage_NvAPI);
    // The stored key lacks the final "I"; files of earlier versions use it so.
    Visitor.Float("Stereo3D_EyeSeparation_NvAP", FStereo3D_EyeSeparation_NvAPI);
    Visitor.Bool("Stereo3D_Use_NVidia3DVision_EyeSettings", FStereo3D_Use_NVidia3DVision_EyeSettings);
    Visitor.Float("Stereo3D_Convergence", FStereo3D_Convergence);
    Visitor.Float("Stereo3D_SeparationPercentage", FStereo3D_SeparationPercentage);
    Visitor.Float("Stereo3D_EyeSeparation", FStereo3D_EyeSeparation);
    Visitor.Bool("VR_Enabled", FVR_Enabled);
    Visitor.Bool("VR_UseEyeProjectionFromHMD", FVR_UseEyeProjectionFromHMD);
    Visitor.Enum("VR_Type", FVR_Type, KTR_VR_TypeMax);
    // The flag is atomic and cannot be passed as a bool reference, so it makes the trip through a
    // local. Loading stores the value from the file, while saving stores back the one just read.
    // Server mode and no-update mode are not part of the file.
    bool client = FKTRLANClientMode.load();
    Visitor.Bool("KTRLANClientMode", client);
    FKTRLANClientMode.store(client);
}

// Reads the file first and takes the write lock only in LoadFromFile, so the preset is not blocked
// during file access. An empty FileName means the preset's own file. Every failure returns false
// before a value has changed.
bool TPreset::Load(const QString& FileName, bool LoadOnlyNoUpdate) {
    const QString target = FileName.isEmpty() ? GetFilename() : FileName;
    if (ReadOnly())
        return false;
    const std::unique_ptr<TZRLIniFile> ini = ReadFile(target);
    return ini && LoadFromFile(*ini, LoadOnlyNoUpdate);
}

// Returns the opened file to the caller, who then owns it, or null if it is missing, cannot be
// read or is no preset file. No field of the preset is touched.
std::unique_ptr<TZRLIniFile> TPreset::ReadFile(const QString& FileName) {
    // A missing file leaves the preset as it is and creates nothing.
    if (!FileExistsFollowLink(FileName)) {
        RendererLog(
            QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.Load error: file not found: ") +
            FileName);
        return nullptr;
    }
    // The pointer is loaded once into a local, so the hook that is tested is also the one called,
    // even if another thread replaces it in between. It runs after the file was found and before
    // it is opened.
    if (const TPresetFileReadHook hook = PresetFileReadHook.load())
        hook(FileName);
    std::unique_ptr<TZRLIniFile> ini;
    // Opening may throw; the exception ends here as a log entry and a null result, so callers need
    // to check only the pointer.
    try {
        ini = std::make_unique<TZRLIniFile>(FileName);
    } catch (const std::exception& e) {
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.Load exception: ") +
                    QString::fromLocal8Bit(e.what()));
        return nullptr;
    }

    // A file without the preset section is no preset file (a foreign file,
    // or one emptied by a write that never finished): it changes nothing,
    // rather than turning the preset into a nameless one-head preset.
    if (!ini->SectionExists(PresetFileGlobalSection())) {
        RendererLog(
            QStringLiteral(
                "TZRL_MultiAdapterPresentationConfiguration_Preset.Load error: no multihead preset: ") +
            FileName);
        return nullptr;
    }
    return ini;
}

bool TPreset::LoadFromFile(const TZRLIniFile& ini, bool LoadOnlyNoUpdate) {
    if (ReadOnly())
        return false;
    TWriteAccess w(*this, "Load");
    // Read-only is checked again under the lock, since it may have been set after the first test,
    // which merely saves waiting for the lock.
    if (!w || FReadOnly)
        return false;
    // No layout while half the values are read.
    SetWithinUpdate(true);
    // The name is about to come from the file, so a later Save to that file should not ask about
    // overwriting.
    FNameChangedSinceLastSaving = false;
    const QString& global = PresetFileGlobalSection();
    FName = Multihead_BareName(ini.ReadString(global, QStringLiteral("Name"), FName));
    // The default is the present description in its stored form, because the result is always
    // unescaped and split again. A missing key thus gives the old lines back.
    FDescription = PresetFileDescriptionLines(
        ini.ReadString(global, QStringLiteral("Description"), PresetFileDescriptionText(FDescription)));
    // The heads must exist before their sections are read. A missing count is passed on as 0, and
    // SetAdaptersCount_Locked settles the real number, which is why the loop goes by the size of
    // the vector.
    SetAdaptersCount_Locked(ini.ReadInteger(global, QStringLiteral("AdaptersCount"), 0));
    for (int32_t i = 0; i < int32_t(FAdapterConfigs.size()); ++i) {
        THead& head = FAdapterConfigs[size_t(i)];
        head.HeadID = i;
        TPresetFileReader reader(ini, PresetFileHeadSection(i));
        PresetFileVisitHead(head, i, reader);
        // The names may have changed with the file, so the objects found for the old ones are
        // forgotten and searched for again when next needed.
        head.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
        head.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
        PresetFileReadColour(head.ColorManagement, PresetFileHeadSection(i));
    }
    TPresetFileReader reader(ini, global);
    VisitFileGlobals(reader);
    SetWithinUpdate(false);

    // With LoadOnlyNoUpdate the values are in place, but the layout is not recalculated and
    // neither manager nor renderer hears of the change; that is left to the caller.
    if (!LoadOnlyNoUpdate) {
        // Has to follow SetWithinUpdate(false), as the layout is held back until then.
        Update_Preset();
        if (FAssigned_Manager) {
            FAssigned_Manager->IncChangeTag();
            TZRL_MultiheadRenderer* renderer = FAssigned_Manager->Assigned_Renderer();
            const TPreset* current = FAssigned_Manager->CurrentPreset();
            // The test goes by name and not by pointer, so loading a second preset object with the
            // current preset's name also renews the viewport. If the current preset is this one,
            // FName is used directly instead of calling GetName.
            if (renderer && current && TextEquals(FName, current == this ? FName : current->GetName()))
                renderer->SetNeedsAdjustGlobalViewPort(true);
        }
    }
    return true;
}

bool TPreset::Save(const QString& FileName, bool ForceSaving) {
    return SaveTo(FileName, ForceSaving, nullptr);
}

// Saves in two locked steps with the overwrite question and the opening of the file between them.
// ErrorText may be null and is filled only when the file cannot be opened or written; a refused
// save or a declined question returns false without a text.
bool TPreset::SaveTo(const QString& FileName, bool ForceSaving, QString* ErrorText) {
    QString target;
    bool askOverwrite = false;
    {
        TWriteAccess w(*this, "Save");
        if (!w || FReadOnly || FNoUpdateMode.load())
            return false;
        // True if the file name, without its folder and regardless of case, is the manager's
        // current prefix plus the preset ending. Such a file keeps the preset's name unchanged and
        // is overwritten without a question.
        const bool currentFile =
            FAssigned_Manager && ExtractFileNameAny(FileName).compare(FAssigned_Manager->Current_Prefix() +
                                                                          MultiHeadPresetFileType().Ending,
                                                                      Qt::CaseInsensitive) == 0;
        // Outside the current file a leading "KTR " is cut from the name itself, so "KTR Wall" is
        // "Wall" in the preset as well as in the file. This change is why a write lock is taken
        // here.
        if (!currentFile && FName.startsWith(QLatin1String("KTR ")))
            FName.remove(0, 4);
        else if (FKTRLANServerMode.load() && FAssigned_Manager &&
                 FAssigned_Manager->Current_Prefix().startsWith(QLatin1String("Current")))
            return false;
        target = FileName.isEmpty() ? GetFilename() : FileName;
        // The question needs all four conditions. Saving again under an unchanged name therefore
        // overwrites without asking, and so does ForceSaving.
        askOverwrite =
            !ForceSaving && !currentFile && FNameChangedSinceLastSaving && FileExistsFollowLink(target);
    }

    // Not under the preset's lock: the question may stay open for a while.
    // Overwriting is what would lose data, so No is the answer on time-out.
    if (askOverwrite &&
        KTRMessageBox(QStringLiteral("Overwrite\r\n") + target + QStringLiteral("\r\n?"),
                      QStringLiteral("File already exists"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                      DefaultMessageBoxTimeOutMS) != IDYES)
        return false;

    std::unique_ptr<TZRLIniFile> ini;
    try {
        ini = std::make_unique<TZRLIniFile>(target);
    } catch (const std::exception& e) {
        const QString error = QString::fromLocal8Bit(e.what());
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.Save exception: ") +
                    error);
        if (ErrorText)
            *ErrorText = error;
        return false;
    }

    // The lock was free during the question, so the values written are those the preset has now,
    // not those at the time of the call.
    TWriteAccess w(*this, "Save");
    if (!w)
        return false;
    RendererLog(QStringLiteral("Saving multihead preset: ") + target + QStringLiteral(" ..."));
    const QString& global = PresetFileGlobalSection();
    ini->WriteString(global, QStringLiteral("Name"), FName);
    ini->WriteString(global, QStringLiteral("Description"), PresetFileDescriptionText(FDescription));
    // Loading relies on this count to know how many head sections to read.
    ini->WriteInteger(global, QStringLiteral("AdaptersCount"), int(FAdapterConfigs.size()));
    for (int32_t i = 0; i < int32_t(FAdapterConfigs.size()); ++i) {
        THead& head = FAdapterConfigs[size_t(i)];
        TPresetFileWriter writer(*ini, PresetFileHeadSection(i));
        PresetFileVisitHead(head, i, writer);
        PresetFileWriteColour(head.ColorManagement, PresetFileHeadSection(i));
    }
    TPresetFileWriter writer(*ini, global);
    VisitFileGlobals(writer);
    // Success is judged here, by the writing of the whole file, and not by the single Write calls
    // before it.
    if (!ini->UpdateFile()) {
        const QString error = QStringLiteral("the file could not be written: ") + target;
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.Save error: ") + error);
        if (ErrorText)
            *ErrorText = error;
        return false;
    }
    // Cleared only after the file was written. After a failed save the flag stays, and the next
    // attempt asks about overwriting again.
    FNameChangedSinceLastSaving = false;
    RendererLog(QStringLiteral("Saving multihead preset: ") + target + QStringLiteral(" OK"));
    return true;
}

} // namespace marlith
