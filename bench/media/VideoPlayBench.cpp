// Process CPU per decoded frame of a generated 1080p25 H.264 clip: through
// the program's video sink and render filter with each frame uploaded into
// back buffer 0 (the YUV draw is GPU work and left out), against
// "uridecodebin ! fakesink" of the same file in the same run. Goal: at most
// 1.1 times the reference ("ratio", and "ratio_median" of the iterations).
//
// Both sides decode with the decoder uridecodebin picks, unsynchronised
// (sync=false on fakesink; the program's sink never syncs), and count the
// frames that reach their sink. The measure is the process CPU (all
// threads) from the moment a later frame reaches the sink to the end of the
// stream, divided by the frames the sink took meanwhile; "run_ratio" gives
// whole runs, starting and stopping included. The two sides take turns in
// going first, after one untimed run of each. The uploading side's context
// is made beforehand, as the render thread's exists before a clip plays.
// In each run the read-back of back buffer 0 right after one frame's upload
// (before the measured part) must show that frame.
//
// "upload_cpu_ms_per_frame" is the CPU the streaming thread spends in the
// upload call over the measured frames; "ratio_without_upload" takes it out
// of the uploading side. What is left is the sink's, the filter's and the
// output's own work, and what the upload costs the other threads (the
// 2.6 MB it writes into the texture per 1080p frame can push the
// decoder's data out of the caches).

//
// BM_VideoFramesIntoImageObject runs the program itself (on the X display
// when there is one, as its output window needs): an image object whose
// values play the clip is loaded by the program's object loader, a pool
// player of its video engine decodes into the object's texture and the
// frame thread's video pass puts the frames in while the show plays. The
// reference is gst-launch-1.0 running "uridecodebin ! fakesink sync=false"
// on the same file as a child process (its CPU from wait4, less that of a
// run on a clip of only the frames before the steady part), in the same
// run. The program's own CPU while the show plays without the object
// (frame loop, windows, mixer) is measured in idle blocks as long as a
// play's measured part, one before the first turn and one after each turn
// (so one on either side of every play, under the same conditions);
// "ratio_without_idle" takes out of each play the mean of the blocks on
// either side of it, leaving what the decoded frames cost.
//
// The figure of a turn is its play's CPU per frame against the reference
// run of the same turn. The ratios are taken from the medians over the
// turns (our figure's median over the reference's median): the idle show's
// CPU is many times what the decoded frames cost, so a busy moment of the
// machine during one block or play would otherwise move the ratio by more
// than the whole difference measured. "ratio_without_rasteriser_lowest" and
// "..._highest" give the spread of the turns' own ratios,
// "reference_cpu_ms_per_frame_median" the reference's median.
//
// Each thread's CPU (from /proc/self/task) is sampled at frame SteadyFrom
// and near the end of each play, and over each idle block: the
// "threads_*" counters give it per decoded frame by group (rasteriser,
// frame thread, streaming, main, rest), "idle_threads_*" per 40 ms of the
// idle show over all its blocks; MARLITH_BENCH_THREADS=1 prints it per
// thread. "idle_cpu_ms_per_frame" is the median block's.
// "drawn_frames_per_second" is the frame loop's rate during the play,
// "idle_drawn_frames_per_second" without the object: the idle figures
// hold for a loop running at the idle rate.
//
// "ratio_without_rasteriser" also takes out the CPU of the software
// rasteriser's threads (llvmpipe-N), in the play and in the idle show
// alike. Where the GL renderer is a software rasteriser (llvmpipe,
// softpipe), those threads do what a graphics card does: drawing the
// object and the video-source effect's conversion of each frame cost the
// card's time there, not the CPU's, and on the CPU they cost many times the
// decoding itself. What the calling threads do (the uploads, vertex setup,
// state changes, the effect's parameters) stays counted. So the goal is
// "goal_max_ratio_without_rasteriser" = 1.1 on a software rasteriser and
// "goal_max_ratio_without_idle" = 1.1 elsewhere.

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "media/ZRL_VideoOnTexture_Output.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ProgramHarness.h"
#include "support/TestEnv.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gl/GLRenderDevice.h"
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstVideoRendererElement.h"
#include "support/MediaClips.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <gst/gst.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace marlith;

