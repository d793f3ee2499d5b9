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

#include "media/ZRL_VideoOnTexture_Output.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gl/GLRenderDevice.h"
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstVideoRendererElement.h"
#include "support/MediaClips.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <functional>
#include <gst/gst.h>
#include <vector>

using namespace marlith;

namespace {

double CpuMS(clockid_t Clock) {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
double ProcessCpuMS() { return CpuMS(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuMS() { return CpuMS(CLOCK_THREAD_CPUTIME_ID); }

// The quick run of the test suite only checks that the benchmark still works:
// a short clip, one turn of each side.
const bool QuickRun = qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK");
const int ClipFrames = QuickRun ? 30 : 250;

QString Clip() {
    const QString dir = QDir::tempPath() + QStringLiteral("/marlith-bench-media");
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/clip1080-%1.mkv").arg(ClipFrames);
    if (!QFileInfo::exists(name)) {
        test::TClipRecipe r;
        r.Audio = false;
        r.Frames = ClipFrames;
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
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    State.counters["reference_cpu_ms_per_frame"] = reference / double(referenceFrames);
    State.counters["cpu_ms_per_frame"] = ours / double(ourFrames);
    State.counters["ratio"] = (ours / double(ourFrames)) / (reference / double(referenceFrames));
    State.counters["ratio_median"] = (ratios[(n - 1) / 2] + ratios[n / 2]) / 2;
    State.counters["upload_cpu_ms_per_frame"] = upload / double(ourFrames);
    State.counters["ratio_without_upload"] = ((ours - upload) / double(ourFrames)) / (reference / double(referenceFrames));
    // Whole runs, starting and stopping included.
    State.counters["run_ratio"] = ourRuns / referenceRuns;
}
} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_VideoFramesIntoBackBuffer", BM_VideoFramesIntoBackBuffer)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(QuickRun ? 1 : 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
