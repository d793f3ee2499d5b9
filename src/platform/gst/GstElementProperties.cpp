/*
 * Reads the GObject properties of an element as text, and runs one shared hook on elements as they
 * turn up. ElementProperties and GetElementProperty both format through ValueText, so a setting
 * reads the same in the full list and when asked for alone. SetElementSetupHook stores the hook
 * under HookLock; SetUpElement copies it, marks the element and calls the copy.
 * WatchPipelineElements passes a pipeline's present elements, and through a signal its later ones,
 * to SetUpElement. An element that passes while no hook is installed stays unmarked, so the hook
 * has to be installed before the elements it is meant for are made.
 */
#include "platform/gst/GstElementProperties.h"

#include <gst/gst.h>
#include <mutex>

namespace marlith::gst {

namespace {

// Guards SetupHook, which one thread may replace while a streaming thread copies it in
// SetUpElement.
std::mutex HookLock;
TElementSetupHook SetupHook;

// Marks an element whose set-up ran, so that creation and the pipeline's
// notice of it do not both apply the settings.
constexpr const char* SetUpMark = "marlith-element-set-up";

// A null text, such as a string property that was never set, becomes a null QString.
QString PropertyText(const char* Text) {
    return Text ? QString::fromUtf8(Text) : QString();
}

// 17 significant digits bring any double back exactly when the text is parsed again. The price is
// a longer text: 0.1 becomes "0.10000000000000001".
QString PropertyNumberText(double Value) {
    return QString::number(Value, 'g', 17);
}

// A number the enumeration does not define is given as digits, so 7 without an entry reads "7".
// The nick belongs to the class and is copied before the class is released.
QString EnumNick(GType Type, gint Value) {
    auto* cls = static_cast<GEnumClass*>(g_type_class_ref(Type));
    const GEnumValue* v = g_enum_get_value(cls, Value);
    QString out = v ? PropertyText(v->value_nick) : QString::number(Value);
    g_type_class_unref(cls);
    return out;
}

// Lists each named value whose bits are all set. With a=1, b=2 and ab=3, the value 3 gives
// "a+b+ab" and the value 1 gives "a". Bits without a name leave no trace in the text, and 0 gives
// an empty one.
QString FlagsNicks(GType Type, guint Value) {
    auto* cls = static_cast<GFlagsClass*>(g_type_class_ref(Type));
    QStringList set;
    for (guint i = 0; i < cls->n_values; ++i) {
        const GFlagsValue& f = cls->values[i];
        // A zero value ("none") only stands for no bits at all.
        if (f.value != 0 && (Value & f.value) == f.value)
            set << PropertyText(f.value_nick);
    }
    g_type_class_unref(cls);
    return set.join(QLatin1Char('+'));
}

// The text form of a value of a property's type.
QString ValueText(const GParamSpec* Property, const GValue* V) {
    // Enum and flags values need the property's own type to look up their nicks; the other
    // branches go by the value alone.
    const GType t = G_PARAM_SPEC_VALUE_TYPE(Property);
    if (G_VALUE_HOLDS_BOOLEAN(V))
        return g_value_get_boolean(V) ? QStringLiteral("true") : QStringLiteral("false");
    if (G_VALUE_HOLDS_INT(V))
        return QString::number(g_value_get_int(V));
    if (G_VALUE_HOLDS_UINT(V))
        return QString::number(g_value_get_uint(V));
    if (G_VALUE_HOLDS_LONG(V))
        return QString::number(g_value_get_long(V));
    if (G_VALUE_HOLDS_ULONG(V))
        return QString::number(g_value_get_ulong(V));
    if (G_VALUE_HOLDS_INT64(V))
        return QString::number(g_value_get_int64(V));
    if (G_VALUE_HOLDS_UINT64(V))
        return QString::number(g_value_get_uint64(V));
    // The float is widened to double first, so 0.1f reads "0.10000000149011612".
    if (G_VALUE_HOLDS_FLOAT(V))
        return PropertyNumberText(g_value_get_float(V));
    if (G_VALUE_HOLDS_DOUBLE(V))
        return PropertyNumberText(g_value_get_double(V));
    if (G_VALUE_HOLDS_ENUM(V))
        return EnumNick(t, g_value_get_enum(V));
    if (G_VALUE_HOLDS_FLAGS(V))
        return FlagsNicks(t, g_value_get_flags(V));
    if (G_VALUE_HOLDS_STRING(V))
        return PropertyText(g_value_get_string(V));
    // Everything else, such as caps, structures and fractions, takes GStreamer's own text form. A
    // type it cannot serialise gives null, which PropertyText turns into an empty string. The text
    // is allocated for the caller and freed here.
    gchar* s = gst_value_serialize(V);
    QString out = PropertyText(s);
    g_free(s);
    return out;
}

// Sets the kind with its range or choices. A type that no branch matches, such as a boxed or
// object property, keeps the defaults of Info: kind Other, range 0 to 0 and no choices.
void FillKind(const GParamSpec* P, TElementPropertyInfo& Info) {
    if (G_IS_PARAM_SPEC_BOOLEAN(P)) {
        Info.Kind = TPropertyKind::Boolean;
    } else if (G_IS_PARAM_SPEC_INT(P)) {
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = G_PARAM_SPEC_INT(P)->minimum;
        Info.Maximum = G_PARAM_SPEC_INT(P)->maximum;
    } else if (G_IS_PARAM_SPEC_UINT(P)) {
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = G_PARAM_SPEC_UINT(P)->minimum;
        Info.Maximum = G_PARAM_SPEC_UINT(P)->maximum;
    } else if (G_IS_PARAM_SPEC_LONG(P)) {
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = double(G_PARAM_SPEC_LONG(P)->minimum);
        Info.Maximum = double(G_PARAM_SPEC_LONG(P)->maximum);
    } else if (G_IS_PARAM_SPEC_ULONG(P)) {
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = double(G_PARAM_SPEC_ULONG(P)->minimum);
        Info.Maximum = double(G_PARAM_SPEC_ULONG(P)->maximum);
    } else if (G_IS_PARAM_SPEC_INT64(P)) {
        // A double holds 53 bits of precision, so the outermost 64-bit limits are rounded:
        // 9223372036854775807 is stored as 9223372036854775808.
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = double(G_PARAM_SPEC_INT64(P)->minimum);
        Info.Maximum = double(G_PARAM_SPEC_INT64(P)->maximum);
    } else if (G_IS_PARAM_SPEC_UINT64(P)) {
        Info.Kind = TPropertyKind::Integer;
        Info.Minimum = double(G_PARAM_SPEC_UINT64(P)->minimum);
        Info.Maximum = double(G_PARAM_SPEC_UINT64(P)->maximum);
    } else if (G_IS_PARAM_SPEC_FLOAT(P)) {
        Info.Kind = TPropertyKind::Float;
        Info.Minimum = G_PARAM_SPEC_FLOAT(P)->minimum;
        Info.Maximum = G_PARAM_SPEC_FLOAT(P)->maximum;
    } else if (G_IS_PARAM_SPEC_DOUBLE(P)) {
        Info.Kind = TPropertyKind::Float;
        Info.Minimum = G_PARAM_SPEC_DOUBLE(P)->minimum;
        Info.Maximum = G_PARAM_SPEC_DOUBLE(P)->maximum;
    } else if (G_IS_PARAM_SPEC_ENUM(P)) {
        Info.Kind = TPropertyKind::Enum;
        GEnumClass* cls = G_PARAM_SPEC_ENUM(P)->enum_class;
        for (guint i = 0; i < cls->n_values; ++i)
            Info.Choices.push_back({PropertyText(cls->values[i].value_nick),
                                    PropertyText(cls->values[i].value_name), cls->values[i].value});
    } else if (G_IS_PARAM_SPEC_FLAGS(P)) {
        Info.Kind = TPropertyKind::Flags;
        GFlagsClass* cls = G_PARAM_SPEC_FLAGS(P)->flags_class;
        // Zero is no bit that could be switched on, so it is not offered; the enumeration branch
        // above keeps its zero value, which is a real choice there.
        for (guint i = 0; i < cls->n_values; ++i)
            if (cls->values[i].value != 0)
                Info.Choices.push_back({PropertyText(cls->values[i].value_nick),
                                        PropertyText(cls->values[i].value_name),
                                        qint64(cls->values[i].value)});
    } else if (G_IS_PARAM_SPEC_STRING(P)) {
        Info.Kind = TPropertyKind::String;
    }
}

// Runs on whatever thread added the element, at any depth inside the pipeline.
void PipelineElementAdded(GstBin*, GstBin*, GstElement* Element, gpointer) {
    gstplatform_detail::SetUpElement(Element);
}

} // namespace

std::vector<TElementPropertyInfo> ElementProperties(const TElementPtr& Element) {
    std::vector<TElementPropertyInfo> out;
    if (!Element)
        return out;
    GObject* o = G_OBJECT(Element->Native());
    guint count = 0;
    // Only the array belongs to the caller; the specs in it stay with the class and must not be
    // released.
    GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(o), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec* p = properties[i];
        // owner_type is the class that declared the property, so settings inherited from other
        // base classes are still listed.
        if (p->owner_type == GST_TYPE_OBJECT || p->owner_type == GST_TYPE_ELEMENT)
            continue;
        TElementPropertyInfo info;
        info.Name = PropertyText(g_param_spec_get_name(p));
        info.Nick = PropertyText(g_param_spec_get_nick(p));
        info.Blurb = PropertyText(g_param_spec_get_blurb(p));
        info.Readable = (p->flags & G_PARAM_READABLE) != 0;
        info.Writable = (p->flags & G_PARAM_WRITABLE) != 0;
        info.ConstructOnly = (p->flags & G_PARAM_CONSTRUCT_ONLY) != 0;
        FillKind(p, info);
        if (info.Readable) {
            // The value has to carry the property's type before the read, and the unset below
            // frees what the read put into it.
            GValue v = G_VALUE_INIT;
            g_value_init(&v, G_PARAM_SPEC_VALUE_TYPE(p));
            g_object_get_property(o, p->name, &v);
            info.Value = ValueText(p, &v);
            g_value_unset(&v);
        }
        // The default is lent by the spec, so it is not unset. It is filled in for unreadable
        // properties too, whose Value stays empty.
        const GValue* def = g_param_spec_get_default_value(p);
        if (def)
            info.DefaultValue = ValueText(p, def);
        out.push_back(std::move(info));
    }
    g_free(properties);
    return out;
}

