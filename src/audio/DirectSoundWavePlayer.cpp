#include "audio/DirectSoundWavePlayer.h"

#include "audio/DirectSoundManager.h"
#include "core/Global_Log.h"
#include "core/RealtimeLog.h"
#include "platform/os/ThreadUtils.h"

#include <samplerate.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace marlith {

namespace wave_player_detail {

// Sound servers run their data threads at 80..88.
constexpr int PlayerRealtimePriority = 70;

// Digits grouped by "." every three from the right.
QString GroupedNumber(int64_t Value) { return QString::fromLatin1(TGroupedDigits(Value).Text); }

uint32_t PlayerChannelMask(int32_t Channels) {
    static const uint32_t Masks[] = {0x1, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F, 0x73F};
    return Masks[std::clamp(Channels, 1, 9) - 1];
}

TSoundFormat SoundFormatOf(const TWaveFormat& f) { return {f.Channels, f.SampleRate, f.BitsPerSample, f.IsFloat}; }

// One sample of the output format to a float of -1..1 and back.
float SampleToFloat(const uint8_t* p, const TWaveFormat& f) {
    if (f.IsFloat) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    switch (f.BitsPerSample) {
    case 16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v) / 32768.0f;
    }
    case 24: {
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(double(v) / 2147483648.0);
    }
    }
}

void FloatToSample(float x, uint8_t* p, const TWaveFormat& f) {
    if (f.IsFloat) {
        std::memcpy(p, &x, 4);
        return;
    }
    const double v = std::clamp(double(x), -1.0, 1.0);
    switch (f.BitsPerSample) {
    case 16: {
        const int16_t s = int16_t(std::clamp(std::lround(v * 32768.0), -32768l, 32767l));
        std::memcpy(p, &s, 2);
        return;
    }
    case 24: {
        const int32_t s = int32_t(std::clamp(std::lround(v * 8388608.0), -8388608l, 8388607l));
        p[0] = uint8_t(s);
        p[1] = uint8_t(s >> 8);
        p[2] = uint8_t(s >> 16);
        return;
    }
    default: {
        const int32_t s = int32_t(std::clamp<long long>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX));
        std::memcpy(p, &s, 4);
        return;
    }
    }
}

} // namespace wave_player_detail

using namespace wave_player_detail;

TDirectSoundWavePlayer::TDirectSoundWavePlayer(TDirectSoundManager* Manager, int32_t SoundManagerIndex,
                                               const QString& Name, bool StartThread)
    : FManager(Manager), FIndex(SoundManagerIndex), FName(Name) {
    const QByteArray name = Name.toUtf8();
    std::memcpy(FNameText.data(), name.constData(), std::min(size_t(name.size()), FNameText.size() - 1));
    PublishLogSource();
    RecalcFormat(2, 44100, abps16bitInt);
    RecalcBlockSizeFromMS();
    ApplyVolumeLocked();
    if (FManager)
        FManager->AddWavePlayer(this);
    if (StartThread)
        FThread = std::thread([this] { ThreadBody(); });
}

void TDirectSoundWavePlayer::EndThread() {
    FInitialized.store(false);
    FTerminate.store(true);
    if (FThread.joinable()) {
        BufferNotifyEvent.SetEvent();
        {
            std::lock_guard lock(CS_SoundBufferAccess);
            if (FOutput)
                FOutput->Interrupt();
        }
        FThread.join();
    }
}

TDirectSoundWavePlayer::~TDirectSoundWavePlayer() {
    EndThread();
    if (FManager)
        FManager->RemoveWavePlayer(this);
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    FOutput.reset();
    if (FConverter)
        src_delete(FConverter);
    FConverter = nullptr;
}

int64_t TDirectSoundWavePlayer::NowMS() const {
    return (FManager ? FManager->Clock() : &SteadySoundDeviceClock())->NowMicroseconds() / 1000;
}

void TDirectSoundWavePlayer::HintOutput(const QString& Text) const {
    QString descr;
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        descr = FActual_DevDescr;
    }
    GlobalLog(Text, true, false, QStringLiteral("KTR ") + FName + QStringLiteral(" [") + descr + QLatin1Char(']'));
}

void TDirectSoundWavePlayer::PublishLogSource() {
    QString descr;
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        descr = FActual_DevDescr;
    }
    const QByteArray text =
        (QStringLiteral("KTR ") + FName + QStringLiteral(" [") + descr + QLatin1Char(']')).toUtf8();
    TLogSourceText source{};
    std::memcpy(source.data(), text.constData(), std::min(size_t(text.size()), source.size() - 1));
    FLogSource.Store(source);
}

void TDirectSoundWavePlayer::ThreadHint(const char* Format, ...) const {
    const TLogSourceText source = FLogSource.Load();
    va_list args;
    va_start(args, Format);
    RealtimeLog().PostRepeatableV(source.data(), Format, args);
    va_end(args);
}

// ----- format --------------------------------------------------------------------------------

void TDirectSoundWavePlayer::RecalcFormat(int32_t AChannels, int32_t ASampleRate, TZRL_AudioBitsPerSampleFormat Bits) {
    FWaveFormat.Channels = AChannels;
    FWaveFormat.SampleRate = ASampleRate;
    FWaveFormat.BitsPerSample = BitsPerSampleOfFormat(Bits);
    FWaveFormat.IsFloat = Bits == abps32bitFloat;
    FWaveFormat.ChannelMask = PlayerChannelMask(AChannels);
}

TZRL_AudioBitsPerSampleFormat TDirectSoundWavePlayer::BitsPerSampleFormat() const {
    switch (FWaveFormat.BitsPerSample) {
    case 24:
        return abps24bitInt;
    case 32:
        return FWaveFormat.IsFloat ? abps32bitFloat : abps32bitInt;
    default:
        return abps16bitInt;
    }
}

void TDirectSoundWavePlayer::RecalcBlockSizeFromMS() {
    if (FBlockSizeMS <= 0)
        return;
    const int64_t align = std::max(1, FWaveFormat.BlockAlign());
    int64_t value = int64_t(double(FWaveFormat.SampleRate) * align * FBlockSizeMS / 1000.0 / align) * align;
    value = std::clamp<int64_t>(value, 4800, 8000000);
    FBlockSize = int32_t(value - value % align);
}

void TDirectSoundWavePlayer::SetChannels(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped)
        return;
    Value = std::clamp(Value, 1, 9);
    if (Value == FWaveFormat.Channels)
        return;
    RecalcFormat(Value, FWaveFormat.SampleRate, BitsPerSampleFormat());
    RecalcBlockSizeFromMS();
    InitializeSoundBuffer(true);
}

void TDirectSoundWavePlayer::SetSampleRate(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped)
        return;
    Value = std::clamp(Value, 11025, 192000);
    if (Value == FWaveFormat.SampleRate)
        return;
    RecalcFormat(FWaveFormat.Channels, Value, BitsPerSampleFormat());
    RecalcBlockSizeFromMS();
    InitializeSoundBuffer(true);
}

void TDirectSoundWavePlayer::SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped || int(Value) >= AudioBitsPerSampleFormatCount)
        return;
    const TWaveFormat before = FWaveFormat;
    RecalcFormat(FWaveFormat.Channels, FWaveFormat.SampleRate, Value);
    if (FWaveFormat == before)
        return;
    RecalcBlockSizeFromMS();
    InitializeSoundBuffer(true);
}

void TDirectSoundWavePlayer::SetBlockAnzahl(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped)
        return;
    Value = std::clamp(Value, 2, 20);
    if (Value == FBlockAnzahl)
        return;
    FBlockAnzahl = Value;
    InitializeSoundBuffer(true);
}

void TDirectSoundWavePlayer::SetBlockSizeMS(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped)
        return;
    Value = Value < 0 ? 0 : Value < 50 ? 50 : std::min(Value, 5000);
    if (Value == FBlockSizeMS)
        return;
    FBlockSizeMS = Value;
    if (Value > 0)
        RecalcBlockSizeFromMS();
    InitializeSoundBuffer(true);
}

void TDirectSoundWavePlayer::SetBlockSize(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Status() != msStopped)
        return;
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    if (FBlockSizeMS > 0)
        Value = int32_t(int64_t(double(FWaveFormat.SampleRate) * align * FBlockSizeMS / 1000.0 / align) * align);
    Value = std::clamp(Value, 4800, 8000000);
    Value -= Value % align; // whole frames only
    if (Value == FBlockSize)
        return;
    FBlockSize = Value;
    InitializeSoundBuffer(true);
}

// ----- device -------------------------------------------------------------------------------

QString TDirectSoundWavePlayer::DevName() const {
    std::lock_guard lock(CS_SoundBufferAccess);
    return FDevNAME;
}

void TDirectSoundWavePlayer::SetDevName(const QString& Value) {
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        if (Value == FDevNAME)
            return;
        FDevNAME = Value;
    }
    SetDevID(-1); // searches by the name
}

