/*
 * Wraps GStreamer's reference-counted objects in shared handles and turns its values, caps and
 * registry data into Qt types. A handle made by Adopt takes over one reference and drops it in its
 * destructor, so a pointer that GStreamer only lends gets a reference added first. Elements go
 * from CreateElement into a TPipeline, are linked through their pads, and are stopped before they
 * leave their bin. CreateElement and new pipelines both lead to the element set-up hook. Factory,
 * pipeline, device and discovery functions call InitializeGStreamer themselves; the pad functions
 * rely on their handles for that.
 */
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstElementProperties.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <mutex>

namespace marlith::gst {

namespace gstplatform_detail {

QString Utf8(const char* Text) { return Text ? QString::fromUtf8(Text) : QString(); }

// Reduces a value to one plain variant. A list or array gives its first entry and a range its
// lower end, so { 30, 60 } gives 30 and [ 1, 1920 ] gives 1; CapsIntRange and CapsFractionRange
// keep both ends. A fraction becomes a list of numerator and denominator, and an empty list or
// array an invalid variant.
QVariant ValueToVariant(const GValue* V) {
    if (!V)
        return {};
    if (G_VALUE_HOLDS_INT(V))
        return g_value_get_int(V);
    if (G_VALUE_HOLDS_UINT(V))
        return static_cast<qlonglong>(g_value_get_uint(V));
    if (G_VALUE_HOLDS_INT64(V))
        return static_cast<qlonglong>(g_value_get_int64(V));
    if (G_VALUE_HOLDS_DOUBLE(V))
        return g_value_get_double(V);
    if (G_VALUE_HOLDS_BOOLEAN(V))
        return static_cast<bool>(g_value_get_boolean(V));
    if (G_VALUE_HOLDS_STRING(V))
        return Utf8(g_value_get_string(V));
    if (GST_VALUE_HOLDS_FRACTION(V))
        return QVariantList{gst_value_get_fraction_numerator(V), gst_value_get_fraction_denominator(V)};
    if (GST_VALUE_HOLDS_LIST(V))
        return gst_value_list_get_size(V) > 0 ? ValueToVariant(gst_value_list_get_value(V, 0)) : QVariant();
    if (GST_VALUE_HOLDS_ARRAY(V))
        return gst_value_array_get_size(V) > 0 ? ValueToVariant(gst_value_array_get_value(V, 0)) : QVariant();
    if (GST_VALUE_HOLDS_INT_RANGE(V))
        return gst_value_get_int_range_min(V);
    if (GST_VALUE_HOLDS_FRACTION_RANGE(V))
        return ValueToVariant(gst_value_get_fraction_range_min(V));
    // Types without a branch above, such as bitmasks, are kept as GStreamer's text, which is
    // allocated and has to be freed here.
    gchar* s = gst_value_serialize(V);
    QString text = Utf8(s);
    g_free(s);
    return text;
}

// Copies names and values, so the result outlives the caps the structure belongs to. Null gives an
// empty structure.
TCapsStructure StructureToData(const GstStructure* S) {
    TCapsStructure out;
    if (!S)
        return out;
    out.Name = Utf8(gst_structure_get_name(S));
    const int n = gst_structure_n_fields(S);
    for (int i = 0; i < n; ++i) {
        const char* field = gst_structure_nth_field_name(S, i);
        out.Fields.insert(Utf8(field), ValueToVariant(gst_structure_get_value(S, field)));
    }
    return out;
}

// Works on registry data alone: the static pad templates are known without creating the element.
// The texts are lent by the factory and copied.
TElementFactoryInfo FactoryToInfo(GstElementFactory* F) {
    TElementFactoryInfo info;
    info.Name = Utf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(F)));
    info.LongName = Utf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME));
    info.Klass = Utf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_KLASS));
    info.Description = Utf8(gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_DESCRIPTION));
    info.Rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(F));
    switch (gst_element_factory_get_uri_type(F)) {
    case GST_URI_SINK: info.UriType = TUriType::Sink; break;
    case GST_URI_SRC: info.UriType = TUriType::Source; break;
    default: info.UriType = TUriType::None; break;
    }
    for (const GList* l = gst_element_factory_get_static_pad_templates(F); l; l = l->next) {
        auto* t = static_cast<GstStaticPadTemplate*>(l->data);
        TPadTemplateInfo pad;
        pad.Name = Utf8(t->name_template);
        pad.IsSource = t->direction == GST_PAD_SRC;
        pad.Caps = Utf8(t->static_caps.string);
        info.PadTemplates.append(pad);
    }
    return info;
}

} // namespace gstplatform_detail

