// The audio stream reader on real GStreamer pipelines and generated files.

#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReader_RendererFilter.h"
#include "core/RealtimeLog.h"
#include "core/Global_Log.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "platform/os/ThreadUtils.h"
#include "support/MediaClips.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

constexpr int64_t Second = 10000000;

struct TClipCase {
    std::string Name;
    TAudioClipKind Kind;
    int Channels;
    int Rate;
    QString Format;
};

QString FileOf(const QTemporaryDir& Dir, const TClipCase& C) {
    const char* ext = C.Kind == TAudioClipKind::Wav ? ".wav" : C.Kind == TAudioClipKind::Flac ? ".flac" : ".ogg";
    return Dir.filePath(QString::fromStdString(C.Name) + QLatin1String(ext));
}

std::unique_ptr<TZRL_AudioStreamReader> ReaderOf(const QString& File, TZRL_StreamingMediaDataObject* Data = nullptr,
                                                 bool Manual = false) {
    return std::make_unique<TZRL_AudioStreamReader>(nullptr, nullptr, 1, 7, Data, Manual, File, 0);
}

// Runs passes of the reader's loop until Done holds (at most TimeOutMS).
bool WaitUntil(TZRL_AudioStreamReader& R, const std::function<bool()>& Done, int TimeOutMS = 20000) {
    TimeOutMS = test::ScaledTimeOutMS(TimeOutMS);
    for (int waited = 0; waited < TimeOutMS; waited += 250) {
        R.ResetGraphReady();
        if (Done())
            return true;
        R.WaitForGraphReady(250);
    }
    return Done();
}

struct TBufferCopy {
    int64_t Start = 0, End = 0;
    QByteArray Bytes;
};

TBufferCopy CopyBuffer(TZRL_AudioStreamReader& R) {
    TBufferCopy c;
    R.WithPreparedBuffer([&c](const TZRL_PreparedSampleBuffer& b) {
        c.Start = b.StartPos();
        c.End = b.EndPos();
        c.Bytes = QByteArray(reinterpret_cast<const char*>(b.Bytes().data()), qsizetype(b.NumBytesInside()));
    });
    return c;
}

// The reader's bytes against the reference from the buffer's start on:
// identical for lossless sources, within a hair for decoded floats.
void ExpectMatchesReference(const TBufferCopy& B, const QByteArray& Reference, const TWaveFormat& F, bool Exact,
                            const std::string& Name) {
    const int frameBytes = F.BlockAlign();
    ASSERT_GT(frameBytes, 0) << Name;
    const int64_t first = std::llround(double(B.Start) * F.SampleRate / Second);
    const qsizetype at = qsizetype(first * frameBytes);
    ASSERT_GT(B.Bytes.size(), 0) << Name;
    ASSERT_LE(at + B.Bytes.size(), Reference.size()) << Name;
    if (Exact) {
        EXPECT_EQ(std::memcmp(B.Bytes.constData(), Reference.constData() + at, size_t(B.Bytes.size())), 0)
            << Name << " from frame " << first;
        return;
    }
    const auto* got = reinterpret_cast<const float*>(B.Bytes.constData());
    const auto* want = reinterpret_cast<const float*>(Reference.constData() + at);
    double worst = 0;
    for (qsizetype i = 0; i < B.Bytes.size() / 4; ++i)
        worst = std::max(worst, double(std::fabs(got[i] - want[i])));
    EXPECT_LT(worst, 1e-3) << Name << " from frame " << first;
}

QString FormatName(const TWaveFormat& F) {
    if (F.IsFloat)
        return QStringLiteral("F32LE");
    switch (F.BitsPerSample) {
    case 8:
        return QStringLiteral("U8");
    case 24:
        return QStringLiteral("S24LE");
    case 32:
        return QStringLiteral("S32LE");
    default:
        return QStringLiteral("S16LE");
    }
}

class AudioStreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        gst_init(nullptr, nullptr);
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(AudioStreamReaderTest, FillsThePreparedBufferWithTheFilesSamples) {
    const std::vector<TClipCase> clips = {
        {"wav-mono-44k-16", TAudioClipKind::Wav, 1, 44100, QStringLiteral("S16LE")},
        {"wav-stereo-48k-24", TAudioClipKind::Wav, 2, 48000, QStringLiteral("S24LE")},
        {"wav-6ch-48k-float", TAudioClipKind::Wav, 6, 48000, QStringLiteral("F32LE")},
        {"flac-stereo-44k-16", TAudioClipKind::Flac, 2, 44100, QStringLiteral("S16LE")},
        {"flac-6ch-48k-24", TAudioClipKind::Flac, 6, 48000, QStringLiteral("S24LE")},
        {"vorbis-mono-48k", TAudioClipKind::Vorbis, 1, 48000, QString()},
        {"vorbis-stereo-44k", TAudioClipKind::Vorbis, 2, 44100, QString()},
    };
    constexpr int64_t Length = 20 * Second;
    // Where the request lies and where reading must start.
    struct TSpan {
        std::string Name;
        int64_t From, To, ExpectStart;
    };
    // In this order one reader seeks for each: the end lies more than 10 s
    // after the first span, 3 s before the second.
    const std::vector<TSpan> spans = {
        {"from 0", 0, Second, 0},
        {"beyond the end", Length + Second, Length + 2 * Second, Length - 5 * Second},
        {"at 3 s (pre-roll reaches 0)", 3 * Second, 4 * Second, 0},
    };
    for (const TClipCase& c : clips) {
        const QString file = FileOf(Dir, c);
        QString error;
        ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 20}, &error))
            << c.Name << ": " << error.toStdString();
        const bool wav = c.Kind == TAudioClipKind::Wav;
        QByteArray reference;
        auto r = ReaderOf(file);
        ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); })) << c.Name;
        EXPECT_EQ(r->MediaLength(), Length) << c.Name;
        for (const TSpan& s : spans) {
            const std::string name = c.Name + " " + s.Name;
            ASSERT_TRUE(r->RequestSourceSpan(s.From, s.To)) << name;
            ASSERT_TRUE(r->WaitForSourceSpan(20000)) << name;
            const TWaveFormat f = r->InputSampleFormat();
            EXPECT_EQ(f.Channels, c.Channels) << name;
            EXPECT_EQ(f.SampleRate, c.Rate) << name;
            if (reference.isEmpty()) {
                if (wav)
                    ASSERT_TRUE(ReadWavData(file, reference)) << name;
                else
                    ASSERT_TRUE(DecodeAudioReference(file, FormatName(f), reference, &error)) << error.toStdString();
            }
            const TBufferCopy b = CopyBuffer(*r);
            EXPECT_EQ(b.Start, s.ExpectStart) << name;
            EXPECT_GE(b.End, std::min(s.To, Length)) << name;
            ExpectMatchesReference(b, reference, f, c.Kind != TAudioClipKind::Vorbis, name);
        }
    }
}

TEST_F(AudioStreamReaderTest, ReadingNeverStartsBeforePlayFrom) {
    const TClipCase c{"playfrom", TAudioClipKind::Wav, 2, 44100, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 8}));
    QByteArray reference;
    ASSERT_TRUE(ReadWavData(file, reference));
    TZRL_StreamingMediaDataObject command;
    command.SetSourceName(file);
    command.SetAudioSourceIndex(0);
    command.SetPlayFromPos(2 * Second);
    auto r = ReaderOf(QString(), &command);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); })) << MemoryLog().toStdString();
    // A span before the clip's start gives nothing from before it ...
    ASSERT_TRUE(r->RequestSourceSpan(Second / 2, Second));
    ASSERT_TRUE(r->WaitForSourceSpan(20000));
    TBufferCopy b = CopyBuffer(*r);
    EXPECT_TRUE(b.Bytes.isEmpty() || b.Start >= 2 * Second);
    // ... and the reading that follows starts there without another seek.
    ASSERT_TRUE(r->RequestSourceSpan(2 * Second, 3 * Second));
    ASSERT_TRUE(r->WaitForSourceSpan(20000));
    b = CopyBuffer(*r);
    EXPECT_EQ(b.Start, 2 * Second);
    EXPECT_GE(b.End, 3 * Second);
    ExpectMatchesReference(b, reference, r->InputSampleFormat(), true, "play from 2 s");
}

