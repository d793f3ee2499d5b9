// Loop players of several display PCs in step: when a received state is
// taken over, dropped or kept, what taking it over changes, when a player
// offers its own state, and the web server's channel data of the players.

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_LiveSync.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "MediaTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

namespace marlith {
namespace livestreamsynctest {

// One tick is 100 ns, so 10000 ticks make a millisecond and Second below comes to 10,000,000
// ticks.
constexpr int64_t Ms = 10000; // 100-ns units
constexpr int64_t Second = 1000 * Ms;

// The age is now minus the stamp. From 0 to 199 ms the state is applied, from 200 ms on it is too
// old, and a stamp up to 500 ms ahead of the clock waits for its moment. Anything further ahead is
// dropped, so a state with a far-off stamp does not stay pending.
TEST(LiveStreamState, TheAgeOfAReceivedStateDecidesItsFate) {
    using D = TZRL_ReceivedStateDue;
    const int64_t now = 100 * Second;
    struct TCase {
        int64_t AgeMs;
        D Expected;
    };
    // The cases sit on both sides of each limit: 199 and 200, 0 and -1, -500 and -501. Moving a
    // limit by one millisecond fails a case.
    for (const TCase& c : {TCase{0, D::Apply}, TCase{150, D::Apply}, TCase{199, D::Apply}, TCase{200, D::Drop},
                           TCase{250, D::Drop}, TCase{-1, D::Wait}, TCase{-300, D::Wait}, TCase{-500, D::Wait},
                           TCase{-501, D::Drop}, TCase{-600, D::Drop}}) {
        SCOPED_TRACE(c.AgeMs);
        // The age is turned back into a stamp: 150 ms gives now - 1,500,000 ticks, and -300 ms
        // gives a stamp 3,000,000 ticks ahead of now.
        EXPECT_EQ(ZRL_ReceivedStateDue(now, now - c.AgeMs * Ms), c.Expected);
    }
    // A stamp of 0 means that no state was received and has to be recognised before the age
    // counts. Taken as a time it would be 100 s old here and come out as Drop.
    EXPECT_EQ(ZRL_ReceivedStateDue(now, 0), D::NotSet);
    // The difference of these two does not fit into 64 bits, and signed overflow is undefined in
    // C++, so the age must not come from a plain subtraction here.
    EXPECT_EQ(ZRL_ReceivedStateDue(INT64_MAX, INT64_MIN), D::Drop);
}

TEST(LiveStreamState, OnlySetValuesAreTakenOver) {
    TZRL_LoopPlayerState s;
    s.IsPlaying = true;
    s.PlayPositionBaseTime[0] = 11;
    s.PlayPositionBaseTime[1] = 22;
    s.Loop_NumLoopsDone = 4;
    s.GetTickCountSubtract = 77;
    s.TriggerStopPosition = 5;

    TKTRNETLiveStreamBaseTime r; // nothing set
    r.PlayPositionBaseTime_true = 33;
    r.Loop_NumLoopsDone = 0;
    r.ActivePlayerIndex = 1;
    r.PauseMode = 1;
    r.Time_Start = 900;
    // The result tells whether a run was switched off. IsPlaying is unset in r, so the run goes on
    // and the result is false, although several other values change.
    EXPECT_FALSE(ZRL_ApplyReceivedState(s, r));
    EXPECT_EQ(s.PlayPositionBaseTime[0], 11); // -1 leaves A alone
    EXPECT_EQ(s.PlayPositionBaseTime[1], 33);
    EXPECT_EQ(s.Loop_NumLoopsDone, 0); // 0 is a value, not "unset"
    EXPECT_EQ(s.ActivePlayerIndex, 1);
    EXPECT_TRUE(s.TriggeredPAUSEMode);
    EXPECT_EQ(s.GetTickCountSubtract, 77);
    EXPECT_EQ(s.TriggerStartPosition, 900);
    // r carries no stop time, so the 5 set above survives, while the start time beside it was
    // replaced.
    EXPECT_EQ(s.TriggerStopPosition, 5);

    // This second message meets the same s, which is still playing because r left IsPlaying unset.
    // That makes it a real switch from running to stopped.
    TKTRNETLiveStreamBaseTime stop;
    stop.IsPlaying = 0;
    stop.StreamBaseTime = 1234;
    EXPECT_TRUE(ZRL_ApplyReceivedState(s, stop)) << "a run switched off ends its interactivity entry";
    EXPECT_FALSE(s.IsPlaying);
    EXPECT_EQ(s.GetTickCountSubtract, 1234);
}

// Each field is checked on its own. Unset fields pass, the player index may be at most 1, and
// values below the unset marker -1 are refused. The loop count is refused at -2 but may well go
// past 1, as the 9 shows.
TEST(LiveStreamState, OutOfRangeValuesAreRefused) {
    struct TCase {
        const char* Name;
        void (*Set)(TKTRNETLiveStreamBaseTime&);
        bool Valid;
    };
    const TCase cases[] = {
        {"nothing set", [](TKTRNETLiveStreamBaseTime&) {}, true},
        {"index 1", [](TKTRNETLiveStreamBaseTime& T) { T.ActivePlayerIndex = 1; }, true},
        {"index 2", [](TKTRNETLiveStreamBaseTime& T) { T.ActivePlayerIndex = 2; }, false},
        {"index -2", [](TKTRNETLiveStreamBaseTime& T) { T.ActivePlayerIndex = -2; }, false},
        {"pause 5", [](TKTRNETLiveStreamBaseTime& T) { T.PauseMode = 5; }, false},
        {"playing -3", [](TKTRNETLiveStreamBaseTime& T) { T.IsPlaying = -3; }, false},
        {"ready 2", [](TKTRNETLiveStreamBaseTime& T) { T.TriggerReadyToTrigger = 2; }, false},
        {"loops -2", [](TKTRNETLiveStreamBaseTime& T) { T.Loop_NumLoopsDone = -2; }, false},
        {"loops 9", [](TKTRNETLiveStreamBaseTime& T) { T.Loop_NumLoopsDone = 9; }, true},
    };
    for (const TCase& c : cases) {
        // A new message for each case leaves one field at most differing from unset, so a refusal
        // can be traced to that field.
        TKTRNETLiveStreamBaseTime t;
        c.Set(t);
        EXPECT_EQ(KTRNETLiveStreamBaseTimeValid(t), c.Valid) << c.Name;
    }
}

TEST(LiveStreamOffer, FirstChangeThenOneSecondThenEveryFiveSeconds) {
    TZRL_LiveStreamOffer offer;
    TZRL_LiveStreamOfferValues v;
    struct TStep {
        int64_t Tick;
        int64_t BaseTime; // the stream base time of the pass
        bool Sends;
    };
    // Nothing changed yet: nothing goes out; the change at 10000 goes out
    // after more than a second, then every five seconds, also unchanged; a
    // change in between does not hurry the next message.
    const TStep steps[] = {{5000, 0, false},  {10000, 7, false}, {11000, 7, false}, {11001, 7, true},
                           {15000, 7, false}, {16002, 7, true},  {18000, 8, false}, {19000, 8, false},
                           {21003, 8, true}};
    // The steps share one offer and build on each other, so their order matters. The limits are
    // exceeded, not just reached: 11000 is exactly 1000 after the change and stays silent, 11001
    // sends. The next message goes out at 16002, 5001 after the last, and the one after that at
    // 21003, again 5001 later, although the value changed at 18000.
    for (const TStep& s : steps) {
        v.StreamBaseTime = s.BaseTime;
        EXPECT_EQ(offer.Check(v, s.Tick), s.Sends) << "at " << s.Tick;
    }

    // Trigger times are offered at once: a trigger alone starts no delay.
    TZRL_LiveStreamOffer triggered;
    TZRL_LiveStreamOfferValues t;
    t.Start = 123;
    // This makes 123 the known start time, so Check finds no difference in t, even 8000 ticks
    // after its first call.
    triggered.TakeTriggerTimes(123, 0, 0, 0);
    EXPECT_FALSE(triggered.Check(t, 1000));
    EXPECT_FALSE(triggered.Check(t, 9000));
    EXPECT_EQ(triggered.UpdateTime(), 0);
}

// A video engine without a renderer whose live clock and play position the
// test sets; its loop players have no video players.
class LiveStreamSync : public ::testing::Test {
protected:
    // Services() hands out lambdas that read Now and DeviceStart through this. Both are declared
    // above M, so they are initialised before the engine is built and outlive it.
    LiveStreamSync()
        : M(nullptr, [](TGlobal_VideoObjectsManager*, int32_t) { return nullptr; },
            std::make_shared<test::TFakeMediaEnvironment>(), Services()) {
        M.FLogSink = [this](const QString& T) { Log << T; };
    }
    TZRL_VideoEngineServices Services() {
        TZRL_VideoEngineServices s;
        // The clock is read anew at each call, so a test moves time by assigning Now.
        s.LiveClockNow = [this] { return Now.load(); };
        s.PlayPosition = [] { return int64_t(0); };
        // Address 5 alone has a remembered start time; -1 stands for none.
        s.LiveStreamStartZeit = [this](int32_t Address) { return Address == 5 ? DeviceStart : int64_t(-1); };
        s.PositionToTimeStr = [](int64_t P) { return QString::number(P / Ms) + QStringLiteral("ms"); };
        return s;
    }
    // The start position comes from SharedStart at the time of the call, so a test sets that
    // first. The engine's player list takes ownership, and the returned pointer is only for
    // looking at the player.
    TZRL_AV_LoopAndPlaylist_Player* AddPlayer(int32_t Address, TZRL_StreamingMediaDataObject& Media) {
        Media.SetSourceName(QStringLiteral("/media/clip.mkv"));
        Media.SetStartPos(SharedStart);
        Media.SetEndPos(600 * Second);
        Media.UseLiveClock = true;
        auto p = std::make_unique<TZRL_AV_LoopAndPlaylist_Player>(&M, Address, Address, &Media);
        p->FUsedOriginalStreamingMediaObject_PTR = &Media;
        // Taken before the move, which leaves p empty.
        TZRL_AV_LoopAndPlaylist_Player* raw = p.get();
        M.LoopPlayers().AddPlayer(std::move(p));
        return raw;
    }

