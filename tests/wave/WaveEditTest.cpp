// The editing operations of a wave file, on files made by sox: the samples
// as sox reads them afterwards, the header sizes and the peak file.

#include "WaveTestSupport.h"
#include "core/ProgressDialog_Hook.h"
#include "support/FileSizeLimit.h"
#include "wave/WaveDatei_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace marlith;
using namespace marlith::test;

namespace {

QByteArray EditFileBytes(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

uint32_t EditLE32(const QByteArray& B, qsizetype Pos) {
    uint32_t v = 0;
    std::memcpy(&v, B.constData() + Pos, 4);
    return v;
}

// The peak file beside a wave file.
QString PeakName(const QString& Wave) {
    return Wave.left(Wave.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".WIF");
}

int16_t RefScale(int Sample, int Promille) {
    const double v = std::round(double(Sample) * Promille / 1000.0); // halves away from zero
    return int16_t(std::clamp(v, -32767.0, 32767.0));
}

// Counts the shows and hides of the progress window.
struct TProgressCounter : TProgressDialogHook {
    int Shown = 0;
    QString Titel;
    void Show() override { ++Shown; }
    void Hide() override { --Shown; }
    void SetTitel(const QString& Value) override { Titel = Value; }
};

} // namespace

class WaveEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        Manager = std::make_unique<TGlobalWaveDateiManager>();
        SetProgressDialogHook(&Progress);
    }
    void TearDown() override {
        SetProgressDialogHook(nullptr);
        Manager.reset();
    }
    static QString Path(const QString& Name) { return WaveTestDir() + QLatin1Char('/') + Name; }

    // The file's samples, header sizes and peak file are those of Expected.
    static void ExpectFile(TWaveDatei& W, const std::vector<int16_t>& Expected, int Channels) {
        const int64_t frames = int64_t(Expected.size()) / Channels;
        EXPECT_EQ(W.WaveDateiSamples(), frames);
        const QString name = W.WaveDateiName();
        const QString peaks = W.GrafikDateiName();
        W.CloseFiles();
        const QByteArray b = EditFileBytes(name);
        EXPECT_EQ(EditLE32(b, 4), uint32_t(b.size() - 8));
        const qsizetype data = b.indexOf(QByteArrayLiteral("data"));
        ASSERT_GT(data, 0);
        EXPECT_EQ(EditLE32(b, data + 4), uint32_t(frames * 2 * Channels));
        EXPECT_TRUE(SoxSamples(name) == Expected);
        // The record after the last full block is optional when the file
        // ends on a block border (it covers no frame).
        std::vector<TWaveGraphicSample> got = ReadPeakFile(peaks);
        const size_t covering = size_t((frames + 199) / 200);
        ASSERT_GE(got.size(), covering);
        got.resize(covering);
        std::vector<TWaveGraphicSample> want = RefPeakFile(Expected, Channels, 0);
        want.resize(covering);
        EXPECT_TRUE(got == want);
    }

    std::unique_ptr<TGlobalWaveDateiManager> Manager;
    TProgressCounter Progress;
};

