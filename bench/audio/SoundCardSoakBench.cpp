// Soak of the sound output: a show of 16 clips sounding at once (16
// generated stereo files of 40 s, each repeated along its track) plays
// through the mixer's player A on the PipeWire null sink (ALSA device
// "pipewire", started by the test services) for ten minutes (two seconds
// with MARLITH_BENCH_QUICK, or MARLITH_SOAK_SECONDS). Reported: underruns
// (goal 0), the clips' blocks mixed silent because their reader had not
// decoded them yet (goal 0), the longest block request against the block
// length (goal at most 0.25), on the wall clock and as the output thread's
// own CPU time (a starved machine stretches the first, not the second), and
// the drift of the play position against the steady clock (goal at most 2
// ms per minute). That drift adds two clocks: the sink's own against
// the steady clock (what the device reports played; PipeWire's timer loses
// the cycles it cannot run on time on a starved machine) and the position's
// against the sink (the program's own share), reported apart. Each drift is
// the slope of a line fitted through all the samples of the run: the
// position moves in steps of the device's reports and the sink's count in
// steps of its cycles, so two single samples at the ends would be off by up
// to a block, a few ms per minute on a short soak.
#include "audio/DirectSoundManager.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include <QObject>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace marlith;

int64_t SoakSteadyUS() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The CPU time of the calling thread: the pass's own work, without the
// time the machine gave to others meanwhile.
int64_t SoakThreadCpuUS() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The least-squares slope of Y (ms) over X (minutes).
struct TSoakSlope {
    double N = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    void Add(double X, double Y) {
        N += 1;
        Sx += X;
        Sy += Y;
        Sxx += X * X;
        Sxy += X * Y;
    }
    double Slope() const {
        const double d = N * Sxx - Sx * Sx;
        return N > 1 && d > 0 ? (N * Sxy - Sx * Sy) / d : 0.0;
    }
};

void SoakKeepLongest(std::atomic<int64_t>& Longest, int64_t Took) {
    int64_t longest = Longest.load();
    while (Took > longest && !Longest.compare_exchange_weak(longest, Took)) {
    }
}

// The mixer with each block request timed, on the wall clock and in the
// output thread's CPU time.
class TTimedMixer final : public TWaveMixer {
public:
    using TWaveMixer::TWaveMixer;
    // The players call the overrides below from their threads: they end
    // before this part of the mixer goes.
    ~TTimedMixer() override { EndThreads(); }
    bool FillWaveDataBlock(TWavePlayer* Sender, void* WaveData, int32_t WaveDataSize, float StartFactor,
                           float EndFactor, int32_t& neueSamples, int32_t& neueBytes, bool& Loopen,
                           bool ResetMixPosition, bool LongTime, bool Backwards) override {
        const int64_t start = SoakSteadyUS();
        const int64_t cpuStart = SoakThreadCpuUS();
        const bool ok = TWaveMixer::FillWaveDataBlock(Sender, WaveData, WaveDataSize, StartFactor, EndFactor,
                                                      neueSamples, neueBytes, Loopen, ResetMixPosition, LongTime,
                                                      Backwards);
        if (!ResetMixPosition) {
            SoakKeepLongest(Longest, SoakSteadyUS() - start);
            SoakKeepLongest(LongestCpu, SoakThreadCpuUS() - cpuStart);
        }
        return ok;
    }
    std::atomic<int64_t> Longest{0}, LongestCpu{0};
};

constexpr int32_t SoakRate = 44100;
constexpr int SoakClipSeconds = 40;

// A stereo 16-bit tone of SoakClipSeconds.
bool WriteSoakClip(const QString& Path, double Hz) {
    const int64_t frames = int64_t(SoakClipSeconds) * SoakRate;
    QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(data.data());
    for (int64_t f = 0; f < frames; ++f)
        s[2 * f] = s[2 * f + 1] = int16_t(1500 * std::sin(2 * M_PI * Hz * double(f) / SoakRate));
    return marlith::test::WriteWavFile(Path, data, 2, int(SoakRate), 16);
}

