// The reader's side of a mixing pass: the request that plans the source
// span and sends the decoder on, and the wait that mixes the prepared
// frames into the mixer's buffer.

#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReader_RendererFilter.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "core/HighPerformanceTimer.h"
#include "core/RealtimeLog.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QLocale>
#include <cinttypes>
#include <cstdio>
#include <exception>

namespace marlith {

namespace readerrequests_detail {

// A timeline position (100-ns units) as hours:minutes:seconds.milliseconds,
// written without allocating: the mixing side's lines are formed on the
// output threads.
struct TPositionDigits {
    // Position counts 100-ns units, so dividing by 10000 gives milliseconds: 36615000000 becomes
    // 3661500 ms and prints as "1:01:01.500". The division cuts toward zero, so a position less
    // than a millisecond below zero prints as zero without a minus sign. Hours are not wrapped
    // into days.
    explicit TPositionDigits(int64_t Position) {
        const int64_t ms = Position / 10000;
        const uint64_t a = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
        std::snprintf(Text, sizeof(Text), "%s%" PRIu64 ":%02u:%02u.%03u", ms < 0 ? "-" : "", a / 3600000,
                      unsigned(a / 60000 % 60), unsigned(a / 1000 % 60), unsigned(a % 1000));
    }
    // Room for the longest case: sign, nine hour digits, ":mm:ss.mmm" and the terminator take 21
    // characters. The callers pass Text of a temporary, which lives until the end of the log
    // call's full expression; the pointer must not be kept beyond that.
    char Text[40];
};

} // namespace readerrequests_detail

using namespace readerrequests_detail;

// Takes the buffer lock for the mixing side. An uncontended try costs nothing further; otherwise
// FMixingWantsPrepared is raised for as long as this thread blocks, so that mixing's wait is
// visible to others. The lock moves to the caller and ends with the caller's guard.
std::unique_lock<os::TPriorityInheritanceMutex> TZRL_AudioStreamReader::LockPreparedForMixing() {
    std::unique_lock lock(FPreparedSamplebuffer_CS, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    FMixingWantsPrepared.fetch_add(1);
    lock.lock();
    // fetch_sub returns the value before the subtraction, so 1 means no other mixing thread is
    // still waiting. With two players blocked, the first to get through sees 2 and stays quiet,
    // the second sees 1 and tells the renderer.
    if (FMixingWantsPrepared.fetch_sub(1) == 1 && FRenderer)
        FRenderer->MixingTookPrepared();
    return lock;
}

// Returns a copy made under the lock, because a request replans FMixSpan under that same lock.
TAudioMixSpan TZRL_AudioStreamReader::MixSpan() {
    std::lock_guard guard(FPreparedSamplebuffer_CS);
    return FMixSpan;
}

// Reads the atomic flag without the buffer lock. It describes the player's latest wait, which
// clears it on entry and sets it only when a no-wait pass found nothing prepared. A player number
// outside 0..3 answers false.
bool TZRL_AudioStreamReader::LastMixStarved(int32_t WavePlayerNr) const {
    return WavePlayerNr >= 0 && WavePlayerNr <= 3 && FLastMixStarved[WavePlayerNr].load();
}

bool TZRL_AudioStreamReader::Request_ReadSamplesAndMixIntoBuffer(int32_t WavePlayerNr, int64_t FromPosition,
                                                                 int64_t ToPosition,
                                                                 const TWaveFormat& WaveDataFormat,
                                                                 int64_t /*TimeOut*/,
                                                                 TZRLEvent* /*BreakEvent*/, int64_t OutputLead) {
    // A cheap exit before the lock. Closing and finishing are tested again under the lock, since
    // either can happen while this thread waits for it.
    if (Closing() || FFinished.load() || WavePlayerNr < 0 || WavePlayerNr > 3)
        return false;
    bool result = false;
    // Whether the decoder must go on now. While the buffer covers the span
    // the decoder runs a lead ahead of it and looks at the moved request at
    // its next poll (5 ms): the pass then makes no system call per reader.
    bool wake = false;
    {
        const auto guard = LockPreparedForMixing();
        FRequestedSuccessfully[WavePlayerNr] = false;
        TZRL_StreamingMediaDataObject& data = *FOwnData;
        TAudioRequestPlan plan;
        // Starts from the seek that is already pending. If the conditions below skip the planning,
        // for example for a muted clip, the pending seek is still carried to the signal further
        // down instead of being dropped.
        plan.Seek = FNeedsSeeking.load();
        // A clip that is muted for this player, has no audio source or runs on the live clock gets
        // no plan, so result stays false and the wait later returns without mixing.
        if (data.GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr) != 0.0f && !Closing() &&
            !FFinished.load() && !FloadingFailed.load() && WaveDataFormat.SampleRate > 0 &&
            data.AudioSourceIndex() >= 0 && !data.UseLiveClock) {
            SetOutputSampleFormat(WaveDataFormat);
            TAudioReaderBufferState state;
            state.SeekPending = FNeedsSeeking.load();
            state.EndOfStreamPosition = FRenderer ? FRenderer->EndOfStreamPosition() : 0;
            state.GraphRunning = FFilterState.load() == gst::TPipelineState::Playing;
            state.BufferBytes = FPrepared.NumBytesInside();
            state.BufferStart = FPrepared.StartPos();
            state.BufferEnd = FPrepared.EndPos();
            state.LastRendered = FPrepared.LastAbsolutePositionRendered();
            state.CurrentSeekStart = FCurrentSeekStartTime;
            state.LastSetPosition = FLastSetPosition;
            const int64_t seekTo = FSeekUnderWayTo.load();
            if (seekTo >= 0 && !state.SeekPending) {
                // A seek and the pipeline's start are under way: the request
                // reads on from there instead of asking for another seek
                // each block until the pipeline plays.
                state.GraphRunning = true;
                // The plan is shown an empty buffer (start equals end) with every position at the
                // seek target, whatever the real fields hold at this moment.
                state.BufferBytes = 0;
                state.BufferStart = state.BufferEnd = 0;
                state.LastRendered = state.CurrentSeekStart = state.LastSetPosition = seekTo;
            }
            plan = AudioMixing_PlanRequest(AudioMixClipOf(data, FMediaLength), state, FromPosition,
                                           ToPosition, FMixSpan, AudioMixReadMargin, OutputLead);
            // Result means this block mixes the clip; SentAhead means only its decoding should
            // begin already. Both move the decoder's request, but only Result gets the extra lead
            // and a volume curve.
            if (plan.Result || plan.SentAhead) {
                // The decoder runs on to the end of the request's lead and
                // holds there until the next request moves it.
                FRequestedSourceStartPos = FMixSpan.SourceStartPos;
                // For example, ReadEndPos 50000000 with a decode lead of 2000000 lets the decoder
                // run to 52000000. A clip that is merely sent ahead, or a rate of zero or below,
                // stops at 50000000.
                FRequestedSourceEndPos =
                    FMixSpan.ReadEndPos +
                    (plan.Result && FMixSpan.Rate > 0.0 ? AudioMixing_DecodeLead(FMixSpan, OutputLead) : 0);
                FPrepared.RequestedSourceStartPos = FMixSpan.SourceStartPos;
            }
            result = plan.Result;
            // The curve for this block is taken now into the player's own slot; the mixing step
            // reads only that slot and does not go back to the command list.
            if (result)
                AudioMixing_TakeVolumeCurve(FVolumePointsCommandList.load(), FromPosition, ToPosition,
                                            WaveDataFormat.SampleRate, WaveDataFormat.Channels,
                                            FVolumeCurve[WavePlayerNr]);
        }
        // These two per-player flags are what the wait goes by: whether to mix, only to wait for
        // the lead, or to return at once. A request must therefore come before the wait of the
        // same player.
        FRequestedSuccessfully[WavePlayerNr] = result;
        FSentAhead[WavePlayerNr] = plan.SentAhead;
        if (plan.Seek) {
            // The flag, the emptied buffer and the cleared end of stream change together under the
            // lock. While the flag is set readyLocked refuses the buffer, and a leftover end
            // position would otherwise count as ready once the seek is done.
            FNeedsSeeking.store(true);
            FPrepared.ResetAfterSeek();
            // The end of the old reading does not answer for the new one.
            if (FRenderer)
                FRenderer->ResetEndOfStream();
            Signal(wRequestNewData);
        }
        if (result || plan.SentAhead) {
            // The event is reset only when frames are still to come, and set at once when the
            // buffer already covers the span. The reset precedes the wake below, so a completion
            // signalled in answer to that wake is not lost.
            if (plan.Seek || !plan.Covers)
                FFinishedReadingNewDataEvent.ResetEvent();
            else
                FFinishedReadingNewDataEvent.SetEvent();
        }
        wake = plan.Seek || ((result || plan.SentAhead) && !plan.Covers);
    }
    // Done after the guard's scope, so the buffer lock is not held during the call.
    if (FRenderer && wake)
        FRenderer->WakeUp();
    return result;
}

// Works in three steps: check the player's request, wait for the frames, mix them. The buffer lock
// is taken anew for each step and never held while sleeping. TimeOut is a point on ProgramClockMS,
// not a duration, or AudioMixNoWait for a real-time pass. Returns the frames mixed, 0 when nothing
// was.
int32_t TZRL_AudioStreamReader::WaitFor_ReadSamplesAndMixIntoFrames(
    int32_t WavePlayerNr, double* WaveData, int32_t FrameStride, float MainBufferOffsetFactor_Start,
    float MainBufferOffsetFactor_End, const TWaveFormat& WaveDataFormat, int32_t NumSamplesRequested,
    double VolumeFactor, int64_t TimeOut, TZRLEvent* BreakEvent, TWavePeakDataSet* PeakDataToUse,
    int32_t PeakRasterToUse, double BalanceLeft, double BalanceRight) {
    if (WavePlayerNr < 0 || WavePlayerNr > 3)
        return 0;
    const bool noWait = TimeOut == AudioMixNoWait;
    bool leadOnly = false;
    {
        const auto guard = LockPreparedForMixing();
        FLastMixStarved[WavePlayerNr] = false;
        if (FloadingFailed.load() || FFinished.load() || Terminated() || Closing() ||
            (BreakEvent && BreakEvent->IsSet()))
            return 0;
        if (FOwnData->GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr) == 0.0f)
            return 0;
        if (!FRequestedSuccessfully[WavePlayerNr]) {
            // A full preparation waits for a clip about to begin to have its
            // lead decoded, so that the refills after it find its frames.
            if (noWait || !FSentAhead[WavePlayerNr])
                return 0;
            // Such a call only waits; it returns 0 before the mixing step and leaves WaveData
            // untouched.
            leadOnly = true;
        } else {
            FPreparedSuccesfully[WavePlayerNr] = false;
        }
    }
    const int64_t started = ProgramClockMicroseconds();
    const char player = char('A' + WavePlayerNr);