using namespace gstplatform_detail;

// The first call decides for the whole process: call_once makes parallel callers wait for it, and
// a failure is remembered, not tried again.
bool InitializeGStreamer() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
    });
    return ok;
}

std::vector<TElementFactoryInfo> ElementFactories() {
    std::vector<TElementFactoryInfo> out;
    if (!InitializeGStreamer())
        return out;
    // Every factory of the registry (the factory-type filters miss elements
    // whose class names only a media kind, such as converters).
    GList* list = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    for (GList* l = list; l; l = l->next)
        out.push_back(FactoryToInfo(GST_ELEMENT_FACTORY(l->data)));
    // Frees the list together with the references to its factories; the infos are copies and stay
    // valid.
    gst_plugin_feature_list_free(list);
    // Compares bytes, so the order is the same under every locale, with "Z" before "a".
    std::sort(out.begin(), out.end(), [](const TElementFactoryInfo& A, const TElementFactoryInfo& B) {
        return A.Name.toUtf8() < B.Name.toUtf8();
    });
    return out;
}

bool ElementFactoryExists(const QString& FactoryName) {
    TElementFactoryInfo info;
    return ElementFactoryInfo(FactoryName, info);
}

// Info is written only when the factory is found, so a caller's earlier content survives a false.
bool ElementFactoryInfo(const QString& FactoryName, TElementFactoryInfo& Info) {
    if (FactoryName.isEmpty() || !InitializeGStreamer())
        return false;
    GstElementFactory* f = gst_element_factory_find(FactoryName.toUtf8().constData());
    if (!f)
        return false;
    Info = FactoryToInfo(f);
    gst_object_unref(f);
    return true;
}

// Changes the factory held by this process's registry, which is why the rank lasts after the
// reference taken here is dropped. Elements that plug others by rank, such as decodebin, follow it
// from their next choice on.
bool SetElementFactoryRank(const QString& FactoryName, uint32_t Rank) {
    if (FactoryName.isEmpty() || !InitializeGStreamer())
        return false;
    GstElementFactory* f = gst_element_factory_find(FactoryName.toUtf8().constData());
    if (!f)
        return false;
    gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f), Rank);
    gst_object_unref(f);
    return true;
}

TPad::~TPad() {
    if (FPad)
        gst_object_unref(FPad);
}

// Takes over the caller's reference without adding one; a lent pad must be referenced first, as
// ElementPads does. Null gives a null handle, so results of GStreamer calls can be passed straight
// in.
std::shared_ptr<TPad> TPad::Adopt(void* Pad) { return Pad ? std::shared_ptr<TPad>(new TPad(Pad)) : nullptr; }

QString TPad::Name() const {
    gchar* n = gst_pad_get_name(GST_PAD(FPad));
    QString out = Utf8(n);
    g_free(n);
    return out;
}

bool TPad::IsSource() const { return gst_pad_get_direction(GST_PAD(FPad)) == GST_PAD_SRC; }

// Empty until caps have been negotiated on the pad; PadQueryCapsStructures tells what would be
// possible before that.
QString TPad::CurrentCaps() const {
    GstCaps* caps = gst_pad_get_current_caps(GST_PAD(FPad));
    if (!caps)
        return {};
    gchar* text = gst_caps_to_string(caps);
    QString out = Utf8(text);
    g_free(text);
    gst_caps_unref(caps);
    return out;
}

std::vector<TPadPtr> ElementPads(const TElementPtr& Element) {
    std::vector<TPadPtr> out;
    if (!Element)
        return out;
    GstElement* e = GST_ELEMENT(Element->Native());
    // Streaming threads may add or remove pads, so the list is walked under the object's lock, and
    // each pad is referenced before the lock is released.
    GST_OBJECT_LOCK(e);
    for (GList* l = e->pads; l; l = l->next)
        out.push_back(TPad::Adopt(gst_object_ref(l->data)));
    GST_OBJECT_UNLOCK(e);
    return out;
}

// Finds pads that exist already; it does not request a new one from a template.
TPadPtr ElementPad(const TElementPtr& Element, const QString& PadName) {
    if (!Element)
        return nullptr;
    return TPad::Adopt(gst_element_get_static_pad(GST_ELEMENT(Element->Native()), PadName.toUtf8().constData()));
}

// Null also when the pad's parent is no element, as with the inner half of a ghost pad.
TElementPtr PadElement(const TPadPtr& Pad) {
    if (!Pad)
        return nullptr;
    return TElement::Adopt(gst_pad_get_parent_element(GST_PAD(Pad->Native())));
}

