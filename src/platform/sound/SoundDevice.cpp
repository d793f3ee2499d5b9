/*
 * Simulates sound devices without hardware or a playing thread: a stream's position is worked out
 * from a clock whenever one of its methods is called. TNullSoundSystem finds a device by name and
 * direction and hands out a stream sharing the device's flags, so a flag set later reaches streams
 * already open. On output, Configure, Write and Start come in that order, and Advance then moves
 * due frames out of the queue, through FramesPlayed, into the wave file if there is one. On
 * capture, the wave file is read into memory at opening and Read releases its frames as the clock
 * makes them due.
 */
#include "platform/sound/SoundDevice.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace marlith {

namespace sounddevice_detail {

class TSteadyClock final : public TSoundDeviceClock {
public:
    // The steady clock's zero point is arbitrary, so the streams use just differences between two
    // readings.
    int64_t NowMicroseconds() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Writes what the device played into a RIFF wave file; the file appears
// under its name only when the stream closes.
class TWaveFileOutput final : public TClockedNullOutput {
public:
    TWaveFileOutput(TSoundDeviceClock* Clock, const QString& Path, std::shared_ptr<std::atomic<bool>> Unplugged,
                    std::shared_ptr<std::atomic<bool>> Stalled, std::shared_ptr<std::atomic<bool>> Removed)
        : TClockedNullOutput(Clock, std::move(Unplugged), std::move(Stalled), std::move(Removed)), FFile(Path) {}
    // The header's sizes are known only once playing has ended, so closing the file is left to the
    // destructor.
    ~TWaveFileOutput() override { Finish(); }

    // The base class checks the format first, so a refused format creates no file. A stream may be
    // configured again, and later frames then follow the earlier ones in the same file. That works
    // only with an equal format, because the single header describes all the samples.
    bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) override {
        if (!TClockedNullOutput::Configure(Format, PeriodFrames, Periods, Error))
            return false;
        if (!FFile.isOpen() && !FFile.open(QIODevice::WriteOnly)) {
            Error = QStringLiteral("cannot write \"%1\": %2").arg(FFile.fileName(), FFile.errorString());
            return false;
        }
        if (FHeaderWritten && Format != FFileFormat) {
            Error = QStringLiteral("the wave file \"%1\" already holds another format").arg(FFile.fileName());
            return false;
        }
        if (!FHeaderWritten) {
            FFileFormat = Format;
            // This first header carries a data size of 0 and reserves the 44 bytes ahead of the
            // samples. Finish overwrites it with the real size.
            WriteHeader();
            FHeaderWritten = true;
        }
        return true;
    }

protected:
    // Runs inside Advance, with the state lock held. Data points into the play queue and is good
    // only for this call, as Advance may shift the queue right afterwards.
    void FramesPlayed(const uint8_t* Data, int64_t Frames) override {
        const int64_t bytes = Frames * FFileFormat.FrameBytes();
        // Bytes count only after a complete write, so the size in the header does not include a
        // block that failed.
        if (FFile.isOpen() && FFile.write(reinterpret_cast<const char*>(Data), bytes) == bytes)
            FDataBytes += bytes;
    }

private:
    // Writes at the file's current position, which must be 0. The length is the same on both
    // calls, so the second one replaces the first without touching samples.
    void WriteHeader() {
        QByteArray h(44, '\0');
        auto put32 = [&](int at, uint32_t v) { qToLittleEndian<uint32_t>(v, h.data() + at); };
        auto put16 = [&](int at, uint16_t v) { qToLittleEndian<uint16_t>(v, h.data() + at); };
        // RIFF sizes have 32 bits, and the outer one is 36 larger than the data size. Capping the
        // data at 0xFFFFFFFF - 36 keeps that sum from wrapping to a small number in a very long
        // recording.
        const uint32_t data = uint32_t(std::min<int64_t>(FDataBytes, 0xFFFFFFFFll - 36));
        h.replace(0, 4, "RIFF");
        put32(4, 36 + data);
        h.replace(8, 8, "WAVEfmt ");
        put32(16, 16);
        // Format tag 3 means IEEE float samples and 1 means integer PCM.
        put16(20, FFileFormat.IsFloat ? 3 : 1);
        put16(22, uint16_t(FFileFormat.Channels));
        put32(24, uint32_t(FFileFormat.SampleRate));
        // Bytes per second: 44100 Hz in 16-bit stereo gives 44100 * 4 = 176400.
        put32(28, uint32_t(FFileFormat.SampleRate * FFileFormat.FrameBytes()));
        put16(32, uint16_t(FFileFormat.FrameBytes()));
        put16(34, uint16_t(FFileFormat.BitsPerSample));
        h.replace(36, 4, "data");
        put32(40, data);
        FFile.write(h);
    }
    // Does nothing when no Configure opened the file, and nothing on a second call, since commit
    // closes it.
    void Finish() {
        if (!FFile.isOpen())
            return;
        if (FHeaderWritten && FFile.seek(0))
            WriteHeader();
        // QSaveFile writes to a temporary file, and commit gives it its final name. Without this
        // call the recording would be thrown away.
        FFile.commit();
    }