// Each operation on a mono and a stereo file: the result, the frames after
// it, and the progress window hidden again.
TEST_F(WaveEditTest, OperationsChangeTheFramesAndTheHeaderAndPeaksFollow) {
    using Samples = std::vector<int16_t>;
    struct Case {
        const char* Name;
        int64_t OwnFrames, OtherFrames;
        // The operation on the own file (the other file's name given); its result.
        std::function<int64_t(TWaveDatei&, const QString&)> Run;
        int64_t Result;
        // The expected own samples from the own and other samples.
        std::function<Samples(const Samples&, const Samples&, int)> Expect;
    };
    auto splice = [](const Samples& A, int64_t Z, const Samples& B, int C) {
        Samples out(A.begin(), A.begin() + Z * C);
        out.insert(out.end(), B.begin(), B.end());
        out.insert(out.end(), A.begin() + Z * C, A.end());
        return out;
    };
    const Case cases[] = {
        {"silence inside", 1000, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.SilentSamples(150, 777)); }, 1,
         [](const Samples& A, const Samples&, int C) {
             Samples out = A;
             std::fill(out.begin() + 150 * C, out.begin() + 777 * C, 0);
             return out;
         }},
        {"silence of nothing", 1000, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.SilentSamples(5, 5)); }, 1,
         [](const Samples& A, const Samples&, int) { return A; }},
        {"silence reversed", 1000, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.SilentSamples(6, 5)); }, 0,
         [](const Samples& A, const Samples&, int) { return A; }},
        {"insert short file at the start (backwards move)", 1000, 10,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.InsertWaveFile(0, O)); }, 10,
         [&](const Samples& A, const Samples& B, int C) { return splice(A, 0, B, C); }},
        {"insert long file near the end", 1000, 1000,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.InsertWaveFile(990, O)); }, 1000,
         [&](const Samples& A, const Samples& B, int C) { return splice(A, 990, B, C); }},
        {"insert in the middle", 3001, 777,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.InsertWaveFile(1234, O)); }, 777,
         [&](const Samples& A, const Samples& B, int C) { return splice(A, 1234, B, C); }},
        {"insert at the end", 500, 300,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.InsertWaveFile(500, O)); }, 300,
         [&](const Samples& A, const Samples& B, int C) { return splice(A, 500, B, C); }},
        {"replace past the end", 1000, 600,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.ReplaceByWaveFile(700, O)); }, 600,
         [](const Samples& A, const Samples& B, int C) {
             Samples out(A.begin(), A.begin() + 700 * C);
             out.insert(out.end(), B.begin(), B.end());
             return out;
         }},
        {"replace inside", 1000, 100,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.ReplaceByWaveFile(300, O)); }, 100,
         [](const Samples& A, const Samples& B, int C) {
             Samples out = A;
             std::copy(B.begin(), B.end(), out.begin() + 300 * C);
             return out;
         }},
        {"mix in past the end, clipped", 1000, 600,
         [](TWaveDatei& W, const QString& O) { return int64_t(W.MixInWaveFile(700, O)); }, 600,
         [](const Samples& A, const Samples& B, int C) {
             Samples out(A.begin(), A.begin() + 700 * C);
             for (size_t i = 0; i < B.size(); ++i) {
                 const size_t own = 700 * size_t(C) + i;
                 out.push_back(own < A.size() ? int16_t(std::clamp(A[own] + B[i], -32767, 32767)) : B[i]);
             }
             return out;
         }},
        {"normalise by a gain", 1000, 0,
         [](TWaveDatei& W, const QString&) {
             int pos = -1;
             return int64_t(W.NormalizeSamples(100, 900, 1500, false, pos));
         },
         1,
         [](const Samples& A, const Samples&, int C) {
             Samples out = A;
             for (int64_t i = 100 * C; i < 900 * C; ++i)
                 out[size_t(i)] = RefScale(A[size_t(i)], 1500);
             return out;
         }},
        {"fade out", 1000, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.FadeSamples(0, 1000, 1000, 0)); }, 1,
         [](const Samples& A, const Samples&, int C) {
             Samples out = A;
             for (int64_t f = 0; f < 1000; ++f)
                 for (int c = 0; c < C; ++c)
                     out[size_t(f * C + c)] = RefScale(A[size_t(f * C + c)], int(1000 - f));
             return out;
         }},
        {"fade up past full scale", 700, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.FadeSamples(100, 600, 500, 4000)); }, 1,
         [](const Samples& A, const Samples&, int C) {
             Samples out = A;
             const double step = 3500.0 / 500.0;
             for (int64_t f = 100; f < 600; ++f)
                 for (int c = 0; c < C; ++c)
                     out[size_t(f * C + c)] =
                         RefScale(A[size_t(f * C + c)], 500 + int(std::nearbyint(double(f - 100) * step)));
             return out;
         }},
        {"empty fade", 700, 0,
         [](TWaveDatei& W, const QString&) { return int64_t(W.FadeSamples(10, 10, 0, 0)); }, 0,
         [](const Samples& A, const Samples&, int) { return A; }},
    };
    for (int channels : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (channels == 2 ? " (stereo)" : " (mono)"));
            const QString own = Path(QStringLiteral("edited.wav"));
            const QString other = Path(QStringLiteral("other.wav"));
            QFile::remove(own);
            QFile::remove(PeakName(own));
            const Samples a = PatternSamples(c.OwnFrames, channels, 11);
            SoxWaveFromSamples(own, 44100, channels, a);
            Samples b;
            if (c.OtherFrames > 0) {
                QFile::remove(other);
                QFile::remove(PeakName(other));
                b = PatternSamples(c.OtherFrames, channels, 99);
                SoxWaveFromSamples(other, 44100, channels, b);
            }
            auto w = std::make_unique<TWaveDatei>(Manager.get());
            w->SetWaveDateiName(own);
            ASSERT_TRUE(w->IsOpen());
            EXPECT_EQ(c.Run(*w, other), c.Result);
            EXPECT_EQ(Progress.Shown, 0);
            ExpectFile(*w, c.Expect(a, b, channels), channels);
        }
    }
}

