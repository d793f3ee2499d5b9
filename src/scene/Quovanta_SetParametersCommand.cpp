// The object set-parameters command: its stored forms, copying, the edit
// hint and keeping its links when commands move between addresses.

#include "scene/Quovanta_SetParametersCommand.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <algorithm>

namespace marlith {

// Stores an object's render settings and its links to other devices, and keeps those links
// pointing at the same targets when commands change address. A link is relative to the command's
// own address: 0 means the object itself and QuovantaNoConnection means none. The text form finds
// values by key and fills gaps with defaults, while the binary form depends on reader and writer
// using the same order; both walk the texture stages through one field table. For a move,
// UpdateConnections must run first to remember the linked commands, and CheckConnections
// afterwards turns them back into relative links and forgets them.
TCommandClass TQuovantaObjectSetParametersCommand::Class() {
    // Built on the first call and kept for the whole program, so the returned pointer stays valid
    // and is the same on every call.
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaObjectSetParametersCommand>(
        "TQuovantaObjectSetParametersCommand", TQuovantaCustomSetParametersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 27;
            F.CommandName = "Object: Set-parameters";
            F.HasSubTrackCell = true;
            F.SubTrackNr = -1;
        });
    return &Info;
}

namespace {

// Builds the key of a stage value, such as TexColorOp_1 for stage 1. Existing text records are
// found by exactly this spelling.
QString Stage(const char* Name, int32_t Index) {
    return QString::fromLatin1(Name) + QLatin1Char('_') + QString::number(Index);
}
// Adds no separator; callers pass it within the name, so "UsedLight_" and 0 give UsedLight_0.
QString Indexed(const char* Name, int32_t Index) {
    return QString::fromLatin1(Name) + QString::number(Index);
}

// The stage fields in their stored order. The mask links are signed, the
// table indices unsigned; both are stored as 32-bit integers.
struct TStageField {
    // Used by the text form only. The binary form knows a field solely by its place in the table.
    const char* Key;
    // Exactly one of the two member pointers is set in each entry; StageValue and SetStageValue
    // choose by testing this one and use the other without a test.
    TZRL_StageInt TZRL_SetParametersStatus::*Signed;
    TZRL_StageUInt TZRL_SetParametersStatus::*Unsigned;
};
using P = TZRL_SetParametersStatus;
// The order is part of the binary format: 14 fields for each of 3 stages give 42 integers without
// keys. Inserting, removing or moving an entry shifts every value behind it in existing binary
// records, whereas text records only depend on the key.
constexpr TStageField StageFields[] = {
    {"UsedMaskCoords", &P::UsedMaskCoords, nullptr}, {"TexFilterMIN", nullptr, &P::TexFilterMIN},
    {"TexFilterMAG", nullptr, &P::TexFilterMAG},     {"MaxAnisotropy", nullptr, &P::MaxAnisotropy},
    {"TexFilterMIP", nullptr, &P::TexFilterMIP},     {"TexAddressU", nullptr, &P::TexAddressU},
    {"TexAddressV", nullptr, &P::TexAddressV},       {"TexColorOp", nullptr, &P::TexColorOp},
    {"TexColorArg1", nullptr, &P::TexColorArg1},     {"TexColorArg2", nullptr, &P::TexColorArg2},
    {"TexAlphaOp", nullptr, &P::TexAlphaOp},         {"TexAlphaArg1", nullptr, &P::TexAlphaArg1},
    {"TexAlphaArg2", nullptr, &P::TexAlphaArg2},     {"TexCoordOp", nullptr, &P::TexCoordOp},
};
// Unsigned values pass through int32_t and come back unchanged through the opposite cast in
// SetStageValue, so one integer type serves all fields.
int32_t StageValue(const P& p, const TStageField& F, int32_t Stage) {
    return F.Signed ? (p.*F.Signed)[size_t(Stage)] : int32_t((p.*F.Unsigned)[size_t(Stage)]);
}
void SetStageValue(P& p, const TStageField& F, int32_t Stage, int32_t Value) {
    if (F.Signed)
        (p.*F.Signed)[size_t(Stage)] = Value;
    else
        (p.*F.Unsigned)[size_t(Stage)] = uint32_t(Value);
}

// The texture operations SELECTARG1 and SELECTARG2, and the texture
// arguments TEXTURE with any modifier.
constexpr int32_t SelectArg1 = 1, SelectArg2 = 2;
// An argument index is four times the source plus the modifier, and TEXTURE is source 2, which
// gives 8 to 11. ArgumentName decodes the same layout.
bool IsTextureArgument(uint32_t Index) {
    return Index >= 8 && Index <= 11;
}

// Older files could hold the texture in argument 2: it goes to argument 1
// and the operation selects the same input as before.
void PutTextureIntoArgument1(uint32_t& Op, uint32_t& Arg1, uint32_t& Arg2) {
    if (!IsTextureArgument(Arg2))
        return;
    // For example Op 2 (SELECTARG2) with Arg1 0 and Arg2 8 becomes Op 1 with Arg1 8 and Arg2 0:
    // the texture is still the selected input, now from argument 1. The select operation has to
    // change with the swap, or it would pick the other input.
    std::swap(Arg1, Arg2);
    if (Op == SelectArg1)
        Op = SelectArg2;
    else if (Op == SelectArg2)
        Op = SelectArg1;
}

// The renderer's names of the index tables.
QString TableName(std::initializer_list<const char*> Names, int32_t Index) {
    // An index outside the table is shown as a bare number, so an unknown stored value stays
    // visible in the hint and nothing is read past the names.
    if (Index < 0 || Index >= int32_t(Names.size()))
        return QString::number(Index);
    // The two leading spaces set a name apart from a bare number; callers that do not want them
    // trim the result.
    return QStringLiteral("  ") + QString::fromLatin1(Names.begin()[Index]);
}
// The position of a name is the stored index, here and in the tables below, so the names must not
// be reordered. Index 4 gives LEQUAL, and 8 is outside and gives "8".
QString CompareName(int32_t I) {
    return TableName({"NEVER", "ALWAYS", "LESS", "GREATER", "LEQUAL", "GEQUAL", "EQUAL", "NOTEQUAL"}, I);
}
QString BlendSourceName(int32_t I) {
    return TableName({"ZERO", "ONE", "DST_COLOR", "ONE_MINUS_DST_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
                      "DST_ALPHA", "ONE_MINUS_DST_ALPHA", "SRC_ALPHA_SATURATE"},
                     I);
}
// Not interchangeable with the source table: index 2 means SRC_COLOR here but DST_COLOR there, and
// the source table has a ninth entry.
QString BlendDestName(int32_t I) {
    return TableName({"ZERO", "ONE", "SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA",
                      "DST_ALPHA", "ONE_MINUS_DST_ALPHA"},
                     I);
}
QString FilterName(int32_t I) {
    return TableName({"POINT", "LINEAR", "ANISOTROPIC", "PYRAMIDALQUAD", "GAUSSIANQUAD", "CONVOLUTIONMONO"},
                     I);
}
// Differs from FilterName in its first three entries: index 0 is NONE here and POINT there.
QString MipmapName(int32_t I) {
    return TableName({"NONE", "BILINEAR", "TRILINEAR", "PYRAMIDALQUAD", "GAUSSIANQUAD", "CONVOLUTIONMONO"},
                     I);
}
QString AddressingName(int32_t I) {
    return TableName({"WRAP", "MIRROR", "CLAMP", "BORDER", "MIRRORonce"}, I);
}
// Entries 1 and 2 must agree with SelectArg1 and SelectArg2 above, which test the same stored
// index.
QString OperationName(int32_t I) {
    return TableName({"DISABLE",
                      "SELECTARG1",
                      "SELECTARG2",
                      "MODULATE",
                      "MODULATE2X",
                      "MODULATE4X",
                      "ADD",
                      "ADDSIGNED",
                      "ADDSIGNED2X",
                      "SUBTRACT",
                      "ADDSMOOTH",
                      "BLENDDIFFUSEALPHA",
                      "BLENDTEXTUREALPHA",
                      "BLENDFACTORALPHA",
                      "BLENDTEXTUREALPHAPM",
                      "BLENDCURRENTALPHA",
                      "PREMODULATE",
                      "MODULATEALPHA_ADDCOLOR",
                      "MODULATECOLOR_ADDALPHA",
                      "MODULATEINVALPHA_ADDCOLOR",
                      "MODULATEINVCOLOR_ADDALPHA",
                      "BUMPENVMAP",
                      "BUMPENVMAPLUMINANCE",
                      "DOTPRODUCT3"},
                     I);
}
QString ArgumentName(int32_t I) {
    if (I < 0 || I >= 16)
        return QString::number(I);
    static const char* Sources[] = {"DIFFUSE", "CURRENT", "TEXTURE", "TFACTOR"};
    static const char* Modifiers[] = {"", " COMPLEMENT", " ALPHAREPLICATE", " COMP. ALPHAREP"};
    // Quotient and remainder by 4 split the index into source and modifier. Index 9 gives source 2
    // and modifier 1, shown as TEXTURE COMPLEMENT.
    return QStringLiteral("  ") + QString::fromLatin1(Sources[I / 4]) + QString::fromLatin1(Modifiers[I % 4]);
}
QString TexCoordName(int32_t I) {
    static const char* Names[] = {"Software (standard)",
                                  "Direct3D (faster, but no modifiers)",
                                  "CAMERASPACENORMAL (no modifiers)",
                                  "CAMERASPACEPOSITION (no modifiers)",
                                  "CAMERASPACEREFLECTIONVECTOR (no modifiers)",
                                  "SPHEREMAP (no modifiers)"};
    return I >= 0 && I < 6 ? QString::fromLatin1(Names[I]) : QString::number(I);
}
QString BoolText(bool Value) {
    return Value ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// Entries of Taken from Count on become the Own ones; every entry keeps the
// own device number.
template <typename Entries>
void KeepOwnBeyondCount(Entries& Taken, const Entries& Own, int32_t Count) {
    // Both lists must have the same length, since Own is indexed by positions of Taken. With Count
    // 2, entries 0 and 1 keep the taken link, and from entry 2 on the own ones are put back.
    for (size_t i = 0; i < Taken.size(); ++i) {
        if (int64_t(i) >= Count)
            Taken[i] = Own[i];
        // Runs for the taken entries as well: the number identifies this command's device and must
        // not come from the other command.
        Taken[i].Nr = Own[i].Nr;
    }
}

// The stored forms hold at most QuovantaModifiers_MAX modifier and
// QuovantaLights_MAX light links; a record holding more (the device's status
// has room for more lights) is stored with its first ones.
int32_t StoredModifiersCount(const TZRL_SetParametersStatus& p) {
    // A negative count becomes 0, so the written count always matches the number of links written
    // after it.
    return std::clamp(p.UsedModifiers.ModifiersCount, 0, QuovantaModifiers_MAX);
}
int32_t StoredLightsCount(const TZRL_SetParametersStatus& p) {
    return std::clamp(p.UsedLights.LightsCount, 0, QuovantaLights_MAX);
}

// Describes a link by its absolute target and its relative distance. From address 10, a link of 5
// reads "device[15] (relative: 5)".
QString LinkText(int32_t Address, int32_t Relative) {
    if (Relative == 0)
        return QStringLiteral("Self");
    const int32_t absolute = Address + Relative;
    QString text = QStringLiteral("device[") + QString::number(absolute) + QStringLiteral("] (relative: ") +
                   QString::number(Relative) + QStringLiteral(")");
    // The mark at the end shows that the link leads outside the valid address range; the text is
    // still produced.
    if (absolute < 0 || absolute > QuovantaObjectAddress_MAX)
        text += QStringLiteral(" !");
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Stored forms

void TQuovantaObjectSetParametersCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TQuovantaCustomSetParametersCommand::WriteData(F, S);
    const TZRL_SetParametersStatus& p = SetParametersStatus;
    F.WriteInteger(S, QStringLiteral("DrawOrder"), p.DrawOrder);
    F.WriteInteger(S, QStringLiteral("DrawMethod"), p.DrawMethod);
    // The key differs from the field name. Keys belong to the stored format, so renaming one to
    // match its field would make existing records fall back to the default.
    F.WriteInteger(S, QStringLiteral("DrawFillMethod"), p.DrawFillMode);
    F.WriteInteger(S, QStringLiteral("ConnectedToObject"), p.ConnectedToObject);
    F.WriteInteger(S, QStringLiteral("ConnectedToScene"), p.ConnectedToScene);
    F.WriteInteger(S, QStringLiteral("ConnectedShaderUsesScene"), p.ConnectedShaderUsesScene);
    F.WriteInteger(S, QStringLiteral("RotationOrder"), p.RotationOrder);
    F.WriteBoolean(S, QStringLiteral("BlendModeEnabled"), p.BlendModeEnabled);
    F.WriteBoolean(S, QStringLiteral("AlphaTestEnabled"), p.AlphaTestEnabled);
    F.WriteBoolean(S, QStringLiteral("DepthTestEnabled"), p.DepthTestEnabled);
    F.WriteBoolean(S, QStringLiteral("ClearRendertargetEnabled"), p.ClearRendertargetEnabled);
    F.WriteBoolean(S, QStringLiteral("ZBufferReadOnly"), p.ZBufferReadOnly);
    F.WriteBoolean(S, QStringLiteral("ZBufferClearBefore"), p.ZBufferClearbefore);
    F.WriteFloat(S, QStringLiteral("ZBufferClearValue"), p.ZBufferClearValue);
    F.WriteInteger(S, QStringLiteral("BlendSourceFunc"), p.BlendSourceFunc);
    F.WriteInteger(S, QStringLiteral("BlendDestFunc"), p.BlendDestFunc);
    F.WriteInteger(S, QStringLiteral("AlphaFunc"), p.AlphaFunc);
    F.WriteInteger(S, QStringLiteral("DepthFunc"), p.DepthFunc);
    F.WriteBoolean(S, QStringLiteral("AutoAlphaTestEnabled"), p.AutoAlphaTestEnabled);
    // Stage by stage, all fields of stage 0 first. For the text form this order only affects how
    // the record looks, as reading goes by key.
    for (int32_t i = 0; i < 3; ++i)
        for (const TStageField& f : StageFields)
            F.WriteInteger(S, Stage(f.Key, i), StageValue(p, f, i));
    // Count and loop use the same limited number; LoadData relies on the count to know which
    // numbered keys to ask for.
    F.WriteInteger(S, QStringLiteral("UsedModifiersCount"), StoredModifiersCount(p));
    for (int32_t i = 0; i < StoredModifiersCount(p); ++i)
        F.WriteInteger(S, Indexed("UsedModifier_", i), p.UsedModifiers.Modifiers[size_t(i)].Address);
    F.WriteBoolean(S, QStringLiteral("InvertNormalVectors"), p.UsedLights.InvertNormalVectors);
    F.WriteBoolean(S, QStringLiteral("FlatLights"), p.UsedLights.FlatLights);
    F.WriteInteger(S, QStringLiteral("UsedLightsCount"), StoredLightsCount(p));
    for (int32_t j = 0; j < StoredLightsCount(p); ++j) {
        F.WriteInteger(S, Indexed("UsedLight_", j), p.UsedLights.Lights[size_t(j)].Address);
        F.WriteBoolean(S, Indexed("UsedLightCS_", j), p.UsedLights.Lights[size_t(j)].CastsShadows);
        F.WriteBoolean(S, Indexed("UsedLightRS_", j), p.UsedLights.Lights[size_t(j)].ReceivesShadows);
    }
    F.WriteInteger(S, QStringLiteral("UsedFogDevice"), p.UsedFogDevice);
    F.WriteInteger(S, QStringLiteral("Rendertarget_RelativeDevice"), p.Rendertarget_RelativeDevice);
    F.WriteInteger(S, QStringLiteral("Rendertarget_TextureLevel"), p.Rendertarget_TextureLevel);
}

bool TQuovantaObjectSetParametersCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    if (!TQuovantaCustomSetParametersCommand::LoadData(F, S))
        return false;
    // A freshly constructed status supplies the defaults, so a record without a key gets the
    // standard value for most settings, not the one the command held before.
    const TZRL_SetParametersStatus d;
    TZRL_SetParametersStatus& p = SetParametersStatus;
    const auto integer = [&](const char* Key, int64_t Default) {
        return int32_t(F.ReadInteger(S, QString::fromLatin1(Key), Default));
    };
    const auto boolean = [&](const char* Key, bool Default) {
        return F.ReadBoolean(S, QString::fromLatin1(Key), Default);
    };
    p.DrawOrder = integer("DrawOrder", d.DrawOrder);
    p.DrawMethod = TDrawMethod(integer("DrawMethod", d.DrawMethod));
    p.DrawFillMode = TDrawFillMode(integer("DrawFillMethod", d.DrawFillMode));
    p.ConnectedToObject = integer("ConnectedToObject", d.ConnectedToObject);
    p.ConnectedToScene = integer("ConnectedToScene", d.ConnectedToScene);
    p.ConnectedShaderUsesScene = integer("ConnectedShaderUsesScene", d.ConnectedShaderUsesScene);
    p.RotationOrder = TRotationOrder(integer("RotationOrder", d.RotationOrder));
    p.BlendModeEnabled = boolean("BlendModeEnabled", d.BlendModeEnabled);
    p.AlphaTestEnabled = boolean("AlphaTestEnabled", d.AlphaTestEnabled);
    p.DepthTestEnabled = boolean("DepthTestEnabled", d.DepthTestEnabled);
    p.ClearRendertargetEnabled = boolean("ClearRendertargetEnabled", d.ClearRendertargetEnabled);
    p.ZBufferReadOnly = boolean("ZBufferReadOnly", d.ZBufferReadOnly);
    p.ZBufferClearbefore = boolean("ZBufferClearBefore", d.ZBufferClearbefore);
    p.ZBufferClearValue = float(F.ReadFloat(S, QStringLiteral("ZBufferClearValue"), d.ZBufferClearValue));
    p.BlendSourceFunc = integer("BlendSourceFunc", d.BlendSourceFunc);
    p.BlendDestFunc = integer("BlendDestFunc", d.BlendDestFunc);
    p.AlphaFunc = integer("AlphaFunc", d.AlphaFunc);
    p.DepthFunc = integer("DepthFunc", d.DepthFunc);
    p.AutoAlphaTestEnabled = boolean("AutoAlphaTestEnabled", d.AutoAlphaTestEnabled);
    // The default is taken per stage as well, because the image stage and the mask stages need not
    // share the same standard values.
    for (int32_t i = 0; i < 3; ++i)
        for (const TStageField& f : StageFields)
            SetStageValue(p, f, i, int32_t(F.ReadInteger(S, Stage(f.Key, i), StageValue(d, f, i))));
    // Limited before the loop, because the count bounds the index into the modifier entries. A
    // missing count means no modifiers, and entries beyond the count are not touched.
    p.UsedModifiers.ModifiersCount = std::clamp(integer("UsedModifiersCount", 0), 0, QuovantaModifiers_MAX);
    for (int32_t i = 0; i < p.UsedModifiers.ModifiersCount; ++i)
        p.UsedModifiers.Modifiers[size_t(i)].Address = int32_t(F.ReadInteger(S, Indexed("UsedModifier_", i), 0));
    p.UsedLights.InvertNormalVectors = boolean("InvertNormalVectors", p.UsedLights.InvertNormalVectors);
    p.UsedLights.FlatLights = boolean("FlatLights", p.UsedLights.FlatLights);
    // Same rule as for the modifiers: a missing count gives no lights, and a larger one is cut to
    // what the stored form can hold.
    p.UsedLights.LightsCount = std::clamp(integer("UsedLightsCount", 0), 0, QuovantaLights_MAX);
    for (int32_t j = 0; j < p.UsedLights.LightsCount; ++j) {
        const size_t at = size_t(j);
        p.UsedLights.Lights[at].Address = int32_t(F.ReadInteger(S, Indexed("UsedLight_", j), 0));
        p.UsedLights.Lights[at].CastsShadows =
            F.ReadBoolean(S, Indexed("UsedLightCS_", j), p.UsedLights.Lights[at].CastsShadows);
        p.UsedLights.Lights[at].ReceivesShadows =
            F.ReadBoolean(S, Indexed("UsedLightRS_", j), p.UsedLights.Lights[at].ReceivesShadows);
    }
    p.UsedFogDevice = integer("UsedFogDevice", p.UsedFogDevice);
    // A fog link leading outside the address range is dropped. At address 3 a stored link of -5
    // would give -2 and becomes no connection. The sum is formed in 64 bits so that an extreme
    // stored link cannot overflow before it is tested.
    if (int64_t(Address()) + p.UsedFogDevice < 0 ||
        int64_t(Address()) + p.UsedFogDevice > QuovantaObjectAddress_MAX)
        p.UsedFogDevice = QuovantaNoConnection;
    p.Rendertarget_RelativeDevice = integer("Rendertarget_RelativeDevice", p.Rendertarget_RelativeDevice);
    p.Rendertarget_TextureLevel = integer("Rendertarget_TextureLevel", p.Rendertarget_TextureLevel);
    // Runs after all stage values are loaded, since operation and both arguments must be known
    // together. Colour and alpha are converted independently of each other.
    for (size_t i = 0; i < 2; ++i) {
        PutTextureIntoArgument1(p.TexColorOp[i], p.TexColorArg1[i], p.TexColorArg2[i]);
        PutTextureIntoArgument1(p.TexAlphaOp[i], p.TexAlphaArg1[i], p.TexAlphaArg2[i]);
    }
    return true;
}

void TQuovantaObjectSetParametersCommand::BinaryWriteData(TZRLFileStream& F) {
    TQuovantaCustomSetParametersCommand::BinaryWriteData(F);
    const TZRL_SetParametersStatus& p = SetParametersStatus;
    // No keys are written from here on, so BinaryReadData must read the same types in the same
    // order. AutoAlphaTestEnabled is part of the text form only.
    F.WriteInteger(p.DrawOrder);
    F.WriteInteger(p.DrawMethod);
    F.WriteInteger(p.DrawFillMode);
    F.WriteInteger(p.ConnectedToObject);
    F.WriteInteger(p.ConnectedToScene);
    F.WriteInteger(p.ConnectedShaderUsesScene);
    F.WriteInteger(p.RotationOrder);
    F.WriteBoolean(p.BlendModeEnabled);
    F.WriteBoolean(p.AlphaTestEnabled);
    F.WriteBoolean(p.DepthTestEnabled);
    F.WriteBoolean(p.ClearRendertargetEnabled);
    F.WriteBoolean(p.ZBufferReadOnly);
    F.WriteBoolean(p.ZBufferClearbefore);
    F.WriteFloat(p.ZBufferClearValue);
    F.WriteInteger(p.BlendSourceFunc);
    F.WriteInteger(p.BlendDestFunc);
    F.WriteInteger(p.AlphaFunc);
    F.WriteInteger(p.DepthFunc);
    // Same table and same nesting as in the reader; swapping the loops on one side alone would mix
    // up stages and fields.
    for (int32_t i = 0; i < 3; ++i)
        for (const TStageField& f : StageFields)
            F.WriteInteger(StageValue(p, f, i));
    // The count precedes its links because the reader needs it to find where the modifiers end and
    // the light settings begin.
    F.WriteInteger(StoredModifiersCount(p));
    for (int32_t i = 0; i < StoredModifiersCount(p); ++i)
        F.WriteInteger(p.UsedModifiers.Modifiers[size_t(i)].Address);
    F.WriteBoolean(p.UsedLights.InvertNormalVectors);
    F.WriteBoolean(p.UsedLights.FlatLights);
    // Each light takes three values: the link, then casting, then receiving shadows. The reader
    // consumes them in such triples.
    F.WriteInteger(StoredLightsCount(p));
    for (int32_t j = 0; j < StoredLightsCount(p); ++j) {
        F.WriteInteger(p.UsedLights.Lights[size_t(j)].Address);
        F.WriteBoolean(p.UsedLights.Lights[size_t(j)].CastsShadows);
        F.WriteBoolean(p.UsedLights.Lights[size_t(j)].ReceivesShadows);
    }
    F.WriteInteger(p.UsedFogDevice);
    F.WriteInteger(p.Rendertarget_RelativeDevice);
    F.WriteInteger(p.Rendertarget_TextureLevel);
}

bool TQuovantaObjectSetParametersCommand::BinaryReadData(TZRLFileStream& F) {
    if (!TQuovantaCustomSetParametersCommand::BinaryReadData(F))
        return false;
    // Read into a copy: a refused record leaves the command as it was.
    TZRL_SetParametersStatus p = SetParametersStatus;
    p.DrawOrder = F.ReadInteger();
    p.DrawMethod = TDrawMethod(F.ReadInteger());
    p.DrawFillMode = TDrawFillMode(F.ReadInteger());
    p.ConnectedToObject = F.ReadInteger();
    p.ConnectedToScene = F.ReadInteger();
    p.ConnectedShaderUsesScene = F.ReadInteger();
    p.RotationOrder = TRotationOrder(F.ReadInteger());
    p.BlendModeEnabled = F.ReadBoolean();
    p.AlphaTestEnabled = F.ReadBoolean();
    p.DepthTestEnabled = F.ReadBoolean();
    p.ClearRendertargetEnabled = F.ReadBoolean();
    p.ZBufferReadOnly = F.ReadBoolean();
    p.ZBufferClearbefore = F.ReadBoolean();
    p.ZBufferClearValue = float(F.ReadFloat());
    p.BlendSourceFunc = F.ReadInteger();
    p.BlendDestFunc = F.ReadInteger();
    p.AlphaFunc = F.ReadInteger();
    p.DepthFunc = F.ReadInteger();
    for (int32_t i = 0; i < 3; ++i)
        for (const TStageField& f : StageFields)
            SetStageValue(p, f, i, F.ReadInteger());
    // Counts beyond the record's room are read through and cut, so that the
    // next record is found where the stored count puts it.
    const int32_t modifiers = F.ReadInteger();
    // Tested before the count is used: after a failed read its value means nothing, and a negative
    // one cannot be a number of links.
    if (F.ReadFailed() || modifiers < 0)
        return false;
    p.UsedModifiers.ModifiersCount = std::min(modifiers, QuovantaModifiers_MAX);
    // The failure test in the condition ends the loop when the data runs out, so a damaged, very
    // large count does not keep it running to the end.
    for (int32_t i = 0; i < modifiers && !F.ReadFailed(); ++i) {
        const int32_t link = F.ReadInteger();
        if (i < QuovantaModifiers_MAX)
            p.UsedModifiers.Modifiers[size_t(i)].Address = link;
    }
    p.UsedLights.InvertNormalVectors = F.ReadBoolean();
    p.UsedLights.FlatLights = F.ReadBoolean();
    // Treated like the modifier count: refused when negative or unread, otherwise read in full and
    // kept up to the limit.
    const int32_t lights = F.ReadInteger();
    if (F.ReadFailed() || lights < 0)
        return false;
    p.UsedLights.LightsCount = std::min(lights, QuovantaLights_MAX);
    for (int32_t j = 0; j < lights && !F.ReadFailed(); ++j) {
        const int32_t link = F.ReadInteger();
        const bool cs = F.ReadBoolean();
        const bool rs = F.ReadBoolean();
        // All three values are read before this test, so a light beyond the limit is still
        // consumed completely and the next one starts at the right place.
        if (j < QuovantaLights_MAX) {
            p.UsedLights.Lights[size_t(j)].Address = link;
            p.UsedLights.Lights[size_t(j)].CastsShadows = cs;
            p.UsedLights.Lights[size_t(j)].ReceivesShadows = rs;
        }
    }
    p.UsedFogDevice = F.ReadInteger();
    p.Rendertarget_RelativeDevice = F.ReadInteger();
    p.Rendertarget_TextureLevel = F.ReadInteger();
    // One test covers all reads since the last one. Whatever they delivered is only in the copy,
    // which is dropped here.
    if (F.ReadFailed())
        return false;
    SetParametersStatus = p;
    // Called after the new status is in place, so that the forced update works with the values
    // just read.
    QuovantaCommandHooks().ForceUpdateToDevice(Address(), false);
    return true;
}

void TQuovantaObjectSetParametersCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand,
                                                                       bool Also_Dauer) {
    TQuovantaCustomSetParametersCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // The base class has already taken what it can from any command. If the other command is null,
    // of another type or this very one, the parameters stay as they are.
    auto* other = dynamic_cast<TQuovantaObjectSetParametersCommand*>(ACommand);
    if (!other || other == this)
        return;
    // Everything but the change mark, the automatic alpha test and the
    // z-buffer clearing.
    TZRL_SetParametersStatus p = other->SetParametersStatus;
    const TZRL_SetParametersStatus& own = SetParametersStatus;
    // The values listed here are put back into the copy before it replaces the status as a whole.
    // A new field is therefore taken over from the other command unless it is added to this list.
    p.SetParametersStatusChanged = own.SetParametersStatusChanged;
    p.AutoAlphaTestEnabled = own.AutoAlphaTestEnabled;
    p.ZBufferClearbefore = own.ZBufferClearbefore;
    p.ZBufferClearValue = own.ZBufferClearValue;
    p.ConnectedShaderUsesScene_Nr = own.ConnectedShaderUsesScene_Nr;
    p.ConnectedToScene_Nr = own.ConnectedToScene_Nr;
    p.ConnectedToObject_Nr = own.ConnectedToObject_Nr;
    p.UsedMaskCoords_Nr = own.UsedMaskCoords_Nr;
    p.UsedFogDevice_Nr = own.UsedFogDevice_Nr;
    p.Rendertarget_RelativeDevice_Nr = own.Rendertarget_RelativeDevice_Nr;
    // The device numbers stay the own ones, and so do the entries beyond the
    // counts.
    KeepOwnBeyondCount(p.UsedModifiers.Modifiers, own.UsedModifiers.Modifiers, p.UsedModifiers.ModifiersCount);
    KeepOwnBeyondCount(p.UsedLights.Lights, own.UsedLights.Lights, p.UsedLights.LightsCount);
    SetParametersStatus = p;
}

