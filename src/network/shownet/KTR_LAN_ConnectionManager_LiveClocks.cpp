// Keeping a client's live clocks in step with its server's, and handing the
// server's live-stream base times to the loop players.

#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "network/links/SimpleTCP.h"

#include <QLocale>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace marlith {

namespace ktrnet_liveclocks {

// Null means that there are no clocks to sync. The functions below load the pointer once per call
// and work with that copy, so a change in between does not split a call between two managers.
std::atomic<TLiveClockStreamManager*> GLiveClocks{nullptr};
// Guards GBaseTimeProc, which is replaced and copied as a whole.
std::mutex GBaseTimeLock;
TKTRNETLiveStreamBaseTimeProc GBaseTimeProc;

void Log(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR-NET"), false);
}

// A field that must be a number; false when it is not.
bool ReadInt64(const QString& Field, int64_t& Value) {
    bool ok = false;
    const qlonglong v = Field.trimmed().toLongLong(&ok);
    // Value is left alone on failure, so the caller's earlier value survives.
    if (ok)
        Value = v;
    return ok;
}

// Speed-up factor of a clock E ms of clock time behind (E < 0).
double CatchUpFactor(int64_t E) {
    // The bands are checked from the largest lag down, so each test needs just its upper edge:
    // -1001 gives 2.0, -1000 gives 1.5, -300 gives 1.2. Small lags get factors close to 1, which
    // keeps the clock from overshooting before the next answer.
    if (E < -1000)
        return 2.0;
    if (E <= -501)
        return 1.5;
    if (E <= -101)
        return 1.2;
    if (E <= -51)
        return 1.1;
    if (E <= -11)
        return 1.01;
    if (E <= -5)
        return 1.005;
    return 1.0025;
}

// Slow-down divisor of a clock E ms ahead (E > 0).
double SlowDownDivisor(int64_t E) {
    // Mirrors CatchUpFactor with the same band edges. The caller divides by the result: 300 ms
    // ahead gives 1.2, so the clock runs at about 0.83 of the server's rate.
    if (E > 1000)
        return 2.0;
    if (E >= 501)
        return 1.5;
    if (E >= 101)
        return 1.2;
    if (E >= 51)
        return 1.1;
    if (E >= 11)
        return 1.01;
    if (E >= 5)
        return 1.005;
    return 1.0025;
}

} // namespace ktrnet_liveclocks

void SetKTRNETLiveClocks(TLiveClockStreamManager* Clocks) {
    ktrnet_liveclocks::GLiveClocks.store(Clocks);
}

TLiveClockStreamManager* KTRNETLiveClocks() {
    return ktrnet_liveclocks::GLiveClocks.load();
}

// Ends corrections that LiveClockStreams_EvaluateSyncString started. IdleTime has to come from
// ProgramClockMS, because the time-outs are stored as that clock plus 2000. A correction made at
// 50000 ends with the first call at 52000 or later; a stored 0 means that none is pending.
void KTRNETReturnLiveClockStreamRates(int64_t IdleTime) {
    TLiveClockStreamManager* clocks = KTRNETLiveClocks();
    if (!clocks)
        return;
    for (int32_t i = 0; i < clocks->GetLiveClockStreamCount(); ++i) {
        TLiveClockStream* s = clocks->GetLiveClockStream(i);
        if (!s)
            continue;
        const int64_t at = s->ClientMode_ResynctoNormalSpeedTimeOut.load();
        if (at != 0 && IdleTime >= at) {
            s->ClientMode_ResynctoNormalSpeedTimeOut.store(0);
            s->SetSpeedRate(s->ClientMode_ServerSpeedRate.load());
        }
    }
}

void SetKTRNETLiveStreamBaseTimeProc(TKTRNETLiveStreamBaseTimeProc Proc) {
    const std::lock_guard<std::mutex> lock(ktrnet_liveclocks::GBaseTimeLock);
    ktrnet_liveclocks::GBaseTimeProc = std::move(Proc);
}

