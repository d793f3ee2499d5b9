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
