#pragma once

// What a video-on-texture player needs of the program around it: the scene
// manager's play position and status, the render objects' image reload, the
// video objects manager that owns the players, and the renderer. Each is a
// small interface so the player runs (and is tested) without the engines
// above it; the engines implement them.

#include "core/Global_StartupManager.h"
#include "platform/gl/RenderDevice.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace marlith {

class IZRL_VideoRenderFilterDevice;
class TZRL_VideoPlayer;
class TZRL_VideoOnTexture_Player;
class TZRL_ShaderRendering_EffectTechnique;

// The scene manager as a player sees it.
class IZRL_VideoPlayerScene {
public:
    virtual ~IZRL_VideoPlayerScene() = default;
    // The timeline's play position, 100-ns units.
    virtual int64_t GetPlayPosition() = 0;
    virtual TMediaStatus Status() = 0;
    // The video offset of the object device at an address, seconds.
    virtual float ObjectDeviceVideoOffset(int32_t Address) {
        (void)Address;
        return 0.0f;
    }
    // Makes the screen image of the object device at an address reload.
    virtual void ForceObjectDeviceImageUpdate(int32_t Address) { (void)Address; }
};

// The video objects manager that owns the players.
class IZRL_VideoObjectsManager {
public:
    virtual ~IZRL_VideoObjectsManager() = default;
    // Players that are opening or waiting for their pipeline.
    std::atomic<int32_t> FNumBusyPlayers{0};
    // The player whose stream paces the renderer (-1: none).
    std::atomic<int32_t> FCurrentlySyncedPlayerID{-1};
    // Unloads of different players follow each other: a player waits up to
    // TimeOutMS for its turn and gives it back when done.
    virtual bool WaitForSerialUnload(int64_t TimeOutMS) {
        (void)TimeOutMS;
        return true;
    }
    virtual void SetSerialUnload() {}
    // How far a stream may lag behind before it is sought, ms.
    virtual int64_t DefaultMaxDelayMS() { return 2000; }
    // The player is gone; it leaves the manager's lists.
    virtual void RemoveVideoOnTexturePlayer(TZRL_VideoOnTexture_Player* Player) { (void)Player; }
    // A player's multibuffer ran short of memory; the bytes freed.
    virtual int64_t Multibuffer_ClearHalfBufferToFreeRAM() { return 0; }
};

// The renderer as a player sees it.
class IZRL_VideoPlayerRenderer {
public:
    virtual ~IZRL_VideoPlayerRenderer() = default;
    // Whether a render device exists.
    virtual bool D3D_DeviceIfAny() = 0;
    // The device the player's video render filter works for.
    virtual IZRL_VideoRenderFilterDevice* VideoFilterDevice() = 0;
    virtual bool InfoMode() { return false; }
    virtual void VideoPlayerAdd(TZRL_VideoPlayer* Player) = 0;
    virtual void VideoPlayerRemove(TZRL_VideoPlayer* Player) = 0;
    // The multibuffer defaults, 100-ns units.
    virtual int64_t Multibuffer_TotalLength() { return 1000000; }
    virtual TZRL_FrameBlendingTechnique Multibuffer_FrameBlendingTechnique() { return fbtShiftedLinearBlend; }
    // The device the frames are drawn with (its context current on the
    // render thread), the built-in video-source effect (nullptr: frames
    // are drawn with the plain texture program, RGB formats only), the
    // refresh interval and whether destinations are cleared before the
    // first draw of a renderer frame.
    virtual std::shared_ptr<gl::TRenderDevice> RenderDevice() { return nullptr; }
    virtual TZRL_ShaderRendering_EffectTechnique* VideoSourceRendererEffect() { return nullptr; }
    virtual float CurrentRefreshIntervalMS() { return 1000.0f / 60.0f; }
    virtual bool RenderFramesNeedsClearing() { return false; }
    // The renderer draws frame by frame, each frame waited for by a caller.
    virtual bool WaitForUpdatedAndWaiting() { return false; }
};

} // namespace marlith
