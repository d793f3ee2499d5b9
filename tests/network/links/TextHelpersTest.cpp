/*
 * Pins down the text helpers by fixed examples: keyword matching, number and date formatting, file
 * kinds told by name, and the conversions between text and bytes. The helpers called here keep
 * nothing between calls, except the UTF-16 stream decoder, which holds back half a character until
 * the next read. For the two conversions the tests go there and back, so a change in one direction
 * alone shows up.
 */
#include "network/links/Network_TextHelpers.h"

#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::nethelp;

// Check looks at what follows the keyword. After "^PING" a digit, ";", the degree sign or the end
// passes, while "X" fails because "^PINGX" would be another keyword. A keyword that itself ends in
// the degree sign may be followed by a letter. Case counts, and an empty keyword matches nothing.
TEST(NetworkTextHelpers, KeywordMatch) {
    struct TRow {
        const char16_t* Keyword;
        const char16_t* Text;
        bool Check;
        bool Result;
    };
    const TRow rows[] = {
        {u"^A=", u"^A=1", true, true},          {u"^PING", u"^PING2", true, true},
        {u"^PING", u"^PINGX", true, false},     {u"^PING", u"^PINGX", false, true},
        {u"^PING", u"^PING;", true, true},      {u"^PING", u"^PING", true, true},
        {u"^PING", u"^PIN", true, false},       {u"", u"abc", false, false},
        {u"^ping", u"^PING", false, false},     {u"^X\u00B0", u"^X\u00B0Y", true, true},
        {u"^PING", u"^PING\u00B0", true, true},
    };
    for (const TRow& r : rows)
        EXPECT_EQ(StartsWithKeyword(QString::fromUtf16(r.Keyword), QString::fromUtf16(r.Text), r.Check),
                  r.Result)
            << QString::fromUtf16(r.Keyword).toStdString() << " / "
            << QString::fromUtf16(r.Text).toStdString();
}

