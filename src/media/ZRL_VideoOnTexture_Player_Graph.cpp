// The pipeline of a video player: creation, opening a source into it,
// unloading, release, its clock and its state.

#include "media/ZRL_VideoOnTexture_Player.h"

#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "platform/gst/GstAppStreams.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {
const QString RendererName = QStringLiteral("KTR ZRL_VideoRenderer");
QString GraphExceptionText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }
// Busy-player counter held for a scope.
class TBusyPlayer {
public:
    // Counts the player as busy on the manager until the scope ends, on an early return or an
    // exception as well. A null manager is allowed and nothing is counted then. Copying is deleted
    // because a copy would subtract a second time for one addition.
    explicit TBusyPlayer(IZRL_VideoObjectsManager* M) : FManager(M) {
        if (FManager)
            FManager->FNumBusyPlayers.fetch_add(1);
    }
    ~TBusyPlayer() {
        if (FManager)
            FManager->FNumBusyPlayers.fetch_sub(1);
    }
    TBusyPlayer(const TBusyPlayer&) = delete;
    TBusyPlayer& operator=(const TBusyPlayer&) = delete;

private:
    IZRL_VideoObjectsManager* FManager;
};
// A video sink other than the player's own one.
bool IsForeignVideoSink(const gst::TElementPtr& E, const gst::TElementPtr& Own) {
    if (gst::SameElement(E, Own))
        return false;
    const QString klass = gst::ElementKlass(E);
    if (klass.contains(QLatin1String("Sink")) && klass.contains(QLatin1String("Video")))
        return true;
    if (gst::ElementIsBin(E))
        for (const gst::TElementPtr& child : gst::BinElements(E))
            if (IsForeignVideoSink(child, Own))
                return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// Pipeline calls

HRESULT TZRL_VideoOnTexture_Player::GraphGetState(int TimeOutMS, TZRL_FilterState& State) {
    if (!FGraph)
        return E_FAIL;
    gst::TPipelineState now = gst::TPipelineState::Null;
    const int r = gst::PipelineGetState(*FGraph, TimeOutMS, now);
    // A failed state names its reason once: the error the pipeline posted.
    if (r < 0)
        if (const QString error = gst::PipelineTakeError(*FGraph); !error.isEmpty())
            LogVideoEngine(PlayerName() + QStringLiteral(" pipeline error: ") + error);
    State = now == gst::TPipelineState::Playing ? State_Running
            : now == gst::TPipelineState::Paused ? State_Paused
                                                 : State_Stopped;
    return r > 0 ? S_OK : r == 0 ? VFW_S_STATE_INTERMEDIATE : E_FAIL;
}

HRESULT TZRL_VideoOnTexture_Player::GraphSetState(gst::TPipelineState State) {
    if (!FGraph)
        return E_FAIL;
    // S_OK means only that the change was accepted, not that the state has been reached. A caller
    // that depends on the new state asks GraphGetState afterwards with a timeout, as Unload does.
    return gst::PipelineSetStateAsync(*FGraph, State) ? S_OK : E_FAIL;
}

bool TZRL_VideoOnTexture_Player::CurrentStreamPosition(int64_t& Position) {
    // Once the sink takes frames, the stream stands where the frame it took
    // last starts (whether or not the render thread has drawn it yet). The
    // pipeline's own position is the furthest of all its sinks: the streams
    // nobody shows end in fake sinks that nothing holds while the picture
    // waits for its time, so it soon runs far ahead and would call for a
    // seek on every pass of the play loop.
    if (TZRL_VideoRenderFilter* f = FZRL_VideoRenderer.get(); f && f->SamplesAllocated()) {
        Position = f->ActualStartTime();
        return true;
    }
    int64_t ns = 0;
    if (!FGraph || !gst::PipelineQueryPositionNS(*FGraph, ns))
        return false;
    // The pipeline answers in nanoseconds, the player counts in 100-ns units: 2,000,000,000 ns (2
    // s) becomes 20,000,000.
    Position = ns / 100;
    return true;
}

HRESULT TZRL_VideoOnTexture_Player::GraphSetPositions(int64_t Current, bool SetCurrent, int64_t Stop, bool SetStop) {
    if (!FGraph)
        return E_FAIL;
    // A seek needs a start position even when only the stop is to change, so the place where the
    // stream stands now is filled in. If that is unknown the seek is refused instead of jumping to
    // an arbitrary place.
    if (!SetCurrent && !CurrentStreamPosition(Current))
        return E_FAIL;
    // Both values go back to nanoseconds, so 10,000,000 (1 s) is sent as 1,000,000,000. A stop of
    // 0 or less is treated as no stop, even when SetStop is true.
    return gst::PipelineSeek(*FGraph, Current * 100, SetStop && Stop > 0, Stop * 100) ? S_OK : E_FAIL;
}

bool TZRL_VideoOnTexture_Player::UpdateRendererFilterDevice(bool AllowChange) {
    if (!FZRL_VideoRenderer)
        return false;
    IZRL_VideoRenderFilterDevice* device =
        FRenderer && FRenderer->D3D_DeviceIfAny() && AllowChange ? FRenderer->VideoFilterDevice() : nullptr;
    if (!AllowChange && FRenderer && FRenderer->D3D_DeviceIfAny())
        device = FRenderer->VideoFilterDevice();
    // True only when there is a device and the filter accepted it with exactly S_OK; a missing
    // filter or device and other success codes all give false.
    return device && FZRL_VideoRenderer->SetD3DDevice(device, AllowChange) == S_OK;
}

// ---------------------------------------------------------------------------
// Creation and release

HRESULT TZRL_VideoOnTexture_Player::CreateFilterGraph() {
    AddToVideoInfoStr(QStringLiteral("[Building Graph]"));
    HRESULT result = S_OK;
    try {
        if (!FGraph) {
            FMediaControl = FMediaSeeking = false;
            auto graph = std::make_unique<gst::TPipeline>(PlayerName());
            if (!graph->IsValid()) {
                result = E_FAIL;
            } else {
                // FSourceCS guards the moment the pipeline pointer changes, here and in
                // ReleaseFilterGraph. The pipeline is built and checked before the lock is taken,
                // so an invalid one is never stored.
                std::lock_guard lock(FSourceCS);
                FGraph = std::move(graph);
            }
        }
        if (SUCCEEDED(result) && !FGraph->ElementByName(RendererName)) {
            if (!FZRL_VideoRenderer) {
                gst::RegisterVideoRendererElement();
                FZRL_VideoRenderer =
                    std::make_unique<TZRL_VideoRenderFilter>(FRenderer ? FRenderer->VideoFilterDevice() : nullptr, FClock);
                FZRL_VideoRenderer->SetPlayer(this);
                FRenderFilter.store(FZRL_VideoRenderer.get());
            }
            FVideoRenderer = FZRL_VideoRenderer->Element();
            // The name is set before the element is added, because GStreamer refuses to rename an
            // element that already has a parent. The lookup by RendererName above relies on it to
            // see that the sink is already in place.
            if (!FVideoRenderer || !FVideoRenderer->SetName(RendererName) || !FGraph->AddElement(FVideoRenderer))
                result = E_FAIL;
        }
        if (SUCCEEDED(result)) {
            const auto pads = gst::ElementPads(FVideoRenderer);
            FVideoRendererPin = pads.empty() ? nullptr : pads.front();
        }
        AddToVideoInfoStr(QStringLiteral("[Buildgraph: ") + DXErrorToStr(result) + QStringLiteral("]"));
    } catch (const std::exception& e) {
        AddToVideoInfoStr(QStringLiteral("[Buildgraph exception: ") + GraphExceptionText(e) + QStringLiteral(",  Result: ") +
                          DXErrorToStr(result) + QStringLiteral("]"));
    }
    return result;
}

// Unload runs first and leaves the own sink in the pipeline; here the sink goes too. The clock is
// removed and the pipeline brought to NULL before the elements are taken out, as GStreamer
// elements must be in NULL before they are disposed of. Without a pipeline only the device and the
// remaining references are dropped.
void TZRL_VideoOnTexture_Player::ReleaseFilterGraph() {
    if (FGraph) {
        Unload();
        if (!ShuttingDown())
            AddToVideoInfoStr(QStringLiteral("[Releasing filtergraph]"));
        else
            LogVideoEngine(
                QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: releasing video-engine[filtergraph.%1])...")
                    .arg(FID));
        FResyncEvent.SetEvent();
        Check_ReferenceClock(true);
        FGraph->SetStateAndWait(gst::TPipelineState::Null, 5000);
        if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
            m->DisconnectAndRemoveAllFiltersFromGraph(FGraph.get(), nullptr);
        else
            for (const gst::TElementPtr& e : FGraph->Elements())
                FGraph->RemoveElement(e);
    }
    // The filter object itself stays alive, because other threads may hold the pointer from
    // FRenderFilter; it only gives up its device.
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->SetD3DDevice(nullptr, true);
    ROT_RegistrationID = 0;
    SetSource(nullptr);
    FMediaSeeking = FMediaControl = false;
    FVideoRendererPin.reset();
    FVideoRenderer.reset();
    std::lock_guard lock(FSourceCS);
    FGraph.reset();
}