bool ElementIsBin(const TElementPtr& Element) { return Element && GST_IS_BIN(Element->Native()); }

// Follows a link to the real element pad at its other end. If a source outside is linked to a
// bin's ghost pad that stands for the sink pad of an inner element, the result is that inner sink
// pad. The loop owns one reference to peer at a time and hands the last one to the result. A ghost
// pad without target, or one not linked outside, ends in null.
TPadPtr PadPeerThroughBins(const TPadPtr& Pad) {
    if (!Pad)
        return nullptr;
    GstPad* peer = gst_pad_get_peer(GST_PAD(Pad->Native()));
    // Bounded: bins nest only so deep.
    for (int depth = 0; peer && depth < 64; ++depth) {
        // Tested before the proxy case because a ghost pad is a proxy pad as well and would match
        // there too.
        if (GST_IS_GHOST_PAD(peer)) {
            // Into a bin: the inner pad the ghost pad stands for.
            GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(peer));
            gst_object_unref(peer);
            peer = target;
            continue;
        }
        if (GST_IS_PROXY_PAD(peer)) {
            // Out of a bin: the internal pad of a ghost pad leads to the
            // ghost pad, whose peer is outside.
            GstProxyPad* internal = gst_proxy_pad_get_internal(GST_PROXY_PAD(peer));
            gst_object_unref(peer);
            peer = nullptr;
            if (internal && GST_IS_GHOST_PAD(internal))
                peer = gst_pad_get_peer(GST_PAD(internal));
            if (internal)
                gst_object_unref(internal);
            continue;
        }
        break;
    }
    return TPad::Adopt(peer);
}

TElement::~TElement() {
    if (FElement)
        gst_object_unref(FElement);
}

// Takes over one reference. Each call makes a separate handle, so two handles to one element are
// compared with SameElement, not by their pointers.
std::shared_ptr<TElement> TElement::Adopt(void* Element) {
    if (!Element)
        return nullptr;
    return std::shared_ptr<TElement>(new TElement(Element));
}

QString TElement::Name() const {
    gchar* n = gst_element_get_name(GST_ELEMENT(FElement));
    QString out = Utf8(n);
    g_free(n);
    return out;
}

// The factory is lent, not owned, so nothing is released. An element that no factory made gives an
// empty name.
QString TElement::FactoryName() const {
    GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(FElement));
    return f ? Utf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f))) : QString();
}

// A bin keeps its children's names unique, so an element can be renamed only while it has no
// parent.
bool TElement::SetName(const QString& Name) {
    if (GST_OBJECT_PARENT(FElement))
        return false;
    return gst_object_set_name(GST_OBJECT(FElement), Name.toUtf8().constData());
}

bool TElement::HasWritableProperties() const {
    guint count = 0;
    GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(FElement), &count);
    bool found = false;
    for (guint i = 0; i < count && !found; ++i) {
        const GParamSpec* p = properties[i];
        // "name" and "parent" belong to every element; they are not settings.
        if (p->owner_type == GST_TYPE_OBJECT || p->owner_type == GST_TYPE_ELEMENT)
            continue;
        // Construct-only properties do not count, since they cannot be changed once the element
        // exists. The first hit ends the loop.
        found = (p->flags & G_PARAM_WRITABLE) && !(p->flags & G_PARAM_CONSTRUCT_ONLY);
    }
    g_free(properties);
    return found;
}

TElementPtr CreateElement(const QString& FactoryName, const QString& ElementName) {
    if (FactoryName.isEmpty() || !InitializeGStreamer())
        return nullptr;
    // An empty name is passed as null, which lets GStreamer choose a unique one. The byte arrays
    // are temporaries that live until this call returns.
    GstElement* e = gst_element_factory_make(FactoryName.toUtf8().constData(),
                                             ElementName.isEmpty() ? nullptr : ElementName.toUtf8().constData());
    if (!e)
        return nullptr;
    // A new element carries a floating reference. It is made a real one before the hook runs, so
    // that the handle given to the hook takes and drops a reference on top of the one owned here.
    gst_object_ref_sink(e);
    gstplatform_detail::SetUpElement(e);
    return TElement::Adopt(e);
}

TPipeline::TPipeline(const QString& Name) {
    if (!InitializeGStreamer())
        return;
    GstElement* p = gst_pipeline_new(Name.isEmpty() ? nullptr : Name.toUtf8().constData());
    if (p) {
        FPipeline = gst_object_ref_sink(p);
        // Connected while the pipeline is still empty, so every element added later is reported.
        gstplatform_detail::WatchPipelineElements(FPipeline);
    }
}