bool TDirectSoundWavePlayer::DevIDisOK() const { return FManager && FManager->GetDevIDisOK(DevID()); }

QString TDirectSoundWavePlayer::Actual_DevDescr() const {
    std::lock_guard lock(CS_SoundBufferAccess);
    return FActual_DevDescr;
}

QString TDirectSoundWavePlayer::Actual_DevSpeakerConfigInfoStr() const {
    return FManager ? FManager->GetDirectSoundSpeakerConfigInfoStr(DevID()) : QStringLiteral("[null]");
}

void TDirectSoundWavePlayer::SetDevID(int32_t Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (!FManager)
        return;
    if (FManager->DirectSoundDevicesCount() == 0)
        FManager->CheckInitialization(-1, false);
    const int32_t count = FManager->DirectSoundDevicesCount();
    if (!FDevNAME.isEmpty()) {
        Value = -1;
        for (int32_t i = count - 1; i >= 0; --i)
            if (FManager->GetDirectSoundDeviceDescr(i).Description.contains(FDevNAME, Qt::CaseInsensitive)) {
                Value = i;
                break;
            }
    }
    // The main output always has a device: without a name, the system's
    // default output.
    if (FIndex == 0 && FDevNAME.isEmpty() && Value <= 0)
        Value = std::max(0, FManager->PrimaryOutputDevice());
    // A named device that is not listed (unplugged, renamed) leaves the main
    // output on the system's default output as well, never on whichever
    // device happens to come first (the discard device). The name stays: the
    // device is taken up again once it is listed, and the settings keep it.
    const bool namedMissing = FIndex == 0 && Value < 0 && count > 0;
    if (FIndex == 0 && Value < 0)
        Value = std::max(0, FManager->PrimaryOutputDevice());
    const bool changed = Value != FActual_DevID.load();
    const QString descrBefore = FActual_DevDescr;
    FActual_DevID.store(Value);
    if (Value < 0) {
        FActual_DevDescr = QStringLiteral("[-1] OFF");
        if (!FDevNAME.isEmpty()) {
            FActual_DevDescr += QStringLiteral("line!!! [") + FDevNAME + QLatin1Char(']');
            if (FUsedByWavePlayerNr.load() >= 0)
                HintOutput(QStringLiteral("Initialize: device not found (OFF disconnected or wrong name?)"));
        }
    } else if (Value >= count) {
        FActual_DevDescr = QStringLiteral("[%1] device not found [%2]").arg(Value).arg(FDevNAME);
    } else {
        const QString descr = FManager->GetDirectSoundDeviceDescr(Value).Description;
        if (FManager->CheckInitialization(Value, true)) {
            FActual_DevDescr = QStringLiteral("[%1] ").arg(Value) + descr;
            if (FDevNAME.isEmpty())
                FDevNAME = descr;
        } else {
            FActual_DevDescr = QStringLiteral("[%1] ").arg(Value) + descr +
                               QStringLiteral(": Not working (wrong capabilities)");
        }
        if (namedMissing) {
            FActual_DevDescr += QStringLiteral(" (device [") + FDevNAME + QStringLiteral("] not found: default output)");
            // Said once for as long as the device stays away, not at every
            // initialisation that finds it missing again.
            if (FActual_DevDescr != descrBefore)
                GlobalLog(QStringLiteral("Initialize: device [") + FDevNAME +
                              QStringLiteral("] not found (disconnected or renamed?) -> playing on the default output [") +
                              descr + QLatin1Char(']'),
                          true, false, QStringLiteral("KTR ") + FName);
        }
    }
    PublishLogSource();
    InitializeSoundBuffer(changed);
}

void TDirectSoundWavePlayer::SetOnline(bool Value) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Value && (FActual_DevID.load() < 0 || FUsedByWavePlayerNr.load() < 0 || FDevNAME.isEmpty()))
        Value = false;
    if (Value == FOnline)
        return;
    FOnline = Value;
    InitializeSoundBuffer(Value);
}

void TDirectSoundWavePlayer::SetUsedByWavePlayerNr(int32_t Value) {
    std::lock_guard status(CS_SetStatus);
    if (Value == FUsedByWavePlayerNr.load())
        return;
    FUsedByWavePlayerNr.store(Value);
    DeInitializeLocked(Value);
}

bool TDirectSoundWavePlayer::Initialize(int32_t Channels, int32_t SampleRate) {
    return Initialize(FIndex, DevName(), DevID(), Channels, SampleRate);
}

bool TDirectSoundWavePlayer::Initialize(int32_t AWavePlayerNr, const QString& ADevNAME, int32_t ADevID,
                                        int32_t AChannels, int32_t ASampleRate) {
    if (!Initialized() || AWavePlayerNr != FUsedByWavePlayerNr.load() || ADevNAME != DevName() ||
        ADevID != DevID() || AChannels != Channels() || ASampleRate != SampleRate()) {
        SetOnline(false);
        SetUsedByWavePlayerNr(AWavePlayerNr);
        SetDevName(ADevNAME);
        SetDevID(ADevID);
        SetChannels(AChannels);
        SetSampleRate(ASampleRate);
        SetOnline(true);
        if (FOnline)
            HintOutput(Initialized() ? QStringLiteral("Initialize: OK") : QStringLiteral("Initialize: FAILED"));
    }
    // Online without a stream is no success: the caller must not count on it.
    return FOnline && Initialized();
}

void TDirectSoundWavePlayer::DeInitialize(int32_t AUsedByWavePlayerNr) {
    std::lock_guard status(CS_SetStatus);
    DeInitializeLocked(AUsedByWavePlayerNr);
}

void TDirectSoundWavePlayer::DeInitializeLocked(int32_t AUsedByWavePlayerNr) {
    std::shared_ptr<TSoundOutput> out;
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        out = FOutput;
    }
    if (out)
        out->Interrupt(); // a thread waiting for room lets go of the pass
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    FDeviceLost.store(false);
    FDrySince = -1;
    FDryPassDueMS.store(-1);
    FLastUnderrunMS = -1;
    FDryAgainLogged = false;
    if (FInitialized.load()) {
        FInitialized.store(false);
        BufferNotifyEvent.ResetEvent();
        FOutput.reset();
        if (FConverter)
            src_delete(FConverter);
        FConverter = nullptr;
        FUsedByWavePlayerNr.store(AUsedByWavePlayerNr);
        // A stream opened again starts stopped.
        FStatus.store(msStopped);
    }
    if (AUsedByWavePlayerNr < 0)
        FOnline = false;
}

