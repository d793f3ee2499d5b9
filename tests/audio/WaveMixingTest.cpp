// The mixer's pass on real readers of generated wave files: the offline mix
// of the export against a mix computed here from the files' samples, the
// output scaling, the abort of a pass during a jump, and the mixer thread
// keeping the readers of the clips near the position.

#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioStreamReader.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/ModelFakes.h"
#include "support/SilentSoundManager.h"
#include "support/WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace wavemixing_test {

constexpr int64_t Second = 10000000;
constexpr int32_t Rate = 40000; // 250 units per frame: every position is a whole frame
constexpr int64_t FrameUnits = Second / Rate;
constexpr int32_t BlockFrames = Rate / 10; // 100 ms

// A stereo wave file: 16-bit from Sample (full-scale units), or 32-bit
// float; the samples as the file holds them.
struct TWav {
    std::vector<float> L, R; // decoded values of the file
    int64_t Frames() const { return int64_t(L.size()); }
};

TWav WriteWav(const QString& Path, int64_t Frames, bool Float,
              const std::function<double(int64_t, int)>& Sample) {
    TWav w;
    QByteArray data;
    for (int64_t f = 0; f < Frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const double x = Sample(f, c);
            if (Float) {
                const float v = float(x);
                data.append(reinterpret_cast<const char*>(&v), 4);
                (c ? w.R : w.L).push_back(v);
            } else {
                const int16_t v = int16_t(std::lround(std::clamp(x, -1.0, 32767.0 / 32768.0) * 32768.0));
                data.append(reinterpret_cast<const char*>(&v), 2);
                (c ? w.R : w.L).push_back(float(v) / 32768.0f);
            }
        }
    EXPECT_TRUE(marlith::test::WriteWavFile(Path, data, 2, int(Rate), Float ? 32 : 16, Float));
    return w;
}

double Sine(double Amplitude, double Hz, int64_t Frame) {
    return Amplitude * std::sin(2 * M_PI * Hz * double(Frame) / Rate);
}

