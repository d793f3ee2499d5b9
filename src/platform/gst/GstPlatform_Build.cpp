// Pipeline building helpers: properties, bin contents, states, durations
// and the pads a demuxer creates while data flows.

#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstBusErrors.h"

#include <algorithm>
#include <condition_variable>
#include <gst/gst.h>
#include <mutex>
#include <string>

namespace marlith::gst {

// The class lookup comes first because gst_util_set_object_arg returns nothing, so true tells the
// caller that the property exists, not that Value could be converted to its type. The text is
// parsed by the property's own type, so numbers, booleans, enum nicks and caps all go through this
// one call.
bool SetElementProperty(const TElementPtr& Element, const QString& Name, const QString& Value) {
    if (!Element)
        return false;
    GObject* o = G_OBJECT(Element->Native());
    const QByteArray name = Name.toUtf8();
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(o), name.constData()))
        return false;
    gst_util_set_object_arg(o, name.constData(), Value.toUtf8().constData());
    return true;
}

std::vector<TElementPtr> BinElements(const TElementPtr& Bin) {
    std::vector<TElementPtr> out;
    if (!Bin || !GST_IS_BIN(Bin->Native()))
        return out;
    GstBin* bin = GST_BIN(Bin->Native());
    GST_OBJECT_LOCK(bin);
    // New children go to the head of the bin's list, so walking from its tail gives the order of
    // adding. The object lock keeps the list still meanwhile, and each element gets a reference of
    // its own because Adopt takes one over.
    for (GList* l = g_list_last(bin->children); l; l = l->prev)
        out.push_back(TElement::Adopt(gst_object_ref(l->data)));
    GST_OBJECT_UNLOCK(bin);
    return out;
}

QString ElementKlass(const TElementPtr& Element) {
    if (!Element)
        return {};
    // The factory is borrowed from the element and the metadata text from the factory, so neither
    // is released here; the text is copied into the QString.
    GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(Element->Native()));
    if (!f)
        return {};
    const char* k = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
    return k ? QString::fromUtf8(k) : QString();
}

// Adding an element to a bin does not change the element's state, so one put into a running
// pipeline stays stopped and passes no data until this call.
bool SyncElementStateWithParent(const TElementPtr& Element) {
    return Element && gst_element_sync_state_with_parent(GST_ELEMENT(Element->Native()));
}

int64_t PipelineDurationNS(TPipeline& Pipeline) {
    if (!Pipeline.IsValid())
        return -1;
    gint64 d = -1;
    if (!gst_element_query_duration(GST_ELEMENT(Pipeline.Native()), GST_FORMAT_TIME, &d))
        return -1;
    return d;
}

// A change that goes on in the background counts as success here; PipelineWaitState tells how it
// ended. The table is indexed by the enum's value, so its order must match TPipelineState.
bool PipelineSetStateAsync(TPipeline& Pipeline, TPipelineState State) {
    static const GstState states[] = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
    return Pipeline.IsValid() &&
           gst_element_set_state(GST_ELEMENT(Pipeline.Native()), states[size_t(State)]) != GST_STATE_CHANGE_FAILURE;
}

int PipelineWaitState(TPipeline& Pipeline, int TimeoutMS, QString* Error) {
    if (!Pipeline.IsValid())
        return -1;
    GstElement* p = GST_ELEMENT(Pipeline.Native());
    // The cast comes before the multiplication so that it is done in 64 bits: 5000 ms becomes
    // 5,000,000,000 ns, which would not fit an int. A negative time-out becomes 0 and only polls.
    const GstStateChangeReturn r =
        gst_element_get_state(p, nullptr, nullptr, GstClockTime(std::max(TimeoutMS, 0)) * GST_MSECOND);
    // A live source gives no data while paused and reports NO_PREROLL; its change is complete all
    // the same, so it counts as done.
    if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL)
        return 1;
    if (r == GST_STATE_CHANGE_ASYNC)
        return 0;
    // Error keeps the caller's text when the bus has no error message to offer.
    if (Error) {
        const QString text = TakeBusErrorText(p);
        if (!text.isEmpty())
            *Error = text;
    }
    return -1;
}

// Takes the first error off the bus without waiting. The filtered pop also discards the messages
// queued before that error, or all of them when there is none, so nobody else will see those. The
// text is empty when no error was found.
QString TakeBusErrorText(GstElement* Pipeline) {
    QString text;
    GstBus* bus = gst_element_get_bus(Pipeline);
    if (!bus)
        return text;
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        if (e) {
            text = QString::fromUtf8(e->message);
            g_error_free(e);
        }
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    return text;
}

