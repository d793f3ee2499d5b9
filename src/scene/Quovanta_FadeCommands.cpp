// The fade and mode commands of the Quovanta tracks: class facts, value
// tables and the stored fields of the light and fog mode commands.

#include "scene/Quovanta_FadeCommands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/commands/CommandList_Manager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/commands/SpurPaintResources.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace marlith {

namespace {

// The facts every concrete Quovanta class sets: its stored ID, its name,
// its track and its own sub-track cell.
template <class T>
TCommandClassInfo QuovantaClass(const char* ClassName, TCommandClass Parent, int32_t GUID,
                                const char* CommandName, bool GlobalTrack = false) {
    // The four facts every Quovanta class shares are set first, and the two global overrides
    // follow. Whatever the lambda leaves alone keeps the value F already holds when it runs.
    return TCommandClassInfo::Derive<T>(ClassName, Parent, [&](TCommandClassFacts& F) {
        F.CommandClass_GUID = GUID;
        F.CommandName = CommandName;
        F.HasSubTrackCell = true;
        F.SubTrackNr = -1;
        // Global tracks swap in their own control class and cap the address at 0, so a single
        // address remains. The other classes keep the control class and address limit that were
        // there before.
        if (GlobalTrack) {
            F.SpurControlClass = QuovantaGlobalSpurControlClass();
            F.MAXAddress = 0;
        }
    });
}

// Fallback for a slot without a name of its own: index 7 gives "Value_7". There is no range check,
// so -1 simply gives "Value_-1" and callers may pass any index.
QString ValueName(int32_t Index) {
    return QStringLiteral("Value_") + QString::number(Index);
}

} // namespace

