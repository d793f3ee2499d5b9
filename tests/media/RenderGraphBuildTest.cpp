/*
 * Builds render graphs from real GStreamer pipelines and checks the result: small clips are
 * generated, opened through TZRL_MediaInformator, and the streams, the recorded filters and the
 * log line of the build are compared with what the container should give. The RenderGraphBuild
 * fixture redirects the log hook into a shared list that TakeLines drains, so a test discards old
 * lines first and reads the build's line afterwards. RenderGraphDevices adds a manager whose
 * catalogue offers test sources as cameras and a file as broadcast. The RenderGraphPure tests
 * check selection rules without building a graph.
 */
#include "support/ClipServer.h"
#include "MediaTestSupport.h"
#include "VideoRenderFakes.h"
#include "support/MediaClips.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_RenderGraphBuild.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "platform/gst/GstCaptureInputs.h"

#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace marlith;
using namespace marlith::test;

namespace rendergraphtest {

// The build log lines of the test, kept by the log hook.
std::mutex LinesCS;
QStringList Lines;
// Runs on whichever thread logs, and some tests build on several threads at once, hence the lock.
// The source goes in front of the text because TakeLines recognises a build's line by that prefix.
void KeepLine(const QString& Text, bool, const QString& Source, bool) {
    std::lock_guard lock(LinesCS);
    Lines << Source + QStringLiteral(" | ") + Text;
}
// The build's own lines.
QStringList TakeLines() {
    // Reading also empties the list, so a second call without a build in between returns nothing.
    // Lines of other sources are dropped as well, not kept for later.
    std::lock_guard lock(LinesCS);
    QStringList out;
    for (const QString& l : Lines)
        if (l.startsWith(QLatin1String("BuildRenderGraph(")))
            out << l;
    Lines.clear();
    return out;
}

class RenderGraphBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes googletest skip the test body, so no test builds a
        // pipeline without an initialised GStreamer.
        ASSERT_TRUE(gst::InitializeGStreamer());
        SetEmptyMediaStreamInfos(&FEmpty);
        FOldHook = GetLogHook();
        SetLogHook(KeepLine);
        // Throws away lines left by an earlier test, since many tests expect exactly one line
        // after their build.
        TakeLines();
        // Defaults other tests of the process stored do not choose here.
        FManager.SetDefault_SourceCodec(QString());
        FManager.SetDefault_VideoCodec(QString());
        FManager.SetDefault_AudioCodec(QString());
    }
    void TearDown() override {
        SetLogHook(FOldHook);
        // The global pointer refers to the member FEmpty; left set, it would dangle once this
        // fixture is gone.
        SetEmptyMediaStreamInfos(nullptr);
    }
    // The clips of the tests, made once per process.
    static QString Clip(const char* Kind) {
        // One lock covers both the check for the file and its creation, so a second caller waits
        // for a finished clip instead of finding one half written.
        static std::mutex cs;
        std::lock_guard lock(cs);
        const QString name = MediaTestFile(QStringLiteral("build/") + QLatin1String(Kind));
        // An existing file is taken as it is, without a look at its content. After a change to a
        // recipe below, the old file has to be deleted for the change to show.
        if (QFileInfo::exists(name))
            return name;
        QString error;
        bool ok = false;
        const QString kind = QLatin1String(Kind);
        if (kind == QLatin1String("clip.mkv")) {
            ok = MakeMediaClip(name, TClipRecipe{}, &error);
        } else if (kind == QLatin1String("video.mkv")) {
            TClipRecipe r;
            r.Audio = false;
            ok = MakeMediaClip(name, r, &error);
        } else if (kind == QLatin1String("clip.avi")) {
            // Motion JPEG with raw PCM. Both tracks last one second: 25 frames at 25 fps, and 25
            // buffers of 1764 samples, which make 44100 samples at 44100 Hz. The duration checks
            // of about 1000 ms rest on this.
            ok = gst::RunPipelineToEnd(
                QStringLiteral("avimux name=mux ! filesink location=\"%1\" "
                               "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! "
                               "jpegenc ! mux. audiotestsrc num-buffers=25 samplesperbuffer=1764 ! "
                               "audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux.")
                    .arg(name),
                30000, &error);
        } else if (kind == QLatin1String("clip.ogg")) {
            // The same one second of picture and sound as in the AVI, but with both tracks
            // compressed (Theora and Vorbis), so this clip needs an audio decoder where the AVI
            // does not.
            ok = gst::RunPipelineToEnd(
                QStringLiteral("oggmux name=mux ! filesink location=\"%1\" "
                               "videotestsrc num-buffers=25 ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! "
                               "theoraenc ! mux. audiotestsrc num-buffers=25 samplesperbuffer=1764 ! "
                               "audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! mux.")
                    .arg(name),
                30000, &error);
        }
        // A non-fatal check, as googletest's ASSERT macros cannot be used in a function that
        // returns a value. An unknown Kind matches no branch, leaves ok false and is reported here
        // with an empty error text; the name is returned all the same.
        EXPECT_TRUE(ok) << Kind << ": " << error.toStdString();
        return name;
    }

    TZRL_MediaStreamInfos FEmpty{-1};
    TLogHookProc FOldHook = nullptr;
    TGlobal_streamingMEDIAObjectsManager FManager{CreateGStreamerFilterCatalogue(nullptr),
                                                  std::make_shared<TFakeMediaEnvironment>()};
};

