// Waveform overviews: the checks of a cache file, the levels a drawing
// reads, and builds of generated wave files on the builder thread.

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "support/FileSizeLimit.h"
#include "support/WavFile.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace marlith;

namespace overview_test {

// Generates small wave files and hand-made cache files in a temporary folder, opens overview
// readers on them and compares stored bytes, levels and drawn peaks. Tests that write a cache by
// hand use a builder whose Started hook answers false, so what they find comes from that file and
// not from a build. The build tests let the builder thread run, queue a source and poll BuildsDone
// before they look at the result. A source has to exist before its cache is written, because the
// cache header takes over the source's file data. Times count 10,000,000 units to the second.
constexpr int64_t Second = 10000000;

// A 16-bit wave file of Frames frames at Rate; Sample in full-scale units.
void WriteWav16(const QString& Path, int Channels, int Rate, int64_t Frames,
                const std::function<double(int64_t, int)>& Sample) {
    // The channels of a frame lie side by side, two bytes each, in the machine's own byte order.
    QByteArray data;
    for (int64_t f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c) {
            // Full scale is 32768, one more than int16_t holds on the positive side, so the clamp
            // stops at 32767/32768: 1.0 becomes 32767, -1.0 becomes -32768 and 0.25 becomes 8192.
            const int16_t v =
                int16_t(std::lround(std::clamp(Sample(f, c), -1.0, 32767.0 / 32768.0) * 32768.0));
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
    // A fatal assertion leaves this helper only; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(marlith::test::WriteWavFile(Path, data, Channels, Rate, 16));
}

// A cache file for Source: the header (Identification as given) and the
// records.
void WriteCache(const QString& Path, const QString& Source, const QString& Identification, int32_t Channels,
                const QByteArray& Records) {
    TAudioGraphicDataStreamHeaderInfos h;
    // Copies exactly 26 UTF-16 units without a terminator. The identifications used here are just
    // that long; a text of fewer than 25 characters would be read past its end.
    std::memcpy(h.AGDStreamKennung, Identification.utf16(), 26 * sizeof(char16_t));
    // Taken from the source as it is at this moment, so a source changed afterwards no longer
    // matches the header.
    ASSERT_TRUE(AudioGraphicData_SourceFileInfos(Source, h.CachedSourceByHandleFileInfos));
    h.NumAudioChannels = Channels;
    // With 1000 records a second, one hour of mono makes 3,600,000 bytes of records.
    h.GraphicDataPeakRaster_Hz = 1000;
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(&h), sizeof(h));
    f.write(Records);
}

// Polls every 5 ms until Done holds or the scaled time has run out. Done is asked once more for
// the result, so it has to be a condition that stays true once reached, such as a count that only
// grows.
bool WaitUntil(const std::function<bool()>& Done, int Seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::ScaledTimeOutMS(Seconds * 1000));
    while (!Done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Done();
}

// Gives each test its own folder and a builder steered by hooks. The Playing hook reads a field of
// the fixture through this, so a builder has to be gone before the fixture is; the tests hold
// theirs in a local variable.
class WaveformOverview : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    // A builder that builds what it is given, or (Started false) nothing.
    std::unique_ptr<TZRL_AudioGraphicDataStreamReaderManager> Builder(bool Started) {
        TAudioGraphicDataHooks hooks;
        // Captured by value, since the hook is called long after Builder has returned.
        hooks.Started = [Started] { return Started; };
        hooks.Playing = [this] { return Playing.load(); };
        hooks.AllowedDrive = [](const QString&) { return true; };
        hooks.Closing = [] { return false; };
        return std::make_unique<TZRL_AudioGraphicDataStreamReaderManager>(hooks);
    }
    // 800 frames at 8000 Hz last 0.1 s, which is 100 records. Their peak of 0.25 is stored as byte
    // 50.
    QString Source(const char* Name) {
        const QString path = Dir.filePath(QLatin1String(Name));
        WriteWav16(path, 1, 8000, 800, [](int64_t, int) { return 0.25; });
        return path;
    }
    QTemporaryDir Dir;
    // Atomic because the test changes it while the builder thread may be asking the hook.
    std::atomic<bool> Playing{false};
};

