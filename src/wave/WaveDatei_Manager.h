#pragma once

#include "core/DataFile.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;

namespace marlith {

// One peak record: largest and smallest left and right sample of a span.
// Mono files repeat the left values in rp and rm. Stored as 8 bytes,
// little-endian, in the peak and level files.
struct TWaveGraphicSample {
    int16_t lp = 0;
    int16_t lm = 0;
    int16_t rp = 0;
    int16_t rm = 0;
    bool operator==(const TWaveGraphicSample&) const = default;
};
static_assert(sizeof(TWaveGraphicSample) == 8);

// One record per pixel column.
using TWaveGraphicSampleArray = std::vector<TWaveGraphicSample>;

// Bars grow from the centre line (every record includes zero); lines show the
// true extremes.
enum TWaveDarstellung : uint8_t { Balken, Linie };

// Sub-sample positions: the sample position times 10,000 in a signed 64-bit
// value, so that a pixel column may start between two samples.
inline constexpr int64_t WaveSubSamplesPerSample = 10000;
// Frames summarised by one record of the peak file.
inline constexpr int WaveFramesPerGraphicRecord = 200;
// The level files: level n summarises 20 records of level n - 1.
inline constexpr int WaveTempGrafikDateiCount = 3;
inline constexpr int WaveTempGrafikDateiGroup = 20;

// The "fmt " chunk's first 18 bytes.
struct TWaveFormatEx {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// Where a chunk of the wave file lies.
struct TRiffChunkInfo {
    uint32_t ckid = 0;
    uint32_t cksize = 0;
    uint32_t fccType = 0;
    int64_t dwDataOffset = 0; // file offset of the chunk's first data byte
    bool Dirty = false;       // its size field must be written again
};

// The open handles of a wave file.
struct TWaveDateiInformation {
    std::unique_ptr<QFile> GrafikDateiStream; // the peak file, or none
    std::unique_ptr<QFile> WaveDateiStream;   // second, read-only stream for drawing
    std::unique_ptr<QFile> WaveDateiHandle;   // the wave file; open while this exists
    int64_t WaveDataOffset = 0;               // file offset of the first sample byte
    TWaveFormatEx Format;
    TWaveDateiInformation();
    ~TWaveDateiInformation();
};

// One level file.
struct TTempGrafikDatei {
    std::unique_ptr<QFile> DateiStream;
    QString DateiName;
    TTempGrafikDatei();
    ~TTempGrafikDatei();
};

// The largest size of a RIFF file: its size field (file length - 8) and every
// chunk size are unsigned 32-bit values.
inline constexpr int64_t WaveRiffMaxFileBytes = int64_t(0xFFFFFFFFu) + 8;
// The most bytes of chunks after the sample data that are kept in memory
// while a file is open for writing; a file with more is not written.
inline constexpr int64_t WaveChunksAfterDataMaxBytes = 16 * 1024 * 1024;

// One open 16-bit PCM wave file (mono or stereo) with its peak file ".WIF"
// beside it and three temporary level files ".WI1" .. ".WI3", so that a
// waveform draws at any zoom without reading every sample.
//
// Peak record k of the peak file always summarises frames 200 k .. 200 k + 199
// of the wave file. The peak file is used only when it belongs to the wave
// file: its size fits the sample count and its modification time equals the
// wave file's (every change of either sets the peak file's time to the wave
// file's); otherwise it is computed again.
//
// Locks: CS_WaveFileAccess guards the wave file handle and the sizes,
// CS_GraphicFileAccess the peak and level files; where both are held the wave
// lock is taken first.
class TWaveDatei : public TDataFile {
public:
    explicit TWaveDatei(TDataFileList* AOwner);
    ~TWaveDatei() override;

    // The file name; setting it opens that file (read-only).
    QString WaveDateiName() const { return DataFileName(); }
    void SetWaveDateiName(const QString& Value) { openFiles(Value); }
    // The folder of the wave file followed by "/" (where free space is measured).
    QString WaveDateiDrive() const;
    QString GrafikDateiName() const;
    // Free bytes on WaveDateiDrive divided by the block align; the largest
    // value when the free space cannot be queried.
    int64_t FreeSamplesOnDisk() const;
    // Sample frames in the data chunk (64 bits: a data chunk that runs to
    // the end of a large file can hold more than 2^31 frames).
    int64_t WaveDateiSamples() const { return FWaveDateiSamples.load(); }
    // Length of the whole file in bytes.
    int64_t WaveDateiBytes() const { return FWaveDateiBytes.load(); }
    int WaveDateiMilliseconds() const;
    bool IsOpen() const { return FIsOpen.load(); }
    bool IsStereo() const;
    uint16_t Bytes_per_Sample() const;
    uint32_t SampleRate() const;
    TWaveFormatEx Format() const;
    TWaveDarstellung WaveDarstellung() const { return FWaveDarstellung.load() == 0 ? Balken : Linie; }
    void SetWaveDarstellung(TWaveDarstellung Value) { FWaveDarstellung.store(Value == Balken ? 0 : 32767); }
    bool ReadOnly() const { return FReadOnly.load(); }
    bool FileDirty() const { return FFileDirty.load(); }
    // The largest absolute left/right value written since the last read.
    int WrittenSamplesMaxValueL() { return FWrittenSamplesMaxValueL.exchange(0); }
    int WrittenSamplesMaxValueR() { return FWrittenSamplesMaxValueR.exchange(0); }

