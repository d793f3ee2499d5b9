/*
 * Runs a video player on its own thread and gives other threads the calls that steer it. Callers
 * set flags or events and then signal FResyncEvent; Execute wakes, creates or releases the filter
 * graph, opens the source and stays in an inner loop that starts, pauses or syncs the clip until
 * it is disabled, unloaded or due for a reload. Its answers come back through events, on which
 * SetEnabled and Destroy wait. Separate locks guard the source element, the assigned data object,
 * the texts, the pending picture and the destination rectangles.
 */
#include "media/ZRL_VideoOnTexture_Player.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "platform/os/ThreadUtils.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QFileInfo>

#include <exception>

namespace marlith {

namespace {
const QString PlayerThreadName = QStringLiteral("KTR VideoOnTexturePlayer");
QString ExceptionText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }
} // namespace

// Delegates to the TStartLater constructor, so all members are initialised before Start lets
// Execute use them.
TZRL_VideoOnTexture_Player::TZRL_VideoOnTexture_Player(IZRL_VideoObjectsManager* OwningVideoObjectsManager,
                                                       IZRL_VideoPlayerScene* Scene, IZRL_VideoPlayerRenderer* Renderer,
                                                       int32_t _ID, TZRLClock* Clock)
    : TZRL_VideoOnTexture_Player(OwningVideoObjectsManager, Scene, Renderer, _ID, Clock, TStartLater{}) {
    Start();
}

TZRL_VideoOnTexture_Player::TZRL_VideoOnTexture_Player(IZRL_VideoObjectsManager* OwningVideoObjectsManager,
                                                       IZRL_VideoPlayerScene* Scene, IZRL_VideoPlayerRenderer* Renderer,
                                                       int32_t _ID, TZRLClock* Clock, TStartLater)
    : TZRL_streamingMEDIA_Player_BaseClass(QStringLiteral("Videoplayer[Address: -1, GID: %1]").arg(_ID)),
      FClock(Clock ? Clock : &ZRLProgramClock()), FVideoObjectsManager(OwningVideoObjectsManager), FScene(Scene),
      FRenderer(Renderer), FID(_ID), FPlayerExecuteFinishedEvent(true, false, FClock) {
    // An exception here is logged and not passed on, so construction still completes, but the
    // members set after the failing step stay null.
    try {
        SetAssignedAddress(-1);
        if (FRenderer) {
            // Both pairs start with equal values; the offset is a quarter of the total length, so
            // a length of 2000 gives an offset of 500.
            FMultibuffer_Length_Soll = FMultibuffer_Length_Ist = FRenderer->Multibuffer_TotalLength();
            FMultibuffer_PositionOffset_Soll = FMultibuffer_PositionOffset_Ist = FRenderer->Multibuffer_TotalLength() / 4;
        }
        FTextureOutput = std::make_unique<TZRL_VideoTextureOutput>(this, FClock);
        FOwn = std::make_unique<TZRL_StreamingMediaDataObject>();
        // The data object gets a plain pointer here; FOwn keeps the ownership.
        SetOwn_StreamingMediaDataObject(FOwn.get());
    } catch (const std::exception& e) {
        LogVideoEngine(PlayerName() + QStringLiteral(" Create error: ") + ExceptionText(e));
    }
    // The thread is started by the caller as the last step, also when a
    // step above failed.
    FPlayerReadyAndLoadedEvent.ResetEvent();
    FResyncEvent.ResetEvent();
}

TZRL_VideoOnTexture_Player::~TZRL_VideoOnTexture_Player() {
    // Destroy normally ended the thread; a player destroyed without it
    // must not leave the thread running on freed members.
    if (Started() && !FPlayerExecuteFinishedEvent.IsSet()) {
        // The flag comes before the signal, so that the woken thread already finds Terminated true
        // instead of going back to wait. Destroy keeps the same order.
        Terminate();
        FResyncEvent.SetEvent();
    }
    WaitFor();
}

