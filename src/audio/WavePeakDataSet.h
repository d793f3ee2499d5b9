#pragma once

// The level-meter data of one audio path: a ring of peak records parallel to
// a wave player's output ring, so that a meter shows the peak of exactly the
// audio being heard. Writers (the mixing pass, the stream readers) hold the
// set's lock while they write a block; meters read one record without that
// lock. Each slot is published under its own sequence number, so a reader
// always copies a whole record, never one half-replaced by a writer.

#include "audio/Audio_Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace marlith {

struct TWavePeakDataSettings {
    TWaveFormat WaveFormat{0, 0, 0, false, 0};
    int32_t Peak_Raster_Hz = 0;
    // Audio frames per peak record (1102.5 at 44,100 Hz and 40 Hz).
    float Peak_SampleRaster = 0.0f;
};

struct TWavePeakData {
    int32_t PEAK_BUFFERSIZE_Bytes = 0;
    int32_t PEAK_BUFFERSIZE_Samples = 0;
    int64_t FPeakValues_ReadOutPosition = 0;
    int32_t PeakPosInRasterCounter = 0;
    int32_t PeakPosIn = 0;
    int32_t PeakPosOut = 0;
    TSample64 PeakSampleWorker;
};

// What the set asks of its surroundings; the defaults stand for a mixer with
// three blocks, peak data on and a program that is not closing.
class TWavePeakDataHooks {
public:
    virtual ~TWavePeakDataHooks() = default;
    virtual int32_t BlockAnzahl() const { return 3; }
    virtual bool EnablePeakData() const { return true; }
    virtual bool ApplicationIsClosing() const { return false; }
};
TWavePeakDataHooks& DefaultWavePeakDataHooks();

class TWavePeakDataSet {
public:
    explicit TWavePeakDataSet(TWavePeakDataHooks* Hooks = nullptr);
    ~TWavePeakDataSet();
    TWavePeakDataSet(const TWavePeakDataSet&) = delete;
    TWavePeakDataSet& operator=(const TWavePeakDataSet&) = delete;

    void Lock() { FLock.lock(); }
    void UnLock() { FLock.unlock(); }

    void InitReset(bool Forced);
    void PeakDataUpdateConfiguration(int32_t BufferSamples, const TWaveFormat& WaveFormat, bool IsInUse,
                                     int32_t PeakRaster_Hz);
    // Called once per mixed block with the block's place in the ring (0..1).
    void PeakDataToZero(float Factor_Start, float Factor_End);
    void ZeroPeakSampleWorker();
    // Called once per mixed frame while the caller holds the lock.
    void CheckProcessPeakSample(float GlobalMixerBufferOffsetFactor_Start, float GlobalMixerBufferOffsetFactor_End,
                                int64_t MixerBufferLocalOffsetPos, bool ForwardMixing);
    // For writers that take frames in runs (the caller holds the lock): how
    // many further frames CheckProcessPeakSample would only count before the
    // one that publishes, or -1 while it neither counts nor publishes (no
    // ring, peak data off); CountPeakFrames counts that many frames at once.
    int64_t PeakFramesBeforePublish() const;
    void CountPeakFrames(int64_t Frames);
    bool IsInUse() const { return FInUseCounter.load() > 0; }
    // A whole copy of slot Index; zeros outside 0..N-1 or without slots. Any
    // thread, without the set's lock.
    TSample64 GetPeakValues(int32_t Index) const;
    // The slot the meter shows for a play position in samples of the ring
    // (-1 without slots or raster); stores it as the read-out slot.
    int32_t MeterSlotForPlayPosition(int64_t PlayPositionSamples);

    // The writer's running peak (the caller holds the lock).
    TSample64& Worker() { return FData.PeakSampleWorker; }
    // Copies of the records; consistent when taken under the lock.
    TWavePeakDataSettings Settings() const;
    TWavePeakData Data() const;
    int32_t SlotCount() const;

private:
    struct TSlot {
        std::atomic<uint32_t> Seq{0};
        std::array<std::atomic<double>, Sample64Channels> Value{};
    };
    struct TSlots {
        explicit TSlots(int32_t Count) : N(Count), Slot(new TSlot[size_t(Count)]) {}
        const int32_t N;
        std::unique_ptr<TSlot[]> Slot;
        float Raster = 0.0f;
    };
    static void PublishSlot(TSlot& Slot, const TSample64& Value);
    std::shared_ptr<TSlots> CurrentSlots() const;
    void SetSlots(std::shared_ptr<TSlots> Slots);
    void InitReset_Locked(bool Forced);

    TWavePeakDataHooks* FHooks;
    mutable std::recursive_mutex FLock;
    // Guards only the pointer swap, never a writer's block.
    mutable std::mutex FSlotsPointerLock;
    std::shared_ptr<TSlots> FSlots;
    TWavePeakDataSettings FSettings;
    TWavePeakData FData;
    std::atomic<int32_t> FInUseCounter{0};
    std::atomic<int32_t> FPeakPosOut{0};
};

} // namespace marlith