// A copy holds exactly the frames of the range (also fewer than the 200
// silent frames a new file starts with, and at the file's start and end); a
// cut copies and then closes the gap; a target held by another program is
// refused with the message.
TEST_F(WaveEditTest, CopyAndCutIntoAnotherFile) {
    const QString own = Path(QStringLiteral("source.wav"));
    const QString clip = Path(QStringLiteral("Wave_Clipboard.WAV"));
    for (const QString& f : {own, clip, PeakName(own), PeakName(clip)})
        QFile::remove(f);
    const std::vector<int16_t> a = PatternSamples(1000, 2, 5);
    SoxWaveFromSamples(own, 48000, 2, a);
    auto w = std::make_unique<TWaveDatei>(Manager.get());
    w->SetWaveDateiName(own);
    ASSERT_TRUE(w->IsOpen());

    const struct {
        int Start, Stop;
    } ranges[] = {{100, 150}, {0, 1}, {999, 1000}, {0, 1000}, {800, 1000}, {0, 199}, {1, 201}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(QStringLiteral("copy %1..%2").arg(r.Start).arg(r.Stop).toStdString());
        ASSERT_TRUE(w->CopySamplesToNewFile(r.Start, r.Stop, clip));
        TWaveDatei copied(Manager.get());
        copied.SetWaveDateiName(clip);
        ASSERT_TRUE(copied.IsOpen());
        ExpectFile(copied, std::vector<int16_t>(a.begin() + 2 * r.Start, a.begin() + 2 * r.Stop), 2);
    }

    ASSERT_TRUE(w->MoveSamplesToNewFile(100, 600, clip));
    EXPECT_EQ(SoxSamples(clip).size(), 1000u);
    EXPECT_TRUE(SoxSamples(clip) == std::vector<int16_t>(a.begin() + 200, a.begin() + 1200));
    std::vector<int16_t> rest = a;
    rest.erase(rest.begin() + 200, rest.begin() + 1200);
    EXPECT_EQ(w->WaveDateiSamples(), 500);
    EXPECT_FALSE(w->CopySamplesToNewFile(10, 10, clip));
    EXPECT_EQ(Progress.Shown, 0);

    {
        TLogAndBoxCatcher catcher;
        // A name that exists and cannot be opened for writing (tests may run
        // with rights that ignore file permissions, so a folder stands in).
        const QString held = Path(QStringLiteral("held.wav"));
        QDir().mkpath(held);
        EXPECT_FALSE(w->CopySamplesToNewFile(0, 10, held));
        QDir(held).removeRecursively();
        ASSERT_EQ(catcher.Boxes().size(), 1);
        EXPECT_EQ(catcher.Boxes()[0],
                  QStringLiteral("WARNING: The file [%1] must be closed for copying").arg(held));
    }
    ExpectFile(*w, rest, 2);
}

// Another format is refused: insert with the message, replace and mix-in
// without one; nothing changes.
TEST_F(WaveEditTest, AnotherFormatIsRefused) {
    const QString own = Path(QStringLiteral("stereo.wav"));
    const QString other = Path(QStringLiteral("mono.wav"));
    for (const QString& f : {own, other, PeakName(own), PeakName(other)})
        QFile::remove(f);
    const std::vector<int16_t> a = PatternSamples(500, 2, 1);
    SoxWaveFromSamples(own, 44100, 2, a);
    SoxWaveFromSamples(other, 44100, 1, PatternSamples(500, 1, 2));
    auto w = std::make_unique<TWaveDatei>(Manager.get());
    w->SetWaveDateiName(own);
    TLogAndBoxCatcher catcher;
    EXPECT_EQ(w->InsertWaveFile(10, other), 0);
    EXPECT_EQ(w->ReplaceByWaveFile(10, other), 0);
    EXPECT_EQ(w->MixInWaveFile(10, other), 0);
    EXPECT_EQ(catcher.Boxes(),
              QStringList{QStringLiteral(
                  "Error inserting wave-data: Number of channels or samplerate is different")});
    ExpectFile(*w, a, 2);
}

// The loudest sample decides the gain of a normalise to a peak value; the
// position of its first frame is reported; a clipped right sample leaves
// the left one of its frame alone.
TEST_F(WaveEditTest, NormaliseToAPeakValue) {
    const QString own = Path(QStringLiteral("normalise.wav"));
    QFile::remove(own);
    QFile::remove(PeakName(own));
    std::vector<int16_t> a(2 * 600, 0);
    for (int f = 0; f < 600; ++f) {
        a[size_t(2 * f)] = int16_t((f % 7) * 100 - 300);
        a[size_t(2 * f + 1)] = int16_t((f % 5) * 50);
    }
    a[2 * 321 + 1] = -16384;
    a[2 * 400] = 16384;
    a[2 * 50] = 12000; // before the range
    SoxWaveFromSamples(own, 44100, 2, a);
    auto w = std::make_unique<TWaveDatei>(Manager.get());
    w->SetWaveDateiName(own);
    int pos = -1;
    ASSERT_TRUE(w->NormalizeSamples(100, 600, 32767, true, pos));
    EXPECT_EQ(pos, 321);
    std::vector<int16_t> expected = a;
    for (int i = 200; i < 1200; ++i)
        expected[size_t(i)] = RefScale(a[size_t(i)], 2000);
    EXPECT_EQ(expected[2 * 321 + 1], -32767);
    ExpectFile(*w, expected, 2);
}

// A silent area normalised to a peak value (mono and stereo, the whole
// file): nothing to scale by, so it stays silent and no position of a
// loudest sample is reported.
TEST_F(WaveEditTest, NormalisingSilenceLeavesItSilent) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const QString own = Path(QStringLiteral("silent.wav"));
        QFile::remove(own);
        QFile::remove(PeakName(own));
        const std::vector<int16_t> a(size_t(450 * channels), 0);
        SoxWaveFromSamples(own, 44100, channels, a);
        auto w = std::make_unique<TWaveDatei>(Manager.get());
        w->SetWaveDateiName(own);
        ASSERT_TRUE(w->IsOpen());
        int pos = -1;
        EXPECT_TRUE(w->NormalizeSamples(0, 450, 32767, true, pos));
        EXPECT_EQ(pos, -1);
        EXPECT_EQ(Progress.Shown, 0);
        ExpectFile(*w, a, channels);
    }
}

