// Frames of the renderer's running loop drawing N textured quads through its
// scene hook, against the same quads drawn and presented into a window of
// the same size straight through the render device on one thread, in the
// same run. The loop should take at most 1.2 times as long per frame.
//
// The same comparison for 20 image objects of 1024 x 1024 generated pictures
// in a 5 x 4 layout at 1920 x 1080, loaded, prepared and drawn through the
// fixed-function effect by the loop, against 20 textured quads drawn
// straight through the device: again at most 1.2 times as long. The loop
// runs with the program's multisampling setting (4 samples) and, beside it,
// without multisampling as the direct program draws.
//
// Needs an X display (GL windows); without one the benchmarks are skipped.

#include "core/CachedFile_Manager.h"
#include "core/MainThread.h"
#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"
#include "render/effects/ZRL_ShaderRendering_Effect_RendererHost.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ImageObjectCamera.h"
#include "support/PictureObjects.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

constexpr int WindowWidth = 640, WindowHeight = 360;

const char* BenchQuadVertexShader = R"(#version 450
layout(location = 0) in vec3 Position;
layout(location = 2) in vec2 TexCoord0;
layout(location = 0) out vec2 vTex;
void main() {
    vTex = TexCoord0;
    gl_Position = vec4(Position, 1.0);
}
)";

const char* BenchQuadFragmentShader = R"(#version 450
layout(location = 0) in vec2 vTex;
layout(binding = 0) uniform sampler2D Image;
layout(location = 0) out vec4 Colour;
void main() {
    Colour = texture(Image, vTex);
}
)";

struct TBenchVertex {
    float X, Y, Z, U, V;
};

