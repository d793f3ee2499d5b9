#pragma once

// The video engine of the renderer: a pool of video players handed out to
// render objects and taken back, the loop and playlist players that play
// media on the master live clock, the per-frame pass that brings newly
// arrived frames into the players' textures and the render-helper thread
// that can run it asynchronously. The renderer makes the one manager as its
// "VideoEngine" component.

#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/ProgramHooks.h"
#include "core/ZRL_Sync.h"
#include "media/ZRL_VideoOnTexture_Interfaces.h"
#include "media/ZRL_VideoOnTexture_LiveSync.h"
#include "media/ZRL_VideoOnTexture_LoopTimeline.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace marlith {

class TGlobal_VideoObjectsManager;
class TStreamingMediaEnvironment;
class TZRL_ThreadContext;
class TZRL_StreamingMediaDataObject;

// A list of pooled players that locks itself; duplicates are ignored.
class TZRL_PooledPlayerList {
public:
    void Add(IZRL_PooledVideoPlayer* P);
    void Insert(IZRL_PooledVideoPlayer* P); // at the front
    bool Remove(IZRL_PooledVideoPlayer* P);
    IZRL_PooledVideoPlayer* TakeFirst();
    std::vector<IZRL_PooledVideoPlayer*> Items() const;
    int32_t Count() const;

private:
    mutable std::mutex FLock;
    std::vector<IZRL_PooledVideoPlayer*> FItems;
};

enum TZRL_AV_LoopAndPlaylist_Player_Action : uint8_t {
    avpaIdle,
    avpaReloadPlayer,
    avpaResyncPlayer,
    avpaUnloadAndFreePlayer
};

// What a loop player needs of the program around it.
struct TZRL_VideoEngineServices {
    static constexpr const char* HookOwner = "TZRL_VideoEngineServices";
    // The position of live-clock stream 0 (100 ns).
    THook<int64_t()> LiveClockNow{HookOwner, "LiveClockNow"};
    // The play position of the scene (100 ns); without it the renderer's.
    THook<int64_t()> PlayPosition{HookOwner, "PlayPosition"};
    // The object device of an address: reload its image, forget its
    // live-stream base time, find another device's base time.
    THook<void(int32_t Address)> ForceObjectDeviceImageUpdate{HookOwner, "ForceObjectDeviceImageUpdate"};
    // The video offset of the object device of an address (seconds; any
    // thread): its video plays that much further on than the timeline.
    THook<float(int32_t Address)> ObjectDeviceVideoOffset{HookOwner, "ObjectDeviceVideoOffset"};
    THook<void(int32_t Address)> LiveStreamBaseTimeReset{HookOwner, "LiveStreamBaseTimeReset"};
    THook<bool(int32_t SkipAddress, int64_t StartPos, int64_t PlayPosition, int64_t& BaseTime)>
        FindLiveStreamBaseTime{HookOwner, "FindLiveStreamBaseTime"};
    // Media volume / 100 x the object device's largest ambient component.
    THook<double(int32_t Address)> AudioVolume{HookOwner, "AudioVolume"};
    // An audio reader in manual control beside a loop player's video player
    // (ID -1 for A, -2 for B); nil: the loop players play without sound.
    THook<std::unique_ptr<IZRL_LoopAudioReader>(int32_t Address, int32_t ID,
                                                        TZRL_StreamingMediaDataObject* Description)>
        AudioReaderFactory{HookOwner, "AudioReaderFactory"};
    // Tells the show-network server that a client-triggered list entry ended.
    THook<void(int32_t ListID, int32_t ListIndex)> SendClientTriggerEnd{HookOwner, "SendClientTriggerEnd"};
    // The device whose share group the render-helper thread joins with a
    // context of its own (nil: the renderer's device, or none).
    THook<std::shared_ptr<gl::TRenderDevice>()> RenderDevice{HookOwner, "RenderDevice"};
    // Compiles the effect the players draw their frames with, when it is
    // not compiled yet; called on the main thread (the only thread that
    // compiles effects) before a player starts.
    THook<void()> PrepareVideoEffect{HookOwner, "PrepareVideoEffect"};
    // Queues a show-network command for the server when this program is a
    // connected display client (nil: not a client).
    THook<void(const QString& Command)> SendToShowServer{HookOwner, "SendToShowServer"};
    // A loop player's state offered to the show network (any thread); nil:
    // it goes to the server as a command through SendToShowServer.
    THook<void(const TKTRNETLiveStreamBaseTime& State)> OfferLiveStreamState{HookOwner, "OfferLiveStreamState"};
    // The live-stream start time the object device of an address remembers
    // (-1: none).
    THook<int64_t(int32_t Address)> LiveStreamStartZeit{HookOwner, "LiveStreamStartZeit"};
    // A play position as the shortened time text of the show.
    THook<QString(int64_t Position)> PositionToTimeStr{HookOwner, "PositionToTimeStr"};
};

