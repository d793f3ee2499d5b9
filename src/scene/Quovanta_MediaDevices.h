#pragma once

// The scene manager's devices as the media manager sees them: one view per
// device and address, owned by the scene manager. The media manager updates
// every device at the play position after a project was opened (the last
// resume of its device updates) and finds the load commands in force when a
// file of the show changed.
//
// Threads: the frame's passes update the devices on the frame thread and
// its workers while the frame holds the show's shared access and its
// device-list lock; the object loader prepares a loaded object under that
// lock too. The media manager's full update runs on the main thread under
// its exclusive playback lock, which keeps the frame out, but not the
// loader: each call that changes a device's status takes the device-list
// lock as well (as the camera changes and the "Actual" values do). The
// commands in force are read without it: the devices keep them in atomic
// fields.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

namespace marlith {

class TQuovantaManager;
class TQuovanta_ObjectDevice;
class TQuovanta_MaskCoordsDevice;
class TQuovanta_ModifierDevice;
class TQuovanta_SceneDevice;
class TQuovanta_LightDevice;
class TQuovanta_FogDevice;

// How long a view waits for the device-list lock (only the loader's short
// preparation of an object holds it while the playback lock is exclusive).
inline constexpr std::chrono::milliseconds QuovantaMediaDeviceHoldTimeout{5000};

// The views of every device of the manager, made with it.
class TQuovantaMediaDevices {
public:
    explicit TQuovantaMediaDevices(TQuovantaManager& Manager);
    ~TQuovantaMediaDevices();
    TQuovantaMediaDevices(const TQuovantaMediaDevices&) = delete;
    TQuovantaMediaDevices& operator=(const TQuovantaMediaDevices&) = delete;

    // nullptr outside 0..DeviceCount-1.
    TMediaQuovantaObjectDevice* ObjectDevice(int32_t Address) const;
    TMediaQuovantaModifierDevice* ModifierDevice(int32_t Address) const;
    TMediaQuovantaDevice* MaskCoordsDevice(int32_t Address) const;
    TMediaQuovantaDevice* SceneDevice(int32_t Address) const;
    TMediaQuovantaDevice* LightDevice(int32_t Address) const;
    TMediaQuovantaDevice* FogDevice(int32_t Address) const;

private:
    static constexpr size_t Count = size_t(TMediaQuovantaManager::DeviceCount);
    std::array<std::unique_ptr<TMediaQuovantaObjectDevice>, Count> FObject;
    std::array<std::unique_ptr<TMediaQuovantaModifierDevice>, Count> FModifier;
    std::array<std::unique_ptr<TMediaQuovantaDevice>, Count> FMaskCoords, FScene, FLight, FFog;
};

} // namespace marlith