// N quads in a grid, one draw each, sampling one 256 x 256 texture.
class TQuadScene {
public:
    bool Create(gl::TRenderDevice& Device, int N) {
        QString log;
        if (FAILED(Device.CreateProgram({BenchQuadVertexShader, BenchQuadFragmentShader, QStringLiteral("bench")},
                                        FProgram, log)))
            return false;
        const std::vector<gl::TVertexElement> layout{{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                                     {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
        gl::TSamplerDesc linear;
        linear.MinFilter = linear.MagFilter = D3DTEXF_LINEAR;
        gl::TTextureDesc image;
        image.Width = image.Height = 256;
        if (FAILED(Device.CreateVertexLayout(layout, FLayout)) || FAILED(Device.CreateSampler(linear, FSampler)) ||
            FAILED(Device.CreateTexture(image, FTexture)))
            return false;
        std::vector<uint32_t> texels(256 * 256);
        for (uint32_t i = 0; i < texels.size(); ++i)
            texels[i] = D3DCOLOR_ARGB(255, i & 255, (i >> 8) & 255, 128);
        if (FAILED(Device.UpdateSurface(gl::TSurfaceRef{FTexture}, gl::TRect{0, 0, 256, 256}, texels.data(), 1024)))
            return false;
        int side = 1;
        while (side * side < N)
            ++side;
        const float step = 2.0f / static_cast<float>(side);
        for (int i = 0; i < N; ++i) {
            const float x = -1.0f + step * static_cast<float>(i % side), y = 1.0f - step * static_cast<float>(i / side);
            FQuads.push_back({{{x, y, 0.5f, 0, 0}, {x + step, y, 0.5f, 1, 0}, {x, y - step, 0.5f, 0, 1},
                               {x + step, y - step, 0.5f, 1, 1}}});
        }
        return true;
    }
    void Draw(gl::TRenderDevice& Device, uint32_t Width, uint32_t Height) const {
        Device.SetViewport(gl::TViewport{0, 0, Width, Height, 0.0f, 1.0f});
        Device.SetRasterizerState(gl::TRasterizerState{});
        Device.SetDepthStencilState(gl::TDepthStencilState{false, false});
        Device.SetBlendState(gl::TBlendState{});
        Device.SetProgram(FProgram);
        Device.SetTexture(0, FTexture);
        Device.SetSampler(0, FSampler);
        Device.SetVertexLayout(FLayout);
        for (const auto& q : FQuads)
            Device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q.data(), sizeof(TBenchVertex));
    }
    void Release(gl::TRenderDevice& Device) {
        Device.ReleaseProgram(FProgram);
        Device.ReleaseVertexLayout(FLayout);
        Device.ReleaseSampler(FSampler);
        Device.ReleaseTexture(FTexture);
    }

private:
    gl::TProgramHandle FProgram;
    gl::TVertexLayoutHandle FLayout;
    gl::TSamplerHandle FSampler;
    gl::TTextureHandle FTexture;
    std::vector<std::array<TBenchVertex, 4>> FQuads;
};

bool HasDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

void ShowWindow(QWindow& Window, int Width = WindowWidth, int Height = WindowHeight) {
    Window.resize(Width, Height);
    Window.show();
    QElapsedTimer timer;
    timer.start();
    while (!Window.isExposed() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The renderer's loop on Window, initialised as the program does it (with
// its multisampling setting, or without multisampling); nil (the benchmark
// skipped) without an output device.
std::unique_ptr<TZRL_D3D_Renderer> MakeLoopRenderer(QWindow& Window, benchmark::State& State,
                                                    bool Multisampled = true) {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
    renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&Window));
    renderer->HelperWindowFactory = QtHeadWindowFactory();
    renderer->SetUseFullDesktopSizedBackbuffer(false);
    renderer->FNeedsTo_Initialize = false;
    if (!Multisampled)
        renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
    if (!renderer->Renderer_Initialize() || !renderer->OutputDevice() ||
        renderer->OutputDevice()->SwapChains().empty()) {
        State.SkipWithError("no output device");
        return nullptr;
    }
    return renderer;
}

// One iteration per frame the loop draws (Frames counts them).
void WaitForLoopFrames(benchmark::State& State, const std::atomic<int64_t>& Frames) {
    for (auto _ : State) {
        const int64_t seen = Frames.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Frames.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (Frames.load() == seen) {
            State.SkipWithError("the loop drew no frame within 5 s");
            break;
        }
    }
}

void BM_RendererLoopFrames(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    QWindow output;
    ShowWindow(output);
    auto renderer = MakeLoopRenderer(output, State);
    if (!renderer)
        return;
    const auto device = renderer->RenderDevice();
    const auto chain = renderer->OutputDevice()->SwapChains()[0];
    TQuadScene scene;
    if (!scene.Create(*device, static_cast<int>(State.range(0)))) {
        State.SkipWithError("scene not made");
        return;
    }
    device->Finish();
    std::atomic<int64_t> frames{0};
    renderer->EvRenderScene = [&](void*) {
        scene.Draw(*device, chain.Width, chain.Height);
        frames.fetch_add(1);
    };
    renderer->SetRenderer_TimerEnabled(true);
    WaitForLoopFrames(State, frames);
    State.SetLabel("baseline=BM_DirectDeviceFrames/" + std::to_string(State.range(0)) + "/real_time");
    State.counters["width"] = chain.Width;
    State.counters["height"] = chain.Height;
    renderer->SetRenderer_TimerEnabled(false);
    renderer->EvRenderScene = nullptr;
    scene.Release(*device);
    renderer.reset();
    SetRendererHostHooks({});
}

// A device of its own presenting a back buffer of the window's size into
// the window, as a minimal GL program would.
struct TDirectOutput {
    std::shared_ptr<gl::TRenderDevice> Device;
    gl::TWindowSurfaceHandle Surface;
    gl::TTextureHandle BackBuffer;
    uint32_t Width = 0, Height = 0;
    bool Create(QWindow& Window, benchmark::State& State) {
        QString error;
        Device = gl::CreateGLRenderDevice({}, error);
        if (!Device || FAILED(Device->CreateWindowSurface(static_cast<uintptr_t>(Window.winId()), Surface))) {
            State.SkipWithError("no window surface");
            return false;
        }
        Width = static_cast<uint32_t>(Window.width() * Window.devicePixelRatio());
        Height = static_cast<uint32_t>(Window.height() * Window.devicePixelRatio());
        gl::TTextureDesc back;
        back.Width = Width;
        back.Height = Height;
        back.Usage = D3DUSAGE_RENDERTARGET;
        if (FAILED(Device->CreateTexture(back, BackBuffer))) {
            State.SkipWithError("no back buffer");
            return false;
        }
        return true;
    }
    void Release() {
        Device->ReleaseTexture(BackBuffer);
        Device->ReleaseWindowSurface(Surface);
    }
};

void BM_DirectDeviceFrames(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    QWindow output;
    ShowWindow(output);
    TDirectOutput direct;
    if (!direct.Create(output, State))
        return;
    const auto& device = direct.Device;
    const uint32_t width = direct.Width, height = direct.Height;
    TQuadScene scene;
    if (!scene.Create(*device, static_cast<int>(State.range(0)))) {
        State.SkipWithError("scene not made");
        return;
    }
    const gl::TSurfaceRef target{direct.BackBuffer};
    const gl::TRect all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    for (auto _ : State) {
        device->SetRenderTargets(&target, 1, {});
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        scene.Draw(*device, width, height);
        device->PresentToWindow(direct.Surface, target, all, width, height, 0);
    }
    State.counters["width"] = width;
    State.counters["height"] = height;
    scene.Release(*device);
    direct.Release();
}


// ---------------------------------------------------------------------------
// 20 image objects of 1024 x 1024 generated pictures in a 5 x 4 layout at
// 1920 x 1080: loaded, prepared and drawn by the renderer's frame loop,
// against the same 20 textured quads drawn straight through the device.

constexpr int ImageColumns = 5, ImageRows = 4, ImageCount = ImageColumns * ImageRows, ImageSize = 1024;
constexpr int BigWidth = 1920, BigHeight = 1080;

QImage GeneratedPicture(int Index) {
    QImage img(ImageSize, ImageSize, QImage::Format_ARGB32);
    for (int y = 0; y < ImageSize; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < ImageSize; ++x)
            line[x] = qRgb((x + Index * 11) & 255, (y + Index * 23) & 255, (x ^ y) & 255);
    }
    return img;
}

// The clip-space cell of object I in the 5 x 4 layout.
void CellOf(int I, float& X0, float& Y0, float& W, float& H) {
    W = 2.0f / ImageColumns;
    H = 2.0f / ImageRows;
    X0 = -1.0f + W * float(I % ImageColumns);
    Y0 = 1.0f - H * float(I / ImageColumns + 1);
}

void RunLoopImageObjects(benchmark::State& State, bool Multisampled) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/cache"));
    auto cache = std::make_unique<TCachedFileAccessManager>(QStringLiteral("TextureCache"), QStringLiteral("KTR_BENCH_"));
    cache->SetCacheLocation(dir.path() + QStringLiteral("/cache/"));
    TextureCacheManager = cache.get();
    QWindow output;
    ShowWindow(output, BigWidth, BigHeight);
    auto renderer = MakeLoopRenderer(output, State, Multisampled);
    if (!renderer)
        return;
    renderer->FShaderRendering_Effect_Manager = MakeRendererEffectManager(renderer.get());
    auto* fixed = static_cast<TZRL_ShaderRendering_EffectTechnique*>(renderer->FShaderRenderingEffect_ObjectDraw_Default);
    if (!fixed || !fixed->GetEffect(false)) {
        State.SkipWithError("the fixed-function effect did not compile");
        return;
    }
    const auto device = renderer->RenderDevice();
    // The objects: pictures, statuses, drawers; loaded on a loader context
    // and prepared as the object loader does it.
    std::vector<std::unique_ptr<TZRL_Bitmap>> pictures;
    std::vector<std::unique_ptr<TQuovanta_CompleteObjectDeviceStatus>> statuses;
    TQuovanta_CompleteSceneDeviceStatus scene;
    std::vector<std::unique_ptr<TZRL_Object_Drawer>> drawers;
    for (int i = 0; i < ImageCount; ++i) {
        const QString file = dir.path() + QStringLiteral("/picture%1.png").arg(i);
        GeneratedPicture(i).save(file, "PNG");
        TZRL_BitmapProperties props;
        props.RGBFileName = file;
        pictures.push_back(std::make_unique<TZRL_Bitmap>());
        pictures.back()->AssignImage(props);
        auto status = std::make_unique<TQuovanta_CompleteObjectDeviceStatus>(test::PictureObjectStatus(i));
        drawers.push_back(std::make_unique<TZRL_Object_Drawer>(renderer.get(), i, status.get(), &scene));
        statuses.push_back(std::move(status));
        TZRL_D3D_ImageValues v = test::StillPictureValues(pictures.back().get(), ImageSize, 1);
        drawers.back()->ScreenImage()->SetNext_Values(v);
    }
    bool loaded = true;
    std::thread loader([&] {
        gl::TContextHandle context;
        if (FAILED(device->CreateContext(QStringLiteral("Loader"), context)) || FAILED(device->MakeCurrent(context))) {
            loaded = false;
            return;
        }
        // The renderer's own loader may take some of them first.
        for (auto& d : drawers)
            if (!d->ScreenImage()->ObjectLoaded())
                d->ScreenImage()->LoadObject();
        device->Finish();
        device->MakeCurrent({});
        device->ReleaseContext(context);
    });
    loader.join();
    const auto loadedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Loaded, and no load left queued for the renderer's own loader (an
    // object it takes later would load during the measured frames).
    const auto allLoaded = [&] {
        return std::all_of(drawers.begin(), drawers.end(), [](const auto& d) {
            return d->ScreenImage()->ObjectLoaded() && d->ScreenImage()->IDsEqual();
        });
    };
    const auto resourcesIdle = [&] {
        const TZRL_D3D_ResourceManager* m = renderer->FD3DResoureReleaseManagerThread.get();
        return !m || (m->NumElementsToCreate() == 0 && m->NumElementsToPrepare() == 0);
    };
    while (loaded && !(allLoaded() && resourcesIdle()) && std::chrono::steady_clock::now() < loadedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!loaded || !allLoaded()) {
        State.SkipWithError("the pictures did not load");
        return;
    }
    for (int i = 0; i < ImageCount; ++i) {
        TZRL_D3D_Image& image = *drawers[size_t(i)]->ScreenImage();
        drawers[size_t(i)]->ObjectAccessArea_Enter(ZRL_WaitInfinite);
        image.FNeedsFullPrepare = true;
        image.PrepareDrawing(false);
        float cx, cy, cw, ch;
        CellOf(i, cx, cy, cw, ch);
        test::FitImageGridToClipRect(*drawers[size_t(i)], cx, cy, cw, ch);
        drawers[size_t(i)]->ObjectAccessArea_Leave();
    }
    std::atomic<int64_t> frames{0};
    renderer->EvRenderScene = [&](void*) {
        for (auto& d : drawers) {
            d->PreparePerFrameData();
            d->PrepareDrawing();
            d->Draw();
        }
        frames.fetch_add(1);
    };
    renderer->SetRenderer_TimerEnabled(true);
    // The first frames compile the effect's programs.
    const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames.load() < 5 && std::chrono::steady_clock::now() < warm)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WaitForLoopFrames(State, frames);
    State.SetLabel("baseline=BM_DirectDeviceImageQuads/real_time");
    const auto chain = renderer->OutputDevice()->SwapChains()[0];
    State.counters["width"] = chain.Width;
    State.counters["height"] = chain.Height;
    renderer->SetRenderer_TimerEnabled(false);
    renderer->EvRenderScene = nullptr;
    drawers.clear();
    renderer->FShaderRendering_Effect_Manager.reset();
    renderer.reset();
    TextureCacheManager = nullptr;
    SetRendererHostHooks({});
}

