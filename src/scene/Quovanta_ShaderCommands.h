#pragma once

// The shader commands of the object track. An object whose load command
// renders with an effect file exposes 55 shader variables; the fade-all
// command fades all 70 shader values at once, a fade-value command fades up
// to four values of one shader sub-track (channel 0..20), whose variable,
// calculation and number of dimensions the object's load command assigns.

#include "scene/Quovanta_Commands.h"

namespace marlith {

inline constexpr int32_t QuovantaShaderChannel_MAX = 20;
inline constexpr int32_t QuovantaShaderFadeValueCount = 4;
// 30 float variables, 5 colours of four components, 20 shader-light
// variables.
inline constexpr int32_t QuovantaShaderFadeAllValuesCount = 70;

// The effect variable of a shader variable slot (0..54): "fShaderVar[0]" ..
// "fShaderVar[29]", "colorShaderVar[0]" .. "colorShaderVar[4]",
// "fShaderlightVar[0]" .. "fShaderlightVar[19]"; empty beyond.
QString QuovantaShaderVarName(int32_t Slot);

// The base that carries every behaviour of the fade-value command.
class TQuovantaCustomShaderFadeValueCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return QuovantaShaderFadeValueCount; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t /*Index*/) const override { return 0.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 10 : 0; }
    // The dimensions the load command in force assigns to the channel; 1
    // without load command or without access to the commands.
    int32_t Used_Num_Values() const override;
    // The effect's description of the assigned variable where it has one.
    QString Used_Value_Names(int32_t Index) const override;
    // Values beyond the used ones stay at their default. Reading a stored
    // command keeps every value as stored: while a project opens, the load
    // command that gives the count may not be read yet.
    void SetValue(int32_t Index, float Wert) override;
    // Only the used values count.
    bool AllValuesAreDefault() const override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;

private:
    bool FReadingStored = false;
    // The assignment of the command's channel by the load command on its
    // own address; false when there is none. Takes the command-list lock.
    bool ChannelAssignment(bool CheckAccessMode, int32_t& Slot, int32_t& Dimensions, QString* ShaderFile,
                           QString* Technique) const;
};

class TQuovantaShaderFadeValueCommand : public TQuovantaCustomShaderFadeValueCommand {
public:
    using TQuovantaCustomShaderFadeValueCommand::TQuovantaCustomShaderFadeValueCommand;
    static TCommandClass Class();
};

class TQuovantaShaderFadeAllValuesCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return QuovantaShaderFadeAllValuesCount; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t /*Index*/) const override { return 0.0f; }
    TAnfasserMode AnfasserMode() const override { return amNone; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 10 : 0; }
    // Every value exactly 0 (a NaN is not).
    bool AllValuesAreDefault() const override;
    // Files before 5.001 kept values 10..29 under other keys.
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;

    // The command editor's names of the values ("fShaderVariable_0",
    // "ShaderColor_2_g", "fShaderlightVariable_19"): the value index, -1
    // for another name.
    static QString PropertyName(int32_t Index);
    static int32_t PropertyIndex(const QString& Name);
};

// A set-parameters command without values; no track offers it.
class TQuovantaShaderSetParametersCommand : public TQuovantaCustomSetParametersCommand {
public:
    using TQuovantaCustomSetParametersCommand::TQuovantaCustomSetParametersCommand;
    static TCommandClass Class();
    float MaxValue(int32_t /*Index*/) const override { return 1.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 10 : 0; }
    // The object device rebuilds its complete status after a read.
    bool BinaryReadData(TZRLFileStream& Datei) override;
};

} // namespace marlith
