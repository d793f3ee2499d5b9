// The show's transport in the program started in this process, worked from
// the main window's menu entries on the computer's clock: a pause stands
// where the show was at the moment the operator paused, playing on goes on
// from there, and a locate while playing plays on from the place located.

#include "support/ProgramFixture.h"

#include <QAction>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace marlith {
namespace programtransport {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramTransportTest : public test::TProgramTest {
protected:
    // A show of one wave track opened from the menu, played on the
    // computer's clock: its media manager.
    void OpenShowOnTheComputersClock(const QString& Name, TGlobalMediaManager*& Media) {
        const QString project = ShowFolder(Name.toLower()) + QLatin1Char('/') + Name +
                                QStringLiteral(".KTR_Project_Quovanta_Veldt");
        TCommandListmanager* commands = nullptr;
        OpenShow(project, {{QStringLiteral("TWaveSpurControl"), 80}}, {}, commands, 60 * Second);
        ASSERT_NE(commands, nullptr);
        Media = Harness.Program().MediaManager();
        ASSERT_NE(Media, nullptr);
        Media->SetSyncMode(SyncTo_PCClock);
    }
};

TEST_F(TProgramTransportTest, APauseStandsWhereTheShowWasAndPlayGoesOnFromThere) {
    TGlobalMediaManager* gmm = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShowOnTheComputersClock(QStringLiteral("Transport"), gmm));
    ASSERT_EQ(gmm->GetPlaybackRate(), 1.0);

    QAction* start = Entry("Action_Playback_Start_NoIcon");
    QAction* pause = Entry("Action_Playback_Pause_NoIcon");
    QAction* next = Entry("Action_ShortCut_GlobalPosition_Next");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(next, nullptr);
    auto playing = [&] { return gmm->Status() == msPlaying && gmm->NextStartPlaybackTime() == 0; };

    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return start->isEnabled(); }, 5000));
    start->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(playing, 10000)) << "the show did not start";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > Second / 2; }, 10000));

    // Paused twice, each after the show ran on a while unread by this thread:
    // the pause stands at least as far as the clock was just before it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int64_t readAt = gmm->FineNow();
        const int64_t read = gmm->GetPlayPosition();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int64_t pausedAfter = gmm->FineNow();
        pause->trigger();
        ASSERT_EQ(gmm->Status(), msPaused);
        const int64_t paused = gmm->GetPlayPosition();
        EXPECT_GE(paused, read + (pausedAfter - readAt)) << "the pause went back to the position read last";
        // Paused, the position stands.
        TProgramHarness::RunFor(300);
        EXPECT_EQ(gmm->GetPlayPosition(), paused);
        EXPECT_EQ(gmm->Status(), msPaused);
        // Playing on goes on from there.
        start->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(playing, 10000));
        const int64_t resumed = gmm->GetPlayPosition();
        EXPECT_GE(resumed, paused);
        EXPECT_LT(resumed, paused + Second / 2) << "playing on did not go on from the pause";
        ASSERT_TRUE(
            TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > resumed + Second / 5; }, 10000));
    }

    // A locate while playing: a second on, whole milliseconds, and the show
    // plays on from there once the jump's stop is over.
    const int64_t before = gmm->GetPlayPosition();
    next->trigger();
    const int64_t located = gmm->GetPlayPosition();
    EXPECT_GE(located, before + Second - 10000);
    EXPECT_EQ(located % 10000, 0);
    EXPECT_NE(gmm->Status(), msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil(playing, 10000)) << "the show did not play on after the locate";
    const int64_t playedOn = gmm->GetPlayPosition();
    EXPECT_GE(playedOn, located);
    EXPECT_LT(playedOn, located + Second / 2);
    gmm->SetStatus(msStopped);
}

// Loop area from the play-mode menu: crossing the area's end, the show
// lands exactly on the area's start and plays on from there, over and over.
TEST_F(TProgramTransportTest, ALoopedAreaWrapsExactlyToItsStart) {
    TGlobalMediaManager* gmm = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShowOnTheComputersClock(QStringLiteral("Loop"), gmm));
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    constexpr int64_t AreaStart = 3 * Second + 12345;
    constexpr int64_t AreaStop = 4 * Second;
    timeline->SetAreaStart(AreaStart);
    timeline->SetAreaStop(AreaStop);
    ASSERT_EQ(timeline->AreaStart(), AreaStart);
    ASSERT_EQ(timeline->AreaStop(), AreaStop);
    QAction* loop = Entry("Action_Playback_Playmode_Looparea");
    ASSERT_NE(loop, nullptr);
    loop->trigger();
    ASSERT_EQ(Main->FPlaymode, pmLoopBereich);

    gmm->SetPlayPosition(AreaStop - Second / 2);
    QAction* start = Entry("Action_Playback_Start_NoIcon");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return start->isEnabled(); }, 5000));
    start->trigger();
    auto playing = [&] { return gmm->Status() == msPlaying && gmm->NextStartPlaybackTime() == 0; };
    ASSERT_TRUE(TProgramHarness::RunUntil(playing, 10000)) << "the show did not start";
    for (int wrap = 0; wrap < 2; ++wrap) {
        SCOPED_TRACE(wrap);
        int64_t furthest = 0;
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                furthest = std::max(furthest, gmm->GetPlayPosition());
                return gmm->Status() != msPlaying;
            },
            15000))
            << "no wrap, at " << gmm->GetPlayPosition();
        EXPECT_GE(furthest, AreaStop - Second / 10);
        EXPECT_LT(furthest, AreaStop + Second / 2) << "the show ran on past the area";
        EXPECT_EQ(gmm->GetPlayPosition(), AreaStart);
        ASSERT_TRUE(TProgramHarness::RunUntil(playing, 10000)) << "the show did not play on after the wrap";
        const int64_t playedOn = gmm->GetPlayPosition();
        EXPECT_GE(playedOn, AreaStart);
        EXPECT_LT(playedOn, AreaStart + Second / 2);
    }
    gmm->SetStatus(msStopped);
}

} // namespace programtransport
} // namespace marlith
