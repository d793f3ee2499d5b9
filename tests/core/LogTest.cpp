#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Versions_Manager.h"
#include "platform/os/ThreadUtils.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace marlith;
using marlith::test::ReadUtf16File;
using marlith::test::SplitCrLfLines;

namespace {

// "hh:mm:ss #n: text" -> n, or -1.
int LineNumber(const QString& Line) {
    static const QRegularExpression re(QStringLiteral(R"(^(?:\d\d\.\d\d\.\d{4} )?\d\d:\d\d:\d\d #(\d+): )"));
    const auto m = re.match(Line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString TextOf(const QString& Line) { return Line.section(QStringLiteral(": "), 1, -1); }

} // namespace

TEST(LogMessageText, SourceAndThreadTagForms) {
    struct Case {
        const char* Source;
        bool MainThread;
        const char* Expected;
    } cases[] = {
        {"Global", false, "[Global [ThreadID:42]]: hello"},
        {"Global", true, "[Global]: hello"},
        {"", false, "[ThreadID:42] hello"},
        {"", true, "hello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogMessageText(QStringLiteral("hello"), QString::fromLatin1(c.Source), c.MainThread, 42),
                  QString::fromLatin1(c.Expected));
}

TEST(LogFile, FirstLinesNumbersThreadTagsAndLastLine) {
    // A worker's line before the main thread opened the log is dropped.
    std::thread early([] { GlobalLog(QStringLiteral("too early")); });
    early.join();

    InitializeGlobals();
    GlobalLog(QStringLiteral("main line"));
    GlobalLog(QString()); // no line, no number
    GlobalLog(QStringLiteral("two\r\nparts"));
    int64_t workerId = 0;
    std::thread worker([&] {
        workerId = os::CurrentThreadId();
        GlobalLog(QStringLiteral("from worker"));
    });
    worker.join();
    const QString fileName = LogFileName();
    CloseLogFile();
    CloseLogFile(); // a second close does nothing
    GlobalLog(QStringLiteral("after close"));

    const QString content = ReadUtf16File(fileName);
    ASSERT_FALSE(content.isEmpty());
    EXPECT_FALSE(content.startsWith(QChar(0xFEFF)));
    EXPECT_TRUE(content.endsWith(QStringLiteral("\r\n\r\n")));
    const QStringList lines = SplitCrLfLines(content);
    ASSERT_GE(lines.size(), 7);

    EXPECT_TRUE(lines[0].endsWith(QString::fromLatin1(LogFirstEntryText))) << lines[0].toStdString();
    EXPECT_TRUE(TextOf(lines[1]).startsWith(QStringLiteral("OS info: ")));
    EXPECT_EQ(TextOf(lines[2]), QStringLiteral("Creating log-file OK: ") + fileName);
    // The first lines carry date and time, later lines the time only.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d #1: )")).match(lines[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d #\d+: )")).match(lines[3]).hasMatch());

    // The global initialisation logs its own lines first.
    int m = 3;
    while (m < lines.size() && TextOf(lines[m]) != QStringLiteral("[Global]: main line"))
        ++m;
    ASSERT_LT(m + 2, lines.size());
    EXPECT_EQ(TextOf(lines[m + 1]), QStringLiteral("[Global]: two  parts"));
    EXPECT_EQ(TextOf(lines[m + 2]),
              QStringLiteral("[Global [ThreadID:%1]]: from worker").arg(workerId));
    // The last entry is followed by an empty line.
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QString::fromLatin1(LogLastEntryText)));
    EXPECT_FALSE(content.contains(QStringLiteral("too early")));
    EXPECT_FALSE(content.contains(QStringLiteral("after close")));

    // Running numbers 1, 2, 3, ... without gaps (the empty text drew none).
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(LineNumber(lines[i]), i + 1) << lines[i].toStdString();
}

// Lines written by many threads at once stand in the file in the order of
// their numbers and times.
TEST(LogFile, LinesOfManyThreadsStandInTheOrderOfTheirNumbers) {
    InitializeGlobals();
    constexpr int Threads = 8, Lines = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                GlobalLog(QStringLiteral("writer %1 line %2").arg(t).arg(i));
        });
    for (std::thread& w : writers)
        w.join();
    const QString fileName = LogFileName();
    CloseLogFile();
    const QStringList lines = SplitCrLfLines(ReadUtf16File(fileName));
    int written = 0, previous = 0;
    QString previousTime;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const int number = LineNumber(line);
        ASSERT_EQ(number, previous + 1) << line.toStdString();
        previous = number;
        // The time of day: the first lines carry the date before it.
        const QString time = line.section(QStringLiteral(" #"), 0, 0).right(8);
        // (A run over midnight starts the day's times again.)
        EXPECT_TRUE(time >= previousTime || previousTime.startsWith(QStringLiteral("23:59"))) << line.toStdString();
        previousTime = time;
        if (line.contains(QStringLiteral("writer ")))
            ++written;
    }
    EXPECT_EQ(written, Threads * Lines);
}

