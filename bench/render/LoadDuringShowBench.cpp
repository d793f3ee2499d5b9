// The output of a playing show while its objects load. The program runs in
// this process with its output window on the display; its show holds a
// picture in force all the time (object 0), then, one after another, new
// pictures (object 1, loaded when their command starts) and video clips
// (object 2, loaded a second before theirs), and at the end a clip whose
// medium is missing (object 3), which the loader tries again and again.
//
// A thread of the bench watches the renderer's frame counter and, at every
// new frame, whether an object is being loaded and whether the missing
// medium is in force. Measured, from the gaps between frames:
//   - "median_frame_ms": the median frame while nothing loads, and
//     "longest_steady_frame_ms" the longest then (what the machine itself
//     costs a frame now and then);
//   - "longest_load_frame_ms": the longest frame while a picture or clip
//     loads or is first drawn (the three frames after its load count with
//     it: the first draw of what was loaded is part of the load's cost), and
//     its ratio to the median ("load_frame_ratio", goal at most 2: the frame
//     draws what it has and never waits for a load);
//   - "fps" and "missing_medium_fps": the frames per second while nothing
//     loads and while the missing medium is tried again, and their ratio
//     ("missing_medium_fps_ratio", goal at most 1.1: the output keeps its
//     frame rate), with the longest frame meanwhile against the median
//     ("missing_medium_frame_ratio", goal at most 2).
// The show then plays a second time in the same program: its ratios
// ("again_load_frame_ratio", "again_steady_frame_ratio", no goals) show what
// of the first play's longest frames was paid once per kind of draw (the
// software rasteriser's compile of its programs) rather than per load.

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramHarness.h"
#include "support/StartLogo.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
const bool QuickRun = qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK");
// Pictures and clips each load this many times, 4 s apart.
const int Rounds = QuickRun ? 1 : 5;
const int64_t MissingFrom = (2 + 4 * Rounds) * Second;
const int64_t MissingFor = QuickRun ? 2 * Second : 6 * Second;
const int64_t ShowEnd = MissingFrom + MissingFor + Second;
constexpr int32_t PictureAddress = 1, ClipAddress = 2, MissingAddress = 3;

// A picture with a little of everything to decode.
QString Picture(const QString& File, int Shade) {
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QPainter p(&picture);
    for (int y = 0; y < picture.height(); y += 40)
        for (int x = 0; x < picture.width(); x += 40)
            p.fillRect(x, y, 40, 40, QColor((x * 7 + Shade) % 256, (y * 5 + Shade) % 256, (x + y + Shade) % 256));
    p.end();
    return picture.save(File) ? File : QString();
}

QStringList LoadCommand(int32_t Address, int32_t GUID, int64_t Start, int64_t Duration, int64_t Preload,
                        const QString& File) {
    QStringList lines{QStringLiteral("Type=13"),
                      QStringLiteral("CommandGUID=%1").arg(GUID),
                      QStringLiteral("Address=%1").arg(Address),
                      QStringLiteral("StartTime=%1").arg(Start),
                      QStringLiteral("Duration=%1").arg(Duration),
                      QStringLiteral("PreloadTime=%1").arg(Preload)};
    if (!File.isEmpty())
        lines << QStringLiteral("ImageFile=") + File;
    return lines;
}

// One frame as the watching thread saw it.
struct TFrameSeen {
    int64_t Microseconds = 0;
    int64_t Frames = 0; // the renderer's count at that moment
    bool Loading = false;
    bool Missing = false;
};

struct TShow {
    TProgramHarness Harness;
    TQuovantaManager* Manager = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TGlobalMediaManager* Transport = nullptr;
    QString Error;