// Switches the pipeline's default clock on or off and then stores whatever clock the pipeline
// reports as the reference clock. Exceptions are logged and S_OK is returned regardless, so the
// result does not tell whether the switch worked.
HRESULT TZRL_VideoOnTexture_Player::Check_ReferenceClock(bool RemoveClock) {
    if (!FGraph)
        return S_OK;
    try {
        gst::PipelineSetDefaultClock(*FGraph, !RemoveClock);
        SetReferenceClock(gst::PipelineClock(*FGraph));
    } catch (const std::exception& e) {
        LogVideoEngine(PlayerName() +
                       (RemoveClock ? QStringLiteral(" SetSyncSource(nil) error: ") : QStringLiteral(" SetDefaultSyncSource() error: ")) +
                       GraphExceptionText(e));
    }
    return S_OK;
}

void TZRL_VideoOnTexture_Player::WaitForFilterState(HRESULT& aResult, int64_t TimeOutMS) {
    // The incoming result is the caller's previous one. A failure is shown, slowed down by a
    // one-second sleep so that a failing loop does not spin, and followed by a resync. After that
    // aResult is overwritten with the state query, unless the pipeline cannot be controlled yet.
    if (FAILED(aResult)) {
        AddToVideoInfoStr(QStringLiteral("[") + DXErrorToStr(aResult) + QStringLiteral("]"));
        FClock->Sleep(1000);
        FResyncEvent.SetEvent();
    }
    if (!FMediaControl) {
        FGetState_Result = 0;
        return;
    }
    // Starts from the last known state, so that a query which fails without a pipeline leaves
    // FFilterState unchanged.
    TZRL_FilterState state = FFilterState;
    aResult = GraphGetState(0, state);
    FFilterState = state;
    if (aResult == VFW_S_STATE_INTERMEDIATE && TimeOutMS > 0) {
        TBusyPlayer busy(FVideoObjectsManager);
        // The first query above did not wait, so a settled pipeline never counts as busy. Each
        // round here waits up to 1000 ms in the query and sleeps 100 ms more, so the deadline can
        // be overrun by about one round. Disabling the player or losing the render device ends the
        // wait early, with the result still intermediate.
        const int64_t deadline = FClock->NowMS() + std::min<int64_t>(TimeOutMS, 120000);
        do {
            aResult = GraphGetState(1000, state);
            FFilterState = state;
            if (aResult == E_NOTIMPL) {
                if (FUsesClock)
                    FResyncEvent.SetEvent();
                FUsesClock = false;
            }
            if (aResult == VFW_S_STATE_INTERMEDIATE) {
                AddToVideoInfoStr(QStringLiteral("."));
                FClock->Sleep(100);
            }
        } while (aResult == VFW_S_STATE_INTERMEDIATE && FClock->NowMS() < deadline && GetEnabled() && FRenderer &&
                 FRenderer->D3D_DeviceIfAny());
    }
    FGetState_Result = aResult;
    if (FAILED(aResult) && aResult != E_NOTIMPL)
        LogVideoEngine(PlayerName() + QStringLiteral(" VideoOnTexture_Player.WaitForFilterState: ") + DXErrorToStr(aResult));
}