// Value is written only when the result is true. Unlike ElementProperties this also finds "name"
// and "parent", since the lookup does not filter by owner.
bool GetElementProperty(const TElementPtr& Element, const QString& Name, QString& Value) {
    if (!Element)
        return false;
    GObject* o = G_OBJECT(Element->Native());
    GParamSpec* p = g_object_class_find_property(G_OBJECT_GET_CLASS(o), Name.toUtf8().constData());
    if (!p || !(p->flags & G_PARAM_READABLE))
        return false;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, G_PARAM_SPEC_VALUE_TYPE(p));
    g_object_get_property(o, p->name, &v);
    Value = ValueText(p, &v);
    g_value_unset(&v);
    return true;
}

// Elements that already carry the mark are not visited again by a new hook.
void SetElementSetupHook(TElementSetupHook Hook) {
    std::lock_guard<std::mutex> lock(HookLock);
    SetupHook = std::move(Hook);
}

namespace gstplatform_detail {

void SetUpElement(void* Element) {
    if (!Element || !GST_IS_ELEMENT(Element))
        return;
    // The hook is copied so that it runs without HookLock. A hook that creates an element comes
    // back here through CreateElement, and locking the mutex twice on one thread would deadlock.
    TElementSetupHook hook;
    {
        std::lock_guard<std::mutex> lock(HookLock);
        hook = SetupHook;
    }
    // Leaves before the mark is set, so a hook installed later can still reach this element when
    // it is added to a watched pipeline.
    if (!hook)
        return;
    GObject* o = G_OBJECT(Element);
    // Elements may be added on streaming threads; the mark is set under the
    // object's lock so that only one caller applies the settings.
    GST_OBJECT_LOCK(Element);
    const bool done = g_object_get_data(o, SetUpMark) != nullptr;
    if (!done)
        g_object_set_data(o, SetUpMark, GINT_TO_POINTER(1));
    GST_OBJECT_UNLOCK(Element);
    if (done)
        return;
    // Called after the object's lock is released, because reading names or setting properties
    // takes that lock again. The added reference belongs to the handle; the caller keeps its own.
    hook(TElement::Adopt(gst_object_ref(Element)));
}

// A new pipeline has nothing to iterate yet; one built from a launch text already holds its
// elements, and the signal does not report those.
void WatchPipelineElements(void* Pipeline) {
    if (!Pipeline || !GST_IS_BIN(Pipeline))
        return;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(Pipeline));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            SetUpElement(g_value_get_object(&item));
            g_value_reset(&item);
            break;
        // The bin changed during the walk, which starts over from the beginning. Elements already
        // visited are skipped by their mark.
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    g_signal_connect(Pipeline, "deep-element-added", G_CALLBACK(PipelineElementAdded), nullptr);
}

} // namespace gstplatform_detail

} // namespace marlith::gst
