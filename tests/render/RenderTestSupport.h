#pragma once

// Helpers of the renderer tests: a clock the test drives by hand, a capture
// of the log lines, and renderer objects that record when they are made and
// freed.

#include "core/Global_Log.h"
#include "core/Monitors.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Sync.h"
#include "render/devices/ZRL_RenderWindow.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace marlith {
class TCachedFileAccessManager;
}

namespace marlith::test {

// The image sources' texture cache in a folder of the test's own, installed
// for the scope's life.
class TTextureCacheScope {
public:
    explicit TTextureCacheScope(const QString& Folder);
    ~TTextureCacheScope();
    TTextureCacheScope(const TTextureCacheScope&) = delete;
    TTextureCacheScope& operator=(const TTextureCacheScope&) = delete;

private:
    std::unique_ptr<TCachedFileAccessManager> FCache;
};

// Virtual time: a wait that would block runs the actions scheduled up to
// its deadline (as other threads would), then either returns when its
// condition holds or jumps to the deadline. Nothing sleeps.
class TTestClock final : public TZRLClock {
public:
    int64_t NowMS() override {
        std::lock_guard<std::mutex> lock(FLock);
        return FNowUS / 1000;
    }
    int64_t NowMicroseconds() override {
        std::lock_guard<std::mutex> lock(FLock);
        return FNowUS;
    }
    bool WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        if (Ready())
            return true;
        RecordWait(TimeOutMS);
        const int64_t deadline = NowMS() + TimeOutMS;
        while (auto action = TakeActionUntil(deadline)) {
            Lock.unlock();
            action();
            Lock.lock();
            if (Ready())
                return true;
        }
        Advance(deadline);
        return Ready();
    }
    void Sleep(int64_t MS) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            Sleeps.push_back(MS);
        }
        const int64_t deadline = NowMS() + MS;
        while (auto action = TakeActionUntil(deadline))
            action();
        Advance(deadline);
    }
    void Yield() override {
        std::lock_guard<std::mutex> lock(FLock);
        FNowUS += 10;
    }

    // Runs Action when the virtual time reaches AtMS.
    void At(int64_t AtMS, std::function<void()> Action) {
        std::lock_guard<std::mutex> lock(FLock);
        FActions.emplace(AtMS, std::move(Action));
    }
    void SetNowMS(int64_t MS) {
        std::lock_guard<std::mutex> lock(FLock);
        FNowUS = MS * 1000;
    }
    std::vector<int64_t> TakeWaits() {
        std::lock_guard<std::mutex> lock(FLock);
        auto w = std::move(Waits);
        Waits.clear();
        return w;
    }

    std::vector<int64_t> Waits; // time-outs of the waits that blocked
    std::vector<int64_t> Sleeps;

private:
    void RecordWait(int64_t TimeOutMS) {
        std::lock_guard<std::mutex> lock(FLock);
        Waits.push_back(TimeOutMS);
    }
    std::function<void()> TakeActionUntil(int64_t DeadlineMS) {
        std::lock_guard<std::mutex> lock(FLock);
        if (FActions.empty() || FActions.begin()->first > DeadlineMS)
            return {};
        auto it = FActions.begin();
        FNowUS = std::max(FNowUS, it->first * 1000);
        auto action = std::move(it->second);
        FActions.erase(it);
        return action;
    }
    void Advance(int64_t ToMS) {
        std::lock_guard<std::mutex> lock(FLock);
        FNowUS = std::max(FNowUS, ToMS * 1000);
    }

    std::mutex FLock;
    int64_t FNowUS = 0;
    std::multimap<int64_t, std::function<void()>> FActions;
};

// Collects the log lines (text and source) while it lives; other records
// can be added to the same list to check their order against the log.
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // "Text" of every line, and "[Source] Text".
    QStringList Texts() const;
    QStringList Lines() const;
    // Records a line of the test's own.
    static void Note(const QString& Text);
    void Clear();
    bool Contains(const QString& Text) const { return Texts().contains(Text); }
    int Count(const QString& Text) const { return static_cast<int>(Texts().count(Text)); }

private:
    TLogHookProc FPrevious;
};

// A render window and the screens the test makes up.
class TFakeRenderWindow final : public TZRL_RenderWindow {
public:
    uintptr_t Handle() const override { return Id; }
    QRect Bounds() const override { return Frame; }
    QRect ClientRectOnScreen() const override { return Frame; }
    bool Visible() const override { return Shown; }
    bool Minimized() const override { return Iconic; }
    bool Borderless() const override { return NoBorder; }
    void SetBorderless(bool Value) override { NoBorder = Value; }
    void SetBounds(const QRect& Bounds) override { Frame = Bounds; }
    void SetVisible(bool Value) override { Shown = Value; }
    void Repaint() override {}

    uintptr_t Id = 0x1001;
    QRect Frame{100, 100, 800, 600};
    bool Shown = true, Iconic = false, NoBorder = false;
};

class TFakeMonitors final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        if (Fails)
            throw std::runtime_error("no screens");
        return List;
    }
    TMonitorList List;
    bool Fails = false;
};

// Installs component factories for the life of the object and restores the
// previous ones afterwards.
class TFactoriesScope {
public:
    explicit TFactoriesScope(TZRL_RendererComponentFactories Factories)
        : FPrevious(RendererComponentFactories()) {
        SetRendererComponentFactories(std::move(Factories));
    }
    ~TFactoriesScope() { SetRendererComponentFactories(FPrevious); }

private:
    TZRL_RendererComponentFactories FPrevious;
};

// Factories whose objects note "create <Name>" and "free <Name>" in the log
// capture.
TZRL_RendererComponentFactories RecordingFactories();

// The host of a running program (ready, not shutting down, every access
// granted) for the life of the object.
class TRunningHostScope {
public:
    TRunningHostScope();
    ~TRunningHostScope();
    TRunningHostScope(const TRunningHostScope&) = delete;
    TRunningHostScope& operator=(const TRunningHostScope&) = delete;
};

// A renderer on Device, initialised, that loads objects: with a clock no
// thread of its own runs, without one its threads do.
std::unique_ptr<TZRL_D3D_Renderer> InitialisedRenderer(TZRLClock* UseClock,
                                                       const std::shared_ptr<gl::TRenderDevice>& Device);

// A renderer on a GL Device whose image objects the test loads itself on
// loader threads (RunOnLoaderThread): initialised, its resource-release
// thread running, no other thread of its own.
std::unique_ptr<TZRL_D3D_Renderer> LoaderTestRenderer(TZRLClock& Clock, const std::shared_ptr<gl::TRenderDevice>& Device);
// Runs Work on a thread with its own GL context of Device, as the object
// loader thread does, and waits for it.
void RunOnLoaderThread(const std::shared_ptr<gl::TRenderDevice>& Device, const std::function<void()>& Work);

} // namespace marlith::test
