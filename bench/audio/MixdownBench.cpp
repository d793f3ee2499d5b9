// The offline mixdown of the export: 16 generated stereo clips of 60 s
// (2 s with MARLITH_BENCH_QUICK) on eight addresses, mixed by the mixer's
// pass in blocks of 1 s (as an export asks them), against GStreamer mixing
// the same files with "audiomixer" into "fakesink" in the same run. Goal:
// the mixer at least three times as fast.
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "support/WavFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using namespace marlith;
using namespace marlith::test;

// The GStreamer pipeline below spells the same rate out as rate=44100, so a change here must be
// made there too or the two mixes stop being comparable.
constexpr int32_t MixRate = 44100;
constexpr int32_t Clips = 16;
constexpr int64_t UnitsPerSecond = 10000000;

// Read from the environment on each call. The files' length, the commands' length, the block count
// and both rates use it, so the variable has to stay the same for the whole run.
int64_t ClipSeconds() {
    return qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK") ? 2 : 60;
}

// Answers the mixer's device questions with one device, number 0 for whichever player asks, so
// these calls touch no sound hardware.
class TNoSoundDevices : public TMediaDirectSoundManager {
public:
    void DeInitializeDirectSound() override {}
    int32_t DirectSoundDevicesCount() const override { return 1; }
    int32_t WavePlayerDevID(int32_t) const override { return 0; }
};

