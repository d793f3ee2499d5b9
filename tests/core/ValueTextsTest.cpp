/*
 * Checks the conversions between values and the texts shown for them or typed in: durations,
 * sample positions, gains, numbers, times, keywords, colours and digits spun at a caret. Most
 * tests walk a local table of cases and many stream the input into the failure message, so that a
 * failing row can be told from its neighbours. The number and time parsers return success and
 * write through a reference, so their failing cases start from a marker value and expect to find
 * it again. The Counters tests and the colour test also change state that outlives a call, such as
 * the busy count, the cursor hook, the list of runs and the colour resolver, and put these back
 * before they end.
 */
#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"

#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

TEST(DurationTexts, LayoutsAndSigns) {
    struct Case {
        int64_t MS;
        // Layouts 0 to 2 begin with the hours. 3 to 5 leave them out, so 1:02:03 reads 02:03, and
        // 6 shows only the seconds within the minute. A number without a layout gives a fixed text
        // instead of failing.
        int Layout;
        const char* Expected;
    } cases[] = {
        {3723004, 0, "1:02:03.004"}, {3723004, 1, "1:02:03.00"}, {3723004, 2, "1:02:03"},
        {3723004, 3, "02:03"},       {3723004, 4, "02:03.004"},  {3723004, 5, "02:03.00"},
        {3723004, 6, "3.00"},        {-1500, 6, "-1.50"},        {3723004, 7, "unknown format"},
        {0, 0, "0:00:00.000"},       {-90000, 2, "-0:01:30"},    {INT64_MIN, 2, "-2562047788015:12:55"},
        {INT64_MIN, 0, "-2562047788015:12:55.808"},
        {INT64_MAX, 0, "2562047788015:12:55.807"},
        {INT64_MIN + 1, 4, "-12:55.807"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MSToDurationStr(c.MS, c.Layout), QString::fromLatin1(c.Expected))
            << c.MS << " layout " << c.Layout;
    // These three give the same texts as layouts 2, 3 and 6 do for the same values.
    EXPECT_EQ(MSToTimeStr_HMS(3723004), QStringLiteral("1:02:03"));
    EXPECT_EQ(MSToTimeStr_MS(3723004), QStringLiteral("02:03"));
    EXPECT_EQ(MSToTimeStr_SC(-1500), QStringLiteral("-1.50"));
}

// The time is the position divided by the rate: 48000 samples at 48000 per second are 1000 ms.
// Without a rate only the sample format still has a text, as it needs no division.
TEST(DurationTexts, SamplePositions) {
    struct Case {
        // The largest position shown is 9223372036854775, which is INT64_MAX / 1000 without its
        // remainder. One step further, at -9223372036854776, the text gets its mark, while
        // -9223372036854775 is still shown plainly.
        int64_t Samples;
        int Rate;
        TZeitFormat Format;
        // Strip takes away the leading zeros together with their separators: 00.001.000ms becomes
        // 1.000ms and 0:00:01.000 becomes 1.000.
        bool Strip;
        const char* Expected;
    } cases[] = {
        {48000, 48000, ZeitFormatSamples, false, "00.048.000"},
        {48000, 48000, ZeitFormatMS, false, "00.001.000ms"},
        {48000, 48000, ZeitFormatMS, true, "1.000ms"},
        {48000, 48000, ZeitFormatHMSHS, false, "0:00:01.000"},
        {48000, 48000, ZeitFormatHMSHS, true, "1.000"},
        {-48000, 48000, ZeitFormatSamples, true, "-48.000"},
        {12345, 48000, ZeitFormatSamples, false, "00.012.345"},
        // Beyond the largest position the value is capped and marked.
        {INT64_MAX, 1000, ZeitFormatSamples, false, "> 9.223.372.036.854.775"},
        {INT64_MIN, 1000, ZeitFormatMS, false, "< -9.223.372.036.854.775ms"},
        {-9223372036854776, 1000, ZeitFormatSamples, true, "< -9.223.372.036.854.775"},
        {-9223372036854775, 1000, ZeitFormatSamples, true, "-9.223.372.036.854.775"},
        // No sample rate: no time text, and no division by zero.
        {48000, 0, ZeitFormatMS, false, ""},
        {48000, 0, ZeitFormatHMSHS, true, ""},
        {48000, 0, ZeitFormatSamples, false, "00.048.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamplesToZeitFormatStr(c.Samples, c.Rate, c.Format, c.Strip),
                  QString::fromLatin1(c.Expected))
            << c.Samples << " @ " << c.Rate;
}

// Volume 1024 is a factor of 1, so 512 gives 20 * log10(512 / 1024) = -6.02 dB. Peaks use the
// 16-bit full scale of 32767 instead. Zero has no logarithm and needs its own text in both.
TEST(GainTexts, VolumesDecibelsAndLevels) {
    EXPECT_EQ(VolumeToDBStr(1024), QStringLiteral("0.00 dB"));
    EXPECT_EQ(VolumeToDBStr(0), QStringLiteral("-inf. dB"));
    EXPECT_EQ(VolumeToDBStr(512), QStringLiteral("-6.02 dB"));
    EXPECT_EQ(VolumeToDBStr(2048), QStringLiteral("6.02 dB"));
    EXPECT_EQ(PeakToDBStr(32767), QStringLiteral("0.00 dB"));
    EXPECT_EQ(PeakToDBStr(0), QStringLiteral("-inf. dB"));
    // Percent is linear in the volume, not in decibels: 512 of 1024 is 50.
    EXPECT_EQ(VolumeToPercent(512), 50);
    EXPECT_EQ(PercentToVolume(50), 512);
    EXPECT_EQ(DBToVolume(0), 1024);

    // The unit and blanks around the number are optional. "-6 dB" gives 1024 * 10^(-6/20) = 513.2,
    // stored as 513, so it does not come back as exactly the half volume 512. Text without a
    // number also returns true and gives 0.
    struct Case {
        const char* Text;
        int Volume;
    } cases[] = {{"-6 dB", 513}, {" -6.0dB", 513}, {"0 dB", 1024}, {"6", 2043}, {"abc", 0}, {"", 0}};
    for (const Case& c : cases) {
        // Starting at -1 tells a volume of 0 that was written from one that was left untouched.
        int v = -1;
        EXPECT_TRUE(DBStrToVolume(QString::fromLatin1(c.Text), v));
        EXPECT_EQ(v, c.Volume) << c.Text;
    }

    // Factor 1 is level 0, and the scale ends at -10000: 0.0005 already lands there, as does 0,
    // which has no logarithm. The way back from -10000 gives about 0.001 and not 0, so silence
    // does not survive a round trip.
    EXPECT_EQ(LinearFactorToLevel(1.0f), 0);
    EXPECT_EQ(LinearFactorToLevel(0.0005f), -10000);
    EXPECT_EQ(LinearFactorToLevel(0.0f), -10000);
    EXPECT_NEAR(LevelToLinearFactor(-10000.0f), 0.001f, 0.0001f);
    EXPECT_FLOAT_EQ(LevelToLinearFactor(0.0f), 1.0f);
}

// Without Strip the whole part is padded to three digits and all decimals asked for are written.
// With it, zeros at both ends go, and KeepOne saves one decimal, so 3 reads 3.0. Rounding comes
// first: 2.5 with no decimals is 3, and -0.001 with two decimals is 0 and loses its sign as well.
// A whole part longer than three digits is kept in full.
TEST(NumberTexts, FixedPointWithDot) {
    struct Case {
        float Value;
        bool Strip;
        int Digits;
        bool KeepOne;
        const char* Expected;
    } cases[] = {
        {0.5f, true, 7, false, "0.5"},     {3.0f, true, 7, true, "3.0"},
        {3.0f, true, 7, false, "3"},       {1.25f, true, 7, true, "1.25"},
        {10.0f, true, 3, false, "10"},     {0.5f, false, 2, false, "000.50"},
        {1.5f, false, 2, false, "001.50"}, {-1.5f, false, 2, false, "-001.50"},
        {2.5f, true, 0, false, "3"},       {0.1f, false, 7, false, "000.1000000"},
        {-0.001f, true, 2, false, "0"},    {123456.5f, true, 2, false, "123456.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrDot(c.Value, c.Strip, c.Digits, c.KeepOne), QString::fromLatin1(c.Expected))
            << c.Value << " digits " << c.Digits;
    EXPECT_EQ(FloatToStrZeroPadded(1.5f, 3, 2), QStringLiteral("001.50"));
    EXPECT_EQ(FloatToStrZeroPadded(-12.25f, 3, 2), QStringLiteral("-012.30")); // three significant digits
    // Padding goes up to eight digits but cuts nothing: the nine digits of 123456789 all stay.
    EXPECT_EQ(IntToDottedStr8(12345), QStringLiteral("00.012.345"));
    EXPECT_EQ(IntToDottedStr8(123456789), QStringLiteral("123.456.789"));
}

// Groups of three are counted from the right over the digits alone. If the minus were counted,
// -123 would get a dot behind its sign.
TEST(NumberTexts, DottedAndThousands) {
    EXPECT_EQ(IntToDottedStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToDottedStr(999), QStringLiteral("999"));
    EXPECT_EQ(IntToDottedStr(1234567), QStringLiteral("1.234.567"));
    EXPECT_EQ(IntToDottedStr(-1234), QStringLiteral("-1.234"));
    EXPECT_EQ(IntToDottedStr(-123), QStringLiteral("-123"));
    EXPECT_EQ(IntToDottedStrPadded(42, 5), QStringLiteral("00.042"));

    // Dots and commas are skipped as group marks wherever they stand, so "12.5" reads as 125 and
    // not as a fraction. A text without a digit fails, and so does a number beyond int64_t, which
    // must not wrap round.
    struct Case {
        const char* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"1.234.567", true, 1234567},
        {"1,234,567", true, 1234567},
        {"-12.500", true, -12500},
        {"12.5", true, 125},
        {" -5", true, 5},
        {"", false, 77},
        {"abc", false, 77},
        {"-.", false, 77},
        {"99999999999999999999", false, 77},
    };
    for (const Case& c : cases) {
        // 77 must still be there after a failed parse, since callers may hold a valid value in the
        // variable.
        int64_t v = 77;
        EXPECT_EQ(StrThousand_to_Int(v, QString::fromLatin1(c.Text)), c.Ok) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
    // Sign, dots and commas belong to the number and are kept as they stand; the words around it
    // are cut off.
    EXPECT_EQ(ExtractNumberText(QStringLiteral("Pos: -1.234,5 s")), QStringLiteral("-1.234,5"));
    EXPECT_EQ(ExtractNumberText(QStringLiteral("abc")), QString());
}

// Parts are read from the right as seconds, minutes and hours: "1:02:03.5" is 3600000 + 120000 +
// 3500 = 3723500 ms, and a lone "12" is 12 seconds. An empty first part counts as 0, an empty last
// part makes the text invalid. Hours that overflow int64_t in milliseconds are refused.
TEST(TimeTexts, ParseToMilliseconds) {
    struct Case {
        const char* Text;
        // When set, the digits behind the colon are milliseconds: "1:30" is 1000 + 30 = 1030 and
        // not 1300.
        bool ColonIsFraction;
        bool Ok;
        int64_t MS;
    } cases[] = {
        {"1:30", false, true, 90000},
        {"1:02:03.5", false, true, 3723500},
        {"0:00:01,25", false, true, 1250},
        {"12", false, true, 12000},
        {"-0:30", false, true, -30000},
        // The sign applies to the whole time.
        {"-1:30", false, true, -90000},
        {"-1:00:00.5", false, true, -3600500},
        {"-12", false, true, -12000},
        {"1:", false, false, 7},
        {":30", false, true, 30000},
        {"1.123", false, true, 1123},
        {"1:30", true, true, 1030},
        {"", false, false, 7},
        {"99999999999999:00:00", false, false, 7},
    };
    for (const Case& c : cases) {
        int64_t ms = 7;
        EXPECT_EQ(TimeTextToMS(ms, QString::fromLatin1(c.Text), c.ColonIsFraction), c.Ok) << c.Text;
        EXPECT_EQ(ms, c.MS) << c.Text;
    }
}

// Units is the number of units in a second: 250 ms at 44100 are 11025. A bare number such as "500"
// is taken as units already and is not scaled. Before "ms" the dot groups thousands, so "1.000ms"
// is a full second.
TEST(TimeTexts, ParseToUnits) {
    struct Case {
        const char* Text;
        int Units;
        int64_t Value;
    } cases[] = {{"250ms", 44100, 11025},
                 {"1:00", 1000, 60000},
                 {"500", 1000, 500},
                 {"1.000ms", 48000, 48000},
                 {"-0:01", 48000, -48000}};
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_TRUE(TimeTextToValue(v, c.Units, QString::fromLatin1(c.Text), false)) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
    double f = 0;
    EXPECT_TRUE(TimeTextToValueFloat(f, 44100, QStringLiteral("0:00.5")));
    EXPECT_DOUBLE_EQ(f, 22050.0);
    EXPECT_TRUE(TimeTextToValueFloat(f, 44100, QStringLiteral("10ms")));
    EXPECT_DOUBLE_EQ(f, 441.0);
    // The failing parse must leave this 3 alone.
    f = 3;
    EXPECT_FALSE(TimeTextToValueFloat(f, 44100, QStringLiteral("x:")));
    EXPECT_DOUBLE_EQ(f, 3.0);
}

// A null string equals an empty one. Case is ignored for a to z but not for umlauts, so ä and Ä
// differ. In the ordering a text comes before a longer one that begins with it.
TEST(TextCompare, EqualsAndKeywords) {
    EXPECT_TRUE(TextEquals(QString(), QStringLiteral("")));
    EXPECT_FALSE(TextEquals(QString(), QStringLiteral("a")));
    EXPECT_TRUE(TextEquals(QStringLiteral("Abc"), QStringLiteral("aBC")));
    EXPECT_FALSE(TextEquals(QStringLiteral("ä"), QStringLiteral("Ä")));
    EXPECT_LT(SafeCompareText(QStringLiteral("abc"), QStringLiteral("ABD")), 0);
    EXPECT_GT(SafeCompareText(QStringLiteral("abcd"), QStringLiteral("ABC")), 0);

    struct Case {
        const char* Keyword;
        const char* Text;
        // With Check the keyword has to end where the text goes on: a blank, a colon or a digit
        // may follow, a letter may not. That keeps .PLAY from taking .PLAYLIST=3, which it does
        // take as a plain prefix without Check. The case of the letters counts in this comparison.
        bool Check;
        bool Expected;
    } cases[] = {
        {".START", ".START", true, true},
        {".START", ".START 5", true, true},
        {".START", ".START:1", true, true},
        {".START", ".STARTX", true, false},
        {".PLAY", ".PLAYLIST=3", true, false},
        {".PLAY", ".PLAY2", true, true},
        {".PLAY", ".play", false, false},
        {".GOTO_TIME=", ".GOTO_TIME=1:00", true, true},
        {"", ".X", false, false},
        {".LONGER", ".LONG", false, false},
        {".PLAY", ".PLAYLIST", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartsWithKeyword(QString::fromLatin1(c.Keyword), QString::fromLatin1(c.Text), c.Check),
                  c.Expected)
            << c.Keyword << " / " << c.Text;
}

// Two conversions further down change more than they escape: for HTML a double quote becomes a
// single one, and a backslash with the line break behind it becomes one HTML line break.
TEST(TextEdits, CutsEscapesAndHtml) {
    // The part before the first delimiter is returned and the delimiter is dropped. A leading
    // delimiter therefore gives an empty part and still shortens the text.
    QString s = QStringLiteral(";a;b");
    EXPECT_EQ(CutToDelimiter(s, QLatin1Char(';'), false), QString());
    EXPECT_EQ(s, QStringLiteral("a;b"));
    // Without a delimiter the whole text is returned, and the last argument decides whether the
    // source is emptied. A loop that cuts until nothing is left needs true here; with false it
    // would not end.
    s = QStringLiteral("abc");
    EXPECT_EQ(CutToDelimiter(s, QLatin1Char(';'), true), QStringLiteral("abc"));
    EXPECT_TRUE(s.isEmpty());
    s = QStringLiteral("abc");
    EXPECT_EQ(CutToDelimiter(s, QLatin1Char(';'), false), QStringLiteral("abc"));
    EXPECT_EQ(s, QStringLiteral("abc"));

    QString t = QStringLiteral("1:02:03.5"), part;
    // The position counts from 1: the dot stands at index 7 and the result is 8.
    EXPECT_EQ(LastDelimiterIndex(QStringLiteral(":."), t), 8);
    EXPECT_TRUE(CutAtLastDelimiter(t, part, QStringLiteral(":")));
    EXPECT_EQ(t, QStringLiteral("1:02"));
    EXPECT_EQ(part, QStringLiteral("03.5"));
    EXPECT_FALSE(CutAtLastDelimiter(t, part, QStringLiteral(";")));

    const QString multi = QStringLiteral("line 1\r\nline 2\r\n\r\nend");
    EXPECT_FALSE(EscapeCRLF(multi).contains(QLatin1Char('\n')));
    EXPECT_EQ(UnescapeCRLF(EscapeCRLF(multi)), multi);
    // Both characters of a line break become a blank, so the text keeps its length and positions
    // in it stay valid.
    EXPECT_EQ(CRLFToBlanks(multi), QStringLiteral("line 1  line 2    end"));
    EXPECT_EQ(StripLineBreaks(QStringLiteral("a\r\nb"), true), QStringLiteral("ab"));
    EXPECT_EQ(StripLineBreaks(QStringLiteral("a\r\nb"), false), QStringLiteral("a  b"));

    // Markup in the text arrives as text, never as markup.
    EXPECT_EQ(TextToHTMLLine(QStringLiteral("<b>A & \"B\"</b>\\\r\nx")),
              QStringLiteral("&lt;b&gt;A &amp; 'B'&lt;/b&gt;<br>x"));
    // The colon at index 1, where a drive letter has it, stays, while the later one is replaced. A
    // backslash stays too, but a slash does not.
    EXPECT_EQ(ReplaceInvalidFileNameChars(QStringLiteral("C:a/b:c*?\"<>|\\"), QLatin1Char('_')),
              QStringLiteral("C:a_b_c______\\"));
    EXPECT_EQ(ReplaceBlanks(QStringLiteral("a b c"), QLatin1Char('_')), QStringLiteral("a_b_c"));
    EXPECT_EQ(RemoveChar(QLatin1Char('x'), QStringLiteral("axbxc")), QStringLiteral("abc"));
    EXPECT_EQ(ReplaceCharByString(QStringLiteral("a;b"), QLatin1Char(';'), QStringLiteral("--")),
              QStringLiteral("a--b"));
    EXPECT_EQ(SizeToStr(QSize(1920, 1080)), QStringLiteral("1920x1080"));
}

TEST(Counters, BusyCountAndCursorStack) {
    // The return value is the count before the change: 0 on the way up, 1 on the way down.
    EXPECT_EQ(ChangeBusyCount(true), 0);
    EXPECT_TRUE(IsBusy());
    EXPECT_EQ(ChangeBusyCount(false), 1);
    EXPECT_FALSE(IsBusy());
    {
        TBusyScope busy;
        EXPECT_TRUE(IsBusy());
    }
    EXPECT_FALSE(IsBusy());

    // Without a screen the stack stays untouched.
    PushCursor(crHourGlass);
    EXPECT_EQ(CursorStackDepth(), 0);

    // Both are static because the hook's lambdas capture nothing and can reach only such
    // variables. They outlive the test, so the record is cleared for a repeated run.
    static std::vector<int> shown;
    static int current = crDefault;
    shown.clear();
    SetScreenCursorHook(TScreenCursorHook{[] { return current; },
                                          [](int c) {
                                              current = c;
                                              shown.push_back(c);
                                          }});
    PushCursor(crHourGlass);
    PushCursor(crDrag);
    EXPECT_EQ(CursorStackDepth(), 2);
    PopCursor(); // back to the hour glass
    EXPECT_EQ(current, crHourGlass);
    EXPECT_EQ(CursorStackDepth(), 1);
    PopCursor(); // a single entry: the default cursor and an empty stack
    EXPECT_EQ(current, crDefault);
    EXPECT_EQ(CursorStackDepth(), 0);
    // Pushes and pops each show one cursor, so four steps leave four records.
    EXPECT_EQ(shown, (std::vector<int>{crHourGlass, crDrag, crHourGlass, crDefault}));
    SetScreenCursorHook({});
}

// Carry and borrow run to the left across dots and colons. A borrow through a colon leaves 59
// seconds, while a carry counts on in tens, so 59.999 goes to 60.000. The sign is respected: -1
// takes -9 to -10, and +1 takes it to -8.
TEST(DigitSpinner, CarryBorrowAndSign) {
    struct Case {
        const char* Text;
        // The digit in front of the caret is spun. When the text grows, as from 9 to 10, the caret
        // moves along and stays behind the same digit. With no digit in front of it nothing
        // changes and the result is false.
        int Caret;
        int Delta;
        bool Changed;
        const char* Expected;
        int ExpectedCaret;
    } cases[] = {
        {"0:00:09.999", 11, +1, true, "0:00:10.000", 11},
        {"0:01:00.000", 11, -1, true, "0:00:59.999", 11},
        {"0:00:59.999", 11, +1, true, "0:00:60.000", 11},
        {"9", 1, +1, true, "10", 2},
        {"-9", 2, -1, true, "-10", 3},
        {"-9", 2, +1, true, "-8", 2},
        {"0", 1, -1, true, "-0", 2},
        {"-0", 2, -1, true, "-1", 2},
        {"12.5", 4, +1, true, "12.6", 4},
        {"12.5", 3, +1, true, "13.5", 3}, // the caret behind "." spins the digit before it
        {"", 0, +1, false, "", 0},
        {"5", 0, +1, false, "5", 0},
        {"abc", 3, +1, false, "abc", 3},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.Text);
        int caret = c.Caret;
        EXPECT_EQ(SpinDigitInText(text, caret, c.Delta), c.Changed) << c.Text;
        EXPECT_EQ(text, QString::fromLatin1(c.Expected)) << c.Text;
        EXPECT_EQ(caret, c.ExpectedCaret) << c.Text;
    }
}

TEST(Colours, LuminanceAndConversions) {
    // The input has red in its lowest byte and ARGB has blue there, so the outer two bytes change
    // places.
    EXPECT_EQ(ColorToOpaqueARGB(0x00112233u), 0xFF332211u);
    // Dark colours are lifted towards Lower, bright ones lowered towards Upper.
    const uint32_t dark = AdjustColorLuminance(0xFF000000u, 50, 80, 0, 255);
    EXPECT_EQ(dark, 0xFF7F7F7Fu);
    const uint32_t bright = AdjustColorLuminance(0xFFFFFFFFu, 50, 80, 0, 255);
    EXPECT_EQ(bright, 0xFFCDCDCDu); // single precision, as the stored colours were made
    // 0xA0 is 160 / 255 = 0.63, between the two limits, so the colour stays as it is, alpha
    // included. Limits can be given as fractions, as here, or as percentages, as above.
    EXPECT_EQ(AdjustColorLuminance(0x80A0A0A0u, 0.5f, 0.8f, 0, 255), 0x80A0A0A0u);
    // Half brightness would be 0x7F, but the fourth argument sets the smallest channel value and
    // lifts it to 0x90.
    EXPECT_EQ(AdjustColorLuminance(0xFF000000u, 50, 80, 0x90, 255), 0xFF909090u);
    EXPECT_EQ(ColorToRGBValue(0x00123456u), 0x00123456u);
    SetSystemColorResolver([](int) -> TColor { return 0x00000000u; });
    // The highlight colour is worked out here and kept, so this call has to follow the change of
    // the resolver. Black is lifted to half brightness, as in the dark case above.
    UpdateHighlightColor();
    EXPECT_EQ(HighlightColor(), 0x007F7F7Fu);
    SetSystemColorResolver(nullptr);
}

// The runs that handle events while they work: listed while they live, each
// told to break off as often as the close asks, none told after it ended.
TEST(Counters, EventHandlingRunsAreListedAndBrokenOff) {
    EXPECT_FALSE(EventHandlingRunInProgress());
    int outerBreaks = 0, innerBreaks = 0;
    {
        const TEventHandlingRun outer([&] { ++outerBreaks; });
        EXPECT_TRUE(EventHandlingRunInProgress());
        {
            const TEventHandlingRun inner([&] { ++innerBreaks; });
            // Reaches both living runs. The next call finds only the outer one, which gives the
            // counts 2 and 1 at the end.
            BreakEventHandlingRuns();
        }
        EXPECT_TRUE(EventHandlingRunInProgress());
        BreakEventHandlingRuns();
    }
    EXPECT_FALSE(EventHandlingRunInProgress());
    BreakEventHandlingRuns();
    EXPECT_EQ(outerBreaks, 2);
    EXPECT_EQ(innerBreaks, 1);
}
