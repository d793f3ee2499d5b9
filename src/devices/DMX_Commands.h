#pragma once

// The commands of a DMX track: each sets the value of the DMX device at its
// address (the track's address) from its start and, like every set-value
// command of a sub-track track, fades towards the next one. Values lie in
// 0..255.

#include "model/commands/SubTrack_Commands.h"

#include <vector>

namespace marlith {

// The DMX track's class (`TDMXSpurControl`): addresses 0 .. DMX device count − 1.
TSpurControlClass DMXSpurControlClass();

// Binds the DMX command classes to the command registry and numbers their
// sub-tracks; once per process.
void RegisterDMXCommandClasses();
// The DMX track's sub-track order: `TDMXFadeValueCommand` as sub-track 0.
const std::vector<TCommandClass>& DMXSubTrackOrderList();

class TDMXCustomFadeValueCommand : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
};

class TDMXFadeValueCommand : public TDMXCustomFadeValueCommand {
public:
    using TCustomSubTrackFadeValuesCommand::Add_Value;
    using TDMXCustomFadeValueCommand::TDMXCustomFadeValueCommand;
    static TCommandClass Class();

    int32_t Num_Values() const override { return 1; }
    float MinValue(int32_t) const override { return 0.0f; }
    float MaxValue(int32_t) const override { return 255.0f; }
    float FullColorValue(int32_t) const override { return 255.0f; }
    bool Simulated() const override { return true; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    // Limited by the device's value size first, then to 0..255.
    void SetValue(int32_t Index, float Wert) override;
    // One step is 10 (1 in the fine mode), times 256^(size − 1) for devices
    // with larger values; a result within one step of 0 becomes 0 when one
    // command is selected.
    void Add_Value(float& ResultValue, int32_t Steps, int32_t Index) override;
};

// The value limit and the base step of a device value size.
int64_t DMXValueLimitForByteSize(int32_t ValueByteSize);
int64_t DMXStepFactorForByteSize(int32_t ValueByteSize);

} // namespace marlith
