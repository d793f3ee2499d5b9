/*
 * Runs a real player against real GStreamer pipelines, while the scene, the objects manager and
 * the renderer are fakes that count calls or hand out a position. A test describes a command,
 * assigns it, enables the player and then polls, because the player's own thread does the opening,
 * seeking and unloading. The fixture installs a log hook, so log lines serve as evidence of which
 * path the player took. Where time-outs matter, a manual clock replaces real time. Each test takes
 * its player down through Finish before the command, clock or server it uses goes out of scope.
 */
#include "support/ClipServer.h"
#include "MediaTestSupport.h"
#include "VideoRenderFakes.h"
#include "support/MediaClips.h"

#include "core/Global_Log.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_VideoOnTexture_Player.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace videoplayertest {

// Milliseconds to the reference time units used for positions, so MS(200) - MS(20) is the same as
// MS(180).
constexpr int64_t MS(int64_t V) { return V * ZRL_RefTimePerMS; }

// Guards Lines: the hook can run on the player's thread while the test thread searches or clears
// the list.
std::mutex LinesCS;
QStringList Lines;
// The log hook that SetUp installs. Setting PLAYER_TEST_LOG in the environment, even to an empty
// value, also prints each line to stderr.
void KeepLine(const QString& Text, bool, const QString&, bool) {
    std::lock_guard lock(LinesCS);
    Lines << Text;
    if (qEnvironmentVariableIsSet("PLAYER_TEST_LOG"))
        fprintf(stderr, "%s\n", qPrintable(Text));
}
void ClearLog() {
    std::lock_guard lock(LinesCS);
    Lines.clear();
}
// A plain substring match. The expected texts can therefore start at "], " and leave out whatever
// prefix the player puts before it.
bool LogHas(const QString& Part) {
    std::lock_guard lock(LinesCS);
    return std::any_of(Lines.begin(), Lines.end(), [&](const QString& l) { return l.contains(Part); });
}

// A timeline that stands still until a test writes Position. The members are atomic because the
// test thread and the player thread both use them.
class TFakeScene final : public IZRL_VideoPlayerScene {
public:
    std::atomic<int64_t> Position{0};
    std::atomic<int> ImageUpdates{0};
    int64_t GetPlayPosition() override { return Position; }
    TMediaStatus Status() override { return msPlaying; }
    void ForceObjectDeviceImageUpdate(int32_t) override { ++ImageUpdates; }
};

// Counts the requests that reach the player's owner. FNumBusyPlayers, which the tests also read,
// is inherited from the interface.
class TFakeObjectsManager final : public IZRL_VideoObjectsManager {
public:
    std::atomic<int> SerialUnloads{0};
    std::atomic<int> FreeMemoryRequests{0};
    void SetSerialUnload() override { ++SerialUnloads; }
    // Reports 0 because nothing is really freed; the tests look at the request count.
    int64_t Multibuffer_ClearHalfBufferToFreeRAM() override {
        ++FreeMemoryRequests;
        return 0;
    }
};

// Keeps the list of registered players, so that a test can see when a player enters and leaves it.
class TFakeRenderer final : public IZRL_VideoPlayerRenderer {
public:
    TFakeVideoDevice Device;
    std::mutex CS;
    std::vector<TZRL_VideoPlayer*> Players;
    bool D3D_DeviceIfAny() override { return true; }
    IZRL_VideoRenderFilterDevice* VideoFilterDevice() override { return &Device; }
    // Adding a player twice leaves a single entry, so repeated registration does no harm to the
    // list.
    void VideoPlayerAdd(TZRL_VideoPlayer* P) override {
        std::lock_guard lock(CS);
        if (std::find(Players.begin(), Players.end(), P) == Players.end())
            Players.push_back(P);
    }
    // Removing a player that is not listed changes nothing.
    void VideoPlayerRemove(TZRL_VideoPlayer* P) override {
        std::lock_guard lock(CS);
        Players.erase(std::remove(Players.begin(), Players.end(), P), Players.end());
    }
    // Compares the pointer without following it.
    bool Lists(TZRL_VideoPlayer* P) {
        std::lock_guard lock(CS);
        return std::find(Players.begin(), Players.end(), P) != Players.end();
    }
};