// ---------------------------------------------------------------------------
// Opening

HRESULT TZRL_VideoOnTexture_Player::OpenSource() {
    HRESULT result = E_FAIL;
    FStatus = msClosed;
    {
        std::lock_guard lock(FCalcActualPositionCS);
        // The direction is read before FDirection is replaced and then put into the fresh object,
        // so an open clears the sync history but keeps playing the same way.
        const bool fwd = IsPlayingVorwards();
        FDirection = TZRL_PlayerDirection{};
        FDirection.PlayingVorwards = FDirection.StreamingVorwards = fwd;
        FSeekDetector = TZRL_RepeatedSeekDetector{};
    }
    PositionIst = PositionSoll = PositionSoll_Last = 0;
    FPosition_Anfang = FPosition_Ende = 0;
    FCurrentStartOffsetTime = 0;
    // These use -1 for "not set", because 0 is a valid position at the start of the media.
    FCurrentPlayFromPos = FCurrentPlayToPos = FSeeked_ActualPosition = -1;
    FVideoAvgRasterTimeFromMediaMS = 0;
    FVideoAvgRasterTimeFromMedia = 0;
    FUseGetPositions = true;
    FPlayerLoadingFailedAndIdle = false;
    FFramesDelivered = 0;
    NoteSourceFailure(QString());
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->SetUseMultibufferEngine(FUseMultibufferEngine);

    bool loaded = false;
    if (GetEnabled() && !Terminated()) {
        TGlobal_streamingMEDIAObjectsManager* manager = GlobalStreamingMediaObjectsManager();
        if (manager)
            manager->EnterSerialBuildRenderGraph_CS();
        if (FOwn->Lock()) {
            bool busyRaised = false;
            try {
                // Checked a second time, since waiting for the two locks may have taken long
                // enough for the player to be disabled meanwhile.
                if (GetEnabled() && !Terminated())
                    OpenSource_Steps(result, busyRaised);
            } catch (const std::exception& e) {
                result = E_FAIL;
                AddToVideoInfoStr(QStringLiteral("[Exception: ") + GraphExceptionText(e) + QStringLiteral("]"));
            }
            // Set only after OpenSource_Steps has raised the busy counter, so the subtraction here
            // matches it on every way out of the steps, exceptions included.
            if (busyRaised) {
                FResyncEvent.SetEvent();
                if (FVideoObjectsManager)
                    FVideoObjectsManager->FNumBusyPlayers.fetch_sub(1);
                FPlayerLoaded = result == S_OK && GetSource();
                if (!FPlayerLoaded) {
                    Unload();
                    // Unload signals a resync when it had a source to release. After a failed open
                    // there is nothing to sync, so the signal is taken back.
                    FResyncEvent.ResetEvent();
                } else {
                    std::lock_guard lock(FVideoInfoStr_CS);
                    if (FMediaDurationMS > 0)
                        FCurrentSourceNameDescr += QStringLiteral(" (") +
                                                   StreamingMediaDataHooks().MSToTimeStr(FMediaDurationMS) + QStringLiteral(")");
                }
                AddToVideoInfoStr(QStringLiteral("[Opening Source Result: ") + DXErrorToStr(result) + QStringLiteral("]"));
            }
            FOwn->UnLock();
        }
        if (manager)
            manager->LeaveSerialBuildRenderGraph_CS();
    }
    loaded = FPlayerLoaded;
    // A description without video, a lost source or a failed step never
    // stays open.
    if (!loaded || FAILED(result)) {
        // Also reached when the steps reported success but left no source, or ended with a success
        // code other than S_OK. FPlayerLoaded is false then, and the success is turned into
        // E_UNEXPECTED so that callers do not take the player for open.
        Unload();
        if (SUCCEEDED(result))
            result = E_UNEXPECTED;
    } else if (!FNeedsVideoReLoad) {
        // With a reload already pending the status stays msClosed and the renderer does not list
        // the player, so ReadyForRendering remains false until the next open.
        FStatus = msStopped;
        if (FOwn->StreamVideo() && FRenderer)
            FRenderer->VideoPlayerAdd(this);
    }
    return result;
}