TPipeline::~TPipeline() {
    if (!FPipeline)
        return;
    // GStreamer requires the NULL state before the last reference goes; this also stops the
    // streaming threads.
    gst_element_set_state(GST_ELEMENT(FPipeline), GST_STATE_NULL);
    gst_object_unref(FPipeline);
}

// Refuses an element that already sits in a bin. The bin itself refuses one whose name another
// child already has.
bool TPipeline::AddElement(const TElementPtr& Element) {
    if (!FPipeline || !Element)
        return false;
    GstElement* e = GST_ELEMENT(Element->Native());
    if (GST_OBJECT_PARENT(e))
        return false;
    // The element is no longer floating, so the bin takes a reference of its
    // own and the owner keeps its one.
    return gst_bin_add(GST_BIN(FPipeline), e);
}

std::unique_ptr<TPipeline> TPipeline::FromLaunch(const QString& Description, QString* Error) {
    if (!InitializeGStreamer()) {
        if (Error)
            *Error = QStringLiteral("GStreamer is not available");
        return nullptr;
    }
    GError* error = nullptr;
    GstElement* e = gst_parse_launch(Description.toUtf8().constData(), &error);
    // The parser can return an element together with an error, for example when part of the text
    // could not be applied. That counts as failure here, and the partial result is released.
    if (error) {
        if (Error)
            *Error = Utf8(error->message);
        g_error_free(error);
        if (e)
            gst_object_unref(e);
        return nullptr;
    }
    // The parser makes a pipeline only when the text needs one: "fakesrc ! fakesink" gives a
    // pipeline, "fakesrc" alone gives just that element and ends here.
    if (!e || !GST_IS_PIPELINE(e)) {
        if (e)
            gst_object_unref(e);
        if (Error)
            *Error = QStringLiteral("not a pipeline");
        return nullptr;
    }
    auto pipeline = std::unique_ptr<TPipeline>(new TPipeline(TAdopt{}, gst_object_ref_sink(e)));
    // The hook therefore runs after the parser has set the properties written in the text.
    gstplatform_detail::WatchPipelineElements(pipeline->Native());
    return pipeline;
}

std::vector<TElementPtr> TPipeline::Elements() const {
    std::vector<TElementPtr> out;
    if (!FPipeline)
        return out;
    GstBin* bin = GST_BIN(FPipeline);
    GST_OBJECT_LOCK(bin);
    // The bin keeps its children newest first.
    for (GList* l = g_list_last(bin->children); l; l = l->prev)
        out.push_back(TElement::Adopt(gst_object_ref(l->data)));
    GST_OBJECT_UNLOCK(bin);
    return out;
}

// Searches nested bins too, so the element found need not be a direct child; RemoveElement refuses
// such an element and RemoveElementFromParent takes it.
TElementPtr TPipeline::ElementByName(const QString& Name) const {
    if (!FPipeline)
        return nullptr;
    return TElement::Adopt(gst_bin_get_by_name(GST_BIN(FPipeline), Name.toUtf8().constData()));
}

// True for direct children only.
bool TPipeline::Contains(const TElementPtr& Element) const {
    return FPipeline && Element && GST_OBJECT_PARENT(Element->Native()) == FPipeline;
}

bool TPipeline::RemoveElement(const TElementPtr& Element) {
    if (!Contains(Element))
        return false;
    GstElement* e = GST_ELEMENT(Element->Native());
    // With its state locked, the element is left out of the pipeline's own state changes and
    // cannot be started again between the stop and the removal. The lock is lifted afterwards so
    // that the element can be used again; the caller's handle keeps it alive once the bin has
    // dropped its reference.
    gst_element_set_locked_state(e, TRUE);
    gst_element_set_state(e, GST_STATE_NULL);
    const bool ok = gst_bin_remove(GST_BIN(FPipeline), e);
    gst_element_set_locked_state(e, FALSE);
    return ok;
}

bool TPipeline::SetStateAndWait(TPipelineState State, int TimeoutMS) {
    if (!FPipeline)
        return false;
    // Indexed by the value of TPipelineState, so the order here has to match the order of that
    // enumeration.
    static const GstState states[] = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
    GstElement* p = GST_ELEMENT(FPipeline);
    if (gst_element_set_state(p, states[size_t(State)]) == GST_STATE_CHANGE_FAILURE)
        return false;
    GstState now = GST_STATE_VOID_PENDING;
    // Blocks up to the timeout; zero or a negative value only looks at the present state. A change
    // still under way when the time is up gives false but is not cancelled.
    return gst_element_get_state(p, &now, nullptr, GstClockTime(std::max(TimeoutMS, 0)) * GST_MSECOND) ==
               GST_STATE_CHANGE_SUCCESS &&
           now == states[size_t(State)];
}

