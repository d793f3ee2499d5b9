/*
 * Moves data between program memory and GStreamer pipelines. On the way in, the pipeline's
 * callbacks record demand in flags, WaitForNeedData turns those flags and the queue level into a
 * go-ahead, and Push uses up the ask and queues one buffer. Release ends the waiting until Rearm
 * allows it again. On the way out, a sink callback hands each mapped buffer to a function of the
 * owner, whose refusal becomes an error on the pipeline's bus. The callbacks run on pipeline
 * threads, so the state they share with the callers is guarded by a mutex.
 */
#include "platform/gst/GstAppStreams.h"
#include "platform/gst/GstBusErrors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace marlith::gst {

namespace gstappstreams_detail {
// Gives a borrowed pointer without taking a reference, so it is valid while the element's owner
// holds it. An empty TElementPtr gives null, which the callers test for.
GstElement* AppEl(const TElementPtr& E) {
    return E ? static_cast<GstElement*>(E->Native()) : nullptr;
}
} // namespace gstappstreams_detail
using gstappstreams_detail::AppEl;

// ----- TAppSource --------------------------------------------------------

struct TAppSource::TImpl {
    // Guards the flags, MaxBytes and Caps. It is not held during calls into the element, because
    // the element can call back into functions that take it.
    mutable std::mutex Lock;
    std::condition_variable Changed;
    // Set by need-data; cleared by enough-data, by Push and by Release.
    bool Asked = false;
    bool Released = false;
    // The pipeline asked at least once: it runs.
    bool Started = false;
    // Own copy of the element's queue limit. The starting value 1 matches the property set in the
    // constructor and means that room exists only while the queue is empty.
    uint64_t MaxBytes = 1;
    // Kept as text so that Push can apply the caps a second time.
    QString Caps;

    // A buffer left the queue: a waiting push may find room now.
    static GstPadProbeReturn BufferLeft(GstPad*, GstPadProbeInfo*, gpointer User) {
        auto* self = static_cast<TImpl*>(User);
        { std::lock_guard<std::mutex> g(self->Lock); }
        // The probe changes no guarded field. Taking and dropping the lock first makes sure that a
        // thread which has just checked its conditions is already asleep, so this wake-up reaches
        // it.
        self->Changed.notify_all();
        return GST_PAD_PROBE_OK;
    }

    static void NeedData(GstAppSrc*, guint, gpointer User) {
        auto* self = static_cast<TImpl*>(User);
        {
            std::lock_guard<std::mutex> g(self->Lock);
            self->Asked = true;
            // Stays set for good, even across Release and Rearm. From then on free room in the
            // queue counts as an ask.
            self->Started = true;
        }
        self->Changed.notify_all();
    }
    // Wakes nobody, since no thread waits for demand to end. Started stays set, so a later wait
    // can still succeed once the level drops.
    static void EnoughData(GstAppSrc*, gpointer User) {
        auto* self = static_cast<TImpl*>(User);
        std::lock_guard<std::mutex> g(self->Lock);
        self->Asked = false;
    }
};

TAppSource::TAppSource(const QString& ElementName) : FImpl(std::make_unique<TImpl>()) {
    InitializeGStreamer();
    FElement = CreateElement(QStringLiteral("appsrc"), ElementName);
    GstElement* e = AppEl(FElement);
    if (!e)
        return;
    // With block off, a push returns at once even when the queue is full, so the pacing comes from
    // WaitForNeedData. The limit is passed as guint64 because the variable argument list does no
    // conversion to the property's 64-bit type.
    g_object_set(e, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, "max-bytes", guint64(1),
                 "emit-signals", FALSE, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &TImpl::NeedData;
    callbacks.enough_data = &TImpl::EnoughData;
    // The element receives the bare address of FImpl without a reference or a destroy function,
    // which is why the destructor swaps the callbacks out.
    gst_app_src_set_callbacks(GST_APP_SRC(e), &callbacks, FImpl.get(), nullptr);
    if (GstPad* pad = gst_element_get_static_pad(e, "src")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &TImpl::BufferLeft, FImpl.get(), nullptr);
        gst_object_unref(pad);
    }
}

