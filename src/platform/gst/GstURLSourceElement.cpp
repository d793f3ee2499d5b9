/*
 * A bin wraps uridecodebin and offers the raw audio and video streams it decodes as numbered ghost
 * pads. URLSourceOpen starts the decoder and waits while PadAdded records the streams and
 * MakeChain holds their data back; it then returns to ready, lifts the holds and adds the pads.
 * When the bin pauses later, the decoder adds its pads again and PadAdded links them to the
 * existing chains by number. The streaming threads and the owner's calls share one TState under
 * its mutex, and client callbacks run with that mutex released.
 */
#include "platform/gst/GstURLSourceElement.h"

#include "platform/gst/GstStaticPlugin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gst/gst.h>
#include <mutex>
#include <new>

namespace marlith::gst {

namespace urlsource_detail {

// The raw video formats the source offers: YUY2, 32-bit RGB, RGB565 and
// RGB555 (24-bit RGB is not among them).
constexpr const char* KeptVideoCaps = "video/x-raw, format=(string){ YUY2, BGRx, RGB16, RGB15 }";

// One pad of the decoder, in order of appearance. A stream that is not kept has no elements and no
// ghost pad, but still uses up its number.
struct TStream {
    int32_t Number = 0;
    bool Video = false;
    bool Kept = false;
    QString Caps;
    GstElement* Convert = nullptr; // owned by the bin
    GstElement* Filter = nullptr;
    GstPad* Ghost = nullptr; // owned by the element
    // Id of the probe that holds the chain's end during discovery; 0 once it is removed.
    gulong Block = 0;
};

struct TState {
    std::mutex Lock;
    std::condition_variable Changed;
    GstElement* Decoder = nullptr; // owned by the bin
    std::vector<TStream> Streams;
    int32_t NextPad = 0;
    bool Discovering = false, NoMorePads = false;
    QString Error;
    std::shared_ptr<IURLSourceClient> Client;
    // Hands out a strong reference, so the client survives a callback in progress even if it is
    // replaced meanwhile. The callback can then run without Lock, which the client's own calls
    // into this element may need.
    std::shared_ptr<IURLSourceClient> TakeClient() {
        std::lock_guard lock(Lock);
        return Client;
    }
};

// GObject allocates this struct and casts between it and its parent types, so Parent must stay the
// first member. C++ state lives behind S, because GObject runs no C++ constructors or destructors
// for it.
struct KtrUrlSource {
    GstBin Parent;
    // Atomic: the element is made on one thread and its callbacks run on
    // the streaming threads, handed over by GStreamer's own locks, which the
    // thread sanitizer does not see.
    std::atomic<TState*> S;
};
struct KtrUrlSourceClass {
    GstBinClass ParentClass;
};

GType ktr_url_source_get_type();
G_DEFINE_TYPE(KtrUrlSource, ktr_url_source, GST_TYPE_BIN)

KtrUrlSource* Self(const TElementPtr& Element) {
    // Elements of any other type are turned away here, which makes the cast below valid for the
    // public functions that go through Self.
    if (!Element || !G_TYPE_CHECK_INSTANCE_TYPE(Element->Native(), ktr_url_source_get_type()))
        return nullptr;
    return static_cast<KtrUrlSource*>(Element->Native());
}

// Returning OK from a blocking probe leaves the pad blocked; the block ends when the probe is
// removed or the pad is flushed or shut down.
GstPadProbeReturn Hold(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }

struct TProbeData {
    KtrUrlSource* Self;
    int32_t Number;
};

GstPadProbeReturn VideoDelivered(GstPad*, GstPadProbeInfo*, gpointer Data) {
    auto* d = static_cast<TProbeData*>(Data);
    if (std::shared_ptr<IURLSourceClient> c = d->Self->S.load()->TakeClient())
        c->URLSourceVideoDelivered(d->Number, GST_STATE(d->Self) == GST_STATE_PLAYING);
    return GST_PAD_PROBE_OK;
}

// Makes the converter chain of a kept stream in the bin, held at its end
// until the bin is ready again.
void MakeChain(KtrUrlSource* Self, TStream& S) {
    S.Convert = gst_element_factory_make(S.Video ? "videoconvert" : "audioconvert", nullptr);
    S.Filter = gst_element_factory_make("capsfilter", nullptr);
    // If either plugin is missing, the stream is still listed but no longer kept, and whichever
    // element was made is released, as no bin owns it yet.
    if (!S.Convert || !S.Filter) {
        if (S.Convert)
            gst_object_unref(S.Convert);
        if (S.Filter)
            gst_object_unref(S.Filter);
        S.Convert = S.Filter = nullptr;
        S.Kept = false;
        return;
    }
    GstCaps* caps = gst_caps_from_string(S.Video ? KeptVideoCaps : "audio/x-raw");
    g_object_set(S.Filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(Self), S.Convert, S.Filter, nullptr);
    gst_element_link(S.Convert, S.Filter);
    GstPad* out = gst_element_get_static_pad(S.Filter, "src");
    // No ghost pad exists during discovery. Without this block the first buffer would run into an
    // unlinked pad and the decoder would stop with a not-linked error.
    S.Block = gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, Hold, nullptr, nullptr);
    if (S.Video)
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, VideoDelivered, new TProbeData{Self, S.Number},
                          [](gpointer D) { delete static_cast<TProbeData*>(D); });
    gst_object_unref(out);
    // The downstream element is started first, so that the filter is ready to accept data by the
    // time the converter can push any.
    gst_element_sync_state_with_parent(S.Filter);
    gst_element_sync_state_with_parent(S.Convert);
}

