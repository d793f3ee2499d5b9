#include "audio/ZRL_AudioStreamReader_PreparedBuffer.h"

#include <algorithm>
#include <cstring>

namespace marlith {

namespace preparedbuffer_detail {
constexpr int64_t Units = 10000000;
constexpr int64_t TrimHeldMS = 20000;
constexpr int64_t TrimBehindRequest = 10 * Units;
constexpr int64_t TrimAtLeast = 2 * Units;
} // namespace preparedbuffer_detail

using namespace preparedbuffer_detail;

int64_t TZRL_PreparedSampleBuffer::FramesOfDuration(int64_t Duration) const {
    if (FFormat.SampleRate <= 0)
        return 0;
    const __int128 scaled = __int128(Duration) * FFormat.SampleRate;
    const __int128 half = Units / 2;
    return int64_t(scaled >= 0 ? (scaled + half) / Units : (scaled - half) / Units);
}

int64_t TZRL_PreparedSampleBuffer::DurationOfFrames(int64_t Frames) const {
    return FFormat.SampleRate > 0 ? int64_t(__int128(Frames) * Units / FFormat.SampleRate) : 0;
}

void TZRL_PreparedSampleBuffer::ResetAfterSeek() {
    FStartTime = FEndTime = 0;
    FLastAbsolutePositionRendered = -1;
    FNumBytesPreparedWithoutSeek = 0;
}

void TZRL_PreparedSampleBuffer::SpanAfterSeek(int64_t SeekStart) {
    FStartTime = FEndTime = SeekStart;
    FLastAbsolutePositionRendered = SeekStart;
    FNumBytesPreparedWithoutSeek = 0;
}

void TZRL_PreparedSampleBuffer::EmptyAt(int64_t Pos) {
    FNumBytesInside = FNumSamplesInside = 0;
    FStartPos = FEndPos = Pos;
}

void TZRL_PreparedSampleBuffer::Clear() {
    ++FChanges;
    ResetAfterSeek();
    FStore.reset();
    FCapacity = FHead = FSize = 0;
    FNumBytesInside = FNumSamplesInside = 0;
    FStartPos = FEndPos = 0;
}

void TZRL_PreparedSampleBuffer::Restart(int64_t Start) {
    FStartPos = FEndPos = Start;
    FNumBytesInside = 0;
}

void TZRL_PreparedSampleBuffer::Reserve(int64_t Size) {
    if (FHead + Size <= FCapacity)
        return;
    // The content moves to the front of the store when the end reaches the
    // store's end; a store twice the size it was made for has room for many
    // trims between two moves.
    if (Size <= FCapacity) {
        std::memmove(FStore.get(), Front(), size_t(FSize));
        FHead = 0;
        return;
    }
    // Twice what is needed: the front moves on as it is trimmed, and the
    // store is moved only when the end reaches its end.
    const int64_t capacity = std::max(Size * 2, int64_t(4096));
    std::unique_ptr<uint8_t[]> store(new uint8_t[size_t(capacity)]);
    if (FSize > 0)
        std::memcpy(store.get(), Front(), size_t(FSize));
    FStore = std::move(store);
    FCapacity = capacity;
    FHead = 0;
}

int64_t TZRL_PreparedSampleBuffer::StoreWanted(int64_t SizeBytes) const {
    // What the append may reserve: the sample after the held bytes, or the
    // front trimmed (at least TrimAtLeast) before it; twice that, as Reserve
    // grows. A store that holds it only from its front is made anew at the
    // same size, so that Reserve need not move the content.
    const int64_t need = FSize + std::max({SizeBytes, BytesOfDuration(TrimAtLeast), int64_t(0)});
    if (need > FCapacity)
        return std::max(need * 2, int64_t(4096));
    return FHead + need > FCapacity ? FCapacity : 0;
}

std::unique_ptr<uint8_t[]> TZRL_PreparedSampleBuffer::NewStore(int64_t Capacity) {
    std::unique_ptr<uint8_t[]> store(new uint8_t[size_t(std::max<int64_t>(Capacity, 1))]);
    std::memset(store.get(), 0, size_t(std::max<int64_t>(Capacity, 1)));
    return store;
}

std::unique_ptr<uint8_t[]> TZRL_PreparedSampleBuffer::NewStoreWithContent(int64_t Capacity, uint64_t& Copied) const {
    std::unique_ptr<uint8_t[]> store = NewStore(std::max(Capacity, FSize));
    if (FSize > 0)
        std::memcpy(store.get(), FStore.get() + FHead, size_t(FSize));
    Copied = FChanges;
    return store;
}

void TZRL_PreparedSampleBuffer::AdoptStore(std::unique_ptr<uint8_t[]>& Store, int64_t Capacity) {
    AdoptStore(Store, Capacity, FChanges + 1);
}

void TZRL_PreparedSampleBuffer::AdoptStore(std::unique_ptr<uint8_t[]>& Store, int64_t Capacity, uint64_t Copied) {
    if (!Store || Capacity < FSize || Capacity < FCapacity || (Capacity == FCapacity && FHead == 0))
        return;
    if (Copied != FChanges && FSize > 0)
        std::memcpy(Store.get(), Front(), size_t(FSize));
    std::swap(FStore, Store);
    FCapacity = Capacity;
    FHead = 0;
    ++FChanges;
}

void TZRL_PreparedSampleBuffer::Resize(int64_t Size) {
    if (Size <= FSize)
        return;
    Reserve(Size);
    std::memset(Front() + FSize, 0, size_t(Size - FSize));
    FSize = Size;
}

void TZRL_PreparedSampleBuffer::DropFront(int64_t Drop) {
    // The last Drop bytes stay: they follow the moved content.
    Reserve(Drop + FSize);
    std::memcpy(Front() + FSize, Front() + FSize - Drop, size_t(Drop));
    FHead += Drop;
}

bool TZRL_PreparedSampleBuffer::DoRenderSample(int64_t Start, const uint8_t* Data, int64_t SizeBytes,
                                               bool Discontinuity) {
    const int64_t frameBytes = FFormat.BytesPerFrame();
    if (!FFormat.Valid() || !Data || SizeBytes <= 0 || frameBytes <= 0)
        return false;
    SizeBytes -= SizeBytes % frameBytes; // whole frames only
    const int64_t duration = DurationOfFrames(SizeBytes / frameBytes);
    if (SizeBytes <= 0 || duration <= 0)
        return false;
    ++FChanges;

    // Time-stamp jitter: a sample that follows the previous one continues it.
    if (FNumBytesPreparedWithoutSeek > 0 && FNumBytesInside > 0 && FEndTime > FStartTime &&
        Start > FLastAbsolutePositionRendered && Start != FEndTime && !Discontinuity)
        Start = FEndTime;
    const int64_t end = Start + duration;
    FStartTime = Start;
    FEndTime = end;
    FLastAbsolutePositionRendered = Start;
    FNumBytesPreparedWithoutSeek += SizeBytes;

    int64_t offset = 0;
    if (FNumBytesInside > 0 && end > 2 * FStartPos - FEndPos)
        offset = BytesOfDuration(Start - FStartPos);
    else
        Restart(Start);

    int64_t size = FSize;
    if (offset + SizeBytes > size || offset < 0) {
        if (offset < 0) {
            // Before the buffer: the content moves up to make room in front.
            const int64_t shiftTime = FStartPos - Start;
            const int64_t shift = BytesOfDuration(shiftTime);
            if (shift > 0 && shift < size) {
                std::memmove(Front() + shift, Front(), size_t(size - shift));
                FStartPos -= shiftTime;
                // What moved beyond the allocated end is gone.
                FEndPos = std::min(FEndPos, FStartPos + DurationOfFrames(size / frameBytes));
                FNumBytesInside = std::min(FNumBytesInside + shift, size);
            } else {
                Restart(Start);
            }
            offset = 0;
        } else if (FEndPos - FStartPos > TrimHeldMS * 10000 && end > FEndPos &&
                   FStartPos < RequestedSourceStartPos - TrimBehindRequest) {
            // Far behind the request: the oldest part goes.
            const int64_t dropTime = std::max(TrimAtLeast, end - FEndPos);
            const int64_t drop = BytesOfDuration(dropTime);
            if (drop > 0 && drop < size) {
                DropFront(drop);
                FStartPos += DurationOfFrames(drop / frameBytes);
                FNumBytesInside = std::max<int64_t>(0, FNumBytesInside - drop);
                offset = std::max<int64_t>(0, offset - drop);
            } else {
                Restart(Start);
                offset = 0;
            }
        }
        if (size < offset + SizeBytes) {
            Resize(offset + SizeBytes);
            if (offset > FNumBytesInside)
                std::memset(Front() + FNumBytesInside, 0, size_t(offset - FNumBytesInside));
            size = FSize;
        }
    }
    std::memcpy(Front() + offset, Data, size_t(SizeBytes));
    FStartPos = std::min(FStartPos, Start);
    // The end counted in frames from the buffer's start: summing rounded
    // sample durations would let joined samples drift off their frames.
    const int64_t exactEnd = FStartPos + DurationOfFrames((offset + SizeBytes) / frameBytes);
    FEndTime = exactEnd;
    FEndPos = std::max(FEndPos, exactEnd);
    FNumBytesInside = std::min(BytesOfDuration(FEndPos - FStartPos), size);
    FNumSamplesInside = FNumBytesInside / frameBytes;
    return true;
}

} // namespace marlith
