#pragma once

// The program's video renderer: it judges the raw video formats a decoder
// may deliver, works out the geometry of the system-memory images the
// render thread uploads from, and takes each decoded frame from the
// "ktrvideorenderer" sink element into the player's back buffer or into the
// multibuffer.

#include "core/ZRL_Sync.h"
#include "media/ZRL_DSBaseRenderer.h"
#include "media/ZRL_MultibufferSampleList.h"
#include "media/ZRL_VideoRenderFilter_Interfaces.h"
#include "media/ZRL_VideoSampleData.h"
#include "platform/gst/GstVideoRendererElement.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QRect>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace marlith {

inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = int32_t(0x80040200);
inline constexpr HRESULT VFW_E_BADALIGN = int32_t(0x8004020E);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = int32_t(0x8004022B);

enum TZRL_VideoDeInterlaceMethod : uint8_t { vdimNone, vdimBlend, vdimAdaptive };

// The accepted video format and its geometry.
struct TZRL_VideoRendererInputPinConnectionData {
    uint8_t FLocalBmiHeader[40] = {};
    QRect FVideoSourceRect;   // the picture
    QRect FVideoSourceRectIn; // the block of the sample image holding the decoder's data
    bool FVideoBottomUp = false;
    int32_t FVideoWidth = 0, FVideoHeight = 0;
    int32_t FVideoWidthIn = 0, FVideoHeightIn = 0;
    D3DFORMAT FVideoFormat = 0;
    bool FVideoTextureNonPow2 = false;
    int32_t FVideoTextureWidth = 0, FVideoTextureHeight = 0;
    int32_t FConverterSurfaceOrTextureWidth = 0, FConverterSurfaceOrTextureHeight = 0;
    D3DFORMAT FVideoTextureFormat = 0;
    bool FVideoHasAlphaChannel = false;
    uint32_t FVideoSourcePool = 0;
    uint32_t FVideoResourceType = 0;
    uint32_t FVideoSourceUsage = 0;
    bool FVideoIsInterlaced = false;
    TZRL_VideoDeInterlaceMethod FVideoDeInterlaceMethod = vdimNone;
    QString FVideoSourceFormatDesc;
};

class TZRL_VideoRenderFilter final : public gst::IVideoSinkClient, public IZRL_MultibufferOwner {
public:
    // Clock (optional) replaces the program clock for the frame timing.
    explicit TZRL_VideoRenderFilter(IZRL_VideoRenderFilterDevice* Device, TZRLClock* Clock = nullptr);
    ~TZRL_VideoRenderFilter() override;
    TZRL_VideoRenderFilter(const TZRL_VideoRenderFilter&) = delete;
    TZRL_VideoRenderFilter& operator=(const TZRL_VideoRenderFilter&) = delete;

    // The sink element bound to this filter (made on first use; nullptr when
    // GStreamer cannot make it).
    gst::TElementPtr Element();
    // Binds a "ktrvideorenderer" made elsewhere (graph building from a
    // description); false for any other element.
    bool AttachElement(const gst::TElementPtr& Element);

    // Media types.
    HRESULT CheckMediaType(const TZRL_MediaType* MediaType);
    HRESULT CheckMediaTypeData(const TZRL_MediaType* MediaType, bool AllowToSetData);
    bool IsSameMTASInPutPin(const TZRL_MediaType* MediaType, bool OnlyCompareBasics) const;
    TZRL_VideoRendererInputPinConnectionData InputPinConnectionData() const;
    // Turns caps into the media type the filter judges (I420 as YV12).
    static bool CapsToRendererMediaType(const gst::TCapsStructure& Caps, TZRL_MediaType& MediaType);

    // Device and player.
    HRESULT SetD3DDevice(IZRL_VideoRenderFilterDevice* Device, bool AllowChange);
    HRESULT SetPlayer(IZRL_VideoRenderFilterPlayer* Player);
    IZRL_VideoRenderFilterPlayer* Player() const;

