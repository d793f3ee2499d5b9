/*
 * Builds and drives a pipeline that decodes one audio stream of a file or URI and hands its PCM to
 * a consumer or plays it. Create links the fixed chain first; the decoder's pads come later, and
 * OnPadAdded joins the wanted one to audioconvert and the rest to fake sinks. From there the
 * appsink callbacks carry format, samples and end of stream to the consumer on the streaming
 * thread, while SetState and Seek act from the caller's side. TImpl is the state both sides share,
 * so it has to outlive the callbacks, which the destructor ensures by stopping the pipeline first.
 */
#include "platform/gst/GstAudioReaderPipeline.h"
#include "platform/gst/GstBusErrors.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <mutex>

namespace marlith::gst {

// What the GStreamer callbacks get as their user data, as a raw pointer; the reader's FImpl keeps
// it alive.
struct TAudioReaderPipeline::TImpl {
    // Atomic because the streaming threads load it while the destructor clears it on another
    // thread.
    std::atomic<IAudioSampleConsumer*> Consumer{nullptr};
    GstElement* Pipeline = nullptr; // not owned
    GstElement* Convert = nullptr;  // not owned
    int32_t WantedIndex = 0;
    // Guards AudioPadsSeen and Linked, which the decoder's signal handlers read and change.
    std::mutex Lock;
    int32_t AudioPadsSeen = 0;
    bool Linked = false;
    // The same flag as the reader's FAudioMissing, so GetState sees what OnNoMorePads finds.
    std::shared_ptr<std::atomic<bool>> Missing;
    GstCaps* LastCaps = nullptr; // streaming thread only
    // The consumer's answer to the latest caps; it holds for each buffer until the caps change.
    bool FormatAccepted = false;
};

namespace gstaudioreader_detail {

using TImpl = TAudioReaderPipeline::TImpl;

// Text with "://" passes unchanged as a URI. Anything else counts as a file name: it is made
// absolute against the current directory and encoded (a space becomes %20), since uridecodebin
// takes full URIs.
QString UriOf(const QString& FileOrUri) {
    if (FileOrUri.contains(QLatin1String("://")))
        return FileOrUri;
    return QUrl::fromLocalFile(QFileInfo(FileOrUri).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// A stream the reader does not want ends in a sink that takes anything
// without waiting, so the demuxer never sees an unlinked pad.
void DiscardPad(GstElement* Pipeline, GstPad* Pad) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    // Without a clock and without a part in the preroll, this sink cannot hold up the pipeline's
    // change to PAUSED when its stream brings no data soon.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(Pipeline), sink);
    GstPad* in = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(Pad, in);
    gst_object_unref(in);
    // The element starts in NULL while the pipeline is already on its way up; without this step it
    // would refuse the stream's data.
    gst_element_sync_state_with_parent(sink);
}

// More channels than the reader takes, without positions audioconvert could
// mix by: channel k goes to output k mod 11, each output scaled by the
// number of inputs it gathers, so nothing is lost and nothing clips.
void SetFoldDownMatrix(GstElement* Convert, int InChannels) {
    const int outs = AudioReaderMaxChannels;
    GValue matrix = G_VALUE_INIT;
    g_value_init(&matrix, GST_TYPE_ARRAY);
    for (int o = 0; o < outs; ++o) {
        // How many inputs k have k mod 11 == o, by rounding up. With 13 inputs, output 0 gathers
        // inputs 0 and 11: (13 - 0 + 10) / 11 = 2, so each weighs 0.5. Output 2 gathers input 2
        // alone: (13 - 2 + 10) / 11 = 1.
        const int feeding = (InChannels - o + outs - 1) / outs;
        GValue row = G_VALUE_INIT;
        g_value_init(&row, GST_TYPE_ARRAY);
        // One row for each output, holding one weight for each input; audioconvert reads the
        // matrix in this layout.
        for (int i = 0; i < InChannels; ++i) {
            GValue v = G_VALUE_INIT;
            g_value_init(&v, G_TYPE_FLOAT);
            g_value_set_float(&v, i % outs == o ? 1.0f / float(feeding) : 0.0f);
            gst_value_array_append_value(&row, &v);
            g_value_unset(&v);
        }
        gst_value_array_append_value(&matrix, &row);
        g_value_unset(&row);
    }
    g_object_set_property(G_OBJECT(Convert), "mix-matrix", &matrix);
    g_value_unset(&matrix);
}

// Runs when the decoder shows a stream. Audio pads are counted in the order they appear and the
// one at WantedIndex goes to audioconvert; each other pad, audio or not, goes to DiscardPad.
void OnPadAdded(GstElement* /*Decoder*/, GstPad* Pad, gpointer Data) {
    auto* impl = static_cast<TImpl*>(Data);
    // A pad may have no negotiated caps yet; the caps it could produce then still tell the media
    // type.
    GstCaps* caps = gst_pad_get_current_caps(Pad);
    if (!caps)
        caps = gst_pad_query_caps(Pad, nullptr);
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool audio = s && g_str_has_prefix(gst_structure_get_name(s), "audio/");
    int channels = 0;
    guint64 mask = 0;
    if (s && !gst_structure_get_int(s, "channels", &channels))
        channels = 0;
    // A missing mask and a mask of 0 both mean that the channels have no known positions. The
    // structure belongs to the caps, so everything is read from it before they are released.
    const bool positioned = s && gst_structure_get(s, "channel-mask", GST_TYPE_BITMASK, &mask, nullptr) && mask != 0;
    if (caps)
        gst_caps_unref(caps);
    bool take = false;
    {
        std::lock_guard guard(impl->Lock);
        // The count before this pad is its index. With WantedIndex 1 the first audio pad compares
        // 0 and is discarded, the second compares 1 and is taken. Linked is set under the same
        // lock, so two pads cannot both be taken.
        if (audio && !impl->Linked && impl->AudioPadsSeen == impl->WantedIndex) {
            take = true;
            impl->Linked = true;
        }
        if (audio)
            ++impl->AudioPadsSeen;
    }
    if (take) {
        // The matrix has to be in place before the link, as the caps are negotiated after it.
        // Positioned channels are left to audioconvert's own mixing.
        if (channels > AudioReaderMaxChannels && !positioned)
            SetFoldDownMatrix(impl->Convert, channels);
        GstPad* in = gst_element_get_static_pad(impl->Convert, "sink");
        gst_pad_link(Pad, in);
        gst_object_unref(in);
    } else {
        DiscardPad(impl->Pipeline, Pad);
    }
}

// The decoder has shown its last pad. If none was taken the sink gets no data and the change to
// PAUSED would not finish, so the pipeline is failed with an error.
void OnNoMorePads(GstElement* /*Decoder*/, gpointer Data) {
    auto* impl = static_cast<TImpl*>(Data);
    bool missing = false;
    {
        std::lock_guard guard(impl->Lock);
        missing = !impl->Linked;
    }
    if (missing) {
        // Set before the error is posted, so whoever reacts to the message already finds the flag.
        impl->Missing->store(true);
        GST_ELEMENT_ERROR(impl->Pipeline, STREAM, NOT_IMPLEMENTED, ("The source has no such audio stream"),
                          (nullptr));
    }
}

bool FormatOfCaps(GstCaps* Caps, TAudioBufferFormat& Format) {
    GstAudioInfo info;
    if (!Caps || !gst_audio_info_from_caps(&info, Caps))
        return false;
    Format.Channels = GST_AUDIO_INFO_CHANNELS(&info);
    Format.SampleRate = GST_AUDIO_INFO_RATE(&info);
    // The width is the bits a sample takes in memory: 24 for S24LE, 32 for both S32LE and F32LE.
    Format.BitsPerSample = GST_AUDIO_INFO_WIDTH(&info);
    Format.IsFloat = GST_AUDIO_INFO_IS_FLOAT(&info);
    guint64 mask = 0;
    // The mask stays 0 when the channels have no positions or when the positions cannot be written
    // as a mask.
    if (GST_AUDIO_INFO_IS_UNPOSITIONED(&info) ||
        !gst_audio_channel_positions_to_mask(info.position, Format.Channels, FALSE, &mask))
        mask = 0;
    Format.ChannelMask = mask;
    return true;
}

// Runs for each sample on the streaming thread. A new format is announced before the first buffer
// that has it, and the thread stays inside AudioSampleArrived as long as the consumer holds the
// buffer.
GstFlowReturn OnNewSample(GstAppSink* Sink, gpointer Data) {
    auto* impl = static_cast<TImpl*>(Data);
    GstSample* sample = gst_app_sink_pull_sample(Sink);
    if (!sample)
        return GST_FLOW_FLUSHING;
    IAudioSampleConsumer* consumer = impl->Consumer.load();
    GstCaps* caps = gst_sample_get_caps(sample);
    // Comparing pointers is enough because LastCaps keeps a reference: the old caps' address
    // cannot be reused for new ones while it is held.
    if (consumer && caps && caps != impl->LastCaps) {
        TAudioBufferFormat format;
        impl->FormatAccepted = FormatOfCaps(caps, format) && consumer->AudioFormatChanged(format);
        gst_caps_replace(&impl->LastCaps, caps);
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (consumer && buffer && impl->FormatAccepted) {
        int64_t streamTime = -1;
        const GstSegment* segment = gst_sample_get_segment(sample);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            // Stream time, not running time: after a flushing seek to P the
            // first buffer stands at P.
            const guint64 st = segment && segment->format == GST_FORMAT_TIME
                                   ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts)
                                   : pts;
            // A time outside the segment has no stream time and leaves -1. Otherwise ns become
            // 100-ns units: 1,500,000,000 ns gives 15,000,000.
            if (GST_CLOCK_TIME_IS_VALID(st))
                streamTime = int64_t(st / 100);
        }
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The data pointer is valid during this call; the buffer is unmapped right after, so a
            // consumer that needs the bytes later has to copy them.
            consumer->AudioSampleArrived(streamTime, GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT),
                                         map.data, int64_t(map.size));
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    // A refused format ends the stream here with a negotiation error instead of dropping its
    // buffers silently.
    return impl->FormatAccepted ? GST_FLOW_OK : GST_FLOW_NOT_NEGOTIATED;
}

void OnEos(GstAppSink* /*Sink*/, gpointer Data) {
    if (IAudioSampleConsumer* c = static_cast<TImpl*>(Data)->Consumer.load())
        c->AudioEndOfStream();
}

// Sees flush events before the appsink handles them. The start has to reach the consumer at once,
// since a flush stop waits for the streaming thread, which may be held in AudioSampleArrived.
// Returning OK lets the event pass on.
GstPadProbeReturn OnFlush(GstPad* /*Pad*/, GstPadProbeInfo* Info, gpointer Data) {
    IAudioSampleConsumer* c = static_cast<TImpl*>(Data)->Consumer.load();
    GstEvent* e = GST_PAD_PROBE_INFO_EVENT(Info);
    if (c && e) {
        if (GST_EVENT_TYPE(e) == GST_EVENT_FLUSH_START)
            c->AudioFlushStart();
        else if (GST_EVENT_TYPE(e) == GST_EVENT_FLUSH_STOP)
            c->AudioFlushStop();
    }
    return GST_PAD_PROBE_OK;
}

GstState StateOf(TPipelineState State) {
    static const GstState states[] = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
    // The enum's value is the index, so the table has to keep the enum's order.
    return states[size_t(State)];
}

TPipelineState FromGst(GstState State) {
    switch (State) {
    case GST_STATE_PLAYING:
        return TPipelineState::Playing;
    case GST_STATE_PAUSED:
        return TPipelineState::Paused;
    case GST_STATE_READY:
        return TPipelineState::Ready;
    default:
        return TPipelineState::Null;
    }
}

GstElement* El(const TElementPtr& E) { return E ? GST_ELEMENT(E->Native()) : nullptr; }

} // namespace gstaudioreader_detail

using namespace gstaudioreader_detail;

QString AudioReaderCapsText() {
    return QStringLiteral("audio/x-raw,format=(string){U8,S16LE,S24LE,S32LE,F32LE},layout=(string)interleaved,"
                          "channels=(int)[1,%1]")
        .arg(AudioReaderMaxChannels);
}

std::unique_ptr<TAudioReaderPipeline> TAudioReaderPipeline::Create(const QString& FileOrUri, int32_t AudioStreamIndex,
                                                                   IAudioSampleConsumer* Consumer,
                                                                   const QString& ManualSink, QString* Error) {
    // Returning drops the half-built reader; its destructor copes with that, as FImpl is still
    // empty at each failure.
    auto fail = [Error](const QString& Why) {
        if (Error)
            *Error = Why;
        return std::unique_ptr<TAudioReaderPipeline>();
    };
    if (!InitializeGStreamer())
        return fail(QStringLiteral("GStreamer could not start"));
    std::unique_ptr<TAudioReaderPipeline> p(new TAudioReaderPipeline());
    p->FPipeline = std::make_unique<TPipeline>();
    p->FConsumer = Consumer;
    p->FSource = CreateElement(QStringLiteral("uridecodebin"));
    p->FConvert = CreateElement(QStringLiteral("audioconvert"));
    if (!p->FPipeline->IsValid() || !p->FSource || !p->FConvert)
        return fail(QStringLiteral("uridecodebin or audioconvert missing"));
    g_object_set(El(p->FSource), "uri", UriOf(FileOrUri).toUtf8().constData(), nullptr);
    if (Consumer) {
        p->FCaps = CreateElement(QStringLiteral("capsfilter"));
        p->FSink = CreateElement(QStringLiteral("appsink"), QStringLiteral("KTR AudioRenderer"));
        if (!p->FCaps || !p->FSink)
            return fail(QStringLiteral("capsfilter or appsink missing"));
        GstCaps* caps = gst_caps_from_string(AudioReaderCapsText().toUtf8().constData());
        g_object_set(El(p->FCaps), "caps", caps, nullptr);
        g_object_set(El(p->FSink), "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", FALSE, nullptr);
        gst_caps_unref(caps);
    } else {
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        // Without a consumer FCaps holds the resampler in the capsfilter's place. The new
        // element's floating reference becomes a real one before the wrapper takes it over.
        p->FCaps = resample ? TElement::Adopt(gst_object_ref_sink(resample)) : nullptr;
        p->FVolume = CreateElement(QStringLiteral("volume"), QStringLiteral("KTR AudioVolume"));
        GError* err = nullptr;
        // TRUE gives the bin ghost pads for its unlinked pads, so a chain of several elements
        // links like a single sink.
        GstElement* sink = gst_parse_bin_from_description(ManualSink.toUtf8().constData(), TRUE, &err);
        if (err) {
            const QString why = QString::fromUtf8(err->message);
            g_error_free(err);
            if (sink)
                gst_object_unref(sink);
            return fail(why);
        }
        p->FSink = sink ? TElement::Adopt(gst_object_ref_sink(sink)) : nullptr;
        if (!p->FCaps || !p->FVolume || !p->FSink)
            return fail(QStringLiteral("audioresample, volume or the sound sink missing"));
    }
    // Elements have to share a parent before they can be linked. FVolume is null when there is a
    // consumer and is skipped.
    for (const TElementPtr& e : {p->FSource, p->FConvert, p->FCaps, p->FVolume, p->FSink})
        if (e && !p->FPipeline->AddElement(e))
            return fail(QStringLiteral("the pipeline refused an element"));
    GstElement* tail = El(p->FConvert);
    const bool linked = gst_element_link(tail, El(p->FCaps)) &&
                        (p->FVolume ? gst_element_link_many(El(p->FCaps), El(p->FVolume), El(p->FSink), nullptr)
                                    : gst_element_link(El(p->FCaps), El(p->FSink)));
    if (!linked)
        return fail(QStringLiteral("the audio chain did not link"));

    auto impl = std::make_shared<TImpl>();
    impl->Consumer.store(Consumer);
    impl->Pipeline = GST_ELEMENT(p->FPipeline->Native());
    impl->Convert = El(p->FConvert);
    impl->WantedIndex = std::max(AudioStreamIndex, 0);
    impl->Missing = p->FAudioMissing;
    p->FImpl = impl;
    // Connected while the pipeline has not started, so no pad can appear unnoticed.
    g_signal_connect(El(p->FSource), "pad-added", G_CALLBACK(OnPadAdded), impl.get());
    g_signal_connect(El(p->FSource), "no-more-pads", G_CALLBACK(OnNoMorePads), impl.get());
    if (Consumer) {
        GstAppSinkCallbacks callbacks{};
        callbacks.eos = OnEos;
        callbacks.new_sample = OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(El(p->FSink)), &callbacks, impl.get(), nullptr);
        GstPad* in = gst_element_get_static_pad(El(p->FSink), "sink");
        gst_pad_add_probe(in, GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_FLUSH), OnFlush, impl.get(), nullptr);
        gst_object_unref(in);
    }
    return p;
}

