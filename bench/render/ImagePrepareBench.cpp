// The per-frame vertex stages of a 256 x 256-cell picture grid with two
// modifier images and smooth normals: on the calling thread alone, on the
// render-prepare pool over the core's executer with three threads, and on
// the scene manager's own worker pool with three threads. The share
// benchmarks run the inline stages and a pool alternately in the same run
// and report the pool's time as a share of the inline time (the aim is at
// most 0.5).

#include "core/CachedFile_Manager.h"
#include "core/ZRL_MultithreadExecuter_Manager.h"
#include "core/ZRL_Sync.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Grid.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "render/objects/ZRL_ModifierImage.h"
#include "scene/ZRL_RenderPrepareHelperThreadManager.h"
#include "support/WallClock.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

using namespace marlith;

namespace {

// Answers only modifier lookups; every other query reports that there is no device. The map holds
// plain pointers into TScene's ModifierStatus and Keepers, so it owns nothing and its entries are
// good only while those live.
class TDevices final : public IZRL_ImageDeviceDirectory {
public:
    bool ObjectDevice(int32_t, TZRL_ImageObjectDeviceRef&) override { return false; }
    void InteractivityValue_Reset(int32_t) override {}
    bool ModifierDevice(int32_t Nr, TQuovanta_CompleteModifierDeviceStatus*& Status,
                        TZRL_D3D_ImageServer_ModifierImage*& Image) override {
        // A lookup with find, not operator[], so an unknown number adds no empty entry. On a miss
        // both output references keep whatever the caller had in them.
        const auto it = Modifiers.find(Nr);
        if (it == Modifiers.end())
            return false;
        Status = it->second.first;
        Image = it->second.second;
        return true;
    }
    TQuovanta_CompleteLightDeviceStatus* LightDevice(int32_t) override { return nullptr; }
    bool LightDeviceEnabled(int32_t) override { return false; }
    bool NetworkClientConnectedSlave() override { return false; }
    std::map<int32_t, std::pair<TQuovanta_CompleteModifierDeviceStatus*, TZRL_D3D_ImageServer_ModifierImage*>>
        Modifiers;
};

// A grid object as loading leaves it, with two modifiers on it.
struct TScene {
    // Cells along each axis. Two triangles per cell give 2 * 256 * 256 = 131072 triangles and
    // 393216 vertices.
    static constexpr int32_t Cells = 256;
    test::TWallClock Clock;
    std::unique_ptr<TZRL_D3D_Renderer> Renderer;
    TQuovanta_CompleteObjectDeviceStatus Status;
    TQuovanta_CompleteSceneDeviceStatus Scene;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
    QTemporaryDir Dir;
    std::unique_ptr<TCachedFileAccessManager> Cache;
    TDevices Devices;
    // The keepers and the device map receive the addresses of these elements, so the scene has to
    // stay where it was built.
    std::array<TQuovanta_CompleteModifierDeviceStatus, 2> ModifierStatus;
    std::array<std::unique_ptr<TZRL_Bitmap>, 2> Pictures;
    std::array<std::unique_ptr<TZRL_ModifierImage_Keeper>, 2> Keepers;

    TScene() {
        QDir().mkpath(Dir.path() + QStringLiteral("/cache"));
        Cache = std::make_unique<TCachedFileAccessManager>(QStringLiteral("TextureCache"), QStringLiteral("KTR_BENCH_"));
        Cache->SetCacheLocation(Dir.path() + QStringLiteral("/cache/"));
        // A global plain pointer to the cache owned here; the destructor clears it before the
        // cache goes.
        TextureCacheManager = Cache.get();
        Renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
        // Set by hand, as nothing in this constructor runs an initialisation of the renderer. The
        // destructor takes it back before the renderer is destroyed.
        Renderer->FRenderer_Initialized = true;
        Renderer->FUseMultithreading = true;
        Status.Address = 3;
        Status.S.Scale = {1.0f, 1.0f, 1.0f};
        for (auto& m : Status.Actual_MaskCoordsDeviceStatus)
            m.Scale.u = m.Scale.v = 1.0f;
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer.get(), 3, &Status, &Scene);
        TZRL_D3D_Image& image = *Drawer->ScreenImage();