void LinkToChain(GstPad* Pad, const TStream& S) {
    GstPad* in = gst_element_get_static_pad(S.Convert, "sink");
    if (in && !gst_pad_is_linked(in))
        gst_pad_link(Pad, in);
    if (in)
        gst_object_unref(in);
}

void PadAdded(GstElement*, GstPad* Pad, gpointer Data) {
    auto* self = static_cast<KtrUrlSource*>(Data);
    TState& s = *self->S;
    GstCaps* caps = gst_pad_get_current_caps(Pad);
    // A pad has no current caps before it is negotiated; what it could offer is then used instead.
    if (!caps)
        caps = gst_pad_query_caps(Pad, nullptr);
    QString text;
    QString name;
    // Empty and ANY caps have no structure to take a name from. The name then stays empty and the
    // stream is not kept.
    if (caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
        gchar* t = gst_caps_to_string(caps);
        text = QString::fromUtf8(t);
        g_free(t);
        name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
    }
    if (caps)
        gst_caps_unref(caps);
    std::lock_guard lock(s.Lock);
    // Counts kept and other pads alike, since the number is what identifies a stream when the
    // decoder opens again. Video, subtitles and audio get 0, 1 and 2, and the kept ones become
    // Out0 and Out2.
    const int32_t number = s.NextPad++;
    if (s.Discovering) {
        TStream st;
        st.Number = number;
        st.Video = name == QLatin1String("video/x-raw");
        st.Kept = st.Video || name == QLatin1String("audio/x-raw");
        st.Caps = text;
        if (st.Kept)
            MakeChain(self, st);
        if (st.Kept)
            LinkToChain(Pad, st);
        s.Streams.push_back(st);
    } else {
        // After discovery no chain is made: a new pad only joins the one with its number. Pads of
        // streams that were not kept stay unlinked.
        for (const TStream& st : s.Streams)
            if (st.Number == number && st.Kept)
                LinkToChain(Pad, st);
    }
}

void NoMorePads(GstElement*, gpointer Data) {
    TState& s = *static_cast<KtrUrlSource*>(Data)->S;
    std::lock_guard lock(s.Lock);
    // Set under the lock that the wait in URLSourceOpen holds while it tests the flag, so the
    // change cannot slip in between its test and its sleep.
    s.NoMorePads = true;
    s.Changed.notify_all();
}

