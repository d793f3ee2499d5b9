#include "model/ModelFakes.h"

#include <set>

using namespace marlith;
using namespace marlith::test;

namespace {

struct TExpectedEntry {
    const char* ClassName;
    int32_t ID;
    const char* CommandName;
    const char* Track;
    const char* TypeInfo;
};

// The stored class IDs: these numbers are in every project file.
const TExpectedEntry ExpectedRegistered[] = {
    {"TWaveReferenceCommand", 2, "Wave-reference", "TWaveSpurControl", "Wave-track"},
    {"TWaveVolumeCommand", 3, "Volume-point", "TWaveSpurControl", "Wave-track"},
    {"TControlCommand", 9, "Control-command", "TControlSpurControl", "Control-track"},
    {"TKTRWebControlStateCommand", 95, "ControlState-command", "TControlSpurControl", "Control-track"},
    {"TQuovantaSceneCameraFadePositionCommand", 45, "Scene: Cam. Position", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaSceneCameraFadeRotationCommand", 48, "Scene: Cam. Direction", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaSceneFadeParametersCommand", 86, "Scene: Fade-parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaGlobalFadeBackgroundColorCommand", 73, "Global: Clear-color RGB", "TQuovantaGlobalSpurControl",
     "Quovanta-track"},
    {"TQuovantaGlobalFadeBackgroundAlphaCommand", 91, "Global: Clear-color Alpha",
     "TQuovantaGlobalSpurControl", "Quovanta-track"},
    {"TQuovantaGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand", 92,
     "BT: Motion-blur factor", "TQuovantaGlobalSpurControl", "Quovanta-track"},
    {"TQuovantaGlobalSetCaptureCommandsCommand", 93, "Global: Capture-input commands",
     "TQuovantaGlobalSpurControl", "Quovanta-track"},
    {"TQuovantaObjectSetParametersCommand", 27, "Object: Set-parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectLoadObjectCommand", 13, "Object: Load-object", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectFadeColorRGBCommand", 14, "Object: Color", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectFadeColorACommand", 17, "Object: Alpha", "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaObjectFadeParametersCommand", 72, "Object: Fade-parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectFadePositionCommand", 18, "Object: Position", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectFadeRotationCommand", 21, "Object: Rotation", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectFadeScaleCommand", 24, "Object: Scaling", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaMaskCoordsFadePositionCommand", 31, "Mask: Position", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaMaskCoordsFadeScaleCommand", 33, "Mask: Scaling", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaMaskCoordsFadeRotationCommand", 35, "Mask: Rotation", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierLoadObjectCommand", 37, "Modifier: Load-modifier-image", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierFadePositionCommand", 38, "Modifier: Image-Position", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierFadeEffectOffsetCommand", 40, "Modifier: Effect-offset", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierFadeScaleCommand", 41, "Modifier: Image-scaling", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierFadeEffectFactorCommand", 43, "Modifier: Effect-factor", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaModifierFadeRotationCommand", 44, "Modifier: Image-rotation", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaLightSetParametersCommand", 55, "Light: Mode", "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaLightFadeColorCommand", 56, "Light: Color", "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaLightFadePositionCommand", 59, "Light: Position", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaLightFadeRotationCommand", 62, "Light: Direction", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaLightFadeParametersCommand", 65, "Light: Fade-parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaFogSetParametersCommand", 76, "Fog: Mode", "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaFogFadeColorCommand", 77, "Fog: Color", "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaFogFadeParametersCommand", 82, "Fog: Fade-parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantastreamingMEDIAVideoOffsetCommand", 100, "streamingMEDIA: Video-offset",
     "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaShaderFadeAllValuesCommand", 121, "Shader: Fade parameters", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaShaderFadeValueCommand", 130, "Shader: Fade value", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaObjectRenderTargetClearColorRGBCommand", 180, "Rendertarget: Clear-color RGB",
     "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaObjectRenderTargetClearColorACommand", 181, "Rendertarget: Clear-color Alpha",
     "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaObjectRenderTargetMotionBlurFactorCommand", 182, "Rendertarget: Motion-blur factor",
     "TQuovantaObjectSpurControl", "Quovanta-track"},
    {"TQuovantaInteractivitySettingsCommand", 190, "Interactivity: settings", "TQuovantaObjectSpurControl",
     "Quovanta-track"},
    {"TQuovantaAudioVolumeCommand", 200, "Audio: volume", "TQuovantaObjectSpurControl", "Quovanta-track"},
};

const TExpectedEntry ExpectedUnknown[] = {
    {"TDVEXLampCommand", 5, "Fade", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXFlashCommand", 6, "Flash", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXTransportCommand", 7, "Slide-transport", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXShutterCommand", 8, "Close-shutter", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXRelaisCommand", 10, "Switch Relays", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXStandbyCommand", 36, "Standby-mode", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXRS232Command", 51, "RS232/MIDI command", "TDVEXSpurControl", "DVEX-track"},
    {"TDVEXIRCommand", 83, "IR command", "TDVEXSpurControl", "DVEX-track"},
    {"TDMXFadeValueCommand", 88, "DMX command", "TDMXSpurControl", "DMX-track"},
};

template <size_t N>
void ExpectTable(const TExpectedEntry (&Expected)[N], int32_t Count,
                 const TCommandClassTableEntry& (*Entry)(int32_t)) {
    ASSERT_EQ(Count, static_cast<int32_t>(N));
    for (int32_t i = 0; i < Count; ++i) {
        SCOPED_TRACE(Expected[i].ClassName);
        const TCommandClassTableEntry& e = Entry(i);
        EXPECT_STREQ(e.ClassName, Expected[i].ClassName);
        EXPECT_EQ(e.CommandClass_GUID, Expected[i].ID);
        EXPECT_STREQ(e.CommandName, Expected[i].CommandName);
        EXPECT_STREQ(e.SpurControlClassName, Expected[i].Track);
        EXPECT_STREQ(e.CommandSpurTypInfo, Expected[i].TypeInfo);
    }
}

} // namespace

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterFakeCommandClasses(); }
    void TearDown() override { RegisterCommandClasses(); }
};