// A peak is stored as its absolute value times 200: 0.5 gives 100 and 1.27 gives 254. 1.28 would
// give 256, which a byte would wrap to 0 and draw as silence, so it is held at 255.
TEST(WaveformOverviewBytes, PeaksAboveTheByteAreStoredAsItsLargestValue) {
    struct {
        double Peak;
        uint8_t Byte;
    } cases[] = {{0.0, 0}, {0.5, 100}, {-1.0, 200}, {1.27, 254}, {1.28, 255}, {3.0, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioGraphicData_PeakByte(c.Peak), c.Byte) << c.Peak;
    // The counts fit levels that each hold a tenth of the one before: 3000, 300, 30 and 3 are four
    // levels, 12345 ends after five, and no records have no level.
    EXPECT_EQ(AudioGraphicData_SubLevelCount(3000), 4);
    EXPECT_EQ(AudioGraphicData_SubLevelCount(12345), 5);
    EXPECT_EQ(AudioGraphicData_SubLevelCount(0), 0);
}

// Each case writes the cache anew and then constructs a reader, which either takes the file or
// deletes it. The builder builds nothing, so a deleted file cannot come back before it is looked
// for.
TEST_F(WaveformOverview, ACacheFileIsKeptOnlyWhileItAndItsSourceHold) {
    auto builder = Builder(false);
    const QString source = Source("s.wav");
    // A temporary reader serves only to learn the cache's path; no cache exists yet.
    const QString cache = TZRL_AudioGraphicDataStreamReader(builder.get(), source, 0).GraphicDataFileName();
    ASSERT_FALSE(cache.isEmpty());
    // Ten times the 100 records that the 0.1 s source would yield. The valid case is kept all the
    // same, so the number of records is not held against the source's length.
    const QByteArray records(1000, char(100));
    struct {
        const char* Name;
        std::function<void()> Write;
        bool Kept;
    } cases[] = {
        {"valid",
         [&] { WriteCache(cache, source, QStringLiteral("KTR_AudioGraphicData[1.00]"), 1, records); }, true},
        {"lower case",
         [&] { WriteCache(cache, source, QStringLiteral("ktr_audiographicdata[1.00]"), 1, records); }, true},
        {"too small",
         [&] {
             QFile f(cache);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte less than the 112-byte header.
             f.write(QByteArray(111, 'x'));
         },
         false},
        {"other identification",
         [&] { WriteCache(cache, source, QStringLiteral("KTR_AudioGraphicData[2.00]"), 1, records); }, false},
        {"touched source",
         [&] {
             // The cache is written first, with the source's old time in its header; moving the
             // time by a minute afterwards makes the two differ.
             WriteCache(cache, source, QStringLiteral("KTR_AudioGraphicData[1.00]"), 1, records);
             QFile f(source);
             // Qt sets a file time only on an open file.
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
         },
         false},
    };
    for (const auto& c : cases) {
        c.Write();
        TZRL_AudioGraphicDataStreamReader overview(builder.get(), source, 0);
        EXPECT_EQ(overview.DataAvailable(), c.Kept) << c.Name;
        EXPECT_EQ(QFile::exists(cache), c.Kept) << c.Name;
    }
}

// The record bytes are chosen so that the drawn values come out exactly: 50 is 0.25 and 200 is
// 1.0.
TEST_F(WaveformOverview, DrawingReadsACoarserLevelWhenZoomedOutAndZerosPastTheEnd) {
    auto builder = Builder(false);
    const QString source = Source("hour.wav");
    const QString cache = TZRL_AudioGraphicDataStreamReader(builder.get(), source, 0).GraphicDataFileName();
    // One hour mono: 3,600,000 records.
    WriteCache(cache, source, QStringLiteral("KTR_AudioGraphicData[1.00]"), 1, QByteArray(3600000, char(50)));
    TZRL_AudioGraphicDataStreamReader hour(builder.get(), source, 0);
    ASSERT_TRUE(hour.DataAvailable());
    // 3,600,000 records shrink by ten six times down to 3, which makes seven levels.
    EXPECT_EQ(hour.SubLevelCountNow(), 7);
    std::vector<float> mono(GraphicDataPixelsMAX);
    std::vector<std::array<float, GraphicDataChannelsMAX>> channels(GraphicDataPixelsMAX);
    int32_t count = 0, level = -1;
    // 100 pixels share 3,600,000 records. Level 4 holds 360 of them, still more than three a
    // pixel, while level 5 would hold 36, too few for a value per pixel.
    ASSERT_TRUE(hour.ReadGraphicDataSamples(100, 0, 3600 * Second, 0, 0, mono.data(), channels.data(), 2,
                                            count, &level));
    // Two channels are asked for but the file has one: the count tells the real number and the
    // second channel reads as zero.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(level, 4);
    EXPECT_FLOAT_EQ(mono[99], 0.25f);
    EXPECT_FLOAT_EQ(channels[0][0], 0.25f);
    EXPECT_FLOAT_EQ(channels[0][1], 0.0f);

    // One second of data read over two: the second half is zeros; more
    // pixels than the drawing arrays hold are cut.
    WriteCache(cache, source, QStringLiteral("KTR_AudioGraphicData[1.00]"), 1, QByteArray(1000, char(200)));
    TZRL_AudioGraphicDataStreamReader second(builder.get(), source, 0);
    ASSERT_TRUE(
        second.ReadGraphicDataSamples(10, 0, 2 * Second, 0, 0, mono.data(), channels.data(), 1, count));
    // A pixel spans 0.2 s or 200 records, so the 1000 records fill pixels 0 to 4 and nothing is
    // left for 5 to 9.
    for (int j = 0; j < 10; ++j)
        EXPECT_FLOAT_EQ(mono[size_t(j)], j < 5 ? 1.0f : 0.0f) << j;
    // -1 is no possible peak, so a 1.0 in the last place proves that it was written. The call also
    // shows that the channel array may be null.
    mono.assign(GraphicDataPixelsMAX, -1.0f);
    ASSERT_TRUE(second.ReadGraphicDataSamples(100000, 0, Second, 0, 0, mono.data(), nullptr, 1, count));
    EXPECT_FLOAT_EQ(mono[GraphicDataPixelsMAX - 1], 1.0f);
}

// An overview is shared by source and stream number together: two users of stream 0 get one
// object, stream 1 of the same file gets another.
TEST_F(WaveformOverview, UsersShareAnOverviewUntilTheLastLeaves) {
    auto builder = Builder(false);
    const QString source = Source("shared.wav");
    int a = 0, b = 0;
    auto* userA = reinterpret_cast<TCustomCommand*>(&a); // never asked to repaint: nothing builds
    auto* userB = reinterpret_cast<TCustomCommand*>(&b);
    TAudioGraphicDataReaderRef refA, refB, refStream1;
    builder->AddOrUpdateAudioGraphicDataStream(refA, source, userA, 0);
    builder->AddOrUpdateAudioGraphicDataStream(refB, source, userB, 0);
    builder->AddOrUpdateAudioGraphicDataStream(refStream1, source, userA, 1);
    EXPECT_EQ(refA, refB);
    EXPECT_NE(refA, refStream1);
    EXPECT_TRUE(refStream1->FileNameIdentificator().endsWith(QStringLiteral("[1]")));
    EXPECT_EQ(builder->StreamCount(), 2);
    EXPECT_EQ(builder->ToDoCount(), 2); // queued once each
    // A weak pointer watches the object without keeping it alive, so it shows when the last owner
    // has let go.
    std::weak_ptr<TZRL_AudioGraphicDataStreamReader> shared = refA;
    // Releasing clears the caller's reference, but userB still holds the object.
    builder->ReleaseAudioGraphicDataStream(refA, userA);
    EXPECT_EQ(refA, nullptr);
    EXPECT_FALSE(shared.expired());
    builder->ReleaseAudioGraphicDataStream(refB, userB);
    // Expires only if the to-do queue keeps no owning reference either.
    EXPECT_TRUE(shared.expired());
    // Stream 1 stays, although userA has given up stream 0.
    EXPECT_EQ(builder->StreamCount(), 1);
}

TEST_F(WaveformOverview, BuildsWriteTheCacheFileAndPauseWhileTheShowPlays) {
    const QString stereo = Dir.filePath("stereo.wav");
    // 44100 Hz gives 44.1 frames a record, so the record borders do not fall on whole frames; the
    // size check below still expects 3000 records.
    WriteWav16(stereo, 2, 44100, 3 * 44100,
               [](int64_t f, int c) { return c ? 0.5 * std::sin(f * 0.05) : 0.25; });
    // 20 s and half a millisecond.
    const QString odd = Dir.filePath("odd.wav");
    WriteWav16(odd, 1, 8000, 20 * 8000 + 4, [](int64_t, int) { return 0.5; });
    // Set before the builder exists, so no build can slip through ahead of the pause.
    Playing.store(true);
    auto builder = Builder(true);
    TAudioGraphicDataReaderRef ref, refOdd;
    builder->AddOrUpdateAudioGraphicDataStream(ref, stereo, nullptr, 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return builder->Info_ActualInfoStr().startsWith(QStringLiteral("Paused while playback: ")); },
        20));
    EXPECT_TRUE(builder->PausedOrWaiting());
    Playing.store(false);
    ASSERT_TRUE(WaitUntil([&] { return builder->BuildsDone() >= 1; }, 60));
    ASSERT_TRUE(ref->DataAvailable());
    // One byte for each record and channel: 112 + 3000 * 2 = 6112.
    EXPECT_EQ(QFile(ref->GraphicDataFileName()).size(), 112 + 3000 * 2);
    EXPECT_EQ(ref->SubLevelCountNow(), 4);
    std::vector<float> mono(GraphicDataPixelsMAX);
    std::vector<std::array<float, GraphicDataChannelsMAX>> channels(GraphicDataPixelsMAX);
    int32_t count = 0;
    ASSERT_TRUE(ref->ReadGraphicDataSamples(3, 0, 3 * Second, 0, 0, mono.data(), channels.data(), 2, count));
    EXPECT_EQ(count, 2);
    // A byte step is 1/200 = 0.005, so the tolerance of 0.006 allows for one step of rounding.
    EXPECT_NEAR(channels[1][0], 0.25f, 0.006f);
    EXPECT_NEAR(channels[1][1], 0.5f, 0.006f);

    builder->AddOrUpdateAudioGraphicDataStream(refOdd, odd, nullptr, 0);
    // BuildsDone counts over the builder's life, hence 2 for the second file.
    ASSERT_TRUE(WaitUntil([&] { return builder->BuildsDone() >= 2; }, 60));
    EXPECT_TRUE(refOdd->DataAvailable());
    // 160,004 frames at 8 a record are 20,000.5 records; the half one at the end is dropped.
    EXPECT_EQ(refOdd->RecordCount(), 20000);

    // A second overview of the same file loads the cache without a build.
    TZRL_AudioGraphicDataStreamReader again(builder.get(), stereo, 0);
    EXPECT_TRUE(again.DataAvailable());
}

// A build whose cache file meets a full disk leaves no cache file: a cut one
// would pass the checks and show only the waveform's beginning from then on.
TEST_F(WaveformOverview, ABuildThatCannotWriteItsCacheFileLeavesNone) {
    // Written before the limit applies, as the wave file itself is larger than 150 bytes.
    const QString source = Source("short.wav"); // 100 records after the 112-byte header
    auto builder = Builder(true);
    TAudioGraphicDataReaderRef ref;
    {
        // The whole file would take 212 bytes, so the header fits and the records break off after
        // 38. The limit ends with this block, once the build is over.
        test::TFileSizeLimit limit(150);
        builder->AddOrUpdateAudioGraphicDataStream(ref, source, nullptr, 0);
        // A build that fails counts as done too, otherwise this wait would run out.
        ASSERT_TRUE(WaitUntil([&] { return builder->BuildsDone() >= 1; }, 60));
    }
    EXPECT_FALSE(QFileInfo::exists(ref->GraphicDataFileName()));
    TZRL_AudioGraphicDataStreamReader again(builder.get(), source, 0);
    EXPECT_FALSE(again.DataAvailable());
}

} // namespace overview_test