TEST_F(AudioStreamReaderTest, ReadsOnForNearDataAndStopsAtTheEnd) {
    const TClipCase c{"readon", TAudioClipKind::Wav, 2, 48000, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 8}));
    QByteArray reference;
    ASSERT_TRUE(ReadWavData(file, reference));
    auto r = ReaderOf(file);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); }));
    // Block after block as the mixer asks, up to the end: one seek at the
    // start, then the decoder only reads on.
    for (int64_t from = 0; from < 8 * Second; from += Second / 4) {
        ASSERT_TRUE(r->RequestSourceSpan(from, from + Second / 4)) << from;
        ASSERT_TRUE(r->WaitForSourceSpan(20000)) << from;
    }
    const TBufferCopy b = CopyBuffer(*r);
    EXPECT_EQ(b.Start, 0);
    const int64_t frame = Second / 48000 + 1;
    EXPECT_NEAR(b.End, 8 * Second, frame);
    EXPECT_EQ(b.Bytes.size(), reference.size());
    ExpectMatchesReference(b, reference, r->InputSampleFormat(), true, "read on");
    EXPECT_NEAR(r->Renderer()->EndOfStreamPosition(), 8 * Second, frame);
    EXPECT_TRUE(MemoryLog().contains(QStringLiteral("SIGNALs EndOfStream")));
}

TEST_F(AudioStreamReaderTest, WiderSourcesAreMixedDownToElevenChannels) {
    const TClipCase c{"twelve", TAudioClipKind::Wav, 12, 48000, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 2}));
    auto r = ReaderOf(file);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded() || r->LoadingFailed(); }));
    ASSERT_TRUE(r->Loaded());
    ASSERT_TRUE(r->RequestSourceSpan(0, Second));
    ASSERT_TRUE(r->WaitForSourceSpan(20000));
    EXPECT_EQ(r->InputSampleFormat().Channels, 11);
    EXPECT_GT(CopyBuffer(*r).Bytes.size(), 0);
}

TEST_F(AudioStreamReaderTest, DescriptionChangesUpdateOrReload) {
    const TClipCase a{"first", TAudioClipKind::Wav, 1, 44100, QStringLiteral("S16LE")};
    const TClipCase b{"second", TAudioClipKind::Wav, 2, 48000, QStringLiteral("S16LE")};
    ASSERT_TRUE(MakeAudioClip(FileOf(Dir, a), {a.Kind, a.Channels, a.Rate, a.Format, 2}));
    ASSERT_TRUE(MakeAudioClip(FileOf(Dir, b), {b.Kind, b.Channels, b.Rate, b.Format, 2}));
    TZRL_StreamingMediaDataObject command;
    command.SetSourceName(FileOf(Dir, a));
    command.SetAudioSourceIndex(0);
    command.CheckForUpdate(); // the command knows its streams, as in a project
    auto r = ReaderOf(QString(), &command);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); })) << MemoryLog().toStdString();
    auto logHas = [](const char* Text) { return MemoryLog().contains(QLatin1String(Text)); };

    // A level is no reason to reload: the copy is only updated.
    ClearMemoryLog();
    command.SetAudioMasterVolumeFactor(0.5);
    r->TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(WaitUntil(*r, [&] { return logHas("LoadOrUpdate: Update MediaData from command("); }))
        << MemoryLog().toStdString();
    EXPECT_TRUE(r->Loaded());
    EXPECT_FALSE(logHas("Unload("));
    EXPECT_EQ(r->OwnMediaData()->AudioMasterVolumeFactor(), 0.5);

    // Another file reloads.
    ClearMemoryLog();
    command.SetSourceName(FileOf(Dir, b));
    command.CheckForUpdate();
    r->TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(WaitUntil(*r, [&] { return logHas("LoadOrUpdate: Reload MediaData from command(") && r->Loaded(); }))
        << MemoryLog().toStdString();
    EXPECT_TRUE(logHas("Unload("));
    ASSERT_TRUE(r->RequestSourceSpan(0, Second / 2));
    ASSERT_TRUE(r->WaitForSourceSpan(20000));
    EXPECT_EQ(r->InputSampleFormat().Channels, 2);
}

TEST_F(AudioStreamReaderTest, AMissingFileRefusesRequestsUntilItExists) {
    const TClipCase c{"late", TAudioClipKind::Wav, 2, 44100, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    auto r = ReaderOf(file);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->LoadingFailed(); }));
    EXPECT_FALSE(r->Loaded());
    EXPECT_FALSE(r->RequestSourceSpan(0, Second));
    EXPECT_TRUE(MemoryLog().contains(QStringLiteral(") failed")));

    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 2}));
    r->TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); }));
    EXPECT_TRUE(r->RequestSourceSpan(0, Second));
    EXPECT_TRUE(r->WaitForSourceSpan(20000));
}

