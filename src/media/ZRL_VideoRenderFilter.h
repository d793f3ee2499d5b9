#pragma once

// The program's video renderer: it judges the raw video formats a decoder
// may deliver, works out the geometry of the system-memory images the
// render thread uploads from, and takes each decoded frame from the
// "ktrvideorenderer" sink element into the player's back buffer or into the
// multibuffer.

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
    explicit TZRL_VideoRenderFilter(IZRL_VideoRenderFilterDevice* Device);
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
    void ResetDataForLoading(bool Reset3DDevice);
    void EndOfStream();

    // Times (100-ns units).
    int64_t FirstFramePosition() const { return FFirstFramePosition.load(); }
    int64_t ActualStartTime() const { return FActualStartTime.load(); }
    int64_t ActualEndTime() const { return FActualEndTime.load(); }
    int64_t ActualSeekedPosition() const { return FActualSeekedPosition.load(); }
    int64_t EOSStartTime() const { return FEOSStartTime; }
    int64_t EOSStartTime_Last() const { return FEOSStartTime_Last; }
    int64_t EOSEndTime_Last() const { return FEOSEndTime_Last; }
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

    // IZRL_MultibufferOwner
    bool MultibufferIsLiveSource() const override { return FIsLiveDevice.load(); }
    int64_t MultibufferFrameTimeDelta() const override { return FFrameTimeDeltaFromPlayer.load(); }
    bool MultibufferIsFillingStartToEnd() const override;
    TZRL_VideoSampleDataPtr MultibufferNewRecord(bool InitImage) override;
    bool MultibufferPrepareRecord(TZRL_VideoSampleData& Data) override;

private:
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
    int64_t FEOSStartTime = 0, FEOSStartTime_Last = 0, FEOSEndTime_Last = 0;
    bool FEOSStartTime_from_SeekPosition = true;

    TZRL_MultibufferSampleList FMultibuffer;
    // The record the last multibuffer store gave back: the next copy goes
    // into it (streaming thread).
    TZRL_VideoSampleDataPtr FReturnedRecord;
    std::atomic<int32_t> FBufferWaitMS{100000};
};

} // namespace marlith