// Kind selects the list: 0 is the source, 1 video, and any other value audio. The names keep the
// order in which the informator lists them, which is why callers can expect the source at index 0
// and the splitter at index 1.
QStringList UsedNames(TZRL_MediaInformator& I, int Kind) {
    QStringList out;
    const int32_t n = Kind == 0 ? I.UsedFiltersCount_Source() : Kind == 1 ? I.UsedFiltersCount_Video() : I.UsedFiltersCount_Audio();
    for (int32_t i = 0; i < n; ++i) {
        PZRL_DSFilterID f = Kind == 0 ? I.GetUsedFilters_Source(i) : Kind == 1 ? I.GetUsedFilters_Video(i) : I.GetUsedFilters_Audio(i);
        out << f->Name;
    }
    return out;
}

// A player as the build sees it: its pipeline, its video sink bound to a
// render filter with a recording player, and its audio sink already in the
// pipeline.
class TBuildPlayer final : public TZRL_streamingMEDIA_Player_BaseClass {
public:
    TBuildPlayer() : TZRL_streamingMEDIA_Player_BaseClass(QStringLiteral("Player 1")) {
        // The renderer element type has to be known to GStreamer before the filter is asked for
        // its element two lines below.
        gst::RegisterVideoRendererElement();
        Filter.SetPlayer(&VideoPlayer);
        Video = Filter.Element();
        Audio = gst::CreateElement(QStringLiteral("fakesink"));
        // Without clock synchronisation the sink takes buffers as fast as they come, so a test
        // does not wait in real time.
        gst::SetElementProperty(Audio, QStringLiteral("sync"), QStringLiteral("false"));
        Audio->SetName(QStringLiteral("KTR AudioRenderer"));
        // Only the audio sink is put into the pipeline here. The video sink stays outside, and the
        // build has to add it, which the player test checks with Contains.
        Graph.AddElement(Audio);
    }
    ~TBuildPlayer() override {
        // Going to Null first ends the streaming threads. Only then may the player be detached
        // from the filter, because a running stream could still deliver a frame to it.
        Graph.SetStateAndWait(gst::TPipelineState::Null, 5000);
        Filter.SetPlayer(nullptr);
    }
    bool GetEnabled() override { return true; }
    gst::TPipeline* GetGraph() override { return &Graph; }
    gst::TElementPtr GetVideoRenderfilter() override { return Video; }
    gst::TElementPtr GetAudioRenderfilter() override { return Audio; }
    gst::TElementPtr GetSource() override { return Source; }
    // The build hands over its source element here, which lets a test compare the sources of two
    // successive builds.
    void SetSource(const gst::TElementPtr& Value) override { Source = Value; }

    // The order of these members matters. Filter keeps a pointer to Device, so Device is declared
    // first and outlives it, and the pipeline, declared after the filter, is released before it.
    TFakeVideoDevice Device;
    TFakeVideoPlayer VideoPlayer;
    TZRL_VideoRenderFilter Filter{&Device};
    gst::TPipeline Graph;
    gst::TElementPtr Video, Audio, Source;

protected:
    void Execute() override {}
};

// The registry's filters, with two identical cameras and a screen as capture
// devices (test sources) and a DVB-T chain whose provider plays a file
// through a pass-through tuner into a demultiplexing receiver.
class TDeviceCatalogue final : public TZRL_FilterCatalogue {
public:
    explicit TDeviceCatalogue(const QString& Broadcast) : Broadcast(Broadcast) {}
    // Descr carries the recipe for Create: a GStreamer factory name, optionally followed by a
    // colon and an argument. Categories not handled here are passed on to the real registry, so
    // splitters and decoders are the installed ones.
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        auto entry = [](const char* Name, const char* Descr, const TGUID& Id) {
            TZRL_FilterEntry e;
            e.Name = QLatin1String(Name);
            e.Descr = QLatin1String(Descr);
            e.CLSID = Id;
            return e;
        };
        // Both cameras and the tuner card share this class id. It therefore cannot tell the two
        // entries named Cam apart; only their order in the list does.
        const TGUID cam = CaptureDeviceClassID(QStringLiteral("v4l2src"));
        if (Category == CLSID_VideoInputDeviceCategory)
            return {entry("Cam", "videotestsrc:0", cam), entry("Cam", "videotestsrc:1", cam),
                    entry("Screen", "videotestsrc:2", CaptureDeviceClassID(QStringLiteral("ximagesrc"))),
                    entry("Tuner card", "v4l2src", cam)};
        if (Category == KSCATEGORY_BDA_NETWORK_PROVIDER)
            return {entry("DVB-T Network Provider", "filesrc", FactoryClassID(QStringLiteral("dvb:provider")))};
        if (Category == KSCATEGORY_BDA_NETWORK_TUNER)
            return {entry("DVB-T Tuner", "identity", FactoryClassID(QStringLiteral("dvb:tuner")))};
        if (Category == KSCATEGORY_BDA_RECEIVER_COMPONENT)
            return {entry("DVB-T Receiver", "parsebin", FactoryClassID(QStringLiteral("dvb:receiver")))};
        if (Category == KSCATEGORY_BDA_TRANSPORT_INFORMATION)
            return {entry("BDA MPEG2 Transport Information Filter", "fakesink", FactoryClassID(QStringLiteral("dvb:tif")))};
        return Registry->Entries(Category);
    }
    gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) override {
        // For example "videotestsrc:1" becomes the factory videotestsrc and the argument 1, which
        // is set as its pattern. "v4l2src" has no argument and gets its device node from
        // V4l2Device instead.
        const QStringList d = Entry.Descr.split(QLatin1Char(':'));
        if (Category == CLSID_VideoInputDeviceCategory) {
            gst::TElementPtr e = gst::CreateElement(d[0]);
            if (d[0] == QLatin1String("v4l2src"))
                gst::SetElementProperty(e, QStringLiteral("device"), V4l2Device);
            else
                gst::SetElementProperty(e, QStringLiteral("pattern"), d.value(1));
            // The whole Descr is kept, argument included, as the factory name alone would be the
            // same for both cameras. Broadcast elements and registry filters are not recorded.
            Created << Entry.Descr;
            return e;
        }
        if (Category == KSCATEGORY_BDA_NETWORK_PROVIDER || Category == KSCATEGORY_BDA_NETWORK_TUNER ||
            Category == KSCATEGORY_BDA_RECEIVER_COMPONENT || Category == KSCATEGORY_BDA_TRANSPORT_INFORMATION) {
            // The broadcast chain consists of ordinary elements: filesrc reads the clip, identity
            // passes the data through as the tuner, parsebin demultiplexes it as the receiver, and
            // a fakesink takes the place of the transport information filter. Only filesrc needs a
            // property, the path of the clip.
            gst::TElementPtr e = gst::CreateElement(d[0]);
            if (d[0] == QLatin1String("filesrc"))
                gst::SetElementProperty(e, QStringLiteral("location"), Broadcast);
            return e;
        }
        return Registry->Create(Category, Entry);
    }
    const QString Broadcast;
    // The device node the tuner card's v4l2src reads.
    QString V4l2Device = QStringLiteral("/dev/null");
    // Grows with each capture device created and is never emptied here, so a test that loops over
    // cases has to clear it before each build.
    QStringList Created;
    std::unique_ptr<TZRL_FilterCatalogue> Registry = CreateGStreamerFilterCatalogue(nullptr);
};