TAudioReaderPipeline::~TAudioReaderPipeline() {
    if (FImpl) {
        // Has to come before the change to NULL, which waits for the streaming thread: a consumer
        // still holding a buffer would block it for good.
        if (IAudioSampleConsumer* c = FImpl->Consumer.load())
            c->AudioStateChanging(TPipelineState::Null);
    }
    if (FPipeline && FPipeline->IsValid())
        gst_element_set_state(GST_ELEMENT(FPipeline->Native()), GST_STATE_NULL);
    if (FImpl) {
        // The streaming threads have stopped: nothing calls back any more.
        FImpl->Consumer.store(nullptr);
        if (FSource)
            g_signal_handlers_disconnect_by_data(El(FSource), FImpl.get());
        // The sink is an appsink only when there was a consumer; a manual sink has no such
        // callbacks.
        if (FConsumer && FSink) {
            GstAppSinkCallbacks none{};
            gst_app_sink_set_callbacks(GST_APP_SINK(El(FSink)), &none, nullptr, nullptr);
        }
        gst_caps_replace(&FImpl->LastCaps, nullptr);
    }
    FSink.reset();
    FVolume.reset();
    FCaps.reset();
    FConvert.reset();
    FSource.reset();
    FPipeline.reset();
}

TPadPtr TAudioReaderPipeline::SinkPad() const {
    if (!FSink)
        return nullptr;
    return TPad::Adopt(gst_element_get_static_pad(El(FSink), "sink"));
}

