#pragma once

// The output of one wave player (A..D): a thread that owns one output stream
// on one sound device and keeps a ring of BlockAnzahl blocks filled ahead of
// what the device plays, asking the mixer for each block. It starts, pauses
// and stops the stream, counts the source samples played (the show's clock
// while it follows the sound card), applies the output volume as a software
// gain and the playback rate as a frequency, through a sample-rate
// converter. An underrun, a lost stream (xrun) or a suspend is counted,
// logged and answered by a full preparation of the ring, or by a restart of
// all players when several play.

#include "audio/WavePlayer_Interface.h"
#include "core/RealtimeLog.h"
#include "core/SeqPublished.h"
#include "core/ZRL_Sync.h"
#include "platform/os/ThreadUtils.h"
#include "platform/sound/SoundDevice.h"

#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct SRC_STATE_tag;

namespace marlith {

class TDirectSoundManager;

class TDirectSoundWavePlayer final : public TWavePlayer {
public:
    // StartThread false: a test runs the passes itself (ExecutePass).
    TDirectSoundWavePlayer(TDirectSoundManager* Manager, int32_t SoundManagerIndex, const QString& Name,
                           bool StartThread = true);
    ~TDirectSoundWavePlayer() override;
    void EndThread() override;
    TDirectSoundWavePlayer(const TDirectSoundWavePlayer&) = delete;
    TDirectSoundWavePlayer& operator=(const TDirectSoundWavePlayer&) = delete;

    // ----- TWavePlayer -----
    QString Name() const override { return FName; }
    void SetChannels(int32_t Value) override;
    void SetSampleRate(int32_t Value) override;
    void SetBlockAnzahl(int32_t Value) override;
    void SetBlockSizeMS(int32_t Value) override;
    void SetBlockSize(int32_t Value) override;
    void SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) override;
    int32_t Channels() const override { return FWaveFormat.Channels; }
    int32_t SampleRate() const override { return FWaveFormat.SampleRate; }
    int32_t BlockAnzahl() const override { return FBlockAnzahl; }
    int32_t BlockSizeMS() const override { return FBlockSizeMS; }
    int32_t BlockSize() const override { return FBlockSize; }
    TWaveFormat Format() const override { return FWaveFormat; }
    TZRL_AudioBitsPerSampleFormat BitsPerSampleFormat() const;
    int32_t Volume() const { return FVolume; }
    void SetVolume(int32_t Value) override;
    bool Online() const { return FOnline; }
    void SetOnline(bool Value) override;
    int32_t DevID() const override { return FActual_DevID.load(); }
    void SetDevID(int32_t Value) override;
    QString DevName() const override;
    void SetDevName(const QString& Value) override;
    bool Initialized() const override { return FInitialized.load(); }
    bool Initialize(int32_t Channels, int32_t SampleRate) override;
    void DeInitialize() override { DeInitialize(-1); }
    void SetStatus(TMediaStatus Value) override;
    TMediaStatus Status() const override { return FStatus.load(); }
    bool IsPlaying() const override;
    int32_t NumErrors() const override { return FNumErrors.load(); }
    int32_t BytesInBuffer() const override { return FBytesInBuffer.load(); }
    int32_t MinBytesInBuffer() const override { return FMinBytesInBuffer.load(); }
    int64_t PlayPosition() const override;
    TWavePeakDataSet* PeakDataSet() override { return &FPeakData; }
    void SetHost(TWavePlayerHost* Host) override { FHost.store(Host); }
    double PlaybackRate() const override { return FPlaybackRate.load(); }
    void SetPlaybackRate(double Rate) override;
    uint32_t CheckPlaybackRate(double& Rate) const override;
    bool WaitForBuffersPrepared(int32_t TimeOut) override;
    void SetNeedsFullPreparation(bool Value) override;
    void SignalBufferNeedsToBePrepared() override;
    QString Actual_DevDescr() const override;
    bool DeviceLost() const override { return FDeviceLost.load(); }
    bool ReopenLostDevice() override;

