/*
 * Peaks gathered in a worker record go into a ring of slots, which meters read without the set's
 * lock. PeakDataUpdateConfiguration builds the ring and must be repeated, since PeakDataToZero
 * counts a use counter down and drops the ring at zero. CheckProcessPeakSample counts frames and
 * publishes the worker once per raster. FLock guards configuration and writing, a second lock the
 * ring pointer, and sequence numbers the slot contents.
 */
#include "audio/WavePeakDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace marlith {

TWavePeakDataHooks& DefaultWavePeakDataHooks() {
    static TWavePeakDataHooks hooks;
    return hooks;
}

// Hooks is kept as a plain pointer and not owned, so it must outlive the set's use of it.
TWavePeakDataSet::TWavePeakDataSet(TWavePeakDataHooks* Hooks)
    : FHooks(Hooks ? Hooks : &DefaultWavePeakDataHooks()) {
    InitReset(true);
}

TWavePeakDataSet::~TWavePeakDataSet() { InitReset(true); }

std::shared_ptr<TWavePeakDataSet::TSlots> TWavePeakDataSet::CurrentSlots() const {
    std::lock_guard<std::mutex> g(FSlotsPointerLock);
    return FSlots;
}

void TWavePeakDataSet::SetSlots(std::shared_ptr<TSlots> Slots) {
    // Declared outside the inner block, so a ring whose last reference this is gets freed after
    // the pointer lock is released.
    std::shared_ptr<TSlots> old;
    {
        std::lock_guard<std::mutex> g(FSlotsPointerLock);
        old.swap(FSlots);
        FSlots = std::move(Slots);
    }
    // A reader that still holds the old slots keeps them alive until it is done.
}

// Seq is odd while values are being replaced: 4 becomes 5, then 6. Its load and store are not one
// atomic step, so writers must hold the set's lock.
void TWavePeakDataSet::PublishSlot(TSlot& Slot, const TSample64& Value) {
    const uint32_t s = Slot.Seq.load(std::memory_order_relaxed);
    Slot.Seq.store(s + 1, std::memory_order_relaxed);
    // Keeps the value stores from showing before the odd number; a reader that copied a new value
    // then finds Seq changed.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < Sample64Channels; ++i)
        Slot.Value[size_t(i)].store(Value.F[size_t(i)], std::memory_order_relaxed);
    Slot.Seq.store(s + 2, std::memory_order_release);
}

TSample64 TWavePeakDataSet::GetPeakValues(int32_t Index) const {
    TSample64 result;
    const std::shared_ptr<TSlots> slots = CurrentSlots();
    if (!slots || Index < 0 || Index >= slots->N)
        return result;
    const TSlot& slot = slots->Slot[size_t(Index)];
    for (;;) {
        const uint32_t before = slot.Seq.load(std::memory_order_acquire);
        if (before & 1u) {
            std::atomic_thread_fence(std::memory_order_acquire);
            continue;
        }
        for (int i = 0; i < Sample64Channels; ++i)
            result.F[size_t(i)] = slot.Value[size_t(i)].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An equal number means the copy is whole; 6 before and 7 or 8 after sends the loop round
        // again.
        if (slot.Seq.load(std::memory_order_relaxed) == before)
            return result;
    }
}

void TWavePeakDataSet::InitReset(bool Forced) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    InitReset_Locked(Forced);
}

void TWavePeakDataSet::InitReset_Locked(bool Forced) {
    FInUseCounter.store(0);
    // An unforced reset keeps FSettings; without a ring it clears just the use counter and the
    // worker.
    if (Forced || CurrentSlots()) {
        SetSlots(nullptr);
        FData.PEAK_BUFFERSIZE_Bytes = 0;
        FData.PEAK_BUFFERSIZE_Samples = 0;
        FData.FPeakValues_ReadOutPosition = 0;
        FData.PeakPosInRasterCounter = 0;
        FData.PeakPosIn = 0;
        FData.PeakPosOut = 0;
        FPeakPosOut.store(0);
        if (Forced)
            FSettings = TWavePeakDataSettings{};
    }
    FData.PeakSampleWorker = TSample64{};
}