// A loop and playlist player: two video players A and B from the pool that
// take turns, on the master live clock.
class TZRL_AV_LoopAndPlaylist_Player final : public IZRL_PlayerPositionSource {
public:
    TZRL_AV_LoopAndPlaylist_Player(TGlobal_VideoObjectsManager* OwningVideoObjectsManager, int32_t _UsedAddress,
                                   int32_t _ID, TZRL_StreamingMediaDataObject* _UsedStreamingMediaObject);
    ~TZRL_AV_LoopAndPlaylist_Player() override;

    bool AddDestTextureData(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents);
    void ClearDestTextureData();
    void Start();
    void CalcLoopDuration();
    int64_t UpdatePositions();
    // IZRL_PlayerPositionSource: A and B read their cached positions; nil
    // runs the update pass.
    int64_t GetPlayPositionForPlayer(IZRL_PooledVideoPlayer* Player) override;

    bool TriggerStart(int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly, int32_t Interactivity_ListID,
                      int32_t Interactivity_ListIndex);
    bool TriggerPause(int64_t TriggerPausePosition, int32_t FadeOutTimeMS, bool IsKTRNETClientMode);
    bool TriggerStop(int64_t TriggerStopPosition, int32_t FadeOutTimeMS);
    void SetPlayPositionTotal(int64_t Position);
    int64_t PlayPositionTotal() const;
    void SetPlaybackRate(double Rate);
    double PlaybackRate() const;
    bool CalcTimeUntilNextLoopEndsMS(bool SubtractLocatorFromCommandEnd, int64_t* pStreamingMediaEndPos,
                                     int64_t& TimeMS);
    void ResetPlayerBaseTimes();
    void EndInteractivityListEntry();
    bool IsFirstRenderFrameCallThisFrame(bool StereoEyeIndex, int64_t RenderFrameNr);
    void ForceReloadPlayer(TZRL_StreamingMediaDataObject* _UsedStreamingMediaObject);
    void ForceUnloadAndFreePlayer();
    void ForcePlayerDataUpdate(TZRL_StreamingMediaDataObject* SourceStreamingMediaObject);

    int32_t UsedAddress() const { return FUsedAddress.load(); }
    QString IDStr() const { return FIDStr; }
    int32_t LoopsDone();
    int64_t TotalPlayingTime();
    int32_t NumLoops() const;
    bool HasPreparedDescription() const { return FPrivatePreparedStreamingMediaObject != nullptr; }
    IZRL_PooledVideoPlayer* VideoPlayer(int Index) const { return FVideoPlayers[size_t(Index & 1)].load(); }
    // A snapshot of the run state (for status texts and tests).
    TZRL_LoopPlayerState State();
    // A state received over the show network, taken over by a later pass.
    void StoreReceivedState(const TKTRNETLiveStreamBaseTime& T, bool BaseTimeOnly) {
        FReceivedState.Store(T, BaseTimeOnly);
    }
    TKTRNETLiveStreamBaseTime ReceivedState() { return FReceivedState.Stored(); }

