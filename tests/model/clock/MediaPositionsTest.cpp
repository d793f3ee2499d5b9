// Conversions between play positions, seconds, milliseconds, samples and
// time texts.

#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "model/MediaManagerFakes.h"

#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace {

// Fixes the time format for the tests, as it is a program-wide value that the text conversions
// read.
class MediaPositions : public MediaManagerTest {
protected:
    void SetUp() override {
        MediaManagerTest::SetUp();
        // Saved before it is overwritten, so that TearDown can put back what was set before the
        // test.
        FSavedFormat = TimeFormat.load();
        TimeFormat.store(ZeitFormatHMSHS);
    }
    void TearDown() override {
        TimeFormat.store(FSavedFormat);
        MediaManagerTest::TearDown();
    }
    uint8_t FSavedFormat = 0;
};

// The integer conversions cut towards zero, so -1.5 s becomes -1 and not -2. The rounding ones
// take a half to the even neighbour: 1.5 ms and 2.5 ms both give 2. In the row with the largest
// position the product is about 1.77e21, far beyond 64 bits, yet the quotient fits.
TEST_F(MediaPositions, IntegerConversionsTruncateOrRoundHalvesToEven) {
    struct Case {
        const char* Name;
        int64_t Got;
        int64_t Expected;
    } cases[] = {
        {"SToPosition(3)", Manager->SToPosition(3), 30'000'000},
        {"PositionToS(-15,000,000)", Manager->PositionToS(-15'000'000), -1},
        {"PositionToS(29,999,999)", Manager->PositionToS(29'999'999), 2},
        {"SToPositionFloat(2.5)", Manager->SToPositionFloat(2.5), 25'000'000},
        {"SToPositionFloat(-0.00000025)", Manager->SToPositionFloat(-0.00000025), -2},
        {"MSToPosition(-7)", Manager->MSToPosition(int64_t{-7}), -70'000},
        {"PositionToMS(15,000) truncating", Manager->PositionToMS(15'000), 1},
        {"PositionToMS(15,000) rounding", Manager->PositionToMS(15'000, true), 2},
        {"PositionToMS(25,000) truncating", Manager->PositionToMS(25'000), 2},
        {"PositionToMS(25,000) rounding", Manager->PositionToMS(25'000, true), 2},
        {"PositionToMS(-15,000) rounding", Manager->PositionToMS(-15'000, true), -2},
        {"PositionToMS(-14,999) truncating", Manager->PositionToMS(-14'999), -1},
        {"PositionToSample(10,000,000 @ 48,000)", TGlobalMediaManager::PositionToSample(10'000'000, 48'000),
         48'000},
        {"SampleToPosition(48,000 @ 48,000)", TGlobalMediaManager::SampleToPosition(48'000, 48'000),
         10'000'000},
        {"SampleToPosition(1 @ 44,100)", TGlobalMediaManager::SampleToPosition(1, 44'100), 226},
        // The product is formed without overflow for the largest positions.
        {"PositionToSample(9,223,372,036,854,775 @ 192,000)",
         TGlobalMediaManager::PositionToSample(9'223'372'036'854'775, 192'000), 177'088'743'107'611},
        // A sample rate of 0 would divide by zero.
        {"SampleToPosition(48,000 @ 0)", TGlobalMediaManager::SampleToPosition(48'000, 0), 0},
        {"PositionToSample(10,000,000 @ 0)", TGlobalMediaManager::PositionToSample(10'000'000, 0), 0},
        {"PositionToWaveMixerSample(10,000,000) at 48,000", Manager->PositionToWaveMixerSample(10'000'000),
         48'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Got, c.Expected) << c.Name;
    // The floating-point variants keep the fraction that the integer ones drop. 24,000 mixer
    // samples at 48,000 per second are half a second, or 5,000,000 units.
    EXPECT_DOUBLE_EQ(Manager->PositionToSFloat(-15'000'000), -1.5);
    EXPECT_DOUBLE_EQ(Manager->MSToPosition(1.25), 12'500.0);
    EXPECT_DOUBLE_EQ(Manager->WaveMixerSampleToPosition(24'000), 5'000'000.0);
}

// Half a grid length rounds up: 4,999,999 goes to 0 and 5,000,000 to the next point. Before the
// offset the result differs from the nearest point: -1.7 + 0.5 = -1.2 is cut to -1, giving 4,000,
// although 3,000 is closer to 3,300.
TEST_F(MediaPositions, GridRoundsToTheNearestPointAndTruncatesBeforeTheOffset) {
    struct Case {
        double Length;
        int32_t Offset;
        int64_t Position;
        int64_t Expected;
    } cases[] = {
        {10'000'000, 0, 4'999'999, 0},
        {10'000'000, 0, 5'000'000, 10'000'000},
        {10'000'000, 0, 14'999'999, 10'000'000},
        {10'000'000, 0, 0, 0},
        // 1.7 grid lengths before the offset: the point one length before it.
        {1'000, 5'000, 5'000 - 1'700, 4'000},
        {1'000, 5'000, 5'499, 5'000},
        {1'000, 5'000, 5'500, 6'000},
        // No grid yet (length 0): the position stays.
        {0, 0, 1'234'567, 1'234'567},
    };
    for (const Case& c : cases) {
        // The whole settings record is copied, changed and written back. SetGrid_Length raises
        // small lengths to 1, so the length 0 of the last row could not be passed through it.
        TProjectSettings ps = Manager->ProjectSettingsCopy();
        ps.Grid_Length = c.Length;
        ps.Grid_Offset = c.Offset;
        Manager->SetProjectSettings(ps);
        EXPECT_EQ(Manager->GridPosition(c.Position), c.Expected)
            << c.Position << " on " << c.Length << "+" << c.Offset;
    }
}

// The same kind of position reads differently by format: 12,345,000 units are 1,234.5 ms and print
// as 1.234 with the half cut off, while the samples format prints the position's own digits.
// Shortening drops leading zero hours and minutes but keeps the sign.
TEST_F(MediaPositions, TimeTextsFollowTheGlobalFormat) {
    struct Case {
        uint8_t Format;
        int64_t Position;
        bool Shorten;
        const char* Expected;
    } cases[] = {
        {ZeitFormatHMSHS, 10'000'000, false, "0:00:01.000"},
        {ZeitFormatHMSHS, -10'000'000, false, "-0:00:01.000"},
        {ZeitFormatHMSHS, -10'000'000, true, "-1.000"},
        {ZeitFormatHMSHS, 36'615'000'000, false, "1:01:01.500"},
        {ZeitFormatMS, 12'345'000, false, "00.001.234ms"},
        {ZeitFormatSamples, 12'345, false, "00.012.345"},
    };
    for (const Case& c : cases) {
        TimeFormat.store(c.Format);
        EXPECT_EQ(Manager->PositionToTimeStr(c.Position, c.Shorten), QString::fromLatin1(c.Expected))
            << c.Position << " in format " << int(c.Format);
    }
    // The smallest position has no positive counterpart: no overflow.
    TimeFormat.store(ZeitFormatSamples);
    EXPECT_TRUE(Manager->PositionToTimeStr(INT64_MIN).startsWith(QStringLiteral("-> ")));

    TimeFormat.store(ZeitFormatSamples);
    // The format passed in wins over the global one, which is set to samples here.
    EXPECT_EQ(Manager->PositionToTimeStrInFormat(-10'000'000, ZeitFormatHMSHS),
              QStringLiteral("-0:00:01.000"));
    // A fractional position is rounded, not cut, before it becomes text.
    EXPECT_EQ(Manager->PositionToTimeStr(9'999'999.6), QStringLiteral("10.000.000"));
    TimeFormat.store(ZeitFormatHMSHS);
    EXPECT_EQ(Manager->MSToTimeStr(61'500), QStringLiteral("0:01:01.500"));
    EXPECT_EQ(Manager->MSToTimeStr(1'500, true), QStringLiteral("1.500"));
    // 72,000 samples at the mixer's 48,000 per second are 1.5 s.
    EXPECT_EQ(Manager->WaveMixerSampleToTimeStr(72'000), QStringLiteral("0:00:01.500"));
}

// Parsing accepts both clock texts and a number with an "ms" suffix, and text that is no time
// gives 0 instead of an error. A caller therefore cannot tell a bad text from a real zero by the
// result.
TEST_F(MediaPositions, TimeTextsParseToMillisecondsAndPositions) {
    EXPECT_EQ(Manager->TimeStrToMS(QStringLiteral("1:30")), 90'000);
    EXPECT_EQ(Manager->TimeStrToMS(QStringLiteral("250ms")), 250);
    EXPECT_EQ(Manager->TimeStrToMS(QStringLiteral("no time")), 0);
    EXPECT_EQ(Manager->TimeStrToPosition(QStringLiteral("0:01")), 10'000'000);
    EXPECT_EQ(Manager->TimeStrToPosition(QStringLiteral("250ms")), 2'500'000);
    EXPECT_DOUBLE_EQ(Manager->TimeStrToPositionD(QStringLiteral("0:00.5")), 5'000'000.0);
    EXPECT_DOUBLE_EQ(Manager->TimeStrToPositionD(QStringLiteral("x:")), 0.0);
    // A colon before the thousandths only when allowed.
    EXPECT_EQ(Manager->TimeStrToPosition(QStringLiteral("0:01:250"), true), 12'500'000);
}

// 25,000 units are exactly 2.5 ms and go to the even 2; one unit more is past the half and gives
// 3.
TEST_F(MediaPositions, PlayPositionInMillisecondsRoundsHalvesToEven) {
    struct Case {
        int64_t Position;
        int64_t MS;
    } cases[] = {{15'000, 2}, {25'000, 2}, {25'001, 3}, {9'999, 1}};
    for (const Case& c : cases) {
        Mixer->FPosition = c.Position;
        EXPECT_EQ(Manager->GetPlayPositionMS(), c.MS) << c.Position;
    }
}

// Each thread turns whole seconds into text and back, which loses nothing in this format. The
// second ranges are 0 to 59, 100 to 159 and so on, so a text mixed up with another thread's shows
// as a wrong value.
TEST_F(MediaPositions, TimeTextsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Counted atomically in the threads and compared once after the joins, when no thread can
    // change it any more.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const int64_t seconds = t * 100 + i % 60;
                const QString text = Manager->PositionToTimeStr(seconds * 10'000'000);
                if (Manager->TimeStrToPosition(text) != seconds * 10'000'000)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