    // Settings.
    void SetUseMultibufferEngine(bool Value);
    bool UseMultibufferEngine() const { return FUseMultibufferEngine.load(); }
    // Megabytes of memory still available; reads /proc/meminfo unless set.
    std::function<int64_t()> FMemAvailableMB;
    void SetFrameTimeDeltaFromPlayerMS(float Value);
    float FrameTimeDeltaFromPlayerMS() const { return FFrameTimeDeltaFromPlayerMS; }
    int64_t FrameTimeDeltaFromPlayer() const { return FFrameTimeDeltaFromPlayer.load(); }
    void SetIsCaptureSource(bool Value) { FIsCaptureSource = Value; }
    void SetIsLiveDevice(bool Value) { FIsLiveDevice = Value; }
    bool IsLiveDevice() const { return FIsLiveDevice.load(); }

    // Waits up to 1000 ms for the streaming thread to be idle; true in any case.
    bool IsReadyForCommands();
    // Whether the streaming thread is out of the filter (between frames, or
    // waiting in the paused sink) this moment; IsReadyForCommands waits for it.
    bool IsIdle();
    void ResetDataForLoading(bool Reset3DDevice);
    void EndOfStream();

    // Times (100-ns units).
    int64_t FirstFramePosition() const { return FFirstFramePosition.load(); }
    int64_t ActualStartTime() const { return FActualStartTime.load(); }
    int64_t ActualEndTime() const { return FActualEndTime.load(); }
    int64_t ActualSeekedPosition() const { return FActualSeekedPosition.load(); }
    int64_t EOSStartTime() const { return FEOSStartTime.load(); }
    int64_t EOSStartTime_Last() const { return FEOSStartTime_Last.load(); }
    int64_t EOSEndTime_Last() const { return FEOSEndTime_Last.load(); }
    uint32_t ActualFrameNr() const { return FActualFrameNr.load(); }
    bool SampleAvailable() const { return FSampleAvailable.load(); }
    TZRL_MultibufferSampleList& Multibuffer() { return FMultibuffer; }

    // The buffer count of the sink's pool for a decoder's request.
    int32_t PoolBufferCount(int32_t Requested) const;
    // The pool's buffers for a decoder's request: a prefix is refused, the
    // size covers one picture of the accepted format (rounded up to the
    // alignment) and must hold one image of the texture format, the count
    // is limited as PoolBufferCount says. Actual is filled in every case
    // after the prefix check; S_OK, VFW_E_BADALIGN or E_UNEXPECTED.
    HRESULT SetPoolProperties(const TAllocatorProperties& Request, TAllocatorProperties& Actual) const;

    // Puts a delivered frame where the render thread reads it.
    HRESULT DoPrepareRenderSample(const std::shared_ptr<TZRL_VideoSampleData>& Data);

    // Frame timing. The decoder's thread is held after each frame until the
    // player's stream position reaches it; the render thread takes the
    // announced frame. Times are 100-ns units unless named MS.
    bool GetIsInSync();
    bool IsInSyncEventSet(uint32_t WaitingTime) { return FIsInSyncEvent.WaitFor(WaitingTime); }
    // With Reset (and a connected input) the stream counts as out of sync,
    // otherwise as in sync.
    void ResetIsInSync(bool Reset);
    // Makes a held decoder thread look at its frame again.
    void ForceCheckWaitForRenderTime();
    // Waits (at most 5 s) until the decoder's thread has left its frame.
    void WaitForReceiveToComplete();
    void StopStreaming() { FIsActuallyStreaming = false; }
    bool IsActuallyStreaming() const { return FIsActuallyStreaming.load(); }
    void SetIsInPreloadArea(bool Value) { FIsInPreloadArea = Value; }
    bool IsInPreloadArea() const { return FIsInPreloadArea.load(); }
    // Prepared frames are not announced to the render thread while set
    // (after creation and every load, until the player runs or seeks).
    void SetIgnoreFramesMode(bool Value) { FIgnoreFramesMode = Value; }
    bool IgnoreFramesMode() const { return FIgnoreFramesMode.load(); }
    bool IsRunning();
    int32_t DroppedFrames() const { return FDroppedFrames.load(); }
    void IncDroppedFrames() { ++FDroppedFrames; }
    int64_t FrameTimeDeltaSoll() const { return FFrameTimeDeltaSoll.load(); }
    float Average_FrameTimeDeltaMS() const { return ContinueRendering_FrameTimeDeltaMS.load(); }
    float FPS_Is() const { return FFPS_Is.load(); }
    int32_t NumFramesRenderedSinceLastRun() const { return FNumFramesRenderedSinceLastRun.load(); }
    bool SampleReadyToRender() const { return FSampleReadyToRenderEvent.IsSet(); }
    // The render thread has drawn the announced frame.
    void SetSampleRendered();
    int64_t LastRenderedPosition() const { return FLastRenderedPosition.load(); }
    // The sink has started and takes frames (until it stops).
    bool SamplesAllocated();
    int64_t LastRenderedEndPosition() const { return FLastRenderedEndPosition.load(); }