// A tuner that records the values and answers as told.
class TRecordingTuner final : public IZRL_DVBTTuner {
public:
    // Leaves both elements untouched. It stores the values for the test to compare, writes one log
    // line in the form the DVB-T test searches for, and returns Ok, so the test decides whether
    // tuning succeeds.
    bool Tune(const gst::TElementPtr&, const gst::TElementPtr&, const TZRL_DVBTTuningValues& V, QStringList& Log) override {
        Values = V;
        Log << QStringLiteral("DVBT-Locator put_CarrierFrequency=") + QString::number(V.CarrierFrequency) +
                   (Ok ? QStringLiteral(": OK (0)") : QStringLiteral(": ERROR (80004005)"));
        return Ok;
    }
    bool Ok = true;
    TZRL_DVBTTuningValues Values;
};

} // namespace rendergraphtest

using namespace rendergraphtest;

// The three containers differ in splitter and codecs but hold the same second of 160x120 video at
// 25 fps, so one set of expectations serves all. Only the AVI, with its raw PCM, is expected to
// list no audio filter.
TEST_F(RenderGraphBuild, FilesWithoutAPlayerFillTheStreamsAndRecordTheFilters) {
    struct TCase {
        const char* Clip;
        const char* Splitter;
        bool AudioDecoder;
    };
    for (const TCase& c : {TCase{"clip.mkv", "matroskademux", true}, TCase{"clip.avi", "avidemux", false},
                           TCase{"clip.ogg", "oggdemux", true}}) {
        SCOPED_TRACE(c.Clip);
        const QString file = Clip(c.Clip);
        TZRL_MediaInformator info(nullptr, smstFileNameURL, file, -1);
        TakeLines();
        // googletest evaluates the streamed message only when the check fails. On success this
        // TakeLines call does not run, and the build's line is still there for the checks at the
        // end of the loop.
        ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
        ASSERT_EQ(info.VideoStreamCount(), 1);
        ASSERT_EQ(info.AudioStreamCount(), 1);
        TZRL_MediaStreamInfos* v = info.GetVideoStreamInfos(0);
        EXPECT_TRUE(v->IsVideo());
        EXPECT_NEAR(v->FramerateFPS(), 25.0, 0.01);
        EXPECT_EQ(v->VideoRect().Right, 160);
        EXPECT_EQ(v->VideoRect().Bottom, 120);
        EXPECT_NEAR(v->DurationMS(), 1000, 50);
        EXPECT_TRUE(info.GetAudioStreamInfos(0)->IsAudio());
        const QStringList source = UsedNames(info, 0);
        // Exactly two entries, the file source and the splitter; parsers and decoders must show up
        // in the video and audio lists and not here.
        ASSERT_EQ(source.size(), 2);
        EXPECT_EQ(source[1], QLatin1String(c.Splitter));
        EXPECT_FALSE(UsedNames(info, 1).isEmpty());
        // Raw PCM reaches the audio sink without a decoder.
        EXPECT_EQ(UsedNames(info, 2).isEmpty(), !c.AudioDecoder) << UsedNames(info, 2).join(',').toStdString();
        const QStringList lines = TakeLines();
        // A whole build is logged as a single line, from adding the source to the final result, so
        // its beginning and its end can be checked on the same string.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("BuildRenderGraph(AV) | ") + file + QStringLiteral(" 1. Adding Sourcefilter:")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" OK (0)"))) << lines[0].toStdString();
    }
}