    std::atomic<int64_t> Now{1000 * Second};
    int64_t SharedStart = 0;
    // The live-stream start time the object device of address 5 remembers.
    int64_t DeviceStart = 7 * Second;
    TGlobal_VideoObjectsManager M;
    QStringList Log;
};

TEST_F(LiveStreamSync, AReceivedStateIsTakenOverOnlyWithinItsWindow) {
    TZRL_StreamingMediaDataObject media;
    TZRL_AV_LoopAndPlaylist_Player* p = AddPlayer(3, media);
    // The first pass starts the run: the play position of 0 lies between the start at 0 and the
    // end at 600 s.
    p->UpdatePositions();
    ASSERT_TRUE(p->State().IsPlaying);
    struct TCase {
        int64_t StampMs; // relative to now
        bool AppliedAtOnce;
        bool Waits;
    };
    // Raised by one for each message, so a base taken over now cannot be mistaken for one from an
    // earlier case.
    int64_t base = 500 * Second;
    for (const TCase& c : {TCase{-150, true, false}, TCase{-250, false, false}, TCase{300, false, true},
                           TCase{600, false, false}}) {
        SCOPED_TRACE(c.StampMs);
        const int64_t before = p->State().GetTickCountSubtract;
        TKTRNETLiveStreamBaseTime t;
        t.LiveAVPlayerAddress = 3;
        t.LiveClockPosition = Now + c.StampMs * Ms;
        t.StreamBaseTime = ++base;
        // Storing succeeds for messages that are too old or too far ahead as well. Their fate is
        // decided in the UpdatePositions call that follows.
        ASSERT_TRUE(M.SetStreamBaseTimeForPlayerAtAddress(t));
        p->UpdatePositions();
        EXPECT_EQ(p->State().GetTickCountSubtract, c.AppliedAtOnce ? base : before);
        // The stored stamp stays set only while the state waits. Taking over and dropping both
        // clear it to 0.
        EXPECT_EQ(p->ReceivedState().LiveClockPosition != 0, c.Waits);
        if (c.Waits) {
            // For the stamp 300 ms ahead the clock moves on by 350 ms, which makes the state 50 ms
            // old and due.
            Now += (c.StampMs + 50) * Ms; // its moment has come
            p->UpdatePositions();
            EXPECT_EQ(p->State().GetTickCountSubtract, base);
            EXPECT_EQ(p->ReceivedState().LiveClockPosition, 0);
        }
    }
}

TEST_F(LiveStreamSync, StatesAreStoredByAddressAndRefusedOutsideTheRange) {
    TZRL_StreamingMediaDataObject a, b, c;
    // Players 5 and 6 start at 7 s, the time remembered for address 5, and player 8 at 9 s. This
    // decides who shares in a message for address 5.
    SharedStart = 7 * Second;
    TZRL_AV_LoopAndPlaylist_Player* at5 = AddPlayer(5, a);
    TZRL_AV_LoopAndPlaylist_Player* sameStart = AddPlayer(6, b);
    SharedStart = 9 * Second;
    TZRL_AV_LoopAndPlaylist_Player* other = AddPlayer(8, c);

    TKTRNETLiveStreamBaseTime t;
    t.LiveClockPosition = Now;
    t.StreamBaseTime = 42;
    t.Loop_NumLoopsDone = 3;
    // 300 and -1 lie outside the address range, and at 4 there is no player.
    for (int32_t address : {300, -1, 4}) {
        t.LiveAVPlayerAddress = address;
        EXPECT_FALSE(M.SetStreamBaseTimeForPlayerAtAddress(t)) << address;
    }
    for (auto* p : {at5, sameStart, other})
        EXPECT_EQ(p->ReceivedState().LiveClockPosition, 0) << "nothing stored for a refused address";

    t.LiveAVPlayerAddress = 5;
    // The address is right now but the index is not, so the whole message is refused and nothing
    // of it is stored.
    t.ActivePlayerIndex = 2;
    EXPECT_FALSE(M.SetStreamBaseTimeForPlayerAtAddress(t));
    EXPECT_EQ(at5->ReceivedState().LiveClockPosition, 0);
    // One line in all: the bad index was logged, the three refused addresses were not.
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log[0].contains(QStringLiteral("refused")));

