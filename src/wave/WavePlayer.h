#pragma once

// The wave editor's player: plays 16-bit PCM on one sound output device. A
// ring of 3 to 20 blocks is kept queued at the device; whenever the device
// has room for a block, the player's data thread asks the owner for the next
// block of samples (FillWaveDataBlockProc) and queues it. The owner streams
// any source; the player counts the frames played and fires OnStopPlaying on
// the main thread once the owner has no more data and the device has played
// everything queued.

#include "core/Global_StartupManager.h" // TMediaStatus
#include "platform/sound/SoundDevice.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;

namespace marlith {

// The sound system the wave editor's player and recorder open their devices
// on; nullptr (the default) uses ALSA, created at first use. Setting it
// renews the device tables.
void SetWaveDeviceSoundSystem(TSoundSystem* System);
TSoundSystem& WaveDeviceSoundSystem();
// The playback devices by index (the table made once; renewed by
// SetWaveDeviceSoundSystem). -1, the system's default device, is the first
// of them.
QVector<TSoundDeviceDescr> WaveOutDevices();
QVector<TSoundDeviceDescr> WaveInDevices();

// The device index that names no device: the player only keeps its status.
inline constexpr uint32_t WavePlayerNoDevice = 0xFFFFFFFEu;
inline constexpr uint32_t WaveMapperDevice = 0xFFFFFFFFu;

// What the player and the recorder share: the ring of blocks kept at the
// device, sized within 1 MiB, and the data thread that feeds or drains it.

// The ring of BlockAnzahl blocks stays below 1 MiB: a larger block size is
// cut down, and a block length in ms (when set) follows it.
void WaveLimitRing(int BlockAnzahl, int& BlockSize, int& BlockSizeMS, int BlockAlign, int SampleRate);
// A block size of Value bytes, or of BlockSizeMS ms of sound when that is
// set, kept within 4800 bytes and MaxSize.
int WaveBlockSize(int Value, int BlockSizeMS, int BlockAlign, int SampleRate, int MaxSize);
// Whether a device with these capabilities takes 16-bit PCM with the given
// channels and rate.
bool WaveDeviceTakes(const TSoundDeviceCaps& Caps, int Channels, int SampleRate);
// 16-bit PCM of the given channels and rate.
TSoundFormat WaveFormat(int Channels, int SampleRate);

// Sets up an opened output or capture stream for 16-bit PCM in periods of
// one block and a ring of BlockAnzahl blocks; the stream is dropped (and
// Error tells why) when the device refuses.
template <class TStream>
void WaveConfigureStream(std::unique_ptr<TStream>& Stream, int Channels, int SampleRate, int BlockSize,
                         int BlockAnzahl, QString& Error) {
    if (!Stream)
        return;
    const TSoundFormat f = WaveFormat(Channels, SampleRate);
    const int64_t periodFrames = std::max(1, BlockSize / (2 * Channels));
    if (!Stream->Configure(f, periodFrames, BlockAnzahl, Error))
        Stream.reset();
}

// The data thread of a player or recorder: runs the owner's loop until
// asked to end, sleeps on a wake signal while there is nothing to do.
class TWaveDataThread {
protected:
    void StartDataThread(std::function<void()> Loop);
    // Asks the thread to end, wakes it, calls Interrupt (to break off a wait
    // on the device) and waits up to TimeoutMS for the loop to finish; when
    // it is still running then (the owner's block routine has not returned),
    // calls Late before waiting on in the join.
    void EndDataThread(int TimeoutMS, const std::function<void()>& Interrupt,
                       const std::function<void()>& Late);
    // Wakes the thread from WaitForWake.
    void WakeDataThread();
    // Sleeps until woken or MS milliseconds have passed.
    void WaitForWake(int MS);

