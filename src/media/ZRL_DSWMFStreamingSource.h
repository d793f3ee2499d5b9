#pragma once

// The program's own source for network streams (long name "KTR
// URLStreamingSource"): the graph builder makes it for a source name that
// passes the core's stream-URL test, loads the URL through it and renders
// its pads "Out<n>", one per decoded audio or video stream it keeps. It
// reports the decoder's buffering as a text for the player's information,
// and after every state change treats the next deliveries of a video pad
// as stale, so a playing player drops those frames rather than show them.

#include "platform/gl/RenderTypes.h"
#include "platform/gst/GstURLSourceElement.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

// The stale-sample count of one output: every state change of the source
// marks the next two deliveries stale; the delivery after them only clears
// the mark, so the first sample that can count again is the fourth.
class TZRL_WMFStreamingSourceSkipState {
public:
    // The source changed state.
    void StateChanged();
    // One delivered sample: whether it counts as good. Active: the output
    // delivers; Processed: the sample was complete in time; Running: the
    // source plays. A sample that is not good uses up one of the stale
    // deliveries, or clears the mark once none is left.
    bool Delivered(bool Active, bool Processed, bool Running);
    int32_t RemainingToSkip() const { return FReaderReamaingSamplesToSkip.load(); }
    bool SkipMarked() const { return FReaderSkipSamplesEvent.load(); }

private:
    std::atomic<int32_t> FReaderReamaingSamplesToSkip{2};
    std::atomic<bool> FReaderSkipSamplesEvent{true};
};

// What the element of the source keeps: the buffering state, the
// stale-sample counts of the video outputs keyed by output number, and the
// player's drop-next-frame switch.
class TZRL_WMFStreamingSourceState final : public gst::IURLSourceClient {
public:
    explicit TZRL_WMFStreamingSourceState(std::function<void(bool)> SetDropNextVideoFrame)
        : FSetDropNextVideoFrame(std::move(SetDropNextVideoFrame)) {}
    void URLSourceBuffering(int32_t Percent, int64_t LeftMS) override;
    void URLSourceStateChanged() override;
    void URLSourceVideoDelivered(int32_t Number, bool Running) override;

    QString ActualInfos();
    QString SourceName();
    void SetSourceName(const QString& Name);
    void SetOutputs(const std::vector<int32_t>& VideoNumbers);
    // Called after every buffering message with the new text (tests, the
    // player's information text).
    void SetBufferingObserver(std::function<void(const QString& Infos)> Observer);
    // The stale-sample state of the video output Number (nil: none).
    TZRL_WMFStreamingSourceSkipState* Skip(int32_t Number);

private:
    std::mutex FLock;
    QString FSourceName;
    uint32_t FBufferingPercent = 0;
    int64_t FBufferingTimeRemaining = 0; // 100-ns units
    bool FIsBuffering = false;
    std::map<int32_t, std::unique_ptr<TZRL_WMFStreamingSourceSkipState>> FSkip;
    std::function<void(bool)> FSetDropNextVideoFrame;
    std::function<void(const QString&)> FBufferingObserver;
};

class TZRL_WMFStreamingSourceFilter {
public:
    // SetDropNextVideoFrame: the switch of the player the source is made
    // for (nil: no player).
    explicit TZRL_WMFStreamingSourceFilter(std::function<void(bool)> SetDropNextVideoFrame = {});
    // The handle of a source the graph holds (nil when Element is none).
    static std::unique_ptr<TZRL_WMFStreamingSourceFilter> Of(const gst::TElementPtr& Element);

    const gst::TElementPtr& Element() const { return FElement; }
    // Opens FileName: E_FAIL for a name that fails the stream-URL test,
    // and when no stream could be opened within FOpenTimeOutMS (the reason
    // in LastError); E_ABORT when FAbortOpen broke the open off. A previous
    // open is let go first.
    HRESULT Load(const QString& FileName);
    QString GetCurFile() const;
    // " Buffering: <percent>%" (with the seconds left) while the decoder
    // buffers, else " Buffer: <percent>%".
    QString ActualInfos() const;
    const std::vector<gst::TURLSourceStream>& Streams() const { return FStreams; }
    QString LastError() const { return FLastError; }
    TZRL_WMFStreamingSourceState* State() const { return FState.get(); }
    int32_t FOpenTimeOutMS = 20000;
    // Asked while an open waits for the streams: true breaks the open off
    // (nil: it runs to its time-out).
    std::function<bool()> FAbortOpen;

private:
    TZRL_WMFStreamingSourceFilter(gst::TElementPtr Element, std::shared_ptr<TZRL_WMFStreamingSourceState> State);
    gst::TElementPtr FElement;
    std::shared_ptr<TZRL_WMFStreamingSourceState> FState;
    std::vector<gst::TURLSourceStream> FStreams;
    QString FLastError;
};

} // namespace marlith
