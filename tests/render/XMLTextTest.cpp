// Texts of chosen elements of small XML files for text objects.

#include "core/Global_Log.h"
#include "render/objects/ZRL_XML_Parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// Small XML files are written to a temporary folder, and XMLFileToText is checked on the complete
// text it returns for a tag list. Each hit becomes one line, framed by the tag path as the list
// spells it and ended by CR LF; a file that cannot be read gives an empty text instead of an
// error. TTagList and RFC822DateToDateTime, which deal with the list and the dates, are also
// tested alone. Expected dates are worked out with the machine's present offset from universal
// time, so no time zone is built in.
const char* const Feed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0">
  <title>Feed title</title>
  <channel>
    <title>Channel</title>
    <item>
      <title>First &amp; foremost</title>
      <pubDate>Sun, 06 Nov 1994 08:49:37 GMT</pubDate>
      <description><![CDATA[<b>one</b>]]><extra/></description>
    </item>
    <item>
      <title>Second</title>
      <pubDate>no date</pubDate>
      <description>plain</description>
    </item>
  </channel>
</rss>
)";

class XMLText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    // Opened without text mode, so line ends and encoded bytes reach the file exactly as given.
    // The same name is written over in the loops below.
    QString Write(const QString& Name, const QByteArray& Content) {
        const QString p = Dir.path() + QLatin1Char('/') + Name;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return p;
    }
    QTemporaryDir Dir;
};

QString Local(int Y, int Mo, int D, int H, int Mi, int S) {
    const QDateTime utc(QDate(Y, Mo, D), QTime(H, Mi, S), Qt::UTC);
    // Uses the offset in force now, not the one of the date itself. At one hour ahead, 08:49:37
    // becomes 09:49:37 even if summer time applied differently in 1994.
    const QDateTime local = utc.addSecs(QDateTime::currentDateTime().offsetFromUtc());
    // Rebuilt from date and time alone, which drops the universal time mark, so that formatting
    // does not shift the value again.
    return XMLDateTimeText(QDateTime(local.date(), local.time()));
}

} // namespace

