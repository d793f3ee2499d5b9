#pragma once

// The media sample, its free list and the allocator under the video
// renderer's surface samples. A sample is either in its allocator's free
// list (reference count 0) or handed out (count 1 or more); reference calls
// on a sample already back in the list are ignored, so a late release cannot
// return it twice.

#include "platform/gl/RenderTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace marlith {

inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = int32_t(0x80040249);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = int32_t(0x80040251);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
inline constexpr HRESULT VFW_E_SIZENOTSET = int32_t(0x80040212);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = int32_t(0x80040211);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = int32_t(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = int32_t(0x80040210);
inline constexpr HRESULT VFW_E_TIMEOUT = int32_t(0x8004022E);
inline constexpr uint32_t AM_GBF_NOWAIT = 0x4;

class TBCBaseAllocator;

class TBCMediaSample {
public:
    enum : uint32_t {
        FlagSyncPoint = 0x01,
        FlagPreroll = 0x02,
        FlagDiscontinuity = 0x04,
        FlagTypeChanged = 0x08,
        FlagStartTimeValid = 0x10,
        FlagMediaTimeValid = 0x20,
        FlagStopTimeValid = 0x100,
    };

    TBCMediaSample(TBCBaseAllocator* Allocator, uint8_t* Buffer, int32_t Length);
    virtual ~TBCMediaSample();
    TBCMediaSample(const TBCMediaSample&) = delete;
    TBCMediaSample& operator=(const TBCMediaSample&) = delete;

    // Checks made before the sample is handed to a writer; nothing here.
    virtual void CheckSampleData() {}

    // 0 (and nothing counted) for a sample in the free list.
    int32_t AddRef();
    // The new count; 0 and nothing changed for a sample in the free list or
    // already at 0. Reaching 0 returns the sample to its allocator.
    int32_t Release();
    int32_t RefCount() const;
    bool InFreeList() const;

    void SetPointer(uint8_t* Buffer, int32_t Length);
    // nullptr when the sample has no buffer.
    uint8_t* GetPointer() const { return FBuffer; }
    int32_t GetSize() const { return FCbBuffer; }
    HRESULT GetTime(int64_t* Start, int64_t* End) const;
    // Start nullptr clears both times (an end given then is refused).
    HRESULT SetTime(const int64_t* Start, const int64_t* End);
    HRESULT GetMediaTime(int64_t* Start, int64_t* End) const;
    HRESULT SetMediaTime(const int64_t* Start, const int64_t* End);
    bool IsSyncPoint() const { return FFlags & FlagSyncPoint; }
    void SetSyncPoint(bool V) { SetFlag(FlagSyncPoint, V); }
    bool IsPreroll() const { return FFlags & FlagPreroll; }
    void SetPreroll(bool V) { SetFlag(FlagPreroll, V); }
    bool IsDiscontinuity() const { return FFlags & FlagDiscontinuity; }
    void SetDiscontinuity(bool V) { SetFlag(FlagDiscontinuity, V); }
    int32_t GetActualDataLength() const { return FActual; }
    // E_INVALIDARG beyond the buffer.
    HRESULT SetActualDataLength(int32_t Length);
    uint32_t Flags() const { return FFlags; }

private:
    friend class TBCSampleList;
    friend class TBCBaseAllocator;
    void SetFlag(uint32_t F, bool V) { FFlags = V ? (FFlags | F) : (FFlags & ~F); }

    uint32_t FFlags = 0;
    uint32_t FTypeSpecificFlags = 0;
    uint8_t* FBuffer = nullptr;
    int32_t FActual = 0;
    int32_t FCbBuffer = 0;
    TBCBaseAllocator* FAllocator;
    int64_t FStart = 0, FEnd = 0, FMediaStart = 0, FMediaEnd = 0;
    uint32_t FStreamId = 0;
    mutable std::mutex FLock;
    int32_t FRefCount = 0;
    bool FInFreeList = true;
};

// The free samples, first in, first out.
class TBCSampleList {
public:
    void Add(TBCMediaSample* Sample);
    TBCMediaSample* RemoveHead();
    void Remove(TBCMediaSample* Sample);
    int32_t GetCount() const;

private:
    mutable std::mutex FLock;
    std::deque<TBCMediaSample*> FSamples;
};

struct TAllocatorProperties {
    int32_t cBuffers = 0;
    int32_t cbBuffer = 0;
    int32_t cbAlign = 0;
    int32_t cbPrefix = 0;
};

class TBCBaseAllocator {
public:
    TBCBaseAllocator();
    virtual ~TBCBaseAllocator();
    TBCBaseAllocator(const TBCBaseAllocator&) = delete;
    TBCBaseAllocator& operator=(const TBCBaseAllocator&) = delete;

    HRESULT SetProperties(const TAllocatorProperties* Request, TAllocatorProperties* Actual);
    HRESULT GetProperties(TAllocatorProperties* Actual) const;
    HRESULT Commit();
    HRESULT Decommit();
    // Waits (in 1000 ms slices) for a free sample while committed; with
    // AM_GBF_NOWAIT and FAllow_GetBuffer_NOWAIT answers VFW_E_TIMEOUT at
    // once when none is free. A decommit wakes the waiters.
    HRESULT GetBuffer(TBCMediaSample** Sample, uint32_t Flags);
    HRESULT ReleaseSample(TBCMediaSample* Sample);
    int32_t GetFreeCount() const;
    bool IsCommitted() const;
    int32_t Allocated() const;
    std::atomic<bool> FAllow_GetBuffer_NOWAIT{false};
    // Called after each sample came back (the release callback).
    std::function<void()> FNotifyRelease;

protected:
    // Makes the samples; the base checks the sizes (S_FALSE: nothing changed).
    virtual HRESULT Alloc();
    // Releases all samples; runs under the allocator lock with all samples back.
    virtual void Free() = 0;
    // For derived allocators: the lock, the free list and the sizes.
    mutable std::recursive_mutex FAllocatorLock;
    TBCSampleList FFree;
    int32_t FCount = 0, FAllocated = 0, FSize = 0, FAlignment = 0, FPrefix = 0;
    bool FChanged = false;

private:
    void NotifySample();
    std::condition_variable_any FWake;
    int32_t FWaiting = 0;
    int32_t FSignals = 0; // wake-ups not yet taken by a waiter
    bool FCommitted = false;
    bool FDecommitInProgress = false;
};

} // namespace marlith
