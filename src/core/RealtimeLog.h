#pragma once

// Log lines of the threads that must not wait: the sound outputs' refills
// and the mixing pass. Such a thread formats its line into a fixed slot of a
// lock-free ring (no allocation, no lock, no write to disk); the idle pass
// hands the queued lines to the log on the main thread. A full ring drops
// the line and counts it; the next drain says how many were dropped.

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/RepeatedLogLines.h"

namespace marlith {

class TRealtimeLog {
public:
    static constexpr size_t SlotCount = 256; // a power of two
    static constexpr size_t SourceSize = 96;
    static constexpr size_t TextSize = 320;

    TRealtimeLog();
    TRealtimeLog(const TRealtimeLog&) = delete;
    TRealtimeLog& operator=(const TRealtimeLog&) = delete;

    // Formats the line (printf rules, cut at TextSize - 1 bytes of UTF-8)
    // and queues it with Source (cut likewise) and the calling thread's id;
    // false when the ring was full and the line was dropped.
    bool Post(const char* Source, const char* Format, ...) __attribute__((format(printf, 3, 4)));
    bool PostV(const char* Source, const char* Format, va_list Args) __attribute__((format(printf, 3, 0)));
    // As PostV, for a line that repeats each block while a condition lasts
    // (an unusable device, a source that does not deliver): the drain writes
    // such a line once per kind and period, with the count of those left out.
    bool PostRepeatableV(const char* Source, const char* Format, va_list Args)
        __attribute__((format(printf, 3, 0)));
    // Writes the queued lines through GlobalLog, oldest first, each tagged
    // with the thread that posted it; the number of lines written. Any
    // thread may drain; drains do not overlap.
    int Drain();

    // Lines dropped for want of a free slot, since start.
    int64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }
    // Lines posted since start, queued or dropped.
    int64_t Offered() const { return int64_t(FEnqueue.load(std::memory_order_relaxed)) + Dropped(); }

private:
    struct TSlot {
        std::atomic<size_t> Sequence{0};
        int64_t ThreadId = 0;
        bool Repeatable = false;
        char Source[SourceSize] = {};
        char Text[TextSize] = {};
    };
    std::array<TSlot, SlotCount> FSlots;
    std::atomic<size_t> FEnqueue{0};
    std::atomic<size_t> FDequeue{0};
    std::atomic<int64_t> FDropped{0};
    int64_t FDroppedReported = 0; // under FDrainLock
    TRepeatedLogLines FRepeats;   // kinds of repeatable lines, drain side only
    bool Queue(bool Repeatable, const char* Source, const char* Format, va_list Args);
    std::mutex FDrainLock;
};

// A whole number with "." every three digits (the log's number form),
// written without allocating.
struct TGroupedDigits {
    explicit TGroupedDigits(int64_t Value);
    char Text[32];
};

// The process-wide ring of the audio threads.
TRealtimeLog& RealtimeLog();

} // namespace marlith
