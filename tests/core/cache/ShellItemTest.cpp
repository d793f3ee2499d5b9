#include "../CoreTestFiles.h"
#include "core/Globale_Definitionen_Namespace.h"
#include "core/Globale_Definitionen_System.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

TEST(ShellItem, RelativeNamesAreCompletedOnlyForExistingFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteTestFile(dir.path() + "/clip.AVI", "12345");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto present = TNamespace::CreateFromFileName("clip.AVI");
    auto missing = TNamespace::CreateFromFileName("gone.wav");
    QDir::setCurrent(before);

    EXPECT_EQ(present->NameForParsing(), dir.path() + "/clip.AVI");
    EXPECT_TRUE(present->Filesystem());
    EXPECT_FALSE(present->OffLine());
    EXPECT_EQ(present->FileType(), ".avi");
    EXPECT_EQ(present->SizeOfFileInt64(), 5);
    EXPECT_NE(present->LastWriteTimeRaw().ToUInt64(), 0u);
    EXPECT_EQ(missing->NameForParsing(), "gone.wav");
    EXPECT_FALSE(missing->Filesystem());
    EXPECT_TRUE(missing->OffLine());
}

TEST(ShellItem, LinksAreReadWithTargetsCutAndMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString longTarget = dir.path() + "/" + QString(300 - dir.path().size() - 1, QLatin1Char('t'));
    ASSERT_EQ(longTarget.size(), 300);
    ASSERT_TRUE(QFile::link(longTarget, dir.path() + "/long.lnk"));
    auto item = TNamespace::CreateFromFileName(dir.path() + "/long.lnk");
    EXPECT_TRUE(item->Link());
    EXPECT_EQ(ShellLinkText(item->LinkInfo()->FullPathAndNameOfFileToExecute), longTarget.left(260));
    EXPECT_EQ(ShellLinkText(item->LinkInfo()->FullPathAndNameOfLinkFile), dir.path() + "/long.lnk");

    WriteTestFile(dir.path() + "/media/song.wav", "x");
    QDir().mkpath(dir.path() + "/links");
    auto song = TNamespace::CreateFromFileName(dir.path() + "/media/song.wav");
    EXPECT_FALSE(song->Link());
    ASSERT_TRUE(song->AddLinkTo(dir.path() + "/links"));
    auto link = TNamespace::CreateFromFileName(dir.path() + "/links/song.wav");
    EXPECT_TRUE(link->Link());
    EXPECT_EQ(ShellLinkText(link->LinkInfo()->FullPathAndNameOfFileToExecute), dir.path() + "/media/song.wav");
}

TEST(ShellItem, SizeInKilobytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        int64_t Bytes;
        const char* Text;
    } cases[] = {{1234567890, "1.205.632 KB"}, {1023, "0 KB"}};
    for (const auto& c : cases) {
        const QString name = dir.path() + "/f" + QString::number(c.Bytes);
        WriteTestFile(name, QByteArray());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(c.Bytes));
        f.close();
        EXPECT_EQ(TNamespace::CreateFromFileName(name)->SizeOfFileKB_Str(), c.Text);
    }
}

TEST(ShellItem, SpecialFoldersAndTimeConversion) {
    auto home = TNamespace::CreateFromSpecialNameSpace(QStandardPaths::HomeLocation);
    EXPECT_TRUE(home->Folder());
    EXPECT_FALSE(home->OffLine());
    const QDateTime noon(QDate(2024, 6, 1), QTime(12, 0));
    EXPECT_EQ(TNamespace::ConvertDateTimeToFileTime(noon, false).ToUInt64(),
              DateTimeToFileTime(QDateTime(noon.date(), noon.time(), Qt::UTC)).ToUInt64());
    EXPECT_EQ(TNamespace::ConvertDateTimeToFileTime(QDateTime(), true).ToUInt64(), 0u);
}

} // namespace