    // Set by the manager under the player lock.
    std::recursive_mutex FPlayer_CS;
    std::recursive_mutex FGetPlayPosition_CS;
    // The command's description (nil: detached). Written under FPlayer_CS;
    // the update pass and the loop-end calculation, which do not take that
    // lock, read it as it stands.
    std::atomic<TZRL_StreamingMediaDataObject*> FUsedOriginalStreamingMediaObject_PTR{nullptr};
    QString FUsedVideoEffectTechnique;
    void* FAssigned_D3D_Object = nullptr;
    std::atomic<IZRL_PooledVideoPlayer*> FVideoPlayers[2] = {nullptr, nullptr};
    std::atomic<bool> FVideoPlayersRenderFramesNeedsClearing{false};
    std::unique_ptr<IZRL_LoopAudioReader> FAudioPlayers[2];
    TZRL_StreamingMediaDataObject* PreparedDescription() const { return FPrivatePreparedStreamingMediaObject.get(); }

private:
    void Execute();
    TZRL_LoopUpdateInput Snapshot();
    void Apply(const TZRL_LoopUpdateOutput& Out);
    void ApplyTriggerEffects(const TZRL_LoopPlayerTimeline::TTriggerEffects& Effects);
    bool Visible() const;
    // The trigger times go into the offered state at once.
    void OfferTriggerTimes();
    // End of a pass: offers the pass's state to the show network when due.
    void OfferState(int64_t Now, const TZRL_LoopPlayerState& S);

    TGlobal_VideoObjectsManager* FOwningVideoObjectsManager;
    const int32_t FID;
    std::atomic<int32_t> FUsedAddress;
    const QString FIDStr;
    std::unique_ptr<TZRL_StreamingMediaDataObject> FPrivatePreparedStreamingMediaObject;
    struct TTextureData {
        gl::TTextureHandle FUsedTexture;
        bool FDontStretchToTextureExtents = false;
    };
    std::vector<TTextureData> FUsedTextureData;

    // The run state (under FGetPlayPosition_CS) and the positions the video
    // players read without a lock.
    TZRL_LoopPlayerTimeline FTimeline;
    std::atomic<int64_t> FCachedPlayPosition[2] = {0, 0};
    std::atomic<int32_t> FActivePlayerIndex{0};
    TZRL_LoopReceivedState FReceivedState;
    TZRL_LiveStreamOffer FOffer;

    std::atomic<TZRL_AV_LoopAndPlaylist_Player_Action> FPlayerAction{avpaIdle};
    TZRLEvent FDoPlayerControlActionEvent{true, false};
    TZRLEvent FPlayerTerminatedEvent{true, false};
    std::atomic<bool> FTerminated{false};
    int32_t FInteractivity_ListID = 0, FInteractivity_ListIndex = 0;
    std::atomic<int64_t> FIsFirstRenderFrameCallThisFrame_FrameCounter[2] = {-1, -1};
    std::thread FThread;

    friend class TGlobal_VideoObjectsManager;
};

// The loop players, behind a reader/writer lock.
class TZRL_AV_LoopAndPlaylistPlayerlist {
public:
    ~TZRL_AV_LoopAndPlaylistPlayerlist();
    void AddPlayer(std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player> aPlayer);
    // Takes the player out; the caller frees it (nil when not listed).
    std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player> RemovePlayer(TZRL_AV_LoopAndPlaylist_Player* aPlayer);
    bool FindPlayer(TZRL_AV_LoopAndPlaylist_Player* aPlayer);
    TZRL_AV_LoopAndPlaylist_Player* GetAVLoopAndPlaylistPlayer(int32_t Index);
    int32_t Count();
    bool Lock();
    void Unlock();
    // A walk under the shared lock; false when the lock was not had.
    bool ForEach(const std::function<bool(TZRL_AV_LoopAndPlaylist_Player*)>& Visit);
    std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> TakeAll();

private:
    std::shared_timed_mutex FLock;
    std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> FList;
};

