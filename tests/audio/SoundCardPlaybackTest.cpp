// The mixer on a real clocked sink: ALSA device "pipewire" into the PipeWire
// null sink that the test services start.

#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"
#include "support/RealSoundFactory.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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
            FAIL() << "ALSA device \"pipewire\" is not usable although the test services started its sink";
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
    EXPECT_EQ(Mixer->DropOuts(), 0) << "no sound lost";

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

// A recording compared with its mix where the sound server dropped
// stretches (silence put in, frames lost, or silence in place of a cycle):
// the lag is found again after each gap at its one true place, and what
// differs from the mix still shows. A gap is forgiven only where the server
// reported one, or where a second recording of the same sink holds the mix
// (the gap was its recorder's own): the same recording with no report there,
// or one a second away, differs from the mix.
TEST(SinkRecordingAlignment, FollowsGapsAndStillTellsADifferentMix)
{
    constexpr size_t Rate = test::SinkRate, Frames = 5 * Rate, Lead = Rate / 10;
    const std::vector<double> tone = test::WanderingTone(5.0, 441.0, 60.0, 0.25, 1);
    const std::vector<double> other = test::WanderingTone(5.0, 300.0, 45.0, 0.3, 2);
    auto steady = [](double Hz, double Amplitude) {
        std::vector<double> v(Frames);
        for (size_t f = 0; f < Frames; ++f)
            v[f] = Amplitude * std::sin(2 * M_PI * Hz * double(f) / Rate);
        return v;
    };
    const std::vector<double> steady441 = steady(441.0, 0.25), steady300 = steady(300.0, 0.3);
    // A gap at a frame of the mix: Frames > 0 put in as silence, < 0 lost.
    struct TGap {
        size_t At;
        int64_t Frames;
    };
    const struct {
        const char* What;
        const std::vector<double>* A;
        const std::vector<double>* B; // heard in the recording from BFrom on, never in the mix
        size_t BFrom;
        double VolumeFrom3s; // the recording's volume from 3 s on
        std::vector<TGap> Gaps;
        bool Differs;
        size_t BTo = Frames;                   // B heard until here
        size_t SilencedAt = 0, Silenced = 0;   // the recording silent there instead of the mix
    } cases[] = {
        {"silence put in", &tone, nullptr, 0, 1.0, {{Rate * 2, int64_t(Rate) * 3 / 10}}, false},
        {"frames lost", &tone, nullptr, 0, 1.0, {{Rate * 2, -int64_t(Rate) * 3 / 10}}, false},
        {"two gaps", &tone, nullptr, 0, 1.0, {{Rate * 3 / 2, -int64_t(Rate) / 8}, {Rate * 3, int64_t(Rate) / 4}}, false},
        {"a muted track heard after a gap", &tone, &other, Rate * 3, 1.0, {{Rate * 2, -int64_t(Rate) / 5}}, true},
        {"the volume halved after a gap", &tone, nullptr, 0, 0.5, {{Rate * 2, -int64_t(Rate) / 5}}, true},
        {"silence instead of a cycle", &tone, nullptr, 0, 1.0, {}, false, Frames, Rate * 2, Rate / 25},
        {"silence at the end", &tone, nullptr, 0, 1.0, {}, false, Frames, Frames - Rate / 5, Rate / 5},
        {"a muted track heard for a cycle", &tone, &other, Rate * 2, 1.0, {}, true, Rate * 2 + Rate / 25},
        // The server's own slip: whole cycles lost, the recording spoilt
        // for a while around them.
        {"a cycle lost and the recording spoilt around it", &tone, &other, Rate * 2 - Rate / 10, 1.0,
         {{Rate * 2, -int64_t(std::lround(test::SinkCycleFrames))}}, false, Rate * 2 + Rate / 5},
        {"a muted track heard long after a lost cycle", &tone, &other, Rate * 2, 1.0,
         {{Rate * 2, -int64_t(std::lround(test::SinkCycleFrames))}}, true, Rate * 2 + Rate * 6 / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The witness recorded the same sink from a little later on,
        // without this recorder's gaps and the stretches it spoilt (what
        // the sink played wrong it heard as well).
        test::TStereoFrames mix(Frames), rec(Lead), witness(Lead * 2);
        for (size_t f = 0; f < Frames; ++f) {
            const auto v = float((*c.A)[f]);
            mix[f] = {v, v};
        }
        int64_t moved = 0;
        size_t skipTo = 0;
        for (size_t f = 0; f < Frames; ++f) {
            const double heard = (*c.A)[f] * (f >= 3 * Rate ? c.VolumeFrom3s : 1.0) +
                                 (c.B && f >= c.BFrom && f < c.BTo ? (*c.B)[f] : 0.0);
            const double played = c.Differs ? heard : (*c.A)[f];
            witness.push_back({float(played), float(played)});
            for (const TGap& g : c.Gaps)
                if (g.At == f) {
                    moved += g.Frames;
                    if (g.Frames > 0)
                        rec.resize(rec.size() + size_t(g.Frames), {0.0f, 0.0f});
                    else
                        skipTo = f + size_t(-g.Frames);
                }
            if (f < skipTo)
                continue;
            const double v = f >= c.SilencedAt && f < c.SilencedAt + c.Silenced ? 0.0 : heard;
            rec.push_back({float(v), float(v)});
        }
        witness.resize(witness.size() + Rate / 2, {0.0f, 0.0f});
        rec.resize(rec.size() + Rate / 2, {0.0f, 0.0f});
        // The server's report of each gap, a cycle long, where it lies in
        // the recording.
        test::TServerGaps reported, elsewhere;
        int64_t movedBefore = 0;
        for (const TGap& g : c.Gaps) {
            const double at = double(Lead) + double(movedBefore) + double(g.At);
            reported.push_back({at, at + test::SinkCycleFrames});
            movedBefore += g.Frames;
        }
        if (c.Silenced > 0)
            reported.push_back({double(Lead + c.SilencedAt), double(Lead + c.SilencedAt) + test::SinkCycleFrames});
        for (const test::TServerGap& g : reported)
            elsewhere.push_back({g.From - double(Rate), g.To - double(Rate)});
        const struct {
            const char* What;
            test::TServerGaps Gaps;
            bool Witnessed;
            bool Forgiven;
        } reports[] = {{"reported there", reported, false, true},
                       {"reported nowhere", {}, false, reported.empty()},
                       {"reported a second before", elsewhere, false, reported.empty()},
                       {"reported nowhere, a witness without the gaps", {}, true, true}};
        for (const auto& r : reports) {
            SCOPED_TRACE(r.What);
            const test::TSinkAlignment at = test::AlignRecording(rec, mix, Rate * 3 / 10, Frames - Rate / 10, r.Gaps,
                                                                 r.Witnessed ? witness : test::TStereoFrames());
            EXPECT_TRUE(at.Covered);
            EXPECT_NEAR(at.Lag, double(Lead), 1.0);
            if (c.Differs || !r.Forgiven) {
                EXPECT_GT(at.Mismatches, 0);
                continue;
            }
            EXPECT_EQ(at.Mismatches, 0) << "from frame " << at.FirstMismatch;
            EXPECT_NEAR(at.EndLag, double(Lead) + double(moved), 1.0);
            EXPECT_LT(at.Rms, 1e-3);
        }
    }

    // Two steady tones repeat every third of a second: after a gap they
    // match whole periods away as well, and such a lag is not taken.
    test::TStereoFrames mix(Frames), rec(Lead);
    for (size_t f = 0; f < Frames; ++f) {
        const auto v = float(steady441[f] + steady300[f]);
        mix[f] = {v, v};
        if (f < Rate * 2 || f >= Rate * 2 + Rate * 3 / 10)
            rec.push_back(mix[f]);
    }
    rec.resize(rec.size() + Rate / 2, {0.0f, 0.0f});
    const double gapAt = double(Lead + Rate * 2);
    const test::TSinkAlignment at =
        test::AlignRecording(rec, mix, Rate * 3 / 10, Frames - Rate / 10, {{gapAt, gapAt + test::SinkCycleFrames}});
    EXPECT_TRUE(at.Mismatches > 0 || std::abs(at.EndLag - double(Lead) + double(Rate) * 3 / 10) < 1.0)
        << "end lag " << at.EndLag;
}

// A loop pass recorded between the silences of the jumps back, compared
// over a range that leaves its edges out: the range holds one steady
// loudness, which fits a wide span of lags. The pass is found where it lies
// wherever in the recording it was looked for, at the sink's volume or a
// little below it; a different sound there still differs.
TEST(SinkRecordingAlignment, FindsALoopPassBetweenSilencesWhoseComparedRangeIsSteady)
{
    constexpr size_t Rate = test::SinkRate, Frames = 12 * Rate, From = Rate / 2, To = Frames - Rate / 2;
    const std::vector<double> tone = test::WanderingTone(12.0, 441.0, 60.0, 0.25, 11);
    const std::vector<double> other = test::WanderingTone(12.0, 441.0, 60.0, 0.25, 12);
    test::TStereoFrames mix(Frames);
    for (size_t f = 0; f < Frames; ++f)
        mix[f] = {float(tone[f]), float(tone[f])};
    const struct {
        size_t Lead; // silence before the pass
        double Volume;
        const std::vector<double>* Played;
        bool Differs;
    } cases[] = {
        {2 * Rate, 1.0, &tone, false},          {2 * Rate, 0.97, &tone, false},
        {Rate * 3 / 2 + 17, 0.97, &tone, false}, {Rate * 5 / 2 + 301, 0.98, &tone, false},
        {Rate * 7 / 4 + 5, 0.96, &tone, false},  {2 * Rate, 1.0, &other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << c.Lead << ", volume " << c.Volume << ", differs " << c.Differs);
        test::TStereoFrames rec(c.Lead);
        for (size_t f = 0; f < Frames; ++f) {
            const auto v = float((*c.Played)[f] * c.Volume);
            rec.push_back({v, v});
        }
        rec.resize(rec.size() + 2 * Rate, {0.0f, 0.0f});
        const test::TSinkAlignment at = test::AlignRecording(rec, mix, From, To, {});
        if (c.Differs) {
            EXPECT_GT(at.Mismatches, 0);
            continue;
        }
        EXPECT_EQ(at.Mismatches, 0) << "from frame " << at.FirstMismatch << ", lag " << at.Lag;
        EXPECT_TRUE(at.Covered);
        EXPECT_NEAR(at.Lag, double(c.Lead), 1.0);
        EXPECT_LT(at.Rms, 0.01);
    }
}

// The server's profile as pw-profiler logs it (a line per cycle: four
// columns of the driver, eight per follower): a late cycle, or one where a
// node did not finish, is a gap at the recorder's place then; a cycle the
// recorder itself did not finish leaves its later places uncertain by a
// cycle.
TEST(SinkRecordingAlignment, TheServersProfileTellsWhereItsGapsLieInTheRecording)
{
    const auto follower = [](int Id, int Status) {
        return QByteArray::number(Id) + "\t1\t2\t3\t1\t1\t" + QByteArray::number(Status) + "\t0\t";
    };
    const QByteArray absent = " \t \t \t \t \t \t \t \t", onTime = "21290\t300\t0\t21333\t",
                     late = "29866\t29866\t0\t21333\t";
    // Follower block 0 is another stream, block 1 the recorder.
    const QByteArray log = onTime + follower(50, 3) + follower(42, 3) + "\n" +
                           onTime + follower(50, 3) + follower(42, 3) + "\n" +
                           onTime + follower(50, 1) + follower(42, 3) + "\n" + // the other stream unfinished
                           onTime + follower(50, 3) + follower(42, 2) + "\n" + // the recorder unfinished
                           onTime + follower(50, 3) + follower(42, 3) + "\n" +
                           late + follower(50, 3) + follower(42, 3) + "\n" +   // the driver late
                           onTime + follower(50, 3) + absent + "\n";             // the recorder gone
    const double f = 21333.0 * test::SinkRate / 1e6;
    const test::TServerGaps gaps = test::ServerGapsFromProfile(log, 1, -1);
    const std::vector<std::pair<double, double>> expected = {{2 * f, 3 * f}, {3 * f, 4 * f}, {4 * f, 6 * f}};
    ASSERT_EQ(gaps.size(), expected.size());
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_NEAR(gaps[i].From, expected[i].first, 1e-6) << "gap " << i;
        EXPECT_NEAR(gaps[i].To, expected[i].second, 1e-6) << "gap " << i;
    }
    // Read as the other stream's recording, its unfinished cycle makes the
    // later places uncertain instead.
    const test::TServerGaps other = test::ServerGapsFromProfile(log, 0, -1);
    ASSERT_EQ(other.size(), 3u);
    EXPECT_NEAR(other[1].From, 2 * f, 1e-6);
    EXPECT_NEAR(other[1].To, 4 * f, 1e-6);

    // The recording's length tells whether the unfinished cycle reached it
    // (the late cycle then lies a cycle later); a length the profile cannot
    // give leaves the places as they were.
    const struct {
        double Recorded, From, To;
    } lengths[] = {{5 * f, 4 * f, 5 * f}, {6 * f, 5 * f, 6 * f}, {5.5 * f, 4.5 * f, 5.5 * f}, {9 * f, 4 * f, 6 * f}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.Recorded / f);
        const test::TServerGaps bounded = test::ServerGapsFromProfile(log, 1, l.Recorded);
        ASSERT_EQ(bounded.size(), 3u);
        EXPECT_NEAR(bounded[2].From, l.From, 1e-6);
        EXPECT_NEAR(bounded[2].To, l.To, 1e-6);
    }
}

