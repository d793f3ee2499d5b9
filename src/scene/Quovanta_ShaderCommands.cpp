// The shader commands of the object track: class facts, value tables, the
// channel assignment read from the load command and the conversion of older
// fade-all records.

#include "scene/Quovanta_ShaderCommands.h"

#include "core/Datei_SectionItem.h"
#include "model/commands/CommandList_Manager.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ShaderDescriptions.h"

#include <algorithm>
#include <array>

namespace marlith {

namespace {

// Slots run end to end: 0..29 floats, 30..34 colours, 35..54 light variables. The name and channel
// code below subtracts these counts, so changing one shifts every slot behind it, and the 70 of
// the fade-all command (30 + 5 * 4 + 20) has to change with it.
constexpr int32_t ShaderFloatVars = 30;
constexpr int32_t ShaderColorVars = 5;
constexpr int32_t ShaderLightVars = 20;
constexpr int32_t ShaderVarSlots = ShaderFloatVars + ShaderColorVars + ShaderLightVars; // 55

QString ShaderValueName(int32_t Index) {
    return QStringLiteral("Value_") + QString::number(Index);
}

// Fills in the facts that the three concrete shader commands have in common. The custom base class
// does not go through here; it sets its channel facts itself.
template <class T>
TCommandClassInfo ShaderClass(const char* ClassName, TCommandClass Parent, int32_t GUID,
                              const char* CommandName, TCommandClass Compatible) {
    return TCommandClassInfo::Derive<T>(ClassName, Parent, [&](TCommandClassFacts& F) {
        F.CommandClass_GUID = GUID;
        F.CommandName = CommandName;
        F.HasSubTrackCell = true;
        F.SubTrackNr = -1;
        F.CompatibleParamsCommandClass = Compatible;
    });
}

// The order matters: the position in this array is the remainder of a colour value's index divided
// by 4.
constexpr std::array<char, 4> ColorComponents{'r', 'g', 'b', 'a'};

} // namespace

// A colour takes one slot here, not four. Slot 31 gives colorShaderVar[1] and slot 36 gives
// fShaderlightVar[1], since 36 - 30 - 5 = 1.
QString QuovantaShaderVarName(int32_t Slot) {
    if (Slot < 0 || Slot >= ShaderVarSlots)
        return QString();
    if (Slot < ShaderFloatVars)
        return QStringLiteral("fShaderVar[%1]").arg(Slot);
    if (Slot < ShaderFloatVars + ShaderColorVars)
        return QStringLiteral("colorShaderVar[%1]").arg(Slot - ShaderFloatVars);
    return QStringLiteral("fShaderlightVar[%1]").arg(Slot - ShaderFloatVars - ShaderColorVars);
}

// ---------------------------------------------------------------------------
// Class facts

TCommandClass TQuovantaCustomShaderFadeValueCommand::Class() {
    // Its compatible class is itself (nullptr).
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaCustomShaderFadeValueCommand>(
        "TQuovantaCustomShaderFadeValueCommand", TQuovantaCustomFadePositionCommand::Class(),
        [](TCommandClassFacts& F) {
            F.UsesChannels = true;
            F.Channel_MAX = QuovantaShaderChannel_MAX;
            F.CompatibleParamsCommandClass = nullptr;
        });
    return &Info;
}

// The custom base is named as the compatible class, which is the same class the base gives for
// itself.
TCommandClass TQuovantaShaderFadeValueCommand::Class() {
    static const TCommandClassInfo Info = ShaderClass<TQuovantaShaderFadeValueCommand>(
        "TQuovantaShaderFadeValueCommand", TQuovantaCustomShaderFadeValueCommand::Class(), 130,
        "Shader: Fade value", TQuovantaCustomShaderFadeValueCommand::Class());
    return &Info;
}

TCommandClass TQuovantaShaderFadeAllValuesCommand::Class() {
    static const TCommandClassInfo Info = ShaderClass<TQuovantaShaderFadeAllValuesCommand>(
        "TQuovantaShaderFadeAllValuesCommand", TQuovantaCustomFadeScaleCommand::Class(), 121,
        "Shader: Fade parameters", nullptr);
    return &Info;
}

TCommandClass TQuovantaShaderSetParametersCommand::Class() {
    static const TCommandClassInfo Info = ShaderClass<TQuovantaShaderSetParametersCommand>(
        "TQuovantaShaderSetParametersCommand", TQuovantaCustomSetParametersCommand::Class(), 120,
        "Shader: Set parameters", nullptr);
    return &Info;
}

// ---------------------------------------------------------------------------
// Fade value

QString TQuovantaCustomShaderFadeValueCommand::Value_Names(int32_t Index) const {
    if (Index >= 0 && Index < QuovantaShaderFadeValueCount)
        return QStringLiteral("Parameter[%1]").arg(Index);
    return ShaderValueName(Index);
}

// Slot and Dimensions are written only when the result is true, so callers preset them. ShaderFile
// and Technique are filled only when both pointers are given.
bool TQuovantaCustomShaderFadeValueCommand::ChannelAssignment(bool CheckAccessMode, int32_t& Slot,
                                                              int32_t& Dimensions, QString* ShaderFile,
                                                              QString* Technique) const {
    TCommandListmanager* m = ParentCommandListManager();
    // The channel indexes an array further down through a cast to size_t, where a negative number
    // would turn into a huge index. It is therefore checked before anything else happens.
    const int32_t channel = ChannelNr();
    if (!m || channel < 0 || channel >= QuovantaShaderSetParameters)
        return false;
    if (CheckAccessMode && !m->AllowCommandsAccess_Mode())
        return false;
    // From here on every path has to reach the Leave call below. That is why the outcome is
    // collected in found instead of returned early.
    if (!m->Enter_CS_CommandListManager(true))
        return false;
    bool found = false;
    TQuovantaObjectLoadObjectCommand* load = nullptr;
    auto* self = const_cast<TQuovantaCustomShaderFadeValueCommand*>(this);
    if (self->FindReferenceLoadObjectCommand(load, -1, false, false, 0, 0, nullptr) && load) {
        // s and p refer into the load command, so what the caller needs is copied out while the
        // lock is still held.
        const TQuovantaLoadObjectSettings& s = load->Settings();
        const TZRL_ShaderSetParameter& p = s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(channel)];
        Slot = p.DestVarID;
        Dimensions = p.DestDimensions;
        found = true;
        if (ShaderFile && Technique) {
            // An object that does not render with a shader still yields its slot and dimensions.
            // The emptied file name tells Used_Value_Names that there is no effect to ask for
            // descriptions.
            if (s.ShaderRendering) {
                *ShaderFile = s.ShaderFile;
                *Technique = s.ShaderTechniqueToUse;
            } else {
                ShaderFile->clear();
            }
        }
    }
    m->Leave_CS_CommandListManager(true);
    return found;
}

