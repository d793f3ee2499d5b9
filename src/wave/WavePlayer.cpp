/*
 * Plays sound through one output device. SetStatus opens the device and moves between paused,
 * playing and stopped; StartStream asks the owner for the first blocks, then DataThreadLoop
 * refills the ring through QueueNextBlock and posts the end of data back to the player's thread.
 * Locks nest in the order CS_WavePlayer, CS_CalcBlocks, CS_Device, and the device is destroyed
 * after the data thread has been joined. The helpers at the top keep the device tables, the ring
 * arithmetic and the thread handling that the recorder uses as well.
 */
#include "wave/WavePlayer.h"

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

std::mutex GDeviceTableLock;
// Borrowed, not owned: nothing here deletes it, so the object must live for as long as it is set.
TSoundSystem* GSoundSystem = nullptr;
std::unique_ptr<TSoundSystem> GAlsaSystem;
bool GTablesMade = false;
QVector<TSoundDeviceDescr> GOutDevices;
QVector<TSoundDeviceDescr> GInDevices;

TSoundSystem& SystemLocked() {
    if (GSoundSystem)
        return *GSoundSystem;
    if (!GAlsaSystem)
        GAlsaSystem = CreateAlsaSoundSystem();
    return *GAlsaSystem;
}

// GTablesMade, not an empty table, tells that the devices were read, so a machine without devices
// is not enumerated again on each call.
void MakeTablesLocked() {
    if (GTablesMade)
        return;
    TSoundSystem& s = SystemLocked();
    GOutDevices = s.Enumerate();
    GInDevices = s.EnumerateCapture();
    GTablesMade = true;
}

void LogPlayer(const QString& Text) {
    GlobalLog(Text, true, false, QStringLiteral("KTR Wave-Editor"));
}

} // namespace

void SetWaveDeviceSoundSystem(TSoundSystem* System) {
    std::lock_guard g(GDeviceTableLock);
    GSoundSystem = System;
    GTablesMade = false;
}

TSoundSystem& WaveDeviceSoundSystem() {
    std::lock_guard g(GDeviceTableLock);
    return SystemLocked();
}

QVector<TSoundDeviceDescr> WaveOutDevices() {
    std::lock_guard g(GDeviceTableLock);
    MakeTablesLocked();
    return GOutDevices;
}

QVector<TSoundDeviceDescr> WaveInDevices() {
    std::lock_guard g(GDeviceTableLock);
    MakeTablesLocked();
    return GInDevices;
}

// With 3 blocks of 400000 bytes the ring would take 1200000 bytes, so a block becomes 1048575 / 3
// = 349525 bytes. For stereo at 44100 Hz that is 87381 whole frames, or 1981 ms.
void WaveLimitRing(int BlockAnzahl, int& BlockSize, int& BlockSizeMS, int BlockAlign, int SampleRate) {
    if (int64_t(BlockAnzahl) * BlockSize >= 1048576) {
        BlockSize = 1048575 / BlockAnzahl;
        if (BlockSizeMS > 0)
            BlockSizeMS = 1048575 / BlockAnzahl / BlockAlign * 1000 / SampleRate;
    }
}

// 55 ms of stereo at 22050 Hz are 55 * 88200 / 1000 = 4851 bytes; dividing and multiplying by
// BlockAlign cuts this to 4848, a whole number of frames. The clamp comes last, so 4800 and
// MaxSize win over the requested length.
int WaveBlockSize(int Value, int BlockSizeMS, int BlockAlign, int SampleRate, int MaxSize) {
    if (BlockSizeMS > 0 && BlockAlign > 0)
        Value = BlockAlign * int(int64_t(BlockSizeMS) * (SampleRate * BlockAlign) / 1000 / BlockAlign);
    return std::clamp(Value, 4800, MaxSize);
}

