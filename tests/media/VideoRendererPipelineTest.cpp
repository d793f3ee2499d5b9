#include "VideoRenderFakes.h"

#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstVideoRendererElement.h"

#include <cstring>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace rendererpipeline_test {

// The renderer's sink on its own, paused with NV12 caps, and its pad.
struct TPausedRendererSink {
    TFakeVideoDevice Device;
    std::unique_ptr<TZRL_VideoRenderFilter> Filter;
    gst::TElementPtr Element;
    GstElement* Sink = nullptr;
    GstPad* Pad = nullptr;

    bool Start(const char* Caps) {
        if (!gst::InitializeGStreamer())
            return false;
        Filter = std::make_unique<TZRL_VideoRenderFilter>(&Device);
        Element = Filter->Element();
        if (!Element || !Filter->SinkCaps(gst::ParseCaps(QLatin1String(Caps)).front(), true))
            return false;
        Sink = GST_ELEMENT(Element->Native());
        if (gst_element_set_state(Sink, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            return false;
        Pad = gst_element_get_static_pad(Sink, "sink");
        return Pad != nullptr;
    }
    // Stops the sink and lets the filter and the element go.
    void Stop() {
        if (Pad)
            gst_object_unref(Pad);
        if (Sink)
            gst_element_set_state(Sink, GST_STATE_NULL);
        Pad = nullptr;
        Sink = nullptr;
        Filter.reset();
        Element.reset();
    }
    ~TPausedRendererSink() { Stop(); }
};

struct TRendererPipeline {
    TFakeVideoDevice Device;
    TFakeVideoPlayer Player;
    TZRL_VideoRenderFilter Filter{&Device};
    std::unique_ptr<gst::TPipeline> Pipeline;

    bool Make(const QString& Upstream) {
        if (!gst::RegisterVideoRendererElement())
            return false;
        QString error;
        Pipeline = gst::TPipeline::FromLaunch(Upstream + QStringLiteral(" ! ktrvideorenderer name=out"), &error);
        if (!Pipeline)
            return false;
        Filter.SetPlayer(&Player);
        return Filter.AttachElement(Pipeline->ElementByName(QStringLiteral("out")));
    }
    GstElement* Native() const { return GST_ELEMENT(Pipeline->Native()); }
    // Waits for the end of stream (or an error); false on an error or time-out.
    bool RunToEnd() {
        gst_element_set_state(Native(), GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(Native());
        GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
        if (m)
            gst_message_unref(m);
        gst_object_unref(bus);
        return ok;
    }
    ~TRendererPipeline() {
        if (Pipeline)
            Pipeline->SetStateAndWait(gst::TPipelineState::Null, 5000);
        Filter.SetPlayer(nullptr);
    }
};

bool HaveEncoders() {
    return gst::InitializeGStreamer() && gst::ElementFactoryExists(QStringLiteral("x264enc")) &&
           gst::ElementFactoryExists(QStringLiteral("avdec_h264"));
}

} // namespace rendererpipeline_test

using namespace rendererpipeline_test;

TEST(VideoRendererPipeline, ElementIsRegisteredWithoutRank) {
    ASSERT_TRUE(gst::RegisterVideoRendererElement());
    gst::TElementFactoryInfo info;
    ASSERT_TRUE(gst::ElementFactoryInfo(QStringLiteral("ktrvideorenderer"), info));
    EXPECT_EQ(info.LongName, QStringLiteral("KTR VideoRenderer"));
    EXPECT_EQ(info.Rank, 0u);
    TFakeVideoDevice device;
    TZRL_VideoRenderFilter filter(&device);
    const gst::TElementPtr element = filter.Element();
    ASSERT_TRUE(element);
    gboolean sync = TRUE;
    g_object_get(element->Native(), "sync", &sync, nullptr);
    EXPECT_FALSE(sync);
    EXPECT_FALSE(filter.AttachElement(gst::CreateElement(QStringLiteral("fakesink"))));
}

TEST(VideoRendererPipeline, PauseCompletesAtTheFirstDecodedFrame) {
    if (!HaveEncoders())
        GTEST_SKIP() << "x264enc or avdec_h264 missing";
    TRendererPipeline p;
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=320,height=240 ! "
                                      "x264enc tune=zerolatency ! avdec_h264")));
    EXPECT_EQ(gst_element_set_state(p.Native(), GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
    ASSERT_EQ(gst_element_get_state(p.Native(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(p.Filter.ActualFrameNr(), 1u);
    EXPECT_EQ(p.Player.Uploads(), 1u);
    const auto d = p.Filter.InputPinConnectionData();
    EXPECT_EQ(d.FVideoSourceFormatDesc, QStringLiteral("YV12"));
    EXPECT_EQ(d.FVideoSourceRectIn, QRect(0, 0, 320, 360));

    ASSERT_TRUE(p.RunToEnd());
    EXPECT_EQ(p.Filter.ActualFrameNr(), 10u); // the prerolled frame is not handed over twice
    ASSERT_EQ(p.Player.Uploads(), 10u);
    EXPECT_EQ(p.Player.FUploads.front(), 0);
    EXPECT_EQ(p.Player.FUploads.back(), 9 * 10000000 / 30);
    EXPECT_EQ(p.Filter.EOSStartTime(), p.Player.FUploads.back() + 1);
    // The picture arrived: videotestsrc's first column is white (luma 235).
    ASSERT_TRUE(p.Player.FLast && p.Player.FLast->HasImage());
    int32_t stride = 0;
    const uint8_t* luma = p.Player.FLast->Plane(0, stride);
    ASSERT_TRUE(luma);
    EXPECT_GT(luma[0], 200);
    // The player holds the decoder's own buffer: nothing was copied.
    EXPECT_TRUE(p.Player.FLast->HeldFrame());
    EXPECT_FALSE(p.Player.FLast->Bits());
}

// A pipeline paused at its first frame waits in the sink, not in the
// filter: the player's first seek and run after loading find the filter idle
// at once instead of waiting out IsReadyForCommands' second.
TEST(VideoRendererPipeline, APausedPipelineLeavesTheFilterIdleForCommands) {
    if (!HaveEncoders())
        GTEST_SKIP() << "x264enc or avdec_h264 missing";
    for (const bool multibuffer : {false, true}) {
        SCOPED_TRACE(multibuffer ? "multibuffer" : "direct");
        TRendererPipeline p;
        p.Filter.FMemAvailableMB = [] { return int64_t(100000); };
        p.Filter.SetUseMultibufferEngine(multibuffer);
        ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc num-buffers=5 ! video/x-raw,format=I420,width=320,height=240 ! "
                                          "x264enc tune=zerolatency ! avdec_h264")));
        ASSERT_EQ(gst_element_set_state(p.Native(), GST_STATE_PAUSED), GST_STATE_CHANGE_ASYNC);
        ASSERT_EQ(gst_element_get_state(p.Native(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
        EXPECT_EQ(p.Filter.ActualFrameNr(), 1u);
        EXPECT_TRUE(p.Filter.IsIdle()) << "the prerolled frame left the filter busy";
        ASSERT_TRUE(p.RunToEnd());
        EXPECT_TRUE(p.Filter.IsIdle()) << "at the end of the stream";
    }
}

TEST(VideoRendererPipeline, ALiveSourcePausesAtOnce) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TRendererPipeline p;
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc is-live=true ! video/x-raw,format=NV12,width=64,height=48")));
    EXPECT_EQ(gst_element_set_state(p.Native(), GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    EXPECT_EQ(p.Filter.ActualFrameNr(), 0u);
}

TEST(VideoRendererPipeline, FramesFillTheMultibuffer) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TRendererPipeline p;
    p.Filter.FMemAvailableMB = [] { return int64_t(100000); };
    p.Filter.SetUseMultibufferEngine(true);
    p.Filter.Multibuffer().SetDynamicLengthMode(true);
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc num-buffers=6 ! video/x-raw,format=YUY2,width=64,height=48,"
                                      "framerate=25/1")));
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_EQ(p.Player.Uploads(), 0u);
    EXPECT_EQ(p.Filter.Multibuffer().NumSamplesUsed(), 6);
    EXPECT_EQ(p.Filter.Multibuffer().MaxPosInBuffer(), 5 * 400000);
    EXPECT_EQ(p.Filter.InputPinConnectionData().FVideoWidthIn, 128);
}

TEST(VideoRendererPipeline, FramesWithoutABackBufferOrNotForShowingAreNotAnnounced) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TRendererPipeline p;
    p.Player.FHasBackBuffer = false;
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc num-buffers=3 ! video/x-raw,format=NV12,width=64,height=48")));
    ASSERT_TRUE(p.RunToEnd());
    EXPECT_EQ(p.Filter.ActualFrameNr(), 0u);
    EXPECT_EQ(p.Player.Uploads(), 0u);
    EXPECT_FALSE(p.Filter.SampleAvailable());

    // With a back buffer, a frame decoded only to reach a later one is still
    // not shown.
    p.Player.FHasBackBuffer = true;
    uint8_t plane[64 * 72] = {};
    gst::TVideoFrameView view;
    view.PlaneCount = 1;
    view.Planes[0] = plane;
    view.Strides[0] = view.RowBytes[0] = 64;
    view.Rows[0] = 72;
    view.Width = 64;
    view.Height = 48;
    view.StreamTime = 0;
    view.DecodeOnly = true;
    EXPECT_TRUE(p.Filter.SinkFrame(view));
    EXPECT_EQ(p.Filter.ActualFrameNr(), 0u);
    view.DecodeOnly = false;
    EXPECT_TRUE(p.Filter.SinkFrame(view));
    EXPECT_EQ(p.Filter.ActualFrameNr(), 1u);
    EXPECT_EQ(p.Player.Uploads(), 1u);
}