// Returns true when the thread has ended and the player is detached from its data object and its
// manager. On false none of that has happened: the caller must keep the player, since its
// destructor would block in WaitFor for as long as the thread runs.
bool TZRL_VideoOnTexture_Player::Destroy() {
    Terminate();
    FResyncEvent.SetEvent();
    const int64_t start = FClock->NowMS();
    // Wake the thread every second until it ends or the first bound passed.
    while (!FPlayerExecuteFinishedEvent.WaitFor(1000)) {
        FResyncEvent.SetEvent();
        // The bound is looked at after each failed one-second wait, so it is rounded up to whole
        // waits: a bound of 2500 ms gives up after the third one, at about 3000 ms.
        if (FClock->NowMS() - start >= FDestroyWaitMS)
            break;
    }
    if (!FPlayerExecuteFinishedEvent.IsSet()) {
        // A pipeline call that does not return: stopping the pipeline makes
        // its elements let go, then the thread gets one more bounded wait.
        LogVideoEngine(PlayerName() + QStringLiteral(" Destroy: the player thread still runs after %1 ms, stopping its pipeline")
                           .arg(FClock->NowMS() - start));
        {
            std::lock_guard lock(FSourceCS);
            if (FGraph)
                gst::PipelineSetStateAsync(*FGraph, gst::TPipelineState::Null);
        }
        const int64_t second = FClock->NowMS();
        while (!FPlayerExecuteFinishedEvent.WaitFor(1000)) {
            FResyncEvent.SetEvent();
            if (FClock->NowMS() - second >= FDestroyWaitAfterStopMS)
                break;
        }
        if (!FPlayerExecuteFinishedEvent.IsSet()) {
            LogVideoEngine(PlayerName() +
                           QStringLiteral(" Destroy: the player thread still runs; the player is kept and not freed"));
            return false;
        }
    }
    // The finished event is set from inside Execute, so the thread may still be returning from it;
    // the join comes before anything is taken away from the player.
    WaitFor();
    {
        std::lock_guard lock(FAssigned_StreamingMediaDataObject_CS);
        SetAssigned_StreamingMediaDataObject(nullptr);
    }
    if (FVideoObjectsManager)
        FVideoObjectsManager->RemoveVideoOnTexturePlayer(this);
    return true;
}

// ---------------------------------------------------------------------------
// Enabling

bool TZRL_VideoOnTexture_Player::GetEnabled() { return !Terminated() && FEnabledEvent.IsSet(); }

bool TZRL_VideoOnTexture_Player::ShuttingDown() const { return StreamingMediaDataHooks().ProgramIsShuttingDown(); }

// Can be called from another thread: it sets the wanted state and lets Execute do the work. With
// WaitForState it waits up to about 60 seconds for an answer; a timeout is not reported, so a
// caller that needs the result has to query it afterwards.
void TZRL_VideoOnTexture_Player::SetEnabled(bool Value, bool WaitForState) {
    const int64_t start = FClock->NowMS();
    try {
        if (Value) {
            // Both answers are cleared before the request is made, otherwise one left from an
            // earlier load or unload would end the wait below at once.
            FPlayerIdleAndUnloadedEvent.ResetEvent();
            FPlayerReadyAndLoadedEvent.ResetEvent();
            FEnabledEvent.SetEvent();
            do {
                // Signalled again in each round, because one signal can be used up by a wait in
                // Execute that comes before the pass which gives the answer.
                FResyncEvent.SetEvent();
                if (!WaitForState || ShuttingDown())
                    break;
                if (FPlayerReadyAndLoadedEvent.WaitFor(100))
                    break;
                // A failed open sets the idle event and a missing graph sets the other one;
                // without this test a clip that can't be opened would hold the caller for the full
                // minute.
                if (FPlayerIdleAndUnloadedEvent.IsSet() || FPlayerIdleAndGraphReleasedEvent.IsSet())
                    break;
            } while (FClock->NowMS() - start <= 60000);
        } else {
            FPlayerIdleAndUnloadedEvent.ResetEvent();
            FEnabledEvent.ResetEvent();
            do {
                FResyncEvent.SetEvent();
                // Even without WaitForState the caller spends up to 2 ms here, which lets an idle
                // thread answer at once.
                if (FPlayerIdleAndUnloadedEvent.WaitFor(2))
                    break;
                if (!WaitForState || FPlayerIdleAndGraphReleasedEvent.IsSet())
                    break;
            } while (FClock->NowMS() - start <= 60000);
        }
    } catch (const std::exception& e) {
        LogVideoEngine((Value ? QStringLiteral("TZRL_VideoOnTexture_Player.SetEnabled(true) Exception: ")
                              : QStringLiteral("TZRL_VideoOnTexture_Player.SetEnabled(false) Exception: ")) +
                       ExceptionText(e));
    }
}

