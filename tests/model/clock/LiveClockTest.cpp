/*
 * Checks the live clock streams and their slaves against a clock that moves only when a test moves
 * it. Positions count 10,000 units per millisecond, so an expected position is elapsed
 * milliseconds times speed times 10,000. The tests take a master stream from a manager, add slaves
 * to it by ID, advance the clock and read positions back. Status changes of a slave also go out as
 * text through a global sender, and incoming texts are parsed back into the slave.
 */
#include "model/clock/GlobalMedia_Manager_LiveClock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace marlith {

namespace {

std::atomic<int64_t> LiveClockTestMS{1000};
// A plain function, because the time base takes its time source as a function pointer.
int64_t LiveClockTestNow() {
    return LiveClockTestMS.load();
}

// Installs itself as the global sender for as long as it lives and records what is sent as
// "stream/ID=text". The destructor takes the pointer out again, so no later status is sent to a
// dead object.
class TLiveClockRecordingSender final : public TLiveClockSlaveSender {
public:
    TLiveClockRecordingSender() { SetLiveClockSlaveSender(this); }
    ~TLiveClockRecordingSender() override { SetLiveClockSlaveSender(nullptr); }
    bool SendLiveClockSlaveStatus(int32_t Stream, const QString& ID, const QString& Text) override {
        Sent << QString::number(Stream) + QLatin1Char('/') + ID + QLatin1Char('=') + Text;
        return true;
    }
    QStringList Sent;
};

} // namespace

class LiveClocks : public ::testing::Test {
protected:
    void SetUp() override { LiveClockTestMS.store(1000); }
    TLiveClockStreamManager Manager{TLiveClockTimeBase{&LiveClockTestNow, 10000}};
    TLiveClockStream& Master() { return *Manager.GetLiveClockStream(0); }
};

// Position survives a change of speed: 100 ms count, the 500 ms at speed 0 do not, and the next 50
// ms bring it to 150. The clock stands still after SetPosition, so exactly 7 comes back.
TEST_F(LiveClocks, SpeedZeroFreezesAndOneContinues) {
    EXPECT_EQ(Manager.GetLiveClockStream(2), nullptr);
    EXPECT_EQ(Manager.GetLiveClockStream(-1), nullptr);
    LiveClockTestMS += 100;
    EXPECT_EQ(Master().GetPosition(), 100 * 10000);
    Master().SetSpeedRate(0.0);
    LiveClockTestMS += 500;
    EXPECT_EQ(Master().GetPosition(), 100 * 10000);
    Master().SetSpeedRate(1.0);
    LiveClockTestMS += 50;
    EXPECT_EQ(Master().GetPosition(), 150 * 10000);
    Master().SetPosition(7);
    EXPECT_EQ(Master().GetPosition(), 7);
}