// Time that passes only when somebody waits or sleeps: a wait that is not
// answered within a few real milliseconds counts as its whole time-out.
class TManualClock final : public TZRLClock {
public:
    std::atomic<int64_t> Now{0};
    int64_t NowMS() override { return Now; }
    int64_t NowMicroseconds() override { return Now * 1000; }
    // The caller holds Lock; it is released while the condition waits and held again whenever
    // Ready runs.
    bool WaitUntil(std::condition_variable& Cond, std::unique_lock<std::mutex>& Lock, int64_t TimeOutMS,
                   const std::function<bool()>& Ready) override {
        // A condition that already holds costs no clock time.
        if (Ready())
            return true;
        // Real waiting is capped at 20 ms. An unanswered wait of 300000 ms thus returns after
        // about 20 real milliseconds with Now moved on by 300000.
        Cond.wait_for(Lock, std::chrono::milliseconds(std::min<int64_t>(TimeOutMS, 20)), Ready);
        if (!Ready())
            Now += TimeOutMS;
        // Asked afresh, so a condition that came true just after the clock moved still counts as
        // met.
        return Ready();
    }
    // Returns at once, so loops that sleep between checks run through their whole time limit
    // quickly. Yield, in contrast, gives up the processor and leaves Now alone.
    void Sleep(int64_t MS) override { Now += MS; }
    void Yield() override { std::this_thread::yield(); }
};

// A player whose seeks are recorded and whose state changes a test can
// hold up; its state queries can be made to stay intermediate.
class TTestPlayer final : public TZRL_VideoOnTexture_Player {
public:
    // The thread starts once this class is whole: it calls the hooks below.
    TTestPlayer(IZRL_VideoObjectsManager* Objects, IZRL_VideoPlayerScene* Scene, IZRL_VideoPlayerRenderer* Renderer,
                int32_t ID, TZRLClock* Clock)
        : TZRL_VideoOnTexture_Player(Objects, Scene, Renderer, ID, Clock, TStartLater{}) {
        // Must stay in this constructor: while the base class is being constructed, virtual calls
        // would not reach the overrides below and CS would not exist yet.
        Start();
    }
    // Guards Seeks, Block and Blocked. The atomics below are used without it.
    std::mutex CS;
    std::condition_variable Changed;
    std::vector<int64_t> Seeks;
    // Block is the test's request to hold up state changes, Blocked the player's answer that one
    // is being held. Blocked stays set after Release.
    bool Block = false, Blocked = false;
    std::atomic<bool> AlwaysIntermediate{false};
    std::atomic<int> StateQueries{0};