    TZRL_D3D_Image* Image(int32_t Address) const {
        TQuovanta_ObjectDevice* device = Manager->GetQuovanta_ObjectDevice(Address);
        TZRL_Object_Drawer* drawer = device ? device->QuovantaDrawer() : nullptr;
        return drawer ? drawer->ScreenImage() : nullptr;
    }
    // The image has values it has not loaded yet.
    bool Loading(int32_t Address) const {
        const TZRL_D3D_Image* image = Image(Address);
        return image && image->Has_AssignedData() && (!image->ObjectLoaded() || !image->IDsEqual());
    }
};

bool OpenShow(TShow& S, const QString& Folder) {
    if (!S.Harness.Start(S.Error))
        return false;
    S.Manager = S.Harness.Program().QuovantaManager();
    S.Transport = S.Harness.Program().MediaManager();
    S.Renderer = S.Manager ? S.Manager->Renderer() : nullptr;
    if (!S.Renderer || !S.Transport ||
        !TProgramHarness::RunUntil([&] { return S.Renderer->Renderer_Initialized(); }, 30000)) {
        S.Error = QStringLiteral("the renderer did not initialise");
        return false;
    }
    const QString background = Picture(Folder + QStringLiteral("/background.png"), 0);
    const QString pictures[2] = {Picture(Folder + QStringLiteral("/first.png"), 60),
                                 Picture(Folder + QStringLiteral("/second.png"), 120)};
    const QString clip = Folder + QStringLiteral("/clip.mkv");
    if (background.isEmpty() || pictures[0].isEmpty() || pictures[1].isEmpty() ||
        !test::MakeBarCodeClip(clip, 75, 640, 360, &S.Error))
        return false;
    std::vector<QStringList> commands{LoadCommand(0, 100, 0, ShowEnd, 0, background)};
    for (int k = 0; k < Rounds; ++k) {
        commands.push_back(LoadCommand(PictureAddress, 200 + k, (2 + 4 * k) * Second, 2 * Second, 0, pictures[k % 2]));
        commands.push_back(LoadCommand(ClipAddress, 300 + k, (4 + 4 * k) * Second, 2 * Second, Second, {}));
    }
    commands.push_back(LoadCommand(MissingAddress, 400, MissingFrom, MissingFor, 0, {}));
    std::vector<TProgramHarness::TProjectTrack> tracks;
    for (int t = 0; t < 4; ++t)
        tracks.push_back({QStringLiteral("TQuovantaObjectSpurControl"), 80});
    const QString project = Folder + QStringLiteral("/Loads.KTR_Project_Quovanta_Veldt");
    if (!TProgramHarness::WriteProjectFile(project, ShowEnd + Second, tracks, commands) ||
        !S.Harness.OpenProjectFromMenu(project, S.Error))
        return false;
    // The clips' media as the command's editor sets it. The last one's file
    // goes away once its command knows its streams, as a medium that
    // vanishes during a show.
    const QString missing = Folder + QStringLiteral("/missing.mkv");
    if (!QFile::copy(clip, missing)) {
        S.Error = QStringLiteral("the clip could not be copied");
        return false;
    }
    TCommandListmanager* lists = S.Transport->CommandListManager();
    TZRL_StreamingMediaDataObject* vanishing = nullptr;
    for (const int32_t address : {ClipAddress, MissingAddress}) {
        TCommandList* list = lists ? lists->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), address, false)
                                   : nullptr;
        for (int32_t i = 0; list && i < list->GetCommandCount(); ++i) {
            auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(i));
            if (!load)
                continue;
            load->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
            load->StreamingMediaDataObject()->SetSourceName(address == ClipAddress ? clip : missing);
            load->SetVideoPlayback(0, true);
            load->Reload(false, true);
            if (address == MissingAddress)
                vanishing = load->StreamingMediaDataObject();
        }
    }
    if (!vanishing || !TProgramHarness::RunUntil(
                          [&] { return vanishing->MediaInformator()->VideoStreamCount() > 0; }, 30000) ||
        !QFile::remove(missing)) {
        S.Error = QStringLiteral("the medium to go missing did not learn its streams");
        return false;
    }
    for (int32_t a = 0; a < 4; ++a)
        S.Manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    S.Transport->SetPlayPosition(0);
    test::EndStartLogo(*S.Renderer);
    if (!TProgramHarness::RunUntil(
            [&] {
                const TZRL_D3D_Image* image = S.Image(0);
                return image && image->ObjectLoaded() &&
                       S.Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
            },
            60000)) {
        S.Error = QStringLiteral("the background picture was not loaded, or the start-up logo stayed");
        return false;
    }
    return true;
}

