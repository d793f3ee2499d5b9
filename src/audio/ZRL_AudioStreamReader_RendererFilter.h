#pragma once

// The end of an audio stream reader's decoding pipeline: it takes each PCM
// buffer the appsink receives, holds the streaming thread until the reader's
// current request needs more data (the decoder runs only as far as the mixer
// asks), and copies the buffer into the reader's prepared sample buffer at
// its source position. The buffer lock is never held while waiting; every
// wait is short and ends at once on a flush, a state change or the reader's
// end.

#include "platform/gst/GstAudioReaderPipeline.h"
#include "platform/os/ThreadUtils.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace marlith {

class TZRL_AudioStreamReader;

class TZRL_AudioStreamReader_DSServerRendererFilter final : public gst::IAudioSampleConsumer {
public:
    explicit TZRL_AudioStreamReader_DSServerRendererFilter(TZRL_AudioStreamReader* AudioReader);
    ~TZRL_AudioStreamReader_DSServerRendererFilter() override = default;

    // What reaches the appsink.
    bool AudioFormatChanged(const gst::TAudioBufferFormat& Format) override;
    void AudioSampleArrived(int64_t StreamTime, bool Discontinuity, const uint8_t* Data, int64_t Size) override;
    void AudioEndOfStream() override;
    void AudioFlushStart() override;
    void AudioFlushStop() override;
    void AudioStateChanging(gst::TPipelineState Target) override;

    // Waits at most TimeOut ms for a flush in progress to end.
    bool WaitForEndFlush(uint32_t TimeOut);
    // The source position at which the stream ended; 0 while it has not.
    int64_t EndOfStreamPosition() const { return FEndOfStreamPosition.load(); }
    bool Streaming() const { return FStreaming.load(); }
    bool Flushing() const { return FFlushing.load(); }
    // Ends every wait of the streaming thread and drops samples until the
    // pipeline runs again.
    void StopStreaming();
    // The reader's request changed: the waiting sample looks again.
    void WakeUp();
    // A mixing pass that waited for the buffer lock has it: the decoder,
    // which gave way, goes on.
    void MixingTookPrepared();
    // Forgets the end of stream (a new pipeline).
    void Reset();
    void ResetEndOfStream() { FEndOfStreamPosition.store(0); }

private:
    // The pacing: true when the sample is wanted now, false when a flush,
    // a state change (counted in FInterrupts since Interrupts, read when the
    // sample came in) or the end of the reader ended the wait.
    bool WaitForRenderTime(uint64_t Interrupts);
    // The buffer lock for the streaming thread, after a mixing pass that
    // waits for it (bounded: 5 ms).
    std::unique_lock<os::TPriorityInheritanceMutex> LockPrepared();
    TZRL_AudioStreamReader* FAudioReader;
    std::atomic<int64_t> FEndOfStreamPosition{0};
    std::atomic<int64_t> FStartTime{0}, FEndTime{0};
    std::atomic<bool> FStreaming{false};
    std::atomic<bool> FFlushing{false};
    std::atomic<bool> FThreadNamedForDebugging{false};
    // Every change the streaming thread's waits look at moves this word on:
    // a mixing pass on real-time priority wakes the decoder through it
    // without waiting for any lock the decoder's threads hold.
    os::TWakeWord FSignal;
    std::atomic<uint64_t> FInterrupts{0}; // counts flushes and state changes
};

} // namespace marlith
