// The play position of a video player, its stream position, the pause and
// run cycle of one pass of its play loop, the multibuffer settings and the
// check that keeps its own description in step with the command's.

#include "media/ZRL_VideoOnTexture_Player.h"

#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace marlith {

// ---------------------------------------------------------------------------
// Positions

TZRL_PlayerTimelineValues TZRL_VideoOnTexture_Player::TimelineValues() const {
    // Gathered by value in one place so that CalcActualStreamPosition, CalcPositionSoll and
    // CheckMultibufferNeedsSeeking map play time to stream time with the same set of values.
    TZRL_PlayerTimelineValues v;
    v.Start = FCurrentStartPos;
    v.StartOffset = FCurrentStartOffsetTime;
    // A negative play-from position counts as 0; the other uses of this field apply the same
    // floor.
    v.PlayFrom = std::max<int64_t>(0, FCurrentPlayFromPos);
    v.PlaybackRate = FPlaybackRate;
    v.UseLiveClock = FCurrentUseLiveClock;
    return v;
}

// Returns the position on the timeline, not yet mapped into the stream. With the clock in use it
// follows the scene (0 without a scene); otherwise it is the running clock time, so the player
// moves on independently of the timeline. CalledFromReceive has no effect here.
int64_t TZRL_VideoOnTexture_Player::CalcActualPlayPosition(bool CalledFromReceive) {
    (void)CalledFromReceive;
    // CalcActualStreamPosition calls this method while it already holds the same lock, so the
    // mutex has to stay recursive.
    std::lock_guard lock(FCalcActualPositionCS);
    int64_t r = 0;
    if (FUsesClock)
        r = FScene ? FScene->GetPlayPosition() : 0;
    else
        r = FClock->NowMS() * ZRL_RefTimePerMS;
    // Read once, so that the test and the call below work with the same address. A negative
    // address means that no object is assigned and no offset applies.
    const int32_t address = FAssignedAddress;
    // The object's offset is in seconds and is rounded to whole milliseconds before scaling: 0.25
    // becomes 250 ms, added as 250 * ZRL_RefTimePerMS. It is added with and without the clock.
    if (address >= 0 && FScene)
        r += int64_t(std::lround(double(FScene->ObjectDeviceVideoOffset(address)) * 1000.0)) * ZRL_RefTimePerMS;
    FCachedCalcActualPlayPosition = r;
    return r;
}