// Defines T::Class() around a function-local static, built on the first call and then returned by
// address for the rest of the run. Calling Parent::Class() in the initialiser makes the parent's
// info exist before the child's, whatever the order of the rows below. ##__VA_ARGS__ swallows the
// comma when no last argument is given, so GlobalTrack falls back to false. #T turns the class
// name into the ClassName text, so renaming a class changes that text too.
#define QUOVANTA_CLASS(T, Parent, GUID, Name, ...)                                                           \
    TCommandClass T::Class() {                                                                               \
        static const TCommandClassInfo Info =                                                                \
            QuovantaClass<T>(#T, Parent::Class(), GUID, Name, ##__VA_ARGS__);                                \
        return &Info;                                                                                        \
    }

// The number in each row is the stored ID, so it must stay with its class when rows are moved or
// renamed, and a new row needs a number not used here. The parent given should match the C++ base
// class, since its info is what the new one derives from. The first four rows pass true and become
// global tracks.
QUOVANTA_CLASS(TQuovantaGlobalFadeBackgroundColorCommand, TQuovantaCustomFadeColorValueCommand, 73,
               "Global: Clear-color RGB", true)
QUOVANTA_CLASS(TQuovantaGlobalFadeBackgroundAlphaCommand, TQuovantaCustomFadeColorValueCommand, 91,
               "Global: Clear-color Alpha", true)
QUOVANTA_CLASS(TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand,
               TQuovantaCustomFadeColorValueCommand, 92, "BT: Motion-blur factor", true)
QUOVANTA_CLASS(TQuovantaGlobalSetVideoDeviceToShowCommand, TQuovantaCustomFadeValuesCommand, 85,
               "Global: Video to show in background", true)
QUOVANTA_CLASS(TQuovantaObjectFadeColorRGBCommand, TQuovantaCustomFadeColorValueCommand, 14, "Object: Color")
QUOVANTA_CLASS(TQuovantaObjectFadeColorACommand, TQuovantaObjectFadeColorRGBCommand, 17, "Object: Alpha")
QUOVANTA_CLASS(TQuovantaObjectFadeParametersCommand, TQuovantaCustomFadeScaleCommand, 72,
               "Object: Fade-parameters")
QUOVANTA_CLASS(TQuovantaObjectFadePositionCommand, TQuovantaCustomFadePositionCommand, 18, "Object: Position")
QUOVANTA_CLASS(TQuovantaObjectFadeRotationCommand, TQuovantaCustomFadeRotationCommand, 21, "Object: Rotation")
QUOVANTA_CLASS(TQuovantaObjectFadeScaleCommand, TQuovantaCustomFadeScaleCommand, 24, "Object: Scaling")
QUOVANTA_CLASS(TQuovantaMaskCoordsFadePositionCommand, TQuovantaCustomFadePositionCommand, 31,
               "Mask: Position")
QUOVANTA_CLASS(TQuovantaMaskCoordsFadeScaleCommand, TQuovantaCustomFadeScaleCommand, 33, "Mask: Scaling")
QUOVANTA_CLASS(TQuovantaMaskCoordsFadeRotationCommand, TQuovantaCustomFadeRotationCommand, 35,
               "Mask: Rotation")
QUOVANTA_CLASS(TQuovantaObjectRenderTargetClearColorRGBCommand, TQuovantaCustomFadeColorValueCommand, 180,
               "Rendertarget: Clear-color RGB")
QUOVANTA_CLASS(TQuovantaObjectRenderTargetClearColorACommand, TQuovantaCustomFadeColorValueCommand, 181,
               "Rendertarget: Clear-color Alpha")
QUOVANTA_CLASS(TQuovantaObjectRenderTargetMotionBlurFactorCommand, TQuovantaCustomFadeColorValueCommand, 182,
               "Rendertarget: Motion-blur factor")
QUOVANTA_CLASS(TQuovantaModifierFadeEffectFactorCommand, TQuovantaCustomFadeScaleCommand, 43,
               "Modifier: Effect-factor")
QUOVANTA_CLASS(TQuovantaModifierFadeEffectOffsetCommand, TQuovantaCustomFadePositionCommand, 40,
               "Modifier: Effect-offset")
QUOVANTA_CLASS(TQuovantaModifierFadePositionCommand, TQuovantaCustomFadePositionCommand, 38,
               "Modifier: Image-Position")
QUOVANTA_CLASS(TQuovantaModifierFadeScaleCommand, TQuovantaCustomFadeScaleCommand, 41,
               "Modifier: Image-scaling")
QUOVANTA_CLASS(TQuovantaModifierFadeRotationCommand, TQuovantaCustomFadeRotationCommand, 44,
               "Modifier: Image-rotation")
QUOVANTA_CLASS(TQuovantaAudioVolumeCommand, TQuovantaCustomFadeValuesCommand, 200, "Audio: volume")
QUOVANTA_CLASS(TQuovantastreamingMEDIAVideoOffsetCommand, TQuovantaCustomFadeValuesCommand, 100,
               "streamingMEDIA: Video-offset")
QUOVANTA_CLASS(TQuovantaLightFadeColorCommand, TQuovantaCustomFadeColorValueCommand, 56, "Light: Color")
QUOVANTA_CLASS(TQuovantaLightSetParametersCommand, TQuovantaCustomSetParametersCommand, 55, "Light: Mode")
QUOVANTA_CLASS(TQuovantaLightFadeParametersCommand, TQuovantaCustomFadeScaleCommand, 65,
               "Light: Fade-parameters")
QUOVANTA_CLASS(TQuovantaLightFadePositionCommand, TQuovantaCustomFadePositionCommand, 59, "Light: Position")
QUOVANTA_CLASS(TQuovantaLightFadeRotationCommand, TQuovantaCustomFadeRotationCommand, 62, "Light: Direction")
QUOVANTA_CLASS(TQuovantaFogFadeColorCommand, TQuovantaCustomFadeColorValueCommand, 77, "Fog: Color")
QUOVANTA_CLASS(TQuovantaFogSetParametersCommand, TQuovantaCustomSetParametersCommand, 76, "Fog: Mode")
QUOVANTA_CLASS(TQuovantaFogFadeParametersCommand, TQuovantaCustomFadePositionCommand, 82,
               "Fog: Fade-parameters")
QUOVANTA_CLASS(TQuovantaSceneFadeParametersCommand, TQuovantaCustomFadeValuesCommand, 86,
               "Scene: Fade-parameters")
QUOVANTA_CLASS(TQuovantaSceneCameraFadePositionCommand, TQuovantaCustomFadePositionCommand, 45,
               "Scene: Cam. Position")
QUOVANTA_CLASS(TQuovantaSceneCameraFadeRotationCommand, TQuovantaCustomFadeRotationCommand, 48,
               "Scene: Cam. Direction")

#undef QUOVANTA_CLASS

// ---------------------------------------------------------------------------
// Value names of the single-value classes

QString TQuovantaGlobalFadeBackgroundAlphaCommand::Value_Names(int32_t Index) const {
    // Only slot 0 has a name of its own; any other index gets the numbered fallback. The
    // single-value classes below follow the same pattern.
    return Index == 0 ? QStringLiteral("Clear-color Alpha") : ValueName(Index);
}

QString TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Value_Names(
    int32_t Index) const {
    return Index == 0 ? QStringLiteral("Motion-blur factor") : ValueName(Index);
}

QString TQuovantaGlobalSetVideoDeviceToShowCommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("Video-Device to show") : ValueName(Index);
}

