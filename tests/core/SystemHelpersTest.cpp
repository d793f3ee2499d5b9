#include "core/FindFile.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_System.h"
#include "core/PasswordHash.h"
#include "CoreLogCapture.h"
#include "CoreTestFiles.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace marlith;

namespace {

struct TThrowingObject {
    ~TThrowingObject() noexcept(false) { throw std::runtime_error("broken destructor"); }
};


TFileTime At(int H, int M, int S) {
    return DateTimeToFileTime(QDateTime(QDate(2025, 12, 24), QTime(H, M, S), QTimeZone::utc()));
}

} // namespace

TEST(SystemHelpers, SafeFreeAndNilLogsAndClears) {
    test::TLogCapture log;
    auto* obj = new TThrowingObject;
    SafeFreeAndNil(obj);
    EXPECT_EQ(obj, nullptr);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_EQ(log.Lines()[0], QStringLiteral("Global|FreeAndNil() exception: broken destructor"));
    TThrowingObject* none = nullptr;
    SafeFreeAndNil(none); // nothing to free, nothing logged
    EXPECT_EQ(log.Lines().size(), 1);

    // Privileges do not exist here: both helpers say so and never succeed.
    QString error;
    EXPECT_FALSE(EnableProcessPrivilege(QStringLiteral("SeSystemtimePrivilege"), error));
    EXPECT_EQ(error, QStringLiteral("Not available on Linux"));
    EXPECT_TRUE(log.Lines().last().contains(QStringLiteral("SeSystemtimePrivilege")));
    EXPECT_TRUE(log.Lines().last().contains(QStringLiteral("Not available on Linux")));
    QString level;
    EXPECT_FALSE(GetProcessPrivilegeLevel(level));
    EXPECT_EQ(level, QStringLiteral("Not available on Linux"));
}

