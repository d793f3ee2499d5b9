/*
 * Keeps decoded video frames in a list sorted by start time, newest first, beside a stock of spare
 * entries. Storing a frame copies no pixels: Find swaps the caller's filled record with one from a
 * spare or from an entry being replaced, and the caller goes on with the record it got back.
 * Reading uses the same Find without creation and notes the read position, which later steers
 * replacement and thinning. The lists are changed under FLock, which must be re-entrant because
 * several methods call each other while holding it. Records come from the owner, which also
 * answers the questions about source type and fill direction.
 */
#include "media/ZRL_MultibufferSampleList.h"

#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace marlith {

// The owner is kept as a plain pointer and used without a null check, so it must exist for as long
// as the list is in use. The clearing call gives the positions and indices their starting values.
TZRL_MultibufferSampleList::TZRL_MultibufferSampleList(IZRL_MultibufferOwner* Owner) : FOwner(Owner) {
    ClearMultiBuffer(true);
}

TZRL_MultibufferSampleList::~TZRL_MultibufferSampleList() {
    std::lock_guard lock(FLock);
    ClearMultiBuffer(true);
}

int32_t TZRL_MultibufferSampleList::NumSamplesUnused() {
    std::lock_guard lock(FLock);
    return int32_t(FUnusedSamples.size());
}

// Walks from From towards older entries until one is not newer than StartTime. It never walks
// back, so From must not lie behind the right place. With starts 400, 300, 200, 100 and StartTime
// 50, a search from index 3 returns 4, the end of the list.
int32_t TZRL_MultibufferSampleList::InsertPosition(int32_t From, int64_t StartTime) const {
    int32_t i = std::max(From, 0);
    while (i < int32_t(FBufferedSamples.size()) && StartTime < FBufferedSamples[size_t(i)]->StartTime())
        ++i;
    return i;
}