// How a recorder stopped with SIGTERM ended: pw-record's status 1 after the
// signal (0 in some versions) is its sound end; an end before the stop, a
// kill, another status or an error it said is a fault.
TEST(SinkRecorderEnd, TheRecordersSoundEndIsToldFromItsFailures)
{
    const struct {
        const char* What;
        bool RanUntilStopped;
        QProcess::ExitStatus Status;
        int Code;
        QByteArray Said;
        bool Fault;
    } cases[] = {
        {"quit on the signal with status 1", true, QProcess::NormalExit, 1, {}, false},
        {"quit on the signal with status 0", true, QProcess::NormalExit, 0, {}, false},
        {"ended before it was stopped", false, QProcess::NormalExit, 1, "error: stream error\n", true},
        {"killed by the signal", true, QProcess::CrashExit, 15, {}, true},
        {"another status", true, QProcess::NormalExit, 2, {}, true},
        {"an error said", true, QProcess::NormalExit, 1, "error: pw_context_connect() failed: Host is down\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString fault = test::RecorderEndFault(c.RanUntilStopped, c.Status, c.Code, c.Said);
        EXPECT_EQ(!fault.isEmpty(), c.Fault) << fault.toStdString();
        if (c.Said.contains("error")) {
            EXPECT_TRUE(fault.contains(QString::fromUtf8(c.Said.trimmed()))) << fault.toStdString();
        }
    }
}

// pw-record on the sink, stopped by the harness: no fault, and its file is
// read whole. One that dies while it records (killed here) is a fault the
// stop reports.
TEST(SinkRecorderEnd, AStoppedRecorderIsNoFaultAndOneThatDiedIs)
{
    if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
        GTEST_SKIP() << "no PipeWire sink (started by the test services)";
    if (test::TSinkRecorder::Program().isEmpty())
        GTEST_SKIP() << "pw-record is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "died" : "stopped");
        test::TSinkRecorder recorder;
        QString error;
        const QString file = dir.filePath(dies ? QStringLiteral("died.wav") : QStringLiteral("stopped.wav"));
        ASSERT_TRUE(recorder.Start(file, error)) << error.toStdString();
        // Half a second recorded: the server's profile holds the recorder's cycles.
        ASSERT_TRUE(test::WaitFor([&] { return QFile(file).size() >= 44 + test::SinkRate * 4 / 2; }, 10000));
        if (dies) {
            ASSERT_GT(recorder.RecorderProcessId(), 0);
            ASSERT_EQ(::kill(pid_t(recorder.RecorderProcessId()), SIGKILL), 0);
        }
        const test::TStereoFrames recorded = recorder.Stop(error);
        if (dies) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("pw-record"))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(qsizetype(recorded.size()) * 4 + 44, QFile(file).size()) << "the file's frames read whole";
        }
    }
}