    std::thread FDataThread;
    std::atomic<bool> FTerminate{false};
    std::atomic<bool> FThreadFinished{true};

private:
    std::mutex FWakeLock;
    std::condition_variable FWake;
};

class TWaveplayer;
// Asks the owner for the next block: up to WaveDataSize bytes into WaveData;
// the frames and bytes written come back; Loopen asks the device to repeat
// this block until the player is stopped. Runs on the player's data thread.
using TFillWaveDataBlockEvent = std::function<void(TWaveplayer* Sender, void* WaveData, int WaveDataSize,
                                                   int& neueSamples, int& neueBytes, bool& Loopen)>;

class TWaveplayer : public QObject, private TWaveDataThread {
    Q_OBJECT
public:
    explicit TWaveplayer(QObject* AOwner = nullptr);
    ~TWaveplayer() override;

    // False for channels outside 1..2 or rates outside 1..100,000, and when
    // the device does not play that format. A change of device, channels or
    // rate closes the device.
    bool Initialize(uint32_t DevID, int Spuren, int SampleRate);

    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    // Frames played since the device was last started (0 when closed).
    int PlayPosition();

    int SampleRate() const { return FSampleRate; }
    void SetSampleRate(int Value);
    int Channels() const { return FChannels; }
    void SetChannels(int Value);
    int BlockAlign() const { return 2 * FChannels; }
    int BytesPerSecond() const { return FSampleRate * BlockAlign(); }
    int BlockAnzahl() const { return FBlockAnzahl; }
    void SetBlockAnzahl(int Value);
    int BlockSize() const { return FBlockSize; }
    void SetBlockSize(int Value);
    int BlockSizeMS() const { return FBlockSizeMS; }
    void SetBlockSizeMS(int Value);
    uint32_t DevID() const { return FDevID; }
    void SetDevID(uint32_t Value);
    int BlocksInQueue() const { return FBlocksInQueue.load(); }
    int MinBlocksInQueue() const { return FMinBlocksInQueue.load(); }
    int NumFehler() const { return FNumFehler.load(); }
    bool BlockLooping() const { return FBlockLooping.load(); }
    QString Actual_DevDescr() const { return FActual_DevDescr; }
    bool Actual_ID_OK() const { return FActual_ID_OK; }
    // The device's name (its description, "waveplayer unused", "illegal ID").
    QString DevName() const { return FDevName; }
    // The reason the last open or format query failed; empty after success.
    QString DevStatus() const { return FDevStatus; }

    TFillWaveDataBlockEvent FillWaveDataBlockProc;
    std::function<void(TWaveplayer* Sender)> OnStopPlaying;

    // How long a stop or a close waits for the data thread (ms).
    static constexpr int ThreadEndTimeOutMS = 2000;

private:
    void OpenDev();
    void CloseDev();
    void StopDev();
    void StartStream(TMediaStatus Target);
    void UpdateDevDescr();
    void RecalcBlockSize();
    // Fills and queues one block; false when the owner had no data.
    bool QueueNextBlock();
    void DataThreadLoop();
    // The data thread's end-of-data report, on the player's thread.
    Q_INVOKABLE void StopPlayingPosted();

    std::recursive_mutex CS_WavePlayer;
    std::recursive_mutex CS_CalcBlocks;
    std::mutex CS_Device; // every call on the output but the data thread's wait
    QTimer* Timer_CloseDev = nullptr;

    std::unique_ptr<TSoundOutput> FOutput;
    QByteArray FBlock;     // the block being filled
    QByteArray FLoopBlock; // the block the device repeats
    uint32_t FDevID = WaveMapperDevice;
    int FSampleRate = 44100;
    int FChannels = 2;
    int FBlockAnzahl = 3;
    int FBlockSize = 4800;
    int FBlockSizeMS = 0;
    std::atomic<int> FBlocksInQueue{0};
    std::atomic<int> FMinBlocksInQueue{0};
    std::atomic<int> FNumFehler{0};
    std::atomic<bool> FBlockLooping{false};
    std::atomic<TMediaStatus> FStatus{msClosed};
    QString FActual_DevDescr;
    QString FDevName;
    QString FDevStatus;
    bool FActual_ID_OK = false;
    bool FStreamStarted = false;
    int64_t FFramesWritten = 0;
    int64_t FLastPosition = 0;
    bool FOwnerHadData = true;
    bool FStopPosted = false;
};

} // namespace marlith