// Execute reads this flag at the start of an outer pass, not in its inner loop, so a loaded player
// has to leave that loop before the graph is released.
void TZRL_VideoOnTexture_Player::SetPLayerGraphEnabled(bool Value) {
    FPLayerGraphEnabled = Value;
    FResyncEvent.SetEvent();
}

// The address is part of the player's name, so log lines follow it: address 3 with ID 7 gives
// "Videoplayer[Address: 3, GID: 7]".
void TZRL_VideoOnTexture_Player::SetAssignedAddress(int32_t aAddress) {
    FAssignedAddress = aAddress;
    SetPlayerName(QStringLiteral("Videoplayer[Address: %1, GID: %2]").arg(aAddress).arg(FID));
}

// Assigning the object that is already set triggers no update; ForcePlayerDataUpdate is the way to
// have unchanged objects read again.
void TZRL_VideoOnTexture_Player::SetAssignedStreamingMediaDataObject(TZRL_StreamingMediaDataObject_Base* aObject) {
    if (aObject == AssignedStreamingMediaDataObject())
        return;
    std::lock_guard lock(FAssigned_StreamingMediaDataObject_CS);
    SetAssigned_StreamingMediaDataObject(aObject);
    TriggerUpdateStreamingMediaDataObject();
}

// A non-null argument is not assigned, it merely asks for the present object to be read again;
// null drops the assigned object first.
void TZRL_VideoOnTexture_Player::ForcePlayerDataUpdate(TZRL_StreamingMediaDataObject_Base* SourceStreamingMediaObject) {
    {
        std::lock_guard lock(FAssigned_StreamingMediaDataObject_CS);
        if (!SourceStreamingMediaObject)
            SetAssigned_StreamingMediaDataObject(nullptr);
    }
    TriggerUpdateStreamingMediaDataObject();
    ForceResync(true);
}

// SetAssignedStreamingMediaDataObject calls this while holding its own lock, so code that holds
// FNeedsUpdateStreamingMediaDataObject_CS must not take FAssigned_StreamingMediaDataObject_CS, or
// the two could deadlock. The flag is set before the signal so that the woken thread sees it.
void TZRL_VideoOnTexture_Player::TriggerUpdateStreamingMediaDataObject() {
    {
        std::lock_guard lock(FNeedsUpdateStreamingMediaDataObject_CS);
        FNeedsUpdateStreamingMediaDataObject = true;
    }
    FMediaDataUpdtodateEvent.ResetEvent();
    FResyncEvent.SetEvent();
}

bool TZRL_VideoOnTexture_Player::WaitForMediaDataUpdtodateEvent(uint32_t TimeOut) {
    return FMediaDataUpdtodateEvent.WaitFor(TimeOut);
}

void TZRL_VideoOnTexture_Player::ForceResync(bool ResetMerkers) {
    FResyncEvent.SetEvent();
    if (ResetMerkers)
        FCurrentPlayToPos = -1;
}

// ---------------------------------------------------------------------------
// Queries and texts

bool TZRL_VideoOnTexture_Player::Loaded() { return GetEnabled() && FPlayerLoaded; }

