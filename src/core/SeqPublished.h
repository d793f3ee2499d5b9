#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

namespace marlith {

// A record that writers publish and real-time threads read without ever
// waiting for a lock (a sequence lock): a reader copies the record and copies
// again when a write came in between. The record is kept as atomic words, so
// no reader sees a torn word and none reads memory another thread writes.
template <class T> class TSeqPublished {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint32_t) == 0,
                  "published records are copied as 32-bit words");
    static constexpr size_t Words = sizeof(T) / sizeof(uint32_t);

public:
    TSeqPublished() = default;
    explicit TSeqPublished(const T& Value) { Store(Value); }
    void Store(const T& Value) {
        std::lock_guard writers(FWriteLock);
        uint32_t w[Words];
        std::memcpy(w, &Value, sizeof(T));
        FSequence.fetch_add(1, std::memory_order_acq_rel); // odd: a write is under way
        for (size_t i = 0; i < Words; ++i)
            FWords[i].store(w[i], std::memory_order_relaxed);
        FSequence.fetch_add(1, std::memory_order_release);
    }
    T Load() const {
        uint32_t w[Words];
        for (;;) {
            const uint32_t before = FSequence.load(std::memory_order_acquire);
            if (before & 1u) {
                std::this_thread::yield();
                continue;
            }
            for (size_t i = 0; i < Words; ++i)
                w[i] = FWords[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, w, sizeof(T));
        return value;
    }

private:
    std::atomic<uint32_t> FSequence{0};
    std::array<std::atomic<uint32_t>, Words> FWords{};
    std::mutex FWriteLock;
};

} // namespace marlith
