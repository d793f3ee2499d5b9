// Picture against sound: how far the clip frame the output window shows is
// from the play position the sound card plays at that moment. The program
// runs in this process with its output window on the X display and its
// show clock on the PipeWire null sink (the sound card's clock: the
// position is what the sink has played, its delay taken off). Its show is
// one object track holding a 25 frames/s clip whose frames carry their
// index as a bar code (modulo 256; multibuffer, no blending, as the video
// show test plays it). While it plays, the output is grabbed from the screen again
// and again; each grab is paired with the play position read just before
// and just after it (their middle). A frame N stands for the clip's time
// N x 40 ms + 20 ms (its middle): in step, the difference stays within half
// a frame.
//
// Reported: the median and 95th percentile of |picture - audible position|
// in ms, the median signed difference (negative: the picture is behind the
// sound), the frame period of the clip beside them, the frame loop's own
// latency (frame begin to the end of its present) and the grabs used and
// unreadable. Goal: median |picture - audible| at most one frame period.
//
// MARLITH_BENCH_QUICK plays 3 s of grabs instead of 20 s.

#include "app/OutputRenderer.h"
#include "core/MainThread.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/forms/Form_QuovantaOutput.h"
#include "support/MediaClips.h"
#include "support/ProgramBenchMain.h"
#include "support/ProgramHarness.h"
#include "support/StartLogo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int ClipFrames = 25 * 30;  // 30 s at 25 frames/s
constexpr int ClipW = 640, ClipH = 360;
constexpr double FramePeriodMS = 40.0;

int GrabSeconds() { return std::getenv("MARLITH_BENCH_QUICK") ? 3 : 20; }

double Percentile(std::vector<double> Values, double P) {
    if (Values.empty())
        return -1;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(P * double(Values.size())))];
}

struct TShow {
    TProgramHarness Harness;
    TGlobalMediaManager* Media = nullptr;
    TQuovantaManager* Scene = nullptr;
    TFormQuovantaOutput* Output = nullptr;
    QString Error;
};
TShow* Show = nullptr;

bool OpenShow(TShow& S, const QString& Folder) {
    if (!S.Harness.Start(S.Error))
        return false;
    S.Media = S.Harness.Program().MediaManager();
    S.Scene = S.Harness.Program().QuovantaManager();
    S.Output = app::ProgramOutputForm();
    if (!S.Media || !S.Scene || !S.Output) {
        S.Error = QStringLiteral("the program has no media manager, scene manager or output window");
        return false;
    }
    TZRL_D3D_Renderer* renderer = S.Scene->Renderer();
    if (!TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000)) {
        S.Error = QStringLiteral("the renderer did not initialise");
        return false;
    }
    const QString clip = Folder + QStringLiteral("/bars.mkv");
    if (!test::MakeBarCodeClip(clip, ClipFrames, ClipW, ClipH, &S.Error))
        return false;
    if (!S.Harness.PlayOnPipeWireSink(S.Error))
        return false;
    const QString project = Folder + QStringLiteral("/Sync.KTR_Project_Quovanta_Veldt");
    const QStringList load{QStringLiteral("Type=13"),
                           QStringLiteral("CommandGUID=61"),
                           QStringLiteral("Address=0"),
                           QStringLiteral("StartTime=0"),
                           QStringLiteral("Duration=%1").arg(int64_t(ClipFrames) * Second / 25),
                           QStringLiteral("PreloadTime=%1").arg(2 * Second)};
    if (!TProgramHarness::WriteProjectFile(project, int64_t(ClipFrames) * Second / 25 + Second,
                                           {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}))
        return false;
    if (!S.Harness.OpenProjectFromMenu(project, S.Error))
        return false;
    TCommandList* list = S.Media->CommandListManager()
                             ? S.Media->CommandListManager()->GetCommandList(
                                   TQuovantaObjectLoadObjectCommand::Class(), 0, false)
                             : nullptr;
    auto* video = list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
    if (!video) {
        S.Error = QStringLiteral("the show has no load command");
        return false;
    }
    video->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
    video->StreamingMediaDataObject()->SetSourceName(clip);
    video->SetVideoPlayback(0, true);
    // Every grab holds one whole frame: the multibuffer without blending,
    // with a second of buffer.
    TZRL_StreamingMediaDataObject* d = video->StreamingMediaDataObject();
    d->VideoMultibufferEnginge_UseGlobalSettings = false;
    d->VideoMultibufferEnginge_ON = true;
    d->VideoMultibufferEnginge_FrameBlendingTechnique = fbtNoBlend;
    d->VideoMultibufferEnginge_BufferLengthTotal = Second;
    video->Reload(false, true);
    S.Scene->GetQuovanta_ObjectDevice(0)->SetEnabled(true);
    test::EndStartLogo(*renderer);
    if (!TProgramHarness::RunUntil([&] { return renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
                                   40000)) {
        S.Error = QStringLiteral("the start-up logo did not fade");
        return false;
    }
    return true;
}