// An edit that fails half way (the file cannot grow: a full disk; or the
// range runs past the file's end, so a read fails after blocks were
// written) puts the file back byte for byte as it was, with its peak file;
// no journal is left behind, and the file says it is as before.
TEST_F(WaveEditTest, AnEditThatFailsHalfWayLeavesTheFileAsItWas) {
    const struct Case {
        const char* Name;
        int64_t OtherFrames;
        bool DiskFull; // the file may not grow by more than 100 frames
        std::function<bool(TWaveDatei&, const QString&)> Run;
    } cases[] = {
        {"insert at the start", 300, true,
         [](TWaveDatei& W, const QString& O) { return W.InsertWaveFile(0, O) > 0; }},
        {"insert near the end", 1500, true,
         [](TWaveDatei& W, const QString& O) { return W.InsertWaveFile(900, O) > 0; }},
        {"overwrite past the end", 700, true,
         [](TWaveDatei& W, const QString& O) { return W.ReplaceByWaveFile(600, O) > 0; }},
        {"mix in past the end", 700, true,
         [](TWaveDatei& W, const QString& O) { return W.MixInWaveFile(600, O) > 0; }},
        {"silence past the end", 0, true,
         [](TWaveDatei& W, const QString&) { return W.SilentSamples(300, 1500); }},
        {"normalise past the end", 0, false,
         [](TWaveDatei& W, const QString&) {
             int pos = 0;
             return W.NormalizeSamples(300, 1500, 500, false, pos);
         }},
        {"fade past the end", 0, false,
         [](TWaveDatei& W, const QString&) { return W.FadeSamples(300, 1500, 0, 2000); }},
    };
    constexpr int64_t Frames = 1000;
    for (int channels : {1, 2}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.Name) + (channels == 2 ? " (stereo)" : " (mono)"));
            const QString own = Path(QStringLiteral("halfway.wav"));
            const QString other = Path(QStringLiteral("halfway_other.wav"));
            QFile::remove(own);
            QFile::remove(PeakName(own));
            SoxWaveFromSamples(own, 44100, channels, PatternSamples(Frames, channels, 21));
            if (k.OtherFrames > 0)
                SoxWaveFromSamples(other, 44100, channels, PatternSamples(k.OtherFrames, channels, 22));
            auto* w = new TWaveDatei(Manager.get());
            w->SetWaveDateiName(own);
            ASSERT_TRUE(w->IsOpen());
            const QByteArray before = EditFileBytes(own);
            const std::vector<TWaveGraphicSample> peaksBefore = ReadPeakFile(w->GrafikDateiName());
            bool ok = true;
            {
                std::unique_ptr<TFileSizeLimit> full;
                if (k.DiskFull)
                    full = std::make_unique<TFileSizeLimit>(rlim_t(before.size() + 100 * 2 * channels));
                ok = k.Run(*w, other);
            }
            EXPECT_FALSE(ok);
            EXPECT_TRUE(w->EditRestored());
            EXPECT_EQ(Progress.Shown, 0);
            EXPECT_TRUE(w->IsOpen());
            EXPECT_EQ(w->WaveDateiSamples(), Frames);
            EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
            const QString peaks = w->GrafikDateiName();
            delete w;
            EXPECT_TRUE(EditFileBytes(own) == before);
            EXPECT_TRUE(ReadPeakFile(peaks) == peaksBefore);
        }
    }
}

// A finished edit leaves no journal; a delete of frames that moves the
// frames behind them keeps one only while it runs.
TEST_F(WaveEditTest, AFinishedEditLeavesNoJournal) {
    const QString own = Path(QStringLiteral("finished.wav"));
    QFile::remove(own);
    SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 5));
    auto* w = new TWaveDatei(Manager.get());
    w->SetWaveDateiName(own);
    ASSERT_TRUE(w->IsOpen());
    int pos = 0;
    EXPECT_TRUE(w->NormalizeSamples(0, 1000, 500, false, pos));
    EXPECT_TRUE(w->FadeSamples(0, 1000, 1000, 0));
    EXPECT_EQ(w->DeleteSamples(100, 100), 100);
    EXPECT_EQ(w->DeleteSamples(800, 100), 100);
    EXPECT_EQ(w->WaveDateiSamples(), 800);
    EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
    delete w;
}