// A minimum rate or a channel maximum of 0 or less counts as no limit, so a device that reports
// neither is accepted.
bool WaveDeviceTakes(const TSoundDeviceCaps& Caps, int Channels, int SampleRate) {
    const bool rateOK = Caps.MinSecondarySampleRate <= 0 || (SampleRate >= Caps.MinSecondarySampleRate &&
                                                             SampleRate <= Caps.MaxSecondarySampleRate);
    return Caps.Plays16Bit && rateOK && !(Caps.MaxChannels > 0 && Channels > Caps.MaxChannels);
}

TSoundFormat WaveFormat(int Channels, int SampleRate) {
    TSoundFormat f;
    f.Channels = Channels;
    f.SampleRate = SampleRate;
    f.BitsPerSample = 16;
    return f;
}

// The flags are reset before the thread exists, so the loop cannot see an old FTerminate. An
// earlier thread must have been joined first: assigning to a joinable std::thread ends the
// program.
void TWaveDataThread::StartDataThread(std::function<void()> Loop) {
    FTerminate = false;
    FThreadFinished = false;
    FDataThread = std::thread([this, Loop = std::move(Loop)] {
        Loop();
        FThreadFinished = true;
    });
}

void TWaveDataThread::EndDataThread(int TimeoutMS, const std::function<void()>& Interrupt,
                                    const std::function<void()>& Late) {
    if (!FDataThread.joinable())
        return;
    // The flag is set first, then the lock is taken and released, so a thread just entering
    // WaitForWake is really waiting when notify_all comes. A wait begun later misses the signal
    // but ends by its own timeout.
    FTerminate = true;
    { std::lock_guard w(FWakeLock); }
    FWake.notify_all();
    Interrupt();
    const int64_t until = ProgramClockMicroseconds() + int64_t(TimeoutMS) * 1000;
    // This polling decides whether Late is called; the join below has no time limit, since the
    // thread uses members of this object.
    while (!FThreadFinished.load() && ProgramClockMicroseconds() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!FThreadFinished.load())
        Late();
    FDataThread.join();
}

void TWaveDataThread::WakeDataThread() {
    std::lock_guard w(FWakeLock);
    FWake.notify_all();
}

void TWaveDataThread::WaitForWake(int MS) {
    std::unique_lock w(FWakeLock);
    FWake.wait_for(w, std::chrono::milliseconds(MS));
}

TWaveplayer::TWaveplayer(QObject* AOwner) : QObject(AOwner) {
    setObjectName(QStringLiteral("WavePlayer"));
    Timer_CloseDev = new QTimer(this);
    Timer_CloseDev->setSingleShot(true);
    Timer_CloseDev->setInterval(500);
    // A stopped device stays open for the timer's 500 ms, so a prompt restart can reuse it.
    // Playback may have begun again before this runs, hence the status check.
    connect(Timer_CloseDev, &QTimer::timeout, this, [this] {
        std::lock_guard g(CS_WavePlayer);
        const TMediaStatus s = FStatus.load();
        if (s != msPaused && s != msPlaying)
            CloseDev();
    });
    SetBlockAnzahl(3);
    // The format is not known yet: the byte size stays at its lowest value
    // until the block length is set again.
    FBlockSizeMS = 500;
    FBlockSize = 4800;
}

TWaveplayer::~TWaveplayer() {
    std::lock_guard g(CS_WavePlayer);
    StopDev();
    CloseDev();
}

// The block size is not derived again here: after a change of rate or channels, call
// SetBlockSizeMS or SetBlockSize to match it to the new format.
void TWaveplayer::SetSampleRate(int Value) {
    FSampleRate = std::clamp(Value, 11025, 48000);
}
void TWaveplayer::SetChannels(int Value) {
    FChannels = std::clamp(Value, 1, 2);
}

void TWaveplayer::SetBlockAnzahl(int Value) {
    if (FStatus.load() != msClosed)
        return;
    FBlockAnzahl = std::clamp(Value, 3, 20);
    WaveLimitRing(FBlockAnzahl, FBlockSize, FBlockSizeMS, BlockAlign(), FSampleRate);
}

