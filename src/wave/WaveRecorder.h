#pragma once

// The wave editor's recorder: captures 16-bit PCM from one sound input
// device in blocks of 3 to 30. Each block the device fills is handed, on the
// recorder's data thread, to the owner: while recording to
// FlushWaveDataBlockProc (the wave editor writes it into the open file),
// while paused to PausedWaveDataBlockProc (the level meter only). The owner
// retires a block by setting its size to 0 or less; once every block is
// retired, OnStopRecording fires on the main thread.

#include "wave/WavePlayer.h"

namespace marlith {

class TWaveRecorder;
// WaveDataSize arrives as the bytes captured; the owner leaves it above 0 to
// have the block queued again, or sets it to 0 or less to retire the block.
using TFlushWaveDataBlockEvent =
    std::function<void(TWaveRecorder* Sender, void* WaveData, int& WaveDataSize)>;

class TWaveRecorder : public QObject, private TWaveDataThread {
    Q_OBJECT
public:
    explicit TWaveRecorder(QObject* AOwner = nullptr);
    ~TWaveRecorder() override;

    // False for channels outside 1..2 or rates outside 1..100,000, and when
    // the device cannot capture that format. A change of device, channels or
    // rate closes the device.
    bool Initialize(uint32_t DevID, int Spuren, int SampleRate);
    // Closes the device and frees the blocks.
    void CloseDev();

    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    // Frames captured since the device was last started (0 when closed).
    int RecordPosition();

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
    QString Actual_DevDescr() const { return FActual_DevDescr; }
    QString DevName() const { return FDevName; }
    QString DevStatus() const { return FDevStatus; }

    TFlushWaveDataBlockEvent FlushWaveDataBlockProc;
    TFlushWaveDataBlockEvent PausedWaveDataBlockProc;
    std::function<void(TWaveRecorder* Sender)> OnStopRecording;

    static constexpr int ThreadEndTimeOutMS = 2000;

private:
    void OpenDev();
    void StopDev();
    // At a stop while recording: the frames of the block begun and those the
    // device still holds go to the owner as well. Caller holds CS_CalcBlocks.
    void FlushCapturedTail();
    void StartCapture(TMediaStatus Target);
    void UpdateDevDescr();
    void DataThreadLoop();
    // The data thread's report that the owner retired every block, on the
    // recorder's thread.
    Q_INVOKABLE void StopRecordingPosted();

    std::recursive_mutex CS_WaveRecorder;
    std::recursive_mutex CS_CalcBlocks;
    std::mutex CS_GetRecordPosition;
    QTimer* Timer_CloseDev = nullptr;

    std::unique_ptr<TSoundInput> FInput;
    QByteArray FBlock;
    uint32_t FDevID = WaveMapperDevice;
    int FSampleRate = 44100;
    int FChannels = 2;
    int FBlockAnzahl = 20;
    int FBlockSize = 44100;
    int FBlockSizeMS = 100;
    std::atomic<int> FBlocksInQueue{0};
    // Bytes of FBlock captured and not yet handed to the owner; changed
    // under CS_CalcBlocks.
    std::atomic<int> FBlockFilled{0};
    std::atomic<int> FMinBlocksInQueue{0};
    std::atomic<int> FNumFehler{0};
    std::atomic<TMediaStatus> FStatus{msClosed};
    QString FActual_DevDescr;
    QString FDevName;
    QString FDevStatus;
    int64_t FFramesCaptured = 0;
    bool FStopPosted = false;
};

} // namespace marlith