// The index is ignored: every write lands in slot 0. The value is rounded to a whole device number
// first, and under the default rounding mode ties go to the even neighbour, so 2.5 becomes 2 and
// 3.5 becomes 4.
void TQuovantaGlobalSetVideoDeviceToShowCommand::SetValue(int32_t /*Index*/, float Wert) {
    TQuovantaCustomFadeValuesCommand::SetValue(0, std::nearbyint(Wert));
}

void TQuovantaGlobalSetVideoDeviceToShowCommand::Add_Value(float& ResultValue, int32_t Steps, int32_t Index) {
    if (Index == 0)
        ResultValue = std::nearbyint(ResultValue + float(Steps));
}

// This class derives from the RGB command, but higher indices go straight to the numbered fallback
// and not to the names of that parent.
QString TQuovantaObjectFadeColorACommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("Alpha") : ValueName(Index);
}

// Unlike the object alpha command, indices above 0 are passed on to the colour base class, so its
// naming applies there. The motion-blur factor below does the same.
QString TQuovantaObjectRenderTargetClearColorACommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("Clear-color Alpha")
                      : TQuovantaCustomFadeColorValueCommand::Value_Names(Index);
}

QString TQuovantaObjectRenderTargetMotionBlurFactorCommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("Motion-blur factor")
                      : TQuovantaCustomFadeColorValueCommand::Value_Names(Index);
}

QString TQuovantaModifierFadeEffectFactorCommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("EffectFactor") : ValueName(Index);
}

QString TQuovantaModifierFadeEffectOffsetCommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("EffectOffset") : ValueName(Index);
}

QString TQuovantastreamingMEDIAVideoOffsetCommand::Value_Names(int32_t Index) const {
    return Index == 0 ? QStringLiteral("Video offset time") : ValueName(Index);
}

// Number of volume values that count at the moment, taken from the mixer settings of the active
// project. Without a media manager or an active project it stays at two channels.
int32_t QuovantaAudioChannelsInUse() {
    int32_t channels = 2;
    if (TGlobalMediaManager* media = GlobalMediaManager())
        if (const TProjektSettingsClass* s = media->GetProjectSettingsOfActiveProject())
            channels = s->WaveMixerSettings.Channels;
    // The clamp keeps the count within the volume slots a command has, so a caller can loop up to
    // it: a setting of -1 gives 0, and one above QuovantaAudioVolumeValues gives exactly that
    // maximum.
    return std::clamp(channels, 0, QuovantaAudioVolumeValues);
}

// Asked afresh on each call and not cached, so the count follows a change of project or mixer
// settings without the command itself being touched.
int32_t TQuovantaAudioVolumeCommand::Used_Num_Values() const { return QuovantaAudioChannelsInUse(); }

