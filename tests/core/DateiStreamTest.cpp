#include "CoreLogCapture.h"
#include "core/Datei_Stream.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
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
    // A count of 10 code units needs 20 bytes.
    const struct {
        int BytesLeft;
        bool Whole;
    } cases[] = {{19, false}, {20, true}, {0, false}};
    for (const auto& c : cases) {
        const QString name = StreamTestFile("count.bin");
        QByteArray bytes(4, 0);
        qint32 count = 10;
        std::memcpy(bytes.data(), &count, 4);
        for (int i = 0; i < c.BytesLeft; ++i)
            bytes.append(i % 2 == 0 ? 'a' : '\0');
        StreamTestWriteAll(name, bytes);
        TZRLFileStream s(name, fmOpenRead);
        const QString text = s.ReadString();
        if (c.Whole) {
            EXPECT_EQ(text, QStringLiteral("aaaaaaaaaa"));
            EXPECT_EQ(s.Position(), 24);
        } else {
            EXPECT_EQ(text, QString()) << c.BytesLeft;
            EXPECT_EQ(s.Position(), 4) << c.BytesLeft;
        }
    }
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