    // Closes and opens the current file again (switching between read-only
    // and writable as FReadOnly says).
    void ReOpenFiles();
    // Afterwards no handle, stream, peak file or level file is open.
    void CloseFiles();
    // Creates a new wave file with 200 silent frames and opens it. Spuren 0
    // asks the operator for channels and sample rate. Never overwrites an
    // existing file unless DeleteOldFile; the old file is replaced only once
    // the new one is complete.
    bool CreateWaveDatei(const QString& DName, int Spuren, int SampleRate, bool DeleteOldFile);
    // Copies whole frames from StartSample into the buffer (DataSize bytes);
    // the frames read (never beyond the data chunk).
    int ReadSamples(uint32_t StartSample, uint32_t AnzSamples, void* WaveData, int DataSize);
    // Writes frames at StartSample, overwriting or extending the file; the
    // frames written. 0 when the file cannot be made writable, is not open,
    // the disk lacks room or the file would outgrow the RIFF format (logged).
    int WriteSamples(int StartSample, int AnzSamples, const void* WaveData, int DataSize);
    // Removes the frames StartSample .. StartSample + AnzSamples - 1 (as far
    // as the file holds them): the frames after them move up and the file
    // gets shorter; the peak records from StartSample on are computed again.
    // The frames removed; 0 when the file cannot be made writable or is not
    // open, or when the range lies beyond the file.
    int64_t DeleteSamples(int64_t StartSample, int64_t AnzSamples);
    // The editing operations below change the file in place, block by block
    // (at most 800 bytes a block) through ReadSamples and WriteSamples, with
    // the shared progress window. Ranges run from the start frame up to, not
    // including, the stop frame; gains are per mille (1000 = unchanged) and
    // computed samples are clipped to -32767..32767.
    //
    // Writes zeros over the range; true when it was written completely (an
    // empty range succeeds unchanged).
    bool SilentSamples(int StartSample, int StopSample);
    // Copies the range into a new file of the same format (replacing an old
    // one); the new file holds exactly the frames of the range. True when
    // every frame was copied.
    bool CopySamplesToNewFile(int SampleStart, int SampleStop, const QString& DateiName);
    // Copies the range into a new file and then deletes it here.
    bool MoveSamplesToNewFile(int SampleStart, int SampleStop, const QString& DateiName);
    // Inserts another file of the same format at ZielSamplePos; the frames
    // inserted, 0 on failure.
    int InsertWaveFile(int ZielSamplePos, const QString& DateiName);
    // Overwrites from ZielSamplePos with another file of the same format,
    // extending the file where it passes the end; the frames written.
    int ReplaceByWaveFile(int ZielSamplePos, const QString& DateiName);
    // Adds another file of the same format from ZielSamplePos on; the frames
    // mixed in.
    int MixInWaveFile(int ZielSamplePos, const QString& DateiName);
    // Scales the range by Promille, or, with PromilleAsMaxValue, so that its
    // loudest sample reaches the value Promille (MaxValuePos: the frame where
    // the loudest sample was first found).
    bool NormalizeSamples(int StartSample, int StopSample, int Promille, bool PromilleAsMaxValue,
                          int& MaxValuePos);
    // Scales the range by a gain going linearly from FromPromille to ToPromille.
    bool FadeSamples(int StartSample, int StopSample, int FromPromille, int ToPromille);
    // Whether the last edit that failed (delete, silence, insert, overwrite,
    // mix in, normalise, fade) left the file as it was before it: put back
    // from its journal, or never changed because no journal could be kept.
    bool EditRestored() const { return FEditRestored; }

