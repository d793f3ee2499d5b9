#include "audio/SoundOutputFakes.h"
#include "core/Global_Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace marlith {
namespace {

// 44.1 kHz stereo 16 bits, blocks of 100 ms (17,640 bytes, 4,410 frames).
constexpr int32_t BlockBytes = 17640;
constexpr int64_t BlockFrames = 4410;

class WavePlayerOnNullDevice : public ::testing::Test {
protected:
    // Each test's player has a name of its own: repeatable log lines are
    // kept down per kind (the player's name among it) for the whole process,
    // so a line one test made would hide the same line of the next.
    void SetUp() override {
        const QString name = QStringLiteral("WavePlayer[%1]").arg(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        Player = std::make_unique<TDirectSoundWavePlayer>(Rig.Manager.get(), 0, name, false);
        Player->SetHost(&Host);
        Player->SetBlockSizeMS(100);
        Player->SetBlockAnzahl(3);
        ASSERT_TRUE(Player->Initialize(0, QString(), 0, 2, 44100));
        ASSERT_EQ(Player->BlockSize(), BlockBytes);
    }
    void TearDown() override { Player.reset(); }
    void StartPlaying() {
        Player->SetStatus(msPaused);
        Player->ExecutePass();
        Player->SetStatus(msPlaying);
    }
    int64_t Ahead() const { return Player->BytesPrepared() - Player->PlayPosition() * 4; }
    void AdvanceMS(int64_t ms) { Rig.Clock.Advance(ms * 1000); }

    TNullSoundRig Rig;
    TFakePlayerHost Host;
    std::unique_ptr<TDirectSoundWavePlayer> Player;
};

TEST_F(WavePlayerOnNullDevice, FullPreparationWritesTheRingAndRefillsKeepItAhead)
{
    Player->SetStatus(msPaused);
    Player->ExecutePass();
    ASSERT_EQ(Host.Requests.size(), 1u);
    EXPECT_EQ(Host.Requests[0].Bytes, 3 * BlockBytes);
    EXPECT_TRUE(Host.Requests[0].ResetMixPosition);
    EXPECT_EQ(Player->NumDataBlocksAddedAtLastCall(), 3);
    EXPECT_TRUE(Player->WaitForBuffersPrepared(0));
    EXPECT_FALSE(Player->IsPlaying());

    Player->SetStatus(msPlaying);
    ASSERT_TRUE(Player->IsPlaying());
    int64_t last = 0;
    for (int step = 0; step < 40; ++step) {
        AdvanceMS(37);
        Player->ExecutePass();
        const int64_t position = Player->PlayPosition();
        EXPECT_GE(position, last) << "the position never goes back";
        last = position;
        EXPECT_GE(Ahead(), 2 * BlockBytes) << "step " << step;
        EXPECT_LE(Ahead(), 3 * BlockBytes) << "step " << step;
    }
    EXPECT_NEAR(double(last), 40 * 37 * 44.1, 2.0);
    EXPECT_EQ(Player->NumErrors(), 0);
    for (size_t i = 1; i < Host.Requests.size(); ++i) {
        EXPECT_EQ(Host.Requests[i].Bytes, BlockBytes);
        EXPECT_FALSE(Host.Requests[i].ResetMixPosition);
    }
}

// The device holds the ring and no more (a block per period): what a
// command changes is heard once the blocks queued before it have played,
// not a second ring later. A ring below 150 ms is raised to 150 ms.
TEST(WavePlayerDevices, TheDeviceHoldsTheRingAndNoMore)
{
    struct Case {
        int32_t BlockMS, Blocks;
        int64_t PeriodFrames;
    };
    for (const Case& c : {Case{500, 3, 22050}, Case{50, 2, 3307}, Case{100, 5, 4410}, Case{50, 20, 2205}}) {
        TNullSoundRig rig;
        TFakePlayerHost host;
        TDirectSoundWavePlayer player(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
        player.SetHost(&host);
        player.SetBlockSizeMS(c.BlockMS);
        player.SetBlockAnzahl(c.Blocks);
        ASSERT_TRUE(player.Initialize(0, QString(), 0, 2, 44100)) << c.BlockMS << " x " << c.Blocks;
        ASSERT_NE(player.Output(), nullptr);
        EXPECT_EQ(player.BlockSize(), c.PeriodFrames * 4) << c.BlockMS << " x " << c.Blocks;
        EXPECT_EQ(player.Output()->BufferFrames(), c.Blocks * c.PeriodFrames) << c.BlockMS << " x " << c.Blocks;
    }
}

// A sound server that takes its time over a new stream's first cycles
// starts the sound late: the show's position waits for the first frames
// played, so sound and position start together (it did run up to a block
// ahead of what was heard).
TEST_F(WavePlayerOnNullDevice, ThePositionWaitsForTheFirstFramesOfAStartedDevice)
{
    Rig.System->SetStalled(QStringLiteral("out0"), true);
    StartPlaying();
    for (int step = 0; step < 6; ++step) {
        AdvanceMS(50);
        Player->ExecutePass();
        EXPECT_EQ(Player->PlayPosition(), 0) << "at " << (step + 1) * 50 << " ms, before the device played";
    }
    Rig.System->SetStalled(QStringLiteral("out0"), false);
    for (int step = 0; step < 4; ++step) {
        AdvanceMS(50);
        Player->ExecutePass();
    }
    EXPECT_NEAR(double(Player->PlayPosition()), 200 * 44.1, 44.1 * 5) << "the position follows the device";
    EXPECT_EQ(Player->DeviceDropOuts(), 0);
}

TEST_F(WavePlayerOnNullDevice, AStalledMixerGivesOneCountedUnderrunAndAFullPreparationInPlace)
{
    StartPlaying();
    AdvanceMS(150);
    Player->ExecutePass();
    const int64_t before = Player->PlayPosition();
    AdvanceMS(1000); // no pass: the ring runs empty and the device underruns
    Player->ExecutePass();
    EXPECT_EQ(Player->NumErrors(), 1);
    ASSERT_FALSE(Host.Requests.empty());
    EXPECT_TRUE(Host.Requests.back().ResetMixPosition);
    EXPECT_EQ(Host.Requests.back().Bytes, 3 * BlockBytes);
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_GE(Player->PlayPosition(), before + BlockFrames) << "goes on from what was played";
    AdvanceMS(50);
    Player->ExecutePass();
    EXPECT_EQ(Player->NumErrors(), 1) << "counted once";
}

// A full preparation while playing whose mix came out incomplete (a decoder
// that missed the preparation's deadline) still starts the device with the
// ring it holds: the show plays on, and the device is not taken for lost.
TEST_F(WavePlayerOnNullDevice, AnIncompleteFullPreparationWhilePlayingStartsTheDevice)
{
    StartPlaying();
    AdvanceMS(150);
    Player->ExecutePass();
    Host.Complete = false;
    Player->SetNeedsFullPreparation(true);
    Player->ExecutePass();
    ASSERT_TRUE(Host.Requests.back().ResetMixPosition) << "the full preparation was made";
    Host.Complete = true;
    const int64_t before = Player->DeviceFramesPlayed();
    for (int step = 0; step < 30; ++step) {
        AdvanceMS(50);
        Player->ExecutePass();
    }
    EXPECT_FALSE(Player->DeviceLost());
    EXPECT_EQ(Player->DeviceDropOuts(), 0);
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_GE(Player->DeviceFramesPlayed(), before + 10 * BlockFrames) << "the device plays on";
}

// The stall watch does not compare the device's counts across a full
// preparation: the counts start afresh there and may come out as they were.
TEST_F(WavePlayerOnNullDevice, AFullPreparationIsNoStallOfTheDevice)
{
    StartPlaying();
    Player->CheckDeviceTakesFrames(); // the ring written, nothing played yet
    for (int step = 0; step < 8; ++step) {
        AdvanceMS(100);
        Player->ExecutePass();
    }
    Player->SetNeedsFullPreparation(true);
    Player->ExecutePass();
    Player->CheckDeviceTakesFrames(); // the same counts again, 800 ms later
    EXPECT_FALSE(Player->DeviceLost());
    EXPECT_EQ(Player->DeviceDropOuts(), 0);
    EXPECT_EQ(Player->NumErrors(), 0);
}

TEST_F(WavePlayerOnNullDevice, AnUnderrunWithSecondaryPlayersRestartsThemAll)
{
    Host.SecondaryActive = true;
    StartPlaying();
    const size_t requests = Host.Requests.size();
    AdvanceMS(1000);
    Player->ExecutePass();
    EXPECT_EQ(Host.ForcedStops, 1);
    EXPECT_EQ(Host.Requests.size(), requests) << "no preparation of its own";
}

TEST_F(WavePlayerOnNullDevice, ASuspendIsRecoveredCountedAndPreparedAgain)
{
    StartPlaying();
    AdvanceMS(50);
    static_cast<TClockedNullOutput*>(Player->Output())->Suspend();
    Player->ExecutePass();
    EXPECT_EQ(Player->NumErrors(), 1);
    EXPECT_TRUE(Host.Requests.back().ResetMixPosition);
    EXPECT_TRUE(Player->IsPlaying());
}

// A stream its sound server removed (its sink went away) recovers from each
// underrun and runs dry again at the next write: it plays nowhere, so once
// it has taken no frame for as long as a stalled device is given it is lost
// and opened again, and plays once its device is back. Underruns with frames
// taken between them (a loaded host) are no loss.
TEST_F(WavePlayerOnNullDevice, AStreamThatRunsDryAtEveryWriteIsLostAndOpenedAgain)
{
    StartPlaying();
    AdvanceMS(50);
    Player->ExecutePass();
    for (int i = 0; i < 3; ++i) {
        AdvanceMS(1000); // no pass: an underrun, then a full preparation written
        Player->ExecutePass();
    }
    EXPECT_EQ(Player->NumErrors(), 3);
    EXPECT_EQ(Player->DeviceLosses(), 0) << "underruns with frames taken between them";

    Rig.System->SetRemoved(QStringLiteral("out0"), true);
    int passes = 0;
    for (; passes < 30 && Player->DeviceLosses() == 0; ++passes) {
        AdvanceMS(100);
        Player->ExecutePass();
    }
    EXPECT_EQ(Player->DeviceLosses(), 1);
    EXPECT_LE(passes, 12) << "lost once the ring played out and it took no frame for 2 rings (600 ms)";
    const int64_t lostAt = Player->PlayPosition();
    AdvanceMS(200);
    Player->ExecutePass();
    EXPECT_GE(Player->PlayPosition(), lostAt + 2 * BlockFrames) << "the position runs on the clock";

    Rig.System->SetRemoved(QStringLiteral("out0"), false);
    AdvanceMS(Player->ReopenIntervalMS);
    ASSERT_TRUE(Player->ReopenLostDevice());
    const int32_t errors = Player->NumErrors();
    for (int i = 0; i < 10; ++i) {
        AdvanceMS(100);
        Player->ExecutePass();
    }
    EXPECT_EQ(Player->NumErrors(), errors) << "the reopened stream plays";
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_EQ(Player->DeviceLosses(), 1);
}

// While such a stream runs dry and until it is given up, and after, the
// position runs on with the clock: the show neither stands for the time the
// player takes to give the stream up nor falls behind by it for good.
TEST_F(WavePlayerOnNullDevice, AStreamThatRunsDryAtEveryWriteLeavesThePositionOnTheClock)
{
    StartPlaying();
    for (int i = 0; i < 5; ++i) {
        AdvanceMS(100);
        Player->ExecutePass();
    }
    const int64_t removedAt = Player->PlayPosition();
    Rig.System->SetRemoved(QStringLiteral("out0"), true);
    int64_t last = removedAt;
    for (int step = 1; step <= 20; ++step) {
        AdvanceMS(100);
        Player->ExecutePass();
        const int64_t position = Player->PlayPosition();
        const int64_t clock = removedAt + step * BlockFrames;
        EXPECT_GE(position, last) << "step " << step;
        EXPECT_GE(position, clock - 2 * BlockFrames) << "step " << step << ", lost " << Player->DeviceLosses();
        EXPECT_LE(position, clock + 3 * BlockFrames) << "step " << step;
        last = position;
    }
    EXPECT_EQ(Player->DeviceLosses(), 1);
}

// A stop hands the mixer the position the device reached: the ring it drops
// is not counted as played, whether it was never started (written while
// paused) or partly played.
TEST_F(WavePlayerOnNullDevice, AStopHandsOnThePositionPlayedNotTheRingItDrops)
{
    struct Case {
        const char* Name;
        int64_t PlayedMS; // -1: paused, never started
    };
    for (const Case& c : {Case{"ring written while paused", -1}, Case{"stopped while playing", 150}}) {
        SCOPED_TRACE(c.Name);
        Host.Followed = nullptr;
        TearDown();
        SetUp();
        Host.Followed = Player.get();
        Host.TakenPositions.clear();
        if (c.PlayedMS < 0) {
            Player->SetStatus(msPaused);
            Player->ExecutePass();
            ASSERT_GT(Player->BytesPrepared(), 0);
        } else {
            StartPlaying();
            AdvanceMS(c.PlayedMS);
            Player->ExecutePass();
        }
        Player->SetStatus(msStopped);
        ASSERT_FALSE(Host.TakenPositions.empty());
        const double played = c.PlayedMS < 0 ? 0.0 : double(c.PlayedMS) * 44.1;
        EXPECT_NEAR(double(Host.TakenPositions.back()), played, 2.0);
        EXPECT_EQ(Player->PlayPosition(), 0) << "rewound";
    }
    Host.Followed = nullptr;
}

TEST_F(WavePlayerOnNullDevice, HalfRateBackwardsPlaysAtHalfFrequencyAndCountsSourceSamples)
{
    Player->SetPlaybackRate(-0.5);
    EXPECT_EQ(Player->Frequency(), 22050u);
    StartPlaying();
    EXPECT_TRUE(Host.Requests.back().Backwards);
    for (int i = 0; i < 10; ++i) {
        AdvanceMS(40);
        Player->ExecutePass();
    }
    EXPECT_NEAR(double(Player->PlayPosition()), 400 * 44.1 / 2, 30.0);
    EXPECT_EQ(Player->NumErrors(), 0);
    for (const auto& r : Host.Requests)
        EXPECT_TRUE(r.Backwards);
}

TEST_F(WavePlayerOnNullDevice, RatesAreLimitedToTheDevicesFrequencies)
{
    struct Case {
        double Rate;
        double Limited;
        uint32_t Frequency;
    };
    for (const Case& c : {Case{1.0, 1.0, 44100}, Case{-0.01, -1000.0 / 44100, 1000},
                          Case{10.0, 200000.0 / 44100, 200000}, Case{-0.5, -0.5, 22050}}) {
        double rate = c.Rate;
        EXPECT_EQ(Player->CheckPlaybackRate(rate), c.Frequency) << c.Rate;
        EXPECT_DOUBLE_EQ(rate, c.Limited) << c.Rate;
    }
}

// A player whose device was released (as a stopped show releases it) keeps
// its rates within the guessed device limits: a rate of 0 (the project's
// lowest) gives no frequency near 0, for which the conversion buffers would
// take the memory of the whole machine.
TEST_F(WavePlayerOnNullDevice, RatesWithoutADeviceAreLimitedToTheGuessedFrequencies)
{
    Player->DeInitialize();
    for (auto [rate, frequency] : {std::pair{0.0, 1000u}, {-1e-6, 1000u}, {-1.0, 44100u}, {10.0, 100000u}}) {
        Player->SetPlaybackRate(rate);
        EXPECT_EQ(Player->Frequency(), frequency) << rate;
    }
}

TEST_F(WavePlayerOnNullDevice, VolumeInHundredthsOfADecibel)
{
    for (auto [volume, db] : {std::pair{100, 0}, {50, -602}, {1, -4000}, {0, -10000}, {-5, -10000}, {150, 0}}) {
        Player->SetVolume(volume);
        EXPECT_EQ(Player->VolumeHundredthsDB(), db) << volume;
    }
}

TEST_F(WavePlayerOnNullDevice, FormatSettersClampOnlyWhileStopped)
{
    Player->SetChannels(12);
    EXPECT_EQ(Player->Channels(), 9);
    EXPECT_EQ(Player->ChannelMask(), 0x73Fu);
    for (auto [channels, mask] : {std::pair{1, 0x1u}, {3, 0xBu}, {5, 0x3Bu}, {7, 0x13Fu}, {0, 0x1u}}) {
        Player->SetChannels(channels);
        EXPECT_EQ(Player->ChannelMask(), mask) << channels;
    }
    Player->SetChannels(2);
    Player->SetSampleRate(500);
    EXPECT_EQ(Player->SampleRate(), 11025);
    Player->SetSampleRate(44100);
    Player->SetBlockAnzahl(50);
    EXPECT_EQ(Player->BlockAnzahl(), 20);
    Player->SetBlockSizeMS(20);
    EXPECT_EQ(Player->BlockSizeMS(), 50);
    Player->SetBlockAnzahl(2);
    EXPECT_EQ(Player->BlockSizeMS(), 75) << "a ring of at least 150 ms";
    EXPECT_EQ(Player->BlockSize(), 3307 * 4);

    StartPlaying();
    Player->SetChannels(4);
    Player->SetBlockAnzahl(5);
    Player->SetBitsPerSampleFormat(abps32bitFloat);
    EXPECT_EQ(Player->Channels(), 2);
    EXPECT_EQ(Player->BlockAnzahl(), 2);
    EXPECT_EQ(Player->BitsPerSampleFormat(), abps16bitInt);
}

TEST_F(WavePlayerOnNullDevice, AWaitForPreparedBuffersEndsAtANewRequest)
{
    Player->SetStatus(msPaused);
    Host.NewRequest = true;
    EXPECT_FALSE(Player->WaitForBuffersPrepared(60000));
}

TEST(WavePlayerDevices, ByNameAndByNumber)
{
    TNullSoundRig rig(2);
    TFakePlayerHost host;
    TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
    TDirectSoundWavePlayer b(rig.Manager.get(), 1, QStringLiteral("WavePlayer[B]"), false);
    a.SetDevName(QStringLiteral("no such device"));
    EXPECT_EQ(a.DevID(), 0) << "the main output falls back to the first device";
    b.SetDevName(QStringLiteral("no such device"));
    EXPECT_EQ(b.DevID(), -1);
    EXPECT_EQ(b.Actual_DevDescr(), QStringLiteral("[-1] OFFline!!! [no such device]"));
    b.SetDevName(QStringLiteral("OUTPUT OUT1"));
    EXPECT_EQ(b.DevID(), 1);
    EXPECT_EQ(b.Actual_DevDescr(), QStringLiteral("[1] Clocked null output out1"));
    b.SetDevName(QString());
    b.SetDevID(7);
    EXPECT_EQ(b.Actual_DevDescr(), QStringLiteral("[7] device not found []"));
}

// The lines the log hook was given while a test ran.
QStringList LoggedLines;
void KeepLoggedLine(const QString& Text, bool, const QString&, bool) { LoggedLines.append(Text); }
// The log's lines go to LoggedLines (emptied first) while it lives; the
// hook set before comes back however the test ends.
struct TKeepLoggedLines {
    TKeepLoggedLines() : HookBefore(GetLogHook()) {
        LoggedLines.clear();
        SetLogHook(&KeepLoggedLine);
    }
    ~TKeepLoggedLines() { SetLogHook(HookBefore); }
    TKeepLoggedLines(const TKeepLoggedLines&) = delete;
    TKeepLoggedLines& operator=(const TKeepLoggedLines&) = delete;
    const TLogHookProc HookBefore;
};

// A named device that is not listed (the interface was unplugged before the
// start): the main output plays on the system's default output, never on the
// discard device listed first, and says so once however often it is set up
// again. The name is kept and the device taken up once it is listed again.
TEST(WavePlayerDevices, TheMainOutputWithoutItsNamedDevicePlaysOnTheDefaultOutputAndSaysSo)
{
    TNullSoundRig rig(0);
    TNullSoundSystem::TDevice discard = TNullSoundSystem::NullDevice(QStringLiteral("null"));
    discard.Descr.Description = QStringLiteral("Discard all samples");
    rig.System->AddDevice(discard);
    TNullSoundSystem::TDevice server = TNullSoundSystem::NullDevice(QStringLiteral("default"));
    server.Descr.Description = QStringLiteral("Default output");
    rig.System->AddDevice(server);
    const TKeepLoggedLines kept;

    TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
    a.SetDevName(QStringLiteral("USB interface"));
    EXPECT_EQ(a.DevID(), 1) << a.Actual_DevDescr().toStdString();
    EXPECT_EQ(a.DevName(), QStringLiteral("USB interface"));
    EXPECT_TRUE(a.Actual_DevDescr().contains(QStringLiteral("[USB interface] not found")))
        << a.Actual_DevDescr().toStdString();
    EXPECT_TRUE(a.Initialize(0, a.DevName(), a.DevID(), 2, 44100));
    a.SetDevID(-1);
    EXPECT_EQ(a.DevID(), 1);
    const auto told = [] {
        return std::count_if(LoggedLines.begin(), LoggedLines.end(), [](const QString& Line) {
            return Line.contains(QStringLiteral("[USB interface] not found")) &&
                   Line.contains(QStringLiteral("[Default output]"));
        });
    };
    EXPECT_EQ(told(), 1) << LoggedLines.join(QLatin1Char('\n')).toStdString();

    TNullSoundSystem::TDevice usb = TNullSoundSystem::NullDevice(QStringLiteral("hw:CARD=USB,DEV=0"));
    usb.Descr.Description = QStringLiteral("USB interface, USB Audio");
    rig.System->AddDevice(usb);
    rig.Manager->DeInitializeDirectSound(); // the next set-up lists the devices afresh
    a.SetDevID(-1);
    EXPECT_EQ(a.DevID(), 2);
    EXPECT_EQ(a.Actual_DevDescr(), QStringLiteral("[2] USB interface, USB Audio"));
}

// A device that does not open does not stop the show: the player goes on as
// with a lost device (counted once) and opens it at the next initialisation.
// The position of a stream whose device went away is read many times a
// second (by the show's clock, the mixer and the player's thread) before a
// pass gives the stream up: the failing read is logged once, not at every
// read.
TEST_F(WavePlayerOnNullDevice, AFailingPositionReadIsLoggedOnce)
{
    StartPlaying();
    AdvanceMS(50);
    Player->ExecutePass();
    RealtimeLog().Drain();
    const TKeepLoggedLines kept;
    Rig.System->SetUnplugged(QStringLiteral("out0"), true);
    const int64_t posted = RealtimeLog().Offered();
    for (int i = 0; i < 10; ++i) {
        AdvanceMS(20);
        Player->PlayPosition();
    }
    EXPECT_EQ(RealtimeLog().Offered() - posted, 1) << "lines posted by the reads";
    RealtimeLog().Drain();
    EXPECT_EQ(LoggedLines.filter(QStringLiteral("GetCurrentPosition failed")).size(), 1) << LoggedLines.join(u'\n').toStdString();
    EXPECT_FALSE(Player->DeviceLost()) << "only a pass gives the stream up";
}

TEST(WavePlayerDevices, AFailedSetUpIsTriedAgainAtTheNextInitialisation)
{
    TNullSoundRig rig(1);
    TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
    rig.System->Devices()[0].FailsToOpen = true;
    EXPECT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
    EXPECT_TRUE(a.DeviceLost());
    EXPECT_EQ(a.DeviceLosses(), 1);
    EXPECT_EQ(a.Output(), nullptr);
    rig.System->Devices()[0].FailsToOpen = false;
    EXPECT_TRUE(a.Initialize(0, QString(), 0, 2, 48000));
    EXPECT_TRUE(a.Initialized());
    EXPECT_FALSE(a.DeviceLost());
    EXPECT_NE(a.Output(), nullptr);
}

TEST(WavePlayerDevices, ASilencedPlayerStaysSilentWhenTheRateChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    TManualSoundDeviceClock clock;
    auto system = std::make_unique<TNullSoundSystem>(&clock);
    system->AddDevice(TNullSoundSystem::WaveFileDevice(QStringLiteral("file"), path));
    TDirectSoundManager manager(std::move(system), &clock);
    QObject form;
    manager.SetOutputForm(&form);
    TFakePlayerHost host;
    {
        TDirectSoundWavePlayer a(&manager, 0, QStringLiteral("WavePlayer[A]"), false);
        a.SetHost(&host);
        ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
        a.SetVolume(0);
        a.SetPlaybackRate(0.5);
        EXPECT_EQ(a.VolumeHundredthsDB(), -10000);
        a.SetStatus(msPaused);
        a.ExecutePass();
        a.SetStatus(msPlaying);
        for (int i = 0; i < 5; ++i) {
            clock.Advance(100000);
            a.ExecutePass();
        }
        a.SetStatus(msStopped);
        manager.DeInitializeDirectSound();
    }
    manager.SetOutputForm(nullptr);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll().mid(44);
    ASSERT_GT(data.size(), 40000);
    EXPECT_EQ(data.count('\0'), data.size()) << "nothing audible was played";
}

// A device that reports its position in steps, as a sound server does per
// cycle (or while it is held up): between two steps the program's clock moves
// on and so does the extrapolated position, up to the last prepared byte.
// That is no underrun while the device still holds frames: the ring is
// refilled in place, nothing is thrown away and nothing is counted.
TEST(WavePlayerDevices, ThePositionRunningAheadOfAStepwiseDeviceIsNoUnderrun)
{
    TManualSoundDeviceClock deviceClock, programClock;
    auto system = std::make_unique<TNullSoundSystem>(&deviceClock);
    system->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("out0")));
    TDirectSoundManager manager(std::move(system), &programClock);
    QObject form;
    manager.SetOutputForm(&form);
    TFakePlayerHost host;
    {
        TDirectSoundWavePlayer a(&manager, 0, QStringLiteral("WavePlayer[A]"), false);
        a.SetHost(&host);
        a.SetBlockSizeMS(100);
        a.SetBlockAnzahl(3);
        ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
        a.SetStatus(msPaused);
        a.ExecutePass();
        a.SetStatus(msPlaying);
        // Two blocks played; the device's step is read, one block is left.
        deviceClock.Advance(200000);
        programClock.Advance(200000);
        EXPECT_EQ(a.PlayPosition(), 2 * BlockFrames);
        // The device holds its step while the program's clock moves a block on.
        programClock.Advance(100000);
        a.ExecutePass();
        EXPECT_EQ(a.NumErrors(), 0);
        EXPECT_EQ(host.Requests.size(), 3u) << "two refills, no second preparation";
        EXPECT_FALSE(host.Requests.back().ResetMixPosition);
        EXPECT_EQ(a.Output()->Delay(), 3 * BlockFrames) << "the queued block was kept";
        EXPECT_TRUE(a.IsPlaying());
        a.SetStatus(msStopped);
    }
    manager.SetOutputForm(nullptr);
}

// The rate changed while the device holds a step: the time since the step
// was played at the old rate, and so is the sound queued before the change.
// The position neither jumps at the change nor runs at the new rate over
// that sound.
TEST(WavePlayerDevices, ARateChangeBetweenTwoStepsOfTheDeviceKeepsThePositionOnTheQueuedSound)
{
    TManualSoundDeviceClock deviceClock, programClock;
    auto system = std::make_unique<TNullSoundSystem>(&deviceClock);
    system->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("out0")));
    TDirectSoundManager manager(std::move(system), &programClock);
    QObject form;
    manager.SetOutputForm(&form);
    TFakePlayerHost host;
    struct TCase {
        double To;
    };
    for (const TCase c : {TCase{2.0}, TCase{0.5}}) {
        SCOPED_TRACE(c.To);
        TDirectSoundWavePlayer a(&manager, 0, QStringLiteral("WavePlayer[A]"), false);
        a.SetHost(&host);
        a.SetBlockSizeMS(100);
        a.SetBlockAnzahl(3);
        ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
        a.SetStatus(msPaused);
        a.ExecutePass();
        a.SetStatus(msPlaying);
        deviceClock.Advance(200000);
        programClock.Advance(200000);
        EXPECT_EQ(a.PlayPosition(), 2 * BlockFrames);
        // The device holds its step while the program's clock moves on.
        programClock.Advance(50000);
        EXPECT_EQ(a.PlayPosition(), 2 * BlockFrames + BlockFrames / 2);
        a.SetPlaybackRate(c.To);
        EXPECT_EQ(a.PlayPosition(), 2 * BlockFrames + BlockFrames / 2) << "the position jumped at the change";
        // The block still queued was converted at 1.0 and plays at 1.0.
        programClock.Advance(30000);
        EXPECT_EQ(a.PlayPosition(), 2 * BlockFrames + BlockFrames * 8 / 10);
        a.SetStatus(msStopped);
    }
    manager.SetOutputForm(nullptr);
}

