// The audio/video export run on the real mixer with a generated clip and the
// real writer pipelines: a frame source that paints each frame's position as
// a bar code stands in for the renderer. ffprobe and ffmpeg judge the files;
// the run's control (ESC, a stuck renderer, an existing file, the area's
// frame count) runs on an injected clock.

#include "export/AudioVideoExportRun.h"

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "support/FfmpegTools.h"
#include "support/FileSizeLimit.h"
#include "support/SilentSoundManager.h"
#include "support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace av_export_run_test {

constexpr int64_t Second = 10000000;
constexpr int32_t Rate = 40000; // 250 units per sample frame
// Rate divides Second without a remainder, so a position on a sample frame converts to units and
// back exactly. At 44100 it would not.
constexpr int64_t FrameUnits = Second / Rate;
// The clip starts at sample frame 10000, 0.25 s, and lasts 3 s, up to 3.25 s. The areas exported
// below lie between 0.5 s and 3 s, so sound plays during the whole of each.
constexpr int64_t ClipStartFrame = Rate / 4;
constexpr int64_t ClipFrames = 3 * Rate;
constexpr int Width = 640, Height = 360;

using TFrames = std::vector<int16_t>;

// Interleaved stereo: index 2i is the left sample of frame i, 2i + 1 the right one. The channels
// differ in frequency and height, so swapped channels or a shift in time show up in a comparison,
// and both stay well inside the 16-bit range.
TFrames Pattern(int64_t Frames) {
    TFrames f(size_t(Frames * 2));
    for (int64_t i = 0; i < Frames; ++i) {
        f[size_t(2 * i)] = int16_t(std::lround(9000 * std::sin(0.013 * double(i))));
        f[size_t(2 * i + 1)] = int16_t(std::lround(7000 * std::sin(0.029 * double(i))));
    }
    return f;
}

// The picture of a play position: 32 vertical bars, the bits of the
// position's frame number at 25 fps, white for 1, dark for 0, on a grey
// ramp; BGRx, top row first.
std::vector<uint8_t> BarCode(int64_t Position, int32_t Pitch) {
    std::vector<uint8_t> p(size_t(Pitch) * Height, 0);
    // The division drops a fraction, but frames 1/25 s apart still get consecutive numbers. An
    // area start of 0.5 s gives 12.5, so 12, and the fiftieth picture from there gives 61.
    const int64_t number = Position * 25 / Second;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            uint8_t* px = p.data() + size_t(y) * size_t(Pitch) + size_t(x) * 4;
            // Each bar is 640 / 32 = 20 pixels wide, with the lowest bit at the left. Number 12,
            // binary 1100, paints bars 2 and 3 white, which are the columns 40 to 79.
            const bool bit = (number >> (x * 32 / Width)) & 1;
            const uint8_t v = y < Height / 2 ? (bit ? 235 : 16) : uint8_t(16 + y * 200 / Height);
            // In the lower half blue rises with the ramp, green stays at 128 and red falls, so
            // swapped colour channels or a picture upside down can't pass for the right one. The
            // ramp runs from 116 at row 180 to 215 at row 359.
            px[0] = v;
            px[1] = uint8_t(y < Height / 2 ? v : 128);
            px[2] = uint8_t(y < Height / 2 ? v : 255 - v);
            px[3] = 0;
        }
    return p;
}

// The renderer's stand-in: each release renders the last position set; a
// stuck one never reports a frame. Its waits move the injected clock.
class TBarCodeFrames : public TAVExportFrameSource {
public:
    explicit TBarCodeFrames(int64_t& Clock) : FClock(Clock) {}
    void SetFrameByFrame(bool On) override { FrameByFrame = On; }
    void SetPresenting(bool On) override { Presenting = On; }
    // The position is only noted here; it becomes the rendered picture at the next Release.
    void SetPlayPosition(int64_t Position) override { FPending = Position; }
    // Before the first Release, or when stuck, no frame is reported and the whole time-out is
    // added to the clock at once, so the run's time limits pass without real waiting. Otherwise
    // the same frame is reported until the next Release.
    bool WaitForFrame(int TimeoutMS, int64_t& FrameNr, int64_t& Position, bool& Complete) override {
        if (Stuck || FRendered < 0) {
            FClock += TimeoutMS;
            return false;
        }
        FrameNr = FNr;
        Position = FRendered;
        Complete = true;
        return true;
    }
    bool Capture(const QSize& Size, uint32_t, TAVExportFrame& Frame) override {
        EXPECT_EQ(Size, QSize(Width, Height));
        if (OnCapture)
            OnCapture();
        Frame.Pitch = Width * 4;
        Frame.Height = Height;
        Frame.Data = BarCode(FRendered, Frame.Pitch);
        // A cut picture: its last row is missing.
        if (int64_t(Captured.size()) == ShortFrame) {
            if (ShortFrameSaysSo)
                Frame.Height = Height - 1;
            // One pitch less leaves the data of 359 rows. Whether Height admits it depends on
            // ShortFrameSaysSo, which gives the run two different mistakes to catch.
            Frame.Data.resize(Frame.Data.size() - size_t(Frame.Pitch));
        }
        Captured.push_back(FRendered);
        return true;
    }
    void Release() override {
        ++FNr;
        FRendered = FPending;
    }

