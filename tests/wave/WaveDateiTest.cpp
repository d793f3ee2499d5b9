#include "WaveTestSupport.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/ProgressDialog_Hook.h"
#include "wave/WaveDatei_Manager.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace marlith;
using namespace marlith::test;

class WaveDateiTest : public ::testing::Test {
protected:
    void SetUp() override { Manager = std::make_unique<TGlobalWaveDateiManager>(); }
    void TearDown() override { Manager.reset(); }

    // A wave file object in the manager's list (freed with the manager).
    TWaveDatei* NewWave() { return new TWaveDatei(Manager.get()); }

    static QString Path(const QString& Name) { return WaveTestDir() + QLatin1Char('/') + Name; }

    static std::vector<int16_t> ReadAll(TWaveDatei& W) {
        const int channels = W.IsStereo() ? 2 : 1;
        std::vector<int16_t> out(size_t(W.WaveDateiSamples()) * channels + 64);
        const int got =
            W.ReadSamples(0, uint32_t(W.WaveDateiSamples()) + 32, out.data(), int(out.size() * 2));
        out.resize(size_t(got) * channels);
        return out;
    }

    std::unique_ptr<TGlobalWaveDateiManager> Manager;
};

namespace {

QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

uint32_t LE32(const QByteArray& B, int Pos) {
    uint32_t v = 0;
    std::memcpy(&v, B.constData() + Pos, 4);
    return v;
}

// Appends Chunks to the wave file Name behind its sample data, with the
// RIFF size counting them; answers where the samples start (-1: the file
// could not be changed).
int64_t AppendChunksAfterData(const QString& Name, const QByteArray& Chunks) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    const int64_t data = f.readAll().indexOf("data");
    if (data < 0 || !f.seek(f.size()) || f.write(Chunks) != Chunks.size())
        return -1;
    const uint32_t riff = uint32_t(f.size() - 8);
    if (!f.seek(4) || f.write(reinterpret_cast<const char*>(&riff), 4) != 4)
        return -1;
    return data + 8;
}

} // namespace

// Files made by other tools open with their format and samples, and get a
// peak file whose record k covers frames 200 k .. 200 k + 199.
TEST_F(WaveDateiTest, FilesOfOtherToolsOpenWithTheirFormatSamplesAndPeaks) {
    struct Case {
        const char* Tool;
        int Rate;
        int Channels;
        int Frames;
    } cases[] = {
        {"sox", 44100, 1, 12345}, {"sox", 48000, 2, 20001}, {"sox", 44100, 2, 199},
        {"gst", 48000, 2, 12345}, {"gst", 44100, 1, 777},   {"gst", 48000, 1, 4000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Tool) + " " + std::to_string(c.Rate) + " Hz, " +
                     std::to_string(c.Channels) + " ch, " + std::to_string(c.Frames) + " frames");
        const QString file = Path(QStringLiteral("tool%1.wav").arg(n++));
        if (QString::fromLatin1(c.Tool) == QStringLiteral("sox"))
            SoxSynthWave(file, c.Rate, c.Channels, c.Frames);
        else
            GstNoiseWave(file, c.Rate, c.Channels, c.Frames);
        const std::vector<int16_t> reference = SoxSamples(file);
        ASSERT_EQ(reference.size(), size_t(c.Frames) * c.Channels);

        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->WaveDateiName(), file);
        EXPECT_EQ(w->SampleRate(), uint32_t(c.Rate));
        EXPECT_EQ(w->IsStereo(), c.Channels == 2);
        EXPECT_EQ(w->Bytes_per_Sample(), 2 * c.Channels);
        EXPECT_EQ(w->WaveDateiSamples(), c.Frames);
        EXPECT_EQ(w->WaveDateiBytes(), QFileInfo(file).size());
        EXPECT_EQ(w->WaveDateiMilliseconds(), int((int64_t(c.Frames) * 1000 + c.Rate / 2) / c.Rate));
        EXPECT_TRUE(ReadAll(*w) == reference);

        // A piece from an odd position, cut at the end of the data.
        std::vector<int16_t> piece(size_t(300 * c.Channels));
        const int from = std::max(0, c.Frames - 101);
        const int got = w->ReadSamples(uint32_t(from), 300, piece.data(), int(piece.size() * 2));
        EXPECT_EQ(got, c.Frames - from);
        EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + got * c.Channels,
                               reference.begin() + from * c.Channels));
        EXPECT_EQ(w->ReadSamples(uint32_t(c.Frames), 10, piece.data(), int(piece.size() * 2)), 0);

        EXPECT_EQ(w->GrafikDateiName(), file.left(file.size() - 4) + QStringLiteral(".WIF"));
        EXPECT_TRUE(ReadPeakFile(w->GrafikDateiName()) == RefPeakFile(reference, c.Channels, 0));
        for (int level = 1; level <= 3; ++level)
            EXPECT_TRUE(w->TempGrafikDateiOpen(level)) << level;
        const QString level1 = w->TempGrafikDateiName(1);
        EXPECT_TRUE(level1.endsWith(QStringLiteral(".WI1")));
        w->CloseFiles();
        EXPECT_FALSE(w->IsOpen());
        EXPECT_FALSE(QFileInfo::exists(level1));
    }
}

TEST_F(WaveDateiTest, NewFilesHaveTheFixedHeaderAndTwoHundredSilentFrames) {
    struct Case {
        int Spuren, Rate;
        int Bytes;
    } cases[] = {{2, 44100, 846}, {1, 44100, 446}, {2, 48000, 846}};
    for (const Case& c : cases) {
        const QString file = Path(QStringLiteral("new_%1_%2.WAV").arg(c.Spuren).arg(c.Rate));
        TWaveDatei* w = NewWave();
        ASSERT_TRUE(w->CreateWaveDatei(file, c.Spuren, c.Rate, false));
        EXPECT_TRUE(w->IsOpen());
        EXPECT_TRUE(w->ReadOnly());
        EXPECT_EQ(w->WaveDateiSamples(), 200);
        EXPECT_EQ(w->Bytes_per_Sample(), 2 * c.Spuren);
        const QByteArray b = FileBytes(file);
        ASSERT_EQ(b.size(), c.Bytes);
        const int ba = 2 * c.Spuren;
        EXPECT_EQ(b.left(4), QByteArray("RIFF"));
        EXPECT_EQ(LE32(b, 4), uint32_t(c.Bytes - 8));
        EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
        EXPECT_EQ(LE32(b, 16), 18u);
        const QByteArray fmt = QByteArray::fromHex(
            QStringLiteral("0100%1%2%3%4%5")
                .arg(QString::asprintf("%02x00", c.Spuren))
                .arg(QString::asprintf("%02x%02x%02x%02x", c.Rate & 255, (c.Rate >> 8) & 255,
                                       (c.Rate >> 16) & 255, 0))
                .arg(QString::asprintf("%02x%02x%02x%02x", (c.Rate * ba) & 255, ((c.Rate * ba) >> 8) & 255,
                                       ((c.Rate * ba) >> 16) & 255, 0))
                .arg(QString::asprintf("%02x00", ba))
                .arg(QStringLiteral("10000000"))
                .toLatin1());
        EXPECT_EQ(b.mid(20, 18).toHex(), fmt.toHex());
        EXPECT_EQ(b.mid(38, 4), QByteArray("data"));
        EXPECT_EQ(LE32(b, 42), uint32_t(200 * ba));
        EXPECT_EQ(b.mid(46), QByteArray(200 * ba, '\0'));
        // sox agrees.
        EXPECT_EQ(SoxSamples(file).size(), size_t(200 * c.Spuren));
    }
}

