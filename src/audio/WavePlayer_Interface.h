#pragma once

// What the wave mixer needs of one wave player (one sound output). The real
// players come with the sound output; until then TWavePlayerStub keeps the
// values a player accepts (format only while stopped, clamped) and reports
// no output.

#include "audio/Audio_Types.h"
#include "audio/WavePeakDataSet.h"
#include "core/Global_StartupManager.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TWavePlayerHost;

class TWavePlayer {
public:
    virtual ~TWavePlayer() = default;
    virtual QString Name() const = 0;

    // Format values: taken only while stopped, clamped by the player.
    virtual void SetChannels(int32_t Value) = 0;
    virtual void SetSampleRate(int32_t Value) = 0;
    virtual void SetBlockAnzahl(int32_t Value) = 0;
    virtual void SetBlockSizeMS(int32_t Value) = 0;
    virtual void SetBlockSize(int32_t Value) = 0;
    virtual void SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) = 0;
    virtual int32_t Channels() const = 0;
    virtual int32_t SampleRate() const = 0;
    virtual int32_t BlockAnzahl() const = 0;
    virtual int32_t BlockSizeMS() const = 0;
    virtual int32_t BlockSize() const = 0;
    virtual TWaveFormat Format() const = 0;
    // The ring length in frames.
    virtual int32_t BufferSamples() const { return BlockAnzahl() * BlockSize() / std::max(1, Format().BlockAlign()); }

    virtual void SetVolume(int32_t Value) = 0;
    virtual void SetOnline(bool Value) = 0;
    virtual int32_t DevID() const = 0;
    virtual void SetDevID(int32_t Value) = 0;
    virtual QString DevName() const = 0;
    virtual void SetDevName(const QString& Value) = 0;

    virtual bool Initialized() const = 0;
    // Opens the device with the mixer's channels and rate; whether it worked.
    virtual bool Initialize(int32_t Channels, int32_t SampleRate) = 0;
    virtual void DeInitialize() = 0;
    virtual void SetStatus(TMediaStatus Value) = 0;
    // Ends the player's own thread (if it has one) and waits for it; the
    // player is unusable afterwards. The mixer ends every player's thread
    // before it frees any player, since each thread reads the others.
    virtual void EndThread() {}

    // Status-line figures.
    virtual int32_t NumErrors() const { return 0; }
    virtual int32_t BytesInBuffer() const { return 0; }
    virtual int32_t MinBytesInBuffer() const { return 0; }
    // Frames played since the ring was rewound.
    virtual int64_t PlayPosition() const { return 0; }
    // The player's own peak data set.
    virtual TWavePeakDataSet* PeakDataSet() = 0;

    // ----- transport -----
    // The mixer whose blocks the player plays (its block request).
    virtual void SetHost(TWavePlayerHost* /*Host*/) {}
    virtual TMediaStatus Status() const { return msStopped; }
    // The sound card really plays (the ring runs).
    virtual bool IsPlaying() const { return false; }
    virtual double PlaybackRate() const { return 1.0; }
    virtual void SetPlaybackRate(double /*Rate*/) {}
    // Limits Rate in place to the frequencies the device plays (the sign
    // stays); the frequency in Hz.
    virtual uint32_t CheckPlaybackRate(double& Rate) const {
        return uint32_t(std::llround(std::abs(Rate) * SampleRate()));
    }
    // Waits up to TimeOut ms for the ring to be prepared; whether it was.
    virtual bool WaitForBuffersPrepared(int32_t /*TimeOut*/) { return true; }
    virtual void SetNeedsFullPreparation(bool /*Value*/) {}
    virtual void SignalBufferNeedsToBePrepared() {}
    virtual QString Actual_DevDescr() const { return QString(); }
    // The device went away while the player played: the play position runs
    // on with the clock until the device opens again.
    virtual bool DeviceLost() const { return false; }
    // Called by the idle pass: tries to open a lost device again (at a
    // bounded rate); true when it is back and the player resumes in step.
    virtual bool ReopenLostDevice() { return false; }
};

// What a wave player needs of the mixer while it fills its ring: the block
// request (the mixing pass) and the transport's answers. The mixer
// implements it; tests give a player their own.
class TWavePlayerHost {
public:
    virtual ~TWavePlayerHost() = default;
    // Produces the next WaveDataSize bytes for Sender in the player's output
    // format. StartFactor..EndFactor place the block in the player's ring
    // (0..1); ResetMixPosition restarts mixing at the play position.
    // neueSamples/neueBytes: what was produced; true when the block is
    // complete.
    virtual bool FillWaveDataBlock(TWavePlayer* Sender, void* WaveData, int32_t WaveDataSize, float StartFactor,
                                   float EndFactor, int32_t& neueSamples, int32_t& neueBytes, bool& Loopen,
                                   bool ResetMixPosition, bool LongTimeForReadingAvailable, bool MixInBackwards) = 0;
    // A position or status change is waiting: the player's pass stops.
    virtual bool NewRequestWaiting(int32_t /*WavePlayerNr*/) const { return false; }
    virtual bool GetFillWaveDataSuccessfull(int32_t n) const = 0;
    virtual void ResetFillWaveDataSuccessfull(int32_t n) = 0;
    virtual void BeginBufferUpdate(int32_t /*WavePlayerNr*/) {}
    virtual void EndBufferUpdate(int32_t /*WavePlayerNr*/) {}
    // Resets the serial-data encoder and peak configuration of a player.
    virtual void InitializeToolsStructures(int32_t /*WavePlayerNr*/) {}
    // The mixer stops at its next idle pass (and restarts all players).
    virtual void ForceStatus_msStopped() {}
    virtual TMediaStatus WantedStatus() const { return msStopped; }
    // Whether any of players B..D is used and initialised.
    virtual bool AnySecondaryPlayerActive() const { return false; }
    virtual int64_t UpdatePlayposition() { return 0; }
    // A player's device lost sound time: it ran dry, or it skipped cycles
    // with frames queued. Any thread may call it.
    virtual void CountDropOut() {}
    // The media manager's interval of play-position updates, ms.
    virtual int32_t PositionUpdateIntervalMS() const { return 5; }
    // The program is starting up or closing: players do nothing.
    virtual bool ApplicationNotReady() const { return false; }
};

