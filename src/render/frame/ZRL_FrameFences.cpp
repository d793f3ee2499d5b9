#include "render/frame/ZRL_FrameFences.h"

#include <chrono>
#include <thread>

namespace marlith {

void TZRL_FrameFences::FrameBegun() {
    FBegun.fetch_add(1);
}

void TZRL_FrameFences::FrameEnded(gl::TRenderDevice& Device) {
    const int64_t frame = FBegun.load();
    TFence fence;
    fence.Frame = frame;
    if (SUCCEEDED(Device.CreateQuery(gl::TQueryKind::Event, fence.Query)) &&
        SUCCEEDED(Device.IssueQuery(fence.Query, false))) {
        FFences.push_back(fence);
    } else {
        // Without a fence the frame is waited for here.
        if (!fence.Query.IsNil())
            Device.ReleaseQuery(fence.Query);
        Device.Finish();
        Poll(Device, true, 0);
        SetDone(frame);
        return;
    }
    Poll(Device, false, 0);
}

void TZRL_FrameFences::Check(gl::TRenderDevice& Device, int64_t TimeOutMS) {
    Poll(Device, TimeOutMS > 0, TimeOutMS);
}

void TZRL_FrameFences::Drain(gl::TRenderDevice& Device, int64_t TimeOutMS) {
    Poll(Device, true, TimeOutMS);
    // What is left after the time-out is given up.
    for (const TFence& f : FFences)
        Device.ReleaseQuery(f.Query);
    FFences.clear();
    SetDone(FBegun.load());
}

void TZRL_FrameFences::Poll(gl::TRenderDevice& Device, bool Wait, int64_t TimeOutMS) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    while (!FFences.empty()) {
        const TFence f = FFences.front();
        const HRESULT state = Device.GetQueryData(f.Query, false, nullptr);
        if (state == S_FALSE) {
            if (!Wait || std::chrono::steady_clock::now() >= until)
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // Passed, or lost with the device: either way nothing waits on it.
        FFences.pop_front();
        Device.ReleaseQuery(f.Query);
        SetDone(f.Frame);
    }
}

void TZRL_FrameFences::SetDone(int64_t Frame) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (Frame <= FDone.load())
            return;
        FDone.store(Frame);
    }
    FDoneChanged.notify_all();
}

bool TZRL_FrameFences::WaitUntilDone(int64_t Frame, int64_t TimeOutMS) {
    std::unique_lock<std::mutex> lock(FLock);
    return FDoneChanged.wait_for(lock, std::chrono::milliseconds(TimeOutMS), [&] { return FDone.load() >= Frame; });
}

} // namespace marlith
