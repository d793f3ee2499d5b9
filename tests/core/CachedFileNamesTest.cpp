#include "CoreTestFiles.h"
#include "core/CachedFile_Manager.h"
#include "core/Globale_Definitionen_Drives.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

TEST(CachedFileNames, IdsAndShortenedPaths) {
    const QString sixty = QStringLiteral("abcdefghij").repeated(6);
    const QString crc60 = "[" + CachedFileCRCText(sixty) + "]";
    const QString folder = "C:\\" + QStringLiteral("x").repeated(236) + "\\";
    const QString path250 = folder + "clip12.avi"; // 250 characters
    const QString path251 = folder + "clip123.avi";
    ASSERT_EQ(path250.size(), 250);
    struct Case {
        QString Source;
        int MaxLength;
        bool AsID;
        QString Expected;
    } cases[] = {
        {"C:\\Media\\Clip.AVI", 50, true, "^c%3a%5c^media%5c^clip.^a^v^i"},
        {"a\"b*c/d:e<f>g?h\\i|j\tk", 50, true, "a%22b%2ac%2fd%3ae%3cf%3eg%3fh%5ci%7cj%09k"},
        {"/show/50%^x", 50, true, "%2fshow%2f50%25%5ex"},
        {QStringLiteral("/ÄÖ/äö"), 50, true, QStringLiteral("%2f%u00c4%u00d6%2fäö")},
        {sixty, 50, true, sixty.left(5) + crc60 + sixty.right(50 - crc60.size())},
        {sixty, 12, true, sixty.left(5) + crc60 + sixty.right(10)},
        {path250, 250, false, path250},
        {path251, 250, false, folder + ("[" + CachedFileCRCText("clip123.avi") + "].avi").toLower()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCachedFileID(c.Source, c.MaxLength, c.AsID), c.Expected) << c.Source.left(40).toStdString();
    EXPECT_EQ(CachedFileCRCText(QStringLiteral("123456789")), QStringLiteral("CBF43926"));
}

// Names that differ only where characters were once dropped or folded get
// ids of their own, short or shortened.
TEST(CachedFileNames, NamesThatDifferGetIdsThatDiffer) {
    const QString deep = QStringLiteral("/show/") + QStringLiteral("pictures/").repeated(8);
    const std::pair<QString, QString> pairs[] = {
        {"/show/a/bc.png", "/show/ab/c.png"},
        {"/show/a:b.png", "/show/ab.png"},
        {"/show/A.png", "/show/a.png"},
        {"/show/a%2fb.png", "/show/a/b.png"},
        {"/show/^a.png", "/show/A.png"},
        {deep + "a/bc.png", deep + "ab/c.png"},
    };
    for (const auto& [x, y] : pairs)
        for (int max : {50, 100})
            EXPECT_NE(BuildCachedFileID(x, max, true), BuildCachedFileID(y, max, true))
                << x.toStdString() << " " << max;
}

TEST(CachedFileNames, ShortenedIdsThatMeetGetTwoIds) {
    // Two long names whose heads and tails agree: their shortened ids differ
    // by the CRC; the table keeps each source's id.
    TCachedFileIDTable table;
    const QString head = QStringLiteral("/f/") + QStringLiteral("x").repeated(60);
    const QString a = table.CreateUniqueCachedFileID(head + QStringLiteral("1/clip.avi"));
    const QString b = table.CreateUniqueCachedFileID(head + QStringLiteral("2/clip.avi"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.endsWith(QStringLiteral(".avi")) && b.endsWith(QStringLiteral(".avi")));
    EXPECT_EQ(table.CreateUniqueCachedFileID(head + QStringLiteral("1/clip.avi")), a);
    EXPECT_EQ(table.CreateUniqueCachedFileID(head + QStringLiteral("2/clip.avi")), b);
}

TEST(CachedFileNames, SizeTexts) {
    struct Case {
        int64_t Bytes;
        QString Info;
        QString KB;
    } cases[] = {
        {1023, "1023 bytes", "0 KB"},
        {99'999, "99999 bytes", "97 KB"},
        {100'000, "97 KB", "97 KB"},
        {1'234'567'890, "1177 MB", "1.205.632 KB"},
        {int64_t(1) << 60, "1048576 TB", "1.125.899.906.842.624 KB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesToInfoStr(c.Bytes), c.Info) << c.Bytes;
        EXPECT_EQ(SizeKBText(c.Bytes), c.KB) << c.Bytes;
    }
}

TEST(CachedFileNames, DriveTextsAndIdsOnAFakeMountTable) {
    QTemporaryDir dir;
    const QString cd1 = dir.filePath("cd1"), cd2 = dir.filePath("cd2"), disk = dir.filePath("disk");
    SetMountTableSourceForTesting([&] {
        return std::vector<TMountEntry>{
            {"/", "root", "ext4", "/dev/sda1", dkFixed},
            {cd1, "SHOW_DISC", "iso9660", "/dev/sr0", dkCDROM},
            {cd2, "SHOW_DISC", "iso9660", "/dev/sr1", dkCDROM},
            {disk, "DATA", "ext4", "/dev/sdb1", dkFixed},
        };
    });
    WriteTestFile(cd1 + "/media/clip.avi");
    WriteTestFile(cd2 + "/media/clip.avi");
    WriteTestFile(disk + "/media/clip.avi");

    QString id1, id2, idDisk, age;
    EXPECT_TRUE(GetFileIdentificationString(cd1 + "/media/clip.avi", id1, age, true, true));
    EXPECT_TRUE(age.startsWith("[1 ")) << age.toStdString();
    EXPECT_FALSE(age.contains(':')); // made usable as a file name
    EXPECT_TRUE(GetFileIdentificationString(cd2 + "/media/clip.avi", id2, age, true, false));
    EXPECT_EQ(id1, QStringLiteral("SHOW_DISC/media/clip.avi"));
    EXPECT_EQ(id1, id2);
    EXPECT_FALSE(GetFileIdentificationString(disk + "/media/clip.avi", idDisk, age, true, false));
    EXPECT_TRUE(age.isEmpty());
    EXPECT_EQ(idDisk, disk + "/media/clip.avi");
    EXPECT_FALSE(GetFileIdentificationString(disk + "/gone.avi", idDisk, age, false, false));
    EXPECT_EQ(idDisk, disk + "/gone.avi[NOT EXISTS]");

    EXPECT_EQ(GetDriveDescription(cd1 + "/media/clip.avi", true), cd1 + " [CD-ROM]  SHOW_DISC");
    EXPECT_EQ(GetDriveDescription(disk, false), disk + " [FIXED (HD)]");
    EXPECT_EQ(GetDriveDescription(QStringLiteral("http://host/clip.avi"), true), QString());
    EXPECT_EQ(GetDriveType(QStringLiteral("http://host/clip.avi")), 0);
    EXPECT_EQ(GetDriveName(cd2), QStringLiteral("SHOW_DISC"));
    SetMountTableSourceForTesting(nullptr);
}
