/*
 * Records sound from one input device. SetStatus opens it, and the data thread collects frames in
 * FBlock until a block is full, then hands it to FlushWaveDataBlockProc while recording or to
 * PausedWaveDataBlockProc while paused. The owner answers through the size it leaves behind: zero
 * or less retires one block, and when none is left the end is posted to the recorder's thread.
 * Stopping a recording hands over the begun block first, and closing joins the thread before the
 * device goes. Blocks are handed over under CS_CalcBlocks, while the position has a lock of its
 * own.
 */
#include "wave/WaveRecorder.h"

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace marlith {

namespace {
void LogRecorder(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR Wave-Editor"));
}
} // namespace

TWaveRecorder::TWaveRecorder(QObject* AOwner) : QObject(AOwner) {
    setObjectName(QStringLiteral("WaveRecorder"));
    Timer_CloseDev = new QTimer(this);
    Timer_CloseDev->setSingleShot(true);
    Timer_CloseDev->setInterval(500);
    // CloseDev locks CS_WaveRecorder again, so the mutex has to be recursive. Capture may have
    // been restarted before the timer fires, hence the status check.
    connect(Timer_CloseDev, &QTimer::timeout, this, [this] {
        std::lock_guard g(CS_WaveRecorder);
        const TMediaStatus s = FStatus.load();
        if (s != msPaused && s != msRecording)
            CloseDev();
    });
}

TWaveRecorder::~TWaveRecorder() {
    std::lock_guard g(CS_WaveRecorder);
    StopDev();
    CloseDev();
}

void TWaveRecorder::SetSampleRate(int Value) {
    FSampleRate = std::clamp(Value, 11025, 48000);
}
void TWaveRecorder::SetChannels(int Value) {
    FChannels = std::clamp(Value, 1, 2);
}

void TWaveRecorder::SetBlockAnzahl(int Value) {
    if (FStatus.load() != msClosed)
        return;
    // Blocks of 96000 bytes (500 ms of stereo at 48000 Hz) fit up to 10 times; with 11 the ring
    // would take 1056000 bytes, so each is cut to 95325 bytes and the length to 496 ms.
    FBlockAnzahl = std::clamp(Value, 3, 30);
    WaveLimitRing(FBlockAnzahl, FBlockSize, FBlockSizeMS, BlockAlign(), FSampleRate);
}

void TWaveRecorder::SetBlockSizeMS(int Value) {
    if (FStatus.load() != msClosed)
        return;
    if (Value <= 0)
        Value = 0;
    else if (Value < 50)
        Value = 50;
    else if (Value > 500)
        Value = 500;
    FBlockSizeMS = Value;
    SetBlockSize(FBlockSize);
}

void TWaveRecorder::SetBlockSize(int Value) {
    if (FStatus.load() != msClosed)
        return;
    FBlockSize = WaveBlockSize(Value, FBlockSizeMS, BlockAlign(), FSampleRate, 192000);
    WaveLimitRing(FBlockAnzahl, FBlockSize, FBlockSizeMS, BlockAlign(), FSampleRate);
}

void TWaveRecorder::SetDevID(uint32_t Value) {
    if (FStatus.load() != msClosed || Value == FDevID)
        return;
    FDevID = Value;
    UpdateDevDescr();
}

// There is no case for an unused recorder: WavePlayerNoDevice reads as -2 here and is described as
// an illegal ID.
void TWaveRecorder::UpdateDevDescr() {
    const QVector<TSoundDeviceDescr> devs = WaveInDevices();
    const int index = int(int32_t(FDevID));
    if (FDevID == WaveMapperDevice || (index >= 0 && index < devs.size())) {
        const int i = FDevID == WaveMapperDevice ? 0 : index;
        FDevName = i < devs.size() ? devs[i].Description : QString();
        FActual_DevDescr = QStringLiteral("device %1: %2").arg(index).arg(FDevName);
    } else {
        FDevName = QStringLiteral("illegal ID");
        FActual_DevDescr = QStringLiteral("no device %1: illegal ID").arg(index);
    }
}

bool TWaveRecorder::Initialize(uint32_t DevID, int Spuren, int SampleRate) {
    std::lock_guard g(CS_WaveRecorder);
    if (Spuren < 1 || Spuren > 2 || SampleRate < 1 || SampleRate > 100000)
        return false;
    // The device is closed before the fields change: it was configured for the old format, and the
    // data thread reads BlockAlign on each round of capture.
    if (DevID != FDevID || Spuren != FChannels || SampleRate != FSampleRate) {
        StopDev();
        CloseDev();
    }
    FDevID = DevID;
    FChannels = Spuren;
    FSampleRate = SampleRate;
    UpdateDevDescr();
    const QVector<TSoundDeviceDescr> devs = WaveInDevices();
    const int index = int(int32_t(FDevID));
    const int i = FDevID == WaveMapperDevice ? 0 : index;
    // Catches an illegal index and also the default device with an empty table, where i and the
    // size are both 0.
    if (i < 0 || i >= devs.size()) {
        FDevStatus = FActual_DevDescr;
        return false;
    }
    TSoundDeviceCaps caps;
    QString error;
    if (!WaveDeviceSoundSystem().CheckCapture(devs[i], caps, error)) {
        FDevStatus = error;
        return false;
    }
    if (!WaveDeviceTakes(caps, Spuren, SampleRate)) {
        FDevStatus = QStringLiteral("the device does not capture 16-bit PCM with %1 channel(s) at %2 Hz")
                         .arg(Spuren)
                         .arg(SampleRate);
        return false;
    }
    FDevStatus.clear();
    return true;
}

void TWaveRecorder::OpenDev() {
    if (FInput) {
        FStatus = msStopped;
        return;
    }
    const QVector<TSoundDeviceDescr> devs = WaveInDevices();
    const int index = int(int32_t(FDevID));
    if (!(FDevID == WaveMapperDevice || (index >= 0 && index < devs.size())))
        return;
    const int i = FDevID == WaveMapperDevice ? 0 : index;
    QString error;
    std::unique_ptr<TSoundInput> in;
    if (i < devs.size())
        in = WaveDeviceSoundSystem().OpenCapture(devs[i], error);
    else
        error = QStringLiteral("no sound input device");
    WaveConfigureStream(in, FChannels, FSampleRate, FBlockSize, FBlockAnzahl, error);
    if (!in) {
        FDevStatus = error;
        LogRecorder(QStringLiteral("Error opening the WAVE-IN-Device ID %1: %2").arg(index).arg(error));
        KTRMessageBox(error, QStringLiteral("Error opening the WAVE-IN-Device"), MB_OK | MB_ICONERROR, 20000);
        CloseDev();
        return;
    }
    FDevStatus.clear();
    FInput = std::move(in);
    FBlock = QByteArray(FBlockSize + 100, '\0');
    FFramesCaptured = 0;
    FStatus = msStopped;
    StartDataThread([this] { DataThreadLoop(); });
}

// The join comes before FInput and FBlock are released, because the loop uses both. The caller
// must not hold CS_CalcBlocks, which the loop may need to reach its end.
void TWaveRecorder::CloseDev() {
    std::lock_guard g(CS_WaveRecorder);
    Timer_CloseDev->stop();
    EndDataThread(
        ThreadEndTimeOutMS,
        [this] {
            if (FInput)
                FInput->Interrupt();
        },
        [] {
            LogRecorder(
                QStringLiteral("WaveRecorder: the data thread did not end within %1 ms; waiting for the "
                               "owner's block routine")
                    .arg(ThreadEndTimeOutMS));
        });
    FInput.reset();
    FBlock.clear();
    FBlockFilled = 0;
    FBlocksInQueue = 0;
    {
        std::lock_guard p(CS_GetRecordPosition);
        FFramesCaptured = 0;
    }
    FStatus = msClosed;
}

void TWaveRecorder::StopDev() {
    const TMediaStatus s = FStatus.load();
    if (s != msPaused && s != msRecording)
        return;
    {
        std::lock_guard c(CS_CalcBlocks); // no hand-over runs past this point
        // The begun block is handed over while the device still holds its data; Drop comes after.
        // When paused, the partial block is discarded.
        if (FStatus.load() == msRecording)
            FlushCapturedTail();
        FBlockFilled = 0;
        FStatus = msStopped;
        if (FInput) {
            FInput->Interrupt();
            FInput->Drop();
        }
        FBlocksInQueue = 0;
    }
    Timer_CloseDev->start();
}

// Runs on the thread that stops the recorder, so here FlushWaveDataBlockProc is called outside the
// data thread. StopDev holds CS_CalcBlocks, which keeps the loop from reading the device or
// touching FBlock at the same time.
void TWaveRecorder::FlushCapturedTail() {
    TSoundInput* in = FInput.get();
    if (!in || !FlushWaveDataBlockProc || FBlock.isEmpty())
        return;
    const int align = BlockAlign();
    // Whole frames: a stereo block of 95325 bytes is used up to 95324.
    const int blockBytes = std::max(align, FBlockSize / align * align);
    // The device goes on capturing meanwhile: at most one ring's worth is
    // taken, so that the stop ends.
    for (int blocks = 0; blocks <= FBlockAnzahl; ++blocks) {
        // The first pass goes on from the bytes the data thread left, later ones from 0. With a
        // ring of 3 up to 4 passes run: the begun block and three more.
        int filled = FBlockFilled.load();
        while (filled < blockBytes) {
            const int64_t n = in->Read(FBlock.data() + filled, (blockBytes - filled) / align);
            if (n <= 0)
                break;
            filled += int(n) * align;
            std::lock_guard p(CS_GetRecordPosition);
            FFramesCaptured += n;
        }
        FBlockFilled = 0;
        if (filled <= 0)
            return;
        int size = filled;
        FlushWaveDataBlockProc(this, FBlock.data(), size);
        // A short block means the device gave no more; a size of zero or less means the owner
        // takes no more.
        if (filled < blockBytes || size <= 0)
            return;
    }
}

void TWaveRecorder::StartCapture(TMediaStatus Target) {
    {
        std::lock_guard c(CS_CalcBlocks);
        FStatus = msPaused;
        // Counts the blocks the owner has not retired, not the fill level of the device.
        FBlocksInQueue = FBlockAnzahl;
        FMinBlocksInQueue = FBlockAnzahl;
        FNumFehler = 0;
        FStopPosted = false;
        FBlockFilled = 0;
        {
            std::lock_guard p(CS_GetRecordPosition);
            FFramesCaptured = 0;
        }
        FStatus = Target;
        if (FInput)
            FInput->Start();
    }
    WakeDataThread();
}

void TWaveRecorder::DataThreadLoop() {
    while (!FTerminate.load()) {
        TSoundInput* in = FInput.get();
        TMediaStatus s = FStatus.load();
        if ((s != msPaused && s != msRecording) || !in || FBlocksInQueue.load() <= 0) {
            WaitForWake(10);
            continue;
        }
        const int align = BlockAlign();
        const int blockBytes = std::max(align, FBlockSize / align * align);
        // Waits for the missing part of the block: with 40000 of 88200 stereo bytes present, 12050
        // frames. No lock is held, so StopDev can come in, which is why the status is read again
        // afterwards.
        in->WaitForData((blockBytes - FBlockFilled.load()) / align, 20);
        if (FTerminate.load())
            break;
        bool postStop = false;
        {
            std::lock_guard c(CS_CalcBlocks);
            s = FStatus.load();
            if (s != msPaused && s != msRecording)
                continue;
            // Bytes of FBlock captured so far (a stop hands them over).
            int filled = FBlockFilled.load();
            const int64_t n = in->Read(FBlock.data() + filled, (blockBytes - filled) / align);
            if (n == -EPIPE || n == -ESTRPIPE) {
                // The device overran: what it held is lost; capture goes on.
                ++FNumFehler;
                LogRecorder(QStringLiteral("WaveRecorder: input overrun"));
                // FBlockFilled is unchanged, so the frames after the gap are added to the same
                // block.
                in->Recover();
                continue;
            }
            if (n <= 0)
                continue;
            filled += int(n) * align;
            {
                std::lock_guard p(CS_GetRecordPosition);
                FFramesCaptured += n;
            }
            FBlockFilled = filled;
            if (filled < blockBytes)
                continue;
            int size = filled;
            FBlockFilled = 0;
            // The status read before the last piece decides for the whole block: one begun while
            // paused and completed while recording goes to FlushWaveDataBlockProc in full. Without
            // a handler the block is dropped, but size stays positive, so it is not retired.
            if (s == msRecording) {
                if (FlushWaveDataBlockProc)
                    FlushWaveDataBlockProc(this, FBlock.data(), size);
            } else if (PausedWaveDataBlockProc) {
                PausedWaveDataBlockProc(this, FBlock.data(), size);
            }
            if (size <= 0) {
                // The owner retired the block (e.g. the disk is full).
                const int left = --FBlocksInQueue;
                if (left < FMinBlocksInQueue.load())
                    FMinBlocksInQueue = left;
                // With a ring of 3 the third retired block brings the count to 0. The loop then
                // idles until StartCapture sets the count again, and the stop is posted once.
                if (left <= 0 && !FStopPosted) {
                    FStopPosted = true;
                    postStop = true;
                }
            }
        }
        if (postStop) {
            // By name: Qt makes the call's event itself, so the data thread
            // hands nothing of its own to the GUI thread.
            QMetaObject::invokeMethod(this, "StopRecordingPosted", Qt::QueuedConnection);
        }
    }
}

void TWaveRecorder::StopRecordingPosted() {
    std::lock_guard g(CS_WaveRecorder);
    if (OnStopRecording)
        OnStopRecording(this);
}

// Counts the frames read since StartCapture, those read while paused included. It does not take
// CS_CalcBlocks, so it need not wait for the owner's block routine.
int TWaveRecorder::RecordPosition() {
    std::lock_guard p(CS_GetRecordPosition);
    if (FStatus.load() == msClosed)
        return 0;
    return int(std::min<int64_t>(FFramesCaptured, INT32_MAX));
}

void TWaveRecorder::SetStatus(TMediaStatus Value) {
    std::lock_guard g(CS_WaveRecorder);
    const TMediaStatus from = FStatus.load();
    if (Value == msClosed) {
        StopDev();
        CloseDev();
        return;
    }
    switch (from) {
    case msClosed:
        if (Value == msPaused || Value == msRecording) {
            Timer_CloseDev->stop();
            OpenDev();
            if (FStatus.load() == msStopped)
                StartCapture(Value);
        }
        break;
    case msStopped:
        if (Value == msPaused || Value == msRecording) {
            Timer_CloseDev->stop();
            StartCapture(Value);
        }
        break;
    case msPaused:
        // The device has been capturing since StartCapture, so just the receiver of the blocks
        // changes; the position is not reset.
        if (Value == msRecording)
            FStatus = msRecording;
        else if (Value == msStopped)
            StopDev();
        break;
    case msRecording:
        if (Value == msPaused)
            FStatus = msPaused; // capture goes on; the blocks go to the monitoring event
        else if (Value == msStopped)
            StopDev();
        break;
    default:
        break;
    }
}

} // namespace marlith
