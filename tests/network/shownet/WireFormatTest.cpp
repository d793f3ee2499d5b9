// Cutting KTR-NET messages and their fields out of received text.

#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

using TMgr = TKTR_LANConnectionManager;

// "°" and the end tag written out, so the table reads like the wire.
QString W(const char16_t* Text) {
    QString s = QString::fromUtf16(Text);
    s.replace(QStringLiteral("<END>"), KTRNETEndTag());
    s.replace(QLatin1Char('~'), QChar(0x00B0));
    return s;
}

// In the rows that fail, RestInput equals Input: a message that cannot be cut yet has to stay
// whole for the next read.
struct TCutCase {
    const char* Name;
    const char16_t* Keyword;
    bool HasEndTag;
    const char16_t* Input;
    bool Result;
    const char16_t* Param;     // expected when Result
    const char16_t* RestInput; // the buffer afterwards
};

} // namespace

// The keyword must stand at the very start and match in case. With an end tag the parameter runs
// to the first tag, even across a "^". Without one it runs to the next "^" or to the end of the
// text. In that last case the text is returned and also stays in the buffer: "^RequestPING~junk"
// gives "junk" as parameter and leaves "junk", while "xy^A=1<END>" behind the keyword gives "xy"
// and leaves only the next message.
TEST(KTRNETWireFormat, ExtractCommandStringTable) {
    const TCutCase cases[] = {
        {"file request then ping", u"^RequestFile=", true, u"^RequestFile=/show/a.png<END>^RequestPING~",
         true, u"/show/a.png", u"^RequestPING~"},
        {"end tag not yet there", u"^RequestFile=", true, u"^RequestFile=/show/a.p", false, u"",
         u"^RequestFile=/show/a.p"},
        {"half an end tag", u"^RequestFile=", true, u"^RequestFile=/show/a.png~|", false, u"",
         u"^RequestFile=/show/a.png~|"},
        {"empty parameters", u"^SendPING=", true, u"^SendPING=<END>", true, u"", u""},
        {"parameter with caret", u"^Information=", true, u"^Information=a^b^c<END>x", true, u"a^b^c", u"x"},
        {"first end tag ends it", u"^RequestFile=", true, u"^RequestFile=a^SendPING=1<END>^RequestPING~",
         true, u"a^SendPING=1", u"^RequestPING~"},
        {"no end tag kind followed", u"^RequestPING~", false, u"^RequestPING~^SendFileBREAK~", true, u"",
         u"^SendFileBREAK~"},
        {"no end tag kind alone", u"^RequestPING~", false, u"^RequestPING~", true, u"", u""},
        {"no end tag kind with text", u"^RequestPING~", false, u"^RequestPING~junk", true, u"junk", u"junk"},
        {"no end tag kind text then msg", u"^RequestPING~", false, u"^RequestPING~xy^A=1<END>", true, u"xy",
         u"^A=1<END>"},
        {"other keyword", u"^RequestFile=", true, u"^RequestPING~", false, u"", u"^RequestPING~"},
        {"case differs", u"^requestfile=", true, u"^RequestFile=a<END>", false, u"", u"^RequestFile=a<END>"},
        {"keyword longer than input", u"^RequestFile=", true, u"^Request", false, u"", u"^Request"},
        {"empty keyword", u"", true, u"^A=1<END>", false, u"", u"^A=1<END>"},
        {"text in front", u"^A=", true, u"xx^A=1<END>", false, u"", u"xx^A=1<END>"},
        {"head config bracket", u"^SendHeadConfig=[", true, u"^SendHeadConfig=[1;2]<END>", true, u"1;2]",
         u""},
        {"degree keyword with params", u"^SendGlobalColorManagementStatus~", true,
         u"^SendGlobalColorManagementStatus~1;0;<END>^RequestPING~", true, u"1;0;", u"^RequestPING~"},
        {"degree keyword empty params", u"^SendLiveClockSlaveStatus~", true,
         u"^SendLiveClockSlaveStatus~<END>", true, u"", u""},
    };
    for (const TCutCase& c : cases) {
        QString input = W(c.Input);
        // A marker no row expects, so a failed cut that clears or fills the parameter is noticed.
        QString param = QStringLiteral("unchanged");
        const bool result = TMgr::ExtractCommandString(W(c.Keyword), input, param, c.HasEndTag);
        EXPECT_EQ(result, c.Result) << c.Name;
        if (c.Result)
            EXPECT_EQ(param, W(c.Param)) << c.Name;
        else
            EXPECT_EQ(param, QStringLiteral("unchanged")) << c.Name;
        EXPECT_EQ(input, W(c.RestInput)) << c.Name;
    }
}

