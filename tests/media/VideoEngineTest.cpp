// The video objects manager's pool, its passes and the frame pass, on
// players that record what the manager asks of them.

#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "support/RecordingVideoPlayer.h"

#include <gtest/gtest.h>
#include <map>

using namespace marlith;

namespace videoenginetest {

using TFakePlayer = marlith::test::TRecordingVideoPlayer;

// Settings kept in memory; every write is counted.
class TEnvironment final : public TStreamingMediaEnvironment {
public:
    std::map<QString, int32_t> Written;
    // Tells a repeated write of the same value from no write at all, which the map alone can't
    // show.
    int Writes = 0;
    int32_t SleepTime_VideoLoaderSerializer() override { return 100; }
    int32_t SleepTime_forVideoThread_PerFrame_InPreloadArea() override { return 100; }
    void WriteVideoSleepTime(const QString& Key, int32_t Value) override {
        Written[Key] = Value;
        ++Writes;
    }
};

class VideoEngine : public ::testing::Test {
protected:
    // The manager calls the factory while it is being constructed, so the lists the lambda fills
    // are declared before it. The log sink is set afterwards: Log holds nothing from the
    // construction.
    VideoEngine()
        : Env(std::make_shared<TEnvironment>()),
          M(nullptr,
            [this](TGlobal_VideoObjectsManager*, int32_t ID) {
                // All players append to the same list, which therefore shows the order of calls
                // across players.
                auto p = std::make_unique<TFakePlayer>(ID, &Calls);
                // The manager owns the player; this pointer is only for looking. Players are made
                // in ID order, so the tests use an ID as the index here.
                Fakes.push_back(p.get());
                return p;
            },
            Env) {
        M.FLogSink = [this](const QString& T) { Log << T; };
        Description.SetSourceName(QStringLiteral("/media/clip.mkv"));
    }
    // The cast holds because the fixture's factory makes no other kind of player.
    TFakePlayer* Fake(IZRL_PooledVideoPlayer* P) { return static_cast<TFakePlayer*>(P); }
    // Each start uses the same description and an empty texture, so only the address tells the
    // starts apart.
    IZRL_PooledVideoPlayer* Start(int32_t Address) {
        return M.StartVideoOnTexturePlayer(&Description, {}, Address, nullptr, false, QString());
    }

