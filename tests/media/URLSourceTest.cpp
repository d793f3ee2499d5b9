// The program's own network-stream source over HTTP on 127.0.0.1: a
// generated bar-code clip with sound opens with an audio and a video pad,
// reports its buffering, and plays its frames through a real pipeline; a
// name that is no stream address is refused; a second open lets go of the
// first; after each state change the first video samples are dropped.

#include "media/ZRL_DSWMFStreamingSource.h"
#include "MediaTestSupport.h"
#include "support/ClipServer.h"
#include "support/MediaClips.h"
#include "support/TestEnv.h"

#include <QDir>
#include <algorithm>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>

namespace marlith {
namespace urlsourcetest {

using test::TClipServer;

constexpr int W = 160, H = 120;

QString Clip(const char* Name, double ToneHz) {
    const QString file = test::MediaTestFile(QStringLiteral("url/") + QLatin1String(Name));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!QFileInfo::exists(file)) {
        QString error;
        EXPECT_TRUE(test::MakeBarCodeClip(file, 100, W, H, &error, ToneHz)) << error.toStdString();
    }
    return file;
}

QStringList PadNames(const gst::TElementPtr& E) {
    QStringList names;
    for (const auto& p : gst::ElementPads(E))
        names << p->Name();
    names.sort();
    return names;
}

TEST(URLSource, ANameThatIsNoStreamAddressIsRefused) {
    for (const char* name : {"http://127.0.0.1:8080/clip.mkv", "/home/show/clip.nsv", "clip.m3u", ""}) {
        SCOPED_TRACE(name);
        TZRL_WMFStreamingSourceFilter source;
        ASSERT_NE(source.Element(), nullptr);
        EXPECT_EQ(source.Load(QString::fromLatin1(name)), E_FAIL);
        EXPECT_EQ(source.GetCurFile(), QString::fromLatin1(name));
        EXPECT_FALSE(gst::URLSourceIsOpen(source.Element()));
        EXPECT_TRUE(PadNames(source.Element()).isEmpty());
    }
}

TEST(URLSource, AnAddressThatServesNothingFailsWithinItsTimeOut) {
    TClipServer server(QStringLiteral("/nonexistent"));
    TZRL_WMFStreamingSourceFilter source;
    source.FOpenTimeOutMS = 5000;
    EXPECT_EQ(source.Load(server.Url("stream.nsv/1")), E_FAIL);
    EXPECT_FALSE(source.LastError().isEmpty());
    EXPECT_FALSE(gst::URLSourceIsOpen(source.Element()));
    EXPECT_TRUE(PadNames(source.Element()).isEmpty());
}

// An open of an address that never answers ends as soon as its owner asks
// for it (a player being ended, the program closing), not at its time-out;
// nothing stays open.
TEST(URLSource, AnOpenOfAnAddressThatNeverAnswersIsBrokenOffWhenAsked) {
    TClipServer server(Clip("bars.mkv", 0));
    server.Silent = true;
    TZRL_WMFStreamingSourceFilter source;
    source.FOpenTimeOutMS = 60000;
    // Broken off once the request hangs at the address.
    source.FAbortOpen = [&] { return server.Unanswered.load() > 0; };
    EXPECT_EQ(source.Load(server.Url("live.nsv/1")), E_ABORT) << source.LastError().toStdString();
    EXPECT_EQ(source.LastError(), QStringLiteral("the open was broken off"));
    EXPECT_FALSE(gst::URLSourceIsOpen(source.Element()));
    EXPECT_TRUE(PadNames(source.Element()).isEmpty());
}

// The source in a pipeline: its video pad into grey pictures an app sink
// hands over, its sound pad into a fake sink.
struct TPlayback {
    GstElement* Pipeline = nullptr;
    GstElement* Sink = nullptr;
    explicit TPlayback(const gst::TElementPtr& Source, const QString& VideoPad, const QString& AudioPad) {
        Pipeline = gst_pipeline_new(nullptr);
        GstElement* src = GST_ELEMENT(gst_object_ref(Source->Native()));
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        Sink = gst_element_factory_make("appsink", nullptr);
        GstElement* silent = gst_element_factory_make("fakesink", nullptr);
        GstCaps* grey = gst_caps_from_string("video/x-raw, format=GRAY8");
        g_object_set(Sink, "caps", grey, "sync", TRUE, "max-buffers", 4, "drop", FALSE, nullptr);
        gst_caps_unref(grey);
        g_object_set(silent, "sync", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(Pipeline), src, convert, Sink, silent, nullptr);
        gst_element_link_pads(src, VideoPad.toUtf8().constData(), convert, "sink");
        gst_element_link(convert, Sink);
        gst_element_link_pads(src, AudioPad.toUtf8().constData(), silent, "sink");
    }
    ~TPlayback() {
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        gst_object_unref(Pipeline);
    }
    // The bar codes of the next Count frames (-1: unreadable).
    std::vector<int> Frames(int Count) {
        std::vector<int> shown;
        for (int i = 0; i < Count; ++i) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(Sink), 10 * GST_SECOND);
            if (!sample)
                break;
            GstMapInfo map;
            GstBuffer* b = gst_sample_get_buffer(sample);
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
                const int stride = (W + 3) & ~3;
                shown.push_back(test::ReadBarCode(map.data + size_t(H / 2) * stride, W, 1));
                gst_buffer_unmap(b, &map);
            }
            gst_sample_unref(sample);
        }
        return shown;
    }
};

