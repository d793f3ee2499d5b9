#pragma once

// The render pipeline build of a media informator: source, splitter, the
// video chain ending in the program's video sink and the audio chain ending
// in the audio sink, for a player (its pipeline stays) or only to learn the
// streams (a private pipeline, emptied at the end). The pure parts of the
// capture and DVB-T set-up are here as well so they can be checked alone.

#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace marlith {

class TZRL_MediaInformator;
class TZRL_streamingMEDIA_Player_BaseClass;

// The build's result for a local file that is not there.
inline constexpr HRESULT ZRL_BuildResult_FileNotFound = HRESULT(0x80040216u);

// The build behind TZRL_MediaInformator::BuildRenderGraph.
HRESULT ZRL_BuildRenderGraph(TZRL_MediaInformator& Informator, TZRL_streamingMEDIA_Player_BaseClass* aPlayer,
                             bool RenderAudio, bool RenderVideo, bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate);

// The first element of the pipeline (in its order) made by the factory whose
// class ID is FilterClassID; nullptr when there is none.
gst::TElementPtr FindFilterInGraph(gst::TPipeline* Graph, const TGUID& FilterClassID);

// A build result as the build log shows it: "OK (0)", "ERROR (80004005 text)",
// "ERROR (80040401 unknown/no description)".
QString BuildResultText(HRESULT Result);

// The routing of a crossbar: pin indexes count inputs and outputs together;
// the larger index is the output. False when the pins lie outside.
bool CrossbarRouteFromPinIndexes(int32_t PinIndexVideoIn, int32_t PinIndexVideoOut, int32_t InputCount,
                                 int32_t OutputCount, int32_t& OutputIndex, int32_t& InputIndex);

// Applies the chosen input (Input >= 0) of a capture device to the
// video4linux device the capture element Source reads, before the capture
// starts; the text for the build log ("Capture input 2 [/dev/video0]: OK"
// or the reason it was not applied).
QString ApplyCaptureDeviceInput(const gst::TElementPtr& Source, int32_t Input);

// One capture device of the device list.
struct TZRL_CaptureDeviceEntry {
    QString Name;
    TGUID CLSID;
};
// The device a configuration names: by class ID with its description (a
// leading list number is skipped, " (Dup N)" picks the N-th further device
// of that name and class ID), else by name. -1 when none; DuplicateCount
// gets the duplicates passed over, ByCLSID how it was found.
int32_t ChooseCaptureDevice(const std::vector<TZRL_CaptureDeviceEntry>& Devices, const QString& FilterNameDescr,
                            const TGUID& FilterCLSID, const QString& FilterName, int32_t& DuplicateCount,
                            bool& ByCLSID);
// The class ID of a capture device: derived from the factory of the device's
// element, so identical devices share it.
TGUID CaptureDeviceClassID(const QString& FactoryName);

// The DVB-T tuning values; the defaults are the ones the program always
// tuned to, the settings ("Global Settings", keys "DVBT_...") may change them.
struct TZRL_DVBTTuningValues {
    int32_t Bandwidth = -1;
    int32_t CarrierFrequency = 498167; // kHz
    int32_t Modulation = -1, InnerFEC = -1, InnerFECRate = -1, OuterFEC = -1, OuterFECRate = -1;
    int32_t SymbolRate = -1, Mode = -1;
    int32_t ONID = -1, TSID = 17408, SID = 3;
    static TZRL_DVBTTuningValues FromSettings();
};

// Tunes the receiver of a DVB-T chain. The default sets the values on the
// tuner element's properties; tests replace it.
class IZRL_DVBTTuner {
public:
    virtual ~IZRL_DVBTTuner() = default;
    // Adds its log texts through Log; false when tuning failed.
    virtual bool Tune(const gst::TElementPtr& Tuner, const gst::TElementPtr& Receiver,
                      const TZRL_DVBTTuningValues& Values, QStringList& Log);
};
// nullptr restores the default; the object must outlive its installation.
void SetDVBTTuner(IZRL_DVBTTuner* Tuner);

} // namespace marlith