    // ----- the player's own -----
    // How often the device went away while playing.
    int32_t DeviceLosses() const { return FDeviceLosses.load(); }
    // How often the device lost sound while playing: it ran dry (an
    // underrun of the stream) or it fell behind the clock by more than its
    // position steps explain with frames queued (cycles the sound server
    // skipped). Each is also counted in the host's drop-outs.
    int32_t DeviceDropOuts() const { return FDeviceDropOuts.load(); }
    // Tests: the player's thread sleeps MS once at its next wake-up, as a
    // thread short of processor time does.
    void StallThreadOnceForTest(int32_t MS) { FTestStallMS.store(MS); }
    bool ThreadStallPendingForTest() const { return FTestStallMS.load() > 0; }
    // Tests: faults no counter of the player sees. The next Blocks refills
    // while playing go out silent in place of what the mixer made; the next
    // Blocks refill blocks are counted as written but never reach the device.
    void PlantSilentRefillsForTesting(int32_t Blocks) { FTestSilentRefills.store(Blocks); }
    void PlantUnqueuedBlocksForTesting(int32_t Blocks) { FTestUnqueuedBlocks.store(Blocks); }
    // The least time between two tries to open a lost device, ms.
    static constexpr int64_t ReopenIntervalMS = 1000;
    // The least time a playing device may hold queued frames without
    // taking one before it counts as lost, ms (at least twice the ring).
    static constexpr int64_t StallLimitMS = 500;
    bool Initialize(int32_t AWavePlayerNr, const QString& ADevNAME, int32_t ADevID, int32_t AChannels,
                    int32_t ASampleRate);
    void DeInitialize(int32_t AUsedByWavePlayerNr);
    int32_t UsedByWavePlayerNr() const { return FUsedByWavePlayerNr.load(); }
    void SetUsedByWavePlayerNr(int32_t Value);
    bool DevIDisOK() const;
    // The device volume in hundredths of a decibel (-10,000..0).
    int32_t VolumeHundredthsDB() const { return FVolumeDB.load(); }
    // The frequency the stream plays at (|rate| x sample rate within limits).
    uint32_t Frequency() const { return FFrequency.load(); }
    int32_t BufferSize() const { return FBlockAnzahl * FBlockSize; }
    int64_t BytesPrepared() const;
    int32_t NumDataBlocksAddedAtLastCall() const { return FNumDataBlocksAddedAtLastCallOfFillSoundBuffer.load(); }
    bool NeedsFullPreparation() const { return FNeedsFullPreparation.load(); }
    QString Actual_DevSpeakerConfigInfoStr() const;
    uint32_t ChannelMask() const { return FWaveFormat.ChannelMask; }
    // What the device reports played since the last rewind, in its own
    // frames (written minus queued); a negative error code of the device.
    int64_t DeviceFramesPlayed() const;
    // The stream, for tests (nullptr while not initialised).
    TSoundOutput* Output() const { return FOutput.get(); }

    // One pass of the thread: what a wake-up does.
    void ExecutePass();
    // One turn of the thread's loop: waits as the thread does, then runs a
    // pass when one is due; true when it ran one. The thread repeats it; a
    // test without the thread calls it itself.
    bool ThreadStep();
    // How often the whole ring was mixed for a full preparation.
    int32_t RingPreparations() const { return FRingPreparations.load(); }
    // The wait before the next pass of a playing stream that wrote nothing,
    // or that ran dry again before its ring could have played out, ms.
    int32_t RefillPeriodMS() const { return std::min(FBlockSizeMS / 3, 100); }
    // A playing device that holds queued frames and takes none for longer
    // than the stall limit is a drop-out: counted, logged and handled as a
    // lost device, so the show's clock runs on and the device is reopened.
    // The thread checks before each pass.
    void CheckDeviceTakesFrames();

private:
    void ThreadBody();
    bool InitializeSoundBuffer(bool Force);
    void DeInitializeLocked(int32_t AUsedByWavePlayerNr);
    void FillSoundBuffer(bool FullPreparation, bool Backwards);
    bool StopAndRewindSoundBuffer(bool ForceFullPreparation, bool KeepPosition);
    // The stream dropped and its counts set back, without the host's calls
    // of StopAndRewindSoundBuffer (FOutput set; takes CS_SoundBufferAccess).
    void RewindStream(bool ForceFullPreparation, bool KeepPosition);
    int64_t UpdatePlayPositionBytes(bool ForceRead);
    bool RoomCheck();
    // Log false: the lines are left out (said once for the state already).
    bool UnderrunRule(const char* Reason, bool Log = true);
    // The stream reported its device gone: released, the position goes on
    // with the clock from the device's last step (CS_SoundBufferAccess held).
    void DeviceLostLocked();
    // Counts one drop-out of the device and logs it (any thread).
    void CountDeviceDropOut(const char* What, int64_t LostMS, bool Log = true);
    // Compares the device's played frames with the clock at a position read
    // (CS_SoundBufferAccess held): a lag that grows beyond the device's own
    // position steps while frames are queued is sound time the device
    // skipped, counted once. ReadMS: how long the read took.
    void WatchDeviceCycles(int64_t DevicePlayed, int64_t Now, int64_t ReadMS);
    void ResetCycleWatch() {
        FCycleAnchorTime = FCycleLagSince = FCyclePrevPlayed = FCycleStartTime = -1;
        FCycleMinStep = 0;
    }
    // The least lag the cycle watch counts, and how long it must stand
    // while the device plays on, ms; the window after which the watch takes
    // a fresh anchor (a device a little slower than the clock never adds up
    // to a drop-out).
    static constexpr int64_t CycleLagMinMS = 20;
    static constexpr int64_t CycleWindowMS = 5000;
    // How long after its first frame a started (or restarted) stream
    // settles before it is watched, ms: a sound server that takes its time
    // over a new stream's first cycles on a busy machine starts the sound
    // later but loses none of it.
    static constexpr int64_t CycleSettleMS = 1000;
    // Holds the play position to the clock's pace from Before (the position
    // before this read); StepRead: the device reported a new step.
    void HoldToClockLocked(int64_t Before, bool StepRead);
    void ApplyRateLocked();
    void ApplyVolumeLocked();
    // Converts, scales and queues one produced span of the staging buffer.
    void QueueSourceFrames(const uint8_t* Data, int64_t Frames);
    void FlushPending();
    int64_t DeviceFramesForBlock() const;
    // One period of the device's buffer (the buffer is BlockAnzahl of them).
    int64_t DevicePeriodFrames() const;
    int64_t SourceFramesPlayed(int64_t DeviceFramesPlayed) const;
    // The fastest rate (source frames a device frame) of what was queued
    // after the device frame given; 0 when nothing is.
    double QueuedSpeed(int64_t DeviceFramesPlayed) const;
    void RecalcFormat(int32_t AChannels, int32_t ASampleRate, TZRL_AudioBitsPerSampleFormat Bits);
    void RecalcBlockSizeFromMS();
    void PeakDataUpdateConfiguration();
    void HintOutput(const QString& Text) const;
    // A line of the player's thread (or of a pass it runs): formatted into
    // the real-time log's ring, which the idle pass writes, so that a
    // refill never builds strings, waits for the log or writes to disk.
    // These lines repeat each block while a condition lasts, so the log
    // gets one line per kind and period, with the count of those left out.
    void ThreadHint(const char* Format, ...) const __attribute__((format(printf, 2, 3)));
    // The source its lines are logged under, after the device changed.
    void PublishLogSource();
    int64_t NowMS() const;

