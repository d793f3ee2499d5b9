// The warp's processor work: a full grid rebuild (what a point, grid or type
// change costs the next frame) and the per-frame carrying of the grid
// through the warp's view into the head's pixels. Baseline in the same run:
// the rebuild of a warp without inner points.
//
// Arguments: grid resolution (cells across and down), inner points.
#include "multihead/ZRL_Warp_Configuration.h"
#include "multihead/ZRL_Warp_Rendering.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace marlith;

class TNullContext final : public TZRL_WarpDrawContext {
public:
    HRESULT DrawMesh(D3DPRIMITIVETYPE, uint32_t PrimitiveCount, const TD3DTLVertex* Vertices) override {
        benchmark::DoNotOptimize(Vertices);
        benchmark::DoNotOptimize(PrimitiveCount);
        return S_OK;
    }
    gl::TViewport HeadViewport() const override {
        gl::TViewport v{};
        v.Width = 1920;
        v.Height = 1080;
        return v;
    }
    gl::TTextureHandle InformationLayer() const override { return {}; }
};

void Setup(TZRL_WarpConfiguration& W, int Grid, int InnerPoints) {
    W.SetGridResolutionX(Grid);
    W.SetGridResolutionY(Grid);
    W.SetWarpCalcType(mctProgressiveWeighted);
    for (int i = 0; i < InnerPoints; ++i) {
        TZRL_WarpBezierPoint* a = W.AddAdditionalPointAtCentre();
        a->DestPosition = {0.5f + 0.01f * float(i), 0.45f, 0};
    }
}

void BM_WarpMeshRebuild(benchmark::State& State) {
    QTemporaryDir dir;
    TZRL_WarpConfiguration w(nullptr, dir.path() + QStringLiteral("/Bench.KTR_Warp"), wtWarp);
    Setup(w, int(State.range(0)), int(State.range(1)));
    TZRL_WarpOutputView view(w, nullptr);
    for (auto _ : State) {
        w.ForceRecalcAll(true);
        benchmark::DoNotOptimize(view.Prepare(0, 4, 1928, 1088));
    }
    State.SetItemsProcessed(State.iterations() * (State.range(0) + 1) * (State.range(0) + 1));
}
BENCHMARK(BM_WarpMeshRebuild)->Args({40, 0})->Args({40, 8})->Args({100, 0})->Unit(benchmark::kMicrosecond);

void BM_WarpFrame(benchmark::State& State) {
    QTemporaryDir dir;
    TZRL_WarpConfiguration w(nullptr, dir.path() + QStringLiteral("/Bench.KTR_Warp"), wtWarp);
    Setup(w, int(State.range(0)), int(State.range(1)));
    w.SetWarpView_KeyStoneX(5);
    TZRL_WarpOutputView view(w, nullptr);
    TNullContext context;
    for (auto _ : State)
        benchmark::DoNotOptimize(view.Render(context, 0, 0));
    State.SetItemsProcessed(State.iterations() * (State.range(0) + 1) * (State.range(0) + 1));
}
BENCHMARK(BM_WarpFrame)->Args({40, 0})->Args({100, 0})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
