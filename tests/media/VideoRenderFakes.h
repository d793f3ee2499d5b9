#pragma once

// Recording fakes of the renderer device and the player as the video render
// filter sees them.

#include "media/ZRL_VideoOnTexture_Output.h"
#include "media/ZRL_VideoRenderFilter.h"

#include <QRect>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <utility>
#include <mutex>
#include <set>
#include <vector>

namespace marlith::test {

class TFakeVideoDevice final : public IZRL_VideoRenderFilterDevice {
public:
    std::set<D3DFORMAT> FFormats{D3DFMT_L8, D3DFMT_L16, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
    int32_t FKeepFreeMB = 500;
    std::atomic<bool> FReady{true};
    bool IsSupportedVideoTextureFormat(D3DFORMAT Format) const override { return FFormats.count(Format) > 0; }
    bool DeviceIfReady() const override { return FReady; }
    int32_t VideoMultibufferKeepRAMFreeMB() const override { return FKeepFreeMB; }
};

class TFakeVideoPlayer final : public IZRL_VideoRenderFilterPlayer {
public:
    mutable std::mutex FLock;
    std::vector<int64_t> FUploads; // start times of the back buffer's pending uploads
    std::vector<QRect> FAdjusted;
    int FRemoved = 0;
    int FEndReached = 0;
    int64_t FSeek = 0;
    TZRL_VideoSampleDataPtr FLast;

    // Set by the test while the streaming thread asks.
    std::atomic<bool> FHasBackBuffer{true};

    int64_t SeekedActualPosition() const override { return FSeek; }
    bool HasVideoBackBuffer() const override { return FHasBackBuffer; }
    void SetBackBufferPendingUpload(const TZRL_VideoSampleDataPtr& Data) override {
        std::lock_guard lock(FLock);
        FUploads.push_back(Data->FStartTime);
        FLast = Data;
    }
    void AdjustVideoBackBufferData(const QRect& Rect) override {
        std::lock_guard lock(FLock);
        FAdjusted.push_back(Rect);
    }
    void RemoveVideoRendererReference(TZRL_VideoRenderFilter*) override { ++FRemoved; }
    void Multibuffer_RendererSignalsEndPositionReached() override { ++FEndReached; }
    size_t Uploads() const {
        std::lock_guard lock(FLock);
        return FUploads.size();
    }
};

} // namespace marlith::test

namespace marlith::test {

// Time that passes only when somebody waits: a wait that is not answered
// within a few real milliseconds counts as its whole time-out. Every
// time-out asked for is kept.
class TStepClock final : public TZRLClock {
public:
    std::atomic<int64_t> Now{0};
    int64_t NowMS() override { return Now; }
    int64_t NowMicroseconds() override { return Now * 1000; }
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        if (Ready())
            return true;
        {
            std::lock_guard waits(FWaitsCS);
            FWaits.push_back(TimeOutMS);
        }
        Cond.wait_for(Lock, std::chrono::milliseconds(std::min<int64_t>(TimeOutMS, 20)), Ready);
        if (!Ready())
            Now += TimeOutMS;
        return Ready();
    }
    void Sleep(int64_t MS) override { Now += MS; }
    void Yield() override { std::this_thread::yield(); }
    std::vector<int64_t> Waits() {
        std::lock_guard waits(FWaitsCS);
        return FWaits;
    }

private:
    std::mutex FWaitsCS;
    std::vector<int64_t> FWaits;
};

// A video player whose stream position stands at Position, or moves with
// the clock (one clock millisecond, one millisecond of stream).
class TFakeTimedPlayer final : public IZRL_VideoRenderFilterPlayer {
public:
    explicit TFakeTimedPlayer(TStepClock& Clock) : FClock(Clock) {}
    std::atomic<int64_t> Position{0};
    std::atomic<bool> FollowsClock{false}, Clockless{false}, Playing{true};
    std::atomic<int> Uploads{0};

    // Set: frames are drawn into this output.
    TZRL_VideoTextureOutput* Output = nullptr;

    bool IsVideoPlayer() const override { return true; }
    bool IsClockless() const override { return Clockless; }
    bool StatusIsPlaying() const override { return Playing; }
    int64_t CalcActualStreamPosition(bool) override { return Position + (FollowsClock ? FClock.Now * 10000 : 0); }
    void SetBackBufferPendingUpload(const TZRL_VideoSampleDataPtr& Data) override {
        ++Uploads;
        std::lock_guard lock(FPendingCS);
        FPending = Data;
    }
    TZRL_VideoSampleDataPtr TakeBackBufferPendingUpload() override {
        TZRL_VideoSampleDataPtr taken;
        {
            std::lock_guard lock(FPendingCS);
            taken = std::move(FPending);
        }
        // Set: what the sink does while the render side has just taken a frame.
        if (taken && AfterTake)
            std::exchange(AfterTake, nullptr)();
        return taken;
    }
    bool HasBackBufferPendingUpload() override {
        std::lock_guard lock(FPendingCS);
        return FPending != nullptr;
    }
    TZRL_VideoTextureOutput* VideoTextureOutput() override { return Output; }
    bool ReadyForRendering() override { return Output != nullptr; }
    std::function<void()> AfterTake;

private:
    TStepClock& FClock;
    std::mutex FPendingCS;
    TZRL_VideoSampleDataPtr FPending;
};

// A frame held by reference, as the sink hands it over: one small plane.
class TFakeHeldFrame final : public gst::THeldFrame {
public:
    explicit TFakeHeldFrame(int64_t StreamTime) {
        FView.PlaneCount = 1;
        FView.Planes[0] = FPixels;
        FView.Strides[0] = FView.RowBytes[0] = 4;
        FView.Rows[0] = 4;
        FView.Width = FView.Height = 4;
        FView.StreamTime = StreamTime;
    }

private:
    uint8_t FPixels[16] = {};
};

} // namespace marlith::test