// The program ends in the middle of an edit (here: killed when the file
// grows past its limit): the file is left half edited with its journal
// beside it. The next open puts it back as it was and tells the operator.
TEST_F(WaveEditTest, AnEditCutShortByTheProgramsEndIsPutBackAtTheNextOpen) {
    const struct Case {
        const char* Name;
        std::function<void(TWaveDatei&, const QString&)> Run;
        // Another file is put in the place of the edited one before the
        // next open: the journal is not the new file's.
        bool Replaced = false;
    } cases[] = {
        {"insert at the start", [](TWaveDatei& W, const QString& O) { W.InsertWaveFile(0, O); }},
        {"mix in past the end", [](TWaveDatei& W, const QString& O) { W.MixInWaveFile(600, O); }},
        {"insert, the file replaced meanwhile", [](TWaveDatei& W, const QString& O) { W.InsertWaveFile(0, O); },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString own = Path(QStringLiteral("killed.wav"));
        const QString other = Path(QStringLiteral("killed_other.wav"));
        QFile::remove(own);
        QFile::remove(PeakName(own));
        SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 31));
        SoxWaveFromSamples(other, 44100, 2, PatternSamples(700, 2, 32));
        const QByteArray before = EditFileBytes(own);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The file size limit's signal ends the process at the write
            // that passes it.
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(before.size() + 400);
            setrlimit(RLIMIT_FSIZE, &limit);
            TWaveDatei w(Manager.get());
            w.SetWaveDateiName(own);
            k.Run(w, other);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        ASSERT_TRUE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
        ASSERT_FALSE(EditFileBytes(own) == before); // half edited
        if (k.Replaced) {
            const QString replacement = Path(QStringLiteral("killed_new.wav"));
            SoxWaveFromSamples(replacement, 44100, 2, PatternSamples(800, 2, 33));
            const QByteArray written = EditFileBytes(replacement);
            ASSERT_TRUE(QFile::remove(own));
            ASSERT_TRUE(QFile::rename(replacement, own));
            const QString kept = TWaveDatei::EditJournalName(own) + QStringLiteral("-kept");
            QFile::remove(kept);
            TLogAndBoxCatcher catcher;
            auto* w = new TWaveDatei(Manager.get());
            w->SetWaveDateiName(own);
            ASSERT_TRUE(w->IsOpen());
            EXPECT_EQ(w->WaveDateiSamples(), 800);
            delete w;
            EXPECT_TRUE(EditFileBytes(own) == written) << "the new file was written over";
            EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
            EXPECT_TRUE(QFileInfo::exists(kept)) << "the old bytes are kept aside";
            EXPECT_TRUE(catcher.Boxes().empty());
            EXPECT_TRUE(catcher.Logged(QStringLiteral("the file was replaced by another one since the edit")));
            QFile::remove(kept);
            continue;
        }

        TLogAndBoxCatcher catcher;
        auto* w = new TWaveDatei(Manager.get());
        w->SetWaveDateiName(own);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->WaveDateiSamples(), 1000);
        EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
        ASSERT_EQ(catcher.Boxes().size(), 1);
        EXPECT_TRUE(
            catcher.Boxes()[0].startsWith(QStringLiteral("Wave file restored: An edit of the file [") + own))
            << catcher.Boxes()[0].toStdString();
        const std::vector<TWaveGraphicSample> peaks = ReadPeakFile(w->GrafikDateiName());
        delete w;
        EXPECT_TRUE(EditFileBytes(own) == before);
        const std::vector<int16_t> samples = PatternSamples(1000, 2, 31);
        EXPECT_TRUE(SoxSamples(own) == samples);
        std::vector<TWaveGraphicSample> want = RefPeakFile(samples, 2, 0);
        ASSERT_GE(peaks.size(), size_t(5));
        want.resize(5);
        EXPECT_TRUE(std::vector<TWaveGraphicSample>(peaks.begin(), peaks.begin() + 5) == want);
    }
}

namespace {

// A child process that ends itself (SIGKILL) at the KillAtStage-th stage of
// an edit it passes.
int KillAtStage = 0;
int StagesPassed = 0;
void KillAtStageProc(TWaveEditStage, const QString&) {
    if (++StagesPassed == KillAtStage)
        std::raise(SIGKILL);
}

// Each stage an edit passes, with what the disk held at that moment.
struct TStageSeen {
    TWaveEditStage Stage;
    QString Name;
    bool JournalThere;
    QByteArray Wave;
};
QString StagesWave;
std::vector<TStageSeen> StagesSeen;
void RecordStageProc(TWaveEditStage Stage, const QString& Name) {
    StagesSeen.push_back(
        {Stage, Name, QFileInfo::exists(TWaveDatei::EditJournalName(StagesWave)), EditFileBytes(StagesWave)});
}

// The frames of a wave file as the file model reads them.
std::vector<int16_t> ModelSamples(TWaveDatei& W, int Channels) {
    std::vector<int16_t> got(size_t(std::max<int64_t>(1, W.WaveDateiSamples()) * Channels));
    const int n = W.ReadSamples(0, uint32_t(W.WaveDateiSamples()), got.data(), int(got.size() * 2));
    got.resize(size_t(std::max(0, n) * Channels));
    return got;
}

} // namespace