GstBinClass* BinParent() { return GST_BIN_CLASS(ktr_url_source_parent_class); }

void HandleMessage(GstBin* Bin, GstMessage* M) {
    TState& s = *reinterpret_cast<KtrUrlSource*>(Bin)->S;
    if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_BUFFERING) {
        gint percent = 0;
        gst_message_parse_buffering(M, &percent);
        gint64 left = -1;
        gst_message_parse_buffering_stats(M, nullptr, nullptr, nullptr, &left);
        if (std::shared_ptr<IURLSourceClient> c = s.TakeClient())
            c->URLSourceBuffering(percent, left);
    } else if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(M, &error, nullptr);
        std::lock_guard lock(s.Lock);
        // Only the first error during discovery is stored, as later ones are often just its
        // consequences. Errors during playback are not stored and reach the application through
        // the parent class below.
        if (s.Discovering && s.Error.isEmpty())
            s.Error = error ? QString::fromUtf8(error->message) : QStringLiteral("decoder error");
        s.Changed.notify_all();
        if (error)
            g_error_free(error);
    }
    // Must come last: the parent takes ownership of the message, so M may not be read afterwards.
    BinParent()->handle_message(Bin, M);
}

GstStateChangeReturn ChangeState(GstElement* E, GstStateChange T) {
    TState& s = *reinterpret_cast<KtrUrlSource*>(E)->S;
    if (T == GST_STATE_CHANGE_READY_TO_PAUSED) {
        // The decoder adds its pads again, in the same order.
        std::lock_guard lock(s.Lock);
        s.NextPad = 0;
    }
    const GstStateChangeReturn r = GST_ELEMENT_CLASS(ktr_url_source_parent_class)->change_state(E, T);
    // Told after the parent class has acted, whatever the result, so the callback alone does not
    // mean that the transition succeeded.
    if (std::shared_ptr<IURLSourceClient> c = s.TakeClient())
        c->URLSourceStateChanged();
    return r;
}

void Release(KtrUrlSource* Self) {
    TState& s = *Self->S;
    std::vector<TStream> streams;
    GstElement* decoder = nullptr;
    {
        std::lock_guard lock(s.Lock);
        // The fields are taken over under the lock and torn down without it. Stopping an element
        // waits for its streaming threads, and their callbacks take the same lock, so holding it
        // here could deadlock. A second call finds nothing left to do.
        streams.swap(s.Streams);
        decoder = s.Decoder;
        s.Decoder = nullptr;
        s.Discovering = false;
    }
    if (decoder) {
        // An element has to be in the NULL state before its last reference goes, and removing it
        // from the bin may drop that reference.
        gst_element_set_state(decoder, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(Self), decoder);
    }
    for (TStream& st : streams) {
        if (st.Ghost)
            gst_element_remove_pad(GST_ELEMENT(Self), st.Ghost);
        for (GstElement* e : {st.Convert, st.Filter})
            if (e) {
                gst_element_set_state(e, GST_STATE_NULL);
                gst_bin_remove(GST_BIN(Self), e);
            }
    }
}

void Finalize(GObject* Object) {
    auto* self = reinterpret_cast<KtrUrlSource*>(Object);
    // The state is deleted here and not in Dispose, because the parent's dispose still takes the
    // bin's children apart and the overrides above read S while that happens.
    delete self->S.exchange(nullptr);
    G_OBJECT_CLASS(ktr_url_source_parent_class)->finalize(Object);
}

void Dispose(GObject* Object) {
    auto* self = reinterpret_cast<KtrUrlSource*>(Object);
    // GObject may run dispose more than once, so this only drops the client, which can be
    // repeated. Letting go here also breaks a reference cycle if the client holds the element.
    if (self->S) {
        std::lock_guard lock(self->S.load()->Lock);
        self->S.load()->Client.reset();
    }
    G_OBJECT_CLASS(ktr_url_source_parent_class)->dispose(Object);
}