void TQuovantaObjectSetParametersCommand::LoadActualDataFromLocatorPos() {
    TQuovantaCustomSetParametersCommand::LoadActualDataFromLocatorPos();
    TZRL_SetParametersStatus shown;
    // The status is replaced only when the hook reports success; otherwise the command keeps its
    // parameters and the local one is discarded.
    if (QuovantaCommandHooks().CurrentSetParametersStatus(Address(), shown))
        SetParametersStatus = shown;
}

// ---------------------------------------------------------------------------
// The edit hint

QString TQuovantaObjectSetParametersCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                                TGetModeDescriptionLevels Level) {
    // Mode 0 has no description at all, not even the parts of the base class.
    if (AMode == TMehrSpurmodus(0))
        return QString();
    using Base = TQuovantaCustomSetParametersCommand;
    QString result;
    // The parts are appended in a fixed order, first, middle, last, whichever combination is
    // requested. The settings of this class belong to the middle part, behind the base text.
    if (Level.Contains(gmdlFirst))
        result += Base::GetModeDescription(AMode, {gmdlFirst});
    if (Level.Contains(gmdlMiddle)) {
        result += Base::GetModeDescription(AMode, {gmdlMiddle});
        // The reference for the hint: most settings get a line only when they differ from a
        // freshly constructed status, which keeps the hint short.
        const TZRL_SetParametersStatus d;
        const TZRL_SetParametersStatus& p = SetParametersStatus;
        const int32_t a = Address();
        // Puts the line break in front of the text, so every line continues what is already there
        // and the result does not end with an empty line.
        const auto line = [&](const QString& Text) { result += QStringLiteral("\r\n") + Text; };
        if (p.DrawOrder != d.DrawOrder)
            line(QStringLiteral("Draw order: ") + QString::number(p.DrawOrder));
        if (p.DrawMethod != d.DrawMethod)
            line(QStringLiteral("Draw method: ") +
                 (p.DrawMethod == dmQuick
                      ? QStringLiteral("Quick-draw: Fastest, but many drawing-errors at non-flat objects")
                      : QStringLiteral("Sorted-draw (Behind to front): Slow, but nearly no drawing-errors "
                                       "for any objects")));
        if (p.DrawFillMode != d.DrawFillMode)
            line(QStringLiteral("Draw fillmethod: ") +
                 TableName({"Points", "Wireframe", "Solid (Standard)"}, p.DrawFillMode).trimmed());
        if (p.ConnectedToObject != d.ConnectedToObject)
            line(QStringLiteral("Connected to object-") + LinkText(a, p.ConnectedToObject));
        if (p.ConnectedToScene != d.ConnectedToScene)
            line(QStringLiteral("Connected to scene-") + LinkText(a, p.ConnectedToScene));
        if (p.ConnectedShaderUsesScene != d.ConnectedShaderUsesScene)
            line(QStringLiteral("Shader uses camera of-") + LinkText(a, p.ConnectedShaderUsesScene));
        if (p.RotationOrder != d.RotationOrder)
            line(
                QStringLiteral("Rotation order: ") +
                TableName({"Z Y X", "Z X Y", "Y X Z", "Y Z X", "X Z Y", "X Y Z"}, p.RotationOrder).trimmed());
        // The three settings are shown as a group: if one differs, the reader also sees the state
        // of the others. The compare function has an effect only with the test enabled and is left
        // out otherwise.
        if (p.AlphaTestEnabled != d.AlphaTestEnabled || p.AutoAlphaTestEnabled != d.AutoAlphaTestEnabled ||
            p.AlphaFunc != d.AlphaFunc) {
            line(QStringLiteral("Automatic Alpha-test: ") + BoolText(p.AutoAlphaTestEnabled));
            line(QStringLiteral("AlphaTest: ") + BoolText(p.AlphaTestEnabled));
            if (p.AlphaTestEnabled)
                line(QStringLiteral("  - AlphaFunc: ") + CompareName(p.AlphaFunc));
        }
        // Same pattern as the alpha test: one difference shows the group, and the details appear
        // only while the depth test is on.
        if (p.DepthTestEnabled != d.DepthTestEnabled || p.DepthFunc != d.DepthFunc ||
            p.ZBufferReadOnly != d.ZBufferReadOnly) {
            line(QStringLiteral("DepthTest: ") + BoolText(p.DepthTestEnabled));
            if (p.DepthTestEnabled) {
                line(QStringLiteral("  - DepthFunc: ") + CompareName(p.DepthFunc));
                line(QStringLiteral("  - Z-buffer read only: ") + BoolText(p.ZBufferReadOnly));
            }
        }
        if (p.ZBufferClearbefore != d.ZBufferClearbefore)
            line(QStringLiteral("Z-buffer is cleared before drawing with: ") +
                 QString::number(double(p.ZBufferClearValue), 'f', 7));
        if (p.ClearRendertargetEnabled != d.ClearRendertargetEnabled)
            line(QStringLiteral("Rendertarget is NOT cleared before drawing"));
        for (size_t i = 0; i < 3; ++i) {
            // The heading appears for every stage, even when no setting below it differs. Stage 0
            // is the image, and stages 1 and 2 are named Mask 1 and Mask 2.
            line(i == 0 ? QStringLiteral("Image (stage 0) status:")
                        : QStringLiteral("Mask ") + QString::number(i) + QStringLiteral(" status:"));
            // Takes a pointer to the field, so the same comparison at the current stage works for
            // the signed and the unsigned arrays.
            const auto differs = [&](auto Field) {
                return (p.*Field)[i] != (d.*Field)[i];
            };
            if (differs(&TZRL_SetParametersStatus::UsedMaskCoords))
                line(QStringLiteral(" - Used mask-coordinates-") + LinkText(a, p.UsedMaskCoords[i]));
            if (differs(&TZRL_SetParametersStatus::TexFilterMIN))
                line(QStringLiteral(" - Filter MIN: ") + FilterName(p.TexFilterMIN[i]));
            if (differs(&TZRL_SetParametersStatus::TexFilterMAG))
                line(QStringLiteral(" - Filter MAG: ") + FilterName(p.TexFilterMAG[i]));
            if (differs(&TZRL_SetParametersStatus::MaxAnisotropy))
                line(QStringLiteral(" - Max anisotropy: ") + QString::number(p.MaxAnisotropy[i]));
            if (differs(&TZRL_SetParametersStatus::TexFilterMIP))
                line(QStringLiteral(" - Mipmapping: ") + MipmapName(p.TexFilterMIP[i]));
            if (differs(&TZRL_SetParametersStatus::TexAddressU))
                line(QStringLiteral(" - Addressing U (X): ") + AddressingName(p.TexAddressU[i]));
            if (differs(&TZRL_SetParametersStatus::TexAddressV))
                line(QStringLiteral(" - Addressing V (Y): ") + AddressingName(p.TexAddressV[i]));
            if (differs(&TZRL_SetParametersStatus::TexColorOp))
                line(QStringLiteral(" - Color-operation: ") + OperationName(p.TexColorOp[i]));
            if (differs(&TZRL_SetParametersStatus::TexColorArg1))
                line(QStringLiteral(" - Color-op-argument1: ") + ArgumentName(p.TexColorArg1[i]));
            if (differs(&TZRL_SetParametersStatus::TexColorArg2))
                line(QStringLiteral(" - Color-op-argument2: ") + ArgumentName(p.TexColorArg2[i]));
            if (differs(&TZRL_SetParametersStatus::TexAlphaOp))
                line(QStringLiteral(" - Alpha-operation: ") + OperationName(p.TexAlphaOp[i]));
            if (differs(&TZRL_SetParametersStatus::TexAlphaArg1))
                line(QStringLiteral(" - Alpha-op-argument1: ") + ArgumentName(p.TexAlphaArg1[i]));
            if (differs(&TZRL_SetParametersStatus::TexAlphaArg2))
                line(QStringLiteral(" - Alpha-op-argument2: ") + ArgumentName(p.TexAlphaArg2[i]));
            if (differs(&TZRL_SetParametersStatus::TexCoordOp))
                line(QStringLiteral(" - Automatic texture-coordinates: ") + TexCoordName(p.TexCoordOp[i]));
        }
        // A changed blend function also shows the group while blending is off, but then only with
        // the line saying that it is disabled.
        if (p.BlendModeEnabled != d.BlendModeEnabled || p.BlendSourceFunc != d.BlendSourceFunc ||
            p.BlendDestFunc != d.BlendDestFunc) {
            line(QStringLiteral("BlendMode: ") + BoolText(p.BlendModeEnabled));
            if (p.BlendModeEnabled) {
                line(QStringLiteral("  - BlendSourceFunc: ") + BlendSourceName(p.BlendSourceFunc));
                line(QStringLiteral("  - BlendDestFunc: ") + BlendDestName(p.BlendDestFunc));
            }
        }
        // Links have no default to compare with here; the list appears as soon as there is at
        // least one.
        if (p.UsedModifiers.ModifiersCount > 0) {
            QStringList links;
            for (int32_t i = 0; i < p.UsedModifiers.ModifiersCount; ++i)
                links << LinkText(a, p.UsedModifiers.Modifiers[size_t(i)].Address);
            line(QStringLiteral("Modifiers: ") + links.join(QStringLiteral(", ")));
        }
        if (p.UsedLights.LightsCount > 0) {
            QStringList links;
            for (int32_t j = 0; j < p.UsedLights.LightsCount; ++j)
                links << LinkText(a, p.UsedLights.Lights[size_t(j)].Address);
            // The two light options are shown only together with lights, so without any light they
            // do not appear even when set.
            line(QStringLiteral("Lights: ") + links.join(QStringLiteral(", ")));
            if (p.UsedLights.InvertNormalVectors)
                line(QStringLiteral("  - Light backside of object"));
            if (p.UsedLights.FlatLights)
                line(QStringLiteral("  - Object is flat"));
        }
        if (p.UsedFogDevice != QuovantaNoConnection)
            line(QStringLiteral("Fog: ") + LinkText(a, p.UsedFogDevice));
    }
    if (Level.Contains(gmdlLast))
        result += Base::GetModeDescription(AMode, {gmdlLast});
    return result;
}