// A delete up to the file's end (the last frames, or all of them as the
// wave export empties its target) in a process killed at each point where
// it writes to the disk: the next open reads the file as it was before (put
// back and told) or as the delete left it, never anything in between; a
// chunk after the sample data (moved over the deleted frames first) stays.
TEST_F(WaveEditTest, ADeleteUpToTheEndKilledAtAnyPointLeavesTheFileAsBeforeOrAfterIt) {
    const struct Case {
        const char* Name;
        int64_t Start;
        bool ChunkAfterData;
    } cases[] = {
        {"the last frames", 700, false},
        {"every frame", 0, false},
        {"the last frames, chunk after the data", 700, true},
        {"every frame, chunk after the data", 0, true},
    };
    constexpr int64_t Frames = 1000;
    const QByteArray chunk("LIST\x04\0\0\0INFO", 12);
    const std::vector<int16_t> old = PatternSamples(Frames, 2, 61);
    for (const Case& k : cases) {
        const std::vector<int16_t> cut(old.begin(), old.begin() + k.Start * 2);
        const QString own = Path(QStringLiteral("cut_end.wav"));
        int killed = 0;
        for (bool finished = false; !finished;) {
            SCOPED_TRACE(std::string(k.Name) + ", killed at stage " + std::to_string(killed + 1));
            QFile::remove(own);
            QFile::remove(PeakName(own));
            SoxWaveFromSamples(own, 44100, 2, old);
            if (k.ChunkAfterData) {
                QFile f(own);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                ASSERT_TRUE(f.seek(f.size()));
                ASSERT_EQ(f.write(chunk), chunk.size());
                const uint32_t riff = uint32_t(f.size() - 8);
                ASSERT_TRUE(f.seek(4));
                ASSERT_EQ(f.write(reinterpret_cast<const char*>(&riff), 4), 4);
            }
            const QByteArray before = EditFileBytes(own);
            const qsizetype header = before.indexOf(QByteArrayLiteral("data")) + 8;
            ASSERT_GT(header, 8);
            KillAtStage = killed + 1;
            StagesPassed = 0;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SetWaveEditStageProc(&KillAtStageProc);
                TWaveDatei w(Manager.get());
                w.SetWaveDateiName(own);
                const bool deleted = w.DeleteSamples(k.Start, Frames) == Frames - k.Start;
                _exit(deleted ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << "the delete failed";
                finished = true;
            } else {
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
                ++killed;
            }
            const bool journal = QFileInfo::exists(TWaveDatei::EditJournalName(own));
            EXPECT_TRUE(!journal || !finished);

            TLogAndBoxCatcher catcher;
            auto* w = new TWaveDatei(Manager.get());
            w->SetWaveDateiName(own);
            ASSERT_TRUE(w->IsOpen());
            const std::vector<int16_t> got = ModelSamples(*w, 2);
            delete w;
            EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
            const QByteArray after = EditFileBytes(own);
            if (got == old) {
                // Not changed yet, or put back from the journal and told.
                EXPECT_TRUE(after == before);
                ASSERT_EQ(catcher.Boxes().size(), journal ? 1 : 0);
                if (journal) {
                    EXPECT_TRUE(catcher.Boxes()[0].startsWith(QStringLiteral("Wave file restored: ")));
                }
            } else {
                ASSERT_TRUE(got == cut) << "neither as before nor as after the delete";
                EXPECT_FALSE(journal);
                EXPECT_TRUE(catcher.Boxes().empty());
                const QByteArray tail = k.ChunkAfterData ? chunk : QByteArray();
                EXPECT_EQ(after.size(), header + k.Start * 4 + tail.size());
                EXPECT_TRUE(after.endsWith(tail));
                if (k.ChunkAfterData || finished) {
                    // The header tells the sizes (without a chunk it may lag
                    // behind the cut; the file is read up to its end).
                    EXPECT_EQ(EditLE32(after, 4), uint32_t(after.size() - 8));
                    EXPECT_EQ(EditLE32(after, header - 4), uint32_t(k.Start * 4));
                }
            }
            if (finished) {
                EXPECT_TRUE(got == cut);
            }
        }
        EXPECT_GT(killed, 0) << k.Name << ": the delete passed no point where it writes to the disk";
    }
}

