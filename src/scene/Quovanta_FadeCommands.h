#pragma once

// The fade and mode commands of the Quovanta tracks: the global background,
// the object's colour, alpha, material parameters, position, rotation and
// scale, the mask coordinates, render targets, the modifier image, scene,
// camera, light and fog, the audio volume and the video offset of an
// object's media. Each class differs from its siblings only in its value
// table and its class facts; the light and fog mode commands also hold a few
// parameters of their own.

#include "render/devices/ZRL_Renderer_Types_Records.h"
#include "scene/Quovanta_Commands.h"

namespace marlith {

// ----- global track -----

class TQuovantaGlobalFadeBackgroundColorCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
};

class TQuovantaGlobalFadeBackgroundAlphaCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
};

class TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand
    : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
};

// Registered nowhere: no track offers it and no project brings one in.
class TQuovantaGlobalSetVideoDeviceToShowCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t /*Index*/) const override { return -1.0f; }
    float MinValue(int32_t /*Index*/) const override { return -1.0f; }
    float MaxValue(int32_t /*Index*/) const override { return 299.0f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    // Whole device numbers only (halves to the even number).
    void SetValue(int32_t Index, float Wert) override;
    void Add_Value(float& ResultValue, int32_t Steps, int32_t Index) override;
    using TQuovantaCustomFadeValuesCommand::Add_Value;
    int32_t BelongsToSubtrackTheme_ID(bool /*GroupMode*/) const override { return -1; }
};

// ----- object: colour, alpha, parameters, position, rotation, scale -----

class TQuovantaObjectFadeColorRGBCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
};

class TQuovantaObjectFadeColorACommand : public TQuovantaObjectFadeColorRGBCommand {
public:
    using TQuovantaObjectFadeColorRGBCommand::TQuovantaObjectFadeColorRGBCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
};

// The 43 material and texture values of TQuovanta_FadeParametersStatus.
inline constexpr int32_t QuovantaObjectFadeParametersCount = 43;

class TQuovantaObjectFadeParametersCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return QuovantaObjectFadeParametersCount; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t Index) const override;
    int32_t ValueTypes(int32_t Index) const override { return Index == 13 ? 1 : 0; }
    TAnfasserMode AnfasserMode() const override { return amNone; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
    // Always linear: the value given is ignored.
    void SetInterpolation(int32_t /*Value*/) override {
        TQuovantaCustomFadeScaleCommand::SetInterpolation(0);
    }
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
};

class TQuovantaObjectFadePositionCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
};

class TQuovantaObjectFadeRotationCommand : public TQuovantaCustomFadeRotationCommand {
public:
    using TQuovantaCustomFadeRotationCommand::TQuovantaCustomFadeRotationCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
};

class TQuovantaObjectFadeScaleCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
};

// ----- mask coordinates -----

class TQuovantaMaskCoordsFadePositionCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 2; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 3 : 0; }
};

class TQuovantaMaskCoordsFadeScaleCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 2; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 3 : 0; }
};

class TQuovantaMaskCoordsFadeRotationCommand : public TQuovantaCustomFadeRotationCommand {
public:
    using TQuovantaCustomFadeRotationCommand::TQuovantaCustomFadeRotationCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 3 : 0; }
};

// ----- render targets -----

class TQuovantaObjectRenderTargetClearColorRGBCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 9 : 0; }
};

class TQuovantaObjectRenderTargetClearColorACommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 9 : 0; }
};

class TQuovantaObjectRenderTargetMotionBlurFactorCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 9 : 0; }
};

// ----- modifier image -----

class TQuovantaModifierFadeEffectFactorCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t /*Index*/) const override { return 0.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
};

class TQuovantaModifierFadeEffectOffsetCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
};

class TQuovantaModifierFadePositionCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 2; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
};

class TQuovantaModifierFadeScaleCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 2; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
};

class TQuovantaModifierFadeRotationCommand : public TQuovantaCustomFadeRotationCommand {
public:
    using TQuovantaCustomFadeRotationCommand::TQuovantaCustomFadeRotationCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 1; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
};

// ----- audio volume and video offset of the object's media -----

inline constexpr int32_t QuovantaAudioVolumeValues = 20;
// The project's number of audio output channels (2 without a project), at
// most the 20 values of a volume point.
int32_t QuovantaAudioChannelsInUse();

class TQuovantaAudioVolumeCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return QuovantaAudioVolumeValues; }
    // The project's number of audio channels (at most the 20 values).
    int32_t Used_Num_Values() const override;
    float DefaultValue(int32_t /*Index*/) const override { return 1.0f; }
    float MinValue(int32_t /*Index*/) const override { return 0.0f; }
    float MaxValue(int32_t /*Index*/) const override { return 100.0f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 1 : 0; }
    // The outline of the volume point in its row, with the value handle
    // while it is the selected actual command.
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
};