class WaveMixing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterCommandClasses();
        RegisterWaveCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Mixer = std::make_unique<TWaveMixer>(&Sound);
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        Mixer->MixingHooks.UpdateObjectStreams = [this](TZRL_AudioStreamReaderManager&, TCommandListmanager&, int64_t,
                                                        int64_t, int64_t) { OnStreamPass(); };
        Mixer->SetChannels(2);
        Mixer->SetSampleRate(Rate);
        Mixer->SetBlockSizeMS(100);
        Mixer->SetMainVolume(1024);
        Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmOneToOne);
        // A new mixer starts with its addresses muted until a project loads.
        for (int32_t a = 0; a < WaveMixerTrackCount; ++a)
            Mixer->SetMutedForAddress(a, false);
    }
    void TearDown() override {
        // The readers hold the volume lists: they end before the commands.
        Mixer.reset();
        Manager.reset();
        SetShowModelServices(nullptr);
    }

    TWaveReferenceCommand* AddClip(const QString& File, int32_t Address, int64_t Start, int64_t Length,
                                   double PlaybackRate = 1.0) {
        auto* c = NewCommand<TWaveReferenceCommand>(Manager.get());
        c->SetAddress(Address);
        c->SetWaveDateiName(File);
        TZRL_StreamingMediaDataObject* d = c->StreamingMediaDataObject();
        d->SetAudioSourceIndex(0);
        d->CheckForUpdate(); // the clip knows its stream, as in a project
        d->SetPlaybackRate(PlaybackRate);
        c->SetStartZeit(Start);
        c->SetDauer(Length);
        EXPECT_EQ(d->StartPos(), Start);
        EXPECT_EQ(d->EndPos(), Start + Length);
        return c;
    }

    // The IDs of the readers the mixer holds.
    std::set<int32_t> ReaderIDs() {
        std::set<int32_t> ids;
        TZRL_AudioStreamReaderManager* m = Mixer->AudioStreamReaderManager();
        EXPECT_TRUE(m->LockStreams(5000, false));
        for (int32_t i = 0; i < m->GetStreamCount(); ++i)
            ids.insert(m->GetStream(i)->AssignedGUID());
        m->UnlockStreams(false);
        return ids;
    }

    // Moves the position and waits (bounded) for the thread's next pass.
    bool MoveAndUpdate(int64_t Position) {
        const int64_t before = Mixer->StreamsUpdateCount();
        Mixer->SetPlayPosition(Position);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Mixer->StreamsUpdateCount() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Mixer->StreamsUpdateCount() != before;
    }

    // Steps of ARequestDuringAPass, taken inside the stream-update passes.
    enum : int { ProbeOff, ProbeRequestInPass, ProbeHoldNextPass, ProbeHolding, ProbeRelease };
    std::atomic<int> Probe{ProbeOff};
    void OnStreamPass() {
        int step = ProbeRequestInPass;
        if (Probe.compare_exchange_strong(step, ProbeHoldNextPass)) {
            Mixer->ForceStreamsUpdate();
            return;
        }
        step = ProbeHoldNextPass;
        if (Probe.compare_exchange_strong(step, ProbeHolding)) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Probe.load() != ProbeRelease && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Mixes Blocks blocks from position 0 as the export does.
    std::vector<uint8_t> MixOffline(int32_t Blocks, bool& AllComplete) {
        const int32_t bytesPerBlock = BlockFrames * Mixer->WaveFormatEx().BlockAlign();
        std::vector<uint8_t> out(size_t(Blocks) * size_t(bytesPerBlock));
        Mixer->SetPlayPosition(0);
        AllComplete = true;
        for (int32_t b = 0; b < Blocks; ++b) {
            int32_t samples = 0, bytes = 0;
            bool loop = false;
            const bool ok = Mixer->FillWaveDataBlock(nullptr, out.data() + size_t(b) * size_t(bytesPerBlock),
                                                     bytesPerBlock, 0.0f, 1.0f, samples, bytes, loop, b == 0,
                                                     true, false);
            EXPECT_EQ(samples, BlockFrames);
            AllComplete = AllComplete && ok;
        }
        return out;
    }

    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
    test::TSilentSoundManager Sound;
    std::unique_ptr<TWaveMixer> Mixer;
};

// One clip of the reference mix.
struct TRefClip {
    const TWav* Source;
    int64_t StartFrame, LengthFrames;
    double Rate;
    int64_t FadeInFrames = 0, FadeOutFrames = 0;
    double CurveL = 1.0, CurveR = 1.0;
};

// The clip's value of channel c at output frame n: the source position the
// timeline position maps to (mirrored backwards), interpolated with the
// cubic Hermite curve between its neighbours, faded and curve-scaled.
double ClipValue(const TRefClip& k, int64_t n, int c) {
    if (n < k.StartFrame || n >= k.StartFrame + k.LengthFrames)
        return 0.0;
    const std::vector<float>& s = c ? k.Source->R : k.Source->L;
    const int64_t count = int64_t(s.size());
    const double along = double(n - k.StartFrame) * std::abs(k.Rate);
    const double p = k.Rate < 0 ? double(k.LengthFrames) * std::abs(k.Rate) - along : along;
    const int64_t idx = int64_t(std::floor(p));
    const double t = p - double(idx);
    if (idx < 0 || idx >= count)
        return 0.0;
    double v = s[size_t(idx)];
    if (t > 0 && idx >= 1 && idx + 1 < count) {
        const double p0 = s[size_t(idx)], p1 = s[size_t(idx + 1)], pm = s[size_t(idx - 1)];
        const double m0 = (p1 - pm) / 2;
        const double m1 = idx + 2 < count ? (s[size_t(idx + 2)] - p0) / 2 : p1 - p0;
        v = (2 * t * t * t - 3 * t * t + 1) * p0 + (t * t * t - 2 * t * t + t) * m0 +
            (-2 * t * t * t + 3 * t * t) * p1 + (t * t * t - t * t) * m1;
    }
    const double rel = double(n - k.StartFrame);
    double e = 1.0;
    if (k.FadeInFrames > 0 && rel < double(k.FadeInFrames))
        e = rel / double(k.FadeInFrames);
    if (k.FadeOutFrames > 0 && rel > double(k.LengthFrames - k.FadeOutFrames))
        e *= (double(k.LengthFrames) - rel) / double(k.FadeOutFrames);
    return v * e * (c ? k.CurveR : k.CurveL);
}