TEST_F(AudioStreamReaderTest, DestroyingAReaderInTheMiddleOfReadingEndsCleanly) {
    const TClipCase c{"busy", TAudioClipKind::Wav, 2, 48000, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 4}));
    for (int round = 0; round < 3; ++round) {
        auto r = ReaderOf(file);
        ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); }));
        // The decoder is held in the renderer's wait when the reader goes.
        ASSERT_TRUE(r->RequestSourceSpan(0, Second / 10));
        ASSERT_TRUE(r->WaitForSourceSpan(20000));
        r.reset();
    }
}

namespace {

// Whether the thread of the process with kernel id Tid sleeps (waits for a
// lock, an event or a time-out) rather than runs.
bool ThreadSleeps(int64_t Tid) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(Tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // "tid (name) state ...": the name may hold spaces and parentheses.
    const qsizetype at = text.lastIndexOf(')');
    return at >= 0 && at + 2 < text.size() && text[at + 2] == 'S';
}

// Builds nothing: the reader loads no pipeline, and the test plays the
// streaming thread's part.
class TNoPipelineBuilder final : public IZRL_AudioStreamReaderGraphBuilder {
public:
    std::unique_ptr<gst::TAudioReaderPipeline> BuildAudioReaderGraph(TZRL_AudioStreamReader&, const QString&,
                                                                     int32_t, gst::IAudioSampleConsumer*,
                                                                     QString& Error) override {
        Error = QStringLiteral("no pipeline in this test");
        return nullptr;
    }
};

} // namespace

// The pipeline's state change waits for the streaming thread to leave the
// sink. A sample that came in while the pipeline still streamed and began
// its wait only after the reader announced the change (here it waits for
// the buffer lock in between) must give way at once: waiting for a
// pipeline that no longer streams, it held the seek that was to restart it,
// and the clip stayed silent.
TEST_F(AudioStreamReaderTest, AStateChangeAsASampleComesInEndsTheSamplesWait) {
    TNoPipelineBuilder none;
    SetAudioStreamReaderGraphBuilder(&none);
    struct TRestoreBuilder {
        ~TRestoreBuilder() { SetAudioStreamReaderGraphBuilder(nullptr); }
    } restoreBuilder;
    auto r = ReaderOf(Dir.filePath(QStringLiteral("none.wav")));
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->LoadingFailed(); }));
    TZRL_AudioStreamReader_DSServerRendererFilter* renderer = r->Renderer();
    ASSERT_NE(renderer, nullptr);
    gst::TAudioBufferFormat format;
    format.Channels = 2;
    format.SampleRate = 48000;
    format.BitsPerSample = 16;
    ASSERT_TRUE(renderer->AudioFormatChanged(format));
    renderer->AudioStateChanging(gst::TPipelineState::Playing);

    const std::vector<uint8_t> sample(480 * 4, 1);
    std::atomic<int64_t> streamingThread{0};
    std::atomic<bool> returned{false};
    std::thread streaming;
    bool waitsForTheLock = false;
    r->WithPreparedBuffer([&](const TZRL_PreparedSampleBuffer&) {
        streaming = std::thread([&] {
            streamingThread.store(os::CurrentThreadId());
            renderer->AudioSampleArrived(0, false, sample.data(), int64_t(sample.size()));
            returned.store(true);
        });
        // Let in while streaming, the sample waits for the buffer lock held
        // here; then the reader pauses the pipeline.
        for (int waited = 0; waited < 5000 && !waitsForTheLock; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int64_t tid = streamingThread.load();
            waitsForTheLock = tid != 0 && ThreadSleeps(tid);
        }
        renderer->AudioStateChanging(gst::TPipelineState::Paused);
    });
    bool gaveWay = false;
    for (int waited = 0; waited < 5000 && !gaveWay; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveWay = returned.load();
    }
    if (!gaveWay) {
        // A flush ends any wait of the sample, so that the thread can be joined.
        renderer->AudioFlushStart();
        renderer->AudioFlushStop();
    }
    streaming.join();
    EXPECT_TRUE(waitsForTheLock);
    EXPECT_TRUE(gaveWay);
}