    // An edit changes the file in place; before it starts, the bytes it may
    // change (the header and the frames FirstFrame .. EndFrame - 1, or
    // everything from FirstFrame on when EndFrame is -1 or passes the file's
    // end, with the file's length) are kept in a journal file beside the
    // wave file. A finished edit removes the journal; a failed one writes the
    // kept bytes back. A journal left behind (the program ended during the
    // edit) is written back the next time the file is opened, so the file is
    // never left half edited. False when the journal could not be written:
    // the edit must not start.
    bool BeginEdit(int64_t FirstFrame, int64_t EndFrame = -1);
    // Ends the edit begun last: Ok removes the journal, else the file is put
    // back as it was (EditRestored tells whether that succeeded; when it did
    // not, the journal is kept as EditJournalName + "-kept", which no open
    // writes back, since the file may be written again meanwhile).
    void EndEdit(bool Ok);
    // The journal file of a wave file.
    static QString EditJournalName(const QString& WaveName);

    // Fills GS[StartIndex..ZielIndex] with one peak record per column of the
    // range StartSample..ZielSample (sub-sample positions). True when any
    // sample or peak data was read; zeros outside the file.
    bool ReadGraphicSamples(TWaveGraphicSampleArray& GS, int StartIndex, int ZielIndex, int64_t StartSample,
                            int64_t ZielSample);
    // Computes the peak records of a range again (with the shared progress
    // window when mit_Anzeige), then the level files.
    void Berechne_Grafikdaten(int64_t StartSample, int64_t ZielSample, bool mit_Anzeige);
    // Builds the level files; with ReOpen false nothing happens when all
    // three are open.
    void OpenTempGrafikFiles(bool ReOpen);
    // Closes and deletes the level files.
    void CloseTempGrafikFiles();
    // The sample index as a position text at the file's sample rate.
    QString Sample_to_StrZeit(int64_t ASample) const;
    // The playing level of one column from FromPos to FromPos + max(1, ActualPos - FromPos).
    void GetPlayedSamplesMaxValues(int& L, int& R, int FromPos, int ActualPos);
    // Largest absolute value per channel of a buffer in the file's format (R
    // is left alone for mono files).
    void ScanMaxLR(int& L, int& R, const void* WaveData, int WaveDataBytes) const;
    // Whether another wave file has the same channels, sample rate and block
    // align; false when it cannot be opened.
    bool HasSameWaveFormat(const QString& AWaveDateiName);

    // Level file n (1..3): its name and whether it is open.
    QString TempGrafikDateiName(int Level) const;
    bool TempGrafikDateiOpen(int Level) const;

protected:
    // Opens a file (see the class comment). WithGraphicFiles false opens the
    // wave file alone (for a look at its format).
    void openFiles(const QString& N, bool WithGraphicFiles = true);
    // Writes the RIFF and data sizes for a data chunk that runs up to the
    // chunks after it (FChunksAfterData), or to the end of the file; caller
    // holds CS_WaveFileAccess and the file is writable.
    bool WriteRiffSizesToEnd();
    // Writes FChunksAfterData at DataEnd, where the sample data ends, and
    // ends the file behind them; caller holds CS_WaveFileAccess and the file
    // is writable.
    bool PlaceChunksAfterData(int64_t DataEnd);
    // Gives the peak file the wave file's modification time.
    void SyncGrafikDateiTime();

    mutable std::recursive_mutex CS_GraphicFileAccess;
    mutable std::recursive_mutex CS_WaveFileAccess;

    QString FGrafikDateiName;
    QString FWaveDateiDrive;
    std::atomic<int> FWrittenSamplesMaxValueL{0};
    std::atomic<int> FWrittenSamplesMaxValueR{0};
    std::atomic<int64_t> FWaveDateiSamples{0};
    // The chunks that follow the data chunk (LIST, cue and the like) while
    // the file is open for writing. They stay in the file right behind the
    // samples, and move with the data's end when samples are appended or
    // deleted, so that a file left at any point (a crash, a close that
    // fails) still holds them.
    QByteArray FChunksAfterData;
    std::atomic<int64_t> FWaveDateiBytes{0};
    std::atomic<int16_t> FWaveDarstellung{0};
    std::atomic<bool> FFileDirty{true};
    std::atomic<bool> FReadOnly{true};
    std::atomic<bool> FIsOpen{false};

