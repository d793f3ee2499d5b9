#pragma once

// A video player as the video objects manager keeps it in its pool: what the
// manager hands out, takes back, walks every renderer frame and asks for its
// status. The video-on-texture player implements it; the links to a parent
// loop player (position source, blend factor, the clearing flag) are plain
// fields that the manager sets under the player's surface lock.

#include "platform/gl/RenderTypes.h"
#include "render/devices/ZRL_Renderer_Types.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace marlith {

class IZRL_PooledVideoPlayer;
class TZRL_StreamingMediaDataObject;
class TZRL_AV_LoopAndPlaylist_Player;

// Where a child of a loop player takes its stream position from.
class IZRL_PlayerPositionSource {
public:
    virtual ~IZRL_PlayerPositionSource() = default;
    // The stream position (100 ns) the source publishes for Player.
    virtual int64_t GetPlayPositionForPlayer(IZRL_PooledVideoPlayer* Player) = 0;
};

// An audio reader beside a loop player's video player, in manual control.
class IZRL_LoopAudioReader {
public:
    virtual ~IZRL_LoopAudioReader() = default;
    virtual bool ManualControl() const = 0;
    virtual void ManualControl_GotoStartPosition(int64_t Offset) = 0;
    virtual void ManualControl_Pause(int64_t Position) = 0;
    virtual void ManualControl_StartAndSyncToClockTime(int64_t Position) = 0;
    virtual void SetManualControl_Volume(double Value) = 0;
};

class IZRL_PooledVideoPlayer {
public:
    virtual ~IZRL_PooledVideoPlayer() = default;

    // Pool life.
    virtual int32_t ID() const = 0;
    virtual void SetEnabled(bool Value, bool WaitForState) = 0;
    virtual bool GetEnabled() = 0;
    virtual bool Ready() = 0;
    virtual bool Loaded() = 0;
    // Ends the player's thread; false while it still runs.
    virtual bool Destroy() = 0;

    // Assignment to a render object or a loop player.
    virtual void SetAssignedAddress(int32_t Address) = 0;
    virtual int32_t AssignedAddress() const = 0;
    virtual void SetPlayerName(const QString& Value) = 0;
    virtual QString PlayerName() const = 0;
    virtual void SetUseMultibufferEngine(bool Value) = 0;
    virtual bool UseMultibufferEngine() const = 0;
    // Under the player's description lock: the command's description (nil:
    // none) and, when given, a copy of it as the player's own.
    virtual void AssignDescription(TZRL_StreamingMediaDataObject* Description) = 0;
    virtual HRESULT SetDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents) = 0;
    virtual bool AddDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents) = 0;
    // The player's own description streams video; the player is meant to
    // stream audio.
    virtual bool OwnStreamsVideo() const = 0;
    virtual bool MeantToStreamAudio() const = 0;
    // The element name of the first video decoder its description uses
    // (empty: none known).
    virtual QString FirstUsedVideoFilter() const = 0;
    // Switches the frame output to two full frames per picture (stereo).
    virtual void SetStereo3D_2FullFramesMode(bool Value) { (void)Value; }

    // Graph and sync.
    virtual bool HasGraph() = 0;
    virtual void SetPLayerGraphEnabled(bool Value) = 0;
    virtual bool WaitForIdleAndGraphReleased(int64_t TimeOutMS) = 0;
    virtual void Resync() = 0;
    virtual void ForceResync(bool ResetMerkers) = 0;
    virtual void TriggerUpdateStreamingMediaDataObject() = 0;
    virtual int64_t CalcActualStreamPosition(bool CalledFromReceive) = 0;
    virtual void SetNeedsVideoReLoad() = 0;
    // 0 signalled, 1 time-out (a player that is not ready).
    virtual int32_t SyncVideo(bool SetUnSync, uint32_t WaitForNewState) = 0;
    virtual void SetDynamicPlaybackRate(double Rate) { (void)Rate; }

    // The renderer filter, as the frame pass uses it (nothing happens
    // without one).
    virtual bool HasRenderFilter() = 0;
    virtual HRESULT RenderNewFrame(int32_t& WaitTime, bool FullRepaint, float RenderBlendfactor) = 0;
    virtual void RenderNewFrameFinish() = 0;
    virtual bool FilterDelayed() = 0;
    virtual bool IsCurrentlySyncedPlayer() const = 0;
    virtual void FilterResetIsInSync(bool Reset) = 0;
    virtual bool FilterIsInSyncEventSet(uint32_t WaitingTime) = 0;
    virtual bool FilterGetIsInSync(int64_t RefPosition) = 0;
    virtual void ForceCheckWaitForRenderTime() = 0;
    virtual void FilterNewFrameAvailableReset() {}
    // Drops half of the multibuffer's pictures: the bytes freed (0 or less:
    // none) and the lowest buffered position afterwards.
    virtual int64_t Multibuffer_ClearHalfBufferToFreeRAM(int64_t& MinPosInBuffer) = 0;
    // Sets the multibuffer's wanted range to the empty range at Position.
    virtual void SetMultibufferRangeEmptyAt(int64_t Position) = 0;
    // The GStreamer element of that name in the player's graph (nil: none),
    // valid while the graph holds it.
    virtual void* FindFilterByName(const QString& FilterName) = 0;

    // Status texts.
    virtual bool Infos_Lock() = 0;
    virtual void Infos_Unlock() = 0;
    virtual QString CurrentSourceNameDescr() const = 0;
    virtual QString GetVideoInfoStr() = 0;

    // The player's surface lock: the manager changes its links, its
    // description and its textures under it.
    std::recursive_mutex FSurfaceAccessLock;

    // Links to a parent loop player (nil: a plain player).
    std::atomic<TZRL_AV_LoopAndPlaylist_Player*> FParent_AV_LoopAndPlaylist_Player{nullptr};
    std::atomic<bool> FParent_AV_LoopAndPlaylist_Player_SelfIndex{false};
    std::atomic<IZRL_PlayerPositionSource*> FPositionSource{nullptr};
    std::atomic<IZRL_LoopAudioReader*> FAudioPlayer{nullptr};
    std::atomic<float> FRenderFramesBlendfactor{1.0f};
    // Points at the parent's flag, or at FDummyRenderFramesNeedsClearing.
    std::atomic<std::atomic<bool>*> FRenderFramesNeedsClearingPTR{&FDummyRenderFramesNeedsClearing};
    std::atomic<bool> FDummyRenderFramesNeedsClearing{false};
    // The effect technique the player draws with.
    QString FUsedVideoEffectTechnique;
};

} // namespace marlith