    // Hands out a copy and leaves the list as it is, so a test detects a new seek by comparing
    // sizes before and after.
    std::vector<int64_t> TakeSeeks() {
        std::lock_guard lock(CS);
        return Seeks;
    }
    // Returns false if no state change has arrived within 30 real seconds.
    bool WaitBlocked() {
        std::unique_lock lock(CS);
        return Changed.wait_for(lock, std::chrono::seconds(30), [&] { return Blocked; });
    }
    // Wakes the held state change and lets later ones pass, since Block stays false.
    void Release() {
        std::lock_guard lock(CS);
        Block = false;
        Changed.notify_all();
    }

protected:
    HRESULT GraphGetState(int TimeOutMS, TZRL_FilterState& State) override {
        ++StateQueries;
        // Returns at once without touching State or the clock. Any time a test sees passing then
        // comes from the waiting done by the caller.
        if (AlwaysIntermediate)
            return VFW_S_STATE_INTERMEDIATE;
        return TZRL_VideoOnTexture_Player::GraphGetState(TimeOutMS, State);
    }
    // Holds the calling thread here while Block is set, which stands for a pipeline call that does
    // not return.
    HRESULT GraphSetState(gst::TPipelineState State) override {
        {
            // The lock ends with this inner block, so the real state change runs without CS and
            // cannot stall a test that asks for the seeks.
            std::unique_lock lock(CS);
            if (Block) {
                Blocked = true;
                Changed.notify_all();
                // Gives up after 60 real seconds, so a test that fails before Release does not
                // hang for good.
                Changed.wait_for(lock, std::chrono::seconds(60), [&] { return !Block; });
            }
        }
        return TZRL_VideoOnTexture_Player::GraphSetState(State);
    }
    HRESULT GraphSetPositions(int64_t Current, bool SetCurrent, int64_t Stop, bool SetStop) override {
        {
            std::lock_guard lock(CS);
            // A call that changes just the stop position is not counted as a seek. The entry is
            // made before the base class carries the seek out.
            if (SetCurrent)
                Seeks.push_back(Current);
        }
        return TZRL_VideoOnTexture_Player::GraphSetPositions(Current, SetCurrent, Stop, SetStop);
    }
};

// Polls a condition the player thread brings about, at most 20 s.
template <typename F>
bool Eventually(F Condition) {
    // 2000 rounds of 10 ms make the 20 s. This is real time, also for a player that runs on a
    // manual clock.
    for (int i = 0; i < 2000; ++i) {
        if (Condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the final sleep.
    return Condition();
}

// Owns everything the player points to. The players are locals of the test bodies, so they are
// gone before TearDown runs and before these members are destroyed.
class VideoPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gst::InitializeGStreamer());
        // Registers a pointer to a fixture member, so TearDown has to withdraw it before the
        // fixture dies.
        SetEmptyMediaStreamInfos(&FEmpty);
        // Has to be read before the next line replaces the hook, or TearDown could not restore it.
        FOldHook = GetLogHook();
        SetLogHook(KeepLine);
        // Drops what earlier tests logged, so LogHas cannot match their lines.
        std::lock_guard lock(LinesCS);
        Lines.clear();
    }
    void TearDown() override {
        SetLogHook(FOldHook);
        SetEmptyMediaStreamInfos(nullptr);
    }
    // Makes the clip on first use and reuses the file afterwards, also in later runs if it is
    // still there. The mutex keeps two callers from writing it at once.
    static QString Clip() {
        static std::mutex cs;
        std::lock_guard lock(cs);
        const QString name = MediaTestFile(QStringLiteral("player/video.mkv"));
        if (!QFileInfo::exists(name)) {
            TClipRecipe r;
            // Video only, which matches the audio index of -1 that Describe sets.
            r.Audio = false;
            QString error;
            EXPECT_TRUE(MakeMediaClip(name, r, &error)) << error.toStdString();
        }
        return name;
    }
    // A command's description of the clip: one second on the timeline.
    void Describe(TZRL_StreamingMediaDataObject& D, const QString& Source, int32_t VideoIndex) {
        D.SetSourceName(Source);
        D.SetVideoSourceIndex(VideoIndex);
        D.SetAudioSourceIndex(-1);
        D.SetEndPos(MS(1000));
        // Far behind the latest position a test sets, 800 ms, so the timeline does not cause an
        // unload by itself.
        D.SetUnLoadPos(MS(60000));
        // The media layer has looked at the source, as for any command.
        D.CheckForUpdate();
    }
    // Returns a player that has finished its first pass and is idle, with nothing assigned. Tests
    // can therefore change its settings without racing against the start-up.
    std::unique_ptr<TTestPlayer> NewPlayer(TZRLClock* Clock = nullptr) {
        auto p = std::make_unique<TTestPlayer>(&FObjects, &FScene, &FRenderer, 1, Clock);
        // The first pass builds the pipeline; a disabled player then reports
        // itself idle.
        p->SetEnabled(false, false);
        // Without this wait a test could assign its command while the pipeline is still being
        // built.
        EXPECT_TRUE(p->PlayerIdleAndUnloadedEvent().WaitFor(20000));
        return p;
    }
    // Destroy returns false while the player's thread has not ended, so its result is checked
    // before the object is deleted. It may be called again after such a refusal.
    static void Finish(std::unique_ptr<TTestPlayer>& P) {
        EXPECT_TRUE(P->Destroy());
        P.reset();
    }

    TZRL_MediaStreamInfos FEmpty{-1};
    TLogHookProc FOldHook = nullptr;
    TGlobal_streamingMEDIAObjectsManager FManager{CreateGStreamerFilterCatalogue(nullptr),
                                                  std::make_shared<TFakeMediaEnvironment>()};
    // The player gets plain pointers to these three fakes, so they have to outlive it.
    TFakeScene FScene;
    TFakeObjectsManager FObjects;
    TFakeRenderer FRenderer;
};

