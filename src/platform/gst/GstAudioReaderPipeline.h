#pragma once

// The decoding pipeline of one audio stream reader:
//   uridecodebin ! audioconvert ! capsfilter ! appsink sync=false
// The capsfilter admits interleaved 8/16/24/32-bit integer or 32-bit float
// PCM of 1..11 channels, so audioconvert mixes wider sources down before
// they reach the 11 x 11 channel mixer. The appsink runs without a clock;
// the consumer paces decoding by holding each buffer until it is wanted
// (back-pressure on the streaming thread).
//
// In manual-control mode the chain ends in "volume" and a sink that plays
// by itself (ALSA in the program, a synced fakesink in tests).

#include "platform/gst/GstPlatform.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

namespace marlith::gst {

// The most channels a reader takes in.
inline constexpr int32_t AudioReaderMaxChannels = 11;

// The PCM layout the sink negotiated.
struct TAudioBufferFormat {
    int32_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t BitsPerSample = 0;
    bool IsFloat = false;
    uint64_t ChannelMask = 0;
};

// Receives what reaches the appsink. Every call but AudioStateChanging runs
// on the pipeline's streaming thread (flushes on the seeking thread); the
// consumer may hold AudioSampleArrived until the sample is wanted, but must
// end that wait at once on a flush or a state change.
class IAudioSampleConsumer {
public:
    virtual ~IAudioSampleConsumer() = default;
    // A new format; false refuses it (the stream then ends with an error).
    virtual bool AudioFormatChanged(const TAudioBufferFormat& Format) = 0;
    // One buffer. StreamTime is its position in the stream in 100-ns units
    // (the segment already applied, so a flushing seek to P gives P), -1
    // without a time stamp.
    virtual void AudioSampleArrived(int64_t StreamTime, bool Discontinuity, const uint8_t* Data, int64_t Size) = 0;
    virtual void AudioEndOfStream() = 0;
    virtual void AudioFlushStart() = 0;
    virtual void AudioFlushStop() = 0;
    // Called on the caller's thread before the pipeline changes state.
    virtual void AudioStateChanging(TPipelineState Target) = 0;
};

// The caps the reader's capsfilter admits.
QString AudioReaderCapsText();

class TAudioReaderPipeline {
public:
    // Builds the pipeline for a file name or URI and the AudioStreamIndex-th
    // audio stream (counted from 0 in the order the decoder shows them).
    // With a Consumer the chain ends in the appsink; without one it ends in
    // "volume ! " + ManualSink (a launch-syntax sink description). nullptr
    // with the reason in Error when an element is missing.
    static std::unique_ptr<TAudioReaderPipeline> Create(const QString& FileOrUri, int32_t AudioStreamIndex,
                                                        IAudioSampleConsumer* Consumer, const QString& ManualSink,
                                                        QString* Error = nullptr);
    // Tells the consumer to stop waiting, brings the pipeline to NULL and
    // drops it; no callback runs after this returns.
    ~TAudioReaderPipeline();
    TAudioReaderPipeline(const TAudioReaderPipeline&) = delete;
    TAudioReaderPipeline& operator=(const TAudioReaderPipeline&) = delete;

    TPipeline& Pipeline() { return *FPipeline; }
    TElementPtr Source() const { return FSource; }
    // The appsink (or the manual sink) and its input pad.
    TElementPtr Sink() const { return FSink; }
    TPadPtr SinkPad() const;
    TElementPtr VolumeElement() const { return FVolume; }

    // Starts a state change without waiting; false when it failed at once.
    bool SetState(TPipelineState State);
    // Waits at most TimeoutMS: 1 done (Current holds the state), 0 still
    // changing (Current holds where it is), -1 failed (Error gets the bus's
    // error text when there is one).
    int GetState(int TimeoutMS, TPipelineState& Current, QString* Error = nullptr);
    // A flushing, accurate seek to Start (100 ns); Stop above Start also sets
    // the end. False when the pipeline refused it.
    bool Seek(int64_t Start, int64_t Stop, double Rate);
    // The duration of the stream in 100-ns units; 0 when unknown.
    int64_t Duration();
    bool Position(int64_t& Position);
    // The volume element's factor (manual mode); false without one.
    bool SetVolume(double Factor);
    double Volume() const;
    // Whether the decoder showed its last stream without the wanted one.
    bool AudioStreamMissing() const { return FAudioMissing->load(); }

    struct TImpl;

private:
    TAudioReaderPipeline() = default;
    std::unique_ptr<TPipeline> FPipeline;
    TElementPtr FSource, FConvert, FCaps, FSink, FVolume;
    IAudioSampleConsumer* FConsumer = nullptr;
    std::shared_ptr<TImpl> FImpl;
    std::shared_ptr<std::atomic<bool>> FAudioMissing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace marlith::gst