bool TDirectSoundWavePlayer::InitializeSoundBuffer(bool Force) {
    std::lock_guard pass(FPassLock);
    std::lock_guard lock(CS_SoundBufferAccess);
    if (InitializeSoundBuffer_Rekursion)
        return FInitialized.load();
    InitializeSoundBuffer_Rekursion = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{InitializeSoundBuffer_Rekursion};
    const QString prefix = QStringLiteral("InitializeSoundBuffer: ");
    const int32_t dev = FActual_DevID.load();
    if (!Force && (!FOnline || dev < 0)) {
        if (FInitialized.load())
            DeInitializeLocked(FUsedByWavePlayerNr.load());
        if (FOnline && !FDevNAME.isEmpty())
            HintOutput(prefix + QStringLiteral("FAILED (Device [") + FDevNAME + QStringLiteral("] not found)"));
        return false;
    }
    if (!Force && FInitialized.load())
        return true;
    DeInitializeLocked(FUsedByWavePlayerNr.load());
    // Each initialisation tries afresh: a failure of an earlier one is not
    // kept for the rest of the run.
    FResultFailed = false;
    if (dev < 0)
        FOnline = false;
    if (!FOnline || !FManager)
        return false;
    // A listed device that fails its check (its sound server cannot be
    // reached, say) is opened on the idle pass like a lost one.
    const bool checked = FManager->CheckInitialization(dev, false);
    if (!checked && dev >= FManager->DirectSoundDevicesCount())
        return false;
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    if (FBlockSizeMS * FBlockAnzahl > 0 && FBlockSizeMS * FBlockAnzahl < 150) {
        FBlockSizeMS = 150 / FBlockAnzahl;
        RecalcBlockSizeFromMS();
    }
    if (int64_t(FBlockAnzahl) * FBlockSize > 0x0FFFFFFF || FBlockSize < 4) {
        FBlockSize = FBlockSize < 4 ? 4 / FBlockAnzahl : 0x0FFFFFFF / FBlockAnzahl;
        FBlockSize -= FBlockSize % align;
        if (FBlockSizeMS > 0)
            FBlockSizeMS = int32_t(int64_t(FBlockSize) * 1000 / align / std::max(1, FWaveFormat.SampleRate));
    }
    if (FBlockSizeMS > 0)
        RecalcBlockSizeFromMS();
    if (FBlockSize <= align)
        return false;
    int err = 0;
    FConverter = src_new(SRC_SINC_FASTEST, FWaveFormat.Channels, &err);
    if (!FConverter) {
        FResultFailed = true;
        HintOutput(prefix + QStringLiteral("sample-rate converter: ") + QString::fromLatin1(src_strerror(err)));
        return false;
    }
    QString error = QStringLiteral("device check failed");
    std::unique_ptr<TSoundOutput> out = checked ? FManager->OpenDirectSoundDevice(dev, error) : nullptr;
    const int64_t blockFrames = FBlockSize / align;
    MixingBuffer.assign(size_t(FBlockAnzahl) * size_t(FBlockSize), 0);
    // The device holds the ring and no more: what is queued there is what
    // a change (a volume command, a fade) waits for before it is heard. A
    // block converted to a lower frequency fills more than a period; what
    // does not fit waits in the pending frames.
    if (!out || !out->Configure(SoundFormatOf(FWaveFormat), blockFrames, FBlockAnzahl, error)) {
        // The show does not stop for it: the player goes on as with a device
        // lost while playing (the position runs on the clock from the start,
        // the idle pass reopens the device at a bounded rate), said once.
        HintOutput(prefix + QStringLiteral("TDirectSoundWavePlayer.InitializeSoundBuffer.CreateSoundBuffer: ") + error +
                   QStringLiteral(" -> position runs on the clock, reopening the device"));
        FInitialized.store(true);
        PlayPositionBytes = LastPlayPositionBytes = FBytesPrepared = 0;
        FLastReadTime = FClockAnchorTime = -1;
        FLostAtBytes = 0;
        FLostAtTime = NowMS();
        FNextReopenTime = FLostAtTime + ReopenIntervalMS;
        FDeviceLost.store(true);
        FNumErrors.fetch_add(1);
        FDeviceLosses.fetch_add(1);
        ApplyRateLocked();
        ApplyVolumeLocked();
        PeakDataUpdateConfiguration();
        return true;
    }
    FOutput = std::move(out);
    FInitialized.store(true);
    // Nothing has played on a stream just opened: there is no position to
    // hand to the host, and the host is not called with the buffer lock
    // held (its position lock is taken before this one by every position
    // read). The full preparation that follows sets up the host's tools.
    RewindStream(true, false);
    ApplyRateLocked();
    ApplyVolumeLocked();
    PeakDataUpdateConfiguration();
    return true;
}

void TDirectSoundWavePlayer::PeakDataUpdateConfiguration() {
    FPeakData.PeakDataUpdateConfiguration(FBlockAnzahl * FBlockSize / std::max(1, FWaveFormat.BlockAlign()),
                                          FWaveFormat, true, 40);
}

// ----- volume and rate ------------------------------------------------------------------------

void TDirectSoundWavePlayer::SetVolume(int32_t Value) {
    std::lock_guard lock(CS_SoundBufferAccess);
    FVolume = std::clamp(Value, 0, 100);
    ApplyVolumeLocked();
}

void TDirectSoundWavePlayer::ApplyVolumeLocked() {
    int32_t db = -10000;
    if (FVolume > 0)
        db = std::clamp(int32_t(std::lround(2000.0 * std::log10(FVolume / 100.0))), -10000, 0);
    FVolumeDB.store(db);
    FGain = db <= -10000 ? 0.0f : float(std::pow(10.0, db / 2000.0));
}

void TDirectSoundWavePlayer::SetPlaybackRate(double Rate) {
    std::lock_guard lock(CS_SoundBufferAccess);
    if (Rate == FPlaybackRate.load())
        return;
    // The position up to now, at the rate it was played at: read with the
    // new frequency, the time since the device's last step would count at
    // the new rate, and the position jump.
    if (IsPlaying())
        UpdatePlayPositionBytes(true);
    FPlaybackRate.store(Rate);
    ApplyRateLocked();
    // The clock's pace changed with the rate: counted afresh from here.
    FClockAnchorBytes = PlayPositionBytes;
    FClockAnchorTime = IsPlaying() ? NowMS() : -1;
}

void TDirectSoundWavePlayer::ApplyRateLocked() {
    double rate = FPlaybackRate.load();
    const uint32_t f = CheckPlaybackRate(rate);
    // The volume stays as it is: a silenced player stays silent at any rate.
    FFrequency.store(std::max<uint32_t>(1, f));
    // Room for a whole ring converted to this frequency, made here and not on
    // the output thread.
    const int64_t ringFrames = int64_t(FBlockAnzahl) * FBlockSize / std::max(1, FWaveFormat.BlockAlign());
    const double expand = double(FWaveFormat.SampleRate) / double(FFrequency.load());
    const size_t outFrames = size_t(double(ringFrames) * std::max(1.0, expand)) + 64;
    const size_t ch = size_t(std::max(1, FWaveFormat.Channels));
    if (FFloatIn.size() < size_t(ringFrames) * ch)
        FFloatIn.resize(size_t(ringFrames) * ch);
    if (FFloatOut.size() < outFrames * ch)
        FFloatOut.resize(outFrames * ch);
    const size_t pendingBytes = (outFrames + size_t(ringFrames)) * size_t(std::max(1, FWaveFormat.BlockAlign()));
    if (FPending.size() < pendingBytes)
        FPending.resize(pendingBytes);
}

uint32_t TDirectSoundWavePlayer::CheckPlaybackRate(double& Rate) const {
    const double sampleRate = std::max(1, FWaveFormat.SampleRate);
    const int64_t f = std::llround(std::abs(Rate) * sampleRate);
    // Without a device (not opened yet, or released while stopped) the
    // limits are the guessed ones: a rate near 0 must not give a frequency
    // near 0, for which the conversion buffers would be sized to expand the
    // whole ring many thousand times.
    const bool device = FInitialized.load() && FManager;
    const TSoundDeviceCaps caps = device ? FManager->GetDirectSoundCaps(DevID()) : TSoundDeviceCaps{};
    int64_t lo = caps.MinSecondarySampleRate, hi = caps.MaxSecondarySampleRate;
    if (!device) {
        lo = 1000;
        hi = 100000;
    } else if (lo >= hi) {
        HintOutput(QStringLiteral("CheckPlaybackRate(Min/Max) error...guessing min/max rates with 1000/100000...;-)"));
        lo = 1000;
        hi = 100000;
    }
    const double sign = Rate < 0 ? -1.0 : 1.0;
    if (f < lo) {
        Rate = sign * double(lo) / sampleRate;
        return uint32_t(lo);
    }
    if (f > hi) {
        Rate = sign * double(hi) / sampleRate;
        return uint32_t(hi);
    }
    return uint32_t(f);
}

// ----- status ----------------------------------------------------------------------------------

bool TDirectSoundWavePlayer::IsPlaying() const {
    std::lock_guard lock(CS_SoundBufferAccess);
    return FOutput && FOutput->State() == TSoundOutputState::Running;
}

void TDirectSoundWavePlayer::SetStatus(TMediaStatus Value) {
    if (Value != msStopped && Value != msPaused && Value != msPlaying)
        return;
    std::lock_guard status(CS_SetStatus);
    if (FSetStatusRekursion)
        return;
    FSetStatusRekursion = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FSetStatusRekursion};
    const bool lost = FDeviceLost.load() && Initialized();
    if (!lost && !DevIDisOK()) {
        FStatus.store(Value);
        return;
    }
    if (lost) {
        // Without a device the status only moves the clock's position: it
        // holds while paused, runs while playing and a stop rewinds it.
        std::lock_guard lock(CS_SoundBufferAccess);
        UpdatePlayPositionBytes(true);
        if (Value == msStopped)
            PlayPositionBytes = LastPlayPositionBytes = 0;
        FLostAtBytes = PlayPositionBytes;
        FLostAtTime = NowMS();
        FStatus.store(Value);
        // Nothing to prepare: a start does not wait for this player.
        BuffersPreparedEvent.SetEvent();
        return;
    }
    if (!Initialized() && Value != msStopped)
        InitializeSoundBuffer(false);
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        if (FOutput) {
            const TSoundOutputState st = FOutput->State();
            if (st == TSoundOutputState::XRun || st == TSoundOutputState::Suspended) {
                FOutput->Recover();
                FNeedsFullPreparation.store(true);
            }
        }
    }
    if (Value == Status() || !Initialized())
        return;
    bool playFailed = false;
    auto toPausedFromStopped = [&] {
        FStatus.store(msPaused);
        FNeedsFullPreparation.store(true);
        BuffersPreparedEvent.ResetEvent();
        SignalBufferNeedsToBePrepared();
    };
    switch (Value) {
    case msPaused:
        if (Status() == msStopped) {
            toPausedFromStopped();
        } else {
            std::lock_guard pass(FPassLock);
            std::lock_guard lock(CS_SoundBufferAccess);
            if (!FOutput)
                return; // released meanwhile
            if (FOutput->State() == TSoundOutputState::Running && !FOutput->Pause(true)) {
                // The device cannot hold in place: it is prepared afresh
                // from the position reached.
                UpdatePlayPositionBytes(true);
                FStatus.store(msPaused);
                StopAndRewindSoundBuffer(true, true);
            }
            UpdatePlayPositionBytes(true);
        }
        break;
    case msPlaying: {
        if (Status() == msStopped)
            toPausedFromStopped();
        std::lock_guard lock(CS_SoundBufferAccess);
        if (!FOutput)
            return; // released meanwhile
        FStatus.store(msPlaying);
        const TSoundOutputState st = FOutput->State();
        if (st == TSoundOutputState::Paused) {
            playFailed = !FOutput->Pause(false);
        } else if (st == TSoundOutputState::Prepared && FBytesPrepared > 0) {
            playFailed = !FOutput->Start();
        }
        // A ring not prepared yet is started by its preparation.
        if (playFailed) {
            HintOutput(QStringLiteral("DirectSoundBuffer.Play() failed: stream does not start"));
            FStatus.store(msPaused);
        } else {
            FLastGetPlaypositionTime = NowMS();
            // The clock's count starts with the device.
            FClockAnchorBytes = PlayPositionBytes;
            FClockAnchorTime = FLastGetPlaypositionTime;
            // The thread waits on the device from now on, not on a signal.
            BufferNotifyEvent.SetEvent();
        }
        break;
    }
    case msStopped:
        StopAndRewindSoundBuffer(true, false);
        break;
    default:
        break;
    }
    if (!playFailed)
        FStatus.store(Value);
}