// ---------------------------------------------------------------------------
// Links across address moves

TQuovantaObjectLoadObjectCommand* TQuovantaObjectSetParametersCommand::Resolve(int32_t Link) {
    // Neither value names another command: 0 is the object itself, which moves along with the
    // command, and the other means that nothing is linked. Both give null, as does an unsuccessful
    // search.
    if (Link == 0 || Link == QuovantaNoConnection)
        return nullptr;
    TQuovantaObjectLoadObjectCommand* found = nullptr;
    FindReferenceLoadObjectCommand(found, Address() + Link, false, false, 0, 0, nullptr);
    return found;
}

// Must run while addresses and links still fit together. It records the commands behind the links
// as pointers, which stay right when the address numbers change.
void TQuovantaObjectSetParametersCommand::UpdateConnections() {
    TQuovantaCustomSetParametersCommand::UpdateConnections();
    const TZRL_SetParametersStatus& p = SetParametersStatus;
    // Starts with empty lists. Without this a second call would append to the first one's entries,
    // and their number would no longer match the counts tested in CheckConnections.
    FMarks = TConnectionMarks();
    FMarks.ConnectedToRendertarget = Resolve(p.Rendertarget_RelativeDevice);
    FMarks.ConnectedShaderUsesScene = Resolve(p.ConnectedShaderUsesScene);
    FMarks.ConnectedToScene = Resolve(p.ConnectedToScene);
    FMarks.ConnectedToObject = Resolve(p.ConnectedToObject);
    FMarks.UsedFogDevice = Resolve(p.UsedFogDevice);
    // Unresolved links are stored as null instead of being skipped, so that position i in each
    // list keeps belonging to link i.
    for (size_t i = 0; i < 3; ++i)
        FMarks.UsedMaskDevice.push_back(Resolve(p.UsedMaskCoords[i]));
    for (int32_t i = 0; i < p.UsedModifiers.ModifiersCount; ++i)
        FMarks.UsedModifiers.push_back(Resolve(p.UsedModifiers.Modifiers[size_t(i)].Address));
    for (int32_t j = 0; j < p.UsedLights.LightsCount; ++j)
        FMarks.UsedLights.push_back(Resolve(p.UsedLights.Lights[size_t(j)].Address));
}

