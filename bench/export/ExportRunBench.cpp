// The audio/video export run: 60 s of 1920 x 1080 at 25 fps into an AVI
// with x264enc, an MPG (mpeg2enc, mpegpsmux; 6 s, it encodes full-size
// pictures slowly) and a WMV (avenc_wmv2 with its silent avenc_wmav2 sound,
// asfmux), from a frame source that cycles 25 pictures, each against
// gst-launch-1.0 encoding the same 25 pictures (written once as raw files,
// looped by multifilesrc) with the same converter, encoders and muxer in the
// same run. Goal: the run at most 1.2 times the time of gst-launch-1.0.
// MARLITH_BENCH_QUICK (the benchmarks run once as tests) writes 10 frames
// once each: enough to see every writer and gst-launch-1.0 finish a file
// (mpeg2enc takes most of a second per frame on a busy machine).
#include "audio/WaveMixer.h"
#include "core/MessageBox.h"
#include "export/AudioVideoExportRun.h"
#include "support/SilentSoundManager.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

using namespace marlith;

constexpr int32_t Width = 1920, Height = 1080, Pitch = Width * 4;
constexpr int32_t Pictures = 25;
constexpr int64_t UnitsPerSecond = 10000000;
constexpr int64_t FPS = 25;

const bool QuickRun = qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK");
constexpr int64_t QuickFrames = 10;
const int Runs = QuickRun ? 1 : 2;

// Frames of video: FullSeconds' worth, or QuickFrames with
// MARLITH_BENCH_QUICK.
int64_t ExportFrames(int64_t FullSeconds) {
    return QuickRun ? QuickFrames : FullSeconds * FPS;
}

// Picture k: a colour ramp with a white bar at a place of its own (BGRx,
// top row first).
std::vector<uint8_t> Picture(int32_t K) {
    std::vector<uint8_t> p(size_t(Pitch) * Height);
    const int32_t barLeft = K * (Width - 64) / (Pictures - 1);
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* row = p.data() + size_t(y) * Pitch;
        for (int32_t x = 0; x < Width; ++x) {
            const bool bar = x >= barLeft && x < barLeft + 64;
            row[4 * x] = bar ? 255 : uint8_t(x * 255 / Width);
            row[4 * x + 1] = bar ? 255 : uint8_t(y * 255 / Height);
            row[4 * x + 2] = bar ? 255 : uint8_t((x + y + 10 * K) & 0xFF);
            row[4 * x + 3] = 0;
        }
    }
    return p;
}

// The pictures, made once per run and written as raw files for
// gst-launch-1.0.
struct TPictures {
    QTemporaryDir Dir;
    std::vector<std::vector<uint8_t>> Data;
    bool Written = true;
    TPictures() {
        for (int32_t k = 0; k < Pictures; ++k) {
            Data.push_back(Picture(k));
            QFile f(Dir.filePath(QStringLiteral("pic%1.raw").arg(k, 2, 10, QLatin1Char('0'))));
            Written = Written && f.open(QIODevice::WriteOnly) &&
                      f.write(reinterpret_cast<const char*>(Data.back().data()), qint64(Data.back().size())) ==
                          qint64(Data.back().size());
        }
    }
};
TPictures& ThePictures() {
    static TPictures pictures;
    return pictures;
}

// The scene: each released frame shows the next of the 25 pictures.
class TCyclingFrames : public TAVExportFrameSource {
public:
    explicit TCyclingFrames(const TPictures& P) : FPictures(P) {}
    void SetFrameByFrame(bool) override {}
    void SetPresenting(bool) override {}
    void SetPlayPosition(int64_t Position) override { FPending = Position; }
    bool WaitForFrame(int, int64_t& FrameNr, int64_t& Position, bool& Complete) override {
        if (FRendered < 0)
            return false;
        FrameNr = FNr;
        Position = FRendered;
        Complete = true;
        return true;
    }
    bool Capture(const QSize& Size, uint32_t, TAVExportFrame& Frame) override {
        if (Size != QSize(Width, Height))
            return false;
        const std::vector<uint8_t>& p = FPictures.Data[size_t(FNr % Pictures)];
        Frame.Pitch = Pitch;
        Frame.Height = Height;
        Frame.Data.resize(p.size());
        std::memcpy(Frame.Data.data(), p.data(), p.size());
        return true;
    }
    void Release() override {
        ++FNr;
        FRendered = FPending;
    }

private:
    const TPictures& FPictures;
    int64_t FPending = -1, FRendered = -1, FNr = 0;
};

// One technique as the run writes it and as gst-launch-1.0 writes it: the
// video encoder, the muxer and, for a file that always carries sound, the
// silent sound's encoder.
struct TTechnique {
    TExportTechnique Technique;
    const char* File;
    const char* VideoEncoder;
    const char* Muxer;
    const char* SilentAudioEncoder; // nullptr: no sound stream
    int64_t Seconds = 60;
};
const TTechnique AviX264{TExportTechnique::DS_AVI, "run.avi", "x264enc", "avimux", nullptr};
const TTechnique Mpg{TExportTechnique::DS_MPG, "run.mpg", "mpeg2enc", "mpegpsmux", nullptr, 6};
const TTechnique Wmv{TExportTechnique::DS_WMV, "run.wmv", "avenc_wmv2", "asfmux packet-size=1000", "avenc_wmav2"};

