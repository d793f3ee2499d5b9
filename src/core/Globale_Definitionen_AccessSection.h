#pragma once

#include <cstdint>
#include <memory>

namespace marlith {

// A reader-writer section for places where many readers and rare writers
// meet (renderer objects, media descriptions, video objects). Any number of
// threads read at once; one thread writes while nobody reads. A waiting
// writer holds back new readers (threads already reading may nest).
//
// Both kinds nest within a thread: a read or a write inside a write, a read
// inside a read. A thread that reads may ask to write (an upgrade): while it
// waits its own read is suspended, so two upgrading threads never block each
// other for good; whether or not it got the write, it reads again afterwards.
//
// Waiting times are in milliseconds and are honoured: an enter that could not
// be granted in time answers false and changes nothing (0 only tries).
// Infinite waits as long as needed and logs a wait longer than 10 s once.
class TZRLMultiReadSingleWriteAccessSection {
public:
    static constexpr uint32_t Infinite = 0xFFFFFFFFu;

    TZRLMultiReadSingleWriteAccessSection();
    ~TZRLMultiReadSingleWriteAccessSection();
    TZRLMultiReadSingleWriteAccessSection(const TZRLMultiReadSingleWriteAccessSection&) = delete;
    TZRLMultiReadSingleWriteAccessSection& operator=(const TZRLMultiReadSingleWriteAccessSection&) = delete;

    // Begins shared (read) access; false when not granted within WaitingTime.
    bool Enter(uint32_t WaitingTime);
    // Ends shared access.
    void Leave();
    // Begins exclusive (write) access; false when not granted within WaitingTime.
    bool EnterForWriting(uint32_t WaitingTime);
    // Ends exclusive access.
    void LeaveFromWriting();

    struct TData;

private:
    std::unique_ptr<TData> FLock;
};

} // namespace marlith