// Corrects one link after a move. A remembered command gives the answer directly; without one the
// target is searched for, and if none is found the link stays unchanged. LinkOf reads the same
// kind of link from another command and may be null; Stage is merely passed on to it.
void TQuovantaObjectSetParametersCommand::CheckLink(
    int32_t& Link, TQuovantaObjectLoadObjectCommand* Mark, int32_t AddressDiff,
    int32_t (*LinkOf)(const TZRL_SetParametersStatus&, int32_t), int32_t Stage) {
    if (Mark) {
        // Example: a command at address 10 with link 5 remembered the object at 15. If the command
        // now stands at 12 and the object is still at 15, the link becomes 3. If both moved by 2,
        // it stays 5.
        Link = Mark->Address() - Address();
        return;
    }
    // Both special values are independent of addresses and must survive a move as they are.
    if (Link == 0 || Link == QuovantaNoConnection)
        return;
    TQuovantaObjectLoadObjectCommand* found = nullptr;
    // Starts as false, so the link of the found command is followed unless the search reports a
    // direct hit.
    bool direct = false;
    if (!FindReferenceLoadObjectCommand(found, Address() + Link, true, false, AddressDiff, Link, &direct))
        return;
    if (!direct && LinkOf) {
        // The object follows the link of the command it found.
        TCustomCommand* below = nullptr;
        // The search is limited to this class, which is what the cast below depends on.
        if (FindCommandBelowLoadObjectCommand(found, Class(), below)) {
            const int32_t theirs =
                LinkOf(static_cast<TQuovantaObjectSetParametersCommand*>(below)->SetParametersStatus, Stage);
            // A found command without a link of its own cannot be followed; the found object
            // itself then becomes the target below.
            if (theirs != 0 && theirs != QuovantaNoConnection) {
                // Their link is relative to their address and has to be converted to this one. If
                // the other command is at 20 with link 3 and this one at 8, the target is 23 and
                // the link becomes 15.
                Link = below->Address() + theirs - Address();
                return;
            }
        }
    }
    Link = found->Address() - Address();
}

