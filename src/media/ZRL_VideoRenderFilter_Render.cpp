// The render-thread side of the video render filter: once per rendered
// frame it brings the newest frame (or the two around the stream position)
// into the player's textures, judges how late the frame on screen is and
// builds the player's statistics line.

#include "media/ZRL_VideoRenderFilter.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Output.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>
#include <cmath>

namespace marlith {

namespace videorenderfilter_render {

// QRect stores an inclusive right and bottom edge, so the exclusive edges are built from width and
// height: a 1920x1080 rectangle at 0,0 becomes 0, 0, 1920, 1080, where right() would give 1919.
gl::TRect ToRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }

QString F2(double V) { return FloatToStrDot(float(V), true, 2); }

QString T(int64_t RefTime) { return StreamingMediaDataHooks().MSToTimeStr(RefTime / 10000); }

} // namespace videorenderfilter_render

using namespace videorenderfilter_render;

// Runs in three stages: leave early when nothing can be drawn, keep a still picture, or draw from
// the multibuffer or the pending frame. The position and the flags it leaves in the members are
// read by RenderNewFrameFinish, so the finish belongs after this call on the same thread. S_FALSE
// also comes back when the draw stage ran but rendered nothing into the destination textures.
HRESULT TZRL_VideoRenderFilter::RenderNewFrame(int32_t& WaitTime, bool FullRepaint, float RenderBlendfactor) {
    HRESULT result = S_FALSE;
    FRenderedNewFrame = false;
    IZRL_VideoRenderFilterPlayer* player = Player();
    TZRL_VideoTextureOutput* out = player ? player->VideoTextureOutput() : nullptr;
    bool started;
    {
        // The lock covers just this read. It is released before the calls into the player and
        // before the wait below, so the streaming side is not blocked on FFilterLock meanwhile.
        std::lock_guard lock(FFilterLock);
        started = FAllocated;
    }
    // This exit leaves WaitTime uncut and the remembered position and change tag untouched, so the
    // first call that gets through still compares against the last real one.
    if (!player || !out || !started || !player->ReadyForRendering()) {
        FIsInSyncEvent.ResetEvent();
        return S_FALSE;
    }
    const bool multibuffer = FUseMultibufferEngine;
    ActualStreamPositionSoll = player->CalcActualStreamPosition(false);
    // A moved position makes the old multibuffer picture out of date, so waiters on the event are
    // held until inSyncAndCut has judged the new position.
    if (ActualStreamPositionSoll != Last1_ActualStreamPositionSoll && multibuffer)
        FIsInSyncEvent.ResetEvent();
    // Without a running stream no frame will arrive, so waiting for one would only block the
    // render thread.
    const int32_t wait = FIsActuallyStreaming ? WaitTime : 0;
    // The multibuffer's change tag tells of new frames only with the
    // multibuffer engine: direct mode stores nothing there and never takes
    // the tag as seen, so it would count as a new frame on every call and
    // the last frame would be drawn into the destinations again each time.
    // In direct mode a frame handed over and not yet taken is new whether
    // or not it was announced (frames stored while the filter ignores
    // frames, or announced while the device was busy, are drawn later).
    bool ready = (multibuffer ? FMultibuffer.MultibufferChangedTag() != Last_MultibufferChangedTag
                              : player->HasBackBufferPendingUpload()) ||
                 FSampleReadyToRenderEvent.IsSet();

    // Shared by the idle exit and the end of the method. It first settles FIsInSyncEvent and then
    // cuts the caller's WaitTime: 40 becomes 1 after a new frame and 0 otherwise.
    const auto inSyncAndCut = [&](HRESULT Result) {
        // In sync after drawing from the multibuffer, after no drawing and
        // when idle; a clocked player in direct mode leaves it to the
        // decoder's thread and the finish.
        if (Result != S_OK && Result != S_FALSE) {
            FIsInSyncEvent.ResetEvent();
        } else if (FIsLiveDevice || player->IsClockless()) {
            // A live source has no timeline position to compare with, so whatever was drawn last
            // counts as in sync.
            Last_ActualStreamFrameRenderedOK = true;
            FIsInSyncEvent.SetEvent();
        } else if (multibuffer) {
            ActualClockPositionSoll = player->CachedCalcActualPlayPosition();
            int64_t startPos = 0, endPos = 0;
            player->DescriptionRange(startPos, endPos);
            // Outside the description's range no buffered frame is demanded, so these positions
            // count as in sync. Both ends belong to the outside: with a range of 0 to 50000000,
            // the positions 0 and 50000000 pass without asking the buffer. Strictly inside, the
            // stream position must really be buffered.
            if (FIsInPreloadArea || ActualClockPositionSoll <= startPos || ActualClockPositionSoll >= endPos ||
                player->Multibuffer_IsPositionReallyInBuffer(ActualStreamPositionSoll)) {
                Last_ActualStreamFrameRenderedOK = true;
                FIsInSyncEvent.SetEvent();
            } else {
                FIsInSyncEvent.ResetEvent();
            }
        }
        if (WaitTime > 0 && FIsActuallyStreaming)
            WaitTime = FRenderedNewFrame && WaitTime > 1 ? 1 : 0;
    };

    // A still frame stays on screen without drawing.
    if (Last_ActualStreamFrameRenderedOK && !ready && !FullRepaint && ActualStreamPositionSoll == Last1_ActualStreamPositionSoll &&
        !player->HasLoopParent() &&
        (!multibuffer || (FMultibuffer.NumSamplesUsed() > 1 && out->FMultibuffer_FrameBlendShiftingTime == 0 &&
                          out->BackBuffersHoldData()))) {
        // Read by the finish for the "Idle " prefix. FRenderedNewFrame is still false here, so a
        // positive WaitTime is cut to 0 while streaming.
        Last_ActualStreamFrameIdledOK = true;
        inSyncAndCut(result);
        return S_FALSE;
    }
    Last_ActualStreamFrameIdledOK = false;
    // With a wait of 0 this is a second look at the event, which may have been set since ready was
    // worked out. A negative WaitTime is raised to 0 before it is passed on.
    if (!ready && (wait > 0 || FCheckWaitForRenderTimeDoneEvent.IsSet()))
        ready = FSampleReadyToRenderEvent.WaitFor(std::max(wait, 0));

    // A frame handed over before the stream's end is drawn even when the end
    // came before the draw: a seek to the last frame brings the frame and
    // the end at once, and the frame from before the seek would stay.
    const bool draw = multibuffer || ((FullRepaint || player->HasLoopParent()) && FSampleAvailable) || ready;
    // The multibuffer draws on each call that did not idle, because the blend depends on the
    // position even when no new frame was stored. Direct mode needs a new frame, or a repaint or
    // loop parent with a sample available.
    if (draw) {
        bool announcementTaken = false;
        // A copy taken once, so both rectangles and the orientation used below come from the same
        // format.
        const TZRL_VideoRendererInputPinConnectionData c = InputPinConnectionData();
        const bool infoMode = FDevice && FDevice->InfoMode();
        // A dropped frame or a busy device skips only the drawing. The steps after this block
        // still run, so the frame is reported as rendered and the decoder's side gets its signal.
        // In direct mode the pending upload is not taken and counts as new in the next call.
        if (!FDropNextVideoFrame && (!FDevice || FDevice->DeviceIfReady())) {
            // Held until Leave below. Standard exceptions are caught in between so that Leave is
            // reached after a failed upload or draw too.
            out->FSurfaceAccessLock.Enter(0);
            out->FCachedActualStreamPosition = ActualStreamPositionSoll;
            out->FVideoFormat = c.FVideoFormat;
            try {
                if (multibuffer) {
                    const bool forwards = player->IsPlayingVorwards();
                    FMultibuffer.Lock();
                    // Releases the list when the scope ends, also when an exception leaves it, and
                    // therefore before the handler below runs.
                    struct TUnlock {
                        TZRL_MultibufferSampleList& L;
                        ~TUnlock() { L.UnLock(); }
                    } unlock{FMultibuffer};
                    // Remembered before the search: a frame stored after this read changes the tag
                    // again and makes the next call count it as new.
                    Last_MultibufferChangedTag = FMultibuffer.MultibufferChangedTag();
                    TZRL_MultibufferSample* found = nullptr;
                    bool exact = false;
                    // Find also sets the index from which the neighbour is looked up next, so both
                    // steps must stay under the same lock. When nothing is found, result stays
                    // S_FALSE and the textures are left alone.
                    FMultibuffer.Find(ActualStreamPositionSoll, false, false, false, FMultibuffer_Index_LastRead, found,
                                      exact, nullptr, false);
                    if (found && found->FData) {
                        // The side depends on where the found frame starts. For position 1000000,
                        // a start of 1200000 takes the next index and a start of 800000 the
                        // previous one. If that entry is missing or has no data, the found frame
                        // stands in for both.
                        TZRL_MultibufferSample* neighbour = FMultibuffer.GetBufferSample(
                            found->StartTime() >= ActualStreamPositionSoll ? FMultibuffer_Index_LastRead + 1
                                                                           : FMultibuffer_Index_LastRead - 1);
                        if (!neighbour || !neighbour->FData)
                            neighbour = found;
                        // Playing forwards the later of the two is drawn, so
                        // the blend runs towards it; a frame that starts
                        // exactly at the position is drawn itself.
                        if (forwards && found->StartTime() != ActualStreamPositionSoll)
                            std::swap(found, neighbour);
                        // Own references keep both records alive through the uploads, independent
                        // of the list entries.
                        const TZRL_VideoSampleDataPtr a = found->FData, b = neighbour->FData;
                        // During normal playback one call prepares just the first frame. When a
                        // caller waits for each frame, or the player is not playing, both must be
                        // present now: a paused picture may go idle after this call, and no later
                        // one would bring the second. The test is false when the neighbour fell
                        // back to the found frame.
                        const bool second = b != a && !player->HasLoopParent() && !player->IsClockless() &&
                                            ((FDevice && FDevice->WaitForUpdatedAndWaiting()) || !player->StatusIsPlaying());
                        for (int pass = 0; pass < (second ? 2 : 1); ++pass) {
                            const TZRL_VideoSampleDataPtr& data = pass == 0 ? a : b;
                            const TZRL_VideoSampleDataPtr& keep = pass == 0 ? b : a;
                            if (data->HasImage() && out->CheckPrepareNextRTBackBufferData(data->FStartTime)) {
                                gl::TRect target;
                                // The other frame's start time goes along with the one being
                                // prepared; direct mode has no second frame and passes -1. A
                                // failure here is only reported in info mode and does not change
                                // result, so drawing goes on with what the back buffers hold.
                                const HRESULT hr = out->PrepareNextRTBackBufferData(*data, ToRect(c.FVideoSourceRectIn),
                                                                                    data->FStartTime, keep->FStartTime, target);
                                if (FAILED(hr) && infoMode)
                                    player->AddVideoInfoText(
                                        QStringLiteral("RenderNewFrame.PrepareNextRTBackBufferData: ") + DXErrorToStr(hr), false);
                            }
                        }
                        result = out->RenderVideoRTBackbuffersToDestTextures(ToRect(c.FVideoSourceRect), RenderBlendfactor,
                                                                             c.FVideoBottomUp);
                        if (FAILED(result) && infoMode)
                            player->AddVideoInfoText(
                                QStringLiteral("RenderNewFrame.RenderVideoRTBackbuffersToDestTextures: ") + DXErrorToStr(result),
                                false);
                    }
                } else {
                    // Direct mode: the frame handed over is uploaded into back
                    // buffer 0 here, where the device's context is current.
                    // Its announcement is cleared before it is taken: a frame
                    // handed over meanwhile stays announced for the next call.
                    if (ready) {
                        FSampleReadyToRenderEvent.ResetEvent();
                        announcementTaken = true;
                    }
                    // Empty on a repaint or under a loop parent when no new frame was handed over;
                    // the upload is then skipped and the existing back buffer is drawn again.
                    if (const TZRL_VideoSampleDataPtr pending = player->TakeBackBufferPendingUpload()) {
                        gl::TRect target;
                        const HRESULT hr = out->PrepareNextRTBackBufferData(*pending, ToRect(c.FVideoSourceRectIn),
                                                                            pending->FStartTime, -1, target);
                        if (FAILED(hr) && infoMode)
                            player->AddVideoInfoText(
                                QStringLiteral("RenderNewFrame.PrepareNextRTBackBufferData: ") + DXErrorToStr(hr), false);
                    }
                    // With a blend factor of 0 or less the frame is uploaded but not drawn, and
                    // result stays S_FALSE.
                    if (RenderBlendfactor > 0) {
                        result = out->RenderVideoRTBackbuffersToDestTextures(ToRect(c.FVideoSourceRect), RenderBlendfactor,
                                                                             c.FVideoBottomUp);
                        if (FAILED(result) && infoMode)
                            player->AddVideoInfoText(
                                QStringLiteral("RenderNewFrame.RenderVideoRTBackbuffersToDestTextures: ") + DXErrorToStr(result),
                                false);
                    }
                }
            } catch (const std::exception& e) {
                // In multibuffer mode this failure makes inSyncAndCut reset the sync event. In
                // direct mode that call is skipped, so the event and WaitTime keep their values.
                result = E_FAIL;
                if (infoMode)
                    player->AddVideoInfoText(QString::fromLatin1(multibuffer ? "RenderNewFrame.Rendering(Multibuffer) failed: "
                                                                              : "RenderNewFrame.Rendering(Direct) failed: ") +
                                                  QString::fromUtf8(e.what()),
                                              false);
            }
            out->FSurfaceAccessLock.Leave();
        }
        // The request covers one pass through the draw stage. It stays set across calls that idle
        // or find nothing to draw.
        FDropNextVideoFrame = false;
        // Also set after a drop or a failed draw: it says that the frame has been dealt with, and
        // the finish then moves the last rendered position on.
        FRenderedNewFrame = true;
        // Direct drawing has already cleared the announcement, and a newer frame may have been
        // announced since, so only the rendered event is set. Multibuffer drawing and skipped
        // drawing go through SetSampleRendered.
        if (announcementTaken)
            FSampleRenderedEvent.SetEvent();
        else if (ready)
            SetSampleRendered();
    }
    Last1_ActualStreamPositionSoll = ActualStreamPositionSoll;
    // Cleared first, because inSyncAndCut sets it again only for a live or clockless source or a
    // multibuffer position that is in sync. A clocked player in direct mode leaves it false, so
    // its next call does not take the idle exit.
    Last_ActualStreamFrameRenderedOK = false;
    if (multibuffer || !draw || result == S_OK || result == S_FALSE)
        inSyncAndCut(result);
    return result;
}

