#pragma once

// The program's own ends of a pipeline: an appsrc the program pushes
// buffers into at its own pace, and an appsink whose buffers go to a
// callback of the program. Both hide the GStreamer types.

#include "platform/gst/GstPlatform.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith::gst {

// A source fed by the program. The program waits until the running pipeline
// has room in the source's queue (it asked for data, or less than the most
// bytes are queued), then pushes. A muxer that waits for another stream's
// data thus never stalls the program. The wait is bounded and Release ends
// it at once (a stop of the pipeline).
class TAppSource {
public:
    // Makes a new appsrc element (stream format time, no live source, pushes
    // that never block; the caller waits for room). Element() is nullptr when
    // the factory is missing.
    explicit TAppSource(const QString& ElementName);
    ~TAppSource();
    TAppSource(const TAppSource&) = delete;
    TAppSource& operator=(const TAppSource&) = delete;

    const TElementPtr& Element() const { return FElement; }
    void SetCaps(const QString& Caps);
    // The queued bytes below which a wait finds room.
    void SetMaxBytes(uint64_t Bytes);

    enum class TWait { Asked, TimedOut, Released };
    // Waits at most TimeoutMS until the pipeline asks for data or, once it
    // asked the first time, its queue holds less than the most bytes.
    TWait WaitForNeedData(int TimeoutMS);
    // Whether the pipeline asks for data now (no wait).
    bool NeedsData() const;
    // Pushes one buffer of Size bytes that Fill writes; times in ns (-1 for
    // none). Returns 0 when taken, else the negative flow code of the
    // pipeline (a flushing or failed pipeline).
    int Push(size_t Size, const std::function<void(uint8_t* Data)>& Fill, int64_t PtsNS, int64_t DurationNS);
    void EndOfStream();
    // Ends every wait now and later ones at once until Rearm.
    void Release();
    void Rearm();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TElementPtr FElement;
};

// Rewrites the times leaving Element's source pad into running time, with a
// segment from 0: encoders may stamp from a far offset of their own (libav's
// video encoders start at 1000 hours), which muxers that take times as they
// come (asfmux) would otherwise write. False without such a pad.
bool RebaseTimesToRunningTime(const TElementPtr& Element);

// A sink that hands each buffer to the program on the streaming thread.
class TAppSinkReader {
public:
    // Data gets each buffer (its bytes and its time stamp in ns, -1 without);
    // returning false fails the stream (the pipeline posts an error).
    // EndOfStream runs when the stream ended.
    using TDataFunc = std::function<bool(const uint8_t* Data, size_t Size, int64_t PtsNS)>;
    TAppSinkReader(const QString& ElementName, TDataFunc Data, std::function<void()> EndOfStream = {});
    ~TAppSinkReader();
    TAppSinkReader(const TAppSinkReader&) = delete;
    TAppSinkReader& operator=(const TAppSinkReader&) = delete;
    const TElementPtr& Element() const { return FElement; }
    // The caps text of the stream the sink takes (empty before the first
    // buffer).
    QString StreamCaps() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TElementPtr FElement;
};

// Waits at most TimeoutMS for the pipeline's end of stream: 1 ended,
// 0 time-out, -1 an error (its text in Error).
int PipelineWaitEndOfStream(TPipeline& Pipeline, int TimeoutMS, QString* Error = nullptr);
// The text of the first error the pipeline's bus holds, taken off the bus;
// empty when there is none.
QString PipelineTakeError(TPipeline& Pipeline);
// A new request pad of the element from the template of that name
// ("video_%u"); nullptr when it has no such template.
TPadPtr ElementRequestPad(const TElementPtr& Element, const QString& TemplateName);
// Runs the pipeline without a clock, so data flows as fast as it comes.
void PipelineUseNoClock(TPipeline& Pipeline);

} // namespace marlith::gst
