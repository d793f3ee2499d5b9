#pragma once

#include <QString>

namespace marlith {

// The mixer device of the system master volume is a setting of "Global
// Settings" (default "default", ALSA's default device).
inline constexpr const char* MasterMixerDeviceKey = "MasterVolume_MixerDevice";
// Reads the setting and hands it to the master-volume routines; answers the
// device now in use.
QString LoadMasterMixerDeviceSetting();

} // namespace marlith
