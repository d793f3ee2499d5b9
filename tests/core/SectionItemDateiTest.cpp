#include "CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_StartupManager.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "core/ProgressDialog_Hook.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace marlith;
using marlith::test::TestHome;
using marlith::test::TLogCapture;
using marlith::test::WaitFor;

namespace {

QString SectionTestFile(const QString& Name) {
    const QString dir = TestHome() + QStringLiteral("/sections");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + Name;
}

QByteArray SectionTestReadAll(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray SectionUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A private copy of a fixture, so that parallel tests never share the file.
QString SectionFixtureCopy(const char* Name, const QString& As) {
    const QString target = SectionTestFile(As);
    QFile::remove(target);
    QFile::copy(QStringLiteral(MARLITH_FIXTURES_DIR "/core/") + QLatin1String(Name), target);
    return target;
}

TDynByteArray SectionBigBytes(int Count) {
    TDynByteArray data(size_t(Count), 0);
    for (int i = 0; i < Count; ++i)
        data[size_t(i)] = uint8_t((i * 7 + 3) % 256);
    return data;
}

// Writes a file through the section file and returns to idle.
template <typename F> bool SectionWrite(const QString& Name, F&& Body) {
    TSectionItemDatei file;
    file.SetDateiName(Name);
    file.SetMode(pdmWriting);
    if (file.Mode() != pdmWriting)
        return false;
    Body(file);
    file.SetMode(pdmIdle);
    return file.LastSaveSucceeded();
}

const QString SectionFixtureString = QStringLiteral("Gr\u00fc\u00dfe, \u20ac and = signs");

TFontRecord SectionFixtureFont() {
    TFontRecord font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.CharSet = 1;
    font.Color = 255;
    font.Height = -16;
    font.Pitch = 2;
    font.Size = 12;
    font.Bold = true;
    font.Underline = true;
    return font;
}

class TRecordingProgress : public TProgressDialogHook {
public:
    QStringList Calls;
    int Showing = 0;
    void Show() override {
        ++Showing;
        Calls << QStringLiteral("Show");
    }
    void Hide() override {
        --Showing;
        Calls << QStringLiteral("Hide");
    }
    void SetTitel(const QString& V) override { Calls << QStringLiteral("Titel:") + V; }
    void SetText1(const QString& V) override { Calls << QStringLiteral("Text1:") + V; }
    void SetText2(const QString& V) override { Calls << QStringLiteral("Text2:") + V; }
    void SetMaxProgress(int64_t V) override { Calls << QStringLiteral("Max:") + QString::number(V); }
    void SetProgress(int64_t V) override { Calls << QStringLiteral("Pos:") + QString::number(V); }
};

// Stop just before the new file is renamed over the real one.
bool SectionReplaceRefused(const QString&, TSectionFileSaveStep Step) {
    return Step != sfsSavingFileReplaced;
}
bool SectionReplaceCrashes(const QString&, TSectionFileSaveStep Step) {
    if (Step == sfsSavingFileReplaced)
        ::_exit(7);
    return true;
}

// The step at which the save below is killed.
std::atomic<int> SectionKillAtStep{-1};
bool SectionReplaceKilled(const QString&, TSectionFileSaveStep Step) {
    if (int(Step) == SectionKillAtStep.load())
        ::kill(::getpid(), SIGKILL);
    return true;
}

} // namespace

TEST(SectionItemDatei, WrittenFileMatchesTheFixtureByteForByte) {
    const QString name = SectionTestFile(QStringLiteral("show.KTR_Project_Quovanta_Veldt"));
    const TDynByteArray buffer{1, 2, 3, 254, 255};
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        EXPECT_EQ(f.SavingDateiName(), name + QStringLiteral("_Backup_Actual"));
        f.WriteBoolean(QStringLiteral("Values"), QStringLiteral("Bool1"), true);
        f.WriteBoolean(QStringLiteral("Values"), QStringLiteral("Bool0"), false);
        f.WriteBoolean(QStringLiteral("Values"), QStringLiteral("Same"), true, true);
        f.WriteInteger(QStringLiteral("Values"), QStringLiteral("Int"), -9223372036854775807LL);
        f.WriteInteger(QStringLiteral("Values"), QStringLiteral("Same"), 5, 5);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("Float"), 0.1);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("FloatBig"), 1e15);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("FloatSmall"), 9.5e-6);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("FloatPlain"), 1234.5678);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("Same"), 1.5, 1.5);
        f.WriteFloat(QStringLiteral("Values"), QStringLiteral("FloatNeg"), -0.00001);
        f.WriteString(QStringLiteral("Values"), QStringLiteral("String"), SectionFixtureString);
        f.WriteString(QStringLiteral("Values"), QStringLiteral("Same"), QStringLiteral("abc"),
                      QStringLiteral("ABC"));
        f.WriteText(QStringLiteral("Values"), QStringLiteral("Text"),
                    QStringLiteral("line one\r\nline two\nthree"));
        f.WriteTRect(QStringLiteral("Values"), QStringLiteral("Rect"), TRect{1, -2, 300, 400});
        f.WriteTFileTime(QStringLiteral("Values"), QStringLiteral("Time"), TFileTime{0xFFFFFFFFu, 30000000u});
        f.WriteBuffer(QStringLiteral("Blocks"), QStringLiteral("Buffer"), buffer.data(), 5);
        f.WriteByteArray(QStringLiteral("Blocks"), QStringLiteral("Empty"), {});
        f.WriteByteArray(QStringLiteral("Blocks"), QStringLiteral("Bytes"), SectionBigBytes(1200));
        f.WriteIntegerArray(QStringLiteral("Blocks"), QStringLiteral("Ints"), {7, -1, 2147483647});
        f.WriteFont(QStringLiteral("Font"), SectionFixtureFont());
        f.WriteString(QStringLiteral("Values"), QStringLiteral("Again"), QStringLiteral("second visit"));
    }));
    const QByteArray fixture =
        SectionTestReadAll(QStringLiteral(MARLITH_FIXTURES_DIR "/core/section_written.txt"));
    EXPECT_EQ(SectionTestReadAll(name), fixture);
    // The saving file stays beside the file with the same content.
    EXPECT_EQ(SectionTestReadAll(name + QStringLiteral("_Backup_Actual")), fixture);
    EXPECT_TRUE(fixture.startsWith(SectionUtf16(QStringLiteral("[KTR-FileSettings]\r\n"))));
}

TEST(SectionItemDatei, FixtureReadsBackExactly) {
    TSectionItemDatei f;
    f.SetDateiName(SectionFixtureCopy("section_written.txt", QStringLiteral("fixture.txt")));
    f.SetMode(pdmReading);
    ASSERT_EQ(f.Mode(), pdmReading);
    EXPECT_TRUE(f.WideStringMode());
    EXPECT_TRUE(f.ReadBoolean(QStringLiteral("Values"), QStringLiteral("Bool1"), false));
    EXPECT_FALSE(f.ReadBoolean(QStringLiteral("Values"), QStringLiteral("Bool0"), true));
    EXPECT_TRUE(f.ReadBoolean(QStringLiteral("Values"), QStringLiteral("Missing"), true));
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Values"), QStringLiteral("Int"), 0), -9223372036854775807LL);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Values"), QStringLiteral("Same"), 77), 77);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Values"), QStringLiteral("Float"), 0), 0.1);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Values"), QStringLiteral("FloatBig"), 0), 1e15);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Values"), QStringLiteral("FloatSmall"), 0), 9.5e-6);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Values"), QStringLiteral("FloatPlain"), 0), 1234.5678);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Values"), QStringLiteral("FloatNeg"), 0), -0.00001);
    EXPECT_EQ(f.ReadString(QStringLiteral("Values"), QStringLiteral("String"), QString()),
              SectionFixtureString);
    EXPECT_EQ(f.ReadText(QStringLiteral("Values"), QStringLiteral("Text"), QString()),
              QStringLiteral("line one\r\nline two\nthree"));
    EXPECT_EQ(f.ReadTRect(QStringLiteral("Values"), QStringLiteral("Rect"), TRect{}),
              (TRect{1, -2, 300, 400}));
    EXPECT_EQ(f.ReadTFileTime(QStringLiteral("Values"), QStringLiteral("Time"), TFileTime{}),
              (TFileTime{0xFFFFFFFFu, 30000000u}));

    uint8_t buffer[5] = {};
    EXPECT_TRUE(f.ReadBuffer(QStringLiteral("Blocks"), QStringLiteral("Buffer"), buffer, 5));
    EXPECT_EQ(TDynByteArray(buffer, buffer + 5), (TDynByteArray{1, 2, 3, 254, 255}));
    uint8_t wrongSize[4] = {9, 9, 9, 9};
    EXPECT_FALSE(f.ReadBuffer(QStringLiteral("Blocks"), QStringLiteral("Buffer"), wrongSize, 4));
    EXPECT_EQ(wrongSize[0], 9);
    TDynByteArray bytes{42};
    EXPECT_FALSE(f.ReadByteArray(QStringLiteral("Blocks"), QStringLiteral("Empty"), bytes));
    EXPECT_EQ(bytes, TDynByteArray{42});
    EXPECT_TRUE(f.ReadByteArray(QStringLiteral("Blocks"), QStringLiteral("Bytes"), bytes));
    EXPECT_EQ(bytes, SectionBigBytes(1200));
    TDynIntegerArray ints;
    EXPECT_TRUE(f.ReadIntegerArray(QStringLiteral("Blocks"), QStringLiteral("Ints"), ints));
    EXPECT_EQ(ints, (TDynIntegerArray{7, -1, 2147483647}));

    TFontRecord font;
    f.ReadFont(QStringLiteral("Font"), font);
    EXPECT_EQ(font, SectionFixtureFont());

    // The second header of "Values" comes after "Font"; the first one has been left.
    EXPECT_EQ(f.ReadString(QStringLiteral("Values"), QStringLiteral("Again"), QString()),
              QStringLiteral("second visit"));
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Values"), QStringLiteral("Int"), 5), 5);
}