TAppSource::~TAppSource() {
    Release();
    if (GstElement* e = AppEl(FElement)) {
        GstAppSrcCallbacks none{};
        gst_app_src_set_callbacks(GST_APP_SRC(e), &none, nullptr, nullptr);
    }
}

// Text that does not parse gives null caps, which the element takes as no caps. The element holds
// its own reference, so the one made here is dropped.
void TAppSource::SetCaps(const QString& Caps) {
    GstElement* e = AppEl(FElement);
    if (!e)
        return;
    {
        std::lock_guard<std::mutex> g(FImpl->Lock);
        FImpl->Caps = Caps;
    }
    GstCaps* caps = gst_caps_from_string(Caps.toUtf8().constData());
    gst_app_src_set_caps(GST_APP_SRC(e), caps);
    if (caps)
        gst_caps_unref(caps);
}

void TAppSource::SetMaxBytes(uint64_t Bytes) {
    {
        std::lock_guard<std::mutex> g(FImpl->Lock);
        // Zero goes to the element unchanged, where it means no limit, but the copy is raised to 1
        // because an unsigned level can never be below 0.
        FImpl->MaxBytes = std::max<uint64_t>(Bytes, 1);
    }
    if (GstElement* e = AppEl(FElement))
        gst_app_src_set_max_bytes(GST_APP_SRC(e), Bytes);
}

// Release wins over an ask, and an ask wins over the timeout. With MaxBytes 4096 and 3000 bytes
// queued, a started source reports Asked without a new need-data call. If the element could not be
// created, the wait ends by timeout or release.
TAppSource::TWait TAppSource::WaitForNeedData(int TimeoutMS) {
    GstElement* e = AppEl(FElement);
    // Fixed once before the loop, so repeated wake-ups do not lengthen the wait. A negative
    // timeout counts as 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMS, 0));
    for (;;) {
        // The queue's level is read outside the own lock: the element
        // takes its lock for it.
        const uint64_t level = e ? gst_app_src_get_current_level_bytes(GST_APP_SRC(e)) : 0;
        std::unique_lock<std::mutex> g(FImpl->Lock);
        if (FImpl->Released)
            return TWait::Released;
        // Before the first need-data call an empty queue is no sign of demand, as the pipeline may
        // not be running yet; hence the test of Started.
        if (FImpl->Asked || (FImpl->Started && level < FImpl->MaxBytes))
            return TWait::Asked;
        const auto now = std::chrono::steady_clock::now();
        // Checked after the conditions, so a timeout of 0 still polls them once.
        if (now >= deadline)
            return TWait::TimedOut;
        // Woken by an ask, a buffer leaving the queue or a release; the
        // short step covers a level change between the read and the wait.
        FImpl->Changed.wait_for(g, std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                  std::chrono::milliseconds(20)));
    }
}

// Looks at the flag alone and ignores the queue level, so it can be false where WaitForNeedData
// would report Asked. Released is tested too, since a need-data call after Release sets Asked
// again.
bool TAppSource::NeedsData() const {
    std::lock_guard<std::mutex> g(FImpl->Lock);
    return FImpl->Asked && !FImpl->Released;
}

namespace {
// A buffer goes from the pushing thread through the pipeline's queues to
// their streaming threads, and its memory comes back to a later buffer,
// under GLib's own locks and allocator, which the thread sanitizer does not
// see. The places where this program reads or writes a buffer's fields take the
// buffer over from its last owner and hand it on, so that the sanitizer
// follows the hand-over GStreamer makes (nothing happens in other builds).
#if defined(__SANITIZE_THREAD__)
void TakeBufferOver(const GstBuffer* Buffer) { __tsan_acquire(const_cast<GstBuffer*>(Buffer)); }
void HandBufferOn(const GstBuffer* Buffer) { __tsan_release(const_cast<GstBuffer*>(Buffer)); }
#else
void TakeBufferOver(const GstBuffer*) {}
void HandBufferOn(const GstBuffer*) {}
#endif
} // namespace

