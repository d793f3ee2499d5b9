// Frames of the renderer's running loop drawing N textured quads through its
// scene hook, against the same quads drawn and presented into a window of
// the same size straight through the render device on one thread, in the
// same run. The loop should take at most 1.2 times as long per frame.
//
// The same comparison for 20 image objects of 1024 x 1024 generated pictures
// in a 5 x 4 layout at 1920 x 1080, loaded, prepared and drawn through the
// fixed-function effect by the loop, against 20 textured quads drawn
// straight through the device: again at most 1.2 times as long ("ratio", the
// two measured in alternating blocks of the same run). The loop runs with the
// program's multisampling setting (4 samples) and, beside it, without
// multisampling as the direct program draws; the direct program drawing
// multisampled shows what the samples alone cost on the device, and the
// multisampled loop's "ratio_same_samples" compares it with the direct
// program drawing with the same 4 samples in the same blocks.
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
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "support/ImageObjectCamera.h"
#include "support/PictureObjects.h"
#include "support/StartLogo.h"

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
#include <condition_variable>
#include <deque>
#include <mutex>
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
// its multisampling setting, or without multisampling) and parked; nil (the benchmark
// skipped) without an output device. Without DesktopSizedBackbuffer the back
// buffer has the window's size rather than the program's default of the
// desktop's, so that a window smaller than the screen draws as many pixels
// as the direct program's back buffer of the window's size.
std::unique_ptr<TZRL_D3D_Renderer> MakeLoopRenderer(QWindow& Window, benchmark::State& State,
                                                    bool Multisampled = true, bool DesktopSizedBackbuffer = false) {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    SetRendererHostHooks(hooks);
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr);
    renderer->SetRenderWindow(std::make_shared<TZRL_QtRenderWindow>(&Window));
    renderer->HelperWindowFactory = QtHeadWindowFactory();
    renderer->SetUseFullDesktopSizedBackbuffer(DesktopSizedBackbuffer);
    renderer->FNeedsTo_Initialize = false;
    if (!Multisampled)
        renderer->FUsed_MultisamplingType = D3DMULTISAMPLE_NONE;
    if (!renderer->Renderer_Initialize() || !renderer->OutputDevice() ||
        renderer->OutputDevice()->SwapChains().empty()) {
        State.SkipWithError("no output device");
        return nullptr;
    }
    // Initialisation leaves the loop running; it is parked so that the
    // caller hands it its scene before the loop draws with it.
    if (!renderer->SetRenderer_TimerEnabled(false)) {
        State.SkipWithError("the loop did not stop");
        return nullptr;
    }
    return renderer;
}

