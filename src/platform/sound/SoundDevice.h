#pragma once

// The program's sound output devices. A sound system lists its playback
// devices, checks what each can do and opens an output stream on one. Three
// systems exist: ALSA (the only ALSA calls of the program), a clocked null
// device that plays nothing but consumes frames at the pace of a clock, and
// a wave-file device that, paced the same way, writes what it played into a
// RIFF wave file. The output stream never waits for the device to play out
// (no drain): a stop discards what is queued.

#include <QString>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace marlith {

// The clock that paces the null and wave-file devices (microseconds).
class TSoundDeviceClock {
public:
    virtual ~TSoundDeviceClock() = default;
    virtual int64_t NowMicroseconds() = 0;
};
// The steady clock of the machine.
TSoundDeviceClock& SteadySoundDeviceClock();

// A clock that only moves when told; for tests.
class TManualSoundDeviceClock final : public TSoundDeviceClock {
public:
    int64_t NowMicroseconds() override { return FNow.load(); }
    void Advance(int64_t Microseconds) { FNow.fetch_add(Microseconds); }
    void Set(int64_t Microseconds) { FNow.store(Microseconds); }

private:
    std::atomic<int64_t> FNow{0};
};

// Interleaved frames: 16, 24 (packed 3 bytes) or 32 bits integer, or 32 bits float.
struct TSoundFormat {
    int32_t Channels = 2;
    int32_t SampleRate = 44100;
    int32_t BitsPerSample = 16;
    bool IsFloat = false;
    int32_t FrameBytes() const { return Channels * BitsPerSample / 8; }
    friend bool operator==(const TSoundFormat&, const TSoundFormat&) = default;
};

struct TSoundDeviceDescr {
    QString Name;        // what the device opens by ("default", "hw:CARD=x,DEV=0", "null")
    QString Description; // the text users pick the device by
    QString Module;      // the sound system: "ALSA", "null", "wavefile"
};

// Speaker layouts, numbered as the settings store them.
enum TSoundSpeakerConfig : uint32_t {
    sscDirectOut = 0,
    sscHeadphone = 1,
    sscMono = 2,
    sscQuad = 3,
    sscStereo = 4,
    sscSurround = 5,
    ssc5Point1Back = 6,
    ssc7Point1Wide = 7,
    ssc7Point1Surround = 8,
    ssc5Point1Surround = 9,
};

struct TSoundDeviceCaps {
    bool Plays16Bit = false;      // accepts 16-bit frames
    bool ContinuousRate = false;  // plays any frequency in Min..Max
    int32_t MinSecondarySampleRate = 0;
    int32_t MaxSecondarySampleRate = 0;
    int32_t MaxChannels = 0;
    TSoundSpeakerConfig SpeakerConfig = sscStereo;
};
// "[STEREO]" and the others; empty for an unknown value.
QString SpeakerConfigText(uint32_t Config);

// The state of an output stream.
enum class TSoundOutputState { Setup, Prepared, Running, Paused, XRun, Suspended, Disconnected };

// One open playback stream. Not thread-safe except Interrupt(), which any
// thread may call to end a WaitForRoom early.
class TSoundOutput {
public:
    virtual ~TSoundOutput() = default;
    // Sets the format and a buffer of Periods x PeriodFrames; the stream is
    // then prepared (not running). False with the reason.
    virtual bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) = 0;
    virtual const TSoundFormat& Format() const = 0;
    virtual int64_t BufferFrames() const = 0;
    virtual TSoundOutputState State() = 0;
    // Frames that can be written without waiting; negative: an error code
    // (-EPIPE after an underrun, -ESTRPIPE while suspended).
    virtual int64_t Avail() = 0;
    // Frames written but not yet played; negative: an error code.
    virtual int64_t Delay() = 0;
    // Writes without waiting: the frames taken, or a negative error code.
    virtual int64_t Write(const void* Data, int64_t Frames) = 0;
    // Starts playing what was written.
    virtual bool Start() = 0;
    // Holds or resumes the play position in place.
    virtual bool Pause(bool Enable) = 0;
    // Discards everything queued; the stream is prepared again, empty.
    virtual void Drop() = 0;
    // After an underrun or a suspend: prepared again, empty.
    virtual bool Recover() = 0;
    // Waits until Frames can be written, the time-out passed or Interrupt()
    // was called; true when there is room.
    virtual bool WaitForRoom(int64_t Frames, int32_t TimeOutMS) = 0;
    virtual void Interrupt() = 0;
};