// Runs the frame pass on its own thread, with a GL context of its own in the
// device's share group: made on the first pass, made again when the device
// changes, let go after 10 s without a pass and when the thread ends.
class TAsyncRenderNewVideoFramesThread {
public:
    explicit TAsyncRenderNewVideoFramesThread(TGlobal_VideoObjectsManager* aOwningVideoObjectsManager);
    ~TAsyncRenderNewVideoFramesThread();
    bool Begin_Rendering(int32_t aWaitingTime, bool aFullRepaint);
    bool End_Rendering();
    // How long End_Rendering waits before it logs and gives up.
    int64_t FEndRenderingTimeOutMS = 10000;

private:
    void Execute();
    TGlobal_VideoObjectsManager* FOwningVideoObjectsManager;
    // Makes this thread's context of the engine's device current; nil
    // without a device or when it gives no context (logged once per device).
    std::shared_ptr<gl::TRenderDevice> AcquireContext();
    TZRLEvent FDoRenderEvent{false, false};
    TZRLEvent FDoneRenderEvent{true, true};
    std::unique_ptr<TZRL_ThreadContext> FContext;
    gl::TRenderDevice* FContextFailedFor = nullptr;
    std::atomic<bool> FIsProcessing{false}, FTerminated{false}, FRequested{false};
    std::atomic<bool> RenderNewVideoFramesResult{false};
    std::atomic<int32_t> WaitingTime{0};
    std::atomic<bool> FullRepaint{false};
    std::thread FThread;
};

// Makes a pooled player for the manager.
using TZRL_PooledPlayerFactory =
    std::function<std::unique_ptr<IZRL_PooledVideoPlayer>(TGlobal_VideoObjectsManager* Manager, int32_t ID)>;