void TWaveplayer::SetBlockSizeMS(int Value) {
    if (FStatus.load() != msClosed)
        return;
    // A negative length turns sizing by time off, so the byte size stands; 0 to 49 become 50.
    if (Value < 0)
        Value = 0;
    else if (Value < 50)
        Value = 50;
    else if (Value > 5000)
        Value = 5000;
    FBlockSizeMS = Value;
    SetBlockSize(FBlockSize);
}

void TWaveplayer::SetBlockSize(int Value) {
    if (FStatus.load() != msClosed)
        return;
    // A block length above 0 overrides Value. The ring limit cannot push a block under 4800 bytes:
    // even 20 blocks leave 1048575 / 20 = 52428 bytes each.
    FBlockSize = WaveBlockSize(Value, FBlockSizeMS, BlockAlign(), FSampleRate, 3840000);
    WaveLimitRing(FBlockAnzahl, FBlockSize, FBlockSizeMS, BlockAlign(), FSampleRate);
}

void TWaveplayer::SetDevID(uint32_t Value) {
    if (FStatus.load() != msClosed || Value == FDevID)
        return;
    FDevID = Value;
    UpdateDevDescr();
}

void TWaveplayer::UpdateDevDescr() {
    const QVector<TSoundDeviceDescr> devs = WaveOutDevices();
    // Read as signed, WaveMapperDevice is -1 and WavePlayerNoDevice is -2, so neither can pass as
    // a table index and both are tested by name.
    const int index = int(int32_t(FDevID));
    if (FDevID == WaveMapperDevice || (index >= 0 && index < devs.size())) {
        const int i = FDevID == WaveMapperDevice ? 0 : index;
        FDevName = i < devs.size() ? devs[i].Description : QString();
        FActual_DevDescr = QStringLiteral("device %1: %2").arg(index).arg(FDevName);
        FActual_ID_OK = true;
    } else if (FDevID == WavePlayerNoDevice) {
        FDevName = QStringLiteral("waveplayer unused");
        FActual_DevDescr = QStringLiteral("no device assigned.");
        FActual_ID_OK = false;
    } else {
        FDevName = QStringLiteral("illegal ID");
        FActual_DevDescr = QStringLiteral("no device %1: illegal ID").arg(index);
        FActual_ID_OK = false;
    }
}

bool TWaveplayer::Initialize(uint32_t DevID, int Spuren, int SampleRate) {
    std::lock_guard g(CS_WavePlayer);
    if (Spuren < 1 || Spuren > 2 || SampleRate < 1 || SampleRate > 100000)
        return false;
    // The fields are set directly, so an open device with other settings has to be closed first.
    // Equal values leave a running playback alone.
    if (DevID != FDevID || Spuren != FChannels || SampleRate != FSampleRate) {
        StopDev();
        CloseDev();
    }
    FDevID = DevID;
    FChannels = Spuren;
    FSampleRate = SampleRate;
    UpdateDevDescr();
    if (FDevID == WavePlayerNoDevice)
        return true;
    if (!FActual_ID_OK) {
        FDevStatus = FActual_DevDescr;
        return false;
    }
    // Ask the device whether it plays the format; it is not opened for playing.
    const QVector<TSoundDeviceDescr> devs = WaveOutDevices();
    const int i = FDevID == WaveMapperDevice ? 0 : int(FDevID);
    if (i >= devs.size()) {
        FDevStatus = QStringLiteral("no sound output device");
        return false;
    }
    TSoundDeviceCaps caps;
    QString error;
    if (!WaveDeviceSoundSystem().Check(devs[i], caps, error)) {
        FDevStatus = error;
        return false;
    }
    if (!WaveDeviceTakes(caps, Spuren, SampleRate)) {
        FDevStatus = QStringLiteral("the device does not play 16-bit PCM with %1 channel(s) at %2 Hz")
                         .arg(Spuren)
                         .arg(SampleRate);
        return false;
    }
    FDevStatus.clear();
    return true;
}