// Slowed down while the ring converted at twice the rate still plays: the
// device's steps over it count at twice the rate, and the position is not
// held back to the clock of the new rate.
TEST(WavePlayerDevices, SlowedDownTheSoundQueuedAtTheFasterRateCountsAtItsRate)
{
    TManualSoundDeviceClock deviceClock, programClock;
    auto system = std::make_unique<TNullSoundSystem>(&deviceClock);
    system->AddDevice(TNullSoundSystem::NullDevice(QStringLiteral("out0")));
    TDirectSoundManager manager(std::move(system), &programClock);
    QObject form;
    manager.SetOutputForm(&form);
    TFakePlayerHost host;
    {
        TDirectSoundWavePlayer a(&manager, 0, QStringLiteral("WavePlayer[A]"), false);
        a.SetHost(&host);
        a.SetBlockSizeMS(100);
        a.SetBlockAnzahl(4);
        ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
        a.SetPlaybackRate(2.0);
        a.SetStatus(msPaused);
        a.ExecutePass();
        a.SetStatus(msPlaying);
        // The ring holds 400 ms of the show: 200 ms of the device. The
        // converter holds back some frames of its first block, which maps
        // the device's frames to a few dozen source frames more.
        deviceClock.Advance(20000);
        programClock.Advance(20000);
        const int64_t changed = a.PlayPosition();
        EXPECT_NEAR(double(changed), 2 * 882, 50.0);
        a.SetPlaybackRate(1.0);
        // 150 ms of the device more: 300 ms of the show.
        deviceClock.Advance(150000);
        programClock.Advance(150000);
        EXPECT_NEAR(double(a.PlayPosition() - changed), 2 * 6615, 50.0) << "held to the clock of the new rate";
        a.SetStatus(msStopped);
    }
    manager.SetOutputForm(nullptr);
}