void TDirectSoundWavePlayer::SetNeedsFullPreparation(bool Value) {
    const bool before = FNeedsFullPreparation.exchange(Value);
    if (Value && !before)
        SignalBufferNeedsToBePrepared();
}

void TDirectSoundWavePlayer::SignalBufferNeedsToBePrepared() {
    const TMediaStatus s = Status();
    if ((s == msPaused || s == msPlaying) && FOnline) {
        BufferNotifyEvent.SetEvent();
        std::lock_guard lock(CS_SoundBufferAccess);
        if (FOutput)
            FOutput->Interrupt();
    }
}

bool TDirectSoundWavePlayer::WaitForBuffersPrepared(int32_t TimeOut) {
    const auto start = std::chrono::steady_clock::now();
    const bool mainThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    int64_t nextNote = 500;
    for (;;) {
        if (BuffersPreparedEvent.WaitFor(10))
            break;
        TWavePlayerHost* host = FHost.load();
        if (host && host->NewRequestWaiting(FUsedByWavePlayerNr.load()))
            break;
        const int64_t waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= TimeOut)
            break;
        if (mainThread && waited >= nextNote) {
            HintOutput(QStringLiteral("Waiting for audiobuffers to be prepared..."));
            nextNote += 500;
        }
    }
    const bool prepared = BuffersPreparedEvent.IsSet();
    const int64_t waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    HintOutput(QStringLiteral("Waited for audiobuffers to be prepared: ") +
               (prepared ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(" (%1ms)").arg(waited));
    return prepared;
}

// ----- position --------------------------------------------------------------------------------

int64_t TDirectSoundWavePlayer::PlayPosition() const {
    return const_cast<TDirectSoundWavePlayer*>(this)->UpdatePlayPositionBytes(false);
}

int64_t TDirectSoundWavePlayer::BytesPrepared() const {
    std::lock_guard lock(CS_SoundBufferAccess);
    return FBytesPrepared;
}

int64_t TDirectSoundWavePlayer::DeviceFramesPlayed() const {
    std::lock_guard lock(CS_SoundBufferAccess);
    if (!FOutput)
        return 0;
    const int64_t delay = FOutput->Delay();
    if (delay == -EPIPE)
        return FDeviceFramesWritten; // an underrun: everything written has played
    return delay < 0 ? delay : std::max<int64_t>(0, FDeviceFramesWritten - delay);
}

int64_t TDirectSoundWavePlayer::SourceFramesPlayed(int64_t DeviceFramesPlayed) const {
    if (FSegmentFill == 0)
        return FSourceBase;
    // Oldest to newest: the segment that holds the frame.
    for (int i = 0; i < FSegmentFill; ++i) {
        const TSegment& s = FSegments[(FSegmentHead - FSegmentFill + i + SegmentCount) % SegmentCount];
        if (DeviceFramesPlayed <= s.DeviceStart)
            return FSourceBase + s.SourceStart;
        if (DeviceFramesPlayed <= s.DeviceEnd) {
            const int64_t dev = s.DeviceEnd - s.DeviceStart;
            const int64_t src = s.SourceEnd - s.SourceStart;
            return FSourceBase + s.SourceStart + (dev > 0 ? (DeviceFramesPlayed - s.DeviceStart) * src / dev : src);
        }
    }
    return FSourceBase + FSegments[(FSegmentHead - 1 + SegmentCount) % SegmentCount].SourceEnd;
}

double TDirectSoundWavePlayer::QueuedSpeed(int64_t DeviceFramesPlayed) const {
    double speed = 0.0;
    for (int i = 0; i < FSegmentFill; ++i) {
        const TSegment& s = FSegments[(FSegmentHead - FSegmentFill + i + SegmentCount) % SegmentCount];
        if (s.DeviceEnd > DeviceFramesPlayed && s.DeviceEnd > s.DeviceStart)
            speed = std::max(speed, double(s.SourceEnd - s.SourceStart) / double(s.DeviceEnd - s.DeviceStart));
    }
    return speed;
}

void TDirectSoundWavePlayer::CountDeviceDropOut(const char* What, int64_t LostMS, bool Log) {
    // One hold-up shows in more than one way (the device fell behind the
    // clock, then it ran dry, then the ring was empty): what comes within the
    // time the ring takes to fill again, and a second for the sound server to
    // tell, after the last counted drop-out is the same lost sound, logged
    // and not counted again.
    const int64_t now = NowMS();
    const int64_t last = FLastCountedDropOutMS.load();
    if (last < 0 || now - last > int64_t(FBlockAnzahl) * FBlockSizeMS + 1000) {
        FLastCountedDropOutMS.store(now);
        FDeviceDropOuts.fetch_add(1);
        if (TWavePlayerHost* host = FHost.load())
            host->CountDropOut();
    }
    if (!Log)
        return;
    if (LostMS > 0)
        ThreadHint("FillSoundBuffer[DROP-OUT: %s, %lld ms of sound lost]...", What, static_cast<long long>(LostMS));
    else
        ThreadHint("FillSoundBuffer[DROP-OUT: %s]...", What);
}

void TDirectSoundWavePlayer::WatchDeviceCycles(int64_t DevicePlayed, int64_t Now, int64_t ReadMS) {
    // A sound server that skips a cycle of the stream (its thread did not
    // get the processor in time) plays nothing of it and moves the stream's
    // position on by nothing: the device falls behind the clock by a cycle
    // for good, with frames queued and no underrun to tell. Against the
    // read that had the device furthest ahead of the clock, the lag stays
    // below the device's position step (its cycle); a lag beyond it that
    // stands while the device plays on is lost sound.
    const int64_t rate = std::max(1, FOutput->Format().SampleRate);
    if (ReadMS > 5)
        return; // a read that was itself held up measures nothing
    if (DevicePlayed <= 0 || FCycleStartTime < 0) {
        // A stream just started waits for the server's first cycle and then
        // settles into its pace: time before that plays nothing yet, and
        // loses nothing.
        ResetCycleWatch();
        if (DevicePlayed > 0)
            FCycleStartTime = Now;
        return;
    }
    if (Now - FCycleStartTime < CycleSettleMS) {
        FCycleAnchorTime = -1;
        FCyclePrevPlayed = DevicePlayed;
        return;
    }
    if (FCyclePrevPlayed >= 0 && DevicePlayed > FCyclePrevPlayed) {
        const int64_t step = DevicePlayed - FCyclePrevPlayed;
        FCycleMinStep = FCycleMinStep > 0 ? std::min(FCycleMinStep, step) : step;
    }
    FCyclePrevPlayed = DevicePlayed;
    auto anchor = [&] {
        FCycleAnchorFrames = DevicePlayed;
        FCycleAnchorTime = Now;
        FCycleLagSince = -1;
    };
    if (FCycleAnchorTime < 0 || (FCycleLagSince < 0 && Now - FCycleWindowStart >= CycleWindowMS)) {
        anchor();
        FCycleWindowStart = Now;
        return;
    }
    const int64_t lag = (Now - FCycleAnchorTime) * rate / 1000 - (DevicePlayed - FCycleAnchorFrames);
    if (lag <= 0) {
        anchor();
        return;
    }
    const int64_t limit = std::max(rate * CycleLagMinMS / 1000, FCycleMinStep * 3 / 2);
    if (lag <= limit) {
        FCycleLagSince = -1;
        return;
    }
    if (FCycleLagSince < 0) {
        FCycleLagSince = Now;
        FCycleLagFrames = DevicePlayed;
        return;
    }
    // Counted once the device plays on behind: a device that stands still
    // is the stall watch's (CheckDeviceTakesFrames), not one drop-out a read.
    if (Now - FCycleLagSince < CycleLagMinMS || DevicePlayed <= FCycleLagFrames)
        return;
    const int64_t lostMS = lag * 1000 / rate;
    FCycleAnchorTime += lostMS; // the lost time is counted; the watch goes on from here
    FCycleLagSince = -1;
    CountDeviceDropOut("the device skipped cycles with frames queued", lostMS);
}

