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
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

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

    // Status-line figures.
    virtual int32_t NumErrors() const { return 0; }
    virtual int32_t BytesInBuffer() const { return 0; }
    virtual int32_t MinBytesInBuffer() const { return 0; }
    // Frames played since the ring was rewound.
    virtual int64_t PlayPosition() const { return 0; }
    // The player's own peak data set.
    virtual TWavePeakDataSet* PeakDataSet() = 0;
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
    bool Initialized() const override { return FInitialized; }
    bool Initialize(int32_t Channels, int32_t SampleRate) override;
    void DeInitialize() override { FInitialized = false; }
    void SetStatus(TMediaStatus Value) override { FStatus = Value; }
    TWavePeakDataSet* PeakDataSet() override { return &FPeakData; }

    // Inspection and the figures a test sets.
    TMediaStatus Status() const { return FStatus; }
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
    int64_t FakePlayPosition = 0;
    int64_t PlayPosition() const override { return FakePlayPosition; }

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
    bool FInitialized = false;
    TMediaStatus FStatus = msStopped;
    TWavePeakDataSet FPeakData;
};

// Creates the player of index 0..3 with its name; the default makes stubs.
using TWavePlayerFactory = std::function<std::unique_ptr<TWavePlayer>(int32_t Index, const QString& Name)>;

} // namespace marlith