TEST_F(AudioStreamReaderTest, ManualModePlaysPausesSeeksAndSetsTheVolume) {
    const TClipCase c{"manual", TAudioClipKind::Wav, 2, 44100, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 6}));
    SetAudioStreamReaderManualSink(QStringLiteral("fakesink sync=true"));
    auto r = ReaderOf(file, nullptr, true);
    ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); }));
    EXPECT_EQ(r->Renderer(), nullptr);
    auto* pipeline = static_cast<GstElement*>(r->GetGraph()->Native());
    auto state = [pipeline] {
        GstState s = GST_STATE_NULL;
        gst_element_get_state(pipeline, &s, nullptr, 2 * GST_SECOND);
        return s;
    };
    auto position = [pipeline] {
        gint64 p = -1;
        gst_element_query_position(pipeline, GST_FORMAT_TIME, &p);
        return p / 100;
    };

    EXPECT_EQ(r->ManualControl_Start(), S_OK);
    EXPECT_EQ(state(), GST_STATE_PLAYING);
    EXPECT_EQ(r->ManualControl_Pause(2 * Second), S_OK);
    EXPECT_EQ(state(), GST_STATE_PAUSED);
    EXPECT_EQ(position(), 2 * Second);
    EXPECT_EQ(r->ManualControl_GotoStartPosition(0), S_OK);
    EXPECT_EQ(position(), 0);

    r->SetManualControl_Volume(0.5);
    GstElement* volume = gst_bin_get_by_name(GST_BIN(pipeline), "KTR AudioVolume");
    ASSERT_NE(volume, nullptr);
    gdouble v = 0;
    g_object_get(volume, "volume", &v, nullptr);
    gst_object_unref(volume);
    EXPECT_NEAR(v, 0.5, 0.001);
    EXPECT_NEAR(r->GetManualControl_Volume(), 0.5, 0.001);
    r.reset();
    SetAudioStreamReaderManualSink(QStringLiteral("alsasink"));
}

