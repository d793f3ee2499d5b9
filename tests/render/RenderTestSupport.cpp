/*
 * Gives the renderer tests log recording, swapped-in globals and ready-made renderers. Log lines
 * that arrive through CaptureHook and notes that the recording objects write through
 * TLogCapture::Note end up in the same two file-level lists, under one lock, so a test can compare
 * the order in which components are made and freed with the log around them. The scope classes
 * change a program-wide hook or pointer in the constructor and undo that in the destructor, so
 * they have to outlive the code that relies on them. The two renderer builders set state flags by
 * hand instead of running an initialisation.
 */
#include "RenderTestSupport.h"

#include "core/CachedFile_Manager.h"
#include <QDir>
#include <gtest/gtest.h>
#include <thread>
#include "render/objects/ZRL_Bitmap_Class.h"

#include "render/devices/ZRL_D3D_OutputDevice.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"
#include "render/devices/ZRL_RendererHost.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_PermanentObjectsManager.h"

namespace marlith::test {

namespace {

// Guards both lists below, since log lines may come from several threads. Both lists grow under
// one hold of the lock, so entry n of one belongs to entry n of the other.
std::mutex CaptureLock;
QStringList CaptureTexts;
QStringList CaptureLines;

// The two flags of the hook are ignored. Text "done" from source "Loader" is stored as "done" and
// as "[Loader] done".
void CaptureHook(const QString& Text, bool, const QString& Source, bool) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureTexts << Text;
    CaptureLines << QStringLiteral("[") + Source + QStringLiteral("] ") + Text;
}

class TRecordingComponent final : public TZRL_RendererComponent {
public:
    // The note reads FName because Name has already been moved from when the body runs.
    explicit TRecordingComponent(QString Name) : FName(std::move(Name)) {
        TLogCapture::Note(QStringLiteral("create ") + FName);
    }
    ~TRecordingComponent() override { TLogCapture::Note(QStringLiteral("free ") + FName); }

private:
    QString FName;
};

// Here and in the recording classes below, "create" is noted after the real base class has been
// constructed and "free" before its destructor starts, so whatever the base logs while closing
// down comes after "free".
class TRecordingRenderThread final : public TZRL_D3D_RenderTimerThread {
public:
    explicit TRecordingRenderThread(TZRL_D3D_Renderer* R) : TZRL_D3D_RenderTimerThread(R) {
        TLogCapture::Note(QStringLiteral("create RenderThread"));
    }
    ~TRecordingRenderThread() override { TLogCapture::Note(QStringLiteral("free RenderThread")); }
};

class TRecordingObjectLoader final : public TZRL_D3D_ObjectLoaderThread {
public:
    explicit TRecordingObjectLoader(TZRL_D3D_Renderer* R) : TZRL_D3D_ObjectLoaderThread(R) {
        TLogCapture::Note(QStringLiteral("create ObjectLoader"));
    }
    ~TRecordingObjectLoader() override { TLogCapture::Note(QStringLiteral("free ObjectLoader")); }
};

class TRecordingResourceManager final : public TZRL_D3D_ResourceManager {
public:
    explicit TRecordingResourceManager(TZRL_D3D_Renderer* R) : TZRL_D3D_ResourceManager(R) {
        TLogCapture::Note(QStringLiteral("create ResourceManager"));
    }
    ~TRecordingResourceManager() override { TLogCapture::Note(QStringLiteral("free ResourceManager")); }
};

class TRecordingPermanentObjects final : public TZRL_PermanentObjectsManager {
public:
    explicit TRecordingPermanentObjects(TZRL_D3D_Renderer* R) : TZRL_PermanentObjectsManager(R) {
        TLogCapture::Note(QStringLiteral("create PermanentObjects"));
    }
    ~TRecordingPermanentObjects() override { TLogCapture::Note(QStringLiteral("free PermanentObjects")); }
};

// The lambda keeps its own QString, so the factory does not depend on the lifetime of Name. The
// renderer argument is ignored.
TZRL_RendererComponentFactories::TComponentFactory Recording(const char* Name) {
    const QString name = QString::fromLatin1(Name);
    return [name](TZRL_D3D_Renderer*) { return std::make_unique<TRecordingComponent>(name); };
}

} // namespace

// FPrevious has to be read before SetLogHook replaces the hook. The lists are shared by all
// captures, so constructing a second one also empties what the first has collected.
TLogCapture::TLogCapture() : FPrevious(GetLogHook()) {
    Clear();
    SetLogHook(CaptureHook);
}

TLogCapture::~TLogCapture() {
    SetLogHook(FPrevious);
}

// Returns a copy made under the lock, so the caller can walk through it while other threads go on
// logging.
QStringList TLogCapture::Texts() const {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return CaptureTexts;
}