TEST_F(RenderGraphBuild, AServedFileBuildsThroughTheHttpSource) {
    // Declared before the informator, so the server is still answering while the informator and
    // its graph are taken down.
    TClipServer server(Clip("clip.mkv"));
    TZRL_MediaInformator info(nullptr, smstFileNameURL, server.Url("clip.mkv"), -1);
    ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
    // Shows that the data really came over HTTP; a build that opened the local file by some other
    // way would leave the counter at 0.
    EXPECT_GE(server.Requests.load(), 1);
    EXPECT_EQ(info.VideoStreamCount(), 1);
    EXPECT_EQ(info.AudioStreamCount(), 1);
    EXPECT_NEAR(info.GetVideoStreamInfos(0)->FramerateFPS(), 25.0, 0.01);
    const QStringList source = UsedNames(info, 0);
    ASSERT_EQ(source.size(), 2);
    EXPECT_EQ(source[0], QStringLiteral("souphttpsrc"));
    EXPECT_EQ(source[1], QStringLiteral("matroskademux"));
}

TEST_F(RenderGraphBuild, AFileWithoutPicturesPrerollsWithoutTheVideoSink) {
    // Raw PCM behind a splitter, and compressed sound a parser and a
    // decoder bring to the audio sink: no chain may lead to the video sink.
    struct TCase {
        const char* File;
        TAudioClipKind Kind;
    };
    for (const TCase& c : {TCase{"sound.wav", TAudioClipKind::Wav}, TCase{"sound.flac", TAudioClipKind::Flac},
                           TCase{"sound.ogg", TAudioClipKind::Vorbis}}) {
        SCOPED_TRACE(c.File);
        const QString file = MediaTestFile(QStringLiteral("build/") + QLatin1String(c.File));
        ASSERT_TRUE(MakeAudioClip(file, {c.Kind, 2, 44100, QStringLiteral("S16LE"), 1}));
        TZRL_MediaInformator info(nullptr, smstFileNameURL, file, -1);
        TakeLines();
        ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
        const QStringList lines = TakeLines();
        ASSERT_EQ(lines.size(), 1);
        // Checked besides the result code, since waiting for a video sink that never receives a
        // frame would show up in the log as a timeout.
        EXPECT_FALSE(lines[0].contains(QStringLiteral("timed out"))) << lines[0].toStdString();
        EXPECT_EQ(info.VideoStreamCount(), 0);
        ASSERT_EQ(info.AudioStreamCount(), 1);
        EXPECT_TRUE(info.GetAudioStreamInfos(0)->IsAudio());
        EXPECT_NEAR(info.GetAudioStreamInfos(0)->DurationMS(), 1000, 50);
    }
}

TEST_F(RenderGraphBuild, MissingFileAndUnrenderableKindAreReported) {
    // No recipe in Clip makes none.mkv, so the path is certain to lead nowhere, and the log must
    // name the file along with the error code.
    TZRL_MediaInformator missing(nullptr, smstFileNameURL, MediaTestFile(QStringLiteral("build/none.mkv")), -1);
    EXPECT_EQ(missing.BuildRenderGraph(nullptr, true, true, false, true), HRESULT(0x80040216u));
    const QStringList lines = TakeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("none.mkv File not found! ERROR (80040216 ")));

    // The clip holds a picture but no sound. With the second flag false the build has nothing it
    // may render, and it has to return an error instead of an empty graph.
    TZRL_MediaInformator videoOnly(nullptr, smstFileNameURL, Clip("video.mkv"), -1);
    EXPECT_EQ(videoOnly.BuildRenderGraph(nullptr, true, false, false, true), HRESULT(0x80040401u));
}

// Builds two files at once on two threads, with Beside (when given) started
// at the same moment on a third; both builds must succeed whole.
void ExpectTwoBuildsSideBySide(const QString& FileA, const QString& FileB, const std::function<void()>& Beside = {}) {
    TZRL_MediaInformator a(nullptr, smstFileNameURL, FileA, -1);
    TZRL_MediaInformator b(nullptr, smstFileNameURL, FileB, -1);
    // Both results start as failures, so a job that did not run to its end cannot pass for a
    // success.
    HRESULT ra = E_FAIL, rb = E_FAIL;
    std::atomic<bool> go{false};
    // Job is copied into the thread because the std::function passed in is a temporary that is
    // gone when atOnce returns. The flag go is taken by reference, which works because all threads
    // are joined before this function ends.
    const auto atOnce = [&go](const std::function<void()>& Job) {
        return std::thread([&go, Job] {
            while (!go.load())
                std::this_thread::yield();
            Job();
        });
    };
    std::vector<std::thread> threads;
    threads.push_back(atOnce([&] { ra = a.BuildRenderGraph(nullptr, true, true, false, true); }));
    threads.push_back(atOnce([&] { rb = b.BuildRenderGraph(nullptr, true, true, false, true); }));
    if (Beside)
        threads.push_back(atOnce(Beside));
    // Releases the waiting threads together. Without this gate the first build could be well under
    // way before the last thread exists, and the overlap the tests want would depend on chance.
    go.store(true);
    // The results are written by the threads without a lock, so they may be read only after the
    // joins, which also make those writes visible here.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ra, S_OK);
    EXPECT_EQ(rb, S_OK);
    EXPECT_EQ(a.VideoStreamCount(), 1);
    EXPECT_EQ(b.VideoStreamCount(), 1);
}