// Serves reading (CreateIfNotFound false) and storing (true). Storing may exchange *Exchange for
// another record, so the caller must not rely on holding the same one afterwards. FoundSample
// points to an entry the list still owns. The owner's memory and preparation callbacks run after
// the lock is released at the end.
bool TZRL_MultibufferSampleList::Find(int64_t StartTime, bool ExactSearch, bool CreateIfNotFound, bool BufferVorwards,
                                      int32_t& FoundIndex, TZRL_MultibufferSample*& FoundSample, bool& FoundExact,
                                      TZRL_VideoSampleDataPtr* Exchange, bool DoLocking) {
    FoundExact = false;
    FoundSample = nullptr;
    bool found = false;
    bool exchanged = false;
    std::unique_lock lock(FLock);
    const int32_t count = int32_t(FBufferedSamples.size());
    auto start = [this](int32_t I) { return FBufferedSamples[size_t(I)]->StartTime(); };

    FoundIndex = 0;
    if (count > 0) {
        // Binary search in descending order for the first entry that is not newer than StartTime,
        // or the last entry if all are newer. With starts 400, 300, 200, 100, a StartTime of 250
        // ends at index 2 (200), and 50 ends at index 3 (100).
        int32_t lo = 0, hi = count - 1;
        FoundIndex = hi / 2;
        while (lo < hi) {
            if (StartTime < start(FoundIndex))
                lo = FoundIndex + 1;
            else
                hi = FoundIndex;
            FoundIndex = lo + (hi - lo) / 2;
        }
        found = FoundIndex < count;
        if (ExactSearch && found) {
            // A live source needs an exact time. Otherwise the tolerance lies between a quarter
            // and three quarters of the frame time, depending on the distance from the last stored
            // frame. With a frame time of 400000 and a frame 200000 after the last one, it is
            // 150000; for a step backwards it is 100000.
            int64_t tol = 0;
            if (!FOwner->MultibufferIsLiveSource()) {
                const int64_t d = FOwner->MultibufferFrameTimeDelta();
                const int64_t sinceAdd = int64_t(std::trunc(0.75 * double(StartTime - FLastAddPosInBuffer)));
                tol = std::min(int64_t(std::trunc(0.75 * double(d))),
                               std::max(int64_t(std::trunc(0.25 * double(d))), sinceAdd));
            }
            const int64_t diff = std::llabs(StartTime - start(FoundIndex));
            found = diff <= tol;
            // The search lands on the older neighbour, but the newer one may be closer. With
            // starts 800000 and 400000, a tolerance of 100000 and StartTime 750000, the older is
            // 350000 away and the newer 50000, so the frame counts as already present and is not
            // stored twice.
            if (CreateIfNotFound && diff > 0 && !found && FoundIndex > 0) {
                const int64_t next = std::llabs(StartTime - start(FoundIndex - 1));
                if (next < diff && next < tol) {
                    --FoundIndex;
                    found = true;
                }
            }
            FoundExact = found;
        }
    }
    if (!CreateIfNotFound) {
        // A smaller index is a newer frame, so reading forwards moves one entry ahead in time. The
        // index and position are noted even when nothing was found.
        if (BufferVorwards && FoundIndex > 0)
            --FoundIndex;
        FLastReadIndexInBuffer.exchange(FoundIndex);
        FPrevReadPosInBuffer = FLastReadPosInBuffer;
        FLastReadPosInBuffer = StartTime;
    }
    if (found && count > 0)
        FoundSample = FBufferedSamples[size_t(FoundIndex)].get();

    // Trades the records and leaves the entry object in place. It does nothing if either side is
    // null or both are the same record; the exchanged flag then stays false and the steps that
    // depend on a stored frame are skipped.
    auto swapIn = [&](TZRL_MultibufferSample& Entry) {
        if (Exchange && *Exchange && Entry.FData && Exchange->get() != Entry.FData.get()) {
            std::swap(*Exchange, Entry.FData);
            exchanged = true;
        }
    };

    if (CreateIfNotFound && !found) {
        // The limit is the larger of the wanted and the present total, so existing spares are used
        // up before a buffered frame is replaced. Dynamic length mode never counts as full.
        const bool full = !FDynamicLengthMode && count >= std::max(FNumSamplesTotalSoll.load(), FNumSamplesTotalIst.load());
        const bool reuse = full && count > 0 &&
                           (!FOwner->MultibufferIsFillingStartToEnd() ||
                            (FoundIndex > 1 && FLastReadIndexInBuffer.load() > 0));
        if (reuse) {
            // The oldest entry is given up by default. The newest goes instead when the call is
            // not forwards, the source is not live and the frame is not beyond the newest time
            // held.
            int32_t victim = count - 1;
            if (!BufferVorwards && !FOwner->MultibufferIsLiveSource() && StartTime <= FMaxPosInBuffer)
                victim = 0;
            FoundIndex = std::clamp(FoundIndex, 0, count - 1);
            TZRL_MultibufferSample& entry = *FBufferedSamples[size_t(victim)];
            swapIn(entry);
            if (exchanged) {
                // The entry now carries a new time, so it must move to keep the order. With 400,
                // 300, 200, 100 and a new 250, victim 0 leaves 300, 200, 100; the index drops from
                // 2 to 1 and the list becomes 300, 250, 200, 100.
                TEntry moved = std::move(FBufferedSamples[size_t(victim)]);
                FBufferedSamples.erase(FBufferedSamples.begin() + victim);
                if (FoundIndex > victim)
                    --FoundIndex; // the list shrank before the insertion point
                FoundIndex = InsertPosition(std::min(FoundIndex, int32_t(FBufferedSamples.size())), StartTime);
                FBufferedSamples.insert(FBufferedSamples.begin() + FoundIndex, std::move(moved));
            }
            FoundSample = FBufferedSamples[size_t(FoundIndex)].get();
            found = true;
        } else {
            TEntry spare;
            if (!FUnusedSamples.empty()) {
                spare = std::move(FUnusedSamples.front());
                FUnusedSamples.erase(FUnusedSamples.begin());
            } else {
                spare = std::make_unique<TZRL_MultibufferSample>();
                spare->FData = FOwner->MultibufferNewRecord(false);
                // The lock is released before the owner is told, and the caller keeps its own
                // record because nothing has been swapped yet.
                if (!spare->FData) {
                    lock.unlock();
                    FOwner->MultibufferInfo(
                        QStringLiteral("VideoRenderer.ZRL_MultibufferSampleList.Find.InitializeVideoSampleData failed !!"));
                    return false;
                }
            }
            swapIn(*spare);
            if (exchanged) {
                // The search index can point at an entry newer than StartTime when the frame is
                // older than everything held, so the place is searched onwards from there.
                FoundIndex = InsertPosition(FoundIndex, StartTime);
                FBufferedSamples.insert(FBufferedSamples.begin() + FoundIndex, std::move(spare));
                FoundSample = FBufferedSamples[size_t(FoundIndex)].get();
                FNumSamplesUsed.exchange(int32_t(FBufferedSamples.size()));
                found = true;
            } else {
                // Nothing was swapped: the entry goes back to the spares.
                FUnusedSamples.insert(FUnusedSamples.begin(), std::move(spare));
            }
        }
    }
    if (CreateIfNotFound) {
        // Only a real exchange changes the counts and positions. The sort order makes the front
        // entry the maximum and the back entry the minimum.
        if (FoundSample && exchanged) {
            FNumSamplesTotalIst = int32_t(FBufferedSamples.size() + FUnusedSamples.size());
            FLastAddIndexInBuffer.exchange(FoundIndex);
            FLastAddPosInBuffer = StartTime;
            FMaxPosInBuffer = FBufferedSamples.front()->StartTime();
            FMinPosInBuffer = FBufferedSamples.back()->StartTime();
            found = true;
        }
        ++FMultibufferChangedTag;
    }
    lock.unlock();

    if (exchanged && *Exchange) {
        (void)DoLocking; // system-memory images need no lock
        // The record handed back is made ready for the next frame here, outside the lock.
        if (!FOwner->MultibufferPrepareRecord(**Exchange)) {
            std::lock_guard relock(FLock);
            const int32_t used = int32_t(FBufferedSamples.size());
            // Few buffered frames mean memory ran short early, so the owner is asked to free some;
            // 10 used out of 24 is below half and qualifies. This hold on the lock is dropped for
            // the call and taken again, since the guard will unlock at the end of the scope.
            if (used < 4 || used < FNumSamplesTotalIst / 2) {
                FLock.unlock();
                FOwner->MultibufferFreeMemory();
                FLock.lock();
            }
            FNumSamplesTotalIst = int32_t(FBufferedSamples.size() + FUnusedSamples.size());
        }
    }
    return found;
}

