#pragma once

// Routines on one filter configuration or one element and its pads: finding
// the configured category and element again, listing elements, pads and
// stream capabilities for the configuration frames and the export dialog,
// and fitting a configuration's preferred video format to a capability and
// writing it into a media type for the capture set-up.
//
// A capability is one structure of a pad's (or device's) caps: sizes and
// frame intervals (100-ns units) come from its ranges; a granularity is 0
// where the caps give no step. Lists get a "none" entry with object -1 when
// they are empty at the start.

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_FilterRegistry.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <cstdint>

namespace marlith {

struct TZRL_CapsSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

// The video capability block.
struct TZRL_VideoStreamConfigCaps {
    TZRL_CapsSize InputSize;
    TZRL_CapsSize MinCroppingSize, MaxCroppingSize;
    int32_t CropGranularityX = 0, CropGranularityY = 0;
    TZRL_CapsSize MinOutputSize, MaxOutputSize;
    int32_t OutputGranularityX = 0, OutputGranularityY = 0;
    int64_t MinFrameInterval = 0, MaxFrameInterval = 0;
};

// The audio capability block.
struct TZRL_AudioStreamConfigCaps {
    int32_t MinimumChannels = 0, MaximumChannels = 0, ChannelsGranularity = 0;
    int32_t MinimumBitsPerSample = 0, MaximumBitsPerSample = 0, BitsPerSampleGranularity = 0;
    int32_t MinimumSampleFrequency = 0, MaximumSampleFrequency = 0, SampleFrequencyGranularity = 0;
};

// The capability block of one caps structure; false when it is not video
// (audio) caps.
bool CapsToVideoStreamConfigCaps(const QString& StructureCaps, TZRL_VideoStreamConfigCaps& Caps);
bool CapsToAudioStreamConfigCaps(const QString& StructureCaps, TZRL_AudioStreamConfigCaps& Caps);

bool DS_SelectConfigurationCategory(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* Configuration);
void DS_AddDevEnumFiltersToStrings(TZRL_SysDevEnum* DevEnum, TZRL_NamedIndexList* Strings);
int32_t DS_FindConfigurationFilterIndex(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* Configuration);
// Pads whose first type has the major type (all with nullptr, and those
// without types).
void DS_AddConfigurationPinsToStrings(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* Configuration,
                                      TZRL_NamedIndexList* InPins, TZRL_NamedIndexList* OutPins, const TGUID* Majortype);
// The Index-th capability of the first pad of the direction.
HRESULT DS_GetPinStreamCaps(const gst::TElementPtr& Filter, bool OutputPin, int32_t Index, TZRL_MediaType& MediaType,
                            QString& StructureCaps);
bool DS_AddPinStreamCapsBitratesToStrings(const gst::TElementPtr& Filter, TZRL_NamedIndexList* Strings, bool OutputPin);
bool DS_AddPinStreamCapsRangesToStrings(const gst::TElementPtr& Filter, TZRL_NamedIndexList* Strings, bool OutputPin,
                                        bool Audio);
void DS_AddConfigurationStreamCapsToStrings(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* Configuration,
                                            TZRL_NamedIndexList* Strings);
bool DS_GetConfigurationStreamCaps(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* Configuration,
                                   TZRL_VideoStreamConfigCaps& Caps, TZRL_MediaType& MediaType);
void DS_FitConfigurationToStreamCaps(TZRL_DShowFilterConfiguration* Configuration, const TZRL_VideoStreamConfigCaps& Caps);
// Writes the configured source and output sizes and, when positive, the
// frame time (as AvgTimePerFrame) into the video format; true when
// something was written.
bool DS_ApplyConfigurationToMediaType(TZRL_DShowFilterConfiguration* Configuration, TZRL_MediaType* MediaType);

} // namespace marlith