TEST(VideoRendererPipeline, RefusedFormatsDoNotNegotiate) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TRendererPipeline p;
    p.Device.FFormats.erase(D3DFMT_A8R8G8B8);
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc num-buffers=3 ! video/x-raw,format=BGRx,width=64,height=48")));
    EXPECT_FALSE(p.RunToEnd());
    EXPECT_EQ(p.Filter.ActualFrameNr(), 0u);
}

TEST(VideoRendererPipeline, ASizeChangeWhilePlayingPostsOneMessage) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    TRendererPipeline p;
    ASSERT_TRUE(p.Make(QStringLiteral("videotestsrc is-live=true ! capsfilter name=size "
                                      "caps=video/x-raw,format=NV12,width=64,height=48")));
    ASSERT_NE(gst_element_set_state(p.Native(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(p.Native());
    auto waitFrames = [&](uint32_t Count) {
        for (int i = 0; i < 500 && p.Filter.ActualFrameNr() < Count; ++i)
            g_usleep(10000); // a bounded poll for the live stream, not a timing assumption
        return p.Filter.ActualFrameNr() >= Count;
    };
    ASSERT_TRUE(waitFrames(3));
    GstElement* size = gst_bin_get_by_name(GST_BIN(p.Native()), "size");
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=NV12,width=128,height=96");
    g_object_set(size, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(size);
    const uint32_t seen = p.Filter.ActualFrameNr();
    ASSERT_TRUE(waitFrames(seen + 5));
    int messages = 0;
    while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ELEMENT)) {
        const GstStructure* s = gst_message_get_structure(m);
        if (s && gst_structure_has_name(s, "video-size-changed")) {
            ++messages;
            int w = 0, h = 0;
            gst_structure_get_int(s, "width", &w);
            gst_structure_get_int(s, "height", &h);
            EXPECT_EQ(w, 128);
            EXPECT_EQ(h, 144);
        }
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    EXPECT_EQ(messages, 1);
    std::lock_guard lock(p.Player.FLock);
    ASSERT_EQ(p.Player.FAdjusted.size(), 1u);
    EXPECT_EQ(p.Player.FAdjusted.front(), QRect(0, 0, 128, 96));
}

namespace rendererpipeline_test {

GstBufferPool* ProposedPool(GstPad* Pad, const char* Caps) {
    GstCaps* caps = gst_caps_from_string(Caps);
    GstQuery* query = gst_query_new_allocation(caps, TRUE);
    gst_caps_unref(caps);
    GstBufferPool* pool = nullptr;
    if (gst_pad_query(Pad, query) && gst_query_get_n_allocation_pools(query) > 0)
        gst_query_parse_nth_allocation_pool(query, 0, &pool, nullptr, nullptr, nullptr);
    gst_query_unref(query);
    return pool;
}

// Configures the pool as a decoder would, with Count buffers or (Grows) at
// least Count; the granted count or -1 when the pool refuses.
int ConfigurePool(GstBufferPool* Pool, guint Count, gsize Prefix, bool Grows = false) {
    GstStructure* config = gst_buffer_pool_get_config(Pool);
    GstCaps* caps = nullptr;
    guint size = 0;
    gst_buffer_pool_config_get_params(config, &caps, &size, nullptr, nullptr);
    gst_buffer_pool_config_set_params(config, caps, size, Count, Grows ? 0 : Count);
    GstAllocationParams params;
    gst_allocation_params_init(&params);
    params.prefix = Prefix;
    gst_buffer_pool_config_set_allocator(config, nullptr, &params);
    if (!gst_buffer_pool_set_config(Pool, config))
        return -1;
    config = gst_buffer_pool_get_config(Pool);
    guint min = 0;
    gst_buffer_pool_config_get_params(config, nullptr, nullptr, &min, nullptr);
    gst_structure_free(config);
    return int(min);
}

} // namespace rendererpipeline_test

TEST(VideoRendererPipeline, ThePoolIsSizedByTheFilterAndAFlushFreesAWaitingDecoder) {
    const char* capsText = "video/x-raw,format=NV12,width=64,height=48,framerate=25/1";
    TPausedRendererSink paused;
    ASSERT_TRUE(paused.Start(capsText));
    GstPad* pad = paused.Pad;

    struct TCase {
        bool Capture;
        guint Asked;
        gsize Prefix;
        int Granted; // -1: refused
    };
    for (const TCase& c : {TCase{false, 30, 0, 9}, TCase{true, 30, 0, 20}, TCase{false, 0, 0, 1},
                           TCase{false, 4, 0, 4}, TCase{false, 4, 16, -1}}) {
        paused.Filter->SetIsCaptureSource(c.Capture);
        GstBufferPool* pool = ProposedPool(pad, capsText);
        ASSERT_TRUE(pool);
        EXPECT_EQ(ConfigurePool(pool, c.Asked, c.Prefix), c.Granted) << c.Asked << " prefix " << c.Prefix;
        gst_object_unref(pool);
    }

    // Every buffer is out: a decoder asking for one more waits until a flush
    // lets it go; after the flush the pool hands out buffers again.
    paused.Filter->SetIsCaptureSource(false);
    GstBufferPool* pool = ProposedPool(pad, capsText);
    ASSERT_TRUE(pool);
    ASSERT_EQ(ConfigurePool(pool, 2, 0), 2);
    ASSERT_TRUE(gst_buffer_pool_set_active(pool, TRUE));
    GstBuffer* taken[2] = {};
    for (GstBuffer*& b : taken)
        ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &b, nullptr), GST_FLOW_OK);
    GstFlowReturn waited = GST_FLOW_OK;
    std::thread decoder([&] {
        GstBuffer* b = nullptr;
        waited = gst_buffer_pool_acquire_buffer(pool, &b, nullptr);
        if (b)
            gst_buffer_unref(b);
    });
    ASSERT_TRUE(gst_pad_send_event(pad, gst_event_new_flush_start()));
    decoder.join();
    EXPECT_EQ(waited, GST_FLOW_FLUSHING);
    ASSERT_TRUE(gst_pad_send_event(pad, gst_event_new_flush_stop(TRUE)));
    gst_buffer_unref(taken[0]);
    GstBuffer* again = nullptr;
    EXPECT_EQ(gst_buffer_pool_acquire_buffer(pool, &again, nullptr), GST_FLOW_OK);
    gst_buffer_unref(again);
    gst_buffer_unref(taken[1]);
    gst_buffer_pool_set_active(pool, FALSE);

    // Every buffer is held by the render side and none comes back in time:
    // the decoder gets one of its own, outside the pool, instead of one the
    // render side still reads.
    paused.Filter->SetBufferWaitMS(20);
    ASSERT_EQ(ConfigurePool(pool, 1, 0), 1);
    ASSERT_TRUE(gst_buffer_pool_set_active(pool, TRUE));
    GstBuffer* held = nullptr;
    ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &held, nullptr), GST_FLOW_OK);
    GstBuffer* own = nullptr;
    ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &own, nullptr), GST_FLOW_OK);
    EXPECT_NE(own, held);
    // That buffer does not join the pool when done: the pool still has none.
    gst_buffer_unref(own);
    GstBufferPoolAcquireParams noWait{};
    noWait.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    GstBuffer* none = nullptr;
    EXPECT_EQ(gst_buffer_pool_acquire_buffer(pool, &none, &noWait), GST_FLOW_EOS);
    // The buffer the render side gives back is handed out again.
    gst_buffer_unref(held);
    GstBuffer* back = nullptr;
    ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &back, nullptr), GST_FLOW_OK);
    EXPECT_EQ(back, held);
    gst_buffer_unref(back);
    gst_buffer_pool_set_active(pool, FALSE);

    // The pool outlives the sink and its filter: configuring it then still
    // works and grants what was asked.
    paused.Stop();
    EXPECT_EQ(ConfigurePool(pool, 30, 0), 30);
    gst_object_unref(pool);
}

