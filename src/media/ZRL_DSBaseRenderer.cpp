/*
 * Hands out reference-counted media samples from an allocator's free list, after the DirectShow
 * model. While committed, GetBuffer takes a free sample or waits for one; the last Release sends
 * the sample back through ReleaseSample, which wakes the waiters. Decommit turns waiters away and,
 * if samples are still out, leaves the freeing to the return of the last one. Locks are taken in
 * the order allocator, list, sample; taking them in another order can deadlock.
 */
#include "media/ZRL_DSBaseRenderer.h"

#include <QDebug>
#include <algorithm>
#include <chrono>

namespace marlith {

// ---- sample ---------------------------------------------------------------

TBCMediaSample::TBCMediaSample(TBCBaseAllocator* Allocator, uint8_t* Buffer, int32_t Length)
    : FBuffer(Buffer), FActual(Length), FCbBuffer(Length), FAllocator(Allocator) {
    if (!Allocator)
        qWarning("TBCMediaSample: created without an allocator");
    std::lock_guard lock(FLock);
    FInFreeList = false;
}

TBCMediaSample::~TBCMediaSample() = default;

int32_t TBCMediaSample::AddRef() {
    std::lock_guard lock(FLock);
    if (FInFreeList)
        return 0;
    return ++FRefCount;
}

int32_t TBCMediaSample::Release() {
    int32_t count;
    {
        std::lock_guard lock(FLock);
        if (FInFreeList || FRefCount <= 0)
            return 0;
        count = --FRefCount;
        // Set under the same lock as the count, so a late AddRef or Release already finds the flag
        // and returns 0 without touching the count.
        if (count == 0)
            FInFreeList = true;
    }
    // FLock is released by now because ReleaseSample takes the allocator lock first and the sample
    // lock last. Afterwards another thread may own the sample, so only the local count is used.
    if (count == 0) {
        FFlags = 0;
        FTypeSpecificFlags = 0;
        FStreamId = 0;
        FStart = 0;
        FMediaStart = 0;
        if (FAllocator)
            FAllocator->ReleaseSample(this);
    }
    return count;
}

int32_t TBCMediaSample::RefCount() const {
    std::lock_guard lock(FLock);
    return FRefCount;
}

bool TBCMediaSample::InFreeList() const {
    std::lock_guard lock(FLock);
    return FInFreeList;
}

void TBCMediaSample::SetPointer(uint8_t* Buffer, int32_t Length) {
    FBuffer = Buffer;
    FCbBuffer = FActual = Length;
}

HRESULT TBCMediaSample::GetTime(int64_t* Start, int64_t* End) const {
    if (!(FFlags & FlagStartTimeValid))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (!Start || !End)
        return E_POINTER;
    *Start = FStart;
    // A missing stop time still gives a usable interval: start 100 yields end 101 with
    // VFW_S_NO_STOP_TIME, which is a success code.
    if (FFlags & FlagStopTimeValid) {
        *End = FEnd;
        return S_OK;
    }
    *End = FStart + 1;
    return VFW_S_NO_STOP_TIME;
}

HRESULT TBCMediaSample::SetTime(const int64_t* Start, const int64_t* End) {
    if (!Start) {
        if (End)
            return E_INVALIDARG;
        FFlags &= ~(FlagStartTimeValid | FlagStopTimeValid);
        return S_OK;
    }
    if (!End) {
        FStart = FEnd = *Start;
        FFlags = (FFlags | FlagStartTimeValid) & ~FlagStopTimeValid;
        return S_OK;
    }
    FStart = *Start;
    // A reversed pair is accepted but marked invalid: start 100 with end 90 stores 100 twice,
    // clears both flags and returns S_OK, and GetTime then reports that no time is set.
    FEnd = *End >= *Start ? *End : *Start;
    if (*End >= *Start)
        FFlags |= FlagStartTimeValid | FlagStopTimeValid;
    else
        FFlags &= ~(FlagStartTimeValid | FlagStopTimeValid);
    return S_OK;
}

HRESULT TBCMediaSample::GetMediaTime(int64_t* Start, int64_t* End) const {
    if (!(FFlags & FlagMediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (!Start || !End)
        return E_POINTER;
    *Start = FMediaStart;
    *End = FMediaStart + FMediaEnd;
    return S_OK;
}

HRESULT TBCMediaSample::SetMediaTime(const int64_t* Start, const int64_t* End) {
    if (!Start || !End) {
        FFlags &= ~FlagMediaTimeValid;
        return S_OK;
    }
    FMediaStart = *Start;
    // FMediaEnd holds a length, not a position: 1000 to 1500 is stored as 1000 and 500, and
    // GetMediaTime adds them up again.
    FMediaEnd = std::max<int64_t>(*End - *Start, 0);
    SetFlag(FlagMediaTimeValid, *End >= *Start);
    return S_OK;
}

HRESULT TBCMediaSample::SetActualDataLength(int32_t Length) {
    if (Length < 0 || Length > FCbBuffer)
        return E_INVALIDARG;
    FActual = Length;
    return S_OK;
}

// ---- free list ------------------------------------------------------------

void TBCSampleList::Add(TBCMediaSample* Sample) {
    if (!Sample)
        return;
    std::lock_guard lock(FLock);
    {
        std::lock_guard s(Sample->FLock);
        Sample->FInFreeList = true;
    }
    // A duplicate entry would raise GetCount, which the allocator compares with FAllocated to tell
    // whether samples are still out.
    if (std::find(FSamples.begin(), FSamples.end(), Sample) == FSamples.end())
        FSamples.push_back(Sample);
}

TBCMediaSample* TBCSampleList::RemoveHead() {
    std::lock_guard lock(FLock);
    if (FSamples.empty())
        return nullptr;
    TBCMediaSample* s = FSamples.front();
    FSamples.pop_front();
    std::lock_guard sl(s->FLock);
    // FInFreeList stays true here; GetBuffer clears it when it gives the sample its first
    // reference.
    s->FRefCount = 0;
    return s;
}

void TBCSampleList::Remove(TBCMediaSample* Sample) {
    if (!Sample)
        return;
    std::lock_guard lock(FLock);
    FSamples.erase(std::remove(FSamples.begin(), FSamples.end(), Sample), FSamples.end());
    std::lock_guard s(Sample->FLock);
    Sample->FInFreeList = false;
}

int32_t TBCSampleList::GetCount() const {
    std::lock_guard lock(FLock);
    return int32_t(FSamples.size());
}

// ---- allocator ------------------------------------------------------------

TBCBaseAllocator::TBCBaseAllocator() = default;

TBCBaseAllocator::~TBCBaseAllocator() {
    if (IsCommitted())
        qWarning("TBCBaseAllocator: destroyed while committed");
}

// Actual is reset before the state checks, so it is overwritten on those failures too, and Request
// must not point to the same object.
HRESULT TBCBaseAllocator::SetProperties(const TAllocatorProperties* Request, TAllocatorProperties* Actual) {
    if (!Request || !Actual)
        return E_POINTER;
    std::lock_guard lock(FAllocatorLock);
    *Actual = TAllocatorProperties();
    if (FCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (FAllocated != FFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    Actual->cbBuffer = FSize = Request->cbBuffer;
    Actual->cBuffers = FCount = Request->cBuffers;
    Actual->cbAlign = FAlignment = Request->cbAlign;
    Actual->cbPrefix = FPrefix = 0; // no prefix is granted
    FChanged = true;
    return S_OK;
}

HRESULT TBCBaseAllocator::GetProperties(TAllocatorProperties* Actual) const {
    if (!Actual)
        return E_POINTER;
    std::lock_guard lock(FAllocatorLock);
    Actual->cBuffers = FCount;
    Actual->cbBuffer = FSize;
    Actual->cbAlign = FAlignment;
    Actual->cbPrefix = FPrefix;
    return S_OK;
}

// Checks the settings and makes no buffers itself. Commit calls it with FAllocatorLock held and it
// locks again, so that mutex has to be recursive. S_FALSE means nothing changed and does not stop
// Commit, which gives up on negative codes only.
HRESULT TBCBaseAllocator::Alloc() {
    std::lock_guard lock(FAllocatorLock);
    if (FCount <= 0 || FSize <= 0 || FAlignment <= 0)
        return VFW_E_SIZENOTSET;
    if (FFree.GetCount() != FAllocated)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (!FChanged)
        return S_FALSE;
    return S_OK;
}

HRESULT TBCBaseAllocator::Commit() {
    std::lock_guard lock(FAllocatorLock);
    if (FCommitted)
        return S_OK;
    // Samples still out from a decommit now return to a committed allocator, so the last one must
    // no longer trigger Free.
    FDecommitInProgress = false;
    if (FAllocated == 0 || FChanged) {
        // Samples still out from an earlier decommit must come back first.
        if (FFree.GetCount() != FAllocated)
            return VFW_E_BUFFERS_OUTSTANDING;
        const HRESULT hr = Alloc();
        if (hr < 0)
            return hr;
        FChanged = false;
    }
    FCommitted = true;
    return S_OK;
}

HRESULT TBCBaseAllocator::Decommit() {
    {
        std::lock_guard lock(FAllocatorLock);
        if (!FCommitted)
            return S_OK;
        FCommitted = false;
        // With 4 samples allocated and 3 free, Free is put off until ReleaseSample gets the fourth
        // back.
        if (FFree.GetCount() < FAllocated) {
            FDecommitInProgress = true;
        } else {
            FDecommitInProgress = false;
            Free();
        }
        // Waiters are released too; they loop in GetBuffer, find FCommitted false and return
        // VFW_E_NOT_COMMITTED.
        FSignals += FWaiting;
        FWaiting = 0;
    }
    FWake.notify_all();
    return S_OK;
}

HRESULT TBCBaseAllocator::GetBuffer(TBCMediaSample** Sample, uint32_t Flags) {
    if (!Sample)
        return E_POINTER;
    *Sample = nullptr;
    std::unique_lock lock(FAllocatorLock);
    for (;;) {
        if (!FCommitted)
            return VFW_E_NOT_COMMITTED;
        if (TBCMediaSample* s = FFree.RemoveHead()) {
            {
                std::lock_guard sl(s->FLock);
                s->FInFreeList = false;
                s->FRefCount = 1;
            }
            *Sample = s;
            return S_OK;
        }
        ++FWaiting;
        if ((Flags & AM_GBF_NOWAIT) && FAllow_GetBuffer_NOWAIT) {
            if (FSignals == 0) {
                --FWaiting;
                return VFW_E_TIMEOUT;
            }
        } else {
            // The wait is repeated until a signal is there, so neither a timeout nor a spurious
            // wakeup ends it.
            while (FSignals == 0)
                FWake.wait_for(lock, std::chrono::milliseconds(1000));
        }
        --FSignals;
    }
}

void TBCBaseAllocator::NotifySample() {
    // The caller must hold FAllocatorLock. One signal is issued per waiter: with 3 waiting and one
    // sample back, FSignals grows by 3, one thread gets the sample and the others register again.
    FSignals += FWaiting;
    FWaiting = 0;
    FWake.notify_all();
}

HRESULT TBCBaseAllocator::ReleaseSample(TBCMediaSample* Sample) {
    if (!Sample)
        return E_POINTER;
    {
        std::lock_guard lock(FAllocatorLock);
        FFree.Add(Sample);
        NotifySample();
        if (FDecommitInProgress && FFree.GetCount() == FAllocated) {
            Free();
            FDecommitInProgress = false;
        }
    }
    // Called after the allocator lock is released, so the callback does not run under it.
    if (FNotifyRelease)
        FNotifyRelease();
    return S_OK;
}

int32_t TBCBaseAllocator::GetFreeCount() const {
    std::lock_guard lock(FAllocatorLock);
    // Buffers not yet allocated count as free: with FCount 5, FAllocated 3 and 1 in the list, the
    // result is 3.
    return FCount - FAllocated + FFree.GetCount();
}

bool TBCBaseAllocator::IsCommitted() const {
    std::lock_guard lock(FAllocatorLock);
    return FCommitted;
}

int32_t TBCBaseAllocator::Allocated() const {
    std::lock_guard lock(FAllocatorLock);
    return FAllocated;
}

} // namespace marlith
