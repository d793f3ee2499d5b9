// The client's live clocks following the server's: one request at a time,
// the round trip, the graded corrections and their return.

#include "core/HighPerformanceTimer.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace marlith {
namespace {

// Simulated counter in nanoseconds. It moves only when a test advances it, so round trips and
// time-outs come out exact and cost no real time.
std::atomic<int64_t> LiveSyncClockNs{0};
int64_t LiveSyncCounter() {
    return LiveSyncClockNs.load();
}

// Gives each test fresh clocks and a fresh connection manager, both running on the simulated
// counter. The tests set the manager's request fields directly, which spares most of them a real
// connection.
class LiveClockSync : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureProgramClock();
        // The real counter is read before the source is swapped, and the simulated one starts five
        // seconds ahead of it, so time does not jump backwards at the swap.
        LiveSyncClockNs = THighPerformanceTimer::ReadCounter() + 5'000'000'000LL;
        SetCounterSourceForTesting(&LiveSyncCounter);
        TLiveClockTimeBase base;
        // Clock positions follow the program clock, and so Advance moves them as well.
        base.ClockMS = &ProgramClockMS;
        Clocks = std::make_unique<TLiveClockStreamManager>(base);
        SetKTRNETLiveClocks(Clocks.get());
        M = std::make_unique<TKTR_LANConnectionManager>();
    }
    void TearDown() override {
        // The manager M lives until the fixture is destroyed, after Clocks is gone. Withdrawing
        // the pointer first keeps it from referring to deleted clocks.
        SetKTRNETLiveClocks(nullptr);
        Clocks.reset();
        // Back to the real counter, because the source is global and would otherwise stay frozen
        // for the tests that follow.
        SetCounterSourceForTesting(nullptr);
    }
    static void Advance(int64_t MS) { LiveSyncClockNs += MS * 1'000'000; }
    // Marks a request outstanding, then answers it after PingMS with the
    // server clock 0 at ServerPos (100-ns units) and rate 1; clock 1 agrees.
    bool Answer(int64_t PingMS, int64_t ServerPos, const QString& Id = QString()) {
        M->FLiveClocksSync_PingRequestOutstanding = true;
        // Stamped before the advance, so the measured round trip is exactly PingMS.
        M->FLiveClocksSync_PingRequestTime = ProgramClockMS();
        Advance(PingMS);
        // The layout is request number, number of clocks, then position and rate for each clock.
        // Clock 1 is sent its own position, read after the advance, so its difference is zero. An
        // empty Id means the number of the current request.
        QString text = (Id.isEmpty() ? QString::number(M->FLiveClocksSync_PingRequestID) : Id) +
                       QStringLiteral(";2;%1;1;%2;1;").arg(ServerPos).arg(Clock(1)->GetPosition());
        return M->LiveClockStreams_EvaluateSyncString(text);
    }
    TLiveClockStream* Clock(int I) const { return Clocks->GetLiveClockStream(I); }

    std::unique_ptr<TLiveClockStreamManager> Clocks;
    std::unique_ptr<TKTR_LANConnectionManager> M;
};