TEST_F(WaveDateiTest, CreatingRefusesWhatItMustNotDo) {
    const QString existing = Path(QStringLiteral("keep.wav"));
    SoxSynthWave(existing, 44100, 1, 500);
    const QByteArray before = FileBytes(existing);
    TWaveDatei* w = NewWave();
    EXPECT_FALSE(w->CreateWaveDatei(existing, 2, 44100, false));
    EXPECT_EQ(FileBytes(existing), before);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_FALSE(w->CreateWaveDatei(Path(QStringLiteral("x.aiff")), 2, 44100, true));
    EXPECT_FALSE(w->CreateWaveDatei(Path(QStringLiteral("three.wav")), 3, 44100, true));
    EXPECT_FALSE(w->CreateWaveDatei(Path(QStringLiteral("zero.wav")), 2, 0, true));
    // Without a format the operator is asked; no question installed counts as cancel.
    SetNewWaveSettingsProc(nullptr);
    EXPECT_FALSE(w->CreateWaveDatei(Path(QStringLiteral("asked.wav")), 0, 0, true));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("asked.wav"))));
    SetNewWaveSettingsProc([](int& Spuren, int& Rate) {
        EXPECT_EQ(Spuren, 0);
        EXPECT_EQ(Rate, 0);
        Spuren = 1;
        Rate = 22050;
        return true;
    });
    EXPECT_TRUE(w->CreateWaveDatei(Path(QStringLiteral("asked.wav")), 0, 0, true));
    EXPECT_FALSE(w->IsStereo());
    EXPECT_EQ(w->SampleRate(), 22050u);
    SetNewWaveSettingsProc(nullptr);
}

// Replacing a file writes the new one beside it and renames it over: a reader
// of the old file still sees the old file whole.
TEST_F(WaveDateiTest, ReplacingAFileLeavesTheOldOneWholeUntilTheNewOneIsComplete) {
    const QString file = Path(QStringLiteral("replace.wav"));
    const std::vector<int16_t> old = PatternSamples(5000, 2);
    SoxWaveFromSamples(file, 48000, 2, old);
    TWaveDatei* reader = NewWave();
    reader->SetWaveDateiName(file);
    ASSERT_TRUE(reader->IsOpen());

    TWaveDatei* creator = NewWave();
    ASSERT_TRUE(creator->CreateWaveDatei(file, 1, 44100, true));
    EXPECT_EQ(creator->WaveDateiSamples(), 200);
    EXPECT_TRUE(ReadAll(*reader) == old);
    EXPECT_EQ(FileBytes(file).size(), 446);
    // The old peak file does not belong to the new wave file: computed again.
    EXPECT_TRUE(ReadPeakFile(creator->GrafikDateiName()) == RefPeakFile(std::vector<int16_t>(200, 0), 1, 0));
}

TEST_F(WaveDateiTest, WrongFormatsAreRefusedWithTheMessage) {
    const QString deep = Path(QStringLiteral("deep.wav"));
    const QString ulaw = Path(QStringLiteral("ulaw.wav"));
    const QString many = Path(QStringLiteral("many.wav"));
    RunTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-b"), QStringLiteral("24"), deep, QStringLiteral("synth"),
                                    QStringLiteral("1000s"), QStringLiteral("sine"), QStringLiteral("440")});
    RunTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-e"),
             QStringLiteral("u-law"), ulaw, QStringLiteral("synth"), QStringLiteral("1000s"),
             QStringLiteral("sine"), QStringLiteral("440")});
    // Four channels of 16-bit PCM (plain format tag 1): neither mono nor stereo.
    SoxSynthWave(many, 48000, 1, 1000);
    {
        QFile f(many);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const uint16_t channels = 4, align = 8;
        f.seek(22);
        f.write(reinterpret_cast<const char*>(&channels), 2);
        f.seek(32);
        f.write(reinterpret_cast<const char*>(&align), 2);
    }
    for (const QString& file : {deep, ulaw, many}) {
        TLogAndBoxCatcher catcher;
        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        EXPECT_FALSE(w->IsOpen()) << file.toStdString();
        EXPECT_TRUE(w->WaveDateiName().isEmpty());
        EXPECT_EQ(catcher.Boxes(),
                  QStringList{
                      QStringLiteral("Wrong WAVE-format: Only 16bit wave files in PCM format can be used.")});
        EXPECT_FALSE(QFileInfo::exists(file.left(file.size() - 4) + QStringLiteral(".WIF")));
    }
    // Not a wave file at all, or not ending in ".wav": closed, no message.
    const QString junk = Path(QStringLiteral("junk.wav"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("RIFF\x10\0\0\0WAVEjunk", 16);
    j.close();
    TLogAndBoxCatcher catcher;
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(junk);
    EXPECT_FALSE(w->IsOpen());
    const QString mp3 = Path(QStringLiteral("song.mp3"));
    QFile::copy(Path(QStringLiteral("deep.wav")), mp3);
    w->SetWaveDateiName(mp3);
    EXPECT_FALSE(w->IsOpen());
    EXPECT_TRUE(catcher.Boxes().isEmpty());
}

// Written samples read back in sox, the header is right after every write
// (nothing is lost when the program stops before closing), and the peak
// records cover their 200-frame blocks of the file.
TEST_F(WaveDateiTest, WrittenSamplesReadBackInSoxAndTheHeaderIsAlwaysRight) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const QString file = Path(QStringLiteral("written%1.wav").arg(channels));
        TWaveDatei* w = NewWave();
        ASSERT_TRUE(w->CreateWaveDatei(file, channels, 48000, false));
        std::vector<int16_t> expected(size_t(200 * channels), 0);

        auto write = [&](int Start, int Frames, uint32_t Seed) {
            const std::vector<int16_t> data = PatternSamples(Frames, channels, Seed);
            EXPECT_EQ(w->WriteSamples(Start, Frames, data.data(), int(data.size() * 2)), Frames);
            if (expected.size() < size_t((Start + Frames) * channels))
                expected.resize(size_t((Start + Frames) * channels), 0);
            std::copy(data.begin(), data.end(), expected.begin() + Start * channels);
        };
        write(100, 300, 1);    // over the silent frames and past them
        write(400, 10007, 2);  // appended
        write(5003, 20001, 3); // overlapping and extending
        write(30000, 555, 4);  // leaves a silent gap
        EXPECT_FALSE(w->ReadOnly());
        EXPECT_TRUE(w->FileDirty());
        const int frames = int(expected.size()) / channels;
        EXPECT_EQ(w->WaveDateiSamples(), frames);

        // Still open: the file on disk is already a complete wave file.
        const QByteArray b = FileBytes(file);
        EXPECT_EQ(LE32(b, 4), uint32_t(b.size() - 8));
        EXPECT_EQ(LE32(b, 42), uint32_t(frames * 2 * channels));
        EXPECT_TRUE(SoxSamples(file) == expected);
        EXPECT_TRUE(ReadPeakFile(w->GrafikDateiName()) == RefPeakFile(expected, channels, 0));
        EXPECT_TRUE(ReadAll(*w) == expected);

        w->CloseFiles();
        EXPECT_TRUE(SoxSamples(file) == expected);
        // Reopened, the peak file still belongs to the wave file and is kept.
        const QDateTime peakTime = QFileInfo(w->GrafikDateiName()).lastModified();
        TLogAndBoxCatcher catcher;
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_FALSE(catcher.Logged(QStringLiteral("does not belong")));
        EXPECT_EQ(QFileInfo(w->GrafikDateiName()).lastModified(), peakTime);
        EXPECT_TRUE(ReadAll(*w) == expected);
    }
}