// VFW_S_STATE_INTERMEDIATE is a success code, so SUCCEEDED would not reveal it and it is compared
// by value. Execute sets the stored result back to 0 after an enabled pass, so an old one does not
// linger here.
bool TZRL_VideoOnTexture_Player::IsIndetermediate() const {
    return !FPlayerLoaded || FUnloading || FIsBusy || FGetState_Result == VFW_S_STATE_INTERMEDIATE;
}

bool TZRL_VideoOnTexture_Player::IsLiveCapture() const {
    return FOwn && FOwn->SourceType() == smstCaptureDevice;
}

// FVideoInfoStr_CS covers the source names, the info text and the failure reason. The getters
// return copies made under the lock, so callers hold no reference into text that another thread
// may replace.
QString TZRL_VideoOnTexture_Player::CurrentSourceName() const {
    std::lock_guard lock(FVideoInfoStr_CS);
    return FCurrentSourceName;
}

QString TZRL_VideoOnTexture_Player::CurrentSourceNameDescr() const {
    std::lock_guard lock(FVideoInfoStr_CS);
    return FCurrentSourceNameDescr;
}

QString TZRL_VideoOnTexture_Player::VideoInfoStr() const {
    std::lock_guard lock(FVideoInfoStr_CS);
    return FVideoInfoStr;
}

bool TZRL_VideoOnTexture_Player::InfoMode() { return FRenderer && FRenderer->InfoMode(); }

void TZRL_VideoOnTexture_Player::AddToVideoInfoStr(const QString& Text, bool Always) {
    if (!Always && !InfoMode())
        return;
    AddVideoInfoText(Text, false);
}

void TZRL_VideoOnTexture_Player::AddVideoInfoText(const QString& Text, bool Reset) {
    std::lock_guard lock(FVideoInfoStr_CS);
    ZRL_AddToVideoInfoStr(FVideoInfoStr, Text, Reset);
}

void TZRL_VideoOnTexture_Player::SetVideoInfoStr(const QString& Text) {
    std::lock_guard lock(FVideoInfoStr_CS);
    FVideoInfoStr = Text;
}

void TZRL_VideoOnTexture_Player::AddNotification(const QString& Text) {
    if (StreamingMediaDataHooks().ApplicationIsClosing() && ShuttingDown())
        return;
    WriteLogEntry(Text, PlayerName());
}

void TZRL_VideoOnTexture_Player::LogVideoEngine(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("Video-engine"), StreamingMediaDataHooks().ProgramIsShuttingDown());
}

// The bracket is left open for the caller to close: ID 7 and the description "clip" give
// "Videoplayer[7: clip", to which NoteOpenResult adds "], opened after its earlier failure".
QString TZRL_VideoOnTexture_Player::Head() const {
    return QStringLiteral("Videoplayer[%1: ").arg(FID) + CurrentSourceNameDescr();
}

// Reports a failing source once, however often the open is retried. If A fails twice, the second
// failure is silent; when A then opens, that is logged and the memory cleared, so a later failure
// of A is told again. One name is remembered: a reported failure of B in between also makes A's
// next failure count as new.
void TZRL_VideoOnTexture_Player::NoteOpenResult(bool Opened, HRESULT Result) {
    const QString source = FOwn->SourceName();
    if (Opened) {
        if (!FOpenFailureToldFor.isEmpty() && FOpenFailureToldFor == source)
            LogVideoEngine(Head() + QStringLiteral("], opened after its earlier failure"));
        FOpenFailureToldFor.clear();
        return;
    }
    // Only a video source that could have been opened: not a description
    // without video, nor a pass without a device or one broken off by the
    // program's end.
    if (!FOwn->StreamVideo() || source.isEmpty() || Result == E_ABORT || !FRenderer || !FRenderer->D3D_DeviceIfAny() ||
        Terminated() || ShuttingDown() || !GetEnabled() || source == FOpenFailureToldFor)
        return;
    FOpenFailureToldFor = source;
    // Once for the operator (the status bar shows the log's lines), with
    // what happens next. A device, a stream address or another URL is no
    // file that could be missing.
    QString why;
    {
        std::lock_guard lock(FVideoInfoStr_CS);
        why = FSourceFailure;
    }
    // A reason left by NoteSourceFailure takes precedence; then comes the missing file, and last
    // the text of the result code.
    if (why.isEmpty())
        why = FOwn->SourceType() == smstFileNameURL && !IsWMStreamURL(source) &&
                      !source.contains(QLatin1String("://")) && !QFileInfo::exists(source)
                  ? QStringLiteral("the file is missing")
                  : DXErrorToStr(Result);
    const int32_t address = FAssignedAddress;
    // The address is filled in before the source name is appended, so a percent sign in a file
    // name is not taken for a place marker.
    LogVideoEngine(QStringLiteral("Video of object [%1] could not be played (").arg(address) + source +
                   QStringLiteral("): ") + why + QStringLiteral("; the show plays on without it"));
}

