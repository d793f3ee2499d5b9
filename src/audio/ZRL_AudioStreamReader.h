#pragma once

// The decoding thread of one audio source. It owns a private pipeline that
// decodes the audio stream named by a media description into PCM, collected
// by its renderer (ZRL_AudioStreamReader_RendererFilter.h) into a prepared
// sample buffer at the pace of the requests. Every audio clip and every
// video object's sound has one; the waveform overview builder creates one
// naming file and stream directly; the loop video players use it in manual
// mode, where the pipeline ends in a volume and a sound sink and plays by
// itself.
//
// The thread reloads when the description's source or audio settings
// change, re-checks the description at least every 5 s, seeks (flushing,
// accurate, once the pipeline has prerolled) and runs the pipeline when a
// request needs data.

#include "audio/Audio_Types.h"
#include "audio/ZRL_AudioStreamReader_Mixing.h"
#include "audio/ZRL_AudioStreamReader_PreparedBuffer.h"
#include "core/RealtimeLog.h"
#include "core/SeqPublished.h"
#include "core/ZRL_Sync.h"
#include "media/ZRL_VideoOnTexture_PoolPlayer.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "platform/gst/GstAudioReaderPipeline.h"
#include "platform/os/ThreadUtils.h"

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace marlith {

class TZRL_AudioStreamReader;
class TZRL_AudioStreamReaderManager;
class TZRL_AudioStreamReader_DSServerRendererFilter;
class TZRL_StreamingMediaDataObject;
class TCommandList;
class TSpurControlClassInfo;
class TWavePeakDataSet;
using TSpurControlClass = const TSpurControlClassInfo*;

inline constexpr HRESULT VFW_E_STATE_CHANGED = HRESULT(0x80040223);
inline constexpr HRESULT ZRL_E_LOAD_EXCEPTION = HRESULT(0x80040401);
// The time-out of a real-time mix: what is prepared now, else silence.
inline constexpr int64_t AudioMixNoWait = -1;

// Builds a reader's decoding pipeline. The default makes
//   uridecodebin ! audioconvert ! capsfilter ! appsink
// for the source name and audio stream index (manual mode: "volume" and the
// manual sink); the render-pipeline build of the media layer can take over.
class IZRL_AudioStreamReaderGraphBuilder {
public:
    virtual ~IZRL_AudioStreamReaderGraphBuilder() = default;
    // Renderer is nullptr in manual mode. nullptr with the reason in Error.
    virtual std::unique_ptr<gst::TAudioReaderPipeline> BuildAudioReaderGraph(TZRL_AudioStreamReader& Reader,
                                                                            const QString& SourceName,
                                                                            int32_t AudioStreamIndex,
                                                                            gst::IAudioSampleConsumer* Renderer,
                                                                            QString& Error);
};
// nullptr restores the default; the object must outlive every reader.
void SetAudioStreamReaderGraphBuilder(IZRL_AudioStreamReaderGraphBuilder* Builder);
// The sound sink of manual-mode readers in launch syntax ("alsasink").
void SetAudioStreamReaderManualSink(const QString& SinkDescription);
QString AudioStreamReaderManualSink();

class TZRL_AudioStreamReader final : public TZRL_streamingMEDIA_Player_BaseClass {
public:
    // The thread starts at once. Without a description (or one without a
    // source name) the reader makes its own from SourceName and
    // SourceStreamIndex.
    TZRL_AudioStreamReader(TZRL_AudioStreamReaderManager* AudioStreamManager, TSpurControlClass TrackType,
                           int32_t Address, int32_t ID, TZRL_StreamingMediaDataObject* StreamingMediaDataObject,
                           bool IsManualControlled, const QString& SourceName, int32_t SourceStreamIndex);
    // Stops the pipeline and joins the thread before anything is freed;
    // serialised with every other reader's release.
    ~TZRL_AudioStreamReader() override;

    // ----- player base class -----
    bool GetEnabled() override { return true; }
    bool GetVideoBottomUp() override { return false; }
    gst::TPipeline* GetGraph() override;
    gst::TElementPtr GetAudioRenderfilter() override;
    gst::TPadPtr GetAudioRenderfilterPin() override;
    gst::TElementPtr GetSource() override;
    void TriggerUpdateStreamingMediaDataObject() override;

    // ----- properties -----
    int64_t AssignedUpdateStreamTime() const { return FAssignedUpdateStreamTime.load(); }
    void SetAssignedUpdateStreamTime(int64_t Value) { FAssignedUpdateStreamTime.store(Value); }
    TSpurControlClass AssignedTrackType() const { return FAssignedTrackType.load(); }
    void SetAssignedTrackType(TSpurControlClass Value);
    int32_t AssignedAddress() const { return FAssignedAddress.load(); }
    void SetAssignedAddress(int32_t Value);
    int32_t AssignedGUID() const { return FAssignedGUID; }
    TCommandList* VolumePointsCommandList() const { return FVolumePointsCommandList.load(); }
    void SetVolumePointsCommandList(TCommandList* Value) { FVolumePointsCommandList.store(Value); }
    int64_t FadeInTime() const { return FFadeInTime.load(); }
    int64_t FadeOutTime() const { return FFadeOutTime.load(); }
    void SetFadeInTime(int64_t Value) { FFadeInTime.store(Value); }
    void SetFadeOutTime(int64_t Value) { FFadeOutTime.store(Value); }
    TWaveFormat InputSampleFormat();
    TWaveFormat OutputSampleFormat();
    int64_t MediaLength();
    int32_t NumResyncs() const { return FNumResyncs.load(); }
    bool ManualControl() const { return FManualControl; }
    bool Loaded() const { return FLoaded.load(); }
    bool LoadingFailed() const { return FloadingFailed.load(); }
    bool Finished() const { return FFinished.load(); }
    bool ToBeReleased() const { return FToBeReleased.load(); }
    void SetToBeReleased(bool Value) { FToBeReleased.store(Value); }
    // The clip whose description this reader follows is going away: when
    // Data is that description, the reader stops reading it (its own copy
    // stays) and is marked for release. True when it was.
    bool ForgetAssignedData(const TZRL_StreamingMediaDataObject* Data);
    // Whether this reader follows Data (the description of the clip it was
    // made for).
    bool FollowsData(const TZRL_StreamingMediaDataObject* Data);
    TZRL_StreamingMediaDataObject* OwnMediaData() const { return FOwnData.get(); }
    QString CurrentSourceName();
    TZRL_AudioStreamReader_DSServerRendererFilter* Renderer() const { return FRenderer.get(); }

    // Waits at most TimeOutMS until the thread has run one pass of its loop
    // since the event was last reset.
    bool WaitForGraphReady(int64_t TimeOutMS) { return FGraphReadyEvent.WaitFor(TimeOutMS); }
    void ResetGraphReady() { FGraphReadyEvent.ResetEvent(); }

    // ----- requests (source positions, 100 ns) -----
    // Asks for the source span [SourceStart, SourceEnd): when the prepared
    // buffer does not cover it the reader reads on, or seeks when the data
    // lies too far away. False when the reader refuses requests (finished,
    // last load failed, closing).
    bool RequestSourceSpan(int64_t SourceStart, int64_t SourceEnd);
    // Waits at most TimeOutMS until the requested span is prepared (or the
    // stream ended before it).
    bool WaitForSourceSpan(int64_t TimeOutMS);
    // Runs Fn with the prepared buffer under the buffer lock.
    void WithPreparedBuffer(const std::function<void(const TZRL_PreparedSampleBuffer&)>& Fn);
    // The mixer's output format; a change drops the prepared content.
    void SetOutputSampleFormat(const TWaveFormat& Value);
    // True when loaded, the last request of that wave player was accepted
    // and its last mix failed.
    bool LastReadSamplesAndMixIntoBufferFailed(int32_t WavePlayerNr);
    // The mixing side records the outcome of a player's request and mix.
    void SetRequestOutcome(int32_t WavePlayerNr, bool Requested, bool Prepared);

    // ----- mixing (the mixer's pass, the overview builder) -----
    // Plans the reader's part of the timeline span From..To for a wave
    // player (0..3) and sends the decoder on; true when the reader will
    // contribute. The decoder keeps the decoded lead of OutputLead (see
    // AudioMixing_DecodeLead) past the span, and fills it from a clip's
    // first sample before the clip begins. Never waits except on the
    // buffer lock. The values of the clip's volume points over the span are
    // taken here for the mix that follows: the caller holds the command
    // lists (shared), the mix does not need them.
    bool Request_ReadSamplesAndMixIntoBuffer(int32_t WavePlayerNr, int64_t FromPosition, int64_t ToPosition,
                                             const TWaveFormat& WaveDataFormat, int64_t TimeOut, TZRLEvent* BreakEvent,
                                             int64_t OutputLead = 0);
    // Waits (1 ms polls) until the data of the request is prepared, the
    // deadline TimeOut (program clock, ms) passes or BreakEvent is set, then
    // adds the resampled, faded, scaled and channel-mapped frames into
    // WaveData (NumSamplesRequested frames); the frames processed. Without
    // PeakDataToUse the meters of the reader's address are fed. With
    // TimeOut AudioMixNoWait (a real-time pass) it does not wait: a reader
    // that has not prepared the span gives silence, counts the block as
    // starved (LastMixStarved) and logs where such a stretch
    // begins and ends.
    int32_t WaitFor_ReadSamplesAndMixIntoBuffer(int32_t WavePlayerNr, TSample64* WaveData,
                                                float MainBufferOffsetFactor_Start,
                                                float MainBufferOffsetFactor_End,
                                                const TWaveFormat& WaveDataFormat,
                                                int32_t NumSamplesRequested, double VolumeFactor,
                                                int64_t TimeOut, TZRLEvent* BreakEvent,
                                                TWavePeakDataSet* PeakDataToUse, int32_t PeakRasterToUse) {
        return WaitFor_ReadSamplesAndMixIntoFrames(
            WavePlayerNr, WaveData ? WaveData->F.data() : nullptr, Sample64Channels,
            MainBufferOffsetFactor_Start, MainBufferOffsetFactor_End, WaveDataFormat, NumSamplesRequested,
            VolumeFactor, TimeOut, BreakEvent, PeakDataToUse, PeakRasterToUse);
    }
    // The same into frames of FrameStride doubles each (at least the
    // format's channels); BalanceLeft and BalanceRight scale the first two
    // output channels (the track's balance).
    int32_t WaitFor_ReadSamplesAndMixIntoFrames(int32_t WavePlayerNr, double* WaveData, int32_t FrameStride,
                                                float MainBufferOffsetFactor_Start,
                                                float MainBufferOffsetFactor_End,
                                                const TWaveFormat& WaveDataFormat,
                                                int32_t NumSamplesRequested, double VolumeFactor,
                                                int64_t TimeOut, TZRLEvent* BreakEvent,
                                                TWavePeakDataSet* PeakDataToUse, int32_t PeakRasterToUse,
                                                double BalanceLeft = 1.0, double BalanceRight = 1.0);
    // The bookkeeping of the last request.
    TAudioMixSpan MixSpan();
    // Whether the last real-time mix of the wave player found nothing
    // prepared and gave silence (read without the buffer lock).
    bool LastMixStarved(int32_t WavePlayerNr) const;

    // ----- manual-control mode -----
    HRESULT ManualControl_Start();
    HRESULT ManualControl_Pause(int64_t ManualControl_Position);
    HRESULT ManualControl_GotoStartPosition(int64_t ManualControl_Position);
    HRESULT ManualControl_StartAndSyncToClockTime(int64_t ManualControl_Position);
    double GetManualControl_Volume();
    void SetManualControl_Volume(double Value);

    // The reader's log line with its source text.
    void ReaderLog(const QString& Text);
    // A line of the mixing side (an output's thread): formatted into the
    // real-time log's ring, which the idle pass writes.
    void ThreadLog(const char* Format, ...) __attribute__((format(printf, 2, 3)));

    // The buffer lock for the mixing side. The decoder's streaming thread
    // takes the lock for every sample and takes it again at once; a mixing
    // pass that found it taken says so, and the decoder waits at its next
    // sample until the pass has it, instead of keeping the pass waiting
    // until the decoder holds for want of requested data.
    std::unique_lock<os::TPriorityInheritanceMutex> LockPreparedForMixing();
    // Whether a mixing pass waits for the buffer lock.
    bool MixingWantsPrepared() const { return FMixingWantsPrepared.load() > 0; }

protected:
    void Execute() override;

private:
    friend class TZRL_AudioStreamReader_DSServerRendererFilter;
    enum TWake : uint8_t { wUpdateGraph = 1, wRequestNewData = 2, wTerminated = 4 };
    void Signal(TWake What);
    bool TakeSignal(TWake What);
    bool IsSignalled(TWake What);
    // Waits at most MS for any signal; true when one is set.
    bool WaitForSignal(int64_t MS);
    bool Closing() const;
    QString Identity();
    QString TimeText(int64_t Value) const;
    void LoadOrUpdate();
    HRESULT BuildGraph();
    HRESULT SetPosition(int64_t Position);
    void RunPass();
    // Runs the pipeline; false when it failed or the reader must retry.
    bool RunGraph(bool& RetryFromZero);
    // state query: S_OK, VFW_S_STATE_INTERMEDIATE or a failure
    HRESULT QueryState(int TimeOutMS, gst::TPipelineState& State);
    void StopAndSeekZero();
    void Unload();
    void ReleaseGraph();
    void Release();

    // ----- identity and settings -----
    TZRL_AudioStreamReaderManager* FAudioStreamManager;
    std::atomic<TSpurControlClass> FAssignedTrackType;
    std::atomic<int32_t> FAssignedAddress;
    const int32_t FAssignedGUID;
    // The source of ThreadLog's lines, published when the track or the
    // address changes.
    using TLogSourceText = std::array<char, TRealtimeLog::SourceSize>;
    TSeqPublished<TLogSourceText> FLogSource;
    void PublishLogSource();
    QString LogSource() const;
    std::atomic<TCommandList*> FVolumePointsCommandList{nullptr};
    std::atomic<int64_t> FFadeInTime{0}, FFadeOutTime{0};
    std::atomic<int64_t> FAssignedUpdateStreamTime{0};
    const bool FManualControl;

    // ----- descriptions -----
    std::recursive_mutex FAssigned_StreamingMediaDataObject_CS;
    TZRL_StreamingMediaDataObject* FAssignedData = nullptr;
    std::unique_ptr<TZRL_StreamingMediaDataObject> FOwnData;

    // ----- thread signals -----
    // A mixing pass on real-time priority signals the thread (a seek)
    // through the wake word: it never waits for the reader's threads.
    std::atomic<uint8_t> FWake{0};
    os::TWakeWord FWakeWord;
    TZRLEvent FTerminatedSignal{true, false};
    TZRLEvent FGraphReadyEvent{true, false};
    TZRLEvent FFinishedReadingNewDataEvent{true, true};

    std::atomic<bool> FFinished{false}, FToBeReleased{false}, FLoaded{false}, FloadingFailed{false};
    QString FCurrentSourceName, FCurrentSourceNameDescr; // under FAssigned_StreamingMediaDataObject_CS

    // ----- the pipeline (reader thread; manual operations take the lock) -----
    std::recursive_mutex FGraphLock;
    std::unique_ptr<gst::TAudioReaderPipeline> FGraph;
    std::unique_ptr<TZRL_AudioStreamReader_DSServerRendererFilter> FRenderer;
    std::atomic<gst::TPipelineState> FFilterState{gst::TPipelineState::Null};
    std::atomic<HRESULT> FLastResult{S_OK};
    bool FUseGetPositions = true;
    std::atomic<bool> FIsSeeking{false};
    std::atomic<int32_t> FNumResyncs{0};

    // ----- prepared buffer and requests, under FPreparedSamplebuffer_CS -----
    // The output threads wait for it on real-time priority: whoever holds
    // it (a decoder, the renderer) is lent theirs, so a holder preempted by
    // ordinary work never keeps a refill waiting.
    os::TPriorityInheritanceMutex FPreparedSamplebuffer_CS;
    std::atomic<int32_t> FMixingWantsPrepared{0};
    TZRL_PreparedSampleBuffer FPrepared;
    TWaveFormat FInputSampleFormat{0, 0, 0, false, 0};
    TWaveFormat FOutputSampleFormat{2, 44100, 32, false, 0};
    int64_t FMediaLength = 0;
    int64_t FLastSetPosition = 0;
    int64_t FRequestedSourceStartPos = 0, FRequestedSourceEndPos = 0;
    int64_t FCurrentSeekStartTime = 0, FCurrentSeekEndTime = 0;
    std::atomic<bool> FNeedsSeeking{false};
    // The source position of a seek the thread is running, until its
    // pipeline plays; -1 when none.
    std::atomic<int64_t> FSeekUnderWayTo{-1};
    TAudioMixSpan FMixSpan;
    bool FRequestedSuccessfully[4] = {};
    bool FPreparedSuccesfully[4] = {};
    std::atomic<bool> FLastMixStarved[4] = {};
    bool FSentAhead[4] = {};
    // The volume points' values of each wave player's last request.
    TAudioVolumeCurve FVolumeCurve[4];
    TAudioMixStarvation FStarvation[4];

    // ----- manual control -----
    int32_t FManualControl_LastVolume = 0;
    bool FManualControl_NeedsSetPositions = true;
    int64_t FManualControl_StartPos = -1, FManualControl_StopPos = -1;
    double FManualControl_SpeedRate = 1.0;
};

// The sound of one video player of a loop player: a reader in manual
// control whose pipeline plays into the sound sink by itself, driven by the
// loop player's update pass.
class TZRL_LoopAudioStreamReader final : public IZRL_LoopAudioReader {
public:
    TZRL_LoopAudioStreamReader(TSpurControlClass TrackType, int32_t Address, int32_t ID,
                               TZRL_StreamingMediaDataObject* Description);
    bool ManualControl() const override { return FReader->ManualControl(); }
    void ManualControl_GotoStartPosition(int64_t Offset) override { FReader->ManualControl_GotoStartPosition(Offset); }
    void ManualControl_Pause(int64_t Position) override { FReader->ManualControl_Pause(Position); }
    void ManualControl_StartAndSyncToClockTime(int64_t Position) override {
        FReader->ManualControl_StartAndSyncToClockTime(Position);
    }
    void SetManualControl_Volume(double Value) override { FReader->SetManualControl_Volume(Value); }
    TZRL_AudioStreamReader& Reader() { return *FReader; }

private:
    std::unique_ptr<TZRL_AudioStreamReader> FReader;
};

} // namespace marlith
