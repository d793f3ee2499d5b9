#pragma once

// The program's one wave mixer: eight mixer addresses (the wave tracks) and
// four wave players A..D, each on one sound device. This unit holds the
// mixer's settings, the per-address and per-player values, the project
// section "WaveMixer", the global device and channel-mixing keys, the peak
// meters' read-out, the output format texts and the sample/position
// conversions. The mixing thread and the transport build on it.

#include "audio/Audio_Types.h"
#include "audio/WaveMixer_LastBitEncoder.h"
#include "audio/WavePeakDataSet.h"
#include "audio/WavePlayer_Interface.h"
#include "core/PublishedHook.h"
#include "core/SeqPublished.h"
#include "core/ZRL_Sync.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

class TMediaDirectSoundManager;
class TSectionItemDatei;
class TCommandListmanager;

inline constexpr int32_t WaveMixerMainVolume_MAX = 3072;
inline constexpr int32_t WaveMixerAddressVolume_MAX = 2048;

class TWaveMixer;
class TZRL_AudioStreamReaderManager;
class TZRL_AudioGraphicDataStreamReaderManager;
// The program's mixer while one exists (the first one created); other units
// convert stored sample indices through it.
extern std::atomic<TWaveMixer*> GlobalWaveMixer;

// What the transport asks of the program; each has a default that reads the
// global media manager (tests inject their own).
struct TWaveMixerTransportHooks {
    // The program clock, ms.
    std::function<int64_t()> NowMS;
    // The media manager's status (default: the global manager's; without one
    // the mixer's wanted status).
    std::function<TMediaStatus()> MediaStatus;
    // The media manager plays on the PC clock without audio.
    std::function<bool()> SyncToPCClockNoAudio;
    // The program is starting up or closing.
    std::function<bool()> ApplicationNotReady;
};

// What the mixing pass and the stream-update pass ask of the program; the
// defaults read the global media manager, and stand for no video objects
// until the scene manager installs its own. The mixing thread runs from the
// mixer's construction on while the program (or a test) installs the hooks:
// each is published whole (TPublishedHook).
struct TWaveMixerMixingHooks {
    // The show's command lists (default: the media manager's).
    TPublishedHook<TCommandListmanager*()> CommandListManager;
    // The video object device of an address exists and is enabled.
    TPublishedHook<bool(int32_t Address)> ObjectDeviceEnabled;
    // The peak meter of a video object device for a player (nullptr: none).
    TPublishedHook<TWavePeakDataSet*(int32_t Address, int32_t WavePlayerNr)> ObjectDevicePeakDataSet;
    // Loads the readers of the video objects' sound in From..To from
    // Commands, the lists the stream-update pass holds (after the wave
    // tracks).
    TPublishedHook<void(TZRL_AudioStreamReaderManager& Readers, TCommandListmanager& Commands, int64_t From,
                        int64_t To, int64_t Stamp)>
        UpdateObjectStreams;
    // Rewrites the lowest bits of player A's stereo 48 kHz blocks.
    TPublishedHook<void(void* WaveData, int32_t Frames)> EncodeToLastBit;
    // Whether a serial port (0..3) of the D-VEX equipment has a device; the
    // right channel carries serial data only for ports 2 and 3 (none: no).
    TPublishedHook<bool(int32_t Port)> SerialPortAssigned;
};

