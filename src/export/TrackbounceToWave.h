#pragma once

// The wave export ("trackbouncing"): the project's area mixed offline by the
// wave mixer's player A into a stereo 16-bit wave file at the mixer's sample
// rate. This unit holds the export's settings, the check of a destination
// name and the run itself; the dialog in forms/ shows them.

#include "core/Global_StartupManager.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace marlith {

class TCommandListmanager;
class TWaveMixer;
class TGlobalWaveDateiManager;
class TWaveDatei;

// How the mixed frames go into the file.
enum TTrackbounceMergeDataMethod : int32_t {
    tbmCreateNewFile = 0,    // the file is emptied first
    tbmAppendToWaveFile = 1, // written after the file's last frame
    tbmOverwriteWaveData = 2 // written from the area start's sample index on
};

// The export's settings (section "Wave_Trackbouncing" of the global settings).
struct TTrackbounceSettings {
    QString TrackbounceFile;
    int32_t MergeDataMethod = tbmCreateNewFile;
    bool EnableLastBitEncoding = false;
    bool CloseWaveFileAfterwards = false;
};
inline constexpr const char* TrackbounceSettingsSection = "Wave_Trackbouncing";
TTrackbounceSettings ReadTrackbounceSettings();
void WriteTrackbounceSettings(const TTrackbounceSettings& Settings);

// Whether a name ends in ".WAV" (any case).
bool TrackbounceHasWaveExtension(const QString& FileName);

// What a destination name allows.
struct TTrackbounceAvailability {
    bool OK = false;
    bool Append = false;
    bool Overwrite = false;
};
// The check of a destination name: a new ".WAV" name allows creating it; an
// existing file opened by the wave file model allows creating and appending
// when it is stereo at MixerSampleRate, and overwriting when it also holds at
// least AreaStartSample frames. An existing file of another format shows
// "Wrong fileformat" and allows nothing.
TTrackbounceAvailability CheckTrackbounceFile(const QString& FileName, int32_t MixerSampleRate,
                                              int64_t AreaStartSample);

// What the run uses of the rest of the program. Each member may be left
// empty: DefaultTrackbounceHooks() fills those that the media manager and the
// core provide; the wave editor and the D-VEX manager are optional.
struct TTrackbounceHooks {
    // ----- the media manager -----
    std::function<TMediaStatus()> MediaStatus;
    std::function<void(TMediaStatus)> SetMediaStatus;
    std::function<int64_t()> GetPlayPosition;
    std::function<void(int64_t)> SetPlayPosition;
    std::function<bool()> IsOnline_SoundSystem;
    std::function<void(bool)> SetIsOnline_SoundSystem;
    // The mixer settings of the active project, or none.
    std::function<std::optional<TWaveMixerSettings>()> ProjectWaveMixerSettings;
    std::function<QString(int64_t MS)> MSToTimeStr;
    // The command lists of the active project, which the mixer mixes (none
    // without a project): a run ends when they change under it.
    std::function<const TCommandListmanager*()> ProjectCommandLists;
    // ----- the program -----
    // Waits after the sound system went offline (1000 ms in the program).
    std::function<void(int MS)> Wait;
    std::function<void()> RefreshWindows;
    // The ESC key is down while the program is the active application.
    std::function<bool()> EscPressed;
    // True ends the run as cancelled without a question (the dialog's
    // confirmed CANCEL, its window closed, the program's close).
    std::function<bool()> BreakRequested;
    // ----- the wave editor (absent in a program without one) -----
    std::function<void()> RefreshWaveEditControl;
    std::function<void(const QString& FileName)> CloseWaveEditorTab;
    // ----- the D-VEX manager (absent in a program without one) -----
    std::function<void(int64_t Position)> DVEXSetPlayPosition;
    std::function<void()> DVEXUpdateEveryUsedParameter;
    std::function<void()> DVEXFillNextBuffer;
    std::function<int64_t()> DVEXPlayPosition;
    // ----- the dialog -----
    // The file the wave file manager gave (shown in the dialog).
    std::function<void(const QString& FileName)> FileNameTaken;
};
TTrackbounceHooks DefaultTrackbounceHooks();

enum class TTrackbounceResult {
    NotStarted, // wrong name, the operator declined or the mixer's format is not 16-bit stereo
    Done,       // the area was written and replaced the target
    Failed,     // reported: the dialog stays open for another try
    Cancelled   // the operator stopped it (ESC, a break): reported, the target unchanged
};

// The temporary file a run writes beside the target (hidden, same folder).
QString TrackbounceTempFileName(const QString& FileName);

// The most bytes of one block: 25,000 frames of 16-bit stereo.
inline constexpr int32_t TrackbounceBlockBytes = 100001;
// Fill attempts per block before the run gives up on it.
inline constexpr int TrackbounceFillAttempts = 11;
// The most calls of the D-VEX manager's buffer fill before a block when they
// do not carry its position past the block.
inline constexpr int TrackbounceDVEXFillCallsMax = 1000;

// One export run on the given mixer and wave file manager.
class TTrackbounceRun {
public:
    TTrackbounceRun(TWaveMixer& Mixer, TGlobalWaveDateiManager& Files, TTrackbounceHooks Hooks = {});

    // Mixes AreaStart..AreaStop into FileName. CloseFileAfterwards closes the
    // file's wave editor tab after a run without error.
    TTrackbounceResult Execute(const QString& FileName, int32_t MergeDataMethod, bool EnableLastBitEncoding,
                               bool CloseFileAfterwards, int64_t AreaStart, int64_t AreaStop);

    // Blocks written by the last run and the frames of its last block.
    int BlocksWritten() const { return FBlocksWritten; }
    int32_t LastBlockFrames() const { return FLastBlockFrames; }

private:
    void Report(const QString& Text) const;
    void WaitForDVEX(int64_t MixPosition, int32_t Frames);

    TWaveMixer& Mixer;
    TGlobalWaveDateiManager& Files;
    TTrackbounceHooks Hooks;
    int FBlocksWritten = 0;
    int32_t FLastBlockFrames = 0;
};

} // namespace marlith