    bool Stuck = false;
    // The capture that comes back a row short (-1: none), its height one
    // less or still the full height.
    int64_t ShortFrame = -1;
    bool ShortFrameSaysSo = true;
    std::function<void()> OnCapture;
    // Both flags start in the state that ExpectRestored wants to find again after a run.
    bool FrameByFrame = false;
    bool Presenting = true;
    std::vector<int64_t> Captured;

private:
    // Refers to the fixture's Clock, the one the run reads through its ClockMS hook, so waits here
    // and time limits there share one time.
    int64_t& FClock;
    // -1 means that nothing has been set or rendered yet.
    int64_t FPending = -1, FRendered = -1, FNr = 0;
};

// A pipeline element that takes the first buffer and never hands anything
// on, without an error: the pipeline in front of it stalls as one whose
// encoder hangs does. The buffer it holds goes when the element stops.
struct TStallFilter {
    // GObject casts between an instance and its parent type, so the parent has to be the first
    // member; the class struct below follows the same rule.
    GstBaseTransform Parent;
};
struct TStallFilterClass {
    GstBaseTransformClass Parent;
};
constexpr const char* StallFilterName = "marlithteststall";

// Shared by the streaming thread that waits in the transform and the thread that changes the
// element's state. Open may be read or written only with Lock held.
struct TStallGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Open = false;
};
// One gate serves all instances of the element, so two pipelines with this filter must not run at
// the same time.
TStallGate& StallGate() {
    static TStallGate gate;
    return gate;
}

// The macro defines test_stall_filter_get_type and test_stall_filter_parent_class, used below, and
// expects the functions test_stall_filter_class_init and test_stall_filter_init under exactly
// these names.
G_DEFINE_TYPE(TStallFilter, test_stall_filter, GST_TYPE_BASE_TRANSFORM)

GstFlowReturn StallFilterTransform(GstBaseTransform*, GstBuffer*) {
    TStallGate& gate = StallGate();
    std::unique_lock<std::mutex> g(gate.Lock);
    // Blocks the streaming thread while it holds the buffer. The condition is checked before
    // waiting too, so a gate opened earlier isn't missed and a spurious wake-up doesn't end the
    // wait.
    gate.Changed.wait(g, [&gate] { return gate.Open; });
    // Flushing means the buffer is not passed on and, unlike an error result, puts no error on the
    // bus.
    return GST_FLOW_FLUSHING;
}

GstStateChangeReturn StallFilterChangeState(GstElement* Element, GstStateChange Transition) {
    // The held buffer goes before the pads stop, which waits for it.
    if (Transition == GST_STATE_CHANGE_PAUSED_TO_READY || Transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        TStallGate& gate = StallGate();
        const std::lock_guard<std::mutex> g(gate.Lock);
        // Starting up closes the gate, also after an earlier run has opened it; shutting down
        // opens it and wakes the waiting thread.
        gate.Open = Transition == GST_STATE_CHANGE_PAUSED_TO_READY;
        gate.Changed.notify_all();
    }
    // The parent does the real state change. On the way down it must come after the gate is
    // opened: it stops the pads and would wait for a thread that is itself still waiting for the
    // gate.
    return GST_ELEMENT_CLASS(test_stall_filter_parent_class)->change_state(Element, Transition);
}

void test_stall_filter_class_init(TStallFilterClass* Class) {
    // ANY caps on both pads let the filter be linked in the place of a video encoder, whatever
    // format arrives.
    static GstStaticPadTemplate sink = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass* element = GST_ELEMENT_CLASS(Class);
    gst_element_class_add_static_pad_template(element, &sink);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "Stall", "Filter", "Takes a buffer and hands nothing on", "tests");
    element->change_state = StallFilterChangeState;
    GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(Class);
    transform->transform_ip = StallFilterTransform;
    // Makes the base class call transform_ip in passthrough mode as well. With FALSE the buffers
    // would simply pass through and nothing would stall.
    transform->transform_ip_on_passthrough = TRUE;
}

void test_stall_filter_init(TStallFilter* Filter) {
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(Filter), TRUE);
}

