#pragma once

// What a filter configuration and the streaming media objects manager see of
// a media description: its source, its capture-device configuration, its
// released flag, its player and its update flag. The media description
// derives from this base; every description registers itself with the
// manager while it lives and keeps the serial number it was registered under,
// so a holder can tell a freed description from a new one at the same address.

#include "media/ZRL_streamingMEDIA_Types.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace marlith {

class TZRL_DShowFilterConfiguration;

class TZRL_StreamingMediaDataObject_Base {
public:
    // Registers the description with the manager (when one exists).
    TZRL_StreamingMediaDataObject_Base();
    // Unregisters it.
    virtual ~TZRL_StreamingMediaDataObject_Base();
    TZRL_StreamingMediaDataObject_Base(const TZRL_StreamingMediaDataObject_Base&) = delete;
    TZRL_StreamingMediaDataObject_Base& operator=(const TZRL_StreamingMediaDataObject_Base&) = delete;

    // The serial number of the registration; 0 when none was made. Holders
    // keep it beside their pointer and ask the manager with both.
    uint64_t RegistrationSerial() const { return FRegistrationSerial.load(); }

    virtual TZRL_StreamingMediaSourceType SourceType() const = 0;
    virtual QString SourceName() const = 0;
    virtual void SetSourceName(const QString& Value) = 0;
    virtual void SetSourceIndex(int32_t Value) = 0;
    // The informator's preferred source configuration, which for a capture
    // source is the capture-device configuration; nullptr when none.
    virtual TZRL_DShowFilterConfiguration* CaptureDeviceConfig() const = 0;
    // Marked for freeing by the manager's next pass.
    virtual bool Released() const = 0;
    // The assigned player is asked to pick changes up; nothing without one.
    virtual bool HasAssignedPlayer() const = 0;
    virtual void TriggerUpdateAssignedPlayer() = 0;
    // The informator forgets the filters the last graph used and flags
    // that its data needs updating.
    virtual void Reset_UsedFilters(bool Source, bool Video, bool Audio) = 0;
    virtual void SetNeedsUpdateData(bool Value) = 0;
    // Inside a bracket of changes (BeginUpdate ... EndUpdate): the
    // informator does not rebuild its streams meanwhile.
    virtual bool WithinUpdate() const = 0;
    // Stores the picture aspect ratio the streams report, without telling
    // anybody (the informator keeps it in step with its video streams).
    virtual void SetVideoAspectRatio_NoNotify(double Value) = 0;

private:
    friend class TGlobal_streamingMEDIAObjectsManager;
    std::atomic<uint64_t> FRegistrationSerial{0};
};

} // namespace marlith