    std::vector<int32_t> Calls;
    std::vector<TFakePlayer*> Fakes;
    std::shared_ptr<TEnvironment> Env;
    TGlobal_VideoObjectsManager M;
    TZRL_StreamingMediaDataObject Description;
    QStringList Log;
};

// A long operation (an export holds the busy count for its whole run) is
// no busy video; the exclusive hold of the command lists is.
TEST_F(VideoEngine, OnlyTheProgramsBusyStateCountsAsABusyVideo) {
    EXPECT_FALSE(M.UpdateIsAnyVideoBusy());
    {
        TBusyScope exporting;
        EXPECT_FALSE(M.UpdateIsAnyVideoBusy());
    }
    ChangeProgramBusyState(true);
    EXPECT_TRUE(M.UpdateIsAnyVideoBusy());
    EXPECT_TRUE(M.AnyVideoBusy());
    // The busy state belongs to the program and not to this manager; left on, it would reach the
    // tests that run later.
    ChangeProgramBusyState(false);
    EXPECT_FALSE(M.UpdateIsAnyVideoBusy());
}

TEST_F(VideoEngine, ThePoolGrowsByOneAndHandsPlayersBackInOrder) {
    // The eleven starts below need exactly ten players here: the first ten empty the pool and the
    // last one has to create a player.
    ASSERT_EQ(M.PlayersCount(), 10);
    std::vector<IZRL_PooledVideoPlayer*> started;
    for (int i = 0; i < 11; ++i)
        started.push_back(Start(i));
    EXPECT_EQ(M.PlayersCount(), 11);
    // IDs count from 0, so the eleventh player has ID 10 while the log line gives the new count,
    // 11.
    EXPECT_EQ(started[10]->ID(), 10);
    EXPECT_TRUE(Log.contains(QStringLiteral("Created new videoplayer [11]"))) << Log.join('\n').toStdString();
    EXPECT_EQ(M.Player(10), started[10]);
    // The most recently started first.
    EXPECT_EQ(M.ActivePlayers().front(), started[10]);

    // Handed back 7, 2, 10: the next starts take them in that order.
    for (int id : {7, 2, 10}) {
        // A copy, because stopping sets the caller's pointer to null; started keeps the address
        // for the comparisons further down.
        IZRL_PooledVideoPlayer* p = started[size_t(id)];
        EXPECT_TRUE(M.StopVideoOnTexturePlayer(p, false, true));
        EXPECT_EQ(p, nullptr);
    }
    // All other players are running, so the unused list holds just 7, 2 and 10, and it is served
    // from the front.
    EXPECT_EQ(Start(20)->ID(), 7);
    EXPECT_EQ(Start(21)->ID(), 2);
    EXPECT_EQ(Start(22)->ID(), 10);
    EXPECT_EQ(M.PlayersCount(), 11);

    // Asked to free a pooled player, the manager keeps it in the pool.
    IZRL_PooledVideoPlayer* p = started[3];
    EXPECT_TRUE(M.StopVideoOnTexturePlayer(p, true, false));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(M.UnusedPlayers().back(), started[3]);
    EXPECT_EQ(M.Player(3), started[3]);

    IZRL_PooledVideoPlayer* none = nullptr;
    // Stopping no player counts as success.
    EXPECT_TRUE(M.StopVideoOnTexturePlayer(none, false, true));
}

// A loop player hands its players back without a reset: at a crossfade
// weight of 0 and following its position. Handed out again as an ordinary
// player, such a player draws at full weight on the show's position.
TEST_F(VideoEngine, APlayerBackFromALoopPlayerStartsAfreshAsAnOrdinaryPlayer) {
    struct TLoopPosition final : IZRL_PlayerPositionSource {
        int64_t GetPlayPositionForPlayer(IZRL_PooledVideoPlayer*) override { return 0; }
    } loop;
    std::atomic<bool> loopClearing{false};
    IZRL_PooledVideoPlayer* p = Start(1);
    ASSERT_NE(p, nullptr);
    // Kept apart from p, which the stop sets to null.
    IZRL_PooledVideoPlayer* const used = p;
    // Puts the player by hand into the state a loop player leaves behind, with pointers to objects
    // outside the player.
    used->FPositionSource = &loop;
    used->FRenderFramesNeedsClearingPTR = &loopClearing;
    used->FRenderFramesBlendfactor = 0.0f;
    EXPECT_TRUE(M.StopVideoOnTexturePlayer(p, false, false));

    // The player went to the back of the unused list, behind the nine never started, so it comes
    // up on the tenth start.
    while (IZRL_PooledVideoPlayer* again = Start(2)) {
        if (again == used)
            break;
    }
    EXPECT_EQ(used->FPositionSource.load(), nullptr);
    // Back on the player's own flag: a pointer still on loopClearing would outlive that local.
    EXPECT_EQ(used->FRenderFramesNeedsClearingPTR.load(), &used->FDummyRenderFramesNeedsClearing);
    EXPECT_EQ(used->FRenderFramesBlendfactor.load(), 1.0f);
}

TEST_F(VideoEngine, AnEmptySourceGivesNoPlayerAndLeavesThePool) {
    TZRL_StreamingMediaDataObject empty;
    EXPECT_EQ(M.StartVideoOnTexturePlayer(&empty, {}, 1, nullptr, false, QString()), nullptr);
    EXPECT_EQ(M.StartVideoOnTexturePlayer(nullptr, {}, 1, nullptr, false, QString()), nullptr);
    // Still ten unused: the refusal comes without taking a player out of the pool, and without a
    // log line.
    EXPECT_EQ(M.UnusedPlayers().size(), 10u);
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(VideoEngine, ForcedUnloadParksEveryPlayerUnusedAtNoAddress) {
    for (int i = 0; i < 4; ++i)
        Start(i + 5);
    EXPECT_TRUE(M.CheckVideoGraphs(true, false));
    EXPECT_EQ(M.PlayersCount(), 10);
    EXPECT_EQ(M.UnusedPlayers().size(), 10u);
    EXPECT_TRUE(M.ActivePlayers().empty());
    // Covers the six players that were never started as well as the four that ran at addresses 5
    // to 8.
    for (TFakePlayer* f : Fakes) {
        EXPECT_EQ(f->FAddress, -1);
        EXPECT_FALSE(f->FTexture);
        EXPECT_FALSE(f->FEnabled);
    }
}

// A decoder's changed settings reload the running players that use that
// decoder (or whose decoder is not known), and only while the manager lives.
TEST_F(VideoEngine, DecoderSettingChangesReloadThePlayersOfThatDecoder) {
    // Addresses 1, 2 and 3 go to the players with IDs 0, 1 and 2, which is how Fakes is read
    // below.
    Fake(Start(1))->FUsedVideoFilter = QStringLiteral("avdec_h264");
    Fake(Start(2))->FUsedVideoFilter = QStringLiteral("vp8dec");
    Start(3); // decoder not known
    TZRL_DSFilterID h264;
    h264.Name = QStringLiteral("avdec_h264");
    {
        // A second manager without players, as its factory gives null. M registers after it, and
        // M's players must be the ones that reload.
        TGlobal_VideoObjectsManager other(nullptr, [](TGlobal_VideoObjectsManager*, int32_t) { return nullptr; },
                                          Env);
        other.ServeDecoderSettingChanges();
        M.ServeDecoderSettingChanges();
        ForceReloadPlayersUsing(&h264);
    }
    std::vector<int> reloads;
    for (int i = 0; i < 3; ++i)
        reloads.push_back(Fakes[size_t(i)]->FReloads);
    // By ID: the matching decoder reloads once, vp8dec stays as it is, and the unknown decoder
    // reloads to be sure.
    EXPECT_EQ(reloads, (std::vector<int>{1, 0, 1}));
    ForceReloadPlayersUsing(nullptr); // the last server went: logged, nothing reloaded
    EXPECT_EQ(Fakes[0]->FReloads, 1);
}

TEST_F(VideoEngine, ReleasingGraphsGivesUpAfterItsTimeOutAndNamesTheHolders) {
    M.FCheckVideoGraphsTimeOutMS = 50;
    // This player keeps its graph, so the wait can end only through the 50 ms time-out set above.
    Fakes[4]->FGraph = true;
    // Giving up still answers true; that a graph was held shows only in the log.
    EXPECT_TRUE(M.CheckVideoGraphs(false, true));
    ASSERT_FALSE(Log.isEmpty());
    EXPECT_TRUE(Log.last().contains(QStringLiteral("players: 4"))) << Log.last().toStdString();
}

TEST_F(VideoEngine, SleepTimesAreClampedAndWrittenOnlyWhenChanged) {
    // Counted from here, so that writes made during construction don't matter.
    const int writes = Env->Writes;
    struct {
        // What the setting must hold afterwards: 5000 is cut to 1000, -7 is raised to -1, and 250
        // passes unchanged.
        int32_t Set, Stored;
    } cases[] = {{5000, 1000}, {-7, -1}, {250, 250}};
    for (auto c : cases) {
        M.SetSleepTime_VideoLoaderSerializer(c.Set);
        EXPECT_EQ(M.SleepTime_VideoLoaderSerializer(), c.Stored);
        EXPECT_EQ(Env->Written[QStringLiteral("SleepTime_VideoLoaderSerializer")], c.Stored);
        M.SetSleepTime_forVideoThread_PerFrame_InPreloadArea(c.Set);
        EXPECT_EQ(M.SleepTime_forVideoThread_PerFrame_InPreloadArea(), c.Stored);
    }
    const int after = Env->Writes;
    // Three values for each of two settings, every one a change: six writes.
    EXPECT_EQ(after - writes, 6);
    // 250 is what the last case stored, so this call must not write again.
    M.SetSleepTime_VideoLoaderSerializer(250);
    EXPECT_EQ(Env->Writes, after);
}

TEST_F(VideoEngine, TriggersForAMissingAddressAnswerFalse) {
    // Both start as true, so the false values below prove that the call fills them in even when it
    // finds no player.
    bool exists = true, triggered = true;
    EXPECT_FALSE(M.TriggerStartForPlayerAtAddress(12, 1, -1, false, &exists, &triggered));
    EXPECT_FALSE(exists);
    EXPECT_FALSE(triggered);
    EXPECT_FALSE(M.TriggerPauseForPlayerAtAddress(12, 1, 0, false));
    EXPECT_FALSE(M.TriggerStopForPlayerAtAddress(12, 1, 0));
    EXPECT_FALSE(M.TriggerPlayPositionForPlayerAtAddress(12, 1));
    EXPECT_FALSE(M.TriggerPlayPositionRelativeForPlayerAtAddress(12, 1));
    EXPECT_EQ(M.CalcTimeUntilNextLoopVideoEndsMS(12, false, nullptr), 0);
    // Without a loop player the wanted 0.5 isn't taken up and the answer is the normal speed.
    EXPECT_DOUBLE_EQ(M.ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(0.5), 1.0);
}

TEST_F(VideoEngine, TheStatusTextListsRunningPlayersFromTheHighestID) {
    // Address 3 gets ID 0 and address 8 gets ID 1, so the listing from the highest ID puts address
    // 8 first.
    Start(3);
    Start(8);
    // Being synced gives this player's entry its star.
    Fakes[1]->FSynced = true;
    EXPECT_EQ(M.ActiveVideosInfoStr(), QStringLiteral("\r\n*V Videoplayer[Address: 8, GID: 1]: clip.mkv\r\n 25 fps"
                                                     "\r\nV Videoplayer[Address: 3, GID: 0]: clip.mkv\r\n 25 fps"));
}

TEST_F(VideoEngine, TheFramePassServesPriorityPlayersUpwardsThenTheRestDownwards) {
    // 0 and 2 ordinary, 1 and 3 priority (synced), 4 not ready.
    for (int id = 0; id < 5; ++id) {
        // Nothing is started here: the pass goes by readiness, not by whether a player has an
        // address.
        Fakes[size_t(id)]->FReady = id != 4;
        Fakes[size_t(id)]->FSynced = id == 1 || id == 3;
    }
    EXPECT_TRUE(M.RenderNewVideoFrames(-1, false));
    EXPECT_EQ(Calls, (std::vector<int32_t>{1, 3, 2, 0}));
    // A negative wait is no wait.
    EXPECT_EQ(Fakes[1]->FWaitSeen, (std::vector<int32_t>{0}));
    // A wait of 0 is enough, as the pass has already run to its end on this thread.
    EXPECT_TRUE(M.WaitForRenderNewVideoFramesFinished(0));
}

TEST_F(VideoEngine, TheFramePassWithoutAReadyPlayerAnswersFalse) {
    EXPECT_FALSE(M.RenderNewVideoFrames(10, false));
    EXPECT_TRUE(Calls.empty());
    Fakes[2]->FReady = true;
    // Ready but without a filter there is nothing to draw, so this player doesn't count either.
    Fakes[2]->FHasFilter = false;
    EXPECT_FALSE(M.RenderNewVideoFrames(10, false));
}

TEST_F(VideoEngine, TheRenderHelperThreadRunsThePass) {
    // Ending a pass that was never begun answers false.
    EXPECT_FALSE(M.Async_RenderNewVideoFrames_End());
    Fakes[5]->FReady = true;
    ASSERT_TRUE(M.Async_RenderNewVideoFrames_Begin(0, false));
    EXPECT_TRUE(M.Async_RenderNewVideoFrames_End());
    // Read only after the end call, since until then the helper thread may still be adding to the
    // list.
    EXPECT_EQ(Calls, (std::vector<int32_t>{5}));
}

} // namespace videoenginetest