TEST_F(RegistryTest, TablesHoldTheStoredClassIDsInOrder) {
    ExpectTable(ExpectedRegistered, RegisteredCommandClassTableCount(), &RegisteredCommandClassTableEntry);
    ExpectTable(ExpectedUnknown, UnknownCommandClassTableCount(), &UnknownCommandClassTableEntry);
}

TEST_F(RegistryTest, ClassIDsAreUniqueAcrossBothTables) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < RegisteredCommandClassTableCount(); ++i)
        EXPECT_TRUE(ids.insert(RegisteredCommandClassTableEntry(i).CommandClass_GUID).second);
    for (int32_t i = 0; i < UnknownCommandClassTableCount(); ++i)
        EXPECT_TRUE(ids.insert(UnknownCommandClassTableEntry(i).CommandClass_GUID).second);
}

TEST_F(RegistryTest, CommandClassFromID) {
    ASSERT_TRUE(RegisterCommandClass(TFakeControlCommand::Class()));
    struct {
        int32_t ID;
        TCommandClass Default;
        TCommandClass Expected;
    } const cases[] = {
        {13, nullptr, TFakeLoadObjectCommand::Class()},
        {9, nullptr, TFakeControlCommand::Class()},
        {3, TCustomCommand::Class(), TFakeVolumeCommand::Class()},
        // Known to old projects but never created.
        {5, nullptr, nullptr},
        {88, TCustomCommand::Class(), TCustomCommand::Class()},
        {-1, TFakeControlCommand::Class(), TFakeControlCommand::Class()},
        // Registered but no unit has bound its class yet.
        {2, nullptr, nullptr},
        {4711, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ID);
        EXPECT_EQ(CommandClassFromID(c.ID, c.Default), c.Expected);
    }
    EXPECT_TRUE(IsKnownCommandClassID(5));
    EXPECT_FALSE(IsKnownCommandClassID(4711));
}

