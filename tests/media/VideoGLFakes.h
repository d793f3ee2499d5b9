/*
 * Lets a test steer a player through plain public members and wait for results that arrive from
 * other threads. The renderer answers the player and the effect manager from the same Device, so
 * Device is set first, the effect manager is built on it, and Effect is then taken from that
 * manager.
 */
#pragma once

// The scene and renderer a video player sees in the GL tests: a settable
// play position, the llvmpipe device and the video-source effect.

#include "VideoRenderFakes.h"

#include "media/ZRL_VideoOnTexture_Interfaces.h"
#include "render/effects/ZRL_ShaderRendering_Effect.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace marlith::test {

class TGLScene final : public IZRL_VideoPlayerScene {
public:
    // Atomic, because a test moves it while other threads may be reading it.
    std::atomic<int64_t> Position{0};
    int64_t GetPlayPosition() override { return Position; }
    TMediaStatus Status() override { return msPlaying; }
};

class TGLRenderer final : public IZRL_VideoPlayerRenderer, public TZRL_EffectManagerHost {
public:
    TFakeVideoDevice FilterDevice;
    std::shared_ptr<gl::TRenderDevice> Device;
    // Not owned: it must not be used once the effect manager is gone.
    TZRL_ShaderRendering_EffectTechnique* Effect = nullptr;
    bool D3D_DeviceIfAny() override { return true; }
    IZRL_VideoRenderFilterDevice* VideoFilterDevice() override { return &FilterDevice; }
    void VideoPlayerAdd(TZRL_VideoPlayer*) override {}
    void VideoPlayerRemove(TZRL_VideoPlayer*) override {}
    std::shared_ptr<gl::TRenderDevice> RenderDevice() override { return Device; }
    TZRL_ShaderRendering_EffectTechnique* VideoSourceRendererEffect() override { return Effect; }
    bool RenderFramesNeedsClearing() override { return true; }
    std::shared_ptr<gl::TRenderDevice> EffectDevice() override { return Device; }
    bool EffectRendererInitialized() override { return true; }
    bool EffectDeviceIfReady() override { return true; }
};

// Polls a condition for up to 20 s.
template <typename F>
bool Eventually(F Condition) {
    // The condition's own run time comes on top of the 2000 sleeps of 10 ms.
    for (int i = 0; i < 2000; ++i) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, after the final sleep.
    return Condition();
}

} // namespace marlith::test
