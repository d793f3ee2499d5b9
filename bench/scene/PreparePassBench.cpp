// The scene manager's frame preparation of a show against the bare fade
// evaluation of the same commands. The program runs in this process with
// its output on the display; its project holds 1,000 commands in force at
// the play position: at each of 100 object addresses a load command (of a
// picture file that does not exist, so no object is loaded) and nine
// colour, alpha, position, rotation, scale, video-offset, fade-parameter,
// shader and set-parameter commands. Measured: the manager's own timing of
// its prepare pass, frame after frame (its "Total"), and a plain loop on
// this thread that evaluates the same commands at the same position with
// the same fade routine, timed on its own. Reported beside them: their
// ratio. Goal: the prepare pass takes at most twice the plain loop. Also
// printed, without a goal: the ratio to the same loop run with its data
// out of every cache.

#include "core/MainThread.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_FadeEvaluation.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"
#include "support/ProgramBenchMain.h"
#include "support/ProgramHarness.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramHarness;

constexpr int64_t Second = 10000000;
constexpr int32_t Addresses = 100;
constexpr int64_t PlayPosition = Second / 2;

// The fade lists an object's status is made of, with their value counts.
struct TFadeList {
    TCommandClass Class;
    int32_t Count;
};
std::vector<TFadeList> FadeLists() {
    return {{TQuovantaObjectFadeColorRGBCommand::Class(), 3},
            {TQuovantaObjectFadeColorACommand::Class(), 1},
            {TQuovantaObjectFadePositionCommand::Class(), 3},
            {TQuovantaObjectFadeRotationCommand::Class(), 3},
            {TQuovantaObjectFadeScaleCommand::Class(), 3},
            {TQuovantastreamingMEDIAVideoOffsetCommand::Class(), 1},
            {TQuovantaObjectFadeParametersCommand::Class(), QuovantaObjectFadeParametersCount},
            {TQuovantaShaderFadeAllValuesCommand::Class(), QuovantaShaderFadeAllValuesCount}};
}

struct TShow {
    TProgramHarness Harness;
    TQuovantaManager* Manager = nullptr;
    TCommandListmanager* Commands = nullptr;
    QString Error;
};
TShow* Show = nullptr;

bool OpenShow(TShow& S, const QString& Folder) {
    if (!S.Harness.Start(S.Error))
        return false;
    std::fprintf(stderr, "program started\n");
    S.Manager = S.Harness.Program().QuovantaManager();
    if (!S.Manager || !TProgramHarness::RunUntil([&] { return S.Manager->Renderer()->Renderer_Initialized(); }, 30000)) {
        S.Error = QStringLiteral("the renderer did not initialise");
        return false;
    }
    std::vector<QStringList> loads;
    for (int32_t a = 0; a < Addresses; ++a)
        loads.push_back({QStringLiteral("Type=13"), QStringLiteral("CommandGUID=%1").arg(2000 + a),
                         QStringLiteral("Address=%1").arg(a), QStringLiteral("StartTime=0"),
                         QStringLiteral("Duration=%1").arg(20 * Second), QStringLiteral("PreloadTime=0")});
    const QString project = Folder + QStringLiteral("/Prepare.KTR_Project_Quovanta_Veldt");
    if (!TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                           loads) ||
        !S.Harness.OpenProjectFromMenu(project, S.Error))
        return false;
    TGlobalMediaManager* gmm = S.Harness.Program().MediaManager();
    S.Commands = gmm ? gmm->CommandListManager() : nullptr;
    if (!S.Commands)
        return false;
    {
        TCommandListAccessGuard access(S.Commands, true, 10000);
        if (!access.Granted())
            return false;
        for (int32_t a = 0; a < Addresses; ++a) {
            const float f = float(a) / float(Addresses);
            const auto add = [&](auto* Command, int64_t Dauer, std::initializer_list<float> Values) {
                Command->SetAddress(a);
                Command->SetStartZeit(0);
                Command->SetDauer(Dauer);
                int32_t i = 0;
                for (const float v : Values)
                    Command->SetValue(i++, v);
            };
            add(NewCommand<TQuovantaObjectFadeColorRGBCommand>(S.Commands), Second, {1.0f, f, 0.5f});
            add(NewCommand<TQuovantaObjectFadeColorACommand>(S.Commands), Second, {0.5f});
            add(NewCommand<TQuovantaObjectFadePositionCommand>(S.Commands), Second, {f, -f, 0.0f});
            add(NewCommand<TQuovantaObjectFadeRotationCommand>(S.Commands), Second, {0.0f, 0.0f, 90.0f * f});
            add(NewCommand<TQuovantaObjectFadeScaleCommand>(S.Commands), Second, {0.1f, 0.1f, 1.0f});
            add(NewCommand<TQuovantastreamingMEDIAVideoOffsetCommand>(S.Commands), Second, {0.0f});
            add(NewCommand<TQuovantaObjectFadeParametersCommand>(S.Commands), Second, {0.5f, 0.5f, 0.5f});
            add(NewCommand<TQuovantaShaderFadeAllValuesCommand>(S.Commands), Second, {f});
            auto* sp = NewCommand<TQuovantaObjectSetParametersCommand>(S.Commands);
            sp->SetAddress(a);
            sp->SetStartZeit(0);
            sp->SetDauer(Second);
            sp->SetParametersStatus.DrawOrder = a % 5;
        }
        S.Commands->UpdateLists(true, true);
        S.Commands->ForceRecalcAllCommandPositions();
        S.Commands->UpdateLists(true, true);
        S.Commands->SetCommandsAddressesChanged(true);
    }
    for (int32_t a = 0; a < Addresses; ++a)
        S.Manager->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    gmm->SetPlayPosition(PlayPosition);
    std::fprintf(stderr, "show opened\n");
    const QString prepared = QStringLiteral("of %1 objects").arg(Addresses);
    if (!TProgramHarness::RunUntil([&] { return S.Manager->PrepareFrameTimeStr().contains(prepared); }, 60000)) {
        S.Error = QStringLiteral("no frame prepared the show: ") + S.Manager->PrepareFrameTimeStr();
        return false;
    }
    return true;
}