TEST_F(RenderGraphBuild, ABuildInsideABuildReturnsAtOnceAndTwoInformatorsBuildSideBySide) {
    TZRL_MediaInformator info(nullptr, smstFileNameURL, Clip("clip.mkv"), -1);
    // A marker no build would return by itself. Since the outer build has not stored its result
    // when the inner call comes, the inner call must hand back exactly this value.
    info.SetLastResult(HRESULT(0x12345));
    // The hook below is a lambda without captures, so that it converts to a plain function
    // pointer. Whatever it needs must therefore have static storage.
    static TZRL_MediaInformator* inner = nullptr;
    static HRESULT innerResult = 0;
    inner = &info;
    SetLogHook([](const QString&, bool, const QString&, bool) {
        if (inner) {
            TZRL_MediaInformator* i = inner;
            // Cleared before the nested call, so that anything logged during that call or later in
            // the outer build does not start yet another build.
            inner = nullptr;
            innerResult = i->BuildRenderGraph(nullptr, true, true, false, true);
        }
    });
    EXPECT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK);
    EXPECT_EQ(innerResult, HRESULT(0x12345)); // the result before the outer build ended
    // While the other hook was set, nothing was collected; from here on lines are kept again for
    // the two parallel builds.
    SetLogHook(KeepLine);

    ExpectTwoBuildsSideBySide(Clip("clip.mkv"), Clip("clip.avi"));
}

// The filter scan refills the manager's lists and catalogue while players
// build their graphs from them: under the thread sanitizer this shows any
// list read without the scan's lock; here both builds and the scan end whole.
TEST_F(RenderGraphBuild, TheFilterScanAndTwoBuildsRunAtOnce) {
    // The clips are made while the arguments are evaluated, thus before any thread starts. The
    // overlap is then between the scan and the builds only, not with the making of files.
    ExpectTwoBuildsSideBySide(Clip("clip.mkv"), Clip("clip.avi"), [this] { FManager.UpdateFromDirectShow(true); });
    // The scan replaces the lists, so they are looked at once more after the joins: it must have
    // left them filled, not merely have ended.
    TZRL_NamedIndexList splitters;
    FManager.AddSplitterFiltersToStrings(splitters, QString());
    EXPECT_GT(splitters.Count(), 0) << "the scan found no demuxer";
}

TEST_F(RenderGraphBuild, RecordedFiltersAreReplayed) {
    TZRL_MediaInformator info(nullptr, smstFileNameURL, Clip("clip.mkv"), -1);
    ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK);
    // Copies of the names, taken now because the second build of the same informator records its
    // filters anew.
    const QStringList source = UsedNames(info, 0), video = UsedNames(info, 1), audio = UsedNames(info, 2);
    // Removes the line of the first build; the single line expected below belongs to the replay.
    TakeLines();
    ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK);
    const QStringList lines = TakeLines();
    ASSERT_EQ(lines.size(), 1);
    // The recorded decoders took the streams: no fall-back was needed.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("No \"used\" video-codec(s)"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("No \"used\" audio-codec(s)"))) << lines[0].toStdString();
    // The splitter the automatic choice found is recorded and replayed;
    // the decoders are replayed without the helpers of the decoding bin.
    EXPECT_EQ(UsedNames(info, 0), source);
    EXPECT_TRUE(UsedNames(info, 1).contains(QStringLiteral("avdec_h264"))) << UsedNames(info, 1).join(',').toStdString();
    EXPECT_TRUE(UsedNames(info, 2).contains(QStringLiteral("vorbisdec"))) << UsedNames(info, 2).join(',').toStdString();
    EXPECT_TRUE(video.contains(QStringLiteral("avdec_h264")));
    EXPECT_TRUE(audio.contains(QStringLiteral("vorbisdec")));
}

// The second build takes the first one's chain out of a paused pipeline.
TEST_F(RenderGraphBuild, APlayersChainEndsInItsVideoSinkAndPrerolls) {
    // The player comes before the informator, so it is destroyed after it and its pipeline exists
    // as long as the informator may use it.
    TBuildPlayer player;
    TZRL_MediaInformator info(nullptr, smstFileNameURL, Clip("clip.mkv"), -1);
    // The player's audio sink is already in its pipeline: the build keeps it.
    EXPECT_EQ(info.BuildRenderGraph(&player, true, true, false, false), S_OK) << TakeLines().join('\n').toStdString();
    EXPECT_TRUE(player.Graph.Contains(player.Video));
    EXPECT_TRUE(player.Graph.Contains(player.Audio));
    // At least one frame has reached the recording player, which proves the chain is connected
    // right through to the video sink and not only assembled.
    EXPECT_GE(player.VideoPlayer.Uploads(), 1u);
    ASSERT_TRUE(player.Source);
    EXPECT_EQ(player.Source->Name(), QStringLiteral("KTR-Sourcefilter"));
    // A second build replaces the source of the first.
    const gst::TElementPtr first = player.Source;
    EXPECT_EQ(info.BuildRenderGraph(&player, true, true, false, false), S_OK) << TakeLines().join('\n').toStdString();
    EXPECT_FALSE(player.Graph.Contains(first));
    EXPECT_TRUE(player.Graph.Contains(player.Source));
    // Nothing of the first chain is left behind: every element but the
    // source takes its data from somewhere.
    for (const gst::TElementPtr& e : player.Graph.Elements()) {
        if (gst::SameElement(e, player.Source))
            continue;
        for (const gst::TPadPtr& p : gst::ElementPads(e)) {
            // Only inputs are examined. A sink pad without a peer marks an element whose upstream
            // part was removed while it was forgotten, whereas an unlinked source pad is allowed.
            if (!p->IsSource()) {
                EXPECT_TRUE(gst::PadPeer(p)) << e->Name().toStdString();
            }
        }
    }
}