// The count comes fresh from the load command on each call and takes the lock each time. It is not
// limited to the four stored values here, so code that loops over values has to cap it.
int32_t TQuovantaCustomShaderFadeValueCommand::Used_Num_Values() const {
    int32_t slot = 0, dimensions = 1;
    if (!ChannelAssignment(true, slot, dimensions, nullptr, nullptr))
        return 1;
    return dimensions;
}

QString TQuovantaCustomShaderFadeValueCommand::Used_Value_Names(int32_t Index) const {
    QString name = Value_Names(Index);
    int32_t slot = 0, dimensions = 1;
    QString file, technique;
    if (!ChannelAssignment(false, slot, dimensions, &file, &technique) || file.isEmpty())
        return name;
    const bool colour = slot >= ShaderFloatVars && slot < ShaderFloatVars + ShaderColorVars;
    // A colour is one variable whose components share a name, while other variables occupy
    // consecutive slots. With slot 4, Index 2 asks for fShaderVar[6]; with slot 31, each Index
    // asks for colorShaderVar[1].
    const QString var = QuovantaShaderVarName(colour ? slot : slot + Index);
    QStringList descriptions;
    if (!QuovantaShaderVarDescriptions(file, technique, {var}, descriptions))
        return name;
    // value(0) gives an empty string when the list is empty, so no size check is needed.
    const QString description = descriptions.value(0);
    if (colour) {
        static const std::array<const char*, 4> words{"Red", "Green", "Blue", "Alpha"};
        if (Index >= 0 && Index < 4)
            name = QString::fromLatin1(words[size_t(Index)]);
        if (!description.isEmpty())
            name += QLatin1Char(' ') + description;
        return name;
    }
    // A slot beyond the last variable has no name and so no description.
    if (!description.isEmpty())
        name = description;
    return name;
}

// With two used values, SetValue(2, 0.7) stores 0. While FReadingStored is set the number passes
// unchanged.
void TQuovantaCustomShaderFadeValueCommand::SetValue(int32_t Index, float Wert) {
    if (!FReadingStored && Index >= Used_Num_Values())
        Wert = DefaultValue(Index);
    TQuovantaCustomFadePositionCommand::SetValue(Index, Wert);
}

bool TQuovantaCustomShaderFadeValueCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // The flag must be set before the inherited read and cleared after it, otherwise later edits
    // would skip the limit in SetValue.
    FReadingStored = true;
    const bool ok = TQuovantaCustomFadePositionCommand::LoadData(ZielDatei, Section);
    FReadingStored = false;
    return ok;
}