// Returns where in the stream the player should be now, and updates the sync state on the way: the
// direction, the cached stream position, the preload flag and the filter's in-sync state. Calling
// it is therefore more than a query. A child of a loop player leaves early and touches neither the
// direction nor the cached stream position.
int64_t TZRL_VideoOnTexture_Player::CalcActualStreamPosition(bool CalledFromReceive) {
    // A child of a loop player plays where its parent says, on the live clock:
    // the parent's position runs within the loop, which begins in the file
    // at the description's play-from position (as the loop's sound does).
    if (IZRL_PlayerPositionSource* source = FPositionSource.load()) {
        if (FZRL_VideoRenderer)
            FZRL_VideoRenderer->SetIsInPreloadArea(false);
        // The two zeros stand where the normal path passes the filter's end-of-stream time and the
        // video duration, so here just the playable range is supplied as a limit.
        const int64_t r = ZRL_ClampStreamPosition(source->GetPlayPositionForPlayer(this) +
                                                      std::max<int64_t>(0, FCurrentPlayFromPos.load()),
                                                  FPosition_Anfang.load(), FPosition_Ende.load(), 0, 0);
        FCachedCalcActualPlayPosition = r;
        return r;
    }
    std::lock_guard lock(FCalcActualPositionCS);
    const int64_t p = FScene ? FScene->GetPlayPosition() : 0;
    // Outside the load window the last cached position is returned and nothing is updated. An
    // UnLoadPos of 0 means no upper limit: with LoadPos at 5 s and UnLoadPos 0, a play position of
    // 4 s returns the cached value, while 5 s and later go on.
    if (p < FOwn->LoadPos() || (FOwn->UnLoadPos() > 0 && p > FOwn->UnLoadPos()))
        return FCachedStream.Position;
    // Loaded but not yet, or no longer, shown. With load, start, end and unload at 8, 10, 20 and
    // 22 s, the positions 9 s and 21 s lie in the preload area and 15 s does not. An EndPos of 0
    // switches the upper test off.
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->SetIsInPreloadArea(p < FOwn->StartPos() || (FOwn->EndPos() > 0 && p > FOwn->EndPos()));
    int64_t r = CalcActualPlayPosition(CalledFromReceive);
    // Without the clock, r stays the plain clock time: it is neither mapped nor clamped, and no
    // direction or buffer check takes place.
    if (FUsesClock) {
        r = ZRL_StreamPositionOfPlayPosition(r, TimelineValues());
        TZRL_MediaStreamInfos* video = SelectedVideoStream();
        r = ZRL_ClampStreamPosition(r, FPosition_Anfang, FPosition_Ende,
                                    FZRL_VideoRenderer ? FZRL_VideoRenderer->EOSStartTime_Last() : 0,
                                    video ? video->Duration() : 0);
        // Update stands first in the condition so that the direction tracking sees each position
        // computed here, even while the player is disabled; just the resync request depends on
        // being enabled.
        if (FDirection.Update(r, FClock->NowMS(), FUseMultibufferEngine) && GetEnabled())
            FResyncEvent.SetEvent();
        // A window around the position that is not fully buffered: out of
        // sync until the frames are there.
        TZRL_VideoRenderFilter* f = FZRL_VideoRenderer.get();
        // The range of an empty buffer says nothing about coverage, so the check needs at least
        // one sample.
        if (FUseMultibufferEngine && f && f->Multibuffer().NumSamplesUsed() > 0) {
            TZRL_MultibufferSampleList& list = f->Multibuffer();
            const int64_t offset = FMultibuffer_PositionOffset_Ist;
            // With an unknown duration the upper cut below has no effect.
            const int64_t duration = FMediaDuration > 0 ? FMediaDuration.load() : INT64_MAX;
            // The wanted window is r plus and minus the offset, cut at 0 and at the media's end,
            // because no frames exist beyond them. With an offset of 200 ms and r at 100 ms the
            // lower edge is 0, not -100 ms.
            if (std::max<int64_t>(0, r - offset) < list.MinPosInBuffer() ||
                list.MaxPosInBuffer() < std::min(duration, r + offset)) {
                // While a fill towards the end position is still under way, the position has to
                // reach the end of that fill; otherwise the lowest buffered position is the
                // measure.
                const int64_t l = Multibuffer_IsFillingStartToEndPosition() && f->ActualStartTime() < FMultibuffer_ActualEndPosition
                                      ? FMultibuffer_ActualEndPosition.load()
                                      : list.MinPosInBuffer();
                // A window that is only partly covered is not enough to lose sync. With 1000 to
                // 1200 ms buffered, no fill under way, an offset of 200 ms and r at 1100 ms, the
                // window 900 to 1300 ms is incomplete, yet r itself is covered and the filter
                // stays in sync.
                if (std::max(f->FirstFramePosition(), r) < l || list.MaxPosInBuffer() < r)
                    f->ResetIsInSync(true);
            }
        }
    }
    if (FZRL_VideoRenderer) {
        // This cached position is what callers get back once the play position leaves the load
        // window.
        FCachedStream.Update(r, int32_t(FFilterState.load()), int32_t(FStatus.load()), FClock->NowMS());
        ForceResync(false);
        // The one place where CalledFromReceive makes a difference: a call from the receiving side
        // does not trigger the check of the render wait time.
        if (!CalledFromReceive)
            FZRL_VideoRenderer->ForceCheckWaitForRenderTime();
    } else {
        FCachedStream.Speed = 0;
    }
    return r;
}

// Without the clock playback counts as forwards. Otherwise the tracked direction decides, except
// for a closed player, where the sign of the playback rate has to do; a rate of 0 counts as
// forwards.
bool TZRL_VideoOnTexture_Player::IsPlayingVorwards() {
    if (!FUsesClock)
        return true;
    std::lock_guard lock(FCalcActualPositionCS);
    if (FStatus != msClosed)
        return FDirection.PlayingVorwards;
    return FCurrentPlaybackRate >= 0;
}

// Derives the seek target from CurrentShowStreamPositionMS, so that value must be refreshed first,
// as StartPauseOrSync does after pausing. The previous target is kept in PositionSoll_Last.
void TZRL_VideoOnTexture_Player::CalcPositionSoll() {
    PositionSoll_Last = PositionSoll.load();
    // Dividing here and multiplying again below cuts the target down to whole milliseconds:
    // 1234.56 ms becomes 1234 ms.
    const int64_t sollMS = ZRL_StreamPositionOfPlayPosition(CurrentShowStreamPositionMS * ZRL_RefTimePerMS, TimelineValues()) /
                           ZRL_RefTimePerMS;
    PositionSoll = ZRL_ClampPositionSoll(sollMS * ZRL_RefTimePerMS, FPosition_Anfang, FPosition_Ende,
                                         FZRL_VideoRenderer ? FZRL_VideoRenderer->EOSStartTime() : 0);
}