// Returns the request to send, or an empty string when none is due; the caller does the sending.
// At most one request is open at a time.
QString TKTR_LANConnectionManager::LiveClockStreams_CheckRequestSync(bool SocketIsConnected,
                                                                     TSimpleTCPClient* Socket) {
    if (!SocketIsConnected || !Socket || !Socket->Connected()) {
        // A lost connection forgets the open request, since its answer cannot arrive any more.
        FLiveClocksSync_PingRequestTime = 0;
        FLiveClocksSync_PingRequestOutstanding = false;
        return QString();
    }
    const int64_t now = ProgramClockMS();
    const int32_t since = int32_t(now - FLiveClocksSync_PingRequestTime);
    // The interval counts from the last request, not from its answer: one sent at 5000 and
    // answered at 5040 is followed by the next at 6001 at the earliest.
    if (!FLiveClocksSync_PingRequestOutstanding && since > 1000) {
        FLiveClocksSync_PingRequestOutstanding = true;
        FLiveClocksSync_PingRequestTime = now;
        // A new number per request lets the evaluation tell a late answer to an older request from
        // the current one.
        ++FLiveClocksSync_PingRequestID;
        return QStringLiteral("^Request_LiveClockStreamTimes=") + QString::number(FLiveClocksSync_PingRequestID) +
               KTRNETEndTag();
    }
    // After more than 10 seconds the answer is given up. The ping becomes -1 for unknown, and the
    // zeroed time lets a later call ask again without a further wait.
    if (FLiveClocksSync_PingRequestOutstanding && since > 10000) {
        FLiveClocksSync_PingRequestOutstanding = false;
        FLiveClocksSync_PingRequestTime = 0;
        FLiveClocksSync_Ping = -1;
    }
    return QString();
}

// ParamStr2 arrives as the request's number and leaves as the complete answer, even when there is
// no connected socket. For request 7 and two clocks the text after "=" is "7;2;" followed by
// position and rate of each.
void TKTR_LANConnectionManager::LiveClockStreams_SendSyncString(QString& ParamStr2, TSimpleTCPClient* Socket) {
    TLiveClockStreamManager* clocks = KTRNETLiveClocks();
    const int32_t count = clocks ? clocks->GetLiveClockStreamCount() : 0;
    QString text = QStringLiteral("^Deliver_LiveClockStreamTimes=") + ParamStr2 + QLatin1Char(';') +
                   QString::number(count) + QLatin1Char(';');
    for (int32_t i = 0; i < count; ++i) {
        TLiveClockStream* s = clocks->GetLiveClockStream(i);
        // A missing clock still gets its two fields, position 0 and rate 1, so that the number of
        // fields fits the count sent before.
        text += QString::number(s ? s->GetPosition() : 0) + QLatin1Char(';') +
                QString::number(s ? s->SpeedRate() : 1.0, 'g', 15) + QLatin1Char(';');
    }
    text += KTRNETEndTag();
    ParamStr2 = text;
    if (Socket && Socket->Connected())
        Socket->SendWide(text.constData(), int(text.size()));
}

// Compares each local clock with the server's position and corrects it by a jump or a changed
// rate. True means that at least one clock was compared. The fields read are removed from
// ParamStr2.
bool TKTR_LANConnectionManager::LiveClockStreams_EvaluateSyncString(QString& ParamStr2) {
    using namespace ktrnet_liveclocks;
    // An answer nobody waits for has no request time to measure the ping from.
    if (!FLiveClocksSync_PingRequestOutstanding)
        return false;
    bool handled = false;
    const int64_t now = ProgramClockMS();
    FLiveClocksSync_Ping = int32_t(now - FLiveClocksSync_PingRequestTime);
    const int64_t ping = FLiveClocksSync_Ping;
    TLiveClockStreamManager* clocks = KTRNETLiveClocks();
    // The next field; false when it is empty or missing.
    auto next = [&ParamStr2](QString& Field) {
        const qsizetype at = ParamStr2.indexOf(QLatin1Char(';'));
        if (at <= 0)
            return false;
        Field = ParamStr2.left(at);
        ParamStr2.remove(0, at + 1);
        return true;
    };
    QString f;
    int64_t id = 0, count = 0;
    // Answers that took a second or longer are dropped. The server's position is not corrected for
    // the travel time; the ping widens the tolerance further down instead.
    if (ping >= 0 && ping < 1000 && next(f)) {
        if (!ReadInt64(f, id) || !next(f) || !ReadInt64(f, count)) {
            Log(QStringLiteral("Live clock sync: unreadable answer ignored"));
        } else if (id == FLiveClocksSync_PingRequestID && clocks && count == clocks->GetLiveClockStreamCount()) {
            // Clocks are paired by index alone, which is why both sides need the same number of
            // them.
            for (int32_t i = 0; i < count; ++i) {
                QString posField, rateField;
                if (!next(posField) || !next(rateField))
                    break;
                int64_t P = 0;
                bool rateOk = false;
                const float R = QLocale::c().toFloat(rateField.trimmed(), &rateOk);
                // "nan" and "inf" read as numbers too; a clock at such a rate
                // has no position any more.
                if (!ReadInt64(posField, P) || !rateOk || !std::isfinite(R)) {
                    Log(QStringLiteral("Live clock sync: unreadable field in clock %1 ignored").arg(i));
                    break;
                }
                TLiveClockStream* s = clocks->GetLiveClockStream(i);
                if (!s)
                    break;
                // Stored before any correction, because KTRNETReturnLiveClockStreamRates goes back
                // to this rate afterwards.
                s->ClientMode_ServerSpeedRate.store(double(R));
                // Position units are divided by 10000 to get milliseconds. A positive D means that
                // the local position is greater than the server's.
                const int64_t D = (s->GetPosition() - P) / 10000;
                float S = float(s->SpeedRate());
                // Keeps the divisor away from zero for a standing clock while preserving its sign.
                if (S >= 0 && S < 0.0001f)
                    S = 0.0001f;
                else if (S > -0.0001f && S < 0)
                    S = -0.0001f;
                // Turns the distance into running time at the local rate: D = -100 at rate 2 gives
                // E = -50. For a clock running backwards the sign flips, so a negative E still
                // means behind.
                const int64_t E = int64_t(double(D) / double(S));
                handled = true;
                // More than 2 seconds apart is too far to close by speed, so the clock jumps and
                // its rate stays as it is.
                if (std::llabs(D) > 2000) {
                    s->SetPosition(P);
                    continue;
                }
                // A lag within twice the ping may be travel time alone. With a ping of 15 and a
                // rate of 1, E = -40 lies beyond -30 and gets factor 1.01; E = -25 gets none.
                if (E < -2 * ping && E < -2) {
                    s->SetSpeedRate(double(R) * CatchUpFactor(E));
                    s->ClientMode_ResynctoNormalSpeedTimeOut.store(now + 2000);
                } else if (E > 2 * ping && E > 2) {
                    s->SetSpeedRate(double(R) / SlowDownDivisor(E));
                    s->ClientMode_ResynctoNormalSpeedTimeOut.store(now + 2000);
                } else if (std::llabs(E) < 20) {
                    // Close enough: the server's rate applies at once and a pending return is
                    // cancelled. Between the limits, such as E = 40 at a ping of 30, nothing
                    // changes and an earlier correction runs on to its time-out.
                    s->SetSpeedRate(double(R));
                    s->ClientMode_ResynctoNormalSpeedTimeOut.store(0);
                }
            }
        }
    }
    // Cleared for unusable answers too, so the next request follows at the normal interval instead
    // of after the 10 second time-out.
    FLiveClocksSync_PingRequestOutstanding = false;
    return handled;
}

