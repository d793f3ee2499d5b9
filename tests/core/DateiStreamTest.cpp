#include "CoreLogCapture.h"
#include "core/Datei_Stream.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace marlith;
using marlith::test::TestHome;
using marlith::test::TLogCapture;

namespace {

QString StreamTestFile(const char* Name) {
    const QString dir = TestHome() + QStringLiteral("/stream");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(Name);
}

QByteArray StreamTestReadAll(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void StreamTestWriteAll(const QString& FileName, const QByteArray& Bytes) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

QString StreamFixture(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/core/") + QLatin1String(Name);
}

TDynByteArray StreamBigBytes(int Count) {
    TDynByteArray data(size_t(Count), 0);
    for (int i = 0; i < Count; ++i)
        data[size_t(i)] = uint8_t((i * 7 + 3) % 256);
    return data;
}

const QString StreamFixtureText =
    QStringLiteral("Gr\u00fc\u00dfe \u2013 ok ") + QString::fromUtf8("\xF0\x9F\x8E\xAC");

// Writes the values of stream_values.bin in its order.
void StreamWriteFixtureValues(TZRLFileStream& s) {
    s.WriteShortInt(-5);
    s.WriteByte(200);
    s.WriteSmallInt(-1234);
    s.WriteWord(54321);
    s.WriteInteger(-123456789);
    s.WriteInt64(-1234567890123456789LL);
    s.WriteFloat(3.14159);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString(StreamFixtureText);
    s.WriteString(QString());
    s.WriteIndexString(QStringLiteral("Track"));
    s.WriteByteArray(StreamBigBytes(1200));
    s.WriteByteArray({});
}

class TMessageBoxCounter {
public:
    TMessageBoxCounter() {
        Count().store(0);
        SetMessageBoxHook(&Hook);
    }
    ~TMessageBoxCounter() { SetMessageBoxHook(nullptr); }
    static std::atomic<int>& Count() {
        static std::atomic<int> count{0};
        return count;
    }

private:
    static int Hook(const QString&, const QString&, uint32_t, int) {
        ++Count();
        return IDOK;
    }
};

} // namespace

TEST(ZRLFileStream, FixtureReadsBackExactlyAndWritesByteForByte) {
    {
        TZRLFileStream s(StreamFixture("stream_values.bin"), fmOpenRead);
        ASSERT_TRUE(s.IsOpen());
        EXPECT_EQ(s.ReadShortInt(), -5);
        EXPECT_EQ(s.ReadByte(), 200);
        EXPECT_EQ(s.ReadSmallInt(), -1234);
        EXPECT_EQ(s.ReadWord(), 54321);
        EXPECT_EQ(s.ReadInteger(), -123456789);
        EXPECT_EQ(s.ReadInt64(), -1234567890123456789LL);
        EXPECT_EQ(s.ReadFloat(), 3.14159);
        EXPECT_TRUE(s.ReadBoolean());
        EXPECT_FALSE(s.ReadBoolean());
        EXPECT_EQ(s.ReadString(), StreamFixtureText);
        EXPECT_EQ(s.ReadString(), QString());
        EXPECT_TRUE(s.ReadIndexString(QStringLiteral("TRACK")));
        TDynByteArray big;
        ASSERT_TRUE(s.ReadByteArray(big));
        EXPECT_EQ(big, StreamBigBytes(1200));
        TDynByteArray empty{1, 2};
        EXPECT_TRUE(s.ReadByteArray(empty));
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(s.Position(), s.Size());
        // Past the end every fixed-size value reads as 0.
        EXPECT_EQ(s.ReadInteger(), 0);
        EXPECT_EQ(s.ReadInt64(), 0);
    }
    const QString written = StreamTestFile("values.bin");
    {
        TZRLFileStream s(written, fmCreate);
        ASSERT_TRUE(s.IsOpen());
        StreamWriteFixtureValues(s);
        EXPECT_TRUE(s.IsDirty());
        EXPECT_EQ(s.Size(), 1288); // the cached size follows the writes
    }
    EXPECT_EQ(StreamTestReadAll(written), StreamTestReadAll(StreamFixture("stream_values.bin")));
}

TEST(ZRLFileStream, ModeReduction) {
    const struct {
        uint16_t Mode, Reduced;
    } cases[] = {
        {fmOpenRead, fmOpenRead},
        {fmOpenWrite, fmOpenWrite},
        {fmOpenReadWrite, fmOpenReadWrite},
        {3, fmOpenReadWrite},
        {fmOpenReadWrite | fmShareDenyWrite, fmOpenReadWrite},
        {fmOpenRead | fmShareDenyNone, fmOpenRead},
        {fmCreate, fmCreate},
        {fmCreate | fmShareExclusive, fmCreate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReduceFileStreamMode(c.Mode), c.Reduced) << std::hex << c.Mode;
}

TEST(ZRLFileStream, StringCountsAreCheckedAgainstTheBytesLeft) {
    // A count of 10 code units needs 20 bytes; a damaged count is logged and
    // marks the stream failed, an empty string does not.
    const struct {
        qint32 Count;
        int BytesLeft;
        bool Whole;
    } cases[] = {{10, 19, false}, {10, 20, true}, {10, 0, false}, {-1, 8, false}, {0, 8, true}};
    for (const auto& c : cases) {
        const QString name = StreamTestFile("count.bin");
        QByteArray bytes(4, 0);
        std::memcpy(bytes.data(), &c.Count, 4);
        for (int i = 0; i < c.BytesLeft; ++i)
            bytes.append(i % 2 == 0 ? 'a' : '\0');
        StreamTestWriteAll(name, bytes);
        TLogCapture log;
        TZRLFileStream s(name, fmOpenRead);
        const QString text = s.ReadString();
        EXPECT_EQ(s.ReadFailed(), !c.Whole) << c.Count << " " << c.BytesLeft;
        EXPECT_EQ(log.Contains(QStringLiteral("ZRLFileStream: |ReadString(") + name), !c.Whole) << c.BytesLeft;
        EXPECT_EQ(text, c.Whole ? QString(c.Count, QLatin1Char('a')) : QString()) << c.BytesLeft;
        EXPECT_EQ(s.Position(), 4 + (c.Whole ? 2 * c.Count : 0)) << c.BytesLeft;
    }
}

TEST(ZRLFileStream, ValuesCutShortReadAsZeroAndAreReported) {
    // Three bytes of an Integer, five of an Int64 or Float, one of a Word:
    // never a mix of file bytes and zeros.
    const struct {
        int Bytes;
        const char* What;
        std::function<bool(TZRLFileStream&)> ReadsZero;
    } cases[] = {
        {3, "ReadInteger(", [](TZRLFileStream& s) { return s.ReadInteger() == 0; }},
        {7, "ReadInt64(", [](TZRLFileStream& s) { return s.ReadInt64() == 0; }},
        {5, "ReadFloat(", [](TZRLFileStream& s) { return s.ReadFloat() == 0.0; }},
        {1, "ReadWord(", [](TZRLFileStream& s) { return s.ReadWord() == 0; }},
        {1, "ReadSmallInt(", [](TZRLFileStream& s) { return s.ReadSmallInt() == 0; }},
        {0, "ReadByte(", [](TZRLFileStream& s) { return s.ReadByte() == 0; }},
        {0, "ReadBoolean(", [](TZRLFileStream& s) { return !s.ReadBoolean(); }},
    };
    for (const auto& c : cases) {
        const QString name = StreamTestFile("short.bin");
        StreamTestWriteAll(name, QByteArray(c.Bytes, '\x7F'));
        TLogCapture log;
        TZRLFileStream s(name, fmOpenRead);
        EXPECT_TRUE(c.ReadsZero(s)) << c.What;
        EXPECT_TRUE(s.ReadFailed()) << c.What;
        EXPECT_TRUE(log.Contains(QStringLiteral("ZRLFileStream: |") + QLatin1String(c.What) + name)) << c.What;
    }
    // Whole values leave the stream unmarked.
    const QString name = StreamTestFile("whole.bin");
    StreamTestWriteAll(name, QByteArray("\x2A\0\0\0", 4));
    TZRLFileStream s(name, fmOpenRead);
    EXPECT_EQ(s.ReadInteger(), 42);
    EXPECT_FALSE(s.ReadFailed());
}

TEST(ZRLFileStream, DamagedByteArrayCountsGiveAnEmptyArrayAndALogLine) {
    const struct {
        qint32 Count;
        int BytesLeft;
    } cases[] = {{-1, 10}, {-2000000000, 0}, {2000000000, 16}, {17, 16}};
    for (const auto& c : cases) {
        const QString name = StreamTestFile("bytes.bin");
        QByteArray bytes(4, 0);
        std::memcpy(bytes.data(), &c.Count, 4);
        bytes.append(QByteArray(c.BytesLeft, 'x'));
        StreamTestWriteAll(name, bytes);
        TLogCapture log;
        TZRLFileStream s(name, fmOpenRead);
        TDynByteArray value{1, 2, 3};
        EXPECT_FALSE(s.ReadByteArray(value)) << c.Count;
        EXPECT_TRUE(value.empty());
        EXPECT_EQ(s.Position(), 4);
        EXPECT_TRUE(log.Contains(QStringLiteral("ZRLFileStream: |ReadByteArray(") + name))
            << log.Lines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ZRLFileStream, ReadWriteRequestFallsBackToReadOnlyWhenTheFileIsTaken) {
    const QString name = StreamTestFile("shared.bin");
    StreamTestWriteAll(name, QByteArray("\x2A\0\0\0", 4));
    TLogCapture log;
    TZRLFileStream reader(name, fmOpenRead);
    ASSERT_TRUE(reader.IsOpen());

    // Another reader holds the file: read and write is refused, reading works.
    TZRLFileStream both(name, fmOpenReadWrite);
    ASSERT_TRUE(both.IsOpen());
    EXPECT_TRUE(both.IsReadOnly());
    EXPECT_EQ(both.Mode(), fmOpenRead);
    EXPECT_EQ(both.ReadInteger(), 42);
    EXPECT_TRUE(log.Contains(QStringLiteral("ZRLFileStream: |Open [") + name +
                             QStringLiteral("] failed -> Retry with ReadOnly-rights...")));

    // A writer never gets a file that is open elsewhere, and the other way round.
    TZRLFileStream writer(name, fmCreate);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(
        log.Contains(QStringLiteral("ZRLFileStream: |Create(") + name + QStringLiteral(") exception: ")));
    reader.Close();
    both.Close();
    writer.Open();
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.Size(), 0); // create empties the file once it holds it
    TZRLFileStream late(name, fmOpenRead);
    EXPECT_FALSE(late.IsOpen());
}

TEST(ZRLFileStream, MissingFilesAndClosedStreams) {
    TLogCapture log;
    const QString name = StreamTestFile("missing.bin");
    for (uint16_t mode : {fmOpenRead, fmOpenWrite, fmOpenReadWrite}) {
        TZRLFileStream s(name, mode);
        EXPECT_FALSE(s.IsOpen());
        EXPECT_EQ(s.ReadInteger(), 0);
        EXPECT_EQ(s.ReadInt64(), 0);
        EXPECT_EQ(s.ReadString(), QString());
        EXPECT_FALSE(s.WriteInteger(1));
        EXPECT_EQ(s.Size(), 0);
    }
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_TRUE(
        log.Contains(QStringLiteral("Create(") + name + QStringLiteral(") exception: Cannot open file")));

    TZRLFileStream inMissingFolder(TestHome() + QStringLiteral("/no/such/folder/x.bin"), fmCreate);
    EXPECT_FALSE(inMissingFolder.IsOpen());
}

TEST(ZRLFileStream, IndexStringCheckFailureAsksOnlyOnTheMainThread) {
    const QString name = StreamTestFile("index.bin");
    {
        TZRLFileStream s(name, fmCreate);
        s.WriteInteger(7); // shifts the index string by four bytes
        s.WriteIndexString(QStringLiteral("Name"));
        s.SetPosition(4);
        EXPECT_TRUE(s.ReadIndexString(QStringLiteral("nAME")));
        s.SetPosition(4);
        EXPECT_FALSE(s.ReadIndexString(QStringLiteral("Other")));
    }
    TMessageBoxCounter boxes;
    TLogCapture log;
    {
        TZRLFileStream s(name, fmOpenRead); // reading at 0 finds 7, not 4
        EXPECT_FALSE(s.ReadIndexString(QStringLiteral("Name")));
    }
    EXPECT_EQ(TMessageBoxCounter::Count().load(), 1);

    bool workerResult = true;
    std::thread worker([&] {
        TZRLFileStream s(name, fmOpenRead);
        workerResult = s.ReadIndexString(QStringLiteral("Name"));
    });
    worker.join();
    EXPECT_FALSE(workerResult);
    EXPECT_EQ(TMessageBoxCounter::Count().load(), 1);
    EXPECT_TRUE(log.Contains(QStringLiteral("ZRLFileStream: |TZRLFileStream error: ReadIndexString failed")));
}

TEST(ZRLFileStream, PositionsSizeAndLargeOffsets) {
    const QString name = StreamTestFile("sparse.bin");
    TZRLFileStream s(name, fmCreate);
    ASSERT_TRUE(s.IsOpen());
    const int64_t far = int64_t(5) << 30; // beyond 32 bits
    s.SetPosition(far);
    EXPECT_EQ(s.Position(), far);
    EXPECT_TRUE(s.WriteInt64(0x1122334455667788LL));
    EXPECT_EQ(s.Size(), far + 8);
    s.SetPosition(far);
    EXPECT_EQ(s.ReadInt64(), 0x1122334455667788LL);
    s.SetSize(-1); // ignored
    EXPECT_EQ(s.Size(), far + 8);
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 3);
}

TEST(ZRLFileStream, CriticalAreaIsReentrantAndWaitsBounded) {
    const QString name = StreamTestFile("lock.bin");
    TZRLFileStream s(name, fmCreate);
    ASSERT_TRUE(s.EnterCriticalArea());
    ASSERT_TRUE(s.EnterCriticalArea()); // nested
    TLogCapture log;
    bool otherGot = true;
    std::thread other([&] { otherGot = s.EnterCriticalArea(20); });
    other.join();
    EXPECT_FALSE(otherGot);
    s.LeaveCriticalArea();
    std::thread stillHeld([&] { otherGot = s.EnterCriticalArea(0); });
    stillHeld.join();
    EXPECT_FALSE(otherGot);
    s.LeaveCriticalArea();
    std::thread free([&] {
        otherGot = s.EnterCriticalArea(1000);
        if (otherGot)
            s.LeaveCriticalArea();
    });
    free.join();
    EXPECT_TRUE(otherGot);
    s.LeaveCriticalArea(); // not held: logged, no harm
    EXPECT_TRUE(log.Contains(QStringLiteral("timed out")));
    EXPECT_TRUE(log.Contains(QStringLiteral("does not hold the stream")));
}

TEST(ZRLStringFileStream, Utf16LinesChunksLimitsAndLineEnds) {
    const QString name = StreamTestFile("lines16.txt");
    const QString longLine(200, QLatin1Char('x'));
    {
        TZRLStringFileStream s(name, fmCreate);
        s.WriteLineW(QStringLiteral("first"));
        s.WriteLineW(QString()); // nothing at all
        s.WriteLineW(longLine);
        s.WriteLineW(QStringLiteral("last"));
    }
    const QByteArray bytes = StreamTestReadAll(name);
    EXPECT_EQ(bytes.size(), (5 + 2 + 200 + 2 + 4 + 2) * 2);
    EXPECT_EQ(bytes.left(14), QByteArray("f\0i\0r\0s\0t\0\r\0\n\0", 14));

    TZRLStringFileStream s(name, fmOpenRead);
    EXPECT_EQ(s.ReadLineW(), QStringLiteral("first"));
    // Limited to 100 characters: two chunks of 65 (the first loses the line
    // break before the text), the rest follows with the next call.
    const QString part = s.ReadLineW(100);
    EXPECT_EQ(part, longLine.left(128));
    EXPECT_EQ(s.ReadLineW(), longLine.mid(128));
    EXPECT_EQ(s.ReadLineW(), QStringLiteral("last"));
    EXPECT_EQ(s.ReadLineW(), QString());
    EXPECT_EQ(s.Position(), s.Size());
}

TEST(ZRLStringFileStream, EightBitLinesEndInCrAndUseTheOlderCodePage) {
    const QString name = StreamTestFile("lines8.txt");
    QByteArray raw("caf\xE9 \x80\r\nsecond\rthird");
    raw.append('\r');
    raw.append(QByteArray(300, 'y')); // longer than one chunk
    raw.append("\r\n");
    StreamTestWriteAll(name, raw);
    TZRLStringFileStream s(name, fmOpenRead);
    EXPECT_EQ(s.ReadLine(), QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(s.ReadLine(), QStringLiteral("second"));
    EXPECT_EQ(s.ReadLine(), QStringLiteral("third"));
    EXPECT_EQ(s.ReadLine(0), QString(255, QLatin1Char('y'))); // a limit of 0 allows one chunk
    EXPECT_EQ(s.ReadLine(), QString(45, QLatin1Char('y')));
    EXPECT_EQ(s.ReadLine(), QString());

    const QString out = StreamTestFile("out8.txt");
    {
        TZRLStringFileStream w(out, fmCreate);
        w.WriteLine(QStringLiteral("\u00e4\u20ac\u4e00"));
    }
    EXPECT_EQ(StreamTestReadAll(out), QByteArray("\xE4\x80?\r\n"));
}

TEST(ZRLFileStream, RandomValuesReadBackIdentically) {
    std::mt19937_64 random(1214);
    struct Values {
        uint64_t FloatBits; // any bit pattern, NaNs and infinities among them
        QString Text;
        TDynByteArray Bytes;
        int64_t Int;
    };
    std::vector<Values> values(300);
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u' ', u'=', 0x00FC, 0x20AC, 0xD800, 0xFFFF, 0};
    for (Values& v : values) {
        v.FloatBits = random();
        for (int n = int(random() % 50); n > 0; --n)
            v.Text.append(QChar(alphabet[random() % std::size(alphabet)]));
        v.Bytes.resize(random() % 3000);
        for (uint8_t& b : v.Bytes)
            b = uint8_t(random());
        v.Int = int64_t(random());
    }
    const QString name = StreamTestFile("random.bin");
    {
        TZRLFileStream s(name, fmCreate);
        for (const Values& v : values) {
            double d;
            std::memcpy(&d, &v.FloatBits, sizeof d);
            s.WriteFloat(d);
            s.WriteString(v.Text);
            s.WriteByteArray(v.Bytes);
            s.WriteInt64(v.Int);
        }
    }
    TZRLFileStream s(name, fmOpenRead);
    for (const Values& v : values) {
        const double d = s.ReadFloat();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        EXPECT_EQ(bits, v.FloatBits);
        EXPECT_EQ(s.ReadString(), v.Text);
        TDynByteArray bytes{1};
        EXPECT_TRUE(s.ReadByteArray(bytes));
        EXPECT_EQ(bytes, v.Bytes);
        EXPECT_EQ(s.ReadInt64(), v.Int);
    }
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_FALSE(s.ReadFailed());
}
