// The mixer and its players as the program makes them (the players are the
// sound manager's own, each on its own thread) over clocked null devices
// that a test clock drives: a device pulled and plugged in again during a
// show, a refill that finds the reader list held, a clip deleted while the
// show plays.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Global_Log.h"
#include "core/RealtimeLog.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "support/MediaClips.h"
#include "support/SanitizerBuild.h"
#include "support/WavFile.h"
#include "audio/SoundOutputFakes.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace marlith {
namespace {

using namespace marlith::test;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = 44100;
constexpr int64_t BlockFrames = Rate / 10; // blocks of 100 ms
constexpr int32_t BlockBytes = int32_t(BlockFrames) * 4;

// Waits (in real time, bounded) until Done holds.
bool WaitUntil(const std::function<bool()>& Done, int64_t TimeOutMS = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledTimeOutMS(int(TimeOutMS)));
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The idle pass writes the player's lines through the log hook: the
// program's own, into the in-memory log.
struct TProgramLogHook {
    TLogHookProc Before = GetLogHook();
    TProgramLogHook() { SetLogHook(&LogMessage); }
    ~TProgramLogHook() { SetLogHook(Before); }
};

// How often Text stands in the in-memory log.
int LogCount(const QString& Text) { return int(MemoryLog().count(Text)); }

class WaveMixerOnNullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Device 0 records what it plays; device 1 is a plain null device.
        Rig.System->Devices()[0] =
            TNullSoundSystem::WaveFileDevice(QStringLiteral("out0"), Dir.filePath(QStringLiteral("played.wav")));
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
        Mixer = std::make_unique<TWaveMixer>(Rig.Manager.get());
        Mixer->MixingHooks.CommandListManager = [this] { return Commands.get(); };
        Mixer->Hooks.MediaStatus = [this] { return Media; };
        Mixer->Hooks.SyncToPCClockNoAudio = [] { return false; };
        Mixer->Hooks.NowMS = [this] { return Rig.Clock.NowMicroseconds() / 1000; };
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(Rate);
        Mixer->SetBlockSizeMS(100);
        Mixer->SetBlockAnzahl(3);
        Mixer->SetMainVolume(1024);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, false);
        Mixer->SetDevNAMEForWavePlayerNr(0, Rig.Manager->GetDirectSoundDeviceDescr(0).Description);
        Player = dynamic_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
        ASSERT_NE(Player, nullptr) << "the mixer plays on the sound manager's own players";
    }
    void TearDown() override {
        if (Mixer)
            Mixer->SetStatus(msStopped);
        Mixer.reset(); // the readers hold the volume lists: they end first
        Commands.reset();
        SetShowModelServices(nullptr);
    }

    // A 441 Hz sine clip on address 0 from Start for Length.
    TWaveReferenceCommand* AddSineClip(const QString& Name, int64_t Start, int64_t Length) {
        QByteArray pcm;
        const int64_t frames = Length / (Second / Rate) + Rate;
        for (int64_t f = 0; f < frames; ++f) {
            const int16_t v = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * 441.0 * double(f) / Rate)));
            pcm.append(reinterpret_cast<const char*>(&v), 2);
            pcm.append(reinterpret_cast<const char*>(&v), 2);
        }
        const QString path = Dir.filePath(Name);
        EXPECT_TRUE(test::WriteWavFile(path, pcm, 2, Rate, 16));
        auto* c = NewCommand<TWaveReferenceCommand>(Commands.get());
        c->SetAddress(0);
        c->SetWaveDateiName(path);
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(Start);
        c->SetDauer(Length);
        return c;
    }

    void Play() {
        Media = msPlaying;
        Mixer->ForceStreamsUpdate();
        Mixer->SetStatus(msPlaying);
        ASSERT_EQ(Mixer->ActualStatus(), msPlaying);
        ASSERT_TRUE(WaitUntil([&] { return Player->IsPlaying(); }));
    }
    // Moves the test clock on by MS in steps of 10 ms, running the idle pass
    // after each and letting the player's thread keep its ring ahead (or
    // find its device gone); a thread that does neither within the wait
    // fails the test. Each position the mixer reports is handed to Seen.
    void Run(int64_t MS, const std::function<void(int64_t)>& Seen = {}) {
        for (int64_t t = 0; t < MS; t += 10) {
            Rig.Clock.Advance(10000);
            Mixer->IdleAction(0);
            if (!WaitUntil([&] {
                    return Player->DeviceLost() ||
                           (Player->IsPlaying() && !Player->NeedsFullPreparation() &&
                            Player->BytesPrepared() - Player->PlayPosition() * 4 >= 2 * BlockBytes);
                })) {
                ADD_FAILURE() << "the player's thread did not keep its ring two blocks ahead (" << t
                              << " ms into " << MS << " ms)";
                return;
            }
            if (Seen)
                Seen(Mixer->UpdatePlayposition());
        }
    }
    int64_t ClockPosition() { return (Rig.Clock.NowMicroseconds() - StartUs) * 10; }
    // Keeps the furthest position seen and notes one that went back.
    std::function<void(int64_t)> SeenPosition = [this](int64_t P) {
        Backwards = Backwards || P < Last;
        Last = std::max(Last, P);
    };
    int64_t Last = 0;
    bool Backwards = false;

    QTemporaryDir Dir;
    TNullSoundRig Rig{2};
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    std::unique_ptr<TWaveMixer> Mixer;
    TDirectSoundWavePlayer* Player = nullptr;
    TMediaStatus Media = msStopped;
    int64_t StartUs = 0;
};