        TZRL_GridLayout layout;
        layout.Width = layout.Height = 1022;
        layout.UsedSizeX = layout.UsedSizeY = 1022;
        // The picture plus a border of 1 on both sides fills the texture: 1022 + 2 * 1 = 1024.
        layout.TextureWidth = layout.TextureHeight = 1024;
        layout.Border = 1;
        layout.SubQuadsX = layout.SubQuadsY = Cells;
        layout.Scale = GridWorldScale(1.0, 1.0, layout.Width, layout.Height, false);
        layout.Mask1To1 = MaskOneToOneFactors(1.0);
        const int32_t triangles = 2 * Cells * Cells;
        // Both lists get their full size first, because BuildImageGrid receives bare data pointers
        // and cannot grow them.
        image.FObjectTriangleList.assign(size_t(triangles), TZRL_D3D_VertexTriangle{});
        image.FObjectTriangleList_AdditionalInfos.assign(size_t(triangles), TZRL_D3D_VertexTriangle_AdditionalInfos{});
        BuildImageGrid(layout, image.FObjectTriangleList.data(), image.FObjectTriangleList_AdditionalInfos.data());
        // The index takes the triangles in the order BuildImageGrid wrote them; no sort happens
        // here. It points into the additional infos, so resizing that list afterwards would leave
        // the index and whatever was built from it dangling.
        image.FObjectTriangleList_YXSortedIndexes.resize(size_t(triangles));
        for (size_t k = 0; k < image.FObjectTriangleList_AdditionalInfos.size(); ++k)
            image.FObjectTriangleList_YXSortedIndexes[k] = &image.FObjectTriangleList_AdditionalInfos[k];
        BuildTriangleNeighbourLists(image.FObjectTriangleList_YXSortedIndexes, 2 * Cells, Cells);
        // The counts have to agree with the lists above: 512 triangles per row times 256 rows is
        // 131072.
        image.FNumTrianglesX = 2 * Cells;
        image.FNumTrianglesY = Cells;
        image.FTriangleListCount = triangles;
        image.FVertexListCount = 3 * triangles;
        image.FLayoutType = qvltImage;
        image.FHas_AssignedData = true;
        image.FObjectLoaded = true;
        image.ResetIDs();

        // Read in pairs by position: modifier 0 drives mitPosZ from misVertexPos, modifier 1
        // drives mitTex0UV from misXYZBallXYZ.
        const TModifierImageTarget targets[] = {mitPosZ, mitTex0UV};
        const TModifierImageSource sources[] = {misVertexPos, misXYZBallXYZ};
        for (int i = 0; i < 2; ++i) {
            QImage ramp(130, 130, QImage::Format_ARGB32);
            // The mask makes the ramps wrap. With i = 0 red climbs by 3 and restarts at x = 86
            // (258 becomes 2); green climbs by 5 and restarts at y = 52 (260 becomes 4).
            for (int y = 0; y < 130; ++y)
                for (int x = 0; x < 130; ++x)
                    ramp.setPixel(x, y, qRgba((x * (i + 3)) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF, 255));
            // The picture goes through a real file because the bitmap is given a file name, not
            // pixels. It lies in the temporary directory and disappears with it.
            const QString file = Dir.path() + QStringLiteral("/modifier%1.png").arg(i);
            ramp.save(file, "PNG");
            TZRL_BitmapProperties props;
            props.RGBFileName = file;
            Pictures[size_t(i)] = std::make_unique<TZRL_Bitmap>();
            Pictures[size_t(i)]->AssignImage(props);
            TQuovanta_CompleteModifierDeviceStatus& ms = ModifierStatus[size_t(i)];
            ms.S.Target = targets[i];
            ms.S.Source = sources[i];
            ms.S.EffectFactor = 0.3f;
            ms.S.EffectOffset = 0.5f;
            ms.S.Scale.u = ms.S.Scale.v = 1.0f;
            ms.S.Rotation = 20.0f * float(i);
            // The number 10 + i must be the same in the keeper, in the device map and in the
            // object's list of used modifiers, since ModifierDevice finds the image by it.
            Keepers[size_t(i)] = std::make_unique<TZRL_ModifierImage_Keeper>(Renderer.get(), &ms, 10 + i);
            TZRL_D3D_ImageServer_ModifierImage* m = Keepers[size_t(i)]->ModifierImage();
            m->Assign_ModifierImage(100, Pictures[size_t(i)].get(), false);
            m->LoadObject();
            Devices.Modifiers[10 + i] = {&ms, m};
            Status.S.SetParametersStatus.UsedModifiers.Modifiers[size_t(i)] = {0, 10 + i};
        }
        Status.S.SetParametersStatus.UsedModifiers.ModifiersCount = 2;
        // Comes last, when the map already holds both modifiers.
        SetImageDeviceDirectory(&Devices);
    }
    ~TScene() {
        // The order matters: first the global directory lets go of Devices, then the drawer goes
        // before the keepers. Left to member order, the keepers would be destroyed first. The
        // renderer, whose pointer both were given, outlives them.
        SetImageDeviceDirectory(nullptr);
        Drawer.reset();
        for (auto& k : Keepers)
            k.reset();
        Renderer->SetRenderPrepareHelperPool(nullptr);
        Renderer->FRenderer_Initialized = false;
        TextureCacheManager = nullptr;
    }
    // One full preparation: every stage over the whole list.
    void Prepare() {
        TZRL_D3D_Image& image = *Drawer->ScreenImage();
        // Raised on each call, so that no run depends on the state the previous one left behind.
        image.FNeedsFullPrepare = true;
        image.PrepareDrawing(true);
    }
};

TScene& Scene() {
    // Built on the first call and shared by the benchmarks that ask for it. They call it ahead of
    // their timing loop, so the set-up is not measured. It lives until the program exits, longer
    // than any pool.
    static TScene scene;
    return scene;
}