TEST(WavePlayerDevices, ARefillTheMixerCannotMakeIsSilenceNeverTheBlockBefore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("played.wav"));
    TNullSoundRig rig(1);
    rig.System->Devices()[0] = TNullSoundSystem::WaveFileDevice(QStringLiteral("out0"), path);
    TFakePlayerHost host;
    host.DistinctBlocks = true;
    {
        TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), false);
        a.SetHost(&host);
        a.SetBlockSizeMS(100);
        a.SetBlockAnzahl(3);
        ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
        a.SetStatus(msPaused);
        a.ExecutePass();
        a.SetStatus(msPlaying);
        for (int step = 0; step < 12; ++step) {
            rig.Clock.Advance(100000);
            if (step == 4)
                host.FailRequests = 1;
            a.ExecutePass();
        }
        EXPECT_EQ(host.FailRequests, 0) << "the failing request was made";
        a.SetStatus(msStopped);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll().mid(44);
    const auto* s = reinterpret_cast<const int16_t*>(data.constData());
    const int64_t frames = data.size() / 4;
    ASSERT_GT(frames, 8 * BlockFrames);
    // Every block the host made once, the failed one as silence.
    int64_t silent = 0;
    std::map<int16_t, int64_t> framesOfValue;
    for (int64_t f = 0; f < frames; ++f) {
        if (s[2 * f] == 0)
            ++silent;
        else
            ++framesOfValue[s[2 * f]];
    }
    EXPECT_EQ(silent, BlockFrames);
    for (const auto& [value, count] : framesOfValue)
        EXPECT_LE(count, value == host.Sample ? 3 * BlockFrames : BlockFrames) << "block " << value - host.Sample;
}