class TWaveMixer : public TWaveMixerSettingsExchange,
                   public TWavePeakDataHooks,
                   public TMediaWaveMixer,
                   public TWavePlayerHost {
public:
    // Without a sound manager a message box says so and construction goes on.
    explicit TWaveMixer(TMediaDirectSoundManager* AParentSoundManager, TWavePlayerFactory PlayerFactory = {});
    ~TWaveMixer() override;
    TWaveMixer(const TWaveMixer&) = delete;
    TWaveMixer& operator=(const TWaveMixer&) = delete;

    // ----- settings exchange with the project -----
    TWaveMixerSettings GetSettings() const override { return FSettings; }
    void SetSettings(const TWaveMixerSettings& Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;

    const TWaveMixerSettings& Settings() const { return FSettings; }
    int32_t MainVolume() const { return FSettings.MainVolume; }
    void SetMainVolume(int32_t Value);
    int32_t SampleRate() const override { return FMixSampleRate.load(std::memory_order_relaxed); }
    void SetSampleRate(int32_t Value);
    int32_t Channels() const { return FSettings.Channels; }
    void SetChannels(int32_t Value);
    int32_t BlockSize() const { return FSettings.BlockSize; }
    void SetBlockSize(int32_t Value);
    int32_t BlockSizeMS() const { return FSettings.BlockSizeMS; }
    void SetBlockSizeMS(int32_t Value);
    int32_t BlockAnzahl() const override { return FSettings.BlockAnzahl; }
    void SetBlockAnzahl(int32_t Value);
    TZRL_AudioBitsPerSampleFormat BitsPerSampleFormat() const {
        return TZRL_AudioBitsPerSampleFormat(FSettings.BitsPerSampleFormat);
    }
    void SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value);
    bool EncodeToLastBitEnabled() const { return FSettings.EncodeToLastBitEnabled; }
    void SetEncodeToLastBitEnabled(bool Value) {
        FSettings.EncodeToLastBitEnabled = Value;
        FMixEncodeToLastBit.store(Value);
    }
    int32_t Volume() const override { return FVolume.load(std::memory_order_relaxed); }
    void SetVolume(int32_t Value) override;
    bool Online() const { return FOnline; }
    void SetOnline(bool Value);
    bool EnablePeakData() const override { return FEnablePeakData.load(); }
    void SetEnablePeakData(bool Value) { FEnablePeakData.store(Value); }
    const TWaveFormat& WaveFormatEx() const { return FWaveFormatEx; }
    const TWaveFormat& WaveFormatExMixBuff() const { return FWaveFormatExMixBuff; }

    // The status the players reached. The transport drives it; until then it
    // is set here.
    TMediaStatus Status_Set() const { return FStatus_Set.load(); }
    void SetStatus_Set(TMediaStatus Value);

    // ----- per address (0..7) -----
    void SetNameForAddress(int32_t a, const QString& Name);
    QString GetNameForAddress(int32_t a) const;
    void SetWavePlayerNrForAddress(int32_t a, int32_t Nr);
    int32_t GetWavePlayerNrForAddress(int32_t a) const;
    void SetVolumeForAddress(int32_t a, int32_t V);
    int32_t GetVolumeForAddress(int32_t a) const;
    void SetBalanceForAddress(int32_t a, int32_t B);
    int32_t GetBalanceForAddress(int32_t a) const;
    void SetMutedForAddress(int32_t a, bool M);
    bool GetMutedForAddress(int32_t a) const;
    void SetSelected(int32_t a, bool S);
    bool GetSelected(int32_t a) const;
    TWavePeakDataSet* GetPeakDataSetForAddress(int32_t a, int32_t WavePlayerNr) const;

    // ----- per wave player (0..3) -----
    TWavePlayer* GetWavePlayer(int32_t n) const;
    void SetVolumeFactorForWavePlayerNr(int32_t n, double F);
    double GetVolumeFactorForWavePlayerNr(int32_t n) const;
    void SetAudioChannelModeForWavePlayerNr(int32_t n, TZRL_AudioChannelMixingMode Mode);
    TZRL_AudioChannelMixingMode GetAudioChannelModeForWavePlayerNr(int32_t n) const;
    // The player's user matrix, edited in place by the caller on the main
    // thread; nullptr outside. The mixing passes read a published copy that
    // the idle pass (and an offline mix on the main thread) brings up to date.
    void PublishUserMatrices();
    TZRL_AudioChannelMixerFactors* GetAudioChannelMixerFactors_UserForWavePlayerNr(int32_t n);
    void SetDevIDForWavePlayerNr(int32_t n, int32_t DevID);
    int32_t GetDevIDForWavePlayerNr(int32_t n) const;
    void SetDevNAMEForWavePlayerNr(int32_t n, const QString& Name);
    QString GetDevNAMEForWavePlayerNr(int32_t n) const;
    bool GetFillWaveDataSuccessfull(int32_t n) const override;
    void ResetFillWaveDataSuccessfull(int32_t n) override;
    bool IsUsedWavePlayer(int32_t n, bool OnlyInitialized, bool Force) const;
    // The peak record the meter shows for player n: of Set, or of the
    // player's own set when Set is nullptr.
    TSample64 GetPeakValues(int32_t n, TWavePeakDataSet* Set) const;
    // Configures Set for player A's ring and the output format.
    void PeakDataUpdateConfiguration(TWavePeakDataSet* Set, bool IsInUse, int32_t PeakRaster_Hz);

    // ----- texts -----
    QString GetCurrentOutputFormatDescription() const;
    QString GetCurrentOutputChannelMixModeDescription() const;
    QString GetInformations() override;

    // ----- format helpers -----
    TWaveFormat ChannelDownMixWaveFormatEx(int32_t NumChannels) const;
    // Copies the first NumChannels samples of each frame; the bytes written.
    int32_t ChannelDownMix(int32_t NumChannels, int32_t NumFrames, const void* Source, void* Dest) const;

    // ----- conversions (SampleRate 0: the mixer's rate) -----
    int64_t SampleToPosition(int64_t Sample, int32_t ASampleRate) const;
    int64_t PositionToSample(int64_t Position, int32_t ASampleRate) const;
    double SampleToPositionF(double Sample, int32_t ASampleRate) const;

    // ----- transport -----
    // The media manager follows the sound card only while the wanted rate
    // is met; otherwise it takes its position from the program clock.
    bool Enabled() const override { return FIsPlaybackRate_OK.load(); }
    TMediaStatus RequestedStatus() const override { return FStatus_Wanted.load(); }
    TMediaStatus ActualStatus() const override { return FStatus_Set.load(); }
    TMediaStatus Status() const { return FStatus_Wanted.load(); }
    // Follows Value with all players together (within the rate's limits).
    void SetStatus(TMediaStatus Value) override;
    // The status machine of the players; KeepPlayFromPosition keeps the
    // position the players' count starts from.
    void ApplyStatus(TMediaStatus Value, bool KeepPlayFromPosition);
    void IdleAction(int64_t IdleTime) override;
    void RequestBufferUpdate();
    void ForceStreamsUpdate() override;
    void UnloadAllStreams() override;
    void ForceStatus_msStopped() override { FForceStatus_msStopped.store(true); }
    void CountDropOut() override { FDropOuts.fetch_add(1); }
    void UpdateSwitchToOldStatusTimer();
    int64_t GetPlayPosition() override;
    // A jump: passes through msStopped while the rate is met.
    void SetPlayPosition(int64_t Value) override;
    int64_t PlayFromPosition() const;
    void SetPlayFromPosition(int64_t Value);
    int64_t MixPosition() const;
    // The position from the sound card, with the players kept in step.
    int64_t UpdatePlayposition() override;
    double PlaybackRate() const override { return FPlaybackRate_Wanted.load(); }
    void SetPlaybackRate(double Rate) override;
    bool PlaybackRate_Set_OK() const { return FIsPlaybackRate_OK.load(); }
    void ReleaseSoundDevices() override;
    void EndThreads() override;
    void CheckInitialize();
    bool StatusStoppedAndStable() const;
    TWaveMixerTransportHooks Hooks;

    // ----- the players' block requests -----
    // The mixing pass: every reader in the block's span mixed into the
    // player's buffer, scaled by the player's factor, mapped by its channel
    // matrix and converted to the output format. A Sender that is no player
    // mixes for player A (the offline mix of the export).
    bool FillWaveDataBlock(TWavePlayer* Sender, void* WaveData, int32_t WaveDataSize, float StartFactor,
                           float EndFactor, int32_t& neueSamples, int32_t& neueBytes, bool& Loopen,
                           bool ResetMixPosition, bool LongTimeForReadingAvailable, bool MixInBackwards) override;
    bool NewRequestWaiting(int32_t WavePlayerNr) const override;
    TMediaStatus WantedStatus() const override { return FStatus_Wanted.load(); }
    bool AnySecondaryPlayerActive() const override;
    int32_t PositionUpdateIntervalMS() const override;
    bool ApplicationNotReady() const override;
    // Set while a position or status change is waiting (the players' passes end).
    TZRLEvent FNewRequestWaitingEvent{true, false};
    TZRLEvent FRequestUpdateStreamsDataEvent{true, false};
    TZRLEvent FStreamsUptodateEvent{true, true};
    // Orders a request's reset of the up-to-date mark against a pass that
    // ends at the same moment: a pass marks the streams up to date only when
    // no request came in while it ran.
    std::mutex FStreamsUptodateLock;
    // Held by a stream-update pass and by the unloading of every stream: a
    // pass of the lists of a project that is no longer the active one never
    // adds readers behind the unloading's back.
    std::mutex FStreamsPassLock;
    TWaveMixerMixingHooks MixingHooks;
    // True while a position or status change is waiting.
    bool StreamsUpdateForced() const { return FNewRequestWaitingEvent.IsSet(); }
    // Serial data in the lowest bit of player A's output: queues Len bytes
    // (at most 56) to be sent from Position on; false when refused (the
    // encoding is off, too much data, the queue is full).
    bool LBE_AddData(int64_t Position, int32_t Port, int32_t Code, const uint8_t* Source, int32_t Len);
    TEncodeSerialDataToLastBitStructure EncodeSerialDataToLastBitStructure;
    // Resets the encoder (Index -1 or 0) and the peak data configuration of
    // a player (Index) or of all players (-1).
    void InitializeToolsStructures(int32_t Index) override;
    void EnterCriticalSection_InitToolsStructures() { CS_InitToolsStructures.lock(); }
    void LeaveCriticalSection_InitToolsStructures() { CS_InitToolsStructures.unlock(); }
    // The time stamp of the last stream-update pass (program clock, ms).
    int64_t LastStreamsUpdateStamp() const { return FLastStreamsUpdateStamp.load(); }
    // How many stream-update passes ran.
    int64_t StreamsUpdateCount() const { return FStreamsUpdateCount.load(); }

    // Status-line figures (the mixing pass fills them).
    std::atomic<int64_t> TimeForMixing{0};
    std::atomic<int64_t> MaxTimeForMixing{0};
    // The clips' blocks that real-time passes mixed silent because their
    // reader had not decoded them yet (a pass never waits for a decoder).
    int64_t StarvedClipBlocks() const { return FStarvedClipBlocks.load(); }
    // The blocks that passes could not mix at all (the reader list or the
    // command lists held too long, an exception) and filled with silence,
    // and the times a player's device lost sound (it ran dry, or skipped
    // cycles with frames queued).
    int64_t DropOuts() const { return FDropOuts.load(); }
    // Last sample delta of each player to the reference player.
    std::array<std::atomic<int64_t>, WaveMixerPlayerCount> FWavePlayerPlaybackDeltaToMainPlayer{};

    // The readers of the clips and video objects' sound, created with the
    // mixer and published while it lives.
    TZRL_AudioStreamReaderManager* AudioStreamReaderManager() const { return FAudioStreamReaderManager.get(); }
    // The builder of the waveform overviews, created with the mixer.
    TZRL_AudioGraphicDataStreamReaderManager* AudioGraphicDataManager() const { return FAudioGraphicDataManager.get(); }

private:
    // ----- the mixer thread -----
    void StartMixerThread();
    void StopMixerThread();
    void Execute();
    void StreamUpdatePass(TCommandListmanager& Commands, int64_t Stamp);
    TCommandListmanager* CommandLists() const;
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FIsFinished{false};
    std::atomic<int64_t> FLastStreamsUpdateStamp{0};
    std::atomic<int64_t> FStreamsUpdateCount{0};
    std::recursive_mutex CS_InitToolsStructures;
    // The mix buffers of the players, frames of as many doubles as the mix
    // has channels: grown, never shrunk.
    std::array<std::vector<double>, WaveMixerPlayerCount> MixBuff;
    TZRL_AudioChannelMixerFactors FDownmixStereo{};

    void EncodeToLastBit(void* WaveData, int32_t Frames);
    void RefreshFormatsFromPlayerA();
    template <class F> void ForAllPlayers(F&& Fn);
    void LogForPlayer(int32_t n, const QString& Text) const;

    TMediaDirectSoundManager* FParentSoundManager;
    TWaveMixerSettings FSettings;
    std::array<std::unique_ptr<TWavePlayer>, WaveMixerPlayerCount> FWavePlayer;
    std::unique_ptr<TZRL_AudioStreamReaderManager> FAudioStreamReaderManager;
    std::unique_ptr<TZRL_AudioGraphicDataStreamReaderManager> FAudioGraphicDataManager;
    std::array<std::array<std::unique_ptr<TWavePeakDataSet>, WaveMixerTrackCount>, WaveMixerPlayerCount>
        FPeakDataForWavemixerAddress;
    std::array<bool, WaveMixerTrackCount> FSelected{};
    std::array<std::atomic<TZRL_AudioChannelMixingMode>, WaveMixerPlayerCount> FAudioChannelMode{};
    // The settings the mixing passes read on the players' threads, kept
    // beside FSettings by the setters.
    std::atomic<int32_t> FMixMainVolume{0};
    std::atomic<bool> FMixEncodeToLastBit{false};
    std::atomic<int32_t> FMixBlockSizeMS{500};
    std::atomic<int32_t> FMixBlockAnzahl{3};
    // The output rate, read by the position conversions on any thread (the
    // frame thread asks for the play position while an open sets the rate).
    std::atomic<int32_t> FMixSampleRate{44100};
    std::atomic<int64_t> FStarvedClipBlocks{0};
    std::atomic<int64_t> FDropOuts{0};
    std::array<std::atomic<double>, WaveMixerPlayerCount> FMixVolumeFactor{};
    std::array<std::atomic<bool>, WaveMixerTrackCount> FMixMuted{};
    // The addresses' faders (of 1024) and balances (-100 left .. 100 right).
    std::array<std::atomic<int32_t>, WaveMixerTrackCount> FMixTrackVolume{};
    std::array<std::atomic<int32_t>, WaveMixerTrackCount> FMixTrackBalance{};
    std::array<TZRL_AudioChannelMixerFactors, WaveMixerPlayerCount> FAudioChannelMixerFactors_User{};
    std::array<TSeqPublished<TZRL_AudioChannelMixerFactors>, WaveMixerPlayerCount> FMixUserMatrix;
    std::array<TZRL_AudioChannelMixerFactors, WaveMixerPlayerCount> FPublishedUserMatrix{};
    std::array<std::atomic<bool>, WaveMixerPlayerCount> FFillWaveDataSuccessfull{};
    std::atomic<TMediaStatus> FStatus_Set{msStopped};
    TWaveFormat FWaveFormatEx;
    TWaveFormat FWaveFormatExMixBuff;
    // Read by the output's frame thread for its volume text.
    std::atomic<int32_t> FVolume{100};
    bool FOnline = true;
    std::atomic<bool> FEnablePeakData{true};
    // Written by a status change (mixer thread) and by the status line
    // (main thread).
    std::atomic<int32_t> FMinBytesInBuffer{0};

    // ----- transport -----
    int64_t NowMS() const;
    int64_t Now100ns() const { return NowMS() * 10000; }
    TMediaStatus MediaStatus() const;
    int64_t CalcPlayPosition();
    // Starts the position's count anew where the used player's count was
    // rewound (CS_GetPlayPosition held).
    void RebasePlayFromPosition();
    void ReleaseAllDevices();
    int32_t PlayerNr(const TWavePlayer* Sender) const;

    mutable std::recursive_mutex CS_WaveMixer;
    mutable std::recursive_mutex CS_GetPlayPosition;
    std::atomic<TMediaStatus> FStatus_Wanted{msClosed};
    std::atomic<bool> FSetStatusInProgress{false};
    std::atomic<bool> FForceStatus_msStopped{false};
    bool SetPlayPosition_Rekursion = false;
    int64_t FPlayFromPosition = 0;
    int64_t FPlayPosition = 0;
    int64_t FLastTimeUpdatePlayPosition = 0;
    std::array<std::atomic<int64_t>, WaveMixerPlayerCount> FMixPosition{};
    std::atomic<double> FPlaybackRate_Wanted{1.0};
    double FPlaybackRate_Set = 1.0;
    std::atomic<bool> FIsPlaybackRate_OK{true};
    bool FIsPlayIngForwards = true;
    // Set by a status change under the mixer's lock, read by the position
    // update under the position lock.
    std::atomic<int32_t> FNumDevicesUsed{0};
    std::atomic<int64_t> FNextSyncPlayersTime{0};
    // Set by any thread that asks for a buffer update, read by the idle action.
    std::atomic<int64_t> FSwitchToOldStatusTime{0};
    int64_t FNextTime_FRequestUpdateStreamsDataEvent = 0;
};

} // namespace marlith
