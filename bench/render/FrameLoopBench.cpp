// Frames of the renderer's running loop drawing N textured quads through its
// scene hook, against the same quads drawn and presented into a window of
// the same size straight through the render device on one thread, in the
// same run. The loop should take at most 1.2 times as long per frame.
//
// Needs an X display (GL windows); without one the benchmarks are skipped.

#include "platform/gl/GLRenderDevice.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "render/devices/ZRL_RendererHost.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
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

void ShowWindow(QWindow& Window) {
    Window.resize(WindowWidth, WindowHeight);
    Window.show();
    QElapsedTimer timer;
    timer.start();
    while (!Window.isExposed() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_RendererLoopFrames(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    QWindow output;
    ShowWindow(output);
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
    renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&output));
    renderer->HelperWindowFactory = QtHeadWindowFactory();
    renderer->SetUseFullDesktopSizedBackbuffer(false);
    renderer->FNeedsTo_Initialize = false;
    if (!renderer->Renderer_Initialize() || !renderer->OutputDevice() ||
        renderer->OutputDevice()->SwapChains().empty()) {
        State.SkipWithError("no output device");
        return;
    }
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
    for (auto _ : State) {
        const int64_t seen = frames.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (frames.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (frames.load() == seen) {
            State.SkipWithError("the loop drew no frame within 5 s");
            break;
        }
    }
    State.counters["width"] = chain.Width;
    State.counters["height"] = chain.Height;
    renderer->SetRenderer_TimerEnabled(false);
    renderer->EvRenderScene = nullptr;
    scene.Release(*device);
    renderer.reset();
    SetRendererHostHooks({});
}

void BM_DirectDeviceFrames(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return;
    }
    QWindow output;
    ShowWindow(output);
    QString error;
    const auto device = gl::CreateGLRenderDevice({}, error);
    gl::TWindowSurfaceHandle surface;
    if (!device || FAILED(device->CreateWindowSurface(static_cast<uintptr_t>(output.winId()), surface))) {
        State.SkipWithError("no window surface");
        return;
    }
    const auto width = static_cast<uint32_t>(output.width() * output.devicePixelRatio());
    const auto height = static_cast<uint32_t>(output.height() * output.devicePixelRatio());
    gl::TTextureDesc back;
    back.Width = width;
    back.Height = height;
    back.Usage = D3DUSAGE_RENDERTARGET;
    gl::TTextureHandle backBuffer;
    TQuadScene scene;
    if (FAILED(device->CreateTexture(back, backBuffer)) || !scene.Create(*device, static_cast<int>(State.range(0)))) {
        State.SkipWithError("scene not made");
        return;
    }
    const gl::TSurfaceRef target{backBuffer};
    const gl::TRect all{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    for (auto _ : State) {
        device->SetRenderTargets(&target, 1, {});
        device->Clear(D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        scene.Draw(*device, width, height);
        device->PresentToWindow(surface, target, all, width, height, 0);
    }
    State.counters["width"] = width;
    State.counters["height"] = height;
    scene.Release(*device);
    device->ReleaseTexture(backBuffer);
    device->ReleaseWindowSurface(surface);
}

} // namespace

BENCHMARK(BM_RendererLoopFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectDeviceFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!HasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