TEST(SectionItemDatei, OlderEightBitFileIsReadThroughTheSecondAttempt) {
    TSectionItemDatei f;
    f.SetDateiName(SectionFixtureCopy("section_legacy_8bit.txt", QStringLiteral("legacy.mp")));
    f.SetMode(pdmReading);
    ASSERT_EQ(f.Mode(), pdmReading);
    EXPECT_FALSE(f.WideStringMode());
    EXPECT_EQ(f.ReadString(QStringLiteral("Projekt"), QStringLiteral("Name"), QString()),
              QStringLiteral("Caf\u00e9 \u20ac \u201cquoted\u201d"));
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Projekt"), QStringLiteral("Float"), 0), 1.5);
    EXPECT_EQ(f.ReadFloat(QStringLiteral("Projekt"), QStringLiteral("FloatDot"), 0), 2.25);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Projekt"), QStringLiteral("Int"), 0), 42);
    EXPECT_FALSE(f.ReadBoolean(QStringLiteral("Projekt"), QStringLiteral("Bool"), true));
    TDynByteArray bytes;
    EXPECT_TRUE(f.ReadByteArray(QStringLiteral("Projekt"), QStringLiteral("Bytes"), bytes));
    EXPECT_EQ(bytes, (TDynByteArray{10, 20, 255}));
    EXPECT_EQ(f.ReadString(QStringLiteral("other"), QStringLiteral("Key"), QString()),
              QStringLiteral("Value=with=equals"));
}

TEST(SectionItemDatei, EightBitLinesKeepTheirBreaksAtEveryChunkBoundary) {
    // Long values put the CR at every place of a 255-byte read, also first.
    for (const char* ending : {"\r", "\r\n"}) {
        for (int length : {252, 253, 254, 255, 256, 508, 509, 510}) {
            const QByteArray value(length, 'v');
            QByteArray bytes = QByteArray("[S]") + ending + "K=" + value + ending + "[T]" + ending + "V=7" +
                               ending + "W=" + value + ending + "X=8" + ending;
            const QString name = SectionTestFile(QStringLiteral("eight.txt"));
            QFile out(name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            TSectionItemDatei f;
            f.SetDateiName(name);
            f.SetMode(pdmReading);
            ASSERT_FALSE(f.WideStringMode());
            const std::string where = std::to_string(length) + (ending[1] ? " CRLF" : " CR");
            EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QLatin1String(value))
                << where;
            EXPECT_EQ(f.ReadInteger(QStringLiteral("T"), QStringLiteral("V"), -1), 7) << where;
            EXPECT_EQ(f.ReadString(QStringLiteral("T"), QStringLiteral("W"), QString()), QLatin1String(value))
                << where;
            EXPECT_EQ(f.ReadInteger(QStringLiteral("T"), QStringLiteral("X"), -1), 8) << where;
        }
    }
}

TEST(SectionItemDatei, SectionsAreFoundInOnePassWithTheCacheOfPassedHeaders) {
    const QString name = SectionTestFile(QStringLiteral("order.txt"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteInteger(QStringLiteral("A"), QStringLiteral("v"), 1);
        f.WriteInteger(QStringLiteral("B"), QStringLiteral("v"), 2);
        f.WriteInteger(QStringLiteral("C"), QStringLiteral("v"), 3);
        f.WriteInteger(QStringLiteral("A"), QStringLiteral("v"), 4); // a second header of A
        f.WriteString(QStringLiteral("D"), QStringLiteral("Key"), QStringLiteral("first"));
        f.WriteString(QStringLiteral("D"), QStringLiteral("key"), QStringLiteral("lower"));
        f.WriteString(QStringLiteral("D"), QStringLiteral("Key"), QStringLiteral("second"));
        f.WriteString(QStringLiteral("D"), QStringLiteral("Empty"), QString());
    }));
    const QString text = marlith::test::ReadUtf16File(name);
    EXPECT_EQ(text.count(QStringLiteral("[A]\r\n")), 2);

    struct Step {
        const char* Section;
        int64_t Expected;
    };
    const std::vector<std::vector<Step>> orders = {
        // Back to A after B: the search goes on and finds the second header.
        {{"A", 1}, {"B", 2}, {"A", 4}, {"A", 4}},
        // C passes A and B: both come from the cache, once each.
        {{"C", 3}, {"A", 1}, {"B", 2}, {"A", 4}},
        // The cache is looked up exactly, the headers ignoring case.
        {{"B", 2}, {"a", 4}, {"C", 3}},
        // A section read and left is not found again.
        {{"C", 3}, {"B", 2}, {"A", 1}, {"B", -1}},
    };
    for (const auto& order : orders) {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        QString path;
        for (const Step& s : order) {
            path += QLatin1String(s.Section);
            EXPECT_EQ(f.ReadInteger(QLatin1String(s.Section), QStringLiteral("v"), -1), s.Expected)
                << path.toStdString();
        }
    }

    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    EXPECT_EQ(f.ReadString(QStringLiteral("D"), QStringLiteral("Key"), QString()), QStringLiteral("first"));
    EXPECT_EQ(f.ReadString(QStringLiteral("D"), QStringLiteral("key"), QString()), QStringLiteral("lower"));
    EXPECT_EQ(f.ReadString(QStringLiteral("D"), QStringLiteral("KEY"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_TRUE(f.ReadBoolean(QStringLiteral("D"), QStringLiteral("Empty"), false)); // "" is not "0"
    // Writes while reading do nothing.
    f.WriteInteger(QStringLiteral("D"), QStringLiteral("New"), 1);
    f.SetMode(pdmIdle);
    EXPECT_EQ(marlith::test::ReadUtf16File(name), text);
}

// Headers at every position of the reader's blocks of characters, after
// empty lines, lone CRs and LFs and filler lines of every length: each is
// found, holds its own items, and is reached exactly when a search may read
// as many lines as it is from the start (empty lines not counted).
TEST(SectionItemDatei, HeadersAreIndexedWhereverTheirLinesFall) {
    const QString name = SectionTestFile(QStringLiteral("blocks.txt"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteInteger(QStringLiteral("First"), QStringLiteral("v"), -7);
        f.WriteString(QStringLiteral("First"), QStringLiteral("w"), QStringLiteral("x"));
    }));
    const QString breaks[] = {QString(), QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
                              QStringLiteral("\r\n\r\n\n")};
    QString extra;
    constexpr int sections = 48;
    for (int k = 0; k < sections; ++k) {
        extra += breaks[k % 5] + QString(k % 17, QLatin1Char('x')) + QStringLiteral("\r\n");
        extra += QStringLiteral("[S%1]\r\nv=%1\r\nw=[not a header\r\n").arg(k);
    }
    extra += QStringLiteral("[Last]\nw=1\nv=99"); // no break at the end
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(SectionUtf16(extra));
    }
    // The line of each header, counted as the lines are: runs of breaks end
    // one line.
    const QString text = marlith::test::ReadUtf16File(name);
    QHash<QString, int32_t> lineOf;
    int32_t line = 0;
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        if (l.startsWith(QLatin1Char('[')))
            lineOf.insert(l.mid(1, l.size() - 2), line);
        ++line;
    }
    // The fewest lines a search must be allowed to read to reach a section.
    const auto reach = [&](const QString& Section) {
        for (int32_t limit = 0; limit < 1000; ++limit) {
            TSectionItemDatei limited;
            limited.SetDateiName(name);
            limited.SetMode(pdmReading);
            if (limited.ReadBoolean(Section, QStringLiteral("w"), false, limit, -1))
                return limit;
        }
        return -1;
    };
    const int32_t first = reach(QStringLiteral("First"));
    ASSERT_GT(first, 0);
    for (int k = -1; k <= sections; ++k) {
        const QString section = k < 0 ? QStringLiteral("First")
                                : k == sections ? QStringLiteral("Last") : QStringLiteral("S%1").arg(k);
        const int64_t expected = k < 0 ? -7 : k == sections ? 99 : k;
        {
            TSectionItemDatei all;
            all.SetDateiName(name);
            all.SetMode(pdmReading);
            EXPECT_EQ(all.ReadInteger(section, QStringLiteral("v"), -100), expected) << section.toStdString();
        }
        ASSERT_TRUE(lineOf.contains(section)) << section.toStdString();
        EXPECT_EQ(reach(section), first + lineOf.value(section) - lineOf.value(QStringLiteral("First")))
            << section.toStdString();
    }
}

TEST(SectionItemDatei, LineBreaksInValuesCannotSplitLinesAndBadKeysAreRefused) {
    const QString name = SectionTestFile(QStringLiteral("inject.txt"));
    const QString evil = QStringLiteral("x\r\n[Evil]\r\nAdmin=1\nlone\rcr");
    TLogCapture log;
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("Value"), evil);
        EXPECT_FALSE(f.WriteItem(QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("1")));
        EXPECT_FALSE(f.WriteItem(QStringLiteral("S"), QStringLiteral("[T]"), QStringLiteral("1")));
        EXPECT_FALSE(f.WriteItem(QStringLiteral("S"), QStringLiteral("k\nX"), QStringLiteral("1")));
        EXPECT_FALSE(f.WriteItem(QStringLiteral("S\r\n[U]"), QStringLiteral("k"), QStringLiteral("1")));
        f.WriteString(QStringLiteral("S"), QStringLiteral("After"), QStringLiteral("ok"));
    }));
    EXPECT_TRUE(log.Contains(QStringLiteral("TSectionItemDatei.WriteItem(S, a=b) refused")));
    const QStringList lines = marlith::test::SplitCrLfLines(marlith::test::ReadUtf16File(name));
    EXPECT_EQ(lines.size(), 5) << lines.join(QStringLiteral(" | ")).toStdString();

    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    EXPECT_EQ(f.ReadText(QStringLiteral("S"), QStringLiteral("Value"), QString()), evil);
    EXPECT_FALSE(
        f.ReadString(QStringLiteral("S"), QStringLiteral("Value"), QString()).contains(QLatin1Char('\n')));
    EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("After"), QString()), QStringLiteral("ok"));
    EXPECT_EQ(f.ReadInteger(QStringLiteral("Evil"), QStringLiteral("Admin"), 0), 0);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("S"), QStringLiteral("a"), 0), 0);
}

