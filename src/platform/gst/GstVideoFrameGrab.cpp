/*
 * Builds a throwaway pipeline that decodes a file's video, converts it to BGRA at the requested
 * size and ends in a fakesink. Pausing it makes the sink preroll on one picture, which is copied
 * out of the sink's last sample before the pipeline is shut down.
 */
#include "platform/gst/GstVideoFrameGrab.h"
#include "platform/gst/GstPlatform.h"

#include <gst/gst.h>

#include <cstring>

namespace marlith::gst {

bool GrabVideoFrame(const QString& FileName, int32_t Width, int32_t Height, TGrabbedFrame& Frame,
                    int32_t TimeoutMS) {
    Frame = {};
    if (FileName.isEmpty() || Width < 1 || Height < 1 || !InitializeGStreamer())
        return false;
    // Gives null for a path that is not absolute, which ends the grab.
    gchar* uri = gst_filename_to_uri(FileName.toUtf8().constData(), nullptr);
    if (!uri)
        return false;
    // Only the video is decoded; the first picture waits in the sink once
    // the pipeline is paused, and the sink keeps it as its last sample.
    const QString description =
        QStringLiteral("uridecodebin uri=\"%1\" caps=\"video/x-raw(ANY)\" ! videoconvert ! videoscale add-borders=true"
                       " ! video/x-raw,format=BGRA,width=%2,height=%3,pixel-aspect-ratio=1/1"
                       " ! fakesink name=sink sync=false enable-last-sample=true")
            .arg(QString::fromUtf8(uri))
            .arg(Width)
            .arg(Height);
    g_free(uri);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // The parser can return an error together with a partly built pipeline, so both are released.
    if (error) {
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    if (!pipeline)
        return false;
    bool ok = false;
    // Pausing normally finishes asynchronously, so the second call blocks until the first picture
    // is in the sink. A time-out returns ASYNC, which counts as failure.
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
        gst_element_get_state(pipeline, nullptr, nullptr, GstClockTime(TimeoutMS) * GST_MSECOND) ==
            GST_STATE_CHANGE_SUCCESS) {
        if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink")) {
            GstSample* sample = nullptr;
            g_object_get(sink, "last-sample", &sample, nullptr);
            if (sample) {
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                GstMapInfo map;
                // Four bytes per pixel leave BGRA rows without padding: 320 x 180 needs 230,400
                // bytes. A smaller buffer is refused, so the copy cannot read past its end.
                const size_t size = size_t(Width) * size_t(Height) * 4;
                if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    if (map.size >= size) {
                        Frame.Width = Width;
                        Frame.Height = Height;
                        Frame.Pixels.assign(map.data, map.data + size);
                        ok = true;
                    }
                    gst_buffer_unmap(buffer, &map);
                }
                // The property getter returned a reference of our own; the buffer belongs to the
                // sample and is unmapped before it.
                gst_sample_unref(sample);
            }
            gst_object_unref(sink);
        }
    }
    // Also reached after a failure or time-out: the pipeline must be stopped before its last
    // reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace marlith::gst