class TGlobal_VideoObjectsManager final : public TZRL_RendererComponent,
                                          public IZRL_VideoObjectsManager,
                                          public TRemoteCommandsLivePlayers,
                                          public TZRL_ImageObjectMediaServices {
public:
    // What the renderer's image objects use: their players handed back, and
    // their media descriptions asked and compared.
    void StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player) override;
    void Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player) override;
    void ForcePlayerDataUpdate(TZRL_AV_LoopAndPlaylist_Player* Player, TZRL_StreamingMediaDataObject* Media) override;
    void ForcePlayerDataUpdate(IZRL_PooledVideoPlayer* Player, TZRL_StreamingMediaDataObject* Media) override;
    IZRL_PooledVideoPlayer* StartVideoOnTexturePlayer(TZRL_StreamingMediaDataObject* Media, gl::TTextureHandle Texture,
                                                      int32_t Address, void* Object,
                                                      bool DontStretchToTextureExtents) override;
    TZRL_AV_LoopAndPlaylist_Player* Start_AV_LoopAndPlaylist_Player(TZRL_StreamingMediaDataObject* Media,
                                                                    gl::TTextureHandle Texture, int32_t Address,
                                                                    void* Object,
                                                                    bool DontStretchToTextureExtents) override;
    void AddDestTexture(IZRL_PooledVideoPlayer* Player, gl::TTextureHandle Texture,
                        bool DontStretchToTextureExtents) override;
    void AddDestTextureData(TZRL_AV_LoopAndPlaylist_Player* Player, gl::TTextureHandle Texture,
                            bool DontStretchToTextureExtents) override;
    TMediaFacts MediaFacts(TZRL_StreamingMediaDataObject* Media) override;
    bool SameMediaDescriptions(TZRL_StreamingMediaDataObject* A, TZRL_StreamingMediaDataObject* B,
                               bool OnlyCompareReloadRelevantComponents) override;
    void CheckForUpdate(TZRL_StreamingMediaDataObject* Media) override;

    // Renderer: nil for a manager without one (tests); PlayerFactory makes
    // the pool's players.
    TGlobal_VideoObjectsManager(TZRL_D3D_Renderer* Renderer, TZRL_PooledPlayerFactory PlayerFactory,
                                std::shared_ptr<TStreamingMediaEnvironment> Environment,
                                TZRL_VideoEngineServices Services = {});
    ~TGlobal_VideoObjectsManager() override;

    // Pool.
    int32_t PlayersCount() const { return FPlayersCount.load(std::memory_order_acquire); }
    // The player with that ID (nil outside the pool).
    IZRL_PooledVideoPlayer* Player(int32_t ID) const;
    void UpdatePlayerPool();
    void RemovePlayerFromLists(IZRL_PooledVideoPlayer* Player);
    std::vector<IZRL_PooledVideoPlayer*> ActivePlayers() const { return FVideoOnTexturePlayers_Active.Items(); }
    std::vector<IZRL_PooledVideoPlayer*> UnusedPlayers() const { return FVideoOnTexturePlayers_Unused.Items(); }
    void EnterSerialAllocateDeAllocate_CS();
    void LeaveSerialAllocateDeAllocate_CS();

    IZRL_PooledVideoPlayer* StartVideoOnTexturePlayer(TZRL_StreamingMediaDataObject* UsedStreamingMediaObject,
                                                      gl::TTextureHandle UsedTexture, int32_t UsedAddress,
                                                      void* Assigned_D3D_Object, bool DontStretchToTextureExtents,
                                                      const QString& UsedVideoEffectTechnique,
                                                      TZRL_AV_LoopAndPlaylist_Player* NewParent = nullptr,
                                                      bool NewParent_PlayerIndex = false);
    bool StopVideoOnTexturePlayer(IZRL_PooledVideoPlayer*& Player, bool _FreeAndNil, bool _ResetData);
    TZRL_AV_LoopAndPlaylist_Player* Start_AV_LoopAndPlaylist_Player(TZRL_StreamingMediaDataObject* UsedStreamingMediaObject,
                                                                    gl::TTextureHandle UsedTexture, int32_t UsedAddress,
                                                                    void* Assigned_D3D_Object,
                                                                    bool DontStretchToTextureExtents,
                                                                    const QString& UsedVideoEffectTechnique);
    bool Stop_AV_LoopAndPlaylist_Player(TZRL_AV_LoopAndPlaylist_Player*& Player, bool RemoveAndFreePlayer,
                                        bool ResetData);
    // Whether the loop player still lives in the list: a render object's
    // reference is a handle the manager invalidates when it frees the player.
    bool LoopPlayerAlive(TZRL_AV_LoopAndPlaylist_Player* Player) { return FAVLoopAndPlaylistPlayers.FindPlayer(Player); }
    TZRL_AV_LoopAndPlaylistPlayerlist& LoopPlayers() { return FAVLoopAndPlaylistPlayers; }

    // Per frame and transport.
    void UpdatePlayPosition(bool PositionChanged);
    int32_t SyncVideos(bool SetUnSync, uint32_t WaitForNewState);
    void CheckVideos();
    bool CheckVideoGraphs(bool ForceUnload, bool ForceRelease);
    void ForceReload(const QString* UsedVideoCodec);
    // Serves the element settings' reload requests (a decoder's settings
    // changed) until this manager goes.
    void ServeDecoderSettingChanges();
    bool UpdateIsAnyVideoBusy();
    bool AnyVideoBusy() const { return FIsAnyVideoBusy.load(); }
    int32_t CurrentlySyncedPlayerID();
    void SetCurrentlySyncedPlayerID(int32_t Value) { FCurrentlySyncedPlayerID.exchange(Value); }
    bool CurrentlySyncedPlayerDelayed() const { return FCurrentlySyncedPlayerDelayed.load(); }
    QString ActiveVideosInfoStr();
    void* SearchVideoOnTexturePlayerForFilter(int32_t UsedAddress, const QString& FilterName);
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int32_t PlayerAddress, bool SubtractLocatorFromCommandEnd,
                                             int64_t* pStreamingMediaEndPos);
    double ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(double Offset);

    // The show network. Stores a received state in the loop player of its
    // address (and the base time in players that started with the same
    // start time); false for an address outside 0..299, a state with values
    // out of range, or no loop player at the address.
    bool SetStreamBaseTimeForPlayerAtAddress(const TKTRNETLiveStreamBaseTime& T);
    void KTRNET_SendLiveStreamBaseTime(const TKTRNETLiveStreamBaseTime& T);
    // Queues the command for the server when Send is set and this program
    // is a connected display client; always false.
    bool KTRNET_SendToServer(const QString& CommandStr, bool Send);
    // The web server's channel data of the loop players shown in the show
    // network; true when it differs from ResultData, which then holds it.
    bool KTRWeb_ChannelData_LivePlayers(QString& ResultData);

    // Loop players by address.
    bool TriggerStartForPlayerAtAddress(int32_t Address, int64_t TriggerStartPosition, int32_t FadeInTimeMS,
                                        bool CheckOnly, bool* PlayerAtAddressExists = nullptr,
                                        bool* PlayerAtAddressWasReallyTriggered = nullptr,
                                        int32_t Interactivity_ListID = 0, int32_t Interactivity_ListIndex = 0);
    bool TriggerPauseForPlayerAtAddress(int32_t Address, int64_t TriggerPausePosition, int32_t FadeOutTimeMS,
                                        bool IsKTRNETClientMode);
    bool TriggerStopForPlayerAtAddress(int32_t Address, int64_t TriggerStopPosition, int32_t FadeOutTimeMS);
    bool TriggerPlayPositionForPlayerAtAddress(int32_t Address, int64_t PlayPosition);
    bool TriggerPlayPositionRelativeForPlayerAtAddress(int32_t Address, int64_t Delta);
    // TRemoteCommandsLivePlayers
    void TriggerStart(int32_t Address, int64_t Position, int64_t FadeInMS) override;
    void TriggerPause(int32_t Address, int64_t Position, int64_t FadeOutMS) override;
    void TriggerStop(int32_t Address, int64_t Position, int64_t FadeOutMS) override;
    void TriggerPlayPosition(int32_t Address, int64_t Position) override;
    void TriggerPlayPositionRelative(int32_t Address, int64_t Delta) override;

    // The frame pass.
    bool RenderNewVideoFrames(int32_t WaitingTime, bool FullRepaint);
    bool Async_RenderNewVideoFrames_Begin(int32_t WaitingTime, bool FullRepaint);
    bool Async_RenderNewVideoFrames_End();
    bool WaitForRenderNewVideoFramesFinished(int64_t WaitingTime) { return FRenderNewFramesFinishedEvent.WaitFor(WaitingTime); }
    bool WaitForNextVideoFrame(int64_t WaitTime) { return FWaitForNextVideoFrameEvent.WaitFor(WaitTime); }
    void WaitForNextVideoFrame_SetEv() { FWaitForNextVideoFrameEvent.SetEvent(); }
    void WaitForNextVideoFrame_Reset() { FWaitForNextVideoFrameEvent.ResetEvent(); }
    void RenderedNewVideoFrames();
    void ResetVideoFramesAreRendered();
    bool AreAvailableVideoFramesRendered(int64_t RefPosition);
    void ForceCheckWaitForRenderTime();
    // The renderer's pending releases go at once; when there were none,
    // every enabled multibuffer player drops half of its pictures and
    // refills. The bytes freed (0 when the renderer released something).
    int64_t Multibuffer_ClearHalfBufferToFreeRAM() override;

    // Settings.
    int32_t SleepTime_forVideoThread_PerFrame_InPreloadArea() const { return FSleepTime_forVideoThread_PerFrame_InPreloadArea.load(); }
    int32_t SleepTime_VideoLoaderSerializer() const { return FSleepTime_VideoLoaderSerializer.load(); }
    void SetSleepTime_forVideoThread_PerFrame_InPreloadArea(int32_t Value);
    void SetSleepTime_VideoLoaderSerializer(int32_t Value);
    int32_t DefaultPreloadTimeMS() const { return FDefaultPreloadTimeMS; }

    // IZRL_VideoObjectsManager
    bool WaitForSerialUnload(int64_t TimeOutMS) override { return FSerialUnload_Event.WaitFor(TimeOutMS); }
    void SetSerialUnload() override { FSerialUnload_Event.SetEvent(); }
    int64_t DefaultMaxDelayMS() override { return FDefaultMaxDelayMS; }
    void RemoveVideoOnTexturePlayer(TZRL_VideoOnTexture_Player* Player) override;

    // The log of the video engine (source "Video-engine"); tests replace it.
    void VideoEngineLog(const QString& Text);
    std::function<void(const QString&)> FLogSink;
    // Whether the renderer has a device (tests without a renderer: true).
    bool DeviceIfAny() const;
    // How long CheckVideoGraphs waits for released graphs at most.
    int64_t FCheckVideoGraphsTimeOutMS = 10000;
    const TZRL_VideoEngineServices& Services() const { return FServices; }
    TZRL_D3D_Renderer* Renderer() const { return FRenderer; }
    // The device the frames are drawn with: the services' choice, else the
    // renderer's (nil without either).
    std::shared_ptr<gl::TRenderDevice> RenderDevice() const;
    bool ProgramShuttingDown() const;
    // Frees loop players that unloaded themselves (not on their own thread).
    void FreeRetiredLoopPlayers();
    void RetireLoopPlayer(TZRL_AV_LoopAndPlaylist_Player* Player);

