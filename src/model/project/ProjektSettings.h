#pragma once

// The playback values of a project: how the show clock follows (sound card or
// PC clock), the playback-rate limits, the grid and the fine steps, the
// automatic fades and the automatically created commands, together with
// copies of the settings of the wave mixer, the D-VEX, DMX and control
// managers and the Quovanta manager. The global media manager owns one object
// with the values in force; each open project (its timeline) owns one more.
// Activating a project's settings pushes them into the media manager and its
// device managers; copying from the media manager pulls the values in force
// back into the project.

#include "model/commands/Custom_Device.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace marlith {

class TSectionItemDatei;
class TMehrSpurControlView;

// What the play position follows.
enum TSyncMode : uint8_t { SyncTo_SoundCard, SyncTo_PCClock };

// The area play mode of the timeline: run through, loop the marked area, or
// skip it.
enum TPlayMode : uint8_t { pmNormal, pmLoopBereich, pmExcludeBereich };

struct TProjectSettings {
    TSyncMode SyncMode = SyncTo_SoundCard;
    double Playbackrate_Min = 0.0;
    double Playbackrate_Max = 0.0;
    double Playbackrate_Backwards_Default = 0.0;
    double Playbackrate_Vorwards_Slowmotion_Default = 0.0;
    // Position units.
    double Grid_Length = 0.0;
    int32_t Grid_Offset = 0;
    double XFine_Length = 0.0;
    double YFine_Multiplikator = 0.0;
    TEditParametersMode EditParametersMode = epm5_XYZW_RGBA;
    // Automatic fade-down of audio: gain (1024 = 0 dB) and times in ms.
    int32_t AFD_Volume = 0;
    int32_t AFD_FDStart = 0;
    int32_t AFD_FDEnd = 0;
    int32_t AFD_FUStart = 0;
    int32_t AFD_FUEnd = 0;
    // Automatically created commands: times in ms.
    int32_t ACC_ImageFadeTime = 0;
    int32_t ACC_ImageShowTime = 0;
    bool ACC_FitCommandLengthToVideo = false;
    int64_t ACC_FitCommandLengthToVideo_MaxLength = 0;
    // The show's own texts (control markers, jump-here and web texts) may
    // run system commands, when this machine allows it too.
    bool AllowSystemCommands_ControlTrack = false;

    friend bool operator==(const TProjectSettings&, const TProjectSettings&) = default;
};

// ---------------------------------------------------------------------------
// Settings of the device managers as the project keeps them

// One of the wave mixer's eight mixer addresses.
struct TWaveTrackRec {
    QString TrackName;
    // -1 all players, 0..3 = players A..D.
    int32_t WavePlayerNr = -1;
    int32_t Volume = 0;
    int32_t Balance = 0;
    bool Muted = false;
};

inline constexpr int WaveMixerTrackCount = 8;
inline constexpr int WaveMixerPlayerCount = 4;

struct TWaveMixerSettings {
    int32_t MainVolume = 0;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    // The sample format of the output (the audio engine's format number).
    int32_t BitsPerSampleFormat = 0;
    int32_t BlockAnzahl = 0;
    int32_t BlockSize = 0;
    int32_t BlockSizeMS = 0;
    std::array<TWaveTrackRec, WaveMixerTrackCount> TrackData{};
    std::array<double, WaveMixerPlayerCount> VolumeFactorForWavePlayerNr{};
    bool EncodeToLastBitEnabled = false;
};

// The control manager's settings.
struct TControlManagerSettings {
    // Control events are performed.
    bool Enabled = false;
    friend bool operator==(const TControlManagerSettings&, const TControlManagerSettings&) = default;
};

// The settings of the Quovanta global device. The scene manager derives its
// own settings from it; the project settings only copy and compare them.
class TQuovanta_GlobalDeviceSettings {
public:
    virtual ~TQuovanta_GlobalDeviceSettings() = default;
    virtual void CopyDataFrom(const TQuovanta_GlobalDeviceSettings& /*Source*/) {}
    virtual bool SameDataAs(const TQuovanta_GlobalDeviceSettings& /*Source*/) const { return true; }
};

inline constexpr int QuovantaObjectDeviceCount = 300;

struct TQuovantaManagerSettings {
    // The screen is on.
    bool Enabled = false;
    TDevice_CustomSettings GlobalDeviceCustomSettings;
    // The global device's settings object (not owned by the record).
    TQuovanta_GlobalDeviceSettings* GlobalDeviceSettings = nullptr;
    std::array<TDevice_CustomSettings, QuovantaObjectDeviceCount> ObjectDeviceCustomSettings{};
    std::array<int32_t, QuovantaObjectDeviceCount> ObjectDeviceSettings{};
};