// One open capture stream. Not thread-safe except Interrupt(), which any
// thread may call to end a WaitForData early.
class TSoundInput {
public:
    virtual ~TSoundInput() = default;
    // Sets the format and a buffer of Periods x PeriodFrames; the stream is
    // then prepared (not capturing). False with the reason.
    virtual bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) = 0;
    virtual const TSoundFormat& Format() const = 0;
    // Starts capturing.
    virtual bool Start() = 0;
    // Stops capturing and discards what was captured; prepared again.
    virtual void Drop() = 0;
    // Takes up to Frames captured frames without waiting: the frames taken
    // (0 when none are there), or a negative error code (-EPIPE after an
    // overrun, -ESTRPIPE while suspended).
    virtual int64_t Read(void* Data, int64_t Frames) = 0;
    // After an overrun or a suspend: capturing again, empty.
    virtual bool Recover() = 0;
    // Waits until Frames are captured, the time-out passed or Interrupt()
    // was called; true when they are there (or an error waits to be read).
    virtual bool WaitForData(int64_t Frames, int32_t TimeOutMS) = 0;
    virtual void Interrupt() = 0;
};

class TSoundSystem {
public:
    virtual ~TSoundSystem() = default;
    // The playback devices, in a stable order; the index is the device ID.
    virtual QVector<TSoundDeviceDescr> Enumerate() = 0;
    // Opens the device briefly and reads what it can do.
    virtual bool Check(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) = 0;
    virtual std::unique_ptr<TSoundOutput> Open(const TSoundDeviceDescr& Device, QString& Error) = 0;
    // The capture devices, their check and opening; a system without
    // capture lists none.
    virtual QVector<TSoundDeviceDescr> EnumerateCapture() { return {}; }
    virtual bool CheckCapture(const TSoundDeviceDescr& /*Device*/, TSoundDeviceCaps& /*Caps*/, QString& Error) {
        Error = QStringLiteral("no capture devices");
        return false;
    }
    virtual std::unique_ptr<TSoundInput> OpenCapture(const TSoundDeviceDescr& /*Device*/, QString& Error) {
        Error = QStringLiteral("no capture devices");
        return nullptr;
    }
};

// ALSA: the playback devices of snd_device_name_hint.
std::unique_ptr<TSoundSystem> CreateAlsaSoundSystem();

// Clocked null devices (and wave-file devices) with the capabilities a test
// gives them.
class TNullSoundSystem final : public TSoundSystem {
public:
    struct TDevice {
        TSoundDeviceDescr Descr;
        TSoundDeviceCaps Caps;
        QString WaveFilePath; // non-empty: a wave-file device writing there (reading it, for capture)
        bool Capture = false;     // a capture device: it delivers the frames of WaveFilePath, then silence
        bool FailsCheck = false;  // the device does not answer its check
        bool FailsToOpen = false; // the check passes but no stream opens
        // Shared by the device's copies and its open streams: while set the
        // device is gone (its streams report Disconnected, it does not open).
        std::shared_ptr<std::atomic<bool>> Unplugged = std::make_shared<std::atomic<bool>>(false);
        // Shared likewise: while set the device's streams run but take no
        // frames (their clock stands), as a sink nothing drives.
        std::shared_ptr<std::atomic<bool>> Stalled = std::make_shared<std::atomic<bool>>(false);
        // Shared likewise: while set each write to the device's streams runs
        // dry and recovering them succeeds, as a stream its sound server
        // removed (its sink gone) is left.
        std::shared_ptr<std::atomic<bool>> Removed = std::make_shared<std::atomic<bool>>(false);
    };
    explicit TNullSoundSystem(TSoundDeviceClock* Clock = nullptr);
    // A null device that plays 16 bits at 1,000..200,000 Hz, 8 channels.
    static TDevice NullDevice(const QString& Name);
    static TDevice WaveFileDevice(const QString& Name, const QString& Path);
    // A capture device that delivers, paced by the clock, the frames of a
    // 16-bit PCM wave file in that file's format and silence after its end.
    static TDevice WaveFileInputDevice(const QString& Name, const QString& Path);
    void AddDevice(const TDevice& Device);
    QVector<TDevice>& Devices() { return FDevices; }
    // Takes the device away (its open streams are disconnected for good) or
    // brings it back, as a USB interface pulled and plugged in again.
    void SetUnplugged(const QString& Name, bool Unplugged);
    // Stops the device taking frames (its streams stay running) or lets it
    // take them again.
    void SetStalled(const QString& Name, bool Stalled);
    // Leaves the device's streams as their sound server leaves a stream it
    // removed (every write runs dry), or lets them play again.
    void SetRemoved(const QString& Name, bool Removed);

