// The video engine's locks around loop players, with their real threads: a
// loop player starting leaves the pool to other objects while it pauses
// between its two video players, and the engine going while a loop player's
// thread unloads itself does not hang.

#include "MediaTestSupport.h"

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "support/RecordingVideoPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace marlith;

namespace looplockstest {

using TFakePlayer = marlith::test::TRecordingVideoPlayer;

// The pause before a loop player's second video player: a second.
class TEnvironment final : public TStreamingMediaEnvironment {
public:
    int32_t SleepTime_VideoLoaderSerializer() override { return 1000; }
    int32_t SleepTime_forVideoThread_PerFrame_InPreloadArea() override { return 100; }
    void WriteVideoSleepTime(const QString&, int32_t) override {}
};

bool WaitFor(const std::function<bool()>& Condition, int TimeOutMS) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class LoopPlayerLocks : public ::testing::Test {
protected:
    LoopPlayerLocks()
        : M(std::make_unique<TGlobal_VideoObjectsManager>(
              nullptr,
              [](TGlobal_VideoObjectsManager*, int32_t ID) { return std::make_unique<TFakePlayer>(ID, nullptr); },
              std::make_shared<TEnvironment>())) {
        // An endless loop of a 10 s video stream.
        Description.SetSourceName(QStringLiteral("/media/loop.mkv"));
        Description.Loop_NumLoops = -1;
        Description.MediaInformator()->AddMediaStreamInfos(test::VideoStream(0, 320, 180, 100000000));
        Description.SetVideoSourceIndex(0);
    }
    TZRL_AV_LoopAndPlaylist_Player* StartLoopPlayer(int32_t Address) {
        return M->Start_AV_LoopAndPlaylist_Player(&Description, gl::TTextureHandle{7}, Address, nullptr, false,
                                                  QString());
    }

    TZRL_StreamingMediaDataObject Description;
    std::unique_ptr<TGlobal_VideoObjectsManager> M;
};

// While a starting loop player pauses before its second video player, other
// objects are handed players and hand them back.
TEST_F(LoopPlayerLocks, AStartingLoopPlayerLeavesThePoolToOthers) {
    std::atomic<TZRL_AV_LoopAndPlaylist_Player*> loop{nullptr};
    std::thread loader([&] { loop = StartLoopPlayer(4); });
    // Its first video player is out: the pause has begun.
    ASSERT_TRUE(WaitFor([&] { return M->ActivePlayers().size() == 1; }, 10000));
    TZRL_StreamingMediaDataObject other;
    other.SetSourceName(QStringLiteral("/media/other.mkv"));
    IZRL_PooledVideoPlayer* player = M->StartVideoOnTexturePlayer(&other, {}, 9, nullptr, false, QString());
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(M->StopVideoOnTexturePlayer(player, false, true));
    // Still in the pause: the loop player's second video player is not out.
    EXPECT_EQ(M->ActivePlayers().size(), 1u) << "the other object waited for the loop player's start";
    loader.join();
    ASSERT_NE(loop.load(), nullptr);
    EXPECT_NE(loop.load()->VideoPlayer(0), nullptr);
    EXPECT_NE(loop.load()->VideoPlayer(1), nullptr);
}

// The engine goes while a loop player's thread unloads and frees the player:
// the thread takes the engine's mutex, and the player's end waits for the
// thread.
TEST_F(LoopPlayerLocks, TheEngineGoesWhileALoopPlayerUnloadsItself) {
    Description.Loop_NumLoops = 0;
    TZRL_AV_LoopAndPlaylist_Player* loop = StartLoopPlayer(4);
    ASSERT_NE(loop, nullptr);
    auto* a = static_cast<TFakePlayer*>(loop->VideoPlayer(0));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->FEnabled.load());
    // The player's thread wakes to unload itself and waits for the player's
    // lock, which the test holds until the engine has begun to go (it takes
    // the loop player's video player back first).
    loop->FPlayer_CS.lock();
    loop->ForceUnloadAndFreePlayer();
    std::atomic<bool> gone{false};
    std::thread ending([&] {
        M.reset();
        gone = true;
    });
    const bool begun = WaitFor([&] { return !a->FEnabled.load(); }, 10000);
    loop->FPlayer_CS.unlock();
    EXPECT_TRUE(begun);
    const bool ended = WaitFor([&] { return gone.load(); }, 30000);
    EXPECT_TRUE(ended) << "the engine's end hangs";
    if (ended) {
        ending.join();
    } else {
        // Left hanging for the process to end.
        ending.detach();
    }
}

} // namespace looplockstest