private:
    // The players by ID in blocks that never move; the count is published
    // after the entry, so the frame pass walks them without the mutex.
    static constexpr int32_t BlockSize = 64, MaxBlocks = 256;
    struct TBlock {
        std::array<std::atomic<IZRL_PooledVideoPlayer*>, BlockSize> Entries{};
    };
    IZRL_PooledVideoPlayer* CreatePlayerAt(int32_t ID);
    // The services' effect preparation, on the main thread only.
    void PrepareVideoEffect();
    std::array<std::atomic<TBlock*>, MaxBlocks> FBlocks{};
    std::vector<std::unique_ptr<IZRL_PooledVideoPlayer>> FOwnedPlayers;
    std::vector<std::unique_ptr<TBlock>> FOwnedBlocks;
    std::atomic<int32_t> FPlayersCount{0};

    TZRL_D3D_Renderer* FRenderer;
    TZRL_PooledPlayerFactory FPlayerFactory;
    std::shared_ptr<TStreamingMediaEnvironment> FEnvironment;
    TZRL_VideoEngineServices FServices;
    bool FServesDecoderSettingChanges = false;

    TZRL_AV_LoopAndPlaylistPlayerlist FAVLoopAndPlaylistPlayers;
    std::mutex FRetiredCS;
    std::vector<std::unique_ptr<TZRL_AV_LoopAndPlaylist_Player>> FRetired;
    TZRL_PooledPlayerList FVideoOnTexturePlayers_Active, FVideoOnTexturePlayers_Unused;
    std::recursive_timed_mutex AddRemovePlayer_Mutex;
    std::atomic<bool> FIsAnyVideoBusy{false};
    TZRLEvent FVideoPlayerLoadSerializer_Event{false, true};
    TZRLEvent FRenderNewFramesFinishedEvent{true, true};
    TZRLEvent FWaitForNextVideoFrameEvent{true, false};
    TZRLEvent FSerialUnload_Event{false, true};
    std::mutex FSerialAllocateDeAllocate_CS;
    std::atomic<bool> FCurrentlySyncedPlayerDelayed{false};
    int32_t FDefaultPreloadTimeMS = 5000;
    int32_t FDefaultMaxDelayMS = 2000;
    std::atomic<int32_t> FSleepTime_forVideoThread_PerFrame_InPreloadArea{100};
    std::atomic<int32_t> FSleepTime_VideoLoaderSerializer{100};
    std::unique_ptr<TAsyncRenderNewVideoFramesThread> FAsyncRenderNewVideoFramesThread;
};

// Installs the manager as the renderer's "VideoEngine" component: its
// players run on the renderer's device and read the play position through
// the renderer's frame media hook; the manager hooks itself into the frame
// loop and the scene pass.
void InstallVideoEngineRendererFactory(TZRL_RendererComponentFactories& Factories,
                                       TZRL_VideoEngineServices Services = {});

} // namespace marlith
