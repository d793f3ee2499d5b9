#pragma once

// The object set-parameters command: how the object of its address is drawn
// (draw order, method and fill mode, blending, alpha and depth test, z-buffer
// and render-target clearing, rotation order, the states of the three
// texture stages) and to which other devices it is linked (parent object,
// scenes, mask coordinates, modifiers, lights, fog, render target). All of
// it is one record, TZRL_SetParametersStatus, that the object device copies
// whole (the record is the renderer's). Links are offsets from the command's own address; -999999 is "no
// connection", 0 the own address.

#include "render/devices/ZRL_Renderer_Types_Records.h"
#include "scene/Quovanta_FadeCommands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace marlith {

// A command keeps up to 10 modifier links (the record's room) and up to 8
// light links (the record has room for more; the stored forms hold 8).
inline constexpr int32_t QuovantaModifiers_MAX = ZRL_ModifiersArray_MAX;
inline constexpr int32_t QuovantaLights_MAX = 8;
static_assert(QuovantaLights_MAX <= ZRL_LightsArray_MAX);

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
