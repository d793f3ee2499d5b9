#pragma once

// Serial data carried in the lowest bit of wave player A's 16-bit stereo
// output: queued bytes are sent one bit per sample from a timeline position
// on, each byte as start bit, port bit, three code bits, eight data bits
// (most significant first), even parity and stop bit.

#include <array>
#include <atomic>
#include <cstdint>

namespace marlith {

// One queued transmission.
struct TLastBitEncodeEntry {
    uint8_t Port = 0;
    uint8_t Code = 0;
    // Timeline position (100-ns units) from which it may be sent.
    int64_t Position = 0;
    int32_t BitsSent = 0;
    int32_t BitsToSend = 0;
    std::array<uint8_t, 56> Data{};
};
inline constexpr int32_t LastBitEncodeMaxBytes = 56;
inline constexpr int32_t LastBitEncodeQueueLength = 801;
inline constexpr int32_t LastBitEncodeBitsPerByte = 15;

// A ring for one producer thread and one consumer (the encoder). The
// producer publishes a filled entry with a release store of the write
// index; the consumer frees it with a release store of the read index. A
// full ring refuses new entries, so an entry being sent is never
// overwritten.
class TLastBitEncodeQueue {
public:
    // Producer side: false when the ring is full.
    bool Push(const TLastBitEncodeEntry& Entry);
    // Consumer side: the oldest entry, nullptr when empty.
    TLastBitEncodeEntry* Front();
    void PopFront();
    // Consumer side: drops everything queued so far.
    void Clear();
    int32_t Count() const;

private:
    std::array<TLastBitEncodeEntry, LastBitEncodeQueueLength> FEntries{};
    std::atomic<int32_t> FWriteIndex{0};
    std::atomic<int32_t> FReadIndex{0};
};

struct TEncodeSerialDataToLastBitStructure {
    // Queue 1 feeds the left sample of each frame, queue 0 the right one.
    std::array<TLastBitEncodeQueue, 2> QueForChannel;
    bool tParity = false;
    int32_t tByteNr = 0;
    int32_t tBitNr = 0;
    // Timeline position (100-ns units) of the frame being encoded.
    double EncodePosition = 0.0;
    // Position of the last queued entry, or the start position.
    std::atomic<int64_t> PreparedToPosition{0};
    // Queue 0 is not sent: the right samples keep their lowest bit.
    std::atomic<bool> DontUseRightChannel{true};
};

// Rewrites the lowest bit of the left (and unless DontUseRightChannel the
// right) sample of Frames interleaved 16-bit stereo frames. SampleLength:
// one frame's length in 100-ns units.
void EncodeSerialDataToLastBit(TEncodeSerialDataToLastBitStructure& S, int16_t* Frames, int32_t FrameCount,
                               double SampleLength);

} // namespace marlith