bool RegisterStallFilter() {
    // The static runs this once per process, and later calls return the first result. GStreamer
    // has to be initialised before the element is registered, which the order around && ensures.
    // GST_RANK_NONE keeps automatic element selection from picking the filter.
    static const bool registered = gst_init_check(nullptr, nullptr, nullptr) &&
                                   gst_element_register(nullptr, StallFilterName, GST_RANK_NONE,
                                                        test_stall_filter_get_type());
    return registered;
}

// The peak signal-to-noise ratio in dB over blue, green and red; the fourth byte carries no
// picture and is left out. Both pictures must have rows of exactly Width * 4 bytes. Equal pictures
// would divide by zero and give 99 instead. The 35 dB asked for below allow a mean square error of
// about 20.6, or some 4.5 of 255 levels.
double Psnr(const QByteArray& A, const std::vector<uint8_t>& B) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t(y * Width + x) * 4 + size_t(c);
                const double d = double(uint8_t(A[qsizetype(i)])) - double(B[i]);
                sum += d * d;
                ++n;
            }
    const double mse = sum / double(std::max<size_t>(n, 1));
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class AudioVideoExportRun : public ::testing::Test {
public:
    // The RMS difference, as a fraction of full scale, between Sound and the
    // mix from sample frame First on, at the lag (the encoder's delay, either
    // way up to 0.1 s) where they match best.
    double LossyRmsError(const TFrames& Sound, int64_t First, int64_t Count) const {
        const int64_t frames = int64_t(Sound.size() / 2);
        // Compares frame k of the area with frame k + Lag of the file, so a positive lag means
        // that the file's sound comes late. Pairs outside the file are skipped; with no pair left
        // the result is 1.0, a full-scale error.
        auto rms = [&](int64_t Lag, int64_t From, int64_t To, int64_t Step) {
            double sum = 0;
            int64_t n = 0;
            for (int64_t k = From; k < To; k += Step) {
                const int64_t j = k + Lag;
                if (j < 0 || j >= frames)
                    continue;
                for (int ch = 0; ch < 2; ++ch) {
                    const double d = double(Sound[size_t(2 * j + ch)]) - double(Mixed(First + k, ch));
                    sum += d * d;
                    ++n;
                }
            }
            return n > 0 ? std::sqrt(sum / double(n)) / 32768.0 : 1.0;
        };
        const int64_t maxLag = Rate / 10;
        int64_t best = 0;
        double bestRms = 2.0;
        // The search tries all 8001 lags on every seventh frame to keep it short; only the best
        // one is then measured on every frame. Leaving maxLag frames out at both ends keeps k +
        // lag inside an area of full length. bestRms starts at 2.0, above the 1.0 for no pairs.
        for (int64_t lag = -maxLag; lag <= maxLag; ++lag)
            if (const double r = rms(lag, maxLag, Count - maxLag, 7); r < bestRms) {
                bestRms = r;
                best = lag;
            }
        // Skipped pairs don't count as errors, so a file that ends early could still match well;
        // its length is therefore checked separately.
        EXPECT_GE(frames, Count - maxLag) << "the file's sound is short";
        return rms(best, maxLag, Count - maxLag, 1);
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        // The lambda looks up Manager at each call, and a test may replace the hook to make the
        // mixer use other lists.
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(Rate);
        Mixer->SetBlockSizeMS(100);
        Mixer->SetMainVolume(1024);
        Mixer->SetBitsPerSampleFormat(abps16bitInt);
        Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmOneToOne);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, false);
        // The project's routing: address 3 plays on player B.
        Mixer->SetWavePlayerNrForAddress(3, 1);
        // Taken after the routing and the unmuting, because this copy is what the run receives as
        // the project's mixer settings.
        ProjectSettings = Mixer->GetSettings();
        Source = Pattern(ClipFrames);
        // The file has the mixer's own rate, 16 bits and two channels, so the mix can be compared
        // with Source sample by sample, without resampling in between.
        ASSERT_TRUE(WriteWavFile(Dir.filePath("clip.wav"),
                                 QByteArray(reinterpret_cast<const char*>(Source.data()), qsizetype(Source.size() * 2)),
                                 2, Rate, 16));
        auto* c = NewCommand<TWaveReferenceCommand>(Manager.get());
        // Address 3 is the one routed to player B, so the sound comparisons also show that the
        // exported mix contains what the project sends to another player.
        c->SetAddress(3);
        c->SetWaveDateiName(Dir.filePath("clip.wav"));
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(ClipStartFrame * FrameUnits);
        c->SetDauer(ClipFrames * FrameUnits);
    }
    void TearDown() override {
        // The mixer goes first because its hook hands out the command list manager. The services
        // are unregistered because they are a member of the fixture and end with it.
        Mixer.reset();
        Manager.reset();
        SetShowModelServices(nullptr);
    }

    // The lambdas read the fixture's members when they are called, so a test can set Esc, Answer
    // or Clock after the hooks are made. They must not outlive the fixture.
    TAVExportRunHooks Hooks() {
        TAVExportRunHooks h;
        h.Media.MediaStatus = [] { return msStopped; };
        h.Media.SetMediaStatus = [](TMediaStatus) {};
        h.Media.GetPlayPosition = [this] { return PlayPosition; };
        h.Media.SetPlayPosition = [this](int64_t P) { PlayPosition = P; };
        h.Media.IsOnline_SoundSystem = [this] { return Online; };
        h.Media.SetIsOnline_SoundSystem = [this](bool V) { Online = V; };
        h.Media.ProjectWaveMixerSettings = [this] { return std::optional<TWaveMixerSettings>(ProjectSettings); };
        h.Media.EscPressed = [this] { return Esc; };
        h.Media.MSToTimeStr = [](int64_t MS) { return MSToTimeStr_HMS(MS); };
        h.ClockMS = [this] { return Clock; };
        // Sleeping only moves the clock on, in milliseconds.
        h.Sleep = [this](int MS) { Clock += MS; };
        // Records each question, then answers from the queue in order; once the queue is empty,
        // Answer applies to all further questions. NobodyAnswers returns the value the run itself
        // passed for a question that times out.
        h.Ask = [this](const QString& Text, const QString& Caption, int Unanswered) {
            Asked << Caption + QStringLiteral(": ") + Text;
            if (Answers.empty())
                return Answer;
            const int next = Answers.front();
            Answers.pop_front();
            return next == NobodyAnswers ? Unanswered : next;
        };
        return h;
    }

    TAVExportRunSettings Settings(TExportTechnique T, const QString& Name, int64_t Start, int64_t Stop) {
        TAVExportRunSettings s;
        s.Writer.Technique = T;
        s.Writer.FileName = Dir.filePath(Name);
        s.Writer.Video = true;
        s.Writer.Audio = true;
        s.Writer.FPS = 25;
        s.Writer.VideoRect = QRect(0, 0, Width, Height);
        s.Writer.SourceFormat = ExportFormat_X8R8G8B8;
        // The area is given in 100 ns units and ends before AreaStop: at 25 fps, 400000 units per
        // frame, an area of one second holds 25 pictures, the last one 24 frames after the start.
        s.AreaStart = Start;
        s.AreaStop = Stop;
        s.AudioBufferMS = 100;
        return s;
    }

    // After every end: play position at the area start, sound online, the
    // renderer out of frame-by-frame mode and presenting, the project's
    // routing back.
    void ExpectRestored(const TBarCodeFrames& Frames, int64_t Start) {
        EXPECT_EQ(PlayPosition, Start);
        EXPECT_TRUE(Online);
        EXPECT_FALSE(Frames.FrameByFrame);
        EXPECT_TRUE(Frames.Presenting);
        EXPECT_EQ(Mixer->GetWavePlayerNrForAddress(3), 1);
        EXPECT_FALSE(IsBusy());
    }

    // The expected sample at sample frame n of the project: the clip's own sample while it plays,
    // silence before and after. At 0.5 s, n is 20000 and the clip's frame is 10000.
    int16_t Mixed(int64_t n, int c) const {
        const int64_t i = n - ClipStartFrame;
        return i >= 0 && i < ClipFrames ? Source[size_t(2 * i + c)] : 0;
    }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    // Members are destroyed in reverse order, so the project and the timeline outlive the manager,
    // and the sound manager outlives the mixer that was given its address.
    std::unique_ptr<TCommandListmanager> Manager;
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
    TWaveMixerSettings ProjectSettings;
    TFrames Source;
    // No area starts at 777, so ExpectRestored can't pass merely because the position was left
    // untouched.
    int64_t PlayPosition = 777;
    bool Online = true;
    bool Esc = false;
    int64_t Clock = 0;
    int Answer = IDNO;
    // The answers to the next questions before Answer; NobodyAnswers lets a
    // question time out.
    static constexpr int NobodyAnswers = 0;
    std::deque<int> Answers;
    QStringList Asked;
};