// One full life of a player: load, start, play along the timeline, jump back and unload.
TEST_F(VideoPlayer, OpensRunsFollowsTheTimelineAndUnloadsWhenDisabled) {
    auto player = NewPlayer();
    TZRL_StreamingMediaDataObject command;
    Describe(command, Clip(), 0);
    player->SetAssignedStreamingMediaDataObject(&command);
    // The second argument makes the call wait for the outcome, which is why Loaded can be checked
    // right after it without polling.
    player->SetEnabled(true, true);
    ASSERT_TRUE(player->Loaded()) << player->LastOpenResult();
    EXPECT_EQ(player->LastOpenResult(), S_OK);
    EXPECT_TRUE(FRenderer.Lists(player.get()));
    // The end comes from the command, where Describe set 1000 ms.
    EXPECT_EQ(player->Position_Ende(), MS(1000));
    // The graph's elements by name: the video sink the graph holds.
    auto* sink = static_cast<GstElement*>(player->FindFilterByName(QStringLiteral("KTR ZRL_VideoRenderer")));
    ASSERT_NE(sink, nullptr);
    ASSERT_TRUE(GST_IS_ELEMENT(sink));
    EXPECT_STREQ(GST_OBJECT_NAME(sink), "KTR ZRL_VideoRenderer");
    EXPECT_EQ(player->FindFilterByName(QStringLiteral("no such filter")), nullptr);
    // The first pass pauses, seeks to the start and runs the pipeline.
    ASSERT_TRUE(Eventually([&] { return player->StartUpSequenceDone(); }));
    EXPECT_EQ(player->Status(), msPlaying);
    ASSERT_FALSE(player->TakeSeeks().empty());
    // The scene stands at 0 here, and the first seek goes exactly there, with no half frame taken
    // off.
    EXPECT_EQ(player->TakeSeeks().front(), 0);
    EXPECT_TRUE(Eventually([&] { return player->FramesDelivered() > 0; }));
    // A local file has nothing to download.
    EXPECT_FALSE(player->GetVideoInfoStr().contains(QStringLiteral("Download status"))) << player->GetVideoInfoStr().toStdString();
    // The sink holds each frame until the timeline reaches it: moving on
    // lets the frames up to there through.
    FScene.Position = MS(800);
    // A frame lasts 40 ms, so 800 ms covers 800 / 40 = 20 frames.
    EXPECT_TRUE(Eventually([&] { return player->FramesDelivered() >= 20; }));
    // The frame that starts at 800 ms is the 21st, and one more is tolerated. A sink that did not
    // hold frames back could run on through all 25 of the described second.
    EXPECT_LE(player->FramesDelivered(), 22u);
    // A jump back on the timeline is sought half a frame early.
    const size_t before = player->TakeSeeks().size();
    // The position has to change before the resync is asked for, so that the new seek is worked
    // out from 200 ms.
    FScene.Position = MS(200);
    player->ForceResync(false);
    ASSERT_TRUE(Eventually([&] { return player->TakeSeeks().size() > before; }));
    // Half of a 40 ms frame is 20 ms, so the target is 200 - 20 = 180 ms.
    EXPECT_EQ(player->TakeSeeks().back(), MS(200) - MS(20));
    EXPECT_EQ(player->Seeked_ActualPosition(), MS(180));
    // Disabling unloads.
    player->SetEnabled(false, true);
    EXPECT_TRUE(player->PlayerIdleAndUnloadedEvent().IsSet());
    // Polled, because closing the pipeline and leaving the renderer's list are done by the
    // player's thread and may come after the idle event.
    EXPECT_TRUE(Eventually([&] { return player->Status() == msClosed && !FRenderer.Lists(player.get()); }));
    EXPECT_FALSE(player->Loaded());
    EXPECT_GE(FObjects.SerialUnloads.load(), 1);
    // Back at zero: whatever the player added to the busy count while working has been taken off
    // again.
    EXPECT_EQ(FObjects.FNumBusyPlayers.load(), 0);
    Finish(player);
}