void TZRL_VideoOnTexture_Player::NoteSourceFailure(const QString& Why) {
    std::lock_guard lock(FVideoInfoStr_CS);
    FSourceFailure = Why;
}

// Execute also takes a non-null source as something to unload while FPlayerLoaded is false, which
// covers an open that stopped halfway.
gst::TElementPtr TZRL_VideoOnTexture_Player::GetSource() {
    std::lock_guard lock(FSourceCS);
    return FSource;
}

void TZRL_VideoOnTexture_Player::SetSource(const gst::TElementPtr& Value) {
    std::lock_guard lock(FSourceCS);
    FSource = Value;
}

// Null when there is no data object, no informator or an index below 0. The result is a plain
// pointer obtained from the informator and must not be freed by the caller.
TZRL_MediaStreamInfos* TZRL_VideoOnTexture_Player::SelectedVideoStream() const {
    if (!FOwn || !FOwn->MediaInformator() || FOwn->VideoSourceIndex() < 0)
        return nullptr;
    return FOwn->MediaInformator()->GetVideoStreamInfos(FOwn->VideoSourceIndex());
}

// ---------------------------------------------------------------------------
// The video sink's calls

void TZRL_VideoOnTexture_Player::SetBackBufferPendingUpload(const std::shared_ptr<TZRL_VideoSampleData>& Data) {
    // Counts deliveries, not uploads: the slot below holds one picture, so three deliveries before
    // it is taken add 3 here and leave just the third picture.
    FFramesDelivered.fetch_add(1);
    std::lock_guard lock(FPendingUploadCS);
    FPendingUpload = Data;
}

void TZRL_VideoOnTexture_Player::RemoveVideoRendererReference(TZRL_VideoRenderFilter* Filter) {
    // The filter stays owned by the player; only the link is dropped.
    (void)Filter;
}

void TZRL_VideoOnTexture_Player::Multibuffer_RendererSignalsEndPositionReached() {
    // Set before the wake-up signal, so that the thread finds the reason when it runs.
    FMultibufferEndPosReachedEvent.SetEvent();
    FResyncEvent.SetEvent();
}

bool TZRL_VideoOnTexture_Player::Multibuffer_IsFillingStartToEndPosition() const {
    // The comparison is strict: 0 to 400000 counts as filling, equal positions do not.
    return FMultibuffer_ActualStartPosition.load() < FMultibuffer_ActualEndPosition.load();
}

void TZRL_VideoOnTexture_Player::SetDestinationRects(const std::vector<QRect>& Rects) {
    std::lock_guard lock(FDestinationCS);
    FDestinationRects = Rects;
}

TZRL_MultibufferFillRange TZRL_VideoOnTexture_Player::MultibufferFill() const {
    return {FMultibuffer_ActualStartPosition.load(), FMultibuffer_ActualEndPosition.load()};
}

// ---------------------------------------------------------------------------
// The thread