// Draws only on layer 0, and only for a live command with a sub-track number, a painter and a view
// that shows its own track. SpurGraph is dereferenced further down, so the null test has to stay
// in front.
void TQuovantaAudioVolumeCommand::Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) {
    if (CommandDeleted() || SubTrackNr() < 0 || Ebene != 0 || !SpurGraph || !OnOwnSubTrackTrack(SpurControl))
        return;
    // With the sub-track not visible, the inherited fade painting does the whole job. Otherwise
    // the code below calls TCustomSubTrackCommand directly and thereby skips the drawing of the
    // fade-values class in between.
    if (!CommandSubtrack_Visible(CommandClass(), SpurControl)) {
        TQuovantaCustomFadeValuesCommand::Paint(SpurControl, Ebene, SpurGraph);
        return;
    }
    // The outline by selection and length, then the after-paint marker.
    TCustomSubTrackCommand::Paint(SpurControl, Ebene, SpurGraph);
    // The handle needs both conditions: the command is selected and is also the manager's actual
    // command. Other selected commands get the outline without a handle. A command without a
    // manager gets none either.
    TCommandListmanager* m = ParentCommandListManager();
    if (Selected() && m && m->ActualCommand() == this)
        DrawAnfasser(*SpurGraph, Rect_Anfasser_FadeValues(SpurControl, ChannelNr()));
}

// ---------------------------------------------------------------------------
// Object fade parameters

namespace {

// One row per value, where the position in the table is the value index. LoadData relies on this:
// index 13 has to remain AlphaRefValue, so a row inserted before it would shift the conversion to
// another value. A null Name selects the numbered fallback. If the table had fewer rows than its
// declared size, the rest would silently be null names with a default of 0.
struct TFadeParameterRow {
    const char* Name;
    float Default;
};

// The 43 floats of TQuovanta_FadeParametersStatus in their order; the five
// autoscroller values have no names of their own.
constexpr std::array<TFadeParameterRow, QuovantaObjectFadeParametersCount> FadeParameterRows{{
    {"DiffuseColor.r", 1.0f},
    {"DiffuseColor.g", 1.0f},
    {"DiffuseColor.b", 1.0f},
    {"DiffuseColor.a", 1.0f},
    {"EmissiveColor.r", 0.0f},
    {"EmissiveColor.g", 0.0f},
    {"EmissiveColor.b", 0.0f},
    {"EmissiveColor.a", 1.0f},
    {"SpecularColor.r", 0.0f},
    {"SpecularColor.g", 0.0f},
    {"SpecularColor.b", 0.0f},
    {"SpecularColor.a", 1.0f},
    {"SpecularPower", 0.0f},
    {"AlphaRefValue", 0.0f},
    {"Centerpoint.x", 0.0f},
    {"Centerpoint.y", 0.0f},
    {"Centerpoint.z", 0.0f},
    {"MipMapLODBias", 0.0f},
    {"MipMapLODBias.Mask1", 0.0f},
    {"MipMapLODBias.Mask2", 0.0f},
    {"BumpEnvMat00", 1.0f},
    {"BumpEnvMat00.Mask1", 1.0f},
    {"BumpEnvMat00.Mask2", 1.0f},
    {"BumpEnvMat01", 0.0f},
    {"BumpEnvMat01.Mask1", 0.0f},
    {"BumpEnvMat01.Mask2", 0.0f},
    {"BumpEnvMat10", 0.0f},
    {"BumpEnvMat10.Mask1", 0.0f},
    {"BumpEnvMat10.Mask2", 0.0f},
    {"BumpEnvMat11", 1.0f},
    {"BumpEnvMat11.Mask1", 1.0f},
    {"BumpEnvMat11.Mask2", 1.0f},
    {"BumpEnvLScale", 1.0f},
    {"BumpEnvLScale.Mask1", 1.0f},
    {"BumpEnvLScale.Mask2", 1.0f},
    {"BumpEnvLOffset", 0.0f},
    {"BumpEnvLOffset.Mask1", 0.0f},
    {"BumpEnvLOffset.Mask2", 0.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
    {nullptr, 0.0f},
}};

} // namespace

// The bounds are tested before the table is touched, which also makes the cast to size_t valid.
// Index 12 gives "SpecularPower"; index 38, the first row with a null name, gives "Value_38".
QString TQuovantaObjectFadeParametersCommand::Value_Names(int32_t Index) const {
    if (Index >= 0 && Index < QuovantaObjectFadeParametersCount && FadeParameterRows[size_t(Index)].Name)
        return QString::fromLatin1(FadeParameterRows[size_t(Index)].Name);
    return ValueName(Index);
}

// An index outside the table has the default 0, so callers need no range check of their own.
float TQuovantaObjectFadeParametersCommand::DefaultValue(int32_t Index) const {
    return Index >= 0 && Index < QuovantaObjectFadeParametersCount ? FadeParameterRows[size_t(Index)].Default
                                                                   : 0.0f;
}

// The base class has to load first, because the conversion below works on the value it has read.
// If the base fails, nothing is converted.
bool TQuovantaObjectFadeParametersCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomFadeScaleCommand::LoadData(ZielDatei, Section))
        return false;
    // The small margin absorbs rounding in the stored version: 4.98 read back as 4.9799995 still
    // counts as current, while 4.97 is converted.
    if (ZielDatei.Version_Merker < 4.98 - 1e-6) {
        // Older files kept the alpha reference as an integer in the bits of
        // the float.
        const float stored = GetValue(13);
        // memcpy reads the same four bytes as an integer without breaking the aliasing rules,
        // which a pointer cast would do.
        int32_t bits = 0;
        std::memcpy(&bits, &stored, sizeof(bits));
        // An integer of 1 to 255 seen as a float is a tiny denormal, 128 being about 1.8e-43, so
        // no ordinary value is mistaken for one. A real 1.0 has the bits 1065353216 and is left
        // alone. Zero needs no conversion, as its bits already mean 0.0.
        if (bits >= 1 && bits <= 255)
            SetValue_Integer(13, bits);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Light

float TQuovantaLightSetParametersCommand::DefaultValue(int32_t Index) const {
    // The indices stand for light type, shadow flag and connection, in that order. The same
    // defaults appear in AllValuesAreDefault and as the fallbacks in LoadData, so a change to one
    // has to be made in all three.
    switch (Index) {
    case 0:
        return float(ltDirectional);
    case 1:
        return 0.0f;
    case 2:
        return float(QuovantaNoConnection);
    default:
        return 0.0f;
    }
}

bool TQuovantaLightSetParametersCommand::AllValuesAreDefault() const {
    return FLightType == ltDirectional && !FCastsShadows && FConnectedToObject == QuovantaNoConnection;
}

// The key texts are the contract with LoadData; a renamed key would no longer be found in existing
// files.
void TQuovantaLightSetParametersCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TQuovantaCustomSetParametersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteInteger(Section, QStringLiteral("LightType"), FLightType);
    ZielDatei.WriteBoolean(Section, QStringLiteral("CastsShadows"), FCastsShadows);
    ZielDatei.WriteInteger(Section, QStringLiteral("ConnectedToObject"), FConnectedToObject);
}

bool TQuovantaLightSetParametersCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomSetParametersCommand::LoadData(ZielDatei, Section))
        return false;
    // The cast keeps the low eight bits, so a stored 257 would become 1. A number that matches no
    // light type is kept as it is and merely gets an empty caption later.
    FLightType = uint8_t(ZielDatei.ReadInteger(Section, QStringLiteral("LightType"), ltDirectional));
    FCastsShadows = ZielDatei.ReadBoolean(Section, QStringLiteral("CastsShadows"), false);
    FConnectedToObject =
        int32_t(ZielDatei.ReadInteger(Section, QStringLiteral("ConnectedToObject"), QuovantaNoConnection));
    return true;
}

// The binary form has no keys, so order and type alone identify a field. BinaryReadData must read
// base data, type, shadow flag and connection in exactly this sequence.
void TQuovantaLightSetParametersCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomSetParametersCommand::BinaryWriteData(Datei);
    Datei.WriteInteger(FLightType);
    Datei.WriteBoolean(FCastsShadows);
    Datei.WriteInteger(FConnectedToObject);
}

bool TQuovantaLightSetParametersCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomSetParametersCommand::BinaryReadData(Datei))
        return false;
    FLightType = uint8_t(Datei.ReadInteger());
    FCastsShadows = Datei.ReadBoolean();
    FConnectedToObject = Datei.ReadInteger();
    // The stream's failure state is checked once, after all reads. When false is returned, the
    // fields have already been overwritten, so the caller should not go on using them.
    return !Datei.ReadFailed();
}

void TQuovantaLightSetParametersCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand,
                                                                      bool Also_Dauer) {
    TQuovantaCustomSetParametersCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // The cast yields null for a null pointer or a command of another class; then only the base
    // class has copied its share and the light fields stay unchanged.
    if (auto* other = dynamic_cast<TQuovantaLightSetParametersCommand*>(ACommand)) {
        FLightType = other->FLightType;
        FCastsShadows = other->FCastsShadows;
        // The connection is copied as a relative offset, so the copy points to a different device
        // if its address differs: offset 2 means device 7 from address 5, but device 10 from
        // address 8. The remembered load command is not copied; UpdateConnections finds it.
        FConnectedToObject = other->FConnectedToObject;
    }
}

namespace {

// An unknown type gives an empty text, leaving just the label in the mode description.
QString LightTypeCaption(int32_t Type) {
    switch (Type) {
    case ltPoint:
        return QStringLiteral("Point-light");
    case ltSpot:
        return QStringLiteral("Spot-light");
    case ltDirectional:
        return QStringLiteral("Directional-light");
    default:
        return QString();
    }
}

QString FogTypeCaption(int32_t Type) {
    switch (Type) {
    case ftNone:
        return QStringLiteral("No-fog");
    case ftEXP:
        return QStringLiteral("Exponetial-fog");
    case ftEXP2:
        return QStringLiteral("Exponetial2-fog");
    case ftLINEAR:
        return QStringLiteral("Linear-fog");
    default:
        return QString();
    }
}

// The relative link text of the scene manager's device names.
QString RelativeDeviceAddressText(int32_t Address, int32_t Relative) {
    // An offset of 0 is the device itself and needs no number.
    if (Relative == 0)
        return QStringLiteral("Self");
    const int32_t absolute = Address + Relative;
    QString text = QStringLiteral("device[") + QString::number(absolute) + QStringLiteral("] (relative: ") +
                   QString::number(Relative) + QStringLiteral(")");
    // The exclamation mark flags a target outside the valid addresses, though the text is still
    // built: address 1 with offset -2 reads "device[-1] (relative: -2) !".
    if (absolute < 0 || absolute > QuovantaObjectAddress_MAX)
        text += QStringLiteral(" !");
    return text;
}

// The inherited texts level by level, with Extra right after the middle
// level's text.
template <class Base>
QString LevelTexts(Base* Command, TMehrSpurmodus AMode, TGetModeDescriptionLevels Level,
                   const QString& Extra) {
    // Mode 0 has no description at all, so Extra is dropped as well.
    if (AMode == TMehrSpurmodus(0))
        return QString();
    QString result;
    // Each level is requested separately, since a single call for all levels would leave no place
    // to insert Extra. The Base:: qualifier switches off virtual dispatch; without it the call
    // would land in the override that called this helper and recurse without end.
    if (Level.Contains(gmdlFirst))
        result += Command->Base::GetModeDescription(AMode, {gmdlFirst});
    // Extra belongs to the middle level: a caller that asks only for the first or last level does
    // not get it.
    if (Level.Contains(gmdlMiddle))
        result += Command->Base::GetModeDescription(AMode, {gmdlMiddle}) + Extra;
    if (Level.Contains(gmdlLast))
        result += Command->Base::GetModeDescription(AMode, {gmdlLast});
    return result;
}

} // namespace

QString TQuovantaLightSetParametersCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                               TGetModeDescriptionLevels Level) {
    // Each added line starts with its own line break, because the text is appended directly to the
    // middle level's text.
    QString extra = QStringLiteral("\r\nLight-type: ") + LightTypeCaption(FLightType);
    if (FCastsShadows)
        extra += QStringLiteral(" (casts shadows)");
    // An offset of 0 counts as a connection here and reads "Connected to Self".
    if (FConnectedToObject != QuovantaNoConnection)
        extra +=
            QStringLiteral("\r\nConnected to ") + RelativeDeviceAddressText(Address(), FConnectedToObject);
    return LevelTexts<TQuovantaCustomSetParametersCommand>(this, AMode, Level, extra);
}