// The D-VEX and DMX managers' settings records belong to their subsystem; the
// project keeps them as values it never looks into.
struct TDVEXManagerSettings;
struct TDMXManagerSettings;
using TDVEXManagerSettingsValue = std::shared_ptr<const TDVEXManagerSettings>;
using TDMXManagerSettingsValue = std::shared_ptr<const TDMXManagerSettings>;

// How a device manager exchanges its settings with the project settings. The
// managers of the higher subsystems implement it beside their interface of
// the media manager; the project settings find it through the manager object
// (TMediaWaveMixer, the control manager, TMediaDVexManager, the DMX manager,
// TMediaQuovantaManager).
template <class TSettings> class TManagerSettingsExchange {
public:
    virtual ~TManagerSettingsExchange() = default;
    virtual TSettings GetSettings() const = 0;
    virtual void SetSettings(const TSettings& Value) = 0;
    // Writes and reads the manager's values in force in the project file.
    virtual void SaveValues(TSectionItemDatei& /*ProjektDatei*/) {}
    virtual void LoadValues(TSectionItemDatei& /*ProjektDatei*/) {}
    virtual void SetOutputDevicesEnabled(bool /*Value*/) {}
    // After the settings of a project were applied (the scene manager: the
    // multi-head preset and one idle pass of the output window unless it is
    // in full screen).
    virtual void AfterSettingsActivated() {}
};
using TWaveMixerSettingsExchange = TManagerSettingsExchange<TWaveMixerSettings>;
using TControlManagerSettingsExchange = TManagerSettingsExchange<TControlManagerSettings>;
using TQuovantaManagerSettingsExchange = TManagerSettingsExchange<TQuovantaManagerSettings>;
using TDVEXManagerSettingsExchange = TManagerSettingsExchange<TDVEXManagerSettingsValue>;
using TDMXManagerSettingsExchange = TManagerSettingsExchange<TDMXManagerSettingsValue>;

// ---------------------------------------------------------------------------

// The settings object of a project (and the media manager's own). With a
// global media manager a new object takes the default values; without one
// every field starts at 0 (the manager gives its own object its values).
class TProjektSettingsClass {
public:
    TProjektSettingsClass();
    virtual ~TProjektSettingsClass();
    TProjektSettingsClass(const TProjektSettingsClass&) = delete;
    TProjektSettingsClass& operator=(const TProjektSettingsClass&) = delete;

    // Expires as these settings are freed (their project's timeline goes
    // with its close): a window that keeps them open checks it before it
    // uses them.
    std::weak_ptr<const void> AliveToken() const { return FAliveToken; }

    // Takes the settings in force from the media manager; with
    // CompareAndSetDirty the owning timeline's project becomes dirty when
    // they differ from what this object held.
    virtual void CopyFromGMM(bool CompareAndSetDirty);
    // Applies these settings to the media manager and its device managers
    // when needed (Forced, another timeline, or other values); whether it
    // was needed.
    virtual bool Activate(bool Forced);
    virtual void SaveValues(TSectionItemDatei& ProjektDatei);
    virtual void LoadValues(TSectionItemDatei& ProjektDatei);

    // Copies the project values, the mixer, control and Quovanta settings
    // (not the D-VEX and DMX ones).
    void CopyDataFrom(const TProjektSettingsClass& Source);
    bool SameDataAs(const TProjektSettingsClass* Source) const;

    const TQuovantaManagerSettings& QuovantaManagerSettings() const { return FQuovantaManagerSettings; }
    void SetQuovantaManagerSettings(const TQuovantaManagerSettings& Value);
    TQuovanta_GlobalDeviceSettings* GlobalDeviceSettings() const { return FGlobalDeviceSettings.get(); }

    // The owning timeline (nullptr for the media manager's own object).
    TMehrSpurControlView* FMehrSpurControl = nullptr;
    int64_t ProjectLength = 0;

    TWaveMixerSettings WaveMixerSettings;
    TDVEXManagerSettingsValue DVEXManagerSettings;
    TDMXManagerSettingsValue DMXManagerSettings;
    TControlManagerSettings ControlManagerSettings;
    TProjectSettings ProjectSettings;

private:
    void CopyDataFromExceptProjectSettings(const TProjektSettingsClass& Source);
    QString ProjektName() const;

    std::unique_ptr<TQuovanta_GlobalDeviceSettings> FGlobalDeviceSettings;
    TQuovantaManagerSettings FQuovantaManagerSettings;
    std::shared_ptr<const int> FAliveToken = std::make_shared<const int>(0);
};

// The sections of the global settings file and of the project file that
// hold the project values.
inline constexpr const char* ProjektSettingsSection = "GlobalMediaManager";

} // namespace marlith