TPadPtr PadPeer(const TPadPtr& Pad) { return Pad ? TPad::Adopt(gst_pad_get_peer(GST_PAD(Pad->Native()))) : nullptr; }

bool UnlinkPad(const TPadPtr& Pad) {
    // A null Pad has a null peer, so this one test also protects the uses of Pad below. The handle
    // keeps the peer alive during the unlinking.
    TPadPtr peer = PadPeer(Pad);
    if (!peer)
        return false;
    GstPad* a = GST_PAD(Pad->Native());
    GstPad* b = GST_PAD(peer->Native());
    // GStreamer takes the source pad first, so the pair is ordered by the direction of the pad
    // given.
    return gst_pad_get_direction(a) == GST_PAD_SRC ? gst_pad_unlink(a, b) : gst_pad_unlink(b, a);
}

bool LinkPads(const TPadPtr& Source, const TPadPtr& Sink, bool CheckCaps) {
    if (!Source || !Sink)
        return false;
    // Without the caps check only the hierarchy is tested, and formats that do not fit show up
    // later, when the data flow negotiates.
    return gst_pad_link_full(GST_PAD(Source->Native()), GST_PAD(Sink->Native()),
                             CheckCaps ? GST_PAD_LINK_CHECK_DEFAULT : GST_PAD_LINK_CHECK_HIERARCHY) == GST_PAD_LINK_OK;
}

QStringList PadQueryCapsStructures(const TPadPtr& Pad) {
    QStringList out;
    if (!Pad)
        return out;
    GstCaps* caps = gst_pad_query_caps(GST_PAD(Pad->Native()), nullptr);
    if (!caps)
        return out;
    // Caps that allow anything have no structures to list, so they give the same empty result as a
    // null pad.
    if (!gst_caps_is_any(caps))
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            // Each text is a complete caps of one structure, with its features, and can be given
            // to CapsIntRange or CapsFractionRange as it is.
            GstCaps* one = gst_caps_copy_nth(caps, i);
            gchar* text = gst_caps_to_string(one);
            out << Utf8(text);
            g_free(text);
            gst_caps_unref(one);
        }
    gst_caps_unref(caps);
    return out;
}

// Asks whether the pad would take exactly these caps now; PadCanProduce only asks for an overlap.
// Text that does not parse gives false.
bool PadAcceptCaps(const TPadPtr& Pad, const QString& Caps) {
    if (!Pad || Caps.isEmpty())
        return false;
    GstCaps* caps = gst_caps_from_string(Caps.toUtf8().constData());
    if (!caps)
        return false;
    const bool ok = gst_pad_query_accept_caps(GST_PAD(Pad->Native()), caps);
    gst_caps_unref(caps);
    return ok;
}

namespace {
// Calls Fn on the value of a field of the first structure of a caps text.
template <class Fn>
bool WithCapsField(const QString& StructureCaps, const QString& Field, Fn&& F) {
    // GStreamer must already be initialised, as this does not do it.
    GstCaps* caps = gst_caps_from_string(StructureCaps.toUtf8().constData());
    if (!caps)
        return false;
    bool ok = false;
    if (!gst_caps_is_any(caps) && gst_caps_get_size(caps) > 0) {
        // The value is lent by the caps and is gone after the unref below, so F has to copy what
        // it needs. A missing field, empty caps and caps that allow anything leave the result
        // false.
        const GValue* v = gst_structure_get_value(gst_caps_get_structure(caps, 0), Field.toUtf8().constData());
        if (v)
            ok = F(v);
    }
    gst_caps_unref(caps);
    return ok;
}
// 30000/1001 gives about 29.97; a zero denominator gives 0 and is never divided by.
double FractionValue(const GValue* V) {
    const int d = gst_value_get_fraction_denominator(V);
    return d ? double(gst_value_get_fraction_numerator(V)) / d : 0.0;
}
} // namespace

