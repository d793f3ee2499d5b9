// Cutting received text into lines.

#include "network/links/TextLineCollector.h"

#include <gtest/gtest.h>

using namespace marlith;

TEST(TextLineCollector, LinesArriveWholeWhateverTheReads) {
    struct Case {
        const char* Name;
        QList<QByteArray> Reads;
        QStringList Lines;
        bool Pending;
    };
    const Case cases[] = {
        {"one read, two lines", {"ABC\r\n.START\n"}, {"ABC", ".START"}, false},
        {"a line in two reads", {"AB", "C\r\nx"}, {"ABC"}, true},
        {"CR alone and empty lines", {"\r\n\rA\r\rB\n"}, {"A", "B"}, false},
        {"single-byte text", {"\xB0" "C\n"}, {QStringLiteral("°C")}, false},
    };
    for (const Case& c : cases) {
        TTextLineCollector t;
        QStringList lines;
        for (const QByteArray& r : c.Reads)
            EXPECT_TRUE(t.Add(r, 0, lines)) << c.Name;
        EXPECT_EQ(lines, c.Lines) << c.Name;
        EXPECT_EQ(t.HasPending(), c.Pending) << c.Name;
    }
}

TEST(TextLineCollector, TextWithoutLineEndRunsAfterTheWait) {
    TTextLineCollector t;
    QStringList lines;
    t.Add("PL", 1000, lines);
    t.Add("AY", 1050, lines);
    QString text;
    EXPECT_FALSE(t.TakeDue(1149, text));
    EXPECT_TRUE(t.TakeDue(1150, text));
    EXPECT_EQ(text, QStringLiteral("PLAY"));
    EXPECT_FALSE(t.TakeDue(5000, text));
    EXPECT_TRUE(lines.isEmpty());
}

// A program busy with the lines of a flood reads late: the rest of a line
// may wait unread on the connection, and the wait for it counts only from
// when the lines of the last read had run. In each row the read comes at
// 1000, its lines have run at Handled, and the idle pass asks at Now.
TEST(TextLineCollector, APieceIsDueOnlyWhenNothingWaitsUnreadAndTheWaitCountsFromTheHandling) {
    const struct {
        const char* Name;
        int64_t Handled; // 0: ReadHandled is not called
        int64_t Now;
        int64_t Unread;
        bool Due;
    } rows[] = {
        {"quiet peer, wait passed", 0, 1100, 0, true},
        {"the rest waits unread", 0, 5000, 7, false},
        {"the read's lines ran until 1400", 1400, 1450, 0, false},
        {"and the wait passed after that", 1400, 1500, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TTextLineCollector t;
        QStringList lines;
        t.Add("A\n.VOLUME_", 1000, lines);
        if (r.Handled)
            t.ReadHandled(r.Handled);
        QString text;
        EXPECT_EQ(t.TakeDue(r.Now, text, r.Unread), r.Due);
        EXPECT_EQ(text, r.Due ? QStringLiteral(".VOLUME_") : QString());
    }
}

TEST(TextLineCollector, TooMuchTextWithoutLineEndIsRefused) {
    TTextLineCollector t;
    QStringList lines;
    EXPECT_TRUE(t.Add(QByteArray(TTextLineCollector::MaxCollectedBytes, 'a'), 0, lines));
    EXPECT_FALSE(t.Add("a", 0, lines));
    EXPECT_FALSE(t.HasPending());
    // Long text that does end its lines is fine.
    EXPECT_TRUE(t.Add(QByteArray(TTextLineCollector::MaxCollectedBytes, 'b') + "\n" +
                          QByteArray(TTextLineCollector::MaxCollectedBytes, 'c') + "\n",
                      0, lines));
    EXPECT_EQ(lines.size(), 2);
}

TEST(TextLineCollector, ADatagramStandsAlone) {
    EXPECT_EQ(TTextLineCollector::SplitDatagram("A\r\nB"), QStringList({"A", "B"}));
    EXPECT_TRUE(TTextLineCollector::SplitDatagram("\r\n").isEmpty());
}