TEST_F(AudioVideoExportRun, EveryTechniqueWritesTheAreaFfprobeAndTheMixConfirm) {
    struct TCase {
        TExportTechnique Technique;
        QString VideoEncoder, AudioEncoder, Codecs;
        // Exact pictures are compared byte by byte, others by their signal-to-noise ratio. Exact
        // sound may differ by one 16-bit step, while other sound is compared after its delay has
        // been found.
        bool ExactPictures, ExactSound;
    } cases[] = {
        {TExportTechnique::DS_AVI, {}, {}, QStringLiteral("rawvideo\npcm_s16le"), true, true},
        {TExportTechnique::DS_AVI, QStringLiteral("x264enc"), {}, QStringLiteral("h264\npcm_s16le"), false, true},
        {TExportTechnique::VfW, {}, {}, QStringLiteral("rawvideo\npcm_s16le"), true, true},
        {TExportTechnique::DS_MPG, {}, {}, QStringLiteral("mpeg1video\nmp2"), false, false},
        {TExportTechnique::DS_WMV, {}, {}, QStringLiteral("wmv2\nwmav2"), false, false},
        {TExportTechnique::DS_WMA, {}, {}, QStringLiteral("wmav2"), false, false},
        {TExportTechnique::DS_MP3, {}, QStringLiteral("lamemp3enc"), QStringLiteral("mp3"), false, false},
        {TExportTechnique::DS_WAV, {}, {}, QStringLiteral("pcm_s16le"), false, true},
    };
    const int64_t start = Second / 2, stop = start + 2 * Second;
    for (const TCase& c : cases) {
        SCOPED_TRACE((ExportTechniqueExtension(c.Technique) + QLatin1Char(' ') + c.VideoEncoder).toStdString());
        TBarCodeFrames frames(Clock);
        // The technique and the encoder are part of the name, so the two AVI cases don't meet each
        // other's file and no overwrite question comes up. The ending .any must give way to the
        // technique's own, under which the file is looked for below.
        TAVExportRunSettings s =
            Settings(c.Technique, QStringLiteral("out%1").arg(int(c.Technique)) + c.VideoEncoder + QStringLiteral(".any"), start, stop);
        s.Writer.VideoEncoder = c.VideoEncoder;
        s.Writer.AudioEncoder = c.AudioEncoder;
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        ASSERT_EQ(run.Execute(s), TAVExportResult::Finished) << run.Log().toStdString();
        ExpectRestored(frames, start);
        const QString file = Dir.filePath(QStringLiteral("out%1").arg(int(c.Technique)) + c.VideoEncoder) +
                             ExportTechniqueExtension(c.Technique);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name")}), c.Codecs);
        // Allows one picture, 0.04 s, and another 0.06 s where the sound is lossy, because its
        // encoder may add a delay or fill up its last block.
        EXPECT_NEAR(FfprobeValues(file, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")}).toDouble(), 2.0,
                    0.04 + (c.ExactSound ? 0 : 0.06));
        if (ExportTechniqueCarriesVideo(c.Technique)) {
            EXPECT_EQ(FfprobeValues(file, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                   QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                   QStringLiteral("stream=nb_read_frames")}),
                      QStringLiteral("50"));
            ASSERT_EQ(frames.Captured.size(), 50u);
            EXPECT_EQ(frames.Captured.front(), start);
            // The last picture belongs to 0.5 s + 49/25 s = 2.46 s; a picture at the area's end
            // would be one too many.
            EXPECT_EQ(frames.Captured.back(), start + 49 * Second / 25);
            // First and last picture as the renderer gave them.
            for (int k : {0, 49}) {
                const QByteArray decoded = FfmpegDecodedFrame(file, k);
                ASSERT_EQ(decoded.size(), Width * Height * 4) << "frame " << k;
                // Painted again from the position alone, so a picture that was dropped, doubled or
                // out of order shows other bars.
                const std::vector<uint8_t> expected = BarCode(start + k * Second / 25, Width * 4);
                if (c.ExactPictures) {
                    for (int i = 0; i < Width * Height; ++i)
                        ASSERT_EQ(std::memcmp(decoded.constData() + i * 4, expected.data() + i * 4, 3), 0)
                            << "frame " << k << " pixel " << i;
                } else {
                    EXPECT_GE(Psnr(decoded, expected), 35.0) << "frame " << k;
                }
            }
        }
        if (c.ExactSound) {
            const TFrames sound = FfmpegDecodedSound(file, Rate);
            // The area starts at sample frame 20000 and holds 80000 frames; exact sound must have
            // precisely that many, two samples each.
            const int64_t first = start / FrameUnits, count = (stop - start) / FrameUnits;
            ASSERT_EQ(int64_t(sound.size()), 2 * count);
            int worst = 0;
            for (int64_t k = 0; k < count; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    worst = std::max(worst, std::abs(int(sound[size_t(2 * k + ch)]) - int(Mixed(first + k, ch))));
            EXPECT_LE(worst, 1);
        } else {
            // Lossy sound: after the encoder's delay is taken out, the RMS of
            // the difference stays within 1 % of full scale.
            const TFrames sound = FfmpegDecodedSound(file, Rate);
            EXPECT_LE(LossyRmsError(sound, start / FrameUnits, (stop - start) / FrameUnits), 0.01);
        }
    }
}

TEST_F(AudioVideoExportRun, BreaksAndRefusalsLeaveTheProgramAsItWas) {
    const int64_t start = Second, stop = 2 * Second;
    // A file the run is allowed to overwrite; whether it still holds its
    // old content, and that no partial file is left beside it.
    const auto precious = [&](const char* Name) {
        // The file is closed and its content written out when f goes out of scope, so the run
        // finds it complete.
        QFile f(Dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    };
    const auto keeps = [&](const char* Name) {
        QFile f(Dir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name;
        EXPECT_EQ(f.readAll(), QByteArray("precious")) << Name;
        EXPECT_FALSE(QFile::exists(Dir.filePath(Name) + QStringLiteral(".part"))) << Name;
    };
    {
        SCOPED_TRACE("ESC answered Yes");
        precious("esc.avi");
        TBarCodeFrames frames(Clock);
        // ESC counts as pressed from the start, and the one answer Yes serves both the question
        // about the existing file and the one about ESC.
        Esc = true;
        Answer = IDYES;
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("esc.avi"), start, stop)),
                  TAVExportResult::UserBreak);
        EXPECT_TRUE(run.Log().contains(QStringLiteral("User-break!")));
        EXPECT_TRUE(Asked.join(QLatin1Char('\n')).contains(QStringLiteral("ESC pressed")));
        ExpectRestored(frames, start);
        keeps("esc.avi");
        // Has to be cleared, or the runs in the blocks below would meet a pressed ESC too.
        Esc = false;
    }
    {
        SCOPED_TRACE("a renderer that delivers nothing fails the run with its reason");
        precious("stuck.avi");
        TBarCodeFrames frames(Clock);
        // Answer is still Yes from the block above, so the run gets past the existing file and
        // reaches the wait for a frame.
        frames.Stuck = true;
        // The clock is compared with the time-out directly, so it has to start at zero. The upper
        // limit of 2000 ms more shows that the run gives up after one time-out and doesn't wait
        // through several.
        Clock = 0;
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("stuck.avi"), start, stop)),
                  TAVExportResult::Failed);
        EXPECT_GE(Clock, AVExportFrameTimeOutMS);
        EXPECT_LT(Clock, AVExportFrameTimeOutMS + 2000);
        EXPECT_TRUE(run.Log().contains(QStringLiteral("The renderer delivered no frame for"))) << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Export failed!")));
        EXPECT_FALSE(run.Log().contains(QStringLiteral("User-break!")));
        ExpectRestored(frames, start);
        keeps("stuck.avi");
    }
    {
        SCOPED_TRACE("an existing file, No and a time-out");
        QFile f(Dir.filePath("keep.avi"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
        // Closed by hand because f stays in scope while the run looks at the file.
        f.close();
        TBarCodeFrames frames(Clock);
        Answer = IDNO;
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("keep.avi"), start, stop)),
                  TAVExportResult::NotStarted);
        QFile g(Dir.filePath("keep.avi"));
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), QByteArray("precious"));
        EXPECT_TRUE(Asked.join(QLatin1Char('\n')).contains(QStringLiteral("already exists, overwrite?")));
    }
    {
        SCOPED_TRACE("one second at 25 fps over an existing file, player A downmixing to stereo");
        precious("one.avi");
        Answer = IDYES;
        TBarCodeFrames frames(Clock);
        const TZRL_AudioChannelMixingMode own = Mixer->GetAudioChannelModeForWavePlayerNr(0);
        // If the mixer already used the downmix mode, the checks for the change and the return
        // would prove nothing.
        ASSERT_NE(own, acmmDownmixStereo);
        std::vector<TZRL_AudioChannelMixingMode> during;
        // Notes the mode at each capture, so the 25 entries show that it held for the whole run
        // and not just at its start.
        frames.OnCapture = [&] { during.push_back(Mixer->GetAudioChannelModeForWavePlayerNr(0)); };
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        TAVExportRunSettings s = Settings(TExportTechnique::DS_AVI, QStringLiteral("one.avi"), start, stop);
        s.Writer.Audio = false;
        s.ChannelMixingMode = acmmDownmixStereo;
        EXPECT_EQ(run.Execute(s), TAVExportResult::Finished) << run.Log().toStdString();
        EXPECT_EQ(run.FramesDelivered(), 25);
        ASSERT_EQ(frames.Captured.size(), 25u);
        EXPECT_EQ(frames.Captured.back(), start + 24 * Second / 25);
        ExpectRestored(frames, start);
        EXPECT_EQ(FfprobeValues(Dir.filePath("one.avi"), {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                                          QStringLiteral("stream=nb_read_frames")}),
                  QStringLiteral("25"));
        EXPECT_FALSE(QFile::exists(Dir.filePath("one.avi") + QStringLiteral(".part")));
        EXPECT_EQ(during, std::vector<TZRL_AudioChannelMixingMode>(25, acmmDownmixStereo));
        EXPECT_EQ(Mixer->GetAudioChannelModeForWavePlayerNr(0), own);
    }
    for (const bool saysSo : {true, false}) {
        SCOPED_TRACE(saysSo ? "a picture a row short fails the run even when the operator would go on"
                            : "a picture whose data is a row shorter than its height fails the run");
        // No would mean going on with the export, yet the run has to fail without asking. The
        // target doesn't exist, so there is no overwrite question either, and Asked must stay
        // empty.
        Answer = IDNO;
        Asked.clear();
        TBarCodeFrames frames(Clock);
        frames.ShortFrame = 5;
        frames.ShortFrameSaysSo = saysSo;
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("cut.avi"), start, stop)),
                  TAVExportResult::Failed);
        // The count includes the refused picture: index 5 is the sixth.
        EXPECT_EQ(run.FramesDelivered(), 6) << "the run ended at the refused frame";
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Deliver video data: ERROR")))
            << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Export failed!")));
        EXPECT_FALSE(run.Log().contains(QStringLiteral("FINISHED OK")));
        EXPECT_TRUE(Asked.isEmpty()) << Asked.join(QLatin1Char('\n')).toStdString();
        ExpectRestored(frames, start);
        EXPECT_FALSE(QFile::exists(Dir.filePath("cut.avi")));
        EXPECT_FALSE(QFile::exists(Dir.filePath("cut.avi") + QStringLiteral(".part")));
        Answer = IDYES;
    }
    {
        SCOPED_TRACE("the project closed while the run keeps the windows answering");
        precious("closed.avi");
        Answer = IDYES;
        TBarCodeFrames frames(Clock);
        // The close makes another project the active one, whose lists the
        // mixer mixes from then on.
        TCommandListmanager other(&Project);
        const TCommandListmanager* active = Manager.get();
        int passes = 0;
        TAVExportRunHooks h = Hooks();
        // Captures the pointer by reference, so the run sees the other project as soon as the
        // third pass changes it.
        h.Media.ProjectCommandLists = [&active] { return active; };
        h.ProcessMessages = [&] {
            if (++passes == 3) {
                active = &other;
                Mixer->MixingHooks.CommandListManager = [&other] { return &other; };
            }
        };
        TAudioVideoExportRun run(*Mixer, &frames, h);
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("closed.avi"), start, stop)),
                  TAVExportResult::Failed);
        // Put back before other goes out of scope, since the mixer outlives this block and would
        // otherwise be left with a hook to a destroyed object.
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        // A fourth pass would mean that the run carried on after the project had gone.
        EXPECT_EQ(passes, 3) << "the run ended at the close";
        EXPECT_TRUE(run.Log().contains(QStringLiteral("The project was closed during the export")))
            << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Export failed!")));
        ExpectRestored(frames, start);
        keeps("closed.avi");
    }
    {
        SCOPED_TRACE("an empty area");
        TBarCodeFrames frames(Clock);
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        // Start and stop are equal, so there is no picture to export: the run must refuse before
        // it creates a file.
        EXPECT_EQ(run.Execute(Settings(TExportTechnique::DS_AVI, QStringLiteral("empty.avi"), start, start)),
                  TAVExportResult::NotStarted);
        EXPECT_FALSE(QFile::exists(Dir.filePath("empty.avi")));
    }
}