// A single value gives Min equal to Max. The list { 44100, 48000, 96000 } gives 44100 to 96000
// without telling of the gaps. When the result is false, Min and Max are unchanged, but Step may
// already have been set to 0.
bool CapsIntRange(const QString& StructureCaps, const QString& Field, int& Min, int& Max, int& Step) {
    return WithCapsField(StructureCaps, Field, [&](const GValue* v) {
        Step = 0;
        if (G_VALUE_HOLDS_INT(v)) {
            Min = Max = g_value_get_int(v);
            return true;
        }
        if (GST_VALUE_HOLDS_INT_RANGE(v)) {
            Min = gst_value_get_int_range_min(v);
            Max = gst_value_get_int_range_max(v);
            const int step = gst_value_get_int_range_step(v);
            // Step 0 means that no coarser step applies: [ 16, 1920, 16 ] gives 16, while the
            // ordinary step of 1 gives 0.
            Step = step > 1 ? step : 0;
            return true;
        }
        if (GST_VALUE_HOLDS_LIST(v) && gst_value_list_get_size(v) > 0) {
            bool any = false;
            for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
                const GValue* item = gst_value_list_get_value(v, i);
                // Entries that are no plain integers, such as a nested range, are passed over; a
                // list of nothing else gives false.
                if (!G_VALUE_HOLDS_INT(item))
                    continue;
                const int x = g_value_get_int(item);
                Min = any ? std::min(Min, x) : x;
                Max = any ? std::max(Max, x) : x;
                any = true;
            }
            return any;
        }
        return false;
    });
}

// Works like CapsIntRange with fractions as doubles: [ 0/1, 60/1 ] gives 0 to 60, and { 25/1, 30/1
// } gives 25 to 30. Min and Max are unchanged when the result is false.
bool CapsFractionRange(const QString& StructureCaps, const QString& Field, double& Min, double& Max) {
    return WithCapsField(StructureCaps, Field, [&](const GValue* v) {
        if (GST_VALUE_HOLDS_FRACTION(v)) {
            Min = Max = FractionValue(v);
            return true;
        }
        if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
            Min = FractionValue(gst_value_get_fraction_range_min(v));
            Max = FractionValue(gst_value_get_fraction_range_max(v));
            return true;
        }
        if (GST_VALUE_HOLDS_LIST(v) && gst_value_list_get_size(v) > 0) {
            bool any = false;
            for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
                const GValue* item = gst_value_list_get_value(v, i);
                if (!GST_VALUE_HOLDS_FRACTION(item))
                    continue;
                const double x = FractionValue(item);
                Min = any ? std::min(Min, x) : x;
                Max = any ? std::max(Max, x) : x;
                any = true;
            }
            return any;
        }
        return false;
    });
}

// False as well when either text does not parse. GStreamer must already be initialised.
bool CapsCanIntersect(const QString& A, const QString& B) {
    GstCaps* a = gst_caps_from_string(A.toUtf8().constData());
    GstCaps* b = gst_caps_from_string(B.toUtf8().constData());
    const bool ok = a && b && gst_caps_can_intersect(a, b);
    if (a)
        gst_caps_unref(a);
    if (b)
        gst_caps_unref(b);
    return ok;
}

bool PadCanProduce(const TPadPtr& Pad, const QString& Caps) {
    if (!Pad || Caps.isEmpty())
        return false;
    GstCaps* wanted = gst_caps_from_string(Caps.toUtf8().constData());
    if (!wanted)
        return false;
    // The query covers everything the pad could carry now, so an overlap with one of its
    // structures is enough.
    GstCaps* caps = gst_pad_query_caps(GST_PAD(Pad->Native()), nullptr);
    const bool ok = caps && gst_caps_can_intersect(caps, wanted);
    if (caps)
        gst_caps_unref(caps);
    gst_caps_unref(wanted);
    return ok;
}

TElementPtr ElementParent(const TElementPtr& Element) {
    if (!Element)
        return nullptr;
    GstObject* parent = gst_object_get_parent(GST_OBJECT(Element->Native()));
    // Only an element can go into the handle, so any other kind of parent is released and reported
    // as none. A top-level pipeline has no parent and gives null too.
    if (parent && !GST_IS_ELEMENT(parent)) {
        gst_object_unref(parent);
        return nullptr;
    }
    return TElement::Adopt(parent);
}

// Works at any depth, where TPipeline::RemoveElement takes direct children only. The parent handle
// keeps the bin alive until the removal is done, and the state is locked for the same reason as
// there.
bool RemoveElementFromParent(const TElementPtr& Element) {
    TElementPtr parent = ElementParent(Element);
    if (!parent || !GST_IS_BIN(parent->Native()))
        return false;
    GstElement* e = GST_ELEMENT(Element->Native());
    gst_element_set_locked_state(e, TRUE);
    gst_element_set_state(e, GST_STATE_NULL);
    const bool ok = gst_bin_remove(GST_BIN(parent->Native()), e);
    gst_element_set_locked_state(e, FALSE);
    return ok;
}

// Compares the objects behind the handles, since each lookup makes a new handle. Null equals
// nothing, not even another null.
bool SameElement(const TElementPtr& A, const TElementPtr& B) {
    return A && B && A->Native() == B->Native();
}