// Refreshes the shown positions and tells whether a seek is needed. Both flags are cleared first,
// so an early return leaves no request from an earlier pass behind.
bool TZRL_VideoOnTexture_Player::CheckPlayPosition(bool& CurrentFlag, bool& StopFlag) {
    CurrentFlag = StopFlag = false;
    if (!GetEnabled() || !FPlayerLoaded) {
        CurrentShowPositionMS = CurrentShowStreamPositionMS = 0;
        return false;
    }
    const int64_t p = FScene ? FScene->GetPlayPosition() : 0;
    // The same load window as in CalcActualStreamPosition. The short sleep keeps the play loop
    // from spinning while there is nothing to do, and the shown positions keep their last values.
    if (p < FOwn->LoadPos() || (FOwn->UnLoadPos() > 0 && p > FOwn->UnLoadPos())) {
        FClock->Sleep(10);
        return false;
    }
    CurrentShowPositionMS = CalcActualPlayPositionMS();
    // Starts out equal to the play position; CheckMultibufferNeedsSeeking may then limit it to the
    // description's start and end.
    CurrentShowStreamPositionMS = CurrentShowPositionMS.load();
    if (!FUsesClock)
        return false;
    return CheckMultibufferNeedsSeeking(CurrentFlag, StopFlag);
}

// Collects the player's, the description's and the filter's state into one input, lets
// ZRL_DecideMultibufferSeeking judge it, and writes the outcome back to the fields. Returns
// whether to seek; CurrentFlag asks for a new position and StopFlag for a new end position.
bool TZRL_VideoOnTexture_Player::CheckMultibufferNeedsSeeking(bool& CurrentFlag, bool& StopFlag) {
    // A pending reload or description update would make a decision on the present values
    // pointless, so the resync event is set and the pass ends without a seek.
    if (FNeedsUpdateStreamingMediaDataObject || FNeedsVideoReLoad) {
        FResyncEvent.SetEvent();
        return false;
    }
    // Lock stands last in the condition, so it is not taken when an earlier test already fails and
    // no unlock is owed on that return.
    if (!FUsesClock || !FMediaSeeking || !FOwn->Lock())
        return false;
    // Releases the description on each way out from here on, including the early return for an
    // empty source name and an exception.
    struct TUnlock {
        TZRL_StreamingMediaDataObject* D;
        ~TUnlock() { D->UnLock(); }
    } unlock{FOwn.get()};
    if (FOwn->SourceName().isEmpty()) {
        FClock->Sleep(100);
        FResyncEvent.SetEvent();
        return false;
    }
    FExecute_Result = S_FALSE;
    FPlaybackRate = FOwn->PlaybackRate();
    // A play-to position that differs from the one sent with the last seek has to be passed to the
    // pipeline. StartPauseOrSync stores the sent value, so the same end is not requested again in
    // the next pass.
    if (FCurrentPlayToPos > 0 && FCurrentPlayToPos != FSeeked_ActualEndPosition)
        StopFlag = true;
    if (int64_t ist = 0; CurrentStreamPosition(ist))
        PositionIst = ist;
    FExecute_Result = 0;
    // std::clamp requires that the upper bound is not below the lower one. With a start of 5000 ms
    // and an end of 0 the bound is raised to 5000 ms and the position becomes 5000 ms.
    if (!FOwn->UseLiveClock)
        CurrentShowStreamPositionMS =
            std::clamp<int64_t>(CurrentShowStreamPositionMS, FOwn->StartPosMS(), std::max(FOwn->StartPosMS(), FOwn->EndPosMS()));

    TZRL_MultibufferDecisionInput in;
    in.StatusClosedOrStopped = FStatus == msClosed || FStatus == msStopped;
    in.UseMultibufferEngine = FUseMultibufferEngine;
    in.UseLiveClock = FOwn->UseLiveClock;
    {
        // The streaming thread turns the direction while it computes the
        // position (under the same lock).
        std::lock_guard lock(FCalcActualPositionCS);
        in.Forwards = FDirection.StreamingVorwards;
    }
    in.HasMediaSeeking = FMediaSeeking;
    in.CurrentFlagSet = CurrentFlag;
    in.StopFlagSet = StopFlag;
    in.TargetUnclamped = ZRL_StreamPositionOfPlayPosition(CurrentShowStreamPositionMS * ZRL_RefTimePerMS, TimelineValues());
    // The present target goes in as the last one; it must be read before PositionSoll is
    // overwritten with the decision below.
    in.PositionSoll_Last = PositionSoll;
    in.A = FPosition_Anfang;
    in.E = FPosition_Ende;
    in.D = FVideoAvgRasterTimeFromMedia;
    in.FrameTimeMS = FVideoAvgRasterTimeFromMediaMS;
    in.PlayFrom = std::max<int64_t>(0, FCurrentPlayFromPos);
    in.PositionIst = PositionIst;
    in.MaxDelay = (FVideoObjectsManager ? FVideoObjectsManager->DefaultMaxDelayMS() : 2000) * ZRL_RefTimePerMS;
    in.SeekedActualPosition = FSeeked_ActualPosition;
    in.OffsetSoll = FMultibuffer_PositionOffset_Soll;
    in.LengthIst = FMultibuffer_Length_Ist;
    in.OffsetIst = FMultibuffer_PositionOffset_Ist;
    in.Fill = MultibufferFill();
    if (TZRL_VideoRenderFilter* f = FZRL_VideoRenderer.get()) {
        in.FilterAllocatedAndReady = f->IsReadyForCommands();
        in.F = f->FirstFramePosition();
        in.T = f->ActualStartTime();
        in.ET = f->EOSStartTime();
        in.EOS = f->EOSStartTime() > 0;
        in.FilterActualSeekedPosition = f->ActualSeekedPosition();
        in.FilterFrameTimeDeltaSoll = f->FrameTimeDeltaFromPlayer();
        TZRL_MultibufferSampleList& list = f->Multibuffer();
        in.Min = list.MinPosInBuffer();
        in.Max = list.MaxPosInBuffer();
        in.N = list.NumSamplesUsed();
        in.NumSamplesIst = list.NumSamplesTotal();
        in.NumSamplesSoll = list.NumSamplesTotalSoll();
    } else {
        // Without a filter the buffer and frame fields of the input keep the defaults of their
        // type.
        in.FilterAllocatedAndReady = false;
    }
    const TZRL_MultibufferDecision d = ZRL_DecideMultibufferSeeking(in);
    PositionSoll_Last = PositionSoll.load();
    PositionSoll = d.PositionSoll;
    FPosition_Ende = d.E;
    FMultibuffer_Length_Ist = d.LengthIst;
    FMultibuffer_PositionOffset_Ist = d.OffsetIst;
    FMultibuffer_ActualStartPosition = d.Fill.Start;
    FMultibuffer_ActualEndPosition = d.Fill.End;
    // The decision has three outcomes: set, clear or leave alone. Unchanged must not be written as
    // false, or a clear requested earlier would be lost.
    if (FZRL_VideoRenderer && d.ClearAtNextSeeking != TZRL_ClearAtNextSeeking::Unchanged)
        FZRL_VideoRenderer->Multibuffer().FClearAtNextSeeking = d.ClearAtNextSeeking == TZRL_ClearAtNextSeeking::Set;
    for (const QString& text : d.Info)
        AddToVideoInfoStr(text, true);
    if (d.Sleep100)
        FClock->Sleep(100);
    // The flag is raised here but not lowered, as CheckPlayPosition has already cleared it.
    if (d.CurrentFlagAbsolute)
        CurrentFlag = true;
    return d.NeedSeek;
}

