#pragma once

// The object set-parameters command: how the object of its address is drawn
// (draw order, method and fill mode, blending, alpha and depth test, z-buffer
// and render-target clearing, rotation order, the states of the three
// texture stages) and to which other devices it is linked (parent object,
// scenes, mask coordinates, modifiers, lights, fog, render target). All of
// it is one record, TZRL_SetParametersStatus, that the object device copies
// whole. Links are offsets from the command's own address; -999999 is "no
// connection", 0 the own address.

#include "scene/Quovanta_FadeCommands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

enum TDrawMethod : uint8_t { dmQuick, dmSorted };
enum TDrawFillMode : uint8_t { dfmPoint, dfmWireframe, dfmTextured };
enum TRotationOrder : uint8_t { roZYX, roZXY, roYXZ, roYZX, roXZY, roXYZ };

inline constexpr int32_t QuovantaModifiers_MAX = 10;
inline constexpr int32_t QuovantaLights_MAX = 8;

struct TZRL_ModifiersArray {
    int32_t ModifiersCount = 0;
    std::array<int32_t, QuovantaModifiers_MAX> UsedModifier{};
    std::array<int32_t, QuovantaModifiers_MAX> UsedModifier_Nr{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool operator==(const TZRL_ModifiersArray&) const = default;
};

struct TZRL_LightsArray {
    bool FlatLights = false;
    bool InvertNormalVectors = false;
    int32_t LightsCount = 0;
    std::array<int32_t, QuovantaLights_MAX> UsedLight{};
    std::array<int32_t, QuovantaLights_MAX> UsedLight_Nr{};
    std::array<bool, QuovantaLights_MAX> UsedLightCS{};
    std::array<bool, QuovantaLights_MAX> UsedLightRS{};
    bool operator==(const TZRL_LightsArray&) const = default;
};

using TStageInts = std::array<int32_t, 3>;

// The texture states and the mask link of the three stages (image, mask 1,
// mask 2), in their stored order.
struct TZRL_SetParametersStatus {
    bool SetParametersStatusChanged = true;
    uint8_t DrawMethod = dmQuick;
    uint8_t DrawFillMode = dfmTextured;
    bool AutoAlphaTestEnabled = false;
    bool BlendModeEnabled = true;
    bool AlphaTestEnabled = false;
    bool DepthTestEnabled = true;
    bool ClearRendertargetEnabled = true;
    bool ZBufferReadOnly = false;
    bool ZBufferClearbefore = false;
    float ZBufferClearValue = 1.0f;
    int32_t BlendSourceFunc = 1;
    int32_t BlendDestFunc = 5;
    int32_t AlphaFunc = 3;
    int32_t DepthFunc = 1;
    int32_t DrawOrder = 0;
    int32_t ConnectedShaderUsesScene = 0;
    int32_t ConnectedShaderUsesScene_Nr = -1;
    int32_t ConnectedToScene = 0;
    int32_t ConnectedToScene_Nr = -1;
    int32_t ConnectedToObject = QuovantaNoConnection;
    int32_t ConnectedToObject_Nr = -1;
    uint8_t RotationOrder = roZYX;
    TStageInts TexCoordOp{0, 0, 0};
    TStageInts TexFilterMIN{1, 1, 1};
    TStageInts TexFilterMAG{1, 1, 1};
    TStageInts TexFilterMIP{2, 2, 2};
    TStageInts MaxAnisotropy{1, 1, 1};
    TStageInts TexAddressU{2, 2, 2};
    TStageInts TexAddressV{2, 2, 2};
    TStageInts TexColorOp{3, 3, 3};
    TStageInts TexAlphaOp{3, 3, 3};
    TStageInts TexColorArg1{8, 8, 8};
    TStageInts TexColorArg2{0, 4, 4};
    TStageInts TexAlphaArg1{8, 8, 8};
    TStageInts TexAlphaArg2{0, 4, 4};
    TStageInts UsedMaskCoords{QuovantaNoConnection, 0, 0};
    TStageInts UsedMaskCoords_Nr{QuovantaNoConnection, -1, -1};
    TZRL_ModifiersArray UsedModifiers;
    TZRL_LightsArray UsedLights;
    int32_t UsedFogDevice = QuovantaNoConnection;
    int32_t UsedFogDevice_Nr = -1;
    int32_t Rendertarget_RelativeDevice = 0;
    int32_t Rendertarget_RelativeDevice_Nr = -1;
    int32_t Rendertarget_TextureLevel = 0;
    bool operator==(const TZRL_SetParametersStatus&) const = default;
};

class TQuovantaObjectSetParametersCommand : public TQuovantaCustomSetParametersCommand {
public:
    using TQuovantaCustomSetParametersCommand::TQuovantaCustomSetParametersCommand;
    static TCommandClass Class();

    TZRL_SetParametersStatus SetParametersStatus;

    float MaxValue(int32_t /*Index*/) const override { return 0.0f; }
    bool AllValuesAreDefault() const override { return SetParametersStatus == TZRL_SetParametersStatus(); }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 2 : 0; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    void UpdateConnections() override;
    void CheckConnections(int32_t AddressDiff) override;
    // The record the object device shows now, when there is one.
    void LoadActualDataFromLocatorPos() override;

private:
    // The load commands the links pointed to before a move (not owned).
    struct TConnectionMarks {
        TQuovantaObjectLoadObjectCommand* ConnectedShaderUsesScene = nullptr;
        TQuovantaObjectLoadObjectCommand* ConnectedToRendertarget = nullptr;
        TQuovantaObjectLoadObjectCommand* ConnectedToScene = nullptr;
        TQuovantaObjectLoadObjectCommand* ConnectedToObject = nullptr;
        TQuovantaObjectLoadObjectCommand* UsedFogDevice = nullptr;
        std::vector<TQuovantaObjectLoadObjectCommand*> UsedMaskDevice;
        std::vector<TQuovantaObjectLoadObjectCommand*> UsedModifiers;
        std::vector<TQuovantaObjectLoadObjectCommand*> UsedLights;
    };
    TQuovantaObjectLoadObjectCommand* Resolve(int32_t Link);
    // A single link after a move by AddressDiff; LinkOf answers the same
    // link of a command below the found load command.
    void CheckLink(int32_t& Link, TQuovantaObjectLoadObjectCommand* Mark, int32_t AddressDiff,
                   int32_t (*LinkOf)(const TZRL_SetParametersStatus&, int32_t), int32_t Stage);
    TConnectionMarks FMarks;
};

} // namespace marlith