void TZRL_MultibufferSampleList::StoreSample(TZRL_VideoSampleDataPtr& Data, int64_t StartTime) {
    if (!Data)
        return;
    // Stamped before Find, because the record itself may become the list entry.
    Data->FStartTime = StartTime;
    const bool vorwards = !FOwner->MultibufferIsFillingStartToEnd();
    int32_t index = FLastAddIndexInBuffer.load();
    TZRL_MultibufferSample* sample = nullptr;
    bool exact = false;
    Find(StartTime, true, true, vorwards, index, sample, exact, &Data, true);
    // Data is now either the record received in exchange or the unstored original; -1 marks its
    // time as not valid.
    if (Data)
        Data->FStartTime = -1;
}

bool TZRL_MultibufferSampleList::PreLoadBuffer(int32_t NumSamples) {
    bool made = false;
    FOwner->MultibufferInfo(QStringLiteral("[Prebuffering %1]").arg(NumSamples));
    // Only spares count, not buffered frames: with 10 wanted and 4 spare, 6 are made. Each record
    // is created without the lock, which is taken just for the insertion. The first failure ends
    // the loop but keeps what was made, and the result is false if nothing was added.
    int32_t missing = NumSamples - NumSamplesUnused();
    for (; missing > 0; --missing) {
        auto entry = std::make_unique<TZRL_MultibufferSample>();
        entry->FData = FOwner->MultibufferNewRecord(true);
        if (!entry->FData)
            break;
        FOwner->MultibufferInfo(QStringLiteral(","));
        std::lock_guard lock(FLock);
        FUnusedSamples.push_back(std::move(entry));
        made = true;
    }
    FOwner->MultibufferInfo(QStringLiteral("[Prebuffering done]"));
    return made;
}

// With ReallyFreeBuffers the entries are destroyed, and pointers obtained from Find or
// GetBufferSample with them. Otherwise they move to the spares and their records are reused. Both
// ways reset the positions and indices, where -1 means nothing read or added yet.
void TZRL_MultibufferSampleList::ClearMultiBuffer(bool ReallyFreeBuffers) {
    std::lock_guard lock(FLock);
    if (ReallyFreeBuffers) {
        FBufferedSamples.clear();
        FUnusedSamples.clear();
    } else {
        for (auto& e : FBufferedSamples)
            FUnusedSamples.push_back(std::move(e));
        FBufferedSamples.clear();
    }
    FNumSamplesUsed.exchange(0);
    FMinPosInBuffer = FMaxPosInBuffer = 0;
    FLastReadPosInBuffer = FPrevReadPosInBuffer = FLastAddPosInBuffer = -1;
    FLastReadIndexInBuffer.exchange(-1);
    FLastAddIndexInBuffer.exchange(-1);
}

void TZRL_MultibufferSampleList::ClearMultiBufferFromStartTo(int64_t Position) {
    std::lock_guard lock(FLock);
    // The oldest entries are at the back, so removal stops at the first one later than Position.
    // With 400, 300, 200, 100 and Position 200, the entries 100 and 200 become spares and the
    // minimum rises to 300.
    while (!FBufferedSamples.empty()) {
        const int64_t t = FBufferedSamples.back()->StartTime();
        if (t > Position) {
            FMinPosInBuffer = std::max(FMinPosInBuffer.load(), t);
            break;
        }
        FUnusedSamples.push_back(std::move(FBufferedSamples.back()));
        FBufferedSamples.pop_back();
    }
}