TEST(KTRNETWireFormat, MessageSplitAcrossReadsIsJoined) {
    const QString message =
        W(u"^DeliverCompleteStatus:CS3;12345;0;1.0000000;01.02.2024 10:11:12;0;0;0;<END>");
    // Tries each inner cut, so the break also falls inside the keyword and inside the end tag.
    // Cuts at 0 and at the full size are left out, because the latter would already hold the whole
    // message and the first call would succeed.
    for (qsizetype cut = 1; cut < message.size(); ++cut) {
        QString buffer = message.left(cut);
        QString param;
        EXPECT_FALSE(
            TMgr::ExtractCommandString(QStringLiteral("^DeliverCompleteStatus:"), buffer, param, true))
            << cut;
        // Works only because the failed call above left the first part in the buffer unchanged.
        buffer += message.mid(cut);
        ASSERT_TRUE(
            TMgr::ExtractCommandString(QStringLiteral("^DeliverCompleteStatus:"), buffer, param, true))
            << cut;
        EXPECT_EQ(param, W(u"CS3;12345;0;1.0000000;01.02.2024 10:11:12;0;0;0;"));
        EXPECT_TRUE(buffer.isEmpty());
    }
}

// The last character alone does not decide the kind: "^RequestPING~" has no end tag, but
// "^SendGlobalColorManagementStatus~" and "^SendLiveClockSlaveStatus~" end in the same degree sign
// and do have one. The answer matters because it selects how ExtractCommandString finds the end of
// the parameter.
TEST(KTRNETWireFormat, KeywordKinds) {
    struct TKind {
        const char16_t* Keyword;
        bool HasEndTag;
    };
    for (const TKind& k :
         {TKind{u"^RequestFile=", true}, TKind{u"^DeliverCompleteStatus:", true},
          TKind{u"^SendHeadConfig=[", true}, TKind{u"^RequestPING~", false}, TKind{u"^SendFileBREAK~", false},
          TKind{u"^SendGlobalColorManagementStatus~", true}, TKind{u"^SendLiveClockSlaveStatus~", true},
          TKind{u"", false}})
        EXPECT_EQ(TMgr::KeywordHasEndTag(W(k.Keyword)), k.HasEndTag) << W(k.Keyword).toStdString();
}