TEST_F(WaveMixing, TheOfflineMixMatchesAMixComputedFromTheSources) {
    const TWav a = WriteWav(Dir.filePath("a.wav"), 2 * Rate, false,
                            [](int64_t f, int c) { return c ? Sine(0.3, 330, f) : Sine(0.4, 220, f); });
    const TWav b = WriteWav(Dir.filePath("b.wav"), Rate, false,
                            [](int64_t f, int c) { return c ? Sine(0.3, 100, f + 400) : Sine(0.3, 150, f); });
    const TWav r = WriteWav(Dir.filePath("r.wav"), Rate, false,
                            [](int64_t f, int c) { return c ? -Sine(0.2, 100, f) : Sine(0.2, 440, f); });
    WriteWav(Dir.filePath("muted.wav"), Rate, false, [](int64_t, int) { return 0.5; });

    // Address 0: a faded clip at rate 1 and a backwards one, under a volume
    // point; address 1: half rate; address 2 is muted.
    TWaveReferenceCommand* clipA = AddClip(Dir.filePath("a.wav"), 0, 3 * Second / 10, 2 * Second);
    clipA->SetFadeIn(Second / 2);
    clipA->SetFadeOut(Second / 2);
    AddClip(Dir.filePath("r.wav"), 0, 25 * Second / 10, Second, -1.0);
    AddClip(Dir.filePath("b.wav"), 1, Second / 2, 2 * Second, 0.5);
    AddClip(Dir.filePath("muted.wav"), 2, 0, Second);
    Mixer->SetMutedForAddress(2, true);
    auto* point = NewCommand<TWaveVolumeCommand>(Manager.get());
    point->SetAddress(0);
    point->SetStartZeit(0);
    point->SetValue(0, 0.5f);
    point->SetValue(1, 0.25f);
    // Player A's user matrix.
    Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmUserMatrix);
    TZRL_AudioChannelMixerFactors* user = Mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(0);
    *user = TZRL_AudioChannelMixerFactors{};
    user->Factor[0][0] = 0.5f;
    user->Factor[1][0] = 0.25f;
    user->Factor[0][1] = 0.25f;
    user->Factor[1][1] = 0.75f;

    const std::vector<TRefClip> clips = {
        {&a, 3 * Rate / 10, 2 * Rate, 1.0, Rate / 2, Rate / 2, 0.5, 0.25},
        {&r, 25 * Rate / 10, Rate, -1.0, 0, 0, 0.5, 0.25},
        {&b, Rate / 2, 2 * Rate, 0.5},
    };
    constexpr int32_t Blocks = 36;
    std::vector<std::array<double, 2>> expected(size_t(Blocks) * BlockFrames);
    for (int64_t n = 0; n < int64_t(expected.size()); ++n) {
        double m[2] = {};
        for (const TRefClip& k : clips)
            for (int c = 0; c < 2; ++c)
                m[c] += ClipValue(k, n, c);
        expected[size_t(n)] = {m[0] * 0.5 + m[1] * 0.25, m[0] * 0.25 + m[1] * 0.75};
    }

    struct {
        TZRL_AudioBitsPerSampleFormat Format;
        double Scale, Tolerance;
    } formats[] = {{abps16bitInt, 32768.0, 1.0}, {abps24bitInt, 8388608.0, 1.0}, {abps32bitFloat, 1.0, 1e-6}};
    for (const auto& fmt : formats) {
        Mixer->SetBitsPerSampleFormat(fmt.Format);
        bool complete = false;
        const std::vector<uint8_t> out = MixOffline(Blocks, complete);
        EXPECT_TRUE(complete);
        double worst = 0.0;
        int64_t worstAt = -1;
        for (int64_t n = 0; n < int64_t(expected.size()); ++n)
            for (int c = 0; c < 2; ++c) {
                double got;
                const size_t i = size_t(n * 2 + c);
                if (fmt.Format == abps16bitInt) {
                    int16_t v;
                    std::memcpy(&v, out.data() + i * 2, 2);
                    got = v;
                } else if (fmt.Format == abps24bitInt) {
                    const uint8_t* p = out.data() + i * 3;
                    int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
                    got = (v & 0x800000) ? v - 0x1000000 : v;
                } else {
                    float v;
                    std::memcpy(&v, out.data() + i * 4, 4);
                    got = v;
                }
                const double mixed = expected[size_t(n)][size_t(c)];
                const double want = fmt.Format == abps32bitFloat ? mixed : std::trunc(mixed * fmt.Scale);
                if (std::abs(got - want) > worst) {
                    worst = std::abs(got - want);
                    worstAt = n;
                }
            }
        EXPECT_LE(worst, fmt.Tolerance) << "format " << int(fmt.Format) << " at frame " << worstAt;
    }
}

