// The mixer's transport: the status machine that starts, pauses and stops
// the four players together, position jumps and rate changes (both pass
// through msStopped), the play position from the sound card and the rate
// correction that keeps players B..D in step with the first one.

#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Global_Log.h"
#include "core/RealtimeLog.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QLocale>
#include <cmath>
#include <cstring>

namespace marlith {

namespace wavemixer_transport_detail {

void LogTransport(const QString& Text) { GlobalLog(Text, true, false, QStringLiteral("TWaveMixer")); }

// Inserts a dot before each group of three digits, working from the right so that the positions
// still to come do not shift: 1234567 first becomes 1234.567, then 1.234.567. The sign is set
// aside first, so it is never counted as a digit.
QString TransportGrouped(int64_t Value) {
    QString digits = QString::number(Value < 0 ? -Value : Value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return Value < 0 ? QLatin1Char('-') + digits : digits;
}

// Tolerance for comparing rates in SetPlaybackRate; differences below it count as equal.
constexpr double SingleEpsilon = 1.1920929e-7;
// Upper limit for a jump target. A position up to this value can still be multiplied by 1000
// without leaving the Int64 range.
constexpr int64_t LargestPlayPosition = 9223372036854775; // the largest Int64 div 1000

// The rate correction of a player against the reference: by how far it ran
// ahead (positive) or behind on two successive comparisons.
struct TSyncRow {
    // The bands are open below and closed above, so a difference of exactly 100 takes the 50..100
    // row. Differences of 10 or less match no row, and the player then simply gets the reference's
    // rate.
    int64_t Above, UpTo; // Above < |delta| <= UpTo
    double Factor;
    // With false the correction starts from the wanted rate each time and cannot build up. With
    // true it builds on the rate the player already has, so repeated comparisons in this band add
    // up: 1.0, 0.999999, 0.999998 and so on.
    bool OwnRate; // relative to the player's own rate instead of the wanted one
};
constexpr TSyncRow SyncRows[] = {
    {5000, INT64_MAX, 1.1, false}, {500, 5000, 1.05, false},  {100, 500, 1.001, false},
    {50, 100, 1.0001, false},      {40, 50, 1.00004, false},   {30, 40, 1.00003, false},
    {20, 30, 1.00002, false},      {10, 20, 1.000001, true},
};

} // namespace wavemixer_transport_detail

using namespace wavemixer_transport_detail;

int64_t TWaveMixer::NowMS() const { return Hooks.NowMS ? Hooks.NowMS() : ProgramClockMS(); }

// When no status can be read, the wanted status is returned. IdleAction then sees no difference
// between media and mixer and leaves the players as they are.
TMediaStatus TWaveMixer::MediaStatus() const {
    if (Hooks.MediaStatus)
        return Hooks.MediaStatus();
    TMediaStatus s = msClosed;
    return GlobalMediaManager_ReadStatus(s) ? s : FStatus_Wanted.load();
}

bool TWaveMixer::ApplicationNotReady() const { return Hooks.ApplicationNotReady && Hooks.ApplicationNotReady(); }

int32_t TWaveMixer::PositionUpdateIntervalMS() const {
    TGlobalMediaManager* m = GlobalMediaManager();
    return m ? m->UpdatePlayback_FreqeqncyMS() : 5;
}

// One event serves all players, so the number is ignored. It is set while ApplyStatus stops the
// players and during a jump in SetPlayPosition.
bool TWaveMixer::NewRequestWaiting(int32_t /*WavePlayerNr*/) const { return FNewRequestWaitingEvent.IsSet(); }

bool TWaveMixer::AnySecondaryPlayerActive() const {
    for (int32_t n = 1; n < WaveMixerPlayerCount; ++n)
        if (IsUsedWavePlayer(n, true, false))
            return true;
    return false;
}

// A stopped mixer counts as stable only if no start or pause is still wanted and ApplyStatus is
// not in the middle of a change.
bool TWaveMixer::StatusStoppedAndStable() const {
    return FStatus_Set.load() == msStopped && FStatus_Wanted.load() != msPaused &&
           FStatus_Wanted.load() != msPlaying && !FSetStatusInProgress.load();
}

// Searches from the last player down to index 1. A sender not found there gives 0, the same answer
// as for the first player.
int32_t TWaveMixer::PlayerNr(const TWavePlayer* Sender) const {
    for (int32_t n = WaveMixerPlayerCount - 1; n >= 1; --n)
        if (FWavePlayer[size_t(n)].get() == Sender)
            return n;
    return 0;
}

void TWaveMixer::ReleaseAllDevices() {
    if (FParentSoundManager)
        FParentSoundManager->DeInitializeDirectSound();
}

// ----- status ---------------------------------------------------------------------------------

void TWaveMixer::SetStatus(TMediaStatus Value) {
    if (Value == FStatus_Wanted.load() && Value == FStatus_Set.load())
        return;
    // With a rate the players cannot meet, only the wish is recorded. SetPlaybackRate applies it
    // once a rate is accepted again.
    if (FIsPlaybackRate_OK.load()) {
        ApplyStatus(Value, false);
        if (Value == msPlaying && FStatus_Set.load() != msPlaying) {
            LogTransport(QStringLiteral("Starting playback failed -> Stop and release devices..."));
            ApplyStatus(msStopped, false);
            ReleaseAllDevices();
        }
    }
    // Stored last, so it replaces the msStopped that a failed ApplyStatus left here. After a
    // failed start, wanted and set therefore differ, and IdleAction returns early on that
    // difference instead of trying the start again on every pass.
    FStatus_Wanted.store(Value);
}

void TWaveMixer::ApplyStatus(TMediaStatus Value, bool KeepPlayFromPosition) {
    TMediaStatus before;
    {
        // SetPlayPosition gets here through SetStatus with this lock already held, so the lock has
        // to be recursive. CS_GetPlayPosition is taken inside it; keep that order in new code.
        std::lock_guard mixer(CS_WaveMixer);
        before = FStatus_Set.load();
        if (before == Value)
            return;
        FNextSyncPlayersTime = NowMS() + 2000;
        FSetStatusInProgress.store(true);
        // "used" selects the players to prepare, "active" those to wait for, start, pause and
        // stop. Both ask afresh on each call, so the answer after prepare() reflects what
        // Initialize did.
        auto used = [&](int32_t n) { return IsUsedWavePlayer(n, false, false); };
        auto active = [&](int32_t n) { return IsUsedWavePlayer(n, true, false); };
        if (Value == msPlaying) {
            FNumDevicesUsed = 0;
            for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
                if (used(n)) {
                    ++FNumDevicesUsed;
                    FWavePlayer[size_t(n)]->SetPlaybackRate(FPlaybackRate_Set);
                }
            // A start that arrives while the timer of a jump or buffer update is still running
            // ends the wait, and the active players must rebuild their buffers completely.
            if (FSwitchToOldStatusTime != 0) {
                FSwitchToOldStatusTime = 0;
                for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
                    if (active(n))
                        FWavePlayer[size_t(n)]->SetNeedsFullPreparation(true);
            }
        }
        bool ok = true;
        FMinBytesInBuffer = FSettings.BlockAnzahl * FSettings.BlockSize;
        MaxTimeForMixing = 0;
        if (before == msStopped)
            InitializeToolsStructures(-1);
        // Brings each used player from stopped to paused. The status is read back because a player
        // may not reach it; the first failure ends the loop and leads to the cleanup below.
        auto prepare = [&] {
            for (int32_t n = 0; n < WaveMixerPlayerCount && ok; ++n) {
                if (!used(n))
                    continue;
                TWavePlayer& p = *FWavePlayer[size_t(n)];
                ok = p.Initialize(FSettings.Channels, FSettings.SampleRate);
                if (ok) {
                    p.SetStatus(msPaused);
                    ok = p.Status() == msPaused;
                }
            }
        };
        // One deadline for all players together: the wait never grows with
        // the number of players.
        auto waitForBuffers = [&] {
            const int64_t deadline = NowMS() + 5000;
            // If the first player takes 3000 ms, the second may wait 2000 ms at most; once the
            // deadline has passed the wait is 0. The outcome is not checked, so the start goes on
            // after a timeout.
            for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
                if (active(n))
                    FWavePlayer[size_t(n)]->WaitForBuffersPrepared(
                        int32_t(std::clamp<int64_t>(deadline - NowMS(), 0, 5000)));
        };
        auto setActive = [&](TMediaStatus S, bool Check) {
            for (int32_t n = 0; n < WaveMixerPlayerCount && ok; ++n) {
                if (!active(n))
                    continue;
                FWavePlayer[size_t(n)]->SetStatus(S);
                if (Check)
                    ok = FWavePlayer[size_t(n)]->Status() == S;
            }
        };
        // The event is raised for the whole stop, so NewRequestWaiting answers true meanwhile;
        // TClear resets it however the lambda is left.
        auto stopAll = [&](bool Check) {
            FNewRequestWaitingEvent.SetEvent();
            struct TClear {
                TZRLEvent& E;
                ~TClear() { E.ResetEvent(); }
            } clear{FNewRequestWaitingEvent};
            {
                // The position reached is where the next start begins.
                std::lock_guard position(CS_GetPlayPosition);
                FPlayPosition = CalcPlayPosition();
            }
            setActive(msStopped, Check);
            if (Check)
                FStatus_Set.store(msStopped);
            // Moved only after the players were told to stop. CalcPlayPosition adds the played
            // amount to FPlayFromPosition, so moving it earlier would count that amount twice:
            // start 10000 and 2500 played is 12500, but would then read 15000.
            std::lock_guard position(CS_GetPlayPosition);
            FPlayFromPosition = FPlayPosition;
            FLastTimeUpdatePlayPosition = Now100ns();
        };
        // Each branch handles one pair of old and new status. A pair without a branch touches no
        // player and only has its status recorded.
        if (before == msStopped && Value == msPaused) {
            prepare();
        } else if (before == msStopped && Value == msPlaying) {
            prepare();
            if (ok) {
                waitForBuffers();
                setActive(msPlaying, true);
            }
        } else if (before == msPaused && Value == msStopped) {
            stopAll(false);
        } else if (before == msPaused && Value == msPlaying) {
            waitForBuffers();
            setActive(msPlaying, true);
        } else if (before == msPlaying && Value == msStopped) {
            stopAll(true);
        } else if (before == msPlaying && Value == msPaused) {
            setActive(msPaused, true);
        }
        if (ok) {
            FStatus_Set.store(Value);
        } else {
            LogTransport(QStringLiteral("Playback preparation FAILED -> STOP and release sound-devices..."));
            // Written as its own loop because setActive does nothing once ok is false. The
            // remaining players must still be stopped before the devices are released.
            for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
                if (active(n))
                    FWavePlayer[size_t(n)]->SetStatus(msStopped);
            FStatus_Set.store(msStopped);
            FStatus_Wanted.store(msStopped);
            ReleaseAllDevices();
            LogTransport(QStringLiteral("Playback preparation FAILED -> STOPPED and released sound-devices (check "
                                        "used sound-device(s) in global-settings?)..."));
        }
    }
    {
        std::lock_guard position(CS_GetPlayPosition);
        if (FStatus_Set.load() == msPlaying && before != msPlaying && !KeepPlayFromPosition) {
            FPlayPosition = FPlayFromPosition;
            FLastTimeUpdatePlayPosition = Now100ns();
        }
    }
    // Cleared last, when status and position are both in place; until then UpdatePlayposition does
    // not correct any rates.
    FSetStatusInProgress.store(false);
}

void TWaveMixer::IdleAction(int64_t /*IdleTime*/) {
    try {
        // The lines the players' threads and the mixing passes queued reach
        // the log here, off the real-time threads.
        RealtimeLog().Drain();
        // A player whose device went away tries it again (each at its own
        // bounded rate) and resumes where the show is.
        for (auto& player : FWavePlayer)
            if (player->DeviceLost())
                player->ReopenLostDevice();
        // The user matrices the settings edit in place reach the mixing passes.
        PublishUserMatrices();
        // The exchange takes the request and clears it in one step, so each request stops the
        // players once.
        if (FForceStatus_msStopped.exchange(false)) {
            SetStatus(msStopped);
            return;
        }
        const bool noAudio = Hooks.SyncToPCClockNoAudio
                                 ? Hooks.SyncToPCClockNoAudio()
                                 : (GlobalMediaManager() && GlobalMediaManager()->GetSyncToPCClockNoAudio());
        if (noAudio) {
            SetStatus(msStopped);
            return;
        }
        // Wanted and set differ while a rate is not met or after a failed start; the media status
        // is not followed then.
        if (FStatus_Wanted.load() != FStatus_Set.load())
            return;
        const int64_t now = NowMS();
        const TMediaStatus media = MediaStatus();
        // While the media is paused, the players stay stopped until the timer runs out. This pass
        // returns even when it clears the timer, so the media status is followed again from the
        // next pass on.
        if (FSwitchToOldStatusTime != 0) {
            if (media != msPaused || now >= FSwitchToOldStatusTime)
                FSwitchToOldStatusTime = 0;
            else if (FStatus_Set.load() != msStopped)
                SetStatus(msStopped);
            return;
        }
        // Only the statuses the players know are followed.
        if (FStatus_Wanted.load() != media && (media == msStopped || media == msPaused || media == msPlaying))
            SetStatus(media);
        if (now > FNextTime_FRequestUpdateStreamsDataEvent) {
            FNextTime_FRequestUpdateStreamsDataEvent = now + 3000;
            FRequestUpdateStreamsDataEvent.SetEvent();
        }
    } catch (const std::exception& e) {
        LogTransport(QStringLiteral("TWaveMixer.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Each call moves the deadline. Requests at 5000 and 5800 end the wait at 6800, so a quick series
// of jumps while paused prepares the buffers once, not after every jump.
void TWaveMixer::UpdateSwitchToOldStatusTimer() { FSwitchToOldStatusTime = NowMS() + 1000; }

// In pause the prepared buffers hold old data, so the players are stopped and IdleAction pauses
// them again after the timer. During playback only the timer is set, which IdleAction clears on
// its next pass.
void TWaveMixer::RequestBufferUpdate() {
    if (ApplicationNotReady())
        return;
    if (MediaStatus() == msPaused)
        SetStatus(msStopped);
    UpdateSwitchToOldStatusTimer();
}

void TWaveMixer::UnloadAllStreams() {
    std::lock_guard pass(FStreamsPassLock);
    FAudioStreamReaderManager->UnloadAllStreams();
}

void TWaveMixer::ForceStreamsUpdate() {
    if (ApplicationNotReady())
        return;
    {
        std::lock_guard guard(FStreamsUptodateLock);
        // Reset before the request goes out. In the other order, a signal raised in answer to the
        // request could be wiped.
        FStreamsUptodateEvent.ResetEvent();
        FRequestUpdateStreamsDataEvent.SetEvent();
    }
    RequestBufferUpdate();
}

// ----- position -------------------------------------------------------------------------------

int64_t TWaveMixer::CalcPlayPosition() {
    // The first active player speaks for all. From 10000 with 2500 played the result is 12500
    // forwards and 7500 backwards; without an active player it is the start position. Takes no
    // lock itself: callers hold CS_GetPlayPosition.
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        if (IsUsedWavePlayer(n, true, false)) {
            const int64_t played = SampleToPosition(FWavePlayer[size_t(n)]->PlayPosition(), 0);
            return FIsPlayIngForwards ? FPlayFromPosition + played : FPlayFromPosition - played;
        }
    return FPlayFromPosition;
}

int64_t TWaveMixer::GetPlayPosition() {
    std::lock_guard position(CS_GetPlayPosition);
    FPlayPosition = CalcPlayPosition();
    return FPlayPosition;
}

int64_t TWaveMixer::PlayFromPosition() const {
    std::lock_guard position(CS_GetPlayPosition);
    return FPlayFromPosition;
}

void TWaveMixer::SetPlayFromPosition(int64_t Value) {
    std::lock_guard position(CS_GetPlayPosition);
    FPlayFromPosition = Value;
}

int64_t TWaveMixer::MixPosition() const {
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
        if (IsUsedWavePlayer(n, false, false))
            return FMixPosition[size_t(n)].load();
    return 0;
}

void TWaveMixer::SetPlayPosition(int64_t Value) {
    // A jump requested while another one is running is dropped, not queued.
    if (SetPlayPosition_Rekursion)
        return;
    SetPlayPosition_Rekursion = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{SetPlayPosition_Rekursion};
    std::lock_guard mixer(CS_WaveMixer);
    Value = std::clamp<int64_t>(Value, 0, LargestPlayPosition);
    // The players are already stopped here, so storing the position is enough. SetPlaybackRate
    // picks it up as the new start when it next sets a rate.
    if (!FIsPlaybackRate_OK.load()) {
        std::lock_guard position(CS_GetPlayPosition);
        FPlayFromPosition = FPlayPosition = Value;
        FLastTimeUpdatePlayPosition = Now100ns();
        return;
    }
    FNewRequestWaitingEvent.SetEvent();
    // Declared after the lock and the recursion guard, so it is destroyed before them: the streams
    // update still runs under CS_WaveMixer and with further jumps blocked.
    struct TEnd {
        TWaveMixer* M;
        ~TEnd() {
            M->FNewRequestWaitingEvent.ResetEvent();
            M->ForceStreamsUpdate();
        }
    } end{this};
    const bool stopHere = FStatus_Set.load() != msStopped;
    if (stopHere)
        SetStatus(msStopped);
    {
        // Has to follow the stop, because stopping writes the position reached into
        // FPlayFromPosition and would overwrite the jump target.
        std::lock_guard position(CS_GetPlayPosition);
        FPlayFromPosition = FPlayPosition = Value;
        FLastTimeUpdatePlayPosition = Now100ns();
    }
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        FMixPosition[size_t(n)].store(Value);
        TWavePlayer& p = *FWavePlayer[size_t(n)];
        if (p.Initialized()) {
            // The flag comes before the signal, so that whoever the signal wakes already finds the
            // full preparation requested.
            p.SetNeedsFullPreparation(true);
            p.SignalBufferNeedsToBePrepared();
        }
    }
    // ForceStreamsUpdate also starts this timer, but returns early while the application is not
    // ready; this line covers that case.
    if (stopHere)
        UpdateSwitchToOldStatusTimer();
}

int64_t TWaveMixer::UpdatePlayposition() {
    std::lock_guard position(CS_GetPlayPosition);
    const int64_t result = CalcPlayPosition();
    FPlayPosition = result;
    const int64_t now = NowMS();
    // Milliseconds to units of 100 ns.
    FLastTimeUpdatePlayPosition = now * 10000;
    // A time of 0 means that no comparison has been scheduled yet.
    if (FSetStatusInProgress.load() || FNextSyncPlayersTime == 0)
        return result;
    if (FStatus_Wanted.load() != msPlaying || FStatus_Set.load() != msPlaying) {
        FNextSyncPlayersTime = now + 10;
        return result;
    }
    if (now < FNextSyncPlayersTime)
        return result;
    FNextSyncPlayersTime = now + 10;
    if (FNumDevicesUsed <= 1)
        return result;
    int32_t r = -1;
    // The last player is not tried as the reference, since no player would follow it to be
    // corrected.
    for (int32_t n = 0; n < 3 && r < 0; ++n)
        if (IsUsedWavePlayer(n, true, false))
            r = n;
    if (r < 0)
        return result;
    TWavePlayer& ref = *FWavePlayer[size_t(r)];
    const int64_t pr = ref.PlayPosition();
    const double wanted = FPlaybackRate_Wanted.load();
    for (int32_t j = r + 1; j < WaveMixerPlayerCount; ++j) {
        TWavePlayer& p = *FWavePlayer[size_t(j)];
        if (!IsUsedWavePlayer(j, true, false) || !p.IsPlaying())
            continue;
        const int64_t delta = int64_t(double(p.PlayPosition() - pr) * std::abs(p.PlaybackRate()));
        const int64_t previous = FWavePlayerPlaybackDeltaToMainPlayer[size_t(j)].load();
        double rate = ref.PlaybackRate();
        bool corrected = false;
        // Two comparisons in a row must point the same way, so a single outlier or a change of
        // sign corrects nothing.
        const bool ahead = previous > 0 && delta > 0;
        const bool behind = previous < 0 && delta < 0;
        if (ahead || behind) {
            const int64_t size = ahead ? delta : -delta;
            for (const TSyncRow& row : SyncRows) {
                if (size > row.Above && size <= row.UpTo) {
                    const double base = row.OwnRate ? p.PlaybackRate() : wanted;
                    // Example with wanted rate 1.0: 60 ahead after an earlier 45 takes the factor
                    // 1.0001 and gives about 0.9999; 60 behind gives 1.0001. Backwards it works
                    // the same, as the factor only changes the size of the negative rate.
                    rate = ahead ? base / row.Factor : base * row.Factor;
                    corrected = true;
                    break;
                }
            }
        }
        // Also runs without a correction: the player then returns to the reference's rate, which
        // ends an earlier correction.
        p.SetPlaybackRate(rate);
        if (corrected)
            LogTransport(QStringLiteral("Syncing Player[") + QChar(u'A' + j) + QStringLiteral("] (to Player[A]) by ") +
                         QLocale::c().toString(wanted != 0.0 ? rate / wanted : 0.0, 'f', 7) +
                         QStringLiteral("  (Samplepos delta: ") + TransportGrouped(delta) + QLatin1Char(')'));
        FWavePlayerPlaybackDeltaToMainPlayer[size_t(j)].store(delta);
    }
    return result;
}

// ----- rate -----------------------------------------------------------------------------------

void TWaveMixer::SetPlaybackRate(double Rate) {
    if (Rate == FPlaybackRate_Wanted.load())
        return;
    // Read before anything changes, since both the stop and a new direction alter what
    // CalcPlayPosition returns.
    const int64_t p = GetPlayPosition();
    double set = Rate;
    for (auto& player : FWavePlayer)
        player->CheckPlaybackRate(set);
    const bool met = std::abs(set - Rate) < SingleEpsilon;
    // A rate of 0 has no direction of its own and keeps the current one.
    const bool forwards = std::abs(Rate) > SingleEpsilon ? Rate >= 0 : FIsPlayIngForwards;
    const bool directionChanged = forwards != FIsPlayIngForwards;
    // Uses ApplyStatus instead of SetStatus, so FStatus_Wanted keeps its value and the restart at
    // the end knows what to return to.
    if ((directionChanged || !met) && FStatus_Set.load() != msStopped)
        ApplyStatus(msStopped, true);
    {
        std::lock_guard position(CS_GetPlayPosition);
        // A new direction needs a new start point. With start 10000 and 2500 played the position
        // is 12500; turning only the sign would make it jump to 7500.
        if (directionChanged || !FIsPlaybackRate_OK.load()) {
            FPlayFromPosition = p;
            FIsPlayIngForwards = forwards;
        }
        FPlaybackRate_Wanted.store(Rate);
        FPlaybackRate_Set = set;
        FPlayPosition = p;
        FLastTimeUpdatePlayPosition = Now100ns();
        FIsPlaybackRate_OK.store(met);
    }
    if (met) {
        for (auto& player : FWavePlayer)
            player->SetPlaybackRate(FPlaybackRate_Set);
        // Resumes playing or paused after the stop above, or after a time with a rate that was not
        // met. If the rate is not met now, the players stay stopped and the wish is kept.
        const TMediaStatus wantedStatus = FStatus_Wanted.load();
        if (wantedStatus != msStopped && wantedStatus != msClosed && FStatus_Set.load() == msStopped)
            ApplyStatus(wantedStatus, false);
    }
}

// ----- devices --------------------------------------------------------------------------------

void TWaveMixer::ReleaseSoundDevices() {
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        if (!IsUsedWavePlayer(n, true, false))
            continue;
        TWavePlayer& p = *FWavePlayer[size_t(n)];
        LogTransport(QStringLiteral("TWaveMixer.ReleaseSoundDevices(Player[%1]: ").arg(n) + p.Actual_DevDescr() +
                     QLatin1Char(')'));
        p.DeInitialize();
    }
}

void TWaveMixer::CheckInitialize() {
    for (int32_t n = 0; n < WaveMixerPlayerCount; ++n) {
        TWavePlayer& p = *FWavePlayer[size_t(n)];
        // The result of Initialize is not looked at here; ApplyStatus calls it again before a
        // start and checks it there. Players that do not qualify give up their device.
        if (IsUsedWavePlayer(n, false, true))
            p.Initialize(FSettings.Channels, FSettings.SampleRate);
        else
            p.DeInitialize();
    }
}

} // namespace marlith