double Median(std::vector<double> V) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    return (V[(V.size() - 1) / 2] + V[V.size() / 2]) / 2;
}

TShow* Show = nullptr;

// The show played once from its start to its end, with the frames the
// watching thread saw; false when it did not reach its end.
bool PlayOnce(TShow& S, std::vector<TFrameSeen>& Seen) {
    Seen.clear();
    Seen.reserve(4096);
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        int64_t last = S.Renderer->RenderFrameNr.load();
        const auto start = std::chrono::steady_clock::now();
        while (watching) {
            const int64_t frames = S.Renderer->RenderFrameNr.load();
            if (frames != last) {
                last = frames;
                TFrameSeen f;
                f.Microseconds =
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                        .count();
                f.Frames = frames;
                f.Loading = S.Loading(PictureAddress) || S.Loading(ClipAddress);
                f.Missing = S.Loading(MissingAddress);
                Seen.push_back(f);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    S.Transport->SetPlayPosition(0);
    S.Transport->SetStatus(msPlaying);
    const bool played = TProgramHarness::RunUntil([&] { return S.Transport->GetPlayPosition() >= ShowEnd; },
                                                  int(ShowEnd / 10000) + 60000);
    watching = false;
    watcher.join();
    S.Transport->SetStatus(msStopped);
    return played;
}

// What one play of the show measured.
struct TPlayFigures {
    double Median = 0, LongestLoad = 0, LongestSteady = 0, LongestMissing = 0, Fps = 0, MissingFps = 0;
    int Loads = 0;
    bool Complete = false; // loads, steady frames and frames with the medium missing were seen
};

// The gaps between frames; a gap over several frames counts as one of its
// mean length. The first second of playing is left out.
TPlayFigures Figures(const std::vector<TFrameSeen>& Seen) {
    TPlayFigures r;
    std::vector<double> steady;
    double steadyMS = 0, missingMS = 0;
    int64_t steadyFrames = 0, missingFrames = 0;
    // Frames still counted with the load that ended before them.
    constexpr int FirstDrawFrames = 3;
    int64_t firstDraws = 0;
    bool anyMissing = false;
    for (size_t i = 1; i < Seen.size(); ++i) {
        const TFrameSeen& a = Seen[i - 1];
        const TFrameSeen& b = Seen[i];
        if (b.Microseconds < 1000000)
            continue;
        const double ms = double(b.Microseconds - a.Microseconds) / 1000.0;
        const int64_t frames = std::max<int64_t>(1, b.Frames - a.Frames);
        if (b.Loading && !a.Loading)
            ++r.Loads;
        const bool firstDraw = firstDraws > 0;
        firstDraws = a.Loading && !b.Loading ? FirstDrawFrames : std::max<int64_t>(0, firstDraws - frames);
        if (a.Loading || b.Loading || firstDraw) {
            r.LongestLoad = std::max(r.LongestLoad, ms / double(frames));
        } else if (a.Missing && b.Missing) {
            anyMissing = true;
            r.LongestMissing = std::max(r.LongestMissing, ms / double(frames));
            missingMS += ms;
            missingFrames += frames;
        } else if (!a.Missing && !b.Missing) {
            r.LongestSteady = std::max(r.LongestSteady, ms / double(frames));
            steady.push_back(ms / double(frames));
            steadyMS += ms;
            steadyFrames += frames;
        }
    }
    r.Complete = r.Loads > 0 && !steady.empty() && anyMissing;
    if (!r.Complete)
        return r;
    r.Median = Median(steady);
    r.Fps = double(steadyFrames) * 1000.0 / steadyMS;
    r.MissingFps = double(missingFrames) * 1000.0 / missingMS;
    return r;
}

// The show is played twice. The first play is the one measured against
// the goals. The second, the same show again in the same program, tells
// apart what the first play's frames paid once: a software rasteriser
// compiles the programs of each kind of draw on its first use, on the
// thread that draws the frame (the driver keeps them for later runs on the
// machine, where the first play then looks like the second); its figures
// are reported beside, without goals.
void BM_LoadsIntoAPlayingShow(benchmark::State& State) {
    if (!Show) {
        State.SkipWithError("the show did not open");
        return;
    }
    TShow& S = *Show;
    std::vector<TFrameSeen> seen;
    TPlayFigures first, again;
    for (auto _ : State) {
        if (!PlayOnce(S, seen)) {
            State.SkipWithError("the show did not play to its end");
            return;
        }
        first = Figures(seen);
        State.PauseTiming();
        if (!PlayOnce(S, seen)) {
            State.SkipWithError("the show did not play to its end the second time");
            return;
        }
        again = Figures(seen);
        State.ResumeTiming();
    }
    if (!first.Complete || !again.Complete) {
        State.SkipWithError("no load, no steady frames or no frames with the medium missing were seen");
        return;
    }
    State.counters["loads"] = first.Loads;
    State.counters["median_frame_ms"] = first.Median;
    State.counters["longest_load_frame_ms"] = first.LongestLoad;
    State.counters["longest_steady_frame_ms"] = first.LongestSteady;
    State.counters["load_frame_ratio"] = first.LongestLoad / first.Median;
    State.counters["goal_max_load_frame_ratio"] = 2.0;
    State.counters["fps"] = first.Fps;
    State.counters["missing_medium_fps"] = first.MissingFps;
    State.counters["missing_medium_fps_ratio"] = first.Fps / first.MissingFps;
    State.counters["goal_max_missing_medium_fps_ratio"] = 1.1;
    State.counters["missing_medium_frame_ratio"] = first.LongestMissing / first.Median;
    State.counters["goal_max_missing_medium_frame_ratio"] = 2.0;
    State.counters["again_load_frame_ratio"] = again.LongestLoad / again.Median;
    State.counters["again_steady_frame_ratio"] = again.LongestSteady / again.Median;
    const auto report = [](const char* What, const TPlayFigures& F) {
        std::fprintf(stderr,
                     "%s: frames a median %.1f ms, longest while nothing loads %.1f ms (%.2fx), longest while "
                     "loading %.1f ms (%.2fx) over %d loads; %.1f fps, %.1f fps with the medium missing (%.2fx), "
                     "longest then %.1f ms (%.2fx)\n",
                     What, F.Median, F.LongestSteady, F.LongestSteady / F.Median, F.LongestLoad,
                     F.LongestLoad / F.Median, F.Loads, F.Fps, F.MissingFps, F.Fps / F.MissingFps, F.LongestMissing,
                     F.LongestMissing / F.Median);
    };
    report("first play (goals: loading 2x, missing medium 1.1x and 2x)", first);
    report("second play (no goals)", again);
}
BENCHMARK(BM_LoadsIntoAPlayingShow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/marlith-bench-XXXXXX"));
    if (!home.isValid())
        return 3;
    test::UsePrivateHome(home.path());
    QDir().mkpath(home.path() + QStringLiteral("/show"));
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto show = std::make_unique<TShow>();
    QString error;
    // A show that does not open fails the run.
    if (!OpenShow(*show, home.path() + QStringLiteral("/show"))) {
        std::fprintf(stderr, "the show did not open: %s\n", qPrintable(show->Error));
        show->Harness.Stop(error);
        return 1;
    }
    Show = show.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Show = nullptr;
    const bool stopped = show->Harness.Stop(error);
    show.reset();
    return stopped ? 0 : 1;
}