void TZRL_VideoOnTexture_Player::Execute() {
    os::SetCurrentThreadName(PlayerThreadName);
    LogVideoEngine(PlayerName() + QStringLiteral(" thread \"") + PlayerThreadName + QStringLiteral("\" started"));
    FNumLoops = 0;
    FExecute_Result = 0;
    FStatus = msClosed;
    while (!Terminated()) {
        try {
            // A timeout starts no pass, it just looks at Terminated again; work has to be
            // announced through FResyncEvent.
            while (!FResyncEvent.WaitFor(10000) && !Terminated()) {
            }
            if (Terminated())
                break;
            if (!FPLayerGraphEnabled || ShuttingDown()) {
                ReleaseFilterGraph();
                // Tested again after the release, so the event reports a graph that is really gone
                // and not merely a request to release it.
                if (!FGraph)
                    FPlayerIdleAndGraphReleasedEvent.SetEvent();
                continue;
            }
            if (!FGraph)
                CreateFilterGraph();
            if (!FGraph)
                FPlayerIdleAndGraphReleasedEvent.SetEvent();
            else
                FPlayerIdleAndGraphReleasedEvent.ResetEvent();
            if (FNeedsUpdateStreamingMediaDataObject)
                CheckMediaDataUpdate();
            // Comes before the idle test below, so that a disable is answered after the source was
            // given up. If the source is still there, the idle event stays unset and a later pass
            // tries again.
            if ((FPlayerLoaded || GetSource()) && (!GetEnabled() || ShuttingDown()))
                Unload();
            if (!GetSource() && !GetEnabled()) {
                UpdateRendererFilterDevice(false);
                FPlayerIdleAndUnloadedEvent.SetEvent();
            }
            if (FGraph && !Terminated() && GetEnabled()) {
                try {
                    // When this fails, no open is tried and Execute sets neither answer here; a
                    // waiting SetEnabled(true) goes on signalling about every 100 ms, and each
                    // signal can bring another try.
                    if (UpdateRendererFilterDevice(true)) {
                        CheckMediaDataUpdate();
                        FExecute_Result = OpenSource();
                        // Kept separately because FExecute_Result is overwritten at the end of the
                        // pass by the result of Unload or by 0.
                        FLastOpenResult = FExecute_Result.load();
                        // Both conditions are needed: a success code without a loaded player
                        // counts as a failed open, and so does a loaded player with a failure
                        // code.
                        NoteOpenResult(FPlayerLoaded && SUCCEEDED(FExecute_Result.load()), FExecute_Result.load());
                        if (FPlayerLoaded && SUCCEEDED(FExecute_Result.load())) {
                            CheckMediaDataUpdate();
                            FPlayerIdleAndUnloadedEvent.ResetEvent();
                            FNextForcedMediaDataCheckMS = FClock->NowMS() + 5000;
                            // Lets the first wait of the inner loop return at once; otherwise the
                            // clip could start up to 5 seconds late.
                            FResyncEvent.SetEvent();
                        } else {
                            FPlayerLoadingFailedAndIdle = true;
                            if (FZRL_VideoRenderer)
                                FZRL_VideoRenderer->ResetIsInSync(false);
                            // Frees a caller waiting in SetEnabled(true). The reset after it drops
                            // signals that are already pending, so they can't cut the one-second
                            // pause short; a signal arriving during the pause still does.
                            FPlayerIdleAndUnloadedEvent.SetEvent();
                            FResyncEvent.ResetEvent();
                            // A request that comes while the retry is held
                            // back is kept for the next pass, not lost.
                            if (FResyncEvent.WaitFor(1000))
                                FResyncEvent.SetEvent();
                        }
                        // While the clip is loaded, one pass runs for each signal and at least
                        // about every 5 seconds, so a lost device or missing media control is
                        // noticed without a request.
                        while (GetEnabled() && !FNeedsVideoReLoad && FPlayerLoaded) {
                            // The three handlers differ in what survives: an exception here keeps
                            // the clip loaded and the loop running, the next one out leads to the
                            // unload after it, and the outermost abandons the rest of the pass.
                            try {
                                FResyncEvent.WaitFor(5000);
                                if (!FPlayerLoaded || FNeedsVideoReLoad || !GetEnabled() || Terminated() ||
                                    (FOwn->StreamVideo() && !FMediaControl) || !UpdateRendererFilterDevice(false) ||
                                    ShuttingDown()) {
                                    Unload();
                                } else {
                                    SetVideoInfoStr(QString());
                                    // After a load at 20000 ms the forced check is due at 25000; a
                                    // pass at exactly 25000 skips it, one at 25001 runs it and
                                    // moves the due time on by 5 seconds.
                                    if (FNeedsUpdateStreamingMediaDataObject || FClock->NowMS() > FNextForcedMediaDataCheckMS) {
                                        CheckMediaDataUpdate();
                                        FNextForcedMediaDataCheckMS = FClock->NowMS() + 5000;
                                    }
                                    // CheckMediaDataUpdate may have asked for a reload after the
                                    // test at the top of this pass, so the clip is not started
                                    // again with outdated data.
                                    if (FNeedsVideoReLoad) {
                                        FResyncEvent.SetEvent();
                                    } else {
                                        // A paused scene holds a clip that follows it, but not a
                                        // capture device, a source on the live clock or a player
                                        // without a scene; those keep msPlaying. A player that
                                        // uses no clock is set to msPlaying as well, whatever the
                                        // scene says.
                                        TMediaStatus state = msPlaying;
                                        if (!FOwn->UseLiveClock && FOwn->SourceType() != smstCaptureDevice && FScene)
                                            state = FScene->Status();
                                        if (!FUsesClock)
                                            state = msPlaying;
                                        PlayerState = state;
                                        // Signalled before the call below, so a caller released
                                        // from SetEnabled(true) can rely on the clip being loaded
                                        // but not on it having started.
                                        FPlayerReadyAndLoadedEvent.SetEvent();
                                        StartPauseOrSync();
                                    }
                                }
                                // Work is still open: for a reload the loop ends and the outer
                                // wait, which has no time limit, needs this signal to open the
                                // source again; for a data update it saves the wait of up to 5
                                // seconds.
                                if (FNeedsVideoReLoad || FNeedsUpdateStreamingMediaDataObject)
                                    FResyncEvent.SetEvent();
                                ++FNumLoops;
                                SetVideoInfoStr(QString());
                            } catch (const std::exception& e) {
                                LogVideoEngine(PlayerName() + QStringLiteral(" error(inner): ") + ExceptionText(e));
                            }
                        }
                    }
                } catch (const std::exception& e) {
                    LogVideoEngine(PlayerName() + QStringLiteral(" error(immediate): ") + ExceptionText(e));
                }
                FExecute_Result = (FPlayerLoaded || GetSource()) ? Unload() : 0;
                FGetState_Result = 0;
            }
        } catch (const std::exception& e) {
            LogVideoEngine(PlayerName() + QStringLiteral(" error(outer): ") + ExceptionText(e));
            if (InfoMode())
                SetVideoInfoStr(VideoInfoStr() + QStringLiteral("  std::exception: ") + ExceptionText(e));
        }
    }
    // Has its own handler, so that an exception during the release can't skip the events below and
    // leave other threads waiting.
    try {
        ReleaseFilterGraph();
    } catch (const std::exception& e) {
        LogVideoEngine(PlayerName() + QStringLiteral(" error(outer): ") + ExceptionText(e));
    }
    // No further pass will answer, so both idle events are set to release any caller still waiting
    // in SetEnabled.
    FPlayerIdleAndUnloadedEvent.SetEvent();
    FPlayerIdleAndGraphReleasedEvent.SetEvent();
    if (ShuttingDown())
        LogVideoEngine(QStringLiteral("Shutting down... (Releasing KTR-realtimeRenderer: releasing video-engine[Player.%1]done)...")
                           .arg(FID));
    // Must stay the last statement: Destroy takes this event as the sign that the thread is done
    // with the player's members, and goes on to detach the player.
    FPlayerExecuteFinishedEvent.SetEvent();
}

} // namespace marlith