TEST_F(WaveMixerOnNullDevice, APulledDeviceKeepsThePositionRunningAndThePlayerResumesInStep) {
    Play();
    StartUs = Rig.Clock.NowMicroseconds();
    int64_t last = 0;
    bool backwards = false;
    auto seen = [&](int64_t P) {
        backwards = backwards || P < last;
        last = std::max(last, P);
    };
    Run(10500, seen);
    EXPECT_EQ(Player->NumErrors(), 0);

    Rig.System->SetUnplugged(QStringLiteral("out0"), true);
    Run(2000, seen);
    EXPECT_TRUE(Player->DeviceLost());
    EXPECT_EQ(Player->DeviceLosses(), 1) << "counted once, however long it is gone";
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_NEAR(double(last), double(ClockPosition()), double(Second) / 5) << "runs on with the clock";

    Rig.System->SetUnplugged(QStringLiteral("out0"), false);
    Run(2500, seen);
    EXPECT_FALSE(Player->DeviceLost()) << "reopened by the idle pass";
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_EQ(Player->DeviceLosses(), 1);
    EXPECT_FALSE(backwards) << "the position never moved back";
    EXPECT_GT(last, 14 * Second);
    EXPECT_NEAR(double(last), double(ClockPosition()), double(Second) / 5) << "in step with the show again";
    // It plays on from there: the device is fed again.
    const int64_t before = Player->DeviceFramesPlayed();
    Run(500);
    EXPECT_GT(Player->DeviceFramesPlayed(), before + BlockFrames);
}