// ---------------------------------------------------------------------------
// One pass: pause, seek, run

void TZRL_VideoOnTexture_Player::StartPauseOrSync() {
    FExecute_Result = 0;
    FGetState_Result = 0;
    if (!GetEnabled() || !FMediaControl)
        return;
    HRESULT result = 0;
    WaitForFilterState(result, 0);
    const bool stoppedOrClosed = FStatus == msClosed || FStatus == msStopped;
    if (FAILED(result)) {
        AddToVideoInfoStr(QStringLiteral("[StartPauseOrSync GetState failed: ") + DXErrorToStr(result) + QStringLiteral("]"));
        FIsBusy = true;
        if (result == E_NOTIMPL) {
            // The event has to be set before FUsesClock is cleared, because the condition looks at
            // that field. Without the clock the player no longer seeks to follow the timeline.
            if (FUsesClock)
                FResyncEvent.SetEvent();
            FUsesClock = false;
        } else {
            // The pause of a second keeps a graph that fails again and again from being polled
            // without rest.
            FClock->Sleep(1000);
            FResyncEvent.SetEvent();
        }
    } else if (result == S_OK || result == VFW_S_STATE_INTERMEDIATE || result == VFW_S_CANT_CUE || stoppedOrClosed) {
        bool currentFlag = false, stopFlag = false;
        const bool need = CheckPlayPosition(currentFlag, stopFlag);
        // A closed or stopped player enters even when no seek was found necessary, since it has to
        // be paused first. Without the clock or seeking support this whole step is skipped and the
        // pass goes straight on to running.
        if ((need || FStatus == msClosed || FStatus == msStopped) && FUsesClock && FMediaSeeking && GetEnabled() &&
            !FNeedsVideoReLoad && !FNeedsUpdateStreamingMediaDataObject) {
            // Remembers whether this pass has raised the manager's busy count, so that both the
            // normal and the exception path lower it exactly when it was raised.
            bool busyRaised = false;
            try {
                if (FStatus == msClosed || FStatus == msStopped) {
                    AddToVideoInfoStr(QStringLiteral("[Pause@0]"), true);
                    FStatus = msPaused;
                    result = GraphSetState(gst::TPipelineState::Paused);
                    WaitForFilterState(result, 10000);
                    AddToVideoInfoStr(QStringLiteral("[ReCalc.startpos]"));
                    // Pausing may take up to ten seconds, in which the timeline can move on. The
                    // target decided before the pause would then be late, so it is computed anew,
                    // and currentFlag forces a seek to it.
                    CurrentShowStreamPositionMS = CalcActualPlayPositionMS();
                    CalcPositionSoll();
                    currentFlag = true;
                }
                if (currentFlag || stopFlag) {
                    FIsBusy = true;
                    AddToVideoInfoStr(QStringLiteral("[Syncing]"));
                    if (FZRL_VideoRenderer)
                        FZRL_VideoRenderer->SetIgnoreFramesMode(false);
                    // Players with the multibuffer engine are not counted as busy while they seek.
                    if (!FUseMultibufferEngine && FVideoObjectsManager) {
                        FVideoObjectsManager->FNumBusyPlayers.fetch_add(1);
                        busyRaised = true;
                    }
                    // Clamped again, this time against EOSStartTime_Last, while CalcPositionSoll
                    // uses EOSStartTime.
                    PositionSoll = ZRL_ClampPositionSoll(PositionSoll, FPosition_Anfang, FPosition_Ende,
                                                         FZRL_VideoRenderer ? FZRL_VideoRenderer->EOSStartTime_Last() : 0);
                    TZRL_SeekTargetInput in;
                    in.Target = PositionSoll;
                    in.D = FVideoAvgRasterTimeFromMedia;
                    in.F = FZRL_VideoRenderer ? FZRL_VideoRenderer->FirstFramePosition() : -1;
                    in.UseMultibufferEngine = FUseMultibufferEngine;
                    in.E = FPosition_Ende;
                    in.LengthIst = FMultibuffer_Length_Ist;
                    in.LengthSoll = FMultibuffer_Length_Soll;
                    in.Fill = MultibufferFill();
                    in.NowMS = FClock->NowMS();
                    if (FZRL_VideoRenderer) {
                        in.ClearAtNextSeeking = FZRL_VideoRenderer->Multibuffer().FClearAtNextSeeking;
                        in.N = FZRL_VideoRenderer->Multibuffer().NumSamplesUsed();
                        in.Max = FZRL_VideoRenderer->Multibuffer().MaxPosInBuffer();
                    }
                    TZRL_SeekTargetResult adjusted;
                    {
                        // FSeekDetector is used under the position lock; the lock is released
                        // before the seek itself.
                        std::lock_guard lock(FCalcActualPositionCS);
                        adjusted = ZRL_AdjustSeekTarget(in, FSeekDetector);
                    }
                    PositionSoll = adjusted.Target;
                    FMultibuffer_ActualStartPosition = adjusted.Fill.Start;
                    // The adjustment can request a clear but not withdraw one.
                    if (adjusted.SetClearAtNextSeeking && FZRL_VideoRenderer)
                        FZRL_VideoRenderer->Multibuffer().FClearAtNextSeeking = true;
                    for (const QString& text : adjusted.Info)
                        AddToVideoInfoStr(text, true);
                    const auto timeText = [](int64_t Pos) {
                        return StreamingMediaDataHooks().MSToTimeStr(Pos / ZRL_RefTimePerMS);
                    };
                    AddToVideoInfoStr(QStringLiteral("[SetPositions(") + (currentFlag ? timeText(PositionSoll) : QStringLiteral("*")) +
                                      (stopFlag ? QStringLiteral(", ") + timeText(FPosition_Ende) : QStringLiteral(", *")) +
                                      QStringLiteral(")]"));
                    FIsCurrentlyPreparingSeeking = true;
                    // Both values are stored before the call; the next pass compares its play-to
                    // position with the stored end and hands the stored position to the decision.
                    FSeeked_ActualPosition = PositionSoll.load();
                    FSeeked_ActualEndPosition = std::max<int64_t>(0, FCurrentPlayToPos);
                    result = GraphSetPositions(FSeeked_ActualPosition, currentFlag, FSeeked_ActualEndPosition, stopFlag);
                    FIsCurrentlyPreparingSeeking = false;
                    if (FAILED(result))
                        AddToVideoInfoStr(QStringLiteral("[SetPositions(") + timeText(FSeeked_ActualPosition) + QStringLiteral(", ") +
                                          timeText(FSeeked_ActualEndPosition) + QStringLiteral(") FAILED]"));
                    // A pipeline that cannot set positions still plays. Left as it is, this code
                    // would make the tail of the method request a reload.
                    if (result == E_NOTIMPL)
                        result = 0;
                }
            } catch (...) {
                FIsCurrentlyPreparingSeeking = false;
                if (busyRaised)
                    FVideoObjectsManager->FNumBusyPlayers.fetch_sub(1);
                // Passed on after the flag and the busy count are restored; otherwise the manager
                // would go on counting this player as busy.
                throw;
            }
            FIsCurrentlyPreparingSeeking = false;
            if (busyRaised)
                FVideoObjectsManager->FNumBusyPlayers.fetch_sub(1);
        }
        // Run: the pipeline always runs once started; the sink holds the
        // picture while the timeline stands.
        if (GetEnabled() && !FNeedsVideoReLoad && FStatus != msClosed) {
            WaitForFilterState(result, 0);
            if (FFilterState != State_Running) {
                FIsBusy = true;
                FStatus = msPlaying;
                if (FZRL_VideoRenderer)
                    FZRL_VideoRenderer->SetIgnoreFramesMode(false);
                FIsCurrentlyPreparingSeeking = false;
                AddToVideoInfoStr(QStringLiteral("[Run]"), true);
                result = GraphSetState(gst::TPipelineState::Playing);
            }
        }
        WaitForFilterState(result, 60000);
        // An intermediate state also counts as success, so it is excluded explicitly.
        // FStartUpSequenceDone makes the message appear once per start-up.
        if (SUCCEEDED(result) && result != VFW_S_STATE_INTERMEDIATE && FFilterState == State_Running && !FStartUpSequenceDone) {
            FStartUpSequenceDone = true;
            AddToVideoInfoStr(QStringLiteral("[Go]"), true);
        }
    }
    // Tail.
    if (SUCCEEDED(result)) {
        AddToVideoInfoStr(result == VFW_S_STATE_INTERMEDIATE ? QStringLiteral("[busy..]") : QStringLiteral("[ready]"));
        // Success codes other than 0 are reduced to 0, so FExecute_Result holds either 0 or a
        // failure.
        result = 0;
    } else {
        AddToVideoInfoStr(QStringLiteral("[failed: ") + DXErrorToStr(result) + QStringLiteral("]"));
        // With seeking support a missing function leads to a reload; without it the failure is
        // accepted as normal. Other failures make the player give up the clock.
        if (result == E_NOTIMPL) {
            if (FMediaSeeking)
                FNeedsVideoReLoad = true;
            else
                result = 0;
        } else {
            if (FUsesClock)
                FResyncEvent.SetEvent();
            FUsesClock = false;
        }
    }
    FExecute_Result = result;
    // A closed player stays marked as busy.
    if (FStatus != msClosed)
        FIsBusy = false;
}

