#pragma once

// One video player: a thread that owns one pipeline, plays its own copy of
// a media description through the program's video sink ("KTR
// ZRL_VideoRenderer") and keeps the stream in step with the timeline's play
// position. The video objects manager enables and disables it; the renderer
// lists it while it is loaded.
//
// Pipeline states: pause and run are PAUSED and PLAYING, a change still
// under way is the intermediate state; a source is stopped only within an
// unload (NULL), as READY would drop the demuxer's pads. Positions are
// 100-ns units, names ending in MS milliseconds.

#include "core/ZRL_Sync.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Interfaces.h"
#include "media/ZRL_VideoOnTexture_Output.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "media/ZRL_VideoOnTexture_Positions.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

inline constexpr HRESULT VFW_S_PARTIAL_RENDER = HRESULT(0x00040242);
inline constexpr HRESULT VFW_S_CANT_CUE = HRESULT(0x00040268);

// The graph state the player follows.
enum TZRL_FilterState : uint8_t { State_Stopped, State_Paused, State_Running };

class TZRL_VideoOnTexture_Player : public TZRL_streamingMEDIA_Player_BaseClass,
                                   public TZRL_VideoPlayer,
                                   public IZRL_VideoRenderFilterPlayer,
                                   public IZRL_VideoTextureOutputHost,
                                   public IZRL_PooledVideoPlayer {
public:
    // The thread starts as the last step. Clock (optional) replaces the
    // program clock for the player's bounded waits.
    TZRL_VideoOnTexture_Player(IZRL_VideoObjectsManager* OwningVideoObjectsManager, IZRL_VideoPlayerScene* Scene,
                               IZRL_VideoPlayerRenderer* Renderer, int32_t _ID, TZRLClock* Clock = nullptr);
    // Call Destroy first; a player whose thread is still running is never
    // freed.
    ~TZRL_VideoOnTexture_Player() override;

    // Ends the thread. False when it still runs after its pipeline was
    // stopped and a second bounded wait: the player is then kept (never
    // freed under the running thread) and the caller must try again later.
    bool Destroy();
    // How long Destroy waits before it stops the pipeline, and after.
    int64_t FDestroyWaitMS = 10000;
    int64_t FDestroyWaitAfterStopMS = 5000;

    void SetEnabled(bool Value, bool WaitForState);
    // Why the source of the open under way could not be opened, in the
    // source's own words (a stream address that serves nothing); the
    // operator is told it instead of a general result. Cleared when the
    // next open begins.
    void NoteSourceFailure(const QString& Why);
    void SetAssignedAddress(int32_t aAddress);
    int32_t AssignedAddress() const { return FAssignedAddress.load(); }
    int32_t ID() const { return FID; }
    void SetUseMultibufferEngine(bool Value) { FUseMultibufferEngine.store(Value); }
    bool UseMultibufferEngine() const { return FUseMultibufferEngine.load(); }
    // The manager clears it to have every pipeline released.
    void SetPLayerGraphEnabled(bool Value);

    // Queries.
    bool Loaded();
    bool IsIndetermediate() const;
    bool IsLiveCapture() const;
    TMediaStatus Status() const { return FStatus.load(); }
    bool StartUpSequenceDone() const { return FStartUpSequenceDone.load(); }
    bool UsesClock() const { return FUsesClock.load(); }
    bool PlayerLoadingFailedAndIdle() const { return FPlayerLoadingFailedAndIdle.load(); }
    QString CurrentSourceName() const;
    QString CurrentSourceNameDescr() const;
    QString VideoInfoStr() const;
    int64_t MediaDurationMS() const { return FMediaDurationMS.load(); }
    int64_t Seeked_ActualPosition() const { return FSeeked_ActualPosition.load(); }
    int64_t Position_Anfang() const { return FPosition_Anfang.load(); }
    int64_t Position_Ende() const { return FPosition_Ende.load(); }
    int64_t CurrentPlayFromPos() const { return FCurrentPlayFromPos.load(); }
    uint32_t NumLoops() const { return FNumLoops.load(); }
    // The result of the last open.
    HRESULT LastOpenResult() const { return FLastOpenResult.load(); }
    int64_t CachedActualStreamPosition() const { return FCachedStream.Position; }
    TZRLEvent& PlayerIdleAndUnloadedEvent() { return FPlayerIdleAndUnloadedEvent; }
    TZRLEvent& PlayerIdleAndGraphReleasedEvent() { return FPlayerIdleAndGraphReleasedEvent; }
    TZRLEvent& PlayerReadyAndLoadedEvent() { return FPlayerReadyAndLoadedEvent; }
    TZRLEvent& PlayerExecuteFinishedEvent() { return FPlayerExecuteFinishedEvent; }
    TZRL_VideoRenderFilter* VideoRenderFilter() { return FRenderFilter.load(); }

    // Logging: the player's notes and the video engine's log.
    void AddNotification(const QString& Text);
    static void LogVideoEngine(const QString& Text);

    // Positions (Part of the sync cycle; also asked by the render filter).
    int64_t CalcActualPlayPosition(bool CalledFromReceive);
    int64_t CalcActualPlayPositionMS() { return CalcActualPlayPosition(false) / ZRL_RefTimePerMS; }

    void Resync() { FResyncEvent.SetEvent(); }
    // Makes the filter's held decoder thread look at its frame again, out
    // of sync until it does.
    void ForceCheckWaitForRenderTime();

    // Reads the pipeline's state into FFilterState, waiting at most
    // min(TimeOutMS, 120000) ms while it is intermediate.
    void WaitForFilterState(HRESULT& aResult, int64_t TimeOutMS);
    // The check that keeps the own description in step with the command's.
    void CheckMediaDataUpdate();

    // Multibuffer.
    void UpdateMultibufferSettings();
    TZRL_MultibufferFillRange MultibufferFill() const;

    // TZRL_streamingMEDIA_Player_BaseClass
    bool GetEnabled() override;
    gst::TPipeline* GetGraph() override { return FGraph.get(); }
    gst::TElementPtr GetVideoRenderfilter() override { return FVideoRenderer; }
    gst::TPadPtr GetVideoRenderfilterPin() override { return FVideoRendererPin; }
    gst::TElementPtr GetSource() override;
    void SetSource(const gst::TElementPtr& Value) override;
    void SetAssignedStreamingMediaDataObject(TZRL_StreamingMediaDataObject_Base* aObject) override;
    HRESULT Check_ReferenceClock(bool RemoveClock) override;
    void ForcePlayerDataUpdate(TZRL_StreamingMediaDataObject_Base* SourceStreamingMediaObject) override;
    void TriggerUpdateStreamingMediaDataObject() override;
    bool WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) override;
    void Assigned_StreamingMediaDataObject_Lock() override { FAssigned_StreamingMediaDataObject_CS.lock(); }
    void Assigned_StreamingMediaDataObject_UnLock() override { FAssigned_StreamingMediaDataObject_CS.unlock(); }
    void ForceResync(bool ResetMerkers) override;

    // Destinations and texture output (the render objects' images).
    TZRL_VideoTextureOutput& TextureOutput() { return *FTextureOutput; }
    HRESULT SetDestTexture(gl::TTextureHandle Value, bool DontStretchToTextureExtents);
    bool AddDestTexture(gl::TTextureHandle UsedTexture, bool DontStretchToTextureExtents);
    bool GetStereo3D_RightEyeTex(int32_t Index, gl::TTextureHandle& RightEyeTex);
    D3DFORMAT Tex0Format() { return FTextureOutput->Tex0Format(); }
    // Enabled, loaded, started, no reload pending, its pipeline not stopped
    // and not closed.
    bool Ready();
    // The next frame is not drawn (a source that knows it is broken).
    void SetDropNextVideoFrame(bool Value) {
        if (TZRL_VideoRenderFilter* filter = FRenderFilter.load())
            filter->SetDropNextVideoFrame(Value);
    }
    QString RenderInfoStr() const;
    // The render information, the player's notes and what the filter adds.
    QString GetVideoInfoStr();

    // IZRL_PooledVideoPlayer (ZRL_VideoOnTexture_Player_Pool.cpp)
    void SetPlayerName(const QString& Value) override { TZRL_streamingMEDIA_Player_BaseClass::SetPlayerName(Value); }
    QString PlayerName() const override { return TZRL_streamingMEDIA_Player_BaseClass::PlayerName(); }
    void AssignDescription(TZRL_StreamingMediaDataObject* Description) override;
    bool OwnStreamsVideo() const override;
    bool MeantToStreamAudio() const override { return FStreamingAudioSoll.load(); }
    QString FirstUsedVideoFilter() const override;
    bool HasGraph() override;
    bool WaitForIdleAndGraphReleased(int64_t TimeOutMS) override { return FPlayerIdleAndGraphReleasedEvent.WaitFor(TimeOutMS); }
    void SetNeedsVideoReLoad() override { FNeedsVideoReLoad = true; }
    int32_t SyncVideo(bool SetUnSync, uint32_t WaitForNewState) override;
    void SetDynamicPlaybackRate(double Rate) override { FCurrentPlaybackRate = Rate; }
    bool HasRenderFilter() override { return FRenderFilter.load() != nullptr; }
    HRESULT RenderNewFrame(int32_t& WaitTime, bool FullRepaint, float RenderBlendfactor) override;
    void RenderNewFrameFinish() override;
    bool FilterDelayed() override {
        TZRL_VideoRenderFilter* filter = FRenderFilter.load();
        return filter && filter->Delayed();
    }
    void FilterResetIsInSync(bool Reset) override;
    bool FilterIsInSyncEventSet(uint32_t WaitingTime) override;
    bool FilterGetIsInSync(int64_t RefPosition) override;
    int64_t Multibuffer_ClearHalfBufferToFreeRAM(int64_t& MinPosInBuffer) override;
    void SetMultibufferRangeEmptyAt(int64_t Position) override;
    void* FindFilterByName(const QString& FilterName) override;
    bool Infos_Lock() override {
        FVideoInfoStr_CS.lock();
        return true;
    }
    void Infos_Unlock() override { FVideoInfoStr_CS.unlock(); }

    // IZRL_VideoRenderFilterPlayer
    bool IsClockless() const override { return !FUsesClock.load(); }
    bool IsVideoPlayer() const override { return true; }
    bool StatusIsPlaying() const override { return FStatus.load() == msPlaying; }
    int64_t CalcActualStreamPosition(bool CalledFromReceive) override;
    double CurrentPlaybackRate() const override { return FCurrentPlaybackRate.load(); }
    double CachedActualStreamSpeed() const override;
    int64_t Multibuffer_ActualStartPosition() const override { return FMultibuffer_ActualStartPosition.load(); }
    void SetMultibuffer_ActualStartPosition(int64_t Value) override { FMultibuffer_ActualStartPosition = Value; }
    int64_t Multibuffer_ActualEndPosition() const override { return FMultibuffer_ActualEndPosition.load(); }
    int64_t Multibuffer_PositionOffset_Ist() const override { return FMultibuffer_PositionOffset_Ist.load(); }
    bool IsCurrentlySyncedPlayer() const override;
    void SetCurrentlySyncedPlayer() override;
    TZRL_VideoTextureOutput* VideoTextureOutput() override;
    bool ReadyForRendering() override { return FStatus.load() != msClosed && Ready(); }
    bool IsPlayingVorwards() override;
    std::shared_ptr<TZRL_VideoSampleData> TakeBackBufferPendingUpload() override;
    bool HasBackBufferPendingUpload() override;
    int64_t CachedCalcActualPlayPosition() const override { return FCachedCalcActualPlayPosition.load(); }
    void DescriptionRange(int64_t& StartPos, int64_t& EndPos) const override;
    bool Multibuffer_IsPositionReallyInBuffer(int64_t aPosition) override;
    double VideoAvgRasterTimeFromMediaMS() const override { return FVideoAvgRasterTimeFromMediaMS; }
    int64_t CurrentPlayFromPosMS() const override { return FCurrentPlayFromPos.load() / ZRL_RefTimePerMS; }
    int64_t CurrentPlayToPosMS() const override { return FCurrentPlayToPos.load() / ZRL_RefTimePerMS; }
    int64_t Multibuffer_ActualLength() const override { return FMultibuffer_Length_Ist.load(); }
    QString FrameBlendingTechniqueName() const override;
    void SetRenderInfoStr(const QString& Text) override;
    void AddVideoInfoText(const QString& Text, bool Reset) override;

    // IZRL_VideoTextureOutputHost
    std::shared_ptr<gl::TRenderDevice> OutputDevice() override;
    bool OutputVideoRect(gl::TRect& Rect) override;
    TZRL_ShaderRendering_EffectTechnique* OutputVideoSourceEffect() override;
    bool OutputInfoMode() override { return InfoMode(); }
    float OutputRefreshIntervalMS() override;
    bool OutputFrameByFrame() override { return FRenderer && FRenderer->WaitForUpdatedAndWaiting(); }
    void OutputAddToVideoInfoStr(const QString& Text) override { AddVideoInfoText(Text, false); }
    bool OutputClearFirst(int32_t Eye) override;

    int64_t SeekedActualPosition() const override { return FSeeked_ActualPosition.load(); }
    void SetBackBufferPendingUpload(const std::shared_ptr<TZRL_VideoSampleData>& Data) override;
    void RemoveVideoRendererReference(TZRL_VideoRenderFilter* Filter) override;
    void Multibuffer_RendererSignalsEndPositionReached() override;
    int64_t Multibuffer_FreeMemory() override;
    bool Multibuffer_IsFillingStartToEndPosition() const override;

    TZRL_StreamingMediaDataObject* OwnDescription() const { return FOwn.get(); }
    // The destination rectangles of the textures the player fills.
    void SetDestinationRects(const std::vector<QRect>& Rects);
    // The frames the video sink handed over since the last open.
    uint32_t FramesDelivered() const { return FFramesDelivered.load(); }