// Deleting frames moves the later frames up, shortens the file and its
// header and leaves peak records that fit the shorter file.
TEST_F(WaveDateiTest, DeletedFramesCloseTheGapAndTheHeaderAndPeaksFollow) {
    struct Case {
        const char* Name;
        int64_t Start, Count, Removed;
    } cases[] = {
        {"middle, between peak blocks", 1234, 5000, 5000},
        {"to the end and past it", 7000, 100000, 3003},
        {"everything", 0, 10003, 10003},
        {"beyond the file", 10003, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Path(QStringLiteral("deleted.wav"));
        QFile::remove(file);
        std::vector<int16_t> expected = PatternSamples(10003, 2, 7);
        SoxWaveFromSamples(file, 48000, 2, expected);
        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->DeleteSamples(c.Start, c.Count), c.Removed);
        expected.erase(expected.begin() + c.Start * 2, expected.begin() + (c.Start + c.Removed) * 2);
        const int64_t frames = int64_t(expected.size()) / 2;
        EXPECT_EQ(w->WaveDateiSamples(), frames);
        const QByteArray b = FileBytes(file);
        EXPECT_EQ(LE32(b, 4), uint32_t(b.size() - 8));
        const int data = int(b.indexOf(QByteArrayLiteral("data")));
        ASSERT_GT(data, 0);
        EXPECT_EQ(LE32(b, data + 4), uint32_t(frames * 4));
        EXPECT_TRUE(SoxSamples(file) == expected);
        EXPECT_TRUE(ReadAll(*w) == expected);
        EXPECT_TRUE(ReadPeakFile(w->GrafikDateiName()) == RefPeakFile(expected, 2, 0));
        delete w;
    }
}

// Writing 300 frames at sample 100 makes record 0 the peak of frames 0-199
// (100 silent ones included) and record 1 that of frames 200-399.
TEST_F(WaveDateiTest, PeakRecordsStayOnTheirBlocksWhenAWriteStartsBetweenThem) {
    const QString file = Path(QStringLiteral("grid.wav"));
    TWaveDatei* w = NewWave();
    ASSERT_TRUE(w->CreateWaveDatei(file, 2, 44100, false));
    std::vector<int16_t> first(400 * 2, 0);
    for (int i = 0; i < 400; ++i) {
        first[size_t(2 * i)] = int16_t(-20000 + i);
        first[size_t(2 * i + 1)] = int16_t(i < 150 ? 25000 : 100);
    }
    ASSERT_EQ(w->WriteSamples(0, 400, first.data(), int(first.size() * 2)), 400);
    std::vector<int16_t> data(300 * 2);
    for (int i = 0; i < 300; ++i) {
        data[size_t(2 * i)] = int16_t(1000 + i);
        data[size_t(2 * i + 1)] = int16_t(-5 - i);
    }
    ASSERT_EQ(w->WriteSamples(100, 300, data.data(), int(data.size() * 2)), 300);
    std::vector<int16_t> expected = first;
    std::copy(data.begin(), data.end(), expected.begin() + 200);
    const std::vector<TWaveGraphicSample> peaks = ReadPeakFile(w->GrafikDateiName());
    ASSERT_GE(peaks.size(), 2u);
    // Frames 0-99 are still the first write's: -20000.. and 25000.
    EXPECT_EQ(peaks[0], (TWaveGraphicSample{1099, -20000, 25000, -104}));
    EXPECT_EQ(peaks[0], RefPeak(expected, 2, 0, 200, 0));
    EXPECT_EQ(peaks[1], RefPeak(expected, 2, 200, 400, 0));
    EXPECT_EQ(peaks[1], (TWaveGraphicSample{1299, 0, 0, -304}));
}

