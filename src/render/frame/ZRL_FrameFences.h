#pragma once

// The frames the GPU has done. The frame thread marks the end of each frame
// it draws with an event query (a fence after the frame's last command) on
// its own context, and counts a frame as done once its fence has passed.
// Other threads stamp what they give up with the number of the frames begun
// so far: a texture a frame still reads on the GPU is cleared, refilled or
// freed only once that frame is done.
//
// Only the frame thread touches the queries; the counts are atomics any
// thread reads.

#include "platform/gl/RenderDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace marlith {

class TZRL_FrameFences {
public:
    // Frame thread: a frame begins (before its first draw).
    void FrameBegun();
    // Frame thread, after the frame's last command (its context current):
    // the fence of the frame, and the fences passed meanwhile are counted.
    void FrameEnded(gl::TRenderDevice& Device);
    // Frame thread: counts the frames whose fences have passed; with
    // TimeOutMS above 0 it waits that long at most for the frames still on
    // the GPU (before it sleeps anyway).
    void Check(gl::TRenderDevice& Device, int64_t TimeOutMS = 0);
    // Frame thread, before it lets go of its context: waits for the frames
    // still on the GPU (at most TimeOutMS) and counts them done.
    void Drain(gl::TRenderDevice& Device, int64_t TimeOutMS = 1000);

    // The frames begun so far, and how many of them the GPU has done.
    int64_t Begun() const { return FBegun.load(); }
    int64_t Done() const { return FDone.load(); }
    // Whether every frame begun up to Frame is done.
    bool IsDone(int64_t Frame) const { return FDone.load() >= Frame; }
    // Waits until the frames begun up to Frame are done, at most TimeOutMS;
    // true when they are. Never call it on the frame thread.
    bool WaitUntilDone(int64_t Frame, int64_t TimeOutMS);

private:
    void Poll(gl::TRenderDevice& Device, bool Wait, int64_t TimeOutMS);
    void SetDone(int64_t Frame);

    struct TFence {
        gl::TQueryHandle Query;
        int64_t Frame = 0;
    };
    std::atomic<int64_t> FBegun{0};
    std::atomic<int64_t> FDone{0};
    // The frame thread's own.
    std::deque<TFence> FFences;
    std::mutex FLock;
    std::condition_variable FDoneChanged;
};

} // namespace marlith
