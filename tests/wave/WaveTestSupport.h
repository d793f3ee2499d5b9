// Test wave files made by sox and gst-launch, and the reference peaks a
// column of a waveform must show, computed here from the raw samples.
#pragma once

#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace marlith::test {

inline QString WaveTestDir() {
    const QString dir = TestHome() + QStringLiteral("/waves");
    QDir().mkpath(dir);
    return dir;
}

// Runs a tool; its standard output, or a test failure.
inline QByteArray RunTool(const QString& Program, const QStringList& Args) {
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << " " << Args.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// The 16-bit samples of a wave file as sox reads them (interleaved).
inline std::vector<int16_t> SoxSamples(const QString& File) {
    const QByteArray raw = RunTool(QStringLiteral("sox"),
                                   {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                    QStringLiteral("signed-integer"), QStringLiteral("-b"),
                                    QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")});
    std::vector<int16_t> samples(size_t(raw.size()) / 2);
    // A file without frames gives no data: memcpy must not see the empty
    // vector's null pointer.
    if (!samples.empty())
        std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    return samples;
}

// A wave file made by sox from the given interleaved samples.
inline void SoxWaveFromSamples(const QString& File, int Rate, int Channels,
                               const std::vector<int16_t>& Samples) {
    const QString raw = File + QStringLiteral(".raw");
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(Samples.data()), qint64(Samples.size() * 2));
    f.close();
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QString::number(Rate),
             QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-b"),
             QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-c"), QString::number(Channels), raw,
             File});
    QFile::remove(raw);
}

// A synthesised wave file made by sox: Frames frames of a sine per channel.
inline void SoxSynthWave(const QString& File, int Rate, int Channels, int Frames) {
    // The rate and channels are given for the (null) input, so that sox
    // makes the samples at that rate instead of converting them.
    QStringList args{QStringLiteral("-r"),    QString::number(Rate),
                     QStringLiteral("-c"),    QString::number(Channels),
                     QStringLiteral("-n"),    QStringLiteral("-b"),
                     QStringLiteral("16"),    File,
                     QStringLiteral("synth"), QString::number(Frames) + QStringLiteral("s"),
                     QStringLiteral("sine"),  QStringLiteral("440")};
    if (Channels == 2)
        args << QStringLiteral("sine") << QStringLiteral("1234");
    args << QStringLiteral("vol") << QStringLiteral("0.9");
    RunTool(QStringLiteral("sox"), args);
}

// A noise wave file made by GStreamer's wave encoder.
inline void GstNoiseWave(const QString& File, int Rate, int Channels, int Frames) {
    QStringList args{QStringLiteral("-q"),
                     QStringLiteral("audiotestsrc"),
                     QStringLiteral("wave=white-noise"),
                     QStringLiteral("num-buffers=1"),
                     QStringLiteral("samplesperbuffer=") + QString::number(Frames),
                     QStringLiteral("!"),
                     QStringLiteral("audio/x-raw,format=S16LE,rate=%1,channels=%2").arg(Rate).arg(Channels),
                     QStringLiteral("!"),
                     QStringLiteral("wavenc"),
                     QStringLiteral("!"),
                     QStringLiteral("filesink"),
                     QStringLiteral("location=") + File};
    RunTool(QStringLiteral("gst-launch-1.0"), args);
}

// Deterministic samples with a changing loudness, so that columns differ.
inline std::vector<int16_t> PatternSamples(int64_t Frames, int Channels, uint32_t Seed = 12345) {
    std::vector<int16_t> s(size_t(Frames * Channels));
    uint32_t x = Seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    int amplitude = 1000;
    for (int64_t i = 0; i < Frames; ++i) {
        if (i % 997 == 0)
            amplitude = int(next() % 32768);
        for (int c = 0; c < Channels; ++c) {
            const int v = int(next() % uint32_t(2 * amplitude + 1)) - amplitude;
            s[size_t(i * Channels + c)] = int16_t(c == 1 ? v / 2 : v);
        }
    }
    return s;
}

// Half-to-even rounded Num / Den (Den > 0).
inline int64_t RefRoundDiv(__int128 Num, int64_t Den) {
    __int128 q = Num / Den, r = Num % Den;
    if (r < 0) {
        r += Den;
        q -= 1;
    }
    if (2 * r > Den || (2 * r == Den && (q & 1)))
        q += 1;
    return int64_t(q);
}