// A bad character at every place of keys and values on both sides of the
// eight-character blocks the check reads: a key holding "=" or a line break
// is refused and writes nothing, a value's line break is stored escaped and
// "=" in a value is kept, wherever they lie.
TEST(SectionItemDatei, BadCharactersAreFoundAtEveryPlaceOfKeysAndValues) {
    const QString name = SectionTestFile(QStringLiteral("places.txt"));
    const QChar bads[] = {QChar(u'='), QChar(u'\r'), QChar(u'\n')};
    const auto key = [](int Length, int At, QChar Bad) {
        QString k(Length, QLatin1Char('k'));
        k[At] = Bad;
        return k;
    };
    const auto valueKey = [](int Length, int At, QChar Bad) {
        return QStringLiteral("v%1_%2_%3").arg(Length).arg(At).arg(int(Bad.unicode()));
    };
    const auto value = [](int Length, int At, QChar Bad) {
        QString v(Length, QLatin1Char('x'));
        v[At] = Bad;
        return v;
    };
    int written = 0;
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("First"), QStringLiteral("1"));
        for (int length = 1; length <= 18; ++length)
            for (int at = 0; at < length; ++at)
                for (const QChar bad : bads) {
                    EXPECT_FALSE(f.WriteItem(QStringLiteral("S"), key(length, at, bad), QStringLiteral("1")))
                        << length << " " << at << " " << int(bad.unicode());
                    EXPECT_TRUE(f.WriteItem(QStringLiteral("S"), valueKey(length, at, bad), value(length, at, bad)));
                    ++written;
                }
        // "[" is refused only at the start of a key.
        EXPECT_FALSE(f.WriteItem(QStringLiteral("S"), QStringLiteral("[kkkkkkkkkk"), QStringLiteral("1")));
        EXPECT_TRUE(f.WriteItem(QStringLiteral("S"), QStringLiteral("kkkkkkkk[k"), QStringLiteral("1")));
        ++written;
    }));
    // The marker's two lines, the header, "First" and one line for every
    // item written: nothing of a refused one.
    const QStringList lines = marlith::test::SplitCrLfLines(marlith::test::ReadUtf16File(name));
    EXPECT_EQ(lines.size(), 4 + written);

    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    for (int length = 1; length <= 18; ++length)
        for (int at = 0; at < length; ++at)
            for (const QChar bad : bads)
                EXPECT_EQ(f.ReadText(QStringLiteral("S"), valueKey(length, at, bad), QString()), value(length, at, bad))
                    << length << " " << at << " " << int(bad.unicode());
    EXPECT_EQ(f.ReadInteger(QStringLiteral("S"), QStringLiteral("kkkkkkkk[k"), 0), 1);
}

TEST(SectionItemDatei, ByteBlocksOfEverySizeReadBackWhole) {
    const int sizes[] = {0, 1, 333, 999, 1000, 1001, 4096, 70000};
    const QString name = SectionTestFile(QStringLiteral("blocks.txt"));
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        for (int n : sizes)
            f.WriteByteArray(QStringLiteral("Arrays"), QString::number(n), SectionBigBytes(n));
        for (int n : sizes)
            f.WriteBuffer(QStringLiteral("Buffers"), QString::number(n), SectionBigBytes(n).data(), n);
    }));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    for (int n : sizes) {
        TDynByteArray read{99};
        EXPECT_EQ(f.ReadByteArray(QStringLiteral("Arrays"), QString::number(n), read), n > 0) << n;
        EXPECT_EQ(read, n > 0 ? SectionBigBytes(n) : TDynByteArray{99}) << n;
    }
    for (int n : sizes) {
        std::vector<uint8_t> buffer(size_t(n) + 1, 0xEE);
        EXPECT_TRUE(f.ReadBuffer(QStringLiteral("Buffers"), QString::number(n), buffer.data(), n)) << n;
        buffer.pop_back();
        EXPECT_EQ(buffer, SectionBigBytes(n)) << n;
    }
}

TEST(SectionItemDatei, DamagedByteBlocksLeaveTheValueUntouched) {
    const struct {
        const char* Stored;
        bool Read;
        bool Logged;
    } cases[] = {
        {"002001002003", true, false},
        {"002001002003999", true, false}, // anything after the bytes is ignored, as before
        {"-01", false, false},
        {"005001002003", false, true},  // six bytes announced, three stored
        {"9999999999001", false, true}, // an absurd count never allocates
        {"001001300", false, true},     // 300 is not a byte
        {"0010010x2", false, true},
        {"abc", false, false},
        {"", false, false},
    };
    const QString name = SectionTestFile(QStringLiteral("damaged.txt"));
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        int i = 0;
        for (const auto& c : cases)
            f.WriteString(QStringLiteral("S"), QString::number(i++), QLatin1String(c.Stored));
    }));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    int i = 0;
    for (const auto& c : cases) {
        TLogCapture log;
        TDynByteArray value{7, 7};
        EXPECT_EQ(f.ReadByteArray(QStringLiteral("S"), QString::number(i++), value), c.Read) << c.Stored;
        EXPECT_EQ(value, c.Read ? (TDynByteArray{1, 2, 3}) : (TDynByteArray{7, 7})) << c.Stored;
        EXPECT_EQ(log.Contains(QStringLiteral("ReadByteArray(S, ")), c.Logged) << c.Stored;
    }
}

// A number that stands in the file but is none reads as its default and is
// counted for the reader of the file (an empty value is no damage); a new
// reading counts from nothing again.
TEST(SectionItemDatei, NumbersThatDoNotReadGiveTheirDefaultsAndAreCounted) {
    const struct {
        const char* Stored;
        bool Float;
        double Read;
        bool Damaged;
    } cases[] = {
        {"12", false, 12, false},   {"$1F", false, 31, false}, {"", false, -1, false},
        {"12 s", false, -1, true},  {"x", false, -1, true},    {"1.5", true, 1.5, false},
        {"1,5", true, 1.5, false},  {"", true, -1, false},     {"abc", true, -1, true},
        {"nan", true, -1, true},
    };
    const QString name = SectionTestFile(QStringLiteral("numbers.txt"));
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        int i = 0;
        for (const auto& c : cases)
            f.WriteString(QStringLiteral("S"), QString::number(i++), QLatin1String(c.Stored));
    }));
    TSectionItemDatei f;
    f.SetDateiName(name);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(f.PrepareReading());
        EXPECT_EQ(f.DamagedValueCount(), 0);
        QStringList damaged;
        int i = 0;
        for (const auto& c : cases) {
            const QString key = QString::number(i++);
            const double read = c.Float ? f.ReadFloat(QStringLiteral("S"), key, -1)
                                        : double(f.ReadInteger(QStringLiteral("S"), key, -1));
            EXPECT_EQ(read, c.Read) << c.Stored;
            if (c.Damaged)
                damaged << QStringLiteral("S: ") + key;
        }
        EXPECT_EQ(f.DamagedValueCount(), damaged.size());
        EXPECT_EQ(f.DamagedValueNames(), damaged);
        f.ResetMode();
    }
}

TEST(SectionItemDatei, FloatTextsUseAPointWhateverTheLocale) {
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {100, "100"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-2.5e20, "-2.5E20"},
        {0.00001, "0.00001"},
        {0.00005, "0.00005"},
        {-0.000012, "-0.000012"},
        {0.0000099, "9.9E-6"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {-std::numeric_limits<double>::max(), "-1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {29.97, "29.97"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // Another thread's locale setting must not matter.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be missing; the check holds either way
    for (const auto& c : cases) {
        EXPECT_EQ(TSectionItemDatei::FloatToText(c.Value), QLatin1String(c.Text)) << c.Text;
        double back = 0;
        ASSERT_TRUE(TSectionItemDatei::TextToFloat(QLatin1String(c.Text), back)) << c.Text;
        EXPECT_EQ(TSectionItemDatei::FloatToText(back), QLatin1String(c.Text)) << c.Text;
    }
    const struct {
        const char* Text;
        bool Ok;
        double Value;
    } parses[] = {
        {"1,5", true, 1.5},    {" 2.5 ", true, 2.5},  {"+3", true, 3},
        {"1e-3", true, 0.001}, {"1,234.5", false, 0}, {"1.2.3", false, 0},
        {"abc", false, 0},     {"", false, 0},        {"1,5,0", false, 0},
        // Texts outside ASCII, and long ones, take the way through Qt's
        // trimming: the same answers.
        {"\xA0" "2.5\t", true, 2.5}, {"+-1", false, 0}, {"1\xB5", false, 0}, {"\r\n4.5\v", true, 4.5},
        {"                                                                      7.25", true, 7.25},
    };
    for (const auto& p : parses) {
        double v = -99;
        EXPECT_EQ(TSectionItemDatei::TextToFloat(QLatin1String(p.Text), v), p.Ok) << p.Text;
        if (p.Ok) {
            EXPECT_EQ(v, p.Value) << p.Text;
        }
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    QLocale::setDefault(QLocale::c());
}

// The items of a section are split at their line breaks and their first
// "=", wherever the lines fall among the characters read together: a line
// without "=" is its own key and value, the first of a key held twice wins,
// empty lines are no items, and the last line needs no break.
TEST(SectionItemDatei, ItemsAreSplitWhereverTheirLinesFall) {
    const QString name = SectionTestFile(QStringLiteral("items.txt"));
    const QString items = QStringLiteral(
        "a=1\r\nlong_key_of_twenty_c=v=w\r\n\n\r\n\ra=2\r\n=empty key\nnokey\r"
        "x=0123456789abcdefghij=\r\nb=");
    for (int offset = 0; offset <= 17; ++offset) {
        SCOPED_TRACE(offset);
        const QString pad(offset, QLatin1Char('p'));
        {
            QFile out(name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(SectionUtf16(QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n[S]\r\n") + pad +
                                   QStringLiteral("\r\n") + items));
        }
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        const QString none = QStringLiteral("<none>");
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("a"), none), QStringLiteral("1"));
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("long_key_of_twenty_c"), none), QStringLiteral("v=w"));
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QString(), none), QStringLiteral("empty key"));
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("nokey"), none), QStringLiteral("nokey"));
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("x"), none), QStringLiteral("0123456789abcdefghij="));
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("b"), none), QString());
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("c"), none), none);
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), pad, none), offset == 0 ? QStringLiteral("empty key") : pad);
    }
}