// A stereo 16-bit tone pair of Seconds at 44.1 kHz.
bool WriteToneWav(const QString& Path, int64_t Seconds, double Hz) {
    // A frame is two 16-bit samples, 4 bytes: 60 s gives 2646000 frames and 10584000 bytes. The
    // buffer may start uninitialized because the loop writes both samples of every frame.
    const int64_t frames = Seconds * MixRate;
    QByteArray data(qsizetype(frames * 4), Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(data.data());
    for (int64_t f = 0; f < frames; ++f) {
        s[2 * f] = int16_t(6000 * std::sin(2 * M_PI * Hz * double(f) / MixRate));
        // The right channel sounds at 1.5 times the left's pitch, 110 Hz against 165 Hz in the
        // first clip, so the two sides carry different data.
        s[2 * f + 1] = int16_t(6000 * std::sin(2 * M_PI * Hz * 1.5 * double(f) / MixRate));
    }
    return marlith::test::WriteWavFile(Path, data, 2, int(MixRate), 16);
}

// The generated files, made once per run.
struct TMixdownFiles {
    QTemporaryDir Dir;
    QStringList Names;
    TMixdownFiles() {
        for (int i = 0; i < Clips; ++i) {
            const QString name = Dir.filePath(QStringLiteral("clip%1.wav").arg(i));
            // A file that fails to write is left out of Names; both benchmarks compare the count
            // with Clips and skip rather than mix fewer clips.
            if (WriteToneWav(name, ClipSeconds(), 110.0 + 20.0 * i))
                Names << name;
        }
    }
};
// Built on the first call, before either timing loop, and shared by both benchmarks. The temporary
// directory lives until the program exits.
TMixdownFiles& Files() {
    static TMixdownFiles files;
    return files;
}

void BM_MixerOfflineMixdown(benchmark::State& State) {
    TMixdownFiles& files = Files();
    if (files.Names.size() != Clips) {
        State.SkipWithError("the clips could not be written");
        return;
    }
    SetCommandListAccessManagerForTesting(&TestAccessManager());
    TFakeServices services;
    SetShowModelServices(&services);
    RegisterCommandClasses();
    RegisterWaveCommandClasses();
    TFakeTimeline timeline;
    TFakeProject project;
    project.Timeline = &timeline;
    // Held by pointer, like the mixer, so that both can be destroyed in a chosen order before the
    // locals they refer to.
    auto commands = std::make_unique<TCommandListmanager>(&project);
    TNoSoundDevices sound;
    auto mixer = std::make_unique<TWaveMixer>(&sound);
    mixer->MixingHooks.CommandListManager = [&] { return commands.get(); };
    mixer->SetChannels(2);
    mixer->SetSampleRate(MixRate);
    mixer->SetBlockSizeMS(100);
    mixer->SetMainVolume(1024);
    mixer->SetBitsPerSampleFormat(abps16bitInt);
    for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
        mixer->SetMutedForAddress(a, false);
    const int64_t length = ClipSeconds() * UnitsPerSecond;
    for (int i = 0; i < Clips; ++i) {
        auto* c = NewCommand<TWaveReferenceCommand>(commands.get());
        // The clips wrap around the addresses and all start at 0 with the full length, so all
        // sixteen overlap for the whole mix.
        c->SetAddress(i % WaveMixerTrackCount);
        c->SetWaveDateiName(files.Names[i]);
        c->StreamingMediaDataObject()->SetAudioSourceIndex(0);
        c->StreamingMediaDataObject()->CheckForUpdate();
        c->SetStartZeit(0);
        c->SetDauer(length);
    }
    // One block is one second: 44100 frames, 176400 bytes. That is why the block count equals
    // ClipSeconds().
    const int32_t blockFrames = MixRate;
    const int32_t blockBytes = blockFrames * 4;
    const int64_t blocks = ClipSeconds();
    std::vector<uint8_t> out(static_cast<size_t>(blockBytes));
    int64_t failed = 0;
    double firstBlockMS = 0.0;
    uint32_t digest = 0;
    for (auto _ : State) {
        mixer->SetPlayPosition(0);
        // Restarted in each iteration, so the reported digest covers one complete mix and does not
        // depend on the iteration count.
        digest = 2166136261u;
        for (int64_t b = 0; b < blocks; ++b) {
            int32_t samples = 0, bytes = 0;
            bool loop = false;
            const auto t0 = std::chrono::steady_clock::now();
            // There is no player, hence the null sender. Only the first block asks for the mix
            // position to be reset. A false result is counted and the run goes on; the count adds
            // up over all iterations.
            if (!mixer->FillWaveDataBlock(nullptr, out.data(), blockBytes, 0.0f, 1.0f, samples, bytes, loop,
                                          b == 0, true, false))
                ++failed;
            if (b == 0)
                firstBlockMS +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // Hashing every output byte is kept out of the measured time.
            State.PauseTiming();
            for (uint8_t byte : out)
                digest = (digest ^ byte) * 16777619u;
            State.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    State.counters["incomplete_blocks"] = double(failed);
    // A digest of the last run's mix: changes to the mixer keep it.
    State.counters["mix_digest"] = double(digest);
    // The first block of a run includes loading or seeking the readers.
    State.counters["first_block_ms"] = firstBlockMS / double(std::max<int64_t>(1, State.iterations()));
    // Seconds of audio mixed per second of wall time: two iterations of 60 s done in 0.5 s would
    // give 240. The GStreamer benchmark uses the same formula, so the two can be divided directly.
    State.counters["audio_s_per_s"] =
        benchmark::Counter(double(ClipSeconds()) * double(State.iterations()), benchmark::Counter::kIsRate);
    // The mixer goes first because its hook reaches into the command list; the services pointer is
    // cleared last, before the local object it points to ends.
    mixer.reset();
    commands.reset();
    SetShowModelServices(nullptr);
}
BENCHMARK(BM_MixerOfflineMixdown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_GstAudiomixerMixdown(benchmark::State& State) {
    TMixdownFiles& files = Files();
    if (files.Names.size() != Clips) {
        State.SkipWithError("the clips could not be written");
        return;
    }
    // With sync=false the sink takes buffers as fast as they come instead of at playing speed.
    QStringList args{QStringLiteral("-q"),
                     QStringLiteral("audiomixer"),
                     QStringLiteral("name=m"),
                     QStringLiteral("!"),
                     QStringLiteral("audio/x-raw,format=S16LE,rate=44100,channels=2"),
                     QStringLiteral("!"),
                     QStringLiteral("fakesink"),
                     QStringLiteral("sync=false")};
    // Each file adds its own branch, and the closing "m." links it to another input of the mixer
    // named m.
    for (const QString& name : files.Names)
        args << QStringLiteral("filesrc") << (QStringLiteral("location=") + name) << QStringLiteral("!")
             << QStringLiteral("wavparse") << QStringLiteral("!") << QStringLiteral("audioconvert")
             << QStringLiteral("!") << QStringLiteral("m.");
    for (auto _ : State) {
        // Starting the process and building the pipeline count towards the measured time.
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"), args);
        // Waits up to ten minutes. It also fails when the tool cannot be started, so a missing
        // gst-launch-1.0 ends as a skipped benchmark.
        if (!gst.waitForFinished(600000) || gst.exitCode() != 0) {
            State.SkipWithError("gst-launch-1.0 did not mix the clips");
            return;
        }
    }
    State.counters["audio_s_per_s"] =
        benchmark::Counter(double(ClipSeconds()) * double(State.iterations()), benchmark::Counter::kIsRate);
}
// The mixing happens in a child process, whose work this process's CPU time would not show, so
// wall time is used.
BENCHMARK(BM_GstAudiomixerMixdown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