TEST(KTRNETWireFormat, FieldExtraction) {
    // An empty second field: first, empty, third; one spacer per field.
    QString fields = QStringLiteral("a;;c;");
    // Each call takes the field off the front of its argument, so the order of calls decides which
    // field is read. An empty result can mean an empty field or a text that is used up; only the
    // remaining text tells them apart.
    EXPECT_EQ(TMgr::ExtractToNextSpacer(fields), QStringLiteral("a"));
    EXPECT_EQ(fields, QStringLiteral(";c;"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer(fields), QString());
    EXPECT_EQ(fields, QStringLiteral("c;"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer(fields), QStringLiteral("c"));
    EXPECT_TRUE(fields.isEmpty());

    // A last field without ";" is given again and again...
    QString last = QStringLiteral("7;12");
    EXPECT_EQ(TMgr::ExtractToNextSpacer(last), QStringLiteral("7"));
    // No spacer is found here, so the text is returned but not shortened. A loop that reads until
    // the text is empty would not end on such a field unless it uses the clearing variant.
    EXPECT_EQ(TMgr::ExtractToNextSpacer(last), QStringLiteral("12"));
    EXPECT_EQ(last, QStringLiteral("12"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer(last), QStringLiteral("12"));
    // ...unless the reader lets it be cleared.
    EXPECT_EQ(TMgr::ExtractToNextSpacer_A(last, true), QStringLiteral("12"));
    EXPECT_TRUE(last.isEmpty());
    EXPECT_EQ(TMgr::ExtractToNextSpacer(last), QString());

    // Any spacer text.
    QString ext = QStringLiteral("x||y||z");
    // The spacer is removed as a whole, so "x||y||z" becomes "y||z" and then "z".
    EXPECT_EQ(TMgr::ExtractToNextSpacer_Ext(ext, QStringLiteral("||"), false), QStringLiteral("x"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer_Ext(ext, QStringLiteral("||"), false), QStringLiteral("y"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer_Ext(ext, QStringLiteral("||"), false), QStringLiteral("z"));
    EXPECT_EQ(ext, QStringLiteral("z"));
    QString noSpacer = QStringLiteral("abc");
    // An empty spacer splits nothing: the whole text is one field, and the flag then clears it.
    EXPECT_EQ(TMgr::ExtractToNextSpacer_Ext(noSpacer, QString(), true), QStringLiteral("abc"));
    EXPECT_TRUE(noSpacer.isEmpty());

    // A whole message: cut, then its fields.
    QString buffer = W(u"^ClientTriggered_End=17;3<END>");
    QString param;
    // The cut leaves "17;3", whose last field has no ";", so the second read needs the clearing
    // flag to use it up.
    ASSERT_TRUE(TMgr::ExtractCommandString(QStringLiteral("^ClientTriggered_End="), buffer, param, true));
    EXPECT_EQ(TMgr::ExtractToNextSpacer(param), QStringLiteral("17"));
    EXPECT_EQ(TMgr::ExtractToNextSpacer_A(param, true), QStringLiteral("3"));
}

// ExtractCommandString refuses a message with text in front, so this step has to run first to
// bring the "^" to the start. Text without a "^" is kept as it is, and a lone "^" at the end stays
// too, since the rest of its message may still arrive.
TEST(KTRNETWireFormat, ForeignTextInFrontOfAMessageIsDropped) {
    struct TRow {
        const char16_t* Input;
        const char16_t* Result;
    };
    for (const TRow& r : {TRow{u"garbage^A=1<END>", u"^A=1<END>"}, TRow{u"^A=1<END>", u"^A=1<END>"},
                          TRow{u"no caret at all", u"no caret at all"}, TRow{u"", u""}, TRow{u"x^", u"^"}}) {
        QString s = W(r.Input);
        TMgr::DeleteForeigenCharsFromInputStr(s);
        EXPECT_EQ(s, W(r.Result));
    }
}

TEST(KTRNETWireFormat, CompleteStatusString) {
    TKTRNETMediaState media;
    media.Status = msPlaying;
    // Negative and too large for 32 bits, so a narrower conversion on the way to the text would
    // show.
    media.PlayPosition = -1234567890123LL;
    media.PlaybackRate = 1.0;
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    // The 250 is multiplied by 10000 to give 2500000, the rate has seven decimals, and true is
    // written as -1. Single-digit days, months and times are padded to two digits.
    EXPECT_EQ(TMgr::CompleteStatusStringAt(media, at, 250, true, false, 2),
              QStringLiteral("CS3;-1234567890123;2500000;1.0000000;05.03.2024 07:08:09;-1;0;2;"));
    media.Status = msClosed;
    media.PlaybackRate = 0.95;
    // At exactly midnight the time part is left out and only the date is written, so a reader of
    // this field must accept both forms.
    EXPECT_EQ(
        TMgr::CompleteStatusStringAt(media, QDateTime(QDate(2024, 12, 31), QTime(0, 0)), 0, false, true, 0),
        QStringLiteral("CS0;-1234567890123;0;0.9500000;31.12.2024;0;-1;0;"));

    // Through the manager: the installed media state, exactly eight fields.
    SetKTRNETMediaStateProc([] { return TKTRNETMediaState{msPaused, 42, 2.5}; });
    TKTR_LANConnectionManager mgr;
    const QString cs = mgr.CompleteStatusString(1, false, false, 3);
    // The installed function lives outside the manager, so it is taken out again before other
    // tests can see its values.
    SetKTRNETMediaStateProc(nullptr);
    // The manager takes the time itself here, so the pattern fixes only the form of the date and
    // lets the time be absent, as at midnight.
    static const QRegularExpression shape(
        QStringLiteral("^CS2;42;10000;2\\.5000000;\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?;0;0;3;$"));
    EXPECT_TRUE(shape.match(cs).hasMatch()) << cs.toStdString();
    // Without "CS" the eight fields each end in ";", so the split gives nine parts, the last one
    // empty.
    EXPECT_EQ(cs.mid(2).split(QLatin1Char(';')).size(), 9);
}

TEST(KTRNETWireFormat, ProtocolVersionAndMismatchText) {
    EXPECT_EQ(KTRNETProtocolVersion, 505);
    // The server's number is shown in hundredths and rounded: 530 gives 5.3, and 499, which is
    // 4.99, gives 5.0. The text is for display and does not give back the exact number.
    EXPECT_EQ(KTRNETVersionMismatchText(530),
              QStringLiteral("Version mismatch [Self: 5.30  Server: 5.3] disconnecting..."));
    EXPECT_EQ(KTRNETVersionMismatchText(499),
              QStringLiteral("Version mismatch [Self: 5.30  Server: 5.0] disconnecting..."));
    EXPECT_EQ(KTRNETVersionMismatchText(12345),
              QStringLiteral("Version mismatch [Self: 5.30  Server: 123.0] disconnecting..."));
}

TEST(KTRNETWireFormat, PendingInputLimit) {
    QString reason;
    EXPECT_TRUE(CheckKTRNETPendingInput(QString(1000, u'a'), reason));
    // The limit itself is still accepted and one character more is refused. It counts QString
    // characters, not received bytes.
    EXPECT_TRUE(CheckKTRNETPendingInput(QString(KTRNETMaxPendingInputChars, u'a'), reason));
    // Checked before the refused call, because the same string then receives the reason.
    EXPECT_TRUE(reason.isEmpty());
    EXPECT_FALSE(CheckKTRNETPendingInput(QString(KTRNETMaxPendingInputChars + 1, u'a'), reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("closing connection")));
}

// Only the pointer of the shared manager is checked, since its contents depend on the tests that
// ran earlier. The starting values are read from a new local one.
TEST(KTRNETWireFormat, SingletonLivesFromStartUpToFinalisation) {
    // The program's one manager, whatever other tests did with it before.
    TKTR_LANConnectionManager* first = GetLANConnectionManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLANConnectionManager(), first);
    // A manager starts with no ping, no name and no network data.
    const TKTR_LANConnectionManager fresh;
    // -1 marks that there is no ping yet, which keeps it apart from a measured 0.
    EXPECT_EQ(fresh.FLiveClocksSync_Ping, -1);
    EXPECT_FALSE(fresh.FLiveClocksSync_PingRequestOutstanding);
    EXPECT_EQ(fresh.N, nullptr);
    EXPECT_TRUE(fresh.FComputerName.isEmpty());
}