class TWavePlayerStub : public TWavePlayer {
public:
    explicit TWavePlayerStub(const QString& AName, TWavePeakDataHooks* Hooks = nullptr);
    QString Name() const override { return FName; }
    void SetChannels(int32_t Value) override;
    void SetSampleRate(int32_t Value) override;
    void SetBlockAnzahl(int32_t Value) override;
    void SetBlockSizeMS(int32_t Value) override;
    void SetBlockSize(int32_t Value) override;
    void SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) override;
    int32_t Channels() const override { return FFormat.Channels; }
    int32_t SampleRate() const override { return FFormat.SampleRate; }
    int32_t BlockAnzahl() const override { return FBlockAnzahl; }
    int32_t BlockSizeMS() const override { return FBlockSizeMS; }
    int32_t BlockSize() const override { return FBlockSize; }
    TWaveFormat Format() const override { return FFormat; }
    void SetVolume(int32_t Value) override { FVolume = Value; }
    void SetOnline(bool Value) override { FOnline = Value; }
    int32_t DevID() const override { return FDevID; }
    void SetDevID(int32_t Value) override { FDevID = Value; }
    QString DevName() const override { return FDevName; }
    void SetDevName(const QString& Value) override { FDevName = Value; }
    bool Initialized() const override { return FInitialized.load(); }
    bool Initialize(int32_t Channels, int32_t SampleRate) override;
    void DeInitialize() override { FInitialized = false; }
    void SetStatus(TMediaStatus Value) override;
    TWavePeakDataSet* PeakDataSet() override { return &FPeakData; }
    TMediaStatus Status() const override { return FStatus.load(); }
    bool IsPlaying() const override { return FStatus.load() == msPlaying; }
    double PlaybackRate() const override { return FPlaybackRate.load(); }
    void SetPlaybackRate(double Rate) override { FPlaybackRate.store(Rate); }
    uint32_t CheckPlaybackRate(double& Rate) const override;
    bool WaitForBuffersPrepared(int32_t TimeOut) override;
    void SetNeedsFullPreparation(bool Value) override { FullPreparations += Value ? 1 : 0; }
    QString Actual_DevDescr() const override { return QStringLiteral("[%1] stub").arg(FDevID); }

    // Inspection and the figures a test sets.
    int32_t Volume() const { return FVolume; }
    bool Online() const { return FOnline; }
    bool Stopped = true;
    bool InitializeSucceeds = true;
    int32_t FakeNumErrors = 0;
    int32_t FakeBytesInBuffer = 0;
    int32_t FakeMinBytesInBuffer = 0;
    int32_t NumErrors() const override { return FakeNumErrors; }
    int32_t BytesInBuffer() const override { return FakeBytesInBuffer; }
    int32_t MinBytesInBuffer() const override { return FakeMinBytesInBuffer; }
    std::atomic<int64_t> FakePlayPosition{0};
    int64_t PlayPosition() const override { return FakePlayPosition.load(); }
    // The frequencies the fake device plays, Hz.
    uint32_t MinFrequency = 100;
    uint32_t MaxFrequency = 200000;
    // Whether a start really starts the fake device.
    bool PlaySucceeds = true;
    // The time a WaitForBuffersPrepared waits (handed to WaitHook) and
    // whether it then reports the buffers prepared.
    bool BuffersPrepared = true;
    std::function<void(int32_t TimeOut)> WaitHook;
    int32_t FullPreparations = 0;

private:
    void RecalcBlockSize();
    QString FName;
    TWaveFormat FFormat;
    TZRL_AudioBitsPerSampleFormat FBitsFormat = abps16bitInt;
    int32_t FBlockAnzahl = 3;
    int32_t FBlockSizeMS = 500;
    int32_t FBlockSize = 88200;
    int32_t FVolume = 100;
    bool FOnline = true;
    int32_t FDevID = -1;
    QString FDevName;
    std::atomic<bool> FInitialized{false};
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<double> FPlaybackRate{1.0};
    TWavePeakDataSet FPeakData;
};

// Creates the player of index 0..3 with its name; the default makes stubs.
using TWavePlayerFactory = std::function<std::unique_ptr<TWavePlayer>(int32_t Index, const QString& Name)>;

} // namespace marlith
