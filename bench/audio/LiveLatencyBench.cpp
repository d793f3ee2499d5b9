// How long a live command takes to be heard: ".VOLUME_SET" from the
// program's remote-command interpreter (as a TCP/IP peer sends it) to the
// PipeWire null sink, at the program's default sound blocks and at the
// lowest block setting it allows (50 ms, 2 blocks; a ring under 150 ms is
// raised to 150 ms). The program runs in this process; its show is one
// wave clip of a tone whose pitch and loudness wander, played from its
// start with the show's clock on the sink. Every four seconds the volume
// goes between 100 and 50; the sink is recorded with pw-record. Each command
// is placed in the recording through the tone: the recording is aligned with the program's
// offline mix of the show just before the command, and from the play
// position the sink played when the command was given (the sink's delay
// taken off) the loudness of the recording against the mix is followed
// until it has moved half way to the new volume.
//
// Reported per block setting: the median and largest latency in ms, beside
// the block length and count the sound output uses and their ring (block x
// count) in ms, and the commands measured. Goal: the median latency at most
// the ring plus 100 ms (the sink's own cycle and the recorder's).
//
// MARLITH_BENCH_QUICK gives each setting two commands instead of six.

#include "audio/WaveMixer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/MainThread.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/OfflineMix.h"
#include "support/ProgramBenchMain.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace marlith;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int ShowSeconds = 30;
constexpr double Amplitude = 0.25;

int Commands() { return std::getenv("MARLITH_BENCH_QUICK") ? 2 : 6; }
// Between two commands: the one before is heard well before the next.
constexpr int SpacingSeconds = 4;

struct TShow {
    TProgramHarness Harness;
    TGlobalMediaManager* Media = nullptr;
    TWaveMixer* Mixer = nullptr;
    TZRL_RemoteCommands_Manager* Remote = nullptr;
    test::TStereoFrames Mix;
    QString Folder, Error;
};
TShow* Show = nullptr;

bool OpenShow(TShow& S, const QString& Folder) {
    S.Folder = Folder;
    if (!S.Harness.Start(S.Error))
        return false;
    S.Media = S.Harness.Program().MediaManager();
    S.Mixer = S.Harness.Program().WaveMixer();
    S.Remote = S.Harness.Program().RemoteCommands();
    if (!S.Media || !S.Mixer || !S.Remote) {
        S.Error = QStringLiteral("the program has no media manager, mixer or remote commands");
        return false;
    }
    // A tone whose pitch wanders and whose loudness swells and fades (a new
    // aim every 50 ms): the recording matches it at one place only, by its
    // loudness too.
    std::vector<double> samples = test::WanderingTone(ShowSeconds, 441.0, 60.0, Amplitude, 5);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> aim(0.5, 1.0);
    constexpr size_t Knot = test::SinkRate / 20;
    std::vector<double> knots(samples.size() / Knot + 2);
    for (double& k : knots)
        k = aim(random);
    for (size_t f = 0; f < samples.size(); ++f) {
        const double t = double(f % Knot) / Knot;
        samples[f] *= (1 - t) * knots[f / Knot] + t * knots[f / Knot + 1];
    }
    const QString tone = S.Folder + QStringLiteral("/tone.wav");
    if (!test::WriteStereoToneWav(tone, samples, test::SinkRate)) {
        S.Error = QStringLiteral("the tone was not written");
        return false;
    }
    if (!S.Harness.PlayOnPipeWireSink(S.Error))
        return false;
    const QString project = S.Folder + QStringLiteral("/Latency.KTR_Project_Quovanta_Veldt");
    if (!TProgramHarness::WriteProjectFile(project, ShowSeconds * Second + Second,
                                           {{QStringLiteral("TWaveSpurControl"), 60}},
                                           {TProgramHarness::WaveClipCommand(tone, 0, ShowSeconds * Second)}))
        return false;
    if (!S.Harness.OpenProjectFromMenu(project, S.Error))
        return false;
    // What the sink should play: the show's offline mix, made while it stands
    // with its sound devices released.
    S.Mixer->ReleaseSoundDevices();
    S.Mix = test::MixShowOffline(*S.Mixer, *S.Media, ShowSeconds * 10, 100);
    if (S.Mix.size() != size_t(ShowSeconds * test::SinkRate)) {
        S.Error = QStringLiteral("the offline mix is not the show's length");
        return false;
    }
    return true;
}

double Percentile(std::vector<double> Values, double P) {
    if (Values.empty())
        return -1;
    std::sort(Values.begin(), Values.end());
    return Values[std::min(Values.size() - 1, size_t(P * double(Values.size())))];
}

// The loudness of the recording over the mix's frames [A, B) at Lag against
// the mix's own there.
double GainAt(const test::TStereoFrames& Rec, const test::TStereoFrames& Mix, double Lag, size_t A, size_t B) {
    const int64_t r = int64_t(std::lround(Lag));
    if (int64_t(A) + r < 0 || int64_t(B) + r > int64_t(Rec.size()))
        return -1;
    const double mix = test::Loudness(Mix, A, B);
    return mix > 0 ? test::Loudness(Rec, size_t(int64_t(A) + r), size_t(int64_t(B) + r)) / mix : -1;
}