// The order in which an edit's writes last on disk: the journal's bytes,
// then its name, before the file changes; the file (edited, or put back)
// before the journal is removed, and the removal after that. Also for a
// journal left behind, put back at the next open.
TEST_F(WaveEditTest, AnEditsWritesLastOnDiskBeforeItsJournalGoes) {
    using S = TWaveEditStage;
    const std::vector<S> plain = {S::JournalSynced, S::JournalFolderSynced, S::FileSynced, S::JournalRemoved,
                                  S::JournalFolderSynced};
    const struct Case {
        const char* Name;
        std::function<bool(TWaveDatei&, const QString& Other)> Run;
        bool DiskFull;
        bool LeftBehind; // the journal is put back as if the program had ended
        std::vector<S> Stages;
        bool PutBack; // the file ends as it was before
    } cases[] = {
        {"silence inside the file", [](TWaveDatei& W, const QString&) { return W.SilentSamples(300, 700); },
         false, false, plain, false},
        {"a delete inside the file",
         [](TWaveDatei& W, const QString&) { return W.DeleteSamples(100, 100) == 100; }, false, false,
         {S::JournalSynced, S::JournalFolderSynced, S::FileCut, S::FileSynced, S::FileSynced,
          S::JournalRemoved, S::JournalFolderSynced},
         false},
        {"an insert that fails half way",
         [](TWaveDatei& W, const QString& O) { return W.InsertWaveFile(0, O) > 0; }, true, false, plain,
         true},
        {"a journal left behind, put back at the next open",
         [](TWaveDatei& W, const QString&) {
             const std::vector<int16_t> noise = PatternSamples(400, 2, 72);
             const QString journal = TWaveDatei::EditJournalName(W.WaveDateiName());
             const bool ok = W.BeginEdit(300, 700) &&
                             W.WriteSamples(300, 400, noise.data(), int(noise.size() * 2)) == 400 &&
                             QFile::copy(journal, journal + QStringLiteral(".left"));
             W.EndEdit(true);
             return ok;
         },
         false, true, {S::FileSynced, S::JournalRemoved, S::JournalFolderSynced}, true},
    };
    SetWaveEditStageProc(&RecordStageProc);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString own = Path(QStringLiteral("durable.wav"));
        const QString other = Path(QStringLiteral("durable_other.wav"));
        const QString journal = TWaveDatei::EditJournalName(own);
        QFile::remove(own);
        QFile::remove(PeakName(own));
        SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 71));
        SoxWaveFromSamples(other, 44100, 2, PatternSamples(300, 2, 73));
        const QByteArray before = EditFileBytes(own);
        StagesWave = own;
        StagesSeen.clear();
        auto* w = new TWaveDatei(Manager.get());
        w->SetWaveDateiName(own);
        ASSERT_TRUE(w->IsOpen());
        bool ok = false;
        {
            std::unique_ptr<TFileSizeLimit> full;
            if (k.DiskFull)
                full = std::make_unique<TFileSizeLimit>(rlim_t(before.size() + 100 * 4));
            ok = k.Run(*w, other);
        }
        EXPECT_EQ(ok, !k.PutBack || k.LeftBehind);
        delete w;
        if (k.LeftBehind) {
            ASSERT_TRUE(QFile::rename(journal + QStringLiteral(".left"), journal));
            StagesSeen.clear();
            TLogAndBoxCatcher catcher;
            auto* again = new TWaveDatei(Manager.get());
            again->SetWaveDateiName(own);
            EXPECT_TRUE(again->IsOpen());
            delete again;
            EXPECT_EQ(catcher.Boxes().size(), 1);
        }
        const QByteArray final = EditFileBytes(own);
        EXPECT_EQ(final == before, k.PutBack);

        std::vector<S> stages;
        for (const TStageSeen& seen : StagesSeen)
            stages.push_back(seen.Stage);
        ASSERT_TRUE(stages == k.Stages);
        for (size_t i = 0; i < StagesSeen.size(); ++i) {
            const TStageSeen& seen = StagesSeen[i];
            SCOPED_TRACE("stage " + std::to_string(i));
            const bool aboutTheFile = seen.Stage == S::FileSynced || seen.Stage == S::FileCut;
            EXPECT_EQ(seen.Name, aboutTheFile ? own : journal);
            const bool journalNamed = i > 0 && StagesSeen[i - 1].Stage == S::JournalSynced;
            if (seen.Stage == S::JournalSynced || journalNamed) {
                // Nothing is changed before the journal and its name last.
                EXPECT_EQ(seen.JournalThere, journalNamed);
                EXPECT_TRUE(seen.Wave == before);
            }
            if (i + 1 < StagesSeen.size() && StagesSeen[i + 1].Stage == S::JournalRemoved) {
                // The file as it stays is on disk while its journal is there.
                EXPECT_EQ(seen.Stage, S::FileSynced);
                EXPECT_TRUE(seen.JournalThere);
                EXPECT_TRUE(seen.Wave == final);
            }
            if (seen.Stage == S::JournalRemoved || (i > 0 && StagesSeen[i - 1].Stage == S::JournalRemoved)) {
                EXPECT_FALSE(seen.JournalThere);
            }
        }
    }
    SetWaveEditStageProc(nullptr);
    StagesSeen.clear();
}

// An edit of a file that can no longer be made writable (its folder was
// removed while it was open for reading) changes nothing and says so, also a
// delete that would only cut the file's end.
TEST_F(WaveEditTest, AnEditWhoseFileCannotBeMadeWritableSaysItChangedNothing) {
    const struct Case {
        const char* Name;
        std::function<bool(TWaveDatei&)> Run;
    } cases[] = {
        {"a delete inside the file", [](TWaveDatei& W) { return W.DeleteSamples(100, 100) > 0; }},
        {"a delete up to the end", [](TWaveDatei& W) { return W.DeleteSamples(700, 300) > 0; }},
        {"silence", [](TWaveDatei& W) { return W.SilentSamples(100, 200); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString sub = Path(QStringLiteral("gone"));
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString own = sub + QStringLiteral("/readonly.wav");
        SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 81));
        auto* w = new TWaveDatei(Manager.get());
        w->SetWaveDateiName(own);
        ASSERT_TRUE(w->IsOpen());
        ASSERT_TRUE(w->ReadOnly());
        ASSERT_FALSE(w->EditRestored());
        ASSERT_TRUE(QDir(sub).removeRecursively());
        EXPECT_FALSE(k.Run(*w));
        EXPECT_TRUE(w->EditRestored());
        delete w;
    }
}