TEST(URLSource, AServedClipOpensWithAnAudioAndAVideoPadAndPlays) {
    // Served at about 300 kB/s, so the decoder buffers while it opens.
    TClipServer server(Clip("bars_tone.mkv", 440), 300000);
    TZRL_WMFStreamingSourceFilter source;
    std::mutex lock;
    QStringList reported;
    source.State()->SetBufferingObserver([&](const QString& Infos) {
        std::lock_guard l(lock);
        reported << Infos;
    });
    ASSERT_EQ(source.Load(server.Url("bars.nsv/1")), S_OK) << source.LastError().toStdString();
    EXPECT_EQ(source.GetCurFile(), server.Url("bars.nsv/1"));
    EXPECT_TRUE(gst::URLSourceIsOpen(source.Element()));

    // One pad per stream, named after the stream's number.
    QString videoPad, audioPad;
    for (const gst::TURLSourceStream& s : source.Streams()) {
        ASSERT_TRUE(s.Kept) << s.Caps.toStdString();
        (s.Video ? videoPad : audioPad) = QStringLiteral("Out%1").arg(s.Number);
    }
    ASSERT_FALSE(videoPad.isEmpty());
    ASSERT_FALSE(audioPad.isEmpty());
    QStringList expected{videoPad, audioPad};
    expected.sort();
    EXPECT_EQ(PadNames(source.Element()), expected);
    const QStringList offered = gst::PadQueryCapsStructures(gst::ElementPad(source.Element(), videoPad));
    ASSERT_FALSE(offered.isEmpty());
    for (const char* format : {"YUY2", "BGRx", "RGB16", "RGB15"})
        EXPECT_TRUE(offered.join(' ').contains(QLatin1String(format))) << offered.join(' ').toStdString();
    EXPECT_FALSE(offered.join(' ').contains(QLatin1String("I420")));

    // Played: the frames come in order, and the buffer fills.
    TPlayback playback(source.Element(), videoPad, audioPad);
    ASSERT_NE(gst_element_set_state(playback.Pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::vector<int> frames = playback.Frames(20);
    ASSERT_EQ(frames.size(), 20u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], frames[i - 1] + 1) << "frame " << i;
    test::WaitFor([&] { return source.ActualInfos() == QStringLiteral(" Buffer: 100%"); }, 20000);
    EXPECT_EQ(source.ActualInfos(), QStringLiteral(" Buffer: 100%"));
    std::lock_guard l(lock);
    ASSERT_FALSE(reported.isEmpty());
    // The opening pass may already report a full buffer before playing
    // starts to fill it again; what counts is that the fill was told
    // while it ran and that it ended full.
    const auto buffering = std::find_if(reported.cbegin(), reported.cend(),
                                        [](const QString& r) { return r.startsWith(QStringLiteral(" Buffering: ")); });
    EXPECT_NE(buffering, reported.cend()) << reported.join('|').toStdString();
    EXPECT_EQ(reported.last(), QStringLiteral(" Buffer: 100%")) << reported.join('|').toStdString();
}

// A stream is downloaded into the user's cache folder; on a fresh home that
// folder does not exist yet and the source makes it.
TEST(URLSource, AServedClipOpensWhenTheCacheFolderDoesNotExistYet) {
    const QString cache = test::TestHome() + QStringLiteral("/fresh/cache");
    ASSERT_FALSE(QFileInfo::exists(cache));
    ::setenv("XDG_CACHE_HOME", cache.toLocal8Bit().constData(), 1);
    if (QString::fromLocal8Bit(g_get_user_cache_dir()) != cache)
        GTEST_SKIP() << "this process read its cache folder before the test";
    TClipServer server(Clip("bars_tone.mkv", 440));
    TZRL_WMFStreamingSourceFilter source;
    ASSERT_EQ(source.Load(server.Url("bars.nsv/1")), S_OK) << source.LastError().toStdString();
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_EQ(PadNames(source.Element()).size(), 2);
}

TEST(URLSource, ASecondOpenLetsGoOfTheFirst) {
    TClipServer withSound(Clip("bars_tone.mkv", 440)), silent(Clip("bars.mkv", 0));
    TZRL_WMFStreamingSourceFilter source;
    ASSERT_EQ(source.Load(withSound.Url("a.nsv/1")), S_OK) << source.LastError().toStdString();
    EXPECT_EQ(PadNames(source.Element()).size(), 2);
    ASSERT_EQ(source.Load(silent.Url("b.nsv/1")), S_OK) << source.LastError().toStdString();
    EXPECT_EQ(PadNames(source.Element()), QStringList{QStringLiteral("Out0")});
    EXPECT_EQ(source.GetCurFile(), silent.Url("b.nsv/1"));
    // A refused name after a good open leaves nothing open.
    EXPECT_EQ(source.Load(QStringLiteral("http://127.0.0.1/none.mkv")), E_FAIL);
    EXPECT_FALSE(gst::URLSourceIsOpen(source.Element()));
    EXPECT_TRUE(PadNames(source.Element()).isEmpty());
}

TEST(URLSourceSkip, StaleSamplesAfterAStateChangeAreDropped) {
    struct TStep {
        const char* What;
        bool Processed, Running;
        bool Good;
        int32_t Remaining;
        bool Marked;
    };
    // After a state change two deliveries are stale, the third clears the
    // mark, the fourth can count; a late or paused sample never counts.
    const TStep steps[] = {
        {"first after the change", true, true, false, 1, true},
        {"second", true, true, false, 0, true},
        {"third clears the mark", true, true, false, 0, false},
        {"fourth", true, true, true, 0, false},
        {"late sample", false, true, false, 0, false},
        {"paused", true, false, false, 0, false},
        {"in time again", true, true, true, 0, false},
    };
    TZRL_WMFStreamingSourceSkipState skip;
    skip.StateChanged();
    for (const TStep& s : steps) {
        EXPECT_EQ(skip.Delivered(true, s.Processed, s.Running), s.Good) << s.What;
        EXPECT_EQ(skip.RemainingToSkip(), s.Remaining) << s.What;
        EXPECT_EQ(skip.SkipMarked(), s.Marked) << s.What;
    }

    // The player's switch follows the video output it is keyed by while
    // the source plays; a delivery of another output number leaves it
    // alone.
    std::vector<bool> drops;
    TZRL_WMFStreamingSourceState state([&](bool Drop) { drops.push_back(Drop); });
    state.SetOutputs({1});
    state.URLSourceStateChanged();
    for (int i = 0; i < 4; ++i)
        state.URLSourceVideoDelivered(1, true);
    state.URLSourceVideoDelivered(0, true);
    EXPECT_EQ(drops, (std::vector<bool>{true, true, true, false}));
    // Paused, the picture a stopped show stands on is kept.
    state.URLSourceStateChanged();
    state.URLSourceVideoDelivered(1, false);
    EXPECT_EQ(drops.size(), 4u);
}

} // namespace urlsourcetest
} // namespace marlith
