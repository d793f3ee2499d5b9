#include "VideoRenderFakes.h"

#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstVideoRendererElement.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace rendererpipeline_test {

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
    EXPECT_GT(p.Player.FLast->Bits()[0], 200);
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