void TWaveplayer::OpenDev() {
    // Still open from the last playback, so its thread is kept. SetStatus takes msStopped as the
    // sign that the open succeeded; after a failure it finds msClosed.
    if (FOutput) {
        FStatus = msStopped;
        return;
    }
    const QVector<TSoundDeviceDescr> devs = WaveOutDevices();
    const int index = int(int32_t(FDevID));
    if (!(FDevID == WaveMapperDevice || (index >= 0 && index < devs.size())))
        return;
    const int i = FDevID == WaveMapperDevice ? 0 : index;
    QString error;
    std::unique_ptr<TSoundOutput> out;
    if (i < devs.size())
        out = WaveDeviceSoundSystem().Open(devs[i], error);
    else
        error = QStringLiteral("no sound output device");
    WaveConfigureStream(out, FChannels, FSampleRate, FBlockSize, FBlockAnzahl, error);
    if (!out) {
        FDevStatus = error;
        LogPlayer(QStringLiteral("Error opening the WAVE-OUT-Device ID %1: %2").arg(index).arg(error));
        KTRMessageBox(error, QStringLiteral("Error opening the WAVE-OUT-Device ID %1").arg(index),
                      MB_OK | MB_ICONERROR);
        CloseDev();
        return;
    }
    FDevStatus.clear();
    {
        std::lock_guard d(CS_Device);
        FOutput = std::move(out);
    }
    FBlock = QByteArray(FBlockSize + 100, '\0');
    FStreamStarted = false;
    FFramesWritten = 0;
    FLastPosition = 0;
    FStatus = msStopped;
    StartDataThread([this] { DataThreadLoop(); });
}

// The thread is joined before FOutput is reset, because DataThreadLoop keeps a raw pointer to it
// during its wait. The caller must not be the data thread, which cannot join itself, nor hold
// CS_CalcBlocks, which the loop may need to reach its end.
void TWaveplayer::CloseDev() {
    Timer_CloseDev->stop();
    EndDataThread(
        ThreadEndTimeOutMS,
        [this] {
            if (FOutput)
                FOutput->Interrupt();
        },
        [] {
            LogPlayer(QStringLiteral(
                          "WavePlayer: the data thread did not end within %1 ms; waiting for the owner's "
                          "fill routine")
                          .arg(ThreadEndTimeOutMS));
        });
    {
        std::lock_guard d(CS_Device);
        FOutput.reset();
    }
    FBlock.clear();
    FLoopBlock.clear();
    FBlocksInQueue = 0;
    FFramesWritten = 0;
    FLastPosition = 0;
    FStatus = msClosed;
}

void TWaveplayer::StopDev() {
    const TMediaStatus s = FStatus.load();
    if (s != msPaused && s != msPlaying)
        return;
    {
        std::lock_guard c(CS_CalcBlocks); // no fill runs past this point
        FStatus = msStopped;
        std::lock_guard d(CS_Device);
        if (FOutput) {
            FOutput->Interrupt();
            FOutput->Drop();
        }
        FStreamStarted = false;
        FBlocksInQueue = 0;
        FBlockLooping = false;
        FLoopBlock.clear();
    }
    // Qt lets a QTimer be started and stopped just from the thread it lives in, so StopDev and
    // CloseDev belong on the player's thread.
    Timer_CloseDev->start();
}