TEST_F(VideoPlayer, AClipReadOverTheNetworkTellsItsDownloadStatus) {
    // Declared before the player, so the server is still there if a failed assertion leaves the
    // test early and the player is destroyed on the way out.
    TClipServer server(Clip());
    // Makes the size at least 2 when counted in whole Kb, so the total checked below is not zero.
    ASSERT_GT(server.Size(), 2048);
    // A global source filter chosen elsewhere would read the URL as a file.
    FManager.SetDefault_SourceCodec(QString());
    auto player = NewPlayer();
    TZRL_StreamingMediaDataObject command;
    Describe(command, server.Url("video.mkv"), 0);
    player->SetAssignedStreamingMediaDataObject(&command);
    player->SetEnabled(true, true);
    ASSERT_TRUE(player->Loaded()) << player->LastOpenResult();
    ASSERT_TRUE(Eventually([&] { return player->StartUpSequenceDone(); }));
    // Integer division rounds down: a clip of 5000 bytes would be expected as "4Kb total".
    const QString total = QString::number(server.Size() / 1024) + QStringLiteral("Kb total");
    QString text;
    // The text is kept outside the lambda, so a failure prints the last one seen.
    EXPECT_TRUE(Eventually([&] {
        text = player->GetVideoInfoStr();
        return text.contains(QStringLiteral("\r\n  Download status: ")) && text.endsWith(total);
    })) << text.toStdString();
    Finish(player);
}

TEST_F(VideoPlayer, AStreamAddressPlaysThroughTheProgramsOwnSource) {
    TClipServer server(Clip());
    // Cleared for the same reason as in the previous test: a global source filter would take
    // precedence over the choice checked here.
    FManager.SetDefault_SourceCodec(QString());
    auto player = NewPlayer();
    TZRL_StreamingMediaDataObject command;
    // The server is the same as before; the form of the address is what leads to the other source,
    // as the factory name below shows.
    Describe(command, server.Url("live.nsv/1"), 0);
    player->SetAssignedStreamingMediaDataObject(&command);
    player->SetEnabled(true, true);
    ASSERT_TRUE(player->Loaded()) << player->LastOpenResult();
    ASSERT_NE(player->GetSource(), nullptr);
    EXPECT_EQ(player->GetSource()->FactoryName(), QStringLiteral("ktrurlsource"));
    ASSERT_TRUE(Eventually([&] { return player->StartUpSequenceDone(); }));
    QString text;
    EXPECT_TRUE(Eventually([&] {
        text = player->GetVideoInfoStr();
        return text.contains(QStringLiteral(" Buffer: "));
    })) << text.toStdString();
    Finish(player);
}