// The media manager with the real mixer and sound manager, following the
// sink in sound-card sync while it plays a generated 10-s clip.
class MediaManagerSoundCard : public test::TRealSoundShowTest {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        ASSERT_TRUE(Dir.isValid());
        Device = StartShowModel();
        ASSERT_NE(Mixer, nullptr);
        TProjectSettings settings = Manager->ProjectSettingsCopy();
        settings.SyncMode = SyncTo_SoundCard;
        Manager->SetProjectSettings(settings);
        if (Device < 0)
            FAIL() << "ALSA device \"pipewire\" is not usable although the test services started its sink";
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

        // Ten seconds of a 0.25 full-scale tone on address 0 from 0 s (its
        // pitch wanders: a recording of it matches the mix at one lag only).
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
        StopShowModel();
    }
    static void WriteTone(const QString& Path, int Seconds) {
        const int64_t frames = int64_t(Seconds) * 44100;
        QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(data.data());
        const std::vector<double> tone = test::WanderingTone(Seconds, 441.0, 60.0, 0.25, 1);
        for (int64_t f = 0; f < frames; ++f)
            s[2 * f] = s[2 * f + 1] = int16_t(std::lround(32767 * tone[size_t(f)]));
        ASSERT_TRUE(test::WriteWavFile(Path, data, 2, 44100, 16));
    }
    // One pass of the program's idle loop.
    void Idle() {
        Manager->IdleAction(nullptr, ProgramClockMS());
        Manager->UpdatePlayPosition(true);
    }

    QTemporaryDir Dir;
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
    EXPECT_EQ(Mixer->DropOuts(), 0) << "no sound lost";

    // Stopped and started again at 5 s: the show goes on from there.
    Manager->SetStatus(msStopped);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msStopped; }, [&] { Idle(); }, 5000))
        << "the mixer did not stop";
    Manager->SetPlayPosition(5 * Second);
    Manager->SetStatus(msPlaying);
    ASSERT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msPlaying && Manager->GetPlayPosition() > 5 * Second + Second / 5; },
                         [&] { Idle(); }, 10000));
    const int64_t after = Manager->GetPlayPosition();
    EXPECT_GE(after, 5 * Second);
    EXPECT_LT(after, 7 * Second);
    EXPECT_EQ(Player->NumErrors(), 0);
}