bool TAudioReaderPipeline::SetState(TPipelineState State) {
    // The consumer hears of the change first, so it can let go of a held buffer that the change
    // might wait for.
    if (IAudioSampleConsumer* c = FImpl ? FImpl->Consumer.load() : nullptr)
        c->AudioStateChanging(State);
    return gst_element_set_state(GST_ELEMENT(FPipeline->Native()), StateOf(State)) != GST_STATE_CHANGE_FAILURE;
}

int TAudioReaderPipeline::GetState(int TimeoutMS, TPipelineState& Current, QString* Error) {
    GstElement* p = GST_ELEMENT(FPipeline->Native());
    GstState now = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    // A negative TimeoutMS counts as 0 and just polls. The cast comes before the multiplication so
    // that long waits do not overflow an int.
    const GstStateChangeReturn r =
        gst_element_get_state(p, &now, &pending, GstClockTime(std::max(TimeoutMS, 0)) * GST_MSECOND);
    Current = FromGst(now);
    if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
        return 1;
    // A missing stream turns "still changing" into a failure, as waiting longer would not help.
    if (r == GST_STATE_CHANGE_ASYNC && !FAudioMissing->load())
        return 0;
    if (Error) {
        *Error = FAudioMissing->load() ? QStringLiteral("no such audio stream") : QStringLiteral("state change failed");
        // The bus text is taken off the bus, so a second call may find just the general reason.
        const QString text = TakeBusErrorText(p);
        if (!text.isEmpty())
            *Error = text;
    }
    return -1;
}