// Being behind multiplies the rate by a factor, being ahead divides by it: 700 ms behind gives
// 1.5, an effective 600 ms ahead gives 1 / 1.5. Small differences, or ones within twice the round
// trip, set the rate to the server's 1.0 and start no time-out.
TEST_F(LiveClockSync, CorrectionsByRoundTripAndDifference) {
    struct TCase {
        const char* Name;
        int64_t PingMS;
        double LocalRate;
        int64_t LocalAheadMS; // local minus server position
        double ExpectRate;
        bool ExpectTimeOut;
    };
    const TCase cases[] = {
        {"30 ms behind, 5 ms ping", 5, 1.0, -30, 1.01, true},
        {"30 ms ahead within twice a 40 ms ping", 40, 1.0, 30, 1.0, false},
        {"15 ms ahead is in sync", 40, 1.02, 15, 1.0, false},
        {"300 ms at rate 0.5 counts as 600", 5, 0.5, 300, 1.0 / 1.5, true},
        {"700 ms behind", 5, 1.0, -700, 1.5, true},
        {"3 ms ahead, no ping", 0, 1.0, 3, 1.0 / 1.0025, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The clock is shared by the cases, so the rate and time-out left by the previous one are
        // overwritten here. The position is read afterwards, once the new rate applies.
        Clock(0)->SetSpeedRate(c.LocalRate);
        Clock(0)->ClientMode_ResynctoNormalSpeedTimeOut = 0;
        const int64_t local = Clock(0)->GetPosition();
        // The server position the client sees when the answer arrives.
        const int64_t server = local + int64_t(c.PingMS * c.LocalRate * 10000) - c.LocalAheadMS * 10000;
        EXPECT_TRUE(Answer(c.PingMS, server));
        EXPECT_NEAR(Clock(0)->SpeedRate(), c.ExpectRate, 1e-5);
        // A time-out other than zero marks a correction that has to be taken back later.
        EXPECT_EQ(Clock(0)->ClientMode_ResynctoNormalSpeedTimeOut.load() != 0, c.ExpectTimeOut);
        EXPECT_FALSE(M->FLiveClocksSync_PingRequestOutstanding);
    }
}

TEST_F(LiveClockSync, CorrectionReturnsAfterTwoSecondsAndFarOffJumps) {
    // 5 ms pass during the round trip and 30 ms remain as the difference, the same case as the
    // first row of the table above.
    const int64_t server = Clock(0)->GetPosition() + 5 * 10000 + 30 * 10000;
    ASSERT_TRUE(Answer(5, server));
    EXPECT_NEAR(Clock(0)->SpeedRate(), 1.01, 1e-6);
    // The simulated clock stands still after the answer, so the offset is exactly the age of the
    // correction: at 1999 ms it still holds, at 2000 ms it ends.
    KTRNETReturnLiveClockStreamRates(ProgramClockMS() + 1999);
    EXPECT_NEAR(Clock(0)->SpeedRate(), 1.01, 1e-6);
    KTRNETReturnLiveClockStreamRates(ProgramClockMS() + 2000);
    EXPECT_DOUBLE_EQ(Clock(0)->SpeedRate(), 1.0);

    // About 2.5 s off is too far to catch up by rate. The position is set at once and the rate
    // stays 1.0; since no time passes after the answer, the position can be compared exactly.
    const int64_t far = Clock(0)->GetPosition() + 2500 * 10000;
    ASSERT_TRUE(Answer(5, far));
    EXPECT_EQ(Clock(0)->GetPosition(), far);
    EXPECT_DOUBLE_EQ(Clock(0)->SpeedRate(), 1.0);
}

TEST_F(LiveClockSync, AnswersThatOnlyEndTheRequest) {
    const int64_t before = Clock(0)->GetPosition();
    // Far enough off to be corrected if an answer were accepted. The three answers below advance
    // the clock by 1000, 5 and 5 ms, leaving it 500, 505 and 510 ms ahead, so an unchanged rate
    // shows that they were dropped.
    const int64_t off = before + 500 * 10000;
    EXPECT_FALSE(Answer(1000, off)) << "late";
    EXPECT_FALSE(Answer(5, off, QStringLiteral("77"))) << "other request number";
    EXPECT_FALSE(Answer(5, off, QStringLiteral("x"))) << "unreadable";
    // Written by hand because Answer can only send a whole number as position. The request number
    // is right, so the refusal comes from "12a".
    QString broken = QString::number(M->FLiveClocksSync_PingRequestID) + QStringLiteral(";2;12a;1;0;1;");
    M->FLiveClocksSync_PingRequestOutstanding = true;
    M->FLiveClocksSync_PingRequestTime = ProgramClockMS();
    EXPECT_FALSE(M->LiveClockStreams_EvaluateSyncString(broken));
    EXPECT_FALSE(M->FLiveClocksSync_PingRequestOutstanding);
    EXPECT_DOUBLE_EQ(Clock(0)->SpeedRate(), 1.0);
    // A rate that reads as no number or an endless one, 30 ms off that
    // would else be corrected: the clock keeps its rate and its position.
    for (const char* rate : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(rate);
        M->FLiveClocksSync_PingRequestOutstanding = true;
        M->FLiveClocksSync_PingRequestTime = ProgramClockMS();
        Advance(5);
        // Read after the advance, so the position must be exactly the same once the answer has
        // been refused.
        const int64_t local = Clock(0)->GetPosition();
        QString answer = QString::number(M->FLiveClocksSync_PingRequestID) + QStringLiteral(";2;%1;%2;%3;1;")
                                                                               .arg(local + 35 * 10000)
                                                                               .arg(QLatin1String(rate))
                                                                               .arg(Clock(1)->GetPosition());
        EXPECT_FALSE(M->LiveClockStreams_EvaluateSyncString(answer));
        EXPECT_FALSE(M->FLiveClocksSync_PingRequestOutstanding);
        EXPECT_DOUBLE_EQ(Clock(0)->SpeedRate(), 1.0);
        EXPECT_DOUBLE_EQ(Clock(0)->ClientMode_ServerSpeedRate.load(), 1.0);
        EXPECT_EQ(Clock(0)->GetPosition(), local);
    }
    // The request was already ended by the loop above, so this text is refused whatever it holds.
    QString none = QStringLiteral("1;2;");
    EXPECT_FALSE(M->LiveClockStreams_EvaluateSyncString(none)) << "nothing outstanding";
}

TEST_F(LiveClockSync, OneRequestOutstandingGivenUpAfterTenSeconds) {
    // Requests go out only over a connected socket, so this test makes a real one on the local
    // machine. Port 0 lets the system pick a free port.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    TSimpleTCPClient socket;
    socket.SetHost(QStringLiteral("127.0.0.1"));
    socket.SetPort(listener.serverPort());
    socket.SetConnected(true);
    QElapsedTimer t;
    t.start();
    // The connection is completed by Qt events, which nothing else processes here. The limit uses
    // QElapsedTimer and so real time, because the simulated counter does not move in this loop.
    while (!socket.Connected() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(socket.Connected());

    TKTR_LANConnectionManager& m = *M;
    // Neither call may use up a request number: the first real request below still carries number
    // 1.
    EXPECT_TRUE(m.LiveClockStreams_CheckRequestSync(true, nullptr).isEmpty());
    EXPECT_TRUE(m.LiveClockStreams_CheckRequestSync(false, &socket).isEmpty());
    int requests = 0;
    QString first;
    // The first pass sends the request, and the last one sees it exactly 10000 ms old, which still
    // counts as waiting. That makes 10001 passes and a single request.
    for (int ms = 0; ms <= 10000; ++ms) {
        const QString text = m.LiveClockStreams_CheckRequestSync(true, &socket);
        if (!text.isEmpty()) {
            ++requests;
            first = text;
        }
        Advance(1);
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(first, QStringLiteral("^Request_LiveClockStreamTimes=1\u00B0||\u00B0"));
    EXPECT_TRUE(m.FLiveClocksSync_PingRequestOutstanding);
    // Together with the last step of the loop the request is now 10002 ms old, past the limit.
    Advance(1);
    // The pass that gives up returns no text; asking again is left to the next pass.
    EXPECT_TRUE(m.LiveClockStreams_CheckRequestSync(true, &socket).isEmpty());
    EXPECT_FALSE(m.FLiveClocksSync_PingRequestOutstanding) << "given up after 10 s";
    EXPECT_EQ(m.FLiveClocksSync_Ping, -1);
    EXPECT_FALSE(m.LiveClockStreams_CheckRequestSync(true, &socket).isEmpty()) << "asks again at once";

    // A late answer ends the request; the next pass asks again.
    Advance(1200);
    // Number 2 is the request sent just above, so the number matches and the answer is refused for
    // its 1200 ms alone.
    QString late = QStringLiteral("2;2;0;1;0;1;");
    EXPECT_FALSE(m.LiveClockStreams_EvaluateSyncString(late));
    EXPECT_FALSE(m.FLiveClocksSync_PingRequestOutstanding);
    // The number goes up with each request sent, including those that were given up or answered
    // too late.
    EXPECT_EQ(m.LiveClockStreams_CheckRequestSync(true, &socket),
              QStringLiteral("^Request_LiveClockStreamTimes=3\u00B0||\u00B0"));
}

TEST(LiveStreamBaseTime, FieldsReachThePlayersAndNegativeAddressIsIgnored) {
    TKTRNETLiveStreamBaseTime got;
    int calls = 0;
    // The callback writes into local variables of the test, so it has to be removed before they go
    // out of scope.
    SetKTRNETLiveStreamBaseTimeProc([&](const TKTRNETLiveStreamBaseTime& T) {
        got = T;
        ++calls;
        return true;
    });
    TKTR_LANConnectionManager m;
    // Sixteen fields in the order of the structure. The checks below pick some from the start,
    // middle and end, so a shifted field shows: the seventh value, 4, must arrive as
    // PlayPositionCacheTime_true.
    QString text = QStringLiteral("7;100;200;1;2;3;4;5;6;0;1;11;12;13;14;1;");
    EXPECT_TRUE(m.LiveStreamPlayers_EvaluateStreamBaseTime(text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(got.LiveAVPlayerAddress, 7);
    EXPECT_EQ(got.StreamBaseTime, 200);
    EXPECT_EQ(got.PlayPositionCacheTime_true, 4);
    EXPECT_EQ(got.IsPlaying, 1);
    EXPECT_EQ(got.Time_Stop, 14);
    EXPECT_EQ(got.TriggerReadyToTrigger, 1);
    QString negative = QStringLiteral("-1;100;200;1;2;3;4;5;6;0;1;11;12;13;14;1;");
    EXPECT_FALSE(m.LiveStreamPlayers_EvaluateStreamBaseTime(negative));
    // The count is still 1 from the first message, so the refused one did not reach the callback.
    EXPECT_EQ(calls, 1);
    SetKTRNETLiveStreamBaseTimeProc(nullptr);
}

TEST(LiveStreamBaseTime, TheMessageASenderBuildsReadsBackFieldForField) {
    TKTRNETLiveStreamBaseTime sent;
    sent.LiveAVPlayerAddress = 299;
    // Large, negative and smallest possible values show that the text form keeps the full 64-bit
    // range and the sign.
    sent.LiveClockPosition = 123456789012345;
    sent.StreamBaseTime = -987654321098;
    sent.PlayPositionBaseTime_false = 0;
    sent.PlayPositionBaseTime_true = INT64_MIN; // player B takes no part
    sent.PlayPositionCacheTime_false = 40000000;
    sent.PlayPositionCacheTime_true = -1;
    sent.Loop_NumLoopsDone = 0;
    sent.ActivePlayerIndex = 1;
    sent.PauseMode = 0;
    sent.IsPlaying = 1;
    sent.Time_Start = 5;
    sent.Time_Resume = 6;
    sent.Time_Pause = 7;
    sent.Time_Stop = 8;
    sent.TriggerReadyToTrigger = 0;
    // The builder's text goes through the same extraction as a received command. It takes off the
    // name and the terminator, leaves the fields in params and empties input.
    QString input = KTRNETLiveStreamBaseTimeMessage(sent), params;
    ASSERT_TRUE(TKTR_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendLiveStreamBaseTime="), input,
                                                               params, true));
    EXPECT_TRUE(input.isEmpty());
    TKTRNETLiveStreamBaseTime got;
    SetKTRNETLiveStreamBaseTimeProc([&](const TKTRNETLiveStreamBaseTime& T) {
        got = T;
        return true;
    });
    TKTR_LANConnectionManager m;
    EXPECT_TRUE(m.LiveStreamPlayers_EvaluateStreamBaseTime(params));
    SetKTRNETLiveStreamBaseTimeProc(nullptr);
    // Turns the structure into a list so that one comparison covers its sixteen fields. A field
    // added to the structure is compared only if it is added here too.
    auto fields = [](const TKTRNETLiveStreamBaseTime& T) {
        return std::vector<int64_t>{T.LiveAVPlayerAddress, T.LiveClockPosition, T.StreamBaseTime,
                                    T.PlayPositionBaseTime_false, T.PlayPositionBaseTime_true,
                                    T.PlayPositionCacheTime_false, T.PlayPositionCacheTime_true, T.Loop_NumLoopsDone,
                                    T.ActivePlayerIndex, T.PauseMode, T.IsPlaying, T.Time_Start, T.Time_Resume,
                                    T.Time_Pause, T.Time_Stop, T.TriggerReadyToTrigger};
    };
    EXPECT_EQ(fields(got), fields(sent));
}

} // namespace
} // namespace marlith