TEST_F(WaveDateiTest, WrittenPeakIsReportedOnceToTheLevelMeter) {
    TWaveDatei* w = NewWave();
    ASSERT_TRUE(w->CreateWaveDatei(Path(QStringLiteral("meter.wav")), 2, 44100, false));
    const int16_t data[] = {100, -32768, -3000, 20, 2999, 7};
    ASSERT_EQ(w->WriteSamples(0, 3, data, sizeof data), 3);
    EXPECT_EQ(w->WrittenSamplesMaxValueL(), 3000);
    EXPECT_EQ(w->WrittenSamplesMaxValueR(), 32768);
    EXPECT_EQ(w->WrittenSamplesMaxValueL(), 0);
    EXPECT_EQ(w->WrittenSamplesMaxValueR(), 0);
    int l = -1, r = -1;
    w->ScanMaxLR(l, r, data, sizeof data);
    EXPECT_EQ(l, 3000);
    EXPECT_EQ(r, 32768);
    w->ScanMaxLR(l, r, data, 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
}

// The RIFF size fields are 32-bit: a write that would pass them is refused
// with a clear log line instead of a header that wraps around.
TEST_F(WaveDateiTest, WritesPastTheRiffLimitAreRefused) {
    const QString file = Path(QStringLiteral("limit.wav"));
    TWaveDatei* w = NewWave();
    ASSERT_TRUE(w->CreateWaveDatei(file, 2, 48000, false));
    const int16_t frame[4] = {1, 2, 3, 4};
    // Largest frame count of a stereo file whose data starts at byte 46.
    const int maxFrames = int((WaveRiffMaxFileBytes - 46) / 4);
    {
        TLogAndBoxCatcher catcher;
        EXPECT_EQ(w->WriteSamples(maxFrames, 1, frame, 4), 0);
        EXPECT_TRUE(catcher.Logged(QStringLiteral("larger than a RIFF wave file can be")));
        EXPECT_EQ(w->WriteSamples(maxFrames - 1, 2, frame, 8), 0);
    }
    EXPECT_EQ(w->WaveDateiSamples(), 200);
    EXPECT_EQ(QFileInfo(file).size(), 846);
    if (w->FreeSamplesOnDisk() < maxFrames)
        GTEST_SKIP() << "not enough free space for the sparse 4 GB file";
    // The last frame that fits (a sparse file: the gap takes no room).
    ASSERT_EQ(w->WriteSamples(maxFrames - 1, 1, frame, 4), 1);
    w->CloseFiles();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(46);
    EXPECT_EQ(f.size(), 46 + int64_t(maxFrames) * 4);
    EXPECT_EQ(LE32(head, 4), uint32_t(f.size() - 8));
    EXPECT_EQ(LE32(head, 42), uint32_t(int64_t(maxFrames) * 4));
    f.close();
    QFile::remove(file);
    QFile::remove(w->GrafikDateiName());
}

// A chunk after the sample data is not taken for samples; written samples
// go before it, and once the file is closed it follows the data with the
// RIFF size counting it.
TEST_F(WaveDateiTest, ChunksAfterTheDataAreNeverTakenForSamplesAndSurviveWriting) {
    const QString file = Path(QStringLiteral("trailing.wav"));
    const std::vector<int16_t> samples = PatternSamples(1001, 2);
    SoxWaveFromSamples(file, 44100, 2, samples);
    const QByteArray chunks("LIST\x0b\0\0\0INFOabcdefg\0cue \x04\0\0\0\1\2\3\4", 32);
    ASSERT_GT(AppendChunksAfterData(file, chunks), 8);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    EXPECT_EQ(w->WaveDateiSamples(), 1001);
    EXPECT_TRUE(ReadAll(*w) == samples);
    const std::vector<int16_t> more = PatternSamples(50, 2, 9);
    ASSERT_EQ(w->WriteSamples(1001, 50, more.data(), int(more.size() * 2)), 50);
    w->CloseFiles();
    std::vector<int16_t> expected = samples;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_TRUE(SoxSamples(file) == expected);
    const QByteArray b = FileBytes(file);
    EXPECT_EQ(b.right(chunks.size()), chunks);
    EXPECT_EQ(LE32(b, 4), uint32_t(b.size() - 8));

    // Opened for writing and closed again without a change: still there.
    w->SetWaveDateiName(file);
    ASSERT_EQ(w->WriteSamples(0, 1, samples.data(), 4), 1);
    w->CloseFiles();
    EXPECT_EQ(FileBytes(file), b);
}

// While the file is open for writing the chunks after the sample data stay
// in it, right behind the samples: a file left at any step (the program
// stopped before it closed the file) reads as the samples written so far
// followed by the chunks, with sizes that count both.
TEST_F(WaveDateiTest, ChunksAfterTheDataStayInTheFileAtEveryStepOfWriting) {
    const QString file = Path(QStringLiteral("kept.wav"));
    const std::vector<int16_t> samples = PatternSamples(1001, 2);
    SoxWaveFromSamples(file, 44100, 2, samples);
    const QByteArray chunks("LIST\x0b\0\0\0INFOabcdefg\0cue \x04\0\0\0\1\2\3\4", 32);
    const int64_t dataOffset = AppendChunksAfterData(file, chunks);
    ASSERT_GT(dataOffset, 8);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    std::vector<int16_t> expected = samples;
    const std::vector<int16_t> more = PatternSamples(50, 2, 9);
    struct TStep {
        const char* What;
        std::function<void()> Do;
    };
    const TStep steps[] = {
        {"within the samples",
         [&] {
             ASSERT_EQ(w->WriteSamples(10, 50, more.data(), int(more.size() * 2)), 50);
             std::copy(more.begin(), more.end(), expected.begin() + 20);
         }},
        {"appended",
         [&] {
             ASSERT_EQ(w->WriteSamples(1001, 50, more.data(), int(more.size() * 2)), 50);
             expected.insert(expected.end(), more.begin(), more.end());
         }},
        {"a little past the end, over where the chunks were",
         [&] {
             ASSERT_EQ(w->WriteSamples(1056, 50, more.data(), int(more.size() * 2)), 50);
             expected.resize(expected.size() + 10, 0);
             expected.insert(expected.end(), more.begin(), more.end());
         }},
        {"across the end",
         [&] {
             ASSERT_EQ(w->WriteSamples(1080, 50, more.data(), int(more.size() * 2)), 50);
             expected.resize(1080 * 2);
             expected.insert(expected.end(), more.begin(), more.end());
         }},
        {"deleted",
         [&] {
             ASSERT_EQ(w->DeleteSamples(100, 200), 200);
             expected.erase(expected.begin() + 200, expected.begin() + 600);
         }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        // The file as it is on disk now, the writer still holding it open.
        const QByteArray b = FileBytes(file);
        EXPECT_EQ(b.right(chunks.size()), chunks);
        EXPECT_EQ(LE32(b, 4), uint32_t(b.size() - 8));
        EXPECT_EQ(LE32(b, int(dataOffset - 4)), uint32_t(expected.size() * 2));
        EXPECT_EQ(b.size(), dataOffset + int64_t(expected.size()) * 2 + chunks.size());
        EXPECT_TRUE(SoxSamples(file) == expected);
        EXPECT_EQ(w->WaveDateiSamples(), int64_t(expected.size() / 2));
    }
    const QByteArray open = FileBytes(file);
    w->CloseFiles();
    EXPECT_EQ(FileBytes(file), open) << "closing changed what the open file held";
}

// A writer that stopped before it wrote the data size leaves 0 or its largest
// value there: the samples run to the end of the file.
TEST_F(WaveDateiTest, UnfinishedFilesOpenWithAllTheirSamples) {
    const std::vector<int16_t> samples = PatternSamples(777, 1);
    for (uint32_t placeholder : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(placeholder);
        const QString file = Path(QStringLiteral("unfinished%1.wav").arg(placeholder));
        SoxWaveFromSamples(file, 44100, 1, samples);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray head = f.read(64);
            const qsizetype data = head.indexOf("data");
            ASSERT_GT(data, 0);
            f.seek(data + 4);
            f.write(reinterpret_cast<const char*>(&placeholder), 4);
            f.seek(4);
            f.write(reinterpret_cast<const char*>(&placeholder), 4);
        }
        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->WaveDateiSamples(), 777);
        EXPECT_TRUE(ReadAll(*w) == samples);
        // The first write puts the right sizes into the header.
        ASSERT_EQ(w->WriteSamples(0, 1, samples.data(), 2), 1);
        w->CloseFiles();
        EXPECT_TRUE(SoxSamples(file) == samples);
        const QByteArray b = FileBytes(file);
        EXPECT_EQ(LE32(b, 4), uint32_t(b.size() - 8));
    }
}