TEST_F(RegistryTest, BindingChecksIDAndName) {
    static const TCommandClassInfo wrongName =
        TCommandClassInfo::Derive<TPlainCommand>("TNotTheWaveReference", TCustomCommand::Class(),
                                                 [](TCommandClassFacts& F) { F.CommandClass_GUID = 2; });
    TLogMark log;
    EXPECT_FALSE(RegisterCommandClass(&wrongName));
    EXPECT_FALSE(RegisterCommandClass(TPlainCommand::Class())); // ID 501 is in no table
    EXPECT_TRUE(log.Since().contains(QStringLiteral("refused")));
    EXPECT_EQ(CommandClassFromID(2, nullptr), nullptr);
    // Binding twice is harmless; binding another class to a bound entry is refused.
    EXPECT_TRUE(RegisterCommandClass(TFakeVolumeCommand::Class()));
    static const TCommandClassInfo impostor =
        TCommandClassInfo::Derive<TPlainCommand>("TWaveVolumeCommand", TCustomCommand::Class(),
                                                 [](TCommandClassFacts& F) { F.CommandClass_GUID = 3; });
    EXPECT_FALSE(RegisterCommandClass(&impostor));
    EXPECT_EQ(CommandClassFromID(3, nullptr), TFakeVolumeCommand::Class());
    // The old-project reader walks both lists.
    EXPECT_EQ(RegisteredCommandClass(1), TFakeVolumeCommand::Class());
    EXPECT_EQ(RegisteredCommandClass(0), nullptr);
    EXPECT_EQ(UnknownCommandClass(0), nullptr);
}

TEST_F(RegistryTest, TrackTypeNames) {
    static const TSpurControlClassFacts global("TQuovantaGlobalSpurControl", CustomSpurControlClass(), 0, 0,
                                               "");
    EXPECT_EQ(GetTrackTypeName(FakeObjectTrackClass()), QStringLiteral("Screen"));
    EXPECT_EQ(GetTrackTypeName(FakeWaveTrackClass()), QStringLiteral("Wave"));
    EXPECT_EQ(GetTrackTypeName(&global), QStringLiteral("?"));
    EXPECT_EQ(GetTrackTypeName(nullptr), QStringLiteral("?"));
}

TEST_F(RegistryTest, ClassFactsComeFromTheParentAndTheClass) {
    TCommandClass base = TCustomCommand::Class();
    EXPECT_EQ(base->CommandClass_GUID(), -1);
    EXPECT_EQ(base->CommandName(), QStringLiteral("CustomCommand"));
    EXPECT_EQ(base->CommandSpurTypInfo(), QStringLiteral("Custom-track"));
    EXPECT_EQ(base->SpurControlClass(), CustomSpurControlClass());
    EXPECT_EQ(base->Channel_MAX(), 100);
    EXPECT_EQ(base->SubTrackNr(), -1);
    EXPECT_TRUE(base->CommandScalesPartial());
    EXPECT_EQ(base->MoveDauerAndStartZeitCommandClass(), base);
    EXPECT_EQ(base->PaintAfterPaintCommandClass(), base);

    TCommandClass v = TFakeVolumeCommand::Class();
    EXPECT_TRUE(v->InheritsFrom(TCustomMoveDauerAndStartZeitWithOthersCommand::Class()));
    EXPECT_TRUE(v->InheritsFrom(base));
    EXPECT_FALSE(base->InheritsFrom(v));
    // Dragging one selected command moves every command of the move-along base.
    EXPECT_EQ(v->MoveDauerAndStartZeitCommandClass(), TCustomMoveDauerAndStartZeitWithOthersCommand::Class());
    EXPECT_EQ(v->PaintAfterPaintCommandClass(), base);
    EXPECT_TRUE(v->UsesChannels());
    EXPECT_EQ(v->Channel_MAX(), 7);
    EXPECT_EQ(CommandClassID(v), 3);
    EXPECT_EQ(CommandClassID(nullptr), -1);
}