    QSaveFile FFile;
    // Set by the first successful Configure and kept for the life of the file.
    TSoundFormat FFileFormat;
    bool FHeaderWritten = false;
    int64_t FDataBytes = 0;
};

} // namespace sounddevice_detail

using namespace sounddevice_detail;

TSoundDeviceClock& SteadySoundDeviceClock() {
    // Built on first use and kept until the program ends, so streams and systems may hold a plain
    // pointer to it.
    static TSteadyClock clock;
    return clock;
}

// The table's order must follow the values of TSoundSpeakerConfig. Only the low byte selects:
// 0x00050004 gives 4 and so "[STEREO]", while a low byte of 10 or more gives an empty string.
QString SpeakerConfigText(uint32_t Config) {
    static const char* const Texts[] = {"[DIRECTOUT]", "[HEADPHONE]", "[MONO]",          "[QUAD]",
                                        "[STEREO]",    "[SURROUND]",  "[5POINT1_BACK]",  "[7POINT1_WIDE]",
                                        "[7POINT1_SURROUND]", "[5POINT1_SURROUND]"};
    const uint32_t low = Config & 0xFF;
    return low < std::size(Texts) ? QString::fromLatin1(Texts[low]) : QString();
}

// ----- clocked null output -----------------------------------------------------------------

TClockedNullOutput::TClockedNullOutput(TSoundDeviceClock* Clock, std::shared_ptr<std::atomic<bool>> Unplugged,
                                       std::shared_ptr<std::atomic<bool>> Stalled,
                                       std::shared_ptr<std::atomic<bool>> Removed)
    : FClock(Clock ? Clock : &SteadySoundDeviceClock()), FUnplugged(std::move(Unplugged)), FStalled(std::move(Stalled)),
      FRemoved(std::move(Removed)) {}

bool TClockedNullOutput::Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) {
    std::lock_guard guard(FStateLock);
    // These limits also protect later arithmetic: with at least one channel of 16 bits, FrameBytes
    // is 2 or more, so the divisions by it in Advance and Avail cannot be by zero.
    if (Format.Channels < 1 || Format.SampleRate < 1 || PeriodFrames < 1 || Periods < 1 ||
        (Format.BitsPerSample != 16 && Format.BitsPerSample != 24 && Format.BitsPerSample != 32)) {
        Error = QStringLiteral("unsupported format or buffer");
        return false;
    }
    FFormat = Format;
    FBufferFrames = PeriodFrames * Periods;
    // Configuring again discards queued frames, but the totals of played frames and underruns go
    // on counting.
    FQueue.clear();
    FQueueHead = 0;
    FState = TSoundOutputState::Prepared;
    return true;
}