// Takes the fields off InputStr in the order they were sent and hands them to the registered
// handler, whose result it returns. A missing, unreadable or negative player address rejects the
// message before anything else is read.
bool TKTR_LANConnectionManager::LiveStreamPlayers_EvaluateStreamBaseTime(QString& InputStr) {
    if (InputStr.isEmpty())
        return false;
    TKTRNETLiveStreamBaseTime t;
    bool ok = false;
    const int addr = ExtractToNextSpacer(InputStr).trimmed().toInt(&ok);
    t.LiveAVPlayerAddress = ok ? addr : -1;
    if (t.LiveAVPlayerAddress < 0)
        return false;
    auto i64 = [](const QString& F, int64_t Default) {
        bool good = false;
        const qlonglong v = F.trimmed().toLongLong(&good);
        return good ? int64_t(v) : Default;
    };
    // An unreadable value here becomes 0, while the later fields fall back to -1.
    t.LiveClockPosition = i64(ExtractToNextSpacer(InputStr), 0);
    t.StreamBaseTime = i64(ExtractToNextSpacer(InputStr), 0);
    // The order of these pointers is the order of the fields in the message; swapping two would
    // silently exchange their values.
    int64_t* big[] = {&t.PlayPositionBaseTime_false, &t.PlayPositionBaseTime_true, &t.PlayPositionCacheTime_false,
                      &t.PlayPositionCacheTime_true};
    for (int64_t* v : big)
        *v = i64(ExtractToNextSpacer_A(InputStr, false), -1);
    int32_t* small[] = {&t.Loop_NumLoopsDone, &t.ActivePlayerIndex, &t.PauseMode, &t.IsPlaying};
    for (int32_t* v : small)
        *v = int32_t(i64(ExtractToNextSpacer_A(InputStr, false), -1));
    int64_t* times[] = {&t.Time_Start, &t.Time_Resume, &t.Time_Pause, &t.Time_Stop};
    for (int64_t* v : times)
        *v = i64(ExtractToNextSpacer_A(InputStr, false), -1);
    t.TriggerReadyToTrigger = int32_t(i64(ExtractToNextSpacer_A(InputStr, true), -1));
    InputStr.clear();
    // The handler is copied under the lock and called after its release, so it may take its time
    // or set a new handler without a deadlock.
    TKTRNETLiveStreamBaseTimeProc proc;
    {
        const std::lock_guard<std::mutex> lock(ktrnet_liveclocks::GBaseTimeLock);
        proc = ktrnet_liveclocks::GBaseTimeProc;
    }
    return proc ? proc(t) : false;
}

} // namespace marlith
