// Playback control of a player's pipeline: states, seeks, queries, clock.

#include "platform/gst/GstPlatform.h"

#include <gst/gst.h>

#include <algorithm>

namespace marlith::gst {

namespace playback_detail {
TPipelineState FromGst(GstState State) {
    switch (State) {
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
} // namespace playback_detail

// Returns -1 for an invalid pipeline or a failed change, 0 while a change is still running when
// the wait ends, and 1 otherwise, which includes a live pipeline that pauses without preroll.
// Current is written on every path, so it is Null when there is no pipeline to ask.
int PipelineGetState(TPipeline& Pipeline, int TimeoutMS, TPipelineState& Current) {
    Current = TPipelineState::Null;
    if (!Pipeline.IsValid())
        return -1;
    GstState now = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    // A TimeoutMS of zero or less polls without waiting; 250 becomes 250,000,000 ns. The cast
    // comes before the multiplication, so the product is formed in 64 bits.
    const GstStateChangeReturn r = gst_element_get_state(GST_ELEMENT(Pipeline.Native()), &now, &pending,
                                                         GstClockTime(TimeoutMS > 0 ? TimeoutMS : 0) * GST_MSECOND);
    Current = playback_detail::FromGst(now);
    if (r == GST_STATE_CHANGE_FAILURE)
        return -1;
    return r == GST_STATE_CHANGE_ASYNC ? 0 : 1;
}

bool PipelineSeek(TPipeline& Pipeline, int64_t StartNS, bool SetStop, int64_t StopNS) {
    if (!Pipeline.IsValid())
        return false;
    // A negative start is taken as 0. With GST_SEEK_TYPE_NONE the stop value is ignored and an
    // earlier stop position stays in force. True means that the seek event was handled.
    return gst_element_seek(GST_ELEMENT(Pipeline.Native()), 1.0, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                            StartNS < 0 ? 0 : StartNS, SetStop ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE,
                            SetStop ? StopNS : GST_CLOCK_TIME_NONE) != FALSE;
}

bool PipelineQuerySeekable(TPipeline& Pipeline) {
    if (!Pipeline.IsValid())
        return false;
    GstQuery* q = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(GST_ELEMENT(Pipeline.Native()), q))
        gst_query_parse_seeking(q, nullptr, &seekable, nullptr, nullptr);
    // The query belongs to this function whether or not it was answered; unanswered, seekable is
    // still FALSE.
    gst_query_unref(q);
    return seekable != FALSE;
}

bool PipelineQueryPositionNS(TPipeline& Pipeline, int64_t& PositionNS) {
    gint64 p = -1;
    if (!Pipeline.IsValid() || !gst_element_query_position(GST_ELEMENT(Pipeline.Native()), GST_FORMAT_TIME, &p) ||
        p < 0)
        return false;
    PositionNS = p;
    return true;
}

bool PipelineQueryTrackStartsNS(TPipeline& Pipeline, std::vector<int64_t>& StartsNS) {
    StartsNS.clear();
    // The nick is known only once something in the process has registered a track format; until
    // then there is nothing to ask for.
    const GstFormat track = gst_format_get_by_nick("track");
    gint64 count = -1;
    if (!Pipeline.IsValid() || track == GST_FORMAT_UNDEFINED ||
        !gst_element_query_duration(GST_ELEMENT(Pipeline.Native()), track, &count) || count <= 0)
        return false;
    // All or nothing: three tracks convert indexes 0, 1 and 2 to start times, and one failed
    // conversion empties the list, so a caller never gets a shortened one.
    for (gint64 t = 0; t < count; ++t) {
        gint64 ns = -1;
        if (!gst_element_query_convert(GST_ELEMENT(Pipeline.Native()), track, t, GST_FORMAT_TIME, &ns) || ns < 0) {
            StartsNS.clear();
            return false;
        }
        StartsNS.push_back(ns);
    }
    return true;
}

bool SourceQueryDownloadProgress(const TElementPtr& Source, int64_t& TotalBytes, int64_t& CurrentBytes) {
    if (!Source || !GST_IS_URI_HANDLER(Source->Native()))
        return false;
    GstURIHandler* handler = GST_URI_HANDLER(Source->Native());
    if (gst_uri_handler_get_uri_type(handler) != GST_URI_SRC)
        return false;
    gchar* uri = gst_uri_handler_get_uri(handler);
    // A source without a URI counts as local: neither has a download to report.
    const bool local = !uri || g_str_has_prefix(uri, "file:");
    g_free(uri);
    if (local)
        return false;
    GstElement* e = GST_ELEMENT(Source->Native());
    gint64 total = -1, current = -1;
    if (!gst_element_query_duration(e, GST_FORMAT_BYTES, &total) || total <= 0 ||
        !gst_element_query_position(e, GST_FORMAT_BYTES, &current) || current < 0)
        return false;
    TotalBytes = total;
    // Keeps the ratio at 1 or below: 1200 of 1000 bytes is reported as 1000.
    CurrentBytes = std::min<int64_t>(current, total);
    return true;
}

void PipelineSetDefaultClock(TPipeline& Pipeline, bool UseDefault) {
    if (!Pipeline.IsValid())
        return;
    // A null clock is not the same as automatic choice: it turns synchronisation off, so sinks
    // render as fast as data arrives.
    if (UseDefault)
        gst_pipeline_auto_clock(GST_PIPELINE(Pipeline.Native()));
    else
        gst_pipeline_use_clock(GST_PIPELINE(Pipeline.Native()), nullptr);
}

std::shared_ptr<void> PipelineClock(TPipeline& Pipeline) {
    if (!Pipeline.IsValid())
        return nullptr;
    GstClock* c = gst_pipeline_get_clock(GST_PIPELINE(Pipeline.Native()));
    if (!c)
        return nullptr;
    // gst_pipeline_get_clock returns a reference of our own, which the deleter gives back with the
    // last holder.
    return std::shared_ptr<void>(c, [](void* p) { gst_object_unref(p); });
}

} // namespace marlith::gst