namespace {

// Opens a file without its peak file, for a look at its size.
class TWaveLookOnly : public TWaveDatei {
public:
    using TWaveDatei::TWaveDatei;
    void Look(const QString& Name) { openFiles(Name, false); }
};

} // namespace

// An unfinished file (data size 0 or its largest value) that runs past 4 GB
// holds more than 2^31 frames: they are counted in 64 bits and read there.
TEST_F(WaveDateiTest, UnfinishedFilesBeyondTwoGigaFramesKeepTheirCount) {
    const int64_t frames = (int64_t(1) << 31) + 10;
    for (uint32_t placeholder : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(placeholder);
        const QString file = Path(QStringLiteral("huge%1.wav").arg(placeholder));
        const std::vector<int16_t> head = PatternSamples(200, 1);
        SoxWaveFromSamples(file, 44100, 1, head);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray start = f.read(64);
            const qsizetype data = start.indexOf("data");
            ASSERT_GT(data, 0);
            f.seek(data + 4);
            f.write(reinterpret_cast<const char*>(&placeholder), 4);
            // Sparse: the gap takes no room on the disk.
            ASSERT_TRUE(f.resize(data + 8 + frames * 2));
            const int16_t last[2] = {1234, -1234};
            f.seek(f.size() - 4);
            f.write(reinterpret_cast<const char*>(last), 4);
        }
        TWaveLookOnly w(Manager.get());
        w.Look(file);
        ASSERT_TRUE(w.IsOpen());
        EXPECT_EQ(w.WaveDateiSamples(), frames);
        int16_t tail[4] = {};
        EXPECT_EQ(w.ReadSamples(uint32_t(frames - 2), 4, tail, sizeof tail), 2);
        EXPECT_EQ(tail[0], 1234);
        EXPECT_EQ(tail[1], -1234);
        EXPECT_GT(w.WaveDateiMilliseconds(), 0);
        w.CloseFiles();
        QFile::remove(file);
    }
}

// A damaged peak file far larger than its wave file can use is not read
// into memory: its size is checked first, and it is computed again.
TEST_F(WaveDateiTest, AHugeDamagedPeakFileIsNotReadBeforeItIsReplaced) {
    const QString file = Path(QStringLiteral("damagedpeak.wav"));
    const QString peak = Path(QStringLiteral("damagedpeak.WIF"));
    const std::vector<int16_t> samples = PatternSamples(3000, 2, 5);
    SoxWaveFromSamples(file, 44100, 2, samples);
    {
        QFile f(peak);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage!");
        ASSERT_TRUE(f.resize(int64_t(1) << 40)); // 1 TB, sparse
    }
    {
        TLogAndBoxCatcher catcher;
        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_TRUE(catcher.Logged(QStringLiteral("does not belong to the wave file")));
        EXPECT_TRUE(w->TempGrafikDateiOpen(3));
        w->CloseFiles();
    }
    EXPECT_TRUE(ReadPeakFile(peak) == RefPeakFile(samples, 2, 0));
}

// A peak file is used only when it belongs to its wave file; otherwise it is
// computed again.
TEST_F(WaveDateiTest, AStalePeakFileIsComputedAgain) {
    const QString file = Path(QStringLiteral("stale.wav"));
    const QString peak = Path(QStringLiteral("stale.WIF"));
    const std::vector<int16_t> first = PatternSamples(3000, 1, 1);
    SoxWaveFromSamples(file, 44100, 1, first);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    w->CloseFiles();
    ASSERT_TRUE(ReadPeakFile(peak) == RefPeakFile(first, 1, 0));

    auto garbage = [&](int Records, const QDateTime& Time) {
        QFile f(peak);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const std::vector<TWaveGraphicSample> junk(size_t(Records), TWaveGraphicSample{7, -7, 7, -7});
        f.write(reinterpret_cast<const char*>(junk.data()), Records * 8);
        f.flush();
        f.setFileTime(Time, QFileDevice::FileModificationTime);
    };
    const QDateTime waveTime = QFileInfo(file).lastModified();
    struct Case {
        const char* What;
        int Records;
        QDateTime Time;
        bool Kept;
    } cases[] = {
        {"matching size and time", 16, waveTime, true},
        {"other time", 16, waveTime.addSecs(-60), false},
        {"newer time", 16, waveTime.addSecs(60), false},
        {"too short", 14, waveTime, false},
        {"too long", 17, waveTime, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        garbage(c.Records, c.Time);
        w->SetWaveDateiName(file);
        ASSERT_TRUE(w->IsOpen());
        const std::vector<TWaveGraphicSample> records = ReadPeakFile(peak);
        if (c.Kept)
            EXPECT_EQ(records, std::vector<TWaveGraphicSample>(16, TWaveGraphicSample{7, -7, 7, -7}));
        else
            EXPECT_TRUE(records == RefPeakFile(first, 1, 0));
        w->CloseFiles();
    }

    // Another program writes a new wave file of the same name.
    const std::vector<int16_t> second = PatternSamples(3000, 1, 2);
    SoxWaveFromSamples(file, 44100, 1, second);
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    EXPECT_TRUE(ReadPeakFile(peak) == RefPeakFile(second, 1, 0));
}

// Where no peak file can be made beside the wave file, it goes to the
// temporary folder under the same name.
TEST_F(WaveDateiTest, ThePeakFileFallsBackToTheTemporaryFolder) {
    const QString file = Path(QStringLiteral("elsewhere.wav"));
    const std::vector<int16_t> samples = PatternSamples(700, 2);
    SoxWaveFromSamples(file, 48000, 2, samples);
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("elsewhere.WIF")))); // a folder blocks the name
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    EXPECT_EQ(w->GrafikDateiName(), Path_Temp() + QStringLiteral("/elsewhere.WIF"));
    EXPECT_TRUE(ReadPeakFile(w->GrafikDateiName()) == RefPeakFile(samples, 2, 0));
    EXPECT_TRUE(w->TempGrafikDateiOpen(3));
}