    t.ActivePlayerIndex = 1;
    EXPECT_TRUE(M.SetStreamBaseTimeForPlayerAtAddress(t));
    EXPECT_EQ(at5->ReceivedState().Loop_NumLoopsDone, 3);
    EXPECT_EQ(at5->ReceivedState().ActivePlayerIndex, 1);
    // The player that started with the same start time takes the base only.
    EXPECT_EQ(sameStart->ReceivedState().StreamBaseTime, 42);
    // Still unset, so applying this state later leaves the loop count of player 6 alone.
    EXPECT_EQ(sameStart->ReceivedState().Loop_NumLoopsDone, -1);
    EXPECT_EQ(other->ReceivedState().LiveClockPosition, 0);
}

// The call writes the list into the string it is given and returns whether that differs from what
// the string held before.
TEST_F(LiveStreamSync, TheWebChannelDataListsThePlayersShownInTheShowNetwork) {
    QString data = QStringLiteral("<old>");
    EXPECT_TRUE(M.KTRWeb_ChannelData_LivePlayers(data)) << "no player: empty, which differs from before";
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(M.KTRWeb_ChannelData_LivePlayers(data));

    TZRL_StreamingMediaDataObject shown, hidden;
    shown.LiveStreamShowInKTRNET = true;
    AddPlayer(12, shown);
    AddPlayer(13, hidden);
    EXPECT_TRUE(M.KTRWeb_ChannelData_LivePlayers(data));
    EXPECT_EQ(data, QStringLiteral("<ID='D[12]' playposition='0ms'>"));
    QString upper = data.toUpper();
    EXPECT_FALSE(M.KTRWeb_ChannelData_LivePlayers(upper)) << "compared without regard to case";
    // The string was overwritten with the list in its usual spelling although the call reported no
    // change.
    EXPECT_EQ(upper, data);
}

} // namespace livestreamsynctest
} // namespace marlith
