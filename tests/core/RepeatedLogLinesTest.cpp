// A condition repeated every block writes one line per period with the count
// of the lines left out; other kinds of lines pass on their own.

#include "core/RepeatedLogLines.h"

#include <gtest/gtest.h>

namespace marlith {
namespace {

TEST(TRepeatedLogLinesTest, WritesEachKindOncePerPeriodWithTheCountLeftOut) {
    TRepeatedLogLines lines(10000);
    struct TCase {
        int64_t At;
        const char* Text;
        const char* Written; // "" = left out
    };
    const TCase cases[] = {
        {0, "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...",
         "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]..."},
        // Another kind passes; lines that differ in their numbers only are one kind.
        {1, "Prepared ALL sound buffer(s) (Bytes in buffer: 19,200 of 19,200)",
         "Prepared ALL sound buffer(s) (Bytes in buffer: 19,200 of 19,200)"},
        {20, "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...", ""},
        {21, "Prepared ALL sound buffer(s) (Bytes in buffer: 9,600 of 19,200)", ""},
        {9999, "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...", ""},
        // The period is over: one line with the count of those left out.
        {10000, "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...",
         "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]... (and 2 more like it in the last 10 s)"},
        {10001, "FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...", ""},
        {25000, "Prepared ALL sound buffer(s) (Bytes in buffer: 19,200 of 19,200)",
         "Prepared ALL sound buffer(s) (Bytes in buffer: 19,200 of 19,200) (and 1 more like it in the last 25 s)"},
        // Nothing left out since the last line: the line as it is.
        {40000, "Prepared ALL sound buffer(s) (Bytes in buffer: 0 of 19,200)",
         "Prepared ALL sound buffer(s) (Bytes in buffer: 0 of 19,200)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(lines.Admit(QString::fromUtf8(c.Text), c.At), QString::fromUtf8(c.Written))
            << "at " << c.At << ": " << c.Text;
    EXPECT_EQ(lines.Suppressed(QStringLiteral("FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...")),
              1);
}

// Many lines a second for half a minute, as an unclocked device makes them,
// come out as a handful.
TEST(TRepeatedLogLinesTest, ThirtySecondsOfBlocksGiveAFewLines) {
    TRepeatedLogLines lines(10000);
    int written = 0;
    for (int64_t ms = 0; ms < 30000; ms += 2)
        for (const char* text : {"FillSoundBuffer[Soundbuffer EMPTY -> Forcing full buffer preparation]...",
                                 "Prepared ALL sound buffer(s) (Bytes in buffer: 12 of 19,200)"})
            written += lines.Admit(QString::fromUtf8(text), ms).isEmpty() ? 0 : 1;
    EXPECT_EQ(written, 6);
}

} // namespace
} // namespace marlith