TEST(NetworkTextHelpers, FixedNumbersAndGermanDates) {
    EXPECT_EQ(FloatToStrFixed(1.0, 7), QStringLiteral("1.0000000"));
    // The float nearest 0.95 widens to about 0.94999999, so the seventh decimal has to be rounded,
    // not cut off.
    EXPECT_EQ(FloatToStrFixed(double(float(0.95)), 7), QStringLiteral("0.9500000"));
    // 2.25 is exact in binary, a true tie: halves go away from zero, where rounding to even would
    // give -2.2.
    EXPECT_EQ(FloatToStrFixed(-2.25, 1), QStringLiteral("-2.3"));
    // A negative value that rounds to zero loses its sign, so "-0.00" never appears here.
    EXPECT_EQ(FloatToStrFixed(-0.00001, 2), QStringLiteral("0.00"));
    EXPECT_EQ(GermanDateTimeText(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("02.01.2023 03:04:05"));
    // Exactly midnight drops the time part; a single second past it brings the whole time back.
    EXPECT_EQ(GermanDateTimeText(QDateTime(QDate(2023, 1, 2), QTime(0, 0, 0))), QStringLiteral("02.01.2023"));
    EXPECT_EQ(GermanDateTimeText(QDateTime(QDate(2023, 1, 2), QTime(0, 0, 1))),
              QStringLiteral("02.01.2023 00:00:01"));
}

TEST(NetworkTextHelpers, FileKinds) {
    EXPECT_TRUE(IsProjectFile(QStringLiteral("/s/Gala.KTR_Project_Quovanta_Veldt"), false));
    EXPECT_TRUE(IsProjectFile(QStringLiteral("Gala.ktr_project_gorran"), false));
    // Backup names count as project files only when the second argument asks for them.
    EXPECT_FALSE(IsProjectFile(QStringLiteral("Gala.KTR_Project_Gorran_Backup_3"), false));
    EXPECT_TRUE(IsProjectFile(QStringLiteral("Gala.KTR_Project_Gorran_Backup_3"), true));
    EXPECT_TRUE(IsProjectFile(QStringLiteral("Gala.KTR_Project_Quovanta_Orbin_Backup_Actual"), true));
    EXPECT_FALSE(IsProjectFile(QStringLiteral("Gala.KTR_Project_Quovanta_Orbin_Backup_12"), true));
    // Only the file name is judged: a folder that looks like a project does not make the clip
    // inside it one.
    EXPECT_FALSE(IsProjectFile(QStringLiteral("/x.KTR_Project_Gorran/clip.avi"), true));
    EXPECT_TRUE(IsWarpFile(QStringLiteral("Left.KTR_WARP")));
    EXPECT_TRUE(IsWarpFile(QStringLiteral("Left.KTR_Softedge_warp")));
    EXPECT_TRUE(IsSoftedgeMaskFile(QStringLiteral("Left.ktr_softedge_mask")));
    EXPECT_FALSE(IsWarpFile(QStringLiteral("Left.KTR_Softedge_mask")));
    EXPECT_TRUE(IsExtensionStartingWithU(QStringLiteral("/p/Show.U07")));
    EXPECT_TRUE(IsExtensionStartingWithU(QStringLiteral("Show.u1")));
    // The "u" needs a digit after it, and as with projects a folder's extension does not count.
    EXPECT_FALSE(IsExtensionStartingWithU(QStringLiteral("Show.u")));
    EXPECT_FALSE(IsExtensionStartingWithU(QStringLiteral("Show.avi")));
    EXPECT_FALSE(IsExtensionStartingWithU(QStringLiteral("a.u1/b")));
}

TEST(NetworkTextHelpers, AnsiTextRoundTrip) {
    const QString text = QStringLiteral(u"^CaptureMotionData=\u00B0||\u00B0 \u00E4\u00DF \u20AC\u2122\u0178");
    const QByteArray bytes = TextToAnsi(text);
    // The euro, trade mark and Y-diaeresis signs lie above U+00FF, yet each must take one byte
    // like the rest.
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(bytes.at(bytes.indexOf("||") - 1), char(0xB0));
    EXPECT_EQ(AnsiToText(bytes), text);
    // Characters without a byte become "?".
    EXPECT_EQ(TextToAnsi(QStringLiteral(u"a\u2603b")), QByteArray("a?b"));
    // Each of the 256 byte values must survive the way to text and back, including those that
    // stand for no printable character.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        EXPECT_EQ(TextToAnsi(AnsiToText(&c, 1)), QByteArray(1, c)) << b;
    }
}

TEST(NetworkTextHelpers, Utf16StreamDecoderCarriesAnOddByte) {
    // The emoji is a surrogate pair, so some cuts fall between its two halves and others inside
    // one of them.
    const QString text = QStringLiteral(u"^A\u00B0\U0001F600z");
    const QByteArray bytes = TextToUTF16LE(text);
    // Every way of cutting the stream in three reads gives the same text.
    for (int i = 0; i <= bytes.size(); ++i)
        for (int j = i; j <= bytes.size(); ++j) {
            TUTF16LEStreamDecoder d;
            QString out = d.Decode(bytes.left(i));
            out += d.Decode(bytes.mid(i, j - i));
            out += d.Decode(bytes.mid(j));
            EXPECT_EQ(out, text) << i << "," << j;
            EXPECT_FALSE(d.HasCarriedByte());
        }
    TUTF16LEStreamDecoder d;
    // Three bytes are one whole character and the low half of the next, which stays behind in the
    // decoder.
    EXPECT_EQ(d.Decode(QByteArray("^\0A", 3)), QStringLiteral("^"));
    EXPECT_TRUE(d.HasCarriedByte());
    EXPECT_EQ(d.CarriedByte(), uint8_t('A'));
    // Without the reset the kept 'A' would pair with 'B' and turn the next text into a wrong
    // character.
    d.Reset();
    EXPECT_EQ(d.Decode(QByteArray("B\0", 2)), QStringLiteral("B"));
}