TEST(SystemHelpers, TargetIndexLists) {
    struct Case {
        const char* Text;
        bool BracketsOnly;
        QList<int> List;
        const char* Rest;
    } cases[] = {
        {"[1,3,5].PLAY", false, {1, 3, 5}, ".PLAY"},
        {"2,4.PLAY", false, {2, 4}, ".PLAY"},
        {"2,4.PLAY", true, {9}, "2,4.PLAY"},
        {"[].PLAY", false, {9}, "].PLAY"},
        {"[1,2", false, {9}, "1,2"},
        {".PLAY", false, {9}, ".PLAY"},
        {"", false, {9}, ""},
        {"[-3, 7]X", false, {3, 7}, "X"},
        {"[99999999999,2]X", false, {2}, "X"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(ParseTargetIndexList(text, c.BracketsOnly, 9), c.List) << c.Text;
        EXPECT_EQ(text, QString::fromLatin1(c.Rest)) << c.Text;
    }
}

TEST(SystemHelpers, GuidsDigestsAndFileTimes) {
    const QUuid id = QUuid::fromString(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
    EXPECT_EQ(TextToGUID(QStringLiteral("Cmd={12345678-9ABC-DEF0-1234-56789ABCDEF0};next")), id);
    EXPECT_EQ(TextToGUID(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}")), id);
    EXPECT_TRUE(TextToGUID(QStringLiteral("{12345678-9abc-def0-1234-56789abcdeXX}")).isNull());
    EXPECT_TRUE(TextToGUID(QStringLiteral("{12345678")).isNull());
    EXPECT_TRUE(TextToGUID(QString()).isNull());

    // The standard digests, also past one block.
    EXPECT_EQ(MD5DigestHex(""), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MD5DigestHex("abc"), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(
        MD5DigestHex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
        QByteArray("57edf4a22be3c955ac49da2e2107b67a"));

    EXPECT_EQ(CompareFileTimeTolerant(At(12, 0, 0), At(12, 0, 2)), 0);
    EXPECT_EQ(CompareFileTimeTolerant(At(12, 0, 0), At(12, 0, 3)), -1);
    EXPECT_EQ(CompareFileTimeTolerant(At(12, 0, 59), At(12, 1, 0)), -1);
    EXPECT_EQ(CompareFileTimeTolerant(At(12, 1, 0), At(12, 0, 59)), 1);
    const QDateTime t(QDate(2025, 12, 24), QTime(18, 30, 5), QTimeZone::utc());
    EXPECT_EQ(FileTimeToDateTime(DateTimeToFileTime(t)), t);
}

TEST(SystemHelpers, FileInformationTexts) {
    const QString file = test::TestHome() + QStringLiteral("/info/data.bin");
    test::WriteTestFile(file, QByteArray(1234, 'a'));
    TFileInfoData info;
    QString text;
    ASSERT_TRUE(GetFileInfoText(file, info, text));
    EXPECT_EQ(info.nFileSizeLow, 1234u);
    EXPECT_EQ(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Size: 1234 bytes.   (Created: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("   Modified: ")));

    EXPECT_FALSE(GetFileInfoText(file + QStringLiteral(".missing"), info, text));
    EXPECT_EQ(text, QStringLiteral("Size: ?"
                                   "? bytes.   (Created: ?"
                                   "?   Modified: ?"
                                   "?)"));

    TFileInfoData big;
    big.nFileSizeHigh = 1;
    big.nFileSizeLow = 5;
    big.ftCreationTime = DateTimeToFileTime(QDateTime(QDate(2025, 1, 2), QTime(0, 0), QTimeZone::utc()));
    big.ftLastWriteTime = DateTimeToFileTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    EXPECT_EQ(
        FileInfoToText(big),
        QStringLiteral("Size: 4294967301 bytes.   (Created: 02.01.2025   Modified: 02.01.2025 03:04:05)"));
}

TEST(SystemHelpers, ChannelMatrixLabels) {
    EXPECT_FALSE(InitChannelMatrixGrid(nullptr));
    QStandardItemModel grid(9, 9);
    ASSERT_TRUE(InitChannelMatrixGrid(&grid));
    auto cell = [&](int col, int row) { return grid.data(grid.index(row, col)).toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("In \\ Out"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("1 Left"));
    EXPECT_EQ(cell(6, 0), QStringLiteral("6 S/R-Right"));
    EXPECT_EQ(cell(7, 0), QStringLiteral("7"));
    EXPECT_EQ(cell(8, 0), QStringLiteral("8"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("4 LFE"));
    EXPECT_EQ(cell(3, 3), QStringLiteral("000.0000000"));
}

TEST(PasswordHashes, SaltedAndVerified) {
    const QString a = MakePasswordHash(QStringLiteral("secret"));
    const QString b = MakePasswordHash(QStringLiteral("secret"));
    EXPECT_TRUE(IsPasswordHash(a));
    EXPECT_FALSE(a.contains(QStringLiteral("secret")));
    EXPECT_NE(a, b); // each hash has its own salt
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("secret"), a));
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("secret"), b));
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("Secret"), a));
    EXPECT_FALSE(VerifyPasswordHash(QString(), a));
    EXPECT_TRUE(MakePasswordHash(QString()).isEmpty());
    EXPECT_TRUE(VerifyPasswordHash(QString(), QString()));
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("x"), QString()));
    // Damaged or foreign texts accept nothing.
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("secret"), QStringLiteral("secret")));
    EXPECT_FALSE(
        VerifyPasswordHash(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$999999999$AA==$AA==")));
    EXPECT_FALSE(VerifyPasswordHash(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$10$$")));
}

TEST(FindFile, BreadthFirstWithFilesAndFoldersApart) {
    const QString root = test::TestHome() + QStringLiteral("/scan");
    test::WriteTestFile(root + QStringLiteral("/b.txt"), "12345");
    test::WriteTestFile(root + QStringLiteral("/a.TXT"), "12");
    test::WriteTestFile(root + QStringLiteral("/noext"));
    test::WriteTestFile(root + QStringLiteral("/.hidden.txt"));
    test::WriteTestFile(root + QStringLiteral("/sub1/c.txt"));
    test::WriteTestFile(root + QStringLiteral("/sub1/deep/d.txt"));
    test::WriteTestFile(root + QStringLiteral("/sub2/e.log"));
    // A link back to the root must not make the walk go round forever.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub2/loop")));

    TFindFile find;
    QStringList paths;
    int before = 0, after = 0;
    find.BeforeExecute = [&](TFindFile&) { ++before; };
    find.AfterExecute = [&](TFindFile&) { ++after; };
    find.OnNewPath = [&](TFindFile&, const QString& p, bool&) { paths.append(p); };
    find.SetDirectory(root);
    find.SetRecurse(true);
    find.SetFilter(QStringLiteral("*.txt"));
    find.Execute();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(find.FileList(),
              (QStringList{root + QStringLiteral("/.hidden.txt"), root + QStringLiteral("/a.TXT"),
                           root + QStringLiteral("/b.txt"), root + QStringLiteral("/sub1/c.txt"),
                           root + QStringLiteral("/sub1/deep/d.txt")}));
    EXPECT_TRUE(find.FolderList().isEmpty());
    EXPECT_EQ(find.TotalFile(), 5);
    EXPECT_EQ(find.TotalSpace(), 5 + 2 + 1 + 1 + 1);
    EXPECT_EQ(paths.first(), root + QLatin1Char('/'));
    EXPECT_EQ(paths.count(root + QLatin1Char('/')), 1);

    // With folders asked for, callers still get the files alone.
    find.SetFilter(QStringLiteral("*.*"));
    find.SetRecurse(false);
    TAttrOptions attrs = find.Attributes();
    attrs.Include(ffDirectory);
    attrs.Exclude(ffHidden);
    find.SetAttributes(attrs);
    find.Execute();
    EXPECT_EQ(find.FileList(), (QStringList{root + QStringLiteral("/a.TXT"), root + QStringLiteral("/b.txt"),
                                            root + QStringLiteral("/noext")}));
    EXPECT_EQ(find.FolderList(),
              (QStringList{root + QStringLiteral("/sub1"), root + QStringLiteral("/sub2")}));
    EXPECT_EQ(find.TotalDir(), 2);
    EXPECT_EQ(find.TotalFile(), 3);
    EXPECT_EQ(find.Files().size(), 5);

    // Without a trailing "/" the same; an empty folder name lists nothing but
    // still fires both events.
    find.SetDirectory(root + QLatin1Char('/'));
    find.Execute();
    EXPECT_EQ(find.FileList().size(), 3);
    find.SetDirectory(QString());
    before = after = 0;
    find.Execute();
    EXPECT_TRUE(find.Files().isEmpty());
    EXPECT_EQ(before + after, 2);
}

TEST(FindFile, AbortStopsBeforeListing) {
    const QString root = test::TestHome() + QStringLiteral("/abort");
    test::WriteTestFile(root + QStringLiteral("/a.txt"));
    test::WriteTestFile(root + QStringLiteral("/sub/b.txt"));
    TFindFile find;
    find.SetDirectory(root);
    find.SetRecurse(true);
    int calls = 0;
    find.OnNewPath = [&](TFindFile&, const QString&, bool& abort) {
        ++calls;
        abort = true;
    };
    find.Execute();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(find.Abort());
    EXPECT_TRUE(find.Files().isEmpty());
}