// A pipeline that stalls without an error (its encoder takes a picture and
// hands nothing on) asks after a minute whether to cancel: the operator's No
// waits another minute, and a question nobody answers, like a Yes, fails the
// run with the reason instead of waiting without end. The old file stays.
TEST_F(AudioVideoExportRun, AStalledPipelineAsksAndAnUnansweredQuestionFailsTheRun) {
    ASSERT_TRUE(RegisterStallFilter());
    const int64_t start = Second, stop = 3 * Second;
    const struct {
        const char* Name;
        std::deque<int> Answers;
    } cases[] = {
        {"nobody answers", {NobodyAnswers}},
        {"the operator waits on once, then nobody answers", {IDNO, NobodyAnswers}},
        {"the operator waits on once, then cancels", {IDNO, IDYES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // The inner scope closes the file before the run starts.
            QFile f(Dir.filePath("stalled.avi"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        Answer = IDYES; // the existing file may be overwritten
        Answers = c.Answers;
        // The run's first question is about the existing file, so a Yes goes ahead of the case's
        // own answers. The second case then has Yes, No and nobody in its queue.
        Answers.push_front(IDYES);
        Asked.clear();
        TBarCodeFrames frames(Clock);
        TAVExportRunHooks h = Hooks();
        // Each pass of the run's wait takes 30 s on its clock.
        h.ProcessMessages = [this] { Clock += 30000; };
        TAudioVideoExportRun run(*Mixer, &frames, h);
        TAVExportRunSettings s = Settings(TExportTechnique::DS_AVI, QStringLiteral("stalled.avi"), start, stop);
        // Without sound only the video branch is fed, and that is where the filter sits as the
        // encoder.
        s.Writer.Audio = false;
        s.Writer.VideoEncoder = QString::fromLatin1(StallFilterName);
        EXPECT_EQ(run.Execute(s), TAVExportResult::Failed) << run.Log().toStdString();
        EXPECT_TRUE(Answers.empty()) << "unasked answers: " << Answers.size();
        // Together with the empty queue this shows that the run asked exactly as often as the case
        // foresees. One more question would be answered from Answer without emptying anything, but
        // it would raise this count.
        EXPECT_EQ(Asked.filter(QStringLiteral("Deliver video data failed")).size(), qsizetype(c.Answers.size()))
            << Asked.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("The pipeline took no video data for"))) << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Export failed!")));
        EXPECT_FALSE(run.Log().contains(QStringLiteral("User-break!")));
        ExpectRestored(frames, start);
        QFile g(Dir.filePath("stalled.avi"));
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_EQ(g.readAll(), QByteArray("precious"));
        EXPECT_FALSE(QFile::exists(Dir.filePath("stalled.avi") + QStringLiteral(".part")));
    }
}

// A disk that fills while the file is written fails the run: the old file at
// the target stays as it was and nothing is left beside it.
TEST_F(AudioVideoExportRun, AFullDiskFailsTheRunAndKeepsTheOldFile) {
    const int64_t start = Second / 2, stop = start + 2 * Second;
    for (const TExportTechnique t : {TExportTechnique::DS_WAV, TExportTechnique::DS_AVI}) {
        SCOPED_TRACE(ExportTechniqueExtension(t).toStdString());
        const QString name = QStringLiteral("full") + ExportTechniqueExtension(t);
        const QString target = Dir.filePath(name);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        Answer = IDYES;
        Asked.clear();
        TBarCodeFrames frames(Clock);
        TAudioVideoExportRun run(*Mixer, &frames, Hooks());
        // Declared outside the inner block so that the size limit has ended before the result and
        // the files are examined.
        TAVExportResult r = TAVExportResult::NotStarted;
        {
            // Both cases run past the limit: 80000 sample frames of 4 bytes are 320000 bytes of
            // sound, and a single uncompressed picture is larger still.
            const TFileSizeLimit full(100000);
            r = run.Execute(Settings(t, name, start, stop));
        }
        EXPECT_EQ(r, TAVExportResult::Failed) << run.Log().toStdString();
        // Either text will do, because the failed write may be noticed while data is delivered or
        // only when the file is completed.
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Export failed!")) ||
                    run.Log().contains(QStringLiteral("Completing the file failed")))
            << run.Log().toStdString();
        EXPECT_FALSE(run.Log().contains(QStringLiteral("FINISHED OK")));
        EXPECT_FALSE(Asked.join(QLatin1Char('\n')).contains(QStringLiteral("Deliver")))
            << "a pipeline stopped on the error is no question";
        ExpectRestored(frames, start);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("precious"));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    }
}

// Width and height are each rounded up to a multiple of 16: 1000 becomes 1008 and 1080 becomes
// 1088, while 640 stays. Spaces and a capital X are accepted. "0x10" is refused as a size with
// width 0 and must not be read as a hexadecimal number.
TEST(AudioVideoExportSize, SizesAreAlignedTo16) {
    struct {
        const char* Text;
        bool Ok;
        int32_t W, H;
    } cases[] = {{"1000x700", true, 1008, 704}, {"640 x 360", true, 640, 368}, {"1920X1080", true, 1920, 1088},
                 {"wide", false, 0, 0}, {"0x10", false, 0, 0}};
    for (const auto& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(AVExportAlignedVideoSize(QString::fromLatin1(c.Text), w, h), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(w, c.W) << c.Text;
            EXPECT_EQ(h, c.H) << c.Text;
        }
    }
}

} // namespace av_export_run_test