// Both cases fail to open, and both must leave the player idle, closed and off the renderer's list
// instead of letting SetEnabled run into its limit.
TEST_F(VideoPlayer, ASourceThatCannotOpenLeavesThePlayerIdle) {
    struct Case {
        const char* Name;
        bool Missing;
        int32_t VideoIndex;
        HRESULT Want;
    } cases[] = {
        {"no video stream", false, -1, E_ABORT},
        {"missing file", true, 0, E_FAIL},
    };
    // Each case gets its own clock and player, so neither time nor state carries over.
    for (const Case& c : cases) {
        // The clock stands still while nobody waits: SetEnabled can only end
        // because the player reported itself idle, not at its 60 s limit.
        TManualClock clock;
        auto player = NewPlayer(&clock);
        TZRL_StreamingMediaDataObject command;
        Describe(command, c.Missing ? MediaTestFile(QStringLiteral("player/missing.mkv")) : Clip(), c.VideoIndex);
        player->SetAssignedStreamingMediaDataObject(&command);
        player->SetEnabled(true, true);
        EXPECT_TRUE(player->PlayerIdleAndUnloadedEvent().IsSet()) << c.Name;
        EXPECT_LT(clock.NowMS(), 60000) << c.Name;
        // Polled separately from the idle event above, since this flag also tells that loading
        // failed.
        EXPECT_TRUE(Eventually([&] { return player->PlayerLoadingFailedAndIdle(); })) << c.Name;
        EXPECT_FALSE(player->Loaded()) << c.Name;
        // A source without a video stream has to give exactly E_ABORT. For the missing file any
        // failure code will do, and E_FAIL in the table just selects that branch.
        if (c.Want == E_ABORT)
            EXPECT_EQ(player->LastOpenResult(), E_ABORT) << c.Name;
        else
            EXPECT_TRUE(FAILED(player->LastOpenResult())) << c.Name;
        EXPECT_EQ(player->Status(), msClosed);
        EXPECT_FALSE(FRenderer.Lists(player.get()));
        Finish(player);
    }
}

// A multibuffer that cannot ready the record a store gave back for the
// decoder's next picture (here: no picture format yet to size it by, as
// when memory runs out) asks the player's video engine to free memory, and
// keeps the picture it stored.
TEST_F(VideoPlayer, AMultibufferShortOfMemoryAsksTheVideoEngineToFreeSome) {
    // The player stays disabled without a command, so no decoder adds pictures and the counts
    // below come from this one store.
    auto player = NewPlayer();
    TZRL_VideoRenderFilter* filter = player->VideoRenderFilter();
    ASSERT_NE(filter, nullptr) << "the first pass made no video renderer";
    auto picture = std::make_shared<TZRL_VideoSampleData>();
    ASSERT_TRUE(picture->Initialize(D3DFMT_A8R8G8B8, 16, 16, 4));
    // A second reference, so the picture stays alive here whatever the store does with record.
    TZRL_VideoSampleDataPtr record = picture;
    filter->Multibuffer().StoreSample(record, MS(40));
    EXPECT_EQ(FObjects.FreeMemoryRequests.load(), 1);
    EXPECT_EQ(filter->Multibuffer().NumSamplesUsed(), 1) << "the stored picture went";
    Finish(player);
}