namespace gstplatform_detail {
// Links a new source pad of the inserted element to the waiting sink pad.
void LinkLatePad(GstElement*, GstPad* NewPad, gpointer SinkPad) {
    GstPad* sink = GST_PAD(SinkPad);
    // The first source pad that links wins. If a link fails, for example because an audio pad
    // meets a video sink, the sink stays free and the next pad gets its try.
    if (gst_pad_get_direction(NewPad) == GST_PAD_SRC && !gst_pad_is_linked(sink))
        gst_pad_link(NewPad, sink);
}
// Called when the signal's closure is destroyed, at the latest with the inserted element; it drops
// the reference taken when connecting.
void UnrefPad(gpointer Pad, GClosure*) { gst_object_unref(Pad); }
} // namespace gstplatform_detail

// Both pads must be unlinked on entry, since linking a pad that already has a peer fails. When the
// new element has no source pad yet, true means that a handler waits for one, not that Sink is
// linked.
bool ConnectThroughElement(TPipeline& Pipeline, const TPadPtr& Source, const TPadPtr& Sink, const QString& FactoryName) {
    if (!Source || !Sink || !Pipeline.IsValid())
        return false;
    TElementPtr e = CreateElement(FactoryName);
    // The element goes into the pipeline before it is linked, because linking checks that both
    // ends share a bin.
    if (!e || !Pipeline.AddElement(e))
        return false;
    GstElement* ge = GST_ELEMENT(e->Native());
    GstPad* in = gst_element_get_static_pad(ge, "sink");
    const bool linked = in && gst_pad_link(GST_PAD(Source->Native()), in) == GST_PAD_LINK_OK;
    if (in)
        gst_object_unref(in);
    if (!linked) {
        // Takes the element out again, so a failed input link leaves the pipeline as it was.
        Pipeline.RemoveElement(e);
        return false;
    }
    GstPad* out = gst_element_get_static_pad(ge, "src");
    bool ok = true;
    if (out) {
        ok = gst_pad_link(out, GST_PAD(Sink->Native())) == GST_PAD_LINK_OK;
        gst_object_unref(out);
    } else {
        // Elements such as decodebin show their source pads only once they know the stream. The
        // handler holds its own reference to the sink, as it may run long after this call.
        g_signal_connect_data(ge, "pad-added", G_CALLBACK(LinkLatePad), gst_object_ref(Sink->Native()), UnrefPad,
                              GConnectFlags(0));
    }
    // Comes last, so that the links or the handler are in place before the element starts and can
    // add pads.
    gst_element_sync_state_with_parent(ge);
    return ok;
}

// Counts direct children; a nested bin counts as one.
int32_t TPipeline::ElementCount() const {
    return FPipeline ? static_cast<int32_t>(GST_BIN(FPipeline)->numchildren) : 0;
}

// Keeps the order of the structures, which in caps is the order of preference. Text that does not
// parse gives an empty result, as do caps without structures.
std::vector<TCapsStructure> ParseCaps(const QString& CapsText) {
    std::vector<TCapsStructure> out;
    if (!InitializeGStreamer())
        return out;
    GstCaps* caps = gst_caps_from_string(CapsText.toUtf8().constData());
    if (!caps)
        return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
        out.push_back(StructureToData(gst_caps_get_structure(caps, i)));
    gst_caps_unref(caps);
    return out;
}

