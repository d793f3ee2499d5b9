// The fade evaluation as devices call it every frame: one list search and the
// values of the command in effect faded from the ones before it. Baseline in
// the same run: the list search plus a linear mix of N floats. Goal: linear
// fades within 1.5x and Hermite fades with joints within 4x of the baseline.
//
// Arguments: values N (4, 70), commands in the list, mode (0 linear, 1
// Hermite with joints, 2 linear with a curve), positions (0 sequential, 1
// random).
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/commands/SubTrack_FadeEvaluation.h"

#include <QDir>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace marlith;

template <int N, int Id> class TBenchFadeCommand : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TBenchFadeCommand>(
            "TBenchFadeCommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = Id;
                F.CommandName = "Bench fade";
            });
        return &Info;
    }
    int32_t Num_Values() const override { return N; }
};

constexpr int64_t FadeBenchSpacing = 10000000; // one command per second

TSyncThreadAccessManager& FadeBenchAccess() {
    static TSyncThreadAccessManager* access = new TSyncThreadAccessManager();
    return *access;
}

// A curve file in the temporary folder, created with the default shape.
QString FadeBenchCurveName() {
    static const QString name = [] {
        TCurveManagerHooks hooks;
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(hooks);
        GlobalCurveManager()->InitializeNewCurves = true;
        return QDir::tempPath() + QStringLiteral("/fade_bench_%1.CRV").arg(qint64(getpid()));
    }();
    return name;
}

struct TFadeBenchShow {
    std::unique_ptr<TCommandListmanager> Manager;
    TCommandList* List = nullptr;
};

template <int N, int Id> TFadeBenchShow* BuildShow(int32_t Count, int32_t Mode) {
    auto* show = new TFadeBenchShow();
    show->Manager = std::make_unique<TCommandListmanager>(nullptr);
    show->Manager->SetUpdateCommands_Mode(false);
    for (int32_t i = 0; i < Count; ++i) {
        auto* c = NewCommand<TBenchFadeCommand<N, Id>>(show->Manager.get());
        c->SetAddress(0);
        c->SetStartZeit(i * FadeBenchSpacing);
        // Every command fades until the next one starts, so that every
        // measured frame mixes (a frame after the fade only copies); Hermite
        // commands then touch their neighbours and both joints apply.
        c->SetDauer(FadeBenchSpacing - 1);
        c->SetInterpolation(Mode == 1 ? 1 : 0);
        for (int32_t v = 0; v < N; ++v) {
            c->SetValue(v, float((i * 7 + v) % 11) / 10.0f);
            c->SetValue_Tangent_Prev(v, 0.5f);
            c->SetValue_Tangent_Next(v, 0.5f);
        }
        if (Mode == 2)
            c->SetCurveName(FadeBenchCurveName());
    }
    show->Manager->SetUpdateCommands_Mode(true);
    show->Manager->UpdateLists(true, true);
    show->List = show->Manager->GetCommandList(TBenchFadeCommand<N, Id>::Class(), 0, false);
    return show;
}

TFadeBenchShow* Show(int32_t N, int32_t Count, int32_t Mode) {
    static std::mutex lock;
    // Built once per shape and kept for the process's life; the map is never
    // destroyed, so the shows stay reachable (no command list outlives the
    // access manager at exit).
    static auto* shows = new std::map<std::tuple<int32_t, int32_t, int32_t>, TFadeBenchShow*>();
    std::lock_guard<std::mutex> guard(lock);
    SetCommandListAccessManagerForTesting(&FadeBenchAccess());
    TFadeBenchShow*& show = (*shows)[{N, Count, Mode}];
    if (!show)
        show = N == 4 ? BuildShow<4, 610>(Count, Mode) : BuildShow<70, 611>(Count, Mode);
    return show;
}

std::vector<int64_t> Positions(int32_t Count, bool Random) {
    std::vector<int64_t> positions(4096);
    std::mt19937_64 rng(42);
    const int64_t end = int64_t(Count) * FadeBenchSpacing;
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Random ? int64_t(rng() % uint64_t(end)) : int64_t(i) * 400000 % end; // 40 ms frames
    return positions;
}

void BM_FadeEvaluation(benchmark::State& State) {
    const int32_t n = int32_t(State.range(0));
    const int32_t count = int32_t(State.range(1));
    const int32_t mode = int32_t(State.range(2));
    TFadeBenchShow* show = Show(n, count, mode);
    const std::vector<int64_t> positions = Positions(count, State.range(3) != 0);
    float dest[70] = {};
    size_t k = 0;
    State.SetLabel("baseline=BM_FadeBaseline/" + std::to_string(n) + "/" + std::to_string(count) + "/0/" +
                   std::to_string(State.range(3)) + "/threads:" + std::to_string(State.threads()));
    for (auto _ : State) {
        TCommandListAccessGuard access(show->Manager.get(), false);
        bool changed = false;
        benchmark::DoNotOptimize(CalcFadeValueFor_CustomSubTrackSetValueCommand(
            show->List, positions[k++ & 4095], dest, nullptr, n, &changed, nullptr, nullptr, -1));
        benchmark::DoNotOptimize(dest);
        benchmark::DoNotOptimize(changed);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations());
}

// The baseline: the same search and a plain linear mix of the N floats the
// command found and the one before it hold (read where they are stored, as
// the evaluation must, so that random positions miss the cache alike).
void BM_FadeBaseline(benchmark::State& State) {
    const int32_t n = int32_t(State.range(0));
    const int32_t count = int32_t(State.range(1));
    TFadeBenchShow* show = Show(n, count, 0);
    const std::vector<int64_t> positions = Positions(count, State.range(3) != 0);
    float dest[70] = {};
    size_t k = 0;
    for (auto _ : State) {
        TCommandListAccessGuard access(show->Manager.get(), false);
        const int64_t position = positions[k++ & 4095];
        const int32_t index = show->List->IndexOfLastCommandInPosition(position, -1);
        const auto* to = static_cast<const TCustomSubTrackFadeValuesCommand*>(show->List->GetCommand(index));
        const auto* from = index > 0
                               ? static_cast<const TCustomSubTrackFadeValuesCommand*>(show->List->GetCommand(index - 1))
                               : to;
        if (!to)
            continue;
        const float* a = from->AddressOfValues();
        const float* b = to->AddressOfValues();
        const float s = float(position - int64_t(index) * FadeBenchSpacing) / float(FadeBenchSpacing);
        for (int32_t i = 0; i < n; ++i)
            dest[i] = a[i] + (b[i] - a[i]) * s;
        benchmark::DoNotOptimize(dest);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations());
}

// Each evaluation is registered right after its baseline, so that the two
// run close together in time and a changing load on the machine sways their
// ratio less.
const bool FadeBenchRegistered = [] {
    for (int threads : {1, 4})
        for (int64_t n : {4, 70})
            for (int64_t count : {10, 1000, 100000})
                for (int64_t random : {0, 1}) {
                    benchmark::RegisterBenchmark("BM_FadeBaseline", BM_FadeBaseline)
                        ->Args({n, count, 0, random})
                        ->Threads(threads);
                    for (int64_t mode : {0, 1, 2})
                        benchmark::RegisterBenchmark("BM_FadeEvaluation", BM_FadeEvaluation)
                            ->Args({n, count, mode, random})
                            ->Threads(threads);
                }
    return true;
}();

} // namespace