// First half of a pair with CheckConnections: it remembers which load command the offset currently
// points to, so that the offset can be recomputed after addresses have changed. It therefore has
// to run while the old addresses still apply.
void TQuovantaLightSetParametersCommand::UpdateConnections() {
    TQuovantaCustomSetParametersCommand::UpdateConnections();
    // Cleared before the search, so that a failed lookup leaves null and not the target of an
    // earlier call.
    ConnectionCommandMerker_Light = nullptr;
    // An offset of 0 follows the light wherever it goes, so there is nothing to remember.
    if (FConnectedToObject != 0) {
        TQuovantaObjectLoadObjectCommand* load = nullptr;
        if (FindReferenceLoadObjectCommand(load, Address() + FConnectedToObject, false, false, 0, 0, nullptr))
            ConnectionCommandMerker_Light = load;
    }
}

void TQuovantaLightSetParametersCommand::CheckConnections(int32_t AddressDiff) {
    TQuovantaCustomSetParametersCommand::CheckConnections(AddressDiff);
    // Neither the light's own device nor a missing connection depends on other addresses, so both
    // values survive a move unchanged.
    if (FConnectedToObject == 0 || FConnectedToObject == QuovantaNoConnection)
        return;
    // The remembered command gives the new offset directly. With the light at 2 and the object at
    // 5 the offset is 3; if the object moves to 7 and the light stays, it becomes 5. If both move
    // by the same amount, it does not change. The pointer is dereferenced, so the command must
    // still exist at this point.
    if (ConnectionCommandMerker_Light) {
        FConnectedToObject = ConnectionCommandMerker_Light->Address() - Address();
        return;
    }
    // Without a remembered command the target is searched for through the old offset and the
    // address shift. If none is found, the old offset remains.
    TQuovantaObjectLoadObjectCommand* load = nullptr;
    if (FindReferenceLoadObjectCommand(load, Address() + FConnectedToObject, true, false, AddressDiff,
                                       FConnectedToObject, nullptr))
        FConnectedToObject = load->Address() - Address();
}

namespace {

struct TLightParameterRow {
    const char* Name;
    float Default;
};

// Upper limit shared by the seven named light parameters; the shader variables after them use the
// general float limit.
constexpr float LightParameterMax = 1.8439089e18f;

// The row position is the value index. The size 7 is repeated as a plain number in the four
// methods below, which all have to change with it.
constexpr std::array<TLightParameterRow, 7> LightParameterRows{{
    {"Range", 1000000.0f},
    {"Falloff", 1.0f},
    {"Attenuation0", 0.0f},
    {"Attenuation1", 1.0f},
    {"Attenuation2", 0.0f},
    {"Theta", 45.0f},
    {"Phi", 90.0f},
}};

} // namespace

// Three ranges follow one another: the named rows up to 6, then the shader variables counted from
// 0 again, so index 7 is "fShaderlightVar[0]" and index 10 is "fShaderlightVar[3]", and beyond
// those the numbered fallback.
QString TQuovantaLightFadeParametersCommand::Value_Names(int32_t Index) const {
    if (Index >= 0 && Index < 7)
        return QString::fromLatin1(LightParameterRows[size_t(Index)].Name);
    if (Index >= 7 && Index < QuovantaLightFadeParametersCount)
        return QStringLiteral("fShaderlightVar[") + QString::number(Index - 7) + QStringLiteral("]");
    return ValueName(Index);
}

float TQuovantaLightFadeParametersCommand::DefaultValue(int32_t Index) const {
    return Index >= 0 && Index < 7 ? LightParameterRows[size_t(Index)].Default : 0.0f;
}

// The named parameters cannot go below 0, while all others may be negative down to the general
// limit. MaxValue splits at the same index.
float TQuovantaLightFadeParametersCommand::MinValue(int32_t Index) const {
    return Index >= 0 && Index < 7 ? 0.0f : -QuovantaFloatLimit;
}

float TQuovantaLightFadeParametersCommand::MaxValue(int32_t Index) const {
    return Index >= 0 && Index < 7 ? LightParameterMax : QuovantaFloatLimit;
}

// ---------------------------------------------------------------------------
// Fog

