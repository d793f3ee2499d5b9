// The show's clock: play position, transport status, delayed starts, the
// playback rate with its limits and fades, and the playback lock.

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The thread-index cell of the playback lock (shared by every thread; the
// access manager corrects a stale entry).
std::atomic<int32_t> TransportPlaybackLockThreadIndex{-1};
// While this is non-null it takes the place of the global access manager; storing null brings the
// global one back.
std::atomic<TSyncThreadAccessManager*> TransportPlaybackAccessManagerForTesting{nullptr};
// Length in ms of one wait in EnterCriticalSection_Playback_Waiting, which logs after each wait
// that ran out.
std::atomic<uint32_t> TransportPlaybackPatienceMS{10'000};

// Resolved anew at each call, so an enter and its leave look the manager up separately. The
// override must not change while the lock is held, or the leave would go to a different manager
// than the enter.
TSyncThreadAccessManager* TransportPlaybackAccessManager() {
    if (TSyncThreadAccessManager* manager = TransportPlaybackAccessManagerForTesting.load())
        return manager;
    return GlobalSyncThreadAccessManager();
}

// A rate change smaller than this (just above 2^-23) is ignored.
constexpr double TransportRateEpsilon = 1.1920930376163597e-7;

// Clears a flag when the scope ends, also after an exception.
class TTransportFlagScope {
public:
    // The destructor writes false, not the former value. A second scope on the same flag would
    // therefore clear it too early, which is why the users test the flag before they open a scope.
    explicit TTransportFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TTransportFlagScope() { FFlag = false; }
    TTransportFlagScope(const TTransportFlagScope&) = delete;
    TTransportFlagScope& operator=(const TTransportFlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

// Helpers that need the manager's fields.
struct TGlobalMediaManagerTransport {
    // The position the clock gives at FineNow, the manager's clock in 100-ns
    // units (CS_GetPlayPosition held).
    static int64_t ComputeLocked(TGlobalMediaManager& M, int64_t FineNow) {
        // During a jump FPlayPosition already holds the target, while the mixer may still report
        // the old place. The stored value is returned untouched then, and FineNow plays no part.
        if (ApplicationInactive.load() || M.FReadCachedPlayPosition)
            return M.FPlayPosition;
        // The status is not asked here: a mixer that leads the clock also gives the position of a
        // paused or stopped show.
        if (FollowsMixerLocked(M))
            M.FPlayPosition = M.FWaveMixer->GetPlayPosition();
        else if (M.FStatus.load() == msPlaying)
            M.FPlayPosition = M.TimeGetTimeDynamicBasePlayPosition +
                              std::llrint(static_cast<double>(FineNow - M.TimeGetTimeOffset) * M.FPlaybackRate);
        // Example for the PC clock: base 50,000,000, 10,000,000 units (1 s) since the offset and
        // rate 0.5 give 55,000,000. With no mixer leading and the show not playing, neither branch
        // runs and the last stored position stands.
        return M.FPlayPosition;
    }
    // The position follows the sound card (CS_GetPlayPosition held).
    static bool FollowsMixerLocked(const TGlobalMediaManager& M) {
        // If one of these conditions fails, the position is computed from the PC clock, the base
        // pair and FPlaybackRate instead.
        return M.FIsOnline_SoundSystem.load() &&
               M.ProjectSettings->ProjectSettings.SyncMode == SyncTo_SoundCard &&
               !M.GetSyncToPCClockNoAudio() && M.FWaveMixer && M.FWaveMixer->Enabled();
    }
};

using TransportOps = TGlobalMediaManagerTransport;

// ---------------------------------------------------------------------------
// Play position

int64_t TGlobalMediaManager::GetPlayPosition() {
    // Even a plain read needs the lock, because ComputeLocked writes its result to FPlayPosition.
    std::lock_guard guard(CS_GetPlayPosition);
    return TransportOps::ComputeLocked(*this, FineNow());
}

// The base position and the time at which it was valid form a pair. They change together under the
// lock; a reader that saw one new and one old value would compute a jump.
void TGlobalMediaManager::RebaseClock(int64_t Position, int64_t FineNow) {
    std::lock_guard guard(CS_GetPlayPosition);
    TimeGetTimeDynamicBasePlayPosition = Position;
    TimeGetTimeOffset = FineNow;
}

// Without force this does nothing unless the show plays and the period has passed. Lock order is
// CS_UpdatePlayPosition first, then CS_GetPlayPosition; the outer lock guards the time stamp.
void TGlobalMediaManager::UpdatePlayPosition(bool ForcedUpdate) {
    if (ApplicationInactive.load())
        return;
    std::lock_guard updateGuard(CS_UpdatePlayPosition);
    const int64_t now = FClock();
    const int64_t period = std::min<int64_t>(FUpdatePlayback_FreqeqncyMS.load(), 500);
    // With a period of 40 and a last update at 1000, a call at 1039 returns and one at 1040 goes
    // on.
    if (!ForcedUpdate && !(FStatus.load() == msPlaying && now - FLastTime_UpdatePlayPosition >= period))
        return;
    FLastTime_UpdatePlayPosition = now;
    try {
        std::lock_guard guard(CS_GetPlayPosition);
        const int64_t fine = FineNow();
        // A playing mixer is asked to update its position, not just to report it; in the other
        // cases ComputeLocked decides.
        if (!FReadCachedPlayPosition && FStatus.load() == msPlaying &&
            TransportOps::FollowsMixerLocked(*this))
            FPlayPosition = FWaveMixer->UpdatePlayposition();
        else
            FPlayPosition = TransportOps::ComputeLocked(*this, fine);
        // The PC-clock base follows each update, also while the mixer leads. If the lead passes to
        // the PC clock, it counts on from this position and not from an old base.
        TimeGetTimeDynamicBasePlayPosition = FPlayPosition;
        TimeGetTimeOffset = fine;
    } catch (...) {
        // Stamped again on failure, so the next unforced try waits a full period from here.
        FLastTime_UpdatePlayPosition = FClock();
        throw;
    }
    // The period counts from the end of the work, so a slow update does not make the next one due
    // at once.
    FLastTime_UpdatePlayPosition = FClock();
}

bool TGlobalMediaManager::ReadCachedPlayPosition() {
    std::lock_guard guard(CS_GetPlayPosition);
    return FReadCachedPlayPosition;
}

// While this is set, ComputeLocked returns FPlayPosition as it stands and asks neither the mixer
// nor the clock.
void TGlobalMediaManager::SetReadCachedPlayPosition(bool Value) {
    std::lock_guard guard(CS_GetPlayPosition);
    FReadCachedPlayPosition = Value;
}

// Carries out a jump: publishes the target, stops a running show with its status remembered, moves
// each device, then sets the time of the restart. CS_GlobalMediaManager is taken again inside
// DoSetStatus on the same thread, so it has to be a recursive lock.
void TGlobalMediaManager::SetPlayPosition(int64_t P) {
    std::lock_guard guard(CS_GlobalMediaManager);
    // A device or host that answers the jump with another SetPlayPosition on this thread gets no
    // second jump; the inner call is dropped.
    if (FInSetPlayPosition)
        return;
    TTransportFlagScope reentry(FInSetPlayPosition);
    if (P < 0)
        P = 0;
    {
        std::lock_guard positionGuard(CS_GetPlayPosition);
        // Compared with the position stored last, not with a fresh one. SetIsOnline_SoundSystem
        // has to go by way of 0 because of this return.
        if (P == FPlayPosition)
            return;
    }
    const TMediaStatus s = FStatus.load();
    // Ends the cached read on every way out, also after an exception; otherwise the position would
    // stay frozen at P.
    struct TCachedReadScope {
        TGlobalMediaManager& M;
        ~TCachedReadScope() { M.SetReadCachedPlayPosition(false); }
    } cachedRead{*this};
    {
        // Done before anyone is told of the jump, so that whoever asks for the position meanwhile
        // gets the target.
        std::lock_guard positionGuard(CS_GetPlayPosition);
        FReadCachedPlayPosition = true;
        FPlayPosition = P;
    }
    Host().UpdateInternalPlaybackPositionsFromGlobalMediaManager(P);

    // A jump while paused or playing passes through msStopped; the old
    // status returns 500 ms after the jump was processed.
    if (Host().NETClientIdentified()) {
        FNextStartPlaybackTime.store(0);
    } else if (s != msStopped || FNextStartPlaybackTime.load() >= 1) {
        // The mode is stored only if the show was not stopped. Example: a playing show jumps at
        // 1000 and is due at 1500; a second jump at 1200 finds it stopped with a start pending,
        // keeps msPlaying as the mode and moves the start to 1700.
        if (s != msStopped)
            FNextStartPlaybackTime_Mode.store(s);
        // Passes false, because a stop that cancels would wipe the mode stored just above.
        if (FStatus.load() != msStopped)
            DoSetStatus(msStopped, false);
        // A provisional time 10 s ahead, so that the start does not fall due while the devices are
        // still being moved. The last step of the jump replaces it.
        FNextStartPlaybackTime.store(FClock() + 10'000);
    }
    if (FWaveMixer)
        FWaveMixer->SetPlayPosition(P);
    if (TMediaMehrSpurControl* control = FMehrSpurControl.load(); control && control->Locator() != P)
        control->SetLocator(P);
    if (FQuovantaManager) {
        // The wait is broken before the new position is set, and also when the manager is not
        // online.
        FQuovantaManager->BreakSlowSpeedRenderingWait();
        if (FIsOnline_QuovantaManager.load())
            FQuovantaManager->SetPlayPosition(P);
    }
    if (FDVexManager)
        FDVexManager->SetPlayPosition(P);
    if (FDMXManager)
        FDMXManager->SetPlayPosition(P);
    // The 500 ms count from here, after the device work, however long that took. A start time of 0
    // stays 0, so a jump in a stopped show starts nothing.
    if (FNextStartPlaybackTime.load() >= 1)
        FNextStartPlaybackTime.store(FClock() + 500);
}

// ---------------------------------------------------------------------------
// Status

void TGlobalMediaManager::SetStatus(TMediaStatus Value) {
    // Counts as a request from outside: if the value is msStopped, pending starts are dropped too.
    DoSetStatus(Value, true);
}

// Takes the same way and the same lock as an ordinary stop, so it waits for a jump or status
// change under way on another thread.
void TGlobalMediaManager::DoEmergencyStop() {
    DoSetStatus(msStopped, true);
}

bool TGlobalMediaManager::RendererBusy() {
    return FQuovantaManager && FQuovantaManager->RendererAnyObjectLoadingOrBusy();
}

// The entry for status changes, with the lock, the re-entry guard and the cancelling of pending
// starts; SetStatusChange does the transition. CancelsPending is false for the manager's own
// steps, such as the stop inside a jump, whose restart must survive.
void TGlobalMediaManager::DoSetStatus(TMediaStatus Value, bool CancelsPending) {
    std::lock_guard guard(CS_GlobalMediaManager);
    // Once the program is terminating, each request turns into a stop.
    if (ApplicationTerminating.load())
        Value = msStopped;
    // A status request made from within a change, for example by OnStatusChanged, is dropped and
    // not queued.
    if (!FInSetStatus) {
        TTransportFlagScope reentry(FInSetStatus);
        // A stop asked for from outside also drops a start that waits for
        // a jump, a loop video's end or the renderer: a stopped show stays
        // stopped (an emergency stop above all).
        if (CancelsPending && Value == msStopped) {
            FNextStartPlaybackTime.store(0);
            FNextStartPlaybackTime_Mode.store(msStopped);
            FOnContinue_WaitForReady.store(false);
            FOnContinue_WaitForReady_TryStart.store(false);
        }
        // This test comes after the cancelling on purpose: between a jump and its restart the show
        // is already msStopped, and a stop asked for then changes no status but must still drop
        // the restart.
        if (FMehrSpurProjekt.load() && Value != FStatus.load())
            SetStatusChange(Value);
    }
    UseStartSyncOffsetTime.store(true);
}

void TGlobalMediaManager::SetStatusChange(TMediaStatus Value) {
    const TMediaStatus current = FStatus.load();
    // Wait for ready: the idle pass retries the start.
    if (FOnContinue_WaitForReady.load() && Value == msPlaying && current != msPlaying && RendererBusy()) {
        // The status stays as it is and FOnContinue_WaitForReady stays set, so the retry from
        // IdleAction makes the same check until the renderer is free.
        FOnContinue_WaitForReady_TryStart.store(true);
        return;
    }
    // The wait serves one start: it ends when the start goes through or another status is asked
    // for.
    FOnContinue_WaitForReady.store(false);
    FOnContinue_WaitForReady_TryStart.store(false);

    // Start in step with the end of a looping video: pause now and
    // play when the video reaches its loop end.
    if (FOnContinue_SyncToVideoEnd.load() && Value == msPlaying && current != msPlaying &&
        FNextStartPlaybackTime.load() < 1) {
        // A result of 0 or less means there is nothing to wait for and the start goes on at once.
        // The request is used up either way, so the following start is not tied to a video again.
        const int64_t when =
            Host().CalcTimeUntilNextLoopVideoEndsMS(FOnContinue_SyncToVideoEnd_OfPlayerAtAddress.load());
        FNextStartPlaybackTime.store(when > 0 ? when : 0);
        FOnContinue_SyncToVideoEnd_OfPlayerAtAddress.store(-1);
        FOnContinue_SyncToVideoEnd.store(false);
        if (when > 0) {
            FNextStartPlaybackTime_Mode.store(msPlaying);
            Value = msPaused;
            // The show is paused already, so no transition is needed; the stored start time does
            // the rest through CheckNextStartPlaybackTime.
            if (current == msPaused)
                return;
        }
    }

    if (!Host().NETClientWindowEnabled())
        FSyncToPCClockNoAudio_NET.store(false);
    // A start carried out now makes a pending one pointless. A pause leaves it alone, since the
    // wait for a video's end has just stored its start time and turned the request into a pause.
    if (Host().NETClientIdentified())
        FNextStartPlaybackTime.store(0);
    else if (Value == msPlaying && FNextStartPlaybackTime.load() >= 1)
        FNextStartPlaybackTime.store(0);

    Log(QStringLiteral("Set playback status[") + MediaStatusNames(Value) + QStringLiteral("]..."));
    if (FWaveMixer) {
        // The way to the new status depends on the one at entry, and each step must report success
        // before the next is tried.
        switch (current) {
        case msStopped:
            if (Value == msPaused) {
                if (!ApplyStatusChange(msPaused))
                    ApplyStatusChange(msStopped);
            } else if (Value == msPlaying) {
                // Play from stop goes by way of msPaused. If either step fails, the show is
                // brought back to msStopped and does not hang halfway.
                if (!ApplyStatusChange(msPaused) || !ApplyStatusChange(msPlaying))
                    ApplyStatusChange(msStopped);
            }
            break;
        case msPaused:
            if (!ApplyStatusChange(Value))
                ApplyStatusChange(msStopped);
            break;
        case msPlaying:
            // No fallback here: the status that ApplyStatusChange ends with stands.
            ApplyStatusChange(Value);
            break;
        // From these two the request changes no status, though the position update and
        // OnStatusChanged below still run.
        case msClosed:
        case msRecording:
            break;
        }
    } else {
        FStatus.store(msClosed);
    }
    // Forced, because an unforced update would do nothing once the show is paused or stopped.
    UpdatePlayPosition(true);
    // Runs with CS_GlobalMediaManager held, and also after a transition that failed. A handler
    // should read the status and not take the requested one for granted.
    if (OnStatusChanged)
        OnStatusChanged(this);
    // The locator with the status: where a pause or stop left the show.
    Log(QStringLiteral("Set playback status[") + MediaStatusNames(Value) + QStringLiteral("]...done at %1 ms")
            .arg(GetPlayPosition() / 10000));
}

// Performs one step and returns whether the show really ended in Value, which may differ when the
// mixer has the last word.
bool TGlobalMediaManager::ApplyStatusChange(TMediaStatus Value) {
    if (Value == FStatus.load())
        return true;
    // Read once, so that all steps below act on the same answer.
    const bool noAudio = GetSyncToPCClockNoAudio();
    try {
        if (FStatus.load() == msPlaying) {
            // Leaving play: the position the clock gives at this moment is
            // where the show stands, not the one read last.
            std::lock_guard guard(CS_GetPlayPosition);
            // Called for its side effect of storing FPlayPosition. It must come before the new
            // status is stored, as the PC clock counts only under msPlaying and the time since the
            // last update would be lost.
            TransportOps::ComputeLocked(*this, FineNow());
        }
        FStatus.store(Value);
        // The clock restarts from the stored position at the present time. With the old offset, a
        // pause of 10 s would be added to the position on resuming.
        if (Value == msPlaying) {
            std::lock_guard guard(CS_GetPlayPosition);
            TimeGetTimeDynamicBasePlayPosition = FPlayPosition;
            TimeGetTimeOffset = FineNow();
        }
        if (FWaveMixer && !FWaveMixer->Enabled())
            FWaveMixer->SetPlayPosition(GetPlayPosition());
        // The order depends on the direction: for a pause or stop the mixer goes before the scene
        // manager, for a start it goes after it. With noAudio the mixer is kept at msStopped
        // whatever the show does.
        if (FWaveMixer) {
            if (noAudio)
                FWaveMixer->SetStatus(msStopped);
            else if (Value != msPlaying)
                FWaveMixer->SetStatus(Value);
        }
        if (FQuovantaManager)
            FQuovantaManager->SetStatus(Value);
        if (Value == msPlaying && !noAudio && FWaveMixer)
            FWaveMixer->SetStatus(msPlaying);
    } catch (...) {
        // A device that throws does not end the step; the code below still settles which status
        // holds.
        Log(QStringLiteral("TGlobalMediaManager.ApplyStatusChange exception: ") + CurrentExceptionText());
    }
    // Where the PC clock leads or no enabled mixer exists, the requested status holds. Otherwise
    // the mixer's actual status does, so a sound card that failed to start is seen as a failed
    // step.
    if (SyncMode() == SyncTo_PCClock || noAudio || !FWaveMixer || !FWaveMixer->Enabled())
        FStatus.store(Value);
    else
        FStatus.store(FWaveMixer->ActualStatus());
    // A playing show is served by the worker each millisecond.
    WakeWorker();
    // A mixer that did not follow decides the status; the scene manager is
    // told, so that pictures do not run on while the show stands.
    if (FStatus.load() != Value && FQuovantaManager)
        FQuovantaManager->SetStatus(FStatus.load());
    if (FWaveMixer && FWaveMixer->RequestedStatus() == msStopped && noAudio)
        FWaveMixer->ReleaseSoundDevices();
    return Value == FStatus.load();
}

// Returns true when a delayed start was carried out; IdleAction then ends its pass. A due time of
// 1500 does not fire at 1500 but from 1501 on.
bool TGlobalMediaManager::CheckNextStartPlaybackTime(int64_t Now) {
    const int64_t when = FNextStartPlaybackTime.load();
    if (when < 1 || Now - when < 1)
        return false;
    // The start time is kept, so a busy renderer delays the start to a later pass and does not
    // lose it.
    if (FQuovantaManager && FQuovantaManager->Enabled() && FQuovantaManager->RendererAnyObjectLoadingOrBusy())
        return false;
    FNextStartPlaybackTime.store(0);
    // Copied before the deferred jump, so that nothing the jump does to the field changes the
    // status applied below.
    const TMediaStatus mode = FNextStartPlaybackTime_Mode.load();
    // A jump that waited for a looping video's end lands now; the show then
    // goes on with the status it had when the jump was asked for.
    if (FNextGotoPosition_PlaybackPosition_To.load() >= 0)
        ExecDeferredJump();
    if (mode != FStatus.load())
        DoSetStatus(mode, false);
    FNextStartPlaybackTime_Mode.store(msStopped);
    return true;
}

// Positions use -1 for none, since 0 is a valid target. The remembered mode is left as it is.
void TGlobalMediaManager::NextStartPlaybackTime_Reset() {
    FNextStartPlaybackTime.store(0);
    FNextGotoPosition_PlaybackPosition_From.store(-1);
    FNextGotoPosition_PlaybackPosition_To.store(-1);
}

// Gives 0 both when nothing is pending and when the start is overdue.
int64_t TGlobalMediaManager::NextStartPlaybackTime_TimeUntil() const {
    return std::max<int64_t>(0, FNextStartPlaybackTime.load() - FClock());
}

QString TGlobalMediaManager::NextStartPlaybackTime_TimeUntilInfoStr() const {
    return MSToTimeStr(NextStartPlaybackTime_TimeUntil(), true);
}

// 5 becomes 10 and 800 becomes 500.
void TGlobalMediaManager::SetUpdatePlayback_FreqeqncyMS(int32_t Value) {
    FUpdatePlayback_FreqeqncyMS.store(std::clamp(Value, 10, 500));
}

int32_t TGlobalMediaManager::GetVolume() const {
    return FWaveMixer ? FWaveMixer->Volume() : 0;
}

void TGlobalMediaManager::SetVolume(int32_t Value) {
    if (FWaveMixer)
        FWaveMixer->SetVolume(Value);
}

// ---------------------------------------------------------------------------
// Playback rate

double TGlobalMediaManager::DoGetPlaybackRate() {
    std::lock_guard guard(CS_GetPlayPosition);
    // The own rate counts where the PC clock leads or there is no mixer. Otherwise the mixer is
    // asked, even when it is not enabled.
    if (ProjectSettings->ProjectSettings.SyncMode == SyncTo_PCClock || GetSyncToPCClockNoAudio() ||
        !FWaveMixer)
        return FPlaybackRate;
    return FWaveMixer->PlaybackRate();
}

double TGlobalMediaManager::GetPlaybackRate() {
    return DoGetPlaybackRate();
}

void TGlobalMediaManager::SetPlaybackRate(double Value) {
    // Each comparison with NaN is false, so it would pass both limits and the epsilon test and
    // spoil the position.
    if (std::isnan(Value))
        return;
    {
        std::lock_guard guard(CS_GetPlayPosition);
        const TProjectSettings& ps = ProjectSettings->ProjectSettings;
        // With limits of 0.5 and 2.0, a request for 3.0 sets 2.0; the difference test below sees
        // the limited value.
        if (Value > ps.Playbackrate_Max)
            Value = ps.Playbackrate_Max;
        else if (Value < ps.Playbackrate_Min)
            Value = ps.Playbackrate_Min;
        if (std::fabs(Value - FPlaybackRate) <= TransportRateEpsilon)
            return;
        if (FStatus.load() == msPlaying) {
            // Re-base at the position the clock gives now, so the change of
            // rate does not move the position.
            const int64_t now = FineNow();
            // Example: after 10 s at rate 1 from base 0 the position is 100,000,000. Rate 2
            // applied to the old base would give 200,000,000 at once; with the new base the show
            // goes on from 100,000,000.
            TimeGetTimeDynamicBasePlayPosition = TransportOps::ComputeLocked(*this, now);
            TimeGetTimeOffset = now;
        }
        FPlaybackRate = Value;
    }
    // The mixer is called after the position lock is released.
    if (FWaveMixer) {
        if (!FWaveMixer->Enabled())
            FWaveMixer->SetPlayPosition(GetPlayPosition());
        FWaveMixer->SetPlaybackRate(Value);
    }
}

// Only records the fade; PlaybackRate_FadeStep moves the rate from the idle pass. Returns false
// when the call ended a running fade and started none.
bool TGlobalMediaManager::PlaybackRate_FadeStart(double aPlaybackRate_FadeDest,
                                                 int32_t aPlaybackRate_FadeDurationMS, int32_t OffsetMS) {
    bool cancelOnly = false;
    {
        std::lock_guard guard(CS_GetPlayPosition);
        // A fade still marked as running whose rate has reached its destination is ended by this
        // call, and the new values are not used.
        cancelOnly = FPlaybackRate_FadeInProgress.load() && FPlaybackRate == FPlaybackRate_FadeDest;
    }
    if (cancelOnly) {
        PlaybackRate_FadeRESET();
        return false;
    }
    // Read before the lock below is taken, as GetPlaybackRate takes it itself.
    const double begin = GetPlaybackRate();
    std::lock_guard guard(CS_GetPlayPosition);
    FPlaybackRate_FadeBegin = begin;
    FPlaybackRate_FadeDest = aPlaybackRate_FadeDest;
    // At least 1, because the step divides by it.
    FPlaybackRate_FadeDurationMS = aPlaybackRate_FadeDurationMS > 0 ? aPlaybackRate_FadeDurationMS : 1;
    // Must be on the same clock as the IdleTime given to the step. A negative offset starts the
    // fade partway: -500 with a duration of 2000 begins at a quarter.
    FPlaybackRate_FadeStartTimeMS = FClock() + OffsetMS;
    FPlaybackRate_FadeEndTimeMS = FPlaybackRate_FadeStartTimeMS + FPlaybackRate_FadeDurationMS;
    FPlaybackRate_FadeInProgress.store(true);
    return true;
}

bool TGlobalMediaManager::PlaybackRate_FadeRESET() {
    std::lock_guard guard(CS_GetPlayPosition);
    if (!FPlaybackRate_FadeInProgress.load())
        return false;
    FPlaybackRate_FadeInProgress.store(false);
    FPlaybackRate_FadeBegin = 0.0;
    FPlaybackRate_FadeDest = 0.0;
    FPlaybackRate_FadeDurationMS = 0;
    FPlaybackRate_FadeStartTimeMS = 0;
    FPlaybackRate_FadeEndTimeMS = 0;
    return true;
}

double TGlobalMediaManager::PlaybackRate_FadeDest() const {
    std::lock_guard guard(CS_GetPlayPosition);
    return FPlaybackRate_FadeDest;
}

double TGlobalMediaManager::PlaybackRate_FadeBegin() const {
    std::lock_guard guard(CS_GetPlayPosition);
    return FPlaybackRate_FadeBegin;
}

int32_t TGlobalMediaManager::PlaybackRate_FadeDurationMS() const {
    std::lock_guard guard(CS_GetPlayPosition);
    return FPlaybackRate_FadeDurationMS;
}

// Sets the rate that belongs to IdleTime, computed from the start values and not from the last
// step, so late or missing passes do not distort the fade.
void TGlobalMediaManager::PlaybackRate_FadeStep(int64_t IdleTime) {
    if (!FPlaybackRate_FadeInProgress.load())
        return;
    double begin = 0.0;
    double dest = 0.0;
    int64_t start = 0;
    int64_t end = 0;
    int32_t duration = 1;
    {
        // Copied out so that SetPlaybackRate, which takes this lock and calls the mixer, runs
        // without it being held here.
        std::lock_guard guard(CS_GetPlayPosition);
        begin = FPlaybackRate_FadeBegin;
        dest = FPlaybackRate_FadeDest;
        start = FPlaybackRate_FadeStartTimeMS;
        end = FPlaybackRate_FadeEndTimeMS;
        duration = FPlaybackRate_FadeDurationMS > 0 ? FPlaybackRate_FadeDurationMS : 1;
    }
    if (!(IdleTime > start))
        return;
    try {
        // From 1.0 to 2.0 with start 1000 and duration 4000, IdleTime 2000 gives t = 0.25 and rate
        // 1.25.
        const double t = std::clamp(static_cast<double>(IdleTime - start) / duration, 0.0, 1.0);
        SetPlaybackRate(begin + (dest - begin) * t);
        // The end time is needed as well: with a maximum of 1.5 and a destination of 2.0 the rate
        // never reaches the destination, and the fade would go on forever.
        if (GetPlaybackRate() == dest || IdleTime > end)
            PlaybackRate_FadeRESET();
    } catch (...) {
        Log(QStringLiteral("TGlobalMediaManager.IdleAction().Fade Playbackrate exception: ") +
            CurrentExceptionText());
        // Ends the fade, so the same error does not come back in each pass.
        PlaybackRate_FadeRESET();
    }
}

// ---------------------------------------------------------------------------
// Project values of the clock

TSyncMode TGlobalMediaManager::SyncMode() const {
    return ProjectValue(&TProjectSettings::SyncMode);
}

void TGlobalMediaManager::SetSyncMode(TSyncMode Value) {
    StoreProjectValue(&TProjectSettings::SyncMode, Value);
}

double TGlobalMediaManager::GetPlaybackrate_Min() const {
    return ProjectValue(&TProjectSettings::Playbackrate_Min);
}

void TGlobalMediaManager::SetPlaybackrate_Min(double Value) {
    StoreProjectValue(&TProjectSettings::Playbackrate_Min, Value);
}

double TGlobalMediaManager::GetPlaybackrate_Max() const {
    return ProjectValue(&TProjectSettings::Playbackrate_Max);
}

void TGlobalMediaManager::SetPlaybackrate_Max(double Value) {
    StoreProjectValue(&TProjectSettings::Playbackrate_Max, Value);
}

double TGlobalMediaManager::Playbackrate_Backwards_Default() const {
    return ProjectValue(&TProjectSettings::Playbackrate_Backwards_Default);
}

void TGlobalMediaManager::SetPlaybackrate_Backwards_Default(double Value) {
    StoreProjectValue(&TProjectSettings::Playbackrate_Backwards_Default, Value);
}

double TGlobalMediaManager::Playbackrate_Vorwards_Slowmotion_Default() const {
    return ProjectValue(&TProjectSettings::Playbackrate_Vorwards_Slowmotion_Default);
}

void TGlobalMediaManager::SetPlaybackrate_Vorwards_Slowmotion_Default(double Value) {
    StoreProjectValue(&TProjectSettings::Playbackrate_Vorwards_Slowmotion_Default, Value);
}

QString TGlobalMediaManager::SyncMode_NETClientToStr(int32_t Value) {
    switch (Value) {
    case 0:
        return QStringLiteral("FullSync(def)");
    case 1:
        return QStringLiteral("No Sync");
    case 2:
        return QStringLiteral("State only");
    case 3:
        return QStringLiteral("State changes only");
    default:
        break;
    }
    return QStringLiteral("Error: SyncMode_NETClient value out of bounds(") + QString::number(Value) +
           QStringLiteral(")!!!");
}

// The flag decides in ApplyStatusChange whether the mixer plays, so a running show is stopped
// under the old value and resumed under the new one. An identified NET client is not resumed here.
void TGlobalMediaManager::SetSyncToPCClockNoAudio_NETClient(bool Value) {
    if (Value == FSyncToPCClockNoAudio_NET.load())
        return;
    if (FStatus.load() == msStopped) {
        FSyncToPCClockNoAudio_NET.store(Value);
        return;
    }
    const TMediaStatus previous = FStatus.load();
    DoSetStatus(msStopped, false);
    FSyncToPCClockNoAudio_NET.store(Value);
    if (!Host().NETClientIdentified())
        DoSetStatus(previous, false);
}

void TGlobalMediaManager::SetSyncToPCClockNoAudio_SELF(bool Value) {
    if (Value == FSyncToPCClockNoAudio_SELF.load())
        return;
    // While stopped, or while the NET flag is set, the value is stored without interrupting the
    // show.
    if (FStatus.load() == msStopped || FSyncToPCClockNoAudio_NET.load()) {
        FSyncToPCClockNoAudio_SELF.store(Value);
        return;
    }
    // Taken before the stop and set again before the old status returns, so the show resumes where
    // it was.
    const int64_t position = GetPlayPosition();
    const TMediaStatus previous = FStatus.load();
    DoSetStatus(msStopped, false);
    FSyncToPCClockNoAudio_SELF.store(Value);
    SetPlayPosition(position);
    DoSetStatus(previous, false);
}

void TGlobalMediaManager::SetIsOnline_SoundSystem(bool Value) {
    if (Value == FIsOnline_SoundSystem.load())
        return;
    FIsOnline_SoundSystem.store(Value);
    if (Value) {
        // Every follower reads the position again.
        const int64_t position = GetPlayPosition();
        if (position > 0) {
            // SetPlayPosition ignores a jump to the stored position, hence the detour over 0. In a
            // playing show the first jump remembers msPlaying and the second keeps it, so play
            // returns 500 ms after the second.
            SetPlayPosition(0);
            SetPlayPosition(position);
        }
    }
}

// ---------------------------------------------------------------------------
// Playback lock and sound devices

bool TGlobalMediaManager::EnterCriticalSection_Playback(bool ExclusiveAccess, uint32_t TimeOut) {
    TSyncThreadAccessManager* manager = TransportPlaybackAccessManager();
    // False can thus mean that no manager exists or that access was not granted. In both cases the
    // caller must not call the leave.
    if (!manager)
        return false;
    return manager->SyncAccess(true, TransportPlaybackLockThreadIndex, ExclusiveAccess, {}, TimeOut);
}

// ExclusiveAccess has to match the value given on entering.
void TGlobalMediaManager::LeaveCriticalSection_Playback(bool ExclusiveAccess) {
    if (TSyncThreadAccessManager* manager = TransportPlaybackAccessManager())
        manager->SyncAccess(false, TransportPlaybackLockThreadIndex, ExclusiveAccess);
}

bool TGlobalMediaManager::EnterCriticalSection_Playback_Waiting(const QString& Who) {
    // Tested first, because without a manager the enter fails at once and the loop below would
    // spin without waiting.
    if (!TransportPlaybackAccessManager())
        return false;
    uint64_t waitedMS = 0;
    for (;;) {
        const uint32_t wait = TransportPlaybackPatienceMS.load();
        if (EnterCriticalSection_Playback(true, wait))
            return true;
        // With waits of 10,000 ms the log shows 10 s, then 20 s. There is no upper limit; the log
        // is the only sign of a long wait.
        waitedMS += wait;
        Log(Who + QStringLiteral(": still waiting for the playback lock (%1 s)").arg(waitedMS / 1000.0));
    }
}

uint32_t PlaybackLockPatienceMS() {
    return TransportPlaybackPatienceMS.load();
}

void SetPlaybackLockPatienceForTesting(uint32_t MS) {
    // 0 restores the 10 s default.
    TransportPlaybackPatienceMS.store(MS ? MS : 10'000);
}

void SetPlaybackAccessManagerForTesting(TSyncThreadAccessManager* AccessManager) {
    TransportPlaybackAccessManagerForTesting.store(AccessManager);
}

void TGlobalMediaManager::Check_SoundWaveOutDriverBlockedByDirectSoundOutput_andStopIfSo(int32_t aDevID) {
    if (FStatus.load() != msPaused)
        return;
    // -1 stands for any device; otherwise aDevID must match one of the DirectSound devices.
    bool stop = aDevID == -1;
    if (!stop && FDirectSoundManager) {
        const int32_t count = FDirectSoundManager->DirectSoundDevicesCount();
        for (int32_t i = 0; i < count && !stop; ++i)
            stop = FDirectSoundManager->WavePlayerDevID(i) == aDevID;
    }
    if (!stop)
        return;
    // The stop comes before DirectSound is shut down, and as it cancels pending starts, no delayed
    // start follows it.
    DoSetStatus(msStopped, true);
    if (FDirectSoundManager)
        FDirectSoundManager->DeInitializeDirectSound();
}

} // namespace marlith