    TDirectSoundManager* FManager;
    const int32_t FIndex;
    const QString FName;
    std::atomic<TWavePlayerHost*> FHost{nullptr};

    mutable std::recursive_mutex CS_SetStatus;
    // Held by a whole pass of the thread and by every set-up change, so the
    // stream and the staging buffers never change under a pass.
    mutable os::TPriorityInheritanceMutex FPassLock;
    // Also taken by every position read of other threads: while one holds
    // it, the output thread waiting for it lends it its priority.
    mutable os::TPriorityInheritanceMutex CS_SoundBufferAccess;
    bool FSetStatusRekursion = false;
    bool InitializeSoundBuffer_Rekursion = false;

    std::atomic<double> FPlaybackRate{1.0};
    int32_t FVolume = 100;
    std::atomic<int32_t> FVolumeDB{0};
    float FGain = 1.0f;
    QString FDevNAME;
    std::atomic<int32_t> FNumDataBlocksAddedAtLastCallOfFillSoundBuffer{0};
    int32_t FNumDataBlocksAddedAtLastCallOfFillSoundBuffer_Merker = -1;
    int64_t FLastGetPlaypositionTime = 0;
    std::atomic<bool> Finished{false};
    std::atomic<bool> FInitialized{false};
    std::atomic<bool> FTerminate{false};
    bool FOnline = false;
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<int32_t> FActual_DevID{-1};
    std::atomic<int32_t> FUsedByWavePlayerNr{-1};
    TWaveFormat FWaveFormat;
    int32_t FBlockSize = 0, FBlockSizeMS = 500, FBlockAnzahl = 3;
    // The result of the last set-up step; forgotten at the next initialisation.
    bool FResultFailed = false;
    bool FWasFullPreparationLastTime = false;
    std::atomic<bool> FNeedsFullPreparation{true};
    std::atomic<int32_t> FSleepAndRetryTime{-1};
    int64_t FBytesPrepared = 0;
    std::atomic<int32_t> FBytesInBuffer{0}, FMinBytesInBuffer{0}, FNumErrors{0};
    QString FActual_DevDescr;
    using TLogSourceText = std::array<char, TRealtimeLog::SourceSize>;
    TSeqPublished<TLogSourceText> FLogSource;
    std::array<char, 64> FNameText{}; // FName in UTF-8 (cut)
    std::atomic<uint32_t> FFrequency{44100};
    // A device lost while in use: the position and clock time the position
    // runs on from, and when the next reopen may be tried.
    std::atomic<bool> FDeviceLost{false};
    std::atomic<int32_t> FDeviceLosses{0};
    int64_t FLostAtBytes = 0, FLostAtTime = 0, FNextReopenTime = 0;
    // A device that runs but takes no frames: what it had played and been
    // given when that last changed, and the clock time of it (-1: not yet
    // watched). Read and written by the player's thread only.
    int64_t FStallPlayed = -1, FStallWritten = -1, FStallSince = -1;
    // A stream that runs dry again and again and takes no frame in between
    // (its sound server removed it: recovering it succeeds, every write
    // runs dry): the frames written at its first such underrun and the
    // clock time of it (-1: none), and the position it had reached then
    // (-1: not yet known), from which the position runs on with the clock
    // for as long as the stream takes nothing. Read under CS_SoundBufferAccess
    // by the position reads; written by the player's thread.
    int64_t FDryWritten = -1, FDrySince = -1, FDryAtBytes = -1;
    // Whether the stream has run dry again and again since FDrySince and
    // taken no frame in between (CS_SoundBufferAccess held).
    bool RunningDryLocked() const { return FDrySince >= 0 && FDryAtBytes >= 0 && FFramesTakenEver == FDryWritten; }
    // When the stream last ran dry or was suspended (-1: not yet). The
    // player's thread, and set-up changes under the pass lock.
    int64_t FLastUnderrunMS = -1;
    // A stream that ran dry again before its ring could have played out:
    // the clock time before which the thread runs no pass while playing
    // (-1: none), whatever signals it meanwhile.
    std::atomic<int64_t> FDryPassDueMS{-1};
    // Whether the stream running dry again and again was logged; the lines
    // of each such pass are then left out until it plays (the player's
    // thread, and set-up changes under the pass lock).
    bool FDryAgainLogged = false;
    // The longest sleep of the thread while such a pass is not due, ms: a
    // stop or the end of the thread is seen within it.
    static constexpr int64_t DryWaitSliceMS = 20;
    std::atomic<int32_t> FRingPreparations{0};
    // Every frame a device of this player ever took (never rewound).
    int64_t FFramesTakenEver = 0;
    std::atomic<int32_t> FDeviceDropOuts{0};
    std::atomic<int64_t> FLastCountedDropOutMS{-1}; // when the last drop-out was counted (-1: none)
    std::atomic<int32_t> FTestStallMS{0};
    std::atomic<int32_t> FTestSilentRefills{0}, FTestUnqueuedBlocks{0};
    // The cycle watch: the read whose device frames were furthest ahead of
    // the clock (-1: none yet), when it was taken over the window, since
    // when the lag has stood beyond the limit (-1: it does not), the device
    // frames of the last read and the least step seen between two reads.
    int64_t FCycleAnchorFrames = 0, FCycleAnchorTime = -1, FCycleWindowStart = 0, FCycleLagSince = -1;
    int64_t FCycleLagFrames = 0; // the device frames when the lag was first seen
    int64_t FCycleStartTime = -1; // when the device first reported a frame played (-1: not yet)
    int64_t FCyclePrevPlayed = -1, FCycleMinStep = 0;