// One record per pixel column, for zooms from below one sample per column to
// millions, in bar and line mode: equal to the peaks of the raw samples.
TEST_F(WaveDateiTest, ColumnsMatchTheRawSamplesAtEveryZoom) {
    const QString file = Path(QStringLiteral("zoom.wav"));
    constexpr int64_t frames = 7'000'123;
    std::vector<int16_t> samples = PatternSamples(frames, 1, 77);
    // Two extremes that only the right summary level sees: a column of
    // 1.6 million samples from sample 1,000,000 covers the first (level 3
    // record 0), not the second (which a level 2 read would reach).
    for (int16_t& v : samples)
        v = int16_t(std::clamp<int>(v, -30000, 30000));
    samples[100] = 32767;
    samples[2'000'000] = -32768;
    SoxWaveFromSamples(file, 48000, 1, samples);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->IsOpen());
    ASSERT_EQ(w->WaveDateiSamples(), frames);

    struct Zoom {
        const char* What;
        int64_t Start; // sub-sample position
        int64_t Span;  // sub-samples per column
        int Columns;
    } zooms[] = {
        {"half a sample", 123456789, 5000, 40},
        {"3.7 samples", 99999, 37000, 60},
        {"150 samples", 10000 * 4321, 1500000, 50},
        {"200 samples: still from the samples", 0, 2000000, 50},
        {"201 samples: from the peak file", 10000 * 777, 2010000, 50},
        {"1234.5678 samples", 123, 12345678, 80},
        {"4000 samples: level 1", 10000 * 5000, 40000000, 60},
        {"80000 samples: level 2", 10000 * 3, 800000000, 80},
        {"1.6 million samples: level 3", 10000 * int64_t(1'000'000), 16000000000, 4},
        {"starting before the file, from the peaks", -10000 * 1000, 10000 * 250, 20},
        {"starting before the file, from the samples", -10000 * 50, 10000 * 10, 20},
        {"past the end", 10000 * (frames - 1000), 2500000, 20},
    };
    for (TWaveDarstellung mode : {Balken, Linie}) {
        w->SetWaveDarstellung(mode);
        w->Berechne_Grafikdaten(0, w->WaveDateiSamples(), false);
        for (const Zoom& z : zooms) {
            SCOPED_TRACE(std::string(z.What) + (mode == Linie ? " (line)" : " (bars)"));
            TWaveGraphicSampleArray gs(size_t(z.Columns + 3), TWaveGraphicSample{1, 1, 1, 1});
            const int64_t ziel = z.Start + z.Span * (z.Columns - 1);
            EXPECT_TRUE(w->ReadGraphicSamples(gs, 3, z.Columns + 2, z.Start, ziel));
            const TWaveGraphicSampleArray ref =
                RefColumns(samples, 1, 3, z.Columns + 2, z.Start, ziel, mode == Linie);
            for (int i = 3; i <= z.Columns + 2; ++i)
                ASSERT_EQ(gs[size_t(i)], ref[size_t(i)]) << "column " << i;
            EXPECT_EQ(gs[0], (TWaveGraphicSample{1, 1, 1, 1})); // outside the asked range: untouched
        }
    }
    // Bars always include the centre line.
    w->SetWaveDarstellung(Balken);
    w->Berechne_Grafikdaten(0, w->WaveDateiSamples(), false);
    // The level 3 column sees the first extreme only.
    TWaveGraphicSampleArray coarse(4);
    ASSERT_TRUE(w->ReadGraphicSamples(coarse, 0, 3, 10000 * int64_t(1'000'000),
                                      10000 * int64_t(1'000'000) + 3 * int64_t(16000000000)));
    EXPECT_EQ(coarse[0].lp, 32767);
    EXPECT_EQ(coarse[0].lm, -30000);
    TWaveGraphicSampleArray gs(1);
    const int16_t positive[] = {5, 9, 7};
    ASSERT_EQ(w->WriteSamples(100, 3, positive, sizeof positive), 3);
    ASSERT_TRUE(w->ReadGraphicSamples(gs, 0, 0, 100 * 10000, 102 * 10000));
    EXPECT_EQ(gs[0], (TWaveGraphicSample{9, 0, 9, 0}));
}

TEST_F(WaveDateiTest, RangesOutsideTheFileGiveZeros) {
    const QString file = Path(QStringLiteral("outside.wav"));
    SoxWaveFromSamples(file, 44100, 2, PatternSamples(5000, 2));
    TWaveDatei* w = NewWave();
    TWaveGraphicSampleArray gs(10, TWaveGraphicSample{3, 3, 3, 3});
    // Not open.
    EXPECT_FALSE(w->ReadGraphicSamples(gs, 0, 9, 0, 100000));
    EXPECT_EQ(gs[5], TWaveGraphicSample{});
    w->SetWaveDateiName(file);
    struct Case {
        const char* What;
        int64_t Start, Ziel;
    } cases[] = {
        {"starts at the end", 5000 * 10000, 6000 * 10000},
        {"ends before the start", -50000, 0},
        {"reversed", 20000, 10000},
    };
    for (const Case& c : cases) {
        gs.assign(10, TWaveGraphicSample{3, 3, 3, 3});
        EXPECT_FALSE(w->ReadGraphicSamples(gs, 0, 9, c.Start, c.Ziel)) << c.What;
        for (const TWaveGraphicSample& g : gs)
            EXPECT_EQ(g, TWaveGraphicSample{}) << c.What;
    }
    // An index range beyond the caller's array is cut to the array.
    gs.assign(4, TWaveGraphicSample{});
    EXPECT_TRUE(w->ReadGraphicSamples(gs, 0, 1000, 0, 1000 * 10000));
}

TEST_F(WaveDateiTest, PlayingLevelReadsOneColumn) {
    const QString file = Path(QStringLiteral("level.wav"));
    std::vector<int16_t> s(2 * 1000, 0);
    s[2 * 10] = -12000;   // left
    s[2 * 11 + 1] = 9000; // right
    s[2 * 12] = 11000;
    SoxWaveFromSamples(file, 44100, 2, s);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    struct Case {
        TWaveDarstellung Mode;
        int From, Actual;
        int L, R;
    } cases[] = {
        {Balken, 10, 10, 12000, 9000}, // a span of at least one sample reads 2 frames in bar mode
        {Balken, 11, 5, 11000, 9000},  {Linie, 10, 10, 12000, 9000}, // 3 frames in line mode
        {Linie, 13, 13, 0, 0},         {Balken, 0, 9, 0, 0},         {Balken, 0, 10, 12000, 0},
    };
    for (const Case& c : cases) {
        w->SetWaveDarstellung(c.Mode);
        int l = -1, r = -1;
        w->GetPlayedSamplesMaxValues(l, r, c.From, c.Actual);
        EXPECT_EQ(l, c.L) << c.From << ".." << c.Actual;
        EXPECT_EQ(r, c.R) << c.From << ".." << c.Actual;
    }
}