// Brings the stream up to the present clock time. The caller must hold FStateLock. Since no thread
// plays in the background, frames are consumed and underruns or a lost device are noticed only
// when some method gets here.
void TClockedNullOutput::Advance() {
    // Tested before the Running check so that a prepared or paused stream is disconnected too. A
    // stream not yet configured stays in Setup.
    if (FUnplugged && FUnplugged->load() && FState != TSoundOutputState::Setup) {
        // A device that went away takes its stream with it.
        FState = TSoundOutputState::Disconnected;
        return;
    }
    if (FState != TSoundOutputState::Running)
        return;
    if (FStalled && FStalled->load()) {
        // The device's clock stands: nothing falls due while it is stalled.
        FStartUs = FClock->NowMicroseconds() - FPlayedSinceStart * 1000000 / std::max(1, FFormat.SampleRate);
        return;
    }
    const int64_t frameBytes = FFormat.FrameBytes();
    const int64_t queued = FQueue.size() / frameBytes - FQueueHead;
    // Counted from the start time and not from the previous call, so rounding does not add up over
    // many short steps. At 44100 Hz, 10000 us after the start make 441 frames; if 400 were played
    // already, 41 are due.
    const int64_t due = (FClock->NowMicroseconds() - FStartUs) * FFormat.SampleRate / 1000000 - FPlayedSinceStart;
    if (due <= 0)
        return;
    const int64_t played = std::min(due, queued);
    if (played > 0) {
        FramesPlayed(reinterpret_cast<const uint8_t*>(FQueue.constData()) + FQueueHead * frameBytes, played);
        FQueueHead += played;
        FPlayedSinceStart += played;
        FPlayedTotal += played;
    }
    // Playing exactly the last frame is no underrun: with 480 queued, 480 due leaves the stream
    // running and 481 stops it. Only the 480 real frames enter the totals.
    if (due > queued) {
        // The clock went past the last frame: an underrun, as a sound card has it.
        FState = TSoundOutputState::XRun;
        ++FXRuns;
    }
    // Played frames are cut off only once they fill more than half of the queue, which saves
    // moving memory on every call. With 1000 frames held and 501 played, 499 are moved to the
    // front.
    if (FQueueHead * frameBytes > FQueue.size() / 2) {
        FQueue.remove(0, qsizetype(FQueueHead * frameBytes));
        FQueueHead = 0;
    }
}

TSoundOutputState TClockedNullOutput::State() {
    std::lock_guard guard(FStateLock);
    Advance();
    return FState;
}

// In the states without an error, room is the buffer less what is still unplayed. With a buffer of
// 2048, 1500 frames in FQueue and 500 of them played, 1000 are waiting and 1048 fit.
int64_t TClockedNullOutput::Avail() {
    std::lock_guard guard(FStateLock);
    Advance();
    if (FState == TSoundOutputState::XRun)
        return -EPIPE;
    if (FState == TSoundOutputState::Suspended)
        return -ESTRPIPE;
    if (FState == TSoundOutputState::Setup)
        return -EBADFD;
    if (FState == TSoundOutputState::Disconnected)
        return -ENODEV;
    return FBufferFrames - (FQueue.size() / FFormat.FrameBytes() - FQueueHead);
}

// The complement of Avail, so it needs no queue arithmetic of its own: 2048 - 1048 = 1000 frames.
// Error codes pass through unchanged.
int64_t TClockedNullOutput::Delay() {
    const int64_t avail = Avail();
    return avail < 0 ? avail : FBufferFrames - avail;
}

// Takes no more than fits, so the caller must look at the result and offer the rest again. The
// lock is held across the nested Avail call, which is why it is recursive: the measured room
// cannot change before the append.
int64_t TClockedNullOutput::Write(const void* Data, int64_t Frames) {
    std::lock_guard guard(FStateLock);
    const int64_t avail = Avail();
    if (avail < 0)
        return avail;
    // The stream enters XRun here, so later calls report -EPIPE until Recover. Recover does not
    // look at this flag and succeeds, after which the next write fails the same way.
    if (FRemoved && FRemoved->load()) {
        FState = TSoundOutputState::XRun;
        ++FXRuns;
        return -EPIPE;
    }
    const int64_t n = std::min(avail, std::max<int64_t>(Frames, 0));
    FQueue.append(static_cast<const char*>(Data), qsizetype(n * FFormat.FrameBytes()));
    return n;
}