// Returns 0 on success and a negative number otherwise. Negative times mean that the buffer
// carries none. It does not wait for room or look at Released; that is left to the caller.
int TAppSource::Push(size_t Size, const std::function<void(uint8_t*)>& Fill, int64_t PtsNS, int64_t DurationNS) {
    GstElement* e = AppEl(FElement);
    if (!e)
        return int(GST_FLOW_NOT_LINKED);
    // Caps set before the element started are dropped with its queue when
    // it starts: the stream gets them again before its first buffer.
    if (GstPad* pad = gst_element_get_static_pad(e, "src")) {
        const bool hasCaps = gst_pad_has_current_caps(pad);
        gst_object_unref(pad);
        QString text;
        {
            std::lock_guard<std::mutex> g(FImpl->Lock);
            text = FImpl->Caps;
        }
        if (!hasCaps && !text.isEmpty()) {
            // The element skips caps equal to the last it was given.
            gst_app_src_set_caps(GST_APP_SRC(e), nullptr);
            GstCaps* caps = gst_caps_from_string(text.toUtf8().constData());
            gst_app_src_set_caps(GST_APP_SRC(e), caps);
            if (caps)
                gst_caps_unref(caps);
        }
    }
    // The new memory is not cleared, so Fill has to write all Size bytes.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, Size, nullptr);
    if (!buffer)
        return int(GST_FLOW_ERROR);
    TakeBufferOver(buffer);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (Fill)
            Fill(map.data);
        gst_buffer_unmap(buffer, &map);
    }
    GST_BUFFER_PTS(buffer) = PtsNS >= 0 ? GstClockTime(PtsNS) : GST_CLOCK_TIME_NONE;
    // Decode time equals presentation time, which fits data pushed in the order it is shown.
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    GST_BUFFER_DURATION(buffer) = DurationNS >= 0 ? GstClockTime(DurationNS) : GST_CLOCK_TIME_NONE;
    HandBufferOn(buffer);
    {
        // The ask is used up by this buffer; the pipeline asks again once
        // it took it.
        std::lock_guard<std::mutex> g(FImpl->Lock);
        // Cleared before the push, because the pipeline may ask again from its own thread during
        // it and a later clear would erase that new ask. The lock is released first, since the
        // push can call EnoughData on this very thread.
        FImpl->Asked = false;
    }
    // The push takes over the buffer's reference, also when it fails, so there is no unref here.
    const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(e), buffer);
    // Positive codes other than OK become -1, so every non-zero result is negative.
    return flow == GST_FLOW_OK ? 0 : (int(flow) < 0 ? int(flow) : -1);
}

// The end is queued behind the buffers already pushed, which still flow out first.
void TAppSource::EndOfStream() {
    if (GstElement* e = AppEl(FElement))
        gst_app_src_end_of_stream(GST_APP_SRC(e));
}

void TAppSource::Release() {
    {
        std::lock_guard<std::mutex> g(FImpl->Lock);
        FImpl->Released = true;
        FImpl->Asked = false;
    }
    FImpl->Changed.notify_all();
}

// Clears Released alone. On a source that has started, the next wait can succeed at once if the
// queue has room.
void TAppSource::Rearm() {
    std::lock_guard<std::mutex> g(FImpl->Lock);
    FImpl->Released = false;
}

// ----- running-time rebasing ---------------------------------------------