// Adding the same ID twice hands out one slave with a count of 2. A release empties the caller's
// pointer and returns true when it was the last one.
TEST_F(LiveClocks, SlavesAreCountedAndFreedByTheirLastRelease) {
    std::shared_ptr<TLiveClockStream_Slave> a, b, c;
    ASSERT_TRUE(Master().SlaveClockStream_Add(QStringLiteral("loop"), a));
    ASSERT_TRUE(Master().SlaveClockStream_Add(QStringLiteral("loop"), b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_FALSE(Master().SlaveClockStream_Get(QStringLiteral("other"), c));
    EXPECT_FALSE(Master().SlaveClockStream_Release(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(Master().SlaveCount(), 1);
    EXPECT_TRUE(Master().SlaveClockStream_Release(b));
    EXPECT_EQ(Master().SlaveCount(), 0);
    EXPECT_FALSE(Master().SlaveClockStream_Release(c)); // none: nothing
}

TEST_F(LiveClocks, ASlaveRunsWhilePlayingAndHoldsOtherwise) {
    TLiveClockRecordingSender sender;
    std::shared_ptr<TLiveClockStream_Slave> s;
    Master().SlaveClockStream_Add(QStringLiteral("s"), s);
    s->SetSpeedRate(1.5);
    s->SetStatus(msPlaying);
    LiveClockTestMS += 100;
    // 100 ms at speed 1.5 are 150 ms of position. After the pause, 10 ms more add 15, and 10 ms at
    // speed 2 add 20, which gives 165 and then 185.
    EXPECT_EQ(s->GetPosition(), 150 * 10000);
    s->SetStatus(msPaused);
    LiveClockTestMS += 100;
    EXPECT_EQ(s->GetPosition(), 150 * 10000);
    s->SetStatus(msPlaying);
    LiveClockTestMS += 10;
    EXPECT_EQ(s->GetPosition(), 165 * 10000);
    // A changed speed goes on from where the slave stands.
    s->SetSpeedRate(2.0);
    LiveClockTestMS += 10;
    EXPECT_EQ(s->GetPosition(), 185 * 10000);
    // Two speed changes and three status changes make five texts; adding the slave and reading its
    // position send nothing.
    EXPECT_EQ(sender.Sent.size(), 5);
    EXPECT_TRUE(sender.Sent.last().startsWith(QStringLiteral("0/s=3;2;")));
    Master().SlaveClockStream_Release(s);
}

TEST_F(LiveClocks, StatusTextsTravelBothWays) {
    std::shared_ptr<TLiveClockStream_Slave> s;
    Master().SlaveClockStream_Add(QStringLiteral("s"), s);
    // The four leading fields are cut from the text and the remainder stays for the caller.
    QString text = QStringLiteral("3;1.5;1200;3400;rest");
    EXPECT_TRUE(s->KTRNET_Sync_ProcessStr(text));
    EXPECT_EQ(text, QStringLiteral("rest"));
    EXPECT_EQ(s->Status(), msPlaying);
    EXPECT_EQ(s->SpeedRate(), 1.5);
    EXPECT_EQ(s->KTRNET_Sync_SendStr(), QStringLiteral("3;1.5;1200;3400"));

    struct Row {
        const char* Text;
        TMediaStatus Status;
        double Speed;
        int64_t Base;
    };
    // A field that does not parse, a status outside 0..4 or a speed that is
    // not finite keeps the value.
    for (const Row& r : {Row{"2;abc;10;20", msPaused, 1.5, 10}, Row{"9;NAN;11;21", msPaused, 1.5, 11},
                         Row{"x;INF;12;22", msPaused, 1.5, 12}, Row{"1;0.25;13;23", msStopped, 0.25, 13}}) {
        // The rows build on each other: the speed 1.5 kept in the first three comes from the text
        // above. The third field is taken over even when its neighbours are refused.
        QString t = QLatin1String(r.Text);
        s->KTRNET_Sync_ProcessStr(t);
        EXPECT_EQ(s->Status(), r.Status) << r.Text;
        EXPECT_EQ(s->SpeedRate(), r.Speed) << r.Text;
        EXPECT_EQ(s->BasePosition(), r.Base) << r.Text;
    }

    // Through the manager: keyword, stream, slave.
    QString message = QStringLiteral(u"^SendLiveClockSlaveStatus\u00B0") + "0;s;3;2;5;6;" +
                      QStringLiteral(u"\u00B0||\u00B0^next");
    EXPECT_TRUE(Manager.KTRNET_SyncLiveClockSlaves_Process(message));
    EXPECT_EQ(message, QStringLiteral("^next"));
    EXPECT_EQ(s->SpeedRate(), 2.0);
    // Stream 5 does not exist. The message still counts as handled, but the slave keeps its speed
    // of 2; a foreign keyword is left to others with false.
    QString other = QStringLiteral(u"^SendLiveClockSlaveStatus\u00B0") + "5;s;1;9;9;9;" + QStringLiteral(u"\u00B0||\u00B0");
    EXPECT_TRUE(Manager.KTRNET_SyncLiveClockSlaves_Process(other));
    EXPECT_EQ(s->SpeedRate(), 2.0);
    QString foreign = QStringLiteral("^Status=1;");
    EXPECT_FALSE(Manager.KTRNET_SyncLiveClockSlaves_Process(foreign));
    Master().SlaveClockStream_Release(s);
}

// The caller's shared pointer keeps the slave alive after manager and stream are gone. It still
// follows the clock, so 10 ms later it stands at 10 ms.
TEST(LiveClockOwnership, ASlaveOutlivesItsStream) {
    LiveClockTestMS.store(1000);
    std::shared_ptr<TLiveClockStream_Slave> s;
    {
        TLiveClockStreamManager manager{TLiveClockTimeBase{&LiveClockTestNow, 10000}};
        manager.GetLiveClockStream(1)->SlaveClockStream_Add(QStringLiteral("kept"), s);
        s->SetSpeedRate(1.0);
        s->SetStatus(msPlaying);
    }
    LiveClockTestMS += 10;
    EXPECT_EQ(s->GetPosition(), 10 * 10000);
}

} // namespace marlith