// A started renderer fades its logo in and out over the first 10 s of its
// frames, through the information layer, which takes the head picture the
// long way round (resolved into the head texture, then drawn with the layer
// over it); a show's steady frames come after it. The logo is not what is
// measured: it is ended, and the loop (running) seen past it within 30 s;
// false when it was not.
bool WaitForStartLogoFaded(TZRL_D3D_Renderer& Renderer) {
    test::EndStartLogo(Renderer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Renderer.TimeForInfosToFadeOut.load() != ZRL_LogoFadeIdle &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Renderer.TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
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
    if (WaitForStartLogoFaded(*renderer))
        WaitForLoopFrames(State, frames);
    else
        State.SkipWithError("the start-up logo did not fade out within 30 s");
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
// against the same 20 textured quads drawn straight through a device of
// their own.
//
// Both sides are made once in the run and kept to its end, and the loop's
// frames are measured in blocks alternating with blocks of the direct
// program's frames: a busy spell of the machine (other work on the cores the
// software rasteriser's threads share) then falls on both sides alike, and
// the ratio of the two in the same blocks ("ratio") is steady where two
// figures measured a minute apart are not. Only the side being measured
// draws, and only its window is mapped: both windows have the screen's size,
// and a window under another would present into nothing (the X server clips
// the picture away) and cost nothing.

constexpr int ImageColumns = 5, ImageRows = 4, ImageCount = ImageColumns * ImageRows, ImageSize = 1024;
constexpr int BigWidth = 1920, BigHeight = 1080;
// Frames of one side before the other side's turn.
constexpr int FramesPerBlock = 5;
// The loop with multisampling may take at most this many times as long per
// frame as the direct program.
constexpr double RatioGoal = 1.2;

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

void HideWindow(QWindow& Window) {
    Window.hide();
    QElapsedTimer timer;
    timer.start();
    while (Window.isExposed() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

double SecondsBetween(std::chrono::steady_clock::time_point A, std::chrono::steady_clock::time_point B) {
    return std::chrono::duration<double>(B - A).count();
}

// The renderer's loop drawing the 20 image objects into a window of its own,
// with the program's multisampling setting or without multisampling.
class TLoopImageSide {
public:
    explicit TLoopImageSide(bool Multisampled) : FMultisampled(Multisampled) {}
    ~TLoopImageSide() {
        if (FRenderer) {
            FRenderer->SetRenderer_TimerEnabled(false);
            FRenderer->EvRenderScene = nullptr;
        }
        FDrawers.clear();
        if (FRenderer)
            FRenderer->FShaderRendering_Effect_Manager.reset();
        FRenderer.reset();
        TextureCacheManager = nullptr;
        SetRendererHostHooks({});
    }
    bool Multisampled() const { return FMultisampled; }

    bool Create(benchmark::State& State) {
        QDir().mkpath(FDir.path() + QStringLiteral("/cache"));
        FCache = std::make_unique<TCachedFileAccessManager>(QStringLiteral("TextureCache"), QStringLiteral("KTR_BENCH_"));
        FCache->SetCacheLocation(FDir.path() + QStringLiteral("/cache/"));
        TextureCacheManager = FCache.get();
        ShowWindow(FWindow, BigWidth, BigHeight);
        // The program's default back buffer, of the desktop's size: the
        // multisampled target and the picture presented keep the window's
        // size, as the direct program's do.
        FRenderer = MakeLoopRenderer(FWindow, State, FMultisampled, true);
        if (!FRenderer)
            return false;
        FRenderer->FShaderRendering_Effect_Manager = MakeRendererEffectManager(FRenderer.get());
        auto* fixed =
            static_cast<TZRL_ShaderRendering_EffectTechnique*>(FRenderer->FShaderRenderingEffect_ObjectDraw_Default);
        if (!fixed || !fixed->GetEffect(false)) {
            State.SkipWithError("the fixed-function effect did not compile");
            return false;
        }
        const auto device = FRenderer->RenderDevice();
        // The objects: pictures, statuses, drawers; loaded on a loader context
        // and prepared as the object loader does it.
        for (int i = 0; i < ImageCount; ++i) {
            const QString file = FDir.path() + QStringLiteral("/picture%1.png").arg(i);
            GeneratedPicture(i).save(file, "PNG");
            TZRL_BitmapProperties props;
            props.RGBFileName = file;
            FPictures.push_back(std::make_unique<TZRL_Bitmap>());
            FPictures.back()->AssignImage(props);
            auto status = std::make_unique<TQuovanta_CompleteObjectDeviceStatus>(test::PictureObjectStatus(i));
            FDrawers.push_back(std::make_unique<TZRL_Object_Drawer>(FRenderer.get(), i, status.get(), &FScene));
            FStatuses.push_back(std::move(status));
            TZRL_D3D_ImageValues v = test::StillPictureValues(FPictures.back().get(), ImageSize, 1);
            FDrawers.back()->ScreenImage()->SetNext_Values(v);
        }
        bool loaded = true;
        std::thread loader([&] {
            gl::TContextHandle context;
            if (FAILED(device->CreateContext(QStringLiteral("Loader"), context)) || FAILED(device->MakeCurrent(context))) {
                loaded = false;
                return;
            }
            // The renderer's own loader may take some of them first.
            for (auto& d : FDrawers)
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
            return std::all_of(FDrawers.begin(), FDrawers.end(), [](const auto& d) {
                return d->ScreenImage()->ObjectLoaded() && d->ScreenImage()->IDsEqual();
            });
        };
        const auto resourcesIdle = [&] {
            const TZRL_D3D_ResourceManager* m = FRenderer->FD3DResoureReleaseManagerThread.get();
            return !m || (m->NumElementsToCreate() == 0 && m->NumElementsToPrepare() == 0);
        };
        while (loaded && !(allLoaded() && resourcesIdle()) && std::chrono::steady_clock::now() < loadedBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!loaded || !allLoaded()) {
            State.SkipWithError("the pictures did not load");
            return false;
        }
        for (int i = 0; i < ImageCount; ++i) {
            TZRL_D3D_Image& image = *FDrawers[size_t(i)]->ScreenImage();
            FDrawers[size_t(i)]->ObjectAccessArea_Enter(ZRL_WaitInfinite);
            image.FNeedsFullPrepare = true;
            image.PrepareDrawing(false);
            float cx, cy, cw, ch;
            CellOf(i, cx, cy, cw, ch);
            test::FitImageGridToClipRect(*FDrawers[size_t(i)], cx, cy, cw, ch);
            FDrawers[size_t(i)]->ObjectAccessArea_Leave();
        }
        FRenderer->EvRenderScene = [this](void*) {
            const auto begun = std::chrono::steady_clock::now();
            for (auto& d : FDrawers) {
                d->PreparePerFrameData();
                d->PrepareDrawing();
                d->Draw();
            }
            {
                std::lock_guard<std::mutex> lock(FFramesLock);
                FFrameStarts.push_back(begun);
            }
            FFrameDrawn.notify_one();
        };
        // The first frames compile the effect's programs; the frames measured
        // come after the start-up logo.
        if (!Resume() || !WaitForFrames(5)) {
            State.SkipWithError("the loop drew no frame");
            return false;
        }
        if (!WaitForStartLogoFaded(*FRenderer)) {
            State.SkipWithError("the start-up logo did not fade out within 30 s");
            return false;
        }
        Pause();
        const auto chain = FRenderer->OutputDevice()->SwapChains()[0];
        Width = chain.Width;
        Height = chain.Height;
        return true;
    }

    // The window mapped and the loop drawing; true once it drew a frame, the
    // start of the frames NextFrameSeconds measures.
    bool Resume() {
        ShowWindow(FWindow, BigWidth, BigHeight);
        {
            std::lock_guard<std::mutex> lock(FFramesLock);
            FFrameStarts.clear();
        }
        FRenderer->SetRenderer_TimerEnabled(true);
        return WaitForFrames(1);
    }

    // The loop stopped after its frame, its window unmapped.
    void Pause() {
        FRenderer->SetRenderer_TimerEnabled(false);
        HideWindow(FWindow);
    }

    // The time from the start of the last frame measured (or of the first
    // after Resume) to the start of the next; below 0 when none came.
    double NextFrameSeconds() {
        if (!WaitForFrames(2))
            return -1;
        std::lock_guard<std::mutex> lock(FFramesLock);
        const double seconds = SecondsBetween(FFrameStarts[0], FFrameStarts[1]);
        FFrameStarts.pop_front();
        return seconds;
    }

    uint32_t Width = 0, Height = 0;

private:
    // Waits (at most 5 s) until the frames not yet measured are N or more.
    bool WaitForFrames(size_t N) {
        std::unique_lock<std::mutex> lock(FFramesLock);
        return FFrameDrawn.wait_for(lock, std::chrono::seconds(5), [&] { return FFrameStarts.size() >= N; });
    }

    const bool FMultisampled;
    QTemporaryDir FDir;
    std::unique_ptr<TCachedFileAccessManager> FCache;
    QWindow FWindow;
    std::unique_ptr<TZRL_D3D_Renderer> FRenderer;
    std::vector<std::unique_ptr<TZRL_Bitmap>> FPictures;
    std::vector<std::unique_ptr<TQuovanta_CompleteObjectDeviceStatus>> FStatuses;
    TQuovanta_CompleteSceneDeviceStatus FScene;
    std::vector<std::unique_ptr<TZRL_Object_Drawer>> FDrawers;
    std::mutex FFramesLock;
    std::condition_variable FFrameDrawn;
    std::deque<std::chrono::steady_clock::time_point> FFrameStarts;
};

// The minimal GL program: the same 20 pictures as textures of a device of
// its own, drawn as quads into a back buffer of the window's size and
// presented into its window, one frame after the other on one thread.
class TDirectImageSide {
public:
    ~TDirectImageSide() {
        if (!FOutput.Device)
            return;
        Bind();
        for (auto t : FTextures)
            FOutput.Device->ReleaseTexture(t);
        for (auto t : {FMultisampled, FMultisampledDepth})
            if (!t.IsNil())
                FOutput.Device->ReleaseTexture(t);
        FScene.Release(*FOutput.Device);
        FOutput.Release();
    }

    bool Create(benchmark::State& State) {
        ShowWindow(FWindow, BigWidth, BigHeight);
        if (!FOutput.Create(FWindow, State))
            return false;
        const auto& device = FOutput.Device;
        if (!FScene.Create(*device, 0)) {
            State.SkipWithError("scene not made");
            return false;
        }
        FTextures.resize(ImageCount);
        for (int i = 0; i < ImageCount; ++i) {
            gl::TTextureDesc desc;
            desc.Width = desc.Height = ImageSize;
            const QImage img = GeneratedPicture(i);
            if (FAILED(device->CreateTexture(desc, FTextures[size_t(i)])) ||
                FAILED(device->UpdateSurface(gl::TSurfaceRef{FTextures[size_t(i)]}, gl::TRect{0, 0, ImageSize, ImageSize},
                                             img.constBits(), uint32_t(img.bytesPerLine())))) {
                State.SkipWithError("textures not made");
                return false;
            }
        }
        // The same frame drawn multisampled: a colour and a depth buffer of
        // 4 samples, cleared, drawn into and resolved into the back buffer.
        gl::TTextureDesc samples;
        samples.Width = FOutput.Width;
        samples.Height = FOutput.Height;
        samples.Usage = D3DUSAGE_RENDERTARGET;
        samples.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
        gl::TTextureDesc depthSamples = samples;
        depthSamples.Usage = D3DUSAGE_DEPTHSTENCIL;
        depthSamples.Format = D3DFMT_D24S8;
        if (FAILED(device->CreateTexture(samples, FMultisampled)) ||
            FAILED(device->CreateTexture(depthSamples, FMultisampledDepth))) {
            State.SkipWithError("no multisampled target");
            return false;
        }
        device->Finish();
        Hide();
        return true;
    }

    // The window mapped, one frame drawn (the first after mapping is not
    // measured, as the loop's first frame after it resumes is not).
    void Show() {
        ShowWindow(FWindow, BigWidth, BigHeight);
        Bind();
        Frame();
    }
    void Hide() { HideWindow(FWindow); }

    double FrameSeconds(bool Multisampled = false) {
        const auto begun = std::chrono::steady_clock::now();
        Frame(Multisampled);
        return SecondsBetween(begun, std::chrono::steady_clock::now());
    }

    uint32_t Width() const { return FOutput.Width; }
    uint32_t Height() const { return FOutput.Height; }

private:
    // The device's context current on this thread again: the renderer takes
    // the thread's GL binding when it is made.
    void Bind() { FOutput.Device->MakeCurrent(FOutput.Device->MainContext()); }

    void Frame(bool Multisampled = false) {
        const auto& device = FOutput.Device;
        const uint32_t width = FOutput.Width, height = FOutput.Height;
        const gl::TSurfaceRef back{FOutput.BackBuffer};
        const gl::TSurfaceRef target = Multisampled ? gl::TSurfaceRef{FMultisampled} : back;
        const gl::TSurfaceRef depth = Multisampled ? gl::TSurfaceRef{FMultisampledDepth} : gl::TSurfaceRef{};
        device->SetRenderTargets(&target, 1, depth);
        device->Clear(D3DCLEAR_TARGET | (Multisampled ? uint32_t(D3DCLEAR_ZBUFFER) : 0u), 0xFF000000u, 1.0f, 0);
        FScene.Draw(*device, width, height);
        for (int i = 0; i < ImageCount; ++i) {
            float x, y, w, h;
            CellOf(i, x, y, w, h);
            const TBenchVertex quad[4] = {
                {x, y + h, 0.5f, 0, 0}, {x + w, y + h, 0.5f, 1, 0}, {x, y, 0.5f, 0, 1}, {x + w, y, 0.5f, 1, 1}};
            device->SetTexture(0, FTextures[size_t(i)]);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TBenchVertex));
        }
        if (Multisampled)
            device->StretchRect(target, nullptr, back, nullptr, D3DTEXF_NONE);
        device->PresentToWindow(FOutput.Surface, back, gl::TRect{0, 0, int32_t(width), int32_t(height)}, width, height,
                                0);
    }

    QWindow FWindow;
    TDirectOutput FOutput;
    TQuadScene FScene;
    std::vector<gl::TTextureHandle> FTextures;
    gl::TTextureHandle FMultisampled, FMultisampledDepth;
};

// Both sides, made by the first image benchmark and kept to the end of the
// run; one loop at a time (the multisampled and the single-sampled one).
struct TImageStage {
    std::unique_ptr<TDirectImageSide> Direct;
    std::unique_ptr<TLoopImageSide> Loop;
};
std::unique_ptr<TImageStage> ImageStage;

TDirectImageSide* DirectImageSide(benchmark::State& State) {
    if (!HasDisplay()) {
        State.SkipWithError("no X display");
        return nullptr;
    }
    if (!ImageStage)
        ImageStage = std::make_unique<TImageStage>();
    if (!ImageStage->Direct) {
        auto direct = std::make_unique<TDirectImageSide>();
        if (!direct->Create(State))
            return nullptr;
        ImageStage->Direct = std::move(direct);
    }
    return ImageStage->Direct.get();
}

TLoopImageSide* LoopImageSide(benchmark::State& State, bool Multisampled) {
    if (!DirectImageSide(State))
        return nullptr;
    if (!ImageStage->Loop || ImageStage->Loop->Multisampled() != Multisampled) {
        ImageStage->Loop.reset();
        auto loop = std::make_unique<TLoopImageSide>(Multisampled);
        if (!loop->Create(State))
            return nullptr;
        ImageStage->Loop = std::move(loop);
    }
    return ImageStage->Loop.get();
}

double Median(std::vector<double> V) {
    if (V.empty())
        return 0;
    const auto middle = V.begin() + std::ptrdiff_t(V.size() / 2);
    std::nth_element(V.begin(), middle, V.end());
    return *middle;
}

// One iteration per frame of the loop, its frames in blocks alternating with
// blocks of the direct program's frames. The counters give the median frame
// of each side in the same run and their ratio: a frame that a busy moment
// of the machine stretched moves a median no more than any other frame.
void RunLoopImageObjects(benchmark::State& State, bool Multisampled) {
    TLoopImageSide* loop = LoopImageSide(State, Multisampled);
    TDirectImageSide* direct = loop ? DirectImageSide(State) : nullptr;
    if (!direct)
        return;
    std::vector<double> loopFrames, directFrames, directMultisampledFrames;
    int inBlock = FramesPerBlock;
    for (auto _ : State) {
        if (inBlock == FramesPerBlock) {
            direct->Show();
            for (int i = 0; i < FramesPerBlock; ++i) {
                directFrames.push_back(direct->FrameSeconds());
                // The multisampled loop also against the direct program
                // drawing with the same samples, in the same blocks.
                if (Multisampled)
                    directMultisampledFrames.push_back(direct->FrameSeconds(true));
            }
            direct->Hide();
            if (!loop->Resume()) {
                State.SkipWithError("the loop drew no frame within 5 s");
                break;
            }
            inBlock = 0;
        }
        const double seconds = loop->NextFrameSeconds();
        if (seconds < 0) {
            State.SkipWithError("the loop drew no frame within 5 s");
            break;
        }
        State.SetIterationTime(seconds);
        loopFrames.push_back(seconds);
        if (++inBlock == FramesPerBlock)
            loop->Pause();
    }
    if (inBlock != FramesPerBlock)
        loop->Pause();
    State.SetLabel("baseline=BM_DirectDeviceImageQuads/manual_time");
    State.counters["width"] = loop->Width;
    State.counters["height"] = loop->Height;
    const double loopMedian = Median(loopFrames), directMedian = Median(directFrames);
    if (loopMedian > 0 && directMedian > 0) {
        State.counters["median_ms"] = loopMedian * 1000.0;
        State.counters["direct_median_ms"] = directMedian * 1000.0;
        State.counters["ratio"] = loopMedian / directMedian;
        if (Multisampled)
            State.counters["goal_max_ratio"] = RatioGoal;
    }
    const double directMultisampledMedian = Median(directMultisampledFrames);
    if (loopMedian > 0 && directMultisampledMedian > 0) {
        State.counters["direct_multisampled_median_ms"] = directMultisampledMedian * 1000.0;
        State.counters["ratio_same_samples"] = loopMedian / directMultisampledMedian;
    }
}

// The program's own settings: the back buffer multisampled (4 samples).
void BM_RendererLoopImageObjects(benchmark::State& State) { RunLoopImageObjects(State, true); }

// The same with multisampling switched off, as the direct program draws:
// on a software rasteriser every sample costs memory traffic of its own.
void BM_RendererLoopImageObjectsSingleSampled(benchmark::State& State) { RunLoopImageObjects(State, false); }

// The direct program alone (the loop stopped, its window unmapped).
void BM_DirectDeviceImageQuads(benchmark::State& State) {
    TDirectImageSide* direct = DirectImageSide(State);
    if (!direct)
        return;
    direct->Show();
    for (auto _ : State)
        State.SetIterationTime(direct->FrameSeconds());
    direct->Hide();
    State.counters["width"] = direct->Width();
    State.counters["height"] = direct->Height();
}

// The direct program drawing multisampled as the program's default does
// (4 samples, with a depth buffer of 4 samples, resolved into the back
// buffer), its frames alternating with single-sampled ones; "ratio" is the
// multisampled frames' median over the single-sampled ones' in the same run: what the samples alone cost on this device, a floor for the loop's
// multisampled frames against the direct program.
void BM_DirectDeviceImageQuadsMultisampled(benchmark::State& State) {
    TDirectImageSide* direct = DirectImageSide(State);
    if (!direct)
        return;
    direct->Show();
    std::vector<double> single, multi;
    for (auto _ : State) {
        single.push_back(direct->FrameSeconds(false));
        multi.push_back(direct->FrameSeconds(true));
        State.SetIterationTime(multi.back());
    }
    direct->Hide();
    State.SetLabel("baseline=BM_DirectDeviceImageQuads/manual_time");
    State.counters["width"] = direct->Width();
    State.counters["height"] = direct->Height();
    const double singleMedian = Median(single), multiMedian = Median(multi);
    if (singleMedian > 0 && multiMedian > 0) {
        State.counters["median_ms"] = multiMedian * 1000.0;
        State.counters["single_median_ms"] = singleMedian * 1000.0;
        State.counters["ratio"] = multiMedian / singleMedian;
    }
}

} // namespace

BENCHMARK(BM_RendererLoopFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectDeviceFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed frame counts: the image benchmarks build their sides once, and 8
// blocks of the loop's frames alternate with 8 of the direct program's.
BENCHMARK(BM_RendererLoopImageObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8 * FramesPerBlock);
BENCHMARK(BM_RendererLoopImageObjectsSingleSampled)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8 * FramesPerBlock);
BENCHMARK(BM_DirectDeviceImageQuads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_DirectDeviceImageQuadsMultisampled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

int main(int argc, char** argv) {
    if (!HasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    RegisterMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ImageStage.reset();
    benchmark::Shutdown();
    return 0;
}