void ktr_url_source_class_init(KtrUrlSourceClass* Class) {
    GObjectClass* object = G_OBJECT_CLASS(Class);
    object->finalize = Finalize;
    object->dispose = Dispose;
    GstElementClass* element = GST_ELEMENT_CLASS(Class);
    gst_element_class_set_static_metadata(element, "KTR URLStreamingSource", "Source/Network",
                                          "Decoded streams of a network address, one pad per stream",
                                          "marlith");
    element->change_state = ChangeState;
    GST_BIN_CLASS(Class)->handle_message = HandleMessage;
}

void ktr_url_source_init(KtrUrlSource* Self) {
    // Published by an atomic store, which the streaming threads' loads
    // follow (the constructor's own write is not atomic).
    new (&Self->S) std::atomic<TState*>(nullptr);
    Self->S.store(new TState, std::memory_order_release);
}

gboolean PluginInit(GstPlugin* Plugin) {
    // With rank NONE automatic plugging passes the element over; it is made by its factory name.
    return gst_element_register(Plugin, URLSourceFactoryName, GST_RANK_NONE, ktr_url_source_get_type());
}

} // namespace urlsource_detail

bool RegisterURLSourceElement() {
    // The static runs the registration once, even with several threads calling, and keeps the
    // result, so a failure is not tried again.
    static const bool ok = RegisterStaticPlugin("KTR_DSURLStreamingSource", "The program's own network-stream source",
                                                urlsource_detail::PluginInit);
    return ok;
}

bool SetURLSourceClient(const TElementPtr& Element, std::shared_ptr<IURLSourceClient> Client) {
    urlsource_detail::KtrUrlSource* self = urlsource_detail::Self(Element);
    if (!self)
        return false;
    std::lock_guard lock(self->S.load()->Lock);
    self->S.load()->Client = std::move(Client);
    return true;
}

std::shared_ptr<IURLSourceClient> URLSourceClient(const TElementPtr& Element) {
    urlsource_detail::KtrUrlSource* self = urlsource_detail::Self(Element);
    return self ? self->S.load()->TakeClient() : nullptr;
}

void URLSourceRelease(const TElementPtr& Element) {
    if (urlsource_detail::KtrUrlSource* self = urlsource_detail::Self(Element))
        urlsource_detail::Release(self);
}

bool URLSourceIsOpen(const TElementPtr& Element) {
    urlsource_detail::KtrUrlSource* self = urlsource_detail::Self(Element);
    if (!self)
        return false;
    std::lock_guard lock(self->S.load()->Lock);
    return self->S.load()->Decoder != nullptr;
}