    // Frame rendering on the render thread: brings the newest frame into
    // the player's textures. WaitTime (ms) is how long it may wait for a
    // frame not ready yet; it is cut afterwards. S_FALSE when nothing was
    // done.
    HRESULT RenderNewFrame(int32_t& WaitTime, bool FullRepaint, float RenderBlendfactor);
    // How late the frame on screen is, and the statistics line.
    void RenderNewFrameFinish();
    QString NextFrameDistanceInfoStr() const;
    bool RenderedNewFrame() const { return FRenderedNewFrame.load(); }
    bool Behind() const { return FBehind.load(); }
    bool Delayed() const { return FDelayed.load(); }
    void SetDropNextVideoFrame(bool Value) { FDropNextVideoFrame = Value; }
    // The statistics line built by the last finish (also without info mode).
    QString StatisticsText() const;

    // gst::IVideoSinkClient
    bool SinkCaps(const gst::TCapsStructure& Caps, bool Store) override;
    int32_t SinkPoolBufferCount(int32_t Requested) override { return PoolBufferCount(Requested); }
    bool SinkPoolConfig(int32_t& Count, uint32_t& Size, uint32_t Align, uint32_t Prefix) override;
    bool SinkFrame(const gst::TVideoFrameView& Frame) override;
    bool SinkHeldFrame(const std::shared_ptr<const gst::THeldFrame>& Frame) override;
    int32_t SinkBufferWaitMS() override { return FBufferWaitMS.load(); }
    void SinkBufferWaitTimedOut() override;
    // How long a decoder waits for a picture buffer the render side holds.
    void SetBufferWaitMS(int32_t Value) { FBufferWaitMS = Value; }
    void SinkEndOfStream() override { EndOfStream(); }
    void SinkFlush() override;
    void SinkStart() override;
    void SinkStop() override;
    TWaitResult SinkWaitForRenderTime() override;
    void SinkRunning(bool Running) override;
    void SinkUnlock() override;
    void SinkUnlockStop() override;

    // IZRL_MultibufferOwner
    bool MultibufferIsLiveSource() const override { return FIsLiveDevice.load(); }
    int64_t MultibufferFrameTimeDelta() const override { return FFrameTimeDeltaFromPlayer.load(); }
    bool MultibufferIsFillingStartToEnd() const override;
    TZRL_VideoSampleDataPtr MultibufferNewRecord(bool InitImage) override;
    bool MultibufferPrepareRecord(TZRL_VideoSampleData& Data) override;
    // Asks the player's video engine to free memory.
    void MultibufferFreeMemory() override;

private:
    // The stream times of a frame: S_OK, S_FALSE for a live source, a
    // failure when the frame has no time.
    HRESULT UpdateSampleTimes(const gst::TVideoFrameView& Frame);
    void SignalSampleReadyToRender();
    TWaitResult WaitForRenderTime();
    void StoreConnectionData(const TZRL_VideoRendererInputPinConnectionData& Data, const TZRL_MediaType& MediaType);
    void SetIdle(bool Idle);
    // Stamps, prepares and announces one frame: held by reference in direct
    // mode, copied into a reused record for the multibuffer.
    bool ReceiveFrame(const gst::TVideoFrameView& View, const std::shared_ptr<const gst::THeldFrame>& Held);

    mutable std::recursive_mutex FFilterLock;
    IZRL_VideoRenderFilterDevice* FDevice = nullptr;
    IZRL_VideoRenderFilterPlayer* FPlayer = nullptr;
    gst::TElementPtr FElement;

    TZRL_VideoRendererInputPinConnectionData FZRLInputPinCheckData; // the filter's copy
    TZRL_VideoRendererInputPinConnectionData FPinData;              // the input's copy
    TZRL_MediaType FConnectionMediaType;
    bool FConnected = false;
    bool FAllocated = false;

    std::mutex FIdleLock;
    std::condition_variable FIdleChanged;
    bool FIsIdle = true;

