// Looking up the command in effect at the play position: the output devices
// do this for every update during playback. Sequential playback hits the
// list's cached index; a jump falls back to the bisection.
#include "core/Global_SyncThreadAccessManager.h"
#include "core/HighPerformanceTimer.h"
#include "model/commands/CommandList_Manager.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace marlith;

class TBenchCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TBenchCommand>(
            "TBenchCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 600;
                F.CommandName = "Bench";
            });
        return &Info;
    }
};

constexpr int32_t BenchCommandCount = 100000;
constexpr int64_t BenchSpacing = 10000000; // one command per second

struct TBenchShow {
    TBenchShow() {
        SetCommandListAccessManagerForTesting(&AccessManager);
        Manager = std::make_unique<TCommandListmanager>(nullptr);
        Manager->SetUpdateCommands_Mode(false);
        for (int32_t i = 0; i < BenchCommandCount; ++i) {
            TBenchCommand* c = NewCommand<TBenchCommand>(Manager.get());
            c->SetAddress(0);
            c->SetStartZeit(i * BenchSpacing);
            c->SetDauer(BenchSpacing / 2);
        }
        Manager->SetUpdateCommands_Mode(true);
        Manager->UpdateLists(true, true);
        List = Manager->GetCommandList(TBenchCommand::Class(), 0, false);
    }
    TSyncThreadAccessManager AccessManager;
    std::unique_ptr<TCommandListmanager> Manager;
    TCommandList* List = nullptr;
};

TBenchShow& BenchShow() {
    static TBenchShow* show = new TBenchShow();
    return *show;
}

// The goal of a look-up through the access guard: 10 ns (bench.sh compares
// the real time in ms).
constexpr double BenchLookupGoalMS = 10e-6;

// Play positions 40 ms apart (one device update per frame), wrapping at the end.
void BM_LookupDuringPlayback(benchmark::State& State) {
    TBenchShow& show = BenchShow();
    if (!show.List || show.List->CommandCount() != BenchCommandCount) {
        State.SkipWithError("list not built");
        return;
    }
    const int64_t end = BenchCommandCount * BenchSpacing;
    int64_t position = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(show.List->LastCommandInPosition(position));
        position += 400000;
        if (position >= end)
            position = 0;
    }
    State.SetLabel("baseline=BM_IndexLookupDuringPlayback");
    State.counters["goal_max_ms"] = BenchLookupGoalMS;
}
BENCHMARK(BM_LookupDuringPlayback);

// The same while three other threads read the program clock and look up
// commands of the same list at other places (the other output devices and
// the timeline), all through the same lock: only the playback thread's
// look-ups are timed.
void BM_LookupDuringPlaybackWithReaders(benchmark::State& State) {
    TBenchShow& show = BenchShow();
    if (!show.List || show.List->CommandCount() != BenchCommandCount) {
        State.SkipWithError("list not built");
        return;
    }
    const int64_t end = BenchCommandCount * BenchSpacing;
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::thread> readers;
    for (int r = 1; r <= 3; ++r)
        readers.emplace_back([&, r] {
            int64_t position = r * (end / 4);
            running.fetch_add(1);
            while (!stop.load(std::memory_order_relaxed)) {
                benchmark::DoNotOptimize(ProgramClockMS());
                benchmark::DoNotOptimize(show.List->LastCommandInPosition(position));
                position += 400000;
                if (position >= end)
                    position = 0;
            }
        });
    while (running.load() < 3)
        std::this_thread::yield();
    int64_t position = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(show.List->LastCommandInPosition(position));
        position += 400000;
        if (position >= end)
            position = 0;
    }
    stop.store(true);
    for (std::thread& t : readers)
        t.join();
    State.SetLabel("baseline=BM_IndexLookupDuringPlayback");
    State.counters["goal_max_ms"] = BenchLookupGoalMS;
}
BENCHMARK(BM_LookupDuringPlaybackWithReaders);

// The same positions, looked up as the index by a reader that holds shared access.
void BM_IndexLookupDuringPlayback(benchmark::State& State) {
    TBenchShow& show = BenchShow();
    const int64_t end = BenchCommandCount * BenchSpacing;
    int64_t position = 0;
    show.Manager->Enter_CS_CommandListManager(false);
    for (auto _ : State) {
        benchmark::DoNotOptimize(show.List->IndexOfLastCommandInPosition(position, -1));
        position += 400000;
        if (position >= end)
            position = 0;
    }
    show.Manager->Leave_CS_CommandListManager(false);
}
BENCHMARK(BM_IndexLookupDuringPlayback);

// 4096 random play positions (a power of two: the loops wrap with a mask).
std::vector<int64_t> BenchJumpPositions() {
    std::mt19937_64 random(7);
    std::vector<int64_t> positions(4096);
    for (int64_t& p : positions)
        p = static_cast<int64_t>(random() % static_cast<uint64_t>(BenchCommandCount * BenchSpacing));
    return positions;
}

// Every lookup a jump to another place in the show.
void BM_LookupAfterJump(benchmark::State& State) {
    TBenchShow& show = BenchShow();
    const std::vector<int64_t> positions = BenchJumpPositions();
    size_t i = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(show.List->LastCommandInPosition(positions[i]));
        i = (i + 1) & (positions.size() - 1);
    }
}
BENCHMARK(BM_LookupAfterJump);

void BM_IndexLookupAfterJump(benchmark::State& State) {
    TBenchShow& show = BenchShow();
    const std::vector<int64_t> positions = BenchJumpPositions();
    size_t i = 0;
    show.Manager->Enter_CS_CommandListManager(false);
    for (auto _ : State) {
        benchmark::DoNotOptimize(show.List->IndexOfLastCommandInPosition(positions[i], -1));
        i = (i + 1) & (positions.size() - 1);
    }
    show.Manager->Leave_CS_CommandListManager(false);
}
BENCHMARK(BM_IndexLookupAfterJump);

} // namespace

BENCHMARK_MAIN();