// The peak record of frames [From, To) scanned from the display bound.
inline TWaveGraphicSample RefPeak(const std::vector<int16_t>& S, int Channels, int64_t From, int64_t To,
                                  int16_t Bound) {
    int lp = -Bound, lm = Bound, rp = -Bound, rm = Bound;
    for (int64_t i = From; i < To; ++i) {
        const int l = S[size_t(i * Channels)];
        const int r = Channels == 2 ? S[size_t(i * Channels + 1)] : l;
        lp = std::max(lp, l);
        lm = std::min(lm, l);
        rp = std::max(rp, r);
        rm = std::min(rm, r);
    }
    if (Channels == 1) {
        rp = lp;
        rm = lm;
    }
    return {int16_t(lp), int16_t(lm), int16_t(rp), int16_t(rm)};
}

// The peak file a wave file with these samples must have.
inline std::vector<TWaveGraphicSample> RefPeakFile(const std::vector<int16_t>& S, int Channels,
                                                   int16_t Bound) {
    const int64_t frames = int64_t(S.size()) / Channels;
    std::vector<TWaveGraphicSample> records;
    for (int64_t k = 0; k <= frames / 200; ++k)
        records.push_back(RefPeak(S, Channels, k * 200, std::min<int64_t>(frames, k * 200 + 200), Bound));
    return records;
}

inline std::vector<TWaveGraphicSample> ReadPeakFile(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    std::vector<TWaveGraphicSample> records(size_t(bytes.size()) / 8);
    std::memcpy(records.data(), bytes.constData(), records.size() * 8);
    return records;
}

// The columns a waveform shows, by the drawing rules, from the raw samples:
// columns wider than 200 samples come from the coarsest summary whose span
// fits (all levels present), narrower ones from the samples.
inline TWaveGraphicSampleArray RefColumns(const std::vector<int16_t>& S, int Channels, int StartIndex,
                                          int ZielIndex, int64_t StartSample, int64_t ZielSample,
                                          bool Linie) {
    const int64_t frames = int64_t(S.size()) / Channels;
    const int16_t bound = Linie ? 32767 : 0;
    TWaveGraphicSampleArray out(size_t(ZielIndex + 1));
    const int64_t c = RefRoundDiv(ZielSample - StartSample, std::max(1, ZielIndex - StartIndex));
    for (int i = StartIndex; i <= ZielIndex; ++i) {
        const int64_t f = RefRoundDiv(__int128(StartSample) + __int128(i - StartIndex) * c, 10000);
        if (f < 0 || f >= frames)
            continue;
        if (c > 2000000) {
            int64_t spr = 1600000;
            while (spr > 200 && c < spr * 10000)
                spr /= 20;
            const int64_t r = std::clamp<int64_t>(RefRoundDiv(c, spr * 10000), 1, 200);
            const int64_t from = f / spr * spr;
            out[size_t(i)] = RefPeak(S, Channels, from, std::min(frames, from + r * spr), bound);
        } else {
            const int64_t m = std::min<int64_t>(c / 10000 + (Linie ? 2 : 1), 200);
            out[size_t(i)] = RefPeak(S, Channels, f, std::min(frames, f + m), bound);
        }
    }
    return out;
}

// Collects log lines and message boxes while it lives.
class TLogAndBoxCatcher {
public:
    TLogAndBoxCatcher() {
        Current() = this;
        SetLogHook(&LogHook);
        SetMessageBoxHook(&BoxHook);
    }
    ~TLogAndBoxCatcher() {
        SetLogHook(nullptr);
        SetMessageBoxHook(nullptr);
        Current() = nullptr;
    }
    QStringList Lines() const {
        std::lock_guard lock(Mutex);
        return FLines;
    }
    QStringList Boxes() const {
        std::lock_guard lock(Mutex);
        return FBoxes;
    }
    bool Logged(const QString& Part) const {
        const QStringList lines = Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(Part); });
    }
    int BoxAnswer = IDYES;

private:
    static TLogAndBoxCatcher*& Current() {
        static TLogAndBoxCatcher* current = nullptr;
        return current;
    }
    static void LogHook(const QString& Text, bool, const QString& Source, bool) {
        if (TLogAndBoxCatcher* c = Current()) {
            std::lock_guard lock(c->Mutex);
            c->FLines << QLatin1Char('[') + Source + QStringLiteral("] ") + Text;
        }
    }
    static int BoxHook(const QString& Text, const QString& Caption, uint32_t, int) {
        TLogAndBoxCatcher* c = Current();
        if (!c)
            return IDOK;
        std::lock_guard lock(c->Mutex);
        c->FBoxes << Caption + QStringLiteral(": ") + Text;
        return c->BoxAnswer;
    }
    mutable std::mutex Mutex;
    QStringList FLines;
    QStringList FBoxes;
};

} // namespace marlith::test