TEST_F(WaveDateiTest, LevelFilesFollowWritesAndAreRemovedOnClose) {
    const QString file = Path(QStringLiteral("levels.wav"));
    std::vector<int16_t> samples(size_t(2'000'000), 100);
    SoxWaveFromSamples(file, 48000, 1, samples);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    ASSERT_TRUE(w->TempGrafikDateiOpen(2));
    const int16_t spike[] = {-31000, 30000};
    ASSERT_EQ(w->WriteSamples(1'234'567, 2, spike, sizeof spike), 2);
    samples[1'234'567] = -31000;
    samples[1'234'568] = 30000;
    // One column over the whole file comes from level 3 and shows the spike.
    TWaveGraphicSampleArray gs(2);
    ASSERT_TRUE(w->ReadGraphicSamples(gs, 0, 1, 0, int64_t(1'999'999) * 10000));
    EXPECT_EQ(gs[0], (TWaveGraphicSample{30000, -31000, 30000, -31000}));
    EXPECT_EQ(gs[0], RefColumns(samples, 1, 0, 1, 0, int64_t(1'999'999) * 10000, false)[0]);
    QStringList names;
    for (int level = 1; level <= 3; ++level)
        names << w->TempGrafikDateiName(level);
    w->CloseTempGrafikFiles();
    for (const QString& n : names)
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
    w->OpenTempGrafikFiles(false);
    EXPECT_TRUE(w->TempGrafikDateiOpen(1));
    delete w;
    for (const QString& n : names)
        EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
}

TEST_F(WaveDateiTest, SameFormatComparesChannelsRateAndBlockAlign) {
    const QString a = Path(QStringLiteral("fa.wav")), b = Path(QStringLiteral("fb.wav")),
                  c = Path(QStringLiteral("fc.wav")), d = Path(QStringLiteral("fd.wav"));
    SoxSynthWave(a, 44100, 2, 300);
    SoxSynthWave(b, 44100, 2, 999);
    SoxSynthWave(c, 48000, 2, 300);
    SoxSynthWave(d, 44100, 1, 300);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(a);
    EXPECT_TRUE(w->HasSameWaveFormat(b));
    EXPECT_FALSE(w->HasSameWaveFormat(c));
    EXPECT_FALSE(w->HasSameWaveFormat(d));
    EXPECT_FALSE(w->HasSameWaveFormat(Path(QStringLiteral("missing.wav"))));
    // The look leaves no object behind and makes no peak file.
    EXPECT_EQ(Manager->WaveDateiCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("fb.WIF"))));
}

TEST_F(WaveDateiTest, ManagerListsItsFilesAndKnowsWaveNames) {
    EXPECT_EQ(Manager->WaveDateiCount(), 0);
    TWaveDatei* a = NewWave();
    TWaveDatei* b = NewWave();
    EXPECT_EQ(Manager->WaveDateiCount(), 2);
    EXPECT_EQ(Manager->GetWaveDatei(0), a);
    EXPECT_EQ(Manager->GetWaveDatei(1), b);
    EXPECT_EQ(Manager->GetWaveDatei(2), nullptr);
    EXPECT_EQ(Manager->GetWaveDatei(-1), nullptr);
    delete a;
    EXPECT_EQ(Manager->WaveDateiCount(), 1);
    EXPECT_TRUE(Manager->IsSupportedFile(QStringLiteral("/x/Song.WaV")));
    EXPECT_FALSE(Manager->IsSupportedFile(QStringLiteral("/x/Song.wav.mp3")));
    EXPECT_FALSE(Manager->IsSupportedFile(QStringLiteral("/x/wav")));
}

TEST(WaveClipboard, NameComesFromTheSettingsWhenItsFolderExists) {
    const QString section = QStringLiteral("Global Settings"), key = QStringLiteral("Wave_ClipboardPath");
    const QString fallback = Path_Configuration() + QStringLiteral("/Wave_Clipboard.WAV");
    struct Case {
        QString Stored, Given, Expected;
    } cases[] = {
        {WaveTestDir() + QStringLiteral("/clip.wav"), QString(), WaveTestDir() + QStringLiteral("/clip.wav")},
        {TestHome() + QStringLiteral("/no such folder/clip.wav"), QString(), fallback},
        {QString(), QString(), fallback},
        {QString(), WaveTestDir() + QStringLiteral("/given.wav"),
         WaveTestDir() + QStringLiteral("/given.wav")},
        {QString(), TestHome() + QStringLiteral("/gone/given.wav"), fallback},
    };
    for (const Case& c : cases) {
        GlobalSettings_WriteString(section, key, c.Stored);
        SetWaveClipboardFileName(c.Given);
        EXPECT_EQ(GetWaveClipboardFileName(), c.Expected) << c.Stored.toStdString() << c.Given.toStdString();
        EXPECT_EQ(GlobalSettings_ReadString(section, key, QString()), c.Expected);
    }
}

namespace {

// Records what the shared progress window is told.
class TRecordingProgress : public TProgressDialogHook {
public:
    void Show() override { ++Shown; }
    void Hide() override { --Shown; }
    void SetTitel(const QString& Value) override { Titel = Value; }
    void SetText1(const QString& Value) override { Text1 = Value; }
    void SetText2(const QString& Value) override { Text2 << Value; }
    void SetMaxProgress(int64_t Value) override { Max = Value; }
    void SetProgress(int64_t Value) override { Progress << Value; }
    int Shown = 0;
    int64_t Max = 0;
    QString Titel, Text1;
    QStringList Text2;
    QList<int64_t> Progress;
};

} // namespace

TEST_F(WaveDateiTest, ComputingThePeakFileOnOpeningShowsProgress) {
    const QString file = Path(QStringLiteral("progress.wav"));
    SoxWaveFromSamples(file, 48000, 2, PatternSamples(48000 * 3, 2));
    TRecordingProgress progress;
    SetProgressDialogHook(&progress);
    TWaveDatei* w = NewWave();
    w->SetWaveDateiName(file);
    SetProgressDialogHook(nullptr);
    ASSERT_TRUE(w->IsOpen());
    EXPECT_EQ(progress.Shown, 0); // shown and hidden again
    EXPECT_EQ(progress.Titel, QStringLiteral("Calculating graphic-data..."));
    EXPECT_EQ(progress.Text1, QStringLiteral("File: ") + file);
    EXPECT_EQ(progress.Max, 500);
    ASSERT_FALSE(progress.Progress.isEmpty());
    EXPECT_EQ(progress.Progress.first(), 0);
    EXPECT_EQ(progress.Progress.last(), 500);
    EXPECT_TRUE(std::is_sorted(progress.Progress.begin(), progress.Progress.end()));
    EXPECT_EQ(progress.Text2.first(),
              QStringLiteral("From: 0:00:00.000 to 0:00:03.000. Position: 0:00:00.000"));
    // Opened again, the peak file belongs to the wave file: nothing to compute.
    progress = TRecordingProgress();
    SetProgressDialogHook(&progress);
    w->CloseFiles();
    w->SetWaveDateiName(file);
    SetProgressDialogHook(nullptr);
    EXPECT_TRUE(progress.Titel.isEmpty());
}