    // The data is ready when the renderer says so, the stream ended or the
    // buffer holds the span; the fields are read under the buffer lock.
    auto readyLocked = [&] {
        // While a seek is pending or running, the buffer's positions and the event may still
        // belong to the old place, so none of the three tests below may count.
        const bool settled = !FNeedsSeeking.load() && !FIsSeeking.load();
        const int64_t last = FPrepared.LastAbsolutePositionRendered();
        // The buffer's end alone is not enough. With a span from 10000000 to 12000000 and a buffer
        // of 9000000..13000000, a last rendered position of 11500000 still means not covered.
        const bool covered = settled && FPrepared.StartPos() < FPrepared.EndPos() &&
                             FMixSpan.SourceStartPos >= FPrepared.StartPos() &&
                             FPrepared.EndPos() >= FMixSpan.ReadEndPos && last >= FMixSpan.ReadEndPos;
        // The event counts only once a position has been rendered; a negative last refuses it.
        const bool signalled = settled && last >= 0 && FFinishedReadingNewDataEvent.IsSet();
        // After the end of the stream no more frames are due, so waiting longer would gain nothing
        // and the mix takes what is there.
        const bool ended = settled && FRenderer && FRenderer->EndOfStreamPosition() > 0;
        return FLoaded.load() && (covered || signalled || ended);
    };
    bool ready = false;
    // Readiness is tested at least once, even with no wait allowed or the deadline already past.
    // The lock is released before each sleep so that the buffer can be filled, and the sleep of at
    // most 1 ms bounds how late a stop, a failure or the deadline is noticed.
    for (;;) {
        {
            const auto guard = LockPreparedForMixing();
            ready = readyLocked();
        }
        // A reader still loading is waited for like one still decoding: the
        // offline mix must not take a clip that comes late for silence. A
        // real-time pass waits for neither.
        if (ready || noWait || FFinished.load() || (BreakEvent && BreakEvent->IsSet()) || FloadingFailed.load() ||
            Terminated() || ProgramClockMS() > TimeOut)
            break;
        FFinishedReadingNewDataEvent.WaitFor(1);
    }
    if (leadOnly)
        return 0;
    if (noWait && !ready && FRenderer && !FFinished.load()) {
        // A real-time pass does not wait for the decoder: the clip is
        // silent in this block, counted, and logged once per stretch.
        bool begins = false;
        // Copied under the lock so that the line can be formatted after it is released.
        int64_t srcStart = 0, srcEnd = 0, bufStart = 0, bufEnd = 0;
        {
            const auto guard = LockPreparedForMixing();
            FLastMixStarved[WavePlayerNr] = true;
            begins = FStarvation[WavePlayerNr].Starved();
            srcStart = FMixSpan.SourceStartPos;
            srcEnd = FMixSpan.SourceEndPos;
            bufStart = FPrepared.StartPos();
            bufEnd = FPrepared.EndPos();
        }
        if (begins)
            ThreadLog("WP[%c].MixInAudioStream: nothing prepared for (%s .. %s) (Prepared: %s .. %s) -> silence",
                      player, TPositionDigits(srcStart).Text, TPositionDigits(srcEnd).Text,
                      TPositionDigits(bufStart).Text, TPositionDigits(bufEnd).Text);
        return 0;
    }
    int64_t starvedBefore = 0; // the silent stretch this mix ends
    int32_t result = 0;
    bool success = false;
    int64_t bufStart = 0, bufEnd = 0, srcStart = 0, srcEnd = 0;
    // Reached when the wait ended by deadline, break, failure or finish. The positions are fetched
    // just for the log, and success stays false, so the failure line at the end is written too.
    if (!FRenderer || !ready || FFinished.load()) {
        {
            const auto guard = LockPreparedForMixing();
            bufStart = FPrepared.StartPos();
            bufEnd = FPrepared.EndPos();
            srcStart = FMixSpan.SourceStartPos;
            srcEnd = FMixSpan.SourceEndPos;
        }
        ThreadLog("WP[%c].MixInAudioStream: NOT READY...", player);
    } else {
        // The lock was released after the readiness test, so the bounds are read afresh and
        // closing is checked once more before the buffer is touched.
        const auto guard = LockPreparedForMixing();
        bufStart = FPrepared.StartPos();
        bufEnd = FPrepared.EndPos();
        srcStart = FMixSpan.SourceStartPos;
        srcEnd = FMixSpan.SourceEndPos;
        if (FRenderer && !Closing() && !FFinished.load()) {
            const bool atEnd = FRenderer->EndOfStreamPosition() > 0;
            if (atEnd)
                success = true;
            // The comparisons are strict: a buffer ending at 100 does not overlap a span starting
            // at 100. In that case the branch for no overlap decides.
            if (FPrepared.NumBytesInside() > 0 && bufStart < bufEnd && bufStart < srcEnd &&
                bufEnd > srcStart) {
                success = true;
                TWavePeakDataSet* peakSet = PeakDataToUse;
                // Loaded once, so that every use in this block sees the same mixer or none.
                TWaveMixer* mixer = GlobalWaveMixer.load();
                try {
                    // The caller's peak set wins and uses the caller's raster; otherwise the meter
                    // comes from the object device or from the track's address. No set at all is
                    // allowed and just means no metering. A chosen set stays locked until after
                    // the mix.
                    if (peakSet) {
                        peakSet->Lock();
                        peakSet->PeakDataUpdateConfiguration(NumSamplesRequested, WaveDataFormat, true,
                                                             PeakRasterToUse);
                    } else if (mixer && AudioMixing_IsObjectTrack(FAssignedTrackType.load())) {
                        // The video object device's meter of this player (none without the scene manager).
                        if (mixer->MixingHooks.ObjectDevicePeakDataSet)
                            peakSet = mixer->MixingHooks.ObjectDevicePeakDataSet(FAssignedAddress.load(),
                                                                                 WavePlayerNr);
                        if (peakSet) {
                            peakSet->Lock();
                            mixer->PeakDataUpdateConfiguration(peakSet, true, 40);
                        }
                    } else if (mixer) {
                        peakSet = mixer->GetPeakDataSetForAddress(FAssignedAddress.load(), WavePlayerNr);
                        if (peakSet) {
                            peakSet->Lock();
                            mixer->PeakDataUpdateConfiguration(peakSet, true, 40);
                        }
                    }
                    TAudioMixSource src;
                    // Points straight into the prepared buffer, so it is valid only while the
                    // guard above is held.
                    src.Bytes = FPrepared.Bytes().data();
                    src.FramesInside = FPrepared.NumSamplesInside();
                    src.BufferStart = bufStart;
                    src.Channels = FInputSampleFormat.Channels;
                    src.SampleRate = FInputSampleFormat.SampleRate;
                    src.BitsPerSample = FInputSampleFormat.BitsPerSample;
                    src.IsFloat = FInputSampleFormat.IsFloat;
                    const TZRL_StreamingMediaDataObject& data = *FOwnData;
                    TAudioMixGains gains;
                    gains.PlayerVolume = data.GetAudioMasterVolumeForWavePlayerNr(WavePlayerNr);
                    gains.VolumeFactor = VolumeFactor;
                    gains.Balance[0] = BalanceLeft;
                    gains.Balance[1] = BalanceRight;
                    gains.AudioMasterVolumeFactor = data.AudioMasterVolumeFactor();
                    // A copy: the settings may change the clip's matrix meanwhile.
                    const TZRL_AudioChannelMixerFactors matrix = data.AudioChannelMixer_FactorsForMixing();
                    gains.Matrix = &matrix;
                    gains.FadeInTime = FFadeInTime.load();
                    gains.FadeOutTime = FFadeOutTime.load();
                    gains.Curve = &FVolumeCurve[WavePlayerNr];
                    TAudioMixPeak peak;
                    peak.Set = peakSet;
                    // A set passed in by the caller is measured regardless of the mixer's peak
                    // setting; the mixer's own meters follow that setting.
                    peak.Enabled = peakSet && (PeakDataToUse || (mixer && mixer->EnablePeakData()));
                    // Without a caller's set the direction follows the playback rate, and a rate
                    // of 0 counts as not forward.
                    peak.Forward = PeakDataToUse || !mixer || mixer->PlaybackRate() > 0.0;
                    peak.StartFactor = MainBufferOffsetFactor_Start;
                    peak.EndFactor = MainBufferOffsetFactor_End;
                    const TAudioMixResult mixed = AudioMixing_MixIntoFrames(
                        src, FMixSpan, AudioMixClipOf(data, FMediaLength), gains, WaveData, FrameStride,
                        NumSamplesRequested, WaveDataFormat.SampleRate, WaveDataFormat.Channels, peak);
                    result = mixed.Frames;
                    // An empty text means no failure. A failure reported this way is logged, but
                    // the frame count stands and success is kept.
                    if (mixed.Failure[0] != '\0')
                        ThreadLog("WP[%c].MixInAudioStream: %s", player, mixed.Failure);
                } catch (const std::exception& e) {
                    ThreadLog("WP[%c].MixInAudioStream: Exception (%s)", player, e.what());
                    // Control goes on to the UnLock below, so the exception does not leave the
                    // peak set locked. With success cleared, the closing failure line is written
                    // as well.
                    result = 0;
                    success = false;
                }
                if (peakSet)
                    peakSet->UnLock();
            } else {
                // No overlap is not a failure in itself: at the end of the stream, or when buffer
                // and span merely touch, the mix succeeds with 0 frames. Only a real gap before or
                // after the span clears success.
                success = true;
                if (!atEnd) {
                    if (bufStart > srcEnd) {
                        ThreadLog("WP[%c].MixInAudioStream: Prepared samplebuffer-startposition > requested "
                                  "endposition (%s > %s)",
                                  player, TPositionDigits(bufStart).Text, TPositionDigits(srcEnd).Text);
                        success = false;
                    }
                    if (bufEnd < srcStart) {
                        ThreadLog("WP[%c].MixInAudioStream: Prepared samplebuffer-endposition < requested "
                                  "startposition (%s < %s)",
                                  player, TPositionDigits(bufEnd).Text, TPositionDigits(srcStart).Text);
                        success = false;
                    }
                }
            }
        }
        FPreparedSuccesfully[WavePlayerNr] = success;
        // Ends the silent stretch counted by Starved, whether or not this mix succeeded. Only
        // no-wait passes count silent blocks, so only they end a stretch; the length is logged
        // after the lock is released.
        if (noWait)
            starvedBefore = FStarvation[WavePlayerNr].Fed();
    }
    if (starvedBefore > 0)
        ThreadLog("WP[%c].MixInAudioStream: prepared again after %lld silent block(s)", player,
                  static_cast<long long>(starvedBefore));
    if (!success) {
        // Measured from before the wait, so it includes the waiting: 4250 microseconds print as
        // 4.250ms.
        const double neededMS = double(ProgramClockMicroseconds() - started) / 1000.0;
        ThreadLog("WP[%c].MixInAudioStream:  FAILED!  (%s .. %s) (Prepared: %s .. %s) Needed: %.3fms", player,
                  TPositionDigits(srcStart).Text, TPositionDigits(srcEnd).Text, TPositionDigits(bufStart).Text,
                  TPositionDigits(bufEnd).Text, neededMS);
    }
    return result;
}

} // namespace marlith