void TDirectSoundWavePlayer::HoldToClockLocked(int64_t Before, bool StepRead) {
    // No device plays faster than the clock. Counted from the start (and
    // from each step that kept to the clock since), the position may be at
    // most a period and a little ahead of the clock: a device that reports
    // more (the discard device reports every block played the moment it is
    // written, and then runs dry) is held to the clock, and the ring is then
    // refilled at the clock's pace too. A device running a little fast moves
    // the count along with its steps, so its drift never adds up.
    const int64_t align = std::max(1, FWaveFormat.BlockAlign());
    const int64_t now = NowMS();
    if (FClockAnchorTime < 0) {
        FClockAnchorBytes = Before;
        FClockAnchorTime = now;
    }
    // The sound queued before a change of rate plays at the rate it was
    // converted at: the clock runs at the fastest of the rates still queued.
    const double speed = std::max(double(FFrequency.load()) / std::max(1, FWaveFormat.SampleRate),
                                  QueuedSpeed(std::max<int64_t>(0, LastDevicePlayed)));
    const double bytesPerMS = double(FWaveFormat.BytesPerSecond()) * speed / 1000.0;
    const int64_t slack = std::max<int64_t>(FBlockSize, int64_t(bytesPerMS * 100.0));
    int64_t clock = FClockAnchorBytes + int64_t(bytesPerMS * double(now - FClockAnchorTime));
    clock -= clock % align;
    if (PlayPositionBytes > clock + slack) {
        // Beyond any period's step: what it reports is no play position,
        // the clock is.
        PlayPositionBytes = std::max(Before, clock);
    } else if (StepRead) {
        FClockAnchorBytes = FLastReadBytes;
        FClockAnchorTime = FLastReadTime;
    }
}

int64_t TDirectSoundWavePlayer::UpdatePlayPositionBytes(bool ForceRead) {
    std::lock_guard lock(CS_SoundBufferAccess);
    const int64_t align = std::max(1, FWaveFormat.BlockAlign());
    const int64_t now = NowMS();
    const TMediaStatus status = Status();
    if (FInitialized.load() && FDeviceLost.load()) {
        if (status == msPlaying) {
            const double speed = double(FFrequency.load()) / std::max(1, FWaveFormat.SampleRate);
            const int64_t bytes = FLostAtBytes + int64_t(double(FWaveFormat.BytesPerSecond()) *
                                                         double(now - FLostAtTime) * speed / 1000.0);
            PlayPositionBytes = std::max(PlayPositionBytes, bytes - bytes % align);
        }
        LastPlayPositionBytes = PlayPositionBytes;
        FLastGetPlaypositionTime = now;
    } else if (FInitialized.load() && (status == msPaused || status == msPlaying) && FOutput) {
        const int64_t before = PlayPositionBytes;
        bool stepRead = false;
        // Between the device's position steps the position moves on with
        // the clock, counted from the last step the device reported (so a
        // device slower than the clock never lets it run away), never beyond
        // what was written and never back.
        auto extrapolate = [&] {
            // A stream just started plays nothing until the sound server
            // takes its first frames (it may take a while to join a new
            // stream): until then the show stands with the sound, or the
            // position would run up to a block ahead of what is heard.
            if (status != msPlaying || FLastReadTime < 0 || LastDevicePlayed <= 0)
                return;
            // The device plays on at the sample rate: the frames it played
            // since its last step count as the source frames they were
            // converted from, at the rate of their conversion (sound queued
            // before a change of rate plays at the old rate, and the position
            // with it). A device that stalls holds it within one block of its
            // last step.
            const int64_t frames =
                LastDevicePlayed + int64_t(double(FWaveFormat.SampleRate) * double(now - FLastReadTime) / 1000.0);
            const int64_t bytes = std::min<int64_t>(FLastReadBytes + FBlockSize, SourceFramesPlayed(frames) * align);
            PlayPositionBytes = std::max(PlayPositionBytes, std::min(bytes - bytes % align, FBytesPrepared));
        };
        TWavePlayerHost* host = FHost.load();
        const int64_t interval = std::min<int64_t>(std::max(FBlockSizeMS, 50), host ? host->PositionUpdateIntervalMS() : 50);
        if (ForceRead || now - FLastGetPlaypositionTime >= interval) {
            const int64_t delay = FOutput->Delay();
            const int64_t readMS = NowMS() - now;
            if (delay == -EPIPE) {
                // An underrun: everything written has been played.
                FDeviceQueuedFrames = 0;
                PlayPositionBytes = std::max(PlayPositionBytes, SourceFramesPlayed(FDeviceFramesWritten) * align);
            } else if (delay < 0) {
                // Said once for each error the stream reports, not at every
                // read (the position is read many times a second, on the
                // player's own thread too).
                if (delay != FLastPositionError)
                    ThreadHint("GetCurrentPosition failed: %lld", static_cast<long long>(delay));
                FLastPositionError = delay;
            } else {
                FLastPositionError = 0;
                FDeviceQueuedFrames = delay;
                LastPlayPositionBytes = PlayPositionBytes;
                const int64_t devicePlayed = std::max<int64_t>(0, FDeviceFramesWritten - delay);
                if (status == msPlaying && delay > 0 && FOutput->State() == TSoundOutputState::Running)
                    WatchDeviceCycles(devicePlayed, now, readMS);
                else
                    ResetCycleWatch();
                if (status == msPlaying && devicePlayed == LastDevicePlayed && devicePlayed < FDeviceFramesWritten) {
                    extrapolate();
                } else {
                    LastDevicePlayed = devicePlayed;
                    FLastReadBytes = SourceFramesPlayed(devicePlayed) * align;
                    FLastReadTime = now;
                    stepRead = true;
                    PlayPositionBytes = std::max(PlayPositionBytes, FLastReadBytes);
                }
                FLastGetPlaypositionTime = now;
            }
        } else {
            extrapolate();
        }
        // A stream that runs dry at every write (its sound server removed
        // it) plays nothing and reports nothing played: the show does not
        // stand with it but runs on with the clock from where it was at the
        // first of those underruns, as with a device lost, until the stream
        // takes frames again or is given up.
        if (status == msPlaying && RunningDryLocked()) {
            const double speed = double(FFrequency.load()) / std::max(1, FWaveFormat.SampleRate);
            const int64_t bytes = FDryAtBytes + int64_t(double(FWaveFormat.BytesPerSecond()) *
                                                        double(now - FDrySince) * speed / 1000.0);
            PlayPositionBytes = std::max(PlayPositionBytes, bytes - bytes % align);
        }
        if (status == msPlaying) {
            HoldToClockLocked(before, stepRead);
        } else {
            // Paused, nothing plays: a device that counts what was written
            // as played before it is started (the discard device does) must
            // not move the position with the ring prepared for the start.
            FClockAnchorTime = -1;
            PlayPositionBytes = before;
        }
        LastPlayPositionBytes = PlayPositionBytes;
        FLastGetPlaypositionTime = now;
    }
    return PlayPositionBytes / align;
}

// ----- the ring ----------------------------------------------------------------------------------

int64_t TDirectSoundWavePlayer::DevicePeriodFrames() const {
    return FOutput ? std::max<int64_t>(1, FOutput->BufferFrames() / std::max(1, FBlockAnzahl)) : 1;
}

int64_t TDirectSoundWavePlayer::DeviceFramesForBlock() const {
    const int64_t blockFrames = FBlockSize / std::max(1, FWaveFormat.BlockAlign());
    const double speed = double(FFrequency.load()) / std::max(1, FWaveFormat.SampleRate);
    return int64_t(std::ceil(double(blockFrames) / std::max(speed, 1e-6)));
}

bool TDirectSoundWavePlayer::StopAndRewindSoundBuffer(bool ForceFullPreparation, bool KeepPosition) {
    std::lock_guard pass(FPassLock);
    if (!FOutput)
        return false;
    // The host takes the position reached while the device still holds its
    // queue: a dropped device reports nothing queued, and the frames just
    // discarded would count as played (a ring written while paused moved the
    // next start on by the whole ring).
    if (TWavePlayerHost* host = FHost.load(); host && !KeepPosition)
        host->UpdatePlayposition();
    RewindStream(ForceFullPreparation, KeepPosition);
    if (TWavePlayerHost* host = FHost.load(); host && FUsedByWavePlayerNr.load() >= 0)
        host->InitializeToolsStructures(FUsedByWavePlayerNr.load());
    PeakDataUpdateConfiguration();
    return true;
}