// A decoder rendering into the pool keeps a picture mapped for writing while
// it holds it for reference, and hands it on meanwhile: the picture handed
// on shows the same bytes (no copy), its buffer is not given out again
// until the picture handed on is let go as well, and writing into the
// picture handed on writes into a copy of its own.
TEST(VideoRendererPipeline, APictureHandedOnByItsDecoderIsSharedAndNotReusedWhileShown) {
    const char* capsText = "video/x-raw,format=NV12,width=64,height=48,framerate=25/1";
    TPausedRendererSink paused;
    ASSERT_TRUE(paused.Start(capsText));
    GstPad* pad = paused.Pad;
    GstBufferPool* pool = ProposedPool(pad, capsText);
    ASSERT_TRUE(pool);
    ASSERT_EQ(ConfigurePool(pool, 1, 0, true), 1);
    ASSERT_TRUE(gst_buffer_pool_set_active(pool, TRUE));

    auto dataOf = [](GstBuffer* Buffer, GstMapFlags Flags) -> const guint8* {
        GstMapInfo info;
        if (!gst_buffer_map(Buffer, &info, Flags))
            return nullptr;
        const guint8* data = info.data;
        gst_buffer_unmap(Buffer, &info);
        return data;
    };
    GstBuffer* decoded = nullptr;
    ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &decoded, nullptr), GST_FLOW_OK);
    GstMapInfo reference;
    ASSERT_TRUE(gst_buffer_map(decoded, &reference, GST_MAP_READWRITE));
    std::memset(reference.data, 0x5a, reference.size);
    // Handing on: the decoder's buffer is shared, so it is copied first.
    GstBuffer* shown = gst_buffer_make_writable(gst_buffer_ref(decoded));
    ASSERT_NE(shown, decoded);
    GstMapInfo view;
    ASSERT_TRUE(gst_buffer_map(shown, &view, GST_MAP_READ));
    EXPECT_EQ(view.data, reference.data);
    EXPECT_EQ(view.size, reference.size);
    EXPECT_EQ(view.data[view.size - 1], 0x5a);
    gst_buffer_unmap(shown, &view);

    // The decoder lets its picture go: the pool makes another buffer
    // instead of handing out the one still shown.
    gst_buffer_unmap(decoded, &reference);
    gst_buffer_unref(decoded);
    GstBuffer* next = nullptr;
    ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &next, nullptr), GST_FLOW_OK);
    const guint8* nextData = dataOf(next, GST_MAP_WRITE);
    ASSERT_NE(nextData, nullptr);
    EXPECT_NE(nextData, reference.data);
    // A copy of a picture nobody writes is a copy of its own.
    GstBuffer* deep = gst_buffer_copy_deep(next);
    EXPECT_NE(dataOf(deep, GST_MAP_WRITE), nextData);
    gst_buffer_unref(deep);
    gst_buffer_unref(next);

    // Writing into the shown picture leaves the decoder's bytes alone; the
    // shown picture no longer needs them, and once it is let go the
    // decoder's buffer comes back.
    EXPECT_NE(dataOf(shown, GST_MAP_WRITE), reference.data);
    gst_buffer_unref(shown);
    bool back = false;
    GstBuffer* again[2] = {};
    for (GstBuffer*& b : again) {
        ASSERT_EQ(gst_buffer_pool_acquire_buffer(pool, &b, nullptr), GST_FLOW_OK);
        back = back || dataOf(b, GST_MAP_READ) == reference.data;
    }
    EXPECT_TRUE(back);
    for (GstBuffer* b : again)
        gst_buffer_unref(b);
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
}