// The clip frame the output shows now (-1: none readable).
int ShownFrame(const TShow& S) {
    const QPoint at = S.Output->mapToGlobal(QPoint(0, 0));
    const QImage img =
        QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), S.Output->width(), S.Output->height()).toImage();
    if (img.isNull())
        return -1;
    const QImage row = img.copy(0, img.height() / 2, img.width(), 1).convertToFormat(QImage::Format_Grayscale8);
    return test::ReadBarCode(row.constBits(), row.width(), 1);
}

void BM_PictureAgainstAudiblePosition(benchmark::State& State) {
    TShow& S = *Show;
    TZRL_D3D_Renderer* renderer = S.Scene->Renderer();
    std::vector<double> differences;
    int unreadable = 0;
    double latencySum = 0;
    int latencies = 0;
    for (auto _ : State) {
        S.Media->SetPlayPosition(0);
        S.Media->SetStatus(msPlaying);
        if (!TProgramHarness::RunUntil([&] { return S.Media->Status() == msPlaying; }, 10000)) {
            State.SkipWithError("the show did not start");
            return;
        }
        // The first second lets the decoder fill its buffer.
        TProgramHarness::RunUntil([&] { return S.Media->GetPlayPosition() >= Second; }, 10000);
        QElapsedTimer grabbing;
        grabbing.start();
        int turn = 0;
        while (grabbing.elapsed() < GrabSeconds() * 1000) {
            // Grabs at uneven moments, not locked to the frame loop's pace.
            TProgramHarness::RunUntil([] { return false; }, 30 + (turn++ * 17) % 50);
            const int64_t before = S.Media->GetPlayPosition();
            const int frame = ShownFrame(S);
            const int64_t after = S.Media->GetPlayPosition();
            if (frame < 0 || after < before || after - before > Second / 10) {
                ++unreadable;
                continue;
            }
            const double audibleMS = double(before + after) / 2.0 / 10000.0;
            // The bar code holds the index modulo 256 (10.24 s): the frame
            // nearest to the position with that code.
            const double period = double(1 << test::BarCodeBits);
            const double index = frame + period * std::round((audibleMS / FramePeriodMS - frame) / period);
            const double pictureMS = index * FramePeriodMS + FramePeriodMS / 2;
            differences.push_back(pictureMS - audibleMS);
            latencySum += double(renderer->FPresentLatencyUS.load());
            ++latencies;
        }
        S.Media->SetStatus(msStopped);
        TProgramHarness::RunUntil([&] { return S.Media->Status() == msStopped; }, 10000);
        State.SetIterationTime(double(grabbing.elapsed()) / 1000.0);
    }
    std::vector<double> magnitudes;
    for (double d : differences)
        magnitudes.push_back(std::abs(d));
    State.counters["median_abs_ms"] = Percentile(magnitudes, 0.5);
    State.counters["p95_abs_ms"] = Percentile(magnitudes, 0.95);
    State.counters["median_ms"] = Percentile(differences, 0.5);
    State.counters["frame_period_ms"] = FramePeriodMS;
    State.counters["frame_loop_latency_ms"] = latencies ? latencySum / latencies / 1000.0 : -1;
    State.counters["grabs"] = double(differences.size());
    State.counters["unreadable"] = unreadable;
    State.counters["goal_max_median_abs_ms"] = FramePeriodMS;
}
BENCHMARK(BM_PictureAgainstAudiblePosition)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return marlith::test::RunProgramBenchmarks<TShow>(argc, argv, "xcb", Show, OpenShow);
}