// Sections of every size around the bounds of the reader's masks (64
// characters to a word, the whole-section split up to 4096 characters), cut
// off in the middle of a line or of a line break, before another header or
// at the very end of the file: the items are those of a plain split of the
// section's text (lines end at CR or LF, empty ones are none, the first "="
// divides key and value).
TEST(SectionItemDatei, SectionsOfEverySizeSplitAsThePlainText) {
    const QString name = SectionTestFile(QStringLiteral("sizes.txt"));
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
                              QStringLiteral("\r\n\r\n")};
    QString lines;
    for (int k = 0; lines.size() < 5000; ++k) {
        const int length = 1 + (k * 7) % 90;
        QString line(length, QLatin1Char(char('a' + k % 26)));
        if (k % 5 != 0)
            line[(k * 13) % length] = u'=';
        if (k % 3 == 0 && length > 40)
            line[length - 1] = u'=';
        lines += line + breaks[k % 4];
    }
    const auto plainSplit = [](QStringView Text) {
        std::vector<std::pair<QString, QString>> items;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= Text.size(); ++i)
            if (i == Text.size() || Text[i] == u'\r' || Text[i] == u'\n') {
                const QStringView line = Text.mid(start, i - start);
                if (!line.isEmpty()) {
                    const qsizetype eq = line.indexOf(u'=');
                    items.emplace_back((eq < 0 ? line : line.left(eq)).toString(),
                                       (eq < 0 ? line : line.mid(eq + 1)).toString());
                }
                start = i + 1;
            }
        return items;
    };
    std::vector<qsizetype> sizes;
    for (qsizetype n = 1; n <= 200; ++n)
        sizes.push_back(n);
    for (qsizetype n = 4000; n <= 4110; ++n)
        sizes.push_back(n);
    // The masks 32 characters at a time (where the processor can) and 16.
    struct TWideMasks {
        ~TWideMasks() { SetSectionWideMasksForTesting(true); }
    } restore;
    for (const bool wide : {true, false}) {
        SetSectionWideMasksForTesting(wide);
        SCOPED_TRACE(wide ? "wide masks" : "narrow masks");
        for (const bool last : {false, true}) {
            if (last) // one section, at the end of the file, of each size
                for (size_t i = 0; i < sizes.size(); i += 7) {
                    SCOPED_TRACE(sizes[i]);
                    {
                        QFile out(name);
                        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                        out.write(SectionUtf16(
                            QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n[E]\r\n") +
                            lines.left(sizes[i])));
                    }
                    TSectionItemDatei f;
                    f.SetDateiName(name);
                    f.SetMode(pdmReading);
                    const auto items = f.SectionItems(QStringLiteral("E"));
                    const auto expected = plainSplit(QStringView(lines).left(sizes[i]));
                    ASSERT_EQ(items.size(), expected.size());
                    for (size_t k = 0; k < items.size(); ++k) {
                        EXPECT_EQ(items[k].Key.toString(), expected[k].first) << k;
                        EXPECT_EQ(items[k].Value.toString(), expected[k].second) << k;
                    }
                }
            else {
                // All sizes one after the other, each section from another
                // place of the text.
                QString content = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n");
                for (size_t i = 0; i < sizes.size(); ++i) {
                    content +=
                        QStringLiteral("[S%1]\r\n").arg(i) + lines.mid(qsizetype(i * 37) % 700, sizes[i]);
                    // A section cut off in a line ends at the next header's line.
                    if (!content.endsWith(u'\r') && !content.endsWith(u'\n'))
                        content += QStringLiteral("\r\n");
                }
                {
                    QFile out(name);
                    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    out.write(SectionUtf16(content));
                }
                TSectionItemDatei f;
                f.SetDateiName(name);
                f.SetMode(pdmReading);
                for (size_t i = 0; i < sizes.size(); ++i) {
                    SCOPED_TRACE(sizes[i]);
                    const qsizetype from = qsizetype(i * 37) % 700;
                    const auto items = f.SectionItems(QStringLiteral("S%1").arg(i));
                    const auto expected = plainSplit(QStringView(lines).mid(from, sizes[i]));
                    ASSERT_EQ(items.size(), expected.size());
                    for (size_t k = 0; k < items.size(); ++k) {
                        EXPECT_EQ(items[k].Key.toString(), expected[k].first) << k;
                        EXPECT_EQ(items[k].Value.toString(), expected[k].second) << k;
                    }
                }
            }
        }
    }
}

// A run of numbers read in one call reads as the same numbers read one at a
// time: in the stored order, out of it, with a key missing, held twice (the
// first counts) or damaged (its default, and the file is told).
TEST(SectionItemDatei, NumbersReadInOneCallReadAsOneAtATime) {
    const QString name = SectionTestFile(QStringLiteral("floats.txt"));
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(
            SectionUtf16(QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n[S]\r\n"
                                        "v0=0.5\r\nv1=2\r\nv2=x\r\nv0=9\r\nv3=-1.25\r\nv4=inf\r\nv5=7\r\n")));
    }
    const QStringList asks[] = {
        {"v0", "v1", "v2", "v3", "v4", "v5"}, // as stored
        {"v5", "v3", "v0", "v1"},             // out of order
        {"v0", "v1", "missing", "v3", "v0"},  // a missing key and one asked twice
        {"v0", "v1", "v2", "v0", "v3"},       // the second "v0" next in line: the first counts
    };
    for (const QStringList& keys : asks) {
        SCOPED_TRACE(keys.join(u',').toStdString());
        std::vector<double> one, all(size_t(keys.size()), 42.0);
        int64_t oneDamaged = 0;
        {
            TSectionItemDatei f;
            f.SetDateiName(name);
            f.SetMode(pdmReading);
            for (const QString& key : keys)
                one.push_back(f.ReadFloat(QStringLiteral("S"), key, 42.0));
            oneDamaged = f.DamagedValueCount();
        }
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        const QString section = QStringLiteral("S");
        // The section entered first, as a loader has it, and not.
        for (const bool entered : {true, false}) {
            if (!entered) {
                f.SetMode(pdmIdle);
                f.SetMode(pdmReading);
                std::fill(all.begin(), all.end(), 42.0);
            } else {
                (void)f.SectionItems(section);
            }
            const std::vector<QString> items(keys.begin(), keys.end());
            f.ReadFloats(section, items.data(), items.size(), all.data());
            EXPECT_EQ(all, one);
            EXPECT_EQ(f.DamagedValueCount(), oneDamaged);
        }
    }
}

// Keys asked for in the order they are stored are found behind the last one
// found; whatever the order of the questions, and after a loader's own walk
// over the items, a key held twice gives its first value, a missing key its
// default. Small sections are searched in order, large ones through a hash.
// Lines of every length up to beyond two of the reader's windows, their
// first "=" at the start, inside, at the end or missing, after every kind of
// line break and close before the next header: the section's items are the
// lines split at their first "=", the same as a plain split of the text.
TEST(SectionItemDatei, ItemsOfEveryLengthSplitAsThePlainText) {
    const QString name = SectionTestFile(QStringLiteral("lengths.txt"));
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
                              QStringLiteral("\r\n\r\n")};
    QString section;
    std::vector<std::pair<QString, QString>> expected;
    int k = 0;
    for (int length = 1; length <= 70; ++length)
        for (const int eq : {-1, 0, length / 2, length - 1, 15, 16, 17, 31, 32, 33}) {
            if (eq >= length)
                continue;
            QString line(length, QLatin1Char(char('a' + k % 26)));
            if (eq >= 0)
                line[eq] = u'=';
            // A second "=" behind the first stays in the value.
            if (eq >= 0 && eq + 2 < length)
                line[eq + 2] = u'=';
            section += line + breaks[k++ % 4];
            const qsizetype at = line.indexOf(u'=');
            expected.emplace_back(at < 0 ? line : line.left(at), at < 0 ? line : line.mid(at + 1));
        }
    // The section before another one and at the end of the file.
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd);
        {
            QFile out(name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(SectionUtf16(QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n") +
                                   (atEnd ? QStringLiteral("[T]\r\n") + QStringLiteral("x=y\r\n").repeated(12) +
                                                QStringLiteral("[S]\r\n") + section
                                          : QStringLiteral("[S]\r\n") + section + QStringLiteral("[T]\r\n") +
                                                QStringLiteral("x=y\r\n").repeated(12))));
        }
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        const auto items = f.SectionItems(QStringLiteral("S"));
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Key.toString(), expected[i].first) << i;
            EXPECT_EQ(items[i].Value.toString(), expected[i].second) << i;
        }
        EXPECT_EQ(f.SectionItems(QStringLiteral("T")).size(), 12u);
    }
}