void TWavePeakDataSet::PeakDataUpdateConfiguration(int32_t BufferSamples, const TWaveFormat& WaveFormat,
                                                   bool IsInUse, int32_t PeakRaster_Hz) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    if (!IsInUse || BufferSamples <= 0 || FHooks->ApplicationIsClosing() || PeakRaster_Hz <= 0 ||
        WaveFormat.SampleRate <= 0) {
        InitReset_Locked(false);
        return;
    }
    // Renewed even when the ring below stays as it is. With 3 blocks the counter starts at 4, so
    // the fourth PeakDataToZero without another configuration call drops the ring.
    FInUseCounter.store(FHooks->BlockAnzahl() + 1);
    const float raster = float(WaveFormat.SampleRate) / float(PeakRaster_Hz);
    // 66,150 frames at a raster of 1102.5 give 60 slots; a buffer shorter than one raster still
    // gets one.
    const int32_t n = std::max<int32_t>(1, int32_t(std::trunc(double(BufferSamples) / double(raster))));
    const int32_t bytes = n * int32_t(sizeof(TSample64));
    if (CurrentSlots() && FSettings.Peak_Raster_Hz == PeakRaster_Hz && FData.PEAK_BUFFERSIZE_Samples == n &&
        FData.PEAK_BUFFERSIZE_Bytes == bytes && FSettings.WaveFormat == WaveFormat)
        return;
    FSettings.WaveFormat = WaveFormat;
    FSettings.Peak_Raster_Hz = PeakRaster_Hz;
    FSettings.Peak_SampleRaster = raster;
    auto slots = std::make_shared<TSlots>(n);
    // Set before the ring is published, because MeterSlotForPlayPosition reads it without the
    // set's lock.
    slots->Raster = raster;
    SetSlots(std::move(slots));
    FData.PEAK_BUFFERSIZE_Bytes = bytes;
    FData.PEAK_BUFFERSIZE_Samples = n;
    FData.FPeakValues_ReadOutPosition = 0;
    FData.PeakPosInRasterCounter = 0;
    FData.PeakPosIn = 0;
    FData.PeakPosOut = 0;
    FPeakPosOut.store(0);
}

void TWavePeakDataSet::ZeroPeakSampleWorker() { FData.PeakSampleWorker = TSample64{}; }

void TWavePeakDataSet::PeakDataToZero(float Factor_Start, float Factor_End) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    ZeroPeakSampleWorker();
    const std::shared_ptr<TSlots> slots = CurrentSlots();
    if (!slots)
        return;
    int32_t c = FInUseCounter.load();
    if (c > 0)
        FInUseCounter.store(--c);
    if (c == 0 || FHooks->ApplicationIsClosing()) {
        InitReset_Locked(false);
        return;
    }
    const int32_t n = slots->N;
    int32_t first = 0, last = n - 1;
    // Factors 0.25 and 0.5 of 60 slots clear slots 15 to 29; the end slot belongs to the next
    // block.
    if (Factor_Start > 0.0f || Factor_End < 1.0f) {
        first = std::max(0, int32_t(std::trunc(double(Factor_Start) * n)));
        last = std::min(n - 1, int32_t(std::trunc(double(Factor_End) * n)) - 1);
    }
    const TSample64 zero;
    for (int32_t i = first; i <= last; ++i)
        PublishSlot(slots->Slot[size_t(i)], zero);
}