void TDirectSoundWavePlayer::RewindStream(bool ForceFullPreparation, bool KeepPosition) {
    {
        // Dropped and counted afresh under one lock: no position read sees
        // the emptied device with the old count of frames written.
        std::lock_guard lock(CS_SoundBufferAccess);
        const TSoundOutputState st = FOutput->State();
        if (st == TSoundOutputState::XRun || st == TSoundOutputState::Suspended)
            FOutput->Recover();
        FOutput->Drop();
        const int64_t align = std::max(1, FWaveFormat.BlockAlign());
        if (!KeepPosition) {
            PlayPositionBytes = 0;
            FNumErrors.store(0);
        }
        LastPlayPositionBytes = PlayPositionBytes;
        LastDevicePlayed = -1;
        FLastReadTime = -1;
        ResetCycleWatch();
        // The device's counts start afresh, and the stall watch with them:
        // the same counts as before the rewind are no sign of a device
        // that stands.
        FStallSince = -1;
        // A position kept goes on against the same clock count.
        if (!KeepPosition)
            FClockAnchorTime = -1;
        FSourceBase = PlayPositionBytes / align;
        FBytesPrepared = PlayPositionBytes;
        FDeviceFramesWritten = FDeviceFramesProduced = FSourceProduced = FDeviceQueuedFrames = 0;
        FSegmentHead = FSegmentFill = 0;
        FPendingFrames = FPendingOffset = 0;
        FSleepAndRetryTime.store(-1);
        if (FConverter)
            src_reset(FConverter);
        if (ForceFullPreparation)
            FNeedsFullPreparation.store(true);
    }
}

void TDirectSoundWavePlayer::QueueSourceFrames(const uint8_t* Data, int64_t Frames) {
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    const int32_t ch = std::max(1, FWaveFormat.Channels);
    const int32_t bytesPerSample = align / ch;
    const bool convert = FFrequency.load() != uint32_t(FWaveFormat.SampleRate);
    // Compact what is left of the pending frames to the front.
    if (FPendingOffset > 0) {
        std::memmove(FPending.data(), FPending.data() + FPendingOffset, size_t(FPendingFrames * align));
        FPendingOffset = 0;
    }
    int64_t outFrames = Frames;
    auto reserve = [&](int64_t More) {
        const size_t need = size_t((FPendingFrames + More) * align);
        if (FPending.size() < need)
            FPending.resize(need);
    };
    if (!convert && FGain == 1.0f) {
        reserve(Frames);
        std::memcpy(FPending.data() + FPendingFrames * align, Data, size_t(Frames * align));
    } else {
        const size_t samples = size_t(Frames) * size_t(ch);
        if (FFloatIn.size() < samples)
            FFloatIn.resize(samples);
        for (size_t i = 0; i < samples; ++i)
            FFloatIn[i] = SampleToFloat(Data + i * size_t(bytesPerSample), FWaveFormat);
        const float* result = FFloatIn.data();
        if (convert && FConverter) {
            const double ratio = double(FWaveFormat.SampleRate) / double(FFrequency.load());
            const size_t capacity = size_t(double(Frames) * ratio) + 64;
            if (FFloatOut.size() < capacity * size_t(ch))
                FFloatOut.resize(capacity * size_t(ch));
            SRC_DATA d{};
            d.data_in = FFloatIn.data();
            d.input_frames = long(Frames);
            d.data_out = FFloatOut.data();
            d.output_frames = long(capacity);
            d.src_ratio = std::clamp(ratio, 1.0 / 256.0, 256.0);
            d.end_of_input = 0;
            if (src_process(FConverter, &d) == 0) {
                outFrames = d.output_frames_gen;
                result = FFloatOut.data();
            }
        }
        reserve(outFrames);
        uint8_t* out = FPending.data() + FPendingFrames * align;
        for (size_t i = 0; i < size_t(outFrames) * size_t(ch); ++i)
            FloatToSample(result[i] * FGain, out + i * size_t(bytesPerSample), FWaveFormat);
    }
    FPendingFrames += outFrames;
    FSegments[FSegmentHead] = {FDeviceFramesProduced, FDeviceFramesProduced + outFrames, FSourceProduced,
                               FSourceProduced + Frames};
    FSegmentHead = (FSegmentHead + 1) % SegmentCount;
    FSegmentFill = std::min(FSegmentFill + 1, SegmentCount);
    FDeviceFramesProduced += outFrames;
    FSourceProduced += Frames;
    FlushPending();
}

void TDirectSoundWavePlayer::FlushPending() {
    if (!FOutput || FPendingFrames <= 0)
        return;
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    const int64_t n = FOutput->Write(FPending.data() + FPendingOffset, FPendingFrames);
    if (n > 0) {
        FPendingFrames -= n;
        FPendingOffset += n * align;
        FDeviceFramesWritten += n;
        FFramesTakenEver += n;
    }
    if (FPendingFrames == 0)
        FPendingOffset = 0;
}

bool TDirectSoundWavePlayer::RoomCheck() {
    std::lock_guard lock(CS_SoundBufferAccess);
    UpdatePlayPositionBytes(true);
    FlushPending();
    const int64_t ahead = FBytesPrepared - PlayPositionBytes;
    const bool behind = ahead < int64_t(FBlockAnzahl - 1) * FBlockSize;
    const int64_t avail = FOutput ? FOutput->Avail() : -1;
    // A block once a period is free (a block converted to a lower frequency
    // is larger than a period: the rest waits in the pending frames).
    const bool room = FPendingFrames == 0 && avail >= std::min(DeviceFramesForBlock(), DevicePeriodFrames());
    const int32_t inBuffer = int32_t(std::clamp<int64_t>(ahead, 0, INT32_MAX));
    FBytesInBuffer.store(inBuffer);
    FMinBytesInBuffer.store(std::min(FMinBytesInBuffer.load(), inBuffer));
    return behind && room;
}

void TDirectSoundWavePlayer::DeviceLostLocked() {
    const int64_t align = std::max(1, FWaveFormat.BlockAlign());
    const int64_t now = NowMS();
    // The position runs on from the last step the device reported, on the
    // clock, as if the device still played: the show keeps its place and
    // the device, when it comes back, joins in where the show is then.
    if (FLastReadTime >= 0 && FLastReadBytes >= 0) {
        FLostAtBytes = FLastReadBytes;
        FLostAtTime = FLastReadTime;
    } else {
        FLostAtBytes = PlayPositionBytes;
        FLostAtTime = now;
    }
    FOutput.reset();
    FDeviceQueuedFrames = 0;
    FPendingFrames = FPendingOffset = 0;
    FDeviceLost.store(true);
    UpdatePlayPositionBytes(true);
    FNextReopenTime = now + ReopenIntervalMS;
    FNumErrors.fetch_add(1);
    FDeviceLosses.fetch_add(1);
    ThreadHint("FillSoundBuffer[ERROR: Soundbuffer not ready: device disconnected -> position runs on, "
               "reopening the device]... (at %s samples)",
               TGroupedDigits(PlayPositionBytes / align).Text);
}

void TDirectSoundWavePlayer::CheckDeviceTakesFrames() {
    std::lock_guard lock(CS_SoundBufferAccess);
    const int64_t now = NowMS();
    if (!FOutput || FDeviceLost.load() || !FInitialized.load() || Status() != msPlaying) {
        FStallSince = -1;
        return;
    }
    UpdatePlayPositionBytes(true);
    const int64_t played = FDeviceFramesWritten - FDeviceQueuedFrames;
    if (FStallSince < 0 || FDeviceQueuedFrames <= 0 || played != FStallPlayed ||
        FDeviceFramesWritten != FStallWritten) {
        FStallPlayed = played;
        FStallWritten = FDeviceFramesWritten;
        FStallSince = now;
        return;
    }
    // A device that has had the whole ring queued twice over and taken
    // nothing of it plays nothing: the show's clock must not wait for it.
    const int64_t limit = std::max<int64_t>(StallLimitMS, 2 * int64_t(FBlockAnzahl) * FBlockSizeMS);
    const int64_t stalled = now - FStallSince;
    if (stalled < limit)
        return;
    FStallSince = -1;
    ThreadHint("FillSoundBuffer[Soundbuffer Lost -> Restore: the device took no frames for %lld ms -> reopening it]...",
               static_cast<long long>(stalled));
    CountDeviceDropOut("the device took no frames", stalled);
    DeviceLostLocked();
}