TEST(SectionItemDatei, KeysInAnyOrderGiveTheFirstOfTheirKey) {
    const QString name = SectionTestFile(QStringLiteral("order.txt"));
    // "a" and "b" held twice; "ab" and "ba" share length and ends with others.
    const QStringList stored = {QStringLiteral("a=1"), QStringLiteral("b=2"),  QStringLiteral("ab=3"),
                                QStringLiteral("a=4"), QStringLiteral("ba=5"), QStringLiteral("b=6"),
                                QStringLiteral("c=7")};
    const std::map<QString, QString> first = {{QStringLiteral("a"), QStringLiteral("1")},
                                              {QStringLiteral("b"), QStringLiteral("2")},
                                              {QStringLiteral("ab"), QStringLiteral("3")},
                                              {QStringLiteral("ba"), QStringLiteral("5")},
                                              {QStringLiteral("c"), QStringLiteral("7")}};
    QString content = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n");
    for (const char* section : {"Small", "Large"}) {
        content += QStringLiteral("[%1]\r\n").arg(QLatin1String(section));
        content += stored.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (QLatin1String(section) == QLatin1String("Large"))
            for (int i = 0; i < 30; ++i)
                content += QStringLiteral("pad%1=x\r\n").arg(i);
    }
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(SectionUtf16(content));
    }
    const std::vector<const char*> orders[] = {
        {"a", "b", "ab", "a", "ba", "b", "c"}, // as stored, the repeated keys too
        {"c", "b", "ba", "a", "ab", "b", "a"}, // reversed
        {"a", "b", "ab", "ba", "c", "x"},      // the second "a" passed unasked, then one missing
        {"b", "a", "a", "b", "x", "c", "ab"},
    };
    for (const char* section : {"Small", "Large"}) {
        for (size_t taken = 0; taken <= size_t(stored.size()) + 1; ++taken) {
            for (size_t o = 0; o < std::size(orders); ++o) {
                const std::vector<const char*>& order = orders[o];
                SCOPED_TRACE(QStringLiteral("%1, %2 taken, order %3")
                                 .arg(QLatin1String(section))
                                 .arg(taken)
                                 .arg(o)
                                 .toStdString());
                TSectionItemDatei f;
                f.SetDateiName(name);
                f.SetMode(pdmReading);
                const QString s = QLatin1String(section);
                const std::span<const TSectionItemDatei::TItemView> items = f.SectionItems(s);
                ASSERT_EQ(items.size(), size_t(stored.size()) + (s == QLatin1String("Large") ? 30 : 0));
                for (qsizetype i = 0; i < stored.size(); ++i)
                    EXPECT_EQ(items[size_t(i)].Key.toString() + QLatin1Char('=') +
                                  items[size_t(i)].Value.toString(),
                              stored[i]);
                f.ItemsTakenBefore(taken);
                for (const char* ask : order) {
                    const QString key = QLatin1String(ask);
                    const auto it = first.find(key);
                    EXPECT_EQ(f.ReadString(s, key, QStringLiteral("none")),
                              it == first.end() ? QStringLiteral("none") : it->second)
                        << key.toStdString();
                }
                // The same keys read in one walk, after the same items taken
                // (the file open for one reader at a time).
                f.SetMode(pdmIdle);
                TSectionItemDatei g;
                g.SetDateiName(name);
                g.SetMode(pdmReading);
                (void)g.SectionItems(s);
                g.ItemsTakenBefore(taken);
                std::vector<QString> asked;
                for (const char* ask : order)
                    asked.push_back(QLatin1String(ask));
                const TSectionItemDatei::TKeys keys(asked);
                std::vector<QStringView> values(asked.size());
                std::unique_ptr<bool[]> found(new bool[asked.size()]);
                g.FindItemViews(s, keys, values.data(), found.get());
                for (size_t k = 0; k < asked.size(); ++k) {
                    const auto it = first.find(asked[k]);
                    EXPECT_EQ(found[k], it != first.end()) << asked[k].toStdString();
                    EXPECT_EQ(values[k].toString(), it == first.end() ? QString() : it->second)
                        << asked[k].toStdString();
                }
            }
        }
    }
    // A section not entered yet is found first.
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        const TSectionItemDatei::TKeys keys{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("c")};
        QStringView values[3];
        bool found[3];
        f.FindItemViews(QStringLiteral("Large"), keys, values, found);
        EXPECT_TRUE(found[0]);
        EXPECT_EQ(values[0], u"1");
        EXPECT_FALSE(found[1]);
        EXPECT_TRUE(found[2]);
        EXPECT_EQ(values[2], u"7");
    }
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    EXPECT_TRUE(f.SectionItems(QStringLiteral("Missing")).empty());
}

TEST(SectionItemDatei, IntegerTextsAndDefaults) {
    const struct {
        const char* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"42", true, 42},
        {"-42", true, -42},
        {"-1", true, -1},
        {"-0", true, 0},
        {"-12345678", true, -12345678},
        {"-1x", false, 0},
        {"--1", false, 0},
        {"  7", true, 7},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"999999999999999999", true, 999999999999999999LL},
        {"-999999999999999999", true, -999999999999999999LL},
        {"1000000000000000000", true, 1000000000000000000LL},
        {"+000000000000000012", true, 12},
        {"99999999999999999x", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"18446744073709551615", false, 0},
        {"18446744073709551616", false, 0},
        {"-18446744073709551617", false, 0},
        {"99999999999999999999999", false, 0},
        {"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
        {"$FFFFFFFFFFFFFFFF", false, 0},
        {"0x10000000000000000", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(TSectionItemDatei::TextToInt64(QLatin1String(c.Text), v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

// Stored numbers of every length up to 19 digits read whole; one character
// that is no digit at any place (just below "0", just above "9", digits of
// other scripts, characters whose high byte is set) makes the text no
// number, as does a character past the end of a number the view leaves out.
TEST(SectionItemDatei, DigitTextsOfEveryLengthAndAnyBadCharacterRead) {
    const QString digits = QStringLiteral("1234567890987654321");
    const char16_t bad[] = {u'/', u':', u'.', u'\0', u'\u0660', u'\uff10', u'\u8030', u'\u8039', u'\uffff'};
    for (qsizetype n = 1; n <= digits.size(); ++n) {
        const QString text = digits.left(n);
        int64_t v = -1;
        ASSERT_TRUE(TSectionItemDatei::ValueToInt64(text, v)) << n;
        EXPECT_EQ(v, text.toLongLong()) << n;
        // Only the view is read, not what follows it.
        EXPECT_TRUE(TSectionItemDatei::ValueToInt64(QStringView(digits).left(n), v));
        EXPECT_EQ(v, text.toLongLong()) << n;
        for (qsizetype at = 0; at < n; ++at)
            for (const char16_t c : bad) {
                QString damaged = text;
                damaged[at] = QChar(c);
                EXPECT_FALSE(TSectionItemDatei::ValueToInt64(damaged, v))
                    << n << " at " << at << " " << unsigned(c);
            }
    }
}

// Escaped line breaks anywhere in a stored text come back as line breaks.
TEST(SectionItemDatei, EscapedLineBreaksAtEveryPlaceOfAValueReadBack) {
    for (qsizetype at = 0; at < 20; ++at) {
        QString stored(24, u'x');
        stored[at] = QChar(12);
        QString expected(24, u'x');
        expected[at] = u'\r';
        EXPECT_EQ(TSectionItemDatei::ValueToText(stored), expected) << at;
        stored[at] = QChar(11);
        expected[at] = u'\n';
        EXPECT_EQ(TSectionItemDatei::ValueToText(stored), expected) << at;
    }
    EXPECT_EQ(TSectionItemDatei::ValueToText(QStringView()), QString());
}

// Section names compare ignoring the case of ASCII letters only, at every
// place of names long and short: characters 32 apart that are no letters
// ("@" and "`", "[" and "{", "A" with an accent) name other sections.
TEST(SectionItemDatei, SectionNamesIgnoreTheCaseOfAsciiLettersOnly) {
    const QString name = SectionTestFile(QStringLiteral("names.txt"));
    const QString base = QStringLiteral("Command_Section_Name_2");
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        f.WriteInteger(base, QStringLiteral("v"), 1);
        f.WriteInteger(QStringLiteral("At@Sign[Bracket]_Long"), QStringLiteral("v"), 2);
        f.WriteInteger(QStringLiteral("\u00c0ccent_Long_Name"), QStringLiteral("v"), 3);
    }));
    struct Case {
        QString Asked;
        int64_t Expected;
    };
    std::vector<Case> cases = {
        {base.toUpper(), 1},
        {base.toLower(), 1},
        {QStringLiteral("Command_Section_Name_3"), -1},
        {QStringLiteral("Command_Section_Name_"), -1},
        {QStringLiteral("AT@SIGN[BRACKET]_LONG"), 2},
        {QStringLiteral("at`sign[bracket]_long"), -1},
        {QStringLiteral("at@sign{bracket]_long"), -1},
        {QStringLiteral("\u00e0ccent_Long_Name"), -1},
        {QStringLiteral("\u00c0CCENT_LONG_NAME"), 3},
    };
    // One letter changed in case, and one character changed to another, at
    // every place of the name.
    for (qsizetype at = 0; at < base.size(); ++at) {
        QString upper = base;
        upper[at] = upper[at].isLower() ? upper[at].toUpper() : upper[at].toLower();
        cases.push_back({upper, 1});
        QString other = base;
        other[at] = QChar(other[at].unicode() ^ 1);
        cases.push_back({other, -1});
    }
    for (const Case& c : cases) {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        EXPECT_EQ(f.ReadInteger(c.Asked, QStringLiteral("v"), -1), c.Expected) << c.Asked.toStdString();
    }
}

// The typed writers put their numbers into the file themselves: every
// digit count and sign writes the decimal text std::to_chars gives, a new
// section still gets its header, and a key or section the writers refuse
// writes nothing, whichever typed writer is asked.
TEST(SectionItemDatei, TypedValuesWriteTheirTextsAndRefuseBadKeys) {
    std::vector<int64_t> numbers = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    // Every power of ten an int64_t holds (the last is 10^18), with its
    // neighbours.
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t n : {power - 1, power, power + 1})
            numbers.insert(numbers.end(), {n, -n});
        if (power > INT64_MAX / 10)
            break;
    }
    for (int k = 0; k < 63; ++k)
        for (const int64_t n : {(int64_t(1) << k) - 1, int64_t(1) << k})
            numbers.insert(numbers.end(), {n, -n});
    const auto text = [](int64_t Value) {
        char digits[24];
        return QString::fromLatin1(digits, std::to_chars(digits, digits + sizeof digits, Value).ptr - digits);
    };
    QString expected = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n");
    const QString name = SectionTestFile(QStringLiteral("typed.txt"));
    TLogCapture log;
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            // A section of its own every few numbers.
            const QString section = QStringLiteral("N") + QString::number(i / 5);
            if (i % 5 == 0) {
                expected += QLatin1Char('[') + section + QStringLiteral("]\r\n");
            }
            const QString key = QStringLiteral("I") + QString::number(i);
            f.WriteInteger(section, key, numbers[i]);
            expected += key + QLatin1Char('=') + text(numbers[i]) + QStringLiteral("\r\n");
        }
        for (const QString& bad : {QStringLiteral("a=b"), QStringLiteral("[T]"), QStringLiteral("k\nX"),
                                   QStringLiteral("k\rX"), QStringLiteral("kkkkkkkkkk=")}) {
            f.WriteInteger(QStringLiteral("Typed"), bad, 1);
            f.WriteBoolean(QStringLiteral("Typed"), bad, true);
            f.WriteFloat(QStringLiteral("Typed"), bad, 1.5);
        }
        f.WriteInteger(QStringLiteral("Typed\r\n[U]"), QStringLiteral("k"), 1);
        f.WriteBoolean(QStringLiteral("Typed\n"), QStringLiteral("k"), true);
        f.WriteFloat(QStringLiteral("Typed\r"), QStringLiteral("k"), 1.5);
        f.WriteBoolean(QStringLiteral("Typed"), QStringLiteral("Yes"), true);
        f.WriteBoolean(QStringLiteral("Typed"), QStringLiteral("No"), false);
        f.WriteFloat(QStringLiteral("Typed"), QStringLiteral("Float"), -0.00001);
        f.WriteInteger(QStringLiteral("Typed"), QString(), 3);
        expected += QStringLiteral("[Typed]\r\nYes=1\r\nNo=0\r\nFloat=-0.00001\r\n=3\r\n");
    }));
    EXPECT_EQ(SectionTestReadAll(name), SectionUtf16(expected));
    EXPECT_TRUE(log.Contains(QStringLiteral("TSectionItemDatei.WriteItem(Typed, a=b) refused")));
}

