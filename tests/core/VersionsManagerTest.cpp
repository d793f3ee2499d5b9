#include "core/Datei_SectionItem.h"
#include "core/Versions_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;
using marlith::test::ReadUtf16File;
using marlith::test::TestHome;

namespace {

QString VersionsSaveGeneration(const QString& Name, const QString& Generation) {
    TSectionItemDatei file;
    file.SetDateiName(Name);
    file.SetMode(pdmWriting);
    file.WriteString(QStringLiteral("Header"), QStringLiteral("Gen"), Generation);
    file.SetMode(pdmIdle);
    return Generation;
}

QString VersionsGenerationOf(const QString& Name) {
    TSectionItemDatei file;
    file.SetDateiName(Name);
    file.SetMode(pdmReading);
    return file.ReadString(QStringLiteral("Header"), QStringLiteral("Gen"), QStringLiteral("<none>"));
}

} // namespace

// The project save: the old file becomes the newest backup, the new content
// is written through the saving file and copied to the file's name.
TEST(VersionsManager, SaveRotatesBackupsBesideTheSavingFile) {
    const QString dir = TestHome() + QStringLiteral("/versions");
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/Gala.mp");
    TVersions_Manager versions(false);
    for (const char* generation : {"g1", "g2", "g3", "g4", "g5"}) {
        versions.Save(name);
        VersionsSaveGeneration(name, QLatin1String(generation));
    }
    EXPECT_EQ(VersionsGenerationOf(name), QStringLiteral("g5"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_Actual")), QStringLiteral("g5"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_0")), QStringLiteral("g4"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_1")), QStringLiteral("g3"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_2")), QStringLiteral("g2"));
    EXPECT_FALSE(QFile::exists(name + QStringLiteral("_Backup_3")));

    // A folder of the file's name is not a file to keep.
    const QString folder = dir + QStringLiteral("/Folder.mp");
    QDir().mkpath(folder);
    EXPECT_FALSE(versions.Save(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("_Backup_0")));
}

// The save of a project: the saving file is written, the old file is kept as
// the newest backup while staying in place, then the new content replaces it.
// The backup must keep the old bytes after the replace.
TEST(VersionsManager, KeptBackupsSurviveTheReplaceOfTheFile) {
    const QString dir = TestHome() + QStringLiteral("/versions_kept");
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/Gala.mp");
    TVersions_Manager versions(false);
    for (const char* generation : {"g1", "g2", "g3", "g4"}) {
        TSectionItemDatei file;
        file.SetDateiName(name);
        file.SetMode(pdmWriting);
        file.WriteString(QStringLiteral("Header"), QStringLiteral("Gen"), QLatin1String(generation));
        versions.SaveCopy(name);
        file.SetMode(pdmIdle);
    }
    EXPECT_EQ(VersionsGenerationOf(name), QStringLiteral("g4"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_0")), QStringLiteral("g3"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_1")), QStringLiteral("g2"));
    EXPECT_EQ(VersionsGenerationOf(name + QStringLiteral("_Backup_2")), QStringLiteral("g1"));
}