QStringList TLogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return CaptureLines;
}

// Goes into both lists without a source prefix, which keeps their indexes in step. It is static,
// so it records even when no capture exists.
void TLogCapture::Note(const QString& Text) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureTexts << Text;
    CaptureLines << Text;
}

void TLogCapture::Clear() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureTexts.clear();
    CaptureLines.clear();
}

// The first four derive from the real classes and keep their behaviour; the named ones below are
// bare components that do nothing but note their life.
TZRL_RendererComponentFactories RecordingFactories() {
    TZRL_RendererComponentFactories f;
    f.ResourceManager = [](TZRL_D3D_Renderer* R) { return std::make_unique<TRecordingResourceManager>(R); };
    f.ObjectLoader = [](TZRL_D3D_Renderer* R) { return std::make_unique<TRecordingObjectLoader>(R); };
    f.RenderThread = [](TZRL_D3D_Renderer* R) { return std::make_unique<TRecordingRenderThread>(R); };
    f.PermanentObjectsManager = [](TZRL_D3D_Renderer* R) {
        return std::make_unique<TRecordingPermanentObjects>(R);
    };
    f.OverlayFont = Recording("OverlayFont");
    f.PresetManager = Recording("PresetManager");
    f.WarpManager = Recording("WarpManager");
    f.SoftedgeMaskManager = Recording("SoftedgeMaskManager");
    f.EffectManager = Recording("EffectManager");
    f.RendertargetsToClearList = Recording("RendertargetsToClearList");
    f.OpenVRManager = Recording("OpenVRManager");
    f.VideoEngine = Recording("VideoEngine");
    return f;
}

// SyncAccess grants access without touching the counter it is handed.
TRunningHostScope::TRunningHostScope() {
    TZRL_RendererHostHooks hooks;
    hooks.ProgramNotReady = [] { return false; };
    hooks.ShutdownInProgress = [] { return false; };
    hooks.SyncAccess = [](bool, std::atomic<int32_t>&, bool, uint32_t) { return true; };
    SetRendererHostHooks(hooks);
}

// Installs empty hooks, not the earlier ones, so an inner scope would also end the effect of an
// outer one.
TRunningHostScope::~TRunningHostScope() {
    SetRendererHostHooks({});
}

std::unique_ptr<TZRL_D3D_Renderer> InitialisedRenderer(TZRLClock* UseClock,
                                                       const std::shared_ptr<gl::TRenderDevice>& Device) {
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, UseClock);
    renderer->SetRenderDevice(Device);
    renderer->SetOutputDevice(std::make_shared<TZRL_OutputDevice>(Device));
    renderer->FRenderer_Initialized = true;
    renderer->FNeedsTo_Initialize = false;
    return renderer;
}

// Unlike InitialisedRenderer, this sets no output device and leaves FNeedsTo_Initialize as the
// constructor made it.
std::unique_ptr<TZRL_D3D_Renderer> LoaderTestRenderer(TZRLClock& Clock, const std::shared_ptr<gl::TRenderDevice>& Device) {
    auto renderer = std::make_unique<TZRL_D3D_Renderer>(nullptr, &Clock);
    renderer->SetRenderDevice(Device);
    renderer->FRenderer_Initialized = true;
    renderer->FD3DResoureReleaseManagerThread->Start();
    return renderer;
}

void RunOnLoaderThread(const std::shared_ptr<gl::TRenderDevice>& Device, const std::function<void()>& Work) {
    // Capturing by reference holds because join below returns before the arguments go away. A
    // failed ASSERT leaves just this lambda: Work is skipped, the failure is recorded and the
    // calling test goes on.
    std::thread loader([&] {
        gl::TContextHandle context;
        ASSERT_EQ(Device->CreateContext(QStringLiteral("Loader"), context), D3D_OK);
        ASSERT_EQ(Device->MakeCurrent(context), D3D_OK);
        Work();
        // Waits for the GL commands of Work, so other contexts find its results complete, then
        // unbinds the context before releasing it.
        Device->Finish();
        Device->MakeCurrent({});
        Device->ReleaseContext(context);
    });
    loader.join();
}

TTextureCacheScope::TTextureCacheScope(const QString& Folder) {
    QDir().mkpath(Folder);
    FCache = std::make_unique<TCachedFileAccessManager>(QStringLiteral("TextureCache"), QStringLiteral("KTR_CI_"));
    FCache->SetCacheLocation(Folder + QLatin1Char('/'));
    // Published last, when the cache already has its location.
    TextureCacheManager = FCache.get();
}

TTextureCacheScope::~TTextureCacheScope() {
    // The destructor body runs before FCache is destroyed, so the global pointer never points at a
    // freed cache.
    TextureCacheManager = nullptr;
}

} // namespace marlith::test