// Measures lateness from the position that RenderNewFrame stored, sets the delayed and behind
// flags from it, and in direct mode decides FIsInSyncEvent. FLastRenderedPosition is updated last,
// since the delay is still measured against its old value.
void TZRL_VideoRenderFilter::RenderNewFrameFinish() {
    IZRL_VideoRenderFilterPlayer* player = Player();
    const bool multibuffer = FUseMultibufferEngine;
    const bool running = IsRunning();
    const int64_t p = ActualStreamPositionSoll;
    double r = player ? player->CurrentPlaybackRate() : 1.0;
    // A rate near 0 would blow up the divisions below, so 1 is used. A negative rate is kept,
    // since it turns the sign for reverse play: position 9000000, frame start 10000000 and rate -1
    // give a delay of 100 ms.
    if (std::fabs(r) < 0.00001)
        r = 1.0;
    const auto ms = [](double X) { return int64_t(X / 10000.0); };
    int64_t delay = 0, distance = 0;
    if (FIsLiveDevice) {
        FDelayed = false;
        FBehind = false;
    } else {
        if (!multibuffer) {
            if (FRenderedNewFrame) {
                // Stream time divided by the rate gives real time: 400000 units past the frame's
                // start at double speed are 20 ms. Multibuffer mode skips this block and keeps
                // delay and distance at 0.
                delay = ms(std::round(double(p - FActualStartTimeForCurrentFrameToRender) / r));
            } else {
                // Without a new frame the one on screen keeps ageing. The distance runs to the
                // next frame's start while running, otherwise to just past the current frame's
                // end: 400000 units left at rate 1 give 41 ms, the extra 1 making up for the
                // truncation.
                delay = ms(std::round(double(p - FLastRenderedPosition) / r));
                distance = running ? ms(std::round(double(FActualStartTime - p) / r))
                                   : ms(std::trunc(double(FActualEndTime - p) / r)) + 1;
            }
        }
        // After the last frame nothing follows, so the growing distance from its start is not
        // lateness.
        if (FEndOfStream)
            delay = 0;
        const double raster = player ? player->VideoAvgRasterTimeFromMediaMS() : 40.0;
        // The delay must exceed both the average raster time and 95 % of the frame's own duration.
        // With a raster of 40 ms and a frame of 400000 units the second limit is 38 ms, so 41 ms
        // is delayed and 39 ms is not. When a caller waits for each frame the raster test is
        // waived, and 39 ms counts.
        if (running && ((FDevice && FDevice->WaitForUpdatedAndWaiting()) || double(delay) > raster) &&
            delay > ms(std::trunc(0.95 * double(FFrameTimeDeltaSollForCurrentFrameToRender)))) {
            FDelayed = true;
            FBehind = delay > 2000;
            // Multibuffer mode has settled the event in RenderNewFrame already, so it must not be
            // overwritten here or below.
            if (!multibuffer)
                FIsInSyncEvent.ResetEvent();
        } else {
            FDelayed = false;
            FBehind = false;
            if (!multibuffer)
                FIsInSyncEvent.SetEvent();
        }
    }
    FNextFrameDistanceMS.exchange(int32_t(distance));

    // The statistics line.
    const TZRL_VideoRendererInputPinConnectionData c = InputPinConnectionData();
    // Frame duration in 100-ns units to frames per second: 400000 gives 25. An unset duration
    // gives 0 instead of a division by zero.
    FPS_Soll = FFrameTimeDeltaSoll > 0 ? 10000000.0f / float(FFrameTimeDeltaSoll) : 0.0f;
    QString text = QStringLiteral("Size: [");
    // The dash marks a texture wider than the picture, such as a 1920 picture in a 2048 texture.
    if (c.FVideoTextureWidth > c.FVideoWidth)
        text += QLatin1Char('-');
    text += QString::number(c.FVideoWidth) + QLatin1Char('x') + QString::number(c.FVideoHeight) + QStringLiteral(", ") +
            c.FVideoSourceFormatDesc;
    {
        // FFilterLock is recursive, so PoolBufferCount may be called while it is held.
        std::lock_guard lock(FFilterLock);
        if (FAllocated)
            text += QStringLiteral(", ") + QString::number(PoolBufferCount(0));
    }
    text += QLatin1Char(']');
    const bool clocked = player && !player->IsClockless();
    // Direct mode and live sources show the measured rate. A clocked multibuffer player shows one
    // computed from the player's frame time: 40 ms at normal rates gives 25. Frame times below 1
    // ms are raised to 1, which also covers an unset 0.
    if (!multibuffer)
        text += QLatin1Char(' ') + F2(ContinueRendering_FrameTimeDeltaMS) + QStringLiteral("ms") + QStringLiteral(" FPS: ") +
                F2(FFPS_Is) + QStringLiteral(" (") + F2(FPS_Soll) + QLatin1Char(')');
    else if (FIsLiveDevice)
        text += QStringLiteral(" FPS: ") + F2(FFPS_Is) + QStringLiteral(" (") + F2(FPS_Soll) + QLatin1Char(')');
    else
        text += QStringLiteral(" FPS: ") +
                F2(1000.0 / std::max(1.0f, FFrameTimeDeltaFromPlayerMS) * r * (FDevice ? FDevice->MediaPlaybackRate() : 1.0)) +
                QStringLiteral(" (") + F2(FPS_Soll) + QLatin1Char(')');
    QString multibufferLine;
    if (multibuffer && player) {
        TZRL_VideoTextureOutput* out = player->VideoTextureOutput();
        // Key to the letters: T total and U used samples, R last read and W last added index, L
        // buffered length, O position offset, S blend shifting time, F fade information. A player
        // without a texture output shows 0 for S and nothing for F.
        multibufferLine = QStringLiteral("\r\n ") + T(FMultibuffer.LastReadPosInBuffer()) + QStringLiteral(" [MB: ") +
                          T(FMultibuffer.MinPosInBuffer()) + QStringLiteral("..") + T(FMultibuffer.MaxPosInBuffer()) +
                          QStringLiteral(" T") + QString::number(FMultibuffer.NumSamplesTotal()) + QStringLiteral(" U") +
                          QString::number(FMultibuffer.NumSamplesUsed()) + QStringLiteral(" R") +
                          QString::number(FMultibuffer.LastReadIndexInBuffer()) + QStringLiteral(" W") +
                          QString::number(FMultibuffer.LastAddIndexInBuffer()) + QStringLiteral(" L") +
                          T(player->Multibuffer_ActualLength()) + QStringLiteral("ms O") +
                          T(player->Multibuffer_PositionOffset_Ist()) + QStringLiteral("ms S") +
                          T(out ? out->FMultibuffer_FrameBlendShiftingTime.load() : 0) + QStringLiteral("ms F") +
                          (out ? out->FadeFactorInfosStr() : QString()) + QLatin1Char(' ') +
                          player->FrameBlendingTechniqueName() + QLatin1Char(']');
    }
    if (clocked) {
        text += multibuffer ? multibufferLine : QStringLiteral("\r\n ") + T(FActualStartTimeForCurrentFrameToRender);
        const int64_t from = player->CurrentPlayFromPosMS(), to = player->CurrentPlayToPosMS();
        if (from > 0 || to > 0) {
            text += QStringLiteral(" [");
            if (from > 0)
                text += QStringLiteral("from: ") + StreamingMediaDataHooks().MSToTimeStr(from);
            if (to > 0)
                text += QStringLiteral(" to: ") + StreamingMediaDataHooks().MSToTimeStr(to);
            text += QLatin1Char(']');
        }
        // A frame still to come has a distance above 0, which NextFrameDistanceInfoStr reports
        // instead. In multibuffer mode the distance is 0, so a delay of 0 ms is shown.
        if (FNextFrameDistanceMS == 0)
            text += QStringLiteral(" Delay: ") + QString::number(delay) + QStringLiteral("ms");
        if (!multibuffer) {
            if (FBehind)
                text += QStringLiteral(" Behind!");
            if (FDelayed)
                text += QStringLiteral(" Delayed!");
        }
    } else {
        // A filter without a player also ends up here; its multibuffer line is then empty.
        text += QStringLiteral(" Live");
        if (multibuffer)
            text += multibufferLine;
    }
    // The counters go in front, for example "Idle #120 (3)  Size: [" with frame number 120 and 3
    // dropped frames.
    text = (Last_ActualStreamFrameIdledOK ? QStringLiteral("Idle ") : QString()) + QLatin1Char('#') +
           QString::number(FActualFrameNr.load()) + QStringLiteral(" (") + QString::number(FDroppedFrames.load()) +
           QStringLiteral(")  ") + text;
    {
        // A lock of its own lets StatisticsText copy the string from another thread without
        // touching FFilterLock.
        std::lock_guard lock(FStatisticsCS);
        FStatisticsText = text;
    }
    bool connected;
    {
        std::lock_guard lock(FFilterLock);
        connected = FConnected;
    }
    // The empty string clears the player's line when info mode is off or no input is connected;
    // StatisticsText still returns the full text.
    if (player)
        player->SetRenderInfoStr(FDevice && FDevice->InfoMode() && connected ? text : QString());
    // From here on the frame just dealt with is the one that later calls without a new frame
    // measure their delay against.
    if (FRenderedNewFrame) {
        FLastRenderedPosition = FActualStartTimeForCurrentFrameToRender.load();
        FLastRenderedEndPosition = FActualEndTimeForCurrentFrameToRender.load();
    }
}

QString TZRL_VideoRenderFilter::StatisticsText() const {
    std::lock_guard lock(FStatisticsCS);
    return FStatisticsText;
}

QString TZRL_VideoRenderFilter::NextFrameDistanceInfoStr() const {
    const int32_t d = FNextFrameDistanceMS.load();
    // Empty in multibuffer mode and when no frame is awaited, so a caller can append the result
    // unconditionally.
    if (FUseMultibufferEngine || d <= 0)
        return QString();
    return QStringLiteral(" (Next frame in ") + IntToStrGrouped(d) + QStringLiteral("ms)");
}

} // namespace marlith