TEST_F(RenderGraphBuild, AFailingPreferredCodecIsReset) {
    TZRL_MediaInformator info(nullptr, smstFileNameURL, Clip("clip.mkv"), -1);
    // A decoder of another format cannot take the H.264 stream.
    info.Preferred_Codec_Video()->SetFilterName(QStringLiteral("jpegdec"));
    // The return value is deliberately left open here; what counts is that the attempt and its
    // error are logged and that the preference is emptied. With the name still set, the next build
    // would try jpegdec on the H.264 stream again.
    info.BuildRenderGraph(nullptr, true, true, false, true);
    const QStringList lines = TakeLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("V1.1. Using \"preferred\" video-codec(s)"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("V1.1. ERROR"))) << lines[0].toStdString();
    EXPECT_TRUE(info.Preferred_Codec_Video()->FilterName().isEmpty());
    // The next build finds its own decoder.
    EXPECT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
    EXPECT_TRUE(UsedNames(info, 1).contains(QStringLiteral("avdec_h264"))) << UsedNames(info, 1).join(',').toStdString();
}

// The default set here lives on in the stored settings after the test; it does no harm to the next
// one because SetUp of the fixture clears all three defaults.
TEST_F(RenderGraphBuild, TheDefaultVideoCodecIsPreferred) {
    // Motion JPEG: the JPEG decoder has the higher rank, the default codec
    // is the other one.
    ASSERT_TRUE(FManager.SetDefault_VideoCodec(QStringLiteral("avdec_mjpeg")));
    const QString clip = Clip("clip.avi");
    TZRL_MediaInformator info(nullptr, smstFileNameURL, clip, -1);
    ASSERT_EQ(info.BuildRenderGraph(nullptr, true, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
    EXPECT_TRUE(UsedNames(info, 1).contains(QStringLiteral("avdec_mjpeg"))) << UsedNames(info, 1).join(',').toStdString();
}

TEST(RenderGraphAutoplug, ADecodingBinTriesThePreferredFactoryFirst) {
    ASSERT_TRUE(gst::InitializeGStreamer());
    struct TCase {
        const char* Preferred;
        const char* Chosen;
    };
    // With no preference the choice falls on jpegdec by rank. Naming avdec_mjpeg overrides that,
    // and a name that no installed factory has is passed over, so the result is jpegdec again.
    for (const TCase& c : {TCase{"", "jpegdec"}, TCase{"avdec_mjpeg", "avdec_mjpeg"}, TCase{"no_such_decoder", "jpegdec"}}) {
        SCOPED_TRACE(c.Preferred);
        QString error;
        auto p = gst::TPipeline::FromLaunch(
            QStringLiteral("videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48 ! jpegenc ! jpegparse ! decodebin name=dec ! fakesink"),
            &error);
        ASSERT_TRUE(p) << error.toStdString();
        const gst::TElementPtr dec = p->ElementByName(QStringLiteral("dec"));
        // Must precede the change to Paused: decodebin picks its decoders while the first data
        // runs through it, and a preference set later would find them already chosen.
        ASSERT_TRUE(gst::PreferFactoriesWhenAutoplugging(dec, {QLatin1String(c.Preferred)}));
        ASSERT_TRUE(p->SetStateAndWait(gst::TPipelineState::Paused, 10000));
        QStringList inside;
        for (const gst::TElementPtr& e : gst::BinElements(dec))
            inside << e->FactoryName();
        EXPECT_TRUE(inside.contains(QLatin1String(c.Chosen))) << inside.join(',').toStdString();
        // GStreamer expects elements to be in the Null state before they are released, and p is
        // released at the end of each round.
        p->SetStateAndWait(gst::TPipelineState::Null, 5000);
    }
    // A plain queue does no autoplugging, so the call must refuse it and report false.
    EXPECT_FALSE(gst::PreferFactoriesWhenAutoplugging(gst::CreateElement(QStringLiteral("queue")), {}));
}

class RenderGraphDevices : public RenderGraphBuild {
protected:
    void SetUp() override {
        // The base comes first, as it initialises GStreamer, which making the clip and creating
        // elements both need.
        RenderGraphBuild::SetUp();
        auto catalogue = std::make_unique<TDeviceCatalogue>(Clip("clip.mkv"));
        // The manager takes ownership of the catalogue in the next statement. This plain pointer
        // is taken before the move and stays usable only until TearDown resets Devices.
        Catalogue = catalogue.get();
        Devices = std::make_unique<TGlobal_streamingMEDIAObjectsManager>(std::move(catalogue),
                                                                          std::make_shared<TFakeMediaEnvironment>());
    }
    void TearDown() override {
        // The tuner is a local variable of the test body and is already gone when TearDown runs,
        // so the global pointer to it has to be dropped.
        SetDVBTTuner(nullptr);
        Devices.reset();
        RenderGraphBuild::TearDown();
    }
    TDeviceCatalogue* Catalogue = nullptr;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Devices;
};

TEST_F(RenderGraphDevices, TheDuplicateMarkerPicksTheSecondCameraOfOneName) {
    struct TCase {
        const char* Descr;
        const char* Name;
        const char* Chosen;
    };
    for (const TCase& c : {TCase{"Cam", "Cam", "videotestsrc:0"}, TCase{"2. Cam (Dup 1)", "Cam", "videotestsrc:1"},
                           TCase{"", "Screen", "videotestsrc:2"}}) {
        SCOPED_TRACE(c.Descr);
        TZRL_MediaInformator info(nullptr, smstCaptureDevice, QStringLiteral("camera"), -1);
        TZRL_DShowFilterConfiguration* cfg = info.Preferred_CaptureDevice();
        cfg->SetCategoryCLSID(CLSID_VideoInputDeviceCategory);
        cfg->SetFilterName(QLatin1String(c.Name));
        cfg->SetFilterNameDescr(QLatin1String(c.Descr));
        // The class id accompanies a description only. The third case leaves both empty and must
        // find the screen by its filter name alone.
        if (*c.Descr)
            cfg->SetFilterCLSID(CaptureDeviceClassID(QStringLiteral("v4l2src")));
        Catalogue->Created.clear();
        EXPECT_EQ(info.BuildRenderGraph(nullptr, false, true, false, true), S_OK) << TakeLines().join('\n').toStdString();
        // Compares the whole list, so besides creating the right camera the build must not have
        // opened another one on the way to its choice.
        EXPECT_EQ(Catalogue->Created, QStringList{QLatin1String(c.Chosen)});
        EXPECT_EQ(info.VideoStreamCount(), 1);
    }
}

// Runs the same chain twice, with a tuner that succeeds and one that fails. The steps up to the
// tuning must be logged as OK both times, so they are checked outside the branch; only what
// follows the tuning differs.
TEST_F(RenderGraphDevices, DVBTChainIsBuiltTunedAndLogged) {
    TRecordingTuner tuner;
    SetDVBTTuner(&tuner);
    // The value takes the way through the stored settings: the build reads it there and passes it
    // to the tuner, where the test finds it in Values and in the log line.
    GlobalSettings_WriteInteger(QStringLiteral("Global Settings"), QStringLiteral("DVBT_CarrierFrequency"), 506000);
    for (bool tuned : {true, false}) {
        SCOPED_TRACE(tuned);
        tuner.Ok = tuned;
        // A new player for each round, so the failed tuning does not meet a pipeline still holding
        // the chain of the successful one.
        TBuildPlayer player;
        TZRL_MediaInformator info(nullptr, smstCaptureDevice, QStringLiteral("DVB-T"), -1);
        TZRL_DShowFilterConfiguration* cfg = info.Preferred_Source();
        cfg->SetCategoryCLSID(KSCATEGORY_BDA_NETWORK_PROVIDER);
        cfg->SetFilterIndex(0);
        cfg->SetFilterName(QStringLiteral("DVB-T Network Provider"));
        TakeLines();
        const HRESULT r = info.BuildRenderGraph(&player, true, true, false, false);
        const QStringList lines = TakeLines();
        ASSERT_EQ(lines.size(), 1);
        const QString& l = lines[0];
        EXPECT_EQ(tuner.Values.CarrierFrequency, 506000);
        for (const char* part : {"Add BDA Network provider [DVB-T Network Provider]: OK (0)", "Add BDA Source filter [DVB-T Tuner]: OK (0)",
                                 "Connect BDA Network provider to BDA Source filter: OK (0)",
                                 "Add BDA Receiver filter [DVB-T Receiver]: OK (0)",
                                 "Connect BDA Source filter to BDA Receiver filter: OK (0)", "DVBT-Locator put_CarrierFrequency=506000"})
            EXPECT_TRUE(l.contains(QLatin1String(part))) << part << "\n" << l.toStdString();
        if (tuned) {
            EXPECT_EQ(r, S_OK) << l.toStdString();
            EXPECT_TRUE(l.contains(QStringLiteral("Connect Videocodec filter to videorenderer: OK (0)"))) << l.toStdString();
            EXPECT_GE(player.VideoPlayer.Uploads(), 1u);
        } else {
            // A tune that failed fails the build: nothing would arrive.
            EXPECT_TRUE(FAILED(r));
            EXPECT_TRUE(l.contains(QStringLiteral("Tuning: ERROR"))) << l.toStdString();
            EXPECT_FALSE(l.contains(QStringLiteral("Connect Videocodec filter"))) << l.toStdString();
        }
    }
}

// The input chosen for the routing switch reaches the capture device the
// build adds: a video4linux source gets it through VIDIOC_S_INPUT on its
// device node (here nodes that are no capture devices, so the log shows
// why it failed); a source without a device node says so; without a choice
// nothing is tried.
TEST_F(RenderGraphDevices, TheChosenInputIsAppliedToTheCaptureDevice) {
    struct TCase {
        const char* Device;
        const char* Node;
        int32_t Input;
        const char* Logged; // empty: no input line
    };
    // Input 0 is a real choice and only the negative value means none. The two device paths fail
    // at different steps: /dev/null can be opened but knows no video ioctl, while the other node
    // already fails to open. The test source has no node at all.
    const TCase cases[] = {
        {"Tuner card", "/dev/null", 2,
         "Capture input 2 [/dev/null]: not applied, VIDIOC_S_INPUT failed: Inappropriate ioctl for device"},
        {"Tuner card", "/dev/marlith-no-such-video9", 0,
         "Capture input 0 [/dev/marlith-no-such-video9]: not applied, open failed: No such file or directory"},
        {"Cam", "", 1, "Capture input 1: not applied (the capture device has no video4linux device node)"},
        {"Tuner card", "/dev/null", -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Device) + " " + c.Node + " " + std::to_string(c.Input));
        Catalogue->V4l2Device = QLatin1String(c.Node);
        TZRL_MediaInformator info(nullptr, smstCaptureDevice, QStringLiteral("camera"), -1);
        TZRL_DShowFilterConfiguration* cfg = info.Preferred_CaptureDevice();
        cfg->SetCategoryCLSID(CLSID_VideoInputDeviceCategory);
        cfg->SetFilterName(QLatin1String(c.Device));
        info.Preferred_Crossbar()->SetPinIndex_PreferredVideoIn(c.Input);
        Catalogue->Created.clear();
        TakeLines();
        // The result is ignored because /dev/null delivers no picture and the outcome of the build
        // says nothing about the input. The log and the one created device are what is checked.
        info.BuildRenderGraph(nullptr, false, true, false, true);
        const QString log = TakeLines().join('\n');
        ASSERT_EQ(Catalogue->Created.size(), 1) << log.toStdString();
        if (*c.Logged)
            EXPECT_TRUE(log.contains(QLatin1String(c.Logged))) << log.toStdString();
        else
            EXPECT_FALSE(log.contains(QStringLiteral("Capture input"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Crossbar routing"))) << log.toStdString();
    }
}

// The cases fix the order of the checks: the path is judged first, then the index, and only then
// is the device asked. A path outside /dev is refused as such, whereas the missing /dev node of
// the test above gets as far as the open call.
TEST(RenderGraphPure, ACaptureInputIsSelectedOnlyOnADeviceNode) {
    struct TCase {
        const char* Path;
        int32_t Index;
        const char* Error;
    };
    for (const TCase& c : {TCase{"/tmp/video0", 0, "not a device node"}, TCase{"", 0, "not a device node"},
                           TCase{"/dev/null", -1, "no input index"},
                           TCase{"/dev/null", 0, "VIDIOC_S_INPUT failed: Inappropriate ioctl for device"}}) {
        QString error;
        EXPECT_FALSE(gst::SelectCaptureDeviceInput(QLatin1String(c.Path), c.Index, error)) << c.Path;
        EXPECT_EQ(error, QLatin1String(c.Error)) << c.Path;
    }
}

// Turns two pin indexes counted over all pins into one index per side. With 4 inputs, output pin 5
// becomes 5 - 4 = 1. In the third case the output pin is 0 and the input pin 3, so the input is
// the one reduced, to 3 - 2 = 1. Pin 9 gives 9 - 4 = 5, which is beyond 2 outputs: the call
// returns false but still writes the values.
TEST(RenderGraphPure, CrossbarRoutes) {
    struct TCase {
        int32_t In, Out, Inputs, Outputs, WantOut, WantIn;
        bool Ok;
    };
    for (const TCase& c : {TCase{0, 5, 4, 2, 1, 0, true}, TCase{3, 4, 4, 2, 0, 3, true}, TCase{3, 0, 2, 2, 0, 1, true},
                           TCase{0, 9, 4, 2, 5, 0, false}}) {
        // Starting at -1 tells an index of 0 that was written from one that was never set.
        int32_t o = -1, i = -1;
        EXPECT_EQ(CrossbarRouteFromPinIndexes(c.In, c.Out, c.Inputs, c.Outputs, o, i), c.Ok) << c.In << "/" << c.Out;
        EXPECT_EQ(o, c.WantOut);
        EXPECT_EQ(i, c.WantIn);
    }
}

TEST(RenderGraphPure, CaptureDeviceChoice) {
    const TGUID cam = CaptureDeviceClassID(QStringLiteral("v4l2src"));
    const TGUID other = CaptureDeviceClassID(QStringLiteral("pipewiresrc"));
    const std::vector<TZRL_CaptureDeviceEntry> devices{
        {QStringLiteral("Screen"), other}, {QStringLiteral("Cam"), cam}, {QStringLiteral("Cam"), cam}};
    struct TCase {
        const char* Descr;
        TGUID CLSID;
        const char* Name;
        int32_t Want, Dups;
    };
    // The marker "(Dup 1)" asks for the second entry of that name and class, index 2 here. "(Dup
    // 2)" would need a third; with one duplicate found and no name to fall back on, the answer is
    // -1. "Renamed" matches no entry, so the name Screen decides despite the other class id, and
    // "screen" shows that names are compared without regard to case.
    for (const TCase& c : {TCase{"Cam", cam, "Cam", 1, 0}, TCase{"2. Cam (Dup 1)", cam, "Cam", 2, 1},
                           TCase{"Cam (Dup 2)", cam, "", -1, 1}, TCase{"Renamed", cam, "Screen", 0, 0},
                           TCase{"", TGUID{}, "screen", 0, 0}}) {
        int32_t dups = -1;
        bool byId = false;
        EXPECT_EQ(ChooseCaptureDevice(devices, QLatin1String(c.Descr), c.CLSID, QLatin1String(c.Name), dups, byId), c.Want)
            << c.Descr;
        // The number of duplicates passed over, also reported when nothing was chosen: "Cam (Dup
        // 2)" ends with -1 as its index but still counts 1.
        EXPECT_EQ(dups, c.Dups) << c.Descr;
    }
}