// Takes a block from FLoopBlock or from the owner and writes it to the device. CS_Device must be
// free on entry: it is locked here and is not recursive.
bool TWaveplayer::QueueNextBlock() {
    // Caller holds CS_CalcBlocks.
    int frames = 0, bytes = 0;
    bool loopen = false;
    const char* data = nullptr;
    if (!FLoopBlock.isEmpty()) {
        data = FLoopBlock.constData();
        bytes = int(FLoopBlock.size());
        frames = bytes / BlockAlign();
    } else {
        if (FillWaveDataBlockProc)
            FillWaveDataBlockProc(this, FBlock.data(), FBlockSize, frames, bytes, loopen);
        // The status may have changed during the owner's routine; a block filled for a stopped
        // player is thrown away.
        const TMediaStatus s = FStatus.load();
        if (s != msPaused && s != msPlaying)
            return false;
        // The owner's frame count is limited to the size it was offered, and bytes is worked out
        // from it, so the owner's own byte count has no effect. A stereo block of 88200 bytes
        // takes at most 22050 frames.
        frames = std::min(frames, FBlockSize / BlockAlign());
        if (frames <= 0)
            return false;
        bytes = frames * BlockAlign();
        data = FBlock.constData();
        if (loopen) {
            FLoopBlock = QByteArray(data, bytes);
            FBlockLooping = true;
        }
    }
    std::lock_guard d(CS_Device);
    if (!FOutput)
        return false;
    int64_t written = FOutput->Write(data, frames);
    if (written == -EPIPE || written == -ESTRPIPE) {
        // An underrun (counted by the data thread) or a suspend: prepare again.
        FOutput->Recover();
        FStreamStarted = false;
        written = FOutput->Write(data, frames);
    }
    if (written > 0) {
        FFramesWritten += written;
        // While StartStream fills the ring the status is msPaused, so blocks collect without
        // starting the device. During playback this starts it for a first block that came late, or
        // again after a recovery.
        if (FStatus.load() == msPlaying && !FStreamStarted) {
            FOutput->Start();
            FStreamStarted = true;
        }
    }
    return written > 0;
}

void TWaveplayer::StartStream(TMediaStatus Target) {
    {
        std::lock_guard c(CS_CalcBlocks);
        FStatus = msPaused;
        FStreamStarted = false;
        FOwnerHadData = true;
        FStopPosted = false;
        FBlockLooping = false;
        FLoopBlock.clear();
        FNumFehler = 0;
        {
            std::lock_guard d(CS_Device);
            if (FOutput)
                FOutput->Drop();
        }
        FFramesWritten = 0;
        FLastPosition = 0;
        int queued = 0;
        // Here the owner's routine runs on the caller's thread, not on the data thread. A source
        // shorter than the ring ends the loop early and plays with the blocks it has.
        for (int i = 0; i < FBlockAnzahl; ++i) {
            if (!QueueNextBlock())
                break;
            ++queued;
        }
        if (queued == 0)
            FOwnerHadData = false;
        FBlocksInQueue = queued;
        FMinBlocksInQueue = FBlockAnzahl;
    }
    if (Target == msPlaying) {
        FStatus = msPlaying;
        std::lock_guard d(CS_Device);
        if (FOutput && FFramesWritten > 0) {
            FOutput->Start();
            FStreamStarted = true;
        }
    }
    WakeDataThread();
}

void TWaveplayer::DataThreadLoop() {
    while (!FTerminate.load()) {
        const TMediaStatus s = FStatus.load();
        TSoundOutput* out = FOutput.get();
        if (s != msPlaying || !out) {
            WaitForWake(10);
            continue;
        }
        const int64_t period = std::max(1, FBlockSize / BlockAlign());
        // Waits outside the locks, so StopDev can get in and interrupt it. A stop may have come in
        // between, so the status is read again below.
        out->WaitForRoom(period, 20);
        if (FTerminate.load())
            break;
        bool postStop = false;
        bool ownerHadData = true;
        {
            std::lock_guard c(CS_CalcBlocks);
            if (FStatus.load() != msPlaying)
                continue;
            int64_t avail, delay;
            {
                std::lock_guard d(CS_Device);
                avail = out->Avail();
                delay = out->Delay();
            }
            const bool drained = avail < 0 || delay <= 0;
            if (avail < 0 && FOwnerHadData)
                ++FNumFehler; // the device ran dry while the owner still had data
            // After an underrun there is no usable room count, but the write is still tried, since
            // QueueNextBlock recovers the device.
            if (avail < 0 || avail >= period) {
                if (QueueNextBlock()) {
                    FOwnerHadData = true;
                } else {
                    FOwnerHadData = false;
                    // The end is reported once per StartStream and not before the device is empty,
                    // so the last queued blocks are heard.
                    if (drained && !FStopPosted) {
                        FStopPosted = true;
                        postStop = true;
                    }
                }
            }
            std::lock_guard d(CS_Device);
            const int64_t dl = std::max<int64_t>(0, out->Delay());
            // Rounded up, so a partly played block still counts: a delay of 30000 frames with a
            // period of 22050 gives 2, and 0 gives 0.
            const int q = int((dl + period - 1) / period);
            FBlocksInQueue = q;
            if (q < FMinBlocksInQueue.load())
                FMinBlocksInQueue = q;
            ownerHadData = FOwnerHadData; // StartStream sets it again under the lock
        }
        if (postStop) {
            // By name: Qt makes the call's event itself, so the data thread
            // hands nothing of its own to the GUI thread.
            QMetaObject::invokeMethod(this, "StopPlayingPosted", Qt::QueuedConnection);
        }
        if (!ownerHadData) {
            WaitForWake(10);
        }
    }
}