namespace {

double CpuMS(clockid_t Clock) {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
double ProcessCpuMS() { return CpuMS(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuMS() { return CpuMS(CLOCK_THREAD_CPUTIME_ID); }

// The middle value (the mean of the two middle ones of an even count).
double Median(std::vector<double> V) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return (V[(n - 1) / 2] + V[n / 2]) / 2;
}

// The quick run of the test suite only checks that the benchmark still works:
// a short clip, one turn of each side.
const bool QuickRun = qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK");
const int ClipFrames = QuickRun ? 30 : 250;

QString Clip(int Frames = ClipFrames) {
    const QString dir = QDir::tempPath() + QStringLiteral("/marlith-bench-media");
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/clip1080-%1.mkv").arg(Frames);
    if (!QFileInfo::exists(name)) {
        test::TClipRecipe r;
        r.Audio = false;
        r.Frames = Frames;
        r.Width = 1920;
        r.Height = 1080;
        test::MakeMediaClip(name, r);
    }
    return name;
}

// The factory of the video decoder a pipeline's decodebin plugs in.
void NoteDecoder(GstBin*, GstBin*, GstElement* Element, gpointer Name) {
    GstElementFactory* f = gst_element_get_factory(Element);
    const gchar* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    if (klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video"))
        *static_cast<QString*>(Name) = QString::fromUtf8(GST_OBJECT_NAME(f));
}

// What one run of a pipeline cost. The steady part starts when frame
// SteadyFrom reaches the sink and ends with the end of the stream, after
// the sink has taken the last frame: it leaves out starting, the first
// frames' allocations and stopping.
constexpr int SteadyFrom = 10;
struct TRun {
    GstElement* Pipeline = nullptr;
    QString Decoder;
    bool Ok = false;
    int Frames = 0; // frames reaching the sink
    double CpuMS = 0; // start to stop
    double SteadyBeginMS = 0, SteadyEndMS = 0;
    double SteadyUploadMS = 0; // the uploading side's upload calls in the steady part
    int SteadyFrames() const { return Frames - SteadyFrom; }
    double SteadyCpuMS() const { return SteadyEndMS - SteadyBeginMS; }
    std::function<void()> AtEndOfStream;
};

GstPadProbeReturn Meter(GstPad*, GstPadProbeInfo* Info, gpointer Data) {
    auto* run = static_cast<TRun*>(Data);
    if (GST_PAD_PROBE_INFO_TYPE(Info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (run->Frames++ == SteadyFrom)
            run->SteadyBeginMS = ProcessCpuMS();
    } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(Info)) == GST_EVENT_EOS) {
        run->SteadyEndMS = ProcessCpuMS();
        if (run->AtEndOfStream)
            run->AtEndOfStream();
    }
    return GST_PAD_PROBE_OK;
}

// Runs a pipeline to its end and takes its process CPU; Ok false on an
// error or a stream shorter than the steady part needs.
void RunToEnd(TRun& Run) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(Run.Pipeline), "out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), Meter, &Run,
                      nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    g_signal_connect(Run.Pipeline, "deep-element-added", G_CALLBACK(NoteDecoder), &Run.Decoder);
    const double begin = ProcessCpuMS();
    gst_element_set_state(Run.Pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(Run.Pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    Run.Ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(Run.Pipeline, GST_STATE_NULL);
    Run.CpuMS = ProcessCpuMS() - begin;
    g_signal_handlers_disconnect_by_data(Run.Pipeline, &Run.Decoder);
    Run.Ok = Run.Ok && Run.SteadyFrames() > 0 && Run.SteadyEndMS > 0;
}

class TBenchDevice final : public IZRL_VideoRenderFilterDevice {
public:
    bool IsSupportedVideoTextureFormat(D3DFORMAT) const override { return true; }
};

// Whether the read-back of a texture's top left holds a frame's luminance.
bool TextureHoldsLuminance(gl::TRenderDevice& Device, gl::TTextureHandle Texture, const TZRL_VideoSampleData& Data) {
    const gst::THeldFrame* held = Data.HeldFrame();
    if (!Texture || !held)
        return false;
    const gst::TVideoFrameView& v = held->View();
    std::vector<uint8_t> rows(size_t(v.RowBytes[0]) * size_t(v.Rows[0]));
    if (Device.ReadSurface({Texture}, {0, 0, v.RowBytes[0], v.Rows[0]}, rows.data(), uint32_t(v.RowBytes[0])) != D3D_OK)
        return false;
    for (int32_t r = 0; r < v.Rows[0]; ++r)
        if (std::memcmp(rows.data() + size_t(r) * size_t(v.RowBytes[0]), v.Planes[0] + int64_t(r) * v.Strides[0],
                        size_t(v.RowBytes[0])) != 0)
            return false;
    return true;
}

// Takes each frame into back buffer 0 on the streaming thread, in the
// context made for it; gives the context up at the end of the stream. One
// frame before the steady part is read back right after its upload. As on
// the render thread, nothing waits for the GL after an upload: the upload
// call has taken the frame's bytes when it returns, and the read-back waits
// for the texture by itself.
class TUploadingPlayer final : public IZRL_VideoRenderFilterPlayer, public IZRL_VideoTextureOutputHost {
public:
    static constexpr int CheckedFrame = SteadyFrom / 2;
    std::shared_ptr<gl::TRenderDevice> Device;
    TZRL_VideoRenderFilter* Filter = nullptr;
    TZRL_VideoTextureOutput Output{this};
    gl::TContextHandle Context;
    bool Current = false;
    int Frames = 0, Uploads = 0;
    bool Shown = false;
    double SteadyUploadMS = 0;

    std::shared_ptr<gl::TRenderDevice> OutputDevice() override { return Device; }
    void SetBackBufferPendingUpload(const TZRL_VideoSampleDataPtr& Data) override {
        if (!Current)
            Current = Device->MakeCurrent(Context) == D3D_OK;
        const TZRL_VideoRendererInputPinConnectionData c = Filter->InputPinConnectionData();
        if (Output.BackBufferCount() == 0)
            Output.CheckCreateMBFrameBlenderTextures(c.FVideoTextureFormat, c.FVideoTextureWidth, c.FVideoTextureHeight,
                                                     {0, 0, c.FVideoWidth, c.FVideoHeight}, false, false);
        gl::TRect target;
        const double begin = ThreadCpuMS();
        if (Output.PrepareNextRTBackBufferData(*Data, {0, 0, c.FVideoWidthIn, c.FVideoHeightIn}, Data->FStartTime, -1,
                                               target) == D3D_OK)
            ++Uploads;
        // The sink's probe counts the frames alike: this frame is in the
        // steady part from frame SteadyFrom on.
        if (Frames >= SteadyFrom)
            SteadyUploadMS += ThreadCpuMS() - begin;
        if (Frames++ == CheckedFrame)
            Shown = TextureHoldsLuminance(*Device, Output.BackBuffer(0).Texture[0], *Data);
    }
    void EndOfStream() {
        if (Current)
            Device->MakeCurrent({});
        Current = false;
    }
};

std::shared_ptr<gl::TRenderDevice> BenchDevice() {
    static std::shared_ptr<gl::TRenderDevice> device = [] {
        QString error;
        return std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
    }();
    return device;
}

// Decoding alone.
TRun RunReference(const QByteArray& Uri) {
    TRun run;
    run.Pipeline = gst_parse_launch(("uridecodebin uri=" + Uri + " ! fakesink name=out sync=false").constData(), nullptr);
    RunToEnd(run);
    gst_object_unref(run.Pipeline);
    return run;
}

// Through the sink and the filter into back buffer 0; Shown tells whether
// back buffer 0 held the checked frame after its upload. Ok only when every
// frame was uploaded.
TRun RunOurs(const QByteArray& Uri, bool& Shown) {
    TBenchDevice device;
    TZRL_VideoRenderFilter filter(&device);
    TUploadingPlayer player;
    player.Device = BenchDevice();
    player.Filter = &filter;
    TRun run;
    Shown = false;
    if (player.Device->CreateContext(QStringLiteral("bench stream"), player.Context) != D3D_OK)
        return run;
    filter.SetPlayer(&player);
    run.Pipeline = gst_parse_launch(("uridecodebin uri=" + Uri + " ! ktrvideorenderer name=out").constData(), nullptr);
    run.AtEndOfStream = [&player] { player.EndOfStream(); };
    filter.AttachElement(gst::TElement::Adopt(gst_bin_get_by_name(GST_BIN(run.Pipeline), "out")));
    filter.SetIgnoreFramesMode(false);
    RunToEnd(run);
    if (player.Uploads != run.Frames || player.Frames != run.Frames)
        run.Ok = false;
    Shown = player.Shown;
    run.SteadyUploadMS = player.SteadyUploadMS;
    filter.SetPlayer(nullptr);
    gst_object_unref(run.Pipeline);
    player.Device->ReleaseContext(player.Context);
    return run;
}

void BM_VideoFramesIntoBackBuffer(benchmark::State& State) {
    if (!gst::InitializeGStreamer() || !gst::RegisterVideoRendererElement() || !BenchDevice()) {
        State.SkipWithError("GStreamer or OpenGL missing");
        return;
    }
    const QString clip = Clip();
    const QByteArray uri = QByteArray("file://") + clip.toUtf8();
    // One untimed run of each: both use the same decoder and see every frame.
    bool shown = false;
    const TRun a = RunReference(uri), b = RunOurs(uri, shown);
    if (!a.Ok || !b.Ok || a.Decoder.isEmpty() || a.Decoder != b.Decoder || a.Frames != ClipFrames ||
        b.Frames != ClipFrames || !shown) {
        const std::string why = QStringLiteral("unequal runs: decoders %1/%2, frames %3/%4, back buffer %5")
                                    .arg(a.Decoder, b.Decoder)
                                    .arg(a.Frames)
                                    .arg(b.Frames)
                                    .arg(shown ? "shows the frame" : "does not show the frame")
                                    .toStdString();
        State.SkipWithError(why.c_str());
        return;
    }
    double reference = 0, ours = 0, upload = 0, referenceRuns = 0, ourRuns = 0;
    int64_t referenceFrames = 0, ourFrames = 0;
    std::vector<double> ratios;
    int turn = 0;
    for (auto _ : State) {
        TRun r, o;
        for (int side = 0; side < 2; ++side) {
            // The sides take turns in going first.
            if ((side + turn) % 2 == 0)
                r = RunReference(uri);
            else
                o = RunOurs(uri, shown);
        }
        ++turn;
        if (!r.Ok || r.Frames != ClipFrames || !o.Ok || o.Frames != ClipFrames || !shown) {
            State.SkipWithError("frames were lost or not uploaded");
            return;
        }
        reference += r.SteadyCpuMS();
        ours += o.SteadyCpuMS();
        upload += o.SteadyUploadMS;
        referenceFrames += r.SteadyFrames();
        ourFrames += o.SteadyFrames();
        referenceRuns += r.CpuMS;
        ourRuns += o.CpuMS;
        ratios.push_back((o.SteadyCpuMS() / o.SteadyFrames()) / (r.SteadyCpuMS() / r.SteadyFrames()));
    }
    State.counters["reference_cpu_ms_per_frame"] = reference / double(referenceFrames);
    State.counters["cpu_ms_per_frame"] = ours / double(ourFrames);
    State.counters["ratio"] = (ours / double(ourFrames)) / (reference / double(referenceFrames));
    State.counters["ratio_median"] = Median(ratios);
    State.counters["upload_cpu_ms_per_frame"] = upload / double(ourFrames);
    State.counters["ratio_without_upload"] = ((ours - upload) / double(ourFrames)) / (reference / double(referenceFrames));
    // Whole runs, starting and stopping included.
    State.counters["run_ratio"] = ourRuns / referenceRuns;
}
// ---------------------------------------------------------------------------
// Into a loaded image object's texture through the running program.

constexpr int64_t Second = 10000000; // 100-ns units
bool ProgramBenchFailed = false;

void FailProgramBench(benchmark::State& State, const QString& Why) {
    ProgramBenchFailed = true;
    State.SkipWithError(Why.toStdString().c_str());
}

double TimevalMS(const timeval& T) { return double(T.tv_sec) * 1000.0 + double(T.tv_usec) / 1000.0; }

// gst-launch-1.0 decoding the clip as a child process: its user and system
// time; false when it could not run or failed.
bool RunGstLaunch(const QString& Clip, double& CpuMS) {
    const std::string uri = "uri=file://" + Clip.toStdString();
    std::vector<std::string> args = {"gst-launch-1.0", "-q", "uridecodebin", uri, "!", "fakesink", "sync=false"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    CpuMS = TimevalMS(usage.ru_utime) + TimevalMS(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The CPU time of each of the process's threads, by thread id, with the
// thread's name: from /proc/self/task/*/schedstat (nanoseconds on the CPU),
// or utime + stime of .../stat where the kernel keeps no schedstat.
struct TThreadCpu {
    std::string Name;
    double CpuMS = 0;
};
using TThreadTimes = std::map<long, TThreadCpu>;

std::string ReadSmallFile(const std::string& Path) {
    std::string text;
    if (FILE* f = std::fopen(Path.c_str(), "r")) {
        char buffer[512];
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

TThreadTimes SampleThreads() {
    TThreadTimes times;
    static const double tickMS = 1000.0 / double(sysconf(_SC_CLK_TCK));
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return times;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        TThreadCpu t;
        t.Name = ReadSmallFile(task + "/comm");
        while (!t.Name.empty() && t.Name.back() == '\n')
            t.Name.pop_back();
        const std::string sched = ReadSmallFile(task + "/schedstat");
        if (!sched.empty()) {
            t.CpuMS = double(std::strtoull(sched.c_str(), nullptr, 10)) / 1e6;
        } else {
            // Fields 14 and 15 of stat, counted after the name's closing
            // parenthesis (the name may hold spaces).
            const std::string stat = ReadSmallFile(task + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(close + 1));
            std::string field;
            double ticks = 0;
            for (int i = 3; i <= 15 && fields >> field; ++i)
                if (i >= 14)
                    ticks += std::strtod(field.c_str(), nullptr);
            t.CpuMS = ticks * tickMS;
        }
        times[std::strtol(e->d_name, nullptr, 10)] = t;
    }
    closedir(dir);
    return times;
}

// The groups a thread's CPU is counted in: the software rasteriser's
// threads (the GPU's work when there is no graphics card), the frame
// thread ("Renderer"), GStreamer's streaming threads (named element:pad;
// the decoder's own threads take the name of the thread that made them),
// the main thread, and the rest.
enum TThreadGroup { tgRasteriser, tgFrameThread, tgStreaming, tgMain, tgRest, tgCount };
const char* const ThreadGroupNames[tgCount] = {"rasteriser", "frame_thread", "streaming", "main", "rest"};

TThreadGroup GroupOfThread(const std::string& Name) {
    if (Name.rfind("llvmpipe-", 0) == 0 || Name.rfind("softpipe", 0) == 0)
        return tgRasteriser;
    if (Name == "Renderer")
        return tgFrameThread;
    if (Name.rfind("KTR MainThread", 0) == 0)
        return tgMain;
    if (Name.find(':') != std::string::npos || Name.rfind("av:", 0) == 0 || Name.rfind("avdec", 0) == 0)
        return tgStreaming;
    return tgRest;
}

// The CPU each thread took between two samples (a thread that ended
// between them is not counted), summed by name: the names of the
// rasteriser's threads lose their number.
std::map<std::string, double> ThreadCpuBetween(const TThreadTimes& Begin, const TThreadTimes& End) {
    std::map<std::string, double> byName;
    for (const auto& [tid, t] : End) {
        const auto b = Begin.find(tid);
        const double before = b != Begin.end() && b->second.Name == t.Name ? b->second.CpuMS : 0.0;
        std::string name = t.Name;
        if (GroupOfThread(name) == tgRasteriser)
            name = name.substr(0, name.find('-')) + "-N";
        byName[name] += t.CpuMS - before;
    }
    return byName;
}

struct TGroupCpu {
    double MS[tgCount] = {};
    void Add(const std::map<std::string, double>& ByName) {
        for (const auto& [name, ms] : ByName)
            MS[GroupOfThread(name)] += ms;
    }
};

// The frames reaching the player's video sink, with the process CPU and
// the wall time at frame SteadyFrom and at the latest frame, and each
// thread's CPU at frame SteadyFrom and at frame ThreadsEndFrame (the last
// one every play reaches).
struct TSinkMeter {
    std::atomic<int> Frames{0};
    std::atomic<double> SteadyBeginCpuMS{0}, LastCpuMS{0};
    std::atomic<int64_t> SteadyBeginWallMS{0}, LastWallMS{0};
    int ThreadsEndFrame = 0;
    // The frames the frame loop drew between the thread samples.
    const std::atomic<int64_t>* FramesDrawn = nullptr;
    int64_t FramesDrawnBegin = 0, FramesDrawnEnd = 0;
    TThreadTimes ThreadsBegin, ThreadsEnd;
    std::atomic<int64_t> ThreadsBeginWallMS{0}, ThreadsEndWallMS{0};
};

int64_t WallMS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

GstPadProbeReturn CountSinkFrame(GstPad*, GstPadProbeInfo*, gpointer Data) {
    auto* meter = static_cast<TSinkMeter*>(Data);
    const double cpu = ProcessCpuMS();
    const int64_t wall = WallMS();
    const int frame = meter->Frames++;
    if (frame == SteadyFrom) {
        meter->SteadyBeginCpuMS = cpu;
        meter->SteadyBeginWallMS = wall;
        meter->ThreadsBegin = SampleThreads();
        meter->ThreadsBeginWallMS = WallMS();
        meter->FramesDrawnBegin = meter->FramesDrawn ? meter->FramesDrawn->load() : 0;
    } else if (frame == meter->ThreadsEndFrame && frame > SteadyFrom) {
        meter->ThreadsEnd = SampleThreads();
        meter->FramesDrawnEnd = meter->FramesDrawn ? meter->FramesDrawn->load() : 0;
        meter->ThreadsEndWallMS = WallMS();
    }
    meter->LastCpuMS = cpu;
    meter->LastWallMS = wall;
    return GST_PAD_PROBE_OK;
}

// The program's CPU while the show plays without the object, over one block
// of wall time: the whole process's and each thread's (by name).
struct TIdleBlock {
    double WallMS = 1, CpuMS = 0;
    int64_t Drawn = 0;
    std::map<std::string, double> ThreadsMS;
    double PerMS() const { return CpuMS / WallMS; }
    double RasteriserPerMS() const {
        TGroupCpu groups;
        groups.Add(ThreadsMS);
        return groups.MS[tgRasteriser] / WallMS;
    }
};

// The program started once for the benchmark, with a project open so that
// the show can play.
class TProgramVideoBench {
public:
    bool Start(QString& Error) {
        if (!Harness.Start(Error))
            return false;
        Renderer = Harness.Program().Renderer();
        Show = Harness.Program().MediaManager();
        if (!Renderer || !Show) {
            Error = QStringLiteral("the program has no renderer or media manager");
            return false;
        }
        if (!test::TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000)) {
            Error = QStringLiteral("the program's renderer did not initialise");
            return false;
        }
        if (!dynamic_cast<TGlobal_VideoObjectsManager*>(Renderer->FVideoObjectsManager.get())) {
            Error = QStringLiteral("the program's renderer has no video engine");
            return false;
        }
        const QString project = Folder.path() + QStringLiteral("/Bench.KTR_Project_Quovanta_Veldt");
        if (!test::TProgramHarness::WriteProjectFile(project, 3600 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                     {}) ||
            !Harness.OpenProjectFromMenu(project, Error)) {
            if (Error.isEmpty())
                Error = QStringLiteral("the bench's project could not be written");
            return false;
        }
        return true;
    }
    void Stop() {
        if (Show)
            Show->SetStatus(msStopped);
        QString error;
        Harness.Stop(error);
    }
    // Plays the show from 0 for Seconds without video: the program's CPU per
    // millisecond of wall time, and each thread's (by name).
    TIdleBlock IdleBlock(double Seconds) {
        TIdleBlock block;
        Show->SetPlayPosition(0);
        Show->SetStatus(msPlaying);
        test::TProgramHarness::RunUntil([&] { return Show->Status() == msPlaying; }, 10000);
        test::TProgramHarness::RunUntil([] { return false; }, 500);
        const TThreadTimes threads = SampleThreads();
        const int64_t drawn = Renderer->RenderFrameNr.load();
        const double cpu = ProcessCpuMS();
        const int64_t wall = WallMS();
        test::TProgramHarness::RunUntil([] { return false; }, int(Seconds * 1000));
        block.WallMS = double(std::max<int64_t>(1, WallMS() - wall));
        block.CpuMS = ProcessCpuMS() - cpu;
        block.Drawn = Renderer->RenderFrameNr.load() - drawn;
        block.ThreadsMS = ThreadCpuBetween(threads, SampleThreads());
        Show->SetStatus(msStopped);
        return block;
    }
    // Whether the GL device draws with a software rasteriser.
    bool SoftwareRasteriser() const {
        const std::shared_ptr<gl::TRenderDevice> device = Renderer ? Renderer->RenderDevice() : nullptr;
        const QString name = device ? device->Info().Renderer : QString();
        return name.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
               name.contains(QLatin1String("softpipe"), Qt::CaseInsensitive);
    }
    // One play of the clip into an image object's texture; false with Error
    // when the object or its player did not come up or frames were missing.
    bool PlayOnce(const QString& Clip, int Frames, TSinkMeter& Meter, QString& Error) {
        Show->SetStatus(msStopped);
        Show->SetPlayPosition(0);
        TZRL_StreamingMediaDataObject media;
        media.SetSourceName(Clip);
        media.SetVideoSourceIndex(0);
        media.SetAudioSourceIndex(-1);
        media.SetStartPos(0);
        media.SetEndPos(int64_t(Frames + 50) * Second / 25);
        media.SetUnLoadPos(3600 * Second);
        media.VideoMultibufferEnginge_UseGlobalSettings = false;
        media.VideoMultibufferEnginge_ON = false;
        media.CheckForUpdate();
        TZRL_D3D_ImageValues values = Image_Nil_Values;
        values.LayoutType = qvltImage;
        values.VideoPlayback[0] = true;
        values.StreamingMediaDataObject_PTR = &media;
        values.ImageMipmapCount[0] = 1;
        TQuovanta_CompleteObjectDeviceStatus status;
        TQuovanta_CompleteSceneDeviceStatus scene;
        auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 25, &status, &scene);
        TZRL_D3D_Image& image = *drawer->ScreenImage();
        image.SetNext_Values(values);
        IZRL_PooledVideoPlayer* player = nullptr;
        bool ok = test::TProgramHarness::RunUntil(
            [&] { return image.ObjectLoaded() && (player = image.AssignedVideoOnTexture_Player()) && player->Ready(); },
            60000);
        // The player's graph names its video sink.
        Meter.ThreadsEndFrame = Frames - 2;
        Meter.FramesDrawn = &Renderer->RenderFrameNr;
        auto* sink =
            ok ? static_cast<GstElement*>(player->FindFilterByName(QStringLiteral("KTR ZRL_VideoRenderer"))) : nullptr;
        GstPad* pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr;
        gulong probe = 0;
        if (pad)
            probe = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountSinkFrame, &Meter, nullptr);
        if (!ok || !pad) {
            Error = ok ? QStringLiteral("the player's video sink was not found")
                       : QStringLiteral("the object or its pool player did not get ready");
            ok = false;
        } else {
            Show->SetStatus(msPlaying);
            // The clip's last frame is due at (Frames - 1) / 25 s; a frame
            // more than a second late counts as lost.
            const int64_t end = int64_t(Frames) * Second / 25 + Second;
            test::TProgramHarness::RunUntil(
                [&] { return Meter.Frames.load() >= Frames || Show->GetPlayPosition() > end; }, 120000);
            Show->SetStatus(msStopped);
            // The preroll's frame may come before the probe.
            if (Meter.Frames.load() < Frames - 1) {
                Error = QStringLiteral("%1 of %2 frames reached the sink").arg(Meter.Frames.load()).arg(Frames);
                ok = false;
            }
        }
        if (pad) {
            gst_pad_remove_probe(pad, probe);
            gst_object_unref(pad);
        }
        image.Assign_Nil();
        test::TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000);
        drawer.reset();
        return ok;
    }

    test::TProgramHarness Harness;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobalMediaManager* Show = nullptr;
    QTemporaryDir Folder;
};

void BM_VideoFramesIntoImageObject(benchmark::State& State) {
    const QString clip = Clip();
    // gst-launch-1.0's start (plugins, pipeline) is taken out by running it
    // on a clip of the frames before the steady part as well: the frames
    // between cost the difference.
    const QString start = Clip(SteadyFrom);
    TProgramVideoBench program;
    QString error;
    if (!program.Start(error)) {
        program.Stop();
        FailProgramBench(State, QStringLiteral("the program did not start: ") + error);
        return;
    }
    // One untimed run of each: gst-launch-1.0's first start may build the
    // plugin registry, the program's first play compiles its video effect.
    double warmUp = 0;
    TSinkMeter warmMeter;
    if (!RunGstLaunch(clip, warmUp) || !program.PlayOnce(clip, ClipFrames, warmMeter, error)) {
        program.Stop();
        FailProgramBench(State, QStringLiteral("the untimed runs failed: ") + error);
        return;
    }
    // The idle show in blocks as long as a play's measured part, one before
    // the first turn and one after each: a play is measured against the
    // mean of the blocks on either side of it.
    const double blockSeconds = QuickRun ? 1.0 : double(ClipFrames - SteadyFrom) / 25.0;
    std::vector<TIdleBlock> idleBlocks{program.IdleBlock(blockSeconds)};
    const bool softwareRasteriser = program.SoftwareRasteriser();
    double reference = 0, ours = 0;
    int64_t referenceFrames = 0, ourFrames = 0;
    // Per turn: the reference's and our CPU per frame, ours less the idle
    // show, and ours less the idle show and the rasteriser's threads.
    std::vector<double> referencePerFrame, withoutIdlePerFrame, withoutRasteriserPerFrame, turnRatios;
    // Each thread's CPU over the frames between the thread samples.
    std::map<std::string, double> threadsMS;
    int64_t threadFrames = 0, drawnFrames = 0, drawnWallMS = 0;
    int turn = 0;
    for (auto _ : State) {
        double gst = 0, gstStart = 0;
        TSinkMeter meter;
        for (int side = 0; side < 2; ++side) {
            if ((side + turn) % 2 == 0) {
                if (!RunGstLaunch(clip, gst) || !RunGstLaunch(start, gstStart)) {
                    program.Stop();
                    FailProgramBench(State, QStringLiteral("gst-launch-1.0 did not decode the clip"));
                    return;
                }
            } else if (!program.PlayOnce(clip, ClipFrames, meter, error)) {
                program.Stop();
                FailProgramBench(State, error);
                return;
            }
        }
        ++turn;
        idleBlocks.push_back(program.IdleBlock(blockSeconds));
        const TIdleBlock& before = idleBlocks[idleBlocks.size() - 2];
        const TIdleBlock& after = idleBlocks.back();
        const double idlePerMS = (before.PerMS() + after.PerMS()) / 2;
        const double idleRasteriserPerMS = (before.RasteriserPerMS() + after.RasteriserPerMS()) / 2;
        const double turnReference = (gst - gstStart) / double(ClipFrames - SteadyFrom);
        reference += gst - gstStart;
        referenceFrames += ClipFrames - SteadyFrom;
        const int frames = std::max(1, meter.Frames.load() - 1 - SteadyFrom);
        const double cpu = meter.LastCpuMS.load() - meter.SteadyBeginCpuMS.load();
        const double wall = double(meter.LastWallMS.load() - meter.SteadyBeginWallMS.load());
        ours += cpu;
        ourFrames += frames;
        // The rasteriser's share of this play, per frame, from the thread
        // samples.
        if (meter.ThreadsBegin.empty() || meter.ThreadsEnd.empty()) {
            program.Stop();
            FailProgramBench(State, QStringLiteral("the threads' CPU could not be read from /proc/self/task"));
            return;
        }
        const std::map<std::string, double> played = ThreadCpuBetween(meter.ThreadsBegin, meter.ThreadsEnd);
        const int sampledFrames = meter.ThreadsEndFrame - SteadyFrom;
        TGroupCpu groups;
        groups.Add(played);
        for (const auto& [name, ms] : played)
            threadsMS[name] += ms;
        threadFrames += sampledFrames;
        drawnFrames += meter.FramesDrawnEnd - meter.FramesDrawnBegin;
        drawnWallMS += meter.ThreadsEndWallMS.load() - meter.ThreadsBeginWallMS.load();
        const double rasteriserPerFrame = groups.MS[tgRasteriser] / double(std::max(1, sampledFrames));
        referencePerFrame.push_back(turnReference);
        withoutIdlePerFrame.push_back((cpu - idlePerMS * wall) / double(frames));
        withoutRasteriserPerFrame.push_back(
            (cpu - (idlePerMS - idleRasteriserPerMS) * wall) / double(frames) - rasteriserPerFrame);
        turnRatios.push_back(withoutRasteriserPerFrame.back() / turnReference);
    }
    program.Stop();
    // The idle show over all its blocks.
    TIdleBlock idle;
    idle.WallMS = 0;
    std::vector<double> idlePerMS;
    for (const TIdleBlock& block : idleBlocks) {
        idle.WallMS += block.WallMS;
        idle.CpuMS += block.CpuMS;
        idle.Drawn += block.Drawn;
        for (const auto& [name, ms] : block.ThreadsMS)
            idle.ThreadsMS[name] += ms;
        idlePerMS.push_back(block.PerMS());
    }
    std::map<std::string, double> idleThreadsPerMS = idle.ThreadsMS;
    for (auto& [name, ms] : idleThreadsPerMS)
        ms /= idle.WallMS;
    TGroupCpu idleGroupsPerMS;
    idleGroupsPerMS.Add(idleThreadsPerMS);
    // The ratios from the medians over the turns: a turn that a busy moment
    // of the machine disturbed (on its play, its idle blocks or its
    // reference) moves a median no more than any other turn.
    const double referenceMedian = Median(referencePerFrame);
    State.counters["reference_cpu_ms_per_frame"] = reference / double(std::max<int64_t>(1, referenceFrames));
    State.counters["reference_cpu_ms_per_frame_median"] = referenceMedian;
    State.counters["cpu_ms_per_frame"] = ours / double(std::max<int64_t>(1, ourFrames));
    State.counters["idle_cpu_ms_per_frame"] = Median(idlePerMS) * 40.0;
    State.counters["ratio"] = (ours / double(std::max<int64_t>(1, ourFrames))) /
                              (reference / double(std::max<int64_t>(1, referenceFrames)));
    State.counters["ratio_without_idle"] = Median(withoutIdlePerFrame) / referenceMedian;
    State.counters["ratio_without_rasteriser"] = Median(withoutRasteriserPerFrame) / referenceMedian;
    // The spread of the turns' own ratios (each play against its own
    // reference and idle blocks).
    State.counters["ratio_without_rasteriser_lowest"] = *std::min_element(turnRatios.begin(), turnRatios.end());
    State.counters["ratio_without_rasteriser_highest"] = *std::max_element(turnRatios.begin(), turnRatios.end());
    State.counters["idle_blocks"] = double(idleBlocks.size());
    // The threads' CPU per decoded frame by group, and the idle show's per
    // frame period.
    TGroupCpu groups;
    groups.Add(threadsMS);
    for (int g = 0; g < tgCount; ++g) {
        State.counters[std::string("threads_") + ThreadGroupNames[g] + "_cpu_ms_per_frame"] =
            groups.MS[g] / double(std::max<int64_t>(1, threadFrames));
        State.counters[std::string("idle_threads_") + ThreadGroupNames[g] + "_cpu_ms_per_frame"] =
            idleGroupsPerMS.MS[g] * 40.0;
    }
    // The frame loop's rate while the clip plays and while the show plays
    // without it: the idle figures stand for a loop at the idle rate.
    State.counters["drawn_frames_per_second"] = double(drawnFrames) * 1000.0 / double(std::max<int64_t>(1, drawnWallMS));
    State.counters["idle_drawn_frames_per_second"] = double(idle.Drawn) * 1000.0 / idle.WallMS;
    if (qEnvironmentVariableIsSet("MARLITH_BENCH_THREADS")) {
        std::fprintf(stderr, "%-24s %12s %12s\n", "thread", "ms/frame", "idle ms/40ms");
        std::map<std::string, double> names = threadsMS;
        for (const auto& [name, ms] : idleThreadsPerMS)
            names.try_emplace(name, 0.0);
        for (const auto& [name, ms] : names) {
            const auto i = idleThreadsPerMS.find(name);
            std::fprintf(stderr, "%-24s %12.2f %12.2f\n", name.c_str(), ms / double(std::max<int64_t>(1, threadFrames)),
                         i == idleThreadsPerMS.end() ? 0.0 : i->second * 40.0);
        }
    }
    // On a software rasteriser the rasteriser's threads do what a graphics
    // card does without the CPU: the goal leaves them out there.
    State.counters[softwareRasteriser ? "goal_max_ratio_without_rasteriser" : "goal_max_ratio_without_idle"] = 1.1;
}

} // namespace

int main(int argc, char** argv) {
    // The program keeps its settings and logs in a home of its own.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlith-bench-XXXXXX"));
    if (!home.isValid())
        return 3;
    test::UsePrivateHome(home.path());
    // The program's output window needs the X display; without one the
    // program runs offscreen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_VideoFramesIntoBackBuffer", BM_VideoFramesIntoBackBuffer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(QuickRun ? 1 : 10);
    benchmark::RegisterBenchmark("BM_VideoFramesIntoImageObject", BM_VideoFramesIntoImageObject)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(QuickRun ? 1 : 5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A program that could not start or lost frames fails the run.
    return ProgramBenchFailed ? 1 : 0;
}