    TZRLEvent BufferNotifyEvent{true, false};
    TZRLEvent BuffersPreparedEvent{true, false};

    std::shared_ptr<TSoundOutput> FOutput;
    SRC_STATE_tag* FConverter = nullptr;
    // Play position in source bytes since the rewind, and its last value.
    int64_t PlayPositionBytes = 0, LastPlayPositionBytes = 0;
    int64_t LastDevicePlayed = -1;
    // The position and time of the device's last position step.
    int64_t FLastReadBytes = 0, FLastReadTime = -1;
    // The position and clock time the device's steps are held against while
    // playing (-1: none yet): no device plays faster than the clock, so one
    // that reports more (the discard device reports each block played as it
    // is written) is held to the clock's pace.
    int64_t FClockAnchorBytes = 0, FClockAnchorTime = -1;
    // Device frames handed to the stream since the rewind, and produced.
    int64_t FDeviceFramesWritten = 0, FDeviceFramesProduced = 0;
    // What the device held queued at its last position read.
    int64_t FDeviceQueuedFrames = 0;
    // The error of the last position read that failed (0: it did not).
    int64_t FLastPositionError = 0;
    // Source frames before the first mapped segment (kept across a
    // preparation that continues in place).
    int64_t FSourceBase = 0;
    // Which device frames came from which source frames (rate conversion).
    struct TSegment {
        int64_t DeviceStart, DeviceEnd, SourceStart, SourceEnd;
    };
    int64_t FSourceProduced = 0;
    static constexpr int SegmentCount = 256;
    TSegment FSegments[SegmentCount] = {};
    int FSegmentHead = 0, FSegmentFill = 0;
    std::vector<uint8_t> MixingBuffer;
    std::vector<float> FFloatIn, FFloatOut;
    std::vector<uint8_t> FPending;
    int64_t FPendingFrames = 0, FPendingOffset = 0;
    TWavePeakDataSet FPeakData;
    std::thread FThread;
};

} // namespace marlith