bool URLSourceOpen(const TElementPtr& Element, const QString& Uri, int32_t TimeoutMS,
                   std::vector<TURLSourceStream>& Streams, QString* Error, const std::function<bool()>& Abort) {
    using namespace urlsource_detail;
    Streams.clear();
    KtrUrlSource* self = Self(Element);
    // Common way out of a failed open: it reports the reason and removes whatever was built so
    // far. Streams is still empty at every call.
    auto fail = [&](const QString& Why) {
        if (Error)
            *Error = Why;
        if (self)
            Release(self);
        return false;
    };
    if (!self)
        return fail(QStringLiteral("not a URL source"));
    Release(self);
    TState& s = *self->S;
    GstElement* decoder = gst_element_factory_make("uridecodebin", "reader");
    if (!decoder)
        return fail(QStringLiteral("uridecodebin is not installed"));
    const QByteArray uri = Uri.toUtf8();
    // Downloaded into a temporary file where the format allows, so that a
    // seek within what has come needs no new request. The file goes into
    // the user's cache folder, which a fresh home may not have yet: without
    // it the stream is only buffered in memory.
    const bool download = g_mkdir_with_parents(g_get_user_cache_dir(), 0700) == 0;
    g_object_set(decoder, "uri", uri.constData(), "use-buffering", TRUE, "download", download ? TRUE : FALSE,
                 nullptr);
    // Connected before the decoder can start, so that no pad is announced unheard.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(PadAdded), self);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(NoMorePads), self);
    {
        std::lock_guard lock(s.Lock);
        s.Decoder = decoder;
        s.Discovering = true;
        s.NoMorePads = false;
        s.Error.clear();
        s.NextPad = 0;
    }
    gst_bin_add(GST_BIN(self), decoder);
    GstElement* e = GST_ELEMENT(self);
    GstObject* parent = gst_object_get_parent(GST_OBJECT(e));
    GstState parentState = GST_STATE_NULL;
    const bool hasParent = parent != nullptr;
    if (parent) {
        // Only the state is needed, so the parent's reference is dropped at once. It decides at
        // the end whether the bin goes back to NULL or stays ready.
        parentState = GST_STATE(parent);
        gst_object_unref(parent);
    }
    bool found = false;
    QString why;
    if (gst_element_set_state(e, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        why = QStringLiteral("the decoder did not start");
    } else {
        // A negative time-out counts as 0. The steady clock keeps the deadline unaffected by
        // changes of the system time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeoutMS, 0));
        bool aborted = false;
        std::unique_lock lock(s.Lock);
        while (!s.NoMorePads && s.Error.isEmpty()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                break;
            if (Abort) {
                // Asked without the lock: the owner's answer may take locks
                // of its own.
                lock.unlock();
                aborted = Abort();
                lock.lock();
                if (aborted)
                    break;
            }
            // Sleeps for 50 ms or the time left, whichever is shorter: with 20 ms to go it waits
            // 20. A notification that arrives while Abort runs unlocked is missed, which costs one
            // such slice at most.
            s.Changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                  std::chrono::milliseconds(50)));
        }
        // An error outweighs a complete list of pads, so streams found before a failure do not
        // count as a successful open.
        found = !aborted && s.NoMorePads && s.Error.isEmpty();
        why = aborted                ? QStringLiteral("the open was broken off")
              : !s.Error.isEmpty()   ? s.Error
              : found                ? QString()
                                     : QStringLiteral("no streams within the time-out");
    }
    // Back to ready: the held streams are flushed, then let go.
    gst_element_set_state(e, GST_STATE_READY);
    std::vector<TStream> streams;
    {
        std::lock_guard lock(s.Lock);
        s.Discovering = false;
        for (TStream& st : s.Streams)
            if (st.Block && st.Filter) {
                GstPad* out = gst_element_get_static_pad(st.Filter, "src");
                // Removed only now that the bin is back in ready and the held data is gone;
                // earlier, that data would have flowed into the unlinked pad.
                gst_pad_remove_probe(out, st.Block);
                gst_object_unref(out);
                st.Block = 0;
            }
        // Works on a copy from here, since adding a pad emits signals whose handlers may call back
        // into this element and need the lock.
        streams = s.Streams;
    }
    bool kept = false;
    for (const TStream& st : streams)
        kept = kept || st.Kept;
    if (found && !kept)
        why = QStringLiteral("no audio or video stream");
    if (!found || !kept)
        return fail(why);
    for (TStream& st : streams) {
        // Streams that are not kept are reported too, so the caller can tell what the address
        // holds.
        Streams.push_back({st.Number, st.Video, st.Kept, st.Caps});
        if (!st.Kept)
            continue;
        GstPad* target = gst_element_get_static_pad(st.Filter, "src");
        const QByteArray name = QStringLiteral("Out%1").arg(st.Number).toUtf8();
        GstPad* ghost = gst_ghost_pad_new(name.constData(), target);
        gst_object_unref(target);
        gst_element_add_pad(e, ghost);
        std::lock_guard lock(s.Lock);
        // The pad is noted in the shared entry, not just in the copy, because Release finds the
        // pads to remove there.
        for (TStream& kept : s.Streams)
            if (kept.Number == st.Number)
                kept.Ghost = ghost;
    }
    // The parent's state (ready at the most: the pipeline pauses the bin).
    if (hasParent && parentState == GST_STATE_NULL)
        gst_element_set_state(e, GST_STATE_NULL);
    if (Error)
        Error->clear();
    return true;
}

} // namespace marlith::gst