TEST(LogFile, PreviousRunBecomesNewestBackup) {
    const QString fileName = LogFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        QFile old(fileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous run");
    }
    InitializeGlobals();
    GlobalLog(QStringLiteral("new run"));
    CloseLogFile();

    QFile backup(TVersions_Manager::BackupFileName(fileName, 0));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("previous run"));
    const QStringList lines = SplitCrLfLines(ReadUtf16File(fileName));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QString::fromLatin1(LogFirstEntryText)));
    EXPECT_EQ(TextOf(lines[2]),
              QStringLiteral("Old Log-file already exists: ") + fileName + QStringLiteral(" -> made backup(s) OK"));
    EXPECT_EQ(TextOf(lines[3]), QStringLiteral("Creating log-file OK: ") + fileName);
}

TEST(LogFile, FailedBackupKeepsTheOldLog) {
    const QString fileName = LogFileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        QFile old(fileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral("old line\r\n");
        old.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // Every backup name is taken by a folder, so no backup can be made.
    for (int n = 0; n <= 9; ++n)
        ASSERT_TRUE(QDir().mkpath(TVersions_Manager::BackupFileName(fileName, n) + QStringLiteral("/x")));

    InitializeGlobals();
    GlobalLog(QStringLiteral("new run"));
    CloseLogFile();

    const QString content = ReadUtf16File(fileName);
    EXPECT_TRUE(content.startsWith(QStringLiteral("old line\r\n")));
    EXPECT_TRUE(content.contains(QStringLiteral(" -> made backup(s) FAILED")));
    EXPECT_TRUE(content.contains(QStringLiteral("[Global]: new run")));
}

// A log file that cannot be opened is told once in the log the window
// shows, not again with every line that follows.
TEST(LogFile, AFileThatCannotBeOpenedIsToldOnce) {
    const QString fileName = LogFileName();
    // A folder stands where the file would be: it can be neither kept as a
    // backup nor opened for writing.
    ASSERT_TRUE(QDir().mkpath(fileName + QStringLiteral("/x")));
    InitializeGlobals();
    for (int i = 0; i < 20; ++i)
        GlobalLog(QStringLiteral("line %1").arg(i));
    const QStringList lines = SplitCrLfLines(MemoryLog());
    EXPECT_EQ(lines.filter(QStringLiteral("Exception opening log-file: ")).size(), 1) << MemoryLog().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Creating log-file FAILED: ") + fileName).size(), 1);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[Global]: line 19")));
    CloseLogFile();
    QDir(fileName).removeRecursively();
}

TEST(LogMemory, CapacityKeepsTheNewestLines) {
    InitializeGlobals();
    SetLogCapacity(100);
    for (int i = 0; i < 150; ++i)
        GlobalLog(QStringLiteral("line %1").arg(i));
    int count = 0;
    const QStringList lines = SplitCrLfLines(MemoryLog(&count));
    EXPECT_EQ(count, 100);
    ASSERT_EQ(lines.size(), 100);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("line 149")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("line 50")));

    QString text;
    EXPECT_TRUE(TakeChangedMemoryLog(text, count));
    EXPECT_FALSE(TakeChangedMemoryLog(text, count)); // nothing new since
    ClearMemoryLog();
    EXPECT_TRUE(MemoryLog(&count).isEmpty());
    EXPECT_EQ(count, 0);
    CloseLogFile();
    // The file keeps every line.
    EXPECT_TRUE(ReadUtf16File(LogFileName()).contains(QStringLiteral("line 0\r\n")));
}