// A stream its sound server removed runs dry at every write until the
// player gives it up. Meanwhile the thread's loop (run here a turn at a time
// on the test's clock) mixes for it at most once a refill period of that
// clock, though the mixer's tools set up for each preparation signal the
// thread, and whether the show plays on this player alone (a full
// preparation each pass) or with others (the mixer is asked to restart them
// all). What the player logs of it is said once, not once a pass.
TEST_F(WavePlayerOnNullDevice, ARemovedStreamIsMixedForAtMostOnceARefillPeriodOfTheClockAndToldOnce)
{
    const struct {
        const char* What;
        bool OthersPlay;
    } cases[] = {{"this player alone", false}, {"with other players", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Player->SetStatus(msStopped);
        Rig.System->SetRemoved(QStringLiteral("out0"), false);
        if (Player->DeviceLost()) {
            AdvanceMS(TDirectSoundWavePlayer::ReopenIntervalMS);
            ASSERT_TRUE(Player->ReopenLostDevice());
        }
        Host.Prepares = Player.get();
        Host.SecondaryActive = c.OthersPlay;
        StartPlaying();
        ASSERT_TRUE(Player->IsPlaying());
        AdvanceMS(50);
        ASSERT_TRUE(Player->ThreadStep()) << "a refill pass";
        Rig.System->SetRemoved(QStringLiteral("out0"), true);
        RealtimeLog().Drain();
        const int64_t linesBefore = RealtimeLog().Offered();
        const int32_t mixesBefore = Host.RequestCount.load();
        // The block played meanwhile makes room: the next pass writes.
        AdvanceMS(100);
        int64_t deadMS = 100, linesWhileDead = 0;
        int passes = 0;
        for (int step = 0; step < 200 && !Player->DeviceLost(); ++step) {
            linesWhileDead = RealtimeLog().Offered() - linesBefore;
            AdvanceMS(10);
            deadMS += 10;
            passes += Player->ThreadStep() ? 1 : 0;
        }
        ASSERT_TRUE(Player->DeviceLost()) << "the removed stream was not given up";
        const int32_t mixes = Host.RequestCount.load() - mixesBefore;
        EXPECT_GT(mixes, 0);
        // A pass that finds the stream prepared after the last one's
        // recovery writes a block and leaves it dry again: two passes a
        // period at most, one of them mixing.
        const int64_t periods = deadMS / Player->RefillPeriodMS();
        EXPECT_LE(mixes, periods + 3) << passes << " passes in " << deadMS << " ms";
        EXPECT_LE(passes, 2 * periods + 3) << mixes << " mixes in " << deadMS << " ms";
        EXPECT_LE(linesWhileDead, 6) << "lines before it was given up";
        EXPECT_LE(RealtimeLog().Offered() - linesBefore, linesWhileDead + 4) << "lines of giving it up";
        RealtimeLog().Drain();
    }
}

TEST(WavePlayerThread, PlaysOnItsOwnThreadUntilStopped)
{
    TNullSoundRig rig(1);
    TFakePlayerHost host;
    TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), true);
    a.SetHost(&host);
    ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
    a.SetStatus(msPaused);
    ASSERT_TRUE(a.WaitForBuffersPrepared(10000));
    a.SetStatus(msPlaying);
    EXPECT_EQ(a.Status(), msPlaying);
    a.SetStatus(msStopped);
    EXPECT_EQ(a.PlayPosition(), 0);
}