// ---------------------------------------------------------------------------
// Multibuffer

void TZRL_VideoOnTexture_Player::UpdateMultibufferSettings() {
    // The buffered frames belong to the old settings, so they are dropped under the list's lock,
    // and setting the start to the end makes the recorded fill range empty.
    if (FUseMultibufferEngine && FZRL_VideoRenderer) {
        TZRL_MultibufferSampleList& list = FZRL_VideoRenderer->Multibuffer();
        list.Lock();
        list.ClearMultiBuffer(true);
        list.UnLock();
        FMultibuffer_ActualStartPosition = FMultibuffer_ActualEndPosition.load();
    }
    int64_t length = FRenderer ? FRenderer->Multibuffer_TotalLength() : 1000000;
    TZRL_FrameBlendingTechnique technique = FRenderer ? FRenderer->Multibuffer_FrameBlendingTechnique() : fbtShiftedLinearBlend;
    // The description's own values replace the renderer's unless it asks for the global settings.
    if (FOwn && !FOwn->VideoMultibufferEnginge_UseGlobalSettings) {
        length = FOwn->VideoMultibufferEnginge_BufferLengthTotal;
        technique = FOwn->VideoMultibufferEnginge_FrameBlendingTechnique;
    }
    // The frame time comes from the selected stream's rate, for example 40 ms at 25 frames per
    // second; without a usable rate the measured or stored raster time is taken.
    double frameMS = 0;
    if (TZRL_MediaStreamInfos* video = SelectedVideoStream(); video && video->FramerateFPS() > 0)
        frameMS = 1000.0 / video->FramerateFPS();
    else
        frameMS = FVideoAvgRasterTimeFromMediaMS;
    const TZRL_MultibufferSizes sizes = ZRL_MultibufferSizes(length, frameMS);
    // Wanted and current values are set together, so new sizes apply at once; later decisions
    // adjust just the current ones.
    FMultibuffer_Length_Soll = FMultibuffer_Length_Ist = sizes.Length;
    FMultibuffer_PositionOffset_Soll = FMultibuffer_PositionOffset_Ist = sizes.PositionOffset;
    FMultibuffer_FrameBlendingTechnique = technique;
    if (FZRL_VideoRenderer)
        FZRL_VideoRenderer->Multibuffer().SetNumSamplesTotalSoll(sizes.NumSamplesSoll);
}