namespace gstplatform_detail {

// Runs Fn for each device of the class (one probe of the monitor).
template <typename Fn> void ForEachDevice(const QString& DeviceClass, Fn&& F) {
    if (!InitializeGStreamer())
        return;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    // The null caps filter by class alone.
    gst_device_monitor_add_filter(monitor, DeviceClass.toUtf8().constData(), nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    bool go = true;
    for (GList* l = devices; l && go; l = l->next)
        go = F(GST_DEVICE(l->data));
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
}

} // namespace gstplatform_detail

std::vector<TDeviceInfo> Devices(const QString& DeviceClass) {
    std::vector<TDeviceInfo> out;
    ForEachDevice(DeviceClass, [&](GstDevice* D) {
        TDeviceInfo info;
        gchar* name = gst_device_get_display_name(D);
        info.DisplayName = Utf8(name);
        g_free(name);
        gchar* klass = gst_device_get_device_class(D);
        info.DeviceClass = Utf8(klass);
        g_free(klass);
        // A device without caps keeps an empty text.
        if (GstCaps* caps = gst_device_get_caps(D)) {
            gchar* text = gst_caps_to_string(caps);
            info.Caps = Utf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        out.push_back(info);
        return true;
    });
    return out;
}

TElementPtr CreateDeviceElement(const QString& DeviceClass, const QString& DisplayName) {
    TElementPtr out;
    ForEachDevice(DeviceClass, [&](GstDevice* D) {
        gchar* name = gst_device_get_display_name(D);
        // The name has to match exactly. Of several devices with the same name the first one found
        // is taken.
        const bool match = Utf8(name) == DisplayName;
        g_free(name);
        if (!match)
            return true;
        if (GstElement* e = gst_device_create_element(D, nullptr)) {
            // Owned like an element from CreateElement, but the hook is not run here; it follows
            // when the element is added to a watched pipeline.
            gst_object_ref_sink(e);
            out = TElement::Adopt(e);
        }
        // The search ends at the match even if its element could not be created; the result is
        // then null.
        return false;
    });
    return out;
}

// Blocks the calling thread until the stream ends, an error is posted or the time is up. Only the
// end of the stream gives true.
bool RunPipelineToEnd(const QString& Description, int TimeoutMS, QString* Error) {
    auto fail = [Error](const QString& Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    if (!InitializeGStreamer())
        return fail(QStringLiteral("GStreamer not available"));
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(Description.toUtf8().constData(), &error);
    if (error) {
        const QString text = Utf8(error->message);
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return fail(text);
    }
    if (!pipeline)
        return fail(QStringLiteral("no pipeline"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for the two listed kinds and discards other messages. Null means that the time ran
    // out, which leaves the text set below; a timeout under 1 is raised to 1 ms.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(std::max(TimeoutMS, 1)) * GST_MSECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = false;
    QString text = QStringLiteral("timed out");
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
        ok = true;
    } else if (msg) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        text = err ? Utf8(err->message) : QStringLiteral("error");
        if (err)
            g_error_free(err);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // Needed on every outcome, as after a timeout the pipeline is still running and must be
    // stopped before it is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? true : fail(text);
}

TDiscoveredMedia DiscoverMedia(const QString& FileOrUri, int TimeoutMS) {
    TDiscoveredMedia out;
    if (!InitializeGStreamer()) {
        out.Error = QStringLiteral("GStreamer not available");
        return out;
    }
    const QString uri = FileOrUri.contains(QStringLiteral("://"))
                            ? FileOrUri
                            : QUrl::fromLocalFile(FileOrUri).toString(QUrl::FullyEncoded);
    GError* error = nullptr;
    GstDiscoverer* disc = gst_discoverer_new(static_cast<GstClockTime>(std::max(TimeoutMS, 1)) * GST_MSECOND, &error);
    if (!disc) {
        out.Error = error ? Utf8(error->message) : QStringLiteral("no discoverer");
        if (error)
            g_error_free(error);
        return out;
    }
    // Blocks until the media is examined or the timeout given above is reached.
    GstDiscovererInfo* info = gst_discoverer_discover_uri(disc, uri.toUtf8().constData(), &error);
    if (error) {
        out.Error = Utf8(error->message);
        g_error_free(error);
    }
    // Info may be present although the discovery failed, so its result is what decides.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        out.Ok = true;
        out.DurationNS = static_cast<int64_t>(gst_discoverer_info_get_duration(info));
        GList* streams = gst_discoverer_info_get_stream_list(info);
        int32_t index = 0;
        for (GList* l = streams; l; l = l->next) {
            auto* s = static_cast<GstDiscovererStreamInfo*>(l->data);
            const bool video = GST_IS_DISCOVERER_VIDEO_INFO(s);
            const bool audio = GST_IS_DISCOVERER_AUDIO_INFO(s);
            // Containers, subtitles and the like are skipped before the index is raised, so Index
            // counts only video and audio: video, subtitle, audio gives 0 and 1.
            if (!video && !audio)
                continue;
            TDiscoveredStream st;
            st.Index = index++;
            st.IsVideo = video;
            st.IsAudio = audio;
            if (const char* id = gst_discoverer_stream_info_get_stream_id(s))
                st.Description = Utf8(id);
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(s)) {
                if (gst_caps_get_size(caps) > 0)
                    st.Caps = StructureToData(gst_caps_get_structure(caps, 0));
                gst_caps_unref(caps);
            }
            out.Streams.push_back(st);
        }
        gst_discoverer_stream_info_list_free(streams);
    } else if (out.Error.isEmpty()) {
        out.Error = QStringLiteral("media not recognised");
    }
    if (info)
        g_object_unref(info);
    g_object_unref(disc);
    return out;
}

} // namespace marlith::gst