// At 44.1 kHz a block of most frame counts does not span a whole number of
// 100-ns units: block after block, from position 0 and from a position
// inside the clip, each output frame is the clip's frame of its time, none
// twice at a block's edge and none left out, whatever the block's size.
TEST_F(WaveMixing, BlocksOfAnySizeAtAnyRateJoinWithoutARepeatedOrLostFrame) {
    constexpr int32_t Rate441 = 44100;
    Mixer->SetSampleRate(Rate441);
    ASSERT_EQ(Mixer->WaveFormatEx().SampleRate, Rate441);
    // Frame k holds k (mod 16384) on the left and its negative on the right.
    constexpr int64_t Frames = 3 * Rate441;
    QByteArray data;
    for (int64_t k = 0; k < Frames; ++k) {
        const int16_t l = int16_t(k % 16384), r = int16_t(-(k % 16384));
        data.append(reinterpret_cast<const char*>(&l), 2).append(reinterpret_cast<const char*>(&r), 2);
    }
    ASSERT_TRUE(marlith::test::WriteWavFile(Dir.filePath("ramp.wav"), data, 2, Rate441, 16));
    AddClip(Dir.filePath("ramp.wav"), 0, 0, 3 * Second);
    const struct {
        int32_t BlockFrames;
        int64_t FromFrame;
    } cases[] = {{1000, 0}, {2205, 0}, {4410, 0}, {1001, 0}, {1000, 12345}, {777, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.BlockFrames << " frames a block from frame " << c.FromFrame);
        // The first frame's position: the earliest 100-ns unit within it.
        const int64_t from = (c.FromFrame * Second + Rate441 - 1) / Rate441;
        ASSERT_TRUE(MoveAndUpdate(from));
        const int32_t bytesPerBlock = c.BlockFrames * 4;
        std::vector<int16_t> out(size_t(c.BlockFrames) * 2 * 20);
        for (int32_t b = 0; b < 20; ++b) {
            int32_t samples = 0, bytes = 0;
            bool loop = false;
            Mixer->FillWaveDataBlock(nullptr, out.data() + size_t(b) * size_t(c.BlockFrames) * 2, bytesPerBlock, 0.0f,
                                     1.0f, samples, bytes, loop, b == 0, true, false);
            ASSERT_EQ(samples, c.BlockFrames);
        }
        int64_t wrong = 0, first = -1;
        for (int64_t n = 0; n < int64_t(out.size() / 2); ++n) {
            const int16_t want = int16_t((c.FromFrame + n) % 16384);
            if (out[size_t(2 * n)] != want || out[size_t(2 * n + 1)] != int16_t(-want)) {
                if (first < 0)
                    first = n;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "first at output frame " << first << ": " << (first >= 0 ? out[size_t(2 * first)] : 0)
                            << " instead of " << (c.FromFrame + first) % 16384;
    }

    // The same file at half speed: between its frames the straight ramp is
    // met within a step, across every block's edge too.
    Mixer->SetMutedForAddress(0, true);
    AddClip(Dir.filePath("ramp.wav"), 1, 0, 6 * Second, 0.5);
    for (const int32_t blockFrames : {1000, 1001, 777}) {
        SCOPED_TRACE(::testing::Message() << blockFrames << " frames a block at half speed");
        ASSERT_TRUE(MoveAndUpdate(0));
        std::vector<int16_t> out(size_t(blockFrames) * 2 * 20);
        for (int32_t b = 0; b < 20; ++b) {
            int32_t samples = 0, bytes = 0;
            bool loop = false;
            Mixer->FillWaveDataBlock(nullptr, out.data() + size_t(b) * size_t(blockFrames) * 2, blockFrames * 4, 0.0f,
                                     1.0f, samples, bytes, loop, b == 0, true, false);
            ASSERT_EQ(samples, blockFrames);
        }
        int64_t wrong = 0, first = -1;
        for (int64_t n = 2; n < int64_t(out.size() / 2); ++n)
            if (std::abs(double(out[size_t(2 * n)]) - 0.5 * double(n)) > 1.0) {
                if (first < 0)
                    first = n;
                ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "first at output frame " << first << ": " << (first >= 0 ? out[size_t(2 * first)] : 0)
                            << " instead of " << 0.5 * double(first);
    }
}

// A clip whose file goes on past the clip's end ends with its last frame
// before the end: the frame at the end's time is not mixed, whether the end
// lies inside a block or at its edge.
TEST_F(WaveMixing, AClipEndsBeforeTheFrameAtItsEnd) {
    const TWav w = WriteWav(Dir.filePath("long.wav"), 2 * Rate, false, [](int64_t, int c) { return c ? -0.5 : 0.5; });
    // Ending inside the fifth block, and at the edge of the third.
    AddClip(Dir.filePath("long.wav"), 0, 0, 45 * Second / 100);
    AddClip(Dir.filePath("long.wav"), 1, 10 * Second / 10, 2 * Second / 10);
    bool complete = false;
    const std::vector<uint8_t> out = MixOffline(15, complete);
    EXPECT_TRUE(complete);
    auto at = [&](int64_t Frame, int c) {
        int16_t v;
        std::memcpy(&v, out.data() + size_t(Frame * 2 + c) * 2, 2);
        return v;
    };
    const struct {
        int64_t LastFrame; // the clip's last frame; silence from the next on
        int64_t Start;
    } clips[] = {{45 * Rate / 100 - 1, 0}, {12 * Rate / 10 - 1, Rate}};
    for (const auto& k : clips) {
        SCOPED_TRACE(::testing::Message() << "the clip ending after frame " << k.LastFrame);
        EXPECT_EQ(at(k.Start, 0), 16384);
        EXPECT_EQ(at(k.LastFrame, 0), 16384);
        EXPECT_EQ(at(k.LastFrame, 1), -16384);
        EXPECT_EQ(at(k.LastFrame + 1, 0), 0);
        EXPECT_EQ(at(k.LastFrame + 1, 1), 0);
    }
}

TEST_F(WaveMixing, FullScaleIsSymmetricAndAJumpLeavesTheBlockSilent) {
    const std::vector<double> values = {1.0, -1.0, 0.5, -0.5, 1.5, -1.5};
    WriteWav(Dir.filePath("f.wav"), Rate, true,
             [&](int64_t f, int) { return values[size_t(f) % values.size()]; });
    AddClip(Dir.filePath("f.wav"), 0, 0, Second);
    Mixer->SetBitsPerSampleFormat(abps16bitInt);
    bool complete = false;
    const std::vector<uint8_t> out = MixOffline(1, complete);
    EXPECT_TRUE(complete);
    const int16_t want[] = {32767, -32767, 16384, -16384, 32767, -32767};
    for (size_t f = 0; f < 6; ++f) {
        int16_t v;
        std::memcpy(&v, out.data() + f * 4, 2);
        EXPECT_EQ(v, want[f]) << values[f];
    }

    // A block asked while a position change is under way.
    std::vector<uint8_t> block(size_t(BlockFrames) * 4, 0xAB);
    int32_t samples = 0, bytes = 0;
    bool loop = false;
    Mixer->FNewRequestWaitingEvent.SetEvent();
    EXPECT_FALSE(Mixer->FillWaveDataBlock(nullptr, block.data(), int32_t(block.size()), 0.0f, 1.0f, samples,
                                          bytes, loop, false, false, false));
    Mixer->FNewRequestWaitingEvent.ResetEvent();
    // Silence, never what the buffer held before (the block it played last);
    // asked offline (no player of the mixer), nothing counts as filled, so an
    // export never writes that silence as the mix.
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(std::count(block.begin(), block.end(), uint8_t(0)), std::ptrdiff_t(block.size()));
}

// A clip added or a position moved while a stream-update pass runs is not in
// that pass: the streams stay out of date until the next pass, or the export
// would mix silence where the clip plays.
TEST_F(WaveMixing, ARequestDuringAPassKeepsTheStreamsOutOfDateUntilTheNextPass) {
    ASSERT_TRUE(MoveAndUpdate(0));
    Probe.store(ProbeRequestInPass);
    Mixer->ForceStreamsUpdate();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Probe.load() != ProbeHolding && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Probe.load(), ProbeHolding);
    EXPECT_FALSE(Mixer->FStreamsUptodateEvent.IsSet());
    Probe.store(ProbeRelease);
    EXPECT_TRUE(Mixer->FStreamsUptodateEvent.WaitFor(20000));
}

// The export's mix waits for the streams on the main thread and keeps the
// window answering meanwhile; a project closed then (a remote command) takes
// its command lists with it: the pass does not go on with them, and an
// export is told that nothing was mixed.
TEST_F(WaveMixing, APassWhoseProjectClosesWhileItWaitsForTheStreamsMixesNothing) {
    WriteWav(Dir.filePath("c.wav"), Rate, false, [](int64_t f, int) { return Sine(0.5, 100, f); });
    AddClip(Dir.filePath("c.wav"), 0, 0, Second);
    ASSERT_TRUE(MoveAndUpdate(0));
    // The project that is active after the close.
    TCommandListmanager other(&Project);
    std::atomic<TCommandListmanager*> active{Manager.get()};
    std::atomic<bool> closed{false};
    // The fixture's hooks come back however the test ends.
    struct TPutBack {
        std::function<void()> Fn;
        ~TPutBack() { Fn(); }
    } putBack{[this] {
        Mixer->MixingHooks.CommandListManager = [this] { return Manager.get(); };
        Mixer->MixingHooks.UpdateObjectStreams = [this](TZRL_AudioStreamReaderManager&, TCommandListmanager&,
                                                        int64_t, int64_t, int64_t) { OnStreamPass(); };
    }};
    Mixer->MixingHooks.CommandListManager = [&active] { return active.load(); };
    // The mixer thread's pass does not end before the close: the export's
    // wait runs the event loop.
    Mixer->MixingHooks.UpdateObjectStreams = [&closed](TZRL_AudioStreamReaderManager&, TCommandListmanager&,
                                                       int64_t, int64_t, int64_t) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!closed.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    QTimer::singleShot(0, [&] {
        active.store(&other);
        closed.store(true);
    });
    Mixer->ForceStreamsUpdate();
    std::vector<uint8_t> block(size_t(BlockFrames) * 4, 0xAB);
    int32_t samples = 0, bytes = 0;
    bool loop = false;
    Mixer->ResetFillWaveDataSuccessfull(0);
    const bool filled = Mixer->FillWaveDataBlock(nullptr, block.data(), int32_t(block.size()), 0.0f, 1.0f,
                                                 samples, bytes, loop, true, true, false);
    ASSERT_TRUE(closed.load()) << "the close came while the pass waited";
    EXPECT_FALSE(filled);
    EXPECT_FALSE(Mixer->GetFillWaveDataSuccessfull(0));
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(std::count(block.begin(), block.end(), uint8_t(0)), std::ptrdiff_t(block.size()));
}

// The program's close taken while the export's mix waits for the streams
// (the system's end, a remote close) finds the wait among the runs it has
// to wait for and breaks it off: the pass returns without mixing, and the
// close is free to shut down once it did.
TEST_F(WaveMixing, AProgramCloseWhileAPassWaitsForTheStreamsBreaksTheWaitOff) {
    WriteWav(Dir.filePath("c.wav"), Rate, false, [](int64_t f, int) { return Sine(0.5, 100, f); });
    AddClip(Dir.filePath("c.wav"), 0, 0, Second);
    ASSERT_TRUE(MoveAndUpdate(0));
    std::atomic<bool> released{false};
    struct TPutBack {
        std::function<void()> Fn;
        ~TPutBack() { Fn(); }
    } putBack{[this, &released] {
        released.store(true);
        Mixer->MixingHooks.UpdateObjectStreams = [this](TZRL_AudioStreamReaderManager&, TCommandListmanager&,
                                                        int64_t, int64_t, int64_t) { OnStreamPass(); };
    }};
    // The mixer thread's pass holds until the test lets it go.
    Mixer->MixingHooks.UpdateObjectStreams = [&released](TZRL_AudioStreamReaderManager&, TCommandListmanager&,
                                                         int64_t, int64_t, int64_t) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The close as the main window takes it: it waits for a run in progress
    // and breaks it off; with none it would shut down here, inside the wait.
    bool waited = false;
    QTimer::singleShot(0, [&] {
        waited = EventHandlingRunInProgress();
        if (waited)
            BreakEventHandlingRuns();
        else
            released.store(true);
    });
    Mixer->ForceStreamsUpdate();
    std::vector<uint8_t> block(size_t(BlockFrames) * 4, 0xAB);
    int32_t samples = 0, bytes = 0;
    bool loop = false;
    Mixer->ResetFillWaveDataSuccessfull(0);
    const bool filled = Mixer->FillWaveDataBlock(nullptr, block.data(), int32_t(block.size()), 0.0f, 1.0f,
                                                 samples, bytes, loop, true, true, false);
    released.store(true);
    EXPECT_TRUE(waited) << "the close found no run in progress during the wait";
    EXPECT_FALSE(filled);
    EXPECT_FALSE(Mixer->GetFillWaveDataSuccessfull(0));
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(std::count(block.begin(), block.end(), uint8_t(0)), std::ptrdiff_t(block.size()));
    EXPECT_FALSE(EventHandlingRunInProgress()) << "the pass's run outlived it";
}

TEST_F(WaveMixing, TheThreadKeepsExactlyTheClipsWithinThirtySecondsLoaded) {
    WriteWav(Dir.filePath("c.wav"), Rate, false, [](int64_t f, int) { return Sine(0.1, 100, f); });
    const QString file = Dir.filePath("c.wav");
    const int32_t at0 = AddClip(file, 0, 0, Second)->CommandGUID();
    const int32_t at40 = AddClip(file, 1, 40 * Second, Second)->CommandGUID();
    const int32_t at100 = AddClip(file, 0, 100 * Second, Second)->CommandGUID();
    struct {
        int64_t Position;
        std::set<int32_t> Loaded;
    } steps[] = {{0, {at0}}, {50 * Second, {at40}}, {90 * Second, {at100}}, {30 * Second, {at0, at40}}};
    for (const auto& s : steps) {
        ASSERT_TRUE(MoveAndUpdate(s.Position)) << s.Position;
        EXPECT_EQ(ReaderIDs(), s.Loaded) << s.Position / Second << " s";
    }
}

} // namespace wavemixing_test