// The program's own settings: the back buffer multisampled (4 samples).
void BM_RendererLoopImageObjects(benchmark::State& State) { RunLoopImageObjects(State, true); }

// The same with multisampling switched off, as the direct program draws:
// on a software rasteriser every sample costs memory traffic of its own.
void BM_RendererLoopImageObjectsSingleSampled(benchmark::State& State) { RunLoopImageObjects(State, false); }

void BM_DirectDeviceImageQuads(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    QWindow output;
    ShowWindow(output, BigWidth, BigHeight);
    TDirectOutput direct;
    if (!direct.Create(output, State))
        return;
    const auto& device = direct.Device;
    const uint32_t width = direct.Width, height = direct.Height;
    TQuadScene scene;
    if (!scene.Create(*device, 0)) {
        State.SkipWithError("scene not made");
        return;
    }
    std::vector<gl::TTextureHandle> textures(ImageCount);
    for (int i = 0; i < ImageCount; ++i) {
        gl::TTextureDesc desc;
        desc.Width = desc.Height = ImageSize;
        const QImage img = GeneratedPicture(i);
        if (FAILED(device->CreateTexture(desc, textures[size_t(i)])) ||
            FAILED(device->UpdateSurface(gl::TSurfaceRef{textures[size_t(i)]}, gl::TRect{0, 0, ImageSize, ImageSize},
                                         img.constBits(), uint32_t(img.bytesPerLine())))) {
            State.SkipWithError("textures not made");
            return;
        }
    }
    const gl::TSurfaceRef target{direct.BackBuffer};
    const gl::TRect all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    for (auto _ : State) {
        device->SetRenderTargets(&target, 1, {});
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        scene.Draw(*device, width, height);
        for (int i = 0; i < ImageCount; ++i) {
            float x, y, w, h;
            CellOf(i, x, y, w, h);
            const TBenchVertex quad[4] = {
                {x, y + h, 0.5f, 0, 0}, {x + w, y + h, 0.5f, 1, 0}, {x, y, 0.5f, 0, 1}, {x + w, y, 0.5f, 1, 1}};
            device->SetTexture(0, textures[size_t(i)]);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TBenchVertex));
        }
        device->PresentToWindow(direct.Surface, target, all, width, height, 0);
    }
    State.counters["width"] = width;
    State.counters["height"] = height;
    for (auto t : textures)
        device->ReleaseTexture(t);
    scene.Release(*device);
    direct.Release();
}

} // namespace

BENCHMARK(BM_RendererLoopFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectDeviceFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RendererLoopImageObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RendererLoopImageObjectsSingleSampled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectDeviceImageQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!HasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    RegisterMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
