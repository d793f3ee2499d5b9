// The mixer on a real clocked sink: ALSA device "pipewire" into the PipeWire
// null sink that the test services start.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/CommandList_Manager_Registry.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace marlith {
namespace {

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int64_t BlockMS = 100;

int64_t SteadyMS() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs Step every 5 ms until Done holds or TimeOutMS passed (the sink plays
// in real time); whether Done held.
bool RunUntil(const std::function<bool()>& Done, const std::function<void()>& Step, int64_t TimeOutMS) {
    const int64_t end = SteadyMS() + TimeOutMS;
    while (SteadyMS() < end) {
        Step();
        if (Done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
}

class SoundCardPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        Manager = std::make_unique<TDirectSoundManager>();
        Manager->SetOutputForm(&Form);
        Manager->CheckInitialization(-1, false);
        for (int32_t i = 0; i < Manager->DirectSoundDevicesCount(); ++i)
            if (Manager->GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") && Manager->GetDevIDisOK(i))
                Device = i;
        if (Device < 0)
            GTEST_SKIP() << "ALSA device \"pipewire\" is not usable";
        Mixer = std::make_unique<TWaveMixer>(Manager.get());
        Mixer->Hooks.MediaStatus = [this] { return Media; };
        Mixer->Hooks.SyncToPCClockNoAudio = [] { return false; };
        Mixer->SetBlockSizeMS(int32_t(BlockMS));
        Mixer->SetBlockAnzahl(4);
        Mixer->SetDevNAMEForWavePlayerNr(0, Manager->GetDirectSoundDeviceDescr(Device).Description);
        Player = static_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));
    }
    void TearDown() override {
        if (Mixer)
            Mixer->SetStatus(msStopped);
        Mixer.reset();
        if (Manager)
            Manager->SetOutputForm(nullptr);
    }

    QObject Form;
    std::unique_ptr<TDirectSoundManager> Manager;
    std::unique_ptr<TWaveMixer> Mixer;
    TDirectSoundWavePlayer* Player = nullptr;
    int32_t Device = -1;
    TMediaStatus Media = msStopped;
};

TEST_F(SoundCardPlayback, ThePositionFollowsTheSinkAndGoesOnAfterAJump)
{
    Media = msPlaying;
    Mixer->SetStatus(msPlaying);
    ASSERT_EQ(Mixer->ActualStatus(), msPlaying);
    EXPECT_EQ(Player->DevID(), Device);

    // Once it plays: the position grows with the steady clock, never back.
    ASSERT_TRUE(RunUntil([&] { return Mixer->UpdatePlayposition() > Second / 10; }, [] {}, 5000));
    const int64_t p0 = Mixer->UpdatePlayposition();
    const int64_t t0 = SteadyMS();
    int64_t last = p0;
    bool monotonic = true;
    int64_t worstGapFrames = 0;
    const int64_t blockFrames = 44100 * BlockMS / 1000;
    RunUntil([&] { return SteadyMS() - t0 >= 2000; },
             [&] {
                 const int64_t p = Mixer->UpdatePlayposition();
                 monotonic = monotonic && p >= last;
                 last = p;
                 // What the device reports played: written minus queued (a
                 // sample is taken only when no block was written meanwhile).
                 const int64_t before = Player->BytesPrepared();
                 const int64_t delay = Player->Output()->Delay();
                 const int64_t position = Player->PlayPosition();
                 if (delay >= 0 && Player->BytesPrepared() == before)
                     worstGapFrames = std::max(worstGapFrames, std::abs(position - (before / 4 - delay)));
             },
             5000);
    const double playedMS = double(last - p0) / 10000.0;
    const double elapsedMS = double(SteadyMS() - t0);
    EXPECT_TRUE(monotonic);
    EXPECT_LE(worstGapFrames, blockFrames) << "within one block of the frames played";
    // The sink's clock is PipeWire's timer; on a loaded machine it may lag a
    // little: the drift itself is measured in the benchmark.
    EXPECT_GT(playedMS / elapsedMS, 0.8);
    EXPECT_LT(playedMS / elapsedMS, 1.2);
    EXPECT_EQ(Player->NumErrors(), 0) << "no underrun";

    // A jump while playing: stopped, and the idle passes start it there.
    Mixer->SetPlayPosition(5 * Second);
    EXPECT_EQ(Mixer->ActualStatus(), msStopped);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msPlaying; }, [&] { Mixer->IdleAction(0); }, 5000));
    ASSERT_TRUE(RunUntil([&] { return Mixer->UpdatePlayposition() > 5 * Second + Second / 5; }, [] {}, 5000));
    const int64_t after = Mixer->UpdatePlayposition();
    EXPECT_GE(after, 5 * Second);
    EXPECT_LT(after, 7 * Second);
    EXPECT_EQ(Player->NumErrors(), 0);
}

// The media manager with the real mixer and sound manager, following the
// sink in sound-card sync while it plays a generated 10-s clip.
class TSoundCardFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDirectSoundManager> CreateDirectSoundManager() override {
        auto m = std::make_unique<TDirectSoundManager>();
        m->SetOutputForm(&Form);
        m->CheckInitialization(-1, false);
        Sound = m.get();
        return m;
    }
    std::unique_ptr<TMediaWaveMixer> CreateWaveMixer(TMediaDirectSoundManager* Manager) override {
        auto m = std::make_unique<TWaveMixer>(Manager);
        Mixer = m.get();
        return m;
    }
    QObject Form;
    TDirectSoundManager* Sound = nullptr;
    TWaveMixer* Mixer = nullptr;
};

class MediaManagerSoundCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        ASSERT_TRUE(Dir.isValid());
        Flags = std::make_unique<test::TMediaFlagsScope>();
        ApplicationTerminating.store(false);
        ApplicationInactive.store(false);
        StartupFinished.store(true);
        SetMediaManagerHost(&Host);
        SetCommandListAccessManagerForTesting(&test::TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
        MediaTimeline.FProjekt.FManager = Commands.get();

        TGlobalMediaManagerOptions options;
        options.Factory = &Factory;
        options.StartWorkerThread = false;
        Manager = std::make_unique<TGlobalMediaManager>(true, options);
        Manager->AssignMehrSpurControl(&MediaTimeline);
        TProjectSettings settings = Manager->ProjectSettingsCopy();
        settings.SyncMode = SyncTo_SoundCard;
        Manager->SetProjectSettings(settings);
        Mixer = Factory.Mixer;
        ASSERT_NE(Mixer, nullptr);
        for (int32_t i = 0; i < Factory.Sound->DirectSoundDevicesCount(); ++i)
            if (Factory.Sound->GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") &&
                Factory.Sound->GetDevIDisOK(i))
                Device = i;
        if (Device < 0)
            GTEST_SKIP() << "ALSA device \"pipewire\" is not usable";
        Mixer->MixingHooks.CommandListManager = [this] { return Commands.get(); };
        Mixer->SetSampleRate(44100);
        Mixer->SetBlockSizeMS(int32_t(BlockMS));
        // A ring of 600 ms: the shared test machine may hold a pass back
        // while the clip's reader decodes.
        Mixer->SetBlockAnzahl(6);
        Mixer->SetMainVolume(1024);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, false);
        Mixer->SetDevNAMEForWavePlayerNr(0, Factory.Sound->GetDirectSoundDeviceDescr(Device).Description);
        Player = static_cast<TDirectSoundWavePlayer*>(Mixer->GetWavePlayer(0));

        // Ten seconds of a 0.25 full-scale tone on address 0 from 0 s.
        const QString file = Dir.filePath(QStringLiteral("tone.wav"));
        WriteTone(file, 10);
        auto* clip = NewCommand<TWaveReferenceCommand>(Commands.get());
        clip->SetAddress(0);
        clip->SetWaveDateiName(file);
        clip->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        clip->StreamingMediaDataObject()->CheckForUpdate();
        clip->SetStartZeit(0);
        clip->SetDauer(10 * Second);
    }
    void TearDown() override {
        if (Manager)
            Manager->SetStatus(msStopped);
        Manager.reset();
        Commands.reset();
        SetShowModelServices(nullptr);
        SetMediaManagerHost(nullptr);
        Flags.reset();
    }
    static void WriteTone(const QString& Path, int Seconds) {
        const int64_t frames = int64_t(Seconds) * 44100;
        QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(data.data());
        for (int64_t f = 0; f < frames; ++f)
            s[2 * f] = s[2 * f + 1] = int16_t(std::lround(8192 * std::sin(2 * M_PI * 441.0 * double(f) / 44100)));
        ASSERT_TRUE(test::WriteWavFile(Path, data, 2, 44100, 16));
    }
    // One pass of the program's idle loop.
    void Idle() {
        Manager->IdleAction(nullptr, ProgramClockMS());
        Manager->UpdatePlayPosition(true);
    }

    QTemporaryDir Dir;
    std::unique_ptr<test::TMediaFlagsScope> Flags;
    test::TMediaFakeHost Host;
    test::TMediaFakeTimeline MediaTimeline;
    test::TFakeTimeline Timeline;
    test::TFakeProject Project;
    test::TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    TSoundCardFactory Factory;
    std::unique_ptr<TGlobalMediaManager> Manager;
    TWaveMixer* Mixer = nullptr;
    TDirectSoundWavePlayer* Player = nullptr;
    int32_t Device = -1;
};

TEST_F(MediaManagerSoundCard, AClipPlaysInStepWithTheSinkAndGoesOnAfterARestart)
{
    Manager->SetStatus(msPlaying);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msPlaying && Manager->GetPlayPosition() > Second / 5; },
                         [&] { Idle(); }, 10000));
    const int64_t p0 = Manager->GetPlayPosition();
    const int64_t t0 = SteadyMS();
    double loudest = 0.0;
    int64_t last = p0;
    bool monotonic = true;
    RunUntil([&] { return SteadyMS() - t0 >= 1500; },
             [&] {
                 Idle();
                 const int64_t p = Manager->GetPlayPosition();
                 monotonic = monotonic && p >= last;
                 last = p;
                 loudest = std::max(loudest, Mixer->GetPeakValues(0, nullptr).F[0]);
             },
             5000);
    const double playedMS = double(last - p0) / 10000.0;
    const double elapsedMS = double(SteadyMS() - t0);
    EXPECT_TRUE(monotonic);
    EXPECT_NEAR(playedMS, elapsedMS, 0.2 * elapsedMS);
    // The meter of player A shows the clip: 0.25 full scale.
    EXPECT_NEAR(loudest, 0.25, 0.02);
    EXPECT_EQ(Player->NumErrors(), 0) << "no underrun";

    // Stopped and started again at 5 s: the show goes on from there.
    Manager->SetStatus(msStopped);
    RunUntil([&] { return Mixer->ActualStatus() == msStopped; }, [&] { Idle(); }, 5000);
    Manager->SetPlayPosition(5 * Second);
    Manager->SetStatus(msPlaying);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msPlaying && Manager->GetPlayPosition() > 5 * Second + Second / 5; },
                         [&] { Idle(); }, 10000));
    const int64_t after = Manager->GetPlayPosition();
    EXPECT_GE(after, 5 * Second);
    EXPECT_LT(after, 7 * Second);
    EXPECT_EQ(Player->NumErrors(), 0);
}

} // namespace
} // namespace marlith
