/*
 * Turns GStreamer caps into media types and checks what TZRL_MediaStreamInfos works out from them.
 * The first test feeds hand-written caps through ParseCaps and CapsToMediaType, then turns the
 * type back with MediaTypeToCaps where the row asks for it. The second has a pipeline write a
 * short AVI clip, discovers its streams and runs their caps through the same conversion. In both,
 * a stream gets its info, then its type, then CheckStreamInfos, before its values are read.
 */
#include "MediaTestSupport.h"

#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_MediaTypeCaps.h"
#include "platform/gst/GstPlatform.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

TEST(MediaCaps, TableGivesSubtypesAndFormatBlocks) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    struct TCase {
        const char* Caps;
        bool Video;
        TGUID SubType;
        double Fps; // frames per second, or the sample rate
        int32_t Channels, Bits;
        bool Float;
        bool RoundTrip;
    };
    // A FourCC is packed with its first character in the lowest byte, so I420 is 0x30323449. The
    // BGRx row expects a rate bent by rounding: 30000/1001 gives a frame time of 333666.67 units,
    // cut to 333666, which reads back as about 29.97009 instead of 29.97003.
    const TCase cases[] = {
        {"video/x-raw, format=I420, width=640, height=480, framerate=25/1", true, FourCCMediaSubType(0x30323449), 25.0, 0, 0,
         false, true},
        {"video/x-raw, format=BGRx, width=320, height=240, framerate=30000/1001", true,
         {0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}},
         10000000.0 / 333666, 0, 0, false, true}, // whole 100-ns frame time
        {"video/x-h264, width=1920, height=1080, framerate=50/1, stream-format=avc", true, FourCCMediaSubType(0x34363248),
         50.0, 0, 0, false, true},
        {"audio/x-raw, format=S16LE, rate=48000, channels=2, layout=interleaved", false, FourCCMediaSubType(1), 48000.0, 2,
         16, false, true},
        {"audio/x-raw, format=F32LE, rate=44100, channels=6, layout=interleaved", false, FourCCMediaSubType(3), 44100.0, 6,
         32, true, true},
        {"audio/mpeg, mpegversion=1, layer=3, rate=44100, channels=2", false, FourCCMediaSubType(0x55), 44100.0, 2, 0,
         false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caps);
        const auto parsed = gst::ParseCaps(QLatin1String(c.Caps));
        ASSERT_EQ(parsed.size(), 1u);
        TZRL_MediaType type;
        ASSERT_TRUE(CapsToMediaType(parsed[0], type));
        EXPECT_EQ(type.subtype, c.SubType);
        TZRL_MediaStreamInfos s(0);
        s.SetStreamInfo(0, QString(), c.Video, !c.Video);
        s.SetMediaType(type);
        // True is expected for the video rows alone; an audio row must give false here and still
        // deliver its values below.
        EXPECT_EQ(s.CheckStreamInfos(), c.Video);
        EXPECT_NEAR(s.FramerateFPS(), c.Fps, 1e-9);
        EXPECT_EQ(s.AudioChannelCount(), c.Channels);
        EXPECT_EQ(s.AudioBitsPerSample(), c.Bits);
        EXPECT_EQ(s.AudioIsFloat(), c.Float);
        if (c.RoundTrip) {
            const auto back = gst::ParseCaps(MediaTypeToCaps(type));
            ASSERT_EQ(back.size(), 1u);
            TZRL_MediaType again;
            ASSERT_TRUE(CapsToMediaType(back[0], again));
            EXPECT_EQ(again.subtype, type.subtype);
        }
    }
    TZRL_MediaType none;
    EXPECT_FALSE(CapsToMediaType(gst::ParseCaps(QStringLiteral("application/x-subtitle"))[0], none));
}

TEST(MediaCaps, StreamsOfAGeneratedClip) {
    const QString clip = MediaTestFile(QStringLiteral("clip.avi"));
    QString error;
    // Both branches last one second: 25 frames at 25 per second, and 10 buffers of 4800 samples at
    // 48000 per second. The duration check at the end of the loop relies on that.
    ASSERT_TRUE(gst::RunPipelineToEnd(
        QStringLiteral("videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! "
                       "mux. audiotestsrc num-buffers=10 samplesperbuffer=4800 ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=2 ! mux. avimux name=mux ! filesink location=\"%1\"")
            .arg(clip),
        20000, &error))
        << error.toStdString();

    const gst::TDiscoveredMedia media = gst::DiscoverMedia(clip, 20000);
    ASSERT_TRUE(media.Ok) << media.Error.toStdString();
    ASSERT_EQ(media.Streams.size(), 2u);
    for (const gst::TDiscoveredStream& st : media.Streams) {
        TZRL_MediaType type;
        ASSERT_TRUE(CapsToMediaType(st.Caps, type));
        TZRL_MediaStreamInfos s(st.Index);
        s.SetStreamInfo(st.Index, st.Description, st.IsVideo, st.IsAudio);
        s.SetMediaType(type);
        // Nanoseconds to 100-ns units: 1000000000 becomes 10000000, which DurationMS gives as
        // 1000.
        s.SetDuration(media.DurationNS / 100);
        if (st.IsVideo) {
            EXPECT_TRUE(s.CheckStreamInfos());
            EXPECT_EQ(s.StreamSubType(), FourCCMediaSubType(0x30323449));
            EXPECT_DOUBLE_EQ(s.FramerateFPS(), 25.0);
            EXPECT_EQ(s.VideoRect(), (TRect{0, 0, 320, 240}));
            EXPECT_NEAR(s.AspectRatio(), 4.0 / 3.0, 1e-12);
            // 10000000 units of 100 ns divided by 25 frames.
            EXPECT_EQ(s.AvgTimePerFrame(), 400000);
        } else {
            s.CheckStreamInfos();
            EXPECT_EQ(s.AudioSampleRate(), 48000);
            EXPECT_EQ(s.AudioChannelCount(), 2);
            EXPECT_EQ(s.AudioBitsPerSample(), 16);
            // 48000 samples times 2 channels times 2 bytes.
            EXPECT_EQ(s.AudioBytesPerSecond(), 192000);
        }
        EXPECT_EQ(s.DurationMS(), 1000u);
    }
}