    std::atomic<bool> FUseMultibufferEngine{false};
    std::atomic<bool> FIsCaptureSource{false};
    std::atomic<bool> FIsLiveDevice{false};
    float FFrameTimeDeltaFromPlayerMS = 0;
    std::atomic<int64_t> FFrameTimeDeltaFromPlayer{0};

    std::atomic<int64_t> FFirstFramePosition{-1};
    std::atomic<int64_t> FActualStartTime{0}, FActualEndTime{0}, FActualSeekedPosition{0};
    std::atomic<uint32_t> FActualFrameNr{0};
    std::atomic<bool> FSampleAvailable{false};
    std::atomic<bool> FIsInPreloadArea{true};
    bool FTimedSinceStart = false;
    // Written by the streaming thread at the end of the stream, read by the
    // player thread.
    std::atomic<int64_t> FEOSStartTime{0}, FEOSStartTime_Last{0}, FEOSEndTime_Last{0};
    bool FEOSStartTime_from_SeekPosition = true;

    TZRL_MultibufferSampleList FMultibuffer;
    // The record the last multibuffer store gave back: the next copy goes
    // into it (streaming thread).
    TZRL_VideoSampleDataPtr FReturnedRecord;
    std::atomic<int32_t> FBufferWaitMS{100000};

    // Frame timing.
    TZRLClock* FClock;
    std::mutex FWaitCS;
    std::condition_variable FWaitCond;
    bool FThreadSignal = false;          // a flush or stop released the wait
    uint64_t FUnlockCount = 0;           // releases so far (a flush releases and re-arms at once)
    bool FCheckWaitForRenderTime = false; // look again (consumed by the wait)
    bool FRunning = false;
    TZRLEvent FSampleReadyToRenderEvent;
    TZRLEvent FSampleRenderedEvent;
    TZRLEvent FSamplePreparedEvent;
    TZRLEvent FIsInSyncEvent;
    TZRLEvent FCheckWaitForRenderTimeDoneEvent;
    std::mutex FSignalSampleReadyToRender_CS;
    bool FSignaledSampleReadyToRender = false;
    std::atomic<bool> FInReceive{false}, FEndOfStream{false}, FIsActuallyStreaming{false};
    std::atomic<bool> FIgnoreFramesMode{true};
    std::atomic<int32_t> FDroppedFrames{0}, FNumFramesRenderedSinceLastRun{0};
    std::atomic<int64_t> FLastStartTime{0};
    std::atomic<int64_t> FFrameTimeDeltaSoll{500000};
    std::atomic<float> FFrameTimeDeltaSollAvarage{500000.0f};
    std::atomic<float> ContinueRendering_FrameTimeDeltaMS{40.0f};
    uint32_t ContinueRenderingCheckTime = 0;
    int64_t FCurrentTimestamp = 0, FLastTimestamp = 0; // live sources, ms
    std::atomic<int64_t> FActualRenderTime{0}, FLastRenderTime{0};
    std::atomic<float> FFrameTimeDeltaMS{1.0f}, FFPS_Is{0.0f};
    std::atomic<int64_t> FActualStartTimeForCurrentFrameToRender{0}, FActualEndTimeForCurrentFrameToRender{0};
    std::atomic<int64_t> FFrameTimeDeltaSollForCurrentFrameToRender{500000};
    std::atomic<int32_t> FNextFrameDistanceMS{0};
    std::atomic<int64_t> FGetIsInSyncFailedCounter{0};
    int64_t FGetIsInSync_LastRenderedPosition = 0, FGetIsInSync_LastRenderedEndPosition = 0;
    std::mutex FGetIsInSyncCS;
    std::atomic<int64_t> FLastRenderedPosition{0}, FLastRenderedEndPosition{0};

    // Frame rendering (render thread).
    int64_t ActualStreamPositionSoll = 0, Last1_ActualStreamPositionSoll = -1, ActualClockPositionSoll = 0;
    bool Last_ActualStreamFrameRenderedOK = false, Last_ActualStreamFrameIdledOK = false;
    int32_t Last_MultibufferChangedTag = -1;
    int32_t FMultibuffer_Index_LastRead = 0;
    std::atomic<bool> FRenderedNewFrame{false}, FDropNextVideoFrame{false}, FBehind{false}, FDelayed{false};
    float FPS_Soll = 0;
    mutable std::mutex FStatisticsCS;
    QString FStatisticsText;
};

} // namespace marlith