// Second half of a move, to be called once the new addresses are set. Without a preceding
// UpdateConnections the marks are empty, and every link goes through the search using AddressDiff.
void TQuovantaObjectSetParametersCommand::CheckConnections(int32_t AddressDiff) {
    TQuovantaCustomSetParametersCommand::CheckConnections(AddressDiff);
    TZRL_SetParametersStatus& p = SetParametersStatus;
    CheckLink(
        p.Rendertarget_RelativeDevice, FMarks.ConnectedToRendertarget, AddressDiff,
        [](const TZRL_SetParametersStatus& S, int32_t) { return S.Rendertarget_RelativeDevice; }, 0);
    // Each call passes a reader for its own kind of link, so a scene link follows only another
    // command's scene link and never, say, its fog link.
    CheckLink(
        p.ConnectedShaderUsesScene, FMarks.ConnectedShaderUsesScene, AddressDiff,
        [](const TZRL_SetParametersStatus& S, int32_t) { return S.ConnectedShaderUsesScene; }, 0);
    CheckLink(
        p.ConnectedToScene, FMarks.ConnectedToScene, AddressDiff,
        [](const TZRL_SetParametersStatus& S, int32_t) { return S.ConnectedToScene; }, 0);
    CheckLink(
        p.ConnectedToObject, FMarks.ConnectedToObject, AddressDiff,
        [](const TZRL_SetParametersStatus& S, int32_t) { return S.ConnectedToObject; }, 0);
    CheckLink(
        p.UsedFogDevice, FMarks.UsedFogDevice, AddressDiff,
        [](const TZRL_SetParametersStatus& S, int32_t) { return S.UsedFogDevice; }, 0);
    // The list holds either one mark per stage or none, depending on whether UpdateConnections
    // ran. The stage number is passed on so that a followed link comes from the same stage of the
    // other command.
    for (int32_t i = 0; i < 3; ++i)
        CheckLink(
            p.UsedMaskCoords[size_t(i)],
            FMarks.UsedMaskDevice.size() == 3 ? FMarks.UsedMaskDevice[size_t(i)] : nullptr, AddressDiff,
            [](const TZRL_SetParametersStatus& S, int32_t At) { return S.UsedMaskCoords[size_t(At)]; }, i);
    // Marks belong to links by position. If the number of modifiers has changed since they were
    // recorded, the positions can no longer be relied on, so all marks are ignored and the links
    // are searched for instead.
    for (int32_t i = 0; i < p.UsedModifiers.ModifiersCount; ++i) {
        int32_t& link = p.UsedModifiers.Modifiers[size_t(i)].Address;
        TQuovantaObjectLoadObjectCommand* mark =
            int32_t(FMarks.UsedModifiers.size()) == p.UsedModifiers.ModifiersCount
                ? FMarks.UsedModifiers[size_t(i)]
                : nullptr;
        if (link != QuovantaNoConnection || mark)
            CheckLink(link, mark, AddressDiff, nullptr, 0);
    }
    // Same rule as for the modifiers. Neither passes a reader, so these links always lead to the
    // found object itself and do not follow another command's list.
    for (int32_t j = 0; j < p.UsedLights.LightsCount; ++j) {
        int32_t& link = p.UsedLights.Lights[size_t(j)].Address;
        TQuovantaObjectLoadObjectCommand* mark = int32_t(FMarks.UsedLights.size()) == p.UsedLights.LightsCount
                                                     ? FMarks.UsedLights[size_t(j)]
                                                     : nullptr;
        if (link != QuovantaNoConnection || mark)
            CheckLink(link, mark, AddressDiff, nullptr, 0);
    }
    // The marks are valid for one move only. Kept longer, they would pull later edited links back
    // to the former targets, and the pointers could outlive the commands they refer to.
    FMarks = TConnectionMarks();
}

} // namespace marlith