// Answers false without the multibuffer engine or a filter. The check can also find that a resync
// is due, so asking may trigger one.
bool TZRL_VideoOnTexture_Player::Multibuffer_IsPositionReallyInBuffer(int64_t aPosition) {
    if (!FUseMultibufferEngine || !FZRL_VideoRenderer)
        return false;
    TZRL_VideoRenderFilter& f = *FZRL_VideoRenderer;
    bool resync = false;
    const bool answer = ZRL_MultibufferIsPositionReallyInBuffer(aPosition, MultibufferFill(), f.ActualStartTime(),
                                                                f.EOSStartTime() > 0, FVideoAvgRasterTimeFromMedia,
                                                                f.Multibuffer().MinPosInBuffer(),
                                                                f.Multibuffer().MaxPosInBuffer(), resync);
    if (resync)
        Resync();
    return answer;
}

// ---------------------------------------------------------------------------
// The media-data check

void TZRL_VideoOnTexture_Player::CheckMediaDataUpdate() {
    if (!GetSource())
        FPosition_Ende = FPosition_Anfang = 0;
    // At shutdown both pending requests are dropped, so that no reload is started any more.
    if (ShuttingDown()) {
        FEnabledEvent.ResetEvent();
        FNeedsVideoReLoad = false;
        FNeedsUpdateStreamingMediaDataObject = false;
        return;
    }
    std::lock_guard lock(FAssigned_StreamingMediaDataObject_CS);
    const bool loaded = FPlayerLoaded;
    if (FOwn->CheckForUpdate()) {
        if (!loaded) {
            LogVideoEngine(Head() + QStringLiteral("], LOADING, MediaData updated..."));
        } else {
            LogVideoEngine(Head() + QStringLiteral("], PLAYING, MediaData updated -> RELOADING..."));
            FNeedsVideoReLoad = true;
        }
    }
    const int32_t address = FAssignedAddress;
    if (loaded && !FNeedsVideoReLoad && SelectedVideoStream() && SelectedVideoStream()->IsVideo() && address >= 0) {
        std::vector<QRect> rects;
        {
            // The rectangles are copied so that logging and the scene call below run without the
            // destination lock.
            std::lock_guard destLock(FDestinationCS);
            rects = FDestinationRects;
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            const QRect& r = rects[i];
            // A destination of a single pixel is taken as not yet valid: the object's image update
            // is forced and the video reloaded.
            if (r.width() == 1 && r.height() == 1) {
                FNeedsVideoReLoad = true;
                LogVideoEngine(Head() + QStringLiteral("], PLAYING, Video destination data[%1] wrong -> RELOADING...").arg(i));
                if (FScene)
                    FScene->ForceObjectDeviceImageUpdate(address);
            }
        }
    }
    auto* assigned = static_cast<TZRL_StreamingMediaDataObject*>(AssignedStreamingMediaDataObject());
    if (!assigned || assigned == FOwn.get()) {
        // The command is gone while the player is still loaded: its own description is emptied and
        // a reload requested.
        if (!assigned && FPlayerLoaded && !FNeedsVideoReLoad) {
            FOwn->ResetData(true);
            FNeedsVideoReLoad = true;
            LogVideoEngine(Head() + QStringLiteral("], MediaData reset from (deleted) command -> UN-/RELOADING..."));
        }
    } else {
        const bool ownHasVideoInfos = FOwn->MediaInformator() && FOwn->MediaInformator()->VideoStreamCount() > 0;
        // Names that differ only in case count as the same source.
        const bool sameSource = FOwn->SourceType() == assigned->SourceType() &&
                                FOwn->SourceName().compare(assigned->SourceName(), Qt::CaseInsensitive) == 0;
        // Same source and known streams, but other data: a loaded player takes over the copy and
        // reloads. Differences found by the narrower comparison further down may get by without a
        // reload.
        if (FPlayerLoaded && ownHasVideoInfos && sameSource && !FOwn->SameDataAs(assigned, true, true, false, false)) {
            LogVideoEngine(Head() + QStringLiteral("], MediaData differs from command -> RELOADING..."));
            if (assigned->Force_CheckForUpdate_OwningsCommandsStreamingMediaData())
                LogVideoEngine(Head() + QStringLiteral("], MediaData differs from command -> Forced check command Update..."));
            FOwn->CopyDataFrom(assigned, true, true, false);
            FNeedsVideoReLoad = true;
            if (address >= 0 && FScene)
                FScene->ForceObjectDeviceImageUpdate(address);
        } else if (!FOwn->SameDataAs(assigned, false, true, false, false)) {
            LogVideoEngine(Head() + QStringLiteral("], MediaData differs from command -> Updating from command..."));
            if (FOwn->Lock()) {
                if (!ownHasVideoInfos || !sameSource) {
                    FNeedsVideoReLoad = true;
                    LogVideoEngine(Head() + QStringLiteral("], MediaData.SOURCE settings differ from command -> RELOADING..."));
                }
                // Compared before CopyDataFrom, as the copy would remove the difference and the
                // buffer would keep its old sizes.
                const bool multibufferDiffers = !FOwn->SameMultibufferDataAs(assigned);
                FOwn->UnLock();
                FOwn->CopyDataFrom(assigned, true, true, false);
                if (multibufferDiffers) {
                    LogVideoEngine(Head() +
                                   QStringLiteral("], MediaData.Multibuffer settings differ from command -> Adjusting..."));
                    FOwn->Lock();
                    UpdateMultibufferSettings();
                    FOwn->UnLock();
                }
            }
        }
    }
    if (!FNeedsVideoReLoad) {
        // The working values and the playable range.
        TZRL_StreamingMediaDataObject& d = *FOwn;
        FStreamingAudioSoll = d.StreamAudio();
        FCurrentUseLiveClock = d.UseLiveClock.load();
        // On the live clock, start and start offset count as 0.
        FCurrentStartOffsetTime = d.UseLiveClock ? 0 : d.StartOffsetTime();
        FCurrentStartPos = d.UseLiveClock ? 0 : d.StartPos();
        FCurrentPlaybackRate = d.PlaybackRate();
        FPlaybackRate = d.PlaybackRate();
        FCurrentPlayToPos = d.PlayToPos();
        FCurrentPlayFromPos = d.PlayFromPos();
        const int64_t from = d.PlayFromPos(), to = d.PlayToPos();
        int64_t ende = 0, anfang = 0;
        // For other source types both limits stay 0.
        if (d.SourceType() == smstFileNameURL) {
            ende = to;
            if (!d.UseLiveClock) {
                // A missing play-to position, or one behind the media's end, becomes the media's
                // end. With a duration of 60 s, both 0 and 90 s give 60 s.
                if (FMediaDuration > 0 && (ende < 1 || ende > FMediaDuration))
                    ende = FMediaDuration;
                if (from < to && to < ende)
                    ende = to;
                // The end may not lie before the start: from 10 s and to 5 s give an empty range
                // at 10 s.
                if (0 < ende && ende <= from)
                    ende = from;
                // Time on the timeline times the rate is the stretch of stream it uses up: 20 s at
                // rate 2 take 40 s. From 10 s in a 60 s file without a play-to position, the end
                // thus falls to 50 s. It also supplies the end when the duration is unknown.
                const int64_t D = int64_t(std::trunc(double(d.DurationStartToEndPos()) * d.PlaybackRate()));
                if (ende == 0 || ende > from + D)
                    ende = from + D;
            } else if (FMediaDuration > 0) {
                ende = FMediaDuration;
            }
            anfang = from;
            // Needed on the live clock, where the end is not raised to the start: from 70 s in a
            // 60 s file, both limits become 60 s.
            if (0 < ende && ende < from)
                anfang = ende;
        }
        FPosition_Ende = ende;
        FPosition_Anfang = anfang;
    }
    FMediaDataUpdtodateEvent.SetEvent();
    // While this flag is set, CheckMultibufferNeedsSeeking returns without a decision; clearing it
    // lets the seeking go on.
    FNeedsUpdateStreamingMediaDataObject = false;
}

} // namespace marlith
