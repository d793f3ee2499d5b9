#pragma once

// The live interactivity input of one device address and kind: the value
// object that remote commands, the show network and capture commands feed,
// laid over the device's faded values each frame.

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "model/commands/SubTrack_FadeEvaluation.h"

#include <cstdint>

namespace marlith {

class TQuovantaDeviceInteractivityValue final : public TFadeValueInteractivity {
public:
    // The value object has as many values as the kind's default object.
    TQuovantaDeviceInteractivityValue(int32_t Address, TZRL_InteractivityValueClassType Kind)
        : FValue(InteractivityValueClassTypeValueCount(Kind), Address, Kind) {}

    TZRL_InteractivityValueClass& Value() { return FValue; }
    // The input at the live-clock position over the Count values at Dest.
    bool Calculate(float* Dest, int32_t Count, float* /*Extra*/, bool AllowHelperChanges) override {
        return FValue.Calculate(Dest, Count, nullptr, AllowHelperChanges);
    }

private:
    TZRL_InteractivityValueClass FValue;
};

} // namespace marlith