// A sink that stays connected but takes no frames (nothing drives it) is a
// drop-out like a pulled device: counted and logged, and the show's clock
// does not stand still with it.
TEST_F(WaveMixerOnNullDevice, ASinkThatTakesNoFramesIsACountedDropOutAndTheClockRunsOn) {
    Play();
    StartUs = Rig.Clock.NowMicroseconds();
    int64_t last = 0;
    auto seen = [&](int64_t P) { last = std::max(last, P); };
    Run(1500, seen);
    ASSERT_EQ(Player->NumErrors(), 0);
    RealtimeLog().Drain(); // what earlier passes queued
    ClearMemoryLog();
    TProgramLogHook programLog;

    Rig.System->SetStalled(QStringLiteral("out0"), true);
    // The player's thread watches the device between its waits for room (in
    // real time): the test clock goes on in steps it has time to see.
    for (int step = 0; step < 40 && !Player->DeviceLost(); ++step) {
        Run(100, seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(Player->DeviceLost()) << "the stalled device was not given up";
    Run(1000, seen);
    EXPECT_GE(Player->NumErrors(), 1) << "the stall is counted as a drop-out";
    EXPECT_GE(Player->DeviceLosses(), 1);
    EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_NEAR(double(last), double(ClockPosition()), double(Second) / 5) << "the show's clock ran on";
    RealtimeLog().Drain();
    EXPECT_TRUE(MemoryLog().contains(QStringLiteral("FillSoundBuffer[Soundbuffer Lost -> Restore: the device took no frames")))
        << MemoryLog().right(2000).toStdString();

    // Taking frames again, the device is reopened and plays in step.
    Rig.System->SetStalled(QStringLiteral("out0"), false);
    Run(2500, seen);
    EXPECT_FALSE(Player->DeviceLost());
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_NEAR(double(last), double(ClockPosition()), double(Second) / 5) << "in step with the show again";
    const int32_t errors = Player->NumErrors();
    const int64_t before = Player->DeviceFramesPlayed();
    Run(1000);
    EXPECT_GT(Player->DeviceFramesPlayed(), before + BlockFrames);
    EXPECT_EQ(Player->NumErrors(), errors) << "a device that plays is no drop-out";
}

// Sound time the device loses while frames are queued (a sound server that
// skips the stream's cycles when its thread is short of processor time) or
// because the player's thread was held up until the device ran dry: each is
// one counted, logged drop-out, and the position never goes back. The
// position follows the frames the device played (what the audience hears),
// so it stands while the device catches up and then goes on in step with it.
TEST_F(WaveMixerOnNullDevice, LostSoundTimeIsOneCountedDropOutAndThePositionNeverGoesBack) {
    struct TCase {
        const char* Name;
        const char* LogText;
        std::function<void()> Lose;
        int64_t MaxBehindMS; // how far the position may end behind the clock
    };
    const TCase cases[] = {
        {"a skipped cycle", "DROP-OUT: the device skipped cycles with frames queued",
         [this] {
             // The device's clock stands for 60 ms, then it plays on.
             Rig.System->SetStalled(QStringLiteral("out0"), true);
             Run(60, SeenPosition);
             Rig.System->SetStalled(QStringLiteral("out0"), false);
         },
         90},
        {"a held-up refill thread", "DROP-OUT: the device ran dry",
         [this] {
             // The player's thread sleeps while the clock runs past the whole
             // ring: the device runs dry before the thread refills it.
             Player->StallThreadOnceForTest(2000);
             ASSERT_TRUE(WaitUntil([&] { return !Player->ThreadStallPendingForTest(); }));
             for (int t = 0; t < 50; ++t) {
                 Rig.Clock.Advance(10000);
                 Mixer->IdleAction(0);
                 SeenPosition(Mixer->UpdatePlayposition());
             }
         },
         600},
    };
    Play();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int64_t drops = Mixer->DropOuts();
        const int32_t deviceDrops = Player->DeviceDropOuts();
        Run(1500, SeenPosition);
        ASSERT_EQ(Mixer->DropOuts(), drops) << "a device that plays in step is no drop-out";
        // The clock is counted from here: where the position stands now.
        StartUs = Rig.Clock.NowMicroseconds() - Last / 10;
        RealtimeLog().Drain();
        ClearMemoryLog();
        TProgramLogHook programLog;

        c.Lose();
        Run(1500, SeenPosition);
        RealtimeLog().Drain();
        EXPECT_EQ(Mixer->DropOuts() - drops, 1);
        EXPECT_EQ(Player->DeviceDropOuts() - deviceDrops, 1);
        EXPECT_EQ(LogCount(QString::fromLatin1(c.LogText)), 1) << MemoryLog().right(2000).toStdString();
        EXPECT_FALSE(Backwards) << "the position went back";
        EXPECT_TRUE(Player->IsPlaying());
        EXPECT_EQ(Mixer->ActualStatus(), msPlaying);
        EXPECT_LE(Last, ClockPosition() + Second / 20) << "the position ran ahead of the clock";
        EXPECT_GE(Last, ClockPosition() - c.MaxBehindMS * Second / 1000) << "the position fell behind for good";
        // In step with the device from here on: nothing more is counted.
        Run(1000, SeenPosition);
        EXPECT_EQ(Mixer->DropOuts() - drops, 1);
    }
}

// A show that stood still long enough for the sound manager to let go of
// its devices plays at the device's speed when it starts again: the mixer
// opens the released device before it plays and follows its position.
TEST_F(WaveMixerOnNullDevice, AfterTheIdleReleaseTheNextStartPlaysAtFullSpeed) {
    AddSineClip(QStringLiteral("sine.wav"), 0, 30 * Second);
    Play();
    Run(500);
    Media = msStopped;
    Mixer->SetStatus(msStopped);
    ASSERT_EQ(Mixer->ActualStatus(), msStopped);

    // The idle passes of a stopped show, 200 ms apart, for three seconds.
    for (int64_t idle = 0; idle <= 3000; idle += 200)
        Rig.Manager->IdleAction(nullptr, idle);
    ASSERT_FALSE(Player->Initialized()) << "released after two seconds of standing still";
    ASSERT_EQ(Rig.Manager->DirectSoundDevicesCount(), 0);

    Play();
    EXPECT_TRUE(Player->Initialized());
    const int64_t from = Mixer->UpdatePlayposition();
    const int64_t framesBefore = Player->DeviceFramesPlayed();
    int64_t last = from;
    Run(3000, [&](int64_t P) { last = P; });
    EXPECT_NEAR(double(last - from), double(3 * Second), double(Second) / 5) << "the position runs with the device";
    EXPECT_GT(Player->DeviceFramesPlayed(), framesBefore + 2 * Rate) << "the device is fed again";
}

// The player opening its device again while another thread reads the
// mixer's position: the read holds the mixer's position lock and waits for
// the player's buffer, so the opening must not wait for the position lock
// while it holds the buffer. Each round ends; a lock taken in the other
// order hangs both threads for good.
TEST_F(WaveMixerOnNullDevice, PositionReadsWhileThePlayerOpensItsDeviceAgainNeverHang) {
    constexpr int Rounds = 300;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::thread reader([&] {
        while (!stop.load())
            Mixer->GetPlayPosition();
    });
    std::thread opener([&] {
        for (int i = 0; i < Rounds; ++i) {
            Player->DeInitialize();
            Player->Initialize(2, Rate);
            done.fetch_add(1);
        }
    });
    const bool finished = WaitUntil([&] { return done.load() == Rounds; }, 60000);
    if (!finished) {
        // Two threads hold each other's lock: nothing can be joined.
        std::fprintf(stderr, "position read and device opening hang after %d of %d rounds\n", done.load(), Rounds);
        std::_Exit(1);
    }
    stop.store(true);
    reader.join();
    opener.join();
    EXPECT_TRUE(Player->Initialized());
}

TEST_F(WaveMixerOnNullDevice, ARefillThatFindsTheReaderListHeldIsOneSilentCountedBlock) {
    AddSineClip(QStringLiteral("sine.wav"), 0, 10 * Second);
    Play();
    Run(1000);
    ASSERT_EQ(Mixer->DropOuts(), 0);
    TZRL_AudioStreamReaderManager* readers = Mixer->AudioStreamReaderManager();
    ASSERT_TRUE(readers->LockStreams(5000, true));
    // One block of room: the refill cannot get the readers within its block.
    Rig.Clock.Advance(100000);
    const bool dropped = WaitUntil([&] { return Mixer->DropOuts() >= 1; });
    readers->UnlockStreams(true);
    ASSERT_TRUE(dropped);
    Run(1000);
    EXPECT_EQ(Mixer->DropOuts(), 1);
    Mixer->SetStatus(msStopped);
    const int64_t starved = Mixer->StarvedClipBlocks();
    Mixer.reset(); // closes the device: the recording is complete

    QByteArray played;
    int channels = 0;
    ASSERT_TRUE(test::ReadWavData(Dir.filePath(QStringLiteral("played.wav")), played, &channels));
    ASSERT_EQ(channels, 2);
    const auto* s = reinterpret_cast<const int16_t*>(played.constData());
    const int64_t frames = played.size() / 4;
    ASSERT_GT(frames, 15 * BlockFrames);
    // The refill that found the list held is one block of silence where the
    // tone was; no block of tone repeats the one before it. (A clip block
    // that its reader had not decoded in time is silent too, and counted
    // apart: the test clock runs faster than the decoders.)
    std::vector<std::pair<int64_t, int64_t>> zeroRuns; // first frame, length
    for (int64_t f = 0, run = 0; f <= frames; ++f) {
        if (f < frames && s[2 * f] == 0 && s[2 * f + 1] == 0) {
            ++run;
        } else {
            if (run > 4)
                zeroRuns.push_back({f - run, run});
            run = 0;
        }
    }
    ASSERT_FALSE(zeroRuns.empty());
    EXPECT_LE(int64_t(zeroRuns.size()), 1 + starved);
    EXPECT_EQ(zeroRuns.front().first % BlockFrames, 0) << "a whole block";
    EXPECT_EQ(zeroRuns.front().second, BlockFrames);
    EXPECT_GT(zeroRuns.front().first, 10 * BlockFrames) << "where the list was held, inside the tone";
    const std::vector<int16_t> silence(size_t(2 * BlockFrames), 0);
    for (int64_t b = 1; (b + 1) * BlockFrames <= frames; ++b) {
        const int16_t* block = s + 2 * b * BlockFrames;
        if (std::memcmp(block, silence.data(), size_t(BlockBytes)) != 0) {
            EXPECT_NE(std::memcmp(block - 2 * BlockFrames, block, size_t(BlockBytes)), 0)
                << "block " << b << " repeats the one before";
        }
    }
}

TEST_F(WaveMixerOnNullDevice, DeletingAClipWhilePlayingCausesNoDropOut) {
    TProgramLogHook log;
    // The deletion's rebuild of the lists holds them for a moment, and a
    // block waits for them at most 0.8 of its own length: a sanitized build
    // takes as much longer for that rebuild (under the address sanitizer
    // about 90 ms for these two clips).
    Mixer->SetBlockSizeMS(SanitizerScaledMS(100));
    AddSineClip(QStringLiteral("a.wav"), 0, 10 * Second);
    TWaveReferenceCommand* b = AddSineClip(QStringLiteral("b.wav"), 0, 10 * Second);
    Play();
    Run(1000);
    ASSERT_TRUE(WaitUntil([&] {
        TZRL_AudioStreamReaderManager* m = Mixer->AudioStreamReaderManager();
        if (!m->LockStreams(100, false))
            return false;
        const int32_t n = m->GetStreamCount();
        m->UnlockStreams(false);
        return n == 2;
    }));
    std::thread remove([&] { b->DeleteCommand(); });
    Run(1000);
    remove.join();
    Run(500);
    RealtimeLog().Drain();
    EXPECT_EQ(Mixer->DropOuts(), 0) << MemoryLog().right(3000).toStdString();
    EXPECT_EQ(Player->NumErrors(), 0);
}

// The edits an operator makes while the show plays, from four threads at
// once: two drag volume points (under the command lists' lock, as the
// timeline does), two change the clip's gains and channel matrix. The
// player is made to prepare its whole ring now and then (as a jump of the
// position does), which waits for the decoders without the lists. Run under
// the thread and address sanitizers, the mix must stay clean.
TEST_F(WaveMixerOnNullDevice, VolumePointsAndClipGainsChangedOnFourThreadsWhilePlaying) {
    // A block waits for the command lists at most 0.8 of its own length; a
    // sanitized build takes as much longer for the edits that hold them.
    Mixer->SetBlockSizeMS(SanitizerScaledMS(100));
    TWaveReferenceCommand* clip = AddSineClip(QStringLiteral("a.wav"), 0, 20 * Second);
    TWaveVolumeCommand* points[2];
    for (int i = 0; i < 2; ++i) {
        points[i] = NewCommand<TWaveVolumeCommand>(Commands.get());
        points[i]->SetAddress(0);
        points[i]->SetStartZeit(i * Second);
        points[i]->SetValue(0, 1.0f);
        points[i]->SetValue(1, 1.0f);
    }
    Play();
    Run(500);
    std::atomic<bool> stop{false};
    std::vector<std::thread> editors;
    for (int i = 0; i < 2; ++i)
        editors.emplace_back([&, i] {
            for (int step = 0; !stop.load(); ++step) {
                if (!Commands->Enter_CS_CommandListManager(true, nullptr, 1000))
                    continue;
                points[i]->SetStartZeit(i * Second + (step % 50) * Second / 100);
                points[i]->SetValue(0, float(step % 10) / 10.0f);
                points[i]->SetValue(1, float(step % 7) / 7.0f);
                Commands->Leave_CS_CommandListManager(true, nullptr);
                std::this_thread::yield();
            }
        });
    TZRL_StreamingMediaDataObject* data = clip->StreamingMediaDataObject();
    editors.emplace_back([&] {
        for (int step = 0; !stop.load(); ++step)
            data->SetAudioMasterVolumeForWavePlayerNr(0, float(step % 100) / 100.0f);
    });
    editors.emplace_back([&] {
        for (int step = 0; !stop.load(); ++step)
            data->SetAudioChannelMixer_Factor(step % 2, (step / 2) % 2, float(step % 5) / 5.0f);
    });
    for (int i = 0; i < 8; ++i) {
        Player->SetNeedsFullPreparation(true);
        Run(250);
    }
    stop.store(true);
    for (std::thread& t : editors)
        t.join();
    Run(200);
    EXPECT_EQ(Player->NumErrors(), 0);
    EXPECT_TRUE(Player->IsPlaying());
    EXPECT_EQ(Mixer->DropOuts(), 0) << "of them on the device: " << Player->DeviceDropOuts();
}

} // namespace
} // namespace marlith