double Seconds(const std::function<void()>& Work, int Runs) {
    // A steady clock, so changes to the system time cannot distort the span. The result is the
    // total for all runs, not the mean.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Runs; ++i)
        Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImageStages_Inline(benchmark::State& state) {
    TScene& scene = Scene();
    TZRL_InlineRenderPrepareHelperPool pool;
    scene.Renderer->SetRenderPrepareHelperPool(&pool);
    for (auto _ : state)
        scene.Prepare();
    // The pool is a local and the scene is not, so the renderer has to drop the pointer before
    // this function returns.
    scene.Renderer->SetRenderPrepareHelperPool(nullptr);
}
BENCHMARK(BM_ImageStages_Inline)->Unit(benchmark::kMillisecond);

void BM_ImageStages_Pool3(benchmark::State& state) {
    TScene& scene = Scene();
    // Declared before the pool that refers to it, and therefore destroyed after it. The threads
    // are set up outside the timing loop.
    TZRL_MultithreadExecuter_ThreadManager executer(3);
    TZRL_ExecuterRenderPrepareHelperPool pool(executer);
    scene.Renderer->SetRenderPrepareHelperPool(&pool);
    for (auto _ : state)
        scene.Prepare();
    scene.Renderer->SetRenderPrepareHelperPool(nullptr);
}
BENCHMARK(BM_ImageStages_Pool3)->Unit(benchmark::kMillisecond);

// The scene manager's pool: three workers beside the calling thread.
std::unique_ptr<TZRL_RenderPrepareHelperThreadManager> ScenePool3() {
    auto pool = std::make_unique<TZRL_RenderPrepareHelperThreadManager>(nullptr, 4);
    pool->SetRenderPrepareHelperThreadCount_Used(3);
    return pool;
}

void BM_ImageStages_ScenePool3(benchmark::State& state) {
    TScene& scene = Scene();
    const auto pool = ScenePool3();
    scene.Renderer->SetRenderPrepareHelperPool(pool.get());
    for (auto _ : state)
        scene.Prepare();
    scene.Renderer->SetRenderPrepareHelperPool(nullptr);
}
BENCHMARK(BM_ImageStages_ScenePool3)->Unit(benchmark::kMillisecond);

// One task with nothing to do on the scene manager's pool: what a stage
// pays for waking the workers and waiting for them to leave.
void BM_EmptyTask_ScenePool3(benchmark::State& state) {
    const auto pool = ScenePool3();
    // Atomic because several threads may run the task at once. The second callback puts the
    // counter back to -1.
    std::atomic<int32_t> counter{-1};
    for (auto _ : state)
        pool->Execute_Multithreaded([&] { benchmark::DoNotOptimize(counter.fetch_add(1)); },
                                    [&] { counter.store(-1); }, true, true, false, nullptr,
                                    ZRL_RenderPrepare_Infinite);
}
BENCHMARK(BM_EmptyTask_ScenePool3)->Unit(benchmark::kMicrosecond);

// Both in the same run, alternating, so that a busy machine weighs on both.
void PoolShareOfInline(benchmark::State& state, IZRL_RenderPrepareHelperPool& Pool) {
    TScene& scene = Scene();
    TZRL_InlineRenderPrepareHelperPool inlinePool;
    auto& pool = Pool;
    // Sums over all iterations, so the share is a ratio of totals. Inline times of 10 and 30 ms
    // against pool times of 6 and 12 ms give 18 / 40 = 0.45, where averaging the two ratios would
    // give 0.5.
    double inlineSeconds = 0.0, poolSeconds = 0.0;
    for (auto _ : state) {
        // Switching pools lies outside both measured spans. The benchmark's own time per iteration
        // covers an inline and a pool run together, so only the counter tells them apart.
        scene.Renderer->SetRenderPrepareHelperPool(&inlinePool);
        inlineSeconds += Seconds([&] { scene.Prepare(); }, 1);
        scene.Renderer->SetRenderPrepareHelperPool(&pool);
        poolSeconds += Seconds([&] { scene.Prepare(); }, 1);
    }
    scene.Renderer->SetRenderPrepareHelperPool(nullptr);
    // Without any measured inline time the share is reported as 0 instead of dividing by zero.
    state.counters["PoolToInline"] = inlineSeconds > 0.0 ? poolSeconds / inlineSeconds : 0.0;
    // Only printed beside the result for comparison; exceeding it does not fail the run.
    state.counters["goal_max_PoolToInline"] = 0.5;
}

void BM_ImageStages_PoolShareOfInline(benchmark::State& state) {
    TZRL_MultithreadExecuter_ThreadManager executer(3);
    TZRL_ExecuterRenderPrepareHelperPool pool(executer);
    PoolShareOfInline(state, pool);
}
BENCHMARK(BM_ImageStages_PoolShareOfInline)->Unit(benchmark::kMillisecond);

void BM_ImageStages_ScenePoolShareOfInline(benchmark::State& state) {
    // Owned here for the whole measurement; PoolShareOfInline detaches it from the renderer before
    // returning.
    const auto pool = ScenePool3();
    PoolShareOfInline(state, *pool);
}
BENCHMARK(BM_ImageStages_ScenePoolShareOfInline)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