TEST_F(MediaManagerSoundCard, TheSinkPlaysTheOfflineMixOfTheShowAndItsMutes)
{
    if (test::TSinkRecorder::Program().isEmpty())
        GTEST_SKIP() << "pw-record is not installed";
    constexpr int32_t Rate = 44100;
    auto writeClip = [&](const QString& Name, double Seconds, const std::function<double(int64_t)>& Sample) {
        const auto frames = int64_t(Seconds * Rate);
        QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
        auto* s = reinterpret_cast<int16_t*>(data.data());
        for (int64_t f = 0; f < frames; ++f)
            s[2 * f] = s[2 * f + 1] = int16_t(std::lround(32767 * Sample(f)));
        QFile out(Dir.filePath(Name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(uint32_t(36 + data.size()));
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(Rate);
        u32(Rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(uint32_t(data.size()));
        out.write(data);
    };
    auto addClip = [&](const QString& Name, int32_t Address, int64_t Start, int64_t Length) {
        auto* c = NewCommand<TWaveReferenceCommand>(Commands.get());
        c->SetAddress(Address);
        c->SetWaveDateiName(Dir.filePath(Name));
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(Start);
        c->SetDauer(Length);
        return c;
    };
    // Beside the fixture's tone on address 0 (halved by a volume point at
    // 2 s): a sweep on address 1 that makes the alignment unambiguous, with
    // fades, and a loud clip of its own wandering pitch on the muted address
    // 2. Low frequencies keep the sink's resampling out of the comparison;
    // no clip repeats itself, so the recording is found again at one place
    // only after the sound server dropped a stretch.
    writeClip(QStringLiteral("sweep.wav"), 4.0, [](int64_t f) {
        const double t = double(f) / Rate;
        return 0.2 * std::sin(2 * M_PI * (100 * t + 60 * t * t));
    });
    const std::vector<double> loud = test::WanderingTone(6.0, 300.0, 45.0, 0.5, 2);
    writeClip(QStringLiteral("loud.wav"), 6.0, [&](int64_t f) { return loud[size_t(f)]; });
    auto* sweep = addClip(QStringLiteral("sweep.wav"), 1, Second / 2, 4 * Second);
    sweep->SetFadeIn(Second / 2);
    sweep->SetFadeOut(Second);
    addClip(QStringLiteral("loud.wav"), 2, 0, 6 * Second);
    auto* point = NewCommand<TWaveVolumeCommand>(Commands.get());
    point->SetAddress(0);
    point->SetStartZeit(2 * Second);
    point->SetValue(0, 0.5f);
    point->SetValue(1, 0.5f);
    Mixer->SetMutedForAddress(2, true);

    constexpr int32_t MixBlocks = 55; // 5.5 s
    const int32_t blockBytes = int32_t(Rate * BlockMS / 1000) * 4;
    // The same project mixed as the export does.
    auto mixOffline = [&] {
        std::vector<char> out(size_t(MixBlocks) * size_t(blockBytes));
        // The readers of the clips are made by the mixer thread's next pass.
        Manager->SetPlayPosition(0);
        const int64_t passes = Mixer->StreamsUpdateCount();
        Mixer->SetPlayPosition(0);
        EXPECT_TRUE(RunUntil([&] { return Mixer->StreamsUpdateCount() > passes; }, [&] { Idle(); }, 20000));
        for (int32_t b = 0; b < MixBlocks; ++b) {
            int32_t samples = 0, bytes = 0;
            bool loop = false;
            EXPECT_TRUE(Mixer->FillWaveDataBlock(nullptr, out.data() + size_t(b) * size_t(blockBytes), blockBytes,
                                                 0.0f, 1.0f, samples, bytes, loop, b == 0, true, false));
        }
        return test::FramesFrom16Bit(out.data(), qsizetype(out.size()));
    };
    // The sink's monitor recorded while the show plays from 0 s to 5.5 s.
    auto playAndRecord = [&](const QString& Name, test::TServerGaps& ServerGaps, test::TStereoFrames& Witness) {
        test::TSinkRecorder rec;
        QString error;
        EXPECT_TRUE(rec.Start(Dir.filePath(Name), error)) << error.toStdString();
        Manager->SetPlayPosition(0);
        Manager->SetStatus(msPlaying);
        int64_t last = 0;
        bool monotonic = true;
        const bool played = RunUntil([&] { return last > MixBlocks * BlockMS * 10000 + Second; },
                                     [&] {
                                         Idle();
                                         const int64_t p = Manager->GetPlayPosition();
                                         monotonic = monotonic && p >= last;
                                         last = p;
                                     },
                                     30000);
        EXPECT_TRUE(played) << "the locator stopped at " << last;
        EXPECT_TRUE(monotonic) << "the locator went back";
        Manager->SetStatus(msStopped);
        EXPECT_TRUE(RunUntil([&] { return Mixer->ActualStatus() == msStopped; }, [&] { Idle(); }, 5000))
            << "the mixer did not stop";
        test::TStereoFrames frames = rec.Stop(error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ServerGaps = rec.ServerGaps();
        Witness = rec.Witness();
        return frames;
    };

    const size_t from = Rate * 3 / 10, to = size_t(MixBlocks) * size_t(Rate) / 10 - Rate / 10;
    const struct {
        const char* What;
        int32_t MutedAddress;
    } runs[] = {{"address 2 muted", 2}, {"addresses 0 and 2 muted", 0}};
    // Both mixes before anything plays: the export starts from the show's
    // start, not from what a player counted.
    std::vector<test::TStereoFrames> mixes;
    for (const auto& run : runs) {
        Mixer->SetMutedForAddress(0, run.MutedAddress == 0);
        mixes.push_back(mixOffline());
    }
    // Muting the tone's track changes what is played.
    EXPECT_GT(test::RmsDifference(mixes[0], mixes[1], 0.0, from, to), 0.05);
    for (size_t r = 0; r < std::size(runs); ++r) {
        SCOPED_TRACE(runs[r].What);
        Mixer->SetMutedForAddress(0, runs[r].MutedAddress == 0);
        const test::TStereoFrames& mix = mixes[r];
        test::TServerGaps serverGaps;
        test::TStereoFrames witness;
        const int64_t dropOutsBefore = Mixer->DropOuts(), starvedBefore = Mixer->StarvedClipBlocks();
        const int64_t deviceDropOutsBefore = Player->DeviceDropOuts();
        const test::TStereoFrames rec = playAndRecord(QStringLiteral("%1.wav").arg(r), serverGaps, witness);
        ASSERT_GT(rec.size(), to) << "too short a recording";
        EXPECT_EQ(Player->NumErrors(), 0) << "no underrun";
    EXPECT_EQ(Mixer->DropOuts(), 0) << "no sound lost";

        // The player's own count tells a sink that fell behind (skipped
        // cycles, a stall, an underrun) from a refill that failed.
        EXPECT_EQ(Mixer->DropOuts() - dropOutsBefore, 0)
            << "a refill of the mixer failed or the device dropped out (the device's own: "
            << Player->DeviceDropOuts() - deviceDropOutsBefore << ")";
        EXPECT_EQ(Mixer->StarvedClipBlocks() - starvedBefore, 0) << "a clip's block came too late";
        const test::TSinkAlignment at = test::AlignRecording(rec, mix, from, to, serverGaps, witness);
        EXPECT_GE(at.Lag, -test::LostAtStartFrames) << "the show started before the recording, or not at its start";
        ASSERT_TRUE(at.Covered) << "the recording ends before the mix";
        EXPECT_LT(at.Rms, 0.01) << "lag " << at.Lag << " frames";
        EXPECT_EQ(at.Mismatches, 0) << "the recording differs from the mix from frame " << at.FirstMismatch << " to "
                                     << at.FirstMismatchEnd << " (lag " << at.LagBeforeMismatch << " before, "
                                     << at.LagAfterMismatch << " after)";
        RecordProperty("slips", at.Slips);
    }
    // Mixed again right after playing: from the show's start again, not
    // from where player A stopped counting.
    const test::TStereoFrames again = mixOffline();
    EXPECT_LT(test::RmsDifference(again, mixes.back(), 0.0, from, to), 1e-4);
}

} // namespace
} // namespace marlith