TEST(SectionItemDatei, DamagedRectangleGivesTheDefault) {
    const QString name = SectionTestFile(QStringLiteral("rect.txt"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("Bad"), QStringLiteral("1;x;3;4;"));
        f.WriteString(QStringLiteral("S"), QStringLiteral("Short"), QStringLiteral("1;2;3;"));
        f.WriteString(QStringLiteral("S"), QStringLiteral("NoTail"), QStringLiteral("1;2;3;4"));
    }));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    TLogCapture log;
    const TRect def{9, 9, 9, 9};
    EXPECT_EQ(f.ReadTRect(QStringLiteral("S"), QStringLiteral("Bad"), def), def);
    EXPECT_EQ(f.ReadTRect(QStringLiteral("S"), QStringLiteral("Short"), def), def);
    EXPECT_EQ(f.ReadTRect(QStringLiteral("S"), QStringLiteral("NoTail"), def), (TRect{1, 2, 3, 4}));
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadTRect(S, Bad) damaged value")));
}

TEST(SectionItemDatei, MissingFileFiresTheNewFileEventAndStaysIdle) {
    TSectionItemDatei f;
    int fired = 0;
    f.OnIsNewFile = [&](TSectionItemDatei& Sender) {
        EXPECT_EQ(&Sender, &f);
        ++fired;
    };
    f.SetDateiName(SectionTestFile(QStringLiteral("nothing.txt")));
    f.SetMode(pdmReading);
    EXPECT_EQ(f.Mode(), pdmIdle);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_EQ(f.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 5), 5);
}

TEST(SectionItemDatei, SwitchingFromWritingToReadingCompletesTheSave) {
    const QString name = SectionTestFile(QStringLiteral("switch.txt"));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmWriting);
    f.WriteInteger(QStringLiteral("S"), QStringLiteral("k"), 12);
    EXPECT_FALSE(QFile::exists(name)); // nothing reaches the file before the end
    EXPECT_EQ(f.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), -1), -1);
    f.SetDateiName(SectionTestFile(QStringLiteral("other.txt"))); // ignored while busy
    EXPECT_EQ(f.DateiName(), name);
    f.SetMode(pdmReading);
    EXPECT_EQ(f.Mode(), pdmReading);
    EXPECT_EQ(f.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), -1), 12);
    EXPECT_FALSE(f.IsReadOnly());

    // Another stream holding the file makes it count as read-only.
    f.SetMode(pdmIdle);
    TZRLFileStream holder(name, fmOpenReadWrite);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_TRUE(f.IsReadOnly());
}

TEST(SectionItemDatei, SaveStoppedBeforeTheRenameKeepsTheOldFile) {
    const QString name = SectionTestFile(QStringLiteral("keep.mp"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("old"));
    }));
    const QByteArray old = SectionTestReadAll(name);

    TLogCapture log;
    SetSectionFileReplaceHookForTesting(&SectionReplaceRefused);
    EXPECT_FALSE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("new"));
    }));
    SetSectionFileReplaceHookForTesting(nullptr);
    EXPECT_EQ(SectionTestReadAll(name), old);
    EXPECT_TRUE(marlith::test::ReadUtf16File(name + QStringLiteral("_Backup_Actual"))
                    .contains(QStringLiteral("gen=new")));
    EXPECT_TRUE(log.Contains(QStringLiteral("Messagebox [Program error - Saving failed for: ")));
    EXPECT_EQ(
        QDir(SectionTestFile(QString())).entryList(QStringList{QStringLiteral("keep.mp.*")}, QDir::Files),
        QStringList());

    // The process ending between writing and renaming leaves the old file too.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            SetSectionFileReplaceHookForTesting(&SectionReplaceCrashes);
            SectionWrite(name, [](TSectionItemDatei& f) {
                f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("crash"));
            });
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(SectionTestReadAll(name), old);
    EXPECT_TRUE(marlith::test::ReadUtf16File(name + QStringLiteral("_Backup_Actual"))
                    .contains(QStringLiteral("gen=crash")));
}

TEST(SectionItemDatei, SaveKilledAtEachStepLeavesTheOldOrTheNewFileWhole) {
    const QString name = SectionTestFile(QStringLiteral("killed.mp"));
    const QString saving = name + QStringLiteral("_Backup_Actual");
    const auto content = [](const char* Generation) {
        return [Generation](TSectionItemDatei& f) {
            for (int i = 0; i < 3000; ++i)
                f.WriteString(QStringLiteral("S"), QString::number(i), QLatin1String(Generation));
        };
    };
    const QString reference = SectionTestFile(QStringLiteral("killed-reference.mp"));
    ASSERT_TRUE(SectionWrite(reference, content("new")));
    const QByteArray fresh = SectionTestReadAll(reference);
    ASSERT_TRUE(SectionWrite(name, content("old")));
    const QByteArray old = SectionTestReadAll(name);
    ASSERT_NE(old, fresh);

    const auto killedSave = [&](int Step) {
        EXPECT_EXIT(
            {
                SectionKillAtStep.store(Step);
                SetSectionFileReplaceHookForTesting(&SectionReplaceKilled);
                SectionWrite(name, content("new"));
                ::_exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
    };
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int step = sfsNewFileCreated; step <= sfsFolderSynced; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(SectionWrite(name, content("old")));
        killedSave(step);
        const QByteArray real = SectionTestReadAll(name);
        const QByteArray companion = SectionTestReadAll(saving);
        EXPECT_EQ(real, step >= sfsRealFileReplaced ? fresh : old);
        EXPECT_TRUE(companion == old || companion == fresh);

        // What a stop left behind is never written in place by the next
        // save: stopped in the middle, it leaves both names as they were.
        killedSave(sfsHalfWritten);
        EXPECT_EQ(SectionTestReadAll(name), real);
        EXPECT_EQ(SectionTestReadAll(saving), companion);

        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        EXPECT_EQ(f.ReadString(QStringLiteral("S"), QStringLiteral("2999"), QString()),
                  real == fresh ? QStringLiteral("new") : QStringLiteral("old"));
        f.SetMode(pdmIdle);
        ASSERT_TRUE(SectionWrite(name, content("new")));
        EXPECT_EQ(SectionTestReadAll(name), fresh);
        EXPECT_EQ(SectionTestReadAll(saving), fresh);
    }
}

// A caller that reports a failed save itself (the project saved while the
// show plays) gets the failure logged, not asked about in a modal box; the
// next save asks again.
TEST(SectionItemDatei, ASaveFailureOnlyLoggedOpensNoMessageBoxAndIsForgottenAfterwards) {
    const QString name = SectionTestFile(QStringLiteral("quiet.mp"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("old"));
    }));
    const QByteArray old = SectionTestReadAll(name);
    SetSectionFileReplaceHookForTesting(&SectionReplaceRefused);
    TSectionItemDatei f;
    f.SetDateiName(name);
    const struct {
        const char* Name;
        bool LogOnly;
        bool BoxExpected;
    } cases[] = {{"logged only", true, false}, {"flag forgotten after the first", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        f.SetMode(pdmWriting);
        if (c.LogOnly)
            f.LogSaveFailureOnly = true;
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("new"));
        f.SetMode(pdmIdle);
        EXPECT_FALSE(f.LastSaveSucceeded());
        EXPECT_FALSE(f.LogSaveFailureOnly);
        EXPECT_EQ(SectionTestReadAll(name), old);
        EXPECT_EQ(log.Contains(QStringLiteral("Messagebox [Program error - Saving failed for: ")), c.BoxExpected);
        EXPECT_EQ(log.Contains(QStringLiteral("Program error: Saving failed for: ")), !c.BoxExpected);
    }
    SetSectionFileReplaceHookForTesting(nullptr);
}

