#pragma once

// A sound manager with devices that never play: for tests of the mixer and
// the wave tracks that need a mixer but no sound card.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <cstdint>

namespace marlith::test {

class TSilentSoundManager : public TMediaDirectSoundManager {
public:
    explicit TSilentSoundManager(int32_t Devices = 1) : FDevices(Devices) {}
    void DeInitializeDirectSound() override {}
    int32_t DirectSoundDevicesCount() const override { return FDevices; }
    int32_t WavePlayerDevID(int32_t) const override { return 0; }

private:
    int32_t FDevices;
};

} // namespace marlith::test