void BM_ExportRun(benchmark::State& State, const TTechnique& T) {
    TPictures& pictures = ThePictures();
    if (!pictures.Written) {
        State.SkipWithError("the pictures could not be written");
        return;
    }
    test::TSilentSoundManager sound;
    TWaveMixer mixer(&sound);
    mixer.SetChannels(2);
    mixer.SetSampleRate(44100);
    mixer.SetBitsPerSampleFormat(abps16bitInt);
    int64_t position = 0;
    bool online = true;
    TAVExportRunHooks hooks;
    hooks.Media.MediaStatus = [] { return msStopped; };
    hooks.Media.SetMediaStatus = [](TMediaStatus) {};
    hooks.Media.GetPlayPosition = [&] { return position; };
    hooks.Media.SetPlayPosition = [&](int64_t P) { position = P; };
    hooks.Media.IsOnline_SoundSystem = [&] { return online; };
    hooks.Media.SetIsOnline_SoundSystem = [&](bool V) { online = V; };
    hooks.Media.ProjectWaveMixerSettings = [&] { return std::optional<TWaveMixerSettings>(mixer.GetSettings()); };
    hooks.Media.EscPressed = [] { return false; };
    hooks.Ask = [](const QString&, const QString&, int) { return IDYES; };
    TAVExportRunSettings s;
    s.Writer.Technique = T.Technique;
    s.Writer.FileName = pictures.Dir.filePath(QString::fromLatin1(T.File));
    s.Writer.Video = true;
    s.Writer.Audio = false;
    // The writer's own choice for MPG and WMV, named for AVI.
    if (T.Technique == TExportTechnique::DS_AVI)
        s.Writer.VideoEncoder = QString::fromLatin1(T.VideoEncoder);
    s.Writer.FPS = 25;
    s.Writer.VideoRect = QRect(0, 0, Width, Height);
    s.Writer.SourceFormat = ExportFormat_X8R8G8B8;
    s.AreaStart = 0;
    s.AreaStop = ExportFrames(T.Seconds) * UnitsPerSecond / FPS;
    s.Preview = false;
    int64_t frames = 0;
    for (auto _ : State) {
        TCyclingFrames source(pictures);
        TAudioVideoExportRun run(mixer, &source, hooks);
        if (run.Execute(s) != TAVExportResult::Finished) {
            State.SkipWithError("the export run failed");
            return;
        }
        frames = run.FramesDelivered();
    }
    State.counters["frames"] = double(frames);
    State.counters["video_s_per_s"] =
        benchmark::Counter(double(ExportFrames(T.Seconds)) / FPS * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ExportRun, AviX264, AviX264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);
BENCHMARK_CAPTURE(BM_ExportRun, Mpg, Mpg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);
BENCHMARK_CAPTURE(BM_ExportRun, Wmv, Wmv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);

void BM_GstLaunch(benchmark::State& State, const TTechnique& T) {
    TPictures& pictures = ThePictures();
    if (!pictures.Written) {
        State.SkipWithError("the pictures could not be written");
        return;
    }
    const int64_t frames = ExportFrames(T.Seconds);
    QStringList args{QStringLiteral("-q")};
    args << QString::fromLatin1(T.Muxer).split(QLatin1Char(' ')) << QStringLiteral("name=mux") << QStringLiteral("!")
         << QStringLiteral("filesink")
         << QStringLiteral("location=") + pictures.Dir.filePath(QStringLiteral("gst-") + QString::fromLatin1(T.File));
    args << QStringLiteral("multifilesrc")
         << QStringLiteral("location=") + pictures.Dir.filePath(QStringLiteral("pic%02d.raw")) << QStringLiteral("index=0")
         << QStringLiteral("stop-index=%1").arg(Pictures - 1) << QStringLiteral("loop=true")
         << QStringLiteral("num-buffers=%1").arg(frames)
         << QStringLiteral("caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=25/1").arg(Width).arg(Height)
         << QStringLiteral("!") << QStringLiteral("rawvideoparse") << QStringLiteral("use-sink-caps=true")
         << QStringLiteral("!") << QStringLiteral("videoconvert") << QStringLiteral("!");
    // x264enc picks 4:4:4 from RGB; the writer asks for 4:2:0 as here.
    if (T.Technique == TExportTechnique::DS_AVI)
        args << QStringLiteral("video/x-raw,format=I420") << QStringLiteral("!");
    args << QString::fromLatin1(T.VideoEncoder) << QStringLiteral("!") << QStringLiteral("queue") << QStringLiteral("!")
         << QStringLiteral("mux.");
    if (T.SilentAudioEncoder)
        args << QStringLiteral("audiotestsrc") << QStringLiteral("wave=silence") << QStringLiteral("samplesperbuffer=1764")
             << QStringLiteral("num-buffers=%1").arg(frames) << QStringLiteral("!")
             << QStringLiteral("audio/x-raw,format=S16LE,rate=44100,channels=2") << QStringLiteral("!")
             << QStringLiteral("audioconvert") << QStringLiteral("!") << QStringLiteral("audioresample")
             << QStringLiteral("!") << QString::fromLatin1(T.SilentAudioEncoder) << QStringLiteral("!")
             << QStringLiteral("queue") << QStringLiteral("!") << QStringLiteral("mux.");
    for (auto _ : State) {
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"), args);
        if (!gst.waitForFinished(1800000) || gst.exitCode() != 0) {
            State.SkipWithError("gst-launch-1.0 did not encode the pictures");
            return;
        }
    }
    State.counters["video_s_per_s"] =
        benchmark::Counter(double(frames) / FPS * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_GstLaunch, AviX264, AviX264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);
BENCHMARK_CAPTURE(BM_GstLaunch, Mpg, Mpg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);
BENCHMARK_CAPTURE(BM_GstLaunch, Wmv, Wmv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(Runs);

} // namespace

BENCHMARK_MAIN();