namespace autoplug_detail {

// The factories an autoplugging bin tries first, in their order.
struct TPreferred {
    std::vector<std::string> Names;
};

void FreePreferred(gpointer Data, GClosure*) { delete static_cast<TPreferred*>(Data); }

// The bin's candidates with the preferred ones moved to the front; nullptr
// (the bin's own order) when none of them is among the candidates.
GValueArray* SortPreferred(GstElement*, GstPad*, GstCaps*, GValueArray* Factories, gpointer Data) {
    const auto* preferred = static_cast<const TPreferred*>(Data);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    std::vector<guint> front;
    for (const std::string& name : preferred->Names)
        for (guint i = 0; i < Factories->n_values; ++i) {
            auto* f = GST_PLUGIN_FEATURE(g_value_get_object(g_value_array_get_nth(Factories, i)));
            if (name == gst_plugin_feature_get_name(f) && std::find(front.begin(), front.end(), i) == front.end())
                front.push_back(i);
        }
    if (front.empty())
        return nullptr;
    // The incoming array stays the caller's; appending copies each value, and the new array is
    // handed over to the signal's emitter.
    GValueArray* out = g_value_array_new(Factories->n_values);
    for (guint i : front)
        g_value_array_append(out, g_value_array_get_nth(Factories, i));
    for (guint i = 0; i < Factories->n_values; ++i)
        if (std::find(front.begin(), front.end(), i) == front.end())
            g_value_array_append(out, g_value_array_get_nth(Factories, i));
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

} // namespace autoplug_detail

bool PreferFactoriesWhenAutoplugging(const TElementPtr& Bin, const QStringList& FactoryNames) {
    if (!Bin)
        return false;
    GstElement* e = GST_ELEMENT(Bin->Native());
    // Only bins that autoplug have this signal, so its presence serves as the test for the kind of
    // element.
    if (!g_signal_lookup("autoplug-sort", G_OBJECT_TYPE(e)))
        return false;
    // Removing the earlier handler makes the new names replace the old ones instead of adding to
    // them; its closure then frees the old list through FreePreferred. An empty FactoryNames thus
    // brings back the bin's own order.
    g_signal_handlers_disconnect_matched(e, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(autoplug_detail::SortPreferred), nullptr);
    auto* preferred = new autoplug_detail::TPreferred;
    for (const QString& n : FactoryNames)
        if (!n.isEmpty())
            preferred->Names.push_back(n.toStdString());
    // From here the closure owns the list and deletes it when the handler is disconnected or the
    // element goes away.
    g_signal_connect_data(e, "autoplug-sort", G_CALLBACK(autoplug_detail::SortPreferred), preferred,
                          autoplug_detail::FreePreferred, GConnectFlags(0));
    return true;
}

TPipelineState PipelineCurrentState(TPipeline& Pipeline) {
    if (!Pipeline.IsValid())
        return TPipelineState::Null;
    GstElement* p = GST_ELEMENT(Pipeline.Native());
    GST_OBJECT_LOCK(p);
    // A change under way counts with the state it goes to when that is higher.
    const GstState now = std::max(GST_STATE(p), GST_STATE_PENDING(p));
    GST_OBJECT_UNLOCK(p);
    switch (now) {
    case GST_STATE_READY:
        return TPipelineState::Ready;
    case GST_STATE_PAUSED:
        return TPipelineState::Paused;
    case GST_STATE_PLAYING:
        return TPipelineState::Playing;
    default:
        return TPipelineState::Null;
    }
}

void PipelineDropMessages(TPipeline& Pipeline) {
    if (!Pipeline.IsValid())
        return;
    GstBus* bus = gst_element_get_bus(GST_ELEMENT(Pipeline.Native()));
    if (!bus)
        return;
    // Flushing empties the queue and makes the bus refuse new messages, so it must be switched off
    // again at once for later ones to arrive.
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);
}

QStringList PipelineElementsPending(TPipeline& Pipeline) {
    QStringList out;
    if (!Pipeline.IsValid())
        return out;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(Pipeline.Native()));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            GST_OBJECT_LOCK(e);
            const bool pending = GST_STATE_PENDING(e) != GST_STATE_VOID_PENDING;
            GST_OBJECT_UNLOCK(e);
            if (pending) {
                gchar* name = gst_element_get_name(e);
                out << QString::fromUtf8(name);
                g_free(name);
            }
            // Drops the reference the iterator put into the value, so the element is not used
            // after this point.
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            // The bin's contents changed during the walk, which starts over; names collected so
            // far would otherwise appear twice.
            out.clear();
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return out;
}

// State shared between the collector's caller and the threads on which the element signals and the
// queues push. Lock guards the two lists and the three flags, and Changed wakes WaitForAllPads.
struct TPadCollector::TImpl {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    GstElement* Element = nullptr;
    gulong AddedId = 0, NoMoreId = 0;
    std::vector<std::pair<GstPad*, gulong>> Pads; // the element's new pads (one reference each)
    std::vector<std::pair<GstPad*, gulong>> Outs; // their queues' outputs and blocking probes
    bool NoMorePads = false;
    bool DataHeld = false;
    bool Released = false;