namespace {

// Builds the default pipeline once the test lets it: until then the reader
// is loading and has nothing prepared, however fast the machine.
class THeldGraphBuilder final : public IZRL_AudioStreamReaderGraphBuilder {
public:
    std::unique_ptr<gst::TAudioReaderPipeline> BuildAudioReaderGraph(TZRL_AudioStreamReader& Reader,
                                                                    const QString& SourceName,
                                                                    int32_t AudioStreamIndex,
                                                                    gst::IAudioSampleConsumer* Renderer,
                                                                    QString& Error) override {
        {
            std::unique_lock lock(FLock);
            FCond.wait_for(lock, std::chrono::seconds(20), [this] { return FReleased; });
        }
        return IZRL_AudioStreamReaderGraphBuilder::BuildAudioReaderGraph(Reader, SourceName, AudioStreamIndex,
                                                                         Renderer, Error);
    }
    void Release() {
        std::lock_guard lock(FLock);
        FReleased = true;
        FCond.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FReleased = false;
};

} // namespace

// Real-time mixing of a clip at 1 s on the timeline, block after block as
// a refill asks them: the decoder fills its lead ahead of the requests
// (from the clip's first sample before the clip begins, from the new
// position after a seek), and a mix takes what is decoded without waiting;
// a reader with nothing decoded (here still loading) gives silence and a
// count, logged once for the stretch.
TEST_F(AudioStreamReaderTest, RealTimeMixesTakeTheDecodedLeadAndNeverWait) {
    const TClipCase c{"lead", TAudioClipKind::Wav, 2, 48000, QStringLiteral("S16LE")};
    const QString file = FileOf(Dir, c);
    ASSERT_TRUE(MakeAudioClip(file, {c.Kind, c.Channels, c.Rate, c.Format, 20}));
    constexpr int64_t ClipStart = Second;
    constexpr int64_t Block = Second / 20;
    constexpr int32_t BlockFrames = 48000 / 20;
    const TWaveFormat mixFormat{2, 48000, 32, true, 0};
    const int64_t outputLead = AudioMixing_OutputLead(50, 4);
    TAudioMixSpan forward;
    forward.SourceEndPos = Block;
    const int64_t lead = AudioMixing_DecodeLead(forward, outputLead);

    TZRL_StreamingMediaDataObject command;
    command.SetSourceName(file);
    command.SetAudioSourceIndex(0);
    command.SetStartPos(ClipStart);
    command.SetEndPos(ClipStart + 20 * Second);
    command.SetAudioMasterVolumeForWavePlayerNr(0, 1.0f);
    RealtimeLog().Drain(); // what earlier tests queued
    ClearMemoryLog();
    THeldGraphBuilder held;
    SetAudioStreamReaderGraphBuilder(&held);
    // Also when an assertion ends the test early: the next tests' readers
    // must not build with this one's builder.
    struct TRestoreBuilder {
        ~TRestoreBuilder() { SetAudioStreamReaderGraphBuilder(nullptr); }
    } restoreBuilder;
    auto r = ReaderOf(QString(), &command);

    struct {
        const char* Name;
        int64_t From;      // timeline
        bool WaitForLead;  // the decoder is given time to fill its lead first
        bool Mixed;        // the block holds the clip's frames
        int64_t Starved;   // blocks mixed silent so far
    } steps[] = {
        {"still loading: silence and a count", ClipStart, false, false, 1},
        {"the silent stretch goes on", ClipStart + Block, false, false, 2},
        {"before the clip the lead fills from its first sample", ClipStart - 3 * Block, true, false, 2},
        {"the clip's first block is ready", ClipStart, false, true, 2},
        {"the blocks after it", ClipStart + Block, false, true, 2},
        {"a jump far ahead seeks and refills from there", 16 * Second, true, true, 2},
        {"reading on after the jump", 16 * Second + Block, false, true, 2},
    };
    std::vector<double> mix(size_t(BlockFrames) * 2);
    int64_t starved = 0;
    for (const auto& s : steps) {
        const int64_t to = s.From + Block;
        if (s.WaitForLead) {
            held.Release();
            ASSERT_TRUE(WaitUntil(*r, [&] { return r->Loaded(); })) << s.Name;
            // Where the lead starts: the clip's first sample, or the span's.
            const int64_t from = std::max<int64_t>(s.From - ClipStart, 0);
            const int64_t want = (s.From < ClipStart ? 0 : from + Block + AudioMixReadMargin) + lead;
            auto filled = [&] {
                const TBufferCopy b = CopyBuffer(*r);
                return b.Start <= from && b.End >= want;
            };
            ASSERT_TRUE(WaitUntil(*r, [&] {
                r->Request_ReadSamplesAndMixIntoBuffer(0, s.From, to, mixFormat, 0, nullptr, outputLead);
                return filled();
            })) << s.Name;
            // The decoder holds at its lead instead of reading the file through.
            EXPECT_LT(CopyBuffer(*r).End, want + Second) << s.Name;
        }
        std::fill(mix.begin(), mix.end(), 0.0);
        r->Request_ReadSamplesAndMixIntoBuffer(0, s.From, to, mixFormat, 0, nullptr, outputLead);
        const int32_t frames = r->WaitFor_ReadSamplesAndMixIntoFrames(0, mix.data(), 2, 0.0f, 1.0f, mixFormat,
                                                                      BlockFrames, 1.0, AudioMixNoWait, nullptr,
                                                                      nullptr, 0);
        const bool heard = std::any_of(mix.begin(), mix.end(), [](double v) { return v != 0.0; });
        EXPECT_EQ(frames > 0 && heard, s.Mixed) << s.Name << ": " << frames << " frames";
        EXPECT_EQ(r->LastMixStarved(0), !s.Mixed && s.From >= ClipStart) << s.Name;
        starved += r->LastMixStarved(0) ? 1 : 0;
        EXPECT_EQ(starved, s.Starved) << s.Name;
    }
    // The mixing side's lines wait in the real-time ring for the idle pass.
    EXPECT_FALSE(MemoryLog().contains(QStringLiteral("nothing prepared for")));
    // The idle pass writes them through the log hook, the program's LogMessage.
    const TLogHookProc hook = GetLogHook();
    SetLogHook(&LogMessage);
    RealtimeLog().Drain();
    SetLogHook(hook);
    EXPECT_EQ(MemoryLog().count(QStringLiteral("nothing prepared for")), 1);
    EXPECT_TRUE(MemoryLog().contains(QStringLiteral("prepared again after 2 silent block(s)")));
}