bool TZRL_MultibufferSampleList::ClearIfRequestedAtSeeking() {
    std::lock_guard lock(FLock);
    // A full clear covers a partial one, so it also cancels that request. Both requests are reset
    // when they are carried out, so each takes effect once.
    if (FClearAtNextSeeking) {
        ClearMultiBuffer(false);
        FClearFromStartToPositionAtNextSeeking = -1;
        FClearAtNextSeeking = false;
        return true;
    }
    // Negative means no request; 0 is a valid position.
    const int64_t upTo = FClearFromStartToPositionAtNextSeeking.exchange(-1);
    if (upTo < 0)
        return false;
    ClearMultiBufferFromStartTo(upTo);
    return true;
}

// Removes every second entry from A on and returns the bytes of image data released. Erasing moves
// the next entry into place i, and the increment then skips it. B limits the running index, not
// the original one: 12 entries with A = 0 and B = 6 lose the original entries 0, 2, 4, 6, 8 and
// 10. The last entry always stays, and an empty list starts at -1 and does nothing.
int64_t TZRL_MultibufferSampleList::Thin(std::vector<TEntry>& List, int32_t A, int32_t B) {
    int64_t freed = 0;
    int32_t i = std::min(A, int32_t(List.size()) - 1);
    while (i >= 0 && i < std::min(int32_t(List.size()) - 1, B)) {
        if (const auto& d = List[size_t(i)]->FData)
            freed += std::llround(double(D3DFormatBytesPerPixel(d->FFormat)) * d->FWidth * d->FHeight);
        List.erase(List.begin() + i);
        ++i;
    }
    return freed;
}

int64_t TZRL_MultibufferSampleList::ClearHalfBufferToFreeRAM() {
    std::lock_guard lock(FLock);
    // FLock lets the same thread in again, so this flag is what stops a nested call from thinning
    // a list that is already being thinned.
    if (FWithinClearHalfBufferToFreeRAM)
        return 0;
    FWithinClearHalfBufferToFreeRAM = true;
    const int32_t total = int32_t(FUnusedSamples.size() + FBufferedSamples.size());
    int64_t freed = Thin(FUnusedSamples, 0, int32_t(FUnusedSamples.size()) - 1);
    const int32_t c = int32_t(FBufferedSamples.size());
    // Buffered frames are touched only when there are more than 10 and they made up over half of
    // all entries before the spares were thinned.
    if (c > 10 && total > 10 && c * 2 > total) {
        const int32_t r = FLastReadIndexInBuffer.load();
        // Chooses the end to thin by comparing the last read with the last added index. With 20
        // frames, read index 3 and add index 0, thinning starts at max(5, 10) = 10 and removes the
        // original entries 10, 12, 14, 16 and 18, leaving 15.
        if (r < FLastAddIndexInBuffer.load())
            freed += Thin(FBufferedSamples, 0, std::min(r - 2, c / 2));
        else
            freed += Thin(FBufferedSamples, std::max(r + 2, c / 2), c - 1);
        FNumSamplesTotalIst = int32_t(FBufferedSamples.size());
        FNumSamplesUsed.exchange(std::min(FNumSamplesUsed.load(), int32_t(FBufferedSamples.size())));
    }
    FWithinClearHalfBufferToFreeRAM = false;
    return freed;
}

// True while there is unused capacity, or once reading backwards has left the newest quarter of
// the buffered time span. With times from 200 to 1000 the threshold is 1000 - 800 / 4 = 800, so a
// last read position below 800 allows another frame.
bool TZRL_MultibufferSampleList::CanAddNextFrame_Backwards() {
    std::lock_guard lock(FLock);
    return FNumSamplesUsed.load() < FNumSamplesTotalIst ||
           FLastReadPosInBuffer < FMaxPosInBuffer - (FMaxPosInBuffer - FMinPosInBuffer) / 4;
}

// Index 0 is the newest frame, and an index outside the list gives nullptr. The list keeps
// ownership and the lock ends with the call, so the pointer is valid only until the entry is
// freed.
TZRL_MultibufferSample* TZRL_MultibufferSampleList::GetBufferSample(int32_t Index) {
    std::lock_guard lock(FLock);
    if (Index < 0 || Index >= int32_t(FBufferedSamples.size()))
        return nullptr;
    return FBufferedSamples[size_t(Index)].get();
}

// Sets the target and recounts the entries present, but creates and frees none. Find compares with
// the larger of the two numbers, so a lower target does not shrink the list by itself.
void TZRL_MultibufferSampleList::SetNumSamplesTotalSoll(int32_t Value) {
    std::lock_guard lock(FLock);
    FNumSamplesTotalSoll = Value;
    FNumSamplesTotalIst = int32_t(FBufferedSamples.size() + FUnusedSamples.size());
}

} // namespace marlith