class TQuovantastreamingMEDIAVideoOffsetCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    static constexpr float OffsetLimit = 36000000.0f;
    int32_t Num_Values() const override { return 1; }
    QString Value_Names(int32_t Index) const override;
    float MinValue(int32_t /*Index*/) const override { return -OffsetLimit; }
    float MaxValue(int32_t /*Index*/) const override { return OffsetLimit; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 8 : 0; }
};

// ----- light -----

// "No connection" of a link to another object.
inline constexpr int32_t QuovantaNoConnection = QuovantaNotConnected;

class TQuovantaLightFadeColorCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    float MinValue(int32_t /*Index*/) const override { return -100.0f; }
    float MaxValue(int32_t /*Index*/) const override { return 100.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 5 : 0; }
};

class TQuovantaLightSetParametersCommand : public TQuovantaCustomSetParametersCommand {
public:
    using TQuovantaCustomSetParametersCommand::TQuovantaCustomSetParametersCommand;
    static TCommandClass Class();

    int32_t LightType() const { return FLightType; }
    void SetLightType(int32_t Value) { FLightType = uint8_t(Value); }
    bool CastsShadows() const { return FCastsShadows; }
    void SetCastsShadows(bool Value) { FCastsShadows = Value; }
    int32_t ConnectedToObject() const { return FConnectedToObject; }
    void SetConnectedToObject(int32_t Value) { FConnectedToObject = Value; }

    float DefaultValue(int32_t Index) const override;
    float MaxValue(int32_t /*Index*/) const override { return 0.0f; }
    bool AllValuesAreDefault() const override;
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 5 : 0; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    void UpdateConnections() override;
    void CheckConnections(int32_t AddressDiff) override;

private:
    TQuovantaObjectLoadObjectCommand* ConnectionCommandMerker_Light = nullptr;
    uint8_t FLightType = ltDirectional;
    bool FCastsShadows = false;
    int32_t FConnectedToObject = QuovantaNoConnection;
};

inline constexpr int32_t QuovantaLightFadeParametersCount = 27;

class TQuovantaLightFadeParametersCommand : public TQuovantaCustomFadeScaleCommand {
public:
    using TQuovantaCustomFadeScaleCommand::TQuovantaCustomFadeScaleCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return QuovantaLightFadeParametersCount; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t Index) const override;
    float MinValue(int32_t Index) const override;
    float MaxValue(int32_t Index) const override;
    TAnfasserMode AnfasserMode() const override { return amNone; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 5 : 0; }
};

class TQuovantaLightFadePositionCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 5 : 0; }
};

class TQuovantaLightFadeRotationCommand : public TQuovantaCustomFadeRotationCommand {
public:
    using TQuovantaCustomFadeRotationCommand::TQuovantaCustomFadeRotationCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 5 : 0; }
};

// ----- fog -----

class TQuovantaFogFadeColorCommand : public TQuovantaCustomFadeColorValueCommand {
public:
    using TQuovantaCustomFadeColorValueCommand::TQuovantaCustomFadeColorValueCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 6 : 0; }
};

class TQuovantaFogSetParametersCommand : public TQuovantaCustomSetParametersCommand {
public:
    using TQuovantaCustomSetParametersCommand::TQuovantaCustomSetParametersCommand;
    static TCommandClass Class();

    int32_t FogType() const { return FFogType; }
    void SetFogType(int32_t Value) { FFogType = uint8_t(Value); }
    bool RangeFog() const { return FRangeFog; }
    void SetRangeFog(bool Value) { FRangeFog = Value; }

    float MaxValue(int32_t /*Index*/) const override { return 0.0f; }
    bool AllValuesAreDefault() const override;
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 6 : 0; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

private:
    uint8_t FFogType = ftNone;
    bool FRangeFog = false;
};

class TQuovantaFogFadeParametersCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t Index) const override;
    TAnfasserMode AnfasserMode() const override { return amNone; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 6 : 0; }
};

// ----- scene and camera -----

// The default camera Z of the default scene: -(0.5 / tan(28 degrees / 2)).
inline constexpr float QuovantaDefaultCameraZ = -2.0053904f;

class TQuovantaSceneFadeParametersCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 3; }
    QString Value_Names(int32_t Index) const override;
    float DefaultValue(int32_t Index) const override;
    float MinValue(int32_t /*Index*/) const override { return 0.0f; }
    float MaxValue(int32_t Index) const override { return Index == 0 ? 180.0f : 1000000.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 7 : 0; }
};

class TQuovantaSceneCameraFadePositionCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    float DefaultValue(int32_t Index) const override { return Index == 2 ? QuovantaDefaultCameraZ : 0.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 7 : 0; }
};

class TQuovantaSceneCameraFadeRotationCommand : public TQuovantaCustomFadeRotationCommand {
public:
    using TQuovantaCustomFadeRotationCommand::TQuovantaCustomFadeRotationCommand;
    static TCommandClass Class();
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 7 : 0; }
};

} // namespace marlith