void BM_VolumeCommandToSink(benchmark::State& State) {
    TShow& S = *Show;
    const int32_t wantedMS = int32_t(State.range(0)), wantedBlocks = int32_t(State.range(1));
    std::vector<double> latencies;
    for (auto _ : State) {
        S.Media->SetStatus(msStopped);
        TProgramHarness::RunUntil([&] { return S.Media->Status() == msStopped; }, 10000);
        // The block layout, as the project's sound settings set it.
        TWaveMixerSettings settings = S.Mixer->Settings();
        settings.BlockSizeMS = wantedMS;
        settings.BlockAnzahl = wantedBlocks;
        S.Mixer->SetSettings(settings);
        S.Remote->ExecuteCommand(QStringLiteral(".VOLUME_SET=100"), TRemoteCommandOrigin::TCPIPServer);
        test::TSinkRecorder recorder;
        QString error;
        const QString file = S.Folder + QStringLiteral("/sink-%1x%2.wav").arg(wantedMS).arg(wantedBlocks);
        if (!recorder.Start(file, error)) {
            State.SkipWithError(error.toStdString().c_str());
            return;
        }
        S.Media->SetPlayPosition(0);
        S.Media->SetStatus(msPlaying);
        if (!TProgramHarness::RunUntil([&] { return S.Media->Status() == msPlaying; }, 10000)) {
            State.SkipWithError("the show did not start");
            return;
        }
        // Every four seconds from 2 s on: the command and the position the
        // sink played at that moment.
        struct TCommand {
            int64_t Position;
            double From, To;
        };
        std::vector<TCommand> commands;
        double gain = 1.0;
        for (int k = 0; k < Commands(); ++k) {
            TProgramHarness::RunUntil([&] { return S.Media->GetPlayPosition() >= (2 + SpacingSeconds * k) * Second; }, 10000);
            const double next = gain == 1.0 ? 0.5 : 1.0;
            const int64_t at = S.Media->GetPlayPosition();
            S.Remote->ExecuteCommand(next == 1.0 ? QStringLiteral(".VOLUME_SET=100") : QStringLiteral(".VOLUME_SET=50"),
                                     TRemoteCommandOrigin::TCPIPServer);
            commands.push_back({at, gain, next});
            gain = next;
        }
        TProgramHarness::RunUntil([&] { return S.Media->GetPlayPosition() >= (SpacingSeconds * Commands()) * Second; }, 10000);
        const test::TStereoFrames rec = recorder.Stop(error);
        S.Media->SetStatus(msStopped);
        S.Remote->ExecuteCommand(QStringLiteral(".VOLUME_SET=100"), TRemoteCommandOrigin::TCPIPServer);
        for (const TCommand& c : commands) {
            const size_t at = size_t(c.Position * test::SinkRate / Second);
            // Aligned on the 1.9 s before the command (at the gain before it).
            test::TStereoFrames before(S.Mix.begin(), S.Mix.end());
            for (auto& f : before)
                for (float& v : f)
                    v = float(v * c.From);
            const test::TSinkAlignment a = test::AlignRecording(rec, before, at - size_t(test::SinkRate) * 19 / 10,
                                                                at - size_t(test::SinkRate) / 10, recorder.ServerGaps(),
                                                                recorder.Witness());
            if (a.Rms >= 0.01)
                continue;
            // 5-ms steps from the command's position until the loudness has
            // gone half way.
            const double half = (c.From + c.To) / 2;
            constexpr size_t Step = test::SinkRate / 200;
            for (size_t n = at; n + Step < S.Mix.size() && n < at + size_t(test::SinkRate) * 3; n += Step) {
                const double g = GainAt(rec, S.Mix, a.EndLag, n, n + Step);
                if (g >= 0 && (c.To < c.From ? g < half : g > half)) {
                    latencies.push_back(double(n - at) * 1000.0 / test::SinkRate);
                    break;
                }
            }
        }
        State.SetIterationTime(double(Commands()) * SpacingSeconds);
    }
    const double ring = double(S.Mixer->BlockSizeMS()) * S.Mixer->BlockAnzahl();
    State.counters["median_latency_ms"] = Percentile(latencies, 0.5);
    State.counters["max_latency_ms"] = latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end());
    State.counters["block_ms"] = S.Mixer->BlockSizeMS();
    State.counters["blocks"] = S.Mixer->BlockAnzahl();
    State.counters["ring_ms"] = ring;
    State.counters["commands_measured"] = double(latencies.size());
    State.counters["goal_max_median_latency_ms"] = ring + 100;
}
// The program's default (500 ms x 3) and the lowest setting allowed.
BENCHMARK(BM_VolumeCommandToSink)
    ->Args({500, 3})
    ->Args({50, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The program's windows offscreen: only its sound is measured.
    return marlith::test::RunProgramBenchmarks<TShow>(argc, argv, "offscreen", Show, OpenShow);
}