// A save that fails while the main thread holds a program lock (a save from
// the menu reads the command lists under their access) asks only once the
// save has returned: a question under the lock fails the test (the test
// main's modal-lock hook).
TEST(SectionItemDatei, ASaveFailureUnderAProgramLockAsksOnceTheSaveReturned) {
    const QString name = SectionTestFile(QStringLiteral("locked.mp"));
    SetSectionFileReplaceHookForTesting(&SectionReplaceRefused);
    TLogCapture log;
    {
        NoteProgramLockHeld("command lists", true);
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("new"));
        f.SetMode(pdmIdle);
        NoteProgramLockHeld("command lists", false);
        EXPECT_FALSE(f.LastSaveSucceeded());
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("Program error: Saving failed for: ")));
    EXPECT_FALSE(log.Contains(QStringLiteral("Messagebox [Program error - Saving failed for: ")));
    EXPECT_TRUE(WaitFor([&] { return log.Contains(QStringLiteral("Messagebox [Program error - Saving failed for: ")); }));
    SetSectionFileReplaceHookForTesting(nullptr);
}

// A writing that cannot even start does not answer with the success of the
// save before it.
TEST(SectionItemDatei, AWritingThatCannotStartIsNoSuccess) {
    const QString name = SectionTestFile(QStringLiteral("started.mp"));
    TSectionItemDatei f;
    f.SetDateiName(name);
    ASSERT_TRUE(f.PrepareWriting());
    f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("1"));
    f.ResetMode();
    ASSERT_TRUE(f.LastSaveSucceeded());
    // Its folder is a file now.
    f.SetDateiName(name + QStringLiteral("/inside.mp"));
    EXPECT_FALSE(f.PrepareWriting());
    f.ResetMode();
    EXPECT_FALSE(f.LastSaveSucceeded());
}

TEST(SectionItemDatei, FullDiskWhileWritingKeepsTheOldFile) {
    const QString name = SectionTestFile(QStringLiteral("full.mp"));
    ASSERT_TRUE(SectionWrite(name, [](TSectionItemDatei& f) {
        f.WriteString(QStringLiteral("S"), QStringLiteral("gen"), QStringLiteral("old"));
    }));
    const QByteArray old = SectionTestReadAll(name);

    // A file-size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A few lines the disk refuses only when the writing ends; many lines
    // already while they are written, piece by piece: at the first piece
    // (written by the saving thread) or at a later one (written by the
    // writer thread while the next piece is collected).
    struct TCase {
        int Lines;
        rlim_t Limit;
    };
    for (const TCase c : {TCase{200, 4096}, TCase{60000, 4096}, TCase{100000, rlim_t(3) << 19}}) {
        const int lines = c.Lines;
        SCOPED_TRACE(testing::Message() << lines << " lines, limit " << c.Limit);
        TLogCapture log;
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        rlimit small = previous;
        small.rlim_cur = c.Limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        for (int i = 0; i < lines; ++i)
            f.WriteString(QStringLiteral("S"), QString::number(i), QString(20, QLatin1Char('v')));
        const bool failedWhileWriting = log.Contains(QStringLiteral("failed: "));
        f.SetMode(pdmIdle);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
        EXPECT_EQ(failedWhileWriting, lines > 200);
        EXPECT_FALSE(f.LastSaveSucceeded());
        EXPECT_EQ(SectionTestReadAll(name), old);
        EXPECT_TRUE(log.Contains(QStringLiteral("Saving failed for: ")));
        EXPECT_FALSE(QFile::exists(f.SavingDateiName() + QStringLiteral("_New")));
    }
}

TEST(SectionItemDatei, ProgressModeDrivesTheSharedProgressWindow) {
    const QString name = SectionTestFile(QStringLiteral("progress.txt"));
    TRecordingProgress progress;
    SetProgressDialogHook(&progress);
    StartupFinished.store(true);
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        f.ShowProgressBar_Mode = true;
        f.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 1);
        f.WriteInteger(QStringLiteral("B"), QStringLiteral("k"), 2);
        // A large file names one section of many: the first and every
        // 4096th.
        for (int i = 2; i <= 8192; ++i)
            f.WriteInteger(QStringLiteral("S%1").arg(i), QStringLiteral("k"), i);
        f.SetMode(pdmIdle);
        EXPECT_FALSE(f.ShowProgressBar_Mode);
    }
    EXPECT_EQ(progress.Showing, 0);
    EXPECT_EQ(progress.Calls.count(QStringLiteral("Show")), 1);
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Titel:Saving: progress.txt")));
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Text2:Press ESC to stop")));
    // The step texts the window was given.
    const auto stepTexts = [&] { return progress.Calls.filter(QRegularExpression(QStringLiteral("^Text1:"))); };
    EXPECT_EQ(stepTexts(), (QStringList{QStringLiteral("Text1:Writing Section[A]"),
                                         QStringLiteral("Text1:Writing Section[S4096]"),
                                         QStringLiteral("Text1:Writing Section[S8192]")}));

    progress.Calls.clear();
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        f.ShowProgressBar_Mode = true;
        EXPECT_EQ(f.ReadInteger(QStringLiteral("B"), QStringLiteral("k"), 0), 2);
        EXPECT_EQ(f.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 1);
        EXPECT_EQ(progress.Showing, 1);
    } // leaving the file hides the window again
    EXPECT_EQ(progress.Showing, 0);
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Titel:Loading: progress.txt")));
    EXPECT_TRUE(
        progress.Calls.contains(QStringLiteral("Text1:Searching section[B]... (Adding[A] to cache)")));
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Text1:Reading section[B]...")));
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Text1:Reading cached section[A]...")));
    EXPECT_TRUE(progress.Calls.contains(QStringLiteral("Max:") + QString::number(QFileInfo(name).size())));

    // Read in order, a large file names one section of many as well.
    progress.Calls.clear();
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        f.ShowProgressBar_Mode = true;
        EXPECT_EQ(f.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 1);
        EXPECT_EQ(f.ReadInteger(QStringLiteral("B"), QStringLiteral("k"), 0), 2);
        for (int i = 2; i <= 8192; ++i) {
            EXPECT_EQ(f.ReadInteger(QStringLiteral("S%1").arg(i), QStringLiteral("k"), 0), i);
        }
    }
    EXPECT_EQ(stepTexts(), (QStringList{QStringLiteral("Text1:Reading section[A]..."),
                                      QStringLiteral("Text1:Reading section[S4096]..."),
                                      QStringLiteral("Text1:Reading section[S8192]...")}));

    // Nothing shows while the program starts.
    StartupFinished.store(false);
    progress.Calls.clear();
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmReading);
        f.ShowProgressBar_Mode = true;
        f.ReadInteger(QStringLiteral("B"), QStringLiteral("k"), 0);
    }
    EXPECT_TRUE(progress.Calls.isEmpty());
    SetProgressDialogHook(nullptr);
}

namespace {

// Random texts made of the characters that stress the line format.
QString SectionRandomText(std::mt19937_64& Random) {
    static const char16_t alphabet[] = {u'a', u'Z', u' ', u'=', u'[', u']', u'\r', u'\n', u';',
                                        u'0', 0x00FC, 0x20AC, 0xD83C, 0xDFB5};
    QString text;
    const int length = int(Random() % 40);
    for (int i = 0; i < length; ++i) {
        const size_t k = Random() % (std::size(alphabet) - 1);
        if (alphabet[k] == 0xD83C) // keep the surrogate pair whole
            text.append(QChar(0xD83C)).append(QChar(0xDFB5));
        else
            text.append(QChar(alphabet[k]));
    }
    return text;
}

double SectionRandomFinite(std::mt19937_64& Random) {
    for (;;) {
        const uint64_t bits = Random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            return value;
    }
}

} // namespace

TEST(SectionItemDatei, RandomValuesReadBackAsWritten) {
    std::mt19937_64 random(20261214);
    struct Values {
        double Exact; // fifteen significant digits: must read back bit for bit
        double Any;   // any double: reads back as its fifteen-digit text
        QString Text;
        TDynByteArray Bytes;
    };
    std::vector<Values> values(300);
    for (Values& v : values) {
        const QString digits = QString::number(int64_t(1 + random() % 999999999999999ULL)) + QStringLiteral("E") +
                               QString::number(int(random() % 590) - 300);
        v.Exact = digits.toDouble() * (random() % 2 ? -1 : 1);
        v.Any = SectionRandomFinite(random);
        v.Text = SectionRandomText(random);
        v.Bytes.resize(1 + random() % 1000);
        for (uint8_t& b : v.Bytes)
            b = uint8_t(random());
    }
    const QString name = SectionTestFile(QStringLiteral("random.txt"));
    ASSERT_TRUE(SectionWrite(name, [&](TSectionItemDatei& f) {
        for (size_t i = 0; i < values.size(); ++i) {
            const QString section = QStringLiteral("V") + QString::number(i);
            f.WriteFloat(section, QStringLiteral("Exact"), values[i].Exact);
            f.WriteFloat(section, QStringLiteral("Any"), values[i].Any);
            f.WriteText(section, QStringLiteral("Text"), values[i].Text);
            f.WriteByteArray(section, QStringLiteral("Bytes"), values[i].Bytes);
        }
    }));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    for (size_t i = 0; i < values.size(); ++i) {
        const QString section = QStringLiteral("V") + QString::number(i);
        const Values& v = values[i];
        const double exact = f.ReadFloat(section, QStringLiteral("Exact"), -1);
        EXPECT_EQ(std::memcmp(&exact, &v.Exact, sizeof exact), 0) << v.Exact << " read " << exact;
        const double any = f.ReadFloat(section, QStringLiteral("Any"), -1);
        EXPECT_EQ(TSectionItemDatei::FloatToText(any), TSectionItemDatei::FloatToText(v.Any)) << v.Any;
        EXPECT_LE(std::fabs(any - v.Any), std::fabs(v.Any) * 1e-14) << v.Any;
        EXPECT_EQ(f.ReadText(section, QStringLiteral("Text"), QStringLiteral("<none>")), v.Text) << i;
        TDynByteArray bytes;
        EXPECT_TRUE(f.ReadByteArray(section, QStringLiteral("Bytes"), bytes)) << i;
        EXPECT_EQ(bytes, v.Bytes) << i;
    }
}