// Runs from the event queue, not on the data thread, so OnStopPlaying may call SetStatus, which
// can join that thread.
void TWaveplayer::StopPlayingPosted() {
    if (OnStopPlaying)
        OnStopPlaying(this);
}

// Frames written less those still waiting in the device: 66150 written with a delay of 20000 give
// 46150. QueueNextBlock changes the written count under both locks, so this call can wait for a
// fill in progress.
int TWaveplayer::PlayPosition() {
    std::lock_guard c(CS_CalcBlocks);
    std::lock_guard d(CS_Device);
    if (!FOutput || FStatus.load() == msClosed)
        return 0;
    // A device that ran dry has played everything written (its delay may
    // still name the sound server's latency).
    const int64_t delay = FOutput->State() == TSoundOutputState::XRun ? 0 : FOutput->Delay();
    int64_t pos = delay < 0 ? FFramesWritten : FFramesWritten - delay;
    pos = std::max(pos, FLastPosition); // never runs backwards between two blocks
    FLastPosition = pos;
    return int(std::min<int64_t>(pos, INT32_MAX));
}

void TWaveplayer::SetStatus(TMediaStatus Value) {
    std::lock_guard g(CS_WavePlayer);
    if (FDevID == WavePlayerNoDevice) {
        FStatus = Value;
        return;
    }
    const TMediaStatus from = FStatus.load();
    if (Value == msClosed) {
        StopDev();
        CloseDev();
        return;
    }
    switch (from) {
    case msClosed:
        if (Value == msPaused || Value == msPlaying) {
            Timer_CloseDev->stop();
            OpenDev();
            if (FStatus.load() == msStopped)
                StartStream(Value);
        }
        break;
    case msStopped:
        if (Value == msPaused || Value == msPlaying) {
            Timer_CloseDev->stop();
            StartStream(Value);
        }
        break;
    case msPaused:
        if (Value == msPlaying) {
            FStatus = msPlaying;
            std::lock_guard d(CS_Device);
            if (FOutput) {
                // FStreamStarted remains set through a pause, so it tells a resume from the first
                // start of a ring that StartStream prepared in msPaused.
                if (FStreamStarted)
                    FOutput->Pause(false);
                else if (FFramesWritten > 0) {
                    FOutput->Start();
                    FStreamStarted = true;
                }
            }
            WakeDataThread();
        } else if (Value == msStopped) {
            StopDev();
        }
        break;
    case msPlaying:
        if (Value == msPaused) {
            std::lock_guard c(CS_CalcBlocks);
            FStatus = msPaused;
            std::lock_guard d(CS_Device);
            if (FOutput && FStreamStarted)
                FOutput->Pause(true);
        } else if (Value == msStopped) {
            StopDev();
        }
        break;
    default:
        break;
    }
}

} // namespace marlith