bool TAudioReaderPipeline::Seek(int64_t Start, int64_t Stop, double Rate) {
    const bool withStop = Stop > Start;
    // A rate of 0 is not valid for a seek and becomes 1.0. Times go from 100-ns units to ns: Start
    // 10,000,000 asks for 1,000,000,000 ns, one second. Without a Stop above Start no change of
    // the end is requested.
    return gst_element_seek(GST_ELEMENT(FPipeline->Native()), Rate != 0 ? Rate : 1.0, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                            gint64(std::max<int64_t>(Start, 0)) * 100,
                            withStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                            withStop ? gint64(Stop) * 100 : gint64(GST_CLOCK_TIME_NONE));
}

int64_t TAudioReaderPipeline::Duration() {
    gint64 d = 0;
    if (!gst_element_query_duration(GST_ELEMENT(FPipeline->Native()), GST_FORMAT_TIME, &d) || d <= 0)
        return 0;
    return int64_t(d / 100);
}

bool TAudioReaderPipeline::Position(int64_t& Position) {
    gint64 pos = 0;
    // On failure the caller's Position keeps its value.
    if (!gst_element_query_position(GST_ELEMENT(FPipeline->Native()), GST_FORMAT_TIME, &pos) || pos < 0)
        return false;
    Position = int64_t(pos / 100);
    return true;
}

bool TAudioReaderPipeline::SetVolume(double Factor) {
    if (!FVolume)
        return false;
    // The volume element takes factors from 0 to 10; 12.5 is set as 10.
    g_object_set(El(FVolume), "volume", std::clamp(Factor, 0.0, 10.0), nullptr);
    return true;
}

double TAudioReaderPipeline::Volume() const {
    if (!FVolume)
        return 1.0;
    gdouble v = 1.0;
    g_object_get(El(FVolume), "volume", &v, nullptr);
    return v;
}

} // namespace marlith::gst
