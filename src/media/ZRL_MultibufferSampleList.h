#pragma once

// The multibuffer: decoded pictures kept sorted by start time (latest first)
// so that the render thread can show the picture of any stream position.
// Pictures enter by exchanging records with the sample the decoder filled,
// so no pixels are copied.

#include "media/ZRL_VideoSampleData.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

// What the list needs of the filter that owns it.
class IZRL_MultibufferOwner {
public:
    virtual ~IZRL_MultibufferOwner() = default;
    virtual bool MultibufferIsLiveSource() const = 0;
    // The frame distance the player announced, 100-ns units.
    virtual int64_t MultibufferFrameTimeDelta() const = 0;
    virtual bool MultibufferIsFillingStartToEnd() const = 0;
    // A new record, with its image when InitImage; nullptr when none can be made.
    virtual TZRL_VideoSampleDataPtr MultibufferNewRecord(bool InitImage) = 0;
    // Readies a record handed back by a store for the decoder again.
    virtual bool MultibufferPrepareRecord(TZRL_VideoSampleData& Data) = 0;
    // Asks for memory to be freed after a record could not be prepared.
    virtual void MultibufferFreeMemory() {}
    virtual void MultibufferInfo(const QString& Text) { (void)Text; }
};

class TZRL_MultibufferSampleList;

struct TZRL_MultibufferSample {
    TZRL_VideoSampleDataPtr FData;
    int64_t StartTime() const { return FData ? FData->FStartTime : -1; }
};

class TZRL_MultibufferSampleList {
public:
    explicit TZRL_MultibufferSampleList(IZRL_MultibufferOwner* Owner);
    ~TZRL_MultibufferSampleList();

    void Lock() { FLock.lock(); }
    void UnLock() { FLock.unlock(); }
    bool TryLock() { return FLock.try_lock(); }

    // Looks up (CreateIfNotFound false) or stores (true) a picture; see the
    // class comment. Exchange is the caller's record, swapped on a store.
    bool Find(int64_t StartTime, bool ExactSearch, bool CreateIfNotFound, bool BufferVorwards, int32_t& FoundIndex,
              TZRL_MultibufferSample*& FoundSample, bool& FoundExact, TZRL_VideoSampleDataPtr* Exchange,
              bool DoLocking);
    // Stores the picture of a filled sample record taken at StartTime; the
    // record given back (or kept) is marked unused.
    void StoreSample(TZRL_VideoSampleDataPtr& Data, int64_t StartTime);
    // Makes sure NumSamples spare entries with records exist; true when it made any.
    bool PreLoadBuffer(int32_t NumSamples);
    void ClearMultiBuffer(bool ReallyFreeBuffers);
    void ClearMultiBufferFromStartTo(int64_t Position);
    // The streaming thread's part of a requested clear: the first frame after
    // a seek empties the list (or its part up to a position) when the player
    // asked for it; true when it did.
    bool ClearIfRequestedAtSeeking();
    // Bytes freed.
    int64_t ClearHalfBufferToFreeRAM();
    bool CanAddNextFrame_Backwards();
    TZRL_MultibufferSample* GetBufferSample(int32_t Index);
    void SetNumSamplesTotalSoll(int32_t Value);

    int32_t NumSamplesTotalSoll() const { return FNumSamplesTotalSoll.load(); }
    int32_t NumSamplesTotal() const { return FNumSamplesTotalIst.load(); }
    int32_t NumSamplesUsed() const { return FNumSamplesUsed.load(); }
    int32_t NumSamplesUnused();
    int64_t MinPosInBuffer() const { return FMinPosInBuffer; }
    int64_t MaxPosInBuffer() const { return FMaxPosInBuffer; }
    int64_t BufferLengthUsed() const { return FMaxPosInBuffer - FMinPosInBuffer; }
    int64_t LastReadPosInBuffer() const { return FLastReadPosInBuffer; }
    int64_t LastAddPosInBuffer() const { return FLastAddPosInBuffer; }
    int64_t PrevReadPosInBuffer() const { return FPrevReadPosInBuffer; }
    int32_t LastReadIndexInBuffer() const { return FLastReadIndexInBuffer.load(); }
    int32_t LastAddIndexInBuffer() const { return FLastAddIndexInBuffer.load(); }
    int32_t MultibufferChangedTag() const { return FMultibufferChangedTag.load(); }
    bool DynamicLengthMode() const { return FDynamicLengthMode; }
    void SetDynamicLengthMode(bool Value) { FDynamicLengthMode = Value; }
    int64_t FBufferLengthSoll = 1000000;
    // Requests of the player thread, taken by the streaming thread.
    std::atomic<bool> FClearAtNextSeeking{false};
    std::atomic<int64_t> FClearFromStartToPositionAtNextSeeking{0}; // -1 = none

private:
    using TEntry = std::unique_ptr<TZRL_MultibufferSample>;
    int64_t Thin(std::vector<TEntry>& List, int32_t A, int32_t B);
    int32_t InsertPosition(int32_t From, int64_t StartTime) const;

    std::recursive_mutex FLock;
    IZRL_MultibufferOwner* FOwner;
    std::vector<TEntry> FUnusedSamples;
    std::vector<TEntry> FBufferedSamples; // descending start times
    bool FDynamicLengthMode = false;
    std::atomic<int32_t> FMultibufferChangedTag{0};
    // Read by the frame loop and the player's status while the streaming
    // thread stores samples.
    std::atomic<int64_t> FMinPosInBuffer{0}, FMaxPosInBuffer{0};
    int64_t FLastAddPosInBuffer = -1, FLastReadPosInBuffer = -1, FPrevReadPosInBuffer = -1;
    std::atomic<int32_t> FLastAddIndexInBuffer{-1}, FLastReadIndexInBuffer{-1};
    // Read by the player and render threads without the list's lock.
    std::atomic<int32_t> FNumSamplesTotalSoll{4}, FNumSamplesTotalIst{4};
    std::atomic<int32_t> FNumSamplesUsed{0};
    bool FWithinClearHalfBufferToFreeRAM = false;
};

} // namespace marlith