protected:
    // For a derived class that overrides the thread's hooks: the thread is
    // not started here (it would call them while the derived class is still
    // being built); the derived constructor calls Start as its last step.
    struct TStartLater {};
    TZRL_VideoOnTexture_Player(IZRL_VideoObjectsManager* OwningVideoObjectsManager, IZRL_VideoPlayerScene* Scene,
                               IZRL_VideoPlayerRenderer* Renderer, int32_t _ID, TZRLClock* Clock, TStartLater);

    void Execute() override;

    // The pipeline calls of the player, one place each, so a test can hold
    // one up. Results: S_OK, VFW_S_STATE_INTERMEDIATE, or a failure.
    virtual HRESULT GraphGetState(int TimeOutMS, TZRL_FilterState& State);
    virtual HRESULT GraphSetState(gst::TPipelineState State);
    virtual HRESULT GraphSetPositions(int64_t Current, bool SetCurrent, int64_t Stop, bool SetStop);

private:
    // The stream position the player stands at (100-ns units); false when
    // nothing tells it.
    bool CurrentStreamPosition(int64_t& Position);
    HRESULT CreateFilterGraph();
    HRESULT OpenSource();
    HRESULT OpenSource_Steps(HRESULT& Result, bool& BusyRaised);
    HRESULT Unload();
    void ReleaseFilterGraph();
    void StartPauseOrSync();
    bool CheckPlayPosition(bool& CurrentFlag, bool& StopFlag);
    bool CheckMultibufferNeedsSeeking(bool& CurrentFlag, bool& StopFlag);
    void CalcPositionSoll();
    bool UpdateRendererFilterDevice(bool AllowChange);
    void AddToVideoInfoStr(const QString& Text, bool Always = false);
    void SetVideoInfoStr(const QString& Text);
    bool InfoMode();
    bool ShuttingDown() const;
    bool EnabledNow() { return GetEnabled(); }
    QString Head() const;
    // Tells the operator of a source that cannot be opened, and of its
    // opening after such a failure.
    void NoteOpenResult(bool Opened, HRESULT Result);
    TZRL_PlayerTimelineValues TimelineValues() const;
    TZRL_MediaStreamInfos* SelectedVideoStream() const;

    TZRLClock* FClock;
    IZRL_VideoObjectsManager* FVideoObjectsManager;
    IZRL_VideoPlayerScene* FScene;
    IZRL_VideoPlayerRenderer* FRenderer;
    const int32_t FID;

    // Events.
    TZRLEvent FPlayerIdleAndUnloadedEvent{true, true};
    TZRLEvent FPlayerIdleAndGraphReleasedEvent{true, true};
    TZRLEvent FPlayerExecuteFinishedEvent;
    TZRLEvent FPlayerReadyAndLoadedEvent{true, false};
    TZRLEvent FMediaDataUpdtodateEvent{true, false};
    TZRLEvent FResyncEvent{false, false};
    TZRLEvent FEnabledEvent{true, false};
    TZRLEvent FMultibufferEndPosReachedEvent{false, false};

    // Locks.
    mutable std::recursive_mutex FCalcActualPositionCS;
    mutable std::recursive_mutex FAssigned_StreamingMediaDataObject_CS;
    mutable std::mutex FNeedsUpdateStreamingMediaDataObject_CS;
    mutable std::recursive_mutex FVideoInfoStr_CS;
    mutable std::mutex FSourceCS;

    // The pipeline and its parts (player thread).
    std::unique_ptr<gst::TPipeline> FGraph;
    std::unique_ptr<TZRL_VideoRenderFilter> FZRL_VideoRenderer;
    // The render filter for other threads (the frame pass asks for it while
    // the player thread makes it): set once it is made and given its
    // player, and it lives as long as the player.
    std::atomic<TZRL_VideoRenderFilter*> FRenderFilter{nullptr};
    gst::TElementPtr FVideoRenderer;
    gst::TPadPtr FVideoRendererPin;
    gst::TElementPtr FSource;
    bool FMediaControl = false; // the pipeline can be controlled
    bool FMediaSeeking = false; // and sought
    int32_t ROT_RegistrationID = 0;

    // The own and the assigned description.
    std::unique_ptr<TZRL_StreamingMediaDataObject> FOwn;
    std::atomic<bool> FNeedsUpdateStreamingMediaDataObject{false};

    std::atomic<int32_t> FAssignedAddress{-1};
    QString FCurrentSourceName, FCurrentSourceNameDescr, FVideoInfoStr;

    std::atomic<HRESULT> FExecute_Result{0}, FGetState_Result{0}, FLastOpenResult{0};
    // The source whose failed open the operator was told of (the player's
    // thread only): told once, not on every retry, until it opens or the
    // source changes.
    QString FOpenFailureToldFor;
    QString FSourceFailure; // guarded by FVideoInfoStr_CS
    std::atomic<bool> FPlayerLoaded{false}, FNeedsVideoReLoad{false}, FPlayerLoadingFailedAndIdle{false};
    std::atomic<bool> FPLayerGraphEnabled{true}, FUsesClock{true}, FUnloading{false}, FIsBusy{false};
    std::atomic<bool> FStartUpSequenceDone{false}, FUseMultibufferEngine{false};
    std::atomic<bool> FIsCurrentlyPreparingSeeking{false}, FUseGetPositions{true}, FStreamingAudioSoll{false};
    std::atomic<TMediaStatus> FStatus{msClosed};
    std::atomic<TMediaStatus> PlayerState{msClosed};
    std::atomic<TZRL_FilterState> FFilterState{State_Stopped};
    std::atomic<uint32_t> FNumLoops{0};
    std::atomic<uint32_t> FFramesDelivered{0};

    // Working copies of the description's values (the streaming thread reads
    // these, never the description the player thread copies into).
    std::atomic<bool> FCurrentUseLiveClock{false};
    std::atomic<int64_t> FCurrentStartPos{0}, FCurrentStartOffsetTime{0}, FCurrentPlayFromPos{-1}, FCurrentPlayToPos{-1};
    std::atomic<double> FCurrentPlaybackRate{1.0}, FPlaybackRate{1.0};
    std::atomic<int64_t> FPosition_Anfang{0}, FPosition_Ende{0};
    std::atomic<int64_t> PositionIst{0}, PositionSoll{0}, PositionSoll_Last{0};
    std::atomic<int64_t> FSeeked_ActualPosition{-1}, FSeeked_ActualEndPosition{0};
    std::atomic<int64_t> FMediaDuration{0}, FMediaDurationMS{0};
    std::atomic<int64_t> CurrentShowPositionMS{0}, CurrentShowStreamPositionMS{0};
    std::atomic<int64_t> FCachedCalcActualPlayPosition{0};
    double FVideoAvgRasterTimeFromMediaMS = 0;
    int64_t FVideoAvgRasterTimeFromMedia = 0;
    int64_t FNextForcedMediaDataCheckMS = 0;

    // Multibuffer state (fill range read by the filter's thread).
    std::atomic<int64_t> FMultibuffer_ActualStartPosition{0}, FMultibuffer_ActualEndPosition{0};
    std::atomic<int64_t> FMultibuffer_Length_Soll{0}, FMultibuffer_Length_Ist{0};
    std::atomic<int64_t> FMultibuffer_PositionOffset_Soll{0}, FMultibuffer_PositionOffset_Ist{0};
    std::atomic<TZRL_FrameBlendingTechnique> FMultibuffer_FrameBlendingTechnique{fbtShiftedLinearBlend};

    mutable std::mutex FDestinationCS;
    std::vector<QRect> FDestinationRects;

    // Texture output: the frame handed over in direct mode waits here for
    // the render thread, which uploads it.
    std::unique_ptr<TZRL_VideoTextureOutput> FTextureOutput;
    std::mutex FPendingUploadCS;
    TZRL_VideoSampleDataPtr FPendingUpload;
    // The format the back buffers were made for (0: make them anew).
    std::atomic<D3DFORMAT> FBackBufferFormat{0};
    int32_t FBackBufferWidth = 0, FBackBufferHeight = 0;
    bool FBackBufferMultibuffer = false;
    QString FRenderInfoStr; // under FVideoInfoStr_CS

    // Sync helpers (under FCalcActualPositionCS).
    TZRL_PlayerDirection FDirection;
    TZRL_StreamPositionCache FCachedStream;
    TZRL_RepeatedSeekDetector FSeekDetector;
};

} // namespace marlith