// Works from Prepared alone; after an underrun Recover must come first. Starting with an empty
// queue is accepted, but runs into an underrun as soon as one frame is due.
bool TClockedNullOutput::Start() {
    std::lock_guard guard(FStateLock);
    Advance();
    if (FState != TSoundOutputState::Prepared)
        return false;
    FState = TSoundOutputState::Running;
    FStartUs = FClock->NowMicroseconds();
    FPlayedSinceStart = 0;
    return true;
}

bool TClockedNullOutput::Pause(bool Enable) {
    std::lock_guard guard(FStateLock);
    // Plays what fell due up to this moment, so the pause takes hold at the right position.
    Advance();
    if (Enable && FState == TSoundOutputState::Running) {
        FState = TSoundOutputState::Paused;
        return true;
    }
    if (!Enable && FState == TSoundOutputState::Paused) {
        FState = TSoundOutputState::Running;
        // Counting begins afresh on resuming. With the old start time, the whole pause would count
        // as playing time and drain the queue at once.
        FStartUs = FClock->NowMicroseconds();
        FPlayedSinceStart = 0;
        return true;
    }
    return false;
}

// Frames already due are played and counted by Advance before the rest is discarded. A suspended
// stream loses its queue but stays suspended until Recover.
void TClockedNullOutput::Drop() {
    std::lock_guard guard(FStateLock);
    Advance();
    if (FState == TSoundOutputState::Setup || FState == TSoundOutputState::Disconnected)
        return;
    FQueue.clear();
    FQueueHead = 0;
    if (FState != TSoundOutputState::Suspended)
        FState = TSoundOutputState::Prepared;
}

// Accepts every state but Setup and Disconnected, even a running stream, whose queue is then lost.
// Start is needed again afterwards.
bool TClockedNullOutput::Recover() {
    std::lock_guard guard(FStateLock);
    if (FState == TSoundOutputState::Setup || FState == TSoundOutputState::Disconnected)
        return false;
    FQueue.clear();
    FQueueHead = 0;
    FState = TSoundOutputState::Prepared;
    return true;
}

void TClockedNullOutput::Suspend() {
    std::lock_guard guard(FStateLock);
    Advance();
    FState = TSoundOutputState::Suspended;
}

// Polls every 2 ms, because frames leave the queue only when Avail brings the stream up to date
// and nothing signals that moment. The time-out runs on the machine's steady clock, so it expires
// even if the device's clock stands still. A request larger than the whole buffer can end only by
// time-out, interruption or an error.
bool TClockedNullOutput::WaitForRoom(int64_t Frames, int32_t TimeOutMS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, TimeOutMS));
    for (;;) {
        const int64_t avail = Avail();
        if (avail < 0 || avail >= Frames)
            return true; // an error is for the caller to see at once
        std::unique_lock lock(FWakeLock);
        // The request is used up by the wait it ends. One made while nobody waits is kept and ends
        // the next wait that finds too little room.
        if (FInterrupted) {
            FInterrupted = false;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        FWake.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void TClockedNullOutput::Interrupt() {
    // Takes only the wake lock, which the waiter holds from testing the flag until it sleeps, so
    // the request cannot slip in between unnoticed.
    std::lock_guard lock(FWakeLock);
    FInterrupted = true;
    FWake.notify_all();
}

int64_t TClockedNullOutput::FramesPlayedTotal() {
    std::lock_guard guard(FStateLock);
    Advance();
    return FPlayedTotal;
}

// ----- null sound system ---------------------------------------------------------------------

TNullSoundSystem::TNullSoundSystem(TSoundDeviceClock* Clock) : FClock(Clock ? Clock : &SteadySoundDeviceClock()) {}

// The three shared flags are created with the TDevice, so each call yields a device with its own
// set.
TNullSoundSystem::TDevice TNullSoundSystem::NullDevice(const QString& Name) {
    TDevice d;
    d.Descr = {Name, QStringLiteral("Clocked null output ") + Name, QStringLiteral("null")};
    d.Caps.Plays16Bit = true;
    d.Caps.ContinuousRate = true;
    d.Caps.MinSecondarySampleRate = 1000;
    d.Caps.MaxSecondarySampleRate = 200000;
    d.Caps.MaxChannels = 8;
    d.Caps.SpeakerConfig = sscStereo;
    return d;
}

TNullSoundSystem::TDevice TNullSoundSystem::WaveFileDevice(const QString& Name, const QString& Path) {
    TDevice d = NullDevice(Name);
    d.Descr.Description = QStringLiteral("Wave file ") + Name;
    d.Descr.Module = QStringLiteral("wavefile");
    d.WaveFilePath = Path;
    return d;
}

// The stored copy shares its flags with the caller's Device, while the plain fields, such as
// FailsCheck, are separate from then on.
void TNullSoundSystem::AddDevice(const TDevice& Device) { FDevices.append(Device); }

// Applies to every device of that name. The flag is behind a shared pointer, so open streams see
// it at their next call. Clearing it lets the device open again but does not revive a stream that
// has already become Disconnected.
void TNullSoundSystem::SetUnplugged(const QString& Name, bool Unplugged) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Name)
            d.Unplugged->store(Unplugged);
}

