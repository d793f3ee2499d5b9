// Process CPU per decoded frame of a generated 1080p25 H.264 clip: through
// the program's video sink and render filter with each frame uploaded into
// back buffer 0 (the YUV draw is GPU work and left out), against
// "uridecodebin ! fakesink" of the same file in the same run. Goal: at most
// 1.1 times the reference.

#include "media/ZRL_VideoOnTexture_Output.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "platform/gl/GLRenderDevice.h"
#include "platform/gst/GstPlatform.h"
#include "platform/gst/GstVideoRendererElement.h"
#include "support/MediaClips.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <ctime>
#include <gst/gst.h>

using namespace marlith;

namespace {

double ProcessCpuMS() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

constexpr int ClipFrames = 50;

QString Clip() {
    const QString dir = QDir::tempPath() + QStringLiteral("/marlith-bench-media");
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/clip1080.mkv");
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

// Runs a pipeline to its end; false on an error.
bool RunToEnd(GstElement* Pipeline) {
    gst_element_set_state(Pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(Pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(Pipeline, GST_STATE_NULL);
    return ok;
}

class TBenchDevice final : public IZRL_VideoRenderFilterDevice {
public:
    bool IsSupportedVideoTextureFormat(D3DFORMAT) const override { return true; }
};

// Takes each frame into back buffer 0 on the streaming thread, which gets a
// context of its own for that.
class TUploadingPlayer final : public IZRL_VideoRenderFilterPlayer, public IZRL_VideoTextureOutputHost {
public:
    std::shared_ptr<gl::TRenderDevice> Device;
    TZRL_VideoRenderFilter* Filter = nullptr;
    TZRL_VideoTextureOutput Output{this};
    gl::TContextHandle Context;
    int Uploads = 0;

    std::shared_ptr<gl::TRenderDevice> OutputDevice() override { return Device; }
    void SetBackBufferPendingUpload(const TZRL_VideoSampleDataPtr& Data) override {
        if (Context.IsNil()) {
            Device->CreateContext(QStringLiteral("bench stream"), Context);
            Device->MakeCurrent(Context);
        }
        const TZRL_VideoRendererInputPinConnectionData c = Filter->InputPinConnectionData();
        if (Output.BackBufferCount() == 0)
            Output.CheckCreateMBFrameBlenderTextures(c.FVideoTextureFormat, c.FVideoTextureWidth, c.FVideoTextureHeight,
                                                     {0, 0, c.FVideoWidth, c.FVideoHeight}, false, false);
        gl::TRect target;
        if (Output.PrepareNextRTBackBufferData(*Data, {0, 0, c.FVideoWidthIn, c.FVideoHeightIn}, Data->FStartTime, -1,
                                               target) == D3D_OK)
            ++Uploads;
        Device->Finish();
    }
};

std::shared_ptr<gl::TRenderDevice> BenchDevice() {
    static std::shared_ptr<gl::TRenderDevice> device = [] {
        QString error;
        return std::shared_ptr<gl::TRenderDevice>(gl::CreateGLRenderDevice({}, error));
    }();
    return device;
}

void BM_VideoFramesIntoBackBuffer(benchmark::State& State) {
    if (!gst::InitializeGStreamer() || !gst::RegisterVideoRendererElement() || !BenchDevice()) {
        State.SkipWithError("GStreamer or OpenGL missing");
        return;
    }
    const QString clip = Clip();
    const QByteArray uri = QByteArray("file://") + clip.toUtf8();
    double reference = 0, ours = 0;
    int frames = 0;
    for (auto _ : State) {
        // The reference: decoding alone.
        GstElement* plain = gst_parse_launch(("uridecodebin uri=" + uri + " ! fakesink sync=false").constData(), nullptr);
        double t = ProcessCpuMS();
        RunToEnd(plain);
        reference += ProcessCpuMS() - t;
        gst_object_unref(plain);

        // Through the sink and the filter into back buffer 0.
        TBenchDevice device;
        TZRL_VideoRenderFilter filter(&device);
        TUploadingPlayer player;
        player.Device = BenchDevice();
        player.Filter = &filter;
        filter.SetPlayer(&player);
        GstElement* pipeline = gst_parse_launch(("uridecodebin uri=" + uri + " ! ktrvideorenderer name=out").constData(), nullptr);
        filter.AttachElement(gst::TElement::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "out")));
        filter.SetIgnoreFramesMode(false);
        t = ProcessCpuMS();
        RunToEnd(pipeline);
        ours += ProcessCpuMS() - t;
        frames += player.Uploads;
        filter.SetPlayer(nullptr);
        gst_object_unref(pipeline);
    }
    const double n = double(State.iterations()) * ClipFrames;
    State.counters["reference_cpu_ms_per_frame"] = reference / n;
    State.counters["cpu_ms_per_frame"] = ours / n;
    State.counters["ratio"] = reference > 0 ? ours / reference : 0;
    State.counters["frames_uploaded"] = double(frames) / double(State.iterations());
}
BENCHMARK(BM_VideoFramesIntoBackBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