bool TDirectSoundWavePlayer::ReopenLostDevice() {
    if (!FDeviceLost.load() || !FManager)
        return false;
    const int64_t now = NowMS();
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        if (now < FNextReopenTime)
            return false;
        FNextReopenTime = now + ReopenIntervalMS;
    }
    // Opened and configured outside the locks: the driver may take its time,
    // and the position reads of other threads go on meanwhile.
    QString error;
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    std::unique_ptr<TSoundOutput> out = FManager->OpenDirectSoundDevice(FActual_DevID.load(), error);
    if (!out || !out->Configure(SoundFormatOf(FWaveFormat), FBlockSize / align, FBlockAnzahl, error))
        return false; // tried again on a later idle pass; the loss was reported once
    // A device that failed its check before it could be opened is checked
    // again now that it opens, for the frequencies it plays.
    if (!DevIDisOK())
        FManager->CheckInitialization(FActual_DevID.load(), true);
    {
        std::lock_guard pass(FPassLock);
        {
            std::lock_guard lock(CS_SoundBufferAccess);
            if (!FDeviceLost.load() || !FInitialized.load())
                return false;
            UpdatePlayPositionBytes(true); // the clock's position up to now
            FOutput = std::move(out);
            FDeviceLost.store(false);
            FDrySince = -1;
            FDryPassDueMS.store(-1);
            FLastUnderrunMS = -1;
            FDryAgainLogged = false;
            ApplyRateLocked();
            ApplyVolumeLocked();
        }
        // Prepared afresh from the position reached, which it keeps.
        StopAndRewindSoundBuffer(true, true);
        HintOutput(QStringLiteral("Device back: resuming at ") + GroupedNumber(PlayPosition()) +
                   QStringLiteral(" samples"));
    }
    BuffersPreparedEvent.ResetEvent();
    SignalBufferNeedsToBePrepared();
    return true;
}

bool TDirectSoundWavePlayer::UnderrunRule(const char* Reason, bool Log) {
    TWavePlayerHost* host = FHost.load();
    if (host && host->WantedStatus() == msPlaying && host->AnySecondaryPlayerActive()) {
        if (Log)
            ThreadHint("FillSoundBuffer[%sAudio restart]...", Reason);
        host->ForceStatus_msStopped();
        return false;
    }
    if (Log)
        ThreadHint("FillSoundBuffer[%sForcing full buffer preparation]...", Reason);
    return true;
}

void TDirectSoundWavePlayer::FillSoundBuffer(bool FullPreparation, bool Backwards) {
    TWavePlayerHost* host = FHost.load();
    const int32_t nr = FUsedByWavePlayerNr.load();
    if (Status() == msStopped || !host || host->NewRequestWaiting(nr) || !FOutput || !FInitialized.load())
        return;
    host->ResetFillWaveDataSuccessfull(nr);
    const int32_t ringBytes = FBlockAnzahl * FBlockSize;
    const int32_t align = std::max(1, FWaveFormat.BlockAlign());
    if (MixingBuffer.size() < size_t(ringBytes))
        MixingBuffer.resize(size_t(ringBytes));
    bool underrunAgain = false;
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        const TSoundOutputState st = FOutput->State();
        if (st == TSoundOutputState::Disconnected) {
            DeviceLostLocked();
            return;
        }
        if (st == TSoundOutputState::Setup) {
            ThreadHint("FillSoundBuffer[ERROR: Soundbuffer not ready: device disconnected -> DeActivate]...");
            DeInitializeLocked(-1);
            return;
        }
        if (st == TSoundOutputState::XRun && FDrySince >= 0 && FFramesTakenEver == FDryWritten) {
            // Dry again without a frame taken since the last underrun: for
            // as long as a stalled device is given, the stream plays
            // nowhere. It is lost, and opened again.
            const int64_t limit = std::max<int64_t>(StallLimitMS, 2 * int64_t(FBlockAnzahl) * FBlockSizeMS);
            const int64_t dry = NowMS() - FDrySince;
            if (dry >= limit) {
                // The position the clock ran on to; the lost device runs on from it.
                UpdatePlayPositionBytes(true);
                FLastReadTime = -1;
                FDrySince = -1;
                ThreadHint("FillSoundBuffer[Soundbuffer Lost -> Restore: the device took no frames for %lld ms "
                           "-> reopening it]...",
                           static_cast<long long>(dry));
                CountDeviceDropOut("the device took no frames", dry);
                DeviceLostLocked();
                return;
            }
        }
        const bool dryStarts = st == TSoundOutputState::XRun && !RunningDryLocked();
        if (dryStarts) {
            FDrySince = NowMS();
            FDryWritten = FFramesTakenEver;
            FDryAtBytes = -1; // known once the underrun's position is counted below
        }
        if (st == TSoundOutputState::XRun || st == TSoundOutputState::Suspended) {
            // All that was written has played: the position goes on from
            // there, but not ahead of the clock (a device that runs dry at
            // once has played nothing yet).
            UpdatePlayPositionBytes(true);
            const int64_t before = PlayPositionBytes;
            PlayPositionBytes = std::max(PlayPositionBytes, SourceFramesPlayed(FDeviceFramesWritten) * align);
            if (Status() == msPlaying)
                HoldToClockLocked(before, false);
            else
                PlayPositionBytes = before;
            if (dryStarts)
                FDryAtBytes = PlayPositionBytes;
            // A stream that runs dry again before the ring it was given could
            // have played out (its sound server removed it, and it takes or
            // refuses each write and stops at once) gets its next pass once a
            // refill period has passed on the clock, however this pass ends
            // and whatever wakes the thread meanwhile (the mixer's tools set
            // up afresh for the preparation below signal it, a restart asked
            // of the mixer leaves it playing): the thread would otherwise mix
            // the whole ring again and again as fast as it can until the
            // stream is given up.
            const int64_t nowMS = NowMS();
            underrunAgain = FLastUnderrunMS >= 0 && nowMS - FLastUnderrunMS < int64_t(FBlockAnzahl) * FBlockSizeMS;
            FLastUnderrunMS = nowMS;
            if (underrunAgain)
                FDryPassDueMS.store(nowMS + RefillPeriodMS());
            // Said once for as long as it runs dry again and again, in place
            // of the lines of each pass.
            const bool quiet = underrunAgain;
            if (underrunAgain && !FDryAgainLogged)
                ThreadHint("FillSoundBuffer[Soundbuffer Lost -> Restore: the stream runs dry again at once -> "
                           "one pass every %d ms until it plays or is given up]...",
                           int(RefillPeriodMS()));
            FDryAgainLogged = underrunAgain;
            FOutput->Recover();
            FNumErrors.fetch_add(1);
            if (!quiet)
                ThreadHint("FillSoundBuffer[Soundbuffer Lost -> Restore: %s]...",
                           st == TSoundOutputState::XRun ? "underrun" : "suspended");
            if (Status() == msPlaying)
                CountDeviceDropOut(st == TSoundOutputState::XRun ? "the device ran dry" : "the device was suspended", 0,
                                   !quiet);
            if (!UnderrunRule("Soundbuffer LOST -> ", !quiet))
                return;
            FullPreparation = true;
        }
    }
    bool writable = RoomCheck();
    // Empty is what the device says: between its position steps the position
    // moves on with the clock and may reach the last prepared byte while the
    // device still holds frames, which a preparation would throw away.
    bool deviceDry = false;
    {
        std::lock_guard lock(CS_SoundBufferAccess);
        deviceDry = FDeviceQueuedFrames <= 0 && FPendingFrames == 0;
    }
    if (!FullPreparation && Status() == msPlaying && FBytesPrepared > 0 && FBytesInBuffer.load() == 0 && deviceDry) {
        FNumErrors.fetch_add(1);
        CountDeviceDropOut("the ring ran empty", 0);
        if (!UnderrunRule("Soundbuffer EMPTY -> "))
            return;
        FullPreparation = true;
    }
    int32_t samples = 0, bytes = 0;
    bool loop = false;
    if (FullPreparation) {
        host->InitializeToolsStructures(nr);
        StopAndRewindSoundBuffer(false, Status() == msPlaying);
        FNeedsFullPreparation.store(false);
        FRingPreparations.fetch_add(1);
        // What the mixer does not write is silence, never what the buffer
        // held before.
        std::memset(MixingBuffer.data(), 0, size_t(ringBytes));
        if (!host->FillWaveDataBlock(this, MixingBuffer.data(), ringBytes, 0.0f, 1.0f, samples, bytes, loop, true,
                                     true, Backwards))
            ThreadHint("FillSoundBuffer.WaveDataBlock[Paused] incomplete error");
        {
            std::lock_guard lock(CS_SoundBufferAccess);
            QueueSourceFrames(MixingBuffer.data(), ringBytes / align);
            FBytesPrepared += ringBytes;
            FBytesInBuffer.store(ringBytes);
            FMinBytesInBuffer.store(ringBytes);
        }
        if (!host->NewRequestWaiting(nr) && !host->ApplicationNotReady() && FInitialized.load() &&
            Status() != msStopped) {
            const bool complete = host->GetFillWaveDataSuccessfull(nr);
            // While the show plays, a ring the mixer could not fill whole
            // (a decoder that missed the preparation's deadline) starts all
            // the same with what it holds: the device, dropped for the
            // preparation, would otherwise stand with a full queue and play
            // nothing until its stall check took it for lost.
            if (complete || Status() == msPlaying) {
                FNumDataBlocksAddedAtLastCallOfFillSoundBuffer.store(FBlockAnzahl);
                {
                    std::lock_guard lock(CS_SoundBufferAccess);
                    if (Status() == msPlaying && FOutput->State() == TSoundOutputState::Prepared) {
                        FOutput->Start();
                        FLastGetPlaypositionTime = NowMS();
                        if (FClockAnchorTime < 0) {
                            FClockAnchorBytes = PlayPositionBytes;
                            FClockAnchorTime = FLastGetPlaypositionTime;
                        }
                    }
                }
                RoomCheck();
                // Not said again for a stream that runs dry again and again.
                if (!underrunAgain && complete)
                    ThreadHint("Prepared ALL sound buffer(s) (Bytes in buffer: %s of %s)",
                               TGroupedDigits(FBytesInBuffer.load()).Text, TGroupedDigits(ringBytes).Text);
                else if (!underrunAgain)
                    ThreadHint("Prepared ALL sound buffer(s) incomplete, playing on (Bytes in buffer: %s of %s)",
                               TGroupedDigits(FBytesInBuffer.load()).Text, TGroupedDigits(ringBytes).Text);
            } else {
                if (Status() == msPaused) {
                    FNeedsFullPreparation.store(true);
                    BuffersPreparedEvent.ResetEvent();
                    BufferNotifyEvent.SetEvent();
                }
                ThreadHint("Prepare ALL sound buffer(s) FAILED");
            }
        }
        return;
    }
    int32_t count = 0;
    while (writable && count < 3) {
        const int64_t at = FBytesPrepared % ringBytes;
        std::memset(MixingBuffer.data(), 0, size_t(FBlockSize));
        if (!host->FillWaveDataBlock(this, MixingBuffer.data(), FBlockSize, float(double(at) / ringBytes),
                                     float(double(at + FBlockSize) / ringBytes), samples, bytes, loop, false, false,
                                     Backwards) &&
            !IsPlaying())
            ThreadHint("FillSoundBuffer.WaveDataBlock[Playing] incomplete error");
        if (FTestSilentRefills.load() > 0) {
            FTestSilentRefills.fetch_sub(1);
            std::memset(MixingBuffer.data(), 0, size_t(FBlockSize));
        }
        {
            std::lock_guard lock(CS_SoundBufferAccess);
            if (FTestUnqueuedBlocks.load() > 0)
                FTestUnqueuedBlocks.fetch_sub(1);
            else
                QueueSourceFrames(MixingBuffer.data(), FBlockSize / align);
            FBytesPrepared += FBlockSize;
            FBytesInBuffer.fetch_add(FBlockSize);
        }
        ++count;
        writable = RoomCheck();
    }
    FNumDataBlocksAddedAtLastCallOfFillSoundBuffer.store(count);
    if (count != FNumDataBlocksAddedAtLastCallOfFillSoundBuffer_Merker || count > 1) {
        ThreadHint("Prepared %d sound buffer(s) (Bytes in buffer: %s of %s)", int(count),
                   TGroupedDigits(FBytesInBuffer.load()).Text, TGroupedDigits(ringBytes).Text);
        FNumDataBlocksAddedAtLastCallOfFillSoundBuffer_Merker = count;
    }
}

