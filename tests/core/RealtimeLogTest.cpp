// The ring the audio threads log into: lines reach the log only when the
// idle pass drains it, each once and in order, tagged with the thread that
// posted it; a full ring drops and counts; texts are cut on whole characters.

#include "core/RealtimeLog.h"
#include "CoreLogCapture.h"

#include <QStringList>
#include <cstdarg>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace marlith;

namespace {

TEST(RealtimeLog, LinesOfManyThreadsReachTheLogAtTheDrainEachOnceInOrder) {
    TRealtimeLog ring;
    test::TLogCapture log;
    constexpr int Threads = 4;
    constexpr int Lines = 50; // 200 < SlotCount: nothing is dropped
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&ring, t] {
            for (int i = 0; i < Lines; ++i)
                ring.Post("KTR Player", "thread %d line %d", t, i);
        });
    for (std::thread& p : posters)
        p.join();
    EXPECT_TRUE(log.Lines().isEmpty()) << "nothing is written on the posting threads";

    EXPECT_EQ(ring.Drain(), Threads * Lines);
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), Threads * Lines);
    std::vector<int> next(Threads, 0);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("KTR Player [ThreadID:"))) << line.toStdString();
        const QString text = line.section(QLatin1Char('|'), 1);
        const int t = text.section(QLatin1Char(' '), 1, 1).toInt();
        const int i = text.section(QLatin1Char(' '), 3, 3).toInt();
        ASSERT_TRUE(t >= 0 && t < Threads) << text.toStdString();
        EXPECT_EQ(i, next[size_t(t)]++) << "each thread's lines in the order it posted them";
    }
    EXPECT_EQ(ring.Drain(), 0) << "drained lines are gone";
    EXPECT_EQ(ring.Dropped(), 0);
}

TEST(RealtimeLog, AFullRingDropsCountsAndSaysSoThenTakesLinesAgain) {
    TRealtimeLog ring;
    test::TLogCapture log;
    const int extra = 7;
    for (size_t i = 0; i < TRealtimeLog::SlotCount + extra; ++i)
        ring.Post("S", "line %zu", i);
    EXPECT_EQ(ring.Dropped(), extra);
    EXPECT_EQ(ring.Drain(), int(TRealtimeLog::SlotCount));
    const QStringList lines = log.Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("7 line(s) of the audio threads dropped")))
        << lines.last().toStdString();
    // Around the ring again: every slot is free once more.
    for (size_t i = 0; i < TRealtimeLog::SlotCount; ++i)
        EXPECT_TRUE(ring.Post("S", "again %zu", i));
    EXPECT_EQ(ring.Drain(), int(TRealtimeLog::SlotCount));
    EXPECT_EQ(ring.Dropped(), extra);
}

bool PostRepeatable(TRealtimeLog& Ring, const char* Source, const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    const bool queued = Ring.PostRepeatableV(Source, Format, args);
    va_end(args);
    return queued;
}

TEST(RealtimeLog, ARepeatingLineIsWrittenOncePerKindWhileOtherLinesPass) {
    TRealtimeLog ring;
    test::TLogCapture log;
    // A device that stays unusable: one line per block, the byte count changing.
    for (int block = 0; block < 200; ++block) {
        PostRepeatable(ring, "KTR A", "FillSoundBuffer[Soundbuffer EMPTY (%d bytes)]", block * 4096);
        if (block % 50 == 0)
            PostRepeatable(ring, "KTR B", "FillSoundBuffer[Soundbuffer EMPTY (%d bytes)]", block);
        if (block == 100)
            ring.Post("KTR A", "Prepared %d sound buffer(s)", 3);
        if (block % 100 == 99)
            ring.Drain();
    }
    ring.Drain();
    const QStringList lines = log.Lines();
    EXPECT_EQ(lines.filter(QStringLiteral("KTR A")).filter(QStringLiteral("EMPTY")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("KTR B")).size(), 1) << "each source is a kind of its own";
    EXPECT_EQ(lines.filter(QStringLiteral("Prepared 3 sound buffer(s)")).size(), 1) << "plain lines are never held back";
}

TEST(RealtimeLog, LongTextsAreCutOnWholeCharacters) {
    TRealtimeLog ring;
    test::TLogCapture log;
    // Three-byte characters from every offset: one of them meets the cut.
    for (int lead = 0; lead < 3; ++lead) {
        std::string text(size_t(lead), 'x');
        while (text.size() < TRealtimeLog::TextSize + 10)
            text += "\xE2\x82\xAC"; // the euro sign
        ring.Post(std::string(TRealtimeLog::SourceSize + 5, 's').c_str(), "%s", text.c_str());
    }
    ASSERT_EQ(ring.Drain(), 3);
    for (const QString& line : log.Lines()) {
        EXPECT_FALSE(line.contains(QChar::ReplacementCharacter)) << "a character cut in half";
        const QString text = line.section(QLatin1Char('|'), 1);
        EXPECT_GE(text.toUtf8().size(), qsizetype(TRealtimeLog::TextSize) - 3);
        EXPECT_LT(text.toUtf8().size(), qsizetype(TRealtimeLog::TextSize));
    }
}

TEST(RealtimeLog, GroupedDigitsPutAPointEveryThreeDigits) {
    const struct {
        int64_t Value;
        const char* Text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {-1234567, "-1.234.567"},
        {std::numeric_limits<int64_t>::min(), "-9.223.372.036.854.775.808"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(TGroupedDigits(c.Value).Text, c.Text) << c.Value;
}

} // namespace