// Holds the player's thread inside a state change, then checks that waits and Destroy still end
// and that the object is not given up while its thread runs.
TEST_F(VideoPlayer, APipelineCallThatNeverReturnsKeepsThePlayerAlive) {
    TManualClock clock;
    auto player = NewPlayer(&clock);
    TZRL_StreamingMediaDataObject command;
    Describe(command, Clip(), 0);
    player->SetAssignedStreamingMediaDataObject(&command);
    {
        // Set before the player is enabled, so the first state change of the load is already
        // caught.
        std::lock_guard lock(player->CS);
        player->Block = true;
    }
    // Does not wait for the outcome, which could not come while the thread is held.
    player->SetEnabled(true, false);
    // From here on the player's thread is known to sit inside GraphSetState, so the calls below
    // really meet a stuck thread.
    ASSERT_TRUE(player->WaitBlocked());

    // A state wait of 300 s ends after 120 s.
    player->AlwaysIntermediate = true;
    // Starts as S_OK, so the intermediate result checked below must have been written by the call.
    HRESULT r = S_OK;
    // Compared after the wait: giving up early must not leave an extra busy player behind.
    const int32_t busyBefore = FObjects.FNumBusyPlayers.load();
    const int64_t start = clock.NowMS();
    player->WaitForFilterState(r, 300000);
    EXPECT_EQ(r, VFW_S_STATE_INTERMEDIATE);
    EXPECT_GE(clock.NowMS() - start, 120000);
    // The upper bound shows that the wait stops at its own 120 s limit, with less than a second on
    // top, and does not use the 300 s asked for.
    EXPECT_LT(clock.NowMS() - start, 121000);
    EXPECT_EQ(FObjects.FNumBusyPlayers.load(), busyBefore);
    // Destroy below then gets the pipeline's real state again.
    player->AlwaysIntermediate = false;

    // Destroy gives up within its bounds and keeps the player.
    const int64_t destroyStart = clock.NowMS();
    EXPECT_FALSE(player->Destroy());
    // Destroy may use up both of its waits, one before and one after it stops the pipeline; the
    // 2000 ms are slack for shorter waits.
    EXPECT_LE(clock.NowMS() - destroyStart, player->FDestroyWaitMS + player->FDestroyWaitAfterStopMS + 2000);
    EXPECT_TRUE(LogHas(QStringLiteral("the player is kept")));
    // The thread is still inside the held call, which is why Destroy had to refuse.
    EXPECT_FALSE(player->PlayerExecuteFinishedEvent().IsSet());
    // Once the call returns the thread ends and the player can go.
    player->Release();
    // Here Destroy runs a second time and has to succeed.
    Finish(player);
}

// The player's own description follows the command's: some changes are
// taken over while the video plays, others reload it.
TEST_F(VideoPlayer, ChangesOfTheCommandsDescriptionAdjustOrReload) {
    auto player = NewPlayer();
    TZRL_StreamingMediaDataObject command;
    Describe(command, Clip(), 0);
    // Makes the command's own multibuffer values count, so that changing them below is noticed.
    command.VideoMultibufferEnginge_UseGlobalSettings = false;
    command.VideoMultibufferEnginge_BufferLengthTotal = MS(1000);
    player->SetAssignedAddress(3);
    player->SetAssignedStreamingMediaDataObject(&command);
    player->SetEnabled(true, true);
    ASSERT_TRUE(Eventually([&] { return player->StartUpSequenceDone(); }));

    // Change runs on the test thread and alters the command or the player, Log is the line
    // expected in answer, and Reload tells whether the pipeline has to be unloaded for it.
    struct Case {
        const char* Name;
        std::function<void()> Change;
        const char* Log;
        bool Reload;
    } cases[] = {
        {"frame blending", [&] { command.VideoMultibufferEnginge_FrameBlendingTechnique = fbtSinusBlend; },
         "], MediaData.Multibuffer settings differ from command -> Adjusting...", false},
        {"buffer length", [&] { command.VideoMultibufferEnginge_BufferLengthTotal = MS(2000); },
         "], MediaData differs from command -> RELOADING...", true},
        {"destination of one pixel", [&] { player->SetDestinationRects({QRect(0, 0, 1, 1)}); },
         "], PLAYING, Video destination data[0] wrong -> RELOADING...", true},
        {"source", [&] { Describe(command, MediaTestFile(QStringLiteral("player/other.mkv")), 0); },
         "], MediaData.SOURCE settings differ from command -> RELOADING...", true},
    };
    for (const Case& c : cases) {
        // Waits until a reload caused by the previous case is over. Its log lines and unloads
        // would otherwise be taken for those of this case.
        ASSERT_TRUE(Eventually([&] { return player->Loaded() && player->StartUpSequenceDone(); })) << c.Name;
        ClearLog();
        // Read before the change, because the player's thread may react as soon as it is made.
        const int unloads = FObjects.SerialUnloads.load();
        c.Change();
        player->TriggerUpdateStreamingMediaDataObject();
        EXPECT_TRUE(Eventually([&] { return LogHas(QLatin1String(c.Log)); })) << c.Name;
        // A reload shows as a higher unload count, an adjustment as an unchanged one.
        if (c.Reload)
            EXPECT_TRUE(Eventually([&] { return FObjects.SerialUnloads.load() > unloads; })) << c.Name;
        else
            EXPECT_EQ(FObjects.SerialUnloads.load(), unloads) << c.Name;
        // Takes back the one-pixel rectangle, which would otherwise make the player reload again.
        // For the other cases there is nothing to take back.
        player->SetDestinationRects({});
        // The command now names a clip that nothing here creates, so going round again would fail
        // at the wait for a loaded player.
        if (std::string(c.Name) == "source")
            break;
    }
    EXPECT_GE(FScene.ImageUpdates.load(), 1);

    // A deleted command resets the player's copy, which then stays unloaded.
    Describe(command, Clip(), 0);
    // Brings the player back from the source that could not be loaded, so that the reset below
    // starts from a playing clip.
    player->TriggerUpdateStreamingMediaDataObject();
    ASSERT_TRUE(Eventually([&] { return player->Loaded() && player->StartUpSequenceDone(); }));
    // A null command stands for a deleted one. The player empties its own copy and does not look
    // at the old command again.
    player->ForcePlayerDataUpdate(nullptr);
    EXPECT_TRUE(Eventually([&] {
        return LogHas(QStringLiteral("], MediaData reset from (deleted) command -> UN-/RELOADING..."));
    }));
    EXPECT_TRUE(Eventually([&] { return !player->Loaded() && player->PlayerLoadingFailedAndIdle(); }));
    EXPECT_TRUE(player->OwnDescription()->SourceName().isEmpty());
    Finish(player);
}