void TNullSoundSystem::SetStalled(const QString& Name, bool Stalled) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Name)
            d.Stalled->store(Stalled);
}

void TNullSoundSystem::SetRemoved(const QString& Name, bool Removed) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Name)
            d.Removed->store(Removed);
}

// Capture devices are left out of the numbering: with output A, input B and output C, the index of
// C is 1.
QVector<TSoundDeviceDescr> TNullSoundSystem::Enumerate() {
    QVector<TSoundDeviceDescr> list;
    for (const TDevice& d : FDevices)
        if (!d.Capture)
            list.append(d.Descr);
    return list;
}

bool TNullSoundSystem::Check(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Device.Name && !d.Capture) {
            if (d.FailsCheck || d.Unplugged->load()) {
                Error = QStringLiteral("device does not open");
                return false;
            }
            Caps = d.Caps;
            return true;
        }
    Error = QStringLiteral("no such device");
    return false;
}

std::unique_ptr<TSoundOutput> TNullSoundSystem::Open(const TSoundDeviceDescr& Device, QString& Error) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Device.Name && !d.Capture) {
            // FailsToOpen is tested here and not in Check, which gives a device that passes its
            // check and then refuses a stream.
            if (d.FailsToOpen || d.FailsCheck || d.Unplugged->load()) {
                Error = QStringLiteral("device does not open");
                return nullptr;
            }
            // The stream is returned unconfigured, and a wave file is not created before its
            // Configure. It keeps the plain clock pointer, so the clock must outlive it.
            if (!d.WaveFilePath.isEmpty())
                return std::make_unique<TWaveFileOutput>(FClock, d.WaveFilePath, d.Unplugged, d.Stalled, d.Removed);
            return std::make_unique<TClockedNullOutput>(FClock, d.Unplugged, d.Stalled, d.Removed);
        }
    Error = QStringLiteral("no such device");
    return nullptr;
}

// ----- wave-file capture ---------------------------------------------------------------------

namespace {

// Delivers the frames of a 16-bit PCM wave file, paced by the clock from
// Start(), and silence after the file's end. Overruns when the captured
// frames are not taken within the buffer's length.
class TWaveFileInput final : public TSoundInput {
public:
    TWaveFileInput(TSoundDeviceClock* Clock, QByteArray Frames, int32_t FileFrameBytes)
        : FClock(Clock), FFrames(std::move(Frames)), FFileFrameBytes(FileFrameBytes) {}