void TWavePeakDataSet::CheckProcessPeakSample(float GlobalMixerBufferOffsetFactor_Start,
                                              float GlobalMixerBufferOffsetFactor_End,
                                              int64_t MixerBufferLocalOffsetPos, bool ForwardMixing) {
    // The writer holds the set's lock, under which the ring is never
    // replaced: no copy of the pointer (and no pointer lock) per frame.
    const TSlots* slots = FSlots.get();
    if (!slots || slots->N <= 0 || !FHooks->EnablePeakData())
        return;
    const int32_t n = slots->N;
    const double raster = slots->Raster;
    ++FData.PeakPosInRasterCounter;
    // A raster of 1102.5 lets 1102 calls pass and publishes on the 1103rd, after which counting
    // restarts at 0.
    if (double(FData.PeakPosInRasterCounter) < raster)
        return;
    FData.PeakPosInRasterCounter = 0;
    int32_t pos;
    if (ForwardMixing) {
        // Start factor 0.25 of 60 slots plus frame 2205 at raster 1102.5 gives 15 + 2 = slot 17.
        pos = int32_t(std::trunc(double(GlobalMixerBufferOffsetFactor_Start) * n +
                                 double(MixerBufferLocalOffsetPos) / raster));
        if (pos >= n)
            pos = 0;
    } else {
        // Backwards the slots run down from the block's end: factor 0.5 and frame 2205 give 29.5 -
        // 2, truncated to slot 27.
        pos = int32_t(std::trunc(double(GlobalMixerBufferOffsetFactor_End) * (n - 1) -
                                 double(MixerBufferLocalOffsetPos) / raster));
        if (pos < 0)
            pos = 0;
    }
    if (pos >= n) // a start factor above 1 never writes outside the ring
        pos = n - 1;
    FData.PeakPosIn = pos;
    PublishSlot(slots->Slot[size_t(pos)], FData.PeakSampleWorker);
    // The next record must hold the peak of the frames after this one alone.
    FData.PeakSampleWorker = TSample64{};
}

int64_t TWavePeakDataSet::PeakFramesBeforePublish() const {
    const TSlots* slots = FSlots.get();
    if (!slots || slots->N <= 0 || !FHooks->EnablePeakData())
        return -1;
    // The calls k = 1, 2, ... only count while counter + k < raster.
    const double left = double(slots->Raster) - double(FData.PeakPosInRasterCounter);
    if (!(left > 1.0))
        return 0;
    // Raster 1102.5 with the counter at 0 gives 1102, leaving the 1103rd frame for
    // CheckProcessPeakSample. The cap keeps the result within the counter's 32 bits.
    return int64_t(std::min(std::ceil(left) - 1.0, double(INT32_MAX)));
}

// Frames must not exceed what PeakFramesBeforePublish returned: nothing is published here, so a
// larger run would delay the record. Its -1 adds nothing.
void TWavePeakDataSet::CountPeakFrames(int64_t Frames) {
    if (Frames > 0)
        FData.PeakPosInRasterCounter += int32_t(Frames);
}

int32_t TWavePeakDataSet::MeterSlotForPlayPosition(int64_t PlayPositionSamples) {
    const std::shared_ptr<TSlots> slots = CurrentSlots();
    if (!slots || slots->N <= 0 || slots->Raster <= 0.0f)
        return -1;
    // The position wraps round the ring: with 60 slots at raster 1102.5, 68,355 gives 62 and so
    // slot 2, while -2205 gives -2 and so slot 58.
    int64_t k = int64_t(std::trunc(double(PlayPositionSamples) / double(slots->Raster))) % slots->N;
    if (k < 0)
        k += slots->N;
    FPeakPosOut.store(int32_t(k));
    return int32_t(k);
}

TWavePeakDataSettings TWavePeakDataSet::Settings() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FSettings;
}

TWavePeakData TWavePeakDataSet::Data() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    TWavePeakData d = FData;
    // Meters store their slot in the atomic without the lock; the field in FData is just zeroed by
    // resets.
    d.PeakPosOut = FPeakPosOut.load();
    return d;
}

int32_t TWavePeakDataSet::SlotCount() const {
    const std::shared_ptr<TSlots> slots = CurrentSlots();
    return slots ? slots->N : 0;
}

} // namespace marlith