// The manager's own time of its next prepare pass in seconds (-1: none).
double NextPreparePassSeconds(TShow& S) {
    // A whole frame later the line is that of a pass after this call.
    const int64_t before = S.Manager->Renderer()->RenderFrameNr.load();
    if (!TProgramHarness::RunUntil([&] { return S.Manager->Renderer()->RenderFrameNr.load() >= before + 2; }, 5000))
        return -1.0;
    static const QRegularExpression total(QStringLiteral("Total: ([0-9.]+)ms"));
    const QRegularExpressionMatch m = total.match(S.Manager->PrepareFrameTimeStr());
    return m.hasMatch() ? m.captured(1).toDouble() / 1000.0 : -1.0;
}

// The same commands evaluated at the play position on this thread.
double PlainLoopSeconds(TShow& S) {
    static const std::vector<TFadeList> lists = FadeLists();
    float values[FadeValuesMAX];
    float defaults[FadeValuesMAX] = {};
    TCommandListAccessGuard access(S.Commands, false, 10000);
    if (!access.Granted())
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t a = 0; a < Addresses; ++a) {
        for (const TCommandClass kind :
             {TQuovantaObjectLoadObjectCommand::Class(), TQuovantaObjectSetParametersCommand::Class()})
            if (TCommandList* list = S.Commands->GetCommandList(kind, a, false))
                benchmark::DoNotOptimize(list->GetCommand(list->IndexOfLastCommandInPosition(PlayPosition, -1)));
        for (const TFadeList& l : lists) {
            bool changed = false;
            CalcFadeValueFor_CustomSubTrackSetValueCommand(S.Commands->GetCommandList(l.Class, a, false), PlayPosition,
                                                           values, defaults, l.Count, &changed, nullptr, nullptr, -1);
            benchmark::DoNotOptimize(values);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The prepare pass against the plain loop timed on its own (below): taking
// turns with the pass, the loop ran several times slower than alone (its
// caches and the frame thread's work between its runs), which flattered
// the ratio.
void BM_ScenePreparePass(benchmark::State& State) {
    if (!Show) {
        State.SkipWithError("the show did not open");
        return;
    }
    for (auto _ : State) {
        const double seconds = NextPreparePassSeconds(*Show);
        if (seconds < 0) {
            State.SkipWithError("no frame was prepared");
            return;
        }
        State.SetIterationTime(seconds);
    }
    State.SetLabel("baseline=BM_PlainFadeLoop/manual_time@2 baseline=BM_PlainFadeLoopEvicted/manual_time");
    // The manager's own split of its last pass, for a look at where it goes.
    std::fprintf(stderr, "%s\n", qPrintable(Show->Manager->PrepareFrameTimeStr().trimmed()));
}
BENCHMARK(BM_ScenePreparePass)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_PlainFadeLoop(benchmark::State& State) {
    if (!Show) {
        State.SkipWithError("the show did not open");
        return;
    }
    for (auto _ : State)
        State.SetIterationTime(PlainLoopSeconds(*Show));
}
BENCHMARK(BM_PlainFadeLoop)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

// The same loop with none of its data in any cache, as the prepare pass
// finds its own: between two frames the output's presentation and the
// software rasteriser write far more than the last-level cache holds. Here
// each line of 64 MB is read and written before each run. Printed beside the pass for a look at
// how much of its time is memory; it has no goal of its own.
void BM_PlainFadeLoopEvicted(benchmark::State& State) {
    if (!Show) {
        State.SkipWithError("the show did not open");
        return;
    }
    // Every cache line of the flood is read and written with plain loads
    // and stores (a large memset may write past the caches).
    std::vector<uint64_t> flood((size_t(64) << 20) / sizeof(uint64_t), 1);
    constexpr size_t lineWords = 64 / sizeof(uint64_t);
    for (auto _ : State) {
        for (size_t i = 0; i < flood.size(); i += lineWords)
            flood[i] = flood[i] * 3 + 1;
        benchmark::DoNotOptimize(flood.data());
        benchmark::ClobberMemory();
        State.SetIterationTime(PlainLoopSeconds(*Show));
    }
}
BENCHMARK(BM_PlainFadeLoopEvicted)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return marlith::test::RunProgramBenchmarks<TShow>(argc, argv, "xcb", Show, OpenShow);
}