// A stream that runs dry at every write (its sound server removed it) is
// prepared afresh at most once a refill period while the player waits to
// give it up: its thread does not mix the whole ring again and again as fast
// as the processor allows. The clock stands once the ring has played out, so
// the stream is never given up.
TEST(WavePlayerThread, AStreamThatRunsDryAtEveryWriteDoesNotKeepItsThreadBusy)
{
    TNullSoundRig rig(1);
    TFakePlayerHost host;
    TDirectSoundWavePlayer a(rig.Manager.get(), 0, QStringLiteral("WavePlayer[A]"), true);
    a.SetHost(&host);
    a.SetBlockSizeMS(100);
    a.SetBlockAnzahl(3);
    ASSERT_TRUE(a.Initialize(0, QString(), 0, 2, 44100));
    a.SetStatus(msPaused);
    ASSERT_TRUE(a.WaitForBuffersPrepared(10000));
    a.SetStatus(msPlaying);
    rig.System->SetRemoved(QStringLiteral("out0"), true);
    const int32_t before = host.RequestCount.load();
    rig.Clock.Advance(400 * 1000); // the ring plays out; the next write runs dry
    // A refill period is a third of a block (33 ms): 300 ms hold 9 of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int32_t requests = host.RequestCount.load() - before;
    a.SetStatus(msStopped);
    EXPECT_GT(requests, 0) << "the stream was not prepared again";
    EXPECT_LE(requests, 20);
    EXPECT_EQ(a.DeviceLosses(), 0);
}

} // namespace
} // namespace marlith