HRESULT TZRL_VideoOnTexture_Player::OpenSource_Steps(HRESULT& result, bool& BusyRaised) {
    // Cleared at the very start, so that a reload requested while the steps run is still set when
    // OpenSource looks at it afterwards.
    FNeedsVideoReLoad = false;
    {
        std::lock_guard lock(FVideoInfoStr_CS);
        FCurrentSourceName.clear();
        FCurrentSourceNameDescr.clear();
    }
    // Start equal to end makes the buffered range empty, so no frames of the previous source count
    // as buffered.
    FMultibuffer_ActualStartPosition = FMultibuffer_ActualEndPosition.load();
    result = E_ABORT;
    if (!FOwn->StreamVideo()) {
        if (FZRL_VideoRenderer)
            FZRL_VideoRenderer->ResetIsInSync(false);
        std::lock_guard lock(FVideoInfoStr_CS);
        FCurrentSourceName = FOwn->SourceName();
        FCurrentSourceNameDescr = FOwn->SourceName_Description(false);
        FPlayerLoaded = true;
        return result;
    }
    result = E_FAIL;
    FGetState_Result = VFW_S_STATE_INTERMEDIATE;
    // These returns come before the busy counter is raised; BusyRaised stays false and the caller
    // subtracts nothing. CreateFilterGraph must have run before, or the pipeline and sink are
    // missing here.
    if (FOwn->SourceName().isEmpty() || !FRenderer || !FRenderer->D3D_DeviceIfAny() || !FGraph || !FVideoRenderer)
        return result;
    if (FVideoObjectsManager)
        FVideoObjectsManager->FNumBusyPlayers.fetch_add(1);
    BusyRaised = true;

    const QString source = FOwn->SourceName();
    // For an absolute path only the file name is shown: "/clips/a.mp4" gives "[Opening: a.mp4".
    // The bracket stays open until the build result is appended below.
    QString opening = QStringLiteral("[Opening: ") + (QFileInfo(source).isAbsolute() ? QFileInfo(source).fileName() : source);
    if (FOwn->MediaInformator() && FOwn->MediaInformator()->GetSourceIndex() >= 0)
        opening += QStringLiteral(" (SourceIndex: %1)").arg(FOwn->MediaInformator()->GetSourceIndex());
    SetVideoInfoStr(opening);
    if (!FGraph->Contains(FVideoRenderer))
        FGraph->AddElement(FVideoRenderer);
    {
        std::lock_guard lock(FVideoInfoStr_CS);
        FCurrentSourceName = source;
        FCurrentSourceNameDescr = FOwn->SourceName_Description(false);
    }
    UpdateMultibufferSettings();
    const bool capture = FOwn->SourceType() == smstCaptureDevice;
    // Decides more than the clock: FMediaSeeking is derived from it further down, so capture
    // devices, and network video after its own reset, skip the seeking and duration steps.
    FUsesClock = !capture;

    TZRL_MediaInformator* info = FOwn->MediaInformator();
    result = info->BuildRenderGraph(this, false, true, false, false);
    if (SUCCEEDED(result)) {
        // Another video sink got into the pipeline: build once more.
        bool foreign = false;
        for (const gst::TElementPtr& e : FGraph->Elements())
            foreign = foreign || IsForeignVideoSink(e, FVideoRenderer);
        if (foreign) {
            LogVideoEngine(Head() + QStringLiteral("], another video renderer in the graph -> rebuilding"));
            // The pipeline is stopped before its elements are removed, and the source reference is
            // dropped because the second build starts over. The rebuild happens once; its result
            // is used without another search for foreign sinks.
            FGraph->SetStateAndWait(gst::TPipelineState::Null, 5000);
            if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
                m->DisconnectAndRemoveAllFiltersFromGraph(FGraph.get(), this);
            SetSource(nullptr);
            result = info->BuildRenderGraph(this, false, true, false, false);
        }
    }
    AddToVideoInfoStr(QStringLiteral(" Result: ") + DXErrorToStr(result) + QStringLiteral("]"));
    // A partial render, where some streams could not be connected, is good enough to continue and
    // becomes S_OK below. Other success codes end the open here.
    if (result != S_OK && result != VFW_S_PARTIAL_RENDER)
        return result;

    // Network video keeps the pipeline's own clock and does not follow the
    // timeline.
    const bool ndi = source.startsWith(QLatin1String("ndi://"));
    if (ndi)
        FUsesClock = false;
    FMediaDataUpdtodateEvent.SetEvent();
    if (ndi || (info->UseRefClock() && capture))
        Check_ReferenceClock(false);
    else
        Check_ReferenceClock(true);

    FMediaDuration = FMediaDurationMS = 0;
    FFilterState = State_Stopped;
    // Must be set before the wait below, because WaitForFilterState returns at once without
    // querying while FMediaControl is false.
    FMediaControl = true;
    FMediaSeeking = FUsesClock.load();
    result = S_OK;
    PositionSoll = 0;
    if (TZRL_MediaStreamInfos* video = SelectedVideoStream()) {
        const double fps = video->FramerateFPS();
        // At 25 fps this gives 40 ms and 400000 units; at 30000/1001 fps about 33.367 ms,
        // truncated to 333666 units. A rate of 1 fps or less counts as unknown and gives 0.
        FVideoAvgRasterTimeFromMediaMS = fps > 1.0 ? 1000.0 / fps : 0.0;
        FVideoAvgRasterTimeFromMedia = int64_t(std::trunc(FVideoAvgRasterTimeFromMediaMS * 10000));
        if (FZRL_VideoRenderer)
            FZRL_VideoRenderer->SetFrameTimeDeltaFromPlayerMS(float(FVideoAvgRasterTimeFromMediaMS));
    }
    if (FMediaSeeking) {
        // The pipeline prerolls after the build; the seeking query needs it.
        HRESULT state = S_OK;
        WaitForFilterState(state, 10000);
        if (!gst::PipelineQuerySeekable(*FGraph)) {
            FMediaSeeking = false;
            AddToVideoInfoStr(QStringLiteral("[NO Seeking support]"));
        } else {
            AddToVideoInfoStr(QStringLiteral("[Get Seeking capabilties: ") + DXErrorToStr(S_OK) + QStringLiteral("]"));
        }
    }
    if (FMediaSeeking) {
        // The duration is looked for in order: pipeline, selected video stream, audio stream if
        // audio is played, first media stream. A pipeline answer of 10,000,000,000 ns is stored as
        // 100,000,000 units and 10,000 ms.
        const int64_t ns = gst::PipelineDurationNS(*FGraph);
        HRESULT durationResult = ns > 0 ? S_OK : E_FAIL;
        if (SUCCEEDED(durationResult)) {
            FMediaDuration = ns / 100;
            FMediaDurationMS = FMediaDuration / ZRL_RefTimePerMS;
        }
        // The stream infos stand in for a duration the pipeline cannot tell;
        // with one of them the open succeeds.
        if (FMediaDurationMS == 0) {
            TZRL_MediaStreamInfos* video = SelectedVideoStream();
            if (video && video->DurationMS() > 0) {
                FMediaDurationMS = video->DurationMS();
                AddToVideoInfoStr(QStringLiteral("[Video-Duration: ") +
                                  StreamingMediaDataHooks().MSToTimeStr(FMediaDurationMS) + QStringLiteral("]"));
            } else if (FOwn->StreamAudio() && info->GetAudioStreamInfos(FOwn->AudioSourceIndex())->DurationMS() > 0) {
                FMediaDurationMS = info->GetAudioStreamInfos(FOwn->AudioSourceIndex())->DurationMS();
                AddToVideoInfoStr(QStringLiteral("Audio-Duration: ") +
                                  StreamingMediaDataHooks().MSToTimeStr(FMediaDurationMS) + QStringLiteral("]"));
            }
            FMediaDuration = FMediaDurationMS * ZRL_RefTimePerMS;
        }
        if (FMediaDuration == 0 && info->MediaStreamCount() > 0 && info->GetMediaStreamInfos(0)->Duration() > 0) {
            FMediaDuration = info->GetMediaStreamInfos(0)->Duration();
            FMediaDurationMS = FMediaDuration / ZRL_RefTimePerMS;
        }
        if (FMediaDuration > 0)
            durationResult = S_OK;
        // A seekable source whose length nobody can tell fails the open with E_FAIL. A source
        // without seeking never gets here and keeps the S_OK set above.
        result = durationResult;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Unloading

HRESULT TZRL_VideoOnTexture_Player::Unload() {
    HRESULT result = E_FAIL;
    FPlayerReadyAndLoadedEvent.ResetEvent();
    if (FVideoObjectsManager)
        FVideoObjectsManager->WaitForSerialUnload(100);
    FPlayerLoaded = false;
    if (GetSource()) {
        try {
            FUnloading = true;
            SetVideoInfoStr(InfoMode() ? QStringLiteral("[Unload]") : QString());
            ROT_RegistrationID = 0;
            if (FMediaControl && FGraph) {
                try {
                    // The sink is stopped before the pipeline, since the change to NULL has to
                    // wait for the streaming threads and the sink can be holding one of them until
                    // its frame is due.
                    if (FZRL_VideoRenderer)
                        FZRL_VideoRenderer->StopStreaming();
                    AddToVideoInfoStr(QStringLiteral("[Unload: Stopping]"));
                    GraphSetState(gst::TPipelineState::Null);
                    TZRL_FilterState state = State_Stopped;
                    // The state change was only requested, so this waits up to 5 s for it before
                    // the elements are unlinked and removed.
                    GraphGetState(5000, state);
                    FFilterState = state;
                } catch (const std::exception& e) {
                    LogVideoEngine(PlayerName() + QStringLiteral(" Unload.Stopping.exception: ") + GraphExceptionText(e));
                    result = E_UNEXPECTED;
                }
                PositionSoll = 0;
            }
            SetReferenceClock(nullptr);
            if (FGraph) {
                AddToVideoInfoStr(QStringLiteral("[Unload: Disconnecting]"));
                try {
                    // The own sink stays in the pipeline, so its pad has to be separated from the
                    // upstream element that is about to be removed.
                    if (FVideoRendererPin)
                        if (gst::TPadPtr peer = gst::PadPeer(FVideoRendererPin))
                            gst::UnlinkPad(peer);
                } catch (const std::exception& e) {
                    LogVideoEngine(PlayerName() + QStringLiteral(" Unload().Disconnect V-renderpin exception: ") +
                                   GraphExceptionText(e));
                }
            }
            result = S_OK;
            AddToVideoInfoStr(QStringLiteral("[Unload: Clearing]"));
            SetSource(nullptr);
            FMediaSeeking = FMediaControl = false;
            if (FGraph) {
                if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
                    m->DisconnectAndRemoveAllFiltersFromGraph(FGraph.get(), this);
                else
                    for (const gst::TElementPtr& e : FGraph->Elements())
                        if (!gst::SameElement(e, FVideoRenderer))
                            FGraph->RemoveElement(e);
            }
            FStatus = msClosed;
            {
                std::lock_guard lock(FVideoInfoStr_CS);
                FCurrentSourceName.clear();
            }
            FPosition_Ende = FPosition_Anfang = 0;
            PositionIst = PositionSoll = PositionSoll_Last = 0;
            FCurrentStartOffsetTime = 0;
            FCurrentPlayFromPos = FCurrentPlayToPos = -1;
        } catch (const std::exception& e) {
            LogVideoEngine(PlayerName() + QStringLiteral(" Unload(") + CurrentSourceNameDescr() + QStringLiteral(") error: ") +
                           GraphExceptionText(e));
        }
        // Placed after the catch, so the flag is also cleared when the teardown threw.
        FUnloading = false;
        FGetState_Result = 0;
        if (FRenderer)
            FRenderer->VideoPlayerRemove(this);
        AddToVideoInfoStr(QStringLiteral("[Unload done. Result: ") + DXErrorToStr(result) + QStringLiteral("]"));
        FResyncEvent.SetEvent();
    } else if (FRenderer) {
        FRenderer->VideoPlayerRemove(this);
    }
    // Repeated for the ways that did not pass the block above: no source, or an exception before
    // the status was set.
    FStatus = msClosed;
    FPlayerLoaded = false;
    FPlayerLoadingFailedAndIdle = false;
    FStartUpSequenceDone = false;
    if (FVideoObjectsManager)
        FVideoObjectsManager->SetSerialUnload();
    return result;
}

} // namespace marlith