// ----- the thread ------------------------------------------------------------------------------

void TDirectSoundWavePlayer::ExecutePass() {
    std::lock_guard pass(FPassLock);
    TWavePlayerHost* host = FHost.load();
    const int32_t nr = FUsedByWavePlayerNr.load();
    try {
        const TMediaStatus status = Status();
        if ((host && host->ApplicationNotReady()) || !FInitialized.load() ||
            (status != msPaused && status != msPlaying) || !host) {
            StopAndRewindSoundBuffer(true, false);
            BuffersPreparedEvent.SetEvent();
            return;
        }
        host->BeginBufferUpdate(nr);
        bool full = FNeedsFullPreparation.load() || status != msPlaying;
        if (full)
            FWasFullPreparationLastTime = true;
        FillSoundBuffer(full, FPlaybackRate.load() < 0);
        if (!host->GetFillWaveDataSuccessfull(nr) && Status() != msPlaying) {
            ThreadHint("%s.FillWaveData failed while paused -> Force retry...", FNameText.data());
            FSleepAndRetryTime.store(100);
            FNeedsFullPreparation.store(true);
        } else {
            BuffersPreparedEvent.SetEvent();
            if (!host->GetFillWaveDataSuccessfull(nr))
                ThreadHint("%s.FillWaveData FAILED/incomplete while playing...", FNameText.data());
        }
        if (Status() == msPlaying) {
            if (FNumDataBlocksAddedAtLastCallOfFillSoundBuffer.load() == 0 && !FWasFullPreparationLastTime)
                FSleepAndRetryTime.store(std::min(FBlockSizeMS / 3, 100));
            FWasFullPreparationLastTime = false;
        }
        host->EndBufferUpdate(nr);
    } catch (const std::exception& e) {
        ThreadHint("%s.Execute exception: %s", FNameText.data(), e.what());
        FNeedsFullPreparation.store(true);
    }
}

bool TDirectSoundWavePlayer::ThreadStep() {
    if (const int32_t stall = FTestStallMS.exchange(0); stall > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    const int32_t retry = FSleepAndRetryTime.exchange(-1);
    if (retry >= 0) {
        BufferNotifyEvent.WaitFor(retry);
        BufferNotifyEvent.SetEvent();
    }
    // A stream that ran dry again before its ring could have played out
    // gets no pass before its time on the clock: a signal meanwhile does not
    // cut the wait short (it is not waited for on the event), a stop or the
    // end of the thread does within a slice.
    if (const int64_t due = FDryPassDueMS.load(); due >= 0) {
        const int64_t left = due - NowMS();
        if (left > 0 && Status() == msPlaying && !FDeviceLost.load() && !FTerminate.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, DryWaitSliceMS)));
            return false;
        }
        FDryPassDueMS.store(-1);
    }
    if (FDeviceLost.load()) {
        // Nothing to fill until the idle pass has the device open again.
        BufferNotifyEvent.ResetEvent();
        BufferNotifyEvent.WaitFor(100);
        if (!FDeviceLost.load() && FNeedsFullPreparation.load())
            BufferNotifyEvent.SetEvent();
        return false;
    }
    const bool playing = Status() == msPlaying;
    CheckDeviceTakesFrames();
    if (FDeviceLost.load())
        return false;
    if (playing && !BufferNotifyEvent.IsSet()) {
        std::shared_ptr<TSoundOutput> out;
        int64_t frames = 0;
        int32_t wait = 100;
        {
            std::lock_guard lock(CS_SoundBufferAccess);
            out = FOutput;
            if (out) {
                // Room for a block once fewer than BlockAnzahl - 1 blocks
                // are ahead of the play position.
                const int64_t block = DeviceFramesForBlock();
                frames = std::max(block, out->BufferFrames() - int64_t(FBlockAnzahl - 1) * block);
                frames = std::min(frames, DevicePeriodFrames());
                wait = std::clamp(FBlockSizeMS, 5, 100);
            }
        }
        if (out && out->WaitForRoom(frames, wait))
            BufferNotifyEvent.SetEvent();
    }
    if (!BufferNotifyEvent.WaitFor(playing ? 0 : 10000))
        return false;
    if (FTerminate.load())
        return false;
    TWavePlayerHost* host = FHost.load();
    if (host && host->ApplicationNotReady())
        return false;
    BufferNotifyEvent.ResetEvent();
    ExecutePass();
    return true;
}

void TDirectSoundWavePlayer::ThreadBody() {
    os::SetCurrentThreadName(QStringLiteral("KTR DirectSoundWavePlayer[%1]").arg(FIndex));
    // As near to time-critical as the system allows: refills must not wait
    // behind ordinary work. Real-time round-robin where the system allows it,
    // below the sound server's own threads (which take the ring from here);
    // otherwise the highest nice value it grants.
    QString refused;
    if (!os::SetCurrentThreadRealtime(PlayerRealtimePriority, &refused)) {
        // Said once per run, not once per player or per start.
        static std::atomic<bool> Told{false};
        if (!Told.exchange(true))
            HintOutput(FName + QStringLiteral(": ") + refused + QStringLiteral(" -> nice -15"));
        os::SetCurrentThreadNice(-15);
    }
    while (!FTerminate.load())
        ThreadStep();
    Finished.store(true);
    HintOutput(FName + QStringLiteral(".Execute finished"));
}

} // namespace marlith