// During shutdown a changed command must be neither adjusted to nor reloaded.
TEST_F(VideoPlayer, AtShutdownTheMediaDataCheckOnlyClearsRequests) {
    struct TShuttingDown final : TStreamingMediaDataHooks {
        std::atomic<bool> Now{false};
        bool ProgramIsShuttingDown() override { return Now; }
    } hooks;
    // Registers a pointer to a local object for the whole process, so it has to be withdrawn
    // before the test returns.
    SetStreamingMediaDataHooks(&hooks);
    auto player = NewPlayer();
    TZRL_StreamingMediaDataObject command;
    Describe(command, Clip(), 0);
    player->SetAssignedStreamingMediaDataObject(&command);
    player->SetEnabled(true, true);
    ASSERT_TRUE(Eventually([&] { return player->Loaded() && player->StartUpSequenceDone(); }));

    // A change that would reload, checked while the program closes: the
    // request is dropped, the own description stays and the player stops
    // counting as enabled. (The player's own passes release the pipeline
    // then and leave the check to this call.)
    ClearLog();
    // Set before the command changes, so no pass of the player can see the new source while the
    // program still counts as running.
    hooks.Now = true;
    Describe(command, MediaTestFile(QStringLiteral("player/other.mkv")), 0);
    player->TriggerUpdateStreamingMediaDataObject();
    // Called directly on the test thread, so its effects can be checked at once without polling.
    player->CheckMediaDataUpdate();
    EXPECT_FALSE(player->GetEnabled());
    // The own copy still names the old clip although the command already names another.
    EXPECT_EQ(player->OwnDescription()->SourceName(), Clip());
    // The log was cleared before the change, so these two checks cover both the reload and the
    // adjust messages.
    EXPECT_FALSE(LogHas(QStringLiteral("RELOADING")));
    EXPECT_FALSE(LogHas(QStringLiteral("differ")));
    hooks.Now = false;
    // The player's thread may still ask the hooks, so it has to end before they are taken away.
    Finish(player);
    SetStreamingMediaDataHooks(nullptr);
}

} // namespace videoplayertest