    // Data at a held output: the element has announced the streams that
    // belong together (a parsing bin exposes them all before any data).
    static GstPadProbeReturn Hold(GstPad*, GstPadProbeInfo* Info, gpointer Self) {
        if (GST_PAD_PROBE_INFO_TYPE(Info) & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
            auto* self = static_cast<TImpl*>(Self);
            std::lock_guard lock(self->Lock);
            self->DataHeld = true;
            self->Changed.notify_all();
        }
        // For a blocking probe, OK means that the pad stays blocked with the data waiting; the
        // block ends when Release removes the probe.
        return GST_PAD_PROBE_OK;
    }
    static void PadAdded(GstElement* Element, GstPad* Pad, gpointer Self) {
        auto* self = static_cast<TImpl*>(Self);
        if (gst_pad_get_direction(Pad) != GST_PAD_SRC)
            return;
        // A queue of its own takes the stream at once, so the element never
        // waits on it; the queue's output is held until Release.
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstObject* parent = gst_object_get_parent(GST_OBJECT(Element));
        GstPad* out = nullptr;
        gulong probe = 0;
        if (queue && parent && GST_IS_BIN(parent) && gst_bin_add(GST_BIN(parent), queue)) {
            GstPad* in = gst_element_get_static_pad(queue, "sink");
            out = gst_element_get_static_pad(queue, "src");
            {
                // Lock is held only around the flag and the probe. Starting the queue further down
                // may bring data to Hold on another thread, and Hold takes the same lock. After
                // Release no probe is set, so late pads flow straight away.
                std::lock_guard lock(self->Lock);
                if (!self->Released)
                    probe = gst_pad_add_probe(
                        out, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                        Hold, self, nullptr);
            }
            // The probe is in place before the link and the start of the queue, so no buffer can
            // slip out ahead of it.
            gst_pad_link(Pad, in);
            gst_object_unref(in);
            gst_element_sync_state_with_parent(queue);
        } else if (queue) {
            gst_object_unref(queue);
        }
        if (parent)
            gst_object_unref(parent);
        // The pad is recorded even when no queue could be added, so Pads can return more entries
        // than QueueOutputs. The reference to out passes to Outs; a probe id of 0 means that
        // nothing is held there.
        std::lock_guard lock(self->Lock);
        self->Pads.emplace_back(GST_PAD(gst_object_ref(Pad)), 0);
        if (out)
            self->Outs.emplace_back(out, probe);
        self->Changed.notify_all();
    }
    static void NoMore(GstElement*, gpointer Self) {
        auto* self = static_cast<TImpl*>(Self);
        std::lock_guard lock(self->Lock);
        self->NoMorePads = true;
        self->Changed.notify_all();
    }
};

// Only pads that appear after this point are collected, so the collector must exist before the
// element starts to create them. The handlers get a bare pointer to the shared state, which is why
// the destructor disconnects them.
TPadCollector::TPadCollector(const TElementPtr& Element) : F(std::make_shared<TImpl>()) {
    if (!Element)
        return;
    F->Element = GST_ELEMENT(gst_object_ref(Element->Native()));
    F->AddedId = g_signal_connect(F->Element, "pad-added", G_CALLBACK(TImpl::PadAdded), F.get());
    F->NoMoreId = g_signal_connect(F->Element, "no-more-pads", G_CALLBACK(TImpl::NoMore), F.get());
}

TPadCollector::~TPadCollector() {
    if (!F->Element)
        return;
    g_signal_handler_disconnect(F->Element, F->AddedId);
    g_signal_handler_disconnect(F->Element, F->NoMoreId);
    // Release takes Lock itself, so it has to run before the lock below; the mutex is not
    // recursive.
    Release();
    std::lock_guard lock(F->Lock);
    for (auto* list : {&F->Pads, &F->Outs}) {
        for (auto& p : *list)
            gst_object_unref(p.first);
        list->clear();
    }
    gst_object_unref(F->Element);
}

bool TPadCollector::WaitForAllPads(int TimeoutMS) {
    std::unique_lock lock(F->Lock);
    // The flags are tested before sleeping and are never reset, so an announcement made before the
    // call is not missed and later calls return true at once.
    return F->Changed.wait_for(lock, std::chrono::milliseconds(std::max(TimeoutMS, 0)), [this] { return F->NoMorePads || F->DataHeld; });
}

std::vector<TPadPtr> TPadCollector::QueueOutputs() const {
    std::vector<TPadPtr> out;
    std::lock_guard lock(F->Lock);
    for (auto& p : F->Outs)
        out.push_back(TPad::Adopt(gst_object_ref(p.first)));
    return out;
}

std::vector<TPadPtr> TPadCollector::Pads() const {
    std::vector<TPadPtr> out;
    std::lock_guard lock(F->Lock);
    for (auto& p : F->Pads)
        out.push_back(TPad::Adopt(gst_object_ref(p.first)));
    return out;
}

void TPadCollector::Release() {
    std::lock_guard lock(F->Lock);
    // Set under the same lock that PadAdded takes to decide on a probe. Clearing each id after
    // removal makes a second call, such as the destructor's, harmless.
    F->Released = true;
    for (auto& p : F->Outs)
        if (p.second) {
            gst_pad_remove_probe(p.first, p.second);
            p.second = 0;
        }
}

} // namespace marlith::gst