// The recorder writes on its own thread while the view draws the same file.
TEST_F(WaveDateiTest, DrawingWhileAnotherThreadWrites) {
    const QString file = Path(QStringLiteral("recording.wav"));
    TWaveDatei* w = NewWave();
    ASSERT_TRUE(w->CreateWaveDatei(file, 2, 48000, false));
    constexpr int blocks = 199, blockFrames = 1111;
    const std::vector<int16_t> all = PatternSamples(int64_t(blocks) * blockFrames, 2, 5);
    std::atomic<bool> done{false};
    std::thread recorder([&] {
        for (int b = 0; b < blocks; ++b)
            EXPECT_EQ(w->WriteSamples(b * blockFrames, blockFrames, all.data() + size_t(b) * blockFrames * 2,
                                      blockFrames * 4),
                      blockFrames);
        done = true;
    });
    TWaveGraphicSampleArray gs(100);
    int draws = 0;
    while (!done || draws == 0) {
        const int64_t samples = w->WaveDateiSamples();
        w->ReadGraphicSamples(gs, 0, 99, 0, samples * 10000);
        int l = 0, r = 0;
        w->GetPlayedSamplesMaxValues(l, r, int(samples / 2), int(samples / 2) + 100);
        w->WrittenSamplesMaxValueL();
        ++draws;
    }
    recorder.join();
    EXPECT_EQ(w->WaveDateiSamples(), blocks * blockFrames);
    EXPECT_TRUE(ReadPeakFile(w->GrafikDateiName()) == RefPeakFile(all, 2, 0));
    w->CloseFiles();
    EXPECT_TRUE(SoxSamples(file) == all);
}

// Damaged or cut wave files: a header that claims more than the file holds,
// odd chunk sizes, impossible formats, a file cut inside its header or its
// samples. Each is refused, or opens with the whole frames that are there
// (read back as they were written), never read beyond the file.
TEST_F(WaveDateiTest, DamagedOrCutFilesAreRefusedOrReadUpToWhatIsThere) {
    const QString good = Path(QStringLiteral("damaged_source.wav"));
    const std::vector<int16_t> samples = PatternSamples(1000, 2, 77);
    SoxWaveFromSamples(good, 44100, 2, samples);
    const QByteArray base = FileBytes(good);
    const int data = int(base.indexOf("data")) + 8;
    ASSERT_GT(data, 12);
    ASSERT_EQ(base.size(), data + 4000);
    auto le32 = [](QByteArray& B, int Pos, uint32_t V) { std::memcpy(B.data() + Pos, &V, 4); };
    auto le16 = [](QByteArray& B, int Pos, uint16_t V) { std::memcpy(B.data() + Pos, &V, 2); };
    const int fmt = int(base.indexOf("fmt ")) + 8;
    const struct Case {
        const char* Name;
        std::function<QByteArray()> Make;
        int64_t Frames; // -1: refused
    } cases[] = {
        {"data size beyond the file",
         [&] {
             QByteArray b = base;
             le32(b, data - 4, 400000);
             return b;
         },
         1000},
        {"RIFF size beyond the file",
         [&] {
             QByteArray b = base;
             le32(b, 4, 0x7FFFFFF0);
             return b;
         },
         1000},
        {"cut inside a frame", [&] { return base.left(data + 501 * 4 + 3); }, 501},
        {"cut right behind the data header", [&] { return base.left(data); }, 0},
        {"cut inside the data header", [&] { return base.left(data - 3); }, -1},
        {"cut inside the format", [&] { return base.left(fmt + 6); }, -1},
        {"cut inside the RIFF header", [&] { return base.left(10); }, -1},
        {"empty", [&] { return QByteArray(); }, -1},
        {"0 channels",
         [&] {
             QByteArray b = base;
             le16(b, fmt + 2, 0);
             le16(b, fmt + 12, 0);
             return b;
         },
         -1},
        {"block align that does not fit",
         [&] {
             QByteArray b = base;
             le16(b, fmt + 12, 3);
             return b;
         },
         -1},
        {"sample rate 0",
         [&] {
             QByteArray b = base;
             le32(b, fmt + 4, 0);
             return b;
         },
         -1},
        {"format chunk too short",
         [&] {
             QByteArray b = base;
             le32(b, fmt - 4, 10);
             return b;
         },
         -1},
        {"format chunk size beyond the file",
         [&] {
             QByteArray b = base;
             le32(b, fmt - 4, 0xFFFFFFF0u);
             return b;
         },
         -1},
        {"odd-sized chunk with its pad byte before the data",
         [&] {
             QByteArray b = base.left(data - 8);
             b.append(QByteArray("junk\x03\0\0\0abc\0", 12));
             b.append(base.mid(data - 8));
             le32(b, 4, uint32_t(b.size() - 8));
             return b;
         },
         1000},
        {"odd data size at the file's end",
         [&] {
             QByteArray b = base;
             b.append('\x7f');
             le32(b, data - 4, 4001);
             return b;
         },
         1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString file = Path(QStringLiteral("damaged.wav"));
        QFile::remove(file);
        QFile::remove(file.left(file.size() - 4) + QStringLiteral(".WIF"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QByteArray bytes = k.Make();
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        TLogAndBoxCatcher catcher;
        TWaveDatei* w = NewWave();
        w->SetWaveDateiName(file);
        if (k.Frames < 0) {
            EXPECT_FALSE(w->IsOpen());
            continue;
        }
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->WaveDateiSamples(), k.Frames);
        const std::vector<int16_t> there(samples.begin(), samples.begin() + k.Frames * 2);
        EXPECT_TRUE(ReadAll(*w) == there);
        TWaveGraphicSampleArray columns(100);
        w->ReadGraphicSamples(columns, 0, 99, 0, int64_t(2000) * WaveSubSamplesPerSample);
        EXPECT_TRUE(columns == RefColumns(there, 2, 0, 99, 0, 2000 * WaveSubSamplesPerSample, false))
            << "peaks of the frames that are there";
    }
}