bool TQuovantaFogSetParametersCommand::AllValuesAreDefault() const {
    // Both fields have to be at their default: range fog alone, with no fog type chosen, already
    // counts as a change. The values match the fallbacks in LoadData.
    return FFogType == ftNone && !FRangeFog;
}

void TQuovantaFogSetParametersCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TQuovantaCustomSetParametersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteInteger(Section, QStringLiteral("FogType"), FFogType);
    ZielDatei.WriteBoolean(Section, QStringLiteral("RangeFog"), FRangeFog);
}

bool TQuovantaFogSetParametersCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomSetParametersCommand::LoadData(ZielDatei, Section))
        return false;
    FFogType = uint8_t(ZielDatei.ReadInteger(Section, QStringLiteral("FogType"), ftNone));
    FRangeFog = ZielDatei.ReadBoolean(Section, QStringLiteral("RangeFog"), false);
    return true;
}

// As with the light, the order of the writes is the format; the read below mirrors it.
void TQuovantaFogSetParametersCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomSetParametersCommand::BinaryWriteData(Datei);
    Datei.WriteInteger(FFogType);
    Datei.WriteBoolean(FRangeFog);
}

bool TQuovantaFogSetParametersCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomSetParametersCommand::BinaryReadData(Datei))
        return false;
    FFogType = uint8_t(Datei.ReadInteger());
    FRangeFog = Datei.ReadBoolean();
    // Pushes the new mode out for this address, and comes after both fields are assigned so that
    // the update can see them. It also runs when one of these reads has failed, since the failure
    // state is tested afterwards. LoadData makes no such call.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), false);
    return !Datei.ReadFailed();
}

void TQuovantaFogSetParametersCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand,
                                                                    bool Also_Dauer) {
    TQuovantaCustomSetParametersCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // Another kind of command leaves the fog fields as they are.
    if (auto* other = dynamic_cast<TQuovantaFogSetParametersCommand*>(ACommand)) {
        FFogType = other->FFogType;
        FRangeFog = other->FRangeFog;
    }
}

QString TQuovantaFogSetParametersCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                             TGetModeDescriptionLevels Level) {
    QString extra = QStringLiteral("\r\nFog-type: ") + FogTypeCaption(FFogType);
    // The remark depends on the fog type alone, so it also appears when range-based fog is
    // switched on and AllValuesAreDefault returns false.
    if (FFogType == ftNone)
        extra += QStringLiteral(" (default)");
    if (FRangeFog)
        extra += QStringLiteral("\r\n - using range-based-fog");
    return LevelTexts<TQuovantaCustomSetParametersCommand>(this, AMode, Level, extra);
}

// The class is built on the position fade, so its three components carry density, start and end in
// place of coordinates.
QString TQuovantaFogFadeParametersCommand::Value_Names(int32_t Index) const {
    switch (Index) {
    case 0:
        return QStringLiteral("Density");
    case 1:
        return QStringLiteral("StartPos");
    case 2:
        return QStringLiteral("EndPos");
    default:
        return ValueName(Index);
    }
}

// The default start of 1 lies before the default end of 10, so the untouched values describe a
// valid range.
float TQuovantaFogFadeParametersCommand::DefaultValue(int32_t Index) const {
    switch (Index) {
    case 0:
        return 1.0f;
    case 1:
        return 1.0f;
    case 2:
        return 10.0f;
    default:
        return 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Scene

QString TQuovantaSceneFadeParametersCommand::Value_Names(int32_t Index) const {
    switch (Index) {
    case 0:
        return QStringLiteral("ViewingAngle");
    case 1:
        return QStringLiteral("NearPlane");
    case 2:
        return QStringLiteral("FarPlane");
    default:
        return ValueName(Index);
    }
}

// The order is that of Value_Names: angle, near plane, far plane. The near default of 0.1 is above
// zero and below the far default of 100, as a perspective projection needs.
float TQuovantaSceneFadeParametersCommand::DefaultValue(int32_t Index) const {
    switch (Index) {
    case 0:
        return 28.0f;
    case 1:
        return 0.1f;
    case 2:
        return 100.0f;
    default:
        return 0.0f;
    }
}

} // namespace marlith
