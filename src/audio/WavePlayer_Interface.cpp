/*
 * Stands in for a sound output by keeping its settings, status and play position in memory, with
 * outcomes steered through public fields. Format setters act only while Stopped is true, which
 * SetStatus maintains, and those that change the format or duration derive the block size again.
 */
#include "audio/WavePlayer_Interface.h"

#include <algorithm>

namespace marlith {

TWavePlayerStub::TWavePlayerStub(const QString& AName, TWavePeakDataHooks* Hooks)
    : FName(AName), FFormat(MakeWaveFormat(2, 44100, abps16bitInt)), FPeakData(Hooks) {
    RecalcBlockSize();
}

void TWavePlayerStub::RecalcBlockSize() {
    // 176,400 bytes per second for 500 ms give 88,200. The product is 64-bit because high rates
    // times 5000 ms overflow 32 bits.
    FBlockSize = int32_t(int64_t(FFormat.BytesPerSecond()) * FBlockSizeMS / 1000);
    // Cuts to whole frames: 441 bytes at 4 per frame become 440.
    FBlockSize -= FBlockSize % std::max(1, FFormat.BlockAlign());
}

void TWavePlayerStub::SetChannels(int32_t Value) {
    if (!Stopped)
        return;
    FFormat = MakeWaveFormat(std::clamp(Value, 1, 11), FFormat.SampleRate, FBitsFormat);
    RecalcBlockSize();
}

void TWavePlayerStub::SetSampleRate(int32_t Value) {
    if (!Stopped)
        return;
    FFormat.SampleRate = std::clamp(Value, 8000, 192000);
    RecalcBlockSize();
}

void TWavePlayerStub::SetBlockAnzahl(int32_t Value) {
    if (Stopped)
        FBlockAnzahl = std::clamp(Value, 2, 100);
}

void TWavePlayerStub::SetBlockSizeMS(int32_t Value) {
    if (!Stopped)
        return;
    FBlockSizeMS = std::clamp(Value, 10, 5000);
    RecalcBlockSize();
}

void TWavePlayerStub::SetBlockSize(int32_t Value) {
    if (!Stopped)
        return;
    const int32_t align = std::max(1, FFormat.BlockAlign());
    // The duration in FBlockSizeMS stays unchanged, so a later RecalcBlockSize replaces this size.
    // A value below one frame gives one frame.
    FBlockSize = std::max(align, Value - Value % align);
}

void TWavePlayerStub::SetBitsPerSampleFormat(TZRL_AudioBitsPerSampleFormat Value) {
    if (!Stopped)
        return;
    FBitsFormat = Value;
    FFormat = MakeWaveFormat(FFormat.Channels, FFormat.SampleRate, Value);
    RecalcBlockSize();
}

void TWavePlayerStub::SetStatus(TMediaStatus Value) {
    if (Value != msStopped && Value != msPaused && Value != msPlaying)
        return;
    // A start that the fake device refuses leaves the player paused.
    FStatus = (Value == msPlaying && !PlaySucceeds) ? msPaused : Value;
    // Follows the status reached, not the one asked for: a refused start counts as paused and
    // keeps the format locked.
    Stopped = FStatus == msStopped;
    if (Stopped)
        FakePlayPosition.store(0); // a stop rewinds the ring
}

uint32_t TWavePlayerStub::CheckPlaybackRate(double& Rate) const {
    const double rate = std::max(1, SampleRate());
    const double f = std::llround(std::abs(Rate) * rate);
    const double sign = Rate < 0 ? -1.0 : 1.0;
    // At 44,100 Hz a rate of -5 asks for 220,500 Hz and becomes about -4.535 at 200,000; a rate of
    // 0 is raised to the minimum.
    if (f < MinFrequency) {
        Rate = sign * MinFrequency / rate;
        return MinFrequency;
    }
    if (f > MaxFrequency) {
        Rate = sign * MaxFrequency / rate;
        return MaxFrequency;
    }
    return uint32_t(f);
}

bool TWavePlayerStub::WaitForBuffersPrepared(int32_t TimeOut) {
    // Runs before the flag is read, so the hook can still change the answer.
    if (WaitHook)
        WaitHook(TimeOut);
    return BuffersPrepared;
}

bool TWavePlayerStub::Initialize(int32_t /*Channels*/, int32_t /*SampleRate*/) {
    FInitialized = InitializeSucceeds;
    return FInitialized;
}

} // namespace marlith