    bool Configure(const TSoundFormat& Format, int64_t PeriodFrames, int32_t Periods, QString& Error) override {
        std::lock_guard g(FLock);
        // The samples are handed over unconverted, so the frame size must equal the file's: a
        // 16-bit stereo file needs 4 bytes. The pace comes from the sample rate given here.
        if (Format.BitsPerSample != 16 || Format.IsFloat || Format.FrameBytes() != FFileFrameBytes) {
            Error = QStringLiteral("format not supported");
            return false;
        }
        FFormat = Format;
        FBufferFrames = std::max<int64_t>(1, PeriodFrames) * std::max(1, Periods);
        FRunning = false;
        return true;
    }
    const TSoundFormat& Format() const override { return FFormat; }
    bool Start() override {
        std::lock_guard g(FLock);
        // A second Start while capturing changes nothing; resetting the time would lose frames
        // already due. After an overrun, Start alone is not enough, as the error stays until
        // Recover or Drop clears it.
        if (!FRunning) {
            FRunning = true;
            FStartUs = FClock->NowMicroseconds();
            FTaken = 0;
        }
        return true;
    }
    // FDelivered is kept, so the next Start goes on with the file where reading stopped.
    void Drop() override {
        std::lock_guard g(FLock);
        FRunning = false;
        FOverrun = false;
    }
    int64_t Read(void* Data, int64_t Frames) override {
        std::lock_guard g(FLock);
        // Must come before the test of FOverrun, because this call is what detects an overrun.
        const int64_t captured = CapturedLocked();
        if (FOverrun)
            return -EPIPE;
        int64_t n = std::min(Frames, captured);
        if (n <= 0)
            return 0;
        const int64_t fb = FFileFrameBytes;
        uint8_t* out = static_cast<uint8_t*>(Data);
        // Past this count the output is zeros, which is silence in 16-bit PCM. With 1000 frames in
        // the file, 900 delivered and 300 asked for, 100 are copied and 200 are zero. An
        // incomplete last frame is ignored by the division.
        const int64_t total = FFrames.size() / fb;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t src = FDelivered + i;
            if (src < total)
                std::memcpy(out + i * fb, FFrames.constData() + src * fb, size_t(fb));
            else
                std::memset(out + i * fb, 0, size_t(fb));
        }
        FDelivered += n;
        FTaken += n;
        return n;
    }
    bool Recover() override {
        std::lock_guard g(FLock);
        FOverrun = false;
        FRunning = true;
        FStartUs = FClock->NowMicroseconds();
        FTaken = 0;
        return true;
    }
    bool WaitForData(int64_t Frames, int32_t TimeOutMS) override {
        // This time-out runs on the device's clock, so with a manual clock it expires only when
        // that clock is advanced.
        const int64_t until = FClock->NowMicroseconds() + int64_t(std::max(0, TimeOutMS)) * 1000;
        for (;;) {
            {
                std::lock_guard g(FLock);
                // An overrun counts as success so that the caller goes on to Read and gets the
                // error there.
                if (FOverrun || CapturedLocked() >= Frames)
                    return true;
                if (FInterrupted) {
                    FInterrupted = false;
                    return false;
                }
            }
            if (FClock->NowMicroseconds() >= until)
                return false;
            std::unique_lock w(FWakeLock);
            // The short sleep makes the loop look at the clock again, since no one signals that
            // frames have fallen due. It also limits the delay if Interrupt notifies just before
            // the sleep begins.
            FWake.wait_for(w, std::chrono::milliseconds(2));
        }
    }
    void Interrupt() override {
        {
            std::lock_guard g(FLock);
            FInterrupted = true;
        }
        FWake.notify_all();
    }

private:
    // Frames captured and not yet taken; sets the overrun when they exceed the buffer.
    int64_t CapturedLocked() {
        // The caller must hold FLock. A stream stopped by an overrun reports 0 frames here, so
        // FOverrun is what tells it from an idle one.
        if (!FRunning || FFormat.SampleRate <= 0)
            return 0;
        const int64_t elapsed = FClock->NowMicroseconds() - FStartUs;
        // At 48000 Hz, 20000 us make 960 frames; with 480 taken since the start, 480 remain. A
        // buffer filled exactly is still in order, and one frame more is an overrun.
        const int64_t captured = elapsed * FFormat.SampleRate / 1000000 - FTaken;
        if (captured > FBufferFrames) {
            FOverrun = true;
            FRunning = false;
        }
        return std::min(captured, FBufferFrames);
    }

    TSoundDeviceClock* FClock;
    QByteArray FFrames;
    int32_t FFileFrameBytes;
    TSoundFormat FFormat;
    int64_t FBufferFrames = 0;
    bool FRunning = false;
    bool FOverrun = false;
    bool FInterrupted = false;
    int64_t FStartUs = 0;
    int64_t FTaken = 0;     // frames taken since the last start
    int64_t FDelivered = 0; // frames of the file delivered in all
    std::mutex FLock;
    std::mutex FWakeLock;
    std::condition_variable FWake;
};

