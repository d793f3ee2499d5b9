#pragma once

// The settings record that the devices of one address share: a device does
// not own its settings; the manager of its kind keeps one record per address
// and hands each device a pointer to it.

#include <QString>
#include <cstdint>

namespace marlith {

struct TDevice_CustomSettings {
    // The device's name as shown to the user.
    QString DevName;
    // The device produces output.
    bool Enabled = false;
    // The device is selected in the user interface.
    bool FSelected = false;
    // The track address the record belongs to.
    int32_t FAddress = 0;
    // The device's state or settings changed, or its track must be redrawn.
    bool FNeedsDisplayDevState = false;
    bool FNeedsDisplayDevSettings = false;
    bool FNeedsDisplayTrack = false;
};
using PDevice_CustomSettings = TDevice_CustomSettings*;

} // namespace marlith