    TWaveDateiInformation WaveInfos;
    std::array<TTempGrafikDatei, WaveTempGrafikDateiCount> TempGrafikDateien;
    TRiffChunkInfo MMCKInfo_data, MMCKInfo_fmt, MMCKInfo_Wave;

private:
    bool OpenForWriting();
    int64_t DeleteSamplesInPlace(int64_t StartSample, int64_t AnzSamples);
    bool OpenGrafikDatei(const QString& Name, bool& Created);
    bool GrafikDateiBelongsToWave();
    bool ReadWaveFramesAt(int64_t Frame, int64_t Count, int16_t* Buffer);
    void UpdateGrafikRecordsAfterWrite(int64_t FirstFrame, const std::vector<int16_t>& Frames, bool Stereo);
    void DeleteTempGrafikFilesLocked();
    // The chunks after the samples are known (the file is open for writing).
    bool HasChunksAfterData() const;
    // Makes the wave file's bytes and length last on disk (FileSynced).
    bool SyncWaveFile();
    // Writes a journal left behind by an edit that did not finish back into
    // the file N (not one of an edit running in this process).
    static void RecoverUnfinishedEdit(const QString& N);
    QString FEditJournal; // the journal of the edit in progress, or empty
    int64_t FEditFirstFrame = 0;
    int FEditDepth = 0;       // an edit made of edits keeps one journal
    bool FEditFailed = false; // a part of the edit in progress failed
    bool FEditRestored = false;
};

// The list of every open wave file; every TWaveDatei created with the manager
// as owner is in it for its lifetime.
class TGlobalWaveDateiManager : public TDataFileList {
public:
    TGlobalWaveDateiManager();
    ~TGlobalWaveDateiManager() override;

    int WaveDateiCount() const { return GetDataFileCount(); }
    TWaveDatei* GetWaveDatei(int Index) const;
    // Whether the file name ends in ".WAV" (any case).
    bool IsSupportedFile(const QString& FileName) const override;

    // The one way to obtain a wave file by name: the open one of that name,
    // else found, asked for or created and opened in the wave editor.
    // Spuren: 1 or 2 create a missing file with that many channels at
    // SampleRate; 0 asks the operator; -1 only looks among the open files.
    // DateiName may be replaced by the name found or chosen.
    TWaveDatei* Get_WaveDatei(QString& DateiName, int Spuren, int SampleRate, bool ExactPath);

    // The open wave file of exactly that name (first in list order), or none.
    TWaveDatei* FindOpenWaveDatei(const QString& DateiName) const;
};

// The one manager of the first program instance (none before start-up and
// after shutdown).
extern std::atomic<TGlobalWaveDateiManager*> GlobalWaveDateiManager;

// The wave clipboard file through which the wave editor copies and pastes.
QString GetWaveClipboardFileName();
// Stores the name; an empty name takes "Wave_ClipboardPath" of the global
// settings (default: the configuration folder + "Wave_Clipboard.WAV") and a
// name whose folder does not exist the default. The name is written back.
void SetWaveClipboardFileName(const QString& Name);

// --- Services of higher layers, installed at start-up; safe defaults until then.

// The new wave file question (channels and sample rate); true on OK. Without
// one installed the question counts as cancelled.
using TNewWaveSettingsProc = bool (*)(int& Spuren, int& SampleRate);
void SetNewWaveSettingsProc(TNewWaveSettingsProc Proc);

// A sample count at a rate as the program's position text (default
// h:mm:ss.mmm).
using TWaveSamplesToTextProc = QString (*)(int64_t Samples, int SampleRate);
void SetWaveSamplesToTextProc(TWaveSamplesToTextProc Proc);

// What the lookup by name uses of other subsystems.
struct TWaveDateiLookupHooks {
    // The search paths: true with FileName replaced by the file found.
    std::function<bool(QString& FileName)> SearchFile;
    // The missing-file dialog: true with FileName set to the file to use.
    std::function<bool(QString& FileName, bool SearchTheFile)> FileNotFound;
    // The wave editor opens a tab for the file; the wave file of its wave
    // edit control, or none.
    std::function<TWaveDatei*(const QString& FileName)> OpenInWaveEditor;
};
void SetWaveDateiLookupHooks(TWaveDateiLookupHooks Hooks);

// The points at which an edit's writes are made to last on disk, in their
// order: the journal's bytes synced, then its name (the folder synced), before
// the file is changed; the edited (or put back) file synced before its journal
// is removed, and the folder synced after that. A cut of the file's end is
// synced before the header's sizes follow it. ChunksPlaced and FileCut are
// the two writes of moving the chunks after the samples to the data's new
// end. Name is the file concerned (the journal's own name for the journal
// and its folder).
enum class TWaveEditStage {
    JournalSynced,
    JournalFolderSynced,
    ChunksPlaced,
    FileCut,
    FileSynced,
    JournalRemoved
};
// Told each stage as it is passed, from the thread that writes; none by
// default (for tests that follow the order or stop a process at a stage).
using TWaveEditStageProc = void (*)(TWaveEditStage Stage, const QString& Name);
void SetWaveEditStageProc(TWaveEditStageProc Proc);

inline constexpr const char* WaveDateiLogSource = "KTR Wavefile manager";

void Initialize_WaveDatei_Manager();
void Finalize_WaveDatei_Manager();

} // namespace marlith