namespace {
// Remembers each incoming time segment, sends a plain one starting at zero in its place and
// rewrites buffer times to match. With a segment starting at 5 s, base 0 and rate 1, a buffer at 7
// s leaves with 2 s. A time outside the segment becomes no time.
GstPadProbeReturn RebaseProbe(GstPad*, GstPadProbeInfo* Info, gpointer User) {
    auto* segment = static_cast<GstSegment*>(User);
    if (GST_PAD_PROBE_INFO_TYPE(Info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(Info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
            return GST_PAD_PROBE_OK;
        const GstSegment* in = nullptr;
        gst_event_parse_segment(event, &in);
        if (!in || in->format != GST_FORMAT_TIME)
            return GST_PAD_PROBE_OK;
        // Copied before the event is released, because the parsed pointer refers to memory inside
        // the event.
        gst_segment_copy_into(in, segment);
        GstSegment zero;
        gst_segment_init(&zero, GST_FORMAT_TIME);
        GstEvent* rebased = gst_event_new_segment(&zero);
        // Keeping the sequence number lets downstream elements still tie the segment to the seek
        // or start that caused it.
        gst_event_set_seqnum(rebased, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(Info) = rebased;
        return GST_PAD_PROBE_OK;
    }
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(Info)) {
        // Until a time segment has been seen there is nothing to convert with, so buffers pass
        // unchanged.
        if (segment->format != GST_FORMAT_TIME)
            return GST_PAD_PROBE_OK;
        // This may return a copy and gives up the old reference, so the result has to be stored
        // back into the probe info below.
        buffer = gst_buffer_make_writable(buffer);
        TakeBufferOver(buffer);
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            GST_BUFFER_PTS(buffer) = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_BUFFER_DTS_IS_VALID(buffer))
            GST_BUFFER_DTS(buffer) = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_DTS(buffer));
        HandBufferOn(buffer);
        GST_PAD_PROBE_INFO_DATA(Info) = buffer;
    }
    return GST_PAD_PROBE_OK;
}
} // namespace

// Returns false for an empty element or one without a "src" pad. It has to be called before data
// flows: a segment that already passed is not seen by the probe.
bool RebaseTimesToRunningTime(const TElementPtr& Element) {
    GstElement* e = AppEl(Element);
    GstPad* pad = e ? gst_element_get_static_pad(e, "src") : nullptr;
    if (!pad)
        return false;
    auto* segment = g_new0(GstSegment, 1);
    // The undefined format marks that no segment has arrived, which RebaseProbe tests.
    gst_segment_init(segment, GST_FORMAT_UNDEFINED);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &RebaseProbe, segment, [](gpointer Data) { g_free(Data); });
    gst_object_unref(pad);
    return true;
}

// ----- TAppSinkReader ----------------------------------------------------

struct TAppSinkReader::TImpl {
    TDataFunc Data;
    std::function<void()> EosFunc;
    mutable std::mutex Lock;
    QString Caps;

    // Runs on the streaming thread. A null sample means the stream ended or the sink was stopped.
    // The caps and buffer are borrowed from the sample, so the single unref at the end covers
    // them.
    static GstFlowReturn NewSample(GstAppSink* Sink, gpointer User) {
        auto* self = static_cast<TImpl*>(User);
        GstSample* sample = gst_app_sink_pull_sample(Sink);
        if (!sample)
            return GST_FLOW_EOS;
        GstFlowReturn result = GST_FLOW_OK;
        if (GstCaps* caps = gst_sample_get_caps(sample)) {
            std::lock_guard<std::mutex> g(self->Lock);
            // The first caps are kept; later changes in the stream do not replace them.
            if (self->Caps.isEmpty()) {
                gchar* text = gst_caps_to_string(caps);
                self->Caps = QString::fromUtf8(text);
                g_free(text);
            }
        }
        if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                TakeBufferOver(buffer);
                const int64_t pts = GST_BUFFER_PTS_IS_VALID(buffer) ? int64_t(GST_BUFFER_PTS(buffer)) : -1;
                HandBufferOn(buffer);
                // The memory is mapped just for this call, so the function must copy what it wants
                // to keep. A time of -1 means the buffer has none. A false return posts an error,
                // which PipelineWaitEndOfStream reports as -1 with its text.
                if (self->Data && !self->Data(map.data, map.size, pts))
                    result = GST_FLOW_ERROR;
                gst_buffer_unmap(buffer, &map);
            }
        }
        gst_sample_unref(sample);
        if (result == GST_FLOW_ERROR)
            GST_ELEMENT_ERROR(Sink, RESOURCE, WRITE, ("the writer refused the data"), (nullptr));
        return result;
    }
    static void Eos(GstAppSink*, gpointer User) {
        auto* self = static_cast<TImpl*>(User);
        if (self->EosFunc)
            self->EosFunc();
    }
};