// Content of several megabytes, part of it written out early by asking
// WriteFailed in the middle (its pages are then given back) and more added
// after that: the file holds every line once, in order.
TEST(SectionItemDatei, LargeContentWrittenOutInTheMiddleReadsBackWhole) {
    const QString name = SectionTestFile(QStringLiteral("large.txt"));
    constexpr int sections = 60000; // about 6 MB of UTF-16
    const QString padding(20, QLatin1Char('x'));
    const auto section = [](int i) { return QStringLiteral("Command_") + QString::number(i); };
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        ASSERT_TRUE(f.PrepareWriting());
        for (int i = 0; i < sections; ++i) {
            f.WriteInteger(section(i), QStringLiteral("StartTime"), int64_t(i) * 10000000);
            f.WriteFloat(section(i), QStringLiteral("Volume"), i / 7.0);
            f.WriteString(section(i), QStringLiteral("Text"), padding);
            if (i == sections / 3 || i == sections / 3 + 1 || i == 2 * sections / 3) {
                ASSERT_FALSE(f.WriteFailed());
            }
        }
        f.SetMode(pdmIdle);
        ASSERT_TRUE(f.LastSaveSucceeded());
    }
    EXPECT_EQ(SectionTestReadAll(name), SectionTestReadAll(name + QStringLiteral("_Backup_Actual")));
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    for (int i = 0; i < sections; ++i) {
        ASSERT_EQ(f.ReadInteger(section(i), QStringLiteral("StartTime"), -1), int64_t(i) * 10000000) << i;
        ASSERT_EQ(f.ReadFloat(section(i), QStringLiteral("Volume"), -1), TSectionItemDatei::FloatToText(i / 7.0).toDouble()) << i;
        ASSERT_EQ(f.ReadString(section(i), QStringLiteral("Text"), QString()), padding) << i;
    }
}

// A save goes to its new file while it is being written, and the file is
// still the exact lines written, across every piece.
TEST(SectionItemDatei, ALargeSaveGoesToItsNewFileAsItIsWritten) {
    const QString name = SectionTestFile(QStringLiteral("streamed.txt"));
    constexpr int sections = 40000; // about 5 MB of UTF-16
    QString expected = QStringLiteral("[KTR-FileSettings]\r\nIs-WideStringFile=1\r\n");
    const auto section = [](int i) { return QStringLiteral("Command_") + QString::number(i); };
    const auto text = [](int i) { return QStringLiteral("cue \u00e9 ") + QString(i % 37, QLatin1Char('x')); };
    TSectionItemDatei f;
    f.SetDateiName(name);
    ASSERT_TRUE(f.PrepareWriting());
    const QString fresh = f.SavingDateiName() + QStringLiteral("_New");
    int64_t writtenAtThreeQuarters = -1;
    int64_t madeAtThreeQuarters = -1;
    for (int i = 0; i < sections; ++i) {
        f.WriteInteger(section(i), QStringLiteral("StartTime"), int64_t(i) * 10000000);
        f.WriteString(section(i), QStringLiteral("Text"), text(i));
        expected += QStringLiteral("[%1]\r\nStartTime=%2\r\nText=%3\r\n")
                        .arg(section(i))
                        .arg(int64_t(i) * 10000000)
                        .arg(text(i));
        if (i == sections * 3 / 4) {
            writtenAtThreeQuarters = QFileInfo(fresh).size();
            madeAtThreeQuarters = int64_t(expected.size()) * 2;
        }
    }
    // Three quarters of the content are about 3.7 MB: all but the piece
    // being collected and the one the writer thread may still be writing
    // (a quarter of a megabyte each) are in the file.
    EXPECT_GT(writtenAtThreeQuarters, int64_t(3) << 19);
    EXPECT_LT(writtenAtThreeQuarters, madeAtThreeQuarters);
    f.SetMode(pdmIdle);
    ASSERT_TRUE(f.LastSaveSucceeded());
    EXPECT_EQ(SectionTestReadAll(name), SectionUtf16(expected));
    EXPECT_EQ(SectionTestReadAll(name + QStringLiteral("_Backup_Actual")), SectionUtf16(expected));
    EXPECT_FALSE(QFile::exists(fresh));
}

// Lines written straight into a file, and the same lines split at every two
// places into two pieces (each filled on a thread of its own) added after
// the first part: the same bytes, the same log lines in the same order and
// the same progress texts. A piece begun after another section than the
// file's current one is not added and leaves the file as it was.
TEST(SectionItemDatei, PiecesAddedInOrderGiveTheFileTheirLinesWouldHaveGiven) {
    struct TStep {
        std::function<void(TSectionItemDatei&)> Write;
        QString SectionAfter; // the file's current section once written
    };
    const QString big(150000, QChar(0x00E9));
    const std::vector<TStep> steps = {
        {[](TSectionItemDatei& F) { F.WriteInteger(QStringLiteral("A"), QStringLiteral("k"), 1); },
         QStringLiteral("A")},
        {[](TSectionItemDatei& F) { F.WriteString(QStringLiteral("A"), QStringLiteral("s"), QStringLiteral("x=y")); },
         QStringLiteral("A")},
        {[](TSectionItemDatei& F) {
             F.WriteText(QStringLiteral("B"), QStringLiteral("t"), QStringLiteral("one\r\ntwo\nthree"));
         },
         QStringLiteral("B")},
        // Refused: written nowhere, logged.
        {[](TSectionItemDatei& F) { F.WriteString(QStringLiteral("B"), QStringLiteral("[bad"), QStringLiteral("v")); },
         QStringLiteral("B")},
        // The same section but for the case of a letter: no new header.
        {[](TSectionItemDatei& F) { F.WriteFloat(QStringLiteral("b"), QStringLiteral("f"), 0.25); },
         QStringLiteral("B")},
        {[](TSectionItemDatei& F) { F.WriteBoolean(QStringLiteral("C\nD"), QStringLiteral("x"), true); },
         QStringLiteral("B")},
        // A section written again after another one.
        {[](TSectionItemDatei& F) { F.WriteInteger(QStringLiteral("A"), QStringLiteral("again"), -2); },
         QStringLiteral("A")},
        {[](TSectionItemDatei& F) { F.WriteString(QString(), QStringLiteral("e"), QString()); }, QString()},
        // More than a piece of the new file in one line.
        {[&](TSectionItemDatei& F) { F.WriteString(QStringLiteral("Big"), QStringLiteral("v"), big); },
         QStringLiteral("Big")},
        {[](TSectionItemDatei& F) { F.WriteInteger(QStringLiteral("Big"), QStringLiteral("n"), INT64_MIN); },
         QStringLiteral("Big")},
        // Enough sections for the progress window to name more than the
        // first.
        {[](TSectionItemDatei& F) {
             for (int i = 0; i < 4200; ++i)
                 F.WriteInteger(QStringLiteral("S%1").arg(i), QStringLiteral("k"), i);
         },
         QStringLiteral("S4199")},
        {[](TSectionItemDatei& F) { F.WriteInteger(QStringLiteral("S4199"), QStringLiteral("last"), 7); },
         QStringLiteral("S4199")},
    };
    const QString name = SectionTestFile(QStringLiteral("pieces.txt"));
    TRecordingProgress progress;
    SetProgressDialogHook(&progress);
    StartupFinished.store(true);
    struct TSaved {
        QByteArray Bytes;
        QStringList Log;
        QStringList Texts;
    };
    // Steps [0, First) straight into the file, [First, Second) and
    // [Second, end) each in a piece (First = Second = end: no piece).
    const auto save = [&](size_t First, size_t Second) {
        TSaved saved;
        progress.Calls.clear();
        TLogCapture log;
        TSectionItemDatei f;
        f.SetDateiName(name);
        EXPECT_TRUE(f.PrepareWriting());
        f.ShowProgressBar_Mode = true;
        for (size_t i = 0; i < First; ++i)
            steps[i].Write(f);
        for (const auto& [from, to] : {std::pair{First, Second}, std::pair{Second, steps.size()}}) {
            if (from == to)
                continue;
            const QString before = from == 0 ? QStringLiteral("KTR-FileSettings") : steps[from - 1].SectionAfter;
            TSectionItemDatei piece;
            std::thread([&] {
                piece.BeginPiece(before, true);
                for (size_t i = from; i < to; ++i)
                    steps[i].Write(piece);
            }).join();
            const QByteArray held = SectionTestReadAll(f.SavingDateiName() + QStringLiteral("_New"));
            EXPECT_FALSE(f.AppendPiece(piece, before + QStringLiteral("x")));
            EXPECT_EQ(SectionTestReadAll(f.SavingDateiName() + QStringLiteral("_New")), held);
            EXPECT_TRUE(f.AppendPiece(piece, before));
            piece.EndPiece();
        }
        f.SetMode(pdmIdle);
        EXPECT_TRUE(f.LastSaveSucceeded());
        saved.Bytes = SectionTestReadAll(name);
        for (const QString& line : log.Lines())
            if (line.contains(QLatin1String("TSectionItemDatei")))
                saved.Log << line;
        saved.Texts = progress.Calls.filter(QRegularExpression(QStringLiteral("^Text1:")));
        return saved;
    };
    const TSaved plain = save(steps.size(), steps.size());
    ASSERT_EQ(plain.Log.size(), 2) << plain.Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(plain.Texts, (QStringList{QStringLiteral("Text1:Writing Section[A]"),
                                        QStringLiteral("Text1:Writing Section[S4091]")}));
    for (size_t first = 0; first <= steps.size(); ++first)
        for (size_t second = first; second <= steps.size(); ++second) {
            SCOPED_TRACE(testing::Message() << "pieces from step " << first << " and " << second);
            const TSaved pieces = save(first, second);
            EXPECT_TRUE(pieces.Bytes == plain.Bytes);
            EXPECT_EQ(pieces.Log, plain.Log);
            EXPECT_EQ(pieces.Texts, plain.Texts);
        }
    SetProgressDialogHook(nullptr);
    StartupFinished.store(false);
}