// An edit ended as failed puts back exactly what it may have changed: the
// frames of its range, or (with no end given, or past the file's end)
// everything from its first frame on, also in a file whose sample data is
// followed by another chunk and one opened for reading only until the edit.
TEST_F(WaveEditTest, AFailedEditPutsBackWhatItsJournalKept) {
    const struct Case {
        const char* Name;
        int64_t First, End;     // the edit's range (-1: to the end)
        int64_t WriteAt, Count; // what it wrote before it failed
        bool ChunkAfterData;
    } cases[] = {
        {"inside the range", 300, 700, 300, 400, false},
        {"a range up to the end", 500, 1000, 500, 500, false},
        {"to the end, growing", 200, -1, 900, 500, false},
        {"past the end, growing", 800, 1500, 800, 700, false},
        {"inside the range, chunk after the data", 300, 700, 300, 400, true},
        {"past the end, chunk after the data", 800, 1500, 800, 700, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString own = Path(QStringLiteral("journal.wav"));
        QFile::remove(own);
        QFile::remove(PeakName(own));
        SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 41));
        if (k.ChunkAfterData) {
            QFile f(own);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray chunk("LIST\x04\0\0\0INFO", 12);
            ASSERT_TRUE(f.seek(f.size()));
            ASSERT_EQ(f.write(chunk), chunk.size());
            const uint32_t riff = uint32_t(f.size() - 8);
            ASSERT_TRUE(f.seek(4));
            ASSERT_EQ(f.write(reinterpret_cast<const char*>(&riff), 4), 4);
        }
        auto* w = new TWaveDatei(Manager.get());
        w->SetWaveDateiName(own);
        ASSERT_TRUE(w->IsOpen());
        ASSERT_TRUE(w->ReadOnly());
        const QByteArray before = EditFileBytes(own);
        ASSERT_TRUE(w->BeginEdit(k.First, k.End));
        EXPECT_TRUE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
        const std::vector<int16_t> noise = PatternSamples(k.Count, 2, 42);
        ASSERT_EQ(w->WriteSamples(int(k.WriteAt), int(k.Count), noise.data(), int(noise.size() * 2)),
                  k.Count);
        w->EndEdit(false);
        EXPECT_TRUE(w->EditRestored());
        EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
        EXPECT_EQ(w->WaveDateiSamples(), 1000);
        const std::vector<TWaveGraphicSample> peaks = ReadPeakFile(w->GrafikDateiName());
        delete w;
        const QByteArray after = EditFileBytes(own);
        if (k.ChunkAfterData) {
            // Opened for writing, the chunk lies right behind the samples as
            // before; the file reads as it did.
            EXPECT_TRUE(after.endsWith(QByteArray("LIST\x04\0\0\0INFO", 12)));
            EXPECT_EQ(after.size(), before.size());
        } else {
            EXPECT_TRUE(after == before);
        }
        EXPECT_TRUE(SoxSamples(own) == PatternSamples(1000, 2, 41));
        std::vector<TWaveGraphicSample> want = RefPeakFile(PatternSamples(1000, 2, 41), 2, 0);
        ASSERT_GE(peaks.size(), size_t(5));
        EXPECT_TRUE(std::vector<TWaveGraphicSample>(peaks.begin(), peaks.begin() + 5) ==
                    std::vector<TWaveGraphicSample>(want.begin(), want.begin() + 5));
    }
}

// A failed edit whose file cannot be put back (it was taken away meanwhile)
// keeps the old bytes beside it under another name, which no later open
// writes back: a new file of that name is not touched.
TEST_F(WaveEditTest, AnEditThatCannotBePutBackKeepsItsJournalAside) {
    const QString own = Path(QStringLiteral("taken_away.wav"));
    QFile::remove(own);
    QFile::remove(TWaveDatei::EditJournalName(own) + QStringLiteral("-kept"));
    SoxWaveFromSamples(own, 44100, 2, PatternSamples(1000, 2, 51));
    auto* w = new TWaveDatei(Manager.get());
    w->SetWaveDateiName(own);
    ASSERT_TRUE(w->BeginEdit(100, 200));
    ASSERT_TRUE(QFile::remove(own));
    w->EndEdit(false);
    EXPECT_FALSE(w->EditRestored());
    EXPECT_FALSE(QFileInfo::exists(TWaveDatei::EditJournalName(own)));
    EXPECT_TRUE(QFileInfo::exists(TWaveDatei::EditJournalName(own) + QStringLiteral("-kept")));
    delete w;
    SoxWaveFromSamples(own, 44100, 1, PatternSamples(300, 1, 52));
    const QByteArray fresh = EditFileBytes(own);
    auto* again = new TWaveDatei(Manager.get());
    again->SetWaveDateiName(own);
    EXPECT_TRUE(again->IsOpen());
    delete again;
    EXPECT_TRUE(EditFileBytes(own) == fresh);
}