TAppSinkReader::TAppSinkReader(const QString& ElementName, TDataFunc Data, std::function<void()> EndOfStream)
    : FImpl(std::make_unique<TImpl>()) {
    InitializeGStreamer();
    // Both functions are stored before the callbacks are installed and not changed afterwards, so
    // the streaming thread reads them without the lock.
    FImpl->Data = std::move(Data);
    FImpl->EosFunc = std::move(EndOfStream);
    FElement = CreateElement(QStringLiteral("appsink"), ElementName);
    GstElement* e = AppEl(FElement);
    if (!e)
        return;
    // Without sync, samples arrive as fast as the pipeline makes them instead of at their clock
    // times. Without async, the sink does not hold up state changes until a first buffer arrives.
    g_object_set(e, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &TImpl::NewSample;
    callbacks.eos = &TImpl::Eos;
    gst_app_sink_set_callbacks(GST_APP_SINK(e), &callbacks, FImpl.get(), nullptr);
}

TAppSinkReader::~TAppSinkReader() {
    if (GstElement* e = AppEl(FElement)) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(e), &none, nullptr, nullptr);
    }
}

// Empty until a sample with caps has come through.
QString TAppSinkReader::StreamCaps() const {
    std::lock_guard<std::mutex> g(FImpl->Lock);
    return FImpl->Caps;
}

// ----- pipeline helpers --------------------------------------------------

int PipelineWaitEndOfStream(TPipeline& Pipeline, int TimeoutMS, QString* Error) {
    // Returns 1 at the end of the stream, 0 on timeout and -1 on an error or without a pipeline.
    // Error is written just when an error message was received.
    auto* pipeline = static_cast<GstElement*>(Pipeline.Native());
    if (!pipeline)
        return -1;
    GstBus* bus = gst_element_get_bus(pipeline);
    // Messages of other types met while waiting are taken off the bus and dropped. The cast comes
    // before the multiplication to keep it in 64 bits: 1500 ms is 1,500,000,000 ns.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, GstClockTime(std::max(TimeoutMS, 0)) * GST_MSECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!msg)
        return 0;
    int result = 1;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        result = -1;
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        if (Error)
            *Error = err ? QString::fromUtf8(err->message) : QStringLiteral("error");
        if (err)
            g_error_free(err);
    }
    gst_message_unref(msg);
    return result;
}

QString PipelineTakeError(TPipeline& Pipeline) {
    return TakeBusErrorText(static_cast<GstElement*>(Pipeline.Native()));
}

// The template is looked up first, so an unknown name gives an empty pointer without a request.
// The reference that comes with the new pad is passed to TPad::Adopt.
TPadPtr ElementRequestPad(const TElementPtr& Element, const QString& TemplateName) {
    GstElement* e = AppEl(Element);
    if (!e || !gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(e), TemplateName.toUtf8().constData()))
        return nullptr;
    GstPad* pad = gst_element_request_pad_simple(e, TemplateName.toUtf8().constData());
    return pad ? TPad::Adopt(pad) : nullptr;
}

// A null clock is a fixed choice, so the pipeline does not pick one itself and its sinks do not
// wait for buffer times.
void PipelineUseNoClock(TPipeline& Pipeline) {
    if (auto* pipeline = static_cast<GstElement*>(Pipeline.Native()))
        gst_pipeline_use_clock(GST_PIPELINE(pipeline), nullptr);
}

} // namespace marlith::gst