// The format and the sample data of a 16-bit PCM RIFF wave file.
bool ReadWaveFileFrames(const QString& Path, TSoundFormat& Format, QByteArray& Frames) {
    // Walks the chunks of the file until the sample data is found. The outputs can be used only
    // when the result is true, as Format may be filled in before a later failure.
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return false;
    // Reads little-endian numbers, so the bytes 44 AC give 0xAC44 = 44100. Neither helper checks
    // bounds; the conditions around each use do that.
    auto u16 = [&](qsizetype At) { return uint32_t(uint8_t(all[At])) | uint32_t(uint8_t(all[At + 1])) << 8; };
    auto u32 = [&](qsizetype At) { return u16(At) | u16(At + 2) << 16; };
    qsizetype at = 12;
    bool haveFmt = false;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const qsizetype size = qsizetype(u32(at + 4));
        const qsizetype body = at + 8;
        // The fields used lie in the first 16 bytes of the chunk, so a longer one is accepted and
        // its extra bytes are skipped. A data chunk ahead of this one is passed over, because its
        // layout would not be known yet.
        if (id == "fmt " && body + 16 <= all.size()) {
            if (u16(body) != 1 || u16(body + 14) != 16)
                return false;
            Format.Channels = int32_t(u16(body + 2));
            Format.SampleRate = int32_t(u32(body + 4));
            Format.BitsPerSample = 16;
            Format.IsFloat = false;
            haveFmt = true;
        } else if (id == "data" && haveFmt) {
            // A size that reaches beyond the end, as in a file cut short, is limited to the bytes
            // that exist.
            Frames = all.mid(body, std::min(size, all.size() - body));
            return Format.Channels > 0;
        }
        // Chunks start at even offsets, so an odd size is followed by one padding byte: a size of
        // 5 moves on by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

TNullSoundSystem::TDevice TNullSoundSystem::WaveFileInputDevice(const QString& Name, const QString& Path) {
    TDevice d = NullDevice(Name);
    d.Descr.Description = QStringLiteral("Wave file input ") + Name;
    d.Descr.Module = QStringLiteral("wavefile");
    d.WaveFilePath = Path;
    d.Capture = true;
    return d;
}

QVector<TSoundDeviceDescr> TNullSoundSystem::EnumerateCapture() {
    QVector<TSoundDeviceDescr> list;
    for (const TDevice& d : FDevices)
        if (d.Capture)
            list.append(d.Descr);
    return list;
}

bool TNullSoundSystem::CheckCapture(const TSoundDeviceDescr& Device, TSoundDeviceCaps& Caps, QString& Error) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Device.Name && d.Capture) {
            TSoundFormat f;
            QByteArray frames;
            // The file is read in full even for a check, since its channels and rate become the
            // device's only capabilities in place of the ranges from NullDevice.
            if (d.FailsCheck || !ReadWaveFileFrames(d.WaveFilePath, f, frames)) {
                Error = QStringLiteral("device does not open");
                return false;
            }
            Caps = d.Caps;
            Caps.MaxChannels = f.Channels;
            Caps.MinSecondarySampleRate = Caps.MaxSecondarySampleRate = f.SampleRate;
            Caps.ContinuousRate = false;
            return true;
        }
    Error = QStringLiteral("no such device");
    return false;
}

std::unique_ptr<TSoundInput> TNullSoundSystem::OpenCapture(const TSoundDeviceDescr& Device, QString& Error) {
    for (const TDevice& d : FDevices)
        if (d.Descr.Name == Device.Name && d.Capture) {
            TSoundFormat f;
            QByteArray frames;
            if (d.FailsToOpen || d.FailsCheck || !ReadWaveFileFrames(d.WaveFilePath, f, frames)) {
                Error = QStringLiteral("device does not open");
                return nullptr;
            }
            // The stream owns the samples from here on, so later changes to the file do not affect
            // it. It gets just the frame size, against which its Configure compares the requested
            // format.
            return std::make_unique<TWaveFileInput>(FClock, std::move(frames), f.FrameBytes());
        }
    Error = QStringLiteral("no such device");
    return nullptr;
}

} // namespace marlith