TEST_F(XMLText, TagListsPickElementsInDocumentOrder) {
    const QString feed = Write(QStringLiteral("feed.xml"), Feed);
    const QString date = Local(1994, 11, 6, 8, 49, 37);
    // The "[Default]" line picks nothing, and what follows "@" or ";" is not part of the path. A
    // path of one name such as "title" hits at every level, four times here. Entities come out
    // decoded, as "&" shows, a readable pubDate is turned into local time, and "no date" stays as
    // it is. With @CDATA only the first item's description fits, without it only the second's.
    struct Case {
        const char* Tags;
        QString Expected;
    } cases[] = {
        {"[Default] Arial;12\nchannel.item.title@Arial;20",
         "<channel.item.title>First & foremost</channel.item.title>\r\n"
         "<channel.item.title>Second</channel.item.title>\r\n"},
        // A path never names the document element.
        {"rss.channel.item.title", ""},
        // Matched at any depth, ignoring case; one line per parent and tag,
        // the tags in list order.
        {"ITEM.title\nitem.pubDate",
         "<ITEM.title>First & foremost</ITEM.title>\r\n<item.pubDate>" + date +
             "</item.pubDate>\r\n"
             "<ITEM.title>Second</ITEM.title>\r\n<item.pubDate>no date</item.pubDate>\r\n"},
        {"title", "<title>Feed title</title>\r\n<title>Channel</title>\r\n<title>First & foremost</title>\r\n"
                  "<title>Second</title>\r\n"},
        // CDATA: the first child is a CDATA section, whatever follows.
        {"item.description@CDATA", "<item.description><b>one</b></item.description>\r\n"},
        {"item.description", "<item.description>plain</item.description>\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLFileToText(feed, QString::fromUtf8(c.Tags)), c.Expected) << c.Tags;
}

TEST_F(XMLText, WholeDocumentMissingAndBrokenFiles) {
    const QString small = Write(QStringLiteral("small.xml"), "<a>\n<b>x</b>\r\n</a>");
    // A lone LF and a CR LF both come out as CR LF, and one more ends the text. No double CR may
    // appear where the file already had one.
    EXPECT_EQ(XMLFileToText(small, QString()), QStringLiteral("<a>\r\n<b>x</b>\r\n</a>\r\n"));
    // A list with only the default line and empty lines names no element, so it counts as no list
    // and gives the whole document.
    EXPECT_EQ(XMLFileToText(small, QStringLiteral("[Default]\n\n")),
              QStringLiteral("<a>\r\n<b>x</b>\r\n</a>\r\n"));
    EXPECT_EQ(XMLFileToText(Dir.path() + QStringLiteral("/none.xml"), QStringLiteral("a.b")), QString());
    // The b element is complete before the error, yet nothing is returned: an ill-formed file
    // gives no partial result.
    const QString broken = Write(QStringLiteral("broken.xml"), "<a><b>x</a>");
    EXPECT_EQ(XMLFileToText(broken, QStringLiteral("a.b")), QString());
}

TEST_F(XMLText, WholeDocumentInTheEncodingItNames) {
    // Without tags the document comes back as written, read in the encoding
    // its byte-order mark or declaration names, as its elements are.
    const QString cafe = QStringLiteral("<a>Caf\u00e9 \u20ac</a>");
    const auto utf16 = [](const QString& Text) {
        // The length 2 covers just the mark FF FE. The code units are then copied in the machine's
        // own byte order, which fits this mark on a little-endian machine; each takes two bytes.
        QByteArray b("\xFF\xFE", 2);
        b.append(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        return b;
    };
    // The byte E9 alone is not valid UTF-8, so the Latin-1 case works only if the declaration is
    // followed. In the other two the mark chooses the encoding and must not appear in the returned
    // text.
    struct Case {
        const char* What;
        QByteArray Bytes;
        QString Whole, Element;
    } cases[] = {
        {"Latin-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r><a>Caf\xE9</a></r>"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<r><a>Caf\u00e9</a></r>\r\n"),
         QStringLiteral("<a>Caf\u00e9</a>\r\n")},
        {"UTF-16 with its mark", utf16(QStringLiteral("<r>\n") + cafe + QStringLiteral("</r>")),
         QStringLiteral("<r>\r\n") + cafe + QStringLiteral("</r>\r\n"), QStringLiteral("<a>Caf\u00e9 \u20ac</a>\r\n")},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF<r>") + cafe.toUtf8() + QByteArray("</r>"),
         QStringLiteral("<r>") + cafe + QStringLiteral("</r>\r\n"), QStringLiteral("<a>Caf\u00e9 \u20ac</a>\r\n")},
    };
    for (const Case& c : cases) {
        const QString file = Write(QStringLiteral("enc.xml"), c.Bytes);
        EXPECT_EQ(XMLFileToText(file, QString()), c.Whole) << c.What;
        EXPECT_EQ(XMLFileToText(file, QStringLiteral("a")), c.Element) << c.What;
    }
}

TEST_F(XMLText, NestingDepthIsBounded) {
    // A feed is a few levels deep; a file nested far deeper (a damaged or
    // hostile source) is refused as ill-formed instead of exhausting the
    // stack, while a document at the deepest nesting taken is read whole.
    const auto nested = [](int Depth, const char* Inner) {
        QByteArray b;
        // Depth - 1 outer elements and the inner one make exactly Depth levels: for 3 the result
        // is <n><n><t>deep</t></n></n>. Only the innermost n has a t, so a readable file gives a
        // single line.
        for (int i = 0; i < Depth - 1; ++i)
            b += "<n>";
        b += "<t>";
        b += Inner;
        b += "</t>";
        for (int i = 0; i < Depth - 1; ++i)
            b += "</n>";
        return b;
    };
    // The first two cases stand on either side of the limit, so an error of one level shows. The
    // last is deep enough to strain a parser that calls itself for each level.
    struct Case {
        int Depth;
        QString Expected;
    } cases[] = {
        {XMLMaxNestingDepth, QStringLiteral("<n.t>deep</n.t>\r\n")},
        {XMLMaxNestingDepth + 1, QString()},
        {300000, QString()},
    };
    for (const Case& c : cases) {
        const QString file = Write(QStringLiteral("nested.xml"), nested(c.Depth, "deep"));
        EXPECT_EQ(XMLFileToText(file, QStringLiteral("n.t")), c.Expected) << c.Depth;
    }
}

TEST(XMLTagList, LinesElementsAndCData) {
    TTagList list;
    list.SetText(QStringLiteral("[Default] x\nchannel..item.title@CDATA;bold\n\nname@\ndate@cdata"));
    // Five lines give four entries: the default line is dropped, but the empty one keeps its place
    // with a null element. Later tags therefore sit one index higher than a count of the tags
    // alone suggests.
    ASSERT_EQ(list.Count(), 4);
    ASSERT_NE(list.GetElement(0), nullptr);
    EXPECT_EQ(list.GetElement(0)->TagStr(), QStringLiteral("channel..item.title"));
    // The empty name between the two dots is left out of Names, while TagStr keeps both dots as
    // written.
    EXPECT_EQ(list.GetElement(0)->Names, QStringList({"channel", "item", "title"}));
    EXPECT_TRUE(list.GetElement(0)->CData);
    EXPECT_EQ(list.GetElement(1), nullptr);
    EXPECT_EQ(list.GetElement(2)->TagStr(), QStringLiteral("name@")); // "@" as last character stays
    EXPECT_FALSE(list.GetElement(3)->CData);                          // case-sensitive
    EXPECT_EQ(list.GetElement(4), nullptr);
    EXPECT_EQ(list.GetElement(-1), nullptr);
}

TEST(XMLDates, RFC822Dates) {
    // An offset is taken away to reach universal time: +0100 turns 08:49 into 07:49. EST adds 5
    // hours, and M adds 12, so 22:49 becomes 10:49 on the 7th. No zone counts as universal time,
    // but an unknown one is refused, as are a missing weekday, a one-digit day, wrong case and 31
    // November.
    struct Case {
        const char* Text;
        bool Ok;
        int H, D; // universal hour and day of 1994-11
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 8, 6},    {"Sun, 06 Nov 1994 08:49:37 +0100", true, 7, 6},
        {"Sun, 06 Nov 1994 08:49:37 -0230", true, 11, 6}, // 11:19
        {"Sun, 06 Nov 1994 08:49:37 EST", true, 13, 6},   {"Sun, 06 Nov 1994 08:49:37 Z", true, 8, 6},
        {"Sun, 06 Nov 1994 22:49:37 M", true, 10, 7},     {"Sun, 06 Nov 1994 08:49:37", true, 8, 6},
        {"06 Nov 1994 08:49:37 GMT", false, 0, 0},        {"Sun, 6 Nov 1994 08:49:37 GMT", false, 0, 0},
        {"sun, 06 Nov 1994 08:49:37 GMT", false, 0, 0},   {"Sun, 06 nov 1994 08:49:37 GMT", false, 0, 0},
        {"Sun, 31 Nov 1994 08:49:37 GMT", false, 0, 0},   {"Sun, 06 Nov 1994 08:49:37 XYZ", false, 0, 0},
    };
    const int bias = QDateTime::currentDateTime().offsetFromUtc();
    for (const Case& c : cases) {
        QDateTime t;
        EXPECT_EQ(RFC822DateToDateTime(QString::fromLatin1(c.Text), t), c.Ok) << c.Text;
        if (!c.Ok)
            continue;
        // The parsed time is local by the present offset, so taking that offset away gives
        // universal time. One hour ahead, 09:49:37 goes back to 08:49:37, and the table holds on a
        // machine in another zone.
        const QDateTime utc = QDateTime(t.date(), t.time(), Qt::UTC).addSecs(-bias);
        EXPECT_EQ(utc.time().hour(), c.H) << c.Text;
        EXPECT_EQ(utc.date().day(), c.D) << c.Text;
    }
    // A second that is not a number counts as 0; a two-digit year stands.
    QDateTime t;
    ASSERT_TRUE(RFC822DateToDateTime(QStringLiteral("Mon, 07 Nov 94 08:49:xx GMT"), t));
    EXPECT_EQ(t.time().second(), 0);
    EXPECT_EQ(t.date().year(), 94);
}
