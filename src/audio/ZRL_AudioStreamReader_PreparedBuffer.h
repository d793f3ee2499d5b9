#pragma once

// The prepared sample buffer of an audio stream reader: decoded PCM frames in
// the source's input format, stamped with the source span they cover. The
// decoder's streaming thread appends each sample here (DoRenderSample); the
// mixer reads the span it needs. The caller holds the reader's buffer lock.
//
// Samples that follow the previous one within time-stamp jitter are joined
// seamlessly unless flagged as a discontinuity; a sample before the buffer
// shifts its content up; one far behind restarts it; more than 20 s far
// behind the request is trimmed from the front; the buffer grows to exactly
// what a sample needs.

#include <cstdint>
#include <memory>
#include <span>

namespace marlith {

struct TPreparedSampleFormat {
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t BitsPerSample = 0;
    int32_t BytesPerFrame() const { return Channels * (BitsPerSample / 8); }
    bool Valid() const { return Channels > 0 && SampleRate > 0 && BitsPerSample >= 8; }
};

class TZRL_PreparedSampleBuffer {
public:
    void SetFormat(const TPreparedSampleFormat& Format) { FFormat = Format; }
    const TPreparedSampleFormat& Format() const { return FFormat; }

    // Forgets the span bookkeeping of the previous stream position (a seek);
    // the buffer's content stays until a sample replaces it.
    void ResetAfterSeek();
    // A seek landed at SeekStart: the span of the last sample collapses to
    // it, the next sample starts the continuity again.
    void SpanAfterSeek(int64_t SeekStart);
    // Forgets the content (the memory stays) and puts the span at Pos.
    void EmptyAt(int64_t Pos);
    // Drops the content and its memory.
    void Clear();

    // Appends one decoded sample starting at source position Start (100 ns);
    // false when it carries nothing or the format is not known.
    bool DoRenderSample(int64_t Start, const uint8_t* Data, int64_t SizeBytes, bool Discontinuity);

    // Growing the store, or moving the content to its front when its end
    // reaches the store's end, under the reader's lock would keep a mixing
    // pass waiting while megabytes are copied (a waiter on real-time
    // priority even spins while the holder runs); the decoder makes the new
    // store and copies the content into it before it takes the lock
    // instead, and under the lock only the stores are exchanged.
    // The capacity of the store an append of SizeBytes needs; 0 while the
    // store holds it where it is.
    int64_t StoreWanted(int64_t SizeBytes) const;
    // A store of Capacity bytes, its pages touched.
    static std::unique_ptr<uint8_t[]> NewStore(int64_t Capacity);
    // A store of Capacity bytes (at least SizeBytes()) with the content
    // copied to its front; Copied tells AdoptStore which content it holds.
    // Only the thread that appends calls it without the lock: no other
    // thread changes the content.
    std::unique_ptr<uint8_t[]> NewStoreWithContent(int64_t Capacity, uint64_t& Copied) const;
    // Takes Store (Capacity bytes) when it is larger than the store in use
    // or the content does not begin at the front of the store in use; the
    // content is copied into it unless it holds the content already (Copied
    // from NewStoreWithContent, with no change since). Store then holds the
    // old store, to be freed outside the lock.
    void AdoptStore(std::unique_ptr<uint8_t[]>& Store, int64_t Capacity);
    void AdoptStore(std::unique_ptr<uint8_t[]>& Store, int64_t Capacity, uint64_t Copied);
    int64_t Capacity() const { return FCapacity; }

    // Whole frames of a source span; rounded to the nearest frame, so that
    // the span of N frames gives N frames back at any rate.
    int64_t FramesOfDuration(int64_t Duration) const;
    int64_t BytesOfDuration(int64_t Duration) const { return FramesOfDuration(Duration) * FFormat.BytesPerFrame(); }
    int64_t DurationOfFrames(int64_t Frames) const;

    // The request the reader serves: trimming keeps 10 s before its start.
    int64_t RequestedSourceStartPos = 0;

    // The buffer's bytes, SizeBytes() of them.
    std::span<const uint8_t> Bytes() const { return {FStore.get() + FHead, size_t(FSize)}; }
    int64_t SizeBytes() const { return FSize; }
    int64_t NumBytesInside() const { return FNumBytesInside; }
    int64_t NumSamplesInside() const { return FNumSamplesInside; }
    int64_t StartPos() const { return FStartPos; }
    int64_t EndPos() const { return FEndPos; }
    int64_t LastAbsolutePositionRendered() const { return FLastAbsolutePositionRendered; }
    int64_t NumBytesPreparedWithoutSeek() const { return FNumBytesPreparedWithoutSeek; }
    // The span of the last sample.
    int64_t CurrentStart() const { return FStartTime; }
    int64_t CurrentEnd() const { return FEndTime; }

private:
    void Restart(int64_t Start);
    uint8_t* Front() { return FStore.get() + FHead; }
    // Grows the buffer to Size bytes, the new bytes zero.
    void Resize(int64_t Size);
    // Drops the first Drop bytes: the rest moves to the front, the last
    // Drop bytes stay as they were.
    void DropFront(int64_t Drop);
    // Makes room for Size bytes from the front of the store.
    void Reserve(int64_t Size);
    TPreparedSampleFormat FFormat;
    // The buffer is FSize bytes from FHead on in a store of FCapacity bytes,
    // so that trimming the front moves only what it must.
    std::unique_ptr<uint8_t[]> FStore;
    int64_t FCapacity = 0;
    int64_t FHead = 0;
    int64_t FSize = 0;
    int64_t FNumBytesInside = 0;
    int64_t FNumSamplesInside = 0;
    int64_t FStartPos = 0;
    int64_t FEndPos = 0;
    int64_t FStartTime = 0;
    int64_t FEndTime = 0;
    int64_t FLastAbsolutePositionRendered = -1;
    int64_t FNumBytesPreparedWithoutSeek = 0;
    // Counts the changes of the store and its content.
    uint64_t FChanges = 0;
};

} // namespace marlith