bool TQuovantaCustomShaderFadeValueCommand::BinaryReadData(TZRLFileStream& Datei) {
    FReadingStored = true;
    const bool ok = TQuovantaCustomFadePositionCommand::BinaryReadData(Datei);
    FReadingStored = false;
    return ok;
}

bool TQuovantaCustomShaderFadeValueCommand::AllValuesAreDefault() const {
    // The cap keeps the loop within the stored values even if the load command assigns more
    // dimensions. A NaN compares unequal and so counts as changed.
    const int32_t used = std::min(Used_Num_Values(), Num_Values());
    for (int32_t i = 0; i < used; ++i)
        if (!(double(GetValue(i)) == double(DefaultValue(i))))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Fade all values

QString TQuovantaShaderFadeAllValuesCommand::Value_Names(int32_t Index) const {
    if (Index >= 0 && Index < ShaderFloatVars)
        return QStringLiteral("fShaderVar[%1]").arg(Index);
    if (Index >= ShaderFloatVars && Index < ShaderFloatVars + 4 * ShaderColorVars) {
        // Index 39 gives k = 9 / 4 = 2 and c = 9 % 4 = 1, hence ShaderColor[2].g.
        const int32_t k = (Index - ShaderFloatVars) / 4, c = (Index - ShaderFloatVars) % 4;
        return QStringLiteral("ShaderColor[%1].%2").arg(k).arg(QLatin1Char(ColorComponents[size_t(c)]));
    }
    // Light values start at index 50, so 50 is light 0 and 69 is light 19. Higher indices fall
    // through to the general name.
    const int32_t light = Index - ShaderFloatVars - 4 * ShaderColorVars;
    if (light >= 0 && light < ShaderLightVars)
        return QStringLiteral("fShaderlightVar[%1]").arg(light);
    return ShaderValueName(Index);
}

bool TQuovantaShaderFadeAllValuesCommand::AllValuesAreDefault() const {
    for (int32_t i = 0; i < Num_Values(); ++i)
        if (!(GetValue(i) == 0.0f))
            return false;
    return true;
}

bool TQuovantaShaderFadeAllValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // The inherited read has to come first, because its values serve as fallbacks for the older
    // keys below.
    if (!TQuovantaCustomFadeScaleCommand::LoadData(ZielDatei, Section))
        return false;
    // The small margin keeps a version number that rounding left just under 5.001 from being taken
    // for an older one.
    if (ZielDatei.Version_Merker < 5.001 - 1e-6) {
        // Values 10..19 and 20..29 were kept under keys of their own.
        for (int32_t i = 10; i < 20; ++i)
            SetValue(i, float(ZielDatei.ReadFloat(Section, QStringLiteral("fShaderVarB[%1]").arg(i - 10),
                                                  double(GetValue(i)))));
        // Value 23 comes from iShaderVar[3]. Where the key is absent, the value already loaded
        // stays.
        for (int32_t i = 20; i < 30; ++i)
            SetValue(i, float(ZielDatei.ReadFloat(Section, QStringLiteral("iShaderVar[%1]").arg(i - 20),
                                                  double(GetValue(i)))));
    }
    return true;
}

// Uses the same index layout as Value_Names, but with underscores instead of brackets and dots. An
// index outside 0..69 gives an empty string.
QString TQuovantaShaderFadeAllValuesCommand::PropertyName(int32_t Index) {
    if (Index >= 0 && Index < ShaderFloatVars)
        return QStringLiteral("fShaderVariable_%1").arg(Index);
    if (Index >= ShaderFloatVars && Index < ShaderFloatVars + 4 * ShaderColorVars) {
        const int32_t k = (Index - ShaderFloatVars) / 4, c = (Index - ShaderFloatVars) % 4;
        return QStringLiteral("ShaderColor_%1_%2").arg(k).arg(QLatin1Char(ColorComponents[size_t(c)]));
    }
    const int32_t light = Index - ShaderFloatVars - 4 * ShaderColorVars;
    if (light >= 0 && light < ShaderLightVars)
        return QStringLiteral("fShaderlightVariable_%1").arg(light);
    return QString();
}

// Searches by building each name in turn, so it stays the inverse of PropertyName without a second
// table. The match is case-sensitive, and an empty Name gives -1 because all 70 indices have a
// name.
int32_t TQuovantaShaderFadeAllValuesCommand::PropertyIndex(const QString& Name) {
    for (int32_t i = 0; i < QuovantaShaderFadeAllValuesCount; ++i)
        if (PropertyName(i) == Name)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Set parameters

bool TQuovantaShaderSetParametersCommand::BinaryReadData(TZRLFileStream& Datei) {
    const bool ok = TQuovantaCustomSetParametersCommand::BinaryReadData(Datei);
    // The update comes after the read so that it works with the new data. It is requested whatever
    // the read returned, and the caller still gets that result.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), false);
    return ok;
}

} // namespace marlith