void BM_SoundCardSoak(benchmark::State& State) {
    const bool quick = qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK");
    bool given = false;
    const int64_t wanted = qEnvironmentVariableIntValue("MARLITH_SOAK_SECONDS", &given);
    const int64_t seconds = given && wanted > 0 ? wanted : quick ? 2 : 600;
    constexpr int32_t BlockMS = 50;
    QObject form;
    TDirectSoundManager manager;
    manager.SetOutputForm(&form);
    manager.CheckInitialization(-1, false);
    int32_t device = -1;
    for (int32_t i = 0; i < manager.DirectSoundDevicesCount(); ++i)
        if (manager.GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") && manager.GetDevIDisOK(i))
            device = i;
    if (device < 0 || !qEnvironmentVariableIsSet("MARLITH_PIPEWIRE_SINK")) {
        State.SkipWithError("no PipeWire sink: run through ./bench.sh or the test services");
        for (auto _ : State) {
        }
        manager.SetOutputForm(nullptr);
        return;
    }
    // The show: 16 voices, each a file repeated along an address.
    QTemporaryDir dir;
    marlith::test::TFakeServices services;
    SetCommandListAccessManagerForTesting(&marlith::test::TestAccessManager());
    SetShowModelServices(&services);
    RegisterCommandClasses();
    RegisterWaveCommandClasses();
    marlith::test::TFakeTimeline timeline;
    marlith::test::TFakeProject project;
    project.Timeline = &timeline;
    auto commands = std::make_unique<TCommandListmanager>(&project);
    constexpr int64_t Second = 10000000;
    for (int v = 0; v < 16; ++v) {
        const QString file = dir.filePath(QStringLiteral("voice%1.wav").arg(v));
        if (!WriteSoakClip(file, 110.0 + 30.0 * v)) {
            State.SkipWithError("the clips could not be written");
            return;
        }
        for (int64_t at = 0; at < seconds + 10; at += SoakClipSeconds) {
            auto* c = NewCommand<TWaveReferenceCommand>(commands.get());
            c->SetAddress(v % WaveMixerTrackCount);
            c->SetWaveDateiName(file);
            c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
            c->StreamingMediaDataObject()->CheckForUpdate();
            c->SetStartZeit(at * Second);
            c->SetDauer(SoakClipSeconds * Second);
        }
    }
    for (auto _ : State) {
        TMediaStatus media = msPlaying;
        TTimedMixer mixer(&manager);
        mixer.MixingHooks.CommandListManager = [&] { return commands.get(); };
        mixer.SetMainVolume(1024);
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            mixer.SetMutedForAddress(a, false);
        // The readers of the first clips, loaded before the clock starts.
        mixer.ForceStreamsUpdate();
        for (int i = 0; i < 2000 && mixer.StreamsUpdateCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mixer.Hooks.MediaStatus = [&] { return media; };
        mixer.Hooks.SyncToPCClockNoAudio = [] { return false; };
        mixer.SetBlockSizeMS(BlockMS);
        mixer.SetBlockAnzahl(4);
        mixer.SetDevNAMEForWavePlayerNr(0, manager.GetDirectSoundDeviceDescr(device).Description);
        mixer.SetStatus(msPlaying);
        auto* player = static_cast<TDirectSoundWavePlayer*>(mixer.GetWavePlayer(0));
        // From the first position step on: position against the steady clock.
        while (mixer.UpdatePlayposition() <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The frames the sink reports played, counted on across a rewind
        // after an underrun (the count starts again near zero); the sink's
        // estimate of its queue wobbles by a few frames, which is no rewind.
        int64_t sinkBase = 0, sinkLast = 0;
        auto sinkPlayed = [&] {
            const int64_t d = player->DeviceFramesPlayed();
            if (d >= 0) {
                if (d + SoakRate / 4 < sinkLast) {
                    sinkBase += sinkLast;
                    sinkLast = d;
                } else {
                    sinkLast = std::max(sinkLast, d);
                }
            }
            return sinkBase + sinkLast;
        };
        const int64_t p0 = mixer.UpdatePlayposition();
        const int64_t s0 = sinkPlayed();
        const int64_t t0 = SoakSteadyUS();
        const int64_t end = t0 + seconds * 1000000;
        int64_t p = p0;
        // Position, sink and their difference against the steady clock.
        TSoakSlope position, sink, positionVsSink;
        while (SoakSteadyUS() < end) {
            p = mixer.UpdatePlayposition();
            const int64_t played = sinkPlayed();
            const int64_t now = SoakSteadyUS();
            const double minutes = double(now - t0) / 60e6;
            const double positionMS = double(p - p0) / 1e4;
            const double sinkMSNow = double(played - s0) * 1e3 / SoakRate;
            const double steadyMS = double(now - t0) / 1e3;
            position.Add(minutes, positionMS - steadyMS);
            sink.Add(minutes, sinkMSNow - steadyMS);
            positionVsSink.Add(minutes, positionMS - sinkMSNow);
            mixer.IdleAction(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        State.counters["xruns"] = player->NumErrors();
        // Clips' blocks mixed silent because their reader had not decoded
        // them in time (goal 0 like the underruns; a pass does not wait).
        State.counters["starved_clip_blocks"] = double(mixer.StarvedClipBlocks());
        State.counters["longest_pass_per_block"] = double(mixer.Longest.load()) / (BlockMS * 1000.0);
        State.counters["longest_pass_cpu_per_block"] = double(mixer.LongestCpu.load()) / (BlockMS * 1000.0);
        State.counters["drift_ms_per_min"] = position.Slope();
        State.counters["sink_drift_ms_per_min"] = sink.Slope();
        State.counters["position_vs_sink_ms_per_min"] = positionVsSink.Slope();
        mixer.SetStatus(msStopped);
    }
    commands.reset();
    SetShowModelServices(nullptr);
    manager.SetOutputForm(nullptr);
}
BENCHMARK(BM_SoundCardSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