    QVector<TSoundDeviceDescr> Enumerate() override;
    bool Check(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) override;
    std::unique_ptr<TSoundOutput> Open(const TSoundDeviceDescr& Device, QString& Error) override;
    QVector<TSoundDeviceDescr> EnumerateCapture() override;
    bool CheckCapture(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) override;
    std::unique_ptr<TSoundInput> OpenCapture(const TSoundDeviceDescr& Device, QString& Error) override;

private:
    TSoundDeviceClock* FClock;
    QVector<TDevice> FDevices;
};

// The clocked null output (thread-safe): it consumes the written frames at the format's
// rate on its clock, runs into an underrun when nothing is left, and counts
// what it played.
class TClockedNullOutput : public TSoundOutput {
public:
    explicit TClockedNullOutput(TSoundDeviceClock* Clock, std::shared_ptr<std::atomic<bool>> Unplugged = nullptr,
                                std::shared_ptr<std::atomic<bool>> Stalled = nullptr,
                                std::shared_ptr<std::atomic<bool>> Removed = nullptr);
    bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) override;
    const TSoundFormat& Format() const override { return FFormat; }
    int64_t BufferFrames() const override { return FBufferFrames; }
    TSoundOutputState State() override;
    int64_t Avail() override;
    int64_t Delay() override;
    int64_t Write(const void* Data, int64_t Frames) override;
    bool Start() override;
    bool Pause(bool Enable) override;
    void Drop() override;
    bool Recover() override;
    bool WaitForRoom(int64_t Frames, int32_t TimeOutMS) override;
    void Interrupt() override;

    // Everything played since the stream was opened.
    int64_t FramesPlayedTotal();
    int32_t XRunCount() const { return FXRuns; }
    // Tests: make the stream suspended as a power-down would.
    void Suspend();

protected:
    // Called with frames as the device plays them (the wave-file device).
    virtual void FramesPlayed(const uint8_t* /*Data*/, int64_t /*Frames*/) {}
    void Advance();

    TSoundDeviceClock* FClock;
    std::shared_ptr<std::atomic<bool>> FUnplugged;
    std::shared_ptr<std::atomic<bool>> FStalled;
    std::shared_ptr<std::atomic<bool>> FRemoved;
    TSoundFormat FFormat;
    int64_t FBufferFrames = 0;
    TSoundOutputState FState = TSoundOutputState::Setup;
    // The queue of frames written and not yet played.
    QByteArray FQueue;
    int64_t FQueueHead = 0; // frames of FQueue already played
    int64_t FStartUs = 0;   // clock time at which FPlayedSinceStart counts from
    int64_t FPlayedSinceStart = 0;
    int64_t FPlayedTotal = 0;
    int32_t FXRuns = 0;
    // Every call may come from another thread (position reads, the wait).
    std::recursive_mutex FStateLock;
    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FInterrupted = false;
};

} // namespace marlith
