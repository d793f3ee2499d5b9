/*
 * Turns caps texts into plain choices: one function intersects two texts, the other splits a text
 * into structures without list fields. Both parse into GstCaps, work on those and go back to text
 * through CapsText, and both give an empty result for text that does not parse. Split does the
 * expansion by recursion over the fields.
 */
#include "platform/gst/GstCapsChoices.h"

#include "platform/gst/GstPlatform.h"

#include <gst/gst.h>

namespace marlith::gst {

namespace {
QString CapsText(const GstCaps* Caps) {
    gchar* text = gst_caps_to_string(Caps);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// Appends the structures S splits into, its list fields from Field on.
void Split(GstStructure* S, int Field, QStringList& Out) {
    const int n = gst_structure_n_fields(S);
    // Fields before Field hold no list any more. The first list found is replaced by each of its
    // values in turn and the copy is split further from the next field: two formats and two rates
    // give four texts, the rates changing fastest.
    for (int i = Field; i < n; ++i) {
        const char* name = gst_structure_nth_field_name(S, i);
        const GValue* v = gst_structure_get_value(S, name);
        if (!GST_VALUE_HOLDS_LIST(v))
            continue;
        for (guint k = 0; k < gst_value_list_get_size(v); ++k) {
            GstStructure* one = gst_structure_copy(S);
            gst_structure_set_value(one, name, gst_value_list_get_value(v, k));
            Split(one, i + 1, Out);
            gst_structure_free(one);
        }
        // The calls above have already expanded the later fields of this structure.
        return;
    }
    GstCaps* caps = gst_caps_new_empty();
    gst_caps_append_structure(caps, gst_structure_copy(S));
    const QString text = CapsText(caps);
    gst_caps_unref(caps);
    // Structures that differed just in a dropped field become equal and are listed once.
    if (!Out.contains(text))
        Out << text;
}
} // namespace

QString CapsIntersection(const QString& A, const QString& B) {
    if (!InitializeGStreamer())
        return {};
    GstCaps* a = gst_caps_from_string(A.toUtf8().constData());
    GstCaps* b = gst_caps_from_string(B.toUtf8().constData());
    QString out;
    if (a && b) {
        // This mode keeps the order of A, so A's preferences come first.
        GstCaps* both = gst_caps_intersect_full(a, b, GST_CAPS_INTERSECT_FIRST);
        if (!gst_caps_is_empty(both))
            out = CapsText(both);
        gst_caps_unref(both);
    }
    if (a)
        gst_caps_unref(a);
    if (b)
        gst_caps_unref(b);
    return out;
}

QStringList CapsChoices(const QString& Caps, const QStringList& DropFields) {
    QStringList out;
    if (!InitializeGStreamer())
        return out;
    GstCaps* caps = gst_caps_from_string(Caps.toUtf8().constData());
    if (!caps)
        return out;
    // ANY caps have no structures to choose from and give an empty list.
    if (!gst_caps_is_any(caps))
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            // Fields are removed from a copy, as the structure itself belongs to the caps.
            GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
            for (const QString& f : DropFields)
                gst_structure_remove_field(s, f.toUtf8().constData());
            Split(s, 0, out);
            gst_structure_free(s);
        }
    gst_caps_unref(caps);
    return out;
}

} // namespace marlith::gst
